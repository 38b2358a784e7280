// vxbatchrun: exports one template with one data file from the command line through the server
// library's C API, and reports the library's module texts.
//
//   vxbatchrun -v | -h
//   vxbatchrun -gen_full TEMPLATE DATA OUT TYPE      e.g. -gen_full a.vxf a.txt out/a.pdf pdf
//   vxbatchrun -gen_short SETUP FOLDER NAME TYPE     FOLDER/NAME.vxf + FOLDER/NAME.txt -> NAME.ext
//   vxbatchrun -create SETUP OUT                     the report creation test alone
//
// Arguments and console output use the locale's code set. Exit status: 0 when the action did
// what was asked; 1 when an export wrote no file (no report, template or data not loaded, export
// or write failed, no module folder), when -gen_full was given a data file that is not there to
// read (the report is still exported with its template's own data) or the creation test failed;
// 2 after a usage text and for the batch actions, which this build does not have.
#include <bit>
#include <chrono>
#include <cerrno>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <langinfo.h>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

#include <fcntl.h>
#include <iconv.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "vexil/vxsrvlib.h"

namespace {

enum ExitStatus { kDone = 0, kFailed = 1, kUsageShown = 2 };

// ---- Text conversions (iconv between UTF-16 and the locale's code set or UTF-8)

std::string Convert(const char* to, const char* from, const char* bytes, size_t count) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return {};
    std::string out;
    char buffer[4096];
    char* in = const_cast<char*>(bytes);
    size_t left = count;
    while (left > 0) {
        char* dst = buffer;
        size_t room = sizeof buffer;
        size_t r = iconv(cd, &in, &left, &dst, &room);
        out.append(buffer, static_cast<size_t>(dst - buffer));
        if (r == static_cast<size_t>(-1) && errno != E2BIG) {
            // An input unit that the target cannot take (or a broken sequence): skip it.
            size_t unit = std::string_view(from).rfind("16") != std::string_view::npos ? 2 : 1;
            if (left < unit) break;
            in += unit;
            left -= unit;
            out.push_back('?');
        }
    }
    char* dst = buffer;
    size_t room = sizeof buffer;
    iconv(cd, nullptr, nullptr, &dst, &room);
    out.append(buffer, static_cast<size_t>(dst - buffer));
    iconv_close(cd);
    return out;
}

// Well-formed UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF) straight into
// UTF-16 at `out`, which has room for `count` units (at most one unit a byte); the units written,
// or kNotUtf8 at the first sequence that is not, which the caller then hands to iconv.
constexpr size_t kNotUtf8 = SIZE_MAX;
size_t DecodeUtf8(const char* bytes, size_t count, char16_t* out) {
    char16_t* o = out;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
    const unsigned char* const end = p + count;
    while (p < end) {
        // Runs of ASCII (the markup of a data file) go sixteen bytes at a time where the
        // machine widens sixteen at once, else eight.
#if defined(__SSE2__)
        while (end - p >= 16) {
            const __m128i bytes16 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            if (_mm_movemask_epi8(bytes16) != 0) break;
            const __m128i zero = _mm_setzero_si128();
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_unpacklo_epi8(bytes16, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 8), _mm_unpackhi_epi8(bytes16, zero));
            o += 16;
            p += 16;
        }
#endif
        while (end - p >= 8) {
            uint64_t word;
            std::memcpy(&word, p, sizeof word);
            if (word & 0x8080808080808080u) break;
            for (int i = 0; i < 8; ++i) o[i] = p[i];
            o += 8;
            p += 8;
        }
        if (p == end) break;
        const unsigned char lead = *p;
        if (lead < 0x80) {
            *o++ = lead;
            ++p;
            continue;
        }
        int trail;
        char32_t cp;
        if (lead >= 0xC2 && lead <= 0xDF) {
            trail = 1;
            cp = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            trail = 2;
            cp = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            trail = 3;
            cp = lead & 0x07;
        } else {
            return kNotUtf8;
        }
        if (end - p <= trail) return kNotUtf8;
        for (int i = 1; i <= trail; ++i) {
            if ((p[i] & 0xC0) != 0x80) return kNotUtf8;
            cp = (cp << 6) | (p[i] & 0x3F);
        }
        if ((trail == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
            (trail == 3 && (cp < 0x10000 || cp > 0x10FFFF)))
            return kNotUtf8;
        p += trail + 1;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            *o++ = static_cast<char16_t>(0xD800 + (cp >> 10));
            *o++ = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            *o++ = static_cast<char16_t>(cp);
        }
    }
    return static_cast<size_t>(o - out);
}

