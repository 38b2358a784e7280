/*
 * Builds, lays out, paints and takes down the display tree of one report. Start replaces the
 * current tree, building and laying out the root before the sub-report displays; Relayout and Draw
 * then work on that tree and do nothing while there is none. Work on the tree runs inside a screen
 * view scope, which lends the report its display mode and row status list.
 */
#include "viewer/display/reportbox.h"

#include <exception>

#include "core/report.h"
#include "engine/model/grid/detailgrid.h"
#include "engine/model/report/report.h"
#include "render/bridge/modelgraphics.h"
#include "viewer/display/dispcontrols.h"
#include "viewer/display/displayhost.h"
#include "viewer/display/dispreport.h"

namespace vexil {

CvxScreenViewScope::CvxScreenViewScope(CVXReport* report, CvxDetailRowStatusList* rows) {
    // Scopes may nest: an inner one finds the report no longer idle and leaves report_ null, so
    // its destructor does nothing and the outer scope alone restores the idle mode.
    if (!report || report->DisplayMode != CVXReport::kDisplayIdle) return;
    report->DisplayMode = CVXReport::kDisplayScreen;
    report->SetCurrentRowStatusList(rows);
    report_ = report;
}

CvxScreenViewScope::~CvxScreenViewScope() {
    if (!report_) return;
    report_->DisplayMode = CVXReport::kDisplayIdle;
    report_->SetCurrentRowStatusList(nullptr);
}

CGDReportBox::CGDReportBox() = default;

CGDReportBox::~CGDReportBox() {
    // The list holds bare pointers to displays of the tree, so it is emptied before the tree goes.
    subReports_.clear();
    root_.reset();
}

void CGDReportBox::Bind(const CGDReportBox& other) {
    // Copies the pointer as it is now: a later SetHost on the other box does not reach this one.
    host_ = other.host_;
    nested_ = true;
}

VXDisplaySettings& CGDReportBox::GetSettings() const {
    // One static object serves every box without a host, so a setting written through the returned
    // reference is seen by all of them.
    static VXDisplaySettings defaults;
    return host_ ? host_->GetSettings() : defaults;
}

IvxGraphics* CGDReportBox::GetModelGraphics() const {
    return model_.get();
}

CVXReport* CGDReportBox::Start(bool quick) {
    if (!report_) return nullptr;
    try {
        subReports_.clear();
        root_.reset();
        root_ = std::make_unique<CDispReport>(this, report_);
        CvxScreenViewScope scope(report_, nullptr);
        bool ok = true;
        if (quick) {
            CVXDetailGrid* grid = report_->GetDetailGridInEffect();
            if (grid && !grid->GetIsCrossTab()) grid->PrepareForDisplay();
        } else {
            ok = report_->GenerateDataNoReload();
            // A quick start leaves this flag as it is, so Reset still releases the data of an
            // earlier full start.
            if (ok) dataHeld_ = true;
        }
        if (ok) {
            root_->Build();
            // The list was emptied above, so it holds only displays registered since. None may
            // register with this box while a loop runs, as push_back can move the vector's
            // storage.
            for (CDispSubReport* sub : subReports_) sub->Build();
            root_->Relayout();
            for (CDispSubReport* sub : subReports_) sub->LayoutNested();
        } else {
            subReports_.clear();
            root_.reset();
        }
    } catch (const std::exception& e) {
        // Unwinding has already ended the scope here, so the report is idle again before the tree
        // is dropped.
        subReports_.clear();
        root_.reset();
        marvane::ShowTaskException(e, "CGDReportBox::Start");
    } catch (...) {
        subReports_.clear();
        root_.reset();
        marvane::ShowUnknownTaskException("CGDReportBox::Start");
    }
    // The report is returned after a failed start as well; GetRoot is null then.
    return report_;
}

void CGDReportBox::Relayout() {
    if (!root_) return;
    CvxScreenViewScope scope(report_, root_->GetRowStatusList());
    root_->Relayout();
    for (CDispSubReport* sub : subReports_) sub->LayoutNested();
}

void CGDReportBox::Clear() {
    for (CDispSubReport* sub : subReports_) sub->Release();
    subReports_.clear();
    root_.reset();
}

void CGDReportBox::Reset(bool keepData) {
    // The tree goes first, so no display object outlives the data it was built from.
    if (root_) Clear();
    // The data level Start raised is owed back whether or not the tree was built.
    if (!keepData && dataHeld_ && report_) {
        // Cleared before the release, so a second Reset does not release the same data again.
        dataHeld_ = false;
        report_->DestroyData();
    }
}

void CGDReportBox::Draw(CvxGraphicsBase& graphics) {
    if (!root_) return;
    // The surface and model in use are kept and put back, so a Draw running inside another on this
    // box gives the outer one its own back.
    CvxGraphicsBase* previous = graphics_;
    std::unique_ptr<CvxModelGraphics> previousModel = std::move(model_);
    graphics_ = &graphics;
    model_ = std::make_unique<CvxModelGraphics>(graphics);
    {
        CvxScreenViewScope scope(report_, root_->GetRowStatusList());
        root_->Draw();
    }
    repaintMark_ = false;
    graphics_ = previous;
    model_ = std::move(previousModel);
}

void CGDReportBox::InvalidateRect(const RECT& displayRect) {
    // The mark is set even when the rectangle is empty or there is no host to repaint.
    repaintMark_ = true;
    if (host_ && !IsRectEmpty(displayRect)) host_->Invalidate(DispToPixels(displayRect), false);
}

void CGDReportBox::InvalidateAll() {
    InvalidateRect(rect_);
}

}  // namespace vexil
