#pragma once

#include <QUrl>
#include <QWidget>

class ClientHandler;
class ZelkWebView;

// A second, frameless window showing the program's page in a view of its own, opened and closed
// by the "showConf" hot key. Its page's window commands act on it.
class PopWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 1000;
    static constexpr int kHeight = 670;

    PopWidget(ClientHandler& client, const QUrl& page, QWidget* parent);

    ZelkWebView* webView() const { return m_webView; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    ZelkWebView* m_webView;
};