// Converts straight into the UTF-16 text, whose storage grows by half when iconv runs out of
// room (a data file of tens of megabytes is converted once, without an intermediate copy).
// Well-formed UTF-8 takes the direct decoder, which gives the same text many times faster.
std::u16string ToUtf16(const char* bytes, size_t count, const char* from) {
    if (std::string_view(from) == "UTF-8") {
        std::u16string direct(count, u'\0');
        const size_t units = DecodeUtf8(bytes, count, direct.data());
        if (units != kNotUtf8) {
            direct.resize(units);
            return direct;
        }
    }
    const char* to = std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return {};
    // One unit per input byte holds any UTF-8 or single-byte text; others grow as they need.
    std::u16string out(count + 8, u'\0');
    size_t used = 0;
    char* in = const_cast<char*>(bytes);
    size_t left = count;
    const std::string_view source(from);
    const size_t unit = source.rfind("32") != std::string_view::npos   ? 4
                        : source.rfind("16") != std::string_view::npos ? 2
                                                                       : 1;
    for (bool flushing = false;;) {
        if (out.size() - used < 8) out.resize(out.size() + out.size() / 2 + 8);
        char* dst = reinterpret_cast<char*>(out.data() + used);
        size_t room = (out.size() - used) * sizeof(char16_t);
        const size_t r = flushing ? iconv(cd, nullptr, nullptr, &dst, &room)
                                  : iconv(cd, &in, &left, &dst, &room);
        used = static_cast<size_t>(reinterpret_cast<char16_t*>(dst) - out.data());
        if (r == static_cast<size_t>(-1) && errno == E2BIG) {
            out.resize(out.size() + out.size() / 2 + 8);
            continue;
        }
        if (flushing) break;
        if (r == static_cast<size_t>(-1)) {
            // An input unit that the target cannot take (or a broken sequence): skip it.
            if (left < unit) {
                flushing = true;
                continue;
            }
            in += unit;
            left -= unit;
            out[used++] = u'?';
            continue;
        }
        if (left == 0) flushing = true;
    }
    iconv_close(cd);
    out.resize(used);
    return out;
}

std::u16string ToUtf16(const std::string& bytes, const char* from) {
    return ToUtf16(bytes.data(), bytes.size(), from);
}

std::string FromUtf16(const std::u16string& text, const char* to) {
    std::string raw;
    raw.reserve(text.size() * 2);
    for (char16_t c : text) {
        raw.push_back(static_cast<char>(c & 0xFF));
        raw.push_back(static_cast<char>(c >> 8));
    }
    return Convert(to, "UTF-16LE", raw.data(), raw.size());
}

const char* ConsoleCodeSet() {
    static const std::string codeset = nl_langinfo(CODESET);
    return codeset.c_str();
}

// A console or argument text of the locale to UTF-16, and back.
std::u16string FromConsole(const std::string& text) { return ToUtf16(text, ConsoleCodeSet()); }
std::string ToConsole(const std::u16string& text) { return FromUtf16(text, ConsoleCodeSet()); }
std::string ToConsole(const VXChar* text) { return ToConsole(std::u16string(text ? text : u"")); }
// Paths handed to the system are UTF-8.
std::filesystem::path ToPath(const std::u16string& text) {
    return std::filesystem::path(FromUtf16(text, "UTF-8"));
}

void Print(const std::string& text) {
    std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
}

// ---- Files

// Memory mapped for a large file or buffer, unmapped at the end. The pages are made when mapped
// (MAP_POPULATE): a data file of tens of megabytes and its decoded text would otherwise take one
// page fault for every 4 KB.
class MappedBytes {
public:
    MappedBytes() = default;
    MappedBytes(const MappedBytes&) = delete;
    MappedBytes& operator=(const MappedBytes&) = delete;
    ~MappedBytes() { Reset(); }
    void Reset() {
        if (base_) munmap(base_, size_);
        base_ = nullptr;
        size_ = 0;
    }
    // The file's bytes (read only); false when it cannot be mapped.
    bool MapFile(int fd, size_t size) {
        void* p = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
        if (p == MAP_FAILED) return false;
        base_ = p;
        size_ = size;
        return true;
    }
    // Zeroed writable memory; false when there is none.
    bool MapMemory(size_t size) {
        void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
        if (p == MAP_FAILED) return false;
        base_ = p;
        size_ = size;
        return true;
    }
    void* data() const { return base_; }

private:
    void* base_ = nullptr;
    size_t size_ = 0;
};

// A text file's content in UTF-16, ended by a null unit.
class FileText {
public:
    const char16_t* c_str() const { return mapped_.data() ? units_ : text_.c_str(); }

