#include "automation/MacroRecorder.h"

#include "base/LogCategories.h"
#include "platform/KeyboardRecorder.h"

#include <QElapsedTimer>
#include <QThread>
#include <algorithm>

namespace {

const QString kKeyStep = QStringLiteral("0");
const QString kDelayStep = QStringLiteral("2");

MacroRecorder::Clock monotonicClock() {
    QElapsedTimer timer;
    timer.start();
    return [timer] { return timer.elapsed(); };
}

QString flag(bool value) {
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

}  // namespace

MacroRecorder::MacroRecorder(KeyboardRecorder& keyboard, Item item, QObject* parent)
    : MacroRecorder(keyboard, std::move(item), monotonicClock(), parent) {}

MacroRecorder::MacroRecorder(KeyboardRecorder& keyboard, Item item, Clock clock, QObject* parent)
    : QObject(parent), m_keyboard(keyboard), m_item(std::move(item)), m_clock(std::move(clock)) {
    connect(&m_keyboard, &KeyboardRecorder::key, this, &MacroRecorder::record);
}

bool MacroRecorder::startRecording() {
    Q_ASSERT(QThread::currentThread() == thread());
    m_keyboard.stop();
    m_recording = false;
    QString error;
    if (!m_keyboard.start(&error)) {
        qCWarning(lcAutomation).noquote() << "cannot record keystrokes:" << error;
        return false;
    }
    m_recording = true;
    m_firstKeyPending = true;
    m_lastEventTime = m_clock();
    return true;
}

void MacroRecorder::stopRecording() {
    Q_ASSERT(QThread::currentThread() == thread());
    m_recording = false;
    m_keyboard.stop();
}

bool MacroRecorder::isRecording() const {
    return m_recording && m_keyboard.isRecording();
}

bool MacroRecorder::seesWholeDesktop() const {
    return m_keyboard.reach() == KeyboardRecorder::Reach::WholeDesktop;
}

void MacroRecorder::record(int linuxKeyCode, bool pressed) {
    if (!m_recording) {
        return;
    }
    const std::optional<ScanCode> key = scanCodeForLinuxKey(linuxKeyCode);
    if (!key) {
        qCDebug(lcAutomation) << "no scan code for Linux key" << linuxKeyCode;
        return;
    }
    const qint64 now = m_clock();
    if (pressed) {
        const auto held = m_heldKeys.find(key->code);
        if (held != m_heldKeys.end() && held->second == key->extended) {
            return;  // the key repeats while held down
        }
        if (m_firstKeyPending) {
            m_firstKeyPending = false;
        } else {
            sendDelay(now);
        }
        m_lastEventTime = now;
        sendKey(true, *key);
        m_heldKeys[key->code] = key->extended;
    } else {
        sendDelay(now);
        m_lastEventTime = now;
        sendKey(false, *key);
        m_heldKeys.erase(key->code);
    }
}

void MacroRecorder::sendDelay(qint64 now) {
    const qint64 elapsed = std::max<qint64>(0, now - m_lastEventTime);
    m_item(kDelayStep, QString::number(elapsed), QStringLiteral("0"), QStringLiteral("0"));
}

void MacroRecorder::sendKey(bool pressed, const ScanCode& key) {
    m_item(kKeyStep, flag(pressed), QString::number(key.code), flag(key.extended));
}
