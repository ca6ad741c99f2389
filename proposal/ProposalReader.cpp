#include "proposal/ProposalReader.h"

#include "proposal/ItemsTable.h"
#include "proposal/LotsTable.h"
#include "proposal/ProposalError.h"
#include "proposal/ProposalFormat.h"
#include "proposal/Windows1252.h"

#include <QFile>
#include <QVarLengthArray>

#if defined(Q_OS_LINUX) && defined(__GLIBC__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

#include <climits>

namespace {

// The texts of a large file, kept as read, take about twice its size as UTF-16, in tens of
// thousands of blocks of a few kilobytes. Handed out in 4 KiB pages, the first touch of each
// costs a page fault, which on a virtual machine is most of the load time. While the file is
// read, the heap grows at once by what the file needs, and that range asks for huge pages:
// some fifty times fewer faults. Elsewhere this does nothing.
class HeapForLargeRead
{
public:
    explicit HeapForLargeRead(qint64 fileBytes)
    {
#if defined(Q_OS_LINUX) && defined(__GLIBC__)
        if (fileBytes < largeFile)
            return;
        const qint64 wanted = qMin<qint64>(fileBytes * 5 / 2, INT_MAX);
        // Kept as the heap's free top while reading: a trim in between would give it back.
        mallopt(M_TOP_PAD, int(wanted));
        m_padded = true;
        // Below the mmap threshold, so it comes from the heap's top, which grows by the pad.
        void *const probe = std::malloc(64 * 1024);
        if (!probe)
            return;
        const auto pageUp = [](quintptr a) {
            return (a + hugePage - 1) & ~quintptr(hugePage - 1);
        };
        const quintptr from = pageUp(quintptr(probe));
        const quintptr to = quintptr(sbrk(0)) & ~quintptr(hugePage - 1);
        // Only the fresh top of the main heap: a reading thread's own arena lies elsewhere.
        if (to > from + hugePage && to - from <= quintptr(wanted) + 2 * hugePage)
            madvise(reinterpret_cast<void *>(from), to - from, MADV_HUGEPAGE);
        std::free(probe);
#else
        Q_UNUSED(fileBytes);
#endif
    }
    ~HeapForLargeRead()
    {
#if defined(Q_OS_LINUX) && defined(__GLIBC__)
        if (!m_padded)
            return;
        // Setting any of these ends glibc's own raising of the thresholds after a large free;
        // without it every large buffer would be mapped afresh (a save took a third longer).
        // These are the values that raising ends at.
        mallopt(M_TOP_PAD, defaultTopPad);
        mallopt(M_MMAP_THRESHOLD, maxMmapThreshold);
        mallopt(M_TRIM_THRESHOLD, 2 * maxMmapThreshold);
#endif
    }
    HeapForLargeRead(const HeapForLargeRead &) = delete;
    HeapForLargeRead &operator=(const HeapForLargeRead &) = delete;

private:
    static constexpr qint64 largeFile = 16 << 20;
    static constexpr quintptr hugePage = 2 << 20;
    static constexpr int defaultTopPad = 128 * 1024; // glibc's documented default
    static constexpr int maxMmapThreshold = 4 * 1024 * 1024 * int(sizeof(long));
    bool m_padded = false;
};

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
    ItemRow row = itemOfLot(lot);
    for (ItemField f : {ItemField::CD_ITEM, ItemField::DS_ITEM, ItemField::QT_ITEM,
                        ItemField::VL_UNITARIO, ItemField::VL_TOTAL, ItemField::UN_MEDIDA,
                        ItemField::DS_MARCA, ItemField::PERC_DESC, ItemField::VLR_DESC,
                        ItemField::CD_LCTO}) {
        const std::optional<QByteArrayView> bytes = scanner.nextBytes();
        const FieldSlot slot = row.slot(f);
        if (QString *const *target = std::get_if<QString *>(&slot)) {
            // Only what the field keeps is decoded, straight into the stored text.
            const int size = fieldInfo(f).size;
            if (bytes)
                **target = Windows1252::decode(size > 0 && bytes->size() > size
                                                   ? bytes->first(size)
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

} // namespace

void readProposal(QIODevice &device, LotsTable &lots, ItemsTable &items, ProposalValues &values)
{
    ControlsDisabler lotsQuiet(lots);
    ControlsDisabler itemsQuiet(items);
    const HeapForLargeRead heap(device.isSequential() ? 0 : device.size() - device.pos());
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
