/*
 * Reads an XLSX workbook from memory into SheetTable rows, under size limits at every step. The
 * constructor reads the whole file into Archive::copy and opens it as a zip over that buffer. It
 * then refuses an OpenDocument file, finds the sheets, shared strings and styles through the
 * relationship parts, and builds a percent flag per style, in that order. readSheet streams one
 * sheet through a ZipEntryDevice, which inflates no more than a part's bound and whose MarkupGuard
 * stops runs too long for QXmlStreamReader to hold. Shared-string cells are resolved afterwards in
 * one pass of readSharedStrings, and every part read ends in Archive::check.
 */
#include "spreadsheet/XlsxReader.h"

#include "spreadsheet/SheetLimits.h"

#include "proposal/FileFailure.h"
#include "proposal/ProposalError.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QIODevice>
#include <QXmlStreamReader>

#include <zip.h>

#include <algorithm>
#include <charconv>
#include <cstring>

using Spreadsheet::Cell;
using Spreadsheet::SheetRow;
using Spreadsheet::SheetTable;

namespace Limits = Spreadsheet::Limits;

namespace {

QString fileNameOf(const QString &path)
{
    return QFileInfo(path).fileName();
}

// The zip library's error, in the user's words.
QString zipReason(int code)
{
    // Each libzip error code listed gets a Portuguese reason; any other code is reported as damage
    // with its number.
    switch (code) {
    case ZIP_ER_NOZIP:
        return QStringLiteral("o arquivo não é uma planilha XLSX completa (não é um arquivo zip "
                              "válido)");
    case ZIP_ER_NOPASSWD:
    case ZIP_ER_WRONGPASSWD:
    case ZIP_ER_ENCRNOTSUPP:
        return QStringLiteral("a planilha está protegida por senha");
    case ZIP_ER_ZLIB:
    case ZIP_ER_COMPRESSED_DATA:
        return QStringLiteral("a planilha está danificada (erro de descompressão)");
    case ZIP_ER_CRC:
        return QStringLiteral("a planilha está danificada (os dados não conferem com a soma de "
                              "verificação)");
    case ZIP_ER_INCONS:
    case ZIP_ER_EOF:
        return QStringLiteral("a planilha está danificada (o arquivo zip está incompleto ou "
                              "inconsistente)");
    case ZIP_ER_MULTIDISK:
        return QStringLiteral("o arquivo zip está dividido em várias partes");
    case ZIP_ER_COMPNOTSUPP:
        return QStringLiteral("a planilha usa um método de compressão desconhecido");
    case ZIP_ER_MEMORY:
        return noMemoryReason();
    case ZIP_ER_READ:
    case ZIP_ER_SEEK:
    case ZIP_ER_TELL:
    case ZIP_ER_OPEN:
        return QStringLiteral("erro de leitura do arquivo");
    default:
        return QStringLiteral("a planilha está danificada (erro %1 do zip)").arg(code);
    }
}

// The XML reader's error, in the user's words.
QString xmlReason(const QXmlStreamReader &xml)
{
    // Only the two errors a cut-short or broken part causes get their own words; any other reader
    // error gets the general one.
    switch (xml.error()) {
    case QXmlStreamReader::PrematureEndOfDocumentError:
        return QStringLiteral("o texto XML termina antes do fim");
    case QXmlStreamReader::NotWellFormedError:
        return QStringLiteral("o texto XML está malformado");
    default:
        return QStringLiteral("o texto XML não pôde ser lido");
    }
}

// What the XML reader would have to hold at once. QXmlStreamReader keeps a whole text or tag in
// memory until its end comes, so one cell of gigabytes, or gigabytes of spaces, would grow
// without bound: the bytes are looked at on their way to it, and a text or tag longer than
// maxXmlRun stops the part. A document type declaration stops it too: a spreadsheet has none,
// and its entities are what expands a few bytes into many.
class MarkupGuard
{
public:
    // CDATA that runs too long counts as LongText, like a cell's text. LongBlank is a text run of
    // nothing but white space, and LongMarkup is a tag, comment or instruction.
    enum class Fault { None, LongText, LongBlank, LongMarkup, DocumentType };

