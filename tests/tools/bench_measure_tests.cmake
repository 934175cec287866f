# Unit tests of dvq-bench's measurement parts.
add_executable(bench_measure_tests tools/bench_measure_test.cpp)
target_link_libraries(bench_measure_tests PRIVATE dvq_bench_measure GTest::gtest_main)
gtest_discover_tests(bench_measure_tests)
