// CrashReporter: the text report of a real dump, a clear refusal of broken dumps, and the window's
// two buttons.
#include "CrashReportWindow.h"
#include "CrashTestTools.h"
#include "crash/MinidumpFormat.h"
#include "crash/MinidumpReader.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include <cstring>
#include <functional>

namespace {

// Upper bound, in milliseconds, for every wait on a child process and for polling the restarted
// client.
constexpr int kTimeoutMs = 30000;

// Outcome of one reporter run. exitCode stays -1 when the process did not finish within the
// timeout or did not exit normally, so a hang or crash never matches an expected 0, 1 or 2.
struct ReporterRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// Receives the URLs the window asks the desktop to open.
class UrlSink : public QObject {
    Q_OBJECT
public:
    // Every URL passed to open(), in call order; the folder test compares this list with exactly
    // one expected URL.
    QList<QUrl> opened;
public slots:
    // Must stay a slot, because QDesktopServices::setUrlHandler invokes it by its name "open".
    void open(const QUrl& url) { opened << url; }
};

// Copies sizeof(T) bytes at offset into a value, so no unaligned pointer into the byte array is
// dereferenced; the caller must keep offset + sizeof(T) within bytes.
template <typename T>
T readAt(const QByteArray& bytes, quint32 offset) {
    T value{};
    std::memcpy(&value, bytes.constData() + offset, sizeof value);
    return value;
}

// Overwrites sizeof(T) bytes at offset in place, with the same bound rule as readAt; used to
// change one field of a copied dump.
template <typename T>
void writeAt(QByteArray& bytes, quint32 offset, const T& value) {
    std::memcpy(bytes.data() + offset, &value, sizeof value);
}

// The offset of the stream's data, from the directory.
quint32 streamOffset(const QByteArray& bytes, quint32 type) {
    // Walks header.streamCount directory entries laid back to back from streamDirectoryRva and
    // returns the rva of the first entry of the wanted type. 0 means not found; no real stream can
    // start there, since the header occupies offset 0.
    const auto header = readAt<minidump::Header>(bytes, 0);
    for (quint32 i = 0; i < header.streamCount; ++i) {
        const auto entry = readAt<minidump::Directory>(
            bytes, header.streamDirectoryRva + i * sizeof(minidump::Directory));
        if (entry.streamType == type) {
            return entry.location.rva;
        }
    }
    return 0;
}

}  // namespace

// Runs the real CrashReporter binary as a child process against one dump made in initTestCase, and
// drives CrashReportWindow directly in this process for the button tests.
class CrashReporterTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void reportOfARealDump();
    void brokenDumpsAreRefused_data();
    void brokenDumpsAreRefused();
    void everyTruncationIsRefused();
    void wrongUsage();
    void restartButtonStartsTheClient();
    void restartOfAMissingClientKeepsTheWindow();
    void folderButtonOpensTheDumpFolder();

private:
    ReporterRun runReporter(const QStringList& arguments);

    // Holds the application copy, the dumps folder and every file the tests write; it is removed
    // together with the test object.
    QTemporaryDir m_root;
    QString m_appDir;
    QString m_reporter;
    QString m_dumpPath;
    // Bytes of the real dump; the corruption and truncation tests start from copies of it and
    // never alter it.
    QByteArray m_dump;
};

void CrashReporterTest::initTestCase() {
    QVERIFY(m_root.isValid());
    // A copy of the reporter in an application directory of its own, with a known version.
    m_appDir = m_root.filePath(QStringLiteral("app"));
    QVERIFY(QDir().mkpath(m_appDir + QStringLiteral("/Resources/profiles")));
    m_reporter = m_appDir + QStringLiteral("/CrashReporter");
    // The copy runs from m_appDir, beside Resources/profiles/conf.xml; the version 9.8.7 written
    // below must reappear as the report's client version line.
    QVERIFY(QFile::copy(QStringLiteral(CRASH_REPORTER), m_reporter));
    QFile conf(m_appDir + QStringLiteral("/Resources/profiles/conf.xml"));
    QVERIFY(conf.open(QIODevice::WriteOnly));
    conf.write(
        "<?xml version=\"1.0\"?>\n<root>\n\t<conf deviceId=\"x\"/>\n"
        "\t<client autoStart=\"false\" version=\"9.8.7\" />\n</root>\n");
    conf.close();

    const QString dumps = m_root.filePath(QStringLiteral("dumps"));
    QVERIFY(QDir().mkpath(dumps));
    // The victim must die by a signal and leave exactly one dump in the folder; that single file
    // becomes the shared input of all later tests.
    QProcess victim;
    victim.start(QStringLiteral(CRASH_VICTIM),
                 {dumps, QStringLiteral("/nonexistent/reporter"), "null-on-thread", "1"});
    QVERIFY(victim.waitForFinished(kTimeoutMs));
    QCOMPARE(victim.exitStatus(), QProcess::CrashExit);
    const QStringList files = dumpFiles(dumps);
    QCOMPARE(files.size(), 1);
    m_dumpPath = dumps + QLatin1Char('/') + files.first();
    QFile file(m_dumpPath);
    QVERIFY(file.open(QIODevice::ReadOnly));
    m_dump = file.readAll();
}

