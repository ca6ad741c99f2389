/*
 * Tests the proposal entry rules and the entry window that uses them. The rules are checked
 * without a window: text folding, item search, whether an item counts as priced, and money sums
 * that stay exact to the cent. The window is then driven by real keys through the fixture's
 * open(): footer totals, the Ctrl+G lot list, the find box, a refused cell edit and the wiring and
 * layout of the new commands. fourLots and fourLotsInMemory describe the same four lots, one as
 * file bytes and one in memory, so a search index and a loaded window see the same data. cleanup()
 * runs after every test function and resets the fixture that each window test opened.
 */
#include "DialogAnswerer.h"
#include "EntryWindowHelper.h"
#include "MoneySumText.h"
#include "TestMain.h"
#include "Typing.h"
#include "entry/LancamentoProposta.h"
#include "proposal/ItemSearch.h"
#include "proposal/ItemsGridModel.h"
#include "proposal/ProposalRules.h"
#include "proposal/Windows1252.h"
#include "report/ReportLayout.h"
#include "report/ReportPreparation.h"
#include "session/ProposalSession.h"
#include "widgets/GoToLotDialog.h"
#include "widgets/ItemFindBox.h"
#include "widgets/ItemsGrid.h"

#include <QAction>
#include <QApplication>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest/QTest>

#include <functional>
#include <numeric>

using namespace TestSupport;

namespace {

// Four lots, the third without items; accented descriptions; value pricing, nothing priced.
// In the file's code page, as the body writes it.
const QByteArray fourLots = Windows1252::encode(QString::fromUtf8(
    "C|00000123|Fornecedor|11222333000181|Rua|1|Bairro|88.000-000|Cidade|SC|Menor preço|"
    "Global|Sala 1|01/03/2027|09:00|28/02/2027|18:00|30 dias|Objeto|SC|Cidade|"
    "12345678000195|00/00/0000|00/00/0000|Obs||\r\n"
    "H|Pregao|2027|4|1|Material de escritório|Desc|0|\r\n"
    "A|1|Caneta esferográfica azul|10|||UN||||1|1|\r\n"
    "A|2|Papel sulfite A4|5|||RESMA||||2|1|\r\n"
    "A|3|Café torrado e moído|2|||KG||||3|1|\r\n"
    "H|Pregao|2027|4|2|Copa e cozinha|Desc|0|\r\n"
    "A|1|AÇÚCAR refinado|4|||KG||||4|2|\r\n"
    "A|7|Café solúvel|3|||UN||||5|2|\r\n"
    "H|Pregao|2027|4|3|Sem itens|Desc|0|\r\n"
    "H|Pregao|2027|4|4|Limpeza|Desc|0|\r\n"
    "A|30|Caixa com 3 unidades|1|||CX||||7|4|\r\n"
    "A|3|Detergente neutro|6|||UN||||6|4|\r\n"));

// The same proposal in memory, lot indexes 0 to 3.
Proposal fourLotsInMemory()
{
    // Lots and items are added in file order, so lot indexes 0 to 3 follow lot numbers 1 to 4, and
    // lot number 3 gets no items.
    Proposal p;
    // Only the lot number is set; every other field of the row keeps its default.
    const auto lot = [&p](int number) {
        LotRow row;
        row.NO_LOTE = number;
        p.addLot(row);
    };
    // Quantity and prices stay unset, so no item is priced until a test sets them.
    const auto item = [&p](int lotNumber, int code, const char *description) {
        ItemRow row;
        row.NO_LOTE = lotNumber;
        row.CD_ITEM = code;
        row.DS_ITEM = QString::fromUtf8(description);
        p.addItem(row);
    };
    // Lot 4's items go in as code 30 before code 3, as in fourLots, so anything ordered by code
    // has to sort them itself.
    lot(1);
    item(1, 1, "Caneta esferográfica azul");
    item(1, 2, "Papel sulfite A4");
    item(1, 3, "Café torrado e moído");
    lot(2);
    item(2, 1, "AÇÚCAR refinado");
    item(2, 7, "Café solúvel");
    lot(3);
    lot(4);
    item(4, 30, "Caixa com 3 unidades");
    item(4, 3, "Detergente neutro");
    return p;
}

// One lot whose items have these quantities, in the file's form; nothing priced.
QByteArray oneLotOf(const QStringList &quantities)
{
    // These are the same C and H lines that fourLots starts with, so only the A lines differ.
    QString text = QString::fromUtf8(
        "C|00000123|Fornecedor|11222333000181|Rua|1|Bairro|88.000-000|Cidade|SC|Menor preço|"
        "Global|Sala 1|01/03/2027|09:00|28/02/2027|18:00|30 dias|Objeto|SC|Cidade|"
        "12345678000195|00/00/0000|00/00/0000|Obs||\r\n"
        "H|Pregao|2027|4|1|Material de escritório|Desc|0|\r\n");
    // Row i gets code i+1, description "Item i+1" and the i-th quantity. For example, {"16", "1"}
    // gives item 1 with quantity 16 and item 2 with quantity 1, both in lot 1.
    for (int i = 0; i < quantities.size(); ++i) {
        text += QStringLiteral("A|%1|Item %1|%2|||UN||||%1|1|\r\n")
                    .arg(QString::number(i + 1), quantities.at(i));
    }
    // The text is encoded in Windows-1252 like fourLots, so the accented header words reach the
    // parser in the file's code page.
    return Windows1252::encode(text);
}

// The texts of the report's boxes of that name, on every page.
QStringList reportTexts(const PageModel &model, const QString &name)
{
    // Boxes are collected page by page in each page's box order, so the list is empty when no box
    // has that name. The tests expect exactly one such box in the whole report.
    QStringList found;
    for (const ReportPage &page : model.pages) {
        for (const TextBox &box : page.texts) {
            if (box.name == name)
                found << box.text;
        }
    }
    return found;
}

// A lot index and item code; code -1 for no item.
struct Spot
{
    // The defaults of -1 mean no lot and no item, and search_data's `none` relies on them to mean
    // that nothing is found.
    int lot = -1;
    int code = -1;
};

} // namespace

