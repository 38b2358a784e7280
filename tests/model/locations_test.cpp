// Locations a template names: under the untrusted-source profile web addresses only, resolved
// against the template's own address; and the run's budget for sub-report templates and the
// bytes fetched for them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "core/encodings.h"
#include "core/memory.h"
#include "engine/model/report/binaryio.h"
#include "engine/model/controls/controltypes.h"
#include "engine/model/values/enums.h"
#include "engine/model/report/report.h"
#include "engine/model/report/runbudget.h"
#include "engine/model/report/templatefile.h"
#include "modeltest.h"
#include "roundtriptool.h"

using namespace vexil;

namespace {

std::u16string Wide(const std::string& s) {
    return marvane::Utf8ToUtf16(s);
}

// A web transport that answers every address with a text naming it, and counts the fetches.
int g_locationFetches = 0;
void FakeLocationGet(const std::u16string& url, marvane::CmvMemory& out, VXWebGuard*) {
    ++g_locationFetches;
    const std::string body = "bytes of " + marvane::Utf16ToUtf8(url);
    out.SetSize(static_cast<int32_t>(body.size()));
    std::copy(body.begin(), body.end(), out.data());
}
void FakeLocationPost(const std::u16string&, const void*, size_t) {}
const VXTemplateUrlTransport kLocationTransport{&FakeLocationGet, &FakeLocationPost};

class TemplateLocations : public modeltest::ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        SetTemplateUrlTransport(&kLocationTransport);
        g_locationFetches = 0;
    }
    void TearDown() override {
        SetTemplateUrlTransport(nullptr);
        SetRunLimits(VXRunLimits{});
    }
    static std::string Bytes(const CVXPicture* p) {
        return p ? std::string(reinterpret_cast<const char*>(p->GetBytes()),
                               static_cast<size_t>(p->GetByteCount()))
                 : std::string("(none)");
    }
    CVXReport report;
    modeltest::TempFolder tmp;
};

}  // namespace

