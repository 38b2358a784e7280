// The desktop module's start with the component's engine UI, the plain exports, the engine UI's
// message boxes through the window system's boxes (a recording stand-in, and the window system's
// own boxes on the test desktop) and its dialog slots.
//
// These tests start and stop the whole engine: each begins from an engine that is down and ends
// with the drawing environment the other viewer tests start from.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "core/encodings.h"
#include "core/engineui.h"
#include "core/lang.h"
#include "core/report.h"
#include "core/tempfolder.h"
#include "desktop/exports.h"
#include "desktop/module.h"
#include "desktop/windowboxes.h"
#include "engine/model/report/exportoption.h"
#include "engine/model/report/report.h"
#include "render/bridge/environment.h"
#include "support/referencepage.h"
#include "ui/core/input.h"
#include "ui/core/window.h"
#include "ui/dialogs/commdlg.h"
#include "ui/dialogs/dialog.h"
#include "ui/dialogs/messagebox.h"
#include "ui/testkit/testdesktop.h"
#include "viewer/viewertest.h"
#include "viewer/logcapture.h"
#include "viewer/engineui/engineui.h"

namespace engineui_test {

using namespace vexil;
using marvane::UiOwner;
using viewertest::LogCapture;

// Boxes that record what they are asked and answer as told.
struct RecordingBoxes : engineui::IvxMessageBoxes {
    struct Box {
        std::u16string caption;
        std::u16string text;
        int type;
        UiOwner owner;
    };
    bool answering = true;
    int answer = marvane::kIdOk;
    std::vector<Box> shown;

    bool CanAnswer() const override { return answering; }
    int Show(const std::u16string& caption, const std::u16string& text, int type,
             UiOwner owner) override {
        shown.push_back({caption, text, type, owner});
        return answer;
    }
};

class EngineModule : public ::testing::Test {
protected:
    void SetUp() override {
        desktop::ResetDesktopModule();
        // Another suite's engine (the display tests') goes too: the module starts its own.
        if (IsDrawingEnvironmentReady()) ShutdownDrawingEnvironment();
    }
    void TearDown() override {
        engineui::SetMessageBoxes(nullptr);
        marvane::SetLanguageFolder(u"");
        desktop::ResetDesktopModule();
        vxtest::EnsureDrawingEnvironment();
    }
    static void Start() {
        std::string reason;
        ASSERT_TRUE(desktop::StartDesktopModule(reason)) << reason;
    }
};

TEST_F(EngineModule, StartsOnceAndAFailedStartIsTriedAgain) {
    const int starts = desktop::DesktopModuleStartCount();
    EXPECT_EQ(std::u16string(VXGetResString(28004)), u"OK");  // the suite's locale is C
    EXPECT_EQ(desktop::DesktopModuleStartCount(), starts + 1);
    EXPECT_EQ(&marvane::GetEngineUI(), &engineui::CvxEngineUI::Get());
    EXPECT_EQ(VXEngineUIPtr(), &engineui::CvxEngineUI::Get());
    // A second start builds nothing: a text put into the language after the first stays.
    marvane::SetLangText(21000, u"kept");
    Start();
    EXPECT_FALSE(VXIsSimpleChinese());
    EXPECT_EQ(desktop::DesktopModuleStartCount(), starts + 1);
    EXPECT_EQ(marvane::GetLangText(21000), u"kept");

    // Without language files the start fails, says so on the standard output and in a box, and
    // is undone; the exports answer their neutral values.
    desktop::ResetDesktopModule();
    testutil::TempFolder empty;
    marvane::SetLanguageFolder(empty.path16());
    RecordingBoxes boxes;
    engineui::SetMessageBoxes(&boxes);
    const std::string line = "Vexil initialization failed, Failed to initialize lang resource.";
    testing::internal::CaptureStdout();
    const char16_t* text = VXGetResString(28004);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), line + "\n");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text[0], u'\0');
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].caption, u"Vexil7");
    EXPECT_EQ(boxes.shown[0].text, marvane::Utf8ToUtf16(line));
    EXPECT_EQ(boxes.shown[0].type, marvane::kMbOk | marvane::kMbIconError);
    EXPECT_EQ(boxes.shown[0].owner, nullptr);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(VXIsSimpleChinese());
    EXPECT_EQ(VXEngineUIPtr(), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), line + "\n" + line + "\n")
        << "each call tries the start again";
    EXPECT_FALSE(desktop::IsDesktopModuleStarted());
    EXPECT_EQ(&marvane::GetEngineUI(), &marvane::GetHeadlessEngineUI());
    EXPECT_EQ(desktop::DesktopModuleStartCount(), starts + 4);

    // The files back: the next call starts the module.
    marvane::SetLanguageFolder(u"");
    EXPECT_EQ(std::u16string(VXGetResString(28004)), u"OK");
    EXPECT_TRUE(desktop::IsDesktopModuleStarted());
    EXPECT_EQ(boxes.shown.size(), 3u) << "no box after the start succeeded";
}

