# Drives the MinGW-w64 builds of the Windows probe (win/, a project of its own) from this
# build: one for x86_64, which the tests run under Wine, and one for i686, which only builds
# here because this kernel cannot run 32-bit programs. The sanitizer build skips them: they
# carry no sanitizers and would only repeat the same work.
if(LECTERNA_SANITIZE)
  set(dirprobe_windows_default OFF)
else()
  set(dirprobe_windows_default ON)
endif()
option(DIRPROBE_WINDOWS "Cross-build the Windows probe with MinGW-w64 (and test it under Wine)" ${dirprobe_windows_default})
if(NOT DIRPROBE_WINDOWS)
  return()
endif()

include(ExternalProject)
foreach(arch IN ITEMS x86_64 i686)
  find_program(DIRPROBE_MINGW_${arch} ${arch}-w64-mingw32-g++-posix)
  if(NOT DIRPROBE_MINGW_${arch})
    message(FATAL_ERROR "${arch}-w64-mingw32-g++-posix not found: run scripts/bootstrap.sh, "
                        "or configure with -DDIRPROBE_WINDOWS=OFF")
  endif()
  # One compile at a time inside, so that with the outer build's jobs the machine's two cores
  # are not oversubscribed; the console pool keeps the two sub-builds from running together.
  ExternalProject_Add(dirprobe_win_${arch}
    SOURCE_DIR ${CMAKE_CURRENT_SOURCE_DIR}/win
    BINARY_DIR ${CMAKE_CURRENT_BINARY_DIR}/win-${arch}
    CMAKE_GENERATOR Ninja
    CMAKE_ARGS
      -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/mingw-w64-${arch}.cmake
      -DCMAKE_BUILD_TYPE=Release
      -DDIRPROBE_WERROR=${LECTERNA_WERROR}
    BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --parallel 1
    BUILD_ALWAYS ON
    USES_TERMINAL_BUILD ON
    INSTALL_COMMAND ""
  )
endforeach()
