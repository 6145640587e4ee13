# Stand protocol benchmarks: parser and frame building, no port.
add_executable(bench_stands ${CMAKE_CURRENT_LIST_DIR}/bench_stands.cpp)
target_link_libraries(bench_stands PRIVATE standlift_core benchmark::benchmark_main)

# The poll cycle against the simulator on a paced pseudo-terminal (needs the e2e rig).
if(TARGET test_support)
  add_executable(bench_stands_line ${CMAKE_CURRENT_LIST_DIR}/bench_stands_line.cpp)
  target_link_libraries(bench_stands_line PRIVATE test_support benchmark::benchmark_main)
endif()

# Polling under a flood of takes from the remote, on the same paced line.
if(TARGET test_support)
  add_executable(bench_stands_flood ${CMAKE_CURRENT_LIST_DIR}/bench_stands_flood.cpp)
  target_link_libraries(bench_stands_flood PRIVATE test_support benchmark::benchmark_main)
endif()
