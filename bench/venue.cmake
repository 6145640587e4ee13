# The venue of the whole program file on a real Mosquitto broker: a take over MQTT next to HTTP,
# and a station whose venue view follows 50 rooms.
if(TARGET standlift AND TARGET standlift_remote)
  add_executable(bench_venue ${CMAKE_CURRENT_LIST_DIR}/bench_venue.cpp)
  target_include_directories(bench_venue SYSTEM PRIVATE ${MOSQUITTO_INCLUDE_DIR})
  target_link_libraries(bench_venue PRIVATE standlift_core standlift_remote_rules standsim_lib ${MOSQUITTO_LIBRARY}
                                            Threads::Threads)
  target_compile_definitions(bench_venue PRIVATE
    LECTERNA_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    STANDLIFT_PROGRAM="$<TARGET_FILE:standlift>")
  add_dependencies(bench_venue standlift standlift_help)
endif()
