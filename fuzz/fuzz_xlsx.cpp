// Any bytes given to the XLSX reader either read or fail with ProposalError, within the
// spreadsheet's limits; what reads keeps to them.

#include "SheetChecks.h"

#include "proposal/ProposalError.h"
#include "spreadsheet/XlsxReader.h"

#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

#include <cstdint>

namespace {
QString inputPath;
} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    // The reader takes a path: one file, rewritten for every input.
    static QTemporaryDir dir;
    inputPath = dir.filePath(QStringLiteral("entrada.xlsx"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    {
        QFile file(inputPath);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    try {
        const XlsxReader reader(inputPath);
        for (int sheet = 0; sheet < reader.sheetNames().size() && sheet < 4; ++sheet) {
            checkSheet(reader.readSheet(sheet, {}, 50));
            checkSheet(reader.readSheet(sheet, {0, 2, 5}));
        }
    } catch (const ProposalError &) {
        // refused with a message: the window says so
    }
    return 0;
}
