// The file dialog: a modal dialog of the dialog manager laid out in pixels, listing one folder
// at a time through std::filesystem. Names stay the bytes the file system gave; what shows is
// their UTF-8 reading.
#include <limits.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <unicode/uchar.h>
#include <vector>

#include "core/encodings.h"
#include "core/files.h"
#include "core/lang.h"
#include "core/strings.h"
#include "ui/controls/combobox.h"
#include "ui/controls/controls.h"
#include "ui/controls/edit.h"
#include "ui/core/input.h"
#include "ui/core/metrics.h"
#include "ui/core/queue.h"
#include "ui/core/resources.h"
#include "ui/core/window.h"
#include "ui/dialogs/commdlg.h"
#include "ui/dialogs/dialog.h"
#include "ui/dialogs/dialogimpl.h"
#include "ui/dialogs/messagebox.h"

namespace vexil::ui {

namespace dialogs {

// Whether the bytes are well-formed UTF-8 (no overlong forms, surrogates or values past
// U+10FFFF).
bool IsUtf8(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        size_t n = 0;
        uint32_t cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            // C0 and C1 are left out of the two-byte leads because they could only spell values
            // below 0x80, so two-byte forms need no range test further down.
            n = 1;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            n = 2;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            n = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        // The last continuation byte sits at i + n and must exist. E2 82 at the end of a name
        // gives i = 0, n = 2 and size 2, so the cut sequence is refused before s[i + k] could read
        // past the end.
        if (i + n >= s.size()) return false;
        for (size_t k = 1; k <= n; ++k) {
            const auto d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        // The lead byte alone does not exclude these. E0 80 80 decodes to 0, an overlong form; ED
        // A0 80 decodes to U+D800, a surrogate; F4 90 80 80 decodes to U+110000, past the last
        // code point.
        if ((n == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
            (n == 3 && (cp < 0x10000 || cp > 0x10FFFF)))
            return false;
        i += n + 1;
    }
    return true;
}

// The UTF-8 reading of a name: each byte that does not start a well-formed sequence shows as
// U+FFFD.
std::u16string ShownName(std::string_view s) {
    // A well-formed name converts in one call; the slower loop below handles names with at least
    // one bad byte.
    if (IsUtf8(s)) return marvane::Utf8ToUtf16(s.data(), s.size());
    std::u16string out;
    size_t i = 0;
    while (i < s.size()) {
        // A stray continuation byte or an impossible lead keeps length 1, fails the IsUtf8 test
        // below and so becomes one U+FFFD.
        size_t len = 1;
        const auto c = static_cast<unsigned char>(s[i]);
        if (c >= 0xC2 && c <= 0xDF) len = 2;
        else if (c >= 0xE0 && c <= 0xEF) len = 3;
        else if (c >= 0xF0 && c <= 0xF4) len = 4;
        if (c < 0x80) {
            out += static_cast<char16_t>(c);
        } else if (i + len <= s.size() && IsUtf8(s.substr(i, len))) {
            out += marvane::Utf8ToUtf16(s.data() + i, len);
        } else {
            out += u'\uFFFD';
            // Stepping one byte, not the length the lead promised, keeps good text after a cut
            // sequence. In 61 E2 82 62 the E2 and the 82 each show as U+FFFD and the final "b"
            // survives.
            len = 1;
        }
        i += len;
    }
    return out;
}

}  // namespace dialogs

namespace filedlg {
namespace {

namespace fs = std::filesystem;

// The dialog's texts.
constexpr int kTextOpen = 39300;
constexpr int kTextSaveAs = 39301;
constexpr int kTextLookIn = 39302;
constexpr int kTextFileName = 39303;
constexpr int kTextFileType = 39304;
constexpr int kTextOpenButton = 39305;
constexpr int kTextSaveButton = 39306;
constexpr int kTextHome = 39307;
constexpr int kTextRoot = 39308;
constexpr int kTextReplace = 39309;
constexpr int kTextTooLong = 39310;
constexpr int kTextCannotList = 39311;
constexpr int kTextNotUtf8 = 39312;
constexpr int kTextNoFolder = 39313;
constexpr int kTextNoFile = 39314;
constexpr int kTextUp = 39315;
constexpr int kTextAllFiles = 27016;

std::u16string Text(int id, std::u16string_view english) {
    return marvane::GetLangTextOr(id, english);
}

// ---- Names

using dialogs::IsUtf8;
std::u16string Shown(std::string_view s) {
    return dialogs::ShownName(s);
}

// Folds one UTF-16 unit to one unit, so a string keeps its length. Surrogate halves pass
// unchanged, which means characters beyond U+FFFF are compared case-sensitively, and a fold that
// would not fit one unit is dropped.
char16_t Fold(char16_t c) {
    if (c < 0x80) return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c;
    if (c >= 0xD800 && c <= 0xDFFF) return c;
    const UChar32 f = u_foldCase(c, U_FOLD_CASE_DEFAULT);
    return f <= 0xFFFF ? static_cast<char16_t>(f) : c;
}

// The common form for comparing without case: Read sorts by it, and FileNameMatches applies it to
// both the pattern and the name so that "*.TXT" finds "a.txt".
std::u16string Folded(std::u16string_view s) {
    std::u16string out(s);
    for (char16_t& c : out) c = Fold(c);
    return out;
}


// Strips spaces and tabs at both ends and nothing else; a string of blanks comes back empty, since
// the two ends meet.
std::u16string Trimmed(std::u16string_view s) {
    size_t a = 0, b = s.size();
    while (a < b && (s[a] == u' ' || s[a] == u'\t')) ++a;
    while (b > a && (s[b - 1] == u' ' || s[b - 1] == u'\t')) --b;
    return std::u16string(s.substr(a, b - a));
}

// HOME counts when it is an absolute path; an unset, empty or relative value falls through to the
// user's passwd entry, and without one to the root.
std::string HomeFolder() {
    if (const char* h = std::getenv("HOME"); h && *h == '/') return h;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return "/";
}

// ---- Places

struct Place {
    std::u16string label;
    std::string path;
};

// The user's XDG folders ($XDG_CONFIG_HOME/user-dirs.dirs), those that exist, in its order.
std::vector<std::string> XdgFolders(const std::string& home) {
    std::string config;
    if (const char* c = std::getenv("XDG_CONFIG_HOME"); c && *c == '/') config = c;
    else config = home + "/.config";
    std::vector<std::string> out;
    // If the file is missing the stream fails, the loop never runs and the list comes back empty,
    // which callers accept.
    std::ifstream in(config + "/user-dirs.dirs");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("XDG_", 0) != 0) continue;
        const size_t eq = line.find("=\"");
        // The eq + 3 minimum keeps the opening quote from being taken for the closing one: in
        // XDG_X=" the last character is a quote, but the line is one character too short.
        if (eq == std::string::npos || line.size() < eq + 3 || line.back() != '"') continue;
        // For XDG_MUSIC_DIR="$HOME/Music", eq is 13 and the line has 27 characters, so 11 are
        // taken from position 15: $HOME/Music without its quotes.
        std::string value = line.substr(eq + 2, line.size() - eq - 3);
        if (value.rfind("$HOME", 0) == 0) value = home + value.substr(5);
        if (value.empty() || value[0] != '/') continue;
        while (value.size() > 1 && value.back() == '/') value.pop_back();
        std::error_code ec;
        // Trailing slashes are gone by now, so an entry set to "$HOME/" equals the home folder and
        // is skipped; Places lists home itself. The error code overload makes an unreadable path
        // count as no folder instead of throwing.
        if (value == home || !fs::is_directory(value, ec)) continue;
        if (std::find(out.begin(), out.end(), value) == out.end()) out.push_back(value);
    }
    return out;
}

// The order matters: Run adds the labels to an unsorted list box in this order, and Command uses
// the selected row as an index into the same vector.
std::vector<Place> Places() {
    const std::string home = HomeFolder();
    std::vector<Place> out;
    out.push_back({Text(kTextHome, u"Home"), home});
    for (const std::string& f : XdgFolders(home))
        out.push_back({Shown(fs::path(f).filename().native()), f});
    out.push_back({Text(kTextRoot, u"File System"), "/"});
    return out;
}

// ---- The dialog

struct Entry {
    std::string name;  // the bytes on disk
    std::u16string shown;
    std::u16string key;  // folded, for the order
    bool folder = false;
    // False for a name whose bytes have no exact UTF-16 form. It is still listed, but Choose
    // refuses it, because the result is handed back as UTF-16 and could not lead to the same file.
    bool utf8 = true;
};

// The state of one run of the dialog. It lives on Run's stack and reaches DialogProc as its
// context pointer, so it must outlive the window; RunModal destroys the window before it returns.
// The list box stores indexes into `entries`, so the two are replaced together, by Open or
// Refilter calling Read and then Fill.
struct FileDialog {
    // Borrowed from the caller. Ok writes the chosen path into it before the dialog ends.
    OpenFileName* ofn = nullptr;
    bool save = false;
    HWnd dlg;
    std::vector<Place> places;
    std::vector<FileFilter> filters;
    std::u16string typedPatterns;  // a wildcard name typed in the name box, in place of the filter
    std::string folder;            // the folder shown
    std::vector<Entry> entries;    // as listed

