// The concrete control classes: the text-box family (static, field, memo, summary and system
// variable boxes) and the drawn controls (picture box, shape box, line, barcode, character grid
// box, sub-report). Their fields, copying, property tables and template readers; the writers
// are in template/controlcoding.cpp. Display texts, preparation and drawing come with the
// drawing layer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/model/control.h"

namespace marvane {
class CmvMemory;
}

namespace vexil {

class CVXPicture;
class CVXReport;

// ---- Text-box family -------------------------------------------------------------------------

class CVXTextBox : public CVXControl {
public:
    CVXTextBox(CVXControls* container, int32_t controlType);

    void Assign(const CVXObject& other) override;
    void GetCanGrowShrink(bool& canGrow, bool& canShrink) const override;

    // Setters of the retired money-line keys: they record the flag on the decoder in use (the
    // box itself is not changed); the collection converts the box after reading it.
    void SetShowMoneyLabelProp(bool value);
    void SetShowMoneyLineProp(bool value);
    // Setters of the text-format keys.
    void SetWordWrapProp(bool value) { TextFormat.SetWordWrap(value); }
    void SetEndEllipsisProp(bool value) { TextFormat.SetEndEllipsis(value); }
    void SetHtmlTagsProp(bool value) { TextFormat.SetHtmlTags(value); }
    void SetTextAlignProp(int32_t value) { TextFormat.SetTextAlign(value); }
    void SetTextOrientationProp(int32_t value) { TextFormat.SetTextOrientation(value); }
    void SetTextAngleProp(double value) { TextFormat.TextAngle = value; }
    void SetCharSpacingProp(double value) { TextFormat.CharacterSpacing = value; }
    void SetLnSpacingProp(double value) { TextFormat.LineSpacing = value; }
    void SetFirstCharIndentProp(double value) { TextFormat.FirstCharIndent = value; }
    void SetParagraphSpacingProp(double value) { TextFormat.ParagraphSpacing = value; }
    void SetFontWidthRatioProp(double value) { TextFormat.FontWidthRatio = value; }

    static const VXPropertyTable& GetPropertyTable();
    static void InitPropertyTable();

    // The text-box keys of a box that stands alone inside a cell: no base keys, no font, no
    // "Type"; field and memo boxes add their field or text.
    virtual void EncodeTextBoxProperties();

    bool CanGrow = false;
    bool CanShrink = false;
    bool ShrinkFontToFit = false;
    int32_t SpanpageOptimize = 1;
    std::u16string GetDisplayTextScript;
    CVXTextFormat TextFormat;

protected:
    // The font and the text-box keys of the five text-holding classes, after the base keys.
    void EncodeCommonTextBoxProperties();
    // The text-format keys, in the order both text-box writers use.
    void EncodeTextFormatProperties();
};

class CVXStaticBox : public CVXTextBox {
public:
    explicit CVXStaticBox(CVXControls* container) : CVXTextBox(container, 1) {}
    void Assign(const CVXObject& other) override;
    const char16_t* GetTypeName() const override { return u"StaticBox"; }
    bool ReadProperties(CvxPropertyDecoderDocBase& decoder) override;
    void EncodeProperties() override { EncodeProperties(false); }
    // The class's writer; `embedded`: the caller has opened the object, no "Type" is written.
    void EncodeProperties(bool embedded);

    static const VXPropertyTable& GetPropertyTable();
    static void InitPropertyTable();

    std::u16string Text;
    std::u16string Parameter;
};

class CVXFieldBox : public CVXTextBox {
public:
    explicit CVXFieldBox(CVXControls* container) : CVXTextBox(container, 4) {}
    void Assign(const CVXObject& other) override;
    const char16_t* GetTypeName() const override { return u"FieldBox"; }
    bool ReadProperties(CvxPropertyDecoderDocBase& decoder) override;
    void EncodeProperties() override { EncodeProperties(false); }
    // The class's writer; `embedded`: the caller has opened the object, no "Type" is written.
    void EncodeProperties(bool embedded);

