/*
 * Builds an incremental update that adds a visible signature field to a PDF. The constructor reads
 * the classic cross-reference tables and walks the page tree by last children down to a page. It
 * then appends a widget, a signature dictionary with a zero-filled /Contents hole, an appearance
 * stream, a Helvetica font, the rewritten catalog and page, and a new xref section and trailer.
 * /ByteRange is patched in once the whole file exists. The caller hashes everything but the hole
 * with signedDigest, then writes the CMS into it with setCms. An Unreadable or Unsupported thrown
 * while reading leaves an empty document and a Portuguese error.
 */
#include "signing/PdfSignatureUpdate.h"

#include "proposal/Windows1252.h"

#include <QCryptographicHash>
#include <QHash>
#include <QSet>
#include <QTimeZone>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <utility>

namespace {

// 72 points per inch over 25.4 millimetres per inch, so a 50 mm box is about 141.73 points wide.
constexpr double pointsPerMillimetre = 72.0 / 25.4;

// Thrown while reading: the file is not a PDF we can read (Unreadable) or one written in a
// form we do not sign (Unsupported, with what it is). Caught in the constructor.
struct Unreadable
{
};
struct Unsupported
{
    QString what;
};

// A PDF value as read, kept in a form that writes back as it was read.
struct Value
{
    enum Kind { Null, Boolean, Number, String, Name, Array, Dictionary, Reference };
    Kind kind = Null;
    QByteArray text; // a boolean's, number's or string's source; a name without its "/"
    // An Array's elements.
    QList<Value> items;
    // A Dictionary's entries in file order, kept as a list rather than a map so that write gives
    // them back in the order read.
    QList<std::pair<QByteArray, Value>> entries;
    // A Reference's object and generation numbers.
    int number = 0;
    int generation = 0;

