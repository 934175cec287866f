# The Windows DLLs are cross-built from the same sources in their own build
# trees, so one configure and one ctest run cover every target.
include(ExternalProject)

set(DVQ_WINDOWS_ARCHS "")
foreach(arch i686 x86_64)
  find_program(DVQ_MINGW_CXX_${arch} ${arch}-w64-mingw32-g++)
  if(DVQ_MINGW_CXX_${arch})
    list(APPEND DVQ_WINDOWS_ARCHS ${arch})
  endif()
endforeach()

option(DVQ_WINDOWS_BUILDS "Cross-build the Windows DLLs with mingw-w64" ON)
if(NOT DVQ_WINDOWS_BUILDS)
  set(DVQ_WINDOWS_ARCHS "")
elseif(NOT DVQ_WINDOWS_ARCHS)
  message(WARNING "mingw-w64 not found: the Windows DLLs are not built")
endif()

foreach(arch IN LISTS DVQ_WINDOWS_ARCHS)
  set(dir ${CMAKE_BINARY_DIR}/windows-${arch})
  ExternalProject_Add(windows-${arch}
    SOURCE_DIR ${CMAKE_SOURCE_DIR}
    BINARY_DIR ${dir}
    CMAKE_ARGS
      -DCMAKE_TOOLCHAIN_FILE=${CMAKE_SOURCE_DIR}/cmake/toolchain-mingw-${arch}.cmake
      -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
    BUILD_ALWAYS ON
    INSTALL_COMMAND ""
    BUILD_BYPRODUCTS ${dir}/source/Gmk-5804-DVQ.dll)
  set(DVQ_WINDOWS_DLL_${arch} ${dir}/source/Gmk-5804-DVQ.dll)
  if(BUILD_TESTING)
    add_test(NAME windows_${arch}_module_tables
      COMMAND bash ${CMAKE_SOURCE_DIR}/tests/core/check_windows_module.sh
              ${arch}-w64-mingw32-objdump ${DVQ_WINDOWS_DLL_${arch}})
  endif()
endforeach()