    static const VXPropertyTable& GetPropertyTable();
    static void InitPropertyTable();
    void EncodeTextBoxProperties() override;

    std::u16string DataField;
};

class CVXMemoBox : public CVXTextBox {
public:
    explicit CVXMemoBox(CVXControls* container) : CVXTextBox(container, 8) {}
    void Assign(const CVXObject& other) override;
    const char16_t* GetTypeName() const override { return u"MemoBox"; }
    bool ReadProperties(CvxPropertyDecoderDocBase& decoder) override;
    void EncodeProperties() override { EncodeProperties(false); }
    // The class's writer; `embedded`: the caller has opened the object, no "Type" is written.
    void EncodeProperties(bool embedded);

    static const VXPropertyTable& GetPropertyTable();
    static void InitPropertyTable();
    void EncodeTextBoxProperties() override;

    std::u16string Text;
    std::u16string FlowTo;

private:
    // Version 5 documents kept the text-format numbers in other units.
    void ConvertVersion5TextFormat();
};

class CVXSummaryBox : public CVXTextBox {
public:
    explicit CVXSummaryBox(CVXControls* container) : CVXTextBox(container, 5) {}
    void Assign(const CVXObject& other) override;
    const char16_t* GetTypeName() const override { return u"SummaryBox"; }
    bool ReadProperties(CvxPropertyDecoderDocBase& decoder) override;
    void EncodeProperties() override { EncodeProperties(false); }
    // The class's writer; `embedded`: the caller has opened the object, no "Type" is written.
    void EncodeProperties(bool embedded);

    static const VXPropertyTable& GetPropertyTable();
    static void InitPropertyTable();

    int32_t SummaryFun = 1;  // sum
    std::u16string DataField;
    std::u16string DisplayField;
    int32_t RankNo = 1;
    std::u16string Format;
    std::u16string ConditionScript;
};

class CVXSystemVarBox : public CVXTextBox {
public:
    explicit CVXSystemVarBox(CVXControls* container) : CVXTextBox(container, 3) {}
    void Assign(const CVXObject& other) override;
    const char16_t* GetTypeName() const override { return u"SystemVarBox"; }
    bool ReadProperties(CvxPropertyDecoderDocBase& decoder) override;
    void EncodeProperties() override { EncodeProperties(false); }
    // The class's writer; `embedded`: the caller has opened the object, no "Type" is written.
    void EncodeProperties(bool embedded);

    static const VXPropertyTable& GetPropertyTable();
    static void InitPropertyTable();

    int32_t SystemVar = 3;  // page number
    int32_t GroupIndex = 1;
    std::u16string Format;
};

// ---- Drawn controls --------------------------------------------------------------------------

class CVXPictureBox : public CVXControl {
public:
    // An ImageIndex that keeps the box's own picture out of the template.
    static constexpr int32_t kNoOwnPictureIndex = -1000;

    explicit CVXPictureBox(CVXControls* container) : CVXControl(container, 7) {}
    ~CVXPictureBox() override;
    void Assign(const CVXObject& other) override;
    const char16_t* GetTypeName() const override { return u"PictureBox"; }
    bool ReadProperties(CvxPropertyDecoderDocBase& decoder) override;
    void EncodeProperties() override { EncodeProperties(false); }
    // The class's writer; `embedded`: the caller has opened the object, no "Type" is written.
    void EncodeProperties(bool embedded);
    void GetCanGrowShrink(bool& canGrow, bool& canShrink) const override;

    // The box's own picture (owned or shared) and whether the box owns it.
    CVXPicture* GetOwnPicture() const { return picture_; }
    bool OwnsPicture() const { return ownsPicture_; }
    // Makes a new picture owned by the box from the bytes; false when no picture results (the
    // previous one then stays).
    bool ReplacePictureFromMemory(const void* bytes, int32_t count);
    // Holds a picture shared (its use count raised); null only releases the previous one.
    void SetSharedPicture(CVXPicture* picture);

