/*
 * Checks the HexBytes text forms. format writes bare two-digit lower-case hex and list writes
 * comma-separated 0x items; parseText must read both back and reject malformed text. parse must
 * read a JSON array of whole numbers from 0 to 255.
 */
#include <QJsonArray>
#include <QTest>

#include "base/HexBytes.h"

class HexBytesTest : public QObject {
    Q_OBJECT
private slots:
    void written_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("digits");
        QTest::addColumn<QString>("list");
        // With no bytes both texts are empty, and the round trip below then requires parseText to
        // give an empty array rather than no value.
        QTest::newRow("nothing") << QByteArray() << QString() << QString();
        QTest::newRow("one byte") << QByteArray(1, '\x0a') << "0a"
                                  << "0x0a";
        QTest::newRow("lowest, highest and both nibbles")
            << QByteArray("\x00\xff\x9a\x10", 4) << "00ff9a10"
            << "0x00,0xff,0x9a,0x10";
    }
    void written() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, digits);
        QFETCH(QString, list);
        QCOMPARE(HexBytes::format(bytes), digits);
        QCOMPARE(HexBytes::list(bytes), list);
        // Both texts read back as the same bytes.
        QCOMPARE(HexBytes::parseText(digits), std::optional<QByteArray>(bytes));
        QCOMPARE(HexBytes::parseText(list), std::optional<QByteArray>(bytes));
    }

    void read_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QByteArray>("bytes");
        // Blanks separate items, so a lone digit such as 2 is one byte (0x02); the odd-run row
        // shows that an unseparated run of digits must have an even length.
        QTest::newRow("blanks") << " 01 2 ff " << true << QByteArray("\x01\x02\xff", 3);
        QTest::newRow("colons and upper case") << "0A:0B" << true << QByteArray("\x0a\x0b", 2);
        QTest::newRow("odd run of digits") << "012" << false << QByteArray();
        // 0x100 needs more than one byte, so the text is refused rather than truncated.
        QTest::newRow("three digits an item") << "0x100" << false << QByteArray();
        QTest::newRow("bare prefix") << "0x" << false << QByteArray();
        QTest::newRow("no digit") << "zz" << false << QByteArray();
    }
    void read() {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(QByteArray, bytes);
        const std::optional<QByteArray> parsed = HexBytes::parseText(text);
        QCOMPARE(parsed.has_value(), valid);
        // Bytes are compared only for valid rows; invalid rows carry an empty array that is never
        // looked at.
        if (valid) {
            QCOMPARE(*parsed, bytes);
        }
    }

    void readsNumberArrays() {
        // value_or gives a fallback that cannot match, so a failed parse shows as a mismatch
        // instead of dereferencing an empty optional.
        QCOMPARE(HexBytes::parse(QJsonArray{0, 255, 16}).value_or("none"),
                 QByteArray("\x00\xff\x10", 3));
        // 256 is past the byte range and 1.5 is not a whole number; either makes the whole array
        // fail.
        QVERIFY(!HexBytes::parse(QJsonArray{256}));
        QVERIFY(!HexBytes::parse(QJsonArray{1.5}));
    }
};

QTEST_GUILESS_MAIN(HexBytesTest)
#include "tst_hexbytes.moc"
