/*
 * Drives the proposal entry window through saving as a user would: it types the participant's
 * identification, presses Ctrl+S and answers each message box from a DialogAnswerer filled
 * beforehand, then checks the messages in order, the bytes on disk and the session's state. Each
 * test opens a proposal built from header() and lots() through EntryWindowFixture, which holds the
 * window that shown() and session() look into, and cleanup() closes it between tests. The cases
 * cover the questions asked before writing, renaming a file whose name carries the all-zero
 * document, failed writes and retries, bad dates and quantities, one window per file, and files
 * changed by another program.
 */
#include "DialogAnswerer.h"
#include "EntryWindowHelper.h"
#include "Fixtures.h"
#include "TestMain.h"
#include "Typing.h"
#include "entry/LancamentoProposta.h"
#include "proposal/ItemsGridModel.h"
#include "session/ProposalSession.h"
#include "session/RecoveryJournal.h"
#include "widgets/DateEdit.h"
#include "widgets/ItemsGrid.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QScopeGuard>
#include <QToolButton>
#include <QtTest/QTest>

using namespace TestSupport;

namespace {

// A header for an unregistered participant with no document; `avaliacao` and the validity
// fields vary per test.
QByteArray header(const QByteArray &avaliacao = "Global",
                  const QByteArray &validade = "31/12/2027",
                  const QByteArray &prazo = "15/01/2028")
{
    // Fields are separated by "|" and the line ends with CR LF. The second field is the
    // participant code and the fourth the document. The "checks" data swaps the code "00000000"
    // for another number to make a registered participant. The all-zero document and empty name
    // leave the participant to be typed.
    return "C|00000000||00000000000000|||||||Menor preço|" + avaliacao
           + "|Sala|01/03/2027|09:00|28/02/2027|18:00|30 dias|Objeto|" + validade + "|" + prazo
           + "|SC|Cidade|12345678000195|Obs||\r\n";
}

QByteArray lots(const QByteArray &flag = "0")
{
    // Three lots of one bidding. Lot 1 lists item 2 before item 1, lot 2 has no items, and lot 3's
    // item has a grouped quantity. That gives three items in all, the progress maximum
    // writesEveryLotAndLoadsAgain expects. `flag` goes into every H line; "1" turns on the check
    // for items without a discount percentage. Item 1 carries no value, which the "Global"
    // evaluation warns about.
    return "H|Pregao|2027|4|1|Um|Desc|" + flag
           + "|\r\n"
             "A|2|Item b|000000000003,0000|10|30|UN|Marca|0||2|1|\r\n"
             "A|1|Item a|000000000010,0000|0|0|UN||||1|1|\r\n"
             "H|Pregao|2027|4|2|Dois|Desc|"
           + flag
           + "|\r\n"
             "H|Pregao|2027|4|3|Tres|Desc|"
           + flag
           + "|\r\n"
             "A|5|Item c|1.000.000,0000|2|2000000|UN|X|5|0|5|3|\r\n";
}

// Documents whose check digits pass; documentBeingTypedIsChecked changes the CNPJ's last digit to
// get one that fails.
const QString validCnpj = QStringLiteral("11222333000181");
const QString validCpf = QStringLiteral("52998224725");

} // namespace

Q_DECLARE_METATYPE(QList<QStringList>)

class TestSave : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void checks_data();
    void checks();
    void documentTypedButNeverLeftIsChecked();
    void writesEveryLotAndLoadsAgain();
    void renamesPlaceholderFile();
    void alphanumericCnpjThroughSaveAndRename();
    void failedWriteKeepsOldFileAndWindow();
    void badQuantityStopsTheSave_data();
    void badQuantityStopsTheSave();
    void placeholderInAFolderName();
    void oldFileThatStaysIsReported();
    void invalidDateComesFirst_data();
    void invalidDateComesFirst();
    void documentBeingTypedIsChecked_data();
    void documentBeingTypedIsChecked();
    void oneWindowPerProposal();
    void aFileChangedElsewhereIsNotOverwrittenUnasked_data();
    void aFileChangedElsewhereIsNotOverwrittenUnasked();

private:
    // With no name the fixture picks the file. A name sets it, relative to the fixture's folder or
    // as a full path, and the rename tests need this because the document must be part of the file
    // name.
    TFLancamentoProposta *open(const QByteArray &contents,
                               const QString &name = {},
                               DialogAnswerer *answerer = nullptr)
    {
        return name.isEmpty() ? m_fixture.open(contents, answerer)
                              : m_fixture.openAs(name, contents, answerer);
    }
    template<typename T = QWidget>
    T *shown(const char *name) const
    {
        // The widget of that object name in the window the fixture holds now.
        return m_fixture.shown<T>(name);
    }
    // Follows m_fixture.window(), so after a second open() it reads the newer window's session.
    const ProposalSession &session() const { return m_fixture.window()->session(); }
    void identify(const QString &name, const QString &tipo, const QString &digits);
    void save(DialogAnswerer &answerer);
    // The window after a save, whatever it did: commands enabled, progress at rest.
    void checkUsable();

    // Owns the window under test and its folder; every helper here reads through it.
    EntryWindowFixture m_fixture;
};