    HWnd Item(int32_t id) const { return GetDlgItem(dlg, static_cast<uintptr_t>(id)); }

    // Without a hook the answer is 0. The answer matters for CDN_FILEOK, where non-zero keeps the
    // dialog open; the other notifications ignore it.
    intptr_t Hook(uint32_t code) {
        if (!ofn->hook.fn) return 0;
        return ofn->hook.fn(ofn->hook.context, dlg, code, *ofn);
    }

    void Warn(const std::u16string& text) {
        MessageBox(dlg, text, GetWindowText(dlg), MB_OK | MB_ICONWARNING);
    }

    std::u16string Patterns() const {
        // A typed wildcard wins over the type box until another type is picked, also while moving
        // between folders.
        if (!typedPatterns.empty()) return typedPatterns;
        const LResult sel = SendDlgItemMessage(dlg, kFileDlgType, CB_GETCURSEL, 0, 0);
        // The combo box is filled unsorted from `filters`, so its row is the index. No selection
        // gives a negative value and falls through to "*".
        if (sel >= 0 && static_cast<size_t>(sel) < filters.size())
            return filters[static_cast<size_t>(sel)].patterns;
        return u"*";
    }

    // Reads the folder; false (nothing changed) when it cannot be read.
    bool Read(const std::string& path, std::vector<Entry>& out) const {
        std::error_code ec;
        fs::directory_iterator it(path, fs::directory_options::skip_permission_denied, ec);
        if (ec) return false;
        // Taken once for the whole listing, so a caller must have set typedPatterns or the type
        // box before it calls Read.
        const std::u16string patterns = Patterns();
        for (const fs::directory_iterator end; it != end; it.increment(ec)) {
            if (ec) return false;
            Entry e;
            e.name = it->path().filename().native();
            if (e.name.empty() || e.name[0] == '.') continue;  // hidden
            // An error of its own, so one broken entry does not fail the listing: a dangling link
            // just counts as a file. A link to a folder counts as a folder, since is_directory
            // follows links.
            std::error_code tec;
            e.folder = it->is_directory(tec);
            e.utf8 = IsUtf8(e.name);
            e.shown = Shown(e.name);
            // Folders skip the pattern test; otherwise a filter such as "*.txt" would hide the way
            // to other folders.
            if (!e.folder && !FileNameMatches(e.shown, patterns)) continue;
            e.key = Folded(e.shown);
            out.push_back(std::move(e));
        }
        // Folders come first, then the folded names. The raw bytes settle ties, so "Readme" and
        // "readme" keep one fixed order from one listing to the next.
        std::sort(out.begin(), out.end(), [](const Entry& a, const Entry& b) {
            if (a.folder != b.folder) return a.folder;
            if (a.key != b.key) return a.key < b.key;
            return a.name < b.name;
        });
        return true;
    }

