// The page engine of a report: drives a run (a measuring pass that counts the pages, then one
// output pass per horizontal part of an over-wide report), starts and finishes pages and sheets,
// places bands with their drawing origin and clip, keeps the page numbers and the paper of the
// run, and holds the recorded pages afterwards.
//
// Lengths are int32 in 1/256 pixel at 96 pixels per inch, origin at the top left of the sheet,
// y downwards. A sheet is one recorded page; several logical pages (PageDivideCount) may share
// one sheet; a part is one horizontal slice of an over-wide report.
//
// The page objects of a run hang under a CpgReport (the generator), which the engine creates per
// run through its generator factory (by default a report with nothing to place). Page objects
// never compute paper positions: every band is placed through the engine.
//
// Failure rules: any exception during a run ends it; the run reports it under
// "CvxPageEngine::DoDrawDeviceGenerate", GeneratePages discards the partial pages, reports
// language text 26516 under "GeneratePages" and answers false. Every division by a derived
// count (pages per part, sheets per part) is guarded: a count of 0 or less leaves the pages in
// the order they were generated. Nothing is locked: an engine and its report are used by one
// thread at a time, and a run writes no process-wide state.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <optional>
#include <vector>

#include "engine/model/report/interimservices.h"
#include "engine/pages/metafile.h"
#include "engine/pages/pagetree.h"
#include "render/graphics/geometry.h"

namespace vexil {

class CVXReport;
class CpgDetailGrid;
class CpgTOC;
class CvxCellSink;
class CvxMetaCellGraphics;
class CvxMetaPageGraphics;
class CvxPageEngineImpl;
class CvxPageAdaptStrategy;
class CvxPageToNewPageRFCStrategy;
class IpgGridGeometry;

// A report length in length units: the integer part of L x F x 256 + 0.5.
int32_t ToLengthUnits(double length, double pixelsPerUnit);

// What the paper of a run is computed from: the printer's paper (values of 0 or less mean no
// usable paper), the design paper and margins, all in the report's unit.
struct PaperSettingInput {
    bool printAsDesignPaper = true;
    double printerWidth = 0, printerLength = 0;
    int32_t paperSize = 0, orientation = 1, paperSource = 0;
    double designWidth = 21, designLength = 29.7;
    int32_t designOrientation = 1;
    double leftMargin = 0, rightMargin = 0, topMargin = 0, bottomMargin = 0;
    double designLeft = 0, designRight = 0, designTop = 0, designBottom = 0;
    int32_t rotation = 0;  // 0 none, 1 90 degrees, 2 180, 3 270
    double factorX = 96.0 / 2.54, factorY = 96.0 / 2.54;
};

struct PaperSetting {
    MetafilePageInfo info;
    // Printable width minus the design printable width.
    int32_t widthDelta = 0;
};

// The page setting of a run: printer or design paper, orientation and rotation, turned margins.
PaperSetting ComputePaperSetting(const PaperSettingInput& in);
// The setting's input from the report's printer settings.
PaperSettingInput ReadPaperSettingInput(CVXReport& report);

// The height of one logical page when `pagesPerSheet` share the paper with `spacing` between.
int32_t LogicalPageHeightOf(const MetafilePageInfo& info, int32_t pagesPerSheet, int32_t spacing);

// The page counts of an over-wide run and what follows from them: the page numbers after the
// sheets are reordered, which pages a part keeps, which sheets are mirrored and the final order
// of the sheets. Every answer that divides by a derived count (pages per part, sheets per part,
// pages per sheet, the pages of one part) falls back to the pages' generation order when that
// count is 0 or less.
struct PartLayout {
    int32_t totalPages = 0;     // T, counted by the measuring pass
    int32_t parts = 1;          // P
    int32_t firstRepeat = -1;   // F: the first page every part repeats (-1: not noted)
    int32_t lastRepeat = -1;    // L: the last one
    int32_t pagesPerSheet = 1;  // S
    int32_t method = 1;         // PrintAdaptMethod as set in the grid's template

