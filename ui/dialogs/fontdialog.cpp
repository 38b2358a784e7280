// The font dialog: template 1543 of the "ui" module. Each of the face, style and size has an
// edit over a list box: typing into the edit selects the first list item it begins, choosing an
// item writes the edit. The faces are the installed families of the font registry (a face's
// bold and italic members are its styles, not faces of their own); a LOGFONT whose face the list
// lacks (a Windows name such as 宋体) opens on the family the registry draws it with.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "core/encodings.h"
#include "core/exceptions.h"
#include "core/fontfiles.h"
#include "core/fonts.h"
#include "ui/controls/controls.h"
#include "ui/controls/edit.h"
#include "ui/core/metrics.h"
#include "ui/core/paint.h"
#include "ui/core/queue.h"
#include "ui/core/window.h"
#include "ui/dialogs/commdlgimpl.h"
#include "ui/dialogs/dialog.h"
#include "ui/gdi/dc.h"
#include "ui/gdi/gdiobjects.h"
#include "ui/gdi/raster.h"
#include "ui/gdi/text.h"
#include "ui/gdi/uifonts.h"

namespace vexil::ui {

namespace fontdlg {
namespace {

// Lets the user choose a font in a modal dialog and answers into the caller's structures.
// ChooseFont runs a FontDialog, whose Init fills the lists and sets the starting values and whose
// Command reacts to the controls. Edits, list choices and check boxes all lead to Changed, which
// has Choice turn the controls into logFont_, asks for a new sample and notifies the hook. The
// hook works with work_, a private copy, and the caller's data is written only in Ok, once the
// choice is valid and not vetoed.
constexpr int32_t kTemplate = 1543;
constexpr double kSizes[] = {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72};
// The index is a pair of bits, 1 for italic and 2 for bold, so 3 is bold italic. Init builds it,
// Choice takes it apart, and both arrays must keep this order.
constexpr int kStyleTexts[4] = {39159, 39160, 39161, 39162};  // regular, italic, bold, bold italic
const char16_t* const kStyleEnglish[4] = {u"Regular", u"Italic", u"Bold", u"Bold Italic"};
constexpr int32_t kLargestSize = 1638;

// Folds A to Z only, so accented and other letters must match exactly in the comparisons built on
// it.
char16_t Fold(char16_t c) {
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c;
}
bool SameText(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Fold(a[i]) != Fold(b[i])) return false;
    return true;
}
// An empty start matches every text, so callers have to rule out empty input first.
bool StartsWith(std::u16string_view text, std::u16string_view start) {
    return text.size() >= start.size() && SameText(text.substr(0, start.size()), start);
}

struct Family {
    std::u16string face;     // the registry's name
    std::u16string display;  // what the list shows
};

// The registry's families without the faces that only name a style of another family
// ("DejaVu Sans Bold" beside "DejaVu Sans").
std::vector<Family> Families(uint32_t flags) {
    std::vector<Family> all;
    const int count = marvane::GetFontFamilyCount();
    for (int i = 0; i < count; ++i) {
        auto face = marvane::GetFontFamilyFaceName(i);
        auto display = marvane::GetFontFamilyName(i);
        if (!face || face->empty()) continue;
        if ((flags & CF_NOVERTFONTS) && (*face)[0] == u'@') continue;
        // A family without a display name is shown under its face name, so display is never empty.
        all.push_back({*face, display && !display->empty() ? *display : *face});
    }
    std::set<std::u16string> faces;
    // All faces are gathered before any is dropped, so a base family is found even if it comes
    // later in the registry.
    for (const Family& f : all) faces.insert(f.face);
    static const std::u16string_view kStyleWords[] = {u" Bold Italic", u" Bold Oblique", u" Bold",
                                                     u" Italic", u" Oblique"};
    std::vector<Family> out;
    for (Family& f : all) {
        bool styleOnly = false;
        for (std::u16string_view w : kStyleWords) {
            // The suffix alone is not enough: "DejaVu Sans Bold" is dropped only if "DejaVu Sans"
            // is present too, otherwise the family would vanish from the list. The size test keeps
            // a name from being all suffix. Case matters here, unlike in SameText.
            if (f.face.size() > w.size() && f.face.compare(f.face.size() - w.size(), w.size(), w) == 0 &&
                faces.count(f.face.substr(0, f.face.size() - w.size()))) {
                styleOnly = true;
                break;
            }
        }
        if (!styleOnly) out.push_back(std::move(f));
    }
    return out;
}

std::u16string SizeText(double points) {
    char buf[32];
    // Sizes within 0.05 of a whole number lose the decimal, so 11.96 gives "12" and not "12.0",
    // while 10.5 gives "10.5". The list and the edit both use this form, which lets SelectSize
    // match them exactly.
    if (std::fabs(points - std::round(points)) < 0.05)
        std::snprintf(buf, sizeof buf, "%d", static_cast<int>(std::round(points)));
    else
        std::snprintf(buf, sizeof buf, "%.1f", points);
    return marvane::Utf8ToUtf16(buf);
}

// A size as typed: digits with at most one decimal point; false for anything else.
bool ParseSize(std::u16string_view text, double& out) {
    if (text.empty() || text.size() > 8) return false;
    std::string ascii;
    bool point = false;
    for (char16_t c : text) {
        if (c == u'.' && !point) {
            point = true;
        } else if (c < u'0' || c > u'9') {
            return false;
        }
        ascii += static_cast<char>(c);
    }
    // A lone point has no digits, but "10." and ".5" pass and read as 10 and 0.5. On a false
    // return out is left as it was.
    if (ascii == ".") return false;
    out = std::strtod(ascii.c_str(), nullptr);
    return true;
}

// The edits decide what is chosen. A list selection counts only as the completion of a name typed
// in part, which is why Choice reads the edits first.
class FontDialog : public commdlg::CommonDialog {
public:
    // The base class receives the address of work_ before work_ is constructed, so its constructor
    // may keep the pointer but must not read through it.
    explicit FontDialog(ChooseFontParams& params)
        : CommonDialog(params.hook, (params.flags & CF_ENABLEHOOK) != 0, &work_), params_(params), work_(params) {
        // Starting from the caller's LOGFONT carries the fields that Choice does not write through
        // to the answer.
        if (params.logFont) logFont_ = *params.logFont;
        // The copied work_ still points at the caller's LOGFONT. Redirecting it keeps the hook on
        // the private one, so that a cancel leaves the caller's alone.
        work_.logFont = &logFont_;
        if (params.flags & CF_LIMITSIZE) {
            // The minimum is raised to at least 1, and the maximum is never below it: limits of 20
            // and 12 leave 20 as the one size allowed.
            minSize_ = std::max(1, params.sizeMin);
            maxSize_ = std::max(minSize_, std::min(params.sizeMax, kLargestSize));
        }
    }

private:
    void Destroy() override {
        if (sampleFont_) DeleteObject(sampleFont_);
        // Cleared so that a second call does not delete the same font twice.
        sampleFont_ = HFont{};
    }

