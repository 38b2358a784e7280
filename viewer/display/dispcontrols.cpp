/*
 * Places, sizes, searches and paints the on-screen counterparts of a report's engine controls.
 * Each display object takes its design rectangle from the engine control, scaled to whole numbers
 * with 256 steps to the unit. Layout places it in its container, CalcAutoSize then fits it to its
 * content, ApplyShift moves it down, and Paint draws background, content and border. Layout has to
 * come before CalcAutoSize, which works from the size the first Layout recorded. Text boxes cache
 * their text layouts by row, charts add hit testing for cursors, and sub-reports hand the work to
 * a nested report box.
 */
#include "viewer/display/dispcontrols.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <algorithm>

#include "core/lang.h"
#include "engine/data/recordset.h"
#include "engine/model/chart/chart.h"
#include "engine/model/controls/control.h"
#include "engine/model/controls/controltypes.h"
#include "engine/model/controls/graphicsobject.h"
#include "engine/model/controls/placement.h"
#include "engine/model/grid/detailgrid.h"
#include "engine/model/report/report.h"
#include "engine/model/values/values.h"
#include "include/vexil/enums.h"
#include "render/graphics/graphics.h"
#include "render/graphics/boxlayout.h"
#include "render/text/measure.h"
#include "viewer/display/dispgrid.h"
#include "viewer/display/displayhost.h"
#include "viewer/display/dispreport.h"
#include "viewer/display/reportbox.h"

namespace vexil {

namespace {

VXRect ToVX(const RECT& r) {
    return VXRect{r.left, r.top, r.right, r.bottom};
}
RECT FromVX(const VXRect& r) {
    return RECT{r.left, r.top, r.right, r.bottom};
}

// Only ASCII letters, digits and the underscore belong to a word here; any other unit, an accented
// letter included, counts as a word's end.
bool IsWordUnit(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
           c == u'_';
}

}  // namespace

std::u16string DispFoldCase(const std::u16string& text) {
    if (text.empty()) return text;
    // Folding can lengthen text (a sharp s becomes "ss"), so the first try has 8 units to spare.
    std::u16string out(text.size() + 8, u'\0');
    UErrorCode status = U_ZERO_ERROR;
    int32_t n = u_strFoldCase(reinterpret_cast<UChar*>(out.data()),
                              static_cast<int32_t>(out.size()),
                              reinterpret_cast<const UChar*>(text.data()),
                              static_cast<int32_t>(text.size()), U_FOLD_CASE_DEFAULT, &status);
    // On overflow ICU still returns the full length needed, so the second call gets a buffer of
    // exactly that size.
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        out.assign(static_cast<size_t>(n), u'\0');
        status = U_ZERO_ERROR;
        n = u_strFoldCase(reinterpret_cast<UChar*>(out.data()), n,
                          reinterpret_cast<const UChar*>(text.data()),
                          static_cast<int32_t>(text.size()), U_FOLD_CASE_DEFAULT, &status);
    }
    // A buffer filled to the last unit leaves only a "not terminated" warning, which U_FAILURE
    // does not count as an error. After a real failure the text goes back unfolded.
    if (U_FAILURE(status)) return text;
    out.resize(static_cast<size_t>(n));
    return out;
}

// Only the haystack is folded here: with matchCase off, `text` is compared as given and so must
// arrive already folded. An empty haystack or search text never matches.
bool DispTextMatches(const std::u16string& haystack, const std::u16string& text, bool matchCase,
                     bool wholeWord) {
    if (haystack.empty() || text.empty()) return false;
    const std::u16string folded = matchCase ? std::u16string() : DispFoldCase(haystack);
    const std::u16string& h = matchCase ? haystack : folded;
    // A hit that is not a whole word does not end the search. Looking for "cat" in "concat cat",
    // the hit at 3 fails because "n" stands before it, and the one at 7 is accepted.
    for (size_t at = h.find(text); at != std::u16string::npos; at = h.find(text, at + 1)) {
        if (!wholeWord) return true;
        const size_t end = at + text.size();
        const bool before = at > 0 && IsWordUnit(h[at - 1]);
        const bool after = end < h.size() && IsWordUnit(h[end]);
        if (!before && !after) return true;
    }
    return false;
}

