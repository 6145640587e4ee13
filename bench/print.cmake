# Printed report figures: the 500-row database report to a PDF through the real printer
# next to the same report laid out on the recording surface (layout cost alone).
if(TARGET test_support)
  add_executable(bench_print ${CMAKE_CURRENT_LIST_DIR}/bench_print.cpp)
  target_link_libraries(bench_print PRIVATE standlift_ui test_support benchmark::benchmark)
endif()
