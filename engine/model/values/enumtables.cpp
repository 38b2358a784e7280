/*
 * Maps enumeration values to template names and display texts and back by scanning constant tables
 * from the front. The look-ups take the first match and do not check the table themselves;
 * InitEnumTables establishes that values and names are unique, so that the first match is the only
 * one. The bit-set functions use the same tables, reading each piece through LookupEnumValue.
 */
#include "engine/model/values/enumtables.h"

#include <string>
#include <string_view>
#include <vector>

#include "core/exceptions.h"
#include "core/lang.h"
#include "core/strings.h"
#include "engine/model/values/enumnames.h"

namespace vexil {
namespace {

// Neither "|" nor a bracket is allowed, so ParseBitSetText can cut at every "|" without splitting
// a name.
bool IsNameUnit(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
           c == u'_' || c == u'-';
}

[[noreturn]] void ThrowBrokenTable(const EnumTable& table, const char* what) {
    std::string text = std::string("Enumeration table ") + table.enumName + ": " + what;
    throw marvane::CvxException(text.c_str());
}

}  // namespace

std::u16string EnumItem::GetDisplayText() const {
    return marvane::GetLangText(displayTextId);
}

void InitEnumTables() {
    const EnumTable* const* tables = GetAllEnumTables();
    // The names of the table being checked, measured once each.
    std::vector<std::u16string_view> names;
    for (int t = 0; t < kEnumTableCount; ++t) {
        const EnumTable& table = *tables[t];
        if (table.count <= 0 || !table.items) ThrowBrokenTable(table, "no entries");
        // The list restarts for each table so that names[i] belongs to items[i].
        names.clear();
        for (int i = 0; i < table.count; ++i) {
            const EnumItem& a = table.items[i];
            if (!a.name || !a.name[0]) ThrowBrokenTable(table, "empty name");
            const char16_t* p = a.name;
            for (; *p; ++p)
                if (!IsNameUnit(*p)) ThrowBrokenTable(table, "name with a character not allowed");
            // The name is added before the inner loop, which reads it back as names[i].
            names.emplace_back(a.name, static_cast<size_t>(p - a.name));
            // Comparing only with earlier entries meets each pair once: four entries need six
            // comparisons.
            for (int j = 0; j < i; ++j) {
                const EnumItem& b = table.items[j];
                if (a.value == b.value) ThrowBrokenTable(table, "value listed twice");
                if (marvane::EqualAsciiNoCase(names[static_cast<size_t>(i)],
                                              names[static_cast<size_t>(j)]))
                    ThrowBrokenTable(table, "name listed twice");
                // The ids are compared, not the texts behind them. Two ids may still give equal
                // texts in some language, and FindEnumValueByDisplayText then takes the earlier
                // entry.
                if (a.displayTextId == b.displayTextId)
                    ThrowBrokenTable(table, "display text id listed twice");
            }
        }
    }
}

const char16_t* LookupEnumName(int32_t value, const EnumTable& table) {
    for (const EnumItem& item : table)
        if (item.value == value) return item.name;
    return nullptr;
}

bool LookupEnumValue(std::u16string_view name, int32_t& value, const EnumTable& table) {
    for (const EnumItem& item : table) {
        if (marvane::EqualAsciiNoCase(name, item.name)) {
            value = item.value;
            return true;
        }
    }
    return false;
}

std::optional<std::u16string> FindEnumDisplayText(int32_t value, const EnumTable& table) {
    for (const EnumItem& item : table)
        if (item.value == value) return item.GetDisplayText();
    return std::nullopt;
}

bool FindEnumValueByDisplayText(std::u16string_view text, int32_t& value, const EnumTable& table) {
    for (const EnumItem& item : table) {
        // The text is fetched for each entry in the current UI language, so a display text kept
        // from before a language change may no longer be found.
        if (item.GetDisplayText() == text) {
            value = item.value;
            return true;
        }
    }
    return false;
}

std::u16string BuildBitSetText(const EnumTable& table, int32_t bits) {
    std::u16string text;
    for (const EnumItem& item : table) {
        // One shared bit is enough. With entries of values 1, 2 and 3, bits 1 lists the names of 1
        // and 3, and reading that text back gives 3.
        if ((item.value & bits) == 0) continue;
        if (!text.empty()) text += u'|';
        text += item.name;
    }
    return text;
}

bool ParseBitSetText(const EnumTable& table, std::u16string_view text, int32_t& value) {
    if (text.size() < 2) return false;
    std::u16string_view inner = text.substr(1, text.size() - 2);
    int32_t bits = 0;
    // "[]" has to bypass the loop, which would look up an empty piece and fail in a table without
    // empty names.
    if (!inner.empty()) {
        size_t start = 0;
        while (true) {
            size_t bar = inner.find(u'|', start);
            // Without a further bar the length is npos, which takes the rest. For "A|B" the bar is
            // at 1 and the next start is 2; for "A|" the start equals the size, which substr
            // accepts, and the last piece is empty.
            std::u16string_view piece =
                inner.substr(start, bar == std::u16string_view::npos ? bar : bar - start);
            int32_t v = 0;
            if (!LookupEnumValue(piece, v, table)) return false;
            bits |= v;
            if (bar == std::u16string_view::npos) break;
            start = bar + 1;
        }
    }
    // The result is written only after the last piece was found, so a failed call leaves the
    // caller's value alone.
    value = bits;
    return true;
}

}  // namespace vexil
