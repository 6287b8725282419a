#pragma once

#include "browser/QueryCallback.h"

class ClientHandler;
class ZelkPage;

namespace window_test {

// Takes every page query: the page's window commands are carried out here on the window that
// shows the page, everything else is posted for the command dispatcher to the view that owns the
// page, or to the current listener for a page that has no view of its own.
class Handler {
public:
    explicit Handler(ClientHandler* client) : m_client(client) {}

    // Always takes the query (returns true), whether or not it will ever be answered.
    bool OnQuery(ZelkPage* browser, const QString& request, const QueryCallbackPtr& callback);

private:
    ClientHandler* m_client;
};

}  // namespace window_test
