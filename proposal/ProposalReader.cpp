#include "proposal/ProposalReader.h"

#include "proposal/FileFailure.h"

#include "proposal/LargeReadHeap.h"
#include "proposal/Proposal.h"
#include "proposal/ProposalError.h"
#include "proposal/ProposalFormat.h"
#include "proposal/Windows1252.h"

#include <QFile>
#include <QVarLengthArray>

namespace {

using ProposalFormat::EncodedRecordScanner;

void readHeader(EncodedRecordScanner &scanner, ProposalValues &v)
{
    for (const HeaderFieldInfo &field : headerFields())
        v.*field.value = scanner.nextField();
    v.tipoDocumento = ProposalParticipant::documentType(v.documento);
    v.cpfCnpj = ProposalParticipant::formattedDocument(v.documento);
    v.intPosCpf = ProposalParticipant::cpfPosition(v.documento);
    const std::optional<int> size = ProposalParticipant::companySizeIndex(v.codPorte);
    if (!size) {
        throw ProposalError(
            QStringLiteral("O código do porte empresarial \"%1\" não é um número inteiro.")
                .arg(v.codPorte));
    }
    v.porteEmpresarial
        = *size >= 0 ? ProposalParticipant::companySizeEntries().at(*size) : QString();
}

LotRow readLot(EncodedRecordScanner &scanner, ProposalValues &v)
{
    QString *const targets[lotFieldCount] = {&v.tpModalidade,
                                             &v.anoLicitacao,
                                             &v.noLicitacao,
                                             &v.noLote,
                                             &v.dsLote,
                                             &v.mmDescricao,
                                             &v.flVlrPerc};
    for (QString *target : targets)
        *target = scanner.nextField();
    LotRow row;
    for (int f = 0; f < lotFieldCount; ++f)
        row.setText(LotField(f), *targets[f]);
    return row;
}

ItemRow readItem(EncodedRecordScanner &scanner, const LotRow &lot)
{
    ItemRow row = itemOfLot(lot);
    for (ItemField f : {ItemField::CD_ITEM,
                        ItemField::DS_ITEM,
                        ItemField::QT_ITEM,
                        ItemField::VL_UNITARIO,
                        ItemField::VL_TOTAL,
                        ItemField::UN_MEDIDA,
                        ItemField::DS_MARCA,
                        ItemField::PERC_DESC,
                        ItemField::VLR_DESC,
                        ItemField::CD_LCTO}) {
        const std::optional<QByteArrayView> bytes = scanner.nextBytes();
        const FieldSlot slot = row.slot(f);
        if (QString *const *target = std::get_if<QString *>(&slot)) {
            // Only what the field keeps is decoded, straight into the stored text.
            const int size = fieldInfo(f).size;
            if (bytes)
                **target = Windows1252::decode(size > 0 && bytes->size() > size ? bytes->first(size)
                                                                                : *bytes);
        } else {
            // A number's text needs no string of its own.
            QVarLengthArray<char16_t, 64> text(bytes ? bytes->size() : 0);
            if (bytes)
                Windows1252::decode(*bytes, text.data());
            row.setText(f, QStringView(text.data(), text.size()));
        }
    }
    return row;
}

// The fields an item record holds after its kind.
constexpr int itemFieldCount = 10;

// A last line without its line break that holds fewer fields than its kind of record: the
// file was cut while it was written or copied, and what is missing would be read as empty.
// A complete record without the line break is a whole file.
bool isCutRecord(QByteArrayView line)
{
    const QByteArrayView record = line.trimmed();
    if (record.isEmpty())
        return false;
    // Cut within or right after the kind, the line has no separator at all.
    if (!record.contains('|'))
        return true;
    const QByteArrayView kind = record.first(record.indexOf('|'));
    const qsizetype fields = kind == "C"   ? qsizetype(headerFields().size())
                             : kind == "H" ? lotFieldCount
                                           : itemFieldCount;
    // "kind|f1|...|fn|": a separator after the kind and after every field.
    return record.count('|') < fields + 1;
}

} // namespace

void readProposal(QIODevice &device, Proposal &proposal)
{
    ProposalValues &values = proposal.values;
    const LargeReadHeap heap(device.isSequential() ? 0 : device.size() - device.pos());
    ProposalFormat::LineReader reader(device);
    QByteArrayView bytes;
    std::optional<LotRow> lot; // the nearest lot record above, of this file
    while (reader.readLine(bytes)) {
        if (!reader.lineEnded() && isCutRecord(bytes)) {
            throw ProposalError(QStringLiteral("Linha %1: o arquivo parece cortado; o último "
                                               "registro está incompleto.")
                                    .arg(reader.lineNumber()));
        }
        if (!bytes.contains('|'))
            continue;
        EncodedRecordScanner scanner(bytes);
        const QString kind = scanner.nextField();
        try {
            if (kind == u"H") {
                lot = readLot(scanner, values);
                proposal.addLot(*lot);
            } else if (kind == u"C") {
                readHeader(scanner, values);
            } else if (lot) {
                proposal.addItem(readItem(scanner, *lot));
            } else {
                // Nothing would show such an item, and a save would drop it without a word.
                throw ProposalError(QStringLiteral(
                    "O item está antes do primeiro lote do arquivo e não pertence a nenhum "
                    "lote."));
            }
        } catch (const ProposalError &e) {
            throw ProposalError(
                QStringLiteral("Linha %1: %2").arg(reader.lineNumber()).arg(e.message()));
        }
    }
    if (!lot)
        throw ProposalError(QStringLiteral("O arquivo não contém nenhum lote."));
}

void readProposalFile(const QString &path, Proposal &proposal)
{
    QFile file(path);
    if (const QString why = FileFailure::openToRead(file); !why.isEmpty())
        throw ProposalError(
            QStringLiteral("Não foi possível abrir o arquivo \"%1\": %2").arg(path, why));
    readProposal(file, proposal);
}
