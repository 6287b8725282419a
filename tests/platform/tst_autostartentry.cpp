/*
 * Exercises AutostartEntry on a real filesystem. init gives each test a fresh temporary root, with
 * HOME and XDG_CONFIG_HOME pointed inside it, so the entry lands at
 * config/autostart/pravoni.desktop there. The tests check the exact bytes written for tricky
 * program paths, that desktop-file-validate accepts them, and that gio launches the program with
 * its argument intact. They also check replacement and removal, and that refused changes leave the
 * folder and file exactly as they were. initTestCase saves the two variables and cleanupTestCase
 * puts them back.
 */
#include "TestFiles.h"
#include "platform/AutostartEntry.h"

#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

class AutostartEntryTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void theEntryLivesInTheConfigHome_data();
    void theEntryLivesInTheConfigHome();
    void enablingWritesTheEntry_data();
    void enablingWritesTheEntry();
    void theEntryIsAValidDesktopEntry_data();
    void theEntryIsAValidDesktopEntry();
    void theDesktopStartsTheProgramWithItsArgument_data();
    void theDesktopStartsTheProgramWithItsArgument();
    void enablingAgainReplacesTheProgram();
    void disablingRemovesTheEntry();
    void refusedChangesLeaveTheEntryAlone_data();
    void refusedChangesLeaveTheEntryAlone();

private:
    void addProgramPathRows();
    QString configHome() const { return m_root->filePath(QStringLiteral("config")); }
    QString entryFile() const {
        return configHome() + QStringLiteral("/autostart/pravoni.desktop");
    }

    // Read once in initTestCase and restored in cleanupTestCase, since init overwrites both before
    // every test.
    QByteArray m_savedHome;
    QByteArray m_savedConfigHome;
    // Replaced in init, which deletes the previous test's folder along with everything written
    // into it.
    std::unique_ptr<QTemporaryDir> m_root;
};

namespace {

// exec is the Exec value as it must appear in the file, already quoted and escaped.
QByteArray expectedEntry(const QByteArray& exec) {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Korvanite\n"
           "Exec=" +
           exec +
           "\n"
           "X-GNOME-Autostart-enabled=true\n";
}

// What is at a path, to show that a refused change touched nothing.
QString describe(const QString& path) {
    // A folder lists its entries, hidden ones included. A file shows its contents. Anything else
    // is "nothing". Comparing these before and after shows whether anything changed.
    const QFileInfo info(path);
    if (info.isDir()) {
        return QStringLiteral("folder: ") +
               QDir(path)
                   .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                   .join(QStringLiteral(", "));
    }
    return info.exists() ? QStringLiteral("file: ") + QString::fromUtf8(readFile(path))
                         : QStringLiteral("nothing");
}

// How refusedChangesLeaveTheEntryAlone makes setEnabled fail.
enum class Obstacle { AutostartIsAFile, EntryNameIsAFolder, ReadOnlyFolder, RelativeProgramPath };

}  // namespace

// Needed so QTest::addColumn and QFETCH can carry Obstacle.
Q_DECLARE_METATYPE(Obstacle)

void AutostartEntryTest::initTestCase() {
    m_savedHome = qgetenv("HOME");
    m_savedConfigHome = qgetenv("XDG_CONFIG_HOME");
}

