/*
 * Parses minidump bytes into a Minidump. The header is checked first. Then each stream directory
 * entry is bounds-checked and dispatched by type to a reader that fills threads, modules, the
 * crash record, system information or the raw command line. Every read goes through DumpBytes,
 * which refuses any range outside the buffer, and the first failure ends the parse with a message
 * in *error. Counts and sizes are capped before they drive loops or copies. A dump is accepted
 * only when it has a system information and a thread list stream and is of x86-64 architecture.
 */
#include "MinidumpReader.h"

#include "MinidumpFormat.h"

#include <QFile>
#include <cstring>

using namespace minidump;

namespace {

// Cap on a list stream's count, checked before the count is multiplied; e.g. 100000 modules of 108
// bytes need about 10.8 MB, far from 64-bit overflow.
constexpr quint32 kMaxListEntries = 100000;

// Bounds-checked access to the file's bytes: every read names what it reads for the message.
class DumpBytes {
public:
    // Holds a reference, so the QByteArray must outlive this object; parse keeps both in one stack
    // frame.
    explicit DumpBytes(const QByteArray& bytes) : m_bytes(bytes) {}

    // T is filled by a plain byte copy, so it must be trivially copyable, as the packed format
    // records are.
    template <typename T>
    bool read(quint64 offset, T* out, const char* what, QString* error) const {
        return readBytes(offset, sizeof(T), out, what, error);
    }

    bool readBytes(quint64 offset, quint64 size, void* out, const char* what,
                   QString* error) const {
        if (!contains(offset, size)) {
            *error = QStringLiteral("%1 at offset %2 (%3 bytes) lies outside the file of %4 bytes")
                         .arg(QLatin1String(what))
                         .arg(offset)
                         .arg(size)
                         .arg(m_bytes.size());
            return false;
        }
        std::memcpy(out, m_bytes.constData() + offset, static_cast<size_t>(size));
        return true;
    }

    // Written as size <= total - offset rather than offset + size <= total so that no sum can
    // wrap; e.g. offset 10 with size 2^64-5 is refused instead of summing to 5.
    bool contains(quint64 offset, quint64 size) const {
        const quint64 total = static_cast<quint64>(m_bytes.size());
        return offset <= total && size <= total - offset;
    }

