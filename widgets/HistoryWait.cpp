#include "widgets/HistoryWait.h"

#include "session/HistoryService.h"

#include <QEventLoop>
#include <QPointer>
#include <QProgressDialog>
#include <QTimer>

bool awaitHistory(HistoryService &service,
                  quint64 request,
                  const bool &answered,
                  QProgressDialog &progress)
{
    QEventLoop loop;
    const auto connection
        = QObject::connect(&service, &HistoryService::idle, &loop, &QEventLoop::quit);
    QObject::connect(&progress, &QProgressDialog::canceled, &loop, &QEventLoop::quit);
    // Closed by its title bar or Esc: cancelled as by its button.
    QObject::connect(&progress, &QDialog::rejected, &loop, &QEventLoop::quit);
    // The answer quits the loop through a check now and then as well: a request answered
    // while others wait behind it leaves the service busy.
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (answered)
            loop.quit();
    });
    check.start(20);
    QTimer showing;
    showing.setSingleShot(true);
    QObject::connect(&showing, &QTimer::timeout, &loop, [&] {
        if (!answered)
            progress.show();
        loop.quit();
    });
    showing.start(500);
    if (!answered && service.isPending(request))
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (!answered && service.isPending(request) && !progress.wasCanceled() && progress.isVisible())
        loop.exec();
    QObject::disconnect(connection);
    const bool cancelled = !answered;
    // Its own timer would show it a moment later, over whatever opens next (the preview of
    // an answer that came within half a second).
    progress.reset();
    progress.hide();
    if (!cancelled)
        return true;
    service.cancel(request);
    return false;
}
