#include "widgets/PadraoGeral.h"

#include "widgets/Commands.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

// Resources of a static library must be registered by hand.
static void initIconResources()
{
    Q_INIT_RESOURCE(icons);
}

namespace {

struct Caption
{
    const char *english;
    const char *portuguese;
};

// Compared top to bottom; the first exact match wins.
const Caption buttonCaptions[] = {
    {"&OK", "&Ok"},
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
};

const Caption titleCaptions[] = {
    {"Confirm", "Confirmar"},
    {"Warning", "Atenção"},
    {"Error", "Erro"},
    {"Information", "Informação"},
};

template<size_t N>
bool translate(const Caption (&table)[N], const QString &english, QString *portuguese)
{
    for (const Caption &row : table) {
        if (english == QLatin1String(row.english)) {
            *portuguese = QString::fromUtf8(row.portuguese);
            return true;
        }
    }
    return false;
}

bool isMessageForm(const QWidget *window)
{
    return window && qstrcmp(window->metaObject()->className(), "TMessageForm") == 0;
}

void translateButton(QPushButton *button)
{
    QString portuguese;
    if (translate(buttonCaptions, button->text(), &portuguese))
        button->setText(portuguese);
}

// Watches, for the whole program, standard message dialogs being shown and windows being
// activated; one instance, whichever window installs it. A dialog is put into Portuguese
// as it is shown, before it reaches the screen, so that it never appears in English: its
// activation may come late or not at all (a dialog raised over another one, or from a box
// being left). Activation translates it again, for captions changed while it is open.
class ActiveFormHook : public QObject
{
public:
    using QObject::QObject;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!watched->isWidgetType())
            return false;
        auto *widget = static_cast<QWidget *>(watched);
        switch (event->type()) {
        case QEvent::Show:
            if (widget->isWindow()) {
                TFPadraoGeral::translateMessageForm(widget);
            } else if (auto *button = qobject_cast<QPushButton *>(widget)) {
                // A button put in as the dialog shows (its own OK when it was given none).
                if (isMessageForm(button->window()))
                    translateButton(button);
            }
            break;
        case QEvent::WindowActivate:
            if (widget->isWindow())
                TFPadraoGeral::ActiveFormChange();
            break;
        default:
            break;
        }
        return false;
    }
};

ActiveFormHook *activeFormHook = nullptr;

QAction *makeListAction(
    QObject *owner, const char *name, const QString &hint, const QKeySequence &shortcut, int icon)
{
    auto *action = new QAction(QString::fromLatin1(name), owner);
    action->setObjectName(QString::fromLatin1(name));
    action->setToolTip(hint);
    action->setStatusTip(hint);
    action->setShortcut(shortcut);
    action->setIcon(TFPadraoGeral::imgCadastro().value(icon));
    return action;
}

} // namespace

TFPadraoGeral::TFPadraoGeral(QWidget *parent)
    : QWidget(parent, Qt::Window)
{
    setAttribute(Qt::WA_DeleteOnClose);
    // Tahoma where it exists; elsewhere a face of about its width, so that captions fit the
    // fixed layouts (fontconfig's default substitute is much wider).
    QFont font;
    font.setFamilies(
        {QStringLiteral("Tahoma"), QStringLiteral("Liberation Sans"), QStringLiteral("Arial")});
    font.setPointSize(8);
    setFont(font);
    setWindowIcon(programIcon());

    const QKeySequence none;
    actPrimeiro
        = makeListAction(this, "actPrimeiro", "Primeiro registro", QKeySequence("Ctrl+F"), 0);
    actAnterior
        = makeListAction(this, "actAnterior", "Registro anterior", QKeySequence("Ctrl+P"), 1);
    actProximo = makeListAction(this, "actProximo", "Próximo registro", QKeySequence("Ctrl+N"), 2);
    actUltimo = makeListAction(this, "actUltimo", "Último registro", QKeySequence("Ctrl+L"), 3);
    actNovo = makeListAction(this, "actNovo", "Novo registro", QKeySequence("Ctrl+I"), 4);
    actExcluir = makeListAction(this, "actExcluir", "Excluir", QKeySequence("Ctrl+E"), 5);
    actAlterar = makeListAction(this, "actAlterar", "Alterar", QKeySequence("Ctrl+A"), 6);
    actConfirmar = makeListAction(this, "actConfirmar", "Salvar", QKeySequence("Ctrl+S"), 7);
    actCancelar = makeListAction(this, "actCancelar", "Cancelar", none, 8);
    actConsultar = makeListAction(this, "actConsultar", QString(), none, 9);
    actImprimir = makeListAction(this, "actImprimir", "Imprimir", QKeySequence("Ctrl+I"), 13);
    actFechar = makeListAction(this, "actFechar", "Fechar", QKeySequence("Ctrl+F"), 12);
    actLista = {actPrimeiro,
                actAnterior,
                actProximo,
                actUltimo,
                actNovo,
                actExcluir,
                actAlterar,
                actConfirmar,
                actCancelar,
                actConsultar,
                actImprimir,
                actFechar};

    FormCreate();
}

