/*
 * Defines the client's logging categories.
 */
#include "base/LogCategories.h"

// QtInfoMsg leaves debug messages of these categories off by default; the last two, given no
// level, start with every message on.
Q_LOGGING_CATEGORY(lcAutomation, "zelk.automation", QtInfoMsg)
Q_LOGGING_CATEGORY(lcBrowser, "zelk.browser", QtInfoMsg)
Q_LOGGING_CATEGORY(lcCommands, "zelk.commands", QtInfoMsg)
Q_LOGGING_CATEGORY(lcDevice, "zelk.device", QtInfoMsg)
Q_LOGGING_CATEGORY(lcProfiles, "zelk.profiles", QtInfoMsg)
Q_LOGGING_CATEGORY(lcShell, "zelk.shell", QtInfoMsg)
Q_LOGGING_CATEGORY(lcUpdate, "zelk.update", QtInfoMsg)
Q_LOGGING_CATEGORY(lcUpdateDownload, "zelk.update.download")
Q_LOGGING_CATEGORY(lcWebLog, "zelk.weblog")
