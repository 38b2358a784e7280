/*
 * Holds the common behaviour of the design controls: their geometry, placement, bindings, copying
 * to and from engine controls, and property list, plus the factory that makes a control for a
 * type. A length is kept as report units and as device units, and the setters derive one from the
 * other through the report's factors. Changes of position end in OnBoundsChanged, which aligns to
 * grid columns, repaints, or has the cell arrange its controls. Property setters check the value,
 * record an undo step, then change the member. Loading detaches the bindings first and reattaches
 * them afterwards.
 */
#include "designer/model/controls.h"

#include <algorithm>
#include <cmath>

#include "core/exceptions.h"
#include "core/fonts.h"
#include "core/lang.h"
#include "core/strings.h"
#include "designer/model/barcode.h"
#include "designer/model/cells.h"
#include "designer/model/chart.h"
#include "designer/model/freegrid.h"
#include "designer/model/graphicboxes.h"
#include "designer/model/parameters.h"
#include "designer/model/properties.h"
#include "designer/model/recordset.h"
#include "designer/model/report.h"
#include "designer/model/sections.h"
#include "designer/model/textboxes.h"
#include "designer/model/undo.h"
#include "engine/model/controls/control.h"
#include "engine/model/controls/placement.h"
#include "engine/model/controls/section.h"
#include "engine/model/report/report.h"
#include "engine/model/values/enumnames.h"
#include "engine/model/values/enums.h"
#include "engine/model/values/units.h"

