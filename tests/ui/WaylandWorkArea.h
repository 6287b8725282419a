#pragma once

#include <QScreen>
#include <QSize>
#include <QWindow>
#include <QtTest>

// The size a Wayland compositor gives a maximised window: its output less its panel, which no
// client can ask for. Measured with a plain window the compositor maximises, again until the
// panel has taken its room (the shell maps its panel a moment after the compositor starts); the
// last size measured when that does not happen in time, an empty size when no window showed.
inline QSize compositorWorkArea(int timeoutMs = 10000) {
    QSize measured;
    // Not in time: the last size measured is still the best answer.
    (void)QTest::qWaitFor(
        [&measured] {
            QWindow reference;
            reference.setFlags(Qt::Window | Qt::FramelessWindowHint);
            reference.resize(300, 200);
            reference.showMaximized();
            if (!QTest::qWaitForWindowExposed(&reference) ||
                !QTest::qWaitFor([&] { return reference.size() != QSize(300, 200); })) {
                return false;
            }
            measured = reference.size();
            return measured.height() < reference.screen()->size().height();
        },
        timeoutMs);
    return measured;
}
