/*
 * Describes the fields of the proposal file's lot, item and header records, and converts between
 * their texts and typed slots. Two fixed tables, indexed by the LotField and ItemField values,
 * give each field its name, kind, sizes and captions. A third table lists the header fields in the
 * order the C record writes them. Fields are looked up by enum or by a case-insensitive name. The
 * TableFields functions parse and format values in the file's Brazilian Portuguese locale. A bad
 * number throws ProposalError with the field's caption.
 */
#include "proposal/TableFields.h"

#include "proposal/ProposalError.h"

#include <QLocale>

#include <charconv>
#include <cmath>
#include <limits>

namespace {

// The row for a field sits at that LotField's integer value, so the rows must follow the enum's
// order. fieldInfo() and byName() both index the table directly.
const FieldInfo lotFields[lotFieldCount] = {
    {"TP_MODALIDADE", FieldKind::Text, 20, 0, "modalidade"},
    {"AA_LICITACAO", FieldKind::Integer, 0, 0, "ano da licitação"},
    {"NO_LICITACAO", FieldKind::Integer, 0, 5, "número da licitação"},
    {"NO_LOTE", FieldKind::Integer, 0, 5, "número do lote"},
    {"DS_LOTE", FieldKind::Text, 100, 0, "descrição do lote"},
    {"MM_DESCRICAO", FieldKind::Text, 50, 0, "descrição adicional do lote"},
    {"FL_VLRPERC", FieldKind::Text, 1, 0, "forma de cotação"},
};

// QT_ITEM is kept as Text with size 100 and is turned into a number only when the file is written.
// Its 17 is the width of that written number.
const FieldInfo itemFields[itemFieldCount] = {
    {"TP_MODALIDADE", FieldKind::Text, 20, 0, "modalidade"},
    {"AA_LICITACAO", FieldKind::Integer, 0, 0, "ano da licitação"},
    {"NO_LICITACAO", FieldKind::Integer, 0, 5, "número da licitação"},
    {"NO_LOTE", FieldKind::Integer, 0, 5, "número do lote", "Lote", "Lote"},
    {"DS_LOTE", FieldKind::Text, 100, 0, "descrição do lote"},
    {"CD_ITEM", FieldKind::Integer, 0, 6, "código do item", "Código", "Código"},
    {"CD_LCTO", FieldKind::Integer, 0, 0, "lançamento", "Lançamento"},
    {"DS_ITEM", FieldKind::Text, 2000, 0, "descrição do item", "Item", "Descrição"},
    {"QT_ITEM", FieldKind::Text, 100, 17, "quantidade", "Quantidade", "Quantidade"},
    {"VL_UNITARIO", FieldKind::Real, 0, 17, "valor unitário", "Valor unitário", "Valor unitário"},
    {"VL_TOTAL", FieldKind::Real, 0, 15, "valor total", "Valor total", "Valor total"},
    {"UN_MEDIDA", FieldKind::Text, 50, 0, "unidade de medida", "Unidade", "Unidade"},
    {"DS_MARCA", FieldKind::Text, 40, 0, "marca", "Marca", "Marca"},
    {"PERC_DESC", FieldKind::Real, 0, 8, "percentual de desconto", "% Desc.", "% Desconto"},
    {"VLR_DESC", FieldKind::Real, 0, 17, "valor do desconto", "Valor Desc."},
};

using V = ProposalValues;
// Gives the order and fill of the header record's fields. For example, cdFornecedor is zero-filled
// whole to 8, and numRua is padded with zeros on the left to 10. observacoes is written here even
// though it has no program-wide variable.
const HeaderFieldInfo headerFieldInfos[] = {
    {&V::cdFornecedor, HeaderFill::ZerosWhole, 8},
    {&V::nmFornecedor, HeaderFill::Spaces, 50},
    {&V::documento, HeaderFill::None, 0},
    {&V::rua, HeaderFill::Spaces, 50},
    {&V::numRua, HeaderFill::Zeros, 10},
    {&V::bairro, HeaderFill::Spaces, 50},
    {&V::cep, HeaderFill::Spaces, 10},
    {&V::cidade, HeaderFill::Spaces, 50},
    {&V::uf, HeaderFill::None, 0},
    {&V::criterio, HeaderFill::Spaces, 20},
    {&V::avaliacao, HeaderFill::Spaces, 20},
    {&V::localAbertura, HeaderFill::Spaces, 70},
    {&V::dtAbertura, HeaderFill::None, 0},
    {&V::horaAbertura, HeaderFill::None, 0},
    {&V::dtEntrega, HeaderFill::None, 0},
    {&V::horaEntrega, HeaderFill::None, 0},
    {&V::condPagto, HeaderFill::Spaces, 100},
    {&V::objeto, HeaderFill::Spaces, 300},
    {&V::dtValidade, HeaderFill::None, 0},
    {&V::dtPrazo, HeaderFill::None, 0},
    {&V::ugEstado, HeaderFill::Spaces, 50},
    {&V::ugCidade, HeaderFill::Spaces, 50},
    {&V::ugCNPJ, HeaderFill::None, 0},
    {&V::observacoes, HeaderFill::Spaces, 300},
    {&V::codPorte, HeaderFill::None, 0},
};

// Linear search in table order, and the first match wins. The match's index becomes the enum
// value, which is valid only because the table rows follow the enum.
template<typename Field, int Count>
std::optional<Field> byName(const FieldInfo (&fields)[Count], QStringView name)
{
    for (int i = 0; i < Count; ++i) {
        if (name.compare(QLatin1StringView(fields[i].name), Qt::CaseInsensitive) == 0)
            return Field(i);
    }
    return std::nullopt;
}

// Example message: O campo "valor total" contém "abc", que não é um número válido.
ProposalError conversionError(QStringView text, const FieldInfo &info, const char *expected)
{
    return ProposalError(
        QStringLiteral("O campo \"%1\" contém \"%2\", que não é %3.")
            .arg(QString::fromUtf8(info.caption), text.toString(), QString::fromUtf8(expected)));
}

} // namespace

