// A program with the crash handler crashes: one dump, readable by lldb and by the reporter's
// reader, and the reporter started with the reporter path and the dump path.
#include "CrashTestTools.h"
#include "crash/CrashReport.h"
#include "crash/MinidumpReader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

namespace {

constexpr int kTimeoutMs = 30000;

struct CrashRun {
    bool ok = false;
    int signal = 0;  // the signal that ended the program
    QString dumpPath;
    QString reporterRecord;
    QString stdErr;
};

}  // namespace

class CrashDumpTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void crashLeavesOneDump_data();
    void crashLeavesOneDump();
    void dumpHoldsEveryThreadAndModule();
    void reporterThatCannotStartIsReported();
    void stackOverflowOnTheMainThreadLeavesOneDump();
    void previousHandlerStillRuns();

private:
    CrashRun crash(
        const QString& mode, int idleThreads, int killWith = 0, const QString& reporter = QString(),
        const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());

    QTemporaryDir m_root;
    int m_runs = 0;
};

void CrashDumpTest::initTestCase() {
    QVERIFY(m_root.isValid());
    QVERIFY2(QFileInfo(QStringLiteral(CRASH_VICTIM)).isExecutable(), CRASH_VICTIM);
}

// Runs the victim in a fresh dump folder with a recording reporter; kills it with killWith once
// it is ready when given.
CrashRun CrashDumpTest::crash(const QString& mode, int idleThreads, int killWith,
                              const QString& reporter, const QProcessEnvironment& environment) {
    CrashRun run;
    const QString folder = m_root.filePath(QStringLiteral("run%1").arg(++m_runs));
    if (!QDir().mkpath(folder + QStringLiteral("/dumps"))) {
        return run;
    }
    run.reporterRecord = folder + QStringLiteral("/reporter-argv.txt");
    QString reporterPath = reporter;
    if (reporterPath.isEmpty()) {
        reporterPath = folder + QStringLiteral("/FakeReporter");
        if (!writeRecordingReporter(reporterPath, run.reporterRecord)) {
            return run;
        }
    }
    QProcess victim;
    victim.setProcessEnvironment(environment);
    victim.start(QStringLiteral(CRASH_VICTIM), {folder + QStringLiteral("/dumps"), reporterPath,
                                                mode, QString::number(idleThreads)});
    if (!victim.waitForStarted(kTimeoutMs)) {
        return run;
    }
    if (killWith != 0) {
        if (!victim.waitForReadyRead(kTimeoutMs) || !victim.readLine().startsWith("ready")) {
            return run;
        }
        ::kill(static_cast<pid_t>(victim.processId()), killWith);
    }
    if (!victim.waitForFinished(kTimeoutMs)) {
        return run;
    }
    // The signal that ended the program; the negated exit code when it exited by itself.
    run.signal =
        victim.exitStatus() == QProcess::CrashExit ? victim.exitCode() : -victim.exitCode();
    run.stdErr = QString::fromLocal8Bit(victim.readAllStandardError());
    const QStringList dumps = dumpFiles(folder + QStringLiteral("/dumps"));
    if (dumps.size() == 1) {
        run.dumpPath = folder + QStringLiteral("/dumps/") + dumps.first();
    }
    run.ok = dumps.size() == 1;
    return run;
}

void CrashDumpTest::crashLeavesOneDump_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("killWith");
    QTest::addColumn<int>("expectedSignal");
    QTest::addColumn<QString>("signalText");
    QTest::addColumn<QString>("crashingFunction");
    QTest::newRow("null pointer written on a second thread")
        << "null-on-thread" << 0 << int(SIGSEGV) << "SIGSEGV"
        << "crashOnWorkerThread";
    QTest::newRow("abort on the main thread") << "abort" << 0 << int(SIGABRT) << "SIGABRT"
                                              << "abortOnMainThread";
    QTest::newRow("SIGSEGV sent from outside")
        << "wait" << int(SIGSEGV) << int(SIGSEGV) << "SIGSEGV"
        << "(idle|main)";
    QTest::newRow("SIGBUS sent from outside") << "wait" << int(SIGBUS) << int(SIGBUS) << "SIGBUS"
                                              << "(idle|main)";
}

