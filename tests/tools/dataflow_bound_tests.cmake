# Unit tests of dvq-dataflow-bound's replay and its check.
set(dvq_dataflow_bound_dir ${PROJECT_SOURCE_DIR}/tools/dvq-dataflow-bound)
add_executable(dataflow_bound_tests ${CMAKE_CURRENT_LIST_DIR}/timed_recursion_test.cpp
               ${CMAKE_CURRENT_LIST_DIR}/replay_check_test.cpp ${dvq_dataflow_bound_dir}/program_settings.cpp)
target_include_directories(dataflow_bound_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../support)
target_link_libraries(dataflow_bound_tests PRIVATE dvq_dataflow_model dvq_plugin_model dvq_bench_programme
                      GTest::gtest_main)
gtest_discover_tests(dataflow_bound_tests)

# The replay built once more with an inexact rewrite (DVQ_INEXACT_REPLAY in
# timed_recursion.cpp), which the check must reject: a library of the same
# sources and flags as the tool's, and the check's test against it.
set(dvq_inexact_replay_sources instruction_latency.cpp model_check.cpp timed_recursion.cpp)
list(TRANSFORM dvq_inexact_replay_sources PREPEND ${dvq_dataflow_bound_dir}/)
add_library(dvq_dataflow_model_inexact STATIC ${dvq_inexact_replay_sources})
target_include_directories(dvq_dataflow_model_inexact PUBLIC ${dvq_dataflow_bound_dir})
target_link_libraries(dvq_dataflow_model_inexact PUBLIC dvq_engine)
target_compile_definitions(dvq_dataflow_model_inexact PRIVATE DVQ_INEXACT_REPLAY)
set_source_files_properties(${dvq_dataflow_bound_dir}/timed_recursion.cpp
                            PROPERTIES COMPILE_OPTIONS -fno-tree-slp-vectorize)

add_executable(inexact_replay_tests ${CMAKE_CURRENT_LIST_DIR}/replay_check_test.cpp
               ${dvq_dataflow_bound_dir}/program_settings.cpp)
target_compile_definitions(inexact_replay_tests PRIVATE DVQ_INEXACT_REPLAY)
target_link_libraries(inexact_replay_tests PRIVATE dvq_dataflow_model_inexact dvq_plugin_model dvq_bench_programme
                      GTest::gtest_main)
gtest_discover_tests(inexact_replay_tests TEST_PREFIX inexact.)

# The tool itself on the inexact replay: exits 1 naming the program, channel,
# sample and intermediate, and prints no bound.
add_executable(dvq-dataflow-bound-inexact ${dvq_dataflow_bound_dir}/main.cpp ${dvq_dataflow_bound_dir}/engine_cost.cpp
               ${dvq_dataflow_bound_dir}/program_settings.cpp)
target_link_libraries(dvq-dataflow-bound-inexact PRIVATE dvq_dataflow_model_inexact dvq_plugin_model
                      dvq_bench_programme)
target_compile_definitions(dvq-dataflow-bound-inexact PRIVATE DVQ_VERSION="${PROJECT_VERSION}")
add_test(NAME dataflow_bound_rejects_an_inexact_replay
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/check_inexact_replay.sh $<TARGET_FILE:dvq-dataflow-bound-inexact>)
