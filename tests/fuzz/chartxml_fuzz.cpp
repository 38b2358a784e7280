// Arbitrary bytes (UTF-16 little-endian units when the first byte is odd, else UTF-8) fed to
// the three XML data loaders of a chart, with automatic and with fixed series and groups. A
// load may fail (reported, with messages switched off here); it must never crash or hang, and
// automatic series and groups never grow past the largest count.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/report.h"
#include "datatext_fuzz.h"
#include "engine/model/chart/chart.h"
#include "engine/model/values/enumtables.h"
#include "engine/model/report/report.h"
#include "engine/model/controls/section.h"
#include "vexil/enums.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vexil;
    static bool initialised = [] {
        InitEnumTables();
        InitEngineTables();
        marvane::SetNormalMessagesDisabled(true);
        marvane::SetExceptionMessagesDisabled(true);
        return true;
    }();
    (void)initialised;
    std::u16string text;
    if (size == 0 || !datafuzz::FuzzInputText(data, size, text)) return 0;
    CVXReport report;
    CVXChart* chart = report.EnsurePageHeader()->Controls.Add(vxctChart)->AsChart();
    chart->Series.Add();
    chart->SetGroupLabel(0, u"Jan");
    chart->LoadDataFromXML(text.c_str(), data[0] & 2, true, true);
    if (chart->SeriesCount > kChartMaxCount || chart->GroupCount > kChartMaxCount) std::abort();
    chart->LoadDataFromXML(text.c_str(), data[0] & 4, false, false);
    chart->LoadXYDataFromXML(text.c_str(), true);
    if (chart->SeriesCount > kChartMaxCount) std::abort();
    chart->LoadXYZDataFromXML(text.c_str(), false);
    // What was loaded makes a snapshot like any other data.
    CvxChartSnapShot snap(*chart, 1);
    (void)snap.GetValue(0, 0);
    return 0;
}
