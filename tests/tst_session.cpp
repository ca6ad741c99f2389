// The open proposal without a window: reading, saving and renaming, which file it is, the
// lot keys, and every change as an undo step whose clean state is "saved".

#include "CoreTestMain.h"
#include "Fixtures.h"
#include "MoneySumText.h"
#include "proposal/ProposalError.h"
#include "proposal/ProposalReader.h"
#include "proposal/ProposalWriter.h"
#include "session/ProposalSession.h"
#include "session/RecoveryJournal.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <cmath>
#include <filesystem>

using namespace TestSupport;

// Drives a ProposalSession through the whole life of one proposal file in a temporary folder, with
// no window. Each test starts from init, which empties the folder, and from open, which copies a
// fixture there and loads it. The tests then edit through storeCell, changeValues, applyEdits and
// clearPrices, save, and check the undo stack, the modified flag and the running pricing figures.
// Recovery tests flush the journal, drop or keep the first session, and build a second one with
// reopen over the same path, as a program started again would.
Q_DECLARE_METATYPE(ExportKind)
Q_DECLARE_METATYPE(ExportTarget::Verdict)

namespace {

// A participant not yet identified (no document) in a body's new file: three lots, the
// second without items.
const char newFile[] = "proposta_valor.txt";
// Document part of the file name the fixture is copied under before any document is typed; each
// test's first save with a document moves the file away from this name.
const char zeros[] = "00000000000000";
// Document typed by most tests; a save with it writes PROPOSTA_ followed by it and .TXT in the
// same folder.
const char cnpj[] = "11222333000181";
// A second, different document, used to check that a second rename leaves a single file.
const char otherCnpj[] = "11444777000161";

// Goes through changeValues with no merge id, so each call is its own undo step and leaves the
// session modified, like any other typed value.
void setDocument(ProposalSession &session, const QString &documento)
{
    session.changeValues([&](ProposalValues &v) { v.documento = documento; });
}

// Id of the first item with `code` in a lot: item 1 of lot 1 holds 1,500 at 2,50 ("Bic"),
// item 2 ten at 21,99; item 10 of lot 3, 5,5 without a price.
int itemOf(const ProposalSession &session, int code, size_t lot = 0)
{
    // `lot` is a position among the lots (0 for the first, 2 for the third), turned into that
    // lot's NO_LOTE before the search. The id returned is used by the tests as an index into
    // proposal().items.
    return session.proposal().findItem(session.proposal().lots.at(lot).NO_LOTE, code);
}

} // namespace

// Qt Test object. Each private slot is one test, run in declaration order, and the ones ending in
// _data fill the rows their twin runs once per row.
class TestSession : public QObject
{
    Q_OBJECT

private slots:
    // Run by Qt Test before every test function and every data row, so no test sees another's
    // files, journal or session.
    void init();

    void loadsOnceAndStartsClean();
    void unreadableFileIsInvalidAndKeepsWhatWasRead();
    void saveRenamesAndFollowsTheFile();
    void secondRenameRemovesTheFirstRenamedFile();
    void failedSaveChangesNothing();
    void proposalFileIsTheOneOnDiskOrToBeWritten_data();
    void proposalFileIsTheOneOnDiskOrToBeWritten();
    void exportTargetIsDecidedWhenWriting_data();
    void exportTargetIsDecidedWhenWriting();
    void cellStepsUndoRedoAndTheFiguresFollow();
    void typedValuesMergeAndUndoBackToClean();
    void clearingIsOneStepThatUndoesWhole_data();
    void clearingIsOneStepThatUndoesWhole();
    void importAndPasteAreOneStepEach();
    void lotKeysLeaveTheButtons_data();
    void lotKeysLeaveTheButtons();
    void journalReplaysWhatWasLeft();
    void journalOfAChangedFileIsNotOffered();
    void savingRemovesTheJournal();
    void theSameBytesAreTheSameFile_data();
    void theSameBytesAreTheSameFile();
    void undoneBackToTheFileLeavesNoJournal_data();
    void undoneBackToTheFileLeavesNoJournal();

private:
    // Copies the fixture into the folder under `name` and opens it.
    void open(const QString &name = QStringLiteral("PROPOSTA_%1.TXT").arg(QLatin1String(zeros)),
              const QString &fixture = QString::fromLatin1(newFile));

    // Journals live in a folder inside the temporary folder. init deletes it between tests, so a
    // pending recovery can only come from the current test.
    QString journals() const { return m_dir.filePath(QStringLiteral("recuperacao")); }
    // A session over the same file, as the program started again after a crash.
    std::unique_ptr<ProposalSession> reopen() const;

    // One temporary folder for the whole object, removed with it; init only empties it.
    QTemporaryDir m_dir;
    // The session under test, replaced in init; some tests reset it to stand for a program that
    // has ended.
    std::unique_ptr<ProposalSession> m_session;
};

// Builds a fresh session with the same journal folder over the file the first session is on now,
// which after a save is the renamed path, not the typed one. It loads the file so pendingRecovery
// can be asked at once.
std::unique_ptr<ProposalSession> TestSession::reopen() const
{
    auto again = std::make_unique<ProposalSession>();
    again->setJournalFolder(journals());
    again->setTypedPath(m_session->currentPath());
    again->load();
    return again;
}