namespace vexil {

namespace controls_detail {

constexpr int kTextInvalidValue = 24214;
constexpr int kTextNoField = 26563;
constexpr int kTextNoParameter = 26562;
constexpr int kTextGridLeft = 28334;
constexpr int kTextGridRight = 28335;
constexpr int kQuotedNameLength = 256;
// A handle: 7 pixels square, its corner half of it off its point.
constexpr int32_t kHandleSize = 1792;
// Half of 1792, or 3.5 pixels, which centres a handle on its point.
constexpr int32_t kHalfHandle = 896;
// How far a repaint of a control reaches beyond it (its handles): 7 pixels.
constexpr int32_t kRepaintMargin = 1792;
// The largest position or size in report units a template holds.
constexpr double kMaxLength = 10000;
// The largest padding a template holds.
constexpr int32_t kMaxPadding = 10000;
// A new control's size in centimetres.
constexpr double kNewWidthCm = 2.4;
constexpr double kNewHeightCm = 0.5;

// A length of 64-bit arithmetic held to the range of a design coordinate.
int32_t Clamped(int64_t v) {
    return SaturatedLength(v);
}

int32_t ToWindow(int64_t units, double zoom) {
    // Design units become pixels at 256 to one, are scaled, and get 0.5 so that the cast rounds
    // positive values: 384 units at zoom 1 give 1.5 + 0.5 = 2. The clamp has to come before the
    // cast, because converting a double that does not fit the integer type is undefined.
    const double v = units / 256.0 * zoom + 0.5;
    return Clamped(static_cast<int64_t>(std::clamp(v, -2147483648.0, 2147483647.0)));
}

int32_t Units(double pixels) {
    return PixelsToDesignUnits(pixels);
}

CVXControl& EngineControl(CVXObject& engine) {
    // The reference cast would throw a bare bad_cast; testing the pointer allows a message that
    // names the problem.
    auto* control = dynamic_cast<CVXControl*>(&engine);
    if (!control)
        throw marvane::CvxException(u"A design control was given an engine object that is no "
                                    u"control.");
    return *control;
}

// The width of one border side: its outer pen while drawn, its inner line while drawn, and the
// shadow on the right and bottom.
int32_t BorderSide(const DSBorder& b, int32_t side, bool withShadow) {
    // The widths are summed in pixels and converted once, so fractions round a single time. With a
    // pen of 1, an inner line of 1 at an indent of 2 and a shadow of 3, the left side is 4 pixels
    // (1024 units) and the right side 7 (1792 units).
    double width = 0;
    if (b.styles & side) width += b.pen.width;
    if (b.innerStyles & side) width += b.innerIndent + b.innerPen.width;
    if (withShadow && b.shadow) width += b.shadowWidth;
    return Units(width);
}

[[noreturn]] void Invalid() {
    RefuseInvalidValue();
}

void CheckLength(double value) {
    // NaN and infinity are refused before the range test, as NaN would pass a plain comparison.
    // Negative lengths down to -10000 are accepted, so this check does not keep a size positive.
    if (!std::isfinite(value) || std::fabs(value) > kMaxLength) Invalid();
}

bool Aligned(const CDSControl& c) {
    // One bound reference is enough to count as aligned; ComputeColumnAlignment lets it stand for
    // the other.
    return c.AlignColumn.target != DSAlignBinding::kNone ||
           c.AlignColumnEx.target != DSAlignBinding::kNone;
}

// The column a resolved alignment target stands for in the display order; null for none.
IBindTarget* ResolveColumn(const DSAlignBinding& b, IDSGridColumnLayout& layout) {
    // The two grid ends are looked up at each call rather than stored as columns, so they follow a
    // change of column order. A grid without columns gives null for both ends.
    const int32_t count = layout.GetColumnCount();
    switch (b.target) {
        case DSAlignBinding::kColumn:
            return b.column;
        case DSAlignBinding::kGridLeft:
            return count > 0 ? layout.GetColumn(0) : nullptr;
        case DSAlignBinding::kGridRight:
            return count > 0 ? layout.GetColumn(count - 1) : nullptr;
        default:
            return nullptr;
    }
}

}  // namespace controls_detail

// ---- Construction -------------------------------------------------------------------------------

CDSControl::CDSControl(CDSCellRoot& cell, int32_t controlType, int32_t imageIndex)
    : CDSObject(&cell, cell.GetRoot(), imageIndex),
      CObjectAttachee(static_cast<CDSObject&>(*this)),
      cell_(cell),
      controlType_(controlType) {
    // A new control starts in its cell's back colour, which is also what the BackColor property
    // treats as the default.
    BackColor = cell.GetBackColor();
    // The same two functions serve IsDefaultPadding, so a new control's padding counts as
    // unchanged in the property list.
    PaddingLeft = DefaultPaddingLeft(controlType);
    PaddingRight = PaddingTop = PaddingBottom = DefaultPadding(controlType);
    const DSUnitFactors& f = cell.GetReport().GetUnitFactors();
    const int32_t unit = cell.GetReport().Unit;
    // The size is fixed in centimetres and converted to the report's unit before it is set,
    // because the factors expect lengths in that unit.
    Width.SetUnitsX(ConvertCmToUnit(controls_detail::kNewWidthCm, unit), f);
    Height.SetUnitsY(ConvertCmToUnit(controls_detail::kNewHeightCm, unit), f);
}

CDSControl::~CDSControl() {
    // The parts of derived classes are already destroyed here, so no override of theirs could run;
    // the qualified call says so. The alignment bindings belong to this class and still have to
    // let go of their columns.
    CDSControl::Detach();
}

int32_t CDSControl::DefaultPaddingLeft(int32_t controlType) {
    // Text box types get 2 pixels on the left and 1 on the other sides; the remaining types get
    // none.
    return CVXControl::IsTextBoxType(controlType) ? 2 : 0;
}

int32_t CDSControl::DefaultPadding(int32_t controlType) {
    return CVXControl::IsTextBoxType(controlType) ? 1 : 0;
}

CDSReport& CDSControl::GetReport() const {
    return cell_.GetReport();
}

// ---- CDSObject ----------------------------------------------------------------------------------

std::u16string CDSControl::GetTypeText() const {
    return LocalizedTypeText(*this);
}

namespace controls_detail {

const DSClassInfo* ClassOf(const CDSObject& object) {
    // The id alone does not decide: the row must also have objectType 6. A class without such a
    // row yields null, which the two name getters below turn into an empty string.
    size_t count = 0;
    const DSClassInfo* table = GetDesignClassTable(count);
    const DSClassId id = object.GetClassId();
    for (size_t i = 0; i < count; ++i)
        if (table[i].id == id && table[i].objectType == 6) return &table[i];
    return nullptr;
}

}  // namespace controls_detail

std::u16string CDSControl::GetTypeName() const {
    const DSClassInfo* c = controls_detail::ClassOf(*this);
    return c ? std::u16string(c->typeName) : std::u16string();
}

std::u16string CDSControl::GetTypeDisplayName() const {
    const DSClassInfo* c = controls_detail::ClassOf(*this);
    // A text id of 0 in the table means there is no display text, so it is not looked up.
    return c && c->typeTextId ? marvane::GetLangText(c->typeTextId) : std::u16string();
}

void CDSControl::Invalidate() {
    // While bounds are deferred the repaint is skipped, since the rectangle may be half changed.
    // Otherwise the area is the control's rectangle widened by 7 pixels a side, which covers the
    // handles reaching 3.5 pixels beyond the edge.
    if (IsDeferred()) return;
    VXRect r = GetRect();
    const int32_t m = controls_detail::kRepaintMargin;
    cell_.InvalidateObjectRect({controls_detail::Clamped(int64_t{r.left} - m),
                                controls_detail::Clamped(int64_t{r.top} - m),
                                controls_detail::Clamped(int64_t{r.right} + m),
                                controls_detail::Clamped(int64_t{r.bottom} + m)});
}

void CDSControl::MoveToPosition(int32_t position) {
    cell_.SetControlOrder(*this, position);
}

CVXObject* CDSControl::CreateEngineObject() {
    IDesignerHost* host = GetHost();
    if (!host) return nullptr;
    // Every call adds a fresh report header to the scratch report to house the engine control, so
    // calls leave sections behind until the scratch report is emptied. The result lives in that
    // report; null means no host or a failed add.
    CVXSection* header = host->GetScratchReport().GetReportHeaders().Add();
    return header ? header->GetControls()->Add(controlType_) : nullptr;
}

void CDSControl::AppendObjectPath(ObjectPath& path) const {
    // The cell writes its part first, so the path runs from the outer objects to the control. The
    // index is the current place in the cell's list and goes stale when the order changes.
    cell_.AppendObjectPath(path);
    path.push_back({cell_.GetControlPathKind(), controlType_, cell_.GetControlIndex(*this)});
}

std::u16string CDSControl::GetDisplayName() const {
    return GetName() + u"(" + GetTypeText() + u")";
}

void CDSControl::Select(bool extend) {
    if (IDesignerHost* host = GetHost()) host->SelectObject(*this, extend);
}

void CDSControl::OnLayoutChanged() {
    // Anchor 0 or 3 without centring or docking leaves the position independent of the cell's
    // size, so a repaint is enough. Other settings need the arranging that OnBoundsChanged starts.
    // The host is told in both cases.
    if ((Anchor != 0 && Anchor != 3) || Center != 0 || Dock != 0)
        OnBoundsChanged();
    else
        Invalidate();
    NotifyHost(kChangeLayout, &cell_);
}

const marvane::CmvFont* CDSControl::GetFont() const {
    // The result is borrowed and changes when the control gains or loses its own font, so callers
    // should ask again instead of keeping it.
    return font_ ? font_.get() : cell_.GetCellFont();
}

void CDSControl::ReplaceOwnFont(std::unique_ptr<marvane::CmvFont> font) {
    // Takes ownership; a null font drops the own font and lets the cell's show through.
    // OnFontChanged runs after the move so that it already sees the new state.
    font_ = std::move(font);
    OnFontChanged();
}

std::unique_ptr<marvane::CmvFont> CDSControl::TakeOwnFont() {
    // The font is moved out before OnFontChanged, so the handler finds the cell's font in effect
    // while the caller becomes the owner of the old one.
    std::unique_ptr<marvane::CmvFont> font = std::move(font_);
    OnFontChanged();
    return font;
}

void CDSControl::SetFont(std::unique_ptr<marvane::CmvFont> font) {
    ReplaceOwnFont(std::move(font));
}

std::unique_ptr<marvane::CmvFont> CDSControl::DetachFont() {
    return TakeOwnFont();
}

void CDSControl::Rename(const std::u16string& newName) {
    // The base changes the name first, so the OnRenamed hook can read the new one through GetName.
    // CopyFromEngine goes around this path.
    CDSObject::Rename(newName);
    OnRenamed();
}

void CDSControl::CopyOwnFontFromEngine(CVXFont& engine) {
    // The handler runs only if the report's copy answers true, which spares the follow-up work
    // when it reports nothing to do.
    if (GetReport().CopyFontFromEngine(engine, font_)) OnFontChanged();
}

void CDSControl::CopyOwnFontToEngine(CVXFont& engine) const {
    CDSReport::CopyFontToEngine(font_.get(), cell_.GetCellFont(), engine);
}

void AddDetailGridFieldNames(const CDSObject& object, std::vector<std::u16string>& names,
                             bool bracketed) {
    // Objects outside a design report, or a report without a detail recordset, add nothing. Names
    // are appended, so entries the caller has put in the list stay.
    auto* report = object.GetRoot() ? dynamic_cast<CDSReport*>(&object.GetRoot()->GetRootObject())
                                    : nullptr;
    CDSRecordset* recordset = report ? report->GetDetailRecordset() : nullptr;
    if (!recordset) return;
    for (size_t i = 0; i < recordset->GetFieldCount(); ++i) {
        // A copy is taken because bracketing alters the string in place and must not touch the
        // field's own name.
        std::u16string name = recordset->GetField(i).GetName();
        if (bracketed) marvane::BracketIfNotName(name);
        names.push_back(std::move(name));
    }
}

void AddParameterNames(const CDSObject& object, std::vector<std::u16string>& names) {
    auto* report = object.GetRoot() ? dynamic_cast<CDSReport*>(&object.GetRoot()->GetRootObject())
                                    : nullptr;
    if (!report) return;
    for (size_t i = 0; i < report->GetParameterCount(); ++i)
        names.push_back(report->GetParameter(i).GetName());
}

void CheckFieldName(const CDSObject& object, const std::u16string& name) {
    // Refuses a name only when there is a recordset to check it against. An empty name, which
    // clears a binding, passes, and so does any name while no grid or recordset exists.
    IDetailGridBinding* grid = object.GetRoot() ? object.GetRoot()->GetDetailGridBinding() : nullptr;
    IFieldContainer* recordset = grid ? grid->GetRecordset() : nullptr;
    if (recordset && !name.empty() && !recordset->FindFieldByName(name))
        throw marvane::CvxException(controls_detail::kTextNoField, name.c_str(),
                                    controls_detail::kQuotedNameLength);
}

uint32_t CDSControl::GetEffectiveBackColor() const {
    // Picture drawing needs an actual colour even for a transparent control, so the cell's stands
    // in for the control's own.
    return BackStyle == vxbkTransparent ? cell_.GetBackColor() : BackColor;
}

// ---- Copy in and out ----------------------------------------------------------------------------

void CDSControl::CopyFromEngine(CVXObject& engine, int32_t copyScope) {
    // The base part goes first, then the cast, which throws for an engine object that is not a
    // control before a member of this class has changed.
    CDSObject::CopyFromEngine(engine, copyScope);
    CVXControl& c = controls_detail::EngineControl(engine);
    const DSUnitFactors& f = GetReport().GetUnitFactors();
    // Taken as it stands: the hook of a new name (a text box's text) is for the user's names.
    name_ = c.Name;
    // The engine stores report units; the setters derive the device value from them with the
    // horizontal or vertical factor, so X and Y must not be mixed up.
    Left.SetUnitsX(c.Left, f);
    Top.SetUnitsY(c.Top, f);
    Width.SetUnitsX(c.GetWidth(), f);
    Height.SetUnitsY(c.GetHeight(), f);
    PaddingLeft = c.PaddingLeft;
    PaddingRight = c.PaddingRight;
    PaddingTop = c.PaddingTop;
    PaddingBottom = c.PaddingBottom;
    RotateDegree = c.RotateDegree;
    BackStyle = c.BackStyle;
    BackColor = c.BackColor;
    ForeColor = c.ForeColor;
    CopyBorderFromEngine(c.Border);
    Anchor = c.Anchor;
    AlignColumnSide = c.AlignColumnSide;
    Center = c.Center;
    Dock = c.Dock;
    ShiftMode = c.ShiftMode;
    Cursor = c.Cursor;
    PrintType = c.PrintType;
    Visible = c.Visible;
    CustomDraw = c.CustomDraw;
    CustomDrawScript = c.CustomDrawScript;
    // The engine keeps alignment targets as names, which are looked up in the detail grid here.
    // Without a root the grid is null and is passed on as such.
    IDetailGridBinding* grid = GetRoot() ? GetRoot()->GetDetailGridBinding() : nullptr;
    LookupAlignTarget(AlignColumn, grid, c.AlignColumn);
    LookupAlignTarget(AlignColumnEx, grid, c.AlignColumnEx);
}

void CDSControl::CopyToEngine(CVXObject& engine, int32_t copyScope) {
    CDSObject::CopyToEngine(engine, copyScope);
    CVXControl& c = controls_detail::EngineControl(engine);
    c.Name = GetName();
    // The units go out, not the device values, so that a load and save without changes does not
    // pick up rounding from the design surface.
    c.Left = Left.units;
    c.Top = Top.units;
    c.SetWidth(Width.units);
    c.SetHeight(Height.units);
    c.PaddingLeft = PaddingLeft;
    c.PaddingRight = PaddingRight;
    c.PaddingTop = PaddingTop;
    c.PaddingBottom = PaddingBottom;
    c.RotateDegree = RotateDegree;
    c.BackStyle = BackStyle;
    c.BackColor = BackColor;
    c.ForeColor = ForeColor;
    CopyBorderToEngine(c.Border);
    c.Anchor = Anchor;
    c.AlignColumnSide = AlignColumnSide;
    c.Center = Center;
    c.Dock = Dock;
    c.ShiftMode = ShiftMode;
    c.Cursor = Cursor;
    c.PrintType = PrintType;
    c.Visible = Visible;
    c.CustomDraw = CustomDraw;
    c.CustomDrawScript = CustomDrawScript;
    c.AlignColumn = GetAlignTargetName(AlignColumn);
    // An AlignColumnEx equal to AlignColumn (or none) says nothing of its own.
    const std::u16string ex = GetAlignTargetName(AlignColumnEx);
    // With AlignColumn "Price" and AlignColumnEx "price" the second is saved empty. Nothing is
    // lost, as ComputeColumnAlignment uses the first column for a missing second one.
    c.AlignColumnEx = marvane::StringEqualNoCase(ex, c.AlignColumn) ? std::u16string() : ex;
}

void CDSControl::AfterLoad() {
    Reattach();
}

void CDSControl::BeforeLoad() {
    // Pairs with AfterLoad: the bindings are taken off their old targets before the members are
    // overwritten, and attached again once the new values are in.
    Detach();
}

void CDSControl::RemoveFromParent() {
    cell_.DeleteControl(*this);
}

// ---- Bindings -----------------------------------------------------------------------------------

void CDSControl::ReleaseIfAttachedTo(CObjectAttacher& dying) {
    // The two alignment bindings belong to the base; what a class adds comes from GetOwnBindings.
    // This method, OnObjectAdded, Reattach and Detach walk the same set, so a new binding has to
    // appear in all four or be returned by GetOwnBindings.
    CObjectAttachee::ReleaseIfAttachedTo(AlignColumn, dying);
    CObjectAttachee::ReleaseIfAttachedTo(AlignColumnEx, dying);
    // The record holds pointers to the control's bindings; unused entries are null and are
    // skipped.
    const DSOwnBindings own = GetOwnBindings();
    for (DSTargetBinding* field : own.fields)
        if (field) ReleaseIfAttachedToField(*field, dying);
    if (own.parameter) ReleaseIfAttachedToParameter(*own.parameter, dying);
}

void CDSControl::OnObjectAdded(CDSObject& object, int32_t kind, int32_t key) {
    // A new object may be the target that a binding has been waiting for, so it is offered to each
    // of them; kind and key are passed on for the match.
    CObjectAttachee::OnObjectAdded(AlignColumn, object, kind, key);
    CObjectAttachee::OnObjectAdded(AlignColumnEx, object, kind, key);
    const DSOwnBindings own = GetOwnBindings();
    for (DSTargetBinding* field : own.fields)
        if (field) OnFieldAdded(*field, object, kind, key);
    if (own.parameter) OnParameterAdded(*own.parameter, object, kind, key);
}

void CDSControl::Reattach() {
    CObjectAttachee::Reattach(AlignColumn);
    CObjectAttachee::Reattach(AlignColumnEx);
    const DSOwnBindings own = GetOwnBindings();
    for (DSTargetBinding* field : own.fields)
        if (field) ReattachField(*field);
    if (own.parameter) ReattachParameter(*own.parameter);
}

void CDSControl::Detach() {
    CObjectAttachee::Detach(AlignColumn);
    CObjectAttachee::Detach(AlignColumnEx);
    const DSOwnBindings own = GetOwnBindings();
    for (DSTargetBinding* field : own.fields)
        if (field) DetachField(*field);
    if (own.parameter) DetachParameter(*own.parameter);
}

void CDSControl::SetAlignColumnName(const std::u16string& name) {
    SetAlignTarget(AlignColumn, GetRoot() ? GetRoot()->GetDetailGridBinding() : nullptr, name);
}

void CDSControl::SetAlignColumnExName(const std::u16string& name) {
    SetAlignTarget(AlignColumnEx, GetRoot() ? GetRoot()->GetDetailGridBinding() : nullptr, name);
}

void CDSControl::SetDataField(const std::u16string& name) {
    DSTargetBinding* b = GetDataFieldBinding();
    // Controls without a data field ignore the call, and an unchanged name causes no notification.
    if (!b || GetFieldName(*b) == name) return;
    CObjectAttachee::SetDataField(*b, name);
    NotifyHost(kChangeObject, this);
}

std::u16string CDSControl::GetAttachedFieldName() {
    DSTargetBinding* b = GetDataFieldBinding();
    // Gives the name of the target that is really attached; a binding that has a name but no
    // target gives an empty string, unlike GetFieldName in the setter above.
    return b && b->target ? b->target->GetTargetName() : std::u16string();
}

// ---- Geometry -----------------------------------------------------------------------------------

VXRect CDSControl::GetRect() const {
    // In the cell's coordinates. Right and bottom are derived from position and size in 64 bits
    // and saturated, so a control near the limit does not wrap round.
    return {Left.device, Top.device, controls_detail::Clamped(int64_t{Left.device} + Width.device),
            controls_detail::Clamped(int64_t{Top.device} + Height.device)};
}

VXRect CDSControl::GetSectionRect() const {
    // Moves the cell-relative rectangle by the cell's corner, giving the coordinates in which the
    // drawing code works.
    const VXRect r = GetRect();
    const VXRect& c = cell_.GetRect();
    return {controls_detail::Clamped(int64_t{r.left} + c.left),
            controls_detail::Clamped(int64_t{r.top} + c.top),
            controls_detail::Clamped(int64_t{r.right} + c.left),
            controls_detail::Clamped(int64_t{r.bottom} + c.top)};
}

VXRect CDSControl::GetWindowRect() const {
    // Each edge is converted by itself instead of converting a width, so two controls that share
    // an edge also share the pixel. At zoom 1.5 an edge at 2560 units gives 10 * 1.5 + 0.5, cut to
    // 15.
    const VXRect r = GetSectionRect();
    const double zoom = GetReport().GetZoom();
    return {controls_detail::ToWindow(r.left, zoom), controls_detail::ToWindow(r.top, zoom),
            controls_detail::ToWindow(r.right, zoom), controls_detail::ToWindow(r.bottom, zoom)};
}

int32_t CDSControl::GetLeftBorderWidth() const {
    // The side bits are 1 for left, 2 for top, 4 for right and 8 for bottom. The shadow falls to
    // the right and below, so just those two sides count it.
    return controls_detail::BorderSide(Border, 1, false);
}

int32_t CDSControl::GetTopBorderWidth() const {
    return controls_detail::BorderSide(Border, 2, false);
}

int32_t CDSControl::GetRightBorderWidth() const {
    return controls_detail::BorderSide(Border, 4, true);
}

int32_t CDSControl::GetBottomBorderWidth() const {
    return controls_detail::BorderSide(Border, 8, true);
}

VXRect CDSControl::GetInnerRect() const {
    // Takes the border widths off the section rectangle; the background fills this area, and
    // GetPaddedRect starts from it.
    const VXRect r = GetSectionRect();
    return {controls_detail::Clamped(int64_t{r.left} + GetLeftBorderWidth()),
            controls_detail::Clamped(int64_t{r.top} + GetTopBorderWidth()),
            controls_detail::Clamped(int64_t{r.right} - GetRightBorderWidth()),
            controls_detail::Clamped(int64_t{r.bottom} - GetBottomBorderWidth())};
}

VXRect CDSControl::GetPaddedRect() const {
    const VXRect r = GetInnerRect();
    using controls_detail::Units;
    // Paddings are whole pixels and need converting. With a 1 pixel border and a left padding of
    // 2, the content starts 256 + 512 = 768 units right of the control's edge.
    return {controls_detail::Clamped(int64_t{r.left} + Units(PaddingLeft)),
            controls_detail::Clamped(int64_t{r.top} + Units(PaddingTop)),
            controls_detail::Clamped(int64_t{r.right} - Units(PaddingRight)),
            controls_detail::Clamped(int64_t{r.bottom} - Units(PaddingBottom))};
}

int32_t CDSControl::AddVerticalFrame(int32_t height) const {
    using controls_detail::Units;
    // The reverse of the two rectangles above: from the height of the content to the height the
    // control needs. With 1 pixel borders and paddings above and below, 5000 units of text need
    // 5000 + 4 * 256 = 6024.
    return controls_detail::Clamped(int64_t{height} + GetTopBorderWidth() +
                                    GetBottomBorderWidth() + Units(PaddingTop) +
                                    Units(PaddingBottom));
}

int32_t CDSControl::AddHorizontalFrame(int32_t width) const {
    using controls_detail::Units;
    return controls_detail::Clamped(int64_t{width} + GetLeftBorderWidth() +
                                    GetRightBorderWidth() + Units(PaddingLeft) +
                                    Units(PaddingRight));
}

VXRect ResizeRectByHandle(const VXRect& rect, int32_t handle, int32_t dx, int32_t dy) {
    // Handles 0 to 2 run along the top from left to right, 3 and 4 are the left and right middles,
    // and 5 to 7 run along the bottom. An unknown handle gives the rectangle back unchanged.
    VXRect r = rect;
    // A moving edge stops at the opposite one and does not cross it: dragging the left edge of 0
    // to 1000 by 1500 gives min(1000, 1500) = 1000, a width of zero. A corner handle moves its two
    // edges independently.
    const auto left = [&] { r.left = std::min(r.right, controls_detail::Clamped(int64_t{r.left} + dx)); };
    const auto top = [&] { r.top = std::min(r.bottom, controls_detail::Clamped(int64_t{r.top} + dy)); };
    const auto right = [&] { r.right = std::max(r.left, controls_detail::Clamped(int64_t{r.right} + dx)); };
    const auto bottom = [&] {
        r.bottom = std::max(r.top, controls_detail::Clamped(int64_t{r.bottom} + dy));
    };
    switch (handle) {
        case 0: left(); top(); break;
        case 1: top(); break;
        case 2: right(); top(); break;
        case 3: left(); break;
        case 4: right(); break;
        case 5: left(); bottom(); break;
        case 6: bottom(); break;
        case 7: right(); bottom(); break;
        default: break;
    }
    return r;
}

VXRect CDSControl::GetResizedRect(int32_t handle, const VXPoint& offset) const {
    return ResizeRectByHandle(GetRect(), handle, offset.x, offset.y);
}

void CDSControl::DrawDragFeedback(IDSDragFeedback& sink, int32_t, const VXRect& r,
                                  const VXPoint&) const {
    // Outlines the rectangle passed in, which during a drag differs from the control's own. The
    // first corner is repeated at the end to close the line.
    sink.DrawPolyline({{r.left, r.top}, {r.right, r.top}, {r.right, r.bottom}, {r.left, r.bottom},
                       {r.left, r.top}},
                      nullptr);
}

VXRect CDSControl::GetHandleRect(int32_t handle) const {
    using controls_detail::kHalfHandle;
    const VXRect r = GetRect();
    // These are the handles' top-left corners, already shifted by half a handle. Averaging two of
    // them keeps the shift: for a control from 0 to 5120 they are -896 and 4224, the middle one
    // 1664, and its centre 1664 + 896 = 2560.
    const int32_t leftX = controls_detail::Clamped(int64_t{r.left} - kHalfHandle);
    const int32_t rightX = controls_detail::Clamped(int64_t{r.right} - kHalfHandle);
    const int32_t topY = controls_detail::Clamped(int64_t{r.top} - kHalfHandle);
    const int32_t bottomY = controls_detail::Clamped(int64_t{r.bottom} - kHalfHandle);
    const int32_t midX = static_cast<int32_t>((int64_t{leftX} + rightX) / 2);
    const int32_t midY = static_cast<int32_t>((int64_t{topY} + bottomY) / 2);
    // Column and row of each handle in the three by three grid without its centre; the order has
    // to agree with ResizeRectByHandle and the cursor table.
    static constexpr int8_t kColumn[8] = {0, 1, 2, 0, 2, 0, 1, 2};
    static constexpr int8_t kRow[8] = {0, 0, 0, 1, 1, 2, 2, 2};
    if (handle < 0 || handle > 7) return {};
    const int32_t xs[3] = {leftX, midX, rightX};
    const int32_t ys[3] = {topY, midY, bottomY};
    const int32_t x = xs[kColumn[handle]], y = ys[kRow[handle]];
    return {x, y, controls_detail::Clamped(int64_t{x} + controls_detail::kHandleSize),
            controls_detail::Clamped(int64_t{y} + controls_detail::kHandleSize)};
}

DSCursor CDSControl::GetHandleCursor(int32_t handle) const {
    static constexpr DSCursor kCursors[8] = {DSCursor::SizeNWSE, DSCursor::SizeNS,
                                             DSCursor::SizeNESW, DSCursor::SizeWE,
                                             DSCursor::SizeWE,   DSCursor::SizeNESW,
                                             DSCursor::SizeNS,   DSCursor::SizeNWSE};
    // The cursors follow the handle numbering, opposite corners sharing a diagonal. A number
    // outside 0 to 7 gets the plain arrow.
    return handle >= 0 && handle < 8 ? kCursors[handle] : DSCursor::Arrow;
}

bool CDSControl::HitTest(const VXPoint& point) const {
    using controls_detail::kHandleSize;
    const VXRect r = GetRect();
    int64_t left = r.left, right = r.right, top = r.top, bottom = r.bottom;
    // A control thinner than a handle is widened evenly to 7 pixels so that it can still be hit.
    // One of 256 units at 0 moves its left by (1792 - 256) / 2 = 768 and is hit from -768 up to,
    // but not including, 1024.
    if (right - left < kHandleSize) {
        left -= (kHandleSize - (right - left)) / 2;
        right = left + kHandleSize;
    }
    if (bottom - top < kHandleSize) {
        top -= (kHandleSize - (bottom - top)) / 2;
        bottom = top + kHandleSize;
    }
    return point.x >= left && point.x < right && point.y >= top && point.y < bottom;
}

bool CDSControl::HitTestWindowPoint(const VXPoint& windowPoint) const {
    // HitTest works in cell coordinates, so the window point is converted by the cell first.
    return HitTest(cell_.WindowToCell(windowPoint));
}

CDSCellRoot* CDSControl::GetCellAt(const VXPoint&) {
    // A plain control has no cells inside it.
    return nullptr;
}

void CDSControl::SelectByMouse(uint32_t keys, const VXPoint&) {
    // Shift and Ctrl both extend the selection; there is no separate toggling here.
    Select((keys & (kKeyShift | kKeyCtrl)) != 0);
}

void CDSControl::SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) {
    const DSUnitFactors& f = GetReport().GetUnitFactors();
    {
        // OnBoundsChanged returns at once while bounds are deferred, so the calls inside this
        // scope do not arrange the cell with some numbers new and others old. The one call after
        // the scope does the work for all four.
        DSDeferredBounds deferred(*this);
        if (Left.device != left) {
            Left.SetDeviceX(left, f);
            OnBoundsChanged();
        }
        if (Top.device != top) {
            Top.SetDeviceY(top, f);
            OnBoundsChanged();
        }
        if (Width.device != width) {
            Width.SetDeviceX(width, f);
            OnBoundsChanged();
        }
        if (Height.device != height) {
            Height.SetDeviceY(height, f);
            OnBoundsChanged();
        }
    }
    // Runs even if no number differed, so a caller can rely on the alignment and arrangement being
    // brought up to date.
    OnBoundsChanged();
}

