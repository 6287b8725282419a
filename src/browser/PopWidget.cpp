#include "browser/PopWidget.h"

#include "browser/ClientHandler.h"
#include "browser/FrameResizer.h"
#include "browser/WindowScreenFit.h"
#include "browser/ZelkWebView.h"

#include <QEvent>
#include <QResizeEvent>

PopWidget::PopWidget(ClientHandler& client, const QUrl& page, QWidget* parent)
    : QWidget(parent, Qt::WindowFlags()), m_client(client), m_webView(nullptr) {
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    resize(kWidth, kHeight);
    m_webView = new ZelkWebView(m_client, this);
    // No larger than the screen offers; the user may change its size at the border.
    new WindowScreenFit(this, QSize());
    m_webView->resize(size());
    new FrameResizer(this);
    m_webView->load(page);
    installEventFilter(this);
}

PopWidget::~PopWidget() {
    if (m_client.mainWindowHandle() == this) {
        m_client.setMainWindowHandle(nullptr);
    }
}

bool PopWidget::eventFilter(QObject* watched, QEvent* event) {
    if (watched == this && event->type() == QEvent::WindowActivate) {
        m_client.setListener(m_webView);
        m_client.setMainWindowHandle(this);
    }
    return false;
}

void PopWidget::resizeEvent(QResizeEvent* event) {
    m_webView->resize(event->size());
    QWidget::resizeEvent(event);
}
