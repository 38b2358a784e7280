/*
 * Copies, reads, writes and measures the pens and borders embedded in a report, keeps the layout
 * values of text formats, and makes and frees the value objects handed to scripts. Pens and
 * borders go through a property table when decoded, and when encoded leave out values equal to
 * their defaults, so the defaults here, in the header and in the encoders must agree. Text format
 * changes go through setters that raise a change count. Created objects are owned by their
 * report's created-object list, which is also how they are freed. Operations wrapped in RunGuarded
 * turn an exception into a report and a fallback result.
 */
#include "engine/model/values/values.h"

#include <climits>
#include <cmath>
#include <memory>

#include "core/encodings.h"
#include "core/exceptions.h"
#include "core/format.h"
#include "core/report.h"
#include "core/strings.h"
#include "engine/model/report/binaryio.h"
#include "engine/model/values/enumnames.h"
#include "engine/model/report/report.h"
#include "engine/model/template/decoder.h"
#include "engine/model/template/encoder.h"
#include "engine/model/template/proptable.h"

namespace vexil {

using marvane::RunGuarded;
using marvane::RunGuardedVoid;

namespace {

// Puts a new object on the report's created-object list; throws without a report.
template <class T>
T* MakeListed(CVXReport* report, int32_t kind) {
    // Thrown rather than returned as null: the callers run this inside RunGuarded, which reports
    // the message and gives their null result.
    if (!report) throw marvane::CvxException("The object has no report.");
    return report->GetCreatedObjects().Add(std::make_unique<T>(report), kind);
}

// The list decides whether the object may be deleted, so an object that was never listed gives
// false. After true the object no longer exists, and the caller must not touch it again.
bool FreeListed(CVXReport* owner, const void* object) {
    return owner && owner->GetCreatedObjects().Remove(object);
}

}  // namespace

// ---- Pen --------------------------------------------------------------------------------------

void CVXPen::CopyFrom(const CVXPen& other) {
    Width = other.Width;
    Color = other.Color;
    Style = other.Style;
}

// The scoped push makes this pen and its table the decoder's target until the function returns, so
// the items that follow land in this pen and not in the border around it.
bool CVXPen::DecodeProperties(CvxPropertyDecoderDocBase& decoder) {
    VXScopedObjectPush push(decoder, this, GetPropertyTable());
    return DecodeAtomItemsToEnd(decoder);
}

// The tolerance is looser than IsDefault, which compares exactly. With a width of 1.000005 the
// border still opens a pen object, but no Width goes into it, and the pen reads back with width 1.
void CVXPen::EncodeProperties(CvxPropertyEncoderBase& encoder, const char16_t* objectName,
                              bool alwaysColor) const {
    // Widths this close to 1 are written as the default.
    constexpr double kTolerance = 0.00001;
    encoder.BeginObjectProp(objectName);
    if (Width - 1 > kTolerance || 1 - Width > kTolerance) encoder.EncodeFloat(u"Width", Width);
    if (Color != 0 || alwaysColor) encoder.EncodeColor(u"Color", Color);
    if (Style != 0) encoder.EncodeEnum(u"Style", kVXPenStyleNames, Style);
    encoder.EndObject();
}

const VXPropertyTable& CVXPen::GetPropertyTable() {
    return PropertyTableOf<CVXPen>();
}

// Fills the table that GetPropertyTable hands to the decoder. The names must stay the same as
// those EncodeProperties writes, or saved pens no longer read back.
void CVXPen::InitPropertyTable() {
    VXPropertyTableBuilder<CVXPen> b(PropertyTableOf<CVXPen>());
    b.Number<&CVXPen::Width>(u"Width", ClampedTo(0, kMaxTemplateLength))
        .Color<&CVXPen::Color>(u"Color")
        .Enum<&CVXPen::Style>(u"Style", kVXPenStyleNames);
}

// ---- Border -----------------------------------------------------------------------------------

CVXBorder::CVXBorder(int32_t kind) : Styles(DefaultStyles(kind)), kind_(kind) {}

// EncodeProperties leaves Styles out when it equals this value, so the defaults are part of the
// template format: changing one changes the meaning of saved borders that have no Styles. A cell
// gets 4 | 8 = 12, a grid 1 | 2 | 4 | 8 = 15.
int32_t CVXBorder::DefaultStyles(int32_t kind) {
    if (kind == kControlBorder) return 0;
    if (kind == kCellBorder) return kSideRight | kSideBottom;
    return kSideLeft | kSideTop | kSideRight | kSideBottom;
}

// The kind stays, so copied sides are later judged by this border's own default. Sides 0 copied
// from a control's border into a cell's border differ from 12 and are written out.
void CVXBorder::Assign(const CVXBorder& other) {
    if (&other == this) return;
    Styles = other.Styles;
    InnerStyles = other.InnerStyles;
    Shadow = other.Shadow;
    ShadowColor = other.ShadowColor;
    ShadowWidth = other.ShadowWidth;
    InnerIndent = other.InnerIndent;
    Pen.CopyFrom(other.Pen);
    InnerPen.CopyFrom(other.InnerPen);
}

// Taking the kind along also takes the default that Styles is compared with: a cell border's 12
// copied this way is still a default and is left out when written.
void CVXBorder::AssignWithKind(const CVXBorder& other) {
    if (&other == this) return;
    kind_ = other.kind_;
    Assign(other);
}

// Styles is not tested because its default depends on the kind. The numbers repeat the header's
// initial values and the tests in EncodeProperties; change all three together.
bool CVXBorder::IsDefaultBorder() const {
    return Pen.IsDefault() && InnerPen.IsDefault() && InnerIndent == 2 && InnerStyles == 0 &&
           !Shadow && ShadowWidth == 4 && ShadowColor == 0;
}

bool CVXBorder::IsDefaultWithNoSides() const {
    return Styles == 0 && IsDefaultBorder();
}

// An inner line counts even when the outer top side is off. With an outer pen of 1.5, an indent of
// 2 and an inner pen of 1 the sum is 4.5, which gives 5.
int32_t CVXBorder::GetTopWidth() const {
    double width = 0;
    if (Styles & kSideTop) width += Pen.Width;
    if (InnerStyles & kSideTop) width += InnerIndent + InnerPen.Width;
    double r = std::round(width);  // halves away from zero
    // The negated comparison is also true for a NaN, which would otherwise reach the cast, where
    // its result is undefined.
    if (!(r > INT32_MIN)) return INT32_MIN;
    if (r >= INT32_MAX) return INT32_MAX;
    return static_cast<int32_t>(r);
}

// Works in 1/256 steps, unlike GetTopWidth, so fractions of a width survive the rounding. A bottom
// pen of 1 with a shadow of 4 gives 5 * 256 = 1280.
int32_t CVXBorder::GetBottomExtent() const {
    double width = 0;
    if (Styles & kSideBottom) width += Pen.Width;
    if (InnerStyles & kSideBottom) width += InnerIndent + InnerPen.Width;
    // The shadow takes its space whether or not a bottom side is drawn.
    if (Shadow) width += ShadowWidth;
    double r = std::round(width * 256);
    if (!(r > INT32_MIN)) return INT32_MIN;
    if (r >= INT32_MAX) return INT32_MAX;
    return static_cast<int32_t>(r);
}

// Values are stored as they are met, so a failure part-way leaves the border with those already
// read. Values missing from the object keep what the border held before.
bool CVXBorder::DecodeProperties(CvxPropertyDecoderDocBase& decoder) {
    VXScopedObjectPush push(decoder, this, GetPropertyTable());
    while (decoder.Next()) {
        if (decoder.IsAtomProp()) {
            if (!decoder.DecodeAtomProp()) return false;
            continue;
        }
        if (decoder.IsObjectProp()) {
            CVXPen* pen = nullptr;
            if (decoder.GetName() == u"Pen")
                pen = &Pen;
            else if (decoder.GetName() == u"InnerPen")
                pen = &InnerPen;
            // The pen pushes itself onto the decoder and reads up to the end of its own object,
            // after which this loop goes on with the border's items.
            if (!pen || !pen->DecodeProperties(decoder)) return false;
            continue;
        }
        // An item that is neither a value nor a sub-object finishes the loop, and it counts as
        // success only if it is the end of the border.
        return decoder.IsEnd();
    }
    // The input ran out before the end of the object was met.
    return false;
}

void CVXBorder::EncodeProperties(CvxPropertyEncoderBase& encoder) const {
    encoder.BeginObjectProp(u"Border");
    // The only default here that depends on the kind: sides 12 are left out for a cell's border
    // but written for a control's.
    if (Styles != DefaultStyles(kind_))
        encoder.EncodeBitSet(u"Styles", kVXBorderStylesNames, Styles);
    if (InnerIndent != 2) encoder.EncodeInteger(u"InnerIndent", InnerIndent);
    if (InnerStyles != 0) encoder.EncodeBitSet(u"InnerStyles", kVXBorderStylesNames, InnerStyles);
    if (Shadow) encoder.EncodeBool(u"Shadow", true);
    if (ShadowWidth != 4) encoder.EncodeInteger(u"ShadowWidth", ShadowWidth);
    if (ShadowColor != 0) encoder.EncodeColor(u"ShadowColor", ShadowColor);
    if (!Pen.IsDefault()) Pen.EncodeProperties(encoder, u"Pen");
    if (!InnerPen.IsDefault()) InnerPen.EncodeProperties(encoder, u"InnerPen");
    encoder.EndObject();
}

const VXPropertyTable& CVXBorder::GetPropertyTable() {
    return PropertyTableOf<CVXBorder>();
}

// The two pens are not in the table because they are sub-objects, which DecodeProperties picks out
// by name. A new plain field needs an entry here, a test in EncodeProperties and IsDefaultBorder,
// and a line in Assign.
void CVXBorder::InitPropertyTable() {
    VXPropertyTableBuilder<CVXBorder> b(PropertyTableOf<CVXBorder>());
    b.BitSet<&CVXBorder::Styles>(u"Styles", kVXBorderStylesNames)
        .Integer<&CVXBorder::InnerIndent>(u"InnerIndent", ClampedTo(0, kMaxTemplateLength))
        .BitSet<&CVXBorder::InnerStyles>(u"InnerStyles", kVXBorderStylesNames)
        .Boolean<&CVXBorder::Shadow>(u"Shadow")
        .Integer<&CVXBorder::ShadowWidth>(u"ShadowWidth", ClampedTo(0, kMaxTemplateLength))
        .Color<&CVXBorder::ShadowColor>(u"ShadowColor");
}

// ---- Text format ------------------------------------------------------------------------------

namespace {

// Replaces twelve bits and keeps the rest of the word. The value -1 at shift 12 is stored as
// 0x00FFF000 and SignedField12 reads it back as -1; 2048 is stored as 0x800 and reads back as
// -2048.
uint32_t WithField12(uint32_t word, int shift, int32_t value) {
    const uint32_t mask = 0xFFFu << shift;
    return (word & ~mask) | ((static_cast<uint32_t>(value) & 0xFFF) << shift);
}

}  // namespace

// Also run by the constructor, after the initial values are set. Each of the ten setter calls
// counts as a change, so a new format starts with a count of 10, not 0.
void CVXTextFormat::Reset() {
    SetOptionBits(static_cast<uint8_t>(OptionBits & ~kOwnOptionBits));
    SetAlignmentWord(AlignmentWord & ~kOwnAlignmentBits);
    SetTextAlign(kDefaultTextAlign);
    SetTextOrientation(0);
    SetTextAngle(0);
    SetFontWidthRatio(1);
    SetFirstCharIndent(0);
    SetCharacterSpacing(0);
    SetLineSpacing(0);
    SetParagraphSpacing(0);
}

// Assigning a format to itself returns early and leaves the change count alone. The owner report
// is not copied.
void CVXTextFormat::Assign(const CVXTextFormat& other) {
    if (&other == this) return;
    // Bits from both sides are merged: own bits 0x09 and other bits 0x16 give 0x08 | 0x06 = 0x0E,
    // so the embedding control's bit 3 survives.
    SetOptionBits(
        static_cast<uint8_t>((OptionBits & ~kOwnOptionBits) | (other.OptionBits & kOwnOptionBits)));
    // One write carries both TextAlign and TextOrientation, which share the low 24 bits.
    SetAlignmentWord((AlignmentWord & ~kOwnAlignmentBits) |
                     (other.AlignmentWord & kOwnAlignmentBits));
    SetTextAngle(other.TextAngle);
    SetFontWidthRatio(other.FontWidthRatio);
    SetFirstCharIndent(other.FirstCharIndent);
    SetCharacterSpacing(other.CharacterSpacing);
    SetLineSpacing(other.LineSpacing);
    SetParagraphSpacing(other.ParagraphSpacing);
}

void CVXTextFormat::SetTextAlign(int32_t value) {
    SetAlignmentWord(WithField12(AlignmentWord, 0, value));
}

void CVXTextFormat::SetTextOrientation(int32_t value) {
    SetAlignmentWord(WithField12(AlignmentWord, 12, value));
}

// The copy starts from a new format and Assign brings over only the format's own bits, so the bits
// of an embedding control are not cloned.
CVXTextFormat* CVXTextFormat::Clone(CVXReport* report) const {
    return RunGuarded("TextFormat::Clone", static_cast<CVXTextFormat*>(nullptr), [&] {
        CVXReport* target = report ? report : owner_;
        if (!target) throw marvane::CvxException("The text format has no report.");
        auto copy = std::make_unique<CVXTextFormat>();
        // Free looks for the format on its owner's list, so the copy must name the same report
        // whose list receives it.
        copy->owner_ = target;
        copy->Assign(*this);
        return target->GetCreatedObjects().Add(std::move(copy), kCreatedTextFormat);
    });
}

// Not guarded, so the exception reaches the caller, unlike in Clone. The owner is set by hand
// because the constructor takes no report, which is also why MakeListed does not fit.
CVXTextFormat* CVXTextFormat::CreateListed(CVXReport* report) {
    if (!report) throw marvane::CvxException("The text format has no report.");
    auto format = std::make_unique<CVXTextFormat>();
    format->owner_ = report;
    return report->GetCreatedObjects().Add(std::move(format), kCreatedTextFormat);
}

bool CVXTextFormat::Free() {
    return FreeListed(owner_, this);
}

// ---- Big number -------------------------------------------------------------------------------

CVXBigNum* CVXBigNum::Create(CVXReport* report) {
    return RunGuarded("CVXBigNum::Create", static_cast<CVXBigNum*>(nullptr),
                      [&] { return MakeListed<CVXBigNum>(report, kCreatedBigNum); });
}

void CVXBigNum::SetAsFloat(double value) {
    RunGuardedVoid("CVXBigNum::AsFloat Write", [&] { SetDouble(value); });
}

void CVXBigNum::SetAsInteger(int32_t value) {
    RunGuardedVoid("CVXBigNum::AsInteger Write", [&] { SetInteger(value); });
}

std::u16string CVXBigNum::GetAsString() const {
    return marvane::AsciiToUtf16(ToText().c_str());
}

void CVXBigNum::SetAsString(const char16_t* text) {
    RunGuardedVoid("CVXBigNum::AsString Write", [&] { SetText(marvane::Utf16ToAscii(text)); });
}

// The 64-bit count is cut to the nearest 32-bit limit rather than wrapped: 5000000000 gives
// 2147483647.
int32_t CVXBigNum::GetDDBits() const {
    int64_t bits = ddBits();
    return bits > INT32_MAX ? INT32_MAX : bits < INT32_MIN ? INT32_MIN : static_cast<int32_t>(bits);
}

// A null operand is skipped before the guard, so it is not reported. The qualified call is needed
// because the method here hides the base one of the same name. Subtract, Multiply and Divide
// follow the same pattern.
void CVXBigNum::Add(const CVXBigNum* other) {
    if (other) RunGuardedVoid("CVXBigNum::Add", [&] { CmvBigNum::Add(*other); });
}

void CVXBigNum::Subtract(const CVXBigNum* other) {
    if (other) RunGuardedVoid("CVXBigNum::Subtract", [&] { CmvBigNum::Subtract(*other); });
}

void CVXBigNum::Multiply(const CVXBigNum* other) {
    if (other) RunGuardedVoid("CVXBigNum::Multiply", [&] { CmvBigNum::Multiply(*other); });
}

void CVXBigNum::Divide(const CVXBigNum* other) {
    if (other) RunGuardedVoid("CVXBigNum::Divide", [&] { CmvBigNum::Divide(*other); });
}

void CVXBigNum::Add2(double value) {
    RunGuardedVoid("CVXBigNum::Add2", [&] { AddDouble(value); });
}

void CVXBigNum::Subtract2(double value) {
    RunGuardedVoid("CVXBigNum::Subtract2", [&] { SubtractDouble(value); });
}

void CVXBigNum::Multiply2(double value) {
    RunGuardedVoid("CVXBigNum::Multiply2", [&] { MultiplyDouble(value); });
}

void CVXBigNum::Divide2(double value) {
    RunGuardedVoid("CVXBigNum::Divide2", [&] { DivideDouble(value); });
}

// Only the base part is copied, so the number stays with its own report.
void CVXBigNum::Assign(const CVXBigNum* other) {
    if (other && other != this)
        RunGuardedVoid("CVXBigNum::Assign", [&] { CmvBigNum::Assign(*other); });
}

// The copy is listed before it gets its value. If the assignment throws, the caller gets null and
// the zero-valued copy stays on the list until the report frees it.
CVXBigNum* CVXBigNum::Clone() const {
    return RunGuarded("CVXBigNum::Clone", static_cast<CVXBigNum*>(nullptr), [&] {
        CVXBigNum* copy = MakeListed<CVXBigNum>(owner_, kCreatedBigNum);
        copy->CmvBigNum::Assign(*this);
        return copy;
    });
}

std::u16string CVXBigNum::Format(const char16_t* format) const {
    return RunGuarded("CVXBigNum::Format", std::u16string(),
                      [&] { return CmvBigNum::Format(format); });
}

bool CVXBigNum::Free() {
    return FreeListed(owner_, this);
}

// ---- Date-time --------------------------------------------------------------------------------

CVXDateTime* CVXDateTime::Create(CVXReport* report) {
    return RunGuarded("DateTime::Create", static_cast<CVXDateTime*>(nullptr),
                      [&] { return MakeListed<CVXDateTime>(report, kCreatedDateTime); });
}

void CVXDateTime::SetAsFloat(double oleDate) {
    SetValue(marvane::OleDateToDateTimeValue(oleDate));
}

std::u16string CVXDateTime::Format(const char16_t* format) const {
    std::u16string out;
    FormatInto(format, out);
    return out;
}

// The text is emptied before the format is read, so the format must not point into the same
// string.
void CVXDateTime::FormatInto(const char16_t* format, std::u16string& out) const {
    out.clear();
    const bool formatted = RunGuarded("DateTime::Format", false, [&] {
        marvane::FormatDateTimeTextInto(out, *this, format);
        return true;
    });
    // The formatter writes straight into the caller's string, so a failure may leave part of a
    // text behind; clearing it keeps the promise of an empty result.
    if (!formatted) out.clear();
}

void CVXDateTime::ValueFromStr(const char16_t* text) {
    RunGuardedVoid("DateTime::ValueFromStr", [&] { SetValue(marvane::ParseDateTimeText(text)); });
}

bool CVXDateTime::Free() {
    return FreeListed(owner_, this);
}

// ---- Binary object ----------------------------------------------------------------------------

CVXBinaryObject* CVXBinaryObject::Create(CVXReport* report) {
    return RunGuarded("BinaryObject::Create", static_cast<CVXBinaryObject*>(nullptr),
                      [&] { return MakeListed<CVXBinaryObject>(report, kCreatedBinaryObject); });
}

// The bytes of all items are encoded as one run, so item boundaries are lost: loading the text
// back gives a single item.
std::u16string CVXBinaryObject::AsBase64Text() const {
    return RunGuarded("BinaryObject::AsBase64Text", std::u16string(), [&] {
        return marvane::AsciiToUtf16(marvane::Base64Encode(data(), size).c_str());
    });
}

// The pointer leads into the object's own buffer and is not a copy, so fetch it again after a load
// or after Empty.
const uint8_t* CVXBinaryObject::GetItemBuf(int32_t index) const {
    if (index < 0 || index >= GetItemCount()) return nullptr;
    return data() + GetItemOffset(index);
}

int32_t CVXBinaryObject::GetItemSize(int32_t index) const {
    // The result -1 keeps a wrong index apart from an item of 0 bytes.
    if (index < 0 || index >= GetItemCount()) return -1;
    return static_cast<int32_t>(GetItemLength(index));
}

bool CVXBinaryObject::LoadFromBase64Text(const char16_t* text) {
    return RunGuarded("BinaryObject::LoadFromBase64Text", false, [&] {
        if (!text || !*text) return false;
        marvane::CmvMemory bytes;
        // Decoding goes to a local buffer first, so a text that fails to decode adds no item.
        if (!marvane::Base64DecodeText(text, static_cast<int>(marvane::StrLength(text)), bytes))
            return false;
        AppendBlock(bytes.data(), bytes.size);
        return true;
    });
}

// The two loaders have guards of their own, so a failure inside them is reported under their
// context and arrives here as plain false. A text field holding "AQID" appends one item with the
// bytes 1, 2, 3.
bool CVXBinaryObject::LoadFromField(const VXFieldValueView& field) {
    // Field types: 1 text, 7 binary.
    return RunGuarded("BinaryObject::LoadFromField", false, [&] {
        if (field.isNull) return false;
        if (field.fieldType == 7) return LoadFromMemory(field.bytes, field.byteCount);
        if (field.fieldType == 1) return LoadFromBase64Text(field.text.c_str());
        return false;
    });
}

bool CVXBinaryObject::LoadFromFile(const char16_t* location) {
    return RunGuarded("BinaryObject::LoadFromFile", false, [&] {
        marvane::CmvMemory bytes;
        // The content is read in full before anything is appended, so a load that throws leaves
        // the items as they were.
        LoadBinDataFromFileOrURL(location, bytes);
        AppendBlock(bytes.data(), bytes.size);
        return true;
    });
}

bool CVXBinaryObject::LoadFromMemory(const void* bytes, int32_t count) {
    return RunGuarded("BinaryObject::LoadFromMemory", false, [&] {
        // A null address is accepted with a count of 0. Bad arguments give false without a report.
        if (count < 0 || (count > 0 && !bytes)) return false;
        AppendBlock(bytes, count);
        return true;
    });
}

bool CVXBinaryObject::SaveToFile(const char16_t* location) const {
    return RunGuarded("BinaryObject::SaveToFile", false, [&] {
        // Returns before the location is touched, so an empty object neither creates nor
        // overwrites a file, and nothing is reported.
        if (size <= 0) return false;
        SaveBinDataToFile(location, data(), size);
        return true;
    });
}

bool CVXBinaryObject::Free() {
    return FreeListed(owner_, this);
}

}  // namespace vexil
