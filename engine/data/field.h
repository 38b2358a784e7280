// The fields of a recordset: a field describes one column (name, database name, type, display
// format, trimming, display-text script) and holds the value of the current record in a typed
// value helper, one helper class per field type. All reading and writing of values goes through
// the helper: conversions to and from every other type, the display text, the raw bytes that the
// record store packs, and the saved copy that sorting, grouping and nested appends use.
//
// Failures: value setters of the object model run CheckEditable first, which throws CvxException
// (language text 26506 outside append and edit, 26505 for binary fields while editing). Type
// changes while the recordset holds records are refused with a precondition failure (26532).
// Conversions never fail: unparsable texts give 0, make a DateTime null or a Boolean true.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/model/report/object.h"
#include "engine/model/values/variant.h"

namespace vexil::platform {
class LocaleInfo;
}

namespace vexil {

class CVXField;
class CVXRecordset;
class CVXBinaryObject;

// Field types (the names of the template: "String" ... "Binary").
enum VXFieldTypeCode : int32_t {
    kFieldString = 1,
    kFieldInteger = 2,
    kFieldFloat = 3,
    kFieldCurrency = 4,
    kFieldBoolean = 5,
    kFieldDateTime = 6,
    kFieldBinary = 7,
};

// The typed value helper of a field: the value of the current record and its saved copy.
// "Null" below is the owning field's null flag, which the setters clear (String and Binary make
// the field null when the value they get is empty).
class CvxBaseFieldHelper {
public:
    explicit CvxBaseFieldHelper(CVXField* field) : field_(field) {}
    virtual ~CvxBaseFieldHelper();
    CvxBaseFieldHelper(const CvxBaseFieldHelper&) = delete;
    CvxBaseFieldHelper& operator=(const CvxBaseFieldHelper&) = delete;

    // The value as a tagged value of the type's kind (Binary: a copy of the bytes).
    virtual CvxVariant GetValue() const = 0;
    virtual void SetValue(const CvxVariant& value) = 0;
    virtual bool GetAsBoolean() const = 0;
    virtual void SetAsBoolean(bool value) = 0;
    virtual int64_t GetAsCurrency() const = 0;  // the amount times 10,000
    virtual void SetAsCurrency(int64_t value) = 0;
    virtual int64_t GetAsDateTime() const = 0;  // seconds since 0000-01-01
    virtual void SetAsDateTime(int64_t value) = 0;
    virtual int32_t GetAsInteger() const = 0;
    virtual void SetAsInteger(int32_t value) = 0;
    virtual double GetAsFloat() const = 0;
    virtual void SetAsFloat(double value) = 0;
    virtual std::u16string GetAsString() const = 0;
    // The same into `out`, reusing its room (the String helper copies without allocating once
    // `out` has grown to the text).
    virtual void GetAsString(std::u16string& out) const { out = GetAsString(); }
    virtual void SetAsString(const std::u16string& text) = 0;
    // Parses the owning field's Format into the helper's format object.
    virtual void ApplyFormat() = 0;
    // The value formatted for display with `locale`; null: the process's settings, read only by
    // the types whose texts depend on them.
    virtual std::u16string FormatDisplayText(const platform::LocaleInfo* locale) = 0;
    // The same into `out`, reusing its room where the type can (String and the numbers).
    virtual void FormatDisplayTextInto(const platform::LocaleInfo* locale, std::u16string& out) {
        out = FormatDisplayText(locale);
    }
    // The raw value bytes (String: UTF-16 units; Binary: the bytes) and their count. A type of
    // fixed width keeps its bytes at one address for the helper's life (the record store copies
    // from there without asking again).
    virtual const void* GetRawData(int32_t& size) const = 0;
    // Reads the value from stored bytes (length prefix included for String and Binary); returns
    // the bytes consumed. Leaves the null flag alone.
    virtual int32_t SetRawData(const uint8_t* bytes) = 0;
    // Copies the value of a helper of the same type.
    virtual void CopyValueFrom(const CvxBaseFieldHelper& other) = 0;
    // The stored width of a fixed-width type; 0 for String and Binary.
    virtual int32_t GetFixedWidth() const = 0;
    virtual void SaveValue() = 0;
    // Three-way comparison of the value with the saved value: a strict weak order (strings by
    // the locale collation, then by code units, case-folded when not case-sensitive).
    virtual int CompareWithSaved(bool caseSensitive) const = 0;
    bool IsAboveSavedValue(bool caseSensitive) const { return CompareWithSaved(caseSensitive) > 0; }
    virtual bool EqualsSavedValue(bool caseSensitive) const = 0;
    virtual void RestoreSavedValue() = 0;
    virtual bool DiffersFromSavedValue() const = 0;
    // Equality with another helper: the same type compares values, another type is converted
    // by the other helper's getter of this helper's type.
    virtual bool EqualValues(const CvxBaseFieldHelper& other) const = 0;
    virtual double GetAsNumber() const = 0;
    virtual std::u16string GetExcelFormatText() const = 0;
    virtual int32_t GetDisplayDataType() const = 0;
    virtual void SetNull() = 0;
    // Binary values and long texts read from a record store point into its bytes; this makes the
    // value an own copy before the store moves or frees its bytes. Nothing for other values.
    virtual void DetachFromStore() {}
    // Sets the text from `text`, which may be left empty: the String helper takes its buffer
    // instead of copying it. Others set it as SetAsString does.
    virtual void TakeString(std::u16string& text) { SetAsString(text); }
    // A long text the helper holds itself moves into `to` (which the caller keeps at a fixed
    // address) and the helper reads it from there, as from a store's bytes. False, `to` left
    // alone, for every other value.
    virtual bool HandLongTextTo(std::u16string& /*to*/) { return false; }
    // The reverse, when the store goes: a helper that reads its value from `from` takes the
    // text itself (`from` is left empty). False, `from` left alone, for every other value.
    virtual bool TakeBackKeptText(std::u16string& /*from*/) { return false; }

