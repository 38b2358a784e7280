// The option file: reading, keeping unknown sections, the printer limit, units, refusals and the
// product data folder under XDG_CONFIG_HOME.
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "core/encodings.h"
#include "core/tempfolder.h"
#include "engine/model/report/appdata.h"
#include "modeltest.h"

namespace {

using vexil::CVXAppData;

// Runs CVXAppData against a real option file in a temporary folder. SetUp points XDG_CONFIG_HOME
// at that folder before it asks for the product data folder, so FilePath names a file inside it;
// TearDown puts the variable back. Tests plant a file with WriteFile or let a setter create it,
// then compare the whole text from ReadFile, or the values that a second CVXAppData reads from the
// same path, which must have come from disk and not from memory.
class OptionFile : public modeltest::ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        const char* old = std::getenv("XDG_CONFIG_HOME");
        if (old) saved_ = old;
        // An unset variable and one set to an empty text both leave saved_ empty; this flag lets
        // TearDown tell them apart.
        hadOld_ = old != nullptr;
        setenv("XDG_CONFIG_HOME", config_.path().c_str(), 1);
        // A fatal failure here keeps the test body from running, while TearDown still restores the
        // variable.
        ASSERT_TRUE(vexil::GetProductDataFolder(folder_));
    }
    void TearDown() override {
        if (hadOld_)
            setenv("XDG_CONFIG_HOME", saved_.c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
    }
    std::u16string FilePath() const { return folder_ + u"vx7_option.ini"; }
    std::string FilePath8() const { return marvane::Utf16ToUtf8(FilePath()); }
    void WriteFile(const std::string& text) const {
        config_.Write("marvane/vexil/vx7_option.ini", text);
    }
    std::string ReadFile() const { return config_.Read("marvane/vexil/vx7_option.ini"); }

    testutil::TempFolder config_;
    std::u16string folder_;
    std::string saved_;
    bool hadOld_ = false;
};

TEST_F(OptionFile, ProductDataFolderIsUnderXdgConfigHome) {
    EXPECT_EQ(marvane::Utf16ToUtf8(folder_), config_.path() + "marvane/vexil/");
    EXPECT_TRUE(std::filesystem::is_directory(config_.path() + "marvane/vexil"));
}

TEST_F(OptionFile, ReadingKeepsUnknownSectionsAndWritesThemLast) {
    // In the first case the longer header still opens an offset record, "x6" is no number and
    // comes back as 0, and the lines outside known sections move behind the records. In the
    // second, P3 has one number where two are needed, so its record is not written back.
    const struct {
        const char* name;
        std::string file;
        std::string saved;  // after one Save
    } cases[] = {
        {"unknown first lines, lower-case and longer headers",
         "junk line\n[Other]\nk=v\n[printoffset]\nP1\n100\n-200\n[PrintOffsetXYZ]\nP2\n5\nx6\n",
         "[PrintOffset]\nP1\n100\n-200\n\n[PrintOffset]\nP2\n5\n0\n\njunk line\n[Other]\nk=v\n"},
        {"export path and a short section dropped",
         "[ExportPath]\r\n/srv/out\r\n[PrintOffset]\r\nP3\r\n1\r\n", "[ExportPath]\n/srv/out\n\n"},
        {"empty lines are kept in unknown sections", "[Keep]\n\nv\n", "[Keep]\n\nv\n"},
    };
    for (const auto& c : cases) {
        WriteFile(c.file);
        CVXAppData data(FilePath());
        data.Save();  // loads first; the file is written back from what was read
        EXPECT_EQ(ReadFile(), c.saved) << c.name;
    }
}

TEST_F(OptionFile, OffsetsInThousandthsOfACentimetre) {
    CVXAppData data(FilePath());
    ASSERT_TRUE(data.SetPrintOffset(u"Office", 1, 1.2345, -0.5));
    // 1.2345 is stored as 1234, not 1235, so the value read back below starts from 1.234.
    EXPECT_EQ(ReadFile(), "[PrintOffset]\nOffice\n1234\n-500\n\n");
    double x = 0, y = 0;
    CVXAppData again(FilePath());
    ASSERT_TRUE(again.GetPrintOffset(u"Office", 2, x, y));
    // Unit 2 gives the stored centimetres divided by 2.54.
    EXPECT_DOUBLE_EQ(x, 1.234 / 2.54);
    EXPECT_DOUBLE_EQ(y, -0.5 / 2.54);
    // Names match exactly, with case.
    x = y = 7;
    EXPECT_FALSE(again.GetPrintOffset(u"office", 1, x, y));
    // A failed look-up leaves the caller's variables as they were.
    EXPECT_EQ(x, 7);
}