void TestSession::init()
{
    // A new session each time, so no undo stack, modified flag or lot position carries over from
    // the previous test.
    m_session = std::make_unique<ProposalSession>();
    // Only files are removed here; the journal folder is a subfolder and is removed separately
    // below.
    for (const QString &name : QDir(m_dir.path()).entryList(QDir::Files))
        QFile::remove(m_dir.filePath(name));
    QDir(journals()).removeRecursively();
    // Set before any load, so that load finds, and later edits write, journals in this folder.
    m_session->setJournalFolder(journals());
}

void TestSession::open(const QString &name, const QString &fixture)
{
    const QString path = m_dir.filePath(name);
    // The fixture is copied, never opened in place, because a save renames and deletes the file it
    // read.
    writeFile(path, readFile(fixturePath(fixture)));
    m_session->setTypedPath(path);
    // load returns nullopt on success and a message on failure. QCOMPARE stops this helper on
    // failure, but not the calling test.
    QCOMPARE(m_session->load(), std::nullopt);
}

void TestSession::loadsOnceAndStartsClean()
{
    open();
    // The fixture holds three lots; lotKeysLeaveTheButtons relies on this for positions 0 to 2.
    QCOMPARE(m_session->proposal().lots.size(), size_t(3));
    QVERIFY(!m_session->isModified());
    QVERIFY(!m_session->undoStack().canUndo());
    QCOMPARE(m_session->lotPosition().position(), 0);
    // Right after loading, the progress counts every item in the proposal.
    QCOMPARE(m_session->pricingProgress().items, int(m_session->proposal().items.size()));
    // The observations come without the file's padding, so the memo has room to type; a save
    // pads them again.
    QCOMPARE(m_session->values().observacoes, QStringLiteral("Entrega no almoxarifado €"));
    // Writing the loaded proposal back gives the file's exact bytes, so reading and writing lose
    // nothing, padding included.
    QCOMPARE(proposalBytes(m_session->proposal()), readFile(m_session->currentPath()));
    // A second load reads nothing: what was typed stays.
    setDocument(*m_session, QString::fromLatin1(cnpj));
    // Still nullopt, yet the document typed just before survives: the second load does not read
    // the file again over the edits.
    QCOMPARE(m_session->load(), std::nullopt);
    QCOMPARE(m_session->values().documento, QString::fromLatin1(cnpj));
}

void TestSession::unreadableFileIsInvalidAndKeepsWhatWasRead()
{
    const QString path = m_dir.filePath(QStringLiteral("INVALIDA.TXT"));
    writeFile(path, readFile(fixturePath(QStringLiteral("proposta_invalida.txt"))));
    m_session->setTypedPath(path);
    const std::optional<QString> failure = m_session->load();
    QVERIFY(failure);
    // A read failure is reported as text that begins with the offending line ("Linha "), not as an
    // exception.
    QVERIFY(failure->startsWith(QStringLiteral("Linha ")));
    QVERIFY(m_session->isInvalidFile());
    // The failed read leaves the session marked invalid and with no items.
    QVERIFY(m_session->proposal().items.empty());
}

void TestSession::saveRenamesAndFollowsTheFile()
{
    open();
    const QString typed = m_session->typedPath();
    // Counts currentPathChanged emissions; the one save below must emit exactly one.
    QSignalSpy moved(m_session.get(), &ProposalSession::currentPathChanged);
    setDocument(*m_session, QString::fromLatin1(cnpj));
    QVERIFY(m_session->isModified());
    const QString expected
        = m_dir.filePath(QStringLiteral("PROPOSTA_%1.TXT").arg(QLatin1String(cnpj)));
    // savePath already names the renamed file before anything is written, worked from the document
    // just typed.
    QCOMPARE(m_session->savePath(), expected);

    const SaveOutcome outcome = m_session->save();
    QCOMPARE(outcome.path, expected);
    QVERIFY(outcome.leftBehind.isEmpty());
    // The save writes the new name and removes the typed one, so only one proposal file is left.
    QVERIFY(!QFile::exists(typed));
    QCOMPARE(readFile(expected), proposalBytes(m_session->proposal()));
    QCOMPARE(m_session->currentPath(), expected);
    // currentPath follows the file to its new name, while typedPath keeps the name the session was
    // opened with.
    QCOMPARE(m_session->typedPath(), typed);
    QCOMPARE(moved.size(), 1);
    QVERIFY(!m_session->isModified());
    // Undoing past the save is a change again.
    m_session->undo();
    // The clean state of the undo stack sits at the save, so undoing the document change makes the
    // session modified again.
    QVERIFY(m_session->isModified());
}

void TestSession::secondRenameRemovesTheFirstRenamedFile()
{
    open();
    setDocument(*m_session, QString::fromLatin1(cnpj));
    const QString first = m_session->save().path;
    // The participant typed the wrong CNPJ and corrects it: one proposal file is left, named
    // after the right one, never two side by side.
    setDocument(*m_session, QString::fromLatin1(otherCnpj));
    const SaveOutcome second = m_session->save();
    QCOMPARE(second.path,
             m_dir.filePath(QStringLiteral("PROPOSTA_%1.TXT").arg(QLatin1String(otherCnpj))));
    QVERIFY(second.leftBehind.isEmpty());
    // The second save removes the file the first save wrote, not the typed file, which is already
    // gone.
    QVERIFY(!QFile::exists(first));
    // The folder holds just the last renamed file; the journal folder is not a file, so
    // entryList(QDir::Files) leaves it out.
    QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files),
             QStringList{QFileInfo(second.path).fileName()});
    QCOMPARE(m_session->currentPath(), second.path);
}