// Declaring Spot as a metatype lets it be a QTest column type and be read back with QFETCH.
Q_DECLARE_METATYPE(Spot)

class TestOverview : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this after each test function, including after each data row.
    void cleanup();

    // The rules, without a window.
    void fold_data();
    void fold();
    void search_data();
    void search();
    void priced_data();
    void priced();
    void exactSums_data();
    void exactSums();

    // Through the real window and keys.
    void footerAfterEditsInTwoLots();
    void totalsAgree_data();
    void totalsAgree();
    void goToLot_data();
    void goToLot();
    void findByKeys_data();
    void findByKeys();
    void escapeLeavesTheFoundRowCurrent();
    void refusedCellKeepsTheLot_data();
    void refusedCellKeepsTheLot();
    void commandsCanBeReachedAndNamed();

private:
    // Keys reach the window's commands only while it is the active window.
    TFLancamentoProposta *open(const QByteArray &contents)
    {
        // Each window test calls this once, and cleanup() resets the fixture afterwards.
        return m_fixture.open(contents, nullptr, true);
    }
    template<typename T = QWidget>
    T *shown(const char *name) const
    {
        return m_fixture.shown<T>(name);
    }
    ItemsGrid *grid() const { return m_fixture.grid(); }
    QTableView *gridView() const { return m_fixture.gridView(); }
    // The header's lot field "dbtNumLote" is how the tests tell which lot the window is showing.
    QString lotShown() const { return shown<QLineEdit>("dbtNumLote")->text(); }
    // "Primeiro lote" and "Lote anterior" enabled as `first`, "Próximo lote" and "Último
    // lote" as `last`.
    void checkLotButtons(bool first, bool last) const;
    // Presses Ctrl+G; while the list of lots is open, hands it to `use` (which presses its
    // keys). False when no list was shown.
    bool withLotList(const std::function<void(GoToLotDialog *)> &use);
    // Returns the code of the item shown at a row, or -1 when the row is out of range or the item
    // has no code.
    int shownCode(int row) const;
    // Types a unit value into a row's cell the way a user would, then commits it with Return.
    void typeUnitValue(int row, const QString &text);

    // The fixture holds the window opened by open() and answers lookups of its child widgets by
    // object name.
    EntryWindowFixture m_fixture;
};

void TestOverview::cleanup()
{
    m_fixture.cleanup();
}

int TestOverview::shownCode(int row) const
{
    const ItemsGridModel *model = grid()->model();
    // The range check comes first, so itemAt is never called with a row the model lacks.
    // value_or(-1) turns an item without a code into the same -1 as a missing row.
    return row >= 0 && row < model->rowCount() ? model->itemAt(row).CD_ITEM.value_or(-1) : -1;
}

void TestOverview::typeUnitValue(int row, const QString &text)
{
    QTableView *view = gridView();
    const int unit = ItemsGridModel::columnOfField(ItemField::VL_UNITARIO);
    // The grid needs focus before the keys are typed. Typing into it opens the cell's line editor,
    // which refusedCellKeepsTheLot checks.
    view->setFocus();
    view->setCurrentIndex(view->model()->index(row, unit));
    typeText(nullptr, text);
    // Return goes to the editor, which now holds the focus, not to the view. totalsAgree checks
    // that the grid has left editing mode afterwards.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
}

bool TestOverview::withLotList(const std::function<void(GoToLotDialog *)> &use)
{
    // This stays false unless a lot list became active before the poll gave up.
    bool shown = false;
    QTimer poll;
    // The poll ticks every 10 ms. At most 500 ticks gives it about 5 seconds to see the list
    // before giving up.
    poll.setInterval(10);
    int ticks = 0;
    // The timer is local and the function returns right after the key click. So this relies on the
    // Ctrl+G key click not returning while the modal list is open, with the ticks arriving from
    // inside that wait.
    connect(&poll, &QTimer::timeout, this, [&] {
        auto *dialog = qobject_cast<GoToLotDialog *>(QApplication::activeModalWidget());
        if (++ticks > 500) {
            // When the poll times out, any list found is rejected so that the key click can
            // return. shown stays false and the caller's QVERIFY fails instead of the test
            // hanging.
            poll.stop();
            if (dialog)
                dialog->reject();
            return;
        }
        // The poll waits until the list is the active window, because keys sent before that might
        // not reach it.
        if (!dialog || !dialog->isActiveWindow())
            return;
        // The poll is stopped before `use` runs, so a later tick cannot hand over the same dialog
        // a second time.
        poll.stop();
        shown = true;
        use(dialog);
        // If `use` failed to close the list, it is rejected here so that the pending key click
        // still returns.
        if (dialog->isVisible()) // the keys should have closed it
            dialog->reject();
    });
    poll.start();
    // The key goes to the window, because the commands only respond while it is active.
    QTest::keyClick(m_fixture.window(), Qt::Key_G, Qt::ControlModifier);
    return shown;
}

// ---- Rules ----

void TestOverview::fold_data()
{
    // The rows expect lower case, accents stripped, "º" read as "o" and "²" as "2", and runs of
    // spaces or tabs collapsed and trimmed. In the last row, Windows-1252 punctuation and "€" are
    // kept and "Œ" is only lower-cased.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("folded");
    QTest::newRow("accents and case") << "Café AÇÚCAR Pão"
                                      << "cafe acucar pao";
    QTest::newRow("ordinal and superscript") << "Lápis nº 2, 75g/m²"
                                             << "lapis no 2, 75g/m2";
    QTest::newRow("spaces") << "  papel \t sulfite  "
                            << "papel sulfite";
    QTest::newRow("Windows-1252 extras") << "“Œuvre” – 10€"
                                         << "“œuvre” – 10€";
}

