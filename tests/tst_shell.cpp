/*
 * Drives the path-selection window, its translated message dialogs and the command-line parser
 * through Qt Test. Each window test opens a fresh selection window through openSelectionWindow,
 * acts on it by keys or direct calls, and cleanup deletes it afterwards so no window carries into
 * the next test. Dialogs raised during an action are answered by a DialogAnswerer that is given
 * captions to press beforehand; its records of class, title, text, icon and buttons are then
 * compared. The entry window is shown modally from the selection window, so the key that opens it
 * returns only after it has closed, and any test that must act inside it sets up a timer first.
 */
#include "DialogAnswerer.h"
#include "EntryWindowHelper.h"
#include "Fixtures.h"
#include "TestMain.h"
#include "Typing.h"
#include "app/CommandLine.h"
#include "app/InformaCaminho.h"
#include "entry/LancamentoProposta.h"
#include "session/ProposalSession.h"
#include "widgets/CommandGuard.h"
#include "widgets/MessageDialogs.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest/QTest>

#include <functional>
#include <stdexcept>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

using namespace TestSupport;

namespace {

// What each standard message dialog shows as it appears on screen, before anything (its
// activation, a test's answer) could still change it.
class AppearanceRecorder : public QObject
{
public:
    // Filtering the application rather than one widget lets every dialog be seen, whichever window
    // it belongs to; the destructor removes the filter so a recorder on the stack never outlives
    // its test.
    AppearanceRecorder() { qApp->installEventFilter(this); }
    ~AppearanceRecorder() override { qApp->removeEventFilter(this); }

    // One record per dialog shown, taken at the moment of showing.
    struct Shown
    {
        QString title;
        QStringList buttons;
    };
    // Appended in the order dialogs appear, so a dialog raised over another comes second.
    QList<Shown> shown;

    // Only objects whose class name is exactly TMessageForm are recorded; plain QMessageBox and
    // QFileDialog instances pass through unseen.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Sent once the window is on screen, before the window system's answers (its
        // activation among them) are processed.
        if (event->type() == QEvent::ShowToParent && watched->isWidgetType()
            && qstrcmp(watched->metaObject()->className(), "TMessageForm") == 0) {
            // The isWidgetType check above is what makes this cast valid.
            auto *dialog = static_cast<QWidget *>(watched);
            Shown record{dialog->windowTitle(), {}};
            // Hidden buttons are skipped, so a button the dialog keeps but does not display is not
            // counted as shown.
            for (const QPushButton *button : dialog->findChildren<QPushButton *>()) {
                if (button->isVisible())
                    record.buttons << button->text();
            }
            shown.append(record);
        }
        // Returning false lets the show event reach the dialog unchanged; the recorder only
        // watches.
        return false;
    }
};

// A box that warns when it is left, as the participant's boxes do.
class WarnsOnLeaving : public QLineEdit
{
protected:
    // The base handler runs first, so the focus loss is complete before the modal warning opens;
    // the warning is raised on every focus loss.
    void focusOutEvent(QFocusEvent *event) override
    {
        QLineEdit::focusOutEvent(event);
        // Raised from inside a focus change, which is the case portugueseAsTheyAppear checks for
        // translation.
        messageDlg(QStringLiteral("CNPJ inválido."), MsgDlgType::Warning, QMessageBox::Ok, this);
    }
};

// The entry window the selection window opened, while it is open.
TFLancamentoProposta *entryWindow()
{
    // Returns the first entry window among the top-level widgets, or null; tests read null as the
    // entry window having closed.
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (auto *entry = qobject_cast<TFLancamentoProposta *>(window))
            return entry;
    }
    return nullptr;
}

// Hands the entry window to `use` once it is shown, has read its file and is active. A
// message shown instead is put in `messages` and closed, so that the test goes on.
void whenEntryWindowShown(const std::function<void(TFLancamentoProposta *)> &use,
                          QStringList *messages = nullptr,
                          int attempt = 0)
{
    // Polls every 20 ms; each retry is a fresh single-shot timer, so the call returns at once and
    // the polling goes on inside whatever event loop runs next, such as the entry window's modal
    // loop. After longWaitMs / 20 polls the total wait is about longWaitMs.
    QTimer::singleShot(20, [use, messages, attempt] {
        // A message box that is modal in place of the entry window is recorded, dismissed, and
        // ends the polling, so `use` is not called in that case.
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            if (messages)
                *messages << box->text();
            // done(0) closes the box without pressing any of its buttons.
            box->done(0);
            return;
        }
        TFLancamentoProposta *entry = entryWindow();
        // All three must hold: the window exists, has become active and has read its file, so
        // `use` never acts on a window that is still loading.
        if (entry && entry->isActiveWindow() && entry->isLoaded()) {
            use(entry);
        } else if (attempt < TestSupport::longWaitMs / 20) {
            // The arguments are captured by value, so the retry works after the caller's frame is
            // gone; only `messages`, a pointer, must stay valid until the timer fires.
            whenEntryWindowShown(use, messages, attempt + 1);
        } else if (entry) {
            entry->close(); // half a minute: give up rather than hang the run
        }
    });
}

// Waits for the entry window and closes it with its exit key; `modal` tells how it was shown
// and `pathSeen` which file it was given.
void closeEntryWindowWhenShown(bool *modal, QString *pathSeen, QStringList *messages = nullptr)
{
    // The window counts as modal if it is either modal itself or application-modal. Ctrl+F4 is its
    // exit key, so the modal key press that opened it can return. The pointers written here must
    // outlive that key press, which they do when they are locals in the calling test.
    whenEntryWindowShown(
        [modal, pathSeen](TFLancamentoProposta *entry) {
            *modal = entry->isModal() || entry->windowModality() == Qt::ApplicationModal;
            *pathSeen = entry->session().typedPath();
            QTest::keyClick(entry, Qt::Key_F4, Qt::ControlModifier);
        },
        messages);
}

} // namespace

// Registering these types lets addColumn and QFETCH carry them in test data rows.
Q_DECLARE_METATYPE(MsgDlgType)
Q_DECLARE_METATYPE(QMessageBox::StandardButtons)