void TestSave::cleanup()
{
    // Closes the window a test left open, so each test starts from its own open().
    m_fixture.cleanup();
}

// Types the participant's identification as a user would, leaving each box.
void TestSave::identify(const QString &name, const QString &tipo, const QString &digits)
{
    auto *nameBox = shown<QLineEdit>("edtNmFornecedor");
    auto *typeBox = shown<QComboBox>("edtTipoDocumento");
    auto *documentBox = shown<QLineEdit>("edtCpfCnpj");
    nameBox->setFocus();
    typeText(nameBox, name);
    QTest::keyClick(nameBox, Qt::Key_Tab);
    typeBox->setCurrentText(tipo);
    typeBox->setFocus();
    documentBox->setFocus();
    // Typing starts at the box's first position, whatever position focusing left the cursor at.
    documentBox->home(false);
    typeText(documentBox, digits);
    // The user leaving the box is what stores the document in the session.
    // documentTypedButNeverLeftIsChecked shows that a focus change from another window stores
    // nothing.
    shown("edtEndereco")->setFocus();
}

void TestSave::save(DialogAnswerer &answerer)
{
    // The shortcut goes to the window, not to a box. When waitDone() is false, the answerer's
    // errors become the failure message.
    QTest::keyClick(m_fixture.window(), Qt::Key_S, Qt::ControlModifier);
    QVERIFY2(answerer.waitDone(), qPrintable(answerer.errors.join(QLatin1Char('\n'))));
}

void TestSave::checkUsable()
{
    // Every one of these must hold even after a save that failed or was refused.
    QVERIFY(shown("bbtSalvar")->isEnabled());
    QVERIFY(shown("btnProximo")->isEnabled());
    QVERIFY(shown("mmObs")->isEnabled());
    QCOMPARE(shown<QProgressBar>("pgbStatus")->value(), 0);
}

void TestSave::checks_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QString>("name"); // typed participant name; "-" types nothing
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<QStringList>("texts"); // the start of each message, in order
    QTest::addColumn<bool>("written");

    // Each warning goes on past these words, so records are compared by their start.
    const QString noValue = QStringLiteral("Existe(m) item(s) sem valor(es). \r");
    const QString noDiscount = QStringLiteral("Existe(m) item(s) sem percentual de desconto. \r");
    const QString success = QStringLiteral("Arquivo exportado com sucesso.");

    // Only the missing-name message is shown; the save stops before any other check.
    QTest::newRow("empty name") << header() + lots() << "-" << QStringList{"&Ok"}
                                << QStringList{"O nome (social) do fornecedor deve ser informado!"}
                                << false;
    // A registered participant's name box is disabled, so checks() types nothing and the first
    // question is about items without value.
    QTest::newRow("registered participant skips the participant checks")
        << QByteArray(header()).replace("C|00000000|", "C|00000123|") + lots() << "-"
        << QStringList{"&Não"} << QStringList{noValue} << false;
    QTest::newRow("no value refused")
        << header() + lots() << "Empresa" << QStringList{"&Não"} << QStringList{noValue} << false;
    // Answering "Sim" continues to the write, so a second box reports success.
    QTest::newRow("no value accepted")
        << header() + lots() << "Empresa" << QStringList{"&Sim", "OK"}
        << QStringList{noValue, success} << true;
    // With "por Item" evaluation, items without value raise no question.
    QTest::newRow("por Item never warns") << header("por Item") + lots() << "Empresa"
                                          << QStringList{"OK"} << QStringList{success} << true;
    QTest::newRow("empty validity refused")
        << header("por Item", "00/00/0000") + lots() << "Empresa" << QStringList{"&Não"}
        << QStringList{"A data de validade da proposta não foi informada. Deseja continuar?"}
        << false;
    // Both empty dates are asked about, validity first, before the file is written.
    QTest::newRow("empty validity and deadline accepted")
        << header("por Item", "00/00/0000") + lots() << "Empresa"
        << QStringList{"&Sim", "&Sim", "OK"}
        << QStringList{"A data de validade da proposta não foi informada. Deseja continuar?",
                       "O prazo de entrega/execução não foi informado. Deseja continuar?",
                       success}
        << true;
    // lots("1") sets the discount flag on every lot, and lot 1's item 1 has no percentage.
    QTest::newRow("discount without percentage")
        << header("por Item") + lots("1") << "Empresa" << QStringList{"&Não"}
        << QStringList{noDiscount} << false;
}

