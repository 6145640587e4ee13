# Run at every build (cmake -P): writes the version source from its template, touching it
# only when its text changes, so the program relinks once a day at most. Needs TEMPLATE,
# OUTPUT and FILE_VERSION; the date is UTC and follows SOURCE_DATE_EPOCH when it is set.
# With RC_TEMPLATE and RC_OUTPUT it also writes the Windows version block from the same
# values (ORIGINAL_FILENAME and FILE_DESCRIPTION fill its other strings).
string(TIMESTAMP LECTERNA_BUILD_DATE "%Y-%m-%d" UTC)
string(TIMESTAMP LECTERNA_BUILD_YEAR "%Y" UTC)
set(LECTERNA_FILE_VERSION "${FILE_VERSION}")
configure_file("${TEMPLATE}" "${OUTPUT}" @ONLY)
if(RC_TEMPLATE)
  string(REPLACE "." "," LECTERNA_FILE_VERSION_COMMAS "${FILE_VERSION}")
  set(LECTERNA_ORIGINAL_FILENAME "${ORIGINAL_FILENAME}")
  set(LECTERNA_FILE_DESCRIPTION "${FILE_DESCRIPTION}")
  configure_file("${RC_TEMPLATE}" "${RC_OUTPUT}" @ONLY)
endif()
