#pragma once

#include "platform/KeyboardRecorder.h"

#include <QByteArray>
#include <memory>
#include <vector>

class KeyboardDeviceSource;
class QSocketNotifier;

// Key events of every keyboard the kernel reports, read from its input devices on this object's
// thread whenever one has data. Reading a device takes nothing away from the desktop, which
// reads the same events.
class EvdevKeyboardRecorder final : public KeyboardRecorder {
public:
    EvdevKeyboardRecorder(std::unique_ptr<KeyboardDeviceSource> devices, QObject* parent);
    ~EvdevKeyboardRecorder() override;

    bool start(QString* error) override;
    void stop() override;
    bool isRecording() const override { return m_recording; }

private:
    struct Device {
        int fd = -1;
        QSocketNotifier* notifier = nullptr;
        // The start of a record a read has cut in two.
        QByteArray partial;
    };

    void readDevice(int fd);
    void closeDevice(Device& device);
    // Tells the key records among whole input records.
    void report(const QByteArray& records);

    std::unique_ptr<KeyboardDeviceSource> m_devices;
    std::vector<Device> m_open;
    bool m_recording = false;
    // Changes with every stop, so records read before a stop are not reported after it.
    quint64 m_session = 0;
};
