/*
 * Checks crc32Of against fixed expected values. It also checks that a CRC computed over a first
 * piece and then continued over the rest, with the first result passed in as the seed, equals the
 * CRC of the whole.
 */
#include <QTest>

#include "base/Crc32.h"

class Crc32Test : public QObject {
    Q_OBJECT
private slots:
    void knownValues_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<quint32>("expected");
        QTest::newRow("nothing") << QByteArray() << quint32(0);
        // The standard check value of CRC-32.
        QTest::newRow("check string") << QByteArray("123456789") << quint32(0xCBF43926u);
        QTest::newRow("one zero byte") << QByteArray(1, '\0') << quint32(0xD202EF8Du);
        QTest::newRow("erased flash") << QByteArray(4, '\xff') << quint32(0xFFFFFFFFu);
    }
    void knownValues() {
        QFETCH(QByteArray, bytes);
        QFETCH(quint32, expected);
        QCOMPARE(crc32Of(bytes), expected);
    }

    // A value continued over pieces equals the value over the whole.
    void continuesOverPieces() {
        QByteArray bytes;
        // 70000 bytes of the repeating pattern i*7 mod 251, long enough that the split at 12345
        // leaves a large second piece.
        for (int i = 0; i < 70000; ++i) {
            bytes.append(static_cast<char>(i * 7 % 251));
        }
        const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
        const std::uint32_t first = crc32Of(data, 12345);
        // The third argument carries the first piece's CRC into the second call, so splitting the
        // input must not change the result.
        QCOMPARE(crc32Of(data + 12345, static_cast<std::size_t>(bytes.size()) - 12345, first),
                 crc32Of(bytes));
    }
};

QTEST_GUILESS_MAIN(Crc32Test)
#include "tst_crc32.moc"
