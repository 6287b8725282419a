#pragma once

#include "browser/BrowserView.h"

class ZelkPage;

// A window the page opened (window.open): a top-level browser of its own showing the page it is
// given, which it owns; deleted when closed or when the page asks to close it.
class PopupBrowserWindow : public BrowserView {
    Q_OBJECT
public:
    explicit PopupBrowserWindow(ZelkPage* page);

    ZelkPage* browser() const { return m_browser; }

private:
    ZelkPage* m_browser;
};
