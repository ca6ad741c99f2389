#include "ProposalReader.h"

#include "ItemsTable.h"
#include "LotsTable.h"
#include "ProposalError.h"
#include "ProposalFormat.h"

#include <QFile>

namespace {

using ProposalFormat::EncodedRecordScanner;

void readHeader(EncodedRecordScanner &scanner, ProposalValues &v)
{
    v.cdFornecedor = scanner.nextField();
    v.nmFornecedor = scanner.nextField();
    v.documento = scanner.nextField();
    v.tipoDocumento = ProposalParticipant::documentType(v.documento);
    v.cpfCnpj = ProposalParticipant::formattedDocument(v.documento);
    v.intPosCpf = ProposalParticipant::cpfPosition(v.documento);
    for (QString *target : {&v.rua, &v.numRua, &v.bairro, &v.cep, &v.cidade, &v.uf,
                            &v.criterio, &v.avaliacao, &v.localAbertura, &v.dtAbertura,
                            &v.horaAbertura, &v.dtEntrega, &v.horaEntrega, &v.condPagto,
                            &v.objeto, &v.dtValidade, &v.dtPrazo, &v.ugEstado, &v.ugCidade,
                            &v.ugCNPJ, &v.observacoes, &v.codPorte}) {
        *target = scanner.nextField();
    }
    const std::optional<int> size = ProposalParticipant::companySizeIndex(v.codPorte);
    if (!size) {
        throw ProposalError(
            QStringLiteral("O código do porte empresarial \"%1\" não é um número inteiro.")
                .arg(v.codPorte));
    }
    v.porteEmpresarial = *size >= 0 ? ProposalParticipant::companySizeEntries().at(*size)
                                    : QString();
}

LotRow readLot(EncodedRecordScanner &scanner, ProposalValues &v)
{
    QString *const targets[lotFieldCount] = {&v.tpModalidade, &v.anoLicitacao, &v.noLicitacao,
                                             &v.noLote, &v.dsLote, &v.mmDescricao,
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
    ItemRow row;
    row.TP_MODALIDADE = lot.TP_MODALIDADE;
    row.AA_LICITACAO = lot.AA_LICITACAO;
    row.NO_LICITACAO = lot.NO_LICITACAO;
    row.NO_LOTE = lot.NO_LOTE;
    row.DS_LOTE = lot.DS_LOTE;
    for (ItemField f : {ItemField::CD_ITEM, ItemField::DS_ITEM, ItemField::QT_ITEM,
                        ItemField::VL_UNITARIO, ItemField::VL_TOTAL, ItemField::UN_MEDIDA,
                        ItemField::DS_MARCA, ItemField::PERC_DESC, ItemField::VLR_DESC,
                        ItemField::CD_LCTO}) {
        QString text = scanner.nextField();
        // A text is kept as it is, without another copy of a 2000-character description.
        const FieldSlot slot = row.slot(f);
        if (QString *const *target = std::get_if<QString *>(&slot))
            **target = TableFields::cutToSize(std::move(text), fieldInfo(f).size);
        else
            row.setText(f, text);
    }
    return row;
}

} // namespace

void readProposal(QIODevice &device, LotsTable &lots, ItemsTable &items, ProposalValues &values)
{
    ControlsDisabler lotsQuiet(lots);
    ControlsDisabler itemsQuiet(items);
    ProposalFormat::LineReader reader(device);
    QByteArrayView bytes;
    std::optional<LotRow> lot; // the nearest lot record above, of this file
    while (reader.readLine(bytes)) {
        if (!bytes.contains('|'))
            continue;
        EncodedRecordScanner scanner(bytes);
        const QString kind = scanner.nextField();
        try {
            if (kind == u"H") {
                lot = readLot(scanner, values);
                lots.append(*lot);
            } else if (kind == u"C") {
                readHeader(scanner, values);
            } else if (lot) {
                items.append(readItem(scanner, *lot));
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

void readProposalFile(const QString &path,
                      LotsTable &lots,
                      ItemsTable &items,
                      ProposalValues &values)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw ProposalError(QStringLiteral("Não foi possível abrir o arquivo \"%1\": %2")
                                .arg(path, file.errorString()));
    }
    readProposal(file, lots, items, values);
}