// Draws a control's content, without background or border, in its own font. A text box uses the
// given layout when there is one, else its display text is formatted anew; `layout` is ignored for
// other controls.
void DrawEngineControl(CVXControl& control, CvxGraphicsBase& graphics, IvxGraphics& model,
                       const RECT& rect, CvxTextLayoutBase* layout) {
    CvxDispFontScope fontScope(graphics);
    CVXTextBox* box = control.AsTextBox();
    if (box) {
        fontScope.Select(ResolveTextBoxFont(*box));
    } else {
        control.Font.ApplyPendingData();
        fontScope.Select(control.Font.GetEffectiveFont());
    }
    const VXRect content = control.CalcContentRect(ToVX(rect));
    auto draw = [&] {
        if (box) {
            if (layout) {
                box->DrawContent(model, *layout, content);
            } else {
                const std::u16string text = box->GetDisplayText();
                model.DrawFormatText(text, content, box->TextFormat);
            }
            return;
        }
        control.DrawContent(model, content);
    };
    // A custom-drawn control does not draw directly: its normal drawing is handed to the scope,
    // which must be alive while the event fires. Without an owner report nothing is drawn.
    if (control.CustomDraw) {
        if (CVXReport* report = control.GetOwnerReport()) {
            CVXGraphics::DefaultDrawingScope scope(*report->GetGraphicsObject(), &control, draw);
            report->FireControlCustomDraw(&control, &model, ToVX(rect));
        }
        return;
    }
    draw();
}

// ---- CDispControl -----------------------------------------------------------------------------

CDispControl::CDispControl(CDispCellRoot* container, CVXControl* control)
    : CDispObject(container, control) {
    const double sx = ScaleX(), sy = ScaleY();
    left = DispRound(control->Left * sx * 256);
    // The width is the difference of two rounded edges, so controls that share an edge in the
    // design share it on screen. With rounding to the nearest, edges at 10.4 and 20.8 become 10
    // and 21, a width of 11, where rounding the width 10.4 alone would give 10 and leave a gap.
    width = DispRound((control->Left + control->GetWidth()) * sx * 256) - left;
    top = DispRound(control->Top * sy * 256);
    height = DispRound((control->Top + control->GetHeight()) * sy * 256) - top;
    if (CDispReport* root = GetDisplayReport())
        if (CDispDetailGrid* grid = root->GetGrid()) {
            // The column names are resolved once, here, so the grid must already exist when its
            // controls are built.
            if (!control->AlignColumn.empty()) alignColumn = grid->FindColumnByName(control->AlignColumn);
            if (!control->AlignColumnEx.empty())
                alignColumnEx = grid->FindColumnByName(control->AlignColumnEx);
        }
}

CDispControl::~CDispControl() = default;

CVXControl& CDispControl::GetControl() const {
    return *static_cast<CVXControl*>(engine_);
}

bool CDispControl::SetCursor(int32_t, int32_t, int32_t) {
    const int32_t kind = LoadDisplayCursor(GetControl().Cursor);
    // False means no cursor was set, either because the control names none or because there is no
    // host to show it.
    if (kind == kDispCursorNone || !context_ || !context_->GetHost()) return false;
    context_->GetHost()->SetCursor(kind);
    return true;
}

bool CDispControl::HitTest(int32_t x, int32_t y) {
    // The right and bottom edges lie outside, so a point on the edge between two adjoining
    // controls hits only one of them.
    return x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
}

bool CDispControl::FindText(const std::u16string&, bool, bool) {
    return false;
}

void CDispControl::Offset(int32_t dx, int32_t dy) {
    // The amounts are subtracted: a dx of 10 moves the control 10 to the left, as scrolling to the
    // right does.
    rect = OffsetRect(rect, -dx, -dy);
}

bool CDispControl::NeedsTooltip(int32_t) {
    return false;
}

std::u16string CDispControl::GetTooltipText(int32_t) {
    return std::u16string();
}

void CDispControl::CalcContentSize(int32_t& w, int32_t& h) {
    w = 0;
    h = 0;
}

