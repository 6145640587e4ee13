# Stand protocol benchmarks: parser and frame building, no port.
add_executable(bench_stands ${CMAKE_CURRENT_LIST_DIR}/bench_stands.cpp)
target_link_libraries(bench_stands PRIVATE standlift_core benchmark::benchmark_main)
