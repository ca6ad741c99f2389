/*
 * Names the two sheets and the item columns, maps typed captions back to columns, orders items as
 * the sheet lists them, and builds and compares tender identities. folded is the shared normal
 * form: captions, tender-row labels and modalities are compared after folding, so accents, case
 * and spacing do not decide a match. An identity goes out through tenderRows and comes back
 * through tenderFromRows under the same labels of tenderFields. sameTender can then check it
 * against what tenderOf reads from the open proposal.
 */
#include "spreadsheet/ItemSheet.h"

#include "proposal/ProposalRules.h"

#include <QSet>

#include <algorithm>
#include <iterator>

namespace ItemSheet {

QString itemsSheetName()
{
    return QStringLiteral("Itens");
}

QString tenderSheetName()
{
    return QStringLiteral("Licitação");
}

QString caption(Column column)
{
    // The item field each column holds.
    static constexpr ItemField fields[] = {
        ItemField::NO_LOTE,
        ItemField::CD_ITEM,
        ItemField::DS_ITEM,
        ItemField::UN_MEDIDA,
        ItemField::QT_ITEM,
        ItemField::DS_MARCA,
        ItemField::VL_UNITARIO,
        ItemField::PERC_DESC,
        ItemField::VL_TOTAL,
    };
    // fields is indexed by the Column value, so its order must follow the enum; the static_assert
    // checks only the count.
    static_assert(std::size(fields) == size_t(Column::ValorTotal) + 1);
    return sheetCaption(fields[int(column)]);
}

std::vector<Column> exportColumns(bool discount)
{
    // With discount the list runs Lote through ValorUnitario, then Desconto, then ValorTotal: nine
    // columns. Without it there are eight.
    std::vector<Column> columns = {Column::Lote,
                                   Column::Codigo,
                                   Column::Descricao,
                                   Column::Unidade,
                                   Column::Quantidade,
                                   Column::Marca,
                                   Column::ValorUnitario};
    if (discount)
        columns.push_back(Column::Desconto);
    columns.push_back(Column::ValorTotal);
    return columns;
}

QString unpadded(const QString &text)
{
    qsizetype end = text.size();
    // Only trailing plain spaces are cut; leading spaces and tabs stay, and the same string comes
    // back when nothing is cut.
    while (end > 0 && text[end - 1] == u' ')
        --end;
    return end == text.size() ? text : text.left(end);
}

QString folded(QStringView text)
{
    // Form D splits an accented letter into its base letter and a non-spacing mark, which the loop
    // then drops: "Descrição" becomes "descricao".
    const QString decomposed = text.toString().normalized(QString::NormalizationForm_D);
    QString out;
    out.reserve(decomposed.size());
    bool space = false;
    for (const QChar c : decomposed) {
        if (c.category() == QChar::Mark_NonSpacing)
            continue;
        if (c.isSpace()) {
            // A run of spaces becomes one pending space, written only before the next kept
            // character. Spaces before any kept character and spaces at the end therefore vanish.
            space = !out.isEmpty();
            continue;
        }
        if (space)
            out += u' ';
        space = false;
        out += c.toLower();
    }
    return out;
}

std::optional<Column> columnOfCaption(QStringView text)
{
    // Built once, on the first call: the folded captions of all nine columns come first, then the
    // other spellings.
    static const std::vector<std::pair<QString, Column>> captions = [] {
        std::vector<std::pair<QString, Column>> list;
        for (Column column : {Column::Lote,
                              Column::Codigo,
                              Column::Descricao,
                              Column::Unidade,
                              Column::Quantidade,
                              Column::Marca,
                              Column::ValorUnitario,
                              Column::Desconto,
                              Column::ValorTotal})
            list.emplace_back(folded(caption(column)), column);
        const std::pair<const char *, Column> others[] = {
            {"no lote", Column::Lote},
            {"numero do lote", Column::Lote},
            {"codigo do item", Column::Codigo},
            {"cod. item", Column::Codigo},
            {"descricao do item", Column::Descricao},
            {"unidade de medida", Column::Unidade},
            {"qtde", Column::Quantidade},
            {"qtd", Column::Quantidade},
            {"vl. unitario", Column::ValorUnitario},
            {"preco unitario", Column::ValorUnitario},
            {"% desc.", Column::Desconto},
            {"% desc", Column::Desconto},
            {"desconto", Column::Desconto},
            {"% de desconto", Column::Desconto},
            {"percentual de desconto", Column::Desconto},
            {"preco total", Column::ValorTotal},
        };
        // These spellings are stored as written, not folded, so each must already be lower case,
        // unaccented and single-spaced to match the folded text it is compared with.
        for (const auto &[text, column] : others)
            list.emplace_back(QString::fromLatin1(text), column);
        return list;
    }();
    const QString wanted = folded(text);
    for (const auto &[known, column] : captions) {
        if (known == wanted)
            return column;
    }
    return std::nullopt;
}

std::vector<int> itemsInSheetOrder(const Proposal &proposal)
{
    std::vector<int> ids;
    ids.reserve(proposal.items.size());
    QSet<qint64> seen;
    for (const LotRow &lot : proposal.lots) {
        // A lot without a number gets the key 1 << 40, so all unnumbered lots share one key. A lot
        // key met again is skipped, which adds each lot's items only once.
        const qint64 key = lot.NO_LOTE ? qint64(*lot.NO_LOTE) : (qint64(1) << 40);
        if (seen.contains(key))
            continue;
        seen.insert(key);
        // Lots come in the order of proposal.lots; within a lot, items come in the order
        // itemsOfLot returns.
        const std::vector<int> &lotItems = proposal.itemsOfLot(lot.NO_LOTE);
        ids.insert(ids.end(), lotItems.begin(), lotItems.end());
    }
    return ids;
}

QString TenderIdentity::description() const
{
    QString text = modalidade.trimmed();
    const QString number = numero.trimmed();
    // The year is added only together with a number: modalidade "Pregão", numero "4", ano "2027"
    // gives "Pregão nº 4/2027". The final trim drops the leading space when there is no modality.
    if (!number.isEmpty()) {
        text += QStringLiteral(" nº ") + number;
        if (!ano.trimmed().isEmpty())
            text += u'/' + ano.trimmed();
    }
    return text.trimmed();
}

TenderIdentity tenderOf(const Proposal &proposal, const QString &proposalPath)
{
    TenderIdentity tender;
    const ProposalValues &values = proposal.values;
    tender.modalidade = values.tpModalidade.trimmed();
    tender.numero = values.noLicitacao.trimmed();
    tender.ano = values.anoLicitacao.trimmed();
    // The proposal's values come first; the first lot fills in only the modality, number and year
    // that the values left empty.
    if (!proposal.lots.empty()) {
        const LotRow &lot = proposal.lots.front();
        if (tender.modalidade.isEmpty())
            tender.modalidade = lot.TP_MODALIDADE.trimmed();
        if (tender.numero.isEmpty())
            tender.numero = lot.text(LotField::NO_LICITACAO);
        if (tender.ano.isEmpty())
            tender.ano = lot.text(LotField::AA_LICITACAO);
    }
    tender.orgaoCnpj = values.ugCNPJ.trimmed();
    tender.orgaoCidade = values.ugCidade.trimmed();
    tender.orgaoUf = values.ugEstado.trimmed();
    // The file name is what follows the last slash or backslash. With neither, lastIndexOf gives
    // -1 and mid(0) keeps the whole path.
    const qsizetype slash
        = std::max(proposalPath.lastIndexOf(u'/'), proposalPath.lastIndexOf(u'\\'));
    tender.arquivo = proposalPath.mid(slash + 1);
    // The pricing form is stored as the caption of the priced column, so it reads like that
    // column's header in the sheet.
    tender.formaCotacao = ProposalRules::isDiscountPricing(values) ? caption(Column::Desconto)
                                                                   : caption(Column::ValorUnitario);
    return tender;
}

namespace {

QString digitsOf(const QString &text)
{
    QString digits;
    for (const QChar c : text) {
        if (c.isDigit())
            digits += c;
    }
    return digits;
}

// Numbers compared without their leading zeros ("0004" is "4").
QString numberKey(const QString &text)
{
    QString digits = digitsOf(text);
    // Non-digits are dropped first and at least one digit is kept: "Nº 004" gives "4", and "000"
    // gives "0".
    while (digits.size() > 1 && digits.startsWith(u'0'))
        digits.remove(0, 1);
    return digits;
}

// A field that one side does not tell does not tell them apart.
bool agree(const QString &a, const QString &b)
{
    return a.isEmpty() || b.isEmpty() || a == b;
}

// These labels are the captions written in the first column of the "Licitação" sheet.
// tenderFromRows compares them folded, so reading back does not depend on their accents or case.
const std::pair<const char *, QString TenderIdentity::*> tenderFields[] = {
    {"Modalidade", &TenderIdentity::modalidade},
    {"Número", &TenderIdentity::numero},
    {"Ano", &TenderIdentity::ano},
    {"CNPJ do órgão", &TenderIdentity::orgaoCnpj},
    {"Cidade do órgão", &TenderIdentity::orgaoCidade},
    {"UF do órgão", &TenderIdentity::orgaoUf},
    {"Arquivo da proposta", &TenderIdentity::arquivo},
    {"Forma de cotação", &TenderIdentity::formaCotacao},
};

} // namespace

bool sameTender(const TenderIdentity &a, const TenderIdentity &b)
{
    // City, state, file name and pricing form are not compared. The CNPJ is compared by digits
    // alone, and number and year without leading zeros, so "0004" and "4" agree.
    return agree(folded(a.modalidade), folded(b.modalidade))
           && agree(numberKey(a.numero), numberKey(b.numero))
           && agree(numberKey(a.ano), numberKey(b.ano))
           && agree(digitsOf(a.orgaoCnpj), digitsOf(b.orgaoCnpj));
}

std::vector<std::pair<QString, QString>> tenderRows(const TenderIdentity &tender)
{
    std::vector<std::pair<QString, QString>> rows;
    for (const auto &[label, member] : tenderFields)
        rows.emplace_back(QString::fromUtf8(label), tender.*member);
    return rows;
}

TenderIdentity tenderFromRows(const std::vector<std::pair<QString, QString>> &rows)
{
    TenderIdentity tender;
    for (const auto &[label, value] : rows) {
        const QString key = folded(label);
        for (const auto &[known, member] : tenderFields) {
            // Each row label is checked against all eight known labels; unknown labels are
            // ignored, and a label met twice keeps the later row's value.
            if (key == folded(QString::fromUtf8(known)))
                tender.*member = value.trimmed();
        }
    }
    return tender;
}

} // namespace ItemSheet
