// The real client killed by a fatal signal from outside: one dump in its application directory,
// readable by lldb, and CrashReporter started with the reporter path and the dump path.
#include "BuiltClientAppDir.h"
#include "CrashTestTools.h"
#include "RunningClient.h"
#include "TestEnvironment.h"
#include "crash/MinidumpReader.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QtTest>

#include <csignal>
#include <memory>

namespace {

// 60 s; used both to poll for the client's end and to wait for the reporter.
constexpr int kTimeoutMs = 60000;

std::unique_ptr<ClientAppDir> appDir() {
    ClientAppDir::Options options;
    options.simConfigFile = QStringLiteral(DC_SIM_SHIPPED_CONFIG);
    return builtClientAppDir(options);
}

// The process running this executable path; 0 when none does.
pid_t processOf(const QString& executable) {
    // Entries that are not numbers, such as /proc/self, are skipped by the toInt check. The first
    // process whose exe link resolves to executable wins, so executable must be the resolved path.
    QDirIterator it(QStringLiteral("/proc"), QDir::Dirs | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        const QString entry = it.next();
        bool numeric = false;
        const int pid = it.fileName().toInt(&numeric);
        if (numeric && QFileInfo(entry + QStringLiteral("/exe")).symLinkTarget() == executable) {
            return pid;
        }
    }
    return 0;
}

// Starts the client and sends its process the signal, as another program would; waits for its end.
void crashFromOutside(RunningClient& client, const QString& executable, int signal) {
    // A failed QVERIFY here only returns from this helper, which is why each caller checks
    // QTest::currentTestFailed afterwards.
    QString error;
    QVERIFY2(client.start(&error), qPrintable(error));
    const pid_t pid = processOf(executable);
    QVERIFY(pid > 0);
    // kill delivers the signal the way another program would, so the dump has no fault address.
    QCOMPARE(::kill(pid, signal), 0);
    QTRY_VERIFY_WITH_TIMEOUT(!client.isRunning(), kTimeoutMs);
}

}  // namespace

class ClientCrashTest : public QObject {
    Q_OBJECT

private slots:
    void signalFromOutsideLeavesOneDump_data();
    void signalFromOutsideLeavesOneDump();
    void switchedOffHandlerLeavesNoDump();
};

void ClientCrashTest::signalFromOutsideLeavesOneDump_data() {
    QTest::addColumn<int>("signal");
    QTest::addColumn<QString>("signalText");
    // Each row supplies the signal number to send and the name lldb and the report print for it.
    QTest::newRow("SIGSEGV") << int(SIGSEGV) << "SIGSEGV";
    QTest::newRow("SIGABRT") << int(SIGABRT) << "SIGABRT";
}

void ClientCrashTest::signalFromOutsideLeavesOneDump() {
    QFETCH(int, signal);
    QFETCH(QString, signalText);
    std::unique_ptr<ClientAppDir> dir = appDir();
    QVERIFY2(dir->isValid(), qPrintable(dir->errorString()));
    const QString appPath = dir->path();
    // The recording script takes CrashReporter's place in the app directory, so the client starts
    // it.
    const QString reporter = appPath + QStringLiteral("/CrashReporter");
    const QString record = dir->rootPath() + QStringLiteral("/reporter-argv.txt");
    QVERIFY(writeRecordingReporter(reporter, record));
    const QString executable = dir->executable();

    // Ownership of dir moves to the client; appPath and executable were read from it beforehand
    // for that reason.
    RunningClient client(std::move(dir));
    crashFromOutside(client, executable, signal);
    if (QTest::currentTestFailed())
        return;
    QString error;

    const QStringList dumps = dumpFiles(appPath);
    QCOMPARE(dumps.size(), 1);
    const QString dumpPath = appPath + QLatin1Char('/') + dumps.first();
    // The reporter runs on its own, so the test polls until its record ends with "end".
    QTRY_VERIFY_WITH_TIMEOUT(!recordedReporterArguments(record).isEmpty(), kTimeoutMs);
    QCOMPARE(recordedReporterArguments(record), QStringList({reporter, dumpPath}));

    const QString lldb = lldbCrashView(dumpPath, signalText, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));

    const std::optional<Minidump> dump = MinidumpReader::readFile(dumpPath, &error);
    QVERIFY2(dump, qPrintable(error));
    QVERIFY(dump->crash);
    QCOMPARE(dump->crash->signal, quint32(signal));
    QVERIFY2(dump->threads.size() > 4, "the engine's threads are missing");
    bool sawClient = false;
    for (const MinidumpModule& module : dump->modules) {
        if (module.path == executable) {
            sawClient = true;
            // Hex strings give a readable difference when the build ids do not match.
            QCOMPARE(module.buildId.toHex(), fileBuildId(executable).toHex());
        }
    }
    QVERIFY(sawClient);

    // The reporter itself turns the client's dump into its report.
    QProcess reporterRun;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets the real reporter run without a display.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    reporterRun.setProcessEnvironment(environment);
    reporterRun.start(QStringLiteral(CRASH_REPORTER), {dumpPath});
    QVERIFY(reporterRun.waitForFinished(kTimeoutMs));
    QCOMPARE(reporterRun.exitCode(), 0);
    QFile report(dumpPath + QStringLiteral(".txt"));
    QVERIFY(report.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(report.readAll());
    // For SIGSEGV the report must contain "Signal: SIGSEGV (11)".
    QVERIFY2(text.contains(QStringLiteral("Signal: %1 (%2)").arg(signalText).arg(signal)),
             qPrintable(text));
    QVERIFY2(
        text.contains(QStringLiteral("Fault address: none (the signal was sent by a process)")),
        qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("  %1\n").arg(executable)), qPrintable(text));
}

void ClientCrashTest::switchedOffHandlerLeavesNoDump() {
    // The variable is set only around building the app directory and removed right after, so the
    // test process does not keep it.
    qputenv("ZELK_NO_CRASH_HANDLER", "1");
    std::unique_ptr<ClientAppDir> dir = appDir();
    qunsetenv("ZELK_NO_CRASH_HANDLER");
    QVERIFY2(dir->isValid(), qPrintable(dir->errorString()));
    const QString appPath = dir->path();
    const QString record = dir->rootPath() + QStringLiteral("/reporter-argv.txt");
    QVERIFY(writeRecordingReporter(appPath + QStringLiteral("/CrashReporter"), record));
    const QString executable = dir->executable();

    RunningClient client(std::move(dir));
    crashFromOutside(client, executable, SIGSEGV);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(dumpFiles(appPath).isEmpty());
    QVERIFY(!QFile::exists(record));
}

ZELK_GUI_TEST_MAIN(ClientCrashTest)
#include "tst_clientcrash.moc"