class TestShell : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this after every test function; if the window was already destroyed, the
    // QPointer is null and the delete does nothing.
    void cleanup();

    void dialogCaptions_data();
    void dialogCaptions();
    void everyButtonCaption_data();
    void everyButtonCaption();
    void portugueseAsTheyAppear_data();
    void portugueseAsTheyAppear();
    void captionsOutsideTheTableStay();
    void otherDialogClassesStayUntouched();
    void guardShowsUnhandledErrors();

    void baseActionsNeverRunNorTakeKeys();
    void selectionWindowLayout();
    void focusStartsOnBrowseAndEnterMovesOn();

    void confirmationRefuses_data();
    void confirmationRefuses();
    void confirmationOpensEntryWindowModally();
    void dialogsStillTranslatedAfterEntryWindowClosed();
    void renamedBySavingOpensAgain();
    void browseFillsPathAndCancelKeepsIt();
    void typedPathLeavesNoPopup();
    void exitActionClosesTheProgram();

    void commandLine_data();
    void commandLine();
    void commandLineImportHistory_data();
    void commandLineImportHistory();
    void fileArgumentRefused_data();
    void fileArgumentRefused();
    void fileArgumentOpensEntryWindow();

private:
    // Creates a new selection window each time; cleanup deletes the previous one, so only one
    // exists during a test.
    TFInformaCaminho *openSelectionWindow();
    // A QPointer becomes null when the window is destroyed, for example when it closes itself on
    // exit, which lets tests check whether it is still alive.
    QPointer<TFInformaCaminho> m_window;
    // One temporary folder is shared by every test in the object, so files written by one test are
    // still there for later ones; a test that reuses a name writes its file again first.
    QTemporaryDir m_dir;
};

void TestShell::cleanup()
{
    delete m_window;
}

TFInformaCaminho *TestShell::openSelectionWindow()
{
    m_window = new TFInformaCaminho;
    m_window->show();
    // Only a warning, so a slow window system does not stop the run here; the tests check focus
    // and activation themselves where it matters.
    if (!QTest::qWaitForWindowActive(m_window, TestSupport::longWaitMs))
        qWarning("selection window did not become active");
    return m_window;
}

// Each row gives a dialog type and English standard buttons, and the Portuguese title, captions
// and icon expected when messageDlg shows them.
void TestShell::dialogCaptions_data()
{
    QTest::addColumn<MsgDlgType>("type");
    QTest::addColumn<QMessageBox::StandardButtons>("buttons");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("captions");
    QTest::addColumn<QMessageBox::Icon>("icon");

    QTest::newRow("confirmation yes/no")
        << MsgDlgType::Confirmation
        << QMessageBox::StandardButtons(QMessageBox::Yes | QMessageBox::No) << "Confirmar"
        << QStringList{"&Sim", "&Não"} << QMessageBox::Question;
    QTest::newRow("information ok/cancel")
        << MsgDlgType::Information
        << QMessageBox::StandardButtons(QMessageBox::Ok | QMessageBox::Cancel) << "Informação"
        << QStringList{"&Ok", "&Cancelar"} << QMessageBox::Information;
    QTest::newRow("warning ok") << MsgDlgType::Warning
                                << QMessageBox::StandardButtons(QMessageBox::Ok) << "Atenção"
                                << QStringList{"&Ok"} << QMessageBox::Warning;
    QTest::newRow("error ok") << MsgDlgType::Error << QMessageBox::StandardButtons(QMessageBox::Ok)
                              << "Erro" << QStringList{"&Ok"} << QMessageBox::Critical;
    QTest::newRow("abort/retry/ignore")
        << MsgDlgType::Warning
        << QMessageBox::StandardButtons(QMessageBox::Abort | QMessageBox::Retry
                                        | QMessageBox::Ignore)
        << "Atenção" << QStringList{"&Abortar", "&Repetir", "&Ignorar"} << QMessageBox::Warning;
    QTest::newRow("to all") << MsgDlgType::Confirmation
                            << QMessageBox::StandardButtons(
                                   QMessageBox::YesToAll | QMessageBox::NoToAll | QMessageBox::Help)
                            << "Confirmar" << QStringList{"Si&m p todos", "Nã&o p todos", "A&juda"}
                            << QMessageBox::Question;
}

void TestShell::dialogCaptions()
{
    QFETCH(MsgDlgType, type);
    QFETCH(QMessageBox::StandardButtons, buttons);
    QFETCH(QString, title);
    QFETCH(QStringList, captions);
    QFETCH(QMessageBox::Icon, icon);

    openSelectionWindow();
    DialogAnswerer answerer;
    // Pressing the last expected caption closes the dialog with a button that has to exist if the
    // row is right.
    answerer.answer(captions.last());
    OFERTIX_ANSWERED(answerer, messageDlg(QStringLiteral("Texto"), type, buttons, m_window));

    const DialogRecord shown = answerer.last();
    QCOMPARE(shown.className, QStringLiteral("TMessageForm"));
    QCOMPARE(shown.title, title);
    QCOMPARE(shown.text, QStringLiteral("Texto"));
    QCOMPARE(shown.icon, icon);
    // Both lists are sorted so that only the set of captions is compared, not the order the dialog
    // lays its buttons out in.
    QStringList sortedShown = shown.buttons;
    QStringList sortedExpected = captions;
    sortedShown.sort();
    sortedExpected.sort();
    QCOMPARE(sortedShown, sortedExpected);
}

