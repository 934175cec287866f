; The Windows installer: VST 2.4, VST 3 and CLAP modules for 64-bit and
; 32-bit hosts, each a component of its own. package-windows.sh builds it
; with makensis -DVERSION=... -DPRODUCT_VERSION=a.b.c.d -DSTAGE=DIR
; -DOUTFILE=FILE, where DIR holds the files as they are installed ("Program
; Files/VSTPlugins", "Common Files/VST3", ... and their "(x86)" twins).
;
; Silent: /S installs every component the system runs; /D=DIR (last, not
; quoted) is the VST 2.4 folder of the system's own architecture, and
; /VST2DIR32=DIR the 32-bit VST 2.4 folder on 64-bit Windows. Uninstall.exe /S
; removes what was installed, and the folders it made when they are empty.

!macro Required NAME
  !ifndef ${NAME}
    !error "makensis -D${NAME}=... is missing"
  !endif
!macroend
!insertmacro Required VERSION
!insertmacro Required PRODUCT_VERSION
!insertmacro Required STAGE
!insertmacro Required OUTFILE

Unicode true
SetCompressor /SOLID lzma
RequestExecutionLevel admin
ManifestDPIAware true

!define PRODUCT "Gmk-5804-DVQ"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
!define STAGE64 "${STAGE}\Program Files"
!define STAGE32 "${STAGE}\Program Files (x86)"
!define COMMON64 "${STAGE}\Common Files"
!define COMMON32 "${STAGE}\Common Files (x86)"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
BrandingText "${PRODUCT} ${VERSION}"
; No InstallDir: .onInit sees an empty $INSTDIR unless /D= was given.

VIProductVersion "${PRODUCT_VERSION}"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} ${VERSION} installer"
VIAddVersionKey /LANG=1033 "LegalCopyright" "Copyright (c) 2026 the ${PRODUCT} developers (MIT)"

!include MUI2.nsh
!include LogicLib.nsh
!include Sections.nsh
!include FileFunc.nsh
!include x64.nsh

Var Vst2Dir32  ; the 32-bit VST 2.4 folder on 64-bit Windows
Var AppDir     ; the uninstaller and the license
Var Missing    ; see FindTopmostMissing

; FindTopmostMissing PATH: $Missing is the outermost folder of PATH that does
; not exist yet, "" when PATH exists.
!macro FindTopmostMissing PATH
  StrCpy $Missing ""
  StrCpy $R0 "${PATH}"
  ${DoUntil} ${FileExists} "$R0\*.*"
    StrCpy $Missing "$R0"
    ${GetParent} "$R0" $R0
    ${IfThen} "$R0" == "" ${|} ${ExitDo} ${|}
  ${Loop}
!macroend

; RememberCreated NAME PATH: before PATH is made, the outermost folder of it
; that this installation makes goes into the uninstall key as NAME (a value
; an earlier installation wrote stays when PATH is there already).
!macro RememberCreated NAME PATH
  !insertmacro FindTopmostMissing "${PATH}"
  ${If} "$Missing" != ""
    WriteRegStr HKLM "${UNINSTALL_KEY}" "${NAME}" "$Missing"
  ${EndIf}
!macroend

!define MUI_ABORTWARNING
!define MUI_COMPONENTSPAGE_SMALLDESC

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_LICENSE "${STAGE}\LICENSE.txt"
!insertmacro MUI_PAGE_COMPONENTS

!define MUI_PAGE_CUSTOMFUNCTION_PRE SkipVst2Page
!define MUI_DIRECTORYPAGE_TEXT_TOP "The VST 2.4 plug-in goes into the folder your host scans for VST 2.4 plug-ins. To use another folder, click Browse."
!define MUI_DIRECTORYPAGE_TEXT_DESTINATION "VST 2.4 folder"
!insertmacro MUI_PAGE_DIRECTORY

!define MUI_PAGE_CUSTOMFUNCTION_PRE SkipVst2Page32
!define MUI_DIRECTORYPAGE_VARIABLE $Vst2Dir32
!define MUI_DIRECTORYPAGE_TEXT_TOP "The 32-bit VST 2.4 plug-in goes into the folder your 32-bit hosts scan for VST 2.4 plug-ins. To use another folder, click Browse."
!define MUI_DIRECTORYPAGE_TEXT_DESTINATION "32-bit VST 2.4 folder"
!insertmacro MUI_PAGE_DIRECTORY

!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"