void CDispControl::Draw() {
    CvxGraphicsBase* g = GetGraphics();
    IvxGraphics* model = GetModelGraphics();
    if (g && model) DrawEngineControl(GetControl(), *g, *model, rect, nullptr);
}

// Rebuilds rect from the design position on every call, so earlier moves do not add up; only
// `shift` is carried over. A docked control takes its place out of `remaining`, which makes the
// order of the controls matter. A control aligned to columns ignores docking here and takes its
// horizontal place from the grid.
void CDispControl::Layout(RECT& remaining, int32_t dx, int32_t dy) {
    CVXControl& control = GetControl();
    const RECT& p = GetContainer().rect;
    rect.left = p.left + left;
    rect.top = p.top + top + shift;
    rect.right = rect.left + width;
    rect.bottom = rect.top + height;
    const bool aligned = alignColumn || alignColumnEx;
    if (!aligned) {
        if (control.Dock != 0) {
            VXRect vr = ToVX(rect), va = ToVX(remaining);
            DockControlRect(vr, control.Dock, va);
            rect = FromVX(vr);
            remaining = FromVX(va);
        }
    } else if (CDispReport* root = GetDisplayReport(); root && root->GetGrid()) {
        CDispDetailGrid& grid = *root->GetGrid();
        // A single column serves as both ends. With two, the swap below makes lc the left one,
        // whichever property named it.
        CDispColumn* lc = alignColumn ? alignColumn : alignColumnEx;
        CDispColumn* rc = alignColumnEx ? alignColumnEx : alignColumn;
        if (alignColumn && alignColumnEx && alignColumnEx->left < alignColumn->left) std::swap(lc, rc);
        const CVXBorder& gb = grid.GetEngineGrid().Border;
        const int32_t cl = DispBorderSide(control.Border, CVXBorder::kSideLeft, true);
        const int32_t cr = DispBorderSide(control.Border, CVXBorder::kSideRight, true);
        const int32_t dl = DispBorderSide(gb, CVXBorder::kSideLeft, true);
        const int32_t dr = DispBorderSide(gb, CVXBorder::kSideRight, true);
        const int32_t f = grid.GetColLineWidth();
        const auto& shown = grid.GetColumns();
        const bool first = !shown.empty() && shown.front() == lc;
        const bool last = !shown.empty() && shown.back() == rc;
        int32_t x1 = lc->left, x2 = rc->left + rc->width;
        if (GetContainer().kind == kDispContentCell) {
            x1 -= cl > 0 ? (first ? std::min(cl, dl) : f) : 0;
            x2 += cr > 0 ? (last ? cr : 0) : (last ? 0 : -f);
        } else {
            x1 -= cl > 0 ? (first ? dl : f) : 0;
            x2 += cr > 0 ? (last ? dr : 0) : (last ? 0 : -f);
        }
        const int32_t w = rect.right - rect.left;
        // Side 1 keeps the control's width from the left edge, side 2 keeps it from the right
        // edge, and other values stretch it over the columns.
        switch (control.AlignColumnSide) {
        case 1:
            rect.left = x1;
            rect.right = x1 + w;
            break;
        case 2:
            rect.left = x2 - w;
            rect.right = x2;
            // The right edge already follows the columns, so anchoring below must not add the
            // container's extra width again.
            dx = 0;
            break;
        default:
            rect.left = x1;
            rect.right = x2;
            dx = 0;
            break;
        }
        const bool hidden = (lc->titleCell && !lc->titleCell->visible) ||
                            (rc->titleCell && !rc->titleCell->visible);
        // One hidden column is enough to take the control away, even when the other is shown. It
        // collapses to zero width far to the left.
        if (hidden) rect.left = rect.right = -100000;
    }
    if (control.Dock != vxdsFill) {
        VXRect vr = ToVX(rect);
        // INT_MAX marks a control not laid out yet, so the first pass records its size before any
        // anchoring. A control that can grow is anchored only while its own growth is less than
        // dy: grown from 5120 to 6400, it is left alone for a dy of 1024 and anchored for 2048.
        if (control.Anchor > 3 && laidOutHeight != INT_MAX &&
            (!canGrow || height - laidOutHeight < dy))
            ApplyAnchorResize(vr, control.Anchor, control.Dock, dx, dy);
        if (control.Center != 0 && !aligned) CenterRectIn(vr, control.Center, false, ToVX(p));
        rect = FromVX(vr);
    }
    // Recorded only while unset. Later passes leave these alone, as CalcAutoSize measures growth
    // and shrinkage against them.
    if (laidOutWidth == INT_MAX) laidOutWidth = rect.right - rect.left;
    if (laidOutHeight == INT_MAX) laidOutHeight = rect.bottom - rect.top;
}

