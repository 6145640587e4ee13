# lecterna_program_version(<library> VERSION <a.b.c.d> [EPOCH <seconds>])
# A static library defining ProgramVersion() with FileVersion <a.b.c.d>, InternalName the
# build date and the copyright line of that year. The date is taken at each build, from
# EPOCH when given, else from SOURCE_DATE_EPOCH of the build's environment, else the clock.
# Cached: the function is also called from other folders, where this file was not included.
set(LECTERNA_VERSION_DIR ${CMAKE_CURRENT_LIST_DIR} CACHE INTERNAL "")
function(lecterna_program_version library)
  cmake_parse_arguments(V "" "VERSION;EPOCH" "" ${ARGN})
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${library}/ProgramVersion.cpp)
  set(env)
  if(V_EPOCH)
    set(env SOURCE_DATE_EPOCH=${V_EPOCH})
  endif()
  add_custom_target(${library}_date
    BYPRODUCTS ${out}
    COMMAND ${CMAKE_COMMAND} -E env ${env} ${CMAKE_COMMAND}
            -DTEMPLATE=${LECTERNA_VERSION_DIR}/ProgramVersion.cpp.in -DOUTPUT=${out}
            -DFILE_VERSION=${V_VERSION} -P ${LECTERNA_VERSION_DIR}/WriteProgramVersion.cmake
    VERBATIM)
  add_library(${library} STATIC ${out})
  add_dependencies(${library} ${library}_date)
  target_link_libraries(${library} PUBLIC standlift_core)
endfunction()
