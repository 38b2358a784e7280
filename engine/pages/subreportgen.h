// Composite controls: controls whose content is a page run of their own. The content is laid
// out by a second page engine on sub pages cut out of the parent page (the sub page layout),
// kept per record key as a page metafile, measured by its sub pages and replayed page by page
// into the parent's pages (InsertRecordedPage). CpgSubReport runs a subreport's child report
// that way, or, as a solo subreport, moves the child's pages into the parent's page sequence;
// the free grid (freegridgen.h) is the other composite.
//
// The shared behaviour lives in CpgCompositeRun, which both generators hold: it sets the sub page
// layout, generates the content of a key, answers the content height and replays the sub page
// of the current parent page.
//
// Failure rules: a failed sub-run is reported by the sub-engine ("GeneratePages") and leaves no
// entry, so the control measures 0 and draws nothing for that record. A ReportFile that cannot
// be loaded, names its own template or one above it, or nests deeper than 16 reports is reported
// once (context "SubReport") and leaves the control empty. A start below a page whose body is 0
// or less stops the run with language text 26534.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "engine/pages/controlgen.h"
#include "engine/pages/metafile.h"
#include "engine/pages/pageengine.h"

namespace vexil {

class CVXReport;
class CVXSubReport;

// The composite behaviour over a composite control's fields (start y, skipped pages, first page,
// sub-engine and sub-page map).
class CpgCompositeRun {
public:
    explicit CpgCompositeRun(CpgCompositControl& control) : control_(control) {}

    // Sets the sub page layout for content starting at the parent's `parentY` (page
    // coordinates): the sub page, start y, skipped pages and first page.
    void SetupSubPageLayout(int32_t parentY);
    // Generates the content of the current key unless an entry exists; `generate` runs the
    // sub-engine and answers success.
    void GenerateForKey(const std::function<bool()>& generate);
    // The content height of the current key's entry (0 without one); `breakAllowance` per break.
    int32_t GetContentHeight(int32_t breakAllowance) const;
    // Replays the sub page of the current parent page into the parent's recorder.
    void DrawSubPage(CVXReport* pageReport);
    // The entry of the current key holds pages.
    bool HasSubPages() const;
    // Drops the entry of the current key (ForgetCachedSize).
    void ForgetEntry();
    void MergeSubBookmarks(int16_t levelOffset);
    void ReleaseSubPages();
    // The top and bottom frame insets of the control (padding, border, shadow).
    int32_t TopInset() const;
    int32_t BottomInset() const;

    // The sub page of the last layout, and the entry of the current key (null when none).
    const MetafilePageInfo& SubPageInfo() const { return subPage_; }
    CpgCompositControl::SubPageEntry* CurrentEntry() const;

private:
    CpgCompositControl& control_;
    MetafilePageInfo subPage_;
};

class CpgSubReport : public CpgCompositControl, public IvxEngineHost {
public:
    CpgSubReport(CpgCellRoot& cell, CVXControl& control);
    ~CpgSubReport() override;

    // ---- The composite
    void GenerateSubPages() override;
    bool HasSubPages() override { return run_.HasSubPages(); }
    void MergeSubBookmarks() override;
    void ReleaseSubPages() override { run_.ReleaseSubPages(); }
    void ForgetCachedSize() override;
    CpgSize MeasureContent() override;
    void DrawContent() override;

    // ---- Solo subreports (the band's only control, ParentPageSettings off)
    void SetSolo(bool solo) { solo_ = solo; }
    bool IsSolo() const { return solo_; }
    // The measuring and drawing passes of a solo subreport: the child's pages are counted, then
    // generated and moved into the parent's pages. Each answers the child's page count.
    int32_t GenerateSoloPagesMeasuring();
    int32_t GenerateSoloPagesDrawing();
    bool IsToNewSheet() const;
    // Every child parameter takes the parent's parameter or field of its name.
    void PassParameters();

    // ---- The engine host
    CvxPageEngineImpl& GetParentEngine() const override { return engine(); }
    bool IsSubReportHost() const override { return true; }
    bool IsSoloHost() const override { return solo_; }
    bool ResetsPageNumber() const override;
    int32_t GetHostPageOffset() const override;
    MetafilePageInfo GetHostPageInfo() const override { return run_.SubPageInfo(); }
    int32_t GetHostStartY() const override { return startY; }

    CVXReport* childReport() const { return child_; }

private:
    // Runs the child for the current key: false when its data could not be prepared or the run
    // failed.
    bool RunChild();
    bool IsHiddenByEmptyData() const;
    bool InGridSection() const;

    CVXSubReport& box_;
    CVXReport* child_ = nullptr;
    CpgCompositeRun run_;
    bool solo_ = false;
    bool addedPageHeader_ = false, addedPageFooter_ = false;
};

// The subreport that is the band's only control and does not use its parent's page settings
// (marked solo), or null.
CpgSubReport* FindSoloSubReport(CpgCellRoot& cell);
// The output of a band holding a solo subreport: the current page ends, the child's pages are
// counted (measuring pass) or generated and moved into the parent's pages (drawing pass) and
// count as pages of the run. The band itself is never placed.
void GenerateSoloBand(CpgSection& band, CpgSubReport& solo);

}  // namespace vexil
