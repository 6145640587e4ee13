# Standlift for Windows: drives the MinGW-w64 build of windows/ (the core, the serial
# component over the Win32 serial API, their test programs) from this build and runs the
# tests under Wine in a throw-away prefix. Off by default: the cross build and Wine add
# minutes to a run (see docs/windows.md).
option(LECTERNA_WINDOWS "Cross-build Standlift's core and serial component for Windows and test them under Wine" OFF)
if(NOT LECTERNA_WINDOWS)
  return()
endif()

find_program(LECTERNA_MINGW_CXX x86_64-w64-mingw32-g++-posix)
find_program(LECTERNA_WINE64 wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
find_program(LECTERNA_WINE64 wine64)
if(NOT LECTERNA_MINGW_CXX OR NOT LECTERNA_WINE64 OR NOT EXISTS /usr/src/googletest/CMakeLists.txt)
  message(FATAL_ERROR "LECTERNA_WINDOWS needs MinGW-w64 (g++-mingw-w64-x86-64-posix), wine64 and Debian's "
                      "googletest sources: run scripts/bootstrap.sh, or configure with -DLECTERNA_WINDOWS=OFF")
endif()

# The Qt program too when Qt for MinGW-w64 is installed (scripts/lib/qt-windows.sh): it is built
# with the pictures and help file of this build, deployed into a folder as it ships, and
# started under Wine against the simulator.
set(LECTERNA_QT_WINDOWS /opt/lecterna/qt6-mingw64 CACHE PATH "Qt for MinGW-w64 (scripts/lib/qt-windows.sh)")
set(windows_qt_args)
set(windows_deploy ${PROJECT_BINARY_DIR}/windows-deploy)
set(windows_install_command "")
if(EXISTS ${LECTERNA_QT_WINDOWS}/lecterna-qt-version)
  set(windows_qt_args -DLECTERNA_QT_WINDOWS=${LECTERNA_QT_WINDOWS}
                      -DLECTERNA_HOST_ART=${PROJECT_BINARY_DIR}/standlift/ui/art/png
                      -DLECTERNA_HOST_HELP=${PROJECT_BINARY_DIR}/standlift/Standlift.chm)
  set(windows_install_command ${CMAKE_COMMAND} -E rm -rf ${windows_deploy}
      COMMAND ${CMAKE_COMMAND} --install <BINARY_DIR> --prefix ${windows_deploy} --strip)
else()
  message(STATUS "No Qt for MinGW-w64 in ${LECTERNA_QT_WINDOWS}: the Windows build leaves out the Qt program "
                 "(scripts/lib/qt-windows.sh builds that Qt)")
endif()

# The remote control too when its libraries for MinGW-w64 are installed
# (scripts/lib/remote-windows.sh): the network room and its rules' tests, and with Qt the
# program's remote, tested under Wine from this side of the network.
set(LECTERNA_REMOTE_WINDOWS /opt/lecterna/remote-mingw64 CACHE PATH "The remote's libraries for MinGW-w64 (scripts/lib/remote-windows.sh)")
if(EXISTS ${LECTERNA_REMOTE_WINDOWS}/lecterna-remote-libs-version)
  set(windows_remote ON)
  set(windows_remote_args -DLECTERNA_REMOTE_WINDOWS=${LECTERNA_REMOTE_WINDOWS})
else()
  set(windows_remote OFF)
  set(windows_remote_args -DLECTERNA_REMOTE_WINDOWS=)
  message(STATUS "No remote libraries for MinGW-w64 in ${LECTERNA_REMOTE_WINDOWS}: the Windows build leaves out the "
                 "remote control (scripts/lib/remote-windows.sh builds them)")
endif()

# One compile at a time inside by default, as for the Windows probe: the outer build runs its
# own jobs. A build of this target alone (scripts/build-windows.sh) gives it every core.
set(LECTERNA_WINDOWS_JOBS 1 CACHE STRING "Parallel compiles inside the Windows build")

# The folder ships the 32-bit Dirprobe, as the system does: on 64-bit Windows it runs under
# WOW64 and reports IsWOW64=1 and the "(x86)" folders. The 64-bit build is only tested.
if(windows_qt_args AND DIRPROBE_WINDOWS)
  find_program(LECTERNA_MINGW32_STRIP i686-w64-mingw32-strip REQUIRED)
  list(APPEND windows_install_command
       COMMAND ${LECTERNA_MINGW32_STRIP} -o ${windows_deploy}/Dirprobe.exe
               ${PROJECT_BINARY_DIR}/dirprobe/win-i686/Dirprobe.exe)
endif()

include(ExternalProject)
set(windows_build ${PROJECT_BINARY_DIR}/windows)
ExternalProject_Add(standlift_windows
  SOURCE_DIR ${PROJECT_SOURCE_DIR}/windows
  BINARY_DIR ${windows_build}
  CMAKE_GENERATOR Ninja
  CMAKE_ARGS
    -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/mingw-w64-x86_64.cmake
    -DCMAKE_BUILD_TYPE=Release
    -DCMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER}
    -DLECTERNA_WERROR=${LECTERNA_WERROR}
    ${windows_qt_args}
    ${windows_remote_args}
  BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --parallel ${LECTERNA_WINDOWS_JOBS}
  BUILD_ALWAYS ON
  USES_TERMINAL_BUILD ON
  INSTALL_COMMAND ${windows_install_command}
)
if(windows_qt_args)
  add_dependencies(standlift_windows lecterna_program_art standlift_help)
  if(TARGET dirprobe_win_i686)
    add_dependencies(standlift_windows dirprobe_win_i686)
  else()
    message(WARNING "DIRPROBE_WINDOWS is off: the deployed Windows folder has no Dirprobe.exe")
  endif()
