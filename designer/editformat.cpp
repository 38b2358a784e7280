/*
 * Carries out the designer's formatting commands on controls, cells, sections and reports so that
 * each can be undone. The usual path is to return early when nothing would change, record the old
 * state, change the object, and then redraw and tell the host. Commands on a list of objects wrap
 * this in one macro through RunInUndoMacro, so a single undo takes back the whole command. The
 * recording has to come before the change, except for the stacking order, where the step is taken
 * after the move. The query functions for fonts and alignment work on the same values that the
 * commands compare against.
 */
#include <algorithm>
#include <cstdint>

#include "core/fonts.h"
#include "designer/editops.h"
#include "designer/model/cellbase.h"
#include "designer/model/cells.h"
#include "designer/model/controls.h"
#include "designer/model/detailgrid.h"
#include "designer/model/freegrid.h"
#include "designer/model/graphicboxes.h"
#include "designer/model/host.h"
#include "designer/model/properties.h"
#include "designer/model/recordset.h"
#include "designer/model/report.h"
#include "designer/model/sections.h"
#include "designer/model/textboxes.h"
#include "designer/model/undo.h"
#include "engine/model/values/enums.h"

namespace vexil {

// Every BeginMacro is matched by exactly one EndMacro or CancelMacro, also when the body throws,
// and the exception goes on to the caller. Without a history the body still runs, just without a
// macro around it.
void RunInUndoMacro(CUndoManager* history, bool notify, void (*body)(void*), void* context) {
    if (!history) {
        body(context);
        return;
    }
    history->BeginMacro(notify);
    try {
        body(context);
    } catch (...) {
        history->CancelMacro();
        throw;
    }
    history->EndMacro();
}

// A locked control is passed over silently. Callers that move several controls rely on this and do
// not test the lock first.
void SetObjectRectWithUndo(CDSControl& control, const VXRect& rect) {
    if (control.IsLayoutLocked()) return;
    // Taken while the control still has its old bounds; after SetBounds it would record the new
    // ones.
    control.RecordBoundsStep();
    // SetBounds takes a position and a size, so right and bottom are turned into width and height.
    control.SetBounds(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
    if (IDesignerHost* host = control.GetHost()) host->Notify(kChangeUndo, nullptr);
}

namespace editformat_detail {

// The controls among the objects.
std::vector<CDSControl*> ControlsOf(const std::vector<CDSObject*>& objects) {
    // The order of the objects is kept, which matters to AlignControlsWithUndo: the first control
    // is its anchor.
    std::vector<CDSControl*> controls;
    controls.reserve(objects.size());
    for (CDSObject* o : objects)
        if (auto* control = dynamic_cast<CDSControl*>(o)) controls.push_back(control);
    return controls;
}

// The rectangle `r` aligned or sized to `a` by the action.
VXRect AlignedRect(const VXRect& a, VXRect r, int32_t action) {
    // Size is measured before anything changes, so the moves keep it. With a.left 100, action 501
    // takes a rectangle from 30..80 to 100..150.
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
            // Centres by halving what is left over: for an anchor 100..200 and a width of 40, (300
            // - 40) / 2 gives 130..170. The sum is formed in 64 bits because two large coordinates
            // could overflow 32.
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
            // The sizing actions keep left and top in place and move the right or bottom edge
            // alone.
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
            // An action outside the list leaves the rectangle as it is, so the caller sees no
            // difference and records nothing.
            break;
    }
    return r;
}

}  // namespace editformat_detail

void AlignControlsWithUndo(const std::vector<CDSObject*>& objects, int32_t action) {
    std::vector<CDSControl*> controls = editformat_detail::ControlsOf(objects);
    if (controls.empty()) return;
    // Copied before the loop starts. The first control compared with itself gives its own
    // rectangle, so it stays put while the others follow it.
    const VXRect anchor = controls.front()->GetRect();
    RunInUndoMacro(controls.front()->GetUndoManager(), true, [&] {
        for (CDSControl* control : controls) {
            const VXRect r = control->GetRect();
            const VXRect target = editformat_detail::AlignedRect(anchor, r, action);
            // Comparing first keeps controls that already fit from adding empty steps to the
            // macro.
            if (target.left != r.left || target.top != r.top || target.right != r.right ||
                target.bottom != r.bottom)
                SetObjectRectWithUndo(*control, target);
        }
    });
}

namespace editformat_detail {

void MoveInCellWithUndo(CDSControl& control, bool toBack) {
    // Position 0 is the back of the cell and the last index the front. SetObjectOrderWithUndo
    // handles the lock and a control already in place.
    const CDSCellRoot& cell = control.GetCell();
    SetObjectOrderWithUndo(control, toBack ? 0 : static_cast<int32_t>(cell.GetControlCount()) - 1);
}

}  // namespace editformat_detail

namespace editformat_detail {

// One axis of a control's rectangle: its start (left or top) and length (width or height).
struct Span {
    // 64 bits wide, so that differences and sums of 32-bit coordinates cannot overflow on the way.
    int64_t start, length;
};

Span SpanOf(const CDSControl& control, bool horizontal) {
    const VXRect r = control.GetRect();
    return horizontal ? Span{r.left, int64_t{r.right} - r.left}
                      : Span{r.top, int64_t{r.bottom} - r.top};
}

// Narrows a computed start back to a coordinate; a value out of range stops at the limit instead
// of wrapping round.
int32_t ClampToInt32(int64_t value) {
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

}  // namespace editformat_detail

// Spaces controls along one axis: 515 to 518 work on left and width, the other actions on top and
// height. The controls are sorted by position and the first one stays where it is as the fixed
// point.
void SpaceControlsWithUndo(const std::vector<CDSObject*>& objects, int32_t action) {
    using namespace editformat_detail;
    const bool horizontal = action >= 515 && action <= 518;
    std::vector<CDSControl*> controls = ControlsOf(objects);
    // One control has no neighbour to be spaced from, and n - 1 below would be a division by zero.
    if (controls.size() < 2) return;
    // The spacing works on neighbours by position, not by order of selection. Being stable, the
    // sort leaves controls with the same start in the order they were selected.
    std::stable_sort(controls.begin(), controls.end(), [&](CDSControl* a, CDSControl* b) {
        return SpanOf(*a, horizontal).start < SpanOf(*b, horizontal).start;
    });
    const CDSReport& report = controls.front()->GetReport();
    const double factor =
        horizontal ? report.GetUnitFactors().horizontal : report.GetUnitFactors().vertical;
    const int32_t divisions = horizontal ? report.GridColsPerUnit : report.GridRowsPerUnit;
    // One grid step, rounded to the nearest whole number: a factor of 100 with 8 divisions gives
    // 12.5 and so 13. Without divisions the step is 0, and the actions that widen or narrow the
    // gaps move nothing.
    const int64_t step = divisions > 0 ? static_cast<int64_t>(factor / divisions + 0.5) : 0;
    const int64_t n = static_cast<int64_t>(controls.size());
    // The sum of all gaps is taken before any control moves. Overlapping controls contribute
    // negative gaps, so the sum can be below zero.
    int64_t gaps = 0;
    for (int64_t i = 1; i < n; ++i) {
        const Span before = SpanOf(*controls[static_cast<size_t>(i - 1)], horizontal);
        gaps += SpanOf(*controls[static_cast<size_t>(i)], horizontal).start -
                (before.start + before.length);
    }
    RunInUndoMacro(controls.front()->GetUndoManager(), true, [&] {
        for (int64_t i = 1; i < n; ++i) {
            CDSControl& control = *controls[static_cast<size_t>(i)];
            const Span own = SpanOf(control, horizontal);
            // Read again on every pass, because the previous control may just have been moved; its
            // new end is what this one is placed against.
            const Span before = SpanOf(*controls[static_cast<size_t>(i - 1)], horizontal);
            int64_t start = own.start;
            switch (action) {
                case 512:
                case 515:
                    // Taking the difference of two running quotients spreads the remainder. Gaps
                    // of 10 over 4 controls become 3, 3 and 4, which add up to 10 again, so the
                    // last control keeps its place when none is locked. Dividing once would lose
                    // the remainder.
                    start = before.start + before.length + gaps * i / (n - 1) -
                            gaps * (i - 1) / (n - 1);
                    break;
                case 513:
                case 516:
                    // The offset grows with the index: the second control moves one step, the
                    // third two, so each gap widens by one step.
                    start = own.start + step * i;
                    break;
                case 514:
                case 517:
                    // The mirror image of the case above: each gap shrinks by one step, and
                    // controls may come to overlap.
                    start = own.start - step * i;
                    break;
                default:
                    // Closes the gap completely, so each control starts where the one before it
                    // ends.
                    start = before.start + before.length;
                    break;  // 518, 519
            }
            const int32_t value = ClampToInt32(start);
            // A locked control stays, and the next one is then measured from where it actually
            // stands.
            if (value == own.start || control.IsLayoutLocked()) continue;
            control.RecordBoundsStep();
            // Only the start on the chosen axis changes; the other coordinate and both sizes are
            // passed back as they were.
            const VXRect r = control.GetRect();
            if (horizontal)
                control.SetBounds(value, r.top, r.right - r.left, r.bottom - r.top);
            else
                control.SetBounds(r.left, value, r.right - r.left, r.bottom - r.top);
        }
    });
}

namespace editformat_detail {

// The object takes the font data as a font of its own, after its font step.
void ApplyFontWithUndo(CDSObject& object, const marvane::CmvFont& current,
                       const marvane::CmvFontData& data) {
    // The new font is built on the same cache as the current one and handed over with its
    // ownership.
    ApplyObjectFontWithUndo(object, std::make_unique<marvane::CmvFont>(current.cache(), data));
}

// Whether the font's face carries the style by itself: the face its description resolves to
// without the style flag is a bold (italic) face ("Arial Black"). False when no face resolves.
bool FaceIs(const marvane::CmvFont& font, DSFontFlag flag) {
    // Works on a copy of the font's data, so clearing the flag for the probe does not touch the
    // object's font.
    marvane::CmvFontData plain = font;
    (flag == DSFontFlag::Bold ? plain.bold : plain.italic) = false;
    try {
        const marvane::CmvFont probe(font.cache(), plain);
        const marvane::FontFace* face = probe.GetFontFace();
        if (!face) return false;
        return flag == DSFontFlag::Bold ? face->isBoldStyle() : face->isItalicStyle();
    } catch (const std::exception&) {
        // A probe that fails counts as "not by itself", so asking for a flag does not fail because
        // of a face that cannot be resolved.
        return false;
    }
}

}  // namespace editformat_detail

// Bold and italic are true for either reason, the flag or the face. Strikeout and underline come
// from the flag alone, and an object without a font answers false.
bool GetFontFlag(const CDSObject& object, DSFontFlag flag) {
    const marvane::CmvFont* font = object.GetFont();
    if (!font) return false;
    switch (flag) {
        case DSFontFlag::Strikeout:
            return font->strikeout;
        case DSFontFlag::Underline:
            return font->underline;
        case DSFontFlag::Bold:
            // The flag is tested first, so the font probe is made only when the flag is off.
            return font->bold || editformat_detail::FaceIs(*font, flag);
        case DSFontFlag::Italic:
            return font->italic || editformat_detail::FaceIs(*font, flag);
    }
    return false;
}

void SetFontFlagWithUndo(CDSObject& object, DSFontFlag flag, bool on) {
    const marvane::CmvFont* font = object.GetFont();
    // Compared with the shown style, not the stored flag: switching bold on for a face that is
    // already bold ends here without a step.
    if (!font || GetFontFlag(object, flag) == on) return;
    // The change is made in a copy, as the object's own font is const here and is replaced as a
    // whole.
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

void SetFontNameWithUndo(CDSObject& object, const std::u16string& name) {
    const marvane::CmvFont* font = object.GetFont();
    // The names are compared exactly, so a different spelling in upper or lower case counts as a
    // change.
    if (!font || font->faceName == name) return;
    marvane::CmvFontData data = *font;
    data.faceName = name;
    editformat_detail::ApplyFontWithUndo(object, *font, data);
}

void SetFontPointWithUndo(CDSObject& object, double size) {
    const marvane::CmvFont* font = object.GetFont();
    // Written as a negation so that NaN is refused along with zero and negative sizes.
    if (!font || !(size > 0)) return;
    // Sizes count as equal when they round to the same hundredth of a point: 12.004 and 12 both
    // give 1200, so no step is made for a difference that small.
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

void SetObjectOrderWithUndo(CDSControl& control, int32_t position) {
    if (control.IsLayoutLocked()) return;
    CDSCellRoot& cell = control.GetCell();
    const int32_t from = cell.GetControlIndex(control);
    const int32_t last = static_cast<int32_t>(cell.GetControlCount()) - 1;
    // Positions out of range go to the nearest end: 9 in a cell of three controls becomes 2. The
    // inner max keeps the upper limit from falling below the lower one, which clamp does not
    // allow.
    const int32_t to = std::clamp(position, 0, std::max(0, last));
    // A negative index means the cell does not hold the control, and there would be no former
    // place to record.
    if (from < 0 || from == to) return;
    control.MoveToPosition(to);
    // The step keeps the former place and finds the control at its new one.
    RecordStep(DSStepKind::Order, control, from);
}

// ---- Value changes of one object ----------------------------------------------------------------

void SetTextWithUndo(CDSMemoBox& box, const std::u16string& text) {
    if (box.Text == text) return;
    // Recorded while the box still has the old text, which is what undo has to bring back.
    box.AddPropertyMemento(kRefreshRedraw, 0);
    box.SetText(text);
    // The stored layout was made for the old text and would otherwise still be drawn.
    box.DiscardTextLayoutAndInvalidate();
    box.NotifyHost(kChangeUndo, nullptr);
}

void SetTextWithUndo(CDSColumnTitleCell& cell, const std::u16string& text) {
    // A free cell is treated as having no text box, so it ends here like a cell whose box is not a
    // memo box.
    auto* box = cell.FreeCell ? nullptr : dynamic_cast<CDSMemoBox*>(cell.GetContentBox());
    if (!box) return;
    // The cell with its box, so that undo gives the text back with the box's layout.
    cell.AddPropertyMemento(kRefreshRedraw, 1);
    if (box->Text != text) {
        box->SetText(text);
        box->DiscardTextLayoutAndInvalidate();
    }
    cell.NotifyHost(kChangeUndo, nullptr);
}

void SetDataFieldWithUndo(CDSControl& box, const std::u16string& name) {
    // A control without a field binding cannot take a field name, and setting the same name again
    // would only add an empty step.
    if (!box.GetDataFieldBinding() || box.GetAttachedFieldName() == name) return;
    // Stands before the memento, so if it throws for a name, neither a step nor a change is left
    // behind.
    CheckFieldName(box, name);
    box.AddPropertyMemento(kRefreshRedraw, 0);
    box.SetDataField(name);
    box.Invalidate();
    box.NotifyHost(kChangeUndo, nullptr);
}

void SetDataFieldWithUndo(CDSColumnContentCell& cell, const std::u16string& name) {
    auto* recordset = dynamic_cast<CDSRecordset*>(cell.GetGrid().GetRecordset());
    CDSTextBox* box = cell.FreeCell ? nullptr : cell.GetContentBox();
    if (!recordset || !box || !box->GetDataFieldBinding()) return;
    // The name has to exist in the grid's recordset; for an unknown one the cell stays as it was
    // and nothing is recorded.
    const int32_t index = recordset->IndexOfFieldName(name);
    if (index < 0) return;
    const CDSField& field = recordset->GetField(static_cast<size_t>(index));
    // One memento of the cell together with its box covers both changes below, so a single undo
    // returns the field and the alignment.
    cell.AddPropertyMemento(kRefreshRedraw, 1);
    // Uses the recordset's own name for the field instead of the text passed in.
    box->SetDataField(field.GetName());
    // The alignment follows the kind of data: numbers to the right, everything else to the left.
    // It replaces an alignment set earlier by hand.
    box->SetTextAlign(field.IsNumeric() ? vxtaMiddleRight : vxtaMiddleLeft);
    cell.Invalidate();
    cell.NotifyHost(kChangeUndo, nullptr);
}

void SetPictureWithUndo(CDSPictureBox& box, const CvxPicture* picture) {
    // There is no comparison with the present picture, so each call records a step.
    box.AddPropertyMemento(kRefreshRedraw, 0);
    box.SetPicture(picture);
    box.NotifyHost(kChangeUndo, nullptr);
    box.Invalidate();
}

void SetSectionHeightWithUndo(CDSSection& section, int32_t height) {
    if (section.IsLayoutLocked()) return;
    RecordStep(DSStepKind::SectionHeight, section);
    // A negative height becomes 0, so dragging an edge past the top of the section cannot turn it
    // inside out.
    section.SetHeight(std::max(0, height));
    section.NotifyHost(kChangeUndo, nullptr);
}

// Returns the colour the object had before. When the object already has the colour, or is of a
// kind without a back colour here, nothing is recorded and the result equals `color`.
uint32_t SetBackColorWithUndo(CDSObject& object, uint32_t color) {
    const int32_t kind = object.GetObjectType();
    // Points at the colour inside the object, chosen by the type number and confirmed by the cast.
    // A type number that does not match the class leaves it null, and the function ends below
    // without a change.
    uint32_t* member = nullptr;
    if (kind == 1) {
        if (auto* report = dynamic_cast<CDSReport*>(&object)) member = &report->BackColor;
    } else if ((kind >= 2 && kind <= 5) || kind == 12 || kind == 13 || kind == 15 || kind == 16) {
        if (auto* section = dynamic_cast<CDSSection*>(&object)) member = &section->BackColor;
    } else if (kind == 6) {
        if (auto* control = dynamic_cast<CDSControl*>(&object)) member = &control->BackColor;
    } else if (kind == 8) {
        if (auto* grid = dynamic_cast<CDSDetailGrid*>(&object)) member = &grid->BackColor;
    } else if (kind == 10 || kind == 11) {
        if (auto* cell = dynamic_cast<CDSCellBase*>(&object)) member = &cell->BackColor;
    }
    if (!member || *member == color) return member ? *member : color;
    // Kept because the member is overwritten before the section passes its colour on, and because
    // the caller gets it back.
    const uint32_t previous = *member;
    CUndoManager* history = object.GetUndoManager();
    // A band's cells of its colour follow it: their steps go with the band's.
    DSUndoMacroScope macro(history, false);
    object.AddPropertyMemento(kRefreshRedraw, 0);
    // A band with two white cells and one yellow turning from white to blue records the two white
    // ones and leaves the yellow one out. This has to happen before the colour is passed on, or
    // the cells would be saved with the new one.
    if (auto* band = dynamic_cast<CDSMultiCellSection*>(&object))
        for (int32_t i = 0; i < band->GetCellCount(); ++i)
            if (auto* cell = dynamic_cast<CDSCellBase*>(band->GetCell(i));
                cell && cell->BackColor == previous)
                cell->AddPropertyMemento(kRefreshRedraw, 0);
    *member = color;
    // Sections hand their colour on to what follows them, while other controls just react to the
    // change themselves.
    if (auto* section = dynamic_cast<CDSSection*>(&object)) {
        if (history) history->SetPreviousBackColor(previous);
        section->PropagateBackColor();
    } else if (auto* control = dynamic_cast<CDSControl*>(&object)) {
        control->OnBackColorChanged();
    }
    // The report's colour shows across the whole designer, so everything is repainted; other
    // objects redraw their own area.
    if (kind == 1) {
        if (IDesignerHost* host = object.GetHost()) host->RepaintDesigner();
    } else {
        object.Invalidate();
    }
    object.NotifyHost(kChangeUndo, nullptr);
    return previous;
}

// A control carries the text colour itself, whereas a cell keeps it in its content box. Objects of
// other classes return without notifying the host.
void SetForeColorWithUndo(CDSObject& object, uint32_t color) {
    if (auto* control = dynamic_cast<CDSControl*>(&object)) {
        if (control->ForeColor == color) return;
        control->AddPropertyMemento(kRefreshRedraw, 0);
        control->ForeColor = color;
        control->Invalidate();
    } else if (auto* cell = dynamic_cast<CDSCellBase*>(&object)) {
        // A free cell is treated as having no text of its own to colour, and nothing is recorded
        // for it.
        CDSTextBox* box = cell->FreeCell ? nullptr : cell->GetContentBox();
        if (!box || box->ForeColor == color) return;
        // The colour belongs to the box, so the memento of the cell has to include it.
        cell->AddPropertyMemento(kRefreshRedraw, 1);
        box->ForeColor = color;
        box->DiscardTextLayout();
        cell->Invalidate();
    } else {
        return;
    }
    object.NotifyHost(kChangeUndo, nullptr);
}

namespace editformat_detail {

// The control's rectangle moved to the grid by `snap` (a cell's snapping), as one step; nothing
// when it stays where it is.
void SnapWithUndo(CDSControl& control, void (CDSCellRoot::*snap)(CDSControl&)) {
    if (control.IsLayoutLocked()) return;
    // Kept to tell afterwards whether the snapping moved or resized anything, as the cell's method
    // gives no answer.
    const VXRect before = control.GetRect();
    CUndoManager* history = control.GetUndoManager();
    // The step is taken before the change; the macro drops it when nothing moved.
    if (history) history->BeginMacro(false);
    try {
        control.RecordBoundsStep();
        (control.GetCell().*snap)(control);
        const VXRect after = control.GetRect();
        // All four edges are compared, because one of the two snapping methods may change the size
        // and leave the position alone.
        if (after.left == before.left && after.top == before.top && after.right == before.right &&
            after.bottom == before.bottom) {
            if (history) history->CancelMacro();
            return;
        }
    } catch (...) {
        // Closes the macro on failure as well; left open, it would swallow the steps of later
        // commands.
        if (history) history->CancelMacro();
        throw;
    }
    if (history) history->EndMacro();
    // Reached only when the rectangle really changed, so the host is not told about a snap without
    // effect.
    control.NotifyHost(kChangeUndo, nullptr);
}

}  // namespace editformat_detail

// This and the next function differ only in the cell method they hand to SnapWithUndo; the lock,
// the step and the check for movement are shared.
void SnapControlToGridWithUndo(CDSControl& control) {
    editformat_detail::SnapWithUndo(control, &CDSCellRoot::SnapControlToGrid);
}

void SizeControlToGridWithUndo(CDSControl& control) {
    editformat_detail::SnapWithUndo(control, &CDSCellRoot::SnapControlRectToGrid);
}

// ---- Text alignment -----------------------------------------------------------------------------

namespace editformat_detail {

// The two masks have no bit in common, so one half of an alignment can be replaced without
// disturbing the other.
constexpr int32_t kHorizontalAlignMask = 0x87;
constexpr int32_t kVerticalAlignMask = 0x70;

// The first object speaks for the selection. An empty one answers 1, the type number of the
// report, so callers that care test for emptiness themselves.
int32_t SelectionKind(const std::vector<CDSObject*>& objects) {
    return objects.empty() ? 1 : objects.front()->GetObjectType();
}

// The text box whose alignment the object shows: a text control, or a text cell's box; null
// for a free cell and objects without text.
CDSTextBox* AlignedBox(CDSObject& object) {
    // Cells are tested first because a cell's text lies in its content box and not in the cell
    // object.
    if (auto* cell = dynamic_cast<CDSCellBase*>(&object))
        return cell->FreeCell ? nullptr : cell->GetContentBox();
    return dynamic_cast<CDSTextBox*>(&object);
}

int32_t CurrentAlign(CDSObject& object) {
    if (CDSTextBox* box = AlignedBox(object)) return box->GetShownTextAlign();
    return vxtaMiddleLeft;  // a free cell
}

// Gives every object the alignment `value(current)` where it differs, one undo step.
template <class Value>
void ApplyAlignWithUndo(const std::vector<CDSObject*>& objects, Value value) {
    // Objects without an aligned text box are skipped, so a mixed list is allowed here;
    // CanSetTextAlign is the stricter test.
    if (objects.empty()) return;
    RunInUndoMacro(objects.front()->GetUndoManager(), true, [&] {
        // Walks over a copy, so the loop stays valid if the caller's list changes while objects
        // are being altered.
        for (CDSObject* o : std::vector<CDSObject*>(objects)) {
            CDSTextBox* box = AlignedBox(*o);
            if (!box) continue;
            const int32_t current = box->GetShownTextAlign();
            const int32_t align = value(current);
            if (align == current) continue;
            // The step carries the former alignment and is filed under the object itself, which
            // for a cell is the cell and not its box.
            RecordStep(DSStepKind::TextAlign, *o, current);
            box->SetTextAlign(align);
            o->Invalidate();
        }
    });
}

}  // namespace editformat_detail

// The first object's kind picks the test, and every object then has to pass it: a text box next to
// a cell gives false whichever comes first. A single free cell among the cells is enough to
// refuse.
bool CanSetTextAlign(const std::vector<CDSObject*>& objects) {
    const int32_t kind = editformat_detail::SelectionKind(objects);
    if (objects.empty()) return false;
    if (kind == 6)
        return std::all_of(objects.begin(), objects.end(),
                           [](CDSObject* o) { return dynamic_cast<CDSTextBox*>(o) != nullptr; });
    if (kind == 10 || kind == 11 || kind == 52)
        return std::all_of(objects.begin(), objects.end(), [](CDSObject* o) {
            auto* cell = dynamic_cast<CDSCellBase*>(o);
            return cell && !cell->FreeCell;
        });
    return false;
}

// Answers -1 when the selection cannot be aligned. Otherwise the first object's alignment is
// given, even if the others differ.
int32_t GetSelectionTextAlign(const std::vector<CDSObject*>& objects) {
    if (!CanSetTextAlign(objects)) return -1;
    return editformat_detail::CurrentAlign(*objects.front());
}

bool AllSelectedAreMemoBoxes(const std::vector<CDSObject*>& objects) {
    return !objects.empty() && editformat_detail::SelectionKind(objects) == 6 &&
           std::all_of(objects.begin(), objects.end(),
                       [](CDSObject* o) { return dynamic_cast<CDSMemoBox*>(o) != nullptr; });
}

// Like the alignment query, this gives -1 for an unsuitable selection and otherwise the first
// box's value.
int32_t GetSelectionTextOrientation(const std::vector<CDSObject*>& objects) {
    if (!AllSelectedAreMemoBoxes(objects)) return -1;
    // The static cast relies on the test above, which has proved that each object is a memo box
    // and that there is at least one.
    return static_cast<CDSMemoBox*>(objects.front())->TextFormat.GetTextOrientation();
}

// The current value is ignored: both halves of the alignment are replaced at once.
void ApplyTextAlignWithUndo(const std::vector<CDSObject*>& objects, int32_t align) {
    editformat_detail::ApplyAlignWithUndo(objects, [align](int32_t) { return align; });
}

void ApplyTextAlignPartWithUndo(const std::vector<CDSObject*>& objects, int32_t bits) {
    using namespace editformat_detail;
    // A vertical value keeps the horizontal half and the other way round.
    const int32_t keep = (bits & kVerticalAlignMask) ? kHorizontalAlignMask : kVerticalAlignMask;
    // With a current value of 0x12, bits 0x20 keep 0x12 & 0x87 = 0x02 and give 0x22, while bits
    // 0x04 keep 0x10 and give 0x14.
    ApplyAlignWithUndo(objects, [bits, keep](int32_t current) { return bits | (current & keep); });
}

// Other objects in the list are skipped, and boxes that already have the orientation add no step.
void ApplyTextOrientationWithUndo(const std::vector<CDSObject*>& objects, int32_t orientation) {
    if (objects.empty()) return;
    RunInUndoMacro(objects.front()->GetUndoManager(), true, [&] {
        // Copied for the same reason as in the alignment loop: the caller's list may change during
        // the edits.
        for (CDSObject* o : std::vector<CDSObject*>(objects)) {
            auto* box = dynamic_cast<CDSMemoBox*>(o);
            if (!box || box->TextFormat.GetTextOrientation() == orientation) continue;
            box->AddPropertyMemento(kRefreshRedraw, 0);
            box->TextFormat.SetTextOrientation(orientation);
            box->DiscardTextLayoutAndInvalidate();
        }
    });
}

}  // namespace vexil
