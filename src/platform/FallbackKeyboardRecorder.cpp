#include "platform/FallbackKeyboardRecorder.h"

#include <QDebug>

FallbackKeyboardRecorder::FallbackKeyboardRecorder(std::unique_ptr<KeyboardRecorder> preferred,
                                                   std::unique_ptr<KeyboardRecorder> fallback,
                                                   QObject* parent)
    : KeyboardRecorder(parent), m_preferred(std::move(preferred)), m_fallback(std::move(fallback)) {
    for (KeyboardRecorder* recorder : {m_preferred.get(), m_fallback.get()}) {
        connect(recorder, &KeyboardRecorder::key, this, [this, recorder](int code, bool pressed) {
            if (recorder == m_active) {
                emit key(code, pressed);
            }
        });
    }
}

FallbackKeyboardRecorder::~FallbackKeyboardRecorder() {
    stop();
}

bool FallbackKeyboardRecorder::start(QString* error) {
    stop();
    QString preferredError;
    if (m_preferred->start(&preferredError)) {
        m_active = m_preferred.get();
        return true;
    }
    QString fallbackError;
    if (m_fallback->start(&fallbackError)) {
        qInfo().noquote() << "recording keys with less reach:" << preferredError;
        m_active = m_fallback.get();
        return true;
    }
    m_active = nullptr;
    if (error) {
        *error = preferredError + QStringLiteral("; ") + fallbackError;
    }
    return false;
}

void FallbackKeyboardRecorder::stop() {
    if (m_active) {
        m_active->stop();
    }
    // The one that ran last still answers reach().
}

bool FallbackKeyboardRecorder::isRecording() const {
    return m_active && m_active->isRecording();
}

KeyboardRecorder::Reach FallbackKeyboardRecorder::reach() const {
    return m_active ? m_active->reach() : m_preferred->reach();
}
