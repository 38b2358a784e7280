// Feeds arbitrary bytes to the template loader as a file's contents: every byte form (UTF-8,
// UTF-16, legacy code page, Base64, packed blocks) and every text form (plain JSON, scrambled,
// the older line-oriented form) is recognised from them. A load may fail, or throw the engine's
// exceptions; it must never crash or hang. A template that loads is saved in both forms, and each
// saved text must load again.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/encodings.h"
#include "core/exceptions.h"
#include "core/report.h"
#include "engine/model/enumtables.h"
#include "engine/model/object.h"
#include "engine/model/report.h"

using namespace vexil;

namespace {

void SaveAndLoadAgain(CVXReport& report, int32_t saveKind) {
    report.SaveKind = saveKind;
    std::u16string text;
    report.WriteTemplateText(text);
    CVXReport again;
    try {
        if (again.LoadTemplateBytes(text.data(), text.size() * sizeof(char16_t))) return;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
    }
    std::fprintf(stderr, "saved text of kind %d does not load again:\n%s\n", saveKind,
                 marvane::Utf16ToUtf8(text).c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool initialised = [] {
        InitEnumTables();
        InitEngineTables();
        marvane::SetNormalMessagesDisabled(true);
        marvane::SetExceptionMessagesDisabled(true);
        return true;
    }();
    (void)initialised;
    CVXReport report;
    bool loaded = false;
    try {
        loaded = report.LoadTemplateBytes(data, size);
    } catch (const std::exception&) {
        return 0;
    }
    if (!loaded) return 0;
    SaveAndLoadAgain(report, CVXReport::kSaveKindPlainJson);
    SaveAndLoadAgain(report, CVXReport::kSaveKindScrambled);
    return 0;
}
