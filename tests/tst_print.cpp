#include "DialogAnswerer.h"
#include "EntryWindowHelper.h"
#include "Fixtures.h"
#include "TestMain.h"
#include "entry/LancamentoProposta.h"
#include "proposal/ItemsGridModel.h"
#include "report/ReportLayout.h"
#include "session/ProposalSession.h"
#include "widgets/ItemsGrid.h"
#include "widgets/ReportPreview.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QPrinterInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest/QTest>

#include <filesystem>
#include <functional>

using namespace TestSupport;

namespace {

// One lot whose item codes run against the alphabetical order of their descriptions.
QByteArray codesAgainstDescriptions()
{
    // Codes 1, 2 and 3 belong to Zinco, Agulha and Linha, so code order reads Z, A, L while
    // description order reads A, L, Z, and the two differ in every place.
    return QByteArray("C|00000000|Fornecedor|00000000000000|Rua|1|Bairro|88.000-000|Cidade|SC|"
                      "Menor preço|Global|Sala 1|01/03/2027|09:00|28/02/2027|18:00|30 dias|"
                      "Objeto|SC|Cidade|12345678000195|00/00/0000|00/00/0000|Obs||\r\n"
                      "H|Pregao|2027|4|1|Aviamentos|Desc|0|\r\n"
                      "A|1|Zinco em chapas|1|2|2|UN||||1|1|\r\n"
                      "A|2|Agulha de costura|1|3|3|UN||||2|1|\r\n"
                      "A|3|Linha de algodao|1|4|4|UN||||3|1|\r\n");
}

// Runs pdftotext with -layout, writing to standard output through the - argument. A run that
// fails, exits non-zero or takes longer than 30 s gives an empty string, which callers treat as no
// PDF text.
QString pdfText(const QString &path)
{
    QProcess process;
    process.start(QStringLiteral("pdftotext"),
                  {QStringLiteral("-layout"), path, QStringLiteral("-")});
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return QString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// What the preview showed while a print command held it open.
struct PreviewVisit
{
    // Set once a preview was seen and handled.
    bool shown = false;
    // Whether the preview opened maximised.
    bool maximised = false;
    // The preview's zoom as it opened, compared with 1.0.
    double zoom = 0;
    // Page count of the preview's model, checked against the PDF's footer.
    int pages = 0;
    // True when Esc alone closed the preview, before any reject.
    bool closedByEscape = false;
    // Each failure met, joined into one message by the caller.
    QStringList problems;
};

} // namespace

class TestPrint : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void printsFromTheEntryWindowAndExportsPdf();
    void pdfFollowsTheReportOrder();
    void refusesFileThatFailedToLoad();
    void printsAnAlphanumericCnpj();
    void noPrinterIsSaid();
    void numbersShowWithoutTheFilesZeros();
    void pdfNeverReplacesTheProposal_data();
    void pdfNeverReplacesTheProposal();

private:
    // When given, the answerer takes the dialogs raised while the file loads.
    TFLancamentoProposta *open(const QByteArray &contents, DialogAnswerer *answerer = nullptr)
    {
        return m_fixture.open(contents, answerer);
    }
    // The lot number box, which shows the lot the window is on.
    QString lotShown() const { return part<QLineEdit>(m_fixture.window(), "dbtNumLote")->text(); }
    // Presses Ctrl+I on the entry window; while the modal preview is open, exports it through
    // its export command (Ctrl+E) to pdfPath and closes it with Esc.
    PreviewVisit printAndExport(const QString &pdfPath);
    // Presses Ctrl+I on the entry window and runs `act` on the modal preview while it is up,
    // then closes it; the problems met.
    QStringList withPreview(const std::function<void(ReportPreviewDialog &)> &act);

    EntryWindowFixture m_fixture;
};

void TestPrint::initTestCase()
{
    // QSKIP in initTestCase skips every test of the class, including those that never read a PDF.
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        QSKIP("poppler-utils not installed");
}

void TestPrint::cleanup()
{
    m_fixture.cleanup();
}

