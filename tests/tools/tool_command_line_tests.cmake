# dvq-probe, dvq-bench, dvq-snapshot and dvq-dataflow-bound through their binaries.

# A peer that takes only its announced block size, for dvq-bench.
add_library(strict_block_module MODULE ${CMAKE_CURRENT_LIST_DIR}/strict_block_module.cpp)
target_include_directories(strict_block_module PRIVATE ${PROJECT_SOURCE_DIR}/source)
set_target_properties(strict_block_module PROPERTIES PREFIX "")

add_executable(tool_command_line_tests ${CMAKE_CURRENT_LIST_DIR}/tool_command_line_test.cpp)
target_link_libraries(tool_command_line_tests PRIVATE GTest::gtest GTest::gtest_main)
target_compile_definitions(tool_command_line_tests PRIVATE
  DVQ_PROJECT_VERSION="${PROJECT_VERSION}"
  DVQ_MODULE_PATH="$<TARGET_FILE:dvq_vst2_module>"
  DVQ_DELAY_MODULE_PATH="$<TARGET_FILE:delay_module>"
  DVQ_STRICT_BLOCK_MODULE_PATH="$<TARGET_FILE:strict_block_module>"
  DVQ_PROBE_PATH="$<TARGET_FILE:dvq-probe>"
  DVQ_BENCH_PATH="$<TARGET_FILE:dvq-bench>"
  DVQ_DATAFLOW_BOUND_PATH="$<TARGET_FILE:dvq-dataflow-bound>"
  DVQ_SNAPSHOT_PATH="$<TARGET_FILE:dvq-snapshot>"
  DVQ_BITCHECK_PATH="$<TARGET_FILE:dvq-bitcheck>"
  DVQ_GRAPHICS_PATH="$<TARGET_FILE:dvq-graphics>")
add_dependencies(tool_command_line_tests
  dvq_vst2_module delay_module strict_block_module dvq-probe dvq-bench dvq-dataflow-bound dvq-snapshot dvq-bitcheck
  dvq-graphics)
gtest_discover_tests(tool_command_line_tests)

# cmake --install into a temporary prefix; the installed probe finds the
# installed module by itself.
add_test(NAME installed_tools_find_the_module
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/check_install.sh ${CMAKE_COMMAND} ${CMAKE_BINARY_DIR} $<CONFIG>
          ${PROJECT_SOURCE_DIR})
