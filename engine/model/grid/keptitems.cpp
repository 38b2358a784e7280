/*
 * Keeps uninterpreted template items as a flat list and writes them back. ReadNested turns a
 * nested object or array into opening items, values and matching kEnd items; Encode replays that
 * list and uses a stack of open levels to close each one in the right way. The list holds values
 * as text, so AddValue also records whether a value was quoted, which decides how Encode writes
 * it.
 */
#include "engine/model/grid/keptitems.h"

#include "core/strings.h"
#include "engine/model/values/enums.h"
#include "engine/model/template/decoder.h"
#include "engine/model/template/encoder.h"
#include "engine/model/template/proptable.h"

namespace vexil {

namespace {

inline bool IsItemBlank(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

// Whether the current name-value item's value stands in quotation marks in the document: the
// item's text is the quoted name, a colon and the value.
bool IsQuotedValue(const std::u16string& itemText) {
    // For "a" : "5" the scan goes past the name, the blanks and the colon and meets a quotation
    // mark, so the value is quoted; for "a" : 5 it meets the digit and the value is bare.
    size_t i = itemText.find(u'"');
    if (i == std::u16string::npos) return false;
    i = itemText.find(u'"', i + 1);  // names hold no quotation marks
    if (i == std::u16string::npos) return false;
    for (++i; i < itemText.size() && IsItemBlank(itemText[i]); ++i) {
    }
    if (i >= itemText.size() || itemText[i] != u':') return false;
    for (++i; i < itemText.size() && IsItemBlank(itemText[i]); ++i) {
    }
    return i < itemText.size() && itemText[i] == u'"';
}

}  // namespace

// ---- CvxKeptTemplateItems ---------------------------------------------------------------------

void CvxKeptTemplateItems::AddValue(CvxPropertyDecoderDocBase& decoder) {
    // The value's text alone cannot tell the string "5" from the number 5, so the kind is taken
    // from the raw item text.
    int32_t kind = IsQuotedValue(decoder.GetCurrentText()) ? kQuotedValue : kBareValue;
    items_.push_back(Item{kind, decoder.GetName(), decoder.GetValue()});
}

bool CvxKeptTemplateItems::ReadNested(CvxPropertyDecoderDocBase& decoder) {
    int32_t depth = 0;
    do {
        // The first round takes the item the decoder already stands on; only later rounds advance.
        // An object with one value gives kObject, the value and kEnd, after two calls of Next.
        if (depth > 0) {
            if (!decoder.Next()) return false;
            if (decoder.IsAtomProp()) {
                AddValue(decoder);
                continue;
            }
            if (decoder.IsEnd()) {
                items_.push_back(Item{kEnd, {}, {}});
                --depth;
                // In a do loop this goes to the depth test, so the kEnd of the outermost level
                // ends the read with success.
                continue;
            }
        }
        int32_t kind;
        if (decoder.IsObjectProp())
            kind = kObject;
        else if (decoder.IsArrayProp())
            kind = kArray;
        else if (decoder.IsItemBegin())
            kind = kElement;
        else
            return false;
        // Tested before the level is added: 64 levels may be open at once, and an opening beyond
        // them fails.
        if (depth >= kMaxDepth) return false;
        items_.push_back(Item{kind, kind == kElement ? std::u16string() : decoder.GetName(), {}});
        ++depth;
    } while (depth > 0);
    return true;
}

namespace {

// A bare value as the writer gives it: true and false, integers, other numbers.
void EncodeBareValue(CvxPropertyEncoderBase& encoder, const std::u16string& name,
                     const std::u16string& value) {
    if (value == u"true" || value == u"false") {
        encoder.EncodeBool(name, value == u"true");
        return;
    }
    size_t digits = value.size() > 0 && value[0] == u'-' ? 1 : 0;
    // At most nine digits count as an integer, so the value fits 32 bits: "-12" has two digits and
    // is written as an integer, while "1234567890" and "1.5" go the floating-point way.
    bool integer = value.size() > digits && value.size() - digits <= 9;
    for (size_t i = digits; integer && i < value.size(); ++i)
        integer = value[i] >= u'0' && value[i] <= u'9';
    if (integer)
        encoder.EncodeInteger(name, marvane::StrToInt(value.c_str()));
    else
        encoder.EncodeFloat(name, marvane::StrToDouble(value.c_str()));
}

bool IsBareItem(const CvxKeptTemplateItems::Item& item, const char16_t* name) {
    return item.kind == CvxKeptTemplateItems::kBareValue && item.name == name;
}

}  // namespace

void CvxKeptTemplateItems::Encode(CvxPropertyEncoderBase& encoder) const {
    std::vector<int32_t> open;  // kObject or kArray per open level
    const size_t count = items_.size();
    for (size_t i = 0; i < count; ++i) {
        const Item& item = items_[i];
        switch (item.kind) {
            case kQuotedValue:
                encoder.EncodeString(item.name, item.value);
                break;
            case kBareValue:
                EncodeBareValue(encoder, item.name, item.value);
                break;
            case kObject:
                encoder.BeginObjectProp(item.name.c_str());
                open.push_back(kObject);
                break;
            case kArray:
                encoder.BeginArrayProp(item.name);
                open.push_back(kArray);
                break;
            case kElement:
                // Elements addressed by an index or a cell keep their address form.
                if (i + 1 < count && IsBareItem(items_[i + 1], u"index")) {
                    // The address is handed over in the call, so its item is skipped; otherwise it
                    // would be written a second time as a plain value.
                    encoder.EncodeIndexItem(marvane::StrToInt(items_[i + 1].value.c_str()));
                    i += 1;
                } else if (i + 2 < count && IsBareItem(items_[i + 1], u"row") &&
                           IsBareItem(items_[i + 2], u"col")) {
                    encoder.EncodeCellItem(marvane::StrToInt(items_[i + 1].value.c_str()),
                                           marvane::StrToInt(items_[i + 2].value.c_str()));
                    // Skips both address items. They are recognised only directly after the
                    // element's opening and in the order row, col.
                    i += 2;
                } else {
                    encoder.BeginObject();
                }
                // However it was opened, an element closes like an object.
                open.push_back(kObject);
                break;
            case kEnd:
                // An end without an open level is passed over, as there is nothing to take from
                // the stack.
                if (open.empty()) break;
                if (open.back() == kArray)
                    encoder.EndArray();
                else
                    encoder.EndObject();
                open.pop_back();
                break;
        }
    }
    // Items are kept whole, so every level is closed; this guards a list cut short.
    for (; !open.empty(); open.pop_back()) {
        if (open.back() == kArray)
            encoder.EndArray();
        else
            encoder.EndObject();
    }
}

}  // namespace vexil
