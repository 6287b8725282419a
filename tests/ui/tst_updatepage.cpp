// The update path end to end: the real client asks a loopback update service, which offers a page
// bundle, a client or a firmware; the update dialog is clicked with xdotool on the test's X server,
// the package is downloaded with ranged requests, unpacked and installed: into the client's view
// folder, by the Updater after the client has quit, or into the simulated mouse.

#include "BuiltClientAppDir.h"
#include "FirmwareImageBytes.h"
#include "RunningClient.h"
#include "TestEnvironment.h"
#include "TestFiles.h"
#include "ToolRun.h"
#include "UpdatePackageBuilder.h"
#include "base/Crc32.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUrl>
#include <QUrlQuery>
#include <QtTest>
#include <memory>
#include <optional>

namespace {

// Unreferenced in the code shown here; the waits below all use kWindowTimeoutMs.
constexpr int kProcessTimeoutMs = 20000;
// Upper bound for every QTRY wait below, whether it waits for a window, a file's content, the
// service's answer count or the mouse's state.
constexpr int kWindowTimeoutMs = 60000;
// answer() compares request paths to this and to kPackagePath exactly, so a query string never
// affects which reply is chosen.
const QString kUpgradePath = QStringLiteral("/api/system/upgrade");
const QString kPackagePath = QStringLiteral("/packages/update-2.0.0.pkg");
// The dialog's fixed size and its update button's centre: the button (104 x 44) sits at
// (300, 190) on the first page, which the dialog's page stack places at (10, 60).
const QSize kDialogSize(600, 380);
// Half the button's width and height are added to its top-left: x = 10 + 300 + 52 = 362 and y = 60
// + 190 + 22 = 272, relative to the dialog's top-left.
const QPoint kUpdateButtonCentre(10 + 300 + 52, 60 + 190 + 22);

// One request as the service saw it.
struct ServedRequest {
    // Only the path part of the request target, so "/api/system/upgrade?test=1" is stored as
    // "/api/system/upgrade".
    QString path;
    // Parsed from the same target, so the test can check parameters such as noencrypt and test on
    // each upgrade check.
    QUrlQuery query;
    QMap<QByteArray, QByteArray> headers;  // names in lower case
};

// The update service on 127.0.0.1: answers the upgrade endpoint with the next of its replies (the
// last one again once they are used up) and serves one package file, honouring "bytes=N-" ranges.
// Every connection gets one answer and is closed.
class UpdateService {
public:
    // m_server is the connection's context object, so the lambda that captures this is dropped
    // together with the server.
    UpdateService() {
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] { accept(); });
    }

    // Calling this again once the server is bound returns true without rebinding, so the port
    // already handed out in URLs stays valid. The port is left to the system to choose.
    bool listen() { return m_server.isListening() || m_server.listen(QHostAddress::LocalHost); }
    QString url(const QString& path) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path);
    }

    // answer() consumes this list; replacing it also discards any replies not yet used.
    void setUpgradeReplies(const QList<QByteArray>& replies) { m_upgradeReplies = replies; }
    void setPackage(const QByteArray& bytes) { m_package = bytes; }

    // Returns the matching requests in arrival order. An empty result means the client never asked
    // for that path.
    QList<ServedRequest> requestsFor(const QString& path) const {
        QList<ServedRequest> matching;
        for (const ServedRequest& request : m_requests) {
            if (request.path == path)
                matching.append(request);
        }
        return matching;
    }
    // Connections whose answer has been written out completely.
    int answered() const { return m_answered; }

