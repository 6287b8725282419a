/*
 * Converts between byte blocks and hexadecimal text. Parsing chooses between a separated list of
 * items and an unbroken run of digit pairs, and yields nothing at the first bad item. Formatting
 * writes each byte's two digits from one table straight into a string whose length is worked out
 * in advance.
 */
#include "base/HexBytes.h"

#include <QJsonArray>
#include <QRegularExpression>

namespace HexBytes {

namespace {

const char16_t kDigits[] = u"0123456789abcdef";

int digitValue(QChar c) {
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
        return c.unicode() - '0';
    }
    // Uppercase digits are lowered first, so "FF" and "ff" both read as 255.
    const QChar lower = c.toLower();
    if (lower >= QLatin1Char('a') && lower <= QLatin1Char('f')) {
        return lower.unicode() - 'a' + 10;
    }
    return -1;
}

std::optional<char> parseItem(QString item) {
    if (item.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        item = item.mid(2);
    }
    // An item is one or two digits after an optional 0x: "0xF" gives 15, while "0x" and "100" give
    // nothing.
    if (item.isEmpty() || item.size() > 2) {
        return std::nullopt;
    }
    int value = 0;
    for (QChar c : item) {
        const int digit = digitValue(c);
        if (digit < 0) {
            return std::nullopt;
        }
        value = value * 16 + digit;
    }
    return static_cast<char>(value);
}

}  // namespace

std::optional<QByteArray> parseText(const QString& text) {
    const QString trimmed = text.trimmed();
    static const QRegularExpression separators(QStringLiteral("[\\s,:;]+"));
    QByteArray bytes;
    // A leading 0x forces item parsing even without separators, so "0x1" is read as one byte
    // rather than as an odd run of digits.
    if (trimmed.contains(separators) ||
        trimmed.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        for (const QString& item : trimmed.split(separators, Qt::SkipEmptyParts)) {
            const std::optional<char> byte = parseItem(item);
            if (!byte) {
                return std::nullopt;
            }
            bytes.append(*byte);
        }
        return bytes;
    }
    // An empty text passes this check and the loop below, giving an empty block; "abc" is refused
    // because its length is odd.
    if (trimmed.size() % 2 != 0) {
        return std::nullopt;
    }
    for (int i = 0; i < trimmed.size(); i += 2) {
        const int high = digitValue(trimmed[i]);
        const int low = digitValue(trimmed[i + 1]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        bytes.append(static_cast<char>(high * 16 + low));
    }
    return bytes;
}

std::optional<QByteArray> parse(const QJsonValue& value) {
    if (value.isString()) {
        return parseText(value.toString());
    }
    if (!value.isArray()) {
        return std::nullopt;
    }
    QByteArray bytes;
    for (const QJsonValue& item : value.toArray()) {
        const double number = item.toDouble(-1);
        // Each item must be a whole JSON number: [1, 255] parses, while [2.5], ["1"] and [256]
        // give nothing.
        if (!item.isDouble() || number < 0 || number > 255 || number != static_cast<int>(number)) {
            return std::nullopt;
        }
        bytes.append(static_cast<char>(static_cast<int>(number)));
    }
    return bytes;
}

QString format(const QByteArray& bytes) {
    return format(reinterpret_cast<const unsigned char*>(bytes.constData()),
                  static_cast<int>(bytes.size()));
}

QString format(const unsigned char* bytes, int count) {
    if (count <= 0) {
        return QString();
    }
    QString text(qsizetype(count) * 2, Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    // bytes[i] is unsigned, so its high nibble indexes 0..15 of kDigits.
    for (int i = 0; i < count; ++i) {
        *out++ = kDigits[bytes[i] >> 4];
        *out++ = kDigits[bytes[i] & 0x0f];
    }
    return text;
}

QString list(const unsigned char* bytes, int count) {
    if (count <= 0) {
        return QString();
    }
    // Written straight into the text: the memory editor reads up to 2048 bytes at a time.
    QString text(qsizetype(count) * 5 - 1, Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    for (int i = 0; i < count; ++i) {
        if (i > 0) {
            *out++ = u',';
        }
        *out++ = u'0';
        *out++ = u'x';
        *out++ = kDigits[bytes[i] >> 4];
        *out++ = kDigits[bytes[i] & 0x0f];
    }
    return text;
}

QString list(const QByteArray& bytes) {
    return list(reinterpret_cast<const unsigned char*>(bytes.constData()),
                static_cast<int>(bytes.size()));
}

}  // namespace HexBytes
