// Query texts and connection strings from arbitrary bytes. The first byte picks the identifier
// quote; the rest is "value NUL query" in UTF-8 (other bytes are skipped): every reference
// resolves to the value as text.
// Checked: the realisation never splices a value that is no number or name list, its markers
// match its values, and connection items lie inside their text.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/encodings.h"
#include "core/exceptions.h"
#include "engine/data/datasource.h"
#include "engine/data/odbc.h"
#include "engine/data/querytext.h"

namespace {

std::u16string g_value;

bool Resolve(void*, const std::u16string&, bool, bool, vexil::VXQueryParameterValue& out) {
    out.value.SetText(g_value);
    out.plainText = g_value;
    out.sqlText = g_value;
    return true;
}

size_t Count(const std::u16string& text, char16_t c) {
    size_t n = 0;
    for (char16_t u : text) n += u == c;
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static const char16_t kQuotes[] = {u'"', u'`', 0, u'['};
    const char16_t quote = kQuotes[data[0] & 3];
    const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    const size_t nul = rest.find('\0');
    std::u16string query;
    // Query texts and values are text: bytes that are not UTF-8 never reach the realisation.
    try {
        g_value = marvane::Utf8ToUtf16(rest.substr(0, nul == std::string::npos ? 0 : nul));
        query = marvane::Utf8ToUtf16(nul == std::string::npos ? rest : rest.substr(nul + 1));
    } catch (const marvane::CmvException&) {
        return 0;
    }
    query.resize(std::char_traits<char16_t>::length(query.c_str()));  // the text ends at a NUL

    int context = 0;
    const vexil::VXRealizedQuery q =
        vexil::OLEDB_RealizeQuerySQL(query.c_str(), Resolve, &context, false, quote);
    // Without '?' in the query or the value, each value has its own marker.
    if (Count(query, u'?') == 0 && Count(g_value, u'?') == 0 && Count(q.text, u'?') != q.values.size())
        std::abort();
    // A value that is not placeable must not appear in the statement unless it was there before
    // (a value holding '?' may be matched by a marker).
    if (!g_value.empty() && Count(g_value, u'?') == 0 &&
        !vexil::IsPlaceableQueryValue(g_value, quote) &&
        q.text.find(g_value) != std::u16string::npos && query.find(g_value) == std::u16string::npos)
        std::abort();

    std::vector<vexil::VXConnectionItem> items;
    vexil::ParseConnectionItems(query, items);
    for (const vexil::VXConnectionItem& item : items)
        if (item.valueStart > item.valueEnd || item.valueEnd > query.size()) std::abort();
    (void)vexil::MaskCredentials(query.c_str());
    return 0;
}