private:
    // Drains every pending connection, because one newConnection signal can stand for several.
    // Each socket deletes itself once its peer disconnects.
    void accept() {
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::readyRead, socket,
                             [this, socket] { readFrom(socket); });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    }

    // Data gathers in m_pending until the blank line that ends the head; a request body, if any,
    // is ignored. A head split across several reads is therefore parsed only once it is complete.
    void readFrom(QTcpSocket* socket) {
        QByteArray& pending = m_pending[socket];
        pending += socket->readAll();
        const int headEnd = pending.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return;
        // Splitting on '\n' leaves a trailing '\r' on each line; the trimmed() calls below remove
        // it.
        const QList<QByteArray> lines = pending.left(headEnd).split('\n');
        m_pending.remove(socket);

        ServedRequest request;
        // A request line such as "GET /packages/update-2.0.0.pkg HTTP/1.1" gives the target as its
        // second word.
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        const QUrl target(QString::fromLatin1(requestLine.value(1)));
        request.path = target.path();
        request.query = QUrlQuery(target);
        // Starts after the request line. A line with no colon, or with a colon in first place, is
        // skipped; a repeated header name keeps its last value.
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const int colon = lines[i].indexOf(':');
            if (colon > 0)
                request.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                       lines[i].mid(colon + 1).trimmed());
        }
        m_requests.append(request);
        // Further data on this socket no longer reaches readFrom, which keeps it to a single
        // answer per connection.
        QObject::disconnect(socket, &QTcpSocket::readyRead, nullptr, nullptr);
        // bytesWritten can fire several times for one answer. Only the final flush counts as
        // answered and closes the connection, so answered() never runs ahead of what the client
        // actually received.
        QObject::connect(socket, &QTcpSocket::bytesWritten, socket, [this, socket] {
            if (socket->bytesToWrite() == 0) {
                ++m_answered;
                socket->disconnectFromHost();
            }
        });
        // The write comes after the bytesWritten handler is connected, so even the first flush is
        // seen by it.
        socket->write(answer(request));
    }

    // With replies {upToDate, offer}, the first check takes upToDate and leaves {offer}; every
    // later check then gets offer again. With no replies set, the upgrade path falls through to
    // 404.
    QByteArray answer(const ServedRequest& request) {
        if (request.path == kUpgradePath && !m_upgradeReplies.isEmpty()) {
            const QByteArray body = m_upgradeReplies.size() > 1 ? m_upgradeReplies.takeFirst()
                                                                : m_upgradeReplies.first();
            return response("200 OK", "application/json", {}, body);
        }
        if (request.path == kPackagePath)
            return packageResponse(request.headers.value("range"));
        return response("404 Not Found", "text/plain", {}, "not here");
    }

    // Only open-ended ranges are supported. For a 3000-byte package, "bytes=1000-" gives a 206
    // with "bytes 1000-2999/3000" and 2000 bytes, "bytes=3000-" gives a 416, and "bytes=0-99"
    // gives a 400.
    QByteArray packageResponse(const QByteArray& range) const {
        const qint64 size = m_package.size();
        if (range.isEmpty())
            return response("200 OK", "application/octet-stream", {}, m_package);
        static const QRegularExpression openRange(QStringLiteral("^bytes=(\\d+)-$"));
        const QRegularExpressionMatch match = openRange.match(QString::fromLatin1(range));
        if (!match.hasMatch())
            return response("400 Bad Request", "text/plain", {}, "unsupported range");
        const qint64 from = match.captured(1).toLongLong();
        if (from >= size)
            return response("416 Range Not Satisfiable", "text/plain",
                            "Content-Range: bytes */" + QByteArray::number(size) + "\r\n", "");
        return response("206 Partial Content", "application/octet-stream",
                        "Content-Range: bytes " + QByteArray::number(from) + '-' +
                            QByteArray::number(size - 1) + '/' + QByteArray::number(size) + "\r\n",
                        m_package.mid(from));
    }

    // extraHeaders must bring its own trailing CRLF. Content-Length is taken from the body, so a
    // 416 answer carries a length of 0.
    static QByteArray response(const QByteArray& status, const QByteArray& type,
                               const QByteArray& extraHeaders, const QByteArray& body) {
        return "HTTP/1.1 " + status + "\r\nContent-Type: " + type +
               "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n" + extraHeaders +
               "Connection: close\r\n\r\n" + body;
    }

    QTcpServer m_server;
    // Partial request heads, keyed by socket; an entry is removed once its head is complete.
    QMap<QTcpSocket*, QByteArray> m_pending;
    QList<ServedRequest> m_requests;
    QList<QByteArray> m_upgradeReplies;
    QByteArray m_package;
    // Incremented only once an answer's bytes are fully written.
    int m_answered = 0;
};

