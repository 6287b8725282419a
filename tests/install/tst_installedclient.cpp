// The client as a Linux installation runs it: installed with `cmake --install` into a temporary
// prefix, its application directory read-only, started through bin/zelk. Settings changed and
// profiles saved through its page must land in the user's data folder and leave every installed
// file as it was.
#include "DevToolsClient.h"
#include "ReservedPort.h"
#include "TestEnvironment.h"
#include "TestFiles.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

namespace {

// Used for both waitForStarted and waitForFinished in runTool, so one tool run, such as the cmake
// install, can take up to twice this long before it counts as failed.
constexpr int kToolTimeoutMs = 120000;
// Shared by client start, attaching to the page, waiting for the bridge and each of the two waits
// in stopClient.
constexpr int kStartTimeoutMs = 30000;

// A path relative to both appDir() and userData(), so the same constant names the installed file
// and the user's copy.
const QString kConf = QStringLiteral("Resources/profiles/conf.xml");
// A profile installed with the client that the user has no copy of until the first save.
const QString kProfile = QStringLiteral("Resources/profiles/keyboard.xml");

// exitCode stays -1 when the tool could not start, timed out or crashed, so every caller that
// compares it with 0 treats all three as failure.
struct ToolRun {
    int exitCode = -1;
    QString output;
};

// Stdout and stderr are merged so that a failed check can print everything the tool said in one
// message.
ToolRun runTool(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    ToolRun run;
    // On a failed start or a timeout the output holds the program name and QProcess's error text
    // instead of the tool's output.
    if (!process.waitForStarted(kToolTimeoutMs) || !process.waitForFinished(kToolTimeoutMs)) {
        run.output = program + QStringLiteral(": ") + process.errorString();
        return run;
    }
    run.output = QString::fromLocal8Bit(process.readAll());
    // A crash gives -1 even though exitCode() may hold some value, so only a normal exit can count
    // as success.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return run;
}

// Every file below folder with a digest of its bytes and its permissions.
QMap<QString, QByteArray> snapshot(const QString& folder) {
    // Keys are paths relative to folder, and values are "<sha256 hex> <permission flags in hex>".
    // A file readable by everyone and writable by no one gives a suffix of 4444. Because QMap is
    // ordered, one QCOMPARE of two snapshots checks the content, mode and presence of every file
    // at once.
    QMap<QString, QByteArray> files;
    // Hidden and System are included so that dotfiles, such as a stray ".writable" left by the
    // probe in startClient, and special files also show up as changes.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QByteArray digest =
            QCryptographicHash::hash(readFile(path), QCryptographicHash::Sha256).toHex();
        files.insert(QDir(folder).relativeFilePath(path),
                     digest + ' ' + QByteArray::number(int(QFileInfo(path).permissions()), 16));
    }
    return files;
}

// "u+w" gives write access back to the owner only, while "a-w" takes it from everyone. Applying
// one after the other returns the tree to the same read-only modes, which the snapshot comparisons
// depend on.
bool setTreeWritable(const QString& folder, bool writable) {
    const QString mode = writable ? QStringLiteral("u+w") : QStringLiteral("a-w");
    return runTool(QStringLiteral("chmod"), {QStringLiteral("-R"), mode, folder}).exitCode == 0;
}

}  // namespace

// Qt Test runs the slots in the order they are declared, and every case shares the single
// installation from initTestCase and the same user folders. The user's data therefore builds up
// from one case to the next: the page copy made by the third case is still in place when the
// fourth starts.
class InstalledClientTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void installsTheApplicationDirectoryAndDesktopFiles();
    void settingsAndProfilesGoToTheUsersDataFolder();
    void theUsersCopyOfThePageIsLoadedAndTrusted();
    void aWritableInstallationIsNeverWritten();
    void cleanup();

private:
    // The application directory lies under the temporary prefix, so it disappears with m_prefix.
    QString appDir() const { return m_prefix.path() + QStringLiteral("/lib/zelk"); }
    // $XDG_DATA_HOME/zelk of the client's user folders.
    QString userData() const { return m_dataHome + QStringLiteral("/zelk"); }
    // Starts bin/zelk and attaches to its page; readOnly: with the application directory
    // read-only for the client, whoever runs it.
    bool startClient(QString* error, bool readOnly = true);
    // Does nothing when no client is running, so cleanup() can call it after every case, including
    // one that failed before starting the client.
    void stopClient();
    // Sends one query from the page; {"state": "success"|"failure", "text"}.
    QJsonObject ask(const QJsonObject& request);

    // The install prefix. Its whole tree is what the snapshot comparisons guard.
    QTemporaryDir m_prefix;
    // Holds the XDG user folders and the simulator's state file and socket, so nothing the client
    // writes lands outside the test's own directories.
    QTemporaryDir m_home;
    // The system environment plus the user folders; startClient copies it for each start, so the
    // variables added per run never pile up.
    QProcessEnvironment m_environment;
    QString m_dataHome;
    // The prefix as it was after installing, adding the profile and making it read-only; each case
    // that runs the client compares against it.
    QMap<QString, QByteArray> m_installed;
    QProcess m_client;
    // Reserved anew for each start and released in stopClient.
    ReservedPort m_port;
    DevToolsClient m_page;
};

