// Helpers of the PDF font tests: faces opened from font bytes the test holds (so a test can patch
// a copy of a font), and a one-page document that shows lines of text in given fonts.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/fontfiles.h"
#include "core/fonts.h"
#include "export/pdf/pdfdocument.h"

namespace pdftest {

inline const char* const kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline const char* const kDejaVuMono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
inline const char* const kLiberationBoldItalic =
    "/usr/share/fonts/truetype/liberation2/LiberationSans-BoldItalic.ttf";
inline const char* const kWenQuanYi = "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc";

// Starts the text engine (FreeType and the font registry) once for the process; its log lines
// are kept for TakeLogs.
void EnsureTextEngine();
std::vector<std::u16string> TakeLogs();

std::string ReadFileBytes(const std::string& path);

// A face over font bytes held by this object (FreeType reads them in place).
class TestFace {
public:
    // Null face() when FreeType refuses the bytes.
    TestFace(std::string bytes, int faceIndex = 0, int styleIndex = 0);
    ~TestFace();
    static std::unique_ptr<TestFace> FromFile(const std::string& path, int faceIndex = 0) {
        return std::make_unique<TestFace>(ReadFileBytes(path), faceIndex);
    }
    marvane::FontFace* face() const { return face_.get(); }
    const std::string& bytes() const { return bytes_; }

private:
    std::string bytes_;
    marvane::FontEntry entry_;
    std::unique_ptr<marvane::FontFace> face_;
};

// Big-endian access to font bytes, and the offset of a table of the font at directory `dir`
// (std::string::npos when missing).
uint32_t Get32(const std::string& b, size_t at);
uint16_t Get16(const std::string& b, size_t at);
void Put16(std::string& b, size_t at, uint32_t v);
void Put32(std::string& b, size_t at, uint32_t v);
size_t TableOffset(const std::string& bytes, const char* tag, size_t dir = 0);
// The position of a table's directory record.
size_t TableRecord(const std::string& bytes, const char* tag, size_t dir = 0);

// One line of text of a test document: the font comes from the engine font (through the
// document's font table) or, when `font` is null, from `face` (CreateFont with the encoder the
// cache chooses for charset 0).
struct TextLine {
    const marvane::CmvFont* font = nullptr;
    marvane::FontFace* face = nullptr;
    bool embed = true;
    bool allUnicode = false;
    std::u16string text;
};

struct BuiltPdf {
    std::string bytes;
    std::vector<marvane::CpdfTTFont*> fonts;  // per line; valid while `doc` lives
    std::unique_ptr<marvane::CpdfDocument> doc;
};

// A one-page document showing each line with "BT /Fn 14 Tf x y Td <codes> Tj ET".
BuiltPdf BuildTextPdf(marvane::CpdfFontCache& cache, const std::vector<TextLine>& lines,
                      int compression = 0);

// The raw data of stream object `number` of a PDF file (uncompressed files only).
std::string StreamData(const std::string& pdf, int number);

}  // namespace pdftest