    bool IsAcross() const { return method == 6 || method == 8; }
    // N = T - (L - F + 1) x (P - 1): the logical pages of one part.
    int64_t PagesPerPart() const;
    // The final number of the page generated as number `r` (counted across the parts).
    int32_t MapPageNumber(int32_t r) const;
    // Whether page `r` (counted across the parts) stays after the reordering.
    bool IsPageKept(int32_t r) const;
    // Whether the sheet at `sheetPosition` (from 1, across the parts) is mirrored by its place
    // after an across-then-down reordering.
    bool IsMirroredAcross(int32_t sheetPosition) const;
    // The final order of `sheetCount` sheets as generated: indexes into them; sheets that are
    // not listed repeat another part's and are dropped.
    std::vector<int32_t> SheetOrder(int32_t sheetCount) const;
};



// The generator of a run: the root of the page-object tree. It lays the report out in one pass
// (report headers, the body, report footers) and does the work of every page start (page header,
// repeated report headers) and page end (repeated report footers, page footer, float section).
// The sections are created by BuildTree of the report's section generators and listed here; the
// lists hold borrowed pointers to sections the generator owns through `ownedSections`.
class CpgReport {
public:
    CpgReport(CvxPageEngineImpl& engine, CVXReport& report);
    virtual ~CpgReport();
    CpgReport(const CpgReport&) = delete;
    CpgReport& operator=(const CpgReport&) = delete;

    // Creates the report sections (report headers and footers, page header and footer, the float
    // section and the watermark layer) and the detail grid's generator when the report has a
    // detail grid with columns.
    virtual void BuildTree();
    // Prepares every section for the run (and lays the detail grid's columns out).
    virtual void PrepareSections();
    // Lays the report out from its start to its end (one pass).
    virtual void Generate();
    // The body between the report headers and footers: the detail grid.
    virtual void GenerateBody();
    // The print adapt method of the run (the detail grid's, settled by its preparation); -1
    // when there is no grid generator.
    virtual int32_t GetPrintAdaptMethod() const;
    // Places what a page starts with (page header, repeated parts) and ends with (page footer).
    virtual void StartPage();
    virtual void EndPage();
    // Heights of the page header and footer (0 without), and whether they ask for a clip.
    virtual int32_t GetPageHeaderHeight() const;
    virtual int32_t GetPageFooterHeight() const;
    virtual bool PageHeaderNeedsClip() const;
    virtual bool PageFooterNeedsClip() const;
    // ---- Table of contents (a report header named by the report's TOCReportHeader)
    bool HasTableOfContents() const { return toc_ != nullptr; }
    // Lays the table of contents out after the body (the engine's measuring and drawing runs).
    virtual void GenerateTOC();
    // After the drawing run: its pages, bookmarks and links go in front of the body's, the
    // body's sheets starting at `firstSheet`. With `sheetsHandedOver` the sheets went to a
    // consumer as they ended (it moves them): only the bookmarks and links are renumbered.
    virtual void PlaceTOCPages(int32_t firstSheet, int32_t linkStart, bool sheetsHandedOver);
    // Pages of the table of contents (0 until its measuring run, and without one), the page
    // counter when it began.
    virtual int32_t GetTOCPageCount() const;
    // The sheets the table of contents' pages take (several pages a sheet when pages are
    // divided).
    int32_t GetTOCSheetCount() const;
    int32_t GetTOCStartPage() const;
    bool IsInTableOfContents() const { return inTOC_; }
    // Bookmark entries of the table of contents' current line of level n (from 1): its number
    // within its parent, its page and its text; 0, 0 and "" without one.
    virtual int32_t GetBookmarkNo(int32_t n) const;
    virtual int32_t GetBookmarkPageNo(int32_t n) const;
    virtual std::u16string GetBookmarkText(int32_t n) const;

    // ---- Sections after the detail grid
    // The plain report footers that follow the grid on its last page: none when the grid ends
    // its page; the caller applies its own stop rule.
    std::vector<CpgSection*> GetFollowingSections() const;
    // The height they need below the grid: the visible ones (measured) in order, stopping
    // before one that breaks before and after one that breaks after.
    int32_t GetFollowingSectionsHeight();
    // What blank rows at the grid's end leave free for them: the visible ones up to one that
    // breaks before.
    int32_t GetFollowingSectionsReserve();

