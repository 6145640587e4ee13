# The teleprompter link on a session bus: the poke into Standlift's item to the selection
# (and so the pending take), the poke to the teleprompter to its receipt, and idle CPU.
if(TARGET standlift_link)
  add_executable(bench_link ${CMAKE_CURRENT_LIST_DIR}/bench_link.cpp)
  target_link_libraries(bench_link PRIVATE standlift_link)
endif()
