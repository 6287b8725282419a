#include "browser/QueryHandler.h"

#include "browser/ClientHandler.h"
#include "browser/MessageEvent.h"
#include "browser/MoveCommand.h"
#include "browser/WindowCommand.h"
#include "browser/WindowPlacement.h"
#include "browser/ZelkPage.h"

#include <QWidget>

namespace window_test {

namespace {

// The top-level window that shows the page; the main window while a page has no view yet.
QWidget* windowOf(ZelkPage* browser, ClientHandler* client) {
    QWidget* view = browser ? browser->view() : nullptr;
    return view ? view->window() : client->mainWindowHandle();
}

}  // namespace

bool Handler::OnQuery(ZelkPage* browser, const QString& request, const QueryCallbackPtr& callback) {
    switch (recogniseWindowCommand(request)) {
        case WindowCommand::Move:
            // A malformed move is never answered; the callback is released as it goes.
            if (const std::optional<MoveCommand> command = MoveCommand::parse(request.toUtf8())) {
                WindowPlacement::move(windowOf(browser, m_client), *command);
                callback->Success(QString());
            }
            return true;
        case WindowCommand::Minimise:
            m_client->runBeforeMinimise();
            WindowPlacement::toggleMinimised(windowOf(browser, m_client));
            callback->Success(QString());
            return true;
        case WindowCommand::Drag:
            // The page moves the window itself with "moveWindow" where this fails.
            if (WindowPlacement::startSystemMove(windowOf(browser, m_client))) {
                callback->Success(QString());
            } else {
                callback->Failure(0, QStringLiteral("dragWindow failed!"));
            }
            return true;
        case WindowCommand::Maximise:
        case WindowCommand::Restore:
        case WindowCommand::None:
            break;
    }
    // Without a listener nobody will answer: the callback is released when it goes.
    ClientHandler::Listener* listener =
        browser && browser->owner() ? browser->owner() : m_client->listener();
    if (listener) {
        listener->PostMessageEvent(new MessageEvent(request, callback));
    }
    return true;
}

}  // namespace window_test
