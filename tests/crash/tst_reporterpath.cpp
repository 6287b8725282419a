// Which reporter the crash handler starts: the path rule of setReporter() and the limits of the
// handler's buffers.
#include "crash/CrashHandler.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// Checks the free reporterPathFor() rule and the global state set by setReporter() and
// installCrashHandler(); a successful install changes this test process for the rest of the run.
class ReporterPathTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void pathRule_data();
    void pathRule();
    void reporterPathLimit_data();
    void reporterPathLimit();
    void commandLineLimitRefusesDumpDirectory();

private:
    QTemporaryDir m_workDir;
    QString m_previousDir;
};

void ReporterPathTest::initTestCase() {
    QVERIFY(m_workDir.isValid());
    m_previousDir = QDir::currentPath();
    // The current folder moves into the temporary folder, with an empty LocalReporter file and a
    // tools/bin folder, so the rows about existing relative paths find them; cleanupTestCase
    // restores the previous folder.
    QVERIFY(QDir::setCurrent(m_workDir.path()));
    QFile local(QStringLiteral("LocalReporter"));
    QVERIFY(local.open(QIODevice::WriteOnly));
    QVERIFY(QDir().mkpath(QStringLiteral("tools/bin")));
}

void ReporterPathTest::cleanupTestCase() {
    QDir::setCurrent(m_previousDir);
}

void ReporterPathTest::pathRule_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    const QString appDir = QCoreApplication::applicationDirPath();
    // Precedence shown by the rows: an absolute path is kept verbatim, even with // and ..; a
    // relative name that exists in the current folder is kept; anything else is cleaned and placed
    // under the program's folder.
    QTest::newRow("bare name beside the program, no suffix")
        << "CrashReporter" << appDir + "/CrashReporter";
    QTest::newRow("relative path cleaned under the program's folder")
        << "../helpers/./CrashReporter" << QDir::cleanPath(appDir + "/../helpers/CrashReporter");
    QTest::newRow("absolute path kept as given") << "/opt/zelk//bin/../Reporter"
                                                 << "/opt/zelk//bin/../Reporter";
    QTest::newRow("existing file in the current folder kept") << "LocalReporter"
                                                              << "LocalReporter";
    QTest::newRow("existing folder in the current folder kept") << "tools/bin"
                                                                << "tools/bin";
    QTest::newRow("name of nothing in the current folder goes beside the program")
        << "tools/none" << appDir + "/tools/none";
}

void ReporterPathTest::pathRule() {
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QCOMPARE(reporterPathFor(name, QCoreApplication::applicationDirPath()), expected);
    // The expected debug line must be registered before setReporter() logs it.
    QTest::ignoreMessage(
        QtDebugMsg,
        qPrintable(QStringLiteral("BreakpadQt: setReporter: %1 -> %2").arg(name, expected)));
    QVERIFY(setReporter(name));
    QCOMPARE(crashReporterPath(), QFile::encodeName(expected));
}

void ReporterPathTest::reporterPathLimit_data() {
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("1023 bytes fit") << 1023 << true;
    QTest::newRow("1024 bytes refused") << 1024 << false;
    QTest::newRow("far too long refused") << 5000 << false;
}

void ReporterPathTest::reporterPathLimit() {
    QFETCH(int, length);
    QFETCH(bool, accepted);
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^BreakpadQt: setReporter: "));
    // Each row first sets a short path, so a refused row can be checked to leave that earlier
    // value unchanged.
    QVERIFY(setReporter(QStringLiteral("/short/reporter")));
    // A slash plus length - 1 letters makes the path exactly length bytes; 1023 is the largest
    // accepted.
    const QString path = QLatin1Char('/') + QString(length - 1, QLatin1Char('r'));
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^BreakpadQt: setReporter: "));
    if (!accepted) {
        // A refused path still logs the debug line first, then a warning naming the 1023 limit.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^BreakpadQt: setReporter: .*1023"));
    }
    QCOMPARE(setReporter(path), accepted);
    QCOMPARE(crashReporterPath(),
             accepted ? QFile::encodeName(path) : QByteArray("/short/reporter"));
}

// The line that starts the reporter is "<reporter> <dir>/<36-character id>.dmp" and must stay
// within 2599 characters; the handler is installed into this test process once it fits.
void ReporterPathTest::commandLineLimitRefusesDumpDirectory() {
    const QString reporter = QLatin1Char('/') + QString(999, QLatin1Char('r'));
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^BreakpadQt: setReporter: "));
    QVERIFY(setReporter(reporter));
    const int room = 2599 - 1000 - 1 - 1 - 36 - 4;
    const QString tooLong = QLatin1Char('/') + QString(room, QLatin1Char('d'));
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("^BreakpadQt: installCrashHandler: .*too long"));
    QVERIFY(!installCrashHandler(tooLong));

    const QString fits = QLatin1Char('/') + QString(room - 1, QLatin1Char('d'));
    // Once installed, the handler stays for the rest of this process, so a second install is
    // refused.
    QVERIFY(installCrashHandler(fits));
    QTest::ignoreMessage(
        QtWarningMsg, QRegularExpression("^BreakpadQt: installCrashHandler: .*installed already"));
    QVERIFY(!installCrashHandler(fits));

    // With the handler in place, a longer reporter no longer fits the line.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^BreakpadQt: setReporter: "));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^BreakpadQt: setReporter: .*2599"));
    // The check now counts the installed dump folder: 1001 characters push the line to 2600, so
    // the path stays at the 1000-character one.
    QVERIFY(!setReporter(reporter + QLatin1Char('r')));
    QCOMPARE(crashReporterPath(), QFile::encodeName(reporter));
}

QTEST_GUILESS_MAIN(ReporterPathTest)
#include "tst_reporterpath.moc"