// An offer of one kind of package: "html" (devicePackage), "client" (clientPackage) or
// "firmware" (firmwarePackage).
QByteArray offerReply(const QString& kind, const QString& packageUrl) {
    // The kind is sent both as the deployment and, through this table, as the key that carries the
    // package URL.
    static const QMap<QString, QString> packageKeys{
        {"html", "devicePackage"}, {"client", "clientPackage"}, {"firmware", "firmwarePackage"}};
    const QJsonObject ret{{"type", "0"},
                          {"deployment", kind},
                          {"version", "2.0.0"},
                          {packageKeys.value(kind), packageUrl}};
    return QJsonDocument(QJsonObject{{"code", 0}, {"ret", ret}}).toJson(QJsonDocument::Compact);
}

// A failure to build the package calls qFatal, which ends the whole test process rather than
// failing a single test.
QByteArray packageOf(const QList<UpdatePackageBuilder::Entry>& entries) {
    QByteArray package;
    QString error;
    if (!UpdatePackageBuilder::package(UpdatePackageBuilder::payload("2.0.0", entries), &package,
                                       &error))
        qFatal("cannot build the package: %s", qPrintable(error));
    return package;
}

// A stand-in for the new client: leaves a marker naming its version in its folder when started.
const QByteArray kNewClientScript =
    "#!/bin/sh\necho 2.0.0 > \"$(dirname \"$0\")/marker.tmp\"\n"
    "mv \"$(dirname \"$0\")/marker.tmp\" \"$(dirname \"$0\")/marker\"\n";

// A reply with code 1 carries no package, so a start-up check given this reply leaves nothing to
// install.
QByteArray upToDateReply() {
    return QJsonDocument(QJsonObject{{"code", 1}, {"msg", "latest"}})
        .toJson(QJsonDocument::Compact);
}

// A window's place on the screen, from xdotool's shell-style geometry.
std::optional<QRect> windowGeometry(const QString& window) {
    // The --shell output has lines such as "X=10" and "WIDTH=600". Only lines with exactly one '='
    // are used, and a value that is not a number becomes 0.
    const ToolResult result = xdotool({"getwindowgeometry", "--shell", window});
    if (result.exitCode != 0)
        return std::nullopt;
    QMap<QString, int> values;
    for (const QString& line : result.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList pair = line.split(QLatin1Char('='));
        if (pair.size() == 2)
            values.insert(pair[0].trimmed(), pair[1].trimmed().toInt());
    }
    // X and WIDTH must be present; a missing Y or HEIGHT is read as 0 by value().
    if (!values.contains(QStringLiteral("X")) || !values.contains(QStringLiteral("WIDTH")))
        return std::nullopt;
    return QRect(values.value(QStringLiteral("X")), values.value(QStringLiteral("Y")),
                 values.value(QStringLiteral("WIDTH")), values.value(QStringLiteral("HEIGHT")));
}

// The visible update dialog of the client running the executable: its window's place on the
// screen, or nothing. The test's X server shows only this client, so the dialog is the one mapped
// window of the dialog's size.
std::optional<QRect> visibleUpdateDialog(const QString& executable) {
    // Windows are matched by class name, which is the executable's file name, and only mapped ones
    // are searched. A nonzero exit is treated as no dialog.
    const ToolResult found = xdotool(
        {"search", "--all", "--onlyvisible", "--classname", QFileInfo(executable).fileName()});
    if (found.exitCode != 0)
        return std::nullopt;
    for (const QString& window : found.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const std::optional<QRect> geometry = windowGeometry(window.trimmed());
        // The first window whose size equals kDialogSize wins; the main client window has a
        // different size.
        if (geometry && geometry->size() == kDialogSize)
            return geometry;
    }
    return std::nullopt;
}

