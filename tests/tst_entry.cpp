/*
 * Drives the proposal entry window TFLancamentoProposta as a user would, through an
 * EntryWindowFixture that opens a proposal from bytes (built here by oneLot and pricedLots, or
 * read from a fixture file) and is torn down after every test by cleanup. Each test presses keys,
 * clicks, types or pastes, then checks three things: the widgets found by object name, the items
 * and values held by the window's session, and the dialogs a DialogAnswerer recorded. Answers for
 * dialogs must be queued on the answerer before the action that raises them, in the order the
 * dialogs appear. The helpers in the private section all read through m_fixture, so they are only
 * valid while a window is open.
 */
#include "DialogAnswerer.h"
#include "EntryWindowHelper.h"
#include "Fixtures.h"
#include "TestMain.h"
#include "Typing.h"
#include "entry/LancamentoProposta.h"
#include "proposal/ItemsGridModel.h"
#include "proposal/ProposalReader.h"
#include "proposal/ProposalWriter.h"
#include "session/ProposalSession.h"
#include "widgets/DateEdit.h"
#include "widgets/ItemsGrid.h"

#include <QAbstractProxyModel>
#include <QAccessible>
#include <QAction>
#include <QBuffer>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyle>
#include <QTableView>
#include <QTextCursor>
#include <QTimer>
#include <QToolButton>
#include <QtTest/QTest>

using namespace TestSupport;

namespace {

// Three lots: 1 with three items, 2 with none, 3 with one. Value pricing, a participant not
// registered with the body.
const char threeLots[] = "proposta_valor.txt";
// A registered participant with a CPF; discount pricing from the last lot record.
const char discount[] = "proposta_desconto.txt";

// One lot, numbered 9 in its H record, with a discount flag of 0 and two items. Item 1 has
// quantity 10, written with leading zeros, and no unit value. Item 2 has quantity 1.234,5, unit
// value 2 and a stale total of 0, so its worked-out total is 2469.
QByteArray oneLot()
{
    return "C|00000000|Fornecedor|00000000000000|Rua|1|Bairro|88.000-000|Cidade|SC|Menor preço|"
           "Global|Sala 1|01/03/2027|09:00|28/02/2027|18:00|30 dias|Objeto|SC|Cidade|"
           "12345678000195|00/00/0000|00/00/0000|Obs||\r\n"
           "H|Pregao|2027|4|9|Único|Desc|0|\r\n"
           "A|1|Item um|000000000010,0000|||UN||||1|9|\r\n"
           "A|2|Item dois|1.234,5000|2|0|UN||||2|9|\r\n";
}

// Lot 9 with twelve items of quantity 2 and lot 10 with three. Priced: item 1 of lot 9
// (brand "Bic", 2,5), items 3 and 7 of lot 9 (5) and item 2 of lot 10 (5). Under discount
// pricing every item has the body's unit value 5 and the priced ones a 10 % discount.
QByteArray pricedLots(bool discount = false)
{
    // The C record carries a document field starting with "cpf" and both dates, so these proposals
    // open as a registered participant.
    QByteArray file = "C|00000000|Fornecedor|cpf52998224725|Rua|1|Bairro|88.000-000|Cidade|SC|"
                      "Menor preço|por Item|Sala 1|01/03/2027|09:00|28/02/2027|18:00|30 dias|"
                      "Objeto|31/12/2027|15/01/2028|SC|Cidade|12345678000195|Obs||\r\n";
    // The flag ends each H record and decides the lot's pricing; onlyUnpricedItems checks that
    // isDiscountPricing() follows it.
    const QByteArray flag = discount ? "1" : "0";
    // Builds one A record with quantity 2, so each total is twice the unit value; brand is empty
    // unless given.
    const auto item
        = [&](int code, int lot, bool priced, const QByteArray &brand = {}) -> QByteArray {
        // Value pricing: item 1 costs 2,5 and the other priced items cost 5; unpriced items have
        // an empty unit. Discount pricing: every item carries the body's 5 whether priced or not.
        const QByteArray unit = discount ? "5" : (priced ? (code == 1 ? "2,5" : "5") : "");
        // Always quantity 2 × unit, e.g. item 1 under value pricing gives 2 × 2,5 = 5 and items 3
        // and 7 give 10.
        const QByteArray total = discount ? "10" : (priced ? (code == 1 ? "5" : "10") : "");
        // Only priced items under discount pricing get a percent of 10 and a reduction of 0,5,
        // which is 10 % of the unit value 5.
        const QByteArray percent = discount && priced ? "10" : "";
        const QByteArray reduction = discount && priced ? "0,5" : "";
        const QByteArray number = QByteArray::number(code);
        // Field order as used across these tests: code, description, quantity, unit value, total,
        // unit, brand, percent, reduction, a per-item number, lot.
        return "A|" + number + "|Item " + number + "|2|" + unit + "|" + total + "|UN|" + brand + "|"
               + percent + "|" + reduction + "|" + QByteArray::number(lot * 100 + code) + "|"
               + QByteArray::number(lot) + "|\r\n";
    };
    // Each H record opens a lot, and the A records after it name the same lot number in their last
    // field.
    file += "H|Pregao|2027|4|9|Nove|Desc|" + flag + "|\r\n";
    // Codes 1, 3 and 7 are priced in lot 9; only code 1 gets a brand, which the paste and fill
    // tests later expect undo to restore.
    for (int code = 1; code <= 12; ++code)
        file += item(code, 9, code == 1 || code == 3 || code == 7, code == 1 ? "Bic" : "");
    file += "H|Pregao|2027|4|10|Dez|Desc|" + flag + "|\r\n";
    // Only code 2 is priced in lot 10, so the unpriced filter leaves codes 1 and 3 there.
    for (int code = 1; code <= 3; ++code)
        file += item(code, 10, code == 2);
    return file;
}

} // namespace

// Each private slot is one test; the _data slots feed rows to the slot of the same name through
// QFETCH.
class TestEntry : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls this after every test function and after every data row, so each test opens its
    // own window and none inherits another's state.
    void cleanup();

    void loadsUnregisteredParticipant();
    void loadsRegisteredCpfInDiscountPricing();
    void tenderBoxesShowTheirStart_data();
    void tenderBoxesShowTheirStart();
    void tabOrderFollowsTheLayout();
    void refusesInvalidFileAndThenSaveAndPrint();
    void itemsAboveTheFirstLotAreRefused();
    void aCutFileIsRefused();
    void boxUndoesItsOwnTypingFirst_data();
    void boxUndoesItsOwnTypingFirst();
    void boxShownByUndoHasNoTypingToUndo();

    void lotKeys_data();
    void lotKeys();
    void clearingWipesEveryLot();
    void clearingWithABadQuantity_data();
    void clearingWithABadQuantity();
    void totalsFollowQuantityAndUnitValue_data();
    void totalsFollowQuantityAndUnitValue();
    void badQuantityReachesTheErrorDialog();
    void badQuantityIsToldOnceTheCellIsClosed();
    void typedValueSetsTotalAndFooter();
    void typedAsABrazilianWrites_data();
    void typedAsABrazilianWrites();
    void typedUnderAnEnglishDesktop_data();
    void typedUnderAnEnglishDesktop();
    void openCellSurvivesLotKey();
    void gridShowsEveryValue_data();
    void gridShowsEveryValue();
    void reportOrderFollowsHeaders();
    void closingWithChanges_data();
    void closingWithChanges();
    void selectionFilledByOnePaste_data();
    void selectionFilledByOnePaste();
    void fillDownAndClearAreOneStepEach();
    void unreadableFillChangesNothing_data();
    void unreadableFillChangesNothing();
    void onlyUnpricedItems_data();
    void onlyUnpricedItems();
    void filteredGridStillSavesAndPrintsEveryItem();

private:
    // Opens contents as a proposal file; when an answerer is given, it receives the dialogs shown
    // while the file loads, such as the invalid-format message.
    TFLancamentoProposta *open(const QByteArray &contents, DialogAnswerer *answerer = nullptr)
    {
        return m_fixture.open(contents, answerer);
    }
    TFLancamentoProposta *openFixture(const char *name)
    {
        return m_fixture.openFixture(QString::fromLatin1(name));
    }
    // Finds a widget of the open window by its object name, cast to T.
    template<typename T = QWidget>
    T *shown(const char *name) const
    {
        return m_fixture.shown<T>(name);
    }
    // Types a brand into the first row of the grid and stores it: one step.
    void typeBrand(const QString &brand);
    // Reads the first item's DS_MARCA from the session, not from the grid, so it reports what was
    // stored. It trims because a saved file pads texts to their field's width.
    QString firstBrand() const
    {
        return m_fixture.window()->session().proposal().items.front().DS_MARCA.trimmed();
    }
    // The lot number as the dbtNumLote box shows it, e.g. "9" for oneLot.
    QString lotShown() const { return shown<QLineEdit>("dbtNumLote")->text(); }
    ItemsGrid *grid() const { return m_fixture.grid(); }
    QTableView *gridView() const { return m_fixture.gridView(); }
    // The items the grid shows, in item code order.
    const ItemsGridModel *shownItems() const { return grid()->model(); }
    // The lot buttons first/prior/next/last as "1111".
    QString lotButtons() const;

    // The grid's cell cursor on a row and column as shown, the focus in the grid.
    void focusCell(int row, ItemField field);
    // Finds the item by lot and item code through findItem and returns the session's row at that
    // index, so it stays correct when the grid is filtered or shows another lot.
    const ItemRow &item(int lot, int code) const
    {
        const Proposal &proposal = m_fixture.window()->session().proposal();
        return proposal.items[size_t(proposal.findItem(lot, code))];
    }
    // The item codes of the rows the grid shows, top down.
    QList<int> shownCodes() const;
    // The status bar's current message, where undo reports what it undid, e.g. "Desfeito:
    // colagem.".
    QString statusShown() const { return shown<QStatusBar>("dxStatusBar")->currentMessage(); }

    // Owns the open window for the current test; every helper above reaches the window, the grid
    // and the widgets through it.
    EntryWindowFixture m_fixture;
};

