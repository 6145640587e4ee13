# The remote control of the whole program file: a take over HTTP to the line, polls with 50
# WebSocket clients, and the WebSocket's delay after a height reply.
if(TARGET standlift AND TARGET standlift_remote)
  add_executable(bench_remote ${CMAKE_CURRENT_LIST_DIR}/bench_remote.cpp)
  target_link_libraries(bench_remote PRIVATE standlift_core standsim_lib Qt6::Network Qt6::WebSockets)
  target_compile_definitions(bench_remote PRIVATE
    LECTERNA_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    STANDLIFT_PROGRAM="$<TARGET_FILE:standlift>")
  add_dependencies(bench_remote standlift standlift_help)
endif()
