// The batch actions (see batchrunner.h), through the server library's C API.
#include "batchrunner.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include <poll.h>
#include <pthread.h>
#include <termios.h>
#include <unistd.h>

#include "resultwriter.h"
#include "textio.h"
#include "vexil/vxsrvlib.h"

namespace vxbatch {

namespace {

// ---- The export variants

enum class Road { kPrepared, kDirect, kPrintAdapt, kCell };
enum class Form { kPlain, kEntireTable, kDetailOnly };

constexpr int kKeep = -1;  // an option the variant leaves at its default

struct Variant {
    std::string threadName;
    const char* singleLabel;  // null: the variant has no single-threaded form
    const char* multiLabel;
    Road road;
    int32_t exportType;
    const char16_t* subfolder;  // with its "/" (not for the cell exports)
    const char16_t* extension;  // with its "." (not for the cell exports)
    int fontEmbedding = kKeep;
    int smartEncode = kKeep;
    int allUnicodeEncode = kKeep;
    int imageType = kKeep;
    Form form = Form::kPlain;
    bool xlsx = false;
};

Variant CellVariant(std::string threadName, int32_t type, Form form, bool xlsx = false) {
    Variant v{std::move(threadName), nullptr, nullptr, Road::kCell, type, nullptr, nullptr};
    v.form = form;
    v.xlsx = xlsx;
    return v;
}

const std::vector<Variant>& Variants() {
    static const std::vector<Variant> kVariants = [] {
        std::vector<Variant> v;
        auto pdf = [&](const char* thread, const char* single, const char* multi,
                       const char16_t* folder, int embedding, int smart, int unicode) {
            Variant x{thread, single, multi, Road::kPrepared, 5, folder, u".pdf"};
            x.fontEmbedding = embedding;
            x.smartEncode = smart;
            x.allUnicodeEncode = unicode;
            v.push_back(x);
        };
        pdf("PDF", "PDF", "PDF", u"pdf/", 0, kKeep, kKeep);
        pdf("PDFEmbeddingFont", "PDF(Embedding Font)", "PDF_EmbeddingFont", u"pdf_EmbeddingFont/",
            1, kKeep, kKeep);
        pdf("PDFCharsetEncode", nullptr, "PDF_CharsetEncode", u"pdf_charset/", 0, 0, kKeep);
        pdf("PDFSmartEncode", nullptr, "PDF_SmartEncode", u"pdf_charset/", 0, 1, kKeep);
        pdf("PDFUnicodeEncode", nullptr, "PDF_UnicodeEncode", u"pdf_charset/", 0, kKeep, 1);
        v.push_back({"PDFPrintAdapt", "", "", Road::kPrintAdapt, 5, u"pdf_adapt/", u".pdf"});
        v.push_back({"ImgTif", ".tif image", ".tif image", Road::kDirect, 7, u"img-tif/", u".tif"});
        Variant png{"ImgPng", ".png", ".png", Road::kPrepared, 7, u"img-png/", u".png"};
        png.imageType = 2;
        v.push_back(png);
        struct Family {
            const char* name;
            int32_t type;
        };
        for (const Family f : {Family{"XLS", 1}, Family{"HTM", 3}, Family{"TXT", 2},
                               Family{"CSV", 6}, Family{"RTF", 4}}) {
            // The XLS threads of the two other forms bear the name "XLSX..." but write .xls.
            const std::string stem = f.type == 1 ? "XLSX" : f.name;
            v.push_back(CellVariant(f.name, f.type, Form::kPlain));
            if (f.type == 1) v.push_back(CellVariant("XLSX", 1, Form::kPlain, true));
            v.push_back(CellVariant(stem + "AsEntireTable", f.type, Form::kEntireTable));
            v.push_back(CellVariant(stem + "OnlyDetailGrid", f.type, Form::kDetailOnly));
        }
        return v;
    }();
    return kVariants;
}

const Variant& FindVariant(std::string_view threadName) {
    for (const Variant& v : Variants())
        if (threadName == v.threadName) return v;
    std::terminate();  // the tables below name only variants of this table
}

// The passes of the single-threaded batch, in order.
const char* const kSinglePasses[] = {"PDF",
                                     "PDFEmbeddingFont",
                                     "PDFPrintAdapt",
                                     "XLS",
                                     "XLSX",
                                     "XLSXAsEntireTable",
                                     "XLSXOnlyDetailGrid",
                                     "HTM",
                                     "HTMAsEntireTable",
                                     "HTMOnlyDetailGrid",
                                     "TXT",
                                     "TXTAsEntireTable",
                                     "TXTOnlyDetailGrid",
                                     "CSV",
                                     "CSVAsEntireTable",
                                     "CSVOnlyDetailGrid",
                                     "ImgTif",
                                     "ImgPng",
                                     "RTF",
                                     "RTFAsEntireTable",
                                     "RTFOnlyDetailGrid"};

// The threads of -m, and of -ma and the looped batches.
const char* const kThreads13[] = {"PDFPrintAdapt",
                                  "PDFEmbeddingFont",
                                  "PDFCharsetEncode",
                                  "PDFUnicodeEncode",
                                  "PDFSmartEncode",
                                  "XLSX",
                                  "XLSXAsEntireTable",
                                  "XLSXOnlyDetailGrid",
                                  "HTM",
                                  "TXT",
                                  "CSV",
                                  "ImgTif",
                                  "RTF"};
const char* const kThreads24[] = {"PDF",
                                  "PDFPrintAdapt",
                                  "PDFEmbeddingFont",
                                  "PDFCharsetEncode",
                                  "PDFUnicodeEncode",
                                  "PDFSmartEncode",
                                  "XLS",
                                  "XLSX",
                                  "XLSXAsEntireTable",
                                  "XLSXOnlyDetailGrid",
                                  "HTM",
                                  "HTMAsEntireTable",
                                  "HTMOnlyDetailGrid",
                                  "TXT",
                                  "TXTAsEntireTable",
                                  "TXTOnlyDetailGrid",
                                  "CSV",
                                  "CSVAsEntireTable",
                                  "CSVOnlyDetailGrid",
                                  "ImgTif",
                                  "ImgPng",
                                  "RTF",
                                  "RTFAsEntireTable",
                                  "RTFOnlyDetailGrid"};

// ---- Process-wide batch state

ResultWriter g_writer;
std::atomic<bool> g_abort{false};
std::atomic<bool> g_loop{false};
std::atomic<int> g_failures{0};

void CountFailure(bool ok) {
    if (!ok) g_failures.fetch_add(1, std::memory_order_relaxed);
}

std::u16string Ascii(const char* text) {
    return std::u16string(text, text + std::strlen(text));
}

std::u16string Text(const VXChar* text) {
    return text ? std::u16string(text) : std::u16string();
}

}  // namespace

ExportBlocks ResultBlocks(VXBinaryObjectHandle result) {
    ExportBlocks blocks;
    blocks.dataSize = static_cast<size_t>(std::max(0, VXBinaryObjectGetDataSize(result)));
    const int32_t count = VXBinaryObjectGetItemCount(result);
    if (count <= 1) {
        blocks.blocks.emplace_back(VXBinaryObjectGetDataBuf(result), blocks.dataSize);
    } else {
        for (int32_t i = 0; i < count; ++i)
            blocks.blocks.emplace_back(
                VXBinaryObjectGetItemBuf(result, i),
                static_cast<size_t>(std::max(0, VXBinaryObjectGetItemSize(result, i))));
    }
    return blocks;
}

namespace {

bool WriteResult(VXBinaryObjectHandle result, const std::u16string& templatePath,
                 const std::u16string& outPath, const std::string& label) {
    if (!result) return g_writer.Write(nullptr, templatePath, outPath, label);
    const ExportBlocks blocks = ResultBlocks(result);
    return g_writer.Write(&blocks, templatePath, outPath, label);
}

void SetPdfOptions(VXExportOptionHandle option, const Variant& v) {
    VXE2PDFOptionHandle pdf = VXExportOptionGetAsE2PDFOption(option);
    if (!pdf) return;
    if (v.fontEmbedding != kKeep) VXE2PDFOptionSetFontEmbedding(pdf, v.fontEmbedding);
    if (v.smartEncode != kKeep) VXE2PDFOptionSetSmartEncode(pdf, v.smartEncode);
    if (v.allUnicodeEncode != kKeep) VXE2PDFOptionSetAllUnicodeEncode(pdf, v.allUnicodeEncode);
}

// Prepares the export of the type, lets `configure` set its options, exports and writes.
template <typename Configure>
bool PreparedExport(VXReportHandle report, int32_t type, const std::u16string& templatePath,
                    const std::u16string& outPath, const std::string& label,
                    Configure&& configure) {
    VXBinaryObjectHandle result = nullptr;
    if (VXExportOptionHandle option = VXReportPrepareExport(report, type)) {
        configure(option);
        result = VXReportExportToBinaryObject(report);
    }
    const bool ok = WriteResult(result, templatePath, outPath, label);
    VXReportUnprepareExport(report);
    return ok;
}

const char* const kAdaptMethods[] = {"Discard",      "Wrap",           "ResizeToFit",
                                     "ShrinkToFit",  "ToNewPage",      "ToNewPageEx",
                                     "ToNewPageRFC", "ToNewPageRFCEx", "WrapExcludeGroup"};

bool PrintAdaptExport(VXReportHandle report, const std::u16string& folder,
                      const std::u16string& templatePath, const std::u16string& name, bool multi) {
    VXDetailGridHandle grid = VXReportGetDetailGrid(report);
    if (!grid) {
        Print("Export '" + ToConsole(templatePath) +
              "' to PDF for Print Adapt skpped because of none detail grid.\n");
        return true;
    }
    bool ok = true;
    for (int32_t method = 1; method <= 9; ++method) {
        const char* methodName = kAdaptMethods[method - 1];
        VXDetailGridSetPrintAdaptMethod(grid, method);
        const std::u16string outPath = folder + u"pdf_adapt/" + name + Ascii(methodName) + u".pdf";
        const std::string label = std::string(methodName) + " to PDF";
        if (multi) {
            ok &= PreparedExport(
                report, 5, templatePath, outPath, label, [](VXExportOptionHandle option) {
                    VXE2PDFOptionSetFontEmbedding(VXExportOptionGetAsE2PDFOption(option), 0);
                });
        } else {
            ok &= WriteResult(VXReportExportDirectToBinaryObject(report, 5), templatePath, outPath,
                              label);
        }
    }
    return ok;
}

std::string CellLabel(const Variant& v, const std::string& e, bool multi) {
    switch (v.form) {
    case Form::kPlain:
        return " ." + e;
    case Form::kEntireTable:
        return multi ? "AsEntireTable  ." + e : "AsEntireTable ";
    case Form::kDetailOnly:
        return multi ? "OnlyDetail " + e : "OnlyDetail  ." + e;
    }
    return {};
}

bool CellExport(VXReportHandle report, const Variant& v, const std::u16string& folder,
                const std::u16string& templatePath, const std::u16string& name, bool multi) {
    static const char* const kExtensions[] = {"", "xls", "txt", "htm", "rtf", "", "csv"};
    const std::string e = std::string(kExtensions[v.exportType]) + (v.xlsx ? "x" : "");
    const std::string subfolder = v.form == Form::kEntireTable  ? e + "-one-table"
                                  : v.form == Form::kDetailOnly ? e + "-only-detail"
                                                                : e;
    const std::u16string outPath =
        folder + Ascii(subfolder.c_str()) + u"/" + name + u"." + Ascii(e.c_str());
    return PreparedExport(
        report, v.exportType, templatePath, outPath, CellLabel(v, e, multi),
        [&](VXExportOptionHandle option) {
            VXE2CellOptionHandle cell = VXExportOptionGetAsE2CellOption(option);
            if (cell && v.form == Form::kEntireTable) {
                VXE2CellOptionSetSameAsPrint(cell, 0);
                VXE2CellOptionSetExportPageBreak(cell, 0);
                VXE2CellOptionSetExportPageHeaderFooter(cell, 0);
            }
            if (cell && v.form == Form::kDetailOnly) VXE2CellOptionSetOnlyExportDetailGrid(cell, 1);
            // Every XLS member says which form it writes: the option's
            // default is not the binary one.
            if (v.exportType == 1)
                if (VXE2XLSOptionHandle xls = VXExportOptionGetAsE2XLSOption(option))
                    VXE2XLSOptionSetToXlsxFormat(xls, v.xlsx ? 1 : 0);
        });
}

// Runs the variant on the loaded report; true when it exported and wrote all it should.
bool RunVariant(VXReportHandle report, const Variant& v, const BatchSetup& setup,
                const std::u16string& templatePath, const std::u16string& name, bool multi) {
    const std::u16string& folder = setup.autoFolder;
    switch (v.road) {
    case Road::kPrintAdapt:
        return PrintAdaptExport(report, folder, templatePath, name, multi);
    case Road::kCell:
        return CellExport(report, v, folder, templatePath, name, multi);
    case Road::kDirect:
        return WriteResult(VXReportExportDirectToBinaryObject(report, v.exportType), templatePath,
                           folder + v.subfolder + name + v.extension,
                           multi ? v.multiLabel : v.singleLabel);
    case Road::kPrepared:
        return PreparedExport(
            report, v.exportType, templatePath, folder + v.subfolder + name + v.extension,
            multi ? v.multiLabel : v.singleLabel, [&](VXExportOptionHandle option) {
                if (v.exportType == 5) SetPdfOptions(option, v);
                if (v.imageType != kKeep)
                    if (VXE2IMGOptionHandle img = VXExportOptionGetAsE2IMGOption(option))
                        VXE2IMGOptionSetImageType(img, v.imageType);
            });
    }
    return false;
}

// ---- Data redirection

constexpr size_t kShortQuery = 24;  // a query text of at most this many units is a file name
constexpr int kMaxSubReportDepth = 64;

void ClearRecordset(VXDetailGridHandle grid) {
    if (!grid) return;
    if (VXRecordsetHandle rs = VXDetailGridGetRecordset(grid)) {
        VXRecordsetSetConnectionString(rs, u"");
        VXRecordsetSetQuerySQL(rs, u"");
    }
}

// Clears the data sources of the report's sub-reports and of theirs, depth first.
void ClearSubReports(VXReportHandle report, int depth) {
    if (depth > kMaxSubReportDepth) return;
    for (VXControlHandle c = VXReportFindFirstControl(report); c;
         c = VXReportFindNextControl(report)) {
        if (VXControlGetControlType(c) != 9) continue;
        VXSubReportHandle sub = VXControlGetAsSubReport(c);
        VXReportHandle inner = sub ? VXSubReportGetReport(sub) : nullptr;
        if (!inner) continue;
        VXReportSetConnectionString(inner, u"");
        VXReportSetQuerySQL(inner, u"");
        ClearRecordset(VXReportGetDetailGrid(inner));
        ClearSubReports(inner, depth + 1);
    }
}

void RedirectReportData(VXReportHandle report, const std::u16string& groupFolder,
                        const std::u16string& data, const std::u16string& name,
                        const BatchSetup& setup) {
    VXDetailGridHandle grid = VXReportGetDetailGrid(report);
    VXRecordsetHandle rs = grid ? VXDetailGridGetRecordset(grid) : nullptr;
    VXReportSetConnectionString(report, u"xml");
    auto fileOf = [&](const std::u16string& query) {
        return query.size() <= kShortQuery ? groupFolder + query : groupFolder + name + u".txt";
    };
    if (!data.empty()) {
        VXReportSetQuerySQL(report, (setup.dataFolder + u"json/json" + data + u".txt").c_str());
        if (rs) {
            VXRecordsetSetConnectionString(rs, u"");
            VXRecordsetSetQuerySQL(rs, u"");
        }
    } else {
        const std::u16string query = Text(VXReportGetQuerySQL(report));
        if (!query.empty()) VXReportSetQuerySQL(report, fileOf(query).c_str());
        if (rs) {
            const std::u16string gridQuery = Text(VXRecordsetGetQuerySQL(rs));
            if (!gridQuery.empty()) {
                VXRecordsetSetConnectionString(rs, u"xml");
                VXRecordsetSetQuerySQL(rs, fileOf(gridQuery).c_str());
            }
        }
    }
    ClearSubReports(report, 1);
}

// ---- The list walkers

// Loads, redirects and exports one item; false when something failed.
bool RunItem(VXReportHandle report, const Variant& v, const BatchSetup& setup,
             const BatchGroup& group, const BatchItem& item, bool multi) {
    const std::u16string groupFolder = GroupFolder(setup.templateFolder, group);
    const std::u16string templatePath = groupFolder + item.name + u".vxf";
    if (!VXReportLoadFromFile(report, templatePath.c_str())) {
        Print((multi ? "load report '" : "Loading report template file '") +
              ToConsole(templatePath) + "' failed.\n");
        PrintLibraryReason();
        return false;
    }
    RedirectReportData(report, groupFolder, item.data, item.name, setup);
    return RunVariant(report, v, setup, templatePath, item.name, multi);
}

void RunBatchList(VXReportHandle report, const Variant& v, const BatchSetup& setup) {
    int count = 0;
    for (const BatchGroup& group : setup.list.groups)
        for (const BatchItem& item : group.items) {
            CountFailure(RunItem(report, v, setup, group, item, false));
            ++count;
        }
    Print("Batch Export finished, ReportCount=" + std::to_string(count) + ".\n");
}

void RunBatchListOnReport(VXReportHandle report, const Variant& v, const BatchSetup& setup,
                          const char* threadName) {
    int count = 0;
    for (const BatchGroup& group : setup.list.groups) {
        if (g_abort) break;
        for (const BatchItem& item : group.items) {
            if (g_abort) break;
            CountFailure(RunItem(report, v, setup, group, item, true));
            ++count;
        }
    }
    Print(std::string("Batch Export ") + threadName +
          " finished, ReportCount=" + std::to_string(count) + ".\n");
}

void ThreadBody(const char* threadName, const BatchSetup* setup) {
    VXReportHandle report = VXReportCreate();
    if (!report) {
        Print("Create report failed, please view log file to find reason.\n");
        CountFailure(false);
        return;
    }
    const Variant& v = FindVariant(threadName);
    do {
        RunBatchListOnReport(report, v, *setup, threadName);
    } while (g_loop);
    VXReportRelease(report);
}

// Starts a thread per name and returns them; a thread that cannot start is a failure.
template <size_t N>
std::vector<std::thread> StartThreads(const char* const (&names)[N], const BatchSetup& setup) {
    std::vector<std::thread> threads;
    for (const char* name : names) {
        try {
            threads.emplace_back(ThreadBody, name, &setup);
        } catch (const std::system_error& e) {
            Print(std::string("Starting the thread ") + name + " failed: " + e.what() + "\n");
            CountFailure(false);
        }
    }
    return threads;
}

void JoinAll(std::vector<std::thread>& threads) {
    for (std::thread& t : threads) t.join();
}

// ---- Keys: the terminal without echo, or plain standard input

constexpr unsigned char kEsc = 27;
termios g_savedTerminal{};
volatile std::sig_atomic_t g_terminalChanged = 0;

void RestoreTerminal() {
    if (g_terminalChanged) {
        tcsetattr(STDIN_FILENO, TCSANOW, &g_savedTerminal);
        g_terminalChanged = 0;
    }
}

extern "C" void RestoreTerminalAndDie(int signal) {
    RestoreTerminal();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// The terminal of standard input in non-canonical mode without echo while it lives (restored
// also when the process is ended by SIGINT or SIGTERM); nothing changes when the input is no
// terminal.
class RawKeys {
public:
    RawKeys() {
        if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &g_savedTerminal) != 0) return;
        termios raw = g_savedTerminal;
        raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        struct sigaction action {};
        action.sa_handler = RestoreTerminalAndDie;
        sigemptyset(&action.sa_mask);
        sigaction(SIGINT, &action, &oldInt_);
        sigaction(SIGTERM, &action, &oldTerm_);
        g_terminalChanged = 1;
        if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) g_terminalChanged = 0;
        installed_ = true;
    }
    ~RawKeys() {
        RestoreTerminal();
        if (installed_) {
            sigaction(SIGINT, &oldInt_, nullptr);
            sigaction(SIGTERM, &oldTerm_, nullptr);
        }
    }
    RawKeys(const RawKeys&) = delete;
    RawKeys& operator=(const RawKeys&) = delete;

private:
    bool installed_ = false;
    struct sigaction oldInt_ {};
    struct sigaction oldTerm_ {};
};