void TestSave::checks()
{
    QFETCH(QByteArray, contents);
    QFETCH(QString, name);
    QFETCH(QStringList, answers);
    QFETCH(QStringList, texts);
    QFETCH(bool, written);

    open(contents);
    // "-" or a disabled name box leaves the participant as the file gave it.
    if (name != QLatin1String("-") && shown("edtNmFornecedor")->isEnabled())
        identify(name, QStringLiteral("CNPJ"), validCnpj);
    const QByteArray before = readFile(m_fixture.path());

    DialogAnswerer answerer;
    for (const QString &answer : answers)
        answerer.answer(answer);
    save(answerer);
    // Equal counts mean no message came beyond the expected ones.
    QCOMPARE(answerer.records.size(), texts.size());
    for (int i = 0; i < texts.size(); ++i)
        QVERIFY2(answerer.records.at(i).text.startsWith(texts.at(i)),
                 qPrintable(answerer.records.at(i).text));
    // Comparing the bytes tells whether the save wrote; a refused question must leave the file as
    // it was.
    QCOMPARE(readFile(m_fixture.path()) != before, written);
    QCOMPARE(shown<QProgressBar>("pgbStatus")->value(), 0);
    QVERIFY(shown("bbtSalvar")->isEnabled());
    // Only a completed write clears the modified state.
    if (written)
        QVERIFY(!session().isModified());
}

void TestSave::documentTypedButNeverLeftIsChecked()
{
    open(header("por Item") + lots());
    auto *documentBox = shown<QLineEdit>("edtCpfCnpj");
    shown("edtNmFornecedor")->setFocus();
    typeText(nullptr, QStringLiteral("Empresa"));
    documentBox->setFocus();
    documentBox->home(false);
    typeText(documentBox, validCnpj);
    // Another window took the focus: the box was never left by the user, nothing stored.
    shown("edtEndereco")->setFocus(Qt::ActiveWindowFocusReason);
    // The session still holds the file's all-zero document, because the box was never left by the
    // user.
    QCOMPARE(session().values().documento, QString::fromLatin1("00000000000000"));

    // The save takes the document still sitting in the box, checks it, and stores it before
    // writing.
    DialogAnswerer answerer;
    answerer.answer(QStringLiteral("OK"));
    save(answerer);
    QCOMPARE(answerer.last().text, QStringLiteral("Arquivo exportado com sucesso."));
    QCOMPARE(session().values().documento, validCnpj);
}

void TestSave::writesEveryLotAndLoadsAgain()
{
    TFLancamentoProposta *w = open(header("por Item") + lots());
    identify(QStringLiteral("Empresa Ágil"), QStringLiteral("CPF"), validCpf);
    // A CPF is stored with a "cpf" prefix before its digits, unlike a CNPJ.
    QCOMPARE(session().values().documento, QStringLiteral("cpf") + validCpf);
    shown<QComboBox>("cbbPorteEmpresarial")->setCurrentIndex(2);
    // The newline and the "|" become blanks in the file, so "linha | 2" is written as "linha   2",
    // with three blanks.
    shown<QPlainTextEdit>("mmObs")->setPlainText(QStringLiteral("linha 1\nlinha | 2"));
    // After F8 the window shows lot 3. The checks after the save expect that lot to still be
    // shown.
    QTest::keyClick(w, Qt::Key_F8);

    auto *bar = shown<QProgressBar>("pgbStatus");
    QList<int> progress;
    // Records every value the bar passes through during the save, including its return to 0.
    connect(bar, &QProgressBar::valueChanged, this, [&](int v) { progress << v; });
    DialogAnswerer answerer;
    answerer.answer(QStringLiteral("OK"));
    save(answerer);
    // Even the success message carries the program's name as its title.
    QCOMPARE(answerer.last().title, QStringLiteral("Ofertix"));
    // The bar counts the items written, all lots together, and comes back to rest.
    QCOMPARE(bar->maximum(), 3);
    // Reaching 3 shows all three items were counted, across lots 1 and 3; the last value 0 shows
    // the bar was reset.
    QVERIFY2(progress.contains(3) && progress.last() == 0,
             qPrintable(QVariant::fromValue(progress).toString()));
    // Still on the lot that was shown (the last), commands enabled, progress at rest.
    QCOMPARE(shown<QLineEdit>("dbtNumLote")->text(), QStringLiteral("3"));
    QVERIFY(shown("btnPrimeiro")->isEnabled() && shown("btnUltimo")->isEnabled());
    QCOMPARE(bar->value(), 0);
    QVERIFY(!session().isModified());

    const QByteArray saved = readFile(m_fixture.path());
    const QList<QByteArray> lines = saved.split('\n');
    QCOMPARE(lines.size(), 1 + 3 + 3 + 1); // header, lots, items, the end after the last CR LF
    QVERIFY(lines.at(0).startsWith("C|"));
    QVERIFY(lines.at(0).contains(QByteArray(QByteArray("cpf") + validCpf.toLatin1())));
    QVERIFY2(lines.at(0).contains("|linha 1 linha   2"), lines.at(0).constData());
    QVERIFY(lines.at(0).contains("|-3|"));
    QVERIFY(lines.at(1).startsWith("H|"));
    // Lot 1 was read as codes 2 then 1 but is written in code order, each code padded to six
    // digits.
    QVERIFY(lines.at(2).startsWith("A|000001|"));
    QVERIFY(lines.at(3).startsWith("A|000002|"));
    QVERIFY(lines.at(4).startsWith("H|"));
    QVERIFY(lines.at(5).startsWith("H|"));
    // The grouped quantity "1.000.000,0000" loses its grouping and is padded to twelve integer
    // digits.
    QVERIFY(lines.at(6).contains("|000001000000,0000|"));

    // The saved file loads again with every value, and saving it again changes nothing.
    const QString path = m_fixture.path();
    // Reopens the written bytes under the same path, as a user would reopen the saved proposal.
    w = m_fixture.openAs(path, saved);
    QVERIFY(!w->session().isInvalidFile());
    QCOMPARE(shown<QLineEdit>("edtNmFornecedor")->text(), QStringLiteral("Empresa Ágil"));
    // The box shows the CPF formatted, though the file holds only "cpf" and digits.
    QCOMPARE(shown<QLineEdit>("edtCpfCnpj")->text(), QStringLiteral("529.982.247-25"));
    QCOMPARE(shown<QComboBox>("cbbPorteEmpresarial")->currentIndex(), 2);
    answerer.answer(QStringLiteral("OK"));
    save(answerer);
    // Saving an unchanged reload gives the same bytes.
    QCOMPARE(readFile(path), saved);
}

