// Report parameters: named, typed values that the application or a script sets before a run and
// that the report reads while it runs (texts, expressions, group logic and database queries).
// Saved in the template as the "Parameter" array.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/model/report/object.h"
#include "engine/model/values/variant.h"

namespace vexil {

class CVXReport;
class CvxPropertyDecoderDocBase;

class CVXParameter : public CVXObject {
public:
    explicit CVXParameter(CVXReport* report);
    ~CVXParameter() override;

    // Copies Tag, Lock, Name, Format, DataType, the value and its text (not TrueText and
    // FalseText); pending and stale states of the other are resolved in the copy.
    void Assign(const CVXObject& other) override;
    std::u16string GetName() const override { return Name; }
    const char16_t* GetTypeName() const override { return u"Parameter"; }
    // Reads the parameter object whose opening the decoder has just met.
    bool DecodeProperties() override;
    // Writes an element of the "Parameter" array: the object-base keys, "Name", "DataType" when
    // not String, "Format", and "Value" (regenerated from a changed value) when not empty.
    void EncodeProperties() override;

    // ---- The value. Getters first convert a value text read from a template.
    bool GetAsBoolean();
    int64_t GetAsDateTime();
    double GetAsFloat();
    int32_t GetAsInteger();
    // Empty for a null value.
    std::u16string GetAsString();
    // Each setter stores a value of its kind and converts it to the kind of DataType.
    void SetAsBoolean(bool value);
    void SetAsDateTime(int64_t value);
    void SetAsFloat(double value);
    void SetAsInteger(int32_t value);
    void SetAsString(const char16_t* text);
    const CvxVariant& GetValue();
    void SetValue(const CvxVariant& value);
    bool IsNull();
    // Empties the value.
    void Clear();

    // The value as display text, formatted by the format of DataType; empty on failure
    // ("Parameter::DisplayText Read").
    std::u16string DisplayText();
    std::u16string BuildDisplayText();
    // The value as query text: "NULL" for a null value, texts quoted with every quote doubled
    // (unchanged with `raw`), numbers formatted, "true"/"false", date-times between "#" (with
    // `hash`) or quotes, and nothing for binary values.
    std::u16string BuildSqlValueText(bool hash, bool raw);
    // Parses Format into the display format of DataType; nothing when Format is empty.
    void ApplyFormat();
    // DataType is Integer or Float and no numeric format has been parsed.
    bool IsPlainNumber() const;
    // The parsed numeric format as a spreadsheet number format.
    std::u16string GetExcelFormatText() const;
    // Converts a non-null value to the kind of DataType.
    void ConvertToDataType();

    // The value text as it is read from or will be written to a template (regenerated from the
    // value when the value changed since).
    std::u16string GetValueText() const;
    // "Value" of the template: stored as text, converted on first use.
    void SetValueProp(const std::u16string& text);

    static const VXPropertyTable& GetPropertyTable();
    static void InitPropertyTable();

    // The value kind (CvxVariant::Kind) of a parameter data type.
    static int32_t ValueKindOf(int32_t dataType);

    std::u16string Name;
    int32_t DataType = 1;  // a parameter data type value; stored as given
    std::u16string Format;
    // Texts of older templates; the reader turns them into Format.
    std::u16string TrueText;
    std::u16string FalseText;

private:
    void ResolvePendingText();
    // The value the pending text stands for (the value itself when nothing is pending).
    CvxVariant ResolvedValue() const;
    // The value stored by a setter, converted to the kind of DataType.
    void StoreValue(const CvxVariant& value);
    // Converts `value` in place to the kind of DataType.
    void ConvertValue(CvxVariant& value) const;

    CvxVariant value_;
    bool textPending_ = false;
    bool textStale_ = false;
    std::u16string valueText_;
    // The display formats last parsed by ApplyFormat (defaults until then).
    struct Formats;
    std::unique_ptr<Formats> formats_;
};

// The report's ordered parameters, addressed from 1 at the public interface.
class CVXParameters : public CVXObjects {
public:
    explicit CVXParameters(CVXReport* report);
    ~CVXParameters() override;

    const std::u16string* ItemNameOf(const CVXObject& item) const override;

    int32_t Count() const { return GetCount(); }
    // 1-based; null outside 1..Count.
    CVXParameter* ItemAt(int32_t index) const {
        return static_cast<CVXParameter*>(CVXObjects::ItemAt(index));
    }
    CVXParameter* Item(int32_t index) const { return ItemAt(index); }
    // 0-based.
    CVXParameter* GetAt(int32_t index) const { return ItemAt(index + 1); }
    CVXParameter* FindByName(const char16_t* name) const { return ItemAt(IndexByName(name)); }
    void Clear() { RemoveAll(); }

    // Appends a new parameter; null after a reported failure ("Parameters::Add").
    CVXParameter* Add();
    // The same append; failures go to the caller.
    CVXParameter* Append();

    // Reads the "Parameter" array whose opening the decoder has just met: one parameter per
    // unnamed object.
    bool DecodeProperties(CvxPropertyDecoderDocBase& decoder);
    // Writes the "Parameter" array through the report's encoder; nothing without parameters.
    void EncodeProperties();

    CVXReport* GetOwner() const { return report_; }

private:
    CVXReport* report_;
};

}  // namespace vexil