PreviewVisit TestPrint::printAndExport(const QString &pdfPath)
{
    PreviewVisit visit;
    DialogAnswerer answerer;
    bool visited = false;
    QTimer poll;
    poll.setInterval(20);
    int ticks = 0;
    connect(&poll, &QTimer::timeout, this, [&] {
        auto *preview = qobject_cast<ReportPreviewDialog *>(QApplication::activeModalWidget());
        // 1500 ticks of 20 ms make 30 s; any preview is rejected so the key click can return.
        if (++ticks > 1500) { // half a minute: give up rather than hang the run
            poll.stop();
            if (preview)
                preview->reject();
            visit.problems << QStringLiteral("the preview was never handled");
            return;
        }
        // Waits until the preview is the active window, since its keys work only then; visited
        // keeps a late tick from handling it twice.
        if (!preview || !preview->isActiveWindow() || visited)
            return;
        visited = true;
        poll.stop();
        visit.shown = true;
        visit.maximised = preview->windowState().testFlag(Qt::WindowMaximized);
        visit.zoom = preview->zoom();
        visit.pages = preview->model().pageCount();

        // The file answer is queued before Ctrl+E opens the save dialog that takes it.
        answerer.answerFile(pdfPath);
        QTest::keyClick(preview, Qt::Key_E, Qt::ControlModifier);
        if (!answerer.waitDone())
            visit.problems << QStringLiteral("the save dialog was not answered");
        visit.problems << answerer.errors;

        QTest::keyClick(preview, Qt::Key_Escape);
        // Read before the reject below, so a preview that ignored Esc is still reported.
        visit.closedByEscape = !preview->isVisible();
        if (preview->isVisible())
            preview->reject();
    });
    poll.start();
    // Keys reach the window's commands only while it is the active window.
    if (!QTest::qWaitForWindowActive(m_fixture.window(), TestSupport::longWaitMs))
        visit.problems << QStringLiteral("the entry window is not active");
    // Returns only after the preview has closed, so visit is complete here.
    QTest::keyClick(m_fixture.window(), Qt::Key_I, Qt::ControlModifier);
    if (!visit.shown)
        visit.problems << QStringLiteral("no preview was shown");
    return visit;
}

QStringList TestPrint::withPreview(const std::function<void(ReportPreviewDialog &)> &act)
{
    QStringList problems;
    bool visited = false;
    QTimer poll;
    poll.setInterval(20);
    // Same polling as printAndExport, without the 30 s limit: act runs while the preview is up,
    // and the preview is rejected afterwards if act left it open.
    connect(&poll, &QTimer::timeout, this, [&] {
        auto *preview = qobject_cast<ReportPreviewDialog *>(QApplication::activeModalWidget());
        if (!preview || !preview->isActiveWindow() || visited)
            return;
        visited = true;
        poll.stop();
        act(*preview);
        if (preview->isVisible())
            preview->reject();
    });
    poll.start();
    if (!QTest::qWaitForWindowActive(m_fixture.window(), TestSupport::longWaitMs))
        problems << QStringLiteral("the entry window is not active");
    QTest::keyClick(m_fixture.window(), Qt::Key_I, Qt::ControlModifier);
    if (!visited)
        problems << QStringLiteral("no preview was shown");
    return problems;
}