    // Bytes come in whatever chunks the device reads, and all state lives in the members. A tag,
    // comment or closing sequence split across two calls is therefore tracked as if it came whole.
    // m_length counts the run under way, not the part. The first fault found is returned and the
    // rest of the chunk is not looked at.
    Fault feed(const char *data, qint64 size)
    {
        const char *p = data;
        const char *const end = data + size;
        while (p < end) {
            switch (m_state) {
            // Text jumps straight to the next "<"; its length keeps growing across chunks until
            // one comes, and the "<" starts the markup run at length 1.
            case State::Text: {
                const char *open = static_cast<const char *>(std::memchr(p, '<', size_t(end - p)));
                const char *stop = open ? open : end;
                // Once a byte that is not white space appears, the run stays non-blank until the
                // markup that ends it.
                if (m_blank)
                    m_blank = isBlank(p, stop);
                m_length += stop - p;
                if (m_length > Limits::maxXmlRun)
                    return m_blank ? Fault::LongBlank : Fault::LongText;
                p = stop;
                if (open) {
                    ++p;
                    m_state = State::Opening;
                    m_opening.clear();
                    m_length = 1;
                }
                break;
            }
            // The bytes after "<" are gathered until they tell what follows: "?" decides at once,
            // while "!" waits for more bytes.
            case State::Opening:
                // "<?", "<!--", "<![CDATA[", "<!DOCTYPE" or a tag.
                m_opening += *p++;
                ++m_length;
                if (m_opening == "?") {
                    m_state = State::Instruction;
                } else if (m_opening == "!--") {
                    m_state = State::Comment;
                } else if (m_opening == "![CDATA[") {
                    // CDATA content is cell text, so its run starts at 0 and is never blank.
                    m_state = State::CData;
                    m_length = 0;
                    m_blank = false;
                } else if (m_opening.startsWith('!')) {
                    if (!QByteArrayLiteral("![CDATA[").startsWith(m_opening)
                        && !QByteArrayLiteral("!--").startsWith(m_opening))
                        return Fault::DocumentType;
                } else {
                    // Anything else is a tag, end tags such as "</row>" included.
                    m_state = State::Tag;
                    m_quote = 0;
                    --p; // the tag's first byte may already be its end
                    --m_length;
                }
                break;
            // Quotes are tracked so that a ">" inside an attribute value does not end the tag; a
            // quote of the other kind inside a value is plain content.
            case State::Tag: {
                const char c = *p++;
                ++m_length;
                if (m_quote) {
                    if (c == m_quote)
                        m_quote = 0;
                } else if (c == '"' || c == '\'') {
                    m_quote = c;
                } else if (c == '>') {
                    endMarkup();
                }
                break;
            }
            case State::Comment:
            case State::CData:
            case State::Instruction: {
                // Only a ">" can end them: the bytes up to it are looked at no further.
                const char *close = static_cast<const char *>(std::memchr(p, '>', size_t(end - p)));
                const char *stop = close ? close : end;
                // Only the last two bytes before the ">" matter for "-->", "]]>" and "?>", so at
                // most two are shifted in. When fewer than two come in this chunk, the bytes kept
                // from the call before remain, which finds a closer split across chunks.
                for (const char *q = std::max(p, stop - 2); q < stop; ++q) {
                    m_before = m_previous;
                    m_previous = *q;
                }
                m_length += stop - p;
                p = stop;
                if (!close)
                    break;
                // A ">" without its closer before it, such as "->" in a comment, is content: it is
                // shifted into the last two bytes and the run goes on.
                const bool closes
                    = (m_state == State::Comment && m_before == '-' && m_previous == '-')
                      || (m_state == State::CData && m_before == ']' && m_previous == ']')
                      || (m_state == State::Instruction && m_previous == '?');
                m_before = m_previous;
                m_previous = *p++;
                ++m_length;
                if (closes)
                    endMarkup();
                break;
            }
            }
            // Tags, comments, CDATA and instructions are measured here after each step; a text run
            // returned its own fault above.
            if (m_length > Limits::maxXmlRun)
                return m_state == State::CData ? Fault::LongText : Fault::LongMarkup;
        }
        return Fault::None;
    }

private:
    enum class State { Text, Opening, Tag, Comment, CData, Instruction };

    // The first loop only skips whole words of eight spaces. The first word that differs, and any
    // tail under eight bytes, go through the byte loop, which also accepts tabs and line ends.
    // E.g. " \t\n " is blank, "  a" is not.
    static bool isBlank(const char *p, const char *end)
    {
        // Runs of spaces, eight at a time: what a bomb of white space is made of.
        constexpr quint64 spaces = 0x2020202020202020u;
        for (quint64 word = 0; end - p >= 8; p += 8) {
            std::memcpy(&word, p, 8);
            if (word != spaces)
                break;
        }
        for (; p < end; ++p) {
            if (*p != ' ' && *p != '\t' && *p != '\r' && *p != '\n')
                return false;
        }
        return true;
    }

    // Called when a tag, comment, CDATA section or instruction closes: a new text run starts empty
    // and blank.
    void endMarkup()
    {
        m_state = State::Text;
        m_length = 0;
        m_blank = true;
        m_before = m_previous = 0;
    }

    State m_state = State::Text;
    qint64 m_length = 0; // of the text or markup under way
    bool m_blank = true; // the text under way is only white space
    // The quote an attribute value inside the tag is open with, or 0.
    char m_quote = 0;
    // The bytes after "<" while Opening decides what they start.
    QByteArray m_opening;
    // The two bytes before, to find "-->", "]]>" and "?>".
    char m_before = 0;
    char m_previous = 0;
};

// One part of the archive, decompressed as the XML reader asks for it: never more than its
// bound, and never a text or tag the XML reader would have to hold whole past maxXmlRun.
class ZipEntryDevice : public QIODevice
{
public:
    // Zip is a libzip read error, TooLarge passing the bound, and the rest are MarkupGuard's
    // faults passed on.
    enum class Fault { None, Zip, TooLarge, LongText, LongBlank, LongMarkup, DocumentType };

    // Takes ownership of an opened zip entry and opens itself read-only at once, so it can go
    // straight to a QXmlStreamReader.
    ZipEntryDevice(zip_file_t *file, qint64 bound)
        : m_file(file)
        , m_bound(bound)
    {
        open(QIODevice::ReadOnly);
    }
    ~ZipEntryDevice() override { zip_fclose(m_file); }