// Fits the control to its content, keeping its top left corner. It starts from the recorded size
// each time, so one row's growth does not carry over to the next, and an invisible control falls
// back to that size. Before the first Layout it does nothing.
void CDispControl::CalcAutoSize() {
    if (!canGrow && !canShrink) return;
    if (laidOutHeight == INT_MAX || laidOutWidth == INT_MAX) return;
    height = laidOutHeight;
    width = laidOutWidth;
    if (GetControl().Visible) {
        int32_t w = 0, h = 0;
        CalcContentSize(w, h);
        // With a recorded height of 5120, content of 7680 needs canGrow and content of 2560 needs
        // canShrink; otherwise 5120 stays. The height may shrink to 0, but a width of 0 is
        // ignored.
        if ((canGrow && h > laidOutHeight) || (canShrink && h < laidOutHeight)) height = h;
        if ((canGrow && w > laidOutWidth) || (canShrink && w < laidOutWidth && w > 0)) width = w;
    }
    rect.bottom = rect.top + height;
    rect.right = rect.left + width;
}

void CDispControl::ApplyShift(int32_t s) {
    const int32_t dock = GetControl().Dock;
    // Controls docked left, right or to fill keep their place.
    if (dock == vxdsLeft || dock == vxdsRight || dock == vxdsFill) return;
    rect.top += s;
    rect.bottom += s;
    // rect moves from where it stands, while `shift` holds just the latest amount, which the next
    // Layout adds to the design top.
    shift = s;
}

// One of two columns in view is enough; a control tied to no column always counts as in view.
bool CDispControl::AlignColumnsInView() const {
    if (alignColumn) return alignColumn->inView || (alignColumnEx && alignColumnEx->inView);
    if (alignColumnEx) return alignColumnEx->inView;
    return true;
}

// Paints nothing for a control that is invisible, wholly outside its container or tied to columns
// out of view. The border comes last so that it lies over the content.
void CDispControl::Paint() {
    CVXControl& control = GetControl();
    if (!control.Visible) return;
    const CDispCellRoot& c = GetContainer();
    if (rect.right <= c.rect.left || rect.left >= c.rect.right || rect.bottom <= c.rect.top ||
        rect.top >= c.rect.bottom)
        return;
    if (!AlignColumnsInView()) return;
    CvxGraphicsBase* g = GetGraphics();
    if (!g) return;
    const uint32_t savedText = g->state().textColor;
    // Puts the text colour back on every way out, an exception from the drawing included, so the
    // next control does not inherit it.
    struct RestoreText {
        CvxGraphicsBase& g;
        uint32_t colour;
        ~RestoreText() { g.state().textColor = colour; }
    } restore{*g, savedText};
    if (control.BackStyle == vxbkNormal) {
        const uint32_t back = c.highlighted ? c.highlightBackColor : control.BackColor;
        // The colour 0xFFFFFF is not filled, so what was painted beneath stays visible.
        if (back != 0xFFFFFF) g->FillRect(FromVX(control.GetInnerRect(ToVX(rect))), back);
    }
    // Highlighting replaces only a text colour of 0; a control with a colour of its own keeps it
    // in a highlighted row.
    g->state().textColor =
        c.highlighted && control.ForeColor == 0 ? c.highlightTextColor : control.ForeColor;
    Draw();
    if (DispBorderVisible(control.Border)) g->DrawBorder(rect, control.Border);
}

// ---- CDispTextBox -----------------------------------------------------------------------------

