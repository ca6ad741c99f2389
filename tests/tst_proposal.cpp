/*
 * Tests for the proposal model and its rules: how item fields are stored and converted, the
 * per-lot item index, the lot navigation flags, how totals are recomputed, the checks run before
 * saving, report ordering and how the save path is rewritten. The helpers at the top build ItemRow
 * values with only the fields a case needs. describe turns item indexes into strings, so an
 * ordering can be compared as a list. Each slot builds its own Proposal, so no state passes
 * between tests. Each data-driven pair is a _data slot that adds columns and rows, and a slot of
 * the same name that fetches them by those column names.
 */
#include "CoreTestMain.h"
#include "MoneySumText.h"
#include "proposal/LotPosition.h"
#include "proposal/Proposal.h"
#include "proposal/ProposalError.h"
#include "proposal/ProposalRules.h"

using namespace ProposalRules;

namespace {

// Sets only lot, code, description and entry; every other field keeps ItemRow's default, so a test
// can see the effect of a field left unset.
ItemRow item(int lot, int code, const QString &description = QString(), int entry = 0)
{
    ItemRow row;
    row.NO_LOTE = lot;
    row.CD_ITEM = code;
    row.DS_ITEM = description;
    row.CD_LCTO = entry;
    return row;
}

// Adds the quantity as text and the unit value; VL_TOTAL stays unset, for recomputeItem to fill.
ItemRow priced(int lot, int code, const QString &quantity, RealValue unit)
{
    ItemRow row = item(lot, code);
    row.QT_ITEM = quantity;
    row.VL_UNITARIO = unit;
    return row;
}

// Joins the description with the code's text, so item(1, 10, "d") gives "d10", and an item whose
// code was reset gives only its description. The ids index p.items directly and are not
// range-checked.
QStringList describe(const Proposal &p, const std::vector<int> &ids)
{
    QStringList result;
    for (int id : ids)
        result << p.items[size_t(id)].DS_ITEM + p.items[size_t(id)].text(ItemField::CD_ITEM);
    return result;
}

} // namespace

class TestProposal : public QObject
{
    Q_OBJECT

private slots:
    // Each row names a text field by its column name and gives the length that field is cut to.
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
    // The cut is checked twice: once through setValue, and once by writing the raw QString through
    // slot(), so that only addItem can shorten it. The text is made of accented characters plus
    // "xyz", so lengths are counted in characters, not encoded bytes: for DS_MARCA, 43 characters
    // go in and 40 come out.
    void textsAreCutToTheirSize()
    {
        QFETCH(QString, field);
        QFETCH(int, size);
        // The optional is dereferenced unchecked; every name in the data rows is a known field.
        const ItemField f = *itemFieldByName(field);
        const QString longText = QString(size, u'é') + QStringLiteral("xyz");

        ItemRow row;
        row.setValue(f, longText);
        QCOMPARE(row.text(f), longText.left(size));

        Proposal p;
        ItemRow raw;
        *std::get<QString *>(raw.slot(f)) = longText; // filled around the setters
        p.addItem(raw);
        QCOMPARE(p.items[0].text(f).size(), size);
    }

    // An unset real stays a null QVariant while the text "0" gives 0.0, so "no value" and zero
    // stay apart. Texts use the decimal comma. An integer field refuses a fraction, and a real
    // field refuses "." grouping; both throw ProposalError.
    void noValueIsNotZero()
    {
        ItemRow row = item(1, 1);
        QVERIFY(row.value(ItemField::VL_UNITARIO).isNull());
        row.setText(ItemField::VL_UNITARIO, u"0");
        QCOMPARE(row.value(ItemField::VL_UNITARIO), QVariant(0.0));
        row.setValue(ItemField::VL_UNITARIO, QVariant());
        QVERIFY(!row.VL_UNITARIO.has_value());
        row.setText(ItemField::VL_UNITARIO, u"2,5");
        QCOMPARE(*row.VL_UNITARIO, 2.5);
        QCOMPARE(row.text(ItemField::VL_UNITARIO), QStringLiteral("2,5"));
        QVERIFY_THROWS_EXCEPTION(ProposalError, row.setText(ItemField::CD_ITEM, u"1,5"));
        QVERIFY_THROWS_EXCEPTION(ProposalError, row.setText(ItemField::VL_TOTAL, u"1.000,5"));
    }

