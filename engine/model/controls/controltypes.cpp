/*
 * Implements copying, template reading and the template key tables of the concrete report
 * controls. When a template is read, ReadProperties pushes the control and its class's table on
 * the decoder and runs the common item loop; plain items go through the table to fields or
 * setters, while named sub-objects such as pens, the label font and a child report go to
 * ReadSubObject. Assign works down the class chain, copying the base settings first and a class's
 * own fields only from a suitable source. Picture boxes and sub-reports also manage a held object
 * that they either own or merely share, and an ownership flag decides how it is let go.
 */
#include "engine/model/controls/controltypes.h"

#include <cmath>
#include <memory>

#include "core/fonts.h"
#include "core/memory.h"
#include "engine/model/values/enumnames.h"
#include "engine/model/values/enums.h"
#include "engine/model/expr/expressions.h"
#include "engine/model/report/report.h"
#include "engine/model/template/decoder.h"
#include "engine/model/template/proptable.h"

namespace vexil {

namespace {

// The same-class source of a copy, or null.
template <class C>
const C* SameType(const CVXControl& self, const CVXObject& other) {
    // The unchecked cast relies on one type code standing for one class. A null result tells the
    // caller to stop after the settings its base class has already copied.
    return other.GetTypeCode() == self.GetTypeCode() ? static_cast<const C*>(&other) : nullptr;
}

}  // namespace

// ---- CVXTextBox -------------------------------------------------------------------------------

CVXTextBox::CVXTextBox(CVXControls* container, int32_t controlType)
    : CVXControl(container, controlType) {
    // The text format is a member without a report of its own, so it is told the owner's report
    // here, before any Assign or template reading can touch it.
    TextFormat.SetHolderReport(GetOwnerReport());
}

// Copies across the whole text-box family, not just between equal types. Assigning a static box to
// a memo box therefore brings over CanGrow, the display script and the text format, while the Text
// of the static box stays behind, because the derived Assign asks for the same type.
void CVXTextBox::Assign(const CVXObject& other) {
    if (&other == this) return;
    CVXControl::Assign(other);
    auto* control = dynamic_cast<const CVXControl*>(&other);
    // The type test must come before the static cast below: a line or a picture box is also a
    // CVXControl but has no text-box fields.
    if (!control || !IsTextBoxType(control->GetControlType())) return;
    auto& box = static_cast<const CVXTextBox&>(other);
    CanGrow = box.CanGrow;
    CanShrink = box.CanShrink;
    ShrinkFontToFit = box.ShrinkFontToFit;
    SpanpageOptimize = box.SpanpageOptimize;
    GetDisplayTextScript = box.GetDisplayTextScript;
    TextFormat.Assign(box.TextFormat);
}

void CVXTextBox::GetCanGrowShrink(bool& canGrow, bool& canShrink) const {
    canGrow = CanGrow;
    canShrink = CanShrink;
}

// The flag goes into settings kept by the running decoder, not into the box, so this setter and
// the next one may be called only while a template is being read. The decoder pointer is used
// without a test.
void CVXTextBox::SetShowMoneyLabelProp(bool value) {
    GetPropertyDecoder()->EnsureMoneyLineSettings().labelFlag = value;
}

void CVXTextBox::SetShowMoneyLineProp(bool value) {
    GetPropertyDecoder()->EnsureMoneyLineSettings().lineFlag = value;
}

const VXPropertyTable& CVXTextBox::GetPropertyTable() {
    return PropertyTableOf<CVXTextBox>();
}

void CVXTextBox::InitPropertyTable() {
    // Fills the very table that GetPropertyTable returns. Parent links the table of the base
    // class, which is why a reader pushes only its own table and still understands the keys of
    // CVXControl.
    VXPropertyTableBuilder<CVXTextBox> b(PropertyTableOf<CVXTextBox>());
    b.Parent<CVXControl>(CVXControl::GetPropertyTable())
        .Boolean<&CVXTextBox::CanGrow>(u"CanGrow")
        .Boolean<&CVXTextBox::CanShrink>(u"CanShrink")
        .Boolean<&CVXTextBox::ShrinkFontToFit>(u"ShrinkFontToFit")
        .Enum<&CVXTextBox::SpanpageOptimize>(u"SpanpageOptimize", kVXTextSpanpageOptimizeNames)
        .BooleanSetter<&CVXTextBox::SetWordWrapProp>(u"WordWrap")
        .BooleanSetter<&CVXTextBox::SetEndEllipsisProp>(u"EndEllipsis")
        .BooleanSetter<&CVXTextBox::SetHtmlTagsProp>(u"HtmlTags")
        .EnumSetter<&CVXTextBox::SetTextAlignProp>(u"TextAlign", kVXTextAlignNames)
        .EnumSetter<&CVXTextBox::SetTextOrientationProp>(u"TextOrientation",
                                                         kVXTextOrientationNames)
        .NumberSetter<&CVXTextBox::SetTextAngleProp>(u"TextAngle")
        .NumberSetter<&CVXTextBox::SetCharSpacingProp>(u"CharSpacing")
        .NumberSetter<&CVXTextBox::SetLnSpacingProp>(u"LnSpacing")
        .NumberSetter<&CVXTextBox::SetFirstCharIndentProp>(u"FirstCharIndent")
        .NumberSetter<&CVXTextBox::SetParagraphSpacingProp>(u"ParagraphSpacing")
        .NumberSetter<&CVXTextBox::SetFontWidthRatioProp>(u"FontWidthRatio")
        .BooleanSetter<&CVXTextBox::SetShowMoneyLabelProp>(u"ShowMoneyLabel")
        .BooleanSetter<&CVXTextBox::SetShowMoneyLineProp>(u"ShowMoneyLine")
        .Script<&CVXTextBox::GetDisplayTextScript>(u"GetDisplayTextScript");
}

// ---- Static box -------------------------------------------------------------------------------

void CVXStaticBox::Assign(const CVXObject& other) {
    // Self-assignment ends here, before the base copy runs. The derived classes below follow the
    // same order: self test, base Assign, then their own fields if the source is of the same type.
    if (&other == this) return;
    CVXTextBox::Assign(other);
    if (auto* box = SameType<CVXStaticBox>(*this, other)) {
        Text = box->Text;
        Parameter = box->Parameter;
    }
}

bool CVXStaticBox::ReadProperties(CvxPropertyDecoderDocBase& decoder) {
    // The push puts this object and its table on the decoder's stack, where the item loop looks up
    // the keys, and the scope guard takes them off again on success and failure alike.
    // GetPropertyTable is static, so the name means this class's table here; a reader inherited
    // from a base class would push the base table and miss the keys added by this class.
    VXScopedObjectPush push(decoder, this, GetPropertyTable());
    return ReadItemLoop(decoder);
}

const VXPropertyTable& CVXStaticBox::GetPropertyTable() {
    return PropertyTableOf<CVXStaticBox>();
}

void CVXStaticBox::InitPropertyTable() {
    VXPropertyTableBuilder<CVXStaticBox> b(PropertyTableOf<CVXStaticBox>());
    b.Parent<CVXTextBox>(CVXTextBox::GetPropertyTable())
        .Script<&CVXStaticBox::Text>(u"Text")
        .Text<&CVXStaticBox::Parameter>(u"Parameter");
}

// ---- Field box --------------------------------------------------------------------------------

void CVXFieldBox::Assign(const CVXObject& other) {
    if (&other == this) return;
    CVXTextBox::Assign(other);
    // Only another field box hands over its DataField; from any other text box just the family
    // settings arrive and the present field binding stays.
    if (auto* box = SameType<CVXFieldBox>(*this, other)) DataField = box->DataField;
}

bool CVXFieldBox::ReadProperties(CvxPropertyDecoderDocBase& decoder) {
    VXScopedObjectPush push(decoder, this, GetPropertyTable());
    return ReadItemLoop(decoder);
}

const VXPropertyTable& CVXFieldBox::GetPropertyTable() {
    return PropertyTableOf<CVXFieldBox>();
}

void CVXFieldBox::InitPropertyTable() {
    VXPropertyTableBuilder<CVXFieldBox> b(PropertyTableOf<CVXFieldBox>());
    b.Parent<CVXTextBox>(CVXTextBox::GetPropertyTable())
        .Text<&CVXFieldBox::DataField>(u"DataField");
}

// ---- Memo box ---------------------------------------------------------------------------------

void CVXMemoBox::Assign(const CVXObject& other) {
    if (&other == this) return;
    CVXTextBox::Assign(other);
    if (auto* box = SameType<CVXMemoBox>(*this, other)) {
        Text = box->Text;
        FlowTo = box->FlowTo;
    }
}

// Old values are converted after the whole object has been read, because the spacing and angle
// items may come in any order and the conversion needs their final values. If reading fails, the
// function returns before the conversion and the values stay as they were read.
bool CVXMemoBox::ReadProperties(CvxPropertyDecoderDocBase& decoder) {
    {
        // The inner block ends the push before the conversion starts, so the box is off the
        // decoder's stack by then.
        VXScopedObjectPush push(decoder, this, GetPropertyTable());
        if (!ReadItemLoop(decoder)) return false;
    }
    if (decoder.GetFormatVersion() == 5) ConvertVersion5TextFormat();
    return true;
}

// Rewrites the values in place, so it must run exactly once for a box; a second run would divide
// them again.
void CVXMemoBox::ConvertVersion5TextFormat() {
    // Version 5 kept the spacings in hundredths and the angle in tenths; a negative character
    // spacing carried the font width ratio in its last three digits.
    double c = TextFormat.CharacterSpacing;
    // For example, -2150 splits into 150 and 2: the last three digits give a width ratio of 150 /
    // 100 = 1.5, and the rest gives c = -10 * -2 = 20, which becomes a spacing of 0.2 below. For
    // -80 the ratio is 0.8 and the spacing 0. The ratio has to be taken first, since c is
    // overwritten in the next step.
    if (c < 0) {
        TextFormat.SetFontWidthRatio(std::fmod(std::trunc(-c), 1000.0) / 100);
        c = -10 * std::trunc(std::trunc(c) / 1000);
    }
    // A value of 150 that was not negative skips the split and simply becomes 1.5. The line
    // spacing is scaled the same way, and an angle of 450 becomes 45.
    TextFormat.SetCharacterSpacing(c / 100);
    TextFormat.SetLineSpacing(TextFormat.LineSpacing / 100);
    TextFormat.SetTextAngle(TextFormat.TextAngle / 10);
}

const VXPropertyTable& CVXMemoBox::GetPropertyTable() {
    return PropertyTableOf<CVXMemoBox>();
}

void CVXMemoBox::InitPropertyTable() {
    VXPropertyTableBuilder<CVXMemoBox> b(PropertyTableOf<CVXMemoBox>());
    b.Parent<CVXTextBox>(CVXTextBox::GetPropertyTable())
        .Script<&CVXMemoBox::Text>(u"Text")
        .Text<&CVXMemoBox::FlowTo>(u"FlowTo");
}

// ---- Summary box ------------------------------------------------------------------------------

void CVXSummaryBox::Assign(const CVXObject& other) {
    if (&other == this) return;
    CVXTextBox::Assign(other);
    // DataField, Format and the other fields here belong to the summary box alone. Field boxes and
    // system variable boxes have fields of the same names, but those are not carried over between
    // the classes.
    if (auto* box = SameType<CVXSummaryBox>(*this, other)) {
        DataField = box->DataField;
        DisplayField = box->DisplayField;
        SummaryFun = box->SummaryFun;
        RankNo = box->RankNo;
        Format = box->Format;
        ConditionScript = box->ConditionScript;
    }
}

bool CVXSummaryBox::ReadProperties(CvxPropertyDecoderDocBase& decoder) {
    VXScopedObjectPush push(decoder, this, GetPropertyTable());
    return ReadItemLoop(decoder);
}

const VXPropertyTable& CVXSummaryBox::GetPropertyTable() {
    return PropertyTableOf<CVXSummaryBox>();
}

void CVXSummaryBox::InitPropertyTable() {
    VXPropertyTableBuilder<CVXSummaryBox> b(PropertyTableOf<CVXSummaryBox>());
    b.Parent<CVXTextBox>(CVXTextBox::GetPropertyTable())
        .Text<&CVXSummaryBox::DataField>(u"DataField")
        .Text<&CVXSummaryBox::DisplayField>(u"DisplayField")
        .Enum<&CVXSummaryBox::SummaryFun>(u"SummaryFun", kVXSummaryFunNames)
        .Integer<&CVXSummaryBox::RankNo>(u"RankNo", kTemplateIndex)
        .Text<&CVXSummaryBox::Format>(u"Format")
        .Text<&CVXSummaryBox::ConditionScript>(u"ConditionScript");
}

// ---- System variable box ----------------------------------------------------------------------

void CVXSystemVarBox::Assign(const CVXObject& other) {
    if (&other == this) return;
    CVXTextBox::Assign(other);
    if (auto* box = SameType<CVXSystemVarBox>(*this, other)) {
        Format = box->Format;
        SystemVar = box->SystemVar;
        GroupIndex = box->GroupIndex;
    }
}

bool CVXSystemVarBox::ReadProperties(CvxPropertyDecoderDocBase& decoder) {
    VXScopedObjectPush push(decoder, this, GetPropertyTable());
    return ReadItemLoop(decoder);
}

const VXPropertyTable& CVXSystemVarBox::GetPropertyTable() {
    return PropertyTableOf<CVXSystemVarBox>();
}

void CVXSystemVarBox::InitPropertyTable() {
    VXPropertyTableBuilder<CVXSystemVarBox> b(PropertyTableOf<CVXSystemVarBox>());
    b.Parent<CVXTextBox>(CVXTextBox::GetPropertyTable())
        .Text<&CVXSystemVarBox::Format>(u"Format")
        .Enum<&CVXSystemVarBox::SystemVar>(u"SystemVar", kVXSystemVarTypeNames)
        .Integer<&CVXSystemVarBox::GroupIndex>(u"GroupIndex", kTemplateIndex);
}

// ---- Picture box ------------------------------------------------------------------------------

CVXPictureBox::~CVXPictureBox() {
    // The report is told to forget its run pictures for this box while the box is still intact.
    // The owner report can be null, and then only the held picture is let go.
    if (CVXReport* report = GetOwnerReport()) report->ForgetRunPictures(this);
    ReleasePicture();
}

// Lets go of the held picture in the way it was taken: an owned one is handed over for disposal, a
// shared one only loses the use that SetSharedPicture added. Afterwards the box holds nothing and
// the flag is false, so a second call does nothing.
void CVXPictureBox::ReleasePicture() {
    if (picture_) {
        if (ownsPicture_)
            DisposeOwnedPicture(std::unique_ptr<CVXPicture>(picture_));
        else
            picture_->RemoveUse();
    }
    picture_ = nullptr;
    ownsPicture_ = false;
}

// The new picture is made before the old one is released, so bytes that give no picture return
// false and leave the box as it was. On success the box owns the result.
bool CVXPictureBox::ReplacePictureFromMemory(const void* bytes, int32_t count) {
    std::unique_ptr<CVXPicture> picture =
        CreatePictureFromMemory(GetOwnerReport(), bytes, count, true);
    if (!picture) return false;
    ReleasePicture();
    picture_ = picture.release();
    ownsPicture_ = true;
    return true;
}

void CVXPictureBox::SetSharedPicture(CVXPicture* picture) {
    // Without this test, setting the picture already held would release it first and then take up
    // the same pointer again, which for an owned picture has just been given away for disposal.
    if (picture == picture_) return;
    ReleasePicture();
    if (!picture) return;
    picture->AddUse();
    // The ownership flag is already false after ReleasePicture, which marks this picture as
    // shared. Passing null stops before this point and leaves the box empty.
    picture_ = picture;
}

void CVXPictureBox::SetPicture(CVXPicture* picture, StorageDeletionHook beforeDelete) {
    if (picture == picture_) return;
    // The hook runs before the release, while the picture still exists, and only for an owned
    // picture on which no use is counted. A shared picture is never reported, as this box merely
    // gives back its use.
    if (beforeDelete && picture_ && ownsPicture_ && picture_->GetUseCount() <= 0)
        beforeDelete(picture_, sizeof(CVXPicture));
    SetSharedPicture(picture);
}

void CVXPictureBox::Assign(const CVXObject& other) {
    if (&other == this) return;
    CVXControl::Assign(other);
    auto* box = SameType<CVXPictureBox>(*this, other);
    if (!box) return;
    Alignment = box->Alignment;
    SizeMode = box->SizeMode;
    HeightScale = box->HeightScale;
    TransparentMode = box->TransparentMode;
    RotateMode = box->RotateMode;
    DataField = box->DataField;
    ImageIndex = box->ImageIndex;
    ImageFile = box->ImageFile;
    ImageFileFromData = box->ImageFileFromData;
    // The old picture goes first, so a source without a picture leaves this box empty as well. An
    // owned picture is rebuilt from its bytes, giving each box its own object to dispose of; a
    // shared one is taken by adding a use. If the rebuilding fails, the box ends up without a
    // picture.
    ReleasePicture();
    if (box->picture_) {
        if (box->ownsPicture_)
            ReplacePictureFromMemory(box->picture_->GetBytes(), box->picture_->GetByteCount());
        else
            SetSharedPicture(box->picture_);
    }
}

void CVXPictureBox::GetCanGrowShrink(bool& canGrow, bool& canShrink) const {
    // Both answers hang on one number: a scale of 0 or less keeps the height fixed, a positive one
    // lets it go either way.
    canGrow = canShrink = HeightScale > 0;
}

void CVXPictureBox::SetTransparentProp(bool transparent) {
    // The yes-or-no key knows only two of the modes. It writes the same field as the
    // TransparentMode key, so if a template has both, the one read later decides.
    TransparentMode = transparent ? vxptmOverlying : vxptmNone;
}

void CVXPictureBox::SetPictureProp(marvane::CmvMemory& bytes) {
    ReplacePictureFromMemory(bytes.data(), bytes.size);
}

bool CVXPictureBox::ReadProperties(CvxPropertyDecoderDocBase& decoder) {
    VXScopedObjectPush push(decoder, this, GetPropertyTable());
    return ReadItemLoop(decoder);
}

const VXPropertyTable& CVXPictureBox::GetPropertyTable() {
    return PropertyTableOf<CVXPictureBox>();
}

void CVXPictureBox::InitPropertyTable() {
    VXPropertyTableBuilder<CVXPictureBox> b(PropertyTableOf<CVXPictureBox>());
    // Picture goes through a setter because its bytes have to be turned into an owned picture. A
    // failed conversion is not reported to the decoder; the box just keeps what it held.
    b.Parent<CVXControl>(CVXControl::GetPropertyTable())
        .Enum<&CVXPictureBox::Alignment>(u"Alignment", kVXPictureAlignmentNames)
        .Enum<&CVXPictureBox::SizeMode>(u"SizeMode", kVXPictureSizeModeNames)
        .Number<&CVXPictureBox::HeightScale>(u"HeightScale")
        .Enum<&CVXPictureBox::TransparentMode>(u"TransparentMode", kVXPictureTransparentModeNames)
        .Enum<&CVXPictureBox::RotateMode>(u"RotateMode", kVXPictureRotateModeNames)
        .BooleanSetter<&CVXPictureBox::SetTransparentProp>(u"Transparent")
        .Text<&CVXPictureBox::DataField>(u"DataField")
        .Text<&CVXPictureBox::ImageFile>(u"ImageFile")
        .Integer<&CVXPictureBox::ImageIndex>(u"ImageIndex", ClampedTo(-1000, kMaxTemplateIndex))
        .BinarySetter<&CVXPictureBox::SetPictureProp>(u"Picture");
}

// ---- Shape box --------------------------------------------------------------------------------

void CVXShapeBox::Assign(const CVXObject& other) {
    if (&other == this) return;
    CVXControl::Assign(other);
    if (auto* box = SameType<CVXShapeBox>(*this, other)) {
        ShapeType = box->ShapeType;
        FillColor = box->FillColor;
        FillStyle = box->FillStyle;
        CornerDx = box->CornerDx;
        CornerDy = box->CornerDy;
        // The pen is an object of its own and is copied by value through CopyFrom, so later
        // changes to one box's pen do not reach the other.
        Pen.CopyFrom(box->Pen);
    }
}

bool CVXShapeBox::ReadProperties(CvxPropertyDecoderDocBase& decoder) {
    VXScopedObjectPush push(decoder, this, GetPropertyTable());
    return ReadItemLoop(decoder);
}

bool CVXShapeBox::ReadSubObject(CvxPropertyDecoderDocBase& decoder, const std::u16string& name) {
    // "LinePen" is the name the writer uses.
    if (name == u"Pen" || name == u"LinePen") return Pen.DecodeProperties(decoder);
    // Names this class does not know are passed on, which is how Font and Border still get read.
    // Leaving out this call would make the reading of a shape with a border fail.
    return CVXControl::ReadSubObject(decoder, name);
}

const VXPropertyTable& CVXShapeBox::GetPropertyTable() {
    return PropertyTableOf<CVXShapeBox>();
}

void CVXShapeBox::InitPropertyTable() {
    VXPropertyTableBuilder<CVXShapeBox> b(PropertyTableOf<CVXShapeBox>());
    // The pen can arrive in two forms: as a sub-object handled by ReadSubObject, or as the single
    // keys LineType, PenColor, PenWidth and PenStyle, which go through setters.
    b.Parent<CVXControl>(CVXControl::GetPropertyTable())
        .Enum<&CVXShapeBox::ShapeType>(u"ShapeType", kVXShapeTypeNames)
        .Color<&CVXShapeBox::FillColor>(u"FillColor")
        .Enum<&CVXShapeBox::FillStyle>(u"FillStyle", kVXBackStyleNames)
        .Integer<&CVXShapeBox::CornerDx>(u"CornerDx", kTemplateSize)
        .Integer<&CVXShapeBox::CornerDy>(u"CornerDy", kTemplateSize)
        .TextSetter<&CVXShapeBox::SetLineTypeProp>(u"LineType")
        .ColorSetter<&CVXShapeBox::SetPenColorProp>(u"PenColor")
        .NumberSetter<&CVXShapeBox::SetPenWidthProp>(u"PenWidth", kTemplateSize)
        .EnumSetter<&CVXShapeBox::SetPenStyleProp>(u"PenStyle", kVXPenStyleNames);
}

// ---- Line -------------------------------------------------------------------------------------

void CVXLine::Assign(const CVXObject& other) {
    if (&other == this) return;
    CVXControl::Assign(other);
    if (auto* line = SameType<CVXLine>(*this, other)) {
        // The bounds copied by the base hold only the smaller coordinates and the extents. These
        // two flags say at which corner the line starts, so without them a copy could run along
        // the other diagonal.
        L2R = line->L2R;
        U2D = line->U2D;
        Pen.CopyFrom(line->Pen);
    }
}

// Moves one end and keeps the other. The fixed end must be read first, since it is derived from
// the fields changed below. With the other end at 7, moving this one to 10 gives L2R false, Left 7
// and Width 3, so the width never turns negative.
void CVXLine::SetX1(double x) {
    double other = GetX2();
    L2R = x <= other;
    Left = std::min(x, other);
    Width = std::fabs(other - x);
}

void CVXLine::SetX2(double x) {
    double other = GetX1();
    // The comparison is the mirror of the one in SetX1, as the moved end is now the second one.
    // With the first end at 4, an x of 1 gives L2R false, Left 1 and Width 3. Ends that coincide
    // count as left to right in both setters.
    L2R = x >= other;
    Left = std::min(x, other);
    Width = std::fabs(x - other);
}

void CVXLine::SetY1(double y) {
    double other = GetY2();
    // Same scheme for the vertical direction: with the other end at 4, a y of 9 gives U2D false,
    // Top 4 and Height 5.
    U2D = y <= other;
    Top = std::min(y, other);
    Height = std::fabs(other - y);
}

void CVXLine::SetY2(double y) {
    double other = GetY1();
    U2D = y >= other;
    Top = std::min(y, other);
    Height = std::fabs(y - other);
}

bool CVXLine::ReadProperties(CvxPropertyDecoderDocBase& decoder) {
    VXScopedObjectPush push(decoder, this, GetPropertyTable());
    return ReadItemLoop(decoder);
}

bool CVXLine::ReadSubObject(CvxPropertyDecoderDocBase& decoder, const std::u16string& name) {
    if (name == u"Pen") return Pen.DecodeProperties(decoder);
    return CVXControl::ReadSubObject(decoder, name);
}

const VXPropertyTable& CVXLine::GetPropertyTable() {
    return PropertyTableOf<CVXLine>();
}

void CVXLine::InitPropertyTable() {
    VXPropertyTableBuilder<CVXLine> b(PropertyTableOf<CVXLine>());
    b.Parent<CVXControl>(CVXControl::GetPropertyTable())
        .Boolean<&CVXLine::L2R>(u"L2R")
        .Boolean<&CVXLine::U2D>(u"U2D")
        .ColorSetter<&CVXLine::SetPenColorProp>(u"PenColor")
        .NumberSetter<&CVXLine::SetPenWidthProp>(u"PenWidth", kTemplateSize)
        .EnumSetter<&CVXLine::SetPenStyleProp>(u"PenStyle", kVXPenStyleNames);
}

// ---- Barcode ----------------------------------------------------------------------------------

void CVXBarcode::Assign(const CVXObject& other) {
    if (&other == this) return;
    CVXControl::Assign(other);
    auto* box = SameType<CVXBarcode>(*this, other);
    if (!box) return;
    BarcodeType = box->BarcodeType;
    Direction = box->Direction;
    Alignment = box->Alignment;
    CaptionPosition = box->CaptionPosition;
    CaptionAlignment = box->CaptionAlignment;
    BarWidth = box->BarWidth;
    BarDPI = box->BarDPI;
    BarRatio = box->BarRatio;
    CheckSum = box->CheckSum;
    Text = box->Text;
    PDF417Rows = box->PDF417Rows;
    PDF417Columns = box->PDF417Columns;
    PDF417ErrorLevel = box->PDF417ErrorLevel;
    PDF417Simple = box->PDF417Simple;
    QRCodeVersion = box->QRCodeVersion;
    QRCodeErrorLevel = box->QRCodeErrorLevel;
    QRCodeMask = box->QRCodeMask;
    DtmxEncoding = box->DtmxEncoding;
    DtmxMatrixSize = box->DtmxMatrixSize;
    DtmxModuleSize = box->DtmxModuleSize;
}

// Fills the text only while it is empty, so an expression already set from a DataField key is not
// overwritten by a Text key that follows it.
void CVXBarcode::SetTextProp(const std::u16string& text) {
    if (Text.empty()) Text = text;
}

// Replaces the text whatever it holds, so a field that is not empty wins over the Text key in
// either order. A field named Code gives the text [#Code#]; an empty field clears the text.
void CVXBarcode::SetDataFieldProp(const std::u16string& field) {
    // The field as an embedded expression of the text.
    if (field.empty())
        Text.clear();
    else
        Text = u"[#" + field + u"#]";
}

bool CVXBarcode::ReadProperties(CvxPropertyDecoderDocBase& decoder) {
    VXScopedObjectPush push(decoder, this, GetPropertyTable());
    return ReadItemLoop(decoder);
}

const VXPropertyTable& CVXBarcode::GetPropertyTable() {
    return PropertyTableOf<CVXBarcode>();
}

void CVXBarcode::InitPropertyTable() {
    VXPropertyTableBuilder<CVXBarcode> b(PropertyTableOf<CVXBarcode>());
    // Text and DataField both end up in the Text field and use setters to settle which one wins.
    // The upper limits for the PDF417 rows, columns and error level and for the QR version are
    // those of the two symbologies.
    b.Parent<CVXControl>(CVXControl::GetPropertyTable())
        .Enum<&CVXBarcode::BarcodeType>(u"BarcodeType", kVXBarcodeTypeNames)
        .Enum<&CVXBarcode::Direction>(u"Direction", kVXBarcodeDirectionNames)
        .Enum<&CVXBarcode::Alignment>(u"Alignment", kVXStringAlignmentNames)
        .Enum<&CVXBarcode::CaptionPosition>(u"CaptionPosition", kVXBarcodeCaptionPositionNames)
        .Enum<&CVXBarcode::CaptionAlignment>(u"CaptionAlignment", kVXStringAlignmentNames)
        .Number<&CVXBarcode::BarWidth>(u"BarWidth", kTemplateSize)
        .Number<&CVXBarcode::BarRatio>(u"BarRatio")
        .Integer<&CVXBarcode::BarDPI>(u"BarDPI", ClampedTo(0, 4800))
        .Boolean<&CVXBarcode::CheckSum>(u"CheckSum")
        .TextSetter<&CVXBarcode::SetTextProp>(u"Text")
        .Integer<&CVXBarcode::PDF417Rows>(u"PDF417Rows", ClampedTo(0, 90))
        .Integer<&CVXBarcode::PDF417Columns>(u"PDF417Columns", ClampedTo(0, 30))
        .Integer<&CVXBarcode::PDF417ErrorLevel>(u"PDF417ErrorLevel", ClampedTo(0, 8))
        .Boolean<&CVXBarcode::PDF417Simple>(u"PDF417Simple")
        .Integer<&CVXBarcode::QRCodeVersion>(u"QRCodeVersion", ClampedTo(0, 40))
        .Integer<&CVXBarcode::QRCodeErrorLevel>(u"QRCodeErrorLevel", ClampedTo(1, 4))
        .Integer<&CVXBarcode::QRCodeMask>(u"QRCodeMask", ListedIn(0, 8))
        .Enum<&CVXBarcode::DtmxEncoding>(u"DtmxEncoding", kVXDtmxEncodingNames)
        .Enum<&CVXBarcode::DtmxMatrixSize>(u"DtmxMatrixSize", kVXDtmxMatrixSizeNames)
        .Integer<&CVXBarcode::DtmxModuleSize>(u"DtmxModuleSize", ClampedTo(0, 100))
        .TextSetter<&CVXBarcode::SetDataFieldProp>(u"DataField");
}

// ---- Character grid box -----------------------------------------------------------------------

CVXCharGridBox::CVXCharGridBox(CVXControls* container)
    : CVXControl(container, vxctCharGridBox), LabelFont(GetOwnerReport(), &Font) {}

void CVXCharGridBox::Assign(const CVXObject& other) {
    if (&other == this) return;
    CVXControl::Assign(other);
    auto* box = SameType<CVXCharGridBox>(*this, other);
    if (!box) return;
    ClassPos = box->ClassPos;
    GridCount = box->GridCount;
    GridSpacing = box->GridSpacing;
    GridWidth = box->GridWidth;
    Text = box->Text;
    LabelText = box->LabelText;
    // The two line pens and the label font are objects of their own, so they are copied through
    // their own methods instead of plain assignment.
    ClassLine.CopyFrom(box->ClassLine);
    GridLine.CopyFrom(box->GridLine);
    LabelFont.Assign(const_cast<CVXCharGridBox*>(box)->LabelFont);
}

bool CVXCharGridBox::ReadProperties(CvxPropertyDecoderDocBase& decoder) {
    VXScopedObjectPush push(decoder, this, GetPropertyTable());
    return ReadItemLoop(decoder);
}

bool CVXCharGridBox::ReadSubObject(CvxPropertyDecoderDocBase& decoder, const std::u16string& name) {
    if (name == u"LabelFont") {
        std::unique_ptr<marvane::CmvFontData> data = decoder.DecodeFont();
        // A font that cannot be decoded ends the reading before the label font is touched.
        // Otherwise the font goes back to its default first, so nothing of its earlier settings
        // mixes with the data handed over next.
        if (!data) return false;
        LabelFont.ToDefault();
        LabelFont.SetPendingData(std::move(data));
        return true;
    }
    if (name == u"ClassLine") return ClassLine.DecodeProperties(decoder);
    if (name == u"GridLine") return GridLine.DecodeProperties(decoder);
    return CVXControl::ReadSubObject(decoder, name);
}

const VXPropertyTable& CVXCharGridBox::GetPropertyTable() {
    return PropertyTableOf<CVXCharGridBox>();
}

void CVXCharGridBox::InitPropertyTable() {
    VXPropertyTableBuilder<CVXCharGridBox> b(PropertyTableOf<CVXCharGridBox>());
    b.Parent<CVXControl>(CVXControl::GetPropertyTable())
        .Integer<&CVXCharGridBox::ClassPos>(u"ClassPos", kTemplateIndex)
        .Integer<&CVXCharGridBox::GridCount>(u"GridCount", ClampedTo(0, 1000))
        .Number<&CVXCharGridBox::GridSpacing>(u"GridSpacing", kTemplateSize)
        .Number<&CVXCharGridBox::GridWidth>(u"GridWidth", kTemplateSize)
        .Text<&CVXCharGridBox::Text>(u"Text")
        .Text<&CVXCharGridBox::LabelText>(u"LabelText");
}

// ---- Sub-report -------------------------------------------------------------------------------

CVXReport* CVXSubReport::GetReport() {
    if (!child_) {
        child_ = new CVXReport();
        child_->SetParentReport(GetOwnerReport());
        ownsReport_ = true;
    }
    return child_;
}

// Leaves the box without a child. An owned report is announced as destroyed while its pointer is
// still valid and then deleted; a shared one lives on and only loses its links to the parent
// report and to this box.
void CVXSubReport::DropReport() {
    // The index points into the child's data.
    ClearRelationIndex();
    if (child_) {
        if (ownsReport_) {
            // Whatever was handed out for the report's objects is cut off.
            if (CVXReport* owner = GetOwnerReport()) owner->NotifyObjectDestroyed(child_);
            delete child_;
        } else {
            child_->SetParentReport(nullptr);
            child_->SetHoldingBox(nullptr);
        }
    }
    child_ = nullptr;
    ownsReport_ = true;
}

void CVXSubReport::Assign(const CVXObject& other) {
    if (&other == this) return;
    CVXControl::Assign(other);
    auto* box = SameType<CVXSubReport>(*this, other);
    if (!box) return;
    CanGrow = box->CanGrow;
    CanShrink = box->CanShrink;
    SpanToNewPage = box->SpanToNewPage;
    ParentPageSettings = box->ParentPageSettings;
    ResetPageNumber = box->ResetPageNumber;
    ToNewExcelSheet = box->ToNewExcelSheet;
    HideOnRecordsetEmpty = box->HideOnRecordsetEmpty;
    ReportFile = box->ReportFile;
    RelationFields = box->RelationFields;
    // The index points into the data of the child that is about to change.
    ClearRelationIndex();
    if (box->child_) {
        // A shared child is dropped first, because assigning into it would change a report that
        // belongs to someone else; GetReport then makes an owned one. An owned child is kept and
        // overwritten, and since that path does not pass through DropReport, the relation index
        // has to be cleared separately above.
        if (child_ && !ownsReport_) DropReport();
        GetReport()->Assign(*box->child_);
    } else {
        DropReport();
    }
}

void CVXSubReport::GetCanGrowShrink(bool& canGrow, bool& canShrink) const {
    // Growing is reported as possible whatever the CanGrow field holds; only shrinking follows its
    // field.
    canGrow = true;
    canShrink = CanShrink;
}

bool CVXSubReport::ReadProperties(CvxPropertyDecoderDocBase& decoder) {
    VXScopedObjectPush push(decoder, this, GetPropertyTable());
    return ReadItemLoop(decoder);
}

bool CVXSubReport::ReadSubObject(CvxPropertyDecoderDocBase& decoder, const std::u16string& name) {
    // The child is created before its content is read, so its parent report is already set while
    // it decodes. If the child fails to decode, that result is passed on as the failure of this
    // sub-object.
    if (name == u"Report") return GetReport()->DecodeReport();
    return CVXControl::ReadSubObject(decoder, name);
}

const VXPropertyTable& CVXSubReport::GetPropertyTable() {
    return PropertyTableOf<CVXSubReport>();
}

void CVXSubReport::InitPropertyTable() {
    VXPropertyTableBuilder<CVXSubReport> b(PropertyTableOf<CVXSubReport>());
    // ReportFile and RelationFields are stored as plain text. The child report has no entry in
    // this table, because it arrives as a sub-object and not as a single value.
    b.Parent<CVXControl>(CVXControl::GetPropertyTable())
        .Boolean<&CVXSubReport::CanGrow>(u"CanGrow")
        .Boolean<&CVXSubReport::CanShrink>(u"CanShrink")
        .Boolean<&CVXSubReport::SpanToNewPage>(u"SpanToNewPage")
        .Boolean<&CVXSubReport::ParentPageSettings>(u"ParentPageSettings")
        .Boolean<&CVXSubReport::ResetPageNumber>(u"ResetPageNumber")
        .Boolean<&CVXSubReport::ToNewExcelSheet>(u"ToNewExcelSheet")
        .Boolean<&CVXSubReport::HideOnRecordsetEmpty>(u"HideOnRecordsetEmpty")
        .Text<&CVXSubReport::ReportFile>(u"ReportFile")
        .Text<&CVXSubReport::RelationFields>(u"RelationFields");
}

}  // namespace vexil
