// vxbatchrun: exports one template with one data file from the command line, or every template
// of a batch list in one thread or many, through the server library's C API, and reports the
// library's module texts.
//
//   vxbatchrun -v | -h
//   vxbatchrun -gen_full TEMPLATE DATA OUT TYPE      e.g. -gen_full a.vxf a.txt out/a.pdf pdf
//   vxbatchrun -gen_short SETUP FOLDER NAME TYPE     FOLDER/NAME.vxf + FOLDER/NAME.txt -> NAME.ext
//   vxbatchrun -create SETUP OUT                     the report creation test alone
//   vxbatchrun -a|-b|-m|-ma|-loop|-loop2 SETUP OUT   the batches over
//                                    SETUP/Samples/Reports/program/ReportListJson.txt into
//                                    OUT/auto/
//
// OUT empty is "vxbatchrun-out/" in the working folder. Arguments and console output use the
// locale's code set. Exit status: 0 when the action did what was asked; 1 when an export wrote no
// file (no report, template or data not loaded, export or write failed, no module folder), when
// -gen_full was given a data file that is not there to read (the report is still exported with
// its template's own data), when the creation test failed, when a batch's load, export or write
// failed or its batch list is missing or not a JSON array; 2 after a usage text (also for a type
// name that the single exports do not know).
#include <chrono>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "batchrunner.h"
#include "listreader.h"
#include "textio.h"
#include "vexil/vxsrvlib.h"

namespace {

using namespace vxbatch;

enum ExitStatus { kDone = 0, kFailed = 1, kUsageShown = 2 };

// The export type whose document the library streams to its file.
constexpr int32_t kRtfExport = 4;

// ---- Export types of the command line

struct ExportChoice {
    int32_t exportType = 5;
    std::u16string extension = u"pdf";
    bool noEmbedding = false;
    bool compressed = true;
    int32_t imageType = 0;
};

bool EqualsAsciiNoCase(const std::u16string& a, const char* b) {
    size_t i = 0;
    for (; i < a.size() && b[i]; ++i) {
        char16_t x = a[i], y = static_cast<unsigned char>(b[i]);
        if (x >= u'A' && x <= u'Z') x += 32;
        if (y >= u'A' && y <= u'Z') y += 32;
        if (x != y) return false;
    }
    return i == a.size() && !b[i];
}

struct TypeRow {
    const char* name;
    int32_t type;
    const char16_t* ext;
    bool noEmbedding, compressed;
    int32_t imageType;
};

const TypeRow kTypeRows[] = {
    {"xls", 1, u"xls", false, true, 0},    {"xlsx", 1, u"xlsx", false, true, 0},
    {"txt", 2, u"txt", false, true, 0},    {"csv", 6, u"csv", false, true, 0},
    {"tif", 7, u"tif", false, true, 5},    {"jpg", 7, u"jpg", false, true, 3},
    {"rtf", 4, u"rtf", false, true, 0},    {"png", 7, u"png", false, true, 2},
    {"pdf", 5, u"pdf", false, true, 0},
    {"pdf-s", 5, u"pdf", true, true, 0},   {"pdf-c", 5, u"pdf", false, false, 0},
    {"pdf-sc", 5, u"pdf", true, false, 0},
};

// The export of a type name of the command line; none for a name outside the table.
std::optional<ExportChoice> ParseExportTypeName(const std::u16string& name) {
    for (const TypeRow& row : kTypeRows) {
        if (EqualsAsciiNoCase(name, row.name))
            return ExportChoice{row.type, row.ext, row.noEmbedding, row.compressed, row.imageType};
    }
    return std::nullopt;
}

// The line that names the type names a single export takes.
std::string TypeNamesLine() {
    std::string line = "type: one of";
    for (const TypeRow& row : kTypeRows) line += std::string(" ") + row.name;
    return line + " (letter case ignored)\n";
}

// The ExportBegin handler: sets the options the command line asked for on the option object
// of the export that begins.
class CvxExportBeginEvent_DoGen final : public CvxExportEventInfo {
public:
    CvxExportBeginEvent_DoGen(bool xlsx, bool noEmbedding, bool compressed, int32_t imageType)
        : xlsx_(xlsx), noEmbedding_(noEmbedding), compressed_(compressed), imageType_(imageType) {}

