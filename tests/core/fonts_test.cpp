// Fonts and the font registry, against the fonts the project's install script puts on the
// machine (fonts-dejavu-core, fonts-liberation2, fonts-wqy-zenhei, fonts-inconsolata,
// fonts-noto-cjk).
#include <cairo.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include "core/encodings.h"
#include "core/exceptions.h"
#include "core/fontfiles.h"
#include "core/fonts.h"
#include "core/textengine.h"

using namespace marvane;
namespace fs = std::filesystem;

namespace {

const char* const kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* const kZenHei = "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc";
const char* const kInconsolataCff = "/usr/share/fonts/truetype/inconsolata/Inconsolata.otf";
const char* const kLiberationFolder = "/usr/share/fonts/truetype/liberation2";

struct Captured {
    std::mutex lock;
    std::vector<std::u16string> logs;
    std::vector<std::pair<std::u16string, int>> messages;
};
Captured g_captured;
std::atomic<int> g_langId{0};

void CaptureMessage(const std::u16string& text, int type) {
    std::lock_guard<std::mutex> l(g_captured.lock);
    g_captured.messages.emplace_back(text, type);
}
void CaptureLog(const std::u16string& text, bool isException) {
    std::lock_guard<std::mutex> l(g_captured.lock);
    g_captured.logs.push_back(text);
}
int TestLangId() {
    return g_langId.load();
}

std::string FileOf(const FontFace* face) {
    return face ? face->entry()->fileName : "(none)";
}

// A fresh folder under the system's temporary folder, removed with the object.
class TempFolder {
public:
    TempFolder() {
        static std::atomic<int> counter{0};
        path_ = fs::temp_directory_path() /
                ("vexil-fonts-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        fs::create_directories(path_);
    }
    ~TempFolder() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }
    std::string Link(const std::string& target, const std::string& name) const {
        fs::create_symlink(target, path_ / name);
        return (path_ / name).string();
    }
    std::string Write(const std::string& name, const std::string& bytes) const {
        std::ofstream(path_ / name, std::ios::binary) << bytes;
        return (path_ / name).string();
    }

private:
    fs::path path_;
};

std::string ReadBytes(const char* path, size_t limit) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes(limit, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(limit));
    bytes.resize(static_cast<size_t>(in.gcount()));
    return bytes;
}

// Draws a text with a font's cairo face on an image surface of the calling thread; returns the
// number of inked pixels.
int DrawWithCairo(const CmvFont& font, const char* text) {
    CairoFaceRecord* record = font.EnsureCairoFace();
    if (!record) return -1;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 200, 40);
    cairo_t* cr = cairo_create(surface);
    cairo_set_font_face(cr, record->cairoFace);
    cairo_set_font_size(cr, 24);
    cairo_move_to(cr, 2, 30);
    cairo_show_text(cr, text);
    cairo_surface_flush(surface);
    int inked = 0;
    const unsigned char* data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 200; ++x) inked += data[y * stride + x] != 0;
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return inked;
}

class Fonts : public ::testing::Test {
protected:
    static void SetUpTestSuite() { InitTextEngine(CaptureMessage, CaptureLog, TestLangId); }
    static void TearDownTestSuite() { ShutdownTextEngine(); }

    void SetUp() override {
        ASSERT_TRUE(IsFontRegistryReady());
        SetFontFailureAction(kFontFailLog);
        g_langId = 0;
        std::lock_guard<std::mutex> l(g_captured.lock);
        g_captured.logs.clear();
        g_captured.messages.clear();
    }
    void TearDown() override {
        SetFontFailureAction(kFontFailLog);
        g_langId = 0;
        if (registersFiles_) {  // their temporary files go away: start with a fresh registry
            ShutdownTextEngine();
            InitTextEngine(CaptureMessage, CaptureLog, TestLangId);
        }
    }
    // Marks a test that registers font files.
    void RegistersFiles() { registersFiles_ = true; }

    static std::vector<std::u16string> Logs() {
        std::lock_guard<std::mutex> l(g_captured.lock);
        return g_captured.logs;
    }
    static std::vector<std::pair<std::u16string, int>> Messages() {
        std::lock_guard<std::mutex> l(g_captured.lock);
        return g_captured.messages;
    }

private:
    bool registersFiles_ = false;
};

// ---------------------------------------------------------------------------------------------

