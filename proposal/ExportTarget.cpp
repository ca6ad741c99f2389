#include "proposal/ExportTarget.h"

#include <QDir>
#include <QFileInfo>

#include <filesystem>
#include <system_error>

namespace {

#ifdef Q_OS_WIN
constexpr Qt::CaseSensitivity nameCase = Qt::CaseInsensitive;
#else
constexpr Qt::CaseSensitivity nameCase = Qt::CaseSensitive;
#endif

// Where a name not written yet will be: its folder resolved through links and "..".
QString plannedPath(const QFileInfo &file)
{
    const QString folder = file.absoluteDir().canonicalPath();
    return QDir::cleanPath((folder.isEmpty() ? file.absolutePath() : folder) + u'/'
                           + file.fileName());
}

bool hasSuffix(const QString &path, ExportKind kind)
{
    const QString suffix = QFileInfo(path).suffix();
    const auto is = [&suffix](const char *wanted) {
        return suffix.compare(QLatin1String(wanted), Qt::CaseInsensitive) == 0;
    };
    return kind == ExportKind::Pdf ? is("pdf") : is("xlsx") || is("csv");
}

} // namespace

bool isSameFile(const QString &a, const QString &b)
{
    if (a.isEmpty() || b.isEmpty())
        return false;
    const QFileInfo first(a);
    const QFileInfo second(b);
    if (first.exists() != second.exists())
        return false;
    if (first.exists()) {
        // Device and file number: a hard link is the same file under a name of its own.
        std::error_code error;
        const bool same = std::filesystem::equivalent(
            first.filesystemAbsoluteFilePath(), second.filesystemAbsoluteFilePath(), error);
        if (!error)
            return same;
        return first == second;
    }
    return plannedPath(first).compare(plannedPath(second), nameCase) == 0;
}

ExportTarget ExportTarget::check(const QString &target,
                                 ExportKind kind,
                                 const QStringList &proposalFiles)
{
    const bool pdf = kind == ExportKind::Pdf;
    for (const QString &proposal : proposalFiles) {
        if (isSameFile(target, proposal)) {
            return {Verdict::ProposalFile,
                    pdf ? QStringLiteral("Este é o arquivo da proposta aberta; o PDF não pode "
                                         "ser gravado sobre ele. Escolha outro nome.")
                        : QStringLiteral("Este é o arquivo da proposta aberta; a planilha não "
                                         "pode ser gravada sobre ele. Escolha outro nome.")};
        }
    }
    const QFileInfo file(target);
    if (!file.exists())
        return {Verdict::NewFile, {}};
    const QString name = file.fileName();
    // A link is written through to the file it leads to: that file's kind is what is lost.
    const QString written = file.isSymLink() ? file.canonicalFilePath() : target;
    if (!hasSuffix(written, kind)) {
        return {Verdict::ReplacesOtherKind,
                pdf ? QStringLiteral("O arquivo \"%1\" já existe e não é um PDF. Deseja "
                                     "substituí-lo pelo PDF da proposta?")
                          .arg(name)
                    : QStringLiteral("O arquivo \"%1\" já existe e não é uma planilha. Deseja "
                                     "substituí-lo pela planilha?")
                          .arg(name)};
    }
    // An earlier PDF is replaced as the save dialog chose; the spreadsheet asks in its own
    // words, as it always has.
    return {Verdict::ReplacesSameKind,
            pdf ? QString()
                : QStringLiteral("O arquivo \"%1\" já existe. Deseja substituí-lo?").arg(name)};
}