    // The entry is inflated forward only and cannot seek.
    bool isSequential() const override { return true; }
    Fault fault() const { return m_fault; }
    int zipError() const { return m_zipError; }
    qint64 bound() const { return m_bound; }

protected:
    // Bytes reach the XML reader only after being counted against the bound and passed through the
    // guard. Any fault returns -1, and the XML reader then sees the data end early. m_fault stays
    // set, so every later call fails as well.
    qint64 readData(char *data, qint64 maxSize) override
    {
        if (m_fault != Fault::None)
            return -1;
        const zip_int64_t read = zip_fread(m_file, data, zip_uint64_t(maxSize));
        if (read < 0) {
            m_zipError = zip_error_code_zip(zip_file_get_error(m_file));
            m_fault = Fault::Zip;
            return -1;
        }
        // The bound holds on the bytes actually inflated, whatever size the part states; e.g. with
        // a bound of 256, the read that brings the total to 257 fails.
        m_inflated += read;
        if (m_inflated > m_bound) {
            m_fault = Fault::TooLarge;
            return -1;
        }
        switch (m_guard.feed(data, read)) {
        case MarkupGuard::Fault::None:
            return read;
        case MarkupGuard::Fault::LongText:
            m_fault = Fault::LongText;
            break;
        case MarkupGuard::Fault::LongBlank:
            m_fault = Fault::LongBlank;
            break;
        case MarkupGuard::Fault::LongMarkup:
            m_fault = Fault::LongMarkup;
            break;
        case MarkupGuard::Fault::DocumentType:
            m_fault = Fault::DocumentType;
            break;
        }
        return -1;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    zip_file_t *m_file;
    qint64 m_bound;
    qint64 m_inflated = 0;
    MarkupGuard m_guard;
    Fault m_fault = Fault::None;
    int m_zipError = ZIP_ER_OK;
};

// Cell texts may carry characters XML cannot hold written as "_x000D_"; "_x005F_" is the
// escaped "_" itself.
QString unescapeXmlText(QString text)
{
    // Only "_x", four hexadecimal digits and "_" are replaced, by that one UTF-16 unit; anything
    // else is copied as is. E.g. "A_x0041_" gives "AA". "_x005F_x0041_" gives "_x0041_", because
    // the scan resumes after each replaced escape and never rereads its result.
    if (!text.contains(QLatin1String("_x")))
        return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // i + 6 < size keeps the whole seven-character escape inside the text.
        if (text[i] == u'_' && i + 6 < text.size() && text[i + 1] == u'x' && text[i + 6] == u'_') {
            bool ok = false;
            const uint code = QStringView(text).mid(i + 2, 4).toUInt(&ok, 16);
            if (ok) {
                out += QChar(char16_t(code));
                i += 6;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// The text of a string item (<si> or <is>): its plain text or its runs, without the
// phonetic guides. A text past a cell's length is refused as it grows (row 0: not known).
QString readStringItem(QXmlStreamReader &xml, const QString &fileName, qint64 row)
{
    // "_x000D_" is one character once unescaped: seven times the limit is surely past it.
    constexpr qsizetype maxEscaped = qsizetype(Limits::maxCellText) * 7;
    // <t> adds its text, <r> adds the <t> of each run, and any other child, phonetic guides among
    // them, is skipped whole.
    QString text;
    const auto add = [&](const QString &piece) {
        text += piece;
        // Checked while the text grows, before unescaping. Each escape shrinks seven characters to
        // one, so an escaped text over seven times maxCellText can only unescape to more than
        // maxCellText characters.
        if (text.size() > maxEscaped)
            throw Limits::cellTooLong(fileName, row);
    };
    while (xml.readNextStartElement()) {
        if (xml.name() == u"t") {
            add(xml.readElementText());
        } else if (xml.name() == u"r") {
            while (xml.readNextStartElement()) {
                if (xml.name() == u"t")
                    add(xml.readElementText());
                else
                    xml.skipCurrentElement();
            }
        } else {
            xml.skipCurrentElement();
        }
    }
    text = unescapeXmlText(std::move(text));
    // The limit proper, on the unescaped text.
    if (text.size() > Limits::maxCellText)
        throw Limits::cellTooLong(fileName, row);
    return text;
}

// A row number as written: 0 when it is none, Limits::maxRows + 1 when it is past the sheet's
// last row, however many digits it has.
qint64 rowNumberOf(QStringView text)
{
    // Spaces around the digits are ignored, and any other character gives 0. E.g. " 12 " gives 12
    // and "12a" gives 0. Twenty nines give Limits::maxRows + 1, since the value is clamped after
    // every digit and never overflows.
    text = text.trimmed();
    if (text.isEmpty())
        return 0;
    qint64 number = 0;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return 0;
        number = std::min<qint64>(number * 10 + (c.unicode() - u'0'), Limits::maxRows + 1);
    }
    return number;
}

// A cell's reference, "AB12": its column from 0 (-1 when it has no letters) and its row
// (0 when it has no digits). Past the sheet's limits they come back as the limit, never wrapped.
struct Reference
{
    int column = -1;
    qint64 row = 0;
};

Reference referenceOf(QStringView reference)
{
    // Letters count in base 26 without a zero ("A" 1, "Z" 26, "AA" 27), and 1 is taken off at the
    // end. E.g. "AB12" gives 1·26 + 2 = 28, so column 27, row 12. Lowercase counts the same, and
    // "12" alone gives column -1, row 12.
    Reference result;
    int column = 0;
    qsizetype i = 0;
    for (; i < reference.size(); ++i) {
        const char16_t c = reference[i].unicode();
        int letter = 0;
        if (c >= u'A' && c <= u'Z')
            letter = c - u'A' + 1;
        else if (c >= u'a' && c <= u'z')
            letter = c - u'a' + 1;
        else
            break;
        // Clamped at each letter, so a long run of letters gives column maxColumns, which callers
        // refuse with >=.
        column = std::min(column * 26 + letter, Limits::maxColumns + 1);
    }
    if (i > 0)
        result.column = column - 1;
    result.row = rowNumberOf(reference.sliced(i));
    return result;
}

std::optional<double> numberOf(QStringView text)
{
    // Only a text that is wholly one number is one: anything left after the number makes stop
    // differ from end. E.g. "3.5" and "+3.5" give 3.5, while "3,5" and "3.5x" give nothing.
    const QByteArray latin = text.trimmed().toLatin1();
    double value = 0;
    const char *begin = latin.constData();
    const char *end = begin + latin.size();
    // std::from_chars does not accept a leading "+", so it is skipped here.
    if (begin != end && *begin == '+')
        ++begin;
    const auto [stop, error] = std::from_chars(begin, end, value);
    if (error != std::errc() || stop != end || latin.isEmpty())
        return std::nullopt;
    return value;
}

// Whether a number format shows its value as a percentage: a "%" that is not inside quotes,
// brackets or escaped.
bool isPercentFormat(QStringView code)
{
    // Quoted text and bracketed sections are passed over, and "\", "_" and "*" take the next
    // character with them. E.g. "0.00%" is a percentage; "0.00"%"" and "0.00\%" are not.
    bool quoted = false;
    bool bracket = false;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code[i];
        if (quoted) {
            quoted = c != u'"';
        } else if (bracket) {
            bracket = c != u']';
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u'[') {
            bracket = true;
        } else if (c == u'\\' || c == u'_' || c == u'*') {
            ++i;
        } else if (c == u'%') {
            return true;
        }
    }
    return false;
}

QString directoryOf(const QString &part)
{
    // "xl/workbook.xml" gives "xl/", slash included, so a file name can be appended; a part at the
    // archive's root gives an empty text.
    const qsizetype slash = part.lastIndexOf(u'/');
    return slash < 0 ? QString() : part.left(slash + 1);
}

// A relationship's target as a path inside the archive.
QString resolvePart(const QString &baseDirectory, QString target)
{
    // Backslashes count as slashes, a leading slash means the archive's root, and "." is dropped.
    // ".." removes the piece before it but never climbs above the root. E.g. base "xl/" gives
    // "xl/worksheets/sheet1.xml" for "worksheets/sheet1.xml" and "a.xml" for "../../a.xml".
    target.replace(u'\\', u'/');
    QString path = target.startsWith(u'/') ? target.mid(1) : baseDirectory + target;
    QStringList parts;
    for (const QString &piece : path.split(u'/', Qt::SkipEmptyParts)) {
        if (piece == u"..") {
            if (!parts.isEmpty())
                parts.removeLast();
        } else if (piece != u".") {
            parts << piece;
        }
    }
    return parts.join(u'/');
}

QString attribute(const QXmlStreamReader &xml, QStringView name)
{
    // Matches the local name whatever the namespace and returns the first match; an absent
    // attribute gives an empty text.
    for (const QXmlStreamAttribute &attr : xml.attributes()) {
        if (attr.name() == name)
            return attr.value().toString();
    }
    return QString();
}

} // namespace

// Holds the file's bytes and the zip opened over them. Since libzip reads straight from copy, copy
// must outlive zip: the destructor discards the zip in its body, before the members are destroyed.
struct XlsxReader::Archive
{
    // The file's own bytes: read once, so that a file changed or cut short while it is read
    // is a damaged spreadsheet, not a fault of the program (as a mapping of it would be).
    QByteArray copy;
    zip_t *zip = nullptr;
    QString fileName;

