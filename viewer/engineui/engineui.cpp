/*
 * Routes the engine's messages, questions and dialogs to whatever the desktop has installed, and
 * gives a default answer where nothing is. The state is process-wide: an atomic pointer to the
 * message boxes and a table of dialog callables behind a mutex. Messages go through AnsweringBoxes
 * and fall back to the headless engine UI; most dialogs go through CallDialog, which takes a copy
 * of the callable and runs it with the lock released. Both are looked up anew on each call, so an
 * installation takes effect from the next call on.
 */
#include "viewer/engineui/engineui.h"

#include <atomic>
#include <mutex>
#include <utility>

#include "core/encodings.h"
#include "core/lang.h"
#include "core/log.h"
#include "core/report.h"
#include "export/enginestart.h"

namespace vexil::engineui {

namespace {

// Stored with release and loaded with acquire, so a thread that sees the pointer also sees the
// object as it was built before being installed.
std::atomic<IvxMessageBoxes*> g_boxes{nullptr};

// Both are never destroyed: a module's teardown may still reach the engine UI at exit.
std::mutex& SlotLock() {
    // Created on first use, which the language makes thread-safe, so a call during static
    // initialisation of another module part finds it ready.
    static std::mutex* lock = new std::mutex;
    return *lock;
}

EngineDialogSlots& Slots() {
    static EngineDialogSlots* slots = new EngineDialogSlots;
    return *slots;
}

// The slot's callable, copied under the lock (a slot may be replaced while a dialog runs).
template <class F>
F Slot(F EngineDialogSlots::*slot) {
    // The guard ends with the return, so no dialog runs under the lock. A modal dialog would
    // otherwise block every other thread that needs a slot, and one that itself called GetDialogs
    // or SetDialogs would deadlock, as the mutex is not recursive.
    std::lock_guard<std::mutex> guard(SlotLock());
    return Slots().*slot;
}

// An empty slot: the message record naming the dialog.
void NoteMissingDialog(const char16_t* name) {
    marvane::GetLogWriter().WriteMessage(std::u16string(u"The ") + name +
                                         u" dialog is not available: cancelled.");
}

// The dialog of the slot with the arguments; an empty slot is noted by the dialog's name and
// answers `cancelled` (a value of the dialog's result type; nothing for a dialog without one).
template <class F, class... Args>
auto CallDialog(F EngineDialogSlots::*slot, const char16_t* name, Args&&... args) {
    using Result = decltype(std::declval<F&>()(std::forward<Args>(args)...));
    // The forwards inside the decltype above are not evaluated, so the arguments are still unspent
    // here. They are forwarded once, to the copied callable.
    if (auto dialog = Slot(slot)) return dialog(std::forward<Args>(args)...);
    NoteMissingDialog(name);
    // A value-initialised result means cancelled for each slot type: false for a bool, an empty
    // string for a path, and nothing for void, where the expression is valid too.
    return Result();
}

// Boxes that somebody answers now, else null.
IvxMessageBoxes* AnsweringBoxes() {
    IvxMessageBoxes* boxes = g_boxes.load(std::memory_order_acquire);
    // CanAnswer is asked each time and not remembered, as its answer may change while the same
    // boxes stay installed.
    return boxes && boxes->CanAnswer() ? boxes : nullptr;
}

std::u16string CaptionText() {
    // A failing text lookup must not cost the user the message itself, so any exception here gives
    // the fixed caption instead.
    try {
        return marvane::GetLangText(kMessageCaptionTextId);
    } catch (...) {
        return kStartFailureCaption;
    }
}

}  // namespace

void SetMessageBoxes(IvxMessageBoxes* boxes) {
    g_boxes.store(boxes, std::memory_order_release);
}

IvxMessageBoxes* GetMessageBoxes() {
    return g_boxes.load(std::memory_order_acquire);
}

CvxEngineUI& CvxEngineUI::Get() {
    // Never destroyed (see the slots).
    static CvxEngineUI* ui = new CvxEngineUI;
    return *ui;
}

int CvxEngineUI::ShowMessage(const std::u16string& text, int type, marvane::UiOwner owner) {
    if (IvxMessageBoxes* boxes = AnsweringBoxes()) {
        // A result of 0 means that no box was shown. It is not passed on as a button but falls
        // through to the headless answer below.
        if (int button = boxes->Show(CaptionText(), text, type, owner)) return button;
    }
    // Nobody answers: the record and the default answer of the headless engine UI.
    return marvane::GetHeadlessEngineUI().ShowMessage(text, type, owner);
}

int CvxEngineUI::AskOkCancel(const std::u16string& text, marvane::UiOwner owner) {
    // The questions differ only in their buttons and go through ShowMessage, so they get the same
    // fallback when nobody can answer.
    return ShowMessage(text, marvane::kMbOkCancel | marvane::kMbIconQuestion, owner);
}

int CvxEngineUI::AskYesNo(const std::u16string& text, marvane::UiOwner owner) {
    return ShowMessage(text, marvane::kMbYesNo | marvane::kMbIconQuestion, owner);
}

int CvxEngineUI::AskYesNoCancel(const std::u16string& text, marvane::UiOwner owner) {
    return ShowMessage(text, marvane::kMbYesNoCancel | marvane::kMbIconQuestion, owner);
}

void CvxEngineUI::ShowNetworkFailure(int textId, const std::u16string& url,
                                     const std::u16string& error, const char16_t* extra) {
    // Made before the slot is looked up, because the dialog and the error box that replaces it
    // both show this text.
    const std::u16string message = marvane::FormatLangTextOrJoin(textId, url, error, extra);
    if (auto dialog = Slot(&EngineDialogSlots::networkFailure)) {
        dialog(url, message);
        return;
    }
    NoteMissingDialog(u"network failure");
    ShowMessage(message, marvane::kMbOk | marvane::kMbIconError, nullptr);
}

bool CvxEngineUI::ShowExportOptionDialog(CVXExportOption* option) {
    // False stands for a cancelled dialog and for an empty slot alike; only the log record tells
    // the two apart.
    return CallDialog(&EngineDialogSlots::exportOptions, u"export option", option);
}

bool CvxEngineUI::ShowPageSetupDialog(CVXPrinter* printer) {
    return CallDialog(&EngineDialogSlots::pageSetup, u"page setup", printer);
}

bool CvxEngineUI::ShowPrinterSetupDialog(CVXPrinter* printer) {
    return CallDialog(&EngineDialogSlots::printerSetup, u"printer setup", printer);
}

bool CvxEngineUI::ShowPrintDialog(CVXPrinter* printer) {
    return CallDialog(&EngineDialogSlots::print, u"print", printer);
}

void CvxEngineUI::ShowPrintPreview(CVXReport* report, int generateStyle, bool modal,
                                   bool maximize) {
    CallDialog(&EngineDialogSlots::preview, u"print preview", report, generateStyle, modal,
               maximize);
}

void CvxEngineUI::ShowAboutBox(CVXReport* report) {
    CallDialog(&EngineDialogSlots::about, u"about", report);
}

std::u16string CvxEngineUI::ShowOpenFileDialog(const std::u16string& fileType,
                                               const std::u16string& extension,
                                               const std::u16string& defaultFile) {
    // An empty path likewise means either cancelled or no dialog, so callers must test for it
    // before using the result.
    return CallDialog(&EngineDialogSlots::openFile, u"open file", fileType, extension,
                      defaultFile);
}

std::u16string CvxEngineUI::ShowSaveFileDialog(const std::u16string& fileType,
                                               const std::u16string& extension,
                                               const std::u16string& defaultFile) {
    return CallDialog(&EngineDialogSlots::saveFile, u"save file", fileType, extension,
                      defaultFile);
}

std::u16string CvxEngineUI::ShowFolderDialog(const std::u16string& title, marvane::UiOwner owner) {
    return CallDialog(&EngineDialogSlots::folder, u"folder", title, owner);
}

bool CvxEngineUI::IsInteractive() const {
    // Holds for this moment only: boxes may be replaced or stop answering before the next message,
    // which makes its own check.
    return AnsweringBoxes() != nullptr;
}

void CvxEngineUI::StartProgress(const std::u16string& text) {
    CallDialog(&EngineDialogSlots::startProgress, u"progress", text);
}

void CvxEngineUI::StopProgress() {
    // An empty slot is passed over in silence here, unlike in CallDialog; a missing progress
    // window is recorded by StartProgress.
    if (auto window = Slot(&EngineDialogSlots::stopProgress)) window();
}

void CvxEngineUI::SetDialogs(EngineDialogSlots dialogs) {
    std::lock_guard<std::mutex> guard(SlotLock());
    // The whole table is replaced, so a slot left empty in `dialogs` drops the dialog it held
    // before. To change one slot, take GetDialogs, edit the copy and set it; the two calls lock
    // separately, so a change made by another thread in between is lost.
    Slots() = std::move(dialogs);
}

EngineDialogSlots CvxEngineUI::GetDialogs() const {
    // The returned copy is made before the guard is released, so it never mixes slots of two
    // installations.
    std::lock_guard<std::mutex> guard(SlotLock());
    return Slots();
}

void ReportStartFailure(const std::string& text) {
    // Printed before the box is tried, so the line is out even while the box waits for an answer
    // or when showing it throws.
    PrintStartFailureLine(text);
    if (IvxMessageBoxes* boxes = AnsweringBoxes()) {
        try {
            boxes->Show(kStartFailureCaption, marvane::Utf8ToUtf16(text),
                        marvane::kMbOk | marvane::kMbIconError, nullptr);
        } catch (...) {
            // the line on the standard output stays
        }
    }
}

}  // namespace vexil::engineui
