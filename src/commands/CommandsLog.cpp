/*
 * Defines the commands log category, with info and above enabled by default.
 */
#include "commands/CommandsLog.h"

Q_LOGGING_CATEGORY(lcCommands, "zelk.commands", QtInfoMsg)
