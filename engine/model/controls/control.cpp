/*
 * Creates, owns, reads and lays out the controls of a container, and holds the behaviour that
 * control classes have in common. Reading a template starts in the container's DecodeProperties,
 * which finds each element's type, has Add create and store the control, and then lets the control
 * read its own items through ReadItemLoop. Objects refer back to their surroundings: a control
 * asks its container for the parent font and default back colour, and the container asks its
 * owner. Layout code turns padding, border and shadow into side insets, from which outer and
 * content rectangles are derived. The money label text at the end is shared by the whole process
 * and guarded by the options lock.
 */
#include "engine/model/controls/control.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <new>

#include "core/fonts.h"
#include "core/strings.h"
#include "engine/data/recordset.h"
#include "engine/data/recordstore.h"
#include "engine/model/chart/chart.h"
#include "engine/model/grid/groups.h"
#include "engine/model/grid/freegrid.h"
#include "engine/model/controls/controltypes.h"
#include "engine/model/values/enumnames.h"
#include "engine/model/values/enums.h"
#include "engine/model/report/report.h"
#include "engine/model/template/decoder.h"
#include "engine/model/template/proptable.h"
#include "engine/model/report/textoptions.h"
#include "engine/model/values/units.h"

namespace vexil {

namespace {

constexpr uint32_t kWhite = 0xFFFFFF;

}  // namespace

// ---- CVXControls ------------------------------------------------------------------------------

CVXControls::CVXControls(CVXObject* owner, int32_t containerKind, CVXFont* parentFont)
    : CVXObjects(owner), containerKind_(containerKind), parentFont_(parentFont) {}

// Empties the list here rather than leaving it to the base destructor: by then this class's
// members would be gone and virtual calls would no longer reach its overrides.
CVXControls::~CVXControls() {
    RemoveAll();
}

// The cast relies on the list holding nothing but CVXControl objects. The result points into the
// control itself, so it is valid only while that control lives.
const std::u16string* CVXControls::ItemNameOf(const CVXObject& item) const {
    return &static_cast<const CVXControl&>(item).Name;
}

// Builds a control against this container without putting it into the list; the caller owns the
// result. Only lack of memory is turned into null, so other exceptions pass through. Each type
// code must be paired with its own class here, because the As... casts of CVXControl go by the
// code alone.
std::unique_ptr<CVXControl> CVXControls::CreateControl(int32_t controlType) {
    try {
        switch (controlType) {
            case vxctStaticBox:
                return std::make_unique<CVXStaticBox>(this);
            case vxctShapeBox:
                return std::make_unique<CVXShapeBox>(this);
            case vxctFieldBox:
                return std::make_unique<CVXFieldBox>(this);
            case vxctSummaryBox:
                return std::make_unique<CVXSummaryBox>(this);
            case vxctPictureBox:
                return std::make_unique<CVXPictureBox>(this);
            case vxctMemoBox:
                return std::make_unique<CVXMemoBox>(this);
            case vxctSubReport:
                return std::make_unique<CVXSubReport>(this);
            case vxctLine:
                return std::make_unique<CVXLine>(this);
            case vxctChart:
                return std::make_unique<CVXChart>(this);
            case vxctBarcode:
                return std::make_unique<CVXBarcode>(this);
            case vxctFreeGrid:
                return std::make_unique<CVXFreeGrid>(this);
            case vxctCharGridBox:
                return std::make_unique<CVXCharGridBox>(this);
            default:
                // The system variable box, also for every unknown type.
                return std::make_unique<CVXSystemVarBox>(this);
        }
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// Returns a borrowed pointer, since ownership moves into the list. Null means that no memory was
// left for the control, and the list is then unchanged.
CVXControl* CVXControls::Add(int32_t controlType) {
    std::unique_ptr<CVXControl> control = CreateControl(controlType);
    if (!control) return nullptr;
    return static_cast<CVXControl*>(AppendItem(std::move(control)));
}

// Zero-based access on top of the one-based ItemAt: GetAt(0) asks for ItemAt(1). Item below takes
// the one-based index as it is.
CVXControl* CVXControls::GetAt(int32_t index) const {
    return static_cast<CVXControl*>(ItemAt(index + 1));
}

CVXControl* CVXControls::Item(int32_t index) const {
    return static_cast<CVXControl*>(ItemAt(index));
}

CVXControl* CVXControls::FindControlByName(const char16_t* name) const {
    return static_cast<CVXControl*>(FindByName(name));
}

// Adds copies behind the controls already present. The self check is needed because the count is
// read afresh on each pass: copying a list into itself would lengthen it as fast as the loop
// advances. A control that cannot be created is left out, so fewer copies than sources may result.
void CVXControls::AppendCopies(const CVXControls& other) {
    if (&other == this) return;
    for (int32_t i = 0; i < other.GetCount(); ++i) {
        const CVXControl* source = other.GetAt(i);
        if (CVXControl* copy = Add(source->GetControlType())) copy->Assign(*source);
    }
}

void CVXControls::RemoveControl(CVXControl* control) {
    Remove(IndexOf(control));
}

// Only position and size are converted. Paddings and border widths keep their numbers, as they go
// through ToDrawing separately when the insets are calculated.
void CVXControls::ConvertUnit(int32_t fromUnit, int32_t toUnit) {
    if (fromUnit == toUnit) return;
    for (int32_t i = 0; i < GetCount(); ++i) {
        CVXControl* c = GetAt(i);
        c->Left = ConvertLengthUnit(c->Left, fromUnit, toUnit);
        c->Top = ConvertLengthUnit(c->Top, fromUnit, toUnit);
        c->SetWidth(ConvertLengthUnit(c->GetWidth(), fromUnit, toUnit));
        c->SetHeight(ConvertLengthUnit(c->GetHeight(), fromUnit, toUnit));
    }
}

// Colour a new control starts with. The owner is known only as a CVXObject, so the cast tests
// whether it really hosts controls; without a host, or for another container kind, the answer is
// white.
uint32_t CVXControls::GetDefaultBackColor() const {
    switch (containerKind_) {
        case kContainerSection:
        case kContainerColumnContent:
        case kContainerColumnTitle:
        case kContainerGroupSection:
        case kContainerFreeGridCell:
            if (auto* host = dynamic_cast<const IvxControlHost*>(GetOwner()))
                return host->GetHostBackColor();
            return kWhite;
        default:
            return kWhite;
    }
}

// Reads past the rest of an object whose opening is already consumed, including its end. Nested
// objects are skipped by recursion: in an element with items A, Font{...}, B, the inner call stops
// after Font's end and the outer one goes on with B. Anything other than an item, an object or the
// end gives false, as does input that runs out first.
bool CVXControls::SkipObject(CvxPropertyDecoderDocBase& decoder) {
    while (decoder.Next()) {
        if (decoder.IsAtomProp()) continue;
        if (decoder.IsObjectProp()) {
            if (!SkipObject(decoder)) return false;
            continue;
        }
        return decoder.IsEnd();
    }
    return false;
}

// Reads the elements of a control array up to its end, using the decoder of the owner, which must
// have one. False means malformed or truncated input; controls added before that point stay in the
// list.
bool CVXControls::DecodeProperties() {
    CvxPropertyDecoderDocBase& decoder = *GetOwner()->GetPropertyDecoder();
    while (decoder.Next()) {
        if (decoder.IsEnd()) return true;
        if (!decoder.IsItemBegin()) return false;
        // The element's "Type" item names the control's class; it mostly comes first, but
        // templates written by hand or by other tools may put it anywhere.
        int32_t type = -1;
        std::u16string typeName;
        // The type has to be known before the control can exist, hence the look ahead. The control
        // later meets the same item in its own loop, where ReadAtomItem ignores it.
        if (decoder.FindOwnItemAhead(u"Type", typeName)) {
            bool listed = false;
            type = LookupEnumValueText(kVXControlTypeNames, typeName, listed);
            // An unlisted name must become -1 here. Passed on to Add, an unknown code would end in
            // the default case of CreateControl and produce a system variable box instead of
            // skipping the element.
            if (!listed) type = -1;
        }
        CVXControl* control = type < 0 ? nullptr : Add(type);
        if (!control) {
            // No readable or known type (or no memory for the control): the element is skipped.
            if (!SkipObject(decoder)) return false;
            continue;
        }
        // The control is owned before it is read, so a failed read leaves nothing loose.
        if (!control->ReadProperties(decoder)) return false;
        // Conversion waits until the whole element is read, because it depends on properties such
        // as ShapeType that may come anywhere in it. Nothing uses the control pointer after this
        // step, so keep it last in the loop.
        if (CVXShapeBox* shape = control->AsShapeBox()) {
            if (shape->ShapeType == vxsbtLine) ConvertLineShape(shape);
        } else if (CVXTextBox* box = control->AsTextBox()) {
            ConvertMoneyTextBox(box);
        }
    }
    return false;
}

// ---- CVXControl -------------------------------------------------------------------------------

CVXControl::CVXControl(CVXControls* container, int32_t controlType)
    : CVXObject(container->GetOwner(), kObjectControlBase + static_cast<uint32_t>(controlType)),
      Font(GetOwnerReport(), container->GetParentFont()),
      container_(container) {
    // These starting values must agree with GetDefaultPadding and GetDefaultPaddingLeft: 2 on the
    // left and 1 on the other sides for text boxes.
    if (IsTextBoxType(controlType)) {
        PaddingLeft = 2;
        PaddingRight = PaddingTop = PaddingBottom = 1;
    }
    // The colour is taken once, at creation. A later change of the host's colour does not alter
    // this field; only a control whose BackStyle is not vxbkNormal follows the host, through
    // GetEffectiveBackColor.
    BackColor = container->GetDefaultBackColor();
}

CVXControl::~CVXControl() = default;

// Every type listed here must be a class derived from CVXTextBox, since AsTextBox casts on the
// strength of this answer.
bool CVXControl::IsTextBoxType(int32_t controlType) {
    return controlType == vxctStaticBox || controlType == vxctSystemVarBox ||
           controlType == vxctFieldBox || controlType == vxctSummaryBox ||
           controlType == vxctMemoBox;
}

// For a source that is not a control only the CVXObject part is copied. The name is copied as
// well, so a copy placed in the same container duplicates the name of its source.
void CVXControl::Assign(const CVXObject& otherObject) {
    if (&otherObject == this) return;
    auto* otherPtr = dynamic_cast<const CVXControl*>(&otherObject);
    CVXObject::Assign(otherObject);
    if (!otherPtr) return;
    // Copying resolves the source font's pending data, a cache of the source.
    CVXControl& other = const_cast<CVXControl&>(*otherPtr);
    Name = other.Name;
    BackColor = other.BackColor;
    BackStyle = other.BackStyle;
    ForeColor = other.ForeColor;
    Left = other.Left;
    Top = other.Top;
    SetWidth(other.GetWidth());
    SetHeight(other.GetHeight());
    PaddingLeft = other.PaddingLeft;
    PaddingRight = other.PaddingRight;
    PaddingTop = other.PaddingTop;
    PaddingBottom = other.PaddingBottom;
    RotateDegree = other.RotateDegree;
    Anchor = other.Anchor;
    Dock = other.Dock;
    Center = other.Center;
    AlignColumnSide = other.AlignColumnSide;
    AlignColumn = other.AlignColumn;
    AlignColumnEx = other.AlignColumnEx;
    ShiftMode = other.ShiftMode;
    PrintType = other.PrintType;
    Visible = other.Visible;
    Cursor = other.Cursor;
    CustomDraw = other.CustomDraw;
    CustomDrawScript = other.CustomDrawScript;
    Border.AssignWithKind(other.Border);
    Font.Assign(other.Font);
}

// Entry for reading a single control whose opening is still ahead. The container's loop has
// already consumed the opening, so it calls ReadProperties directly; going through here would
// swallow the first item.
bool CVXControl::DecodeProperties() {
    CvxPropertyDecoderDocBase& decoder = *GetPropertyDecoder();
    // Over the element's opening; the "Type" item is passed over wherever it stands.
    if (!decoder.Next()) return false;
    return ReadProperties(decoder);
}

void CVXControl::GetCanGrowShrink(bool& canGrow, bool& canShrink) const {
    canGrow = canShrink = false;
}

void CVXControl::ReadAtomItem(CvxPropertyDecoderDocBase& decoder) {
    if (decoder.GetName() != u"Type") decoder.DecodeAtomProp();
}

// Reads up to and including the end of the control's object. A sub-object that ReadSubObject does
// not know makes the whole read fail, unlike an element of unknown type, which the container
// skips.
bool CVXControl::ReadItemLoop(CvxPropertyDecoderDocBase& decoder) {
    while (decoder.Next()) {
        if (decoder.IsAtomProp()) {
            ReadAtomItem(decoder);
            continue;
        }
        if (decoder.IsObjectProp()) {
            // Copy the name: reading the sub-object replaces it.
            std::u16string name = decoder.GetName();
            if (!ReadSubObject(decoder, name)) return false;
            continue;
        }
        return decoder.IsEnd();
    }
    return false;
}

bool CVXControl::ReadSubObject(CvxPropertyDecoderDocBase& decoder, const std::u16string& name) {
    if (name == u"Font") {
        // The font data are decoded before the font is touched, so a failure leaves it as it was.
        // The reset comes before the new data are attached, so that no earlier setting remains
        // beneath them; the data are resolved later, when the font is used.
        std::unique_ptr<marvane::CmvFontData> data = decoder.DecodeFont();
        if (!data) return false;
        Font.ToDefault();
        Font.SetPendingData(std::move(data));
        return true;
    }
    if (name == u"Border") return Border.DecodeProperties(decoder);
    return false;
}

// Checked downcast that compares the type code instead of using run-time type information. It
// gives null for any other type, so callers can test and use the result in one step.
template <class C>
static C* AsType(CVXControl* control, int32_t controlType) {
    return control->GetControlType() == controlType ? static_cast<C*>(control) : nullptr;
}

CVXBarcode* CVXControl::AsBarcode() {
    return AsType<CVXBarcode>(this, vxctBarcode);
}
CVXCharGridBox* CVXControl::AsCharGridBox() {
    return AsType<CVXCharGridBox>(this, vxctCharGridBox);
}
CVXChart* CVXControl::AsChart() {
    return AsType<CVXChart>(this, vxctChart);
}
CVXFieldBox* CVXControl::AsFieldBox() {
    return AsType<CVXFieldBox>(this, vxctFieldBox);
}
CVXFreeGrid* CVXControl::AsFreeGrid() {
    return AsType<CVXFreeGrid>(this, vxctFreeGrid);
}
CVXLine* CVXControl::AsLine() {
    return AsType<CVXLine>(this, vxctLine);
}
CVXMemoBox* CVXControl::AsMemoBox() {
    return AsType<CVXMemoBox>(this, vxctMemoBox);
}
CVXPictureBox* CVXControl::AsPictureBox() {
    return AsType<CVXPictureBox>(this, vxctPictureBox);
}
CVXShapeBox* CVXControl::AsShapeBox() {
    return AsType<CVXShapeBox>(this, vxctShapeBox);
}
CVXStaticBox* CVXControl::AsStaticBox() {
    return AsType<CVXStaticBox>(this, vxctStaticBox);
}
CVXSubReport* CVXControl::AsSubReport() {
    return AsType<CVXSubReport>(this, vxctSubReport);
}
CVXSummaryBox* CVXControl::AsSummaryBox() {
    return AsType<CVXSummaryBox>(this, vxctSummaryBox);
}
CVXSystemVarBox* CVXControl::AsSystemVarBox() {
    return AsType<CVXSystemVarBox>(this, vxctSystemVarBox);
}
CVXTextBox* CVXControl::AsTextBox() {
    return IsTextBoxType(GetControlType()) ? static_cast<CVXTextBox*>(this) : nullptr;
}

// The end of the list is the front. The largest int stands for the last place, whatever the number
// of controls.
void CVXControl::BringToFront() {
    container_->ChangeItemOrder(container_->IndexOf(this), 0x7FFFFFFF);
}

void CVXControl::DrawDefault() {
    if (CVXReport* report = GetOwnerReport()) report->GetGraphicsObject()->DrawDefault(this);
}

// Runs Prepare at most once per preparation of the report. With PreparedNumber 3 and the report at
// 4, Prepare runs and 4 is stored; further calls do nothing until the report's number changes. The
// number is stored last, so a Prepare that throws is tried again on the next call. Without a
// report nothing happens.
void CVXControl::EnsurePrepared() {
    CVXReport* report = GetOwnerReport();
    if (!report || PreparedNumber == report->PreparationNumber) return;
    Prepare();
    PreparedNumber = report->PreparationNumber;
}

// Gives a one-based record number, or 0 when there is no detail grid, store, record or valid
// position. A position behind the last record counts as the last: with 5 records, position 2 gives
// 3, and position 5 gives min(5, 4) + 1 = 5.
int32_t CVXControl::GetCurrentRecordNo() const {
    if (!IsInDetailGrid()) return 0;
    CVXReport* report = GetOwnerReport();
    CVXRecordset* recordset = report ? report->GetDetailRecordset() : nullptr;
    CvxRecordStore* store = recordset ? recordset->GetStore() : nullptr;
    if (!store || store->GetCount() == 0) return 0;
    // The cursor as it stands: reading the number moves nothing.
    const int32_t position = store->GetPosition();
    if (position < 0) return 0;
    return std::min(position, store->GetCount() - 1) + 1;
}

void CVXControl::PositionGroupData() {
    // A control of a group section reads its group's record of the instance whose header or
    // footer is the grid's current row entry; elsewhere the data are read where they stand.
    if (GetContainerKind() != kContainerGroupSection) return;
    auto* section = dynamic_cast<CVXGroupSection*>(GetContainer()->GetOwner());
    if (section) section->GetGroup()->PositionDataForEntry(*section);
}

// Tells whether the control lives in a part of the grid that goes with its records; column titles
// do not count. For a free grid cell the nearest enclosing control is asked in turn, so nested
// free grids are climbed one by one until a container kind decides.
bool CVXControl::IsInDetailGrid() const {
    switch (GetContainerKind()) {
        case kContainerColumnContent:
        case kContainerGroupSection:
            return true;
        case kContainerFreeGridCell:
            // The free grid that holds the cell answers for its cells' controls.
            for (CVXObject* o = container_->GetOwner(); o && o != GetOwnerReport();
                 o = o->GetParent())
                if (auto* grid = dynamic_cast<CVXControl*>(o)) return grid->IsInDetailGrid();
            return false;
        default:
            return false;
    }
}

// The wider question of place alone: column titles count too. Otherwise the climb out of free grid
// cells is the same as in IsInDetailGrid, so a change to one walk usually belongs in both.
bool CVXControl::IsInsideDetailGrid() const {
    switch (GetContainerKind()) {
        case kContainerColumnContent:
        case kContainerColumnTitle:
        case kContainerGroupSection:
            return true;
        case kContainerFreeGridCell:
            for (CVXObject* o = container_->GetOwner(); o && o != GetOwnerReport();
                 o = o->GetParent())
                if (auto* grid = dynamic_cast<CVXControl*>(o)) return grid->IsInsideDetailGrid();
            return false;
        default:
            return false;
    }
}

int32_t CVXControl::GetDefaultPadding() const {
    return IsTextBoxType(GetControlType()) ? 1 : 0;
}

int32_t CVXControl::GetDefaultPaddingLeft() const {
    return IsTextBoxType(GetControlType()) ? 2 : 0;
}

// Inline: every content rectangle of a cell asks for the four sides, each with its side known.
inline double CVXControl::GetSideInset(int32_t side, bool withPadding) const {
    // Adds up what lies between the outer edge and the content on one side, before conversion to
    // drawing units. The side constants are bits, so they can be tested against the style masks.
    // With right padding 1, a right border of width 1 and a shadow of width 4, the right inset is
    // 6; the shadow never adds to the left or top.
    double inset = 0;
    if (withPadding) {
        switch (side) {
            case CVXBorder::kSideLeft:
                inset = PaddingLeft;
                break;
            case CVXBorder::kSideTop:
                inset = PaddingTop;
                break;
            case CVXBorder::kSideRight:
                inset = PaddingRight;
                break;
            default:
                inset = PaddingBottom;
                break;
        }
    }
    if (Border.Styles & side) inset += Border.Pen.Width;
    if (Border.InnerStyles & side) inset += Border.InnerIndent + Border.InnerPen.Width;
    if (Border.Shadow && (side == CVXBorder::kSideRight || side == CVXBorder::kSideBottom))
        inset += Border.ShadowWidth;
    return inset;
}


// The rectangle returned is not an area: its four members carry the widths of the four sides, each
// converted on its own.
inline VXRect CVXControl::GetInsets(bool withPadding) const {
    return {ToDrawing(GetSideInset(CVXBorder::kSideLeft, withPadding)),
            ToDrawing(GetSideInset(CVXBorder::kSideTop, withPadding)),
            ToDrawing(GetSideInset(CVXBorder::kSideRight, withPadding)),
            ToDrawing(GetSideInset(CVXBorder::kSideBottom, withPadding))};
}

// Goes from the outer rectangle to the content. With insets 3, 2, 2, 2, the outer rectangle (0, 0,
// 100, 20) gives (3, 2, 98, 18), and CalcOuterRect leads back to the start. Nothing is clamped, so
// insets larger than the control yield a right edge left of the left one.
VXRect CVXControl::CalcFramedContentRect(const VXRect& outer) const {
    const VXRect in = GetInsets(true);
    return {outer.left + in.left, outer.top + in.top, outer.right - in.right,
            outer.bottom - in.bottom};
}

VXRect CVXControl::CalcOuterRect(const VXRect& content) const {
    const VXRect in = GetInsets(true);
    return {content.left - in.left, content.top - in.top, content.right + in.right,
            content.bottom + in.bottom};
}

// Leaves only border and shadow outside, so the padding still belongs to the result, unlike in
// CalcFramedContentRect.
VXRect CVXControl::GetInnerRect(const VXRect& outer) const {
    const VXRect in = GetInsets(false);
    return {outer.left + in.left, outer.top + in.top, outer.right - in.right,
            outer.bottom - in.bottom};
}

// The control's own colour counts only with the normal back style; otherwise the host's present
// colour shows through. The lookup matches the container's GetDefaultBackColor, but is made at
// each call.
uint32_t CVXControl::GetEffectiveBackColor() const {
    if (BackStyle == vxbkNormal) return BackColor;
    switch (GetContainerKind()) {
        case kContainerSection:
        case kContainerGroupSection:
        case kContainerColumnContent:
        case kContainerColumnTitle:
        case kContainerFreeGridCell:
            if (auto* host = dynamic_cast<const IvxControlHost*>(container_->GetOwner()))
                return host->GetHostBackColor();
            return kWhite;
        default:
            return kWhite;
    }
}

// Positions are one-based, so 1 is the back. An index of 0 or less means the control was not
// found, and the order is left alone.
void CVXControl::SendToBack() {
    const int32_t index = container_->IndexOf(this);
    if (index > 0) container_->ChangeItemOrder(index, 1);
}

// Takes a mask, so several sides can be changed at once and the others stay: with Anchor 3,
// clearing 2 leaves 1.
void CVXControl::SetAnchorSide(int32_t sides, bool set) {
    Anchor = set ? (Anchor | sides) : (Anchor & ~sides);
}

// Accepts any two opposite corners. From (10, 8) and (4, 2) it makes Left 4, Top 2, width 6 and
// height 6, so the size is never negative.
void CVXControl::SetBounds(double x1, double y1, double x2, double y2) {
    Left = std::min(x1, x2);
    Top = std::min(y1, y2);
    SetWidth(std::fabs(x2 - x1));
    SetHeight(std::fabs(y2 - y1));
}

void CVXControl::DrawContent(IvxGraphics&, const VXRect&) {}

// Converts the sum of both sides once, whereas GetInsets converts each side separately; where
// ToDrawing rounds, the two results can differ slightly.
int32_t CVXControl::GetFrameWidth() const {
    return ToDrawing(GetSideInset(CVXBorder::kSideLeft) + GetSideInset(CVXBorder::kSideRight));
}

int32_t CVXControl::GetFrameHeight() const {
    return ToDrawing(GetSideInset(CVXBorder::kSideTop) + GetSideInset(CVXBorder::kSideBottom));
}

// Can only tighten the lock. False does not unlock, and a level above vxltLayout is kept.
void CVXControl::SetLockedProp(bool locked) {
    if (locked && Lock < vxltLayout) Lock = vxltLayout;
}

const VXPropertyTable& CVXControl::GetPropertyTable() {
    return PropertyTableOf<CVXControl>();
}

// Binds template names to fields, or to setters where reading must do more than store a value, as
// for the lock and the border. Width and Height are bound to the fields, so reading them bypasses
// SetWidth and SetHeight. Font and Border are missing because they are objects, read by
// ReadSubObject.
void CVXControl::InitPropertyTable() {
    VXPropertyTableBuilder<CVXControl> b(PropertyTableOf<CVXControl>());
    b.Parent<CVXObject>(CVXObject::GetPropertyTable())
        .Text<&CVXControl::Name>(u"Name")
        .Color<&CVXControl::BackColor>(u"BackColor")
        .Enum<&CVXControl::BackStyle>(u"BackStyle", kVXBackStyleNames)
        .Color<&CVXControl::ForeColor>(u"ForeColor")
        .BitSet<&CVXControl::Anchor>(u"Anchor", kVXAnchorStylesNames)
        .Enum<&CVXControl::Center>(u"Center", kVXCenterStyleNames)
        .Enum<&CVXControl::Dock>(u"Dock", kVXDockStyleNames)
        .Enum<&CVXControl::ShiftMode>(u"ShiftMode", kVXShiftModeNames)
        .Enum<&CVXControl::AlignColumnSide>(u"AlignColumnSide", kVXAlignColumnStyleNames)
        .Text<&CVXControl::AlignColumn>(u"AlignColumn")
        .Text<&CVXControl::AlignColumnEx>(u"AlignColumnEx")
        .Number<&CVXControl::Left>(u"Left", kTemplatePosition)
        .Number<&CVXControl::Top>(u"Top", kTemplatePosition)
        .Number<&CVXControl::Width>(u"Width", kTemplatePosition)
        .Number<&CVXControl::Height>(u"Height", kTemplatePosition)
        .Integer<&CVXControl::PaddingLeft>(u"PaddingLeft", kTemplateSize)
        .Integer<&CVXControl::PaddingRight>(u"PaddingRight", kTemplateSize)
        .Integer<&CVXControl::PaddingTop>(u"PaddingTop", kTemplateSize)
        .Integer<&CVXControl::PaddingBottom>(u"PaddingBottom", kTemplateSize)
        .Number<&CVXControl::RotateDegree>(u"RotateDegree")
        .Boolean<&CVXControl::Visible>(u"Visible")
        .Boolean<&CVXControl::CustomDraw>(u"CustomDraw")
        .Script<&CVXControl::CustomDrawScript>(u"CustomDrawScript")
        .Enum<&CVXControl::Cursor>(u"Cursor", kVXDisplayCursorNames)
        .Enum<&CVXControl::PrintType>(u"PrintType", kVXPrintTypeNames)
        .BooleanSetter<&CVXControl::SetLockedProp>(u"Locked")
        .BitSetSetter<&CVXControl::SetBorderStylesProp>(u"BorderStyles", kVXBorderStylesNames)
        .ColorSetter<&CVXControl::SetBorderColorProp>(u"BorderColor")
        .NumberSetter<&CVXControl::SetBorderWidthProp>(u"BorderWidth", kTemplateSize);
}

// ---- Money label text ---------------------------------------------------------------------------

namespace {
// Made on first use, under the options lock.
std::u16string& MoneyLabels() {
    // One label per digit place, from the lowest up: the third, 元, marks the unit place. There are
    // eleven, the same limit that SetMoneyLabelText applies.
    static std::u16string labels(u"分角元十百千万十百千亿");
    return labels;
}
}  // namespace

// Returns a copy made under the lock; a reference would let callers read the text while another
// thread replaces it.
std::u16string GetMoneyLabelText() {
    std::lock_guard<std::recursive_mutex> lock(OptionsLock());
    return MoneyLabels();
}

// Null changes nothing, while an empty text clears the labels. Longer text is cut to its first 11
// UTF-16 units, and shorter text is not filled up. The new string is built before the lock is
// taken, so running out of memory leaves the old labels in place.
void SetMoneyLabelText(const char16_t* text) {
    if (!text) return;
    std::u16string labels(text);
    if (labels.size() > 11) labels.resize(11);
    std::lock_guard<std::recursive_mutex> lock(OptionsLock());
    MoneyLabels() = std::move(labels);
}

}  // namespace vexil
