// The folder dialog: a modal dialog of the dialog manager whose tree view reads each folder as it
// is opened.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "core/encodings.h"
#include "core/lang.h"
#include "core/strings.h"
#include "ui/controls/commoncontrols.h"
#include "ui/controls/controls.h"
#include "ui/controls/edit.h"
#include "ui/controls/tooltip.h"
#include "ui/core/input.h"
#include "ui/core/queue.h"
#include "ui/core/resources.h"
#include "ui/core/window.h"
#include "ui/dialogs/commdlg.h"
#include "ui/dialogs/dialog.h"
#include "ui/dialogs/dialogimpl.h"
#include "ui/dialogs/messagebox.h"

namespace vexil::ui {

namespace folderdlg {
namespace {

namespace fs = std::filesystem;

// Lets the user pick a folder in a modal window and answers through a BrowseInfo. Run makes the
// window and its controls, inserts the root items, selects a starting folder, reports
// BFFM_INITIALIZED to the caller's hook and then enters the modal loop, where DialogProc hands
// messages to the FolderDialog. The nodes table ties tree items to file system paths: an item
// carries an index into it, and ReadChildren extends it when a folder is opened or when SelectPath
// walks down to one. Ok settles on one path, lets the hook refuse it, and only then writes the
// answer.
constexpr int kTextCaption = 39340;
constexpr int kTextHome = 39307;
constexpr int kTextRoot = 39308;
constexpr int kTextNoFolder = 39313;
constexpr int kTextNotUtf8 = 39312;

std::u16string Text(int id, std::u16string_view english) {
    return marvane::GetLangTextOr(id, english);
}

struct Node {
    // Kept in the file system's own bytes, because the text shown for an item need not convert
    // back to the same name.
    std::string path;
    bool utf8 = true;
    bool read = false;  // its children are in the tree
};

struct FolderDialog {
    // Borrowed from the caller of Run and dereferenced without a check, so it must be set before
    // any message reaches this object.
    BrowseInfo* info = nullptr;
    HWnd dlg, tree;
    // Entries are appended and never erased, so an index stays good for the life of the dialog. A
    // pointer or reference into the vector does not: the next Insert may move the storage.
    std::vector<Node> nodes;  // an item's lParam is its index here
    bool started = false;     // the hook hears nothing before BFFM_INITIALIZED

    // Returns 0 when there is no hook to ask, which Ok takes as consent. The selection made while
    // Run sets up the tree is swallowed here, so BFFM_INITIALIZED is the first message a hook
    // sees.
    intptr_t Hook(uint32_t message, std::u16string_view path) {
        if (!info->hook.fn || (!started && message != BFFM_INITIALIZED)) return 0;
        // Set before the call, so that messages raised while the hook is still handling
        // BFFM_INITIALIZED are passed on too.
        started = true;
        return info->hook.fn(info->hook.context, dlg, message, path);
    }

    void Warn(const std::u16string& text) {
        MessageBox(dlg, text, GetWindowText(dlg), MB_OK | MB_ICONWARNING);
    }

    HTreeItem Insert(HTreeItem parent, const std::u16string& label, const std::string& path, bool utf8) {
        // The node goes in before the item, so that its index, size() - 1, is ready to be stored
        // in lParam.
        nodes.push_back(Node{path, utf8, false});
        TvInsertStruct ins;
        ins.parent = parent;
        ins.insertAfter = TVI_LAST;
        ins.item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_CHILDREN;
        std::u16string text = label;
        ins.item.text = text.data();
        // Claims children without looking at the disk, which gives every new item an expand
        // button. ReadChildren takes the claim back if the folder turns out to have none to show.
        ins.item.children = 1;
        ins.item.lParam = static_cast<LParam>(nodes.size() - 1);
        return HTreeItem{static_cast<uint64_t>(SendMessage(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LParam>(&ins)))};
    }

    LParam Param(HTreeItem item) const {
        TvItem it;
        it.mask = TVIF_PARAM | TVIF_HANDLE;
        it.item = item;
        SendMessage(tree, TVM_GETITEMW, 0, reinterpret_cast<LParam>(&it));
        return it.lParam;
    }

    // Gives null for an empty item or an index out of range. Use the pointer before the next
    // Insert, which can invalidate it.
    const Node* NodeOf(HTreeItem item) const {
        if (!item) return nullptr;
        const auto i = static_cast<size_t>(Param(item));
        return i < nodes.size() ? &nodes[i] : nullptr;
    }