SectionGroup /e "VST 2.4" GroupVst2
  Section "64-bit" SecVst2x64
    !insertmacro RememberCreated "Vst2Created64" "$INSTDIR"
    SetOutPath "$INSTDIR"
    File "${STAGE64}\VSTPlugins\${PRODUCT}.dll"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Vst2Folder64" "$INSTDIR"
  SectionEnd
  Section "32-bit" SecVst2x86
    ${IfNot} ${RunningX64}
      StrCpy $Vst2Dir32 "$INSTDIR"
    ${EndIf}
    !insertmacro RememberCreated "Vst2Created32" "$Vst2Dir32"
    SetOutPath "$Vst2Dir32"
    File "${STAGE32}\VSTPlugins\${PRODUCT}.dll"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Vst2Folder32" "$Vst2Dir32"
  SectionEnd
SectionGroupEnd

SectionGroup /e "VST 3" GroupVst3
  Section "64-bit" SecVst3x64
    !insertmacro RememberCreated "Vst3Created64" "$COMMONFILES64\VST3"
    SetOutPath "$COMMONFILES64\VST3"
    File /r "${COMMON64}\VST3\${PRODUCT}.vst3"
  SectionEnd
  Section "32-bit" SecVst3x86
    !insertmacro RememberCreated "Vst3Created32" "$COMMONFILES32\VST3"
    SetOutPath "$COMMONFILES32\VST3"
    File /r "${COMMON32}\VST3\${PRODUCT}.vst3"
  SectionEnd
SectionGroupEnd

SectionGroup /e "CLAP" GroupClap
  Section "64-bit" SecClapx64
    !insertmacro RememberCreated "ClapCreated64" "$COMMONFILES64\CLAP"
    SetOutPath "$COMMONFILES64\CLAP"
    File "${COMMON64}\CLAP\${PRODUCT}.clap"
  SectionEnd
  Section "32-bit" SecClapx86
    !insertmacro RememberCreated "ClapCreated32" "$COMMONFILES32\CLAP"
    SetOutPath "$COMMONFILES32\CLAP"
    File "${COMMON32}\CLAP\${PRODUCT}.clap"
  SectionEnd
SectionGroupEnd

; AddSelectedSize SECTION: $0 grows by the section's size in KiB when it is
; chosen.
!macro AddSelectedSize SECTION
  ${If} ${SectionIsSelected} ${SECTION}
    SectionGetSize ${SECTION} $1
    IntOp $0 $0 + $1
  ${EndIf}
!macroend

; Always: the license, the uninstaller and its entry in Apps & features.
; Sections run in order, so the key the sections above wrote values into is
; completed here.
Section "-Uninstaller"
  SetOutPath "$AppDir"
  File "${STAGE}\LICENSE.txt"
  File "${STAGE}\README.txt"
  WriteUninstaller "$AppDir\Uninstall.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT} ${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "the ${PRODUCT} developers"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$AppDir"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$AppDir\Uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$AppDir\Uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  StrCpy $0 0
  !insertmacro AddSelectedSize ${SecVst2x64}
  !insertmacro AddSelectedSize ${SecVst2x86}
  !insertmacro AddSelectedSize ${SecVst3x64}
  !insertmacro AddSelectedSize ${SecVst3x86}
  !insertmacro AddSelectedSize ${SecClapx64}
  !insertmacro AddSelectedSize ${SecClapx86}
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${GroupVst2} "The VST 2.4 plug-in (${PRODUCT}.dll), into a folder you choose."
  !insertmacro MUI_DESCRIPTION_TEXT ${SecVst2x64} "For 64-bit hosts."
  !insertmacro MUI_DESCRIPTION_TEXT ${SecVst2x86} "For 32-bit hosts."
  !insertmacro MUI_DESCRIPTION_TEXT ${GroupVst3} "The VST 3 plug-in, into Common Files\VST3."
  !insertmacro MUI_DESCRIPTION_TEXT ${SecVst3x64} "For 64-bit hosts."
  !insertmacro MUI_DESCRIPTION_TEXT ${SecVst3x86} "For 32-bit hosts."
  !insertmacro MUI_DESCRIPTION_TEXT ${GroupClap} "The CLAP plug-in, into Common Files\CLAP."
  !insertmacro MUI_DESCRIPTION_TEXT ${SecClapx64} "For 64-bit hosts."
  !insertmacro MUI_DESCRIPTION_TEXT ${SecClapx86} "For 32-bit hosts."
!insertmacro MUI_FUNCTION_DESCRIPTION_END

!macro Unavailable SECTION
  !insertmacro UnselectSection ${SECTION}
  !insertmacro SetSectionFlag ${SECTION} ${SF_RO}
!macroend