void TestOverview::fold()
{
    QFETCH(QString, text);
    QFETCH(QString, folded);
    QCOMPARE(ItemSearch::fold(text), folded);
}

void TestOverview::search_data()
{
    // `from` is a lot index and an item code. search() looks the code up in that lot to get the
    // item id a Place needs.
    QTest::addColumn<QString>("query");
    // A code of -1 in `from` starts from the lot itself, with no current item.
    QTest::addColumn<Spot>("from");
    QTest::addColumn<bool>("forward");
    QTest::addColumn<Spot>("found"); // lot -1: nothing
    // `matches` is the size of findAll for the same query, wherever the search starts.
    QTest::addColumn<int>("matches");

    const Spot none;
    // clang-format off
    QTest::newRow("accents ignored")       << "cafe"       << Spot{0, 1}  << true  << Spot{0, 3}  << 2;
    QTest::newRow("next lot")              << "cafe"       << Spot{0, 3}  << true  << Spot{1, 7}  << 2;
    QTest::newRow("round to the first")    << "cafe"       << Spot{1, 7}  << true  << Spot{0, 3}  << 2;
    QTest::newRow("backwards, round")      << "cafe"       << Spot{0, 3}  << false << Spot{1, 7}  << 2;
    QTest::newRow("backwards")             << "cafe"       << Spot{1, 7}  << false << Spot{0, 3}  << 2;
    QTest::newRow("lone match again")      << "acucar"     << Spot{1, 1}  << true  << Spot{1, 1}  << 1;
    QTest::newRow("capitals and accents")  << "CAFÉ MOÍDO" << Spot{1, 7}  << true  << Spot{0, 3}  << 1;
    QTest::newRow("words in any order")    << "moido cafe" << Spot{0, 1}  << true  << Spot{0, 3}  << 1;
    // Starting from the last lot's item with code 3, a forward search wraps around to lot 0 code
    // 1, whose description holds "esferográfica".
    QTest::newRow("part of a word")        << "esfero"     << Spot{3, 3}  << true  << Spot{0, 1}  << 1;
    QTest::newRow("every word must be in") << "cafe azul"  << Spot{0, 1}  << true  << none        << 0;
    QTest::newRow("no match")              << "xyz"        << Spot{0, 1}  << true  << none        << 0;
    QTest::newRow("empty query")           << "  "         << Spot{0, 1}  << true  << none        << 0;
    // A whole number finds the item with that code, and descriptions holding it.
    QTest::newRow("code")                  << "30"         << Spot{0, 1}  << true  << Spot{3, 30} << 1;
    // "3" matches code 3 in lot 0, code 3 in lot 3 and "Caixa com 3 unidades" (code 30), which
    // gives 3 matches. Going forward from lot 0 code 1 stops at lot 0 code 3 first.
    QTest::newRow("code, this lot first")  << "3"          << Spot{0, 1}  << true  << Spot{0, 3}  << 3;
    QTest::newRow("code in another lot")   << "3"          << Spot{0, 3}  << true  << Spot{3, 3}  << 3;
    QTest::newRow("description holds it")  << "3"          << Spot{3, 3}  << true  << Spot{3, 30} << 3;
    QTest::newRow("code, leading zeros")   << "007"        << Spot{0, 1}  << true  << Spot{1, 7}  << 1;
    // From a lot without items: on from the next lot, or back from the one before.
    QTest::newRow("from an empty lot")     << "o"          << Spot{2, -1} << true  << Spot{3, 3}  << 6;
    QTest::newRow("back from empty lot")   << "o"          << Spot{2, -1} << false << Spot{1, 7}  << 6;
    // clang-format on
}

void TestOverview::search()
{
    QFETCH(QString, query);
    QFETCH(Spot, from);
    QFETCH(bool, forward);
    QFETCH(Spot, found);
    QFETCH(int, matches);

    // The index is built on the in-memory proposal, and it holds all 7 items of the four lots.
    const Proposal p = fourLotsInMemory();
    const ItemSearch search(p);
    QVERIFY(search.isBuiltFor(p));
    QCOMPARE(search.size(), 7);
    // A Spot becomes a Place: the lot index stays as it is, and the code becomes an item id
    // through findItem in that lot's number. A negative code gives item id -1.
    const auto place = [&p](Spot spot) {
        return ItemSearch::Place{
            spot.lot, spot.code < 0 ? -1 : p.findItem(p.lots[size_t(spot.lot)].NO_LOTE, spot.code)};
    };
    // The query is parsed once. The same parsed query drives both the single find and findAll, so
    // the two checks agree on what matches.
    const ItemSearch::Query parsed = ItemSearch::parse(query);
    const std::optional<ItemSearch::Place> result
        = forward ? search.findNext(parsed, place(from)) : search.findPrevious(parsed, place(from));
    // A found lot of -1 is the `none` spot and means no result is expected.
    if (found.lot < 0) {
        QVERIFY(!result);
    } else {
        QVERIFY(result);
        QCOMPARE(result->lotIndex, found.lot);
        QCOMPARE(p.items[size_t(result->itemId)].CD_ITEM, IntegerValue(found.code));
    }
    // Every match, lot by lot and by code; the one found is among them.
    const std::vector<ItemSearch::Place> all = search.findAll(parsed);
    QCOMPARE(int(all.size()), matches);
    for (size_t i = 1; i < all.size(); ++i) {
        QVERIFY(all[i - 1].lotIndex <= all[i].lotIndex);
        if (all[i - 1].lotIndex == all[i].lotIndex)
            QVERIFY(p.items[size_t(all[i - 1].itemId)].CD_ITEM
                    < p.items[size_t(all[i].itemId)].CD_ITEM);
    }
    if (result)
        QVERIFY(std::find(all.begin(), all.end(), *result) != all.end());
}