    ~Archive()
    {
        // zip_discard closes the archive without writing anything to it.
        if (zip)
            zip_discard(zip);
    }

    zip_int64_t locate(const QString &part) const
    {
        // Names match ignoring case, so "XL/Workbook.xml" finds "xl/workbook.xml"; the result is
        // negative when the part is absent.
        return zip_name_locate(zip, part.toUtf8().constData(), ZIP_FL_NOCASE);
    }

    bool has(const QString &part) const { return locate(part) >= 0; }

    [[noreturn]] void failZip(int code) const
    {
        throw ProposalError(QStringLiteral("A planilha \"%1\" não pôde ser lida: %2.")
                                .arg(fileName, zipReason(code)));
    }

    // The sheets and shared strings may be large; the other parts of a workbook are small.
    static qint64 boundOf(const QString &part)
    {
        // Paths starting with "xl/worksheets/" or ending with "sharedStrings.xml", in any case,
        // get the larger bound; e.g. "xl/styles.xml" gets maxOtherPartSize.
        return part.startsWith(u"xl/worksheets/", Qt::CaseInsensitive)
                       || part.endsWith(u"sharedStrings.xml", Qt::CaseInsensitive)
                   ? Limits::maxSheetPartSize
                   : Limits::maxOtherPartSize;
    }