void TestShell::everyButtonCaption_data()
{
    QTest::addColumn<QString>("english");
    QTest::addColumn<QString>("shown");
    // Each pair maps one English caption to what is shown. The mapping is case-sensitive and needs
    // a form listed here: "&Yes" becomes "&Sim", but a bare "Yes" or a lowercase "ok" is left
    // alone, and an already-Portuguese "&Sim" is not mapped again.
    const char *rows[][2] = {{"&OK", "&Ok"},
                             {"OK", "&Ok"},
                             {"&Yes", "&Sim"},
                             {"&No", "&Não"},
                             {"&Cancel", "&Cancelar"},
                             {"Cancel", "&Cancelar"},
                             {"Abort", "&Abortar"},
                             {"&Abort", "&Abortar"},
                             {"Ignore", "&Ignorar"},
                             {"&Ignore", "&Ignorar"},
                             {"All", "&Todos"},
                             {"&All", "&Todos"},
                             {"Help", "A&juda"},
                             {"&Help", "A&juda"},
                             {"Retry", "&Repetir"},
                             {"&Retry", "&Repetir"},
                             {"Yes to All", "Si&m p todos"},
                             {"Yes to &All", "Si&m p todos"},
                             {"No to All", "Nã&o p todos"},
                             {"N&o to All", "Nã&o p todos"},
                             // Not in the table: left as they are.
                             {"Yes", "Yes"},
                             {"No", "No"},
                             {"ok", "ok"},
                             {"&Sim", "&Sim"}};
    // Each row is named by its English caption, so "OK" and "&OK" stay distinct rows.
    for (const auto &row : rows)
        QTest::newRow(row[0]) << QString::fromUtf8(row[0]) << QString::fromUtf8(row[1]);
}

void TestShell::everyButtonCaption()
{
    QFETCH(QString, english);
    QFETCH(QString, shown);
    openSelectionWindow();
    // Built directly rather than through messageDlg so that one custom caption can be added; the
    // English title "Warning" is expected to show as "Atenção".
    TMessageForm box(m_window);
    box.setWindowTitle(QStringLiteral("Warning"));
    box.setText(QStringLiteral("Texto"));
    box.addButton(english, QMessageBox::AcceptRole);
    DialogAnswerer answerer;
    answerer.answer(shown);
    OFERTIX_ANSWERED(answerer, box.exec());
    // Only the added button is shown, so the dialog adds no OK of its own when it already has a
    // button.
    QCOMPARE(answerer.last().buttons, QStringList{shown});
    QCOMPARE(answerer.last().title, QStringLiteral("Atenção"));
}

// Each situation raises TMessageForm dialogs in a different way; all must be in Portuguese when
// they first appear.
void TestShell::portugueseAsTheyAppear_data()
{
    QTest::addColumn<QString>("situation");
    QTest::newRow("alone") << "alone";
    QTest::newRow("over another dialog") << "over another dialog";
    QTest::newRow("from a box being left") << "from a box being left";
    QTest::newRow("without buttons") << "without buttons";
}

void TestShell::portugueseAsTheyAppear()
{
    QFETCH(QString, situation);
    openSelectionWindow();
    // The recorder captures each dialog as it is shown, while the answerer records it only when
    // answering. Comparing what was on screen at once catches a dialog that is translated only
    // after it appears.
    AppearanceRecorder recorder;
    DialogAnswerer answerer;
    // One dialog is expected except in the nested case, which raises two.
    int expected = 1;
    if (situation == QLatin1String("alone")) {
        answerer.answer(QStringLiteral("&Não"));
        OFERTIX_ANSWERED(answerer,
                         messageDlg(QStringLiteral("Confirma?"),
                                    MsgDlgType::Confirmation,
                                    QMessageBox::Yes | QMessageBox::No,
                                    m_window));
    } else if (situation == QLatin1String("over another dialog")) {
        // The second, raised while the first waits for its answer, is answered first.
        expected = 2;
        // The second dialog is an Error with Ok and Cancel, and the first an Information with Ok,
        // so Cancelar answers the second and Ok the first.
        answerer.answer(QStringLiteral("&Cancelar"));
        answerer.answer(QStringLiteral("&Ok"));
        // A zero-delay timer fires only once the first dialog's own event loop is running, so the
        // second opens on top of it.
        QTimer::singleShot(0, m_window, [this] {
            messageDlg(QStringLiteral("Segundo"),
                       MsgDlgType::Error,
                       QMessageBox::Ok | QMessageBox::Cancel,
                       m_window);
        });
        OFERTIX_ANSWERED(
            answerer,
            messageDlg(
                QStringLiteral("Primeiro"), MsgDlgType::Information, QMessageBox::Ok, m_window));
    } else if (situation == QLatin1String("from a box being left")) {
        // Parented inside the group box so it takes part in the window's focus chain.
        auto *box = new WarnsOnLeaving;
        box->setParent(m_window->grbCaminho);
        box->show();
        box->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), box);
        answerer.answer(QStringLiteral("&Ok"));
        // Moving focus to the path box makes the warning box lose focus, so its warning opens
        // during the focus change caused by this call.
        OFERTIX_ANSWERED(answerer, m_window->edtCaminho->setFocus(Qt::TabFocusReason));
        // Deleted here so that later focus changes in the test cannot raise its warning again.
        delete box;
    } else {
        // The dialog puts in an OK button of its own as it shows.
        TMessageForm box(m_window);
        box.setWindowTitle(QStringLiteral("Information"));
        box.setText(QStringLiteral("Texto"));
        answerer.answer(QStringLiteral("&Ok"));
        OFERTIX_ANSWERED(answerer, box.exec());
    }

    QCOMPARE(recorder.shown.size(), expected);
    // Every title and every visible caption recorded must be one of these Portuguese forms; an
    // English one such as "OK" fails the test.
    const QStringList portugueseTitles = {"Confirmar", "Atenção", "Erro", "Informação"};
    const QStringList portugueseButtons = {"&Ok", "&Sim", "&Não", "&Cancelar"};
    for (const AppearanceRecorder::Shown &dialog : recorder.shown) {
        QVERIFY2(portugueseTitles.contains(dialog.title), qPrintable(dialog.title));
        QVERIFY(!dialog.buttons.isEmpty());
        for (const QString &caption : dialog.buttons)
            QVERIFY2(portugueseButtons.contains(caption), qPrintable(caption));
    }
}

