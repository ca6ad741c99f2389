#include "proposal/DisplayLocale.h"
#include "proposal/ProposalWriter.h"

#include "proposal/FileFailure.h"
#include "proposal/Proposal.h"
#include "proposal/ProposalError.h"
#include "proposal/ProposalFormat.h"
#include "proposal/Windows1252.h"

#include <QBuffer>
#include <QLocale>
#include <QSaveFile>
#include <QSet>

#include <algorithm>
#include <vector>

using namespace ProposalFormat;

namespace {

QString padded(const QString &text, int width)
{
    return LRPad(fieldSafeText(text), width, u' ', u"R");
}

QString kept(const QString &text)
{
    return fieldSafeText(text);
}

// The lot and the item an error is about, as the user knows them.
QString itemPlace(const ItemRow &row, const LotRow &lot)
{
    return QStringLiteral("Lote %1, item %2")
        .arg(TableFields::integerToText(lot.NO_LOTE), TableFields::integerToText(row.CD_ITEM));
}

QString tooLarge(const QString &place, const char *caption, double value)
{
    return QStringLiteral("%1: o campo \"%2\" (%3) não cabe no arquivo.")
        .arg(place,
             QString::fromUtf8(caption),
             displayLocale().toString(value, 'f', QLocale::FloatingPointShortest));
}

// A number in its fixed form with `decimals` decimals, filled with zeros to the field's width.
template<typename Place>
QString realForm(const RealValue &value, int decimals, const Place &place, ItemField field)
{
    const double v = value.value_or(0.0);
    const std::optional<QString> written = fixedForm(v, decimals);
    if (!written)
        throw ProposalError(tooLarge(place(), fieldInfo(field).caption, v));
    return zeroFilledNumber(*written, fieldInfo(field).numberWidth);
}

// A text or whole-number field of a lot or an item as the file writes it: a text padded with
// spaces to its size, a number filled with zeros to its width.
template<typename Row, typename Field>
QString writtenField(const Row &row, Field field)
{
    const FieldInfo &info = fieldInfo(field);
    return info.kind == FieldKind::Text ? padded(row.text(field), info.size)
                                        : zeroFilledNumber(row.text(field), info.numberWidth);
}

QString headerForm(const QString &text, const HeaderFieldInfo &info)
{
    switch (info.fill) {
    case HeaderFill::None:
        return kept(text);
    case HeaderFill::Spaces:
        return padded(text, info.width);
    case HeaderFill::Zeros:
        return LRPad(fieldSafeText(text), info.width, u'0', u"L");
    case HeaderFill::ZerosWhole:
        return StrZeros(kept(text), info.width);
    }
    return kept(text);
}

QString headerRecord(const ProposalValues &v)
{
    QStringList fields;
    for (const HeaderFieldInfo &info : headerFields())
        fields << headerForm(v.*info.value, info);
    return composeRecord(u"C", fields);
}

QString lotRecord(const LotRow &lot, const QString &pricingMode)
{
    QStringList fields;
    for (LotField field : {LotField::TP_MODALIDADE,
                           LotField::AA_LICITACAO,
                           LotField::NO_LICITACAO,
                           LotField::NO_LOTE,
                           LotField::DS_LOTE,
                           LotField::MM_DESCRICAO}) {
        fields << writtenField(lot, field);
    }
    // Every lot carries the proposal's pricing mode.
    fields << kept(pricingMode);
    return composeRecord(u"H", fields);
}

// A text field padded with spaces to its width, straight into the file's bytes: what
// padded() gives, without its copies, for the common text that fits and has nothing to
// replace. Anything else ("|", a line break, a character the file cannot hold, which the
// encoder writes as "?") takes padded()'s own way.
void appendPadded(QByteArray &out, const QString &text, int width)
{
    const qsizetype start = out.size();
    if (text.size() <= width) {
        Windows1252::appendEncoded(out, text);
        const QByteArrayView bytes = QByteArrayView(out).sliced(start);
        const bool plain = !bytes.contains('|') && !bytes.contains('\r') && !bytes.contains('\n')
                           && !bytes.contains('?');
        if (plain) {
            out.append(width - text.size(), ' ');
            out.append('|');
            return;
        }
        out.resize(start);
    }
    Windows1252::appendEncoded(out, padded(text, width));
    out.append('|');
}

void appendField(QByteArray &out, const QString &text)
{
    Windows1252::appendEncoded(out, text);
    out.append('|');
}

void appendText(QByteArray &out, const ItemRow &row, ItemField field)
{
    appendPadded(out, *std::get<const QString *>(row.slot(field)), fieldInfo(field).size);
}

// An item record, every field in its written form, encoded as it is built.
void appendItemRecord(QByteArray &out, const ItemRow &row, const LotRow &lot)
{
    const auto place = [&] {
        return itemPlace(row, lot);
    };
    const std::optional<double> quantity = numberFromText(row.QT_ITEM);
    if (!quantity) {
        throw ProposalError(QStringLiteral("%1: a quantidade \"%2\" não é um número válido.")
                                .arg(place(), row.QT_ITEM));
    }
    const std::optional<QString> percent = percentForm(row.PERC_DESC.value_or(0.0));
    if (!percent)
        throw ProposalError(tooLarge(place(), "percentual de desconto", *row.PERC_DESC));
    out.append("A|");
    appendField(out, writtenField(row, ItemField::CD_ITEM));
    appendText(out, row, ItemField::DS_ITEM);
    appendField(out, realForm(*quantity, 4, place, ItemField::QT_ITEM));
    appendField(out, realForm(row.VL_UNITARIO, 4, place, ItemField::VL_UNITARIO));
    appendField(out, realForm(row.VL_TOTAL, 2, place, ItemField::VL_TOTAL));
    appendText(out, row, ItemField::UN_MEDIDA);
    appendText(out, row, ItemField::DS_MARCA);
    appendField(out, zeroFilledNumber(*percent, fieldInfo(ItemField::PERC_DESC).numberWidth));
    appendField(out, realForm(row.VLR_DESC, 4, place, ItemField::VLR_DESC));
    appendField(out, lotNumberForm(lot.NO_LOTE));
}

void checkEncodable(const QString &record, const QString &place)
{
    const qsizetype bad = Windows1252::firstUnencodable(record);
    if (bad < 0)
        return;
    // Surrogate pairs are shown whole.
    const int length = record.at(bad).isHighSurrogate() ? 2 : 1;
    throw ProposalError(QStringLiteral("%1: o caractere \"%2\" não pode ser gravado no arquivo.")
                            .arg(place, record.mid(bad, length)));
}

// The first character of an item that the file cannot hold, in the record's order: only its
// texts can hold one.
void checkItemEncodable(const ItemRow &row, const LotRow &lot)
{
    const QString place = itemPlace(row, lot);
    for (ItemField field : {ItemField::DS_ITEM, ItemField::UN_MEDIDA, ItemField::DS_MARCA})
        checkEncodable(writtenField(row, field), place);
}

// How many item records a save writes: a lot number in two lot records has its items once.
// Each lot record with the items written after it: a lot number that appears in two lot
// records has its items once, after the first (nullptr after the others).
std::vector<const std::vector<int> *> itemsAfterEachLot(const Proposal &proposal)
{
    std::vector<const std::vector<int> *> result;
    result.reserve(proposal.lots.size());
    QSet<qint64> done;
    for (const LotRow &lot : proposal.lots) {
        const qint64 key = lot.NO_LOTE ? qint64(*lot.NO_LOTE) : qint64(1) << 40;
        const bool first = !done.contains(key);
        done.insert(key);
        result.push_back(first ? &proposal.itemsOfLot(lot.NO_LOTE) : nullptr);
    }
    return result;
}

} // namespace