    // Reads a file in UTF-8 (with or without byte-order mark) or UTF-16 or UTF-32 with its
    // byte-order mark; throws when it cannot be read.
    void Read(const std::u16string& path) {
        const std::string name = FromUtf16(path, "UTF-8");
        const int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) throw std::runtime_error("cannot open '" + name + "'");
        struct stat st {};
        MappedBytes file;
        std::string read;
        const char* bytes = nullptr;
        size_t count = 0;
        if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 &&
            file.MapFile(fd, static_cast<size_t>(st.st_size))) {
            bytes = static_cast<const char*>(file.data());
            count = static_cast<size_t>(st.st_size);
        } else {
            // Not a file with a length (a pipe), or one that cannot be mapped: read to its end.
            char buffer[65536];
            for (;;) {
                const ssize_t n = ::read(fd, buffer, sizeof buffer);
                if (n == 0) break;
                if (n < 0) {
                    if (errno == EINTR) continue;
                    close(fd);
                    throw std::runtime_error("cannot read '" + name + "'");
                }
                read.append(buffer, static_cast<size_t>(n));
            }
            bytes = read.data();
            count = read.size();
        }
        close(fd);
        // UTF-32 first: its little-endian mark begins like UTF-16's.
        if (count >= 4 && std::memcmp(bytes, "\xFF\xFE\0\0", 4) == 0) {
            text_ = ToUtf16(bytes + 4, count - 4, "UTF-32LE");
            return;
        }
        if (count >= 4 && std::memcmp(bytes, "\0\0\xFE\xFF", 4) == 0) {
            text_ = ToUtf16(bytes + 4, count - 4, "UTF-32BE");
            return;
        }
        if (count >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE') {
            text_ = ToUtf16(bytes + 2, count - 2, "UTF-16LE");
            return;
        }
        if (count >= 2 && bytes[0] == '\xFE' && bytes[1] == '\xFF') {
            text_ = ToUtf16(bytes + 2, count - 2, "UTF-16BE");
            return;
        }
        const size_t bom = count >= 3 && std::memcmp(bytes, "\xEF\xBB\xBF", 3) == 0 ? 3 : 0;
        bytes += bom;
        count -= bom;
        // Well-formed UTF-8 is decoded into mapped memory; anything else goes through iconv.
        if (count >= kMapAtLeast && mapped_.MapMemory((count + 1) * sizeof(char16_t))) {
            units_ = static_cast<char16_t*>(mapped_.data());
            const size_t units = DecodeUtf8(bytes, count, units_);
            if (units != kNotUtf8) {
                units_[units] = u'\0';
                return;
            }
            mapped_.Reset();
        }
        text_ = ToUtf16(bytes, count, "UTF-8");
    }

private:
    static constexpr size_t kMapAtLeast = 1 << 20;
    MappedBytes mapped_;
    char16_t* units_ = nullptr;
    std::u16string text_;
};

// Writes the bytes, creating missing folders; throws with the reason on failure.
void WriteBinaryFile(const std::u16string& path, const unsigned char* bytes, int32_t count) {
    const std::filesystem::path target = ToPath(path);
    std::error_code ec;
    if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path(), ec);
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    if (out && count > 0) out.write(reinterpret_cast<const char*>(bytes), count);
    out.close();
    if (!out) {
        std::error_code err(errno, std::generic_category());
        throw std::runtime_error("cannot write file '" + target.string() + "': " + err.message());
    }
}

// The file of block `index` of an export result: the output path for the first block, then the
// path with "_" and the index before its extension (out.png, out_1.png, out_2.png; a name
// without extension gets the suffix at its end).
std::u16string BlockPath(const std::u16string& path, int32_t index) {
    if (index == 0) return path;
    const size_t dot = path.rfind(u'.');
    const size_t separator = path.find_last_of(u"/\\");
    const size_t split = dot != std::u16string::npos &&
                                 (separator == std::u16string::npos || dot > separator)
                             ? dot
                             : path.size();
    const std::string number = "_" + std::to_string(index);
    return path.substr(0, split) + std::u16string(number.begin(), number.end()) +
           path.substr(split);
}

// Writes an export result: one block to the output path as given, each of several blocks (the
// pages of an image export) to its own file named by BlockPath.
void WriteExportFiles(const std::u16string& path, VXBinaryObjectHandle result) {
    const int32_t blocks = VXBinaryObjectGetItemCount(result);
    if (blocks <= 1) {
        WriteBinaryFile(path, VXBinaryObjectGetDataBuf(result), VXBinaryObjectGetDataSize(result));
        return;
    }
    for (int32_t i = 0; i < blocks; ++i)
        WriteBinaryFile(BlockPath(path, i), VXBinaryObjectGetItemBuf(result, i),
                        VXBinaryObjectGetItemSize(result, i));
}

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

