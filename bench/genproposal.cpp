// ofertix_genproposal N OUT [--desconto] [--seed S]
// Writes a proposal of N items exactly as a save writes it.

#include "ProposalGenerator.h"
#include "proposal/ProposalError.h"

#include <QCoreApplication>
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
    bool ok = true;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == u"--desconto")
            options.discountPricing = true;
        else if (args[i] == u"--seed" && i + 1 < args.size())
            options.seed = args[++i].toUInt(&ok);
        else
            positional << args[i];
    }
    if (positional.size() == 2)
        options.itemCount = positional[0].toInt(&ok);
    if (!ok || positional.size() != 2 || options.itemCount < 1) {
        std::fprintf(stderr, "usage: ofertix_genproposal N OUT [--desconto] [--seed S]\n");
        return 2;
    }
    try {
        generateProposalFile(options, positional[1]);
    } catch (const ProposalError &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