ReporterRun CrashReporterTest::runReporter(const QStringList& arguments) {
    ReporterRun run;
    QProcess reporter;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets the reporter's Qt GUI start without a display.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    reporter.setProcessEnvironment(environment);
    reporter.start(m_reporter, arguments);
    if (reporter.waitForFinished(kTimeoutMs) && reporter.exitStatus() == QProcess::NormalExit) {
        run.exitCode = reporter.exitCode();
    }
    // Output is read even after a timeout, so the assertion messages can show whatever the
    // reporter wrote.
    run.out = QString::fromLocal8Bit(reporter.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(reporter.readAllStandardError());
    return run;
}

void CrashReporterTest::reportOfARealDump() {
    const ReporterRun run = runReporter({m_dumpPath});
    // The report must exist beside the dump, named as the dump plus .txt, once the reporter exits
    // with 0.
    QCOMPARE(run.exitCode, 0);
    QFile file(m_dumpPath + QStringLiteral(".txt"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString report = QString::fromUtf8(file.readAll());

    QString error;
    // The dump is parsed here as well, so the expected lines are built from the same instruction
    // pointer and module the reporter should find; the crash must lie in the victim binary itself.
    const std::optional<Minidump> dump = MinidumpReader::parse(m_dump, &error);
    QVERIFY2(dump && dump->crash, qPrintable(error));
    const QString victim = QFileInfo(QStringLiteral(CRASH_VICTIM)).canonicalFilePath();
    const MinidumpModule* module = dump->moduleAt(dump->crash->instructionPointer);
    QVERIFY(module);
    QCOMPARE(module->path, victim);

    // Lines are matched whole, so a value followed by extra text fails.
    const QStringList lines = report.split(QLatin1Char('\n'));
    QVERIFY2(lines.contains(QStringLiteral("Client version: 9.8.7")), qPrintable(report));
    QVERIFY2(lines.contains(QStringLiteral("Signal: SIGSEGV (11), code 1")), qPrintable(report));
    QVERIFY2(lines.contains(QStringLiteral("Fault address: 0x0000000000000000")),
             qPrintable(report));
    // Example: a pointer 0x55d0c0001234 in a module based at 0x55d0c0000000 must give "Instruction
    // pointer: 0x000055d0c0001234 = <victim> + 0x1234", with the pointer padded to 16 hex digits
    // and the offset unpadded.
    QVERIFY2(lines.contains(QStringLiteral("Instruction pointer: 0x%1 = %2 + 0x%3")
                                .arg(dump->crash->instructionPointer, 16, 16, QLatin1Char('0'))
                                .arg(victim)
                                .arg(dump->crash->instructionPointer - module->base, 0, 16)),
             qPrintable(report));
    const QString buildId = QString::fromLatin1(fileBuildId(QStringLiteral(CRASH_VICTIM)).toHex());
    QVERIFY(!buildId.isEmpty());
    // One module line has a two-space indent, start and end addresses of 16 hex digits each, the
    // build id read from the victim file, and its path. The path is escaped because it may hold
    // regex characters, and MultilineOption lets ^ and $ match at each line.
    QVERIFY2(report.contains(
                 QRegularExpression(QStringLiteral("^  0x[0-9a-f]{16}-0x[0-9a-f]{16}  %1  %2$")
                                        .arg(buildId, QRegularExpression::escape(victim)),
                                    QRegularExpression::MultilineOption)),
             qPrintable(report));
}

void CrashReporterTest::brokenDumpsAreRefused_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");
    using namespace minidump;
    // Each row is a copy of the real dump with one change, so every other part still parses and
    // the reported reason comes from that change alone.
    const QByteArray good = m_dump;
    const auto changed = [&good](const std::function<void(QByteArray&)>& change) {
        QByteArray bytes = good;
        change(bytes);
        return bytes;
    };
    // The rows below patch these streams in place; a missing stream would make them write at
    // offset 0, so all three must be found.
    const quint32 threads = streamOffset(good, kThreadListStream);
    const quint32 modules = streamOffset(good, kModuleListStream);
    const quint32 system = streamOffset(good, kSystemInfoStream);
    QVERIFY(threads != 0 && modules != 0 && system != 0);

    // The reason column holds a fragment the error message must contain, not the whole message.
    QTest::newRow("empty file") << QByteArray() << "file header at offset 0";
    QTest::newRow("not a minidump") << changed([](QByteArray& b) {
        b.replace(0, 4,
                  "\x7f"
                  "ELF");
    }) << "signature \"MDMP\"";
    // 60 bytes leave the header whole, and the expected reason places the failure in the stream
    // directory.
    QTest::newRow("cut inside the stream directory") << good.left(60) << "stream directory";
    QTest::newRow("cut in half") << good.left(good.size() / 2) << "lies outside the file";
    // In the minidump header, offset 12 holds the directory rva and offset 8 the stream count;
    // both rows make the directory reach past the end of the file.
    QTest::newRow("stream directory beyond the end")
        << changed([](QByteArray& b) { writeAt<quint32>(b, 12, 0xfffffff0u); })
        << "stream directory";
    QTest::newRow("four billion streams")
        << changed([](QByteArray& b) { writeAt<quint32>(b, 8, 0xffffffffu); })
        << "stream directory";
    // The first 32-bit word of the thread list is its entry count; 1000000 is refused outright,
    // while 900 fails the check that the entries fit in the stream.
    QTest::newRow("a million threads")
        << changed([threads](QByteArray& b) { writeAt<quint32>(b, threads, 1000000u); })
        << "thread list claims 1000000 entries";
    QTest::newRow("more threads than the stream holds")
        << changed([threads](QByteArray& b) { writeAt<quint32>(b, threads, 900u); })
        << "thread list of 900 entries does not fit";
    // threads + 4 skips that count to reach the first Thread entry, whose fields are addressed
    // with offsetof.
    QTest::newRow("thread context outside the file") << changed([threads](QByteArray& b) {
        writeAt<quint32>(b, threads + 4 + offsetof(Thread, threadContext.rva), 0xfffffff0u);
    }) << "thread context";
    // A 16-byte context lies inside the file but is smaller than the x86-64 register context the
    // reader needs.
    QTest::newRow("thread context too small") << changed([threads](QByteArray& b) {
        writeAt<quint32>(b, threads + 4 + offsetof(Thread, threadContext.dataSize), 16u);
    }) << "fewer than an x86-64 context";
    QTest::newRow("thread stack outside the file") << changed([threads](QByteArray& b) {
        writeAt<quint32>(b, threads + 4 + offsetof(Thread, stack.memory.rva), 0xffffff00u);
    }) << "stack of thread";
    QTest::newRow("module name outside the file") << changed([modules](QByteArray& b) {
        writeAt<quint32>(b, modules + 4 + offsetof(Module, moduleNameRva), 0xfffffff0u);
    }) << "module name";
    // The name rva points at a string whose first 32-bit word is its byte length; minidump names
    // are UTF-16, so an odd length such as 7 cannot hold whole characters.
    QTest::newRow("module name of odd length") << changed([modules](QByteArray& b) {
        const quint32 name = readAt<quint32>(b, modules + 4 + offsetof(Module, moduleNameRva));
        writeAt<quint32>(b, name, 7u);
    }) << "invalid length 7";
    QTest::newRow("build id record beyond the end") << changed([modules](QByteArray& b) {
        writeAt<quint32>(b, modules + 4 + offsetof(Module, cvRecord.dataSize), 0x7fffffffu);
    }) << "build id record";
    // The first 16 bits of the system info stream hold the processor architecture; any value other
    // than x86-64 is refused.
    QTest::newRow("another processor architecture")
        << changed([system](QByteArray& b) { writeAt<quint16>(b, system, 5); }) << "not x86-64";
}

void CrashReporterTest::brokenDumpsAreRefused() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    // Each row writes its own file, named after the data tag, so rows never share an input file.
    const QString path =
        m_root.filePath(QStringLiteral("broken-%1.dmp").arg(QTest::currentDataTag()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
    file.close();

    const ReporterRun run = runReporter({path});
    // A refused dump must give exit code 1, the fixed stderr prefix naming the file, the row's
    // reason, and no .txt report.
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.startsWith(
                 QStringLiteral("CrashReporter: %1 is not a usable crash dump: ").arg(path)),
             qPrintable(run.err));
    QVERIFY2(run.err.contains(reason), qPrintable(run.err));
    QVERIFY(!QFile::exists(path + QStringLiteral(".txt")));
}

// Whatever the length a dump is cut to, the reader refuses it instead of reading past the end.
void CrashReporterTest::everyTruncationIsRefused() {
    // About 2000 prefixes are tried: a 1,000,000-byte dump gives a step of 500, and a dump under
    // 4000 bytes gives step 1, so every length is tested. Length 0 is included; the full length
    // never is.
    const int step = qMax(1, static_cast<int>(m_dump.size() / 2000));
    for (int length = 0; length < m_dump.size(); length += step) {
        QString error;
        const QByteArray cut = m_dump.left(length);
        // The reader is called directly, without a process, and must both fail and give a reason;
        // the failing length is the assertion message.
        QVERIFY2(!MinidumpReader::parse(cut, &error), qPrintable(QString::number(length)));
        QVERIFY(!error.isEmpty());
    }
}

void CrashReporterTest::wrongUsage() {
    // No argument is a usage error (2), while a file that cannot be opened counts as an unusable
    // dump (1).
    QCOMPARE(runReporter({}).exitCode, 2);
    const ReporterRun missing = runReporter({m_root.filePath(QStringLiteral("none.dmp"))});
    QCOMPARE(missing.exitCode, 1);
    QVERIFY2(missing.err.contains(QStringLiteral("cannot open")), qPrintable(missing.err));
}

void CrashReporterTest::restartButtonStartsTheClient() {
    const QString client = m_root.filePath(QStringLiteral("fake-zelk"));
    const QString record = m_root.filePath(QStringLiteral("fake-zelk-started.txt"));
    // The test expects the program written at client to leave in record the argument list it was
    // started with.
    QVERIFY(writeRecordingReporter(client, record));
    CrashReportWindow window(QStringLiteral("report"), m_dumpPath, client);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The spy must exist before the click, since a failure is signalled during click().
    QSignalSpy failures(&window, &CrashReportWindow::restartFailed);
    window.restartButton()->click();
    QCOMPARE(failures.count(), 0);
    // The client starts asynchronously, so the record is polled until it matches; after a
    // successful start the window is hidden.
    QTRY_COMPARE_WITH_TIMEOUT(recordedReporterArguments(record), QStringList{client}, kTimeoutMs);
    QVERIFY(!window.isVisible());
}

void CrashReporterTest::restartOfAMissingClientKeepsTheWindow() {
    CrashReportWindow window(QStringLiteral("report"), m_dumpPath,
                             m_root.filePath(QStringLiteral("no-such-zelk")));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // A failed start emits restartFailed once, with a non-empty message as its first argument, and
    // leaves the window visible.
    QSignalSpy failures(&window, &CrashReportWindow::restartFailed);
    window.restartButton()->click();
    QCOMPARE(failures.count(), 1);
    QVERIFY(!failures.first().first().toString().isEmpty());
    QVERIFY(window.isVisible());
}

void CrashReporterTest::folderButtonOpensTheDumpFolder() {
    UrlSink sink;
    // Routing the file scheme to the sink keeps a real file manager from opening. The handler is
    // removed right after the click, so it never outlives the sink on the stack. The window is
    // never shown; the button works on a hidden window.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &sink, "open");
    CrashReportWindow window(QStringLiteral("report"), m_dumpPath, QStringLiteral("/none"));
    window.openFolderButton()->click();
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    QCOMPARE(sink.opened, QList<QUrl>{QUrl::fromLocalFile(QFileInfo(m_dumpPath).absolutePath())});
}

QTEST_MAIN(CrashReporterTest)
#include "tst_crashreporter.moc"
