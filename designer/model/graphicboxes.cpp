/*
 * Implements the designer's line, shape, picture, sub-report and character grid boxes, which
 * mirror engine controls and can be edited through property lists. CopyFromEngine fills a box from
 * its engine control and CopyToEngine writes it back; both run the base copy first and then check
 * the control's type. In between, edits arrive through the setters registered in BuildProperties,
 * which mostly refuse bad values, record an undo step, store the value and repaint, in that order.
 * Lines differ from the rest: they keep a rectangle and two direction flags, from which both end
 * points are worked out each time.
 */
#include "designer/model/graphicboxes.h"

#include <algorithm>
#include <cmath>

#include "core/exceptions.h"
#include "core/fonts.h"
#include "core/lang.h"
#include "designer/model/cells.h"
#include "designer/model/properties.h"
#include "designer/model/recordset.h"
#include "designer/model/report.h"
#include "designer/model/undo.h"
#include "engine/model/controls/controltypes.h"
#include "engine/model/controls/picture.h"
#include "engine/model/report/report.h"
#include "engine/model/values/enumnames.h"
#include "engine/model/values/enums.h"

namespace vexil {

namespace graphicboxes_detail {

constexpr int kTextReportTemplate = 27018;
// A line is hit within its pen and 4 pixels.
constexpr int32_t kLineSlack = 1024;
// Half of kHandleSize, so that a handle is centred on its end point. At 256 units to the pixel the
// handle is 7 pixels wide and this is 3.5.
constexpr int32_t kHalfHandle = 896;
constexpr int32_t kHandleSize = 1792;
constexpr int32_t kMaxCorner = 25600;
constexpr double kMaxLength = 10000;

// The attribute holds only as long as RefuseInvalidValue does not return; if it did, reaching the
// end of this function would be undefined behaviour.
[[noreturn]] void Invalid() {
    RefuseInvalidValue();
}

int32_t PenUnits(double width) {
    return PixelsToDesignUnits(width);
}

// The sum is formed in 64 bits, so two large coordinates cannot overflow before SaturatedLength
// brings the result back to 32 bits.
int32_t Add(int32_t a, int32_t b) {
    return SaturatedLength(int64_t{a} + b);
}

template <class T>
T& Engine(CVXObject& engine) {
    // A control of another type gives null here and ends in the exception below, so no member of a
    // wrong engine class is read or written.
    auto* object = dynamic_cast<T*>(&engine);
    if (!object)
        throw marvane::CvxException(u"A design box was given an engine control of another type.");
    return *object;
}

}  // namespace graphicboxes_detail

// ---- CDSLine ------------------------------------------------------------------------------------

CDSLine::CDSLine(CDSCellRoot& cell) : CDSControl(cell, vxctLine, 27) {}

// The rectangle alone cannot tell which way the line runs, so StartAtLeft says which side holds
// the first end. With Left 100, Width 50 and the flag off, X1 is 150 and X2 is 100.
int32_t CDSLine::GetX1() const {
    return StartAtLeft ? Left.device : graphicboxes_detail::Add(Left.device, Width.device);
}

int32_t CDSLine::GetX2() const {
    return StartAtLeft ? graphicboxes_detail::Add(Left.device, Width.device) : Left.device;
}

// The vertical direction has its own flag, so together with StartAtLeft all four diagonal
// directions can be expressed.
int32_t CDSLine::GetY1() const {
    return StartAtTop ? Top.device : graphicboxes_detail::Add(Top.device, Height.device);
}

int32_t CDSLine::GetY2() const {
    return StartAtTop ? graphicboxes_detail::Add(Top.device, Height.device) : Top.device;
}

void CDSLine::CopyFromEngine(CVXObject& engine, int32_t copyScope) {
    CDSControl::CopyFromEngine(engine, copyScope);
    auto& line = graphicboxes_detail::Engine<CVXLine>(engine);
    CopyPenFromEngine(line.Pen, Pen);
    // Equal coordinates count as starting at the left or top, so an upright or level line gets a
    // fixed flag value. AfterLoad applies the same rule to a zero width or height.
    StartAtLeft = line.GetX1() <= line.GetX2();
    StartAtTop = line.GetY1() <= line.GetY2();
}

void CDSLine::CopyToEngine(CVXObject& engine, int32_t copyScope) {
    CDSControl::CopyToEngine(engine, copyScope);
    auto& line = graphicboxes_detail::Engine<CVXLine>(engine);
    CopyPenToEngine(Pen, line.Pen);
    // The flags go over as they are; the position and size are not written here, so they are left
    // to the base copy above.
    line.L2R = StartAtLeft;
    line.U2D = StartAtTop;
}

void CDSLine::AfterLoad() {
    CDSControl::AfterLoad();
    // A zero width has no direction and gets the fixed value true, while a negative width reverses
    // the loaded flag. The height below is treated the same way, independently of the width.
    if (Width.units == 0)
        StartAtLeft = true;
    else if (Width.units < 0)
        StartAtLeft = !StartAtLeft;
    if (Height.units == 0)
        StartAtTop = true;
    else if (Height.units < 0)
        StartAtTop = !StartAtTop;
}

// Moves one end and leaves the other in place; a handle other than 0 or 1 moves neither and gives
// the present bounds.
VXRect CDSLine::GetResizedRect(int32_t handle, const VXPoint& offset) const {
    int32_t x1 = GetX1(), y1 = GetY1(), x2 = GetX2(), y2 = GetY2();
    using graphicboxes_detail::Add;
    if (handle == 0) {
        x1 = Add(x1, offset.x);
        y1 = Add(y1, offset.y);
    } else if (handle == 1) {
        x2 = Add(x2, offset.x);
        y2 = Add(y2, offset.y);
    }
    // The ends are sorted again because the dragged one may have passed the other. With X1 0, X2
    // 100, handle 0 and an offset of 150, the left side is 100 and the right side 150.
    return {std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
}

void CDSLine::DrawDragFeedback(IDSDragFeedback& sink, int32_t handle, const VXRect&,
                               const VXPoint& offset) const {
    using graphicboxes_detail::Add;
    // The end points are relative to the cell, so the cell's corner is added before drawing.
    const VXRect& cell = GetCell().GetRect();
    int32_t x1 = Add(GetX1(), cell.left), y1 = Add(GetY1(), cell.top);
    int32_t x2 = Add(GetX2(), cell.left), y2 = Add(GetY2(), cell.top);
    // Each test excludes the opposite handle, so 0 moves the first end, 1 the second, and a
    // different value moves both, which shifts the whole line. GetResizedRect moves neither end in
    // that last case.
    if (handle != 1) {
        x1 = Add(x1, offset.x);
        y1 = Add(y1, offset.y);
    }
    if (handle != 0) {
        x2 = Add(x2, offset.x);
        y2 = Add(y2, offset.y);
    }
    const double zoom = GetReport().GetZoom();
    const auto window = [zoom](int32_t v) {
        // Converts units to zoomed pixels: 1000 at zoom 1.5 gives 5.86, and with 0.5 added it is
        // cut to 6. The clamp comes before the cast because converting a double outside the int32
        // range is undefined behaviour.
        return static_cast<int32_t>(std::clamp(v / 256.0 * zoom + 0.5, -2147483648.0, 2147483647.0));
    };
    // A copy is scaled, so the zoom never reaches the stored pen width.
    DSPen pen = Pen;
    pen.width *= zoom;
    sink.DrawPolyline({{window(x1), window(y1)}, {window(x2), window(y2)}}, &pen);
}

// Gives the square around an end point, relative to the cell. An end at 2560 yields 1664 to 3456,
// and a handle other than 0 or 1 yields an empty rectangle.
VXRect CDSLine::GetHandleRect(int32_t handle) const {
    using graphicboxes_detail::Add;
    if (handle < 0 || handle > 1) return {};
    int32_t x = handle == 0 ? GetX1() : GetX2();
    int32_t y = handle == 0 ? GetY1() : GetY2();
    x = Add(x, -graphicboxes_detail::kHalfHandle);
    y = Add(y, -graphicboxes_detail::kHalfHandle);
    // On an upright or level line with a solid pen the handle moves half the pen width to the
    // right or down. HitTest assumes the same shift of the stroke's middle. Slanted lines and
    // other pen styles keep the handle on the end point itself.
    if (Pen.style == vxpsSolid) {
        const int32_t half = graphicboxes_detail::PenUnits(Pen.width) / 2;
        if (GetX1() == GetX2())
            x = Add(x, half);
        else if (GetY1() == GetY2())
            y = Add(y, half);
    }
    return {x, y, Add(x, graphicboxes_detail::kHandleSize), Add(y, graphicboxes_detail::kHandleSize)};
}

bool CDSLine::HitTest(const VXPoint& point) const {
    // The base test comes first and must pass. The distance used for slanted lines below is
    // measured to a line without ends, so this is the only test that can reject a point beyond
    // them.
    if (!CDSControl::HitTest(point)) return false;
    const double w = graphicboxes_detail::PenUnits(Pen.width);
    const double slack = w + graphicboxes_detail::kLineSlack;
    const double x = point.x, y = point.y;
    const double x1 = GetX1(), y1 = GetY1(), x2 = GetX2(), y2 = GetY2();
    const int32_t half = graphicboxes_detail::PenUnits(Pen.width) / 2;
    // Upright and level lines must be settled before the slope is formed: equal y values would
    // divide by zero in k, and equal x values would make k zero and divide by it in the next step.
    if (x1 == x2) return std::fabs(x - (x1 + half)) <= slack;
    if (y1 == y2) return std::fabs(y - (y1 + half)) <= slack;
    // This is the change in x for each unit of y, the inverse of the usual slope, hence the
    // division by k to get y and the multiplication to get x.
    const double k = (x1 - x2) / (y1 - y2);
    const double a = std::fabs(y - ((x - x1) / k + y1));
    const double b = std::fabs(x - ((y - y1) * k + x1));
    // The vertical gap a and the horizontal gap b are the short sides of a right triangle, and its
    // height is the distance to the line. For a line from (0,0) to (400,300) and the point
    // (400,0), a is 300, b is 400 and the distance is 240. A point exactly on the line is caught
    // first, as it would give 0 / 0.
    const double distance = a == 0 && b == 0 ? 0 : a * b / std::sqrt(a * a + b * b);
    return distance <= slack;
}

void CDSLine::DragEndPoint(int32_t handle, const VXPoint& offset) {
    if (handle < 0 || handle > 1) return;
    // The step has to be recorded before the first write below, while the old bounds are still in
    // place.
    RecordBoundsStep();
    const CDSReport& report = GetReport();
    const DSUnitFactors& f = report.GetUnitFactors();
    using graphicboxes_detail::Add;
    // Both ends are read before the writes, because the getters work them out from Left, Top,
    // Width, Height and the flags that change below.
    const int32_t oldX = handle == 0 ? GetX1() : GetX2();
    const int32_t oldY = handle == 0 ? GetY1() : GetY2();
    const int32_t otherX = handle == 0 ? GetX2() : GetX1();
    const int32_t otherY = handle == 0 ? GetY2() : GetY1();
    // The sum of old position and offset is snapped, not the offset alone, so the moved end lands
    // on the grid even if it started off it. The other end is not snapped.
    const int32_t x = report.SnapToGridX(Add(oldX, offset.x));
    const int32_t y = report.SnapToGridY(Add(oldY, offset.y));
    // The axes are handled separately, and one whose snapped position has not moved keeps its
    // stored values and its flag.
    if (x != oldX) {
        Left.SetDeviceX(std::min(x, otherX), f);
        // The difference is taken in 64 bits because two far apart int32 coordinates can exceed
        // the 32-bit range.
        Width.SetDeviceX(SaturatedLength(std::abs(int64_t{x} - otherX)), f);
        // The flag is set anew because the dragged end may have crossed the other. Dragging the
        // first end from 100 to 260 with the other at 200 gives Left 200, Width 60 and a false
        // flag, so GetX1 returns 260. Coinciding ends give true for either handle.
        StartAtLeft = handle == 1 ? x >= otherX : x <= otherX;
        OnBoundsChanged();
    }
    if (y != oldY) {
        Top.SetDeviceY(std::min(y, otherY), f);
        Height.SetDeviceY(SaturatedLength(std::abs(int64_t{y} - otherY)), f);
        StartAtTop = handle == 1 ? y >= otherY : y <= otherY;
        OnBoundsChanged();
    }
}

// Works like DragEndPoint but in units, without snapping, checking or an undo step; SetEnd does
// the last two before it calls this. Handle 0 is the first end, and a different value is taken as
// the second.
void CDSLine::SetEndPoint(int32_t handle, double x, double y) {
    const DSUnitFactors& f = GetReport().GetUnitFactors();
    // All four coordinates are taken before the first write, as Left and Width are about to
    // change.
    const double x1 = StartAtLeft ? Left.units : Left.units + Width.units;
    const double x2 = StartAtLeft ? Left.units + Width.units : Left.units;
    const double y1 = StartAtTop ? Top.units : Top.units + Height.units;
    const double y2 = StartAtTop ? Top.units + Height.units : Top.units;
    const double oldX = handle == 0 ? x1 : x2, otherX = handle == 0 ? x2 : x1;
    const double oldY = handle == 0 ? y1 : y2, otherY = handle == 0 ? y2 : y1;
    if (x != oldX) {
        Left.SetUnitsX(std::min(x, otherX), f);
        Width.SetUnitsX(std::fabs(x - otherX), f);
        // Moving the second end from 5 to 1 while the first is at 2 gives Left 1 and Width 1, and
        // the flag turns false, so the ends read back as 2 and 1.
        StartAtLeft = handle == 0 ? x <= otherX : otherX <= x;
        OnBoundsChanged();
    }
    if (y != oldY) {
        Top.SetUnitsY(std::min(y, otherY), f);
        Height.SetUnitsY(std::fabs(y - otherY), f);
        StartAtTop = handle == 0 ? y <= otherY : otherY <= y;
        OnBoundsChanged();
    }
}

// ---- CDSShapeBox --------------------------------------------------------------------------------

CDSShapeBox::CDSShapeBox(CDSCellRoot& cell) : CDSControl(cell, vxctShapeBox, 28) {}

// The members listed here must match those in CopyToEngine; one missing on either side would lose
// its value on a round trip through the engine.
void CDSShapeBox::CopyFromEngine(CVXObject& engine, int32_t copyScope) {
    CDSControl::CopyFromEngine(engine, copyScope);
    auto& s = graphicboxes_detail::Engine<CVXShapeBox>(engine);
    ShapeType = s.ShapeType;
    FillColor = s.FillColor;
    FillStyle = s.FillStyle;
    CornerDx = s.CornerDx;
    CornerDy = s.CornerDy;
    CopyPenFromEngine(s.Pen, Pen);
}

void CDSShapeBox::CopyToEngine(CVXObject& engine, int32_t copyScope) {
    CDSControl::CopyToEngine(engine, copyScope);
    auto& s = graphicboxes_detail::Engine<CVXShapeBox>(engine);
    s.ShapeType = ShapeType;
    s.FillColor = FillColor;
    s.FillStyle = FillStyle;
    s.CornerDx = CornerDx;
    s.CornerDy = CornerDy;
    CopyPenToEngine(Pen, s.Pen);
}

// ---- CDSPictureBox ------------------------------------------------------------------------------

CDSPictureBox::CDSPictureBox(CDSCellRoot& cell) : CDSControl(cell, vxctPictureBox, 23) {}

CDSPictureBox::~CDSPictureBox() {
    // The field binding is undone before the box's own members are destroyed.
    DetachField(DataField);
}

void CDSPictureBox::CopyFromEngine(CVXObject& engine, int32_t copyScope) {
    CDSControl::CopyFromEngine(engine, copyScope);
    auto& p = graphicboxes_detail::Engine<CVXPictureBox>(engine);
    Alignment = p.Alignment;
    SizeMode = p.SizeMode;
    HeightScale = p.HeightScale;
    TransparentMode = p.TransparentMode;
    RotateMode = p.RotateMode;
    ImageFile = p.ImageFile;
    // The engine holds the field by name and the box holds a binding. The name is looked up here
    // and written back through GetFieldName in CopyToEngine.
    LookupField(DataField, p.DataField);
    // The marker is set by DSPictureSnapshotScope and reaches the engine control through
    // CopyToEngine. Finding it here means that picture_ must not be replaced, and 0 is put back
    // because the marker was set in place of 0.
    if (p.ImageIndex == kSnapshotIndex) {
        // A snapshot without the picture: the box keeps its own.
        ImageIndex = 0;
    } else {
        ImageIndex = p.ImageIndex;
        // The box takes its own copy of the picture. The picture loaded from ImageFile is not
        // renewed here; AfterLoad and SetImageFile do that through ReloadImageFile.
        picture_ = CopyPictureBytes(p.GetOwnPicture());
    }
}

void CDSPictureBox::CopyToEngine(CVXObject& engine, int32_t copyScope) {
    CDSControl::CopyToEngine(engine, copyScope);
    auto& p = graphicboxes_detail::Engine<CVXPictureBox>(engine);
    p.Alignment = Alignment;
    p.SizeMode = SizeMode;
    p.HeightScale = HeightScale;
    p.TransparentMode = TransparentMode;
    p.RotateMode = RotateMode;
    // The index is written before the reset at the end of this method, so the engine control
    // receives the marker although the box drops it.
    p.ImageIndex = ImageIndex;
    p.ImageFile = ImageFile;
    p.DataField = GetFieldName(DataField);
    // With a file name set, the engine's picture is left alone. Otherwise it is replaced by the
    // box's bytes, or cleared, so a picture removed in the designer does not survive in the engine
    // control.
    if (ImageFile.empty()) {
        if (picture_)
            p.ReplacePictureFromMemory(picture_->GetBytes(), picture_->GetByteCount());
        else
            p.SetSharedPicture(nullptr);
    }
    // The marker serves for one copy only; a second copy inside the same scope writes the plain
    // index 0.
    if (ImageIndex == kSnapshotIndex) ImageIndex = 0;
}

void CDSPictureBox::AfterLoad() {
    CDSControl::AfterLoad();
    // The loaded data holds only the file name, so the picture itself is fetched once the base
    // class has finished loading.
    ReloadImageFile();
}

void CDSPictureBox::SetPicture(const CvxPicture* picture) {
    // A copy is kept, so the caller may release or change its picture afterwards. The picture that
    // came from ImageFile is separate and stays.
    picture_ = CopyPictureBytes(picture);
    Invalidate();
}

void CDSPictureBox::ReloadImageFile() {
    // The old picture is dropped first, so clearing the file name leaves none behind, and neither
    // does a load that throws.
    filePicture_.reset();
    if (!ImageFile.empty()) filePicture_ = GetReport().LoadTemplatePicture(ImageFile);
    Invalidate();
}

DSPictureSnapshotScope::DSPictureSnapshotScope(CDSControl& control) {
    auto* box = dynamic_cast<CDSPictureBox*>(&control);
    // Only a picture box with index 0 is marked, since 0 is what gets restored later. For other
    // controls and other indexes box_ is not set and the scope does nothing.
    if (box && box->ImageIndex == 0) {
        box_ = box;
        box_->ImageIndex = CDSPictureBox::kSnapshotIndex;
    }
}

DSPictureSnapshotScope::~DSPictureSnapshotScope() {
    // CopyToEngine may already have reset the marker, or the index may have been changed
    // meanwhile; testing for the marker avoids overwriting such a newer value.
    if (box_ && box_->ImageIndex == CDSPictureBox::kSnapshotIndex) box_->ImageIndex = 0;
}

// ---- CDSSubReport -------------------------------------------------------------------------------

CDSSubReport::CDSSubReport(CDSCellRoot& cell) : CDSControl(cell, vxctSubReport, 26) {}

CDSSubReport::~CDSSubReport() {
    // The relation fields are bindings to recordset fields and are released when the box goes,
    // like the data field of the picture box.
    RelationFields.DetachAll();
}

// The child report is created on first use and owned by the box. Code that only wants to know
// whether there is one should test child_ instead, as CopyToEngine does, because calling this
// creates it.
CVXReport& CDSSubReport::EnsureChildReport() {
    if (!child_) child_ = std::make_unique<CVXReport>();
    return *child_;
}

bool CDSSubReport::EditContent() {
    IDesignerHost* host = GetHost();
    // Both outcomes return false, so the result does not tell the caller whether a host took the
    // request.
    if (!host) return false;
    host->RequestSubReportDesign(*this);
    return false;  // nothing edited yet: the designer opens the child report later
}

void CDSSubReport::CopyFromEngine(CVXObject& engine, int32_t copyScope) {
    CDSControl::CopyFromEngine(engine, copyScope);
    auto& s = graphicboxes_detail::Engine<CVXSubReport>(engine);
    CanGrow = s.CanGrow;
    CanShrink = s.CanShrink;
    SpanToNewPage = s.SpanToNewPage;
    ParentPageSettings = s.ParentPageSettings;
    ResetPageNumber = s.ResetPageNumber;
    ToNewExcelSheet = s.ToNewExcelSheet;
    HideOnRecordsetEmpty = s.HideOnRecordsetEmpty;
    ReportFile = s.ReportFile;
    // Relation fields are looked up in the recordset of the detail grid. A box without a root, or
    // a root without a detail grid, passes null in its place.
    IDetailGridBinding* grid = GetRoot() ? GetRoot()->GetDetailGridBinding() : nullptr;
    RelationFields.Assign(grid ? grid->GetRecordset() : nullptr, s.RelationFields);
    // The child is copied, not shared. If the engine control has none, the box keeps the child it
    // already has and none is created.
    if (CVXReport* child = s.GetChildReport()) EnsureChildReport().Assign(*child);
}

void CDSSubReport::CopyToEngine(CVXObject& engine, int32_t copyScope) {
    CDSControl::CopyToEngine(engine, copyScope);
    auto& s = graphicboxes_detail::Engine<CVXSubReport>(engine);
    s.CanGrow = CanGrow;
    s.CanShrink = CanShrink;
    s.SpanToNewPage = SpanToNewPage;
    s.ParentPageSettings = ParentPageSettings;
    s.ResetPageNumber = ResetPageNumber;
    s.ToNewExcelSheet = ToNewExcelSheet;
    s.HideOnRecordsetEmpty = HideOnRecordsetEmpty;
    s.ReportFile = ReportFile;
    // The bindings leave as text; CopyFromEngine looks the fields up again from that text.
    s.RelationFields = RelationFields.GetText();
    // A blank child report says nothing: it is not written.
    if (child_ && !child_->GetIsBlank()) s.GetReport()->Assign(*child_);
}

// The relation fields are kept outside the base class, so this override and the next three pass
// each attachment event on to them. Leaving one out would let the bindings get out of step with
// the fields they refer to.
void CDSSubReport::ReleaseIfAttachedTo(CObjectAttacher& dying) {
    CDSControl::ReleaseIfAttachedTo(dying);
    RelationFields.ReleaseObject(dying);
}

void CDSSubReport::OnObjectAdded(CDSObject& object, int32_t kind, int32_t key) {
    CDSControl::OnObjectAdded(object, kind, key);
    RelationFields.OnFieldAdded(object, kind, key);
}

// Reattach and Detach form a pair: what DetachAll releases is taken up again by ReattachAll, in
// both cases after the base class has done its part.
void CDSSubReport::Reattach() {
    CDSControl::Reattach();
    RelationFields.ReattachAll();
}

void CDSSubReport::Detach() {
    CDSControl::Detach();
    RelationFields.DetachAll();
}

// ---- CDSCharGridBox -----------------------------------------------------------------------------

CDSCharGridBox::CDSCharGridBox(CDSCellRoot& cell) : CDSControl(cell, vxctCharGridBox, 29) {}

CDSCharGridBox::~CDSCharGridBox() = default;

const marvane::CmvFont* CDSCharGridBox::GetLabelFont() const {
    // A null label font means that the label follows the box's font, so a later change of that
    // font also shows in the label.
    return labelFont_ ? labelFont_.get() : GetFont();
}

// Takes ownership of the font; passing null returns the label to the box's font.
void CDSCharGridBox::SetLabelFont(std::unique_ptr<marvane::CmvFont> font) {
    labelFont_ = std::move(font);
    Invalidate();
}

// Hands the label font to the caller and leaves null behind, so the label falls back to the box's
// font at once, hence the repaint. The result is null if the label had no font of its own.
std::unique_ptr<marvane::CmvFont> CDSCharGridBox::DetachLabelFont() {
    std::unique_ptr<marvane::CmvFont> font = std::move(labelFont_);
    Invalidate();
    return font;
}

void CDSCharGridBox::CopyFromEngine(CVXObject& engine, int32_t copyScope) {
    CDSControl::CopyFromEngine(engine, copyScope);
    auto& g = graphicboxes_detail::Engine<CVXCharGridBox>(engine);
    CopyOwnFontFromEngine(g.Font);
    Text = g.Text;
    LabelText = g.LabelText;
    ClassPos = g.ClassPos;
    GridCount = g.GridCount;
    GridSpacing = g.GridSpacing;
    GridWidth = g.GridWidth;
    // The label font is filled through the report into labelFont_, apart from the box's own font
    // copied above.
    GetReport().CopyFontFromEngine(g.LabelFont, labelFont_);
    CopyPenFromEngine(g.ClassLine, ClassLine);
    CopyPenFromEngine(g.GridLine, GridLine);
}

void CDSCharGridBox::CopyToEngine(CVXObject& engine, int32_t copyScope) {
    CDSControl::CopyToEngine(engine, copyScope);
    auto& g = graphicboxes_detail::Engine<CVXCharGridBox>(engine);
    g.Text = Text;
    g.LabelText = LabelText;
    g.ClassPos = ClassPos;
    g.GridCount = GridCount;
    g.GridSpacing = GridSpacing;
    g.GridWidth = GridWidth;
    CopyOwnFontToEngine(g.Font);
    // labelFont_ may be null, so the box's font is passed along with it. The engine control has a
    // label font member of its own to be filled in either case.
    CDSReport::CopyFontToEngine(labelFont_.get(), GetFont(), g.LabelFont);
    CopyPenToEngine(ClassLine, g.ClassLine);
    CopyPenToEngine(GridLine, g.GridLine);
}

// ---- The property lists -------------------------------------------------------------------------

namespace graphicboxes_detail {

// Unlike Engine above, this cast is unchecked. It relies on each accessor being registered only in
// the list of the box type it names.
template <class Box>
Box& As(CDSObject& object) {
    return static_cast<Box&>(object);
}

// Used as a default predicate for properties that must not count as default, whatever value they
// hold.
bool Never(CDSObject&) {
    return false;
}

void Repaint(CDSObject& object) {
    object.Invalidate();
}

// The member pointer supplies both the owning class and the value type, so one template serves
// members of different boxes. Values are stored unchecked, so it suits members where the whole
// range of the type is acceptable.
template <auto Member>
void SetStored(const CPropertyBase& property, CDSObject& object,
               const typename DSMemberTraits<Member>::Value& value) {
    ChangePropertyMember(property, object,
                         &(static_cast<typename DSMemberTraits<Member>::Object&>(object).*Member),
                         value, kNoCheck, Repaint);
}

template <auto Member, const EnumTable* Table>
void SetEnum(const CPropertyBase& property, CDSObject& object, const int32_t& value) {
    ChangePropertyMember(
        property, object, &(static_cast<typename DSMemberTraits<Member>::Object&>(object).*Member),
        value, [](int32_t v) { CheckEnumValue(Table, v); }, Repaint);
}

template <auto Member>
void SetFinite(const CPropertyBase& property, CDSObject& object, const double& value) {
    ChangePropertyMember(
        property, object, &(static_cast<typename DSMemberTraits<Member>::Object&>(object).*Member),
        value,
        [](double v) {
            // Infinity and NaN are refused, while zero and negative numbers pass. NaN would also
            // spoil later comparisons, since it is not equal even to itself.
            if (!std::isfinite(v)) Invalid();
        },
        Repaint);
}

template <auto Member>
void SetCorner(const CPropertyBase& property, CDSObject& object, const int32_t& value) {
    ChangePropertyMember(
        property, object, &(static_cast<typename DSMemberTraits<Member>::Object&>(object).*Member),
        value,
        [](int32_t v) {
            // Both limits are inclusive: 0 and 25600 pass, -1 and 25601 are refused.
            if (v < 0 || v > kMaxCorner) Invalid();
        },
        Repaint);
}

CNormalGroupProperty& AddGroup(DSPropertyBuilder& builder, const char16_t* name, int32_t display,
                               int32_t description, DSClassId id) {
    return builder.Add(builder.Make<CNormalGroupProperty>(name, display, description, id,
                                                          kCategoryAppearance, kRefreshRedraw));
}

// ---- Line
template <int Handle>
void GetEnd(CDSObject& object, DSDoublePair& value) {
    // The ends are worked out in units by the same formulas as in CDSLine::SetEndPoint; the two
    // must stay alike or an unchanged value would look changed. With Left 2, Width 3 and
    // StartAtLeft off, X1 is 5 and X2 is 2.
    const CDSLine& line = As<CDSLine>(object);
    const double x1 = line.StartAtLeft ? line.Left.units : line.Left.units + line.Width.units;
    const double x2 = line.StartAtLeft ? line.Left.units + line.Width.units : line.Left.units;
    const double y1 = line.StartAtTop ? line.Top.units : line.Top.units + line.Height.units;
    const double y2 = line.StartAtTop ? line.Top.units + line.Height.units : line.Top.units;
    value = Handle == 0 ? DSDoublePair{x1, y1} : DSDoublePair{x2, y2};
}

template <int Handle>
void SetEnd(const CPropertyBase& property, CDSObject& object, const DSDoublePair& value) {
    DSDoublePair current;
    GetEnd<Handle>(object, current);
    // An unchanged pair returns before the range check, so confirming an end that already lies
    // beyond the limit is not refused and adds no undo step.
    if (current == value) return;
    for (double v : {value.first, value.second})
        if (!std::isfinite(v) || std::fabs(v) > kMaxLength) Invalid();
    // Both numbers have passed the check by now, so a bad second number leaves neither a step nor
    // a half moved end.
    RecordPropertyStep(property, object);
    As<CDSLine>(object).SetEndPoint(Handle, value.first, value.second);
}

// ---- Picture box
void GetPictureOf(CDSObject& object, std::shared_ptr<CvxPicture>& value) {
    // The property receives a copy, so changing or keeping it does not affect the box. A box
    // without a picture to copy yields null.
    std::unique_ptr<CvxPicture> copy = CopyPictureBytes(As<CDSPictureBox>(object).GetPicture());
    value = copy ? std::shared_ptr<CvxPicture>(std::move(copy)) : nullptr;
}

// Always one undo step, also for the same picture.
void SetPictureOf(const CPropertyBase& property, CDSObject& object,
                  const std::shared_ptr<CvxPicture>& value) {
    // The step comes first because SetPicture replaces the picture held by the box.
    RecordPropertyStep(property, object);
    As<CDSPictureBox>(object).SetPicture(value.get());
}

// The follow-up loads the picture for the new name as well as repainting; storing the name alone
// would leave the old file's picture in place.
void SetImageFile(const CPropertyBase& property, CDSObject& object, const std::u16string& value) {
    ChangePropertyMember(property, object, &As<CDSPictureBox>(object).ImageFile, value, kNoCheck,
                         [](CDSObject& o) { As<CDSPictureBox>(o).ReloadImageFile(); });
}

void GetDataFieldOf(CDSObject& object, std::u16string& value) {
    auto& c = static_cast<CDSControl&>(object);
    // The binding is dereferenced without a test, so this pair of accessors fits only controls
    // that have a data field.
    value = c.GetFieldName(*c.GetDataFieldBinding());
}

void SetDataFieldOf(const CPropertyBase& property, CDSObject& object,
                    const std::u16string& value) {
    auto& c = static_cast<CDSControl&>(object);
    if (value == c.GetFieldName(*c.GetDataFieldBinding())) return;
    // The name is checked before the step is recorded, so a refused name leaves no step in the
    // undo list.
    CheckFieldName(c, value);
    RecordPropertyStep(property, c);
    c.SetDataField(value);
}

void FillFields(const DSObjectList& objects, std::vector<std::u16string>& items) {
    // The list comes from the first selected object alone; an empty selection or a null first
    // entry adds no names.
    if (!objects.empty() && objects.front()) AddDetailGridFieldNames(*objects.front(), items, false);
}

// ---- Sub-report
DSDialogResult ShowReportFileDialog(const CPropertyBase& property, const DSObjectList& objects) {
    IDesignDialogs* dialogs = GetPropertyDialogs(property, objects);
    // Without a dialog service the result is a default constructed one and no dialog is opened.
    return dialogs ? dialogs->ShowOpenFileDialog(marvane::GetLangText(kTextReportTemplate), u"vxf")
                   : DSDialogResult{};
}

// Gives the recordset of the detail grid, or null when the object has no root or the root no
// detail grid. CopyFromEngine finds the fields of a sub-report the same way.
IFieldContainer* DetailFields(CDSObject& object) {
    IDetailGridBinding* grid = object.GetRoot() ? object.GetRoot()->GetDetailGridBinding() : nullptr;
    return grid ? grid->GetRecordset() : nullptr;
}

void GetRelationFields(CDSObject& object, std::u16string& value) {
    value = As<CDSSubReport>(object).RelationFields.GetText();
}

void SetRelationFields(const CPropertyBase& property, CDSObject& object,
                       const std::u16string& value) {
    CDSSubReport& box = As<CDSSubReport>(object);
    // The comparison is on the text form, so re-entering the shown text adds no undo step.
    if (value == box.RelationFields.GetText()) return;
    IFieldContainer* fields = DetailFields(box);
    // A name the recordset does not hold is refused before anything changes.
    std::vector<DSRelOptionItem> parsed;
    // The parsed items are thrown away; this run exists only to check the names. SetText parses
    // the text again once the step is recorded.
    box.RelationFields.ParseText(fields, value, parsed, false);
    RecordPropertyStep(property, box);
    box.RelationFields.SetText(fields, value);
}

// Offers the fields of the detail recordset, judged by the first selected object. Without a root,
// a report as root object or a detail recordset the list stays as it was. The pointers refer to
// the recordset's own fields, so the caller must not delete them.
void RelationCandidates(const DSObjectList& objects, std::vector<CDSObject*>& out) {
    if (objects.empty() || !objects.front() || !objects.front()->GetRoot()) return;
    auto* report = dynamic_cast<CDSReport*>(&objects.front()->GetRoot()->GetRootObject());
    CDSRecordset* recordset = report ? report->GetDetailRecordset() : nullptr;
    if (!recordset) return;
    for (size_t i = 0; i < recordset->GetFieldCount(); ++i) out.push_back(&recordset->GetField(i));
}

int32_t RelationState(const DSObjectList& objects) {
    // The relation can be edited for one box at a time; several selected boxes make it not
    // applicable even if they are all in suitable cells.
    if (objects.size() != 1 || !objects.front()) return kStateNotApplicable;
    const int32_t kind = As<CDSSubReport>(*objects.front()).GetCell().GetCellKind();
    // The cell decides as well: a box in a column content cell or a group section cell can have
    // relation fields, one in a different kind of cell cannot.
    return kind == CDSCellRoot::kColumnContentCell || kind == CDSCellRoot::kGroupSectionCell
               ? kStateEditable
               : kStateNotApplicable;
}

// ---- Character grid box
void GetGridFont(CDSObject& object, marvane::CmvFontData& value) {
    if (const marvane::CmvFont* font = object.GetFont()) value = *font;
}

void SetGridFont(const CPropertyBase&, CDSObject& object, const marvane::CmvFontData& value) {
    As<CDSCharGridBox>(object).GetReport().ApplyFontValue(object, value);
}

void GetLabelFontOf(CDSObject& object, marvane::CmvFontData& value) {
    // GetLabelFont falls back to the box's font, so a label without its own font shows the
    // inherited one.
    if (const marvane::CmvFont* font = As<CDSCharGridBox>(object).GetLabelFont()) value = *font;
}

void SetLabelFontOf(const CPropertyBase&, CDSObject& object, const marvane::CmvFontData& value) {
    // The negated comparison also refuses a NaN size, which a test for size <= 0 would let
    // through. The check comes before a font is made or a step is recorded.
    if (value.faceName.empty() || !(value.size > 0)) Invalid();
    CDSCharGridBox& box = As<CDSCharGridBox>(object);
    ApplyObjectFontWithUndo(box, box.GetReport().MakeFont(value), 1,
                            [](CDSObject& o, std::unique_ptr<marvane::CmvFont> font) {
                                As<CDSCharGridBox>(o).SetLabelFont(std::move(font));
                            });
}

// Two null pointers count as the same font and a null beside a real font as different. Otherwise
// the font data is compared, so separate objects can be equal.
bool SameFont(const marvane::CmvFont* a, const marvane::CmvFont* b) {
    return a == b ||
           (a && b && static_cast<const marvane::CmvFontData&>(*a) ==
                          static_cast<const marvane::CmvFontData&>(*b));
}

bool IsInheritedFont(CDSObject& object) {
    auto& c = static_cast<CDSControl&>(object);
    // A box without its own font inherits, and so does one whose own font merely equals the
    // cell's. An own font beside a cell without a font does not.
    return !c.GetOwnFont() || SameFont(c.GetOwnFont(), c.GetCell().GetCellFont());
}

}  // namespace graphicboxes_detail

void CDSLine::BuildProperties(DSPropertyBuilder& builder) {
    using namespace graphicboxes_detail;
    const DSClassId id = dsclass::kLine;
    CNormalGroupProperty& line = AddGroup(builder, u"Line", 22333, 24360, id);
    AddPenProperties(builder, id, line);
    // The accessors take the end as a template argument, which cannot come from the loop variable;
    // that is why each pass picks its pair in a branch.
    for (int handle = 0; handle < 2; ++handle) {
        auto end = builder.Make<CFloatPairProperty>(handle ? u"X2Y2" : u"X1Y1",
                                                    handle ? 22124 : 22123,
                                                    handle ? 24132 : 24131, id, kCategoryLayout,
                                                    kRefreshRedraw);
        if (handle) {
            end->SetChildNames(u"X2", 22120, u"Y2", 22122);
            end->SetAccessors(GetEnd<1>, SetEnd<1>);
        } else {
            end->SetChildNames(u"X1", 22119, u"Y1", 22121);
            end->SetAccessors(GetEnd<0>, SetEnd<0>);
        }
        builder.Add(std::move(end));
    }
}

void CDSShapeBox::BuildProperties(DSPropertyBuilder& builder) {
    using namespace graphicboxes_detail;
    const DSClassId id = dsclass::kShapeBox;
    const int32_t ap = kCategoryAppearance;
    AddEnumProperty(builder, u"ShapeType", 22118, 24071, id, ap, kRefreshRedraw,
                    &kVXShapeTypeNames, GetMemberValue<&CDSShapeBox::ShapeType>,
                    SetEnum<&CDSShapeBox::ShapeType, &kVXShapeTypeNames>,
                    IsMemberValue<&CDSShapeBox::ShapeType, 4>);
    CNormalGroupProperty& line = AddGroup(builder, u"Line", 22333, 24360, id);
    AddPenProperties(builder, id, line);
    auto fill = builder.Make<CColorProperty>(u"FillColor", 22115, 24066, id, ap, kRefreshRedraw);
    fill->SetAccessors(GetMemberValue<&CDSShapeBox::FillColor>,
                       SetStored<&CDSShapeBox::FillColor>);
    fill->SetDefaultPredicate(IsMemberValue<&CDSShapeBox::FillColor, 0u>);
    builder.Add(std::move(fill));
    AddEnumProperty(builder, u"FillStyle", 22116, 24067, id, ap, kRefreshRedraw,
                    &kVXBackStyleNames, GetMemberValue<&CDSShapeBox::FillStyle>,
                    SetEnum<&CDSShapeBox::FillStyle, &kVXBackStyleNames>,
                    IsMemberValue<&CDSShapeBox::FillStyle, 2>);
    // Both corner properties share their setup, but the member pointers are template arguments, so
    // the accessors and the default of 4 are chosen by branch.
    for (int dy = 0; dy < 2; ++dy) {
        auto corner = builder.Make<CIntegerProperty>(dy ? u"CornerDy" : u"CornerDx",
                                                     dy ? 22111 : 22110, dy ? 24062 : 24061, id,
                                                     ap, kRefreshRedraw);
        if (dy) {
            corner->SetAccessors(GetMemberValue<&CDSShapeBox::CornerDy>,
                                 SetCorner<&CDSShapeBox::CornerDy>);
            corner->SetDefaultPredicate(IsMemberValue<&CDSShapeBox::CornerDy, 4>);
        } else {
            corner->SetAccessors(GetMemberValue<&CDSShapeBox::CornerDx>,
                                 SetCorner<&CDSShapeBox::CornerDx>);
            corner->SetDefaultPredicate(IsMemberValue<&CDSShapeBox::CornerDx, 4>);
        }
        builder.Add(std::move(corner));
    }
}

void CDSPictureBox::BuildProperties(DSPropertyBuilder& builder) {
    using namespace graphicboxes_detail;
    const DSClassId id = dsclass::kPictureBox;
    const int32_t ap = kCategoryAppearance;
    AddEnumProperty(builder, u"Alignment", 22169, 24073, id, ap, kRefreshRedraw,
                    &kVXPictureAlignmentNames, GetMemberValue<&CDSPictureBox::Alignment>,
                    SetEnum<&CDSPictureBox::Alignment, &kVXPictureAlignmentNames>,
                    IsMemberValue<&CDSPictureBox::Alignment, 3>);
    AddEnumProperty(builder, u"SizeMode", 22170, 24074, id, ap, kRefreshRedraw,
                    &kVXPictureSizeModeNames, GetMemberValue<&CDSPictureBox::SizeMode>,
                    SetEnum<&CDSPictureBox::SizeMode, &kVXPictureSizeModeNames>,
                    IsMemberValue<&CDSPictureBox::SizeMode, 3>);
    AddEnumProperty(builder, u"TransparentMode", 22331, 24358, id, ap, kRefreshRedraw,
                    &kVXPictureTransparentModeNames,
                    GetMemberValue<&CDSPictureBox::TransparentMode>,
                    SetEnum<&CDSPictureBox::TransparentMode, &kVXPictureTransparentModeNames>,
                    IsMemberValue<&CDSPictureBox::TransparentMode, 0>);
    AddEnumProperty(builder, u"RotateMode", 22407, 24436, id, ap, kRefreshRedraw,
                    &kVXPictureRotateModeNames, GetMemberValue<&CDSPictureBox::RotateMode>,
                    SetEnum<&CDSPictureBox::RotateMode, &kVXPictureRotateModeNames>,
                    IsMemberValue<&CDSPictureBox::RotateMode, 0>);
    auto scale = builder.Make<CFloatProperty>(u"HeightScale", 22434, 24459, id, kCategoryAction,
                                              kRefreshRedraw);
    scale->SetAccessors(GetMemberValue<&CDSPictureBox::HeightScale>,
                        SetFinite<&CDSPictureBox::HeightScale>);
    // The scale counts as default only at exactly 0, with no tolerance for values close to it.
    scale->SetDefaultPredicate([](CDSObject& o) { return As<CDSPictureBox>(o).HeightScale == 0; });
    builder.Add(std::move(scale));
    // The list of names comes from FillFields, but a chosen or typed name still passes through the
    // check in SetDataFieldOf.
    auto field = builder.Make<CListStringProperty>(u"DataField", 22096, 24070, id, kCategoryData,
                                                   kRefreshRedraw);
    field->SetAccessors(GetDataFieldOf, SetDataFieldOf);
    field->SetListFiller(FillFields, true);
    field->SetDefaultPredicate(Never);
    builder.Add(std::move(field));
    auto index = builder.Make<CIntegerProperty>(u"ImageIndex", 22172, 24178, id, kCategoryData,
                                                kRefreshRedraw);
    index->SetAccessors(GetMemberValue<&CDSPictureBox::ImageIndex>,
                        SetStored<&CDSPictureBox::ImageIndex>);
    index->SetDefaultPredicate(IsMemberValue<&CDSPictureBox::ImageIndex, 0>);
    builder.Add(std::move(index));
    auto file = builder.Make<CCommandStringProperty>(u"ImageFile", 22249, 24277, id,
                                                     kCategoryData, kRefreshRedraw);
    file->SetAccessors(GetMemberValue<&CDSPictureBox::ImageFile>, SetImageFile);
    file->SetDialog(ShowPictureFileDialog);
    file->SetDefaultPredicate(Never);
    builder.Add(std::move(file));
    auto picture =
        builder.Make<CPictureProperty>(u"Picture", 22173, 24075, id, kCategoryData, kRefreshRedraw);
    // No default predicate is set for the picture, unlike for the other properties of this box.
    // Reading it copies the picture each time, so it costs more than a plain member.
    picture->SetAccessors(GetPictureOf, SetPictureOf);
    builder.Add(std::move(picture));
}

void CDSSubReport::BuildProperties(DSPropertyBuilder& builder) {
    using namespace graphicboxes_detail;
    const DSClassId id = dsclass::kSubReport;
    const int32_t ac = kCategoryAction;
    AddBooleanProperty(builder, u"CanShrink", 22063, 24043, id, ac, kRefreshRedraw,
                       GetMemberValue<&CDSSubReport::CanShrink>,
                       SetMemberValue<&CDSSubReport::CanShrink>,
                       IsMemberValue<&CDSSubReport::CanShrink, false>);
    auto file = builder.Make<CCommandStringProperty>(u"ReportFile", 22175, 24215, id,
                                                     kCategoryData, kRefreshRedraw);
    file->SetAccessors(GetMemberValue<&CDSSubReport::ReportFile>,
                       SetMemberValue<&CDSSubReport::ReportFile>);
    file->SetDialog(ShowReportFileDialog);
    file->SetDefaultPredicate(Never);
    builder.Add(std::move(file));
    AddBooleanProperty(builder, u"ParentPageSettings", 22258, 24287, id, ac, kRefreshRedraw,
                       GetMemberValue<&CDSSubReport::ParentPageSettings>,
                       SetMemberValue<&CDSSubReport::ParentPageSettings>,
                       IsMemberValue<&CDSSubReport::ParentPageSettings, true>);
    AddBooleanProperty(builder, u"ResetPageNumber", 22259, 24286, id, ac, kRefreshRedraw,
                       GetMemberValue<&CDSSubReport::ResetPageNumber>,
                       SetMemberValue<&CDSSubReport::ResetPageNumber>,
                       IsMemberValue<&CDSSubReport::ResetPageNumber, true>);
    AddBooleanProperty(builder, u"ToNewExcelSheet", 22261, 24289, id, ac, kRefreshRedraw,
                       GetMemberValue<&CDSSubReport::ToNewExcelSheet>,
                       SetMemberValue<&CDSSubReport::ToNewExcelSheet>,
                       IsMemberValue<&CDSSubReport::ToNewExcelSheet, false>);
    AddBooleanProperty(builder, u"HideOnRecordsetEmpty", 22401, 24430, id, ac, kRefreshRedraw,
                       GetMemberValue<&CDSSubReport::HideOnRecordsetEmpty>,
                       SetMemberValue<&CDSSubReport::HideOnRecordsetEmpty>,
                       IsMemberValue<&CDSSubReport::HideOnRecordsetEmpty, false>);
    // The candidates and the state both depend on where the box stands, so the same sub-report can
    // offer its relation in one cell and not in another.
    auto relation = builder.Make<CMultiObjRelProperty>(u"RelationFields", 22411, 24440, id,
                                                       kCategoryData, kRefreshRedraw);
    relation->SetAccessors(GetRelationFields, SetRelationFields);
    relation->SetCandidates(RelationCandidates);
    relation->SetStatePredicate(RelationState);
    relation->SetDefaultPredicate(Never);
    builder.Add(std::move(relation));
}

void CDSCharGridBox::BuildProperties(DSPropertyBuilder& builder) {
    using namespace graphicboxes_detail;
    const DSClassId id = dsclass::kCharGridBox;
    const int32_t ap = kCategoryAppearance;
    // Text and LabelText differ only in names, numbers and member, so one loop builds both; the
    // member pointers again force a branch for the accessors.
    for (int label = 0; label < 2; ++label) {
        auto text = builder.Make<CCommandStringProperty>(label ? u"LabelText" : u"Text",
                                                         label ? 22391 : 22084,
                                                         label ? 24420 : 24048, id,
                                                         kCategoryData, kRefreshRedraw);
        if (label)
            text->SetAccessors(GetMemberValue<&CDSCharGridBox::LabelText>,
                               SetStored<&CDSCharGridBox::LabelText>);
        else
            text->SetAccessors(GetMemberValue<&CDSCharGridBox::Text>,
                               SetStored<&CDSCharGridBox::Text>);
        text->SetDialog(ShowMemoTextDialog);
        text->SetDefaultPredicate(Never);
        builder.Add(std::move(text));
    }
    auto classPos =
        builder.Make<CIntegerProperty>(u"ClassPos", 22420, 24448, id, ap, kRefreshRedraw);
    classPos->SetAccessors(GetMemberValue<&CDSCharGridBox::ClassPos>,
                           SetStored<&CDSCharGridBox::ClassPos>);
    classPos->SetDefaultPredicate(IsMemberValue<&CDSCharGridBox::ClassPos, 0>);
    builder.Add(std::move(classPos));
    auto count =
        builder.Make<CIntegerProperty>(u"GridCount", 22421, 24449, id, ap, kRefreshRedraw);
    count->SetAccessors(GetMemberValue<&CDSCharGridBox::GridCount>,
                        SetStored<&CDSCharGridBox::GridCount>);
    count->SetDefaultPredicate(IsMemberValue<&CDSCharGridBox::GridCount, 0>);
    builder.Add(std::move(count));
    auto spacing =
        builder.Make<CFloatProperty>(u"GridSpacing", 22423, 24451, id, ap, kRefreshRedraw);
    // A spacing or width must be finite, but negative values are stored as given.
    spacing->SetAccessors(GetMemberValue<&CDSCharGridBox::GridSpacing>,
                          SetFinite<&CDSCharGridBox::GridSpacing>);
    spacing->SetDefaultPredicate([](CDSObject& o) { return As<CDSCharGridBox>(o).GridSpacing == 0; });
    builder.Add(std::move(spacing));
    auto width = builder.Make<CFloatProperty>(u"GridWidth", 22424, 24452, id, ap, kRefreshRedraw);
    width->SetAccessors(GetMemberValue<&CDSCharGridBox::GridWidth>,
                        SetFinite<&CDSCharGridBox::GridWidth>);
    width->SetDefaultPredicate([](CDSObject& o) { return As<CDSCharGridBox>(o).GridWidth == 0; });
    builder.Add(std::move(width));

    auto font = builder.Make<CFontProperty>(u"Font", 22002, 24112, id, ap, kRefreshRedraw);
    font->SetAccessors(GetGridFont, SetGridFont);
    font->SetDefaultPredicate(IsInheritedFont);
    builder.Add(std::move(font));
    auto labelFont =
        builder.Make<CFontProperty>(u"LabelFont", 22418, 24446, id, ap, kRefreshRestored);
    labelFont->SetAccessors(GetLabelFontOf, SetLabelFontOf);
    labelFont->SetDefaultPredicate([](CDSObject& o) {
        const CDSCharGridBox& box = As<CDSCharGridBox>(o);
        // Without a label font both calls return the same pointer, so the label counts as default.
        // A label font with the same data as the box's font does too.
        return SameFont(box.GetLabelFont(), box.GetFont());
    });
    builder.Add(std::move(labelFont));

    CNormalGroupProperty& classLine = AddGroup(builder, u"ClassLinePen", 22419, 24447, id);
    AddPenProperties(builder, id, classLine);
    CNormalGroupProperty& gridLine = AddGroup(builder, u"GridLinePen", 22422, 24450, id);
    // The box has two pens in one list, so the grid line uses the second set of pen properties.
    // Using the first set twice would not tell the two pens apart.
    AddSecondPenProperties(builder, id, gridLine);
}

}  // namespace vexil
