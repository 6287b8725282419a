#pragma once

#include <QByteArray>
#include <QList>
#include <cstddef>
#include <cstdint>

// Splits a fuzz input into fields at NUL bytes, so a seed is written as
// printf 'field0\0field1\0...'. Missing fields are empty; the last field keeps any further NULs.
inline QList<QByteArray> fuzzFields(const uint8_t* data, size_t size, int count) {
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QList<QByteArray> fields;
    qsizetype start = 0;
    for (int i = 0; i < count - 1; ++i) {
        const qsizetype end = input.indexOf('\0', start);
        if (end < 0) {
            break;
        }
        fields.append(input.mid(start, end - start));
        start = end + 1;
    }
    fields.append(input.mid(start));
    while (fields.size() < count) {
        fields.append(QByteArray());
    }
    return fields;
}