void TestSession::failedSaveChangesNothing()
{
    open();
    const QByteArray before = readFile(m_session->currentPath());
    // A quantity that is not a number cannot be written.
    const int id = itemOf(*m_session, 1);
    // proposalForGrid gives direct write access that bypasses the undo stack. "1,2,3" is not a
    // number, which makes the save below throw ProposalError.
    m_session->proposalForGrid().items[size_t(id)].QT_ITEM = QStringLiteral("1,2,3");
    setDocument(*m_session, QString::fromLatin1(cnpj));
    QVERIFY_THROWS_EXCEPTION(ProposalError, m_session->save());
    // After the throw, the file on disk keeps its old bytes, no renamed file exists, the session
    // stays modified and its path has not moved.
    QCOMPARE(readFile(m_session->currentPath()), before);
    QVERIFY(!QFile::exists(m_session->savePath()));
    QVERIFY(m_session->isModified());
    QCOMPARE(m_session->currentPath(), m_session->typedPath());
}

void TestSession::proposalFileIsTheOneOnDiskOrToBeWritten_data()
{
    QTest::addColumn<bool>("saved");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("isProposal");
    const QString typed = QStringLiteral("PROPOSTA_%1").arg(QLatin1String(zeros));
    const QString renamed = QStringLiteral("PROPOSTA_%1").arg(QLatin1String(cnpj));
    // Neither the spreadsheet nor the proposal's new name exists yet: two missing files are
    // not one file.
    QTest::newRow("before saving, the spreadsheet") << false << typed + ".xlsx" << false;
    QTest::newRow("before saving, the file itself") << false << typed + ".TXT" << true;
    // Before the save, the name the next save will write already counts as the proposal file,
    // though nothing exists there yet.
    QTest::newRow("before saving, the name a save writes") << false << renamed + ".TXT" << true;
    QTest::newRow("after renaming, the spreadsheet") << true << renamed + ".xlsx" << false;
    // After the rename, the old typed name is free, so it no longer counts as the proposal.
    QTest::newRow("after renaming, the body's old name") << true << typed + ".xlsx" << false;
    QTest::newRow("after renaming, the file itself") << true << renamed + ".TXT" << true;
    // Going out through .. and back into the same folder names the same file, so the check
    // compares resolved paths, not the text of the path.
    QTest::newRow("after renaming, through another folder name")
        << true << "../" + QFileInfo(m_dir.path()).fileName() + "/" + renamed + ".TXT" << true;
}

void TestSession::proposalFileIsTheOneOnDiskOrToBeWritten()
{
    QFETCH(bool, saved);
    QFETCH(QString, name);
    QFETCH(bool, isProposal);
    open();
    setDocument(*m_session, QString::fromLatin1(cnpj));
    if (saved)
        m_session->save();
    // The path given is absolute, built inside the temporary folder from the row's name.
    QCOMPARE(m_session->isProposalFile(m_dir.filePath(name)), isProposal);
}

void TestSession::exportTargetIsDecidedWhenWriting_data()
{
    QTest::addColumn<bool>("saved"); // saved once the participant is identified: renamed
    QTest::addColumn<QString>("name");
    // What is there under that name: nothing, a file, or a link ("symlink" or "hardlink")
    // to the proposal's file now, or ("symlink:other") to another file.
    QTest::addColumn<QString>("existing");
    QTest::addColumn<ExportKind>("kind");
    QTest::addColumn<ExportTarget::Verdict>("verdict");
    // Where the message holds %1, the test fills in the file name of the chosen path before
    // comparing.
    QTest::addColumn<QString>("message"); // %1: the name's file name

    using V = ExportTarget::Verdict;
    const auto pdf = ExportKind::Pdf;
    const auto sheet = ExportKind::Spreadsheet;
    const QString typed = QStringLiteral("PROPOSTA_%1.TXT").arg(QLatin1String(zeros));
    const QString renamed = QStringLiteral("PROPOSTA_%1.TXT").arg(QLatin1String(cnpj));
    const QString folder = QFileInfo(m_dir.path()).fileName();
    const QString overPdf = QStringLiteral("Este é o arquivo da proposta aberta; o PDF não pode "
                                           "ser gravado sobre ele. Escolha outro nome.");
    const QString overSheet = QStringLiteral("Este é o arquivo da proposta aberta; a planilha "
                                             "não pode ser gravada sobre ele. Escolha outro "
                                             "nome.");
    const QString notPdf = QStringLiteral("O arquivo \"%1\" já existe e não é um PDF. Deseja "
                                          "substituí-lo pelo PDF da proposta?");

    QTest::newRow("the proposal itself")
        << false << typed << "" << pdf << V::ProposalFile << overPdf;
    QTest::newRow("the proposal through ..")
        << false << "../" + folder + "/" + typed << "" << pdf << V::ProposalFile << overPdf;
    QTest::newRow("a symbolic link to it") << false << "atalho.pdf"
                                           << "symlink" << pdf << V::ProposalFile << overPdf;
    QTest::newRow("a hard link to it") << false << "copia.pdf"
                                       << "hardlink" << pdf << V::ProposalFile << overPdf;
    // Where the file system ignores letter case (Windows): skipped where it does not.
    QTest::newRow("the proposal in small letters")
        << false << typed.toLower() << "" << pdf << V::ProposalFile << overPdf;
    QTest::newRow("the name its next save writes")
        << false << renamed << "" << pdf << V::ProposalFile << overPdf;
    QTest::newRow("renamed by a save, the new name")
        << true << renamed << "" << pdf << V::ProposalFile << overPdf;
    // Once renamed, the old typed name is free, so a PDF there is a new file with no message.
    QTest::newRow("renamed by a save, the body's old name")
        << true << typed << "" << pdf << V::NewFile << "";
    QTest::newRow("the proposal, as a spreadsheet")
        << false << typed << "" << sheet << V::ProposalFile << overSheet;

    QTest::newRow("a text of another") << false << "anotacoes.txt"
                                       << "file" << pdf << V::ReplacesOtherKind << notPdf;
    QTest::newRow("a file without extension") << false << "LEIAME"
                                              << "file" << pdf << V::ReplacesOtherKind << notPdf;
    // Written through the link, the text would be lost.
    QTest::newRow("a PDF's name leading to a text")
        << false << "atalho.pdf"
        << "symlink:anotacoes.txt" << pdf << V::ReplacesOtherKind << notPdf;
    QTest::newRow("a PDF, for a spreadsheet")
        << false << "proposta.pdf"
        << "file" << sheet << V::ReplacesOtherKind
        << QStringLiteral("O arquivo \"%1\" já existe e não é uma planilha. Deseja "
                          "substituí-lo pela planilha?");

    QTest::newRow("an earlier PDF, replaced as before")
        << false << "PROPOSTA.PDF"
        << "file" << pdf << V::ReplacesSameKind << "";
    QTest::newRow("an earlier CSV, asked as before")
        << false << "itens.csv"
        << "file" << sheet << V::ReplacesSameKind
        << QStringLiteral("O arquivo \"%1\" já existe. Deseja substituí-lo?");
    QTest::newRow("a new name") << false << "proposta.pdf"
                                << "" << pdf << V::NewFile << "";
    QTest::newRow("a new name, for a spreadsheet") << false << "proposta.xlsx"
                                                   << "" << sheet << V::NewFile << "";
}