    // Setters of the property table.
    void SetTransparentProp(bool transparent);
    void SetPictureProp(marvane::CmvMemory& bytes);

    static const VXPropertyTable& GetPropertyTable();
    static void InitPropertyTable();

    int32_t Alignment = 3;  // centre
    int32_t SizeMode = 3;   // zoom
    double HeightScale = 0;
    int32_t TransparentMode = 0;
    int32_t RotateMode = 0;
    std::u16string DataField;
    int32_t ImageIndex = 0;
    std::u16string ImageFile;

private:
    void ReleasePicture();

    CVXPicture* picture_ = nullptr;
    bool ownsPicture_ = false;
};

class CVXShapeBox : public CVXControl {
public:
    explicit CVXShapeBox(CVXControls* container) : CVXControl(container, 2) {}
    void Assign(const CVXObject& other) override;
    const char16_t* GetTypeName() const override { return u"ShapeBox"; }
    bool ReadProperties(CvxPropertyDecoderDocBase& decoder) override;
    void EncodeProperties() override { EncodeProperties(false); }
    // The class's writer; `embedded`: the caller has opened the object, no "Type" is written.
    void EncodeProperties(bool embedded);

    // The retired "LineType" text is kept in Tag for the conversion into a line.
    void SetLineTypeProp(const std::u16string& text) { Tag = text; }
    // Setters of the retired pen keys.
    void SetPenColorProp(uint32_t colour) { Pen.Color = colour; }
    void SetPenWidthProp(double width) { Pen.Width = width; }
    void SetPenStyleProp(int32_t style) { Pen.Style = style; }

    static const VXPropertyTable& GetPropertyTable();
    static void InitPropertyTable();

    int32_t ShapeType = 4;  // round rectangle
    uint32_t FillColor = 0;
    int32_t FillStyle = 2;  // transparent
    int32_t CornerDx = 4;
    int32_t CornerDy = 4;
    CVXPen Pen;

protected:
    bool ReadSubObject(CvxPropertyDecoderDocBase& decoder, const std::u16string& name) override;
};

class CVXLine : public CVXControl {
public:
    explicit CVXLine(CVXControls* container) : CVXControl(container, 10) {}
    void Assign(const CVXObject& other) override;
    const char16_t* GetTypeName() const override { return u"Line"; }
    bool ReadProperties(CvxPropertyDecoderDocBase& decoder) override;
    void EncodeProperties() override { EncodeProperties(false); }
    // The class's writer; `embedded`: the caller has opened the object, no "Type" is written.
    void EncodeProperties(bool embedded);

    // End points derived from the box and the two direction flags.
    double GetX1() const { return L2R ? Left : Left + Width; }
    double GetX2() const { return L2R ? Left + Width : Left; }
    double GetY1() const { return U2D ? Top : Top + Height; }
    double GetY2() const { return U2D ? Top + Height : Top; }
    // Each moves one end point and keeps the other.
    void SetX1(double x);
    void SetX2(double x);
    void SetY1(double y);
    void SetY2(double y);
    // Setters of the pen keys.
    void SetPenColorProp(uint32_t colour) { Pen.Color = colour; }
    void SetPenWidthProp(double width) { Pen.Width = width; }
    void SetPenStyleProp(int32_t style) { Pen.Style = style; }

    static const VXPropertyTable& GetPropertyTable();
    static void InitPropertyTable();

    bool L2R = true;
    bool U2D = true;
    CVXPen Pen;

protected:
    bool ReadSubObject(CvxPropertyDecoderDocBase& decoder, const std::u16string& name) override;
};

class CVXBarcode : public CVXControl {
public:
    explicit CVXBarcode(CVXControls* container) : CVXControl(container, 12) {}
    void Assign(const CVXObject& other) override;
    const char16_t* GetTypeName() const override { return u"Barcode"; }
    bool ReadProperties(CvxPropertyDecoderDocBase& decoder) override;
    void EncodeProperties() override { EncodeProperties(false); }
    // The class's writer; `embedded`: the caller has opened the object, no "Type" is written.
    void EncodeProperties(bool embedded);

