// The template font scan, font replacement and text search behind the find dialogs, on template
// folders written by the tests; faces named "Arial" and "arial" come from renamed copies of
// DejaVu Sans registered with the font registry.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/encodings.h"
#include "core/fontfiles.h"
#include "core/fonts.h"
#include "core/json.h"
#include "core/lang.h"
#include "core/memory.h"
#include "core/tempfolder.h"
#include "engine/model/report/report.h"
#include "engine/model/report/templatefile.h"
#include "engine/model/values/font.h"
#include "support/referencepage.h"
#include "viewer/engineui/fontscan.h"
#include "viewer/logcapture.h"
#include "viewer/viewertest.h"

namespace fontscan_test {

using namespace vexil;
using engineui::FindUsedFontsInFolder;
using engineui::ReplaceFontInFolder;
using engineui::ReplaceFontInReport;
using engineui::SearchTemplateText;
namespace fs = std::filesystem;

// The regular DejaVu Sans face; RenamedFont reads its bytes to build the two "Arial"/"arial"
// copies.
const char* const kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Opened in binary mode so that comparisons with the text written earlier are byte for byte. A
// file that cannot be opened gives an empty string, not an error.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Appends the low 16 bits of `v`, high byte first, which is the byte order of TrueType tables:
// 0x409 becomes the bytes 04 09. Higher bits are dropped.
void PutU16(std::string& out, uint32_t v) {
    out += static_cast<char>((v >> 8) & 0xFF);
    out += static_cast<char>(v & 0xFF);
}

// Writes the high half before the low half, so the whole value is big-endian like its two parts.
void PutU32(std::string& out, uint32_t v) {
    PutU16(out, v >> 16);
    PutU16(out, v & 0xFFFF);
}

// A copy of a TrueType font whose name table calls it `family` with the style "Regular": a new
// table (Windows platform, US English) appended and the table directory pointed at it.
std::string RenamedFont(const std::string& font, const std::string& family) {
    // The length and first letter of the family keep the two copies apart: "Arial" gives
    // "VexilTest-5A" and "arial" gives "VexilTest-5a".
    const std::string postScript =
        "VexilTest-" + std::to_string(family.size()) + family.substr(0, 1);
    // Name ids 1, 2, 4 and 6 are the family, the style, the full name and the PostScript name.
    // They stand in ascending order because the records of a name table are sorted by id.
    const std::pair<int, std::string> names[] = {
        {1, family}, {2, "Regular"}, {4, family}, {6, postScript}};
    // Records and string bytes grow side by side and are joined at the end, because the strings
    // start after the last record.
    std::string records, strings;
    for (const auto& [id, text] : names) {
        std::string utf16;
        // Each char becomes one UTF-16 unit with a zero high byte, which is right for ASCII names
        // such as these but would not decode UTF-8.
        for (char c : text) PutU16(utf16, static_cast<unsigned char>(c));
        PutU16(records, 3);      // Windows
        PutU16(records, 1);      // Unicode BMP
        PutU16(records, 0x409);  // US English
        PutU16(records, static_cast<uint32_t>(id));
        PutU16(records, static_cast<uint32_t>(utf16.size()));
        // The offset is taken before the string is appended, so it marks the start of this name
        // within the string area. For "Arial" the four offsets are 0, 10, 24 and 34, counted in
        // bytes, since "Arial" takes 10 and "Regular" 14.
        PutU16(records, static_cast<uint32_t>(strings.size()));
        strings += utf16;
    }
    std::string table;
    PutU16(table, 0);
    PutU16(table, static_cast<uint32_t>(std::size(names)));
    // The string area begins after the 6-byte header and the records. Four records of 12 bytes
    // make 48, so the value is 54.
    PutU16(table, static_cast<uint32_t>(6 + records.size()));
    table += records + strings;

    // Font tables start on a multiple of four bytes, so zeros are added before the new table: a
    // length of 4097 would grow to 4100.
    std::string out = font;
    while (out.size() % 4) out += '\0';
    // Read after the padding and before the append, so it is the position where the new table
    // starts.
    const uint32_t offset = static_cast<uint32_t>(out.size());
    out += table;
    // Reads a big-endian 16-bit value from `out`. The casts to unsigned char keep bytes of 0x80
    // and above from being sign-extended into the result.
    const auto u16at = [&](size_t at) {
        return static_cast<uint32_t>((static_cast<unsigned char>(out[at]) << 8) |
                                     static_cast<unsigned char>(out[at + 1]));
    };
    // The font header holds its number of tables at byte 4.
    const uint32_t tables = u16at(4);
    for (uint32_t i = 0; i < tables; ++i) {
        // The header takes 12 bytes and each directory record 16: a four-byte tag, then the
        // checksum, offset and length. Record 2 thus starts at byte 44.
        const size_t record = 12 + 16 * i;
        if (out.compare(record, 4, "name") != 0) continue;
        std::string fields;
        PutU32(fields, 0);  // the checksum, which the readers do not check
        PutU32(fields, offset);
        PutU32(fields, static_cast<uint32_t>(table.size()));
        // Twelve bytes replace twelve, so nothing behind the directory moves and the offsets of
        // the other tables stay right. The old name table remains in the data, but the directory
        // no longer points at it.
        out.replace(record + 4, 12, fields);
    }
    return out;
}

// The renamed faces, written once for the process and registered after every engine start.
const testutil::TempFolder& TestFonts() {
    // The static initialiser runs on the first call. The folder object is not deleted, so the font
    // files are still there when a later test registers their paths again.
    static testutil::TempFolder* folder = [] {
        auto* f = new testutil::TempFolder;
        const std::string dejaVu = ReadFile(kDejaVuSans);
        f->Write("arial-upper.ttf", RenamedFont(dejaVu, "Arial"));
        f->Write("arial-lower.ttf", RenamedFont(dejaVu, "arial"));
        return f;
    }();
    return *folder;
}

// The fixture starts the engine and then registers the two renamed faces, in that order, before
// each test. It also gives the test a template folder, to which the helper methods add file names
// to build paths.
class FontScan : public ::testing::Test {
protected:
    void SetUp() override {
        viewertest::StartViewerEngine();
        vxtest::EnsureDrawingEnvironment();
        for (const char* file : {"arial-upper.ttf", "arial-lower.ttf"})
            marvane::RegisterFontFile(marvane::Utf8ToUtf16(TestFonts().path() + file));
    }