void TestSession::exportTargetIsDecidedWhenWriting()
{
    QFETCH(bool, saved);
    QFETCH(QString, name);
    QFETCH(QString, existing);
    QFETCH(ExportKind, kind);
    QFETCH(ExportTarget::Verdict, verdict);
    QFETCH(QString, message);
    open();
    setDocument(*m_session, QString::fromLatin1(cnpj));
    if (saved)
        m_session->save();
    const QString path = m_dir.filePath(name);
    namespace fs = std::filesystem;
    // The std::filesystem path is taken before any file exists, because the link functions below
    // need it as their destination.
    const fs::path onDisk = QFileInfo(path).filesystemFilePath();
    std::error_code error;
    // "file" writes unrelated bytes under the chosen name. The link forms point at the current
    // proposal, or at an unrelated file written first when a target follows the colon.
    if (existing == u"file") {
        writeFile(path, "dados de outro programa");
    } else if (existing.startsWith(u"symlink")) {
        QString target = existing.section(u':', 1);
        if (target.isEmpty())
            target = m_session->currentPath();
        else
            writeFile(m_dir.filePath(target), "dados de outro programa");
        // The link target is taken from the target's own path. With no name after the colon it is
        // the current proposal, possibly already renamed.
        fs::create_symlink(QFileInfo(target).filesystemFilePath(), onDisk, error);
    } else if (existing == u"hardlink") {
        fs::create_hard_link(
            QFileInfo(m_session->currentPath()).filesystemFilePath(), onDisk, error);
    }
    // error is set only by the link calls; a file system that cannot make the link skips the row
    // instead of failing it.
    if (error)
        QSKIP("this file system makes no such link");
    const QFileInfo chosen(path);
    // Only the lowercase row reaches this skip. Its chosen name does not exist while the uppercase
    // one does, which can happen only where letter case tells files apart.
    if (!chosen.exists() && QFile::exists(chosen.dir().filePath(chosen.fileName().toUpper())))
        QSKIP("this file system tells letter case apart");

    const ExportTarget decided = m_session->checkExportTarget(path, kind);
    QCOMPARE(decided.verdict, verdict);
    QCOMPARE(decided.message,
             message.contains(u"%1") ? message.arg(QFileInfo(path).fileName()) : message);
    // isProposalFile agrees with the verdict in every row: true exactly where the export is
    // refused as the proposal itself.
    QCOMPARE(m_session->isProposalFile(path), verdict == ExportTarget::Verdict::ProposalFile);
}