TEST_F(Fonts, FaceNamesResolveToInstalledFiles) {
    const struct {
        const char16_t* name;
        bool bold, italic;
        const char* file;
    } cases[] = {
        {u"DejaVu Sans", false, false, "DejaVuSans.ttf"},
        {u"DejaVu Sans", true, false, "DejaVuSans-Bold.ttf"},
        {u"DejaVu Sans", false, true, "DejaVuSans-Oblique.ttf"},
        {u"DejaVu Sans", true, true, "DejaVuSans-BoldOblique.ttf"},
        {u"DejaVu Sans Bold", false, false, "DejaVuSans-Bold.ttf"},
        {u"DejaVu Sans Condensed", true, false, "DejaVuSansCondensed-Bold.ttf"},
        {u"DejaVu Sans Mono", false, false, "DejaVuSansMono.ttf"},
        // a "_" suffix names the same font
        {u"DejaVu Sans_Custom", true, false, "DejaVuSans-Bold.ttf"},
        // Windows names, through fontconfig's aliases and our own table
        {u"Arial", false, false, "LiberationSans-Regular.ttf"},
        {u"Arial", true, true, "LiberationSans-BoldItalic.ttf"},
        {u"arial", false, false, "LiberationSans-Regular.ttf"},
        {u"Arial_Custom", true, false, "LiberationSans-Bold.ttf"},
        {u"Times New Roman", false, true, "LiberationSerif-Italic.ttf"},
        {u"Courier New", false, false, "LiberationMono-Regular.ttf"},
        {u"Segoe UI Semibold", false, false, "LiberationSans-Regular.ttf"},
        {u"dejavu sans", true, false, "DejaVuSans-Bold.ttf"},
        // families whose faces carry style names of their own: the closest weight and slant
        {u"Inconsolata", false, false, "Inconsolata.otf"},
        {u"Inconsolata", true, false, "Inconsolata.otf"},
        {u"URW Bookman", false, false, "URWBookman-Light.otf"},
        {u"URW Bookman", true, true, "URWBookman-DemiItalic.otf"},
        {u"urw gothic", true, false, "URWGothic-Demi.otf"},
        {u"Z003", false, false, "Z003-MediumItalic.otf"},
        {u"C059", false, false, "C059-Roman.otf"},
        // Song faces: the best serif face for Simplified Chinese (an OpenType collection with CFF
        // outlines); Hei faces: the table's preferred families
        {u"宋体", false, false, "NotoSerifCJK-Regular.ttc"},
        {u"SimSun", true, false, "NotoSerifCJK-Bold.ttc"},
        {u"Microsoft YaHei", false, false, "wqy-zenhei.ttc"},
        {u"微软雅黑", false, false, "wqy-zenhei.ttc"},
        {u"文泉驿正黑", false, false, "wqy-zenhei.ttc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Utf16ToUtf8(c.name));
        FontFace* face = FindFontFace(c.name, c.bold, c.italic);
        ASSERT_NE(face, nullptr);
        EXPECT_EQ(FileOf(face), c.file);
        EXPECT_EQ(face->styleIndex(), (c.bold ? 1 : 0) + (c.italic ? 2 : 0));
        EXPECT_TRUE(face->HasGlyph(c.name[0] < 0x80 ? u'A' : 0x4F60));
    }
    EXPECT_TRUE(Logs().empty()) << Utf16ToUtf8(Logs().front());

    // Equal requests share one face; 宋体 and SimSun are the same face of the collection.
    EXPECT_EQ(FindFontFace(u"DejaVu Sans", true, false), FindFontFace(u"DejaVu Sans", true, false));
    FontFace* song = FindFontFace(u"宋体", false, false);
    EXPECT_EQ(song, FindFontFace(u"SimSun", false, false));
    EXPECT_EQ(song->entry()->faceIndex, 3);  // face 2 of the collection
    EXPECT_EQ(song->GetName(), u"Noto Serif CJK SC");
    FontFace* hei = FindFontFace(u"黑体", false, false);
    EXPECT_EQ(hei, FindFontFace(u"文泉驿正黑", false, false));
    EXPECT_EQ(hei->entry()->faceIndex, 1);  // face 0 of the collection
    EXPECT_NE(FindFontFace(u"DejaVu Sans", false, false),
              FindFontFace(u"DejaVu Sans", true, false));
}

TEST_F(Fonts, UnknownNameFollowsTheFailureAction) {
    const std::u16string name = u"NoSuchFace Xyzzy";
    const std::u16string text =
        u"The font file corresponding to 'NoSuchFace Xyzzy' font could not be found";
    FontFace* defaultFace = GetDefaultFont()->GetFontFace();
    ASSERT_NE(defaultFace, nullptr);

    SetFontFailureAction(kFontFailLog);
    EXPECT_EQ(FindFontFace(name, false, false), defaultFace);
    EXPECT_EQ(FindFontFace(name, false, false), defaultFace);  // not cached: reported again
    EXPECT_EQ(Logs(), (std::vector<std::u16string>{text, text}));
    EXPECT_TRUE(Messages().empty());

    SetFontFailureAction(kFontFailShow);
    EXPECT_EQ(FindFontFace(name, true, false), defaultFace);
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0].first, text);
    EXPECT_EQ(Messages()[0].second, 48);

    SetFontFailureAction(2);  // any other value: silent
    EXPECT_EQ(FindFontFace(name, false, true), defaultFace);
    EXPECT_EQ(Logs().size(), 2u);
    EXPECT_EQ(Messages().size(), 1u);

    SetFontFailureAction(kFontFailThrow);
    try {
        FindFontFace(name, false, false);
        FAIL() << "no exception";
    } catch (const CmvException& e) {
        EXPECT_EQ(e.code(), kErrMessage);
        EXPECT_EQ(e.message(), text);
    }
    // An empty name throws whatever the action is.
    for (int action : {kFontFailThrow, kFontFailLog}) {
        SetFontFailureAction(action);
        try {
            FindFontFace(u"", false, false);
            FAIL() << "no exception";
        } catch (const CmvException& e) {
            EXPECT_EQ(e.message(), u"Face name is undefined");
        }
    }
}

