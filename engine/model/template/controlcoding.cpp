// Template coding of controls: the writers of the control classes and of the control collection,
// and the conversions that turn constructs of older templates into today's controls right after
// they were read.
#include <cmath>
#include <memory>
#include <string>

#include "core/fonts.h"
#include "engine/model/controls/control.h"
#include "engine/model/controls/controltypes.h"
#include "engine/model/values/enumnames.h"
#include "engine/model/values/enums.h"
#include "engine/model/values/enumtables.h"
#include "engine/model/report/report.h"
#include "engine/model/template/decoder.h"
#include "engine/model/template/encoder.h"
#include "engine/model/values/units.h"

namespace vexil {

namespace {

// The font size of a money grid's digits relative to its unit labels.
constexpr double kMoneyDigitFontRatio = 0.8333333333333334;

// The summary function and its argument as an expression writes them.
std::u16string SummaryExpressionText(const CVXSummaryBox& box) {
    // LookupEnumName may give null for a number without a name, and "Sum" is used then. For Sum
    // over the field Amount the result is "Sum(Amount)".
    const char16_t* function = LookupEnumName(box.SummaryFun, kVXSummaryFunNames);
    return std::u16string(function ? function : u"Sum") + u"(" + box.DataField + u")";
}

// The expression a converted money box shows: the value scaled to its smallest unit (cents), or
// under the label flag the value itself.
std::u16string MoneyExpression(CVXTextBox& box, bool labelFlag) {
    // Without the label flag the value is multiplied by 100 and gets the format 0. A field box on
    // Amount gives "[#Amount*100:0#]", so 12.34 shows as 1234. A box without a field gives an
    // empty expression, and a static box without a parameter gives its plain text.
    const std::u16string scale = labelFlag ? u"" : u"*100:0";
    if (CVXStaticBox* s = box.AsStaticBox())
        return s->Parameter.empty() ? s->Text : u"[#{" + s->Parameter + scale + u"}#]";
    if (CVXFieldBox* f = box.AsFieldBox())
        return f->DataField.empty() ? std::u16string() : u"[#" + f->DataField + scale + u"#]";
    if (CVXSummaryBox* s = box.AsSummaryBox())
        return s->DataField.empty() ? std::u16string()
                                    : u"[#" + SummaryExpressionText(*s) + scale + u"#]";
    if (CVXMemoBox* m = box.AsMemoBox()) {
        // Under the label flag the memo's text is taken over unchanged, whether it is an
        // expression or not.
        if (labelFlag) return m->Text;
        const std::u16string& text = m->Text;
        // Only a text that starts as an expression can be scaled; other text gives an empty
        // result.
        if (text.compare(0, 2, u"[#") != 0) return {};
        // The expression is what stands between "[#" and the colon; the old format after the colon
        // is dropped. "[#Price:0.00#]" becomes "[#(Price)*100:0#]". Without a colon the closing
        // "#]" is cut off instead, and the size test keeps the unsigned subtraction from wrapping.
        size_t colon = text.find(u':', 2);
        std::u16string inner;
        if (colon != std::u16string::npos)
            inner = text.substr(2, colon - 2);
        else if (text.size() >= 4)
            inner = text.substr(2, text.size() - 4);
        // The brackets apply the factor to the whole expression: a+b has to become (a+b)*100, not
        // a+b*100.
        return u"[#(" + inner + u")*100:0#]";
    }
    // Other kinds of text box have no source known here and get an empty expression.
    return {};
}

// The unit labels of a money grid, from the highest digit position down to the cents: the
// labels in reverse order, preceded by one further label for each digit position from the 10th
// on (as far as the label text offers units).
std::u16string MoneyUnitText(int32_t digitCount) {
    const std::u16string labels = GetMoneyLabelText();
    std::u16string units(labels.rbegin(), labels.rend());
    for (int32_t position = 10; position <= digitCount; ++position) {
        // Position 10 takes label 3 and position 11 label 4, each put in front. With labels
        // ABCDEFGHI and 11 digits, the reversed IHGFEDCBA grows to EDIHGFEDCBA.
        size_t index = 3 + static_cast<size_t>(position - 10);
        if (index >= labels.size()) break;
        units.insert(units.begin(), labels[index]);
    }
    return units;
}

// The label font takes the grid's font, and the grid's font shrinks to 5/6 of its size.
void SplitMoneyFonts(CVXCharGridBox& grid) {
    // Without an effective font there is nothing to copy, and both fonts of the grid stay as they
    // are.
    const marvane::CmvFont* font = grid.Font.GetEffectiveFont();
    if (!font) return;
    grid.LabelFont.ToDefault();
    grid.LabelFont.SetPendingData(std::make_unique<marvane::CmvFontData>(*font));
    // This second copy must be taken before grid.Font is reset below, because `font` may point
    // into grid.Font itself. A size of 12 leaves the labels at 12 and gives the digits 10.
    auto digits = std::make_unique<marvane::CmvFontData>(*font);
    digits->size *= kMoneyDigitFontRatio;
    grid.Font.ToDefault();
    grid.Font.SetPendingData(std::move(digits));
}

// The unique_ptr keeps ownership; the result is only a typed view of the same object. It is null
// when no control was created, so callers test it before use.
CVXCharGridBox* AsGrid(std::unique_ptr<CVXControl>& control) {
    return control ? control->AsCharGridBox() : nullptr;
}

}  // namespace

// ---- Writers ------------------------------------------------------------------------------------

namespace {

// Also used for defaults other than zero by passing the difference, as with FontWidthRatio - 1.
inline bool IsNotZero(double value) {
    return std::fabs(value) > kEncodeTolerance;
}

// Opens a control's array element unless the caller has opened it.
CvxPropertyEncoderBase& BeginControl(CVXControl& control, bool embedded) {
    // The writers that start here each call EndObject themselves, also when embedded. A caller
    // that passes embedded opens the object and leaves the closing to the writer.
    CvxPropertyEncoderBase& e = *control.GetPropertyEncoder();
    if (!embedded) e.BeginObject();
    control.EncodeTypeAndProperties(embedded);
    return e;
}

}  // namespace

// A font that was read may still be held as pending data. It has to be applied first, or
// GetOwnFont would not reflect it. A control without a font of its own writes no key.
void EncodeOwnFont(CvxPropertyEncoderBase& e, CVXFont& font, const char16_t* name) {
    font.ApplyPendingData();
    if (font.GetOwnFont()) e.EncodeFont(font, name);
}

// The type is skipped for embedded controls; the base properties are written in either case.
void CVXControl::EncodeTypeAndProperties(bool skipType) {
    if (!skipType) GetPropertyEncoder()->EncodeEnum(u"Type", kVXControlTypeNames, GetControlType());
    EncodeBaseProperties();
}

// Writing can change the control itself: with an align column set, Dock is cleared in the object,
// not just left out of the output. This happens before the position and size tests below, which
// depend on Dock.
void CVXControl::EncodeBaseProperties() {
    CvxPropertyEncoderBase& e = *GetPropertyEncoder();
    CVXObject::EncodeProperties();
    // A control aligned to detail-grid columns is never docked.
    if (!AlignColumn.empty() || !AlignColumnEx.empty()) Dock = vxdsNone;
    e.EncodeStringIfNotEmpty(u"Name", Name);
    // The default colour comes from the container, so the control must be in one when it is
    // written.
    if (BackColor != container_->GetDefaultBackColor()) e.EncodeColor(u"BackColor", BackColor);
    if (BackStyle != vxbkTransparent) e.EncodeEnum(u"BackStyle", kVXBackStyleNames, BackStyle);
    if (ForeColor != 0) e.EncodeColor(u"ForeColor", ForeColor);
    if (Anchor != (vxasLeft | vxasTop)) e.EncodeBitSet(u"Anchor", kVXAnchorStylesNames, Anchor);
    if (AlignColumnSide != vxacsBoth)
        e.EncodeEnum(u"AlignColumnSide", kVXAlignColumnStyleNames, AlignColumnSide);
    if (Dock != vxdsNone) e.EncodeEnum(u"Dock", kVXDockStyleNames, Dock);
    if (Center != vxcsNone) e.EncodeEnum(u"Center", kVXCenterStyleNames, Center);
    if (ShiftMode != vxsmAlways) e.EncodeEnum(u"ShiftMode", kVXShiftModeNames, ShiftMode);
    e.EncodeStringIfNotEmpty(u"AlignColumn", AlignColumn);
    e.EncodeStringIfNotEmpty(u"AlignColumnEx", AlignColumnEx);
    // Taken after Dock may have been cleared above, so a control aligned to columns counts as
    // undocked and keeps its position.
    const bool docked = Dock != vxdsNone;
    // Left is dropped only for a docked control that is also centred horizontally; Top follows the
    // same rule for the vertical direction.
    if (IsNotZero(Left) && !(docked && (Center == vxcsHorizontal || Center == vxcsBoth)))
        e.EncodeFloat(u"Left", Left);
    if (IsNotZero(Top) && !(docked && (Center == vxcsVertical || Center == vxcsBoth)))
        e.EncodeFloat(u"Top", Top);
    // A free grid writes no size here. For the others, only the size that docking leaves open is
    // written: docked at the top it is the height, at the left the width, and with vxdsFill
    // neither.
    if (GetControlType() != vxctFreeGrid) {
        double width = GetWidth(), height = GetHeight();
        if (IsNotZero(width) && (Dock == vxdsNone || Dock == vxdsLeft || Dock == vxdsRight))
            e.EncodeFloat(u"Width", width);
        if (IsNotZero(height) && (Dock == vxdsNone || Dock == vxdsTop || Dock == vxdsBottom))
            e.EncodeFloat(u"Height", height);
    }
    EncodePaddings();
    if (IsNotZero(RotateDegree)) e.EncodeFloat(u"RotateDegree", RotateDegree);
    if (!Visible) e.EncodeBool(u"Visible", false);
    if (CustomDraw) e.EncodeBool(u"CustomDraw", true);
    e.EncodeStringIfNotEmpty(u"CustomDrawScript", CustomDrawScript);
    if (Cursor != 0) e.EncodeEnum(u"Cursor", kVXDisplayCursorNames, Cursor);
    if (PrintType != vxptContent) e.EncodeEnum(u"PrintType", kVXPrintTypeNames, PrintType);
    // Shapes and lines draw their own outline and write no border.
    const int32_t type = GetControlType();
    if (!Border.IsDefaultWithNoSides() && type != vxctShapeBox && type != vxctLine)
        Border.EncodeProperties(e);
}

// The left padding has a default of its own, while the other three share one. The defaults are
// asked from the control, so they may differ by class.
void CVXControl::EncodePaddings() {
    CvxPropertyEncoderBase& e = *GetPropertyEncoder();
    if (PaddingLeft != GetDefaultPaddingLeft()) e.EncodeInteger(u"PaddingLeft", PaddingLeft);
    if (PaddingRight != GetDefaultPadding()) e.EncodeInteger(u"PaddingRight", PaddingRight);
    if (PaddingTop != GetDefaultPadding()) e.EncodeInteger(u"PaddingTop", PaddingTop);
    if (PaddingBottom != GetDefaultPadding()) e.EncodeInteger(u"PaddingBottom", PaddingBottom);
}

void CVXControls::EncodeProperties() {
    // An empty collection leaves no "Control" key at all.
    if (items_.empty()) return;
    CvxPropertyEncoderBase& e = *GetOwner()->GetPropertyEncoder();
    e.BeginArrayProp(u"Control");
    for (int32_t i = 0; i < GetCount(); ++i) GetAt(i)->EncodeProperties();
    e.EndArray();
}

// For boxes written as full controls, after BeginControl has written the base properties.
// EncodeTextBoxProperties is the counterpart for boxes whose caller handles the object.
void CVXTextBox::EncodeCommonTextBoxProperties() {
    CvxPropertyEncoderBase& e = *GetPropertyEncoder();
    EncodeOwnFont(e, Font, u"Font");
    if (CanGrow) e.EncodeBool(u"CanGrow", true);
    if (CanShrink) e.EncodeBool(u"CanShrink", true);
    if (ShrinkFontToFit) e.EncodeBool(u"ShrinkFontToFit", true);
    if (SpanpageOptimize != vxtsoOnTop)
        e.EncodeEnum(u"SpanpageOptimize", kVXTextSpanpageOptimizeNames, SpanpageOptimize);
    EncodeTextFormatProperties();
    e.EncodeStringIfNotEmpty(u"GetDisplayTextScript", GetDisplayTextScript);
}

// Shared by both ways of writing a text box, so a new format setting is added once. The keys
// "CharSpacing" and "LnSpacing" differ from their field names; renaming either side alone would
// break reading.
void CVXTextBox::EncodeTextFormatProperties() {
    CvxPropertyEncoderBase& e = *GetPropertyEncoder();
    const CVXTextFormat& f = TextFormat;
    if (f.GetWordWrap()) e.EncodeBool(u"WordWrap", true);
    if (f.GetEndEllipsis()) e.EncodeBool(u"EndEllipsis", true);
    if (f.GetTextAlign() != CVXTextFormat::kDefaultTextAlign)
        e.EncodeEnum(u"TextAlign", kVXTextAlignNames, f.GetTextAlign());
    if (f.GetTextOrientation() != 0)
        e.EncodeEnum(u"TextOrientation", kVXTextOrientationNames, f.GetTextOrientation());
    if (IsNotZero(f.TextAngle)) e.EncodeFloat(u"TextAngle", f.TextAngle);
    if (IsNotZero(f.CharacterSpacing)) e.EncodeFloat(u"CharSpacing", f.CharacterSpacing);
    if (IsNotZero(f.LineSpacing)) e.EncodeFloat(u"LnSpacing", f.LineSpacing);
    if (IsNotZero(f.FirstCharIndent)) e.EncodeFloat(u"FirstCharIndent", f.FirstCharIndent);
    if (IsNotZero(f.ParagraphSpacing)) e.EncodeFloat(u"ParagraphSpacing", f.ParagraphSpacing);
    if (IsNotZero(f.FontWidthRatio - 1)) e.EncodeFloat(u"FontWidthRatio", f.FontWidthRatio);
    if (f.GetHtmlTags()) e.EncodeBool(u"HtmlTags", true);
}

// Writes neither object begin and end nor type, name, position or font. Because the base
// properties are skipped, the paddings, print type, text colour and cursor are written here one by
// one.
void CVXTextBox::EncodeTextBoxProperties() {
    CvxPropertyEncoderBase& e = *GetPropertyEncoder();
    EncodeTextFormatProperties();
    EncodePaddings();
    if (PrintType != vxptContent) e.EncodeEnum(u"PrintType", kVXPrintTypeNames, PrintType);
    if (CanGrow) e.EncodeBool(u"CanGrow", true);
    if (CanShrink) e.EncodeBool(u"CanShrink", true);
    if (ShrinkFontToFit) e.EncodeBool(u"ShrinkFontToFit", true);
    if (ForeColor != 0) e.EncodeColor(u"ForeColor", ForeColor);
    if (SpanpageOptimize != vxtsoOnTop)
        e.EncodeEnum(u"SpanpageOptimize", kVXTextSpanpageOptimizeNames, SpanpageOptimize);
    if (Cursor != 0) e.EncodeEnum(u"Cursor", kVXDisplayCursorNames, Cursor);
    e.EncodeStringIfNotEmpty(u"GetDisplayTextScript", GetDisplayTextScript);
}

// The overrides first write the common part and then add their own content key.
void CVXFieldBox::EncodeTextBoxProperties() {
    CVXTextBox::EncodeTextBoxProperties();
    GetPropertyEncoder()->EncodeStringIfNotEmpty(u"DataField", DataField);
}

void CVXMemoBox::EncodeTextBoxProperties() {
    CVXTextBox::EncodeTextBoxProperties();
    GetPropertyEncoder()->EncodeStringIfNotEmpty(u"Text", Text);
}

void CVXStaticBox::EncodeProperties(bool embedded) {
    CvxPropertyEncoderBase& e = BeginControl(*this, embedded);
    EncodeCommonTextBoxProperties();
    e.EncodeStringIfNotEmpty(u"Text", Text);
    e.EncodeStringIfNotEmpty(u"Parameter", Parameter);
    e.EndObject();
}

void CVXFieldBox::EncodeProperties(bool embedded) {
    CvxPropertyEncoderBase& e = BeginControl(*this, embedded);
    EncodeCommonTextBoxProperties();
    e.EncodeStringIfNotEmpty(u"DataField", DataField);
    e.EndObject();
}

void CVXMemoBox::EncodeProperties(bool embedded) {
    CvxPropertyEncoderBase& e = BeginControl(*this, embedded);
    EncodeCommonTextBoxProperties();
    e.EncodeStringIfNotEmpty(u"Text", Text);
    e.EncodeStringIfNotEmpty(u"FlowTo", FlowTo);
    e.EndObject();
}

void CVXSummaryBox::EncodeProperties(bool embedded) {
    CvxPropertyEncoderBase& e = BeginControl(*this, embedded);
    EncodeCommonTextBoxProperties();
    e.EncodeStringIfNotEmpty(u"DataField", DataField);
    e.EncodeStringIfNotEmpty(u"DisplayField", DisplayField);
    // Sum and rank 1 are the unwritten values, so a plain total needs little more than its
    // "DataField".
    if (SummaryFun != vxsfSum) e.EncodeEnum(u"SummaryFun", kVXSummaryFunNames, SummaryFun);
    if (RankNo != 1) e.EncodeInteger(u"RankNo", RankNo);
    e.EncodeStringIfNotEmpty(u"Format", Format);
    e.EncodeStringIfNotEmpty(u"ConditionScript", ConditionScript);
    e.EndObject();
}

void CVXSystemVarBox::EncodeProperties(bool embedded) {
    CvxPropertyEncoderBase& e = BeginControl(*this, embedded);
    EncodeCommonTextBoxProperties();
    e.EncodeStringIfNotEmpty(u"Format", Format);
    if (SystemVar != vxsvPageNumber) e.EncodeEnum(u"SystemVar", kVXSystemVarTypeNames, SystemVar);
    if (GroupIndex != 1) e.EncodeInteger(u"GroupIndex", GroupIndex);
    e.EndObject();
}

void CVXLine::EncodeProperties(bool embedded) {
    CvxPropertyEncoderBase& e = BeginControl(*this, embedded);
    if (!Pen.IsDefault()) Pen.EncodeProperties(e, u"Pen");
    // Both direction flags count as true when their keys are absent, so only false is written.
    if (!L2R) e.EncodeBool(u"L2R", false);
    if (!U2D) e.EncodeBool(u"U2D", false);
    e.EndObject();
}

void CVXShapeBox::EncodeProperties(bool embedded) {
    CvxPropertyEncoderBase& e = BeginControl(*this, embedded);
    if (ShapeType != vxsbtRoundRect) e.EncodeEnum(u"ShapeType", kVXShapeTypeNames, ShapeType);
    // The outline is stored under "LinePen" here, although the field is called Pen and CVXLine
    // stores its own under "Pen".
    if (!Pen.IsDefault()) Pen.EncodeProperties(e, u"LinePen");
    if (FillColor != 0) e.EncodeColor(u"FillColor", FillColor);
    if (FillStyle != vxbkTransparent) e.EncodeEnum(u"FillStyle", kVXBackStyleNames, FillStyle);
    // Corner sizes matter only to the two rounded shapes. Values set while another shape type is
    // chosen are not written.
    if (ShapeType == vxsbtRoundRect || ShapeType == vxsbtRoundSquare) {
        if (CornerDx != 4) e.EncodeInteger(u"CornerDx", CornerDx);
        if (CornerDy != 4) e.EncodeInteger(u"CornerDy", CornerDy);
    }
    e.EndObject();
}

void CVXPictureBox::EncodeProperties(bool embedded) {
    CvxPropertyEncoderBase& e = BeginControl(*this, embedded);
    if (Alignment != vxpaCenter) e.EncodeEnum(u"Alignment", kVXPictureAlignmentNames, Alignment);
    if (SizeMode != vxpsmZoom) e.EncodeEnum(u"SizeMode", kVXPictureSizeModeNames, SizeMode);
    if (IsNotZero(HeightScale)) e.EncodeFloat(u"HeightScale", HeightScale);
    if (TransparentMode != vxptmNone)
        e.EncodeEnum(u"TransparentMode", kVXPictureTransparentModeNames, TransparentMode);
    if (RotateMode != 0) e.EncodeEnum(u"RotateMode", kVXPictureRotateModeNames, RotateMode);
    e.EncodeStringIfNotEmpty(u"DataField", DataField);
    if (ImageIndex != 0) e.EncodeInteger(u"ImageIndex", ImageIndex);
    // A picture has one source in the template: a file name wins, and own bytes follow only if
    // ImageIndex is not kNoOwnPictureIndex and there are bytes to write.
    if (!ImageFile.empty()) {
        // The file is the picture; no bytes of its own are written.
        e.EncodeString(u"ImageFile", ImageFile);
    } else if (ImageIndex != kNoOwnPictureIndex && picture_ && picture_->GetByteCount() > 0) {
        e.EncodeBinary(u"Picture", picture_->GetBytes(), picture_->GetByteCount());
    }
    e.EndObject();
}

void CVXSubReport::EncodeProperties(bool embedded) {
    CvxPropertyEncoderBase& e = BeginControl(*this, embedded);
    // Written for both values, unlike the flags after it, so the template always states it.
    e.EncodeBool(u"CanGrow", CanGrow);
    if (CanShrink) e.EncodeBool(u"CanShrink", true);
    if (SpanToNewPage) e.EncodeBool(u"SpanToNewPage", true);
    if (!ParentPageSettings) e.EncodeBool(u"ParentPageSettings", false);
    if (!ResetPageNumber) e.EncodeBool(u"ResetPageNumber", false);
    if (ToNewExcelSheet) e.EncodeBool(u"ToNewExcelSheet", true);
    if (HideOnRecordsetEmpty) e.EncodeBool(u"HideOnRecordsetEmpty", true);
    e.EncodeStringIfNotEmpty(u"ReportFile", ReportFile);
    e.EncodeStringIfNotEmpty(u"RelationFields", RelationFields);
    // Only a report that this control owns and that is not blank is embedded; one it merely refers
    // to is not written.
    if (child_ && ownsReport_ && !child_->GetIsBlank()) {
        // The child is linked to the current owner report before it is encoded.
        child_->SetParentReport(GetOwnerReport());
        // The embedded report's lines start at the left margin.
        size_t indent = e.GetIndentLevel();
        if (e.IsPretty()) e.SetIndentLevel(0);
        child_->EncodeReport(true, true);
        // Puts the level back so that the lines after the embedded report, starting with this
        // object's end, are indented as before.
        if (e.IsPretty()) e.SetIndentLevel(indent);
    }
    e.EndObject();
}

void CVXBarcode::EncodeProperties(bool embedded) {
    CvxPropertyEncoderBase& e = BeginControl(*this, embedded);
    if (BarcodeType != vxbtCode39) e.EncodeEnum(u"BarcodeType", kVXBarcodeTypeNames, BarcodeType);
    if (Direction != 1) e.EncodeEnum(u"Direction", kVXBarcodeDirectionNames, Direction);
    if (Alignment != 2) e.EncodeEnum(u"Alignment", kVXStringAlignmentNames, Alignment);
    if (CaptionPosition != 3)
        e.EncodeEnum(u"CaptionPosition", kVXBarcodeCaptionPositionNames, CaptionPosition);
    if (CaptionAlignment != 2)
        e.EncodeEnum(u"CaptionAlignment", kVXStringAlignmentNames, CaptionAlignment);
    // No absolute value is taken, so a negative width is left out just like zero.
    if (BarWidth > kEncodeTolerance) e.EncodeFloat(u"BarWidth", BarWidth);
    if (BarDPI != 0) e.EncodeInteger(u"BarDPI", BarDPI);
    if (std::fabs(BarRatio - 2) > kEncodeTolerance) e.EncodeFloat(u"BarRatio", BarRatio);
    if (CheckSum) e.EncodeBool(u"CheckSum", true);
    e.EncodeStringIfNotEmpty(u"Text", Text);
    EncodeOwnFont(e, Font, u"Font");
    // Only the settings of the current barcode type are written. Those of the other types are lost
    // on saving, even if they were changed earlier.
    if (BarcodeType == vxbtPDF417) {
        if (PDF417Rows != 0) e.EncodeInteger(u"PDF417Rows", PDF417Rows);
        if (PDF417Columns != 0) e.EncodeInteger(u"PDF417Columns", PDF417Columns);
        if (PDF417ErrorLevel != 0) e.EncodeInteger(u"PDF417ErrorLevel", PDF417ErrorLevel);
        if (PDF417Simple) e.EncodeBool(u"PDF417Simple", true);
    } else if (BarcodeType == vxbtQRCode || BarcodeType == vxbtGS1QRCode) {
        if (QRCodeVersion != 0) e.EncodeInteger(u"QRCodeVersion", QRCodeVersion);
        if (QRCodeErrorLevel != 1) e.EncodeInteger(u"QRCodeErrorLevel", QRCodeErrorLevel);
        if (QRCodeMask != 0) e.EncodeInteger(u"QRCodeMask", QRCodeMask);
    } else if (BarcodeType == vxbtDataMatrix || BarcodeType == vxbtGS1DataMatrix) {
        if (DtmxEncoding != 2) e.EncodeEnum(u"DtmxEncoding", kVXDtmxEncodingNames, DtmxEncoding);
        if (DtmxMatrixSize != 2)
            e.EncodeEnum(u"DtmxMatrixSize", kVXDtmxMatrixSizeNames, DtmxMatrixSize);
        if (DtmxModuleSize != 0) e.EncodeInteger(u"DtmxModuleSize", DtmxModuleSize);
    }
    e.EndObject();
}

void CVXCharGridBox::EncodeProperties(bool embedded) {
    CvxPropertyEncoderBase& e = BeginControl(*this, embedded);
    if (ClassPos != 0) e.EncodeInteger(u"ClassPos", ClassPos);
    if (GridCount != 0) e.EncodeInteger(u"GridCount", GridCount);
    if (IsNotZero(GridSpacing)) e.EncodeFloat(u"GridSpacing", GridSpacing);
    if (IsNotZero(GridWidth)) e.EncodeFloat(u"GridWidth", GridWidth);
    e.EncodeStringIfNotEmpty(u"Text", Text);
    e.EncodeStringIfNotEmpty(u"LabelText", LabelText);
    if (!ClassLine.IsDefault()) ClassLine.EncodeProperties(e, u"ClassLine");
    if (!GridLine.IsDefault()) GridLine.EncodeProperties(e, u"GridLine");
    EncodeOwnFont(e, Font, u"Font");
    // The grid has two fonts, each written only if it is its own; SplitMoneyFonts sets both.
    EncodeOwnFont(e, LabelFont, u"LabelFont");
    e.EndObject();
}

// ---- Conversions of older templates
// ---------------------------------------------------------------

void CVXControls::ConvertLineShape(CVXShapeBox* box) {
    // Replaces a shape box whose Tag names a line by a real line between the same points. If no
    // line can be added, the shape box stays.
    CVXControl* added = Add(vxctLine);
    if (!added) return;
    CVXLine* line = added->AsLine();
    // Takes over the common properties first; the pen and the end points are then set explicitly.
    line->Assign(*box);
    line->Pen.CopyFrom(box->Pen);
    const double l = box->Left, t = box->Top, w = box->Width, h = box->Height;
    const std::u16string& type = box->Tag;
    // Starts as the top edge, from left to right, which is also the result for a Tag not listed
    // below. With left 1, top 2, width 4 and height 3, "MiddleLeftToMiddleRight" gives (1, 3.5) to
    // (5, 3.5) and "BottomLeftToTopRight" gives (1, 5) to (5, 2).
    double x1 = l, y1 = t, x2 = l + w, y2 = t;
    if (type == u"TopLeftToBottomRight") {
        y2 = t + h;
    } else if (type == u"BottomLeftToTopRight") {
        y1 = t + h;
    } else if (type == u"MiddleLeftToMiddleRight") {
        y1 = y2 = t + h / 2;
    } else if (type == u"BottomLeftToBottomRight") {
        y1 = y2 = t + h;
    } else if (type == u"TopLeftToBottomLeft") {
        x2 = l;
        y2 = t + h;
    } else if (type == u"TopCenterToBottomCenter") {
        x1 = x2 = l + w / 2;
        y2 = t + h;
    } else if (type == u"TopRightToBottomRight") {
        x1 = x2 = l + w;
        y2 = t + h;
    }
    line->SetX1(x1);
    line->SetY1(y1);
    line->SetX2(x2);
    line->SetY2(y2);
    // Comes last because `type` refers to the Tag inside the box.
    RemoveControl(box);
}

// Turns a text box read with money flags into character grids: one grid if a single flag is set,
// two if both are, with unit labels above digits. The flags and measures come from the decoder, so
// this has to run right after the box was read.
void CVXControls::ConvertMoneyTextBox(CVXTextBox* box) {
    CvxPropertyDecoderDocBase* decoder = GetOwner()->GetPropertyDecoder();
    VXMoneyLineSettings* money = decoder->GetMoneyLineSettings();
    if (!money || !(money->lineFlag || money->labelFlag)) return;
    // Copied before they are cleared, as the rest of the method depends on them.
    const bool lineFlag = money->lineFlag, labelFlag = money->labelFlag;
    // The flags belong to the box just read; they never carry over to the next one.
    money->lineFlag = money->labelFlag = false;
    // Tested only after the flags are cleared, so a newer template cannot leave them set for the
    // next box either.
    if (decoder->GetFormatVersion() > kLastMoneyLineVersion) return;

    // Built while the box still exists; it is removed further down.
    const std::u16string expression = MoneyExpression(*box, labelFlag);
    std::unique_ptr<CVXControl> first = CreateControl(vxctCharGridBox);
    CVXCharGridBox* a = AsGrid(first);
    if (!a) return;
    a->Assign(*box);
    a->ClassPos = 2;
    a->PaddingLeft = a->PaddingRight = a->PaddingTop = a->PaddingBottom = 0;
    // With one flag the single grid carries the expression: as Text for the line flag, as
    // LabelText for the label flag. With both, it goes to the second grid below.
    if (!(lineFlag && labelFlag)) (lineFlag ? a->Text : a->LabelText) = expression;
    // Two cells more than the digit count, so 8 digits give 10 cells. The width of a cell is the
    // money width divided by the digits alone, and a digit count of 0 skips that division.
    a->GridCount = money->digitCount + 2;
    if (money->digitCount > 0) a->GridWidth = money->moneyWidth / money->digitCount;
    a->GridLine.Color = money->lineColor;
    a->ClassLine.Color = money->sepLineColor;
    if (labelFlag) {
        // Replaces the Text copied from the box by the unit labels. The fonts are split after
        // Assign, which would otherwise overwrite them.
        a->Text = MoneyUnitText(money->digitCount);
        SplitMoneyFonts(*a);
    }
    RemoveControl(box);
    // Moving the pointer hands over ownership but not the object's place, so `a` stays usable
    // below.
    AppendItem(std::move(first));

    if (!(lineFlag && labelFlag)) return;
    std::unique_ptr<CVXControl> second = CreateControl(vxctCharGridBox);
    CVXCharGridBox* b = AsGrid(second);
    if (!b) return;
    // Copies the first grid before its dock, height and border change, so the second starts from
    // the full original area.
    b->Assign(*a);
    if (a->Dock != vxdsNone) {
        a->Dock = vxdsTop;
        // The label row gets half a centimetre, converted to the unit of the report, and the
        // digits fill what remains.
        a->Height = ConvertCmToUnit(0.5, GetOwner()->GetOwnerReport()->Unit);
        b->Dock = vxdsFill;
    } else {
        // Undocked, the two share the old area: top 2 and height 1 become a grid at 2 and one at
        // 2.5, each 0.5 high.
        a->Height /= 2;
        b->Top = a->Top + a->Height;
        b->Height = a->Height;
    }
    // A line between the unit labels and the digits.
    a->Border.Styles |= CVXBorder::kSideBottom;
    a->Border.Pen.Color = money->lineColor;
    b->Text = expression;
    // The digit grid carries the expression as Text, so label text copied from the first grid must
    // go.
    b->LabelText.clear();
    AppendItem(std::move(second));
}

}  // namespace vexil
