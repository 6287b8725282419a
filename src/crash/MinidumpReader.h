#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

// What a crash dump says about the crash, read from the file's bytes. Every offset and size is
// checked against the file; a dump that does not hold together is refused with the reason.
struct MinidumpModule {
    quint64 base = 0;
    quint32 size = 0;
    QString path;
    QByteArray buildId;  // empty when the module has none
};

struct MinidumpThread {
    quint32 id = 0;
    quint64 instructionPointer = 0;
    quint64 stackPointer = 0;
    quint64 stackStart = 0;
    quint32 stackSize = 0;
};

struct MinidumpCrash {
    quint32 threadId = 0;
    quint32 signal = 0;
    quint32 code = 0;
    quint64 address = 0;
    quint64 instructionPointer = 0;
};

struct Minidump {
    quint16 architecture = 0;
    quint32 platform = 0;
    int processorCount = 0;
    std::optional<MinidumpCrash> crash;
    QList<MinidumpThread> threads;
    QList<MinidumpModule> modules;
    QByteArray commandLine;      // arguments separated by NUL bytes
    QList<quint32> streamTypes;  // in the order of the stream directory

    // The module whose range holds address; null when none does.
    const MinidumpModule* moduleAt(quint64 address) const;
};

class MinidumpReader {
public:
    // The dump, or nothing with the reason in *error.
    static std::optional<Minidump> parse(const QByteArray& bytes, QString* error);
    // Reads the file first; refuses files larger than maxFileSize.
    static std::optional<Minidump> readFile(const QString& path, QString* error,
                                            qint64 maxFileSize = qint64{1} << 31);
};
