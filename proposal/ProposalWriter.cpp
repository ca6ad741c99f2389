#include "proposal/ProposalWriter.h"

#include "proposal/ItemsTable.h"
#include "proposal/LotsTable.h"
#include "proposal/ProposalError.h"
#include "proposal/ProposalFormat.h"
#include "proposal/Windows1252.h"

#include <QBuffer>
#include <QLocale>
#include <QSaveFile>
#include <QSet>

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
        .arg(place, QString::fromUtf8(caption),
             QLocale().toString(value, 'f', QLocale::FloatingPointShortest));
}

QString realForm(const RealValue &value, int decimals, int width, const QString &place,
                 ItemField field)
{
    const double v = value.value_or(0.0);
    const std::optional<QString> written = fixedForm(v, decimals);
    if (!written)
        throw ProposalError(tooLarge(place, fieldInfo(field).caption, v));
    return zeroFilledNumber(*written, width);
}

QString headerRecord(const ProposalValues &v)
{
    const QString observations = fieldSafeText(v.observacoes);
    return composeRecord(u"C",
                         {
                             StrZeros(kept(v.cdFornecedor), 8),
                             padded(v.nmFornecedor, 50),
                             kept(v.documento),
                             padded(v.rua, 50),
                             LRPad(fieldSafeText(v.numRua), 10, u'0', u"L"),
                             padded(v.bairro, 50),
                             padded(v.cep, 10),
                             padded(v.cidade, 50),
                             kept(v.uf),
                             padded(v.criterio, 20),
                             padded(v.avaliacao, 20),
                             padded(v.localAbertura, 70),
                             kept(v.dtAbertura),
                             kept(v.horaAbertura),
                             kept(v.dtEntrega),
                             kept(v.horaEntrega),
                             padded(v.condPagto, 100),
                             padded(v.objeto, 300),
                             kept(v.dtValidade),
                             kept(v.dtPrazo),
                             padded(v.ugEstado, 50),
                             padded(v.ugCidade, 50),
                             kept(v.ugCNPJ),
                             padded(observations, 300),
                             kept(v.codPorte),
                         });
}

QString lotRecord(const LotRow &lot, const QString &pricingMode)
{
    return composeRecord(u"H",
                         {
                             padded(lot.TP_MODALIDADE, 20),
                             TableFields::integerToText(lot.AA_LICITACAO),
                             zeroFilledNumber(TableFields::integerToText(lot.NO_LICITACAO), 5),
                             zeroFilledNumber(TableFields::integerToText(lot.NO_LOTE), 5),
                             padded(lot.DS_LOTE, 100),
                             padded(lot.MM_DESCRICAO, 50),
                             kept(pricingMode),
                         });
}

QString itemRecord(const ItemRow &row, const LotRow &lot)
{
    const QString place = itemPlace(row, lot);
    const std::optional<double> quantity = numberFromText(row.QT_ITEM);
    if (!quantity) {
        throw ProposalError(QStringLiteral("%1: a quantidade \"%2\" não é um número válido.")
                                .arg(place, row.QT_ITEM));
    }
    const std::optional<QString> percent = percentForm(row.PERC_DESC.value_or(0.0));
    if (!percent)
        throw ProposalError(tooLarge(place, "percentual de desconto", *row.PERC_DESC));
    return composeRecord(u"A",
                         {
                             zeroFilledNumber(TableFields::integerToText(row.CD_ITEM), 6),
                             padded(row.DS_ITEM, 2000),
                             realForm(*quantity, 4, 17, place, ItemField::QT_ITEM),
                             realForm(row.VL_UNITARIO, 4, 17, place, ItemField::VL_UNITARIO),
                             realForm(row.VL_TOTAL, 2, 15, place, ItemField::VL_TOTAL),
                             padded(row.UN_MEDIDA, 50),
                             padded(row.DS_MARCA, 40),
                             zeroFilledNumber(*percent, 8),
                             realForm(row.VLR_DESC, 4, 17, place, ItemField::VLR_DESC),
                             lotNumberForm(lot.NO_LOTE),
                         });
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

// Walks what is written, in order: the header, then each lot with its items.
class ProposalWalk
{
public:
    ProposalWalk(const LotsTable &lots, const ItemsTable &items, const ProposalValues &values)
        : m_lots(lots)
        , m_items(items)
        , m_values(values)
    {}

    template<typename Sink>
    void run(Sink &&sink) const
    {
        sink(headerRecord(m_values), QStringLiteral("Cabeçalho"), false);
        QSet<qint64> written;
        for (int l = 0; l < m_lots.rowCount(); ++l) {
            const LotRow &lot = m_lots.rowAt(l);
            sink(lotRecord(lot, m_values.flVlrPerc),
                 QStringLiteral("Lote %1").arg(TableFields::integerToText(lot.NO_LOTE)),
                 false);
            const qint64 key = lot.NO_LOTE ? qint64(*lot.NO_LOTE) : qint64(1) << 40;
            if (written.contains(key))
                continue;
            written.insert(key);
            for (int id : m_items.rowIdsOfLot(lot.NO_LOTE)) {
                const ItemRow &row = m_items.rowById(id);
                sink(itemRecord(row, lot), itemPlace(row, lot), true);
            }
        }
    }

private:
    const LotsTable &m_lots;
    const ItemsTable &m_items;
    const ProposalValues &m_values;
};

} // namespace

void writeProposal(QIODevice &device,
                   const LotsTable &lots,
                   const ItemsTable &items,
                   const ProposalValues &values,
                   const WriteProgress &progress)
{
    const ProposalWalk walk(lots, items, values);

    // Everything that can fail, before the first byte.
    int total = 0;
    walk.run([&](const QString &record, const QString &place, bool isItem) {
        checkEncodable(record, place);
        total += isItem;
    });

    QByteArray buffer;
    const auto flush = [&] {
        if (device.write(buffer) != buffer.size()) {
            throw ProposalError(
                QStringLiteral("Não foi possível gravar o arquivo: %1").arg(device.errorString()));
        }
        buffer.clear();
    };
    int written = 0;
    if (progress)
        progress(0, total);
    walk.run([&](const QString &record, const QString &, bool isItem) {
        Windows1252::appendEncoded(buffer, record);
        buffer.append("\r\n");
        if (buffer.size() >= (1 << 20))
            flush();
        if (isItem && progress)
            progress(++written, total);
    });
    flush();
}

QByteArray proposalBytes(const LotsTable &lots,
                         const ItemsTable &items,
                         const ProposalValues &values)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    writeProposal(buffer, lots, items, values);
    return bytes;
}

void saveProposalFile(const QString &path,
                      const LotsTable &lots,
                      const ItemsTable &items,
                      const ProposalValues &values,
                      const WriteProgress &progress)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        throw ProposalError(QStringLiteral("Não foi possível gravar o arquivo \"%1\": %2")
                                .arg(path, file.errorString()));
    }
    writeProposal(file, lots, items, values, progress);
    // QSaveFile::commit() does not notice that the last buffered bytes failed to reach the
    // disk (a full disk, for one) and would put an empty or cut file in place of the old
    // one: push them out first and give up while the old file is still untouched.
    if (!file.flush() || file.error() != QFileDevice::NoError) {
        const QString reason = file.errorString();
        file.cancelWriting();
        throw ProposalError(QStringLiteral("Não foi possível gravar o arquivo \"%1\": %2")
                                .arg(path, reason));
    }
    if (!file.commit()) {
        throw ProposalError(QStringLiteral("Não foi possível gravar o arquivo \"%1\": %2")
                                .arg(path, file.errorString()));
    }
}
