/*
 * Keeps the design-side state of a grid cell, which is either a text cell, whose first control is
 * a text box filling it, or a free cell holding independent controls. FreeCell decides between the
 * two, and GetContentBox turns that into a null test that the copying and property code relies on.
 * Values come in from an engine cell, are edited through the property functions near the end,
 * which have an undo step recorded before they write, and go back out to an engine cell.
 * SetCellRect keeps room for the border or grid lines outside the cell's rectangle, GetOuterRect
 * adds that room back, and Paint draws into it.
 */
#include "designer/model/cellbase.h"

#include <algorithm>
#include <cmath>

#include "core/exceptions.h"
#include "core/fonts.h"
#include "core/report.h"
#include "designer/model/controldraw.h"
#include "designer/model/controls.h"
#include "designer/model/properties.h"
#include "designer/model/report.h"
#include "designer/model/sections.h"
#include "designer/model/textboxes.h"
#include "designer/model/undo.h"
#include "engine/model/controls/cell.h"
#include "engine/model/controls/controltypes.h"
#include "engine/model/values/enumnames.h"
#include "engine/model/values/enums.h"
#include "render/graphics/graphics.h"

namespace vexil {

namespace cellbase_detail {

constexpr int kTextMakeFreeCell = 26075;
// The selection frame: seven window pixels.
constexpr int kFrameWidth = 7;

// Does not return, so a value check that ends here stops the write before an undo step is recorded
// or the box is touched.
[[noreturn]] void Invalid() {
    RefuseInvalidValue();
}

int32_t Units(double pixels) {
    return PixelsToDesignUnits(pixels);
}

// Checked downcast for the two copy directions: a wrong engine object raises an exception instead
// of being read as a cell. Both callers run the base class copy first, so the general object
// values have been copied by the time this can throw.
CVXCellBase& EngineCell(CVXObject& engine) {
    auto* cell = dynamic_cast<CVXCellBase*>(&engine);
    if (!cell)
        throw marvane::CvxException(u"A design cell was given an engine object that is no cell.");
    return *cell;
}

CVXPen EnginePen(const DSPen& pen) {
    CVXPen p;
    CopyPenToEngine(pen, p);
    return p;
}

// Sets width and colour and leaves the style at a new pen's default; DrawOverlay changes the style
// afterwards on its own copy.
CVXPen SolidPen(double width, uint32_t colour) {
    CVXPen p;
    p.Width = width;
    p.Color = colour;
    return p;
}

}  // namespace cellbase_detail

CDSCellBase::CDSCellBase(CDSSection& section, int32_t cellKind, int32_t imageIndex)
    : CDSCellRoot(section, cellKind, imageIndex) {
    // A new cell starts with the section's background as a copy, so changing the section's colour
    // later does not reach the cell. The BackColor property compares the two to decide whether the
    // value is the default.
    BackColor = section.BackColor;
    Border.ownerKind = 1;
    // The bits are 1 left, 2 top, 4 right and 8 bottom, as BorderInsets reads them, so 12 stands
    // for right plus bottom, the two sides where plain grid lines run too.
    Border.styles = 12;
}

CDSCellBase::~CDSCellBase() = default;

// The text box of a text cell. Null for a free cell even when its first control is a text box,
// null for a cell without controls, and null when the first control is of another kind; callers
// must test it.
CDSTextBox* CDSCellBase::GetContentBox() const {
    if (FreeCell || controls_.empty()) return nullptr;
    return dynamic_cast<CDSTextBox*>(controls_.front().get());
}

namespace cellbase_detail {

// The controls that take their font from the cell lay their texts out again.
void DiscardInheritedLayouts(CDSCellRoot& cell) {
    for (size_t i = 0; i < cell.GetControlCount(); ++i) {
        CDSControl& c = cell.GetControl(i);
        // A box with its own font is left alone, because a change of the cell's font does not
        // alter how its text is measured.
        if (auto* box = dynamic_cast<CDSTextBox*>(&c); box && !box->GetOwnFont())
            box->DiscardTextLayout();
    }
}

}  // namespace cellbase_detail

// Takes ownership of the font; null returns the cell to the section's font. The font is put in
// place before the layouts are dropped, so a box that lays out again finds the new one. No undo
// step is recorded here.
void CDSCellBase::SetFont(std::unique_ptr<marvane::CmvFont> font) {
    font_ = std::move(font);
    cellbase_detail::DiscardInheritedLayouts(*this);
}

// Hands the cell's own font to the caller, who then owns it; the result is null when the cell had
// none. From here on GetCellFont falls back to the section's font, so the inheriting boxes lose
// their layouts here too.
std::unique_ptr<marvane::CmvFont> CDSCellBase::DetachFont() {
    std::unique_ptr<marvane::CmvFont> font = std::move(font_);
    cellbase_detail::DiscardInheritedLayouts(*this);
    return font;
}

// The result stays owned by the cell or comes from the section, so it must not be kept across
// SetFont or DetachFont. Callers in the property code allow for null.
const marvane::CmvFont* CDSCellBase::GetCellFont() const {
    return font_ ? font_.get() : GetSection().GetEffectiveFont();
}

// Null when the section is not of the window kind.
CDSWinSection* CDSCellBase::GetSectionWindow() const {
    return dynamic_cast<CDSWinSection*>(&GetSection());
}

void CDSCellBase::NotifyChanged() {
    CDSCellRoot::NotifyChanged();
    Relayout();
}

// Writes the flag in both places, because GetGrowth reads the box while there is one and the
// cell's own flag otherwise. It records no undo step.
void CDSCellBase::EnableCanGrow() {
    CanGrow = true;
    if (CDSTextBox* box = GetContentBox()) box->CanGrow = true;
}

// ---- Free cells and text cells ------------------------------------------------------------------

void CDSCellBase::TrimControls(size_t keep) {
    while (controls_.size() > keep) controls_.back()->DeselectAndDelete();
}

// Makes the first control a memo box and gives it the standing of a content box. An existing memo
// box is reused with its text, while its dock, back style and alignment are set again. It does not
// look at controls after the first, so ReduceToSingleControl trims those beforehand.
void CDSCellBase::EnsureContentBox() {
    if (controls_.empty() || controls_.front()->GetControlType() != vxctMemoBox) {
        // The old controls must go first: the cast below takes the front control, and the new memo
        // box is at the front only in an empty list.
        TrimControls(0);
        CreateControl(vxctMemoBox);
    }
    auto& box = static_cast<CDSTextBox&>(*controls_.front());
    box.Dock = vxdsFill;
    box.BackStyle = vxbkTransparent;
    box.SetTextAlign(vxtaMiddleLeft);
}

// Brings the controls in line with FreeCell, which the caller has already switched. Turning into a
// text cell keeps the first control when it is a memo box: memo, image, line becomes memo. With
// image, memo the image survives the trim, then EnsureContentBox replaces it by a new memo box,
// and the old memo is gone.
void CDSCellBase::ReduceToSingleControl() {
    if (FreeCell) {
        // The cell was a text cell until now, so the front control is its content box, which a
        // free cell does not keep.
        if (!controls_.empty()) controls_.front()->DeselectAndDelete();
    } else {
        TrimControls(1);
        EnsureContentBox();
        // The box has just been given fill docking and takes the cell's size here rather than at
        // the next change of size.
        ArrangeControls(0, 0);
    }
    NotifyHost(kChangeLayout, this);
}

// Switches the mode without an undo step; SetFreeCellValue records one before calling this. The
// flag has to change before ReduceToSingleControl, which reads it to choose what to delete.
void CDSCellBase::SetFreeCell(bool freeCell) {
    if (FreeCell == freeCell) return;
    FreeCell = freeCell;
    ReduceToSingleControl();
}

// Removes the content box too, so GetContentBox answers null afterwards, and the property getters
// report their neutral values, until a box is created or copied in.
void CDSCellBase::ResetCell() {
    ResetCellValues();
    TrimControls(0);
}

// Called before something is inserted that needs a free cell. Returns true when the cell is free
// already or the user agrees to the switch, and false, with nothing changed, when the user
// declines.
bool CDSCellBase::EnsureFreeCellForInsert() {
    if (FreeCell) return true;
    if (marvane::AskLangYesNo(cellbase_detail::kTextMakeFreeCell) != marvane::kIdYes) return false;
    // The step is recorded while the content box still exists, since the lines below delete it.
    RecordStep(DSStepKind::FreeCell, *this);
    if (!FreeCell) {
        FreeCell = true;
        if (!controls_.empty()) controls_.front()->DeselectAndDelete();
        NotifyHost(kChangeLayout, this);
    }
    return true;
}

// With testOnly set it just answers whether the node would be accepted, leaving the cell and the
// selection as they are. Otherwise the node is applied and the cell is selected without extending
// the selection.
bool CDSCellBase::TakeDataNode(CDSObject& node, bool testOnly) {
    if (!CanTakeDataNode(node.GetDragKind())) return false;
    if (!testOnly) {
        ApplyDataNode(node);
        Select(false);
    }
    return true;
}

// ---- Copy in and out ----------------------------------------------------------------------------

void CDSCellBase::CopyFromEngine(CVXObject& engine, int32_t copyScope) {
    CDSObject::CopyFromEngine(engine, copyScope);
    CVXCellBase& cell = cellbase_detail::EngineCell(engine);
    // FreeCell is read early because the copying of the controls and the arranging at the end
    // depend on it.
    FreeCell = cell.GetFreeCell();
    CanGrow = cell.GetCanGrow();
    CanShrink = cell.GetCanShrink();
    GetReport().CopyFontFromEngine(cell.Font, font_);
    BackColor = cell.BackColor;
    BorderCustom = cell.BorderCustom;
    // The engine makes the border on first use; read without one, it has the new border's
    // values (the engine cell is not changed by reading it).
    if (const CVXBorder* border = cell.GetBorder())
        CopyBorderRecordFromEngine(*border, Border);
    else
        CopyBorderRecordFromEngine(CVXBorder(CVXBorder::kCellBorder), Border);
    // A text cell takes its content box along in whatever scope, because the box holds values that
    // the cell shows as its own, such as text format and padding. The controls of a free cell come
    // along only in scope 1.
    if (copyScope == 1 || !FreeCell) CopyControlsFromEngine(cell.Controls);
    // The content box fills the cell at once, not at the cell's next change of size.
    if (!FreeCell) ArrangeControls(0, 0);
}

void CDSCellBase::CopyToEngine(CVXObject& engine, int32_t copyScope) {
    CDSObject::CopyToEngine(engine, copyScope);
    CVXCellBase& cell = cellbase_detail::EngineCell(engine);
    cell.SetFreeCell(FreeCell);
    cell.SetCanGrow(CanGrow);
    cell.SetCanShrink(CanShrink);
    CDSReport::CopyFontToEngine(font_.get(), GetSection().GetEffectiveFont(), cell.Font);
    cell.BackColor = BackColor;
    // The comparison uses the engine cell's old flag, so it must come before the assignment below.
    // The engine border is created or dropped just when the flag really changes.
    if (BorderCustom != cell.BorderCustom) {
        if (BorderCustom)
            cell.EnsureBorder();
        else
            cell.DropBorder();
    }
    cell.BorderCustom = BorderCustom;
    // Without a custom border the design cell's border record is not written, which leaves the
    // engine cell without one after the drop above.
    if (BorderCustom) CopyBorderRecordToEngine(Border, cell.EnsureBorder());
    // The content box is saved with scope 1 whatever scope the cell was given, mirroring the copy
    // in. A text cell that has no box writes no control at all, and a free cell writes its
    // controls just in scope 1.
    if (CDSTextBox* box = GetContentBox()) {
        if (CVXControl* inner = cell.GetInnerControl()) box->SaveToEngine(*inner, 1);
    } else if (FreeCell && copyScope == 1) {
        CopyControlsToEngine(cell.Controls);
    }
}

// ---- Geometry -----------------------------------------------------------------------------------

VXRect CDSCellBase::BorderInsets() const {
    // Room one side needs, added up in pixels and converted once. With pen width 1, inner indent
    // 2, inner pen width 1 and shadow width 3, a right side that has both its outer and its inner
    // bit gets 1 + (2 + 1) + 3 = 7 pixels; the left side gets 4.
    const auto side = [this](int32_t bit, bool shadow) {
        double width = 0;
        if (Border.styles & bit) width += Border.pen.width;
        if (Border.innerStyles & bit) width += Border.innerIndent + Border.innerPen.width;
        // The shadow takes room even when the side has neither an outer nor an inner line.
        if (shadow && Border.shadow) width += Border.shadowWidth;
        return cellbase_detail::Units(width);
    };
    // Order is left, top, right, bottom. The shadow falls to the right and below, so just those
    // two sides count it.
    return {side(1, false), side(2, false), side(4, true), side(8, true)};
}

// The cell's rectangle with the room for its border or lines, the reverse of SetCellRect. The two
// must treat the insets alike, otherwise a cell would change size each time its outer rectangle is
// read and set again.
VXRect CDSCellBase::GetOuterRect() const {
    const VXRect& r = GetRect();
    if (BorderCustom) {
        const VXRect in = BorderInsets();
        return {r.left - in.left, r.top - in.top, r.right + in.right, r.bottom + in.bottom};
    }
    // Plain grid lines lie to the right and below, so left and top stay as they are; a missing
    // line takes no room.
    return {r.left, r.top,
            r.right + (HasColumnLine() ? cellbase_detail::Units(GetColumnLinePen().width) : 0),
            r.bottom + (HasRowLine() ? cellbase_detail::Units(GetRowLinePen().width) : 0)};
}

// Takes the outer place of the cell and stores the inner rectangle. With left 0, width 2560 and a
// column line that needs 256 units, the stored right edge is 2304, and GetOuterRect gives 2560
// again.
void CDSCellBase::SetCellRect(int32_t left, int32_t top, int32_t width, int32_t height,
                              bool reportSizeChange) {
    VXRect r{left, top, left + width, top + height};
    if (BorderCustom) {
        const VXRect in = BorderInsets();
        r = {left + in.left, top + in.top, left + width - in.right, top + height - in.bottom};
    } else {
        if (HasColumnLine()) r.right -= cellbase_detail::Units(GetColumnLinePen().width);
        if (HasRowLine()) r.bottom -= cellbase_detail::Units(GetRowLinePen().width);
    }
    SetRect(r, reportSizeChange);
}

// ---- Painting -----------------------------------------------------------------------------------

void CDSCellBase::Paint() {
    // The base paints first, so border and lines come out on top of it.
    CDSCellRoot::Paint();
    CvxGraphicsBase* g = GetReport().GetPaintSurface();
    if (!g) return;
    const VXRect& r = GetRect();
    using cellbase_detail::Units;
    if (BorderCustom) {
        // A border record can be switched on and still show nothing, for example with style bits
        // set but pens of zero width; then no engine border is built.
        const bool drawn = (Border.styles && Border.pen.width > 0) ||
                           (Border.innerStyles && Border.innerPen.width > 0) || Border.shadow;
        if (!drawn) return;
        // A temporary engine border carries the design values, because the drawing call takes that
        // type. It is drawn around the outer rectangle, the one that includes the room
        // BorderInsets reserved.
        CVXBorder border(CVXBorder::kCellBorder);
        CopyBorderRecordToEngine(Border, border);
        const VXRect o = GetOuterRect();
        g->DrawBorder({o.left, o.top, o.right, o.bottom}, border);
        return;
    }
    IDesignerHost* host = GetHost();
    // Colour of the thin helper edges for cells without grid lines; light grey when there is no
    // host to ask.
    const uint32_t edge = host ? host->GetEdgeColor() : 0xC0C0C0;
    // A line is drawn over the room the grid keeps for it beyond the cell.
    const auto line = [g](const DSPen& pen, uint32_t back, int32_t x1, int32_t y1, int32_t x2,
                          int32_t y2) {
        // A dashed or dotted pen leaves gaps. A solid line of the same width in the cell's
        // background colour goes underneath, so the gaps show that colour and not whatever was
        // painted there before.
        if (pen.style != vxpsSolid) {
            g->SetPen(cellbase_detail::SolidPen(pen.width, back));
            g->DrawLine(x1, y1, x2, y2);
        }
        g->SetPen(cellbase_detail::EnginePen(pen));
        g->DrawLine(x1, y1, x2, y2);
    };
    if (HasColumnLine()) {
        const DSPen pen = GetColumnLinePen();
        // The column line runs on through the height of the row line and so fills the corner
        // between the two, which the row line leaves out by ending at r.right. At the bottom edge
        // no row line is drawn, so it stops at the cell's bottom.
        const int32_t lower =
            r.bottom + (IsAtBottomEdge() ? 0 : Units(GetRowLinePen().width));
        // A stroke is centred on its coordinates, so half the width is added to place it exactly
        // in the reserved strip. A strip of 512 units gives x = r.right + 256 and covers r.right
        // to r.right + 512.
        const int32_t x = r.right + Units(pen.width) / 2;
        // At the right edge the line is not drawn, though SetCellRect has still reserved its room.
        if (!IsAtRightEdge()) line(pen, BackColor, x, r.top, x, lower);
    } else {
        g->SetPen(cellbase_detail::SolidPen(1.0, edge));
        // No room is reserved without a line, so the helper edge is drawn inside the cell, 128
        // units in. That is half of the 256 units DrawOverlay counts for a pixel at zoom 1.
        g->DrawLine(r.right - 128, r.top, r.right - 128, r.bottom);
    }
    if (HasRowLine()) {
        const DSPen pen = GetRowLinePen();
        const int32_t y = r.bottom + Units(pen.width) / 2;
        if (!IsAtBottomEdge()) line(pen, BackColor, r.left, y, r.right, y);
    } else {
        g->SetPen(cellbase_detail::SolidPen(1.0, edge));
        g->DrawLine(r.left, r.bottom - 128, r.right, r.bottom - 128);
    }
}

void CDSCellBase::DrawOverlay() {
    if (GetSelectionMark() == 0) return;
    CvxGraphicsBase* g = GetReport().GetPaintSurface();
    if (!g) return;
    // Window pixels, as the designer's windows frame a selected cell: white under a dotted
    // focus frame, seven times inward.
    const double zoom = GetReport().GetZoom();
    // One window pixel in design units, rounded: 256 at zoom 1, 128 at zoom 2, 171 at zoom 1.5. A
    // zoom of zero or less counts as 1, which avoids the division by zero. The pen widths below
    // are divided by the zoom as well, so the frame looks equally thick at every zoom.
    const auto px = static_cast<int32_t>(256 / (zoom > 0 ? zoom : 1) + 0.5);
    const DSDesignPalette& palette = GetDesignPalette();
    CVXPen white = cellbase_detail::SolidPen(1.0 / (zoom > 0 ? zoom : 1), 0xFFFFFF);
    CVXPen focus = white;
    focus.Color = palette.focus;
    focus.Style = vxpsDot;
    VXRect r = GetRect();
    // Seven nested rectangles, each one window pixel further in, which is 7 * 256 = 1792 units at
    // zoom 1. A cell too small for seven ends the loop as soon as the rectangle is empty.
    for (int i = 0; i < cellbase_detail::kFrameWidth && !RectIsEmpty(r); ++i) {
        // Half a pixel inward centres the one-pixel stroke on the pixel row it should fill.
        const RECT frame{r.left + px / 2, r.top + px / 2, r.right - px / 2, r.bottom - px / 2};
        g->SetPen(white);
        g->Rectangle(frame);
        g->StrokePath();
        g->SetPen(focus);
        g->Rectangle(frame);
        g->StrokePath();
        r = {r.left + px, r.top + px, r.right - px, r.bottom - px};
    }
}

// ---- The cell property list ---------------------------------------------------------------------

namespace cellbase_detail {

// Unchecked cast: the functions below may be given cells only, which holds as long as they are
// registered in CDSCellBase::BuildProperties.
CDSCellBase& AsCell(CDSObject& object) {
    return static_cast<CDSCellBase&>(object);
}

// Skips null entries and is false for an empty list, so the state rules below answer editable when
// nothing is selected.
template <class Pred>
bool Any(const DSObjectList& objects, Pred pred) {
    for (CDSObject* o : objects)
        if (o && pred(AsCell(*o))) return true;
    return false;
}

// A single free cell in the selection is enough to make the property not applicable to the whole
// selection, since that cell has no content box to hold the value.
int32_t FreeCellPropertyState(const DSObjectList& objects) {
    return Any(objects, [](CDSCellBase& c) { return c.FreeCell; }) ? kStateNotApplicable
                                                                   : kStateEditable;
}

// Growth settings do not apply when a free cell has exactly one control and that control fills it.
// Free cells with several controls, and text cells, keep them editable.
int32_t DockFillRule(const DSObjectList& objects) {
    return Any(objects,
               [](CDSCellBase& c) {
                   return c.FreeCell && c.GetControlCount() == 1 &&
                          c.GetControl(0).Dock == vxdsFill;
               })
               ? kStateNotApplicable
               : kStateEditable;
}

// The border details apply only when every selected cell has its custom border switched on.
int32_t BorderRule(const DSObjectList& objects) {
    return Any(objects, [](CDSCellBase& c) { return !c.BorderCustom; }) ? kStateNotApplicable
                                                                       : kStateEditable;
}

// Needs a content box with word wrap on in every selected cell.
int32_t SpanRule(const DSObjectList& objects) {
    return Any(objects,
               [](CDSCellBase& c) {
                   CDSTextBox* box = c.GetContentBox();
                   return c.FreeCell || !box || !box->TextFormat.GetWordWrap();
               })
               ? kStateNotApplicable
               : kStateEditable;
}

// A value of the content box; `Neutral` for a free cell.
template <auto Member, auto Neutral>
void GetBoxValue(CDSObject& object, typename DSMemberTraits<Member>::Value& value) {
    CDSTextBox* box = AsCell(object).GetContentBox();
    value = box ? box->*Member : Neutral;
}

// Whether the value read (`Neutral` for a free cell) is `Standard`.
template <auto Member, auto Neutral, auto Standard = Neutral>
bool IsBoxValue(CDSObject& object) {
    typename DSMemberTraits<Member>::Value value{};
    GetBoxValue<Member, Neutral>(object, value);
    return value == Standard;
}

// The write of a box value: a free cell takes none; unchanged does nothing; then the check, the
// cell's undo step, the box's value and `after`.
template <class T, class Get, class Set, class Check>
void ChangeBoxValue(const CPropertyBase& property, CDSObject& object, const T& value, Get get,
                    Set set, Check check, bool relayout) {
    CDSCellBase& cell = AsCell(object);
    CDSTextBox* box = cell.GetContentBox();
    // An unchanged value returns before the check, so writing back a value that is already held is
    // accepted even if the check would refuse it. The check in turn precedes the undo step, so a
    // refused value leaves no step behind.
    if (!box || get(*box) == value) return;
    check(value);
    RecordPropertyStep(property, cell);
    set(*box, value);
    if (relayout) box->DiscardTextLayoutAndInvalidate();
}

// Writes a plain member of the box and requests no new text layout; the text format setters
// further down pass true for that instead.
template <auto Member, class Check>
void SetBoxMember(const CPropertyBase& property, CDSObject& object,
                  const typename DSMemberTraits<Member>::Value& value, Check check) {
    using T = typename DSMemberTraits<Member>::Value;
    ChangeBoxValue(
        property, object, value, [](CDSTextBox& b) { return T(b.*Member); },
        [](CDSTextBox& b, const T& v) { b.*Member = v; }, check, false);
}

template <auto Member>
void SetBoxPlain(const CPropertyBase& property, CDSObject& object,
                 const typename DSMemberTraits<Member>::Value& value) {
    SetBoxMember<Member>(property, object, value, kNoCheck);
}

template <auto Member, const EnumTable* Table>
void SetBoxEnum(const CPropertyBase& property, CDSObject& object, const int32_t& value) {
    SetBoxMember<Member>(property, object, value, [](int32_t v) { CheckEnumValue(Table, v); });
}

template <auto Member>
void SetBoxPadding(const CPropertyBase& property, CDSObject& object, const int32_t& value) {
    SetBoxMember<Member>(property, object, value, [](int32_t v) {
        // Both limits are allowed: 0 and 10000 pass, -1 and 10001 are refused.
        if (v < 0 || v > 10000) Invalid();
    });
}

// ---- The text format of the box
template <uint8_t Bit>
void GetOption(CDSObject& object, bool& value) {
    CDSTextBox* box = AsCell(object).GetContentBox();
    value = box && (box->TextFormat.OptionBits & Bit) != 0;
}

// Changes one bit and keeps the others: with bits 5, switching on bit 2 gives 7, and switching it
// off again gives 5. The arithmetic runs in int, hence the cast back to uint8_t.
template <uint8_t Bit>
void SetOption(const CPropertyBase& property, CDSObject& object, const bool& value) {
    ChangeBoxValue(
        property, object, value,
        [](CDSTextBox& b) { return (b.TextFormat.OptionBits & Bit) != 0; },
        [](CDSTextBox& b, bool on) {
            const uint8_t bits = b.TextFormat.OptionBits;
            b.TextFormat.SetOptionBits(static_cast<uint8_t>(on ? bits | Bit : bits & ~Bit));
        },
        kNoCheck, true);
}

template <uint8_t Bit>
bool IsOptionOff(CDSObject& object) {
    bool on = false;
    GetOption<Bit>(object, on);
    return !on;
}

void GetTextAlign(CDSObject& object, int32_t& value) {
    CDSTextBox* box = AsCell(object).GetContentBox();
    // A free cell reports middle left, which is also what EnsureContentBox gives a new box and
    // what the property treats as its default.
    value = box ? box->GetShownTextAlign() : vxtaMiddleLeft;
}

void SetTextAlign(const CPropertyBase& property, CDSObject& object, const int32_t& value) {
    ChangeBoxValue(
        property, object, value, [](CDSTextBox& b) { return b.GetShownTextAlign(); },
        [](CDSTextBox& b, int32_t v) { b.TextFormat.SetTextAlign(v); },
        [](int32_t v) { CheckEnumValue(&kVXTextAlignNames, v); }, true);
}

void GetOrientation(CDSObject& object, int32_t& value) {
    CDSTextBox* box = AsCell(object).GetContentBox();
    value = box ? box->TextFormat.GetTextOrientation() : 0;
}

void SetOrientation(const CPropertyBase& property, CDSObject& object, const int32_t& value) {
    ChangeBoxValue(
        property, object, value, [](CDSTextBox& b) { return b.TextFormat.GetTextOrientation(); },
        [](CDSTextBox& b, int32_t v) { b.TextFormat.SetTextOrientation(v); },
        [](int32_t v) { CheckEnumValue(&kVXTextOrientationNames, v); }, true);
}

template <TextFormatValue<double> CVXTextFormat::*Member, int Neutral>
void GetNumber(CDSObject& object, double& value) {
    CDSTextBox* box = AsCell(object).GetContentBox();
    value = box ? double(box->TextFormat.*Member) : Neutral;
}

// The value is read through the member but written through the format's own setter; Valid is fixed
// per property at compile time.
template <TextFormatValue<double> CVXTextFormat::*Member, void (CVXTextFormat::*Setter)(double),
          bool (*Valid)(double)>
void SetNumber(const CPropertyBase& property, CDSObject& object, const double& value) {
    ChangeBoxValue(
        property, object, value, [](CDSTextBox& b) { return double(b.TextFormat.*Member); },
        [](CDSTextBox& b, double v) { (b.TextFormat.*Setter)(v); },
        [](double v) {
            if (!Valid(v)) Invalid();
        },
        true);
}

// Reads a free cell as 0, so with a standard value other than 0, such as the width ratio's 1, a
// free cell does not count as default.
template <TextFormatValue<double> CVXTextFormat::*Member, int Standard>
bool IsNumber(CDSObject& object) {
    double value = 0;
    GetNumber<Member, 0>(object, value);
    return value == Standard;
}

// 360 itself is refused, since it is the same direction as 0. Like the two range checks below,
// this also refuses NaN, because comparisons with it are false.
bool ValidAngle(double v) {
    return v >= 0 && v < 360;
}
bool ValidSpacing(double v) {
    return v >= -100 && v <= 500;
}
// Zero is refused as a ratio; the 0 a free cell reads for it is just the neutral value and does
// not pass through here.
bool ValidRatio(double v) {
    return v > 0 && v <= 10;
}
// Negative numbers are allowed; infinity and NaN are not.
bool ValidFinite(double v) {
    return std::isfinite(v);
}

// ---- The cell's own values
template <bool CDSCellBase::*Own, bool CDSTextBox::*Boxed>
void GetGrowth(CDSObject& object, bool& value) {
    CDSTextBox* box = AsCell(object).GetContentBox();
    value = box ? box->*Boxed : AsCell(object).*Own;
}

template <bool CDSCellBase::*Own, bool CDSTextBox::*Boxed>
void SetGrowth(const CPropertyBase& property, CDSObject& object, const bool& value) {
    bool current = false;
    GetGrowth<Own, Boxed>(object, current);
    if (current == value) return;
    CDSCellBase& cell = AsCell(object);
    RecordPropertyStep(property, cell);
    // Both flags are set together, so the value stays the same when the cell later becomes free
    // and loses its box. For a free cell the own flag is the only one.
    cell.*Own = value;
    if (CDSTextBox* box = cell.GetContentBox()) box->*Boxed = value;
}

template <bool CDSCellBase::*Own, bool CDSTextBox::*Boxed>
bool IsGrowthOff(CDSObject& object) {
    bool value = false;
    GetGrowth<Own, Boxed>(object, value);
    return !value;
}

void SetFreeCellValue(const CPropertyBase&, CDSObject& object, const bool& value) {
    CDSCellBase& cell = AsCell(object);
    if (cell.FreeCell == value) return;
    // Recorded as a free-cell step and not as a plain property step, because the switch also
    // deletes controls. It must come first, while those controls still exist.
    RecordStep(DSStepKind::FreeCell, cell);
    cell.SetFreeCell(value);
}

void GetCellFontValue(CDSObject& object, marvane::CmvFontData& value) {
    // Without a font the caller's value is left as it was.
    if (const marvane::CmvFont* font = AsCell(object).GetCellFont()) value = *font;
}

void SetCellFontValue(const CPropertyBase&, CDSObject& object, const marvane::CmvFontData& value) {
    // The report carries out the change; no undo step is recorded in this function.
    AsCell(object).GetReport().ApplyFontValue(object, value);
}

// Equal pointers cover a cell without its own font, for which GetCellFont returns the section's,
// and the case that neither exists. An own font with the same data counts as default too; the cast
// limits the comparison to the data part.
bool IsSectionFont(CDSObject& object) {
    CDSCellBase& cell = AsCell(object);
    const marvane::CmvFont* own = cell.GetCellFont();
    const marvane::CmvFont* section = cell.GetSection().GetEffectiveFont();
    return own == section ||
           (own && section && static_cast<const marvane::CmvFontData&>(*own) == *section);
}

void GetBoxScript(CDSObject& object, std::u16string& value) {
    CDSTextBox* box = AsCell(object).GetContentBox();
    // A free cell reads as an empty script. A string cannot be passed as the Neutral template
    // argument, so GetBoxValue does not serve here.
    value = box ? box->GetDisplayTextScript : std::u16string();
}

void SetBoxScript(const CPropertyBase& property, CDSObject& object, const std::u16string& value) {
    SetBoxMember<&CDSTextBox::GetDisplayTextScript>(property, object, value, kNoCheck);
}

}  // namespace cellbase_detail

// Registers the cell's properties. A group has to be added before its rows, because they are given
// the address of the group that the builder returns.
void CDSCellBase::BuildProperties(DSPropertyBuilder& builder) {
    using namespace cellbase_detail;
    const DSClassId id = dsclass::kCellBase;
    const int32_t ac = kCategoryAction, ap = kCategoryAppearance, lay = kCategoryLayout;
    AddBooleanProperty(builder, u"FreeCell", 22201, 24098, id, ac, kRefreshNotify,
                       GetMemberValue<&CDSCellBase::FreeCell>, SetFreeCellValue,
                       IsMemberValue<&CDSCellBase::FreeCell, false>);
    AddBooleanProperty(builder, u"CanGrow", 22062, 24042, id, ac, kRefreshNotify,
                       GetGrowth<&CDSCellBase::CanGrow, &CDSTextBox::CanGrow>,
                       SetGrowth<&CDSCellBase::CanGrow, &CDSTextBox::CanGrow>,
                       IsGrowthOff<&CDSCellBase::CanGrow, &CDSTextBox::CanGrow>)
        .SetStatePredicate(DockFillRule);
    AddBooleanProperty(builder, u"CanShrink", 22063, 24043, id, ac, kRefreshRedraw,
                       GetGrowth<&CDSCellBase::CanShrink, &CDSTextBox::CanShrink>,
                       SetGrowth<&CDSCellBase::CanShrink, &CDSTextBox::CanShrink>,
                       IsGrowthOff<&CDSCellBase::CanShrink, &CDSTextBox::CanShrink>)
        .SetStatePredicate(DockFillRule);
    // The 2 is both what a free cell reads and the value that counts as default.
    AddEnumProperty(builder, u"PrintType", 22095, 24057, id, ac, kRefreshRedraw,
                    &kVXPrintTypeNames, GetBoxValue<&CDSTextBox::PrintType, 2>,
                    SetBoxEnum<&CDSTextBox::PrintType, &kVXPrintTypeNames>,
                    IsBoxValue<&CDSTextBox::PrintType, 2>)
        .SetStatePredicate(FreeCellPropertyState);
    AddEnumProperty(builder, u"SpanpageOptimize", 22021, 24467, id, ac, kRefreshRedraw,
                    &kVXTextSpanpageOptimizeNames, GetBoxValue<&CDSTextBox::SpanpageOptimize, 1>,
                    SetBoxEnum<&CDSTextBox::SpanpageOptimize, &kVXTextSpanpageOptimizeNames>,
                    IsBoxValue<&CDSTextBox::SpanpageOptimize, 1>)
        .SetStatePredicate(SpanRule);
    AddBooleanProperty(builder, u"ShrinkFontToFit", 22102, 24209, id, ac, kRefreshRedraw,
                       GetBoxValue<&CDSTextBox::ShrinkFontToFit, false>,
                       SetBoxPlain<&CDSTextBox::ShrinkFontToFit>,
                       IsBoxValue<&CDSTextBox::ShrinkFontToFit, false>)
        .SetStatePredicate(FreeCellPropertyState);
    AddEnumProperty(builder, u"Cursor", 22094, 24184, id, kCategoryMisc, kRefreshRedraw,
                    &kVXDisplayCursorNames, GetBoxValue<&CDSTextBox::Cursor, 0>,
                    SetBoxEnum<&CDSTextBox::Cursor, &kVXDisplayCursorNames>,
                    IsBoxValue<&CDSTextBox::Cursor, 0>)
        .SetStatePredicate(FreeCellPropertyState);

    auto font = builder.Make<CFontProperty>(u"Font", 22002, 24112, id, ap, kRefreshRedraw);
    font->SetAccessors(GetCellFontValue, SetCellFontValue);
    font->SetDefaultPredicate(IsSectionFont);
    builder.Add(std::move(font));
    auto back = builder.Make<CColorProperty>(u"BackColor", 22000, 24000, id, ap, kRefreshRedraw);
    back->SetAccessors(GetMemberValue<&CDSCellBase::BackColor>,
                       SetMemberValue<&CDSCellBase::BackColor>);
    // Compared with the section's present colour, so a cell can stop or start being default when
    // the section changes.
    back->SetDefaultPredicate(
        [](CDSObject& o) { return AsCell(o).BackColor == AsCell(o).GetSection().BackColor; });
    builder.Add(std::move(back));
    auto fore = builder.Make<CColorProperty>(u"ForeColor", 22001, 24005, id, ap, kRefreshRedraw);
    fore->SetAccessors(GetBoxValue<&CDSTextBox::ForeColor, 0u>,
                       SetBoxPlain<&CDSTextBox::ForeColor>);
    fore->SetDefaultPredicate(IsBoxValue<&CDSTextBox::ForeColor, 0u>);
    fore->SetStatePredicate(FreeCellPropertyState);
    builder.Add(std::move(fore));
    AddBooleanProperty(builder, u"BorderCustom", 22367, 24396, id, ap, kRefreshNotify,
                       GetMemberValue<&CDSCellBase::BorderCustom>,
                       SetMemberValue<&CDSCellBase::BorderCustom>,
                       IsMemberValue<&CDSCellBase::BorderCustom, false>);
    CNormalGroupProperty& border = builder.Add(
        builder.Make<CNormalGroupProperty>(u"Border", 22314, 24341, id, ap, kRefreshRestored));
    // The group becomes available through the BorderCustom property just above, which BorderRule
    // tests.
    border.SetStatePredicate(BorderRule);
    // The 12 matches the styles the constructor gives a new cell's border.
    AddBorderProperties(builder, id, border, 12, false);

    CNormalGroupProperty& format = builder.Add(
        builder.Make<CNormalGroupProperty>(u"TextFormat", 22416, 24368, id, ap, kRefreshRedraw));
    format.SetStatePredicate(FreeCellPropertyState);
    AddBooleanProperty(builder, u"EndEllipsis", 22100, 24059, id, ap, 0,
                       GetOption<CVXTextFormat::kEndEllipsis>,
                       SetOption<CVXTextFormat::kEndEllipsis>,
                       IsOptionOff<CVXTextFormat::kEndEllipsis>, &format);
    AddBooleanProperty(builder, u"WordWrap", 22101, 24060, id, ap, 0,
                       GetOption<CVXTextFormat::kWordWrap>, SetOption<CVXTextFormat::kWordWrap>,
                       IsOptionOff<CVXTextFormat::kWordWrap>, &format);
    AddEnumProperty(builder, u"TextAlign", 22099, 24058, id, ap, 0, &kVXTextAlignNames,
                    GetTextAlign, SetTextAlign,
                    [](CDSObject& o) {
                        int32_t v = 0;
                        GetTextAlign(o, v);
                        return v == vxtaMiddleLeft;
                    },
                    &format);
    AddEnumProperty(builder, u"TextOrientation", 22105, 24186, id, ap, 0,
                    &kVXTextOrientationNames, GetOrientation, SetOrientation,
                    [](CDSObject& o) {
                        int32_t v = 0;
                        GetOrientation(o, v);
                        return v == 0;
                    },
                    &format);
    struct Number {
        const char16_t* name;
        int32_t display, description;
        CFloatProperty::Getter get;
        CFloatProperty::Setter set;
        DSDefaultPredicate isDefault;
    };
    using F = CVXTextFormat;
    // One row per number, tying the member, its setter, its range check and its default together,
    // so that the loop below can register them alike. The width ratio is the exception among the
    // defaults: it is 1, the others are 0.
    const Number numbers[] = {
        {u"TextAngle", 22106, 24187, GetNumber<&F::TextAngle, 0>,
         SetNumber<&F::TextAngle, &F::SetTextAngle, ValidAngle>, IsNumber<&F::TextAngle, 0>},
        {u"CharSpacing", 22107, 24189, GetNumber<&F::CharacterSpacing, 0>,
         SetNumber<&F::CharacterSpacing, &F::SetCharacterSpacing, ValidSpacing>,
         IsNumber<&F::CharacterSpacing, 0>},
        {u"LnSpacing", 22108, 24190, GetNumber<&F::LineSpacing, 0>,
         SetNumber<&F::LineSpacing, &F::SetLineSpacing, ValidSpacing>,
         IsNumber<&F::LineSpacing, 0>},
        {u"FirstCharIndent", 22368, 24397, GetNumber<&F::FirstCharIndent, 0>,
         SetNumber<&F::FirstCharIndent, &F::SetFirstCharIndent, ValidFinite>,
         IsNumber<&F::FirstCharIndent, 0>},
        {u"ParagraphSpacing", 22369, 24398, GetNumber<&F::ParagraphSpacing, 0>,
         SetNumber<&F::ParagraphSpacing, &F::SetParagraphSpacing, ValidFinite>,
         IsNumber<&F::ParagraphSpacing, 0>},
        {u"FontWidthRatio", 22033, 24216, GetNumber<&F::FontWidthRatio, 0>,
         SetNumber<&F::FontWidthRatio, &F::SetFontWidthRatio, ValidRatio>,
         IsNumber<&F::FontWidthRatio, 1>},
    };
    for (const Number& n : numbers) {
        auto p = builder.Make<CFloatProperty>(n.name, n.display, n.description, id, ap, 0);
        p->SetAccessors(n.get, n.set);
        p->SetDefaultPredicate(n.isDefault);
        builder.Add(std::move(p), &format);
    }
    AddBooleanProperty(builder, u"HtmlTags", 22248, 24276, id, ap, 0,
                       GetOption<CVXTextFormat::kHtmlTags>, SetOption<CVXTextFormat::kHtmlTags>,
                       IsOptionOff<CVXTextFormat::kHtmlTags>, &format);

    AddScriptProperty(builder, u"GetDisplayTextScript", 22081, 24203, id, GetBoxScript,
                      SetBoxScript, FreeCellPropertyState);

    CNormalGroupProperty& padding = builder.Add(
        builder.Make<CNormalGroupProperty>(u"Padding", 22347, 24375, id, lay, kRefreshRedraw));
    padding.SetStatePredicate(FreeCellPropertyState);
    struct Padding {
        const char16_t* name;
        int32_t display, description;
        CIntegerProperty::Getter get;
        CIntegerProperty::Setter set;
        DSDefaultPredicate isDefault;
    };
    // The default is 2 on the left and 1 on the other sides, while a free cell reads 0. IsBoxValue
    // therefore gets two numbers, the neutral one and the standard one, and a free cell's padding
    // does not count as default.
    const Padding paddings[] = {
        {u"PaddingLeft", 22348, 24376, GetBoxValue<&CDSTextBox::PaddingLeft, 0>,
         SetBoxPadding<&CDSTextBox::PaddingLeft>, IsBoxValue<&CDSTextBox::PaddingLeft, 0, 2>},
        {u"PaddingRight", 22349, 24377, GetBoxValue<&CDSTextBox::PaddingRight, 0>,
         SetBoxPadding<&CDSTextBox::PaddingRight>, IsBoxValue<&CDSTextBox::PaddingRight, 0, 1>},
        {u"PaddingTop", 22350, 24378, GetBoxValue<&CDSTextBox::PaddingTop, 0>,
         SetBoxPadding<&CDSTextBox::PaddingTop>, IsBoxValue<&CDSTextBox::PaddingTop, 0, 1>},
        {u"PaddingBottom", 22351, 24379, GetBoxValue<&CDSTextBox::PaddingBottom, 0>,
         SetBoxPadding<&CDSTextBox::PaddingBottom>, IsBoxValue<&CDSTextBox::PaddingBottom, 0, 1>},
    };
    for (const Padding& p : paddings) {
        auto row = builder.Make<CIntegerProperty>(p.name, p.display, p.description, id, lay, 0);
        row->SetAccessors(p.get, p.set);
        row->SetDefaultPredicate(p.isDefault);
        builder.Add(std::move(row), &padding);
    }
}

}  // namespace vexil