    std::unique_ptr<ZipEntryDevice> open(const QString &part, qint64 bound) const
    {
        // An absent part is an error naming it, so callers that can do without a part ask has()
        // first.
        const zip_int64_t index = locate(part);
        if (index < 0)
            throw ProposalError(QStringLiteral("A planilha \"%1\" está incompleta: falta a parte "
                                               "\"%2\".")
                                    .arg(fileName, part));
        // A part that says it inflates past its bound is refused before it is inflated; one
        // that says less is held to the bound as it inflates.
        zip_stat_t stat;
        zip_stat_init(&stat);
        // The stated size is used only when libzip marks it valid; otherwise the part is opened
        // and left to the device's running count.
        if (zip_stat_index(zip, zip_uint64_t(index), 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE)
            && stat.size > zip_uint64_t(bound))
            throw Limits::partTooLarge(fileName, part, bound);
        zip_file_t *entry = zip_fopen_index(zip, zip_uint64_t(index), 0);
        if (!entry)
            failZip(zip_error_code_zip(zip_get_error(zip)));
        return std::make_unique<ZipEntryDevice>(entry, bound);
    }

    // The usual bound for the part, chosen from its path by boundOf.
    std::unique_ptr<ZipEntryDevice> open(const QString &part) const
    {
        return open(part, boundOf(part));
    }

    // Fails with the part's name when it could not be read whole or its XML is broken.
    void check(const QXmlStreamReader &xml, const ZipEntryDevice &device, const QString &part) const
    {
        // Each damage message names the file, the part and the XML line the reader stopped at.
        const auto damaged = [&](const QString &reason) {
            return ProposalError(
                QStringLiteral("A planilha \"%1\" está danificada (%2, linha %3): %4.")
                    .arg(fileName, part)
                    .arg(xml.lineNumber())
                    .arg(reason));
        };
        // The device's fault is looked at before the XML error: a device stopped on a fault makes
        // the XML reader see an early end, and the fault is the real cause.
        switch (device.fault()) {
        case ZipEntryDevice::Fault::None:
            break;
        case ZipEntryDevice::Fault::Zip:
            throw ProposalError(QStringLiteral("A planilha \"%1\" não pôde ser lida (%2): %3.")
                                    .arg(fileName, part, zipReason(device.zipError())));
        case ZipEntryDevice::Fault::TooLarge:
            throw Limits::partTooLarge(fileName, part, device.bound());
        case ZipEntryDevice::Fault::LongText:
            // Row 0: a run stopped by the guard is not tied to a sheet row.
            throw Limits::cellTooLong(fileName, 0);
        case ZipEntryDevice::Fault::LongBlank:
            // maxXmlRun >> 20 gives the limit in whole megabytes for the message.
            throw damaged(
                QStringLiteral("um espaço em branco passa de %1 MB").arg(Limits::maxXmlRun >> 20));
        case ZipEntryDevice::Fault::LongMarkup:
            throw damaged(
                QStringLiteral("uma marcação passa de %1 MB").arg(Limits::maxXmlRun >> 20));
        case ZipEntryDevice::Fault::DocumentType:
            throw damaged(QStringLiteral("uma planilha não tem declaração de tipo de documento"));
        }
        if (xml.hasError())
            throw damaged(xmlReason(xml));
    }
};

bool XlsxReader::looksLikeZip(const QByteArray &start)
{
    // Checks the first bytes against the two zip signatures accepted; a start shorter than four
    // bytes matches neither.
    return start.startsWith("PK\x03\x04") || start.startsWith("PK\x05\x06");
}

bool XlsxReader::looksLikeBinaryWorkbook(const QByteArray &start)
{
    // The eight-byte signature that readImportFile and the constructor treat as the older binary
    // workbook.
    return start.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1");
}

// The steps run in a fixed order. The file is opened and its first bytes sniffed, then read whole
// into copy and closed. The zip is opened over that copy, and only then are parts read. readStyles
// must follow readWorkbook, which finds the styles part.
XlsxReader::XlsxReader(const QString &path)
    : m_archive(std::make_unique<Archive>())
    , m_fileName(fileNameOf(path))
{
    Archive &archive = *m_archive;
    archive.fileName = m_fileName;
    QFile file(path);
    if (const QString why = FileFailure::openToRead(file); !why.isEmpty())
        throw ProposalError(
            QStringLiteral("A planilha \"%1\" não pôde ser aberta: %2.").arg(m_fileName, why));
    const QByteArray start = file.peek(8);
    if (looksLikeBinaryWorkbook(start))
        throw ProposalError(
            QStringLiteral("A planilha \"%1\" está no formato antigo do Excel (.xls) "
                           "ou protegida por senha. Salve-a como pasta de trabalho "
                           "do Excel (.xlsx), sem senha, e importe de novo.")
                .arg(m_fileName));
    if (!looksLikeZip(start))
        throw ProposalError(
            QStringLiteral("O arquivo \"%1\" não é uma planilha XLSX.").arg(m_fileName));

    // Cleared so that the system error taken after a failed read is this read's.
    FileFailure::clearSystemError();
    archive.copy = Limits::readFile(file, m_fileName);
    if (file.error() != QFileDevice::NoError) {
        const int error = FileFailure::systemError();
        throw ProposalError(
            QStringLiteral("A planilha \"%1\" não pôde ser lida: %2.")
                .arg(m_fileName, FileFailure::reason(path, FileFailure::Access::Read, error)));
    }
    file.close();

    zip_error_t error;
    zip_error_init(&error);
    // The zip is opened from the bytes in memory, not from the path, so a later change to the file
    // cannot change what is read.
    zip_source_t *source = zip_source_buffer_create(
        archive.copy.constData(), zip_uint64_t(archive.copy.size()), 0, &error);
    if (source)
        archive.zip = zip_open_from_source(source, ZIP_RDONLY, &error);
    if (!archive.zip) {
        // On failure the source is freed here and the error released before throwing.
        const int code = zip_error_code_zip(&error);
        if (source)
            zip_source_free(source);
        zip_error_fini(&error);
        // It began as a zip: without its index it is one cut short or damaged.
        if (code == ZIP_ER_NOZIP)
            throw ProposalError(QStringLiteral("A planilha \"%1\" está danificada: %2.")
                                    .arg(m_fileName, zipReason(code)));
        // Any other opening failure uses zipReason's own wording.
        archive.failZip(code);
    }
    zip_error_fini(&error);

    // Each of these throws ProposalError on a bad workbook; m_archive, already built, is then
    // released with the other members.
    refuseOpenDocument();
    readWorkbook();
    readStyles();
}

// An OpenDocument spreadsheet is a zip too, and is often renamed by hand: it names itself in
// its first member, "mimetype".
void XlsxReader::refuseOpenDocument()
{
    // "mimetype" is looked up by exact name and read through a device bounded at 256 bytes. A
    // workbook without it passes untouched, and only a type starting with the OpenDocument
    // spreadsheet name is refused.
    const Archive &archive = *m_archive;
    const zip_int64_t index = zip_name_locate(archive.zip, "mimetype", 0);
    if (index < 0)
        return;
    const auto device = archive.open(QStringLiteral("mimetype"), 256);
    const QByteArray type = device->readAll().trimmed();
    if (type.startsWith("application/vnd.oasis.opendocument.spreadsheet"))
        throw ProposalError(
            QStringLiteral("A planilha \"%1\" está no formato OpenDocument (.ods). Salve-a como "
                           "pasta de trabalho do Excel (.xlsx) ou como CSV e importe de novo.")
                .arg(m_fileName));
}

XlsxReader::~XlsxReader() = default;

void XlsxReader::readWorkbook()
{
    // The root relationships name the workbook part, and the workbook's own relationships name its
    // sheets, shared strings and styles. A missing relationship part gives an empty map, and the
    // usual paths are used instead.
    const Archive &archive = *m_archive;
    // Relationships: Id -> (type, part).
    const auto readRelationships = [&archive](const QString &part, const QString &base) {
        QHash<QString, std::pair<QString, QString>> relations;
        if (!archive.has(part))
            return relations;
        const auto device = archive.open(part);
        QXmlStreamReader xml(device.get());
        while (!xml.atEnd()) {
            // Relationships marked TargetMode "External" point outside the archive and are left
            // out.
            if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"Relationship"
                && attribute(xml, u"TargetMode") != u"External") {
                relations.insert(
                    attribute(xml, u"Id"),
                    {attribute(xml, u"Type"), resolvePart(base, attribute(xml, u"Target"))});
            }
        }
        archive.check(xml, *device, part);
        return relations;
    };