void TestOverview::priced_data()
{
    // `discount` selects discount pricing instead of value pricing.
    QTest::addColumn<bool>("discount");
    QTest::addColumn<RealValue>("unit");
    QTest::addColumn<RealValue>("percent");
    QTest::addColumn<bool>("priced");
    // clang-format off
    QTest::newRow("no unit value")      << false << RealValue()     << RealValue(5.0) << false;
    QTest::newRow("unit value 0")       << false << RealValue(0.0)  << RealValue()    << false;
    QTest::newRow("unit value")         << false << RealValue(0.01) << RealValue()    << true;
    QTest::newRow("negative")           << false << RealValue(-1.0) << RealValue()    << false;
    // Under discount pricing the unit value is the body's: only a discount prices the item.
    QTest::newRow("body's unit value")  << true  << RealValue(10.0) << RealValue()    << false;
    QTest::newRow("discount 0")         << true  << RealValue(10.0) << RealValue(0.0) << false;
    QTest::newRow("discount")           << true  << RealValue(10.0) << RealValue(5.0) << true;
    // clang-format on
}

void TestOverview::priced()
{
    QFETCH(bool, discount);
    QFETCH(RealValue, unit);
    QFETCH(RealValue, percent);
    QFETCH(bool, priced);

    // Only the first item (lot 1, code 1) is changed. Quantity 3 gives it a total once
    // recomputeAll has run, and that must happen before isPriced or any progress is asked.
    Proposal p = fourLotsInMemory();
    p.items[0].VL_UNITARIO = unit;
    p.items[0].PERC_DESC = percent;
    p.items[0].QT_ITEM = QStringLiteral("3");
    ProposalRules::recomputeAll(p);
    QCOMPARE(ProposalRules::isPriced(p.items[0], discount), priced);
    // Across the whole proposal, the priced count is 0 or 1, all 7 items are counted, and the
    // progress total must equal proposalTotal.
    const ProposalRules::PricingProgress all = ProposalRules::pricingProgress(p, discount);
    QCOMPARE(all.priced, priced ? 1 : 0);
    QCOMPARE(all.items, 7);
    QCOMPARE(all.total, ProposalRules::proposalTotal(p));
    // The 1 here is lot number 1, the three-item lot. The lot's progress total must equal lotTotal
    // for the same number.
    const ProposalRules::PricingProgress lot
        = ProposalRules::pricingProgress(p, p.itemsOfLot(1), discount);
    QCOMPARE(lot.items, 3);
    QCOMPARE(lot.total, ProposalRules::lotTotal(p, 1));
}

// ---- Window ----

// Many totals added: the lot's, the proposal's and the report's sums are exact to the cent,
// where adding them as doubles drifts (50.000 × 246.938,2693 gives 12.346.913.465,014772).
void TestOverview::exactSums_data()
{
    // Every item in a row gets the same quantity and unit value.
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("quantity");
    QTest::addColumn<double>("unit");
    QTest::addColumn<QString>("total"); // as the footer shows it, without "R$ "
    QTest::addColumn<QString>("printed");
    QTest::newRow("50.000 items of 14 digits in all")
        << 50000 << "1" << 246938.2693 << "12.346.913.465,00" << "12.346.913.465,0000";
    QTest::newRow("one item past twelve digits")
        << 1 << "1" << 12346913467.89 << "12.346.913.467,89" << "12.346.913.467,8900";
    // 3 × 0,335 is 1,005, which rounds half up to 1,01. The report keeps four decimals and prints
    // 1,0050.
    QTest::newRow("half a cent rounds up") << 1 << "3" << 0.335 << "1,01" << "1,0050";
}

void TestOverview::exactSums()
{
    QFETCH(int, count);
    QFETCH(QString, quantity);
    QFETCH(double, unit);
    QFETCH(QString, total);
    QFETCH(QString, printed);
    // One lot with `count` items, numbered from code 1 up.
    Proposal p;
    LotRow lot;
    lot.NO_LOTE = 1;
    p.addLot(lot);
    for (int i = 0; i < count; ++i) {
        ItemRow row;
        row.NO_LOTE = 1;
        row.CD_ITEM = i + 1;
        row.QT_ITEM = quantity;
        row.VL_UNITARIO = unit;
        p.addItem(row);
    }
    // recomputeAll is expected to report nothing for these items, and it must run before any total
    // is read.
    QCOMPARE(ProposalRules::recomputeAll(p), std::nullopt);

    // text(2) gives two decimals in the Brazilian form. The lot total, the proposal total, the
    // progress total and the currency text must all agree.
    QCOMPARE(ProposalRules::lotTotal(p, 1).text(2), total);
    QCOMPARE(ProposalRules::proposalTotal(p).text(2), total);
    QCOMPARE(ProposalRules::pricingProgress(p, false).total.text(2), total);
    QCOMPARE(GridFormats::currencyText(ProposalRules::lotTotal(p, 1)), "R$ " + total);
    // Added in another order, and taken away again, it stays the same to the last digit.
    MoneySum reversed;
    for (auto item = p.items.rbegin(); item != p.items.rend(); ++item)
        reversed.add(*item->VL_TOTAL);
    QCOMPARE(reversed, ProposalRules::proposalTotal(p));
    QCOMPARE(reversed - ProposalRules::lotTotal(p, 1), MoneySum());

    // The order lists item indexes 0 to n-1, the order in which the items were added.
    std::vector<int> order(p.items.size());
    std::iota(order.begin(), order.end(), 0);
    const PageModel report = buildProposalReport(prepareReportData(p, order, false));
    // Each of the two report boxes appears once, with four decimals.
    QCOMPARE(reportTexts(report, QStringLiteral("total_lote")), QStringList{printed});
    QCOMPARE(reportTexts(report, QStringLiteral("total_geral")), QStringList{printed});
}

void TestOverview::checkLotButtons(bool first, bool last) const
{
    // "Primeiro lote" and "Lote anterior" are looked up by object name and share the `first` flag.
    QCOMPARE(shown("btnPrimeiro")->isEnabled(), first);
    QCOMPARE(shown("btnAnterior")->isEnabled(), first);
    // "Próximo lote" and "Último lote" share the `last` flag.
    QCOMPARE(shown("btnProximo")->isEnabled(), last);
    QCOMPARE(shown("btnUltimo")->isEnabled(), last);
}

