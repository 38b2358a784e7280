// The concrete control classes: the text-box family (static, field, memo, summary and system
// variable boxes) and the drawn controls (picture box, shape box, line, barcode, character grid
// box, sub-report). Their fields, copying, property tables and template readers; the writers
// are in template/controlcoding.cpp. Display texts, preparation and drawing come with the
// drawing layer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/model/controls/control.h"

namespace marvane {
class CmvMemory;
class DateTimeFormat;
class NumericFormat;
}  // namespace marvane

namespace vexil {

class CVXBinaryObject;
class CVXColumn;
class CVXDetailGrid;
class CvxMemoText;
class CVXField;
class CVXParameter;
class CVXPicture;
class CVXReport;

// The running value of a summary that the page engine binds to a summary box while it
// generates pages.
class IvxSummaryValue {
public:
    virtual bool IsNull() const = 0;
    virtual double GetValue() const = 0;
    // Throws when the value may not be written now.
    virtual void CheckEditable() const = 0;
    virtual void SetValue(double value) = 0;
    virtual std::u16string GetDisplayText() const = 0;

protected:
    ~IvxSummaryValue() = default;
};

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
    void SetTextAngleProp(double value) { TextFormat.SetTextAngle(value); }
    void SetCharSpacingProp(double value) { TextFormat.SetCharacterSpacing(value); }
    void SetLnSpacingProp(double value) { TextFormat.SetLineSpacing(value); }
    void SetFirstCharIndentProp(double value) { TextFormat.SetFirstCharIndent(value); }
    void SetParagraphSpacingProp(double value) { TextFormat.SetParagraphSpacing(value); }
    void SetFontWidthRatioProp(double value) { TextFormat.SetFontWidthRatio(value); }

    static const VXPropertyTable& GetPropertyTable();
    static void InitPropertyTable();

    // The text-box keys of a box that stands alone inside a cell: no base keys, no font, no
    // "Type"; field and memo boxes add their field or text.
    virtual void EncodeTextBoxProperties();

    // ---- Display text
    // The resolved display text; a failure is reported under "TextBox::DisplayText Read" and
    // gives the empty text.
    std::u16string GetDisplayText();
    // The same into `out`, reusing its room: a field box copies its field's text without
    // allocating once `out` has grown to it.
    void GetDisplayTextInto(std::u16string& out);
    // The text of the box's display-text event: stored, and the display-text-set flag is set.
    void SetDisplayText(const char16_t* text);
    // The next draw resolves the display text again.
    void UpdateDisplayText() { updatePending_ = true; }
    bool IsUpdatePending() const { return updatePending_; }
    // The resolution without the failure report: the display-text event (unless it already
    // runs for this box) may set the text; otherwise BuildDisplayText.
    std::u16string CalcDisplayText();
    void CalcDisplayTextInto(std::u16string& out);
    // The box's own text before any event replaces it.
    virtual std::u16string BuildDisplayText();
    // The same into `out` (by default the text BuildDisplayText gives).
    virtual void BuildDisplayTextInto(std::u16string& out) { out = BuildDisplayText(); }

    // ---- Values
    virtual double GetNumericValue();
    // The value and format that exports lay out: `dataType` is 1 text, 3 number, 6 date-time,
    // 0 no value.
    virtual void GetValueForFormat(double& number, std::u16string& format, int32_t& dataType);
    // The spreadsheet number-format code of the box's value; empty when none.
    virtual std::u16string GetValueText();
    // No text of its own and every text setting at its default (free grids keep such boxes
    // out of their templates).
    bool IsPlainText() const;
    bool GetShrinkFontToFit() const { return ShrinkFontToFit; }

