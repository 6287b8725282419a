/*
 * Loads the device library, resolves its exports into a table indexed by DeviceEntryPoint, and
 * wraps each export in a method that answers nothing when the export is absent and the library's
 * result otherwise. Strings go over as NUL-terminated UTF-16; most calls also send an empty string
 * and kDeviceCallMagic. Transfers whose size lies outside the device buffer are answered
 * kRefusedTransfer without reaching the library. The two callbacks pass through one process-wide
 * registry: registering stores the callable there and hands the library a plain function that
 * copies it out and calls it, and the destructor clears whatever this object still owns.
 */
#include "device/LibdcLibrary.h"

#include "base/LogCategories.h"

#include <QMutex>
#include <QMutexLocker>
#include <cstring>

namespace {

// The library's callbacks are plain function pointers without a context argument, so the only
// way from them to the callables of a LibdcLibrary is this one process-wide record. It mirrors
// the library's own single registration of each callback. The library calls on its own thread
// while registrations come from ours, hence the lock. Never destroyed: the library may still
// call back while the process exits.
struct CallbackRegistry {
    // Held only long enough to read or replace an owner and its handler, never while a handler
    // runs.
    QMutex lock;
    // Which object registered onEvent, so that a destructor clears only its own registration and
    // leaves one made later by another object.
    const LibdcLibrary* eventOwner = nullptr;
    DeviceLibrary::DeviceEventHandler onEvent;
    const LibdcLibrary* dataOwner = nullptr;
    DeviceLibrary::DeviceDataHandler onData;
};
CallbackRegistry& callbackRegistry() {
    // A function-local static is initialised once even when the library's thread and ours reach it
    // first at the same time.
    static CallbackRegistry* const registry = new CallbackRegistry;
    return *registry;
}

// The callables are copied out and called without the lock, so that they may call into the
// library, which may in turn register again.
int deliverDeviceEvent(std::uint32_t code) {
    DeviceLibrary::DeviceEventHandler handler;
    {
        CallbackRegistry& registry = callbackRegistry();
        QMutexLocker locked(&registry.lock);
        handler = registry.onEvent;
    }
    if (handler) {
        handler(code);
    }
    return 1;
}

int deliverDeviceData(const unsigned char* const* data, void* unused) {
    Q_UNUSED(unused);
    // A null pointer, or a pointer to a null report, is answered like any other call, with nothing
    // delivered.
    if (!data || !*data) {
        return 1;
    }
    DeviceReport report;
    // Copies exactly report.size() bytes, so the handler owns its report after the library's
    // memory is gone; the library's data must hold at least that many bytes.
    std::memcpy(report.data(), *data, report.size());
    DeviceLibrary::DeviceDataHandler handler;
    {
        CallbackRegistry& registry = callbackRegistry();
        QMutexLocker locked(&registry.lock);
        handler = registry.onData;
    }
    if (handler) {
        handler(report);
    }
    return 1;
}

// Accepts 0 through kDeviceBufferSize inclusive; a negative size or one past the buffer's end is
// refused before the library could go beyond the DeviceBuffer.
bool fitsBuffer(int size) {
    return size >= 0 && size <= kDeviceBufferSize;
}

// The pointer stays valid only while text lives unchanged; every caller builds it inside the same
// expression as the library call.
const char16_t* utf16(const QString& text) {
    // QString keeps its text NUL-terminated.
    return reinterpret_cast<const char16_t*>(text.utf16());
}

// Packs first into the low byte and second into the next one: twoBytes(0x02, 0x05) gives 0x0502.
std::uint32_t twoBytes(std::uint8_t first, std::uint8_t second) {
    return static_cast<std::uint32_t>(first) | (static_cast<std::uint32_t>(second) << 8);
}

}  // namespace

LibdcLibrary::LibdcLibrary(const QString& path) : m_library(path) {
    m_loaded = m_library.load();
    // Returning here leaves m_entryPoints all null, so every wrapped call answers nothing.
    if (!m_loaded) {
        m_error = m_library.errorString();
        qCDebug(lcDevice) << "no device library:" << m_error;
        return;
    }
    // Each slot is filled by index, so kDeviceEntryPointNames must list the names in
    // DeviceEntryPoint order; a missing export nulls and logs only its own slot.
    for (int i = 0; i < kDeviceEntryPointCount; ++i) {
        m_entryPoints[static_cast<std::size_t>(i)] =
            m_library.resolve(kDeviceEntryPointNames[static_cast<std::size_t>(i)]);
        if (!m_entryPoints[static_cast<std::size_t>(i)]) {
            qCDebug(lcDevice) << "device library lacks"
                              << kDeviceEntryPointNames[static_cast<std::size_t>(i)];
        }
    }
}

