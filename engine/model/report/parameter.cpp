/*
 * Holds a typed report parameter and the collection that owns such parameters. A value has two
 * forms, value_ and valueText_, tied together by two flags: text from a template is kept as
 * pending and converted to DataType on first use, while a value set through the setters is
 * converted at once and its text made when asked for. The order of Value and DataType in a
 * template therefore does not matter. Display text starts from the converted value and goes
 * through formatters that only ApplyFormat loads, so it has to run after Format or DataType
 * changes.
 */
#include "engine/model/report/parameter.h"

#include <algorithm>

#include "core/datetime.h"
#include "core/encodings.h"
#include "core/format.h"
#include "core/memory.h"
#include "core/report.h"
#include "core/strings.h"
#include "engine/model/values/enumnames.h"
#include "engine/model/values/enums.h"
#include "engine/model/report/report.h"
#include "engine/model/template/decoder.h"
#include "engine/model/template/encoder.h"
#include "engine/model/template/proptable.h"
#include "engine/model/values/values.h"

namespace vexil {

// The parsed formatters, kept apart from the Format text: writing Format alone does not change
// them.
struct CVXParameter::Formats {
    marvane::BooleanFormat boolean;
    marvane::DateTimeFormat dateTime;
    marvane::NumericFormat numeric;
    // Set when ApplyFormat loads a numeric format; IsPlainNumber reads it.
    bool numericParsed = false;
};

// ---- Parameter --------------------------------------------------------------------------------

CVXParameter::CVXParameter(CVXReport* report)
    : CVXObject(report, kObjectParameter), formats_(std::make_unique<Formats>()) {}

CVXParameter::~CVXParameter() = default;

// Any data type not listed, vxptDateTime among them, is held as a date and time.
int32_t CVXParameter::ValueKindOf(int32_t dataType) {
    switch (dataType) {
        case vxptString:
            return CvxVariant::kText;
        case vxptInteger:
            return CvxVariant::kInteger;
        case vxptFloat:
            return CvxVariant::kFloat;
        case vxptBoolean:
            return CvxVariant::kBoolean;
        case vxptBinary:
            return CvxVariant::kBinary;
        default:
            return CvxVariant::kDateTime;
    }
}

// An empty value stays empty whatever the type. Text for a binary parameter is decoded, not
// reinterpreted: "QUI=" becomes the two bytes 0x41 0x42.
void CVXParameter::ConvertValue(CvxVariant& value) const {
    const int32_t kind = ValueKindOf(DataType);
    if (value.IsEmpty() || value.GetKind() == kind) return;
    if (kind == CvxVariant::kBinary && value.GetKind() == CvxVariant::kText) {
        // A binary value given as text is its Base64 form (the form its text takes).
        const std::u16string& text = value.GetText();
        marvane::CmvMemory bytes;
        marvane::Base64DecodeText(text.data(), static_cast<int>(text.size()), bytes);
        value.SetBinary(bytes.data(), bytes.size);
        return;
    }
    value.ChangeType(kind);
}

// Converts a copy and leaves the flags alone, so Assign can read a source that is const and still
// pending.
CvxVariant CVXParameter::ResolvedValue() const {
    if (!textPending_) return value_;
    CvxVariant v;
    v.SetText(valueText_);
    ConvertValue(v);
    return v;
}

// valueText_ is kept and textStale_ is false here, so the template's spelling survives: a Value of
// "007" is still written as "007" after GetAsInteger has run.
void CVXParameter::ResolvePendingText() {
    if (!textPending_) return;
    CvxVariant v = ResolvedValue();
    value_ = v;
    textPending_ = false;
}

// Converts to the DataType in force now; a later change of DataType needs ConvertToDataType.
void CVXParameter::StoreValue(const CvxVariant& value) {
    CvxVariant v = value;
    ConvertValue(v);
    value_ = v;
    textStale_ = true;
    // Otherwise the next getter would convert the old template text over the new value.
    textPending_ = false;
}

// valueText_ is out of date only after a value was set or cleared. The text made from value_ is
// not stored here; EncodeProperties does that.
std::u16string CVXParameter::GetValueText() const {
    if (textStale_ && !textPending_) return value_.AsString();
    return valueText_;
}

// value_ keeps its former content until a getter resolves the text, so code in this class must
// call ResolvePendingText or ResolvedValue before relying on value_.
void CVXParameter::SetValueProp(const std::u16string& text) {
    valueText_ = text;
    textPending_ = true;
    textStale_ = false;
}

void CVXParameter::Assign(const CVXObject& other) {
    CVXObject::Assign(other);
    auto* p = dynamic_cast<const CVXParameter*>(&other);
    if (!p || p == this) return;
    // Value and text are both taken from the source without resolving it, so a pending source
    // stays pending.
    CvxVariant value = p->ResolvedValue();
    std::u16string text = p->GetValueText();
    Name = p->Name;
    Format = p->Format;
    DataType = p->DataType;
    value_ = value;
    valueText_ = text;
    // Both forms were copied in step, so nothing is left to convert or rebuild.
    textPending_ = textStale_ = false;
}

// The getters are not const because the first one after a load may convert the pending text and
// store the result.
bool CVXParameter::GetAsBoolean() {
    ResolvePendingText();
    return value_.AsBoolean();
}

int64_t CVXParameter::GetAsDateTime() {
    ResolvePendingText();
    return value_.AsDateTime();
}

double CVXParameter::GetAsFloat() {
    ResolvePendingText();
    return value_.AsFloat();
}

int32_t CVXParameter::GetAsInteger() {
    ResolvePendingText();
    return value_.AsInteger();
}

std::u16string CVXParameter::GetAsString() {
    ResolvePendingText();
    return value_.AsString();
}

// The setters wrap the argument in its own kind and leave the conversion to StoreValue: a boolean
// set on a vxptString parameter is held as text.
void CVXParameter::SetAsBoolean(bool value) {
    CvxVariant v;
    v.SetBoolean(value);
    StoreValue(v);
}

void CVXParameter::SetAsDateTime(int64_t value) {
    CvxVariant v;
    v.SetDateTime(value);
    StoreValue(v);
}

void CVXParameter::SetAsFloat(double value) {
    CvxVariant v;
    v.SetFloat(value);
    StoreValue(v);
}

void CVXParameter::SetAsInteger(int32_t value) {
    CvxVariant v;
    v.SetInteger(value);
    StoreValue(v);
}

// Null counts as the empty text. On a vxptBinary parameter the text is read as Base64, by way of
// ConvertValue.
void CVXParameter::SetAsString(const char16_t* text) {
    CvxVariant v;
    v.SetText(text ? text : u"");
    StoreValue(v);
}

// The reference is to the parameter's own value, so it shows later changes and must not outlive
// the parameter.
const CvxVariant& CVXParameter::GetValue() {
    ResolvePendingText();
    return value_;
}

void CVXParameter::SetValue(const CvxVariant& value) {
    StoreValue(value);
}

bool CVXParameter::IsNull() {
    ResolvePendingText();
    return value_.IsEmpty();
}

// Dropping the pending flag keeps an unconverted template text from coming back; the stale flag
// makes GetValueText use the empty value instead of valueText_.
void CVXParameter::Clear() {
    value_.Clear();
    textPending_ = false;
    textStale_ = true;
}

// Brings value_ in line after DataType has changed. Pending text needs nothing here, since it is
// converted to the current DataType on first use.
void CVXParameter::ConvertToDataType() {
    ConvertValue(value_);
}

// Loads only the formatter that suits the current DataType; an empty Format leaves the formatters
// as they are.
void CVXParameter::ApplyFormat() {
    if (Format.empty()) return;
    if (DataType == vxptDateTime) {
        formats_->dateTime.SetFormat(Format.c_str());
    } else if (DataType == vxptBoolean) {
        formats_->boolean.SetFormat(Format.c_str());
    } else {
        formats_->numeric.SetFormat(Format.c_str());
        formats_->numericParsed = true;
    }
}

bool CVXParameter::IsPlainNumber() const {
    return (DataType == vxptInteger || DataType == vxptFloat) && !formats_->numericParsed;
}

std::u16string CVXParameter::GetExcelFormatText() const {
    return formats_->numeric.GetExcelFormatText();
}

std::u16string CVXParameter::BuildDisplayText() {
    ResolvePendingText();
    // An empty value shows as empty text here, whereas BuildSqlValueText writes NULL for it.
    if (value_.IsEmpty()) return std::u16string();
    switch (DataType) {
        case vxptString:
        case vxptBinary:
            return value_.AsString();
        case vxptInteger:
            return formats_->numeric.Format(value_.AsInteger());
        case vxptFloat:
            return formats_->numeric.Format(value_.AsFloat());
        case vxptBoolean:
            return formats_->boolean.Format(value_.AsBoolean());
        // Takes the same data types as the default of ValueKindOf; the two must change together.
        default: {
            marvane::CmvDateTime dt;
            dt.SetValue(value_.AsDateTime());
            return formats_->dateTime.Format(dt);
        }
    }
}

std::u16string CVXParameter::DisplayText() {
    return marvane::RunGuarded("Parameter::DisplayText Read", std::u16string(),
                               [this] { return BuildDisplayText(); });
}

// `raw` matters for strings only and `hash` for dates only, where it picks # over ' as the
// delimiter. An empty value gives NULL without quotes, whatever the type and flags.
std::u16string CVXParameter::BuildSqlValueText(bool hash, bool raw) {
    ResolvePendingText();
    if (value_.IsEmpty()) return u"NULL";
    switch (DataType) {
        case vxptString: {
            std::u16string text = value_.AsString();
            if (raw) return text;
            std::u16string quoted = u"'";
            for (char16_t c : text) {
                // A quote inside an SQL string literal is written twice: O'Brien becomes
                // 'O''Brien'. With `raw` the text leaves with neither the doubling nor the outer
                // quotes.
                if (c == u'\'') quoted += u'\'';
                quoted += c;
            }
            return quoted + u'\'';
        }
        case vxptInteger:
            return formats_->numeric.Format(value_.AsInteger());
        case vxptFloat:
            return formats_->numeric.Format(value_.AsFloat());
        case vxptBoolean:
            return value_.AsBoolean() ? u"true" : u"false";
        case vxptBinary:
            return std::u16string();
        default: {
            marvane::CmvDateTime dt;
            dt.SetValue(value_.AsDateTime());
            const char16_t* delimiter = hash ? u"#" : u"'";
            return delimiter + dt.GetDefaultText() + delimiter;
        }
    }
}

// The boolean texts are joined only after all items are read, because DataType and the texts may
// come in any order. "Yes" and "No" replace Format by "Yes:No"; "Yes" alone gives "Yes:".
bool CVXParameter::DecodeProperties() {
    CvxPropertyDecoderDocBase& decoder = *GetPropertyDecoder();
    bool ok;
    {
        VXScopedObjectPush push(decoder, this, GetPropertyTable());
        ok = DecodeAtomItemsToEnd(decoder);
    }
    // Older templates give a boolean parameter's texts separately.
    if (ok && DataType == vxptBoolean && (!TrueText.empty() || !FalseText.empty()))
        Format = TrueText + u":" + FalseText;
    return ok;
}

void CVXParameter::EncodeProperties() {
    CvxPropertyEncoderBase& encoder = *GetPropertyEncoder();
    encoder.BeginObject();
    CVXObject::EncodeProperties();
    encoder.EncodeStringIfNotEmpty(u"Name", Name);
    // vxptString is left out, so a reader must take a missing DataType as vxptString.
    if (DataType != vxptString)
        encoder.EncodeEnum(u"DataType", kVXParameterDataTypeNames, DataType);
    encoder.EncodeStringIfNotEmpty(u"Format", Format);
    // Refreshes the stored text if a value was set since. Pending text is written as it stands,
    // without being converted, and stays pending.
    valueText_ = GetValueText();
    textStale_ = false;
    encoder.EncodeStringIfNotEmpty(u"Value", valueText_);
    encoder.EndObject();
}

const VXPropertyTable& CVXParameter::GetPropertyTable() {
    return PropertyTableOf<CVXParameter>();
}

void CVXParameter::InitPropertyTable() {
    VXPropertyTableBuilder<CVXParameter> b(PropertyTableOf<CVXParameter>());
    // Value goes through SetValueProp instead of into a field, so decoding just stores the text
    // and marks it pending.
    b.Parent<CVXObject>(CVXObject::GetPropertyTable())
        .Text<&CVXParameter::Name>(u"Name")
        .Text<&CVXParameter::Format>(u"Format")
        .Enum<&CVXParameter::DataType>(u"DataType", kVXParameterDataTypeNames)
        .Text<&CVXParameter::TrueText>(u"TrueText")
        .Text<&CVXParameter::FalseText>(u"FalseText")
        .TextSetter<&CVXParameter::SetValueProp>(u"Value");
}

// ---- Parameters -------------------------------------------------------------------------------

CVXParameters::CVXParameters(CVXReport* report) : CVXObjects(report), report_(report) {}

CVXParameters::~CVXParameters() {
    // Needed here because the base destructor clears the list without telling the report.
    RemoveAll();
}

const std::u16string* CVXParameters::ItemNameOf(const CVXObject& item) const {
    // The cast holds as long as Append, which makes a CVXParameter, is what fills the list.
    return &static_cast<const CVXParameter&>(item).Name;
}

CVXParameter* CVXParameters::Append() {
    return static_cast<CVXParameter*>(AppendItem(std::make_unique<CVXParameter>(report_)));
}

CVXParameter* CVXParameters::Add() {
    return marvane::RunGuarded("Parameters::Add", static_cast<CVXParameter*>(nullptr),
                               [this] { return Append(); });
}

void CVXParameters::EncodeProperties() {
    // An empty collection writes no Parameter key at all.
    if (items_.empty()) return;
    CvxPropertyEncoderBase& encoder = *report_->GetPropertyEncoder();
    encoder.BeginArrayProp(u"Parameter");
    for (const auto& p : items_) static_cast<CVXParameter&>(*p).EncodeProperties();
    encoder.EndArray();
}

// Expects the decoder to stand inside the array. Each item start appends a parameter that reads
// itself; anything else must be the array's end. A failed item or input that runs out gives false,
// and the parameters appended so far stay in the list.
bool CVXParameters::DecodeProperties(CvxPropertyDecoderDocBase& decoder) {
    while (decoder.Next()) {
        if (decoder.IsItemBegin()) {
            if (!Append()->DecodeProperties()) return false;
            continue;
        }
        return decoder.IsEnd();
    }
    return false;
}

}  // namespace vexil