    // Writes a template text into the folder.
    void Put(const std::string& name, const std::string& text) { dir.Write(name, text); }
    // The name is simply appended, so this relies on the folder's path ending in a separator. The
    // result is also the expected "Report" text, so it must be spelled the way the scan spells it.
    std::string Path(const std::string& name) const { return dir.path() + name; }
    std::u16string Path16(const std::string& name) const {
        return marvane::Utf8ToUtf16(Path(name));
    }
    std::u16string Folder() const { return dir.path16(); }

    // GoogleTest builds a new fixture object for each test, so a count of the files in this folder
    // covers just what that test and the code under test put there.
    testutil::TempFolder dir;
};

// A plain JSON template: the report font, alternate fonts and the controls of one report header
// (each a JSON object text).
std::string Template(const std::string& reportFont, const std::string& alternateFonts,
                     const std::vector<std::string>& controls, const std::string& more = "") {
    // The arguments are pasted in without escaping, so they must already be valid JSON. `more`
    // holds further members of the root object, without a leading or trailing comma.
    std::string t = "{\"Version\":\"7.0.0.0\",\"Font\":" + reportFont;
    if (!alternateFonts.empty()) t += ",\"AlternateFonts\":\"" + alternateFonts + "\"";
    if (!more.empty()) t += "," + more;
    t += ",\"ReportHeader\":[{\"Name\":\"Head\",\"Height\":3,\"Control\":[";
    // The comma goes before each control but the first, so an empty list gives an empty array.
    for (size_t i = 0; i < controls.size(); ++i) t += (i ? "," : "") + controls[i];
    return t + "]}]}";
}

// Returns a JSON object for a "Font" member. "Bold" is written only when true.
std::string Font(const std::string& name, bool bold = false, int point = 12) {
    return "{\"Name\":\"" + name + "\",\"Point\":" + std::to_string(point) +
           (bold ? ",\"Bold\":true" : "") + "}";
}

// An empty `font` leaves the member out, so the box has no font of its own and inherits one.
// `text` is not escaped.
std::string Box(const std::string& name, const std::string& font, const std::string& text = "x") {
    return "{\"Type\":\"StaticBox\",\"Name\":\"" + name + "\",\"Width\":4,\"Height\":1" +
           (font.empty() ? "" : ",\"Font\":" + font) + ",\"Text\":\"" + text + "\"}";
}

// A failed load is recorded as a test failure with the path, but the test goes on and gets a
// report object that is never null.
std::unique_ptr<CVXReport> Load(const std::u16string& path) {
    auto report = std::make_unique<CVXReport>();
    EXPECT_TRUE(report->LoadFromFile(path.c_str())) << marvane::Utf16ToUtf8(path);
    return report;
}

// The reference points into the control owned by the report, so it must not outlive the report.
CVXFont& BoxFont(CVXReport& report, const char16_t* name) {
    CVXControl* box = report.FindControlByName(name);
    EXPECT_NE(box, nullptr);
    return box->Font;
}

// The face a font object of its own resolves to (null when it inherits).
marvane::FontFace* OwnFace(CVXFont& font) {
    // The own font is asked for only after the pending data has been applied.
    font.ApplyPendingData();
    return font.GetOwnFont() ? font.GetOwnFont()->GetFontFace() : nullptr;
}

// Visits a fixture report and counts the visited objects by type name, to show that fonts in
// nested objects are reached as well.
TEST_F(FontScan, TheWalkReachesEveryKindOfObject) {
    std::unique_ptr<CVXReport> report =
        Load(marvane::Utf8ToUtf16(std::string(VX_FIXTURES_DIR) + "/model/every_object.json"));
    std::map<std::u16string, int> seen;
    // Types missing from the expected table below are counted but not compared. A listed type that
    // is never visited reads as 0 there and fails.
    engineui::VisitReportObjects(*report, [&](CVXObject& o) { ++seen[o.GetTypeName()]; });
    const std::map<std::u16string, int> some = {
        {u"Report", 2},  // the sub-report's report is walked too
        {u"Parameter", 2},    {u"PageHeader", 1},       {u"PageFooter", 1},  {u"ReportHeader", 1},
        {u"ReportFooter", 1}, {u"StaticBox", 2},        {u"FreeGrid", 1},    {u"FreeGridCell", 1},
        {u"Chart", 1},        {u"ChartAxis", 3},        {u"ChartSeries", 1}, {u"CharGridBox", 1},
        {u"SubReport", 1},    {u"DetailGrid", 2},       {u"Recordset", 2},   {u"Field", 6},
        {u"Column", 5},       {u"GroupHeader", 1},      {u"GroupFooter", 1}, {u"ColumnContent", 2},
        {u"ColumnTitle", 2},  {u"ColumnContentCell", 5}};
    for (const auto& [name, count] : some)
        EXPECT_EQ(seen[name], count) << marvane::Utf16ToUtf8(name);
    // A sub-report holding its own report is no loop.
    EXPECT_GT(seen[u"ColumnTitleCell"], 4) << "the title cell tree, group cells included";
}

TEST_F(FontScan, UsedFontsOncePerTemplateSortedByFile) {
    // Five fonts are given here, one for the report and four for boxes, but they name three
    // different fonts, so three entries are expected. The file is written before a.vxf, so the
    // order of the result cannot come from the order of writing.
    Put("b.vxf",
        Template(Font("DejaVu Sans"), "",
                 {Box("Box1", Font("WenQuanYi Zen Hei")), Box("Box2", Font("DejaVu Sans")),
                  Box("Box3", Font("Liberation Sans")), Box("Box4", Font("DejaVu Sans"))}));
    // The box has no font of its own, so the report's font stays the single entry of this
    // template.
    Put("a.vxf", Template(Font("Liberation Sans"), "", {Box("Box1", "")}));
    // The content is a good template, so its absence from the result is down to the file name not
    // matching the pattern.
    Put("notes.txt", Template(Font("Liberation Serif"), "", {}));
    // Left out of the first scan, which does not enter subfolders, and found by the second one in
    // spite of its upper-case extension.
    Put("sub/c.VXF", Template(Font("DejaVu Sans"), "", {}));
    const std::u16string json = FindUsedFontsInFolder(Folder(), u"*.vxf", false);
    marvane::CmvArrayJson doc;
    ASSERT_TRUE(doc.Parse(json)) << marvane::Utf16ToUtf8(json);
    ASSERT_EQ(doc.array().Count(), 2u) << marvane::Utf16ToUtf8(json);
    // Lists the font files of template `i` by bare file name, so the comparison does not depend on
    // the folders where the fonts are installed.
    const auto files = [&](size_t i) {
        std::vector<std::string> out;
        const auto* element = doc.array().Item(i)->AsObject();
        for (const auto& font : element->FindArray(u"Font")->items())
            out.push_back(fs::path(marvane::Utf16ToUtf8(font->AsObject()->GetText(u"File")))
                              .filename()
                              .string());
        return out;
    };
    EXPECT_EQ(doc.array().Item(0)->AsObject()->GetText(u"Report"), Path16("a.vxf"));
    EXPECT_EQ(files(0), std::vector<std::string>{"LiberationSans-Regular.ttf"});
    EXPECT_EQ(doc.array().Item(1)->AsObject()->GetText(u"Report"), Path16("b.vxf"));
    EXPECT_EQ(files(1), (std::vector<std::string>{"DejaVuSans.ttf", "LiberationSans-Regular.ttf",
                                                  "wqy-zenhei.ttc"}));
    // The fonts are sorted by file, so item 0 is DejaVuSans.ttf.
    const auto* font = doc.array().Item(1)->AsObject()->FindArray(u"Font")->Item(0)->AsObject();
    EXPECT_EQ(font->GetText(u"Name"), u"DejaVu Sans");
    EXPECT_EQ(font->GetText(u"LName"), u"DejaVu Sans");

    // Subfolders when asked; the extension is compared ignoring case.
    marvane::CmvArrayJson deep;
    ASSERT_TRUE(deep.Parse(FindUsedFontsInFolder(Folder(), u"*.vxf", true)));
    ASSERT_EQ(deep.array().Count(), 3u);
    EXPECT_EQ(deep.array().Item(2)->AsObject()->GetText(u"Report"), Path16("sub/c.VXF"));

    // The names in the UI language: WenQuanYi's Chinese name in Chinese.
    std::unique_ptr<CVXReport> report = Load(Path16("b.vxf"));
    // The language is switched around this one call and set back before the result is checked, so
    // a failing check below does not leave the tests that follow in Chinese.
    ASSERT_TRUE(marvane::SetUiLanguage(0x804));
    const std::u16string chinese = engineui::GetReportUsedFonts(*report);
    ASSERT_TRUE(marvane::SetUiLanguage(0x409));
    marvane::CmvArrayJson one;
    ASSERT_TRUE(one.Parse(chinese));
    ASSERT_EQ(one.array().Count(), 3u);
    // "Name" stays the same in Chinese, while "LName" follows the UI language.
    EXPECT_EQ(one.array().Item(2)->AsObject()->GetText(u"Name"), u"WenQuanYi Zen Hei");
    EXPECT_EQ(one.array().Item(2)->AsObject()->GetText(u"LName"), u"文泉驿正黑");
}

TEST_F(FontScan, ABrokenTemplateIsReportedAndTheRestListed) {
    Put("a.vxf", Template(Font("DejaVu Sans"), "", {}));
    // It sorts between two good templates, so finding c.vxf in the result shows that the scan went
    // on after the failure.
    Put("b.vxf", "{ this is no template");
    Put("c.vxf", Template(Font("Liberation Sans"), "", {}));
    // Created before the scan so that the message written while b.vxf fails to load is captured.
    viewertest::LogCapture log;
    marvane::CmvArrayJson doc;
    ASSERT_TRUE(doc.Parse(FindUsedFontsInFolder(Folder(), u"*.vxf", false)));
    ASSERT_EQ(doc.array().Count(), 2u);
    EXPECT_EQ(doc.array().Item(0)->AsObject()->GetText(u"Report"), Path16("a.vxf"));
    EXPECT_EQ(doc.array().Item(1)->AsObject()->GetText(u"Report"), Path16("c.vxf"));
    EXPECT_NE(log.Text().find(Path("b.vxf")), std::string::npos) << log.Text();
    // The replacement passes over it too; so does the search.
    EXPECT_EQ(ReplaceFontInFolder(Folder(), u"*.vxf", false, u"DejaVu Sans", u"Liberation Sans")
                  .find(u"b.vxf"),
              std::u16string::npos);
    // The raw bytes do contain the word, so the empty answer shows that a file that does not parse
    // is not searched as plain text.
    EXPECT_EQ(SearchTemplateText(Path16("b.vxf"), u"template"), u"");
    EXPECT_EQ(ReadFile(Path("b.vxf")), "{ this is no template");
}

TEST_F(FontScan, TheFolderWalkFollowsNoLinks) {
    Put("a.vxf", Template(Font("DejaVu Sans"), "", {}));
    Put("sub/b.vxf", Template(Font("DejaVu Sans"), "", {}));
    testutil::TempFolder outside;
    outside.Write("c.vxf", Template(Font("DejaVu Sans"), "", {}));
    // Following this link would lead back to the top folder and list a.vxf again under a longer
    // path.
    fs::create_directory_symlink(dir.path(), Path("sub/loop"));
    // This folder link and the file link below lead to the same c.vxf. Walking the folder link
    // would add "out/c.vxf" to the list, while the file link adds "linked.vxf".
    fs::create_directory_symlink(outside.path(), Path("out"));
    fs::create_symlink(outside.path() + "c.vxf", Path("linked.vxf"));
    marvane::CmvArrayJson doc;
    ASSERT_TRUE(doc.Parse(FindUsedFontsInFolder(Folder(), u"*.vxf", true)));
    std::vector<std::u16string> reports;
    for (const auto& e : doc.array().items()) reports.push_back(e->AsObject()->GetText(u"Report"));
    // A linked template is a template; a linked folder is not walked.
    EXPECT_EQ(reports, (std::vector<std::u16string>{Path16("a.vxf"), Path16("linked.vxf"),
                                                    Path16("sub/b.vxf")}));

    // Replacing through the linked template writes its target and keeps the link.
    const std::u16string lines =
        ReplaceFontInFolder(Folder(), u"*.vxf", true, u"DejaVu Sans", u"Liberation Sans");
    EXPECT_NE(lines.find(Path16("linked.vxf")), std::u16string::npos);
    // A save that put a new file in place of the link would turn this path into a regular file.
    EXPECT_TRUE(fs::is_symlink(Path("linked.vxf")));
    // The target is loaded by its own path, so the check does not go through the link.
    std::unique_ptr<CVXReport> target = Load(marvane::Utf8ToUtf16(outside.path() + "c.vxf"));
    EXPECT_EQ(target->Font.GetName(), u"Liberation Sans");
}

TEST_F(FontScan, ReplacementInAReport) {
    Put("r.vxf", Template(Font("Arial", false, 9), "Arial;SimSun",
                          {Box("Box1", Font("Arial")), Box("Box2", Font("arial")),
                           Box("Box3", Font("Arial", true))}));
    Put("black.vxf", Template(Font("DejaVu Sans"), "Arial Black;SimSun;Arial", {}));
    std::unique_ptr<CVXReport> report = Load(Path16("r.vxf"));
    // These checks make sure that each box resolves to its own renamed face. If a substitute font
    // stood in, the test of upper against lower case would prove nothing.
    ASSERT_NE(OwnFace(BoxFont(*report, u"Box1")), nullptr);
    ASSERT_EQ(OwnFace(BoxFont(*report, u"Box1"))->GetName(), u"Arial");
    ASSERT_NE(OwnFace(BoxFont(*report, u"Box2")), nullptr);
    ASSERT_EQ(OwnFace(BoxFont(*report, u"Box2"))->GetName(), u"arial");
    // The alternate fonts count once, then the report's font, Box1 and Box3 (its bold is the
    // Arial face's simulation, which the new face keeps).
    EXPECT_EQ(ReplaceFontInReport(*report, u"Arial", u"Tahoma"), 4);
    // The item is replaced in its place, and the other item and the order of the list stay as they
    // were.
    EXPECT_EQ(report->GetFontPool().GetFaceNames(), u"Tahoma;SimSun");
    EXPECT_EQ(report->Font.GetName(), u"Tahoma");
    EXPECT_EQ(BoxFont(*report, u"Box1").GetName(), u"Tahoma");
    EXPECT_EQ(BoxFont(*report, u"Box2").GetName(), u"arial") << "a face named arial stays";
    EXPECT_EQ(BoxFont(*report, u"Box3").GetName(), u"Tahoma");
    EXPECT_TRUE(BoxFont(*report, u"Box3").GetBold());
    EXPECT_EQ(ReplaceFontInReport(*report, u"Arial", u"Tahoma"), 0) << "nothing left to replace";

    // Whole items of the list only.
    std::unique_ptr<CVXReport> black = Load(Path16("black.vxf"));
    // "Arial Black" contains the searched name but is another item, so the count is 1, for the
    // last item alone.
    EXPECT_EQ(ReplaceFontInReport(*black, u"Arial", u"Tahoma"), 1);
    EXPECT_EQ(black->GetFontPool().GetFaceNames(), u"Arial Black;SimSun;Tahoma");

    // A face that is bold by itself takes its bold along; a simulated italic stays.
    Put("styles.vxf", Template(Font("DejaVu Sans"), "",
                               {Box("Bold", Font("DejaVu Sans", true)),
                                Box("Italic",
                                    "{\"Name\":\"WenQuanYi Zen Hei\",\"Point\":12,"
                                    "\"Italic\":true}")}));
    std::unique_ptr<CVXReport> styles = Load(Path16("styles.vxf"));
    // The test needs a face that is bold by design, so the next lines rule out a simulated bold
    // before the replacement is tried.
    marvane::FontFace* boldFace = OwnFace(BoxFont(*styles, u"Bold"));
    ASSERT_NE(boldFace, nullptr);
    ASSERT_TRUE(boldFace->isBoldStyle());
    // The bold face's own name is searched for. The count of 1 shows that the report's font, the
    // regular DejaVu Sans, is not taken for it.
    EXPECT_EQ(ReplaceFontInReport(*styles, boldFace->GetName(), u"Liberation Sans"), 1);
    EXPECT_FALSE(BoxFont(*styles, u"Bold").GetBold());
    EXPECT_EQ(ReplaceFontInReport(*styles, u"WenQuanYi Zen Hei", u"Noto Sans CJK SC"), 1);
    EXPECT_TRUE(BoxFont(*styles, u"Italic").GetItalic());
}

TEST_F(FontScan, ReplacementInAFolderRewritesOnlyWhatChanged) {
    // Arial occurs once, in Box1, which gives the count of 1 expected for both a.vxf and c.vxf.
    const std::string used = Template(Font("DejaVu Sans"), "", {Box("Box1", Font("Arial"))});
    const std::string unused = Template(Font("Liberation Sans"), "", {Box("Box1", "")});
    Put("a.vxf", used);
    Put("b.vxf", unused);
    {
        // A scrambled template, as the engine writes one by default.
        CVXReport scrambled;
        ASSERT_TRUE(scrambled.LoadFromStr(marvane::Utf8ToUtf16(used).c_str()));
        ASSERT_TRUE(scrambled.SaveToFile(Path16("c.vxf").c_str()));
    }
    const std::u16string lines =
        ReplaceFontInFolder(Folder(), u"*.vxf", false, u"Arial", u"Tahoma");
    // One line ending in CR LF is expected for each changed template, in path order. In Chinese it
    // gives the template's path, the old and new font names and the number of places replaced.
    // b.vxf has no line because nothing in it changed.
    EXPECT_EQ(lines, u"报表模板文件 '" + Path16("a.vxf") +
                         u"' 中的字体 'Arial' 替换为 'Tahoma', 共计替换 1 处。\r\n"
                         u"报表模板文件 '" +
                         Path16("c.vxf") +
                         u"' 中的字体 'Arial' 替换为 'Tahoma', 共计替换 1 处。\r\n");
    EXPECT_EQ(ReadFile(Path("b.vxf")), unused) << "a template without the font is not written";

    // The plain template stays plain: its text is the engine's encoding of the changed report.
    CVXReport expected;
    // The expected bytes are built in memory from the same source text, with the same replacement
    // and then the engine's own encoder.
    ASSERT_TRUE(expected.LoadFromStr(marvane::Utf8ToUtf16(used).c_str()));
    ASSERT_EQ(ReplaceFontInReport(expected, u"Arial", u"Tahoma"), 1);
    // Without this the report would be encoded scrambled, the default kind, and could not match
    // the plain file.
    expected.SaveKind = CVXReport::kSaveKindPlainJson;
    marvane::CmvMemory bytes;
    expected.SaveTemplateBytes(bytes);
    EXPECT_EQ(ReadFile(Path("a.vxf")),
              std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size));
    std::unique_ptr<CVXReport> a = Load(Path16("a.vxf"));
    EXPECT_EQ(a->GetOwnDecoderKind(), kTemplateKindJson);
    std::unique_ptr<CVXReport> c = Load(Path16("c.vxf"));
    EXPECT_EQ(c->GetOwnDecoderKind(), kTemplateKindScrambled) << "the scrambled one stays so";
    EXPECT_EQ(BoxFont(*c, u"Box1").GetName(), u"Tahoma");
    // Nothing is left beside the templates.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 3);
}