void TestOverview::footerAfterEditsInTwoLots()
{
    TFLancamentoProposta *w = open(fourLots);
    // A window must open and its session must not mark the file as invalid before any total is
    // read.
    QVERIFY(w && !w->session().isInvalidFile());
    auto *overview = grid()->findChild<QLabel *>(QStringLiteral("lblTotalProposta"));
    auto *lotSum = grid()->findChild<QLabel *>(QStringLiteral("lblSomaValorTotal"));
    QVERIFY(overview && lotSum);
    // QTRY keeps polling, because the footer can be filled after the window opens.
    QTRY_COMPARE(overview->text(),
                 QStringLiteral("Total da proposta: R$ 0,00 — 0 de 7 itens cotados"));

    // Lot 1: 10 pens at 2,50.
    typeUnitValue(0, QStringLiteral("2,5"));
    QTRY_COMPARE(lotSum->text(), QStringLiteral("R$ 25,00"));
    QTRY_COMPARE(overview->text(),
                 QStringLiteral("Total da proposta: R$ 25,00 — 1 de 7 itens cotados"));

    // Lot 2: 4 kg of sugar at 1.234,56; the lot's sum is its own, the proposal's both.
    QTest::keyClick(w, Qt::Key_F7);
    QCOMPARE(lotShown(), QStringLiteral("2"));
    QTRY_COMPARE(lotSum->text(), QStringLiteral("R$ 0,00"));
    // 4 × 1.234,56 = 4.938,24, and the proposal adds lot 1's 25,00 to make 4.963,24.
    typeUnitValue(0, QStringLiteral("1234,56"));
    QTRY_COMPARE(lotSum->text(), QStringLiteral("R$ 4.938,24"));
    QTRY_COMPARE(overview->text(),
                 QStringLiteral("Total da proposta: R$ 4.963,24 — 2 de 7 itens cotados"));

    // A value of 0 is no price.
    typeUnitValue(1, QStringLiteral("0"));
    QTRY_COMPARE(overview->text(),
                 QStringLiteral("Total da proposta: R$ 4.963,24 — 2 de 7 itens cotados"));

    // Back in lot 1 the lot's sum is lot 1's again, the proposal's unchanged.
    QTest::keyClick(w, Qt::Key_F5);
    QTRY_COMPARE(lotSum->text(), QStringLiteral("R$ 25,00"));
    QCOMPARE(grid()->footerProposalText(),
             QStringLiteral("Total da proposta: R$ 4.963,24 — 2 de 7 itens cotados"));
    // Both sit in the footer side by side, the lot's caption between them.
    auto *caption = grid()->findChild<QLabel *>(QStringLiteral("lblTotalLote"));
    QCOMPARE(caption->text(), QStringLiteral("Total do lote:"));
    // The proposal total ends left of the lot caption, and its label is wide enough for its whole
    // text.
    QVERIFY(overview->geometry().right() < caption->geometry().left());
    QVERIFY(overview->sizeHint().width() <= overview->width());

    // Clearing every lot counts nothing as priced.
    QTest::keyClick(w, Qt::Key_L, Qt::ControlModifier);
    QTRY_COMPARE(overview->text(),
                 QStringLiteral("Total da proposta: R$ 0,00 — 0 de 7 itens cotados"));
}

// Typed through the grid on a Brazilian or an English desktop, the footer, Ctrl+G's list and
// the report show the same sum, to the cent and in the Brazilian form: added exactly, rounded
// once, half away from zero, and not cut to the file's 12 digits.
void TestOverview::totalsAgree_data()
{
    // Typed values keep the Brazilian form even on the en_US rows. The grid has to read them the
    // same way under both locales.
    QTest::addColumn<bool>("english");
    QTest::addColumn<QStringList>("quantities");
    QTest::addColumn<QStringList>("typed"); // unit values, row by row
    QTest::addColumn<QString>("total");     // without "R$ "
    QTest::addColumn<QString>("printed");   // the report's four decimals
    // The rows are built from this table: each case runs once under pt_BR and once under en_US.
    const struct
    {
        const char *name;
        QStringList quantities;
        QStringList typed;
        const char *total;
        const char *printed;
    } cases[] = {
        {"fourteen digits",
         {"1", "1"},
         {"9.999.999.999,99", "2.346.913.467,90"},
         "12.346.913.467,89",
         "12.346.913.467,8900"},
        // 0,7 + 0,1 + 0,005 is 0,8049999999999999 as doubles.
        {"half a cent a double sum loses",
         {"1", "1", "1"},
         {"0,70", "0,10", "0,0050"},
         "0,81",
         "0,8050"},
        {"half a cent of a product", {"3"}, {"0,3350"}, "1,01", "1,0050"},
        {"thousands", {"16", "1"}, {"1.234,50", "232,50"}, "19.984,50", "19.984,5000"},
    };
    for (const auto &c : cases) {
        for (const bool english : {false, true}) {
            QTest::addRow("%s, %s", c.name, english ? "en_US" : "pt_BR")
                << english << c.quantities << c.typed << QString::fromUtf8(c.total)
                << QString::fromUtf8(c.printed);
        }
    }
}