    // Puts the folders of an item under it, ordered ignoring case; hidden ones left out.
    void ReadChildren(HTreeItem item) {
        const auto index = static_cast<size_t>(Param(item));
        if (index >= nodes.size() || nodes[index].read) return;
        // Marked before the disk is read, so each folder is read at most once, even if reading
        // fails; folders created later do not appear under it.
        nodes[index].read = true;
        // A copy, not a reference: the Insert calls below grow nodes and would leave a reference
        // dangling.
        const std::string path = nodes[index].path;
        struct Child {
            std::string name;
            std::u16string shown, key;
        };
        std::vector<Child> children;
        std::error_code ec;
        // With an error code instead of exceptions, a folder that cannot be opened skips the loop
        // and ends up shown as one without children. An error midway keeps the children found so
        // far.
        fs::directory_iterator it(path, fs::directory_options::skip_permission_denied, ec);
        for (const fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
            std::error_code tec;
            const std::string name = it->path().filename().native();
            // is_directory follows symbolic links, so a link to a folder is listed, while a broken
            // link is passed over.
            if (name.empty() || name[0] == '.' || !it->is_directory(tec)) continue;
            Child c{name, dialogs::ShownName(name), {}};
            // The sort key folds A to Z only; other letters keep their code unit order.
            c.key = c.shown;
            for (char16_t& ch : c.key)
                if (ch >= u'A' && ch <= u'Z') ch = static_cast<char16_t>(ch + 32);
            children.push_back(std::move(c));
        }
        // The name breaks ties to keep the order fixed: "Docs" and "docs" share the key "docs",
        // and "Docs" comes first by its bytes.
        std::sort(children.begin(), children.end(), [](const Child& a, const Child& b) {
            return a.key != b.key ? a.key < b.key : a.name < b.name;
        });
        // The root already ends in a slash, so "/" and "usr" give "/usr", while "/home" and "ann"
        // give "/home/ann". The prefix tests in SelectPath rely on there being no doubled slash.
        for (const Child& c : children)
            Insert(item, c.shown, path == "/" ? "/" + c.name : path + "/" + c.name, dialogs::IsUtf8(c.name));
        if (children.empty()) {
            TvItem none;
            none.mask = TVIF_CHILDREN | TVIF_HANDLE;
            none.item = item;
            none.children = 0;
            SendMessage(tree, TVM_SETITEMW, 0, reinterpret_cast<LParam>(&none));
        }
    }

    // For TVGN_ROOT and TVGN_CARET the callers pass an empty item, as the question is about the
    // whole tree.
    HTreeItem Next(HTreeItem item, uint32_t how) const {
        return HTreeItem{static_cast<uint64_t>(SendMessage(tree, TVM_GETNEXTITEM, how, static_cast<LParam>(item.value)))};
    }

    // Opens the tree down to a folder and selects it; false when it is not there.
    bool SelectPath(const std::string& wanted) {
        std::error_code ec;
        if (wanted.empty() || wanted[0] != '/' || !fs::is_directory(wanted, ec)) return false;
        // Node paths have no trailing slash, so the target is brought to the same form:
        // "/home/ann/../bob/" becomes "/home/bob/" and then "/home/bob". The size test in the loop
        // keeps "/" itself whole.
        std::string target = fs::path(wanted).lexically_normal().native();
        while (target.size() > 1 && target.back() == '/') target.pop_back();
        // The root whose folder holds it most closely.
        HTreeItem best;
        size_t bestLength = 0;
        for (HTreeItem r = Next(HTreeItem{}, TVGN_ROOT); r; r = Next(r, TVGN_NEXT)) {
            const std::string& p = NodeOf(r)->path;
            // The added slash makes the prefix end at a whole name, so "/home/an" does not hold
            // "/home/ann". For "/home/ann/docs" the roots "/home/ann" (length 9) and "/" (length
            // 1) both hold it, and the longer one wins.
            const bool holds = target == p || p == "/" || target.rfind(p + "/", 0) == 0;
            if (holds && p.size() >= bestLength) {
                best = r;
                bestLength = p.size();
            }
        }
        HTreeItem at = best;
        // Goes one level down per turn. If no child leads on, for example because a hidden folder
        // is on the way, at becomes empty and the search fails, with the levels opened so far left
        // open.
        while (at && NodeOf(at)->path != target) {
            // Puts the children in place before they are searched; the read flag makes a further
            // call from Notify during the expansion harmless.
            ReadChildren(at);
            SendMessage(tree, TVM_EXPAND, TVE_EXPAND, static_cast<LParam>(at.value));
            HTreeItem found;
            for (HTreeItem c = Next(at, TVGN_CHILD); c; c = Next(c, TVGN_NEXT)) {
                const std::string& p = NodeOf(c)->path;
                if (target == p || target.rfind(p + "/", 0) == 0) {
                    found = c;
                    break;
                }
            }
            at = found;
        }
        if (!at) return false;
        // The change of selection is what fills the path edit, by way of Notify.
        SendMessage(tree, TVM_SELECTITEM, TVGN_CARET, static_cast<LParam>(at.value));
        SendMessage(tree, TVM_ENSUREVISIBLE, 0, static_cast<LParam>(at.value));
        return true;
    }