    void Fill() {
        const HWnd list = Item(kFileDlgList);
        // Drawing is off while the rows are replaced, so a long folder does not repaint row by
        // row; the list is invalidated once at the end.
        SendMessage(list, WM_SETREDRAW, 0, 0);
        SendMessage(list, LB_RESETCONTENT, 0, 0);
        for (size_t i = 0; i < entries.size(); ++i) {
            const std::u16string text = entries[i].folder ? entries[i].shown + u"/" : entries[i].shown;
            const LResult at = SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LParam>(text.c_str()));
            // Each row carries its index in `entries`. Selected goes by this number and not by the
            // row or its text, which has a slash added for folders.
            SendMessage(list, LB_SETITEMDATA, static_cast<WParam>(at), static_cast<LParam>(i));
        }
        SendMessage(list, WM_SETREDRAW, 1, 0);
        InvalidateRect(list, nullptr, true);
    }

    // Shows a folder; false (with a message, the folder shown before kept) when it cannot be
    // read.
    bool Open(const std::string& path, bool tell = true) {
        // Read fills a local list, so a failure leaves the folder, its entries and the controls as
        // they were.
        std::vector<Entry> read;
        if (!Read(path, read)) {
            Warn(marvane::StringFormat(Text(kTextCannotList, u"The folder \"%s\" cannot be opened."),
                                       Shown(path).c_str()));
            return false;
        }
        folder = path;
        entries = std::move(read);
        SetDlgItemText(dlg, kFileDlgPath, Shown(folder));
        Fill();
        EnableWindow(Item(kFileDlgUp), folder != "/");
        // Run passes false for the first folder, so the hook hears CDN_INITDONE before any folder
        // change.
        if (tell) Hook(CDN_FOLDERCHANGE);
        return true;
    }

    // Lists the same folder again after the patterns changed. The old list stays if that fails,
    // with no message, and the hook is not told.
    void Refilter() {
        std::vector<Entry> read;
        if (Read(folder, read)) {
            entries = std::move(read);
            Fill();
        }
    }

    // Null when no row is selected. The pointer goes into `entries` and is good until Open or
    // Refilter replaces them.
    const Entry* Selected() const {
        const LResult sel = SendDlgItemMessage(dlg, kFileDlgList, LB_GETCURSEL, 0, 0);
        if (sel < 0) return nullptr;
        const auto i = static_cast<size_t>(SendDlgItemMessage(dlg, kFileDlgList, LB_GETITEMDATA,
                                                              static_cast<WParam>(sel), 0));
        return i < entries.size() ? &entries[i] : nullptr;
    }

    // The root already ends in a slash, so it gets no second one: "/" and "etc" give "/etc",
    // "/usr" and "lib" give "/usr/lib".
    std::string Child(const std::string& name) const {
        return folder == "/" ? "/" + name : folder + "/" + name;
    }