ExportChoice ParseExportTypeName(const std::u16string& name) {
    struct Row {
        const char* name;
        int32_t type;
        const char16_t* ext;
        bool noEmbedding, compressed;
        int32_t imageType;
    };
    static const Row kRows[] = {
        {"xls", 1, u"xls", false, true, 0},    {"xlsx", 1, u"xlsx", false, true, 0},
        {"txt", 2, u"txt", false, true, 0},    {"csv", 6, u"csv", false, true, 0},
        {"rtf", 4, u"rtf", false, true, 0},
        {"tif", 7, u"tif", false, true, 5},    {"jpg", 7, u"jpg", false, true, 3},
        {"png", 7, u"png", false, true, 2},    {"pdf-s", 5, u"pdf", true, true, 0},
        {"pdf-c", 5, u"pdf", false, false, 0}, {"pdf-sc", 5, u"pdf", true, false, 0},
    };
    for (const Row& row : kRows) {
        if (EqualsAsciiNoCase(name, row.name))
            return {row.type, row.ext, row.noEmbedding, row.compressed, row.imageType};
    }
    return {};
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

// One template with one data file to one output file; true when the file was written and, when
// `dataRequired`, the data file was there to read.
bool ExportOneReport(const std::u16string& templatePath, const std::u16string& dataPath,
                     const std::u16string& outPath, const ExportChoice& choice, bool xlsx,
                     bool dataRequired) {
    VXReportHandle report = VXReportCreate();
    if (!report) return false;  // the library has printed its reason
    bool written = false;
    bool dataFound = false;
    try {
        if (!VXReportLoadFromFile(report, templatePath.c_str())) {
            Print("Loading report template file '" + ToConsole(templatePath) + "' failed.\n");
        } else {
            std::u16string dataLabel;
            bool dataLoaded = true;
            std::error_code ec;
            if (std::filesystem::is_regular_file(ToPath(dataPath), ec)) {
                dataFound = true;
                FileText text;
                text.Read(dataPath);
                if (!VXReportLoadDataFromXML(report, text.c_str())) {
                    Print("Loading report data file '" + ToConsole(dataPath) + "' failed.\n");
                    dataLoaded = false;
                }
                dataLabel = u"数据：" + dataPath;
            } else {
                dataLabel = u"无数据文件";
            }
            if (dataLoaded) {
                VXAttachEventExportBegin(
                    report, new CvxExportBeginEvent_DoGen(xlsx, choice.noEmbedding,
                                                          choice.compressed, choice.imageType));
                std::u16string resultLabel;
                if (VXBinaryObjectHandle result =
                        VXReportExportDirectToBinaryObject(report, choice.exportType)) {
                    WriteExportFiles(outPath, result);
                    written = true;
                    resultLabel = u"导出：" + outPath;
                } else {
                    resultLabel = u"###导出失败###";
                }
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

bool ShortExport(std::u16string folder, const std::u16string& name, const std::u16string& type) {
    if (!EndsWithSeparator(folder)) folder += u'/';
    const ExportChoice choice = ParseExportTypeName(type);
    return ExportOneReport(folder + name + u".vxf", folder + name + u".txt",
                           folder + name + u"." + choice.extension, choice,
                           choice.extension == u"xlsx", false);
}

bool FullExport(const std::u16string& templatePath, const std::u16string& dataPath,
                const std::u16string& outPath, const std::u16string& type) {
    const ExportChoice choice = ParseExportTypeName(type);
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
    Print("\nModule Architecture = " + ToConsole(VXGetModuleInfo()) + "\nModule Version = " +
          ToConsole(VXGetModuleVersion()) + "\nModule Path = " + ToConsole(VXGetModulePath()) +
          "\n\n");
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
    } else if (action == "-gen_short") {
        if (!folderArg(3).empty() && given(4) && !arg(4).empty() && given(5)) {
            if (!ShortExport(FromConsole(folderArg(3)), FromConsole(arg(4)), FromConsole(arg(5))))
                status = kFailed;
        } else {
            Print("usage: vxbatchrun -gen_short setupPath dir filename type\n");
            status = kUsageShown;
        }
    } else if (action == "-gen_full") {
        if (given(5) && !folderArg(2).empty()) {
            if (!FullExport(FromConsole(arg(2)), FromConsole(folderArg(3)), FromConsole(arg(4)),
                            FromConsole(arg(5))))
                status = kFailed;
        } else {
            Print("usage: vxbatchrun -gen_full path_file_vxf path_file_txt path_file_out type\n");
            status = kUsageShown;
        }
    } else {
        if (outFolder.empty()) {
            outFolder = u"/tmp/vxbatchrun/";
        } else if (!EndsWithSeparator(outFolder)) {
            outFolder += u'/';
        }
        const std::u16string templateFolder = setupFolder + u"Samples/Reports/";
        if (action == "-create") {
            if (!CreationTest()) status = kFailed;
        } else if (action == "-a" || action == "-b" || action == "-m" || action == "-ma" ||
                   action == "-loop" || action == "-loop2") {
            Print("The batch action " + action + " is not built in this version.\n");
            status = kUsageShown;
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
