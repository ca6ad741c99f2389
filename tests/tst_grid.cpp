/*
 * Drives the items grid as a user does, through keys, mouse clicks, the clipboard and the editor's
 * menu, and checks what the proposal then holds. Each test calls build, which makes a fresh
 * session, may fill it with five items, and puts the grid and a spare line edit in a shown, active
 * window; cleanup destroys them after every test. Typed values reach the proposal through the cell
 * store, which hands them to the session, and the session's itemsChanged signal tells the model
 * which items to read again. Tests cover display formats, cursor stops per pricing mode, sorting,
 * refusal of bad input, footers and the empty grid.
 */
#include "TestMain.h"
#include "proposal/ItemsGridModel.h"
#include "proposal/Proposal.h"
#include "widgets/ItemsGrid.h"

#include "proposal/NumberReader.h"
#include "proposal/ProposalRules.h"
#include "session/ProposalSession.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTableView>
#include <QVBoxLayout>

#include <cmath>
#include <memory>

// Lets ItemField be a test data column and be read back from signal spy arguments with
// value<ItemField>().
Q_DECLARE_METATYPE(ItemField)

namespace {

using Column = ItemsGridModel::Column;

// Builds an item with unit "UN" whose entry number CD_LCTO is its code plus 100. A default
// RealValue leaves the unit value or the total unset.
ItemRow item(int lot,
             int code,
             const QString &description,
             const QString &quantity,
             RealValue unitValue = {},
             RealValue total = {})
{
    ItemRow row;
    row.NO_LOTE = lot;
    row.CD_ITEM = code;
    row.CD_LCTO = 100 + code;
    row.DS_ITEM = description;
    row.QT_ITEM = quantity;
    row.UN_MEDIDA = QStringLiteral("UN");
    row.VL_UNITARIO = unitValue;
    row.VL_TOTAL = total;
    return row;
}

// Lot 1 in item code order: banana, Água, Zebra, abacate; lot 2: one item.
void fill(Proposal &proposal)
{
    // Items are added out of code order, so any code order in the grid comes from the grid's side.
    // Quantities mix a zero-filled, a grouped and a plain text, and code 3 has a total but no unit
    // value.
    proposal.addItem(item(1, 4, QStringLiteral("abacate"), QStringLiteral("9,0000"), 1, 9));
    proposal.addItem(
        item(1, 1, QStringLiteral("banana"), QStringLiteral("000000000010,0000"), 1, 10));
    proposal.addItem(item(2, 5, QStringLiteral("caqui"), QStringLiteral("1,0000"), 1000, 1000));
    proposal.addItem(item(1, 2, QStringLiteral("Água"), QStringLiteral("3,0000"), 0.3333, 0.9999));
    proposal.addItem(item(1, 3, QStringLiteral("Zebra"), QStringLiteral("1.234,5000"), {}, 5));
}

// Types into whatever has the focus, as a user does: the first key opens the cell's editor. A
// character outside the basic plane comes as one key, as from an emoji keyboard.
void typeText(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // Letters and digits go as the key of their upper-case ASCII code. Anything beyond ASCII
        // goes as an unknown key carrying its text.
        const Qt::Key key = c.unicode() < 128 ? Qt::Key(c.toUpper().unicode()) : Qt::Key_unknown;
        // A surrogate pair goes in one event of two units, and the loop then skips its low half.
        const qsizetype length = c.isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        QTest::sendKeyEvent(
            QTest::Click, QApplication::focusWidget(), key, text.mid(i, length), Qt::NoModifier);
        i += length - 1;
    }
}

// Reads the codes through the view's own model, so they come in the order shown after any header
// sort.
QList<int> shownCodes(const QTableView *view)
{
    QList<int> codes;
    for (int row = 0; row < view->model()->rowCount(); ++row)
        codes << view->model()->index(row, Column::CodigoColumn).data().toInt();
    return codes;
}

// Codes in the model's order, whatever the view's sort.
QList<int> modelCodes(const ItemsGridModel *model)
{
    QList<int> codes;
    for (int row = 0; row < model->rowCount(); ++row)
        codes << model->itemAt(row).CD_ITEM.value_or(-1);
    return codes;
}

} // namespace

class TestGrid : public QObject
{
    Q_OBJECT

private:
    // Owns the window, and through it the grid and m_other.
    std::unique_ptr<QWidget> m_window;
    // The grid types into a session's proposal, as in the entry window.
    std::unique_ptr<ProposalSession> m_session;
    ItemsGrid *m_grid = nullptr;
    // A widget outside the grid that tests move the focus to when they leave the grid.
    QLineEdit *m_other = nullptr;

    QTableView *view() const { return m_grid->view(); }
    Proposal &proposal() const { return m_session->proposalForGrid(); }

    // build(false) leaves the proposal empty, for the empty grid test.
    void build(bool filled = true)
    {
        m_session = std::make_unique<ProposalSession>();
        if (filled)
            fill(proposal());
        m_window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(m_window.get());
        m_grid = new ItemsGrid(proposal(), m_window.get());
        // As the entry window wires it: a typed value is a step of the session, and the rows
        // the step changed are read again.
        m_grid->model()->setCellStore(
            [session = m_session.get()](int id, ItemField field, const QVariant &value) {
                return session->storeCell(id, field, value);
            });
        connect(m_session.get(),
                &ProposalSession::itemsChanged,
                m_grid,
                [grid = m_grid](const std::vector<int> &ids) { grid->model()->refreshItems(ids); });
        // Lot 1 shows four rows in code order 1, 2, 3, 4, so row 0 is code 1 (total 10) and row 1
        // is code 2 (quantity 3).
        m_grid->model()->showLot(1);
        m_other = new QLineEdit(m_window.get());
        layout->addWidget(m_grid);
        layout->addWidget(m_other);
        m_window->resize(1000, 400);
        m_window->show();
        // The key events and focus checks in the tests need the window active; a failed wait ends
        // the test.
        QApplication::setActiveWindow(m_window.get());
        QVERIFY(QTest::qWaitForWindowActive(m_window.get(), TestSupport::longWaitMs));
        view()->setFocus();
    }

    // The item a row of the model shows.
    ItemRow &itemInRow(int row) const
    {
        // The model's item id is an index into the proposal's items vector.
        return proposal().items[size_t(m_grid->model()->itemIdAt(row))];
    }
    // A value changed outside the grid, as the window's clearing does.
    void setValue(int row, ItemField field, const QVariant &value)
    {
        itemInRow(row).setValue(field, value);
        // A value changed outside the grid reaches the view only after the proposal is reindexed
        // and the model reads its rows again. A changed code can also move the item to another
        // row.
        proposal().reindex();
        m_grid->model()->refreshRows();
    }