    void Init() override {
        static const commdlg::ControlText kTexts[] = {
            {0, 39150},    {1088, 39151}, {1089, 39152}, {1090, 39153}, {kFontEffectsGroup, 39154},
            {kFontStrikeOut, 39155}, {kFontUnderline, 39156}, {1073, 39157},
            {static_cast<int32_t>(IDOK), 39000}, {static_cast<int32_t>(IDCANCEL), 39001}};
        commdlg::ApplyTexts(dlg_, kTexts, sizeof kTexts / sizeof kTexts[0]);
        EnsureUiFonts();
        families_ = Families(params_.flags);
        const HWnd faces = GetDlgItem(dlg_, kFontFaceList);
        // Painting is off while the list fills, so that it is not redrawn for each family.
        SendMessage(faces, WM_SETREDRAW, 0, 0);
        // Row i of the list is families_[i]: Init selects by that index and Choice reads it back,
        // so the rows must stay in this order.
        for (const Family& f : families_)
            SendMessage(faces, LB_ADDSTRING, 0, reinterpret_cast<LParam>(f.display.c_str()));
        SendMessage(faces, WM_SETREDRAW, 1, 0);
        for (int i = 0; i < 4; ++i) {
            styles_[i] = commdlg::Text(kStyleTexts[i], kStyleEnglish[i]);
            SendDlgItemMessage(dlg_, kFontStyleList, LB_ADDSTRING, 0, reinterpret_cast<LParam>(styles_[i].c_str()));
        }
        for (double s : kSizes) {
            // With limits of 10 and 20, the list offers 10, 11, 12, 14, 16, 18 and 20.
            if (s < minSize_ || s > maxSize_) continue;
            const std::u16string t = SizeText(s);
            SendDlgItemMessage(dlg_, kFontSizeList, LB_ADDSTRING, 0, reinterpret_cast<LParam>(t.c_str()));
        }
        // With the boxes hidden, Choice leaves the underline and strikeout fields alone as well.
        if (!(params_.flags & CF_EFFECTS)) {
            for (int32_t id : {kFontEffectsGroup, kFontStrikeOut, kFontUnderline})
                ShowWindow(GetDlgItem(dlg_, static_cast<uintptr_t>(id)), SW_HIDE);
        }

        // The starting choice: the LOGFONT's, else the first family, regular, 10 points.
        int face = families_.empty() ? -1 : 0;
        int style = 0;
        double size = 10;
        if ((params_.flags & CF_INITTOLOGFONTSTRUCT) && params_.logFont) {
            const marvane::LOGFONTW& lf = *params_.logFont;
            // The name may fill all 32 units with no terminator, so the search is bounded by the
            // array.
            const std::u16string name(lf.lfFaceName, std::find(lf.lfFaceName, lf.lfFaceName + 32, u'\0'));
            const int found = FindFamily(name);
            if (found >= 0) face = found;
            // Weights from 600 up count as bold: 700 with italic gives 3, while 500 upright gives
            // 0. Choice writes back only 400 or 700.
            style = (lf.lfWeight >= 600 ? 2 : 0) + (lf.lfItalic ? 1 : 0);
            // Pixels at 96 per inch become points to one decimal: a height of -13 is 9.75 points
            // and shows as 9.8, which Choice turns back into -13. The sign is dropped, and a
            // height of 0 keeps the default of 10.
            if (lf.lfHeight != 0) size = std::round(std::abs(lf.lfHeight) * 72.0 / 96.0 * 10) / 10;
            CheckDlgButton(dlg_, kFontUnderline, lf.lfUnderline ? BST_CHECKED : BST_UNCHECKED);
            CheckDlgButton(dlg_, kFontStrikeOut, lf.lfStrikeOut ? BST_CHECKED : BST_UNCHECKED);
        }
        // Setting an edit raises EN_CHANGE. Without the flag, Changed would run and notify the
        // hook while the other edits are still unfilled.
        updating_ = true;
        if (face >= 0) {
            SendMessage(faces, LB_SETCURSEL, static_cast<WParam>(face), 0);
            // Leaves up to two rows visible above the selected face.
            SendMessage(faces, LB_SETTOPINDEX, static_cast<WParam>(std::max(face - 2, 0)), 0);
            SetDlgItemText(dlg_, kFontFaceEdit, families_[static_cast<size_t>(face)].display);
        }
        SendDlgItemMessage(dlg_, kFontStyleList, LB_SETCURSEL, static_cast<WParam>(style), 0);
        SetDlgItemText(dlg_, kFontStyleEdit, styles_[style]);
        SetDlgItemText(dlg_, kFontSizeEdit, SizeText(size));
        SelectSize(SizeText(size));
        updating_ = false;
        // Brings logFont_ and the point size in line with the controls before the first sample is
        // drawn. The result can be ignored, because a failed Choice leaves logFont_ as it was.
        Choice(logFont_);
    }