void TestOverview::totalsAgree()
{
    QFETCH(bool, english);
    QFETCH(QStringList, quantities);
    QFETCH(QStringList, typed);
    QFETCH(QString, total);
    QFETCH(QString, printed);
    // The locale is changed before open(), so the window is built under en_US.
    if (english)
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // The scope guard puts pt_BR back as the default on every exit, including early returns after
    // a failed check, so the next row starts Brazilian.
    const auto brazilianAgain
        = qScopeGuard([] { QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil)); });

    TFLancamentoProposta *w = open(oneLotOf(quantities));
    QVERIFY(w && !w->session().isInvalidFile());
    for (int row = 0; row < typed.size(); ++row) {
        typeUnitValue(row, typed.at(row));
        // If the grid were still editing, the cell would have refused the value. The typed text
        // names the row in the failure message.
        QVERIFY2(!grid()->isEditing(), qPrintable(typed.at(row)));
    }
    const QString money = QStringLiteral("R$ ") + total;
    auto *lotSum = grid()->findChild<QLabel *>(QStringLiteral("lblSomaValorTotal"));
    QVERIFY(lotSum);
    QTRY_COMPARE(lotSum->text(), money);
    // Every row gets a value above zero, so the priced count equals typed.size(). A single item
    // uses the singular "item cotado".
    QCOMPARE(grid()->footerProposalText(),
             QStringLiteral("Total da proposta: %1 — %2 de %3 %4")
                 .arg(money)
                 .arg(typed.size())
                 .arg(quantities.size())
                 .arg(quantities.size() == 1 ? QStringLiteral("item cotado")
                                             : QStringLiteral("itens cotados")));

    QString listed;
    // The lot list's first row, column 3, holds lot 1's sum, and it must match the footer's text.
    QVERIFY(withLotList([&](GoToLotDialog *dialog) {
        QTreeWidget *list = dialog->list();
        listed = list->topLevelItem(0)->text(3);
        // Shown whole, not cut to "R$ 12.346.913...".
        QVERIFY(list->columnWidth(3) > list->fontMetrics().horizontalAdvance(listed));
        QTest::keyClick(list, Qt::Key_Escape);
    }));
    QCOMPARE(listed, money);

    // What Ctrl+I previews and prints.
    const PageModel report = buildProposalReport(w->prepareReport());
    QCOMPARE(reportTexts(report, QStringLiteral("total_lote")), QStringList{printed});
    QCOMPARE(reportTexts(report, QStringLiteral("total_geral")), QStringList{printed});
}

void TestOverview::goToLot_data()
{
    // startLot is reached by pressing F7 that many times from lot index 0.
    QTest::addColumn<int>("startLot"); // lot index shown before, by the lot keys
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("accept");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("firstEnabled"); // "Primeiro lote" and "Lote anterior"
    QTest::addColumn<bool>("lastEnabled");  // "Próximo lote" and "Último lote"

    QTest::newRow("last lot") << 0 << "4" << true << "4" << true << false;
    QTest::newRow("a lot between") << 0 << "2" << true << "2" << true << true;
    QTest::newRow("a lot without items") << 0 << "3" << true << "3" << true << true;
    QTest::newRow("first lot") << 3 << "1" << true << "1" << false << true;
    QTest::newRow("the lot shown") << 1 << "2" << true << "2" << true << true;
    // Starting at lot 2, typing 4 and pressing Esc leaves lot 2 shown, with all four buttons still
    // enabled.
    QTest::newRow("cancelled") << 1 << "4" << false << "2" << true << true;
}

void TestOverview::goToLot()
{
    QFETCH(int, startLot);
    QFETCH(QString, typed);
    QFETCH(bool, accept);
    QFETCH(QString, shown);
    QFETCH(bool, firstEnabled);
    QFETCH(bool, lastEnabled);

    TFLancamentoProposta *w = open(fourLots);
    QVERIFY(w);
    // Pricing lot 1's first row with 10 × 2,50 is what makes the list show "1 de 3" and "R$ 25,00"
    // for lot 1.
    typeUnitValue(0, QStringLiteral("2,5"));
    for (int i = 0; i < startLot; ++i)
        QTest::keyClick(w, Qt::Key_F7);

    // Each list row is saved as its four columns joined by "|", for a single comparison after the
    // list closes.
    QStringList rows;
    const bool listed = withLotList([&](GoToLotDialog *dialog) {
        QTreeWidget *list = dialog->list();
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Ir para o lote"));
        // The list has the focus as soon as it opens, so the typed lot number goes into it.
        QCOMPARE(QApplication::focusWidget(), list);
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            const QTreeWidgetItem *row = list->topLevelItem(i);
            rows << QStringList{row->text(0), row->text(1), row->text(2), row->text(3)}.join(u'|');
        }
        // The lot shown is the one chosen when the list opens.
        QCOMPARE(dialog->chosenLot(), startLot);
        // The lot number is typed into the list, and then Return accepts it or Esc cancels.
        typeText(list, typed);
        QTest::keyClick(list, accept ? Qt::Key_Return : Qt::Key_Escape);
    });
    QVERIFY(listed);
    QCOMPARE(rows,
             QStringList({"1|Material de escritório|1 de 3|R$ 25,00",
                          "2|Copa e cozinha|0 de 2|R$ 0,00",
                          "3|Sem itens|0 de 0|R$ 0,00",
                          "4|Limpeza|0 de 2|R$ 0,00"}));

    // Shown as a lot key shows a lot: header, items from the first by code, buttons.
    QCOMPARE(lotShown(), shown);
    const IntegerValue number = shown.toInt();
    const ItemsGridModel *model = grid()->model();
    QCOMPARE(model->lot(), number);
    if (model->rowCount() > 0) {
        // When the lot has items, row 0 is current and its description fills "mmDescricao". Lot 3
        // has no items and skips this check.
        QCOMPARE(grid()->currentTableRow(), 0);
        QCOMPARE(this->shown<QPlainTextEdit>("mmDescricao")->toPlainText(),
                 model->itemAt(0).DS_ITEM);
    }
    checkLotButtons(firstEnabled, lastEnabled);

    // The lot keys go on from there.
    QTRY_VERIFY(w->isActiveWindow());
    const int at = shown.toInt();
    // F6 shows the lot before. From lot 1 it stays on lot 1, so "first lot" expects 1, and every
    // other row expects one less.
    QTest::keyClick(w, Qt::Key_F6);
    QCOMPARE(lotShown(), QString::number(at == 1 ? 1 : at - 1));
}

