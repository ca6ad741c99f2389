#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

// The proposal file's code page, without Qt's ICU-backed legacy codecs (absent from Windows
// builds of Qt): a table for 0x80-0x9F, Latin-1 elsewhere.
//
// The five bytes Windows-1252 leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) decode to the
// C1 control characters of the same number (U+0081 ...), as Windows itself does, and encode
// back to those bytes: every byte sequence survives decode and encode unchanged.
namespace Windows1252 {

QString decode(QByteArrayView bytes);
// The same into out, which has room for bytes.size() characters.
void decode(QByteArrayView bytes, char16_t *out);

// Whether the file can hold the character / every character of the text.
bool canEncode(QChar c);
bool canEncode(QStringView text);
// Index of the first character the file cannot hold, or -1.
qsizetype firstUnencodable(QStringView text);

// Characters the file cannot hold become "?"; check with canEncode first where it matters.
QByteArray encode(QStringView text);
void appendEncoded(QByteArray &out, QStringView text);

} // namespace Windows1252