    // A linear search that returns the first entry with the key, or nullptr. The pointer is into
    // entries and may not survive a later set or remove.
    const Value *find(QByteArrayView key) const
    {
        for (const auto &[name, value] : entries) {
            if (name == key)
                return &value;
        }
        return nullptr;
    }
    // Replaces the value in place, keeping the key's position, or appends a new key at the end.
    void set(const QByteArray &key, const Value &value)
    {
        for (auto &entry : entries) {
            if (entry.first == key) {
                entry.second = value;
                return;
            }
        }
        entries.append({key, value});
    }
    void remove(QByteArrayView key)
    {
        // Drops every entry with the key, duplicates included.
        entries.removeIf([key](const auto &entry) { return entry.first == key; });
    }
    bool isName(QByteArrayView name) const { return kind == Name && text == name; }
};

// The generation defaults to 0, which is what every object this update creates uses.
Value reference(int number, int generation = 0)
{
    Value v;
    v.kind = Value::Reference;
    v.number = number;
    v.generation = generation;
    return v;
}

Value raw(Value::Kind kind, const QByteArray &text)
{
    Value v;
    v.kind = kind;
    v.text = text;
    return v;
}

bool isWhite(char c)
{
    return c == 0 || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

// strchr would match the string's terminator for a 0 byte, hence the c != 0 test.
bool isDelimiter(char c)
{
    return c != 0 && std::strchr("()<>[]{}/%", c) != nullptr;
}

// Reads PDF values from a position of the file. Nesting is limited so that a hostile file
// cannot exhaust the stack.
class Parser
{
public:
    // Keeps a reference to data, which must outlive the parser. A start outside the data throws,
    // so every offset read from the file is bounded here.
    Parser(const QByteArray &data, qsizetype position) : m_data(data), m_position(position)
    {
        if (position < 0 || position >= data.size())
            throw Unreadable{};
    }

    qsizetype position() const { return m_position; }
    void seek(qsizetype position) { m_position = position; }

    void skipSpace()
    {
        // Skips white space and comments, each comment running from % to the end of its line.
        while (m_position < m_data.size()) {
            const char c = m_data[m_position];
            if (isWhite(c)) {
                ++m_position;
            } else if (c == '%') {
                while (m_position < m_data.size() && m_data[m_position] != '\n'
                       && m_data[m_position] != '\r')
                    ++m_position;
            } else {
                break;
            }
        }
    }

    // A run of regular characters: a keyword or a number.
    QByteArray token()
    {
        skipSpace();
        const qsizetype start = m_position;
        // Stops at white space or a delimiter, so "12 0 R" yields "12", and after a slash
        // "/Type/Page" yields "Type". The token is empty when a delimiter or the end comes first.
        while (m_position < m_data.size() && !isWhite(m_data[m_position])
               && !isDelimiter(m_data[m_position]))
            ++m_position;
        return m_data.mid(start, m_position - start);
    }

    qint64 integer()
    {
        bool ok = false;
        // Only a non-negative value that fits qint64 passes. A word, a fraction or an empty token
        // throws.
        const qint64 value = token().toLongLong(&ok);
        if (!ok || value < 0)
            throw Unreadable{};
        return value;
    }

    Value value(int depth = 0)
    {
        // depth counts array and dictionary nesting.
        if (depth > 64)
            throw Unreadable{};
        skipSpace();
        if (m_position >= m_data.size())
            throw Unreadable{};
        const char c = m_data[m_position];
        const char after = m_position + 1 < m_data.size() ? m_data[m_position + 1] : '\0';
        if (c == '<' && after == '<')
            return dictionary(depth);
        if (c == '<')
            return hexString();
        if (c == '(')
            return literalString();
        if (c == '[') {
            ++m_position;
            Value array;
            array.kind = Value::Array;
            for (;;) {
                skipSpace();
                if (m_position >= m_data.size())
                    throw Unreadable{};
                if (m_data[m_position] == ']') {
                    ++m_position;
                    return array;
                }
                array.items.append(value(depth + 1));
            }
        }
        if (c == '/') {
            ++m_position;
            return raw(Value::Name, token());
        }
        // A delimiter here, such as a stray ']' or '>', cannot start a value.
        if (isDelimiter(c))
            throw Unreadable{};
        const QByteArray word = token();
        if (word == "true" || word == "false")
            return raw(Value::Boolean, word);
        if (word == "null")
            return {};
        // Numbers are checked only loosely, as digits, dots and signs, and are kept as their
        // source text so they write back unchanged.
        bool isNumber = !word.isEmpty();
        for (char d : word)
            isNumber = isNumber && (std::isdigit(static_cast<unsigned char>(d)) || d == '.'
                                    || d == '-' || d == '+');
        if (!isNumber)
            throw Unreadable{};
        // "12 0 R" is a reference.
        bool whole = false;
        const int number = word.toInt(&whole);
        if (whole && number >= 0) {
            // Looks two tokens ahead. When they are not a generation and R, the position goes
            // back, so "3 4 5" stays three numbers.
            const qsizetype back = m_position;
            bool isGeneration = false;
            const int generation = token().toInt(&isGeneration);
            if (isGeneration && generation >= 0 && token() == "R")
                return reference(number, generation);
            m_position = back;
        }
        return raw(Value::Number, word);
    }

private:
    Value dictionary(int depth)
    {
        // Called at "<<". Each entry needs a name key, and its value is read one level deeper.
        // Repeated keys are all kept, in order.
        m_position += 2;
        Value dict;
        dict.kind = Value::Dictionary;
        for (;;) {
            skipSpace();
            if (m_position + 1 < m_data.size() && m_data[m_position] == '>'
                && m_data[m_position + 1] == '>') {
                m_position += 2;
                return dict;
            }
            if (m_position >= m_data.size() || m_data[m_position] != '/')
                throw Unreadable{};
            ++m_position;
            const QByteArray key = token();
            dict.entries.append({key, value(depth + 1)});
        }
    }

    Value hexString()
    {
        // Keeps everything from '<' through the first '>' as it stands, without decoding the hex.
        const qsizetype end = m_data.indexOf('>', m_position);
        if (end < 0)
            throw Unreadable{};
        Value v = raw(Value::String, m_data.mid(m_position, end + 1 - m_position));
        m_position = end + 1;
        return v;
    }

    Value literalString()
    {
        const qsizetype start = m_position;
        // Counts parentheses, which may nest unescaped. A backslash skips the next byte, so an
        // escaped ')' does not close the string. The string is kept raw, outer parentheses
        // included, and reaching the end unbalanced throws.
        int open = 0;
        while (m_position < m_data.size()) {
            const char c = m_data[m_position++];
            if (c == '\\')
                ++m_position;
            else if (c == '(')
                ++open;
            else if (c == ')' && --open == 0)
                return raw(Value::String, m_data.mid(start, m_position - start));
        }
        throw Unreadable{};
    }

    // A reference: the caller owns the PDF bytes.
    const QByteArray &m_data;
    qsizetype m_position;
};

void write(QByteArray &out, const Value &v)
{
    // Scalars come back as their source text. Arrays get single spaces between items, and
    // dictionaries come out as "<< /Key value >>", so only the spacing around containers changes.
    switch (v.kind) {
    case Value::Null:
        out += "null";
        break;
    case Value::Boolean:
    case Value::Number:
    case Value::String:
        out += v.text;
        break;
    case Value::Name:
        out += '/' + v.text;
        break;
    case Value::Array:
        out += '[';
        for (qsizetype i = 0; i < v.items.size(); ++i) {
            if (i > 0)
                out += ' ';
            write(out, v.items[i]);
        }
        out += ']';
        break;
    case Value::Dictionary:
        out += "<<";
        for (const auto &[key, value] : v.entries) {
            out += " /" + key + ' ';
            write(out, value);
        }
        out += " >>";
        break;
    case Value::Reference:
        out += QByteArray::number(v.number) + ' ' + QByteArray::number(v.generation) + " R";
        break;
    }
}

QByteArray number(double value)
{
    // Three decimals, with trailing zeros and a bare dot trimmed: 141.7323 gives "141.732" and
    // 20.0 gives "20". A small negative that rounds to "-0.000" ends as "0".
    QByteArray text = QByteArray::number(value, 'f', 3);
    while (text.endsWith('0'))
        text.chop(1);
    if (text.endsWith('.'))
        text.chop(1);
    return text == "-0" ? QByteArray("0") : text;
}

// A text string of the signature dictionary: plain where it is ASCII, else UTF-16 with its
// byte order mark, which every reader takes.
QByteArray textString(const QString &text)
{
    // Plain only when every character is printable ASCII (0x20 to 0x7E), with parentheses and
    // backslashes escaped. Otherwise each UTF-16 code unit goes out big-endian after FE FF, as
    // hex: "é" gives <FEFF00E9>.
    bool ascii = true;
    for (QChar c : text)
        ascii = ascii && c.unicode() >= 0x20 && c.unicode() < 0x7F;
    if (ascii) {
        QByteArray out = "(";
        for (QChar c : text) {
            if (c == u'(' || c == u')' || c == u'\\')
                out += '\\';
            out += char(c.unicode());
        }
        return out + ')';
    }
    QByteArray utf16("\xFE\xFF", 2);
    for (QChar c : text) {
        utf16 += char(c.unicode() >> 8);
        utf16 += char(c.unicode() & 0xFF);
    }
    return '<' + utf16.toHex().toUpper() + '>';
}

QByteArray pdfDate(const QDateTime &time)
{
    // An invalid time means now. The offset follows the local time as +HH'mm', or Z at UTC: three
    // hours behind UTC gives -03'00'.
    const QDateTime local = time.isValid() ? time : QDateTime::currentDateTime();
    QByteArray out = "D:" + local.toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1();
    const int offset = local.offsetFromUtc();
    if (offset == 0)
        return out + 'Z';
    const int minutes = std::abs(offset) / 60;
    return out + (offset < 0 ? '-' : '+')
           + QByteArray::number(minutes / 60).rightJustified(2, '0') + '\''
           + QByteArray::number(minutes % 60).rightJustified(2, '0') + '\'';
}

// Helvetica's advance widths for Windows-1252's characters from the space on, in thousandths
// of the font size (Arial's, which match them).
constexpr short helveticaWidths[224] = {
    278,  278, 355, 556, 556, 889, 667, 191,  333, 333,  389, 584, 278,  333, 278, 278,
    556,  556, 556, 556, 556, 556, 556, 556,  556, 556,  278, 278, 584,  584, 584, 556,
    1015, 667, 667, 722, 722, 667, 611, 778,  722, 278,  500, 667, 556,  833, 722, 778,
    667,  778, 722, 667, 611, 722, 667, 944,  667, 667,  611, 278, 278,  278, 469, 556,
    333,  556, 556, 500, 556, 556, 278, 556,  556, 222,  222, 500, 222,  833, 556, 556,
    556,  556, 333, 500, 278, 556, 500, 722,  500, 500,  500, 334, 260,  334, 584, 278,
    556,  278, 222, 556, 333, 1000, 556, 556, 333, 1000, 667, 333, 1000, 278, 611, 278,
    278,  222, 222, 333, 333, 350, 556, 1000, 333, 1000, 500, 333, 944,  278, 500, 667,
    278,  333, 556, 556, 556, 556, 260, 556,  333, 737,  370, 556, 584,  333, 737, 552,
    400,  549, 333, 333, 333, 576, 537, 278,  333, 333,  365, 556, 834,  834, 834, 611,
    667,  667, 667, 667, 667, 667, 1000, 722, 667, 667,  667, 667, 278,  278, 278, 278,
    722,  722, 778, 778, 778, 778, 778, 584,  778, 722,  722, 722, 722,  667, 667, 611,
    556,  556, 556, 556, 556, 556, 889, 500,  556, 556,  556, 556, 278,  278, 278, 278,
    556,  556, 556, 556, 556, 556, 556, 549,  611, 556,  556, 556, 556,  500, 556, 500,
};

double textWidth(QByteArrayView text, double size)
{
    // Adds each byte's width from the table, indexed from the space (byte 32); bytes below 32
    // count as zero. The sum is in thousandths of the size, so 5000 units at 7.5 points give 37.5
    // points.
    int units = 0;
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        units += byte >= 32 ? helveticaWidths[byte - 32] : 0;
    }
    return units * size / 1000;
}

QByteArray contentString(QByteArrayView text)
{
    QByteArray out = "(";
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Parentheses and backslashes are escaped. Bytes outside printable ASCII become
        // three-digit octal escapes, so 0x85 is written \205.
        if (c == '(' || c == ')' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20 || byte >= 0x7F) {
            out += '\\' + QByteArray::number(byte, 8).rightJustified(3, '0');
        } else {
            out += c;
        }
    }
    return out + ')';
}