TEST_F(EngineModule, TextsAreKeptPerLanguage) {
    Start();
    const char16_t* ok = VXGetResString(28004);
    EXPECT_EQ(std::u16string(ok), u"OK");
    EXPECT_EQ(VXGetResString(28004), ok) << "one text per language and id";
    for (int id : {0, 1, -1, 99999999}) {
        const char16_t* none = VXGetResString(id);
        ASSERT_NE(none, nullptr) << id;
        EXPECT_EQ(none[0], u'\0') << id;
    }
    ASSERT_TRUE(marvane::SetUiLanguage(0x804));
    EXPECT_TRUE(VXIsSimpleChinese());
    EXPECT_EQ(std::u16string(VXGetResString(28004)), u"确定");
    EXPECT_EQ(std::u16string(ok), u"OK") << "a text from before the change still reads";
    ASSERT_TRUE(marvane::SetUiLanguage(0x409));
    EXPECT_EQ(VXGetResString(28004), ok);
}

TEST(EngineModuleThreads, TwoThreadsStartTheModuleOnce) {
    desktop::ResetDesktopModule();
    if (IsDrawingEnvironmentReady()) ShutdownDrawingEnvironment();
    const int starts = desktop::DesktopModuleStartCount();
    std::atomic<int> waiting{2};
    const char16_t* texts[2] = {nullptr, nullptr};
    std::vector<std::thread> threads;
    for (int i = 0; i < 2; ++i)
        threads.emplace_back([&, i] {
            waiting.fetch_sub(1);
            while (waiting.load() > 0) std::this_thread::yield();
            texts[i] = VXGetResString(28004);
        });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(desktop::DesktopModuleStartCount(), starts + 1);
    ASSERT_NE(texts[0], nullptr);
    EXPECT_EQ(std::u16string(texts[0]), u"OK");
    EXPECT_EQ(texts[0], texts[1]);
    desktop::ResetDesktopModule();
    vxtest::EnsureDrawingEnvironment();
}

TEST_F(EngineModule, BoxesGoToTheWindowSystemWithTheMessageCaption) {
    Start();
    RecordingBoxes boxes;
    engineui::SetMessageBoxes(&boxes);
    marvane::IvxEngineUI& ui = marvane::GetEngineUI();
    EXPECT_TRUE(ui.IsInteractive());
    UiOwner owner = &boxes;
    const struct {
        const char* name;
        int answer;
        int (*ask)(marvane::IvxEngineUI&, UiOwner);
        int type;
    } cases[] = {
        {"ShowMessage", marvane::kIdCancel,
         [](marvane::IvxEngineUI& u, UiOwner o) {
             return u.ShowMessage(u"text", marvane::kMbOkCancel | marvane::kMbIconError, o);
         },
         marvane::kMbOkCancel | marvane::kMbIconError},
        {"AskOkCancel", marvane::kIdOk,
         [](marvane::IvxEngineUI& u, UiOwner o) { return u.AskOkCancel(u"text", o); },
         marvane::kMbOkCancel | marvane::kMbIconQuestion},
        {"AskYesNo", marvane::kIdYes,
         [](marvane::IvxEngineUI& u, UiOwner o) { return u.AskYesNo(u"text", o); },
         marvane::kMbYesNo | marvane::kMbIconQuestion},
        {"AskYesNoCancel", marvane::kIdNo,
         [](marvane::IvxEngineUI& u, UiOwner o) { return u.AskYesNoCancel(u"text", o); },
         marvane::kMbYesNoCancel | marvane::kMbIconQuestion},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.shown.clear();
        boxes.answer = c.answer;
        EXPECT_EQ(c.ask(ui, owner), c.answer);
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].caption, u"Message");  // language text 29024
        EXPECT_EQ(boxes.shown[0].text, u"text");
        EXPECT_EQ(boxes.shown[0].type, c.type);
        EXPECT_EQ(boxes.shown[0].owner, owner);
    }

    // An engine failure in a report is an error box of text 26525 with its context.
    boxes.shown.clear();
    CVXReport report;
    EXPECT_FALSE(report.ChangeUnit(7));
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].type & marvane::kMbIconMask, marvane::kMbIconError);
    EXPECT_EQ(boxes.shown[0].owner, nullptr);
    const std::u16string& failure = boxes.shown[0].text;
    EXPECT_EQ(failure.rfind(u"An exception occurred running 'Report::Unit Write'; the task was "
                            u"stopped. Exception: ",
                            0),
              0u)
        << marvane::Utf16ToUtf8(failure);
}

