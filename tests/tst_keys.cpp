/*
 * Drives the proposal entry window with simulated keystrokes and checks where focus, the current
 * lot and the grid's current cell end up. Each test opens a generated proposal text through the
 * shared EntryWindowFixture, which cleanup tears down after every test function. openOnGrid also
 * gives the items grid keyboard focus and waits until it has it. The tests cover saving with
 * Ctrl+S, leaving the grid with Ctrl+Tab and coming back with Shift+Tab, Tab between cells, and
 * tabbing through masked line edits without changing the session. DialogAnswerer answers the
 * message boxes the window raises, and its records show whether any appeared at all.
 */
#include "DialogAnswerer.h"
#include "EntryWindowHelper.h"
#include "Fixtures.h"
#include "TestMain.h"
#include "Typing.h"
#include "entry/LancamentoProposta.h"
#include "proposal/ItemsGridModel.h"
#include "session/ProposalSession.h"
#include "widgets/ItemsGrid.h"

#include <QApplication>
#include <QFileInfo>
#include <QLineEdit>
#include <QTableView>
#include <QUndoStack>
#include <QtTest/QTest>

using namespace TestSupport;

namespace {

// A registered participant (a save asks nothing about it) with both dates; lot 1 with two
// items, lot 2 with six, lot 3 with one.
QByteArray threeLots(const QByteArray &participant = "00000123",
                     const QByteArray &document = "00000000000000")
{
    // Lines end in CRLF. The "C" line carries the participant and document fields. Each "H" line
    // opens a lot. In each "A" row, the last numbered field names the lot the row belongs to: 1
    // under the first header, 2 under the second, 3 under the third.
    QByteArray text = "C|" + participant + "|Fornecedor|" + document
                      + "||||||||por Item||||||||31/12/2027|15/01/2028||||||\r\n"
                        "H|Pregao|2027|4|1|Um|Desc|0|\r\n"
                        "A|1|Item a|10|0|0|UN||||1|1|\r\n"
                        "A|2|Item b|10|0|0|UN||||2|1|\r\n"
                        "H|Pregao|2027|4|2|Dois|Desc|0|\r\n";
    // Items 3 to 8 all go to lot 2, giving it six rows. Row index 3 of that lot is therefore item
    // 6, and row index 4 still exists for the Down key in saveKeepsThePlace.
    for (int i = 3; i <= 8; ++i)
        text += "A|" + QByteArray::number(i) + "|Item " + QByteArray::number(i)
                + "|5|0|0|UN||||" + QByteArray::number(i) + "|2|\r\n";
    text += "H|Pregao|2027|4|3|Tres|Desc|0|\r\n"
            "A|9|Item c|1|0|0|UN||||9|3|\r\n";
    return text;
}

// Asks the model for the column of a field, so the tests follow the grid's own layout instead of
// hard-coded column numbers.
int column(ItemField field)
{
    return ItemsGridModel::columnOfField(field);
}

} // namespace

class TestKeys : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void saveKeepsThePlace_data();
    void saveKeepsThePlace();
    void ctrlTabLeavesTheGrid_data();
    void ctrlTabLeavesTheGrid();
    void tabWalksTheCells();
    void emptyMaskedBoxLeftByTabChangesNothing_data();
    void emptyMaskedBoxLeftByTabChangesNothing();

private:
    // Looks up a visible child of the fixture's window by object name; T defaults to QWidget for
    // plain focus checks.
    template<typename T = QWidget>
    T *shown(const char *name) const
    {
        return m_fixture.shown<T>(name);
    }
    QTableView *openOnGrid(const QByteArray &contents, const QString &name = {});

    EntryWindowFixture m_fixture;
};

void TestKeys::cleanup()
{
    m_fixture.cleanup();
}

// An empty name opens the text under the fixture's own file name. Any other name opens it under
// that name, which saveKeepsThePlace needs to see a rename.
QTableView *TestKeys::openOnGrid(const QByteArray &contents, const QString &name)
{
    if (name.isEmpty())
        m_fixture.open(contents, nullptr, true);
    else
        m_fixture.openAs(name, contents, nullptr, true);
    QTableView *view = m_fixture.gridView();
    view->setFocus(Qt::TabFocusReason);
    // QTRY_COMPARE runs a bare return when it fails, which cannot compile in a function returning
    // a pointer. The lambda returning void gives it one. On failure the test is already marked
    // failed and the view is still returned.
    [&] { QTRY_COMPARE(QApplication::focusWidget(), view); }();
    return view;
}

