// Linux has no Windows version record: the code keeps its start value, as after a failed query.
#include "shell/WindowsVersion.h"

namespace lecterna {

int DetectWindowsVersion() { return 0; }

}  // namespace lecterna