    void Ok() {
        const HTreeItem sel = Next(HTreeItem{}, TVGN_CARET);
        const Node* node = NodeOf(sel);
        const std::u16string typed = GetDlgItemText(dlg, kFolderDlgPath);
        std::string path;
        // If the edit still shows the selected item, the node's own path is taken, not one rebuilt
        // from the shown text. Anything else counts as typed.
        if (node && typed == dialogs::ShownName(node->path)) {
            if (!node->utf8) {
                Warn(Text(kTextNotUtf8, u"This name is not valid UTF-8 text and cannot be chosen; rename it first."));
                return;
            }
            path = node->path;
        } else {
            // A typed path: "~" for the home folder.
            path = marvane::Utf16ToUtf8(typed);
            // Only "~" alone or before a slash is expanded: with HOME at "/home/ann", "~/docs"
            // becomes "/home/ann/docs". "~ann" stays as it is and fails the leading slash test
            // below.
            if (path == "~" || path.rfind("~/", 0) == 0) {
                const char* home = std::getenv("HOME");
                path = std::string(home ? home : "") + path.substr(1);
            }
            std::error_code ec;
            if (path.size() >= 4096 || path.empty() || path[0] != '/' || !fs::is_directory(path, ec)) {
                // The hook gets the text as typed, before "~" was expanded, and its answer is
                // ignored: the warning follows and the dialog stays open.
                Hook(BFFM_VALIDATEFAILED, typed);
                Warn(marvane::StringFormat(Text(kTextNoFolder, u"The folder \"%s\" does not exist."), typed.c_str()));
                return;
            }
            path = fs::path(path).lexically_normal().native();
            while (path.size() > 1 && path.back() == '/') path.pop_back();
        }
        const std::u16string chosen = marvane::Utf8ToUtf16(path);
        // A nonzero answer keeps the dialog open with the caller's folder untouched.
        if (Hook(static_cast<uint32_t>(IDOK), chosen) != 0) return;
        info->folder = chosen;
        EndDialog(dlg, IDOK);
    }

