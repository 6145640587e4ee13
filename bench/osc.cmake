# OSC under a flood of 10,000 packets a second against the whole program file.
if(TARGET standlift AND TARGET standlift_remote)
  add_executable(bench_osc ${CMAKE_CURRENT_LIST_DIR}/bench_osc.cpp)
  target_link_libraries(bench_osc PRIVATE standlift_core standsim_lib Threads::Threads)
  target_compile_definitions(bench_osc PRIVATE
    LECTERNA_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    STANDLIFT_PROGRAM="$<TARGET_FILE:standlift>")
  add_dependencies(bench_osc standlift standlift_help)
endif()
