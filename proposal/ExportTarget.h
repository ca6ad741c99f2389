#pragma once

#include <QString>
#include <QStringList>

// What the program writes beside the proposal.
enum class ExportKind {
    Pdf,         // the report, signed or not
    Spreadsheet, // the items as XLSX or CSV
};

// Whether an export may go to the name the user chose. The proposal's own file is never
// written over, whatever name leads to it; another kind of file that is already there is
// replaced only when the user says so.
struct ExportTarget
{
    enum class Verdict {
        NewFile,           // nothing there yet
        ReplacesSameKind,  // an earlier export of the same kind
        ReplacesOtherKind, // another kind of file: ask first, "Não" the default
        ProposalFile,      // refused
    };

    Verdict verdict = Verdict::NewFile;
    // The refusal or the question to put to the user; empty when there is none to say.
    QString message;

    // `proposalFiles`: the proposal's file now and the name its next save writes.
    static ExportTarget check(const QString &target,
                              ExportKind kind,
                              const QStringList &proposalFiles);
};

// Whether two names lead to one file: for files that exist, as the file system tells it (links,
// "..", a letter case the file system ignores); for a name not written yet, by its folder as
// it resolves and its name.
bool isSameFile(const QString &a, const QString &b);