// The previous value is restored, or the variable unset if it had none before. This way only the
// built directory keeps the service URL, and setting an empty variable is told apart from not
// setting it.
std::unique_ptr<ClientAppDir> appDirAskingService(const QString& upgradeUrl,
                                                  const ClientAppDir::Options& options = {}) {
    // The client's environment is the test's own when its directory is made.
    const bool wasSet = qEnvironmentVariableIsSet("ZELK_UPDATE_URL");
    const QByteArray previous = qgetenv("ZELK_UPDATE_URL");
    qputenv("ZELK_UPDATE_URL", upgradeUrl.toUtf8());
    auto dir = builtClientAppDir(options);
    if (wasSet)
        qputenv("ZELK_UPDATE_URL", previous);
    else
        qunsetenv("ZELK_UPDATE_URL");
    return dir;
}

}  // namespace

class UpdatePageTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void offeredPageBundleIsInstalled_data();
    void offeredPageBundleIsInstalled();
    void offeredClientIsInstalledAfterRestart_data();
    void offeredClientIsInstalledAfterRestart();
    void offeredFirmwareIsFlashed();

private:
    // Starts a client asking service, which offers package; the client runs in m_client.
    void startClientOffered(UpdateService& service, const QString& kind, const QByteArray& package,
                            std::unique_ptr<ClientAppDir> dir = nullptr);
    // Waits for the update dialog and clicks its Update (later: Restart Now) button.
    void clickDialogButton();

    // The expected bytes of the bundle's marker.html. m_package is built once in initTestCase and
    // shared by both data rows.
    QByteArray m_marker;
    QByteArray m_package;
    // Reset after every test in cleanup(), so each test starts its own client.
    std::unique_ptr<RunningClient> m_client;
};

// QFINDTESTDATA returns an empty string when the fixture folder is not found; that is checked
// before anything reads from it.
void UpdatePageTest::initTestCase() {
    const QString bundle = QFINDTESTDATA("fixtures/update/html");
    QVERIFY(!bundle.isEmpty());
    m_marker = readFile(bundle + QStringLiteral("/marker.html"));
    QList<UpdatePackageBuilder::Entry> entries;
    QString error;
    QVERIFY2(UpdatePackageBuilder::entriesFromFolder(bundle, &entries, &error), qPrintable(error));
    m_package = packageOf(entries);
}

// The last 4000 characters of client output are printed only for a failed test, and before the
// reset that drops the client.
void UpdatePageTest::cleanup() {
    if (QTest::currentTestFailed() && m_client)
        qWarning().noquote() << "client output:\n" << m_client->output().right(4000);
    m_client.reset();
}

// A failing QVERIFY here returns only from this helper, so callers check
// QTest::currentTestFailed() afterwards. The single reply means every upgrade check gets the
// offer.
void UpdatePageTest::startClientOffered(UpdateService& service, const QString& kind,
                                        const QByteArray& package,
                                        std::unique_ptr<ClientAppDir> dir) {
    QVERIFY(service.listen());
    service.setPackage(package);
    service.setUpgradeReplies({offerReply(kind, service.url(kPackagePath))});
    // With no dir given, a default directory is built that asks this service.
    if (!dir)
        dir = appDirAskingService(service.url(kUpgradePath));
    m_client = std::make_unique<RunningClient>(std::move(dir));
    QVERIFY2(m_client->dir().isValid(), qPrintable(m_client->dir().errorString()));
    QString startError;
    QVERIFY2(m_client->start(&startError), qPrintable(startError));
}

