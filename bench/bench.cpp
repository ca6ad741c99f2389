// ofertix_bench                      times every operation over generated files of 1,000,
//                                    10,000 and 50,000 items, each in a process of its own
// ofertix_bench load FILE            reads FILE into the tables
// ofertix_bench save FILE OUT        reads FILE, saves it to OUT
// ofertix_bench lot FILE             reads FILE, opens its largest lot and walks its rows
// ofertix_bench report FILE          reads FILE, builds the report's page model
// ofertix_bench pdf FILE OUT.pdf     reads FILE, builds the report, exports the PDF
// ofertix_bench pdf-signed FILE OUT.pdf CERT.p12 PASSWORD
//                                    the same, then signs the PDF with the A1 certificate; the
//                                    signing alone is also told on the error output
// ofertix_bench search FILE "words"  reads FILE, builds the search index, finds the words:
//                                    the next match, the previous one, every match, and a
//                                    query that matches nothing (every item looked at);
//                                    the parts' times go to stderr
// ofertix_bench xlsx-export FILE OUT.xlsx   reads FILE, exports its items as a spreadsheet
//                                           (a CSV when OUT ends in .csv)
// ofertix_bench xlsx-import FILE IN.xlsx [OUT]
//                                           reads FILE, reads IN.xlsx (or a CSV), plans the
//                                           import and applies it; saves the proposal to OUT
//                                           when given (the save is timed too)
// ofertix_bench history-import DB FOLDER   records every proposal file under FOLDER into the
//                                          price history DB (a SQLite file or a
//                                          postgresql:// URL); the counts go to stderr
// ofertix_bench history-suggest DB FILE    reads FILE, finds an earlier price for each of its
//                                          items; last line "N de M itens com preço anterior"
// ofertix_bench history-stats DB           last line "P propostas, I itens"
//
// A single operation prints one line: the operation, the milliseconds of the operation
// itself (not counting the reading it needs first) and the process's peak memory in KiB.

#include "PeakMemory.h"
#include "ProposalGenerator.h"
#include "history/PriceHistory.h"
#include "proposal/ItemSearch.h"
#include "proposal/Proposal.h"
#include "proposal/ProposalError.h"
#include "proposal/ProposalReader.h"
#include "proposal/ProposalRules.h"
#include "proposal/ProposalWriter.h"
#include "report/ReportLayout.h"
#include "report/ReportPainter.h"
#include "report/ReportPreparation.h"
#include "session/ProposalSession.h"
#include "signing/PdfSigning.h"
#include "spreadsheet/ItemEdits.h"
#include "spreadsheet/SpreadsheetExport.h"
#include "spreadsheet/SpreadsheetImport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <vector>