    // "Text" sets Text only while it is empty (an older "DataField" read earlier wins);
    // "DataField" (retired) makes Text the field's embedded expression.
    void SetTextProp(const std::u16string& text);
    void SetDataFieldProp(const std::u16string& field);

    static const VXPropertyTable& GetPropertyTable();
    static void InitPropertyTable();

    bool CheckSum = false;
    int32_t BarDPI = 0;
    double BarWidth = 0;
    double BarRatio = 2.0;
    int32_t Alignment = 2;        // centre
    int32_t BarcodeType = 4;      // Code 39
    int32_t CaptionPosition = 3;  // below
    int32_t CaptionAlignment = 2;
    int32_t Direction = 1;  // left to right
    int32_t PDF417Rows = 0;
    int32_t PDF417Columns = 0;
    int32_t PDF417ErrorLevel = 0;
    bool PDF417Simple = false;
    int32_t QRCodeVersion = 0;
    int32_t QRCodeErrorLevel = 1;
    int32_t QRCodeMask = 0;
    int32_t DtmxEncoding = 2;    // automatic
    int32_t DtmxMatrixSize = 2;  // automatic
    int32_t DtmxModuleSize = 0;
    std::u16string Text;
};

class CVXCharGridBox : public CVXControl {
public:
    explicit CVXCharGridBox(CVXControls* container);
    void Assign(const CVXObject& other) override;
    const char16_t* GetTypeName() const override { return u"CharGridBox"; }
    bool ReadProperties(CvxPropertyDecoderDocBase& decoder) override;
    void EncodeProperties() override { EncodeProperties(false); }
    // The class's writer; `embedded`: the caller has opened the object, no "Type" is written.
    void EncodeProperties(bool embedded);

    static const VXPropertyTable& GetPropertyTable();
    static void InitPropertyTable();

    int32_t ClassPos = 0;
    int32_t GridCount = 0;
    double GridSpacing = 0;
    double GridWidth = 0;
    std::u16string LabelText;
    std::u16string Text;
    // Inherits the control's Font.
    CVXFont LabelFont;
    CVXPen ClassLine;
    CVXPen GridLine;

protected:
    bool ReadSubObject(CvxPropertyDecoderDocBase& decoder, const std::u16string& name) override;
};

class CVXSubReport : public CVXControl {
public:
    explicit CVXSubReport(CVXControls* container) : CVXControl(container, 9) {}
    ~CVXSubReport() override;
    void Assign(const CVXObject& other) override;
    const char16_t* GetTypeName() const override { return u"SubReport"; }
    bool ReadProperties(CvxPropertyDecoderDocBase& decoder) override;
    void EncodeProperties() override { EncodeProperties(false); }
    // The class's writer; `embedded`: the caller has opened the object, no "Type" is written.
    void EncodeProperties(bool embedded);
    void GetCanGrowShrink(bool& canGrow, bool& canShrink) const override;

    // The child report, created on first use: an owned, empty report whose parent report is
    // the box's report.
    CVXReport* GetReport();
    CVXReport* GetChildReport() const { return child_; }
    bool OwnsReport() const { return ownsReport_; }
    // An owned child report is deleted, a shared one only loses its parent link; the box then
    // has no child report and counts as owning.
    void DropReport();

    static const VXPropertyTable& GetPropertyTable();
    static void InitPropertyTable();

    bool CanGrow = true;
    bool CanShrink = false;
    bool SpanToNewPage = false;
    bool ParentPageSettings = true;
    bool ResetPageNumber = true;
    bool ToNewExcelSheet = false;
    bool HideOnRecordsetEmpty = false;
    std::u16string ReportFile;
    std::u16string RelationFields;

protected:
    bool ReadSubObject(CvxPropertyDecoderDocBase& decoder, const std::u16string& name) override;

private:
    CVXReport* child_ = nullptr;
    bool ownsReport_ = true;
};

}  // namespace vexil