void TestSave::renamesPlaceholderFile()
{
    // The zeros in the name stand for the document; once a document is typed, the save renames the
    // file after it.
    const QString placeholder = QStringLiteral("PROPOSTA_00000000000000.TXT");
    open(header("por Item") + lots(), placeholder);
    const QString oldPath = m_fixture.path();
    const QString newPath = m_fixture.dir().filePath(QStringLiteral("PROPOSTA_") + validCnpj
                                                     + QStringLiteral(".TXT"));
    // A file already at the new name is replaced by the save.
    writeFile(newPath, "stale");
    identify(QStringLiteral("Empresa"), QStringLiteral("CNPJ"), validCnpj);

    DialogAnswerer answerer;
    answerer.answer(QStringLiteral("OK"));
    save(answerer);
    QVERIFY(!QFile::exists(oldPath));
    QVERIFY(readFile(newPath).startsWith("C|00000000|Empresa"));
    // The proposal is the renamed file now; the body's name still gives the next save's.
    QCOMPARE(session().currentPath(), newPath);
    // typedPath keeps the name the proposal was opened under, while currentPath follows the
    // rename.
    QCOMPARE(session().typedPath(), oldPath);

    // A second save produces the same file.
    const QByteArray first = readFile(newPath);
    answerer.answer(QStringLiteral("OK"));
    save(answerer);
    QCOMPARE(readFile(newPath), first);
    QVERIFY(!QFile::exists(oldPath));
}

void TestSave::alphanumericCnpjThroughSaveAndRename()
{
    open(header("por Item") + lots(), QStringLiteral("PROPOSTA_00000000000000.TXT"));
    const QString oldPath = m_fixture.path();
    // Typed in lower case, as a user may; the box makes the letters capitals.
    identify(QStringLiteral("Empresa"), QStringLiteral("CNPJ"), QStringLiteral("12abc34501de35"));
    QCOMPARE(shown<QLineEdit>("edtCpfCnpj")->text(), QStringLiteral("12.ABC.345/01DE-35"));
    QCOMPARE(session().values().documento, QStringLiteral("12ABC34501DE35"));

    DialogAnswerer answerer;
    answerer.answer(QStringLiteral("OK"));
    save(answerer);
    const QString newPath = m_fixture.dir().filePath(QStringLiteral("PROPOSTA_12ABC34501DE35.TXT"));
    QVERIFY(!QFile::exists(oldPath));
    const QByteArray saved = readFile(newPath);
    // Field 3 of the header line is the document, written without the mask and in capitals.
    QCOMPARE(saved.left(saved.indexOf('\r')).split('|').value(3), QByteArray("12ABC34501DE35"));

    // The saved file, as the body's file of a participant with an alphanumeric CNPJ: it
    // opens with the document shown and closed, and saves it back unchanged.
    open(saved);
    QCOMPARE(shown<QLineEdit>("edtCpfCnpj")->text(), QStringLiteral("12.ABC.345/01DE-35"));
    QCOMPARE(shown<QComboBox>("edtTipoDocumento")->currentText(), QStringLiteral("CNPJ"));
    QVERIFY(!shown("edtCpfCnpj")->isEnabled());
    answerer.answer(QStringLiteral("OK"));
    save(answerer);
    // With the document already set, saving again must not alter a byte.
    QCOMPARE(readFile(m_fixture.path()), saved);
}

