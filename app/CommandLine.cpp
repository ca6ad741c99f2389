/*
 * Turns the program's arguments into a CommandLine value and supplies the texts printed for --help
 * and --version. parseCommandLine decides in a fixed order. A parse failure becomes Error, with a
 * message that names the option as the user typed it. After that, help wins over version, version
 * over importing a history folder, and importing over opening a file. notAFileMessage is a
 * separate check on a path named on the command line: it tells a folder apart from a file and, on
 * Unix, also a pipe, a device or a socket.
 */
#include "app/CommandLine.h"

#include "widgets/ProgramVersion.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace {

// The option as the user typed it ("-x", "--xyz"), for the message.
QString asTyped(const QStringList &arguments, const QString &name)
{
    // mid(1) skips the program's own name. The scan stops at "--" because everything after it is
    // positional, even when it starts with a dash.
    for (const QString &argument : arguments.mid(1)) {
        if (argument == QLatin1String("--"))
            break;
        // Only the part before '=' is compared, so "--importar-historico=/tmp" matches the name
        // "importar-historico" and is returned as "--importar-historico".
        QString bare = argument.section(QLatin1Char('='), 0, 0);
        // Any number of leading dashes is stripped, so "-x", "--x" and "---x" all match the name
        // "x".
        while (bare.startsWith(QLatin1Char('-')))
            bare.remove(0, 1);
        if (bare == name)
            return argument.section(QLatin1Char('='), 0, 0);
    }
    // The bare name comes back when no argument matches. The caller relies on this: a result that
    // differs from the name means the option was typed.
    return name;
}

} // namespace

CommandLine parseCommandLine(const QStringList &arguments)
{
    QCommandLineParser parser;
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Mostra esta ajuda."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Mostra a versão do programa."));
    const QCommandLineOption importHistory(QStringLiteral("importar-historico"),
                                           QStringLiteral("Registra no histórico de preços as "
                                                          "propostas de uma pasta."),
                                           QStringLiteral("pasta"));
    parser.addOption(help);
    parser.addOption(version);
    parser.addOption(importHistory);
    // A single dash starts a whole word, as in Qt's own options (-style fusion).
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);

    CommandLine result;
    if (!parser.parse(arguments)) {
        result.action = CommandLine::Action::Error;
        const QStringList unknown = parser.unknownOptionNames();
        // Unknown options are reported first. Otherwise, if the import option was typed in any
        // form, the failure is taken to be its missing value, since it is the only option with a
        // value.
        if (!unknown.isEmpty()) {
            result.error
                = QStringLiteral("opção desconhecida: ") + asTyped(arguments, unknown.constFirst());
        } else if (asTyped(arguments, importHistory.names().constFirst())
                   != importHistory.names().constFirst()) {
            // The only option that takes a value was given without it.
            result.error = QStringLiteral("informe a pasta das propostas depois de %1.")
                               .arg(asTyped(arguments, importHistory.names().constFirst()));
        } else {
            // Any other parse failure gets a generic message.
            result.error = QStringLiteral("argumentos inválidos.");
        }
        return result;
    }
    // Help is checked before version, so "-h -v" prints only the help.
    if (parser.isSet(help)) {
        result.action = CommandLine::Action::Help;
        return result;
    }
    if (parser.isSet(version)) {
        result.action = CommandLine::Action::Version;
        return result;
    }
    const QStringList files = parser.positionalArguments();
    // Importing runs on its own. A proposal file next to it, or the option given twice (for
    // example "--importar-historico a --importar-historico b", where values() has two entries), is
    // refused.
    if (parser.isSet(importHistory)) {
        if (!files.isEmpty() || parser.values(importHistory).size() > 1) {
            result.action = CommandLine::Action::Error;
            result.error = QStringLiteral("informe uma única pasta para importar, sem arquivo "
                                          "de proposta.");
            return result;
        }
        result.action = CommandLine::Action::ImportHistory;
        result.historyFolder = parser.value(importHistory);
        // "--importar-historico=" parses with an empty value. That value is refused here, because
        // the parser does not refuse it.
        if (result.historyFolder.isEmpty()) {
            result.action = CommandLine::Action::Error;
            result.error = QStringLiteral("informe a pasta das propostas depois de "
                                          "--importar-historico.");
        }
        return result;
    }
    if (files.size() > 1) {
        result.action = CommandLine::Action::Error;
        result.error = QStringLiteral("informe um único arquivo de proposta.");
        return result;
    }
    // With no positional argument, file stays empty (nullopt) and the window asks for the file. An
    // argument of "" sets file to an empty string, which the caller checks.
    if (!files.isEmpty())
        result.file = files.constFirst();
    return result;
}

QString notAFileMessage(const QString &path)
{
    // No message for an empty path.
    if (path.isEmpty())
        return {};
    const QFileInfo info(path);
    // The message shows the absolute path in the platform's separators, so a relative name reads
    // the same whatever folder the program was started from.
    const QString shown = QDir::toNativeSeparators(info.absoluteFilePath());
    const auto message = [&shown](const char *what) {
        return QStringLiteral("O caminho informado é %1, não um arquivo: %2.")
            .arg(QString::fromUtf8(what), shown);
    };
    // Folders are detected through QFileInfo, on every platform.
    if (info.isDir())
        return message("uma pasta");
#ifdef Q_OS_UNIX
    // Opening a named pipe would wait for a writer; a device never ends.
    struct stat status
    {
    };
    // A path that stat cannot read, usually one that does not exist, gives no message here. The
    // selection window reports it as not found.
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return {};
    if (S_ISFIFO(status.st_mode))
        return message("um pipe nomeado (FIFO)");
    if (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode))
        return message("um dispositivo");
    if (S_ISSOCK(status.st_mode))
        return message("um socket");
    // Any other kind that is not a regular file is named generically.
    if (!S_ISREG(status.st_mode))
        return message("um arquivo especial");
#endif
    // A regular file, and on non-Unix platforms anything that is not a folder, gets no message.
    return {};
}

QString commandLineHelp()
{
    // This text is written by hand and does not come from the parser, so it must be kept in step
    // with the options declared in parseCommandLine.
    return QStringLiteral(
        "Uso: ofertix [opções] [arquivo]\n"
        "\n"
        "Ofertix: proposta de preços para licitações.\n"
        "Abre o arquivo de proposta enviado pelo órgão para o lançamento dos preços.\n"
        "Sem arquivo, mostra a janela de seleção do arquivo.\n"
        "\n"
        "Opções:\n"
        "  -h, --help       Mostra esta ajuda.\n"
        "  -v, --version    Mostra a versão do programa.\n"
        "  --importar-historico PASTA\n"
        "                   Registra no histórico de preços as propostas da pasta e das\n"
        "                   subpastas, mostra quantas foram registradas e sai.\n"
        "\n"
        "Argumentos:\n"
        "  arquivo          O arquivo de proposta (.TXT) a abrir para lançamento.\n");
}

QString commandLineVersion()
{
    // The line ends with a newline so it can be written straight to the console.
    return QStringLiteral("Ofertix ") + programVersion() + QLatin1Char('\n');
}
