// Arbitrary bytes loaded as an XML data text into a report (see datatext_fuzz.h).
#include "datatext_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    datafuzz::LoadDataText(data, size, vexil::kTextDataXml);
    return 0;
}
