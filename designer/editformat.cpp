#include <algorithm>
#include <cstdint>

#include "core/fonts.h"
#include "designer/editops.h"
#include "designer/model/cells.h"
#include "designer/model/controls.h"
#include "designer/model/host.h"
#include "designer/model/report.h"
#include "designer/model/undo.h"

namespace vexil {

void SetObjectRectWithUndo(CDSControl& control, const VXRect& rect) {
    if (control.IsLayoutLocked()) return;
    control.RecordBoundsStep();
    control.SetBounds(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
    if (IDesignerHost* host = control.GetHost()) host->Notify(kChangeUndo, nullptr);
}

namespace editformat_detail {

// The controls among the objects.
std::vector<CDSControl*> ControlsOf(const std::vector<CDSObject*>& objects) {
    std::vector<CDSControl*> controls;
    controls.reserve(objects.size());
    for (CDSObject* o : objects)
        if (auto* control = dynamic_cast<CDSControl*>(o)) controls.push_back(control);
    return controls;
}

// The rectangle `r` aligned or sized to `a` by the action.
VXRect AlignedRect(const VXRect& a, VXRect r, int32_t action) {
    const int32_t w = r.right - r.left, h = r.bottom - r.top;
    auto moveX = [&](int32_t left) { r.left = left, r.right = left + w; };
    auto moveY = [&](int32_t top) { r.top = top, r.bottom = top + h; };
    switch (action) {
        case 501:
            moveX(a.left);
            break;
        case 502:
            moveX(a.right - w);
            break;
        case 503:
            moveX(static_cast<int32_t>((int64_t{a.left} + a.right - w) / 2));
            break;
        case 504:
            moveY(a.top);
            break;
        case 505:
            moveY(static_cast<int32_t>((int64_t{a.top} + a.bottom - h) / 2));
            break;
        case 506:
            moveY(a.bottom - h);
            break;
        case 508:
            r.right = r.left + (a.right - a.left);
            break;
        case 509:
            r.bottom = r.top + (a.bottom - a.top);
            break;
        case 510:
            r.right = r.left + (a.right - a.left);
            r.bottom = r.top + (a.bottom - a.top);
            break;
        default:
            break;
    }
    return r;
}

}  // namespace editformat_detail

void AlignControlsWithUndo(const std::vector<CDSObject*>& objects, int32_t action) {
    std::vector<CDSControl*> controls = editformat_detail::ControlsOf(objects);
    if (controls.empty()) return;
    const VXRect anchor = controls.front()->GetRect();
    CUndoManager* history = controls.front()->GetUndoManager();
    if (history) history->BeginMacro(true);
    try {
        for (CDSControl* control : controls) {
            const VXRect r = control->GetRect();
            const VXRect target = editformat_detail::AlignedRect(anchor, r, action);
            if (target.left != r.left || target.top != r.top || target.right != r.right ||
                target.bottom != r.bottom)
                SetObjectRectWithUndo(*control, target);
        }
    } catch (...) {
        if (history) history->CancelMacro();
        throw;
    }
    if (history) history->EndMacro();
}

namespace editformat_detail {

void MoveInCellWithUndo(CDSControl& control, bool toBack) {
    const auto count = static_cast<int32_t>(control.GetCell().GetControlCount());
    SetObjectOrderWithUndo(control, toBack ? 0 : count - 1);
}

}  // namespace editformat_detail

namespace editformat_detail {

// One axis of a control's rectangle: its start (left or top) and length (width or height).
struct Span {
    int64_t start, length;
};

Span SpanOf(const CDSControl& control, bool horizontal) {
    const VXRect r = control.GetRect();
    return horizontal ? Span{r.left, int64_t{r.right} - r.left}
                      : Span{r.top, int64_t{r.bottom} - r.top};
}

int32_t ClampToInt32(int64_t value) {
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

}  // namespace editformat_detail

void SpaceControlsWithUndo(const std::vector<CDSObject*>& objects, int32_t action) {
    using namespace editformat_detail;
    const bool horizontal = action >= 515 && action <= 518;
    std::vector<CDSControl*> controls = ControlsOf(objects);
    if (controls.size() < 2) return;
    std::stable_sort(controls.begin(), controls.end(), [&](CDSControl* a, CDSControl* b) {
        return SpanOf(*a, horizontal).start < SpanOf(*b, horizontal).start;
    });
    const CDSReport& report = controls.front()->GetReport();
    const double factor =
        horizontal ? report.GetUnitFactors().horizontal : report.GetUnitFactors().vertical;
    const int32_t divisions = horizontal ? report.GridColsPerUnit : report.GridRowsPerUnit;
    const int64_t step = divisions > 0 ? static_cast<int64_t>(factor / divisions + 0.5) : 0;
    const int64_t n = static_cast<int64_t>(controls.size());
    int64_t gaps = 0;
    for (int64_t i = 1; i < n; ++i) {
        const Span before = SpanOf(*controls[static_cast<size_t>(i - 1)], horizontal);
        gaps += SpanOf(*controls[static_cast<size_t>(i)], horizontal).start -
                (before.start + before.length);
    }
    CUndoManager* history = controls.front()->GetUndoManager();
    if (history) history->BeginMacro(true);
    try {
        for (int64_t i = 1; i < n; ++i) {
            CDSControl& control = *controls[static_cast<size_t>(i)];
            const Span own = SpanOf(control, horizontal);
            const Span before = SpanOf(*controls[static_cast<size_t>(i - 1)], horizontal);
            int64_t start = own.start;
            switch (action) {
                case 512:
                case 515:
                    start = before.start + before.length + gaps * i / (n - 1) -
                            gaps * (i - 1) / (n - 1);
                    break;
                case 513:
                case 516:
                    start = own.start + step * i;
                    break;
                case 514:
                case 517:
                    start = own.start - step * i;
                    break;
                default:
                    start = before.start + before.length;
                    break;  // 518, 519
            }
            const int32_t value = ClampToInt32(start);
            if (value == own.start || control.IsLayoutLocked()) continue;
            control.RecordBoundsStep();
            const VXRect r = control.GetRect();
            if (horizontal)
                control.SetBounds(value, r.top, r.right - r.left, r.bottom - r.top);
            else
                control.SetBounds(r.left, value, r.right - r.left, r.bottom - r.top);
        }
    } catch (...) {
        if (history) history->CancelMacro();
        throw;
    }
    if (history) history->EndMacro();
}

namespace editformat_detail {

// The object takes the font data as a font of its own, after its font step.
void ApplyFontWithUndo(CDSObject& object, const marvane::CmvFont& current,
                       const marvane::CmvFontData& data) {
    RecordStep(DSStepKind::Font, object, 0);
    object.SetFont(std::make_unique<marvane::CmvFont>(current.cache(), data));
    object.Invalidate();
    if (IDesignerHost* host = object.GetHost()) host->Notify(kChangeUndo, nullptr);
}

// Whether the font's face carries the style by itself: the face its description resolves to
// without the style flag is a bold (italic) face ("Arial Black"). False when no face resolves.
bool FaceIs(const marvane::CmvFont& font, DSFontFlag flag) {
    marvane::CmvFontData plain = font;
    (flag == DSFontFlag::Bold ? plain.bold : plain.italic) = false;
    try {
        const marvane::CmvFont probe(font.cache(), plain);
        const marvane::FontFace* face = probe.GetFontFace();
        if (!face) return false;
        return flag == DSFontFlag::Bold ? face->isBoldStyle() : face->isItalicStyle();
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace editformat_detail

bool GetFontFlag(const CDSObject& object, DSFontFlag flag) {
    const marvane::CmvFont* font = object.GetFont();
    if (!font) return false;
    switch (flag) {
        case DSFontFlag::Strikeout:
            return font->strikeout;
        case DSFontFlag::Underline:
            return font->underline;
        case DSFontFlag::Bold:
            return font->bold || editformat_detail::FaceIs(*font, flag);
        case DSFontFlag::Italic:
            return font->italic || editformat_detail::FaceIs(*font, flag);
    }
    return false;
}

void SetFontFlagWithUndo(CDSObject& object, DSFontFlag flag, bool on) {
    const marvane::CmvFont* font = object.GetFont();
    if (!font || GetFontFlag(object, flag) == on) return;
    marvane::CmvFontData data = *font;
    switch (flag) {
        case DSFontFlag::Strikeout:
            data.strikeout = on;
            break;
        case DSFontFlag::Underline:
            data.underline = on;
            break;
        // A face that is bold (italic) itself stays so; the flag only asks for the style.
        case DSFontFlag::Bold:
            if (!editformat_detail::FaceIs(*font, flag)) data.bold = on;
            break;
        case DSFontFlag::Italic:
            if (!editformat_detail::FaceIs(*font, flag)) data.italic = on;
            break;
    }
    editformat_detail::ApplyFontWithUndo(object, *font, data);
}

void SetFontPointWithUndo(CDSObject& object, double size) {
    const marvane::CmvFont* font = object.GetFont();
    if (!font || !(size > 0)) return;
    auto hundredths = [](double points) { return static_cast<int64_t>(points * 100 + 0.5); };
    if (hundredths(size) == hundredths(font->size)) return;
    marvane::CmvFontData data = *font;
    data.size = size;
    editformat_detail::ApplyFontWithUndo(object, *font, data);
}

void MoveToBackWithUndo(CDSControl& control) {
    editformat_detail::MoveInCellWithUndo(control, true);
}

void MoveToFrontWithUndo(CDSControl& control) {
    editformat_detail::MoveInCellWithUndo(control, false);
}

}  // namespace vexil
