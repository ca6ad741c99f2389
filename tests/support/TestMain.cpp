#include "TestMain.h"

#include "CoreTestMain.h"

#include <QApplication>
#include <QEvent>
#include <QLocale>
#include <QStandardPaths>
#include <QTimer>
#include <QWidget>

#include <cstdlib>

namespace TestSupport {

void prepareEnvironment()
{
    // Headless, unless the run names a platform (the Windows build's tests under Wine use
    // the Windows one: it has the fonts).
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    prepareCoreEnvironment();
    // What the program keeps in the user's folders (the recovery journals) goes to the
    // tests' own folders instead.
    QStandardPaths::setTestModeEnabled(true);
}

namespace {

class WindowManagerStandIn : public QObject
{
public:
    using QObject::QObject;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Hide && watched->isWidgetType()
            && static_cast<QWidget *>(watched)->isWindow()) {
            // Activate what a window manager would: the modal window still shown, or else
            // the last visible top-level window.
            QTimer::singleShot(0, qApp, [] {
                if (QApplication::activeWindow())
                    return;
                QWidget *next = QApplication::activeModalWidget();
                if (!next) {
                    const QWidgetList windows = QApplication::topLevelWidgets();
                    for (QWidget *w : windows) {
                        if (w->isVisible() && w->windowType() != Qt::ToolTip
                            && w->windowType() != Qt::Popup)
                            next = w;
                    }
                }
                if (next)
                    next->activateWindow();
            });
        }
        return false;
    }
};

} // namespace

void installWindowManagerStandIn()
{
    qApp->installEventFilter(new WindowManagerStandIn(qApp));
}

} // namespace TestSupport