    void Invoke(VXExportOptionHandle option) override {
        switch (VXExportOptionGetExportType(option)) {
        case 1:
            // "xls" asks for the binary form, "xlsx" for the Open XML form.
            VXE2XLSOptionSetToXlsxFormat(VXExportOptionGetAsE2XLSOption(option), xlsx_ ? 1 : 0);
            break;
        case 5: {
            VXE2PDFOptionHandle pdf = VXExportOptionGetAsE2PDFOption(option);
            if (noEmbedding_) VXE2PDFOptionSetFontEmbedding(pdf, 0);
            if (!compressed_) VXE2PDFOptionSetCompressed(pdf, 0);
            break;
        }
        case 7:
            VXE2IMGOptionSetImageType(VXExportOptionGetAsE2IMGOption(option), imageType_);
            break;
        default:
            break;
        }
    }

private:
    bool xlsx_;
    bool noEmbedding_;
    bool compressed_;
    int32_t imageType_;
};

// The data file of an export, read on a thread of its own while the report is made and its
// template loaded: neither needs the other, and reading and decoding a large file takes longer
// than both. Without a thread to be had it is read when it is asked for.
class DataFileReading {
public:
    explicit DataFileReading(const std::u16string& path) : path_(path) {
        std::error_code ec;
        found_ = std::filesystem::is_regular_file(ToPath(path), ec);
        if (!found_) return;
        try {
            thread_ = std::thread([this] { Read(); });
        } catch (const std::system_error&) {
        }
    }
    DataFileReading(const DataFileReading&) = delete;
    DataFileReading& operator=(const DataFileReading&) = delete;
    ~DataFileReading() {
        if (thread_.joinable()) thread_.join();
    }
    bool found() const { return found_; }
    // The file's text; throws what reading it threw.
    const FileText& Text() {
        if (thread_.joinable())
            thread_.join();
        else if (!read_)
            Read();
        if (failure_) std::rethrow_exception(failure_);
        return *text_;
    }
    // Frees the text once it is loaded, before the export starts its threads: unmapping a large
    // text later costs a flush of every processor's address cache that ran one of them.
    void Drop() { text_.reset(); }

private:
    void Read() {
        try {
            text_->Read(path_);
        } catch (...) {
            failure_ = std::current_exception();
        }
        read_ = true;
    }
    const std::u16string path_;
    bool found_ = false;
    bool read_ = false;
    std::optional<FileText> text_{std::in_place};
    std::exception_ptr failure_;
    std::thread thread_;
};

// One template with one data file to one output file; true when the file was written and, when
// `dataRequired`, the data file was there to read.
bool ExportOneReport(const std::u16string& templatePath, const std::u16string& dataPath,
                     const std::u16string& outPath, const ExportChoice& choice, bool xlsx,
                     bool dataRequired) {
    DataFileReading data(dataPath);
    VXReportHandle report = VXReportCreate();
    if (!report) return false;  // the library has printed its reason
    bool written = false;
    bool dataFound = false;
    try {
        if (!VXReportLoadFromFile(report, templatePath.c_str())) {
            Print("Loading report template file '" + ToConsole(templatePath) + "' failed.\n");
            PrintLibraryReason();
        } else {
            std::u16string dataLabel;
            bool dataLoaded = true;
            if (data.found()) {
                dataFound = true;
                if (!VXReportLoadDataFromXML(report, data.Text().c_str())) {
                    Print("Loading report data file '" + ToConsole(dataPath) + "' failed.\n");
                    PrintLibraryReason();
                    dataLoaded = false;
                }
                data.Drop();
                dataLabel = u"数据：" + dataPath;
            } else {
                dataLabel = u"无数据文件";
            }
            if (dataLoaded) {
                VXAttachEventExportBegin(
                    report, new CvxExportBeginEvent_DoGen(xlsx, choice.noEmbedding,
                                                          choice.compressed, choice.imageType));
                std::u16string resultLabel;
                if (choice.exportType == kRtfExport) {
                    // The library writes an RTF document to the file as it makes it: a large one
                    // is never held whole in memory.
                    written = WriteFileThrough(outPath, [&](const std::u16string& name) {
                        return VXReportExportDirect(report, choice.exportType, name.c_str(), 0,
                                                    0) != 0;
                    });
                } else if (VXBinaryObjectHandle result =
                               VXReportExportDirectToBinaryObject(report, choice.exportType)) {
                    WriteExportFiles(outPath, ResultBlocks(result));
                    written = true;
                }
                resultLabel = written ? u"导出：" + outPath : u"###导出失败###";
                Print("Report: " + ToConsole(templatePath) + ", " + ToConsole(dataLabel) + ", " +
                      ToConsole(resultLabel) + "\n");
            }
        }
    } catch (const std::exception& e) {
        Print(std::string("error occured, msg:") + e.what() + "\n");
    } catch (...) {
        Print("error occured, unkown exception \n");
    }
    VXReportRelease(report);
    return written && (dataFound || !dataRequired);
}

bool EndsWithSeparator(const std::u16string& s) {
    return !s.empty() && (s.back() == u'/' || s.back() == u'\\');
}

bool ShortExport(std::u16string folder, const std::u16string& name, const ExportChoice& choice) {
    if (!EndsWithSeparator(folder)) folder += u'/';
    return ExportOneReport(folder + name + u".vxf", folder + name + u".txt",
                           folder + name + u"." + choice.extension, choice,
                           choice.extension == u"xlsx", false);
}

bool FullExport(const std::u16string& templatePath, const std::u16string& dataPath,
                const std::u16string& outPath, const ExportChoice& choice) {
    // A data file named on the command line must be there; none named is the template's own data.
    return ExportOneReport(templatePath, dataPath, outPath, choice, choice.extension == u"xlsx",
                           !dataPath.empty());
}

// The creation test: true when the library made a report.
bool CreationTest() {
    if (VXReportHandle report = VXReportCreate()) {
        Print("Report object created successfully.\n");
        VXReportRelease(report);
        return true;
    }
    Print("Create report failed, please view log file to find reason.\n");
    return false;
}

bool ModuleReport() {
    Print("\nModule Architecture = " + ToConsole(VXGetModuleInfo()) +
          "\nModule Version = " + ToConsole(VXGetModuleVersion()) +
          "\nModule Path = " + ToConsole(VXGetModulePath()) + "\n\n");
    return CreationTest();
}

const char kUsage[] = "usage: vxbatchrun -action setupPath outPath\n";

}  // namespace

