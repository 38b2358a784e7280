/*
 * Reads a control's template object in one pass over the decoder, splitting it between the control
 * base and a list of kept items. ReadProperties sends values found in the base's property table to
 * the decoder's own decoding and the Font and Border objects to ReadSubObject. Everything else
 * lands in kept_, single values through AddValue and whole objects or arrays through ReadNested.
 * Both append in reading order, which preserves the nesting in the flat list.
 */
#include "engine/model/controlshells.h"

#include "engine/model/enums.h"
#include "engine/model/template/decoder.h"
#include "engine/model/template/proptable.h"

namespace vexil {

namespace {

inline bool IsBlank(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

// Whether the current name-value item's value stands in quotation marks in the document: the
// item's text is the quoted name, a colon and the value.
bool IsQuotedValue(const std::u16string& itemText) {
    // In "Text" : "5" the name's quotes are at 0 and 5, the colon at 7 and a quote at 9, so the
    // value counts as quoted; with a bare 5 at 9 it does not.
    size_t i = itemText.find(u'"');
    if (i == std::u16string::npos) return false;
    i = itemText.find(u'"', i + 1);  // names hold no quotation marks
    if (i == std::u16string::npos) return false;
    for (++i; i < itemText.size() && IsBlank(itemText[i]); ++i) {
    }
    if (i >= itemText.size() || itemText[i] != u':') return false;
    for (++i; i < itemText.size() && IsBlank(itemText[i]); ++i) {
    }
    return i < itemText.size() && itemText[i] == u'"';
}

}  // namespace

// ---- CvxKeptTemplateItems ---------------------------------------------------------------------

void CvxKeptTemplateItems::AddValue(CvxPropertyDecoderDocBase& decoder) {
    int32_t kind = IsQuotedValue(decoder.GetCurrentText()) ? kQuotedValue : kBareValue;
    items_.push_back(Item{kind, decoder.GetName(), decoder.GetValue()});
}

bool CvxKeptTemplateItems::ReadNested(CvxPropertyDecoderDocBase& decoder) {
    // The first pass takes the opening the decoder already stands on, so Next is called only from
    // depth 1 on. An array holding one element with one value gives kArray, kElement, the value,
    // kEnd, kEnd, and depth runs 1, 2, 2, 1, 0.
    int32_t depth = 0;
    do {
        if (depth > 0) {
            if (!decoder.Next()) return false;
            if (decoder.IsAtomProp()) {
                AddValue(decoder);
                continue;
            }
            if (decoder.IsEnd()) {
                items_.push_back(Item{kEnd, {}, {}});
                --depth;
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
        // Tested before the item is appended, so 64 open levels are kept and the 65th fails.
        if (depth >= kMaxDepth) return false;
        items_.push_back(Item{kind, kind == kElement ? std::u16string() : decoder.GetName(), {}});
        ++depth;
    } while (depth > 0);
    return true;
}

// ---- CVXKeptItemsControl ----------------------------------------------------------------------

void CVXKeptItemsControl::Assign(const CVXObject& other) {
    if (&other == this) return;
    CVXControl::Assign(other);
    // The cast below is valid only for the same control type; from another type just the base part
    // is copied and kept_ stays as it was.
    if (other.GetTypeCode() == GetTypeCode())
        kept_.Assign(static_cast<const CVXKeptItemsControl&>(other).kept_);
}

bool CVXKeptItemsControl::ReadProperties(CvxPropertyDecoderDocBase& decoder) {
    CVXControl* base = this;
    const VXPropertyTable& table = CVXControl::GetPropertyTable();
    VXScopedObjectPush push(decoder, base, table);
    while (decoder.Next()) {
        if (decoder.IsAtomProp()) {
            void* object = base;
            if (FindPropertyEntry(table, decoder.GetName(), object))
                decoder.DecodeAtomProp();
            else
                kept_.AddValue(decoder);
            continue;
        }
        if (decoder.IsObjectProp() || decoder.IsArrayProp()) {
            std::u16string name = decoder.GetName();
            // An array named Font or Border is not a base object and is kept like other unknown
            // items.
            bool baseObject = decoder.IsObjectProp() && (name == u"Font" || name == u"Border");
            if (!(baseObject ? ReadSubObject(decoder, name) : kept_.ReadNested(decoder)))
                return false;
            continue;
        }
        // Only the object's end is a success here; input that runs out first leaves the loop and
        // fails.
        return decoder.IsEnd();
    }
    return false;
}

CVXChart::CVXChart(CVXControls* container) : CVXKeptItemsControl(container, vxctChart) {}

CVXFreeGrid::CVXFreeGrid(CVXControls* container) : CVXKeptItemsControl(container, vxctFreeGrid) {}

}  // namespace vexil
