// The logging category of the teleprompter link: the link shows the operator no error, so
// what it absorbs (a refused hot link, a failed poke, a name already taken) is logged here.
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcTeleprompterLink)