void CDSControl::OnBoundsChanged() {
    if (IsDeferred()) return;
    // Column alignment takes precedence: such a control gets its horizontal place from the grid,
    // and the cell is not arranged from here.
    if (controls_detail::Aligned(*this)) {
        ApplyColumnAlignment();
        return;
    }
    // The position does not depend on the cell's size, and no room is taken from the others by
    // docking, so a repaint is enough.
    if ((Anchor == 0 || Anchor == 3) && Center == 0 && Dock == 0) {
        cell_.Invalidate();
        return;
    }
    // Arranging can move the control away from where it was just put. The rectangle is compared so
    // that the host is notified only when that happened.
    const VXRect before = GetRect();
    cell_.ArrangeControls(0, 0);
    if (GetRect() != before) NotifyHost(kChangeUndo, nullptr);
}

void CDSControl::BringToFront() {
    // The last place in the cell's list is the front, hence count minus one.
    cell_.SetControlOrder(*this, static_cast<int32_t>(cell_.GetControlCount()) - 1);
    OnBoundsChanged();
}

void CDSControl::ConvertLengthUnits(int32_t fromUnit, int32_t toUnit) {
    // The factors are the report's at the time of the call, so the report must already be set to
    // the new unit; otherwise the device values would be derived with the old one.
    const DSUnitFactors& f = GetReport().GetUnitFactors();
    Left.SetUnitsX(ConvertLengthUnit(Left.units, fromUnit, toUnit), f);
    Top.SetUnitsY(ConvertLengthUnit(Top.units, fromUnit, toUnit), f);
    Width.SetUnitsX(ConvertLengthUnit(Width.units, fromUnit, toUnit), f);
    Height.SetUnitsY(ConvertLengthUnit(Height.units, fromUnit, toUnit), f);
}

