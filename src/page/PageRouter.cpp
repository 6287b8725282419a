/*
 * Takes every page query from the client and carries out window commands at once on the window
 * that shows the page, while any other request goes to the page commands one event-loop turn
 * later. The dispatcher constructor wraps dispatchRequest so that answer turns its CommandReply
 * into Success, Failure or a release. A window command without a window fails at once with "no
 * window"; each recognised command answers or releases its callback before returning, except a
 * move that does not parse.
 */
#include "page/PageRouter.h"

#include "browser/ClientHandler.h"
#include "browser/MoveCommand.h"
#include "browser/WindowCommand.h"
#include "browser/ZelkPage.h"
#include "commands/CommandDispatcher.h"
#include "page/TopLevelWindowActions.h"
#include "page/WindowActions.h"

#include <QPointer>

PageRouter::PageRouter(const CommandDispatcher& dispatcher, QObject* parent)
    : PageRouter(
          [&dispatcher](const QString& request, const QueryCallbackPtr& callback) {
              answer(dispatcher.dispatchRequest(request), callback);
          },
          &PageRouter::pageWindow, parent) {}

PageRouter::PageRouter(Commands commands, WindowFinder windows, QObject* parent)
    : QObject(parent), m_commands(std::move(commands)), m_windows(std::move(windows)) {}

WindowActions* PageRouter::pageWindow(ZelkPage* page) {
    // A null page or one without a view gives no window.
    return TopLevelWindowActions::of(page ? page->view() : nullptr);
}

void PageRouter::serve(ClientHandler& client) {
    client.setQueryHandler(
        [this](ZelkPage* page, const QString& request, const QueryCallbackPtr& callback) {
            route(page, request, callback);
        });
}

void PageRouter::route(ZelkPage* page, const QString& request, const QueryCallbackPtr& callback) {
    // A router without a WindowFinder treats every page as windowless, so window commands fail
    // with "no window".
    route(m_windows ? m_windows(page) : nullptr, request, callback);
}

void PageRouter::route(WindowActions* window, const QString& request,
                       const QueryCallbackPtr& callback) {
    const WindowCommand command = recogniseWindowCommand(request);
    // Only window commands need a window; other requests reach the page commands even when window
    // is null.
    if (command != WindowCommand::None && !window) {
        callback->Failure(0, QStringLiteral("no window"));
        return;
    }
    switch (command) {
        case WindowCommand::Move:
            // A malformed move is never answered; the callback is released as it goes.
            if (const std::optional<MoveCommand> move = MoveCommand::parse(request.toUtf8())) {
                if (window->move(*move)) {
                    callback->Success(QString());
                } else {
                    callback->Failure(0, QStringLiteral("moveWindow failed!"));
                }
            }
            return;
        case WindowCommand::Minimise:
            // Runs on every minimise command, including one whose toggle brings the window back.
            if (m_beforeMinimise) {
                m_beforeMinimise();
            }
            window->toggleMinimised();
            callback->Success(QString());
            return;
        case WindowCommand::Drag:
            // The page moves the window itself with "moveWindow" where this fails.
            if (window->startDrag()) {
                callback->Success(QString());
            } else {
                callback->Failure(0, QStringLiteral("dragWindow failed!"));
            }
            return;
        // The window's own size changes are never answered.
        case WindowCommand::Maximise:
            window->maximise();
            callback->release();
            return;
        case WindowCommand::Restore:
            window->restore();
            callback->release();
            return;
        case WindowCommand::None:
            break;
    }
    // The query arrives inside the channel's delivery; a command that opens a dialog must not
    // run a nested event loop there, so every page command runs one turn of the loop later.
    QMetaObject::invokeMethod(
        this,
        [this, request, callback] {
            // Without page commands the callback is dropped unanswered.
            if (m_commands) {
                m_commands(request, callback);
            }
        },
        Qt::QueuedConnection);
}

void PageRouter::answer(const CommandReply& reply, const QueryCallbackPtr& callback) {
    switch (reply.kind) {
        case CommandReply::Kind::Success:
            callback->Success(reply.text);
            break;
        case CommandReply::Kind::Failure:
            // Failure always carries code 0; only the text comes from the command.
            callback->Failure(0, reply.text);
            break;
        case CommandReply::Kind::None:
            callback->release();
            break;
    }
}