    void fieldsByName()
    {
        // Lookup trims and ignores case, as " cd_item " shows; an unknown name gives an empty
        // optional.
        QCOMPARE(itemFieldByName(u"VLR_DESC"), ItemField::VLR_DESC);
        QCOMPARE(itemFieldByName(u" cd_item "), ItemField::CD_ITEM);
        QCOMPARE(lotFieldByName(u"FL_VLRPERC"), LotField::FL_VLRPERC);
        QVERIFY(!itemFieldByName(u"MM_DESCRICAO"));
        // Round trip over every ItemField from 0 to itemFieldCount - 1, so the name table and the
        // enum must stay in step.
        for (int f = 0; f < itemFieldCount; ++f)
            QCOMPARE(itemFieldByName(fieldName(ItemField(f))), ItemField(f));
    }

    // Within a lot, items sort by code, equal codes keep their insertion order, and an item with
    // no code sorts before every coded item.
    void lotIndexOrdersByCodeKeepingEqualCodesInOrder()
    {
        Proposal p;
        p.addItem(item(1, 30, "a"));
        p.addItem(item(2, 10, "b"));
        p.addItem(item(1, 20, "c"));
        p.addItem(item(1, 10, "d"));
        ItemRow noCode = item(1, 0, "e");
        noCode.CD_ITEM.reset();
        p.addItem(noCode);
        p.addItem(item(1, 10, "f"));
        // Lot 1 holds e (no code), d10 and f10 (added in that order), c20 and a30; b10 is in lot
        // 2.
        QCOMPARE(describe(p, p.itemsOfLot(1)), (QStringList{"e", "d10", "f10", "c20", "a30"}));
        QCOMPARE(describe(p, p.itemsOfLot(2)), QStringList{"b10"});
        QVERIFY(p.itemsOfLot(3).empty());
        // A null lot number finds no items.
        QVERIFY(p.itemsOfLot(IntegerValue()).empty());
        // Added later: the index follows.
        p.addItem(item(2, 5, "g"));
        QCOMPARE(describe(p, p.itemsOfLot(2)), (QStringList{"g5", "b10"}));

        // findItem returns an index into p.items: "d" was added fourth (index 3), ahead of "f"
        // (index 5) with the same code. A null code finds the item whose code was reset (index 4),
        // and no match gives -1.
        QCOMPARE(p.findItem(1, 10), 3); // the first of equal codes
        QCOMPARE(p.findItem(1, 20), 2);
        QCOMPARE(p.findItem(2, 20), -1);
        QCOMPARE(p.findItem(1, IntegerValue()), 4);
    }

    // LotPosition works like a record cursor: a position plus bof and eof flags, with the lot
    // count passed to each move. Before first() both flags are set.
    void lotButtonsState()
    {
        LotPosition lots;
        QVERIFY(lots.eof() && lots.bof());
        lots.first(3);
        QVERIFY(lots.bof() && !lots.eof());
        lots.next(3);
        lots.next(3);
        QCOMPARE(lots.position(), 2);
        // Landing on the last lot does not set the flag; a further move does.
        QVERIFY(!lots.eof() && !lots.bof());
        // A move past the last lot keeps the position at 2 and only sets eof.
        lots.next(3);
        QCOMPARE(lots.position(), 2);
        QVERIFY(lots.eof());
        // Moving back clears eof.
        lots.prior(3);
        QCOMPARE(lots.position(), 1);
        QVERIFY(!lots.eof());
        lots.last(3);
        QVERIFY(lots.eof() && !lots.bof());
        lots.first(3);
        // prior at position 0 stays at 0 and sets bof.
        lots.prior(3);
        QCOMPARE(lots.position(), 0);
        QVERIFY(lots.bof());
    }

