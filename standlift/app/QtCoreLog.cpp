// The core's areas mapped to the program's categories.
#include "QtCoreLog.h"

#include "ProgramRemote.h"
#include "ProgramTeleprompter.h"
#include "widgets/LogCategories.h"

namespace lecterna {

// Each listed area has its own category; General, and any value the switch does not name, falls
// through the break to lcCore.
const QLoggingCategory& CoreLogCategory(CoreLogArea area) {
    switch (area) {
    case CoreLogArea::Serial:
        return lcSerial();
    case CoreLogArea::Files:
        return lcFiles();
    case CoreLogArea::Link:
        return lcTeleprompterLink();
    case CoreLogArea::Help:
        return lcHelp();
    case CoreLogArea::Setup:
        return lcSetup();
    case CoreLogArea::Remote:
        return lcRemote();
    case CoreLogArea::Venue:
        return lcVenue();
    case CoreLogArea::General:
        break;
    }
    return lcCore();
}

// Debug maps to qCDebug and Info to qCInfo; any other level becomes a warning. Passing the line as
// a "%s" argument keeps any percent signs in it from being read as format directives.
void InstallQtCoreLog() {
    SetCoreLogAreaSink([](CoreLogArea area, CoreLogLevel level, const std::string& line) {
        const QLoggingCategory& category = CoreLogCategory(area);
        if (level == CoreLogLevel::Debug)
            qCDebug(category, "%s", line.c_str());
        else if (level == CoreLogLevel::Info)
            qCInfo(category, "%s", line.c_str());
        else
            qCWarning(category, "%s", line.c_str());
    });
}

}  // namespace lecterna
