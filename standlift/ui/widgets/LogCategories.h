// The program's logging categories: what it absorbs without a message of its own is logged
// under one of these, so QT_LOGGING_RULES and the system journal show why.
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcSerial)  // lecterna.serial: ports that do not open, line errors
Q_DECLARE_LOGGING_CATEGORY(lcFiles)   // lecterna.files: saves that failed, backups, code pages
Q_DECLARE_LOGGING_CATEGORY(lcHelp)    // lecterna.help: a help file that does not open
Q_DECLARE_LOGGING_CATEGORY(lcCore)    // lecterna.core: anything else the core reports
Q_DECLARE_LOGGING_CATEGORY(lcSetup)   // lecterna.setup: the setup dialog and hand control