endif()

# The Wine steps share one prefix: a fixture makes and removes it, a lock keeps them apart.
set(wine_script ${PROJECT_SOURCE_DIR}/tests/windows/wine_run.sh)
set(wine_work ${PROJECT_BINARY_DIR}/tests/windows/wine)
set(win_tests ${windows_build}/tests)

add_test(NAME windows_wine_setup COMMAND ${wine_script} setup ${wine_work})
set_tests_properties(windows_wine_setup PROPERTIES FIXTURES_SETUP windows_wine TIMEOUT 300)
add_test(NAME windows_comm_units COMMAND ${wine_script} run ${wine_work} ${win_tests}/comm_win_tests.exe)
add_test(NAME windows_core_platform COMMAND ${wine_script} run ${wine_work} ${win_tests}/core_platform_win_tests.exe)
add_test(NAME windows_version_block COMMAND ${wine_script} run ${wine_work} ${win_tests}/version_win_tests.exe)
# The version record as the prefix reports it, by the version table: Windows 10 reports 6.2
# to a program whose manifest does not claim it (workstation, code 9), which gives the setup
# dialog its 270 x 228 outer size; XP x64 (5.2, code 6) does not.
foreach(version IN ITEMS win10:9 winxp64:6)
  string(REPLACE ":" ";" version_code ${version})
  list(GET version_code 0 wine_version)
  list(GET version_code 1 code)
  add_test(NAME windows_version_${wine_version}
           COMMAND ${wine_script} winver ${wine_work} ${wine_version} ${code} ${win_tests}/core_platform_win_tests.exe
                   --gtest_filter=WindowsVersionRecord.*)
  list(APPEND windows_version_steps windows_version_${wine_version})
endforeach()
# The core's own tests built for Windows. The suites left out name POSIX locales
# (de_DE.UTF-8) and iconv character sets, which a Windows C++ library does not have.
add_test(NAME windows_core_logic
         COMMAND ${wine_script} run ${wine_work} ${win_tests}/core_logic_win_tests.exe
                 --gtest_filter=-LinkFixture.*:FindPresetByID.*:SystemCodePage.*:Names/InboundPoke.*)
# TComm32 on ports that do not open: the cause in the log.
add_test(NAME windows_comm_open_failure
         COMMAND ${wine_script} run ${wine_work} ${win_tests}/comm_wine_tests.exe --gtest_filter=*Comm32OpenFailure.*)
# TComm32 on COM5 of the prefix, a link to the simulator's pseudo-terminal.
add_test(NAME windows_comm_port
         COMMAND ${wine_script} port ${wine_work} ${win_tests}/comm_wine_tests.exe $<TARGET_FILE:standsim> COM5
                 Comm32OnWinePort.* --stands 3 --heights 40,55,70 --speed 0)
# The same against a simulator that sends 2000 noise bytes before each reply, on COM12 (a
# number that needs the device path prefix).
add_test(NAME windows_comm_port_burst
         COMMAND ${wine_script} port ${wine_work} ${win_tests}/comm_wine_tests.exe $<TARGET_FILE:standsim> COM12
                 Comm32OnNoisyWinePort.* --stands 3 --heights 40,55,70 --speed 0 --noise 2000)
set_tests_properties(windows_comm_port_burst PROPERTIES ENVIRONMENT LECTERNA_TEST_NOISE=2000)
# The teleprompter link over DDE: Standlift's client and server against the stand-in
# teleprompter (prompterpeer.exe, and cuewise2k.exe for the start attempt), each a process of
# its own in the prefix.
add_test(NAME windows_dde_link COMMAND ${wine_script} run ${wine_work} ${win_tests}/dde_wine_tests.exe)
set(windows_steps windows_comm_units windows_core_platform windows_version_block ${windows_version_steps} windows_core_logic
                  windows_comm_open_failure windows_comm_port windows_comm_port_burst windows_dde_link)
if(windows_qt_args)
  # Standlift.exe from its deployed folder: polls the simulator on COM1, and a name poked by
  # the stand-in teleprompter over DDE takes that preset on the line.
  add_test(NAME windows_program_take
           COMMAND ${wine_script} program ${wine_work} ${windows_deploy} $<TARGET_FILE:standsim>
                   ${windows_build}/prompterpeer/prompterpeer.exe)
  list(APPEND windows_steps windows_program_take)