// Installed OpenType faces with CFF outlines are known like TrueType ones (bold faces of their
// own included); a registered font file must still be TrueType.
TEST_F(Fonts, CffOpenTypeIsEnumeratedButNotRegistered) {
    RegistersFiles();
    const FontEntry* installed = FindFontEntry(u"Inconsolata Medium", 0);
    ASSERT_NE(installed, nullptr);
    EXPECT_EQ(installed->FullPath(), kInconsolataCff);
    EXPECT_EQ(FindFontFace(u"Inconsolata", false, false)->entry()->FullPath(), kInconsolataCff);
    EXPECT_EQ(FileOf(FindFontFace(u"Noto Sans CJK SC", true, false)), "NotoSansCJK-Bold.ttc");
    EXPECT_EQ(FileOf(FindFontFace(u"C059", true, true)), "C059-BdIta.otf");
    EXPECT_TRUE(Logs().empty());
    RegisterFontFile(Utf8ToUtf16(kInconsolataCff));
    EXPECT_EQ(Logs(), (std::vector<std::u16string>{
                          u"The font file '/usr/share/fonts/truetype/inconsolata/Inconsolata.otf' "
                          u"isn't TrueType font."}));
    EXPECT_EQ(FindFontEntry(u"Inconsolata Medium", 0), installed) << "the refused file adds nothing";
}

TEST_F(Fonts, CollectionRegistersOneEntryPerFace) {
    RegistersFiles();
    TempFolder folder;
    std::string path = folder.Link(kZenHei, "zenhei-link.ttc");
    RegisterFontFile(Utf8ToUtf16(path));
    EXPECT_TRUE(Logs().empty());
    const struct {
        const char16_t* name;
        int faceIndex;
    } faces[] = {{u"WenQuanYi Zen Hei", 1},
                 {u"WenQuanYi Zen Hei Mono", 2},
                 {u"WenQuanYi Zen Hei Sharp", 3},
                 {u"文泉驿正黑", 1},  // a localised family name
                 {u"文泉驛等寬正黑", 2}};
    for (const auto& f : faces) {
        SCOPED_TRACE(Utf16ToUtf8(f.name));
        const FontEntry* e = FindFontEntry(f.name, 0);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->FullPath(), path);  // registered names come before the system's
        EXPECT_EQ(e->faceIndex, f.faceIndex);
    }
    const FontEntry* regular = FindFontEntry(u"WenQuanYi Zen Hei", 0);
    // The same file again, under any path that resolves to it, adds no entries.
    const std::string again[] = {path, folder.path().string() + "/./zenhei-link.ttc",
                                 folder.Link(kZenHei, "second-link.ttc")};
    for (const std::string& p : again) {
        RegisterFontFile(Utf8ToUtf16(p));
        EXPECT_EQ(FindFontEntry(u"WenQuanYi Zen Hei", 0), regular) << p;
    }
    // A file changed since it was registered registers its faces again.
    std::string copy = folder.Write("copy.ttf", ReadBytes(kDejaVuSans, 1 << 20));
    RegisterFontFile(Utf8ToUtf16(copy));
    const FontEntry* copied = FindFontEntry(u"DejaVu Sans", 0);
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->FullPath(), copy);
    const std::u16string copiedName = copied->name;  // "DejaVu Sans Book"
    RegisterFontFile(Utf8ToUtf16(copy));
    EXPECT_EQ(FindFontEntry(copiedName, 0), copied);
    fs::last_write_time(copy, fs::last_write_time(copy) + std::chrono::seconds(10));
    RegisterFontFile(Utf8ToUtf16(copy));
    EXPECT_NE(FindFontEntry(copiedName, 0), copied);
    EXPECT_TRUE(Logs().empty());
    ASSERT_NE(regular->FindLocalizedName(0x804), nullptr);
    EXPECT_EQ(*regular->FindLocalizedName(0x804), u"文泉驿正黑");
    // A registered file is in the family list, and the list follows the UI language.
    EXPECT_EQ(GetFontFamilyDisplayName(u"WenQuanYi Zen Hei"), u"WenQuanYi Zen Hei");
    g_langId = 0x804;
    BuildFontFamilyList();
    EXPECT_EQ(GetFontFamilyDisplayName(u"WenQuanYi Zen Hei"), u"文泉驿正黑");
    g_langId = 0;
    BuildFontFamilyList();
}

