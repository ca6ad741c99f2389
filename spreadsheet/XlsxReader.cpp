#include "spreadsheet/XlsxReader.h"

#include "proposal/ProposalError.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QIODevice>
#include <QXmlStreamReader>

#include <zip.h>

#include <algorithm>
#include <charconv>

using Spreadsheet::Cell;
using Spreadsheet::SheetRow;
using Spreadsheet::SheetTable;

namespace {

// Excel's limits: a sheet has at most 16,384 columns.
constexpr int maxColumns = 16384;

QString fileNameOf(const QString &path)
{
    return QFileInfo(path).fileName();
}

// A library's reason, to be put before our own full stop.
QString reasonText(QString reason)
{
    reason = reason.trimmed();
    while (reason.endsWith(u'.'))
        reason.chop(1);
    return reason;
}

// One part of the archive, decompressed as the XML reader asks for it.
class ZipEntryDevice : public QIODevice
{
public:
    explicit ZipEntryDevice(zip_file_t *file)
        : m_file(file)
    {
        open(QIODevice::ReadOnly);
    }
    ~ZipEntryDevice() override { zip_fclose(m_file); }

    bool isSequential() const override { return true; }
    QString failure() const { return m_failure; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const zip_int64_t read = zip_fread(m_file, data, zip_uint64_t(maxSize));
        if (read < 0) {
            m_failure = QString::fromLocal8Bit(zip_error_strerror(zip_file_get_error(m_file)));
            return -1;
        }
        return read;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    zip_file_t *m_file;
    QString m_failure;
};

// Cell texts may carry characters XML cannot hold written as "_x000D_"; "_x005F_" is the
// escaped "_" itself.
QString unescapeXmlText(QString text)
{
    if (!text.contains(QLatin1String("_x")))
        return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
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
// phonetic guides.
QString readStringItem(QXmlStreamReader &xml)
{
    QString text;
    while (xml.readNextStartElement()) {
        if (xml.name() == u"t") {
            text += xml.readElementText();
        } else if (xml.name() == u"r") {
            while (xml.readNextStartElement()) {
                if (xml.name() == u"t")
                    text += xml.readElementText();
                else
                    xml.skipCurrentElement();
            }
        } else {
            xml.skipCurrentElement();
        }
    }
    return unescapeXmlText(std::move(text));
}

// "AB12" -> 27 (from 0); -1 when the reference has no column letters.
int columnOfReference(QStringView reference)
{
    int column = 0;
    qsizetype i = 0;
    for (; i < reference.size(); ++i) {
        const char16_t c = reference[i].unicode();
        if (c >= u'A' && c <= u'Z')
            column = column * 26 + (c - u'A' + 1);
        else if (c >= u'a' && c <= u'z')
            column = column * 26 + (c - u'a' + 1);
        else
            break;
        if (column > maxColumns)
            return -1;
    }
    return i == 0 ? -1 : column - 1;
}

std::optional<double> numberOf(QStringView text)
{
    const QByteArray latin = text.trimmed().toLatin1();
    double value = 0;
    const char *begin = latin.constData();
    const char *end = begin + latin.size();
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
    const qsizetype slash = part.lastIndexOf(u'/');
    return slash < 0 ? QString() : part.left(slash + 1);
}

// A relationship's target as a path inside the archive.
QString resolvePart(const QString &baseDirectory, QString target)
{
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
    for (const QXmlStreamAttribute &attr : xml.attributes()) {
        if (attr.name() == name)
            return attr.value().toString();
    }
    return QString();
}

} // namespace

struct XlsxReader::Archive
{
    QFile file;
    QByteArray copy; // when the file cannot be mapped
    zip_t *zip = nullptr;
    QString fileName;

    ~Archive()
    {
        if (zip)
            zip_discard(zip);
    }

    bool has(const QString &part) const
    {
        return zip_name_locate(zip, part.toUtf8().constData(), ZIP_FL_NOCASE) >= 0;
    }

    std::unique_ptr<ZipEntryDevice> open(const QString &part) const
    {
        const zip_int64_t index = zip_name_locate(zip, part.toUtf8().constData(), ZIP_FL_NOCASE);
        if (index < 0)
            throw ProposalError(QStringLiteral("A planilha \"%1\" está incompleta: falta a parte "
                                               "\"%2\".")
                                    .arg(fileName, part));
        zip_file_t *entry = zip_fopen_index(zip, zip_uint64_t(index), 0);
        if (!entry)
            throw ProposalError(
                QStringLiteral("A planilha \"%1\" não pôde ser lida: %2.")
                    .arg(fileName, reasonText(QString::fromLocal8Bit(zip_strerror(zip)))));
        return std::make_unique<ZipEntryDevice>(entry);
    }