void TestOverview::findByKeys_data()
{
    QTest::addColumn<QString>("query");
    // Qt::Key_Back is never sent as it is. findByKeys turns it into Shift+F3.
    QTest::addColumn<QList<int>>("keys"); // Enter, F3, or Shift+F3 as Qt::Key_Back
    QTest::addColumn<QString>("lot");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("firstEnabled"); // "Primeiro lote" and "Lote anterior"
    QTest::addColumn<bool>("lastEnabled");  // "Próximo lote" and "Último lote"

    const QList<int> enter{Qt::Key_Return};
    const QList<int> twice{Qt::Key_Return, Qt::Key_Return};
    // Return finds lot 1 code 3, the first F3 goes to lot 2 code 7, and the second F3 wraps back
    // to lot 1. Lot 1 then disables the first-lot buttons.
    const QList<int> round{Qt::Key_Return, Qt::Key_F3, Qt::Key_F3};
    // After loading all four lot buttons are enabled; a lot changed by the search leaves
    // them as a lot key would.
    // clang-format off
    QTest::newRow("accents ignored")      << "cafe"  << enter << "1" << 3 << "Item 1 de 2"
                                          << true << true;
    QTest::newRow("match in another lot") << "cafe"  << twice << "2" << 7 << "Item 2 de 2"
                                          << true << true;
    QTest::newRow("F3 goes on, round")    << "cafe"  << round << "1" << 3 << "Item 1 de 2"
                                          << false << true;
    // Going back from lot 1's first row wraps to the last match, lot 2 code 7.
    QTest::newRow("Shift+F3 goes back")   << "cafe"  << QList<int>{Qt::Key_Back} << "2" << 7
                                          << "Item 2 de 2" << true << true;
    QTest::newRow("accents typed")        << "AÇÚCAR" << enter << "2" << 1 << "Item 1 de 1"
                                          << true << true;
    QTest::newRow("every word")           << "cafe soluvel" << enter << "2" << 7
                                          << "Item 1 de 1" << true << true;
    QTest::newRow("by code, last lot")    << "30" << enter << "4" << 30 << "Item 1 de 1"
                                          << true << false;
    // With no match, lot 1 stays shown with its first row, code 1, current.
    QTest::newRow("no match")             << "cafe azul" << enter << "1" << 1
                                          << "Nenhum item encontrado." << true << true;
    QTest::newRow("nothing typed")        << "" << enter << "1" << 1
                                          << "Digite o código ou palavras." << true << true;
    // clang-format on
}

void TestOverview::findByKeys()
{
    QFETCH(QString, query);
    QFETCH(QList<int>, keys);
    QFETCH(QString, lot);
    QFETCH(int, code);
    QFETCH(QString, status);
    QFETCH(bool, firstEnabled);
    QFETCH(bool, lastEnabled);

    TFLancamentoProposta *w = open(fourLots);
    QVERIFY(w);
    auto *findBox = shown<ItemFindBox>("edtLocalizar");
    // Ctrl+F must put the focus in the find box before anything is typed.
    QTest::keyClick(w, Qt::Key_F, Qt::ControlModifier);
    QCOMPARE(QApplication::focusWidget(), findBox);
    typeText(nullptr, query);
    // Each key goes to the focused widget, which is still the find box after every key.
    for (int key : keys) {
        if (key == Qt::Key_Back)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_F3, Qt::ShiftModifier);
        else
            QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
    }

    QCOMPARE(lotShown(), lot);
    const int row = grid()->currentTableRow();
    QCOMPARE(shownCode(row), code);
    QCOMPARE(shown<QLabel>("lblLocalizarResultado")->text(), status);
    // The find box's accessible description repeats the status text.
    QCOMPARE(findBox->accessibleDescription(), status);
    checkLotButtons(firstEnabled, lastEnabled);
    // The box keeps the focus, so Enter goes on to the next match.
    QCOMPARE(QApplication::focusWidget(), findBox);
    if (status.startsWith(QLatin1String("Item"))) {
        // The found row is selected whole, and its description shown.
        const QModelIndex current = gridView()->currentIndex();
        QVERIFY(gridView()->selectionModel()->isRowSelected(current.row(), {}));
        QCOMPARE(shown<QPlainTextEdit>("mmDescricao")->toPlainText(),
                 grid()->model()->itemAt(row).DS_ITEM);
    }
    // Searching and moving between lots must not mark the session as modified.
    QVERIFY(!w->session().isModified());
}