TEST_F(Fonts, MalformedFontFilesAreRefused) {
    RegistersFiles();
    TempFolder folder;
    std::string font = ReadBytes(kDejaVuSans, 1 << 20);
    ASSERT_GT(font.size(), 4096u);
    std::string corrupt = font;  // table directory pointing far outside the file
    for (size_t i = 12 + 8; i + 8 <= 12 + 16 * 8; i += 16)
        corrupt.replace(i, 4, "\x7f\xff\xff\xf0", 4);
    const std::string files[] = {
        folder.Write("empty.ttf", ""),
        folder.Write("garbage.ttf", std::string(3000, '\x5a')),
        folder.Write("header-only.ttf", font.substr(0, 12)),
        folder.Write("truncated.ttf", font.substr(0, 3000)),
        folder.Write("corrupt.ttf", corrupt),
    };
    std::string good = folder.Link(kDejaVuSans, "good.ttf");
    for (const auto& f : files) RegisterFontFile(Utf8ToUtf16(f));
    RegisterFontFile(u"");
    RegisterFontFile(Utf8ToUtf16((folder.path() / "missing.ttf").string()));
    std::set<std::u16string> expected = {u"The font file '' isn't valid."};
    for (const auto& f : files)
        expected.insert(u"The font file '" + Utf8ToUtf16(f) + u"' isn't valid.");
    expected.insert(u"The font file '" + Utf8ToUtf16((folder.path() / "missing.ttf").string()) +
                    u"' isn't valid.");
    std::vector<std::u16string> logs = Logs();
    // Some damage FreeType only finds later; then the file may register with what it can read,
    // but it never crashes. Every file FreeType refuses is reported.
    for (const auto& f : {files[0], files[1], files[2]})
        EXPECT_NE(std::find(logs.begin(), logs.end(),
                            u"The font file '" + Utf8ToUtf16(f) + u"' isn't valid."),
                  logs.end())
            << f;
    for (const auto& l : logs) EXPECT_TRUE(expected.count(l)) << Utf16ToUtf8(l);

    // What FreeType accepted despite the damage resolves and draws like any face.
    std::vector<std::unique_ptr<FontFace>> installed;
    CollectInstalledFontFaces(installed);
    for (const auto& f : installed) {
        if (f->entry()->FullPath().rfind(folder.path().string(), 0) != 0) continue;
        SCOPED_TRACE(f->entry()->FullPath());
        CmvFontData d;
        d.faceName = f->entry()->name;
        d.size = 10;
        CmvFont font(d);
        FontFace* face = font.GetFontFace();
        ASSERT_NE(face, nullptr);
        face->GetPdfGlyphAdvance(face->GetCharIndex(u'A'));
        EXPECT_GE(DrawWithCairo(font, "Hello"), 0);
    }

    // A folder is registered whole before a throwing failure action reports.
    SetFontFailureAction(kFontFailThrow);
    EXPECT_THROW(RegisterFontFilesInFolder(Utf8ToUtf16(folder.path().string())), CmvException);
    const FontEntry* e = FindFontEntry(u"DejaVu Sans Book", 0);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->FullPath(), good);
}

TEST_F(Fonts, LogFontConversion) {
    const struct {
        const char16_t* face;
        double size;
        bool bold;
        int32_t height, weight;
    } cases[] = {
        {u"Segoe UI Semibold", 9, false, -12, 600},
        {u"Arial", 10.5, true, -14, 700},
        {u"Arial Black", 10, false, -13, 900},
        {u"Arial", 10, false, -13, 400},
        {u"Foo DemiBold", 8, false, -11, 600},
        {u"Foo Bold", 8, false, -11, 700},
        {u"Segoe UI Semilight", 8, true, -11, 350},
        {u"Calibri Light", 8, false, -11, 300},
        {u"Foo Medium", 8, false, -11, 500},
        {u"Foo Heavy", 8, false, -11, 900},
        {u"Foo Bar", 8, true, -11, 700},
        {u"Bold", 8, false, -11, 400},
        {u"Foo ", 8, true, -11, 700},
    };
    SetFontFailureAction(2);  // the made-up names are not installed
    for (const auto& c : cases) {
        SCOPED_TRACE(Utf16ToUtf8(c.face));
        CmvFontData d;
        d.faceName = c.face;
        d.size = c.size;
        d.bold = c.bold;
        CmvFont font(d);
        LOGFONTW lf;
        font.ToLogFont(lf);
        EXPECT_EQ(lf.lfHeight, c.height);
        EXPECT_EQ(lf.lfWeight, c.weight);
        EXPECT_EQ(std::u16string(lf.lfFaceName), c.face);  // substitutes keep the asked name
    }

    LOGFONTW in;
    in.lfHeight = -16;
    in.lfWeight = 600;
    in.lfItalic = 1;
    in.lfStrikeOut = 1;
    in.lfCharSet = 134;
    std::u16string longName(40, u'x');
    std::copy(u"DejaVu Sans", u"DejaVu Sans" + 12, in.lfFaceName);
    CmvFontData d;
    d.SetFromLogFont(in);
    EXPECT_DOUBLE_EQ(d.size, 12.0);
    EXPECT_TRUE(d.bold && d.italic && d.strikeout && !d.underline);
    EXPECT_EQ(d.charset, 134);
    EXPECT_EQ(d.faceName, u"DejaVu Sans");
    LOGFONTW out;
    CmvFont(d).ToLogFont(out);
    EXPECT_EQ(out.lfHeight, -16);
    EXPECT_EQ(out.lfWeight, 700);  // bold, no weight word
    EXPECT_EQ(out.lfItalic, 1);
    EXPECT_EQ(out.lfStrikeOut, 1);
    EXPECT_EQ(out.lfCharSet, 134);

    // At most 31 units of the face name, then the terminator.
    d.faceName = longName;
    CmvFont(d).ToLogFont(out);
    EXPECT_EQ(std::u16string(out.lfFaceName), longName.substr(0, 31));

    // A face that carries the name itself gives its localised name for the UI language.
    g_langId = 0x804;
    d.faceName = u"WenQuanYi Zen Hei";
    CmvFont(d).ToLogFont(out);
    EXPECT_EQ(std::u16string(out.lfFaceName), u"文泉驿正黑");
    d.faceName = u"宋体";
    CmvFont(d).ToLogFont(out);
    EXPECT_EQ(std::u16string(out.lfFaceName), u"宋体");

    CmvFontData u;
    u.size = 14.25;
    EXPECT_DOUBLE_EQ(u.GetUnderlineWidth(), 1.0);
}

