#include "automation/ProcessBindingsFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class ProcessBindingsFileTest : public QObject {
    Q_OBJECT

private slots:
    void readsTheModesThatBindAProgram_data();
    void readsTheModesThatBindAProgram();
    void theFileLivesInThePageData();
};

namespace {

// "path=index" per binding, in the bindings' order.
QStringList describe(const ProcessBindings& bindings) {
    QStringList entries;
    for (auto it = bindings.cbegin(); it != bindings.cend(); ++it) {
        entries << it.key() + u'=' + it.value();
    }
    return entries;
}

QByteArray modes(const QByteArray& modeElements) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<conf>\n<modeSetting>\n<modes>\n" +
           modeElements + "</modes>\n</modeSetting>\n</conf>\n";
}

}  // namespace

void ProcessBindingsFileTest::readsTheModesThatBindAProgram_data() {
    QTest::addColumn<bool>("fileExists");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("readable");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("missing file") << false << QByteArray() << false << QStringList();
    QTest::newRow("empty file") << true << QByteArray() << false << QStringList();
    QTest::newRow("malformed XML")
        << true << QByteArray("<conf><modeSetting><modes><mode bindingProcess=\"/g\" index=\"1\">")
        << false << QStringList();
    QTest::newRow("not XML") << true << QByteArray("/usr/bin/game=1\n") << false << QStringList();
    QTest::newRow("no modes") << true << modes("") << true << QStringList();
    QTest::newRow("one binding") << true
                                 << modes("<mode index=\"2\" bindingProcess=\"/usr/bin/game\"/>\n")
                                 << true << QStringList{QStringLiteral("/usr/bin/game=2")};
    QTest::newRow("modes without a program skipped")
        << true
        << modes(
               "<mode index=\"0\"/>\n"
               "<mode index=\"1\" bindingProcess=\"\"/>\n"
               "<mode index=\"2\" bindingProcess=\"/opt/game/run\"/>\n")
        << true << QStringList{QStringLiteral("/opt/game/run=2")};
    QTest::newRow("later mode wins")
        << true
        << modes(
               "<mode index=\"1\" bindingProcess=\"/usr/bin/game\"/>\n"
               "<mode index=\"2\" bindingProcess=\"/usr/bin/other\"/>\n"
               "<mode index=\"3\" bindingProcess=\"/usr/bin/game\"/>\n")
        << true
        << QStringList{QStringLiteral("/usr/bin/game=3"), QStringLiteral("/usr/bin/other=2")};
    QTest::newRow("later block wins")
        << true
        << QByteArray(
               "<conf><modeSetting>"
               "<modes><mode index=\"1\" bindingProcess=\"/usr/bin/game\"/></modes>"
               "<modes><mode index=\"4\" bindingProcess=\"/usr/bin/game\"/></modes>"
               "</modeSetting></conf>")
        << true << QStringList{QStringLiteral("/usr/bin/game=4")};
    QTest::newRow("missing index is empty")
        << true << modes("<mode bindingProcess=\"/usr/bin/game\"/>\n") << true
        << QStringList{QStringLiteral("/usr/bin/game=")};
    QTest::newRow("modes elsewhere ignored")
        << true
        << QByteArray(
               "<conf>"
               "<modes><mode index=\"1\" bindingProcess=\"/a\"/></modes>"
               "<modeSetting><mode index=\"2\" bindingProcess=\"/b\"/>"
               "<modes><mode index=\"3\" bindingProcess=\"/c\">"
               "<mode index=\"4\" bindingProcess=\"/d\"/></mode></modes>"
               "</modeSetting></conf>")
        << true << QStringList{QStringLiteral("/c=3")};
    QTest::newRow("another root ignored")
        << true
        << QByteArray(
               "<settings><modeSetting><modes><mode index=\"1\" bindingProcess=\"/a\"/>"
               "</modes></modeSetting></settings>")
        << true << QStringList();
    QTest::newRow("paths kept exactly")
        << true
        << modes(
               "<mode index=\"1\" bindingProcess=\"/opt/My Game/Game\"/>\n"
               "<mode index=\"2\" bindingProcess=\"/opt/my game/game\"/>\n"
               "<mode index=\"3\" "
               "bindingProcess=\"/home/j\xc3\xbcrgen/\xe6\xb8\xb8\xe6\x88\x8f\"/>\n"
               "<mode index=\"4\" bindingProcess=\"/opt/R&amp;D/tool\"/>\n")
        << true
        << QStringList{QStringLiteral("/home/j\u00fcrgen/\u6e38\u620f=3"),
                       QStringLiteral("/opt/My Game/Game=1"), QStringLiteral("/opt/R&D/tool=4"),
                       QStringLiteral("/opt/my game/game=2")};
}

void ProcessBindingsFileTest::readsTheModesThatBindAProgram() {
    QFETCH(bool, fileExists);
    QFETCH(QByteArray, content);
    QFETCH(bool, readable);
    QFETCH(QStringList, expected);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("configuration.xml"));
    if (fileExists) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(content), content.size());
    }

    ProcessBindings bindings{{QStringLiteral("/left/over"), QStringLiteral("9")}};
    QString error;
    QCOMPARE(readProcessBindings(path, &bindings, &error), readable);
    QCOMPARE(describe(bindings), expected);
    if (!readable) {
        QVERIFY2(error.contains(path), qPrintable(error));
    }
}

void ProcessBindingsFileTest::theFileLivesInThePageData() {
    QCOMPARE(processBindingsFilePath(QStringLiteral("/opt/zelk")),
             QStringLiteral("/opt/zelk/view/xml/configuration.xml"));
}

QTEST_GUILESS_MAIN(ProcessBindingsFileTest)
#include "tst_processbindingsfile.moc"