// The QTRY macro repeats the assignment until a dialog is found. A dialog at (200, 150) is then
// clicked at (562, 422); with --sync, xdotool waits for the pointer to arrive before clicking.
void UpdatePageTest::clickDialogButton() {
    std::optional<QRect> dialog;
    QTRY_VERIFY_WITH_TIMEOUT(
        (dialog = visibleUpdateDialog(m_client->dir().executable())).has_value(), kWindowTimeoutMs);
    const QPoint button = dialog->topLeft() + kUpdateButtonCentre;
    const ToolResult clicked = xdotool({"mousemove", "--sync", QString::number(button.x()),
                                        QString::number(button.y()), "click", "1"});
    QVERIFY2(clicked.exitCode == 0, qPrintable(clicked.err));
}

void UpdatePageTest::offeredPageBundleIsInstalled_data() {
    QTest::addColumn<bool>("askedByPage");
    QTest::newRow("offered at start-up") << false;
    QTest::newRow("offered on checkUpdate") << true;
}

// In the checkUpdate row the start-up check is told it is up to date, so only the page's own
// request can bring the dialog.
void UpdatePageTest::offeredPageBundleIsInstalled() {
    QFETCH(bool, askedByPage);

    UpdateService service;
    QVERIFY(service.listen());
    service.setPackage(m_package);
    const QByteArray offer = offerReply("html", service.url(kPackagePath));
    service.setUpgradeReplies(askedByPage ? QList<QByteArray>{upToDateReply(), offer}
                                          : QList<QByteArray>{offer});

    m_client = std::make_unique<RunningClient>(appDirAskingService(service.url(kUpgradePath)));
    RunningClient& client = *m_client;
    QVERIFY2(client.dir().isValid(), qPrintable(client.dir().errorString()));
    const QString appDir = client.dir().path();
    const QString marker = appDir + QStringLiteral("/view/marker.html");
    const QByteArray indexBefore = readFile(client.dir().pagePath());
    QVERIFY(!QFile::exists(marker));
    QString startError;
    QVERIFY2(client.start(&startError), qPrintable(startError));

    if (askedByPage) {
        // The start-up check has its "latest" answer before the page asks again.
        QTRY_VERIFY_WITH_TIMEOUT(service.answered() >= 1, kWindowTimeoutMs);
        // The page's request is answered "success" once the check starts; the dialog appearing is
        // checked separately below.
        QCOMPARE(client.ask({{"funcname", "checkUpdate"}}).value("state").toString(),
                 QStringLiteral("success"));
    }

    QTRY_VERIFY_WITH_TIMEOUT(visibleUpdateDialog(client.dir().executable()).has_value(),
                             kWindowTimeoutMs);
    // The dialog is up, but nothing has been downloaded yet: the package is requested only after
    // the click.
    const QList<ServedRequest> checks = service.requestsFor(kUpgradePath);
    QCOMPARE(checks.size(), askedByPage ? 2 : 1);
    QCOMPARE(checks.last().query.queryItemValue(QStringLiteral("noencrypt")), QStringLiteral("1"));
    QCOMPARE(checks.last().query.queryItemValue(QStringLiteral("test")), QStringLiteral("1"));
    QVERIFY(service.requestsFor(kPackagePath).isEmpty());

    clickDialogButton();
    if (QTest::currentTestFailed())
        return;

    // The marker appears in the view folder only once the bundle has been downloaded, unpacked and
    // installed.
    QTRY_COMPARE_WITH_TIMEOUT(readFile(marker), m_marker, kWindowTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(!visibleUpdateDialog(client.dir().executable()), kWindowTimeoutMs);

    const QList<ServedRequest> downloads = service.requestsFor(kPackagePath);
    QCOMPARE(downloads.size(), 1);
    // The download came in one request, asked as an open range from offset 0.
    QCOMPARE(downloads.first().headers.value("range"), QByteArray("bytes=0-"));
    // The bundle adds to the page; the work area is gone once it is installed.
    QCOMPARE(readFile(client.dir().pagePath()), indexBefore);
    // The html work area's ready folder must no longer exist after installation.
    QVERIFY(!QFileInfo::exists(appDir + QStringLiteral("/tupdates/html/ready")));

    QVERIFY(client.isRunning());
    QCOMPARE(client.ask({{"funcname", "getConf"}}).value("state").toString(),
             QStringLiteral("success"));
}

void UpdatePageTest::offeredClientIsInstalledAfterRestart_data() {
    QTest::addColumn<bool>("teardownHeld");
    QTest::newRow("the client ends in time") << false;
    // The shutdown deadline ends the process; the update must not be lost with it.
    QTest::newRow("the device library holds the client's end") << true;
}

// In the teardownHeld row a copy of the simulator config sets unloadDelayMs to 600000, which holds
// the client's exit until the shutdown deadline ends it.
void UpdatePageTest::offeredClientIsInstalledAfterRestart() {
    QFETCH(bool, teardownHeld);
    UpdateService service;
    QVERIFY(service.listen());
    QTemporaryDir simDir;
    QVERIFY(simDir.isValid());
    ClientAppDir::Options options;
    if (teardownHeld) {
        QJsonObject config =
            QJsonDocument::fromJson(readFile(QStringLiteral(DC_SIM_CONFIG_PATH))).object();
        config.insert(QStringLiteral("unloadDelayMs"), 600000);
        options.simConfigFile = simDir.filePath(QStringLiteral("dc-sim.json"));
        QFile file(options.simConfigFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.write(QJsonDocument(config).toJson()) > 0);
    }
    auto dir = appDirAskingService(service.url(kUpgradePath), options);
    QVERIFY2(dir->isValid(), qPrintable(dir->errorString()));
    // The trailing slash lets the paths below be joined to it directly.
    const QString appDir = dir->path() + QLatin1Char('/');
    // The shipped layout: the Updater beside the client.
    QVERIFY(QFile::copy(QStringLiteral(UPDATER_PATH), appDir + QStringLiteral("Updater")));
    const QString conf = appDir + QStringLiteral("Resources/profiles/conf.xml");
    // The starting version, so the later 2.0.0 check proves that the unpacking stored the offered
    // version.
    QVERIFY(readFile(conf).contains("version=\"1.0.0\""));
    // The entries sit under client/; the checks below expect them at the top of the app folder
    // after installation.
    startClientOffered(service, "client",
                       packageOf({{QStringLiteral("client/zelk"), kNewClientScript},
                                  {QStringLiteral("client/NOTES.txt"), QByteArray("2.0.0")}}),
                       std::move(dir));
    if (QTest::currentTestFailed())
        return;

    clickDialogButton();
    if (QTest::currentTestFailed())
        return;
    // Downloaded and unpacked: the new version is stored and the dialog offers the restart.
    QTRY_VERIFY_WITH_TIMEOUT(readFile(conf).contains("version=\"2.0.0\""), kWindowTimeoutMs);
    QVERIFY(QFileInfo::exists(appDir + QStringLiteral("tupdates/client/ready/zelk")));
    QVERIFY(m_client->isRunning());
    // No marker yet means the new client has not been started while the old one still runs.
    QVERIFY(!QFileInfo::exists(appDir + QStringLiteral("marker")));

    // The second click lands at the same place, which is now the dialog's restart button.
    clickDialogButton();
    if (QTest::currentTestFailed())
        return;
    QTRY_VERIFY_WITH_TIMEOUT(!m_client->isRunning(), kWindowTimeoutMs);
    // The Updater installs once the client is gone and starts the new one.
    QTRY_COMPARE_WITH_TIMEOUT(readFile(appDir + QStringLiteral("marker")), QByteArray("2.0.0\n"),
                              kWindowTimeoutMs);
    QCOMPARE(readFile(appDir + QStringLiteral("zelk")), kNewClientScript);
    QCOMPARE(readFile(appDir + QStringLiteral("NOTES.txt")), QByteArray("2.0.0"));
    // Waits for the ready folder to be removed after installation.
    QTRY_VERIFY(!QFileInfo::exists(appDir + QStringLiteral("tupdates/client/ready")));
    // The client's log is looked for under its TMPDIR, and must show that the Updater was run with
    // -update.
    const QString webLog =
        m_client->dir().environment().value(QStringLiteral("TMPDIR")) + QStringLiteral("/web.log");
    QVERIFY2(readFile(webLog).contains(
                 QStringLiteral(":INFO:pspecific_wnd(441)] Application Info: executing %1 -update")
                     .arg(appDir + QStringLiteral("Updater"))
                     .toUtf8()),
             qPrintable(QString::fromUtf8(readFile(webLog)).right(2000)));
}

void UpdatePageTest::offeredFirmwareIsFlashed() {
    // A deterministic image: byte i is (i * 7 + 3) & 0xff, e.g. 3, 10, 17, …; byte 37 is 262 &
    // 0xff = 6.
    QByteArray firmware(3000, Qt::Uninitialized);
    for (int i = 0; i < firmware.size(); ++i)
        firmware[i] = static_cast<char>((i * 7 + 3) & 0xff);
    // The CRC of the raw image goes into the image's wrapping, which is what the mouse checks.
    const std::uint32_t crc = crc32Of(firmware);
    // The flashing takes the first attached device: here the mouse alone.
    QTemporaryDir simDir;
    QVERIFY(simDir.isValid());
    const QString simConfig = simDir.filePath(QStringLiteral("dc-sim.json"));
    {
        QJsonObject config =
            QJsonDocument::fromJson(readFile(QStringLiteral(DC_SIM_CONFIG_PATH))).object();
        QJsonArray mouseOnly;
        // Only devices with that DeviceID are kept, each marked to report 2.0.0 once updated. The
        // QCOMPARE below requires exactly one.
        for (const QJsonValue& device : config.value("devices").toArray()) {
            QJsonObject mouse = device.toObject();
            if (mouse.value("DeviceID").toString() == QLatin1String("KRV-M1")) {
                mouse.insert("firmwareVersionAfterUpdate", "2.0.0");
                mouseOnly.append(mouse);
            }
        }
        QCOMPARE(mouseOnly.size(), 1);
        config.insert("devices", mouseOnly);
        QFile file(simConfig);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.write(QJsonDocument(config).toJson()) > 0);
    }
    ClientAppDir::Options options;
    options.simConfigFile = simConfig;
    UpdateService service;
    QVERIFY(service.listen());
    startClientOffered(service, "firmware",
                       packageOf({{QStringLiteral("firmware/update.bin"),
                                   firmwareImageBytes(firmware, firmware.size(), crc)}}),
                       appDirAskingService(service.url(kUpgradePath), options));
    if (QTest::currentTestFailed())
        return;

    clickDialogButton();
    if (QTest::currentTestFailed())
        return;
    // A mouse that runs a verified image reports its new version.
    const auto mouseVersion = [this]() -> QString {
        const ClientAppDir::DcsimResult state = m_client->dir().runDcsim({"state"});
        const QJsonArray devices =
            QJsonDocument::fromJson(state.out.toUtf8()).object().value("devices").toArray();
        for (const QJsonValue& device : devices) {
            const QJsonObject mouse = device.toObject();
            if (mouse.value("DeviceID").toString() == QLatin1String("KRV-M1") &&
                !mouse.value("bootLoader").toBool() && mouse.value("present").toBool())
                return mouse.value("Version").toString();
        }
        return {};
    };
    QTRY_COMPARE_WITH_TIMEOUT(mouseVersion(), QStringLiteral("2.0.0"), kWindowTimeoutMs);
    // Flashing firmware does not end the client.
    QVERIFY(m_client->isRunning());
}

ZELK_GUI_TEST_MAIN(UpdatePageTest)
#include "tst_updatepage.moc"
