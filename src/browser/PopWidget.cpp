#include "browser/PopWidget.h"

#include "browser/FrameResizer.h"
#include "browser/WindowScreenFit.h"
#include "browser/ZelkWebView.h"

#include <QResizeEvent>

PopWidget::PopWidget(ClientHandler& client, const QUrl& page, QWidget* parent)
    : QWidget(parent, Qt::WindowFlags()), m_webView(nullptr) {
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    resize(kWidth, kHeight);
    m_webView = new ZelkWebView(client, this);
    // No larger than the screen offers; the user may change its size at the border.
    new WindowScreenFit(this, QSize());
    m_webView->resize(size());
    new FrameResizer(this);
    m_webView->load(page);
}

void PopWidget::resizeEvent(QResizeEvent* event) {
    m_webView->resize(event->size());
    QWidget::resizeEvent(event);
}
