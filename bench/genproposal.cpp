// ofertix_genproposal N OUT [--desconto] [--seed S] [--pool P]
// Writes a proposal of N items exactly as a save writes it.
// ofertix_genproposal --priced N --tenders T DIR [--desconto] [--seed S] [--pool P]
// Writes T saved proposals of N priced items each, tenders 1 to T, into DIR: a supplier's
// earlier proposals for the price history. Their descriptions come from a pool of P (2 N
// unless given) shared by every tender, so an item recurs across tenders.

#include "ProposalGenerator.h"
#include "proposal/ProposalError.h"

#include <QCoreApplication>
#include <QDir>
#include <QLocale>
#include <QStringList>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    const QStringList args = app.arguments().mid(1);
    GeneratorOptions options;
    QStringList positional;
    int priced = 0;
    int tenders = 0;
    bool ok = true;
    for (int i = 0; i < args.size(); ++i) {
        const bool hasValue = i + 1 < args.size();
        if (args[i] == u"--desconto")
            options.discountPricing = true;
        else if (args[i] == u"--seed" && hasValue)
            options.seed = args[++i].toUInt(&ok);
        else if (args[i] == u"--pool" && hasValue)
            options.descriptionPool = args[++i].toInt(&ok);
        else if (args[i] == u"--priced" && hasValue)
            priced = args[++i].toInt(&ok);
        else if (args[i] == u"--tenders" && hasValue)
            tenders = args[++i].toInt(&ok);
        else
            positional << args[i];
        if (!ok)
            break;
    }
    const bool history = priced > 0 || tenders > 0;
    if (history) {
        ok = ok && priced > 0 && tenders > 0 && positional.size() == 1;
        options.itemCount = priced;
        options.allPriced = true;
        if (options.descriptionPool <= 0)
            options.descriptionPool = 2 * priced;
    } else if (positional.size() == 2) {
        options.itemCount = positional[0].toInt(&ok);
    } else {
        ok = false;
    }
    if (!ok || options.itemCount < 1 || options.descriptionPool < 0) {
        std::fprintf(stderr,
                     "usage: ofertix_genproposal N OUT [--desconto] [--seed S] [--pool P]\n"
                     "       ofertix_genproposal --priced N --tenders T DIR [--desconto] "
                     "[--seed S] [--pool P]\n");
        return 2;
    }
    try {
        if (!history) {
            generateProposalFile(options, positional[1]);
            return 0;
        }
        const QDir folder(positional[0]);
        if (!QDir().mkpath(folder.path())) {
            std::fprintf(stderr, "cannot create %s\n", qPrintable(folder.path()));
            return 1;
        }
        const quint32 firstSeed = options.seed;
        for (int t = 1; t <= tenders; ++t) {
            options.tenderNumber = t;
            options.seed = firstSeed + quint32(t);
            generateProposalFile(options,
                                 folder.filePath(QStringLiteral("PROPOSTA_%1_11222333000181.TXT")
                                                     .arg(t, 5, 10, QLatin1Char('0'))));
        }
    } catch (const ProposalError &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