    // A typed path: "~" for the home folder, relative ones under the folder shown.
    std::string Resolve(const std::u16string& typed) const {
        std::string s = marvane::Utf16ToUtf8(typed);
        // "~/docs" becomes the home folder plus "/docs". "~name" is not expanded and is taken as
        // an ordinary name under the folder shown.
        if (s == "~" || s.rfind("~/", 0) == 0) s = HomeFolder() + s.substr(1);
        if (s.empty() || s[0] != '/') s = Child(s);
        return s;
    }

    bool TooLong(const std::string& path) {
        // PATH_MAX counts the closing NUL, hence the limit of one less in the message. The size is
        // in UTF-8 bytes, so a name with accents reaches it with fewer characters. The message is
        // given here; callers just return.
        if (path.size() < PATH_MAX) return false;
        Warn(marvane::StringFormat(
            Text(kTextTooLong, u"The path is too long: a path may have at most %d bytes."),
            static_cast<int>(PATH_MAX - 1)));
        return true;
    }

    void OpenTyped(const std::u16string& typed) {
        const std::string path = Resolve(typed);
        if (TooLong(path)) return;
        std::error_code ec;
        if (!fs::is_directory(path, ec)) {
            Warn(marvane::StringFormat(Text(kTextNoFolder, u"The folder \"%s\" does not exist."),
                                       Shown(path).c_str()));
            return;
        }
        Open(Normal(path));
    }

    static std::string Normal(const std::string& path) {
        // Works on the text without touching the disk: "/a/b/../c/" becomes "/a/c/" and then
        // "/a/c". The root keeps its slash because the loop stops at one character.
        std::string s = fs::path(path).lexically_normal().native();
        while (s.size() > 1 && s.back() == '/') s.pop_back();
        return s;
    }

    void Choose(const Entry& e) {
        // Tested before the folder case, so a folder with such a name is not entered either.
        if (!e.utf8) {
            Warn(Text(kTextNotUtf8, u"This name is not valid UTF-8 text and cannot be chosen; rename it first."));
            return;
        }
        if (e.folder) {
            // Open replaces `entries`, where `e` lives, so `e` must not be used after this call.
            // Child has built its own string by then.
            Open(Child(e.name));
            SetDlgItemText(dlg, kFileDlgName, u"");
            return;
        }
        SetDlgItemText(dlg, kFileDlgName, e.shown);
        // A chosen file goes through the name box and Ok, so it meets the same length, folder,
        // existence and overwrite checks as a typed one.
        Ok();
    }

    void Ok() {
        // Enter in the path box also arrives as IDOK. The focus tells it apart, and the dialog
        // then moves to the typed folder instead of accepting a file.
        if (GetFocus() == Item(kFileDlgPath)) {
            OpenTyped(Trimmed(GetDlgItemText(dlg, kFileDlgPath)));
            return;
        }
        std::u16string name = Trimmed(GetDlgItemText(dlg, kFileDlgName));
        if (name.empty()) {
            // With an empty name box the button acts on the selected row, entering a folder or
            // accepting a file; with no selection it does nothing.
            if (const Entry* e = Selected()) Choose(*e);
            return;
        }
        // A name with a wildcard is a filter, not a file. It may hold several patterns, as in
        // "*.txt;*.md", and the dialog stays open.
        if (name.find_first_of(u"*?") != std::u16string::npos) {
            typedPatterns = name;
            Refilter();
            return;
        }
        std::string path = Resolve(name);
        if (TooLong(path)) return;
        std::error_code ec;
        // Naming a folder moves there, when saving too, and the name box is emptied so that the
        // next press does not look for the same name inside it.
        if (fs::is_directory(path, ec)) {
            Open(Normal(path));
            SetDlgItemText(dlg, kFileDlgName, u"");
            return;
        }
        // Unlike Normal this keeps a trailing slash. "x/" that names no folder then has the parent
        // ".../x" and is refused below as a missing folder.
        path = fs::path(path).lexically_normal().native();
        // "notes" with the extension "txt" becomes "notes.txt", while "notes.md" and "v1.2" stay,
        // as both already have one. A leading dot does not count, so ".profile" becomes
        // ".profile.txt".
        if (save && !ofn->defaultExt.empty() && !fs::path(path).has_extension())
            path += "." + marvane::Utf16ToUtf8(ofn->defaultExt);
        // Measured again because the added extension can push the path over the limit.
        if (TooLong(path)) return;
        const std::string parent = fs::path(path).parent_path().native();
        if (!fs::is_directory(parent.empty() ? "/" : parent, ec)) {
            Warn(marvane::StringFormat(Text(kTextNoFolder, u"The folder \"%s\" does not exist."),
                                       Shown(parent).c_str()));
            return;
        }
        // Asked after the extension was added, so the question about replacing concerns the path
        // that is returned.
        const bool exists = fs::exists(path, ec);
        // Without OFN_FILEMUSTEXIST a missing file is accepted for opening, and the caller has to
        // cope with it.
        if (!save && (ofn->flags & OFN_FILEMUSTEXIST) && !exists) {
            Warn(marvane::StringFormat(Text(kTextNoFile, u"The file \"%s\" does not exist."),
                                       Shown(path).c_str()));
            return;
        }
        if (save && (ofn->flags & OFN_OVERWRITEPROMPT) && exists) {
            const std::u16string q = marvane::StringFormat(
                Text(kTextReplace, u"\"%s\" already exists. Do you want to replace it?"),
                Shown(fs::path(path).filename().native()).c_str());
            // No is the default button, so pressing Enter once more does not agree to overwrite.
            if (MessageBox(dlg, q, GetWindowText(dlg), MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) != IDYES)
                return;
        }
        // The hook reads the choice from the structure, so it is stored before the call and put
        // back if the hook refuses; a refused or later cancelled dialog then leaves the caller's
        // values in place.
        const std::u16string before = ofn->file, beforeTitle = ofn->fileTitle;
        ofn->file = marvane::Utf8ToUtf16(path);
        ofn->fileTitle = marvane::Utf8ToUtf16(fs::path(path).filename().native());
        if (Hook(CDN_FILEOK) != 0) {
            ofn->file = before;
            ofn->fileTitle = beforeTitle;
            return;
        }
        const LResult sel = SendDlgItemMessage(dlg, kFileDlgType, CB_GETCURSEL, 0, 0);
        // The structure counts filters from 1 while the combo box counts from 0. It is written
        // once the choice is accepted, so cancelling keeps the old index.
        if (sel >= 0) ofn->filterIndex = static_cast<uint32_t>(sel) + 1;
        EndDialog(dlg, IDOK);
    }

