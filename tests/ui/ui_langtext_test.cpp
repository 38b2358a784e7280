// Window texts by language text number, and the logical font of a device context (with the
// font registry's default font made from it).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/encodings.h"
#include "core/fontfiles.h"
#include "core/fonts.h"
#include "core/lang.h"
#include "core/recordingui.h"
#include "core/tempfolder.h"
#include "pageshot.h"
#include "render/bridge/environment.h"
#include "support/referencepage.h"
#include "tools/ui_demo/pages.h"
#include "ui/controls/menus.h"
#include "ui/dialogs/dialog.h"
#include "ui/dialogs/langtexts.h"
#include "ui/gdi/dc.h"
#include "ui/gdi/text.h"
#include "ui/gdi/uifonts.h"
#include "ui/testkit/testdesktop.h"
#include "uitest.h"

namespace ui_langtext_test {

using namespace uitest;

// The language files of the product, for one language; none loaded again afterwards.
class LanguageFiles {
public:
    explicit LanguageFiles(uint16_t langId) {
        marvane::SetLanguageFolder(marvane::Utf8ToUtf16(VX_SOURCE_DIR));
        loaded = marvane::LoadLanguage(marvane::ChooseLanguageEntry(langId));
    }
    ~LanguageFiles() {
        marvane::SetUiLanguage(0x0409);  // the tests after this one see the English interface
        marvane::ReleaseLangTexts();
        marvane::SetLanguageFolder(u"");
        marvane::SetMissingLangTextPolicy(marvane::MissingLangTextPolicy::Throw);
    }
    bool loaded = false;
};

intptr_t QuietProc(void*, HWnd, uint32_t message, WParam, LParam) {
    return message == WM_INITDIALOG ? 1 : 0;
}

HWnd MakeSearchDialog() {
    if (!FindResourceModule("uitest")) RegisterResourceModule(UiTestResources(), nullptr);
    return CreateDialogParam("uitest", 253, HWnd{}, DialogProcedure{&QuietProc, nullptr}, 0);
}

// A menu bar with a popup of three commands, the second checked and radio-marked.
HMenu MakeMenu() {
    const HMenu bar = CreateMenu();
    const HMenu popup = CreatePopupMenu();
    AppendMenu(popup, MF_STRING, 100, u"one");
    MenuItemInfo checked;
    checked.mask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_STRING;
    checked.type = MFT_RADIOCHECK;
    checked.state = MFS_CHECKED;
    checked.id = 101;
    checked.text = u"two";
    InsertMenuItem(popup, 1, true, checked);
    AppendMenu(popup, MF_STRING | MF_GRAYED, 102, u"three");
    AppendMenu(bar, MF_POPUP, popup.AsParam(), u"menu");
    return bar;
}

TEST(UiLangTexts, DialogItemsMenuItemsAndCaptionsShowTheChosenLanguage) {
    TestDesktop desktop;
    struct Case {
        uint16_t langId;
        const char16_t* caption;  // 28127
        const char16_t* label;    // 28128
        const char16_t* menu;     // 28342
    };
    const Case cases[] = {{0x409, u"Find", u"Find what:", u"Find(&F)"},
                          {0x804, u"查找", u"查找内容:", u"查找(&F)"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.langId);
        LanguageFiles files(c.langId);
        ASSERT_TRUE(files.loaded);
        const HWnd dlg = MakeSearchDialog();
        ASSERT_TRUE(dlg) << GetLastDialogError();
        EXPECT_TRUE(SetWindowLangText(dlg, 28127));
        EXPECT_EQ(GetWindowText(dlg), c.caption);
        EXPECT_TRUE(SetDlgItemLangText(dlg, 276, 28128));
        EXPECT_EQ(GetDlgItemText(dlg, 276), c.label);
        DestroyWindow(dlg);

        // By command, in the bar's popup: the item keeps its place, id, check and radio mark.
        const HMenu bar = MakeMenu();
        EXPECT_TRUE(SetMenuItemLangText(bar, 101, 28342));
        const HMenu popup = GetSubMenu(bar, 0);
        EXPECT_EQ(GetMenuString(popup, 1, MF_BYPOSITION), c.menu);
        EXPECT_EQ(GetMenuItemID(popup, 1), 101u);
        MenuItemInfo info;
        info.mask = MIIM_FTYPE | MIIM_STATE;
        ASSERT_TRUE(GetMenuItemInfo(popup, 101, false, &info));
        EXPECT_EQ(info.type, MFT_RADIOCHECK);
        EXPECT_EQ(info.state & MFS_CHECKED, MFS_CHECKED);
        EXPECT_EQ(GetMenuString(popup, 0, MF_BYPOSITION), u"one");
        EXPECT_EQ(GetMenuString(popup, 2, MF_BYPOSITION), u"three");
        DestroyMenu(bar);
    }
}

TEST(UiLangTexts, AMissingNumberIsReportedAndChangesNothing) {
    TestDesktop desktop;
    LanguageFiles files(0x409);
    ASSERT_TRUE(files.loaded);
    testutil::RecordingEngineUI recording;
    marvane::SetEngineUI(&recording);
    const HWnd dlg = MakeSearchDialog();
    ASSERT_TRUE(dlg);
    const HMenu bar = MakeMenu();
    const std::u16string caption = GetWindowText(dlg), label = GetDlgItemText(dlg, 276);

    // Where a missing number throws, each helper reports it under its name and keeps the text.
    marvane::SetMissingLangTextPolicy(marvane::MissingLangTextPolicy::Throw);
    EXPECT_FALSE(SetWindowLangText(dlg, 987654));
    EXPECT_FALSE(SetDlgItemLangText(dlg, 276, 987654));
    EXPECT_FALSE(SetMenuItemLangText(bar, 101, 987654));
    EXPECT_EQ(GetWindowText(dlg), caption);
    EXPECT_EQ(GetDlgItemText(dlg, 276), label);
    EXPECT_EQ(GetMenuString(bar, 101, MF_BYCOMMAND), u"two");
    ASSERT_EQ(recording.shown.size(), 3u);
    const char16_t* tasks[] = {u"Lang::SetWindowLangText", u"Lang::SetDlgItemLangText",
                               u"Lang::SetMenuItemLangText"};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_NE(recording.shown[i].text.find(tasks[i]), std::u16string::npos)
            << marvane::Utf16ToUtf8(recording.shown[i].text);
        EXPECT_NE(recording.shown[i].text.find(u"ID=987654"), std::u16string::npos);
    }

