// The conf.xml editing the client tests start from: a helper that silently left the text alone
// would let a test pass on settings it never set.
#include "ClientConf.h"

#include <QtTest>

using Attributes = QMap<QString, QString>;
// The alias keeps the template's comma out of the macro argument, and the declaration lets the map
// serve as a QTest data column.
Q_DECLARE_METATYPE(Attributes)

class ConfWithTest : public QObject {
    Q_OBJECT

private slots:
    void setsAttributesOfClientOnly_data();
    void setsAttributesOfClientOnly();
};

// Each row gives the input text, the attributes to set on the client element, and the exact bytes
// expected back.
void ConfWithTest::setsAttributesOfClientOnly_data() {
    QTest::addColumn<QByteArray>("conf");
    QTest::addColumn<Attributes>("attributes");
    QTest::addColumn<QByteArray>("expected");

    // The conf element also has a language attribute, so rows that change language show that only
    // the client element is touched; tabs and newlines must survive byte for byte.
    const QByteArray conf =
        "<root>\n\t<client showConf=\"Ctrl+Alt+M\" language=\"en\" />\n"
        "\t<conf language=\"de\" deviceId=\"K1\"/>\n</root>\n";
    QTest::newRow("nothing to change") << conf << Attributes() << conf;
    QTest::newRow("a value replaced, other elements untouched")
        << conf << Attributes{{"language", "fr"}}
        << QByteArray(
               "<root>\n\t<client showConf=\"Ctrl+Alt+M\" language=\"fr\" />\n"
               "\t<conf language=\"de\" deviceId=\"K1\"/>\n</root>\n");
    // An empty string keeps the attribute with an empty value, while a null QString removes it, as
    // a later row shows.
    QTest::newRow("emptied") << conf << Attributes{{"showConf", ""}}
                             << QByteArray(
                                    "<root>\n\t<client showConf=\"\" language=\"en\" />\n"
                                    "\t<conf language=\"de\" deviceId=\"K1\"/>\n</root>\n");
    QTest::newRow("a missing one added before />")
        << conf << Attributes{{"closeFunc", "closeapp"}}
        << QByteArray(
               "<root>\n\t<client showConf=\"Ctrl+Alt+M\" language=\"en\" "
               "closeFunc=\"closeapp\" />\n"
               "\t<conf language=\"de\" deviceId=\"K1\"/>\n</root>\n");
    QTest::newRow("added to a tag with children")
        << QByteArray("<root><client a=\"1\"><x/></client></root>") << Attributes{{"b", "2"}}
        << QByteArray("<root><client a=\"1\" b=\"2\"><x/></client></root>");
    QTest::newRow("a null value removes it")
        << conf << Attributes{{"showConf", QString()}}
        << QByteArray(
               "<root>\n\t<client language=\"en\" />\n"
               "\t<conf language=\"de\" deviceId=\"K1\"/>\n</root>\n");
    // testConf ends in Conf, so matching a name by its tail alone would change the wrong
    // attribute.
    QTest::newRow("a name that ends another name")
        << QByteArray("<client testConf=\"1\" Conf=\"2\"/>") << Attributes{{"Conf", "3"}}
        << QByteArray("<client testConf=\"1\" Conf=\"3\"/>");
    // Angle brackets, quotes and ampersands are written as entities.
    QTest::newRow("values escaped as XML")
        << conf << Attributes{{"language", "<\"&\">"}}
        << QByteArray(
               "<root>\n\t<client showConf=\"Ctrl+Alt+M\" "
               "language=\"&lt;&quot;&amp;&quot;&gt;\" />\n"
               "\t<conf language=\"de\" deviceId=\"K1\"/>\n</root>\n");
    // Text beyond ASCII is written as is, not as character references.
    QTest::newRow("text beyond ASCII")
        << conf << Attributes{{"language", "中文"}}
        << QByteArray(
               "<root>\n\t<client showConf=\"Ctrl+Alt+M\" language=\"中文\" />\n"
               "\t<conf language=\"de\" deviceId=\"K1\"/>\n</root>\n");
    // Without a client element, the expected result is an empty byte array.
    QTest::newRow("no client element")
        << QByteArray("<root><conf a=\"1\"/></root>") << Attributes{{"a", "2"}} << QByteArray();
}

void ConfWithTest::setsAttributesOfClientOnly() {
    QFETCH(QByteArray, conf);
    QFETCH(Attributes, attributes);
    QFETCH(QByteArray, expected);
    // Whole byte arrays are compared, so any change to untouched text fails the row.
    QCOMPARE(confWith(conf, attributes), expected);
}

QTEST_GUILESS_MAIN(ConfWithTest)
#include "tst_confwith.moc"
