# Preset database and run order file benchmarks: our single-pass file operations next to a
# naive key-by-key reader and Qt's QSettings (INI format).
add_executable(bench_presets
  ${CMAKE_CURRENT_LIST_DIR}/bench_presets.cpp
  ${CMAKE_CURRENT_LIST_DIR}/bench_presets_naive.cpp
  ${CMAKE_CURRENT_LIST_DIR}/bench_presets_naive.h)
target_link_libraries(bench_presets PRIVATE standlift_core Qt6::Core benchmark::benchmark_main)