void TestEntry::cleanup()
{
    m_fixture.cleanup();
}

// Each button's enabled state becomes "1" or "0" in first/prior/next/last order, so on the last of
// several lots the string reads "1100" and on the first "0011".
QString TestEntry::lotButtons() const
{
    QString state;
    for (const char *name : {"btnPrimeiro", "btnAnterior", "btnProximo", "btnUltimo"})
        state += QString::number(shown<QToolButton>(name)->isEnabled());
    return state;
}

void TestEntry::loadsUnregisteredParticipant()
{
    TFLancamentoProposta *w = openFixture(threeLots);
    // The threeLots fixture is well formed, so the session must not have marked it invalid.
    QVERIFY(!w->session().isInvalidFile());
    // A fixed single border without a maximise button.
    QVERIFY(w->windowFlags() & Qt::MSWindowsFixedSizeDialogHint);
    QVERIFY(!(w->windowFlags() & Qt::WindowMaximizeButtonHint));
    // An unregistered participant's own fields are editable, while the code field stays disabled.
    auto *name = shown<QLineEdit>("edtNmFornecedor");
    QVERIFY(name->isEnabled());
    QVERIFY(shown<QLineEdit>("edtCpfCnpj")->isEnabled());
    QVERIFY(shown<QLineEdit>("edtEndereco")->isEnabled());
    QVERIFY(shown<QComboBox>("cbbPorteEmpresarial")->isEnabled());
    QVERIFY(!shown<QLineEdit>("edtCdFornecedor")->isEnabled());
    QCOMPARE(shown<QComboBox>("edtTipoDocumento")->currentText(), QStringLiteral("CNPJ"));
    // An empty CNPJ box shows only the mask's separators with blanks between them.
    QCOMPARE(TFLancamentoProposta::maskedText(shown<QLineEdit>("edtCpfCnpj")),
             QStringLiteral("  .   .   /    -  "));
    QCOMPARE(name->text(), w->session().values().nmFornecedor.trimmed());
    // QTRY because focus lands on the name once the window has shown, which can come after open
    // returns.
    QTRY_COMPARE(QApplication::focusWidget(), name);
    QCOMPARE(lotShown(), QStringLiteral("1"));
    // Lot 1 of the fixture has three items.
    QCOMPARE(shownItems()->rowCount(), 3);
    // Value pricing: the discount columns are hidden.
    QVERIFY(gridView()->isColumnHidden(ItemsGridModel::columnOfField(ItemField::PERC_DESC)));
    QVERIFY(gridView()->isColumnHidden(ItemsGridModel::columnOfField(ItemField::VLR_DESC)));
    // The description memo follows the grid's current row, which is row 0 right after loading.
    QCOMPARE(shown<QPlainTextEdit>("mmDescricao")->toPlainText(), shownItems()->itemAt(0).DS_ITEM);
}

void TestEntry::tenderBoxesShowTheirStart_data()
{
    QTest::addColumn<QByteArray>("modality");
    QTest::newRow("as wide as the field") << QByteArray("Concorrencia Publica");
    QTest::newRow("spaces after it") << QByteArray("Tomada de Precos    ");
}

// A read-only box shows its text from the first letter, whatever is at its end.
void TestEntry::tenderBoxesShowTheirStart()
{
    QFETCH(QByteArray, modality);
    QByteArray contents = oneLot();
    // Swaps the modality in the H record, keeping the rest of oneLot as it is.
    contents.replace("H|Pregao|", QByteArray("H|" + modality + "|"));
    open(contents);
    auto *box = shown<QLineEdit>("dbtModalidade");
    QCOMPARE(box->text(), QString::fromLatin1(modality));
    // Makes sure the text fills more than half the box, so a box scrolled to its end would hide
    // the first letters and the next check would fail.
    QVERIFY(box->fontMetrics().horizontalAdvance(box->text()) > box->width() / 2);
    // The text is laid out from where the cursor stands: at its start, the first letter shows.
    const QRect cursor = box->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    QVERIFY2(cursor.left() < box->width() / 8, qPrintable(QString::number(cursor.left())));
}

void TestEntry::loadsRegisteredCpfInDiscountPricing()
{
    TFLancamentoProposta *w = openFixture(discount);
    QVERIFY(!w->session().isInvalidFile());
    auto *document = shown<QLineEdit>("edtCpfCnpj");
    QCOMPARE(shown<QComboBox>("edtTipoDocumento")->currentText(), QStringLiteral("CPF"));
    // Removes the mask's blank characters before comparing with the formatted CPF.
    QCOMPARE(document->text().remove(QLatin1Char('_')), QStringLiteral("123.456.789-09"));
    QCOMPARE(w->session().values().cpfCnpj, QStringLiteral("123.456.789-09"));
    // For a registered participant the name, address and size fields are locked.
    QVERIFY(!shown<QLineEdit>("edtNmFornecedor")->isEnabled());
    QVERIFY(!shown<QLineEdit>("edtEndereco")->isEnabled());
    QVERIFY(!shown<QComboBox>("cbbPorteEmpresarial")->isEnabled());
    // With the participant's fields locked, focus starts at the validity date instead of the name.
    QTRY_COMPARE(QApplication::focusWidget(), shown("edtValidade"));
    // Discount pricing shows the discount column that value pricing hides.
    QVERIFY(!gridView()->isColumnHidden(ItemsGridModel::columnOfField(ItemField::PERC_DESC)));
}

void TestEntry::tabOrderFollowsTheLayout()
{
    openFixture(threeLots);
    // Expected tab stops in order; the walk below ignores any other widget in the chain.
    const QStringList expected = {"edtCdFornecedor",
                                  "edtNmFornecedor",
                                  "edtTipoDocumento",
                                  "edtCpfCnpj",
                                  "cbbPorteEmpresarial",
                                  "edtEndereco",
                                  "edtNumero",
                                  "edtBairro",
                                  "edtCidade",
                                  "edtUF",
                                  "edtCEP",
                                  "dbtModalidade",
                                  "dbtNumero",
                                  "dbtAno",
                                  "edtValidade",
                                  "edtProposta",
                                  "dbtNumLote",
                                  "dbtDescLote",
                                  "dbgItensDados",
                                  "mmDescricao",
                                  "mmObs",
                                  "chkTimbrado",
                                  "bbtSalvar",
                                  "bbtImprimir",
                                  "btnPrimeiro",
                                  "btnAnterior",
                                  "btnProximo",
                                  "btnUltimo",
                                  "bbtSair"};
    // Walks the focus chain once around from the first box, recording each expected name only the
    // first time, so children of composite widgets and repeats do not disturb the order.
    QStringList chain;
    QWidget *first = shown("edtCdFornecedor");
    QWidget *at = first;
    do {
        if (expected.contains(at->objectName()) && !chain.contains(at->objectName()))
            chain << at->objectName();
        at = at->nextInFocusChain();
    } while (at != first);
    QCOMPARE(chain, expected);

    // A screen reader names every stop, by the stop's own name or by its label's.
    for (const QString &name : expected) {
        // Each tab stop needs a non-empty accessible name.
        QAccessibleInterface *reader
            = QAccessible::queryAccessibleInterface(shown(qPrintable(name)));
        QVERIFY2(reader && !reader->text(QAccessible::Name).trimmed().isEmpty(), qPrintable(name));
    }
    // edtUF is a combo box; its editable line edit must carry the name "UF" itself, since that
    // inner edit is what takes focus.
    auto *uf = shown<QComboBox>("edtUF");
    QCOMPARE(QAccessible::queryAccessibleInterface(uf->lineEdit())->text(QAccessible::Name),
             QStringLiteral("UF"));
}