    // Stale windows, items, menus and commands fail without a report.
    recording.shown.clear();
    EXPECT_FALSE(SetDlgItemLangText(dlg, 9999, 28128));
    EXPECT_FALSE(SetMenuItemLangText(bar, 9999, 28342));
    EXPECT_FALSE(SetMenuItemLangText(HMenu{}, 101, 28342));
    EXPECT_FALSE(SetWindowLangText(HWnd{}, 28127));

    // Where a missing number gives an empty text (the desktop component), the text is emptied.
    marvane::SetMissingLangTextPolicy(marvane::MissingLangTextPolicy::EmptyText);
    EXPECT_TRUE(SetDlgItemLangText(dlg, 276, 987655));
    EXPECT_EQ(GetDlgItemText(dlg, 276), u"");
    EXPECT_TRUE(recording.shown.empty());
    marvane::SetEngineUI(nullptr);
    DestroyMenu(bar);
    DestroyWindow(dlg);
}

TEST(UiLangTexts, TheDialogsPageShowsTheTextsOfTheUiLanguage) {
    struct Case {
        uint16_t langId;
        const char* shot;
        const char16_t* caption;
        const char16_t* findNext;  // 28133
        const char16_t* close;     // 28013
    };
    const Case cases[] = {{0x409, "dialogs_en", u"Find", u"Find next(&F)", u"Close(&C)"},
                          {0x804, "dialogs_chs", u"查找", u"下一个(&F)", u"关闭(&C)"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shot);
        TestDesktop desktop;
        LanguageFiles files(c.langId);
        ASSERT_TRUE(files.loaded);
        std::string error;
        const PageShot shot = ShootPage(desktop, &vexil::uidemo::BuildDialogsPage, c.shot, &error);
        ASSERT_FALSE(shot.file.empty()) << error;
        EXPECT_EQ(GetWindowText(shot.frame), c.caption);
        EXPECT_EQ(GetDlgItemText(shot.frame, 1), c.findNext);
        EXPECT_EQ(GetDlgItemText(shot.frame, 285), c.close);
        EXPECT_EQ(GetDlgItemText(shot.frame, 250), vexil::uidemo::dialogspage::kSearchText);
        DestroyWindow(shot.frame);
        if (!std::getenv("VEXIL_KEEP_SHOTS")) std::filesystem::remove(shot.file);
    }
}

