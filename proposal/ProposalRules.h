#pragma once

#include "proposal/MoneySum.h"
#include "proposal/Proposal.h"

#include <QString>

#include <optional>
#include <vector>

// The proposal's rules as functions over its data: totals, the checks a save makes before it
// writes, and the report's order. None of them shows anything: a check returns the message
// or question the window is to show.
namespace ProposalRules {

// Values the file can hold: at most 12 integer digits.
inline constexpr int integerDigits = 12;
inline constexpr double valueLimit = 1e12;

// The decimals a typed, pasted or imported value keeps in a field the supplier fills: 7 for
// the discount percentage, 4 for the unit value and the discount value; -1 for other fields.
int typedDecimals(ItemField field);
// The largest value such a field takes besides the file's limit: 100 for the discount
// percentage, as a discount above the whole price would make it negative. None for others.
std::optional<double> typedMaximum(ItemField field);

// The decimals the file writes a field with: 4 for the quantity, the unit value and the
// discount's percentage and value, 2 for the total; -1 for fields that are no number.
int writtenDecimals(ItemField field);

// Why a value cannot go into a field the supplier fills of this item, beyond what the value
// itself may be (NumberReader): a unit value whose total, quantity times value, would not fit
// the total's field. Empty when it can.
QString itemValueRefusal(const ItemRow &item, ItemField field, double value);

// Why a brand cannot be stored as it stands, typed, pasted or imported: longer than its field,
// or with a character the proposal file cannot hold ("|", a line break, a control character,
// one outside its code page). Empty when it can.
QString brandRefusal(QStringView brand);

// ---- Totals ----

// The quantity as the total reads it: its thousands marks dropped, the regional decimal
// mark; an empty text reads 0. No value for anything else.
std::optional<double> quantityOf(const ItemRow &item);

// Makes a missing unit value 0 and the total the quantity times the unit value, unrounded.
// A quantity that is not a number leaves the total as it was and gives the error to show
// ("'1,2,3' is not a valid floating point value").
std::optional<QString> recomputeItem(ItemRow &item);
// The same for the given items, or every item; the first error, with every other item
// worked out all the same.
std::optional<QString> recomputeItems(Proposal &proposal, const std::vector<int> &ids);
std::optional<QString> recomputeAll(Proposal &proposal);

// Sums of the unrounded totals, exact (MoneySum); an item without a total adds nothing. Only
// showing rounds them, to the cent, without the file's 12-digit rule.
MoneySum lotTotal(const Proposal &proposal, const IntegerValue &lotNumber);
MoneySum proposalTotal(const Proposal &proposal);

// Discount pricing: the flag of the lot record read last is exactly "1".
bool isDiscountPricing(const ProposalValues &values);

// ---- Overview ----

// An item is priced ("cotado") once the supplier gave it its price: a unit value above 0, or,
// under discount pricing, where the unit value is the body's and takes no input, a discount
// percentage above 0. No value and 0 are no price: the body's file leaves the field empty,
// and clearing sets 0.
bool isPriced(const ItemRow &item, bool discountPricing);

// How far the pricing has come over some items: how many are priced, how many there are, and
// the sum of their totals (as lotTotal and proposalTotal add them).
struct PricingProgress
{
    int priced = 0;
    int items = 0;
    MoneySum total;
};
PricingProgress pricingProgress(const Proposal &proposal,
                                const std::vector<int> &ids,
                                bool discountPricing);
// Every item of the proposal.
PricingProgress pricingProgress(const Proposal &proposal, bool discountPricing);

// ---- Saving ----

// What the window shows for a check that does not pass. A warning and the "Ofertix" box
// stop the save; a confirmation or an information with Yes and No stops it on No.
struct SaveMessage
{
    enum Kind { Warning, Confirmation, Question, OfertixBox };
    enum Focus { NoFocus, NameBox, DocumentTypeBox, DocumentBox };
    Kind kind = Warning;
    QString text;
    Focus focus = NoFocus;

    bool asksToContinue() const { return kind == Confirmation || kind == Question; }
};

// The participant boxes as the save reads them, and the document stored for the participant.
struct ParticipantBoxes
{
    QString cdFornecedor;
    QString nmFornecedor;
    QString tipoDocumento;
    QString cpfCnpj;   // the document box's text, blanks where nothing was typed
    QString documento; // the stored 14 characters
};

// The save's checks, in the order the save makes them. Between the validity date and the
// deadline the window commits what is being typed.
std::optional<SaveMessage> checkParticipant(const ParticipantBoxes &boxes);
std::optional<SaveMessage> checkFileIsValid(bool fileInvalid);
std::optional<SaveMessage> checkValidityDate(const QString &dtValidade);
std::optional<SaveMessage> checkDeadline(const QString &dtPrazo);
std::optional<SaveMessage> checkItemsWithoutValue(const Proposal &proposal);
std::optional<SaveMessage> checkItemsWithoutDiscount(const Proposal &proposal);

// The first item, in file order, whose total (or discount percentage) is exactly 0; an item
// without a value there does not count. -1 for none. The save warns only when that item's
// code is a number other than 0.
int firstItemWithZeroTotal(const Proposal &proposal);
int firstItemWithZeroDiscount(const Proposal &proposal);

// ---- Report ----

// The items' ids ordered by a field list such as "NO_LOTE;CD_ITEM", each ascending: numbers
// as numbers (no value first), texts by the default locale's collation, ties in file order.
// Throws ProposalError for an unknown field.
std::vector<int> reportOrder(const Proposal &proposal, QStringView fieldList);

} // namespace ProposalRules
