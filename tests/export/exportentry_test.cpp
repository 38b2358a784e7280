// Export option objects and the report's export entry points: defaults per kind, file names,
// delivery of packages as files or binary objects, the export events and the failures that must
// never look like success.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/encodings.h"
#include "core/json.h"
#include "core/lang.h"
#include "core/log.h"
#include "core/package.h"
#include "core/tempfolder.h"
#include "core/version.h"
#include "data/webserver.h"
#include "engine/data/http.h"
#include "engine/model/report/appdata.h"
#include "engine/model/grid/detailgrid.h"
#include "engine/model/report/exportoption.h"
#include "engine/model/report/reportexport.h"
#include "export/cellexport.h"
#include "export/exportservice.h"
#include "model/modeltest.h"

using namespace vexil;
using marvane::CmvBinDataPackage;

namespace {

// Every test of this executable runs with a home and configuration folder of its own, so the
// option file and the documents folder are the test's.
class HomeEnvironment : public ::testing::Environment {
public:
    // The folder path ends in a separator (other tests append names straight to path()), so the
    // last character is cut off. HOME then has no trailing slash, and Home() + "/Papers" contains
    // exactly one between the parts.
    void SetUp() override {
        home_ = std::make_unique<testutil::TempFolder>();
        const std::string home = home_->path().substr(0, home_->path().size() - 1);
        // The environment belongs to the whole process, and the last argument 1 overwrites values
        // that are already set. Google Test calls this once before the first test, so code that
        // reads HOME later gets the temporary folder.
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    }
    void TearDown() override { home_.reset(); }

private:
    std::unique_ptr<testutil::TempFolder> home_;
};
// The initializer registers the environment during static initialization, before the tests are
// run. Google Test takes ownership of the object and deletes it, so nothing here may do so. The
// variable exists only to make the call happen.
[[maybe_unused]] ::testing::Environment* const g_home =
    ::testing::AddGlobalTestEnvironment(new HomeEnvironment);

// The server library's language texts (the texts of the messages and file types), once.
void LoadServerTexts() {
    // A function-local static is initialized once, so repeated calls from fixtures do nothing. The
    // missing-text policy is therefore not put back by a later call: a test that changes it must
    // restore it itself.
    static const bool loaded = [] {
        marvane::InitLanguageTexts(marvane::LanguageFlavour::Server);
        marvane::SetMissingLangTextPolicy(marvane::MissingLangTextPolicy::EmptyText);
        return true;
    }();
    (void)loaded;
}

// Depends on HomeEnvironment having set HOME, since a std::string must not be built from a null
// pointer. The value is read on each call.
std::string Home() {
    return std::getenv("HOME");
}

std::string U8(const std::u16string& s) {
    return marvane::Utf16ToUtf8(s);
}

// An export service for the entry points: hands out the blocks it is given, or fails.
class FakeExportService : public IvxExportService {
public:
    // Each string becomes one block of the package. The file tests use several to see how the
    // entry points spread blocks over files.
    std::vector<std::string> blocks{"%PDF-fake"};
    bool succeed = true;
    int calls = 0;
    int lastType = 0;
    // A refusal is counted and its type recorded, but nothing is appended. An empty block list
    // also answers false although succeed is true, because the result depends on the package's
    // size; this gives the tests two separate ways to fail.
    bool ExportToPackage(CVXReport&, CVXExportOption& option, CmvBinDataPackage& package) override {
        ++calls;
        lastType = option.GetExportType();
        if (!succeed) return false;
        for (const std::string& b : blocks)
            package.AppendBlock(b.data(), static_cast<int32_t>(b.size()));
        return package.size > 0;
    }
};

// Counts the export events; a callback may act inside them.
class ExportEvents : public IvxReportHost {
public:
    int begins = 0, ends = 0;
    // Kept for comparing addresses only. The option may be gone once the event is over, since
    // handlers can make the report drop it.
    CVXExportOption* beginOption = nullptr;
    // Both run after the counter was raised, so an event whose handler aborts or drops the option
    // is still counted. The option pointer is not used after the handler returns.
    std::function<void(CVXReport*, CVXExportOption*)> onBegin, onEnd;
    void OnExportBegin(CVXReport* r, CVXExportOption* o) override {
        ++begins;
        beginOption = o;
        if (onBegin) onBegin(r, o);
    }
    void OnExportEnd(CVXReport* r, CVXExportOption* o) override {
        ++ends;
        if (onEnd) onEnd(r, o);
    }
};

class ExportEntry : public modeltest::ModelTest {
protected:
    // The service is registered for the process as a pointer to this fixture's member, so TearDown
    // has to unregister it before the fixture is destroyed.
    void SetUp() override {
        LoadServerTexts();
        ModelTest::SetUp();
        SetExportService(&service);
        report.SetHostLink(&events);
    }
    void TearDown() override { SetExportService(nullptr); }
    // Messages the recording UI was shown, joined.
    std::string Shown() {
        std::string all;
        for (const auto& s : recording.ui.shown) all += U8(s.text) + "\n";
        return all;
    }
    // Members are destroyed in reverse order, so the report goes first, while the events object it
    // is linked to still exists. Keep the report last.
    FakeExportService service;
    ExportEvents events;
    CVXReport report;
};

}  // namespace

