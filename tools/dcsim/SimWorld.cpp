/*
 * Holds the simulator's state: the device list loaded from the configuration or the state file,
 * the queue of pending host callbacks, and the throttled writes of the state file. Code holding
 * the lock queues callbacks and marks changes, and both raise the wake signal. The control thread
 * then calls bringBackRestartedDevices, deliverCallbacks and writeState. nextWakeUp tells it when
 * the next restart ends or a delayed write falls due.
 */
#include "SimWorld.h"

#include "DeviceJson.h"
#include "SettingValues.h"
#include "SimLog.h"

#include <QJsonArray>

SimWorld::SimWorld(const QString& configPath, const QString& statePath, const QString& socketPath,
                   const QString& descriptionsFolder)
    : m_configPath(configPath),
      m_socketPath(socketPath),
      m_stateFile(statePath),
      m_descriptions(descriptionsFolder) {
    // If the configuration fails to load, there are no devices and the digest stays empty. The
    // error is kept in m_configError for the report.
    std::optional<SimConfig> config = SimConfig::load(configPath, &m_configError);
    if (config) {
        m_settings = config->settings;
        m_devices = std::move(config->devices);
        m_configDigest = config->digest;
    } else {
        simLog(m_configError + QStringLiteral("; no devices configured"));
    }
    // The saved devices replace the configured ones only when StateFile::load returns them for
    // this digest. Otherwise any note it gives is logged.
    std::optional<std::vector<SimDevice>> saved = m_stateFile.load(m_configDigest, &m_stateNote);
    if (saved) {
        m_devices = std::move(*saved);
    } else if (!m_stateNote.isEmpty()) {
        simLog(m_stateNote);
    }
}

SimDevice* SimWorld::listedDevice(const QString& hardwareId) {
    for (SimDevice& device : m_devices) {
        if (device.present && device.listedHardwareId() == hardwareId) {
            return &device;
        }
    }
    return nullptr;
}

// Each arrival or removal fires eventsPerChange identical callbacks, so a setting of 3 queues
// three.
void SimWorld::queueDeviceChange(std::uint32_t code) {
    for (int i = 0; i < m_settings.eventsPerChange; ++i) {
        queueEvent(code);
    }
}

void SimWorld::queueEvent(std::uint32_t code) {
    PendingCallback item;
    item.code = code;
    m_pending.push_back(item);
    m_wake.raise();
}

void SimWorld::queueData(const std::array<unsigned char, 8>& bytes) {
    PendingCallback item;
    item.isData = true;
    item.bytes = bytes;
    m_pending.push_back(item);
    m_wake.raise();
}

// Raises the wake signal only for the first change since the last write, so repeated changes do
// not keep waking the control thread.
void SimWorld::markChanged() {
    if (!m_changed) {
        m_changed = true;
        m_wake.raise();
    }
}

// The device leaves the list at once and its removal callbacks are queued.
// bringBackRestartedDevices brings it back once reappearAt has passed. The change is marked so
// that the state file records the device as absent.
void SimWorld::restartDevice(SimDevice& device, int delayMs) {
    device.present = false;
    device.reappearAt = Clock::now() + std::chrono::milliseconds(delayMs);
    queueDeviceChange(kDeviceRemoved);
    markChanged();
}

// A failed load leaves everything as it was and returns the error. On success, all state tied to
// the old devices is reset: the data registration, the held keys, and the descriptions, which are
// reloaded from the same folder. At most one burst of removals and one of arrivals is queued,
// however many ids changed. For example, going from [A,B] to [B,C] fires one removal burst and
// then one arrival burst.
QString SimWorld::replaceWithConfig() {
    QString error;
    std::optional<SimConfig> config = SimConfig::load(m_configPath, &error);
    if (!config) {
        return error;
    }
    const QStringList before = listedIds();
    m_settings = config->settings;
    m_devices = std::move(config->devices);
    m_configDigest = config->digest;
    m_configError.clear();
    m_stateNote.clear();
    m_data = DataRegistration{};
    m_descriptions = DescriptionCatalogue(m_descriptions.folder());
    m_heldKeys.clear();
    const QStringList after = listedIds();
    for (const QString& id : before) {
        if (!after.contains(id)) {
            queueDeviceChange(kDeviceRemoved);
            break;
        }
    }
    for (const QString& id : after) {
        if (!before.contains(id)) {
            queueDeviceChange(kDeviceArrived);
            break;
        }
    }
    m_changed = true;
    return QString();
}

QStringList SimWorld::listedIds() const {
    QStringList ids;
    for (const SimDevice& device : m_devices) {
        if (device.present) {
            ids.append(device.listedHardwareId());
        }
    }
    return ids;
}

