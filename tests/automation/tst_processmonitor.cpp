#include "ProgramCopy.h"
#include "automation/ProcessMonitorThread.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QTemporaryDir>
#include <QtTest>
#include <chrono>

using namespace std::chrono_literals;

namespace {

// Short, so that the waits below end soon; the behaviour does not depend on it.
constexpr std::chrono::milliseconds kPollInterval = 20ms;

// What a monitor reported, as "index running" or "index stopped", from any thread.
class ReportLog {
public:
    ProcessMonitorThread::Report reporter() {
        return [this](const QString& index, bool running) {
            QMutexLocker lock(&m_mutex);
            m_entries << index +
                             (running ? QStringLiteral(" running") : QStringLiteral(" stopped"));
        };
    }
    QStringList entries() const {
        QMutexLocker lock(&m_mutex);
        return m_entries;
    }

private:
    mutable QMutex m_mutex;
    QStringList m_entries;
};

// Threads of this test program named as a monitor's. A thread Qt has joined may linger in the
// list for a moment while the system tears it down: wait for "none", never for "exactly one".
int monitorThreads() {
    int count = 0;
    const QStringList tasks =
        QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& task : tasks) {
        QFile name(QStringLiteral("/proc/self/task/%1/comm").arg(task));
        if (name.open(QIODevice::ReadOnly) && name.readAll().startsWith("ProcessMoniter")) {
            ++count;
        }
    }
    return count;
}

}  // namespace

class ProcessMonitorTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void reportsABoundProgramStartingAndStopping();
    void reportsProgramsRunningAtStartInPathOrder();
    void neverReportsAPathDifferingInLetterCase_data();
    void neverReportsAPathDifferingInLetterCase();
    void countsSeveralInstancesAsOne();
    void keepsAProgramRemovedWhileRunning();
    void endsWithoutWaitingForTheNextPoll();
    void aReplacedMonitorNeverReportsAgain();

private:
    // Writes the bindings file: one mode per (path, index), in order.
    bool writeBindings(const QList<QPair<QString, QString>>& modes);
    std::unique_ptr<ProgramCopy> copyProgram(const QString& name);

    std::unique_ptr<QTemporaryDir> m_folder;
    QString m_bindingsFile;
};

void ProcessMonitorTest::init() {
    // Also catches Qt's complaints about objects or timers torn down on the wrong thread.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
    m_folder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_folder->isValid());
    m_bindingsFile = m_folder->filePath(QStringLiteral("configuration.xml"));
}

void ProcessMonitorTest::cleanup() {
    QTRY_COMPARE(monitorThreads(), 0);
}

