/*
 * Defines the lecterna.remote logging category the remote's log lines use.
 */
#include "RemoteLog.h"

Q_LOGGING_CATEGORY(lcRemote, "lecterna.remote")
