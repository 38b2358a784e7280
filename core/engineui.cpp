/*
 * Gives the engine's requests to the user an outcome when there is no window, and keeps the
 * pointer that decides which UI receives them. In the headless class the three Ask methods add a
 * button set and the question icon, then go through ShowMessage, which writes the log record and
 * takes its reply from AnswerFor. Its file dialogs, document opening and mailing write a record
 * and then report a cancel or a failure; the base class versions give the same results without a
 * record.
 */
#include "core/engineui.h"

#include "core/log.h"
#include "core/report.h"

namespace marvane {
namespace {

// Starts as null by constant initialization, so GetEngineUI already works while other static
// objects are being constructed.
std::atomic<IvxEngineUI*> g_engineUI{nullptr};

}  // namespace

std::u16string IvxEngineUI::ShowOpenFileDialog(const std::u16string&, const std::u16string&,
                                               const std::u16string&) {
    return {};
}

std::u16string IvxEngineUI::ShowSaveFileDialog(const std::u16string&, const std::u16string&,
                                               const std::u16string&) {
    return {};
}

std::u16string IvxEngineUI::ShowFolderDialog(const std::u16string&, UiOwner) {
    return {};
}

bool IvxEngineUI::OpenDocument(const std::u16string&) { return false; }

bool IvxEngineUI::MailDocument(const std::u16string&, const std::u16string&,
                               const std::u16string&, const std::u16string&) {
    return false;
}

bool CvxHeadlessEngineUI::OpenDocument(const std::u16string& path) {
    GetLogWriter().WriteMessage(u"Open the exported file " + path + u": no desktop, not opened.");
    return false;
}

bool CvxHeadlessEngineUI::MailDocument(const std::u16string& to, const std::u16string&,
                                       const std::u16string&,
                                       const std::u16string& attachment) {
    // The record leaves out the subject and the body text of the mail.
    GetLogWriter().WriteMessage(u"Mail the exported file " + attachment + u" to " + to +
                                u": no desktop, not sent.");
    return false;
}

std::u16string CvxHeadlessEngineUI::ShowOpenFileDialog(const std::u16string&,
                                                       const std::u16string& extension,
                                                       const std::u16string& defaultFile) {
    GetLogWriter().WriteMessage(u"Open file dialog (*." + extension + u", " + defaultFile +
                                u"): no window, cancelled.");
    return {};
}

std::u16string CvxHeadlessEngineUI::ShowSaveFileDialog(const std::u16string&,
                                                       const std::u16string& extension,
                                                       const std::u16string& defaultFile) {
    GetLogWriter().WriteMessage(u"Save file dialog (*." + extension + u", " + defaultFile +
                                u"): no window, cancelled.");
    return {};
}

// Expects the button set alone, without icon bits. The three configurable answers are atomics, so
// they may be changed while another thread asks.
int CvxHeadlessEngineUI::AnswerFor(int buttons) const {
    switch (buttons) {
        case kMbOk:
            return kIdOk;
        case kMbOkCancel:
            return okCancelAnswer_.load();
        case kMbYesNo:
            return yesNoAnswer_.load();
        case kMbYesNoCancel:
            return yesNoCancelAnswer_.load();
        case kMbAbortRetryIgnore:
            return kIdAbort;
        // Retry/Cancel (0x05) ends here, as does a value that is no known button set.
        default:
            return kIdCancel;
    }
}

int CvxHeadlessEngineUI::ShowMessage(const std::u16string& text, int type, UiOwner) {
    // Icons are numbers in four bits, not flags: the warning icon 0x30 contains the bit of the
    // error icon 0x10, so the masked value must be compared as a whole.
    if ((type & kMbIconMask) == kMbIconError)
        GetLogWriter().WriteException(text);
    else
        GetLogWriter().WriteMessage(text);
    return AnswerFor(type & kMbButtonMask);
}

int CvxHeadlessEngineUI::AskOkCancel(const std::u16string& text, UiOwner owner) {
    // The type becomes 0x21: the icon part 0x20 selects a message record, the button part 0x01 the
    // OK/Cancel answer.
    return ShowMessage(text, kMbOkCancel | kMbIconQuestion, owner);
}

int CvxHeadlessEngineUI::AskYesNo(const std::u16string& text, UiOwner owner) {
    return ShowMessage(text, kMbYesNo | kMbIconQuestion, owner);
}

int CvxHeadlessEngineUI::AskYesNoCancel(const std::u16string& text, UiOwner owner) {
    return ShowMessage(text, kMbYesNoCancel | kMbIconQuestion, owner);
}

void CvxHeadlessEngineUI::ShowNetworkFailure(int textId, const std::u16string& url,
                                             const std::u16string& error, const char16_t* extra) {
    GetLogWriter().WriteException(FormatLangTextOrJoin(textId, url, error, extra));
}

// The values are stored unchecked, so each must be a button its set really has.
void CvxHeadlessEngineUI::SetDefaultAnswers(int okCancel, int yesNo, int yesNoCancel) {
    okCancelAnswer_.store(okCancel);
    yesNoAnswer_.store(yesNo);
    yesNoCancelAnswer_.store(yesNoCancel);
}

CvxHeadlessEngineUI& GetHeadlessEngineUI() {
    static CvxHeadlessEngineUI headless;
    return headless;
}

IvxEngineUI& GetEngineUI() {
    // Read once, so the test and the dereference use the same pointer even if SetEngineUI runs in
    // between.
    IvxEngineUI* ui = g_engineUI.load();
    return ui ? *ui : GetHeadlessEngineUI();
}

// The previous UI is not deleted, and references obtained earlier from GetEngineUI still point to
// it.
void SetEngineUI(IvxEngineUI* ui) {
    g_engineUI.store(ui);
}

}  // namespace marvane
