// What the page objects of a cell export reach of the export's writer: the sink. The cell export
// (the text, CSV, HTML, RTF and spreadsheet exports) generates the report's pages through the
// cell recorder (cellgraphics.h), which turns texts and pictures into cell records instead of
// drawing them; the page engine and the page objects read the sink for what the export asks of
// them. The export layer's cell writer (export/cellwriter.h) derives from it and is installed on
// the top page engine for the time of the export (CvxPageEngineImpl::SetExportWriter).
//
// The sink holds:
//   - the writer's kind flags, fixed by the writer: typed numbers (number cells for numeric
//     values), picture cells (picture boxes and graphic controls give picture cells), measure
//     overflow (text cells note a text wider than its cell);
//   - the option flags, copied from the export option object;
//   - the font table of the export (one entry per distinct font, shared by all cells) and the
//     index of the font cells are written with now;
//   - the pictures: RegisterImage and RegisterImageData hand a picture to the writer and give
//     back the reference the picture cell keeps;
//   - the section flags: which sections the cell run builds;
//   - the subreports exported on their own (solo subreports marked ToNewExcelSheet of a
//     spreadsheet export), collected while the page-object tree is built.
//
// Failure rules: none of its own; allocation failures end the run by exception. A sink serves
// one export on one thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace marvane {
class CmvFont;
}

namespace vexil {

class CVXReport;
class CvxImage;

// One distinct font of a cell export.
struct CellFontEntry {
    std::u16string faceName;
    double size = 0;  // points
    int16_t charset = 0;
    uint8_t bold = 0;
    uint8_t italic = 0;
    uint8_t strikeout = 0;
    uint8_t underline = 0;
    bool operator==(const CellFontEntry&) const = default;
    // Face name unit by unit, then size, charset and the style flags.
    bool operator<(const CellFontEntry& other) const;
};

// The entry of a font: bold and italic also when the resolved face is a bold or italic face.
// Throws what resolving the face throws.
CellFontEntry CellFontEntryOf(const marvane::CmvFont& font);

// Section flags of a run (a bit set): page header, page footer, report headers, report footers,
// the detail grid's sections, float controls and the watermark layer.
enum CellSectionFlags : int32_t {
    kSectionPageHeader = 1,
    kSectionPageFooter = 2,
    kSectionReportHeaders = 4,
    kSectionReportFooters = 8,
    kSectionDetailGrid = 0x10,
    kSectionFloat = 0x20,
    kSectionAll = 0x3F,
};

class CvxCellSink {
public:
    // The option flags of a cell export; the defaults hold until the options are applied.
    struct Options {
        bool sameAsPrint = false;
        bool exportPageBreak = true;
        bool exportPageHeaderFooter = true;
        bool onlyExportDetailGrid = false;
        bool supressEmptyLines = false;
        bool columnAsDetailGrid = false;
        bool onlyExportPureText = false;
        // Read by the detail grid for a spreadsheet export only.
        bool columnTitleForbidRepeat = false;
    };

    CvxCellSink(bool typedNumbers, bool pictureCells, bool measureOverflow)
        : typedNumbers_(typedNumbers),
          pictureCells_(pictureCells),
          measureOverflow_(measureOverflow) {}
    virtual ~CvxCellSink();
    CvxCellSink(const CvxCellSink&) = delete;
    CvxCellSink& operator=(const CvxCellSink&) = delete;

    bool TypedNumbers() const { return typedNumbers_; }
    bool PictureCells() const { return pictureCells_; }
    bool MeasureOverflow() const { return measureOverflow_; }
    // A spreadsheet export (its separately exported subreports go to sheets of their own).
    virtual bool IsSpreadsheetExport() const { return false; }

    const Options& options() const { return options_; }
    Options& options() { return options_; }

    // Which sections a run of `report` builds: the detail grid's alone when only the grid is
    // exported and the report has one; else all but the float controls, or without page header
    // and footer when those are not exported.
    int32_t GetSectionFlags(const CVXReport& report) const;

    // ---- Fonts
    const std::vector<CellFontEntry>& fonts() const { return fonts_; }
    // The index of an equal entry, appended when there is none.
    int32_t FindOrAddFont(const CellFontEntry& entry);
    int32_t currentFont() const { return currentFont_; }
    void SetCurrentFont(int32_t index) { currentFont_ = index; }

    // ---- Pictures: the reference a picture cell keeps (0: none, the base).
    // A decoded picture (a graphic control drawn into an image).
    virtual intptr_t RegisterImage(const CvxImage& image);
    // Encoded bytes of an image type (3 JPEG, 4 PNG; 10 WMF when TakesMetafiles).
    virtual intptr_t RegisterImageData(const uint8_t* bytes, int32_t length, int32_t kind);
    // Whether metafile pictures reach RegisterImageData as their bytes; otherwise they are
    // drawn into an image for RegisterImage.
    virtual bool TakesMetafiles() const { return false; }

    // ---- Subreports exported on their own, in the order the tree met them (each once).
    void AddSeparateSubReport(CVXReport* report);
    const std::vector<CVXReport*>& separateSubReports() const { return separateSubReports_; }
    void ClearSeparateSubReports() { separateSubReports_.clear(); }

private:
    bool typedNumbers_;
    bool pictureCells_;
    bool measureOverflow_;
    Options options_;
    std::vector<CellFontEntry> fonts_;
    int32_t currentFont_ = -1;
    std::vector<CVXReport*> separateSubReports_;
};

}  // namespace vexil