void TestSave::failedWriteKeepsOldFileAndWindow()
{
    // The renamed file cannot be written: a folder stands where it would go.
    const QString placeholder = QStringLiteral("X_00000000000000.TXT");
    open(header("por Item") + lots(), placeholder);
    const QDir folder(m_fixture.dir().path());
    const QString renamed = QStringLiteral("X_") + validCnpj + QStringLiteral(".TXT");
    // A folder holding the renamed file's name makes that write fail every time it is tried.
    folder.mkdir(renamed);
    identify(QStringLiteral("Empresa"), QStringLiteral("CNPJ"), validCnpj);
    const QByteArray before = readFile(m_fixture.path());
    const QStringList filesBefore = folder.entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

    // Tried again while the cause is still there, then given up.
    DialogAnswerer answerer;
    answerer.answer(QStringLiteral("&Tentar novamente"));
    answerer.answer(QStringLiteral("&Cancelar"));
    save(answerer);
    QCOMPARE(answerer.records.size(), 2);
    // Both attempts ask the same question, name the file that could not be written, and default to
    // trying again.
    for (const DialogRecord &asked : std::as_const(answerer.records)) {
        QCOMPARE(asked.title, QStringLiteral("Erro"));
        QVERIFY2(asked.text.startsWith(QStringLiteral("Não foi possível gravar o arquivo")),
                 qPrintable(asked.text));
        QVERIFY2(asked.text.contains(renamed), qPrintable(asked.text));
        QCOMPARE(asked.buttons, (QStringList{"&Tentar novamente", "&Cancelar"}));
        QCOMPARE(asked.defaultButton, QStringLiteral("&Tentar novamente"));
    }
    QCOMPARE(readFile(m_fixture.path()), before);
    QCOMPARE(folder.entryList(QDir::AllEntries | QDir::NoDotAndDotDot), filesBefore);
    checkUsable();
    // After the failed save the grid shows lot 1 again, with its two items.
    QCOMPARE(shown<ItemsGrid>("dbgItens")->model()->rowCount(), 2); // the first lot shown again
    // Nothing was saved: the proposal is still the placeholder file, with its changes.
    QCOMPARE(session().currentPath(), m_fixture.path());
    QVERIFY(session().isModified());

    // The cause gone while the question is up (the other program closed): trying again saves.
    DialogAnswerer again;
    // The action runs while the question is up, removing the folder before "&Tentar novamente" is
    // pressed.
    again.answer(QStringLiteral("&Tentar novamente"), [&] { QVERIFY(folder.rmdir(renamed)); });
    again.answer(QStringLiteral("OK"));
    save(again);
    QCOMPARE(again.last().text, QStringLiteral("Arquivo exportado com sucesso."));
    QCOMPARE(session().currentPath(), folder.filePath(renamed));
    QVERIFY(!session().isModified());
    // The renamed name was already listed (as the folder), so afterwards only the placeholder is
    // gone from the list.
    QStringList filesAfter = filesBefore;
    filesAfter.removeOne(placeholder);
    QCOMPARE(folder.entryList(QDir::AllEntries | QDir::NoDotAndDotDot), filesAfter);
}

void TestSave::badQuantityStopsTheSave_data()
{
    // The quantity text sits in the fourth field of each A line; both rows have one bad quantity.
    QTest::addColumn<QByteArray>("items");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("reportedOnLoad");
    // The first lot's quantity is worked out as the lot shows, and reported then too.
    QTest::newRow("first lot") << QByteArray("H|Pregao|2027|4|1|Um|D|0|\r\n"
                                             "A|1|Item|1,2,3|2|0|UN||||1|1|\r\n"
                                             "H|Pregao|2027|4|2|Dois|D|0|\r\n"
                                             "A|7|Item|4|2|0|UN||||2|2|\r\n")
                               << "Lote 1, item 1: a quantidade \"1,2,3\" não é um número válido."
                               << true;
    QTest::newRow("another lot") << QByteArray("H|Pregao|2027|4|1|Um|D|0|\r\n"
                                               "A|1|Item|4|2|0|UN||||1|1|\r\n"
                                               "H|Pregao|2027|4|2|Dois|D|0|\r\n"
                                               "A|7|Item|abc|2|0|UN||||2|2|\r\n")
                                 << "Lote 2, item 7: a quantidade \"abc\" não é um número válido."
                                 << false;
}

void TestSave::badQuantityStopsTheSave()
{
    QFETCH(QByteArray, items);
    QFETCH(QString, message);
    QFETCH(bool, reportedOnLoad);
    DialogAnswerer loading;
    if (reportedOnLoad)
        loading.answer(QStringLiteral("&Ok"));
    // The load answerer takes the message a bad first-lot quantity raises when the window opens.
    TFLancamentoProposta *w = open(header("por Item") + items, {}, &loading);
    QVERIFY(!w->session().isInvalidFile());
    identify(QStringLiteral("Empresa"), QStringLiteral("CNPJ"), validCnpj);
    const QByteArray before = readFile(m_fixture.path());

    // Nothing written, the program alive and the window usable: a second try says the same.
    for (int attempt = 0; attempt < 2; ++attempt) {
        DialogAnswerer answerer;
        answerer.answer(QStringLiteral("&Ok"));
        save(answerer);
        QCOMPARE(answerer.records.size(), 1);
        QCOMPARE(answerer.last().title, QStringLiteral("Erro"));
        QCOMPARE(answerer.last().text, message);
        QCOMPARE(readFile(m_fixture.path()), before);
        checkUsable();
    }
}