TEST_F(EngineModule, WhereNobodyAnswersABoxIsARecordWithItsDefaultAnswer) {
    Start();
    LogCapture log;
    RecordingBoxes boxes;
    marvane::IvxEngineUI& ui = marvane::GetEngineUI();
    // No boxes, boxes nobody drives, boxes that cannot show one: the same answers at once.
    for (int setting = 0; setting < 3; ++setting) {
        SCOPED_TRACE(setting);
        boxes.answering = setting != 1;
        boxes.answer = 0;
        engineui::SetMessageBoxes(setting == 0 ? nullptr : &boxes);
        EXPECT_EQ(ui.IsInteractive(), setting == 2);
        EXPECT_EQ(ui.AskYesNo(u"Overwrite the file?", nullptr), marvane::kIdNo);
        EXPECT_EQ(ui.AskYesNoCancel(u"Save the changes?", nullptr), marvane::kIdCancel);
        EXPECT_EQ(ui.AskOkCancel(u"Go on?", nullptr), marvane::kIdCancel);
        EXPECT_EQ(ui.ShowMessage(u"Done.", marvane::kMbOk, nullptr), marvane::kIdOk);
    }
    EXPECT_EQ(boxes.shown.size(), 4u) << "only the boxes that could answer were asked";
    const std::string records = log.Text();
    for (const char* text : {"Overwrite the file?", "Save the changes?", "Go on?", "Done."}) {
        size_t first = records.find(text);
        ASSERT_NE(first, std::string::npos) << text << "\n" << records;
        size_t count = 0;
        for (size_t at = first; at != std::string::npos; at = records.find(text, at + 1)) ++count;
        EXPECT_EQ(count, 3u) << text;
    }
}

TEST_F(EngineModule, DialogSlots) {
    Start();
    LogCapture log;
    CVXReport report;
    CVXExportOption* option = report.CreateExportOption(5);
    ASSERT_NE(option, nullptr);
    engineui::CvxEngineUI& ui = engineui::CvxEngineUI::Get();

    // The file and folder slots are the window system's dialogs, which cannot show without a
    // display: they answer cancelled. Empty slots answer cancelled too and name the dialog in
    // a record.
    const engineui::EngineDialogSlots filled = ui.GetDialogs();
    EXPECT_TRUE(filled.openFile && filled.saveFile && filled.folder);
    EXPECT_FALSE(option->ShowOptionDlg());
    EXPECT_FALSE(ui.ShowPageSetupDialog(&report.GetPrinter()));
    EXPECT_FALSE(ui.ShowPrinterSetupDialog(&report.GetPrinter()));
    EXPECT_FALSE(ui.ShowPrintDialog(&report.GetPrinter()));
    EXPECT_EQ(ui.ShowOpenFileDialog(u"PDF", u"pdf", u"a.pdf"), u"");
    EXPECT_EQ(ui.ShowSaveFileDialog(u"PDF", u"pdf", u"a.pdf"), u"");
    EXPECT_EQ(ui.ShowFolderDialog(u"Folder", nullptr), u"");
    ui.ShowAboutBox(&report);
    ui.ShowPrintPreview(&report, 3, true, true);
    ui.StartProgress(u"Exporting");
    ui.StopProgress();
    ui.ShowNetworkFailure(26529, u"http://example.test/t.vxf", u"refused", nullptr);
    const std::string records = log.Text();
    for (const char* name :
         {"export option", "page setup", "printer setup", "print", "about", "print preview",
          "progress", "network failure"})
        EXPECT_NE(records.find(std::string("The ") + name + " dialog is not available"),
                  std::string::npos)
            << name << "\n"
            << records;
    EXPECT_NE(records.find("http://example.test/t.vxf"), std::string::npos)
        << "the network failure is still told";
    for (const char* name : {"open file", "save file", "folder"})
        EXPECT_EQ(records.find(std::string("The ") + name + " dialog is not available"),
                  std::string::npos)
            << name;

    // A filled slot gets the object itself.
    engineui::EngineDialogSlots slots = ui.GetDialogs();
    CVXExportOption* asked = nullptr;
    slots.exportOptions = [&asked](CVXExportOption* o) {
        asked = o;
        return true;
    };
    ui.SetDialogs(slots);
    EXPECT_TRUE(option->ShowOptionDlg());
    EXPECT_EQ(asked, option);
    asked = nullptr;
    option->AbortShowOptionDlg = true;
    EXPECT_TRUE(option->ShowOptionDlg()) << "skipped once";
    EXPECT_EQ(asked, nullptr);
    EXPECT_FALSE(option->AbortShowOptionDlg);

    // A new start of the module fills the slots again.
    desktop::ResetDesktopModule();
    Start();
    EXPECT_FALSE(engineui::CvxEngineUI::Get().GetDialogs().exportOptions);
}