    // Fails with the part's name when its XML is broken.
    void check(const QXmlStreamReader &xml, const ZipEntryDevice &device, const QString &part) const
    {
        if (!xml.hasError())
            return;
        const QString reason = device.failure().isEmpty() ? xml.errorString() : device.failure();
        throw ProposalError(QStringLiteral("A planilha \"%1\" está danificada (%2, linha %3): %4.")
                                .arg(fileName, part)
                                .arg(xml.lineNumber())
                                .arg(reasonText(reason)));
    }
};

bool XlsxReader::looksLikeZip(const QByteArray &start)
{
    return start.startsWith("PK\x03\x04") || start.startsWith("PK\x05\x06");
}

bool XlsxReader::looksLikeBinaryWorkbook(const QByteArray &start)
{
    return start.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1");
}

XlsxReader::XlsxReader(const QString &path)
    : m_archive(std::make_unique<Archive>())
    , m_fileName(fileNameOf(path))
{
    Archive &archive = *m_archive;
    archive.fileName = m_fileName;
    archive.file.setFileName(path);
    if (!archive.file.open(QIODevice::ReadOnly))
        throw ProposalError(QStringLiteral("A planilha \"%1\" não pôde ser aberta: %2.")
                                .arg(m_fileName, archive.file.errorString()));
    const QByteArray start = archive.file.peek(8);
    if (looksLikeBinaryWorkbook(start))
        throw ProposalError(
            QStringLiteral("A planilha \"%1\" está no formato antigo do Excel (.xls) "
                           "ou protegida por senha. Salve-a como pasta de trabalho "
                           "do Excel (.xlsx), sem senha, e importe de novo.")
                .arg(m_fileName));
    if (!looksLikeZip(start))
        throw ProposalError(
            QStringLiteral("O arquivo \"%1\" não é uma planilha XLSX.").arg(m_fileName));

    const qint64 size = archive.file.size();
    const uchar *data = archive.file.map(0, size);
    if (!data) {
        archive.copy = archive.file.readAll();
        data = reinterpret_cast<const uchar *>(archive.copy.constData());
    }
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t *source = zip_source_buffer_create(data, zip_uint64_t(size), 0, &error);
    if (source)
        archive.zip = zip_open_from_source(source, ZIP_RDONLY, &error);
    if (!archive.zip) {
        const QString reason = QString::fromLocal8Bit(zip_error_strerror(&error));
        if (source)
            zip_source_free(source);
        zip_error_fini(&error);
        throw ProposalError(QStringLiteral("A planilha \"%1\" está danificada: %2.")
                                .arg(m_fileName, reasonText(reason)));
    }
    zip_error_fini(&error);

    readWorkbook();
    readStyles();
}

XlsxReader::~XlsxReader() = default;

void XlsxReader::readWorkbook()
{
    const Archive &archive = *m_archive;
    // Relationships: Id -> (type, part).
    const auto readRelationships = [&archive](const QString &part, const QString &base) {
        QHash<QString, std::pair<QString, QString>> relations;
        if (!archive.has(part))
            return relations;
        const auto device = archive.open(part);
        QXmlStreamReader xml(device.get());
        while (!xml.atEnd()) {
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
    for (const auto &[type, part] : readRelationships(QStringLiteral("_rels/.rels"), QString())) {
        if (type.endsWith(u"/officeDocument"))
            workbookPart = part;
    }
    const QString base = directoryOf(workbookPart);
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
            if (attr.name() == u"id" && !attr.namespaceUri().isEmpty())
                id = attr.value().toString();
        }
        const auto relation = relations.find(id);
        QString part = relation != relations.end() ? relation->second : QString();
        // Without relationships, the parts are where every writer puts them.
        if (part.isEmpty())
            part = base + QStringLiteral("worksheets/sheet%1.xml").arg(m_sheetParts.size() + 1);
        m_sheetNames << attribute(xml, u"name");
        m_sheetParts << part;
    }
    archive.check(xml, *device, workbookPart);
    if (m_sheetParts.isEmpty())
        throw ProposalError(
            QStringLiteral("A planilha \"%1\" não tem nenhuma folha.").arg(m_fileName));
    if (m_sharedStringsPart.isEmpty() && archive.has(base + QStringLiteral("sharedStrings.xml")))
        m_sharedStringsPart = base + QStringLiteral("sharedStrings.xml");
    if (m_stylesPart.isEmpty() && archive.has(base + QStringLiteral("styles.xml")))
        m_stylesPart = base + QStringLiteral("styles.xml");
}

void XlsxReader::readStyles()
{
    if (m_stylesPart.isEmpty())
        return;
    const auto device = m_archive->open(m_stylesPart);
    QXmlStreamReader xml(device.get());
    // The built-in percentage formats are 9 ("0%") and 10 ("0.00%").
    QHash<int, bool> percentFormats{{9, true}, {10, true}};
    std::vector<int> cellFormats;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == u"numFmt") {
            percentFormats.insert(attribute(xml, u"numFmtId").toInt(),
                                  isPercentFormat(attribute(xml, u"formatCode")));
        } else if (xml.name() == u"cellXfs") {
            while (xml.readNextStartElement()) {
                if (xml.name() == u"xf")
                    cellFormats.push_back(attribute(xml, u"numFmtId").toInt());
                xml.skipCurrentElement();
            }
        }
    }
    m_archive->check(xml, *device, m_stylesPart);
    m_percentStyles.reserve(cellFormats.size());
    for (int format : cellFormats)
        m_percentStyles.push_back(percentFormats.value(format, false));
}

