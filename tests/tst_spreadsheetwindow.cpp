// The spreadsheet commands of the entry window, driven through the real window: the buttons
// and keys, the file dialogs, the import's preview, paste, copy and undo in the grid.

#include "DialogAnswerer.h"
#include "EntryWindowHelper.h"
#include "Fixtures.h"
#include "TestMain.h"
#include "Typing.h"

#include "entry/LancamentoProposta.h"
#include "proposal/ItemsGridModel.h"
#include "widgets/ItemsGrid.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QFile>
#include <QPointer>
#include <QStatusBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest/QTest>

using namespace TestSupport;

namespace {

// Lot 1 with items 1 to 6, lot 2 with items 1 to 8; value pricing.
const char proposalFixture[] = "planilha_proposta.txt";

} // namespace

class TestSpreadsheetWindow : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void commandsFollowThePrintButton();
    void exportThenImportThroughTheWindow();
    void exportNeverWritesOverTheProposal();
    void cancellingThePreviewChangesNothing();
    void anotherTenderIsSaidFirst();
    void unreadableFileIsToldAndChangesNothing();
    void pasteThreeByTwoAndUndo();
    void pasteTellsWhatWasLeftOut();
    void typingKeepsItsOwnPaste();
    void copyGivesTheCellsAsShown();

private:
    TFLancamentoProposta *open(const QByteArray &contents);
    TFLancamentoProposta *openFixture() { return open(readFile(fixturePath(proposalFixture))); }
    const ItemRow &item(int lot, int code) const
    {
        return m_window->fProposta.items[size_t(m_window->fProposta.findItem(lot, code))];
    }
    // Puts the grid's cell cursor on a row and column of the lot shown.
    void focusCell(int row, ItemField field);

    QPointer<TFLancamentoProposta> m_window;
    QTemporaryDir m_dir;
    QString m_proposalPath;
    int m_files = 0;
};

void TestSpreadsheetWindow::cleanup()
{
    if (m_window)
        m_window->fBolAlterado = false; // closing asks nothing
    delete m_window;
}

TFLancamentoProposta *TestSpreadsheetWindow::open(const QByteArray &contents)
{
    m_proposalPath = m_dir.filePath(QStringLiteral("PROPOSTA%1.TXT").arg(++m_files));
    m_window = openEntryWindow(m_proposalPath, contents);
    return m_window;
}

void TestSpreadsheetWindow::focusCell(int row, ItemField field)
{
    QTableView *view = m_window->dbgItensDados;
    view->setFocus();
    view->setCurrentIndex(view->model()->index(row, ItemsGridModel::columnOfField(field)));
    QTRY_VERIFY(view->hasFocus());
}

