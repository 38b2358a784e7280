// The printer settings of a report: the design layer that belongs to the template (paper,
// orientation, margins, printer name, print rotation and offsets, read from the template's
// "Printer" object) and the run settings of a print job: a private device mode and the name of
// the printer in use (loaded lazily from the process's default printer, see printdefaults.h),
// the current margins, the print range, and an open print document while a use of the device is
// held.
//
// Failure rules: a design change only marks the design as pending; the next operation that needs
// the device mode applies it (PrepareDev). Failures of printer queries are reported under their
// context text ("Printer::Online Read") and give false; operations that need a device mode change
// nothing without one. Without any printer the device mode is the A4 fallback, the printer name
// is empty, the capability queries give false and the dialogs show language text 26010.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/printing.h"

namespace vexil {

class CVXReport;
class CvxPropertyDecoderDocBase;
class CvxPropertyEncoderBase;
struct VXPropertyTable;

// Capability codes of DoCapabilities.
enum VXPrinterCapability : int32_t { kCapCollate = 22, kCapDuplex = 7 };

// Pages per sheet (VXSheetPages 1-6) as columns and rows: 2 -> 2 x 1, 3 -> 2 x 2, 4 -> 3 x 2,
// 5 -> 4 x 2, 6 -> 4 x 4, anything else 1 x 1.
void GetPagesPerSheetGrid(int32_t sheetPages, int32_t& columns, int32_t& rows);

// How `copies` copies are made: the engine sends the document `passes` times and asks the printer
// for `jobCopies` copies of each; passes x jobCopies == copies always. A printer that cannot
// collate gets the copies as passes when collation is asked for.
struct VXCopyPlan {
    int32_t passes = 1;
    int32_t jobCopies = 1;
};
VXCopyPlan PlanCopies(int32_t copies, bool collate, bool canCollate);

// Page ranges of a page-range text ("1-3,5 7-4"): items split at ',' and ' '; within an item the
// first '-' after its first character divides the first and the last page (a leading '-' is a
// minus sign); each part reads an optional '-' and the digits up to the first other character
// (nothing readable is 0, digits beyond the 32-bit range saturate); an item without a second part
// gives (first, first), else (smaller, larger). Ranges are appended in text order.
using VXPageRange = std::pair<int32_t, int32_t>;
void ParsePageRangeText(const std::u16string& text, std::vector<VXPageRange>& out);

// The page numbers to print, in order, of a report of `pageCount` pages: the ranges of the range
// type (1 all pages, 2 the current page, 3 the selection text; others none) clipped to
// 1..pageCount, each page kept for page type 1, odd pages for 2, even pages for 3.
std::vector<int32_t> BuildPrintPageList(int32_t rangeType, int32_t currentPage,
                                        const std::u16string& selection, int32_t pageType,
                                        int32_t pageCount);

class CVXPrinter {
public:
    explicit CVXPrinter(CVXReport* owner);
    ~CVXPrinter();
    CVXPrinter(const CVXPrinter&) = delete;
    CVXPrinter& operator=(const CVXPrinter&) = delete;

    // The design values back to their initial values, the design paper and printer names
    // emptied (a template loaded next must not inherit them), then ResetRunSettings.
    void ResetToDefaults();
    // After a print job: selection pages empty, range type 1, page type 1, page count -1, then
    // one copy.
    void ResetPrintRange();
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

    // ---- Design setters: a changed value marks the design as pending (ApplyDesignMargins) ----
    void SetDesignLeftMargin(double v);
    void SetDesignRightMargin(double v);
    void SetDesignTopMargin(double v);
    void SetDesignBottomMargin(double v);
    void SetDesignPaperWidth(double v);
    void SetDesignPaperLength(double v);
    // A paper code outside 1-32767 is refused: reported ("Printer::DesignPaperSize Write"),
    // nothing changes.
    void SetDesignPaperSize(int32_t v);
    void SetDesignPaperOrientation(int32_t v);
    void SetDesignPaperName(const std::u16string& v);
    void SetDesignPrinterName(const std::u16string& v);

