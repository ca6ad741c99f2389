#include "DialogAnswerer.h"
#include "EntryWindowHelper.h"
#include "Fixtures.h"
#include "TestMain.h"
#include "Typing.h"
#include "entry/LancamentoProposta.h"
#include "proposal/ProposalVariables.h"
#include "widgets/DateEdit.h"

#include <QAccessible>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <QtTest/QTest>

using namespace TestSupport;

namespace {

// An unregistered participant without a document: every participant box takes input.
QByteArray newSupplier(const QByteArray &validade = "31/12/2027", const QByteArray &porte = "")
{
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

} // namespace

class TestParticipant : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void leavingTheDocumentBox_data();
    void leavingTheDocumentBox();
    void typeBoxSetsTheMaskEveryTime();
    void boxesCopyTheirTextAsTyped();
    void companySize_data();
    void companySize();
    void boxesRefuseWhatTheFileCannotHold();
    void dateRules();
    void calendarButtonIsNamed();

private:
    TFLancamentoProposta *open(const QByteArray &contents);
    QPointer<TFLancamentoProposta> m_window;
    QTemporaryDir m_dir;
};

void TestParticipant::init()
{
    gStrDocumento = QStringLiteral("00000000000000");
}

void TestParticipant::cleanup()
{
    delete m_window;
}

TFLancamentoProposta *TestParticipant::open(const QByteArray &contents)
{
    m_window = openEntryWindow(m_dir.filePath(QStringLiteral("P.TXT")), contents);
    return m_window;
}

void TestParticipant::leavingTheDocumentBox_data()
{
    QTest::addColumn<QString>("tipo");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("warning");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("shown");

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
    QTest::newRow("CNPJ last check digit wrong") << "CNPJ"
                                                 << "11222333000182"
                                                 << "O CNPJ informado é inválido! Verifique."
                                                 << ""
                                                 << "";
    QTest::newRow("valid CPF") << "CPF"
                               << "52998224725"
                               << ""
                               << "cpf52998224725"
                               << "529.982.247-25";
    QTest::newRow("repeated CPF") << "CPF"
                                  << "11111111111"
                                  << "O CPF informado é inválido! Verifique."
                                  << ""
                                  << "";
    QTest::newRow("empty CNPJ box") << "CNPJ"
                                    << ""
                                    << ""
                                    << "00000000000000"
                                    << "00.000.000/0000-00";
    // The alphanumeric CNPJ, typed in lower case: the box makes the letters capitals.
    QTest::newRow("alphanumeric CNPJ in lower case") << "CNPJ"
                                                     << "12abc34501de35"
                                                     << ""
                                                     << "12ABC34501DE35"
                                                     << "12.ABC.345/01DE-35";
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
    QTest::newRow("CNPJ with unfilled check digits") << "CNPJ"
                                                     << "112223330001"
                                                     << "O CNPJ informado é inválido! Verifique."
                                                     << ""
                                                     << "";
}

void TestParticipant::leavingTheDocumentBox()
{
    QFETCH(QString, tipo);
    QFETCH(QString, typed);
    QFETCH(QString, warning);
    QFETCH(QString, stored);
    QFETCH(QString, shown);

    TFLancamentoProposta *w = open(newSupplier());
    w->edtTipoDocumento->setFocus();
    w->edtTipoDocumento->setCurrentText(tipo);
    w->edtCpfCnpj->setFocus(); // leaves the type box: the mask follows the type
    w->edtCpfCnpj->home(false);
    typeText(w->edtCpfCnpj, typed);

    const QString documentBefore = gStrDocumento;
    const QString shownBefore = gStrCpfCnpj;
    DialogAnswerer answerer;
    if (!warning.isEmpty())
        answerer.answer(QStringLiteral("&Ok"));
    w->edtEndereco->setFocus();
    QVERIFY(answerer.waitDone());
    if (warning.isEmpty()) {
        QVERIFY(answerer.records.isEmpty());
        QCOMPARE(gStrDocumento, stored);
        QCOMPARE(gStrCpfCnpj, shown);
        QCOMPARE(gStrTipoDocumento, tipo);
        QCOMPARE(w->edtCpfCnpj->text(), shown);
        // The whole number shows in the narrow box, capitals and all.
        QVERIFY(QFontMetrics(w->edtCpfCnpj->font()).horizontalAdvance(shown)
                <= w->edtCpfCnpj->width() - 8);
    } else {
        QCOMPARE(answerer.last().text, warning);
        QCOMPARE(answerer.last().title, QStringLiteral("Atenção"));
        QCOMPARE(gStrDocumento, documentBefore);
        QCOMPARE(gStrCpfCnpj, shownBefore);
        QTRY_COMPARE(QApplication::focusWidget(), w->edtCpfCnpj);
    }
}

