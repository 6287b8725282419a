#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>
#include <optional>

// Bytes written as hexadecimal text: the device bytes the client hands the page, the data reports
// it passes on, and the byte blocks of the device simulator's files.
namespace HexBytes {

// Accepts a text with separators ("01 02 ff", "0x01,0x02", "01:02"; each item one byte of one
// or two digits, optionally prefixed 0x), a run of an even number of digits ("0102ff"), or a
// JSON array of numbers 0..255. The empty text is the empty block. Nothing for anything else.
std::optional<QByteArray> parse(const QJsonValue& value);
std::optional<QByteArray> parseText(const QString& text);

// Lowercase digits, two per byte, no separators: "0aff00".
QString format(const QByteArray& bytes);
QString format(const unsigned char* bytes, int count);

// Each byte as "0x" and two lowercase digits, comma-separated: "0x0a,0xff,0x00". How the client
// writes device bytes for the page.
QString list(const unsigned char* bytes, int count);
QString list(const QByteArray& bytes);

}  // namespace HexBytes