void CDSControl::RecordBoundsStep() {
    // The snapshot scope has to be open while the memento is taken, so it is declared first and
    // lasts to the end of the method.
    DSPictureSnapshotScope snapshot(*this);
    AddPropertyMemento(kRefreshRedraw, 0);
}

// ---- Placement ----------------------------------------------------------------------------------

void CDSControl::ArrangeInCell(VXRect& area, int32_t dx, int32_t dy) {
    // The grid decides where an aligned control lies horizontally, so the cell leaves it alone
    // unless it is anchored to the bottom and has to follow the cell's height.
    if (controls_detail::Aligned(*this) && !(Anchor & vxasBottom)) return;
    VXRect r = GetRect();
    // The area is passed by reference: a docked control takes its room out of it, and the controls
    // arranged later share what remains. The cell's list order therefore affects the result.
    if (Dock != vxdsNone) DockControlRect(r, Dock, area);
    // A control that fills the area has its rectangle settled, so anchors and centring do not
    // apply. Otherwise an Anchor above 3 has a bit beyond the two lowest and reacts to the cell's
    // change by dx and dy; centring comes after that and works on the resized rectangle.
    if (Dock != vxdsFill) {
        if (Anchor > 3) ApplyAnchorResize(r, Anchor, Dock, dx, dy);
        if (Center != vxcsNone) {
            // The rectangle is in cell coordinates, so the cell counts from 0,0 with just its
            // size, not its place in the section.
            const VXRect& cell = cell_.GetRect();
            CenterRectIn(r, Center, false, {0, 0, cell.Width(), cell.Height()});
        }
    }
    const DSUnitFactors& f = GetReport().GetUnitFactors();
    {
        DSDeferredBounds deferred(*this);
        Left.SetDeviceX(r.left, f);
        Top.SetDeviceY(r.top, f);
        Width.SetDeviceX(r.Width(), f);
        Height.SetDeviceY(r.Height(), f);
    }
    // For a bottom-anchored control that is also aligned, this call puts left and width back on
    // the grid's columns after the vertical change.
    OnBoundsChanged();
}

