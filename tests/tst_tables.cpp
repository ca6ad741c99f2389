/*
 * Exercises the in-memory lot and item tables and the second cursor over the item rows, each test
 * building its own tables from rows made by the helpers below. The checks cover texts cut to their
 * field sizes, an absent value kept apart from zero, fields found by name, the index that orders
 * rows by item code, the lot filter, walking with the begin and end flags, the after-scroll hook,
 * observers with refresh suspended, and the second cursor's own order and filter, which see the
 * table's rows as they change but not its filter.
 */
#include "proposal/ItemsCursor.h"
#include "proposal/ItemsTable.h"
#include "proposal/LotsTable.h"
#include "proposal/ProposalError.h"
#include "TestMain.h"

#include <QApplication>

namespace {

// Builds a row with only lot, code, description and entry code set; the code is always set here,
// so tests that need a row without one reset it themselves.
ItemRow item(int lot, int code, const QString &description = QString(), int entry = 0)
{
    ItemRow row;
    row.NO_LOTE = lot;
    row.CD_ITEM = code;
    row.DS_ITEM = description;
    row.CD_LCTO = entry;
    return row;
}

// Codes of the visible rows, in order.
QList<int> codes(const ItemsTable &table)
{
    // Rows without a code appear as -1.
    QList<int> result;
    for (int i = 0; i < table.rowCount(); ++i)
        result << table.rowAt(i).CD_ITEM.value_or(-1);
    return result;
}

// Walks the cursor from its first row to eof, leaving it at the end, and gives each row as
// "lot/code".
QStringList describe(ItemsCursor &cursor)
{
    QStringList result;
    for (cursor.first(); !cursor.eof(); cursor.next())
        result << cursor.text(ItemField::NO_LOTE) + u'/' + cursor.text(ItemField::CD_ITEM);
    return result;
}

} // namespace

class TestTables : public QObject
{
    Q_OBJECT

private slots:
    void emptyTables()
    {
        LotsTable lots;
        ItemsTable items;
        // An empty table is at both bof and eof at once.
        QVERIFY(lots.isEmpty() && lots.eof() && lots.bof());
        QVERIFY(items.isEmpty() && items.eof() && items.bof());
        QVERIFY(!items.isFiltered());
        QVERIFY(!items.hasCurrent());
        // With no current row a value reads as a null QVariant.
        QVERIFY(items.value(ItemField::CD_ITEM).isNull());
    }

