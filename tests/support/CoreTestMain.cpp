#include "CoreTestMain.h"

#include <QDir>
#include <QLocale>
#include <QTemporaryDir>

namespace TestSupport {

void prepareCoreEnvironment()
{
    // The program follows the system's locale; tests pin the Brazilian one.
    qputenv("LANG", "pt_BR.UTF-8");
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    // Every save records its prices in the price history: into a file of the test's own,
    // never the user's history, whatever the machine's environment names.
    static QTemporaryDir historyFolder(QDir::tempPath()
                                       + QStringLiteral("/ofertix-historico-XXXXXX"));
    qputenv("OFERTIX_HISTORICO",
            historyFolder.filePath(QStringLiteral("historico.sqlite")).toLocal8Bit());
}

} // namespace TestSupport