    void Command(int32_t id, uint32_t code) {
        switch (id) {
            case IDOK:
                Ok();
                break;
            case IDCANCEL:
                EndDialog(dlg, IDCANCEL);
                break;
            case kFileDlgUp:
                if (folder != "/") {
                    // Up goes from "/home/u" to "/home" and then to "/", where Open disables the
                    // button.
                    const std::string parent = fs::path(folder).parent_path().native();
                    Open(parent.empty() ? "/" : parent);
                }
                break;
            case kFileDlgPlaces:
                if (code == LBN_SELCHANGE) {
                    const LResult sel = SendDlgItemMessage(dlg, kFileDlgPlaces, LB_GETCURSEL, 0, 0);
                    if (sel >= 0 && static_cast<size_t>(sel) < places.size())
                        Open(places[static_cast<size_t>(sel)].path);
                }
                break;
            case kFileDlgList:
                if (code == LBN_SELCHANGE) {
                    // Selecting a folder or a name that is not UTF-8 leaves the name box alone, so
                    // a typed name survives browsing. The hook is told of the selection either
                    // way.
                    if (const Entry* e = Selected(); e && !e->folder && e->utf8)
                        SetDlgItemText(dlg, kFileDlgName, e->shown);
                    Hook(CDN_SELCHANGE);
                } else if (code == LBN_DBLCLK) {
                    if (const Entry* e = Selected()) Choose(*e);
                }
                break;
            case kFileDlgType:
                if (code == CBN_SELCHANGE) {
                    // The typed wildcard has to go first: Patterns prefers it, and Refilter would
                    // otherwise list by it again and ignore the new type.
                    typedPatterns.clear();
                    Refilter();
                    Hook(CDN_TYPECHANGE);
                }
                break;
            default:
                break;
        }
    }
};

intptr_t DialogProc(void* self, HWnd dlg, uint32_t message, WParam wParam, LParam) {
    auto* d = static_cast<FileDialog*>(self);
    switch (message) {
        case WM_INITDIALOG:
            return 0;  // the focus is given by the caller
        case WM_COMMAND:
            d->Command(static_cast<int32_t>(LoWord(wParam)), HiWord(wParam));
            return 1;
        case WM_DESTROY:
            // The hook gets the window message itself as its code, its last chance to use the
            // dialog's window.
            d->Hook(WM_DESTROY);
            return 0;
        default:
            return 0;
    }
}

using dialogs::MakeChild;

// Prepares the state, builds the controls, lists the first folder and runs the modal loop. False
// with an empty `error` means the user cancelled; when the dialog could not be shown, `error` says
// why.
bool Run(OpenFileName& ofn, bool save) {
    ofn.error.clear();
    FileDialog d;
    d.ofn = &ofn;
    d.save = save;
    d.filters = ofn.filters;
    // The caller's filter list comes first, then the text form, then one entry for all files. The
    // list is therefore never empty, which the choice of the first filter below relies on.
    if (d.filters.empty()) d.filters = ParseFileFilterText(ofn.filterText);
    if (d.filters.empty()) d.filters.push_back({Text(kTextAllFiles, u"All files") + u"(*.*)", u"*"});
    d.places = Places();

    // Where it starts: the initial folder, else the folder of the initial path, else the
    // working folder; a name that is not there shows in the name box.
    std::string start;
    std::u16string name;
    {
        const std::string file = marvane::Utf16ToUtf8(ofn.file);
        const size_t slash = file.rfind('/');
        // "/home/u/a.txt" starts in "/home/u" with the name "a.txt". For "/a.txt" the part before
        // the slash is empty, so the root is set by hand; a bare "a.txt" gives no folder.
        std::string dir = slash == std::string::npos ? std::string() : file.substr(0, slash);
        if (slash == 0) dir = "/";
        name = CleanFileName(marvane::Utf8ToUtf16(slash == std::string::npos ? file : file.substr(slash + 1)));
        std::error_code ec;
        if (!ofn.initialDir.empty()) start = marvane::Utf16ToUtf8(ofn.initialDir);
        else if (!dir.empty()) start = dir;
        // A relative or missing start folder is replaced by the working folder, and by the home
        // folder if even that cannot be read, for instance because it was deleted.
        if (start.empty() || start[0] != '/' || !fs::is_directory(start, ec)) {
            const fs::path cwd = fs::current_path(ec);
            start = ec ? HomeFolder() : cwd.native();
        }
        start = FileDialog::Normal(start);
    }

    // Checked before any window exists, so there is nothing to destroy on this way out.
    if (dialogs::NoDisplayForModal()) {
        ofn.error = u"The file dialog needs a display.";
        return false;
    }
    HWnd top;
    const std::u16string caption = !ofn.title.empty() ? ofn.title
                : save           ? Text(kTextSaveAs, u"Save As")
                                 : Text(kTextOpen, u"Open");
    const HWnd dlg = dialogs::MakeCommonDialog(caption, ofn.owner, DialogProcedure{&DialogProc, &d}, &top, &ofn.error);
    if (!dlg) return false;
    d.dlg = dlg;
    const HFont font = dialogs::DialogFont(dlg);

    // The layout: a row for the path, the places and the list side by side, the name and the
    // type with their buttons.
    constexpr int32_t m = 10, labelW = 100, rowH = 24, buttonW = 96, placesW = 150;
    constexpr int32_t clientW = 720, listH = 300;
    // With these sizes the fields start at 116 and the buttons at 614, which leaves the edits 492
    // pixels. Downwards the list starts at 42, the name row at 352 and the type row at 384, for a
    // client height of 418.
    const int32_t fieldX = m + labelW + 6;
    const int32_t buttonX = clientW - m - buttonW;
    // The controls are made in tab order, so moving one of these calls changes how Tab walks
    // through the dialog.
    MakeChild(dlg, WC_STATIC, Text(kTextLookIn, u"Look &in:"), SS_LEFT, Rect::FromSize(m, m + 4, labelW, 18),
              IDC_STATIC, font);
    const HWnd path = MakeChild(dlg, WC_EDIT, u"", ES_AUTOHSCROLL | WS_TABSTOP | WS_GROUP,
                                Rect::FromSize(fieldX, m, buttonX - 6 - fieldX, rowH), kFileDlgPath,
                                font, WS_EX_CLIENTEDGE);
    // Zero lifts the edit's own limit; TooLong measures the path later, in bytes, which a limit in
    // characters could not do.
    SendMessage(path, EM_LIMITTEXT, 0, 0);
    MakeChild(dlg, WC_BUTTON, Text(kTextUp, u"&Up"), BS_PUSHBUTTON | WS_TABSTOP,
              Rect::FromSize(buttonX, m, buttonW, rowH), kFileDlgUp, font);
    const int32_t listY = m + rowH + 8;
    const HWnd placeList = MakeChild(dlg, WC_LISTBOX, u"",
                                     LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_TABSTOP,
                                     Rect::FromSize(m, listY, placesW, listH), kFileDlgPlaces, font,
                                     WS_EX_CLIENTEDGE);
    for (const Place& p : d.places)
        SendMessage(placeList, LB_ADDSTRING, 0, reinterpret_cast<LParam>(p.label.c_str()));
    MakeChild(dlg, WC_LISTBOX, u"", LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_TABSTOP,
              Rect::FromSize(m + placesW + 8, listY, clientW - 2 * m - placesW - 8, listH), kFileDlgList,
              font, WS_EX_CLIENTEDGE);
    const int32_t nameY = listY + listH + 10;
    MakeChild(dlg, WC_STATIC, Text(kTextFileName, u"File &name:"), SS_LEFT,
              Rect::FromSize(m, nameY + 4, labelW, 18), IDC_STATIC, font);
    const HWnd nameEdit = MakeChild(dlg, WC_EDIT, name, ES_AUTOHSCROLL | WS_TABSTOP | WS_GROUP,
                                    Rect::FromSize(fieldX, nameY, buttonX - 6 - fieldX, rowH),
                                    kFileDlgName, font, WS_EX_CLIENTEDGE);
    SendMessage(nameEdit, EM_LIMITTEXT, 0, 0);
    MakeChild(dlg, WC_BUTTON, save ? Text(kTextSaveButton, u"&Save") : Text(kTextOpenButton, u"&Open"),
              BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, Rect::FromSize(buttonX, nameY, buttonW, rowH), IDOK,
              font);
    const int32_t typeY = nameY + rowH + 8;
    MakeChild(dlg, WC_STATIC, Text(kTextFileType, u"Files of &type:"), SS_LEFT,
              Rect::FromSize(m, typeY + 4, labelW, 18), IDC_STATIC, font);
    // The height of 200 takes in the dropped list; the closed box fills just the row.
    const HWnd type = MakeChild(dlg, WC_COMBOBOX, u"", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP | WS_GROUP,
                                Rect::FromSize(fieldX, typeY, buttonX - 6 - fieldX, 200), kFileDlgType, font);
    for (const FileFilter& f : d.filters)
        SendMessage(type, CB_ADDSTRING, 0, reinterpret_cast<LParam>(f.description.c_str()));
    // Filters count from 1, and 0 or a number past the end falls back to the first: with two
    // filters, 2 selects row 1 and 3 selects row 0. The selection must be made before the first
    // Open, whose listing reads it.
    const uint32_t index = ofn.filterIndex >= 1 && ofn.filterIndex <= d.filters.size() ? ofn.filterIndex : 1;
    SendMessage(type, CB_SETCURSEL, index - 1, 0);
    MakeChild(dlg, WC_BUTTON, Text(39001, u"Cancel"), BS_PUSHBUTTON | WS_TABSTOP,
              Rect::FromSize(buttonX, typeY, buttonW, rowH), static_cast<int32_t>(IDCANCEL), font);
    SendMessage(dlg, DM_SETDEFID, static_cast<WParam>(IDOK), 0);
    const int32_t clientH = typeY + rowH + m;

    dialogs::SetDialogClientSize(dlg, clientW, clientH);
    // Centred in the work area; a hook may place it elsewhere.
    MonitorInfo mi;
    GetMonitorInfo(top ? MonitorFromWindow(top, MONITOR_DEFAULTTONEAREST)
                       : MonitorFromPoint(Point{0, 0}, MONITOR_DEFAULTTOPRIMARY),
                   &mi);
    Rect wr;
    GetWindowRect(dlg, &wr);
    // The offset is half the space left over. A window of 740 by 450 in a work area of 1920 by
    // 1040 at the origin lands at 590, 295.
    SetWindowPos(dlg, HWnd{}, mi.work.left + (mi.work.Width() - wr.Width()) / 2,
                 mi.work.top + (mi.work.Height() - wr.Height()) / 2, 0, 0,
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOSIZE);

    // Needs the controls and the chosen filter in place. Each folder that cannot be read brings
    // its own message before the next one is tried, ending with the root.
    if (!d.Open(start, false) && !d.Open(HomeFolder(), false)) d.Open("/", false);
    // The suggested name is fully selected, so typing replaces it.
    SendMessage(nameEdit, EM_SETSEL, 0, -1);
    // Sent when the dialog has its size, position and first listing, so a hook can move it or read
    // its controls before it is shown.
    d.Hook(CDN_INITDONE);
    const intptr_t result = dialogs::RunModal(dlg, top, 0, nameEdit);
    return result == IDOK;
}

// Answers 0 to every code, so it never refuses a chosen file.
intptr_t CentreHook(void*, HWnd dialog, uint32_t code, OpenFileName&) {
    if (code == CDN_INITDONE) CenterDialogOverOwner(dialog);
    return 0;
}

}  // namespace
}  // namespace filedlg

