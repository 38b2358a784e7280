/*
 * Keeps a report's own settings of the per-report options against a fixed table, and holds the
 * process-wide switch for external HTML resources. Set checks name and value against the table
 * before storing, so Find and Get meet only table names and allowed values, and fall back to the
 * table's default. BlankCharsActionOf then turns such a value into the number the HTML layout
 * works with.
 */
#include "engine/model/report/htmloptions.h"

#include <atomic>
#include <string_view>

namespace vexil {

namespace {

struct OptionEntry {
    const char16_t* name;
    const char16_t* defaultValue;
    const char16_t* allowed;  // values separated by ";"
};

constexpr OptionEntry kOptionTable[] = {
    {u"HtmlBlankCharsAction", u"Auto", u"Standard;PlainText"},
};

const OptionEntry* FindEntry(const char16_t* name) {
    if (!name) return nullptr;
    for (const OptionEntry& e : kOptionTable)
        if (std::u16string_view(e.name) == name) return &e;
    return nullptr;
}

// The allowed value equal to `value`, or null.
const char16_t* FindAllowed(const OptionEntry& e, std::u16string_view value) {
    // For "PlainText", the first round compares "Standard" (end is 8), drops 9 characters, and the
    // second round matches the rest. The returned pointer runs on to the end of the list, so
    // callers must cut it at the semicolon.
    std::u16string_view rest(e.allowed);
    while (!rest.empty()) {
        size_t end = rest.find(u';');
        std::u16string_view item = rest.substr(0, end);
        if (!item.empty() && item == value) return item.data();
        if (end == std::u16string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return nullptr;
}

std::u16string_view UpToSemicolon(const char16_t* text) {
    std::u16string_view v(text ? text : u"");
    return v.substr(0, v.find(u';'));
}

}  // namespace

CvxHtmlOptions::~CvxHtmlOptions() = default;

bool CvxHtmlOptions::LoadHtmlResource(const std::u16string&, std::string& bytes) {
    // Cleared even on refusal, so a caller never goes on with bytes from an earlier load.
    bytes.clear();
    return false;
}

namespace {
std::atomic<bool> g_htmlExternalResources{false};
}  // namespace

void SetHtmlExternalResources(bool allowed) {
    // Relaxed order is enough because the flag publishes no other data.
    g_htmlExternalResources.store(allowed, std::memory_order_relaxed);
}

bool GetHtmlExternalResources() {
    return g_htmlExternalResources.load(std::memory_order_relaxed);
}

void VXReportOptions::Set(const char16_t* name, const char16_t* value) {
    const OptionEntry* e = FindEntry(name);
    if (!e) return;
    const char16_t* allowed = value ? FindAllowed(*e, value) : nullptr;
    if (allowed) {
        // "Standard" arrives here as "Standard;PlainText" and must be cut before it is stored.
        if (!values_) values_ = std::make_unique<std::map<std::u16string, std::u16string>>();
        (*values_)[e->name] = std::u16string(UpToSemicolon(allowed));
        return;
    }
    if (!values_) return;
    values_->erase(e->name);
    if (values_->empty()) values_.reset();
}

// A stored value's pointer lasts only until that setting is changed or removed; a default's
// pointer stays valid.
const char16_t* VXReportOptions::Find(const char16_t* name) const {
    const OptionEntry* e = FindEntry(name);
    if (!e) return nullptr;
    if (values_) {
        auto it = values_->find(e->name);
        if (it != values_->end()) return it->second.c_str();
    }
    return e->defaultValue;
}

std::u16string VXReportOptions::Get(const char16_t* name) const {
    return std::u16string(UpToSemicolon(Find(name)));
}

int32_t BlankCharsActionOf(const char16_t* optionValue) {
    std::u16string_view v = UpToSemicolon(optionValue);
    if (v == u"Standard") return CvxHtmlOptions::kBlankCharsStandard;
    if (v == u"PlainText") return CvxHtmlOptions::kBlankCharsPlainText;
    return CvxHtmlOptions::kBlankCharsAuto;
}

}  // namespace vexil