void TestShell::captionsOutsideTheTableStay()
{
    openSelectionWindow();
    // "Pergunta" is not a known English title, so it is kept, while the English text "Delete
    // record?" is expected to become "Deletar registro?".
    TMessageForm box(m_window);
    box.setWindowTitle(QStringLiteral("Pergunta"));
    box.setText(QStringLiteral("Delete record?"));
    auto *plainYes = box.addButton(QStringLiteral("Yes"), QMessageBox::YesRole);
    box.addButton(QStringLiteral("No"), QMessageBox::NoRole);
    auto *ok = box.addButton(QStringLiteral("&OK"), QMessageBox::AcceptRole);
    Q_UNUSED(plainYes);

    DialogAnswerer answerer;
    answerer.answer(QStringLiteral("Yes"));
    OFERTIX_ANSWERED(answerer, box.exec());
    const DialogRecord shown = answerer.last();
    QCOMPARE(shown.title, QStringLiteral("Pergunta"));
    QCOMPARE(shown.text, QStringLiteral("Deletar registro?"));
    QVERIFY(shown.buttons.contains("Yes"));
    QVERIFY(shown.buttons.contains("No"));
    QVERIFY(shown.buttons.contains("&Ok"));
    Q_UNUSED(ok);

    // A second pass over a translated dialog changes nothing.
    box.setWindowTitle(QStringLiteral("Erro"));
    // Calling the static hook directly runs the translation pass again on the open state without a
    // new dialog; "&Ok" must not be mapped a second time.
    TFPadraoGeral::ActiveFormChange();
    QCOMPARE(ok->text(), QStringLiteral("&Ok"));
}

void TestShell::otherDialogClassesStayUntouched()
{
    openSelectionWindow();
    DialogAnswerer answerer;
    answerer.answer(QStringLiteral("OK"));
    // The shared message box is a plain QMessageBox, so its English "OK" and its own title stay as
    // they are.
    OFERTIX_ANSWERED(answerer,
                     ofertixMessageBox(QStringLiteral("Arquivo exportado com sucesso."), m_window));
    QCOMPARE(answerer.last().className, QStringLiteral("QMessageBox"));
    QCOMPARE(answerer.last().title, QStringLiteral("Ofertix"));
    QCOMPARE(answerer.last().icon, QMessageBox::Information);
    QCOMPARE(answerer.last().buttons, QStringList{"OK"});

    // Same English texts in a dialog of another class.
    QMessageBox plain(QMessageBox::Warning,
                      QStringLiteral("Confirm"),
                      QStringLiteral("Delete record?"),
                      QMessageBox::NoButton,
                      m_window);
    plain.addButton(QStringLiteral("&Yes"), QMessageBox::YesRole);
    answerer.answer(QStringLiteral("&Yes"));
    OFERTIX_ANSWERED(answerer, plain.exec());
    QCOMPARE(answerer.last().title, QStringLiteral("Confirm"));
    QCOMPARE(answerer.last().text, QStringLiteral("Delete record?"));
}

void TestShell::guardShowsUnhandledErrors()
{
    openSelectionWindow();
    DialogAnswerer answerer;
    answerer.answer(QStringLiteral("&Ok"));
    bool after = false;
    // runGuarded is expected to catch the exception, show its message in an Error dialog and
    // return normally. `after` stays false because the throw leaves the lambda before the
    // assignment.
    OFERTIX_ANSWERED(answerer, runGuarded(m_window, [&] {
                         throw std::runtime_error("Falha de leitura: ação");
                         after = true;
                     }));
    QVERIFY(!after);
    QCOMPARE(answerer.last().title, QStringLiteral("Erro"));
    QCOMPARE(answerer.last().text, QStringLiteral("Falha de leitura: ação"));
    QCOMPARE(answerer.last().icon, QMessageBox::Critical);
}

void TestShell::baseActionsNeverRunNorTakeKeys()
{
    TFInformaCaminho *w = openSelectionWindow();
    // Twelve base actions in this order; the two lists below follow the same order.
    QCOMPARE(w->actLista.size(), 12);
    const QStringList hints = {"Primeiro registro",
                               "Registro anterior",
                               "Próximo registro",
                               "Último registro",
                               "Novo registro",
                               "Excluir",
                               "Alterar",
                               "Salvar",
                               "Cancelar",
                               "",
                               "Imprimir",
                               "Fechar"};
    const QStringList keys = {"Ctrl+F",
                              "Ctrl+P",
                              "Ctrl+N",
                              "Ctrl+L",
                              "Ctrl+I",
                              "Ctrl+E",
                              "Ctrl+A",
                              "Ctrl+S",
                              "",
                              "",
                              "Ctrl+I",
                              "Ctrl+F"};
    int triggered = 0;
    for (int i = 0; i < w->actLista.size(); ++i) {
        QAction *action = w->actLista.at(i);
        QCOMPARE(action->statusTip(), hints.at(i));
        QCOMPARE(action->shortcut().toString(), keys.at(i));
        // A QAction's shortcut works only once the action is added to a widget, so actions that
        // are absent from the window's actions() cannot respond to their keys.
        QVERIFY(!w->actions().contains(action));
        // Counts any trigger of any base action; it must stay at zero through the key presses
        // below.
        connect(action, &QAction::triggered, this, [&] { ++triggered; });
    }
    // Ctrl+I is the window's own confirmation, not "Novo registro" or "Imprimir".
    DialogAnswerer answerer;
    answerer.answer(QStringLiteral("&Ok"));
    OFERTIX_ANSWERED(answerer, QTest::keyClick(w, Qt::Key_I, Qt::ControlModifier));
    QCOMPARE(answerer.last().text, QStringLiteral("O diretório do arquivo deve ser informado."));
    // Ctrl+S and Ctrl+F belong to the base actions' list, but with those actions inactive nothing
    // happens.
    QTest::keyClick(w, Qt::Key_S, Qt::ControlModifier);
    QTest::keyClick(w, Qt::Key_F, Qt::ControlModifier);
    QCOMPARE(triggered, 0);
}