// Takes description and pattern in turn, each ended by a NUL or a tab: "Text", NUL, "*.txt", NUL,
// NUL gives one filter. An empty part ends the list even if more text follows.
std::vector<FileFilter> ParseFileFilterText(std::u16string_view text) {
    std::vector<std::u16string> parts;
    std::u16string cur;
    for (char16_t c : text) {
        if (c == u'\0' || c == u'\t') {
            if (cur.empty()) break;  // the double NUL ends the list
            parts.push_back(std::move(cur));
            // A moved-from string may hold anything, so it is emptied before the next part is
            // gathered.
            cur.clear();
        } else {
            cur += c;
        }
    }
    // Text without a closing separator still counts, so "Text", tab, "*.txt" works as well.
    if (!cur.empty()) parts.push_back(std::move(cur));
    std::vector<FileFilter> out;
    // A description without a pattern at the end is dropped.
    for (size_t i = 0; i + 1 < parts.size(); i += 2) out.push_back({parts[i], parts[i + 1]});
    return out;
}

bool FileNameMatches(std::u16string_view name, std::u16string_view patterns) {
    size_t start = 0;
    // The end is included so that an empty pattern list makes one pass and matches nothing. After
    // the last pattern, start is one past the size and the loop stops.
    while (start <= patterns.size()) {
        size_t end = patterns.find(u';', start);
        if (end == std::u16string_view::npos) end = patterns.size();
        // Blanks around a pattern do not count, so "*.txt; *.md" works, and an empty piece from a
        // doubled semicolon is skipped.
        const std::u16string p = filedlg::Trimmed(patterns.substr(start, end - start));
        if (!p.empty() && marvane::MatchWildcard(filedlg::Folded(p), filedlg::Folded(name))) return true;
        start = end + 1;
    }
    return false;
}

