# What a runnable Standlift folder for Windows holds, as install rules: `cmake --install` of
# this build into a folder gives the program with its version block, Standlift.chm beside it,
# the Qt DLLs and plugins it loads, the MinGW runtime DLLs those link to, the stand-in
# teleprompter and the default data files. Windows finds DLLs in the program's own folder
# first, and Qt finds its plugins in folders named after their kind beside the program.
install(TARGETS standlift RUNTIME DESTINATION .)
if(EXISTS "${LECTERNA_HOST_HELP}")
  install(FILES ${LECTERNA_HOST_HELP} DESTINATION .)
endif()

set(deployed_dlls)
foreach(module Core Gui Widgets PrintSupport)
  install(FILES ${LECTERNA_QT_WINDOWS}/bin/Qt6${module}.dll DESTINATION .)
  list(APPEND deployed_dlls Qt6${module}.dll)
endforeach()
install(FILES ${LECTERNA_QT_WINDOWS}/plugins/platforms/qwindows.dll DESTINATION platforms)
list(APPEND deployed_dlls platforms/qwindows.dll)
# The native look of Windows 7 and later; without it Qt falls back to its own Fusion style.
file(GLOB vista_style ${LECTERNA_QT_WINDOWS}/plugins/styles/qwindowsvistastyle.dll)
if(vista_style)
  install(FILES ${vista_style} DESTINATION styles)
  list(APPEND deployed_dlls styles/qwindowsvistastyle.dll)
endif()

# The remote's DLLs: libqrencode (LGPL, so a DLL the user may replace) and libmosquitto.
if(LECTERNA_REMOTE)
  foreach(dll libqrencode.dll libmosquitto.dll)
    install(FILES ${LECTERNA_REMOTE_WINDOWS}/bin/${dll} DESTINATION .)
    list(APPEND deployed_dlls ${dll})
  endforeach()
endif()

# The runtime DLLs Qt's DLLs (and so the program) link to, where this compiler keeps them.
foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll} OUTPUT_VARIABLE path
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT IS_ABSOLUTE "${path}" OR NOT EXISTS "${path}")
    message(FATAL_ERROR "${CMAKE_CXX_COMPILER} knows no ${dll}")
  endif()
  install(FILES ${path} DESTINATION .)
  list(APPEND deployed_dlls ${dll})
endforeach()
# Without their debugging sections the DLLs take a third of the room (the runtime's C++
# library a tenth); what Windows loads, the export tables, stays.
list(TRANSFORM deployed_dlls PREPEND "\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/")
install(CODE "execute_process(COMMAND ${CMAKE_STRIP} --strip-unneeded ${deployed_dlls} COMMAND_ERROR_IS_FATAL ANY)")

# The icon of the Start menu entry and of the installed program's entry, from the window icon's
# three sizes as the Linux build rendered them.
find_program(LECTERNA_CONVERT convert REQUIRED)
set(standlift_icon ${CMAKE_CURRENT_BINARY_DIR}/Standlift.ico)
set(icon_sizes ${LECTERNA_HOST_ART}/icon-256.png ${LECTERNA_HOST_ART}/icon-64.png ${LECTERNA_HOST_ART}/icon-32.png)
add_custom_command(OUTPUT ${standlift_icon} COMMAND ${LECTERNA_CONVERT} ${icon_sizes} ${standlift_icon}
                   DEPENDS ${icon_sizes} VERBATIM)
add_custom_target(standlift_icon ALL DEPENDS ${standlift_icon})
install(FILES ${standlift_icon} DESTINATION .)

# The default settings and message texts, for the data folder (see README.txt in the folder).
install(FILES ${lecterna_root}/data/standlift.ini ${lecterna_root}/data/standlift.msg DESTINATION data)
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/README.txt DESTINATION .)

# The stand-in teleprompter, under the name Standlift starts a teleprompter by.
install(PROGRAMS $<TARGET_FILE:prompterpeer_win> DESTINATION . RENAME cuewise2k.exe)

# The licences of every library linked, compiled in or shipped beside the program, and where the
# source of the shipped Qt can be had.
install(CODE "execute_process(COMMAND ${lecterna_root}/scripts/lib/third-party-notices.sh
                                      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/third-party\" windows
                              COMMAND_ERROR_IS_FATAL ANY)")