// The visible signature as the report draws its texts: 7.5 points, each line on one line in
// the middle of the box (a name too long for it ends in "…"), a thin grey frame. Helvetica is
// one of the fonts every reader has, so the file carries no font.
QByteArray appearanceStream(double width, double height, const QString &text)
{
    constexpr double size = 7.5;
    constexpr double ascent = 0.905; // Arial's, as the report places its lines
    constexpr double descent = 0.212;
    const QStringList lines = text.split(QLatin1Char('\n'));
    // Leaves 1.2 mm of margin on each side: a 50 mm box leaves about 134.9 points for text.
    const double room = width - 2.4 * pointsPerMillimetre;
    // The pitch is 1.15 times the size (8.625 points) unless the box is too short for every line
    // at that pitch. Three lines in a 20-point box share it at 6.667 each. top then centres the
    // whole block.
    const double pitch = std::min(1.15 * size, height / std::max<qsizetype>(1, lines.size()));
    double top = (height - lines.size() * pitch) / 2;
    // In a saved graphics state, fills the box white and strokes a 0.5-point grey frame inset by a
    // quarter point. The text then uses /F1, which the form's resources bind to the font object.
    QByteArray out = "q 1 g 0 0 " + number(width) + ' ' + number(height) + " re f\n"
                     "0.353 G 0.5 w 0.25 0.25 " + number(width - 0.5) + ' '
                     + number(height - 0.5) + " re S Q\n"
                     "BT /F1 " + number(size) + " Tf 0 g\n";
    for (const QString &line : lines) {
        QByteArray bytes = Windows1252::encode(line);
        // Bytes are dropped from the end until the text plus the ellipsis byte fits the room.
        if (textWidth(bytes, size) > room) {
            const char ellipsis = char(0x85);
            while (!bytes.isEmpty() && textWidth(bytes, size) + textWidth({&ellipsis, 1}, size) > room)
                bytes.chop(1);
            bytes += ellipsis;
        }
        // top counts down from the box's top edge. The ascent-plus-descent band is centred in the
        // pitch, and the baseline sits one ascent below the band's top. height minus the baseline
        // turns this into PDF's upward y, and x centres the line by its measured width.
        const double baseline = top + (pitch - (ascent + descent) * size) / 2 + ascent * size;
        out += "1 0 0 1 " + number((width - textWidth(bytes, size)) / 2) + ' '
               + number(height - baseline) + " Tm " + contentString(bytes) + " Tj\n";
        top += pitch;
    }
    return out + "ET\n";
}

