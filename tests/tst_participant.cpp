/*
 * Drives the participant boxes of the proposal entry window as a user would, and checks what each
 * box takes, shows and copies into the session's values. Each test opens a file built by
 * newSupplier through the fixture, moves focus and types keys, then reads ProposalValues through
 * values(). Most checks come after a focus move, since leaving a box is the step the window
 * answers. Warnings are answered by a DialogAnswerer readied before the step that raises them. The
 * last test builds a DateEdit on its own, with no file.
 */
#include "DialogAnswerer.h"
#include "EntryWindowHelper.h"
#include "Fixtures.h"
#include "TestMain.h"
#include "Typing.h"
#include "entry/LancamentoProposta.h"
#include "proposal/TableFields.h"
#include "session/ProposalSession.h"
#include "widgets/DateEdit.h"

#include <QAccessible>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QtTest/QTest>

using namespace TestSupport;

namespace {

// An unregistered participant without a document: every participant box takes input.
QByteArray newSupplier(const QByteArray &validade = "31/12/2027", const QByteArray &porte = "")
{
    // validade and porte are spliced into the C record so a test can vary just those two fields;
    // every other field stays fixed for every test.
    return "C|00000000||00000000000000|||||||Menor preço|Global|Sala|01/03/2027|09:00|"
           "28/02/2027|18:00|30 dias|Objeto|"
           + validade
           + "|15/01/2028|SC|Cidade|"
             "12345678000195|Obs|"
           + porte
           + "|\r\n"
             "H|Pregao|2027|4|1|Um|Desc|0|\r\n"
             "A|1|Item|1|||UN||||1|1|\r\n";
}

// The boxes whose values the file keeps at a width of their own.
struct LimitedBox
{
    // Object name of the line edit, as box() looks it up.
    const char *name;
    // The ProposalValues member the box copies into: headerFieldWidth reads the file's width from
    // it, and the test reads the stored value through it.
    QString ProposalValues::*value;
};
// Each entry becomes one data row, named after its box and carrying its index here.
const LimitedBox limitedBoxes[] = {
    {"edtNmFornecedor", &ProposalValues::nmFornecedor},
    {"edtEndereco", &ProposalValues::rua},
    {"edtNumero", &ProposalValues::numRua},
    {"edtBairro", &ProposalValues::bairro},
    {"edtCidade", &ProposalValues::cidade},
    {"edtCEP", &ProposalValues::cep},
};

} // namespace

class TestParticipant : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void leavingTheDocumentBox_data();
    void leavingTheDocumentBox();
    void typeBoxSetsTheMaskEveryTime();
    void typeBoxKeepsTheDocumentUnlessChanged_data();
    void typeBoxKeepsTheDocumentUnlessChanged();
    void boxesCopyTheirTextAsTyped();
    void boxesTakeNoMoreThanTheFileKeeps_data();
    void boxesTakeNoMoreThanTheFileKeeps();
    void observationsTakeNoMoreThanTheFileKeeps();
    void companySize_data();
    void companySize();
    void boxesRefuseWhatTheFileCannotHold();
    void dateRules();
    void datesKeptAsWritten_data();
    void datesKeptAsWritten();
    void calendarButtonIsNamed();

private:
    // Opens contents through the fixture; box() and values() then look at the window it made.
    TFLancamentoProposta *open(const QByteArray &contents) { return m_fixture.open(contents); }
    // Finds a child of the open window by object name; the type defaults to QLineEdit, the kind
    // most participant boxes are.
    template<typename T = QLineEdit>
    T *box(const char *name) const
    {
        return part<T>(m_fixture.window(), name);
    }
    // Reads the live session, so each call sees what the boxes have copied so far.
    const ProposalValues &values() const { return m_fixture.window()->session().values(); }

    EntryWindowFixture m_fixture;
};

void TestParticipant::cleanup()
{
    m_fixture.cleanup();
}

