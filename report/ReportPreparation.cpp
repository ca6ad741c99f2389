/*
 * Turns a proposal held in memory into the flat values and item rows a report prints. Each header
 * value is cut of leading and trailing characters up to U+0020, and the observations are flattened
 * to a single line. The items are copied in the order the caller gives, and an absent lot, item
 * code or year becomes 0 in its row.
 */
#include "report/ReportPreparation.h"

#include "proposal/Proposal.h"
#include "proposal/ProposalFormat.h"
#include "proposal/TableFields.h"

namespace {

// Unlike QString::trimmed, this cuts exactly the code units at or below U+0020 from both ends, so
// tabs, line breaks and other control characters go too: "\t12\r\n" becomes "12". An all-blank
// text gives an empty string.
QString trimmedText(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin).unicode() <= 0x20)
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= 0x20)
        --end;
    return text.mid(begin, end - begin);
}

// Copies one item into a report row. Absent lot number, item code and year print as 0, and the
// tender number is turned into text by TableFields::integerToText.
ReportItemRow reportRow(const ItemRow &item)
{
    ReportItemRow row;
    row.NO_LOTE = item.NO_LOTE.value_or(0);
    row.DS_LOTE = item.DS_LOTE;
    row.CD_ITEM = item.CD_ITEM.value_or(0);
    row.DS_ITEM = item.DS_ITEM;
    row.QT_ITEM = item.QT_ITEM;
    row.VL_UNITARIO = item.VL_UNITARIO;
    row.VL_TOTAL = item.VL_TOTAL;
    row.UN_MEDIDA = item.UN_MEDIDA;
    row.DS_MARCA = item.DS_MARCA;
    row.PERC_DESC = item.PERC_DESC;
    row.VLR_DESC = item.VLR_DESC;
    row.TP_MODALIDADE = item.TP_MODALIDADE;
    row.NO_LICITACAO = TableFields::integerToText(item.NO_LICITACAO);
    row.AA_LICITACAO = item.AA_LICITACAO.value_or(0);
    return row;
}

} // namespace

// The name is matched after trimming, but an unmatched name comes back exactly as given, blanks
// included; the caller trims the result.
QString accentedModality(const QString &name)
{
    const QString trimmed = name.trimmed();
    if (trimmed == QLatin1String("Pregao"))
        return QStringLiteral("Pregão");
    if (trimmed == QLatin1String("Concorrencia Publica"))
        return QStringLiteral("Concorrência Pública");
    if (trimmed == QLatin1String("Leilao"))
        return QStringLiteral("Leilão");
    if (trimmed == QLatin1String("Tomada de Preco"))
        return QStringLiteral("Tomada de Preço");
    return name;
}

ReportData prepareReportData(const Proposal &proposal,
                             const std::vector<int> &order,
                             bool letterhead)
{
    const ProposalValues &v = proposal.values;
    QString observacoes = v.observacoes;
    // CRLF pairs are replaced first, each by one space; replacing the lone LF first would leave
    // every CR of a pair behind.
    observacoes.replace(QLatin1String("\r\n"), QLatin1String(" "));
    // A memo ends its lines with a lone LF; those would break the closing block too.
    observacoes.replace(QLatin1Char('\n'), QLatin1Char(' '));
    observacoes.replace(QLatin1Char('|'), QLatin1Char(' '));

    ReportData data;
    data.gCNPJ = trimmedText(v.cpfCnpj);
    data.documento = v.documento;
    data.gNmFornecedor = trimmedText(v.nmFornecedor);
    data.gRua = trimmedText(v.rua);
    data.gNumRua = ProposalFormat::withoutFillZeros(v.numRua);
    data.gBairro = trimmedText(v.bairro);
    data.gCep = trimmedText(v.cep);
    data.gCidade = trimmedText(v.cidade);
    data.gUF = trimmedText(v.uf);
    data.gCdFornecedor = trimmedText(v.cdFornecedor);
    data.gPorteEmpresarial = trimmedText(v.porteEmpresarial);
    data.gCriterio = trimmedText(v.criterio);
    data.gAvaliacao = trimmedText(v.avaliacao);
    data.gLocalAbertura = trimmedText(v.localAbertura);
    data.gDtAbertura = trimmedText(v.dtAbertura);
    data.gHoraAbertura = trimmedText(v.horaAbertura);
    data.gDtEntrega = trimmedText(v.dtEntrega);
    data.gHoraEntrega = trimmedText(v.horaEntrega);
    data.gCondPagto = trimmedText(v.condPagto);
    data.gObjeto_2 = trimmedText(v.objeto);
    data.gTpModalidade = trimmedText(accentedModality(v.tpModalidade));
    // As the body numbered the tender, without the zeros its file writes in front.
    data.gNoLicitacao = ProposalFormat::withoutFillZeros(v.noLicitacao);
    // When stripping the fill zeros leaves nothing, the trimmed original is printed instead, so
    // the number does not vanish from the report.
    if (data.gNoLicitacao.isEmpty())
        data.gNoLicitacao = trimmedText(v.noLicitacao);
    data.gAnoLicitacao = trimmedText(v.anoLicitacao);
    data.gUgEstado = trimmedText(v.ugEstado);
    data.gUgCidade = trimmedText(v.ugCidade);
    data.gUgCNPJ = trimmedText(v.ugCNPJ);
    data.gDtValidade = trimmedText(v.dtValidade);
    data.gDtPrazo = trimmedText(v.dtPrazo);
    data.gObs = trimmedText(observacoes);
    // The letterhead choice travels as the text "S", or as an empty string when it is off.
    data.lStrTimbrado = letterhead ? QStringLiteral("S") : QString();

    // One row per entry of order, in that order. Each id is used directly as an index into
    // proposal.items, so it must be a valid item position, and a repeated id prints its item
    // twice.
    data.rows.reserve(order.size());
    for (int id : order)
        data.rows.push_back(reportRow(proposal.items[size_t(id)]));
    return data;
}