// offset is where "n g obj" begins. inUse is false for free entries and for offsets outside the
// file.
struct XrefEntry
{
    qint64 offset = 0;
    int generation = 0;
    bool inUse = false;
};

class PdfFile
{
public:
    explicit PdfFile(const QByteArray &data) : m_data(data) {}

    // Reads the newest cross-reference section and the ones before it.
    void readCrossReferences()
    {
        // The last "startxref" gives the newest section's offset. Sections are then followed
        // through /Prev, and a set of visited offsets throws on a loop or past a thousand
        // sections. Only the newest trailer is kept.
        const qsizetype at = m_data.lastIndexOf("startxref");
        if (at < 0)
            throw Unreadable{};
        Parser tail(m_data, at + 9);
        m_startXref = tail.integer();
        QSet<qint64> seen;
        qint64 offset = m_startXref;
        for (bool newest = true;; newest = false) {
            if (seen.contains(offset) || seen.size() > 1000)
                throw Unreadable{};
            seen.insert(offset);
            const Value trailer = readSection(offset);
            if (newest)
                m_trailer = trailer;
            if (trailer.find("XRefStm"))
                throw Unsupported{QStringLiteral("referências compactadas")};
            const Value *previous = trailer.find("Prev");
            if (!previous)
                break;
            bool ok = false;
            offset = previous->text.toLongLong(&ok);
            if (previous->kind != Value::Number || !ok)
                throw Unreadable{};
        }
    }

