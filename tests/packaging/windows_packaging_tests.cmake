# The Windows release files: package-windows.sh builds them once from this
# build's Windows trees (the fixture), then a fresh Wine prefix of their own
# installs, checks and uninstalls them. Needs both Windows builds, Wine and
# makensis; included before cmake/windows_builds.cmake, so it decides from
# the same programs that file looks for.
find_program(DVQ_MAKENSIS makensis)
find_program(DVQ_SHELLCHECK shellcheck)
find_program(DVQ_PACKAGING_WINE wine)
find_program(DVQ_PACKAGING_XVFB Xvfb)
find_program(DVQ_PACKAGING_MINGW_i686 i686-w64-mingw32-g++)
find_program(DVQ_PACKAGING_MINGW_x86_64 x86_64-w64-mingw32-g++)

set(package_script ${PROJECT_SOURCE_DIR}/tools/setup/package-windows.sh)
if(DVQ_SHELLCHECK)
  add_test(NAME package_windows_script_shellcheck
    COMMAND ${DVQ_SHELLCHECK} -x -P SCRIPTDIR ${package_script}
            ${CMAKE_CURRENT_SOURCE_DIR}/packaging/check_windows_installer.sh
            ${CMAKE_CURRENT_SOURCE_DIR}/packaging/check_windows_debug_links.sh)
  set_tests_properties(package_windows_script_shellcheck PROPERTIES LABELS packaging)
else()
  message(WARNING "shellcheck not found: the packaging scripts are not checked")
endif()

if((DEFINED DVQ_WINDOWS_BUILDS AND NOT DVQ_WINDOWS_BUILDS)
   OR NOT DVQ_PACKAGING_MINGW_i686 OR NOT DVQ_PACKAGING_MINGW_x86_64)
  return()
endif()
if(NOT DVQ_MAKENSIS OR NOT DVQ_PACKAGING_WINE OR NOT DVQ_PACKAGING_XVFB)
  message(WARNING "makensis, wine or Xvfb not found: the Windows installer is not built and tried")
  return()
endif()

set(packages_dir ${DVQ_TEST_SESSION}/windows-packages)
add_test(NAME windows_packages_build
  COMMAND bash ${package_script} ${CMAKE_BINARY_DIR} ${packages_dir} ${PROJECT_VERSION})
set_tests_properties(windows_packages_build PROPERTIES
  FIXTURES_SETUP windows_packages
  LABELS packaging
  TIMEOUT 120)
add_test(NAME windows_packages_debug_links
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/packaging/check_windows_debug_links.sh ${packages_dir} ${PROJECT_VERSION})
set_tests_properties(windows_packages_debug_links PROPERTIES
  FIXTURES_REQUIRED windows_packages
  LABELS packaging)
add_test(NAME windows_installer_under_wine
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/packaging/check_windows_installer.sh
          ${packages_dir} ${PROJECT_VERSION} ${CMAKE_BINARY_DIR}/bitcheck-linux.raw
          ${CMAKE_BINARY_DIR}/windows-x86_64 ${CMAKE_BINARY_DIR}/windows-i686)
# On a display of its own, beside the tests that share one.
set_tests_properties(windows_installer_under_wine PROPERTIES
  FIXTURES_REQUIRED "windows_packages;linux_bits"
  LABELS packaging
  SKIP_RETURN_CODE 77
  TIMEOUT 300)