CDispTextBox::CDispTextBox(CDispCellRoot* container, CVXControl* control)
    : CDispControl(container, control) {
    bool grow = false, shrink = false;
    control->GetCanGrowShrink(grow, shrink);
    canGrow = grow;
    canShrink = shrink;
    // Keeps the design width, since CalcAutoSize may change `width` later.
    designWidth = width;
}

CDispTextBox::~CDispTextBox() = default;

CVXTextBox& CDispTextBox::GetTextBox() const {
    return *static_cast<CVXTextBox*>(engine_);
}

std::u16string CDispTextBox::GetDisplayText() {
    return GetTextBox().GetDisplayText();
}

// Releases the layouts of rows far from `key`, so scrolling through a long report does not keep a
// layout for each row seen. If the distance were 10, key 100 would keep rows 90 to 110. The order
// of keys_ is preserved, which the binary searches rely on.
void CDispTextBox::TrimAround(int32_t key) {
    if (keys_.size() <= static_cast<size_t>(2 * kKeptRowDistance)) return;
    std::vector<int32_t> kept;
    kept.reserve(2 * kKeptRowDistance + 1);
    for (int32_t k : keys_) {
        // Computed in 64 bits because key plus or minus the distance could overflow near the ends
        // of the 32-bit range.
        if (int64_t{k} < int64_t{key} - kKeptRowDistance ||
            int64_t{k} > int64_t{key} + kKeptRowDistance)
            atom_->ReleaseLayout(k);
        else
            kept.push_back(k);
    }
    keys_.swap(kept);
}

// Returns the layout of the container's current row, building it on first use. The atom keeps
// ownership, so the pointer lasts only until that row is released.
CvxTextLayoutBase* CDispTextBox::GetTextLayout() {
    const int32_t row = GetContainer().GetRowNo();
    if (!atom_) {
        // The first call settles the kind of cache for good: row 0 means a single layout, any
        // other row a layout for each row.
        multi_ = row != 0;
        if (multi_)
            atom_ = std::make_unique<CvxTextDrawAtomMulti>();
        else
            atom_ = std::make_unique<CvxTextDrawAtomOnce>();
    }
    if (CvxTextLayoutBase* layout = atom_->GetLayout(row)) return layout;
    CVXTextBox& box = GetTextBox();
    const std::u16string text = GetDisplayText();
    CvxTextLayoutBase* layout =
        atom_->CreateLayout(box, row, text.c_str(), static_cast<int>(text.size()));
    if (multi_) {
        keys_.insert(std::lower_bound(keys_.begin(), keys_.end(), row), row);
        // The new row is at distance 0 from itself, so the layout about to be returned is not
        // among those released.
        TrimAround(row);
    }
    // Only a box of fixed size is fitted here. One that can grow or shrink is fitted in
    // CalcContentSize, once its height is known.
    if (layout && !canGrow && !canShrink && box.ShrinkFontToFit)
        box.LayoutTextInRect(*layout, ToVX(rect));
    return layout;
}

// Drops the current row's layout so that the next GetTextLayout builds it from the present text.
// The row must leave keys_ as well, or it would be entered a second time.
void CDispTextBox::ForgetRowText() {
    if (!atom_) return;
    const int32_t row = GetContainer().GetRowNo();
    atom_->ReleaseLayout(row);
    if (multi_) {
        auto it = std::lower_bound(keys_.begin(), keys_.end(), row);
        if (it != keys_.end() && *it == row) keys_.erase(it);
    }
}

void CDispTextBox::ClearTextCache() {
    // The atom itself stays, and with it the choice between one layout and one for each row.
    if (atom_) atom_->ReleaseAll();
    keys_.clear();
}

bool CDispTextBox::FindText(const std::u16string& text, bool matchCase, bool wholeWord) {
    const std::u16string shown = GetDisplayText();
    if (shown.empty()) return false;
    return DispTextMatches(shown, text, matchCase, wholeWord);
}

