# Whole-program figures: the standlift program file run against the simulator (CPU, memory,
# poll rate, start-up), and a small start-up probe that runs the program entry's steps.
if(TARGET standlift AND TARGET standlift_ui)
  add_executable(bench_app_window ${CMAKE_CURRENT_LIST_DIR}/bench_app_window.cpp)
  target_link_libraries(bench_app_window PRIVATE standlift_app)

  add_executable(bench_app ${CMAKE_CURRENT_LIST_DIR}/bench_app.cpp)
  target_link_libraries(bench_app PRIVATE standlift_core standsim_lib)
  target_compile_definitions(bench_app PRIVATE
    LECTERNA_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    STANDLIFT_PROGRAM="$<TARGET_FILE:standlift>"
    BENCH_APP_WINDOW="$<TARGET_FILE:bench_app_window>")
  add_dependencies(bench_app standlift standlift_help bench_app_window)
endif()
