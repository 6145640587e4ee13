# Tests of the Windows probe: both program files checked as built, and the 64-bit one run
# under Wine in a throw-away prefix (the 32-bit one cannot run on this machine's kernel).
# The Wine steps share one prefix: a fixture makes and removes it, and a lock keeps the steps
# from running at the same time.
find_program(DIRPROBE_WINE64 wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
find_program(DIRPROBE_WINE64 wine64)
if(NOT DIRPROBE_WINE64)
  message(FATAL_ERROR "wine64 not found: run scripts/bootstrap.sh, or configure with -DDIRPROBE_WINDOWS=OFF")
endif()

foreach(arch IN ITEMS x86_64 i686)
  add_test(NAME dirprobe_windows_program_${arch}
           COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/check_programs.sh ${arch}
                   ${PROJECT_BINARY_DIR}/dirprobe/win-${arch}/Dirprobe.exe)
  set_tests_properties(dirprobe_windows_program_${arch} PROPERTIES LABELS unit TIMEOUT 60)
endforeach()

set(win64 ${PROJECT_BINARY_DIR}/dirprobe/win-x86_64)
set(wine_work ${CMAKE_CURRENT_BINARY_DIR}/wine-e2e)
set(wine_args ${wine_work} ${win64}/Dirprobe.exe ${win64}/test-helpers/BoxWatch.exe)
set(wine_script ${CMAKE_CURRENT_SOURCE_DIR}/wine_e2e.sh)

add_test(NAME dirprobe_wine_setup COMMAND ${wine_script} setup ${wine_args})
set_tests_properties(dirprobe_wine_setup PROPERTIES FIXTURES_SETUP dirprobe_wine TIMEOUT 300)
foreach(step IN ITEMS report versions bad-type unwritable)
  add_test(NAME dirprobe_wine_${step} COMMAND ${wine_script} ${step} ${wine_args})
  set_tests_properties(dirprobe_wine_${step} PROPERTIES FIXTURES_REQUIRED dirprobe_wine TIMEOUT 240)
endforeach()
add_test(NAME dirprobe_wine_cleanup COMMAND ${wine_script} cleanup ${wine_args})
set_tests_properties(dirprobe_wine_cleanup PROPERTIES FIXTURES_CLEANUP dirprobe_wine TIMEOUT 120)

foreach(step IN ITEMS setup report versions bad-type unwritable cleanup)
  set_tests_properties(dirprobe_wine_${step} PROPERTIES
    LABELS e2e RESOURCE_LOCK dirprobe_wine ENVIRONMENT DIRPROBE_WINE=${DIRPROBE_WINE64})
endforeach()
