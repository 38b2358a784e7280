// Feeds arbitrary UTF-16 text (the input bytes taken as little-endian units) as a plain JSON
// template through the designer's copies: read by the engine, copied into a design report (the
// controls' and the detail grid's parts registered), out into a fresh engine report, and once
// more in and out. A
// template may fail to read or be refused by the design model with the engine's exceptions; it
// must never crash or hang, and the second cycle writes the text the first one wrote.
// Seeds: model fixtures (tests/fixtures/model/*.json and designer/grid_titles.json as UTF-16LE)
// in seeds/designcopy. Run
// with ASAN_OPTIONS=detect_leaks=0: fontconfig keeps what it allocates for odd family names.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "core/exceptions.h"
#include "core/report.h"
#include "designer/model/controls.h"
#include "designer/model/detailgrid.h"
#include "designer/model/properties.h"
#include "designer/model/report.h"
#include "designtest.h"
#include "engine/model/report/report.h"
#include "engine/model/template/decoder.h"

using namespace designtest;

namespace {

bool ReadTemplate(CVXReport& report, const std::u16string& text) {
    auto owned = std::make_unique<CvxPropertyDecoderJsonPure>();
    CvxPropertyDecoderDocBase* d = owned.get();
    report.SetOwnDecoder(std::move(owned));
    d->SetText(text.data(), text.size());
    if (!d->Next() || !d->IsItemBegin()) return false;
    report.DecodeReport();
    return d->GetObjectDepth() == 0;
}

// The engine report's template copied through a design report into `into`; its plain text.
std::u16string Cycle(RecordingHost& host, CVXReport& from, CVXReport& into) {
    CDSReport design(&host, &from);
    host.root = &design;
    design.ReloadFromEngine(from, 1);
    design.SaveToEngine(into, 1);
    host.root = nullptr;
    return PlainTemplateText(into);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool started = [] {
        InitDesignTestEnvironment();
        BuildDesignPropertyTables();
        RegisterDesignControls();
        RegisterDesignDetailGrid();
        marvane::SetNormalMessagesDisabled(true);
        marvane::SetExceptionMessagesDisabled(true);
        return true;
    }();
    (void)started;
    std::u16string text(size / 2, u'\0');
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));

    RecordingHost host;
    CVXReport engine;
    std::u16string first, second;
    try {
        if (!ReadTemplate(engine, text)) return 0;
        CVXReport once;
        first = Cycle(host, engine, once);
        CVXReport twice;
        second = Cycle(host, once, twice);
    } catch (const std::exception&) {
        return 0;  // not read, or a part the design model refuses: nothing else to check
    }
    if (first != second) std::abort();
    return 0;
}