void TestSave::placeholderInAFolderName()
{
    // The folder keeps its name; the file is saved where it is.
    QVERIFY(QDir(m_fixture.dir().path()).mkdir(QStringLiteral("00000000000000")));
    open(header("por Item") + lots(), QStringLiteral("00000000000000/PROPOSTA.TXT"));
    identify(QStringLiteral("Empresa"), QStringLiteral("CNPJ"), validCnpj);
    DialogAnswerer answerer;
    answerer.answer(QStringLiteral("OK"));
    save(answerer);
    QCOMPARE(answerer.last().text, QStringLiteral("Arquivo exportado com sucesso."));
    QVERIFY(readFile(m_fixture.path()).startsWith("C|00000000|Empresa"));
    QCOMPARE(session().currentPath(), m_fixture.path());
    // The folder still holds one file under its first name.
    QCOMPARE(
        QDir(m_fixture.dir().filePath(QStringLiteral("00000000000000"))).entryList(QDir::Files),
        QStringList{QStringLiteral("PROPOSTA.TXT")});
}

void TestSave::oldFileThatStaysIsReported()
{
    const QString placeholder = QStringLiteral("OLD_00000000000000.TXT");
    open(header("por Item") + lots(), placeholder);
    identify(QStringLiteral("Empresa"), QStringLiteral("CNPJ"), validCnpj);
    // Something the save cannot remove now stands where the placeholder file was.
    const QString oldPath = m_fixture.path();
    // A non-empty folder put where the placeholder file was makes removing the old file fail after
    // the new one is written.
    QVERIFY(QFile::remove(oldPath));
    QVERIFY(QDir().mkpath(oldPath + QStringLiteral("/inside")));

    DialogAnswerer answerer;
    answerer.answer(QStringLiteral("&Ok"));
    save(answerer);
    // The failure is a warning, not an error: the new file was already written.
    QCOMPARE(answerer.last().title, QStringLiteral("Atenção"));
    QVERIFY2(answerer.last().text.contains(QStringLiteral("não pôde ser removido")),
             qPrintable(answerer.last().text));
    const QString newPath
        = m_fixture.dir().filePath(QStringLiteral("OLD_") + validCnpj + QStringLiteral(".TXT"));
    QVERIFY(readFile(newPath).startsWith("C|00000000|Empresa"));
    QVERIFY(shown("bbtSalvar")->isEnabled());
    // The proposal is the file written, whatever stayed behind.
    QCOMPARE(session().currentPath(), newPath);
    QVERIFY(!session().isModified());
}

void TestSave::invalidDateComesFirst_data()
{
    // `deadline` chooses the deadline box over the validity box, and `key` chooses Ctrl+S (save)
    // or Ctrl+I (print).
    QTest::addColumn<bool>("deadline");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("key");
    // The typed digits fill the date from its first position. Rows stop partway through the date
    // or give a day the month lacks.
    QTest::newRow("partial validity, save") << false << "1203" << int(Qt::Key_S);
    QTest::newRow("impossible deadline, save") << true << "31022027" << int(Qt::Key_S);
    QTest::newRow("partial deadline, print") << true << "1" << int(Qt::Key_I);
    QTest::newRow("impossible validity, print") << false << "30022028" << int(Qt::Key_I);
}

void TestSave::invalidDateComesFirst()
{
    QFETCH(bool, deadline);
    QFETCH(QString, typed);
    QFETCH(int, key);
    // An unidentified participant: the date is told before the participant's checks.
    open(header() + lots());
    const QByteArray before = readFile(m_fixture.path());
    auto *box = shown<DateEdit>(deadline ? "edtProposta" : "edtValidade");
    box->setFocus();
    // Clears the file's date so the typed digits alone make up the value.
    box->clear();
    box->home(false);
    typeText(box, typed);

    DialogAnswerer answerer;
    answerer.answer(QStringLiteral("&Ok"));
    // The shortcut is pressed on the date box itself, so the box still has focus when the command
    // runs.
    QTest::keyClick(box, Qt::Key(key), Qt::ControlModifier);
    QVERIFY2(answerer.waitDone(), qPrintable(answerer.errors.join(u'\n')));
    QCOMPARE(answerer.records.size(), 1);
    QCOMPARE(answerer.last().title, QStringLiteral("Atenção"));
    QCOMPARE(answerer.last().text, QStringLiteral("A data informada é inválida."));
    // After the warning the focus goes back to the date box so the user can correct it.
    QTRY_COMPARE(QApplication::focusWidget(), box);
    QCOMPARE(readFile(m_fixture.path()), before);
    // No second warning from the box itself once the first was answered.
    QTest::qWait(50);
    QCOMPARE(answerer.records.size(), 1);
}

void TestSave::documentBeingTypedIsChecked_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("press");
    QTest::addColumn<QString>("told"); // the one message shown
    QTest::addColumn<bool>("saved");
    QTest::newRow("valid") << validCnpj << "OK"
                           << "Arquivo exportado com sucesso." << true;
    QTest::newRow("wrong check digit") << "11222333000182"
                                       << "&Ok"
                                       << "O CNPJ informado é inválido! Verifique." << false;
}

