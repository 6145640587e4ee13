# lecterna_program_version(<library> VERSION <a.b.c.d> [EPOCH <seconds>]
#                          [ORIGINAL_FILENAME <name.exe>] [DESCRIPTION <text>])
# A static library defining ProgramVersion() with FileVersion <a.b.c.d>, InternalName the
# build date and the copyright line of that year. The date is taken at each build, from
# EPOCH when given, else from SOURCE_DATE_EPOCH of the build's environment, else the clock.
#
# On Windows the values live where Windows keeps them, in the program file's version block:
# the build writes the block's resource script too, ProgramVersion() reads the block of the
# running program, and lecterna_version_resource(<program> <library>) puts the block into a
# program file (a static library cannot carry a resource into the program).
# Cached: the function is also called from other folders, where this file was not included.
set(LECTERNA_VERSION_DIR ${CMAKE_CURRENT_LIST_DIR} CACHE INTERNAL "")
function(lecterna_program_version library)
  cmake_parse_arguments(V "" "VERSION;EPOCH;ORIGINAL_FILENAME;DESCRIPTION" "" ${ARGN})
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${library}/ProgramVersion.cpp)
  set(env)
  if(V_EPOCH)
    set(env SOURCE_DATE_EPOCH=${V_EPOCH})
  endif()
  set(rc_args)
  set(rc_out)
  if(WIN32)
    if(NOT V_ORIGINAL_FILENAME)
      set(V_ORIGINAL_FILENAME ${library}.exe)
    endif()
    if(NOT V_DESCRIPTION)
      set(V_DESCRIPTION "Lecterna")
    endif()
    set(rc_out ${CMAKE_CURRENT_BINARY_DIR}/${library}/ProgramVersion.rc)
    set(rc_args -DRC_TEMPLATE=${LECTERNA_VERSION_DIR}/ProgramVersion.rc.in -DRC_OUTPUT=${rc_out}
                -DORIGINAL_FILENAME=${V_ORIGINAL_FILENAME} -DFILE_DESCRIPTION=${V_DESCRIPTION})
  endif()
  add_custom_target(${library}_date
    BYPRODUCTS ${out} ${rc_out}
    COMMAND ${CMAKE_COMMAND} -E env ${env} ${CMAKE_COMMAND}
            -DTEMPLATE=${LECTERNA_VERSION_DIR}/ProgramVersion.cpp.in -DOUTPUT=${out}
            -DFILE_VERSION=${V_VERSION} ${rc_args} -P ${LECTERNA_VERSION_DIR}/WriteProgramVersion.cmake
    VERBATIM)
  if(WIN32)
    add_library(${library} STATIC ${LECTERNA_VERSION_DIR}/VersionResource_win.cpp)
    target_link_libraries(${library} PUBLIC version)
    set_target_properties(${library} PROPERTIES LECTERNA_VERSION_RC ${rc_out})
  else()
    add_library(${library} STATIC ${out})
  endif()
  add_dependencies(${library} ${library}_date)
  target_link_libraries(${library} PUBLIC standlift_core)
endfunction()

# Windows only: links <library> into <program> with its version block as a resource.
function(lecterna_version_resource program library)
  get_target_property(rc ${library} LECTERNA_VERSION_RC)
  set_source_files_properties(${rc} PROPERTIES GENERATED TRUE)
  target_sources(${program} PRIVATE ${rc})
  target_link_libraries(${program} PRIVATE ${library})
  add_dependencies(${program} ${library}_date)
endfunction()
