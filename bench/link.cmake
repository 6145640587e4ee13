# The teleprompter link on a session bus: the poke into Standlift's item to the selection
# (and so the pending take), the poke to the teleprompter to its receipt, idle CPU, and the
# poll cycle on a paced line (the e2e rig) while a take starts a teleprompter that never answers.
if(TARGET standlift_link AND TARGET test_support)
  add_executable(bench_link ${CMAKE_CURRENT_LIST_DIR}/bench_link.cpp)
  target_link_libraries(bench_link PRIVATE standlift_link test_support)
endif()
