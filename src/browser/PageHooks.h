#pragma once

#include "browser/QueryCallback.h"

#include <QString>
#include <functional>

class QWebEnginePage;
class ZelkPage;

// What a page asks of the program that hosts it. Every hook may be left empty: the page then
// answers no query, opens no window and reports nothing.
struct PageHooks {
    // One query of the page's trusted document, on the main thread.
    std::function<void(ZelkPage* page, const QString& request, const QueryCallbackPtr& callback)>
        query;
    // The page for a window the document opens (window.open); null refuses the window.
    std::function<QWebEnginePage*()> openWindow;
    std::function<void(bool canGoBack, bool canGoForward)> navigationChanged;
    // Where a page goes when its renderer crashed on a document that is not the program's own.
    std::function<QString()> startAddress;
    // Called once from the page's destructor, before anything of it is gone.
    std::function<void(ZelkPage* page)> closing;
};