TEST_F(Fonts, FaceForCharacterFollowsTheFallbackList) {
    FontCache cache;
    cache.SetFaceNames(u"DejaVu Sans;;宋体");
    FontFace* cjk = cache.FindFaceForChar(0x4F60, false, false);
    ASSERT_NE(cjk, nullptr);
    EXPECT_EQ(FileOf(cjk), "NotoSerifCJK-Regular.ttc");
    EXPECT_EQ(FileOf(cache.FindFaceForChar(u'A', true, false)), "DejaVuSans-Bold.ttf");
    EXPECT_EQ(cache.FindFaceForChar(0x10FFFD, false, false), nullptr);  // nobody has it

    std::vector<FontFace*> faces;
    cache.CollectFontFaces(faces);
    ASSERT_EQ(faces.size(), 8u);                            // two entries, four styles each
    EXPECT_EQ(FileOf(faces[1]), "DejaVuSans-Oblique.ttf");  // regular, italic, bold, bold italic
    EXPECT_EQ(FileOf(faces[2]), "DejaVuSans-Bold.ttf");

    // Without a list the default font is asked, then the faces that stand in whatever the UI
    // language. Which font the default is depends on the UI language (DejaVu Sans in English,
    // a CJK face in Chinese), but a Chinese character finds a face either way.
    FontCache empty;
    FontFace* defaultFace = GetDefaultFont()->GetFontFace();
    ASSERT_NE(defaultFace, nullptr);
    const std::vector<FontFace*>& standIns = GetCharFallbackFaces(0);
    ASSERT_FALSE(standIns.empty());
    EXPECT_TRUE(standIns.front()->HasGlyph(0x4F60));
    EXPECT_EQ(empty.FindFaceForChar(0x4F60, false, false),
              defaultFace->HasGlyph(0x4F60) ? defaultFace : standIns.front());
    EXPECT_EQ(empty.FindFaceForChar(u'A', false, false), defaultFace);
    EXPECT_EQ(empty.FindFaceForChar(0x10FFFD, false, false), nullptr);
    EXPECT_TRUE(Logs().empty());
}

TEST_F(Fonts, CachePoolsEqualDescriptions) {
    FontCache cache;
    CmvFontData d;
    d.faceName = u"DejaVu Sans";
    d.size = 10;
    CmvFont* a = cache.GetFont(d);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(cache.GetFont(d), a);
    EXPECT_EQ(cache.GetFont(*a), a);
    CmvFontData e = d;
    e.size = 10.000001;
    EXPECT_NE(cache.GetFont(e), a);
    e = d;
    e.underline = true;
    EXPECT_NE(cache.GetFont(e), a);
    e = d;
    e.faceName = u"dejavu sans";  // names compare case-sensitively
    EXPECT_NE(cache.GetFont(e), a);
    EXPECT_EQ(cache.fontCount(), 4u);
    EXPECT_EQ(a->cache(), &cache);
    EXPECT_EQ(CmvFont(d).cache(), GetDefaultFontCache());
}

TEST_F(Fonts, DefaultFontAndFaceMetrics) {
    const CmvFont* def = GetDefaultFont();
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(def->faceName, u"DejaVu Sans");  // fontconfig's sans-serif here
    EXPECT_DOUBLE_EQ(def->size, kDefaultFontSize);

    CmvFontData d;
    d.faceName = u"DejaVu Sans";
    d.size = 10;
    CmvFont font(d);
    // DejaVu Sans: hhea ascender 1901, descender -483, line gap 0; 2048 units per em.
    EXPECT_NEAR(font.GetLineHeight(), 10.0 * 2384 / 2048 * 1.168, 1e-9);
    EXPECT_EQ(font.GetItalicOverhang(), 0.0);
    d.italic = true;
    EXPECT_NEAR(CmvFont(d).GetItalicOverhang(), 10.0 * 2384 / 2048 * 0.342 * 0.5, 1e-9);
    EXPECT_NEAR(font.ShaperUnitsToPixels(8192), 10.0 * 4 / 3, 1e-12);

    EXPECT_EQ(FindFontFace(u"DejaVu Sans", true, false)->GetPdfFontName(), u"DejaVuSansBold");
    EXPECT_EQ(FindFontFace(u"Arial", false, false)->GetPdfFontName(), u"LiberationSans");
    EXPECT_EQ(FindFontFace(u"Times New Roman", true, true)->GetPdfFontName(),
              u"LiberationSerifBold Italic");

    // A monospaced face has one advance for every glyph.
    FontFace* mono = FindFontFace(u"DejaVu Sans Mono", false, false);
    int32_t advance = mono->GetPdfGlyphAdvance(mono->GetCharIndex(u'M'));
    EXPECT_GT(advance, 0);
    EXPECT_EQ(mono->GetPdfGlyphAdvance(mono->GetCharIndex(u'i')), advance);
    EXPECT_EQ(mono->GetCharIndex(0x4F60), 0u);
    EXPECT_FALSE(mono->IsVariationInstance());
}

