/*
 * Translates between the short texts of a report and the values the engine works with. Reading
 * turns UTF-16 text into booleans, sort items, a pair of expression and format, or a JSON
 * document; writing turns enumeration numbers and names into expression texts. The functions do
 * not call one another and share no state, so they can be used in any order. ParseSortFields
 * appends to its output, whereas TryParseJson clears its message before it starts.
 */
#include "engine/model/values/valuetexts.h"

#include <exception>

#include "core/encodings.h"
#include "core/exceptions.h"
#include "core/files.h"
#include "core/json.h"
#include "core/numerals.h"
#include "core/strings.h"
#include "engine/model/values/enumnames.h"
#include "engine/model/values/enums.h"
#include "engine/model/values/enumtables.h"

namespace vexil {

bool ParseBooleanText(const char16_t* text) {
    if (!text) return false;
    if (marvane::StrEqualAsciiNoCase(text, "T") || marvane::StrEqualAsciiNoCase(text, "true"))
        return true;
    if (marvane::StringEqualNoCase(text, marvane::GetDefaultTrueText())) return true;
    return marvane::StrEqualAscii(text, "1");
}

void SplitExpressionFormat(const std::u16string& text, std::u16string& expression,
                           std::u16string& format) {
    const size_t npos = std::u16string::npos;
    size_t colon = text.find(u':');
    if (colon == npos) {
        expression = text;
        return;
    }
    size_t split = colon;
    // With the colon at index 0, colon - 1 would wrap around to npos and rfind would search the
    // whole text, so this case counts as having no bracket before the colon.
    size_t open = colon == 0 ? npos : text.rfind(u'[', colon - 1);
    if (open != npos) {
        // For "[a:b]:0.00" the first colon is at 2, the bracket closes at 4 and the search from 5
        // finds the split at 5. In "[a]:0" no bracket closes after the colon, so the split stays
        // at 3.
        size_t close = text.find(u']', colon + 1);
        if (close != npos) {
            split = text.find(u':', close + 1);
            if (split == npos) {
                expression = text;
                return;
            }
        }
    }
    // Both pieces are cut before expression is assigned, so text may be the same string as
    // expression. A trailing colon sets format to empty.
    std::u16string before = text.substr(0, split);
    format = text.substr(split + 1);
    expression = std::move(before);
}

void ParseSortFields(const char16_t* sortText, bool defaultAscending,
                     bool defaultCaseSensitive, std::vector<VXSortItem>& out) {
    std::vector<std::u16string> items;
    marvane::SplitText(sortText ? sortText : u"", u';', items);
    for (const std::u16string& item : items) {
        std::vector<std::u16string> words;
        marvane::SplitText(item.c_str(), u' ', words);
        // An item without words, like the middle one of "A; ;B", adds nothing; the check also
        // keeps words[0] valid.
        if (words.empty()) continue;
        VXSortItem sort;
        sort.fieldName = words[0];
        sort.ascending = defaultAscending;
        sort.caseSensitive = defaultCaseSensitive;
        for (size_t i = 1; i < words.size(); ++i) {
            const char16_t* w = words[i].c_str();
            if (marvane::StrEqualAsciiNoCase(w, "ASC"))
                sort.ascending = true;
            else if (marvane::StrEqualAsciiNoCase(w, "DESC"))
                sort.ascending = false;
            else if (marvane::StrEqualAsciiNoCase(w, "CASE"))
                sort.caseSensitive = true;
            else if (marvane::StrEqualAsciiNoCase(w, "CASEIN"))
                sort.caseSensitive = false;
        }
        out.push_back(std::move(sort));
    }
}

std::u16string WrapAsEmbeddedExpression(const std::u16string& text) {
    return u"[#" + text + u"#]";
}

std::u16string MakeMemoFieldText(const std::u16string& name, const char16_t* format) {
    if (!format || !*format) return u"[#" + name + u"#]";
    return u"[#" + name + u":" + format + u"#]";
}

std::u16string WrapInBraces(const std::u16string& text) {
    return u"{" + text + u"}";
}

std::u16string BuildSummaryFunctionText(int32_t summaryFun, const std::u16string& argument,
                                        int32_t parameter, const std::u16string& displayField) {
    const char16_t* found = LookupEnumName(summaryFun, kVXSummaryFunNames);
    std::u16string name = found ? found : u"";
    // displayField counts just for Min and Max, parameter just for MinN and MaxN; the other
    // functions ignore both.
    switch (summaryFun) {
        case vxsfMin:
        case vxsfMax:
            if (!displayField.empty()) return name + u"(" + argument + u"," + displayField + u")";
            return name + u"(" + argument + u")";
        case vxsfMinN:
        case vxsfMaxN:
            return marvane::StringFormat(u"%s(%s,%d)", name, argument, parameter);
        default:
            return marvane::StringFormat(u"%s(%s)", name, argument);
    }
}

std::u16string BuildSystemVarExpressionText(int32_t systemVar, int32_t index) {
    const char16_t* found = LookupEnumName(systemVar, kVXSystemVarTypeNames);
    std::u16string name = found ? found : u"";
    // index enters the text only in this range; for other variables it is dropped.
    if (systemVar >= 20 && systemVar <= 28)
        return marvane::StringFormat(u"%s(%s,%d)", u"SystemVar", name, index);
    return marvane::StringFormat(u"%s(%s)", u"SystemVar", name);
}

// Works by exclusion: a number not listed here, an unknown one included, counts as numeric, so a
// new counting or text function has to be added to the list.
bool IsNumericSummaryFun(int32_t summaryFun) {
    switch (summaryFun) {
        case vxsfCount:
        case vxsfCountBlank:
        case vxsfCountA:
        case vxsfDistinct:
        case vxsfStrMin:
        case vxsfStrMax:
        case vxsfJoin:
        case vxsfJoinUnique:
            return false;
        default:
            return true;
    }
}

bool TryParseJson(marvane::CmvBaseJson& document, const char16_t* text, int32_t length,
                  std::u16string& message) {
    message.clear();
    try {
        document.Parse(text, length);
        return true;
    } catch (const std::exception& e) {
        // The user message needs language texts; without them the exception's own text serves.
        try {
            message = marvane::BuildExceptionMessage(e);
        } catch (...) {
            // The exception's own UTF-16 message comes first; what() is widened only when the type
            // has no such message or it is empty.
            const auto* own = dynamic_cast<const marvane::CmvException*>(&e);
            message = own && !own->message().empty() ? own->message()
                                                     : marvane::AsciiToUtf16(e.what());
        }
    } catch (...) {
        // What was thrown does not derive from std::exception, so there is no object to describe.
        // If even the default text cannot be built, a literal takes its place.
        try {
            message = marvane::BuildExceptionMessageOrDefault(nullptr);
        } catch (...) {
            message = u"unknown exception";
        }
    }
    return false;
}

std::string PathToNarrow(const char16_t* path, int32_t length) {
    if (!path) return std::string();
    // A negative length means the path ends at its null character; otherwise exactly length units
    // are converted.
    size_t n = length < 0 ? marvane::StrLength(path) : static_cast<size_t>(length);
    return marvane::Utf16ToUtf8(path, n);
}

}  // namespace vexil
