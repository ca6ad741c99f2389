#pragma once

#include <QtGlobal>

// The texts of a large file, kept as read, take about twice its size as UTF-16, in tens of
// thousands of blocks of a few kilobytes. Handed out in 4 KiB pages, the first touch of each
// costs a page fault, which on a virtual machine is most of the load time. While an object
// of this class lives, the heap grows at once by what the file needs, and that range asks
// for huge pages: some fifty times fewer faults. When it goes, the allocator's settings are
// put back. On other systems, and for small files, it does nothing.
class LargeReadHeap
{
public:
    explicit LargeReadHeap(qint64 fileBytes);
    ~LargeReadHeap();
    LargeReadHeap(const LargeReadHeap &) = delete;
    LargeReadHeap &operator=(const LargeReadHeap &) = delete;

private:
    bool m_padded = false;
};