    // The family of a face name: one of the list's by face or display name, else the family the
    // registry resolves the name to; -1 for none.
    int FindFamily(const std::u16string& name) const {
        if (name.empty()) return -1;
        for (size_t i = 0; i < families_.size(); ++i)
            if (SameText(families_[i].face, name) || SameText(families_[i].display, name))
                return static_cast<int>(i);
        std::u16string mapped;
        // A failing lookup counts as no match, so the dialog still opens, on the first family.
        try {
            if (const marvane::FontFace* f = marvane::FindFontFace(name, false, false)) mapped = f->GetName();
        } catch (...) {
            mapped.clear();
        }
        // A name mapped to itself was already looked for in the loop above.
        if (mapped.empty() || mapped == name) return -1;
        for (size_t i = 0; i < families_.size(); ++i)
            if (SameText(families_[i].face, mapped)) return static_cast<int>(i);
        return -1;
    }

    // Only a whole match selects, so typing "1" does not pick "10"; a size that is not listed,
    // such as 9.8, clears the selection.
    void SelectSize(const std::u16string& text) {
        const LResult at = SendDlgItemMessage(dlg_, kFontSizeList, LB_FINDSTRINGEXACT, static_cast<WParam>(-1),
                                              reinterpret_cast<LParam>(text.c_str()));
        SendDlgItemMessage(dlg_, kFontSizeList, LB_SETCURSEL, static_cast<WParam>(at == LB_ERR ? -1 : at), 0);
    }