void TestParticipant::leavingTheDocumentBox_data()
{
    QTest::addColumn<QString>("tipo");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("warning");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("shown");

    // Valid under the standard CNPJ check: the weights 5,4,3,2,9,8,7,6,5,4,3,2 over the first
    // twelve digits sum to 102, 102 mod 11 is 3, and 11 − 3 gives the first check digit 8.
    QTest::newRow("valid CNPJ") << "CNPJ"
                                << "11222333000181"
                                << ""
                                << "11222333000181"
                                << "11.222.333/0001-81";
    QTest::newRow("wrong CNPJ") << "CNPJ"
                                << "99999999999999"
                                << "O CNPJ informado é inválido! Verifique."
                                << ""
                                << "";
    // Only the last digit differs from the valid row: the second weighted sum gives 1, not 2.
    QTest::newRow("CNPJ last check digit wrong") << "CNPJ"
                                                 << "11222333000182"
                                                 << "O CNPJ informado é inválido! Verifique."
                                                 << ""
                                                 << "";
    // The stored document carries a cpf prefix while the shown value is masked; a CNPJ is stored
    // as its bare fourteen characters.
    QTest::newRow("valid CPF") << "CPF"
                               << "52998224725"
                               << ""
                               << "cpf52998224725"
                               << "529.982.247-25";
    // Eleven equal digits pass the check-digit sums, so this row shows that repeated digits are
    // refused on their own.
    QTest::newRow("repeated CPF") << "CPF"
                                  << "11111111111"
                                  << "O CPF informado é inválido! Verifique."
                                  << ""
                                  << "";
    // Passed through empty: no document, and the box is not filled with zeros.
    QTest::newRow("empty CNPJ box") << "CNPJ"
                                    << ""
                                    << ""
                                    << "00000000000000"
                                    << "";
    // The alphanumeric CNPJ, typed in lower case: the box makes the letters capitals.
    QTest::newRow("alphanumeric CNPJ in lower case") << "CNPJ"
                                                     << "12abc34501de35"
                                                     << ""
                                                     << "12ABC34501DE35"
                                                     << "12.ABC.345/01DE-35";
    // Only the final check digit differs from the row above, so the letters take part in the
    // check.
    QTest::newRow("alphanumeric CNPJ, wrong check digit")
        << "CNPJ"
        << "12ABC34501DE36"
        << "O CNPJ informado é inválido! Verifique."
        << ""
        << "";
    // A CPF box takes no letter: they are not typed in, and what is left is checked.
    QTest::newRow("letters in a CPF") << "CPF"
                                      << "5a2998224725"
                                      << ""
                                      << "cpf52998224725"
                                      << "529.982.247-25";
    // Twelve characters leave the mask's two required last digits blank, and the number is
    // refused.
    QTest::newRow("CNPJ with unfilled check digits") << "CNPJ"
                                                     << "112223330001"
                                                     << "O CNPJ informado é inválido! Verifique."
                                                     << ""
                                                     << "";
}

