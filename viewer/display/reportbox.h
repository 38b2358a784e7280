// The report box: the container that owns one report's display object tree (its CDispReport
// root and the root's children) inside a window, and the view context of every display object
// of that tree: the host window, the drawing surface while a paint runs, the content
// rectangle, the report and the sub-report displays the tree registered. The view window holds
// one; every sub-report display holds another, bound to the same window.
//
// While the box builds, lays out or paints the tree, an idle report is switched to screen view
// with the shown grid's row status list as its current row list (CvxScreenViewScope), and back
// to idle afterwards.
//
// Failure rules: Start catches every failure of building the tree and reports it under
// "CGDReportBox::Start" (the box then shows nothing); painting reports through the root (the
// first failure of a root is shown, later ones go to the log).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "render/graphics/geometry.h"

namespace vexil {

class CDispReport;
class CDispSubReport;
class CvxDetailRowStatusList;
class CvxGraphicsBase;
class CvxModelGraphics;
class CVXReport;
class IvxDisplayHost;
class IvxGraphics;
struct VXDisplaySettings;
struct VXDispSortColumn;

// Switches an idle report to screen view with `rows` as its current row status list for the
// scope's life; a report that is not idle is left alone.
class CvxScreenViewScope {
public:
    CvxScreenViewScope(CVXReport* report, CvxDetailRowStatusList* rows);
    ~CvxScreenViewScope();
    CvxScreenViewScope(const CvxScreenViewScope&) = delete;
    CvxScreenViewScope& operator=(const CvxScreenViewScope&) = delete;

private:
    CVXReport* report_ = nullptr;
};

class CGDReportBox {
public:
    CGDReportBox();
    ~CGDReportBox();
    CGDReportBox(const CGDReportBox&) = delete;
    CGDReportBox& operator=(const CGDReportBox&) = delete;

    // The view window's box: the host it draws for.
    void SetHost(IvxDisplayHost* host) { host_ = host; }
    // A sub-report's box: takes the other box's host and draws into the same window.
    void Bind(const CGDReportBox& other);
    IvxDisplayHost* GetHost() const { return host_; }
    VXDisplaySettings& GetSettings() const;
    // The box of the viewer's own report (not a sub-report's).
    bool IsOwnReport() const { return !nested_; }

    void SetReport(CVXReport* report) { report_ = report; }
    CVXReport* GetReport() const { return report_; }
    CDispReport* GetRoot() const { return root_.get(); }
    // The content rectangle in display units.
    const RECT& GetRect() const { return rect_; }
    void SetRect(const RECT& rect) { rect_ = rect; }
    // The surface while a paint runs (null otherwise).
    CvxGraphicsBase* GetGraphics() const { return graphics_; }
    IvxGraphics* GetModelGraphics() const;

    // Builds the display tree (quick: the data stays, only the grid's display rows are rebuilt);
    // returns the report.
    CVXReport* Start(bool quick);
    // Lays the root out for the content rectangle, then the nested boxes.
    void Relayout();
    // Releases the sub-report displays and deletes the root.
    void Clear();
    // Clear, and the report's data released unless `keepData`.
    void Reset(bool keepData);
    // Paints the tree onto `graphics` (the surface is the box's for the call).
    void Draw(CvxGraphicsBase& graphics);
    // The sub-report displays of the tree.
    void RegisterSubReport(CDispSubReport* display) { subReports_.push_back(display); }
    const std::vector<CDispSubReport*>& GetSubReports() const { return subReports_; }

    // Repaints a rectangle given in display units (the repaint mark is set first).
    void InvalidateRect(const RECT& displayRect);
    // The whole content rectangle.
    void InvalidateAll();
    bool GetRepaintMark() const { return repaintMark_; }

    // The sort entry of the title being drawn (its text box draws the sort mark); null otherwise.
    const VXDispSortColumn* drawingSortEntry = nullptr;

private:
    IvxDisplayHost* host_ = nullptr;
    bool nested_ = false;
    bool repaintMark_ = false;
    // Start raised a level of the report's data run that Reset ends.
    bool dataHeld_ = false;
    RECT rect_;
    CvxGraphicsBase* graphics_ = nullptr;
    std::unique_ptr<CvxModelGraphics> model_;
    CVXReport* report_ = nullptr;
    std::unique_ptr<CDispReport> root_;
    std::vector<CDispSubReport*> subReports_;
};

}  // namespace vexil
