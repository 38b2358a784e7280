/*
 * Turns a report into recorded pages. A run prepares the paper setting and the generator tree,
 * makes a measuring pass that counts pages, and then makes output passes, one for each part of an
 * over-wide report, in which the same generator code draws through the recorder into `recording_`.
 * The generator asks for pages and places bands, while the engine keeps the position, the page and
 * sheet counters and the band clip that both kinds of pass share. Finished sheets are reordered,
 * stacked or streamed to a consumer, and the recording then becomes the page or cell metafile. The
 * recorder works on `recording_`, so it has to be released before the recording is replaced or
 * moved.
 */
#include "engine/pages/pageengine.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

#include "core/exceptions.h"
#include "core/report.h"
#include "engine/model/grid/detailgrid.h"
#include "engine/model/report/report.h"
#include "engine/model/report/runbudget.h"
#include "engine/pages/adaptstrategy.h"
#include "engine/pages/cellgraphics.h"
#include "engine/pages/cellsink.h"
#include "engine/pages/controlgen.h"
#include "engine/pages/gridgen.h"
#include "engine/pages/gridgeometry.h"
#include "engine/pages/metagraphics.h"
#include "engine/pages/pagemath.h"

namespace vexil {

namespace {

// The paper height that marks the endless page; DoDrawDeviceGenerate replaces it with the real
// height after measuring.
constexpr int32_t kUnboundedHeight = 0x3FFFFFFF;
constexpr int32_t kTextGeneratingPages = 26074;
constexpr int32_t kTextPagesNotGenerated = 26516;


}  // namespace

// Gives 1/256 pixel, rounded to nearest for lengths from 0 up: 1.003 units at 1 pixel each are
// 256.768 and become 257. Values too large for int32 stop at its limits.
int32_t ToLengthUnits(double length, double pixelsPerUnit) {
    const double v = length * pixelsPerUnit * 256 + 0.5;
    // Tested before the cast, because a NaN passes through clamp and casting it to an integer is
    // undefined.
    if (!std::isfinite(v)) return 0;
    return static_cast<int32_t>(std::clamp(v, -2147483648.0, 2147483647.0));
}

// Works on its input alone and touches no printer. The order matters: the paper is chosen first,
// since that may replace the orientation, then width and height are turned, then the margins.
PaperSetting ComputePaperSetting(const PaperSettingInput& in) {
    PaperSetting out;
    MetafilePageInfo& info = out.info;
    info.paperSize = in.paperSize;
    info.orientation = in.orientation;
    info.paperSource = in.paperSource;
    double widthInUnit = in.printerWidth, lengthInUnit = in.printerLength;
    int32_t width = ToLengthUnits(widthInUnit, in.factorX);
    int32_t height = ToLengthUnits(lengthInUnit, in.factorY);
    const int32_t designWidth = ToLengthUnits(in.designWidth, in.factorX);
    const int32_t designHeight = ToLengthUnits(in.designLength, in.factorY);
    // A printer that reports no usable paper makes the run use the design paper.
    const bool useDesign = in.printAsDesignPaper || width <= 0 || height <= 0 ||
                           (width <= 300 && width < designWidth / 2) ||
                           (height <= 300 && height < designHeight / 4);
    // A width of 300 units is little more than one pixel. Such a size counts as unusable when the
    // design paper is clearly larger, and the design orientation then comes with the design paper.
    if (useDesign) {
        widthInUnit = in.designWidth;
        lengthInUnit = in.designLength;
        width = designWidth;
        height = designHeight;
        info.orientation = in.designOrientation;
    }
    info.paperWidthInUnit = widthInUnit;
    info.paperLengthInUnit = lengthInUnit;
    const int32_t o = info.orientation;
    const int32_t r = in.rotation;
    // Orientation 2 swaps width and height, and a quarter turn swaps them again, so orientation 2
    // with rotation 1 leaves them alone. The sizes in units above are stored unswapped.
    if ((o == 2 && (r == 0 || r == 2)) || (o == 1 && (r == 1 || r == 3))) std::swap(width, height);
    info.paperWidth = width;
    info.paperHeight = height;
    int32_t left = ToLengthUnits(in.leftMargin, in.factorX);
    int32_t right = ToLengthUnits(in.rightMargin, in.factorX);
    int32_t top = ToLengthUnits(in.topMargin, in.factorY);
    int32_t bottom = ToLengthUnits(in.bottomMargin, in.factorY);
    // Copies are needed because the assignments below cross over. For rotation 1, margins left 10,
    // top 20, right 30 and bottom 40 become left 20, top 30, right 40 and bottom 10.
    const int32_t l0 = left, r0 = right, t0 = top, b0 = bottom;
    if (r == 1) {
        left = t0, top = r0, right = b0, bottom = l0;
    } else if (r == 2) {
        left = r0, right = l0, top = b0, bottom = t0;
    } else if (r == 3) {
        left = b0, bottom = r0, right = t0, top = l0;
    }
    info.leftMargin = left;
    info.rightMargin = right;
    info.topMargin = top;
    info.bottomMargin = bottom;
    // The design extent along x: the design length when orientation and rotation put it there.
    const int32_t od = in.designOrientation;
    // The same turning rule as for the paper, applied to the design orientation.
    const bool lengthAlongX = (od == 1 && (r == 1 || r == 3)) || (od == 2 && (r == 0 || r == 2));
    const double extent = lengthAlongX ? in.designLength : in.designWidth;
    const double margins = lengthAlongX ? in.designTop + in.designBottom
                                        : in.designLeft + in.designRight;
    // Printable width minus design printable width. A paper of 2000 with margins of 100 on both
    // sides has 1800; a design of 1500 with the same margins has 1300, so the delta is 500.
    out.widthDelta = Clamp32(int64_t{width} - left - right -
                             (int64_t{ToLengthUnits(extent, in.factorX)} -
                              ToLengthUnits(margins, in.factorX)));
    return out;
}

// Collects what ComputePaperSetting needs. With PrintAsDesignPaper the printer's current paper is
// not queried and its sizes stay at their defaults, which does no harm because the design paper is
// then chosen.
PaperSettingInput ReadPaperSettingInput(CVXReport& report) {
    CVXPrinter& printer = report.GetPrinter();
    PaperSettingInput in;
    in.printAsDesignPaper = report.PrintAsDesignPaper;
    if (!in.printAsDesignPaper) {
        const bool useDc = printer.DesignPaperSize == 255;
        // The device context is held just for the five queries and is released on the exception
        // path too, so a failing printer call does not leak it.
        if (useDc) printer.AcquireDC();
        try {
            in.printerWidth = printer.GetPaperWidth();
            in.printerLength = printer.GetPaperLength();
            in.orientation = printer.GetPaperOrientation();
            in.paperSource = printer.GetPaperSource();
            in.paperSize = printer.GetPaperSize();
        } catch (...) {
            if (useDc) printer.ReleaseDC();
            throw;
        }
        if (useDc) printer.ReleaseDC();
    } else {
        in.paperSize = printer.DesignPaperSize;
        in.orientation = printer.DesignPaperOrientation;
    }
    in.designWidth = printer.DesignPaperWidth;
    in.designLength = printer.DesignPaperLength;
    in.designOrientation = printer.DesignPaperOrientation;
    in.leftMargin = printer.LeftMargin;
    in.rightMargin = printer.RightMargin;
    in.topMargin = printer.TopMargin;
    in.bottomMargin = printer.BottomMargin;
    in.designLeft = printer.DesignLeftMargin;
    in.designRight = printer.DesignRightMargin;
    in.designTop = printer.DesignTopMargin;
    in.designBottom = printer.DesignBottomMargin;
    in.rotation = printer.PrintRotation;
    in.factorX = report.PixelsPerUnitX;
    in.factorY = report.PixelsPerUnitY;
    return in;
}

// The gaps between the logical pages come off first: a height of 1000 with 3 pages and a spacing
// of 50 gives 900 / 3 = 300. The division drops a remainder.
int32_t LogicalPageHeightOf(const MetafilePageInfo& info, int32_t pagesPerSheet, int32_t spacing) {
    if (pagesPerSheet < 2) return info.paperHeight;
    return Clamp32((int64_t{info.paperHeight} - int64_t{pagesPerSheet - 1} * spacing) /
                   pagesPerSheet);
}


// ---- Part arithmetic --------------------------------------------------------------------------

int64_t PartLayout::PagesPerPart() const {
    // Undoes the total that DoDrawDeviceGenerate forms. With 8 pages in total, 2 parts and pages 1
    // to 3 (from 0) repeated, one pass has 8 - 3 = 5 pages.
    return int64_t{totalPages} - (int64_t{lastRepeat} - firstRepeat + 1) * (int64_t{parts} - 1);
}

// Turns a page number counted in generation order, part after part, into its number in the final
// order. Numbers start at 1, while the repeat range counts from 0. Without parts or totals the
// number comes back unchanged.
int32_t PartLayout::MapPageNumber(int32_t r) const {
    if (parts < 2 || totalPages <= 0 || r <= 0) return r;
    const int64_t n = PagesPerPart();
    if (n <= 0) return r;
    const int64_t f = firstRepeat, l = lastRepeat, p = parts;
    // When the whole pass repeats, no page is dropped and generation order is already the final
    // order.
    if (!IsAcross() && f == 0 && n - l == 1) return r;
    // `e` is the part and `a` the page within it. Take 5 pages a pass, a repeat of 1 to 3 and 2
    // parts: page 8 has e = 1 and a = 2. Across the parts it becomes 2 * 2 + 1 - 1 + 1 = 5; part
    // after part it becomes 8 - 2 = 6.
    const int64_t e = (int64_t{r} - 1) / n, a = (int64_t{r} - 1) % n;
    if (IsAcross())
        return Clamp32(a * p + e - (std::min(a, f) + std::max<int64_t>(a - l, 0)) * (p - 1) + 1);
    return Clamp32(e > 0 ? r - e * (f + n - l - 1) : r);
}

// Pages before the repeated range are kept from the first part and pages after it from the last
// part. With 5 pages a pass, 2 parts and a repeat of 1 to 3, pages 5 and 6 are dropped, which
// leaves 8 of 10.
bool PartLayout::IsPageKept(int32_t r) const {
    if (parts <= 1 || totalPages <= 0 || r <= 0) return true;
    const int64_t n = PagesPerPart();
    if (n <= 0) return true;
    const int64_t e = int64_t{r} - 1;
    const int64_t part = e / n, at = e % n;
    if (part > 0 && at < firstRepeat) return false;
    if (part < parts - 1 && at > lastRepeat) return false;
    return true;
}

// Mirroring follows the place a sheet gets after reordering, not the place where it is generated.
// With 6 pages in 2 parts, sheet 4 is the first of part 1 and ends up second, so it is mirrored;
// sheet 2 ends up third and is not.
bool PartLayout::IsMirroredAcross(int32_t sheetPosition) const {
    const int64_t c = parts > 0 ? int64_t{totalPages} / parts : 0;
    // Without whole parts the sheets keep their generation order.
    if (c < 1) return sheetPosition % 2 == 0;
    const int64_t d = int64_t{sheetPosition} - 1;
    if (d < 0) return false;
    return (d / c + (d % c) * parts) % 2 != 0;
}

// Lists the indexes of the generated sheets in their final order; sheets missing from the list are
// to be dropped. The plain order 0, 1, 2 and so on is returned wherever there is nothing to
// rearrange or the numbers do not fit together.
std::vector<int32_t> PartLayout::SheetOrder(int32_t sheetCount) const {
    std::vector<int32_t> order;
    for (int32_t i = 0; i < sheetCount; ++i) order.push_back(i);
    if (parts < 2 || pagesPerSheet <= 0 || sheetCount <= 0) return order;
    const int64_t s = pagesPerSheet, p = parts;
    const int64_t f = std::max(firstRepeat, 0), l = std::max(lastRepeat, 0);
    const int64_t logical = int64_t{totalPages} - (l - f + 1) * (p - 1);
    if (logical <= 0) return order;
    // Sheets per part, with a partly filled last sheet counted as a whole one.
    const int64_t n = (logical + s - 1) / s;
    // `lead` sheets lie wholly before the repeated range and `tail` sheets wholly after it. With 2
    // pages a sheet, 5 pages and a repeat of 1 to 3, n is 3, lead 0, end 2 and tail 1.
    const int64_t lead = f / s, end = (l + s) / s, tail = n - end;
    if (lead == 0 && tail == 0 && !IsAcross()) return order;
    // Sheets not laid out as parts of N sheets stay in the order they were generated.
    if (n * p != sheetCount || end > n) return order;
    auto dropped = [&](int64_t i, int64_t q) {
        return (i > 0 && q < lead) || (i < p - 1 && q >= end);
    };
    order.clear();
    if (IsAcross()) {
        // Leading sheets come from part 0, the repeated ones alternate between the parts and
        // trailing sheets come from the last part. With n = 5, 2 parts, lead 1 and end 4 the order
        // is 0, 1, 6, 2, 7, 3, 8, 9.
        for (int64_t q = 0; q < lead; ++q) order.push_back(static_cast<int32_t>(q));
        for (int64_t j = 0; j < sheetCount; ++j) {
            const int64_t q = j / p, r = j % p;
            if (q >= lead && q < end) order.push_back(static_cast<int32_t>(r * n + q));
        }
        for (int64_t q = end; q < n; ++q) order.push_back(static_cast<int32_t>((p - 1) * n + q));
    } else {
        // Part after part: the same numbers give 0, 1, 2, 3, 6, 7, 8, 9.
        for (int64_t i = 0; i < p; ++i)
            for (int64_t q = 0; q < n; ++q)
                if (!dropped(i, q)) order.push_back(static_cast<int32_t>(i * n + q));
    }
    return order;
}

// ---- Construction and clearing ----------------------------------------------------------------

CvxPageEngineImpl::CvxPageEngineImpl(CVXReport* owner) : CvxPageEngine(owner) {}

CvxPageEngineImpl::~CvxPageEngineImpl() {
    // Kept generators refer to this engine; the recorder borrows the recording metafile.
    FreeGeneratorObjects();
    cellRecorder_ = nullptr;
    recorder_.reset();
    strategy_.reset();
}

// Drops the finished pages and the kept generators but leaves the recorder and a current recording
// in place; Reset drops those too.
void CvxPageEngineImpl::Clear() {
    pageMetafile_.reset();
    FreeGeneratorObjects();
}

void CvxPageEngineImpl::Reset() {
    pageMetafile_.reset();
    FreeGeneratorObjects();
    cellUnit_ = 2048;
    generator_.reset();
    strategy_.reset();
    cellRecorder_ = nullptr;
    // The recorder was built on `*recording_`, so it goes first.
    recorder_.reset();
    recording_.reset();
}

void CvxPageEngineImpl::FreeGeneratorObjects() {
    keptGenerator_ = nullptr;
    exportPart_ = nullptr;
    // Later generators may belong to subreports hosted by earlier ones: the last goes first.
    // The engines of subreports forget the generators they borrow from this list.
    while (!keptGenerators_.empty()) {
        // The engine a generator belongs to still points at it, so those pointers are cleared
        // before the generator is destroyed. Slots of runs that kept no generator are null.
        if (CpgReport* g = keptGenerators_.back().get()) {
            g->engine().keptGenerator_ = nullptr;
            g->engine().exportPart_ = nullptr;
        }
        keptGenerators_.pop_back();
    }
    cellMetafile_.reset();
}

std::vector<CpgReport*> CvxPageEngineImpl::GetKeptGenerators() const {
    // In the order in which the runs began; empty slots are left out and the pointers stay owned
    // by the engine.
    std::vector<CpgReport*> out;
    for (const auto& g : keptGenerators_)
        if (g) out.push_back(g.get());
    return out;
}

// Moves the generator of a finished cell run into the slot that PrepareGeneration reserved in the
// top engine's list. If the slot no longer exists or is taken, the generator is destroyed instead.
void CvxPageEngineImpl::KeepCellGenerator() {
    CvxPageEngineImpl& top = GetTopEngine();
    // A slot of -1 becomes a huge size_t and fails the size check below.
    const auto slot = static_cast<size_t>(keptSlot_);
    keptSlot_ = -1;
    if (!generator_ || slot >= top.keptGenerators_.size() || top.keptGenerators_[slot]) {
        generator_.reset();
        return;
    }
    // The sub pages of composite controls were replayed into the cells: they go now.
    generator_->ForEachSection(
        [](CpgSection& section) {
            for (int32_t i = 0; i < section.GetCellCount(); ++i)
                if (CpgCellRoot* cell = section.GetCell(i))
                    for (auto& control : cell->controls)
                        if (auto* c = dynamic_cast<CpgCompositControl*>(control.get()))
                            c->ReleaseSubPages();
        },
        kSectionAll);
    // The borrowed pointer is taken before the move, which empties `generator_`.
    keptGenerator_ = generator_.get();
    top.keptGenerators_[slot] = std::move(generator_);
}

// ---- Generation -------------------------------------------------------------------------------

CvxPageEngineImpl& CvxPageEngineImpl::GetTopEngine() {
    // Follows the hosts upwards until an engine has none; an engine without a host is its own top
    // engine.
    CvxPageEngineImpl* e = this;
    // The chain is as deep as the nesting of the reports, which loading bounds.
    while (e->host_) e = &e->host_->GetParentEngine();
    return *e;
}

void CvxPageEngineImpl::ResetCounters() {
    position_ = 0;
    pageNumber_ = 0;
    passPageCount_ = 0;
    // RunGenerationPass reads a sheet position of 0 as "no page was started" and adds an empty
    // one; 1 avoids that.
    sheetPosition_ = 1;
    totalPageCount_ = 0;
}

// The three counters move together, as they do in StartNewPage, so that the page number, the pass
// count and the slot on the sheet stay in step. A count of 0 or less changes nothing.
void CvxPageEngineImpl::AddInsertedPages(int32_t count) {
    if (count <= 0) return;
    pageNumber_ = Clamp32(int64_t{pageNumber_} + count);
    passPageCount_ = Clamp32(int64_t{passPageCount_} + count);
    sheetPosition_ = Clamp32(int64_t{sheetPosition_} + count);
}

// The end event is also sent after a failed run, because DoDrawDeviceGenerate sends it outside the
// block that generates.
void CvxPageEngineImpl::FireGenerateEvent(bool begin) {
    // A free grid's engine runs inside its parent's run: no events of its own.
    if (IsHostedByComposite()) return;
    CVXReport& report = *owner_;
    if (IvxReportHost* host = report.GetHostLinkForEvent()) {
        if (begin)
            host->OnGeneratePagesBegin(&report);
        else
            host->OnGeneratePagesEnd(&report);
    }
    report.CheckAbort(begin ? u"GeneratePagesBegin" : u"GeneratePagesEnd");
}

// Sets up an empty recording and the recorder that writes into it. Which earlier results go
// depends on the kind of run: a page run drops the finished pages, a cell run of the top engine
// drops the generators kept from the last export.
void CvxPageEngineImpl::CreateRecorder(bool forCellExport, bool recorderFlag) {
    CvxPageEngineImpl& top = GetTopEngine();
    CvxCellSink* writer = forCellExport ? top.exportWriter_ : nullptr;
    if (forCellExport && !writer)
        throw marvane::CvxException("A cell export runs without its writer.");
    // A cell run leaves the page recorder's pages (a preview) alone.
    if (!forCellExport) pageMetafile_.reset();
    // A hosted engine must not free them: the top engine's run is still going and has its slots in
    // that list.
    if (forCellExport && &top == this) FreeGeneratorObjects();
    cellRecorder_ = nullptr;
    recorder_.reset();
    CVXReport& report = *owner_;
    // A hosted engine records over the top engine's resource tables, so that its pages can be
    // replayed into (or moved to) the top engine's pages.
    PageMetafile* parent = &top != this ? top.recording_.get() : nullptr;
    recording_ = std::make_unique<PageMetafile>(parent, this, report.AbortOnError,
                                                report.MirrorMargins);
    if (writer) {
        auto cells =
            std::make_unique<CvxMetaCellGraphics>(&report.GetFontPool(), *recording_, *writer);
        // This second, typed pointer borrows the recorder that `recorder_` owns. Being non-null,
        // it also marks the run as a cell run, so both are reset together.
        cellRecorder_ = cells.get();
        recorder_ = std::move(cells);
    } else {
        recorder_ = std::make_unique<CvxMetaCanvasGraphics>(&report.GetFontPool(), *recording_,
                                                            recorderFlag);
    }
}

// Runs the generation and settles its result. On failure everything recorded is discarded; a
// failure stored in consumerFailure_ is thrown on to the caller, and another one is reported and
// returns false. On success the recording becomes the finished metafile and sheets that were not
// streamed are handed over.
bool CvxPageEngineImpl::GeneratePages(int32_t style, bool forCellExport, bool recorderFlag,
                                      bool measureOnly, IvxSheetConsumer* consumer) {
    CVXReport& report = *owner_;
    report.BeginProgressUI(kTextGeneratingPages);
    bool ok = false;
    consumer_ = consumer;
    consumerFailure_ = nullptr;
    try {
        CreateRecorder(forCellExport, recorderFlag);
        ok = DoDrawDeviceGenerate(style, measureOnly);
    } catch (const std::exception& e) {
        marvane::ShowTaskException(e, "GeneratePages");
    } catch (...) {
        report.ReportUnknownError(u"GeneratePages");
    }
    report.EndProgressUI();
    if (!ok) {
        // The consumer hears of the failure before the sheets are dropped.
        if (consumer_) consumer_->AbandonSheets();
        consumer_ = nullptr;
        streaming_ = false;
        if (forCellExport) {
            if (&GetTopEngine() == this) FreeGeneratorObjects();
        } else {
            pageMetafile_.reset();
        }
        cellRecorder_ = nullptr;
        recorder_.reset();
        recording_.reset();
        // Thrown after the clean-up, so the engine is ready for another run. std::exchange empties
        // the member first, so the same failure cannot surface again.
        if (consumerFailure_) std::rethrow_exception(std::exchange(consumerFailure_, nullptr));
        marvane::ShowLangErrorFormatted(kTextPagesNotGenerated, u"GeneratePages", u"", nullptr);
        return false;
    }
    FinishRecording();
    if (consumer_ && pageMetafile_ && !measureOnly) {
        try {
            // Sheets that were not streamed are handed over now, in their final order.
            if (!streaming_) {
                consumer_->BeginSheets(totalPageCount_);
                for (int32_t i = 0; i < pageMetafile_->GetPageCount(); ++i) {
                    const MetafilePage& sheet = *pageMetafile_->PageAt(i);
                    consumer_->AddSheet(sheet, sheet.GetPageInfo());
                }
            }
            // Called for streamed runs as well, where EndSheet has already handed over the sheets.
            consumer_->EndSheets(*pageMetafile_);
        } catch (...) {
            // A consumer that fails here loses the result as well: the pages are dropped and its
            // exception goes to the caller.
            consumer_->AbandonSheets();
            consumer_ = nullptr;
            streaming_ = false;
            pageMetafile_.reset();
            throw;
        }
    }
    consumer_ = nullptr;
    streaming_ = false;
    return true;
}

// The kind of run has to be read before the cell pointer is cleared, and the recorder has to go
// before the recording it writes into is moved.
void CvxPageEngineImpl::FinishRecording() {
    const bool cells = cellRecorder_ != nullptr;
    cellRecorder_ = nullptr;
    recorder_.reset();
    if (!recording_) return;
    recording_->TrimBuffers();
    // An engine without host keeps a cell run's pages apart from its preview pages; a hosted
    // engine's host takes either from the page metafile.
    if (cells && !host_)
        cellMetafile_ = std::move(recording_);
    else
        pageMetafile_ = std::move(recording_);
}

// Makes just the measuring pass, under generate style 3. Without a cell export, CreateRecorder
// still drops the pages held so far, so a preview does not survive the counting. A failed run
// gives 0.
int32_t CvxPageEngineImpl::CountPages(bool forCellExport) {
    if (!GeneratePages(3, forCellExport, false, true)) return 0;
    return totalPageCount_;
}

// Keeps the exception before passing it on. DoDrawDeviceGenerate then stays silent about it, and
// GeneratePages can throw it again after cleaning up.
template <typename F>
void CvxPageEngineImpl::ToConsumer(F&& call) {
    try {
        call();
    } catch (...) {
        consumerFailure_ = std::current_exception();
        throw;
    }
}

CvxPageToNewPageRFCStrategy* CvxPageEngineImpl::FixedColumnStrategy() const {
    // Fixed columns are a detail grid's: without one there is nothing to repeat.
    const IpgGridGeometry* grid = generator_ ? generator_->GetGridGeometry() : nullptr;
    // Both the grid and its adapt view must exist, so callers may use the view without further
    // tests once they get a strategy.
    if (!grid || !grid->GetAdaptView()) return nullptr;
    return dynamic_cast<CvxPageToNewPageRFCStrategy*>(strategy_.get());
}

// Moves the sheets from `first` on out of the recording, in order: taking a page lets the next one
// slide to the same index.
std::unique_ptr<PageMetafile> CvxPageEngineImpl::TakeRecordedSheets(int32_t first) {
    // The block shares the run's resource tables, so its sheets can be inserted into the
    // sheets of the output passes.
    auto block = std::make_unique<PageMetafile>(recording_.get(), this, owner_->AbortOnError,
                                                owner_->MirrorMargins);
    while (recording_->GetPageCount() > first) block->AppendPage(recording_->TakePage(first));
    return block;
}

// Must run before the output passes, because EndSheet inserts these sheets into the finished ones.
void CvxPageEngineImpl::RunFixedColumnPasses(CvxPageToNewPageRFCStrategy& strategy) {
    // The fixed columns are recorded once for the layout of part 0; with mirrored margins once
    // more with the other pages mirrored, for the sheets whose final place has the other parity.
    // Sheets of earlier loop-printed runs stay where they are.
    const int32_t first = recording_->GetPageCount();
    // While this is set, EndSheet does not insert fixed columns into the fixed-column sheets
    // themselves and IsMirroredPage uses the parity rule of these passes.
    fixedColumnPass_ = true;
    pageNumber_ = 0;
    partIndex_ = 0;
    RunGenerationPass();
    strategy.SetOddPageBlock(TakeRecordedSheets(first));
    if (owner_->MirrorMargins) {
        sheetPosition_ = 0;
        pageNumber_ = 0;
        // Part index 1 reverses the mirroring: sheet 1 gives 1 + 0 = 1, not mirrored, in the first
        // pass and 1 + 1 = 2, mirrored, in this one.
        partIndex_ = 1;
        RunGenerationPass();
        strategy.SetEvenPageBlock(TakeRecordedSheets(first));
    }
    fixedColumnPass_ = false;
    // The output passes count their sheets from the start again; the caller resets the page
    // number.
    sheetPosition_ = 0;
    partIndex_ = 0;
}

bool CvxPageEngineImpl::CanStream() const {
    // One part, no stacking, no fixed-column sheets: each sheet is final when it ends. A table
    // of contents' pages, laid out after the body, go first: its run streams only to a consumer
    // that puts them in front, one page a sheet.
    if (!consumer_ || partCount_ != 1 || stackedPartHeight_ != 0 || fixedColumnPass_ ||
        FixedColumnStrategy() || loopPrinting_)
        return false;
    if (generator_ && generator_->HasTableOfContents())
        return pagesPerSheet_ == 1 && consumer_->CanMoveSheetsToFront();
    return true;
}

// Measures first and draws second, because page totals, the repeated range and the number of parts
// must be known before the first sheet is drawn. Failures are reported or stored and lead to
// false, and the clean-up at the end runs either way.
bool CvxPageEngineImpl::DoDrawDeviceGenerate(int32_t style, bool measureOnly) {
    CVXReport& report = *owner_;
    bool ok = true;
    try {
        PrepareGeneration(style);
        // Measuring pass: nothing is recorded.
        const int32_t keptSheetPosition = sheetPosition_;
        // With this off, the page and band methods keep count of positions but leave the recorder
        // alone.
        outputPass_ = false;
        pageNumber_ = 0;
        // -1 means not noted yet; the first note in the measuring pass sets the value and later
        // ones are ignored.
        firstRepeat_ = lastRepeat_ = -1;
        totalPageCount_ = 0;
        RunGenerationPass();
        // The output passes must start on the same sheet as the measuring pass did, or slots and
        // mirroring would differ.
        sheetPosition_ = keptSheetPosition;
        const int32_t repeated =
            firstRepeat_ >= 0 && lastRepeat_ >= firstRepeat_ ? lastRepeat_ - firstRepeat_ + 1 : 0;
        // The repeated pages count once more for each further part: 5 pages with 3 repeated in 2
        // parts give 5 + 3 = 8. An empty report counts as one page.
        totalPageCount_ = std::max<int32_t>(
            1, Clamp32(int64_t{passPageCount_} + int64_t{repeated} * (partCount_ - 1)));
        MetafilePageInfo& info = recording_->PageInfoAt(0);
        // The measuring pass has left `position_` at the end of the content, which gives the
        // endless page its real height.
        if (info.paperHeight == kUnboundedHeight && IsSelfPaged()) {
            // The endless page ends below the grid's last line.
            int64_t below = 0;
            if (const CpgDetailGrid* g = generator_ ? generator_->detailGrid.get() : nullptr)
                below = int64_t{std::max(g->bottomBorder, g->rowLineWidth)} + g->rowLineWidth;
            info.paperHeight = Clamp32(int64_t{info.bottomMargin} + position_ + below);
            pagesPerSheet_ = 1;
        }
        if (!measureOnly && IsHostedByComposite()) {
            // A free grid's engine: one output pass, numbered from 0.
            outputPass_ = true;
            pageNumber_ = 0;
            RunGenerationPass();
        } else if (!measureOnly) {
            // From here on the passes draw.
            outputPass_ = true;
            // Stacking: all parts of a report that fits on one page share that page.
            if (partCount_ > 1 && totalPageCount_ <= partCount_) {
                const CVXDetailGrid* grid = report.GetDetailGridInEffect();
                if (grid && grid->PrintAdaptTryToOnePage) {
                    const RECT content = GetPageContentRect();
                    // `position_` still holds the end of the measuring pass. With 300 used, 3
                    // parts need 900 and are stacked in a room of 1000; a sum equal to the room is
                    // not stacked.
                    const int64_t used = int64_t{position_} - content.top;
                    const int64_t room = int64_t{content.bottom} - content.top;
                    if (used > 0 && used * partCount_ < room)
                        stackedPartHeight_ = static_cast<int32_t>(used);
                }
            }
            if (CvxPageToNewPageRFCStrategy* rfc = FixedColumnStrategy())
                RunFixedColumnPasses(*rfc);
            // The sheets of this run start here (after the runs loop printing gathered).
            runFirstSheet_ = recording_->GetPageCount();
            // Decided here because the stacking, the strategy and the table of contents are
            // settled by now. The consumer gets the final page count before its first sheet.
            streaming_ = CanStream();
            if (streaming_) ToConsumer([&] { consumer_->BeginSheets(totalPageCount_); });
            pageNumber_ = 0;
            for (partIndex_ = 0; partIndex_ < partCount_; ++partIndex_) {
                RunGenerationPass();
                const int32_t s = std::max(pagesPerSheet_, 1);
                // A part begins on a fresh sheet, so the counts are rounded up: with 4 pages a
                // sheet, 5 becomes 8. The page number is not rounded and runs on over the parts.
                passPageCount_ = (passPageCount_ + s - 1) / s * s;
                sheetPosition_ = (sheetPosition_ + s - 1) / s * s;
            }
            partIndex_ = 0;
            if (partCount_ > 1) ReorderSheets();
            if (stackedPartHeight_ > 0) {
                // The parts were recorded as sheets of their own and become one here, after the
                // reordering. The position then moves below the last part.
                recording_->MergeAllPages(runFirstSheet_);
                position_ = Clamp32(position_ + int64_t{partCount_ - 1} * stackedPartHeight_);
            }
            // Laid out last, because the body's page numbers are final by now.
            if (generator_->HasTableOfContents()) RunTOCPasses();
        }
    } catch (const std::exception& e) {
        // The consumer's failures are its caller's to report. A run past its budget ends as a
        // whole: an engine hosted by a composite control hands the stop to its host, and the
        // outermost engine reports it.
        if (host_ && report.GetRunBudget().IsStopped())
            consumerFailure_ = std::current_exception();
        else if (!consumerFailure_)
            marvane::ShowTaskException(e, "CvxPageEngine::DoDrawDeviceGenerate");
        ok = false;
    } catch (...) {
        if (!consumerFailure_)
            report.ReportUnknownError(u"CvxPageEngine::DoDrawDeviceGenerate");
        ok = false;
    }
    // Clean-up runs after success and failure alike. The fixed-column sheets served this run
    // only; they are recorded over the run's resource tables.
    if (auto* rfc = dynamic_cast<CvxPageToNewPageRFCStrategy*>(strategy_.get()))
        rfc->ReleasePageBlocks();
    // An exception can leave these two set, and the next run must not inherit them.
    fixedColumnPass_ = false;
    partIndex_ = 0;
    // A cell run keeps its generator for the export to walk (a measuring run has no cells).
    if (ok && keptSlot_ >= 0 && !measureOnly) KeepCellGenerator();
    keptSlot_ = -1;
    // Already empty when KeepCellGenerator has moved the generator away.
    generator_.reset();
    if (!IsHostedByComposite()) report.DisplayMode = CVXReport::kDisplayIdle;
    // A failure in the end event makes the run count as failed, even if the pages themselves were
    // recorded.
    try {
        FireGenerateEvent(false);
    } catch (const std::exception& e) {
        marvane::ShowTaskException(e, "CvxPageEngine::DoDrawDeviceGenerate");
        ok = false;
    }
    stackedPartHeight_ = 0;
    pageOpen_ = false;
    running_ = false;
    return ok;
}

// Resets the counters, reads the paper and page settings, then builds the generator tree and the
// strategy. The begin event comes before the settings are read, so what its handlers change in the
// report takes effect in this run.
void CvxPageEngineImpl::PrepareGeneration(int32_t style) {
    CVXReport& report = *owner_;
    generateStyle_ = style;
    sheetPosition_ = 0;
    partCount_ = 1;
    partIndex_ = 0;
    stackedPartHeight_ = 0;
    FireGenerateEvent(true);
    PreparePageInfo();
    if (!IsHostedByComposite()) {
        pagesPerSheet_ = std::max<int32_t>(report.PageDivideCount, 1);
        divideLine_ = report.PageDivideLine;
        divideSpacing_ = pagesPerSheet_ > 1 ? ToLengthUnits(report.PageDivideSpacing,
                                                            report.PixelsPerUnitY)
                                            : 0;
        // Continued printing cuts the last sheet where the content ends, which needs one page to a
        // sheet.
        if (continuePrint_) pagesPerSheet_ = 1;
    }
    if (generatorFactory_ && !IsHostedByComposite())
        generator_ = generatorFactory_(*this, report);
    else
        generator_ = std::make_unique<CpgReport>(*this, report);
    keptSlot_ = -1;
    keptGenerator_ = nullptr;
    if (cellRecorder_ && !IsHostedByComposite()) {
        // The generator's place among the kept ones is where its run begins.
        CvxPageEngineImpl& top = GetTopEngine();
        // The slot is reserved before the tree is built, so a subreport's generator gets a later
        // place than its host's, as FreeGeneratorObjects relies on. KeepCellGenerator fills it
        // after the run.
        top.keptGenerators_.push_back(nullptr);
        keptSlot_ = static_cast<int32_t>(top.keptGenerators_.size() - 1);
    }
    if (IsHostedByComposite()) {
        // The free grid builds and prepares its own rows.
        host_->PrepareHostedRun(*this);
        return;
    }
    generator_->BuildTree();
    const CVXDetailGrid* grid = report.GetDetailGridInEffect();
    // A negative value leaves the choice to the detail grid, and 0 stands in when there is none.
    // Methods 6 and 8 run with the strategies of 5 and 7.
    int32_t method = generator_->GetPrintAdaptMethod();
    if (method < 0) method = grid ? grid->PrintAdaptMethod : 0;
    if (method == 6) method = 5;
    if (method == 8) method = 7;
    strategy_ = CreatePageAdaptStrategy(*this, method);
    if (const CpgDetailGrid* g = generator_->detailGrid.get(); g && g->pageColumnCount > 1) {
        // Page columns of equal whole widths: the width that does not divide goes to the margin.
        MetafilePageInfo& info = recording_->PageInfoAt(0);
        info.rightMargin = Clamp32(int64_t{info.rightMargin} + g->GetPageColumnRemainder());
    }
    generator_->PrepareSections();
    report.DisplayMode = CVXReport::kDisplayPrint;
}

// Fills entry 0, the working setting of the run, and returns the index that sheets refer to.
int32_t CvxPageEngineImpl::PreparePageInfo() {
    CVXReport& report = *owner_;
    if (IsFlowingChild()) {
        // The sub page cut out of the parent's page.
        continuePrint_ = false;
        recording_->PageInfoAt(0) = host_->GetHostPageInfo();
        widthDelta_ = 0;
        return recording_->GetCurrentPageInfoIndex();
    }
    continuePrint_ = report.ContinuePrint;
    const PaperSetting setting = ComputePaperSetting(ReadPaperSettingInput(report));
    recording_->PageInfoAt(0) = setting.info;
    widthDelta_ = setting.widthDelta;
    // Runs of one print job may have different settings, so each stores its own copy for its
    // sheets; EndSheet stores none while loop printing.
    if (loopPrinting_) {
        const int32_t index = recording_->StorePageInfo(setting.info);
        recording_->SetCurrentPageInfoIndex(index);
        return index;
    }
    return recording_->GetCurrentPageInfoIndex();
}

// Reads the printer and report settings afresh but changes just the width delta; the paper of the
// current run stays as it is.
void CvxPageEngineImpl::UpdateWidthDelta() {
    widthDelta_ = ComputePaperSetting(ReadPaperSettingInput(*owner_)).widthDelta;
}

// One walk over the report, for measuring or for drawing. The pass count starts at 0 each time,
// whereas the page number and sheet position go on from what the caller set.
void CvxPageEngineImpl::RunGenerationPass() {
    running_ = true;
    passPageCount_ = 0;
    pageOpen_ = false;
    if (IsHostedByComposite()) {
        generator_->SetPageEmpty(true);
        host_->GenerateHostedPass(*this);
    } else {
        generator_->Generate();
    }
    if (pageOpen_) FinishPage();
    // A report that started no page still gets one empty page.
    if (sheetPosition_ == 0) {
        StartNewPage();
        FinishPage();
    }
    // FinishPage ends a sheet when its last slot is done, so a partly filled one is ended here: 6
    // pages at 4 a sheet leave 6 % 4 = 2.
    if (outputPass_ && sheetPosition_ % std::max(pagesPerSheet_, 1) != 0) EndSheet();
    running_ = false;
}

// Lays out the table of contents twice from the same counters, first to count its pages and then
// to draw them.
void CvxPageEngineImpl::RunTOCPasses() {
    // The measuring run counts the table of contents' pages after the body's; the drawing run
    // lays out the same pages, with the same page keys, from the same counters.
    const int32_t keptSheet = sheetPosition_, keptPass = passPageCount_;
    // Taken before drawing, so that PlaceTOCPages can tell the links recorded from here on from
    // those of the body.
    const int32_t linkStart = recording_->GetLinkCount();
    outputPass_ = false;
    running_ = true;
    pageOpen_ = false;
    generator_->GenerateTOC();
    if (pageOpen_) FinishPage();
    // Takes back the pages that the counting run has just added.
    pageNumber_ = Clamp32(int64_t{pageNumber_} - generator_->GetTOCPageCount());
    sheetPosition_ = keptSheet;
    passPageCount_ = keptPass;
    outputPass_ = true;
    generator_->GenerateTOC();
    if (pageOpen_) FinishPage();
    if (sheetPosition_ % std::max(pagesPerSheet_, 1) != 0) EndSheet();
    running_ = false;
    generator_->PlaceTOCPages(runFirstSheet_, linkStart, streaming_);
    // Streamed sheets have already left the recording, so the consumer has to move them to the
    // front itself.
    if (streaming_)
        ToConsumer([&] { consumer_->MoveLastSheetsToFront(generator_->GetTOCSheetCount()); });
}

// Ends an open page, advances the counters and sets the position to the top of the new page. The
// endless page is started once, and later calls on it return at once.
void CvxPageEngineImpl::StartNewPage() {
    if (recording_->IsUnbounded() && pageNumber_ > 0) return;
    // Comes before the counters move, because ending the sheet depends on the old sheet position.
    FinishPage();
    ++pageNumber_;
    ++passPageCount_;
    ++sheetPosition_;
    pageOpen_ = true;
    // Read after the sheet position has advanced, since the slot and the mirroring of the margins
    // follow from it.
    const RECT content = GetPageContentRect();
    // A flowing child's first page starts where its host starts on the parent's page.
    position_ = IsFlowingChild() && passPageCount_ == 1 ? host_->GetHostStartY() : content.top;
    contentLeft_ = content.left;
    contentRight_ = content.right;
    band_ = RECT{contentLeft_, position_, contentRight_, position_};
    bandClip_ = RECT{};
    bandShiftX_ = bandShiftY_ = 0;
    // Logical pages in the later slots go onto the sheet that slot 0 has begun.
    if (outputPass_ && Slot() == 0) {
        recorder_->BeginPage();
        if (pagesPerSheet_ > 1 && divideLine_ && !fixedColumnPass_) {
            CVXPen pen;
            pen.Width = 1.0;
            pen.Color = 0;
            pen.Style = 4;
            // The divide lines count from the corner of the paper, so an origin left by an earlier
            // band must not apply. A sheet of 3 pages gets 2 lines.
            recorder_->SetOrigin(0, 0);
            recorder_->SetPen(pen);
            const int32_t h = GetLogicalPageHeight();
            const int32_t w = PageInfo().paperWidth;
            for (int32_t k = 1; k < pagesPerSheet_; ++k) {
                recorder_->MoveTo(0, k * h);
                recorder_->LineTo(w, k * h);
            }
            recorder_->StrokePath();
        }
    }
    generator_->SetPageEmpty(true);
    generator_->StartPage();
}

// Does nothing without an open page, so it may be called freely. The page still counts as open
// while the generator ends it, which keeps the page number right for what is drawn then.
void CvxPageEngineImpl::FinishPage() {
    if (!pageOpen_) return;
    generator_->EndPage();
    if (outputPass_) {
        // Clips left by the page's bands must not reach into the next slot of the sheet.
        recorder_->PopAllClipRects();
        pushedClips_ = 0;
    }
    if (outputPass_ && sheetPosition_ % std::max(pagesPerSheet_, 1) == 0) EndSheet();
    pageOpen_ = false;
}

void CvxPageEngineImpl::EndSheet() {
    // The repeated fixed columns of this sheet, recorded by the fixed-column pass.
    CvxPageToNewPageRFCStrategy* rfc = fixedColumnPass_ ? nullptr : FixedColumnStrategy();
    const AdaptGridView* view = rfc ? generator_->GetGridGeometry()->GetAdaptView() : nullptr;
    // With a step above 1 just the first part of each step gets the repeated columns. Stacked
    // parts shift them down: part 2 at a stacked height of 300 moves them by 600.
    if (view && partIndex_ % std::max(view->rfcStep, 1) == 0) {
        if (const MetafilePage* sheet = rfc->GetFixedColumnsSheet(*view))
            recorder_->InsertRecordedPage(
                *sheet, 0, Clamp32(int64_t{stackedPartHeight_} * partIndex_));
    }
    // The sheet refers to a stored copy of the current page setting.
    if (!loopPrinting_)
        recording_->SetCurrentPageInfoIndex(recording_->StorePageInfo(recording_->PageInfoAt(0)));
    // The recorder gets the report for the page end, but not for a hosted engine or when the
    // background is switched off.
    const bool hasReport = !noBackground_ && !host_;
    recorder_->EndPage(hasReport ? owner_ : nullptr);
    const int32_t last = recording_->GetPageCount() - 1;
    // The last sheet of a continued print ends just below its content: a bottom margin of 2560 and
    // a position of 50000 give a height of 52562. It gets an entry of its own, so the other sheets
    // keep the full paper.
    if (continuePrint_ && pageNumber_ == totalPageCount_ && last >= 0) {
        MetafilePageInfo info = recording_->PageInfoAt(0);
        info.paperSize = 256;
        info.paperHeight = Clamp32(int64_t{info.bottomMargin} + position_ + 2);
        info.paperLengthInUnit = info.paperHeight / 256.0 / owner_->PixelsPerUnitX;
        recording_->PageAt(last)->SetPageInfoIndex(recording_->AppendPageInfo(info));
    }
    if (streaming_ && last >= 0) {
        // The sheet is final: hand it over, so memory stays flat.
        const MetafilePageInfo info = recording_->PageAt(last)->GetPageInfo();
        // The page setting was copied first, because the sheet now leaves the recording that holds
        // it.
        std::unique_ptr<MetafilePage> sheet = recording_->TakePage(last);
        ToConsumer([&] { consumer_->TakeSheet(std::move(sheet), info); });
    }
}

// Ignored outside a pass and on the endless page, which cannot be broken.
void CvxPageEngineImpl::ForceNewPage() {
    if (!running_ || recording_ == nullptr || recording_->IsUnbounded()) return;
    StartNewPage();
}

// ---- Loop printing ----------------------------------------------------------------------------

bool CvxPageEngineImpl::BeginLoopPrint(int32_t style) {
    // One recording serves the whole print job. LoopGeneratePages adds the sheets of a run to it
    // and EndLoopPrint turns it into the finished pages.
    CreateRecorder(false, false);
    generateStyle_ = style;
    loopPrinting_ = true;
    return true;
}

bool CvxPageEngineImpl::LoopGeneratePages() {
    if (!loopPrinting_ || !recording_) return false;
    CVXReport& report = *owner_;
    report.BeginProgressUI(kTextGeneratingPages);
    // Remembered so that a failed run can be taken back without touching the sheets of earlier
    // runs.
    const int32_t before = recording_->GetPageCount();
    bool ok = false;
    try {
        ok = DoDrawDeviceGenerate(generateStyle_, false);
    } catch (const std::exception& e) {
        marvane::ShowTaskException(e, "LoopGeneratePages");
        ok = false;
    } catch (...) {
        report.ReportUnknownError(u"LoopGeneratePages");
        ok = false;
    }
    report.EndProgressUI();
    // A failed run adds nothing to the job: the sheets it recorded before failing go.
    if (!ok)
        while (recording_->GetPageCount() > before)
            recording_->TakePage(recording_->GetPageCount() - 1);
    return ok;
}

// Succeeds without a started job too, and then just clears the recorder and the flag.
bool CvxPageEngineImpl::EndLoopPrint() {
    if (loopPrinting_ && recording_) {
        // Entry 0 is the run's working setting; every sheet refers to a stored copy after it.
        recording_->RemoveFirstPageInfo();
        FinishRecording();
    }
    recorder_.reset();
    loopPrinting_ = false;
    return true;
}

// ---- Geometry ---------------------------------------------------------------------------------

const MetafilePageInfo& CvxPageEngineImpl::PageInfo() const {
    // Static, so the returned reference stays valid when there is no recording.
    static const MetafilePageInfo kNone{};
    return recording_ ? recording_->PageInfoAt(0) : kNone;
}

// The place of the current page on its sheet, from 0: with 4 pages a sheet, position 6 lies in
// slot 1. Before the first page it is 0.
int32_t CvxPageEngineImpl::Slot() const {
    const int32_t s = std::max(pagesPerSheet_, 1);
    if (sheetPosition_ <= 0) return 0;
    return (sheetPosition_ - 1) % s;
}

int32_t CvxPageEngineImpl::GetLogicalPageHeight() const {
    return LogicalPageHeightOf(PageInfo(), pagesPerSheet_, divideSpacing_);
}

int32_t CvxPageEngineImpl::GetLogicalPageHeightOf(const MetafilePageInfo& info) const {
    return LogicalPageHeightOf(info, pagesPerSheet_, divideSpacing_);
}

// The spacing counts once for each page above: slot 2 at a height of 300 and a spacing of 50
// starts at 700.
int32_t CvxPageEngineImpl::SlotTop(int32_t slot, int32_t height) const {
    return Clamp32(int64_t{slot} * (int64_t{height} + divideSpacing_));
}

int32_t CvxPageEngineImpl::LogicalPageTop() const {
    return SlotTop(Slot(), GetLogicalPageHeight());
}

RECT CvxPageEngineImpl::GetLogicalPageRect(const MetafilePageInfo& info, int32_t slot) const {
    const int32_t h = GetLogicalPageHeightOf(info);
    const int32_t top = SlotTop(slot, h);
    return RECT{0, top, info.paperWidth, Clamp32(int64_t{top} + h)};
}

RECT CvxPageEngineImpl::GetLogicalPageBand() const {
    const int32_t top = LogicalPageTop();
    return RECT{0, top, PageInfo().paperWidth, Clamp32(int64_t{top} + GetLogicalPageHeight())};
}

void CvxPageEngineImpl::GetContentVerticalEdges(int32_t& top, int32_t& bottom) const {
    // The page's settings are read once: the logical page's height gives its top and bottom.
    const MetafilePageInfo& info = PageInfo();
    const int32_t height = GetLogicalPageHeightOf(info);
    const int32_t pageTop = SlotTop(Slot(), height);
    // Top and bottom margins apply inside each logical page, not once to the sheet.
    top = Clamp32(int64_t{pageTop} + info.topMargin);
    bottom = Clamp32(int64_t{pageTop} + height - info.bottomMargin);
}

RECT CvxPageEngineImpl::GetPageContentRect() const {
    RECT r;
    GetHorizontalContentEdges(r.left, r.right);
    GetContentVerticalEdges(r.top, r.bottom);
    return r;
}

// A mirrored page swaps the side margins. A width of 5000 with left 400 and right 200 gives 400 to
// 4800, or 200 to 4600 when mirrored; the printable width stays the same.
void CvxPageEngineImpl::GetHorizontalContentEdges(int32_t& left, int32_t& right) const {
    const MetafilePageInfo& info = PageInfo();
    const bool mirrored = IsMirroredPage();
    left = mirrored ? info.rightMargin : info.leftMargin;
    right = Clamp32(int64_t{info.paperWidth} - (mirrored ? info.leftMargin : info.rightMargin));
}

int32_t CvxPageEngineImpl::GetPrintableWidth() const {
    const MetafilePageInfo& info = PageInfo();
    return Clamp32(int64_t{info.paperWidth} - info.leftMargin - info.rightMargin);
}

int32_t CvxPageEngineImpl::GetPrintableHeight() const {
    const MetafilePageInfo& info = PageInfo();
    return Clamp32(int64_t{GetLogicalPageHeight()} - info.topMargin - info.bottomMargin);
}

// Without an open page, or on an endless one, the full printable height is returned. The result is
// negative when the position has passed the bottom edge.
int32_t CvxPageEngineImpl::GetRemainingPageHeight() const {
    if (pageOpen_ && recording_ && !recording_->IsUnbounded()) {
        // Asked at every row. With one page on the sheet the page starts at the sheet's top and
        // is the paper's height (what GetContentVerticalEdges works out in that case): the
        // bottom edge is read straight from the page's settings.
        if (pagesPerSheet_ < 2) {
            const MetafilePageInfo& info = PageInfo();
            const int32_t bottom = Clamp32(int64_t{info.paperHeight} - info.bottomMargin);
            return Clamp32(int64_t{bottom} - position_);
        }
        // Only the bottom edge counts: the horizontal edges are not worked out.
        int32_t top = 0, bottom = 0;
        GetContentVerticalEdges(top, bottom);
        return Clamp32(int64_t{bottom} - position_);
    }
    return GetPrintableHeight();
}

int32_t CvxPageEngineImpl::AdaptMethod() const {
    const CVXDetailGrid* grid = owner_->GetDetailGridInEffect();
    return grid ? grid->PrintAdaptMethod : 1;
}

// Even sheets are mirrored, with two exceptions: the fixed-column passes add the part index to the
// parity, and parts that run across pages go by the sheet's final place. A flowing child follows
// its host's page and is not mirrored.
bool CvxPageEngineImpl::IsMirroredPage() const {
    if (!owner_->MirrorMargins || IsFlowingChild()) return false;
    if (fixedColumnPass_) return (partIndex_ + sheetPosition_) % 2 == 0;
    const PartLayout layout = GetPartLayout();
    if (layout.IsAcross() && partCount_ > 1) return layout.IsMirroredAcross(sheetPosition_);
    return sheetPosition_ % 2 == 0;
}

// ---- Bands ------------------------------------------------------------------------------------

void CvxPageEngineImpl::ApplyBandToRecorder(bool pushClip) {
    if (!outputPass_ || !recorder_) return;
    // The endless page of a cell export ends where the positions do: a band past it would
    // pile its cells onto the last line.
    if (cellRecorder_ && (band_.bottom > kMaxCellDepth || band_.top > kMaxCellDepth))
        throw marvane::CvxException(
            "The report is too long for a cell export on one sheet: its rows reach past the "
            "deepest position of a page. Export it with page breaks, or in parts.");
    // The old clips go before the origin moves, and the new clip comes after it because it is
    // given in band coordinates.
    recorder_->PopAllClipRects();
    recorder_->SetOrigin(band_.left, band_.top);
    if (pushClip) recorder_->PushClipRect(bandClip_);
}

// Places a band of the full content width at the current position and moves the position to its
// bottom. PlaceBandAt and PlaceBandClipped leave the position alone.
void CvxPageEngineImpl::PlaceBand(int32_t height, bool clip) {
    band_ = RECT{contentLeft_, position_, contentRight_, Clamp32(int64_t{position_} + height)};
    position_ = band_.bottom;
    bandShiftX_ = bandShiftY_ = 0;
    bandClip_ = RECT{0, 0, band_.right - band_.left, band_.bottom - band_.top};
    ApplyBandToRecorder(clip);
}

// Shows a slice of a taller drawing. At position 1000 with height 300, drawing height 800 and
// shift 200, the band runs from 800 to 1600, the clip from 200 to 500 within it, and the position
// moves to 1300.
void CvxPageEngineImpl::PlaceBandShifted(int32_t height, int32_t drawingHeight, bool clip,
                                         int32_t shift) {
    const int32_t top = Clamp32(int64_t{position_} - shift);
    band_ = RECT{contentLeft_, top, contentRight_, Clamp32(int64_t{top} + drawingHeight)};
    bandShiftX_ = bandShiftY_ = 0;
    // The clip is the band's own height at the current position, in band coordinates.
    bandClip_ = RECT{0, position_ - top, contentRight_ - contentLeft_,
                     Clamp32(int64_t{position_} + height - top)};
    position_ = Clamp32(int64_t{position_} + height);
    // A slice has to be clipped whatever the caller asks, or the rest of the drawing would show
    // outside it.
    ApplyBandToRecorder(clip || height < drawingHeight || shift > 0);
}

// Takes the edges in page coordinates.
void CvxPageEngineImpl::PlaceBandAt(int32_t top, int32_t bottom) {
    band_ = RECT{contentLeft_, top, contentRight_, bottom};
    bandShiftX_ = bandShiftY_ = 0;
    bandClip_ = RECT{0, 0, band_.right - band_.left, bottom - top};
    ApplyBandToRecorder(false);
}

// Like PlaceBandShifted with given edges, but it clips just when asked. Top 500, bottom 700 and
// shift 100 start the band at 400 with a clip from 100 to 300.
void CvxPageEngineImpl::PlaceBandClipped(int32_t top, int32_t bottom, int32_t drawingHeight,
                                         bool clip, int32_t shift) {
    const int32_t bandTop = Clamp32(int64_t{top} - shift);
    band_ = RECT{contentLeft_, bandTop, contentRight_, Clamp32(int64_t{bandTop} + drawingHeight)};
    bandShiftX_ = bandShiftY_ = 0;
    bandClip_ = RECT{0, top - bandTop, contentRight_ - contentLeft_, bottom - bandTop};
    ApplyBandToRecorder(clip);
}

// Covers the whole logical page including its margins, for drawing that is not tied to the content
// area.
void CvxPageEngineImpl::PlaceLogicalPageBand(bool clip) {
    band_ = GetLogicalPageBand();
    bandShiftX_ = bandShiftY_ = 0;
    bandClip_ = RECT{0, 0, PageInfo().paperWidth, GetLogicalPageHeight()};
    ApplyBandToRecorder(clip);
}

// The header lies in the top margin and ends where the content begins, so a taller header grows
// upwards.
void CvxPageEngineImpl::PlacePageHeaderBand() {
    const RECT content = GetPageContentRect();
    const int32_t height = generator_ ? generator_->GetPageHeaderHeight() : 0;
    band_ = RECT{content.left, Clamp32(int64_t{content.top} - height), content.right, content.top};
    bandShiftX_ = bandShiftY_ = 0;
    bandClip_ = RECT{0, 0, band_.right - band_.left, band_.bottom - band_.top};
    const int32_t pageTop = LogicalPageTop();
    bool clip = generator_ && generator_->PageHeaderNeedsClip();
    // A header taller than the margin is cut at the top of its logical page. Content top 500 and
    // height 700 put the band at -200, so on a page starting at 0 the clip starts at 200.
    if (band_.top < pageTop) {
        bandClip_.top = pageTop - band_.top;
        clip = true;
    }
    ApplyBandToRecorder(clip);
}

void CvxPageEngineImpl::PlacePageFooterBand() {
    const RECT content = GetPageContentRect();
    const int32_t height = generator_ ? generator_->GetPageFooterHeight() : 0;
    const int32_t bottom = Clamp32(int64_t{content.bottom} + height);
    int32_t top = content.bottom;
    // On the last page of a continued print the footer follows the content directly, as the paper
    // is cut there.
    if (continuePrint_ && pageNumber_ == totalPageCount_) top = position_;
    band_ = RECT{content.left, top, content.right, bottom};
    bandShiftX_ = bandShiftY_ = 0;
    bandClip_ = RECT{0, 0, band_.right - band_.left, band_.bottom - band_.top};
    const int32_t pageBottom = Clamp32(int64_t{LogicalPageTop()} + GetLogicalPageHeight());
    bool clip = generator_ && generator_->PageFooterNeedsClip();
    // Keeps the footer out of the next slot: content bottom 900, height 200 and page bottom 1000
    // give a clip bottom of 100.
    if (band_.bottom > pageBottom) {
        bandClip_.bottom = pageBottom - band_.top;
        clip = true;
    }
    ApplyBandToRecorder(clip);
}

// Moves the origin within a placed band. The clip moves the opposite way in band coordinates, so
// it stays at the same place on the paper: a dx of 10 turns a clip left of 0 into -10.
void CvxPageEngineImpl::ShiftBand(int32_t dx, int32_t dy) {
    if (dx == 0 && dy == 0) return;
    bandClip_ = RECT{bandClip_.left - dx, bandClip_.top - dy, bandClip_.right - dx,
                     bandClip_.bottom - dy};
    bandShiftX_ += dx;
    bandShiftY_ += dy;
    if (!outputPass_ || !recorder_) return;
    const bool hadClip = !recorder_->clipStack().empty();
    // The recorder's clip is taken off before the origin moves and put back in the new
    // coordinates.
    if (hadClip) recorder_->PopClipRect();
    recorder_->MoveOrigin(dx, dy);
    if (hadClip) recorder_->PushClipRect(bandClip_);
}

// Goes by `band_`, which ShiftBand does not change, so `r` counts from the corner where the band
// was placed.
RECT CvxPageEngineImpl::BandToPageRect(const RECT& r) const {
    return RECT{r.left + band_.left, r.top + band_.top, r.right + band_.left,
                r.bottom + band_.top};
}

// Rectangles that merely touch the clip do not intersect it.
bool CvxPageEngineImpl::IntersectsBandClip(const RECT& r) const {
    return bandClip_.left < r.right && r.left < bandClip_.right && bandClip_.top < r.bottom &&
           r.top < bandClip_.bottom;
}

// ---- Over-wide reports ------------------------------------------------------------------------

void CvxPageEngineImpl::NoteRepeatStartPage() {
    if (outputPass_ || firstRepeat_ != -1) return;
    // The index of the page counted from 0. With 3 pages started, the repeat begins on page 2
    // while the third is open and on page 3 when it has been finished.
    firstRepeat_ = std::max(0, passPageCount_ - (pageOpen_ ? 1 : 0));
}

void CvxPageEngineImpl::NoteRepeatEndPage() {
    if (outputPass_ || lastRepeat_ != -1) return;
    // The last page started so far, counted from 0.
    lastRepeat_ = std::max(0, passPageCount_ - 1);
}

bool CvxPageEngineImpl::IsPageKeptInParts() const {
    // Takes the page number in generation order, without the mapping that GetPageNumber applies.
    return GetPartLayout().IsPageKept(pageNumber_);
}

PartLayout CvxPageEngineImpl::GetPartLayout() const {
    PartLayout layout;
    layout.totalPages = totalPageCount_;
    layout.parts = partCount_;
    layout.firstRepeat = firstRepeat_;
    layout.lastRepeat = lastRepeat_;
    layout.pagesPerSheet = pagesPerSheet_;
    layout.method = AdaptMethod();
    return layout;
}

// Brings the sheets of this run into the order SheetOrder gives and leaves those of earlier
// loop-printed runs in front of them.
void CvxPageEngineImpl::ReorderSheets() {
    const int32_t first = runFirstSheet_;
    const int32_t count = recording_->GetPageCount() - first;
    const std::vector<int32_t> order = GetPartLayout().SheetOrder(count);
    // A shorter list means that sheets are dropped, which needs the rebuild even if the rest is in
    // order.
    bool moved = static_cast<int32_t>(order.size()) != count;
    for (size_t i = 0; !moved && i < order.size(); ++i) moved = order[i] != static_cast<int32_t>(i);
    if (!moved) return;
    // Sheets are moved, not copied; those not taken repeat another part's and are destroyed.
    std::vector<std::unique_ptr<MetafilePage>> sheets;
    sheets.reserve(static_cast<size_t>(count));
    while (recording_->GetPageCount() > first) sheets.push_back(recording_->TakePage(first));
    // An index occurs at most once in the order, so no sheet is moved out twice.
    for (int32_t index : order) recording_->AppendPage(std::move(sheets[size_t(index)]));
}

// ---- Results ----------------------------------------------------------------------------------

int32_t CvxPageEngineImpl::GetPageCount() const {
    // Counts finished pages; sheets of a run still going on are in the recording and do not show
    // here.
    return pageMetafile_ ? pageMetafile_->GetPageCount() : 0;
}

MetafilePage* CvxPageEngineImpl::PageAt(int32_t index) const {
    return pageMetafile_ ? pageMetafile_->PageAt(index) : nullptr;
}

void CvxPageEngineImpl::SetPageMetafile(std::unique_ptr<PageMetafile> metafile) {
    pageMetafile_ = std::move(metafile);
}

// The caller takes over the pages, and the engine has none afterwards.
std::unique_ptr<PageMetafile> CvxPageEngineImpl::DetachPageMetafile() {
    return std::move(pageMetafile_);
}

// ---- Page numbers -----------------------------------------------------------------------------

int32_t CvxPageEngineImpl::GetPageNumber() const {
    if (!generator_) return 0;
    // Between two pages of a pass the number already means the page about to start, hence the
    // added 1.
    const int32_t r = Clamp32(int64_t{pageNumber_} + ((!pageOpen_ && running_) ? 1 : 0));
    if (!owner_->GetDetailGridInEffect()) return r;
    return GetPartLayout().MapPageNumber(r);
}

// A subreport that does not restart its numbering goes on from its host's pages.
int32_t CvxPageEngineImpl::GetDisplayPageNumber() const {
    const int32_t n = GetPageNumber();
    if (host_ && host_->IsSubReportHost() && !host_->ResetsPageNumber())
        return Clamp32(int64_t{n} + host_->GetHostPageOffset());
    return n;
}

int32_t CvxPageEngineImpl::GetDisplayPageCount() const {
    // The count then belongs to the whole document. The cast is needed because GetTopEngine is not
    // const; nothing is changed through it.
    if (host_ && host_->IsSubReportHost() && !host_->ResetsPageNumber())
        return const_cast<CvxPageEngineImpl*>(this)->GetTopEngine().GetDisplayPageCount();
    // Stacked parts share a page, so 3 counted pages in 3 parts show as 1.
    if (stackedPartHeight_ > 0 && partCount_ > 0) return totalPageCount_ / partCount_;
    return totalPageCount_;
}

int32_t CvxPageEngineImpl::GetSectionPageNumber(bool aboutToStart) const {
    // Page numbers of the pages the top engine holds: a hosted engine's follow its host's.
    int64_t b = GetPageNumber();
    if (host_) b += host_->GetHostPageOffset();
    // No 1 is added between the pages of a running pass, because GetPageNumber already gives the
    // coming page there.
    if (aboutToStart && (pageOpen_ || !running_)) return Clamp32(b + 1);
    return Clamp32(b);
}

int32_t CvxPageEngineImpl::GetTOCPageCount() const {
    return generator_ ? generator_->GetTOCPageCount() : 0;
}

int32_t CvxPageEngineImpl::GetTOCPageNo() const {
    // On the table of contents' pages their number among them; on the body's pages (laid out
    // before it, from a start of 0) the page number without the table of contents.
    if (!generator_ || !generator_->HasTableOfContents()) return 0;
    // Adds 1 between pages for the same reason as GetPageNumber, but without the mapping for
    // parts.
    return Clamp32(int64_t{pageNumber_} + ((!pageOpen_ && running_) ? 1 : 0) -
                   generator_->GetTOCStartPage());
}

int32_t CvxPageEngineImpl::GetBookmarkNo(int32_t n) const {
    return generator_ ? generator_->GetBookmarkNo(n) : 0;
}

int32_t CvxPageEngineImpl::GetBookmarkPageNo(int32_t n) const {
    return generator_ ? generator_->GetBookmarkPageNo(n) : 0;
}

std::u16string CvxPageEngineImpl::GetBookmarkText(int32_t n) const {
    return generator_ ? generator_->GetBookmarkText(n) : std::u16string();
}

// ---- Module start-up --------------------------------------------------------------------------

namespace {
std::unique_ptr<CvxPageEngine> MakePageEngine(CVXReport* owner) {
    return std::make_unique<CvxPageEngineImpl>(owner);
}
}  // namespace

// Null when the report's page engine is of another class, so callers have to test the result.
CvxPageEngineImpl* PageEngineOf(CVXReport& report) {
    return dynamic_cast<CvxPageEngineImpl*>(&report.GetPageEngine());
}

// Registers the factory by function pointer, so the code that creates page engines needs no
// knowledge of this class.
void InitPageEngine() {
    SetPageEngineFactory(&MakePageEngine);
}

}  // namespace vexil