// Chooses the type, enters the document box so the mask follows the type, types from its start and
// leaves for the address box. Then either no dialog came and the document is stored and shown, or
// the warning came, both values are as before and focus is back in the document box.
void TestParticipant::leavingTheDocumentBox()
{
    QFETCH(QString, tipo);
    QFETCH(QString, typed);
    QFETCH(QString, warning);
    QFETCH(QString, stored);
    QFETCH(QString, shown);

    open(newSupplier());
    auto *typeBox = box<QComboBox>("edtTipoDocumento");
    auto *document = box("edtCpfCnpj");
    typeBox->setFocus();
    typeBox->setCurrentText(tipo);
    document->setFocus(); // leaves the type box: the mask follows the type
    // Types from the mask's first position, wherever focus left the cursor.
    document->home(false);
    typeText(document, typed);

    // Taken before leaving the box: a refused number must leave these exactly as they were.
    const QString documentBefore = values().documento;
    const QString shownBefore = values().cpfCnpj;
    DialogAnswerer answerer;
    // With no warning expected, no answer is queued and records must stay empty.
    if (!warning.isEmpty())
        answerer.answer(QStringLiteral("&Ok"));
    box("edtEndereco")->setFocus();
    // On a warning row this fails if no warning took the queued answer.
    QVERIFY(answerer.waitDone());
    if (warning.isEmpty()) {
        QVERIFY(answerer.records.isEmpty());
        QCOMPARE(values().documento, stored);
        QCOMPARE(values().cpfCnpj, shown);
        QCOMPARE(values().tipoDocumento, tipo);
        // hasTypedCharacters tells a mask left blank from a typed one, so an untouched box
        // compares as empty.
        QCOMPARE(TFLancamentoProposta::hasTypedCharacters(document->text()) ? document->text()
                                                                           : QString(),
                 shown);
        // The whole number shows in the narrow box, capitals and all.
        QVERIFY(QFontMetrics(document->font()).horizontalAdvance(shown) <= document->width() - 8);
    } else {
        QCOMPARE(answerer.last().text, warning);
        QCOMPARE(answerer.last().title, QStringLiteral("Atenção"));
        QCOMPARE(values().documento, documentBefore);
        QCOMPARE(values().cpfCnpj, shownBefore);
        // Polled, since focus goes back to the document box only after the dialog has closed.
        QTRY_COMPARE(QApplication::focusWidget(), document);
    }
}

// The second CPF round sets text the combo already has, so the mask must be right even when the
// choice does not change.
void TestParticipant::typeBoxSetsTheMaskEveryTime()
{
    open(newSupplier());
    auto *typeBox = box<QComboBox>("edtTipoDocumento");
    auto *document = box("edtCpfCnpj");
    // In a Qt input mask, > turns the letters that follow into capitals, n takes a letter or digit
    // that may be left out, 0 needs a digit and _ is the blank shown. So the CNPJ mask takes
    // letters in its first twelve places and only digits in the check digits.
    QCOMPARE(document->inputMask(), QStringLiteral(">nn.nnn.nnn/nnnn-00;_"));
    for (int round = 0; round < 2; ++round) {
        typeBox->setFocus();
        typeBox->setCurrentText(QStringLiteral("CPF"));
        box("edtNmFornecedor")->setFocus();
        // The CPF mask takes only digits, which is why typed letters never reach the box.
        QCOMPARE(document->inputMask(), QStringLiteral("000.000.000-00;_"));
    }
    typeBox->setFocus();
    typeBox->setCurrentText(QStringLiteral("CNPJ"));
    box("edtNmFornecedor")->setFocus();
    QCOMPARE(document->inputMask(), QStringLiteral(">nn.nnn.nnn/nnnn-00;_"));
}

void TestParticipant::typeBoxKeepsTheDocumentUnlessChanged_data()
{
    QTest::addColumn<QString>("tipo");   // in the type box as it is left
    QTest::addColumn<QString>("shown");  // the document box once it is left too
    QTest::addColumn<QString>("stored"); // the document then
    // Same type: leaving both boxes keeps the document typed before.
    QTest::newRow("left as it was") << "CNPJ"
                                    << "11.222.333/0001-81"
                                    << "11222333000181";
    // The box is emptied and left empty: no document, which the save refuses.
    // Another type empties the box: no document until one is typed.
    QTest::newRow("another type") << "CPF"
                                  << ""
                                  << "00000000000000";
}

// Stores a valid CNPJ first, then sets the type box to tipo, passes through the document box
// without typing and leaves it. The CNPJ survives only when the type stayed the same.
void TestParticipant::typeBoxKeepsTheDocumentUnlessChanged()
{
    QFETCH(QString, tipo);
    QFETCH(QString, shown);
    QFETCH(QString, stored);

    open(newSupplier());
    auto *typeBox = box<QComboBox>("edtTipoDocumento");
    auto *document = box("edtCpfCnpj");
    document->setFocus();
    document->home(false);
    typeText(document, QStringLiteral("11222333000181"));
    box("edtEndereco")->setFocus();
    QCOMPARE(values().documento, QStringLiteral("11222333000181"));

    typeBox->setFocus();
    typeBox->setCurrentText(tipo);
    // Focus passes through the document box without a key, so any change comes from the type box
    // alone.
    document->setFocus();
    box("edtEndereco")->setFocus();
    QCOMPARE(TFLancamentoProposta::hasTypedCharacters(document->text()) ? document->text()
                                                                       : QString(),
             shown);
    QCOMPARE(values().documento, stored);
    QCOMPARE(values().tipoDocumento, tipo);
}

