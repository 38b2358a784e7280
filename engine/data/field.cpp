/*
 * Holds a field's current value in a form fitted to its type, converts it to and from the other
 * types and turns it into display text. CVXField keeps the settings and the null flag and hands
 * the work to one helper object, replaced when the type changes; the helpers report null and not
 * null back through the field. Values arrive either from setters, after CheckEditable, or as raw
 * record bytes, which the text and binary helpers leave in the record store until DetachFromStore
 * or a need for the text makes an own copy. Beside the current value a helper parks one saved
 * value for comparing and restoring. SetFieldType, Add and item removal are refused while the
 * recordset has a store, so the fields are set up before records exist.
 */
#include "engine/data/field.h"

#include <cmath>
#include <cstring>
#include <string_view>
#include <type_traits>

#include "core/datetime.h"
#include "core/encodings.h"
#include "core/exceptions.h"
#include "core/format.h"
#include "core/numerals.h"
#include "core/report.h"
#include "core/strings.h"
#include "engine/data/recordset.h"
#include "engine/data/recordstore.h"
#include "engine/data/textdata.h"
#include "engine/model/report/binaryio.h"
#include "engine/model/values/enumnames.h"
#include "engine/model/report/report.h"
#include "engine/model/template/decoder.h"
#include "engine/model/template/encoder.h"
#include "engine/model/template/proptable.h"
#include "engine/model/values/values.h"
#include "engine/model/values/valuetexts.h"
#include "platform/locale.h"