    QString workbookPart = QStringLiteral("xl/workbook.xml");
    // A relationship of the officeDocument type replaces the default "xl/workbook.xml".
    for (const auto &[type, part] : readRelationships(QStringLiteral("_rels/.rels"), QString())) {
        if (type.endsWith(u"/officeDocument"))
            workbookPart = part;
    }
    const QString base = directoryOf(workbookPart);
    // The workbook's relationships sit beside it in "_rels": "xl/workbook.xml" gives
    // "xl/_rels/workbook.xml.rels", with targets resolved from "xl/".
    const auto relations = readRelationships(
        base + QStringLiteral("_rels/") + workbookPart.mid(base.size()) + QStringLiteral(".rels"),
        base);
    for (const auto &[type, part] : relations) {
        if (type.endsWith(u"/sharedStrings"))
            m_sharedStringsPart = part;
        else if (type.endsWith(u"/styles"))
            m_stylesPart = part;
    }

    const auto device = archive.open(workbookPart);
    QXmlStreamReader xml(device.get());
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != u"sheet")
            continue;
        QString id;
        for (const QXmlStreamAttribute &attr : xml.attributes()) {
            // The relationship id is the attribute named "id" that carries a namespace, the
            // sheet's r:id, which an unprefixed attribute cannot be taken for.
            if (attr.name() == u"id" && !attr.namespaceUri().isEmpty())
                id = attr.value().toString();
        }
        // A sheet whose id names no relationship falls back to a path by its position; e.g. the
        // third sheet gets "xl/worksheets/sheet3.xml".
        const auto relation = relations.find(id);
        QString part = relation != relations.end() ? relation->second : QString();
        // Without relationships, the parts are where every writer puts them.
        if (part.isEmpty())
            part = base + QStringLiteral("worksheets/sheet%1.xml").arg(m_sheetParts.size() + 1);
        // Names and parts are appended together, so index i in m_sheetNames and in m_sheetParts is
        // the same sheet.
        m_sheetNames << attribute(xml, u"name");
        m_sheetParts << part;
    }
    archive.check(xml, *device, workbookPart);
    if (m_sheetParts.isEmpty())
        throw ProposalError(
            QStringLiteral("A planilha \"%1\" não tem nenhuma folha.").arg(m_fileName));
    // Without a relationship for them, shared strings and styles are looked for under their usual
    // names beside the workbook; if absent, the part stays empty and is skipped later.
    if (m_sharedStringsPart.isEmpty() && archive.has(base + QStringLiteral("sharedStrings.xml")))
        m_sharedStringsPart = base + QStringLiteral("sharedStrings.xml");
    if (m_stylesPart.isEmpty() && archive.has(base + QStringLiteral("styles.xml")))
        m_stylesPart = base + QStringLiteral("styles.xml");
}

