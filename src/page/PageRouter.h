#pragma once

#include "browser/QueryCallback.h"
#include "commands/CommandReply.h"

#include <QObject>
#include <functional>

class ClientHandler;
class CommandDispatcher;
class WindowActions;
class ZelkPage;

// The one route of the page's requests: window commands are carried out on the window that shows
// the page, every other request goes to the page commands and its callback gets their answer.
class PageRouter : public QObject {
    Q_OBJECT
public:
    // Takes one page command; a command it keeps no callback of is never answered.
    using Commands = std::function<void(const QString& request, const QueryCallbackPtr& callback)>;
    // The window a page is shown in; null when it has none.
    using WindowFinder = std::function<WindowActions*(ZelkPage* page)>;

    // The page's commands go to the dispatcher; its windows are their top-level widgets.
    explicit PageRouter(const CommandDispatcher& dispatcher, QObject* parent = nullptr);
    PageRouter(Commands commands, WindowFinder windows, QObject* parent = nullptr);

    // The window a page is shown in: the top-level widget of its view.
    static WindowActions* pageWindow(ZelkPage* page);

    // Takes the queries of every page the client makes.
    void serve(ClientHandler& client);

    // Work done before a page minimises its window (pending files written).
    void setBeforeMinimise(std::function<void()> work) { m_beforeMinimise = std::move(work); }

    void route(ZelkPage* page, const QString& request, const QueryCallbackPtr& callback);
    void route(WindowActions* window, const QString& request, const QueryCallbackPtr& callback);

    // Answers a query the way its command ended; a command that gives no answer releases the
    // query at once, so the bridge keeps nothing for it.
    static void answer(const CommandReply& reply, const QueryCallbackPtr& callback);

private:
    Commands m_commands;
    WindowFinder m_windows;
    std::function<void()> m_beforeMinimise;
};
