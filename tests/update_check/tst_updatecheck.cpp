#include <QFile>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "../update_net/LoopbackHttpServer.h"
#include "ReservedPort.h"
#include "base/WebLog.h"
#include "update/check/UpdateCheck.h"

namespace {

// One parsed web.log entry: the name and the number from the header's parentheses, and the text
// after it, which may span several lines.
struct LogRecord {
    QString source;
    int line = 0;
    QString text;
};

// Records what the check asked it to show; shows nothing.
struct RecordingPresenter : UpdatePresenter {
    // Arguments of one offerUpdate call; needUpdate is kept so a test can call it later, as a
    // dialog would.
    struct Offer {
        QJsonObject ret;
        QStringList deployment;
        std::function<void()> needUpdate;
    };

    // When destroyed is given, a test can see the presenter's destruction after ownership has
    // passed to the check.
    explicit RecordingPresenter(bool* destroyed = nullptr) : destroyed(destroyed) {}
    ~RecordingPresenter() override {
        if (destroyed)
            *destroyed = true;
    }

    void offerUpdate(const QJsonObject& ret, const QStringList& deployment,
                     std::function<void()> needUpdate) override {
        offers.append({ret, deployment, std::move(needUpdate)});
    }
    void showUpToDate() override { ++upToDateShown; }

    QList<Offer> offers;
    int upToDateShown = 0;
    // Not owned; when non-null it must outlive the presenter.
    bool* destroyed;
};

// Path the check is expected to request; init builds ZELK_UPDATE_URL from it and the server's
// port.
const QByteArray endpointPath = "/api/system/upgrade";

}  // namespace

class UpdateCheckTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void requestUrl_data();
    void requestUrl();

    void replyEvaluation_data();
    void replyEvaluation();

    void offerHandsOverWholeRet();
    void httpErrorShowsNothing();
    void unreachableServiceShowsNothing();
    void emptyEndpointSendsNothing();
    void needUpdateClosesApp();
    void presenterGoesWithCheck();

private:
    // Creates the check on presenter and starts it; evaluation ends with the log record.
    void startCheck(bool manual, const QString& deviceid = QString(),
                    const QString& fwversion = QString(), const QString& version = "2.0.1");

    std::unique_ptr<LoopbackHttpServer> server;
    std::unique_ptr<UpdateCheck> check;
    // Points into the presenter owned by check; valid only while check lives, and cleared in
    // cleanup.
    RecordingPresenter* presenter = nullptr;
    // The check writes its record to web.log; each test has a log of its own.
    QTemporaryDir logDir;
    QString logPath() const { return logDir.filePath(QStringLiteral("web.log")); }
    QList<LogRecord> logs() const;
};

// Rereads the whole file on each call, so QTRY_COMPARE on logs().size() polls until the check has
// written; a file that cannot be opened gives an empty list.
QList<LogRecord> UpdateCheckTest::logs() const {
    QFile file(logPath());
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    // A record's text may hold line ends of its own: a record ends where the next one starts.
    static const QRegularExpression record(
        QStringLiteral("^\\[\\d{4}/\\d{6}\\.\\d{3}:INFO:([^(]*)\\((\\d+)\\)\\] (.*?)\\n"
                       "(?=\\[\\d{4}/|$(?![\\s\\S]))"),
        QRegularExpression::MultilineOption | QRegularExpression::DotMatchesEverythingOption);
    QList<LogRecord> records;
    // DotMatchesEverything lets the lazy text group cross line ends, and it stops at the first
    // line end followed by another header or by the true end of input; with MultilineOption a bare
    // $ would match at every line end, hence $(?![\s\S]).
    QRegularExpressionMatchIterator matches = record.globalMatch(QString::fromUtf8(file.readAll()));
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        // Groups: 1 is the name before '(', 2 the number inside the parentheses, 3 the text.
        records.append({match.captured(1), match.captured(2).toInt(), match.captured(3)});
    }
    return records;
}

void UpdateCheckTest::init() {
    server = std::make_unique<LoopbackHttpServer>();
    QVERIFY(server->listen());
    // Every test starts with the check aimed at this server; tests that need another endpoint
    // overwrite the variable before startCheck.
    qputenv("ZELK_UPDATE_URL", server->url(endpointPath));
    QVERIFY(logDir.isValid());
    // logDir lives as long as the test object, so without this removal logs() would also count
    // records left by earlier tests.
    QFile::remove(logPath());
    // The pattern in logs() matches only INFO records.
    QVERIFY(WebLog::open(logPath(), WebLog::Info));
}

