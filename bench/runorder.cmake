# The run order window with a large run order, in the assembled program (offscreen): what
# the user-interface thread spends on Retr, on the close that copies the run order into the
# settings file, and on the next start that reads it back.
if(TARGET standlift_app)
  add_executable(bench_runorder_window ${CMAKE_CURRENT_LIST_DIR}/bench_runorder_window.cpp)
  target_link_libraries(bench_runorder_window PRIVATE standlift_app)
  target_include_directories(bench_runorder_window PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
  target_compile_definitions(bench_runorder_window PRIVATE LECTERNA_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
endif()
