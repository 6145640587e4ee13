# The help window: from a Help request to the first topic painted, over the real
# Standlift.chm, and the help file's reading and search on their own.
if(TARGET standlift_ui AND TARGET standlift_help)
  add_executable(bench_help ${CMAKE_CURRENT_LIST_DIR}/bench_help.cpp)
  target_link_libraries(bench_help PRIVATE standlift_ui test_support)
  target_compile_definitions(bench_help PRIVATE STANDLIFT_CHM="${CMAKE_BINARY_DIR}/standlift/Standlift.chm")
  add_dependencies(bench_help standlift_help)
endif()
