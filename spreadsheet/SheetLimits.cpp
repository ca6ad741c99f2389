/*
 * Reads a whole device into memory under the maxFileSize cap and builds the messages for each
 * import limit. The message functions only return a ProposalError for the caller to throw;
 * readFile throws fileTooLarge itself. Numbers in the messages are grouped in the display locale,
 * and byte bounds are shown as whole megabytes.
 */
#include "spreadsheet/SheetLimits.h"

#include "proposal/DisplayLocale.h"

#include <QLocale>

#include <algorithm>

namespace Spreadsheet::Limits {

namespace {

QString number(qint64 value)
{
    return displayLocale().toString(value);
}

QString megabytes(qint64 bytes)
{
    // The shift keeps whole mebibytes and drops the rest: maxFileSize, 128 << 20, shows as "128
    // MB".
    return QStringLiteral("%1 MB").arg(number(bytes >> 20));
}

} // namespace

QByteArray readFile(QIODevice &device, const QString &fileName)
{
    QByteArray bytes;
    // A seekable file reports its remaining size, so it is checked once before anything is read
    // and read into one buffer of exactly that size.
    if (!device.isSequential()) {
        const qint64 size = device.size() - device.pos();
        if (size > maxFileSize)
            throw fileTooLarge(fileName);
        bytes.resize(qsizetype(size));
        qint64 got = 0;
        while (got < size) {
            const qint64 read = device.read(bytes.data() + got, size - got);
            // A short or failed read ends the loop; the buffer is cut to what arrived, so a file
            // that shrank gives only the bytes it still had.
            if (read <= 0)
                break;
            got += read;
        }
        bytes.resize(qsizetype(got));
        return bytes;
    }
    // A sequential device has no size to check first: it is read in 1 MiB steps, and the buffer is
    // cut back to the bytes each read delivered.
    constexpr qint64 chunk = qint64(1) << 20;
    for (;;) {
        const qsizetype at = bytes.size();
        bytes.resize(at + qsizetype(chunk));
        const qint64 read = device.read(bytes.data() + at, chunk);
        bytes.resize(at + qsizetype(std::max<qint64>(read, 0)));
        // End of data and a read failure both end here with what was read so far.
        if (read <= 0)
            return bytes;
        // The check follows each step, so at most one step (1 MiB) past the limit is held before
        // the refusal.
        if (bytes.size() > maxFileSize)
            throw fileTooLarge(fileName);
    }
}

ProposalError fileTooLarge(const QString &fileName)
{
    return ProposalError(QStringLiteral("O arquivo \"%1\" tem mais de %2: é grande demais para "
                                        "ser importado.")
                             .arg(fileName, megabytes(maxFileSize)));
}

ProposalError partTooLarge(const QString &fileName, const QString &part, qint64 bound)
{
    return ProposalError(QStringLiteral("A planilha \"%1\" é grande demais: a parte \"%2\" tem "
                                        "mais de %3 descompactada.")
                             .arg(fileName, part, megabytes(bound)));
}

ProposalError tooManyRows(const QString &fileName)
{
    return ProposalError(
        QStringLiteral("A planilha \"%1\" tem mais de %2 linhas.").arg(fileName, number(maxRows)));
}

ProposalError tooManyColumns(const QString &fileName)
{
    return ProposalError(QStringLiteral("A planilha \"%1\" tem mais de %2 colunas (a última é "
                                        "XFD).")
                             .arg(fileName, number(maxColumns)));
}

ProposalError cellTooLong(const QString &fileName, qint64 row)
{
    // Row 0 or below means the row is not known, so that message leaves the row out.
    if (row <= 0)
        return ProposalError(QStringLiteral("Uma célula da planilha \"%1\" tem mais de %2 "
                                            "caracteres.")
                                 .arg(fileName, number(maxCellText)));
    return ProposalError(QStringLiteral("Uma célula da linha %1 da planilha \"%2\" tem mais de %3 "
                                        "caracteres.")
                             .arg(row)
                             .arg(fileName, number(maxCellText)));
}

ProposalError tooManySharedStrings(const QString &fileName)
{
    return ProposalError(QStringLiteral("A planilha \"%1\" tem mais de %2 textos compartilhados.")
                             .arg(fileName, number(maxSharedStrings)));
}

ProposalError sharedTextTooLong(const QString &fileName)
{
    return ProposalError(QStringLiteral("Os textos da planilha \"%1\" passam de %2 caracteres.")
                             .arg(fileName, number(maxSharedText)));
}

ProposalError tooManyCellFormats(const QString &fileName)
{
    return ProposalError(QStringLiteral("A planilha \"%1\" tem mais de %2 formatos de célula.")
                             .arg(fileName, number(maxCellFormats)));
}

} // namespace Spreadsheet::Limits
