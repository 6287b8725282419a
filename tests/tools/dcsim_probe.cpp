// A second process for the persistence tests: loads libdc.so through the client's own binding,
// runs the operations given on the command line against the first listed device, prints one
// line per operation and exits, which makes the library write its state file.
//
//   dcsim_probe list | read ADDR SIZE | write ADDR HEX | readprop ID SIZE | writeprop ID HEX ...

#include "device/DeviceList.h"
#include "device/LibdcLibrary.h"

#include <QByteArray>
#include <QStringList>
#include <cstdio>
#include <optional>

namespace {

// Copies a fixed-size field and cuts it at the first NUL. A field filled to its last byte has no
// NUL and is returned whole. For example, "KRV-K1" in a 40-byte field gives 6 bytes.
QByteArray textField(const unsigned char* record, std::size_t offset, std::size_t size) {
    const QByteArray field(reinterpret_cast<const char*>(record + offset),
                           static_cast<qsizetype>(size));
    const qsizetype end = field.indexOf('\0');
    return end < 0 ? field : field.left(end);
}

// Writes the message to standard error and returns exit status 1, so callers can return its result
// directly.
int fail(const char* message) {
    std::fprintf(stderr, "dcsim_probe: %s\n", message);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    LibdcLibrary dc(QStringLiteral(DC_LIBRARY_PATH));
    if (!dc.isLoaded()) {
        return fail(dc.errorString().toLocal8Bit().constData());
    }
    // Every entry point is checked before any device call, so a library lacking one fails with its
    // name.
    for (int i = 0; i < kDeviceEntryPointCount; ++i) {
        if (!dc.hasEntryPoint(static_cast<DeviceEntryPoint>(i))) {
            std::fprintf(stderr, "dcsim_probe: the library lacks %s\n",
                         kDeviceEntryPointNames[static_cast<std::size_t>(i)]);
            return 1;
        }
    }
    static DeviceList list;
    if (dc.dcDevices(kDeviceFilter, list) != 0) {
        return fail("dcDevices failed");
    }
    // All read and write operations go to the first usable record's hardware id; with no devices
    // it is empty.
    const int count = list.usableCount();
    const QString first =
        count > 0
            ? QString::fromStdU16String(decodeUtf16Field(
                  list.record(0), DeviceRecord::kHardwareIdOffset, DeviceRecord::kHardwareIdSize))
            : QString();

    // One zeroed buffer serves every operation; a read prints only the size bytes it asked for.
    DeviceBuffer buffer{};
    for (int i = 1; i < argc; ++i) {
        const QByteArray op = argv[i];
        if (op == "list") {
            for (int d = 0; d < count; ++d) {
                const unsigned char* record = list.record(d);
                const std::u16string id = decodeUtf16Field(record, DeviceRecord::kHardwareIdOffset,
                                                           DeviceRecord::kHardwareIdSize);
                std::printf(
                    "%s|%s|%s\n",
                    textField(record, DeviceRecord::kDeviceIdOffset, DeviceRecord::kDeviceIdSize)
                        .constData(),
                    QString::fromStdU16String(id).toUtf8().constData(),
                    textField(record, DeviceRecord::kVersionOffset, DeviceRecord::kVersionSize)
                        .constData());
            }
            continue;
        }
        // Every operation except list takes two more arguments, so a command line that ends early
        // is refused.
        if (i + 2 >= argc) {
            return fail("operation needs two arguments");
        }
        // The number is a memory address for read and write and a property id for readprop and
        // writeprop. The second argument is a byte count for reads and hex bytes for writes.
        const int number = QByteArray(argv[i + 1]).toInt();
        const QByteArray argument = argv[i + 2];
        i += 2;
        std::optional<int> result;
        if (op == "read" || op == "readprop") {
            const int size = argument.toInt();
            result = op == "read" ? dc.dcRead(first, buffer, size, number)
                                  : dc.dcReadProp(first, buffer, size, number);
            if (result == 0) {
                std::printf("%s\n", QByteArray(reinterpret_cast<const char*>(buffer.data()), size)
                                        .toHex()
                                        .constData());
            }
        } else if (op == "write" || op == "writeprop") {
            const QByteArray bytes = QByteArray::fromHex(argument);
            // Writes larger than one transfer buffer are refused before copying, so std::copy
            // stays inside buffer.
            if (bytes.size() > kDeviceBufferSize) {
                return fail("more bytes than one transfer holds");
            }
            std::copy(bytes.begin(), bytes.end(), buffer.begin());
            const int size = static_cast<int>(bytes.size());
            result = op == "write" ? dc.dcWrite(first, buffer, size, number)
                                   : dc.dcWriteProp(first, buffer, size, number);
            if (result == 0) {
                std::printf("ok\n");
            }
        } else {
            return fail("unknown operation");
        }
        // Any non-zero status stops the run with exit status 1, after the lines already printed.
        if (result != 0) {
            return fail("a device call failed");
        }
    }
    std::fflush(stdout);
    return 0;
}