    static std::u16string ItemText(HWnd list, LResult index) {
        const LResult n = SendMessage(list, LB_GETTEXTLEN, static_cast<WParam>(index), 0);
        // An index the list does not have gives a negative length and so an empty text.
        if (n < 0) return {};
        // One unit more than the length, for the terminator that LB_GETTEXT writes; the resize
        // below takes it off again.
        std::u16string text(static_cast<size_t>(n) + 1, u'\0');
        SendMessage(list, LB_GETTEXT, static_cast<WParam>(index), reinterpret_cast<LParam>(text.data()));
        text.resize(static_cast<size_t>(n));
        return text;
    }

    intptr_t Command(int32_t id, uint32_t code) override {
        switch (id) {
            case IDOK:
                Ok();
                return 1;
            case IDCANCEL:
                EndDialog(dlg_, IDCANCEL);
                return 1;
            case kFontFaceList:
            case kFontStyleList:
            case kFontSizeList: {
                if (code != LBN_SELCHANGE) return 0;
                const HWnd list = GetDlgItem(dlg_, static_cast<uintptr_t>(id));
                const LResult sel = SendMessage(list, LB_GETCURSEL, 0, 0);
                if (sel < 0) return 1;
                // Keeps the edit's EN_CHANGE from being handled as typing, which would search the
                // list again and report the change twice.
                updating_ = true;
                SetDlgItemText(dlg_, id == kFontFaceList ? kFontFaceEdit : id == kFontStyleList ? kFontStyleEdit : kFontSizeEdit,
                               ItemText(list, sel));
                updating_ = false;
                Changed(id);
                return 1;
            }
            case kFontFaceEdit:
            case kFontStyleEdit:
            case kFontSizeEdit: {
                if (code != EN_CHANGE || updating_) return 0;
                const std::u16string text = GetDlgItemText(dlg_, id);
                if (id == kFontSizeEdit) {
                    SelectSize(text);
                } else {
                    const int32_t listId = id == kFontFaceEdit ? kFontFaceList : kFontStyleList;
                    const HWnd list = GetDlgItem(dlg_, static_cast<uintptr_t>(listId));
                    const LResult n = SendMessage(list, LB_GETCOUNT, 0, 0);
                    LResult match = -1;
                    // The first match in list order wins, and empty text matches nothing.
                    for (LResult i = 0; i < n && match < 0 && !text.empty(); ++i)
                        if (StartsWith(ItemText(list, i), text)) match = i;
                    // Without a match the old selection stays, so a selection alone does not prove
                    // that it belongs to the typed text.
                    if (match >= 0) {
                        SendMessage(list, LB_SETCURSEL, static_cast<WParam>(match), 0);
                        SendMessage(list, LB_SETTOPINDEX, static_cast<WParam>(match), 0);
                    }
                }
                Changed(id);
                return 1;
            }
            case kFontStrikeOut:
            case kFontUnderline:
                if (code != BN_CLICKED) return 0;
                Changed(id);
                return 1;
            default:
                return 0;
        }
    }