// Walks through the requested kinds with one report, checking that each call makes its new object
// the prepared one, then looks at the values that belong to a single kind.
TEST(ExportOptions, DefaultsPerKind) {
    LoadServerTexts();
    modeltest::InitTables();
    struct Case {
        int requested;
        int type;
        const char16_t* extension;
        const char* typeText;
        bool cell, printFlags;  // a cell option; its SameAsPrint, page break and header flags
    };
    // The second column is the type the option must report. It differs from the requested number
    // only in the last three rows, where 0, 8 and -3 all end up as 7.
    const Case cases[] = {
        {1, 1, u"xlsx", "Excel 文件", true, true},
        {2, 2, u"txt", "文本文件", true, false},
        {3, 3, u"htm", "HTM文件", true, false},
        {4, 4, u"rtf", "RTF文件", true, true},
        {5, 5, u"pdf", "PDF文件", false, false},
        {6, 6, u"csv", "CSV格式文件", true, false},
        {7, 7, u"tif", "TIFF文件", false, false},
        {0, 7, u"tif", "TIFF文件", false, false},  // outside 1..6: an image option
        {8, 7, u"tif", "TIFF文件", false, false},
        {-3, 7, u"tif", "TIFF文件", false, false},
    };
    CVXReport report;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.requested);
        CVXExportOption* o = report.CreateExportOption(c.requested);
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(report.GetPreparedExportOption(), o);
        EXPECT_EQ(o->GetExportType(), c.type);
        EXPECT_EQ(o->GetOwner(), &report);
        EXPECT_EQ(std::u16string(o->GetFileExtension()), c.extension);
        EXPECT_EQ(U8(o->GetFileTypeText()), c.typeText);
        EXPECT_TRUE(o->FileName.empty() && o->MailTo.empty() && !o->MailExportFile &&
                    !o->AbortOpenFile && !o->AbortShowOptionDlg);
        // Exactly one typed view answers, and the object sits at the start of each view.
        CVXExportOption* views[] = {o->GetAsE2XLSOption(), o->GetAsE2TXTOption(),
                                    o->GetAsE2HTMOption(), o->GetAsE2RTFOption(),
                                    o->GetAsE2PDFOption(), o->GetAsE2CSVOption(),
                                    o->GetAsE2IMGOption()};
        // The views are listed in type order but counted from 0, so view k belongs to type k + 1:
        // for a PDF option, type 5, only views[4] may be set.
        for (int k = 0; k < 7; ++k) {
            if (k + 1 == c.type)
                EXPECT_EQ(static_cast<void*>(views[k]), static_cast<void*>(o));
            else
                EXPECT_EQ(views[k], nullptr) << k + 1;
        }
        // The cell view is a shared base, so it answers in addition to the typed view. By the
        // table, types 1 to 4 and 6 have it; PDF and image options return null.
        CVXE2CellOption* cell = o->GetAsE2CellOption();
        EXPECT_EQ(cell != nullptr, c.cell);
        if (cell) {
            // Comparing as void* compares raw addresses without a base-class adjustment, so this
            // fails if the cell part is ever moved away from the start of the object.
            EXPECT_EQ(static_cast<void*>(cell), static_cast<void*>(o));
            EXPECT_EQ(cell->SameAsPrint, c.printFlags);
            EXPECT_EQ(cell->ExportPageBreak, c.printFlags);
            EXPECT_EQ(cell->ExportPageHeaderFooter, c.printFlags);
            EXPECT_FALSE(cell->ColumnAsDetailGrid || cell->ColumnTitleForbidRepeat ||
                         cell->OnlyExportDetailGrid || cell->OnlyExportPureText ||
                         cell->SupressEmptyLines);
        }
    }
    report.UnprepareExport();
    EXPECT_EQ(report.GetPreparedExportOption(), nullptr);

    // Kind-specific values.
    auto* xls = report.CreateExportOption(1)->GetAsE2XLSOption();
    // Every further CreateExportOption call puts another object in the report's prepared slot, so
    // the checks on one option are finished before the next is requested.
    EXPECT_EQ(xls->MinColumnWidth, 2);
    EXPECT_EQ(xls->MinRowHeight, 1);
    EXPECT_EQ(xls->PageLeftMargin, 0.0);
    // Extension and type text are worked out from the flag when asked for, not fixed at creation:
    // the same object now answers xls instead of xlsx.
    xls->ToXlsxFormat = false;
    EXPECT_EQ(std::u16string(xls->GetFileExtension()), u"xls");
    EXPECT_EQ(U8(xls->GetFileTypeText()), "Excel 97-2003 文件");
    auto* txt = report.CreateExportOption(2)->GetAsE2TXTOption();
    EXPECT_TRUE(txt->UsingTabChar);
    EXPECT_EQ(txt->TextEncode, 2);
    auto* csv = report.CreateExportOption(6)->GetAsE2CSVOption();
    EXPECT_EQ(csv->DelimiterChar, u",");
    EXPECT_EQ(csv->QuoteText, u"\"");
    EXPECT_EQ(csv->TextEncode, 2);
    EXPECT_EQ(report.CreateExportOption(3)->GetAsE2HTMOption()->PicturePath, u"img");
    auto* img = report.CreateExportOption(7)->GetAsE2IMGOption();
    EXPECT_EQ(img->ImageType, 5);
    EXPECT_EQ(img->DPI, 96);
    EXPECT_TRUE(img->DrawPageBox);
    EXPECT_FALSE(img->AllInOne);
    const std::pair<int, const char16_t*> images[] = {
        {1, u"bmp"}, {2, u"png"}, {3, u"jpg"}, {5, u"tif"}};
    // The extension follows ImageType at the time of the call, while the option's export type
    // stays the one it was created with. One object can therefore serve all four formats.
    for (auto [type, ext] : images) {
        img->ImageType = type;
        EXPECT_EQ(std::u16string(img->GetFileExtension()), ext);
    }
    img->ImageType = 4;  // there is no type 4
    EXPECT_EQ(img->GetFileExtension(), nullptr);
    // ... nor a file type text: the lookup of text 0 fails as the missing-text policy says.
    marvane::SetMissingLangTextPolicy(marvane::MissingLangTextPolicy::Throw);
    // The policy is process-wide and is switched only around this call, so that the failed lookup
    // shows up as an exception. The next line restores it for the tests that follow.
    EXPECT_THROW(img->GetFileTypeText(), std::exception);
    marvane::SetMissingLangTextPolicy(marvane::MissingLangTextPolicy::EmptyText);

    // PDF: the process default decides FontEmbedding at creation.
    const bool before = GetDefaultPdfFontEmbedding();
    // The default is put back right after the option is created and before FontEmbedding is
    // checked. The false seen below must therefore have been copied at creation, not looked up
    // later.
    SetDefaultPdfFontEmbedding(false);
    auto* pdf = report.CreateExportOption(5)->GetAsE2PDFOption();
    SetDefaultPdfFontEmbedding(before);
    EXPECT_FALSE(pdf->FontEmbedding);
    EXPECT_FALSE(pdf->AllUnicodeEncode);
    EXPECT_TRUE(pdf->Compressed && pdf->SmartEncode);
    EXPECT_EQ(pdf->DocVersion, u"1.4");
    EXPECT_TRUE(pdf->OwnerPassword.empty() && pdf->UserPassword.empty() && pdf->Author.empty());
    // All 32 bits are set at first, not just the four that the permission numbers reach.
    EXPECT_EQ(pdf->GetPermissionMask(), 0xFFFFFFFFu);
}

