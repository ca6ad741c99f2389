#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDate>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

class QIODevice;

// The proposal file's records: "kind|f1|f2|...|fn|", one a line, Windows-1252, CR LF.

// The text with "0" put in front up to width characters; a longer text comes back whole.
QString StrZeros(const QString &text, int width);
// Exactly width characters: the pad character repeated in front (side "L", any case) or
// after (any other side) as often as the text is shorter, then cut to width.
QString LRPad(const QString &text, int width, QChar pad, QStringView side);

namespace ProposalFormat {

// A value the file fills with zeros in front (the street number, the tender number), as it
// was typed: "0000000120" shows as 120 and "00027" as 27; zeros alone are nothing typed. Only
// for showing: the value itself is kept as read, so that a save writes the same bytes.
QString withoutFillZeros(QStringView text);

// Splits a line as the reader does: each field is the text before the next "|"; once no "|"
// is left, every further field is empty. Text after the last "|" is never a field.
class RecordScanner
{
public:
    explicit RecordScanner(QStringView line)
        : m_rest(line)
    {}
    QString nextField();
    // Whether the line has any "|" at all: a line without one has only empty fields.
    static bool hasSeparator(QStringView line) { return line.contains(u'|'); }

private:
    QStringView m_rest;
};

// The same split over a line's Windows-1252 bytes, each field decoded on its own: reading a
// large file never builds a decoded copy of a whole line.
class EncodedRecordScanner
{
public:
    explicit EncodedRecordScanner(QByteArrayView line)
        : m_rest(line)
    {}
    QString nextField();
    // The next field's bytes, undecoded; no value once no "|" is left (nextField's null text).
    std::optional<QByteArrayView> nextBytes();

private:
    QByteArrayView m_rest;
};

// kind|f1|...|fn|
QString composeRecord(QStringView kind, const QStringList &fields);

// A field's text with what would break the record ("|", CR LF, a lone CR or LF, and the
// Unicode line and paragraph separators) turned into single spaces.
QString fieldSafeText(QString text);
// Whether a typed text can go into a field as it stands: the file can hold every character
// and there is no "|", CR, LF nor other control character. Inputs use it to refuse what the
// file cannot carry.
bool canHoldInField(QStringView text);
// The first control character of a text, or -1: below U+0020, DEL, and U+0080 to U+009F,
// which Windows-1252 writes as other characters or not at all. The body's own texts keep
// theirs byte for byte; nothing typed, pasted or imported brings one in.
qsizetype firstControl(QStringView text);

// Written forms of numbers, with the default locale's decimal separator and no grouping.
// fixed D: at most 12 significant digits and D decimals, whichever keeps fewer digits,
// rounded half away from zero on the shortest decimal form of the value, printed with
// exactly D decimals. No value for a value the file cannot hold: not finite, or more than
// 12 integer digits.
std::optional<QString> fixedForm(double value, int decimals);
// The same, telling whether the 12 significant digits cut a digit that the D decimals would
// have kept: 123456789,1234 is written 123456789,1230.
std::optional<QString> fixedForm(double value, int decimals, bool *digitsCut);
// "##0.0000": at least one integer digit and four decimals.
std::optional<QString> percentForm(double value);
// StrZeros for a number's text, but a minus sign stays in front of the zeros, so that the
// written value reads back (StrZeros would put zeros before the sign).
QString zeroFilledNumber(const QString &numberText, int width);
// "#00000": the lot number with at least five digits; no value is 0.
QString lotNumberForm(std::optional<qint32> lotNumber);

// Reads a text as the writer reads the quantity: the default locale's group separator
// removed, the rest a decimal number with its decimal separator. No value when it is not.
std::optional<double> numberFromText(QStringView text);

// A date as the file writes it, dd/mm/yyyy, read also with a one-digit day or month and with
// spaces around it; an invalid date when the text is no possible date.
QDate dateFromText(QStringView text);

// Line reading: a line ends at LF or CR LF, a CR not followed by LF is dropped, a byte 26
// ends the input, lines of any length. A device that fails to read throws ProposalError
// with its reason.
class LineReader
{
public:
    explicit LineReader(QIODevice &device)
        : m_device(device)
    {}
    // False at the end of the input or after its byte 26.
    bool readLine(QByteArray &line);
    // The same without a copy: the view is valid until the next call.
    bool readLine(QByteArrayView &line);
    // Number of the line last read, from 1.
    int lineNumber() const { return m_lineNumber; }
    // Whether the line last read ended with a line break: only the input's last line may not.
    bool lineEnded() const { return m_lineEnded; }

private:
    QIODevice &m_device;
    QByteArray m_buffer;     // reused: grows only for a line longer than it
    qsizetype m_filled = 0;  // bytes of m_buffer read from the device
    qsizetype m_start = 0;   // the next line's first byte
    qsizetype m_scanned = 0; // where the search for the next LF goes on
    QByteArray m_withoutCR;  // a line that had a lone CR inside
    int m_lineNumber = 0;
    bool m_ended = false;
    bool m_lineEnded = false;
};

} // namespace ProposalFormat
