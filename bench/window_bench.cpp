// Times the entry window's own work on a large lot: opening it (filter, totals worked out,
// the grid re-read and painted), committing one edited cell (the item's total, the footer
// with the whole proposal's total and count, the repaint), and "Localizar item": the index
// built as the find box takes the focus, then Enter going to the next match (in another lot
// when it is there, the grid shown and painted) or finding none. Runs headless.
//
//   ofertix_window_bench [ITEMS]    (default 50000; the largest generated lot is timed)

#include "ProposalGenerator.h"
#include "entry/LancamentoProposta.h"
#include "proposal/ItemsGridModel.h"
#include "session/ProposalSession.h"
#include "widgets/ItemFindBox.h"
#include "widgets/ItemsGrid.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLocale>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double median(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

// Lets the window finish what the change asked for: the events it posted handled and the
// parts it marked for repainting painted (QWidget::update is deferred to an UpdateRequest).
void settle()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    QApplication app(argc, argv);
    const int itemCount = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 50000;

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("PROPOSTA.TXT"));
    GeneratorOptions options;
    options.itemCount = itemCount;
    generateProposalFile(options, path);

    TFLancamentoProposta window(path);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        std::fprintf(stderr, "the window was not shown\n");
    if (!QTest::qWaitFor([&] { return window.isLoaded(); }, 60000)) {
        std::fprintf(stderr, "the window did not load\n");
        return 1;
    }

    ProposalSession &session = window.session();
    const auto *grid = window.findChild<ItemsGrid *>(QStringLiteral("dbgItens"));
    auto *gridView = window.findChild<QTableView *>(QStringLiteral("dbgItensDados"));
    auto *findBox = window.findChild<QLineEdit *>(QStringLiteral("edtLocalizar"));
    const auto *findResult = window.findChild<QLabel *>(QStringLiteral("lblLocalizarResultado"));
    const int largeLot = largestLotNumber(session.proposal());
    const int lotPosition = session.proposal().lotIndexOf(largeLot);

    std::vector<double> opening;
    std::vector<double> openingWork;
    for (int round = 0; round < 15; ++round) {
        QElapsedTimer timer;
        timer.start();
        window.proIrParaLote(round % 2 == 0 ? lotPosition : 0);
        const double work = timer.nsecsElapsed() / 1e6;
        settle();
        if (round % 2 == 0) {
            opening.push_back(timer.nsecsElapsed() / 1e6);
            openingWork.push_back(work);
        }
    }
    const int rows = grid->model()->rowCount();

    std::vector<double> committing;
    std::vector<double> committingWork;
    QAbstractItemModel *model = gridView->model();
    const int unitColumn = ItemsGridModel::columnOfField(ItemField::VL_UNITARIO);
    for (int round = 0; round < 30; ++round) {
        const QModelIndex cell = model->index((round * 97) % rows, unitColumn);
        QElapsedTimer timer;
        timer.start();
        model->setData(cell, 1.5 + round, Qt::EditRole);
        committingWork.push_back(timer.nsecsElapsed() / 1e6);
        settle();
        committing.push_back(timer.nsecsElapsed() / 1e6);
    }

    QElapsedTimer indexTimer;
    indexTimer.start();
    window.ActLocalizarItemExecute();
    window.proPrepararBusca();
    const double indexing = indexTimer.nsecsElapsed() / 1e6;
    const auto findings = [&window, findBox](const QString &query) {
        findBox->setText(query);
        std::vector<double> times;
        for (int round = 0; round < 15; ++round) {
            QElapsedTimer timer;
            timer.start();
            window.proLocalizar(true);
            settle();
            times.push_back(timer.nsecsElapsed() / 1e6);
        }
        return times;
    };
    const std::vector<double> finding = findings(QStringLiteral("cafe moido"));
    const QString found = findResult->text();
    const std::vector<double> notFinding = findings(QStringLiteral("zzqx wvyk"));

    std::printf("items in file: %d, lot timed: %d with %d items\n", itemCount, largeLot, rows);
    std::printf("open the lot (median of %zu): %.2f ms, %.2f ms of it before painting\n",
                opening.size(),
                median(opening),
                median(openingWork));
    std::printf("commit one cell (median of %zu): %.2f ms, %.2f ms of it before painting\n",
                committing.size(),
                median(committing),
                median(committingWork));
    std::printf("find: index %.2f ms as the box takes the focus; Enter to the next match "
                "(median of %zu, last \"%s\"): %.2f ms, longest %.2f ms; no match: %.2f ms\n",
                indexing,
                finding.size(),
                qPrintable(found),
                median(finding),
                *std::max_element(finding.begin(), finding.end()),
                median(notFinding));
    return 0;
}