    // ---- Layout and drawing (drawing coordinates)
    // The text laid out in the outer width less the frame; the frame added to the result.
    VXSize CalcSizeForWidth(CvxTextLayoutBase& layout, int32_t outerWidth);
    // The width the display text needs on one line including the frame; 0 with word wrap.
    // Measures through the installed text measurer.
    int32_t CalcFullViewWidth();
    // Per column of `columns`, the width its content needs to show its texts in full (0 when
    // nothing says): the widest CalcFullViewWidth over the rows of the grid's row list, of the
    // column's sole content box docked Fill and of the visible boxes of visible group sections
    // aligned to both sides of that one column. Moves the grid's data.
    static void CalcContentCellControlFullViewWidth(CVXDetailGrid& grid,
                                                    const std::vector<CVXColumn*>& columns,
                                                    std::vector<int32_t>& widths);
    // Fits the layout into the rectangle less the frame.
    void LayoutTextInRect(CvxTextLayoutBase& layout, const VXRect& rect);
    // Draws the layout the page engine made for the box into the content rectangle (the
    // display text first given to it again when an update is pending); with `lineCount` above
    // 0 only those lines from `firstLine`.
    void DrawWithDisplayText(IvxGraphics& graphics, CvxTextLayoutBase& layout,
                             const VXRect& content, int32_t firstLine, int32_t lineCount);
    void DrawContent(IvxGraphics& graphics, CvxTextLayoutBase& layout, const VXRect& content) {
        DrawWithDisplayText(graphics, layout, content, 0, 0);
    }
    using CVXControl::DrawContent;

    bool CanGrow = false;
    bool CanShrink = false;
    bool ShrinkFontToFit = false;
    int32_t SpanpageOptimize = 1;
    std::u16string GetDisplayTextScript;
    CVXTextFormat TextFormat;

protected:
    // Whether the box shows a text or field of its own (IsPlainText).
    virtual bool HasOwnText() const { return false; }
    // The resolved display text read as a number: only the characters 0-9, "." and "-" are
    // kept; nothing readable gives 0.
    double DisplayTextNumber();
    // The font and the text-box keys of the five text-holding classes, after the base keys.
    void EncodeCommonTextBoxProperties();
    // The text-format keys, in the order both text-box writers use.
    void EncodeTextFormatProperties();

private:
    std::u16string displayText_;
    bool updatePending_ = false;
    bool inEvent_ = false;
    bool displayTextSet_ = false;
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

    void Prepare() override;
    std::u16string BuildDisplayText() override;
    double GetNumericValue() override;
    void GetValueForFormat(double& number, std::u16string& format, int32_t& dataType) override;
    CVXParameter* GetBoundParameter() const { return parameter_; }
    // In a group section the box shows the value its group captured for the parameter: the
    // group field read at the group's current instance (null unbinds; empty text when null).
    void BindCapturedField(CVXField* field) { captured_ = field; }
    CVXField* GetCapturedField() const { return captured_; }

    std::u16string Text;
    std::u16string Parameter;

protected:
    bool HasOwnText() const override { return !Text.empty(); }

private:
    CVXParameter* parameter_ = nullptr;
    CVXField* captured_ = nullptr;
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

    void Prepare() override;
    std::u16string BuildDisplayText() override;
    void BuildDisplayTextInto(std::u16string& out) override;
    double GetNumericValue() override;
    void GetValueForFormat(double& number, std::u16string& format, int32_t& dataType) override;
    std::u16string GetValueText() override;
    CVXField* GetBoundField() const { return field_; }

    std::u16string DataField;

protected:
    bool HasOwnText() const override { return !DataField.empty(); }

private:
    CVXField* field_ = nullptr;
};

class CVXMemoBox : public CVXTextBox {
public:
    explicit CVXMemoBox(CVXControls* container);
    void Assign(const CVXObject& other) override;
    const char16_t* GetTypeName() const override { return u"MemoBox"; }
    bool ReadProperties(CvxPropertyDecoderDocBase& decoder) override;
    void EncodeProperties() override { EncodeProperties(false); }
    // The class's writer; `embedded`: the caller has opened the object, no "Type" is written.
    void EncodeProperties(bool embedded);

    static const VXPropertyTable& GetPropertyTable();
    static void InitPropertyTable();
    void EncodeTextBoxProperties() override;