LibdcLibrary::~LibdcLibrary() {
    // The library keeps calling; what this object registered must not be reached any more.
    CallbackRegistry& registry = callbackRegistry();
    QMutexLocker locked(&registry.lock);
    // A handler registered afterwards by another LibdcLibrary stays in place.
    if (registry.eventOwner == this) {
        registry.eventOwner = nullptr;
        registry.onEvent = nullptr;
    }
    if (registry.dataOwner == this) {
        registry.dataOwner = nullptr;
        registry.onData = nullptr;
    }
}

bool LibdcLibrary::hasEntryPoint(DeviceEntryPoint entryPoint) const {
    // Valid only for entry points whose value is below kDeviceEntryPointCount.
    return m_entryPoints[static_cast<std::size_t>(entryPoint)] != nullptr;
}

DeviceLibrary::Result LibdcLibrary::dcDeviceExist(const QString& hardwareId) {
    const auto call = entry<DcDeviceExistFn>(DeviceEntryPoint::dcDeviceExist);
    return call ? Result(call(utf16(hardwareId))) : std::nullopt;
}

DeviceLibrary::Result LibdcLibrary::dcDevices(const DeviceFilter& filter, DeviceList& list) {
    const auto call = entry<DcDevicesFn>(DeviceEntryPoint::dcDevices);
    // The library fills list.bytes and is told their capacity, DeviceList::kSize, as an int.
    return call ? Result(call(filter, list.bytes, static_cast<int>(DeviceList::kSize)))
                : std::nullopt;
}

DeviceLibrary::Result LibdcLibrary::dcOnDeviceEvent(DeviceEventHandler handler) {
    const auto call = entry<DcOnDeviceEventFn>(DeviceEntryPoint::dcOnDeviceEvent);
    if (!call) {
        return std::nullopt;
    }
    {
        // In place before the library can call.
        CallbackRegistry& registry = callbackRegistry();
        QMutexLocker locked(&registry.lock);
        registry.eventOwner = this;
        // Replaces any earlier handler, from this or another object, together with its ownership.
        registry.onEvent = std::move(handler);
    }
    // The library gets the address of a local holding deliverDeviceEvent; the local ends when this
    // method returns.
    DeviceEventCallback cell = &deliverDeviceEvent;
    // The handler stays registered even when the library answers a failure.
    return call(&cell);
}

DeviceLibrary::Result LibdcLibrary::dconDeviceData(const QString& hardwareId,
                                                   const QString& devicePath,
                                                   DeviceDataHandler handler) {
    const auto call = entry<DcOnDeviceDataFn>(DeviceEntryPoint::dconDeviceData);
    if (!call) {
        return std::nullopt;
    }
    {
        CallbackRegistry& registry = callbackRegistry();
        QMutexLocker locked(&registry.lock);
        registry.dataOwner = this;
        registry.onData = std::move(handler);
    }
    DeviceDataCallback cell = &deliverDeviceData;
    // As with the event callback, the handler is registered before the call and stays so whatever
    // the library answers.
    return call(utf16(hardwareId), utf16(devicePath), kDeviceCallMagic, &cell);
}

DeviceLibrary::Result LibdcLibrary::dcAsk(const QString& hardwareId) {
    const auto call = entry<DcAskFn>(DeviceEntryPoint::dcAsk);
    return call ? Result(call(utf16(hardwareId), u"", kDeviceCallMagic)) : std::nullopt;
}

DeviceLibrary::Result LibdcLibrary::dcReset(const QString& hardwareId, std::uint8_t type,
                                            std::uint8_t data) {
    const auto call = entry<DcNotifyFn>(DeviceEntryPoint::dcReset);
    // A zeroed one-byte local goes along with a count of 0; dcNotify shares this function type and
    // argument shape.
    unsigned char cell = 0;
    // type goes into the low byte and data into the next, as twoBytes shows.
    return call ? Result(call(utf16(hardwareId), u"", kDeviceCallMagic, twoBytes(type, data), &cell,
                              0))
                : std::nullopt;
}

DeviceLibrary::Result LibdcLibrary::dcNotify(const QString& hardwareId, std::uint8_t type,
                                             std::uint8_t data) {
    const auto call = entry<DcNotifyFn>(DeviceEntryPoint::dcNotify);
    unsigned char cell = 0;
    return call ? Result(call(utf16(hardwareId), u"", kDeviceCallMagic, twoBytes(type, data), &cell,
                              0))
                : std::nullopt;
}

DeviceLibrary::Result LibdcLibrary::dcRead(const QString& hardwareId, DeviceBuffer& buffer,
                                           int size, int address) {
    const auto call = entry<DcTransferFn>(DeviceEntryPoint::dcRead);
    if (!call) {
        return std::nullopt;
    }
    // The size check comes after the entry point check, so an absent entry point still answers
    // nothing rather than kRefusedTransfer.
    if (!fitsBuffer(size)) {
        return kRefusedTransfer;
    }
    // buffer is passed writable, so what the library puts there lands directly in the caller's
    // DeviceBuffer.
    return call(utf16(hardwareId), u"", kDeviceCallMagic, buffer.data(), size, address);
}