void XlsxReader::readStyles()
{
    // No styles part: m_percentStyles stays empty and no number is read as a percentage.
    if (m_stylesPart.isEmpty())
        return;
    const auto device = m_archive->open(m_stylesPart);
    QXmlStreamReader xml(device.get());
    // The built-in percentage formats are 9 ("0%") and 10 ("0.00%").
    QHash<int, bool> percentFormats{{9, true}, {10, true}};
    // The numFmtId of each xf under cellXfs, in order; a cell's "s" attribute indexes this list.
    std::vector<int> cellFormats;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == u"numFmt") {
            // Custom formats are counted together with the two built-in entries; past
            // Limits::maxCellFormats the workbook is refused.
            if (percentFormats.size() > Limits::maxCellFormats)
                throw Limits::tooManyCellFormats(m_fileName);
            // A custom format reusing an id replaces the entry, so a custom format 9 or 10 is
            // judged by its own code.
            percentFormats.insert(attribute(xml, u"numFmtId").toInt(),
                                  isPercentFormat(attribute(xml, u"formatCode")));
        } else if (xml.name() == u"cellXfs") {
            // Only xf elements directly under cellXfs are listed; an xf elsewhere, such as under
            // cellStyleXfs, is passed over by the outer loop.
            while (xml.readNextStartElement()) {
                if (xml.name() != u"xf") {
                    xml.skipCurrentElement();
                    continue;
                }
                if (cellFormats.size() >= size_t(Limits::maxCellFormats))
                    throw Limits::tooManyCellFormats(m_fileName);
                cellFormats.push_back(attribute(xml, u"numFmtId").toInt());
                xml.skipCurrentElement();
            }
        }
    }
    m_archive->check(xml, *device, m_stylesPart);
    // E.g. xf formats [0, 164, 10] with custom format 164 "0.0%" give [false, true, true]; a
    // format id never declared counts as no percentage.
    m_percentStyles.reserve(cellFormats.size());
    for (int format : cellFormats)
        m_percentStyles.push_back(percentFormats.value(format, false));
}

std::vector<QString> XlsxReader::readSharedStrings(const std::vector<qsizetype> &wanted) const
{
    // wanted: ascending, without repeats; the result holds their texts in the same order.
    std::vector<QString> strings(wanted.size());
    // With no shared strings part, or nothing wanted, every wanted text stays empty.
    if (m_sharedStringsPart.isEmpty() || wanted.empty())
        return strings;
    const auto device = m_archive->open(m_sharedStringsPart);
    QXmlStreamReader xml(device.get());
    qsizetype index = 0;
    size_t next = 0;
    qint64 kept = 0; // characters
    // One forward pass: every <si> counts as an index, wanted ones are read and the rest skipped,
    // and the pass stops after the last wanted one. E.g. wanted [2, 5] fills results 0 and 1 and
    // stops. An index past the last item keeps an empty text.
    while (next < wanted.size() && !xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != u"si")
            continue;
        // Both the count of items and the characters kept are bounded, so many small strings are
        // refused as well as a few long ones.
        if (index >= Limits::maxSharedStrings)
            throw Limits::tooManySharedStrings(m_fileName);
        if (index == wanted[next]) {
            // Row 0: the sheet rows using this string are not known here.
            strings[next] = readStringItem(xml, m_fileName, 0);
            kept += strings[next].size();
            if (kept > Limits::maxSharedText)
                throw Limits::sharedTextTooLong(m_fileName);
            ++next;
        } else {
            xml.skipCurrentElement();
        }
        ++index;
    }
    // Also called when the pass stopped early; only a fault or error met so far is reported.
    m_archive->check(xml, *device, m_sharedStringsPart);
    return strings;
}