// Ctrl+S straight from the document box of a participant typed for the first time.
void TestSave::documentBeingTypedIsChecked()
{
    QFETCH(QString, typed);
    QFETCH(QString, press);
    QFETCH(QString, told);
    QFETCH(bool, saved);

    // The placeholder name makes a valid document rename the file, which is how the test sees
    // whether the save wrote.
    open(header("por Item") + lots(), QStringLiteral("PROPOSTA_00000000000000.TXT"));
    auto *nameBox = shown<QLineEdit>("edtNmFornecedor");
    auto *documentBox = shown<QLineEdit>("edtCpfCnpj");
    nameBox->setFocus();
    typeText(nameBox, QStringLiteral("Empresa"));
    documentBox->setFocus();
    documentBox->home(false);
    // The box is not left, so the document is checked only by the save.
    typeText(documentBox, typed);

    const QString renamed = m_fixture.dir().filePath(QStringLiteral("PROPOSTA_") + validCnpj
                                                     + QStringLiteral(".TXT"));
    // Cleared first so that, afterwards, the file's existence can come only from this save.
    QFile::remove(renamed);
    DialogAnswerer answerer;
    answerer.answer(press);
    save(answerer);
    QCOMPARE(answerer.records.size(), 1);
    QCOMPARE(answerer.last().text, told);
    // A valid document saves under the renamed file and removes the placeholder. A bad one leaves
    // both names as they were.
    QCOMPARE(QFile::exists(renamed), saved);
    QCOMPARE(QFile::exists(m_fixture.path()), !saved);
    if (!saved)
        QTRY_COMPARE(QApplication::focusWidget(), documentBox);
}

OFERTIX_TEST_MAIN(TestSave)
#include "tst_save.moc"

// A second window on a file that is open says so and opens nothing: above all it does not take
// the first window's live journal for a crash's. The lock follows the file when a save renames
// it, and a save never writes over a file another window shows.
void TestSave::oneWindowPerProposal()
{
    const QString alreadyOpen = QStringLiteral("Esta proposta já está aberta em outra janela do "
                                               "Ofertix.");
    // A folder of its own: the other tests leave journals of their placeholder names.
    const QDir folder(m_fixture.dir().filePath(QStringLiteral("janelas")));
    // Creates the folder itself, since "." stands for the folder the QDir names.
    QVERIFY(folder.mkpath(QStringLiteral(".")));
    const QString placeholder = QStringLiteral("PROPOSTA_00000000000000.TXT");
    TFLancamentoProposta *first = open(header("por Item") + lots(), folder.filePath(placeholder));
    const QString typedPath = m_fixture.path();
    auto *observations = shown<QPlainTextEdit>("mmObs");
    observations->setFocus();
    observations->selectAll();
    // Typing makes the first window modified, so it keeps a recovery journal for this file.
    typeText(observations, QStringLiteral("Entrega imediata"));
    // Forces the journal onto disk now, so the second window finds it and must not treat it as a
    // crash's.
    first->session().flushJournal();
    QVERIFY(QFile::exists(RecoveryJournal::pathFor(RecoveryJournal::defaultFolder(), typedPath)));

    const auto openRefused = [&](const QString &path) {
        DialogAnswerer answerer;
        answerer.answer(QStringLiteral("&Ok"));
        // It closes itself: opened here rather than by openEntryWindow(), which keeps it.
        QPointer<TFLancamentoProposta> second = new TFLancamentoProposta(path);
        second->show();
        QVERIFY2(answerer.waitDone(), qPrintable(answerer.errors.join(u'\n')));
        QVERIFY2(answerer.errors.isEmpty(), qPrintable(answerer.errors.join(u'\n')));
        QCOMPARE(answerer.records.size(), 1);
        QCOMPARE(answerer.last().text, alreadyOpen);
        QTRY_VERIFY(second.isNull());
        // Gives the focus back to the first window, because later typing and shortcuts go to the
        // active window.
        QApplication::setActiveWindow(m_fixture.window());
        QVERIFY(QTest::qWaitForWindowActive(m_fixture.window()));
    };
    openRefused(typedPath);
    // A failed check inside the lambda returns only from the lambda, so the test has to stop here
    // itself.
    if (QTest::currentTestFailed())
        return;
    // The refused window left the first window's unsaved work and journal alone.
    QVERIFY(first->session().isModified());

    // The first window's work is saved whole, under the participant's document.
    identify(QStringLiteral("Empresa"), QStringLiteral("CNPJ"), validCnpj);
    DialogAnswerer answerer;
    answerer.answer(QStringLiteral("OK"));
    save(answerer);
    const QString savedPath
        = folder.filePath(QStringLiteral("PROPOSTA_") + validCnpj + QStringLiteral(".TXT"));
    QCOMPARE(first->session().currentPath(), savedPath);
    const QByteArray saved = readFile(savedPath);
    QVERIFY(saved.contains("|Entrega imediata"));
    // After the rename, the lock is held on the new name.
    openRefused(savedPath);
    if (QTest::currentTestFailed())
        return;

    // Closed, the window lets the file go.
    QTest::keyClick(first, Qt::Key_F4, Qt::ControlModifier);
    // The fixture's window is gone once Ctrl+F4 has closed it.
    QTRY_VERIFY(!m_fixture.window());
    DialogAnswerer none;
    // An answerer with no answers: any message box while opening would show up in its records.
    QPointer<TFLancamentoProposta> again = openEntryWindow(savedPath, &none);
    // Handed to the fixture so shown() and cleanup() work on this window.
    m_fixture.adopt(again);
    QVERIFY(none.records.isEmpty());
    QVERIFY(again->session().isLoaded());
    QVERIFY(again->session().holdsFile());

    // Another window on the body's file would save under the name this one shows.
    QPointer<TFLancamentoProposta> other = new TFLancamentoProposta(typedPath);
    // Deletes the window whichever way the test ends, since the fixture does not hold it.
    const auto closeOther = qScopeGuard([other] { delete other.data(); });
    // Recreates the file the rename removed, so the new window has something to load.
    writeFile(typedPath, header("por Item") + lots());
    other->show();
    QTRY_VERIFY(other->isLoaded());
    auto *nameBox = other->findChild<QLineEdit *>(QStringLiteral("edtNmFornecedor"));
    auto *documentBox = other->findChild<QLineEdit *>(QStringLiteral("edtCpfCnpj"));
    QApplication::setActiveWindow(other);
    QTRY_VERIFY(other->isActiveWindow());
    nameBox->setFocus();
    typeText(nameBox, QStringLiteral("Outra"));
    documentBox->setFocus();
    documentBox->home(false);
    typeText(documentBox, validCnpj);
    other->findChild<QLineEdit *>(QStringLiteral("edtEndereco"))->setFocus();
    DialogAnswerer refused;
    refused.answer(QStringLiteral("&Ok"));
    QTest::keyClick(other, Qt::Key_S, Qt::ControlModifier);
    QVERIFY2(refused.waitDone(), qPrintable(refused.errors.join(u'\n')));
    QVERIFY2(
        refused.last().text.contains(QStringLiteral("está aberto em outra janela do Ofertix")),
        qPrintable(refused.last().text));
    // The refused save leaves alone the other window's file, this window's own file, and this
    // window's changes.
    QCOMPARE(readFile(savedPath), saved);
    QVERIFY(QFile::exists(typedPath));
    QVERIFY(other->session().isModified());
}

