/*
 * A widget that hosts one page, made lazily by createBrowser. load, the first show and the first
 * resize each try to create it, but creation succeeds only once and only at a positive size. An
 * address given before that is kept in m_url and loaded when the page appears. The state goes
 * None, Creating, Created inside createBrowser; after that, loads go through navigate and resizes
 * only move the child widget. The navigation slots do nothing until the page exists.
 */
#include "browser/ZelkWebView.h"

#include "browser/BrowserView.h"
#include "browser/ClientHandler.h"
#include "browser/ZelkPage.h"

#include <QCloseEvent>
#include <QResizeEvent>

// Loaded by createBrowser when no address was given before the page was made.
const QString blankPageUrl = QStringLiteral("about:blank");

ZelkWebView::ZelkWebView(ClientHandler& client, QWidget* parent)
    : QWidget(parent, Qt::WindowFlags()), m_client(client) {}

ZelkWebView::~ZelkWebView() {
    // The page goes before the widget it renders into.
    delete m_browser;
    // Cleared so that nothing reading m_browser during the rest of destruction finds the deleted
    // page.
    m_browser = nullptr;
}

// The address is stored first, so createBrowser loads it when it succeeds here; at a zero size
// creation fails, and the address waits for the first resize or show.
void ZelkWebView::load(const QUrl& url) {
    m_url = url;
    switch (m_browserState) {
        case BrowserState::None:
            createBrowser(size());
            break;
        case BrowserState::Creating:  // only inside createBrowser, which loads m_url itself
            break;
        case BrowserState::Created:
            navigate(url);
            break;
    }
}

// Returns false when a page exists or is being made, or when either side is under one pixel (for
// example 0x600 before layout); the next resize or show tries again.
bool ZelkWebView::createBrowser(const QSize& size) {
    if (m_browserState != BrowserState::None) {
        return false;
    }
    if (size.width() < 1 || size.height() < 1) {
        return false;
    }
    m_browserState = BrowserState::Creating;
    m_browserWidget = new BrowserView(this);
    m_browserWidget->setGeometry(0, 0, size.width(), size.height());
    m_browser = m_client.createBrowser(m_browserWidget);
    m_browserWidget->setPage(m_browser);
    // Created is set before the first load, so any load or resize from here on goes to navigate or
    // resizeBrowser.
    m_browserState = BrowserState::Created;
    // An empty m_url, as on a show before any load, opens blankPageUrl.
    m_browser->load(m_url.isEmpty() ? QUrl(blankPageUrl) : m_url);
    m_browserWidget->show();
    return true;
}

// Unlike load, this refuses an empty url, and m_url then keeps its old value.
bool ZelkWebView::navigate(const QUrl& url) {
    if (url.isEmpty() || !m_browser) {
        return false;
    }
    m_url = url;
    m_browser->load(url);
    return true;
}

// The child always fills the view from its top-left corner; before creation there is no child and
// nothing happens.
void ZelkWebView::resizeBrowser(const QSize& size) {
    if (m_browserWidget) {
        m_browserWidget->setGeometry(0, 0, size.width(), size.height());
    }
}

// Each navigation slot does nothing until createBrowser has made the page.
void ZelkWebView::back() {
    if (m_browser) {
        m_browser->triggerAction(QWebEnginePage::Back);
    }
}

void ZelkWebView::forward() {
    if (m_browser) {
        m_browser->triggerAction(QWebEnginePage::Forward);
    }
}

void ZelkWebView::reload() {
    if (m_browser) {
        m_browser->triggerAction(QWebEnginePage::Reload);
    }
}

void ZelkWebView::stop() {
    if (m_browser) {
        m_browser->triggerAction(QWebEnginePage::Stop);
    }
}

void ZelkWebView::resizeEvent(QResizeEvent* event) {
    switch (m_browserState) {
        case BrowserState::None:
            // The new size from the event is used, so the first positive resize in a layout is
            // what usually creates the page.
            createBrowser(event->size());
            break;
        case BrowserState::Creating:  // only inside createBrowser, which sizes the view itself
            break;
        case BrowserState::Created:
            resizeBrowser(event->size());
            break;
    }
    QWidget::resizeEvent(event);
}

// Asks the page to run its close handling but accepts the close at once, without waiting for the
// page.
void ZelkWebView::closeEvent(QCloseEvent* event) {
    if (m_browser) {
        m_browser->triggerAction(QWebEnginePage::RequestClose);
    }
    event->accept();
}

void ZelkWebView::showEvent(QShowEvent* event) {
    // Tried on every show; createBrowser returns at once when a page exists or the size is still
    // empty.
    createBrowser(size());
    QWidget::showEvent(event);
}
