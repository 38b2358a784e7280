// Running out of memory inside the C functions: no exception leaves a C function, a failed export
// reports itself and gives no bytes, and once memory is back the same report exports again. The
// allocation functions of this test program fail on demand: with a budget of N, the allocation
// after N successful ones throws (once; later ones succeed again).
#include <gtest/gtest.h>

#include <string>

#include "support/failingnew.h"
#include "vexil/vxsrvlib.h"

using vxtest::allocationsLeft;

namespace {

const char16_t kTemplate[] =
    u"{\"Version\":\"7.0.0.0\",\"Title\":\"T\","
    u"\"ReportHeader\":[{\"Name\":\"RH\",\"Height\":2,\"Control\":["
    u"{\"Type\":\"StaticBox\",\"Name\":\"S\",\"Left\":1,\"Top\":0.5,\"Width\":6,\"Height\":1,"
    u"\"Text\":\"Hello out of memory\"}]}]}";

std::string Bytes(VXBinaryObjectHandle b) {
    if (!b || VXBinaryObjectGetDataSize(b) <= 0) return {};
    return std::string(reinterpret_cast<const char*>(VXBinaryObjectGetDataBuf(b)),
                       static_cast<size_t>(VXBinaryObjectGetDataSize(b)));
}

TEST(ServerAllocations, AFailedExportGivesNoBytesAndTheReportExportsAgain) {
    VXReportHandle r = VXReportCreate();
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(VXReportLoadFromStr(r, kTemplate), 1);
    const std::string whole = Bytes(VXReportExportDirectToBinaryObject(r, 5));
    ASSERT_EQ(whole.substr(0, 5), "%PDF-");

    int failed = 0;
    bool ranOut = true;
    // Every budget at the start, then a stride through the export's many allocations, until the
    // export needs no more than the budget.
    for (long budget = 0; ranOut && budget < 5000000; budget += (budget < 400 ? 1 : 97)) {
        SCOPED_TRACE(budget);
        VXBinaryObjectHandle pdf = nullptr;
        allocationsLeft = budget;
        ASSERT_NO_THROW(pdf = VXReportExportDirectToBinaryObject(r, 5));
        ranOut = allocationsLeft < 0;
        allocationsLeft = -1;
        const std::string bytes = Bytes(pdf);
        if (!ranOut) {
            EXPECT_EQ(bytes.size(), whole.size());
        } else if (pdf == nullptr) {
            ++failed;
        } else {
            // A step that absorbed the failure must still have written a whole document.
            EXPECT_EQ(bytes.substr(0, 5), "%PDF-");
            EXPECT_NE(bytes.find("%%EOF"), std::string::npos);
        }
        // Memory is back: the same report exports the same document.
        if (ranOut && budget % 7 == 0) {
            EXPECT_EQ(Bytes(VXReportExportDirectToBinaryObject(r, 5)).size(), whole.size());
        }
    }
    EXPECT_FALSE(ranOut) << "with enough memory the export needs no more";
    EXPECT_GT(failed, 0) << "exports that ran out of memory gave no bytes";
    VXReportRelease(r);
}

}  // namespace