    const Value &trailer() const { return m_trailer; }
    qint64 startXref() const { return m_startXref; }
    int nextNumber() const
    {
        // The first unused object number: the larger of the trailer's /Size and one past the
        // highest number any section lists. A missing or non-numeric /Size counts as 0.
        int next = 0;
        if (const Value *size = m_trailer.find("Size"))
            next = size->text.toInt();
        for (auto it = m_xref.cbegin(); it != m_xref.cend(); ++it)
            next = std::max(next, it.key() + 1);
        return next;
    }
    int generation(int number) const { return m_xref.value(number).generation; }

    Value object(int number) const
    {
        // The header must repeat the number and generation, so a wrong offset throws instead of
        // yielding another object. Only the value after "obj" is returned; a stream's data is not
        // read.
        const XrefEntry entry = m_xref.value(number);
        if (!entry.inUse)
            throw Unreadable{};
        Parser parser(m_data, entry.offset);
        if (parser.integer() != number || parser.integer() != entry.generation
            || parser.token() != "obj")
            throw Unreadable{};
        return parser.value();
    }

    Value resolved(const Value &v) const
    {
        // Reads at most 33 objects along a chain of references, so a cycle throws.
        Value result = v;
        for (int hops = 0; result.kind == Value::Reference; ++hops) {
            if (hops > 32)
                throw Unreadable{};
            result = object(result.number);
        }
        return result;
    }

private:
    Value readSection(qint64 offset)
    {
        // A classic table is a run of "first count" subsections, each followed by count entries of
        // offset, generation and n or f, up to "trailer".
        Parser parser(m_data, offset);
        const QByteArray keyword = parser.token();
        if (keyword != "xref") {
            bool isNumber = false;
            keyword.toInt(&isNumber);
            // "12 0 obj": a cross-reference stream (PDF 1.5), which may hold objects packed
            // in object streams.
            if (isNumber)
                throw Unsupported{QStringLiteral("referências compactadas")};
            throw Unreadable{};
        }
        for (;;) {
            parser.skipSpace();
            const qsizetype back = parser.position();
            if (parser.token() == "trailer")
                break;
            parser.seek(back);
            const qint64 first = parser.integer();
            const qint64 count = parser.integer();
            // first must fit an int. count may not exceed the bytes left after the section's start
            // divided by 18, so an absurd count throws before any entry is read.
            if (first > 0x7FFFFFFF || count > (m_data.size() - offset) / 18)
                throw Unreadable{};
            for (qint64 i = 0; i < count; ++i) {
                const qint64 where = parser.integer();
                const qint64 generation = parser.integer();
                const QByteArray type = parser.token();
                if ((type != "n" && type != "f") || generation > 65535)
                    throw Unreadable{};
                const int number = int(first + i);
                // The newest section comes first: an entry already read stands.
                if (m_xref.contains(number))
                    continue;
                // An "n" entry at offset zero or beyond the file is stored as not in use, so
                // object() on it throws.
                const bool inUse = type == "n" && where > 0 && where < m_data.size();
                m_xref.insert(number, {where, int(generation), inUse});
            }
        }
        Value trailer = parser.value();
        if (trailer.kind != Value::Dictionary)
            throw Unreadable{};
        return trailer;
    }