// Each value is checked once focus has left its box; text is copied as typed, trailing spaces and
// accents included.
void TestParticipant::boxesCopyTheirTextAsTyped()
{
    open(newSupplier());
    QLineEdit *cep = box("edtCEP");
    QLineEdit *street = box("edtEndereco");
    QLineEdit *number = box("edtNumero");
    auto *uf = box<QComboBox>("edtUF");
    QLineEdit *name = box("edtNmFornecedor");
    // The unfilled CEP mask reads as spaces for its blanks, around its dot and dash.
    QCOMPARE(TFLancamentoProposta::maskedText(cep), QStringLiteral("  .   -   "));
    // Passed through empty, the box is no value: what the file gave stays.
    const QString cepBefore = values().cep;
    cep->setFocus();
    street->setFocus();
    QCOMPARE(values().cep, cepBefore);

    // The two trailing spaces must reach rua unchanged: no trimming on the way.
    typeText(street, QStringLiteral("Rua Ipê  "));
    number->setFocus();
    QCOMPARE(values().rua, QStringLiteral("Rua Ipê  "));
    typeText(number, QStringLiteral("12A"));
    cep->setFocus();
    cep->home(false);
    typeText(cep, QStringLiteral("88010"));
    uf->setFocus();
    QCOMPARE(values().numRua, QStringLiteral("12A"));
    // Five digits fill the groups 88 and 010; the last three places stay blank and are kept as
    // spaces in the stored CEP.
    QCOMPARE(values().cep, QStringLiteral("88.010-   "));
    // UF is a combo box typed into like a line edit; its text is copied when focus moves on to the
    // name.
    typeText(uf, QStringLiteral("SC"));
    name->setFocus();
    QCOMPARE(values().uf, QStringLiteral("SC"));
    typeText(name, QStringLiteral("Ótica Ávila"));
    box("edtBairro")->setFocus();
    QCOMPARE(values().nmFornecedor, QStringLiteral("Ótica Ávila"));
}

// One row for each entry of limitedBoxes, named after its box.
void TestParticipant::boxesTakeNoMoreThanTheFileKeeps_data()
{
    QTest::addColumn<int>("index");
    for (int i = 0; i < int(std::size(limitedBoxes)); ++i)
        QTest::newRow(limitedBoxes[i].name) << i;
}

void TestParticipant::boxesTakeNoMoreThanTheFileKeeps()
{
    QFETCH(int, index);
    const LimitedBox &limited = limitedBoxes[index];
    const int width = headerFieldWidth(limited.value);
    // Guards against a member with no width in the table, where the size checks would prove
    // nothing.
    QVERIFY(width > 0);

    open(newSupplier());
    QLineEdit *edit = box(limited.name);
    edit->setFocus();
    edit->home(false);
    // Five more characters than the file keeps: the box must stop at width, and so must the value
    // copied when focus moves to the UF box.
    typeText(edit, QString(width + 5, u'7'));
    QCOMPARE(TFLancamentoProposta::maskedText(edit).size(), width);
    box<QComboBox>("edtUF")->setFocus();
    QCOMPARE((values().*limited.value).size(), width);
}