void TestSession::cellStepsUndoRedoAndTheFiguresFollow()
{
    open();
    // Item 10 of the third lot has quantity 5,5 and no price, so a unit value of 2 gives a total
    // of 5,5 × 2 = 11.
    const int id = itemOf(*m_session, 10, 2);
    QSignalSpy changed(m_session.get(), &ProposalSession::itemsChanged);
    const ProposalRules::PricingProgress start = m_session->pricingProgress();

    QVERIFY(m_session->storeCell(id, ItemField::VL_UNITARIO, 2.0));
    // Storing the value already there returns false and pushes nothing, which is why the stack
    // holds 2 steps after three calls.
    QVERIFY(!m_session->storeCell(id, ItemField::VL_UNITARIO, 2.0)); // no step for no change
    QVERIFY(m_session->storeCell(id, ItemField::DS_MARCA, QStringLiteral("Omo")));
    // The reference is read again after each undo and redo below, so these checks see the item's
    // values as they are at each point.
    const ItemRow &item = m_session->proposal().items[size_t(id)];
    const RealValue unitBefore = RealValue(0.0);
    QCOMPARE(item.VL_TOTAL, RealValue(11.0));
    QCOMPARE(m_session->undoStack().count(), 2);
    QCOMPARE(changed.size(), 2);
    // Each itemsChanged carries the ids of the changed items, here only item 10's.
    QCOMPARE(changed.first().first().value<std::vector<int>>(), std::vector<int>{id});
    // The item counts as priced once it has a unit value, and the total grows by its 11.
    QCOMPARE(m_session->pricingProgress().priced, start.priced + 1);
    QCOMPARE(m_session->pricingProgress().total, start.total + MoneySum(11.0));

    // undo returns the text of the step it took back; the brand step's text names the field and
    // the item code.
    QCOMPARE(m_session->undo().value_or(QString()), QStringLiteral("marca do item 10"));
    QCOMPARE(item.DS_MARCA.trimmed(), QString());
    QCOMPARE(m_session->undo().has_value(), true);
    QCOMPARE(item.VL_UNITARIO, unitBefore);
    QCOMPARE(item.VL_TOTAL, RealValue(0.0));
    // Undoing both steps reaches the clean state of the load, so the session is unmodified and the
    // figures are back to their start.
    QVERIFY(!m_session->isModified());
    QCOMPARE(m_session->pricingProgress().priced, start.priced);
    QCOMPARE(m_session->pricingProgress().total, start.total);
    // With nothing left to undo, undo returns nullopt.
    QCOMPARE(m_session->undo(), std::nullopt);

    m_session->redo();
    QCOMPARE(item.VL_TOTAL, RealValue(11.0));
    QVERIFY(m_session->isModified());
    // What the figures were kept at is what adding them all up gives.
    const ProposalRules::PricingProgress kept = m_session->pricingProgress();
    // Moving to the first lot must not change the figures kept through the undo and redo.
    m_session->firstLot();
    QCOMPARE(m_session->pricingProgress().priced, kept.priced);
    QCOMPARE(m_session->pricingProgress().total, kept.total);
}

void TestSession::typedValuesMergeAndUndoBackToClean()
{
    open();
    const ProposalValues read = m_session->values();
    QSignalSpy values(m_session.get(), &ProposalSession::valuesChanged);
    // The three calls share merge id 7 and become one step. The date change with id 8 is a second
    // step, so the stack holds 2, yet valuesChanged fires on each of the 4 calls.
    for (const char *text : {"E", "En", "Entrega"})
        m_session->changeValues(
            [&](ProposalValues &v) { v.observacoes = QString::fromLatin1(text); }, 7);
    m_session->changeValues([](ProposalValues &v) { v.dtValidade = QStringLiteral("01/04/2027"); },
                            8);
    QCOMPARE(m_session->undoStack().count(), 2);
    QCOMPARE(values.size(), 4);
    m_session->undo();
    // The first undo takes back only the date step; the observations keep the last merged text,
    // "Entrega".
    QCOMPARE(m_session->values().dtValidade, read.dtValidade);
    QCOMPARE(m_session->values().observacoes, QStringLiteral("Entrega"));
    m_session->undo();
    // The second undo takes back the whole merged typing at once, back to the values as read.
    QCOMPARE(m_session->values(), read);
    QVERIFY(!m_session->isModified());
    // Typed and typed back in one go leaves no step.
    m_session->changeValues([](ProposalValues &v) { v.observacoes = QStringLiteral("x"); }, 7);
    // Clearing the stack makes "x" the starting point. Then "y" and "x" typed back with the same
    // id merge into a step that changes nothing, so no step is left.
    m_session->undoStack().clear();
    m_session->changeValues([](ProposalValues &v) { v.observacoes = QStringLiteral("y"); }, 7);
    m_session->changeValues([](ProposalValues &v) { v.observacoes = QStringLiteral("x"); }, 7);
    QCOMPARE(m_session->undoStack().count(), 0);
}

void TestSession::clearingIsOneStepThatUndoesWhole_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<bool>("discount");
    QTest::newRow("unit-value pricing") << QString::fromLatin1(newFile) << false;
    QTest::newRow("discount pricing") << QStringLiteral("proposta_desconto.txt") << true;
}