// What the window system's default GUI font reader gives in the test below.
enum class GuiFont { Styled, Fails, Missing, Throws };
std::atomic<GuiFont> g_guiFont{GuiFont::Styled};

bool ReadTestGuiFont(LOGFONTW& out) {
    const GuiFont kind = g_guiFont.load();
    if (kind == GuiFont::Fails) return false;
    if (kind == GuiFont::Throws) throw std::runtime_error("no display");
    out = LOGFONTW{};
    out.lfHeight = 15;
    out.lfWeight = 700;
    out.lfItalic = out.lfUnderline = out.lfStrikeOut = 1;
    out.lfCharSet = 134;
    const std::u16string face = kind == GuiFont::Styled ? u"Liberation Serif" : u"No Such Face";
    std::copy(face.begin(), face.end(), out.lfFaceName);
    return true;
}

TEST_F(Fonts, DefaultFontComesFromTheGuiFontReaderWhenThereIsOne) {
    RegistersFiles();  // a fresh registry afterwards, without the reader
    SetDefaultGuiFontReader(&ReadTestGuiFont);
    const auto restart = [](GuiFont kind) {
        g_guiFont = kind;
        ShutdownTextEngine();
        InitTextEngine(CaptureMessage, CaptureLog, TestLangId);
        return GetDefaultFont();
    };
    const CmvFont* def = restart(GuiFont::Styled);
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(def->faceName, u"Liberation Serif");
    EXPECT_TRUE(def->bold && def->italic && def->underline && def->strikeout);
    EXPECT_EQ(def->charset, 134);
    EXPECT_DOUBLE_EQ(def->size, kDefaultFontSize);  // not the reader's height
    EXPECT_EQ(FileOf(def->GetFontFace()), "LiberationSerif-BoldItalic.ttf");
    // A reader that fails, throws or names a face that is not installed leaves the default font
    // to fontconfig, without a report.
    for (GuiFont kind : {GuiFont::Fails, GuiFont::Missing, GuiFont::Throws}) {
        def = restart(kind);
        ASSERT_NE(def, nullptr);
        EXPECT_EQ(def->faceName, u"DejaVu Sans");
        EXPECT_FALSE(def->bold);
        EXPECT_DOUBLE_EQ(def->size, kDefaultFontSize);
    }
    EXPECT_TRUE(Logs().empty());
    SetDefaultGuiFontReader(nullptr);
}

TEST(FontHelpers, JoinFamilyAndStyleAndMulDiv) {
    const struct {
        const char16_t *family, *style, *joined;
    } joins[] = {
        {u"Arial", u"Bold Italic", u"Arial Bold Italic"},
        {u"Arial", u"Regular", u"Arial"},
        {u"Arial", u"Reg", u"Arial"},
        {u"Arial", u"", u"Arial"},
        {u"Foo", u"Condensed Regular Bold", u"Foo Condensed Bold"},
        {u"Foo", u"Regularly", u"Foo Regularly"},
        {u"Foo", u"  Light  ", u"Foo Light"},
    };
    for (const auto& j : joins) EXPECT_EQ(JoinFamilyAndStyle(j.family, j.style), j.joined);

    EXPECT_EQ(MulDivRound(3, 1, 2), 2);
    EXPECT_EQ(MulDivRound(-3, 1, 2), -2);
    EXPECT_EQ(MulDivRound(5, 482, 1920), 1);
    EXPECT_EQ(MulDivRound(8192, 482, 1920), 2057);  // 2056.53
    EXPECT_EQ(MulDivRound(1, 1, 0), -1);
    EXPECT_EQ(MulDivRound(0x7fffffff, 4, 1), -1);  // overflow

    EXPECT_DOUBLE_EQ(LineHeightScale(10), 11.68);
    EXPECT_DOUBLE_EQ(LineHeightUnscale(11.68), 10);
    EXPECT_DOUBLE_EQ(PointsToPixels96(9), 12);
}

TEST(FontHelpers, SameUnitsFindsADifferenceAtEveryPlace) {
    // Every length across the windowed ones (up to 16) and beyond, with one unit changed at each
    // place in turn, and equal runs at different addresses.
    const std::u16string base = u"DejaVu Sans Condensed";
    for (size_t n = 0; n <= base.size(); ++n) {
        const std::u16string a = base.substr(0, n);
        std::u16string b = a;
        EXPECT_TRUE(SameUnits(a.data(), b.data(), n)) << n;
        for (size_t i = 0; i < n; ++i) {
            b = a;
            b[i] = static_cast<char16_t>(b[i] ^ 0x0100);
            EXPECT_FALSE(SameUnits(a.data(), b.data(), n)) << n << " at " << i;
        }
    }
    CmvFontData d, e;
    d.faceName = u"DejaVu Sans";
    e.faceName = u"DejaVu Sanz";
    EXPECT_FALSE(d == e);
    e.faceName = u"DejaVu Sans";
    EXPECT_TRUE(d == e);
}