// ---- GetLogFontFromDC

uint32_t Be32(const std::string& b, size_t at) {
    return (uint32_t(uint8_t(b[at])) << 24) | (uint32_t(uint8_t(b[at + 1])) << 16) |
           (uint32_t(uint8_t(b[at + 2])) << 8) | uint8_t(b[at + 3]);
}
void PutBe(std::string& out, uint32_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// The TrueType file at `path` with its name table replaced by one naming the family `family`
// (style Regular), in the Windows platform's US English records.
std::string RenamedFont(const char* path, const std::u16string& family) {
    std::ifstream in(path, std::ios::binary);
    const std::string font((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (font.size() < 12) return std::string();
    const std::u16string names[] = {family, u"Regular", family, u"VexilLongFamily"};
    const uint16_t ids[] = {1, 2, 4, 6};
    std::string strings, name;
    PutBe(name, 0, 2);
    PutBe(name, 4, 2);
    PutBe(name, 6 + 4 * 12, 2);
    for (int i = 0; i < 4; ++i) {
        PutBe(name, 3, 2);
        PutBe(name, 1, 2);
        PutBe(name, 0x409, 2);
        PutBe(name, ids[i], 2);
        PutBe(name, static_cast<uint32_t>(names[i].size() * 2), 2);
        PutBe(name, static_cast<uint32_t>(strings.size()), 2);
        for (char16_t u : names[i]) PutBe(strings, u, 2);
    }
    name += strings;
    const uint32_t count = (uint8_t(font[4]) << 8) | uint8_t(font[5]);
    std::string out = font.substr(0, 12), body;
    const size_t bodyStart = 12 + 16 * count;
    for (uint32_t i = 0; i < count; ++i) {
        const size_t rec = 12 + 16 * i;
        const std::string tag = font.substr(rec, 4);
        std::string table = tag == "name" ? name : font.substr(Be32(font, rec + 8), Be32(font, rec + 12));
        out += tag;
        PutBe(out, Be32(font, rec + 4), 4);
        PutBe(out, static_cast<uint32_t>(bodyStart + body.size()), 4);
        PutBe(out, static_cast<uint32_t>(table.size()), 4);
        body += table;
        body.resize((body.size() + 3) & ~size_t(3), '\0');
    }
    return out + body;
}

marvane::LOGFONTW LogFont(const std::u16string& face, int32_t height, int32_t weight,
                          uint8_t italic = 0, uint8_t underline = 0, uint8_t strikeOut = 0,
                          uint8_t charSet = 1) {
    marvane::LOGFONTW lf;
    lf.lfHeight = height;
    lf.lfWeight = weight;
    lf.lfItalic = italic;
    lf.lfUnderline = underline;
    lf.lfStrikeOut = strikeOut;
    lf.lfCharSet = charSet;
    for (size_t i = 0; i < face.size() && i < 32; ++i) lf.lfFaceName[i] = face[i];
    return lf;
}

std::u16string FaceOf(const marvane::LOGFONTW& lf) {
    size_t n = 0;
    while (n < 32 && lf.lfFaceName[n]) ++n;
    return std::u16string(lf.lfFaceName, n);
}

// What GetLogFontFromDC reads after `lf` was selected into a memory device context; also the
// cell height GetTextMetrics gives.
bool ReadBack(const marvane::LOGFONTW& lf, marvane::LOGFONTW* out, int32_t* cell) {
    const HDc dc = CreateCompatibleDC(HDc{});
    const HFont font = CreateFontIndirect(lf);
    bool ok = dc && font && SelectObject(dc, font);
    TextMetric tm;
    ok = ok && GetTextMetrics(dc, &tm) && GetLogFontFromDC(dc, out);
    *cell = tm.height;
    DeleteDC(dc);
    DeleteObject(font);
    return ok;
}

TEST(UiLogFontFromDC, GivesTheSelectedFontsMetricsAndFace) {
    TestDesktop desktop;
    // DEFAULT_CHARSET realizes as the interface language's character set: English here, whatever
    // an earlier test of the process left.
    ASSERT_TRUE(LanguageFiles(0x409).loaded);
    ASSERT_TRUE(marvane::SetUiLanguage(0x0409));
    constexpr uint8_t kVariableTrueType = TMPF_FIXED_PITCH | TMPF_VECTOR | TMPF_TRUETYPE;
    struct Case {
        const char* what;
        marvane::LOGFONTW in;
        const char16_t* face;
        int32_t weight;
        uint8_t italic, underline, strikeOut, charSet, pitchAndFamily;
    };
    const Case cases[] = {
        {"bold", LogFont(u"Liberation Sans", -16, 700), u"Liberation Sans", 700, 0, 0, 0, 0,
         kVariableTrueType | FF_SWISS},
        {"italic", LogFont(u"Liberation Serif", -16, 400, 1), u"Liberation Serif", 400, 1, 0, 0, 0,
         kVariableTrueType | FF_ROMAN},
        {"underline, monospaced", LogFont(u"Liberation Mono", -13, 400, 0, 1),
         u"Liberation Mono", 400, 0, 1, 0, 0, TMPF_VECTOR | TMPF_TRUETYPE | FF_MODERN},
        {"strike-out, charset kept", LogFont(u"DejaVu Sans", -12, 400, 0, 0, 1, 134),
         u"DejaVu Sans", 400, 0, 0, 1, 134, kVariableTrueType | FF_SWISS},
        {"a UI face name gives the face it draws with", LogFont(u"MS Shell Dlg", -11, 400),
         u"Liberation Sans", 400, 0, 0, 0, 0, kVariableTrueType | FF_SWISS},
        // Its OS/2 table classifies it as nothing in particular.
        {"CJK face, English UI", LogFont(u"文泉驿正黑", -12, 400), u"WenQuanYi Zen Hei", 400, 0,
         0, 0, 0, kVariableTrueType | FF_DONTCARE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        marvane::LOGFONTW out;
        int32_t cell = 0;
        ASSERT_TRUE(ReadBack(c.in, &out, &cell));
        EXPECT_EQ(FaceOf(out), c.face);
        EXPECT_EQ(out.lfHeight, cell);
        EXPECT_GT(out.lfHeight, -c.in.lfHeight) << "the cell is the em and its leading";
        EXPECT_EQ(out.lfWeight, c.weight);
        EXPECT_EQ(out.lfItalic, c.italic);
        EXPECT_EQ(out.lfUnderline, c.underline);
        EXPECT_EQ(out.lfStrikeOut, c.strikeOut);
        EXPECT_EQ(out.lfCharSet, c.charSet);
        EXPECT_EQ(out.lfPitchAndFamily, c.pitchAndFamily);
        EXPECT_EQ(out.lfWidth, 0);
        EXPECT_EQ(out.lfEscapement, 0);
        EXPECT_EQ(out.lfOrientation, 0);
        EXPECT_EQ(out.lfOutPrecision, 0);
        EXPECT_EQ(out.lfClipPrecision, 0);
        EXPECT_EQ(out.lfQuality, 0);
        // Made again from what was read, the font has the same cell.
        marvane::LOGFONTW again;
        int32_t cellAgain = 0;
        ASSERT_TRUE(ReadBack(out, &again, &cellAgain));
        EXPECT_EQ(cellAgain, cell);
    }

    // Under a Chinese UI the CJK face has its Chinese name, and DEFAULT_CHARSET is GB2312.
    {
        LanguageFiles chinese(0x804);
        ASSERT_TRUE(chinese.loaded);
        marvane::LOGFONTW out;
        int32_t cell = 0;
        ASSERT_TRUE(ReadBack(LogFont(u"WenQuanYi Zen Hei", -12, 400), &out, &cell));
        EXPECT_EQ(FaceOf(out), u"文泉驿正黑");
        EXPECT_EQ(out.lfCharSet, 134);
    }

    // A face name of 32 units comes back cut to 31, ended by a NUL.
    testutil::TempFolder folder;
    const std::u16string longName = u"Vexil Long Family Name Test Sans";
    ASSERT_EQ(longName.size(), 32u);
    const std::string bytes = RenamedFont("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", longName);
    ASSERT_FALSE(bytes.empty());
    folder.Write("long.ttf", bytes);
    marvane::RegisterFontFile(folder.path16() + u"long.ttf");
    marvane::LOGFONTW out;
    int32_t cell = 0;
    ASSERT_TRUE(ReadBack(LogFont(longName, -12, 400), &out, &cell));
    EXPECT_EQ(FaceOf(out), longName.substr(0, 31));
    EXPECT_EQ(out.lfFaceName[31], 0);

    // A stale device context reads nothing and leaves the record as it was.
    marvane::LOGFONTW untouched = LogFont(u"keep", -9, 100);
    EXPECT_FALSE(GetLogFontFromDC(HDc{}, &untouched));
    EXPECT_EQ(FaceOf(untouched), u"keep");
    EXPECT_EQ(untouched.lfHeight, -9);
}

TEST(UiLogFontFromDC, TheDefaultFontIsTheDefaultGuiFontAtTenAndAHalfPoints) {
    TestDesktop desktop;
    // A registry of its own, made now under the English interface (an earlier test of the
    // process may have made the current one under another language).
    vexil::ShutdownDrawingEnvironment();
    vxtest::EnsureDrawingEnvironment();
    // The engine's start chose its own language; this test reads the English interface's font.
    LanguageFiles english(0x409);
    ASSERT_TRUE(english.loaded);
    ASSERT_NE(marvane::GetDefaultFont(), nullptr);
    const HDc screen = GetDC(HWnd{});
    ASSERT_TRUE(SelectObject(screen, GetStockObject(DEFAULT_GUI_FONT)));
    marvane::LOGFONTW gui;
    ASSERT_TRUE(GetLogFontFromDC(screen, &gui));
    ReleaseDC(HWnd{}, screen);
    EXPECT_EQ(FaceOf(gui), u"Liberation Sans");  // "MS Shell Dlg" 8 points
    EXPECT_EQ(gui.lfWeight, 400);

    const marvane::CmvFont* def = marvane::GetDefaultFont();
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(def->faceName, FaceOf(gui));
    EXPECT_FALSE(def->bold);
    EXPECT_FALSE(def->italic);
    EXPECT_FALSE(def->underline);
    EXPECT_FALSE(def->strikeout);
    EXPECT_EQ(def->charset, gui.lfCharSet);
    EXPECT_DOUBLE_EQ(def->size, 10.5);
    ASSERT_NE(def->GetFontFace(), nullptr);
    EXPECT_EQ(def->GetFontFace()->entry()->fileName, "LiberationSans-Regular.ttf");
}

}  // namespace ui_langtext_test