bool CDSControl::ComputeColumnAlignment(IDSGridColumnLayout& layout, int32_t& left,
                                        int32_t& width) {
    // A missing reference is replaced by the other, so one bound column is used as both ends. If
    // neither resolves, the answer is false and the two results stay untouched.
    IBindTarget* first = controls_detail::ResolveColumn(AlignColumn, layout);
    IBindTarget* second = controls_detail::ResolveColumn(AlignColumnEx, layout);
    if (!first) first = second;
    if (!second) second = first;
    if (!first) return false;
    // L the one further left (AlignColumn's on a tie), R the other.
    IBindTarget* l = first;
    IBindTarget* r = second;
    // The references may be given in either order; they are sorted by position so that the span
    // runs from the left column's left edge to the right column's right edge.
    if (layout.GetColumnLeft(*second) < layout.GetColumnLeft(*first)) std::swap(l, r);
    const int32_t count = layout.GetColumnCount();
    const bool lFirst = count > 0 && layout.GetColumn(0) == l;
    const bool rLast = count > 0 && layout.GetColumn(count - 1) == r;
    // For columns at 0 and 5000 with widths 5000 and 3000 the span starts as 0 to 8000. The steps
    // below then shift the ends so that the control's borders fall on the grid's lines.
    int64_t leftX = layout.GetColumnLeft(*l);
    int64_t rightX = int64_t{layout.GetColumnLeft(*r)} + layout.GetColumnWidth(*r);
    const int32_t ownLeft = GetLeftBorderWidth(), ownRight = GetRightBorderWidth();
    const int32_t gridLeft = layout.GetLeftBorderWidth(), gridRight = layout.GetRightBorderWidth();
    const int32_t line = layout.GetColumnLineWidth();
    // Take that span with the grid's borders at 512, the column line at 256 and the control's own
    // borders at 256. If the grid's border is printed, the left moves by min(256, 512) to -256 and
    // the right by max(512, 256) to 8512.
    if (layout.PrintsGridBorder(cell_)) {
        if (ownLeft > 0) leftX -= lFirst ? std::min(ownLeft, gridLeft) : line;
        if (ownRight > 0 && rLast) rightX += std::max(gridRight, line);
        // A control without a right border that ends at an inner column stops one column line
        // short, leaving that line visible. With a right border it keeps the full width, and its
        // border takes the place of the line.
        if (ownRight <= 0 && !rLast) rightX -= line;
    } else {
        // Without the printed grid border the control reaches out by the whole grid border on both
        // outer sides: the same example gives -512 to 8512, a width of 9024.
        if (ownLeft > 0) leftX -= lFirst ? gridLeft : line;
        if (ownRight > 0 && rLast) rightX += gridRight;
        if (ownRight <= 0 && !rLast) rightX -= line;
    }
    const int64_t span = rightX - leftX;
    // Aligned right, the control keeps its width and ends at the span's right edge: with a right
    // edge of 8000 and a width of 2000 it starts at 6000. Otherwise it starts at the left edge,
    // and just vxacsBoth takes over the span as its width.
    const int64_t gridX = AlignColumnSide == vxacsRight ? rightX - Width.device : leftX;
    // The sums so far are in the grid's coordinates; the layout translates the position for this
    // control's cell. A width needs no such translation.
    left = layout.GridToCellX(cell_, controls_detail::Clamped(gridX));
    width = AlignColumnSide == vxacsBoth ? controls_detail::Clamped(span) : Width.device;
    return true;
}

void CDSControl::ApplyColumnAlignment() {
    if (!controls_detail::Aligned(*this)) return;
    IDetailGridBinding* grid = GetRoot() ? GetRoot()->GetDetailGridBinding() : nullptr;
    IDSGridColumnLayout* layout = grid ? grid->GetColumnLayout() : nullptr;
    // No grid and a grid without columns are treated alike. A grid whose layout is not available
    // yet is different: the method then returns below with the references kept.
    if (!grid || (layout && layout->GetColumnCount() == 0)) {
        // Nothing to align to: both references go (each unbinding comes back here).
        SetAlignTarget(AlignColumn, grid, {});
        SetAlignTarget(AlignColumnEx, grid, {});
        return;
    }
    int32_t left = 0, width = 0;
    if (!layout || !ComputeColumnAlignment(*layout, left, width)) return;
    const DSUnitFactors& f = GetReport().GetUnitFactors();
    // Left and width are set directly, not through SetBounds, because its OnBoundsChanged would
    // come straight back here for an aligned control.
    Left.SetDeviceX(left, f);
    Width.SetDeviceX(width, f);
    cell_.Invalidate();
}

// ---- The factory and the part -------------------------------------------------------------------

int32_t PixelsToDesignUnits(double pixels) {
    // 1.5 pixels give 384.5, cut to 384, while 0.3 gives 76.8 + 0.5, cut to 77. The clamp precedes
    // the cast because an out-of-range conversion is undefined.
    return static_cast<int32_t>(std::clamp(pixels * 256 + 0.5, -2147483648.0, 2147483647.0));
}

void RefuseInvalidValue() {
    throw marvane::CvxException(controls_detail::kTextInvalidValue);
}

bool IsDesignableControlType(int32_t controlType) {
    // Any type that is not negative is accepted, including ones the factory does not list: those
    // become a CDSBarcode in its default case.
    return controlType >= 0;
}