void TestSession::clearingIsOneStepThatUndoesWhole()
{
    QFETCH(QString, fixture);
    QFETCH(bool, discount);
    // Same typed name as the default open, with the row's fixture in place of the default one.
    open(QStringLiteral("PROPOSTA_%1.TXT").arg(QLatin1String(zeros)), fixture);
    QCOMPARE(m_session->isDiscountPricing(), discount);
    // The first item of the lot shown after loading, which is the first lot.
    const int id = m_session->proposal().itemsOfLot(m_session->currentLot()->NO_LOTE).front();
    m_session->storeCell(id, ItemField::DS_MARCA, QStringLiteral("Omo"));
    // Under discount pricing the supplier enters a discount percentage; under unit-value pricing,
    // a unit value.
    m_session->storeCell(id, discount ? ItemField::PERC_DESC : ItemField::VL_UNITARIO, 2.0);
    m_session->changeValues([](ProposalValues &v) {
        v.observacoes = QStringLiteral("Obs");
        v.dtPrazo = QStringLiteral("01/05/2027");
    });
    // Letterhead is switched on so the test can see clearPrices switch it off and undo switch it
    // back on.
    m_session->setLetterhead(true);
    const std::vector<ItemRow> before = m_session->proposal().items;
    const ProposalRules::PricingProgress progressBefore = m_session->pricingProgress();
    // The price stored above must make at least one item priced, or the later check that progress
    // falls to zero would prove nothing.
    QVERIFY(progressBefore.priced > 0);

    m_session->clearPrices();
    // The supplier's prices go: the unit values under unit-value pricing, the discounts under
    // discount pricing, where the unit values are the body's and the totals follow them.
    const auto checkCleared = [&] {
        const std::vector<ItemRow> &items = m_session->proposal().items;
        for (size_t i = 0; i < items.size(); ++i) {
            QCOMPARE(items[i].DS_MARCA, QString());
            if (discount) {
                QCOMPARE(items[i].VL_UNITARIO, before[i].VL_UNITARIO);
                QCOMPARE(items[i].VL_TOTAL,
                         RealValue(*ProposalRules::quantityOf(items[i]) * *before[i].VL_UNITARIO));
                QCOMPARE(items[i].PERC_DESC, RealValue(0.0));
                QCOMPARE(items[i].VLR_DESC, RealValue(0.0));
            } else {
                QCOMPARE(items[i].VL_UNITARIO, RealValue(0.0));
                QCOMPARE(items[i].VL_TOTAL, RealValue(0.0));
                QCOMPARE(items[i].PERC_DESC, before[i].PERC_DESC);
                QCOMPARE(items[i].VLR_DESC, before[i].VLR_DESC);
            }
        }
        QCOMPARE(m_session->values().observacoes, QString());
        QCOMPARE(m_session->values().dtPrazo, QString());
        QVERIFY(!m_session->letterhead());
        QCOMPARE(m_session->pricingProgress().priced, 0);
        // With every price cleared, the progress total matches the proposal's total worked from
        // scratch.
        QCOMPARE(m_session->pricingProgress().total,
                 ProposalRules::proposalTotal(m_session->proposal()));
    };
    checkCleared();
    // A failing QCOMPARE inside the lambda returns from the lambda only, so the test checks the
    // failure itself and stops here.
    if (QTest::currentTestFailed())
        return;
    if (!discount)
        QCOMPARE(m_session->pricingProgress().total, MoneySum());

    // The whole clear is one step: a single undo restores every item, the typed values and the
    // letterhead.
    QCOMPARE(m_session->undo().value_or(QString()), QStringLiteral("limpeza da proposta"));
    for (size_t i = 0; i < before.size(); ++i) {
        const ItemRow &item = m_session->proposal().items[i];
        QCOMPARE(item.DS_MARCA, before[i].DS_MARCA);
        QCOMPARE(item.VL_UNITARIO, before[i].VL_UNITARIO);
        QCOMPARE(item.VL_TOTAL, before[i].VL_TOTAL);
        QCOMPARE(item.PERC_DESC, before[i].PERC_DESC);
        QCOMPARE(item.VLR_DESC, before[i].VLR_DESC);
    }
    QCOMPARE(m_session->values().observacoes, QStringLiteral("Obs"));
    QCOMPARE(m_session->values().dtPrazo, QStringLiteral("01/05/2027"));
    QVERIFY(m_session->letterhead());
    QCOMPARE(m_session->pricingProgress().priced, progressBefore.priced);
    QCOMPARE(m_session->pricingProgress().total, progressBefore.total);

    m_session->redo();
    checkCleared();
    if (QTest::currentTestFailed())
        return;
    // What a save writes is what was kept: the body's unit values and the totals they give.
    setDocument(*m_session, QString::fromLatin1(cnpj));
    Proposal saved;
    // The saved file is read back into a separate Proposal and compared item by item, found by lot
    // number and item code.
    readProposalFile(m_session->save().path, saved);
    QCOMPARE(saved.items.size(), m_session->proposal().items.size());
    for (const ItemRow &item : m_session->proposal().items) {
        const int id = saved.findItem(item.NO_LOTE, item.CD_ITEM);
        QVERIFY(id >= 0);
        const ItemRow &written = saved.items[size_t(id)];
        // value_or(-1) makes two missing values compare equal. The total is compared rounded to
        // two decimals (1234,567 to 1234,57), as the file holds cents.
        QCOMPARE(written.VL_UNITARIO.value_or(-1), item.VL_UNITARIO.value_or(-1));
        QCOMPARE(written.VL_TOTAL.value_or(-1), std::round(item.VL_TOTAL.value_or(-1) * 100) / 100);
    }
}

void TestSession::importAndPasteAreOneStepEach()
{
    open();
    const int one = itemOf(*m_session, 1);
    const int two = itemOf(*m_session, 2);
    // The step's before values are filled just below from the proposal, so undo has the real old
    // values to restore.
    EditStep step{QStringLiteral("colagem"),
                  {{one, ItemField::DS_MARCA, QVariant(), QStringLiteral("Acme")},
                   {one, ItemField::VL_UNITARIO, QVariant(), 3.0},
                   {two, ItemField::VL_UNITARIO, QVariant(), 4.0}}};
    for (CellEdit &edit : step.edits)
        edit.before = m_session->proposal().items[size_t(edit.itemId)].value(edit.field);
    m_session->applyEdits(step);
    QCOMPARE(m_session->undoStack().count(), 1);
    // Item 1 holds 1,500 units, so a unit value of 3 gives 4,500; item 2 holds ten, so 4 gives 40.
    QCOMPARE(m_session->proposal().items[size_t(one)].VL_TOTAL, RealValue(4500.0));
    QCOMPARE(m_session->proposal().items[size_t(two)].VL_TOTAL, RealValue(40.0));
    const MoneySum total = m_session->pricingProgress().total;
    QCOMPARE(m_session->undo().value_or(QString()), QStringLiteral("colagem"));
    QCOMPARE(m_session->proposal().items[size_t(one)].DS_MARCA, step.edits[0].before.toString());
    QCOMPARE(m_session->proposal().items[size_t(two)].VL_UNITARIO, step.edits[2].before);
    // The undo puts back the fixture's totals, 1,500 × 2,50 = 3,750 and 10 × 21,99 = 219,9, in
    // place of 4,500 and 40.
    QCOMPARE(m_session->pricingProgress().total,
             total - MoneySum(4500.0) - MoneySum(40.0) + MoneySum(3750.0) + MoneySum(219.9));
    QVERIFY(!m_session->isModified());
    // An empty step is no step.
    m_session->applyEdits(EditStep{QStringLiteral("importação"), {}});
    QCOMPARE(m_session->undoStack().count(), 1);
}

