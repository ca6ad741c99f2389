#include "DialogAnswerer.h"
#include "EntryWindowHelper.h"
#include "Fixtures.h"
#include "TestMain.h"
#include "Typing.h"
#include "entry/LancamentoProposta.h"
#include "proposal/ItemsGridModel.h"
#include "proposal/ProposalVariables.h"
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
#include <QTemporaryDir>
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
    return "C|00000000||00000000000000|||||||Menor preço|" + avaliacao
           + "|Sala|01/03/2027|09:00|28/02/2027|18:00|30 dias|Objeto|" + validade + "|" + prazo
           + "|SC|Cidade|12345678000195|Obs||\r\n";
}

QByteArray lots(const QByteArray &flag = "0")
{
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

private:
    TFLancamentoProposta *open(const QByteArray &contents,
                               const QString &name = {},
                               DialogAnswerer *answerer = nullptr);
    void identify(const QString &name, const QString &tipo, const QString &digits);
    void save(DialogAnswerer &answerer);

    QPointer<TFLancamentoProposta> m_window;
    QTemporaryDir m_dir;
    int m_files = 0;
};

void TestSave::cleanup()
{
    delete m_window;
}

TFLancamentoProposta *TestSave::open(const QByteArray &contents,
                                     const QString &name,
                                     DialogAnswerer *answerer)
{
    const QString file = name.isEmpty() ? QStringLiteral("P%1.TXT").arg(++m_files) : name;
    m_window = openEntryWindow(m_dir.filePath(file), contents, answerer);
    return m_window;
}

// Types the participant's identification as a user would, leaving each box.
void TestSave::identify(const QString &name, const QString &tipo, const QString &digits)
{
    TFLancamentoProposta *w = m_window;
    w->edtNmFornecedor->setFocus();
    typeText(w->edtNmFornecedor, name);
    QTest::keyClick(w->edtNmFornecedor, Qt::Key_Tab);
    w->edtTipoDocumento->setCurrentText(tipo);
    w->edtTipoDocumento->setFocus();
    w->edtCpfCnpj->setFocus();
    w->edtCpfCnpj->home(false);
    typeText(w->edtCpfCnpj, digits);
    w->edtEndereco->setFocus();
}

void TestSave::save(DialogAnswerer &answerer)
{
    QTest::keyClick(m_window, Qt::Key_S, Qt::ControlModifier);
    QVERIFY2(answerer.waitDone(), qPrintable(answerer.errors.join(QLatin1Char('\n'))));
}

void TestSave::checks_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QString>("name"); // typed participant name; "-" types nothing
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<QStringList>("texts"); // the start of each message, in order
    QTest::addColumn<bool>("written");

    const QString noValue = QStringLiteral("Existe(m) item(s) sem valor(es). \r");
    const QString noDiscount = QStringLiteral("Existe(m) item(s) sem percentual de desconto. \r");
    const QString success = QStringLiteral("Arquivo exportado com sucesso.");

    QTest::newRow("empty name") << header() + lots() << "-" << QStringList{"&Ok"}
                                << QStringList{"O nome (social) do fornecedor deve ser informado!"}
                                << false;
    QTest::newRow("registered participant skips the participant checks")
        << QByteArray(header()).replace("C|00000000|", "C|00000123|") + lots() << "-"
        << QStringList{"&Não"} << QStringList{noValue} << false;
    QTest::newRow("no value refused")
        << header() + lots() << "Empresa" << QStringList{"&Não"} << QStringList{noValue} << false;
    QTest::newRow("no value accepted")
        << header() + lots() << "Empresa" << QStringList{"&Sim", "OK"}
        << QStringList{noValue, success} << true;
    QTest::newRow("por Item never warns") << header("por Item") + lots() << "Empresa"
                                          << QStringList{"OK"} << QStringList{success} << true;
    QTest::newRow("empty validity refused")
        << header("por Item", "00/00/0000") + lots() << "Empresa" << QStringList{"&Não"}
        << QStringList{"A data de validade da proposta não foi informada. Deseja continuar?"}
        << false;
    QTest::newRow("empty validity and deadline accepted")
        << header("por Item", "00/00/0000") + lots() << "Empresa"
        << QStringList{"&Sim", "&Sim", "OK"}
        << QStringList{"A data de validade da proposta não foi informada. Deseja continuar?",
                       "O prazo de entrega/execução não foi informado. Deseja continuar?",
                       success}
        << true;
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

    TFLancamentoProposta *w = open(contents);
    if (name != QLatin1String("-") && w->edtNmFornecedor->isEnabled())
        identify(name, QStringLiteral("CNPJ"), validCnpj);
    const QByteArray before = readFile(gStrCaminhoArquivo);

    DialogAnswerer answerer;
    for (const QString &answer : answers)
        answerer.answer(answer);
    save(answerer);
    QCOMPARE(answerer.records.size(), texts.size());
    for (int i = 0; i < texts.size(); ++i)
        QVERIFY2(answerer.records.at(i).text.startsWith(texts.at(i)),
                 qPrintable(answerer.records.at(i).text));
    QCOMPARE(readFile(gStrCaminhoArquivo) != before, written);
    QCOMPARE(w->pgbStatus->value(), 0);
    QVERIFY(w->bbtSalvar->isEnabled());
}