// The steps act on one object and build on each other, so each row lists the state after all rows
// so far. Their order matters, and a row cannot be moved without recalculating those below it.
TEST(ExportOptions, PdfPermissions) {
    CVXE2PDFOption pdf(nullptr);
    struct Step {
        int permission;
        bool enabled;
        bool print, editAll, copy, edit;  // afterwards
    };
    const Step steps[] = {
        {3, false, true, true, false, true},  // copy is bit value 4
        {0, false, true, true, false, true},  // outside 1..4: ignored
        {5, false, true, true, false, true},   {1, false, false, true, false, true},
        {4, false, false, true, false, false}, {2, false, false, false, false, false},
        {3, true, false, false, true, false},
    };
    for (const Step& s : steps) {
        pdf.SetDocPermission(s.permission, s.enabled);
        EXPECT_EQ(pdf.GetDocPermission(1), s.print) << s.permission;
        EXPECT_EQ(pdf.GetDocPermission(2), s.editAll) << s.permission;
        EXPECT_EQ(pdf.GetDocPermission(3), s.copy) << s.permission;
        EXPECT_EQ(pdf.GetDocPermission(4), s.edit) << s.permission;
    }
    // The low four bits start as 15. Switching off permissions 3, 1, 4 and 2 brings them to 0, and
    // switching 3 on again leaves 4, so each permission owns one bit of its own.
    EXPECT_EQ(pdf.GetPermissionMask() & 0xF, 4u);
    // Numbers outside 1 to 4 read as not permitted, just as setting them has no effect.
    EXPECT_FALSE(pdf.GetDocPermission(0));
    EXPECT_FALSE(pdf.GetDocPermission(5));
}