    ~CVXMemoBox() override;
    // Parses Text into its literal pieces and embedded expressions "[#expression:format#]"
    // against the owner report (again after each new data preparation).
    void Prepare() override;
    // The memo text with each expression replaced by its display text. A box met again while
    // its own text is being built (boxes referring to each other) gives the empty text there.
    std::u16string BuildDisplayText() override;
    // The single expression's value (0 when met again while being built), else the display
    // text read as a number.
    double GetNumericValue() override;
    void GetValueForFormat(double& number, std::u16string& format, int32_t& dataType) override;
    double AsFloat();
    // The text is nothing but one embedded expression.
    bool IsSingleExpression() const;
    // The parsed text (prepared first); null without an owner report.
    CvxMemoText* GetMemoText();

    std::u16string Text;
    std::u16string FlowTo;

protected:
    bool HasOwnText() const override { return !Text.empty(); }

private:
    // Version 5 documents kept the text-format numbers in other units.
    void ConvertVersion5TextFormat();

    std::unique_ptr<CvxMemoText> memo_;
    bool building_ = false;
};

class CVXSummaryBox : public CVXTextBox {
public:
    explicit CVXSummaryBox(CVXControls* container);
    void Assign(const CVXObject& other) override;
    const char16_t* GetTypeName() const override { return u"SummaryBox"; }
    bool ReadProperties(CvxPropertyDecoderDocBase& decoder) override;
    void EncodeProperties() override { EncodeProperties(false); }
    // The class's writer; `embedded`: the caller has opened the object, no "Type" is written.
    void EncodeProperties(bool embedded);

    static const VXPropertyTable& GetPropertyTable();
    static void InitPropertyTable();

    ~CVXSummaryBox() override;
    void Prepare() override;
    std::u16string BuildDisplayText() override;
    double GetNumericValue() override;
    void GetValueForFormat(double& number, std::u16string& format, int32_t& dataType) override;
    std::u16string GetValueText() override;
    // The value: the bound summary's (0 when null; the group data positioned first in a group
    // section), else the stored value.
    double GetValue();
    // Into the bound summary after its editability check, else stored.
    void SetValue(double value);
    // The bound summary's value (0 when null) without positioning data.
    double GetCurrentSummaryValue() const;
    // The text shown for the text-valued functions while no summary is bound.
    void SetStoredText(const std::u16string& text) { storedText_ = text; }
    // The page engine binds the running summary while it generates pages (null unbinds).
    void BindSummary(IvxSummaryValue* summary) { summary_ = summary; }
    IvxSummaryValue* GetBoundSummary() const { return summary_; }
    CVXField* GetDisplayFieldBinding() const { return displayField_; }
    bool HasDateFormat() const { return dateFormat_ != nullptr; }
    // Whether a function gives text rather than a number (StrMin, StrMax, Join, JoinUnique).
    static bool IsTextFunction(int32_t summaryFun);
    // Whether a function's values do not keep the type of the summed values (the counts,
    // Distinct and the text functions).
    static bool IsTypeChangingFunction(int32_t summaryFun);

    int32_t SummaryFun = 1;  // sum
    std::u16string DataField;
    std::u16string DisplayField;
    int32_t RankNo = 1;
    std::u16string Format;
    std::u16string ConditionScript;

private:
    // When DataField names a single field of the running data: an empty Format takes the
    // field's format, and a date-time field gets the date format (true then).
    bool TakeFieldFormat();

    IvxSummaryValue* summary_ = nullptr;
    double storedValue_ = 0;
    std::u16string storedText_;
    std::unique_ptr<marvane::NumericFormat> numberFormat_;
    std::unique_ptr<marvane::DateTimeFormat> dateFormat_;
    CVXField* displayField_ = nullptr;
};

