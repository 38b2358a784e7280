// The report's printing entry points: Print and PrintEx, the loop job (BeginLoopPrint, LoopPrint,
// EndLoopPrint), the print preview, and the steps they share: starting and ending the printer's
// document and sending the chosen pages sheet by sheet through the page engine.
//
// A document is handed to the printer only when every sheet was sent: an abort request or a
// failure while sending cancels the document (nothing reaches the printer), fires PrintAborted
// and gives the device use back; PrintEnd follows only a document the printer accepted.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <memory>
#include <vector>

#include "core/engineui.h"
#include "core/exceptions.h"
#include "core/lang.h"
#include "core/report.h"
#include "core/strings.h"
#include "engine/model/report/report.h"

namespace vexil {

namespace {

using marvane::CvxException;

constexpr int32_t kTextLoopPrintRefused = 26530;
constexpr int32_t kTextPrintFailed = 26538;
constexpr int32_t kStyleAsPreviewed = 4;
constexpr int32_t kStyleOnlyContent = 2;

// The data run around the pages generated for a print: the report's data is prepared before and
// released after, whatever happened. A failed GenerateData has already released what it made.
bool StartDataRun(CVXReport& report) {
    return report.GenerateData();
}

void EndDataRun(CVXReport& report) {
    report.DestroyData();
}

// Generates pages inside one data run; the run ends also when generation throws.
template <class F>
bool GenerateInDataRun(CVXReport& report, F&& generate) {
    if (!StartDataRun(report)) return false;
    bool ok = false;
    try {
        ok = generate();
    } catch (...) {
        EndDataRun(report);
        throw;
    }
    EndDataRun(report);
    return ok;
}

// Runs `step` and reports what it throws under `context`; false when it threw.
// A report at hand reports an unknown failure with its offer to save the test data.
template <class F>
bool RunReported(CVXReport* report, const char* context, F&& step) noexcept {
    try {
        step();
        return true;
    } catch (const std::exception& e) {
        marvane::ShowTaskException(e, context);
    } catch (...) {
        try {
            if (report)
                report->ReportUnknownError(marvane::AsciiToUtf16(context).c_str());
            else
                marvane::ShowUnknownTaskException(context);
        } catch (...) {
        }
    }
    return false;
}
template <class F>
bool RunReported(const char* context, F&& step) noexcept {
    return RunReported(nullptr, context, std::forward<F>(step));
}

void ShowPrintFailed(const std::u16string& printerName) {
    marvane::ShowErrorMessageBox(
        marvane::StringFormat(
            marvane::GetLangTextOr(kTextPrintFailed, u"The print job failed on the printer '%s'."),
            printerName));
}

// The printer's paper as a print with a sheet paper or several pages per sheet found it.
struct SavedSheetPaper {
    int32_t kind = 0, width = 0, length = 0, orientation = 1;
};

}  // namespace

// ---- Preview and margins ----------------------------------------------------------------------

void CVXReport::PrintPreview(bool modal) {
    PrintPreviewEx(3, modal, true);
}

void CVXReport::PrintPreviewEx(int32_t generateStyle, bool modal, bool maximize) {
    marvane::RunGuardedVoid("Report::PrintPreview", [&] {
        marvane::GetEngineUI().ShowPrintPreview(this, generateStyle, modal, maximize);
    });
}

void CVXReport::ApplyDesignMargins() {
    printer_.ApplyDesignMargins();
}

// ---- The document -----------------------------------------------------------------------------

bool CVXReport::StartPrintDoc() {
    printer_.AcquireDC();
    bool started = false;
    try {
        started = printer_.IsPrinterInstalled() && printer_.HasPrinterDC() &&
                  printer_.StartDoc(GetTitleOrDefault());
    } catch (...) {
        printer_.ReleaseDC();
        throw;
    }
    if (started) return true;
    const std::u16string name = printer_.GetPrinterName();
    printer_.ReleaseDC();
    ShowPrintFailed(name);
    FirePrintAborted();
    return false;
}

void CVXReport::EndPrintDoc() {
    const bool delivered = printer_.EndDoc();
    const std::u16string name = printer_.GetPrinterName();
    printer_.ReleaseDC();
    // The job settings go back to their defaults whatever the events do.
    struct ResetRange {
        CVXPrinter& printer;
        ~ResetRange() { printer.ResetPrintRange(); }
    } reset{printer_};
    if (!delivered) {
        // The printer did not take the document: nothing was printed.
        ShowPrintFailed(name);
        FirePrintAborted();
        return;
    }
    if (!AbortRequested.load()) FirePrintEnd();
}

void CVXReport::CancelPrintDoc() {
    printer_.AbortDoc();
    printer_.ReleaseDC();
    printer_.ResetPrintRange();
    FirePrintAborted();
}

// ---- Sending the pages ------------------------------------------------------------------------

bool CVXReport::DoPrint() {
    bool sheetSetUp = false;
    SavedSheetPaper saved;
    auto restoreSheetPaper = [&] {
        if (!sheetSetUp) return;
        sheetSetUp = false;
        printer_.SetPaperSize(saved.kind);
        if (saved.kind == platform::kPaperKindCustom) {
            printer_.SetDevModePaperWidth(saved.width);
            printer_.SetDevModePaperLength(saved.length);
        }
        printer_.SetPaperOrientation(saved.orientation);
        printer_.ResetDeviceContext();
    };
    bool sent = false;
    const bool completed = RunReported(this, "Report::DoPrint", [&] {
        CvxPageEngine& engine = *pageEngine_;
        const std::vector<int32_t> pages = BuildPrintPageList(
            printer_.PrintRangeType, printer_.CurPageNo, printer_.SelectionPrintPages,
            printer_.PrintPageType, engine.GetPageCount());
        const VXCopyPlan plan =
            PlanCopies(printer_.GetCopies(), printer_.GetCollate(), printer_.GetCanCollate());
        printer_.SetJobCopies(plan.jobCopies);

        int32_t columns = 1, rows = 1;
        GetPagesPerSheetGrid(printer_.SheetPages, columns, rows);
        if (printer_.SheetPages > 1 || printer_.SheetPaperSize > 0) {
            saved.kind = printer_.GetPaperSize();
            saved.width = printer_.GetDevModePaperWidth();
            saved.length = printer_.GetDevModePaperLength();
            saved.orientation = printer_.GetPaperOrientation();
            sheetSetUp = true;
            if (printer_.SheetPaperSize > 0) {
                printer_.SetPaperSize(printer_.SheetPaperSize);
                printer_.ResetDeviceContext();
            }
            int32_t w = 0, l = 0;
            if (engine.GetFirstPageSetting(w, l)) {
                // Turn the sheet when the pages fill it better the other way round.
                const bool landscape = l < w;
                const double s = std::min(w, l), L = std::max(w, l);
                const double W = printer_.GetPhysicalWidth(), H = printer_.GetPhysicalHeight();
                const double a = std::fabs(columns * s * W - H * rows * L);
                const double b = std::fabs(columns * s * H - W * rows * L);
                if ((a < b) != landscape) {
                    printer_.SetPaperOrientation(printer_.GetPaperOrientation() == 1 ? 2 : 1);
                    printer_.ResetDeviceContext();
                }
            }
        }

        const size_t step = static_cast<size_t>(columns) * rows;
        bool aborted = false;
        for (int32_t pass = 0; pass < plan.passes && !aborted; ++pass)
            for (size_t k = 0; k < pages.size(); k += step) {
                if (AbortRequested.exchange(false)) {
                    aborted = true;
                    break;
                }
                engine.PrintPage(pages, k);
            }
        restoreSheetPaper();
        sent = !aborted;
    });
    if (!completed) RunReported("Report::DoPrint", restoreSheetPaper);
    return completed && sent;
}

// ---- Print and PrintEx ------------------------------------------------------------------------

void CVXReport::Print(bool showPrintDialog) {
    PrintEx(3, showPrintDialog);
}

void CVXReport::PrintEx(int32_t generateStyle, bool showPrintDialog) {
    marvane::RunGuardedVoid("Report::PrintEx", [&] { PrintBody(generateStyle, showPrintDialog); });
}

void CVXReport::PrintBody(int32_t style, bool showPrintDialog) {
    CvxPageEngine& engine = *pageEngine_;
    std::unique_ptr<CvxDetachedPages> previewed;
    bool generatedHere = false;
    bool restorePaper = false;
    bool documentOpen = false;
    // Paper back, pages generated here released, previewed pages put back.
    auto cleanUp = [&] {
        if (restorePaper) {
            restorePaper = false;
            engine.ApplyPagePaperSettings(CvxPageEngine::kRestorePaper, false);
        }
        if (generatedHere) {
            generatedHere = false;
            engine.Clear();
        }
        if (previewed) engine.AttachPages(std::move(previewed));
    };
    try {
        printer_.LoadSavedPrintOffset();
        if (!printer_.CheckPrinterInstalled(true)) {
            FirePrintAborted();
            return;
        }
        if (style == kStyleAsPreviewed) {
            previewed = engine.DetachPages();
            style = kStyleOnlyContent;
        }
        if (engine.GetPageCount() == 0) {
            generatedHere = true;
            const bool ok =
                GenerateInDataRun(*this, [&] { return engine.GeneratePagesDefault(style); });
            if (!ok || engine.GetPageCount() == 0) {
                cleanUp();
                FirePrintAborted();
                return;
            }
        }
        printer_.PageCount = engine.GetPageCount();
        // An abort requested in PrintBegin is thrown by it.
        FirePrintBegin();
        if (showPrintDialog && !printer_.PrintDialog()) {
            cleanUp();
            FirePrintAborted();
            return;
        }
        if (engine.GetPageSettingCount() > 1) {
            engine.ResetAppliedPageSetting();
            restorePaper = true;
        }
        if (StartPrintDoc()) {
            documentOpen = true;
            const bool sent = DoPrint();
            documentOpen = false;
            if (sent)
                EndPrintDoc();
            else
                CancelPrintDoc();
        }
        cleanUp();
    } catch (...) {
        try {
            throw;
        } catch (const std::exception& e) {
            marvane::ShowTaskException(e, "Report::Print");
        } catch (...) {
            ReportUnknownError(u"Report::Print");
        }
        RunReported("Report::Print", [&] {
            if (documentOpen)
                CancelPrintDoc();
            else
                FirePrintAborted();
        });
        RunReported("Report::Print", cleanUp);
    }
}

// ---- Loop printing ----------------------------------------------------------------------------

bool CVXReport::BeginLoopPrint(int32_t generateStyle, bool showPrintDialog) {
    return marvane::RunGuarded("Report::BeginLoopPrint", false, [&] {
        // An abort requested in PrintBegin is thrown by it.
        FirePrintBegin();
        CvxPageEngine& engine = *pageEngine_;
        if (ContinuePrint || RunCounter > 0 || engine.GetPageCount() > 0 || loopPrintJob_) {
            marvane::ShowLangErrorMessageBox(kTextLoopPrintRefused);
            FirePrintAborted();
            return false;
        }
        if (!printer_.CheckPrinterInstalled(true) || (showPrintDialog && !printer_.PrintDialog())) {
            FirePrintAborted();
            return false;
        }
        if (!StartPrintDoc()) return false;
        bool begun = false;
        try {
            begun = engine.BeginLoopPrint(generateStyle);
        } catch (...) {
            CancelPrintDoc();
            throw;
        }
        if (!begun) {
            CancelPrintDoc();
            return false;
        }
        loopPrintJob_ = true;
        return true;
    });
}

void CVXReport::LoopPrint() {
    marvane::RunGuardedVoid("Report::LoopPrint", [&] {
        if (!loopPrintJob_)
            throw CvxException(u"LoopPrint needs the print job that BeginLoopPrint starts.");
        CvxPageEngine& engine = *pageEngine_;
        GenerateInDataRun(*this, [&] { return engine.LoopGeneratePages(); });
    });
}

void CVXReport::EndLoopPrint() {
    marvane::RunGuardedVoid("Report::EndLoopPrint", [&] {
        if (!loopPrintJob_)
            throw CvxException(u"EndLoopPrint needs the print job that BeginLoopPrint starts.");
        loopPrintJob_ = false;
        CvxPageEngine& engine = *pageEngine_;
        bool restorePaper = false;
        bool documentOpen = true;
        // Whatever happens, the gathered pages go and the printer gets its paper back.
        struct Finish {
            CvxPageEngine& engine;
            bool& restorePaper;
            ~Finish() {
                if (restorePaper)
                    RunReported("Report::EndLoopPrint", [&] {
                        engine.ApplyPagePaperSettings(CvxPageEngine::kRestorePaper, false);
                    });
                engine.Clear();
            }
        } finish{engine, restorePaper};
        try {
            const bool gathered = engine.EndLoopPrint();
            if (gathered && engine.GetPageSettingCount() > 1) {
                engine.ResetAppliedPageSetting();
                restorePaper = true;
            }
            const bool sent = gathered && DoPrint();
            documentOpen = false;
            if (sent)
                EndPrintDoc();
            else
                CancelPrintDoc();
        } catch (...) {
            if (documentOpen) CancelPrintDoc();
            throw;
        }
    });
}

}  // namespace vexil