void UpdateCheckTest::cleanup() {
    // The check, and with it the presenter, goes first, then the server, environment and log, so
    // the next init starts from nothing.
    check.reset();
    presenter = nullptr;
    server.reset();
    qunsetenv("ZELK_UPDATE_URL");
    WebLog::close();
}

void UpdateCheckTest::startCheck(bool manual, const QString& deviceid, const QString& fwversion,
                                 const QString& version) {
    // presenter is taken before ownership moves so tests can still read what the check asked it to
    // show.
    auto owned = std::make_unique<RecordingPresenter>();
    presenter = owned.get();
    check = std::make_unique<UpdateCheck>(std::move(owned));
    check->doCheckUpdate(deviceid, fwversion, version, manual);
}

// The expected lines show the query keys in sorted order, with noencrypt=1 and test=1 always
// present, empty values kept as key=, and reserved characters percent-encoded: a blank as %20, &
// as %26, = as %3D.
void UpdateCheckTest::requestUrl_data() {
    QTest::addColumn<QString>("deviceid");
    QTest::addColumn<QString>("fwversion");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QByteArray>("requestLine");

    QTest::newRow("device attached")
        << "8217"
        << "1.0.7"
        << "2.0.1"
        << QByteArray(
               "GET /api/system/upgrade?deviceid=8217&fwversion=1.0.7&noencrypt=1&test=1"
               "&version=2.0.1 HTTP/1.1");
    QTest::newRow("no device")
        << ""
        << ""
        << "2.0.1"
        << QByteArray(
               "GET /api/system/upgrade?deviceid=&fwversion=&noencrypt=1&test=1"
               "&version=2.0.1 HTTP/1.1");
    QTest::newRow("no client version")
        << "8217"
        << "1.0.7"
        << ""
        << QByteArray(
               "GET /api/system/upgrade?deviceid=8217&fwversion=1.0.7&noencrypt=1&test=1"
               "&version= HTTP/1.1");
    QTest::newRow("values percent-encoded")
        << "a b"
        << "1&2"
        << "3=4"
        << QByteArray(
               "GET /api/system/upgrade?deviceid=a%20b&fwversion=1%262&noencrypt=1&test=1"
               "&version=3%3D4 HTTP/1.1");
}

void UpdateCheckTest::requestUrl() {
    QFETCH(QString, deviceid);
    QFETCH(QString, fwversion);
    QFETCH(QString, version);
    QFETCH(QByteArray, requestLine);

    // An empty JSON object is enough here; only the request is examined.
    server->setAnswer(200, "OK", "{}");
    startCheck(false, deviceid, fwversion, version);
    // Waiting for the log record ensures the request was answered before requests() is read.
    QTRY_COMPARE(logs().size(), 1);
    QCOMPARE(server->requests().size(), 1);
    QCOMPARE(server->requests().first().requestLine, requestLine);
    // The check's GET carries no body.
    QVERIFY(server->requests().first().body.isEmpty());
}