TEST_F(FontScan, AFailedWriteLeavesTheTemplateAsItWas) {
    const std::string used = Template(Font("DejaVu Sans"), "", {Box("Box1", Font("Arial"))});
    Put("a.vxf", used);
    // Files may not grow past a few bytes for the time of the replacement.
    struct rlimit before;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    struct rlimit small = before;
    // Only the soft limit is lowered. The hard limit keeps its value, so the process may raise the
    // soft one again afterwards. The template is longer than 64 bytes, so writing it has to fail.
    small.rlim_cur = 64;
    // By default this signal ends the process when a write passes the limit. Ignored, the write
    // returns an error instead, which is the failure the test wants, so this comes before the
    // limit is set.
    void (*previous)(int) = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const std::u16string lines =
        ReplaceFontInFolder(Folder(), u"*.vxf", false, u"Arial", u"Tahoma");
    // Both settings are restored before the first check, so the limit does not also hit the test
    // program's own output or the files of later tests.
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, previous);
    // The message says that the replacement failed and the file was not changed. The reason
    // follows the colon and is not compared.
    const std::u16string start = u"报表模板文件 '" + Path16("a.vxf") +
                                 u"' 中的字体 'Arial' 替换为 'Tahoma' 失败，文件没有改动：";
    // Searching backwards from position 0 can match only at the start, so this is a test for the
    // prefix.
    EXPECT_EQ(lines.rfind(start, 0), 0u) << marvane::Utf16ToUtf8(lines);
    // The first line break is also the last two characters, so there is exactly one line.
    EXPECT_EQ(lines.find(u"\r\n"), lines.size() - 2) << "one line";
    EXPECT_EQ(ReadFile(Path("a.vxf")), used);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1)
        << "no temporary file is left";
}