void TestSave::writesEveryLotAndLoadsAgain()
{
    TFLancamentoProposta *w = open(header("por Item") + lots());
    identify(QStringLiteral("Empresa Ágil"), QStringLiteral("CPF"), validCpf);
    QCOMPARE(gStrDocumento, QStringLiteral("cpf") + validCpf);
    w->cbbPorteEmpresarial->setCurrentIndex(2);
    w->mmObs->setPlainText(QStringLiteral("linha 1\nlinha | 2"));
    QTest::keyClick(w, Qt::Key_F8);

    QList<int> progress;
    connect(w->pgbStatus, &QProgressBar::valueChanged, this, [&](int v) { progress << v; });
    DialogAnswerer answerer;
    answerer.answer(QStringLiteral("OK"));
    save(answerer);
    QCOMPARE(answerer.last().title, QStringLiteral("Ofertix"));
    // The bar counts the items written, all lots together, and comes back to rest.
    QCOMPARE(w->pgbStatus->maximum(), 3);
    QVERIFY2(progress.contains(3) && progress.last() == 0,
             qPrintable(QVariant::fromValue(progress).toString()));
    // Back on the first lot, commands enabled, progress at rest.
    QCOMPARE(w->dbtNumLote->text(), QStringLiteral("1"));
    QVERIFY(w->btnPrimeiro->isEnabled() && w->btnUltimo->isEnabled());
    QCOMPARE(w->pgbStatus->value(), 0);

    const QByteArray saved = readFile(gStrCaminhoArquivo);
    const QList<QByteArray> lines = saved.split('\n');
    QCOMPARE(lines.size(), 1 + 3 + 3 + 1); // header, lots, items, the end after the last CR LF
    QVERIFY(lines.at(0).startsWith("C|"));
    QVERIFY(lines.at(0).contains(QByteArray(QByteArray("cpf") + validCpf.toLatin1())));
    QVERIFY2(lines.at(0).contains("|linha 1 linha   2"), lines.at(0).constData());
    QVERIFY(lines.at(0).contains("|-3|"));
    QVERIFY(lines.at(1).startsWith("H|"));
    QVERIFY(lines.at(2).startsWith("A|000001|"));
    QVERIFY(lines.at(3).startsWith("A|000002|"));
    QVERIFY(lines.at(4).startsWith("H|"));
    QVERIFY(lines.at(5).startsWith("H|"));
    QVERIFY(lines.at(6).contains("|000001000000,0000|"));

    // The saved file loads again with every value, and saving it again changes nothing.
    const QString path = gStrCaminhoArquivo;
    delete m_window;
    m_window = openEntryWindow(path, saved);
    QVERIFY(!m_window->fBolArquivoInvalido);
    QCOMPARE(m_window->edtNmFornecedor->text(), QStringLiteral("Empresa Ágil"));
    QCOMPARE(m_window->edtCpfCnpj->text(), QStringLiteral("529.982.247-25"));
    QCOMPARE(m_window->cbbPorteEmpresarial->currentIndex(), 2);
    answerer.answer(QStringLiteral("OK"));
    save(answerer);
    QCOMPARE(readFile(path), saved);
}

