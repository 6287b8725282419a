#include "device/devices_handler.h"

#include "base/HexBytes.h"
#include "base/LogCategories.h"

#include <QCoreApplication>
#include <QMutex>
#include <QMutexLocker>
#include <functional>

// The callables the library holds reach the handler only through this guard. Its lock keeps the
// handler from being destroyed while a callback posts to it; once the handler is gone the guard
// stays behind, empty, for callbacks still to come.
struct devices_handler::CallbackGuard {
    QMutex lock;
    devices_handler* handler = nullptr;

    // Runs work on the handler's thread, unless the handler is gone by then.
    void post(std::function<void(devices_handler&)> work) {
        QMutexLocker locked(&lock);
        if (devices_handler* target = handler) {
            QMetaObject::invokeMethod(
                target, [target, work = std::move(work)] { work(*target); }, Qt::QueuedConnection);
        }
    }
};

devices_handler::devices_handler(DeviceLibrary& library, QObject* parent)
    : QObject(parent), m_library(library), m_guard(std::make_shared<CallbackGuard>()) {
    m_guard->handler = this;
    const std::shared_ptr<CallbackGuard> guard = m_guard;
    m_library.dcOnDeviceEvent([guard](std::uint32_t code) {
        const int eventCode = static_cast<int>(code & 0xffffu);
        guard->post([eventCode](devices_handler& handler) { handler.onDeviceEvent(eventCode); });
    });
}

devices_handler::~devices_handler() {
    QMutexLocker locked(&m_guard->lock);
    m_guard->handler = nullptr;
}

QString devices_handler::defaultLibraryPath() {
    return QCoreApplication::applicationDirPath() + QStringLiteral("/libdc.so");
}

DeviceList devices_handler::getDevices() {
    DeviceList list;
    const std::optional<int> result = m_library.dcDevices(kDeviceFilter, list);
    if (result && *result != 0) {
        // The list is taken as the library left it.
        qCDebug(lcDevice) << "dcDevices answered" << *result;
    }
    if (list.reportedCount() > 0) {
        const unsigned char* first = list.record(0);
        const QString hardwareId = QString::fromStdU16String(decodeUtf16Field(
            first, DeviceRecord::kHardwareIdOffset, DeviceRecord::kHardwareIdSize));
        const QString devicePath = QString::fromStdU16String(decodeUtf16Field(
            first, DeviceRecord::kDevicePathOffset, DeviceRecord::kDevicePathSize));
        m_library.dconDeviceData(hardwareId, devicePath, dataHandler());
    }
    return list;
}

std::optional<int> devices_handler::notify(const QString& hardwareId, int type, int data) {
    return m_library.dcNotify(hardwareId, static_cast<std::uint8_t>(type & 0xff),
                              static_cast<std::uint8_t>(data & 0xff));
}

std::optional<int> devices_handler::read(DeviceBuffer& buffer, const QString& hardwareId, int size,
                                         int address) {
    return m_library.dcRead(hardwareId, buffer, size, address);
}

std::optional<int> devices_handler::write(const QString& hardwareId, const DeviceBuffer& buffer,
                                          int size, int address) {
    return m_library.dcWrite(hardwareId, buffer, size, address);
}

QString devices_handler::hexOfReport(const DeviceReport& report) {
    return HexBytes::format(report.data(), static_cast<int>(report.size()));
}

void devices_handler::onDeviceEvent(int code) {
    // Calls 1, 6, 11, ... are acted on; a device change raises several in a row.
    const bool acted = m_eventDivider == 0;
    m_eventDivider = (m_eventDivider + 1) % 5;
    if (acted) {
        emit devicesChanged(code);
    }
}

DeviceLibrary::DeviceDataHandler devices_handler::dataHandler() const {
    const std::shared_ptr<CallbackGuard> guard = m_guard;
    return [guard](const DeviceReport& report) {
        const QString hex = hexOfReport(report);
        guard->post([hex](devices_handler& handler) { emit handler.deviceData(hex); });
    };
}
