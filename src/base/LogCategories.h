#pragma once

#include <QLoggingCategory>

// The client's logging categories, one per library.
Q_DECLARE_LOGGING_CATEGORY(lcAutomation)
Q_DECLARE_LOGGING_CATEGORY(lcBrowser)
Q_DECLARE_LOGGING_CATEGORY(lcCommands)
Q_DECLARE_LOGGING_CATEGORY(lcDevice)
Q_DECLARE_LOGGING_CATEGORY(lcProfiles)
Q_DECLARE_LOGGING_CATEGORY(lcShell)
Q_DECLARE_LOGGING_CATEGORY(lcUpdate)
Q_DECLARE_LOGGING_CATEGORY(lcUpdateDownload)
// The records of web.log (WebLog.h), written by the message handler WebLog::open installs.
Q_DECLARE_LOGGING_CATEGORY(lcWebLog)