Function .onInit
  ${If} ${RunningX64}
    SetRegView 64
    ${If} "$INSTDIR" == ""
      StrCpy $INSTDIR "$PROGRAMFILES64\VSTPlugins"
    ${EndIf}
    StrCpy $Vst2Dir32 "$PROGRAMFILES32\VSTPlugins"
    ${GetParameters} $0
    ClearErrors
    ${GetOptions} $0 "/VST2DIR32=" $1
    ${IfNot} ${Errors}
    ${AndIf} "$1" != ""
      StrCpy $Vst2Dir32 "$1"
    ${EndIf}
    StrCpy $AppDir "$PROGRAMFILES64\${PRODUCT}"
  ${Else}
    ; 32-bit Windows: the 32-bit modules only, the VST 2.4 one into $INSTDIR.
    ${If} "$INSTDIR" == ""
      StrCpy $INSTDIR "$PROGRAMFILES\VSTPlugins"
    ${EndIf}
    StrCpy $AppDir "$PROGRAMFILES\${PRODUCT}"
    !insertmacro Unavailable ${SecVst2x64}
    !insertmacro Unavailable ${SecVst3x64}
    !insertmacro Unavailable ${SecClapx64}
  ${EndIf}
FunctionEnd

; The first folder page is the VST 2.4 folder of the system's architecture.
Function SkipVst2Page
  ${If} ${RunningX64}
    ${IfNot} ${SectionIsSelected} ${SecVst2x64}
      Abort
    ${EndIf}
  ${ElseIfNot} ${SectionIsSelected} ${SecVst2x86}
    Abort
  ${EndIf}
FunctionEnd

Function SkipVst2Page32
  ${IfNot} ${RunningX64}
    Abort
  ${EndIf}
  ${IfNot} ${SectionIsSelected} ${SecVst2x86}
    Abort
  ${EndIf}
FunctionEnd

Function un.onInit
  ${If} ${RunningX64}
    SetRegView 64
  ${EndIf}
FunctionEnd

; RemoveCreated FOLDER NAME: FOLDER, and its parents up to the one the
; uninstall key's NAME holds, as far as they are empty. Nothing when NAME is
; not there: the folder was there before.
!macro RemoveCreated FOLDER NAME
  ReadRegStr $R1 HKLM "${UNINSTALL_KEY}" "${NAME}"
  StrCpy $R0 "${FOLDER}"
  ${If} "$R1" != ""
    ${Do}
      RMDir "$R0"
      ${IfThen} "$R0" == "$R1" ${|} ${ExitDo} ${|}
      ${GetParent} "$R0" $R0
      ${IfThen} "$R0" == "" ${|} ${ExitDo} ${|}
    ${Loop}
  ${EndIf}
!macroend

; A VST 3 bundle's files and folders, then VST3 itself.
!macro RemoveBundle COMMON ARCH BITS
  Delete "${COMMON}\VST3\${PRODUCT}.vst3\Contents\${ARCH}\${PRODUCT}.vst3"
  Delete "${COMMON}\VST3\${PRODUCT}.vst3\Contents\Resources\moduleinfo.json"
  RMDir "${COMMON}\VST3\${PRODUCT}.vst3\Contents\${ARCH}"
  RMDir "${COMMON}\VST3\${PRODUCT}.vst3\Contents\Resources"
  RMDir "${COMMON}\VST3\${PRODUCT}.vst3\Contents"
  RMDir "${COMMON}\VST3\${PRODUCT}.vst3"
  !insertmacro RemoveCreated "${COMMON}\VST3" "Vst3Created${BITS}"
!macroend

; Only the files the installer writes, and only the folders it made, when
; they are left empty, so that other plug-ins in the same folders stay. In the
; opposite order to the installation's, so that a folder one component made
; is empty when another's inside it has gone.
Section "Uninstall"
  Delete "$COMMONFILES32\CLAP\${PRODUCT}.clap"
  !insertmacro RemoveCreated "$COMMONFILES32\CLAP" "ClapCreated32"
  ${If} ${RunningX64}
    Delete "$COMMONFILES64\CLAP\${PRODUCT}.clap"
    !insertmacro RemoveCreated "$COMMONFILES64\CLAP" "ClapCreated64"
  ${EndIf}
  !insertmacro RemoveBundle "$COMMONFILES32" "x86-win" 32
  ${If} ${RunningX64}
    !insertmacro RemoveBundle "$COMMONFILES64" "x86_64-win" 64
  ${EndIf}
  ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "Vst2Folder32"
  ${If} "$0" != ""
    Delete "$0\${PRODUCT}.dll"
    !insertmacro RemoveCreated "$0" "Vst2Created32"
  ${EndIf}
  ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "Vst2Folder64"
  ${If} "$0" != ""
    Delete "$0\${PRODUCT}.dll"
    !insertmacro RemoveCreated "$0" "Vst2Created64"
  ${EndIf}
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\Uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
