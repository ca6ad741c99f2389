/*
 * Fills a Proposal with seeded pseudo-random data for the benchmarks: fixed participant values
 * first, then lots and their items passed to addLot and addItem. Descriptions come either from the
 * word list, drawn with the proposal's own generator, or from a pool built with a fixed seed and
 * cached between calls. generateProposalFile writes such a proposal as a save does, and
 * largestLotNumber picks the lot holding the most items.
 */
#include "ProposalGenerator.h"

#include "proposal/Proposal.h"
#include "proposal/ProposalValues.h"
#include "proposal/ProposalWriter.h"

#include <QLocale>
#include <QRandomGenerator>
#include <QStringList>

#include <cmath>

namespace {

// Built on first call; accented letters, curly quotes, an en dash and a euro sign put non-ASCII
// characters among the drawn words.
const QStringList &words()
{
    static const QStringList list = {
        QStringLiteral("caneta"),
        QStringLiteral("esferográfica"),
        QStringLiteral("azul"),
        QStringLiteral("papel"),
        QStringLiteral("sulfite"),
        QStringLiteral("branco"),
        QStringLiteral("A4"),
        QStringLiteral("gramatura"),
        QStringLiteral("75g/m²"),
        QStringLiteral("caixa"),
        QStringLiteral("com"),
        QStringLiteral("unidades"),
        QStringLiteral("sabão"),
        QStringLiteral("em"),
        QStringLiteral("pó"),
        QStringLiteral("detergente"),
        QStringLiteral("neutro"),
        QStringLiteral("água"),
        QStringLiteral("sanitária"),
        QStringLiteral("desinfetante"),
        QStringLiteral("açúcar"),
        QStringLiteral("refinado"),
        QStringLiteral("café"),
        QStringLiteral("torrado"),
        QStringLiteral("moído"),
        QStringLiteral("embalagem"),
        QStringLiteral("plástica"),
        QStringLiteral("lacrada"),
        QStringLiteral("conforme"),
        QStringLiteral("especificação"),
        QStringLiteral("técnica"),
        QStringLiteral("mínima"),
        QStringLiteral("validade"),
        QStringLiteral("não"),
        QStringLiteral("inferior"),
        QStringLiteral("a"),
        QStringLiteral("12"),
        QStringLiteral("meses"),
        QStringLiteral("após"),
        QStringLiteral("entrega"),
        QStringLiteral("cor"),
        QStringLiteral("preta"),
        QStringLiteral("lápis"),
        QStringLiteral("grafite"),
        QStringLiteral("nº"),
        QStringLiteral("2"),
        QStringLiteral("borracha"),
        QStringLiteral("apontador"),
        QStringLiteral("régua"),
        QStringLiteral("30cm"),
        QStringLiteral("cartucho"),
        QStringLiteral("tôner"),
        QStringLiteral("compatível"),
        QStringLiteral("impressão"),
        QStringLiteral("–"),
        QStringLiteral("“original”"),
        QStringLiteral("ou"),
        QStringLiteral("similar"),
        QStringLiteral("de"),
        QStringLiteral("primeira"),
        QStringLiteral("qualidade;"),
        QStringLiteral("medindo"),
        QStringLiteral("aproximadamente"),
        QStringLiteral("mão-de-obra"),
        QStringLiteral("instalação"),
        QStringLiteral("manutenção"),
        QStringLiteral("preventiva"),
        QStringLiteral("corretiva"),
        QStringLiteral("peças"),
        QStringLiteral("reposição"),
        QStringLiteral("€"),
        QStringLiteral("ação"),
    };
    return list;
}

// One unit holds a space and two hold an accented letter.
const QStringList &units()
{
    static const QStringList list = {
        QStringLiteral("UN"),
        QStringLiteral("CX"),
        QStringLiteral("PCT"),
        QStringLiteral("RESMA"),
        QStringLiteral("KG"),
        QStringLiteral("LT"),
        QStringLiteral("FRASCO"),
        QStringLiteral("GALÃO 5L"),
        QStringLiteral("SERVIÇO"),
    };
    return list;
}

// Mostly short descriptions, some long, a few filling the whole field.
QString description(QRandomGenerator &random, int code)
{
    // kind splits 100 draws as 70/25/5: below 70 the length is 20 to 219, below 95 it is 200 to
    // 999, otherwise 1000 to 2000; for example kind 96 with a second draw of 500 gives 1500.
    const quint32 kind = random.bounded(100);
    const int length = kind < 70   ? 20 + random.bounded(200)
                       : kind < 95 ? 200 + random.bounded(800)
                                   : 1000 + random.bounded(1001);
    // The prefix counts toward length; words with a trailing space are added until the text
    // reaches it, so truncate may cut the last word.
    QString text = QStringLiteral("Item %1: ").arg(code);
    const QStringList &list = words();
    while (text.size() < length) {
        text += list.at(random.bounded(list.size()));
        text += u' ';
    }
    text.truncate(length);
    // trimmed drops a space left at the cut, so the result can be one character shorter than
    // length.
    return text.trimmed();
}

// A pooled description together with the unit that goes with it.
struct PoolItem
{
    QString description;
    QString unit;
};

// The shared descriptions: their own seed, so every proposal draws from the same ones.
const std::vector<PoolItem> &descriptionPool(int size)
{
    // Kept between calls and rebuilt only when a different size is asked for; a rebuild clears and
    // refills the same vector.
    static std::vector<PoolItem> pool;
    if (int(pool.size()) != size) {
        pool.clear();
        // Seed 4242, not options.seed, so every proposal asking for this size gets the same pool.
        QRandomGenerator random(4242);
        for (int k = 1; k <= size; ++k) {
            // Codes run from 1, so pooled texts read "Item 1: " to "Item N: " whatever CD_ITEM the
            // item later gets.
            const QString text = description(random, k);
            pool.push_back({text, units().at(random.bounded(units().size()))});
        }
    }
    return pool;
}

// Rounds to two decimals half away from zero: 3.14159 becomes 314.159, then 314, then 3.14.
double cents(double value)
{
    return std::round(value * 100) / 100;
}

} // namespace