void TestShell::selectionWindowLayout()
{
    TFInformaCaminho *w = openSelectionWindow();
    QCOMPARE(w->windowTitle(), QStringLiteral("Norvale - Ofertix"));
    // Exact size and geometries below, in parent coordinates, so any layout change shows up here.
    QCOMPARE(w->size(), QSize(643, 199));
    // Fixed single border, system menu and minimise only.
    QVERIFY(!(w->windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(w->windowFlags() & Qt::MSWindowsFixedSizeDialogHint);
    QVERIFY(w->windowFlags() & Qt::WindowMinimizeButtonHint);
    QCOMPARE(w->grbCaminho->title(),
             QStringLiteral("Selecione o arquivo para registrar suas propostas"));
    QCOMPARE(w->cxLabel1->text(), QStringLiteral("Arquivo:"));
    QCOMPARE(w->edtCaminho->geometry(), QRect(68, 99, 524, 21));
    QCOMPARE(w->bbtCaminho->geometry(), QRect(593, 97, 23, 23));
    QCOMPARE(w->bbtConfirmar->geometry(), QRect(278, 126, 36, 36));
    QCOMPARE(w->bbtSair->geometry(), QRect(320, 127, 36, 36));
    QCOMPARE(w->edtCaminho->accessibleName(), QStringLiteral("Arquivo:"));
    QCOMPARE(w->bbtConfirmar->accessibleName(), QStringLiteral("Importar"));
    QCOMPARE(w->bbtSair->accessibleName(), QStringLiteral("Sair"));
    QCOMPARE(w->bbtCaminho->accessibleName(), QStringLiteral("Diretório"));
    QCOMPARE(w->ActImportar->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_I));
    QCOMPARE(w->ActSair->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F4));
    QCOMPARE(w->actBuscarDestino->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_D));
    QVERIFY(!w->ActImportar->icon().isNull());
    // The version text is looked for among all status-bar labels, whatever their order.
    const auto panels = w->dxStatusBar1->findChildren<QLabel *>();
    QStringList texts;
    for (QLabel *panel : panels)
        texts << panel->text();
    QVERIFY(texts.contains(QStringLiteral("Versão 9.11.2.1")));
    QCOMPARE(w->dxStatusBar1->height(), 21);
}

void TestShell::focusStartsOnBrowseAndEnterMovesOn()
{
    TFInformaCaminho *w = openSelectionWindow();
    // QTRY because focus settles only after the window has become active.
    QTRY_COMPARE(QApplication::focusWidget(), w->bbtCaminho);
    // Tab order: confirm, exit, path, browse.
    QTest::keyClick(w->bbtCaminho, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), w->bbtConfirmar);
    // Return on the confirm button moves focus on instead of clicking it; otherwise the empty path
    // would raise a dialog that nothing here answers.
    QTest::keyClick(w->bbtConfirmar, Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), w->bbtSair);
    // Enter (the keypad key) behaves like Return.
    QTest::keyClick(w->bbtSair, Qt::Key_Enter);
    QCOMPARE(QApplication::focusWidget(), w->edtCaminho);
    QTest::keyClicks(w->edtCaminho, QStringLiteral("abc"));
    // From the path box, Return wraps back to the browse button and keeps the typed text.
    QTest::keyClick(w->edtCaminho, Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), w->bbtCaminho);
    QCOMPARE(w->edtCaminho->text(), QStringLiteral("abc"));
}

void TestShell::confirmationRefuses_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("buttons");
    QTest::addColumn<QString>("press");

    // Only the empty-path message offers Cancel; the not-found message offers Ok alone.
    const QStringList okCancel = {"&Ok", "&Cancelar"};
    QTest::newRow("empty, ok") << ""
                               << "O diretório do arquivo deve ser informado." << okCancel << "&Ok";
    QTest::newRow("empty, cancel")
        << ""
        << "O diretório do arquivo deve ser informado." << okCancel << "&Cancelar";
    // Blanks are not treated as empty: "   " counts as a path and is reported as not found.
    QTest::newRow("blanks") << "   "
                            << "O arquivo informado não foi encontrado." << QStringList{"&Ok"}
                            << "&Ok";
    // An existing folder gets the same not-found message here, unlike the folder message given for
    // a command-line argument.
    QTest::newRow("folder") << QDir::tempPath() << "O arquivo informado não foi encontrado."
                            << QStringList{"&Ok"} << "&Ok";
    QTest::newRow("missing") << "/nao/existe/PROPOSTA.TXT"
                             << "O arquivo informado não foi encontrado." << QStringList{"&Ok"}
                             << "&Ok";
}

void TestShell::confirmationRefuses()
{
    QFETCH(QString, path);
    QFETCH(QString, message);
    QFETCH(QStringList, buttons);
    QFETCH(QString, press);

    TFInformaCaminho *w = openSelectionWindow();
    w->edtCaminho->setText(path);
    w->edtCaminho->setFocus();
    DialogAnswerer answerer;
    answerer.answer(press);
    OFERTIX_ANSWERED(answerer, QTest::keyClick(w, Qt::Key_I, Qt::ControlModifier));
    // Exactly one dialog: a refusal does not chain into any other message.
    QCOMPARE(answerer.records.size(), 1);
    QCOMPARE(answerer.last().title, QStringLiteral("Informação"));
    QCOMPARE(answerer.last().text, message);
    QCOMPARE(answerer.last().icon, QMessageBox::Information);
    QStringList shown = answerer.last().buttons;
    QCOMPARE(shown.size(), buttons.size());
    for (const QString &b : buttons)
        QVERIFY(shown.contains(b));
    // No entry window opens on any refusal.
    QVERIFY(!entryWindow());
    // Focus goes back to the path box, and its text is kept exactly, blanks included.
    QTRY_COMPARE(QApplication::focusWidget(), w->edtCaminho);
    QCOMPARE(w->edtCaminho->text(), path);
}