TEST_F(Fonts, FamilyList) {
    int count = GetFontFamilyCount();
    ASSERT_GT(count, 10);
    std::u16string previous;
    for (int i = 0; i < count; ++i) {
        std::optional<std::u16string> name = GetFontFamilyName(i);
        std::optional<std::u16string> face = GetFontFamilyFaceName(i);
        ASSERT_TRUE(name && face);
        EXPECT_LT(previous, *name);  // sorted, no repeated display names
        EXPECT_EQ(GetFontFamilyDisplayName(*face), name);
        previous = *name;
    }
    EXPECT_FALSE(GetFontFamilyName(-1));
    EXPECT_FALSE(GetFontFamilyName(count));
    EXPECT_FALSE(GetFontFamilyDisplayName(u"No Such Family"));
    ASSERT_TRUE(FindFamilyByFaceName(u"DejaVu Sans Bold"));
    EXPECT_EQ(FindFamilyByFaceName(u"DejaVu Sans Bold")->displayName, u"DejaVu Sans Bold");

    std::vector<std::unique_ptr<FontFace>> installed;
    CollectInstalledFontFaces(installed);
    std::set<std::pair<std::string, int>> seen;
    bool hasBold = false;
    for (const auto& f : installed) {
        EXPECT_TRUE(seen.insert({f->entry()->FullPath(), f->entry()->faceIndex}).second);
        hasBold = hasBold || f->entry()->fileName == "DejaVuSans-Bold.ttf";
    }
    EXPECT_TRUE(hasBold);
}

TEST_F(Fonts, CairoFacesDraw) {
    CmvFontData d;
    d.faceName = u"DejaVu Sans";
    d.size = 12;
    CmvFont font(d);
    CairoFaceRecord* record = font.EnsureCairoFace();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->face, font.GetFontFace());
    EXPECT_EQ(cairo_font_face_status(record->cairoFace), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(GetCairoFace(font.GetFontFace()), record);  // one record per face
    LockCairoDrawing();
    EXPECT_GT(DrawWithCairo(font, "Hello"), 50);
    d.faceName = u"宋体";
    EXPECT_GT(DrawWithCairo(CmvFont(d), "\xe4\xbd\xa0\xe5\xa5\xbd"), 50);  // 你好
    UnlockCairoDrawing();
}

// Several threads resolve faces, measure and draw while another registers a folder and
// rebuilds the family list.
// Threaded tests also run in the ThreadSanitizer build (their suite names end in "Threads").
using FontThreads = Fonts;

// Threads asking one pool for the same new descriptions at once get one pooled font each.
TEST_F(FontThreads, PoolGivesEveryThreadTheSameFont) {
    FontCache cache;
    constexpr int kThreads = 6;
    constexpr int kFonts = 40;
    std::atomic<bool> go{false};
    std::vector<std::vector<CmvFont*>> got(kThreads, std::vector<CmvFont*>(kFonts));
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            while (!go.load()) std::this_thread::yield();
            for (int k = 0; k < kFonts; ++k) {
                const int i = (k + 7 * t) % kFonts;  // each thread in its own order
                CmvFontData d;
                d.faceName = u"DejaVu Sans";
                d.size = 6 + 0.5 * i;
                d.bold = i % 2 != 0;
                got[t][i] = cache.GetFont(d);
            }
        });
    go = true;
    for (auto& t : threads) t.join();
    EXPECT_EQ(cache.fontCount(), static_cast<size_t>(kFonts));
    std::set<CmvFont*> distinct;
    for (int i = 0; i < kFonts; ++i) {
        ASSERT_NE(got[0][i], nullptr);
        EXPECT_EQ(got[0][i]->size, 6 + 0.5 * i);
        EXPECT_EQ(got[0][i]->bold, i % 2 != 0);
        distinct.insert(got[0][i]);
        for (int t = 1; t < kThreads; ++t) EXPECT_EQ(got[t][i], got[0][i]) << t << " " << i;
    }
    EXPECT_EQ(distinct.size(), static_cast<size_t>(kFonts));
}

TEST_F(FontThreads, ResolveWhileAFolderIsRegistered) {
    RegistersFiles();
    TempFolder folder;
    for (const auto& entry : fs::directory_iterator(kLiberationFolder))
        folder.Link(entry.path().string(), "copy-" + entry.path().filename().string());
    folder.Link(kZenHei, "copy-zenhei.ttc");

    const char16_t* names[] = {u"DejaVu Sans",     u"Arial",           u"宋体",
                               u"Times New Roman", u"Liberation Mono", u"WenQuanYi Zen Hei Mono",
                               u"Courier New",     u"DejaVu Serif"};
    constexpr int kThreads = 6;
    std::atomic<bool> go{false};
    std::atomic<int> failures{0};
    std::vector<std::map<std::u16string, FontFace*>> seen(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            while (!go.load()) std::this_thread::yield();
            FontCache cache;  // one per report, one report per thread
            cache.SetFaceNames(u"Arial;SimSun");
            for (int round = 0; round < 6; ++round) {
                LockCairoDrawing();
                for (const char16_t* name : names) {
                    for (int style = 0; style < 4; ++style) {
                        FontFace* face = FindFontFace(name, style & 1, style & 2);
                        if (!face || !face->HasGlyph(u'A')) ++failures;
                        if (face) face->GetPdfGlyphAdvance(face->GetCharIndex(u'W'));
                        if (style == 0) seen[t][name] = face;
                    }
                    CmvFontData d;
                    d.faceName = name;
                    d.size = 9 + round;
                    CmvFont* font = cache.GetFont(d);
                    if (!font || DrawWithCairo(*font, "Wg") <= 0) ++failures;
                }
                if (!cache.FindFaceForChar(0x4F60, round & 1, false)) ++failures;
                if (GetFontFamilyCount() <= 0) ++failures;
                UnlockCairoDrawing();
            }
        });
    }
    go = true;
    RegisterFontFilesInFolder(Utf8ToUtf16(folder.path().string()));
    BuildFontFamilyList();
    for (auto& th : threads) th.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_TRUE(Logs().empty());
    // Faces made before the registration stay; every thread saw one face per name unless the
    // registration happened in between (then the name may resolve to the new file).
    for (const char16_t* name : names) {
        for (int t = 1; t < kThreads; ++t) {
            FontFace* a = seen[0][name];
            FontFace* b = seen[t][name];
            EXPECT_TRUE(a == b || a->entry()->fileName == b->entry()->fileName ||
                        "copy-" + a->entry()->fileName == b->entry()->fileName ||
                        a->entry()->fileName == "copy-" + b->entry()->fileName)
                << Utf16ToUtf8(name);
        }
    }
    const FontEntry* e = FindFontEntry(u"Liberation Sans", 1);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->fileName, "copy-LiberationSans-Bold.ttf");
}