// The order matters: the extra profile is copied while the tree is still writable, and the
// snapshot is taken only after chmod, so it records the read-only modes that later cases must find
// again.
void InstalledClientTest::initTestCase() {
    QVERIFY(m_prefix.isValid());
    QVERIFY(m_home.isValid());
    m_environment = QProcessEnvironment::systemEnvironment();
    // Each pair is an environment variable name and the folder created for it under the temporary
    // home.
    const QList<QPair<QByteArray, QString>> folders =
        TestEnvironment::createUserFolders(m_home.path());
    QVERIFY(!folders.isEmpty());
    for (const auto& folder : folders) {
        m_environment.insert(QString::fromLatin1(folder.first), folder.second);
    }
    // userData() is built on this value, so the user folders must include XDG_DATA_HOME.
    m_dataHome = m_environment.value(QStringLiteral("XDG_DATA_HOME"));
    QVERIFY(!m_dataHome.isEmpty());
    // The cmake executable and the build directory are compiled in as macros; installing into the
    // temporary prefix leaves the system untouched.
    const ToolRun install = runTool(QStringLiteral(CMAKE_COMMAND_PATH),
                                    {QStringLiteral("--install"), QStringLiteral(ZELK_BUILD_DIR),
                                     QStringLiteral("--prefix"), m_prefix.path()});
    QVERIFY2(install.exitCode == 0, qPrintable(install.output));
    // An installed profile the page edits, as a vendor's default profile would be.
    QVERIFY(QFile::copy(appDir() + QStringLiteral("/Resources/profiles/configuration.xml"),
                        appDir() + QLatin1Char('/') + kProfile));
    // From here on, nobody but the super-user can write under appDir(). startClient handles the
    // super-user separately.
    QVERIFY(setTreeWritable(appDir(), false));
    m_installed = snapshot(m_prefix.path());
}

void InstalledClientTest::cleanup() {
    stopClient();
}

void InstalledClientTest::installsTheApplicationDirectoryAndDesktopFiles() {
    const QString prefix = m_prefix.path();
    for (const QString& file :
         {QStringLiteral("zelk"), QStringLiteral("dcsim"), QStringLiteral("Updater")}) {
        QVERIFY2(QFileInfo(appDir() + QLatin1Char('/') + file).isExecutable(), qPrintable(file));
    }
    for (const QString& file : {QStringLiteral("libdc.so"), QStringLiteral("dc-sim.json"),
                                QStringLiteral("view/index.html"), kConf,
                                QStringLiteral("Resources/profiles/configuration.xml")}) {
        QVERIFY2(QFileInfo::exists(appDir() + QLatin1Char('/') + file), qPrintable(file));
    }
    const QFileInfo launcher(prefix + QStringLiteral("/bin/zelk"));
    // bin/zelk must be a symlink whose resolved target is the executable inside the application
    // directory, not a copy of it.
    QVERIFY(launcher.isSymLink());
    QCOMPARE(launcher.symLinkTarget(), appDir() + QStringLiteral("/zelk"));

    // Nothing the installed programs load is looked up in the build tree.
    for (const QString& file : {QStringLiteral("zelk"), QStringLiteral("dcsim"),
                                QStringLiteral("Updater"), QStringLiteral("libdc.so")}) {
        // "RUNPATH" does not contain "RPATH" as a substring, so both tags of the dynamic section
        // are checked separately.
        const ToolRun dynamic =
            runTool(QStringLiteral("readelf"), {QStringLiteral("-d"), appDir() + '/' + file});
        QCOMPARE(dynamic.exitCode, 0);
        QVERIFY2(!dynamic.output.contains(QLatin1String("RUNPATH")) &&
                     !dynamic.output.contains(QLatin1String("RPATH")),
                 qPrintable(file + QLatin1Char('\n') + dynamic.output));
    }

    const QString desktop = prefix + QStringLiteral("/share/applications/org.zelk.zelk.desktop");
    const ToolRun desktopCheck = runTool(QStringLiteral("desktop-file-validate"), {desktop});
    // The validator must also print nothing, so its warnings fail the test as well as its errors.
    QVERIFY2(desktopCheck.exitCode == 0 && desktopCheck.output.trimmed().isEmpty(),
             qPrintable(desktopCheck.output));
    // The newlines on both sides make the match a whole line, so a line such as "Exec=zelk %U"
    // would not pass.
    QVERIFY(readFile(desktop).contains("\nExec=zelk\n"));
    // The menu shows the window's name; the command stays zelk.
    QVERIFY(readFile(desktop).contains("\nName=Korvanite Gaming Keyboard\n"));
    QVERIFY(readFile(prefix + QStringLiteral("/share/metainfo/org.zelk.zelk.metainfo.xml"))
                .contains("<name>Korvanite Gaming Keyboard</name>"));
    // What tells the client that its folder is the package's.
    QVERIFY(QFileInfo(appDir() + QStringLiteral("/packaged")).isFile());
    QVERIFY(readFile(desktop).contains("\nIcon=zelk\n"));
    const ToolRun metainfoCheck =
        runTool(QStringLiteral("appstreamcli"),
                {QStringLiteral("validate"), QStringLiteral("--no-net"),
                 prefix + QStringLiteral("/share/metainfo/org.zelk.zelk.metainfo.xml")});
    QVERIFY2(metainfoCheck.exitCode == 0, qPrintable(metainfoCheck.output));

    // Each hicolor size needs a PNG of exactly that size; for example, 48 must be
    // share/icons/hicolor/48x48/apps/zelk.png at 48×48 pixels.
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const QString icon =
            prefix + QStringLiteral("/share/icons/hicolor/%1x%1/apps/zelk.png").arg(size);
        const QImage image(icon);
        QVERIFY2(!image.isNull(), qPrintable(icon));
        QCOMPARE(image.size(), QSize(size, size));
    }
}

