#pragma once

#include <QByteArray>
#include <QByteArrayView>

// Decodes a raw LZMA1 stream (no container header) given its 5-byte properties block.
class LzmaRawDecoder {
public:
    struct Result {
        bool ok = false;
        int code = 0;  // liblzma's return code when ok is false and the decoder failed
        QByteArray output;
    };

    // Decodes until outputSize bytes are produced. Fails with the decoder's code on corrupt data
    // or bad properties, and with ok false and code 0 when the stream ends before outputSize.
    static Result decode(QByteArrayView properties, QByteArrayView stream, qint64 outputSize);
};