const FieldInfo &fieldInfo(LotField field)
{
    return lotFields[int(field)];
}

const FieldInfo &fieldInfo(ItemField field)
{
    return itemFields[int(field)];
}

QString fieldName(LotField field)
{
    return QString::fromLatin1(fieldInfo(field).name);
}

QString fieldName(ItemField field)
{
    return QString::fromLatin1(fieldInfo(field).name);
}

std::optional<LotField> lotFieldByName(QStringView name)
{
    return byName<LotField>(lotFields, name.trimmed());
}

std::optional<ItemField> itemFieldByName(QStringView name)
{
    return byName<ItemField>(itemFields, name.trimmed());
}

QString gridCaption(ItemField field)
{
    return QString::fromUtf8(fieldInfo(field).gridCaption);
}

QString sheetCaption(ItemField field)
{
    return QString::fromUtf8(fieldInfo(field).sheetCaption);
}

std::span<const HeaderFieldInfo> headerFields()
{
    return headerFieldInfos;
}

// Returns 0 for ZerosWhole fields, for unfilled fields and for members not listed. For example,
// cdFornecedor gives 0 even though its width is 8, while nmFornecedor gives 50.
int headerFieldWidth(QString ProposalValues::*value)
{
    for (const HeaderFieldInfo &info : headerFieldInfos) {
        if (info.value == value)
            return info.fill == HeaderFill::ZerosWhole ? 0 : info.width;
    }
    return 0;
}

namespace TableFields {

const QLocale &fileLocale()
{
    // Built once, on first use, and shared by every parse and format. Its decimal point is a
    // comma.
    static const QLocale locale(QLocale::Portuguese, QLocale::Brazil);
    return locale;
}

QString cutToSize(QString text, int size)
{
    // A size of 0 or less means no limit. For example, cutToSize("abcdef", 4) gives "abcd".
    if (size > 0 && text.size() > size)
        text.truncate(size);
    return text;
}

IntegerValue integerFromText(QStringView text, const FieldInfo &info)
{
    const QStringView trimmed = text.trimmed();
    // A blank field is an absent value, not an error.
    if (trimmed.isEmpty())
        return std::nullopt;
    // Digits only, as the body's system writes them; no grouping, no locale digits.
    qsizetype i = 0;
    // Allows one leading sign. A sign on its own leaves digits false and throws.
    if (trimmed.front() == u'-' || trimmed.front() == u'+')
        ++i;
    bool digits = i < trimmed.size();
    for (qsizetype j = i; j < trimmed.size(); ++j)
        digits = digits && trimmed[j] >= u'0' && trimmed[j] <= u'9';
    bool ok = false;
    const qlonglong value = digits ? trimmed.toLongLong(&ok) : 0;
    // Rejects values outside qint32. For example, "3000000000" parses as a qlonglong but throws
    // here.
    if (!ok || value < std::numeric_limits<qint32>::min()
        || value > std::numeric_limits<qint32>::max()) {
        throw conversionError(text, info, "um número inteiro válido");
    }
    return qint32(value);
}

// Plain decimal text ("-0012,5000"): read without the cost of a locale parse, which
// matters when a large file is read.
std::optional<double> plainDecimal(QStringView text, QStringView decimalPoint)
{
    char buffer[64];
    // Text of 64 or more characters is left to the slower locale parse in realFromText.
    if (text.size() >= qsizetype(sizeof buffer))
        return std::nullopt;
    int n = 0;
    bool point = false;
    bool digits = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c >= u'0' && c <= u'9') {
            buffer[n++] = char(c.unicode());
            digits = true;
        } else if (i == 0 && c == u'-') {
            buffer[n++] = '-';
        } else if (!point && decimalPoint.size() == 1 && c == decimalPoint[0]) {
            buffer[n++] = '.';
            point = true;
        } else {
            return std::nullopt;
        }
    }
    double value = 0;
    // from_chars reads the buffer with the C decimal point. For example, "-0012,5000" becomes
    // "-0012.5000", which gives -12.5. A lone "-" has no digits, and an out-of-range value fails
    // here, so both go to the locale parse.
    if (!digits || std::from_chars(buffer, buffer + n, value).ec != std::errc())
        return std::nullopt;
    return value;
}