void generateProposal(const GeneratorOptions &options, Proposal &proposal)
{
    ProposalValues &values = proposal.values;
    // Reseeded on each call, so equal options give equal proposals; pool entries are also chosen
    // with this generator.
    QRandomGenerator random(options.seed);
    // The default locale, so the quantities' separators follow the process's locale.
    const QLocale locale;

    // Resets every value, so nothing from an earlier call remains in values.
    values = ProposalValues();
    values.cdFornecedor = QStringLiteral("00000000");
    values.nmFornecedor = QStringLiteral("Distribuidora São Cristóvão de Papelaria Ltda");
    values.documento = QStringLiteral("11222333000181");
    // Type and formatted form are derived from documento, so the three fields agree.
    values.tipoDocumento = ProposalParticipant::documentType(values.documento);
    values.cpfCnpj = ProposalParticipant::formattedDocument(values.documento);
    values.rua = QStringLiteral("Avenida Governador Irineu Bornhausen");
    values.numRua = QStringLiteral("1234");
    values.bairro = QStringLiteral("Agronômica");
    values.cep = QStringLiteral("88.025-200");
    values.cidade = QStringLiteral("Florianópolis");
    values.uf = QStringLiteral("SC");
    values.codPorte = QStringLiteral("-3");
    values.criterio = QStringLiteral("Menor preço");
    values.avaliacao = QStringLiteral("por Lote");
    values.localAbertura = QStringLiteral("Sala de licitações, 2º andar, Centro Administrativo");
    values.dtAbertura = QStringLiteral("10/03/2020");
    values.horaAbertura = QStringLiteral("09:00");
    values.dtEntrega = QStringLiteral("09/03/2020");
    values.horaEntrega = QStringLiteral("18:00");
    values.condPagto = QStringLiteral("30 dias após a entrega e o aceite da nota fiscal");
    values.objeto = QStringLiteral("Registro de preços para aquisição de material de expediente, "
                                   "limpeza e copa – “lotes diversos”");
    values.dtValidade = QStringLiteral("31/12/2020");
    values.dtPrazo = QStringLiteral("15/04/2020");
    values.ugEstado = QStringLiteral("Estado de Santa Catarina");
    values.ugCidade = QStringLiteral("Prefeitura Municipal de Exemplo");
    values.ugCNPJ = QStringLiteral("82892282000143");
    values.observacoes = QStringLiteral("Entrega no almoxarifado central, das 8h às 17h. "
                                        "Preços com impostos e frete incluídos.");
    // The same flag is copied into every lot's FL_VLRPERC.
    values.flVlrPerc = options.discountPricing ? QStringLiteral("1") : QStringLiteral("0");

    // One lot of about a fifth of the items, the rest in lots of 1 to 400.
    std::vector<int> lotSizes;
    // itemCount 1000 gives a first lot of 200 and leaves 800 for random lots; qMax keeps it at
    // least 1, and itemCount 0 yields a single empty lot.
    int left = options.itemCount;
    const int large = qMax(1, options.itemCount / 5);
    lotSizes.push_back(qMin(large, left));
    left -= lotSizes.back();
    while (left > 0) {
        // Sizes of 1 to 400, capped by what is left, so all lot sizes add up to itemCount exactly.
        lotSizes.push_back(qMin(left, 1 + int(random.bounded(400))));
        left -= lotSizes.back();
    }
    // The large lot somewhere in the middle, as tenders number them.
    std::swap(lotSizes.front(), lotSizes.at(lotSizes.size() / 2));

    // Counts across all lots, so CD_ITEM runs 1 to itemCount over the whole proposal and CD_LCTO
    // from 100001.
    int code = 0;
    for (size_t l = 0; l < lotSizes.size(); ++l) {
        LotRow lot;
        lot.TP_MODALIDADE = QStringLiteral("Pregao");
        lot.AA_LICITACAO = 2020;
        lot.NO_LICITACAO = options.tenderNumber;
        lot.NO_LOTE = int(l) + 1;
        lot.DS_LOTE
            = QStringLiteral("Lote %1 – %2").arg(l + 1).arg(description(random, 0).left(60));
        lot.MM_DESCRICAO = QStringLiteral("Adicional do lote %1").arg(l + 1);
        lot.FL_VLRPERC = values.flVlrPerc;
        proposal.addLot(lot);
        // Each lot overwrites these, so after the loop values hold the last lot's fields.
        values.tpModalidade = lot.TP_MODALIDADE;
        values.anoLicitacao = QString::number(*lot.AA_LICITACAO);
        values.noLicitacao = QString::number(*lot.NO_LICITACAO);
        values.noLote = QString::number(*lot.NO_LOTE);
        values.dsLote = lot.DS_LOTE;
        values.mmDescricao = lot.MM_DESCRICAO;

        for (int i = 0; i < lotSizes[l]; ++i) {
            ItemRow item = itemOfLot(lot);
            item.CD_ITEM = ++code;
            item.CD_LCTO = 100000 + code;
            if (options.descriptionPool > 0) {
                // Asked for on every item, but only the first call for a size builds the pool.
                const std::vector<PoolItem> &pool = descriptionPool(options.descriptionPool);
                const PoolItem &drawn = pool.at(random.bounded(int(pool.size())));
                item.DS_ITEM = drawn.description;
                // About one in ten gets a variant; left(1980) keeps the longest case to 1980 plus
                // a space plus "tamanho grande", 1995 characters.
                if (random.bounded(10) == 0) {
                    static const QStringList variants = {QStringLiteral("reforçado"),
                                                         QStringLiteral("premium"),
                                                         QStringLiteral("cor sortida"),
                                                         QStringLiteral("tamanho grande"),
                                                         QStringLiteral("refil"),
                                                         QStringLiteral("kit econômico")};
                    item.DS_ITEM = item.DS_ITEM.left(1980) + u' '
                                   + variants.at(random.bounded(variants.size()));
                }
                item.UN_MEDIDA = drawn.unit;
            } else {
                item.DS_ITEM = description(random, code);
            }
            // Whole numbers 1 to 20000 written with four decimals and grouping, e.g. 12345 as
            // "12,345.0000" in an English locale.
            const double quantity = 1 + random.bounded(20000);
            item.QT_ITEM = locale.toString(quantity, 'f', 4); // with thousands separators
            // Drawn here only without a pool, after the quantity, so the order of draws differs
            // between the two modes.
            if (options.descriptionPool <= 0)
                item.UN_MEDIDA = units().at(random.bounded(units().size()));
            // Without allPriced, four items in five on average get a brand and prices; the rest
            // only a zero total and zero discount.
            const bool priced = options.allPriced || random.bounded(5) != 0;
            if (priced) {
                item.DS_MARCA = QStringLiteral("Marca %1").arg(random.bounded(300));
                // From 0.05 to just under 900.05, rounded to cents.
                const double unit = cents(0.05 + random.generateDouble() * 900);
                if (options.discountPricing) {
                    // Tenths from 0.0 to 40.0; unit 100.00 at 12.5 percent gives VLR_DESC 12.5 and
                    // VL_UNITARIO 87.5, neither rounded to cents.
                    const double percent = std::round(random.generateDouble() * 400) / 10;
                    item.PERC_DESC = percent;
                    item.VLR_DESC = unit * percent / 100;
                    item.VL_UNITARIO = unit - *item.VLR_DESC;
                } else {
                    item.VL_UNITARIO = unit;
                }
                // Rounded from a unit value that may itself have more decimals: quantity 3 at 87.5
                // gives 262.5.
                item.VL_TOTAL = cents(quantity * *item.VL_UNITARIO);
            } else {
                item.VL_TOTAL = 0.0;
                item.PERC_DESC = 0.0;
            }
            proposal.addItem(item);
        }
    }
}

// Builds into a fresh Proposal; a ProposalError from the save reaches the caller.
void generateProposalFile(const GeneratorOptions &options, const QString &path)
{
    Proposal proposal;
    generateProposal(options, proposal);
    saveProposalFile(path, proposal);
}

int largestLotNumber(const Proposal &proposal)
{
    // Items per lot number, those without NO_LOTE counted under 0.
    QHash<int, int> counts;
    for (const ItemRow &item : proposal.items)
        ++counts[item.NO_LOTE.value_or(0)];
    int best = 0;
    int bestCount = -1;
    // Strict > keeps the first lot met with the top count, and QHash order is unspecified, so on a
    // tie either lot may come back; with no items the result is 0.
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > bestCount) {
            best = it.key();
            bestCount = it.value();
        }
    }
    return best;
}