    CvxPageEngineImpl& engine() const { return engine_; }
    CVXReport& report() const { return report_; }
    // Nothing but repeated parts placed since the current page started.
    bool IsPageEmpty() const { return pageEmpty_; }
    void SetPageEmpty(bool empty) { pageEmpty_ = empty; }
    bool IsStillOnFirstPage() const { return stillOnFirstPage_; }
    // The heights of the sections placed on every page (repeated report headers and footers),
    // which a fresh page does not offer; the page header and footer lie in the margins.
    virtual int32_t GetAlwaysPlacedHeight();
    int32_t SumRepeatedHeaderHeights() const;
    // Each repeated footer first runs its FormatScript and, unless it hosts an engine, is
    // measured for the current page, so the sum is what the page end will place.
    int32_t SumRepeatedFooterHeights();
    // Whether a report footer is placed on every page (SumRepeatedFooterHeights then has
    // work to do at every call).
    bool HasRepeatedFooters() const;

    // The detail grid's geometry for the control generators (null: no detail grid).
    virtual IpgGridGeometry* GetGridGeometry() const;

    // Calls `f` with each section the flags select (CellSectionFlags), in this order: report
    // headers, the detail grid's title and content sections and each group's header and
    // footer, report footers, page header, page footer, float section and watermark layer (not
    // in an engine hosted by a free grid).
    void ForEachSection(const std::function<void(CpgSection&)>& f, int32_t flags);

    // ---- The tree
    std::vector<std::unique_ptr<CpgSection>> ownedSections;
    std::vector<CpgSection*> reportHeaders, reportFooters;
    CpgSection* pageHeader = nullptr;
    CpgSection* pageFooter = nullptr;
    CpgSection* floatSection = nullptr;
    // The float controls named "WATERMARK", drawn on each page before the page header.
    CpgSection* watermarkSection = nullptr;

    // What a memo box hands its flow target while it draws it (FlowTo).
    struct FlowState {
        bool active = false;
        std::u16string text;
        bool fitted = false;
        double pointSize = 0;  // 0: keep the size
        double widthRatio = 1;
        // Memo boxes of the chain being drawn, to end a chain that comes back to one of them.
        std::vector<const void*> chain;
    };
    FlowState flow;
    std::unique_ptr<CpgDetailGrid> detailGrid;

private:
    CvxPageEngineImpl& engine_;
    CVXReport& report_;
    bool pageEmpty_ = true;
    bool stillOnFirstPage_ = true;
    bool footersBegun_ = false;
    // Set while the repeated footers are made ready for summing (their measuring may ask again).
    bool summingFooters_ = false;
    std::unique_ptr<CpgTOC> toc_;
    bool inTOC_ = false;
    // The page bands in use: the table of contents' own while it is laid out.
    CpgSection* CurrentPageHeader() const;
    CpgSection* CurrentPageFooter() const;
};

// Receives the finished sheets of a run: first the total page count, then every sheet in its
// final order with its page setting, then the finished metafile (bookmarks and links). An
// exception a consumer throws ends the run: it is not reported, the run's pages are discarded
// and GeneratePages throws it on after cleaning up.
class IvxSheetConsumer {
public:
    virtual ~IvxSheetConsumer() = default;
    virtual void BeginSheets(int32_t totalPageCount) = 0;
    virtual void AddSheet(const MetafilePage& sheet, const MetafilePageInfo& info) = 0;
    // A streamed sheet, taken out of the run's metafile and handed over with its page setting.
    // By default it is added and dropped at once; a consumer may keep it to play later (on
    // another thread too) while the metafile lives, and must destroy it on the generating
    // thread, before EndSheets returns or AbandonSheets does.
    virtual void TakeSheet(std::unique_ptr<MetafilePage> sheet, const MetafilePageInfo& info) {
        AddSheet(*sheet, info);
    }
    // Whether sheets handed over last can be put before the earlier ones (MoveLastSheetsToFront).
    // A run with a table of contents, whose pages are laid out after the body they list and go
    // first, streams its sheets only to a consumer that can.
    virtual bool CanMoveSheetsToFront() const { return false; }
    // The last `count` sheets handed over go before all the others, in their order; the page
    // numbers of the bookmarks and links EndSheets hands over are those of the final order.
    virtual void MoveLastSheetsToFront(int32_t count) { (void)count; }
    virtual void EndSheets(const PageMetafile& metafile) = 0;
    // The run failed: sheets taken and not yet played are dropped, and nothing handed over is
    // used any more. Never throws.
    virtual void AbandonSheets() noexcept {}
};

// What an engine hosted by a composite control (a subreport or a free grid) asks the control.
// A hosted engine either flows in the pages of its parent (its pages are cut out of the
// parent's page and replayed into it) or, for a solo subreport, is paged by itself.
class IvxEngineHost {
public:
    virtual ~IvxEngineHost() = default;
    // The engine of the report that holds the control.
    virtual CvxPageEngineImpl& GetParentEngine() const = 0;
    // A subreport (its child report runs); otherwise a free grid over the parent report.
    virtual bool IsSubReportHost() const = 0;
    // A solo subreport: the child's pages join the parent's sequence with their own paper.
    virtual bool IsSoloHost() const { return false; }
    // Whether the child numbers its pages from 1 (else it continues the parent's numbers).
    virtual bool ResetsPageNumber() const { return true; }
    // The parent's pages before the child's first page.
    virtual int32_t GetHostPageOffset() const { return 0; }
    // The sub page a flowing child lays its content out on, and where its first page starts.
    virtual MetafilePageInfo GetHostPageInfo() const = 0;
    virtual int32_t GetHostStartY() const = 0;
    // A free grid prepares each run and lays its rows out in each pass itself.
    virtual void PrepareHostedRun(CvxPageEngineImpl&) {}
    virtual void GenerateHostedPass(CvxPageEngineImpl&) {}
};

class CvxPageEngineImpl : public CvxPageEngine {
public:
    using GeneratorFactory =
        std::function<std::unique_ptr<CpgReport>(CvxPageEngineImpl&, CVXReport&)>;