void AutostartEntryTest::init() {
    m_root = std::make_unique<QTemporaryDir>();
    QVERIFY(m_root->isValid());
    QVERIFY(QDir(m_root->path()).mkpath(QStringLiteral("home")));
    // HOME gets a real folder, so the fallback to HOME/.config resolves inside the temporary root.
    qputenv("HOME", QFile::encodeName(m_root->filePath(QStringLiteral("home"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(configHome()));
}

void AutostartEntryTest::cleanupTestCase() {
    qputenv("HOME", m_savedHome);
    qputenv("XDG_CONFIG_HOME", m_savedConfigHome);
}

void AutostartEntryTest::theEntryLivesInTheConfigHome_data() {
    QTest::addColumn<QByteArray>("configHomeVariable");
    QTest::addColumn<QString>("expectedFolder");
    // ROOT is replaced with the temporary root at run time. An empty or relative XDG_CONFIG_HOME
    // is ignored, as the XDG base directory rules say, so the entry falls back to HOME/.config.
    QTest::newRow("config home named") << QByteArray("ROOT/elsewhere") << "ROOT/elsewhere";
    QTest::newRow("config home empty") << QByteArray() << "ROOT/home/.config";
    QTest::newRow("config home relative") << QByteArray("relative/config") << "ROOT/home/.config";
}

void AutostartEntryTest::theEntryLivesInTheConfigHome() {
    QFETCH(QByteArray, configHomeVariable);
    QFETCH(QString, expectedFolder);
    // QByteArray::replace and QString::replace change the fetched values in place.
    qputenv("XDG_CONFIG_HOME",
            configHomeVariable.replace("ROOT", QFile::encodeName(m_root->path())));
    const QString expected = expectedFolder.replace(QStringLiteral("ROOT"), m_root->path()) +
                             QStringLiteral("/autostart/pravoni.desktop");
    auto entry = AutostartEntry::create();

    QCOMPARE(entry->entryPath(), expected);
    QString error;
    QVERIFY2(entry->setEnabled(true, QStringLiteral("/opt/zelk/zelk"), &error), qPrintable(error));
    QVERIFY(QFileInfo(expected).isFile());
    QVERIFY(entry->isEnabled());
}

void AutostartEntryTest::addProgramPathRows() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<QByteArray>("exec");
    // In every row the path is quoted and followed by -autostart.
    QTest::newRow("plain") << "/opt/zelk/zelk" << QByteArray(R"("/opt/zelk/zelk" -autostart)");
    QTest::newRow("spaces") << "/opt/my games/zelk"
                            << QByteArray(R"("/opt/my games/zelk" -autostart)");
    // Inside quotes ", `, $ and \ take a backslash, and that backslash is then itself escaped
    // as the value of a string key requires.
    QTest::newRow("double quotes")
        << R"(/opt/say "hi"/zelk)" << QByteArray(R"("/opt/say \\"hi\\"/zelk" -autostart)");
    QTest::newRow("dollar and backtick")
        << "/opt/$HOME`id`/zelk" << QByteArray(R"("/opt/\\$HOME\\`id\\`/zelk" -autostart)");
    // One backslash in the path gets a second from the quoting rule, and then each of the two is
    // doubled by string-key escaping, so the file holds four.
    QTest::newRow("backslash") << R"(/opt/back\slash/zelk)"
                               << QByteArray(R"("/opt/back\\\\slash/zelk" -autostart)");
    // % starts a field code in Exec, so it is doubled. The quoting rule leaves it alone.
    QTest::newRow("percent") << "/opt/100%/zelk" << QByteArray(R"("/opt/100%%/zelk" -autostart)");
    // Non-ASCII characters are written unchanged as UTF-8.
    QTest::newRow("non-ASCII") << "/opt/jeux vidéo/zelk"
                               << QByteArray(R"("/opt/jeux vidéo/zelk" -autostart)");
}

void AutostartEntryTest::enablingWritesTheEntry_data() {
    addProgramPathRows();
}

void AutostartEntryTest::enablingWritesTheEntry() {
    QFETCH(QString, program);
    QFETCH(QByteArray, exec);
    auto entry = AutostartEntry::create();
    QVERIFY(!entry->isEnabled());

    QString error;
    QVERIFY2(entry->setEnabled(true, program, &error), qPrintable(error));
    QCOMPARE(entry->entryPath(), entryFile());
    QCOMPARE(readFile(entryFile()), expectedEntry(exec));
    QVERIFY(entry->isEnabled());
}

void AutostartEntryTest::theEntryIsAValidDesktopEntry_data() {
    addProgramPathRows();
}

void AutostartEntryTest::theEntryIsAValidDesktopEntry() {
    QFETCH(QString, program);
    const QString validator =
        QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    if (validator.isEmpty()) {
        QSKIP("desktop-file-validate is not installed (scripts/setup installs it)");
    }
    QVERIFY(AutostartEntry::create()->setEnabled(true, program, nullptr));

    QProcess validate;
    validate.setProcessChannelMode(QProcess::MergedChannels);
    validate.start(validator, {entryFile()});
    QVERIFY(validate.waitForFinished());
    // Requires both exit code 0 and no output at all, so warnings fail too. On failure it prints
    // the entry.
    QVERIFY2(validate.exitCode() == 0 && validate.readAll().isEmpty(),
             qPrintable(readFile(entryFile())));
}

void AutostartEntryTest::theDesktopStartsTheProgramWithItsArgument_data() {
    QTest::addColumn<QString>("folder");
    // No row with a %: GLib looks for the program before it turns %% back into %, so no GLib
    // desktop can start a program whose path holds one.
    QTest::newRow("plain") << "bin";
    QTest::newRow("spaces") << "my games";
    QTest::newRow("quotes, dollar, backtick and backslash") << R"(say "hi" $HOME `id` \x)";
}

void AutostartEntryTest::theDesktopStartsTheProgramWithItsArgument() {
    QFETCH(QString, folder);
    // gio launch parses the entry as GNOME's session manager does when it starts the program.
    const QString gio = QStandardPaths::findExecutable(QStringLiteral("gio"));
    if (gio.isEmpty()) {
        QSKIP("gio is not installed (scripts/setup installs it)");
    }
    const QString report = m_root->filePath(QStringLiteral("arguments.txt"));
    // The program is a shell script that writes its $0 and then each argument, one per line, into
    // report.
    const QString program = m_root->filePath(folder) + QStringLiteral("/zelk");
    QVERIFY(QDir().mkpath(QFileInfo(program).path()));
    QVERIFY(writeFile(program, "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > '" +
                                   QFile::encodeName(report) + "'\n"));
    // Owner read and execute only, enough for gio to run it.
    QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::ExeOwner));
    QVERIFY(AutostartEntry::create()->setEnabled(true, program, nullptr));

    QProcess launch;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));  // no session bus to look for or start
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                       QStringLiteral("unix:path=/nonexistent"));
    launch.setProcessEnvironment(environment);
    launch.setProcessChannelMode(QProcess::MergedChannels);
    launch.start(gio, {QStringLiteral("launch"), entryFile()});
    QVERIFY(launch.waitForFinished());
    QVERIFY2(launch.exitCode() == 0, launch.readAll().constData());
    // QTRY because the script may write report after gio has returned. The expected $0 is the
    // plain path, which shows that gio undid every escape.
    QTRY_COMPARE(readFile(report), QFile::encodeName(program) + "\n-autostart\n");
}

