/*
 * Reads and writes the proposal file's text form: padding helpers, splitting a record into fields
 * over decoded text or Windows-1252 bytes, composing records, checking what a field can carry,
 * writing numbers with at most 12 significant digits, reading numbers and dates, and a buffered
 * line reader. Reading runs LineReader, then a scanner per field; writing runs fixedForm or
 * zeroFilledNumber, then fieldSafeText, then composeRecord. Numbers take their decimal mark and
 * minus sign from TableFields::fileLocale. LineReader keeps one growing buffer, and the views it
 * hands out last only until its next read.
 */
#include "proposal/ProposalFormat.h"

#include "proposal/FileFailure.h"
#include "proposal/ProposalError.h"
#include "proposal/TableFields.h"
#include "proposal/Windows1252.h"

#include <QFileDevice>
#include <QIODevice>
#include <QLocale>

#include <charconv>
#include <cmath>
#include <cstring>

// ("27", 5) gives "00027"; a width at or below the text's size, even a negative one, gives the
// text back.
QString StrZeros(const QString &text, int width)
{
    if (text.size() >= width)
        return text;
    return QString(width - text.size(), u'0') + text;
}

// ("ab", 4, '*', "l") gives "**ab"; ("abcdef", 3, ...) gets no fill and is cut to "abc"; a
// negative width gives an empty text.
QString LRPad(const QString &text, int width, QChar pad, QStringView side)
{
    const qsizetype fill = qMax<qsizetype>(0, width - text.size());
    const QString padded = side.compare(u"L", Qt::CaseInsensitive) == 0 ? QString(fill, pad) + text
                                                                        : text + QString(fill, pad);
    return padded.left(qMax(0, width));
}

namespace ProposalFormat {

// "00027" gives "27", and a text of zeros alone gives an empty text.
QString withoutFillZeros(QStringView text)
{
    QStringView rest = text.trimmed();
    while (rest.startsWith(u'0'))
        rest = rest.sliced(1);
    return rest.toString();
}

namespace {

// The cap on integer and decimal digits together that fixedForm writes.
constexpr int maxSignificantDigits = 12;

// Adds one unit at the last place of a string of decimal digits; returns the carry.
bool incrementDigits(std::string &digits)
{
    // "199" becomes "200" with no carry; "99" becomes "00" and returns true, and the caller then
    // puts a "1" in front.
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        if (*it != '9') {
            ++*it;
            return false;
        }
        *it = '0';
    }
    return true;
}

} // namespace

QString RecordScanner::nextField()
{
    // With no "|" left, m_rest stays as it is, so this and every later call return a null text and
    // the text after the last "|" is never returned.
    const qsizetype bar = m_rest.indexOf(u'|');
    if (bar < 0)
        return QString();
    const QString field = m_rest.left(bar).toString();
    m_rest = m_rest.mid(bar + 1);
    return field;
}

QString EncodedRecordScanner::nextField()
{
    const std::optional<QByteArrayView> bytes = nextBytes();
    return bytes ? Windows1252::decode(*bytes) : QString();
}

std::optional<QByteArrayView> EncodedRecordScanner::nextBytes()
{
    // Returns a view into the line, so the line's bytes must outlive the field.
    const qsizetype bar = m_rest.indexOf('|');
    if (bar < 0)
        return std::nullopt;
    const QByteArrayView field = m_rest.first(bar);
    m_rest = m_rest.sliced(bar + 1);
    return field;
}

QString composeRecord(QStringView kind, const QStringList &fields)
{
    // Counts the kind and each field, each with its "|", to allocate once.
    qsizetype size = kind.size() + 1;
    for (const QString &f : fields)
        size += f.size() + 1;
    QString record;
    record.reserve(size);
    record += kind;
    record += u'|';
    for (const QString &f : fields) {
        record += f;
        record += u'|';
    }
    return record;
}

QString fieldSafeText(QString text)
{
    // CR LF is replaced as a pair first so that it becomes one space rather than two.
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    for (QChar &c : text) {
        if (c == u'|' || c == u'\r' || c == u'\n' || c == QChar::LineSeparator
            || c == QChar::ParagraphSeparator)
            c = u' ';
    }
    return text;
}

qsizetype firstControl(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        // C0 controls, DEL and the C1 range.
        const char16_t c = text[i].unicode();
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F))
            return i;
    }
    return -1;
}

bool canHoldInField(QStringView text)
{
    for (const QChar c : text) {
        if (c == u'|' || !Windows1252::canEncode(c))
            return false;
    }
    return firstControl(text) < 0;
}

std::optional<QString> fixedForm(double value, int decimals)
{
    return fixedForm(value, decimals, nullptr);
}