    void goTo(int row, int column) { view()->setCurrentIndex(view()->model()->index(row, column)); }

    QString cellText(int row, int column) const
    {
        return view()->model()->index(row, column).data().toString();
    }

private slots:
    // Runs after each test function, so each build starts from nothing.
    void cleanup()
    {
        m_window.reset(); // the grid goes before its proposal
        m_session.reset();
    }

    void columnsAndCaptions()
    {
        build();
        const QStringList captions = {"Lote",
                                      "Lançamento",
                                      "Código",
                                      "Item",
                                      "Marca",
                                      "Unidade",
                                      "Quantidade",
                                      "Valor unitário",
                                      "% Desc.",
                                      "Valor Desc.",
                                      "Valor total"};
        // Eleven columns with these captions, in this order.
        QCOMPARE(view()->model()->columnCount(), captions.size());
        for (int column = 0; column < captions.size(); ++column)
            QCOMPARE(view()->model()->headerData(column, Qt::Horizontal).toString(),
                     captions.at(column));
        QVERIFY(view()->isColumnHidden(Column::LoteColumn));
        // Where the grid has room, the columns have their designed widths.
        m_window->resize(1400, 400);
        // Polled, because the new size reaches the column widths only after the window's events
        // are processed.
        QTRY_COMPARE(view()->columnWidth(Column::ItemColumn), 215);
        QCOMPARE(view()->columnWidth(Column::ValorTotalColumn), 102);
    }

    // Money shows R$ and grouping, unit and discount values with 4 decimals and totals with 2.
    // Percentages show 4 decimals without grouping. A quantity text that reads as a number is
    // regrouped with 4 decimals, and any other quantity text shows as stored. Codes show without
    // grouping.
    void displayFormats_data()
    {
        QTest::addColumn<ItemField>("field");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("shown");
        QTest::newRow("unit value")
            << ItemField::VL_UNITARIO << QVariant(1234.5) << "R$ 1.234,5000";
        QTest::newRow("no unit value") << ItemField::VL_UNITARIO << QVariant() << "";
        QTest::newRow("total rounds up") << ItemField::VL_TOTAL << QVariant(0.9999) << "R$ 1,00";
        QTest::newRow("total millions")
            << ItemField::VL_TOTAL << QVariant(2000000.0) << "R$ 2.000.000,00";
        // Rounding is half away from zero: 1.005 shows as 1,01, just as 0.9999 shows as 1,00.
        QTest::newRow("total half away from zero")
            << ItemField::VL_TOTAL << QVariant(1.005) << "R$ 1,01";
        QTest::newRow("total zero") << ItemField::VL_TOTAL << QVariant(0.0) << "R$ 0,00";
        QTest::newRow("percent ungrouped")
            << ItemField::PERC_DESC << QVariant(1234.5) << "1234,5000";
        QTest::newRow("percent 7 decimals")
            << ItemField::PERC_DESC << QVariant(12.1234567) << "12,1235";
        QTest::newRow("discount value") << ItemField::VLR_DESC << QVariant(0.5) << "R$ 0,5000";
        QTest::newRow("quantity zeros")
            << ItemField::QT_ITEM << QVariant(QStringLiteral("000000000010,0000")) << "10,0000";
        QTest::newRow("quantity thousands")
            << ItemField::QT_ITEM << QVariant(QStringLiteral("1.000.000,5")) << "1.000.000,5000";
        QTest::newRow("quantity not a number")
            << ItemField::QT_ITEM << QVariant(QStringLiteral("10 cx")) << "10 cx";
        QTest::newRow("code ungrouped") << ItemField::CD_ITEM << QVariant(12345) << "12345";
        // A saved file pads its texts to the field's width.
        QTest::newRow("unit padded")
            << ItemField::UN_MEDIDA << QVariant(QStringLiteral("Caixa").leftJustified(50))
            << "Caixa";
        QTest::newRow("description padded")
            << ItemField::DS_ITEM << QVariant(QStringLiteral("Café em pó").leftJustified(300))
            << "Café em pó";
        QTest::newRow("brand padded")
            << ItemField::DS_MARCA << QVariant(QStringLiteral("Pilão").leftJustified(40))
            << "Pilão";
    }

    void displayFormats()
    {
        QFETCH(ItemField, field);
        QFETCH(QVariant, value);
        QFETCH(QString, shown);
        build();
        // Row 0 of lot 1 is the item with code 1.
        setValue(0, field, value);
        // A new code takes another place in the lot: find the row again.
        int row = 0;
        // Showing the lot again puts code 12345 after the others, so the loop searches the rows
        // for it.
        if (field == ItemField::CD_ITEM) {
            m_grid->model()->showLot(1);
            while (itemInRow(row).CD_ITEM != value.toInt())
                ++row;
        }
        const QModelIndex index = m_grid->model()->index(row, ItemsGridModel::columnOfField(field));
        QCOMPARE(index.data().toString(), shown);
        // The accessible text is the same as the shown text.
        QCOMPARE(index.data(Qt::AccessibleTextRole).toString(), shown);
    }

    // A computer set to English shows, edits and prints the Brazilian forms all the same: the
    // editor opens on the Brazilian text, the keypad's decimal key types the comma, and what
    // was shown reads back as the same value.
    void shownUnderAnEnglishDesktop_data()
    {
        QTest::addColumn<ItemField>("field");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("edited"); // the editor's text; empty where none opens
        QTest::newRow("unit value")
            << ItemField::VL_UNITARIO << QVariant(1234.5) << "R$ 1.234,5000" << "1234,5";
        QTest::newRow("unit value under a thousand")
            << ItemField::VL_UNITARIO << QVariant(45.5) << "R$ 45,5000" << "45,5";
        QTest::newRow("percent")
            << ItemField::PERC_DESC << QVariant(12.5) << "12,5000" << "12,5000";
        QTest::newRow("total") << ItemField::VL_TOTAL << QVariant(19984.5) << "R$ 19.984,50" << "";
        QTest::newRow("quantity")
            << ItemField::QT_ITEM << QVariant(QStringLiteral("1.234,5")) << "1.234,5000" << "";
    }