    explicit CvxPageEngineImpl(CVXReport* owner);
    ~CvxPageEngineImpl() override;

    // ---- Clearing
    void Clear() override;
    void Reset() override;

    // ---- Generation
    // The generator a run builds its tree with (null: the empty base).
    void SetGeneratorFactory(GeneratorFactory factory) { generatorFactory_ = std::move(factory); }
    // One run; false after a failure (reported, partial pages discarded). With a consumer the
    // finished sheets are handed to it (streamed when the run allows, else at the end); what
    // the consumer throws passes through unreported.
    bool GeneratePages(int32_t style, bool forCellExport, bool recorderFlag, bool measureOnly,
                       IvxSheetConsumer* consumer = nullptr);
    bool GeneratePagesDefault(int32_t style, bool recorderFlag) {
        return GeneratePages(style, false, recorderFlag, false);
    }
    bool GeneratePagesDefault(int32_t style) override {
        return GeneratePages(style, false, false, false);
    }
    // A run with the cell recorder for the export writer installed on the top engine.
    bool GeneratePagesForExport(int32_t style) { return GeneratePages(style, true, false, false); }
    // The total page count of a measuring run, 0 after a failure.
    int32_t CountPages(bool forCellExport);
    bool BeginLoopPrint(int32_t style) override;
    bool LoopGeneratePages() override;
    bool EndLoopPrint() override;
    void ForceNewPage() override;

    // ---- Printing pass (printpass.cpp): the generated pages played onto the report's printer,
    // one sheet per call, with several pages on a sheet (the printer's SheetPages) or a fixed
    // sheet paper (SheetPaperSize) scaling the pages into their cells, else each page at its real
    // size on its own paper.
    bool PrintPage(const std::vector<int32_t>& pages, size_t start) override;
    int32_t GetPageSettingCount() const override;
    bool GetFirstPageSetting(int32_t& width, int32_t& height) const override;
    void ResetAppliedPageSetting() override;
    void ApplyPagePaperSettings(int32_t settingIndex, bool resetDevice) override;
    std::unique_ptr<CvxDetachedPages> DetachPages() override;
    void AttachPages(std::unique_ptr<CvxDetachedPages> pages) override;

