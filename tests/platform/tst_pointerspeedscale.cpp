/*
 * Checks the two-way mapping between the page's speed steps 1 to 20 and a signed acceleration.
 * Table rows run each speed through accelerationFor and back through speedFor. Steps outside 1 to
 * 20 get no value at all. Accelerations that fall between or beyond steps, or are not a number,
 * still land on a step.
 */
#include "platform/PointerSpeedScale.h"

#include <QtTest>
#include <cmath>

class PointerSpeedScaleTest : public QObject {
    Q_OBJECT

private slots:
    // The rows fit (speed − 10) / 9 below the middle and (speed − 10) / 10 above it: 9 gives −1/9
    // and 11 gives 0.1, because the slow half has one step fewer.
    void speedToAcceleration_data() {
        QTest::addColumn<int>("speed");
        QTest::addColumn<double>("acceleration");
        QTest::newRow("slowest") << 1 << -1.0;
        QTest::newRow("one below the middle") << 9 << -1.0 / 9;
        QTest::newRow("middle is the default") << 10 << 0.0;
        QTest::newRow("one above the middle") << 11 << 0.1;
        QTest::newRow("fastest") << 20 << 1.0;
    }

    void speedToAcceleration() {
        QFETCH(int, speed);
        QFETCH(double, acceleration);
        const std::optional<double> mapped = PointerSpeedScale::accelerationFor(speed);
        QVERIFY(mapped);
        // Compared within 1e-9, since −1/9 has no exact double.
        QVERIFY2(std::abs(*mapped - acceleration) < 1e-9, qPrintable(QString::number(*mapped)));
        // Every speed comes back as itself.
        QCOMPARE(PointerSpeedScale::speedFor(*mapped), speed);
    }

    void speedsOutsideTheScaleHaveNoAcceleration_data() {
        QTest::addColumn<int>("speed");
        QTest::newRow("zero") << 0;
        QTest::newRow("one past the fastest") << 21;
        QTest::newRow("negative") << -5;
    }

    void speedsOutsideTheScaleHaveNoAcceleration() {
        QFETCH(int, speed);
        QCOMPARE(PointerSpeedScale::accelerationFor(speed), std::nullopt);
    }

    // Values another program set need not lie on the page's steps.
    void accelerationToSpeed_data() {
        QTest::addColumn<double>("acceleration");
        QTest::addColumn<int>("speed");
        // −0.5 sits at 5.5 on the slow half's ninths and is expected as step 6, and 0.26 sits at
        // 12.6 and is expected as 13. Values past either end clamp to 1 or 20, and NaN falls back
        // to the middle step.
        QTest::newRow("between two steps below") << -0.5 << 6;
        QTest::newRow("between two steps above") << 0.26 << 13;
        QTest::newRow("past the slow end") << -3.0 << 1;
        QTest::newRow("past the fast end") << 2.5 << 20;
        QTest::newRow("not a number") << std::nan("") << 10;
    }

    void accelerationToSpeed() {
        QFETCH(double, acceleration);
        QFETCH(int, speed);
        QCOMPARE(PointerSpeedScale::speedFor(acceleration), speed);
    }
};

QTEST_APPLESS_MAIN(PointerSpeedScaleTest)
#include "tst_pointerspeedscale.moc"