// A fresh registry whose system fonts are being read on the loading thread: threads that ask at
// once for faces, the default font and the family list, and one that checks the system fonts as
// a new report does, all wait for that one reading and get the answers a registry read on the
// spot gives.
TEST_F(FontThreads, QuestionsDuringTheReadingOfTheSystemFontsWaitForIt) {
    const char16_t* names[] = {u"DejaVu Sans", u"Arial", u"宋体", u"Times New Roman",
                               u"No Such Family"};
    constexpr int kNames = sizeof names / sizeof names[0];
    auto fileNames = [&] {
        std::vector<std::string> out;
        for (const char16_t* name : names) {
            FontFace* face = FindFontFace(name, false, false);
            out.push_back(face ? face->entry()->fileName : std::string());
        }
        return out;
    };
    ShutdownTextEngine();
    InitTextEngine(CaptureMessage, CaptureLog, TestLangId);
    const std::vector<std::string> onTheSpot = fileNames();
    const int families = GetFontFamilyCount();
    const std::u16string defaultName = GetDefaultFont()->faceName;

    ShutdownTextEngine();
    InitTextEngine(CaptureMessage, CaptureLog, TestLangId);
    StartSystemFontLoad();
    constexpr int kThreads = 6;
    std::atomic<bool> go{false};
    std::vector<std::vector<FontFace*>> seen(kThreads, std::vector<FontFace*>(kNames));
    std::vector<const CmvFont*> defaults(kThreads);
    std::vector<int> counts(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            while (!go.load()) std::this_thread::yield();
            if (t == kThreads - 1) CheckSystemFonts();
            for (int k = 0; k < kNames; ++k) {
                const int i = (k + t) % kNames;  // each thread in its own order
                seen[t][i] = FindFontFace(names[i], false, false);
            }
            defaults[t] = GetDefaultFont();
            counts[t] = GetFontFamilyCount();
        });
    go = true;
    for (auto& th : threads) th.join();
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_NE(defaults[t], nullptr);
        EXPECT_EQ(defaults[t], defaults[0]);
        EXPECT_EQ(counts[t], families);
        for (int i = 0; i < kNames; ++i) {
            ASSERT_NE(seen[t][i], nullptr) << Utf16ToUtf8(names[i]);
            EXPECT_EQ(seen[t][i], seen[0][i]) << t << " " << Utf16ToUtf8(names[i]);
        }
    }
    EXPECT_EQ(defaults[0]->faceName, defaultName);
    EXPECT_EQ(fileNames(), onTheSpot);
    // The family without a face was reported by every look-up, nothing else.
    for (const auto& log : Logs()) EXPECT_NE(log.find(u"No Such Family"), std::u16string::npos);
}

// Releasing the registry waits for drawing scopes of other threads, not for its own.
TEST_F(FontThreads, ReleaseWaitsForOtherThreadsDrawing) {
    std::atomic<bool> drawing{false}, finish{false}, released{false};
    std::thread painter([&] {
        LockCairoDrawing();
        drawing = true;
        while (!finish) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        UnlockCairoDrawing();
    });
    while (!drawing) std::this_thread::yield();
    std::thread closer([&] {
        ShutdownTextEngine();
        released = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(released.load());
    finish = true;
    painter.join();
    closer.join();
    EXPECT_TRUE(released.load());
    EXPECT_FALSE(IsFontRegistryReady());

    // The UI language chooses the default font; a thread's own scope does not block release.
    g_langId = 0x804;
    InitTextEngine(CaptureMessage, CaptureLog, TestLangId);
    ASSERT_TRUE(IsFontRegistryReady());
    EXPECT_EQ(GetDefaultFont()->faceName, u"WenQuanYi Zen Hei");
    LockCairoDrawing();
    ShutdownTextEngine();
    UnlockCairoDrawing();
    g_langId = 0;
    InitTextEngine(CaptureMessage, CaptureLog, TestLangId);
    EXPECT_EQ(GetDefaultFont()->faceName, u"DejaVu Sans");
}

}  // namespace
