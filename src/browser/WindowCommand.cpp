#include "browser/WindowCommand.h"

#include "browser/MoveCommand.h"

WindowCommand recogniseWindowCommand(const QString& request) {
    // All of them are ASCII, so the text compares as its UTF-8 would; nothing is converted, since
    // a page command may be long.
    if (MoveCommand::matches(request)) {
        return WindowCommand::Move;
    }
    if (!request.startsWith(QLatin1String("{\"funcname\":\""))) {
        return WindowCommand::None;
    }
    if (request == QLatin1String("{\"funcname\":\"minisizeWindow\"}")) {
        return WindowCommand::Minimise;
    }
    if (request == QLatin1String("{\"funcname\":\"maxsizeWindow\"}")) {
        return WindowCommand::Maximise;
    }
    if (request == QLatin1String("{\"funcname\":\"restoreWindow\"}")) {
        return WindowCommand::Restore;
    }
    if (request == QLatin1String("{\"funcname\":\"dragWindow\"}")) {
        return WindowCommand::Drag;
    }
    return WindowCommand::None;
}