// The memo is held to the observations field's width both when typed into and when pasted into,
// and an undo takes back the whole paste.
void TestParticipant::observationsTakeNoMoreThanTheFileKeeps()
{
    const int width = headerFieldWidth(&ProposalValues::observacoes);
    QVERIFY(width > 0);
    open(newSupplier());
    auto *memo = box<QPlainTextEdit>("mmObs");
    memo->setFocus();
    memo->moveCursor(QTextCursor::End);
    // The memo already holds Obs from the file, so typing width letters at its end adds only width
    // − 3 of them.
    typeText(memo, QString(width, u'a'));
    QCOMPARE(memo->toPlainText(), QStringLiteral("Obs") + QString(width - 3, u'a'));
    QCOMPARE(values().observacoes, memo->toPlainText());

    // A paste keeps what was there and as much of itself as fits.
    memo->selectAll();
    typeText(memo, QStringLiteral("início fim"));
    memo->moveCursor(QTextCursor::Start);
    // NextWord from the start puts the cursor after "início ", seven characters in.
    memo->moveCursor(QTextCursor::NextWord);
    // Twice the width is pasted, but none of the 10 characters already there may be lost, so only
    // width − 10 x's go in before fim.
    QGuiApplication::clipboard()->setText(QString(width * 2, u'x'));
    QTest::keyClick(memo, Qt::Key_V, Qt::ControlModifier);
    const QString pasted
        = QStringLiteral("início ") + QString(width - 10, u'x') + QStringLiteral("fim");
    QCOMPARE(memo->toPlainText(), pasted);
    QCOMPARE(values().observacoes, pasted);
    // What was cut off goes with the paste it came in.
    memo->undo();
    QCOMPARE(memo->toPlainText(), QStringLiteral("início fim"));
}

void TestParticipant::companySize_data()
{
    QTest::addColumn<QByteArray>("code");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("text");
    // Code -3 selects the third entry, index 2; an empty code and an unknown 7 both leave no entry
    // chosen, index −1, and an empty text.
    QTest::newRow("-3") << QByteArray("-3") << 2 << "Empresa de pequeno porte (EPP)";
    QTest::newRow("empty") << QByteArray() << -1 << "";
    QTest::newRow("7") << QByteArray("7") << -1 << "";
}

// Opens with the size code in the C record, checks the entry chosen and its text, then presses
// End, which moves a focused combo to its last entry.
void TestParticipant::companySize()
{
    QFETCH(QByteArray, code);
    QFETCH(int, index);
    QFETCH(QString, text);
    open(newSupplier("31/12/2027", code));
    auto *size = box<QComboBox>("cbbPorteEmpresarial");
    QCOMPARE(size->currentIndex(), index);
    QCOMPARE(values().porteEmpresarial, text);

    // Chosen with the keyboard, the text is copied too.
    size->setFocus();
    // End reaches the last entry even from index −1, so every row ends on the same text.
    QTest::keyClick(size, Qt::Key_End);
    QCOMPARE(values().porteEmpresarial, QStringLiteral("Empresa de grande porte"));
}

void TestParticipant::boxesRefuseWhatTheFileCannotHold()
{
    open(newSupplier());
    QLineEdit *name = box("edtNmFornecedor");
    name->setFocus();
    // € is kept and only | and Ł are dropped, so the filter follows what the file's code page can
    // hold, not plain ASCII.
    typeText(name, QStringLiteral("A|B€\u0141C"));
    // "|" would split the record and "Ł" has no byte in the file's code page.
    QCOMPARE(name->text(), QStringLiteral("AB€C"));
}