void TestSession::lotKeysLeaveTheButtons_data()
{
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<int>("position");
    // Each digit is one button, 1 when enabled. On the first lot only next and last are enabled;
    // on the last lot only first and prior.
    QTest::addColumn<QString>("buttons"); // first, prior, next, last: 1 enabled
    QTest::newRow("first") << QStringList{"first"} << 0 << "0011";
    QTest::newRow("next") << QStringList{"next"} << 1 << "1111";
    QTest::newRow("next to the last") << QStringList{"next", "next"} << 2 << "1111";
    // Next on the last lot stays there instead of wrapping to the first.
    QTest::newRow("next past the last") << QStringList{"next", "next", "next"} << 2 << "1100";
    QTest::newRow("last") << QStringList{"last"} << 2 << "1100";
    QTest::newRow("prior from the last") << QStringList{"last", "prior"} << 1 << "1111";
    QTest::newRow("chosen middle") << QStringList{"go1"} << 1 << "1111";
    QTest::newRow("chosen last") << QStringList{"go2"} << 2 << "1100";
    QTest::newRow("chosen first") << QStringList{"go0"} << 0 << "0011";
}

void TestSession::lotKeysLeaveTheButtons()
{
    QFETCH(QStringList, keys);
    QFETCH(int, position);
    QFETCH(QString, buttons);
    open();
    for (const QString &key : keys) {
        if (key == u"first")
            m_session->firstLot();
        else if (key == u"next")
            m_session->nextLot();
        else if (key == u"prior")
            m_session->priorLot();
        else if (key == u"last")
            m_session->lastLot();
        else
            m_session->goToLot(key.mid(2).toInt());
    }
    QCOMPARE(m_session->lotPosition().position(), position);
    const LotButtons &b = m_session->lotButtons();
    const QString shown = QString::number(b.first) + QString::number(b.prior)
                          + QString::number(b.next) + QString::number(b.last);
    QCOMPARE(shown, buttons);
}

void TestSession::journalReplaysWhatWasLeft()
{
    open();
    const int id = itemOf(*m_session, 10, 2);
    // The brand holds a tab and the observations a backslash and a newline, so the test checks
    // such values come back whole from the journal.
    m_session->storeCell(id, ItemField::DS_MARCA, QStringLiteral("Omo\tazul"));
    m_session->storeCell(id, ItemField::VL_UNITARIO, 2.0);
    // An empty QVariant removes item 1's unit value, which the replay must also bring back.
    m_session->storeCell(itemOf(*m_session, 1), ItemField::VL_UNITARIO, QVariant());
    m_session->changeValues([](ProposalValues &v) {
        v.observacoes = QStringLiteral("linha\\um\nlinha dois");
        v.intPosCpf = 4;
    });
    m_session->clearPrices();
    m_session->undo(); // the clear, taken back: its undo is journaled too
    // Edits reach the journal file only when flushed; the test flushes before reading or appending
    // to it.
    m_session->flushJournal();
    // A record the crash cut in half is not replayed.
    {
        QFile journal(RecoveryJournal::pathFor(journals(), m_session->currentPath()));
        QVERIFY(journal.open(QIODevice::Append));
        // A record with no line end, as a crash while writing would leave it; replaying it would
        // set item 0's brand.
        journal.write("I\t0\tDS_MARCA\ttcortad");
    }

    const std::unique_ptr<ProposalSession> again = reopen();
    QVERIFY(again->pendingRecovery());
    QVERIFY(again->pendingRecovery()->matchesFile);
    // Before recover is called, the reopened session shows the file as read and is unmodified.
    QVERIFY(!again->isModified());
    QVERIFY(again->recover());
    QVERIFY(again->isModified());
    // Values and every price field of every item match the first session, so the half record was
    // not applied.
    QCOMPARE(again->values(), m_session->values());
    for (size_t i = 0; i < m_session->proposal().items.size(); ++i) {
        const ItemRow &left = m_session->proposal().items[i];
        const ItemRow &recovered = again->proposal().items[i];
        for (ItemField field : {ItemField::DS_MARCA,
                                ItemField::VL_UNITARIO,
                                ItemField::VL_TOTAL,
                                ItemField::PERC_DESC,
                                ItemField::VLR_DESC})
            QCOMPARE(recovered.value(field), left.value(field));
    }
    QCOMPARE(again->pricingProgress().total, m_session->pricingProgress().total);
    // One step, which the journal now holds in place of the old one.
    QCOMPARE(again->undoStack().count(), 1);
    QVERIFY(!again->pendingRecovery());
}