void TestShell::confirmationOpensEntryWindowModally()
{
    const QString path = m_dir.filePath(QStringLiteral("PROPOSTA.TXT"));
    // A copy of the fixture, so the test works on its own file in the temporary folder.
    writeFile(path, readFile(fixturePath(QStringLiteral("proposta_valor.txt"))));
    TFInformaCaminho *w = openSelectionWindow();
    // Typed with a trailing blank: kept exactly as typed.
    w->edtCaminho->setText(path);
    w->bbtConfirmar->setFocus();

    // The second round checks that the same file opens again after the entry window is closed.
    for (int round = 0; round < 2; ++round) {
        bool modal = false;
        QString pathSeen;
        // Set up before the key, because the key press returns only after the entry window has
        // closed.
        closeEntryWindowWhenShown(&modal, &pathSeen);
        QTest::keyClick(w, Qt::Key_I, Qt::ControlModifier);
        QVERIFY(modal);
        QCOMPARE(pathSeen, path);
        QVERIFY(!entryWindow());
        // Closing the entry window leaves the selection window alive.
        QVERIFY(m_window);
        QTRY_VERIFY(w->isActiveWindow());
        // Focus returns to the button that was focused before the entry window opened.
        QTRY_COMPARE(QApplication::focusWidget(), w->bbtConfirmar);
        // Not saved: the box still names the file.
        QCOMPARE(w->edtCaminho->text(), path);
    }
}

void TestShell::dialogsStillTranslatedAfterEntryWindowClosed()
{
    const QString path = m_dir.filePath(QStringLiteral("OUTRA.TXT"));
    writeFile(path, readFile(fixturePath(QStringLiteral("proposta_valor.txt"))));
    TFInformaCaminho *w = openSelectionWindow();
    w->edtCaminho->setText(path);
    bool modal = false;
    QString pathSeen;
    // Opened and closed once, so the check below runs after an entry window has existed.
    closeEntryWindowWhenShown(&modal, &pathSeen);
    QTest::keyClick(w, Qt::Key_I, Qt::ControlModifier);
    QVERIFY(!entryWindow());
    QTRY_VERIFY(w->isActiveWindow());

    w->edtCaminho->clear();
    DialogAnswerer answerer;
    answerer.answer(QStringLiteral("&Cancelar"));
    // The empty path gives the Ok/Cancel message; its title must still be the Portuguese one.
    OFERTIX_ANSWERED(answerer, QTest::keyClick(w, Qt::Key_I, Qt::ControlModifier));
    QCOMPARE(answerer.last().title, QStringLiteral("Informação"));
}

// A body's new file saved under the participant's document: the box names the file as it is
// now, and Ctrl+I opens it again.
void TestShell::renamedBySavingOpensAgain()
{
    // The typed name and the name after saving differ only in the digits the document box
    // receives.
    const QString typed = m_dir.filePath(QStringLiteral("PROPOSTA_00000000000000.TXT"));
    const QString renamed = m_dir.filePath(QStringLiteral("PROPOSTA_11222333000181.TXT"));
    // A participant not yet identified, no dates and no prices.
    writeFile(typed, readFile(fixturePath(QStringLiteral("planilha_proposta.txt"))));
    TFInformaCaminho *w = openSelectionWindow();
    // Native separators so the comparison with the renamed path below uses the same form.
    w->edtCaminho->setText(QDir::toNativeSeparators(typed));

    DialogAnswerer answerer;
    QStringList problems;
    bool saved = false;
    whenEntryWindowShown([&](TFLancamentoProposta *entry) {
        // part finds the entry window's child by its object name.
        auto *document = part<QLineEdit>(entry, "edtCpfCnpj");
        document->setFocus();
        // home(false) puts the cursor at the start without selecting, so the digits are typed from
        // there.
        document->home(false);
        typeText(document, QStringLiteral("11222333000181"));
        // Moving focus away makes the document box lose focus, as a user leaving it would.
        part<QLineEdit>(entry, "edtEndereco")->setFocus();
        // The dates and the prices are asked about, then the file is written.
        for (const char *answer : {"&Sim", "&Sim", "&Sim", "OK"})
            answerer.answer(QString::fromUtf8(answer));
        // A dialog nobody expected fails the test instead of holding the run.
        QTimer watchdog;
        // After 20 s, any modal still open is recorded with the answers given so far and then
        // closed, so the Ctrl+S press can return.
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, [&problems, &answerer] {
            if (QWidget *modal = QApplication::activeModalWidget()) {
                problems << QStringLiteral("left open: ") + modal->windowTitle();
                for (const DialogRecord &record : answerer.records)
                    problems << QStringLiteral("answered: ") + record.text;
                modal->close();
            }
        });
        watchdog.start(20000);
        // Returns once the save, with all its questions, has finished, or once the watchdog has
        // closed what was left open.
        QTest::keyClick(entry, Qt::Key_S, Qt::ControlModifier);
        watchdog.stop();
        if (!answerer.waitDone())
            problems << QStringLiteral("the save's questions were not all asked");
        problems << answerer.errors;
        // A session that is no longer modified means the file was written.
        saved = !entry->session().isModified();
        QTest::keyClick(entry, Qt::Key_F4, Qt::ControlModifier);
    });
    QTest::keyClick(w, Qt::Key_I, Qt::ControlModifier);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    QVERIFY(saved);
    QCOMPARE(answerer.last().text, QStringLiteral("Arquivo exportado com sucesso."));
    QTRY_VERIFY(!entryWindow());
    // The file under the typed name is gone and only the renamed one exists; the path box names
    // the new file.
    QVERIFY(!QFile::exists(typed));
    QVERIFY(QFile::exists(renamed));
    QCOMPARE(w->edtCaminho->text(), QDir::toNativeSeparators(renamed));

    QTRY_VERIFY(w->isActiveWindow());
    bool modal = false;
    QString pathSeen;
    QStringList messages;
    // Any message collected here means the renamed file was refused instead of opened.
    closeEntryWindowWhenShown(&modal, &pathSeen, &messages);
    QTest::keyClick(w, Qt::Key_I, Qt::ControlModifier);
    QVERIFY2(messages.isEmpty(), qPrintable(messages.join(QLatin1Char('\n'))));
    QCOMPARE(pathSeen, QDir::toNativeSeparators(renamed));
    QTRY_VERIFY(!entryWindow());
}

