#pragma once

#include <QIcon>
#include <QList>
#include <QWidget>

class QAction;
class QEventLoop;

// Base of every window of the program: the shared icon list, the standard record actions,
// destruction on close, and the program-wide hook that puts the standard message dialogs
// into Portuguese.
class TFPadraoGeral : public QWidget
{
    Q_OBJECT
public:
    explicit TFPadraoGeral(QWidget *parent = nullptr);
    ~TFPadraoGeral() override;

    // The shared 32 x 32 icons, by index: 0 first, 1 previous, 2 next, 3 last, 4 new,
    // 5 delete, 6 edit, 7 save, 8 cancel, 9 query, 12 close, 13 print, 16 import,
    // 17 browse.
    static const QList<QIcon> &imgCadastro();
    static QIcon programIcon();

    // Shows the window modally and returns when it closes. The caller destroys it.
    void showModal();

    // Runs whenever the program's active window changes: translates the captions of a
    // standard message dialog.
    static void ActiveFormChange();
    // Puts the English title, button captions and "Delete record?" of a standard message
    // dialog (class name "TMessageForm") into Portuguese; other windows are left alone. The
    // hook runs it on every such dialog as it is shown and again when it is activated.
    static void translateMessageForm(QWidget *form);

    // The standard record actions. They carry hints, shortcuts and icons but are never
    // added to a window, so they never run and never take a key from the window's own.
    QList<QAction *> actLista;
    QAction *actPrimeiro = nullptr;
    QAction *actAnterior = nullptr;
    QAction *actProximo = nullptr;
    QAction *actUltimo = nullptr;
    QAction *actNovo = nullptr;
    QAction *actExcluir = nullptr;
    QAction *actAlterar = nullptr;
    QAction *actConfirmar = nullptr;
    QAction *actCancelar = nullptr;
    QAction *actConsultar = nullptr;
    QAction *actImprimir = nullptr;
    QAction *actFechar = nullptr;

protected:
    void FormCreate();
    // The program's caption; fixed single border, system menu and minimise only, centred on
    // the screen.
    void setFixedWindow(const QSize &clientArea);
    void closeEvent(QCloseEvent *event) override;

    // An action of the window's own, added to it so that its shortcut works while the window
    // is active; the caller connects its handler. makeCommand (widgets/Commands.h) does the
    // same and runs the handler in the command guard: new commands use it.
    QAction *addWindowAction(const QString &name,
                             const QString &hint,
                             const QKeySequence &shortcut,
                             const QIcon &icon);

private:
    QEventLoop *m_modalLoop = nullptr;
};