    const QByteArray &m_data;
    QHash<int, XrefEntry> m_xref;
    Value m_trailer;
    qint64 m_startXref = 0;
};

double numberOf(const PdfFile &file, const Value &v)
{
    // Resolves first, so a MediaBox entry written as "5 0 R" still reads; anything but a number
    // throws.
    const Value n = file.resolved(v);
    bool ok = false;
    const double value = n.text.toDouble(&ok);
    if (n.kind != Value::Number || !ok)
        throw Unreadable{};
    return value;
}

} // namespace

PdfSignatureUpdate::PdfSignatureUpdate(const QByteArray &pdf, const PdfSignatureRequest &request)
{
    try {
        if (!pdf.startsWith("%PDF-"))
            throw Unreadable{};
        PdfFile file(pdf);
        file.readCrossReferences();
        const Value &trailer = file.trailer();
        if (trailer.find("Encrypt"))
            throw Unsupported{QStringLiteral("PDF protegido por senha")};
        const Value *root = trailer.find("Root");
        if (!root || root->kind != Value::Reference)
            throw Unreadable{};
        Value catalog = file.object(root->number);
        const Value *pages = catalog.find("Pages");
        if (catalog.kind != Value::Dictionary || !pages || pages->kind != Value::Reference)
            throw Unreadable{};

        // Down the page tree by the last child each time; the page box may be inherited.
        Value pageRef = *pages;
        Value page = file.object(pageRef.number);
        Value mediaBox;
        for (int depth = 0;; ++depth) {
            if (page.kind != Value::Dictionary || depth > 64)
                throw Unreadable{};
            // Each box met on the way down replaces the one before, so a page's own box overrides
            // one inherited from a Pages node above it.
            if (const Value *box = page.find("MediaBox"))
                mediaBox = file.resolved(*box);
            const Value *type = page.find("Type");
            if (type && type->isName("Page"))
                break;
            const Value *kids = page.find("Kids");
            const Value kidList = kids ? file.resolved(*kids) : Value();
            if (kidList.kind != Value::Array || kidList.items.isEmpty()
                || kidList.items.last().kind != Value::Reference)
                throw Unreadable{};
            pageRef = kidList.items.last();
            page = file.object(pageRef.number);
        }
        if (mediaBox.kind != Value::Array || mediaBox.items.size() != 4)
            throw Unreadable{};
        // Corners may come in either order, so left is the smaller x and top the larger y.
        // request.box is in millimetres from the page's top-left, while PDF's y grows upward.
        const double left = std::min(numberOf(file, mediaBox.items[0]),
                                     numberOf(file, mediaBox.items[2]));
        const double top = std::max(numberOf(file, mediaBox.items[1]),
                                    numberOf(file, mediaBox.items[3]));
        const double width = request.box.width() * pointsPerMillimetre;
        const double height = request.box.height() * pointsPerMillimetre;
        if (width <= 0 || height <= 0)
            throw Unreadable{};
        const double x = left + request.box.x() * pointsPerMillimetre;
        // y is the widget's bottom edge. On a page whose top is 842, a box 20 mm high placed 10 mm
        // down gives 842 − 28.35 − 56.69 = 756.96.
        const double y = top - request.box.y() * pointsPerMillimetre - height;

        // The four new objects take consecutive numbers from the first unused one: with /Size 40
        // they are 40, 41, 42 and 43, and the new trailer's /Size becomes 44.
        const int widgetNumber = file.nextNumber();
        const int signatureNumber = widgetNumber + 1;
        const int appearanceNumber = widgetNumber + 2;
        const int fontNumber = widgetNumber + 3;
        const Value widget = reference(widgetNumber);

        // The page keeps its annotations and gets the widget; the form keeps its fields.
        Value annotations;
        // An indirect /Annots array is copied into the page inline; the old array object stays as
        // it was. /AcroForm and /Fields below are treated the same way.
        if (const Value *old = page.find("Annots"))
            annotations = file.resolved(*old);
        if (annotations.kind != Value::Array) {
            annotations = Value();
            annotations.kind = Value::Array;
        }
        annotations.items.append(widget);
        page.set("Annots", annotations);

        Value form;
        if (const Value *old = catalog.find("AcroForm"))
            form = file.resolved(*old);
        if (form.kind != Value::Dictionary) {
            form = Value();
            form.kind = Value::Dictionary;
        }
        Value fields;
        if (const Value *old = form.find("Fields"))
            fields = file.resolved(*old);
        if (fields.kind != Value::Array) {
            fields = Value();
            fields.kind = Value::Array;
        }
        // A field of the same name would be the same field: a second signature gets a
        // name of its own.
        QSet<QByteArray> names;
        for (const Value &field : std::as_const(fields.items)) {
            const Value resolvedField = file.resolved(field);
            // Names compare as raw source text, the form textString produces. The name tried is
            // "Assinatura", then "Assinatura 2", "Assinatura 3" and so on until one is free.
            if (const Value *name = resolvedField.find("T"))
                names.insert(name->text);
        }
        QByteArray fieldName = textString(QStringLiteral("Assinatura"));
        for (int n = 2; names.contains(fieldName); ++n)
            fieldName = textString(QStringLiteral("Assinatura %1").arg(n));
        fields.items.append(widget);
        form.set("Fields", fields);
        // Signatures exist, and the file is changed only by appending.
        form.set("SigFlags", raw(Value::Number, "3"));
        catalog.set("AcroForm", form);

        QByteArray update;
        // Starts the update on a new line so that the first "obj" header does not run into the
        // original's last line.
        if (!pdf.endsWith('\n') && !pdf.endsWith('\r'))
            update += '\n';
        // The map keeps object numbers sorted for the xref subsections. Offsets count from the
        // start of the whole file, base being the original's size.
        std::map<int, qint64> offsets;
        const qint64 base = pdf.size();
        auto begin = [&](int number, int generation) {
            offsets[number] = base + update.size();
            update += QByteArray::number(number) + ' ' + QByteArray::number(generation) + " obj\n";
        };

        begin(widgetNumber, 0);
        // /F 132 sets the Print and Locked flags (4 + 128). /P points back at the page, /V at the
        // signature dictionary and /AP at the appearance.
        update += "<< /Type /Annot /Subtype /Widget /FT /Sig /T " + fieldName
                  + " /F 132 /Rect [" + number(x) + ' ' + number(y) + ' ' + number(x + width)
                  + ' ' + number(y + height) + "] /P " + QByteArray::number(pageRef.number) + ' '
                  + QByteArray::number(pageRef.generation) + " R /V "
                  + QByteArray::number(signatureNumber) + " 0 R /AP << /N "
                  + QByteArray::number(appearanceNumber) + " 0 R >> >>\nendobj\n";

        begin(signatureNumber, 0);
        update += "<< /Type /Sig /Filter /Adobe.PPKLite /SubFilter /ETSI.CAdES.detached "
                  "/ByteRange ";
        // /ByteRange is written as 40 spaces in brackets and filled in once the final size is
        // known, so its four numbers must fit in those 40 characters.
        const qsizetype byteRangeAt = base + update.size();
        update += '[' + QByteArray(40, ' ') + "] /Contents ";
        // The two offsets bracket the hex string, its angle brackets included, and the digest
        // covers everything outside them. With cmsRoom 8192 the hole is 16386 bytes.
        m_contentsStart = base + update.size();
        update += '<' + QByteArray(2 * request.cmsRoom, '0') + '>';
        m_contentsEnd = base + update.size();
        update += " /M " + textString(QString::fromLatin1(pdfDate(request.time)));
        if (!request.signerName.isEmpty())
            update += " /Name " + textString(request.signerName);
        if (!request.reason.isEmpty())
            update += " /Reason " + textString(request.reason);
        if (!request.location.isEmpty())
            update += " /Location " + textString(request.location);
        update += " >>\nendobj\n";

        // /Length is the appearance stream's exact byte count, taken before the stream is
        // appended.
        const QByteArray stream = appearanceStream(width, height, request.appearance);
        begin(appearanceNumber, 0);
        update += "<< /Type /XObject /Subtype /Form /BBox [0 0 " + number(width) + ' '
                  + number(height) + "] /Resources << /Font << /F1 "
                  + QByteArray::number(fontNumber) + " 0 R >> >> /Length "
                  + QByteArray::number(stream.size()) + " >>\nstream\n" + stream
                  + "\nendstream\nendobj\n";

        begin(fontNumber, 0);
        update += "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica "
                  "/Encoding /WinAnsiEncoding >>\nendobj\n";

        // The catalog and page are rewritten whole under their own numbers and generations. The
        // newest xref section points at these copies, so they replace the earlier objects.
        for (const auto &[ref, dict] : {std::pair{*root, catalog}, std::pair{pageRef, page}}) {
            begin(ref.number, ref.generation);
            write(update, dict);
            update += "\nendobj\n";
        }

        const qint64 xrefOffset = base + update.size();
        update += "xref\n";
        // Consecutive numbers share a subsection: catalog 1 and new objects 40 to 43 give "1 1"
        // and then "40 4". Each entry is 20 bytes ending in CR LF. The generation is taken from
        // the catalog's or page's reference, and is 0 for the new objects.
        for (auto it = offsets.cbegin(); it != offsets.cend();) {
            auto end = it;
            int count = 0;
            while (end != offsets.cend() && end->first == it->first + count) {
                ++end;
                ++count;
            }
            update += QByteArray::number(it->first) + ' ' + QByteArray::number(count) + '\n';
            for (; it != end; ++it) {
                const int generation = it->first == root->number     ? root->generation
                                       : it->first == pageRef.number ? pageRef.generation
                                                                     : 0;
                update += QByteArray::number(it->second).rightJustified(10, '0') + ' '
                          + QByteArray::number(generation).rightJustified(5, '0') + " n\r\n";
            }
        }
        // Copies the newest trailer's keys. /Prev then points at the section it replaces and /Size
        // covers the new objects; /XRefStm is dropped.
        Value newTrailer = trailer;
        newTrailer.remove("Prev");
        newTrailer.remove("XRefStm");
        newTrailer.set("Size", raw(Value::Number, QByteArray::number(fontNumber + 1)));
        newTrailer.set("Prev", raw(Value::Number, QByteArray::number(file.startXref())));
        update += "trailer\n";
        write(update, newTrailer);
        update += "\nstartxref\n" + QByteArray::number(xrefOffset) + "\n%%EOF\n";

        m_document = pdf + update;
        // Fills /ByteRange as "0 start end rest", the two spans around the hole, by copying it
        // over the spaces after '['.
        const QByteArray ranges = "0 " + QByteArray::number(m_contentsStart) + ' '
                                  + QByteArray::number(m_contentsEnd) + ' '
                                  + QByteArray::number(m_document.size() - m_contentsEnd);
        std::memcpy(m_document.data() + byteRangeAt + 1, ranges.constData(), size_t(ranges.size()));
    } catch (const Unreadable &) {
        m_document.clear();
        m_error = QStringLiteral("Não foi possível ler o PDF a assinar.");
    } catch (const Unsupported &unsupported) {
        m_document.clear();
        m_error = QStringLiteral("O PDF a assinar está num formato que o Ofertix não sabe "
                                 "assinar (%1).")
                      .arg(unsupported.what);
    }
}

QByteArray PdfSignatureUpdate::signedDigest() const
{
    // Hashes exactly the two /ByteRange spans, skipping the whole "<…>" of /Contents.
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(QByteArrayView(m_document).first(m_contentsStart));
    hash.addData(QByteArrayView(m_document).sliced(m_contentsEnd));
    return hash.result();
}

bool PdfSignatureUpdate::setCms(const QByteArray &cms)
{
    // The CMS goes in as upper-case hex right after '<', and the zeros after it stay as padding
    // inside the string. When the hex exceeds the room between the brackets, it returns false and
    // changes nothing. With cmsRoom 8192, any CMS of up to 8192 bytes fits.
    const QByteArray hex = cms.toHex().toUpper();
    if (hex.size() > m_contentsEnd - m_contentsStart - 2)
        return false;
    std::memcpy(m_document.data() + m_contentsStart + 1, hex.constData(), size_t(hex.size()));
    return true;
}
