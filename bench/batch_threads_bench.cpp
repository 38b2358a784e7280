// The multi-threaded batch as vxbatchrun runs it, through the C API: 32 copies of the 10,000-row
// list report (the sample template with the data of bench/batchrun_bench.py) exported to PDF on
// N = 1, 2, 4 and 8 threads, each thread with its own report that it loads afresh for each copy
// and points at the data file (connection "xml"), then a prepared PDF export. For each N it
// prints the wall time, the peak resident memory, the speed-up T1/TN and the processor time over
// the wall time. Goal: T1/TN at least
// 0.8 x N for every N up to the machine's cores (larger N are printed, not judged).
//
//   bench_batch_threads [copies] [threads,...]      (defaults: 32 and 1,2,4,8)
//
// A benchmark, not a test: it asserts nothing. Run it from a Release tree.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#include "peakmemory.h"
#include "vexil/vxsrvlib.h"

namespace {

std::u16string Wide(const std::string& ascii) {
    return std::u16string(ascii.begin(), ascii.end());
}

// The W1 data text of bench/batchrun_bench.py (its own generator), written to `path`.
bool WriteListData(const std::string& path, int rows) {
    const std::string command =
        std::string("/usr/bin/python3 -B -c \"import sys; sys.path.insert(0, '") + VX_BENCH_DIR +
        "'); import batchrun_bench as b; "
        "open('" +
        path + "', 'w', encoding='utf-8').write(b.data_text(" + std::to_string(rows) + "))\"";
    return std::system(command.c_str()) == 0;
}

struct Usage {
    double cpuSeconds;
    long waits;      // voluntary context switches: a thread blocked (a lock, a file)
    long preempted;  // involuntary ones: a thread's processor was given to another
};

Usage ProcessUsage() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return {usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
                (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6,
            usage.ru_nvcsw, usage.ru_nivcsw};
}

struct Run {
    double seconds = 0;
    double cpuSeconds = 0;  // processor time of all threads
    long waits = 0;
    long preempted = 0;
    long peakKb = 0;
    int failed = 0;
};

// Exports `copies` reports on `threads` threads, each thread taking the next copy until none is
// left.
Run ExportOnThreads(int threads, int copies, const std::u16string& templatePath,
                    const std::u16string& dataPath) {
    benchutil::ResetPeak();
    std::atomic<int> next{0};
    std::atomic<int> failed{0};
    const auto start = std::chrono::steady_clock::now();
    const Usage before = ProcessUsage();
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&] {
            VXReportHandle report = VXReportCreate();
            if (!report) {
                failed += copies;
                return;
            }
            while (next.fetch_add(1) < copies) {
                bool ok = VXReportLoadFromFile(report, templatePath.c_str()) != 0;
                VXReportSetConnectionString(report, u"xml");
                VXReportSetQuerySQL(report, dataPath.c_str());
                if (VXExportOptionHandle option = VXReportPrepareExport(report, 5)) {
                    VXE2PDFOptionSetFontEmbedding(VXExportOptionGetAsE2PDFOption(option), 0);
                    VXBinaryObjectHandle pdf = VXReportExportToBinaryObject(report);
                    ok = ok && pdf && VXBinaryObjectGetDataSize(pdf) > 1000;
                } else {
                    ok = false;
                }
                VXReportUnprepareExport(report);
                if (!ok) ++failed;
            }
            VXReportRelease(report);
        });
    for (std::thread& t : pool) t.join();
    Run run;
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const Usage after = ProcessUsage();
    run.cpuSeconds = after.cpuSeconds - before.cpuSeconds;
    run.waits = after.waits - before.waits;
    run.preempted = after.preempted - before.preempted;
    run.peakKb = benchutil::StatusKb("VmHWM:");
    run.failed = failed;
    return run;
}

}  // namespace

int main(int argc, char** argv) {
    const int copies = argc > 1 ? std::max(1, std::atoi(argv[1])) : 32;
    std::vector<int> counts{1, 2, 4, 8};
    if (argc > 2) {
        counts.clear();
        for (const char* p = argv[2]; *p;) {
            counts.push_back(std::max(1, std::atoi(p)));
            while (*p && *p != ',') ++p;
            if (*p) ++p;
        }
    }
    char folderTemplate[] = "/tmp/vxbench-threads-XXXXXX";
    if (!mkdtemp(folderTemplate)) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string folder = folderTemplate;
    const std::string data = folder + "/list10000.xml";
    if (!WriteListData(data, 10000)) {
        std::fprintf(stderr, "the data generator of batchrun_bench.py failed\n");
        return 1;
    }
    const std::u16string templatePath = Wide(std::string(VX_SOURCE_DIR) + "/samples/orders.vxf");
    // The module starts once, outside the timing.
    if (VXReportHandle warm = VXReportCreate()) {
        VXReportRelease(warm);
    } else {
        std::fprintf(stderr, "the library cannot create a report\n");
        return 1;
    }
    const unsigned cores = std::thread::hardware_concurrency();
    std::printf("%d copies of the 10,000-row list to PDF, %u cores, load average at start: ",
                copies, cores);
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
        char line[128] = {};
        if (std::fgets(line, sizeof line, f)) std::fputs(line, stdout);
        std::fclose(f);
    }
    // CPU/wall: how many threads ran at once on average. Short of N, the context switches say
    // why: many "waits" (voluntary) are threads blocked on each other, many "preempted"
    // (involuntary) are threads waiting for a processor that other programs hold.
    std::printf("%8s %10s %12s %10s %10s %9s %9s %9s  %s\n", "threads", "wall s", "peak RSS MB",
                "T1/TN", "goal", "CPU/wall", "waits", "preempted", "");
    double t1 = 0;
    for (int n : counts) {
        const Run run = ExportOnThreads(n, copies, templatePath, Wide(data));
        if (n == 1 || t1 == 0) t1 = n == 1 ? run.seconds : t1;
        const double speedup = t1 > 0 ? t1 / run.seconds : 0;
        const char* verdict = t1 == 0                            ? "(no T1)"
                              : static_cast<unsigned>(n) > cores ? "(not judged)"
                              : speedup >= 0.8 * n               ? "met"
                                                                 : "short";
        std::printf("%8d %10.2f %12.1f %10.2f %10.1f %9.2f %9ld %9ld  %s%s\n", n, run.seconds,
                    run.peakKb / 1024.0, speedup, 0.8 * n, run.cpuSeconds / run.seconds, run.waits,
                    run.preempted, verdict, run.failed ? "  EXPORTS FAILED" : "");
        std::fflush(stdout);
    }
    std::filesystem::remove_all(folder);
    return 0;
}