std::optional<QString> fixedForm(double value, int decimals, bool *digitsCut)
{
    // Cleared first so that every early return leaves it false.
    if (digitsCut)
        *digitsCut = false;
    if (!std::isfinite(value))
        return std::nullopt;
    const bool negative = value < 0;
    // The shortest decimal form that reads back as the value: what was typed or read.
    char buffer[400];
    // to_chars in fixed form with no precision writes the shortest decimal text that reads back as
    // the value; the longest such text, a subnormal's, stays well under 400 characters.
    const auto result
        = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::fixed);
    if (result.ec != std::errc())
        return std::nullopt;
    const std::string text(buffer, result.ptr);
    const size_t point = text.find('.');
    std::string integer = text.substr(0, point);
    std::string fraction = point == std::string::npos ? std::string() : text.substr(point + 1);
    // A value below 1 leaves the integer part empty.
    integer.erase(0, integer.find_first_not_of('0'));

    int keep = decimals;
    if (!integer.empty()) {
        // For 123456789.1234 with 4 decimals, the 9 integer digits leave room for 3, so keep is 3.
        keep = qMin(keep, qMax(0, maxSignificantDigits - int(integer.size())));
    } else {
        // Below 1, zeros after the point do not count: 0.0000123 has its first significant digit
        // at index 4, so keep is at most 16.
        const size_t firstDigit = fraction.find_first_not_of('0');
        if (firstDigit != std::string::npos)
            keep = qMin(keep, int(firstDigit) + maxSignificantDigits);
    }
    // Digits the field's decimals would keep but the significant digits do not.
    if (digitsCut && keep < decimals) {
        // With 123456789.1234, keep 3 and 4 decimals, the dropped digit is "4", so the cut is
        // reported; a dropped "0" would not be.
        const std::string dropped
            = fraction.substr(qMin(size_t(keep), fraction.size()), size_t(decimals - keep));
        *digitsCut = dropped.find_first_not_of('0') != std::string::npos;
    }
    // Round half away from zero at the kept place.
    const bool roundUp = int(fraction.size()) > keep && fraction[keep] >= '5';
    fraction.resize(keep, '0');
    if (roundUp) {
        std::string digits = integer + fraction;
        // A carry out of every digit adds a leading 1: 9.995 with 2 decimals gives digits "999",
        // then "1000", split into integer "10" and fraction "00".
        if (incrementDigits(digits))
            digits.insert(digits.begin(), '1');
        integer = digits.substr(0, digits.size() - keep);
        fraction = digits.substr(digits.size() - keep);
    }
    // A carry can reach 13 integer digits: 999999999999.5 with no decimals rounds to 1000000000000
    // and is refused.
    if (int(integer.size()) > maxSignificantDigits)
        return std::nullopt;
    fraction.resize(decimals, '0');

    QString written = QString::fromLatin1(integer.empty() ? "0" : integer.c_str());
    if (decimals > 0)
        written += TableFields::fileLocale().decimalPoint() + QString::fromLatin1(fraction.c_str());
    // A negative value that writes as all zeros, such as -0.001 with 2 decimals, gets no minus
    // sign.
    const bool zero = integer.empty() && fraction.find_first_not_of('0') == std::string::npos;
    if (negative && !zero)
        written.prepend(TableFields::fileLocale().negativeSign());
    return written;
}

std::optional<QString> percentForm(double value)
{
    return fixedForm(value, 4);
}

// With minus "-", ("-5", 4) gives "-005": the sign counts toward the width.
QString zeroFilledNumber(const QString &numberText, int width)
{
    const QString minus = TableFields::fileLocale().negativeSign();
    if (!minus.isEmpty() && numberText.startsWith(minus))
        return minus + StrZeros(numberText.mid(minus.size()), width - int(minus.size()));
    return StrZeros(numberText, width);
}

QString lotNumberForm(std::optional<qint32> lotNumber)
{
    // No lot number is written as 0, filled to the field's numberWidth.
    return zeroFilledNumber(QString::number(lotNumber.value_or(0)),
                            fieldInfo(ItemField::NO_LOTE).numberWidth);
}

QDate dateFromText(QStringView text)
{
    // "d" and "M" take one or two digits.
    return QDate::fromString(text.trimmed(), u"d/M/yyyy");
}