void writeProposal(QIODevice &device, const Proposal &proposal, const WriteProgress &progress)
{
    const ProposalValues &values = proposal.values;
    const std::vector<const std::vector<int> *> itemsAfter = itemsAfterEachLot(proposal);
    int total = 0;
    for (const std::vector<int> *ids : itemsAfter)
        total += ids ? int(ids->size()) : 0;
    constexpr qsizetype chunk = 1 << 20;
    QByteArray buffer;
    buffer.reserve(chunk + 8192);
    const auto flush = [&] {
        FileFailure::clearSystemError();
        if (device.write(buffer) != buffer.size()) {
            const int error = FileFailure::systemError();
            const auto *file = qobject_cast<const QFileDevice *>(&device);
            throw FileWriteError(file ? FileFailure::writeMessage(file->fileName(), error)
                                     : QStringLiteral("Não foi possível gravar o arquivo."));
        }
        buffer.resize(0); // keeps the capacity
    };
    const auto append = [&](const QString &record, const QString &place) {
        checkEncodable(record, place);
        Windows1252::appendEncoded(buffer, record);
        buffer.append("\r\n");
    };

    int written = 0;
    if (progress)
        progress(0, total);
    append(headerRecord(values), QStringLiteral("Cabeçalho"));
    for (size_t l = 0; l < proposal.lots.size(); ++l) {
        const LotRow &lot = proposal.lots[l];
        append(lotRecord(lot, values.flVlrPerc),
               QStringLiteral("Lote %1").arg(TableFields::integerToText(lot.NO_LOTE)));
        if (!itemsAfter[l])
            continue;
        for (int id : *itemsAfter[l]) {
            const ItemRow &row = proposal.items[size_t(id)];
            const qsizetype start = buffer.size();
            appendItemRecord(buffer, row, lot);
            // The encoder stands in "?" for what the file cannot hold: look closer only then.
            if (buffer.indexOf('?', start) >= 0)
                checkItemEncodable(row, lot);
            buffer.append("\r\n");
            if (buffer.size() >= chunk)
                flush();
            if (progress)
                progress(++written, total);
        }
    }
    flush();
}

QByteArray proposalBytes(const Proposal &proposal)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    writeProposal(buffer, proposal);
    return bytes;
}

void saveProposalFile(const QString &path, const Proposal &proposal, const WriteProgress &progress)
{
    QSaveFile file(path);
    FileFailure::clearSystemError();
    if (!file.open(QIODevice::WriteOnly))
        throw FileWriteError(FileFailure::writeMessage(path, FileFailure::systemError()));
    // The records go straight into the temporary file: a failure on the way (a quantity that
    // is not a number, a character the file cannot hold, a full disk) drops it and leaves the
    // user's file as it was.
    try {
        writeProposal(file, proposal, progress);
    } catch (...) {
        file.cancelWriting();
        throw;
    }
    // QSaveFile::commit() does not notice that the last buffered bytes failed to reach the
    // disk (a full disk, for one) and would put an empty or cut file in place of the old
    // one: push them out first and give up while the old file is still untouched.
    FileFailure::clearSystemError();
    if (!file.flush() || file.error() != QFileDevice::NoError) {
        const int error = FileFailure::systemError();
        file.cancelWriting();
        throw FileWriteError(FileFailure::writeMessage(path, error));
    }
    FileFailure::clearSystemError();
    if (!file.commit())
        throw FileWriteError(FileFailure::writeMessage(path, FileFailure::systemError()));
}