bool ProcessMonitorTest::writeBindings(const QList<QPair<QString, QString>>& modes) {
    QByteArray text = "<?xml version=\"1.0\"?>\n<conf><modeSetting><modes>\n";
    for (const auto& [path, index] : modes) {
        text += "<mode index=\"" + index.toUtf8() + "\" bindingProcess=\"" +
                path.toHtmlEscaped().toUtf8() + "\"/>\n";
    }
    text += "</modes></modeSetting></conf>\n";
    QFile file(m_bindingsFile);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

std::unique_ptr<ProgramCopy> ProcessMonitorTest::copyProgram(const QString& name) {
    auto program = std::make_unique<ProgramCopy>(m_folder->path(), name);
    return program->path().isEmpty() ? nullptr : std::move(program);
}

void ProcessMonitorTest::reportsABoundProgramStartingAndStopping() {
    const auto game = copyProgram(QStringLiteral("game"));
    QVERIFY(game);
    // Two modes bind the program: the later one names it.
    QVERIFY(
        writeBindings({{game->path(), QStringLiteral("1")}, {game->path(), QStringLiteral("3")}}));
    ReportLog log;
    ProcessMonitorThread monitor(m_bindingsFile, log.reporter(), kPollInterval);

    QVERIFY(game->start());
    QTRY_COMPARE(log.entries(), QStringList{QStringLiteral("3 running")});
    QVERIFY(game->stopOne());
    QTRY_COMPARE(log.entries(),
                 (QStringList{QStringLiteral("3 running"), QStringLiteral("3 stopped")}));
    QVERIFY(game->start());
    QTRY_COMPARE(log.entries().size(), 3);
    QCOMPARE(log.entries().last(), QStringLiteral("3 running"));
}

void ProcessMonitorTest::reportsProgramsRunningAtStartInPathOrder() {
    // Both run before the monitor starts; index order is the reverse of path order.
    const auto alpha = copyProgram(QStringLiteral("alpha"));
    const auto beta = copyProgram(QStringLiteral("beta"));
    QVERIFY(alpha && beta);
    QVERIFY(beta->start());
    QVERIFY(alpha->start());
    QVERIFY(
        writeBindings({{beta->path(), QStringLiteral("1")}, {alpha->path(), QStringLiteral("9")}}));
    ReportLog log;
    ProcessMonitorThread monitor(m_bindingsFile, log.reporter(), kPollInterval);
    QTRY_COMPARE(log.entries().size(), 2);
    QCOMPARE(log.entries(),
             (QStringList{QStringLiteral("9 running"), QStringLiteral("1 running")}));
}

void ProcessMonitorTest::neverReportsAPathDifferingInLetterCase_data() {
    QTest::addColumn<QString>("boundName");
    QTest::addColumn<bool>("upperCaseFolder");
    QTest::newRow("name in capitals") << QStringLiteral("GAME") << false;
    QTest::newRow("one letter in capitals") << QStringLiteral("Game") << false;
    QTest::newRow("folder in capitals") << QStringLiteral("game") << true;
}

void ProcessMonitorTest::neverReportsAPathDifferingInLetterCase() {
    QFETCH(QString, boundName);
    QFETCH(bool, upperCaseFolder);
    const auto game = copyProgram(QStringLiteral("game"));
    QVERIFY(game);
    const QFileInfo real(game->path());
    const QString folder = upperCaseFolder ? real.path().toUpper() : real.path();
    QVERIFY(folder + u'/' + boundName != game->path());
    // The exact path, bound too, shows when a poll has seen the program.
    QVERIFY(writeBindings(
        {{folder + u'/' + boundName, QStringLiteral("5")}, {game->path(), QStringLiteral("6")}}));
    ReportLog log;
    ProcessMonitorThread monitor(m_bindingsFile, log.reporter(), kPollInterval);

    QVERIFY(game->start());
    QTRY_VERIFY(!log.entries().isEmpty());
    QCOMPARE(log.entries(), QStringList{QStringLiteral("6 running")});
}

void ProcessMonitorTest::countsSeveralInstancesAsOne() {
    const auto game = copyProgram(QStringLiteral("game"));
    const auto marker = copyProgram(QStringLiteral("marker"));
    QVERIFY(game && marker);
    QVERIFY(writeBindings(
        {{game->path(), QStringLiteral("1")}, {marker->path(), QStringLiteral("2")}}));
    ReportLog log;
    ProcessMonitorThread monitor(m_bindingsFile, log.reporter(), kPollInterval);

    QVERIFY(game->start());
    QVERIFY(game->start());
    QTRY_COMPARE(log.entries(), QStringList{QStringLiteral("1 running")});
    // One instance ends; the marker shows that a poll has seen the other one alone.
    QVERIFY(game->stopOne());
    QVERIFY(marker->start());
    QTRY_COMPARE(log.entries(),
                 (QStringList{QStringLiteral("1 running"), QStringLiteral("2 running")}));
    QVERIFY(game->stopOne());
    QTRY_COMPARE(log.entries().size(), 3);
    QCOMPARE(log.entries().last(), QStringLiteral("1 stopped"));
}

void ProcessMonitorTest::keepsAProgramRemovedWhileRunning() {
    // As when the program is updated while it runs.
    const auto game = copyProgram(QStringLiteral("game"));
    const auto marker = copyProgram(QStringLiteral("marker"));
    QVERIFY(game && marker);
    QVERIFY(writeBindings(
        {{game->path(), QStringLiteral("1")}, {marker->path(), QStringLiteral("2")}}));
    ReportLog log;
    ProcessMonitorThread monitor(m_bindingsFile, log.reporter(), kPollInterval);

    QVERIFY(game->start());
    QTRY_COMPARE(log.entries(), QStringList{QStringLiteral("1 running")});
    QVERIFY(QFile::remove(game->path()));
    QVERIFY(marker->start());
    QTRY_COMPARE(log.entries(),
                 (QStringList{QStringLiteral("1 running"), QStringLiteral("2 running")}));
    QVERIFY(game->stopOne());
    QTRY_COMPARE(log.entries().size(), 3);
    QCOMPARE(log.entries().last(), QStringLiteral("1 stopped"));
}

void ProcessMonitorTest::endsWithoutWaitingForTheNextPoll() {
    const auto game = copyProgram(QStringLiteral("game"));
    QVERIFY(game);
    QVERIFY(game->start());
    QVERIFY(writeBindings({{game->path(), QStringLiteral("1")}}));
    ReportLog log;
    // A monitor that waited out its interval would hold this test until the test runner kills it.
    auto monitor = std::make_unique<ProcessMonitorThread>(m_bindingsFile, log.reporter(), 1h);
    QTRY_VERIFY(monitorThreads() >= 1);
    monitor.reset();
    QTRY_COMPARE(monitorThreads(), 0);
    QCOMPARE(log.entries(), QStringList());
}

void ProcessMonitorTest::aReplacedMonitorNeverReportsAgain() {
    const auto game = copyProgram(QStringLiteral("game"));
    QVERIFY(game);
    QVERIFY(game->start());
    QVERIFY(writeBindings({{game->path(), QStringLiteral("4")}}));
    ReportLog oldLog;
    auto monitor =
        std::make_unique<ProcessMonitorThread>(m_bindingsFile, oldLog.reporter(), kPollInterval);
    QTRY_COMPARE(oldLog.entries(), QStringList{QStringLiteral("4 running")});

    // As on a configuration change: the old monitor ends, a new one reads the file again.
    QVERIFY(writeBindings({{game->path(), QStringLiteral("7")}}));
    ReportLog newLog;
    monitor =
        std::make_unique<ProcessMonitorThread>(m_bindingsFile, newLog.reporter(), kPollInterval);
    QTRY_COMPARE(newLog.entries(), QStringList{QStringLiteral("7 running")});
    QVERIFY(game->stopOne());
    QTRY_COMPARE(newLog.entries(),
                 (QStringList{QStringLiteral("7 running"), QStringLiteral("7 stopped")}));
    QVERIFY(game->start());
    QTRY_COMPARE(newLog.entries().size(), 3);

    monitor.reset();
    QVERIFY(game->stopOne());
    QVERIFY(game->start());
    // Nothing polls any more: whatever a poll would have seen has nowhere to go.
    QTRY_COMPARE(monitorThreads(), 0);
    QCOMPARE(oldLog.entries(), QStringList{QStringLiteral("4 running")});
    QCOMPARE(newLog.entries().size(), 3);
}

QTEST_GUILESS_MAIN(ProcessMonitorTest)
#include "tst_processmonitor.moc"