TEST_F(OptionFile, TwelfthPrinterPushesOutTheFirst) {
    CVXAppData data(FilePath());
    for (int i = 1; i <= 12; ++i)
        ASSERT_TRUE(data.SetPrintOffset(u"P" + marvane::IntToString(i), 1, i, i));
    auto records = data.GetPrintOffsets();
    ASSERT_EQ(records.size(), 11u);
    EXPECT_EQ(records.front().printerName, u"P2");
    EXPECT_EQ(records.back().printerName, u"P12");
    CVXAppData reread(FilePath());
    // A second object shows that the file was cut to 11 records too, not just the list in memory.
    EXPECT_EQ(reread.GetPrintOffsets().size(), 11u);
}

TEST_F(OptionFile, RepeatedRecordsUseTheFirst) {
    WriteFile("[PrintOffset]\nP\n1\n1\n\n[PrintOffset]\nP\n2\n2\n");
    CVXAppData data(FilePath());
    ASSERT_TRUE(data.SetPrintOffset(u"P", 1, 0.003, 0.003));
    auto records = data.GetPrintOffsets();
    ASSERT_EQ(records.size(), 2u);
    // 0.003 is 3 thousandths. The first record named P changes; the second keeps its 2 and is not
    // merged away.
    EXPECT_EQ(records[0].x, 3);
    EXPECT_EQ(records[1].x, 2);
}

TEST_F(OptionFile, SameExportFolderIsWrittenOnce) {
    CVXAppData data(FilePath());
    data.SetFolderChosen(true);
    ASSERT_TRUE(data.SetExportPath(u"/srv/out"));
    EXPECT_FALSE(data.IsFolderChosen());
    EXPECT_EQ(ReadFile(), "[ExportPath]\n/srv/out\n\n");
    // With the file gone, a second write would show by bringing it back.
    std::filesystem::remove(FilePath8());
    ASSERT_TRUE(data.SetExportPath(u"/srv/out"));
    EXPECT_FALSE(std::filesystem::exists(FilePath8()));
}

TEST_F(OptionFile, RefusesWhatTheFileCannotHold) {
    CVXAppData data(FilePath());
    ASSERT_TRUE(data.SetPrintOffset(u"Office", 1, 1, 1));
    const std::string before = ReadFile();
    recording.ui.shown.clear();
    // Line breaks in the name would put extra lines into the file, which is read line by line.
    EXPECT_FALSE(data.SetPrintOffset(u"Evil\n666\n666", 1, 1, 1));
    EXPECT_FALSE(data.SetPrintOffset(u"Office", 1, std::nan(""), 1));
    EXPECT_FALSE(data.SetPrintOffset(u"Office", 1, 1, INFINITY));
    // 3e6 times 1000 is 3e9, above the 32-bit limit of 2147483647.
    EXPECT_FALSE(data.SetPrintOffset(u"Office", 1, 3e6, 1));  // beyond 32-bit thousandths
    EXPECT_FALSE(data.SetExportPath(u"/srv\r\n[PrintOffset]"));
    EXPECT_EQ(ReadFile(), before);
    EXPECT_EQ(recording.ui.shown.size(), 5u);  // each refusal is reported
    EXPECT_EQ(data.GetPrintOffsets().size(), 1u);
    EXPECT_EQ(data.GetExportPath(), u"");
}

TEST_F(OptionFile, NoFileWithoutPath) {
    CVXAppData data(u"");
    // An empty path is no failure: the offset is kept in memory and nothing reaches the folder.
    EXPECT_TRUE(data.SetPrintOffset(u"P", 1, 1, 1));
    double x = 0, y = 0;
    EXPECT_TRUE(data.GetPrintOffset(u"P", 1, x, y));
    EXPECT_EQ(x, 1);
    EXPECT_TRUE(std::filesystem::is_empty(config_.path() + "marvane/vexil"));
}

}  // namespace