void TestShell::browseFillsPathAndCancelKeepsIt()
{
    const QString path = m_dir.filePath(QStringLiteral("LICITACAO.TXT"));
    writeFile(path, readFile(fixturePath(QStringLiteral("proposta_valor.txt"))));
    TFInformaCaminho *w = openSelectionWindow();
    w->edtCaminho->setText(QStringLiteral("antes"));

    DialogAnswerer answerer;
    // A null answer cancels the file dialog, so the earlier text "antes" stays in the box.
    answerer.answerFile(QString());
    OFERTIX_ANSWERED(answerer, QTest::keyClick(w, Qt::Key_D, Qt::ControlModifier));
    QCOMPARE(w->edtCaminho->text(), QStringLiteral("antes"));
    QCOMPARE(answerer.last().className, QStringLiteral("QFileDialog"));
    // The dialog's record text includes its name filter, which must offer text files.
    QVERIFY(answerer.last().text.contains(QStringLiteral("Arquivos de Texto (*.TXT")));
    QCOMPARE(w->otdCaminho->defaultSuffix(), QStringLiteral("TXT"));

    // Choosing a file puts its path, in native form, into the box.
    answerer.answerFile(path);
    OFERTIX_ANSWERED(answerer, QTest::keyClick(w, Qt::Key_D, Qt::ControlModifier));
    QCOMPARE(w->edtCaminho->text(), QDir::toNativeSeparators(path));
}

// The path typed into the file dialog, letter by letter, as its completer offers names, and
// Enter: nothing of the dialog stays to take the next key.
void TestShell::typedPathLeavesNoPopup()
{
    const QString path = m_dir.filePath(QStringLiteral("LICITACAO.TXT"));
    writeFile(path, readFile(fixturePath(QStringLiteral("proposta_valor.txt"))));
    // A second name that starts the same way gives the completer more than one match while the
    // path is typed.
    writeFile(m_dir.filePath(QStringLiteral("LICITACAO_2.TXT")), "x");
    TFInformaCaminho *w = openSelectionWindow();

    bool typed = false;
    QTimer poll;
    poll.setInterval(10);
    // Runs inside the file dialog's modal loop, started by the Ctrl+D press below; it acts once
    // the dialog is active and stops itself so it runs only once.
    connect(&poll, &QTimer::timeout, this, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isActiveWindow())
            return;
        poll.stop();
        auto *nameBox = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        nameBox->setFocus();
        typeText(nullptr, path);
        // The folder's names come in the background; the list of matches follows them.
        QTest::qWait(300);
        typed = true;
        // A list open takes the keys, as it does from the keyboard.
        QWidget *popup = QApplication::activePopupWidget();
        // If a completer list is open it receives Return, as it would from the keyboard; otherwise
        // the focused widget does.
        QTest::keyClick(popup ? popup : QApplication::focusWidget(), Qt::Key_Return);
        // If Return did not accept the dialog, rejecting it lets the key press return, and the
        // path check below then fails.
        if (dialog->isVisible())
            dialog->reject();
    });
    poll.start();
    QTest::keyClick(w, Qt::Key_D, Qt::ControlModifier);
    QVERIFY(typed);
    QCOMPARE(w->edtCaminho->text(), QDir::toNativeSeparators(path));
    // Waits so that any popup opened late would have appeared before the check.
    QTest::qWait(300);
    QCOMPARE(QApplication::activePopupWidget(), nullptr);
    QTRY_VERIFY(w->isActiveWindow());
}

void TestShell::exitActionClosesTheProgram()
{
    TFInformaCaminho *w = openSelectionWindow();
    // Closing the only window then quits, which is why the test only checks that the window is
    // gone.
    QVERIFY(qApp->quitOnLastWindowClosed());
    QTest::keyClick(w, Qt::Key_F4, Qt::ControlModifier);
    // Destroyed on close; as the only window, closing it ends the program.
    QTRY_VERIFY(!m_window);
}

void TestShell::commandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<CommandLine::Action>("action");
    // A null QString means no file was named, while an empty one means an empty argument was
    // given: the "empty file name" row expects "" as a present file.
    QTest::addColumn<QString>("file"); // null: no file named
    QTest::addColumn<QString>("error");

    using A = CommandLine::Action;
    const QString none;
    QTest::newRow("nothing") << QStringList{} << A::Run << none << none;
    QTest::newRow("file") << QStringList{"PROPOSTA.TXT"} << A::Run << "PROPOSTA.TXT" << none;
    QTest::newRow("empty file name") << QStringList{""} << A::Run << "" << none;
    // "--" ends the options, so the next argument is a file even though it starts with "-".
    QTest::newRow("file after --")
        << QStringList{"--", "-PROPOSTA.TXT"} << A::Run << "-PROPOSTA.TXT" << none;
    QTest::newRow("--help") << QStringList{"--help"} << A::Help << none << none;
    // Help wins even when a file is also named, and no file is reported.
    QTest::newRow("-h with a file") << QStringList{"-h", "P.TXT"} << A::Help << none << none;
    QTest::newRow("--version") << QStringList{"--version"} << A::Version << none << none;
    QTest::newRow("-v") << QStringList{"-v"} << A::Version << none << none;
    // The error names only the option, without the part after "=".
    QTest::newRow("unknown long") << QStringList{"--abrir=P.TXT"} << A::Error << none
                                  << "opção desconhecida: --abrir";
    // An unknown option is an error even after a file argument.
    QTest::newRow("unknown short")
        << QStringList{"P.TXT", "-x"} << A::Error << none << "opção desconhecida: -x";
    QTest::newRow("two files") << QStringList{"A.TXT", "B.TXT"} << A::Error << none
                               << "informe um único arquivo de proposta.";
    QTest::newRow("--importar-historico without its folder")
        << QStringList{"--importar-historico"} << A::Error << none
        << "informe a pasta das propostas depois de --importar-historico.";
    QTest::newRow("--importar-historico with a file")
        << QStringList{"--importar-historico", "propostas", "P.TXT"} << A::Error << none
        << "informe uma única pasta para importar, sem arquivo de proposta.";
}