// The next key, waiting for it; -1 at the end of the input (or when there is none to read).
int ReadKey() {
    for (;;) {
        pollfd p{STDIN_FILENO, POLLIN, 0};
        const int ready = poll(&p, 1, -1);
        if (ready < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (p.revents & POLLNVAL) return -1;
        unsigned char key = 0;
        const ssize_t n = read(STDIN_FILENO, &key, 1);
        if (n == 1) return key;
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        return -1;
    }
}

// Waits for ESC or the end of the input, then stops the batch threads after their items.
void EscWatcher() {
    pthread_setname_np(pthread_self(), "esc-watcher");
    for (;;) {
        const int key = ReadKey();
        if (key < 0 || key == kEsc) break;
    }
    g_abort = true;
    g_loop = false;
}

// ---- The batches

bool SingleThreadedBatch(const BatchSetup& setup) {
    VXReportHandle report = VXReportCreate();
    if (!report) {
        Print("Create report failed, please view log file to find reason.\n\n");
        return false;
    }
    Print("Start single threaded batch generation of reports...\n\n");
    for (const char* pass : kSinglePasses) RunBatchList(report, FindVariant(pass), setup);
    VXReportRelease(report);
    return true;
}

template <size_t N>
void MultiThreadedBatch(const char* const (&names)[N], const BatchSetup& setup) {
    std::vector<std::thread> threads = StartThreads(names, setup);
    JoinAll(threads);
}

void LoopedBatch(bool writeFiles, const BatchSetup& setup) {
    g_writer.writeFiles = writeFiles;
    g_abort = false;
    g_loop = true;
    {
        // Keys are read without echo from before the prompt on, so that no key is lost.
        RawKeys keys;
        Print(
            "Preparing to start looping multi-threaded batch generation of reports\n"
            "During running, press the 'ESC' key to abort the run, press any key to start...\n");
        // The end of the input is the start key and ESC at once.
        if (ReadKey() < 0) {
            g_abort = true;
            g_loop = false;
        }
        std::thread watcher;
        if (g_loop) watcher = std::thread(EscWatcher);
        std::vector<std::thread> threads = StartThreads(kThreads24, setup);
        if (watcher.joinable()) watcher.join();
        JoinAll(threads);
    }
    g_abort = false;
    g_loop = false;
    g_writer.writeFiles = true;
}

}  // namespace

void PrintLibraryReason() {
    const VXChar* reason = VXGetLastMessage();
    if (reason && *reason) Print("Reason: " + ToConsole(reason) + "\n");
}

bool IsBatchAction(const std::string& action) {
    return action == "-a" || action == "-b" || action == "-m" || action == "-ma" ||
           action == "-loop" || action == "-loop2";
}

bool RunBatchAction(const std::string& action, const BatchSetup& setup) {
    g_failures = 0;
    g_writer.folder = setup.autoFolder;
    bool started = true;
    if (action == "-a" || action == "-b") {
        started = SingleThreadedBatch(setup);
    } else if (action == "-m") {
        Print("Start multi-threaded batch report generation...\n");
        MultiThreadedBatch(kThreads13, setup);
    } else if (action == "-ma") {
        Print("Start multi-threaded batch report generation, All mode...\n");
        MultiThreadedBatch(kThreads24, setup);
    } else if (action == "-loop" || action == "-loop2") {
        LoopedBatch(action == "-loop2", setup);
    }
    return started && g_failures == 0;
}

}  // namespace vxbatch