std::vector<QString> XlsxReader::readSharedStrings(const std::vector<qsizetype> &wanted) const
{
    // wanted: ascending, without repeats; the result holds their texts in the same order.
    std::vector<QString> strings(wanted.size());
    if (m_sharedStringsPart.isEmpty() || wanted.empty())
        return strings;
    const auto device = m_archive->open(m_sharedStringsPart);
    QXmlStreamReader xml(device.get());
    qsizetype index = 0;
    size_t next = 0;
    while (next < wanted.size() && !xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != u"si")
            continue;
        if (index == wanted[next])
            strings[next++] = readStringItem(xml);
        else
            xml.skipCurrentElement();
        ++index;
    }
    m_archive->check(xml, *device, m_sharedStringsPart);
    return strings;
}

SheetTable XlsxReader::readSheet(int sheet,
                                 const Spreadsheet::ColumnSet &columns,
                                 int maxRows) const
{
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
        if (maxRows >= 0 && int(table.rows.size()) >= maxRows) {
            stoppedEarly = true;
            break;
        }
        SheetRow row;
        const int number = attribute(xml, u"r").toInt();
        row.number = number > lastRow ? number : lastRow + 1;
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
                if (attr.name() == u"r")
                    column = columnOfReference(attr.value());
                else if (attr.name() == u"t")
                    type = attr.value();
                else if (attr.name() == u"s")
                    style = attr.value().toInt();
            }
            if (column <= lastColumn)
                column = lastColumn + 1;
            lastColumn = column;
            if (column >= maxColumns || !Spreadsheet::keepsColumn(columns, column)) {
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
                    hasValue = true;
                } else if (xml.name() == u"f") {
                    hasFormula = true;
                    xml.skipCurrentElement();
                } else if (xml.name() == u"is") {
                    inlineText = readStringItem(xml);
                    hasInline = true;
                } else {
                    xml.skipCurrentElement();
                }
            }

            Cell cell;
            if (type == u"s") {
                bool ok = false;
                const qsizetype index = value.trimmed().toLongLong(&ok);
                if (ok && index >= 0 && index < (qsizetype(1) << 31)) {
                    cell.kind = Cell::Kind::Text;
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
                cell.number = value.trimmed() == u"1" ? 1 : 0;
            } else if (type == u"e") {
                cell.kind = Cell::Kind::Error;
                cell.text = value;
            } else if (hasValue && !value.trimmed().isEmpty()) {
                if (const std::optional<double> number = numberOf(value)) {
                    cell = Cell::fromNumber(*number);
                    cell.percent = style >= 0 && size_t(style) < m_percentStyles.size()
                                   && m_percentStyles[size_t(style)];
                } else {
                    cell = Cell::fromText(value);
                }
            } else if (hasFormula) {
                cell.kind = Cell::Kind::FormulaWithoutValue;
            } else if (hasInline) {
                cell = Cell::fromText(inlineText);
            }
            if (cell.kind == Cell::Kind::Empty)
                continue;
            row.set(column, std::move(cell));
        }
        if (!row.cells.empty())
            table.rows.push_back(std::move(row));
    }
    if (!stoppedEarly)
        m_archive->check(xml, *device, part);

    if (!sharedCells.empty()) {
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
            if (cell.text.isEmpty())
                cell.kind = Cell::Kind::Empty;
        }
    }
    return table;
}
