// The spreadsheet commands of the entry window, driven through the real window: the buttons
// and keys, the file dialogs, the import's preview, paste, copy, and undoing and redoing them.

#include "DialogAnswerer.h"
#include "EntryWindowHelper.h"
#include "Fixtures.h"
#include "TestMain.h"
#include "Typing.h"

#include "entry/LancamentoProposta.h"
#include "proposal/ItemsGridModel.h"
#include "session/ProposalSession.h"
#include "widgets/ItemsGrid.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QStatusBar>
#include <QTableView>
#include <QToolButton>
#include <QtTest/QTest>

#include <filesystem>

using namespace TestSupport;

namespace {

// Lot 1 with items 1 to 6, lot 2 with items 1 to 8; value pricing; a participant not yet
// identified, no dates.
const char proposalFixture[] = "planilha_proposta.txt";

} // namespace

// Drives the spreadsheet commands through a real entry window that m_fixture opens from the
// proposal fixture; the private helpers only reach into that window, so every test opens the
// fixture itself first.
class TestSpreadsheetWindow : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this after every test function; it hands over to m_fixture.cleanup() so the
    // next test opens its own window from the fixture file.
    void cleanup();

    void commandsFollowThePrintButton();
    void exportThenImportThroughTheWindow();
    void exportNeverWritesOverTheProposal_data();
    void exportNeverWritesOverTheProposal();
    void exportFollowsTheProposalThroughItsRename();
    void cancellingThePreviewChangesNothing();
    void anotherTenderIsSaidFirst();
    void unreadableFileIsToldAndChangesNothing();
    void pasteThreeByTwoUndoAndRedo();
    void pasteTellsWhatWasLeftOut();
    void typedCellKeepsItsOwnPasteAndIsOneStep();
    void copyGivesTheCellsAsShown();

private:
    // The fixture's bytes are read again on each call; with a name, the proposal is opened under
    // that file name, which the rename test needs because the offered spreadsheet name is derived
    // from it.
    TFLancamentoProposta *openFixture(const QString &name = {})
    {
        const QByteArray contents = readFile(fixturePath(proposalFixture));
        return name.isEmpty() ? m_fixture.open(contents, nullptr, true)
                              : m_fixture.openAs(name, contents, nullptr, true);
    }
    // T defaults to QWidget, so calls without a type, such as shown("bbtPrecosAnteriores"), still
    // serve for focus chain and geometry comparisons.
    template<typename T = QWidget>
    T *shown(const char *name) const
    {
        return m_fixture.shown<T>(name);
    }
    ItemsGrid *grid() const { return m_fixture.grid(); }
    QTableView *gridView() const { return m_fixture.gridView(); }
    QString statusShown() const { return shown<QStatusBar>("dxStatusBar")->currentMessage(); }
    const ProposalSession &session() const { return m_fixture.window()->session(); }
    // Looks the item up by lot and item code in the session's proposal, not in the grid model, so
    // the checks see what the session holds; the tests ask only for items the fixture has.
    const ItemRow &item(int lot, int code) const
    {
        const Proposal &proposal = session().proposal();
        return proposal.items[size_t(proposal.findItem(lot, code))];
    }
    // Puts the grid's cell cursor on a row and column of the lot shown.
    void focusCell(int row, ItemField field);
    // Ctrl+Shift+E, taking the name the file dialog offers; the spreadsheet is written there.
    void exportAsOffered(const QString &offered);

    EntryWindowFixture m_fixture;
};

void TestSpreadsheetWindow::cleanup()
{
    m_fixture.cleanup();
}

// The column comes from columnOfField, so the tests do not depend on the grid's column order;
// QTRY_VERIFY waits because focus may arrive only once the event loop runs, and the keys sent next
// must reach the view.
void TestSpreadsheetWindow::focusCell(int row, ItemField field)
{
    QTableView *view = gridView();
    view->setFocus();
    view->setCurrentIndex(view->model()->index(row, ItemsGridModel::columnOfField(field)));
    QTRY_VERIFY(view->hasFocus());
}

