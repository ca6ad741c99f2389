/*
 * Asks PSAPI for the process's peak working set, converting bytes to KiB, or gives -1 when the
 * query fails.
 */
#include "PeakMemory.h"

#include <windows.h>
// After windows.h, which defines its types.
#include <psapi.h>

long peakMemoryKiB()
{
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters))
        return -1;
    return long(counters.PeakWorkingSetSize / 1024);
}