    void shownUnderAnEnglishDesktop()
    {
        QFETCH(ItemField, field);
        QFETCH(QVariant, value);
        QFETCH(QString, shown);
        QFETCH(QString, edited);
        // The default locale is English for this test only; the scope guard puts Brazilian
        // Portuguese back when the test returns, whether it passes or fails.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        const auto brazilianAgain = qScopeGuard(
            [] { QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil)); });
        build();
        // Discount pricing is on only for the percentage, the only pricing in which its column
        // takes input; the other fields use value pricing.
        m_grid->setPricingMode(field == ItemField::PERC_DESC);
        setValue(1, field, value);
        const int column = ItemsGridModel::columnOfField(field);
        QCOMPARE(cellText(1, column), shown);
        QCOMPARE(view()->model()->index(1, column).data(Qt::AccessibleTextRole).toString(), shown);
        // Totals and quantities open no editor here, so those rows end after the display checks.
        if (edited.isEmpty())
            return;

        goTo(1, column);
        QTest::keyClick(view(), Qt::Key_F2);
        auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        QVERIFY(editor);
        // The unit value opens without grouping and without trailing zeros, the percentage with 4
        // decimals.
        QCOMPARE(editor->text(), edited);
        QTest::keyClick(editor, Qt::Key_Escape);

        // Typed over another value, the comma from the keypad, it is read as it was shown.
        setValue(1, field, 7.0);
        // The value is first set to 7, so reading back the first value shows that the typed text
        // was parsed.
        goTo(1, column);
        QTest::keyClick(view(), Qt::Key_F2);
        editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        QVERIFY(editor);
        editor->clear();
        // The comma is typed with the keypad's period key, and the editor must show it as a comma.
        for (const QChar c : edited) {
            if (c == u',')
                QTest::keyClick(editor, Qt::Key_Period, Qt::KeypadModifier);
            else
                QTest::keyClicks(editor, QString(c));
        }
        QCOMPARE(editor->text(), edited);
        QTest::keyClick(editor, Qt::Key_Return);
        QVERIFY(!m_grid->isEditing());
        // Enter stores a value equal to the one set at first, so the edited text reads back to the
        // same value and display.
        QCOMPARE(itemInRow(1).value(field), value);
        QCOMPARE(cellText(1, column), shown);
    }

    void alignments()
    {
        build();
        // Masked to the horizontal bits, so any vertical alignment in the role does not spoil the
        // comparison.
        const auto alignment = [this](int column) {
            return Qt::Alignment(
                       m_grid->model()->index(0, column).data(Qt::TextAlignmentRole).toInt())
                   & Qt::AlignHorizontal_Mask;
        };
        QCOMPARE(alignment(Column::QuantidadeColumn), Qt::AlignRight);
        QCOMPARE(alignment(Column::ValorTotalColumn), Qt::AlignRight);
        QCOMPARE(alignment(Column::ItemColumn), Qt::AlignLeft);
    }

    void typedUnitValueIsStoredAndMovesOn()
    {
        build();
        // In value pricing the unit value is the last stop of a row.
        m_grid->setPricingMode(false);
        QSignalSpy committed(m_grid, &ItemsGrid::committed);
        goTo(1, Column::ValorUnitarioColumn);
        // Made after goTo, so only the move that follows Enter is counted.
        QSignalSpy rowChanged(m_grid, &ItemsGrid::currentItemChanged);
        typeText(QStringLiteral("2,5"));
        QVERIFY(m_grid->isEditing());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);

        QCOMPARE(itemInRow(1).VL_UNITARIO, RealValue(2.5));
        QCOMPARE(committed.size(), 1);
        // The signal carries 1 first and the stored field second.
        QCOMPARE(committed.at(0).at(0).toInt(), 1);
        QCOMPARE(committed.at(0).at(1).value<ItemField>(), ItemField::VL_UNITARIO);
        QCOMPARE(cellText(1, Column::ValorUnitarioColumn), QStringLiteral("R$ 2,5000"));
        QVERIFY(!m_grid->isEditing());
        // Nothing after the unit value takes the cursor in value pricing.
        QCOMPARE(m_grid->currentTableRow(), 2);
        // Enter wraps to the first stop of the next row, the entry number column.
        QCOMPARE(view()->currentIndex().column(), int(Column::LancamentoColumn));
        QCOMPARE(rowChanged.size(), 1);
        QCOMPARE(rowChanged.at(0).at(0).toInt(), 2);
    }

    // In value pricing the stops are entry number, brand and unit value; in discount pricing they
    // are entry number, brand and percentage. As built, the unit value leads to the percentage and
    // the percentage to the discount value. Return, Tab and keypad Enter all move on, and the last
    // stop of row 3, the last row, stays where it is.
    void enterMovesToNextStop_data()
    {
        QTest::addColumn<int>("mode"); // -1 as designed, 0 value pricing, 1 discount pricing
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("nextRow");
        QTest::addColumn<int>("nextColumn");
        QTest::addColumn<int>("key");
        QTest::newRow("entry to brand") << 0 << 0 << int(Column::LancamentoColumn) << 0
                                        << int(Column::MarcaColumn) << int(Qt::Key_Return);
        QTest::newRow("brand to unit value")
            << 0 << 0 << int(Column::MarcaColumn) << 0 << int(Column::ValorUnitarioColumn)
            << int(Qt::Key_Return);
        QTest::newRow("unit value wraps") << 0 << 0 << int(Column::ValorUnitarioColumn) << 1
                                          << int(Column::LancamentoColumn) << int(Qt::Key_Return);
        QTest::newRow("discount: brand to percent")
            << 1 << 0 << int(Column::MarcaColumn) << 0 << int(Column::PercDescColumn)
            << int(Qt::Key_Return);
        QTest::newRow("discount: percent wraps")
            << 1 << 2 << int(Column::PercDescColumn) << 3 << int(Column::LancamentoColumn)
            << int(Qt::Key_Return);
        QTest::newRow("designed: unit value to percent")
            << -1 << 0 << int(Column::ValorUnitarioColumn) << 0 << int(Column::PercDescColumn)
            << int(Qt::Key_Return);
        QTest::newRow("designed: percent to discount value")
            << -1 << 0 << int(Column::PercDescColumn) << 0 << int(Column::ValorDescColumn)
            << int(Qt::Key_Return);
        QTest::newRow("tab wraps") << 0 << 0 << int(Column::ValorUnitarioColumn) << 1
                                   << int(Column::LancamentoColumn) << int(Qt::Key_Tab);
        QTest::newRow("keypad enter") << 0 << 0 << int(Column::MarcaColumn) << 0
                                      << int(Column::ValorUnitarioColumn) << int(Qt::Key_Enter);
        QTest::newRow("last cell stays") << 0 << 3 << int(Column::ValorUnitarioColumn) << 3
                                         << int(Column::ValorUnitarioColumn) << int(Qt::Key_Return);
    }

    void enterMovesToNextStop()
    {
        QFETCH(int, mode);
        QFETCH(int, row);
        QFETCH(int, column);
        QFETCH(int, nextRow);
        QFETCH(int, nextColumn);
        QFETCH(int, key);
        build();
        // Mode -1 calls no setPricingMode, so the grid is tested as built.
        if (mode >= 0)
            m_grid->setPricingMode(mode == 1);
        goTo(row, column);
        QTest::keyClick(view(), Qt::Key(key));
        QCOMPARE(view()->currentIndex().row(), nextRow);
        QCOMPARE(view()->currentIndex().column(), nextColumn);
    }

    void skippedColumnsTakeNoCursor()
    {
        build();
        m_grid->setPricingMode(true);
        // Keys: right from the brand jumps over unit and unit value to the percentage.
        goTo(0, Column::MarcaColumn);
        QTest::keyClick(view(), Qt::Key_Right);
        QCOMPARE(view()->currentIndex().column(), int(Column::PercDescColumn));
        // Mouse: a click on the description lands on a stop of that row.
        const QRect rect = view()->visualRect(view()->model()->index(2, Column::ItemColumn));
        QTest::mouseClick(view()->viewport(), Qt::LeftButton, {}, rect.center());
        QCOMPARE(view()->currentIndex().row(), 2);
        // The click moves the cursor to row 2, but onto the percentage stop rather than the
        // description cell that was clicked.
        QCOMPARE(view()->currentIndex().column(), int(Column::PercDescColumn));
    }

    void pricingLayouts_data()
    {
        QTest::addColumn<int>("before"); // the mode set first: -1 none, 0 value, 1 discount
        QTest::addColumn<bool>("discount");
        QTest::newRow("value") << -1 << false;
        QTest::newRow("discount") << -1 << true;
        // The layout before leaves nothing behind.
        QTest::newRow("value after discount") << 1 << false;
        QTest::newRow("discount after value") << 0 << true;
    }

    void pricingLayouts()
    {
        QFETCH(int, before);
        QFETCH(bool, discount);
        build();
        if (before >= 0)
            m_grid->setPricingMode(before == 1);
        // In the last two rows the mode is set twice, to show that the later mode fully replaces
        // the columns and flags of the earlier one.
        m_grid->setPricingMode(discount);
        const ItemsGridModel *model = m_grid->model();
        QCOMPARE(view()->isColumnHidden(Column::PercDescColumn), !discount);
        QCOMPARE(view()->isColumnHidden(Column::ValorDescColumn), !discount);
        // Shrunk in proportion to the grid's width: "Valor total" is never out of view.
        int shown = 0;
        for (int column = 0; column < model->columnCount(); ++column) {
            if (!view()->isColumnHidden(column))
                shown += view()->columnWidth(column);
        }
        // The shown columns fit the viewport together.
        QVERIFY(shown <= view()->viewport()->width());
        // The brand-to-item width ratio keeps its designed proportion within 0.02. In value
        // pricing 187/215 is about 0.870, so the ratio must exceed about 0.850; in discount
        // pricing 130/215 is about 0.605.
        QVERIFY(view()->columnWidth(Column::MarcaColumn) * 1.0
                    / view()->columnWidth(Column::ItemColumn)
                > (discount ? 130.0 : 187.0) / 215 - 0.02);
        const QModelIndex unitValue = model->index(0, Column::ValorUnitarioColumn);
        // The unit value takes input only in value pricing.
        QCOMPARE(model->flags(unitValue).testFlag(Qt::ItemIsEditable), !discount);
        // Grey where the cell takes neither input nor the cursor.
        QCOMPARE(view()
                     ->model()
                     ->index(0, Column::ValorUnitarioColumn)
                     .data(Qt::BackgroundRole)
                     .isValid(),
                 discount);
        QCOMPARE(model->flags(model->index(0, Column::MarcaColumn)).testFlag(Qt::ItemIsEditable),
                 true);
        if (discount) {
            QVERIFY(model->flags(model->index(0, Column::PercDescColumn)) & Qt::ItemIsEditable);
            QVERIFY(!(model->flags(model->index(0, Column::ValorDescColumn)) & Qt::ItemIsEditable));
            // Stored anyway only where the layout lets it in.
            QVERIFY(!m_grid->model()->setData(unitValue, 3.0));
            // setData itself refuses the unit value cell in discount pricing, so item 0 keeps its
            // unit value of 1.
            QCOMPARE(itemInRow(0).VL_UNITARIO, RealValue(1));
        }
        // The footer's caption stands under the unit value, its sum under the total, and
        // the proposal's overview fills the room left of the caption, all of it readable.
        auto *caption = m_grid->findChild<QLabel *>(QStringLiteral("lblTotalLote"));
        QVERIFY(caption);
        QCOMPARE(caption->text(), QStringLiteral("Total do lote:"));
        const QHeaderView *header = view()->horizontalHeader();
        // The caption's left edge, mapped into grid coordinates, equals the unit value column's
        // left edge in the viewport, mapped the same way.
        QCOMPARE(caption->mapTo(m_grid, QPoint(0, 0)).x(),
                 view()->viewport()->mapTo(m_grid, QPoint(0, 0)).x()
                     + header->sectionViewportPosition(Column::ValorUnitarioColumn));
        auto *overview = m_grid->findChild<QLabel *>(QStringLiteral("lblTotalProposta"));
        QVERIFY(overview);
        QVERIFY(overview->text().startsWith(QStringLiteral("Total da proposta: ")));
        // The overview ends one pixel before the caption begins, and its text fits its width.
        QCOMPARE(overview->geometry().right() + 1, caption->geometry().left());
        QVERIFY(overview->sizeHint().width() <= overview->width());
        // With room, the brand has its designed width, wider where the discounts are hidden.
        m_window->resize(1400, 400);
        // Polled, because the resize takes effect through the window's events.
        QTRY_COMPARE(view()->columnWidth(Column::MarcaColumn), discount ? 130 : 187);
        QCOMPARE(view()->columnWidth(Column::ItemColumn), 215);
    }

    void footerSumsShownLot()
    {
        build();
        // 10 + 0,9999 + 5 + 9, rounded for display only
        QCOMPARE(m_grid->footerTotalText(), QStringLiteral("R$ 25,00"));
        // Beside it the whole proposal: four items of five have a unit value.
        QCOMPARE(m_grid->footerProposalText(),
                 QStringLiteral("Total da proposta: R$ 1.025,00 — 4 de 5 itens cotados"));
        // Row 0 is code 1, whose total goes from 10 to 1.0101. Lot 1 then sums 1.0101 + 0.9999 + 5
        // + 9 = 16.01, and the proposal sums 1016.01.
        setValue(0, ItemField::VL_TOTAL, 1.0101);
        QCOMPARE(m_grid->footerTotalText(), QStringLiteral("R$ 16,01"));
        QCOMPARE(m_grid->footerProposalText(),
                 QStringLiteral("Total da proposta: R$ 1.016,01 — 4 de 5 itens cotados"));
        m_grid->model()->showLot(2);
        QCOMPARE(m_grid->footerTotalText(), QStringLiteral("R$ 1.000,00"));
        // The footer labels may change after showLot returns, so they are polled.
        QTRY_COMPARE(m_grid->findChild<QLabel *>(QStringLiteral("lblSomaValorTotal"))->text(),
                     QStringLiteral("R$ 1.000,00"));
        QTRY_COMPARE(m_grid->findChild<QLabel *>(QStringLiteral("lblTotalProposta"))->text(),
                     QStringLiteral("Total da proposta: R$ 1.016,01 — 4 de 5 itens cotados"));
        // Under discount pricing an item is priced by its discount: none has one here.
        m_grid->setPricingMode(true);
        QCOMPARE(m_grid->footerProposalText(),
                 QStringLiteral("Total da proposta: R$ 1.016,01 — 0 de 5 itens cotados"));
    }

    void sortingLeavesTableOrder()
    {
        build();
        m_grid->setPricingMode(false);
        // The model's order before any sort, to check that header clicks never reorder the model
        // itself.
        const QList<int> tableOrder = modelCodes(m_grid->model());
        QSignalSpy clicked(m_grid, &ItemsGrid::headerClicked);
        const QHeaderView *header = view()->horizontalHeader();
        const auto clickHeader = [&](int column) {
            const QPoint at(header->sectionViewportPosition(column) + 5, header->height() / 2);
            QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
        };

        clickHeader(Column::ItemColumn);
        QCOMPARE(clicked.size(), 1);
        // headerClicked carries the field of the column clicked.
        QCOMPARE(clicked.at(0).at(0).value<ItemField>(), ItemField::DS_ITEM);
        // Locale collation: accents and case do not throw a word out of place.
        QCOMPARE(shownCodes(view()), QList<int>({4, 2, 1, 3}));
        QCOMPARE(modelCodes(m_grid->model()), tableOrder);

        clickHeader(Column::QuantidadeColumn); // by value: 3 < 9 < 10 < 1.234,5
        QCOMPARE(clicked.at(1).at(0).value<ItemField>(), ItemField::QT_ITEM);
        QCOMPARE(shownCodes(view()), QList<int>({2, 4, 1, 3}));

        clickHeader(Column::ValorUnitarioColumn); // no value first
        QCOMPARE(shownCodes(view()).first(), 3);

        // A value typed on a sorted row reaches that item.
        clickHeader(Column::ItemColumn);
        goTo(2, Column::MarcaColumn); // "banana", code 1
        typeText(QStringLiteral("Acme"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        // Model row 0 is code 1, so the brand typed on row 2 of the sorted view reached the right
        // item. currentTableRow gives the model row, not the view row.
        QCOMPARE(itemInRow(0).DS_MARCA, QStringLiteral("Acme"));
        QCOMPARE(m_grid->currentTableRow(), 0);
        QCOMPARE(modelCodes(m_grid->model()), tableOrder);

        // Another lot keeps the grid's sort.
        proposal().addItem(item(2, 6, QStringLiteral("abacaxi"), QStringLiteral("1")));
        m_grid->model()->showLot(2);
        // The new lot-2 item is listed after showLot(2). Sorted by item, abacaxi (6) comes before
        // caqui (5), so the item sort still holds.
        QCOMPARE(shownCodes(view()), QList<int>({6, 5}));
    }

    void typedBrands_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");    // the editor's text
        QTest::addColumn<QString>("refusal"); // empty: stored on Enter

        QTest::newRow("accents and euro") << "Pilão € Ç"
                                          << "Pilão € Ç"
                                          << "";
        // The field's 40 characters end the typing, as the cell's width does on paper.
        QTest::newRow("41st character") << QString(41, u'x') << QString(40, u'x') << "";
        // What the proposal file cannot hold stays in the cell with the import's message.
        QTest::newRow("bar") << "Pilão|Melitta"
                             << "Pilão|Melitta"
                             << "A marca não pode ter o caractere \"|\".";
        // The code page lacks U+0100 though it has the euro sign, and the message names the first
        // character the file lacks.
        QTest::newRow("outside the code page")
            << "a\u0100b€"
            << "a\u0100b€"
            << "A marca tem o caractere \"\u0100\", que o arquivo da proposta não comporta.";
        // A character beyond the basic plane is named whole in the message.
        QTest::newRow("outside the plane")
            << "Café \U0001F600"
            << "Café \U0001F600"
            << "A marca tem o caractere \"\U0001F600\", que o arquivo da proposta não comporta.";
    }

    void typedBrands()
    {
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        QFETCH(QString, refusal);
        build();
        QSignalSpy committed(m_grid, &ItemsGrid::committed);
        goTo(0, Column::MarcaColumn);
        typeText(typed);
        auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        QVERIFY(editor);
        QCOMPARE(editor->text(), kept);
        QTest::keyClick(editor, Qt::Key_Return);
        if (refusal.isEmpty()) {
            QVERIFY(!m_grid->isEditing());
            QCOMPARE(itemInRow(0).DS_MARCA, kept);
            return;
        }
        // Refused as a number is: open, said under the cell, stored by no way out of it.
        QVERIFY(m_grid->isEditing());
        QCOMPARE(editor->text(), kept);
        auto *label = view()->viewport()->findChild<QLabel *>(QStringLiteral("lblValorRecusado"));
        QVERIFY(label && label->isVisible());
        QCOMPARE(label->text(), refusal);
        QCOMPARE(editor->accessibleDescription(), refusal);
        // Neither Tab, nor a commit asked for by the window, nor moving the focus away stores the
        // text or closes the editor.
        QTest::keyClick(editor, Qt::Key_Tab);
        QVERIFY(!m_grid->commitOpenEditor());
        m_other->setFocus();
        QVERIFY(m_grid->isEditing());
        // The brand was empty before and stays so, and no committed signal was sent.
        QCOMPARE(itemInRow(0).DS_MARCA, QString());
        QCOMPARE(committed.size(), 0);

        // Replacing the text with one the file can hold hides the message at once, before Enter is
        // pressed.
        editor->setFocus();
        editor->selectAll();
        typeText(QStringLiteral("Pilão Melitta"));
        QVERIFY(!label->isVisible());
        QTest::keyClick(editor, Qt::Key_Return);
        QCOMPARE(itemInRow(0).DS_MARCA, QStringLiteral("Pilão Melitta"));
    }

    // The entry number takes no typing: what is typed there starts the row's brand.
    void typingOnTheEntryNumberStartsTheBrand_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("typed");
        QTest::newRow("a word") << 0 << "Pilão";
        QTest::newRow("a digit first, another row") << 2 << "3M";
    }

    void typingOnTheEntryNumberStartsTheBrand()
    {
        QFETCH(int, row);
        QFETCH(QString, typed);
        build();
        goTo(row, Column::LancamentoColumn);
        typeText(typed);
        auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        QVERIFY(editor);
        // The cursor stays on the same row but moves to the brand column, and the editor holds
        // every typed character, the first included.
        QCOMPARE(view()->currentIndex().row(), row);
        QCOMPARE(view()->currentIndex().column(), int(Column::MarcaColumn));
        QCOMPARE(editor->text(), typed);
        QTest::keyClick(editor, Qt::Key_Return);
        QCOMPARE(itemInRow(row).DS_MARCA, typed);
    }

    void typedNumbersAreStored_data()
    {
        QTest::addColumn<bool>("discount");
        QTest::addColumn<bool>("pasted");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("stored"); // NaN: refused, nothing stored

        // NaN marks a refused case. It is tested with std::isnan, because NaN never compares
        // equal.
        const double refused = std::nan("");
        const struct
        {
            const char *name;
            bool discount;
            QString text;
            double stored;
        } cases[] = {
            // As Brazilians write money; the unit value keeps 4 decimals, the percentage 7.
            {"thousands and cents", false, "1.234,50", 1234.5},
            {"twelve thousand", false, "12.000", 12000.0},
            {"millions", false, "1.234.567,8901", 1234567.8901},
            {"half without zero", false, ",5", 0.5},
            {"currency", false, "R$ 45,00", 45.0},
            {"percent", true, "12,1234567", 12.1234567},
            {"space as thousands mark", false, "1 234,50", 1234.5},
            {"no-break space", false, "1\u00a0234,50", 1234.5},
            {"narrow no-break space", false, "1\u202f234,50", 1234.5},
            // A point that cannot separate thousands is never guessed at.
            {"point and two digits", false, "1.23", refused},
            {"point and four digits", false, "1.2345", refused},
            {"point first", false, ".5", refused},
            {"percent with a point", true, "12.5", refused},
            // No key is dropped to make another number of what was typed.
            {"negative", false, "-5", refused},
            {"sign after the currency", false, "R$ -3", refused},
            {"exponent", false, "1e3", refused},
            {"letters", false, "a1b", refused},
            {"fifth decimal", false, "12,34567", refused},
            {"a trillion", false, "1.000.000.000.000", refused},
            {"a trillion ungrouped", false, "1000000000000", refused},
            {"point after the decimals", false, "2,5.1", refused},
            {"second decimal mark", false, "2,5,1", refused},
            {"eighth percent decimal", true, "1,12345678", refused},
            {"negative percent", true, "-1", refused},
            // A discount takes at most the whole price.
            {"whole price off", true, "100", 100.0},
            {"discount above the price", true, "150", refused},
            {"discount just above the price", true, "100,0000001", refused},
            // Only what the file holds as typed: 12 digits, a total that fits its field
            // (the row's quantity is 3), nothing written as zero.
            {"twelve digits", false, "12.345.678,1234", 12345678.1234},
            {"thirteen digits", false, "123.456.789,1234", refused},
            {"rounds past twelve digits", false, "999.999.999.999,9999", refused},
            {"total past its field", false, "500.000.000.000", refused},
            {"percent written as zero", true, "0,00001", refused},
        };
        // Each case is added twice, once typed and once pasted, and the entry way is part of the
        // row name.
        for (const auto &c : cases) {
            for (const bool pasted : {false, true}) {
                QTest::addRow("%s, %s", c.name, pasted ? "pasted" : "typed")
                    << c.discount << pasted << c.text << c.stored;
            }
        }
    }

    void typedNumbersAreStored()
    {
        QFETCH(bool, discount);
        QFETCH(bool, pasted);
        QFETCH(QString, typed);
        QFETCH(double, stored);
        build();
        m_grid->setPricingMode(discount);
        // The column under test follows the pricing mode: the percentage in discount pricing, the
        // unit value otherwise.
        const int column = discount ? Column::PercDescColumn : Column::ValorUnitarioColumn;
        const ItemField field = ItemsGridModel::fieldOfColumn(column);
        // The value before, to show that a refusal leaves it unchanged.
        const QVariant before = itemInRow(1).value(field);
        QSignalSpy committed(m_grid, &ItemsGrid::committed);
        goTo(1, column);
        QLineEdit *editor = nullptr;
        if (pasted) {
            QTest::keyClick(view(), Qt::Key_F2);
            editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
            QVERIFY(editor);
            editor->selectAll();
            // The paste replaces the text selected in the editor that F2 opened.
            QGuiApplication::clipboard()->setText(typed);
            QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
        } else {
            typeText(typed); // the first key opens the cell, as typing does
            editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
            QVERIFY(editor);
        }
        // Typed or pasted, every character stays.
        QCOMPARE(editor->text(), typed);
        QTest::keyClick(editor, Qt::Key_Return);

        if (!std::isnan(stored)) {
            QVERIFY(!m_grid->isEditing());
            QCOMPARE(itemInRow(1).value(field), QVariant(stored));
            QCOMPARE(committed.size(), 1);
            return;
        }
        // Refused: the cell stays open with the text and says why, to the eye and to a
        // screen reader; nothing reaches the table, not by Enter, Tab or leaving the grid.
        const NumberReading reading = NumberReader::forField(field).read(typed);
        const QString message
            = reading.value ? ProposalRules::itemValueRefusal(itemInRow(1), field, *reading.value)
                            : reading.error;
        QVERIFY(!message.isEmpty());
        QVERIFY(m_grid->isEditing());
        QCOMPARE(QApplication::focusWidget(), editor);
        QCOMPARE(editor->text(), typed);
        auto *label = view()->viewport()->findChild<QLabel *>(QStringLiteral("lblValorRecusado"));
        QVERIFY(label);
        QVERIFY(label->isVisible());
        QCOMPARE(label->text(), message);
        QCOMPARE(editor->accessibleDescription(), message);
        // The message lies inside the viewport, beside the editor and not over it.
        QVERIFY(view()->viewport()->rect().contains(label->geometry()));
        QVERIFY(!label->geometry().intersects(editor->geometry()));

        QTest::keyClick(editor, Qt::Key_Tab);
        QVERIFY(m_grid->isEditing());
        QVERIFY(!m_grid->commitOpenEditor());
        m_other->setFocus();
        QVERIFY(m_grid->isEditing());
        QVERIFY(label->isVisible());
        // A click on another cell brings the user back to the refused one.
        const QRect other = view()->visualRect(view()->model()->index(2, Column::MarcaColumn));
        QTest::mouseClick(view()->viewport(), Qt::LeftButton, {}, other.center());
        QCOMPARE(QApplication::focusWidget(), editor);
        QCOMPARE(view()->currentIndex().row(), 1);
        QCOMPARE(itemInRow(1).value(field), before);
        QCOMPARE(committed.size(), 0);

        // Mending the text takes the message away and stores the value.
        editor->selectAll();
        // 7,25 is valid in both fields, as a unit value and as a percentage under 100.
        QTest::keyClicks(editor, QStringLiteral("7,25"));
        QVERIFY(!label->isVisible());
        QVERIFY(editor->accessibleDescription().isEmpty());
        QTest::keyClick(editor, Qt::Key_Return);
        QCOMPARE(itemInRow(1).value(field), QVariant(7.25));
    }

    void keypadAndPastedNumbers()
    {
        build();
        m_grid->setPricingMode(false);
        const auto unitValue = [this] {
            return itemInRow(1).VL_UNITARIO;
        };
        goTo(1, Column::ValorUnitarioColumn);
        typeText(QStringLiteral("2"));
        auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        QVERIFY(editor);
        // The keypad's decimal key is the decimal comma; the main "." is the thousands mark.
        QTest::keyClick(editor, Qt::Key_Period, Qt::KeypadModifier);
        QTest::keyClicks(editor, QStringLiteral("5"));
        QCOMPARE(editor->text(), QStringLiteral("2,5"));
        QTest::keyClick(editor, Qt::Key_Return);
        QCOMPARE(unitValue(), RealValue(2.5));

        // Pasted from a spreadsheet: currency, no-break space, the cell's line break.
        goTo(1, Column::ValorUnitarioColumn);
        QTest::keyClick(view(), Qt::Key_F2);
        editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        QVERIFY(editor);
        editor->selectAll();
        // The currency prefix, the no-break space and the trailing line break are all accepted
        // around 1.234,56, which gives 1234.56.
        QGuiApplication::clipboard()->setText(QStringLiteral("R$\u00a01.234,56\r\n"));
        QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
        QTest::keyClick(editor, Qt::Key_Return);
        QCOMPARE(unitValue(), RealValue(1234.56));

        // A paste the reader refuses stays in the cell, as typing it would, and says why at once.
        goTo(1, Column::ValorUnitarioColumn);
        QTest::keyClick(view(), Qt::Key_F2);
        editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        QVERIFY(editor);
        editor->selectAll();
        QGuiApplication::clipboard()->setText(QStringLiteral("1,23456"));
        QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(editor->text(), QStringLiteral("1,23456"));
        auto *label = view()->viewport()->findChild<QLabel *>(QStringLiteral("lblValorRecusado"));
        QVERIFY(label && label->isVisible());
        QCOMPARE(label->text(),
                 QStringLiteral("O valor \"1,23456\" tem mais de 4 casas decimais."));
        // Escape drops the refused text, closes the editor and hides the message; the stored value
        // stays 1234.56.
        QTest::keyClick(editor, Qt::Key_Escape);
        QVERIFY(!m_grid->isEditing());
        QVERIFY(!label->isVisible());
        QCOMPARE(unitValue(), RealValue(1234.56));

        // The same through the editor's menu.
        goTo(1, Column::ValorUnitarioColumn);
        QTest::keyClick(view(), Qt::Key_F2);
        editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        QVERIFY(editor);
        editor->selectAll();
        QGuiApplication::clipboard()->setText(QStringLiteral("-5"));
        // A keyboard context menu event opens the editor's menu, and its paste action is found by
        // text beginning "&Paste".
        QContextMenuEvent menuEvent(
            QContextMenuEvent::Keyboard, QPoint(2, 2), editor->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(editor, &menuEvent);
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        QVERIFY(menu);
        QAction *paste = nullptr;
        for (QAction *action : menu->actions()) {
            if (action->text().startsWith(QStringLiteral("&Paste")))
                paste = action;
        }
        QVERIFY(paste && paste->isEnabled());
        paste->trigger();
        menu->close();
        // A paste from the menu is handled like a typed paste: the negative value stays in the
        // editor with its message.
        QCOMPARE(editor->accessibleDescription(), QStringLiteral("O valor não pode ser negativo."));
        QCOMPARE(editor->text(), QStringLiteral("-5"));
        editor->selectAll();
        QGuiApplication::clipboard()->setText(QStringLiteral("12.000"));
        QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(editor->text(), QStringLiteral("12.000"));
        QTest::keyClick(editor, Qt::Key_Return);
        // 12.000 reads with the point as a thousands mark, giving 12000.
        QCOMPARE(unitValue(), RealValue(12000));
    }

    void badQuantityIsToldOnceTheCellIsClosed()
    {
        build();
        // A quantity that does not read as a number, so working out the item's total fails.
        setValue(0, ItemField::QT_ITEM, QStringLiteral("1,2,3"));
        QList<bool> editingWhenTold;
        // Told as the entry window tells it: once the editor that stored the value is closed.
        connect(
            m_session.get(),
            &ProposalSession::totalFailed,
            this,
            [&](const QString &message) {
                // Runs from the event loop because the connection is queued, and that is what lets
                // it find the editor already closed.
                QCOMPARE(message, QStringLiteral("'1,2,3' is not a valid floating point value"));
                editingWhenTold << m_grid->isEditing();
            },
            Qt::QueuedConnection);
        goTo(0, Column::ValorUnitarioColumn);
        typeText(QStringLiteral("3"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        // The unit value is stored even though working out the total failed.
        QCOMPARE(itemInRow(0).VL_UNITARIO, RealValue(3.0));
        // Told after the commit, so that a dialog never opens over a cell being stored.
        QTRY_COMPARE(editingWhenTold, QList<bool>{false});
    }

    void emptiedUnitValueBecomesZero()
    {
        build();
        goTo(0, Column::ValorUnitarioColumn);
        QTest::keyClick(view(), Qt::Key_F2);
        auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        QVERIFY(editor);
        // The unit value 1 opens as "1", with no decimals.
        QCOMPARE(editor->text(), QStringLiteral("1"));
        editor->clear();
        QTest::keyClick(editor, Qt::Key_Return);
        // A missing unit value is 0 once the item's total is worked out.
        QCOMPARE(itemInRow(0).VL_UNITARIO, RealValue(0.0));
        // With a unit value of zero, the total of row 0 is quantity 10 times 0, so 0.
        QCOMPARE(itemInRow(0).VL_TOTAL, RealValue(0.0));
        QCOMPARE(cellText(0, Column::ValorUnitarioColumn), QStringLiteral("R$ 0,0000"));
    }

    void percentEditorKeepsUntouchedDecimals()
    {
        build();
        m_grid->setPricingMode(true);
        setValue(0, ItemField::PERC_DESC, 12.1234567);
        setValue(1, ItemField::PERC_DESC, 12.5);
        QSignalSpy committed(m_grid, &ItemsGrid::committed);
        goTo(0, Column::PercDescColumn);
        QTest::keyClick(view(), Qt::Key_F2);
        QCOMPARE(qobject_cast<QLineEdit *>(QApplication::focusWidget())->text(),
                 QStringLiteral("12,1234567"));
        // Enter with no change commits nothing, so the value keeps all 7 decimals although the
        // cell shows 4.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(itemInRow(0).PERC_DESC, RealValue(12.1234567));
        QCOMPARE(committed.size(), 0);
        goTo(1, Column::PercDescColumn);
        QTest::keyClick(view(), Qt::Key_F2);
        // 12.5 opens with the 4 decimals of its shown form.
        QCOMPARE(qobject_cast<QLineEdit *>(QApplication::focusWidget())->text(),
                 QStringLiteral("12,5000"));
    }

    void paddedBrandEditsAsShown()
    {
        build();
        const QString padded = QStringLiteral("Pilão").leftJustified(40);
        setValue(0, ItemField::DS_MARCA, padded);
        QSignalSpy committed(m_grid, &ItemsGrid::committed);
        // Opened and left untouched: the file's text stays as it is.
        goTo(0, Column::MarcaColumn);
        QTest::keyClick(view(), Qt::Key_F2);
        auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        QVERIFY(editor);
        // The editor opens on the brand without its padding.
        QCOMPARE(editor->text(), QStringLiteral("Pilão"));
        QTest::keyClick(editor, Qt::Key_Return);
        QCOMPARE(itemInRow(0).DS_MARCA, padded);
        QCOMPARE(committed.size(), 0);
        // Typing goes on after the brand, not after its padding.
        goTo(0, Column::MarcaColumn);
        QTest::keyClick(view(), Qt::Key_F2);
        editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        QVERIFY(editor);
        // End lands after the unpadded text, so the words typed join it directly and the padding
        // is gone from what is stored.
        QTest::keyClick(editor, Qt::Key_End);
        QTest::keyClicks(editor, QStringLiteral(" Melitta"));
        QTest::keyClick(editor, Qt::Key_Return);
        QCOMPARE(itemInRow(0).DS_MARCA, QStringLiteral("Pilão Melitta"));
    }

    void openValueSurvives()
    {
        build();
        QSignalSpy committed(m_grid, &ItemsGrid::committed);
        QSignalSpy left(m_grid, &ItemsGrid::focusLeft);

        // Values of the lot change under an open cell: the cell stays open.
        goTo(0, Column::ValorUnitarioColumn);
        typeText(QStringLiteral("7,2"));
        // setValue reads all rows again while row 0's unit value editor is open.
        setValue(1, ItemField::VL_TOTAL, 42.0);
        QCOMPARE(cellText(1, Column::ValorTotalColumn), QStringLiteral("R$ 42,00"));
        QVERIFY(m_grid->isEditing());
        // Typing goes on in the same editor, giving 7,25.
        typeText(QStringLiteral("5"));

        // A key of the window stores what is typed before acting.
        m_grid->commitOpenEditor();
        QCOMPARE(itemInRow(0).VL_UNITARIO, RealValue(7.25));
        QCOMPARE(committed.size(), 1);
        QVERIFY(!m_grid->isEditing());

        // Leaving the grid stores it too, and tells the window.
        goTo(2, Column::MarcaColumn);
        typeText(QStringLiteral("Marca X"));
        // Moving the focus to m_other commits the brand and emits focusLeft once.
        m_other->setFocus();
        QCOMPARE(itemInRow(2).DS_MARCA, QStringLiteral("Marca X"));
        QCOMPARE(left.size(), 1);
    }

    void destroyedWhileEditing()
    {
        build();
        goTo(0, Column::MarcaColumn);
        typeText(QStringLiteral("x"));
        // The test passes if deleting the grid while its editor is open finishes without a crash.
        QVERIFY(m_grid->isEditing());
        // The dying editor hands the focus on while the grid is half destroyed.
        delete m_grid;
    }

    void emptyGrid()
    {
        build(false);
        QCOMPARE(view()->model()->rowCount(), 0);
        QCOMPARE(m_grid->footerTotalText(), QStringLiteral("R$ 0,00"));
        // With no rows, the view's accessible description is the grid's empty text.
        QCOMPARE(view()->accessibleDescription(), ItemsGrid::emptyText());
        const QImage image = view()->viewport()->grab().toImage();
        // The bottom-right pixel is taken as the background colour; any other colour in the top 60
        // rows means the empty text was drawn.
        const QRgb background = image.pixel(image.width() - 1, image.height() - 1);
        bool painted = false;
        for (int y = 0; y < qMin(image.height(), 60) && !painted; ++y) {
            for (int x = 0; x < image.width() && !painted; ++x)
                painted = image.pixel(x, y) != background;
        }
        QVERIFY2(painted, "the empty grid's text is drawn");

        // Filling the proposal afterwards and showing lot 1 gives 4 rows and clears the
        // description.
        fill(proposal());
        m_grid->model()->showLot(1);
        QCOMPARE(view()->model()->rowCount(), 4);
        QVERIFY(view()->accessibleDescription().isEmpty());
    }
};

OFERTIX_TEST_MAIN(TestGrid)
#include "tst_grid.moc"
