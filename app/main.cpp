#include "InformaCaminho.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // The task bar shows the main window's caption: no application title of our own.
    FInformaCaminho = new TFInformaCaminho;
    FInformaCaminho->show();
    return app.exec();
}