void TestPrint::printsFromTheEntryWindowAndExportsPdf()
{
    // The file's bytes are read before printing so the test can show that printing leaves them
    // alone.
    TFLancamentoProposta *w = open(readFile(fixturePath(QStringLiteral("proposta_valor.txt"))));
    QVERIFY(w && w->isLoaded());
    const QByteArray before = readFile(m_fixture.path());

    // A name of the user's own, in another folder than the one the dialog suggests.
    QTemporaryDir elsewhere;
    // The name has a space and the folder is not the proposal's, so the export must use the path
    // exactly as chosen.
    const QString pdfPath = elsewhere.filePath(QStringLiteral("minha proposta.pdf"));
    writeFile(pdfPath, "an older export"); // replaced without asking
    const PreviewVisit visit = printAndExport(pdfPath);

    QVERIFY2(visit.problems.isEmpty(), qPrintable(visit.problems.join(QLatin1Char('\n'))));
    QVERIFY(visit.shown);
    // The preview must open maximised, at zoom 1.0.
    QVERIFY(visit.maximised);
    QCOMPARE(visit.zoom, 1.0);
    QVERIFY(visit.closedByEscape);

    const QString text = pdfText(pdfPath);
    QVERIFY2(!text.isEmpty(), "no PDF text");
    QVERIFY(text.contains(QStringLiteral("PROPOSTA DE PREÇOS")));
    QVERIFY(text.contains(QStringLiteral("Papelaria São João Ltda")));
    QVERIFY(text.contains(QStringLiteral("Pregão")));
    // Pregão must print with its accent, and the plain spelling must appear nowhere.
    QVERIFY(!text.contains(QStringLiteral("Pregao")));
    // Lot 1: 1500 × 2.5 + 10 × 21.99 + 3 × 0.3333, the last total computed again on loading;
    // lot 3 holds one item without value.
    const auto line = [&text](const char *pattern) {
        return text.contains(QRegularExpression(QString::fromUtf8(pattern)));
    };
    // 1500 × 2.5 = 3750, 10 × 21.99 = 219.9 and 3 × 0.3333 = 0.9999 sum to 3970.8999; the four
    // decimals show the total is not rounded to cents. \s+ allows for the spacing -layout puts
    // between label and amount.
    QVERIFY(line("Total por lote: R\\$\\s+3\\.970,8999"));
    QVERIFY(line("Total geral: R\\$\\s+3\\.970,8999"));
    // The footer's page count must match the preview's pageCount.
    QVERIFY(text.contains(QStringLiteral("Página: 1 de %1").arg(visit.pages)));

    // Back in the entry window, which works as before; the proposal file is untouched.
    QTRY_VERIFY(w->isActiveWindow());
    // No modal is left open after the preview closes.
    QVERIFY(!QApplication::activeModalWidget());
    QCOMPARE(lotShown(), QStringLiteral("1"));
    // F7 moves to the next lot, showing the window still takes its keys after the preview.
    QTest::keyClick(w, Qt::Key_F7);
    QCOMPARE(lotShown(), QStringLiteral("2"));
    // Printing and exporting wrote nothing to the proposal's file.
    QCOMPARE(readFile(m_fixture.path()), before);
}

void TestPrint::pdfFollowsTheReportOrder()
{
    TFLancamentoProposta *w = open(codesAgainstDescriptions());
    QVERIFY(w && w->isLoaded());
    // Positions of one word per item in the PDF text; −1 marks a word not found, which the first
    // compare catches.
    const auto order = [](const QString &text) {
        QList<qsizetype> at;
        for (const char *word : {"Zinco", "Agulha", "Linha de"})
            at << text.indexOf(QString::fromUtf8(word));
        return at;
    };

    const QString byCode = m_fixture.dir().filePath(QStringLiteral("codigo.pdf"));
    PreviewVisit visit = printAndExport(byCode);
    QVERIFY2(visit.problems.isEmpty(), qPrintable(visit.problems.join(QLatin1Char('\n'))));
    QList<qsizetype> at = order(pdfText(byCode));
    // Zinco, Agulha, Linha in that order is item code order.
    QVERIFY2(at[0] >= 0 && at[0] < at[1] && at[1] < at[2], "items not in code order");

    QHeaderView *header = part<QTableView>(w, "dbgItensDados")->horizontalHeader();
    const int column = ItemsGridModel::columnOfField(ItemField::DS_ITEM);
    // A click 5 pixels inside the description column's header, which the window takes as the
    // report order.
    QTest::mouseClick(header->viewport(),
                      Qt::LeftButton,
                      {},
                      QPoint(header->sectionViewportPosition(column) + 5, 5));
    // Lot first, then description: the click sets the order the report is built with.
    QCOMPARE(w->session().reportOrder(), QStringLiteral("NO_LOTE;DS_ITEM"));

    const QString byDescription = m_fixture.dir().filePath(QStringLiteral("descricao.pdf"));
    visit = printAndExport(byDescription);
    QVERIFY2(visit.problems.isEmpty(), qPrintable(visit.problems.join(QLatin1Char('\n'))));
    at = order(pdfText(byDescription));
    // Agulha, Linha, Zinco is description order; at[1] is the word that must come first here.
    QVERIFY2(at[1] >= 0 && at[1] < at[2] && at[2] < at[0], "items not in description order");
}