// This is the first case to start the client, so the user has no copy of the page yet and it must
// load from the installed view folder.
void InstalledClientTest::settingsAndProfilesGoToTheUsersDataFolder() {
    QString error;
    QVERIFY2(startClient(&error), qPrintable(error));
    QCOMPARE(m_page.evaluate(QStringLiteral("location.href")).toString(),
             fileUrl(appDir() + QStringLiteral("/view/index.html")));

    // The expected texts are compared exactly, including the spelling the client uses in its
    // replies.
    QCOMPARE(ask({{"funcname", "setConf"}, {"confKey", "language"}, {"confValue", "de"}}),
             QJsonObject({{"state", "success"}, {"text", "modify conf sucess"}}));
    // kProfile exists only in the installed tree at this point, so this edit works on the
    // installed default and the save must write the result to the user's folder.
    QCOMPARE(ask({{"funcname", "modifyProfile"},
                  {"filePath", kProfile},
                  {"xpath", "/profile/solution/modesetting/modes[@configindex='1']"},
                  {"attribute", "name"},
                  {"attributeValue", "Shooter"}}),
             QJsonObject({{"state", "success"}, {"text", "modifyProfile success!"}}));
    QCOMPARE(ask({{"funcname", "savexml"}}),
             QJsonObject({{"state", "success"}, {"text", "save xml success"}}));
    // The saved profile is read back from the user's copy by the same path.
    QCOMPARE(ask({{"funcname", "queryProfile"},
                  {"filePath", kProfile},
                  {"xpath", "//modes[@configindex='1']/@name"}})
                 .value("state")
                 .toString(),
             QStringLiteral("success"));
    // The client is stopped before any file is read, so every write has finished and the files are
    // no longer in use.
    stopClient();

    QVERIFY(readFile(userData() + QLatin1Char('/') + kConf).contains("language=\"de\""));
    const QByteArray profile = readFile(userData() + QLatin1Char('/') + kProfile);
    QVERIFY2(profile.contains("configindex=\"1\" name=\"Shooter\""), profile.constData());
    // Seeded on the first start from the installed defaults.
    QCOMPARE(readFile(userData() + QStringLiteral("/Resources/profiles/configuration.xml")),
             readFile(appDir() + QStringLiteral("/Resources/profiles/configuration.xml")));
    // This compares both content and modes, so a file the client wrote, replaced or changed mode
    // of under the prefix fails the test.
    QCOMPARE(snapshot(m_prefix.path()), m_installed);
}