    void textsAreCutToTheirSize_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("size");
        QTest::newRow("description") << "DS_ITEM" << 2000;
        QTest::newRow("quantity") << "QT_ITEM" << 100;
        QTest::newRow("brand") << "DS_MARCA" << 40;
        QTest::newRow("unit") << "UN_MEDIDA" << 50;
        QTest::newRow("lot description") << "DS_LOTE" << 100;
        QTest::newRow("modality") << "TP_MODALIDADE" << 20;
    }
    // The accented letter is one QString unit but two UTF-8 bytes, so the comparisons also show
    // that the cut counts characters; the raw row proves that reading through the table cuts too,
    // not only writing.
    void textsAreCutToTheirSize()
    {
        QFETCH(QString, field);
        QFETCH(int, size);
        const ItemField f = *itemFieldByName(field);
        const QString longText = QString(size, u'é') + QStringLiteral("xyz");

        ItemsTable items;
        ItemRow row;
        row.setValue(f, longText);
        QCOMPARE(row.text(f), longText.left(size));

        ItemRow raw;
        *std::get<QString *>(raw.slot(f)) = longText; // filled around the setters
        items.append(raw);
        QCOMPARE(items.text(f).size(), size);
        items.setText(f, longText);
        QCOMPARE(items.text(f), longText.left(size));
    }

    void noValueIsNotZero()
    {
        ItemsTable items;
        items.append(item(1, 1));
        // A new row has no unit price, which reads as null, not as 0.
        QVERIFY(items.value(ItemField::VL_UNITARIO).isNull());
        items.setText(ItemField::VL_UNITARIO, u"0");
        QCOMPARE(items.value(ItemField::VL_UNITARIO), QVariant(0.0));
        // An invalid QVariant clears the value back to none.
        items.setValue(ItemField::VL_UNITARIO, QVariant());
        QVERIFY(!items.current().VL_UNITARIO.has_value());
        items.setText(ItemField::VL_UNITARIO, u"2,5");
        QCOMPARE(*items.current().VL_UNITARIO, 2.5);
        QCOMPARE(items.text(ItemField::VL_UNITARIO), QStringLiteral("2,5"));
        // An item code rejects a fraction, and a value rejects the thousands separator, each with
        // ProposalError.
        QVERIFY_THROWS_EXCEPTION(ProposalError, items.setText(ItemField::CD_ITEM, u"1,5"));
        QVERIFY_THROWS_EXCEPTION(ProposalError, items.setText(ItemField::VL_TOTAL, u"1.000,5"));
    }

    void fieldsByName()
    {
        QCOMPARE(itemFieldByName(u"VLR_DESC"), ItemField::VLR_DESC);
        // Lookup trims spaces and ignores case; an unknown name gives an empty result.
        QCOMPARE(itemFieldByName(u" cd_item "), ItemField::CD_ITEM);
        QCOMPARE(lotFieldByName(u"FL_VLRPERC"), LotField::FL_VLRPERC);
        QVERIFY(!itemFieldByName(u"MM_DESCRICAO"));
        // Every field's name maps back to that field.
        for (int f = 0; f < itemFieldCount; ++f)
            QCOMPARE(itemFieldByName(fieldName(ItemField(f))), ItemField(f));
    }

    void indexOrdersByCodeKeepingEqualCodesInOrder()
    {
        ItemsTable items;
        items.append(item(1, 30, "a"));
        items.append(item(2, 10, "b"));
        items.append(item(1, 20, "c"));
        items.append(item(1, 10, "d"));
        ItemRow noCode = item(1, 0, "e");
        noCode.CD_ITEM.reset();
        items.append(noCode);
        // The row without a code sorts first, as -1, and the two code 10 rows keep their append
        // order, b before d.
        QCOMPARE(codes(items), (QList<int>{-1, 10, 10, 20, 30}));
        QCOMPARE(items.rowAt(1).DS_ITEM, QStringLiteral("b"));
        QCOMPARE(items.rowAt(2).DS_ITEM, QStringLiteral("d"));
        // The row appended last is current, at its place in the index.
        QCOMPARE(items.position(), 0);
        // Changing the current row's code moves it in the index, and the current position follows
        // it from 0 to 3.
        items.setValue(ItemField::CD_ITEM, 25);
        QCOMPARE(codes(items), (QList<int>{10, 10, 20, 25, 30}));
        QCOMPARE(items.position(), 3);
    }

    void lotFilter()
    {
        ItemsTable items;
        for (int code = 5; code >= 1; --code)
            items.append(item(code % 2 ? 1 : 2, code));
        items.setFilter(u"NO_LOTE = 1");
        QCOMPARE(items.filter(), QStringLiteral("NO_LOTE = 1"));
        QCOMPARE(codes(items), (QList<int>{1, 3, 5}));
        // Setting a filter makes the first shown row current.
        QCOMPARE(items.current().CD_ITEM, 1);
        // setLotFilter(2) does the same as the text filter "NO_LOTE = 2".
        items.setLotFilter(2);
        QCOMPARE(codes(items), (QList<int>{2, 4}));
        items.setFilter(u"NO_LOTE = 9");
        // A lot with no rows leaves the table empty, at eof and with no current row.
        QVERIFY(items.isEmpty() && items.eof() && !items.hasCurrent());
        // A row added while filtered shows when its lot is shown.
        items.append(item(9, 7));
        QCOMPARE(codes(items), (QList<int>{7}));
        items.clearFilter();
        QVERIFY(!items.isFiltered());
        // Clearing shows all six rows, the one added while filtered included.
        QCOMPARE(items.rowCount(), 6);
        // Only equality on NO_LOTE is accepted; another operator or field throws ProposalError.
        QVERIFY_THROWS_EXCEPTION(ProposalError, items.setFilter(u"NO_LOTE > 1"));
        QVERIFY_THROWS_EXCEPTION(ProposalError, items.setFilter(u"XX = 1"));
    }

    void walkingWithEndFlags()
    {
        ItemsTable items;
        items.append(item(1, 2));
        items.append(item(1, 1));
        QList<int> seen;
        for (items.first(); !items.eof(); items.next())
            seen << *items.current().CD_ITEM;
        // The loop ends with eof set while the position stays on the last row, not past it.
        QCOMPARE(seen, (QList<int>{1, 2}));
        QCOMPARE(items.position(), 1);
        items.prior();
        QCOMPARE(items.position(), 0);
        QVERIFY(!items.bof());
        items.prior();
        // A prior from row 0 sets bof.
        QVERIFY(items.bof());
        items.last();
        // last() sets eof on the item table as well.
        QVERIFY(items.eof());
        QCOMPARE(items.position(), 1);
    }

    // The lot buttons follow these flags: "next" landing on the last lot leaves eof clear,
    // only a further "next" sets it.
    void lotNavigationFlags()
    {
        LotsTable lots;
        for (int n = 1; n <= 3; ++n) {
            LotRow row;
            row.NO_LOTE = n;
            lots.append(row);
        }
        lots.first();
        // first() sets bof.
        QVERIFY(lots.bof() && !lots.eof());
        lots.next();
        lots.next();
        QCOMPARE(lots.position(), 2);
        QVERIFY(!lots.eof() && !lots.bof());
        lots.next();
        QCOMPARE(lots.position(), 2);
        // The further next keeps position 2 and only sets eof.
        QVERIFY(lots.eof());
        lots.prior();
        QCOMPARE(lots.position(), 1);
        // Moving back clears eof.
        QVERIFY(!lots.eof());
        lots.last();
        QVERIFY(lots.eof() && !lots.bof());
        lots.first();
        lots.prior();
        QCOMPARE(lots.position(), 0);
        // A prior on the first lot keeps position 0 and sets bof.
        QVERIFY(lots.bof());
    }

    void afterScrollCanBeConnectedAndDisconnected()
    {
        ItemsTable items;
        int calls = 0;
        items.setAfterScroll([&] {
            ++calls;
            items.setValue(ItemField::VL_TOTAL, 1.0); // the recompute edits the current row
        });
        items.append(item(1, 1));
        items.append(item(1, 2));
        // After the two appends the current row is code 1, at position 0.
        QCOMPARE(calls, 0); // appending is not a scroll
        items.first();
        items.next();
        items.next(); // already on the last row: no move
        // The two calls are first() and the first next(); first() counts although the current row
        // was already the first, while next() on the last row does not.
        QCOMPARE(calls, 2);
        // The hook's edit landed on row 1, the row it was called for.
        QCOMPARE(items.rowAt(1).VL_TOTAL, 1.0);
        items.clearAfterScroll();
        items.first();
        // Once cleared, moving calls nothing.
        QCOMPARE(calls, 2);
    }

    void observersAndSuspendedRefresh()
    {
        ItemsTable items;
        int resets = 0;
        QList<int> changed;
        const int id = items.addObserver({[&] { ++resets; }, [&](int p) { changed << p; }});
        items.append(item(1, 2));
        items.append(item(1, 1));
        // Each append is reported as a reset, not as a row change.
        QCOMPARE(resets, 2);
        items.first();
        items.next();
        items.setValue(ItemField::DS_MARCA, QStringLiteral("Acme"));
        // setValue reports the current row's position, here 1.
        QCOMPARE(changed, QList<int>{1});

        items.disableControls();
        // Suspension nests: two disables need two enables before anything is reported again.
        items.disableControls();
        items.append(item(1, 3));
        items.setValue(ItemField::DS_MARCA, QStringLiteral("X"));
        items.enableControls();
        // Nothing was reported while suspended, and the first enable still keeps it silent.
        QCOMPARE(resets, 2);
        items.enableControls();
        // The last enable reports one reset for all that changed while suspended, with no row
        // changes.
        QCOMPARE(resets, 3);
        QCOMPARE(changed.size(), 1);

        items.removeObserver(id);
        items.append(item(1, 4));
        // After removeObserver the observer's callbacks are no longer called.
        QCOMPARE(resets, 3);
    }

    void secondCursorOrder_data()
    {
        QTest::addColumn<QString>("order");
        QTest::addColumn<QStringList>("expected");
        // The order lists fields separated by semicolons; in every order lot 2's row d3 comes
        // last, and an empty order keeps the order rows were added in.
        QTest::newRow("lot, code") << "NO_LOTE;CD_ITEM" << QStringList{"b1", "a2", "c10", "d3"};
        QTest::newRow("lot, description")
            << "NO_LOTE;DS_ITEM" << QStringList{"a2", "b1", "c10", "d3"};
        QTest::newRow("lot, entry") << "NO_LOTE;CD_LCTO" << QStringList{"c10", "b1", "a2", "d3"};
        QTest::newRow("as added") << "" << QStringList{"c10", "a2", "d3", "b1"};
    }
    void secondCursorOrder()
    {
        QFETCH(QString, order);
        QFETCH(QStringList, expected);
        ItemsTable items;
        items.append(item(1, 10, "c", 1)); // 10 after 2: compared as integers
        items.append(item(1, 2, "a", 3));
        items.append(item(2, 3, "d", 0));
        items.append(item(1, 1, "b", 2));
        items.setLotFilter(2); // the table's filter does not reach the second cursor

        ItemsCursor cursor(items);
        cursor.setOrder(order);
        QStringList seen;
        for (cursor.first(); !cursor.eof(); cursor.next())
            seen << cursor.text(ItemField::DS_ITEM) + cursor.text(ItemField::CD_ITEM);
        QCOMPARE(seen, expected);
        // The table itself still shows only lot 2's single row while the cursor walked all four.
        QCOMPARE(items.rowCount(), 1);
    }

    void secondCursorFilterAndLiveRows()
    {
        ItemsTable items;
        ItemRow unpriced = item(1, 1);
        // A row with no total does not match "= 0".
        items.append(unpriced); // no total: not "= 0"
        ItemRow zero = item(1, 2);
        zero.VL_TOTAL = 0.0;
        items.append(zero);
        ItemRow priced = item(2, 3);
        priced.VL_TOTAL = 12.5;
        items.append(priced);

        ItemsCursor cursor(items);
        cursor.setOrder(u"NO_LOTE;CD_ITEM");
        QCOMPARE(describe(cursor), (QStringList{"1/1", "1/2", "2/3"}));
        cursor.setFilter(u"VL_TOTAL = 0");
        QCOMPARE(describe(cursor), QStringList{"1/2"});
        cursor.setFilter(u"VL_TOTAL = 12.5");
        QCOMPARE(describe(cursor), QStringList{"2/3"});
        cursor.setFilter(u"VL_TOTAL = ");
        // An empty value after "=" matches rows without a value.
        QCOMPARE(describe(cursor), QStringList{"1/1"});

        // Later changes of the rows are seen.
        cursor.setFilter(u"VL_TOTAL = 0");
        items.first();
        // The table's first row is code 1, now given a total of 0, so it joins the filter; the new
        // lot 0 row has no total and stays out.
        items.setValue(ItemField::VL_TOTAL, 0.0);
        items.append(item(0, 9));
        QCOMPARE(describe(cursor), (QStringList{"1/1", "1/2"}));
        cursor.clearFilter();
        // Without its filter the cursor counts all four rows, the appended one included.
        QCOMPARE(cursor.rowCount(), 4);
        // An unknown field in the order throws ProposalError.
        QVERIFY_THROWS_EXCEPTION(ProposalError, cursor.setOrder(u"NO_LOTE;XX"));
    }

    void largeLotsSwitchAtOnce()
    {
        ItemsTable items;
        items.disableControls();
        for (int i = 0; i < 50000; ++i)
            items.append(item(i / 10000 + 1, 50000 - i)); // descending: one sort, not 50000
        items.enableControls();
        items.setLotFilter(3);
        QCOMPARE(items.rowCount(), 10000);
        // After switching lots the first row by code, 20001, is current.
        QCOMPARE(*items.current().CD_ITEM, 20001);
        items.setLotFilter(5);
        // The last of lot 5's 10000 rows by code is 10000.
        QCOMPARE(*items.rowAt(9999).CD_ITEM, 10000);
    }
};

OFERTIX_TEST_MAIN(TestTables)
#include "tst_tables.moc"
