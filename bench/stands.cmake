# Stand protocol benchmarks: parser and frame building, no port.
add_executable(bench_stands ${CMAKE_CURRENT_LIST_DIR}/bench_stands.cpp)
target_link_libraries(bench_stands PRIVATE standlift_core benchmark::benchmark_main)

# The poll cycle against the simulator on a paced pseudo-terminal (needs the e2e rig).
if(TARGET test_support)
  add_executable(bench_stands_line ${CMAKE_CURRENT_LIST_DIR}/bench_stands_line.cpp)
  target_link_libraries(bench_stands_line PRIVATE test_support benchmark::benchmark_main)
endif()
