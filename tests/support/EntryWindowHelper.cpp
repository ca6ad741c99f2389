#include "EntryWindowHelper.h"

#include "DialogAnswerer.h"
#include "Fixtures.h"
#include "entry/LancamentoProposta.h"
#include "proposal/ProposalVariables.h"

#include <QtTest/QTest>

namespace TestSupport {

TFLancamentoProposta *openEntryWindow(const QString &path,
                                      const QByteArray &contents,
                                      DialogAnswerer *answerer)
{
    writeFile(path, contents);
    gStrCaminhoArquivo = path;
    auto *window = new TFLancamentoProposta;
    window->show();
    if (!QTest::qWaitForWindowActive(window))
        qWarning("entry window did not become active");
    if (answerer)
        answerer->waitDone();
    if (!QTest::qWaitFor([window] { return window->isLoaded(); }))
        qWarning("entry window did not load");
    return window;
}

} // namespace TestSupport