class CVXSystemVarBox : public CVXTextBox {
public:
    explicit CVXSystemVarBox(CVXControls* container);
    void Assign(const CVXObject& other) override;
    const char16_t* GetTypeName() const override { return u"SystemVarBox"; }
    bool ReadProperties(CvxPropertyDecoderDocBase& decoder) override;
    void EncodeProperties() override { EncodeProperties(false); }
    // The class's writer; `embedded`: the caller has opened the object, no "Type" is written.
    void EncodeProperties(bool embedded);

    static const VXPropertyTable& GetPropertyTable();
    static void InitPropertyTable();

    ~CVXSystemVarBox() override;
    void Prepare() override;
    std::u16string BuildDisplayText() override;
    double GetNumericValue() override;
    void GetValueForFormat(double& number, std::u16string& format, int32_t& dataType) override;
    std::u16string GetValueText() override;
    // Whether the variable depends on the generated pages (empty in screen view).
    static bool IsPageDependent(int32_t systemVar);

    int32_t SystemVar = 3;  // page number
    int32_t GroupIndex = 1;
    std::u16string Format;

private:
    std::unique_ptr<marvane::NumericFormat> numberFormat_;
    std::unique_ptr<marvane::DateTimeFormat> dateFormat_;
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
    // The object model's Picture write: SetSharedPicture; `beforeDelete` runs for an own
    // picture that goes away with it (one no other part shows), just before it is deleted.
    void SetPicture(CVXPicture* picture, StorageDeletionHook beforeDelete = nullptr);

    // Setters of the property table.
    void SetTransparentProp(bool transparent);
    void SetPictureProp(marvane::CmvMemory& bytes);

    void Prepare() override;
    void DrawContent(IvxGraphics& graphics, const VXRect& content) override;
    // False for no bytes; while the report is not running the bytes become the own picture,
    // while it runs the picture of the box for the current record.
    bool LoadFromMemory(const void* bytes, int32_t count);
    bool LoadFromBinary(const CVXBinaryObject* binary);
    // The picture for a path through the picture cache; false after a reported failure
    // ("PictureBox::LoadFromFile") or when no picture results.
    bool LoadFromFile(const char16_t* path);
    // Sets the image from a data text: an image-list index or system image (a short signed
    // number), a file path or web address, or Base64 image data (optionally a data URI).
    void LoadFromDataText(const char16_t* text);
    // The own picture while the report is not running; the record picture while it runs (null
    // when the record shows a system image).
    CVXPicture* GetPicture();
    // The picture of the current record; `systemImage` becomes the system image code (a
    // negative value) when the record shows one, else 0.
    CVXPicture* GetRecordPicture(int32_t& systemImage);
    // The rectangle's width and the picture's height scaled by HeightScale; 0 without picture.
    VXSize CalcGrowSize(const VXRect& rect);
    CVXField* GetBoundField() const { return field_; }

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
    // ImageFile was taken from report data (a cross table's title): it is read under the rules
    // of data-named locations, never as a plain file. Not written to templates.
    bool ImageFileFromData = false;

private:
    void ReleasePicture();
    // The picture of a path: loaded as the own picture while the report is not running, else
    // kept per box and record for the run. `fromData`: the path came from report data.
    CVXPicture* CachedPicture(const std::u16string& path, bool fromData);
    // The record number under which a running report keeps the box's pictures.
    int32_t CacheRecordNo() const;
    // The report-data location check applies under the untrusted-source profile.
    bool IsUntrustedSource() const;
    // The picture the bound field names for the current record (a new record picture, an
    // image-list item, a cached location, or a system image code in `systemImage`).
    CVXPicture* FieldPicture(int32_t& systemImage);

    CVXPicture* picture_ = nullptr;
    bool ownsPicture_ = false;
    std::unique_ptr<CVXPicture> recordPicture_;
    CVXField* field_ = nullptr;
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
    void DrawContent(IvxGraphics& graphics, const VXRect& content) override;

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
    void DrawContent(IvxGraphics& graphics, const VXRect& content) override;
    // Whether the point lies on the line drawn in the rectangle, within the pen width and 4
    // pixels; `unitsPerPixel` converts the pen width and the slack into the rectangle's units.
    bool HitTest(const VXRect& rect, double x, double y, double unitsPerPixel = 1.0) const;

