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

# Under Wine, with a virtual display for the editor's windows. Everything
# that talks to the display takes turns with the X11 tests.
find_program(DVQ_WINE wine)
find_program(DVQ_XVFB Xvfb)
set(DVQ_WINE_TESTS OFF)
if(BUILD_TESTING AND DVQ_WINDOWS_ARCHS)
  if(DVQ_WINE AND DVQ_XVFB)
    set(DVQ_WINE_TESTS ON)
  else()
    message(WARNING "wine or Xvfb not found: the Windows DLLs are built but not run")
  endif()
endif()
set(wine_state ${DVQ_TEST_SESSION})
set(run_in_wine bash ${CMAKE_SOURCE_DIR}/tests/support/run_in_wine.sh ${wine_state})
if(DVQ_WINE_TESTS)
  add_test(NAME wine_session_start
    COMMAND bash ${CMAKE_SOURCE_DIR}/tests/support/wine_session.sh start ${wine_state})
  add_test(NAME wine_session_stop
    COMMAND bash ${CMAKE_SOURCE_DIR}/tests/support/wine_session.sh stop ${wine_state})
  set_tests_properties(wine_session_start PROPERTIES FIXTURES_SETUP wine FIXTURES_REQUIRED xdisplay
    RESOURCE_LOCK display)
  set_tests_properties(wine_session_stop PROPERTIES FIXTURES_CLEANUP wine RESOURCE_LOCK display)
  # A prefix of its own at 192 dpi, on the display of the desktop at 192 dpi.
  add_test(NAME wine_session_192dpi_start
    COMMAND bash ${CMAKE_SOURCE_DIR}/tests/support/wine_session.sh start ${DVQ_TEST_SESSION_192DPI} 192)
  add_test(NAME wine_session_192dpi_stop
    COMMAND bash ${CMAKE_SOURCE_DIR}/tests/support/wine_session.sh stop ${DVQ_TEST_SESSION_192DPI})
  set_tests_properties(wine_session_192dpi_start PROPERTIES FIXTURES_SETUP wine_192dpi
    FIXTURES_REQUIRED xdisplay_192dpi RESOURCE_LOCK display_192dpi)
  set_tests_properties(wine_session_192dpi_stop PROPERTIES FIXTURES_CLEANUP wine_192dpi
    RESOURCE_LOCK display_192dpi)
  add_test(NAME linux_bit_check_output
    COMMAND dvq-bitcheck $<TARGET_FILE:dvq_vst2_module> ${CMAKE_BINARY_DIR}/bitcheck-linux.raw)
  set_tests_properties(linux_bit_check_output PROPERTIES FIXTURES_SETUP linux_bits)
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
    BUILD_BYPRODUCTS ${dir}/source/Gmk-5804-DVQ.dll ${dir}/source/formats/clap/Gmk-5804-DVQ.clap)
  # The VST 3 module joins the native build's bundle, beside the Linux one.
  if(arch STREQUAL "x86_64")
    set(vst3_architecture x86_64-win)
  else()
    set(vst3_architecture x86-win)
  endif()
  set(vst3_dll ${dir}/source/formats/vst3/Gmk-5804-DVQ.vst3/Contents/${vst3_architecture}/Gmk-5804-DVQ.vst3)
  ExternalProject_Add_Step(windows-${arch} vst3_bundle
    COMMAND ${CMAKE_COMMAND} -E make_directory ${DVQ_VST3_BUNDLE}/Contents/${vst3_architecture}
    COMMAND ${CMAKE_COMMAND} -E copy ${vst3_dll} ${DVQ_VST3_BUNDLE}/Contents/${vst3_architecture}/
    DEPENDEES build
    ALWAYS ON)
  set(dll ${dir}/source/Gmk-5804-DVQ.dll)
  set(clap_dll ${dir}/source/formats/clap/Gmk-5804-DVQ.clap)
  if(NOT BUILD_TESTING)
    continue()
  endif()
  add_test(NAME windows_${arch}_module_tables
    COMMAND bash ${CMAKE_SOURCE_DIR}/tests/formats/vst2/check_windows_module.sh ${arch}-w64-mingw32-objdump ${dll})
  add_test(NAME windows_${arch}_vst3_module_tables
    COMMAND bash ${CMAKE_SOURCE_DIR}/tests/formats/vst2/check_windows_module.sh ${arch}-w64-mingw32-objdump
            ${vst3_dll} GetPluginFactory InitDll ExitDll)
  add_test(NAME windows_${arch}_clap_module_tables
    COMMAND bash ${CMAKE_SOURCE_DIR}/tests/formats/vst2/check_windows_module.sh ${arch}-w64-mingw32-objdump
            ${clap_dll} clap_entry)
  if(NOT DVQ_WINE_TESTS)
    continue()
  endif()
  add_test(NAME windows_${arch}_host_tests
    COMMAND ${run_in_wine} ${dir}/tests/windows_tests.exe --gtest_brief=1 --gtest_filter=-Win32DesktopScale*)
  set_tests_properties(windows_${arch}_host_tests PROPERTIES
    FIXTURES_REQUIRED "xdisplay;wine;expected_panel"
    RESOURCE_LOCK display
    ENVIRONMENT "DVQ_EXPECTED_PANEL=Z:${CMAKE_BINARY_DIR}/expected-panel.ppm"
    WORKING_DIRECTORY ${dir})
  # The editor of a DPI-aware host on the desktop at 192 dpi.
  add_test(NAME windows_${arch}_editor_follows_the_desktop_scale
    COMMAND bash ${CMAKE_SOURCE_DIR}/tests/support/run_in_wine.sh ${DVQ_TEST_SESSION_192DPI}
            ${dir}/tests/windows_tests.exe --gtest_brief=1 --gtest_filter=Win32DesktopScale*)
  set_tests_properties(windows_${arch}_editor_follows_the_desktop_scale PROPERTIES
    FIXTURES_REQUIRED "xdisplay_192dpi;wine_192dpi"
    RESOURCE_LOCK display_192dpi
    SKIP_RETURN_CODE 77
    WORKING_DIRECTORY ${dir})
  add_test(NAME windows_${arch}_bit_exact
    COMMAND bash ${CMAKE_SOURCE_DIR}/tests/engine/check_bit_exact.sh ${wine_state}
            ${CMAKE_BINARY_DIR}/bitcheck-linux.raw ${dir}/tools/dvq-bitcheck/dvq-bitcheck.exe ${dll}
            ${dir}/bitcheck-${arch}.raw)
  set_tests_properties(windows_${arch}_bit_exact PROPERTIES FIXTURES_REQUIRED "xdisplay;wine;linux_bits"
    RESOURCE_LOCK display)
  add_test(NAME windows_${arch}_bench
    COMMAND bash ${CMAKE_SOURCE_DIR}/tests/tools/check_windows_bench.sh ${wine_state}
            ${dir}/tools/dvq-bench/dvq-bench.exe ${dll})
  set_tests_properties(windows_${arch}_bench PROPERTIES FIXTURES_REQUIRED "xdisplay;wine" RESOURCE_LOCK display)
  # A kernel without 32-bit support cannot start the 32-bit programs at all.
  set_tests_properties(windows_${arch}_host_tests windows_${arch}_bit_exact windows_${arch}_bench
    PROPERTIES SKIP_RETURN_CODE 77)
endforeach()