endif()
if(windows_remote)
  # The remote's rules: HTTP, JSON, OSC through oscpack's codec, the venue's messages.
  add_test(NAME windows_remote_rules COMMAND ${wine_script} run ${wine_work} ${win_tests}/remote_win_tests.exe)
  list(APPEND windows_steps windows_remote_rules)
endif()
if(windows_remote AND windows_qt_args)
  # Standlift.exe's web remote, WebSocket, OSC and remote window, reached from this side; then
  # the same program as a station of a venue on a Mosquitto broker here, seen and driven from a
  # Linux station's venue view.
  add_test(NAME windows_program_remote
           COMMAND ${wine_script} remote ${wine_work} ${windows_deploy} $<TARGET_FILE:standsim>
                   ${PROJECT_SOURCE_DIR}/data)
  add_test(NAME windows_program_venue
           COMMAND ${wine_script} venue ${wine_work} ${windows_deploy} $<TARGET_FILE:standsim>
                   ${PROJECT_SOURCE_DIR}/data $<TARGET_FILE:standlift>)
  set_tests_properties(windows_program_remote windows_program_venue PROPERTIES SKIP_RETURN_CODE 77)
  list(APPEND windows_steps windows_program_remote windows_program_venue)
endif()
add_test(NAME windows_wine_cleanup COMMAND ${wine_script} cleanup ${wine_work})
set_tests_properties(windows_wine_cleanup PROPERTIES FIXTURES_CLEANUP windows_wine TIMEOUT 120)

# The installer, in a fresh prefix of its own: made from the deployed folder, installed,
# the installed program run against the simulator, upgraded by a newer one, uninstalled.
if(windows_qt_args)
  set(msi_work ${PROJECT_BINARY_DIR}/tests/windows/msi)
  # The DLLs of the deployed folder against the licence test's table.
  add_test(NAME windows_licences COMMAND /usr/bin/python3 ${PROJECT_SOURCE_DIR}/tests/packaging/licence_test.py
    windows ${windows_deploy})
  set_tests_properties(windows_licences PROPERTIES LABELS windows SKIP_RETURN_CODE 77)
  add_test(NAME windows_msi_setup COMMAND ${wine_script} msi-setup ${msi_work} ${windows_deploy}
                                          ${PROJECT_SOURCE_DIR}/scripts/lib/windows-msi.sh)
  add_test(NAME windows_msi_install COMMAND ${wine_script} msi-install ${msi_work} ${windows_deploy})
  add_test(NAME windows_msi_poll COMMAND ${wine_script} msi-poll ${msi_work} $<TARGET_FILE:standsim>)
  set(msi_steps windows_msi_install windows_msi_poll)
  if(windows_remote)
    # The installed program's web remote on a phone's screen: a preset taken from the page.
    add_test(NAME windows_msi_phone COMMAND ${wine_script} msi-phone ${msi_work} $<TARGET_FILE:standsim>
                                            ${PROJECT_SOURCE_DIR}/data)
    set_tests_properties(windows_msi_phone PROPERTIES SKIP_RETURN_CODE 77)
    list(APPEND msi_steps windows_msi_phone)
  endif()
  list(APPEND msi_steps windows_msi_upgrade windows_msi_uninstall)
  add_test(NAME windows_msi_upgrade COMMAND ${wine_script} msi-upgrade ${msi_work})
  add_test(NAME windows_msi_uninstall COMMAND ${wine_script} msi-uninstall ${msi_work})
  add_test(NAME windows_msi_cleanup COMMAND ${wine_script} cleanup ${msi_work})
  set_tests_properties(windows_msi_setup PROPERTIES FIXTURES_SETUP windows_msi)
  set_tests_properties(windows_msi_cleanup PROPERTIES FIXTURES_CLEANUP windows_msi)
  set(previous windows_msi_setup)
  foreach(test IN LISTS msi_steps)
    set_tests_properties(${test} PROPERTIES FIXTURES_REQUIRED windows_msi DEPENDS ${previous})
    set(previous ${test})
  endforeach()
  foreach(test IN ITEMS windows_msi_setup ${msi_steps} windows_msi_cleanup)
    set_tests_properties(${test} PROPERTIES LABELS windows RESOURCE_LOCK windows_msi TIMEOUT 400
                                            ENVIRONMENT_MODIFICATION LECTERNA_WINE=set:${LECTERNA_WINE64})
  endforeach()
endif()

foreach(test IN LISTS windows_steps)
  set_tests_properties(${test} PROPERTIES FIXTURES_REQUIRED windows_wine TIMEOUT 300)
endforeach()
foreach(test IN ITEMS windows_wine_setup ${windows_steps} windows_wine_cleanup)
  set_tests_properties(${test} PROPERTIES LABELS windows RESOURCE_LOCK windows_wine
                                          ENVIRONMENT_MODIFICATION LECTERNA_WINE=set:${LECTERNA_WINE64})
endforeach()