    bool L2R = true;
    bool U2D = true;
    CVXPen Pen;

protected:
    bool ReadSubObject(CvxPropertyDecoderDocBase& decoder, const std::u16string& name) override;
};

// The settings a barcode is drawn with.
struct CvxBarcodeBaseImpl {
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
};

class CVXBarcode : public CVXControl, public CvxBarcodeBaseImpl {
public:
    explicit CVXBarcode(CVXControls* container);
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

    ~CVXBarcode() override;
    // Parses Text into its literal pieces and embedded expressions (again after each new data
    // preparation).
    void Prepare() override;
    // The parsed text (prepared first); null without an owner report.
    CvxMemoText* GetMemoText();
    // The text drawn: Text with each embedded expression replaced by its display text;
    // failures are reported under "Barcode::DisplayText Read".
    std::u16string GetDisplayText();
    void DrawContent(IvxGraphics& graphics, const VXRect& content) override;

    std::u16string Text;

private:
    std::unique_ptr<CvxMemoText> memo_;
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

    ~CVXCharGridBox() override;
    // Parses Text and LabelText into their literal pieces and embedded expressions (again after
    // each new data preparation).
    void Prepare() override;
    // The parsed Text and LabelText (prepared first); null without an owner report.
    CvxMemoText* GetMemoText();
    CvxMemoText* GetLabelMemoText();
    // Text and LabelText with each embedded expression replaced by its display text.
    std::u16string GetDisplayText();
    std::u16string GetDisplayLabelText();
    void DrawContent(IvxGraphics& graphics, const VXRect& content) override;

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

private:
    std::unique_ptr<CvxMemoText> memo_;
    std::unique_ptr<CvxMemoText> labelMemo_;
};

class CVXSubReport : public CVXControl {
public:
    explicit CVXSubReport(CVXControls* container);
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
    // An owned child report is deleted (the box's report is told first), a shared one only loses
    // its parent link; the box then has no child report and counts as owning.
    void DropReport();
    // Attaches a report the box does not own (a blank one first takes the content of the
    // current child); null drops the child. A report that encloses the box (the box's own report
    // or one above it: a cycle of parents) or that another box holds is refused with a
    // precondition report (26532) and nothing changes, and so is any change while the report
    // runs (RefuseTreeDeletion). `beforeDelete` runs for an owned child report just before it is
    // deleted.
    void SetReport(CVXReport* report, StorageDeletionHook beforeDelete = nullptr);
    bool MayHoldReport(const CVXReport* report) const;

    // The relation of the child's records to the parent's current record, used by the page
    // engine around each generation of the sub-report. BuildRelationIndex groups the child's
    // records by RelationFields (a box repeating per record only) and keeps them over the
    // child's data runs; PrepareData gives the child the group of the parent's current record
    // (an empty list when none matches) and runs the child's data (false when that fails);
    // ReleaseData ends the child's run and gives it back all its records. Without the index a
    // child that fetched its records for this generation releases them at once (the next
    // generation fetches anew, with the parameters of its record); records that were in place
    // before (loaded by program) are released with the parent's run.
    void BuildRelationIndex();
    bool PrepareData();
    void ReleaseData(bool releaseNow);
    bool IsRelationIndexBuilt() const { return indexBuilt_; }
    // PrepareData ran the child's data and ReleaseData has not ended it yet.
    bool IsDataPrepared() const { return runRaised_; }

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
    struct RelationIndex;
    void ClearRelationIndex();

    CVXReport* child_ = nullptr;
    bool ownsReport_ = true;
    std::unique_ptr<RelationIndex> relation_;
    bool indexBuilt_ = false;
    // The child's records were in place before PrepareData ran its data.
    bool dataLoadedBefore_ = false;
    // PrepareData raised a level of the child's data run that ReleaseData still has to end.
    bool runRaised_ = false;
};

}  // namespace vexil
