// lecterna.remote: every remote command with its source address, refused requests and the
// server's own troubles.
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcRemote)