void TestPrint::refusesFileThatFailedToLoad()
{
    DialogAnswerer answerer;
    // Answers the warning raised while the invalid file loads.
    answerer.answer(QStringLiteral("&Ok"));
    TFLancamentoProposta *w
        = open(readFile(fixturePath(QStringLiteral("proposta_invalida.txt"))), &answerer);
    QVERIFY(w && w->session().isInvalidFile());

    bool previewShown = false;
    QTimer watch;
    // Catches a preview if one opens despite the refusal, records it and closes it so the key
    // click can return.
    connect(&watch, &QTimer::timeout, this, [&] {
        if (auto *preview
            = qobject_cast<ReportPreviewDialog *>(QApplication::activeModalWidget())) {
            previewShown = true;
            preview->reject();
        }
    });
    watch.start(10);
    answerer.answer(QStringLiteral("OK"));
    OFERTIX_ANSWERED(answerer, QTest::keyClick(w, Qt::Key_I, Qt::ControlModifier));
    watch.stop();
    // The refusal is a plain QMessageBox with the information icon and the program's title.
    QCOMPARE(answerer.last().className, QStringLiteral("QMessageBox"));
    QCOMPARE(answerer.last().title, QStringLiteral("Ofertix"));
    QCOMPARE(answerer.last().icon, QMessageBox::Information);
    QCOMPARE(answerer.last().text, QStringLiteral("O formato do arquivo informado é inválido."));
    QVERIFY(!previewShown);
}

void TestPrint::printsAnAlphanumericCnpj()
{
    QByteArray contents = codesAgainstDescriptions();
    // Swaps the zeros document for an alphanumeric CNPJ; the bars around it keep the replace to
    // that one field.
    contents.replace("|Fornecedor|00000000000000|", "|Fornecedor|12ABC34501DE35|");
    TFLancamentoProposta *w = open(contents);
    QVERIFY(w && w->isLoaded());
    // The box shows it through the CNPJ mask, letters included.
    QCOMPARE(part<QLineEdit>(w, "edtCpfCnpj")->text(), QStringLiteral("12.ABC.345/01DE-35"));

    const QString pdfPath = m_fixture.dir().filePath(QStringLiteral("alfanumerico.pdf"));
    const PreviewVisit visit = printAndExport(pdfPath);
    QVERIFY2(visit.problems.isEmpty(), qPrintable(visit.problems.join(QLatin1Char('\n'))));
    const QString text = pdfText(pdfPath);
    // The first 2000 characters of the text go into the failure message to show what was printed
    // instead.
    QVERIFY2(
        text.contains(QRegularExpression(QStringLiteral("CNPJ / CPF:\\s+12\\.ABC\\.345/01DE-35"))),
        qPrintable(text.left(2000)));
}

// Ctrl+P on a computer without a printer says so, and what to do instead; nothing is printed.
void TestPrint::noPrinterIsSaid()
{
    // The message is expected only where Qt finds no printer.
    if (!QPrinterInfo::availablePrinters().isEmpty())
        QSKIP("this computer has a printer");
    TFLancamentoProposta *w = open(readFile(fixturePath(QStringLiteral("proposta_valor.txt"))));
    QVERIFY(w && w->isLoaded());
    // Built and shown directly, not modally through Ctrl+I, so the test can trigger its action
    // without a polling timer.
    ReportPreviewDialog preview(buildProposalReport(w->prepareReport()), w);
    preview.show();
    QVERIFY(QTest::qWaitForWindowActive(&preview));
    DialogAnswerer answerer;
    answerer.answer(QStringLiteral("OK"));
    part<QAction>(&preview, "actImprimir")->trigger(); // "Imprimir" in the tool bar
    QVERIFY2(answerer.waitDone(), qPrintable(answerer.errors.join(u'\n')));
    QVERIFY2(answerer.errors.isEmpty(), qPrintable(answerer.errors.join(u'\n')));
    // Exactly one dialog: the message, with no print dialog before it.
    QCOMPARE(answerer.records.size(), 1);
    QCOMPARE(answerer.last().text,
             QStringLiteral("Nenhuma impressora está instalada neste computador. Use \"Exportar "
                            "para PDF\" para gravar a proposta em PDF."));
    // The preview stays open, so the user can export instead.
    QVERIFY(preview.isVisible());
}