// Checks the rule on bare facts, without a report. The facts are the print adapt method, whether
// there is a cross table, the column count and the available width.
TEST(ExportOptions, SpreadsheetAdjustmentForGridsThatResize) {
    struct Case {
        const char* why;
        VXSpreadsheetGridFacts grid;
        bool keepsPrintFlags;
    };
    // For shrinking grids the width per column decides: 9.5 / 10 = 0.95 is below one unit and
    // clears the three flags, while 10 / 10 = 1 keeps them. With no columns there is nothing to
    // divide by, and the flags stay.
    const Case cases[] = {
        {"cross table resized to fit", {3, true, 0, 20}, false},
        {"cross table that wraps", {2, true, 0, 20}, true},
        {"shrink, 10 columns on 9.5 units", {4, false, 10, 9.5}, false},
        {"shrink, 10 columns on 10 units", {4, false, 10, 10}, true},
        {"no columns, no cross table", {4, false, 0, 0.5}, true},
        {"cut off columns", {1, false, 10, 5}, true},
    };
    for (const Case& c : cases) {
        // A new option for each case, because the adjustment clears flags that start out true; a
        // reused object would carry the last case's result along.
        CVXE2XLSOption xls(nullptr);
        ApplySpreadsheetGridDefaults(xls, c.grid);
        EXPECT_EQ(xls.SameAsPrint, c.keepsPrintFlags) << c.why;
        EXPECT_EQ(xls.ExportPageBreak, c.keepsPrintFlags) << c.why;
        EXPECT_EQ(xls.ExportPageHeaderFooter, c.keepsPrintFlags) << c.why;
    }
}

TEST_F(ExportEntry, SpreadsheetOptionsFollowTheReportsGrid) {
    // A4 with 2.5 cm margins leaves 16 cm: 20 columns shrunk onto it get 0.8 cm each.
    CVXDetailGrid* grid = report.EnsureDetailGrid();
    // Ten columns on 16 cm leave 1.6 cm each, above the limit of one, so the flags must stay.
    for (int i = 0; i < 10; ++i) grid->AddColumn(nullptr, u"t", u"f", 2);
    CVXE2XLSOption* xls = report.CreateExportOption(1)->GetAsE2XLSOption();
    ASSERT_NE(xls, nullptr);
    EXPECT_TRUE(xls->SameAsPrint) << "ten columns on 16 cm keep the print flags";
    for (int i = 0; i < 10; ++i) grid->AddColumn(nullptr, u"t", u"f", 2);
    // The grid is examined while the option is being created, so a new option is requested after
    // every change to the grid.
    xls = report.CreateExportOption(1)->GetAsE2XLSOption();
    EXPECT_FALSE(xls->SameAsPrint);
    EXPECT_FALSE(xls->ExportPageBreak);
    EXPECT_FALSE(xls->ExportPageHeaderFooter);
    grid->PrintAdaptMethod = 1;  // cut off: the grid keeps its pages
    // Still twenty columns of 0.8 cm, yet the flags stay: the width only counts for a method that
    // shrinks the columns.
    EXPECT_TRUE(report.CreateExportOption(1)->GetAsE2XLSOption()->SameAsPrint);
    report.UnprepareExport();
}