void TestSave::renamesPlaceholderFile()
{
    const QString placeholder = QStringLiteral("PROPOSTA_00000000000000.TXT");
    TFLancamentoProposta *w = open(header("por Item") + lots(), placeholder);
    const QString oldPath = gStrCaminhoArquivo;
    const QString newPath
        = m_dir.filePath(QStringLiteral("PROPOSTA_") + validCnpj + QStringLiteral(".TXT"));
    writeFile(newPath, "stale");
    identify(QStringLiteral("Empresa"), QStringLiteral("CNPJ"), validCnpj);

    DialogAnswerer answerer;
    answerer.answer(QStringLiteral("OK"));
    save(answerer);
    QVERIFY(!QFile::exists(oldPath));
    QVERIFY(readFile(newPath).startsWith("C|00000000|Empresa"));
    QCOMPARE(gStrCaminhoArquivo, oldPath);

    // A second save produces the same file.
    const QByteArray first = readFile(newPath);
    answerer.answer(QStringLiteral("OK"));
    save(answerer);
    QCOMPARE(readFile(newPath), first);
    QVERIFY(!QFile::exists(oldPath));
    Q_UNUSED(w);
}

void TestSave::alphanumericCnpjThroughSaveAndRename()
{
    open(header("por Item") + lots(), QStringLiteral("PROPOSTA_00000000000000.TXT"));
    const QString oldPath = gStrCaminhoArquivo;
    // Typed in lower case, as a user may; the box makes the letters capitals.
    identify(QStringLiteral("Empresa"), QStringLiteral("CNPJ"), QStringLiteral("12abc34501de35"));
    QCOMPARE(m_window->edtCpfCnpj->text(), QStringLiteral("12.ABC.345/01DE-35"));
    QCOMPARE(gStrDocumento, QStringLiteral("12ABC34501DE35"));

    DialogAnswerer answerer;
    answerer.answer(QStringLiteral("OK"));
    save(answerer);
    const QString newPath = m_dir.filePath(QStringLiteral("PROPOSTA_12ABC34501DE35.TXT"));
    QVERIFY(!QFile::exists(oldPath));
    const QByteArray saved = readFile(newPath);
    QCOMPARE(saved.left(saved.indexOf('\r')).split('|').value(3), QByteArray("12ABC34501DE35"));
    delete m_window;

    // The saved file, as the body's file of a participant with an alphanumeric CNPJ: it
    // opens with the document shown and closed, and saves it back unchanged.
    TFLancamentoProposta *w = open(saved);
    QCOMPARE(w->edtCpfCnpj->text(), QStringLiteral("12.ABC.345/01DE-35"));
    QCOMPARE(w->edtTipoDocumento->currentText(), QStringLiteral("CNPJ"));
    QVERIFY(!w->edtCpfCnpj->isEnabled());
    answerer.answer(QStringLiteral("OK"));
    save(answerer);
    QCOMPARE(readFile(gStrCaminhoArquivo), saved);
}

void TestSave::failedWriteKeepsOldFileAndWindow()
{
    // The renamed file cannot be written: a folder stands where it would go.
    const QString placeholder = QStringLiteral("X_00000000000000.TXT");
    TFLancamentoProposta *w = open(header("por Item") + lots(), placeholder);
    QDir(m_dir.path()).mkdir(QStringLiteral("X_") + validCnpj + QStringLiteral(".TXT"));
    identify(QStringLiteral("Empresa"), QStringLiteral("CNPJ"), validCnpj);
    const QByteArray before = readFile(gStrCaminhoArquivo);

    DialogAnswerer answerer;
    answerer.answer(QStringLiteral("&Ok"));
    save(answerer);
    QCOMPARE(answerer.last().title, QStringLiteral("Erro"));
    QVERIFY(!answerer.last().text.isEmpty());
    QCOMPARE(readFile(gStrCaminhoArquivo), before);
    QVERIFY(w->bbtSalvar->isEnabled());
    QVERIFY(w->btnProximo->isEnabled());
    QVERIFY(w->mmObs->isEnabled());
    QCOMPARE(w->pgbStatus->value(), 0);
    QCOMPARE(w->dbgItens->model()->rowCount(), 2); // the first lot shown again
}

