// The table of contents of a run: after the body is laid out, one line per bookmark the body's
// sections recorded, in their order, laid out in one or more columns (TOCColumnCount) below a
// header band, each line linked to its bookmark's page and position. The report header that the
// report's TOCReportHeader names is the header; the first free grid in it gives one line format
// per bookmark level (row i for level i, its first cell). The report headers that precede the
// named one are laid out with the table of contents, before its header.
//
// The table of contents runs twice after the body: a measuring run that fixes its first page,
// the bookmarks it lists and its page count, and a drawing run over the same pages; the report
// generator then moves its pages in front of the body (PageMetafile::MovePagesToFront).
//
// Failure rules: a free grid without rows stops the run with "Not define TOC level in
// FreeGrid."; a line taller than a fresh page's column stops it with the "page too small" text
// (it would otherwise start pages without end). Both are thrown through to the page engine.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/pages/metafile.h"
#include "engine/pages/pagetree.h"
#include "engine/model/values/values.h"

namespace vexil {

class CVXCellBase;
class CVXFreeGrid;
class CVXFreeGridRow;
class CVXReportHeader;
class CpgReport;
class CpgTOC;

// The header band's cell: the section's BackColor.
class CpgTOCHeaderCell : public CpgCellRoot {
public:
    CpgTOCHeaderCell(CpgSection* section, CVXSection* templ, CvxPageEngineImpl& engine);
    uint32_t GetBackColor() const override;

private:
    CVXSection* sectionTemplate_;
};

// A level's line cell: the free grid cell's BackColor; with a custom border it draws a leader
// line between the two text controls with the widest gap.
class CpgTOCLevelCell : public CpgCellRoot {
public:
    CpgTOCLevelCell(CpgSection* section, CVXCellBase* templ, CvxPageEngineImpl& engine);
    uint32_t GetBackColor() const override;
    void Draw() override;
    // Picks the leader's two controls after the controls are arranged.
    void FindLeaderControls();

    CVXCellBase* cellTemplate() const { return cell_; }
    CpgControl* leaderLeft = nullptr;
    CpgControl* leaderRight = nullptr;

private:
    void DrawLeader();

    CVXCellBase* cell_;
};

class CpgTOCHeader : public CpgSection {
public:
    CpgTOCHeader(CpgTOC& toc, CVXReportHeader* templ);

    CpgCellRoot* GetCell(int32_t) override { return &cell_; }
    bool NeedsClip() override { return cell_.controlsOverflow; }
    void Prepare() override;
    void TakeTemplateHeight() override;
    void DrawContent() override;
    void Measure() override;

    // Settings and controls from the template; the first free grid is left out and returned.
    CVXFreeGrid* Build();
    CpgTOCHeaderCell& cell() { return cell_; }
    int32_t fixedHeight = 0;

private:
    CpgTOC& toc_;
    CpgTOCHeaderCell cell_;
};

class CpgTOCLevel : public CpgSection {
public:
    CpgTOCLevel(CpgTOC& toc, CVXFreeGridRow* row, CVXCellBase* cell, int32_t level);

    int64_t GetRecordKey() override { return entryCount; }
    CpgCellRoot* GetCell(int32_t) override { return &cell_; }
    bool NeedsClip() override { return cell_.controlsOverflow; }
    void Prepare() override;
    void NewPage() override;
    void DrawContent() override;
    void Measure() override;

    CpgTOCLevelCell& cell() { return cell_; }
    int32_t level;
    int32_t entryCount = 1;
    int32_t entryNumber = 1;
    // The bookmark the line is drawn for (one of the table of contents' entries), or null.
    const MetafileBookmarkEntry* current = nullptr;
    CpgTOCLevel* next = nullptr;

private:
    CpgTOC& toc_;
    CpgTOCLevelCell cell_;
    // The design width of the free grid's first column (the line's controls stretch with the
    // column's width beyond it).
    int32_t designWidth_ = 0;
};

class CpgTOC : public CpgObject {
public:
    explicit CpgTOC(CpgReport& generator);
    ~CpgTOC() override;

    // The header from the named report header; the levels from its first free grid.
    void BuildHeader(CVXReportHeader& templ);
    // Throws "Not define TOC level in FreeGrid." for a grid without rows.
    void BuildLevels(CVXFreeGrid& grid);
    // A report header laid out with the table of contents, before its header.
    void AddPreHeader(std::unique_ptr<CpgSection> header);
    // The page bands of the table of contents' pages (the controls named "__TOC__").
    void SetPageBands(std::unique_ptr<CpgSection> header, std::unique_ptr<CpgSection> footer);
    void PrepareSections();
    // One run: the measuring run (output pass off) fixes the first page, the bookmarks listed
    // and the page count; the drawing run lays the same pages out again.
    void Generate();

    // Moves the line band into column `column` of the page.
    void SetColumn(int32_t column);
    // The next column, or the first of a new page after the last.
    void NextColumn();

    int32_t GetPageCount() const { return pageCount_; }
    int32_t GetStartPage() const { return startPage_; }
    int32_t GetBookmarkLength() const { return bookmarkLength_; }
    int32_t GetColumnCount() const;
    int32_t GetColumnWidth() const;
    // The line of level n (from 1) and what it reads: 0, 0 and "" without one.
    int32_t GetBookmarkNo(int32_t n) const;
    int32_t GetBookmarkPageNo(int32_t n) const;
    std::u16string GetBookmarkText(int32_t n) const;

    CpgReport& generator() const { return generator_; }
    CpgSection* pageHeader() const { return pageHeader_.get(); }
    CpgSection* pageFooter() const { return pageFooter_.get(); }
    const std::vector<std::unique_ptr<CpgTOCLevel>>& levels() const { return levels_; }
    CpgTOCHeader* header() const { return header_.get(); }

private:
    const CpgTOCLevel* Level(int32_t n) const;

    CpgReport& generator_;
    int32_t startPage_ = 0;
    int32_t pageCount_ = 0;
    int32_t bookmarkLength_ = 0;
    int32_t column_ = 0;
    int32_t columnTop_ = 0;
    std::unique_ptr<CpgTOCHeader> header_;
    std::unique_ptr<CpgSection> pageHeader_, pageFooter_;
    std::vector<std::unique_ptr<CpgSection>> preHeaders_;
    std::vector<std::unique_ptr<CpgTOCLevel>> levels_;
    // The bookmarks the table of contents lists (those of the body).
    std::vector<MetafileBookmarkEntry> entries_;
};

}  // namespace vexil