// Follows the name from its sources to the finished path: a name set on the option, else the
// title, else the template's file name, else a fixed name. Folder and extension are added where
// the name lacks them.
TEST_F(ExportEntry, FileNamesAreCompletedFromTitleTemplateAndKind) {
    const std::string documents = Home() + "/Papers";
    testutil::TempFolder scratch;
    // The documents folder named by the user's XDG folder list, made when missing.
    const std::string dirs = Home() + "/.config/user-dirs.dirs";
    // The folder must exist before the stream opens, as an ofstream does not create directories.
    std::filesystem::create_directories(Home() + "/.config");
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // list is complete before any export reads it. $HOME is written literally and left for the
    // reader of the list to expand.
    std::ofstream(dirs)
        << "# written by xdg-user-dirs-update\nXDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n";
    struct Case {
        const char* why;
        int type;
        const char16_t* title;
        const char16_t* loadedFrom;
        const char16_t* fileName;
        std::string expected;
    };
    // The slash in a title is removed, so "Sales/2024" cannot turn into a subfolder. The ".2" of
    // "v1.2" is not taken for an extension and ".pdf" still follows, whereas a template's own
    // ".vxf" is replaced.
    const Case cases[] = {
        {"title without invalid characters", 5, u"Sales/2024", u"", u"",
         documents + "/Sales2024.pdf"},
        {"bare name gets folder and extension", 2, u"T", u"", u"out", documents + "/out.txt"},
        {"a full name stays", 2, u"T", u"", u"/x/out.dat", "/x/out.dat"},
        {"title-less: the template's name", 5, u"", u"/t/orders.vxf", u"",
         documents + "/orders.pdf"},
        {"title-less from a web address", 5, u"", u"https://h/t/orders.vxf", u"",
         documents + "/vexil7.pdf"},
        {"nothing at all", 1, u"", u"", u"", documents + "/vexil7.xlsx"},
        {"a title with a dot keeps it", 5, u"v1.2", u"", u"", documents + "/v1.2.pdf"},
    };
    for (const Case& c : cases) {
        // Title, template and file name are all set again in every round, so no case inherits a
        // name source from the one before.
        report.Title = c.title;
        report.LatestLoadedFile = c.loadedFrom;
        report.CreateExportOption(c.type)->FileName = c.fileName;
        report.BuildExportFileName(false);
        EXPECT_EQ(U8(report.GetPreparedExportOption()->FileName), c.expected) << c.why;
    }
    EXPECT_TRUE(std::filesystem::is_directory(documents));

    // A remembered export folder comes first; without the folder list the home folder serves.
    CVXAppData& appData = CVXAppData::Instance();
    // The remembered folder outranks the XDG list, which still exists at this point. It has to be
    // cleared again below, or the fallback to the home folder could not be seen.
    ASSERT_TRUE(appData.SetExportPath(scratch.path16()));
    report.CreateExportOption(2)->FileName = u"out";
    report.BuildExportFileName(false);
    EXPECT_EQ(U8(report.GetPreparedExportOption()->FileName), scratch.path() + "out.txt");
    ASSERT_TRUE(appData.SetExportPath(u""));
    std::filesystem::remove(dirs);
    report.CreateExportOption(2)->FileName = u"out";
    report.BuildExportFileName(false);
    EXPECT_EQ(U8(report.GetPreparedExportOption()->FileName), Home() + "/out.txt");

    // For mail, a private temporary folder.
    setenv("TMPDIR", scratch.path().c_str(), 1);
    // The true passed to BuildExportFileName selects the mail folder instead of the documents
    // folder; the extension is completed as before.
    report.CreateExportOption(5)->FileName = u"mail";
    report.BuildExportFileName(true);
    unsetenv("TMPDIR");
    const std::string mailed = U8(report.GetPreparedExportOption()->FileName);
    const std::string folder = mailed.substr(0, mailed.rfind('/'));
    EXPECT_EQ(mailed.substr(mailed.rfind('/')), "/mail.pdf");
    struct stat st {};
    ASSERT_EQ(stat(folder.c_str(), &st), 0) << mailed;
    // The mask drops the file type bits of st_mode. What remains must be 0700: only the owner may
    // list, enter or change the folder that holds the mailed export.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // TMPDIR is already unset here, so an equal path shows that the folder was remembered and not
    // chosen again from the environment.
    EXPECT_EQ(U8(GetExportTempFolder()), folder + "/");  // the same folder for the process
    // Removed, it is made anew (in the present temporary folder).
    std::filesystem::remove_all(folder);
    // Asking again notices that the remembered folder has vanished. The new one has another path
    // and must get the same owner-only mode.
    const std::string remade = U8(GetExportTempFolder());
    EXPECT_NE(remade, folder + "/");
    ASSERT_EQ(stat(remade.c_str(), &st), 0) << remade;
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(ExportEntry, BlocksBecomeFilesAndEndFollowsSuccess) {
    testutil::TempFolder out;
    service.blocks = {"page one", "page two", "page three"};
    // The first block takes the given name; later ones get _1, _2 and so on before the extension.
    // The temporary string behind c_str() lives until the call has returned.
    ASSERT_TRUE(report.ExportDirect(7, (out.path16() + u"a.png").c_str(), false, false));
    EXPECT_EQ(out.Read("a.png"), "page one");
    EXPECT_EQ(out.Read("a_1.png"), "page two");
    EXPECT_EQ(out.Read("a_2.png"), "page three");
    EXPECT_EQ(events.begins, 1);
    EXPECT_EQ(events.ends, 1);
    EXPECT_EQ(report.GetPreparedExportOption(), nullptr);  // the direct export's own object

    // HTML pictures go to the picture folder beside the page.
    service.blocks = {"<html/>", "jpeg 1", "jpeg 2"};
    // The folder r does not exist yet, so the export has to create it together with r/img, whose
    // name is the option's default PicturePath. Block 0 is the page, which is why the pictures are
    // numbered from 1.
    ASSERT_TRUE(report.ExportDirect(3, (out.path16() + u"r/x.htm").c_str(), false, false));
    EXPECT_EQ(out.Read("r/x.htm"), "<html/>");
    EXPECT_EQ(out.Read("r/img/vximg1.jpg"), "jpeg 1");
    EXPECT_EQ(out.Read("r/img/vximg2.jpg"), "jpeg 2");

    // One block: the name as given. Prepared exports repeat and keep their object.
    service.blocks = {"csv"};
    CVXExportOption* prepared = report.PrepareExport(6);
    // PrepareExport fires ExportBegin itself and passes the same object it returns, so a handler
    // can set options before the caller does.
    EXPECT_EQ(events.beginOption, prepared);
    prepared->FileName = out.path16() + u"t.csv";
    EXPECT_TRUE(report.Export(false));
    EXPECT_TRUE(report.Export(false));
    EXPECT_EQ(out.Read("t.csv"), "csv");
    EXPECT_EQ(report.GetPreparedExportOption(), prepared);
    // Two direct exports and two runs of the prepared one: each finished export fires its own
    // ExportEnd, even when the option object is reused.
    EXPECT_EQ(events.ends, 4);

    // A failed export writes nothing and fires no ExportEnd; the prepared object survives.
    service.succeed = false;
    // A new name, because t.csv is still there from the successful runs and could not show whether
    // the failed export wrote anything.
    prepared->FileName = out.path16() + u"failed.csv";
    EXPECT_FALSE(report.Export(false));
    EXPECT_FALSE(out.Exists("failed.csv"));
    EXPECT_EQ(events.ends, 4);
    EXPECT_EQ(report.GetPreparedExportOption(), prepared);

    // A target that is no file name is refused with its text.
    service.succeed = true;
    // The service would deliver its block here, so the failure can only come from the target's
    // name.
    EXPECT_FALSE(report.ExportDirect(6, (out.path16() + u"bad|name.csv").c_str(), false, false));
    EXPECT_NE(Shown().find("bad|name.csv"), std::string::npos) << Shown();
}

// An export to a web address posts its bytes through the data layer's transport; a server that
// refuses them fails the export.
TEST_F(ExportEntry, ExportsToWebAddressesPostTheirBytes) {
    // Sets up the data layer, whose transport carries both the posts and the read-back below.
    vexil::InitDataLayer();
    testutil::TempFolder files;
    datatest::WebServer server;
    ASSERT_TRUE(server.Start(U8(files.path16()))) << "python3 is needed for the web server";
    service.blocks = {"%PDF-posted"};
    ASSERT_TRUE(report.ExportDirect(5, server.Url("/post/r.pdf").c_str(), false, false));
    marvane::CmvMemory posted;
    // The server hands back the body of the last post, so the comparison covers the bytes that
    // arrived rather than those the service produced.
    vexil::HttpGetBytes(server.Url("/last-post"), posted);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(posted.data()), posted.size),
              "%PDF-posted");
    EXPECT_EQ(events.ends, 1);

    service.blocks = {"%PDF-refused"};
    // The service succeeds again and only the server refuses, so the export has to take its result
    // from the transport as well.
    EXPECT_FALSE(report.ExportDirect(5, server.Url("/post/fail").c_str(), false, false));
    EXPECT_EQ(events.ends, 1) << "a failed post is no finished export";
    server.Stop();
}