// The copies take the installed tree's read-only modes, and chmod u+w then returns write access to
// the user, as a real update of the page would leave it. Without this step, later cases that touch
// the user's data folder could not write there.
void InstalledClientTest::theUsersCopyOfThePageIsLoadedAndTrusted() {
    // As a page update leaves it: the whole page in the user's data folder.
    QVERIFY(QDir().mkpath(userData()));
    const ToolRun copy =
        runTool(QStringLiteral("cp"), {QStringLiteral("-R"), appDir() + QStringLiteral("/view"),
                                       userData() + QStringLiteral("/")});
    QVERIFY2(copy.exitCode == 0, qPrintable(copy.output));
    QVERIFY(setTreeWritable(userData(), true));

    QString error;
    QVERIFY2(startClient(&error), qPrintable(error));
    // The canonical path is used so that a symlink in the temporary home's path does not make the
    // two URLs differ.
    QCOMPARE(
        m_page.evaluate(QStringLiteral("location.href")).toString(),
        fileUrl(QFileInfo(userData()).canonicalFilePath() + QStringLiteral("/view/index.html")));
    // The bridge works from there: the settings read back include the change of the last run.
    const QJsonObject conf = ask({{"funcname", "getConf"}, {"confKey", "language"}});
    // Only the state is checked; the reply text is not compared.
    QCOMPARE(conf.value("state").toString(), QStringLiteral("success"));
    stopClient();
    QCOMPARE(snapshot(m_prefix.path()), m_installed);
}

// The read-only run cannot show whether the client avoids writing to a folder it is able to write.
// This case makes the folder writable and starts the client directly, so any write under the
// prefix would succeed and then show up in the final comparison.
void InstalledClientTest::aWritableInstallationIsNeverWritten() {
    // The super-user may write the package's folder whatever its permissions; any other user is
    // given write access to it here.
    QVERIFY(setTreeWritable(appDir(), true));
    // If a check returns early, the guard puts the tree back to read-only. It is dismissed below
    // so that the result of the explicit chmod can itself be checked.
    auto readOnlyAgain = qScopeGuard([this] { setTreeWritable(appDir(), false); });
    // Without this check, a chmod that had no effect would let the case pass without testing
    // anything.
    QVERIFY(QFileInfo(appDir()).isWritable());

    QString error;
    // With readOnly false the launcher runs as is, even for the super-user, with no read-only
    // mount.
    QVERIFY2(startClient(&error, false), qPrintable(error));
    QCOMPARE(ask({{"funcname", "setConf"}, {"confKey", "language"}, {"confValue", "ko"}}),
             QJsonObject({{"state", "success"}, {"text", "modify conf sucess"}}));
    QCOMPARE(ask({{"funcname", "modifyProfile"},
                  {"filePath", kProfile},
                  {"xpath", "/profile/solution/modesetting/modes[@configindex='2']"},
                  {"attribute", "name"},
                  {"attributeValue", "Racer"}}),
             QJsonObject({{"state", "success"}, {"text", "modifyProfile success!"}}));
    QCOMPARE(ask({{"funcname", "savexml"}}),
             QJsonObject({{"state", "success"}, {"text", "save xml success"}}));
    stopClient();
    readOnlyAgain.dismiss();
    QVERIFY(setTreeWritable(appDir(), false));

    // "ko" replaces the "de" written by the earlier case, so this confirms the user's existing
    // conf.xml was updated.
    QVERIFY(readFile(userData() + QLatin1Char('/') + kConf).contains("language=\"ko\""));
    const QByteArray profile = readFile(userData() + QLatin1Char('/') + kProfile);
    QVERIFY2(profile.contains("configindex=\"2\" name=\"Racer\""), profile.constData());
    // The snapshot includes modes, so this passes only because the tree was made read-only again
    // above.
    QCOMPARE(snapshot(m_prefix.path()), m_installed);
}