    intptr_t Notify(const NmHdr* hdr) {
        if (hdr->idFrom != static_cast<uintptr_t>(kFolderDlgTree)) return 0;
        const auto* nm = reinterpret_cast<const NmTreeView*>(hdr);
        if (hdr->code == TVN_ITEMEXPANDINGW && nm->action == TVE_EXPAND) {
            // Runs before the item opens, so the children are there by the time it does.
            ReadChildren(nm->itemNew.item);
        } else if (hdr->code == TVN_SELCHANGEDW) {
            if (const Node* n = NodeOf(nm->itemNew.item)) {
                const std::u16string shown = dialogs::ShownName(n->path);
                SetDlgItemText(dlg, kFolderDlgPath, shown);
                // Ok tests the flag again, so the button is not the only thing keeping such a name
                // from being chosen.
                EnableWindow(GetDlgItem(dlg, IDOK), n->utf8);
                // Called last, so that whatever the hook changes in the edit or the button stands.
                Hook(BFFM_SELCHANGED, shown);
            }
        }
        // A zero result lets the expansion go ahead; a nonzero one would forbid it. The 1 returned
        // only says that the message was handled.
        SetDialogMsgResult(dlg, 0);
        return 1;
    }
};

intptr_t DialogProc(void* self, HWnd, uint32_t message, WParam wParam, LParam lParam) {
    auto* d = static_cast<FolderDialog*>(self);
    switch (message) {
        case WM_INITDIALOG:
            // Nothing to prepare here: Run makes the controls itself once it has the window.
            return 0;
        case WM_COMMAND:
            if (LoWord(wParam) == IDOK) d->Ok();
            else if (LoWord(wParam) == IDCANCEL) EndDialog(d->dlg, IDCANCEL);
            return 1;
        case WM_NOTIFY:
            return d->Notify(reinterpret_cast<const NmHdr*>(lParam));
        case WM_DESTROY:
            d->Hook(WM_DESTROY, u"");
            return 0;
        default:
            return 0;
    }
}

using dialogs::MakeChild;

// True only for OK. A failure to build the dialog leaves its reason in info.error, which a plain
// cancel does not set.
bool Run(BrowseInfo& info) {
    info.error.clear();
    if (dialogs::NoDisplayForModal()) {
        info.error = u"The folder dialog needs a display.";
        return false;
    }
    RegisterCommonControlClasses();
    // The dialog procedure holds the address of this local, so the window must be gone before Run
    // returns.
    FolderDialog d;
    d.info = &info;
    HWnd top;
    const HWnd dlg = dialogs::MakeCommonDialog(Text(kTextCaption, u"Browse for Folder"), info.owner, DialogProcedure{&DialogProc, &d}, &top, &info.error);
    if (!dlg) return false;
    d.dlg = dlg;
    const HFont font = dialogs::DialogFont(dlg);
    constexpr int32_t m = 10, clientW = 400, rowH = 24, buttonW = 96, treeH = 300;
    MakeChild(dlg, WC_STATIC, info.title, SS_LEFT | SS_NOPREFIX, Rect::FromSize(m, m, clientW - 2 * m, 36), kFolderDlgTitle, font);
    d.tree = MakeChild(dlg, WC_TREEVIEW, u"",
                       TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS | WS_TABSTOP | WS_GROUP,
                       Rect::FromSize(m, m + 40, clientW - 2 * m, treeH), kFolderDlgTree, font, WS_EX_CLIENTEDGE);
    if (!d.tree) {
        info.error = u"The folder dialog's tree cannot be made.";
        // The modal loop has not been entered yet, so the window has to be destroyed by hand on
        // this path.
        DestroyWindow(dlg);
        return false;
    }
    // Comes to 10 + 40 + 300 + 8 = 358, which puts the button row at 358 + 24 + 10 = 392.
    const int32_t pathY = m + 40 + treeH + 8;
    const HWnd path = MakeChild(dlg, WC_EDIT, u"", ES_AUTOHSCROLL | WS_TABSTOP | WS_GROUP,
                                Rect::FromSize(m, pathY, clientW - 2 * m, rowH), kFolderDlgPath, font, WS_EX_CLIENTEDGE);
    // Zero asks for the largest limit the edit allows; Ok applies its own limit on length to the
    // converted path.
    SendMessage(path, EM_LIMITTEXT, 0, 0);
    dialogs::AddOkCancelRow(dlg, font, clientW, pathY + rowH + 10, buttonW, rowH, m);

    const char* home = std::getenv("HOME");
    std::error_code ec;
    // A home of "/" would only repeat the root below. When present, Home is the first root and so
    // also the fallback selection.
    if (home && *home == '/' && fs::is_directory(home, ec) && std::string(home) != "/")
        d.Insert(TVI_ROOT, Text(kTextHome, u"Home"), fs::path(home).lexically_normal().native(), true);
    // Inserted unconditionally, so SelectPath has a root to start from for any absolute path.
    d.Insert(TVI_ROOT, Text(kTextRoot, u"File System"), "/", true);
    // The initial folder selected; an empty one counts as none.
    if (info.initialFolder.empty() || !d.SelectPath(marvane::Utf16ToUtf8(info.initialFolder)))
        SendMessage(d.tree, TVM_SELECTITEM, TVGN_CARET,
                    static_cast<LParam>(d.Next(HTreeItem{}, TVGN_ROOT).value));
    const HTreeItem sel = d.Next(HTreeItem{}, TVGN_CARET);
    d.Hook(BFFM_INITIALIZED, d.NodeOf(sel) ? dialogs::ShownName(d.NodeOf(sel)->path) : u"");
    return dialogs::RunModal(dlg, top, 0, d.tree) == IDOK;
}

}  // namespace
}  // namespace folderdlg

bool BrowseForFolder(BrowseInfo& info) {
    return folderdlg::Run(info);
}

// An empty result stands for both cancel and failure, as info.error is dropped here.
std::u16string ShowBrowseFolderDialog(std::u16string_view title, std::u16string_view initialFolder) {
    BrowseInfo info;
    info.title = title;
    info.initialFolder = initialFolder;
    info.flags = BIF_RETURNONLYFSDIRS;
    return BrowseForFolder(info) ? info.folder : std::u16string();
}

}  // namespace vexil::ui