TEST_F(ExportEntry, EventsThatAbortOrDropTheOptionStopCleanly) {
    testutil::TempFolder out;
    // The abort is requested inside ExportBegin, before any work: the service must not be called,
    // no file may appear and ExportEnd must not fire.
    events.onBegin = [](CVXReport* r, CVXExportOption*) { r->AbortExport(); };
    EXPECT_FALSE(report.ExportDirect(5, (out.path16() + u"x.pdf").c_str(), false, false));
    EXPECT_FALSE(out.Exists("x.pdf"));
    EXPECT_EQ(service.calls, 0);
    EXPECT_EQ(events.ends, 0);
    EXPECT_NE(Shown().find("aborted"), std::string::npos) << Shown();

    // A binary export: null, and the previous result is gone.
    events.onBegin = nullptr;
    // A successful export comes first so that there is an old result to lose. It also accounts for
    // the single service call counted below; the aborted attempt adds none.
    ASSERT_NE(report.ExportDirectToBinaryObject(5), nullptr);
    events.onBegin = [](CVXReport* r, CVXExportOption*) { r->AbortExport(); };
    EXPECT_EQ(report.ExportDirectToBinaryObject(5), nullptr);
    EXPECT_EQ(report.GetExportResult(), nullptr);
    EXPECT_EQ(report.GetPreparedExportOption(), nullptr);
    EXPECT_EQ(service.calls, 1);
    // The request does not outlive the export it stopped.
    events.onBegin = nullptr;
    // The abort request must be cleared with the export it stopped, or every later export of this
    // report would fail as well.
    EXPECT_NE(report.ExportDirectToBinaryObject(5), nullptr);

    // Handlers that drop the option object stop the export without harm.
    events.onBegin = [](CVXReport* r, CVXExportOption*) { r->UnprepareExport(); };
    EXPECT_FALSE(report.ExportDirect(5, (out.path16() + u"y.pdf").c_str(), false, false));
    EXPECT_EQ(report.ExportDirectToBinaryObject(5), nullptr);
    events.onBegin = nullptr;
    // Dropped in ExportEnd, the option is no longer needed: the file is already written, so the
    // export still counts as successful, and a binary result outlives the option it was made with.
    events.onEnd = [](CVXReport* r, CVXExportOption*) { r->UnprepareExport(); };
    report.PrepareExport(5)->FileName = out.path16() + u"z.pdf";
    EXPECT_TRUE(report.Export(false));
    EXPECT_TRUE(out.Exists("z.pdf"));
    EXPECT_EQ(report.GetPreparedExportOption(), nullptr);
    EXPECT_NE(report.ExportDirectToBinaryObject(5), nullptr);
    events.onEnd = nullptr;
}