void TestParticipant::dateRules()
{
    // With the zeros date, both date boxes show no date text.
    open(newSupplier("00/00/0000"));
    QCOMPARE(box<DateEdit>("edtValidade")->dateText(), QString());
    QCOMPARE(box<DateEdit>("edtProposta")->dateText(), QString());

    open(newSupplier());
    auto *validity = box<DateEdit>("edtValidade");
    auto *deadline = box<DateEdit>("edtProposta");
    QCOMPARE(validity->dateText(), QStringLiteral("31/12/2027"));
    QCOMPARE(deadline->dateText(), QStringLiteral("15/01/2028"));

    // Queued before the focus move, because leaving the box is what shows the warning.
    DialogAnswerer answerer;
    answerer.answer(QStringLiteral("&Ok"));
    validity->setFocus();
    validity->selectAll();
    // 2027 is not a leap year, so 31/02/2027 is no date; the eight digits fill the slots around
    // the slashes.
    typeText(validity, QStringLiteral("31022027"));
    deadline->setFocus();
    QVERIFY(answerer.waitDone());
    QCOMPARE(answerer.last().text, QStringLiteral("A data informada é inválida."));
    // Focus returns to the validity box once the warning is closed, so the date can be typed
    // again.
    QTRY_COMPARE(QApplication::focusWidget(), validity);

    validity->selectAll();
    // 28/02 is the last day of February 2027 and is taken without a warning.
    typeText(validity, QStringLiteral("28022027"));
    QCOMPARE(validity->dateText(), QStringLiteral("28/02/2027"));
}

void TestParticipant::datesKeptAsWritten_data()
{
    QTest::addColumn<QByteArray>("written"); // the validity in the file
    QTest::addColumn<QString>("shown");      // in the box
    QTest::addColumn<QString>("kept");       // what a save writes back

    // Shown padded to the mask but kept as the file wrote it, so a save writes the same bytes.
    QTest::newRow("one-digit day and month") << QByteArray("1/3/2027") << "01/03/2027"
                                             << "1/3/2027";
    // The trailing space stays in the kept value too.
    QTest::newRow("space after it") << QByteArray("31/12/2027 ") << "31/12/2027"
                                    << "31/12/2027 ";
    QTest::newRow("as the box writes it") << QByteArray("31/12/2027") << "31/12/2027"
                                          << "31/12/2027";
    // No date at all, as before.
    QTest::newRow("impossible date") << QByteArray("31/02/2027") << ""
                                     << "";
    QTest::newRow("not a date") << QByteArray("em breve") << ""
                                << "";
}

// Opens with written as the validity, compares the box and the kept value, and checks that opening
// left the session unmodified. Typing over the box then stores the box's own form.
void TestParticipant::datesKeptAsWritten()
{
    QFETCH(QByteArray, written);
    QFETCH(QString, shown);
    QFETCH(QString, kept);

    TFLancamentoProposta *window = open(newSupplier(written));
    auto *validity = box<DateEdit>("edtValidade");
    QCOMPARE(validity->dateText(), shown);
    QCOMPARE(values().dtValidade, kept);
    // Showing 1/3/2027 as 01/03/2027 is no edit: the session stays unmodified.
    QVERIFY(!window->session().isModified());

    // Typed over, the box's date is what is written.
    validity->setFocus();
    validity->selectAll();
    // The value takes the slashed form at once, with no focus move.
    typeText(validity, QStringLiteral("01042027"));
    QCOMPARE(values().dtValidade, QStringLiteral("01/04/2027"));
}

// The button's name is read back through QAccessible, the interface a screen reader uses, and it
// must be the box's only button child.
void TestParticipant::calendarButtonIsNamed()
{
    // Found and named through the screen-reader interface, as a blind user meets it.
    DateEdit box;
    box.setCalendarAccessibleName(QStringLiteral("Calendário da validade"));
    box.show();
    QAccessibleInterface *boxInterface = QAccessible::queryAccessibleInterface(&box);
    QVERIFY(boxInterface);
    QStringList names;
    // Every child is walked and only buttons are kept, so a second named button would lengthen the
    // list and fail the compare.
    for (int i = 0; i < boxInterface->childCount(); ++i) {
        QAccessibleInterface *child = boxInterface->child(i);
        if (child && child->role() == QAccessible::Button)
            names << child->text(QAccessible::Name);
    }
    QCOMPARE(names, QStringList{QStringLiteral("Calendário da validade")});
    QCOMPARE(box.calendarAccessibleName(), QStringLiteral("Calendário da validade"));
}

OFERTIX_TEST_MAIN(TestParticipant)
#include "tst_participant.moc"
