// The RTF writer of the cell export (export kind 4): the export cell grid (cellwriter.h) as one
// RTF document. A header with the font table, the colour table, the document information and
// the page setup; then one RTF table row per grid row, with the cells' borders and background
// colours, vertical merges for cells over several rows and pictures as JPEG or PNG blips;
// between pages (with ExportPageBreak) a section break.
//
// The document is built by CvxE2RTFDocument: the body while the grid is swept, the header when
// the document ends (so that every font and colour met on the way is in its tables). When the
// export's package names its target file, the body goes to a spool file beside it as it grows
// and the document is joined into the target at the end, so that the writer's memory stays flat
// however many rows the report has; otherwise the document is built in memory and handed over
// in the package. Fonts are the export's font table (one RTF font per distinct face name and
// charset); colours are listed in first-use order after black and white.
//
// Text: each cell's text is converted in the code page of its font's charset (Windows-1252 for
// charset 0, GBK for 134, Shift-JIS for 128 ...); a character the code page cannot hold, and
// any character beyond ASCII in a font whose charset has no known code page, is written as
// \uN (N the UTF-16 unit as a signed 16-bit number) followed by one replacement byte ("\uc1" in
// the header says so). Every byte from 0x80, control bytes, backslash and braces are written as
// \'hh; line breaks become \par. Face names, the title, the author and the creator are written
// the same way, so nothing in them can end a group.
//
// Pictures: picture boxes hand over their JPEG or PNG bytes, written unchanged (\jpegblip,
// \pngblip); drawn controls (shapes, charts, barcodes) hand over an image, encoded as JPEG with
// transparent parts laid on white; a drawing with the pixels of one of the last few small ones
// encoded is not encoded again, its picture is written once more. A picture that cannot be
// read or encoded writes an empty cell.
//
// Document information: \title the report's Title ("Vexil" when empty), \author the option's
// Author ("Vexil" when empty), \operator its Creator ("Vexil report engine" when empty),
// \creatim the local time of the export.
//
// Failure rules: allocation failures end the export by exception (the cell pass reports it and
// leaves nothing). A writer serves one export on one thread.
#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "export/cellwriter.h"

namespace marvane {
class CmvSpoolFile;
}

namespace vexil {

namespace platform {
class CodePageEncoder;
}

class CVXDetailGrid;

// The Windows code page of a font charset (0 when none is known; charset 0 is Windows-1252).
int32_t CodePageOfCharset(int32_t charset);

// The builder of one RTF document: the page setup, the information texts, the font and colour
// tables and the narrow streams of the body and of the row being written.
class CvxE2RTFDocument {
public:
    CvxE2RTFDocument();
    ~CvxE2RTFDocument();
    CvxE2RTFDocument(const CvxE2RTFDocument&) = delete;
    CvxE2RTFDocument& operator=(const CvxE2RTFDocument&) = delete;

    // Page size and margins in twips.
    int32_t pageWidth = 12240, pageHeight = 15840;
    int32_t leftMargin = 1800, rightMargin = 1800, topMargin = 1440, bottomMargin = 1440;
    bool landscape = false;
    std::u16string title = u"Vexil";
    std::u16string author = u"Vexil";
    std::u16string creator = u"Vexil report engine";
    // The creation time written in the information block.
    std::tm created{};

    // The definitions and the contents of the cells of the current row.
    std::string definitions, contents;
    // Writes the body to a spool file beside `destination` as it grows, and the document to
    // `destination` when it ends, instead of keeping it in memory. Throws the file errors of
    // `destination` when the spool cannot be made.
    void SpoolTo(std::u16string_view destination);
    // Appends bytes to the body: kept in pieces of 4 MB that are joined into the document at
    // the end, or passed on to the spool file a piece at a time.
    void AppendBody(std::string_view bytes);

    // The font table index of a face name and charset (appended on first use).
    int32_t FontIndex(std::u16string_view name, int32_t charset);
    // The colour table reference of a colour (the table starts with an empty entry, then
    // black and white), appended on first use.
    int32_t ColorIndex(uint32_t color);

    // Appends `text` escaped: converted in `codePage` (0: ASCII only), bytes from 0x80 and the
    // special ones as \'hh, the rest of the characters as \u; with `lineBreaks` CR, LF and CR LF
    // become \par.
    void AppendText(std::string& out, std::u16string_view text, int32_t codePage,
                    bool lineBreaks);