// Tells whether the row's text is cut off in the box. The report is moved to the row before the
// text is read, and it stays there afterwards.
bool CDispTextBox::NeedsTooltip(int32_t row) {
    CVXTextBox& box = GetTextBox();
    // 51200 is 200 units of 256: taller boxes get no tooltip, nor do those that shrink their font
    // to fit.
    if (rect.bottom - rect.top > 51200 || box.ShrinkFontToFit) return false;
    CVXReport* report = GetReport();
    if (report) report->MoveToDetailRow(row);
    const std::u16string text = GetDisplayText();
    marvane::CmvFont* font = ResolveTextBoxFont(box);
    if (!font || text.empty()) return false;
    // This layout serves the test alone, so the row cache and keys_ are untouched.
    std::unique_ptr<CvxTextLayoutBase> layout = CreateTextLayout(
        text.c_str(), static_cast<int>(text.size()), &box.TextFormat, font, report);
    const int32_t w = rect.right - rect.left, h = rect.bottom - rect.top;
    const VXSize size = box.CalcSizeForWidth(*layout, w);
    int32_t natural = 0, naturalHeight = 0;
    // Unwrapped text can fit in height and still run past the side, so its natural width, frame
    // included, is compared too. With word wrap `natural` stays 0 and only the height decides.
    if (!box.TextFormat.GetWordWrap()) {
        layout->MeasureForWidth(0, natural, naturalHeight);
        natural = box.AddFrameWidth(natural);
    }
    return size.cy > h || natural > w;
}

std::u16string CDispTextBox::GetTooltipText(int32_t row) {
    if (CVXReport* report = GetReport()) report->MoveToDetailRow(row);
    return GetDisplayText();
}

void CDispTextBox::CalcContentSize(int32_t& w, int32_t& h) {
    // The width is taken as it is and only the height is measured. Without a layout the height is
    // 0.
    w = rect.right - rect.left;
    h = 0;
    CvxTextLayoutBase* layout = GetTextLayout();
    if (!layout) return;
    CVXTextBox& box = GetTextBox();
    const VXSize size = box.CalcSizeForWidth(*layout, w);
    h = size.cy;
    // The fitting GetTextLayout leaves out for boxes that can change size, done against the height
    // just found.
    if (box.ShrinkFontToFit)
        box.LayoutTextInRect(*layout, VXRect{rect.left, rect.top, rect.right, rect.top + size.cy});
}

// The width that holds the widest text of any record, frame included. It visits and measures every
// record, so its cost grows with the recordset. Without a grid, records or a font it is the frame
// around a width of 0.
int32_t CDispTextBox::CalcNaturalWidth() {
    CDispReport* root = GetDisplayReport();
    CDispDetailGrid* grid = root ? root->GetGrid() : nullptr;
    CVXRecordset* rs = grid ? grid->GetRecordset() : nullptr;
    CVXTextBox& box = GetTextBox();
    marvane::CmvFont* font = ResolveTextBoxFont(box);
    int32_t widest = 0;
    if (rs && rs->GetStore() && font) {
        CvxRecordStore& store = *rs->GetStore();
        const int32_t saved = store.GetRecordNo();
        const int32_t count = rs->GetRecordCount();
        std::u16string text;
        for (int32_t i = 0; i < count; ++i) {
            rs->MoveToRecord(i);
            box.GetDisplayTextInto(text);
            if (text.empty()) continue;
            const TextSize256 size =
                MeasureTextExtent(text.c_str(), static_cast<int>(text.size()), font, nullptr);
            widest = std::max(widest, size.width);
        }
        // The walk moved the shared recordset, so it is put back where it stood, provided that was
        // a valid record.
        if (saved >= 0 && saved < count) rs->MoveToRecord(saved);
    }
    return box.AddFrameWidth(widest);
}

void CDispTextBox::Draw() {
    CvxGraphicsBase* g = GetGraphics();
    IvxGraphics* model = GetModelGraphics();
    if (!g || !model) return;
    // While a sort entry is being drawn, the title is measured and drawn afresh with its arrow,
    // and the cached layout is not used.
    if (context_ && context_->drawingSortEntry) {
        DrawTitleWithSortMark();
        return;
    }
    DrawEngineControl(GetControl(), *g, *model, rect, GetTextLayout());
}

