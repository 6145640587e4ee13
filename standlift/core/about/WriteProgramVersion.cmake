# Run at every build (cmake -P): writes the version source from its template, touching it
# only when its text changes, so the program relinks once a day at most. Needs TEMPLATE,
# OUTPUT and FILE_VERSION; the date is UTC and follows SOURCE_DATE_EPOCH when it is set.
string(TIMESTAMP LECTERNA_BUILD_DATE "%Y-%m-%d" UTC)
string(TIMESTAMP LECTERNA_BUILD_YEAR "%Y" UTC)
set(LECTERNA_FILE_VERSION "${FILE_VERSION}")
configure_file("${TEMPLATE}" "${OUTPUT}" @ONLY)