void TestShell::commandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(CommandLine::Action, action);
    QFETCH(QString, file);
    QFETCH(QString, error);

    // The program name is put first, as it would arrive as the first element of argv.
    const CommandLine parsed = parseCommandLine(QStringList{"ofertix"} + arguments);
    QCOMPARE(parsed.action, action);
    // has_value is compared with isNull, so a row with "" expects a file that is present but
    // empty.
    QCOMPARE(parsed.file.has_value(), !file.isNull());
    if (parsed.file)
        QCOMPARE(*parsed.file, file);
    QCOMPARE(parsed.error, error);
}

void TestShell::commandLineImportHistory_data()
{
    QTest::addColumn<QStringList>("arguments");
    // Three accepted spellings; the folder's embedded space stays within one argument in each.
    QTest::newRow("--importar-historico PASTA")
        << QStringList{"--importar-historico", "/srv/propostas antigas"};
    QTest::newRow("--importar-historico=PASTA")
        << QStringList{"--importar-historico=/srv/propostas antigas"};
    QTest::newRow("-importar-historico PASTA")
        << QStringList{"-importar-historico", "/srv/propostas antigas"};
}

void TestShell::commandLineImportHistory()
{
    QFETCH(QStringList, arguments);
    const CommandLine parsed = parseCommandLine(QStringList{"ofertix"} + arguments);
    QCOMPARE(parsed.action, CommandLine::Action::ImportHistory);
    QCOMPARE(parsed.historyFolder, QStringLiteral("/srv/propostas antigas"));
    QVERIFY(!parsed.file);
}

void TestShell::fileArgumentRefused_data()
{
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("message");

    // Each row gives the argument, what the path box must show afterwards, and the message
    // expected.
    QTest::newRow("empty") << ""
                           << ""
                           << "O diretório do arquivo deve ser informado.";
    // The box shows the absolute form of the argument, in native separators.
    QTest::newRow("missing, absolute")
        << "/nao/existe/PROPOSTA.TXT"
        // Windows adds the current drive.
        << QDir::toNativeSeparators(
               QFileInfo(QStringLiteral("/nao/existe/PROPOSTA.TXT")).absoluteFilePath())
        << "O arquivo informado não foi encontrado.";
    // A relative argument is resolved against the current folder before it is shown.
    QTest::newRow("missing, relative")
        << "NAO_EXISTE.TXT"
        << QDir::toNativeSeparators(QDir::current().absoluteFilePath("NAO_EXISTE.TXT"))
        << "O arquivo informado não foi encontrado.";
    // There, but no file to open: named for what it is.
    const QString folder = QDir::toNativeSeparators(m_dir.path());
    // The message names the folder in native form and ends with a period.
    QTest::newRow("folder") << m_dir.path() << folder
                            << "O caminho informado é uma pasta, não um arquivo: " + folder + ".";
#ifdef Q_OS_UNIX
    // Created in the data function so the path exists when the row runs; any earlier pipe is
    // removed first so mkfifo does not fail because the name already exists.
    const QString fifo = m_dir.filePath(QStringLiteral("fila"));
    QFile::remove(fifo);
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QTest::newRow("named pipe") << fifo << fifo
                                << "O caminho informado é um pipe nomeado (FIFO), não um arquivo: "
                                       + fifo + ".";
    // A device node exists but is refused with its own message.
    QTest::newRow("device") << "/dev/null"
                            << "/dev/null"
                            << "O caminho informado é um dispositivo, não um arquivo: /dev/null.";
#endif
}

// `ofertix FILE` goes through the window's own confirmation: its checks, its messages.
void TestShell::fileArgumentRefused()
{
    QFETCH(QString, argument);
    QFETCH(QString, shown);
    QFETCH(QString, message);

    TFInformaCaminho *w = openSelectionWindow();
    DialogAnswerer answerer;
    answerer.answer(QStringLiteral("&Ok"));
    // Runs the same checks as Ctrl+I, with the argument placed in the box first.
    OFERTIX_ANSWERED(answerer, w->openFromCommandLine(argument));
    // Exactly one dialog, of the translated class with the Information title.
    QCOMPARE(answerer.records.size(), 1);
    QCOMPARE(answerer.last().className, QStringLiteral("TMessageForm"));
    QCOMPARE(answerer.last().title, QStringLiteral("Informação"));
    QCOMPARE(answerer.last().text, message);
    QCOMPARE(w->edtCaminho->text(), shown);
    QVERIFY(!entryWindow());
    // A refused argument leaves the selection window open and visible.
    QVERIFY(m_window && m_window->isVisible());
}

void TestShell::fileArgumentOpensEntryWindow()
{
    const QString path = m_dir.filePath(QStringLiteral("ARGUMENTO.TXT"));
    writeFile(path, readFile(fixturePath(QStringLiteral("proposta_valor.txt"))));
    // The current folder is saved so that it can be restored right after the call below.
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(m_dir.path()));
    TFInformaCaminho *w = openSelectionWindow();

    bool modal = false;
    QString pathSeen;
    // Set up before the call, in case it waits for the entry window to close.
    closeEntryWindowWhenShown(&modal, &pathSeen);
    // Named relative to the folder the program starts in, as on a command line.
    w->openFromCommandLine(QStringLiteral("ARGUMENTO.TXT"));
    // Restored as soon as the call returns, so later tests see the previous current folder.
    QDir::setCurrent(previous);
    QTRY_VERIFY(modal);
    QTRY_VERIFY(!entryWindow());
    // The folder as the system names it (the temporary folder may be reached through a link).
    const QString full = QDir::toNativeSeparators(QFileInfo(path).canonicalFilePath());
    QCOMPARE(pathSeen, full);
    QCOMPARE(w->edtCaminho->text(), full);
    QTRY_VERIFY(w->isActiveWindow());
}

OFERTIX_TEST_MAIN(TestShell)
#include "tst_shell.moc"
