// The JSON and XML dumps of a recordset's records: one object or element per record, one member
// or child element per field, values in their text form. Both walk the stored records with the
// cursor and leave it after the last record. A record being appended or edited is kept as it
// is: its values and the cursor are put back after the walk.
#include <cmath>

#include "engine/data/recordset.h"

namespace vexil {

namespace {

bool IsHighSurrogate(char16_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
bool IsLowSurrogate(char16_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

void AppendHex4(std::u16string& out, char16_t c) {
    static const char16_t kHex[] = u"0123456789abcdef";
    out += u"\\u";
    for (int shift = 12; shift >= 0; shift -= 4) out.push_back(kHex[(c >> shift) & 0xF]);
}

// A JSON string body: the usual escapes, other control characters and lone surrogates as \uXXXX.
void AppendJsonEscaped(std::u16string& out, const std::u16string& text) {
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        switch (c) {
            // In these cases continue goes on with the next character of the loop, past the
            // general handling below the switch.
            case u'\t':
                out += u"\\t";
                continue;
            case u'\n':
                out += u"\\n";
                continue;
            case u'\r':
                out += u"\\r";
                continue;
            case u'"':
                out += u"\\\"";
                continue;
            case u'\\':
                out += u"\\\\";
                continue;
            default:
                break;
        }
        if (c < 0x20) {
            AppendHex4(out, c);
        } else if (IsHighSurrogate(c) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
            out.push_back(c);
            // The low half is consumed here; otherwise the next round would meet it alone and
            // escape it as a lone surrogate.
            out.push_back(text[++i]);
        } else if (IsHighSurrogate(c) || IsLowSurrogate(c)) {
            AppendHex4(out, c);
        } else {
            out.push_back(c);
        }
    }
}

// Takes a whole code point, so a surrogate pair must be combined before the call. The gaps are
// deliberate parts of the rule: 0xD7 and 0xF7, the multiplication and division signs, are no name
// characters. A colon is not accepted.
bool IsXmlNameStart(char32_t c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_' ||
           (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) ||
           (c >= 0x370 && c <= 0x37D) || (c >= 0x37F && c <= 0x1FFF) ||
           (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
           (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) ||
           (c >= 0xF900 && c <= 0xFDCF) || (c >= 0xFDF0 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0xEFFFF);
}

bool IsXmlNameChar(char32_t c) {
    return IsXmlNameStart(c) || c == u'-' || c == u'.' || (c >= u'0' && c <= u'9') || c == 0xB7 ||
           (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

// The element name rule of the dump (not a digit, '-' or '.' first; ASCII letters, digits, '-',
// '.', '_', U+00B7 or characters from U+00C1 on) within the names XML 1.0 allows, never empty.
bool IsDumpElementName(const std::u16string& name) {
    if (name.empty()) return false;
    const char16_t first = name[0];
    if ((first >= u'0' && first <= u'9') || first == u'-' || first == u'.') return false;
    for (size_t i = 0; i < name.size(); ++i) {
        const char16_t u = name[i];
        // Both rules must hold, and each refuses characters the other takes: 0xC0 fails here
        // though XML allows it, while 0xD7 passes here and fails the XML test below.
        const bool listed = (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') ||
                            (u >= u'0' && u <= u'9') || u == u'-' || u == u'.' || u == u'_' ||
                            u == 0xB7 || u >= 0xC1;
        if (!listed) return false;
        char32_t c = u;
        if (IsHighSurrogate(u)) {
            if (i + 1 >= name.size() || !IsLowSurrogate(name[i + 1])) return false;
            // Joins the halves into one code point: 0xD83D and 0xDE00 give 0x10000 + (0x3D << 10)
            // + 0x200 = 0x1F600.
            c = 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (name[i + 1] - 0xDC00);
            ++i;
        } else if (IsLowSurrogate(u)) {
            return false;
        }
        // A pair at the start has already moved i to 1 and is tested as a later character. The
        // answer is the same, since the characters allowed only after the first all lie below
        // 0x10000.
        if (i == 0 ? !IsXmlNameStart(c) : !IsXmlNameChar(c)) return false;
    }
    return true;
}

// An element's text: '&', '<', '>' and '"' as entities; characters XML cannot hold as U+FFFD.
void AppendXmlEscaped(std::u16string& out, const std::u16string& text) {
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        switch (c) {
            case u'&':
                out += u"&amp;";
                continue;
            case u'<':
                out += u"&lt;";
                continue;
            case u'>':
                out += u"&gt;";
                continue;
            case u'"':
                out += u"&quot;";
                continue;
            default:
                break;
        }
        if (IsHighSurrogate(c) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
            out.push_back(c);
            // Steps over the low half, which would otherwise be replaced as a lone surrogate in
            // the next round.
            out.push_back(text[++i]);
        } else if ((c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') || IsHighSurrogate(c) ||
                   IsLowSurrogate(c) || c == 0xFFFE || c == 0xFFFF) {
            // One U+FFFD stands for each refused unit, so the rest of the text keeps its place.
            // Tab, line feed and carriage return are allowed in XML and pass through unchanged.
            out.push_back(0xFFFD);
        } else {
            out.push_back(c);
        }
    }
}

}  // namespace

// What a dump must put back after its walk: the field values in field order, and the store's
// position and offset.
struct CVXRecordset::PendingRecord {
    struct Value {
        bool isNull = true;
        CvxVariant value;
    };
    std::vector<Value> values;
    int32_t position = 0;
    int32_t offset = 0;
};

// Needs a store; both dumps return before this call when there is none. It must run before the
// first cursor move, while the fields still hold the values being entered.
std::unique_ptr<CVXRecordset::PendingRecord> CVXRecordset::SavePendingRecord() {
    auto pending = std::make_unique<PendingRecord>();
    for (int32_t i = 0; i < fields_.Count(); ++i) {
        const CVXField* f = fields_.GetAt(i);
        PendingRecord::Value v;
        v.isNull = f->IsNull();
        // A null field keeps an empty variant, and its helper is not asked for a value.
        if (!v.isNull) v.value = f->GetHelper()->GetValue();
        pending->values.push_back(std::move(v));
    }
    pending->position = store_->GetPosition();
    pending->offset = store_->GetCurrentOffset();
    return pending;
}

// Matches values to fields by index, so the field list must keep its order between saving and
// restoring. The loop stops at the shorter of the two lists.
void CVXRecordset::RestorePendingRecord(PendingRecord& pending) {
    for (int32_t i = 0; i < fields_.Count() && static_cast<size_t>(i) < pending.values.size();
         ++i) {
        CVXField* f = fields_.GetAt(i);
        const PendingRecord::Value& v = pending.values[static_cast<size_t>(i)];
        if (v.isNull || v.value.IsEmpty())
            f->Clear();
        else
            f->GetHelper()->SetValue(v.value);
    }
    // Comes after the values and puts the store back directly, without walking through the records
    // again.
    store_->RestorePosition(pending.position, pending.offset);
}

std::u16string CVXRecordset::BuildJsonText() {
    std::u16string out = u"{\r\n";
    // Without a store the result is an object with no members, and "detail" is missing too. With a
    // store but no records, "detail" is there as an empty array.
    if (!store_) return out + u"\r\n}";
    std::vector<CVXField*> fields;
    for (int32_t i = 0; i < fields_.Count(); ++i) {
        CVXField* f = fields_.GetAt(i);
        // A field with a quotation mark in its name is left out of every record; other names are
        // escaped when they are written.
        if (f->GetDataName().find(u'"') == std::u16string::npos) fields.push_back(f);
    }
    out += u"\"detail\":[\r\n";
    std::unique_ptr<PendingRecord> pending;
    // The walk reads each record through the same field objects that hold the unsaved values, so
    // these are set aside first.
    if (appending_ || editing_) pending = SavePendingRecord();
    try {
        bool firstRecord = true;
        store_->First();
        // The position counts from 0, so the walk ends when it reaches the record count; with no
        // records the body never runs.
        while (store_->GetPosition() < store_->GetCount()) {
            // The separator goes before each record but the first, so no comma follows the last
            // one.
            if (!firstRecord) out += u"\r\n,";
            firstRecord = false;
            out += u"{";
            for (size_t i = 0; i < fields.size(); ++i) {
                const CVXField* f = fields[i];
                if (i > 0) out += u",";
                out += u"\"";
                AppendJsonEscaped(out, f->GetDataName());
                out += u"\":";
                if (f->IsNull()) {
                    out += u"null";
                    // Goes on with the next field. The comma is written at the start of a round,
                    // so skipping the rest loses none.
                    continue;
                }
                const CvxBaseFieldHelper* h = f->GetHelper();
                switch (f->GetFieldType()) {
                    case kFieldFloat:
                        // JSON has no form for NaN or infinity, so these become null; a finite
                        // value falls through and is written as a number without quotes.
                        if (!std::isfinite(h->GetAsFloat())) {
                            out += u"null";
                            break;
                        }
                        [[fallthrough]];
                    case kFieldInteger:
                    case kFieldCurrency:
                        out += h->GetAsString();
                        break;
                    case kFieldBoolean:
                        out += h->GetAsBoolean() ? u"true" : u"false";
                        break;
                    case kFieldDateTime:
                        out += u'"';
                        out += h->GetAsString();
                        out += u'"';
                        break;
                    // Other field types become strings, escaped because their text may hold
                    // quotes, backslashes or control characters.
                    default:
                        out += u"\"";
                        AppendJsonEscaped(out, h->GetAsString());
                        out += u"\"";
                        break;
                }
            }
            out += u"}";
            store_->Next();
        }
    } catch (...) {
        // A failure in the middle of the walk must not cost the user's unsaved record, so it is
        // put back before the exception goes on.
        if (pending) RestorePendingRecord(*pending);
        throw;
    }
    if (pending) RestorePendingRecord(*pending);
    out += u"\r\n]";
    out += u"\r\n}";
    return out;
}

std::u16string CVXRecordset::BuildXmlText() {
    std::u16string out = u"<xml>\r\n";
    if (!store_) return out + u"</xml>";
    std::vector<CVXField*> fields;
    for (int32_t i = 0; i < fields_.Count(); ++i) {
        CVXField* f = fields_.GetAt(i);
        // Names are written into the tags without escaping, so a field whose name cannot be a tag
        // is left out of every row.
        if (IsDumpElementName(f->GetDataName())) fields.push_back(f);
    }
    std::unique_ptr<PendingRecord> pending;
    // The values are set aside for the same reason as in BuildJsonText, and put back on both ways
    // out.
    if (appending_ || editing_) pending = SavePendingRecord();
    try {
        store_->First();
        while (store_->GetPosition() < store_->GetCount()) {
            out += u"<row>";
            for (const CVXField* f : fields) {
                const std::u16string& name = f->GetDataName();
                out += u'<';
                out += name;
                out += u'>';
                // A null field still gets its element, with nothing inside, so it looks the same
                // as a field with an empty text. The JSON dump keeps the two apart.
                if (!f->IsNull()) AppendXmlEscaped(out, f->GetHelper()->GetAsString());
                out += u"</";
                out += name;
                out += u'>';
            }
            out += u"</row>\r\n";
            store_->Next();
        }
    } catch (...) {
        if (pending) RestorePendingRecord(*pending);
        throw;
    }
    if (pending) RestorePendingRecord(*pending);
    out += u"</xml>";
    return out;
}

}  // namespace vexil