void CDispTextBox::DrawTitleWithSortMark() {
    CvxGraphicsBase& g = *GetGraphics();
    CVXTextBox& box = GetTextBox();
    marvane::CmvFont* font = ResolveTextBoxFont(box);
    const std::u16string text = GetDisplayText();
    CvxDispFontScope fontScope(g);
    fontScope.Select(font);
    int32_t tw = 0, th = 0;
    if (font && !text.empty()) {
        const TextSize256 size =
            MeasureTextExtent(text.c_str(), static_cast<int>(text.size()), font, nullptr);
        tw = size.width;
        th = size.height;
    }
    // A quarter of the text height is added as the gap between text and arrow.
    tw += th / 4;
    constexpr int32_t kMark = 16 * 256;
    const VXRect c = box.CalcContentRect(ToVX(rect));
    // The text gives way to the arrow: in a content width of 20480, at most 20480 - 4096 = 16384
    // is left for it.
    const int32_t w = std::min(tw, c.Width() - kMark);
    int32_t textLeft = c.left, markX = c.left;
    // Value 2 centres text and arrow as one block, 4 puts the arrow at the right edge with the
    // text before it, and the rest let the arrow follow the text. Centred in 0 to 20480, a text of
    // 8192 starts at 4096 and the arrow runs from 12288 to 16384, leaving 4096 on either side.
    switch (box.TextFormat.GetTextAlign() & 0x7) {
    case 2:
        textLeft = (c.left + c.right - w - kMark) / 2;
        markX = std::max(c.left, std::min(textLeft + tw, c.right - kMark));
        break;
    case 4:
        markX = std::max(c.left, c.right - kMark);
        textLeft = std::max(c.left, markX - tw);
        break;
    default:
        textLeft = c.left;
        markX = std::min(c.right - kMark, c.left + tw);
        break;
    }
    CVXTextFormat format;
    format.SetEndEllipsis(true);
    // The text ends where the arrow begins, with an ellipsis if it is cut. When no room is left
    // before the arrow, the arrow is drawn alone.
    if (!text.empty() && markX > textLeft)
        g.DrawFormatText(text.c_str(), static_cast<int>(text.size()),
                         RECT{textLeft, c.top, markX, c.bottom}, format);
    const bool ascending = context_->drawingSortEntry->ascending;
    g.DrawSystemIcon(ascending ? vxsiArrowUp : vxsiArrowDown, 3, 1,
                     RECT{markX, c.top, markX + kMark, c.bottom}, 0xFFFFFF, 2, 0, false);
}

// ---- CDispChart -------------------------------------------------------------------------------

CDispChart::CDispChart(CDispCellRoot* container, CVXControl* control)
    : CDispControl(container, control) {
    CVXChart& chart = GetChart();
    for (int32_t i = 0; i < chart.Series.GetCount(); ++i)
        if (CVXChartSeries* s = chart.Series.GetAt(i); s && !s->TooltipText.empty()) {
            // One series with a tooltip text is enough for the whole chart.
            tooltips = true;
            break;
        }
}

CDispChart::~CDispChart() {
    // The engine chart's recordset is closed along with its display object.
    if (CVXRecordset* rs = GetChart().GetRecordset()) rs->Close(false);
}

CVXChart& CDispChart::GetChart() const {
    return *static_cast<CVXChart*>(engine_);
}

// Fixes the record that SetCursor tests against. In a detail grid a selected row of 4 gives record
// 5, and -1 gives 0, the value for which SetCursor falls back on the container's row.
void CDispChart::BeginRowHitTest() {
    hitRecord_ = 0;
    if (!GetControl().IsInDetailGrid()) return;
    if (CDispReport* root = GetDisplayReport())
        if (CDispDetailGrid* grid = root->GetGrid()) hitRecord_ = grid->GetSelectedRow() + 1;
}

