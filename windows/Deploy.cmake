# What a runnable Standlift folder for Windows holds, as install rules: `cmake --install` of
# this build into a folder gives the program with its version block, Standlift.chm beside it,
# the Qt DLLs and plugins it loads, the MinGW runtime DLLs those link to, the stand-in
# teleprompter and the default data files. Windows finds DLLs in the program's own folder
# first, and Qt finds its plugins in folders named after their kind beside the program.
install(TARGETS standlift RUNTIME DESTINATION .)
if(EXISTS "${LECTERNA_HOST_HELP}")
  install(FILES ${LECTERNA_HOST_HELP} DESTINATION .)
endif()

foreach(module Core Gui Widgets PrintSupport)
  install(FILES ${LECTERNA_QT_WINDOWS}/bin/Qt6${module}.dll DESTINATION .)
endforeach()
install(FILES ${LECTERNA_QT_WINDOWS}/plugins/platforms/qwindows.dll DESTINATION platforms)
# The native look of Windows 7 and later; without it Qt falls back to its own Fusion style.
file(GLOB vista_style ${LECTERNA_QT_WINDOWS}/plugins/styles/qwindowsvistastyle.dll)
if(vista_style)
  install(FILES ${vista_style} DESTINATION styles)
endif()

# The runtime DLLs Qt's DLLs (and so the program) link to, where this compiler keeps them.
foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll} OUTPUT_VARIABLE path
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT IS_ABSOLUTE "${path}" OR NOT EXISTS "${path}")
    message(FATAL_ERROR "${CMAKE_CXX_COMPILER} knows no ${dll}")
  endif()
  install(FILES ${path} DESTINATION .)
endforeach()

# The default settings and message texts, for the data folder (see README.txt in the folder).
install(FILES ${lecterna_root}/data/standlift.ini ${lecterna_root}/data/standlift.msg DESTINATION data)
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/README.txt DESTINATION .)

# The stand-in teleprompter, under the name Standlift starts a teleprompter by.
install(PROGRAMS $<TARGET_FILE:prompterpeer_win> DESTINATION . RENAME cuewise2k.exe)
