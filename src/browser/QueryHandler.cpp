#include "browser/QueryHandler.h"

#include "browser/ClientHandler.h"
#include "browser/MessageEvent.h"
#include "browser/MoveCommand.h"
#include "browser/WindowCommand.h"
#include "browser/WindowPlacement.h"

namespace window_test {

bool Handler::OnQuery(const QString& request, const QueryCallbackPtr& callback) {
    switch (recogniseWindowCommand(request)) {
        case WindowCommand::Move:
            // A malformed move is never answered; the callback is released as it goes.
            if (const std::optional<MoveCommand> command = MoveCommand::parse(request.toUtf8())) {
                WindowPlacement::move(m_client->mainWindowHandle(), *command);
                callback->Success(QString());
            }
            return true;
        case WindowCommand::Minimise:
            m_client->runBeforeMinimise();
            WindowPlacement::toggleMinimised(m_client->mainWindowHandle());
            callback->Success(QString());
            return true;
        case WindowCommand::Maximise:
        case WindowCommand::Restore:
        case WindowCommand::None:
            break;
    }
    // Without a listener nobody will answer: the callback is released when it goes.
    if (ClientHandler::Listener* listener = m_client->listener()) {
        listener->PostMessageEvent(new MessageEvent(request, callback));
    }
    return true;
}

}  // namespace window_test
