// Feeds arbitrary UTF-16 text (the input bytes taken as little-endian units) to the template
// decoders: as a plain JSON document and as a scrambled "_WR7_" text, read into a report. A bad
// document may fail to read, or throw the engine's exceptions; it must never crash, hang or leave
// the decoder's object stack behind.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "core/exceptions.h"
#include "core/report.h"
#include "engine/model/report/object.h"
#include "engine/model/report/report.h"
#include "engine/model/template/decoder.h"
#include "enginestart.h"

using namespace vexil;

namespace {

void Read(CVXReport& report, std::unique_ptr<CvxPropertyDecoderDocBase> owned,
          const std::u16string& text) {
    CvxPropertyDecoderDocBase* d = owned.get();
    report.SetOwnDecoder(std::move(owned));
    try {
        d->SetText(text.data(), text.size());
        if (d->Next() && d->IsItemBegin()) report.DecodeReport();
    } catch (const std::exception&) {
        // Malformed input may throw the engine's exceptions (bad scrambled form, no font name).
    }
    if (d->GetObjectDepth() != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzstart::StartEngineQuietly();
    std::u16string text(size / 2, u'\0');
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));

    CVXReport report;
    Read(report, std::make_unique<CvxPropertyDecoderJsonPure>(), text);
    Read(report, std::make_unique<CvxPropertyDecoderJsonWR>(7), u"_WR7_" + text);
    return 0;
}