TEST_F(ExportEntry, BinaryExportsNeverHandOutAnOldResultAfterAFailure) {
    service.blocks = {"first"};
    // The returned object belongs to the report, which also offers it through GetExportResult; the
    // caller does not delete it.
    CVXBinaryObject* first = report.ExportDirectToBinaryObject(5);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(first->DataBuf()), first->DataSize()),
              "first");
    EXPECT_EQ(service.lastType, 5);
    EXPECT_EQ(events.ends, 1);

    struct Case {
        const char* why;
        std::function<void()> arrange;
    };
    // The lambdas capture by reference and run only when called, so each fault is applied after
    // the successful export that precedes it. In the ExportEnd case the bytes already exist, and
    // the abort must still discard them.
    const Case cases[] = {
        {"the export fails", [&] { service.succeed = false; }},
        {"the export produces no bytes", [&] { service.blocks.clear(); }},
        {"abort during ExportEnd",
         [&] { events.onEnd = [](CVXReport* r, CVXExportOption*) { r->AbortExport(); }; }},
        {"no export service", [&] { SetExportService(nullptr); }},
    };
    for (const Case& c : cases) {
        // Undoes whatever the previous case arranged, so that each fault is tested alone.
        service.succeed = true;
        service.blocks = {"again"};
        events.onEnd = nullptr;
        SetExportService(&service);
        // Leaves a valid result in the report; without it the null checks below could not tell a
        // discarded result from one that never existed.
        ASSERT_NE(report.ExportDirectToBinaryObject(5), nullptr) << c.why;
        c.arrange();
        EXPECT_EQ(report.ExportDirectToBinaryObject(5), nullptr) << c.why;
        EXPECT_EQ(report.GetExportResult(), nullptr) << c.why;
        EXPECT_EQ(report.GetPreparedExportOption(), nullptr) << c.why;
    }
    SetExportService(&service);
    events.onEnd = nullptr;
    service.succeed = true;

    // ExportEnd fires after a failed binary export too.
    service.succeed = false;
    // The count has grown through the loop, so only the difference is checked. This is unlike file
    // exports, where a failure leaves the count unchanged.
    const int ends = events.ends;
    EXPECT_EQ(report.ExportDirectToBinaryObject(7), nullptr);
    EXPECT_EQ(events.ends, ends + 1);

    // The prepared way: no events, repeatable, null without a prepared object.
    service.succeed = true;
    // Again creates a result first, so that the call without a prepared object can be seen to
    // remove it.
    ASSERT_NE(report.ExportDirectToBinaryObject(5), nullptr);
    report.UnprepareExport();
    EXPECT_EQ(report.ExportToBinaryObject(), nullptr);
    EXPECT_EQ(report.GetExportResult(), nullptr);
    report.PrepareExport(2);
    // Taken after PrepareExport, which fires ExportBegin itself; the two binary exports that
    // follow must not add to it.
    const int begins = events.begins;
    service.blocks = {"text"};
    CVXBinaryObject* text = report.ExportToBinaryObject();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->ItemCount(), 1);
    EXPECT_NE(report.ExportToBinaryObject(), nullptr);
    EXPECT_EQ(events.begins, begins);
    service.succeed = false;
    EXPECT_EQ(report.ExportToBinaryObject(), nullptr);
    EXPECT_EQ(report.GetExportResult(), nullptr);
}