    // ---- Cell export
    // The writer of a cell export (borrowed): the cell pass installs it on the top engine for
    // the time of the export; a separately exported subreport's engine borrows it while that
    // subreport is written. Runs for a cell export record through the top engine's writer.
    void SetExportWriter(CvxCellSink* writer) { exportWriter_ = writer; }
    CvxCellSink* GetExportWriter() const { return exportWriter_; }
    // The top engine's writer (null outside a cell export).
    CvxCellSink* GetTopExportWriter() { return GetTopEngine().exportWriter_; }
    // The length unit of the export cell grid: 2048 (8 pixels) unless set.
    int32_t GetCellUnit() const { return cellUnit_; }
    void SetCellUnit(int32_t unit) { cellUnit_ = unit; }
    // Whether the run records cells (its recorder is the cell recorder); also between passes.
    bool IsCellRun() const { return cellRecorder_ != nullptr; }
    // The cell recorder of the output pass; null in the measuring pass and outside cell runs.
    CvxMetaCellGraphics* GetCellRecorder() const { return outputPass_ ? cellRecorder_ : nullptr; }
    // The pages of the last cell run of an engine without host (hosted engines leave their
    // pages to their host, as page runs do).
    PageMetafile* GetCellMetafile() const { return cellMetafile_.get(); }
    // The generators of the cell runs of this (top) engine and of the subreports they hosted,
    // in the order their runs began, kept so that the export can walk their sections; the runs
    // that failed are left out. The generator of this engine's last cell run, or null.
    std::vector<CpgReport*> GetKeptGenerators() const;
    CpgReport* GetKeptGenerator() const { return keptGenerator_; }
    // Whether a cell run left its generators or pages behind.
    bool HasGeneratorObjects() const { return !keptGenerators_.empty() || cellMetafile_; }
    // Deletes the kept generators and the cell pages.
    void FreeGeneratorObjects();

    // ---- Hosting (an engine whose content a composite control replays)
    void SetHost(IvxEngineHost* host) { host_ = host; }
    IvxEngineHost* GetHost() const { return host_; }
    // Paged by itself: no host, or a solo subreport's child.
    bool IsSelfPaged() const { return !host_ || host_->IsSoloHost(); }
    bool IsFlowingChild() const { return host_ && !host_->IsSoloHost(); }
    // Hosted by a control that is not a subreport (a free grid).
    bool IsHostedByComposite() const { return host_ && !host_->IsSubReportHost(); }
    // The engine without host at the end of the chain of hosts.
    CvxPageEngineImpl& GetTopEngine();
    // No page background is recorded with the pages (a child of a cross table's grid).
    void SetNoBackground(bool on) { noBackground_ = on; }
    bool GetNoBackground() const { return noBackground_; }
    // Position and page counters back to 0 before a hosted run.
    void ResetCounters();
    // Pages a solo subreport put into the sequence count as pages of this run.
    void AddInsertedPages(int32_t count);

    // ---- Page flow
    void StartNewPage();
    void FinishPage();

    // ---- Page setting and geometry
    int32_t PreparePageInfo();
    void UpdateWidthDelta();
    const MetafilePageInfo& PageInfo() const;
    int32_t GetLogicalPageHeight() const;
    int32_t GetLogicalPageHeightOf(const MetafilePageInfo& info) const;
    RECT GetLogicalPageRect(const MetafilePageInfo& info, int32_t slot) const;
    RECT GetLogicalPageBand() const;
    RECT GetPageContentRect() const;
    void GetHorizontalContentEdges(int32_t& left, int32_t& right) const;
    void GetContentVerticalEdges(int32_t& top, int32_t& bottom) const;
    int32_t GetPrintableWidth() const;
    int32_t GetPrintableHeight() const;
    int32_t GetRemainingPageHeight() const override;
    bool IsMirroredPage() const;

    // ---- Bands
    void PlaceBand(int32_t height, bool clip);
    void PlaceBandShifted(int32_t height, int32_t drawingHeight, bool clip, int32_t shift);
    void PlaceBandAt(int32_t top, int32_t bottom);
    void PlaceBandClipped(int32_t top, int32_t bottom, int32_t drawingHeight, bool clip,
                          int32_t shift);
    void PlaceLogicalPageBand(bool clip);
    void PlacePageHeaderBand();
    void PlacePageFooterBand();
    void ShiftBand(int32_t dx, int32_t dy);
    // The horizontal range later bands span (a detail grid narrows it to itself or to one page
    // column); the reset returns it to the page's content width.
    void SetHorizontalRange(int32_t left, int32_t right) {
        contentLeft_ = left;
        contentRight_ = right;
    }
    void ResetHorizontalRange() { GetHorizontalContentEdges(contentLeft_, contentRight_); }
    RECT BandToPageRect(const RECT& r) const;
    bool IntersectsBandClip(const RECT& r) const;
    const RECT& GetBandRect() const { return band_; }
    const RECT& GetBandClip() const { return bandClip_; }