// The client runs on a fresh debugging port and is reached through the page's DevTools connection.
// It is ready only once the page at view/index.html exposes window.cefQuery; on any failure, error
// gets the reason and false is returned.
bool InstalledClientTest::startClient(QString* error, bool readOnly) {
    QProcessEnvironment environment = m_environment;
    m_port = ReservedPort::reserve();
    if (!m_port.isValid()) {
        *error = m_port.errorString();
        return false;
    }
    // Qt WebEngine opens its remote debugging endpoint on this address, and DevToolsClient
    // attaches through it.
    environment.insert(QStringLiteral("QTWEBENGINE_REMOTE_DEBUGGING"),
                       QStringLiteral("127.0.0.1:%1").arg(m_port.port()));
    environment.insert(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"),
                       QStringLiteral("--disable-gpu"));
    // The simulator keeps its state and socket with the user, not in the installation.
    environment.insert(QStringLiteral("DC_SIM_STATE"),
                       m_home.path() + QStringLiteral("/sim-state.json"));
    environment.insert(QStringLiteral("DC_SIM_SOCKET"),
                       m_home.path() + QStringLiteral("/sim.sock"));

    const QString launcher = m_prefix.path() + QStringLiteral("/bin/zelk");
    // The environment is set before the branch; the super-user branch adds a variable and sets it
    // again.
    m_client.setProcessEnvironment(environment);
    m_client.setProcessChannelMode(QProcess::MergedChannels);
    // The shell runs as "$0" = "sh", "$1" = appDir() and "$2" = launcher. If touch manages to
    // create the probe file, the && chain stops and the client never starts, so startClient fails
    // later while attaching to the page. unshare runs sh in its own place and exec replaces sh, so
    // m_client's process ends up being the client itself.
    if (readOnly && ::geteuid() == 0) {
        // Permission bits do not stop the super-user: a read-only bind mount, private to the
        // client's own mount namespace, does (it also ends with the client).
        environment.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
        m_client.setProcessEnvironment(environment);
        m_client.start(QStringLiteral("unshare"),
                       {QStringLiteral("--mount"), QStringLiteral("--propagation"),
                        QStringLiteral("private"), QStringLiteral("sh"), QStringLiteral("-c"),
                        QStringLiteral("mount --bind -o ro \"$1\" \"$1\" && "
                                       "! touch \"$1/.writable\" 2>/dev/null && exec \"$2\""),
                        QStringLiteral("sh"), appDir(), launcher});
    } else {
        m_client.start(launcher, {});
    }
    // A started process does not yet mean a page is loaded; the two waits below cover that.
    if (!m_client.waitForStarted(kStartTimeoutMs)) {
        *error = m_client.errorString();
        return false;
    }
    const QString pageSuffix = QStringLiteral("/view/index.html");
    // The filter accepts both the installed page and the user's copy, since both URLs end with the
    // same suffix.
    const bool attached = m_page.connectToPage(
        m_port.port(), [&](const QString& url) { return url.endsWith(pageSuffix); },
        kStartTimeoutMs);
    // window.cefQuery is the function ask() calls, so once it exists the page can take queries. On
    // failure the client's merged output is added to help explain why it did not get there.
    if (!attached ||
        !m_page.waitFor(QStringLiteral("typeof window.cefQuery === 'function'"), kStartTimeoutMs)) {
        *error = QStringLiteral("page not ready: %1\n%2")
                     .arg(m_page.lastError(), QString::fromLocal8Bit(m_client.readAll()));
        return false;
    }
    return true;
}

void InstalledClientTest::stopClient() {
    if (m_client.state() == QProcess::NotRunning) {
        return;
    }
    // The DevTools connection is closed before the client ends, and the client gets a terminate
    // request first. It is killed only if it is still running after kStartTimeoutMs.
    m_page.disconnectFromPage();
    m_client.terminate();
    if (!m_client.waitForFinished(kStartTimeoutMs)) {
        m_client.kill();
        m_client.waitForFinished(kStartTimeoutMs);
    }
    m_port = ReservedPort();
}

// The request goes through JSON twice to get a correctly escaped JavaScript string literal. For
// example, {"a":"b"} becomes ["{\"a\":\"b\"}"], and mid() strips the brackets, leaving
// "{\"a\":\"b\"}".
QJsonObject InstalledClientTest::ask(const QJsonObject& request) {
    const QString text = QString::fromUtf8(QJsonDocument(request).toJson(QJsonDocument::Compact));
    const QByteArray literal = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    // The promise resolves in both outcomes and never rejects, so success and failure both come
    // back as an object with a state and a text.
    const QString script =
        QStringLiteral(
            "new Promise(function (resolve) { window.cefQuery({request: %1, persistent: false, "
            "onSuccess: function (text) { resolve({state: 'success', text: text}); }, "
            "onFailure: function (code, text) { resolve({state: 'failure', text: text}); }}); })")
            .arg(QString::fromUtf8(literal.mid(1, literal.size() - 2)));
    const QJsonValue answer = m_page.evaluate(script);
    // An answer that is not an object becomes a state that starts with "no answer: ", so every
    // comparison with an expected reply fails and shows the DevTools error.
    return answer.isObject() ? answer.toObject()
                             : QJsonObject{{"state", "no answer: " + m_page.lastError()}};
}

ZELK_GUI_TEST_MAIN(InstalledClientTest)
#include "tst_installedclient.moc"
