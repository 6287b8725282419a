#pragma once

#include <QSize>
#include <QUrl>
#include <QVariant>
#include <QWidget>

class BrowserView;
class ClientHandler;
class ZelkPage;

// The address a view opens when it is given none.
extern const QString blankPageUrl;

// The widget that shows a browser. The browser is created lazily, at the first positive size; its
// page's queries go to the client's query handler like every page's.
class ZelkWebView : public QWidget {
    Q_OBJECT
public:
    enum class BrowserState { None = 0, Creating = 1, Created = 2 };

    explicit ZelkWebView(ClientHandler& client, QWidget* parent = nullptr);
    ~ZelkWebView() override;

    void load(const QUrl& url);
    bool createBrowser(const QSize& size);
    // Loads url into the browser made already; false when there is none.
    bool navigate(const QUrl& url);
    void resizeBrowser(const QSize& size);

    BrowserState browserState() const { return m_browserState; }
    QUrl url() const { return m_url; }
    ZelkPage* browser() const { return m_browser; }
    BrowserView* browserWidget() const { return m_browserWidget; }

public slots:
    void back();
    void forward();
    void reload();
    void stop();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    ClientHandler& m_client;
    BrowserState m_browserState = BrowserState::None;
    QUrl m_url;
    BrowserView* m_browserWidget = nullptr;
    ZelkPage* m_browser = nullptr;
};