    CVXField* GetField() const { return field_; }

protected:
    void ClearNull();
    void MakeNull();
    CVXField* field_;
};

class CVXField : public CVXObject {
public:
    // A new field is a null String field; the parent is its recordset.
    explicit CVXField(CVXRecordset* recordset);
    ~CVXField() override;

    // Copies Name, DBFieldName, Format, FieldType, RTrimBlankChars and GetDisplayTextScript.
    void Assign(const CVXObject& other) override;
    std::u16string GetName() const override { return Name; }
    const char16_t* GetTypeName() const override { return u"Field"; }
    bool DecodeProperties() override;
    // An unnamed object: "Name", "Type", "Format", "GetDisplayTextScript", "RTrimBlankChars",
    // "DBFieldName" (when it differs from Name; never empty).
    void EncodeProperties() override;
    static const VXPropertyTable& GetPropertyTable();
    static void InitPropertyTable();

    CVXRecordset* GetRecordset() const { return recordset_; }
    CvxBaseFieldHelper* GetHelper() const { return helper_.get(); }

    // ---- Description
    int32_t GetFieldType() const { return FieldType; }
    // Re-creates the helper for a new type; refused (26532) while the recordset holds records.
    // Guarded, "Field::FieldType Write".
    void SetFieldType(int32_t type);
    // Stores the format and parses it into the helper.
    void SetFormat(const std::u16string& format);
    // Creates the helper of the type, runs its ApplyFormat and replaces the old one.
    void CreateTypeHelper(int32_t type);
    void ApplyFieldType() { CreateTypeHelper(FieldType); }
    // DBFieldName, or Name when it is empty.
    const std::u16string& GetDataName() const { return DBFieldName.empty() ? Name : DBFieldName; }
    // The object model's DBFieldName write: the field's own name (compared exactly) stores the
    // empty text, so that the database name follows Name again; null counts as empty.
    void SetDBFieldName(const char16_t* name);

    // ---- Null state
    bool IsNull() const { return isNull_; }
    void SetNullFlag(bool isNull) { isNull_ = isNull; }
    // Makes the field null (the helper's SetNull), without a check.
    void Clear();
    void SaveNullState() { savedNull_ = isNull_; }
    void RestoreNullState() { isNull_ = savedNull_; }
    // The null state or the value differs from the saved one.
    bool IsChangedFromSaved() const;