// The boxes the module installs: the window system's message boxes, answered on the test desktop
// by injected input. The engine is stopped and started again around these tests (the module
// starts its own): the window system's fonts follow it, so that they run in this process. The
// failed start's box is looked at in a process of its own, whose module never started before:
// after a start of the module in the same process its box does not come up on the desktop.
class EngineModuleOnDesktop : public EngineModule {
public:
    struct Desktop {
        Desktop() {
            ui::WindowClass plain;
            plain.name = u"VxEngineUiOwner";
            plain.background = 0xFFFFFF;
            ui::RegisterClass(plain);
            ui::CreateParams p;
            p.className = plain.name;
            p.text = u"Report";
            p.style = ui::WS_OVERLAPPEDWINDOW | ui::WS_VISIBLE;
            p.Place(ui::Rect::FromSize(200, 150, 700, 500));
            owner = ui::CreateWindowEx(p);
            desktop.PumpUntilIdle();
        }
        ui::TestDesktop desktop;
        ui::HWnd owner;
    };

protected:
    void RunOnDesktop(void (*body)(Desktop&)) {
        engineui::SetMessageBoxes(nullptr);
        Desktop d;
        body(d);
    }
    // The checks that failed in this process, on the standard error (which the parent shows).
    static void ReportFailures() {
        const testing::TestResult* result =
            testing::UnitTest::GetInstance()->current_test_info()->result();
        for (int i = 0; i < result->total_part_count(); ++i) {
            const testing::TestPartResult& part = result->GetTestPartResult(i);
            if (part.failed())
                std::cerr << (part.file_name() ? part.file_name() : "") << ":" << part.line_number()
                          << ": " << part.message() << "\n";
        }
    }
    // Runs the test's body on a test desktop in a process of its own: it exits 0 when every
    // check held, and its failures show in the parent's message.
    void RunAlone(void (*body)(Desktop&)) {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        EXPECT_EXIT(
            {
                RunOnDesktop(body);
                TearDown();
                ReportFailures();
                std::exit(::testing::Test::HasFailure() ? 1 : 0);
            },
            ::testing::ExitedWithCode(0), "");
    }
};

void Key(uint32_t vk) {
    ui::InjectKey(vk, true);
    ui::InjectKey(vk, false);
}

