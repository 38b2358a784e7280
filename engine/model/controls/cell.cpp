/*
 * Implements a report cell that is either plain, with one inner control docked to fill it, or
 * free, with whatever controls are added. Text properties of a plain cell live in its inner text
 * box, and the cell's getters and setters pass them on. ApplySetFreeCell moves between the two
 * states and discards the controls, so the state has to be settled before anything that depends on
 * them; copying, writing and reading all keep to that order. Reading runs the item loop first and
 * then AfterDecode, which completes the border and may turn a plain cell into a free one.
 */
#include "engine/model/controls/cell.h"

#include "core/fonts.h"
#include "core/report.h"
#include "engine/model/controls/controltypes.h"
#include "engine/model/values/enumnames.h"
#include "engine/model/values/enums.h"
#include "engine/model/report/report.h"
#include "engine/model/controls/section.h"
#include "engine/model/template/decoder.h"
#include "engine/model/template/encoder.h"
#include "engine/model/template/proptable.h"

namespace vexil {

// The closing ApplySetFreeCell(false) makes the inner box only if freeCell_ starts out true, since
// a request for the current state returns at once. Controls receives the address of Font, so the
// two must stay together in one cell.
CVXCellBase::CVXCellBase(CVXSection* section, CVXFont* parentFont, int32_t cellKind,
                         int32_t innerControlType)
    : CVXObject(section, kObjectCellBase + static_cast<uint32_t>(cellKind)),
      Font(GetOwnerReport(), parentFont),
      Controls(this, cellKind, &Font),
      section_(section),
      innerControlType_(innerControlType) {
    BackColor = GetDefaultBackColor();
    // Unguarded: a cell whose inner box cannot be made is not made at all.
    ApplySetFreeCell(false);
}

// Removes the controls while the cell's members, among them the Font handed to Controls, still
// exist.
CVXCellBase::~CVXCellBase() {
    Controls.RemoveAll();
}

// Also the yardstick in EncodeProperties: a colour equal to the section's is not written, and a
// cell read back without the key keeps the one its constructor took from here. Without a section
// the default is white.
uint32_t CVXCellBase::GetDefaultBackColor() const {
    return section_ ? section_->BackColor : 0xFFFFFF;
}

CVXBorder& CVXCellBase::EnsureBorder() {
    if (!border_) border_ = std::make_unique<CVXBorder>(CVXBorder::kCellBorder);
    return *border_;
}

// ---- Plain and free ---------------------------------------------------------------------------

void CVXCellBase::ApplySetFreeCell(bool freeCell) {
    // An unchanged state must leave at once, because the switch below throws away the present
    // controls and their contents in either direction.
    if (freeCell == freeCell_) return;
    freeCell_ = freeCell;
    Controls.RemoveAll();
    if (freeCell) return;
    CVXControl* inner = Controls.Add(innerControlType_);
    if (!inner) throw std::bad_alloc();
    // Docking to fill is also what lets SingleFillingControl find the box, and so where CanGrow
    // and CanShrink are kept.
    inner->Dock = vxdsFill;
    if (CVXTextBox* box = inner->AsTextBox())
        box->TextFormat.SetTextAlign(CVXTextFormat::kDefaultTextAlign);
}

void CVXCellBase::SetFreeCell(bool freeCell) {
    marvane::RunGuardedVoid("Cell::FreeCell Write", [&] { ApplySetFreeCell(freeCell); });
}

CVXControl* CVXCellBase::GetInnerControl() const {
    return Controls.GetAt(0);
}

// Null for a free cell even when its first control is a text box, and null for a plain cell whose
// inner control is of another kind. The text getters and setters below rest on this one test.
CVXTextBox* CVXCellBase::GetInnerTextBox() const {
    if (freeCell_) return nullptr;
    CVXControl* inner = GetInnerControl();
    return inner ? inner->AsTextBox() : nullptr;
}

// Looks at the first control alone and does not test freeCell_. Field and summary boxes give the
// name of their data field, not a value; a control of another kind gives an empty text.
std::u16string CVXCellBase::GetFreeCellText() const {
    CVXControl* first = GetInnerControl();
    if (!first) return {};
    if (CVXStaticBox* box = first->AsStaticBox()) return box->Text;
    if (CVXMemoBox* box = first->AsMemoBox()) return box->Text;
    if (CVXFieldBox* box = first->AsFieldBox()) return box->DataField;
    if (CVXSummaryBox* box = first->AsSummaryBox()) return box->DataField;
    if (CVXSystemVarBox* box = first->AsSystemVarBox()) return box->BuildDisplayText();
    return {};
}

// Finds the control that stands for the whole cell: the sole one, docked to fill. A free cell can
// have one too, and with two controls or another docking the cell's own growth flags count.
CVXControl* CVXCellBase::SingleFillingControl() const {
    if (Controls.GetCount() != 1) return nullptr;
    CVXControl* only = Controls.GetAt(0);
    return only->Dock == vxdsFill ? only : nullptr;
}

// ---- Growth -----------------------------------------------------------------------------------

bool CVXCellBase::GetCanGrow() const {
    // The filling control's flag wins over the cell's own, which serves when there is no such
    // control or it is of a kind not listed here.
    if (CVXControl* c = SingleFillingControl()) {
        if (CVXTextBox* box = c->AsTextBox()) return box->CanGrow;
        if (CVXSubReport* sub = c->AsSubReport()) return sub->CanGrow;
        // A picture's growth follows from its height scale, so this getter and GetCanShrink give
        // the same answer for it.
        if (CVXPictureBox* picture = c->AsPictureBox()) return picture->HeightScale > 0;
    }
    return ownCanGrow_;
}

bool CVXCellBase::GetCanShrink() const {
    if (CVXControl* c = SingleFillingControl()) {
        if (CVXTextBox* box = c->AsTextBox()) return box->CanShrink;
        if (CVXSubReport* sub = c->AsSubReport()) return sub->CanShrink;
        if (CVXPictureBox* picture = c->AsPictureBox()) return picture->HeightScale > 0;
    }
    return ownCanShrink_;
}

// The value goes to whatever holds the flag at the time of the call. Set before a switch of
// FreeCell, it could land in a box that the switch then removes.
void CVXCellBase::SetCanGrow(bool value) {
    if (CVXControl* c = SingleFillingControl()) {
        if (CVXTextBox* box = c->AsTextBox())
            box->CanGrow = value;
        else if (CVXSubReport* sub = c->AsSubReport())
            sub->CanGrow = value;
        return;  // another filling control keeps its own sizing
    }
    ownCanGrow_ = value;
}

void CVXCellBase::SetCanShrink(bool value) {
    if (CVXControl* c = SingleFillingControl()) {
        if (CVXTextBox* box = c->AsTextBox())
            box->CanShrink = value;
        else if (CVXSubReport* sub = c->AsSubReport())
            sub->CanShrink = value;
        return;
    }
    ownCanShrink_ = value;
}

// ---- Inner box --------------------------------------------------------------------------------

int32_t CVXCellBase::GetCursor() const {
    // This getter and those that follow answer with a fixed default when there is no inner text
    // box, so callers need no test of their own; GetTextFormat differs and gives null.
    CVXTextBox* box = GetInnerTextBox();
    return box ? box->Cursor : 0;
}
std::u16string CVXCellBase::GetDisplayText() const {
    CVXTextBox* box = GetInnerTextBox();
    return box ? box->GetDisplayText() : std::u16string();
}
uint32_t CVXCellBase::GetForeColor() const {
    CVXTextBox* box = GetInnerTextBox();
    return box ? box->ForeColor : 0;
}
std::u16string CVXCellBase::GetGetDisplayTextScript() const {
    CVXTextBox* box = GetInnerTextBox();
    return box ? box->GetDisplayTextScript : std::u16string();
}
int32_t CVXCellBase::GetPaddingLeft() const {
    CVXTextBox* box = GetInnerTextBox();
    return box ? box->PaddingLeft : 0;
}
int32_t CVXCellBase::GetPaddingRight() const {
    CVXTextBox* box = GetInnerTextBox();
    return box ? box->PaddingRight : 0;
}
int32_t CVXCellBase::GetPaddingTop() const {
    CVXTextBox* box = GetInnerTextBox();
    return box ? box->PaddingTop : 0;
}
int32_t CVXCellBase::GetPaddingBottom() const {
    CVXTextBox* box = GetInnerTextBox();
    return box ? box->PaddingBottom : 0;
}
int32_t CVXCellBase::GetPrintType() const {
    CVXTextBox* box = GetInnerTextBox();
    return box ? box->PrintType : vxptContent;
}
bool CVXCellBase::GetShrinkFontToFit() const {
    CVXTextBox* box = GetInnerTextBox();
    return box ? box->ShrinkFontToFit : false;
}
int32_t CVXCellBase::GetSpanpageOptimize() const {
    CVXTextBox* box = GetInnerTextBox();
    return box ? box->SpanpageOptimize : vxtsoOnTop;
}
// The pointer leads into the inner box, so it must not be kept across a change of FreeCell, which
// removes that box.
CVXTextFormat* CVXCellBase::GetTextFormat() const {
    CVXTextBox* box = GetInnerTextBox();
    return box ? &box->TextFormat : nullptr;
}

// Without an inner text box the value is dropped, here and in the setters below. While a template
// is read, a text property that comes after FreeCell is set to true therefore has no effect.
void CVXCellBase::SetCursor(int32_t value) {
    if (CVXTextBox* box = GetInnerTextBox()) box->Cursor = value;
}
void CVXCellBase::SetDisplayText(const char16_t* text) {
    if (CVXTextBox* box = GetInnerTextBox()) box->SetDisplayText(text);
}
void CVXCellBase::SetForeColor(uint32_t value) {
    if (CVXTextBox* box = GetInnerTextBox()) box->ForeColor = value;
}
// A null text is stored as an empty one.
void CVXCellBase::SetGetDisplayTextScript(const char16_t* text) {
    if (CVXTextBox* box = GetInnerTextBox()) box->GetDisplayTextScript = text ? text : u"";
}
void CVXCellBase::SetPaddingLeft(int32_t value) {
    if (CVXTextBox* box = GetInnerTextBox()) box->PaddingLeft = value;
}
void CVXCellBase::SetPaddingRight(int32_t value) {
    if (CVXTextBox* box = GetInnerTextBox()) box->PaddingRight = value;
}
void CVXCellBase::SetPaddingTop(int32_t value) {
    if (CVXTextBox* box = GetInnerTextBox()) box->PaddingTop = value;
}
void CVXCellBase::SetPaddingBottom(int32_t value) {
    if (CVXTextBox* box = GetInnerTextBox()) box->PaddingBottom = value;
}
void CVXCellBase::SetPrintType(int32_t value) {
    if (CVXTextBox* box = GetInnerTextBox()) box->PrintType = value;
}
void CVXCellBase::SetShrinkFontToFit(bool value) {
    if (CVXTextBox* box = GetInnerTextBox()) box->ShrinkFontToFit = value;
}
void CVXCellBase::SetSpanpageOptimize(int32_t value) {
    if (CVXTextBox* box = GetInnerTextBox()) box->SpanpageOptimize = value;
}

// This and the other format setters go through GetTextFormat, whose null result makes them do
// nothing in a free cell.
void CVXCellBase::SetWordWrapProp(bool value) {
    if (CVXTextFormat* f = GetTextFormat()) f->SetWordWrap(value);
}
void CVXCellBase::SetEndEllipsisProp(bool value) {
    if (CVXTextFormat* f = GetTextFormat()) f->SetEndEllipsis(value);
}
void CVXCellBase::SetHtmlTagsProp(bool value) {
    if (CVXTextFormat* f = GetTextFormat()) f->SetHtmlTags(value);
}
void CVXCellBase::SetTextAlignProp(int32_t value) {
    if (CVXTextFormat* f = GetTextFormat()) f->SetTextAlign(value);
}
void CVXCellBase::SetTextOrientationProp(int32_t value) {
    if (CVXTextFormat* f = GetTextFormat()) f->SetTextOrientation(value);
}
void CVXCellBase::SetTextAngleProp(double value) {
    if (CVXTextFormat* f = GetTextFormat()) f->SetTextAngle(value);
}
void CVXCellBase::SetCharSpacingProp(double value) {
    if (CVXTextFormat* f = GetTextFormat()) f->SetCharacterSpacing(value);
}
void CVXCellBase::SetLnSpacingProp(double value) {
    if (CVXTextFormat* f = GetTextFormat()) f->SetLineSpacing(value);
}
void CVXCellBase::SetFirstCharIndentProp(double value) {
    if (CVXTextFormat* f = GetTextFormat()) f->SetFirstCharIndent(value);
}
void CVXCellBase::SetParagraphSpacingProp(double value) {
    if (CVXTextFormat* f = GetTextFormat()) f->SetParagraphSpacing(value);
}
void CVXCellBase::SetFontWidthRatioProp(double value) {
    if (CVXTextFormat* f = GetTextFormat()) f->SetFontWidthRatio(value);
}
// Leaves the cell itself untouched: this flag and the next are gathered in the decoder's settings,
// and AfterDecode acts on them once the items are read. Both need a property decoder at hand.
void CVXCellBase::SetShowMoneyLabelProp(bool value) {
    GetPropertyDecoder()->EnsureMoneyLineSettings().labelFlag = value;
}
void CVXCellBase::SetShowMoneyLineProp(bool value) {
    GetPropertyDecoder()->EnsureMoneyLineSettings().lineFlag = value;
}
void CVXCellBase::SetGetDisplayTextScriptProp(const std::u16string& text) {
    SetGetDisplayTextScript(text.c_str());
}

// ---- Copying ----------------------------------------------------------------------------------

void CVXCellBase::Assign(const CVXObject& otherObject) {
    if (&otherObject == this) return;
    CVXObject::Assign(otherObject);
    // A source that is not a cell hands over its CVXObject part and nothing else.
    auto* otherPtr = dynamic_cast<const CVXCellBase*>(&otherObject);
    if (!otherPtr) return;
    // Copying resolves the source font's pending data, a cache of the source.
    CVXCellBase& other = const_cast<CVXCellBase&>(*otherPtr);
    BackColor = other.BackColor;
    BorderCustom = other.BorderCustom;
    // Must come before the growth flags and the text properties, since the switch replaces the
    // controls that hold them. For the same reason the flags are read and set through the
    // accessors and not copied as fields.
    SetFreeCell(other.freeCell_);
    SetCanGrow(other.GetCanGrow());
    SetCanShrink(other.GetCanShrink());
    Font.Assign(other.Font);
    if (BorderCustom && other.border_) EnsureBorder().Assign(*other.border_);
    // What follows belongs to the inner text box, which a free cell does not have.
    if (freeCell_) return;
    CVXTextBox* box = GetInnerTextBox();
    CVXTextBox* source = other.GetInnerTextBox();
    if (!box || !source) return;
    box->PrintType = source->PrintType;
    box->Cursor = source->Cursor;
    box->TextFormat.Assign(source->TextFormat);
    box->PaddingLeft = source->PaddingLeft;
    box->PaddingRight = source->PaddingRight;
    box->PaddingTop = source->PaddingTop;
    box->PaddingBottom = source->PaddingBottom;
    box->ForeColor = source->ForeColor;
    box->GetDisplayTextScript = source->GetDisplayTextScript;
    // Written with the cell, so a copy keeps them.
    box->ShrinkFontToFit = source->ShrinkFontToFit;
    box->SpanpageOptimize = source->SpanpageOptimize;
}

// ---- Template ---------------------------------------------------------------------------------

void CVXCellBase::EncodeProperties() {
    CvxPropertyEncoderBase& e = *GetPropertyEncoder();
    CVXObject::EncodeProperties();
    if (BackColor != GetDefaultBackColor()) e.EncodeColor(u"BackColor", BackColor);
    // A font read from a template waits as pending data, so it has to be applied before asking
    // whether the cell has a font of its own.
    Font.ApplyPendingData();
    if (Font.GetOwnFont()) e.EncodeFont(Font, u"Font");
    // FreeCell is written ahead of the growth flags and the controls because the reader acts on
    // the keys in order: the switch empties the cell, the flags then land in the cell itself, and
    // the controls are added last. For a plain cell no key is written, as that is the state the
    // constructor leaves.
    if (freeCell_) {
        e.EncodeBool(u"FreeCell", true);
        if (GetCanGrow()) e.EncodeBool(u"CanGrow", true);
        if (GetCanShrink()) e.EncodeBool(u"CanShrink", true);
        Controls.EncodeProperties();
    } else if (CVXTextBox* box = GetInnerTextBox()) {
        box->EncodeTextBoxProperties();
    }
    if (BorderCustom) {
        e.EncodeBool(u"BorderCustom", true);
        // A border with the cell's default styles and settings is left out; BorderCustom alone
        // makes AfterDecode create one.
        const bool cellDefault =
            border_ && border_->Styles == CVXBorder::DefaultStyles(CVXBorder::kCellBorder) &&
            border_->IsDefaultBorder();
        if (border_ && !cellDefault) border_->EncodeProperties(e);
    }
}

// The scoped push has the decoder apply simple properties to this cell through its table, and ends
// on success and failure alike.
bool CVXCellBase::ReadCellItems(CvxPropertyDecoderDocBase& decoder) {
    VXScopedObjectPush push(decoder, this, GetPropertyTable());
    return ReadCellItemLoop(decoder);
}

// Simple properties go through the property table, while fonts, borders and arrays are read by
// name here. An unknown object or array name, or a failed nested read, ends the loop with false.
// An item of none of the three kinds gives true just when it is the end mark, and running out of
// items before that mark is a failure.
bool CVXCellBase::ReadCellItemLoop(CvxPropertyDecoderDocBase& decoder) {
    while (decoder.Next()) {
        if (decoder.IsAtomProp()) {
            decoder.DecodeAtomProp();
            continue;
        }
        if (decoder.IsObjectProp()) {
            const std::u16string name = decoder.GetName();
            if (name == u"Font") {
                std::unique_ptr<marvane::CmvFontData> data = decoder.DecodeFont();
                if (!data) return false;
                // Resets the font first, so nothing set earlier mixes with the data that now waits
                // to be applied.
                Font.ToDefault();
                Font.SetPendingData(std::move(data));
            } else if (name == u"Border") {
                if (!EnsureBorder().DecodeProperties(decoder)) return false;
            } else {
                return false;
            }
            continue;
        }
        if (decoder.IsArrayProp()) {
            const std::u16string name = decoder.GetName();
            if (!(name == u"Control" ? Controls.DecodeProperties() : ReadCellArray(decoder, name)))
                return false;
            continue;
        }
        return decoder.IsEnd();
    }
    return false;
}

// Reached for arrays not named "Control"; the base cell knows none, so the read fails.
bool CVXCellBase::ReadCellArray(CvxPropertyDecoderDocBase&, const std::u16string&) {
    return false;
}

// A failed read skips AfterDecode, so a partly read cell is not converted.
bool CVXCellBase::DecodeProperties() {
    if (!ReadCellItems(*GetPropertyDecoder())) return false;
    AfterDecode();
    return true;
}

void CVXCellBase::AfterDecode() {
    // The template may carry BorderCustom without a Border object, as EncodeProperties leaves a
    // default one out.
    if (BorderCustom) EnsureBorder();
    CvxPropertyDecoderDocBase* decoder = GetPropertyDecoder();
    // The conversion applies to templates up to kLastMoneyLineVersion with at least one of the two
    // flags set; missing settings count as neither set.
    VXMoneyLineSettings* money = decoder->GetMoneyLineSettings();
    if (decoder->GetFormatVersion() > kLastMoneyLineVersion || !money ||
        !(money->lineFlag || money->labelFlag))
        return;
    CVXTextBox* box = GetInnerTextBox();
    // With no inner text box there is nothing to convert, so the flags are cleared and the cell
    // keeps its state.
    if (!box) {
        money->lineFlag = money->labelFlag = false;
        return;
    }
    Controls.ConvertMoneyTextBox(box);
    // The character grids stay: the switch is made without clearing the controls.
    freeCell_ = true;
}

const VXPropertyTable& CVXCellBase::GetPropertyTable() {
    return PropertyTableOf<CVXCellBase>();
}

// BackColor and BorderCustom are stored straight into their fields. The other keys use setters,
// because their values belong to the inner box, to the decoder's settings or to whichever control
// fills the cell, and have to be routed at the moment they are read.
void CVXCellBase::InitPropertyTable() {
    VXPropertyTableBuilder<CVXCellBase> b(PropertyTableOf<CVXCellBase>());
    b.Parent<CVXObject>(CVXObject::GetPropertyTable())
        .Color<&CVXCellBase::BackColor>(u"BackColor")
        .Boolean<&CVXCellBase::BorderCustom>(u"BorderCustom")
        .BooleanSetter<&CVXCellBase::SetFreeCellProp>(u"FreeCell")
        .BooleanSetter<&CVXCellBase::SetCanGrowProp>(u"CanGrow")
        .BooleanSetter<&CVXCellBase::SetCanShrinkProp>(u"CanShrink")
        .BooleanSetter<&CVXCellBase::SetShrinkFontToFitProp>(u"ShrinkFontToFit")
        .ColorSetter<&CVXCellBase::SetForeColorProp>(u"ForeColor")
        .EnumSetter<&CVXCellBase::SetPrintTypeProp>(u"PrintType", kVXPrintTypeNames)
        .EnumSetter<&CVXCellBase::SetCursorProp>(u"Cursor", kVXDisplayCursorNames)
        .BooleanSetter<&CVXCellBase::SetWordWrapProp>(u"WordWrap")
        .BooleanSetter<&CVXCellBase::SetEndEllipsisProp>(u"EndEllipsis")
        .BooleanSetter<&CVXCellBase::SetHtmlTagsProp>(u"HtmlTags")
        .EnumSetter<&CVXCellBase::SetTextAlignProp>(u"TextAlign", kVXTextAlignNames)
        .EnumSetter<&CVXCellBase::SetTextOrientationProp>(u"TextOrientation",
                                                          kVXTextOrientationNames)
        .NumberSetter<&CVXCellBase::SetTextAngleProp>(u"TextAngle")
        .NumberSetter<&CVXCellBase::SetCharSpacingProp>(u"CharSpacing")
        .NumberSetter<&CVXCellBase::SetLnSpacingProp>(u"LnSpacing")
        .NumberSetter<&CVXCellBase::SetFirstCharIndentProp>(u"FirstCharIndent")
        .NumberSetter<&CVXCellBase::SetParagraphSpacingProp>(u"ParagraphSpacing")
        .NumberSetter<&CVXCellBase::SetFontWidthRatioProp>(u"FontWidthRatio")
        .IntegerSetter<&CVXCellBase::SetPaddingLeftProp>(u"PaddingLeft")
        .IntegerSetter<&CVXCellBase::SetPaddingRightProp>(u"PaddingRight")
        .IntegerSetter<&CVXCellBase::SetPaddingTopProp>(u"PaddingTop")
        .IntegerSetter<&CVXCellBase::SetPaddingBottomProp>(u"PaddingBottom")
        .BooleanSetter<&CVXCellBase::SetShowMoneyLabelProp>(u"ShowMoneyLabel")
        .BooleanSetter<&CVXCellBase::SetShowMoneyLineProp>(u"ShowMoneyLine")
        .ScriptSetter<&CVXCellBase::SetGetDisplayTextScriptProp>(u"GetDisplayTextScript")
        // Written with the inner box's keys, so read back as well.
        .EnumSetter<&CVXCellBase::SetSpanpageOptimize>(u"SpanpageOptimize",
                                                       kVXTextSpanpageOptimizeNames);
}

}  // namespace vexil