// The file writes the street number and the tender number with zeros in front; the window
// and the report show them as typed, and a save writes the same bytes again.
void TestPrint::numbersShowWithoutTheFilesZeros()
{
    const QByteArray saved = readFile(fixturePath(QStringLiteral("e2e_proposta_salva.txt")));
    // The file holds the street number as 0000001250 and the tender number as 00012 after the year
    // 2024.
    QVERIFY(saved.contains("|0000001250|") && saved.contains("|2024|00012|"));
    TFLancamentoProposta *w = open(saved);
    QVERIFY(w && w->isLoaded());
    auto *number = part<QLineEdit>(w, "edtNumero");
    // The window drops the leading zeros: 0000001250 shows as 1250 and 00012 as 12.
    QCOMPARE(number->text(), QStringLiteral("1250"));
    QCOMPARE(part<QLineEdit>(w, "dbtNumero")->text(), QStringLiteral("12"));
    // Passing through the box is no change.
    number->setFocus();
    part<QLineEdit>(w, "edtBairro")->setFocus();
    // Leaving the number box unchanged does not mark the session modified, although its text
    // differs from the file's.
    QVERIFY(!w->session().isModified());

    const ReportData data = w->prepareReport();
    QCOMPARE(data.gNumRua, QStringLiteral("1250"));
    const PageModel model = buildProposalReport(data);
    QStringList tender;
    // Only the first page's text boxes named tender and gNumRua are collected.
    for (const TextBox &box : model.pages.front().texts) {
        if (box.name == u"tender" || box.name == u"gNumRua")
            tender << box.text;
    }
    QVERIFY2(tender.contains(QStringLiteral("Pregão 12 / 2024")), qPrintable(tender.join(u'|')));
    QVERIFY2(tender.contains(QStringLiteral("1250")), qPrintable(tender.join(u'|')));

    DialogAnswerer answerer;
    answerer.answer(QStringLiteral("OK"));
    // Ctrl+S reaches the window's command only while the window is active.
    QApplication::setActiveWindow(w);
    QVERIFY(QTest::qWaitForWindowActive(w));
    QTest::keyClick(w, Qt::Key_S, Qt::ControlModifier);
    QVERIFY2(answerer.waitDone(), qPrintable(answerer.errors.join(u'\n')));
    QVERIFY2(answerer.errors.isEmpty(), qPrintable(answerer.errors.join(u'\n')));
    QCOMPARE(answerer.last().text, QStringLiteral("Arquivo exportado com sucesso."));
    // The save puts the zeros back: the file written matches the one read, byte for byte.
    QCOMPARE(readFile(m_fixture.path()), saved);
}

// Ctrl+E with the proposal's own file chosen, under its name or another, is refused and the
// name asked again: the body's file stays byte for byte. Another kind of file is replaced
// only when the user says so; the status bar tells where the PDF went.
void TestPrint::pdfNeverReplacesTheProposal_data()
{
    QTest::addColumn<QString>("name");     // in the proposal's folder; empty: the proposal
    QTest::addColumn<QString>("existing"); // "", "text", or "link" to the proposal
    QTest::addColumn<QString>("answer");   // to the message that follows the save dialog
    QTest::addColumn<QString>("message");  // %1: the name chosen
    QTest::addColumn<bool>("written");

    // Shown for the proposal's own path and for a link that resolves to it.
    const QString refused = QStringLiteral("Este é o arquivo da proposta aberta; o PDF não pode "
                                           "ser gravado sobre ele. Escolha outro nome.");
    // Shown for an existing file that is not a PDF; %1 is the name as chosen, not the full path.
    const QString notPdf = QStringLiteral("O arquivo \"%1\" já existe e não é um PDF. Deseja "
                                          "substituí-lo pelo PDF da proposta?");
    // An empty name means the proposal's own path is chosen.
    QTest::newRow("the proposal's own name") << ""
                                             << ""
                                             << "&Ok" << refused << false;
    // A .pdf name that is a symbolic link to the proposal is refused like the proposal itself, so
    // the check follows the link.
    QTest::newRow("a link to the proposal") << "atalho.pdf"
                                            << "link"
                                            << "&Ok" << refused << false;
    // &Não keeps the text file as it was, and no PDF is written.
    QTest::newRow("another text, kept") << "notas.txt"
                                        << "text"
                                        << "&Não" << notPdf << false;
    QTest::newRow("another text, replaced") << "notas.txt"
                                            << "text"
                                            << "&Sim" << notPdf << true;
}

