#include "ProgramCopy.h"
#include "platform/ProcessList.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

class ProcessListTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void findsThisProgram();
    void findsARunningProgramByItsExactPath_data();
    void findsARunningProgramByItsExactPath();
    void answersForEveryProgramAsked();
    void findsAProgramRunningTwiceUntilBothEnd();
    void findsARemovedProgramByItsFormerPath();

private:
    // The answer for each program, "running" or "not running"; empty when the list failed.
    QStringList find(const QStringList& programs);

    std::unique_ptr<ProcessList> m_processes;
    std::unique_ptr<QTemporaryDir> m_folder;
};

namespace {

const QString kRunning = QStringLiteral("running");
const QString kNotRunning = QStringLiteral("not running");

}  // namespace

void ProcessListTest::init() {
    m_processes = ProcessList::create();
    m_folder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_folder->isValid());
}

QStringList ProcessListTest::find(const QStringList& programs) {
    // Left over from an earlier question, of another length.
    QList<bool> running{true, true, true, true, true, true, true};
    QString error;
    if (!m_processes->findRunning(programs, &running, &error)) {
        qWarning().noquote() << error;
        return {};
    }
    QStringList answers;
    for (bool isRunning : running) {
        answers << (isRunning ? kRunning : kNotRunning);
    }
    return answers;
}

void ProcessListTest::findsThisProgram() {
    QCOMPARE(find({QCoreApplication::applicationFilePath()}), QStringList{kRunning});
}

void ProcessListTest::findsARunningProgramByItsExactPath_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("plain") << QStringLiteral("game");
    QTest::newRow("blanks") << QStringLiteral("my game launcher");
    QTest::newRow("non-ASCII") << QStringLiteral("Spiel-\u00c4\u00df-\u6e38\u620f");
    QTest::newRow("parentheses") << QStringLiteral("game (x64)");
}

void ProcessListTest::findsARunningProgramByItsExactPath() {
    QFETCH(QString, name);
    ProgramCopy program(m_folder->path(), name);
    QVERIFY(!program.path().isEmpty());
    QCOMPARE(find({program.path()}), QStringList{kNotRunning});
    QVERIFY(program.start());
    const QFileInfo path(program.path());
    QCOMPARE(find({program.path(), program.path().toUpper(),
                   path.path() + QStringLiteral("/./") + path.fileName(), path.path()}),
             (QStringList{kRunning, kNotRunning, kNotRunning, kNotRunning}));
}

void ProcessListTest::answersForEveryProgramAsked() {
    ProgramCopy game(m_folder->path(), QStringLiteral("game"));
    QVERIFY(game.start());
    QCOMPARE(find({}), QStringList());
    QCOMPARE(find({QStringLiteral("/nowhere/game"), game.path(), QString(), game.path()}),
             (QStringList{kNotRunning, kRunning, kNotRunning, kRunning}));
}

void ProcessListTest::findsAProgramRunningTwiceUntilBothEnd() {
    ProgramCopy program(m_folder->path(), QStringLiteral("game"));
    QVERIFY(program.start());
    QVERIFY(program.start());
    QVERIFY(program.stopOne());
    QCOMPARE(find({program.path()}), QStringList{kRunning});
    QVERIFY(program.stopOne());
    QCOMPARE(find({program.path()}), QStringList{kNotRunning});
}

void ProcessListTest::findsARemovedProgramByItsFormerPath() {
    // As when a program is updated while it runs.
    ProgramCopy program(m_folder->path(), QStringLiteral("game"));
    QVERIFY(program.start());
    QVERIFY(QFile::remove(program.path()));
    QCOMPARE(find({program.path(), program.path() + QStringLiteral(" (deleted)")}),
             (QStringList{kRunning, kNotRunning}));
}

QTEST_GUILESS_MAIN(ProcessListTest)
#include "tst_processlist.moc"
