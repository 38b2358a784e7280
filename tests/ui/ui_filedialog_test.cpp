// The file dialog by injected input in a folder of its own: filters and their matching, the
// initial name cleaned, the list (folders first, names that are not UTF-8), typed names and
// paths, the overwrite question, the hook's notifications and veto, the places, and what it
// shows.
#include <gtest/gtest.h>

#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/encodings.h"
#include "core/lang.h"
#include "ui/controls/combobox.h"
#include "ui/controls/controls.h"
#include "ui/core/input.h"
#include "ui/core/metrics.h"
#include "ui/core/window.h"
#include "ui/dialogs/commdlg.h"
#include "ui/dialogs/dialog.h"
#include "tools/ui_demo/pages.h"
#include "ui/testkit/testdesktop.h"
#include "uitest.h"

namespace ui_filedialog_test {

using namespace uitest;
namespace fs = std::filesystem;

std::u16string U(const std::string& s) {
    return marvane::Utf8ToUtf16(s);
}

// A folder of its own, removed at the end.
struct TempFolder {
    std::string path;
    // mkdtemp rewrites the six X characters in t itself, so the copy taken after it holds the real
    // name. If it fails, path stays empty, and the fixture's SetUp stops the test on that.
    TempFolder() {
        std::string t = (fs::temp_directory_path() / "vxfiledlgXXXXXX").string();
        path = mkdtemp(t.data()) ? t : std::string();
    }
    ~TempFolder() {
        // The error code overload keeps the destructor from throwing when something cannot be
        // removed.
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    // The stream is a temporary, so the file is written and closed by the end of the statement.
    // The name is taken as raw bytes, which lets a test create one that is not UTF-8.
    void File(const std::string& name) { std::ofstream(path + "/" + name) << "x"; }
    void Folder(const std::string& name) { fs::create_directories(path + "/" + name); }
};

// Sets an environment variable for the test's length.
struct ScopedEnv {
    std::string name, old;
    // Tells a variable that was unset from one that was set to an empty string, because the
    // destructor must unset the first and restore the second.
    bool had;
    ScopedEnv(const char* n, const std::string& value) : name(n) {
        const char* o = std::getenv(n);
        had = o != nullptr;
        // The old value is copied before setenv runs, since the pointer from getenv may no longer
        // hold after the variable changes.
        if (o) old = o;
        setenv(n, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (had) setenv(name.c_str(), old.c_str(), 1);
        else unsetenv(name.c_str());
    }
};

// Reads the rows of a list box or, with combo set, of a combo box; the two take different message
// numbers for the same three questions. A negative count gives an empty result.
std::vector<std::u16string> ListTexts(HWnd list, bool combo = false) {
    std::vector<std::u16string> out;
    const LResult n = SendMessage(list, combo ? CB_GETCOUNT : LB_GETCOUNT, 0, 0);
    for (LResult i = 0; i < n; ++i) {
        const LResult len = SendMessage(list, combo ? CB_GETLBTEXTLEN : LB_GETTEXTLEN, static_cast<WParam>(i), 0);
        // The length message does not count the closing NUL but the text message writes it, hence
        // one unit more here and the resize afterwards. "b.pdf" is read into 6 units and cut back
        // to 5.
        std::u16string t(static_cast<size_t>(len) + 1, u'\0');
        SendMessage(list, combo ? CB_GETLBTEXT : LB_GETTEXT, static_cast<WParam>(i),
                    reinterpret_cast<LParam>(t.data()));
        t.resize(static_cast<size_t>(len));
        out.push_back(t);
    }
    return out;
}

// A full press and release. Letters can be passed as 'N' or 'Y', because the virtual key codes of
// letters equal their capital ASCII codes.
void Key(uint32_t vk) {
    InjectKey(vk, true);
    InjectKey(vk, false);
}

HWnd Item(HWnd dlg, int32_t id) {
    return GetDlgItem(dlg, static_cast<uintptr_t>(id));
}

// The text of the message box that is active now (its static text), empty when none is.
std::u16string BoxText(HWnd fileDialog) {
    const HWnd box = GetActiveWindow();
    // The file dialog being active itself means that no box came up. A box without the expected
    // control gives "?" instead, so the two cases stay apart in a failed check.
    if (!box || box == fileDialog) return u"";
    const HWnd text = GetDlgItem(box, 0xFFFF);
    return text ? GetWindowText(text) : u"?";
}

TEST(FileDialogParts, FiltersNamesAndPatterns) {
    // The double-NUL text (tabs count as NULs); an entry without patterns is dropped.
    const std::u16string text(u"PDF(*.pdf)\0*.pdf\0All files(*.*)\0*.*\0\0ignored\0*.x\0", 47);
    // The length of 47 keeps the embedded NULs and reaches past the double NUL at units 35 and 36
    // into the "*.x" part. Two entries coming back show that parsing stops at the empty name, not
    // at the end of the string.
    EXPECT_EQ(ParseFileFilterText(text),
              (std::vector<FileFilter>{{u"PDF(*.pdf)", u"*.pdf"}, {u"All files(*.*)", u"*.*"}}));
    // "Odd" is followed by an empty pattern and is dropped, while "*.vxr;*.vxt" stays one string
    // in its entry; splitting at the semicolon is left to the matching.
    EXPECT_EQ(ParseFileFilterText(u"Reports\t*.vxr;*.vxt\tOdd\t"),
              (std::vector<FileFilter>{{u"Reports", u"*.vxr;*.vxt"}}));
    EXPECT_TRUE(ParseFileFilterText(u"").empty());

    struct Match {
        const char16_t* name;
        const char16_t* patterns;
        bool matches;
    };
    // The rules to keep: case is ignored, beyond ASCII too; a pattern must cover the whole name,
    // so "report.pdf.bak" fails "*.pdf"; blanks after a semicolon do not count; "?" stands for
    // exactly one character; "*.*" takes names without a dot; an empty pattern matches nothing.
    const Match matches[] = {
        {u"report.pdf", u"*.pdf", true},     {u"REPORT.PDF", u"*.pdf", true},
        {u"Äpfel.PDF", u"äpfel.pdf", true},  {u"report.pdf.bak", u"*.pdf", false},
        {u"a.vxt", u"*.vxr; *.vxt", true},   {u"Makefile", u"*.*", true},
        {u"r1.pdf", u"r?.pdf", true},        {u"r12.pdf", u"r?.pdf", false},
        {u"pdf", u"*.pdf", false},           {u"x.pdf", u"", false},
    };
    for (const Match& m : matches)
        EXPECT_EQ(FileNameMatches(m.name, m.patterns), m.matches)
            << marvane::Utf16ToUtf8(m.name) << " / " << marvane::Utf16ToUtf8(m.patterns);

    // Forbidden characters are dropped, not replaced, and both kinds of slash are among them, so a
    // cleaned name cannot lead into another folder.
    EXPECT_EQ(CleanFileName(u"re:po*rt?\"<>|\\/.pdf"), u"report.pdf");
    // Tab, newline, 0x7F and 0x01 go as well: 11 units in, 7 out.
    EXPECT_EQ(CleanFileName(std::u16string(u"a\tb\nc\x7F\x01.pdf", 11)), u"abc.pdf");
    EXPECT_EQ(CleanFileName(u"報告 2024.pdf"), u"報告 2024.pdf");
}

// Gives the tests a desktop, an owner window and a folder with known contents. Members are
// destroyed in reverse order, so the desktop outlives the owner window.
class UiFileDialog : public ::testing::Test {
protected:
    void SetUp() override {
        // The shipped English texts, whatever an earlier test chose.
        marvane::InitLanguageTexts(marvane::LanguageFlavour::Desktop);
        // Several tests look for English wording such as "already exists" in the message boxes, so
        // they depend on this language.
        ASSERT_TRUE(marvane::SetUiLanguage(0x0409));
        ASSERT_FALSE(dir.path.empty());
        dir.Folder("Sub");
        // The lower case initial matters: by plain character codes "Sub" (S is 0x53) would come
        // before "alpha" (a is 0x61), so the expected order alpha, Sub proves that case is
        // ignored.
        dir.Folder("alpha");
        dir.File("b.pdf");
        dir.File("A.PDF");
        dir.File("notes.txt");
        dir.File(".hidden.pdf");
        owner.MakeTop(Rect::FromSize(400, 200, 1000, 700));
        desktop.PumpUntilIdle();
    }
    TestDesktop desktop;
    Recorder owner;
    TempFolder dir;
};

TEST_F(UiFileDialog, ThePdfFilterListsPdfFilesThenAllAndATypedNameReturnsPathAndTitle) {
    std::vector<std::u16string> types, first, second;
    std::u16string name;
    bool centred = false;
    // The steps are queued before the dialog is opened, because the call that shows it returns
    // only after it has closed. They run in the order queued, one for each time the desktop falls
    // idle, so what one step's keys cause can be read in the next.
    desktop.WhenIdle([&] {
        const HWnd dlg = GetActiveWindow();
        types = ListTexts(Item(dlg, kFileDlgType), true);
        first = ListTexts(Item(dlg, kFileDlgList));
        name = GetDlgItemText(dlg, kFileDlgName);
        Rect o, d;
        GetWindowRect(owner.hwnd(), &o);
        GetWindowRect(dlg, &d);
        // Comparing left + right compares doubled centres and avoids halving, so a difference of 2
        // is one pixel of real offset. Odd sizes need that much.
        centred = std::abs((o.left + o.right) - (d.left + d.right)) <= 2 &&
                  std::abs((o.top + o.bottom) - (d.top + d.bottom)) <= 2;
        // The second filter, by the keyboard.
        SetFocus(Item(dlg, kFileDlgType));
        Key(VK_DOWN);
    });
    desktop.WhenIdle([&] {
        const HWnd dlg = GetActiveWindow();
        second = ListTexts(Item(dlg, kFileDlgList));
        SetFocus(Item(dlg, kFileDlgName));
        // The result ends in "/new report", so the typing replaces the "report.pdf" already in the
        // box. It also shows that no extension is added while the second filter is chosen.
        desktop.Type(u"new report");
        Key(VK_RETURN);
    });
    std::u16string title;
    // The forbidden characters are in the last part of the path; the folder part must come through
    // unchanged for the list to show the test's own files.
    const std::u16string got =
        ShowFileDialog(u"PDF", u"pdf", U(dir.path + "/re:po*rt?\"<>|.pdf"), &title, false, true);
    EXPECT_EQ(types, (std::vector<std::u16string>{u"PDF(*.pdf)", u"All files(*.*)"}));
    // Folders first, each part ordered ignoring case; hidden names left out.
    EXPECT_EQ(first, (std::vector<std::u16string>{u"alpha/", u"Sub/", u"A.PDF", u"b.pdf"}));
    EXPECT_EQ(second, (std::vector<std::u16string>{u"alpha/", u"Sub/", u"A.PDF", u"b.pdf", u"notes.txt"}));
    EXPECT_EQ(name, u"report.pdf");
    EXPECT_TRUE(centred);
    EXPECT_EQ(got, U(dir.path + "/new report"));
    EXPECT_EQ(title, u"new report");
}

TEST_F(UiFileDialog, SavingOverAFileAsksAndNoKeepsTheDialog) {
    std::vector<std::u16string> asked;
    bool stillOpen = false, focusBack = false;
    // Filled in by the first step and captured by reference, so the later steps can tell the file
    // dialog from a message box on top of it.
    HWnd dlg;
    desktop.WhenIdle([&] {
        dlg = GetActiveWindow();
        SetDlgItemText(dlg, kFileDlgName, u"b.pdf");
        Key(VK_RETURN);
    });
    desktop.WhenIdle([&] {
        asked.push_back(BoxText(dlg));
        Key('N');
    });
    desktop.WhenIdle([&] {
        stillOpen = IsWindow(dlg) && GetActiveWindow() == dlg;
        focusBack = GetFocus() == Item(dlg, kFileDlgName);
        // The name is still in the box after the "no", so Enter alone asks the same question
        // again.
        Key(VK_RETURN);
    });
    desktop.WhenIdle([&] {
        asked.push_back(BoxText(dlg));
        Key('Y');
        // Without a question on screen the 'Y' would answer nothing and the dialog could stay
        // open; Escape then closes it so that the call returns and the checks can report.
        if (asked.back().empty()) Key(VK_ESCAPE);
    });
    const std::u16string got = ShowSaveFileDialog(u"PDF", u"pdf", U(dir.path + "/"));
    // A fatal check, because asked[0] is read right after it.
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_NE(asked[0].find(u"\"b.pdf\" already exists"), std::u16string::npos) << marvane::Utf16ToUtf8(asked[0]);
    EXPECT_TRUE(stillOpen);
    EXPECT_TRUE(focusBack);  // the name box keeps the focus
    EXPECT_EQ(got, U(dir.path + "/b.pdf"));
    // The open dialog never asks.
    desktop.WhenIdle([&] {
        SetDlgItemText(GetActiveWindow(), kFileDlgName, u"b.pdf");
        Key(VK_RETURN);
    });
    // Starts with the name "x.pdf", which does not exist, and returns the existing "b.pdf" that
    // the single queued step puts in its place. A question here would be left without an answer.
    EXPECT_EQ(ShowOpenFileDialog(u"PDF", u"pdf", U(dir.path + "/x.pdf")), U(dir.path + "/b.pdf"));
}

// The hook's context and what it hears; a veto of the first OK.
struct HookLog {
    std::vector<uint32_t> codes;
    int vetoes = 1;
    // Static, because the hook is a plain function pointer; the log comes back through the context
    // pointer and must outlive the dialog.
    static intptr_t Fn(void* context, HWnd, uint32_t code, OpenFileName&) {
        auto* log = static_cast<HookLog*>(context);
        log->codes.push_back(code);
        // A result other than zero refuses the OK. The decrement returns the old value: the first
        // CDN_FILEOK gets 1 and keeps the dialog open, the second finds the counter at 0 and gets
        // 0.
        if (code == CDN_FILEOK && log->vetoes > 0) return log->vetoes--;
        return 0;
    }
};

TEST_F(UiFileDialog, FoldersPathsAndHookNotifications) {
    HookLog log;
    OpenFileName ofn;
    ofn.owner = owner.hwnd();
    // The length counts the NULs: 3 + 1 + 5 + 1 + 1 = 11. Without it the string would end after
    // "PDF".
    ofn.filterText = std::u16string(u"PDF\0*.pdf\0\0", 11);
    ofn.initialDir = U(dir.path);
    ofn.flags |= OFN_FILEMUSTEXIST | OFN_ENABLEHOOK;
    ofn.hook = FileDialogHook{&HookLog::Fn, &log};
    std::vector<std::u16string> inSub, boxes;
    std::u16string pathAfterTyped;
    std::vector<std::u16string> afterLong;
    HWnd dlg;
    desktop.WhenIdle([&] {
        dlg = GetActiveWindow();
        // "Sub/" is the second row: chosen by the keyboard, opened by Enter.
        SetFocus(Item(dlg, kFileDlgList));
        // Home selects row 0 and Down selects row 1, which accounts for the two CDN_SELCHANGE in
        // the expected list; Enter then gives the first CDN_FOLDERCHANGE.
        Key(VK_HOME);
        Key(VK_DOWN);
        Key(VK_RETURN);
    });
    desktop.WhenIdle([&] {
        inSub = ListTexts(Item(dlg, kFileDlgList));
        // A path longer than the system takes is refused.
        SetFocus(Item(dlg, kFileDlgPath));
        // With the slash this is PATH_MAX + 11 characters, over the limit whatever PATH_MAX is on
        // the system.
        SetDlgItemText(dlg, kFileDlgPath, U("/" + std::string(PATH_MAX + 10, 'a')));
        Key(VK_RETURN);
    });
    desktop.WhenIdle([&] {
        boxes.push_back(BoxText(dlg));
        Key(VK_RETURN);
    });
    desktop.WhenIdle([&] {
        afterLong = ListTexts(Item(dlg, kFileDlgList));
        SetFocus(Item(dlg, kFileDlgPath));
        // Both the ".." and the closing slash must be resolved: the path box is expected to show
        // just the folder followed by "/alpha".
        SetDlgItemText(dlg, kFileDlgPath, U(dir.path + "/Sub/../alpha/"));
        Key(VK_RETURN);
    });
    desktop.WhenIdle([&] {
        pathAfterTyped = GetDlgItemText(dlg, kFileDlgPath);
        // A file that is not there.
        SetFocus(Item(dlg, kFileDlgName));
        SetDlgItemText(dlg, kFileDlgName, u"missing.pdf");
        Key(VK_RETURN);
    });
    desktop.WhenIdle([&] {
        boxes.push_back(BoxText(dlg));
        Key(VK_RETURN);
    });
    desktop.WhenIdle([&] {
        // A full path in the name box wins over the folder shown, which is "alpha" at this point.
        // It is taken as a file, without a further CDN_FOLDERCHANGE.
        SetDlgItemText(dlg, kFileDlgName, U(dir.path + "/A.PDF"));
        Key(VK_RETURN);  // vetoed by the hook
    });
    // The veto left the typed path in place, so Enter alone repeats the OK, and this time the hook
    // lets it through.
    desktop.WhenIdle([&] { Key(VK_RETURN); });
    ASSERT_TRUE(GetOpenFileName(ofn)) << marvane::Utf16ToUtf8(ofn.error);
    EXPECT_TRUE(inSub.empty());
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_NE(boxes[0].find(u"too long"), std::u16string::npos) << marvane::Utf16ToUtf8(boxes[0]);
    EXPECT_NE(boxes[1].find(u"missing.pdf\" does not exist"), std::u16string::npos);
    EXPECT_TRUE(afterLong.empty());  // still in the empty "Sub"; the typed text stays to be mended
    EXPECT_EQ(pathAfterTyped, U(dir.path + "/alpha"));
    EXPECT_EQ(ofn.file, U(dir.path + "/A.PDF"));
    EXPECT_EQ(ofn.fileTitle, u"A.PDF");
    // The index counts from 1, so the first filter is 1.
    EXPECT_EQ(ofn.filterIndex, 1u);
    // The refused long path and the missing file leave no trace here. A file must therefore pass
    // the existence check before the hook hears CDN_FILEOK, and WM_DESTROY comes last.
    const std::vector<uint32_t> want = {CDN_INITDONE, CDN_SELCHANGE, CDN_SELCHANGE, CDN_FOLDERCHANGE,
                                        CDN_FOLDERCHANGE, CDN_FILEOK, CDN_FILEOK, WM_DESTROY};
    EXPECT_EQ(log.codes, want);

    // Cancel leaves what it was given.
    OpenFileName cancelled;
    cancelled.file = u"keep.pdf";
    desktop.WhenIdle([&] { Key(VK_ESCAPE); });
    EXPECT_FALSE(GetSaveFileName(cancelled));
    EXPECT_EQ(cancelled.file, u"keep.pdf");
    EXPECT_TRUE(cancelled.fileTitle.empty());
}

TEST_F(UiFileDialog, ANameThatIsNotUtf8ShowsReplacementAndCannotBeChosen) {
    // The byte 0xFF cannot occur in UTF-8, so the name has no exact UTF-16 form; the list shows
    // U+FFFD for it, and that cannot be turned back into the byte.
    dir.File("bad\xFF.pdf");
    std::vector<std::u16string> rows;
    std::u16string nameAfterSelect, box;
    HWnd dlg;
    desktop.WhenIdle([&] {
        dlg = GetActiveWindow();
        rows = ListTexts(Item(dlg, kFileDlgList));
        SetFocus(Item(dlg, kFileDlgList));
        // Clears the selection, so that End has to select the last row anew.
        SendDlgItemMessage(dlg, kFileDlgList, LB_SETCURSEL, static_cast<WParam>(-1), 0);
        // alpha/, Sub/, A.PDF, b.pdf, bad?.pdf: the last one.
        Key(VK_END);
    });
    desktop.WhenIdle([&] {
        nameAfterSelect = GetDlgItemText(dlg, kFileDlgName);
        // The focus is still on the list, so this Enter tries to open the selected row and must
        // bring up the message box, not close the dialog.
        Key(VK_RETURN);
    });
    desktop.WhenIdle([&] {
        box = BoxText(dlg);
        Key(VK_RETURN);
    });
    desktop.WhenIdle([&] { Key(VK_ESCAPE); });
    OpenFileName ofn;
    ofn.initialDir = U(dir.path);
    ofn.filterText = u"PDF\t*.pdf\t";
    EXPECT_FALSE(GetOpenFileName(ofn));
    EXPECT_EQ(rows, (std::vector<std::u16string>{u"alpha/", u"Sub/", u"A.PDF", u"b.pdf", u"bad\uFFFD.pdf"}));
    EXPECT_TRUE(nameAfterSelect.empty());
    EXPECT_NE(box.find(u"not valid UTF-8"), std::u16string::npos) << marvane::Utf16ToUtf8(box);
}

TEST_F(UiFileDialog, PlacesAreHomeTheXdgFoldersAndTheRoot) {
    TempFolder home;
    fs::create_directories(home.path + "/Documents");
    fs::create_directories(home.path + "/.config");
    std::ofstream(home.path + "/.config/user-dirs.dirs")
        << "# written by xdg-user-dirs-update\nXDG_DOCUMENTS_DIR=\"$HOME/Documents\"\n"
           "XDG_MUSIC_DIR=\"$HOME/Music\"\nXDG_DESKTOP_DIR=\"$HOME/\"\n";
    // Must be set before the dialog opens. Both variables are restored before the home folder is
    // removed, as locals are destroyed in reverse order.
    ScopedEnv h("HOME", home.path);
    // Set as well because a value already in the environment would point the lookup at another
    // user-dirs.dirs.
    ScopedEnv x("XDG_CONFIG_HOME", home.path + "/.config");
    std::vector<std::u16string> places;
    std::u16string atRoot, atDocuments;
    HWnd dlg;
    desktop.WhenIdle([&] {
        dlg = GetActiveWindow();
        places = ListTexts(Item(dlg, kFileDlgPlaces));
        SetFocus(Item(dlg, kFileDlgPlaces));
        // Moving the selection is enough to change the folder: the next step reads the path box
        // without any Enter. End reaches "File System", and Up from there "Documents".
        Key(VK_END);
    });
    desktop.WhenIdle([&] {
        atRoot = GetDlgItemText(dlg, kFileDlgPath);
        Key(VK_UP);
    });
    desktop.WhenIdle([&] {
        atDocuments = GetDlgItemText(dlg, kFileDlgPath);
        Key(VK_ESCAPE);
    });
    OpenFileName ofn;
    ofn.initialDir = U(dir.path);
    EXPECT_FALSE(GetOpenFileName(ofn));
    // Music does not exist, the desktop folder is the home folder itself.
    EXPECT_EQ(places, (std::vector<std::u16string>{u"Home", u"Documents", u"File System"}));
    EXPECT_EQ(atRoot, u"/");
    EXPECT_EQ(atDocuments, U(home.path + "/Documents"));
}

TEST_F(UiFileDialog, TheScreenshotShowsTheFolderFirstListAndTheFields) {
    // The process id keeps test runs at the same time from writing to the same picture.
    const std::string file = (fs::temp_directory_path() / ("file_dialog_" + std::to_string(::getpid()) + ".png")).string();
    std::string error;
    bool shot = false;
    // Starting at -1 makes each of the four checks fail if the step never runs, the one that
    // expects 0 included.
    int64_t listInk = -1, emptyRowsInk = -1, highlighted = -1, nameField = -1;
    desktop.WhenIdle([&] {
        const HWnd dlg = GetActiveWindow();
        const HWnd list = Item(dlg, kFileDlgList);
        SendMessage(list, LB_SETCURSEL, 2, 0);
        // The new selection has to be painted before pixels are counted.
        desktop.PumpUntilIdle();
        Rect row0, row2, cr;
        SendMessage(list, LB_GETITEMRECT, 0, reinterpret_cast<LParam>(&row0));
        SendMessage(list, LB_GETITEMRECT, 2, reinterpret_cast<LParam>(&row2));
        GetClientRect(list, &cr);
        const uint32_t white = GetSysColor(COLOR_WINDOW) & 0xFFFFFF;
        const uint32_t bgr = GetSysColor(COLOR_HIGHLIGHT);
        // System colours are 0x00BBGGRR while the pixels are compared as 0xRRGGBB, so red and blue
        // change places: 0xD77800 becomes 0x0078D7. The window colour is turned round the same way
        // below.
        const uint32_t hl = ((bgr & 0xFF) << 16) | (bgr & 0xFF00) | ((bgr >> 16) & 0xFF);
        const uint32_t w = ((white & 0xFF) << 16) | (white & 0xFF00) | ((white >> 16) & 0xFF);
        listInk = desktop.PixelsNotOfColour(list, row0, w);
        // Row 3, "b.pdf", starts at row2.bottom and is the last one. Four row heights further down
        // is where row 7 would start, well clear of any text.
        emptyRowsInk = desktop.PixelsNotOfColour(list, Rect{cr.left, row2.bottom + 4 * row2.Height(), cr.right, cr.bottom}, w);
        // Area minus the pixels of other colours leaves those in the highlight colour: a row of
        // 200 by 16 with 300 text pixels would give 3200 - 300 = 2900.
        highlighted = static_cast<int64_t>(row2.Width()) * row2.Height() - desktop.PixelsNotOfColour(list, row2, hl);
        Rect nr;
        GetClientRect(Item(dlg, kFileDlgName), &nr);
        nameField = desktop.PixelsNotOfColour(Item(dlg, kFileDlgName), nr, w);
        shot = desktop.Screenshot(dlg, file, &error);
        Key(VK_ESCAPE);
    });
    OpenFileName ofn;
    ofn.owner = owner.hwnd();
    ofn.filters = {{u"PDF(*.pdf)", u"*.pdf"}, {u"All files(*.*)", u"*.*"}};
    ofn.file = U(dir.path + "/report.pdf");
    EXPECT_FALSE(GetSaveFileName(ofn));
    ASSERT_TRUE(shot) << error;
    EXPECT_GT(listInk, 20);       // "alpha/" drawn in the first row
    EXPECT_EQ(emptyRowsInk, 0);   // nothing below the last rows
    EXPECT_GT(highlighted, 100);  // the chosen row in the highlight colour
    EXPECT_GT(nameField, 20);     // "report.pdf" in the name box
    // Setting this variable, to any value, keeps the picture for a look by eye.
    if (!std::getenv("VEXIL_KEEP_SHOTS")) fs::remove(file);
}

// The folder dialog's hook: what it hears, with the path.
struct FolderLog {
    std::vector<std::pair<uint32_t, std::u16string>> heard;
    static intptr_t Fn(void* context, HWnd, uint32_t message, std::u16string_view path) {
        // The path arrives as a view, so it is copied; the characters behind it need not last
        // beyond the call.
        static_cast<FolderLog*>(context)->heard.emplace_back(message, std::u16string(path));
        return 0;
    }
};

TEST_F(UiFileDialog, TheFolderDialogOpensOnTheInitialFolderAndTakesTypedPaths) {
    dir.Folder("Sub/deep");
    dir.Folder("Sub/bad\xFF");
    // Serves two checks: "~" in a typed path stands for the test folder, and the tree's first root
    // is that folder too.
    ScopedEnv h("HOME", dir.path);
    FolderLog log;
    BrowseInfo info;
    info.title = u"Choose the export folder";
    info.initialFolder = U(dir.path + "/Sub/deep");
    info.hook = FolderDialogHook{&FolderLog::Fn, &log};
    std::u16string shownFirst, shownAfterUp, box;
    std::vector<std::u16string> tops;
    bool okForBad = true;
    HWnd dlg;
    desktop.WhenIdle([&] {
        dlg = GetActiveWindow();
        shownFirst = GetDlgItemText(dlg, kFolderDlgPath);
        Key(VK_UP);  // the folder above "deep" in the open tree: "bad\xFF"
    });
    desktop.WhenIdle([&] {
        // The folder's name cannot be given back exactly as text, so OK has to be disabled while
        // it is selected.
        okForBad = IsWindowEnabled(GetDlgItem(dlg, IDOK));
        Key(VK_UP);  // "Sub"
    });
    desktop.WhenIdle([&] {
        shownAfterUp = GetDlgItemText(dlg, kFolderDlgPath);
        SetDlgItemText(dlg, kFolderDlgPath, U(dir.path + "/nowhere"));
        SetFocus(GetDlgItem(dlg, kFolderDlgPath));
        Key(VK_RETURN);
    });
    desktop.WhenIdle([&] {
        box = BoxText(dlg);
        Key(VK_RETURN);
    });
    desktop.WhenIdle([&] {
        // "~" becomes HOME and the closing slash goes, giving the folder followed by "/alpha". The
        // existing folder ends the dialog, where "nowhere" before it brought up a box and left it
        // open.
        SetDlgItemText(dlg, kFolderDlgPath, u"~/alpha/");
        Key(VK_RETURN);
    });
    ASSERT_TRUE(BrowseForFolder(info)) << marvane::Utf16ToUtf8(info.error);
    EXPECT_EQ(shownFirst, U(dir.path + "/Sub/deep"));
    EXPECT_FALSE(okForBad);
    EXPECT_EQ(shownAfterUp, U(dir.path + "/Sub"));
    EXPECT_NE(box.find(u"nowhere\" does not exist"), std::u16string::npos) << marvane::Utf16ToUtf8(box);
    EXPECT_EQ(info.folder, U(dir.path + "/alpha"));
    using Heard = std::pair<uint32_t, std::u16string>;
    // The folder selected at the start is told through BFFM_INITIALIZED alone, without a
    // BFFM_SELCHANGED. After that come the two moves up, the typed path that failed, the accepted
    // one under IDOK, and WM_DESTROY with an empty path.
    const std::vector<Heard> want = {
        {BFFM_INITIALIZED, U(dir.path + "/Sub/deep")},   {BFFM_SELCHANGED, U(dir.path + "/Sub/bad\uFFFD")},
        {BFFM_SELCHANGED, U(dir.path + "/Sub")},         {BFFM_VALIDATEFAILED, U(dir.path + "/nowhere")},
        {static_cast<uint32_t>(IDOK), U(dir.path + "/alpha")}, {WM_DESTROY, u""}};
    EXPECT_EQ(log.heard, want);

    // Cancel: nothing chosen; an empty initial folder is none (the first root is selected).
    std::u16string first;
    desktop.WhenIdle([&] {
        first = GetDlgItemText(GetActiveWindow(), kFolderDlgPath);
        Key(VK_ESCAPE);
    });
    EXPECT_TRUE(ShowBrowseFolderDialog(u"Folder", u"").empty());
    EXPECT_EQ(first, U(dir.path));
}

TEST_F(UiFileDialog, TheDemoPagesButtonsOpenTheDialogs) {
    const HWnd page = vexil::uidemo::BuildCommonDialogsPage([] {});
    ASSERT_TRUE(page);
    desktop.PumpUntilIdle();
    std::u16string caption;
    // Queued before the click, because the click opens a dialog that would otherwise wait with
    // nobody to close it.
    desktop.WhenIdle([&] {
        caption = GetWindowText(GetActiveWindow());
        Key(VK_ESCAPE);
    });
    // A click on "Folder..." queued as one piece: the dialog it opens is idle first.
    Rect b;
    GetWindowRect(GetDlgItem(page, 103), &b);
    InjectMouseMove(Point{b.left + 10, b.top + 8});
    InjectMouseButton(MouseButton::Left, true);
    InjectMouseButton(MouseButton::Left, false);
    // Handles the click, and with it the whole life of the dialog: the queued step reads the
    // caption and presses Escape before this returns.
    desktop.PumpUntilIdle();
    EXPECT_EQ(caption, u"Browse for Folder");
    EXPECT_EQ(GetDlgItemText(page, 110), u"(cancelled)");
    DestroyWindow(page);
}

}  // namespace ui_filedialog_test