TEST_F(FontScan, TextSearch) {
    // Passed as `more`, these become members of the root object. The title cells have no "Name",
    // which matters for the paths expected below.
    const std::string titles =
        "\"Title\":\"Sales\",\"ConnectionString\":\"Provider=x;Data Source=db;User ID=ada;"
        "Password=secret\",\"DetailGrid\":{\"Recordset\":{\"Field\":[{\"Name\":\"A\"},{\"Name\":"
        "\"B\"},{\"Name\":\"C\"}]},\"Column\":[{\"Name\":\"A\"},{\"Name\":\"B\"},{\"Name\":\"C\"}],"
        "\"ColumnTitle\":{\"ColumnTitleCell\":[{\"GroupTitle\":false,\"Column\":\"A\",\"Text\":"
        "\"First\"},{\"GroupTitle\":false,\"Column\":\"B\",\"Text\":\"Second\"},{\"GroupTitle\":"
        "false,\"Column\":\"C\",\"Text\":\"Third salsa\"}]}}";
    Put("t.vxf", Template(Font("DejaVu Sans"), "", {Box("Box1", "", "Salsa dancing")}, titles));
    // The search ignores case: "sal" finds "Sales", "Salsa" and "salsa".
    const std::u16string found = SearchTemplateText(Path16("t.vxf"), u"sal");
    // A line gives the path of member names, joined by "::", and then the value. An array element
    // appears by its "Name", such as Head or Box1, or else by its position counted from 1, so the
    // third title cell is Index(3). A member of the root has nothing before the "::".
    const std::u16string lines[] = {
        u"    ::Title = Sales\r\n",
        u"    ReportHeader::Head::Control::Box1::Text = Salsa dancing\r\n",
        u"    DetailGrid::ColumnTitle::ColumnTitleCell::Index(3)::Text = Third salsa\r\n"};
    for (const std::u16string& line : lines)
        EXPECT_NE(found.find(line), std::u16string::npos) << marvane::Utf16ToUtf8(line) << "in\n"
                                                          << marvane::Utf16ToUtf8(found);
    // Members in key order: DetailGrid, ReportHeader, Title.
    EXPECT_LT(found.find(lines[2]), found.find(lines[1]));
    EXPECT_LT(found.find(lines[1]), found.find(lines[0]));
    // Counting the line breaks shows that there are no hits beyond the three expected lines.
    size_t count = 0;
    for (size_t at = found.find(u"\r\n"); at != std::u16string::npos;
         at = found.find(u"\r\n", at + 1))
        ++count;
    EXPECT_EQ(count, 3u) << marvane::Utf16ToUtf8(found);

    // A connection string is searched with its credentials masked.
    EXPECT_EQ(SearchTemplateText(Path16("t.vxf"), u"secret"), u"");
    // The match is on the key inside the connection string, again ignoring case. The line handed
    // back shows asterisks for the user and the password but leaves the provider and the data
    // source readable.
    EXPECT_EQ(SearchTemplateText(Path16("t.vxf"), u"password"),
              u"    ::ConnectionString = Provider=x;Data Source=db;User ID=******;"
              u"Password=******\r\n");
    // An empty search text finds nothing instead of matching every value.
    EXPECT_EQ(SearchTemplateText(Path16("t.vxf"), u""), u"");
    // A file that does not exist gives the empty text, the same answer as a search without hits.
    EXPECT_EQ(SearchTemplateText(Path16("missing.vxf"), u"sal"), u"");
}

}  // namespace fontscan_test
