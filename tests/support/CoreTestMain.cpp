#include "CoreTestMain.h"

#include <QLocale>

namespace TestSupport {

void prepareCoreEnvironment()
{
    // The program follows the system's locale; tests pin the Brazilian one.
    qputenv("LANG", "pt_BR.UTF-8");
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
}

} // namespace TestSupport
