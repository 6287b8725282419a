#pragma once

// Sends the records of the "zelk.update" logging category (the unpacker's and the updater
// launch's, each with its source tag and line number in the message context) to web.log as
// informational records; every other message goes on to the handler that was there before.
// Install once, after WebLog::open.
void routeUpdateRecordsToWebLog();