// Each row gives a 200 reply body and whether the check was manual, then the expected number of
// FindNewVersion signals, the deployment of each offer and the up-to-date count. In these rows,
// only ret.type as the string "0" with a non-empty deployment reaches the presenter, the
// deployment split on commas with empty items and letter case kept.
void UpdateCheckTest::replyEvaluation_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("manual");
    QTest::addColumn<int>("findNewVersion");
    QTest::addColumn<QList<QStringList>>("offers");
    QTest::addColumn<int>("upToDateShown");

    // none expects no offer at all; otherwise each inner QStringList is the deployment of one
    // offer.
    const QList<QStringList> none;
    QTest::newRow("offer, one kind")
        << QByteArray(R"({"code":0,"ret":{"type":"0","deployment":"html"}})") << false << 1
        << QList<QStringList>{{"html"}} << 0;
    QTest::newRow("offer, three kinds, manual")
        << QByteArray(R"({"code":0,"ret":{"type":"0","deployment":"client,html,firmware"}})")
        << true << 1 << QList<QStringList>{{"client", "html", "firmware"}} << 0;
    QTest::newRow("double comma keeps an empty item")
        << QByteArray(R"({"code":0,"ret":{"type":"0","deployment":"a,,b"}})") << false << 1
        << QList<QStringList>{{"a", "", "b"}} << 0;
    QTest::newRow("kinds kept as sent")
        << QByteArray(R"({"code":0,"ret":{"type":"0","deployment":"HTML,"}})") << false << 1
        << QList<QStringList>{{"HTML", ""}} << 0;
    QTest::newRow("empty deployment only announces")
        << QByteArray(R"({"code":0,"ret":{"type":"0","deployment":""}})") << true << 1 << none << 0;
    QTest::newRow("missing deployment only announces")
        << QByteArray(R"({"code":0,"ret":{"type":"0"}})") << false << 1 << none << 0;
    QTest::newRow("type other than 0")
        << QByteArray(R"({"code":0,"ret":{"type":"1","deployment":"html"}})") << true << 1 << none
        << 0;
    QTest::newRow("type as a number")
        << QByteArray(R"({"code":0,"ret":{"type":0,"deployment":"html"}})") << false << 1 << none
        << 0;
    // code 0 without ret emits nothing and offers nothing.
    QTest::newRow("missing ret") << QByteArray(R"({"code":0})") << true << 0 << none << 0;
    // The string "1" is not taken as the up-to-date code 1; the reply is handled as an offer.
    QTest::newRow("code as a string takes the offer path")
        << QByteArray(R"({"code":"1","ret":{"type":"0","deployment":"html"}})") << true << 1
        << QList<QStringList>{{"html"}} << 0;
    QTest::newRow("up to date, manual") << QByteArray(R"({"code":1})") << true << 0 << none << 1;
    // Up to date on an automatic check shows nothing, unlike the manual row above.
    QTest::newRow("up to date, automatic")
        << QByteArray(R"({"code":1})") << false << 0 << none << 0;
    QTest::newRow("up to date ignores ret")
        << QByteArray(R"({"code":1,"ret":{"type":"0","deployment":"html"}})") << false << 0 << none
        << 0;
    QTest::newRow("other code, manual") << QByteArray(R"({"code":2})") << true << 0 << none << 0;
    QTest::newRow("fractional code, manual")
        << QByteArray(R"({"code":1.5})") << true << 0 << none << 0;
    QTest::newRow("no code, manual") << QByteArray(R"({"ret":{}})") << true << 0 << none << 0;
    QTest::newRow("not JSON, manual") << QByteArray("<html>busy</html>") << true << 0 << none << 0;
    QTest::newRow("JSON array, manual") << QByteArray("[1]") << true << 0 << none << 0;
    QTest::newRow("empty body, manual") << QByteArray() << true << 0 << none << 0;
}

void UpdateCheckTest::replyEvaluation() {
    QFETCH(QByteArray, body);
    QFETCH(bool, manual);
    QFETCH(int, findNewVersion);
    QFETCH(QList<QStringList>, offers);
    QFETCH(int, upToDateShown);

    server->setAnswer(200, "OK", body);
    startCheck(manual);
    // The spies are made after doCheckUpdate returns; this relies on evaluation waiting for the
    // reply, which needs the event loop that QTRY_COMPARE runs.
    QSignalSpy found(check.get(), &UpdateCheck::FindNewVersion);
    QSignalSpy notFound(check.get(), &UpdateCheck::cantFindNewVersion);
    QSignalSpy closing(check.get(), &UpdateCheck::closeApp);
    QTRY_COMPARE(logs().size(), 1);

    // The single record holds the raw reply body as text, whatever its shape, even when it is not
    // JSON.
    QCOMPARE(logs().first().source, QStringLiteral("updatesystem"));
    QCOMPARE(logs().first().line, 112);
    QCOMPARE(logs().first().text, QString::fromUtf8(body));
    QCOMPARE(found.size(), findNewVersion);
    // cantFindNewVersion stays silent in every row, including the up-to-date and unreadable ones.
    QCOMPARE(notFound.size(), 0);
    QCOMPARE(closing.size(), 0);
    // Only deployments are compared here; offerHandsOverWholeRet checks ret itself.
    QList<QStringList> offered;
    for (const auto& offer : presenter->offers)
        offered.append(offer.deployment);
    QCOMPARE(offered, offers);
    QCOMPARE(presenter->upToDateShown, upToDateShown);
}