    // ---- Device mode ----
    // Loads the device mode once and applies a pending design (printer, paper, orientation).
    void PrepareDev();
    // PrepareDev; whether a printer is installed; else language text 26010 as an error when
    // `showMessage`.
    bool CheckPrinterInstalled(bool showMessage);
    // The offsets the option file keeps for the current printer, when they are saved locally.
    void LoadSavedPrintOffset();
    bool IsPrinterInstalled() const { return printerInstalled_; }
    // The device mode (null before PrepareDev or after a failed load).
    const platform::VXDEVMODE* GetDevMode() const { return devMode_ ? &*devMode_ : nullptr; }

    std::u16string GetPrinterName();
    void SetPrinterName(const std::u16string& name);
    // The choice of a printer setup or print dialog: a device mode (may be null) and the printer
    // name of the device names.
    void ApplyDevModeAndNames(const platform::VXDEVMODE* devMode, const std::u16string& devNames);

    // Ready to print: not stopped, accepting jobs, not offline. Reported, false, without one.
    bool GetOnline();
    bool DoCapabilities(int32_t capability);
    bool GetCanCollate() { return DoCapabilities(kCapCollate); }
    bool GetCanDuplex() { return DoCapabilities(kCapDuplex); }
    bool SupportCustomPaper();

    int32_t GetPaperSize();
    void SetPaperSize(int32_t kind);
    int32_t GetPaperOrientation();
    void SetPaperOrientation(int32_t value);
    int32_t GetPaperSource();
    void SetPaperSource(int32_t value);
    int32_t GetCopies();
    void SetCopies(int32_t value);
    bool GetCollate();
    void SetCollate(bool value);
    int32_t GetDuplex();
    void SetDuplex(int32_t value);
    // In the margin unit.
    double GetPaperWidth();
    double GetPaperLength();
    void SetPaperWidth(double value);
    void SetPaperLength(double value);
    // A user-defined paper (margin unit); values that are not finite, not positive or beyond a
    // 32-bit size in tenths of a millimetre change nothing.
    void SetCustomPaperSize(double width, double length);
    // Tenths of a millimetre.
    int32_t GetDevModePaperWidth();
    int32_t GetDevModePaperLength();
    void SetDevModePaperWidth(int32_t value);
    void SetDevModePaperLength(int32_t value);
    std::u16string GetPaperName();
    // The printer's paper whose name equals `name` in any case, else the first whose name begins
    // with it in any case; no match makes the paper user-defined with its present size.
    void SetPaperName(const std::u16string& name);

    // ---- Device ("device context": an open print document) ----
    void AcquireDC();
    void ReleaseDC();
    int32_t GetDCUseCount() const { return dcUses_; }
    bool HasPrinterDC() const { return printerInstalled_ && document_ != nullptr; }
    // The open document, null without a printer device.
    platform::IvxPrintDocument* GetPrintDocument() const { return document_.get(); }
    int GetPhysicalWidth() const;
    int GetPhysicalHeight() const;
    int GetDpiX() const;
    int GetDpiY() const;
    int GetPhysicalOffsetX() const;
    int GetPhysicalOffsetY() const;
    // The next pages take the device mode's paper.
    void ResetDeviceContext();
    // The copies the printer makes of the document for the next job (a job that sends the pages
    // several times asks for one copy each); 0 or less asks for the device mode's Copies. Back
    // to 0 when a document ends or is dropped.
    void SetJobCopies(int32_t copies);
    bool StartDoc(const std::u16string& documentName);
    bool EndDoc();
    // Drops a started document: nothing is printed.
    void AbortDoc();
    bool StartPage();
    bool EndPage();

    // ---- Dialogs (through the engine UI; 26010 and false without a printer) ----
    bool PageSetupDialog();
    bool PrinterSetupDialog();
    bool PrintDialog();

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
    template <class T>
    void SetDesign(T& member, const T& value);
    bool LookUpPrinter(platform::PrinterInfo& info) const;
    // The device mode a document is given: the job's copies in place of Copies when set.
    platform::VXDEVMODE DocumentDevMode() const;

    CVXReport* owner_;
    int32_t marginUnit_ = 1;
    bool designPending_ = false;
    bool printerInstalled_ = false;
    std::optional<platform::VXDEVMODE> devMode_;
    std::optional<std::u16string> devNames_;
    std::unique_ptr<platform::IvxPrintDocument> document_;
    int32_t dcUses_ = 0;
    int32_t jobCopies_ = 0;
};

}  // namespace vexil