    // Quantities are text with a decimal comma, optional "." grouping and leading zeros; unit
    // values and totals are optional reals.
    void itemTotal_data()
    {
        QTest::addColumn<QString>("quantity");
        QTest::addColumn<RealValue>("unit");
        QTest::addColumn<RealValue>("total");
        QTest::addColumn<QString>("error");
        QTest::newRow("10 x 2,5") << "000000000010,0000" << RealValue(2.5) << RealValue(25.0) << "";
        // "1.234,5000" reads as 1234.5, and 1234.5 × 2 = 2469.
        QTest::newRow("thousands") << "1.234,5000" << RealValue(2.0) << RealValue(2469.0) << "";
        QTest::newRow("millions") << "1.000.000,0000" << RealValue(2.0) << RealValue(2e6) << "";
        // The product is not rounded: 3 × 0.3333 = 0.9999.
        QTest::newRow("unrounded") << "3" << RealValue(0.3333) << RealValue(0.9999) << "";
        // A missing unit value or an empty quantity gives a total of 0, not an unset total.
        QTest::newRow("no unit value") << "5" << RealValue() << RealValue(0.0) << "";
        QTest::newRow("empty quantity") << "" << RealValue(7.0) << RealValue(0.0) << "";
        // The total stays as it was (99).
        QTest::newRow("not a number") << "1,2,3" << RealValue(2.0) << RealValue(99.0)
                                      << "'1,2,3' is not a valid floating point value";
        // Bad text is reported through the returned message; no exception reaches the test.
        QTest::newRow("letters") << "abc" << RealValue(2.0) << RealValue(99.0)
                                 << "'abc' is not a valid floating point value";
    }
    // recomputeItem returns an optional error text, and an empty error column means none. A
    // starting total of 99 shows whether the total was overwritten.
    void itemTotal()
    {
        QFETCH(QString, quantity);
        QFETCH(RealValue, unit);
        QFETCH(RealValue, total);
        QFETCH(QString, error);
        ItemRow row = priced(1, 1, quantity, unit);
        row.VL_TOTAL = 99.0;
        QCOMPARE(recomputeItem(row).value_or(QString()), error);
        QCOMPARE(row.VL_TOTAL, total);
        // A unit value is present afterwards in every row, including the row that began without
        // one.
        QVERIFY(row.VL_UNITARIO.has_value());
    }

    // recomputeAll goes through every item and returns the first error, yet still works out the
    // rest: index 2 gets 25 although index 0 failed. The failed items keep an unset total and add
    // nothing to their lot, so lot 1 is 0.9999, lot 3 adds nothing, the proposal is 0.9999 + 25 =
    // 25.9999, and unknown lot 9 gives an empty MoneySum.
    void totalsOfLotsAndProposal()
    {
        Proposal p;
        p.addItem(priced(1, 1, "1,2,3", 2.0)); // reported, and the others worked out
        p.addItem(priced(1, 2, "3", 0.3333));
        p.addItem(priced(2, 1, "10", 2.5));
        p.addItem(priced(3, 1, "abc", 1.0));
        QCOMPARE(recomputeAll(p), QString("'1,2,3' is not a valid floating point value"));
        QCOMPARE(p.items[2].VL_TOTAL, RealValue(25.0));
        QCOMPARE(recomputeItems(p, p.itemsOfLot(2)), std::nullopt);
        QCOMPARE(recomputeItems(p, p.itemsOfLot(3)),
                 QString("'abc' is not a valid floating point value"));
        QCOMPARE(lotTotal(p, 1), MoneySum(0.9999));
        QCOMPARE(lotTotal(p, 2), MoneySum(25.0));
        QCOMPARE(lotTotal(p, 9), MoneySum());
        QCOMPARE(proposalTotal(p), MoneySum(25.9999));
    }