SheetTable XlsxReader::readSheet(int sheet,
                                 const Spreadsheet::ColumnSet &columns,
                                 int maxRows) const
{
    // One pass over the sheet's XML: each <row> becomes a SheetRow holding only the cells of kept
    // columns, and a row left without cells is not stored. A maxRows of 0 or more limits the
    // stored rows, so the caption search stops early.
    const QString &part = m_sheetParts.at(sheet);
    const auto device = m_archive->open(part);
    QXmlStreamReader xml(device.get());
    SheetTable table;
    // Cells that hold a shared string's index, resolved once the sheet has been read.
    struct SharedCell
    {
        size_t row;
        size_t cell;
        qsizetype index;
    };
    std::vector<SharedCell> sharedCells;
    int lastRow = 0;
    bool stoppedEarly = false;

    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != u"row")
            continue;
        // Checked when the next row starts, so a longer sheet yields exactly maxRows stored rows.
        if (maxRows >= 0 && int(table.rows.size()) >= maxRows) {
            stoppedEarly = true;
            break;
        }
        SheetRow row;
        // A row without its number follows the one before; numbers are never taken past the
        // sheet's last row, where an int would wrap.
        const qint64 number = rowNumberOf(attribute(xml, u"r"));
        // A row not numbered, or numbered no higher than the one before, takes the next number;
        // e.g. rows r="3", none, r="2" become 3, 4 and 5.
        const qint64 rowNumber = number > lastRow ? number : qint64(lastRow) + 1;
        if (rowNumber > Limits::maxRows)
            throw Limits::tooManyRows(m_fileName);
        row.number = int(rowNumber);
        lastRow = row.number;
        int lastColumn = -1;
        while (xml.readNextStartElement()) {
            if (xml.name() != u"c") {
                xml.skipCurrentElement();
                continue;
            }
            QStringView type;
            int column = -1;
            int style = 0;
            const QXmlStreamAttributes attributes = xml.attributes();
            for (const QXmlStreamAttribute &attr : attributes) {
                if (attr.name() == u"r") {
                    const Reference reference = referenceOf(attr.value());
                    if (reference.column >= Limits::maxColumns)
                        throw Limits::tooManyColumns(m_fileName);
                    if (reference.row > Limits::maxRows)
                        throw Limits::tooManyRows(m_fileName);
                    column = reference.column;
                } else if (attr.name() == u"t")
                    type = attr.value();
                else if (attr.name() == u"s")
                    style = attr.value().toInt();
            }
            // Columns follow the same rule within a row: a cell without a reference, or left of
            // the previous one, goes one to its right, so columns only grow along the row.
            if (column <= lastColumn)
                column = lastColumn + 1;
            if (column >= Limits::maxColumns)
                throw Limits::tooManyColumns(m_fileName);
            lastColumn = column;
            // Cells of columns not kept are skipped unread, so any shared string they point at is
            // never fetched.
            if (!Spreadsheet::keepsColumn(columns, column)) {
                xml.skipCurrentElement();
                continue;
            }

            QString value;
            QString inlineText;
            bool hasValue = false;
            bool hasFormula = false;
            bool hasInline = false;
            while (xml.readNextStartElement()) {
                if (xml.name() == u"v") {
                    value = xml.readElementText();
                    if (value.size() > Limits::maxCellText)
                        throw Limits::cellTooLong(m_fileName, row.number);
                    hasValue = true;
                } else if (xml.name() == u"f") {
                    hasFormula = true;
                    xml.skipCurrentElement();
                } else if (xml.name() == u"is") {
                    inlineText = readStringItem(xml, m_fileName, row.number);
                    hasInline = true;
                } else {
                    xml.skipCurrentElement();
                }
            }

            Cell cell;
            if (type == u"s") {
                bool ok = false;
                const qsizetype index = value.trimmed().toLongLong(&ok);
                // An index that is not a number or lies outside 0 to 2^31 - 1 leaves the cell
                // Empty, and it is dropped below.
                if (ok && index >= 0 && index < (qsizetype(1) << 31)) {
                    cell.kind = Cell::Kind::Text;
                    // Stored as Text with no text yet. Its place is recorded as the row's index
                    // once stored and the cell's position at the end of the row, so the text can
                    // be filled in after the sheet is read.
                    sharedCells.push_back({table.rows.size(), row.cells.size(), index});
                }
            } else if (type == u"inlineStr") {
                cell = Cell::fromText(hasInline ? inlineText : unescapeXmlText(value));
            } else if (type == u"str" || type == u"d") {
                if (hasValue)
                    cell = Cell::fromText(unescapeXmlText(value));
                else if (hasFormula)
                    cell.kind = Cell::Kind::FormulaWithoutValue;
            } else if (type == u"b") {
                cell.kind = Cell::Kind::Boolean;
                // A boolean is 1 only for a value of "1"; anything else, blank included, is 0.
                cell.number = value.trimmed() == u"1" ? 1 : 0;
            } else if (type == u"e") {
                cell.kind = Cell::Kind::Error;
                cell.text = value;
            } else if (hasValue && !value.trimmed().isEmpty()) {
                // An untyped value is a number when numberOf reads it whole, flagged as a
                // percentage when its style is one in m_percentStyles; any other value is kept as
                // text.
                if (const std::optional<double> number = numberOf(value)) {
                    cell = Cell::fromNumber(*number);
                    cell.percent = style >= 0 && size_t(style) < m_percentStyles.size()
                                   && m_percentStyles[size_t(style)];
                } else {
                    cell = Cell::fromText(value);
                }
            } else if (hasFormula) {
                // A formula whose result was not saved has no value, and is marked as such rather
                // than dropped.
                cell.kind = Cell::Kind::FormulaWithoutValue;
            } else if (hasInline) {
                cell = Cell::fromText(inlineText);
            }
            // Cells that end up Empty are not stored, so a row may end with no cells at all.
            if (cell.kind == Cell::Kind::Empty)
                continue;
            row.set(column, std::move(cell));
        }
        if (!row.cells.empty())
            table.rows.push_back(std::move(row));
    }
    // After stopping at maxRows the XML was left mid-document, so only a sheet read to its end is
    // checked.
    if (!stoppedEarly)
        m_archive->check(xml, *device, part);

    if (!sharedCells.empty()) {
        // The indices are sorted and made unique so readSharedStrings reads them in one forward
        // pass; each cell then finds its text by binary search. E.g. cells pointing at 7, 2, 7 ask
        // for [2, 7], and both 7s take result 1.
        std::vector<qsizetype> wanted;
        wanted.reserve(sharedCells.size());
        for (const SharedCell &shared : sharedCells)
            wanted.push_back(shared.index);
        std::sort(wanted.begin(), wanted.end());
        wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
        const std::vector<QString> strings = readSharedStrings(wanted);
        for (const SharedCell &shared : sharedCells) {
            const size_t at = size_t(std::lower_bound(wanted.begin(), wanted.end(), shared.index)
                                     - wanted.begin());
            Cell &cell = table.rows[shared.row].cells[shared.cell].second;
            cell.text = strings[at];
            // An empty shared string, or one past the last item, turns the cell back to Empty; it
            // stays in the row.
            if (cell.text.isEmpty())
                cell.kind = Cell::Kind::Empty;
        }
    }
    return table;
}