void TestSpreadsheetWindow::exportAsOffered(const QString &offered)
{
    // The file must not exist yet: otherwise the overwrite question would come between the file
    // dialog and the success message, and the queued answers would go to the wrong dialogs.
    QVERIFY(!QFile::exists(offered));
    DialogAnswerer answerer;
    answerer.answerFile(offered);
    answerer.answer(QStringLiteral("OK"));
    OFERTIX_ANSWERED(
        answerer,
        QTest::keyClick(m_fixture.window(), Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier));
    // Exactly the file dialog and the success message; any third dialog, such as the overwrite
    // question or the refusal of the proposal's own file, fails here.
    QCOMPARE(answerer.records.size(), 2);
    // Checks the name the dialog proposed, not only the file written, since the dialog was
    // answered with that same name.
    QCOMPARE(answerer.records.at(0).offered, offered);
    QCOMPARE(answerer.last().text, QStringLiteral("Planilha exportada com sucesso."));
    QVERIFY(QFile::exists(offered));
}

void TestSpreadsheetWindow::commandsFollowThePrintButton()
{
    TFLancamentoProposta *w = openFixture();
    auto *print = shown<QToolButton>("bbtImprimir");
    auto *exportButton = shown<QToolButton>("bbtExportarPlanilha");
    auto *importButton = shown<QToolButton>("bbtImportarPlanilha");
    const QRect printArea = print->geometry();
    // Translating the whole print button rectangle by one or two widths asserts that both buttons
    // have its size, sit on its row and follow it with no gap.
    QCOMPARE(exportButton->geometry(), printArea.translated(printArea.width(), 0));
    QCOMPARE(importButton->geometry(), printArea.translated(2 * printArea.width(), 0));
    QCOMPARE(exportButton->accessibleName(), QStringLiteral("Exportar planilha"));
    QCOMPARE(importButton->accessibleName(), QStringLiteral("Importar planilha"));
    QCOMPARE(part<QAction>(w, "ActExportarPlanilha")->shortcut(),
             QKeySequence(QStringLiteral("Ctrl+Shift+E")));
    QCOMPARE(part<QAction>(w, "ActImportarPlanilha")->shortcut(),
             QKeySequence(QStringLiteral("Ctrl+Shift+I")));
    QVERIFY(!exportButton->icon().isNull());
    QVERIFY(!importButton->icon().isNull());
    // The tab order runs print, export, import, "Preços anteriores", then the first lot button.
    QCOMPARE(print->nextInFocusChain(), exportButton);
    QCOMPARE(exportButton->nextInFocusChain(), importButton);
    // Then "Preços anteriores", before the lot buttons.
    QCOMPARE(importButton->nextInFocusChain(), shown("bbtPrecosAnteriores"));
    QCOMPARE(shown("bbtPrecosAnteriores")->nextInFocusChain(), shown("btnPrimeiro"));
    // The buttons do not cover the check box's caption above them.
    auto *letterhead = shown<QCheckBox>("chkTimbrado");
    // The caption's extent is taken as the check box's size hint at its position, the room its
    // text needs.
    const QRect caption(letterhead->pos(), letterhead->sizeHint());
    QVERIFY(!exportButton->geometry().intersects(caption));
    QVERIFY(!importButton->geometry().intersects(caption));
    QVERIFY(!shown("bbtPrecosAnteriores")->geometry().intersects(caption));
}

