/*
 * Builds the browser host for end-to-end tests and drives it through DevTools. The constructor
 * wires a PageRouter between the ClientHandler and a QueryRecorder, and start builds the window
 * and view and loads the first page. open, openUrl, settle and sync then wait on conditions
 * evaluated in the page. A failing step stores a message in m_error and returns false, so callers
 * chain steps with && and report error() once.
 */
#include "BrowserFixture.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QVBoxLayout>
#include <QWidget>
#include <QtTest>

#include "TestEnvironment.h"
#include "browser/ClientHandler.h"
#include "browser/ZelkPage.h"
#include "browser/ZelkWebView.h"
#include "page/PageRouter.h"

BrowserFixture::BrowserFixture(const QStringList& clientArguments)
    : m_client(std::make_unique<ClientHandler>(clientArguments, pagesFolder())) {
    // As the program routes them: window commands to the page's window, the rest to the
    // recorder standing in for the page commands.
    m_router = std::make_unique<PageRouter>(
        [this](const QString& request, const QueryCallbackPtr& callback) {
            // Requests that are not window commands land in the recorder, where tests read and
            // answer them through queries().
            m_queries.onJsMessage(request, callback);
        },
        &PageRouter::pageWindow);
    // Hooked up in the constructor, so the first page that start loads is already routed.
    m_router->serve(*m_client);
}

BrowserFixture::~BrowserFixture() {
    // The DevTools link is dropped and popups are closed before any page or window is destroyed.
    m_devtools.disconnectFromPage();
    m_client->closeAllPopups();
    // The pages go before the profile the client handler owns.
    m_window.reset();
    m_client.reset();
    // Reset explicitly after the client handler; left to member order, the router would be
    // destroyed before the client it serves.
    m_router.reset();
}

bool BrowserFixture::start(const QUrl& firstPage) {
    m_window = std::make_unique<QWidget>();
    m_window->setWindowTitle(QStringLiteral("zelk browser test"));
    auto* layout = new QVBoxLayout(m_window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    // The window owns the view as its parent, so m_view is a plain pointer that is deleted with
    // m_window.
    m_view = new ZelkWebView(*m_client, m_window.get());
    layout->addWidget(m_view);

    m_window->setGeometry(100, 100, 800, 600);
    m_view->load(firstPage);
    m_window->show();
    if (!QTest::qWaitForWindowExposed(m_window.get()))
        return fail(QStringLiteral("the window was never exposed"));
    if (!page())
        return fail(QStringLiteral("the view created no browser"));
    // The first connection picks the DevTools target by the first page's address, and the wait
    // requires the page's T harness before the settle round trip.
    return ensureConnected(firstPage) &&
           waitFor(QStringLiteral("document.readyState === 'complete' && !!window.T")) && settle();
}

bool BrowserFixture::open(const QString& file, const QString& query) {
    QString fullQuery = query;
    if (!fullQuery.isEmpty())
        fullQuery += '&';
    // The growing counter makes every address distinct, so the wait in openUrl cannot be met by
    // the previous document. For example, open("page.html", "a=1") twice gives a=1&load=1 and then
    // a=1&load=2.
    fullQuery += QStringLiteral("load=%1").arg(++m_loads);
    return openUrl(pageUrl(file, fullQuery)) && waitFor(QStringLiteral("!!window.T")) && settle();
}

bool BrowserFixture::openUrl(const QUrl& url) {
    m_view->load(url);
    const QString href = url.toString(QUrl::FullyEncoded);
    // The address goes in through jsString, so quotes or backslashes in it cannot break the
    // JavaScript expression.
    return ensureConnected(url) &&
           waitFor(QStringLiteral("location.href === %1 && document.readyState === 'complete'")
                       .arg(jsString(href)));
}

bool BrowserFixture::settle() {
    // Waits up to ten seconds on the engine's own loading state before making the round trip.
    if (!QTest::qWaitFor([this] { return page() && !page()->isLoading(); }, 10000))
        return fail(QStringLiteral("the page is still loading"));
    return sync();
}

bool BrowserFixture::sync() {
    const QJsonValue answer = evaluate(QStringLiteral("T.ask('echo sync').then(a => a.text)"));
    // evaluate has already copied the DevTools error into m_error, so a failed evaluation returns
    // false with that message kept.
    if (!m_error.isEmpty())
        return false;
    // The expected answer is the request text behind an "echo:" prefix. Anything else, null
    // included, fails with the answer shown as JSON; it is wrapped in an array because
    // QJsonDocument serialises only arrays and objects.
    if (answer != QJsonValue(QStringLiteral("echo:echo sync")))
        return fail(QStringLiteral("the sync query got %1")
                        .arg(QString::fromUtf8(QJsonDocument(QJsonArray{answer}).toJson())));
    return true;
}

bool BrowserFixture::waitFor(const QString& jsCondition, int timeoutMs) {
    // Cleared first so that a success after an earlier failure leaves error() empty.
    m_error.clear();
    if (m_devtools.waitFor(jsCondition, timeoutMs))
        return true;
    return fail(m_devtools.lastError());
}

QJsonValue BrowserFixture::evaluate(const QString& expression) {
    const QJsonValue value = m_devtools.evaluate(expression);
    // Copied on every call, so a successful evaluation clears an earlier error and a failed one
    // sets it.
    m_error = m_devtools.lastError();
    return value;
}

ZelkPage* BrowserFixture::page() const {
    return m_view ? m_view->browser() : nullptr;
}

QString BrowserFixture::pagesFolder() {
    return QStringLiteral(ZELK_BROWSER_TEST_PAGES);
}

QString BrowserFixture::jsString(const QString& text) {
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    // A one-element JSON array gives correct string escaping, and cutting the first and last
    // characters drops the brackets. For example, he said "hi" becomes "he said \"hi\"", quotes
    // included.
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

QUrl BrowserFixture::pageUrl(const QString& file, const QString& query) {
    // Always a local file URL under the fixture folder; the query is set only when given, so an
    // empty one adds no bare '?'.
    QUrl url = QUrl::fromLocalFile(QDir(pagesFolder()).absoluteFilePath(file));
    if (!query.isEmpty())
        url.setQuery(query);
    return url;
}

bool BrowserFixture::fail(const QString& message) {
    m_error = message;
    return false;
}

bool BrowserFixture::ensureConnected(const QUrl& expected) {
    // Connects only once: later loads reuse the link, so only the first expected URL ever chooses
    // the target.
    if (m_devtools.isConnected())
        return true;
    const QString href = expected.toString(QUrl::FullyEncoded);
    // The target is the page whose address equals the fully encoded expected URL exactly.
    if (!m_devtools.connectToPage(TestEnvironment::devtoolsPort(),
                                  [&](const QString& url) { return url == href; }))
        return fail(m_devtools.lastError());
    return true;
}
