// The tagged value: one typed value (text, integer, double, currency, date-time, boolean or a
// block of bytes) that owns its payload and converts itself to any other kind on demand. Report
// parameters hold one; fields, data loaders and script bindings exchange them.
//
// Readers never throw and never change the value. Conversions to and from an automation
// VARIANT belong to the automation layer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace marvane {
class CmvMemory;
}

namespace vexil {

// Conversions of doubles to integers shared by values and fields: rounding goes half away from
// zero by magnitude (2.5 gives 3, -2.5 gives -3), truncation toward zero; both saturate at the
// ends of the target range, and not-a-number gives 0.
int32_t RoundToInt32(double x);
int64_t RoundToInt64(double x);
int32_t TruncToInt32(double x);
int64_t TruncToInt64(double x);

// Bytes as Base64 text with a line break ("\r\n") after every 76 characters.
std::u16string BinaryToBase64Text(const void* bytes, int32_t count);

class CvxVariant {
public:
    enum Kind : int32_t {
        kEmpty = 0,
        kText = 1,
        kInteger = 2,
        kFloat = 3,
        kCurrency = 4,  // the amount times 10000
        kDateTime = 5,  // a date-time value (seconds since 0000-01-01)
        kBoolean = 6,
        kBinary = 7,
    };

    CvxVariant();
    CvxVariant(const CvxVariant& other);
    CvxVariant& operator=(const CvxVariant& other);
    ~CvxVariant();

    int32_t GetKind() const { return kind_; }
    bool IsEmpty() const { return kind_ == kEmpty; }

    void Clear();
    // Deep copy; assigning a value to itself leaves it unchanged.
    void Assign(const CvxVariant& other);

    void SetText(std::u16string text);
    void SetInteger(int32_t value);
    void SetFloat(double value);
    void SetCurrency(int64_t amountTimes10000);
    void SetDateTime(int64_t value);
    void SetBoolean(bool value);
    // A copy of the bytes; null bytes or a count of 0 or less leave the value empty.
    void SetBinary(const void* bytes, int32_t count);

    bool AsBoolean() const;
    int32_t AsInteger() const;
    double AsFloat() const;
    int64_t AsCurrency() const;
    // -1 when the value has no date-time reading.
    int64_t AsDateTime() const;
    std::u16string AsString() const;

    // Converts in place; nothing when the value already has the kind. A date-time conversion
    // that gives a negative value, and a conversion to binary, empty or an unknown kind, leave
    // the value empty.
    void ChangeType(int32_t kind);

    // The payloads of kinds 1 and 7 (empty text / null for other kinds).
    const std::u16string& GetText() const;
    const marvane::CmvMemory* GetBinary() const { return binary_.get(); }

private:
    int32_t kind_ = kEmpty;
    union {
        int32_t integer_;
        double float_;
        int64_t int64_;  // currency and date-time
        bool boolean_;
    };
    std::u16string text_;
    std::unique_ptr<marvane::CmvMemory> binary_;
};

}  // namespace vexil