void TestEntry::refusesInvalidFileAndThenSaveAndPrint()
{
    DialogAnswerer answerer;
    answerer.answer(QStringLiteral("&Ok"));
    TFLancamentoProposta *w
        = open(readFile(fixturePath(QStringLiteral("proposta_invalida.txt"))), &answerer);
    // The load raised only the queued information dialog, nothing else.
    QVERIFY(answerer.errors.isEmpty());
    QCOMPARE(answerer.records.size(), 1);
    QCOMPARE(answerer.last().title, QStringLiteral("Informação"));
    QVERIFY2(answerer.last().text.startsWith(
                 QStringLiteral("O formato do arquivo informado é inválido. Erro: ")),
             qPrintable(answerer.last().text));
    // The window stays open on an invalid file but the session remembers the file is invalid.
    QVERIFY(w->session().isInvalidFile());

    // The controls were never filled, so no participant check applies.
    const QByteArray before = readFile(m_fixture.path());
    // Both Ctrl+S (save) and Ctrl+I (print) are refused with the same message; one OK is queued
    // per key because each raises its own dialog.
    for (Qt::Key key : {Qt::Key_S, Qt::Key_I}) {
        answerer.answer(QStringLiteral("OK"));
        QTest::keyClick(w, key, Qt::ControlModifier);
        QVERIFY2(answerer.waitDone(), qPrintable(answerer.last().text));
        QCOMPARE(answerer.last().title, QStringLiteral("Ofertix"));
        QCOMPARE(answerer.last().text,
                 QStringLiteral("O formato do arquivo informado é inválido."));
    }
    // The refused save left the file on disk byte for byte as it was.
    QCOMPARE(readFile(m_fixture.path()), before);
}

void TestEntry::itemsAboveTheFirstLotAreRefused()
{
    DialogAnswerer answerer;
    answerer.answer(QStringLiteral("&Ok"));
    TFLancamentoProposta *w = open("A|1|Solto|1|||UN||||1|1|\r\n" + oneLot(), &answerer);
    QVERIFY(w->session().isInvalidFile());
    QVERIFY2(answerer.last().text.contains(QStringLiteral("Linha 1")),
             qPrintable(answerer.last().text));
}

void TestEntry::aCutFileIsRefused()
{
    // The body's file cut inside its last item, as a copy that did not finish leaves it.
    QByteArray cut = oneLot();
    // Chopping 8 bytes removes "||2|9|\r\n", so the fourth record, item 2, ends after its unit
    // field with no line end.
    cut.chop(8);
    DialogAnswerer answerer;
    answerer.answer(QStringLiteral("&Ok"));
    TFLancamentoProposta *w = open(cut, &answerer);
    // The load must raise no dialog other than the queued one.
    QVERIFY2(answerer.errors.isEmpty(), qPrintable(answerer.errors.join(u'\n')));
    QCOMPARE(answerer.last().text,
             QStringLiteral("O formato do arquivo informado é inválido. Erro: Linha 4: o "
                            "arquivo parece cortado; o último registro está incompleto."));
    QVERIFY(w->session().isInvalidFile());
}

// Opens the brand cell of the first row by typing into whatever has focus, then Return commits the
// editor, giving the proposal one undoable change.
void TestEntry::typeBrand(const QString &brand)
{
    QTableView *view = gridView();
    view->setFocus();
    view->setCurrentIndex(
        view->model()->index(0, ItemsGridModel::columnOfField(ItemField::DS_MARCA)));
    typeText(nullptr, brand);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
}

void TestEntry::boxUndoesItsOwnTypingFirst_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("typed");
    // display is the box's text after typing, e.g. the date box shows "31/12/2027" for the digits
    // "31122027".
    QTest::addColumn<QString>("display"); // what the box shows of it
    QTest::newRow("participant's name") << "edtNmFornecedor" << " Acme" << "Fornecedor Acme";
    QTest::newRow("validity date") << "edtValidade" << "31122027" << "31/12/2027";
    QTest::newRow("observations") << "mmObs" << " Entrega" << "Obs Entrega";
    QTest::newRow("find box") << "edtLocalizar" << "caneta" << "caneta";
}

void TestEntry::boxUndoesItsOwnTypingFirst()
{
    QFETCH(QString, box);
    QFETCH(QString, typed);
    QFETCH(QString, display);
    // The brand typed next is the proposal change that must survive the box's own undo and redo.
    TFLancamentoProposta *w = m_fixture.open(oneLot(), nullptr, true);
    typeBrand(QStringLiteral("Marca"));
    QCOMPARE(firstBrand(), QStringLiteral("Marca"));

    QWidget *target = shown<QWidget>(box.toLatin1().constData());
    // A memo is read as plain text and a line edit as displayText, so a date box is compared with
    // its mask's separators.
    const auto boxText = [target] {
        if (auto *memo = qobject_cast<QPlainTextEdit *>(target))
            return memo->toPlainText();
        return static_cast<QLineEdit *>(target)->displayText();
    };
    // The text before typing is where the box's own undo must end up.
    const QString before = boxText();
    target->setFocus();
    // Typed after the box's text; a date box's blanks are typed over from the start.
    if (auto *memo = qobject_cast<QPlainTextEdit *>(target))
        memo->moveCursor(QTextCursor::End);
    else if (auto *date = qobject_cast<DateEdit *>(target))
        date->setCursorPosition(0);
    else
        static_cast<QLineEdit *>(target)->end(false);
    // Typed into the focused box, which now holds the cursor where the branch above placed it.
    typeText(nullptr, typed);
    QCOMPARE(boxText(), display);
    // The box's own typing goes and comes back first, in as many steps as the box keeps of it
    // (a date box one for each part of the date); the proposal's change stays.
    const auto keyUntil = [&](Qt::Key k, const QString &text) {
        for (int i = 0; i < 8 && boxText() != text; ++i)
            QTest::keyClick(QApplication::focusWidget(), k, Qt::ControlModifier);
        return boxText();
    };
    const auto key = [](Qt::Key k) {
        QTest::keyClick(QApplication::focusWidget(), k, Qt::ControlModifier);
    };
    // Undo, redo, undo again: the box's typing goes, comes back, and goes, while the brand stored
    // earlier stays untouched.
    QCOMPARE(keyUntil(Qt::Key_Z, before), before);
    QCOMPARE(keyUntil(Qt::Key_Y, display), display);
    QCOMPARE(keyUntil(Qt::Key_Z, before), before);
    QCOMPARE(firstBrand(), QStringLiteral("Marca"));
    // Nothing of the box's own is left: the key undoes the proposal's last change.
    key(Qt::Key_Z);
    QCOMPARE(firstBrand(), QString());
    // Undoing a proposal change must leave focus in the box the key was pressed in.
    QCOMPARE(QApplication::focusWidget(), target);
    // The only change to the proposal was the brand, now undone, so the session is back to
    // unmodified.
    QVERIFY(!w->session().isModified());
}