void AutostartEntryTest::enablingAgainReplacesTheProgram() {
    auto entry = AutostartEntry::create();
    QVERIFY(entry->setEnabled(true, QStringLiteral("/opt/old/zelk"), nullptr));
    QVERIFY(entry->setEnabled(true, QStringLiteral("/opt/new/zelk"), nullptr));
    QCOMPARE(readFile(entryFile()), expectedEntry(R"("/opt/new/zelk" -autostart)"));
    // Only one file is in the folder, so replacing the entry leaves no temporary or backup file
    // behind.
    QCOMPARE(QDir(QFileInfo(entryFile()).path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("pravoni.desktop")});
}

void AutostartEntryTest::disablingRemovesTheEntry() {
    auto entry = AutostartEntry::create();
    QVERIFY(entry->setEnabled(true, QStringLiteral("/opt/zelk/zelk"), nullptr));
    QString error;
    QVERIFY2(entry->setEnabled(false, QString(), &error), qPrintable(error));
    QVERIFY(!QFileInfo::exists(entryFile()));
    QVERIFY(!entry->isEnabled());
    // Nothing left to remove is no failure.
    QVERIFY2(entry->setEnabled(false, QString(), &error), qPrintable(error));
}

void AutostartEntryTest::refusedChangesLeaveTheEntryAlone_data() {
    QTest::addColumn<Obstacle>("obstacle");
    QTest::addColumn<bool>("enable");
    QTest::newRow("enable, autostart is a file") << Obstacle::AutostartIsAFile << true;
    QTest::newRow("enable, the entry's name is a folder") << Obstacle::EntryNameIsAFolder << true;
    QTest::newRow("disable, the entry's name is a folder") << Obstacle::EntryNameIsAFolder << false;
    QTest::newRow("enable, read-only folder") << Obstacle::ReadOnlyFolder << true;
    QTest::newRow("disable, read-only folder") << Obstacle::ReadOnlyFolder << false;
    QTest::newRow("enable, relative program path") << Obstacle::RelativeProgramPath << true;
}

void AutostartEntryTest::refusedChangesLeaveTheEntryAlone() {
    QFETCH(Obstacle, obstacle);
    QFETCH(bool, enable);
    auto entry = AutostartEntry::create();
    const QString autostart = QFileInfo(entryFile()).path();
    QString program = QStringLiteral("/opt/new/zelk");
    switch (obstacle) {
        case Obstacle::AutostartIsAFile:
            QVERIFY(QDir().mkpath(configHome()));
            // A regular file where the autostart folder belongs, so that folder cannot be created.
            QVERIFY(writeFile(autostart, "not a folder"));
            break;
        case Obstacle::EntryNameIsAFolder:
            // mkpath makes a folder at the entry's own path. Both writing and removing the entry
            // must then fail.
            QVERIFY(QDir().mkpath(entryFile()));
            break;
        case Obstacle::ReadOnlyFolder:
            // Root ignores the permission bits, so the change would succeed and the row would
            // prove nothing.
            if (geteuid() == 0) {
                QSKIP("permissions do not bind root");
            }
            // First writes an entry with the old program, then makes the folder owner read and
            // execute only. Replacing or removing the entry then both fail.
            QVERIFY(entry->setEnabled(true, QStringLiteral("/opt/old/zelk"), nullptr));
            QVERIFY(QFile::setPermissions(autostart, QFile::ReadOwner | QFile::ExeOwner));
            break;
        case Obstacle::RelativeProgramPath:
            // A program path without a leading folder, which setEnabled must refuse.
            program = QStringLiteral("zelk");
            break;
    }
    // Gives the folder write permission back whatever happens, so QTemporaryDir can delete it. For
    // obstacles without a folder there, the call simply fails.
    const auto restore = qScopeGuard([&] {
        QFile::setPermissions(autostart, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    });
    const QString autostartBefore = describe(autostart);
    const QString entryBefore = describe(entryFile());

    QString error;
    // A refusal must both return false and give a reason.
    QVERIFY(!entry->setEnabled(enable, program, &error));
    QVERIFY(!error.isEmpty());
    QCOMPARE(describe(autostart), autostartBefore);
    QCOMPARE(describe(entryFile()), entryBefore);
}

QTEST_GUILESS_MAIN(AutostartEntryTest)
#include "tst_autostartentry.moc"
