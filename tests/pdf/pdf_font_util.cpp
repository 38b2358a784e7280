/*
 * Opens faces from font bytes held in memory, edits those bytes, and builds small documents that
 * show text in chosen fonts. Opening a face starts the text engine on first use, and a global test
 * environment shuts it down after the run. The table helpers walk the font's directory so a test
 * can find and patch a field before opening the copy. The document builder returns the file bytes
 * along with the live document, and the stream reader picks single streams out of such bytes.
 */
#include "pdf_font_util.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <utility>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "core/encodings.h"
#include "core/textengine.h"
#include "export/pdf/pdfencoders.h"
#include "export/pdf/pdffontcache.h"
#include "export/pdf/pdffonts.h"

using namespace marvane;

namespace pdftest {

namespace {
// Held by both the log callback and TakeLogs, so lines can arrive while a test collects them.
std::mutex g_logLock;
std::vector<std::u16string> g_logs;
std::atomic<bool> g_started{false};

// Releases the registry and FreeType at the end of the run.
class TextEngineEnvironment : public ::testing::Environment {
public:
    void TearDown() override {
        // The exchange makes the shutdown run at most once, and not at all when no test started
        // the engine.
        if (g_started.exchange(false)) ShutdownTextEngine();
    }
};
// Registered during static initialization, before the tests run; GoogleTest owns and deletes the
// environment.
[[maybe_unused]] ::testing::Environment* const g_environment =
    ::testing::AddGlobalTestEnvironment(new TextEngineEnvironment);
}  // namespace

void EnsureTextEngine() {
    static std::once_flag once;
    std::call_once(once, [] {
        g_started = true;
        InitTextEngine(
            nullptr,
            [](const std::u16string& text, bool) {
                std::lock_guard<std::mutex> lock(g_logLock);
                g_logs.push_back(text);
            },
            nullptr);
    });
}

std::vector<std::u16string> TakeLogs() {
    std::lock_guard<std::mutex> lock(g_logLock);
    // Swaps in an empty list, so each call returns just the lines logged since the previous one.
    return std::exchange(g_logs, {});
}

std::string ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// FreeType reads the bytes in place, so bytes_ is filled before the face is opened. Members are
// destroyed in reverse order, which releases face_ before entry_ and bytes_.
TestFace::TestFace(std::string bytes, int faceIndex, int styleIndex) : bytes_(std::move(bytes)) {
    EnsureTextEngine();
    entry_.name = u"Test Face";
    FT_Face ft = nullptr;
    {
        // The library lock covers just the opening call.
        std::lock_guard<std::mutex> lock(FreeTypeLibraryLock());
        if (FT_New_Memory_Face(GetFreeTypeLibrary(), reinterpret_cast<const FT_Byte*>(bytes_.data()),
                               static_cast<FT_Long>(bytes_.size()), faceIndex, &ft) != 0)
            ft = nullptr;
    }
    if (!ft) return;
    // The size is in 1/64 point: 96 points at 96 dpi give 96 * 96 / 72 = 128 pixels per em.
    FT_Set_Char_Size(ft, 0, 96 * 64, 96, 96);  // as the registry opens its faces
    face_ = std::make_unique<FontFace>(&entry_, styleIndex, ft);
}

TestFace::~TestFace() = default;

uint32_t Get32(const std::string& b, size_t at) {
    // Each byte goes through uint8_t first, because a signed char of 0x80 or more would set the
    // upper bits.
    return (uint32_t(uint8_t(b[at])) << 24) | (uint32_t(uint8_t(b[at + 1])) << 16) |
           (uint32_t(uint8_t(b[at + 2])) << 8) | uint8_t(b[at + 3]);
}

uint16_t Get16(const std::string& b, size_t at) {
    return static_cast<uint16_t>((uint8_t(b[at]) << 8) | uint8_t(b[at + 1]));
}

void Put16(std::string& b, size_t at, uint32_t v) {
    b[at] = static_cast<char>(v >> 8);
    b[at + 1] = static_cast<char>(v);
}

void Put32(std::string& b, size_t at, uint32_t v) {
    Put16(b, at, v >> 16);
    Put16(b, at + 2, v & 0xFFFF);
}

size_t TableRecord(const std::string& bytes, const char* tag, size_t dir) {
    // The table count is at offset 4 of the directory, and 16-byte records follow its 12-byte
    // header, so the third record starts at dir + 44.
    uint16_t n = Get16(bytes, dir + 4);
    for (size_t i = 0; i < n; ++i) {
        size_t rec = dir + 12 + 16 * i;
        if (std::memcmp(bytes.data() + rec, tag, 4) == 0) return rec;
    }
    return std::string::npos;
}

size_t TableOffset(const std::string& bytes, const char* tag, size_t dir) {
    size_t rec = TableRecord(bytes, tag, dir);
    // The stored offset counts from the start of the file, not from `dir`, so it is returned
    // unchanged.
    return rec == std::string::npos ? rec : Get32(bytes, rec + 8);
}

BuiltPdf BuildTextPdf(CpdfFontCache& cache, const std::vector<TextLine>& lines, int compression) {
    BuiltPdf out;
    out.doc = std::make_unique<CpdfDocument>(&cache);
    CpdfDocument& doc = *out.doc;
    doc.SetCompression(compression);
    CpdfPage* page = doc.AddPage();
    auto* resources = page->Get<CpdfDict>("Resources", kPdfKindDict);
    auto fontDict = std::make_unique<CpdfDict>();
    // The dictionary moves into the resources next; this pointer is kept to add fonts to it.
    CpdfDict* fonts = fontDict.get();
    resources->Add("Font", std::move(fontDict));
    CpdfStream& content = page->content();
    // Baselines go down by 24 units: 800, 776, 752 and so on.
    int y = 800;
    for (const TextLine& line : lines) {
        CpdfTTFont* font;
        if (line.font) {
            font = doc.GetEmbeddedFont(*line.font, line.embed, line.allUnicode);
        } else {
            CpdfEncoder* encoder = cache.GetEncoder(line.face, line.embed, line.allUnicode, 0);
            font = doc.CreateFont(line.face, 0, line.embed, encoder);
        }
        out.fonts.push_back(font);
        // The resource name comes from the font's object number, so lines sharing a font share one
        // entry.
        std::string name = "F" + std::to_string(font->number());
        if (!fonts->GetItem(name)) fonts->Add(name, font);
        content.WriteText(("BT /" + name + " 14 Tf 40 " + std::to_string(y) + " Td ").c_str());
        // Writes the string operand, which must stand between Td and Tj.
        font->EncodeText(content, line.text.data(), line.text.size());
        content.WriteText(" Tj ET\n");
        y -= 24;
    }
    CpdfStream file;
    doc.WriteTo(file);
    out.bytes.assign(reinterpret_cast<const char*>(file.data()), static_cast<size_t>(file.size()));
    return out;
}

std::string StreamData(const std::string& pdf, int number) {
    // The leading newline keeps "2 0 obj" from matching inside "12 0 obj".
    std::string header = "\n" + std::to_string(number) + " 0 obj\n";
    size_t p = pdf.find(header);
    if (p == std::string::npos) return "";
    size_t start = pdf.find("stream\r\n", p);
    if (start == std::string::npos) return "";
    start += 8;
    // The stream's Length is the indirect number registered right after it.
    std::string lengthHeader = "\n" + std::to_string(number + 1) + " 0 obj\n";
    size_t l = pdf.find(lengthHeader);
    if (l == std::string::npos) return "";
    // stoul stops at the first character after the digits, so the 12-byte window may reach past
    // the number.
    size_t length = std::stoul(pdf.substr(l + lengthHeader.size(), 12));
    return pdf.substr(start, length);
}

}  // namespace pdftest