// Puts nothing, a text file or a link at the chosen name and exports through the preview with
// queued answers. It then checks the message that followed the save dialog, the proposal's bytes,
// and the chosen file and status bar.
void TestPrint::pdfNeverReplacesTheProposal()
{
    QFETCH(QString, name);
    QFETCH(QString, existing);
    QFETCH(QString, answer);
    QFETCH(QString, message);
    QFETCH(bool, written);
    TFLancamentoProposta *w = open(readFile(fixturePath(QStringLiteral("proposta_valor.txt"))));
    QVERIFY(w && w->isLoaded());
    const QString proposalPath = m_fixture.path();
    const QByteArray proposal = readFile(proposalPath);
    const QFileInfo proposalFile(proposalPath);
    const QString chosen = name.isEmpty() ? proposalPath : proposalFile.dir().filePath(name);
    const QByteArray text = "anotações de outro programa";
    if (existing == u"text")
        writeFile(chosen, text);
    std::error_code linkError;
    // create_symlink is given an error_code, so a file system without links sets it instead of
    // throwing, and the row is skipped.
    if (existing == u"link") {
        std::filesystem::create_symlink(
            proposalFile.filesystemFilePath(), QFileInfo(chosen).filesystemFilePath(), linkError);
    }
    if (linkError)
        QSKIP("this file system makes no links");

    DialogAnswerer answerer;
    QString status;
    const QStringList problems = withPreview([&](ReportPreviewDialog &preview) {
        // Queued in the order the dialogs come: the save dialog, then the message.
        answerer.answerFile(chosen);
        // For a refusal, an empty file answer follows, which cancels the save dialog that comes
        // again.
        answerer.answer(answer);
        // Refused: the save dialog comes again, and is left.
        if (answer == u"&Ok")
            answerer.answerFile(QString());
        QTest::keyClick(&preview, Qt::Key_E, Qt::ControlModifier);
        // Its result is not checked here; pending() and errors are checked once the preview has
        // closed.
        answerer.waitDone();
        status = part<QStatusBar>(&preview, "stbVisualizacao")->currentMessage();
    });
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
    QVERIFY2(answerer.errors.isEmpty(), qPrintable(answerer.errors.join(u'\n')));
    // Every queued answer was used, so each expected dialog did come.
    QCOMPARE(answerer.pending(), 0);

    // records[0] is the save dialog and records[1] the message after it.
    const DialogRecord said = answerer.records.at(1);
    QCOMPARE(said.text, message.contains(u"%1") ? message.arg(name) : message);
    if (answer == u"&Ok") {
        // records[2] is the second save dialog, which offers the proposal's base name with .pdf,
        // in the proposal's folder.
        QCOMPARE(said.icon, QMessageBox::Warning);
        // Offered again beside the proposal, under the PDF's own name.
        QCOMPARE(answerer.records.at(2).offered,
                 proposalFile.dir().filePath(proposalFile.completeBaseName() + ".pdf"));
    } else {
        // The replace question defaults to &Não, so Enter keeps the existing file.
        QCOMPARE(said.defaultButton, QStringLiteral("&Não"));
    }
    // On every row the proposal's file is unchanged.
    QCOMPARE(readFile(proposalPath), proposal);
    if (written) {
        // A PDF starts with %PDF-, so the text file was replaced by the export.
        QVERIFY(readFile(chosen).startsWith("%PDF-"));
        QCOMPARE(status, QStringLiteral("PDF gravado em %1").arg(QDir::toNativeSeparators(chosen)));
    } else {
        // Nothing was written: no status message, and a text file still holds its notes.
        QVERIFY(status.isEmpty());
        if (existing == u"text")
            QCOMPARE(readFile(chosen), text);
    }
}

OFERTIX_TEST_MAIN(TestPrint)

#include "tst_print.moc"