void TestKeys::saveKeepsThePlace_data()
{
    QTest::addColumn<QString>("name");      // the file's name; empty: the fixture's own
    QTest::addColumn<QString>("savedName"); // the name after the save
    QTest::addColumn<bool>("typing");       // a brand still open in its cell
    QTest::newRow("same name") << "" << "" << false;
    QTest::newRow("a cell being typed") << "" << "" << true;
    // The file is opened under a name with an all-zero document, while its contents carry another
    // document. The save is expected to write under a name built from the contents' document.
    QTest::newRow("renamed by the save")
        << "PROPOSTA_00000000000000.TXT" << "PROPOSTA_11222333000181.TXT" << false;
}

void TestKeys::saveKeepsThePlace()
{
    QFETCH(QString, name);
    QFETCH(QString, savedName);
    QFETCH(bool, typing);
    // A non-empty name selects contents whose document differs from the one in that name, so the
    // save has something to rename.
    const QByteArray contents
        = name.isEmpty() ? threeLots() : threeLots("00000123", "11222333000181");
    QTableView *view = openOnGrid(contents, name);
    TFLancamentoProposta *w = m_fixture.window();
    // Moves to the next lot from lot 1. The wait on the lot number box confirms that lot 2 is now
    // shown before a row in it is picked.
    QTest::keyClick(w, Qt::Key_F7); // "Próximo lote"
    QTRY_COMPARE(shown<QLineEdit>("dbtNumLote")->text(), QStringLiteral("2"));
    const int brand = column(ItemField::DS_MARCA);
    // Row 3 of lot 2, in the brand column.
    view->setCurrentIndex(view->model()->index(3, brand));
    // Leaves "Acme" being typed in the cell and not yet committed. The save must keep it rather
    // than drop the open editor.
    if (typing)
        typeText(nullptr, QStringLiteral("Acme"));

    DialogAnswerer answerer;
    answerer.answer(QStringLiteral("OK")); // "Arquivo exportado com sucesso."
    // Ctrl+S goes to whatever holds focus, which is the open cell editor when typing, so the
    // shortcut is tested from there too.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);
    // The answerer's collected errors become the failure message if the expected dialog never
    // shows up.
    QVERIFY2(answerer.waitDone(), qPrintable(answerer.errors.join(u'\n')));
    QCOMPARE(answerer.last().text, QStringLiteral("Arquivo exportado com sucesso."));

    // Lot 2, its fourth row, the brand: the place the supplier saved from, focus in the grid.
    QCOMPARE(shown<QLineEdit>("dbtNumLote")->text(), QStringLiteral("2"));
    // Both the view's index and the grid's own currentTableRow must agree on the restored row.
    QCOMPARE(view->currentIndex().row(), 3);
    QCOMPARE(view->currentIndex().column(), brand);
    QCOMPARE(m_fixture.grid()->currentTableRow(), 3);
    QTRY_COMPARE(QApplication::focusWidget(), view);
    // The save must leave the session clean, including the typed brand that went into it.
    QVERIFY(!w->session().isModified());
    if (typing)
        QCOMPARE(view->currentIndex().data().toString(), QStringLiteral("Acme"));
    if (!savedName.isEmpty())
        QCOMPARE(QFileInfo(w->session().currentPath()).fileName(), savedName);

    // The next key goes on from there.
    QTest::keyClick(view, Qt::Key_Down);
    // Down from row 3 landing on row 4 in the same column shows the key handling carries on from
    // the restored cell, not from a reset one.
    QCOMPARE(view->currentIndex().row(), 4);
    QCOMPARE(view->currentIndex().column(), brand);
}

void TestKeys::ctrlTabLeavesTheGrid_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("typing"); // a brand open in its cell, stored on the way out
    QTest::addColumn<QString>("reached");
    // Modifiers and keys are stored as int in the data table and cast back to Qt types when the
    // key is sent.
    const int control = int(Qt::ControlModifier);
    QTest::newRow("Ctrl+Tab") << 1 << int(Qt::Key_Tab) << control << false << "mmDescricao";
    QTest::newRow("Ctrl+Tab from a cell being typed")
        << 1 << int(Qt::Key_Tab) << control << true << "mmDescricao";
}

