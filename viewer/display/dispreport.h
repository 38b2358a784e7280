// The display report root: the visible report headers, the detail grid and the visible report
// footers stacked from top to bottom in the view. The view window builds it for the viewer's
// report (a sub-report display builds one per sub-report), lays it out when its size changes,
// draws it when painting and asks it what lies under the mouse. While the report is shown, the
// root's grid's row status list is the report's current row list (row-counting system
// variables read it in screen view).
//
// Failure rules: Draw catches what drawing throws and reports it under "CDispReport::Draw":
// the first failure of a root is shown through the engine's error report, later ones are
// written to the log only, so a failing control does not raise a message at every paint.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "viewer/display/dispobject.h"

namespace vexil {

class CDispDetailGrid;
class CvxDetailRowStatusList;
class CVXDetailGrid;
class CVXPicture;
class CVXReportSection;
class CVXSection;

class CDispReportSection : public CDispCellRoot {
public:
    CDispReportSection(CDispReport* root, CVXReportSection* section);
    uint32_t GetBackColor() override;
    CVXReportSection& GetSection() const;
    // Format script, the strips beside a centred section, then the section and its controls.
    void Draw();

    int32_t baseHeight = 0;
    int32_t laidOutHeight = 0;
    bool centerWithGrid = false;
};

class CDispReportHeader : public CDispReportSection {
public:
    using CDispReportSection::CDispReportSection;
};

class CDispReportFooter : public CDispReportSection {
public:
    using CDispReportSection::CDispReportSection;
};

class CDispReport : public CDispObject {
public:
    CDispReport(CGDReportBox* box, CVXReport* report);
    ~CDispReport() override;

    void Build();
    void Relayout();
    void Draw();
    void SetHorzOffset(int32_t pixels);
    void SetVertOffset(int32_t pixels);
    void ClearTextCaches();
    CDispControl* FindDisplayControl(const CVXControl* control) const;

    // Hit tests (window pixels).
    CDispReportSection* GetReportSectionAt(int32_t x, int32_t y) const;
    CDispCellRoot* FindContainerAt(int32_t x, int32_t y, int32_t& row) const;
    CDispControl* GetControlAt(int32_t x, int32_t y, int32_t& row) const;
    CDispControl* GetChildAt(int32_t x, int32_t y, int32_t& row) const;

    // The row view container's services.
    CvxDetailRowStatusList* GetRowStatusList() const;
    CVXDetailGrid* GetDetailGrid() const;
    int32_t GetRowHeight(int32_t row) const;

    CDispDetailGrid* GetGrid() const { return grid_.get(); }
    CVXPicture* GetBackgroundPicture() const { return backPicture_; }
    const std::vector<std::unique_ptr<CDispReportHeader>>& GetHeaders() const { return headers_; }
    const std::vector<std::unique_ptr<CDispReportFooter>>& GetFooters() const { return footers_; }
    const RECT& GetLeftoverRect() const { return leftover_; }
    // Draw failures seen by this root (the first one was shown).
    int32_t GetDrawFailures() const { return drawFailures_; }
    // The header and footer heights together (the view's content height without a grid).
    int32_t GetContentHeight() const;

    int32_t horzOffset = 0;
    int32_t vertOffset = 0;
    int32_t paperWidth = 0;
    int32_t paperHeight = 0;

private:
    void ArrangeReportSection(CDispReportSection& section, RECT r);
    bool HeadersShown() const;
    bool FootersShown() const;

    RECT leftover_;
    std::unique_ptr<CDispDetailGrid> grid_;
    std::vector<std::unique_ptr<CDispReportHeader>> headers_;
    std::vector<std::unique_ptr<CDispReportFooter>> footers_;
    CVXPicture* backPicture_ = nullptr;
    int32_t drawFailures_ = 0;
};

}  // namespace vexil