    QByteArray slice(quint64 offset, quint64 size) const {
        return m_bytes.mid(static_cast<qsizetype>(offset), static_cast<qsizetype>(size));
    }

private:
    const QByteArray& m_bytes;
};

// A list stream: a 32-bit count, sometimes padded to 8 bytes, then count records of entrySize.
bool listStream(const DumpBytes& bytes, const Location& location, quint64 entrySize,
                const char* what, quint32* count, quint64* first, QString* error) {
    if (!bytes.read(location.rva, count, what, error)) {
        return false;
    }
    if (*count > kMaxListEntries) {
        *error = QStringLiteral("%1 claims %2 entries").arg(QLatin1String(what)).arg(*count);
        return false;
    }
    // needed is the unpadded size. A stream exactly 4 bytes longer is taken as padded after the
    // count; e.g. 2 threads of 48 bytes need 100 bytes, and a dataSize of 104 moves first to rva +
    // 8.
    const quint64 needed = 4 + entrySize * *count;
    *first = location.rva + 4;
    if (location.dataSize == needed + 4) {
        *first += 4;
    } else if (location.dataSize < needed) {
        *error = QStringLiteral("%1 of %2 entries does not fit its stream of %3 bytes")
                     .arg(QLatin1String(what))
                     .arg(*count)
                     .arg(location.dataSize);
        return false;
    }
    // The records are checked against the file as well as against the stream size.
    if (!bytes.contains(*first, entrySize * *count)) {
        *error = QStringLiteral("%1 of %2 entries runs past the end of the file")
                     .arg(QLatin1String(what))
                     .arg(*count);
        return false;
    }
    return true;
}

// A minidump string is a 32-bit byte length followed by UTF-16 code units; an odd length or one
// above 64 KiB is rejected.
bool readString(const DumpBytes& bytes, quint32 rva, QString* out, QString* error) {
    quint32 length = 0;
    if (!bytes.read(rva, &length, "module name", error)) {
        return false;
    }
    if (length % 2 != 0 || length > 64 * 1024) {
        *error = QStringLiteral("module name at offset %1 has an invalid length %2")
                     .arg(rva)
                     .arg(length);
        return false;
    }
    if (!bytes.contains(quint64{rva} + 4, length)) {
        *error = QStringLiteral("module name at offset %1 runs past the end of the file").arg(rva);
        return false;
    }
    const QByteArray utf16 = bytes.slice(quint64{rva} + 4, length);
    *out = QString::fromUtf16(reinterpret_cast<const char16_t*>(utf16.constData()), length / 2);
    return true;
}

bool readContext(const DumpBytes& bytes, const Location& location, ContextAmd64* context,
                 QString* error) {
    // The size stated for the record must reach the full 1232 bytes, even when enough file bytes
    // follow it.
    if (location.dataSize < sizeof(ContextAmd64)) {
        *error = QStringLiteral(
                     "thread context at offset %1 has %2 bytes, fewer than an x86-64 "
                     "context")
                     .arg(location.rva)
                     .arg(location.dataSize);
        return false;
    }
    if (!bytes.read(location.rva, context, "thread context", error)) {
        return false;
    }
    // Only the architecture bit of contextFlags is required; which register groups are present is
    // not checked.
    if ((context->contextFlags & kContextAmd64) == 0) {
        *error = QStringLiteral("thread context at offset %1 is not an x86-64 context")
                     .arg(location.rva);
        return false;
    }
    return true;
}

// Appends one MinidumpThread per record, taking rip and rsp from its context; a bad record ends
// the whole parse.
bool readThreads(const DumpBytes& bytes, const Location& location, Minidump* dump, QString* error) {
    quint32 count = 0;
    quint64 first = 0;
    if (!listStream(bytes, location, sizeof(Thread), "thread list", &count, &first, error)) {
        return false;
    }
    for (quint32 i = 0; i < count; ++i) {
        Thread thread{};
        ContextAmd64 context{};
        if (!bytes.read(first + quint64{i} * sizeof(Thread), &thread, "thread", error) ||
            !readContext(bytes, thread.threadContext, &context, error)) {
            return false;
        }
        // A zero-size stack is accepted without looking at its rva; a nonzero one must lie inside
        // the file, though its bytes are not copied.
        if (thread.stack.memory.dataSize > 0 &&
            !bytes.contains(thread.stack.memory.rva, thread.stack.memory.dataSize)) {
            *error =
                QStringLiteral("stack of thread %1 lies outside the file").arg(thread.threadId);
            return false;
        }
        dump->threads.append(MinidumpThread{thread.threadId, context.rip, context.rsp,
                                            thread.stack.startOfMemoryRange,
                                            thread.stack.memory.dataSize});
    }
    return true;
}

// For each module the name is read, and the build id is kept only from ELF CodeView records, which
// carry the signature followed by the raw build id bytes.
bool readModules(const DumpBytes& bytes, const Location& location, Minidump* dump, QString* error) {
    quint32 count = 0;
    quint64 first = 0;
    if (!listStream(bytes, location, sizeof(Module), "module list", &count, &first, error)) {
        return false;
    }
    for (quint32 i = 0; i < count; ++i) {
        Module module{};
        MinidumpModule result;
        if (!bytes.read(first + quint64{i} * sizeof(Module), &module, "module", error) ||
            !readString(bytes, module.moduleNameRva, &result.path, error)) {
            return false;
        }
        result.base = module.baseOfImage;
        result.size = module.sizeOfImage;
        const Location& cv = module.cvRecord;
        if (cv.dataSize > 0) {
            quint32 signature = 0;
            // At least 4 bytes are needed for the signature; the 4096 cap bounds the build id
            // copy.
            if (cv.dataSize < 4 || cv.dataSize > 4096 || !bytes.contains(cv.rva, cv.dataSize) ||
                !bytes.read(cv.rva, &signature, "build id record", error)) {
                *error = QStringLiteral(
                             "build id record of %1 lies outside the file or has an "
                             "invalid size")
                             .arg(result.path);
                return false;
            }
            if (signature == kCodeViewElfSignature) {
                result.buildId = bytes.slice(quint64{cv.rva} + 4, cv.dataSize - 4);
            }
        }
        dump->modules.append(result);
    }
    return true;
}

// The crash's instruction pointer comes from the crashing thread's context, not from the exception
// record.
bool readException(const DumpBytes& bytes, const Location& location, Minidump* dump,
                   QString* error) {
    ExceptionStream stream{};
    if (location.dataSize < sizeof stream) {
        *error = QStringLiteral("exception stream has %1 bytes, fewer than %2")
                     .arg(location.dataSize)
                     .arg(sizeof stream);
        return false;
    }
    ContextAmd64 context{};
    if (!bytes.read(location.rva, &stream, "exception stream", error) ||
        !readContext(bytes, stream.threadContext, &context, error)) {
        return false;
    }
    dump->crash = MinidumpCrash{stream.threadId, stream.exception.exceptionCode,
                                stream.exception.exceptionFlags, stream.exception.exceptionAddress,
                                context.rip};
    return true;
}

// Only the architecture, platform and processor count are kept; the architecture is judged after
// all streams are read.
bool readSystemInfo(const DumpBytes& bytes, const Location& location, Minidump* dump,
                    QString* error) {
    SystemInfo info{};
    if (location.dataSize < sizeof info) {
        *error = QStringLiteral("system information has %1 bytes, fewer than %2")
                     .arg(location.dataSize)
                     .arg(sizeof info);
        return false;
    }
    if (!bytes.read(location.rva, &info, "system information", error)) {
        return false;
    }
    dump->architecture = info.processorArchitecture;
    dump->platform = info.platformId;
    dump->processorCount = info.numberOfProcessors;
    return true;
}

}  // namespace