void TestKeys::ctrlTabLeavesTheGrid()
{
    QFETCH(int, row);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, typing);
    QFETCH(QString, reached);
    QTableView *view = openOnGrid(threeLots());
    const int firstStop = view->currentIndex().column();
    // Row 0 would use the column the grid chose on opening; any other row uses the brand column.
    // Both data rows use row 1.
    view->setCurrentIndex(view->model()->index(row, row == 0 ? firstStop
                                                             : column(ItemField::DS_MARCA)));
    if (typing)
        typeText(nullptr, QStringLiteral("Acme"));

    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    const auto focusName = [] {
        const QWidget *focus = QApplication::focusWidget();
        return focus ? focus->objectName() : QString();
    };
    QTRY_COMPARE(focusName(), reached);
    if (typing) {
        // Item 1 of the proposal is lot 1's row 1, the cell left. Leaving the grid must have
        // stored the typed brand.
        QCOMPARE(m_fixture.window()->session().proposal().items.at(1).DS_MARCA,
                 QStringLiteral("Acme"));
    }

    // And back into the grid, on the cell it left.
    const bool forward = key == Qt::Key_Tab;
    // Answers each key with its reverse: a forward Tab is undone by Shift+Backtab, anything else
    // by a plain Tab.
    QTest::keyClick(QApplication::focusWidget(),
                    forward ? Qt::Key_Backtab : Qt::Key_Tab,
                    forward ? Qt::ShiftModifier : Qt::NoModifier);
    QTRY_COMPARE(QApplication::focusWidget(), view);
    // Coming back restores the row that was left, not the first row.
    QCOMPARE(view->currentIndex().row(), row);
}

// Inside the grid a plain Tab moves between cells and keeps focus in the view. Shift+Backtab moves
// back to the brand column.
void TestKeys::tabWalksTheCells()
{
    QTableView *view = openOnGrid(threeLots());
    view->setCurrentIndex(view->model()->index(0, column(ItemField::DS_MARCA)));
    QTest::keyClick(view, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), view);
    QCOMPARE(view->currentIndex().row(), 0);
    // Only "to the right" is asserted, so the exact next stop may be any later column.
    QVERIFY(view->currentIndex().column() > column(ItemField::DS_MARCA));
    QTest::keyClick(view, Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), view);
    QCOMPARE(view->currentIndex().column(), column(ItemField::DS_MARCA));
}

void TestKeys::emptyMaskedBoxLeftByTabChangesNothing_data()
{
    QTest::addColumn<QByteArray>("from"); // the box the Tabs start in
    // Positive counts send Tab, negative ones Shift+Backtab, abs(tabs) times.
    QTest::addColumn<int>("tabs");
    QTest::addColumn<QByteArray>("box"); // the masked box passed through
    QTest::newRow("Inscrição") << QByteArray("edtNmFornecedor") << 4 << QByteArray("edtCpfCnpj");
    QTest::newRow("CEP") << QByteArray("edtUF") << 2 << QByteArray("edtCEP");
    QTest::newRow("back through Inscrição")
        << QByteArray("cbbPorteEmpresarial") << -3 << QByteArray("edtCpfCnpj");
}

void TestKeys::emptyMaskedBoxLeftByTabChangesNothing()
{
    QFETCH(QByteArray, from);
    QFETCH(int, tabs);
    QFETCH(QByteArray, box);
    // A participant not registered with the body, with neither document nor CEP.
    TFLancamentoProposta *w = m_fixture.open(threeLots("00000000"), nullptr, true);
    auto *masked = shown<QLineEdit>(box.constData());
    // Guards the premise: the box under test must actually carry an input mask.
    QVERIFY(!masked->inputMask().isEmpty());
    // Compared at the end, so any placeholder or literal characters the mask shows must come back
    // unchanged after the box loses focus.
    const QString shownBefore = masked->displayText();
    QWidget *start = shown(from.constData());
    start->setFocus(Qt::TabFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), start);
    bool passed = false;
    for (int i = 0; i < std::abs(tabs); ++i) {
        if (tabs > 0)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        else
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        // Focus is checked after every key because the walk must pass through the masked box, not
        // merely start or end beside it.
        passed = passed || QApplication::focusWidget() == masked;
    }
    QVERIFY(passed);
    // The walk must end past the box, so it has really been left and any focus-out handling has
    // run.
    QVERIFY(QApplication::focusWidget() != masked);

    QCOMPARE(masked->displayText(), shownBefore);
    // Neither an undo entry nor the modified flag may come from merely passing an empty masked
    // box.
    QVERIFY(w->session().undoStack().isClean());
    QVERIFY(!w->session().isModified());

    // Closing asks nothing.
    DialogAnswerer answerer;
    // Ctrl+F4 closes the window. The answerer has no queued answer, so any dialog shows up in its
    // records.
    QTest::keyClick(w, Qt::Key_F4, Qt::ControlModifier);
    QVERIFY2(answerer.waitDone(), qPrintable(answerer.errors.join(u'\n')));
    QVERIFY(answerer.records.isEmpty());
    // The fixture may drop the window or only hide it, so either state counts as closed.
    QTRY_VERIFY(!m_fixture.window() || !m_fixture.window()->isVisible());
}

// The class is declared in this .cpp, so its moc output is included here.
OFERTIX_TEST_MAIN(TestKeys)
#include "tst_keys.moc"