void TestSession::journalOfAChangedFileIsNotOffered()
{
    open();
    m_session->storeCell(itemOf(*m_session, 10, 2), ItemField::DS_MARCA, QStringLiteral("Omo"));
    m_session->flushJournal();
    QByteArray file = readFile(m_session->currentPath());
    // Changing the file's bytes after the journal was written makes the journal stop matching the
    // file.
    writeFile(m_session->currentPath(), file.replace("Caneta", "CANETA"));
    const std::unique_ptr<ProposalSession> again = reopen();
    // The program that wrote the journal is gone, as after a crash (Windows moves no file
    // another holds open).
    const QString path = m_session->currentPath();
    // The first session is ended before the journal is moved, so its journal is no longer held
    // open.
    m_session.reset();
    QVERIFY(again->pendingRecovery());
    QVERIFY(!again->pendingRecovery()->matchesFile);
    // setRecoveryAside moves the journal to the returned path, so it is kept but no longer found
    // for this file.
    const QString aside = again->setRecoveryAside();
    QVERIFY(QFile::exists(aside));
    QVERIFY(!QFile::exists(RecoveryJournal::pathFor(journals(), path)));
}

void TestSession::savingRemovesTheJournal()
{
    open();
    setDocument(*m_session, QString::fromLatin1(cnpj));
    // Only a flush writes the journal; the save below must remove it.
    m_session->flushJournal();
    const QString before = RecoveryJournal::pathFor(journals(), m_session->currentPath());
    QVERIFY(QFile::exists(before));
    m_session->save();
    QVERIFY(!QFile::exists(before));
    // The save removes the journal under the old name, and none is created under the new one.
    QVERIFY(!QFile::exists(RecoveryJournal::pathFor(journals(), m_session->currentPath())));
    // A session started again after the save finds nothing to recover.
    QVERIFY(!reopen()->pendingRecovery());
}

void TestSession::theSameBytesAreTheSameFile_data()
{
    QTest::addColumn<QString>("what");
    QTest::newRow("touched") << "touched";
    QTest::newRow("written again with the same bytes") << "rewritten";
    QTest::newRow("copied over by a copy of itself") << "copied";
}

void TestSession::theSameBytesAreTheSameFile()
{
    QFETCH(QString, what);
    open();
    m_session->storeCell(itemOf(*m_session, 10, 2), ItemField::DS_MARCA, QStringLiteral("Omo"));
    m_session->flushJournal();
    const QString path = m_session->currentPath();
    const QByteArray bytes = readFile(path);
    // The session is ended before the file is touched, so it no longer holds the file or its
    // journal.
    m_session.reset(); // the program is gone, as after a crash
    QFile file(path);
    if (what == u"touched") {
        // The file is opened only to change its modification time, an hour ahead; the bytes stay
        // the same.
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(3600),
                                 QFileDevice::FileModificationTime));
    } else if (what == u"rewritten") {
        writeFile(path, bytes);
    } else {
        const QString copy = m_dir.filePath(QStringLiteral("copia.txt"));
        QVERIFY(QFile::copy(path, copy));
        QVERIFY(QFile::remove(path));
        // The copy replaces the file as a new file with the same bytes under the same name.
        QVERIFY(QFile::rename(copy, path));
    }
    file.close();

    auto again = std::make_unique<ProposalSession>();
    again->setJournalFolder(journals());
    again->setTypedPath(path);
    again->load();
    QVERIFY(again->pendingRecovery());
    // In all three cases the journal still matches, since the bytes are what it compares with the
    // file.
    QVERIFY(again->pendingRecovery()->matchesFile);
    QVERIFY(again->recover());
    QCOMPARE(again->proposal().items[size_t(itemOf(*again, 10, 2))].DS_MARCA,
             QStringLiteral("Omo"));
}

void TestSession::undoneBackToTheFileLeavesNoJournal_data()
{
    QTest::addColumn<bool>("saveFirst");
    QTest::newRow("as read") << false;
    QTest::newRow("as saved") << true;
}

void TestSession::undoneBackToTheFileLeavesNoJournal()
{
    QFETCH(bool, saveFirst);
    open();
    if (saveFirst) {
        setDocument(*m_session, QString::fromLatin1(cnpj));
        // With saveFirst, the save moves the file to its renamed path, and the clean state sits at
        // the save, not at the load.
        m_session->save();
    }
    const int id = itemOf(*m_session, 10, 2);
    m_session->storeCell(id, ItemField::DS_MARCA, QStringLiteral("Omo"));
    m_session->changeValues([](ProposalValues &v) { v.observacoes = QStringLiteral("x"); });
    m_session->flushJournal();
    const QString journal = RecoveryJournal::pathFor(journals(), m_session->currentPath());
    QVERIFY(QFile::exists(journal));
    // The two undos take back the brand and the observations, back to the clean state.
    m_session->undo();
    m_session->undo();
    m_session->flushJournal();
    QVERIFY(!m_session->isModified());
    // What a program killed now leaves: nothing to offer.
    QVERIFY(!QFile::exists(journal));
    QVERIFY(!reopen()->pendingRecovery());
    // Redone, the changes are journaled again from the file.
    m_session->redo();
    m_session->flushJournal();
    const std::unique_ptr<ProposalSession> again = reopen();
    QVERIFY(again->pendingRecovery());
    QVERIFY(again->recover());
    QCOMPARE(again->proposal().items[size_t(id)].DS_MARCA, QStringLiteral("Omo"));
}

// Builds the test program's main around TestSession.
OFERTIX_CORE_TEST_MAIN(TestSession)
#include "tst_session.moc"
