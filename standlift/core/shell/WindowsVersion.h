// The operating-system version code that the setup dialog sizes itself by.
#pragma once

namespace lecterna {

// Code 0..14 for a Windows version record: major and minor version and whether the
// product type is a workstation. Unknown versions give 0.
int WindowsVersionCode(int major, int minor, bool workstation);

// The code of the running system, from the extended version record Windows gives the
// program. Linux has no Windows version record, so the query cannot succeed and the code
// keeps its start value 0, as on a failed query.
int DetectWindowsVersion();

}  // namespace lecterna
