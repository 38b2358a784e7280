#include "engine/model/template/decoder.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "core/encodings.h"
#include "core/fonts.h"
#include "core/lang.h"
#include "core/memory.h"
#include "core/report.h"
#include "core/strings.h"
#include "engine/model/values/colornames.h"
#include "engine/model/values/enumtables.h"
#include "engine/model/values/font.h"
#include "engine/model/report/modeltexts.h"
#include "engine/model/template/proptable.h"
#include "engine/model/template/scrambler.h"

namespace vexil {

using marvane::CmvMemory;
using marvane::CvxException;

namespace {

// Language texts.
constexpr int kTextUnparsableItem = 26000;  // an item that cannot be parsed was dropped
// Message box type of the unknown-item note: information icon.
constexpr int kInformationBox = 64;

inline bool IsWhite(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

// Thrown by a value handler that refuses the value: the property keeps its value and
// DecodeAtomProp reports the item as unparsable.
struct RefusedValue {};

// A number read from a template, within the values its property can mean.
double NumberInRange(double value, const VXValueRange& range) {
    if (!std::isfinite(value)) throw RefusedValue{};
    if (value < range.low || value > range.high) {
        if (range.listed) throw RefusedValue{};
        value = std::clamp(value, range.low, range.high);
    }
    return value;
}

int32_t IntegerValue(const CvxPropertyDecoderDocBase& d, const VXPropertyEntry& e) {
    // The reader keeps the low 32 bits of a longer number; the range check sees that value.
    return static_cast<int32_t>(NumberInRange(marvane::StrToInt(d.GetValue().c_str()), e.range));
}

double DoubleValue(const CvxPropertyDecoderDocBase& d, const VXPropertyEntry& e) {
    return NumberInRange(marvane::StrToDouble(d.GetValue().c_str()), e.range);
}

template <class T>
T& FieldAs(const VXPropertyEntry& e, void* o) {
    return *static_cast<T*>(e.field(o));
}

template <class T>
void CallSetter(const VXPropertyEntry& e, void* o, const T& value) {
    e.setter(o, &value);
}

// The unit of four hexadecimal digits at p (end bounds the read); -1 when they are not.
int32_t HexUnit(const char16_t* p, const char16_t* end) {
    if (end - p < 4) return -1;
    int32_t unit = 0;
    for (int i = 0; i < 4; ++i) {
        const int digit = marvane::HexDigitValue(p[i]);
        if (digit < 0) return -1;
        unit = unit * 16 + digit;
    }
    return unit;
}

// Resolves the escapes of a JSON string body: \" \\ \n \r \t, and \u with four hexadecimal
// digits (the writer's form of the other control characters); any other backslash pair is
// dropped whole.
void ResolveEscapes(const char16_t* p, const char16_t* end, std::u16string& out) {
    out.clear();
    out.reserve(static_cast<size_t>(end - p));
    while (p < end) {
        char16_t c = *p++;
        if (c != u'\\') {
            out.push_back(c);
            continue;
        }
        if (p >= end) break;
        switch (*p++) {
            case u'"':
                out.push_back(u'"');
                break;
            case u'\\':
                out.push_back(u'\\');
                break;
            case u'n':
                out.push_back(u'\n');
                break;
            case u'r':
                out.push_back(u'\r');
                break;
            case u't':
                out.push_back(u'\t');
                break;
            case u'u':
                if (const int32_t unit = HexUnit(p, end); unit >= 0) {
                    out.push_back(static_cast<char16_t>(unit));
                    p += 4;
                }
                break;
            default:
                break;
        }
    }
    // Escaped units may leave half of a surrogate pair.
    marvane::ReplaceUnpairedSurrogates(out);
}

template <class C>
bool IsBase64TextOf(const C* p, size_t n) {
    int padding = 0;
    for (size_t i = 0; i < n; ++i) {
        const C c = p[i];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
        if (c == '=') {
            if (++padding > 2) return false;
            continue;
        }
        if (padding) return false;
        bool symbol = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      c == '+' || c == '/';
        if (!symbol) return false;
    }
    return true;
}

}  // namespace

// ---- CvxPropCoderBase / CvxPropertyDecoderDocBase ---------------------------------------------

CvxPropCoderBase::~CvxPropCoderBase() = default;

CvxPropertyDecoderDocBase::CvxPropertyDecoderDocBase(int32_t kind, int32_t formatVersion)
    : kind_(kind), formatVersion_(formatVersion) {}

CvxPropertyDecoderDocBase::~CvxPropertyDecoderDocBase() = default;

void CvxPropertyDecoderDocBase::SetText(const char16_t* text, size_t length) {
    cursor_ = text;
    end_ = text ? text + length : nullptr;
    name_.clear();
    value_.clear();
    stack_.clear();
}

void CvxPropertyDecoderDocBase::TransferReadingState(ReadingState& state, bool save) {
    TransferField(cursor_, state.cursor, save);
    TransferField(name_, state.name, save);
    TransferField(value_, state.value, save);
}

bool CvxPropertyDecoderDocBase::FindOwnItemAhead(std::u16string_view name, std::u16string& value) {
    ReadingState start;
    TransferReadingState(start, true);
    bool found = false;
    // Nested objects and arrays are stepped over; their items are not the object's own.
    size_t depth = 0;
    while (Next()) {
        if (IsEnd()) {
            if (depth == 0) break;
            --depth;
        } else if (IsObjectProp() || IsArrayProp() || IsItemBegin()) {
            ++depth;
        } else if (!IsAtomProp()) {
            break;
        } else if (depth == 0 && GetName() == name) {
            value = GetValue();
            found = true;
            break;
        }
    }
    TransferReadingState(start, false);
    return found;
}

const std::u16string& CvxPropertyDecoderDocBase::GetName() {
    return name_;
}

bool CvxPropertyDecoderDocBase::IsAtTextEnd() const {
    const char16_t* p = cursor_;
    while (p && p < end_ && IsWhite(*p)) ++p;
    return p == end_;
}

void CvxPropertyDecoderDocBase::PushObjectOfType(void* object, const std::type_info& type,
                                                 const VXPropertyTable& table) {
    if (!table.objectType || *table.objectType != type)
        throw CvxException("The property table does not belong to the object's class.");
    if (stack_.size() >= kMaxObjectDepth) throw CvxException(kTextBadDataFormat);
    stack_.push_back(StackEntry{object, &table});
}

void CvxPropertyDecoderDocBase::PopObject() {
    if (!stack_.empty()) stack_.pop_back();
}

VXMoneyLineSettings& CvxPropertyDecoderDocBase::EnsureMoneyLineSettings() {
    if (!moneyLine_) moneyLine_ = std::make_unique<VXMoneyLineSettings>();
    return *moneyLine_;
}

bool CvxPropertyDecoderDocBase::DecodeAtomProp() {
    bool handled = false;
    if (!stack_.empty()) {
        const StackEntry top = stack_.back();
        void* object = top.object;
        const VXPropertyEntry* entry = FindPropertyEntry(*top.table, GetName(), object);
        if (entry) {
            if (VXValueHandler handler = GetValueHandler(entry->kind)) {
                try {
                    handler(*this, *entry, object);
                    handled = true;
                } catch (const RefusedValue&) {
                } catch (const std::exception& e) {
                    marvane::ShowTaskException(e, "DecodeAtomProp");
                } catch (...) {
                    marvane::ShowUnknownTaskException("DecodeAtomProp");
                }
            }
        }
    }
    if (!handled) {
        std::u16string text =
            marvane::StringFormat(marvane::GetLangText(kTextUnparsableItem), GetCurrentText());
        marvane::ShowMessageBoxIfAllowed(text, kInformationBox);
    }
    return true;
}

std::unique_ptr<marvane::CmvFontData> CvxPropertyDecoderDocBase::DecodeFont() {
    VXFontRecord record;
    bool ok = false;
    {
        VXScopedObjectPush push(*this, &record, CVXFont::GetPropertyTable());
        while (Next()) {
            if (IsAtomProp()) {
                DecodeAtomProp();
                continue;
            }
            ok = IsEnd();
            break;
        }
    }
    if (!ok) return nullptr;
    if (record.name.empty()) throw CvxException("Font name is undefined");
    return record.ToFontData();
}

// ---- Value handlers -------------------------------------------------------------------------

void CvxPropertyDecoderDocBase::StoreTextValue(CvxPropertyDecoderDocBase& d,
                                               const VXPropertyEntry& e, void* o) {
    FieldAs<std::u16string>(e, o) = d.GetValue();
}

void CvxPropertyDecoderDocBase::StoreLongTextValue(CvxPropertyDecoderDocBase& d,
                                                   const VXPropertyEntry& e, void* o) {
    d.ValueAsString(FieldAs<std::u16string>(e, o));
}

void CvxPropertyDecoderDocBase::StoreIntegerValue(CvxPropertyDecoderDocBase& d,
                                                  const VXPropertyEntry& e, void* o) {
    FieldAs<int32_t>(e, o) = IntegerValue(d, e);
}

void CvxPropertyDecoderDocBase::StoreDoubleValue(CvxPropertyDecoderDocBase& d,
                                                 const VXPropertyEntry& e, void* o) {
    FieldAs<double>(e, o) = DoubleValue(d, e);
}

void CvxPropertyDecoderDocBase::StoreBooleanValue(CvxPropertyDecoderDocBase& d,
                                                  const VXPropertyEntry& e, void* o) {
    FieldAs<bool>(e, o) = d.ValueAsBool();
}

void CvxPropertyDecoderDocBase::StoreColorValue(CvxPropertyDecoderDocBase& d,
                                                const VXPropertyEntry& e, void* o) {
    FieldAs<uint32_t>(e, o) = ParseColorName(d.GetValue().c_str());
}

void CvxPropertyDecoderDocBase::StoreEnumValue(CvxPropertyDecoderDocBase& d,
                                               const VXPropertyEntry& e, void* o) {
    int32_t value = -1;
    if (e.enumTable && LookupEnumValue(d.GetValue(), value, *e.enumTable))
        FieldAs<int32_t>(e, o) = value;
}

void CvxPropertyDecoderDocBase::StoreBitSetValue(CvxPropertyDecoderDocBase& d,
                                                 const VXPropertyEntry& e, void* o) {
    int32_t value = 0;
    if (e.enumTable && ParseBitSetText(*e.enumTable, d.GetValue(), value))
        FieldAs<int32_t>(e, o) = value;
}

void CvxPropertyDecoderDocBase::SetTextValue(CvxPropertyDecoderDocBase& d, const VXPropertyEntry& e,
                                             void* o) {
    CallSetter(e, o, d.GetValue());
}

void CvxPropertyDecoderDocBase::SetLongTextValue(CvxPropertyDecoderDocBase& d,
                                                 const VXPropertyEntry& e, void* o) {
    std::u16string text;
    d.ValueAsString(text);
    CallSetter(e, o, text);
}

void CvxPropertyDecoderDocBase::SetIntegerValue(CvxPropertyDecoderDocBase& d,
                                                const VXPropertyEntry& e, void* o) {
    CallSetter(e, o, IntegerValue(d, e));
}

void CvxPropertyDecoderDocBase::SetDoubleValue(CvxPropertyDecoderDocBase& d,
                                               const VXPropertyEntry& e, void* o) {
    CallSetter(e, o, DoubleValue(d, e));
}

void CvxPropertyDecoderDocBase::SetBooleanValue(CvxPropertyDecoderDocBase& d,
                                                const VXPropertyEntry& e, void* o) {
    CallSetter(e, o, d.ValueAsBool());
}

void CvxPropertyDecoderDocBase::SetColorValue(CvxPropertyDecoderDocBase& d,
                                              const VXPropertyEntry& e, void* o) {
    CallSetter(e, o, ParseColorName(d.GetValue().c_str()));
}

void CvxPropertyDecoderDocBase::SetEnumValue(CvxPropertyDecoderDocBase& d, const VXPropertyEntry& e,
                                             void* o) {
    int32_t value = -1;
    if (e.enumTable && LookupEnumValue(d.GetValue(), value, *e.enumTable)) CallSetter(e, o, value);
}

void CvxPropertyDecoderDocBase::SetBitSetValue(CvxPropertyDecoderDocBase& d,
                                               const VXPropertyEntry& e, void* o) {
    int32_t value = 0;
    if (e.enumTable && ParseBitSetText(*e.enumTable, d.GetValue(), value)) CallSetter(e, o, value);
}

void CvxPropertyDecoderDocBase::SetPictureValue(CvxPropertyDecoderDocBase& d,
                                                const VXPropertyEntry& e, void* o) {
    CmvMemory block;
    if (d.ValueAsBinary(block)) e.setter(o, &block);
}

void CvxPropertyDecoderDocBase::IgnoreValue(CvxPropertyDecoderDocBase&, const VXPropertyEntry&,
                                            void*) {}

// ---- JSON ------------------------------------------------------------------------------------

CvxPropertyDecoderJsonBase::CvxPropertyDecoderJsonBase(int32_t kind, int32_t formatVersion)
    : CvxPropertyDecoderDocBase(kind, formatVersion) {}

void CvxPropertyDecoderJsonBase::SetText(const char16_t* text, size_t length) {
    CvxPropertyDecoderDocBase::SetText(text, length);
    item_ = kItemNone;
    tokenStart_ = cursor_;
}

void CvxPropertyDecoderJsonBase::SkipWhiteSpace() {
    while (cursor_ < end_ && IsWhite(*cursor_)) ++cursor_;
}

void CvxPropertyDecoderJsonBase::SkipWhiteSpaceAndComma() {
    SkipWhiteSpace();
    if (cursor_ < end_ && *cursor_ == u',') ++cursor_;
}

bool CvxPropertyDecoderJsonBase::Next() {
    item_ = kItemNone;
    name_.clear();
    value_.clear();
    if (!cursor_) return false;
    SkipWhiteSpace();
    tokenStart_ = cursor_;
    if (cursor_ >= end_) return false;

    char16_t c = *cursor_;
    if (c == u'"') {
        // Names are read as text values are: a backslash steps over the next character.
        const char16_t* p = cursor_ + 1;
        bool nameEscaped = false;
        while (p < end_ && *p != u'"') {
            if (*p == u'\\') {
                nameEscaped = true;
                if (end_ - p < 2) return false;
                ++p;
            }
            ++p;
        }
        if (p >= end_) return false;
        if (nameEscaped)
            ResolveEscapes(cursor_ + 1, p, name_);
        else
            name_.assign(cursor_ + 1, p);
        cursor_ = p + 1;
        SkipWhiteSpace();
        if (cursor_ >= end_ || *cursor_ != u':') return false;
        ++cursor_;
        SkipWhiteSpace();
        if (cursor_ >= end_) return false;

        c = *cursor_;
        if (c == u'{' || c == u'[') {
            ++cursor_;
            item_ = c == u'{' ? kItemObject : kItemArray;
            return true;
        }
        if (c == u'"') {
            const char16_t* start = cursor_ + 1;
            const char16_t* q = start;
            bool escaped = false;
            while (q < end_ && *q != u'"') {
                if (*q == u'\\') {
                    // The backslash steps over the next character.
                    escaped = true;
                    if (end_ - q < 2) return false;
                    ++q;
                }
                ++q;
            }
            if (q >= end_) return false;
            if (escaped)
                ResolveEscapes(start, q, value_);
            else
                value_.assign(start, q);
            cursor_ = q + 1;
        } else {
            const char16_t* q = cursor_;
            while (q < end_ && !IsWhite(*q) && *q != u',' && *q != u'}') ++q;
            if (q >= end_) return false;
            value_.assign(cursor_, q);
            cursor_ = q;
        }
        item_ = kItemAtom;
        SkipWhiteSpaceAndComma();
        return true;
    }
    if (c == u']' || c == u'}' || c == u'{') {
        ++cursor_;
        item_ = c == u'{' ? kItemBegin : kItemEnd;
        SkipWhiteSpaceAndComma();
        return true;
    }
    return false;
}

std::u16string CvxPropertyDecoderJsonBase::GetCurrentText() const {
    if (!tokenStart_ || !cursor_ || cursor_ < tokenStart_) return {};
    const char16_t* e = cursor_;
    while (e > tokenStart_ && IsWhite(e[-1])) --e;
    return std::u16string(tokenStart_, e);
}

bool CvxPropertyDecoderJsonBase::ReadNamedAtom(const char16_t* expectedName, int32_t& value) {
    if (!Next() || item_ != kItemAtom || name_ != expectedName) return false;
    value = marvane::StrToInt(value_.c_str());
    return true;
}

bool CvxPropertyDecoderJsonBase::ReadIndexItem(int32_t& index) {
    if (item_ != kItemBegin) return false;
    return ReadNamedAtom(u"index", index);
}

bool CvxPropertyDecoderJsonBase::ReadCellItem(int32_t& row, int32_t& column) {
    if (item_ != kItemBegin) return false;
    return ReadNamedAtom(u"row", row) && ReadNamedAtom(u"col", column);
}

bool CvxPropertyDecoderJsonBase::ValueAsBool() const {
    return value_ == u"true";
}

void CvxPropertyDecoderJsonBase::ValueAsString(std::u16string& out) const {
    size_t nul = value_.find(u'\0');
    out.assign(value_, 0, nul);
}

bool CvxPropertyDecoderJsonBase::ValueAsBinary(CmvMemory& out) {
    try {
        if (!IsTemplateBase64Text(value_)) return false;
        std::string ascii = marvane::Utf16ToAsciiN(value_.data(), static_cast<int>(value_.size()));
        return marvane::Base64Decode(ascii.data(), static_cast<int>(ascii.size()), out);
    } catch (const std::exception& e) {
        marvane::ShowTaskException(e, "DecoderJsonBase::GetCurrLineText");
    } catch (...) {
        marvane::ShowUnknownTaskException("DecoderJsonBase::GetCurrLineText");
    }
    return false;
}

CvxPropertyDecoderJsonPure::CvxPropertyDecoderJsonPure()
    : CvxPropertyDecoderJsonBase(kPlainJson, 7) {}

// ---- The scrambled form ----------------------------------------------------------------------

CvxPropertyDecoderJsonWR::CvxPropertyDecoderJsonWR(int32_t formatVersion)
    : CvxPropertyDecoderJsonBase(kScrambledJson, formatVersion >= 7 ? 7 : 6),
      scrambleVersion_(formatVersion >= 7 ? 7 : 6) {}

void CvxPropertyDecoderJsonWR::SetText(const char16_t* text, size_t length) {
    CvxPropertyDecoderJsonBase::SetText(nullptr, 0);
    buffer_.clear();
    nameExpanded_ = false;
    if (!text) return;
    buffer_ = UnscrambleTemplateText(std::u16string_view(text, length), scrambleVersion_);
    // The swaps of a hostile text can part a surrogate pair; as for text decoded from bytes, an
    // unpaired surrogate becomes U+FFFD so that what loads can be saved.
    marvane::ReplaceUnpairedSurrogates(buffer_);
    CvxPropertyDecoderJsonBase::SetText(buffer_.data(), buffer_.size());
}

void CvxPropertyDecoderJsonBase::TransferReadingState(ReadingState& state, bool save) {
    CvxPropertyDecoderDocBase::TransferReadingState(state, save);
    TransferField(tokenStart_, state.markStart, save);
    TransferField(item_, state.markKind, save);
}

void CvxPropertyDecoderJsonWR::TransferReadingState(ReadingState& state, bool save) {
    CvxPropertyDecoderJsonBase::TransferReadingState(state, save);
    TransferField(nameExpanded_, state.markFlag, save);
}

bool CvxPropertyDecoderJsonWR::Next() {
    bool ok = CvxPropertyDecoderJsonBase::Next();
    // Only the names of name-value items are coded.
    nameExpanded_ = !IsAtomProp();
    return ok;
}

const std::u16string& CvxPropertyDecoderJsonWR::GetName() {
    if (!nameExpanded_) {
        nameExpanded_ = true;
        if (const char16_t* full = ExpandTemplateKeyCode(name_)) name_ = full;
    }
    return name_;
}

// ---- Free helpers ----------------------------------------------------------------------------

bool IsTemplateBase64Text(std::u16string_view text) {
    return IsBase64TextOf(text.data(), text.size());
}

bool IsTemplateBase64Text(std::string_view text) {
    return IsBase64TextOf(text.data(), text.size());
}

int32_t LookupEnumValueText(const EnumTable& table, std::u16string_view text, bool& success) {
    int32_t value = -1;
    success = LookupEnumValue(text, value, table);
    if (!success) value = -1;
    return value;
}

bool DecodeAtomItemsToEnd(CvxPropertyDecoderDocBase& decoder) {
    while (decoder.Next()) {
        if (decoder.IsAtomProp()) {
            decoder.DecodeAtomProp();
            continue;
        }
        return decoder.IsEnd();
    }
    return false;
}

}  // namespace vexil