std::optional<double> numberFromText(QStringView text)
{
    const QLocale &locale = TableFields::fileLocale();
    // The common shape (digits, group marks, one decimal mark) is read directly: totals are
    // worked out from every quantity of a lot each time it opens.
    const QString group = locale.groupSeparator();
    const QString decimal = locale.decimalPoint();
    // The fast path needs one-character marks and under 64 characters, which keeps the ASCII copy
    // within its buffer; group marks are skipped wherever they stand. With group "." and decimal
    // ",", "1.234,5" becomes "1234.5".
    if (group.size() == 1 && decimal.size() == 1 && text.size() < 64) {
        char ascii[64];
        int length = 0;
        bool plain = true;
        for (qsizetype i = 0; plain && i < text.size(); ++i) {
            const QChar c = text.at(i);
            if (c == group.at(0))
                continue;
            if (c >= u'0' && c <= u'9')
                ascii[length++] = char(c.unicode());
            else if (c == decimal.at(0))
                ascii[length++] = '.';
            else
                plain = false;
        }
        double value = 0;
        if (plain && length > 0) {
            // from_chars must use every character, so a second decimal mark falls through to the
            // locale's reading; a sign or space also falls through, as it is no plain character.
            const auto [end, error] = std::from_chars(ascii, ascii + length, value);
            if (error == std::errc() && end == ascii + length)
                return value;
        }
    }
    QString plain = text.toString();
    plain.remove(group);
    // The slow path takes what QLocale accepts, such as a sign or surrounding spaces, once the
    // group marks are removed; infinities are refused.
    QLocale strict = locale;
    strict.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double value = strict.toDouble(plain.trimmed(), &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

bool LineReader::readLine(QByteArray &line)
{
    QByteArrayView view;
    if (!readLine(view))
        return false;
    // The copy outlives the buffer, which the next read may overwrite or move.
    line = view.toByteArray();
    return true;
}

bool LineReader::readLine(QByteArrayView &line)
{
    if (m_ended)
        return false;
    // Our own buffering: QIODevice::readLine is slow on files of a hundred megabytes.
    constexpr qsizetype chunkSize = 1 << 18;
    for (;;) {
        // Read again on each pass because a resize may move the buffer.
        const char *data = m_buffer.constData();
        const auto *lf = static_cast<const char *>(
            std::memchr(data + m_scanned, '\n', size_t(m_filled - m_scanned)));
        if (lf) {
            line = QByteArrayView(data + m_start, lf - (data + m_start));
            m_start = m_scanned = lf - data + 1;
            m_lineEnded = true;
            break;
        }
        // Keep the unread rest at the front; a long line grows over many chunks, and what was
        // searched already is not searched again.
        const qsizetype rest = m_filled - m_start;
        // Moves the unread rest to the front so the buffer grows only for a line longer than it.
        if (m_start > 0) {
            std::memmove(m_buffer.data(), m_buffer.constData() + m_start, size_t(rest));
            m_start = 0;
            m_filled = rest;
        }
        m_scanned = rest;
        // A small input gets a small buffer: reading many of them stays cheap.
        const qsizetype wanted = qBound<qsizetype>(4096, m_device.bytesAvailable(), chunkSize);
        if (m_buffer.size() - m_filled < wanted)
            m_buffer.resize(qMax(2 * m_buffer.size(), m_filled + wanted));
        // Cleared so that the error read after a failed read belongs to that read.
        FileFailure::clearSystemError();
        const qint64 got = m_device.read(m_buffer.data() + m_filled, m_buffer.size() - m_filled);
        if (got < 0) {
            const int error = FileFailure::systemError();
            const auto *file = qobject_cast<const QFileDevice *>(&m_device);
            if (!file)
                throw ProposalError(QStringLiteral("Não foi possível ler o arquivo."));
            throw ProposalError(
                QStringLiteral("Não foi possível ler o arquivo \"%1\": %2.")
                    .arg(file->fileName(),
                         FileFailure::reason(file->fileName(), FileFailure::Access::Read, error)));
        }
        // Bytes left without an LF at the end become a last line whose lineEnded is false.
        if (got == 0) {
            m_ended = true;
            if (rest == 0)
                return false;
            line = QByteArrayView(m_buffer.constData(), rest);
            m_start = m_filled;
            m_lineEnded = false;
            break;
        }
        m_filled += got;
    }
    // Byte 26 cuts the line there; if nothing comes before it, no line is returned or counted.
    const qsizetype eof = line.indexOf('\x1a');
    if (eof >= 0) {
        line = line.first(eof);
        m_ended = true;
        m_lineEnded = true; // the old end-of-file mark: the file was written to its end
        if (line.isEmpty())
            return false;
    }
    ++m_lineNumber;
    // Only a CR at the line's end is chopped. Any other CR is removed from a copy in m_withoutCR,
    // since a view cannot be edited: "a\rb\r" becomes "ab". The view then points into m_withoutCR
    // and lasts only until the next call.
    const qsizetype cr = line.indexOf('\r');
    if (cr >= 0 && cr == line.size() - 1) {
        line.chop(1); // the usual CR LF
    } else if (cr >= 0) {
        m_withoutCR = line.toByteArray();
        m_withoutCR.replace("\r", "");
        line = m_withoutCR;
    }
    return true;
}

} // namespace ProposalFormat