// Drops control characters and those that Windows forbids in file names, the slash included,
// without putting anything in their place: "a:b?.txt" becomes "ab.txt". The result can be empty.
std::u16string CleanFileName(std::u16string_view name) {
    std::u16string out;
    out.reserve(name.size());
    for (char16_t c : name) {
        if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0)) continue;
        if (std::u16string_view(u"\\/:*?\"<>|").find(c) != std::u16string_view::npos) continue;
        out += c;
    }
    return out;
}

// "/a/b.txt" gives "/a" and "b.txt", "/b" gives "/" and "b", and a bare "b" gives an empty folder.
// Only the name is cleaned. `path` must not be a view of `folder`, which is emptied before the
// parts are copied.
void SplitInitialPath(std::u16string_view path, std::u16string& folder, std::u16string& name) {
    const size_t slash = path.rfind(u'/');
    folder.clear();
    if (slash != std::u16string_view::npos) folder = path.substr(0, slash == 0 ? 1 : slash);
    name = CleanFileName(slash == std::u16string_view::npos ? path : path.substr(slash + 1));
}

bool GetOpenFileName(OpenFileName& ofn) {
    return filedlg::Run(ofn, false);
}

bool GetSaveFileName(OpenFileName& ofn) {
    return filedlg::Run(ofn, true);
}

