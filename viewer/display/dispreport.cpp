/*
 * Builds, stacks, scrolls and draws the top level of a displayed report. Build turns the visible
 * headers and footers and the detail grid in effect into display objects; Relayout then gives them
 * rectangles, and Draw paints them from those rectangles. With a grid, the sections are measured
 * first and the grid takes the height that remains; without one, the sections are stacked or share
 * the view. The scroll offsets shift sections already laid out, so Relayout applies them again at
 * its end. The hit tests ask the sections first and then the grid.
 */
#include "viewer/display/dispreport.h"

#include <algorithm>
#include <exception>

#include "core/exceptions.h"
#include "core/log.h"
#include "core/report.h"
#include "engine/data/recordset.h"
#include "engine/model/controls/section.h"
#include "engine/model/grid/detailgrid.h"
#include "engine/model/grid/rowstatus.h"
#include "engine/model/printer/printer.h"
#include "engine/model/report/report.h"
#include "engine/model/values/units.h"
#include "include/vexil/enums.h"
#include "render/graphics/graphics.h"
#include "viewer/display/dispcontrols.h"
#include "viewer/display/dispgrid.h"
#include "viewer/display/displayhost.h"
#include "viewer/display/reportbox.h"

namespace vexil {

namespace {

// The right and bottom edges lie outside, so where two sections share an edge a point belongs to
// the lower one only: with an edge at 25600, pixel 100 (100 x 256 = 25600) falls into the section
// that starts there.
bool ReportRectHolds(const RECT& r, int32_t x, int32_t y) {
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

}  // namespace

// ---- Sections -----------------------------------------------------------------------------------

CDispReportSection::CDispReportSection(CDispReport* root, CVXReportSection* section)
    : CDispCellRoot(root, section, kDispReportSection) {
    canGrow = section->CanGrow;
    canShrink = section->CanShrink;
    font = &section->Font;
    centerWithGrid = section->CenterWithDetailGrid;
    baseHeight = laidOutHeight = ToDispY(section->Height);
    CreateChildren(section->Controls);
}

CVXReportSection& CDispReportSection::GetSection() const {
    return *static_cast<CVXReportSection*>(engine_);
}

uint32_t CDispReportSection::GetBackColor() {
    return GetSection().BackColor;
}

void CDispReportSection::Draw() {
    if (CVXReport* report = GetReport()) report->FireSectionFormat(&GetSection());
    CvxGraphicsBase* g = GetGraphics();
    if (!g) return;
    const RECT& view = context_->GetRect();
    const uint32_t background = context_->GetSettings().BackgroundColor;
    // Strips are needed only where the section starts to the right of the view's left edge. White
    // needs no fill because CDispReport::Draw has already painted the whole view white.
    if (rect.left > view.left && background != 0xFFFFFF) {
        g->FillRect(RECT{view.left, rect.top, rect.left, rect.bottom}, background);
        g->FillRect(RECT{rect.right, rect.top, view.right, rect.bottom}, background);
    }
    PaintCell();
}

// ---- The root -----------------------------------------------------------------------------------

CDispReport::CDispReport(CGDReportBox* box, CVXReport* report) : CDispObject(nullptr, report, box) {}

CDispReport::~CDispReport() {
    headers_.clear();
    footers_.clear();
    grid_.reset();
}

// ShowHeader binds only the viewer's own report; in another box, such as a sub-report display, the
// headers are shown whatever the setting says.
bool CDispReport::HeadersShown() const {
    return !context_->IsOwnReport() || context_->GetSettings().ShowHeader;
}

bool CDispReport::FootersShown() const {
    return !context_->IsOwnReport() || context_->GetSettings().ShowFooter;
}

void CDispReport::Build() {
    CVXReport& report = *GetReport();
    if (CVXDetailGrid* grid = report.GetDetailGridInEffect()) {
        grid_.reset();
        grid_ = std::make_unique<CDispDetailGrid>(this, grid);
        grid_->Build();
    }
    CVXReportHeaders& headers = report.GetReportHeaders();
    // When TOCReportHeader names a header, that one and those before it are left out: a match at
    // index 1 makes the loop below start at 2. With no match it starts at 0; of several matches
    // the last counts.
    int32_t skipThrough = -1;
    if (!report.TOCReportHeader.empty())
        for (int32_t i = 0; i < headers.GetCount(); ++i)
            if (headers.GetAt(i)->Name == report.TOCReportHeader) skipThrough = i;
    for (int32_t i = skipThrough + 1; i < headers.GetCount(); ++i) {
        CVXReportHeader* section = headers.GetAt(i);
        // The host event comes before Visible is read, so a host can still hide or show the
        // section. A section hidden at this point gets no display object and takes no height.
        report.FireSectionFormatHostEvent(section);
        if (section->Visible) headers_.push_back(std::make_unique<CDispReportHeader>(this, section));
    }
    CVXReportFooters& footers = report.GetReportFooters();
    for (int32_t i = 0; i < footers.GetCount(); ++i) {
        CVXReportFooter* section = footers.GetAt(i);
        report.FireSectionFormatHostEvent(section);
        if (section->Visible) footers_.push_back(std::make_unique<CDispReportFooter>(this, section));
    }
    CVXPrinter& printer = report.GetPrinter();
    double w = printer.GetPaperWidth(), h = printer.GetPaperLength();
    // Orientation 2 exchanges width and length. The sizes are then converted from the margin unit
    // to the report's unit, because ToDispX and ToDispY expect template lengths.
    if (printer.GetPaperOrientation() == 2) std::swap(w, h);
    w = ConvertLengthUnit(w, printer.GetMarginUnit(), report.Unit);
    h = ConvertLengthUnit(h, printer.GetMarginUnit(), report.Unit);
    paperWidth = ToDispX(w);
    paperHeight = ToDispY(h);
    if (!grid_) backPicture_ = report.GetOwnBackgroundImage();
}

// Takes the section's top and width from `r`, sets the bottom itself, and leaves the height used
// in laidOutHeight, by which Relayout moves on to the next section.
void CDispReport::ArrangeReportSection(CDispReportSection& section, RECT r) {
    const VXDisplaySettings& s = context_->GetSettings();
    const RECT& view = context_->GetRect();
    if (s.GridCenterView) {
        if (!grid_) {
            // Without a grid the section keeps its width and moves by half the spare room: a view
            // of 2000 and a section of 1500 give a shift of 250.
            const int32_t extra = (view.right - view.left) - (r.right - r.left);
            if (extra > 0) r = OffsetRect(r, extra / 2, 0);
        } else if (section.centerWithGrid && !grid_->GetColumnsInView().empty() &&
                   r.left + grid_->BorderLeft() < grid_->GetColumnsInView().front()->left) {
            // `e` is how far the first column in view stands to the right of the section's left
            // edge plus the grid border. Taking it off both sides narrows the section towards the
            // centred columns.
            int32_t e = grid_->GetColumnsInView().front()->left - grid_->BorderLeft() - r.left;
            if ((r.right - r.left) - 2 * e < paperWidth) {
                // Below the paper width the section could lose room its controls need. `extent` is
                // the furthest right edge of freely placed controls; centred ones count by width,
                // docked and column-aligned ones not at all. For a width of 10000 and an extent of
                // 7000, `e` is at most 1500 a side.
                int32_t extent = 0;
                for (auto& child : section.children) {
                    const CVXControl& c = child->GetControl();
                    if (c.Center == 1)
                        extent = std::max(extent, child->width);
                    else if (c.Dock == 0 && c.AlignColumn.empty() && c.AlignColumnEx.empty())
                        extent = std::max(extent, child->left + child->width);
                }
                e = std::max(0, std::min(e, ((r.right - r.left) - extent) / 2));
            }
            r.left += e;
            r.right -= e;
        }
    }
    const int32_t dx = (r.right - r.left) - paperWidth;
    int32_t height = section.baseHeight;
    r.bottom = r.top + height;
    if (section.canGrow || section.canShrink) {
        height += section.LayoutGrow(r, dx);
        r.bottom = r.top + height;
    }
    section.Layout(r, dx, 0);
    section.laidOutHeight = height;
}

void CDispReport::Relayout() {
    const RECT v = context_->GetRect();
    if (IsRectEmpty(v)) return;
    // Growing sections may evaluate row-counting variables, so this root's row status list is made
    // current for the whole layout.
    CvxScreenViewScope scope(GetReport(), GetRowStatusList());
    const bool headersShown = HeadersShown(), footersShown = FootersShown();
    IvxDisplayHost* host = context_->GetHost();
    const int32_t cx = host ? host->GetSystemMetric(kDispCxVScroll) * 256 : 0;
    const int32_t cy = host ? host->GetSystemMetric(kDispCyHScroll) * 256 : 0;
    leftover_ = RECT{};
    if (grid_) {
        // Whether the vertical bar is shown depends on the grid's height, which depends on the
        // section heights. The sections are therefore measured as if the bar were there, and
        // arranged below with the width that really remains.
        const int32_t usableRight = v.right - cx;
        const int32_t dx = usableRight - paperWidth - v.left;
        grid_->ResetColumnPositions();
        auto sectionsHeight = [&](auto& list) {
            int32_t total = 0;
            for (auto& section : list) {
                int32_t h = section->baseHeight;
                if (section->canGrow || section->canShrink)
                    h += section->LayoutGrow(RECT{v.left, 0, usableRight, section->baseHeight}, dx);
                total += h;
            }
            return total;
        };
        const int32_t hh = headersShown ? sectionsHeight(headers_) : 0;
        const int32_t fh = footersShown ? sectionsHeight(footers_) : 0;
        // The lower bound keeps the height from going negative: in a view of 1000 with headers of
        // 700 and footers of 500, the grid gets the empty span from 700 to 700.
        grid_->SetRect(RECT{v.left, v.top + hh, v.right, std::max(v.top + hh, v.bottom - fh)});
        if (context_->GetSettings().GridCanShrink) grid_->CalcShrunkHeight();
        const int32_t right = v.right - (grid_->IsVertBarShown() ? cx : 0);
        int32_t y = v.top;
        if (headersShown)
            for (auto& section : headers_) {
                ArrangeReportSection(*section, RECT{v.left, y, right, y});
                y += section->laidOutHeight;
            }
        // The horizontal bar is placed at the foot of the view, beneath the footers, so they move
        // up by its height when it is shown.
        y = grid_->GetRect().bottom - (grid_->IsHorzBarShown() ? cy : 0);
        if (footersShown)
            for (auto& section : footers_) {
                ArrangeReportSection(*section, RECT{v.left, y, right, y});
                y += section->laidOutHeight;
            }
        leftover_ = RECT{v.left, y, v.right, v.bottom - (grid_->IsHorzBarShown() ? cy : 0)};
    } else {
        std::vector<CDispReportSection*> all;
        if (headersShown)
            for (auto& s : headers_) all.push_back(s.get());
        if (footersShown)
            for (auto& s : footers_) all.push_back(s.get());
        const int32_t vh = v.bottom - v.top, vw = v.right - v.left;
        if (context_->GetSettings().ResizeToFit || !context_->IsOwnReport()) {
            // Sections share the view height in proportion to their base heights, and the last
            // takes the rounding remainder: base heights 100, 200 and 100 in a view of 1001 give
            // 250, 500 and 250, and the missing 1 makes the last 251. The product needs 64 bits,
            // since two heights in 1/256 pixel overflow 32 bits at ordinary window sizes.
            int64_t sum = 0;
            for (auto* s : all) sum += s->baseHeight;
            int32_t y = v.top, assigned = 0;
            for (size_t i = 0; i < all.size(); ++i) {
                CDispReportSection& s = *all[i];
                // Sections of no height share nothing: without a divisor each keeps no height.
                int32_t h = sum > 0 ? static_cast<int32_t>(int64_t{s.baseHeight} * vh / sum) : 0;
                assigned += h;
                if (i + 1 == all.size()) h += vh - assigned;
                const RECT r{v.left, y, v.right, y + h};
                s.Layout(r, vw - paperWidth, h - s.baseHeight);
                s.laidOutHeight = h;
                y += h;
            }
        } else {
            int32_t y = v.top;
            for (auto* s : all) {
                const RECT r{v.left, y, v.left + paperWidth, y + s->baseHeight};
                ArrangeReportSection(*s, r);
                y += s->laidOutHeight;
            }
        }
    }
    // The layout above placed the sections unscrolled. With the offsets set to 0 first, the two
    // calls see the full former offset as a difference and shift the sections again; otherwise
    // they would return at once.
    const int32_t h = horzOffset, vo = vertOffset;
    horzOffset = vertOffset = 0;
    SetHorzOffset(h);
    SetVertOffset(vo);
}

// Moves the sections by the difference to the old offset and leaves the grid alone: from 10 to 25
// pixels they go 15 x 256 = 3840 units to the left.
void CDispReport::SetHorzOffset(int32_t pixels) {
    const int32_t d = pixels - horzOffset;
    if (d == 0) return;
    for (auto& s : headers_) s->Offset(d * 256, 0);
    for (auto& s : footers_) s->Offset(d * 256, 0);
    horzOffset = pixels;
}

void CDispReport::SetVertOffset(int32_t pixels) {
    const int32_t d = pixels - vertOffset;
    if (d == 0) return;
    for (auto& s : headers_) s->Offset(0, d * 256);
    for (auto& s : footers_) s->Offset(0, d * 256);
    vertOffset = pixels;
}

void CDispReport::Draw() {
    CvxGraphicsBase* g = GetGraphics();
    if (!g) return;
    CVXReport& report = *GetReport();
    marvane::CmvFont* savedFont = g->state().font;
    try {
        report.Font.ApplyPendingData();
        if (marvane::CmvFont* f = report.Font.GetEffectiveFont()) g->state().font = f;
        // Puts the data on the first record for the headers and footers. They are drawn before the
        // grid, whose drawing moves the record position row by row.
        if (grid_)
            if (CVXRecordset* rs = grid_->GetRecordset(); rs && rs->GetStore() && rs->GetRecordCount() > 0)
                rs->MoveToRecord(0);
        const RECT v = context_->GetRect();
        // White is the base that later fills rely on: sections, strips and the leftover area skip
        // their own fill when their colour is white.
        g->FillRect(v, 0xFFFFFF);
        const VXDisplaySettings& s = context_->GetSettings();
        if (backPicture_) {
            CVXPrinter& p = report.GetPrinter();
            // The view's corner stands for the corner inside the margins, so the sheet starts a
            // margin further left and up. It is then centred and scrolled with the view's offsets.
            RECT paper{v.left - ToDispX(p.LeftMargin), v.top - ToDispY(p.TopMargin), 0, 0};
            paper.right = paper.left + paperWidth;
            paper.bottom = paper.top + paperHeight;
            if (s.GridCenterView && v.right - v.left > paperWidth)
                paper = OffsetRect(paper, (v.right - v.left - paperWidth) / 2, 0);
            paper = OffsetRect(paper, -horzOffset * 256, -vertOffset * 256);
            g->DrawPicture(backPicture_, 1, 2, paper, 0xFFFFFF, 2, 0, 0);
        }
        if (HeadersShown())
            for (auto& section : headers_) section->Draw();
        if (FootersShown())
            for (auto& section : footers_) section->Draw();
        if (grid_) {
            grid_->Draw();
            if (grid_->IsVertBarShown() && context_->IsOwnReport()) {
                IvxDisplayHost& host = *context_->GetHost();
                const int32_t cx = host.GetSystemMetric(kDispCxVScroll) * 256;
                const int32_t cy = host.GetSystemMetric(kDispCyHScroll) * 256;
                const uint32_t panel = host.GetSysColor(kDispColor3DLight);
                const RECT gr = grid_->GetRect();
                const int32_t barLeft = v.right + s.RightGap * 256 - cx;
                g->FillRect(RECT{barLeft, v.top - s.TopGap * 256, v.right + s.RightGap * 256, gr.top},
                            panel);
                g->FillRect(RECT{barLeft, gr.bottom - (grid_->IsHorzBarShown() ? cy : 0),
                                 v.right + s.RightGap * 256, v.bottom + s.BottomGap * 256},
                            panel);
            }
        }
        if (!IsRectEmpty(leftover_) && report.BackColor != 0xFFFFFF)
            g->FillRect(leftover_, report.BackColor);
    } catch (const std::exception& e) {
        // The first failure of this root is shown; the same failure at every later paint would
        // stand between the user and the window, so later ones go to the log.
        if (drawFailures_++ == 0)
            marvane::ShowTaskException(e, "CDispReport::Draw");
        else
            marvane::GetLogWriter().WriteException(u"CDispReport::Draw: " +
                                                   marvane::BuildExceptionMessage(e));
    } catch (...) {
        if (drawFailures_++ == 0)
            marvane::ShowUnknownTaskException("CDispReport::Draw");
        else
            marvane::GetLogWriter().WriteException(u"CDispReport::Draw: unknown exception");
    }
    // Stands outside the try block, so the font is put back after a caught failure too.
    g->state().font = savedFont;
}

void CDispReport::ClearTextCaches() {
    for (auto& s : headers_) s->ClearTextCaches();
    for (auto& s : footers_) s->ClearTextCaches();
    if (!grid_) return;
    for (CDispColumnTitleCell* c : grid_->GetLaidOutTitles()) c->ClearTextCaches();
    for (CDispColumn* c : grid_->GetColumns()) c->contentCell->ClearTextCaches();
    for (auto& g : grid_->GetGroups())
        if (g) {
            g->header->ClearTextCaches();
            g->footer->ClearTextCaches();
        }
}

CDispControl* CDispReport::FindDisplayControl(const CVXControl* control) const {
    for (auto& s : headers_)
        if (CDispControl* c = s->FindChildFor(control)) return c;
    for (auto& s : footers_)
        if (CDispControl* c = s->FindChildFor(control)) return c;
    return nullptr;
}

CDispReportSection* CDispReport::GetReportSectionAt(int32_t x, int32_t y) const {
    for (auto& s : headers_)
        if (ReportRectHolds(s->rect, x * 256, y * 256)) return s.get();
    for (auto& s : footers_)
        if (ReportRectHolds(s->rect, x * 256, y * 256)) return s.get();
    return nullptr;
}

// `row` comes back 1-based for rows of the grid and 0 for report sections and column titles. The
// casts rest on HitTest's codes: 0 to 3 carry a title cell, 4 a content cell, 5 to 7 a group
// header or footer; other codes yield null.
CDispCellRoot* CDispReport::FindContainerAt(int32_t x, int32_t y, int32_t& row) const {
    row = 0;
    if (CDispReportSection* s = GetReportSectionAt(x, y)) return s;
    if (!grid_) return nullptr;
    const VXDispHit hit = grid_->HitTest(x, y);
    if (hit.code >= 0 && hit.code <= 3) return static_cast<CDispCellRoot*>(hit.object);
    if (hit.code >= 5 && hit.code <= 7) {
        row = hit.row;
        return static_cast<CDispCellRoot*>(hit.object);
    }
    if (hit.code == 4) {
        row = hit.row;
        return static_cast<CDispCellRoot*>(hit.object);
    }
    return nullptr;
}

CDispControl* CDispReport::GetControlAt(int32_t x, int32_t y, int32_t& row) const {
    CDispCellRoot* container = FindContainerAt(x, y, row);
    // The containers count row entries from 0, so `row` is lowered by 1; sections and titles are
    // asked with -1.
    return container ? container->ControlAt(x, y, row - 1) : nullptr;
}

CDispControl* CDispReport::GetChildAt(int32_t x, int32_t y, int32_t& row) const {
    CDispCellRoot* container = FindContainerAt(x, y, row);
    return container ? container->ChildAt(x, y, row - 1) : nullptr;
}

CvxDetailRowStatusList* CDispReport::GetRowStatusList() const {
    return grid_ ? &grid_->GetRowStatusList() : nullptr;
}

CVXDetailGrid* CDispReport::GetDetailGrid() const {
    return grid_ ? &grid_->GetEngineGrid() : nullptr;
}

int32_t CDispReport::GetRowHeight(int32_t row) const {
    return grid_ ? grid_->GetRowHeight(row) : 0;
}

int32_t CDispReport::GetContentHeight() const {
    int32_t h = 0;
    for (auto& s : headers_) h += s->laidOutHeight;
    for (auto& s : footers_) h += s->laidOutHeight;
    return h;
}

}  // namespace vexil