void CrashDumpTest::crashLeavesOneDump() {
    QFETCH(QString, mode);
    QFETCH(int, killWith);
    QFETCH(int, expectedSignal);
    QFETCH(QString, signalText);
    QFETCH(QString, crashingFunction);

    const CrashRun run = crash(mode, 2, killWith);
    QVERIFY2(run.ok, qPrintable(run.stdErr));
    // The program still ends by its own signal, as without a handler.
    QCOMPARE(run.signal, expectedSignal);
    QVERIFY(QFileInfo(run.dumpPath)
                .fileName()
                .contains(QRegularExpression(
                    "^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}"
                    "\\.dmp$")));

    // The reporter: its own path, then the dump's path; nothing else.
    const QString reporter = QFileInfo(run.reporterRecord).absolutePath() + "/FakeReporter";
    QTRY_VERIFY_WITH_TIMEOUT(!recordedReporterArguments(run.reporterRecord).isEmpty(), kTimeoutMs);
    QCOMPARE(recordedReporterArguments(run.reporterRecord), QStringList({reporter, run.dumpPath}));

    QString error;
    const QString lldb = lldbCrashView(run.dumpPath, signalText, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY2(lldb.contains(
                 QRegularExpression(QStringLiteral("crash_victim`.*%1").arg(crashingFunction))),
             qPrintable(lldb));
}

void CrashDumpTest::dumpHoldsEveryThreadAndModule() {
    const int idleThreads = 5;
    const CrashRun run = crash(QStringLiteral("null-on-thread"), idleThreads);
    QVERIFY2(run.ok, qPrintable(run.stdErr));
    QString error;
    const std::optional<Minidump> dump = MinidumpReader::readFile(run.dumpPath, &error);
    QVERIFY2(dump, qPrintable(error));
    QVERIFY(dump->crash);
    QCOMPARE(dump->crash->signal, quint32(SIGSEGV));
    QCOMPARE(dump->crash->code, quint32(1));  // SEGV_MAPERR: nothing is mapped at address 0
    QCOMPARE(dump->crash->address, quint64(0));
    QCOMPARE(dump->platform, quint32(0x8201));
    QVERIFY(dump->processorCount >= 1);

    // The main thread, the idle ones and the crashing one, each with its stack.
    QCOMPARE(dump->threads.size(), idleThreads + 2);
    QCOMPARE(dump->threads.first().id, dump->crash->threadId);
    for (const MinidumpThread& thread : dump->threads) {
        QVERIFY(thread.stackSize > 0);
        QVERIFY(thread.stackPointer >= thread.stackStart);
        QVERIFY(thread.stackPointer < thread.stackStart + thread.stackSize);
    }

    const MinidumpModule* program = dump->moduleAt(dump->crash->instructionPointer);
    QVERIFY(program);
    QCOMPARE(program->path, QFileInfo(QStringLiteral(CRASH_VICTIM)).canonicalFilePath());
    QCOMPARE(program->buildId.toHex(), fileBuildId(QStringLiteral(CRASH_VICTIM)).toHex());
    QVERIFY(!program->buildId.isEmpty());
    bool sawLibc = false;
    for (const MinidumpModule& module : dump->modules) {
        sawLibc = sawLibc || QFileInfo(module.path).fileName() == QLatin1String("libc.so.6");
        QVERIFY2(QFileInfo::exists(module.path), qPrintable(module.path));
    }
    QVERIFY(sawLibc);

    // The process's text files come along, except its environment.
    for (const quint32 stream : {0x47670003u, 0x47670004u, 0x47670006u, 0x47670009u}) {
        QVERIFY2(dump->streamTypes.contains(stream), qPrintable(QString::number(stream, 16)));
    }
    QVERIFY(!dump->streamTypes.contains(0x47670007u));
    QVERIFY(dump->commandLine.startsWith(QFile::encodeName(QStringLiteral(CRASH_VICTIM)) + '\0'));
}

void CrashDumpTest::reporterThatCannotStartIsReported() {
    const CrashRun run = crash(QStringLiteral("abort"), 0, 0, m_root.filePath("NoSuchReporter"));
    QVERIFY2(run.ok, qPrintable(run.stdErr));
    QCOMPARE(run.signal, int(SIGABRT));
    // ENOENT, told before the program ends; the dump is there all the same.
    QVERIFY2(run.stdErr.contains(QStringLiteral("CreateProcess failed (2).\n")),
             qPrintable(run.stdErr));
}

// The handler runs on its own stack, so even an exhausted stack leaves a dump.
void CrashDumpTest::stackOverflowOnTheMainThreadLeavesOneDump() {
    const CrashRun run = crash(QStringLiteral("overflow"), 0);
    QVERIFY2(run.ok, qPrintable(run.stdErr));
    QCOMPARE(run.signal, int(SIGSEGV));
    QString error;
    const std::optional<Minidump> dump = MinidumpReader::readFile(run.dumpPath, &error);
    QVERIFY2(dump && dump->crash, qPrintable(error));
    const MinidumpModule* module = dump->moduleAt(dump->crash->instructionPointer);
    QVERIFY(module);
    QCOMPARE(module->path, QFileInfo(QStringLiteral(CRASH_VICTIM)).canonicalFilePath());
    QVERIFY(dump->threads.first().stackSize > 0);
}

// A handler that was there before still gets the signal once the dump is written.
void CrashDumpTest::previousHandlerStillRuns() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("CRASH_VICTIM_PREVIOUS_HANDLER"), QStringLiteral("1"));
    const CrashRun run = crash(QStringLiteral("null-on-thread"), 0, 0, QString(), environment);
    QVERIFY2(run.ok, qPrintable(run.stdErr));
    QCOMPARE(run.signal, -42);
    QVERIFY2(run.stdErr.contains(QStringLiteral("previous handler\n")), qPrintable(run.stdErr));
    QTRY_VERIFY_WITH_TIMEOUT(!recordedReporterArguments(run.reporterRecord).isEmpty(), kTimeoutMs);
}

QTEST_GUILESS_MAIN(CrashDumpTest)
#include "tst_crashdump.moc"
