# Serial port figures: query round trip against the paced simulator, idle thread cost.
add_executable(bench_comm ${CMAKE_CURRENT_LIST_DIR}/bench_comm.cpp)
target_link_libraries(bench_comm PRIVATE standlift_comm standsim_lib benchmark::benchmark util)
