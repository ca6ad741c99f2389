#pragma once

// The process's peak memory (resident set) so far, in KiB.
long peakMemoryKiB();
