#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// What the command line asks for: `ofertix [FILE]`, `--help`, `--version` or
// `--importar-historico FOLDER`.
struct CommandLine
{
    enum class Action { Run, Help, Version, ImportHistory, Error };

    Action action = Action::Run;
    // The proposal file to open for entry, exactly as given (it may be empty or wrong: the
    // selection window checks it as it checks a typed path).
    std::optional<QString> file;
    // The folder whose proposal files go into the price history, for Action::ImportHistory.
    QString historyFolder;
    // Why the command line was refused, for Action::Error.
    QString error;
};

// Reads the arguments, the program's own name first, as QCoreApplication::arguments() gives
// them.
CommandLine parseCommandLine(const QStringList &arguments);

// What `path`, named on the command line, is when it is there but is no file to open: a folder,
// a named pipe, a device. The message says so; empty for a regular file, and for a path that
// is not there, which the selection window tells as a file not found.
QString notAFileMessage(const QString &path);

// The usage printed by --help.
QString commandLineHelp();
// The line printed by --version.
QString commandLineVersion();
