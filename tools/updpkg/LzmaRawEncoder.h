#pragma once

#include <QByteArray>
#include <QString>

// Compresses bytes into a raw LZMA1 stream and its 5-byte properties block.
class LzmaRawEncoder {
public:
    struct Result {
        bool ok = false;
        QString error;
        QByteArray properties;
        QByteArray stream;
    };

    static Result encode(const QByteArray& input);
};