void TestEntry::boxShownByUndoHasNoTypingToUndo()
{
    TFLancamentoProposta *w = m_fixture.open(oneLot(), nullptr, true);
    typeBrand(QStringLiteral("Marca"));
    auto *validity = shown<QLineEdit>("edtValidade");
    validity->setFocus();
    validity->setCursorPosition(0);
    typeText(nullptr, QStringLiteral("31122027"));
    QCOMPARE(w->session().values().dtValidade, QStringLiteral("31/12/2027"));
    // Ctrl+L empties the brand and the date: the box shows what the proposal holds, which is
    // no typing of its own.
    QTest::keyClick(w, Qt::Key_L, Qt::ControlModifier);
    QCOMPARE(firstBrand(), QString());
    // The box now shows what the proposal holds, not the date that was typed.
    QVERIFY(validity->displayText() != QStringLiteral("31/12/2027"));
    validity->setFocus();
    // Because the box's text came from the proposal, the box has no typing of its own, so the undo
    // brings back both the brand and the date.
    QTest::keyClick(validity, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(firstBrand(), QStringLiteral("Marca"));
    QCOMPARE(validity->displayText(), QStringLiteral("31/12/2027"));
    // Nor is the date the undo put back: redo goes to the proposal too.
    QTest::keyClick(validity, Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(firstBrand(), QString());
    QVERIFY(validity->displayText() != QStringLiteral("31/12/2027"));
}

void TestEntry::lotKeys_data()
{
    // false opens oneLot, whose single lot is 9; true opens the threeLots fixture.
    QTest::addColumn<bool>("threeLotFile");
    QTest::addColumn<QList<int>>("keys");
    // Lot shown after each key, and the buttons first/prior/next/last as "1111".
    QTest::addColumn<QStringList>("lots");
    QTest::addColumn<QStringList>("buttons");

    // F5, F6, F7 and F8 go to the first, prior, next and last lot; with one lot every key stays on
    // 9 and only the button states change.
    QTest::newRow("one lot") << false << QList<int>{Qt::Key_F7, Qt::Key_F6, Qt::Key_F6}
                             << QStringList{"9", "9", "9"} << QStringList{"1100", "0011", "0011"};
    // From lot 1: next twice to 3, next again stays on 3, prior to 2, last to 3, first twice stays
    // on 1, prior stays on 1; at lot 3 first and prior are enabled, at lot 1 next and last.
    QTest::newRow("three lots")
        << true
        << QList<int>{Qt::Key_F7,
                      Qt::Key_F7,
                      Qt::Key_F7,
                      Qt::Key_F6,
                      Qt::Key_F8,
                      Qt::Key_F5,
                      Qt::Key_F5,
                      Qt::Key_F6}
        << QStringList{"2", "3", "3", "2", "3", "1", "1", "1"}
        << QStringList{"1111", "1111", "1100", "1111", "1100", "0011", "0011", "0011"};
}

void TestEntry::lotKeys()
{
    QFETCH(bool, threeLotFile);
    QFETCH(QList<int>, keys);
    QFETCH(QStringList, lots);
    QFETCH(QStringList, buttons);

    TFLancamentoProposta *w = threeLotFile ? openFixture(threeLots) : open(oneLot());
    // Right after loading all four buttons are enabled; they reflect the ends only after a lot key
    // moves the grid.
    QCOMPARE(lotButtons(), QStringLiteral("1111"));
    for (int i = 0; i < keys.size(); ++i) {
        QTest::keyClick(w, Qt::Key(keys.at(i)));
        // The lot is compared as a number, so the expected strings need no padding.
        QCOMPARE(lotShown(), QString::number(lots.at(i).toInt()));
        QCOMPARE(lotButtons(), buttons.at(i));
        // Every move shows the lot's first item by code.
        if (shownItems()->rowCount() > 0)
            QCOMPARE(shown<QPlainTextEdit>("mmDescricao")->toPlainText(),
                     shownItems()->itemAt(0).DS_ITEM);
    }
}

void TestEntry::clearingWipesEveryLot()
{
    TFLancamentoProposta *w = openFixture(discount);
    const Proposal &proposal = w->session().proposal();
    // Moves to the next lot first, so the check below proves clearing keeps the lot that is shown
    // rather than going back to the first.
    QTest::keyClick(w, Qt::Key_F7);
    const QString lot = lotShown();
    auto *observations = shown<QPlainTextEdit>("mmObs");
    auto *validity = shown<DateEdit>("edtValidade");
    auto *deadline = shown<DateEdit>("edtProposta");
    auto *letterhead = shown<QCheckBox>("chkTimbrado");
    // Observations, both dates and the letterhead box get values the clear must wipe.
    observations->setPlainText(QStringLiteral("observação"));
    validity->setDateText(QStringLiteral("01/02/2027"));
    deadline->setDateText(QStringLiteral("03/02/2027"));
    letterhead->setChecked(true);
    const QString participant = w->session().values().nmFornecedor;
    // The unit values before clearing; under discount pricing they belong to the body and must
    // survive.
    std::vector<RealValue> unitValues;
    for (const ItemRow &row : proposal.items)
        unitValues.push_back(row.VL_UNITARIO);

    // Ctrl+L clears every lot, not just the shown one, as the loop over all items shows.
    QTest::keyClick(w, Qt::Key_L, Qt::ControlModifier);
    QCOMPARE(lotShown(), lot);
    // Discount pricing: the body's unit values stay, with their totals; the discounts go.
    for (size_t id = 0; id < proposal.items.size(); ++id) {
        const ItemRow &row = proposal.items.at(id);
        QCOMPARE(row.DS_MARCA, QString());
        QCOMPARE(row.VL_UNITARIO, unitValues.at(id));
        // Each total is worked out again as quantity × the kept unit value.
        QCOMPARE(row.VL_TOTAL, RealValue(*ProposalRules::quantityOf(row) * *unitValues.at(id)));
        QCOMPARE(row.PERC_DESC, RealValue(0.0));
        QCOMPARE(row.VLR_DESC, RealValue(0.0));
    }
    // The grid shows them: "Adesivo" at R$ 3,0000.
    QCOMPARE(gridView()
                 ->model()
                 ->index(1, ItemsGridModel::columnOfField(ItemField::VL_UNITARIO))
                 .data()
                 .toString(),
             QStringLiteral("R$ 3,0000"));
    QVERIFY(observations->toPlainText().isEmpty());
    QVERIFY(validity->dateText().isEmpty());
    QVERIFY(deadline->dateText().isEmpty());
    QVERIFY(!letterhead->isChecked());
    // The participant's name is not among what the clear touches.
    QCOMPARE(w->session().values().nmFornecedor, participant);
}

void TestEntry::clearingWithABadQuantity_data()
{
    QTest::addColumn<int>("badLot");
    QTest::newRow("in the lot shown") << 2;
    QTest::newRow("in another lot") << 3;
}

void TestEntry::clearingWithABadQuantity()
{
    QFETCH(int, badLot);
    // A minimal C record followed by three lots; item codes are the lot number with 1 or 2
    // appended, e.g. 21 and 22 in lot 2.
    QByteArray file = "C|00000123|F|00000000000000|||||||||||||||||||||\r\n";
    for (int lot = 1; lot <= 3; ++lot) {
        const QByteArray n = QByteArray::number(lot);
        file += "H|Pregao|2027|4|" + n + "|Lote|D|0|\r\n";
        // The first item of badLot gets the unreadable quantity "1,2,3"; the others get 2 × 5 = 10
        // or, next line, 3 × 5 = 15.
        file += "A|" + n + "1|Item|" + (lot == badLot ? "1,2,3" : "2") + "|5|10|UN|M||||" + n
                + "|\r\n";
        file += "A|" + n + "2|Item|3|5|15|UN|M||||" + n + "|\r\n";
    }
    TFLancamentoProposta *w = open(file);
    DialogAnswerer answerer;
    // With the bad item in lot 2, the error shows once when F7 brings lot 2 up and once more after
    // the clear; for lot 3 nothing is expected.
    if (badLot == 2) {
        // The lot's bad quantity is told as the lot shows, before and after clearing.
        answerer.answer(QStringLiteral("&Ok"));
        answerer.answer(QStringLiteral("&Ok"));
    }
    QTest::keyClick(w, Qt::Key_F7);
    // QTRY waits until any error dialog has closed and the window is active again, so Ctrl+L
    // reaches it.
    QTRY_VERIFY(w->isActiveWindow());
    QTest::keyClick(w, Qt::Key_L, Qt::ControlModifier);
    QVERIFY(answerer.waitDone());

    // Every lot cleared, the grid on the lot that was shown.
    QCOMPARE(lotShown(), QStringLiteral("2"));
    // Lot 2 shows its two items, codes 21 and 22.
    QCOMPARE(shownItems()->rowCount(), 2);
    QCOMPARE(shownItems()->itemAt(0).NO_LOTE, 2);
    // Every item in every lot, the unreadable one included, ends with no brand, unit value 0 and
    // total 0.
    for (const ItemRow &row : w->session().proposal().items) {
        QCOMPARE(row.DS_MARCA, QString());
        QCOMPARE(row.VL_UNITARIO, RealValue(0.0));
        QCOMPARE(row.VL_TOTAL, RealValue(0.0));
    }
    QCOMPARE(grid()->footerTotalText(), QStringLiteral("R$ 0,00"));
}

void TestEntry::totalsFollowQuantityAndUnitValue_data()
{
    QTest::addColumn<QByteArray>("quantity");
    QTest::addColumn<QByteArray>("unit");
    QTest::addColumn<double>("total");
    QTest::addColumn<QString>("footer");
    QTest::newRow("10 x 2,5") << QByteArray("000000000010,0000") << QByteArray("2,5") << 25.0
                              << "R$ 25,00";
    QTest::newRow("1.234,5 x 2") << QByteArray("1.234,5000") << QByteArray("2") << 2469.0
                                 << "R$ 2.469,00";
    QTest::newRow("1.000.000 x 2")
        << QByteArray("1.000.000,0000") << QByteArray("2") << 2000000.0 << "R$ 2.000.000,00";
    // 3 × 0,3333 is stored unrounded as 0,9999, while the footer rounds it to two decimals, "R$
    // 1,00".
    QTest::newRow("3 x 0,3333") << QByteArray("3") << QByteArray("0,3333") << 0.9999 << "R$ 1,00";
    // A missing unit value becomes 0; a stale total from the file is worked out again.
    QTest::newRow("no unit value") << QByteArray("5") << QByteArray() << 0.0 << "R$ 0,00";
}

void TestEntry::totalsFollowQuantityAndUnitValue()
{
    QFETCH(QByteArray, quantity);
    QFETCH(QByteArray, unit);
    QFETCH(double, total);
    QFETCH(QString, footer);
    // Lot 2 is never shown: its totals are worked out all the same.
    TFLancamentoProposta *w = open("C|00000123|F|00000000000000|||||||||||||||||||||\r\n"
                                   "H|Pregao|2027|4|1|Um|D|0|\r\n"
                                   "A|1|Item|"
                                   + quantity + "|" + unit
                                   + "|999|UN||||1|1|\r\n"
                                     "H|Pregao|2027|4|2|Dois|D|0|\r\n"
                                     "A|2|Item|"
                                   + quantity + "|" + unit + "|999|UN||||2|2|\r\n");
    QVERIFY(!w->session().isInvalidFile());
    const std::vector<ItemRow> &items = w->session().proposal().items;
    for (size_t id = 0; id < 2; ++id) {
        QVERIFY(items.at(id).VL_TOTAL.has_value());
        QCOMPARE(*items.at(id).VL_TOTAL, total);
        // value_or(-1) turns a missing unit into a failure, so the unit must be present and not
        // negative.
        QCOMPARE(items.at(id).VL_UNITARIO.value_or(-1) >= 0, true);
    }
    QCOMPARE(grid()->footerTotalText(), footer);
}

void TestEntry::badQuantityReachesTheErrorDialog()
{
    DialogAnswerer answerer;
    answerer.answer(QStringLiteral("&Ok"));
    // Only item 1 has the unreadable quantity; item 2 of the same lot has 4 × 2.
    open("C|00000123|F|00000000000000|||||||||||||||||||||\r\n"
         "H|Pregao|2027|4|1|Um|D|0|\r\n"
         "A|1|Item|1,2,3|2|0|UN||||1|1|\r\n"
         "A|2|Item|4|2|0|UN||||2|1|\r\n",
         &answerer);
    QCOMPARE(answerer.last().title, QStringLiteral("Erro"));
    // The text is the number parser's own message for the bad quantity.
    QCOMPARE(answerer.last().text, QStringLiteral("'1,2,3' is not a valid floating point value"));
    // The lot is shown with the other totals worked out.
    QCOMPARE(shownItems()->rowCount(), 2);
    // The bad item does not stop the others: item 2's total is worked out as 4 × 2 = 8.
    QCOMPARE(shownItems()->itemAt(1).VL_TOTAL, RealValue(8.0));
}

void TestEntry::badQuantityIsToldOnceTheCellIsClosed()
{
    DialogAnswerer answerer;
    // The load raises the same error dialog once, as lot 1 is shown.
    answerer.answer(QStringLiteral("&Ok")); // as the lot shows
    open("C|00000123|F|00000000000000|||||||||||||||||||||\r\n"
         "H|Pregao|2027|4|1|Um|D|0|\r\n"
         "A|1|Item|1,2,3|2|0|UN||||1|1|\r\n",
         &answerer);
    QVERIFY(answerer.waitDone());
    QTableView *view = gridView();
    view->setFocus();
    view->setCurrentIndex(
        view->model()->index(0, ItemsGridModel::columnOfField(ItemField::VL_UNITARIO)));
    // Typing opens the unit value editor of the item whose quantity cannot be read.
    typeText(nullptr, QStringLiteral("3"));
    QVERIFY(grid()->isEditing());

    // The item's total cannot be worked out as the value is stored: the error dialog comes
    // once the cell's editor is closed, not from inside its commit.
    bool editingWhenTold = true;
    // Polls every 5 ms for a modal dialog and records whether the grid was still editing when it
    // appeared. editingWhenTold starts true, so the check below also fails if no dialog is ever
    // seen.
    QTimer watch;
    watch.setInterval(5);
    connect(&watch, &QTimer::timeout, this, [&] {
        if (QApplication::activeModalWidget()) {
            editingWhenTold = grid()->isEditing();
            watch.stop();
        }
    });
    watch.start();
    // Queued before Return, since committing the cell raises the dialog.
    answerer.answer(QStringLiteral("&Ok"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QVERIFY(answerer.waitDone());
    QCOMPARE(answerer.last().title, QStringLiteral("Erro"));
    QCOMPARE(answerer.last().text, QStringLiteral("'1,2,3' is not a valid floating point value"));
    QVERIFY(!editingWhenTold);
    // The unit value is stored even though the total could not follow.
    QCOMPARE(shownItems()->itemAt(0).VL_UNITARIO, RealValue(3.0));
    QVERIFY(!grid()->isEditing());
}

void TestEntry::typedValueSetsTotalAndFooter()
{
    open(oneLot());
    QTableView *view = gridView();
    const int unit = ItemsGridModel::columnOfField(ItemField::VL_UNITARIO);
    view->setFocus();
    view->setCurrentIndex(view->model()->index(0, unit));
    // Into item 1, quantity 10, so its total becomes 10 × 2,5 = 25.
    typeText(nullptr, QStringLiteral("2,5"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // QTRY because the total may be worked out after the editor has committed.
    QTRY_COMPARE(shownItems()->itemAt(0).VL_TOTAL, RealValue(25.0));
    // 1.234,5 x 2 from the file, and 10 x 2,5 typed.
    QCOMPARE(shownItems()->itemAt(1).VL_TOTAL, RealValue(2469.0));
    // The footer adds both totals: 25 + 2469 = 2494.
    QCOMPARE(grid()->footerTotalText(), QStringLiteral("R$ 2.494,00"));
}

void TestEntry::typedAsABrazilianWrites_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<double>("unit");
    QTest::newRow("thousands and decimals") << "1.234,50" << 1234.5;
    QTest::newRow("thousands") << "12.000" << 12000.0;
    QTest::newRow("currency") << "R$ 45,00" << 45.0;
    QTest::newRow("leading comma") << ",5" << 0.5;
    // A space between thousands and hundreds is accepted as a thousands mark.
    QTest::newRow("space as thousands mark") << "1 234,50" << 1234.5;
}

void TestEntry::typedAsABrazilianWrites()
{
    QFETCH(QString, typed);
    QFETCH(double, unit);
    open(oneLot());
    QTableView *view = gridView();
    view->setFocus();
    view->setCurrentIndex(
        view->model()->index(0, ItemsGridModel::columnOfField(ItemField::VL_UNITARIO)));
    // The first character opens the cell's editor on the focused cell; the rest then go straight
    // into that editor.
    typeText(nullptr, typed.left(1)); // opens the cell
    QTest::keyClicks(QApplication::focusWidget(), typed.mid(1));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // Quantity 10: what is stored, and the total and footer that follow from it.
    QCOMPARE(shownItems()->itemAt(0).VL_UNITARIO, RealValue(unit));
    QCOMPARE(shownItems()->itemAt(0).VL_TOTAL, RealValue(unit * 10));
    // The footer adds item 2's 2469 to the typed item's total, formatted by the current locale
    // with two decimals; e.g. 1.234,50 gives 12345 + 2469 = "R$ 14.814,00".
    QCOMPARE(grid()->footerTotalText(),
             QStringLiteral("R$ ") + QLocale().toString(unit * 10 + 2469, 'f', 2));
}

void TestEntry::typedUnderAnEnglishDesktop_data()
{
    QTest::addColumn<QString>("typed");
    // unit is 0 for a text that has two readings and must be refused.
    QTest::addColumn<double>("unit"); // 0: refused
    QTest::newRow("Brazilian thousands and cents") << "1.234,50" << 1234.5;
    QTest::newRow("Brazilian decimals") << "45,5" << 45.5;
    QTest::newRow("Brazilian money") << "R$ 12,00" << 12.0;
    QTest::newRow("English decimals") << "12.50" << 12.5;
    // "1,234" and "1.234" can each be read as a thousand or as a fraction, so both are refused.
    QTest::newRow("comma and three digits") << "1,234" << 0.0;
    QTest::newRow("point and three digits") << "1.234" << 0.0;
}

// A computer set to English: the Brazilian forms are read as a Brazilian means them, and a
// text that reads as two numbers stays in its cell with its message, never stored as either.
void TestEntry::typedUnderAnEnglishDesktop()
{
    QFETCH(QString, typed);
    QFETCH(double, unit);
    // The default locale is the one the grid reads typed numbers by; the guard puts Portuguese
    // (Brazil) back however the test ends, including an early return or a failed check.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const auto brazilianAgain
        = qScopeGuard([] { QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil)); });
    open(oneLot());
    QTableView *view = gridView();
    view->setFocus();
    view->setCurrentIndex(
        view->model()->index(0, ItemsGridModel::columnOfField(ItemField::VL_UNITARIO)));
    // Kept to prove a refused text leaves the stored value as it was.
    const RealValue before = shownItems()->itemAt(0).VL_UNITARIO;
    typeText(nullptr, typed.left(1)); // opens the cell
    QTest::keyClicks(QApplication::focusWidget(), typed.mid(1));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    const ItemRow &item = shownItems()->itemAt(0);
    // Accepted texts are stored and the total follows from quantity 10; the refusal checks below
    // apply only to the refused rows.
    if (unit > 0) {
        QCOMPARE(item.VL_UNITARIO, RealValue(unit));
        QCOMPARE(item.VL_TOTAL, RealValue(unit * 10));
        return;
    }
    // The refusal message is a label inside the grid view, looked up by its object name.
    auto *refusal = view->findChild<QLabel *>(QStringLiteral("lblValorRecusado"));
    QVERIFY(refusal && refusal->isVisible());
    QVERIFY2(refusal->text().contains(QStringLiteral("tem duas leituras")),
             qPrintable(refusal->text()));
    auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    QVERIFY(editor);
    // The editor stays open with the text as typed, so the user can correct it.
    QCOMPARE(editor->text(), typed);
    QCOMPARE(item.VL_UNITARIO, before);
    // Nothing reached the proposal.
    QVERIFY(!m_fixture.window()->session().isModified());
    // Escape closes the editor that the refusal left open.
    QTest::keyClick(editor, Qt::Key_Escape);
}

void TestEntry::openCellSurvivesLotKey()
{
    TFLancamentoProposta *w = openFixture(threeLots);
    QTableView *view = gridView();
    const int brand = ItemsGridModel::columnOfField(ItemField::DS_MARCA);
    view->setFocus();
    // The brand cell of the first row of lot 1, left open in its editor after typing.
    view->setCurrentIndex(view->model()->index(0, brand));
    typeText(nullptr, QStringLiteral("Acme"));
    // The item's id is taken before the lot changes, because row 0 then belongs to another lot.
    const int id = shownItems()->itemIdAt(0);
    // F7 changes the lot while the editor is open; the typed brand must be committed to the item
    // it was typed into.
    QTest::keyClick(w, Qt::Key_F7);
    QCOMPARE(w->session().proposal().items.at(size_t(id)).DS_MARCA, QStringLiteral("Acme"));
}

void TestEntry::gridShowsEveryValue_data()
{
    QTest::addColumn<bool>("discount");
    QTest::newRow("unit-value pricing") << false;
    QTest::newRow("discount pricing") << true;
}

void TestEntry::gridShowsEveryValue()
{
    QFETCH(bool, discount);
    // A lot longer than the grid, with the largest values a body's file is likely to bring,
    // saved once: a saved file pads every text to its field's width.
    QByteArray body = "C|00000123|F|00000000000000|||||||||||||||||||||\r\n"
                      "H|Pregao|2027|4|1|Lote|D|"
                      + QByteArray(discount ? "1" : "0") + "|\r\n";
    // Each text holds description, quantity, unit value, an empty total, unit, brand, percent and
    // reduction; the record adds its own number and lot 1.
    const char *const rows[] = {
        "Caneta esferográfica azul de ponta fina|10.000.000,0000|99,9999||Milheiro|Marca "
        "Comercial Ltda|100,0000|999999,9999",
        "Papel A4|1.000.000,0000|999,9999||Caixa|Pilão|12,5000|0,3125",
        "Cadeira|1.000,0000|999999,9999||UN|Acme|99,9999999|1,0000",
    };
    // Thirty items, more rows than the grid can show; code % 3 picks the row, so codes 3, 6, … 30
    // get the first text, 1, 4, … 28 the second and 2, 5, … 29 the third.
    for (int code = 1; code <= 30; ++code) {
        const QByteArray n = QByteArray::number(code);
        // The literal is UTF-8 in the source, while the file bytes are Latin-1, so each text is
        // converted before it is added.
        body += "A|" + n + "|" + QString::fromUtf8(rows[code % 3]).toLatin1() + "|" + n + "|1|\r\n";
    }
    Proposal read;
    QBuffer buffer(&body);
    buffer.open(QIODevice::ReadOnly);
    // The body's bytes are read and then written back by proposalBytes, so the window opens a file
    // padded as a save writes it.
    readProposal(buffer, read);
    open(proposalBytes(read));
    QCOMPARE(grid()->window()->size(), QSize(846, 680)); // as the window always opens
    QTableView *view = gridView();
    // Thirty rows must overflow the grid, so the vertical scroll bar appears; the events that
    // follow let the columns settle.
    QTRY_VERIFY(view->verticalScrollBar()->isVisible());
    QApplication::processEvents();

    // Every caption and every value can be read whole; the description and the brand, whose
    // texts have no bound, show theirs without the file's padding; all of it within the grid.
    const QFontMetricsF cellFont(view->font());
    // A cell's text loses the focus frame margin plus one pixel on each side.
    const int cellMargins
        = 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1);
    const QHeaderView *header = view->horizontalHeader();
    const int headerMargins
        = 2 * view->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    int shownWidth = 0;
    // Only shown columns count, so value pricing's hidden discount columns are skipped.
    for (int column = 0; column < view->model()->columnCount(); ++column) {
        if (view->isColumnHidden(column))
            continue;
        const int width = view->columnWidth(column);
        shownWidth += width;
        const QString caption = view->model()->headerData(column, Qt::Horizontal).toString();
        QVERIFY2(QFontMetricsF(header->font()).horizontalAdvance(caption) + headerMargins <= width,
                 qPrintable(caption));
        for (int row = 0; row < view->model()->rowCount(); ++row) {
            const QString text = view->model()->index(row, column).data().toString();
            // Every value is shown without the padding the saved file carries.
            QCOMPARE(text, text.trimmed());
            const ItemField field = ItemsGridModel::fieldOfColumn(column);
            // Description and brand have no width bound, so only their padding is checked, not
            // whether they fit.
            if (field == ItemField::DS_ITEM || field == ItemField::DS_MARCA)
                continue;
            QVERIFY2(cellFont.horizontalAdvance(text) + cellMargins <= width,
                     qPrintable(caption + QStringLiteral(": ") + text));
        }
    }
    // The shown columns together fit the viewport, so no sideways scrolling is needed.
    QVERIFY(shownWidth <= view->viewport()->width());
    // So is the footer's sum of the lot, beside its caption.
    auto *total = shown<QLabel>("lblSomaValorTotal");
    auto *totalCaption = shown<QLabel>("lblTotalLote");
    // Ten items each of 10.000.000 × 99,9999 = 999.999.000, 1.000.000 × 999,9999 = 999.999.900 and
    // 1.000 × 999999,9999 = 999.999.999,9 sum to 29.999.988.999.
    QCOMPARE(total->text(), QStringLiteral("R$ 29.999.988.999,00"));
    for (const QLabel *label : {total, totalCaption}) {
        // Each label is wide enough for its whole text and ends inside its parent.
        QVERIFY2(label->sizeHint().width() <= label->width(), qPrintable(label->text()));
        QVERIFY(label->geometry().right() < label->parentWidget()->width());
    }
    // The caption ends before the sum begins, so the two do not overlap.
    QVERIFY(totalCaption->geometry().right() < total->geometry().left());
    // Unit, description and brand stay as the file has them.
    QCOMPARE(shownItems()->itemAt(0).UN_MEDIDA.size(), fieldInfo(ItemField::UN_MEDIDA).size);
}

void TestEntry::reportOrderFollowsHeaders()
{
    TFLancamentoProposta *w = openFixture(threeLots);
    const ProposalSession &session = w->session();
    QHeaderView *header = gridView()->horizontalHeader();
    // Clicks 5 pixels into the column's header section, inside it whatever its width.
    auto click = [&](ItemField field) {
        const int column = ItemsGridModel::columnOfField(field);
        const QPoint at(header->sectionViewportPosition(column) + 5, 5);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    };
    QVERIFY(session.reportOrder().isEmpty());
    // A click on the brand's header does not give a report order; the order stays empty.
    click(ItemField::DS_MARCA);
    QVERIFY(session.reportOrder().isEmpty());
    click(ItemField::DS_ITEM);
    // Each later click replaces the order, and NO_LOTE always comes first.
    QCOMPARE(session.reportOrder(), QStringLiteral("NO_LOTE;DS_ITEM"));
    click(ItemField::CD_LCTO);
    QCOMPARE(session.reportOrder(), QStringLiteral("NO_LOTE;CD_LCTO"));
    click(ItemField::CD_ITEM);
    QCOMPARE(session.reportOrder(), QStringLiteral("NO_LOTE;CD_ITEM"));

    // The report sees every lot, ordered within each lot, with the accented modality.
    const ReportData data = w->prepareReport();
    QCOMPARE(int(data.rows.size()), int(session.proposal().items.size()));
    for (size_t i = 1; i < data.rows.size(); ++i) {
        const auto &a = data.rows[i - 1];
        const auto &b = data.rows[i];
        // After the last header click rows run by lot, then by CD_ITEM within each lot.
        QVERIFY(a.NO_LOTE < b.NO_LOTE || (a.NO_LOTE == b.NO_LOTE && a.CD_ITEM <= b.CD_ITEM));
    }
    // The file's "Pregao" reaches the report as "Pregão".
    QCOMPARE(data.gTpModalidade, QStringLiteral("Pregão"));
}

void TestEntry::closingWithChanges_data()
{
    QTest::addColumn<bool>("typed");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("closed");
    QTest::addColumn<bool>("saved");
    // Without changes no question is asked and the window closes without saving.
    QTest::newRow("no changes") << false << "" << true << false;
    QTest::newRow("Sim") << true << "&Sim" << true << true;
    QTest::newRow("Não") << true << "&Não" << true << false;
    QTest::newRow("Cancelar") << true << "&Cancelar" << false << false;
}

void TestEntry::closingWithChanges()
{
    QFETCH(bool, typed);
    QFETCH(QString, answer);
    QFETCH(bool, closed);
    QFETCH(bool, saved);
    // A registered participant and both dates: a save asks nothing.
    TFLancamentoProposta *w
        = open("C|00000123|F|00000000000000||||||||por Item||||||||31/12/2027|15/01/2028||||||\r\n"
               "H|Pregao|2027|4|9|Único|Desc|0|\r\n"
               "A|1|Item um|10|2|20|UN||||1|9|\r\n");
    const QString path = m_fixture.path();
    if (typed) {
        QTableView *view = gridView();
        view->setFocus();
        view->setCurrentIndex(
            view->model()->index(0, ItemsGridModel::columnOfField(ItemField::DS_MARCA)));
        // The brand stays in the cell's open editor, so closing must first commit it to count as a
        // change.
        typeText(nullptr, QStringLiteral("Acme")); // still open in the cell
    }

    DialogAnswerer answerer;
    // The save question is answered first; after &Sim the save's success message needs its own OK.
    if (!answer.isEmpty())
        answerer.answer(answer);
    if (saved)
        answerer.answer(QStringLiteral("OK")); // "Arquivo exportado com sucesso."
    // Ctrl+F4 closes the window, asking about unsaved changes first.
    QTest::keyClick(w, Qt::Key_F4, Qt::ControlModifier);
    QVERIFY2(answerer.waitDone(), qPrintable(answerer.errors.join(u'\n')));
    if (!answer.isEmpty()) {
        QCOMPARE(answerer.records.first().text,
                 QStringLiteral("Deseja salvar as alterações da proposta?"));
        QCOMPARE(answerer.records.first().buttons, (QStringList{"&Sim", "&Não", "&Cancelar"}));
    } else {
        QVERIFY(answerer.records.isEmpty());
    }
    // A closed window may already be deleted, so either a null window or a hidden one counts as
    // closed.
    QTRY_COMPARE(!m_fixture.window() || !m_fixture.window()->isVisible(), closed);
    // Only a save puts the typed brand into the file on disk.
    QCOMPARE(readFile(path).contains("Acme"), saved);
}

void TestEntry::focusCell(int row, ItemField field)
{
    QTableView *view = gridView();
    view->setFocus();
    // Row is a row of the view as shown, which may be filtered, so a row and an item code can
    // differ.
    view->setCurrentIndex(view->model()->index(row, ItemsGridModel::columnOfField(field)));
    // QTRY because the view may take focus only after pending events run.
    QTRY_VERIFY(view->hasFocus());
}

QList<int> TestEntry::shownCodes() const
{
    // The view's model is a proxy over the grid's ItemsGridModel, which holds the lot's items;
    // each shown row is mapped to its source row to read the item code.
    const auto *proxy = qobject_cast<const QAbstractProxyModel *>(gridView()->model());
    QList<int> codes;
    for (int row = 0; row < proxy->rowCount(); ++row) {
        const int sourceRow = proxy->mapToSource(proxy->index(row, 0)).row();
        codes << int(*shownItems()->itemAt(sourceRow).CD_ITEM);
    }
    return codes;
}

void TestEntry::selectionFilledByOnePaste_data()
{
    QTest::addColumn<int>("column"); // an ItemField
    QTest::addColumn<QString>("extend");
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QVariant>("stored");
    QTest::newRow("brands, Shift+Down") << int(ItemField::DS_MARCA) << "keys"
                                        << "Acme" << QVariant(QStringLiteral("Acme"));
    QTest::newRow("brands, Shift+Page Down") << int(ItemField::DS_MARCA) << "page"
                                             << "Acme" << QVariant(QStringLiteral("Acme"));
    // A value copied from a spreadsheet, with currency sign, thousands mark and a trailing line
    // end, must still be read as 1234,5.
    QTest::newRow("unit values, Shift+click") << int(ItemField::VL_UNITARIO) << "click"
                                              << "R$ 1.234,5\r\n"
                                              << QVariant(1234.5);
}

void TestEntry::selectionFilledByOnePaste()
{
    QFETCH(int, column);
    QFETCH(QString, extend);
    QFETCH(QString, pasted);
    QFETCH(QVariant, stored);
    const auto field = ItemField(column);
    // The lot starts with pricedLots' values, so what the paste and the undo must change or
    // restore is known.
    TFLancamentoProposta *w = m_fixture.open(pricedLots(), nullptr, true);
    QTableView *view = gridView();
    focusCell(0, field);
    if (extend == QLatin1String("keys")) {
        // Nine Shift+Down from row 0 select rows 0 to 9, ten cells of one column.
        for (int i = 0; i < 9; ++i)
            QTest::keyClick(view, Qt::Key_Down, Qt::ShiftModifier);
    } else if (extend == QLatin1String("page")) {
        // A page down, then back up or on to the tenth row, the selection kept throughout.
        QTest::keyClick(view, Qt::Key_PageDown, Qt::ShiftModifier);
        // A page down must jump past the next row, or the page key would not have been tested.
        QVERIFY(view->currentIndex().row() > 1);
        while (view->currentIndex().row() > 9)
            QTest::keyClick(view, Qt::Key_Up, Qt::ShiftModifier);
        while (view->currentIndex().row() < 9)
            QTest::keyClick(view, Qt::Key_Down, Qt::ShiftModifier);
    } else {
        // Scrolled into view first, since the click needs the cell's visible rectangle.
        const QModelIndex tenth = view->model()->index(9, ItemsGridModel::columnOfField(field));
        view->scrollTo(tenth);
        QTest::mouseClick(
            view->viewport(), Qt::LeftButton, Qt::ShiftModifier, view->visualRect(tenth).center());
    }
    // Ten cells in one column, with the cursor on the last one.
    QCOMPARE(view->selectionModel()->selectedIndexes().size(), 10);
    QCOMPARE(view->currentIndex().row(), 9);

    QGuiApplication::clipboard()->setText(pasted);
    // Item 11 lies just outside the selection; its value must not change.
    const QVariant eleventh = item(9, 11).value(field);
    QTest::keyClick(view, Qt::Key_V, Qt::ControlModifier);
    for (int code = 1; code <= 10; ++code)
        QCOMPARE(item(9, code).value(field), stored);
    QCOMPARE(item(9, 11).value(field), eleventh);
    // Item 4 has quantity 2, so its total is 2 × 1234,5 = 2469.
    if (field == ItemField::VL_UNITARIO)
        QCOMPARE(item(9, 4).VL_TOTAL, RealValue(2469.0));

    // The ten cells are one step back, to the proposal as it was read.
    QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(statusShown(), QStringLiteral("Desfeito: colagem."));
    QVERIFY(!w->session().isModified());
    // Back to the values read: item 1's brand and 2,5, item 2 with no brand, item 3 at 5.
    QCOMPARE(item(9, 1).DS_MARCA, QStringLiteral("Bic"));
    QCOMPARE(item(9, 1).VL_UNITARIO, RealValue(2.5));
    QCOMPARE(item(9, 2).DS_MARCA.trimmed(), QString());
    QCOMPARE(item(9, 3).VL_UNITARIO, RealValue(5.0));

    // A whole row selected, as a search shows what it found, takes the value in its current
    // cell only.
    grid()->selectTableRow(4);
    QCOMPARE(view->currentIndex().column(), ItemsGridModel::columnOfField(field));
    const ItemRow fifth = item(9, 5);
    QTest::keyClick(view, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(item(9, 5).value(field), stored);
    const ItemField other
        = field == ItemField::DS_MARCA ? ItemField::VL_UNITARIO : ItemField::DS_MARCA;
    // The row's other column keeps its value.
    QCOMPARE(item(9, 5).value(other), fifth.value(other));
    // Item 4, like item 11, is unpriced and has no brand, so after the undo its value equals item
    // 11's.
    QCOMPARE(item(9, 4).value(field), eleventh);
}

void TestEntry::fillDownAndClearAreOneStepEach()
{
    TFLancamentoProposta *w = m_fixture.open(pricedLots(), nullptr, true);
    QTableView *view = gridView();
    // Brand and unit value of the first row, down five rows below it.
    focusCell(0, ItemField::DS_MARCA);
    // Extends the selection to the unit value column beside the brand, then five rows down: rows 0
    // to 5, items 1 to 6.
    QTest::keyClick(view, Qt::Key_Right, Qt::ShiftModifier);
    for (int i = 0; i < 5; ++i)
        QTest::keyClick(view, Qt::Key_Down, Qt::ShiftModifier);
    // Ctrl+D fills the first row's brand and unit value down into the five rows below it.
    QTest::keyClick(view, Qt::Key_D, Qt::ControlModifier);
    for (int code = 2; code <= 6; ++code) {
        QCOMPARE(item(9, code).DS_MARCA, QStringLiteral("Bic"));
        QCOMPARE(item(9, code).VL_UNITARIO, RealValue(2.5));
        // Quantity 2 × 2,5 = 5 for each filled item.
        QCOMPARE(item(9, code).VL_TOTAL, RealValue(5.0));
    }
    QCOMPARE(item(9, 7).DS_MARCA.trimmed(), QString());
    QCOMPARE(item(9, 7).VL_UNITARIO, RealValue(5.0));
    // Items 1 to 6 at 5 each make 30, plus item 7's 10, giving 40; item 3's former 10 is now 5.
    QTRY_COMPARE(grid()->footerTotalText(), QStringLiteral("R$ 40,00"));

    QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
    // One undo reverses the whole fill.
    QCOMPARE(statusShown(), QStringLiteral("Desfeito: preenchimento abaixo."));
    QCOMPARE(item(9, 2).DS_MARCA.trimmed(), QString());
    QCOMPARE(item(9, 3).VL_UNITARIO, RealValue(5.0));
    // Item 4 is back to having no total.
    QCOMPARE(item(9, 4).VL_TOTAL.value_or(0.0), 0.0);
    QVERIFY(!w->session().isModified());

    // Delete over rows 1 to 3, from the description (which takes no input) to the unit value.
    focusCell(0, ItemField::DS_MARCA);
    // Rows 0 to 2 from the description column to the unit value column, replacing the selection
    // made by focusCell.
    view->selectionModel()->select(
        QItemSelection(view->model()->index(0, ItemsGridModel::ItemColumn),
                       view->model()->index(2, ItemsGridModel::ValorUnitarioColumn)),
        QItemSelectionModel::ClearAndSelect);
    // Delete empties the brand and unit value of items 1 to 3 but leaves the description, which
    // takes no input.
    QTest::keyClick(view, Qt::Key_Delete);
    for (int code = 1; code <= 3; ++code) {
        QCOMPARE(item(9, code).DS_MARCA.trimmed(), QString());
        QCOMPARE(item(9, code).VL_TOTAL.value_or(0.0), 0.0);
        QCOMPARE(item(9, code).DS_ITEM, QStringLiteral("Item %1").arg(code));
    }
    QCOMPARE(item(9, 7).VL_UNITARIO, RealValue(5.0));
    // Only item 7's 10 is left in the lot.
    QTRY_COMPARE(grid()->footerTotalText(), QStringLiteral("R$ 10,00"));
    QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
    // One undo restores all three rows.
    QCOMPARE(statusShown(), QStringLiteral("Desfeito: limpeza dos valores."));
    QCOMPARE(item(9, 1).DS_MARCA, QStringLiteral("Bic"));
    QCOMPARE(item(9, 3).VL_UNITARIO, RealValue(5.0));
    QVERIFY(!w->session().isModified());
}

void TestEntry::unreadableFillChangesNothing_data()
{
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("why");
    // Letters are refused for a reason not checked here; a negative number must say it cannot be
    // negative.
    QTest::newRow("letters") << "doze reais"
                             << "";
    QTest::newRow("negative") << "-2"
                              << "O valor não pode ser negativo.";
}

void TestEntry::unreadableFillChangesNothing()
{
    QFETCH(QString, pasted);
    QFETCH(QString, why);
    TFLancamentoProposta *w = m_fixture.open(pricedLots(), nullptr, true);
    QTableView *view = gridView();
    focusCell(0, ItemField::VL_UNITARIO);
    // Three Shift+Down select the unit values of items 1 to 4.
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(view, Qt::Key_Down, Qt::ShiftModifier);
    QGuiApplication::clipboard()->setText(pasted);
    DialogAnswerer answerer;
    answerer.answer(QStringLiteral("&Ok"));
    OFERTIX_ANSWERED(answerer, QTest::keyClick(view, Qt::Key_V, Qt::ControlModifier));
    QCOMPARE(answerer.last().title, QStringLiteral("Atenção"));
    const QStringList lines = answerer.last().text.split(u'\n');
    // A heading plus one line per selected item, each naming the item and the column.
    QCOMPARE(lines.size(), 5);
    QCOMPARE(lines.at(0), QStringLiteral("Nada foi colado:"));
    for (int code = 1; code <= 4; ++code) {
        const QString line = lines.at(code);
        QVERIFY2(line.startsWith(QStringLiteral("Item %1, Valor unitário: ").arg(code)),
                 qPrintable(line));
        if (!why.isEmpty())
            QVERIFY2(line.endsWith(why), qPrintable(line));
    }
    // Nothing is pasted into any cell, not even into the cells that might have been readable, and
    // the session stays unmodified.
    QVERIFY(!w->session().isModified());
    QCOMPARE(item(9, 1).VL_UNITARIO, RealValue(2.5));
    QCOMPARE(item(9, 3).VL_UNITARIO, RealValue(5.0));
}

void TestEntry::onlyUnpricedItems_data()
{
    QTest::addColumn<bool>("discount");
    QTest::newRow("unit value pricing") << false;
    QTest::newRow("discount pricing") << true;
}

void TestEntry::onlyUnpricedItems()
{
    QFETCH(bool, discount);
    TFLancamentoProposta *w = m_fixture.open(pricedLots(discount), nullptr, true);
    QVERIFY(w->session().isDiscountPricing() == discount);
    auto *box = shown<QCheckBox>("chkSomenteSemPreco");
    auto *command = shown<QAction>("ActSomenteSemPreco");
    QVERIFY(box && command);
    QCOMPARE(QAccessible::queryAccessibleInterface(box)->text(QAccessible::Name),
             QStringLiteral("Somente itens sem preço"));
    // Before the filter is on, the footer shows no filter count.
    QCOMPARE(grid()->footerFilterText(), QString());

    // Row 1 is item 2, which must stay current once the priced rows are hidden.
    focusCell(1, ItemField::DS_MARCA);
    // Ctrl+Shift+F switches the unpriced-only filter, checking both the box and the action.
    QTest::keyClick(w, Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(box->isChecked() && command->isChecked());
    // Lot 9 hides its priced items 1, 3 and 7, leaving 9 of 12.
    QCOMPARE(shownCodes(), (QList<int>{2, 4, 5, 6, 8, 9, 10, 11, 12}));
    QCOMPARE(grid()->footerFilterText(), QStringLiteral("9 de 12"));
    // The footer's box, count and overview side by side, each whole.
    {
        auto *count = shown<QLabel>("lblItensSemPreco");
        auto *overview = shown<QLabel>("lblTotalProposta");
        QTRY_VERIFY(count->isVisible());
        // Box, count and overview sit left to right without overlapping.
        QVERIFY(box->geometry().right() < count->x());
        QVERIFY(count->geometry().right() < overview->x());
        QVERIFY(count->width() >= count->sizeHint().width());
        QVERIFY(overview->width() >= overview->sizeHint().width());
        QVERIFY(box->height() >= box->sizeHint().height());
    }
    // The lot's total is still every item's: 2 × 2,5 + 2 × 5 + 2 × 5, or twelve times the
    // body's 2 × 5.
    QCOMPARE(grid()->footerTotalText(),
             discount ? QStringLiteral("R$ 120,00") : QStringLiteral("R$ 25,00"));
    // The item the cursor was on is still current.
    QCOMPARE(shownItems()->itemAt(grid()->currentTableRow()).text(ItemField::CD_ITEM),
             QStringLiteral("2"));

    // Priced while shown, the row stays until the lot is shown again.
    const ItemField price = discount ? ItemField::PERC_DESC : ItemField::VL_UNITARIO;
    // Row 0 of the filtered grid is item 2; pricing it with 3 does not hide it at once.
    focusCell(0, price);
    typeText(nullptr, QStringLiteral("3"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(item(9, 2).value(price), QVariant(3.0));
    QCOMPARE(shownCodes().size(), 9);

    // In lot 10 only item 2 is priced, so codes 1 and 3 show.
    QTest::keyClick(w, Qt::Key_F7); // the next lot, filtered too
    QCOMPARE(shownCodes(), (QList<int>{1, 3}));
    QCOMPARE(grid()->footerFilterText(), QStringLiteral("2 de 3"));
    // Back in lot 9 item 2 is now priced and filtered out, leaving 8 of 12.
    QTest::keyClick(w, Qt::Key_F6);
    QCOMPARE(shownCodes(), (QList<int>{4, 5, 6, 8, 9, 10, 11, 12}));
    QCOMPARE(grid()->footerFilterText(), QStringLiteral("8 de 12"));

    // A priced item that a search finds is shown: the filter goes off.
    grid()->selectTableRow(shownItems()->rowOfItem(w->session().proposal().findItem(9, 3)));
    QVERIFY(!box->isChecked() && !command->isChecked());
    QCOMPARE(shownCodes().size(), 12);
    QCOMPARE(grid()->footerFilterText(), QString());
    QCOMPARE(shownItems()->itemAt(grid()->currentTableRow()).text(ItemField::CD_ITEM),
             QStringLiteral("3"));

    // The box is the same switch as the command.
    box->click();
    QVERIFY(command->isChecked());
    QCOMPARE(shownCodes().size(), 8);
    QCOMPARE(grid()->footerFilterText(), QStringLiteral("8 de 12"));
}

void TestEntry::filteredGridStillSavesAndPrintsEveryItem()
{
    TFLancamentoProposta *w = m_fixture.open(pricedLots(), nullptr, true);
    focusCell(0, ItemField::DS_MARCA);
    // With the filter on, lot 9 shows 9 rows and row 0 is item 2.
    QTest::keyClick(w, Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(shownCodes().size(), 9);
    // A fill over the shown rows reaches those rows only.
    QTest::keyClick(gridView(), Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(gridView(), Qt::Key_Down, Qt::ShiftModifier);
    QGuiApplication::clipboard()->setText(QStringLiteral("Acme"));
    QTest::keyClick(gridView(), Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(item(9, 2).DS_MARCA, QStringLiteral("Acme"));
    QCOMPARE(item(9, 3).DS_MARCA.trimmed(), QString());
    QCOMPARE(item(9, 4).DS_MARCA, QStringLiteral("Acme"));
    QCOMPARE(item(9, 5).DS_MARCA, QStringLiteral("Acme"));

    // The report still holds all 15 items of both lots despite the filter.
    QCOMPARE(w->session().reportData().rows.size(), size_t(15));
    DialogAnswerer answerer;
    answerer.answer(QStringLiteral("OK"));
    // The save raises one message, answered with OK.
    OFERTIX_ANSWERED(answerer, QTest::keyClick(w, Qt::Key_S, Qt::ControlModifier));
    QVERIFY(!w->session().isModified());
    // Saving does not turn the filter off.
    QVERIFY(grid()->unpricedOnly());
    const QList<QByteArray> lines = readFile(w->session().currentPath()).split('\n');
    // Split on '\n', the saved file gives one C record, two H records, 15 items and the empty
    // piece after the final line end: 19.
    QCOMPARE(lines.count(), 1 + 2 + 15 + 1);
    int items = 0;
    // Counting A records proves every item was saved, the hidden ones included.
    for (const QByteArray &line : lines)
        items += line.startsWith("A|") ? 1 : 0;
    QCOMPARE(items, 15);
}

OFERTIX_TEST_MAIN(TestEntry)
#include "tst_entry.moc"
