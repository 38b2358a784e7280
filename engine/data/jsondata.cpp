/*
 * Loads a JSON text by walking it twice with the same hand-written scanner. The first walk keeps
 * no values and fills the reader's table map; ReadJsonData then chooses between one target
 * recordset and a matching of tables to targets, and the second walk sends the values to the
 * adaptor. The scanning methods hand a position along: each takes a pointer into the text and
 * returns where the next one starts. That may be the end of the text, so it is checked before a
 * character is read.
 */
#include "engine/data/jsondata.h"

#include "core/encodings.h"
#include "core/exceptions.h"
#include "core/json.h"
#include "engine/data/textadaptor.h"
#include "engine/data/textdata.h"

namespace vexil {

namespace {

// The value of four hexadecimal digits; 0 when one of them is not a hexadecimal digit.
int ParseJsonHex4(const char16_t* p) {
    // The digits "0041" give 0, 0, 4 and 4 * 16 + 1 = 65. A result of 0 does not tell "0000" from
    // bad digits, and ReadString treats both alike.
    int value = 0;
    for (int i = 0; i < 4; ++i) {
        const int digit = marvane::HexDigitValue(p[i]);
        if (digit < 0) return 0;
        value = value * 16 + digit;
    }
    return value;
}

}  // namespace

void CvxJsonDataReader::Fail(const char16_t* at) const {
    ThrowDataFormatError(text_, at);
}

const char16_t* CvxJsonDataReader::SkipBlanks(const char16_t* pos) const {
    while (pos < end() && marvane::IsWhiteSpaceChar(*pos)) ++pos;
    return pos;
}

// A string at its opening quote. Escapes: \n \r \t \b \f, \u with four hexadecimal digits (a
// "\u" whose digits are not all hexadecimal, or that encode 0, stays as written), and any other
// escaped character stands for itself. Names and values are read alike.
const char16_t* CvxJsonDataReader::ReadString(const char16_t* pos, std::u16string& value,
                                              bool keep) {
    // `run` marks the start of the current stretch without escapes, which is appended whole at the
    // next backslash or at the closing quote. For a\nb that is a, a line feed, then b. A string
    // that never closes is reported at its opening quote.
    const char16_t* open = pos++;
    if (keep) value.clear();
    const char16_t* run = pos;
    for (;;) {
        if (pos >= end()) Fail(open);
        const char16_t c = *pos;
        if (c == u'"') break;
        if (c != u'\\') {
            ++pos;
            continue;
        }
        if (pos + 1 >= end()) Fail(open);
        if (keep) value.append(run, pos);
        const char16_t e = pos[1];
        pos += 2;
        if (e == u'u') {
            const int unit = pos + 4 <= end() ? ParseJsonHex4(pos) : 0;
            if (unit != 0) {
                if (keep) value.push_back(static_cast<char16_t>(unit));
                pos += 4;
            } else if (keep) {
                // Only these two characters are put back; `pos` stands right behind them, so the
                // would-be digits are scanned again as ordinary text.
                value.append(u"\\u");
            }
        } else if (keep) {
            switch (e) {
                case u'n': value.push_back(u'\n'); break;
                case u'r': value.push_back(u'\r'); break;
                case u't': value.push_back(u'\t'); break;
                case u'b': value.push_back(u'\b'); break;
                case u'f': value.push_back(u'\f'); break;
                default: value.push_back(e); break;
            }
        }
        run = pos;
    }
    if (keep) value.append(run, pos);
    return pos + 1;
}

const char16_t* CvxJsonDataReader::ReadKey(const char16_t* pos, std::u16string& name) {
    if (pos >= end() || *pos != u'"') Fail(pos);
    pos = SkipBlanks(ReadString(pos, name, true));
    if (pos >= end() || *pos != u':') Fail(pos);
    return SkipBlanks(pos + 1);
}

const char16_t* CvxJsonDataReader::ReadValue(const char16_t* pos, std::u16string& value,
                                             bool keep) {
    if (pos >= end()) Fail(pos);
    if (*pos == u'"') return SkipBlanks(ReadString(pos, value, keep));
    if (*pos == u'[' || *pos == u'{') {
        // Nested values go through the core reader and come back as compact JSON text.
        try {
            const char16_t* after;
            if (*pos == u'[') {
                marvane::CmvArrayJson doc;
                after = doc.ParseRoot(pos, end());
                if (keep) value = doc.ToText();
            } else {
                marvane::CmvObjectJson doc;
                after = doc.ParseRoot(pos, end());
                if (keep) value = doc.ToText();
            }
            if (!after) Fail(pos);
            return SkipBlanks(after);
        } catch (const marvane::CmvException& e) {
            // Only the core reader's kErrJson becomes the data format error, placed at the start
            // of the nested value; other codes pass on unchanged.
            if (e.code() != marvane::kErrJson) throw;
            Fail(pos);
        }
    }
    // A bare value runs to the next comma or closing brace and is taken as written, without a
    // check that it is a number. Blanks before the delimiter are cut. Bare null becomes empty,
    // while a quoted "null" stays text.
    const char16_t* start = pos;
    while (pos < end() && *pos != u',' && *pos != u'}') ++pos;
    if (pos >= end()) Fail(start);
    if (keep) {
        const char16_t* last = pos;
        while (last > start && marvane::IsWhiteSpaceChar(last[-1])) --last;
        value.assign(start, last);
        if (value == u"null") value.clear();
    }
    return pos;
}

void CvxJsonDataReader::Read(bool survey) {
    const char16_t* pos = text_;
    // A byte-order mark handed in with the text counts as white space.
    while (pos < end() && (marvane::IsWhiteSpaceChar(*pos) || *pos == u'\uFEFF')) ++pos;
    if (pos >= end() || *pos != u'{') Fail(pos);
    pos = SkipBlanks(pos + 1);
    std::u16string name;
    std::u16string field;
    std::u16string value;
    const bool keep = !survey;
    while (pos < end() && *pos != u'}') {
        pos = ReadKey(pos, name);
        if (pos >= end()) Fail(pos);
        if (*pos == u'[') {
            XmlTableInfo* table = nullptr;
            if (survey) {
                auto& slot = tables_[name];
                slot = std::make_unique<XmlTableInfo>();  // an earlier table of the name goes
                table = slot.get();
            } else if (!singleTarget) {
                adaptor_->SelectTable(name);
            }
            pos = SkipBlanks(pos + 1);
            for (;;) {
                if (pos >= end()) Fail(pos);
                if (*pos == u']') break;
                if (*pos != u'{') Fail(pos);
                if (!survey) {
                    if (singleTarget)
                        adaptor_->BeginRecord();
                    else
                        adaptor_->BeginTargetRecord();
                }
                pos = SkipBlanks(pos + 1);
                for (;;) {
                    if (pos >= end()) Fail(pos);
                    if (*pos == u'}') break;
                    pos = ReadKey(pos, field);
                    pos = ReadValue(pos, value, keep);
                    if (survey) {
                        // The survey notes a field even when its value is empty or null, because
                        // tables are matched by names; the load pass sets no such field.
                        table->AddFieldName(field);
                    } else if (!value.empty()) {
                        if (singleTarget)
                            adaptor_->SetFieldValue(field, value);
                        else
                            adaptor_->SetTargetValue(field, value);
                    }
                    if (pos >= end()) Fail(pos);
                    if (*pos == u',')
                        pos = SkipBlanks(pos + 1);
                    else if (*pos != u'}')
                        Fail(pos);
                }
                pos = SkipBlanks(pos + 1);
                // The comma between records is optional, and one after the last record is
                // accepted, whereas fields must be separated.
                if (pos < end() && *pos == u',') pos = SkipBlanks(pos + 1);
                if (survey) {
                    ++table->rowCount;
                } else if (singleTarget) {
                    adaptor_->PostRecord();
                } else {
                    adaptor_->PostTargetRecord();
                }
            }
            pos = SkipBlanks(pos + 1);
        } else if (*pos == u'{') {
            // The group's own name is not used: {"head":{"No":7}} sets the named value No to 7.
            // Unlike record fields, empty values are passed on too.
            pos = SkipBlanks(pos + 1);
            for (;;) {
                if (pos >= end()) Fail(pos);
                if (*pos == u'}') break;
                pos = ReadKey(pos, field);
                pos = ReadValue(pos, value, keep);
                if (!survey) adaptor_->SetItemValue(field, value);
                if (pos >= end()) Fail(pos);
                if (*pos == u',')
                    pos = SkipBlanks(pos + 1);
                else if (*pos != u'}')
                    Fail(pos);
            }
            pos = SkipBlanks(pos + 1);
        } else {
            pos = ReadValue(pos, value, keep);
            if (!survey) adaptor_->SetItemValue(name, value);
        }
        if (pos >= end()) Fail(pos);
        if (*pos == u',')
            pos = SkipBlanks(pos + 1);
        else if (*pos != u'}')
            Fail(pos);
    }
    // The loop also ends when the text runs out. Whatever follows the closing brace is not looked
    // at.
    if (pos >= end()) Fail(pos);
}

void ReadJsonData(IvxTextDataAdaptorBase& adaptor, const char16_t* text, size_t length) {
    CvxJsonDataReader reader(&adaptor, text, length);
    reader.Read(true);
    XmlTableMap& tables = reader.GetTables();
    if (tables.empty()) return;
    // A single table with two or more rows goes straight to the adaptor's recordset. A single
    // table with one row, or several tables, are left to MatchTables, and the load pass then
    // selects each table by name.
    if (adaptor.HasTargetRecordset() && tables.size() == 1 &&
        tables.begin()->second->rowCount >= 2) {
        adaptor.PrepareFieldMap();
        adaptor.FieldMapPrepared();
        adaptor.ExpectRecords(tables.begin()->second->rowCount);
    } else {
        // Must be set before the second pass, which chooses its adaptor calls by it.
        reader.singleTarget = false;
        adaptor.PrepareTargets();
        adaptor.MatchTables(tables);
    }
    reader.Read(false);
}

}  // namespace vexil