void TestSpreadsheetWindow::exportThenImportThroughTheWindow()
{
    TFLancamentoProposta *w = openFixture();
    // The path the fixture actually opened, from which the offered spreadsheet name is derived.
    const QFileInfo proposalFile(m_fixture.path());
    const QString xlsx
        = proposalFile.dir().filePath(proposalFile.completeBaseName() + QStringLiteral(".xlsx"));

    DialogAnswerer answerer;
    answerer.answerFile(xlsx);
    answerer.answer(QStringLiteral("OK"));
    OFERTIX_ANSWERED(answerer,
                     QTest::keyClick(w, Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier));
    const DialogRecord fileDialog = answerer.records.at(0);
    QCOMPARE(fileDialog.title, QStringLiteral("Exportar planilha"));
    // The proposal's folder and name, with the spreadsheet's extension.
    QCOMPARE(fileDialog.offered, xlsx);
    QCOMPARE(answerer.last().text, QStringLiteral("Planilha exportada com sucesso."));
    QVERIFY(QFile::exists(xlsx));
    // Writing a spreadsheet does not mark the proposal as modified.
    QVERIFY(!session().isModified());

    // Exporting again over the same file asks first.
    answerer.answerFile(xlsx);
    // The file dialog gets the same name again, and the overwrite question is answered "&Não", so
    // the earlier export stays as it was.
    answerer.answer(QStringLiteral("&Não"));
    OFERTIX_ANSWERED(answerer,
                     QTest::keyClick(w, Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier));
    // The question names only the file, not its folder.
    QCOMPARE(answerer.last().text,
             QStringLiteral("O arquivo \"%1\" já existe. Deseja substituí-lo?")
                 .arg(QFileInfo(xlsx).fileName()));

    // A supplier's sheet with prices for some items of lot 1 and refusals, through the preview.
    const QString filled = m_fixture.dir().filePath(QStringLiteral("cotacao.xlsx"));
    // The copy's name, cotacao.xlsx, is the one the preview text must show.
    QFile::copy(fixturePath(QStringLiteral("planilha_terceiros.xlsx")), filled);
    answerer.answerFile(filled);
    answerer.answer(QStringLiteral("Importar"));
    OFERTIX_ANSWERED(answerer,
                     QTest::keyClick(w, Qt::Key_I, Qt::ControlModifier | Qt::ShiftModifier));
    // The open dialog is the second to last record and the preview the last; the open dialog
    // offers the same name the export was written to.
    const DialogRecord openDialog = answerer.records.at(answerer.records.size() - 2);
    QCOMPARE(openDialog.title, QStringLiteral("Importar planilha"));
    QCOMPARE(openDialog.offered, xlsx);
    const DialogRecord preview = answerer.last();
    QCOMPARE(preview.title, QStringLiteral("Importar planilha"));
    // The preview's counts: rows that change, rows already equal, refused rows, rows with no
    // matching item, and items left without a value.
    QCOMPARE(preview.text,
             QStringLiteral("Arquivo: cotacao.xlsx (planilha XLSX, folha \"Cotação\")\n"
                            "4 itens mudam; 0 já estão como a planilha diz.\n"
                            "10 linhas recusadas; 1 linha sem item na proposta; 2 itens sem "
                            "valor na planilha."));

    // Row 0 of the grid is item 1 of lot 1, the lot shown after opening.
    const ItemsGridModel *model = grid()->model();
    QCOMPARE(model->itemAt(0).DS_MARCA, QStringLiteral("Bic"));
    // The unit price is shown with the currency sign and four decimals.
    QCOMPARE(ItemsGridModel::displayText(model->itemAt(0), ItemsGridModel::ValorUnitarioColumn),
             QStringLiteral("R$ 2,5000"));
    // 10 x 2,5 + 1.234,5 x 1.234,5 + 3 x 12.000
    const QString imported = QStringLiteral("R$ 1.560.015,25");
    // QTRY_COMPARE waits for the footer to update; 25 + 1.523.990,25 + 36.000 gives 1.560.015,25.
    QTRY_COMPARE(grid()->footerTotalText(), imported);
    QVERIFY(session().isModified());

    // Ctrl+Z takes the whole import back, to the proposal as it was read; Ctrl+Y brings it
    // again.
    focusCell(0, ItemField::DS_MARCA);
    // Focus is put on the grid first so Ctrl+Z reaches the view, where one keystroke undoes the
    // whole import.
    QTest::keyClick(gridView(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(model->itemAt(0).DS_MARCA.trimmed(), QString());
    QCOMPARE(item(1, 2).VL_UNITARIO, RealValue(0.0));
    QTRY_COMPARE(grid()->footerTotalText(), QStringLiteral("R$ 0,00"));
    QCOMPARE(statusShown(), QStringLiteral("Desfeito: importação."));
    // Undoing back to the state as read clears the modified flag, so the flag follows the undo
    // position, not merely whether any edit was ever made.
    QVERIFY(!session().isModified());

    QTest::keyClick(gridView(), Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(model->itemAt(0).DS_MARCA, QStringLiteral("Bic"));
    QTRY_COMPARE(grid()->footerTotalText(), imported);
    QCOMPARE(statusShown(), QStringLiteral("Refeito: importação."));
    // Redoing past the read state sets the flag again.
    QVERIFY(session().isModified());
}

void TestSpreadsheetWindow::exportNeverWritesOverTheProposal_data()
{
    // Each row gives the name chosen in the file dialog; both rows lead to the proposal's own
    // file.
    QTest::addColumn<QString>("name"); // beside the proposal; empty: the proposal itself
    QTest::newRow("the proposal itself") << QString();
    // Another name of the same file: the proposal would be lost through the link.
    QTest::newRow("a link named as a spreadsheet") << QStringLiteral("atalho.xlsx");
}

// Choosing the open proposal, directly or through a link, is refused with a warning, and the file
// dialog is shown again with the proposal-derived name, which is then written.
void TestSpreadsheetWindow::exportNeverWritesOverTheProposal()
{
    QFETCH(QString, name);
    openFixture();
    const QFileInfo proposalFile(m_fixture.path());
    const QByteArray before = readFile(m_fixture.path());
    const QString chosen = name.isEmpty() ? m_fixture.path() : proposalFile.dir().filePath(name);
    if (!name.isEmpty()) {
        // The error_code overload of create_symlink reports failure without throwing, so a file
        // system that refuses links skips the row instead of failing it.
        std::error_code error;
        std::filesystem::create_symlink(
            proposalFile.filesystemFilePath(), QFileInfo(chosen).filesystemFilePath(), error);
        if (error)
            QSKIP("this file system makes no links");
    }
    // Refused, and asked again: the name offered then is written.
    const QString offered
        = proposalFile.dir().filePath(proposalFile.completeBaseName() + QStringLiteral(".xlsx"));
    // Four answers in dialog order: the refused name, the warning's "&Ok", the offered name in the
    // second file dialog, and the success message's "OK".
    DialogAnswerer answerer;
    answerer.answerFile(chosen);
    answerer.answer(QStringLiteral("&Ok"));
    answerer.answerFile(offered);
    answerer.answer(QStringLiteral("OK"));
    OFERTIX_ANSWERED(answerer, shown<QToolButton>("bbtExportarPlanilha")->click());
    QCOMPARE(answerer.records.at(1).text,
             QStringLiteral("Este é o arquivo da proposta aberta; a planilha não pode ser "
                            "gravada sobre ele. Escolha outro nome."));
    QCOMPARE(answerer.records.at(1).icon, QMessageBox::Warning);
    // Record 2 is the second file dialog, and it offers the proposal's name with the spreadsheet's
    // extension.
    QCOMPARE(answerer.records.at(2).offered, offered);
    QCOMPARE(answerer.last().text, QStringLiteral("Planilha exportada com sucesso."));
    // The proposal file is byte for byte as before the export, also when it was chosen through the
    // link.
    QCOMPARE(readFile(m_fixture.path()), before);
    // An xlsx file is a zip archive, which starts with the "PK" signature.
    QVERIFY(readFile(offered).startsWith("PK"));
    // The status bar shows the written path with the platform's separators.
    QCOMPARE(statusShown(),
             QStringLiteral("Planilha gravada em %1").arg(QDir::toNativeSeparators(offered)));
}

void TestSpreadsheetWindow::exportFollowsTheProposalThroughItsRename()
{
    // A body's new file: saving puts the participant's document in place of the zeros.
    openFixture(QStringLiteral("PROPOSTA_00000000000000.TXT"));
    // The zeros name is used twice on purpose: for the first export and again after
    // identification, while the file on disk still has the zeros.
    const QDir folder(m_fixture.dir().path());
    const QString typed = m_fixture.path();
    const QString beforeSave = folder.filePath(QStringLiteral("PROPOSTA_00000000000000.xlsx"));
    const QString renamed = folder.filePath(QStringLiteral("PROPOSTA_11222333000181.TXT"));
    const QString afterSave = folder.filePath(QStringLiteral("PROPOSTA_11222333000181.xlsx"));

    // QVERIFY and QCOMPARE inside a helper return only from the helper, so the test must check
    // currentTestFailed and stop itself.
    exportAsOffered(beforeSave);
    if (QTest::currentTestFailed())
        return;

    // Identified, not saved yet: the proposal is still the file with the zeros.
    QVERIFY(QFile::remove(beforeSave));
    auto *document = shown<QLineEdit>("edtCpfCnpj");
    document->setFocus();
    // Puts the cursor at the start of the field without selecting, so the typed digits fill it
    // from its first position.
    document->home(false);
    typeText(document, QStringLiteral("11222333000181"));
    // Moving focus away ends editing, after which the field shows the digits with the document's
    // punctuation.
    shown("edtEndereco")->setFocus();
    QCOMPARE(document->text(), QStringLiteral("11.222.333/0001-81"));
    // Identifying the participant alone does not change the offered name, since the proposal is
    // still the file with the zeros.
    exportAsOffered(beforeSave);
    if (QTest::currentTestFailed())
        return;

    // No dates and no prices: the save asks about each, then renames the file.
    DialogAnswerer answerer;
    // The answers are queued in the order the save shows its dialogs: three "&Sim" to its
    // questions, then "OK" to the success message.
    for (const char *answer : {"&Sim", "&Sim", "&Sim", "OK"})
        answerer.answer(QString::fromUtf8(answer));
    OFERTIX_ANSWERED(answerer, QTest::keyClick(m_fixture.window(), Qt::Key_S, Qt::ControlModifier));
    QCOMPARE(answerer.last().text, QStringLiteral("Arquivo exportado com sucesso."));
    // After saving, the file with the zeros is gone and only the renamed file exists.
    QVERIFY(!QFile::exists(typed));
    QVERIFY(QFile::exists(renamed));
    // The offered name now follows the renamed file.
    exportAsOffered(afterSave);
    if (QTest::currentTestFailed())
        return;

    // The renamed file is the proposal's own; the name is asked again, and left.
    const QByteArray saved = readFile(renamed);
    // The renamed file is chosen and refused, the warning dismissed, and the second file dialog
    // given an empty answer, so no spreadsheet is written.
    answerer.answerFile(renamed);
    answerer.answer(QStringLiteral("&Ok"));
    answerer.answerFile(QString());
    OFERTIX_ANSWERED(
        answerer,
        QTest::keyClick(m_fixture.window(), Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier));
    // The warning is the second to last record, the last being the second file dialog.
    QCOMPARE(answerer.records.at(answerer.records.size() - 2).text,
             QStringLiteral("Este é o arquivo da proposta aberta; a planilha não pode ser "
                            "gravada sobre ele. Escolha outro nome."));
    // The renamed proposal is byte for byte as saved.
    QCOMPARE(readFile(renamed), saved);
}

void TestSpreadsheetWindow::cancellingThePreviewChangesNothing()
{
    openFixture();
    // A copy of the items, taken before the import, to compare with afterwards.
    const std::vector<ItemRow> before = session().proposal().items;
    DialogAnswerer answerer;
    answerer.answerFile(fixturePath(QStringLiteral("planilha_utf8.csv")));
    answerer.answer(QStringLiteral("Cancelar"));
    OFERTIX_ANSWERED(answerer, shown<QToolButton>("bbtImportarPlanilha")->click());
    // The preview was shown and counted changes before being cancelled.
    QVERIFY(answerer.last().text.contains(QStringLiteral("2 itens mudam")));
    QVERIFY(!session().isModified());
    const std::vector<ItemRow> &after = session().proposal().items;
    // Compares the brand and unit price of every item with the copy.
    for (size_t i = 0; i < before.size(); ++i) {
        QCOMPARE(after[i].DS_MARCA, before[i].DS_MARCA);
        QCOMPARE(after[i].VL_UNITARIO, before[i].VL_UNITARIO);
    }
    // Nothing to undo either.
    focusCell(0, ItemField::DS_MARCA);
    QTest::keyClick(gridView(), Qt::Key_Z, Qt::ControlModifier);
    // Cancelling left no step on the undo stack either.
    QCOMPARE(statusShown(), QStringLiteral("Não há alteração a desfazer."));
}

void TestSpreadsheetWindow::anotherTenderIsSaidFirst()
{
    openFixture();
    DialogAnswerer answerer;
    answerer.answerFile(fixturePath(QStringLiteral("planilha_outra_licitacao.xlsx")));
    answerer.answer(QStringLiteral("Cancelar"));
    OFERTIX_ANSWERED(answerer, shown<QToolButton>("bbtImportarPlanilha")->click());
    // QVERIFY2 prints the whole preview text if it does not start with the other tender's notice.
    QVERIFY2(answerer.last().text.startsWith(
                 QStringLiteral("Esta planilha é de outra licitação: Pregão nº 5/2026 (arquivo "
                                "\"OUTRA.TXT\"). A proposta aberta é Pregao nº 4/2027.\n")),
             qPrintable(answerer.last().text));
    // Cancelling leaves item 1 of lot 1 without a brand.
    QCOMPARE(item(1, 1).DS_MARCA.trimmed(), QString());
}

void TestSpreadsheetWindow::unreadableFileIsToldAndChangesNothing()
{
    openFixture();
    const QString path = m_fixture.dir().filePath(QStringLiteral("quebrada.xlsx"));
    // The file starts with the zip signature, so it passes for an xlsx, but holds nothing readable
    // after it.
    writeFile(path, QByteArray("PK\x03\x04 nothing more"));
    DialogAnswerer answerer;
    answerer.answerFile(path);
    answerer.answer(QStringLiteral("&Ok"));
    OFERTIX_ANSWERED(answerer, shown<QToolButton>("bbtImportarPlanilha")->click());
    // The error is told in a warning titled "Atenção" and the proposal stays unmodified.
    QCOMPARE(answerer.last().title, QStringLiteral("Atenção"));
    QVERIFY2(answerer.last().text.startsWith(
                 QStringLiteral("A planilha \"quebrada.xlsx\" está danificada")),
             qPrintable(answerer.last().text));
    QVERIFY(!session().isModified());
}

void TestSpreadsheetWindow::pasteThreeByTwoUndoAndRedo()
{
    openFixture();
    // Row 1 of lot 1 is item 2, so the three pasted rows go to items 2, 3 and 4 and item 1 is left
    // alone.
    focusCell(1, ItemField::DS_MARCA);
    QGuiApplication::clipboard()->setText(
        QStringLiteral("Bic\t2,5\r\nAcme\tR$ 1.000\r\n\"Faber\"\t0,3333\r\n"));
    QTest::keyClick(gridView(), Qt::Key_V, Qt::ControlModifier);

    // Reused after redo; a failing QCOMPARE inside the lambda returns only from the lambda, hence
    // the currentTestFailed check after it.
    const auto checkPasted = [this] {
        QCOMPARE(item(1, 2).DS_MARCA, QStringLiteral("Bic"));
        // Item 2's quantity is 1234,5, so its total is 1234,5 x 2,5 = 3.086,25.
        QCOMPARE(item(1, 2).VL_TOTAL, RealValue(1234.5 * 2.5));
        QCOMPARE(item(1, 3).VL_UNITARIO, RealValue(1000.0));
        QCOMPARE(item(1, 4).DS_MARCA, QStringLiteral("Faber"));
        QCOMPARE(item(1, 4).VL_TOTAL, RealValue(100 * 0.3333));
        QCOMPARE(item(1, 1).DS_MARCA.trimmed(), QString());
        QVERIFY(session().isModified());
        // 3.086,25 + 3.000 + 33,33
        QTRY_COMPARE(grid()->footerTotalText(), QStringLiteral("R$ 6.119,58"));
    };
    checkPasted();
    if (QTest::currentTestFailed())
        return;
    // The cells the block went to are selected.
    QCOMPARE(gridView()->selectionModel()->selectedIndexes().size(), 6);

    // The whole block is one step back, to the proposal as it was read.
    QTest::keyClick(gridView(), Qt::Key_Z, Qt::ControlModifier);
    // One Ctrl+Z empties the brand and price of all three items, so the paste was recorded as a
    // single step.
    for (int code : {2, 3, 4}) {
        QCOMPARE(item(1, code).DS_MARCA.trimmed(), QString());
        QCOMPARE(item(1, code).VL_UNITARIO, RealValue(0.0));
    }
    QTRY_COMPARE(grid()->footerTotalText(), QStringLiteral("R$ 0,00"));
    QCOMPARE(statusShown(), QStringLiteral("Desfeito: colagem."));
    QVERIFY(!session().isModified());

    // And one step forward again; then there is nothing more to redo.
    QTest::keyClick(gridView(), Qt::Key_Y, Qt::ControlModifier);
    checkPasted();
    QCOMPARE(statusShown(), QStringLiteral("Refeito: colagem."));
    // Ctrl+Shift+Z also redoes; with nothing left to redo the status says so and the pasted values
    // stay.
    QTest::keyClick(gridView(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(statusShown(), QStringLiteral("Não há alteração a refazer."));
    QCOMPARE(item(1, 2).DS_MARCA, QStringLiteral("Bic"));
}

void TestSpreadsheetWindow::pasteTellsWhatWasLeftOut()
{
    openFixture();
    // From the price column of the lot's fifth item: two rows fit, one is refused, two are
    // beyond the lot's end; a second column has nowhere to go.
    focusCell(4, ItemField::VL_UNITARIO);
    // Four lines, the first with two cells: 1,5 goes to item 5, -2 to item 6 is refused, 3 and 4
    // fall below item 6, the lot's last, and x falls right of the price column.
    QGuiApplication::clipboard()->setText(QStringLiteral("1,5\tx\n-2\n3\n4\n"));
    DialogAnswerer answerer;
    // The paste's report is a dialog that must be answered, dismissed here with "&Ok".
    answerer.answer(QStringLiteral("&Ok"));
    OFERTIX_ANSWERED(answerer, QTest::keyClick(gridView(), Qt::Key_V, Qt::ControlModifier));
    QCOMPARE(answerer.last().title, QStringLiteral("Atenção"));
    QCOMPARE(answerer.last().text,
             QStringLiteral("Foi colado 1 valor; não foram colados:\n"
                            "Item 6, Valor unitário: O valor não pode ser negativo.\n"
                            "2 linhas ficaram abaixo do último item do lote.\n"
                            "1 coluna ficou à direita da última coluna que aceita valores."));
    QCOMPARE(item(1, 5).VL_UNITARIO, RealValue(1.5));
    // The refused negative value leaves item 6 at zero.
    QCOMPARE(item(1, 6).VL_UNITARIO, RealValue(0.0));
}

void TestSpreadsheetWindow::typedCellKeepsItsOwnPasteAndIsOneStep()
{
    openFixture();
    focusCell(0, ItemField::DS_MARCA);
    QGuiApplication::clipboard()->setText(QStringLiteral("Colada"));
    QTest::keyClick(gridView(), Qt::Key_F2);
    // F2 opens the cell editor; the test waits for it, then takes the focused line edit as the
    // editor.
    QTRY_VERIFY(grid()->isEditing());
    auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    QVERIFY(editor);
    typeText(nullptr, QStringLiteral("Marca "));
    // The cell being typed in pastes and undoes within its own text.
    QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(editor->text(), QStringLiteral("Marca Colada"));
    // Inside the editor Ctrl+Z undoes only the editor's own paste, not a grid step.
    QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(editor->text(), QStringLiteral("Marca "));
    QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
    // Pasting again and pressing Return commits the brand typed and pasted as one value.
    QTest::keyClick(editor, Qt::Key_Return);
    QCOMPARE(item(1, 1).DS_MARCA, QStringLiteral("Marca Colada"));
    QVERIFY(session().isModified());

    // Left, the typed cell is the last change: Ctrl+Z takes it back whole, Ctrl+Y brings it.
    QTest::keyClick(gridView(), Qt::Key_Z, Qt::ControlModifier);
    // One grid Ctrl+Z removes the whole committed text, typed and pasted parts together, both in
    // the session and in the grid model.
    QCOMPARE(item(1, 1).DS_MARCA.trimmed(), QString());
    QCOMPARE(grid()->model()->itemAt(0).DS_MARCA.trimmed(), QString());
    QCOMPARE(statusShown(), QStringLiteral("Desfeito: marca do item 1."));
    QVERIFY(!session().isModified());
    // The second Ctrl+Z finds nothing, which shows the typed cell was a single step.
    QTest::keyClick(gridView(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(statusShown(), QStringLiteral("Não há alteração a desfazer."));
    QTest::keyClick(gridView(), Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(item(1, 1).DS_MARCA, QStringLiteral("Marca Colada"));
    QCOMPARE(statusShown(), QStringLiteral("Refeito: marca do item 1."));
}

void TestSpreadsheetWindow::copyGivesTheCellsAsShown()
{
    openFixture();
    QTableView *view = gridView();
    focusCell(0, ItemField::DS_MARCA);
    // A paste first gives rows 0 and 1 values to copy; the clipboard is then cleared so the text
    // checked later can only come from the copy.
    QGuiApplication::clipboard()->setText(QStringLiteral("Bic\t2,5\nAcme\t1.234,5\n"));
    QTest::keyClick(view, Qt::Key_V, Qt::ControlModifier);
    QGuiApplication::clipboard()->clear();

    // Marca to Valor unitário over two rows, with the keyboard.
    focusCell(0, ItemField::DS_MARCA);
    // Shift with the arrows extends the selection from Marca to Valor unitário over two rows.
    QTest::keyClick(view, Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(view, Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    // Copy gives the cells as the grid shows them, with currency sign and four decimals, and ends
    // rows with CRLF although the paste used LF.
    QCOMPARE(QGuiApplication::clipboard()->text(),
             QStringLiteral("Bic\tR$ 2,5000\r\nAcme\tR$ 1.234,5000\r\n"));

    // What was copied pastes back into other rows as the same values.
    focusCell(2, ItemField::DS_MARCA);
    // From row 2 the block lands on items 3 and 4, and "R$ 1.234,5000" reads back as 1234,5.
    QTest::keyClick(view, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(item(1, 3).DS_MARCA, QStringLiteral("Bic"));
    QCOMPARE(item(1, 4).VL_UNITARIO, RealValue(1234.5));
}

OFERTIX_TEST_MAIN(TestSpreadsheetWindow)
#include "tst_spreadsheetwindow.moc"