void TestSave::badQuantityStopsTheSave_data()
{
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
    TFLancamentoProposta *w = open(header("por Item") + items, {}, &loading);
    QVERIFY(!w->fBolArquivoInvalido);
    identify(QStringLiteral("Empresa"), QStringLiteral("CNPJ"), validCnpj);
    const QByteArray before = readFile(gStrCaminhoArquivo);

    // Nothing written, the program alive and the window usable: a second try says the same.
    for (int attempt = 0; attempt < 2; ++attempt) {
        DialogAnswerer answerer;
        answerer.answer(QStringLiteral("&Ok"));
        save(answerer);
        QCOMPARE(answerer.records.size(), 1);
        QCOMPARE(answerer.last().title, QStringLiteral("Erro"));
        QCOMPARE(answerer.last().text, message);
        QCOMPARE(readFile(gStrCaminhoArquivo), before);
        QVERIFY(w->bbtSalvar->isEnabled() && w->btnProximo->isEnabled());
        QCOMPARE(w->pgbStatus->value(), 0);
    }
}

void TestSave::placeholderInAFolderName()
{
    // The folder keeps its name; the file is saved where it is.
    QVERIFY(QDir(m_dir.path()).mkdir(QStringLiteral("00000000000000")));
    open(header("por Item") + lots(), QStringLiteral("00000000000000/PROPOSTA.TXT"));
    identify(QStringLiteral("Empresa"), QStringLiteral("CNPJ"), validCnpj);
    DialogAnswerer answerer;
    answerer.answer(QStringLiteral("OK"));
    save(answerer);
    QCOMPARE(answerer.last().text, QStringLiteral("Arquivo exportado com sucesso."));
    QVERIFY(readFile(gStrCaminhoArquivo).startsWith("C|00000000|Empresa"));
    QCOMPARE(QDir(m_dir.filePath(QStringLiteral("00000000000000"))).entryList(QDir::Files),
             QStringList{QStringLiteral("PROPOSTA.TXT")});
}

void TestSave::oldFileThatStaysIsReported()
{
    const QString placeholder = QStringLiteral("OLD_00000000000000.TXT");
    open(header("por Item") + lots(), placeholder);
    identify(QStringLiteral("Empresa"), QStringLiteral("CNPJ"), validCnpj);
    // Something the save cannot remove now stands where the placeholder file was.
    const QString oldPath = gStrCaminhoArquivo;
    QVERIFY(QFile::remove(oldPath));
    QVERIFY(QDir().mkpath(oldPath + QStringLiteral("/inside")));

    DialogAnswerer answerer;
    answerer.answer(QStringLiteral("&Ok"));
    save(answerer);
    QCOMPARE(answerer.last().title, QStringLiteral("Atenção"));
    QVERIFY2(answerer.last().text.contains(QStringLiteral("não pôde ser removido")),
             qPrintable(answerer.last().text));
    QVERIFY(readFile(m_dir.filePath(QStringLiteral("OLD_") + validCnpj + QStringLiteral(".TXT")))
                .startsWith("C|00000000|Empresa"));
    QVERIFY(m_window->bbtSalvar->isEnabled());
}

void TestSave::invalidDateComesFirst_data()
{
    QTest::addColumn<bool>("deadline");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("key");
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
    TFLancamentoProposta *w = open(header() + lots());
    const QByteArray before = readFile(gStrCaminhoArquivo);
    DateEdit *box = deadline ? w->edtProposta : w->edtValidade;
    box->setFocus();
    box->clear();
    box->home(false);
    typeText(box, typed);

    DialogAnswerer answerer;
    answerer.answer(QStringLiteral("&Ok"));
    QTest::keyClick(box, Qt::Key(key), Qt::ControlModifier);
    QVERIFY2(answerer.waitDone(), qPrintable(answerer.errors.join(u'\n')));
    QCOMPARE(answerer.records.size(), 1);
    QCOMPARE(answerer.last().title, QStringLiteral("Atenção"));
    QCOMPARE(answerer.last().text, QStringLiteral("A data informada é inválida."));
    QTRY_COMPARE(QApplication::focusWidget(), box);
    QCOMPARE(readFile(gStrCaminhoArquivo), before);
    // No second warning from the box itself once the first was answered.
    QTest::qWait(50);
    QCOMPARE(answerer.records.size(), 1);
}

OFERTIX_TEST_MAIN(TestSave)
#include "tst_save.moc"
