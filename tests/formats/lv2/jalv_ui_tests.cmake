# The bundle's UI in Debian's jalv.gtk3, on a JACK server of the test's own
# and the shared test display; not in sanitized builds: jalv.gtk3 with a
# sanitizer runtime preloaded (as a sanitized bundle needs) hangs in
# gtk_init, inside glibc's bindtextdomain, before it loads any plug-in.
if(DVQ_SANITIZE)
  return()
endif()
add_library(ui_write_log MODULE ${CMAKE_CURRENT_LIST_DIR}/ui_write_log.cpp)
set_target_properties(ui_write_log PROPERTIES PREFIX "")
target_link_libraries(ui_write_log PRIVATE ${CMAKE_DL_LIBS})
add_executable(jalv_ui_tests ${CMAKE_CURRENT_LIST_DIR}/jalv_ui_test.cpp)
target_link_libraries(jalv_ui_tests PRIVATE dvq_plugin_model PkgConfig::XLIB GTest::gtest GTest::gtest_main)
target_compile_definitions(jalv_ui_tests PRIVATE
  DVQ_LV2_BUNDLE_DIR="${DVQ_LV2_BUNDLE}"
  DVQ_SNAPSHOT_PATH="$<TARGET_FILE:dvq-snapshot>"
  DVQ_UI_WRITE_LOG_MODULE="$<TARGET_FILE:ui_write_log>")
add_dependencies(jalv_ui_tests dvq_lv2_bundle dvq-snapshot ui_write_log)
add_test(NAME lv2_ui_in_jalv
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/with_jack_server.sh
          bash ${PROJECT_SOURCE_DIR}/tests/support/run_on_display.sh ${session} $<TARGET_FILE:jalv_ui_tests>
          --gtest_brief=1)
set_tests_properties(lv2_ui_in_jalv PROPERTIES
  TIMEOUT 180
  FIXTURES_REQUIRED xdisplay
  RESOURCE_LOCK display)
