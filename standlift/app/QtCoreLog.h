// Files the core's log lines under the program's Qt logging categories, so that one set of
// rules (QT_LOGGING_RULES, qtlogging.ini) and the journal cover the core and the windows.
#pragma once

#include <QLoggingCategory>

#include "shell/CoreLog.h"

namespace lecterna {

// The category a core area's lines go to.
const QLoggingCategory& CoreLogCategory(CoreLogArea area);

// Installs the sink; lines of any thread arrive as warnings or debug messages.
void InstallQtCoreLog();

}  // namespace lecterna