int main(int argc, char** argv) {
    const auto start = std::chrono::steady_clock::now();
    std::setlocale(LC_ALL, "");
    auto arg = [&](int i) -> std::string { return i < argc ? argv[i] : std::string(); };
    auto given = [&](int i) { return i < argc; };
    // Positions 2 and 3: two double quotes stand for an empty argument.
    auto folderArg = [&](int i) {
        std::string a = arg(i);
        return a == "\"\"" ? std::string() : a;
    };
    const std::string action = arg(1);
    VXSetConsoleMsgAsUTF8(0);

    std::u16string setupFolder = FromConsole(folderArg(2));
    std::u16string outFolder = FromConsole(folderArg(3));
    if (setupFolder.empty()) {
        const VXChar* modulePath = VXGetModulePath();
        if (!modulePath || !*modulePath) {
            Print("The initialization of the report server was unsuccessful.\n");
            return kFailed;
        }
        setupFolder = modulePath;
    } else if (!EndsWithSeparator(setupFolder)) {
        setupFolder += u'/';
    }

    int status = kDone;
    bool moduleReported = false;
    if (action == "-v") {
        Print("Start outputting version information of the report server...\n");
        ModuleReport();
        moduleReported = true;
    } else if (action == "-h") {
        Print(kUsage);
        status = kUsageShown;
    } else if (action == "-gen_short" || action == "-gen_full") {
        const bool isShort = action == "-gen_short";
        const char* usage =
            isShort
                ? "usage: vxbatchrun -gen_short setupPath dir filename type\n"
                : "usage: vxbatchrun -gen_full path_file_vxf path_file_txt path_file_out type\n";
        const bool complete = isShort
                                  ? !folderArg(3).empty() && given(4) && !arg(4).empty() && given(5)
                                  : given(5) && !folderArg(2).empty();
        const std::optional<ExportChoice> choice =
            complete ? ParseExportTypeName(FromConsole(arg(5))) : std::nullopt;
        if (!complete) {
            Print(usage);
            status = kUsageShown;
        } else if (!choice) {
            Print("Unknown export type '" + arg(5) + "'.\n" + usage + TypeNamesLine());
            status = kUsageShown;
        } else if (isShort) {
            if (!ShortExport(FromConsole(folderArg(3)), FromConsole(arg(4)), *choice))
                status = kFailed;
        } else {
            if (!FullExport(FromConsole(arg(2)), FromConsole(folderArg(3)), FromConsole(arg(4)),
                            *choice))
                status = kFailed;
        }
    } else {
        if (outFolder.empty()) {
            // In the working folder: a fixed folder in the shared temporary folder could be
            // planted with links by another user.
            outFolder = u"vxbatchrun-out/";
        } else if (!EndsWithSeparator(outFolder)) {
            outFolder += u'/';
        }
        const std::u16string samplesFolder = setupFolder + u"Samples/";
        const std::u16string templateFolder = samplesFolder + u"Reports/";
        BatchSetup setup;
        setup.templateFolder = templateFolder;
        setup.dataFolder = samplesFolder + u"Data/";
        setup.autoFolder = outFolder + u"auto/";
        // The batch list is read once, before a batch runs (the other actions do not use it).
        const std::u16string listPath = templateFolder + u"program/ReportListJson.txt";
        bool listRead = false;
        if (IsBatchAction(action)) try {
                std::vector<std::string> notes;
                setup.list = ReadBatchList(listPath, notes);
                for (const std::string& note : notes) Print(note);
                listRead = true;
            } catch (const std::exception& e) {
                Print("Reading the batch list '" + ToConsole(listPath) + "' failed: " + e.what() +
                      ".\n");
            }
        if (action == "-create") {
            if (!CreationTest()) status = kFailed;
        } else if (IsBatchAction(action)) {
            if (!listRead || !RunBatchAction(action, setup)) status = kFailed;
        } else {
            Print(kUsage);
            status = kUsageShown;
        }
        Print("\nReport Template File Path = " + ToConsole(templateFolder) +
              "\nExport FilePath = " + ToConsole(outFolder) + "\n\n");
    }
    if (!moduleReported && !ModuleReport() && action == "-create") status = kFailed;

    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    char line[64];
    std::snprintf(line, sizeof line, "time span = %.2f second.\n\n", seconds);
    Print(line);
    return status;
}