TFPadraoGeral::~TFPadraoGeral() = default;

const QList<QIcon> &TFPadraoGeral::imgCadastro()
{
    static const QList<QIcon> icons = [] {
        initIconResources();
        QList<QIcon> list;
        for (int i = 0; i < 18; ++i)
            list.append(
                QIcon(QStringLiteral(":/icons/cadastro_%1.png").arg(i, 2, 10, QLatin1Char('0'))));
        return list;
    }();
    return icons;
}

QIcon TFPadraoGeral::programIcon()
{
    imgCadastro();
    return QIcon(QStringLiteral(":/icons/ofertix.png"));
}

void TFPadraoGeral::FormCreate()
{
    // One hook for the whole program; it stays after the window that installed it is gone.
    if (!activeFormHook) {
        activeFormHook = new ActiveFormHook(qApp);
        qApp->installEventFilter(activeFormHook);
    }
}

void TFPadraoGeral::setFixedWindow(const QSize &clientArea)
{
    // Every window of the program carries the same caption.
    setWindowTitle(QStringLiteral("Norvale - Ofertix"));
    // A fixed frame: without it Windows gives the window a sizing border, and a maximise
    // button to any window whose largest size it does not know yet.
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint
                   | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                   | Qt::WindowCloseButtonHint);
    setFixedSize(clientArea);
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(), clientArea);
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

void TFPadraoGeral::ActiveFormChange()
{
    translateMessageForm(QApplication::activeWindow());
}

void TFPadraoGeral::translateMessageForm(QWidget *form)
{
    if (!isMessageForm(form))
        return;
    for (QObject *child : form->findChildren<QObject *>()) {
        if (auto *button = qobject_cast<QPushButton *>(child))
            translateButton(button);
        if (auto *label = qobject_cast<QLabel *>(child)) {
            if (label->text() == QLatin1String("Delete record?"))
                label->setText(QStringLiteral("Deletar registro?"));
        }
    }
    QString portuguese;
    if (translate(titleCaptions, form->windowTitle(), &portuguese))
        form->setWindowTitle(portuguese);
}

void TFPadraoGeral::showModal()
{
    QEventLoop loop;
    m_modalLoop = &loop;
    setWindowModality(Qt::ApplicationModal);
    // The caller destroys a modally shown window once the showing returns.
    setAttribute(Qt::WA_DeleteOnClose, false);
    show();
    loop.exec(QEventLoop::DialogExec);
    m_modalLoop = nullptr;
}

void TFPadraoGeral::closeEvent(QCloseEvent *event)
{
    QWidget::closeEvent(event);
    if (event->isAccepted() && m_modalLoop) {
        hide();
        m_modalLoop->quit();
    }
}

QAction *TFPadraoGeral::addWindowAction(const QString &name,
                                        const QString &hint,
                                        const QKeySequence &shortcut,
                                        const QIcon &icon)
{
    const QByteArray objectName = name.toLatin1();
    QList<QKeySequence> keys;
    if (!shortcut.isEmpty())
        keys.append(shortcut);
    return makeCommand(this, {objectName.constData(), hint, keys, icon}, {});
}