RealValue realFromText(QStringView text, const FieldInfo &info)
{
    if (text.trimmed().isEmpty())
        return std::nullopt;
    QLocale locale = fileLocale();
    // Most file values are plain decimals and take this fast path without a locale parse.
    if (const auto plain = plainDecimal(text, locale.decimalPoint()))
        return plain;
    // Group separators are refused, so "1.234,5" throws rather than being read as 1234.5.
    locale.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double value = locale.toDouble(text.trimmed(), &ok);
    // Also rejects results that overflow to infinity.
    if (!ok || !std::isfinite(value))
        throw conversionError(text, info, "um número válido");
    return value;
}

QString integerToText(const IntegerValue &value)
{
    // An absent integer becomes an empty string, which integerFromText reads back as absent.
    return value ? QString::number(*value) : QString();
}

QString realToText(const RealValue &value)
{
    if (!value)
        return QString();
    QLocale locale = fileLocale();
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    // Uses up to 15 significant digits with a decimal comma and no grouping. For example, 1234.5
    // gives "1234,5".
    return locale.toString(*value, 'g', 15);
}

QVariant slotValue(const ConstFieldSlot &slot)
{
    // A QString slot gives its text as it is. An absent integer or real gives a null QVariant.
    return std::visit(
        [](auto *p) -> QVariant {
            using T = std::decay_t<decltype(*p)>;
            if constexpr (std::is_same_v<T, QString>)
                return *p;
            else
                return *p ? QVariant(**p) : QVariant();
        },
        slot);
}

QString slotText(const ConstFieldSlot &slot)
{
    if (auto p = std::get_if<const QString *>(&slot))
        return **p;
    if (auto p = std::get_if<const IntegerValue *>(&slot))
        return integerToText(**p);
    // Any slot that is neither text nor integer is read as a RealValue.
    return realToText(*std::get<const RealValue *>(slot));
}

void setSlotText(const FieldSlot &slot, const FieldInfo &info, QStringView text)
{
    if (auto p = std::get_if<QString *>(&slot))
        **p = cutToSize(text.toString(), info.size);
    else if (auto p = std::get_if<IntegerValue *>(&slot))
        **p = integerFromText(text, info);
    else
        *std::get<RealValue *>(slot) = realFromText(text, info);
}

void setSlotValue(const FieldSlot &slot, const FieldInfo &info, const QVariant &value)
{
    // A null value clears any kind of slot: the text becomes empty, and a number becomes absent.
    if (value.isNull()) {
        std::visit([](auto *p) { *p = {}; }, slot);
        return;
    }
    if (auto p = std::get_if<QString *>(&slot)) {
        **p = cutToSize(value.toString(), info.size);
        return;
    }
    // A string value is parsed as file text, in the file's locale, rather than through QVariant's
    // own conversion.
    if (value.typeId() == QMetaType::QString) {
        setSlotText(slot, info, value.toString());
        return;
    }
    bool ok = false;
    if (auto p = std::get_if<IntegerValue *>(&slot)) {
        const qlonglong n = value.toLongLong(&ok);
        // The same qint32 range as integerFromText. A failed or out-of-range conversion throws,
        // naming the field.
        if (!ok || n < std::numeric_limits<qint32>::min() || n > std::numeric_limits<qint32>::max())
            throw conversionError(value.toString(), info, "um número inteiro válido");
        **p = qint32(n);
        return;
    }
    const double d = value.toDouble(&ok);
    if (!ok || !std::isfinite(d))
        throw conversionError(value.toString(), info, "um número válido");
    *std::get<RealValue *>(slot) = d;
}

} // namespace TableFields