void CenterDialogOverOwner(HWnd dialog) {
    const HWnd owner = GetWindow(dialog, GW_OWNER);
    MonitorInfo mi;
    GetMonitorInfo(owner ? MonitorFromWindow(owner, MONITOR_DEFAULTTONEAREST)
                         : MonitorFromWindow(dialog, MONITOR_DEFAULTTONEAREST),
                   &mi);
    Rect over = mi.work;
    // A hidden owner's place would mean nothing to the user, so the work area stays the reference.
    if (owner && IsWindowVisible(owner)) GetWindowRect(owner, &over);
    Rect r;
    GetWindowRect(dialog, &r);
    int32_t x = over.left + (over.Width() - r.Width()) / 2;
    int32_t y = over.top + (over.Height() - r.Height()) / 2;
    // Keeps the dialog in the work area. Over an owner at 1700, 300 wide, a dialog of 740 would
    // start at 1480; on a screen of 1920 it is held at 1180. The left and top limits are applied
    // last, so a dialog larger than the screen still shows its caption.
    x = std::max(mi.work.left, std::min(x, mi.work.right - r.Width()));
    y = std::max(mi.work.top, std::min(y, mi.work.bottom - r.Height()));
    SetWindowPos(dialog, HWnd{}, x, y, 0, 0, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOSIZE);
}

// Returns an empty string both when the user cancels and when the dialog cannot be shown;
// `fileTitle` is then left as it was.
std::u16string ShowFileDialog(std::u16string_view typeText, std::u16string_view ext,
                              std::u16string_view initialPath, std::u16string* fileTitle,
                              bool open, bool overwritePrompt) {
    OpenFileName ofn;
    const std::u16string e(ext);
    // `ext` comes without its dot: "txt" gives the pattern "*.txt" and adds "(*.txt)" to the
    // description.
    ofn.filters.push_back({std::u16string(typeText) + u"(*." + e + u")", u"*." + e});
    ofn.filters.push_back({filedlg::Text(filedlg::kTextAllFiles, u"All files") + u"(*.*)", u"*.*"});
    // The folder part as it stands, the name part cleaned.
    std::u16string dir, name;
    SplitInitialPath(initialPath, dir, name);
    // Run splits this again at the last slash. A folder alone therefore needs a slash at its end,
    // or its last part would turn up as the file name, and the root gets no second slash before a
    // name.
    ofn.file = dir.empty() ? name : name.empty() ? dir + u"/" : (dir == u"/" ? dir + name : dir + u"/" + name);
    ofn.flags = OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_EXPLORER | OFN_ENABLEHOOK | OFN_ENABLESIZING |
                (overwritePrompt ? OFN_OVERWRITEPROMPT : 0);
    ofn.hook = FileDialogHook{&filedlg::CentreHook, nullptr};
    const bool ok = open ? GetOpenFileName(ofn) : GetSaveFileName(ofn);
    if (!ok) return std::u16string();
    if (fileTitle) *fileTitle = ofn.fileTitle;
    return ofn.file;
}

std::u16string ShowOpenFileDialog(std::u16string_view typeText, std::u16string_view ext,
                                  std::u16string_view initialPath) {
    return ShowFileDialog(typeText, ext, initialPath, nullptr, true, false);
}

std::u16string ShowSaveFileDialog(std::u16string_view typeText, std::u16string_view ext,
                                  std::u16string_view initialPath) {
    return ShowFileDialog(typeText, ext, initialPath, nullptr, false, true);
}

}  // namespace vexil::ui