// Searched in stream order, so the first module that contains the address wins. The test address -
// base < size cannot overflow; e.g. base 0x400000 with size 0x1000 contains 0x400fff but not
// 0x401000.
const MinidumpModule* Minidump::moduleAt(quint64 address) const {
    for (const MinidumpModule& module : modules) {
        if (address >= module.base && address - module.base < module.size) {
            return &module;
        }
    }
    return nullptr;
}

std::optional<Minidump> MinidumpReader::parse(const QByteArray& data, QString* error) {
    const DumpBytes bytes(data);
    Header header{};
    if (!bytes.read(0, &header, "file header", error)) {
        return std::nullopt;
    }
    if (header.signature != kSignature) {
        *error = QStringLiteral("the file does not start with the minidump signature \"MDMP\"");
        return std::nullopt;
    }
    // Only the low 16 bits hold the format version; the high bits are not checked.
    if ((header.version & 0xffff) != kVersion) {
        *error =
            QStringLiteral("unknown minidump version 0x%1").arg(header.version & 0xffff, 0, 16);
        return std::nullopt;
    }
    // The cap of 1000 streams bounds the loop and keeps the directory size small.
    if (header.streamCount > 1000 ||
        !bytes.contains(header.streamDirectoryRva,
                        quint64{header.streamCount} * sizeof(Directory))) {
        *error = QStringLiteral(
                     "the stream directory of %1 entries at offset %2 lies outside the "
                     "file of %3 bytes")
                     .arg(header.streamCount)
                     .arg(header.streamDirectoryRva)
                     .arg(data.size());
        return std::nullopt;
    }

    Minidump dump;
    bool sawSystem = false;
    bool sawThreads = false;
    for (quint32 i = 0; i < header.streamCount; ++i) {
        Directory entry{};
        // The result needs no test, because the whole directory was bounds-checked above.
        bytes.read(header.streamDirectoryRva + quint64{i} * sizeof(Directory), &entry,
                   "stream directory", error);
        // Each stream's range is checked against the file before a reader sees it.
        if (!bytes.contains(entry.location.rva, entry.location.dataSize)) {
            *error = QStringLiteral(
                         "stream 0x%1 at offset %2 (%3 bytes) lies outside the file of "
                         "%4 bytes")
                         .arg(entry.streamType, 0, 16)
                         .arg(entry.location.rva)
                         .arg(entry.location.dataSize)
                         .arg(data.size());
            return std::nullopt;
        }
        // Every type is recorded, including those the switch skips.
        dump.streamTypes.append(entry.streamType);
        bool ok = true;
        // A repeated stream type is read again: threads and modules are appended a second time,
        // while the crash, system information and command line are overwritten.
        switch (entry.streamType) {
            case kThreadListStream:
                ok = readThreads(bytes, entry.location, &dump, error);
                sawThreads = true;
                break;
            case kModuleListStream:
                ok = readModules(bytes, entry.location, &dump, error);
                break;
            case kExceptionStream:
                ok = readException(bytes, entry.location, &dump, error);
                break;
            case kSystemInfoStream:
                ok = readSystemInfo(bytes, entry.location, &dump, error);
                sawSystem = true;
                break;
            case kLinuxCmdLineStream:
                // Kept raw; the report turns its NUL separators into spaces.
                dump.commandLine = bytes.slice(entry.location.rva, entry.location.dataSize);
                break;
            default:
                break;
        }
        if (!ok) {
            return std::nullopt;
        }
    }
    // When both are missing, the message names system information.
    if (!sawSystem || !sawThreads) {
        *error = QStringLiteral("the dump has no %1")
                     .arg(sawSystem ? QStringLiteral("thread list")
                                    : QStringLiteral("system information"));
        return std::nullopt;
    }
    // Contexts are always read as ContextAmd64, so x86-64 is the only architecture accepted.
    if (dump.architecture != kArchitectureAmd64) {
        *error = QStringLiteral("the dump is of processor architecture %1, not x86-64")
                     .arg(dump.architecture);
        return std::nullopt;
    }
    return dump;
}

// The size is checked before reading, so an oversized file is never loaded, and a short read is
// reported as an error instead of being parsed.
std::optional<Minidump> MinidumpReader::readFile(const QString& path, QString* error,
                                                 qint64 maxFileSize) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot open %1: %2").arg(path, file.errorString());
        return std::nullopt;
    }
    if (file.size() > maxFileSize) {
        *error = QStringLiteral("%1 is larger than %2 bytes").arg(path).arg(maxFileSize);
        return std::nullopt;
    }
    const QByteArray bytes = file.readAll();
    if (bytes.size() != file.size()) {
        *error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return std::nullopt;
    }
    return parse(bytes, error);
}