    // ---- Values of the object model. Getters give false, 0 or the empty text for a null field;
    // setters run CheckEditable.
    bool GetAsBoolean() const { return !isNull_ && helper_->GetAsBoolean(); }
    int64_t GetAsCurrency() const { return isNull_ ? 0 : helper_->GetAsCurrency(); }
    int64_t GetAsDateTime() const { return isNull_ ? 0 : helper_->GetAsDateTime(); }
    int32_t GetAsInteger() const { return isNull_ ? 0 : helper_->GetAsInteger(); }
    double GetAsFloat() const { return isNull_ ? 0 : helper_->GetAsFloat(); }
    std::u16string GetAsString() const;
    // The same into `out`, reusing its room.
    void GetAsString(std::u16string& out) const;
    void SetAsBoolean(bool value);
    void SetAsCurrency(int64_t value);
    void SetAsDateTime(int64_t value);
    void SetAsInteger(int32_t value);
    void SetAsFloat(double value);
    // A null or empty text makes the field null.
    void SetAsString(const char16_t* text);
    // The text up to its first NUL, as the form above reads it; without copying it first.
    void SetAsString(const std::u16string& text);
    // The same, taking the text's buffer where the field holds texts (`text` is left with
    // unspecified contents): a long value read from data is not copied.
    void TakeString(std::u16string& text);
    // For a load that writes records itself, on any thread: the field's type when what
    // TakeString leaves while a record is appended derives from the text alone (String, Integer,
    // Float), else 0.
    int32_t PlainTextType() const;
    // What TakeString(text) leaves in a field of PlainTextType `type` while a record is appended:
    // false for null; else the value's bytes at `fixed` (Integer 4, Float 8) or, for String, the
    // text to store in `value` (a part of `text`). `rtrim` is the field's RTrimBlankChars. Reads
    // nothing but its arguments.
    static bool PlainTextValue(int32_t type, bool rtrim, std::u16string_view text, uint8_t* fixed,
                               std::u16string_view& value);
    // The value as a tagged value (empty for a null field).
    CvxVariant GetValue() const;
    // An empty value makes the field null.
    void SetValue(const CvxVariant& value);
    // A null source makes this field null; another type converts through tagged values.
    void CopyValueFrom(const CVXField& other);
    // Without editability check (the cross table fills generated fields this way).
    void SetAsDateTimeValue(int64_t value);
    // Binary fields: the bytes and their count; null and 0 otherwise.
    const void* GetDataBuffer() const;
    int32_t GetDataSize() const;
    // Binary fields only (nothing for other types): the bytes become the value; the field is
    // null when no bytes result. False after a reported failure ("Field::LoadFromMemory").
    bool LoadFromMemory(const void* bytes, int32_t count);
    bool LoadFromBinary(const CVXBinaryObject* binary);
    // The bytes of a file or a web address ("Field::LoadFromFile").
    bool LoadFromFile(const char16_t* location);

    // Throws unless the recordset is appending or editing (and, while editing, the field is not
    // Binary).
    void CheckEditable() const;

    // ---- Display text
    // The GetDisplayText event first (not from inside it); then the text it set, the empty text
    // for a null field, or the formatted value. Failures are thrown.
    std::u16string BuildDisplayText(const platform::LocaleInfo& locale);
    std::u16string BuildDisplayText();
    // BuildDisplayText (process settings) into `out`, reusing its room.
    void BuildDisplayTextInto(std::u16string& out) { BuildDisplayTextIn(nullptr, out); }
    // BuildDisplayText with the process locale; the empty text after a reported failure
    // ("Field::DisplayText Read").
    std::u16string GetDisplayText();
    // Gives the display text from inside the event.
    void SetDisplayText(const std::u16string& text);

    // ---- Template properties
    std::u16string Name;
    std::u16string Format;
    int32_t FieldType = kFieldString;
    bool RTrimBlankChars = false;
    std::u16string GetDisplayTextScript;
    std::u16string DBFieldName;
    std::u16string DisplayText;

private:
    void SetTypeProp(int32_t type);
    // BuildDisplayText; a null `locale` formats with the current process settings.
    std::u16string BuildDisplayTextIn(const platform::LocaleInfo* locale);
    void BuildDisplayTextIn(const platform::LocaleInfo* locale, std::u16string& out);
    CVXRecordset* recordset_;
    bool isNull_ = true;
    bool savedNull_ = true;
    bool inDisplayTextEvent_ = false;
    bool displayTextSet_ = false;
    std::unique_ptr<CvxBaseFieldHelper> helper_;
    std::u16string textScratch_;
};

// The field collection of a recordset; it owns its fields.
class CVXFields : public CVXObjects {
public:
    explicit CVXFields(CVXRecordset* recordset);
    ~CVXFields() override;
    const std::u16string* ItemNameOf(const CVXObject& item) const override;

    int32_t Count() const { return GetCount(); }
    // 1-based; null outside 1..Count.
    CVXField* Item(int32_t index) const { return static_cast<CVXField*>(ItemAt(index)); }
    // 0-based, unchecked.
    CVXField* GetAt(int32_t index) const { return static_cast<CVXField*>(items_[index].get()); }
    CVXField* FindField(const char16_t* name) const {
        return static_cast<CVXField*>(FindByName(name));
    }
    // Appends a null String field.
    CVXField* NewField();
    // NewField; null after a reported failure ("Fields::Add"), and refused while the recordset
    // holds records (their layout follows the fields).
    CVXField* Add();
    CVXRecordset* GetRecordset() const { return recordset_; }

protected:
    // Fields also stay while the recordset holds records.
    bool RefuseItemRemoval(const char* task) const override;

private:
    CVXRecordset* recordset_;
};

// Creates the helper of a field type (types outside 1 to 6 get the Binary helper).
std::unique_ptr<CvxBaseFieldHelper> CreateFieldHelper(int32_t type, CVXField* field);

// Loads the field's current value into the binary object (BinaryObject::LoadFromField: the
// bytes of a binary field, the text of any other); false for a null field or binary object.
bool LoadBinaryFromField(CVXBinaryObject* binary, const CVXField* field);

}  // namespace vexil
