#include "app/InformaCaminho.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // Qt's own dialogs (file selection, printing) in the system's language.
    QTranslator qtTranslations;
    if (qtTranslations.load(QLocale(),
                            QStringLiteral("qtbase"),
                            QStringLiteral("_"),
                            QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        app.installTranslator(&qtTranslations);
    // The task bar shows the main window's caption: no application title of our own.
    FInformaCaminho = new TFInformaCaminho;
    FInformaCaminho->show();
    return app.exec();
}
