#include "app/CommandLine.h"
#include "app/InformaCaminho.h"
#include "entry/LancamentoProposta.h"
#include "history/PriceHistory.h"
#include "proposal/WorkFolder.h"
#include "session/HistoryService.h"
#include "signing/CertificateStore.h"
#include "widgets/HistoryAccess.h"
#include "widgets/HistoryImportDialog.h"
#include "widgets/PadraoGeral.h"
#include "widgets/ProgramVersion.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QTimer>
#include <QTranslator>

#include <cstdio>
#include <cstdlib>

namespace {

void print(FILE *stream, const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

// Answers --help, --version and a refused command line; -1 when the program is to run.
int answerCommandLine(const CommandLine &commandLine)
{
    switch (commandLine.action) {
    case CommandLine::Action::Help:
        print(stdout, commandLineHelp());
        return 0;
    case CommandLine::Action::Version:
        print(stdout, commandLineVersion());
        return 0;
    case CommandLine::Action::Error:
        print(stderr,
              QStringLiteral("ofertix: ") + commandLine.error
                  + QStringLiteral("\nUse \"ofertix --help\" para ver as opções.\n"));
        return 2;
    case CommandLine::Action::Run:
    case CommandLine::Action::ImportHistory:
        break;
    }
    return -1;
}

const TFLancamentoProposta *entryWindow()
{
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (auto *entry = qobject_cast<TFLancamentoProposta *>(window))
            return entry;
    }
    return nullptr;
}

// For the package's test, which has no one to look at the screen: with
// OFERTIX_EXIT_WHEN_SHOWN set, the program ends as soon as the entry window shows its file
// (exit status 0), or as soon as a message stops the way there (status 1, the message on
// stdout).
void exitWhenEntryWindowShown()
{
    auto *poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, qApp, [poll] {
        if (auto *message = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            print(
                stdout,
                QStringLiteral("%1: %2\n")
                    .arg(QString::fromLatin1(message->metaObject()->className()), message->text()));
            poll->stop();
            QCoreApplication::exit(1);
        } else if (const auto *entry = entryWindow(); entry && entry->isLoaded()) {
            print(stdout, entry->objectName() + QLatin1Char('\n'));
            poll->stop();
            QCoreApplication::exit(0);
        }
    });
    poll->start(50);
}

// `ofertix --importar-historico FOLDER`: the import's window, then its counts; with
// OFERTIX_EXIT_WHEN_SHOWN set (no one to read the message), the counts go to stdout instead.
int importHistory(const QString &folder)
{
    const QFileInfo info(folder);
    if (!info.isDir()) {
        print(stderr,
              QStringLiteral("ofertix: a pasta \"%1\" não existe.\n")
                  .arg(QDir::toNativeSeparators(folder)));
        return 2;
    }
    // No window of the program opens here: one, never shown, installs the hook that puts the
    // final message's title and buttons into Portuguese.
    const TFPadraoGeral wording;
    const bool show = !qEnvironmentVariableIsSet("OFERTIX_EXIT_WHEN_SHOWN");
    HistoryService history;
    HistoryAccess::useLocation(history, History::PriceHistory::configuredLocation());
    const HistoryImportResult result = importHistoryFolder(folder, history, nullptr, show);
    if (!show)
        print(stdout, result.text + QLatin1Char('\n'));
    return result.failed ? 1 : 0;
}

} // namespace

int main(int argc, char *argv[])
{
    // --help and --version answer before the windowing system is reached, so they work
    // without a display.
    {
        QStringList arguments;
        for (int i = 0; i < argc; ++i)
            arguments << QString::fromLocal8Bit(argv[i]);
        const CommandLine early = parseCommandLine(arguments);
        if (early.action == CommandLine::Action::Help
            || early.action == CommandLine::Action::Version)
            return answerCommandLine(early);
    }

    QApplication app(argc, argv);
    // Ties the windows to the installed desktop entry (its icon on Wayland).
    QGuiApplication::setDesktopFileName(QStringLiteral("br.com.norvale.ofertix"));
    QCoreApplication::setApplicationVersion(programVersion());
    // Qt's own dialogs (file selection, printing) in the system's language: from Qt's own
    // folder where Qt is installed (Linux), else from the folder beside the program where the
    // Windows deployment puts them, one "qt_" catalogue per language.
    QTranslator qtTranslations;
    if (qtTranslations.load(QLocale(),
                            QStringLiteral("qtbase"),
                            QStringLiteral("_"),
                            QLibraryInfo::path(QLibraryInfo::TranslationsPath))
        || qtTranslations.load(QLocale(),
                               QStringLiteral("qt"),
                               QStringLiteral("_"),
                               QCoreApplication::applicationDirPath()
                                   + QStringLiteral("/translations")))
        app.installTranslator(&qtTranslations);

    // Qt has taken its own options (-style, -platform) out of the arguments by now.
    const CommandLine commandLine = parseCommandLine(QCoreApplication::arguments());
    if (const int status = answerCommandLine(commandLine); status >= 0)
        return status;

    // Temporary copies and throw-away certificate databases of a run that was killed: they
    // may hold the bid's prices or a certificate's key.
    sweepWorkFolders();
    sweepCertificateFolders();

    if (commandLine.action == CommandLine::Action::ImportHistory)
        return importHistory(commandLine.historyFolder);

    // The task bar shows the main window's caption: no application title of our own.
    auto *selection = new TFInformaCaminho;
    selection->show();
    if (commandLine.file)
        selection->openFromCommandLine(*commandLine.file);
    if (qEnvironmentVariableIsSet("OFERTIX_EXIT_WHEN_SHOWN"))
        exitWhenEntryWindowShown();
    const int status = app.exec();
    // The price history's threads may still be at work (the status bar's look-up, a save's
    // recording): they end before the program's libraries are torn down under them, or,
    // where a server keeps one waiting, the program ends without tearing anything down.
    if (!HistoryService::windUpAtExit()) {
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}