// Reports every device, present or not, with its described settings. The data callback appears as
// null when none is registered, and empty error texts also appear as null.
QJsonObject SimWorld::report() const {
    QJsonArray devices;
    for (const SimDevice& device : m_devices) {
        QJsonObject entry = DeviceJson::toReportJson(device);
        addDescribedSettings(device, &entry);
        devices.append(entry);
    }
    QJsonValue data = QJsonValue::Null;
    if (m_data.callback) {
        data = QJsonObject{
            {QStringLiteral("hardwareId"), m_data.hardwareId},
            {QStringLiteral("devicePath"), m_data.devicePath},
        };
    }
    auto textOrNull = [](const QString& text) {
        return text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
    };
    return QJsonObject{
        {QStringLiteral("config"), m_configPath},
        {QStringLiteral("configError"), textOrNull(m_configError)},
        {QStringLiteral("stateFile"), m_stateFile.path()},
        {QStringLiteral("stateNote"), textOrNull(m_stateNote)},
        {QStringLiteral("stateWriteError"), textOrNull(m_stateWriteError)},
        {QStringLiteral("socket"), m_socketPath},
        {QStringLiteral("bootLoaderDelayMs"), m_settings.bootLoaderDelayMs},
        {QStringLiteral("restartDelayMs"), m_settings.restartDelayMs},
        {QStringLiteral("eventsPerChange"), m_settings.eventsPerChange},
        {QStringLiteral("unloadDelayMs"), m_settings.unloadDelayMs},
        {QStringLiteral("eventCallback"), m_eventCallback != nullptr},
        {QStringLiteral("dataCallback"), data},
        {QStringLiteral("descriptions"), m_descriptions.folder()},
        {QStringLiteral("descriptionsError"), textOrNull(m_descriptions.indexError())},
        {QStringLiteral("devices"), devices},
    };
}

// description and descriptionError are filled in even when the lookup fails; activeProfile,
// settings and invalidSettings are added only when a description is found.
void SimWorld::addDescribedSettings(const SimDevice& device, QJsonObject* entry) const {
    QString error;
    const DeviceDescription* description = m_descriptions.find(device.deviceId, &error);
    const QString file = m_descriptions.fileFor(device.deviceId);
    entry->insert(QStringLiteral("description"),
                  file.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(file));
    entry->insert(QStringLiteral("descriptionError"),
                  error.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(error));
    if (!description) {
        return;
    }
    QStringList invalid;
    entry->insert(QStringLiteral("activeProfile"), description->activeProfile(device));
    entry->insert(QStringLiteral("settings"),
                  SettingValues::decode(*description, device, &invalid));
    entry->insert(QStringLiteral("invalidSettings"), QJsonArray::fromStringList(invalid));
}

// Takes one queued item at a time under the lock, together with the callbacks registered at that
// moment, and calls the callback only after the lock is released. An item whose kind has no
// registered callback is dropped.
void SimWorld::deliverCallbacks() {
    for (;;) {
        PendingCallback item;
        DeviceEventCallback eventCallback = nullptr;
        DeviceDataCallback dataCallback = nullptr;
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            if (m_pending.empty()) {
                return;
            }
            item = m_pending.front();
            m_pending.pop_front();
            eventCallback = m_eventCallback;
            dataCallback = m_data.callback;
        }
        // Outside the lock: the host may call back into the library from its callback.
        if (!item.isData && eventCallback) {
            eventCallback(item.code);
        } else if (item.isData && dataCallback) {
            const unsigned char* bytes = item.bytes.data();
            // The data callback gets a pointer to a pointer to the 8 bytes and null as its second
            // argument. The bytes live in item for the length of the call.
            dataCallback(&bytes, nullptr);
        }
    }
}

// Every device whose reappearAt has passed returns to the list and queues its arrival callbacks.
// Those callbacks are fired later by deliverCallbacks.
void SimWorld::bringBackRestartedDevices() {
    std::lock_guard<std::mutex> guard(m_mutex);
    const Clock::time_point now = Clock::now();
    for (SimDevice& device : m_devices) {
        if (device.reappearAt && *device.reappearAt <= now) {
            device.reappearAt.reset();
            device.present = true;
            queueDeviceChange(kDeviceArrived);
        }
    }
}

// Returns the earlier of the pending state write and the next device reappearance, or nullopt when
// neither is due. For example, a change after a write at t plus a device due at t+100 ms gives
// t+100 ms, which comes before t+200 ms.
std::optional<SimWorld::Clock::time_point> SimWorld::nextWakeUp() {
    std::lock_guard<std::mutex> guard(m_mutex);
    std::optional<Clock::time_point> next;
    if (m_changed) {
        next = m_lastWrite + kStateWriteInterval;
    }
    for (const SimDevice& device : m_devices) {
        if (device.reappearAt && (!next || *device.reappearAt < *next)) {
            next = device.reappearAt;
        }
    }
    return next;
}

// m_writeMutex lets only one writer through at a time, so the file cannot be written out of order.
// The content is serialised under m_mutex, but the file itself is written outside it, so entry
// points do not wait on disk I/O. Without force, a write within 200 ms of the last one is skipped
// and stays pending through m_changed.
void SimWorld::writeState(bool force) {
    std::lock_guard<std::mutex> writeGuard(m_writeMutex);
    QByteArray content;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        const Clock::time_point now = Clock::now();
        if (!m_changed || (!force && now < m_lastWrite + kStateWriteInterval)) {
            return;
        }
        content = StateFile::serialize(m_devices, m_configDigest);
        // Any change made while the file is being written sets m_changed again and is picked up by
        // the next write.
        m_changed = false;
        m_lastWrite = now;
    }
    QString error;
    const bool written = m_stateFile.write(content, &error);
    std::lock_guard<std::mutex> guard(m_mutex);
    if (written) {
        m_stateWriteError.clear();
    } else if (error != m_stateWriteError) {
        m_stateWriteError = error;
        simLog(error);
    }
}