    // ---- Over-wide reports
    void NoteRepeatStartPage();
    void NoteRepeatEndPage();
    bool IsPageKeptInParts() const;
    // Set by the adapt strategy while the tree is built.
    void SetPartCount(int32_t count) { partCount_ = count > 0 ? count : 1; }
    int32_t GetPartCount() const { return partCount_; }
    // Whether a pass that records the repeated fixed columns runs.
    bool IsFixedColumnPass() const { return fixedColumnPass_; }
    void SetFixedColumnPass(bool on) { fixedColumnPass_ = on; }

    // ---- Results
    int32_t GetPageCount() const override;
    MetafilePage* PageAt(int32_t index) const;
    PageMetafile* GetPageMetafile() const { return pageMetafile_.get(); }
    void SetPageMetafile(std::unique_ptr<PageMetafile> metafile);
    std::unique_ptr<PageMetafile> DetachPageMetafile();
    void ReleasePageMetafile() { pageMetafile_.reset(); }

    // ---- Page numbers and system variables
    int32_t GetPageNumber() const override;
    int32_t GetDisplayPageNumber() const override;
    int32_t GetDisplayPageCount() const override;
    int32_t GetSectionPageNumber(bool aboutToStart) const;
    int32_t GetTOCPageCount() const override;
    int32_t GetTOCPageNo() const override;
    int32_t GetBookmarkNo(int32_t n) const override;
    int32_t GetBookmarkPageNo(int32_t n) const override;
    std::u16string GetBookmarkText(int32_t n) const override;
    bool HasPageGenerator() const override { return generator_ != nullptr; }
    bool IsGeneratorStarting() const override { return running_ && !pageOpen_; }
    int32_t GetSecondCounter() const override { return passPageCount_; }
    bool IsFinalPass() const override { return outputPass_; }
    int32_t GetPageOffsetX() const override { return band_.left + bandShiftX_; }
    int32_t GetPageOffsetY() const override { return band_.top + bandShiftY_; }

    // ---- State the page objects read
    bool IsOutputPass() const { return outputPass_; }
    bool IsRunning() const { return running_; }
    bool IsPageOpen() const { return pageOpen_; }
    int32_t GetGenerateStyle() const { return generateStyle_; }
    // Style 4 shows what style 3 shows: whether page objects draw everything.
    bool DrawsEverything() const { return generateStyle_ == 3 || generateStyle_ == 4; }
    int32_t GetCurrentPosition() const { return position_; }
    void SetCurrentPosition(int32_t y) { position_ = y; }
    int32_t GetSheetPosition() const { return sheetPosition_; }
    // The count of pages started (the table of contents' pages counted after the body's).
    int32_t GetPageNumberCounter() const { return pageNumber_; }

    int32_t GetTotalPageCount() const { return totalPageCount_; }
    int32_t GetPassPageCount() const { return passPageCount_; }
    int32_t GetFirstRepeatPage() const { return firstRepeat_; }
    int32_t GetLastRepeatPage() const { return lastRepeat_; }
    int32_t GetWidthDelta() const { return widthDelta_; }
    bool IsStacked() const { return stackedPartHeight_ > 0; }
    // The recorder of the output pass (the page or the cell recorder); null in the measuring
    // pass and between runs.
    CvxMetaPageGraphics* GetRecorder() const { return outputPass_ ? recorder_.get() : nullptr; }
    PageMetafile* GetRecordingMetafile() const { return recording_.get(); }
    // The generator of the run, or between runs the kept generator a cell export is walking
    // (SetExportPart).
    CpgReport* GetGenerator() const { return generator_ ? generator_.get() : exportPart_; }
    // The kept generator the export's writer walks now (null: none).
    void SetExportPart(CpgReport* part) { exportPart_ = part; }
    // The adapt strategy of the run (made from the detail grid's adapt method, 6 taken as 5 and
    // 8 as 7); null before the first run.
    CvxPageAdaptStrategy* GetAdaptStrategy() const { return strategy_.get(); }

private:
    bool DoDrawDeviceGenerate(int32_t style, bool measureOnly);
    void CreateRecorder(bool forCellExport, bool recorderFlag);
    // The generator of a finished cell run goes to the top engine's kept generators, its
    // composite controls' sub pages released (the cells hold what they showed).
    void KeepCellGenerator();
    void PrepareGeneration(int32_t style);
    void RunGenerationPass();
    void EndSheet();
    void FinishRecording();
    void ReorderSheets();
    int32_t AdaptMethod() const;
    PartLayout GetPartLayout() const;
    int32_t Slot() const;
    // The top of the logical page in `slot` of the sheet, for logical pages `height` high.
    int32_t SlotTop(int32_t slot, int32_t height) const;
    int32_t LogicalPageTop() const;
    void ApplyBandToRecorder(bool pushClip);
    bool CanStream() const;
    // The table of contents' measuring and drawing runs after the body, then its pages moved to
    // the front.
    void RunTOCPasses();
    // The repeat-fixed-columns strategy of the run, null with any other.
    CvxPageToNewPageRFCStrategy* FixedColumnStrategy() const;
    // The passes that record the fixed columns alone, handed to the strategy as page blocks.
    void RunFixedColumnPasses(CvxPageToNewPageRFCStrategy& strategy);
    // Moves the sheets recorded from index `first` on into a metafile of their own over the
    // same resource tables.
    std::unique_ptr<PageMetafile> TakeRecordedSheets(int32_t first);
    // Calls the consumer, remembering what it throws before the exception leaves.
    template <typename F>
    void ToConsumer(F&& call);
    void FireGenerateEvent(bool begin);
    // Applies the paper of the setting to the printer unless it is the one applied last.
    void ApplyPageSetting(int32_t settingIndex, bool resetDevice);