void ClickOn(ui::HWnd h) {
    ui::Rect r;
    ui::GetWindowRect(h, &r);
    ui::InjectMouseMove(ui::Point{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    ui::InjectMouseButton(ui::MouseButton::Left, true);
    ui::InjectMouseButton(ui::MouseButton::Left, false);
}

void AsksAreAnswered(EngineModuleOnDesktop::Desktop& d) {
    ui::TestDesktop& desktop = d.desktop;
    const ui::HWnd owner = d.owner;
    std::string reason;
    ASSERT_TRUE(desktop::StartDesktopModule(reason)) << reason;
    ASSERT_EQ(engineui::GetMessageBoxes(), &desktop::WindowSystemMessageBoxes());
    marvane::IvxEngineUI& ui = marvane::GetEngineUI();
    EXPECT_TRUE(ui.IsInteractive()) << "the test desktop answers boxes";
    ASSERT_EQ(ui::GetActiveWindow(), owner);
    const struct {
        const char* name;
        int (*ask)(marvane::IvxEngineUI&);
        intptr_t click;  // the button clicked, or 0: Escape
        int answer;
        std::vector<std::u16string> buttons;  // the texts of IDOK, IDCANCEL, IDYES, IDNO shown
    } cases[] = {
        {"AskYesNo, Yes",
         [](marvane::IvxEngineUI& u) { return u.AskYesNo(u"Replace it?", nullptr); },
         ui::IDYES, marvane::kIdYes, {u"&Yes", u"&No"}},
        {"AskYesNo, No",
         [](marvane::IvxEngineUI& u) { return u.AskYesNo(u"Replace it?", nullptr); },
         ui::IDNO, marvane::kIdNo, {u"&Yes", u"&No"}},
        {"AskYesNoCancel, Escape",
         [](marvane::IvxEngineUI& u) { return u.AskYesNoCancel(u"Save it?", nullptr); }, 0,
         marvane::kIdCancel, {u"Cancel", u"&Yes", u"&No"}},
        {"ShowMessage error OK/Cancel, Cancel",
         [](marvane::IvxEngineUI& u) {
             return u.ShowMessage(u"The export failed.",
                                  marvane::kMbOkCancel | marvane::kMbIconError, nullptr);
         },
         ui::IDCANCEL, marvane::kIdCancel, {u"OK", u"Cancel"}},
        {"ShowMessage error OK/Cancel, OK",
         [](marvane::IvxEngineUI& u) {
             return u.ShowMessage(u"The export failed.",
                                  marvane::kMbOkCancel | marvane::kMbIconError, nullptr);
         },
         ui::IDOK, marvane::kIdOk, {u"OK", u"Cancel"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ui::HWnd box, boxOwner;
        std::u16string caption;
        std::vector<std::u16string> buttons;
        bool ownerDisabled = false;
        desktop.WhenIdle([&] {
            box = ui::GetActiveWindow();
            boxOwner = ui::GetParent(box);
            caption = ui::GetWindowText(box);
            ownerDisabled = !ui::IsWindowEnabled(owner);
            for (intptr_t id : {ui::IDOK, ui::IDCANCEL, ui::IDYES, ui::IDNO})
                if (ui::GetDlgItem(box, static_cast<uintptr_t>(id)))
                    buttons.push_back(ui::GetDlgItemText(box, static_cast<int32_t>(id)));
            if (c.click)
                ClickOn(ui::GetDlgItem(box, static_cast<uintptr_t>(c.click)));
            else
                Key(ui::VK_ESCAPE);
        });
        EXPECT_EQ(c.ask(ui), c.answer);
        EXPECT_NE(box, owner) << "a box showed";
        EXPECT_EQ(caption, u"Message");  // language text 29024
        EXPECT_EQ(boxOwner, owner) << "the null owner is the active window";
        EXPECT_TRUE(ownerDisabled);
        EXPECT_EQ(buttons, c.buttons);
        EXPECT_FALSE(ui::IsWindow(box));
        EXPECT_TRUE(ui::IsWindowEnabled(owner));
    }
}

// The engine's file and folder dialogs: the viewers' centred ones over the window system's,
// driven by the keyboard.
void FileAndFolderDialogsAnswer(EngineModuleOnDesktop::Desktop& d) {
    ui::TestDesktop& desktop = d.desktop;
    const ui::HWnd owner = d.owner;
    std::string reason;
    ASSERT_TRUE(desktop::StartDesktopModule(reason)) << reason;
    marvane::IvxEngineUI& ui = marvane::GetEngineUI();
    testutil::TempFolder folder;
    std::u16string dir = folder.path16();
    while (dir.size() > 1 && dir.back() == u'/') dir.pop_back();
    ui::HWnd dlg, dlgOwner;
    std::u16string name;
    desktop.WhenIdle([&] {
        dlg = ui::GetActiveWindow();
        dlgOwner = ui::GetWindow(dlg, ui::GW_OWNER);
        name = ui::GetDlgItemText(dlg, ui::kFileDlgName);
        Key(ui::VK_RETURN);
    });
    EXPECT_EQ(ui.ShowSaveFileDialog(u"Text", u"txt", dir + u"/vexil_error.txt"),
              dir + u"/vexil_error.txt");
    EXPECT_NE(dlg, owner) << "a dialog showed";
    EXPECT_EQ(dlgOwner, owner);
    EXPECT_EQ(name, u"vexil_error.txt");

    desktop.WhenIdle([&] { Key(ui::VK_ESCAPE); });
    EXPECT_EQ(ui.ShowOpenFileDialog(u"Text", u"txt", dir + u"/"), u"");

    // The folder dialog opens under the window it is given; Enter takes the folder chosen.
    desktop.WhenIdle([&] {
        dlg = ui::GetActiveWindow();
        dlgOwner = ui::GetWindow(dlg, ui::GW_OWNER);
        Key(ui::VK_RETURN);
    });
    const std::u16string chosen =
        ui.ShowFolderDialog(u"Export to", reinterpret_cast<marvane::UiOwner>(
                                              static_cast<uintptr_t>(owner.value)));
    EXPECT_FALSE(chosen.empty());
    EXPECT_EQ(chosen[0], u'/');
    EXPECT_EQ(dlgOwner, owner);
    EXPECT_FALSE(ui::IsWindow(dlg));
}

void AFailedStart(EngineModuleOnDesktop::Desktop& d) {
    ui::TestDesktop& desktop = d.desktop;
    const ui::HWnd owner = d.owner;
    testutil::TempFolder empty;
    marvane::SetLanguageFolder(empty.path16());
    const std::string line = "Vexil initialization failed, Failed to initialize lang resource.";
    const std::string file = viewertest::OutputPath("engineui_failure.png");
    std::filesystem::remove(file);
    std::string dump, error;
    bool shot = false;
    ui::HWnd box;
    desktop.WhenIdle([&] {
        box = ui::GetActiveWindow();
        desktop.PumpUntilIdle();
        dump = desktop.DumpTree(box);
        shot = desktop.Screenshot(box, file, &error);
        Key(ui::VK_RETURN);
    });
    testing::internal::CaptureStdout();
    const char16_t* text = VXGetResString(28004);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), line + "\n");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text[0], u'\0');
    EXPECT_FALSE(desktop::IsDesktopModuleStarted());
    EXPECT_EQ(engineui::GetMessageBoxes(), nullptr) << "the failed start took its boxes down";
    EXPECT_NE(box, owner) << "a box showed";
    EXPECT_FALSE(ui::IsWindow(box));
    // The dialog with the caption, the error icon, the text and its one button.
    EXPECT_EQ(dump.rfind("#32770 \"Vexil7\"", 0), 0u) << dump;
    EXPECT_NE(dump.find("\"" + line + "\""), std::string::npos) << dump;
    EXPECT_NE(dump.find("\"OK\" #1 "), std::string::npos) << dump;
    EXPECT_EQ(dump.find("Cancel"), std::string::npos) << dump;
    ASSERT_TRUE(shot) << error;
    std::cout << dump;

    // The files back: the next start succeeds and shows nothing.
    marvane::SetLanguageFolder(u"");
    EXPECT_EQ(std::u16string(VXGetResString(28004)), u"OK");
    EXPECT_TRUE(desktop::IsDesktopModuleStarted());
}

TEST_F(EngineModuleOnDesktop, TheWindowSystemsBoxesAnswerWhatTheUserChose) {
    RunOnDesktop(&AsksAreAnswered);
}

TEST_F(EngineModuleOnDesktop, TheFileAndFolderSlotsAreTheWindowSystemsDialogs) {
    RunOnDesktop(&FileAndFolderDialogsAnswer);
}

TEST_F(EngineModuleOnDesktop, AFailedStartShowsItsBox) {
    RunAlone(&AFailedStart);
}

TEST_F(EngineModule, UndrivenTheWindowSystemsBoxesAnswerAtOnce) {
    // Headless and no test desktop: nobody answers a box.
    const char* before = std::getenv("VEXIL_UI_BACKEND");
    const std::string kept = before ? before : "";
    ::setenv("VEXIL_UI_BACKEND", "headless", 1);
    engineui::SetMessageBoxes(nullptr);
    Start();
    LogCapture log;
    EXPECT_EQ(engineui::GetMessageBoxes(), &desktop::WindowSystemMessageBoxes());
    EXPECT_FALSE(desktop::WindowSystemMessageBoxes().CanAnswer());
    EXPECT_FALSE(marvane::GetEngineUI().IsInteractive());
    EXPECT_EQ(marvane::GetEngineUI().AskYesNo(u"Overwrite the file?", nullptr), marvane::kIdNo);
    EXPECT_NE(log.Text().find("Overwrite the file?"), std::string::npos) << log.Text();
    if (before)
        ::setenv("VEXIL_UI_BACKEND", kept.c_str(), 1);
    else
        ::unsetenv("VEXIL_UI_BACKEND");
}

}  // namespace engineui_test
