// The printing pass of the page engine: one sheet of paper per PrintPage call, played from the
// generated pages onto the report's printer (its open print document), and the paper of each page
// applied to the printer settings before its sheet.
//
// Device geometry follows a printer device context: device pixels at the printer's resolution
// with the origin at the printable area (the physical offsets from the paper's edge). The print
// document's page surface starts at the paper's edge in pixels of 1/96 inch, so the target
// rectangle is moved by the physical offsets and scaled to the surface when it is built.
//
// Failure rules: an abort requested in the PrintPage event, a failing printer page or a page
// that cannot be played leaves PrintPage by exception (a started printer page stays open; the
// report's job drops the whole document).
#include <algorithm>
#include <cmath>
#include <utility>

#include "core/exceptions.h"
#include "engine/model/report/report.h"
#include "engine/model/values/units.h"
#include "engine/model/values/variant.h"
#include "engine/pages/pageengine.h"
#include "render/graphics/cairographics.h"
#include "render/graphics/printtarget.h"

namespace vexil {

namespace {

using marvane::CvxException;

constexpr int32_t kPaperKindCustom = 256;
constexpr int32_t kPaperKindPrinterDefault = 255;
constexpr int32_t kUnitInch = 2;

// Pages taken away from an engine: its page metafile.
class CvxDetachedMetafile : public CvxDetachedPages {
public:
    explicit CvxDetachedMetafile(std::unique_ptr<PageMetafile> metafile)
        : metafile(std::move(metafile)) {}
    std::unique_ptr<PageMetafile> metafile;
};

}  // namespace

// ---- Pages taken away and put back ------------------------------------------------------------

std::unique_ptr<CvxDetachedPages> CvxPageEngineImpl::DetachPages() {
    std::unique_ptr<PageMetafile> metafile = DetachPageMetafile();
    if (!metafile) return nullptr;
    return std::make_unique<CvxDetachedMetafile>(std::move(metafile));
}

void CvxPageEngineImpl::AttachPages(std::unique_ptr<CvxDetachedPages> pages) {
    auto* held = dynamic_cast<CvxDetachedMetafile*>(pages.get());
    SetPageMetafile(held ? std::move(held->metafile) : nullptr);
}

// ---- Page settings ----------------------------------------------------------------------------

int32_t CvxPageEngineImpl::GetPageSettingCount() const {
    return pageMetafile_ ? pageMetafile_->GetPageInfoCount() : 0;
}

bool CvxPageEngineImpl::GetFirstPageSetting(int32_t& width, int32_t& height) const {
    if (!pageMetafile_ || pageMetafile_->GetPageInfoCount() == 0) return false;
    const MetafilePageInfo& info = pageMetafile_->PageInfoAt(0);
    width = info.paperWidth;
    height = info.paperHeight;
    return true;
}

void CvxPageEngineImpl::ResetAppliedPageSetting() {
    if (pageMetafile_) pageMetafile_->SetCurrentPageInfoIndex(0);
    CVXPrinter& printer = owner_->GetPrinter();
    SavedPrinterPaper saved;
    saved.kind = printer.GetPaperSize();
    saved.width = printer.GetDevModePaperWidth();
    saved.length = printer.GetDevModePaperLength();
    saved.orientation = printer.GetPaperOrientation();
    saved.source = printer.GetPaperSource();
    savedPaper_ = saved;
}

void CvxPageEngineImpl::ApplyPagePaperSettings(int32_t settingIndex, bool resetDevice) {
    if (settingIndex != kRestorePaper) {
        ApplyPageSetting(settingIndex, resetDevice);
        return;
    }
    if (pageMetafile_) pageMetafile_->SetCurrentPageInfoIndex(0);
    if (!savedPaper_) return;
    const SavedPrinterPaper saved = *savedPaper_;
    savedPaper_.reset();
    CVXPrinter& printer = owner_->GetPrinter();
    printer.SetPaperSize(saved.kind);
    if (saved.kind == kPaperKindCustom) {
        printer.SetDevModePaperWidth(saved.width);
        printer.SetDevModePaperLength(saved.length);
    }
    printer.SetPaperOrientation(saved.orientation);
    printer.SetPaperSource(saved.source);
    if (resetDevice) printer.ResetDeviceContext();
}

void CvxPageEngineImpl::ApplyPageSetting(int32_t settingIndex, bool resetDevice) {
    PageMetafile* metafile = pageMetafile_.get();
    if (!metafile || settingIndex < 0 || settingIndex >= metafile->GetPageInfoCount()) return;
    const int32_t last = metafile->GetCurrentPageInfoIndex();
    if (settingIndex == last) return;
    metafile->SetCurrentPageInfoIndex(settingIndex);
    const MetafilePageInfo& next = metafile->PageInfoAt(settingIndex);
    bool sizeChanges = true;
    if (last >= 0 && last < metafile->GetPageInfoCount()) {
        const MetafilePageInfo& old = metafile->PageInfoAt(last);
        if (old.paperSize == next.paperSize &&
            (next.paperSize != kPaperKindCustom ||
             (old.paperWidthInUnit == next.paperWidthInUnit &&
              old.paperLengthInUnit == next.paperLengthInUnit))) {
            // Same paper: at most the orientation changes, and the paper source stays.
            if (old.orientation == next.orientation) return;
            sizeChanges = false;
        }
    }
    CVXReport& report = *owner_;
    CVXPrinter& printer = report.GetPrinter();
    if (sizeChanges) {
        if (next.paperSize == kPaperKindCustom) {
            const int32_t unit = printer.GetMarginUnit();
            printer.SetCustomPaperSize(
                ConvertLengthUnit(next.paperWidthInUnit, report.Unit, unit),
                ConvertLengthUnit(next.paperLengthInUnit, report.Unit, unit));
        } else if (next.paperSize > 0 && next.paperSize != kPaperKindPrinterDefault) {
            // A setting made on the printer's own paper keeps whatever paper it has.
            printer.SetPaperSize(next.paperSize);
        }
    }
    printer.SetPaperOrientation(next.orientation == 2 ? 2 : 1);
    if (sizeChanges) printer.SetPaperSource(next.paperSource);
    if (resetDevice) printer.ResetDeviceContext();
}

// ---- One sheet --------------------------------------------------------------------------------

bool CvxPageEngineImpl::PrintPage(const std::vector<int32_t>& pages, size_t start) {
    CVXReport& report = *owner_;
    CVXPrinter& printer = report.GetPrinter();
    PageMetafile* metafile = pageMetafile_.get();
    if (!metafile || start >= pages.size()) return false;
    const int32_t pageCount = metafile->GetPageCount();
    int32_t columns = 1, rows = 1;
    GetPagesPerSheetGrid(printer.SheetPages, columns, rows);
    const bool onePage = columns * rows == 1;
    const bool scaled = !onePage || printer.SheetPaperSize > 0;
    const bool orientationOnly = printer.SheetPaperSize > 0 && onePage;
    const auto exists = [&](int32_t n) { return n >= 1 && n <= pageCount; };
    const int32_t first = pages[start];
    if (!scaled && !exists(first)) return false;

    // The paper of the sheet follows its first page.
    if (metafile->GetPageInfoCount() > 1 && exists(first)) {
        const MetafilePage& page = *metafile->PageAt(first - 1);
        if (orientationOnly) {
            const int32_t orientation = page.GetPageInfo().orientation == 2 ? 2 : 1;
            if (printer.GetPaperOrientation() != orientation) {
                printer.SetPaperOrientation(orientation);
                printer.ResetDeviceContext();
            }
        } else if (!scaled) {
            ApplyPageSetting(page.GetPageInfoIndex(), true);
        }
    }

    platform::IvxPrintDocument* document = printer.GetPrintDocument();
    if (!document || !printer.StartPage())
        throw CvxException(u"The printer cannot start a page of the document.");

    // The sheet in device pixels, from the printable area's origin.
    const int dpiX = printer.GetDpiX(), dpiY = printer.GetDpiY();
    const int offsetX = printer.GetPhysicalOffsetX(), offsetY = printer.GetPhysicalOffsetY();
    const double x0 =
        RoundToInt32(ConvertLengthUnit(printer.PrintOffsetX, report.Unit, kUnitInch) * dpiX) -
        offsetX;
    const double y0 =
        RoundToInt32(ConvertLengthUnit(printer.PrintOffsetY, report.Unit, kUnitInch) * dpiY) -
        offsetY;
    const double x1 = x0 + printer.GetPhysicalWidth();
    const double y1 = y0 + printer.GetPhysicalHeight();
    // Device pixels to drawing coordinates of the page surface (1/256 pixel of 1/96 inch from
    // the paper's edge).
    const auto surfaceX = [&](double x) { return RoundToInt32((x + offsetX) * 96.0 / dpiX * 256); };
    const auto surfaceY = [&](double y) { return RoundToInt32((y + offsetY) * 96.0 / dpiY * 256); };

    CvxDocumentPrintTarget target(*document);
    for (int32_t i = 0; i < rows; ++i) {
        for (int32_t j = 0; j < columns; ++j) {
            const size_t position = start + static_cast<size_t>(columns) * i + j;
            if (position >= pages.size()) break;
            const int32_t n = pages[position];
            if (!exists(n)) continue;
            report.FirePrintPage(n);
            MetafilePage& page = *metafile->PageAt(n - 1);
            const MetafilePageInfo& info = page.GetPageInfo();
            double left = j * (x1 - x0) / columns + x0;
            double top = i * (y1 - y0) / rows + y0;
            double right = 0, bottom = 0;
            if (scaled) {
                right = (j + 1) * (x1 - x0) / columns + x0;
                bottom = (i + 1) * (y1 - y0) / rows + y0;
                // The page keeps its proportions, centred in its cell.
                const double cellWidth = right - left, cellHeight = bottom - top;
                const double w = info.paperWidth, h = info.paperHeight;
                if (w > 0 && h > 0) {
                    if (h * cellWidth > w * cellHeight) {
                        const double fitted = w * cellHeight / h;
                        left += (cellWidth - fitted) / 2;
                        right = left + fitted;
                    } else {
                        const double fitted = h * cellWidth / w;
                        top += (cellHeight - fitted) / 2;
                        bottom = top + fitted;
                    }
                }
            } else {
                // Real size: the page's own paper, upright lengths turned for landscape.
                double width = info.paperWidthInUnit, length = info.paperLengthInUnit;
                if (report.ContinuePrint) {
                    const int32_t unit = printer.GetMarginUnit();
                    width = ConvertLengthUnit(printer.GetPaperWidth(), unit, report.Unit);
                    length = ConvertLengthUnit(printer.GetPaperLength(), unit, report.Unit);
                }
                if (info.orientation == 2) std::swap(width, length);
                right = left + ConvertLengthUnit(width, report.Unit, kUnitInch) * dpiX;
                bottom = top + ConvertLengthUnit(length, report.Unit, kUnitInch) * dpiY;
            }
            const RECT r{surfaceX(left), surfaceY(top), surfaceX(right), surfaceY(bottom)};
            CvxCairoPrinterGraphics graphics(&report.GetFontPool(), target);
            page.PlayForPrint(graphics, r, report.MonoPrint, printer.PrintRotation);
        }
    }
    if (!printer.EndPage()) throw CvxException(u"The printer cannot end a page of the document.");
    return true;
}

}  // namespace vexil