    // The list's selection when the edit's text begins it (what typing selected), else -1.
    int SelectionBegunBy(int32_t listId, const std::u16string& text) {
        const HWnd list = GetDlgItem(dlg_, static_cast<uintptr_t>(listId));
        const LResult sel = SendMessage(list, LB_GETCURSEL, 0, 0);
        // Guards against such a leftover selection: with "Arial" selected and "Zz" typed, the
        // answer is -1.
        if (text.empty() || sel < 0 || !StartsWith(ItemText(list, sel), text)) return -1;
        return static_cast<int>(sel);
    }

    // The choice as the controls hold it; false (with the control and the reason) when the
    // edits name no face or no size.
    bool Choice(marvane::LOGFONTW& lf, int32_t* wrong = nullptr, std::u16string* why = nullptr) {
        // Face, style and size are checked in that order, and the first to fail is the one
        // reported. lf is written only after all three have passed, so a false return leaves it
        // unchanged.
        const std::u16string faceText = GetDlgItemText(dlg_, kFontFaceEdit);
        int face = -1;
        for (size_t i = 0; i < families_.size() && face < 0; ++i)
            if (SameText(families_[i].display, faceText) || SameText(families_[i].face, faceText))
                face = static_cast<int>(i);
        // A whole name found above wins; only then does a partly typed one take the family
        // selected for it.
        if (face < 0) face = SelectionBegunBy(kFontFaceList, faceText);
        if (face < 0) {
            if (wrong) *wrong = kFontFaceEdit;
            if (why)
                *why = commdlg::Text(39163, u"There is no font with that name.\nChoose a font from the list of fonts.");
            return false;
        }
        const std::u16string styleText = GetDlgItemText(dlg_, kFontStyleEdit);
        int style = -1;
        // The English style names are accepted beside the translated ones.
        for (int i = 0; i < 4 && style < 0; ++i)
            if (SameText(styles_[i], styleText) || SameText(kStyleEnglish[i], styleText)) style = i;
        if (style < 0) style = SelectionBegunBy(kFontStyleList, styleText);
        if (style < 0) {
            if (wrong) *wrong = kFontStyleEdit;
            if (why)
                *why = commdlg::Text(39165, u"There is no style with that name.\nChoose a style from the list of styles.");
            return false;
        }
        double size = 0;
        if (!ParseSize(GetDlgItemText(dlg_, kFontSizeEdit), size) || size < minSize_ || size > maxSize_) {
            if (wrong) *wrong = kFontSizeEdit;
            if (why) {
                std::u16string text = commdlg::Text(39164, u"Size must be a number between %d and %d.");
                // Each turn replaces the first "%d" left, so the minimum fills the first place and
                // the maximum the second. A translation with fewer places is used as it is.
                for (int bound : {minSize_, maxSize_}) {
                    const size_t at = text.find(u"%d");
                    if (at != std::u16string::npos) text.replace(at, 2, marvane::Utf8ToUtf16(std::to_string(bound)));
                }
                *why = text;
            }
            return false;
        }
        const std::u16string& name = families_[static_cast<size_t>(face)].face;
        // Clearing all units and copying at most 31 leaves the name terminated, however long it
        // is.
        std::fill(std::begin(lf.lfFaceName), std::end(lf.lfFaceName), u'\0');
        std::copy_n(name.begin(), std::min<size_t>(name.size(), 31), lf.lfFaceName);
        // A negative height asks for the size of the characters without internal leading. 10
        // points are 13.33 pixels, plus 0.5 and cut down to 13, so -13; 12 points give -16.
        lf.lfHeight = -static_cast<int32_t>(size * 96.0 / 72.0 + 0.5);
        lf.lfWidth = 0;
        lf.lfWeight = style >= 2 ? 700 : 400;
        lf.lfItalic = (style & 1) ? 1 : 0;
        if (params_.flags & CF_EFFECTS) {
            lf.lfUnderline = IsDlgButtonChecked(dlg_, kFontUnderline) == BST_CHECKED;
            lf.lfStrikeOut = IsDlgButtonChecked(dlg_, kFontStrikeOut) == BST_CHECKED;
        }
        // In tenths of a point, so 10.5 is stored as 105. It goes straight into work_, where the
        // hook can read it and from where Ok copies it.
        work_.pointSize = static_cast<int32_t>(std::lround(size * 10));
        return true;
    }

