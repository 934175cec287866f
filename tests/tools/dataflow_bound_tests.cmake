# Unit tests of dvq-dataflow-bound's replay and its check.
add_executable(dataflow_bound_tests ${CMAKE_CURRENT_LIST_DIR}/timed_recursion_test.cpp)
target_include_directories(dataflow_bound_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../support)
target_link_libraries(dataflow_bound_tests PRIVATE dvq_dataflow_model GTest::gtest_main)
gtest_discover_tests(dataflow_bound_tests)
