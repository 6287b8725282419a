// The crash reporter's minidump reader on any bytes.
#include "crash/MinidumpReader.h"

#include <cstdint>
#include <cstdlib>

// A parse that fails must leave a reason in error. An empty message aborts, so the fuzzer reports
// a refusal that gives no cause.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QString error;
    const std::optional<Minidump> dump = MinidumpReader::parse(bytes, &error);
    if (!dump) {
        if (error.isEmpty()) {
            std::abort();  // a refusal always says why
        }
        return 0;
    }
    // Each thread's instruction pointer goes through moduleAt, and so do the crash's instruction
    // pointer and address when a crash is present. The results are unused, so only the lookups on
    // parsed addresses are exercised.
    for (const MinidumpThread& thread : dump->threads) {
        dump->moduleAt(thread.instructionPointer);
    }
    if (dump->crash) {
        dump->moduleAt(dump->crash->instructionPointer);
        dump->moduleAt(dump->crash->address);
    }
    return 0;
}
