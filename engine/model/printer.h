// The printer settings of a report: the design layer that belongs to the template (paper,
// orientation, margins, printer name, print rotation and offsets, read from the template's
// "Printer" object) and the run settings of a print job.
//
// Interim: the device layer (the printer's device mode and names, device contexts, driver
// queries, dialogs) comes with the printing platform layer; until then nothing here talks to a
// printer.
#pragma once

#include <cstdint>
#include <string>

namespace vexil {

class CVXReport;
class CvxPropertyDecoderDocBase;
class CvxPropertyEncoderBase;
struct VXPropertyTable;

class CVXPrinter {
public:
    explicit CVXPrinter(CVXReport* owner);
    CVXPrinter(const CVXPrinter&) = delete;
    CVXPrinter& operator=(const CVXPrinter&) = delete;

    // The design values back to their initial values (paper and printer names keep their
    // texts), then ResetRunSettings.
    void ResetToDefaults();
    // Margin unit = the report's unit; current margins 2.5 cm in it; sheet paper kind 0; one
    // page per sheet; print rotation 0.
    void ResetRunSettings();
    // Copies the design layer of another printer (nothing of the current settings).
    void Assign(const CVXPrinter& other);
    // Converts the current and design lengths and the offsets, and makes `toUnit` the margin
    // unit.
    void ChangeUnit(int32_t fromUnit, int32_t toUnit);
    // Margin unit = the report's unit; current margins = design margins; design pending.
    void ApplyDesignMargins();

    // Reads the keys of the "Printer" object whose opening the decoder has just met.
    bool DecodeProperties(CvxPropertyDecoderDocBase& decoder);
    // Writes the "Printer" object: the design keys that differ from their defaults.
    void EncodeProperties(CvxPropertyEncoderBase& encoder) const;

    static const VXPropertyTable& GetPropertyTable();
    static void InitPropertyTable();

    CVXReport* GetOwner() const { return owner_; }
    int32_t GetMarginUnit() const { return marginUnit_; }
    bool IsDesignPending() const { return designPending_; }

    // Design layer (lengths in the margin unit).
    double DesignLeftMargin = 2.5;
    double DesignRightMargin = 2.5;
    double DesignTopMargin = 2.5;
    double DesignBottomMargin = 2.5;
    double DesignPaperWidth = 21;
    double DesignPaperLength = 29.7;
    int32_t DesignPaperSize = 9;         // paper kind; 255 keeps the printer's, 256 custom
    int32_t DesignPaperOrientation = 1;  // 1 portrait, 2 landscape
    std::u16string DesignPaperName;
    std::u16string DesignPrinterName;
    int32_t PrintRotation = 0;
    double PrintOffsetX = 0;
    double PrintOffsetY = 0;
    bool PrintOffsetSaveToLocal = false;

    // Run settings.
    int32_t CurPageNo = 0;
    int32_t PageCount = 9999;
    int32_t SheetPaperSize = 0;
    double LeftMargin = 2.5;
    double RightMargin = 2.5;
    double TopMargin = 2.5;
    double BottomMargin = 2.5;
    std::u16string SelectionPrintPages;
    int32_t PrintRangeType = 1;
    int32_t PrintPageType = 1;
    int32_t SheetPages = 1;

private:
    CVXReport* owner_;
    int32_t marginUnit_ = 1;
    bool designPending_ = false;
};

}  // namespace vexil
