#pragma once

#include <QUrl>
#include <QWidget>

class ClientHandler;
class ZelkWebView;

// A second, frameless window showing the program's page in a view of its own, opened and closed
// by the "showConf" hot key. While it is the active window it is the client's current listener
// and window; its own page's queries and window commands always reach it.
class PopWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 1000;
    static constexpr int kHeight = 670;

    PopWidget(ClientHandler& client, const QUrl& page, QWidget* parent);
    ~PopWidget() override;

    ZelkWebView* webView() const { return m_webView; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    ClientHandler& m_client;
    ZelkWebView* m_webView;
};
