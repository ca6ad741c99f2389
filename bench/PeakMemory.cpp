/*
 * Asks getrusage for this process's peak resident set; Linux reports KiB.
 */
#include "PeakMemory.h"

#include <sys/resource.h>

long peakMemoryKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}