void TestSpreadsheetWindow::commandsFollowThePrintButton()
{
    TFLancamentoProposta *w = openFixture();
    const QRect print = w->bbtImprimir->geometry();
    QCOMPARE(w->bbtExportarPlanilha->geometry(), print.translated(print.width(), 0));
    QCOMPARE(w->bbtImportarPlanilha->geometry(), print.translated(2 * print.width(), 0));
    QCOMPARE(w->bbtExportarPlanilha->accessibleName(), QStringLiteral("Exportar planilha"));
    QCOMPARE(w->bbtImportarPlanilha->accessibleName(), QStringLiteral("Importar planilha"));
    QCOMPARE(w->ActExportarPlanilha->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+E")));
    QCOMPARE(w->ActImportarPlanilha->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+I")));
    QVERIFY(!w->bbtExportarPlanilha->icon().isNull());
    QVERIFY(!w->bbtImportarPlanilha->icon().isNull());
    QCOMPARE(w->bbtImprimir->nextInFocusChain(), w->bbtExportarPlanilha);
    QCOMPARE(w->bbtExportarPlanilha->nextInFocusChain(), w->bbtImportarPlanilha);
    QCOMPARE(w->bbtImportarPlanilha->nextInFocusChain(), w->btnPrimeiro);
    // The buttons do not cover the check box's caption above them.
    const QRect caption(w->chkTimbrado->pos(), w->chkTimbrado->sizeHint());
    QVERIFY(!w->bbtExportarPlanilha->geometry().intersects(caption));
    QVERIFY(!w->bbtImportarPlanilha->geometry().intersects(caption));
}

void TestSpreadsheetWindow::exportThenImportThroughTheWindow()
{
    TFLancamentoProposta *w = openFixture();
    const QString xlsx = m_dir.filePath(QStringLiteral("PROPOSTA%1.xlsx").arg(m_files));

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
    QVERIFY(!w->fBolAlterado);

    // Exporting again over the same file asks first.
    answerer.answerFile(xlsx);
    answerer.answer(QStringLiteral("&Não"));
    OFERTIX_ANSWERED(answerer,
                     QTest::keyClick(w, Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier));
    QCOMPARE(answerer.last().text,
             QStringLiteral("O arquivo \"%1\" já existe. Deseja substituí-lo?")
                 .arg(QFileInfo(xlsx).fileName()));

    // A supplier's sheet with prices for some items of lot 1 and refusals, through the preview.
    const QString filled = m_dir.filePath(QStringLiteral("cotacao.xlsx"));
    QFile::copy(fixturePath(QStringLiteral("planilha_terceiros.xlsx")), filled);
    answerer.answerFile(filled);
    answerer.answer(QStringLiteral("Importar"));
    OFERTIX_ANSWERED(answerer,
                     QTest::keyClick(w, Qt::Key_I, Qt::ControlModifier | Qt::ShiftModifier));
    const DialogRecord openDialog = answerer.records.at(answerer.records.size() - 2);
    QCOMPARE(openDialog.title, QStringLiteral("Importar planilha"));
    QCOMPARE(openDialog.offered, xlsx);
    const DialogRecord preview = answerer.last();
    QCOMPARE(preview.title, QStringLiteral("Importar planilha"));
    QCOMPARE(preview.text,
             QStringLiteral("Arquivo: cotacao.xlsx (planilha XLSX, folha \"Cotação\")\n"
                            "4 itens mudam; 0 já estão como a planilha diz.\n"
                            "10 linhas recusadas; 1 linha sem item na proposta; 2 itens sem "
                            "valor na planilha."));

    const ItemsGridModel *grid = w->dbgItens->model();
    QCOMPARE(grid->itemAt(0).DS_MARCA, QStringLiteral("Bic"));
    QCOMPARE(ItemsGridModel::displayText(grid->itemAt(0), ItemsGridModel::ValorUnitarioColumn),
             QStringLiteral("R$ 2,5000"));
    // 10 x 2,5 + 1.234,5 x 1.234,5 + 3 x 12.000
    QTRY_COMPARE(w->dbgItens->footerTotalText(), QStringLiteral("R$ 1.560.015,25"));
    QVERIFY(w->fBolAlterado);

    // Ctrl+Z in the grid takes the whole import back.
    focusCell(0, ItemField::DS_MARCA);
    QTest::keyClick(w->dbgItensDados, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(grid->itemAt(0).DS_MARCA.trimmed(), QString());
    QCOMPARE(item(1, 2).VL_UNITARIO, RealValue(0.0));
    QTRY_COMPARE(w->dbgItens->footerTotalText(), QStringLiteral("R$ 0,00"));
    QCOMPARE(w->dxStatusBar->currentMessage(), QStringLiteral("A importação foi desfeita."));
}

void TestSpreadsheetWindow::exportNeverWritesOverTheProposal()
{
    TFLancamentoProposta *w = openFixture();
    const QByteArray before = readFile(m_proposalPath);
    DialogAnswerer answerer;
    answerer.answerFile(m_proposalPath);
    answerer.answer(QStringLiteral("&Ok"));
    OFERTIX_ANSWERED(answerer, w->bbtExportarPlanilha->click());
    QCOMPARE(answerer.last().text,
             QStringLiteral("Este é o arquivo da proposta: escolha outro nome para a planilha."));
    QCOMPARE(readFile(m_proposalPath), before);
}

void TestSpreadsheetWindow::cancellingThePreviewChangesNothing()
{
    TFLancamentoProposta *w = openFixture();
    const std::vector<ItemRow> before = w->fProposta.items;
    DialogAnswerer answerer;
    answerer.answerFile(fixturePath(QStringLiteral("planilha_utf8.csv")));
    answerer.answer(QStringLiteral("Cancelar"));
    OFERTIX_ANSWERED(answerer, w->bbtImportarPlanilha->click());
    QVERIFY(answerer.last().text.contains(QStringLiteral("2 itens mudam")));
    QVERIFY(!w->fBolAlterado);
    for (size_t i = 0; i < before.size(); ++i) {
        QCOMPARE(w->fProposta.items[i].DS_MARCA, before[i].DS_MARCA);
        QCOMPARE(w->fProposta.items[i].VL_UNITARIO, before[i].VL_UNITARIO);
    }
    // Nothing to undo either.
    focusCell(0, ItemField::DS_MARCA);
    QTest::keyClick(w->dbgItensDados, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(w->dxStatusBar->currentMessage(),
             QStringLiteral("Não há importação nem colagem a desfazer."));
}

void TestSpreadsheetWindow::anotherTenderIsSaidFirst()
{
    TFLancamentoProposta *w = openFixture();
    DialogAnswerer answerer;
    answerer.answerFile(fixturePath(QStringLiteral("planilha_outra_licitacao.xlsx")));
    answerer.answer(QStringLiteral("Cancelar"));
    OFERTIX_ANSWERED(answerer, w->bbtImportarPlanilha->click());
    QVERIFY2(answerer.last().text.startsWith(
                 QStringLiteral("Esta planilha é de outra licitação: Pregão nº 5/2026 (arquivo "
                                "\"OUTRA.TXT\"). A proposta aberta é Pregao nº 4/2027.\n")),
             qPrintable(answerer.last().text));
    QCOMPARE(item(1, 1).DS_MARCA.trimmed(), QString());
}

void TestSpreadsheetWindow::unreadableFileIsToldAndChangesNothing()
{
    TFLancamentoProposta *w = openFixture();
    const QString path = m_dir.filePath(QStringLiteral("quebrada.xlsx"));
    writeFile(path, QByteArray("PK\x03\x04 nothing more"));
    DialogAnswerer answerer;
    answerer.answerFile(path);
    answerer.answer(QStringLiteral("&Ok"));
    OFERTIX_ANSWERED(answerer, w->bbtImportarPlanilha->click());
    QCOMPARE(answerer.last().title, QStringLiteral("Atenção"));
    QVERIFY2(answerer.last().text.startsWith(
                 QStringLiteral("A planilha \"quebrada.xlsx\" está danificada")),
             qPrintable(answerer.last().text));
    QVERIFY(!w->fBolAlterado);
}

void TestSpreadsheetWindow::pasteThreeByTwoAndUndo()
{
    TFLancamentoProposta *w = openFixture();
    focusCell(1, ItemField::DS_MARCA);
    QGuiApplication::clipboard()->setText(
        QStringLiteral("Bic\t2,5\r\nAcme\tR$ 1.000\r\n\"Faber\"\t0,3333\r\n"));
    QTest::keyClick(w->dbgItensDados, Qt::Key_V, Qt::ControlModifier);

    QCOMPARE(item(1, 2).DS_MARCA, QStringLiteral("Bic"));
    QCOMPARE(item(1, 2).VL_TOTAL, RealValue(1234.5 * 2.5));
    QCOMPARE(item(1, 3).VL_UNITARIO, RealValue(1000.0));
    QCOMPARE(item(1, 4).DS_MARCA, QStringLiteral("Faber"));
    QCOMPARE(item(1, 4).VL_TOTAL, RealValue(100 * 0.3333));
    QCOMPARE(item(1, 1).DS_MARCA.trimmed(), QString());
    QVERIFY(w->fBolAlterado);
    // The cells the block went to are selected.
    QCOMPARE(w->dbgItensDados->selectionModel()->selectedIndexes().size(), 6);
    // 3.086,25 + 3.000 + 33,33
    QTRY_COMPARE(w->dbgItens->footerTotalText(), QStringLiteral("R$ 6.119,58"));

    QTest::keyClick(w->dbgItensDados, Qt::Key_Z, Qt::ControlModifier);
    for (int code : {2, 3, 4}) {
        QCOMPARE(item(1, code).DS_MARCA.trimmed(), QString());
        QCOMPARE(item(1, code).VL_UNITARIO, RealValue(0.0));
    }
    QTRY_COMPARE(w->dbgItens->footerTotalText(), QStringLiteral("R$ 0,00"));
    QCOMPARE(w->dxStatusBar->currentMessage(), QStringLiteral("A colagem foi desfeita."));
}

void TestSpreadsheetWindow::pasteTellsWhatWasLeftOut()
{
    TFLancamentoProposta *w = openFixture();
    // From the price column of the lot's fifth item: two rows fit, one is refused, two are
    // beyond the lot's end; a second column has nowhere to go.
    focusCell(4, ItemField::VL_UNITARIO);
    QGuiApplication::clipboard()->setText(QStringLiteral("1,5\tx\n-2\n3\n4\n"));
    DialogAnswerer answerer;
    answerer.answer(QStringLiteral("&Ok"));
    OFERTIX_ANSWERED(answerer, QTest::keyClick(w->dbgItensDados, Qt::Key_V, Qt::ControlModifier));
    QCOMPARE(answerer.last().title, QStringLiteral("Atenção"));
    QCOMPARE(answerer.last().text,
             QStringLiteral("Foi colado 1 valor; não foram colados:\n"
                            "Item 6, Valor unitário: O valor não pode ser negativo.\n"
                            "2 linhas ficaram abaixo do último item do lote.\n"
                            "1 coluna ficou à direita da última coluna que aceita valores."));
    QCOMPARE(item(1, 5).VL_UNITARIO, RealValue(1.5));
    QCOMPARE(item(1, 6).VL_UNITARIO, RealValue(0.0));
}

void TestSpreadsheetWindow::typingKeepsItsOwnPaste()
{
    TFLancamentoProposta *w = openFixture();
    focusCell(0, ItemField::DS_MARCA);
    QGuiApplication::clipboard()->setText(QStringLiteral("Colada"));
    QTest::keyClick(w->dbgItensDados, Qt::Key_F2);
    QTRY_VERIFY(w->dbgItens->isEditing());
    typeText(nullptr, QStringLiteral("Marca "));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(item(1, 1).DS_MARCA, QStringLiteral("Marca Colada"));
    // Typing is not an import or a paste: Ctrl+Z has nothing of its own to take back.
    QTest::keyClick(w->dbgItensDados, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(item(1, 1).DS_MARCA, QStringLiteral("Marca Colada"));
}

void TestSpreadsheetWindow::copyGivesTheCellsAsShown()
{
    TFLancamentoProposta *w = openFixture();
    focusCell(0, ItemField::DS_MARCA);
    QGuiApplication::clipboard()->setText(QStringLiteral("Bic\t2,5\nAcme\t1.234,5\n"));
    QTest::keyClick(w->dbgItensDados, Qt::Key_V, Qt::ControlModifier);
    QGuiApplication::clipboard()->clear();

    // Marca to Valor unitário over two rows, with the keyboard.
    focusCell(0, ItemField::DS_MARCA);
    QTest::keyClick(w->dbgItensDados, Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(w->dbgItensDados, Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(w->dbgItensDados, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(),
             QStringLiteral("Bic\tR$ 2,5000\r\nAcme\tR$ 1.234,5000\r\n"));

    // What was copied pastes back into other rows as the same values.
    focusCell(2, ItemField::DS_MARCA);
    QTest::keyClick(w->dbgItensDados, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(item(1, 3).DS_MARCA, QStringLiteral("Bic"));
    QCOMPARE(item(1, 4).VL_UNITARIO, RealValue(1234.5));
}

OFERTIX_TEST_MAIN(TestSpreadsheetWindow)
#include "tst_spreadsheetwindow.moc"
