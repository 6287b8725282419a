// What counts as a program a mode can be bound to: a file this user may execute that holds a
// compiled program or a script, whatever its permission bits claim otherwise. Runs as root in CI,
// where every file is readable and a file is executable by any one of its execute bits.
#include "TestFiles.h"
#include "platform/ProgramFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

namespace {

// rwxr-xr-x and rw-r--r--: each kind of content is written once with execute bits and once
// without.
constexpr QFileDevice::Permissions kExecutable =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
    QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther;
constexpr QFileDevice::Permissions kPlain = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                            QFileDevice::ReadGroup | QFileDevice::ReadOther;

// The test's own executable serves as the compiled program. An unreadable file gives an empty
// array, which the header check in initTestCase then fails.
QByteArray programBytes() {
    QFile self(QCoreApplication::applicationFilePath());
    return self.open(QIODevice::ReadOnly) ? self.readAll() : QByteArray();
}

}  // namespace

class ProgramFileTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void onlyFilesTheSystemRunsArePrograms_data();
    void onlyFilesTheSystemRunsArePrograms();

private:
    // One folder for every row, filled once in initTestCase and removed when the test object is
    // destroyed.
    QTemporaryDir m_dir;
};

void ProgramFileTest::initTestCase() {
    QVERIFY(m_dir.isValid());
    const QDir dir(m_dir.path());
    const QByteArray program = programBytes();
    // The literal is split because E and F are hex digits: written as one literal, the escape
    // would swallow them.
    QVERIFY(
        program.startsWith("\x7f"
                           "ELF"));
    QVERIFY(writeFile(dir.filePath("game"), program, kExecutable));
    QVERIFY(writeFile(dir.filePath("game-without-x"), program, kPlain));
    QVERIFY(writeFile(dir.filePath("start.sh"), "#!/bin/sh\nexec true\n", kExecutable));
    QVERIFY(writeFile(dir.filePath("start-without-x.sh"), "#!/bin/sh\nexec true\n", kPlain));
    // As /etc/hostname, or any file from a FAT stick: executable by its bits, text inside.
    QVERIFY(writeFile(dir.filePath("hostname"), "desk\n", kExecutable));
    QVERIFY(writeFile(dir.filePath("notes.txt"), "notes\n", kPlain));
    // Execute bits over no content at all.
    QVERIFY(writeFile(dir.filePath("empty"), QByteArray(), kExecutable));
    QVERIFY(writeFile(dir.filePath("Game.exe"), "MZ\x90\x00", kExecutable));
    QVERIFY(dir.mkpath("games"));
    // Links to the program, to the folder, and to a name never created, so the check is seen to
    // follow links.
    QVERIFY(QFile::link(dir.filePath("game"), dir.filePath("link-to-game")));
    QVERIFY(QFile::link(dir.filePath("games"), dir.filePath("link-to-games")));
    QVERIFY(QFile::link(dir.filePath("gone"), dir.filePath("dangling-link")));
    QCOMPARE(::mkfifo(QFile::encodeName(dir.filePath("pipe")).constData(), 0777), 0);
}

// why is a piece of text the reason must contain. A rejected file's reason must also name its
// path, while a program's reason need contain only the empty string, which any reason does.
void ProgramFileTest::onlyFilesTheSystemRunsArePrograms_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("program");
    QTest::addColumn<QString>("why");  // a part of the reason given

    // The rows vary content (compiled, script, text, empty, Windows), execute bits and file kind.
    // The reasons group them as not executable, neither program nor script, a folder, not a
    // regular file, or missing.
    QTest::newRow("a compiled program") << "game" << true << "";
    QTest::newRow("a script with its interpreter line") << "start.sh" << true << "";
    QTest::newRow("a link to a program") << "link-to-game" << true << "";
    QTest::newRow("text with execute bits")
        << "hostname" << false << "neither a compiled program nor a script";
    QTest::newRow("an empty file with execute bits")
        << "empty" << false << "neither a compiled program nor a script";
    QTest::newRow("a Windows program")
        << "Game.exe" << false << "neither a compiled program nor a script";
    QTest::newRow("a compiled program without execute bits")
        << "game-without-x" << false << "not executable";
    QTest::newRow("a script without execute bits")
        << "start-without-x.sh" << false << "not executable";
    QTest::newRow("plain text") << "notes.txt" << false << "not executable";
    QTest::newRow("a folder") << "games" << false << "is a folder";
    QTest::newRow("a link to a folder") << "link-to-games" << false << "is a folder";
    QTest::newRow("a named pipe") << "pipe" << false << "not a regular file";
    // A dangling link reads as missing, just like a path that never existed.
    QTest::newRow("a dangling link") << "dangling-link" << false << "does not exist";
    QTest::newRow("missing") << "no-such-program" << false << "does not exist";
}

void ProgramFileTest::onlyFilesTheSystemRunsArePrograms() {
    QFETCH(QString, name);
    QFETCH(bool, program);
    QFETCH(QString, why);
    const QString path = QDir(m_dir.path()).filePath(name);
    QString reason;
    QCOMPARE(isStartableProgram(path, &reason), program);
    QVERIFY2(reason.contains(why) && (program || reason.contains(path)), qPrintable(reason));
}

QTEST_GUILESS_MAIN(ProgramFileTest)
#include "tst_programfile.moc"
