// A proposal saved and read again keeps every value, within the precision of the written
// forms, for randomly made proposals (seeded, so a failure can be replayed).

#include "CoreTestMain.h"
#include "Fixtures.h"
#include "proposal/Proposal.h"
#include "proposal/ProposalFormat.h"
#include "proposal/ProposalReader.h"
#include "proposal/ProposalRules.h"
#include "proposal/ProposalValues.h"
#include "proposal/ProposalWriter.h"
#include "proposal/TableFields.h"

#include <QBuffer>
#include <QRandomGenerator>
#include <QtTest/QTest>

#include <cmath>

namespace {

// Letters the body's files carry: accents, "€", typographic quotes and dashes.
const QString alphabet
    = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 .,;:-/()%ºª°²³"
                     "áéíóúâêôãõàçÁÉÍÓÚÂÊÔÃÕÀÇüÜñÑ€“”‘’–—…•");

struct Maker
{
    QRandomGenerator random;

    int number(int low, int high) { return int(random.bounded(low, high + 1)); }
    bool chance(int percent) { return number(1, 100) <= percent; }

    // A text of up to `size` characters, now and then exactly `size` long, never starting
    // or ending with a blank (the file pads with blanks).
    QString text(int size)
    {
        const int length = chance(20) ? size : number(0, size);
        QString out;
        out.reserve(length);
        for (int i = 0; i < length; ++i)
            out += alphabet.at(number(0, int(alphabet.size()) - 1));
        while (out.endsWith(u' '))
            out.chop(1);
        while (out.startsWith(u' '))
            out.remove(0, 1);
        return out;
    }

    // Up to 12 integer digits and the given decimals.
    double amount(int decimals)
    {
        const int digits = chance(10) ? 12 : number(1, 7);
        double value = std::floor(random.generateDouble() * std::pow(10.0, digits));
        value += std::round(random.generateDouble() * std::pow(10.0, decimals))
                 / std::pow(10.0, decimals);
        return std::min(value, 999999999999.0);
    }

    // A quantity as the body writes it: grouped thousands now and then.
    QString quantity()
    {
        const QLocale &locale = TableFields::fileLocale();
        const double value = amount(4);
        return chance(50) ? locale.toString(value, 'f', 4)
                          : QString::number(value, 'f', 4).replace(u'.', locale.decimalPoint());
    }
};

void load(const QByteArray &bytes, Proposal &proposal)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    readProposal(buffer, proposal);
}

QString padded(const QString &text, int width)
{
    return text.leftJustified(width, u' ', true);
}

// Written with `decimals` decimals and at most 12 significant digits, rounded half away
// from zero: a value of 12 integer digits loses its decimals.
bool near(double read, double made, int decimals)
{
    double step = std::pow(10.0, -decimals);
    if (made != 0) {
        const int integerDigits = int(std::floor(std::log10(std::abs(made)))) + 1;
        step = std::max(step, std::pow(10.0, integerDigits - 12));
    }
    return std::abs(read - made) <= step * 0.5 * (1 + 1e-9) + 1e-9;
}

bool near(const RealValue &read, const RealValue &made, int decimals)
{
    return near(read.value_or(0), made.value_or(0), decimals);
}

} // namespace

class TestRoundTrip : public QObject
{
    Q_OBJECT

private slots:
    void savedProposalReadsBack_data();
    void savedProposalReadsBack();
    void fileFormIgnoresTheDesktopLanguage_data();
    void fileFormIgnoresTheDesktopLanguage();
    void cleanup() { QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil)); }
};

void TestRoundTrip::savedProposalReadsBack_data()
{
    QTest::addColumn<quint32>("seed");
    for (quint32 seed = 1; seed <= 40; ++seed)
        QTest::newRow(qPrintable(QStringLiteral("seed %1").arg(seed))) << seed;
}