void TestOverview::escapeLeavesTheFoundRowCurrent()
{
    TFLancamentoProposta *w = open(fourLots);
    QVERIFY(w);
    QTest::keyClick(w, Qt::Key_F, Qt::ControlModifier);
    typeText(nullptr, QStringLiteral("detergente"));
    // "detergente" only matches lot 4's item with code 3.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(lotShown(), QStringLiteral("4"));
    // Esc moves the focus from the find box to the grid and keeps the found row current.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QTableView *view = gridView();
    QCOMPARE(QApplication::focusWidget(), view);
    QVERIFY(w->isVisible()); // Esc left the box, not the window
    // The price typed now goes to the item found.
    const int row = grid()->currentTableRow();
    QCOMPARE(shownCode(row), 3);
    const int unit = ItemsGridModel::columnOfField(ItemField::VL_UNITARIO);
    // The view moves to the unit-value column of the same row before typing, so the value goes to
    // the found item.
    view->setCurrentIndex(view->currentIndex().siblingAtColumn(unit));
    typeText(nullptr, QStringLiteral("2"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // QTRY waits until the committed value reaches the model, and the description check then
    // confirms it is the same item.
    QTRY_COMPARE(grid()->model()->itemAt(row).VL_UNITARIO, RealValue(2.0));
    QCOMPARE(grid()->model()->itemAt(row).DS_ITEM, QStringLiteral("Detergente neutro"));
}

void TestOverview::refusedCellKeepsTheLot_data()
{
    QTest::addColumn<bool>("find"); // the find box; otherwise Ctrl+G
    QTest::newRow("Ctrl+G") << false;
    QTest::newRow("find box") << true;
}

// A number the cell refuses waits there, as the lot keys leave it, whatever command would
// show another lot.
void TestOverview::refusedCellKeepsTheLot()
{
    QFETCH(bool, find);
    TFLancamentoProposta *w = open(fourLots);
    QVERIFY(w);
    QTableView *view = gridView();
    view->setFocus();
    view->setCurrentIndex(
        view->model()->index(0, ItemsGridModel::columnOfField(ItemField::VL_UNITARIO)));
    // "1.23" is typed in a cell under the Brazilian default, which is the number the cell refuses.
    typeText(nullptr, QStringLiteral("1.23"));
    auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    // The editor is kept so that its text can be checked once the command has been tried.
    QVERIFY(editor && grid()->isEditing());

    bool listed = false;
    QTimer choose;
    choose.setInterval(10);
    // If a lot list ever appears, this picks lot 4 and sets `listed`, which the test then expects
    // never to happen.
    connect(&choose, &QTimer::timeout, this, [&] {
        if (auto *dialog = qobject_cast<GoToLotDialog *>(QApplication::activeModalWidget())) {
            listed = true;
            typeText(dialog->list(), QStringLiteral("4"));
            QTest::keyClick(dialog->list(), Qt::Key_Return);
        }
    });
    choose.start();
    // The find box route also ends on lot 4, at the detergent, unless the refused cell stops it.
    if (find) {
        QTest::keyClick(w, Qt::Key_F, Qt::ControlModifier);
        typeText(shown<ItemFindBox>("edtLocalizar"), QStringLiteral("detergente"));
        QTest::keyClick(shown<ItemFindBox>("edtLocalizar"), Qt::Key_Return);
    } else {
        QTest::keyClick(w, Qt::Key_G, Qt::ControlModifier);
    }
    // 50 ms gives the 10 ms timer several ticks to notice a list before it is stopped.
    QTest::qWait(50);
    choose.stop();

    QVERIFY(!listed);
    // Lot 1 is still shown, the editor still holds "1.23", and the session is unchanged.
    QCOMPARE(lotShown(), QStringLiteral("1"));
    QVERIFY(grid()->isEditing());
    QCOMPARE(editor->text(), QStringLiteral("1.23"));
    QVERIFY(!w->session().isModified());
}

void TestOverview::commandsCanBeReachedAndNamed()
{
    TFLancamentoProposta *w = open(fourLots);
    QVERIFY(w);
    auto *goToLot = shown<QToolButton>("btnIrParaLote");
    auto *findLabel = shown<QLabel>("lblLocalizar");
    auto *findBox = shown<ItemFindBox>("edtLocalizar");
    auto *findResult = shown<QLabel>("lblLocalizarResultado");
    const struct
    {
        const char *name;
        const char *hint;
        QKeySequence key;
    } commands[] = {
        {"ActIrParaLote", "Ir para o lote", QKeySequence(Qt::CTRL | Qt::Key_G)},
        {"ActLocalizarItem", "Localizar item", QKeySequence(Qt::CTRL | Qt::Key_F)},
        {"ActLocalizarProximo", "Localizar próximo", QKeySequence(Qt::Key_F3)},
        {"ActLocalizarAnterior", "Localizar anterior", QKeySequence(Qt::SHIFT | Qt::Key_F3)},
    };
    for (const auto &command : commands) {
        // part<QAction> looks the action up by object name under the window.
        auto *action = part<QAction>(w, command.name);
        QVERIFY(action);
        QCOMPARE(action->toolTip(), QString::fromUtf8(command.hint));
        QCOMPARE(action->shortcut(), command.key);
        // A QAction's shortcut is only active while the action is added to a widget, so each one
        // must be among the window's actions.
        QVERIFY(w->actions().contains(action));
    }
    QCOMPARE(goToLot->accessibleName(), QStringLiteral("Ir para o lote"));
    // The toolbar button runs the same action as Ctrl+G, through its default action.
    QCOMPARE(goToLot->defaultAction(), part<QAction>(w, "ActIrParaLote"));
    QCOMPARE(findBox->accessibleName(), QStringLiteral("Localizar item"));
    // The buddy ties the label to the find box, as a QLabel mnemonic needs.
    QCOMPARE(findLabel->buddy(), findBox);

    // Tab reaches them after the lot buttons, before "Sair".
    QCOMPARE(shown("btnUltimo")->nextInFocusChain(), goToLot);
    QCOMPARE(goToLot->nextInFocusChain(), findBox);

    // The new controls overlap nothing of the button row.
    QList<QWidget *> row;
    for (const char *name : {"bbtSalvar",
                             "btnPrimeiro",
                             "btnAnterior",
                             "btnProximo",
                             "btnUltimo",
                             "bbtImprimir",
                             "btnIrParaLote",
                             "lblLocalizar",
                             "edtLocalizar",
                             "lblLocalizarResultado",
                             "bbtSair"})
        row << shown(name);
    const QList<QWidget *> added{goToLot, findLabel, findBox, findResult};
    // Each new control is checked against every control in the button row except itself. The
    // failure message names both widgets.
    for (QWidget *a : added) {
        for (QWidget *b : row) {
            if (a != b)
                QVERIFY2(!a->geometry().intersects(b->geometry()),
                         qPrintable(a->objectName() + QLatin1Char(' ') + b->objectName()));
        }
        // Each new control must also lie whole inside its parent.
        QVERIFY(a->parentWidget()->rect().contains(a->geometry()));
    }
    // The find label's width fits its size hint, so its caption is not cut.
    QVERIFY(findLabel->sizeHint().width() <= findLabel->width());
}

OFERTIX_TEST_MAIN(TestOverview)

#include "tst_overview.moc"
