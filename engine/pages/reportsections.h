// The report sections of a run: page header and footer (placed in the page margins on every
// page), report headers and footers (once, or on every page with RepeatOnPage; a footer may be
// pushed to the bottom of the last page), and the float section over the report's float
// controls (in paper coordinates, on every page; the controls named "WATERMARK" form a second
// float section, the watermark layer, drawn before the page header).
//
// Each section holds one cell with the generators of its template's controls; a section whose
// controls can grow is measured per record key (per page for the bands repeated on every page,
// once for an ordinary report band).
//
// Failure rules: none of their own; events, control generators and the engine's room checks
// throw through to the page engine, which reports them and discards the run.
#pragma once

#include <cstdint>

#include "engine/pages/pagecells.h"
#include "engine/pages/pagetree.h"

namespace vexil {

class CpgReport;
class CVXControls;

class CpgReportSection : public CpgSection {
public:
    CpgReportSection(CpgReport& generator, CVXSection* templ);
    ~CpgReportSection() override;

    int32_t GetCellCount() override { return 1; }
    CpgCellRoot* GetCell(int32_t) override { return &cell_; }
    bool NeedsClip() override { return cell_.controlsOverflow; }

    // Copies the template's settings and creates the generators of its controls (only those
    // named `name`, or all but them, when a name is given).
    virtual void PrepareBand(const char16_t* name = nullptr, bool onlyNamed = false);
    CpgReportSectionCell& cell() { return cell_; }
    CpgReport& generator() const { return generator_; }

    bool centerWithGrid = false;
    bool adaptRepeat = true;
    bool splitToParts = false;
    int32_t bandLeft = 0, bandRight = 0, bandAllowance = 0;

protected:
    // The section's FormatScript and the host's event.
    void FireFormat();
    // Measures the growth of the cell in r with the allowance; a changed height lays the cell
    // out again.
    void MeasureIn(const RECT& r, int32_t allowance);
    // On the cell recorder: a box over the band for the section's background.
    void RecordBandBox();

    CpgReport& generator_;
    CpgReportSectionCell cell_;
};

// Page header and footer.
class CpgPHFSectionBase : public CpgReportSection {
public:
    CpgPHFSectionBase(CpgReport& generator, CVXSection* templ, bool header);

    int64_t GetRecordKey() override;
    void Generate() override;
    bool IsRepeatedPart() override { return true; }
    void Prepare() override;
    void DrawContent() override;
    void Measure() override;
    // Places the band: above the printable area (header) or below it (footer).
    virtual void PlaceOnPage();

    bool isHeader() const { return header_; }

private:
    bool header_;
};

class CpgPageHeader : public CpgPHFSectionBase {
public:
    CpgPageHeader(CpgReport& generator, CVXSection* templ)
        : CpgPHFSectionBase(generator, templ, true) {}
};

class CpgPageFooter : public CpgPHFSectionBase {
public:
    CpgPageFooter(CpgReport& generator, CVXSection* templ)
        : CpgPHFSectionBase(generator, templ, false) {}
};

// Report headers and footers.
class CpgRHFSectionBase : public CpgReportSection {
public:
    CpgRHFSectionBase(CpgReport& generator, CVXSection* templ, bool header);

    int32_t GetRoom() override;
    int64_t GetRecordKey() override;
    int32_t GetTopReserve() override;
    int32_t GetBottomReserve() override;
    bool BreaksAfter() override;
    bool IsRepeatedPart() override { return repeatOnPage; }
    // A band whose only control is a solo subreport inserts the child's pages instead.
    bool ShouldGenerate() override;
    bool NeedsClip() override;
    void Prepare() override;
    void BeforePlace() override;
    void AfterPlace() override;
    void DrawContent() override;
    void Measure() override;
    // Whether the band shows in the current part of an over-wide report.
    virtual bool IsShownInPart();

    bool isHeader() const { return header_; }

private:
    // Ends the page (unless it is empty or closed) when the child report of the band's first
    // subreport starts (`before`) or ends with a new page.
    void BreakAroundSubReport(bool before);

    bool header_;
};

class CpgReportHeader : public CpgRHFSectionBase {
public:
    CpgReportHeader(CpgReport& generator, CVXSection* templ)
        : CpgRHFSectionBase(generator, templ, true) {}
};

class CpgReportFooter : public CpgRHFSectionBase {
public:
    CpgReportFooter(CpgReport& generator, CVXSection* templ)
        : CpgRHFSectionBase(generator, templ, false) {}
    // PrintAtBottom, ignored under ContinuePrint.
    void PrepareBand(const char16_t* name = nullptr, bool onlyNamed = false) override;
};

// The float controls of the report, placed over the whole logical page.
class CpgFloatSection : public CpgSection {
public:
    explicit CpgFloatSection(CpgReport& generator);
    ~CpgFloatSection() override;

    int64_t GetRecordKey() override;
    int32_t GetCellCount() override { return 1; }
    CpgCellRoot* GetCell(int32_t) override { return &cell_; }
    void Generate() override;
    bool IsRepeatedPart() override { return true; }
    bool NeedsClip() override { return cell_.controlsOverflow; }
    void Prepare() override;
    void DrawContent() override;
    void Measure() override;

    // A paper-sized band over the report's float controls: those named `name` (`onlyNamed`),
    // or all but them.
    void PrepareBand(const char16_t* name, bool onlyNamed);
    CpgFloatCell& cell() { return cell_; }

private:
    RECT PaperRect() const;

    CpgReport& generator_;
    CpgFloatCell cell_;
};

}  // namespace vexil
