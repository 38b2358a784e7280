/*
 * Stores one value under a kind tag and converts it to other kinds on demand. Scalars share a
 * union, text and bytes have members of their own, and kind_ decides which of them is read. Each
 * setter passes through Clear, so nothing of the former value remains. The As readers switch on
 * the kind and compute a result without touching the value; ChangeType feeds such a result into
 * the matching setter. Doubles become integers through the saturating helpers, so a result out of
 * range gives a limit and not undefined behaviour.
 */
#include "engine/model/values/variant.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include "core/datetime.h"
#include "core/encodings.h"
#include "core/memory.h"
#include "core/strings.h"

namespace vexil {

using marvane::CmvMemory;

namespace {

template <class I>
I RoundSaturated(double x) {
    // Not-a-number fails both limit comparisons below and would reach the cast, which is undefined
    // for it.
    if (std::isnan(x)) return 0;
    double r = std::round(x);
    constexpr double lo = static_cast<double>(std::numeric_limits<I>::min());
    constexpr double hi = static_cast<double>(std::numeric_limits<I>::max());
    if (r <= lo) return std::numeric_limits<I>::min();
    // The largest int64_t has no exact double and becomes 2^63, one past the range. The test
    // therefore has to be >=, or 2^63 itself would reach the cast.
    if (r >= hi) return std::numeric_limits<I>::max();
    return static_cast<I>(r);
}

// Same guards as in RoundSaturated, but the fraction is dropped: 2.9 gives 2 and -2.9 gives -2.
template <class I>
I TruncSaturated(double x) {
    if (std::isnan(x)) return 0;
    double r = std::trunc(x);
    constexpr double lo = static_cast<double>(std::numeric_limits<I>::min());
    constexpr double hi = static_cast<double>(std::numeric_limits<I>::max());
    if (r <= lo) return std::numeric_limits<I>::min();
    if (r >= hi) return std::numeric_limits<I>::max();
    return static_cast<I>(r);
}

// An OLE automation date as a date-time value; -1 when it lies off the time line.
int64_t OleDateToValue(double oleDate) {
    int64_t v = marvane::OleDateToDateTimeValue(oleDate);
    return v < 0 ? -1 : v;
}

// Apart from the known words, a text is false just when it is empty or exactly "0", so "no" and
// "00" are true. ParseBooleanText differs: it takes unknown texts as false.
bool TextAsBoolean(const std::u16string& text) {
    const char16_t* t = text.c_str();
    if (marvane::StrEqualAsciiNoCase(t, "true") || marvane::StrEqualAsciiNoCase(t, "T"))
        return true;
    if (marvane::StrEqualAsciiNoCase(t, "false") || marvane::StrEqualAsciiNoCase(t, "F"))
        return false;
    return !(text.empty() || text == u"0");
}

// GetText returns a reference, so kinds other than text need an empty string that outlives the
// call.
const std::u16string kEmptyText;

}  // namespace

int32_t RoundToInt32(double x) {
    return RoundSaturated<int32_t>(x);
}
int64_t RoundToInt64(double x) {
    return RoundSaturated<int64_t>(x);
}
int32_t TruncToInt32(double x) {
    return TruncSaturated<int32_t>(x);
}
int64_t TruncToInt64(double x) {
    return TruncSaturated<int64_t>(x);
}

std::u16string BinaryToBase64Text(const void* bytes, int32_t count) {
    if (!bytes || count <= 0) return std::u16string();
    std::string encoded = marvane::Base64Encode(bytes, count);
    std::u16string out;
    out.reserve(encoded.size() + encoded.size() / 76 * 2);
    for (size_t i = 0; i < encoded.size(); ++i) {
        // The break goes in front of a character, so the text does not end with one: 57 bytes
        // encode to 76 characters without a break, 58 bytes to 80 with a break after the 76th.
        if (i > 0 && i % 76 == 0) out += u"\r\n";
        out.push_back(static_cast<char16_t>(static_cast<unsigned char>(encoded[i])));
    }
    return out;
}

CvxVariant::CvxVariant() : int64_(0) {}

CvxVariant::CvxVariant(const CvxVariant& other) : int64_(0) {
    Assign(other);
}

CvxVariant& CvxVariant::operator=(const CvxVariant& other) {
    Assign(other);
    return *this;
}

// Defaulted here because the header only declares CmvMemory, and unique_ptr needs the complete
// type to delete the block.
CvxVariant::~CvxVariant() = default;

void CvxVariant::Clear() {
    kind_ = kEmpty;
    int64_ = 0;
    // Swapping with a temporary releases the text's buffer, which clear() would usually keep.
    std::u16string().swap(text_);
    binary_.reset();
}

void CvxVariant::Assign(const CvxVariant& other) {
    // Without this check Clear would wipe the kind and the scalar before they are read from other.
    if (&other == this) return;
    // Copy the payload first, so a failing allocation leaves this value as it was.
    std::u16string text = other.kind_ == kText ? other.text_ : std::u16string();
    std::unique_ptr<CmvMemory> binary;
    if (other.kind_ == kBinary && other.binary_) {
        binary = std::make_unique<CmvMemory>(other.binary_->size);
        if (other.binary_->size > 0)
            std::memcpy(binary->data(), other.binary_->data(),
                        static_cast<size_t>(other.binary_->size));
    }
    Clear();
    kind_ = other.kind_;
    // int64_ spans the whole union, so this one copy carries whichever scalar is held.
    int64_ = other.int64_;
    text_ = std::move(text);
    binary_ = std::move(binary);
}

// The parameter is a string of its own, so it survives Clear even when it was copied from this
// value's text.
void CvxVariant::SetText(std::u16string text) {
    Clear();
    text_ = std::move(text);
    kind_ = kText;
}

void CvxVariant::SetInteger(int32_t value) {
    Clear();
    integer_ = value;
    kind_ = kInteger;
}

void CvxVariant::SetFloat(double value) {
    Clear();
    float_ = value;
    kind_ = kFloat;
}

void CvxVariant::SetCurrency(int64_t amountTimes10000) {
    Clear();
    int64_ = amountTimes10000;
    kind_ = kCurrency;
}

void CvxVariant::SetDateTime(int64_t value) {
    Clear();
    int64_ = value;
    kind_ = kDateTime;
}

void CvxVariant::SetBoolean(bool value) {
    Clear();
    boolean_ = value;
    kind_ = kBoolean;
}

void CvxVariant::SetBinary(const void* bytes, int32_t count) {
    if (!bytes || count <= 0) {
        Clear();
        return;
    }
    // The new block is filled before Clear frees the old one, so bytes may point into this value's
    // own data, and a failed allocation leaves the value as it was.
    auto block = std::make_unique<CmvMemory>(count);
    std::memcpy(block->data(), bytes, static_cast<size_t>(count));
    Clear();
    binary_ = std::move(block);
    kind_ = kBinary;
}

const std::u16string& CvxVariant::GetText() const {
    return kind_ == kText ? text_ : kEmptyText;
}

bool CvxVariant::AsBoolean() const {
    switch (kind_) {
        case kText:
            return TextAsBoolean(text_);
        case kInteger:
            return integer_ != 0;
        case kFloat:
            return float_ != 0;
        case kCurrency:
        case kDateTime:
            return int64_ != 0;
        case kBoolean:
            return boolean_;
        // Empty and binary values are false, whatever bytes a block holds.
        default:
            return false;
    }
}

int32_t CvxVariant::AsInteger() const {
    switch (kind_) {
        case kText:
            return marvane::StrToInt(text_.c_str());
        case kInteger:
            return integer_;
        case kFloat:
            return RoundToInt32(float_);
        case kCurrency:
            // An amount of 2.5 is held as 25000 and gives 3.
            return RoundToInt32(static_cast<double>(int64_) / 10000);
        case kDateTime:
            // An OLE date counts days, with the time as the fraction. Rounding therefore gives the
            // following day from noon on, for dates after 1899.
            return RoundToInt32(marvane::DateTimeValueToOleDate(int64_));
        case kBoolean:
            return boolean_ ? 1 : 0;
        default:
            return 0;
    }
}

double CvxVariant::AsFloat() const {
    switch (kind_) {
        case kText:
            return marvane::StrToDouble(text_.c_str());
        case kInteger:
            return integer_;
        case kFloat:
            return float_;
        case kCurrency:
            return static_cast<double>(int64_) / 10000;
        case kDateTime:
            return marvane::DateTimeValueToOleDate(int64_);
        case kBoolean:
            return boolean_ ? 1 : 0;
        default:
            return 0;
    }
}

int64_t CvxVariant::AsCurrency() const {
    switch (kind_) {
        case kText:
            return RoundToInt64(marvane::StrToDouble(text_.c_str()) * 10000);
        case kInteger:
            // Widened before multiplying: 300000 * 10000 is 3000000000, which does not fit
            // int32_t.
            return static_cast<int64_t>(integer_) * 10000;
        case kFloat:
            // 12.34567 scales to 123456.7 and gives 123457, the amount 12.3457.
            return RoundToInt64(float_ * 10000);
        case kCurrency:
            return int64_;
        case kDateTime:
            return RoundToInt64(marvane::DateTimeValueToOleDate(int64_) * 10000);
        case kBoolean:
            return boolean_ ? 10000 : 0;
        default:
            return 0;
    }
}

int64_t CvxVariant::AsDateTime() const {
    switch (kind_) {
        case kText: {
            int64_t v = marvane::ParseDateTimeText(text_.c_str());
            return v < 0 ? -1 : v;
        }
        case kInteger:
            return OleDateToValue(integer_);
        case kFloat:
            return OleDateToValue(float_);
        case kCurrency:
            return OleDateToValue(static_cast<double>(int64_) / 10000);
        case kDateTime:
            return int64_;
        // Booleans, bytes and the empty value have no date-time reading.
        default:
            return -1;
    }
}

std::u16string CvxVariant::AsString() const {
    switch (kind_) {
        case kText:
            return text_;
        case kInteger:
            return marvane::IntToString(integer_);
        case kFloat:
            return marvane::DoubleToFixedString(float_);
        case kCurrency:
            return marvane::DoubleToFixedString(static_cast<double>(int64_) / 10000);
        case kDateTime: {
            marvane::CmvDateTime dt;
            dt.SetValue(int64_);
            return dt.ToText();
        }
        case kBoolean:
            // TextAsBoolean reads these two texts back as the same boolean.
            return boolean_ ? u"1" : u"0";
        case kBinary:
            return binary_ ? BinaryToBase64Text(binary_->data(), binary_->size) : std::u16string();
        default:
            return std::u16string();
    }
}

void CvxVariant::ChangeType(int32_t kind) {
    if (kind == kind_) return;
    switch (kind) {
        case kText:
            // AsString reads the old payload before SetText clears it; the cases below rely on the
            // same order. An empty value becomes an empty text, so its kind still changes.
            SetText(AsString());
            break;
        case kInteger:
            SetInteger(AsInteger());
            break;
        case kFloat:
            SetFloat(AsFloat());
            break;
        case kCurrency:
            SetCurrency(AsCurrency());
            break;
        case kBoolean:
            SetBoolean(AsBoolean());
            break;
        case kDateTime: {
            int64_t v = AsDateTime();
            // -1 marks a failed conversion and must not be stored as a date. The former payload is
            // lost in that case.
            if (v >= 0)
                SetDateTime(v);
            else
                Clear();
            break;
        }
        default:
            Clear();
            break;
    }
}

}  // namespace vexil