void TestSave::aFileChangedElsewhereIsNotOverwrittenUnasked_data()
{
    QTest::addColumn<bool>("otherBytes");
    QTest::addColumn<QString>("answer");
    // Same size, another time: only the contents tell.
    QTest::newRow("changed, Não") << true << "&Não";
    QTest::newRow("changed, Sim") << true << "&Sim";
    // Rewritten with the same bytes, or touched: still the file that was read.
    QTest::newRow("touched") << false << "";
}

void TestSave::aFileChangedElsewhereIsNotOverwrittenUnasked()
{
    QFETCH(bool, otherBytes);
    QFETCH(QString, answer);
    TFLancamentoProposta *w = open(header("por Item") + lots());
    const QString path = m_fixture.path();
    identify(QStringLiteral("Empresa"), QStringLiteral("CNPJ"), validCnpj);
    QByteArray onDisk = readFile(path);
    if (otherBytes)
        onDisk.replace("|Obs|", "|Out|");
    // Rewritten in every row; only the "changed" rows alter its bytes.
    writeFile(path, onDisk);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    // Moves the modification time an hour ahead in every row, so a time change by itself must not
    // raise the question.
    QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(3600),
                             QFileDevice::FileModificationTime));
    file.close();

    DialogAnswerer answerer;
    if (!answer.isEmpty())
        answerer.answer(answer);
    // Every outcome except "&Não" ends with the success message.
    if (answer != u"&Não")
        answerer.answer(QStringLiteral("OK"));
    save(answerer);
    if (!answer.isEmpty()) {
        const DialogRecord asked = answerer.records.first();
        QCOMPARE(asked.text,
                 QStringLiteral("O arquivo da proposta foi alterado fora desta janela desde que "
                                "foi aberto. Deseja substituí-lo pelo que está nesta janela?"));
        QCOMPARE(asked.buttons, (QStringList{"&Sim", "&Não"}));
        QCOMPARE(asked.defaultButton, QStringLiteral("&Não"));
    }
    // Refusing keeps the other program's bytes and leaves this window modified, with its journal
    // on disk.
    if (answer == u"&Não") {
        // Both kept: the other program's file, and this window's work with its journal.
        QCOMPARE(readFile(path), onDisk);
        QVERIFY(w->session().isModified());
        QCOMPARE(w->session().values().nmFornecedor, QStringLiteral("Empresa"));
        w->session().flushJournal();
        QVERIFY(QFile::exists(RecoveryJournal::pathFor(RecoveryJournal::defaultFolder(), path)));
        checkUsable();
        return;
    }
    QVERIFY(readFile(path).startsWith("C|00000000|Empresa"));
    QVERIFY(!w->session().isModified());
    // What this window wrote is the file it compares with now.
    answerer.answer(QStringLiteral("OK"));
    save(answerer);
    QCOMPARE(answerer.records.size(), answer.isEmpty() ? 2 : 3);
}