namespace controls_detail {

[[noreturn]] void RefuseControlType(int32_t controlType) {
    const std::string type = std::to_string(controlType);
    // The number's text holds just digits and perhaps a minus sign, so widening it character by
    // character is correct.
    throw marvane::CvxException(u"The designer cannot design the control type " +
                                std::u16string(type.begin(), type.end()) +
                                u": the template is left as it is.");
}

void CopyControlsIn(CDSCellRoot& cell, CVXControls& engine,
                    std::vector<std::unique_ptr<CDSControl>>& controls) {
    // The old controls go first, so the result mirrors the engine's list in number and order.
    controls.clear();
    for (int32_t i = 0; i < engine.GetCount(); ++i) {
        CVXControl* e = engine.GetAt(i);
        // The control joins the list before it is loaded; the reference taken next stays valid
        // when the vector grows, as the vector holds pointers.
        controls.push_back(CreateDesignControl(cell, e->GetControlType()));
        CDSControl& c = *controls.back();
        c.ReloadFromEngine(*e, 1);
        // Controls without a name get a new one of their type, but only in a cell that shows its
        // controls.
        if (c.GetName().empty() && cell.ShowsControls())
            c.SetName(cell.GetReport().NewControlName(c.GetControlType()));
    }
    if (!cell.ShowsControls()) return;
    // Each box resolved its FlowTo while the boxes after it were still missing: the links are
    // made again in list order with all of them there, so that a cycle loses its closing link
    // where page generation cuts it.
    std::vector<CDSMemoBox*> memos;
    for (auto& c : controls)
        if (auto* memo = dynamic_cast<CDSMemoBox*>(c.get())) memos.push_back(memo);
    // Two passes are needed: if one loop unlinked and resolved box by box, an early box would be
    // resolved while later ones still held their old links, and the cut in a cycle could land
    // elsewhere.
    for (CDSMemoBox* memo : memos) memo->UnlinkFlowTarget();
    for (CDSMemoBox* memo : memos) memo->ResolveFlowTo();
}

void CopyControlsOut(const std::vector<std::unique_ptr<CDSControl>>& controls,
                     CVXControls& engine) {
    // Written in list order, which carries the stacking and docking order over to the engine. A
    // control that the engine declines to add is left out.
    for (const auto& c : controls)
        if (CVXControl* e = engine.Add(c->GetControlType())) c->SaveToEngine(*e, 1);
}

void CheckControlsIn(CVXControls& engine) {
    // Reads types without changing anything, so a caller can run it before CopyControlsIn replaces
    // the design controls.
    for (int32_t i = 0; i < engine.GetCount(); ++i)
        if (!IsDesignableControlType(engine.GetAt(i)->GetControlType()))
            RefuseControlType(engine.GetAt(i)->GetControlType());
}

// The members are filled by position: copy in, copy out, check.
const DSControlsPart kPart{CopyControlsIn, CopyControlsOut, CheckControlsIn};

}  // namespace controls_detail

std::unique_ptr<CDSControl> CreateDesignControl(CDSCellRoot& cell, int32_t controlType) {
    // The type picks the class. The default case takes every other value and does not hand it on,
    // so the type should pass IsDesignableControlType first.
    switch (controlType) {
        case vxctStaticBox:
            return std::make_unique<CDSStaticBox>(cell);
        case vxctShapeBox:
            return std::make_unique<CDSShapeBox>(cell);
        case vxctSystemVarBox:
            return std::make_unique<CDSSystemVarBox>(cell);
        case vxctFieldBox:
            return std::make_unique<CDSFieldBox>(cell);
        case vxctSummaryBox:
            return std::make_unique<CDSSummaryBox>(cell);
        case vxctPictureBox:
            return std::make_unique<CDSPictureBox>(cell);
        case vxctMemoBox:
            return std::make_unique<CDSMemoBox>(cell);
        case vxctSubReport:
            return std::make_unique<CDSSubReport>(cell);
        case vxctLine:
            return std::make_unique<CDSLine>(cell);
        case vxctCharGridBox:
            return std::make_unique<CDSCharGridBox>(cell);
        case vxctFreeGrid:
            return std::make_unique<CDSFreeGrid>(cell);
        case vxctChart:
            return std::make_unique<CDSChart>(cell);
        default:
            return std::make_unique<CDSBarcode>(cell);
    }
}

const DSControlsPart& GetDesignControlsPart() {
    return controls_detail::kPart;
}

void RegisterDesignControls() {
    // The address of the part is registered, which is fine as kPart is a constant that lives for
    // the whole program.
    RegisterDesignParts(&controls_detail::kPart, GetDetailGridPart());
}

// ---- The property list --------------------------------------------------------------------------

