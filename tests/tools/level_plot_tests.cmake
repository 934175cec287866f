# Unit tests of the level plot.
add_executable(level_plot_tests tools/level_plot_test.cpp)
target_link_libraries(level_plot_tests PRIVATE dvq_render_parts GTest::gtest_main PkgConfig::CAIRO)
gtest_discover_tests(level_plot_tests)
