// Any bytes given to the text-table reader either read or fail with ProposalError, within the
// spreadsheet's limits; what reads keeps to them.

#include "SheetChecks.h"

#include "proposal/ProposalError.h"
#include "spreadsheet/CsvReader.h"
#include "spreadsheet/SpreadsheetImport.h"

#include <QLocale>

#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    try {
        const CsvReader reader(bytes, QStringLiteral("entrada.csv"));
        for (const char separator : {';', '\t', ','}) {
            checkSheet(reader.read(separator, {}, 50));
            checkSheet(reader.read(separator, {0, 1, 3}));
        }
    } catch (const ProposalError &) {
        return 0;
    }
    try {
        checkSheet(SpreadsheetImport::readTextTable(bytes, QStringLiteral("entrada.csv")).rows);
    } catch (const ProposalError &) {
    }
    return 0;
}