    // Columns are the supplier code, name, document type, the document box text and the stored
    // digits. focus is the SaveMessage box to be focused, and -1 means no message is expected.
    void participantCheck_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("focus");
        const QString ok = QStringLiteral("11.222.333/0001-81");
        const QString stored = QStringLiteral("11222333000181");
        // A code that is not all zeros passes with every other field empty.
        QTest::newRow("registered, nothing given") << "00000123"
                                                   << ""
                                                   << ""
                                                   << ""
                                                   << "00000000000000" << -1;
        QTest::newRow("complete") << "00000000"
                                  << "Empresa"
                                  << "CNPJ" << ok << stored << -1;
        // The code and name are trimmed before checking: " 00000000 " still counts as the zero
        // code, and a name of spaces counts as empty.
        QTest::newRow("no name") << " 00000000 "
                                 << "  "
                                 << "CNPJ" << ok << stored << int(SaveMessage::NameBox);
        QTest::newRow("no type") << "00000000"
                                 << "Empresa"
                                 << " " << ok << stored << int(SaveMessage::DocumentTypeBox);
        QTest::newRow("empty box") << "00000000"
                                   << "Empresa"
                                   << "CNPJ"
                                   << " " << stored << int(SaveMessage::DocumentBox);
        // A CPF box that holds only zeros counts as empty.
        QTest::newRow("empty cpf") << "00000000"
                                   << "Empresa"
                                   << "CPF"
                                   << "000.000.000-00"
                                   << "cpf00000000000" << int(SaveMessage::DocumentBox);
        // A filled box is not enough when the stored digits are all zeros.
        QTest::newRow("no document")
            << "00000000"
            << "Empresa"
            << "CNPJ" << ok << "00000000000000" << int(SaveMessage::DocumentBox);
    }
    void participantCheck()
    {
        QFETCH(QString, code);
        QFETCH(QString, name);
        QFETCH(QString, type);
        QFETCH(QString, box);
        QFETCH(QString, stored);
        QFETCH(int, focus);
        // The braces fill the input in field order: code, name, type, box, stored.
        const auto check = checkParticipant({code, name, type, box, stored});
        QCOMPARE(check.has_value(), focus >= 0);
        if (check) {
            QCOMPARE(check->kind, SaveMessage::Warning);
            QCOMPARE(int(check->focus), focus);
            QVERIFY(check->text.endsWith(u"deve ser informado!"));
        }
    }

    // Columns are the evaluation mode, the pricing flag and the first item's total and code. The
    // second item is always lot 1, code 7, total 1 and discount 0.
    void itemChecks_data()
    {
        QTest::addColumn<QString>("evaluation");
        QTest::addColumn<QString>("pricing");
        QTest::addColumn<RealValue>("firstTotal");
        QTest::addColumn<int>("firstCode");
        QTest::addColumn<bool>("withoutValue");
        QTest::addColumn<bool>("withoutDiscount");
        // In "Global" mode, a first item with a total of 0 is reported as without value.
        QTest::newRow("zero total") << "Global"
                                    << "0" << RealValue(0.0) << 5 << true << false;
        // " por Item " is trimmed and matched, and that mode turns the check off.
        QTest::newRow("por Item") << " por Item "
                                  << "0" << RealValue(0.0) << 5 << false << false;
        // An unset total is not taken as zero.
        QTest::newRow("no total is not zero") << "Global"
                                              << "0" << RealValue() << 5 << false << false;
        // Only the first such item counts, and a code 0 is no item.
        QTest::newRow("code 0") << "Global"
                                << "0" << RealValue(0.0) << 0 << false << false;
        // With the pricing flag "1", items whose discount is 0 are reported; with "0", the same
        // items are not.
        QTest::newRow("discount") << "Global"
                                  << "1" << RealValue(3.0) << 5 << false << true;
    }
    void itemChecks()
    {
        QFETCH(QString, evaluation);
        QFETCH(QString, pricing);
        QFETCH(RealValue, firstTotal);
        QFETCH(int, firstCode);
        QFETCH(bool, withoutValue);
        QFETCH(bool, withoutDiscount);
        Proposal p;
        p.values.avaliacao = evaluation;
        p.values.flVlrPerc = pricing;
        ItemRow first = item(2, firstCode);
        first.VL_TOTAL = firstTotal;
        first.PERC_DESC = 0.0;
        p.addItem(first);
        ItemRow second = item(1, 7);
        second.VL_TOTAL = 1.0;
        second.PERC_DESC = 0.0;
        p.addItem(second);
        const auto value = checkItemsWithoutValue(p);
        QCOMPARE(value.has_value(), withoutValue);
        if (value) {
            QCOMPARE(value->kind, SaveMessage::Question);
            // The text begins with a fixed sentence followed by "\r".
            QVERIFY(value->text.startsWith(u"Existe(m) item(s) sem valor(es). \r"));
        }
        QCOMPARE(checkItemsWithoutDiscount(p).has_value(), withoutDiscount);
    }

    // A filled date gives no message and an empty one asks for confirmation. checkFileIsValid
    // gives a message only when passed true.
    void datesAndFileChecks()
    {
        QVERIFY(!checkValidityDate(QStringLiteral("01/02/2027")));
        QCOMPARE(checkValidityDate(QString())->kind, SaveMessage::Confirmation);
        QCOMPARE(checkDeadline(QString())->text,
                 QString("O prazo de entrega/execução não foi informado. Deseja continuar?"));
        QVERIFY(!checkFileIsValid(false));
        QCOMPARE(checkFileIsValid(true)->kind, SaveMessage::OfertixBox);
    }

    // order is a ";"-separated list of field names; an empty list keeps the insertion order.
    void reportOrder_data()
    {
        QTest::addColumn<QString>("order");
        QTest::addColumn<QStringList>("expected");
        // Lot 1 has codes 1, 2 and 10, which compare as integers, then lot 2 comes.
        QTest::newRow("lot, code") << "NO_LOTE;CD_ITEM" << QStringList{"b1", "a2", "c10", "d3"};
        QTest::newRow("lot, description")
            << "NO_LOTE;DS_ITEM" << QStringList{"a2", "b1", "c10", "d3"};
        // Entries 1, 2 and 3 give c, b, a in lot 1; "d" in lot 2 comes last although its entry is
        // 0.
        QTest::newRow("lot, entry") << "NO_LOTE;CD_LCTO" << QStringList{"c10", "b1", "a2", "d3"};
        QTest::newRow("file order") << "" << QStringList{"c10", "a2", "d3", "b1"};
    }
    void reportOrder()
    {
        QFETCH(QString, order);
        QFETCH(QStringList, expected);
        Proposal p;
        p.addItem(item(1, 10, "c", 1)); // 10 after 2: compared as integers
        p.addItem(item(1, 2, "a", 3));
        p.addItem(item(2, 3, "d", 0));
        p.addItem(item(1, 1, "b", 2));
        QCOMPARE(describe(p, ProposalRules::reportOrder(p, order)), expected);
        // An unknown field name anywhere in the list throws.
        QVERIFY_THROWS_EXCEPTION(ProposalError, ProposalRules::reportOrder(p, u"NO_LOTE;XX"));
    }

    // savedPath puts the given digits in place of an all-zero document in the file name.
    void savedPath_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("saved");
        QTest::newRow("file name") << "/p/PROPOSTA_00000000000000.TXT"
                                   << "/p/PROPOSTA_11222333000181.TXT";
        // Only the first all-zero document in the name is replaced.
        QTest::newRow("first only") << "/p/00000000000000_00000000000000.TXT"
                                    << "/p/11222333000181_00000000000000.TXT";
        // The folder keeps its name: the file is written where it is.
        QTest::newRow("folder") << "/p/00000000000000/PROPOSTA.TXT"
                                << "/p/00000000000000/PROPOSTA.TXT";
        // Only the file name changes, even when the folder holds the same zeros.
        QTest::newRow("folder and file") << "/00000000000000/P_00000000000000.TXT"
                                         << "/00000000000000/P_11222333000181.TXT";
        // A name without the zero document comes back unchanged.
        QTest::newRow("none") << "/p/PROPOSTA.TXT"
                              << "/p/PROPOSTA.TXT";
    }
    void savedPath()
    {
        QFETCH(QString, path);
        QFETCH(QString, saved);
        QCOMPARE(ProposalParticipant::savedPath(path, QStringLiteral("11222333000181")), saved);
    }
};

// The moc include supplies the meta-object code for a Q_OBJECT class defined in a .cpp file.
OFERTIX_CORE_TEST_MAIN(TestProposal)
#include "tst_proposal.moc"