void TestParticipant::typeBoxSetsTheMaskEveryTime()
{
    TFLancamentoProposta *w = open(newSupplier());
    QCOMPARE(w->edtCpfCnpj->inputMask(), QStringLiteral(">nn.nnn.nnn/nnnn-00;_"));
    for (int round = 0; round < 2; ++round) {
        w->edtTipoDocumento->setFocus();
        w->edtTipoDocumento->setCurrentText(QStringLiteral("CPF"));
        w->edtNmFornecedor->setFocus();
        QCOMPARE(w->edtCpfCnpj->inputMask(), QStringLiteral("000.000.000-00;_"));
    }
    w->edtTipoDocumento->setFocus();
    w->edtTipoDocumento->setCurrentText(QStringLiteral("CNPJ"));
    w->edtNmFornecedor->setFocus();
    QCOMPARE(w->edtCpfCnpj->inputMask(), QStringLiteral(">nn.nnn.nnn/nnnn-00;_"));
}

void TestParticipant::boxesCopyTheirTextAsTyped()
{
    TFLancamentoProposta *w = open(newSupplier());
    QCOMPARE(TFLancamentoProposta::maskedText(w->edtCEP), QStringLiteral("  .   -   "));
    w->edtCEP->setFocus();
    w->edtEndereco->setFocus();
    QCOMPARE(gStrCep, QStringLiteral("  .   -   "));

    typeText(w->edtEndereco, QStringLiteral("Rua Ipê  "));
    w->edtNumero->setFocus();
    QCOMPARE(gStrRua, QStringLiteral("Rua Ipê  "));
    typeText(w->edtNumero, QStringLiteral("12A"));
    w->edtCEP->setFocus();
    w->edtCEP->home(false);
    typeText(w->edtCEP, QStringLiteral("88010"));
    w->edtUF->setFocus();
    QCOMPARE(gStrNumRua, QStringLiteral("12A"));
    QCOMPARE(gStrCep, QStringLiteral("88.010-   "));
    typeText(w->edtUF, QStringLiteral("SC"));
    w->edtNmFornecedor->setFocus();
    QCOMPARE(gStrUF, QStringLiteral("SC"));
    typeText(w->edtNmFornecedor, QStringLiteral("Ótica Ávila"));
    w->edtBairro->setFocus();
    QCOMPARE(gStrNmFornecedor, QStringLiteral("Ótica Ávila"));
}

void TestParticipant::companySize_data()
{
    QTest::addColumn<QByteArray>("code");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("text");
    QTest::newRow("-3") << QByteArray("-3") << 2 << "Empresa de pequeno porte (EPP)";
    QTest::newRow("empty") << QByteArray() << -1 << "";
    QTest::newRow("7") << QByteArray("7") << -1 << "";
}

void TestParticipant::companySize()
{
    QFETCH(QByteArray, code);
    QFETCH(int, index);
    QFETCH(QString, text);
    TFLancamentoProposta *w = open(newSupplier("31/12/2027", code));
    QCOMPARE(w->cbbPorteEmpresarial->currentIndex(), index);
    QCOMPARE(gStrPorteEmpresarial, text);

    // Chosen with the keyboard, the text is copied too.
    w->cbbPorteEmpresarial->setFocus();
    QTest::keyClick(w->cbbPorteEmpresarial, Qt::Key_End);
    QCOMPARE(gStrPorteEmpresarial, QStringLiteral("Empresa de grande porte"));
}

void TestParticipant::boxesRefuseWhatTheFileCannotHold()
{
    TFLancamentoProposta *w = open(newSupplier());
    w->edtNmFornecedor->setFocus();
    typeText(w->edtNmFornecedor, QStringLiteral("A|B€\u0141C"));
    // "|" would split the record and "Ł" has no byte in the file's code page.
    QCOMPARE(w->edtNmFornecedor->text(), QStringLiteral("AB€C"));
}

void TestParticipant::dateRules()
{
    TFLancamentoProposta *w = open(newSupplier("00/00/0000"));
    QCOMPARE(w->edtValidade->dateText(), QString());
    QCOMPARE(w->edtProposta->dateText(), QString());
    delete m_window;

    w = open(newSupplier());
    QCOMPARE(w->edtValidade->dateText(), QStringLiteral("31/12/2027"));
    QCOMPARE(w->edtProposta->dateText(), QStringLiteral("15/01/2028"));

    DialogAnswerer answerer;
    answerer.answer(QStringLiteral("&Ok"));
    w->edtValidade->setFocus();
    w->edtValidade->selectAll();
    typeText(w->edtValidade, QStringLiteral("31022027"));
    w->edtProposta->setFocus();
    QVERIFY(answerer.waitDone());
    QCOMPARE(answerer.last().text, QStringLiteral("A data informada é inválida."));
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(w->edtValidade));

    w->edtValidade->selectAll();
    typeText(w->edtValidade, QStringLiteral("28022027"));
    QCOMPARE(w->edtValidade->dateText(), QStringLiteral("28/02/2027"));
}

void TestParticipant::calendarButtonIsNamed()
{
    // Found and named through the screen-reader interface, as a blind user meets it.
    DateEdit box;
    box.setCalendarAccessibleName(QStringLiteral("Calendário da validade"));
    box.show();
    QAccessibleInterface *boxInterface = QAccessible::queryAccessibleInterface(&box);
    QVERIFY(boxInterface);
    QStringList names;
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
