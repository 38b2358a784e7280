// The resident memory of the benchmark process, read from /proc/self: a line of
// /proc/self/status and the reset of the peak resident size.
#pragma once

#include <cstdio>
#include <cstring>

namespace benchutil {

// Kilobytes of a line of /proc/self/status ("VmHWM:", "VmRSS:"); 0 when not found.
inline long StatusKb(const char* key) {
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return 0;
    char line[256];
    long kb = 0;
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, key, std::strlen(key)) == 0) {
            std::sscanf(line + std::strlen(key), "%ld", &kb);
            break;
        }
    std::fclose(f);
    return kb;
}

// Resets the peak resident size to the current one; false where the kernel does not allow it.
inline bool ResetPeak() {
    FILE* f = std::fopen("/proc/self/clear_refs", "w");
    if (!f) return false;
    const bool ok = std::fputs("5", f) >= 0;
    return std::fclose(f) == 0 && ok;
}

}  // namespace benchutil
