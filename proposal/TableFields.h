#pragma once

#include "proposal/ProposalValues.h"

#include <QLocale>
#include <QString>
#include <QStringView>
#include <QVariant>

#include <optional>
#include <span>
#include <variant>

// Field definitions of the lots table, the items table and the header record, and the
// conversion of a text into a field's value as the proposal file needs it.

enum class FieldKind { Text, Integer, Real };

struct FieldInfo
{
    const char *name; // as in the file and the report: "NO_LOTE"
    FieldKind kind;
    // Text fields: the most characters kept, and the width the file writes them at, with
    // spaces after them; 0 for numbers.
    int size;
    // Numbers, and the quantity (a text written as a number): the width the file writes them
    // at, with zeros in front; 0 for one written as it is.
    int numberWidth;
    const char *caption; // Portuguese words for messages: "número do lote"
    // Item fields the grid shows: its column's caption.
    const char *gridCaption = nullptr;
    // Item fields the exported spreadsheet holds: its column's caption, which its import also
    // looks for. The description and the discount are worded otherwise than in the grid.
    const char *sheetCaption = nullptr;
};

enum class LotField {
    TP_MODALIDADE,
    AA_LICITACAO,
    NO_LICITACAO,
    NO_LOTE,
    DS_LOTE,
    MM_DESCRICAO,
    FL_VLRPERC,
};
inline constexpr int lotFieldCount = 7;

enum class ItemField {
    TP_MODALIDADE,
    AA_LICITACAO,
    NO_LICITACAO,
    NO_LOTE,
    DS_LOTE,
    CD_ITEM,
    CD_LCTO,
    DS_ITEM,
    QT_ITEM,
    VL_UNITARIO,
    VL_TOTAL,
    UN_MEDIDA,
    DS_MARCA,
    PERC_DESC,
    VLR_DESC,
};
inline constexpr int itemFieldCount = 15;

const FieldInfo &fieldInfo(LotField field);
const FieldInfo &fieldInfo(ItemField field);
QString fieldName(LotField field);
QString fieldName(ItemField field);
std::optional<LotField> lotFieldByName(QStringView name);
std::optional<ItemField> itemFieldByName(QStringView name);
QString gridCaption(ItemField field);
QString sheetCaption(ItemField field);

// How the file writes a header field.
enum class HeaderFill {
    None,       // as it is
    Spaces,     // spaces after it up to its width, cut there
    Zeros,      // zeros in front up to its width, cut there
    ZerosWhole, // zeros in front up to its width; a longer code stays whole
};

struct HeaderFieldInfo
{
    QString ProposalValues::*value;
    HeaderFill fill;
    int width; // 0 for HeaderFill::None
};

// The header record's fields in the file's order.
std::span<const HeaderFieldInfo> headerFields();
// The most characters the file keeps of a header value; 0 when it keeps any length.
int headerFieldWidth(QString ProposalValues::*value);

using IntegerValue = std::optional<qint32>; // no value is not 0
using RealValue = std::optional<double>;

// Where one field of a row lives; lets value access by field be written once.
using FieldSlot = std::variant<QString *, IntegerValue *, RealValue *>;
using ConstFieldSlot = std::variant<const QString *, const IntegerValue *, const RealValue *>;

namespace TableFields {

// The form of every number in the body's file: Brazilian, with a decimal comma, whatever the
// desktop's language. Only what the window shows follows the desktop.
const QLocale &fileLocale();

// A text cut to the field's size, as a table stores it.
QString cutToSize(QString text, int size);

// Cuts every text field of a row filled directly, as storing it does.
template<typename Field, int Count, typename Row>
void cutTexts(Row &row)
{
    for (int f = 0; f < Count; ++f) {
        const FieldSlot slot = row.slot(Field(f));
        if (auto text = std::get_if<QString *>(&slot))
            **text = cutToSize(std::move(**text), fieldInfo(Field(f)).size);
    }
}

// Text to value as the file reader converts it: an empty text is no value; an integer field
// takes a whole number, a real field a decimal number with the regional decimal separator
// and no thousands separators: the file's form. Throws ProposalError naming the field's caption.
IntegerValue integerFromText(QStringView text, const FieldInfo &info);
RealValue realFromText(QStringView text, const FieldInfo &info);

// A field's value as text: integers as digits, reals in their shortest form (at most 15
// significant digits) with the file's decimal comma, no value as "".
QString integerToText(const IntegerValue &value);
QString realToText(const RealValue &value);

// Reads and writes a slot. QVariant() is no value; a QString given to a numeric field is
// converted as the file reader does.
QVariant slotValue(const ConstFieldSlot &slot);
QString slotText(const ConstFieldSlot &slot);
void setSlotValue(const FieldSlot &slot, const FieldInfo &info, const QVariant &value);
void setSlotText(const FieldSlot &slot, const FieldInfo &info, QStringView text);

} // namespace TableFields