namespace controls_detail {

CDSControl& AsControl(CDSObject& object) {
    // The cast is unchecked, so the properties built here must be used on controls alone.
    return static_cast<CDSControl&>(object);
}

template <class Pred>
bool Any(const DSObjectList& objects, Pred pred) {
    // Null entries are skipped and an empty list answers false, which makes the state functions
    // below answer editable for it.
    for (CDSObject* o : objects)
        if (o && pred(*o)) return true;
    return false;
}

int32_t LayoutLockState(const DSObjectList& objects) {
    // One locked control makes the property read-only for the whole selection.
    return Any(objects, [](CDSObject& o) { return o.IsLayoutLocked(); }) ? kStateReadOnly
                                                                         : kStateEditable;
}

int32_t SizeState(const DSObjectList& objects) {
    return Any(objects,
               [](CDSObject& o) {
                   // A free grid's size cannot be typed in even when its layout is not locked,
                   // which sets this apart from LayoutLockState.
                   return o.IsLayoutLocked() || AsControl(o).GetControlType() == vxctFreeGrid;
               })
               ? kStateReadOnly
               : kStateEditable;
}

int32_t AlignmentState(const DSObjectList& objects) {
    // Centring and docking would compete with the grid for the position, so they are not offered
    // as soon as one selected control is aligned.
    if (Any(objects, [](CDSObject& o) { return Aligned(AsControl(o)); }))
        return kStateNotApplicable;
    return LayoutLockState(objects);
}

int32_t AlignGroupState(const DSObjectList& objects) {
    // The first object's root stands for the whole selection when the detail grid is looked up.
    if (objects.empty() || !objects.front()) return kStateEditable;
    IDSRoot* root = objects.front()->GetRoot();
    if (!root || !root->GetDetailGridBinding()) return kStateNotApplicable;
    if (Any(objects, [](CDSObject& o) {
            // Just controls whose cell belongs to a section can be aligned; one control elsewhere,
            // such as in a free grid's cell, takes the group away for the selection.
            CDSObject* owner = AsControl(o).GetCell().GetParentObject();
            return !owner || !IsClassIdKindOf(owner->GetClassId(), dsclass::kSection);
        }))
        return kStateNotApplicable;
    return LayoutLockState(objects);
}

int32_t AppearanceState(const DSObjectList& objects) {
    return Any(objects, [](CDSObject& o) { return AsControl(o).IsLineOrShapeBox(); })
               ? kStateNotApplicable
               : kStateEditable;
}

int32_t NotForSubReports(const DSObjectList& objects) {
    return Any(objects, [](CDSObject& o) { return AsControl(o).GetControlType() == vxctSubReport; })
               ? kStateNotApplicable
               : kStateEditable;
}

bool Never(CDSObject&) {
    // As a default test this means that the value is never regarded as the default.
    return false;
}

void GetLocation(CDSObject& object, DSDoublePair& value) {
    value = {AsControl(object).Left.units, AsControl(object).Top.units};
}

void GetSize(CDSObject& object, DSDoublePair& value) {
    value = {AsControl(object).Width.units, AsControl(object).Height.units};
}

// The Location and Size setters: one undo step, then each number that differs with the position
// handler after it.
template <DSLength CDSControl::*First, DSLength CDSControl::*Second>
void SetLengthPair(const CPropertyBase& property, CDSObject& object, const DSDoublePair& value) {
    CDSControl& c = AsControl(object);
    // Both values are checked before the undo step is recorded, so a refused one leaves neither a
    // step nor half a change. Going from (1, 2) to (1, 5) records one step, skips the first number
    // and runs the position handler once.
    if ((c.*First).units == value.first && (c.*Second).units == value.second) return;
    CheckLength(value.first);
    CheckLength(value.second);
    RecordPropertyStep(property, c);
    const DSUnitFactors& f = c.GetReport().GetUnitFactors();
    if ((c.*First).units != value.first) {
        (c.*First).SetUnitsX(value.first, f);
        c.OnBoundsChanged();
    }
    // Compared afresh at this point, since the handler called for the first number may have
    // arranged the cell and changed this one.
    if ((c.*Second).units != value.second) {
        (c.*Second).SetUnitsY(value.second, f);
        c.OnBoundsChanged();
    }
}

void SetAnchor(const CPropertyBase& property, CDSObject& object, const int32_t& value) {
    ChangePropertyMember(
        property, object, &AsControl(object).Anchor, value,
        [](int32_t v) {
            // Four side bits make 0 to 15 the valid range. There is no follow-up: the anchor
            // matters when the cell's size changes next, not now.
            if (v < 0 || v > 15) Invalid();
        },
        kNoFollowUp);
}

void BoundsFollowUp(CDSObject& object) {
    AsControl(object).OnBoundsChanged();
}

template <int32_t CDSControl::*Member, const EnumTable* Table>
void SetPlacementEnum(const CPropertyBase& property, CDSObject& object, const int32_t& value) {
    ChangePropertyMember(
        property, object, &(AsControl(object).*Member), value,
        [](int32_t v) { CheckEnumValue(Table, v); }, BoundsFollowUp);
}

void SetDock(const CPropertyBase& property, CDSObject& object, const int32_t& value) {
    CDSControl& c = AsControl(object);
    if (c.Dock == value) return;
    // The value is checked before the step is recorded, so an invalid one throws with the history
    // untouched.
    CheckEnumValue(&kVXDockStyleNames, value);
    RecordPropertyStep(property, c);
    // The old place must be read before the reorder below. A control at index 1 of 4 moves to 3,
    // and the Order step recorded at the end carries the 1 that undo needs next to the property
    // step.
    const int32_t oldPosition = c.GetCell().GetControlIndex(c);
    c.Dock = value;
    // Docked controls take their room in list order: the new one comes last.
    c.GetCell().SetControlOrder(c, static_cast<int32_t>(c.GetCell().GetControlCount()) - 1);
    c.OnBoundsChanged();
    RecordStep(DSStepKind::Order, c, oldPosition);
}

void SetBackColor(const CPropertyBase& property, CDSObject& object, const uint32_t& value) {
    CDSControl& c = AsControl(object);
    if (c.BackColor == value) return;
    RecordPropertyStep(property, c);
    c.BackColor = value;
    // Has its own setter because the colour change must reach the OnBackColorChanged hook, after
    // the member is set.
    c.OnBackColorChanged();
}

void CheckPadding(int32_t v) {
    if (v < 0 || v > kMaxPadding) Invalid();
}

template <int32_t CDSControl::*Member>
void SetPadding(const CPropertyBase& property, CDSObject& object, const int32_t& value) {
    // Padding changes what is inside the control and not its bounds, so a repaint of the control
    // is enough and the cell is not arranged.
    ChangePropertyMember(property, object, &(AsControl(object).*Member), value, CheckPadding,
                         [](CDSObject& o) { o.Invalidate(); });
}

// The AlignColumn choices: the grid's two ends, then its columns in display order.
void FillAlignColumns(const DSObjectList& objects, std::vector<std::u16string>& items) {
    items.push_back(marvane::GetLangText(kTextGridLeft));
    items.push_back(marvane::GetLangText(kTextGridRight));
    // The two ends are listed even when no grid can be found; the columns are added only if the
    // first object leads to a layout.
    if (objects.empty() || !objects.front() || !objects.front()->GetRoot()) return;
    IDetailGridBinding* grid = objects.front()->GetRoot()->GetDetailGridBinding();
    IDSGridColumnLayout* layout = grid ? grid->GetColumnLayout() : nullptr;
    if (!layout) return;
    for (int32_t i = 0; i < layout->GetColumnCount(); ++i)
        if (IBindTarget* column = layout->GetColumn(i)) items.push_back(column->GetTargetName());
}

// The name an alignment binding shows: a column's, or the end's language text.
std::u16string AlignShownName(const CDSControl& c, const DSAlignBinding& b) {
    switch (b.target) {
        // The ends have no column to name them, so the user sees their language text.
        // FillAlignColumns offers the same texts, which lets SetAlign recognise an unchanged
        // choice.
        case DSAlignBinding::kGridLeft:
            return marvane::GetLangText(kTextGridLeft);
        case DSAlignBinding::kGridRight:
            return marvane::GetLangText(kTextGridRight);
        default:
            return c.GetAlignTargetName(b);
    }
}

template <DSAlignBinding CDSControl::*Member>
void GetAlign(CDSObject& object, std::u16string& value) {
    value = AlignShownName(AsControl(object), AsControl(object).*Member);
}

template <DSAlignBinding CDSControl::*Member>
void SetAlign(const CPropertyBase& property, CDSObject& object, const std::u16string& value) {
    CDSControl& c = AsControl(object);
    DSAlignBinding& b = c.*Member;
    if (value == AlignShownName(c, b)) return;
    IDetailGridBinding* grid = c.GetRoot() ? c.GetRoot()->GetDetailGridBinding() : nullptr;
    DSAlignBinding next;
    // A trial run into a local binding: if the text does not resolve, the method leaves before an
    // undo step is recorded. The local result is dropped, and SetAlignTarget does the real change
    // after the step.
    if (!CObjectAttachee::ResolveAlignTarget(b, grid, value, next)) return;
    RecordPropertyStep(property, c);
    c.SetAlignTarget(b, grid, value);
}

void GetScriptOf(CDSObject& object, std::u16string& value) {
    value = AsControl(object).CustomDrawScript;
}

// The event script dialog on the first control's script, titled "自绘".
DSDialogResult ShowCustomDrawScriptDialog(const CPropertyBase& property,
                                          const DSObjectList& objects) {
    IDesignDialogs* dialogs = GetPropertyDialogs(property, objects);
    // Without dialogs or a first object an empty result goes back.
    if (!dialogs || objects.empty() || !objects.front()) return {};
    return dialogs->ShowEventScriptDialog(AsControl(*objects.front()).CustomDrawScript, 22097);
}

template <int32_t CDSControl::*Member, bool Left>
bool IsDefaultPadding(CDSObject& object) {
    const CDSControl& c = AsControl(object);
    // The flag selects the left default, which for text boxes is 2 instead of 1.
    return c.*Member == (Left ? CDSControl::DefaultPaddingLeft(c.GetControlType())
                              : CDSControl::DefaultPadding(c.GetControlType()));
}

template <int32_t CDSControl::*Member>
CIntegerProperty& AddPadding(DSPropertyBuilder& builder, const char16_t* name, int32_t display,
                             int32_t description, CPropertyBase& group, bool left) {
    auto p = builder.Make<CIntegerProperty>(name, display, description, dsclass::kControl,
                                            kCategoryLayout, 0);
    p->SetAccessors(GetMemberValue<Member>, SetPadding<Member>);
    // The flag is a run-time argument and the predicate a template, so both versions are named and
    // one is chosen here.
    p->SetDefaultPredicate(left ? IsDefaultPadding<Member, true> : IsDefaultPadding<Member, false>);
    p->SetStatePredicate(LayoutLockState);
    return builder.Add(std::move(p), &group);
}

}  // namespace controls_detail