// A cell kind whose writer is not installed fails with a report that names the kind.
TEST_F(ExportEntry, KindsWithoutAPassFailWithAClearReport) {
    // The fixture's fake ignores cell writers and would simply succeed. The installed entry points
    // are needed for a missing writer to matter.
    InstallExportEntryPoints();
    // Returns the maker installed so far. The registration outlives this test, so the old maker is
    // put back once the cases are done.
    const CellWriterMaker spreadsheet = SetCellWriterMaker(1, nullptr);
    struct Case {
        int type;
        const char* reported;
        const char* context;
    };
    const Case cases[] = {
        {1, "'Excel'", "ExportToCell"},
    };
    testutil::TempFolder out;
    for (const Case& c : cases) {
        // Emptied for every case so that the texts found below come from this kind's two exports
        // and not from earlier messages.
        recording.ui.shown.clear();
        EXPECT_EQ(report.ExportDirectToBinaryObject(c.type), nullptr) << c.type;
        EXPECT_FALSE(report.ExportDirect(c.type, (out.path16() + u"k").c_str(), false, false));
        const std::string shown = Shown();
        EXPECT_NE(shown.find(c.reported), std::string::npos) << c.type << "\n" << shown;
        EXPECT_NE(shown.find(c.context), std::string::npos) << c.type << "\n" << shown;
    }
    SetCellWriterMaker(1, spreadsheet);
    // Neither attempt may leave anything behind, not even an empty file under the requested name.
    EXPECT_TRUE(std::filesystem::is_empty(out.path()));
    EXPECT_EQ(ExportKindName(5), u"PDF");
}

// The server library writes a step record after every export, success or failure.
TEST_F(ExportEntry, ServerLogsEveryExportAsAStep) {
    InstallExportEntryPoints();
    testutil::TempFolder logs;
    marvane::LogWriter& log = marvane::GetLogWriter();
    // Closes whatever the log writer had going before it is pointed at the test's own folder.
    log.Finish();
    log.SetModuleFolder(logs.path16());
    log.Configure(u"exports", 0, 0, true);
    const marvane::ComponentKind kind = marvane::GetComponentKind();
    // The step records belong to the server kind. The previous kind is saved above and restored
    // before the checks, since the setting is global.
    marvane::SetComponentKind(marvane::ComponentKind::Server);
    EXPECT_NE(report.ExportDirectToBinaryObject(5), nullptr);
    // Without a spreadsheet writer the Excel export fails, which supplies the failure record after
    // the PDF export has supplied the success.
    const CellWriterMaker spreadsheet = SetCellWriterMaker(1, nullptr);
    EXPECT_EQ(report.ExportDirectToBinaryObject(1), nullptr);
    SetCellWriterMaker(1, spreadsheet);
    marvane::SetComponentKind(kind);
    // Finishing the log first makes sure that the file is complete, so that it can be parsed as
    // one JSON array.
    log.Finish();
    log.SetModuleFolder(u"");
    std::vector<std::u16string> steps;
    marvane::CmvArrayJson json;
    json.Parse(marvane::Utf8ToUtf16(logs.Read("log/exports.log")));
    for (const auto& item : json.array().items())
        if (const marvane::CmvJsonObjectNode* o = item->AsObject())
            steps.push_back(o->GetText(u"data"));
    const std::vector<std::u16string> expected = {u"导出任务 'PDF' 已成功完成",
                                                  u"导出任务 'Excel' 失败"};
    // Compares the whole list, so a missing record, a second record for the same export or a
    // changed order fails as well as a wrong text.
    EXPECT_EQ(steps, expected);
}