    void Changed(int32_t control) {
        // Works on a copy, so half-typed text leaves the last valid choice and its sample
        // standing. The hook is notified either way.
        marvane::LOGFONTW lf = logFont_;
        if (Choice(lf)) {
            logFont_ = lf;
            // No erasing is asked for, because DrawItem fills the whole background itself.
            if (const HWnd sample = GetDlgItem(dlg_, kFontSample)) InvalidateRect(sample, nullptr, false);
        }
        NotifyChanged(control);
    }

    void Ok() {
        marvane::LOGFONTW lf = logFont_;
        int32_t wrong = 0;
        std::u16string why;
        // The controls are read afresh, as the edits may hold text that Changed could not accept.
        if (!Choice(lf, &wrong, &why)) {
            commdlg::RefuseInput(dlg_, wrong, why);
            return;
        }
        // Stored before the veto is asked for, so that the hook judges the final choice through
        // work_.
        logFont_ = lf;
        // A veto keeps the dialog open with nothing yet written to the caller. The write below
        // relies on ChooseFont having refused a null logFont.
        if (OkVetoed()) return;
        *params_.logFont = logFont_;
        params_.pointSize = work_.pointSize;
        EndDialog(dlg_, IDOK);
    }

    void DrawItem(const DrawItemStruct& item) override {
        if (item.ctlId != static_cast<uint32_t>(kFontSample)) return;
        FillRect(item.hdc, item.rcItem, GetSysColorBrush(COLOR_3DFACE));
        // The font of the previous paint can be deleted here because that paint deselected it
        // before it ended; Destroy releases the last one.
        if (sampleFont_) DeleteObject(sampleFont_);
        sampleFont_ = CreateFontIndirect(logFont_);
        const HGdiObj old = SelectObject(item.hdc, sampleFont_);
        SetBkMode(item.hdc, TRANSPARENT);
        SetTextColor(item.hdc, GetSysColor(COLOR_WINDOWTEXT));
        Rect r = item.rcItem;
        DrawText(item.hdc, commdlg::Text(39158, u"AaBbYyZz"), &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        // The sample font must not stay selected in the device context, since the next paint or
        // Destroy deletes it.
        SelectObject(item.hdc, old);
    }

    // The caller's own structure, which has to outlive the dialog; only Ok writes to it.
    ChooseFontParams& params_;
    ChooseFontParams work_;  // what the hook sees: the choice as it stands
    marvane::LOGFONTW logFont_;
    std::vector<Family> families_;
    // Filled by Init in the current language, so Choice must not run before the lists are set up.
    std::u16string styles_[4];
    int32_t minSize_ = 1;
    int32_t maxSize_ = kLargestSize;
    // True while the code itself writes the edits, so that Command ignores the EN_CHANGE this
    // causes.
    bool updating_ = false;
    HFont sampleFont_;
};

}  // namespace
}  // namespace fontdlg

bool ChooseFont(ChooseFontParams& params) {
    // Checked before any window is made, because Ok stores its answer through this pointer.
    if (!params.logFont) {
        marvane::WriteCoreLog(u"The font dialog needs a LOGFONT to answer into; it was not opened.", false);
        return false;
    }
    using namespace fontdlg;
    FontDialog dialog(params);
    // The cast to the base matters: Proc gets the object as an untyped pointer, so it must be
    // given as exactly the CommonDialog pointer that Proc expects.
    const intptr_t result =
        DialogBoxParam("ui", kTemplate, params.owner, DialogProcedure{&commdlg::CommonDialog::Proc, static_cast<commdlg::CommonDialog*>(&dialog)}, 0);
    // -1 means that no dialog came up, and only this is logged. To the caller it looks the same as
    // a cancel: false.
    if (result == -1)
        marvane::WriteCoreLog(u"The font dialog could not be made: " +
                                  marvane::Utf8ToUtf16(GetLastDialogError()), false);
    return result == IDOK;
}

}  // namespace vexil::ui