void CDSControl::BuildProperties(DSPropertyBuilder& builder) {
    using namespace controls_detail;
    // The properties are added under the control class's own id, in the order in which the calls
    // follow one another.
    const DSClassId id = dsclass::kControl;
    auto name = builder.Make<CStringProperty>(u"Name", 22003, 24006, id, kCategoryDesign,
                                              kRefreshName);
    name->SetAccessors(GetNameValue, SetNameValue);
    // A name belongs to one control, so the property is limited to a single selected object.
    name->AddOptions(kOptionSingleObject);
    builder.Add(std::move(name));

    auto location = builder.Make<CFloatPairProperty>(u"Location", 22014, 24022, id,
                                                     kCategoryLayout, kRefreshRedraw);
    location->SetChildNames(u"Left", 22016, u"Top", 22017);
    // One property carries both numbers, so typing a new left and top together makes a single undo
    // step in SetLengthPair.
    location->SetAccessors(GetLocation, SetLengthPair<&CDSControl::Left, &CDSControl::Top>);
    location->SetStatePredicate(LayoutLockState);
    location->AddOptions(kOptionRelayout);
    builder.Add(std::move(location));

    auto size = builder.Make<CFloatPairProperty>(u"Size", 22015, 24023, id, kCategoryLayout,
                                                 kRefreshRedraw);
    size->SetChildNames(u"Width", 22018, u"Height", 22019);
    size->SetAccessors(GetSize, SetLengthPair<&CDSControl::Width, &CDSControl::Height>);
    size->SetStatePredicate(SizeState);
    size->AddOptions(kOptionRelayout);
    builder.Add(std::move(size));

    auto anchor =
        builder.Make<CBitsetProperty>(u"Anchor", 22085, 24049, id, kCategoryLayout, kRefreshRedraw);
    anchor->SetAccessors(GetMemberValue<&CDSControl::Anchor>, SetAnchor);
    anchor->SetBits(&kVXAnchorStylesNames, 3);
    anchor->SetStatePredicate(LayoutLockState);
    builder.AddBitset(std::move(anchor));

    AddEnumProperty(builder, u"Center", 22089, 24052, id, kCategoryLayout, kRefreshRedraw,
                    &kVXCenterStyleNames, GetMemberValue<&CDSControl::Center>,
                    SetPlacementEnum<&CDSControl::Center, &kVXCenterStyleNames>,
                    IsMemberValue<&CDSControl::Center, 0>)
        .SetStatePredicate(AlignmentState);
    // The reference is kept because the state test and the relayout option are set after the
    // property has been added.
    CEnumProperty& dock = AddEnumProperty(builder, u"Dock", 22090, 24053, id, kCategoryLayout,
                                          kRefreshRedraw, &kVXDockStyleNames,
                                          GetMemberValue<&CDSControl::Dock>, SetDock,
                                          IsMemberValue<&CDSControl::Dock, 0>);
    dock.SetStatePredicate(AlignmentState);
    dock.AddOptions(kOptionRelayout);

    // The two groups are created here to hold their places in the order; their children are added
    // at the end through these references.
    CNormalGroupProperty& align = builder.Add(builder.Make<CNormalGroupProperty>(
        u"AlignDetailColumn", 22313, 24340, id, kCategoryLayout, kRefreshRedraw));
    align.SetStatePredicate(AlignGroupState);
    CNormalGroupProperty& padding = builder.Add(builder.Make<CNormalGroupProperty>(
        u"Padding", 22347, 24375, id, kCategoryLayout, kRefreshRedraw));

    AddEnumProperty(builder, u"ShiftMode", 22408, 24437, id, kCategoryAction, kRefreshRedraw,
                    &kVXShiftModeNames, GetMemberValue<&CDSControl::ShiftMode>,
                    SetEnumMemberValue<&CDSControl::ShiftMode, &kVXShiftModeNames>,
                    IsMemberValue<&CDSControl::ShiftMode, 2>);

    auto back = builder.Make<CColorProperty>(u"BackColor", 22000, 24000, id, kCategoryAppearance,
                                             kRefreshRedraw);
    back->SetAccessors(GetMemberValue<&CDSControl::BackColor>, SetBackColor);
    // The default is the cell's current colour and not a constant, so the same BackColor can be
    // the default in one cell and not in another.
    back->SetDefaultPredicate(
        [](CDSObject& o) { return AsControl(o).BackColor == AsControl(o).GetCell().GetBackColor(); });
    back->SetStatePredicate(AppearanceState);
    builder.Add(std::move(back));
    AddEnumProperty(builder, u"BackStyle", 22083, 24047, id, kCategoryAppearance, kRefreshRedraw,
                    &kVXBackStyleNames, GetMemberValue<&CDSControl::BackStyle>,
                    SetEnumMemberValue<&CDSControl::BackStyle, &kVXBackStyleNames>,
                    IsMemberValue<&CDSControl::BackStyle, 2>)
        .SetStatePredicate(AppearanceState);
    auto fore = builder.Make<CColorProperty>(u"ForeColor", 22001, 24005, id, kCategoryAppearance,
                                             kRefreshRedraw);
    fore->SetAccessors(GetMemberValue<&CDSControl::ForeColor>,
                       SetMemberValue<&CDSControl::ForeColor>);
    fore->SetDefaultPredicate(IsMemberValue<&CDSControl::ForeColor, 0u>);
    fore->SetStatePredicate(AppearanceState);
    builder.Add(std::move(fore));
    CNormalGroupProperty& border = builder.Add(builder.Make<CNormalGroupProperty>(
        u"Border", 22314, 24341, id, kCategoryAppearance, kRefreshRedraw));
    border.SetStatePredicate(AppearanceState);

    AddEnumProperty(builder, u"PrintType", 22095, 24057, id, kCategoryAction, kRefreshRedraw,
                    &kVXPrintTypeNames, GetMemberValue<&CDSControl::PrintType>,
                    SetEnumMemberValue<&CDSControl::PrintType, &kVXPrintTypeNames>,
                    IsMemberValue<&CDSControl::PrintType, 2>);
    AddBooleanProperty(builder, u"Visible", 22005, 24008, id, kCategoryAction, kRefreshRedraw,
                       GetMemberValue<&CDSControl::Visible>, SetMemberValue<&CDSControl::Visible>,
                       IsMemberValue<&CDSControl::Visible, true>);
    AddBooleanProperty(builder, u"CustomDraw", 22097, 24230, id, kCategoryAction, kRefreshRedraw,
                       GetMemberValue<&CDSControl::CustomDraw>,
                       SetMemberValue<&CDSControl::CustomDraw>,
                       IsMemberValue<&CDSControl::CustomDraw, false>)
        .SetStatePredicate(NotForSubReports);
    CCommandStringProperty& script = AddScriptProperty(
        builder, u"CustomDrawScript", 22098, 24231, id, GetScriptOf,
        SetMemberValue<&CDSControl::CustomDrawScript>, NotForSubReports);
    // The dialog opens on the first selected control's script, while the setter registered above
    // works on the object it is given.
    script.SetDialog(ShowCustomDrawScriptDialog);
    script.SetDefaultPredicate(Never);
    AddEnumProperty(builder, u"Cursor", 22094, 24184, id, kCategoryMisc, kRefreshRedraw,
                    &kVXDisplayCursorNames, GetMemberValue<&CDSControl::Cursor>,
                    SetEnumMemberValue<&CDSControl::Cursor, &kVXDisplayCursorNames>,
                    IsMemberValue<&CDSControl::Cursor, 0>);

    // The groups' children.
    AddEnumProperty(builder, u"AlignColumnSide", 22088, 24051, id, kCategoryLayout, 0,
                    &kVXAlignColumnStyleNames, GetMemberValue<&CDSControl::AlignColumnSide>,
                    SetPlacementEnum<&CDSControl::AlignColumnSide, &kVXAlignColumnStyleNames>,
                    IsMemberValue<&CDSControl::AlignColumnSide, 3>, &align)
        .AddOptions(kOptionRelayout);
    auto column = builder.Make<CListStringProperty>(u"AlignColumn", 22086, 24050, id,
                                                    kCategoryLayout, 0);
    column->SetAccessors(GetAlign<&CDSControl::AlignColumn>, SetAlign<&CDSControl::AlignColumn>);
    // The list is filled when asked for, so it shows the grid's columns as they are at that
    // moment.
    column->SetListFiller(FillAlignColumns, false);
    column->SetDefaultPredicate(Never);
    builder.Add(std::move(column), &align).AddOptions(kOptionRelayout);
    auto columnEx = builder.Make<CListStringProperty>(u"AlignColumnEx", 22087, 24211, id,
                                                      kCategoryLayout, 0);
    columnEx->SetAccessors(GetAlign<&CDSControl::AlignColumnEx>,
                           SetAlign<&CDSControl::AlignColumnEx>);
    columnEx->SetListFiller(FillAlignColumns, false);
    columnEx->SetDefaultPredicate(Never);
    builder.Add(std::move(columnEx), &align).AddOptions(kOptionRelayout);

    // Just the left padding passes true, for its different default.
    AddPadding<&CDSControl::PaddingLeft>(builder, u"PaddingLeft", 22348, 24376, padding, true);
    AddPadding<&CDSControl::PaddingRight>(builder, u"PaddingRight", 22349, 24377, padding, false);
    AddPadding<&CDSControl::PaddingTop>(builder, u"PaddingTop", 22350, 24378, padding, false);
    AddPadding<&CDSControl::PaddingBottom>(builder, u"PaddingBottom", 22351, 24379, padding,
                                           false);

    AddBorderProperties(builder, id, border, 0, true);
}

}  // namespace vexil