// Tries the series first, then the legend, and last the control's own cursor. A part without a
// cursor of its own is not hit tested at all.
bool CDispChart::SetCursor(int32_t x, int32_t y, int32_t row) {
    CVXChart& chart = GetChart();
    IvxDisplayHost* host = context_ ? context_->GetHost() : nullptr;
    const int32_t record = hitRecord_ != 0 ? hitRecord_ : GetContainer().GetRowNo();
    int32_t series = -1, group = -1;
    if (host && LoadDisplayCursor(chart.SeriesCursor) != kDispCursorNone) {
        chart.HitTest(x, y, record, series, group);
        if (series >= 0) {
            host->SetCursor(LoadDisplayCursor(chart.SeriesCursor));
            return true;
        }
    }
    if (host && LoadDisplayCursor(chart.LegendCursor) != kDispCursorNone) {
        chart.HitTestItems(x, y, record, series, group);
        if (series >= 0) {
            host->SetCursor(LoadDisplayCursor(chart.LegendCursor));
            return true;
        }
    }
    return CDispControl::SetCursor(x, y, row);
}

void CDispChart::Draw() {
    // The counter is shared by all charts, so each drawing gets a new number. The hit areas are
    // begun before the content is drawn.
    static int32_t pass = 0;
    GetChart().BeginHitAreas(++pass, GetControl().GetCurrentRecordNo());
    CDispControl::Draw();
}

// ---- Lines and pictures -----------------------------------------------------------------------

bool CDispLine::HitTest(int32_t x, int32_t y) {
    // A line has its own hit test in place of the plain rectangle, given the scale of 256 that
    // rect is in.
    return static_cast<CVXLine&>(GetControl()).HitTest(ToVX(rect), x, y, 256.0);
}

void CDispPictureBox::CalcContentSize(int32_t& w, int32_t& h) {
    // The engine gives both width and height, so unlike a text box a picture can change in either
    // direction.
    const VXSize size = static_cast<CVXPictureBox&>(GetControl()).CalcGrowSize(ToVX(rect));
    w = size.cx;
    h = size.cy;
}

// ---- Sub-reports ------------------------------------------------------------------------------

CDispSubReport::CDispSubReport(CDispCellRoot* container, CVXControl* control)
    : CDispControl(container, control), box_(std::make_unique<CGDReportBox>()) {
    // The box gets its context before its report.
    if (context_) box_->Bind(*context_);
    CVXSubReport& sub = *control->AsSubReport();
    // The file is loaded only into a report that is still blank, so one that already has content
    // is not replaced.
    CVXReport* report = sub.GetReport();
    if (report && report->GetIsBlank() && !sub.ReportFile.empty())
        report->LoadFromFile(sub.ReportFile.c_str());
    box_->SetReport(report);
    if (context_) context_->RegisterSubReport(this);
}

CDispSubReport::~CDispSubReport() {
    box_->Clear();
}

// Uses the settled rect, so it belongs after this control's own layout. The nested report gets the
// inner rectangle and stays off the border.
void CDispSubReport::LayoutNested() {
    const VXRect inner = GetControl().GetInnerRect(ToVX(rect));
    box_->SetRect(FromVX(inner));
    box_->Relayout();
}

void CDispSubReport::Build() {
    // A sub-report without a report has nothing to start and stays empty.
    if (box_->GetReport()) box_->Start(false);
}

void CDispSubReport::Release() {
    box_->Reset(false);
}

void CDispSubReport::Draw() {
    if (CvxGraphicsBase* g = GetGraphics()) box_->Draw(*g);
}

void CDispDisabledSubReport::Draw() {
    CvxGraphicsBase* g = GetGraphics();
    if (!g) return;
    CVXControl& control = GetControl();
    std::u16string text = marvane::GetLangText(26085);
    // The control's name goes on a second line, so that several placeholders can be told apart.
    if (!control.Name.empty()) text += u"\r\n" + control.Name;
    CVXTextFormat format;
    format.SetWordWrap(true);
    // The low three bits of 34 are 2, the value DrawTitleWithSortMark treats as centred.
    format.SetTextAlign(34);
    CvxDispFontScope fontScope(*g);
    control.Font.ApplyPendingData();
    fontScope.Select(control.Font.GetEffectiveFont());
    const VXRect c = control.CalcContentRect(ToVX(rect));
    g->DrawFormatText(text.c_str(), static_cast<int>(text.size()), FromVX(c), format);
}

}  // namespace vexil
