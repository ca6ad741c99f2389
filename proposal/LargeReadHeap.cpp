#include "proposal/LargeReadHeap.h"

#if defined(Q_OS_LINUX) && defined(__GLIBC__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

namespace {

constexpr qint64 largeFile = 16 << 20;
constexpr quintptr hugePage = 2 << 20;
constexpr int defaultTopPad = 128 * 1024; // glibc's documented default
constexpr int maxMmapThreshold = 4 * 1024 * 1024 * int(sizeof(long));

} // namespace

LargeReadHeap::LargeReadHeap(qint64 fileBytes)
{
    if (fileBytes < largeFile)
        return;
    const qint64 wanted = qMin<qint64>(fileBytes * 5 / 2, INT_MAX);
    // Kept as the heap's free top while reading: a trim in between would give it back.
    mallopt(M_TOP_PAD, int(wanted));
    m_padded = true;
    // Below the mmap threshold, so it comes from the heap's top, which grows by the pad.
    void *const probe = std::malloc(64 * 1024);
    if (!probe)
        return;
    const auto pageUp = [](quintptr a) {
        return (a + hugePage - 1) & ~quintptr(hugePage - 1);
    };
    const quintptr from = pageUp(quintptr(probe));
    const quintptr to = quintptr(sbrk(0)) & ~quintptr(hugePage - 1);
    // Only the fresh top of the main heap: a reading thread's own arena lies elsewhere.
    if (to > from + hugePage && to - from <= quintptr(wanted) + 2 * hugePage)
        madvise(reinterpret_cast<void *>(from), to - from, MADV_HUGEPAGE);
    std::free(probe);
}

LargeReadHeap::~LargeReadHeap()
{
    if (!m_padded)
        return;
    // Setting any of these ends glibc's own raising of the thresholds after a large free;
    // without it every large buffer would be mapped afresh (a save took a third longer).
    // These are the values that raising ends at.
    mallopt(M_TOP_PAD, defaultTopPad);
    mallopt(M_MMAP_THRESHOLD, maxMmapThreshold);
    mallopt(M_TRIM_THRESHOLD, 2 * maxMmapThreshold);
}

#else

LargeReadHeap::LargeReadHeap(qint64) {}
LargeReadHeap::~LargeReadHeap() = default;

#endif
