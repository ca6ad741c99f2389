// Any bytes given to the reader either load or fail with ProposalError. What loads must
// also survive a save and a new load: a saved proposal that does not open again, that opens
// with fewer items, or that keeps changing when saved again, loses the supplier's work.

#include "proposal/Proposal.h"
#include "proposal/ProposalError.h"
#include "proposal/ProposalReader.h"
#include "proposal/ProposalWriter.h"

#include <QBuffer>
#include <QLocale>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

bool read(const QByteArray &bytes, Proposal &p)
{
    QByteArray data = bytes;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    try {
        readProposal(buffer, p);
        return true;
    } catch (const ProposalError &) {
        return false; // an invalid file: the window says so
    }
}

[[noreturn]] void fail(const char *what, const QByteArray &bytes)
{
    std::fprintf(stderr,
                 "%s\n--- written file ---\n%.*s\n",
                 what,
                 int(qMin(bytes.size(), 4000)),
                 bytes.constData());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // The program's users have Brazilian settings: decimal comma.
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Proposal first;
    if (!read(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)), first))
        return 0;

    QByteArray saved;
    try {
        saved = proposalBytes(first);
    } catch (const ProposalError &) {
        return 0; // refused before writing, with a message: the file on disk stays as it was
    }
    Proposal second;
    if (!read(saved, second))
        fail("a saved proposal does not load again", saved);
    if (int(second.lots.size()) != int(first.lots.size())
        || int(second.items.size()) != int(first.items.size())) {
        fail("a saved proposal loads with other lots or items", saved);
    }
    // The first save may regroup items (lots that share a number, a lot without one, which
    // is written as 0); from then on saving and loading must change nothing.
    QByteArray savedAgain;
    try {
        savedAgain = proposalBytes(second);
    } catch (const ProposalError &e) {
        std::fprintf(stderr, "%s\n", e.what());
        fail("a reloaded proposal cannot be saved again", saved);
    }
    Proposal third;
    if (!read(savedAgain, third))
        fail("a proposal saved twice does not load again", savedAgain);
    if (proposalBytes(third) != savedAgain)
        fail("saving and loading changes a saved proposal", savedAgain);
    return 0;
}