// ret holds fields beyond type and deployment, among them an empty string and an array; the
// presenter must receive all of them unchanged.
void UpdateCheckTest::offerHandsOverWholeRet() {
    const QByteArray ret =
        R"({"type":"0","deployment":"client,firmware","clientPackage":"http://h/c.pkg",)"
        R"("devicePackage":"","firmwarePackage":"http://h/f.pkg","extra":[1,2]})";
    server->setAnswer(200, "OK", R"({"code":0,"ret":)" + ret + "}");
    startCheck(false);
    QTRY_COMPARE(logs().size(), 1);
    QCOMPARE(presenter->offers.size(), 1);
    QCOMPARE(presenter->offers.first().ret, QJsonDocument::fromJson(ret).object());
}

void UpdateCheckTest::httpErrorShowsNothing() {
    // The body alone would mean up to date, but with status 500 the check logs an error and shows
    // nothing, even on a manual check.
    server->setAnswer(500, "Internal Server Error", R"({"code":1})");
    startCheck(true);
    QTRY_COMPARE(logs().size(), 1);
    QVERIFY2(logs().first().text.startsWith("Error: "), qPrintable(logs().first().text));
    QVERIFY(presenter->offers.isEmpty());
    QCOMPARE(presenter->upToDateShown, 0);
}

void UpdateCheckTest::unreachableServiceShowsNothing() {
    // closedPort serves as a port with no listener, so the service cannot be reached.
    const ReservedPort closedPort = ReservedPort::reserve();
    QVERIFY2(closedPort.isValid(), qPrintable(closedPort.errorString()));
    qputenv("ZELK_UPDATE_URL",
            "http://127.0.0.1:" + QByteArray::number(closedPort.port()) + endpointPath);
    startCheck(true);
    QSignalSpy found(check.get(), &UpdateCheck::FindNewVersion);
    QTRY_COMPARE(logs().size(), 1);
    QVERIFY2(logs().first().text.startsWith("Error: "), qPrintable(logs().first().text));
    QCOMPARE(logs().first().line, 112);
    QCOMPARE(found.size(), 0);
    QVERIFY(presenter->offers.isEmpty());
    QCOMPARE(presenter->upToDateShown, 0);
}

void UpdateCheckTest::emptyEndpointSendsNothing() {
    // With an empty variable endpoint() gives a null QString; the check then logs its error at
    // once, as the plain QCOMPARE without waiting shows, and sends no request.
    qputenv("ZELK_UPDATE_URL", "");
    QCOMPARE(UpdateCheck::endpoint(), QString());
    startCheck(true);
    QCOMPARE(logs().size(), 1);
    QVERIFY(logs().first().text.startsWith("Error: "));
    // Give a stray request the chance to arrive before asserting there was none.
    QCoreApplication::processEvents();
    QVERIFY(server->requests().isEmpty());
    QVERIFY(presenter->offers.isEmpty());
    QCOMPARE(presenter->upToDateShown, 0);
}

void UpdateCheckTest::needUpdateClosesApp() {
    server->setAnswer(200, "OK", R"({"code":0,"ret":{"type":"0","deployment":"client"}})");
    startCheck(false);
    QSignalSpy closing(check.get(), &UpdateCheck::closeApp);
    QTRY_COMPARE(logs().size(), 1);
    QCOMPARE(presenter->offers.size(), 1);
    QCOMPARE(closing.size(), 0);
    // Calling the callback the presenter received emits closeApp at once.
    presenter->offers.first().needUpdate();
    QCOMPARE(closing.size(), 1);

    // A dialog that outlives its check must not reach it.
    const std::function<void()> late = presenter->offers.first().needUpdate;
    check.reset();
    // With the check gone, the callback must do nothing; the test passes if this call returns
    // without touching the destroyed check.
    late();
}

void UpdateCheckTest::presenterGoesWithCheck() {
    bool destroyed = false;
    // The presenter is handed to the check, so destroying the check must destroy it as well.
    check = std::make_unique<UpdateCheck>(std::make_unique<RecordingPresenter>(&destroyed));
    check.reset();
    QVERIFY(destroyed);
}

QTEST_GUILESS_MAIN(UpdateCheckTest)
#include "tst_updatecheck.moc"
