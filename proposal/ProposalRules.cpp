/*
 * Implements the proposal's rules as free functions that keep no state of their own. recomputeItem
 * and its two loops write totals into the items they are given, multiplying the quantity by a unit
 * value first rounded to 15 significant digits. The sum, progress and check functions only read.
 * lotTotal, proposalTotal and pricingProgress feed item totals into a MoneySum. Each save check
 * returns an optional SaveMessage built from its arguments alone. reportOrder stable-sorts item
 * indices by a field list. Every id passed in is used directly as an index into proposal.items, so
 * it must be in range.
 */
#include "proposal/ProposalRules.h"

#include "proposal/CpfCnpj.h"
#include "proposal/ProposalError.h"
#include "proposal/ProposalFormat.h"
#include "proposal/Windows1252.h"

#include <QCollator>
#include <QLocale>

#include <algorithm>
#include <charconv>

namespace ProposalRules {

namespace {

// The unit value as its shortest text of at most 15 significant digits, read back: the
// value itself unless it needs more digits than that.
double unitValueAsText(double value)
{
    // Without a format, std::to_chars writes the shortest text that reads back as the same double.
    // Counting its digits therefore tells whether 15 significant digits are enough. 64 characters
    // hold any double.
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    int digits = 0;
    bool leading = true;
    // Leading zeros are skipped, as in 0.00123, and the exponent part ends the count. The sign and
    // the decimal point are not digits. Example: 0.1 gives "0.1", one digit; 0.1 + 0.2 gives
    // "0.30000000000000004", 17 digits.
    for (const char *p = buffer; error == std::errc() && p < end; ++p) {
        if (*p == 'e' || *p == 'E')
            break;
        if (*p >= '0' && *p <= '9') {
            if (*p != '0')
                leading = false;
            if (!leading)
                ++digits;
        }
    }
    // A failed conversion also falls through to the 15-digit path.
    if (error == std::errc() && digits <= 15)
        return value;
    // Rounding to 15 significant digits and reading the result back turns 0.30000000000000004 into
    // 0.3. This keeps binary noise beyond 15 digits out of the total.
    return QString::number(value, 'g', 15).toDouble();
}

// -1, 0, 1; no value before any value.
template<typename T>
int compareOptional(const std::optional<T> &a, const std::optional<T> &b)
{
    // With an empty side, a missing a against a present b gives -1, a present a against a missing
    // b gives 1, and both missing give 0.
    if (!a || !b)
        return int(bool(a)) - int(bool(b));
    // Only operator< is used, so any ordered T works.
    return *a < *b ? -1 : (*b < *a ? 1 : 0);
}

} // namespace

int typedDecimals(ItemField field)
{
    switch (field) {
    case ItemField::VL_UNITARIO:
    case ItemField::VLR_DESC:
        return 4;
    case ItemField::PERC_DESC:
        return 7;
    default:
        return -1;
    }
}

std::optional<double> typedMaximum(ItemField field)
{
    if (field == ItemField::PERC_DESC)
        return 100.0;
    return std::nullopt;
}

int writtenDecimals(ItemField field)
{
    switch (field) {
    case ItemField::QT_ITEM:
    case ItemField::VL_UNITARIO:
    case ItemField::PERC_DESC:
    case ItemField::VLR_DESC:
        return 4;
    case ItemField::VL_TOTAL:
        return 2;
    default:
        return -1;
    }
}

QString itemValueRefusal(const ItemRow &item, ItemField field, double value)
{
    if (field != ItemField::VL_UNITARIO)
        return QString();
    const std::optional<double> quantity = quantityOf(item);
    if (!quantity)
        return QString(); // the quantity's own error is told where the total is worked out
    // This is the same product recomputeItem would store, so the refusal matches the total the
    // item would really get. The check is whether ProposalFormat::fixedForm can write that total
    // with the total's 2 written decimals.
    const double total = *quantity * unitValueAsText(value);
    if (ProposalFormat::fixedForm(total, writtenDecimals(ItemField::VL_TOTAL)))
        return QString();
    return QStringLiteral("O total do item (quantidade × valor unitário) passaria de %1 "
                          "algarismos e não cabe no arquivo da proposta.")
        .arg(integerDigits);
}

QString brandRefusal(QStringView brand)
{
    const int limit = fieldInfo(ItemField::DS_MARCA).size;
    // Length is counted in UTF-16 units, so a character outside the Basic Multilingual Plane
    // counts as 2.
    if (brand.size() > limit)
        return QStringLiteral("A marca tem %1 caracteres; o máximo é %2.")
            .arg(brand.size())
            .arg(limit);
    if (brand.contains(u'|'))
        return QStringLiteral("A marca não pode ter o caractere \"|\".");
    if (brand.contains(u'\n') || brand.contains(u'\r'))
        return QStringLiteral("A marca não pode ter quebra de linha.");
    // This runs after the "|" and line-break checks so that those cases get their own, more
    // specific message first.
    if (ProposalFormat::firstControl(brand) >= 0)
        return QStringLiteral("A marca tem um caractere de controle (uma tabulação, por "
                              "exemplo), que o arquivo da proposta não comporta.");
    const qsizetype bad = Windows1252::firstUnencodable(brand);
    if (bad >= 0) {
        // When the unencodable unit is the high half of a surrogate pair, both halves are taken so
        // the message shows the whole character.
        const qsizetype length = brand[bad].isHighSurrogate() && bad + 1 < brand.size() ? 2 : 1;
        return QStringLiteral("A marca tem o caractere \"%1\", que o arquivo da proposta não "
                              "comporta.")
            .arg(brand.mid(bad, length));
    }
    return QString();
}

namespace {

// The quantity's text without its thousands marks, as the total reads it.
QString quantityText(const ItemRow &item)
{
    // Only the thousands marks are removed; the decimal mark stays.
    QString cleaned = item.QT_ITEM;
    cleaned.remove(TableFields::fileLocale().groupSeparator());
    return cleaned;
}

} // namespace

std::optional<double> quantityOf(const ItemRow &item)
{
    // A text numberFromText accepts is the quantity as it stands.
    if (const std::optional<double> value = ProposalFormat::numberFromText(item.QT_ITEM))
        return value;
    // A text that is empty, or made only of thousands marks, reads as 0; anything else has no
    // value.
    if (quantityText(item).isEmpty())
        return 0.0;
    return std::nullopt;
}

std::optional<QString> recomputeItem(ItemRow &item)
{
    const std::optional<double> quantity = quantityOf(item);
    if (!quantity)
        return QStringLiteral("'%1' is not a valid floating point value").arg(quantityText(item));
    // Because a missing unit value is set to 0 before the product, every successful call leaves
    // both the unit value and the total set.
    if (!item.VL_UNITARIO)
        item.VL_UNITARIO = 0.0;
    // Only the factor is rounded; the stored VL_UNITARIO keeps its full value and the product is
    // not rounded. Example: quantity 2 and unit value 0.1 + 0.2 give a total of 0.6.
    item.VL_TOTAL = *quantity * unitValueAsText(*item.VL_UNITARIO);
    return std::nullopt;
}

std::optional<QString> recomputeItems(Proposal &proposal, const std::vector<int> &ids)
{
    std::optional<QString> first;
    for (int id : ids) {
        std::optional<QString> error = recomputeItem(proposal.items[size_t(id)]);
        if (error && !first)
            first = std::move(error);
    }
    return first;
}

std::optional<QString> recomputeAll(Proposal &proposal)
{
    std::optional<QString> first;
    for (ItemRow &item : proposal.items) {
        std::optional<QString> error = recomputeItem(item);
        if (error && !first)
            first = std::move(error);
    }
    return first;
}

MoneySum lotTotal(const Proposal &proposal, const IntegerValue &lotNumber)
{
    MoneySum sum;
    for (int id : proposal.itemsOfLot(lotNumber))
        sum.add(proposal.items[size_t(id)].VL_TOTAL.value_or(0.0));
    return sum;
}

MoneySum proposalTotal(const Proposal &proposal)
{
    MoneySum sum;
    for (const ItemRow &item : proposal.items)
        sum.add(item.VL_TOTAL.value_or(0.0));
    return sum;
}

bool isDiscountPricing(const ProposalValues &values)
{
    // The comparison is exact, so a padded " 1" or "01" is not discount pricing.
    return values.flVlrPerc == QLatin1String("1");
}

bool isPriced(const ItemRow &item, bool discountPricing)
{
    const RealValue &price = discountPricing ? item.PERC_DESC : item.VL_UNITARIO;
    // A negative value is not a price either.
    return price && *price > 0;
}

namespace {

void addToProgress(PricingProgress &progress, const ItemRow &item, bool discountPricing)
{
    // Every item is counted and adds its total, priced or not.
    ++progress.items;
    if (isPriced(item, discountPricing))
        ++progress.priced;
    progress.total.add(item.VL_TOTAL.value_or(0.0));
}

} // namespace

PricingProgress pricingProgress(const Proposal &proposal,
                                const std::vector<int> &ids,
                                bool discountPricing)
{
    PricingProgress progress;
    for (int id : ids)
        addToProgress(progress, proposal.items[size_t(id)], discountPricing);
    return progress;
}

PricingProgress pricingProgress(const Proposal &proposal, bool discountPricing)
{
    PricingProgress progress;
    for (const ItemRow &item : proposal.items)
        addToProgress(progress, item, discountPricing);
    return progress;
}

std::optional<SaveMessage> checkParticipant(const ParticipantBoxes &boxes)
{
    // The code is compared after trimming. A registered participant, any code other than
    // unregisteredCode, passes without further checks.
    if (boxes.cdFornecedor.trimmed() != QLatin1String(ProposalParticipant::unregisteredCode))
        return std::nullopt;
    // The checks follow the boxes in order and stop at the first missing one; its Focus names the
    // box the message is about.
    if (boxes.nmFornecedor.trimmed().isEmpty()) {
        return SaveMessage{SaveMessage::Warning,
                           QStringLiteral("O nome (social) do fornecedor deve ser informado!"),
                           SaveMessage::NameBox};
    }
    if (boxes.tipoDocumento.trimmed().isEmpty()) {
        return SaveMessage{
            SaveMessage::Warning,
            QStringLiteral("O tipo do documento (CPF ou CNPJ) do fornecedor deve ser informado!"),
            SaveMessage::DocumentTypeBox};
    }
    // A document box of only blanks counts as missing, as does a stored document that isNoDocument
    // reports as none.
    if (boxes.cpfCnpj.trimmed().isEmpty() || isNoDocument(boxes.documento)) {
        return SaveMessage{
            SaveMessage::Warning,
            QStringLiteral("O documento (CPF ou CNPJ) do fornecedor deve ser informado!"),
            SaveMessage::DocumentBox};
    }
    return std::nullopt;
}

std::optional<SaveMessage> checkFileIsValid(bool fileInvalid)
{
    if (!fileInvalid)
        return std::nullopt;
    return SaveMessage{SaveMessage::OfertixBox,
                       QStringLiteral("O formato do arquivo informado é inválido.")};
}

std::optional<SaveMessage> checkValidityDate(const QString &dtValidade)
{
    // Only an empty text asks; a text of blanks passes.
    if (!dtValidade.isEmpty())
        return std::nullopt;
    return SaveMessage{
        SaveMessage::Confirmation,
        QStringLiteral("A data de validade da proposta não foi informada. Deseja continuar?")};
}

std::optional<SaveMessage> checkDeadline(const QString &dtPrazo)
{
    // As with the validity date, only an empty text asks.
    if (!dtPrazo.isEmpty())
        return std::nullopt;
    return SaveMessage{
        SaveMessage::Confirmation,
        QStringLiteral("O prazo de entrega/execução não foi informado. Deseja continuar?")};
}

namespace {

int firstItemWithZero(const Proposal &proposal, RealValue ItemRow::*field)
{
    const auto it = std::find_if(proposal.items.begin(),
                                 proposal.items.end(),
                                 [field](const ItemRow &item) { return item.*field == 0.0; });
    // The index is in file order, matching the order of proposal.items.
    return it == proposal.items.end() ? -1 : int(it - proposal.items.begin());
}

} // namespace

int firstItemWithZeroTotal(const Proposal &proposal)
{
    return firstItemWithZero(proposal, &ItemRow::VL_TOTAL);
}

int firstItemWithZeroDiscount(const Proposal &proposal)
{
    return firstItemWithZero(proposal, &ItemRow::PERC_DESC);
}

namespace {

bool hasNonZeroCode(const Proposal &proposal, int id)
{
    // A negative index, meaning no such item, gives false. A missing code counts as 0.
    return id >= 0 && proposal.items[size_t(id)].CD_ITEM.value_or(0) != 0;
}

} // namespace

std::optional<SaveMessage> checkItemsWithoutValue(const Proposal &proposal)
{
    // The evaluation is compared after trimming but otherwise exactly, case included.
    if (!hasNonZeroCode(proposal, firstItemWithZeroTotal(proposal))
        || proposal.values.avaliacao.trimmed() == QLatin1String("por Item"))
        return std::nullopt;
    return SaveMessage{SaveMessage::Question,
                       QStringLiteral("Existe(m) item(s) sem valor(es). \r"
                                      "O não preenchimento do valor unitário do item ocasionará "
                                      "a desclassificação do licitante no mesmo.\r"
                                      "Deseja continuar?")};
}

std::optional<SaveMessage> checkItemsWithoutDiscount(const Proposal &proposal)
{
    // The question is asked only under discount pricing, even when an item has a zero discount.
    if (!hasNonZeroCode(proposal, firstItemWithZeroDiscount(proposal))
        || !isDiscountPricing(proposal.values))
        return std::nullopt;
    return SaveMessage{SaveMessage::Question,
                       QStringLiteral("Existe(m) item(s) sem percentual de desconto. \r"
                                      "O não preenchimento do percentual de desconto unitário do "
                                      "item ocasionará a desclassificação do licitante no mesmo."
                                      "\rDeseja continuar?")};
}

std::vector<int> reportOrder(const Proposal &proposal, QStringView fieldList)
{
    std::vector<ItemField> order;
    // Empty names are skipped, so "NO_LOTE;;CD_ITEM" or a trailing ";" is accepted. An empty list
    // returns the ids in file order.
    for (QStringView name : fieldList.split(u';', Qt::SkipEmptyParts)) {
        const auto field = itemFieldByName(name);
        if (!field) {
            throw ProposalError(
                QStringLiteral("Campo de ordenação desconhecido: \"%1\".").arg(name.toString()));
        }
        order.push_back(*field);
    }
    std::vector<int> ids(proposal.items.size());
    for (size_t i = 0; i < ids.size(); ++i)
        ids[i] = int(i);
    if (order.empty())
        return ids;

    QCollator collator{QLocale()};
    const auto compareField = [&](const ItemRow &a, const ItemRow &b, ItemField f) {
        const ConstFieldSlot sa = a.slot(f);
        const ConstFieldSlot sb = b.slot(f);
        // The second row's slot is read with the same alternative as the first; this relies on a
        // field giving the same slot kind for every row.
        if (auto ta = std::get_if<const QString *>(&sa))
            return collator.compare(**ta, *std::get<const QString *>(sb));
        if (auto ia = std::get_if<const IntegerValue *>(&sa))
            return compareOptional(**ia, *std::get<const IntegerValue *>(sb));
        return compareOptional(*std::get<const RealValue *>(sa), *std::get<const RealValue *>(sb));
    };
    // stable_sort keeps file order among ties. The comparator tries each field in turn and decides
    // at the first that differs. Example: with "NO_LOTE;CD_ITEM", items of lots 2, 1, 1 with codes
    // 5, 9, 3 come out as lot 1 code 3, lot 1 code 9, lot 2 code 5.
    std::stable_sort(ids.begin(), ids.end(), [&](int a, int b) {
        const ItemRow &ra = proposal.items[size_t(a)];
        const ItemRow &rb = proposal.items[size_t(b)];
        for (ItemField f : order) {
            if (const int c = compareField(ra, rb, f))
                return c < 0;
        }
        return false;
    });
    return ids;
}

} // namespace ProposalRules