namespace {

// The report as printing prepares it, in the default order: lot by lot, by item code.
ReportData reportData(const Proposal &p)
{
    return prepareReportData(p, ProposalRules::reportOrder(p, u"NO_LOTE;CD_ITEM"), false);
}

struct Operation
{
    const char *name;
    const char *arguments;
    int count;
    int optional = 0; // arguments that may follow the required ones
};

constexpr Operation operations[] = {
    {"load", "FILE", 1},
    {"session-load", "FILE", 1},
    {"save", "FILE OUT", 2},
    {"session-save", "FILE OUT", 2},
    {"lot", "FILE", 1},
    {"report", "FILE", 1},
    {"pdf", "FILE OUT.pdf", 2},
    {"pdf-signed", "FILE OUT.pdf CERT.p12 PASSWORD", 4},
    {"search", "FILE \"words\"", 2},
    {"xlsx-export", "FILE OUT.xlsx", 2},
    {"xlsx-import", "FILE IN.xlsx [OUT]", 2, 1},
    {"history-import", "DB FOLDER", 2},
    {"history-suggest", "DB FILE", 2},
    {"history-stats", "DB", 1},
};

int usage()
{
    std::fprintf(stderr,
                 "usage: ofertix_bench              time every operation over generated files\n"
                 "       ofertix_bench OPERATION ARGUMENTS\n\noperations:\n");
    for (const Operation &operation : operations)
        std::fprintf(stderr, "  %-16s %s\n", operation.name, operation.arguments);
    std::fprintf(stderr, "\nSee the top of bench/bench.cpp for what each one times.\n");
    return 2;
}

// An operation known and given all its arguments: every other command line gets the usage,
// before anything reads an argument that is not there.
bool wellFormed(const QStringList &args)
{
    for (const Operation &operation : operations) {
        if (args.first() == QLatin1String(operation.name))
            return args.size() >= operation.count + 1
                   && args.size() <= operation.count + operation.optional + 1;
    }
    return false;
}

// Reads the file, then times the operation; prints "op ms peakKiB".
int runOne(const QString &op, const QStringList &args)
{
    Proposal p;
    QElapsedTimer timer;
    timer.start();
    double ms = 0;
    // What a price history operation tells after its timing line.
    QString conclusion;
    if (op.startsWith(u"history-")) {
        // A server's password never goes on the command line, where any user's `ps` shows
        // it: the address names the user, the environment gives the password.
        if (QUrl(args[0]).password().size()) {
            std::fprintf(stderr,
                         "ofertix_bench: give the server's password in OFERTIX_HISTORICO_SENHA, "
                         "not in the address.\n");
            return 2;
        }
        std::unique_ptr<History::PriceHistory> store = History::PriceHistory::open(
            args[0], qEnvironmentVariable("OFERTIX_HISTORICO_SENHA"));
        if (op == u"history-import") {
            timer.restart();
            const History::ImportCounts counts = store->importFolder(args[1]);
            ms = timer.nsecsElapsed() / 1e6;
            std::fprintf(stderr,
                         "%d files: %d recorded, %d replaced, %d without prices, %lld unreadable\n",
                         counts.files,
                         counts.recorded,
                         counts.replaced,
                         counts.withoutPrices,
                         qlonglong(counts.unreadable.size()));
            for (const QString &line : counts.unreadable)
                std::fprintf(stderr, "%s\n", qUtf8Printable(line));
        } else if (op == u"history-suggest") {
            readProposalFile(args[1], p);
            std::vector<int> ids(p.items.size());
            for (size_t i = 0; i < ids.size(); ++i)
                ids[i] = int(i);
            timer.restart();
            const std::vector<History::Suggestion> found = store->suggest(p, ids);
            ms = timer.nsecsElapsed() / 1e6;
            const auto exact = std::count_if(
                found.cbegin(), found.cend(), [](const History::Suggestion &s) { return s.exact; });
            std::fprintf(stderr,
                         "%lld exact, %lld similar\n",
                         qlonglong(exact),
                         qlonglong(found.size() - size_t(exact)));
            conclusion = QStringLiteral("%1 de %2 itens com preço anterior")
                             .arg(found.size())
                             .arg(ids.size());
        } else {
            timer.restart();
            const History::Stats stats = store->stats();
            ms = timer.nsecsElapsed() / 1e6;
            conclusion
                = QStringLiteral("%1 propostas, %2 itens").arg(stats.proposals).arg(stats.items);
        }
    } else if (op == u"load") {
        readProposalFile(args[0], p);
        ms = timer.nsecsElapsed() / 1e6;
    } else if (op == u"session-load" || op == u"session-save") {
        // As the entry window opens and saves a file: through the open proposal's session,
        // every total worked out and the proposal's figures added up as it is read.
        QString path = args[0];
        if (op == u"session-save") {
            QFile::remove(args[1]);
            QFile::copy(args[0], args[1]);
            path = args[1];
        }
        timer.restart();
        ProposalSession session;
        session.setTypedPath(path);
        if (const std::optional<QString> failure = session.load()) {
            std::fprintf(stderr, "%s\n", qUtf8Printable(*failure));
            std::exit(1);
        }
        if (op == u"session-save") {
            // The save alone, as "save" times it.
            timer.restart();
            session.storeCell(0, ItemField::VL_UNITARIO, 1.5);
            session.save();
        }
        ms = timer.nsecsElapsed() / 1e6;
    } else {
        readProposalFile(args[0], p);
        timer.restart();
        if (op == u"save") {
            saveProposalFile(args[1], p);
        } else if (op == u"lot") {
            // As the window opens a lot: its items' totals, then every row of it.
            qsizetype characters = 0;
            const std::vector<int> &ids = p.itemsOfLot(largestLotNumber(p));
            ProposalRules::recomputeItems(p, ids);
            for (int id : ids)
                characters += p.items[size_t(id)].DS_ITEM.size();
            if (characters == 0)
                std::fprintf(stderr, "the lot is empty\n");
        } else if (op == u"report") {
            const PageModel model = buildProposalReport(reportData(p));
            if (model.pages.empty())
                std::fprintf(stderr, "no pages\n");
        } else if (op == u"search") {
            QElapsedTimer part;
            part.start();
            const ItemSearch search(p);
            const double indexMs = part.nsecsElapsed() / 1e6;
            const ItemSearch::Query query = ItemSearch::parse(args[1]);
            const ItemSearch::Query nothing = ItemSearch::parse(u"zzqx wvyk");
            const ItemSearch::Place start{0, -1};
            const auto time = [&part](const auto &work) {
                part.restart();
                work();
                return part.nsecsElapsed() / 1e6;
            };
            std::optional<ItemSearch::Place> next;
            std::vector<ItemSearch::Place> all;
            const double nextMs = time([&] { next = search.findNext(query, start); });
            const double previousMs = time([&] { search.findPrevious(query, start); });
            const double allMs = time([&] { all = search.findAll(query); });
            const double noneMs = time([&] { next = search.findNext(nothing, start); });
            const double noneBackMs = time([&] { search.findPrevious(nothing, start); });
            std::fprintf(stderr,
                         "%d items: index %.1f ms; next %.2f ms; previous %.2f ms; "
                         "all %zu matches %.2f ms; no match %.2f ms, backwards %.2f ms\n",
                         search.size(),
                         indexMs,
                         nextMs,
                         previousMs,
                         all.size(),
                         allMs,
                         noneMs,
                         noneBackMs);
        } else if (op == u"pdf") {
            exportPdf(buildProposalReport(reportData(p)), args[1]);
        } else if (op == u"pdf-signed") {
            // As the preview does: the export goes to a folder of its own, then it is signed.
            const PageModel model = buildProposalReport(reportData(p));
            QTemporaryDir work;
            const QString unsignedPdf = work.filePath(QStringLiteral("proposta.pdf"));
            exportPdf(model, unsignedPdf);
            QElapsedTimer signing;
            signing.start();
            QString typed = args[3];
            SecretText password(typed);
            const OpenResult opened = openCertificateFile(args[2], password);
            if (!opened.certificate) {
                std::fprintf(stderr, "%s\n", qUtf8Printable(opened.error));
                return 1;
            }
            const SigningResult result = signPdf(*opened.certificate,
                                                 unsignedPdf,
                                                 args[1],
                                                 {signatureFieldBox(model).value_or(QRectF()),
                                                  QStringLiteral("Proposta de preços"),
                                                  {}});
            if (!result.ok()) {
                std::fprintf(stderr, "%s\n", qUtf8Printable(result.error));
                return 1;
            }
            std::fprintf(stderr, "signing %.1f ms\n", signing.nsecsElapsed() / 1e6);
        } else if (op == u"xlsx-export") {
            if (args[1].endsWith(u".csv", Qt::CaseInsensitive))
                SpreadsheetExport::writeCsv(p, args[1]);
            else
                SpreadsheetExport::writeXlsx(p, args[0], args[1]);
        } else if (op == u"xlsx-import") {
            const SpreadsheetImport::ImportPlan plan = SpreadsheetImport::planImport(
                p, SpreadsheetImport::readImportFile(args[1]), ItemSheet::tenderOf(p, args[0]));
            ItemEdits::apply(p, plan.step());
            if (args.size() > 2)
                saveProposalFile(args[2], p);
            std::fprintf(stderr,
                         "%zu changes, %d unchanged, %zu unmatched, %zu refused\n",
                         plan.changes.size(),
                         plan.unchangedRows,
                         plan.unmatched.size(),
                         plan.refused.size());
        } else {
            return usage();
        }
        ms = timer.nsecsElapsed() / 1e6;
    }
    std::printf("%s %.1f %ld\n", qPrintable(op), ms, peakMemoryKiB());
    if (!conclusion.isEmpty())
        std::printf("%s\n", qUtf8Printable(conclusion));
    return 0;
}

struct Measure
{
    double ms = -1;
    double wallMs = -1;
    long peakKiB = -1;
};

Measure runChild(const QStringList &args)
{
    QProcess child;
    QElapsedTimer timer;
    timer.start();
    child.start(QCoreApplication::applicationFilePath(), args);
    child.waitForFinished(-1);
    Measure m;
    m.wallMs = timer.nsecsElapsed() / 1e6;
    const QStringList out = QString::fromLatin1(child.readAllStandardOutput()).split(u' ');
    if (child.exitCode() != 0 || out.size() != 3) {
        std::fprintf(stderr,
                     "%s failed:\n%s",
                     qPrintable(args.join(u' ')),
                     child.readAllStandardError().constData());
        return m;
    }
    m.ms = out[1].toDouble();
    m.peakKiB = out[2].trimmed().toLong();
    return m;
}

int runAll()
{
    QTemporaryDir dir;
    std::printf("%-7s %8s %-11s %10s %10s %10s\n",
                "items",
                "file MB",
                "op",
                "op ms",
                "process ms",
                "peak MB");
    for (int count : {1000, 10000, 50000}) {
        const QString file = dir.filePath(QStringLiteral("proposta_%1.txt").arg(count));
        GeneratorOptions options;
        options.itemCount = count;
        generateProposalFile(options, file);
        const double mb = QFileInfo(file).size() / 1e6;
        const QList<QStringList> ops = {
            {QStringLiteral("load"), file},
            {QStringLiteral("save"), file, dir.filePath(QStringLiteral("salva.txt"))},
            {QStringLiteral("lot"), file},
            {QStringLiteral("report"), file},
            {QStringLiteral("pdf"), file, dir.filePath(QStringLiteral("proposta.pdf"))},
            {QStringLiteral("search"), file, QStringLiteral("cafe moido")},
            {QStringLiteral("xlsx-export"), file, dir.filePath(QStringLiteral("itens.xlsx"))},
            {QStringLiteral("xlsx-import"), file, dir.filePath(QStringLiteral("itens.xlsx"))},
        };
        for (const QStringList &op : ops) {
            const Measure m = runChild(op);
            std::printf("%-7d %8.1f %-11s %10.1f %10.1f %10.1f\n",
                        count,
                        mb,
                        qPrintable(op.first()),
                        m.ms,
                        m.wallMs,
                        m.peakKiB / 1024.0);
            std::fflush(stdout);
        }
    }
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    // The report measures text with real fonts; no screen is needed for that.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The desktop's language, as the program has it: the body's file must not depend on it.
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    try {
        if (args.isEmpty())
            return runAll();
        if (!wellFormed(args))
            return usage();
        return runOne(args.first(), args.mid(1));
    } catch (const ProposalError &e) {
        std::fprintf(stderr, "%s\n", e.what());
    }
    return 1;
}