namespace vexil {

using marvane::CmvMemory;

namespace {

// The message numbers CheckEditable throws: the first when the recordset takes no values now, the
// second when the field's type cannot be edited.
constexpr int kTextNotEditing = 26506;
constexpr int kTextBinaryNotEditable = 26505;

// Date-times are held as whole seconds, while the numeric conversions work in days with a
// fraction: 43200 seconds more are 0.5 days more.
double OleDays(int64_t seconds) {
    return marvane::DateTimeValueToOleDate(seconds);
}

std::u16string DateTimeText(int64_t seconds) {
    marvane::CmvDateTime dt;
    dt.SetValue(seconds);
    return dt.ToText();
}

// Currency amounts are integers in ten-thousandths, so 12345 stands for 1.2345. A double holds
// integers exactly up to 2^53, so larger amounts may lose their last digits here.
double CurrencyToDouble(int64_t amount) {
    return static_cast<double>(amount) / 10000;
}

// Three-way comparison of two texts: the locale collation first, then the code units (folded
// when not case-sensitive), so that texts the collation calls equal still have an order.
int CompareTexts(const std::u16string& a, const std::u16string& b, bool caseSensitive) {
    int r = caseSensitive ? marvane::StrCompareLocale(a.c_str(), b.c_str())
                          : marvane::StrCompareLocaleNoCase(a.c_str(), b.c_str());
    if (r != 0) return r < 0 ? -1 : 1;
    r = caseSensitive ? a.compare(b) : marvane::StringCompareNoCase(a, b);
    // The library comparisons promise just a sign, so the result is brought to -1, 0 or 1 as in
    // the other comparisons here.
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

// Built on "<" alone, so two values that cannot be ordered come out as equal. That is why doubles,
// which may be not-a-number, go through CompareDoubles instead.
template <class T>
int Compare3(const T& a, const T& b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

// Doubles in a total order: not-a-number below every number.
int CompareDoubles(double a, double b) {
    bool na = std::isnan(a), nb = std::isnan(b);
    // Two not-a-numbers count as equal, which a plain comparison would deny: NaN with NaN gives 0,
    // NaN with 5 gives -1 and 5 with NaN gives 1.
    if (na || nb) return na == nb ? 0 : (na ? -1 : 1);
    return Compare3(a, b);
}

// A null locale stands for the current settings. The result is a reference, so a locale passed in
// must stay alive while it is used.
const platform::LocaleInfo& LocaleOrCurrent(const platform::LocaleInfo* locale) {
    return locale ? *locale : marvane::CurrentLocaleSettings();
}

// ---- Fixed-width helpers ----------------------------------------------------------------------

template <class T>
class CvxFieldHelperImpl : public CvxBaseFieldHelper {
public:
    using CvxBaseFieldHelper::CvxBaseFieldHelper;
    // Gives the address of the member itself, so the pointer shows later changes and ends with the
    // helper. The bytes say nothing about null; that has to be kept beside them.
    const void* GetRawData(int32_t& size) const override {
        size = sizeof(T);
        return &value_;
    }
    int32_t SetRawData(const uint8_t* bytes) override {
        // Copied byte by byte because the record's bytes may lie at an address not aligned for T.
        // The null flag is left as it was, so the caller has to settle it.
        std::memcpy(&value_, bytes, sizeof(T));
        return sizeof(T);
    }
    int32_t GetFixedWidth() const override { return sizeof(T); }
    // The cast is unchecked: `other` must be a helper of the same T. CVXField::CopyValueFrom sees
    // to that by comparing the field types first.
    void CopyValueFrom(const CvxBaseFieldHelper& other) override {
        value_ = static_cast<const CvxFieldHelperImpl&>(other).value_;
        ClearNull();
    }
    // Parking and restoring move the value but not the null flag; the field has its own saved
    // flag, which IsChangedFromSaved reads together with DiffersFromSavedValue.
    void SaveValue() override { saved_ = value_; }
    void RestoreSavedValue() override { value_ = saved_; }
    bool DiffersFromSavedValue() const override { return !(value_ == saved_); }
    // Goes through the virtual CompareWithSaved, so a helper that changes its order changes this
    // equality with it.
    bool EqualsSavedValue(bool) const override { return CompareWithSaved(true) == 0; }
    // The value is reset before the flag is set, so the raw bytes of a field made null here are
    // those of a zero, not of the value before.
    void SetNull() override {
        value_ = T();
        MakeNull();
    }
    T Get() const { return value_; }
    void Set(T v) {
        value_ = v;
        ClearNull();
    }

protected:
    T value_ = T();
    T saved_ = T();
};

class CvxBooleanFieldHelper final : public CvxFieldHelperImpl<bool> {
public:
    using CvxFieldHelperImpl::CvxFieldHelperImpl;
    CvxVariant GetValue() const override {
        CvxVariant v;
        v.SetBoolean(value_);
        return v;
    }
    void SetValue(const CvxVariant& v) override { Set(v.AsBoolean()); }
    bool GetAsBoolean() const override { return value_; }
    void SetAsBoolean(bool v) override { Set(v); }
    int64_t GetAsCurrency() const override { return 0; }
    void SetAsCurrency(int64_t v) override { Set(v != 0); }
    int64_t GetAsDateTime() const override { return value_ ? 1 : 0; }
    void SetAsDateTime(int64_t v) override { Set(v != 0); }
    int32_t GetAsInteger() const override { return value_ ? 1 : 0; }
    void SetAsInteger(int32_t v) override { Set(v != 0); }
    double GetAsFloat() const override { return value_ ? 1 : 0; }
    void SetAsFloat(double v) override { Set(v != 0); }
    std::u16string GetAsString() const override { return value_ ? u"1" : u"0"; }
    // The order of the tests decides. The format's own true text comes first, so with a true text
    // of "0" the text "0" gives true. Otherwise the false words, an empty text and "0" give false,
    // and whatever is left gives true: "2" and "abc" are both true.
    void SetAsString(const std::u16string& t) override {
        const char16_t* s = t.c_str();
        if (marvane::StrEqualNoCase(s, format_.trueText().c_str()) ||
            marvane::StrEqualAsciiNoCase(s, "true") || marvane::StrEqualAsciiNoCase(s, "T")) {
            Set(true);
        } else if (marvane::StrEqualNoCase(s, format_.falseText().c_str()) ||
                   marvane::StrEqualAsciiNoCase(s, "false") ||
                   marvane::StrEqualAsciiNoCase(s, "F") || t.empty() || t == u"0") {
            Set(false);
        } else {
            Set(true);
        }
    }
    void ApplyFormat() override { format_.SetFormat(GetField()->Format.c_str()); }
    std::u16string FormatDisplayText(const platform::LocaleInfo*) override {
        return format_.Format(value_);
    }
    int CompareWithSaved(bool) const override { return Compare3(value_, saved_); }
    bool EqualValues(const CvxBaseFieldHelper& other) const override {
        return value_ == other.GetAsBoolean();
    }
    double GetAsNumber() const override { return value_ ? 1 : 0; }
    std::u16string GetExcelFormatText() const override { return std::u16string(); }
    int32_t GetDisplayDataType() const override { return kFieldBoolean; }
    // Replaces the inherited copy: a stored byte other than 0 and 1 is no valid bool, so each
    // nonzero byte is turned into true.
    int32_t SetRawData(const uint8_t* bytes) override {
        value_ = bytes[0] != 0;
        return 1;
    }

private:
    marvane::BooleanFormat format_;
};

class CvxCurrencyFieldHelper final : public CvxFieldHelperImpl<int64_t> {
public:
    using CvxFieldHelperImpl::CvxFieldHelperImpl;
    CvxVariant GetValue() const override {
        CvxVariant v;
        v.SetCurrency(value_);
        return v;
    }
    void SetValue(const CvxVariant& v) override { Set(v.AsCurrency()); }
    bool GetAsBoolean() const override { return value_ != 0; }
    void SetAsBoolean(bool v) override { Set(v ? 10000 : 0); }
    int64_t GetAsCurrency() const override { return value_; }
    void SetAsCurrency(int64_t v) override { Set(v); }
    // The amount is read as a number of days: 15000 is 1.5, one and a half days on the OLE date
    // scale.
    int64_t GetAsDateTime() const override {
        return marvane::OleDateToDateTimeValue(CurrencyToDouble(value_));
    }
    // One unit is a ten-thousandth of a day, 8.64 seconds, so a date-time that passes through
    // currency comes back near its second, not necessarily on it.
    void SetAsDateTime(int64_t v) override { Set(RoundToInt64(OleDays(v) * 10000)); }
    // Rounded, whereas the Integer and Float helpers truncate: an amount of 27000 is 2.7 and gives
    // 3 here, but 2 when set into an Integer field.
    int32_t GetAsInteger() const override { return RoundToInt32(CurrencyToDouble(value_)); }
    void SetAsInteger(int32_t v) override { Set(static_cast<int64_t>(v) * 10000); }
    double GetAsFloat() const override { return CurrencyToDouble(value_); }
    // Rounded and not cut, because a decimal fraction is seldom exact in a double and a product
    // just below the wanted integer would otherwise lose one unit.
    void SetAsFloat(double v) override { Set(RoundToInt64(v * 10000)); }
    std::u16string GetAsString() const override {
        return marvane::DoubleToFixedString(CurrencyToDouble(value_));
    }
    void SetAsString(const std::u16string& t) override {
        Set(RoundToInt64(marvane::StrToDouble(t.c_str()) * 10000));
    }
    void ApplyFormat() override { SetNumericFormat(); }
    std::u16string FormatDisplayText(const platform::LocaleInfo* locale) override {
        std::u16string text;
        FormatDisplayTextInto(locale, text);
        return text;
    }
    // The amount is formatted as a double in its natural size, 1.2345 and not 12345, into the
    // caller's buffer. FormatDisplayText is a wrapper around this.
    void FormatDisplayTextInto(const platform::LocaleInfo* locale, std::u16string& out) override {
        format_.FormatInto(CurrencyToDouble(value_), LocaleOrCurrent(locale), out);
    }
    int CompareWithSaved(bool) const override { return Compare3(value_, saved_); }
    bool EqualValues(const CvxBaseFieldHelper& other) const override {
        return value_ == other.GetAsCurrency();
    }
    double GetAsNumber() const override { return CurrencyToDouble(value_); }
    std::u16string GetExcelFormatText() const override { return format_.GetExcelFormatText(); }
    // A format in effect makes the shown result a text; without one the value can be passed on as
    // an amount.
    int32_t GetDisplayDataType() const override {
        return formatInEffect_ ? kFieldString : kFieldCurrency;
    }

private:
    void SetNumericFormat() {
        format_.SetFormat(GetField()->Format.c_str());
        // No format is in effect when the text is empty, or when it parses to a picture whose
        // positive section is the default and which has no section for negative values or zero.
        // Such a picture is treated as if the format had been left empty.
        formatInEffect_ = !GetField()->Format.empty() &&
                          !(format_.kind() == marvane::NumericFormat::kPicture &&
                            format_.positiveSection().IsDefault() && !format_.negativeSection() &&
                            !format_.zeroSection());
    }
    marvane::NumericFormat format_;
    bool formatInEffect_ = false;
};

// Keeps seconds on the time line. Converted values go through SetChecked, since a number or a text
// may name no moment that the line can hold.
class CvxDateTimeFieldHelper final : public CvxFieldHelperImpl<int64_t> {
public:
    using CvxFieldHelperImpl::CvxFieldHelperImpl;
    CvxVariant GetValue() const override {
        CvxVariant v;
        v.SetDateTime(value_);
        return v;
    }
    void SetValue(const CvxVariant& v) override { SetChecked(v.AsDateTime()); }
    bool GetAsBoolean() const override { return value_ != 0; }
    void SetAsBoolean(bool v) override { Set(v ? 1 : 0); }
    // The days are scaled to ten-thousandths: day 2.5 becomes 25000.
    int64_t GetAsCurrency() const override { return RoundToInt64(OleDays(value_) * 10000); }
    void SetAsCurrency(int64_t v) override {
        SetChecked(marvane::OleDateToDateTimeValue(CurrencyToDouble(v)));
    }
    int64_t GetAsDateTime() const override { return value_; }
    // The value is already in the field's own unit and is stored as given, without the test for
    // negatives in SetChecked.
    void SetAsDateTime(int64_t v) override { Set(v); }
    int32_t GetAsInteger() const override { return RoundToInt32(OleDays(value_)); }
    void SetAsInteger(int32_t v) override { SetChecked(marvane::OleDateToDateTimeValue(v)); }
    double GetAsFloat() const override { return OleDays(value_); }
    void SetAsFloat(double v) override { SetChecked(marvane::OleDateToDateTimeValue(v)); }
    std::u16string GetAsString() const override { return DateTimeText(value_); }
    void SetAsString(const std::u16string& t) override {
        SetChecked(marvane::ParseDateTimeText(t.c_str()));
    }
    void ApplyFormat() override { format_.SetFormat(GetField()->Format.c_str()); }
    std::u16string FormatDisplayText(const platform::LocaleInfo* locale) override {
        marvane::CmvDateTime dt;
        // The format works on a date-time object, so the seconds are wrapped in one for the call.
        dt.SetValue(value_);
        return format_.Format(dt, LocaleOrCurrent(locale));
    }
    int CompareWithSaved(bool) const override { return Compare3(value_, saved_); }
    bool EqualValues(const CvxBaseFieldHelper& other) const override {
        return value_ == other.GetAsDateTime();
    }
    double GetAsNumber() const override { return OleDays(value_); }
    std::u16string GetExcelFormatText() const override { return std::u16string(); }
    int32_t GetDisplayDataType() const override { return kFieldDateTime; }

private:
    // A value off the time line (a text that is no date) makes the field null.
    void SetChecked(int64_t v) {
        // Zero passes as a moment of its own; just the negative values stand for "no date".
        if (v < 0)
            SetNull();
        else
            Set(v);
    }
    marvane::DateTimeFormat format_;
};

// Shares the number format between the Integer and Float helpers. Members of the base are reached
// with `this->` because the base depends on T and the compiler would not look there for a bare
// name.
template <class T>
class CvxNumericFieldHelperImpl : public CvxFieldHelperImpl<T> {
public:
    using CvxFieldHelperImpl<T>::CvxFieldHelperImpl;
    void ApplyFormat() override {
        const std::u16string& text = this->GetField()->Format;
        format_.SetFormat(text.c_str());
        // The same rule as for currency: an empty text or a plain default picture leaves the field
        // showing as a number, and anything else makes it show as a text.
        formatInEffect_ = !text.empty() &&
                          !(format_.kind() == marvane::NumericFormat::kPicture &&
                            format_.positiveSection().IsDefault() && !format_.negativeSection() &&
                            !format_.zeroSection());
    }
    std::u16string FormatDisplayText(const platform::LocaleInfo* locale) override {
        std::u16string text;
        FormatDisplayTextInto(locale, text);
        return text;
    }
    // Formats straight into the caller's buffer: no text is built and copied per value.
    void FormatDisplayTextInto(const platform::LocaleInfo* locale, std::u16string& out) override {
        // Chosen at compile time: an int32_t goes to the integer formatter without a detour over
        // double.
        if constexpr (std::is_same_v<T, int32_t>)
            format_.FormatIntegerInto(this->value_, LocaleOrCurrent(locale), out);
        else
            format_.FormatInto(static_cast<double>(this->value_), LocaleOrCurrent(locale), out);
    }
    std::u16string GetExcelFormatText() const override { return format_.GetExcelFormatText(); }

protected:
    marvane::NumericFormat format_;
    bool formatInEffect_ = false;
};

class CvxIntegerFieldHelper final : public CvxNumericFieldHelperImpl<int32_t> {
public:
    using CvxNumericFieldHelperImpl::CvxNumericFieldHelperImpl;
    CvxVariant GetValue() const override {
        CvxVariant v;
        v.SetInteger(value_);
        return v;
    }
    void SetValue(const CvxVariant& v) override { Set(v.AsInteger()); }
    bool GetAsBoolean() const override { return value_ != 0; }
    void SetAsBoolean(bool v) override { Set(v ? 1 : 0); }
    int64_t GetAsCurrency() const override { return static_cast<int64_t>(value_) * 10000; }
    // Goes through TruncToInt32, so the fraction is dropped: an amount of 19999 is 1.9999 and
    // gives 1.
    void SetAsCurrency(int64_t v) override { Set(TruncToInt32(CurrencyToDouble(v))); }
    int64_t GetAsDateTime() const override { return marvane::OleDateToDateTimeValue(value_); }
    // The time of day is the fraction of the day number and is dropped with it, which leaves the
    // whole day.
    void SetAsDateTime(int64_t v) override { Set(TruncToInt32(OleDays(v))); }
    int32_t GetAsInteger() const override { return value_; }
    void SetAsInteger(int32_t v) override { Set(v); }
    double GetAsFloat() const override { return value_; }
    void SetAsFloat(double v) override { Set(TruncToInt32(v)); }
    std::u16string GetAsString() const override { return marvane::IntToString(value_); }
    void SetAsString(const std::u16string& t) override { Set(marvane::StrToInt(t.c_str())); }
    int CompareWithSaved(bool) const override { return Compare3(value_, saved_); }
    bool EqualValues(const CvxBaseFieldHelper& other) const override {
        // The other value is converted to an integer before comparing, so the answer belongs to
        // this side's type: an Integer 1 matches a Float 1.5 here, while the Float asked about the
        // Integer compares 1.5 with 1 and says no.
        return value_ == other.GetAsInteger();
    }
    double GetAsNumber() const override { return value_; }
    int32_t GetDisplayDataType() const override {
        return formatInEffect_ ? kFieldString : kFieldInteger;
    }
};

class CvxFloatFieldHelper final : public CvxNumericFieldHelperImpl<double> {
public:
    using CvxNumericFieldHelperImpl::CvxNumericFieldHelperImpl;
    CvxVariant GetValue() const override {
        CvxVariant v;
        v.SetFloat(value_);
        return v;
    }
    void SetValue(const CvxVariant& v) override { Set(v.AsFloat()); }
    bool GetAsBoolean() const override { return value_ != 0; }
    void SetAsBoolean(bool v) override { Set(v ? 1 : 0); }
    int64_t GetAsCurrency() const override { return RoundToInt64(value_ * 10000); }
    void SetAsCurrency(int64_t v) override { Set(CurrencyToDouble(v)); }
    int64_t GetAsDateTime() const override { return marvane::OleDateToDateTimeValue(value_); }
    void SetAsDateTime(int64_t v) override { Set(OleDays(v)); }
    // The fraction is dropped: 2.7 gives 2, where a Currency field with the same number gives 3.
    int32_t GetAsInteger() const override { return TruncToInt32(value_); }
    void SetAsInteger(int32_t v) override { Set(v); }
    double GetAsFloat() const override { return value_; }
    void SetAsFloat(double v) override { Set(v); }
    std::u16string GetAsString() const override { return marvane::DoubleToFixedString(value_); }
    void SetAsString(const std::u16string& t) override { Set(marvane::StrToDouble(t.c_str())); }
    int CompareWithSaved(bool) const override { return CompareDoubles(value_, saved_); }
    // The inherited test uses ==, for which not-a-number differs even from itself; such a field
    // would look changed forever after SaveValue. CompareDoubles calls the two equal.
    bool DiffersFromSavedValue() const override { return CompareDoubles(value_, saved_) != 0; }
    bool EqualValues(const CvxBaseFieldHelper& other) const override {
        return value_ == other.GetAsFloat();
    }
    double GetAsNumber() const override { return value_; }
    int32_t GetDisplayDataType() const override {
        return formatInEffect_ ? kFieldString : kFieldFloat;
    }
};

// ---- String -----------------------------------------------------------------------------------

// A value read from a record store stays there (its UTF-16 bytes, which need not be aligned for
// char16_t) until the text itself is needed: the display text, the text asked for and the raw
// bytes come from the store's bytes, so a value shown in a report is copied once, and a long one
// is not held a second time beside the store. The store makes it an own copy (DetachFromStore)
// before its bytes move or go.
class CvxStringFieldHelper final : public CvxBaseFieldHelper {
public:
    using CvxBaseFieldHelper::CvxBaseFieldHelper;
    CvxVariant GetValue() const override {
        CvxVariant v;
        v.SetText(Text());
        return v;
    }
    // A text is taken from the variant directly; other kinds are converted to text first. Both
    // ways end in SetAsString, so trimming and the null rule apply.
    void SetValue(const CvxVariant& v) override {
        SetAsString(v.GetKind() == CvxVariant::kText ? v.GetText() : v.AsString());
    }
    bool GetAsBoolean() const override { return ParseBooleanText(Text().c_str()); }
    void SetAsBoolean(bool v) override {
        Store(v ? marvane::GetDefaultTrueText() : marvane::GetDefaultFalseText());
    }
    int64_t GetAsCurrency() const override { return 0; }
    void SetAsCurrency(int64_t v) override {
        Store(marvane::DoubleToFixedString(CurrencyToDouble(v)));
    }
    int64_t GetAsDateTime() const override { return marvane::ParseDateTimeText(Text().c_str()); }
    void SetAsDateTime(int64_t v) override { Store(DateTimeText(v)); }
    int32_t GetAsInteger() const override { return marvane::StrToInt(Text().c_str()); }
    void SetAsInteger(int32_t v) override { Store(marvane::IntToString(v)); }
    double GetAsFloat() const override { return marvane::StrToDouble(Text().c_str()); }
    void SetAsFloat(double v) override { Store(marvane::DoubleToFixedString(v)); }
    std::u16string GetAsString() const override {
        std::u16string out;
        GetAsString(out);
        return out;
    }
    // Reads without changing where the value lies, unlike Text(). While a value is left in the
    // store, `text_` holds something old, so `stored_` has to be tested first.
    void GetAsString(std::u16string& out) const override {
        if (!stored_) {
            out.assign(text_);
            return;
        }
        // The length is kept in bytes, two to a unit: 10 bytes make 5 units. The units are copied
        // with memcpy because the source may be at an odd address.
        out.resize(static_cast<size_t>(storedBytes_ / 2));
        std::memcpy(out.data(), stored_, out.size() * 2);
    }
    void SetAsString(const std::u16string& t) override {
        LeaveStore();
        text_.assign(t);  // keeps the capacity: no allocation per record
        // Trimming comes before the null test, so with RTrimBlankChars a text of three blanks ends
        // as null, and "ab  " ends as "ab".
        if (GetField()->RTrimBlankChars) marvane::TrimRightSpaces(text_);
        UpdateNull();
    }
    void TakeString(std::u16string& t) override {
        LeaveStore();
        // The buffers change places: the caller's string now has the old buffer of this helper,
        // with leftover text in it that means nothing, and its room can serve for the next value.
        text_.swap(t);
        if (GetField()->RTrimBlankChars) marvane::TrimRightSpaces(text_);
        UpdateNull();
    }
    // Gives a long text away and goes on reading it from its new place. From then on `to` must be
    // neither changed, moved nor destroyed until the text is taken back, detached or replaced.
    // Texts shorter than kLongStoredValue bytes, and values already lying outside, are refused
    // with false.
    bool HandLongTextTo(std::u16string& to) override {
        if (stored_ || text_.size() * 2 < static_cast<size_t>(kLongStoredValue)) return false;
        to = std::move(text_);
        text_ = std::u16string();
        // The address is taken after the move, because a string may keep its units inside its own
        // object, and then the move changes their address.
        stored_ = reinterpret_cast<const uint8_t*>(to.data());
        storedBytes_ = static_cast<int32_t>(to.size() * 2);
        return true;
    }
    // The reverse of HandLongTextTo. The address comparison makes sure that the helper still reads
    // from this very string; a helper that has since taken another value answers false and leaves
    // `from` alone.
    bool TakeBackKeptText(std::u16string& from) override {
        if (!stored_ || stored_ != reinterpret_cast<const uint8_t*>(from.data())) return false;
        text_ = std::move(from);
        from = std::u16string();
        LeaveStore();
        return true;
    }
    void ApplyFormat() override {}
    std::u16string FormatDisplayText(const platform::LocaleInfo*) override {
        return GetAsString();
    }
    void FormatDisplayTextInto(const platform::LocaleInfo*, std::u16string& out) override {
        GetAsString(out);
    }
    const void* GetRawData(int32_t& size) const override {
        // The pointer leads either into the store or into `text_`, and the size counts bytes. It
        // holds until the value changes or the store moves its bytes.
        if (stored_) {
            size = storedBytes_;
            return stored_;
        }
        size = static_cast<int32_t>(text_.size() * 2);
        return text_.data();
    }
    // A value read from a record stays in the store until the text itself is needed: a record
    // passed over (a move that reads only some of its values) copies nothing.
    int32_t SetRawData(const uint8_t* bytes) override {
        int32_t length = 0;
        const uint8_t* value = nullptr;
        // Two sizes come back: `length` is that of the value's bytes alone, the result is the
        // whole stored size, which the caller uses to step on.
        const int32_t size = ReadStoredValue(bytes, value, length);
        // The room of an earlier long value goes; short ones keep theirs for the next text.
        if (length >= kLongStoredValue &&
            text_.capacity() * 2 >= static_cast<size_t>(kLongStoredValue))
            std::u16string().swap(text_);
        // From here `text_` is out of date, and the null flag is untouched. The bytes belong to
        // the store, which must call DetachFromStore before moving or freeing them.
        stored_ = value;
        storedBytes_ = length;
        return size;
    }
    void CopyValueFrom(const CvxBaseFieldHelper& other) override {
        // Without this test, a copy onto itself would leave the store first and then read the
        // outdated `text_` in place of the value.
        if (&other == this) return;
        LeaveStore();
        static_cast<const CvxStringFieldHelper&>(other).GetAsString(text_);
        UpdateNull();
    }
    int32_t GetFixedWidth() const override { return 0; }
    // Takes a full copy even of a value left in the store, so the saved text survives a move of
    // the store's bytes, and the current value stays where it is.
    void SaveValue() override { GetAsString(saved_); }
    int CompareWithSaved(bool caseSensitive) const override {
        return CompareTexts(Text(), saved_, caseSensitive);
    }
    // Equality needs no order, so the locale collation is skipped and the units are compared,
    // folded when case does not count.
    bool EqualsSavedValue(bool caseSensitive) const override {
        return caseSensitive ? Text() == saved_
                             : marvane::StringCompareNoCase(Text(), saved_) == 0;
    }
    void RestoreSavedValue() override {
        LeaveStore();
        text_ = saved_;
    }
    // A value left in the store is compared where it lies (its bytes may sit at any address).
    bool DiffersFromSavedValue() const override {
        if (!stored_) return text_ != saved_;
        // The sizes are compared first, so memcmp reads within both buffers, and it is not called
        // at all for an empty value.
        return static_cast<size_t>(storedBytes_) != saved_.size() * 2 ||
               (storedBytes_ > 0 &&
                std::memcmp(stored_, saved_.data(), static_cast<size_t>(storedBytes_)) != 0);
    }
    bool EqualValues(const CvxBaseFieldHelper& other) const override {
        return Text() == other.GetAsString();
    }
    double GetAsNumber() const override { return marvane::StrToDouble(Text().c_str()); }
    std::u16string GetExcelFormatText() const override { return std::u16string(); }
    int32_t GetDisplayDataType() const override { return kFieldString; }
    void SetNull() override {
        LeaveStore();
        text_.clear();
        MakeNull();
    }
    // Called for its side effect: Text() copies a value out of the store and ends the link to it.
    void DetachFromStore() override { Text(); }

private:
    // The text itself: a value left in the store is copied out now.
    const std::u16string& Text() const {
        if (stored_) {
            // The copy has to come before LeaveStore, which forgets the address and the length.
            GetAsString(text_);
            LeaveStore();
        }
        return text_;
    }
    void LeaveStore() const {
        stored_ = nullptr;
        storedBytes_ = 0;
    }
    // For texts made from other types. Unlike SetAsString it does not trim, and it takes over the
    // string it is given.
    void Store(std::u16string t) {
        LeaveStore();
        text_ = std::move(t);
        UpdateNull();
    }
    // A String field has no empty value apart from null: setting a text with nothing left in it
    // makes the field null.
    void UpdateNull() {
        if (text_.empty())
            MakeNull();
        else
            ClearNull();
    }
    // The text, unless the value is left in the store (`stored_`, `storedBytes_` bytes).
    mutable std::u16string text_;
    // Mutable because reading through a const helper may copy the text out of the store. Two
    // threads must therefore not read the same field at once, even through const methods.
    mutable const uint8_t* stored_ = nullptr;
    mutable int32_t storedBytes_ = 0;
    std::u16string saved_;
};

// ---- Binary -----------------------------------------------------------------------------------

class CvxBinaryFieldHelper final : public CvxBaseFieldHelper {
public:
    using CvxBaseFieldHelper::CvxBaseFieldHelper;
    CvxVariant GetValue() const override {
        CvxVariant v;
        v.SetBinary(data_, size_);
        return v;
    }
    // Binary contents are copied and a text is read as Base64. A variant of another kind changes
    // nothing, neither the bytes nor the null flag.
    void SetValue(const CvxVariant& v) override {
        if (v.GetKind() == CvxVariant::kBinary) {
            const CmvMemory* m = v.GetBinary();
            SetBytes(m ? m->data() : nullptr, m ? m->size : 0);
        } else if (v.GetKind() == CvxVariant::kText) {
            SetAsString(v.GetText());
        }
    }
    bool GetAsBoolean() const override { return size_ > 0; }
    // Simple values have no binary form, so this setter and its siblings for numbers and dates
    // make the field null.
    void SetAsBoolean(bool) override { SetNull(); }
    int64_t GetAsCurrency() const override { return 0; }
    void SetAsCurrency(int64_t) override { SetNull(); }
    int64_t GetAsDateTime() const override { return 0; }
    void SetAsDateTime(int64_t) override { SetNull(); }
    int32_t GetAsInteger() const override { return 0; }
    void SetAsInteger(int32_t) override { SetNull(); }
    double GetAsFloat() const override { return 0; }
    void SetAsFloat(double) override { SetNull(); }
    std::u16string GetAsString() const override { return BinaryToBase64Text(data_, size_); }
    void SetAsString(const std::u16string& t) override {
        CmvMemory bytes;
        // When the text is no Base64, whatever was decoded so far is dropped, and SetBytes then
        // gets nothing and makes the field null.
        if (!marvane::Base64DecodeText(t.data(), static_cast<int>(t.size()), bytes)) bytes.Free();
        SetBytes(bytes.data(), bytes.size);
    }
    void ApplyFormat() override {}
    std::u16string FormatDisplayText(const platform::LocaleInfo*) override {
        return std::u16string();
    }
    const void* GetRawData(int32_t& size) const override {
        size = size_;
        return data_;
    }
    int32_t SetRawData(const uint8_t* bytes) override {
        int32_t length = 0;
        const uint8_t* value = nullptr;
        const int32_t size = ReadStoredValue(bytes, value, length);
        // An own copy of an earlier value goes, and `data_` then points into the store's bytes.
        // They are borrowed until DetachFromStore. An empty value is kept as a null pointer, and
        // the null flag is left to the caller.
        own_.Free();
        data_ = length > 0 ? value : nullptr;
        size_ = length;
        return size;
    }
    void CopyValueFrom(const CvxBaseFieldHelper& other) override {
        const auto& o = static_cast<const CvxBinaryFieldHelper&>(other);
        SetBytes(o.data_, o.size_);
    }
    int32_t GetFixedWidth() const override { return 0; }
    // Binary values are parked and restored like the others (an own copy, since the store's
    // bytes may move in between), but neither order nor separate records.
    void SaveValue() override { Copy(saved_, data_, size_); }
    int CompareWithSaved(bool) const override { return 0; }
    bool EqualsSavedValue(bool) const override { return false; }
    void RestoreSavedValue() override {
        Copy(own_, saved_.data(), saved_.size);
        // Copy has put a new buffer into `own_`, so the pointer must be read again from there; the
        // old one may be freed or may have led into the store.
        data_ = own_.data();
        size_ = own_.size;
    }
    bool DiffersFromSavedValue() const override {
        return size_ != saved_.size ||
               (size_ > 0 && std::memcmp(data_, saved_.data(), static_cast<size_t>(size_)) != 0);
    }
    bool EqualValues(const CvxBaseFieldHelper& other) const override {
        int32_t n = 0;
        const void* p = other.GetRawData(n);
        // Raw bytes alone do not decide: a String whose UTF-16 bytes happen to be the same is
        // still not equal to a binary value.
        if (dynamic_cast<const CvxBinaryFieldHelper*>(&other) == nullptr) return false;
        return n == size_ && (n == 0 || std::memcmp(p, data_, static_cast<size_t>(n)) == 0);
    }
    double GetAsNumber() const override { return 0; }
    std::u16string GetExcelFormatText() const override { return std::u16string(); }
    int32_t GetDisplayDataType() const override { return kFieldBinary; }
    void SetNull() override {
        own_.Free();
        data_ = nullptr;
        size_ = 0;
        MakeNull();
    }
    void DetachFromStore() override {
        // An address other than that of `own_` marks the bytes as borrowed. A value already copied
        // is left as it is, so repeated calls cost nothing.
        if (size_ > 0 && data_ != own_.data()) {
            Copy(own_, data_, size_);
            data_ = own_.data();
        }
    }
    void SetBytes(const uint8_t* bytes, int32_t count) {
        if (!bytes || count <= 0) {
            SetNull();
            return;
        }
        // Copied into a separate buffer before `own_` is replaced, because `bytes` may lie in
        // `own_` itself, as when a field is copied onto itself.
        CmvMemory copy;
        Copy(copy, bytes, count);
        own_.Attach(copy.Detach(), count);
        data_ = own_.data();
        size_ = count;
        ClearNull();
    }

private:
    static void Copy(CmvMemory& to, const uint8_t* bytes, int32_t count) {
        if (!bytes || count <= 0) {
            to.Free();
            return;
        }
        CmvMemory fresh(count);
        std::memcpy(fresh.data(), bytes, static_cast<size_t>(count));
        to.Attach(fresh.Detach(), count);
    }
    // Points at the current bytes: null when there are none, into the store after SetRawData, or
    // at `own_` after a set, a restore or a detach. It does not own what it points at.
    const uint8_t* data_ = nullptr;
    int32_t size_ = 0;
    CmvMemory own_;
    CmvMemory saved_;
};

}  // namespace

// ---- Helper base ------------------------------------------------------------------------------

CvxBaseFieldHelper::~CvxBaseFieldHelper() = default;

// The null flag lives in the field and not in the helper, so it outlasts a change of helper.
void CvxBaseFieldHelper::ClearNull() {
    field_->SetNullFlag(false);
}

void CvxBaseFieldHelper::MakeNull() {
    field_->SetNullFlag(true);
}

std::unique_ptr<CvxBaseFieldHelper> CreateFieldHelper(int32_t type, CVXField* field) {
    switch (type) {
        case kFieldString:
            return std::make_unique<CvxStringFieldHelper>(field);
        case kFieldInteger:
            return std::make_unique<CvxIntegerFieldHelper>(field);
        case kFieldFloat:
            return std::make_unique<CvxFloatFieldHelper>(field);
        case kFieldCurrency:
            return std::make_unique<CvxCurrencyFieldHelper>(field);
        case kFieldBoolean:
            return std::make_unique<CvxBooleanFieldHelper>(field);
        case kFieldDateTime:
            return std::make_unique<CvxDateTimeFieldHelper>(field);
        // Binary and each type number not listed above get the binary helper, so the result is not
        // null for any input.
        default:
            return std::make_unique<CvxBinaryFieldHelper>(field);
    }
}

// ---- Field ------------------------------------------------------------------------------------

CVXField::CVXField(CVXRecordset* recordset)
    : CVXObject(recordset, kObjectField), recordset_(recordset) {
    // A new field starts with a String helper, so the methods below can use `helper_` without
    // testing it for null.
    helper_ = CreateFieldHelper(kFieldString, this);
    helper_->ApplyFormat();
}

CVXField::~CVXField() = default;

// Copies settings, not the value: the new helper starts null. `other` must be a CVXField, since
// the cast is not checked.
void CVXField::Assign(const CVXObject& other) {
    CVXObject::Assign(other);
    const auto& o = static_cast<const CVXField&>(other);
    Name = o.Name;
    DBFieldName = o.DBFieldName;
    Format = o.Format;
    FieldType = o.FieldType;
    RTrimBlankChars = o.RTrimBlankChars;
    GetDisplayTextScript = o.GetDisplayTextScript;
    // Comes after Format has been copied, because creating the helper applies that format to it.
    CreateTypeHelper(FieldType);
}

void CVXField::CreateTypeHelper(int32_t type) {
    std::unique_ptr<CvxBaseFieldHelper> helper = CreateFieldHelper(type, this);
    // The new helper is prepared while the old one is still in place, so if the format throws, the
    // field keeps a working helper. SetNull comes last, when the field already has the new one.
    helper->ApplyFormat();
    helper_ = std::move(helper);
    helper_->SetNull();
}

void CVXField::SetFieldType(int32_t type) {
    marvane::RunGuardedVoid("Field::FieldType Write", [&] {
        // Refused once a store exists, because its raw records are read by the helper of the type:
        // a changed type would read the bytes of one kind as another.
        if (recordset_ && recordset_->GetStore()) {
            marvane::ShowTaskPreconditionError("IVXField::FieldType",
                                               "The recordset holds records.");
            return;
        }
        FieldType = type;
        ApplyFieldType();
    });
}

// The way in for the template's "Type" item, bound in InitPropertyTable. It does not ask whether a
// store exists, unlike SetFieldType.
void CVXField::SetTypeProp(int32_t type) {
    FieldType = type;
    ApplyFieldType();
}

void CVXField::SetFormat(const std::u16string& format) {
    Format = format;
    // Helpers parse the format when told to and keep the result, so a changed text has no effect
    // on display until this call. The value stays.
    helper_->ApplyFormat();
}

void CVXField::Clear() {
    helper_->SetNull();
}

bool CVXField::IsChangedFromSaved() const {
    // Null against not null is a change in itself. Two nulls are equal whatever values still lie
    // in the helper, which is why the values are compared just for a field that is not null.
    if (isNull_ != savedNull_) return true;
    return !isNull_ && helper_->DiffersFromSavedValue();
}

namespace {

// A recordset appending a record (and not editing one): the state of a load, in which every
// field takes values.
bool IsAppendingOnly(const CVXRecordset* rs) {
    return rs && rs->IsAppending() && !rs->IsEditing();
}

// Whether the text holds a NUL unit (looked for four units at a time).
bool HoldsNul(const std::u16string& text) {
    const char16_t* const end = text.data() + text.size();
    return FindUnit(text.data(), end, u'\0') != end;
}

}  // namespace

void CVXField::CheckEditable() const {
    const CVXRecordset* rs = recordset_;
    // During a load each type takes values, binary ones too. Past this line a record must be under
    // edit, and the field must have a type that can be edited; a field without a recordset is
    // refused.
    if (IsAppendingOnly(rs)) return;
    if (!rs || !rs->IsEditing()) throw marvane::CvxException(kTextNotEditing);
    // The range test relies on kFieldString being the lowest type number and kFieldBinary the
    // highest.
    if (FieldType == kFieldBinary || FieldType < kFieldString || FieldType > kFieldBinary)
        throw marvane::CvxException(kTextBinaryNotEditable);
}

std::u16string CVXField::GetAsString() const {
    return isNull_ ? std::u16string() : helper_->GetAsString();
}

void CVXField::GetAsString(std::u16string& out) const {
    if (isNull_)
        out.clear();
    else
        helper_->GetAsString(out);
}

// Like its siblings below, checks before it touches the helper, so a refused set throws and leaves
// the old value in place.
void CVXField::SetAsBoolean(bool value) {
    CheckEditable();
    helper_->SetAsBoolean(value);
}
void CVXField::SetAsCurrency(int64_t value) {
    CheckEditable();
    helper_->SetAsCurrency(value);
}
void CVXField::SetAsDateTime(int64_t value) {
    CheckEditable();
    helper_->SetAsDateTime(value);
}
void CVXField::SetAsInteger(int32_t value) {
    CheckEditable();
    helper_->SetAsInteger(value);
}
void CVXField::SetAsFloat(double value) {
    CheckEditable();
    helper_->SetAsFloat(value);
}
void CVXField::SetAsString(const char16_t* text) {
    CheckEditable();
    // The check has already run, so setting an empty text without a record under edit is refused
    // as well and does not quietly make the field null.
    if (!text || !*text) {
        helper_->SetNull();
        return;
    }
    textScratch_.assign(text);  // keeps the capacity: no allocation per record
    helper_->SetAsString(textScratch_);
}

void CVXField::SetAsString(const std::u16string& text) {
    // A text is held to end at its first NUL. Passing the pointer picks the overload above, which
    // stops there: the units a, b, NUL, c are stored as "ab".
    if (HoldsNul(text)) {
        SetAsString(text.c_str());
        return;
    }
    CheckEditable();
    if (text.empty())
        helper_->SetNull();
    else
        helper_->SetAsString(text);
}

// What `text` holds afterwards depends on the path: it is unchanged when it goes through
// SetAsString, and has the helper's old buffer when a String field swaps it. Callers should treat
// it as used up.
void CVXField::TakeString(std::u16string& text) {
    if (text.empty() || HoldsNul(text)) {
        SetAsString(text);
        return;
    }
    if (!IsAppendingOnly(recordset_)) CheckEditable();  // a load's values: nothing more to see
    helper_->TakeString(text);
}

// Tells which fields can take PlainTextValue's shortcut, judged by the helper that is really in
// place. Zero, for Currency, Boolean, DateTime and Binary, means that the text has to go through
// the setters.
int32_t CVXField::PlainTextType() const {
    const CvxBaseFieldHelper* h = helper_.get();
    if (dynamic_cast<const CvxStringFieldHelper*>(h)) return kFieldString;
    if (dynamic_cast<const CvxIntegerFieldHelper*>(h)) return kFieldInteger;
    if (dynamic_cast<const CvxFloatFieldHelper*>(h)) return kFieldFloat;
    return 0;
}

// The steps of TakeString and SetAsString: the text up to its first NUL, empty making the field
// null; then the helper's SetAsString (a String drops trailing blanks when asked and is null when
// nothing is left).
bool CVXField::PlainTextValue(int32_t type, bool rtrim, std::u16string_view text, uint8_t* fixed,
                              std::u16string_view& value) {
    // False means that the field would be null. On true, a String's result is `value`, a view into
    // `text` that lives no longer than it; for the number types the result is the raw bytes in
    // `fixed`, 4 for Integer and 8 for Float, and `value` is untouched.
    const char16_t* const end = text.data() + text.size();
    const char16_t* const nul = FindUnit(text.data(), end, u'\0');
    if (nul != end) text = text.substr(0, static_cast<size_t>(nul - text.data()));
    if (text.empty()) return false;
    if (type == kFieldString) {
        if (rtrim) {
            // "ab  " has its last other unit at 1 and is cut to two units; a text of blanks alone
            // finds none and counts as null, as in the String helper.
            const size_t last = text.find_last_not_of(u' ');
            if (last == std::u16string_view::npos) return false;
            text = text.substr(0, last + 1);
        }
        value = text;
        return true;
    }
    // Read in place: the text ends where a copy of it would end.
    if (type == kFieldInteger) {
        const int32_t v = marvane::StrToInt(text);
        std::memcpy(fixed, &v, sizeof v);
    } else {
        // Each type but String and Integer lands here and is read as a double, so the caller may
        // pass just the nonzero results of PlainTextType.
        const double v = marvane::StrToDouble(text);
        std::memcpy(fixed, &v, sizeof v);
    }
    return true;
}

CvxVariant CVXField::GetValue() const {
    return isNull_ ? CvxVariant() : helper_->GetValue();
}

void CVXField::SetValue(const CvxVariant& value) {
    CheckEditable();
    // An empty variant stands for null; the helpers would otherwise convert it to a value of their
    // own type.
    if (value.IsEmpty())
        helper_->SetNull();
    else
        helper_->SetValue(value);
}

void CVXField::CopyValueFrom(const CVXField& other) {
    CheckEditable();
    if (other.isNull_) {
        helper_->SetNull();
    } else if (other.FieldType == FieldType) {
        // Equal types permit the unchecked cast in the helper, and the value is copied without a
        // conversion that could lose digits.
        helper_->CopyValueFrom(*other.helper_);
        isNull_ = false;
    } else {
        // Different types meet in a variant: the source gives its own kind, and this field's
        // helper asks the variant for the kind it needs.
        CvxVariant v = other.helper_->GetValue();
        if (v.IsEmpty())
            helper_->SetNull();
        else
            helper_->SetValue(v);
    }
}

// Has no CheckEditable, so it also works when no record is being edited or appended; the caller
// answers for the moment being right.
void CVXField::SetAsDateTimeValue(int64_t value) {
    helper_->SetAsDateTime(value);
    isNull_ = false;
}

const void* CVXField::GetDataBuffer() const {
    if (isNull_ || FieldType != kFieldBinary) return nullptr;
    int32_t n = 0;
    // The size is not wanted here; GetDataSize asks for it. The pointer belongs to the helper or
    // the store and holds until the value changes.
    return helper_->GetRawData(n);
}

int32_t CVXField::GetDataSize() const {
    if (isNull_ || FieldType != kFieldBinary) return 0;
    int32_t n = 0;
    helper_->GetRawData(n);
    return n;
}

bool CVXField::LoadFromMemory(const void* bytes, int32_t count) {
    return marvane::RunGuarded("Field::LoadFromMemory", false, [&] {
        // A field of another type counts as done and keeps its value.
        if (FieldType != kFieldBinary) return true;
        // For a binary field this passes just while the recordset is appending, since
        // CheckEditable refuses binary types during an edit.
        CheckEditable();
        // Made null first, so null or empty bytes leave the field null. The bytes must not be the
        // field's own buffer, which is given up here before they are read.
        helper_->SetNull();
        if (bytes) {
            CvxVariant v;
            v.SetBinary(bytes, count);
            if (!v.IsEmpty()) helper_->SetValue(v);
        }
        return true;
    });
}

bool CVXField::LoadFromBinary(const CVXBinaryObject* binary) {
    if (!binary) return LoadFromMemory(nullptr, 0);
    return LoadFromMemory(binary->DataBuf(), binary->DataSize());
}

bool CVXField::LoadFromFile(const char16_t* location) {
    return marvane::RunGuarded("Field::LoadFromFile", false, [&] {
        if (FieldType != kFieldBinary) return true;
        CheckEditable();
        // The old value goes before the file is read, so a load that throws or brings nothing
        // leaves the field null.
        helper_->SetNull();
        CmvMemory bytes;
        LoadBinDataFromFileOrURL(location, bytes);
        CvxVariant v;
        v.SetBinary(bytes.data(), bytes.size);
        if (!v.IsEmpty()) helper_->SetValue(v);
        return true;
    });
}

std::u16string CVXField::BuildDisplayTextIn(const platform::LocaleInfo* locale) {
    std::u16string text;
    BuildDisplayTextIn(locale, text);
    return text;
}

// The event goes first, and a text it sets through SetDisplayText wins, even for a null field.
// Without one, a null field shows nothing and any other value is formatted by the helper.
void CVXField::BuildDisplayTextIn(const platform::LocaleInfo* locale, std::u16string& out) {
    displayTextSet_ = false;
    // A handler may itself ask for the display text of this field. The flag stops that inner call
    // from firing the event again without end; it gets the plainly formatted text.
    if (!inDisplayTextEvent_) {
        if (CVXReport* report = GetOwnerReport()) {
            if (GetDisplayTextScript.empty() &&
                !report->EventSinkHears(IvxReportHost::kHearsFieldDisplayText)) {
                // The event's own test, without its call: nothing runs for the field, and an
                // abort asked for is met here all the same.
                report->CheckAbort(u"GetDisplayTextScript");
            } else {
                inDisplayTextEvent_ = true;
                try {
                    report->FireFieldGetDisplayText(this);
                } catch (...) {
                    inDisplayTextEvent_ = false;
                    throw;
                }
                inDisplayTextEvent_ = false;
                if (displayTextSet_) {
                    out = DisplayText;
                    return;
                }
            }
        }
    }
    if (isNull_) {
        out.clear();
        return;
    }
    // The helper reads the settings (when its type uses them) after the event, which may have
    // changed them.
    helper_->FormatDisplayTextInto(locale, out);
}

std::u16string CVXField::BuildDisplayText(const platform::LocaleInfo& locale) {
    return BuildDisplayTextIn(&locale);
}

std::u16string CVXField::BuildDisplayText() {
    return BuildDisplayTextIn(nullptr);
}

// The guarded way in: the plain builders let exceptions through, and here an empty text is the
// fallback result.
std::u16string CVXField::GetDisplayText() {
    return marvane::RunGuarded("Field::DisplayText Read", std::u16string(),
                               [&] { return BuildDisplayText(); });
}

void CVXField::SetDisplayText(const std::u16string& text) {
    DisplayText = text;
    // Heeded when it happens inside the event. A call at another time has no effect on the text
    // shown, because the next build lowers the flag before it starts.
    displayTextSet_ = true;
}

// ---- Template ---------------------------------------------------------------------------------

bool CVXField::DecodeProperties() {
    CvxPropertyDecoderDocBase& decoder = *GetPropertyDecoder();
    bool ok;
    {
        // The scope ends right after the items are read, so the decoder is back at the outer
        // object before the settings are put in order.
        VXScopedObjectPush push(decoder, this, GetPropertyTable());
        ok = DecodeAtomItemsToEnd(decoder);
    }
    // A database name equal to the name is kept as none, as the property's setter keeps it: the
    // name is then written for it again, so that a saved template saves the same once loaded.
    if (DBFieldName == Name) DBFieldName.clear();
    // The items write Format straight into the member, and "Type" may come before or after it, so
    // the helper is told of the format once all items are in.
    helper_->ApplyFormat();
    return ok;
}

void CVXField::EncodeProperties() {
    CvxPropertyEncoderBase& encoder = *GetPropertyEncoder();
    encoder.BeginObject();
    CVXObject::EncodeProperties();
    encoder.EncodeStringIfNotEmpty(u"Name", Name);
    // Defaults are left out to be understood on loading: String is the type of a field without a
    // "Type" item.
    if (FieldType != kFieldString) encoder.EncodeEnum(u"Type", kVXFieldTypeNames, FieldType);
    encoder.EncodeStringIfNotEmpty(u"Format", Format);
    encoder.EncodeStringIfNotEmpty(u"GetDisplayTextScript", GetDisplayTextScript);
    // Trimming has an effect for String fields alone, so the setting is not written for other
    // types.
    if (FieldType == kFieldString && RTrimBlankChars) encoder.EncodeBool(u"RTrimBlankChars", true);
    // An empty DBFieldName differs from a non-empty Name: the name is written for it.
    if (DBFieldName != Name) encoder.EncodeStringIfNotEmpty(u"DBFieldName", GetDataName());
    encoder.EndObject();
}

const VXPropertyTable& CVXField::GetPropertyTable() {
    return PropertyTableOf<CVXField>();
}

void CVXField::InitPropertyTable() {
    // "Type" is bound to a setter because the helper has to change with it; the others are plain
    // members. "Length" is known to the table, so a template that has it still loads, but no
    // member receives it.
    VXPropertyTableBuilder<CVXField> b(PropertyTableOf<CVXField>());
    b.Parent<CVXObject>(CVXObject::GetPropertyTable())
        .Text<&CVXField::Name>(u"Name")
        .Text<&CVXField::DBFieldName>(u"DBFieldName")
        .Text<&CVXField::Format>(u"Format")
        .EnumSetter<&CVXField::SetTypeProp>(u"Type", kVXFieldTypeNames)
        .Ignored(u"Length")
        .Boolean<&CVXField::RTrimBlankChars>(u"RTrimBlankChars")
        .Script<&CVXField::GetDisplayTextScript>(u"GetDisplayTextScript");
}

// ---- Field collection -------------------------------------------------------------------------

CVXFields::CVXFields(CVXRecordset* recordset) : CVXObjects(recordset), recordset_(recordset) {}

CVXFields::~CVXFields() {
    // Emptied here, while this class's own overrides are still in force; in the base destructor,
    // calls such as ItemNameOf would no longer reach them.
    RemoveAll();
}

// The address of the item's own name, not a copy: it follows a later change of Name and ends with
// the item.
const std::u16string* CVXFields::ItemNameOf(const CVXObject& item) const {
    return &static_cast<const CVXField&>(item).Name;
}

// Makes a field without asking whether records exist; Add is the way in that asks. The collection
// owns the new field, and the result is just a pointer to it.
CVXField* CVXFields::NewField() {
    return static_cast<CVXField*>(AppendItem(std::make_unique<CVXField>(recordset_)));
}

void CVXField::SetDBFieldName(const char16_t* name) {
    // Null is read as an empty name. A name equal to the field's own is stored as none: with Name
    // "City", setting "City" leaves DBFieldName empty, while "city" is kept, since case counts.
    const std::u16string_view text = name ? name : u"";
    if (text == Name)
        DBFieldName.clear();
    else
        DBFieldName = text;
}

CVXField* CVXFields::Add() {
    // Refused with a message and null while there is a store, whose records have no place for
    // another field.
    if (recordset_->GetStore()) {
        marvane::ShowTaskPreconditionError("Fields::Add", "The recordset holds records.");
        return nullptr;
    }
    return marvane::RunGuarded("Fields::Add", static_cast<CVXField*>(nullptr),
                               [&] { return NewField(); });
}

// True means refused, with the message already shown, so the caller just has to stop. Without a
// store, the base class still has its say.
bool CVXFields::RefuseItemRemoval(const char* task) const {
    if (recordset_->GetStore()) {
        marvane::ShowTaskPreconditionError(task, "The recordset holds records.");
        return true;
    }
    return CVXObjects::RefuseItemRemoval(task);
}

bool LoadBinaryFromField(CVXBinaryObject* binary, const CVXField* field) {
    if (!binary || !field) return false;
    VXFieldValueView view;
    // The view borrows the field's bytes instead of copying them, so it is good for this one call.
    // Bytes and size are null and 0 unless the field is binary.
    view.isNull = field->IsNull();
    view.fieldType = field->GetFieldType();
    view.bytes = field->GetDataBuffer();
    view.byteCount = field->GetDataSize();
    // A value of another type is passed as its text; a null field passes neither text nor bytes,
    // and the flag tells the receiver so.
    if (!view.isNull && view.fieldType != kFieldBinary) view.text = field->GetAsString();
    return binary->LoadFromField(view);
}

}  // namespace vexil