void TestRoundTrip::savedProposalReadsBack()
{
    QFETCH(quint32, seed);
    Maker make{QRandomGenerator(seed)};

    Proposal made;
    ProposalValues &values = made.values;
    values.cdFornecedor = QStringLiteral("00000000");
    values.nmFornecedor = make.text(50);
    values.documento = QStringLiteral("cpf52998224725");
    values.rua = make.text(50);
    values.bairro = make.text(50);
    values.cidade = make.text(50);
    values.objeto = make.text(300);
    values.observacoes = make.text(300);
    values.flVlrPerc = make.chance(50) ? QStringLiteral("1") : QStringLiteral("0");

    const int lotCount = make.number(1, 5);
    int code = 0;
    for (int l = 1; l <= lotCount; ++l) {
        LotRow lot;
        lot.TP_MODALIDADE = QStringLiteral("Pregao");
        lot.AA_LICITACAO = 2027;
        lot.NO_LICITACAO = make.number(1, 99999);
        lot.NO_LOTE = l;
        lot.DS_LOTE = make.text(100);
        lot.MM_DESCRICAO = make.text(50);
        lot.FL_VLRPERC = values.flVlrPerc;
        made.addLot(lot);
        for (int i = make.number(0, 25); i > 0; --i) {
            ItemRow item = itemOfLot(lot);
            item.CD_ITEM = code = code + make.number(1, 3000);
            item.DS_ITEM = make.text(2000);
            item.QT_ITEM = make.quantity();
            item.VL_UNITARIO = make.chance(15) ? RealValue() : RealValue(make.amount(6));
            item.VL_TOTAL = make.amount(4);
            item.UN_MEDIDA = make.text(50);
            item.DS_MARCA = make.text(40);
            item.PERC_DESC = make.chance(30) ? RealValue() : RealValue(make.number(0, 100) + 0.5);
            item.VLR_DESC = make.amount(4);
            made.addItem(item);
        }
    }

    // Lots and codes are made in ascending order: the file's order is the order made.
    const QByteArray first = proposalBytes(made);
    Proposal read;
    load(first, read);
    const ProposalValues &readValues = read.values;

    QCOMPARE(readValues.nmFornecedor, padded(values.nmFornecedor, 50));
    QCOMPARE(readValues.objeto, padded(values.objeto, 300));
    QCOMPARE(readValues.observacoes, padded(values.observacoes, 300));
    QCOMPARE(readValues.documento, values.documento);
    QCOMPARE(readValues.flVlrPerc, values.flVlrPerc);
    QCOMPARE(read.lots.size(), made.lots.size());
    for (size_t l = 0; l < made.lots.size(); ++l) {
        QCOMPARE(read.lots[l].NO_LOTE, made.lots[l].NO_LOTE);
        QCOMPARE(read.lots[l].DS_LOTE, padded(made.lots[l].DS_LOTE, 100));
    }
    QCOMPARE(read.items.size(), made.items.size());
    for (size_t i = 0; i < made.items.size(); ++i) {
        const ItemRow &m = made.items[i];
        const ItemRow &r = read.items[i];
        const QString where = QStringLiteral("item %1").arg(*m.CD_ITEM);
        QVERIFY2(r.CD_ITEM == m.CD_ITEM && r.NO_LOTE == m.NO_LOTE, qPrintable(where));
        QCOMPARE(r.DS_ITEM, padded(m.DS_ITEM, 2000));
        QCOMPARE(r.DS_MARCA, padded(m.DS_MARCA, 40));
        QCOMPARE(r.UN_MEDIDA, padded(m.UN_MEDIDA, 50));
        QVERIFY2(
            near(*ProposalFormat::numberFromText(r.QT_ITEM),
                 *ProposalFormat::numberFromText(m.QT_ITEM),
                 4),
            qPrintable(where + QLatin1Char(' ') + r.QT_ITEM + QLatin1String(" / ") + m.QT_ITEM));
        QVERIFY2(near(r.VL_UNITARIO, m.VL_UNITARIO, 4),
                 qPrintable(where
                            + QStringLiteral(" %1 / %2")
                                  .arg(r.VL_UNITARIO.value_or(0), 0, 'f', 6)
                                  .arg(m.VL_UNITARIO.value_or(0), 0, 'f', 6)));
        QVERIFY2(near(r.VL_TOTAL, m.VL_TOTAL, 2),
                 qPrintable(where
                            + QStringLiteral(" %1 / %2")
                                  .arg(r.VL_TOTAL.value_or(0), 0, 'f', 6)
                                  .arg(m.VL_TOTAL.value_or(0), 0, 'f', 6)));
        QVERIFY2(near(r.PERC_DESC, m.PERC_DESC, 4), qPrintable(where));
        QVERIFY2(near(r.VLR_DESC, m.VLR_DESC, 4), qPrintable(where));
    }

    // Once written, a proposal is a fixed point: saving what was read gives the same bytes.
    QCOMPARE(proposalBytes(read), first);
}

// The body's file is Brazilian whatever the desktop's language: a supplier's Windows set to
// English reads "100,0000" as a hundred, and a price typed there is written with a comma.
void TestRoundTrip::fileFormIgnoresTheDesktopLanguage_data()
{
    QTest::addColumn<QLocale>("desktop");
    QTest::newRow("pt_BR") << QLocale(QLocale::Portuguese, QLocale::Brazil);
    QTest::newRow("en_US") << QLocale(QLocale::English, QLocale::UnitedStates);
    QTest::newRow("C") << QLocale::c();
    QTest::newRow("de_DE") << QLocale(QLocale::German, QLocale::Germany);
}

void TestRoundTrip::fileFormIgnoresTheDesktopLanguage()
{
    QFETCH(QLocale, desktop);
    QFile fixture(TestSupport::fixturePath(QStringLiteral("proposta_valor.txt")));
    QVERIFY(fixture.open(QIODevice::ReadOnly));
    const QByteArray bytes = fixture.readAll();

    // What a Brazilian desktop reads and writes, with one price typed.
    const auto priced = [&bytes](Proposal &proposal) {
        load(bytes, proposal);
        ItemRow &item = proposal.items.front();
        item.VL_UNITARIO = 1234.56;
        QVERIFY(!ProposalRules::recomputeItem(item));
    };
    Proposal brazilian;
    priced(brazilian);
    const QByteArray expected = proposalBytes(brazilian);
    QVERIFY(expected.contains("|000000001234,5600|"));

    QLocale::setDefault(desktop);
    Proposal read;
    priced(read);
    QCOMPARE(read.items.size(), brazilian.items.size());
    for (size_t i = 0; i < read.items.size(); ++i) {
        QCOMPARE(ProposalRules::quantityOf(read.items[i]),
                 ProposalRules::quantityOf(brazilian.items[i]));
        QCOMPARE(read.items[i].VL_UNITARIO, brazilian.items[i].VL_UNITARIO);
        QCOMPARE(read.items[i].VL_TOTAL, brazilian.items[i].VL_TOTAL);
    }
    QCOMPARE(proposalBytes(read), expected);
}

OFERTIX_CORE_TEST_MAIN(TestRoundTrip)
#include "tst_roundtrip.moc"
