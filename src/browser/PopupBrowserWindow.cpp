/*
 * Takes ownership of a page opened by window.open, shows it in a top-level view that deletes
 * itself when closed, and follows the page's requests to close the window or change its geometry.
 */
#include "browser/PopupBrowserWindow.h"

#include "browser/ZelkPage.h"

PopupBrowserWindow::PopupBrowserWindow(ZelkPage* page) : BrowserView(nullptr), m_browser(page) {
    setAttribute(Qt::WA_DeleteOnClose);
    m_browser->setParent(this);
    setPage(m_browser);
    resize(800, 600);
    connect(m_browser, &QWebEnginePage::windowCloseRequested, this, &QWidget::close);
    connect(m_browser, &QWebEnginePage::geometryChangeRequested, this,
            [this](const QRect& geometry) { setGeometry(geometry); });
}
