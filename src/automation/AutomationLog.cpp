#include "automation/AutomationLog.h"

Q_LOGGING_CATEGORY(lcAutomation, "zelk.automation", QtInfoMsg)