DeviceLibrary::Result LibdcLibrary::dcWrite(const QString& hardwareId, const DeviceBuffer& buffer,
                                            int size, int address) {
    const auto call = entry<DcTransferFn>(DeviceEntryPoint::dcWrite);
    if (!call) {
        return std::nullopt;
    }
    if (!fitsBuffer(size)) {
        return kRefusedTransfer;
    }
    // The library's signature takes a writable buffer; it gets a copy of ours.
    DeviceBuffer copy = buffer;
    return call(utf16(hardwareId), u"", kDeviceCallMagic, copy.data(), size, address);
}

DeviceLibrary::Result LibdcLibrary::dcReadProp(const QString& hardwareId, DeviceBuffer& buffer,
                                               int size, int property) {
    const auto call = entry<DcTransferFn>(DeviceEntryPoint::dcReadProp);
    if (!call) {
        return std::nullopt;
    }
    if (!fitsBuffer(size)) {
        return kRefusedTransfer;
    }
    // Same function type as dcRead, with property in the place of the address.
    return call(utf16(hardwareId), u"", kDeviceCallMagic, buffer.data(), size, property);
}

DeviceLibrary::Result LibdcLibrary::dcWriteProp(const QString& hardwareId,
                                                const DeviceBuffer& buffer, int size,
                                                int property) {
    const auto call = entry<DcTransferFn>(DeviceEntryPoint::dcWriteProp);
    if (!call) {
        return std::nullopt;
    }
    if (!fitsBuffer(size)) {
        return kRefusedTransfer;
    }
    // As in dcWrite, the library writes at most into this copy, never into the caller's const
    // buffer.
    DeviceBuffer copy = buffer;
    return call(utf16(hardwareId), u"", kDeviceCallMagic, copy.data(), size, property);
}

DeviceLibrary::Result LibdcLibrary::dcScriptOut(const QString& hardwareId) {
    // dcScriptOut and dcIDWrite share dcAsk's function type and arguments.
    const auto call = entry<DcAskFn>(DeviceEntryPoint::dcScriptOut);
    return call ? Result(call(utf16(hardwareId), u"", kDeviceCallMagic)) : std::nullopt;
}

DeviceLibrary::Result LibdcLibrary::dcIDWrite(const QString& hardwareId) {
    const auto call = entry<DcAskFn>(DeviceEntryPoint::dcIDWrite);
    return call ? Result(call(utf16(hardwareId), u"", kDeviceCallMagic)) : std::nullopt;
}

DeviceLibrary::Result LibdcLibrary::dcRebootRom(const QString& hardwareId) {
    const auto call = entry<DcRomFn>(DeviceEntryPoint::dcRebootRom);
    return call ? Result(call(utf16(hardwareId), u"", kDeviceCallMagic)) : std::nullopt;
}

DeviceLibrary::Result LibdcLibrary::dcFinishUpdateRom(const QString& hardwareId) {
    const auto call = entry<DcRomFn>(DeviceEntryPoint::dcFinishUpdateRom);
    return call ? Result(call(utf16(hardwareId), u"", kDeviceCallMagic)) : std::nullopt;
}

DeviceLibrary::Result LibdcLibrary::dcCheckRom(const QString& hardwareId, std::uint32_t size,
                                               std::uint32_t checkValue) {
    const auto call = entry<DcCheckRomFn>(DeviceEntryPoint::dcCheckRom);
    // size and checkValue go to the library unchanged, with no range check here.
    return call ? Result(call(utf16(hardwareId), u"", kDeviceCallMagic, size, checkValue))
                : std::nullopt;
}

DeviceLibrary::Result LibdcLibrary::dcBornRom(const QString& hardwareId, const DeviceBuffer& block,
                                              int length, int offset) {
    const auto call = entry<DcBornRomFn>(DeviceEntryPoint::dcBornRom);
    if (!call) {
        return std::nullopt;
    }
    // Only length is checked against the buffer; offset goes to the library as given.
    if (!fitsBuffer(length)) {
        return kRefusedTransfer;
    }
    // No copy here: the library's function type accepts the const block's data, so it takes the
    // block read-only.
    return call(utf16(hardwareId), u"", kDeviceCallMagic, block.data(), length, offset);
}

DeviceLibrary::Result LibdcLibrary::dcEraseRom(const QString& hardwareId) {
    // Reboot, finish and erase share one function type and differ only in the entry point.
    const auto call = entry<DcRomFn>(DeviceEntryPoint::dcEraseRom);
    return call ? Result(call(utf16(hardwareId), u"", kDeviceCallMagic)) : std::nullopt;
}