TEST(UntrustedLocation, WebAddressesOnlyResolvedAgainstTheTemplate) {
    const struct {
        const char16_t* location;
        const char16_t* templateLocation;
        const char16_t* url;  // null: refused
    } cases[] = {
        {u"http://a.example/x.png", u"", u"http://a.example/x.png"},
        {u"  HTTPS://A.example/x  ", u"/srv/t.vxf", u"HTTPS://A.example/x"},
        {u"pic/x.png", u"http://h/r/t.vxf?q=1#f", u"http://h/r/pic/x.png"},
        {u"../up.png", u"http://h/r/s/t.vxf", u"http://h/r/up.png"},
        {u"../../../../x", u"http://h/a/t.vxf", u"http://h/x"},
        {u"./a/./b/../c.png?v=1", u"http://h/r/t.vxf", u"http://h/r/a/c.png?v=1"},
        {u"/home/user/secret.png", u"http://h:8080/r/t.vxf", u"http://h:8080/home/user/secret.png"},
        {u"//other.example/x", u"https://h/t.vxf", u"https://other.example/x"},
        {u"?v=2", u"http://h/r/t.vxf?q=1", u"http://h/r/t.vxf?v=2"},
        {u"img\\a.png", u"http://h/r/t.vxf", u"http://h/r/img/a.png"},
        {u"t2.vxf", u"http://h", u"http://h/t2.vxf"},
        // Refused: local paths, other schemes, a relative name without a web template.
        {u"/etc/passwd", u"/srv/reports/t.vxf", nullptr},
        {u"secret.png", u"/srv/reports/t.vxf", nullptr},
        {u"secret.png", u"", nullptr},
        {u"file:///etc/passwd", u"http://h/t.vxf", nullptr},
        {u"FILE:/etc/passwd", u"http://h/t.vxf", nullptr},
        {u"C:\\secret.png", u"http://h/t.vxf", nullptr},
        {u"ftp://h/x.png", u"http://h/t.vxf", nullptr},
        {u"data:image/png;base64,AAAA", u"http://h/t.vxf", nullptr},
        {u"x.png", u"file:///srv/t.vxf", nullptr},
        {u"", u"http://h/t.vxf", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(marvane::Utf16ToUtf8(c.location) + " in " +
                     marvane::Utf16ToUtf8(c.templateLocation));
        std::u16string url = u"left over";
        const bool ok = ResolveUntrustedLocation(c.location, c.templateLocation, url);
        EXPECT_EQ(ok, c.url != nullptr);
        EXPECT_EQ(url, c.url ? c.url : u"");
    }
}

TEST_F(TemplateLocations, PicturesOfAnUntrustedTemplateComeFromItsWebServerOnly) {
    const std::string secret = tmp / "secret.png";
    modeltest::WriteBytes(secret, "local secret");
    CVXPictureBox* web = report.EnsurePageHeader()->Controls.Add(vxctPictureBox)->AsPictureBox();
    CVXPictureBox* local = report.EnsurePageHeader()->Controls.Add(vxctPictureBox)->AsPictureBox();
    web->ImageFile = u"logo.png";
    local->ImageFile = Wide(secret);
    report.BackImageFile = u"file://" + Wide(secret);
    report.BackImagePrint = true;
    // A trusted template reads its local files.
    report.RunCounter = 1;
    EXPECT_EQ(Bytes(local->GetPicture()), "local secret");
    report.ReleaseRunPictures();
    report.OnBackImageFileChanged();
    EXPECT_EQ(recording.ui.shown.size(), 0u);

    // One loaded from a web address: its own server's pictures, none of the machine's files.
    report.LatestLoadedFile = u"http://reports.example/r/t.vxf";
    report.SetUntrustedSource(true);
    EXPECT_EQ(Bytes(web->GetPicture()), "bytes of http://reports.example/r/logo.png");
    EXPECT_EQ(Bytes(local->GetPicture()), "bytes of http://reports.example" + secret);
    EXPECT_EQ(report.GetBackgroundImage(), nullptr);
    report.ReleaseRunPictures();
    // Every source untrusted: the same rule for a local template.
    report.SetUntrustedSource(false);
    report.LatestLoadedFile = Wide(tmp / "t.vxf");
    CVXReport::SetAllSourcesUntrusted(true);
    web->ImageFile = u"http://cdn.example/logo.png";
    EXPECT_EQ(Bytes(web->GetPicture()), "bytes of http://cdn.example/logo.png");
    EXPECT_EQ(local->GetPicture(), nullptr);
    CVXReport::SetAllSourcesUntrusted(false);
    report.ReleaseRunPictures();
    report.RunCounter = 0;
    // Each refused location is one report (the back image's "file:" URL, the local path).
    int refused = 0;
    for (const auto& shown : recording.ui.shown)
        refused += shown.text.find(u"is refused") != std::u16string::npos;
    EXPECT_EQ(refused, 2);
}

TEST_F(TemplateLocations, ARunLoadsEachWebTemplateOnceAndStopsPastItsBudget) {
    SetRunLimits(VXRunLimits{3, 1000});
    CvxRunBudget budget;
    marvane::CmvMemory bytes;
    budget.LoadSubReportTemplate(u"http://h/a.vxf", false, bytes);
    budget.LoadSubReportTemplate(u"http://h/a.vxf", false, bytes);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size),
              "bytes of http://h/a.vxf");
    EXPECT_EQ(g_locationFetches, 1);
    EXPECT_EQ(budget.FetchedBytes(), 23);
    budget.LoadSubReportTemplate(u"http://h/a.vxf?q=1", false, bytes);
    EXPECT_EQ(g_locationFetches, 2);
    EXPECT_EQ(budget.SubReportLoads(), 3);
    EXPECT_FALSE(budget.IsStopped());
    // The fourth load stops the run; everything after it fails the same way.
    for (int i = 0; i < 2; ++i) {
        try {
            budget.LoadSubReportTemplate(u"http://h/b.vxf", false, bytes);
            ADD_FAILURE() << "loaded past the budget";
        } catch (const marvane::CmvException& e) {
            EXPECT_NE(e.message().find(u"more than 3 templates (the budget SubReport.MaxLoads)"),
                      std::u16string::npos);
        }
    }
    EXPECT_TRUE(budget.IsStopped());
    EXPECT_THROW(budget.CountFetchedBytes(0), marvane::CmvException);
    EXPECT_EQ(g_locationFetches, 2);

    // Bytes: the fetch that goes past the budget stops the run.
    CvxRunBudget bytesBudget;
    SetRunLimits(VXRunLimits{100, 40});
    bytesBudget.LoadSubReportTemplate(u"http://h/1.vxf", false, bytes);
    try {
        bytesBudget.LoadSubReportTemplate(u"http://h/2.vxf", false, bytes);
        ADD_FAILURE() << "fetched past the budget";
    } catch (const marvane::CmvException& e) {
        EXPECT_NE(e.message().find(u"more than 40 bytes"), std::u16string::npos);
        EXPECT_NE(e.message().find(u"SubReport.MaxFetchedBytes"), std::u16string::npos);
    }

    // A report's budget is its topmost report's, and a new run starts with a full one.
    CVXReport child;
    child.SetParentReport(&report);
    EXPECT_EQ(&child.GetRunBudget(), &report.GetRunBudget());
    report.GetRunBudget().CountFetchedBytes(30);
    ASSERT_TRUE(report.GenerateData());
    report.DestroyData();
    EXPECT_EQ(report.GetRunBudget().FetchedBytes(), 0);
}