    // The whole document, the header followed by the body and the closing brace, handed to
    // the package as one block; throws CvxException when the document would reach 2 GB. When
    // spooling, the document is written to the destination instead and the package is left
    // empty, marked as written to its file.
    void Finish(marvane::CmvBinDataPackage& out);

private:
    struct Font {
        std::u16string name;
        int32_t charset;
    };
    platform::CodePageEncoder* EncoderOf(int32_t codePage);
    std::string Header();

    std::unique_ptr<marvane::CmvSpoolFile> spool_;
    struct Piece {
        char* data;
        size_t size, capacity;
    };
    std::vector<Piece> pieces_;
    // The full piece on its way to the spool file while the next one fills.
    struct SpoolPass;
    std::shared_ptr<SpoolPass> pass_;
    void SpoolPiece(const Piece& piece);
    Piece TakeSpooledPiece();
    std::vector<Font> fonts_;
    std::vector<uint32_t> colors_{0x000000, 0xFFFFFF};
    std::unordered_map<uint32_t, int32_t> colorIndex_;
    std::unordered_map<int32_t, std::unique_ptr<platform::CodePageEncoder>> encoders_;
};

class CvxE2RTFWriter : public CvxE2CellWriter {
public:
    CvxE2RTFWriter(CVXE2CellOption& option, marvane::CmvBinDataPackage& output);
    ~CvxE2RTFWriter() override;

    intptr_t RegisterImage(const CvxImage& image) override;
    intptr_t RegisterImageData(const uint8_t* bytes, int32_t length, int32_t kind) override;
    void BeginReportPart(CpgReport& part) override;
    void PrepareCell(CpgControl& control) override;
    void BeginDocument() override;
    void EndDocument() override;
    void BeginPage() override;
    void BeginBox() override;
    void BeginRow() override;
    void WriteCell() override;
    void WriteEmptyCell() override;
    void EndRow() override;
    void PageBreak() override;

    CvxE2RTFDocument& document() { return doc_; }

    // The borders of a report object: sides (1 left, 2 top, 4 right, 8 bottom), width in
    // points and colour.
    struct Borders {
        int32_t sides = 0;
        double width = 0;
        uint32_t color = 0;
    };

private:
    struct Picture {
        std::vector<uint8_t> bytes;
        bool png = false;
        int32_t width = 0, height = 0;
    };
    // The pixels of the last small drawings encoded and the picture each became.
    struct DrawnPicture {
        int32_t width = 0, height = 0;
        bool alpha = false;
        std::vector<uint32_t> pixels;
        intptr_t ref = 0;
    };
    // At most four drawings of up to 256 K pixels (1 MB) each.
    static constexpr size_t kDrawnRemembered = 4;
    static constexpr size_t kDrawnPixels = size_t(1) << 18;
    struct Merge {
        int32_t firstColumn, endColumn, nextRow, endRow;
        Borders borders;
    };
    struct Area {
        int32_t firstColumn, endColumn, firstRow, endRow;
        CVXDetailGrid* grid;
        uint32_t backColor;
    };
    struct FontRef {
        int32_t table = 0;
        int32_t codePage = 0;
    };

    int32_t Twips(int32_t x) const;
    int32_t ColumnTwips(int32_t c) const;
    const FontRef& FontOf(int32_t sinkIndex);
    const Borders& BordersOf(CVXObject* object);
    class Words;
    void AppendBorders(Words& d, const Borders& b);
    void FillerCell(int32_t column);
    void PendingMergesBefore(int32_t column);
    void AppendPicture(const Picture& picture);

    CvxE2RTFDocument doc_;
    std::vector<Picture> pictures_;
    std::vector<DrawnPicture> drawn_;
    std::unordered_map<const CVXObject*, Borders> objects_;
    std::vector<Merge> merges_;
    std::vector<Area> areas_;
    std::vector<FontRef> fontRefs_;
    std::vector<bool> fontKnown_;
    std::string rowHead_;
    // The words of the last border pen written.
    std::string side_;
    int32_t sideWidth_ = 0;
    uint32_t sideColor_ = 0;
    int32_t mark_ = 0;
    bool mainPartSeen_ = false;
};

std::unique_ptr<CvxE2CellWriter> MakeRTFWriter(CVXE2CellOption& option,
                                               marvane::CmvBinDataPackage& output);

}  // namespace vexil
