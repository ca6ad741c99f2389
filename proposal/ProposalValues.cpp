/*
 * Maps the stored participant values to what loading and saving show: the document type and
 * formatted text from the stored document, the company-size index and code in both directions, and
 * the save path. None of these functions keeps state beyond the constant list of size names.
 */
#include "proposal/ProposalValues.h"

#include <algorithm>

namespace ProposalParticipant {

QString savedPath(const QString &path, const QString &documento)
{
    // lastIndexOf gives -1 when there is no separator, so the search then starts at 0. On Windows
    // a backslash also ends a folder name.
    qsizetype nameStart = path.lastIndexOf(u'/') + 1;
#ifdef Q_OS_WIN
    nameStart = std::max(nameStart, path.lastIndexOf(u'\\') + 1);
#endif
    const QLatin1StringView placeholder(noDocument);
    const qsizetype at = path.indexOf(placeholder, nameStart);
    if (at < 0)
        return path;
    QString renamed = path;
    renamed.replace(at, placeholder.size(), documento);
    return renamed;
}

QString documentType(const QString &documento)
{
    return cpfPosition(documento) > 0 ? QStringLiteral("CPF") : QStringLiteral("CNPJ");
}

int cpfPosition(const QString &documento)
{
    return int(documento.indexOf(QLatin1StringView("cpf"))) + 1;
}

QString formattedDocument(const QString &documento)
{
    if (documento == QLatin1StringView(noDocument))
        return QString();
    const auto part = [&](int from, int to) {
        // part takes 1-based inclusive positions, so part(4, 6) is characters 4 to 6.
        return documento.mid(from - 1, to - from + 1);
    };
    if (cpfPosition(documento) > 0)
        return part(4, 6) + u'.' + part(7, 9) + u'.' + part(10, 12) + u'-' + part(13, 14);
    return part(1, 2) + u'.' + part(3, 5) + u'.' + part(6, 8) + u'/' + part(9, 12) + u'-'
           + part(13, 14);
}

const QStringList &companySizeEntries()
{
    static const QStringList entries{
        QStringLiteral("Microempreendedor individual (MEI)"),
        QStringLiteral("Microempresário (ME)"),
        QStringLiteral("Empresa de pequeno porte (EPP)"),
        QStringLiteral("Empresa de médio porte"),
        QStringLiteral("Empresa de grande porte"),
    };
    return entries;
}

std::optional<int> companySizeIndex(const QString &codPorte)
{
    if (codPorte.isEmpty())
        return -1;
    bool ok = false;
    const int code = codPorte.trimmed().toInt(&ok);
    if (!ok)
        return std::nullopt;
    // Code -3 gives index 2; 0, 5 or -6 give -1.
    return code <= -1 && code >= -5 ? -code - 1 : -1;
}

QString companySizeCode(int index)
{
    return index >= 0 && index < 5 ? QString::number(-index - 1) : QString();
}

} // namespace ProposalParticipant
