// Column value setters: a loader that delivers database or data-provider columns by type hands
// each value to a setter without knowing what it feeds: a field of the recordset being filled,
// or the report's parameter or control named like the column (CVXReport::SetNamedValue).
//
// Failures: field setters outside append and edit state throw from CVXField::CheckEditable
// (26506, 26505); a loader runs inside the recordset's append state, so this does not occur while
// loading. Names that match nothing are not an error.
#pragma once

#include <cstdint>
#include <string>

namespace vexil {

class CVXField;
class CVXReport;
class CvxVariant;

class CvxOledbColumnValueSetter {
public:
    virtual ~CvxOledbColumnValueSetter();
    // Null or empty text: a field becomes null, the report gets an empty text.
    virtual void SetString(const char16_t* text) = 0;
    virtual void SetInteger(int32_t value) = 0;
    virtual void SetFloat(double value) = 0;
    virtual void SetCurrency(int64_t amountTimes10000) = 0;
    virtual void SetBoolean(uint8_t value) = 0;
    virtual void SetVariant(const CvxVariant* value) = 0;
    virtual void SetBinary(const uint8_t* bytes, int32_t count) = 0;
    // A date-time value (seconds since 0000-01-01).
    virtual void SetDateTime(int64_t value) = 0;
    // An OLE automation date, to whole seconds.
    void SetOleDate(double oleDate);
};

class CvxOledbColumnValueSetterForRecordset : public CvxOledbColumnValueSetter {
public:
    explicit CvxOledbColumnValueSetterForRecordset(CVXField* field) : field_(field) {}
    void SetString(const char16_t* text) override;
    void SetInteger(int32_t value) override;
    void SetFloat(double value) override;
    void SetCurrency(int64_t amountTimes10000) override;
    void SetBoolean(uint8_t value) override;
    void SetVariant(const CvxVariant* value) override;
    void SetBinary(const uint8_t* bytes, int32_t count) override;
    void SetDateTime(int64_t value) override;

private:
    CVXField* field_;
};

// "Main" is the report itself: the column name is the name of its parameter or control.
class CvxOledbColumnValueSetterForMain : public CvxOledbColumnValueSetter {
public:
    CvxOledbColumnValueSetterForMain(std::u16string columnName, CVXReport* report)
        : columnName_(std::move(columnName)), report_(report) {}
    void SetString(const char16_t* text) override;
    void SetInteger(int32_t value) override;
    void SetFloat(double value) override;
    void SetCurrency(int64_t amountTimes10000) override;
    void SetBoolean(uint8_t value) override;
    void SetVariant(const CvxVariant* value) override;
    void SetBinary(const uint8_t* bytes, int32_t count) override;
    void SetDateTime(int64_t value) override;

private:
    void Send(const CvxVariant& value);
    std::u16string columnName_;
    CVXReport* report_;
};

}  // namespace vexil