    int32_t pageNumber_ = 0;
    int32_t passPageCount_ = 0;
    int32_t sheetPosition_ = 1;
    int32_t totalPageCount_ = 0;
    bool pageOpen_ = false;
    bool noBackground_ = false;
    bool outputPass_ = false;
    bool running_ = false;
    int32_t widthDelta_ = 0;
    int32_t generateStyle_ = 3;
    std::unique_ptr<CvxMetaPageGraphics> recorder_;
    // The recorder when it is the cell recorder (else null).
    CvxMetaCellGraphics* cellRecorder_ = nullptr;
    std::unique_ptr<PageMetafile> recording_;
    std::unique_ptr<PageMetafile> pageMetafile_;
    std::unique_ptr<PageMetafile> cellMetafile_;
    std::unique_ptr<CpgReport> generator_;
    // Cell runs: the kept generators (top engine), the slot this run's generator takes in the
    // top engine's list (-1: none), and the last one kept here.
    std::vector<std::unique_ptr<CpgReport>> keptGenerators_;
    int32_t keptSlot_ = -1;
    CpgReport* keptGenerator_ = nullptr;
    CvxCellSink* exportWriter_ = nullptr;
    CpgReport* exportPart_ = nullptr;
    int32_t cellUnit_ = 2048;
    std::unique_ptr<CvxPageAdaptStrategy> strategy_;
    GeneratorFactory generatorFactory_;
    int32_t position_ = 0;
    int32_t bandShiftX_ = 0, bandShiftY_ = 0;
    int32_t contentLeft_ = 0, contentRight_ = 0;
    bool loopPrinting_ = false;
    RECT band_, bandClip_;
    int32_t partCount_ = 1;
    // The first sheet of the run's output passes in the recording metafile.
    int32_t runFirstSheet_ = 0;
    bool fixedColumnPass_ = false;
    int32_t firstRepeat_ = -1, lastRepeat_ = -1;
    bool divideLine_ = false;
    bool continuePrint_ = false;
    // Clip rectangles pushed on the recorder for the current band.
    int32_t pushedClips_ = 0;
    IvxSheetConsumer* consumer_ = nullptr;
    bool streaming_ = false;
    // What the consumer threw during the run, or the stop of a run past its budget in an engine
    // a composite control hosts: thrown on by GeneratePages.
    std::exception_ptr consumerFailure_;
    // The printer's paper before a print that changes paper page by page.
    struct SavedPrinterPaper {
        int32_t kind = 0, width = 0, length = 0, orientation = 1, source = 0;
    };
    std::optional<SavedPrinterPaper> savedPaper_;
    IvxEngineHost* host_ = nullptr;
};

// Installs the engine factory reports are created with. Part of the module start-up.
void InitPageEngine();

// The report's page engine when it is this engine; null for another one.
CvxPageEngineImpl* PageEngineOf(CVXReport& report);

}  // namespace vexil
