// The HTML writer of the cell export (export kind 3): the export cell grid (cellwriter.h) as one
// HTML page. The page head has a style block with one CSS class per collected font; the body
// has one table per report section (the detail grid's title, content and group sections share
// one table), one table row per grid row and one table cell per written cell or empty span.
//
// Fonts: the report's font, the detail grid's, the fonts of the exported sections' grid cells
// and of their text controls (static, system variable, field, summary and memo boxes) are
// listed in a fixed order (by face name, size, charset and style), duplicates kept; the class of
// a font is "vxcss" and the position of its first entry plus 1. A cell names the class of its
// report object's font when that differs from its table's font. Font names are written as CSS
// strings, escaped so that no name can end the style block.
//
// Pictures: picture boxes and graphic controls reach the writer as JPEG or PNG bytes or as
// decoded images (RegisterImage*); each distinct picture is kept once (equal bytes share one
// entry) and every cell showing it gets an `img` element with the same source. The desktop
// component writes the pictures as files beside the page: the page is block 0 of the output and
// picture i (from 1) block i, written by the export entry points as PicturePath/vximg<i>.jpg;
// such pictures are JPEG (PNG and decoded images are encoded as JPEG, transparent pixels laid on
// white). The server component embeds them as data URLs (JPEG as image/jpeg, PNG as image/png).
// The component kind is read when the options are applied.
//
// Texts are escaped (space as &nbsp;, line breaks as <br>); attribute values are escaped.
//
// Failure rules: a picture that cannot be decoded or encoded gets no entry (its cell writes
// nothing); other failures end the export by exception (the cell pass reports them and leaves
// nothing). A writer serves one export on one thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/memory.h"
#include "engine/pages/cellsink.h"
#include "export/cellwriter.h"

namespace vexil {

class CVXDetailGrid;
class CVXFont;

class CvxE2HTMWriter : public CvxE2CellWriter {
public:
    CvxE2HTMWriter(CVXE2CellOption& option, marvane::CmvBinDataPackage& output);
    ~CvxE2HTMWriter() override;

    intptr_t RegisterImage(const CvxImage& image) override;
    intptr_t RegisterImageData(const uint8_t* bytes, int32_t length, int32_t kind) override;
    void ApplyOptions() override;
    void BeginReportPart(CpgReport& part) override;
    void PrepareCell(CpgControl& control) override;
    void BeginDocument() override;
    bool BeginPages() override;
    void BeginBox() override;
    void WriteEmptyCell() override;
    void WriteCell() override;
    void EndRow() override;
    void EndDocument() override;

    // The font list in its order (what the style block lists).
    const std::vector<CellFontEntry>& fontList() const { return fontList_; }
    // Pictures kept (each once).
    int32_t pictureCount() const { return static_cast<int32_t>(pictures_.size()); }
    bool inlinePictures() const { return inlinePictures_; }

private:
    struct Picture {
        std::vector<uint8_t> bytes;
        bool png = false;  // inline PNG (server form)
    };

    // The class number (1-based position of the first equal entry) of a font; 0 when the font
    // is not in the list or there is none.
    int32_t ClassOf(const CellFontEntry& entry) const;
    int32_t ClassOfFont(CVXFont* font);
    int32_t ClassOfObject(CVXObject* object);
    void AddFont(CVXFont* font);
    void AddObjectFont(CVXObject* object);
    intptr_t AddPicture(std::vector<uint8_t> bytes, bool png);
    void RowStart();
    // "<td " ... ">" over columns [c0, c1) and the current rows; a text cell adds its colour and
    // vertical alignment.
    void CellOpening(int32_t c0, int32_t c1, bool textCell);
    // Appends to the page: ASCII text as it is, other text as UTF-8.
    void Put(std::string_view ascii) {
        page_.Write(ascii.data(), static_cast<int32_t>(ascii.size()));
    }
    void Put(std::u16string_view text);
    void AppendNumber(double value);

    // The page, UTF-8 (written as it grows: a large page is held once).
    marvane::CmvMemoryStream page_;
    std::u16string picturePrefix_;
    bool inlinePictures_ = false;
    std::vector<CellFontEntry> fontList_;
    bool headWritten_ = false;
    std::vector<Picture> pictures_;
    // Pictures by a hash of their bytes (to find equal ones).
    std::unordered_multimap<size_t, int32_t> pictureIndex_;
    // Class numbers of the fonts of report objects met while writing.
    std::unordered_map<const CVXObject*, int32_t> objectClasses_;
    bool tableOpen_ = false;
    bool rowStartDue_ = true;
    CVXDetailGrid* currentGrid_ = nullptr;
    uint32_t tableColor_ = 0xFFFFFF;
    CVXReport* report_ = nullptr;
    int32_t tableClass_ = 0;
    int32_t cellClass_ = 0;
    double totalWidth_ = 0;
};

std::unique_ptr<CvxE2CellWriter> MakeHTMWriter(CVXE2CellOption& option,
                                               marvane::CmvBinDataPackage& output);

// CSS string of a text: double-quoted, with backslash, quote marks, '<', '>', '&' and control
// characters as hexadecimal escapes.
std::u16string CssString(std::u16string_view text);

}  // namespace vexil
