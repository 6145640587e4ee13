// The categories every window shares; lecterna.setup lives with the setup dialog and
// lecterna.link with the teleprompter link.
#include "widgets/LogCategories.h"

Q_LOGGING_CATEGORY(lcSerial, "lecterna.serial")
Q_LOGGING_CATEGORY(lcFiles, "lecterna.files")
Q_LOGGING_CATEGORY(lcHelp, "lecterna.help")
Q_LOGGING_CATEGORY(lcCore, "lecterna.core")
