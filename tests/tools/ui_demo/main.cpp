// ui_demo --page PAGE [--shot FILE [--scale S] | --backend NAME]
//
// Shows a page of the window system's demo: with --shot it builds the page on the test desktop
// (headless, on the virtual clock; at the display scale S, default 1), lets it settle, writes the
// page's frame as a PNG file and exits 0; without it the page opens on the display (the backend
// --backend names, else the one VEXIL_UI_BACKEND names, else the one the display allows) until its
// frame is closed, and exits 0. An unknown page exits 2 naming the pages; wrong arguments exit 2
// with the usage; a failure (no display, a backend that does not start) exits 1. The UI language
// is the user's locale's (LC_ALL, LC_MESSAGES, LANG), its texts from the language files beside
// the program; without them the pages show their own texts.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <string>

#include "core/lang.h"
#include "tools/ui_demo/pages.h"
#include "ui/backend/backend.h"
#include "ui/core/metrics.h"
#include "ui/core/queue.h"
#include "ui/core/window.h"
#include "ui/testkit/testdesktop.h"

namespace vexil::uidemo {

namespace {

const Page kPages[] = {
    {"core", &BuildCorePage}, {"gdi", &BuildGdiPage}, {"controls", &BuildControlsPage},
    {"edit", &BuildEditPage}, {"dialogs", &BuildDialogsPage}, {"complex", &BuildComplexPage, true},
    {"platform", &BuildPlatformPage}, {"commondialogs", &BuildCommonDialogsPage}};

ui::TestDesktop* gDesktop = nullptr;

void SettleOnTestDesktop() {
    gDesktop->PumpUntilIdle();
}

void SettleOnDisplay() {
    ui::Msg m;
    while (ui::PeekMessage(&m, ui::HWnd{}, 0, 0, ui::PM_REMOVE) && m.message != ui::WM_QUIT) {
        ui::TranslateMessage(m);
        ui::DispatchMessage(m);
    }
}

int Usage() {
    std::fprintf(stderr,
                 "usage: ui_demo --page PAGE [--shot FILE [--scale S] | --backend headless|sdl2]\n"
                 "  pages: %s\n",
                 PageNames().c_str());
    return 2;
}

int Shot(const Page& page, const std::string& file, double scale) {
    ui::TestDesktop desktop;
    ui::SetDisplayScale(scale);
    gDesktop = &desktop;
    ui::HWnd top = page.build(&SettleOnTestDesktop);
    if (!top) {
        std::fprintf(stderr, "ui_demo: page %s could not be built\n", page.name);
        return 1;
    }
    desktop.PumpUntilIdle();
    std::string error;
    ui::Rect placed;
    ui::GetWindowRect(top, &placed);
    if (!(page.withPopups ? desktop.ScreenshotArea(placed, file, &error) : desktop.Screenshot(top, file, &error))) {
        std::fprintf(stderr, "ui_demo: %s could not be written: %s\n", file.c_str(), error.c_str());
        return 1;
    }
    gDesktop = nullptr;
    return 0;
}

int Show(const Page& page, std::string name) {
    if (name.empty()) name = ui::ChooseBackendName();
    if (name == "headless") {
        std::fprintf(stderr,
                     "ui_demo: no display to show page %s on (the headless backend); write it "
                     "as a picture with --shot FILE\n",
                     page.name);
        return 1;
    }
    std::string error;
    std::unique_ptr<ui::Backend> backend = ui::CreateBackend(name, &error);
    if (!backend) {
        std::fprintf(stderr, "ui_demo: %s\n", error.c_str());
        return 1;
    }
    ui::SetBackend(std::move(backend));
    ui::HWnd top = page.build(&SettleOnDisplay);
    if (!top) {
        std::fprintf(stderr, "ui_demo: page %s could not be built\n", page.name);
        return 1;
    }
    ui::MessageLoop loop;
    loop.RunUntil([top] { return !ui::IsWindow(top); });
    // The display's windows and its connection go before the program ends.
    ui::SetBackend(nullptr);
    return 0;
}

}  // namespace

const Page* FindPage(std::string_view name) {
    for (const Page& p : kPages)
        if (name == p.name) return &p;
    return nullptr;
}

std::string PageNames() {
    std::string names;
    for (const Page& p : kPages) {
        if (!names.empty()) names += ", ";
        names += p.name;
    }
    return names;
}

}  // namespace vexil::uidemo

int main(int argc, char** argv) {
    using namespace vexil::uidemo;
    std::string page, shot, backend;
    double scale = 0;
    bool wantShot = false;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--page") && i + 1 < argc) {
            page = argv[++i];
        } else if (!std::strcmp(argv[i], "--shot") && i + 1 < argc) {
            shot = argv[++i];
            wantShot = true;
        } else if (!std::strcmp(argv[i], "--backend") && i + 1 < argc) {
            backend = argv[++i];
        } else if (!std::strcmp(argv[i], "--scale") && i + 1 < argc) {
            char* end = nullptr;
            scale = std::strtod(argv[++i], &end);
            if (*end || !(scale >= 0.5 && scale <= 4)) return Usage();
        } else {
            return Usage();
        }
    }
    if (page.empty() || (wantShot && (shot.empty() || !backend.empty())) ||
        (scale != 0 && !wantShot))
        return Usage();
    const Page* p = FindPage(page);
    if (!p) {
        std::fprintf(stderr, "ui_demo: unknown page \"%s\"; the pages are: %s\n", page.c_str(),
                     PageNames().c_str());
        return 2;
    }
    try {
        marvane::InitLanguageTexts(marvane::LanguageFlavour::Desktop);
    } catch (const std::exception&) {
        std::fprintf(stderr, "ui_demo: no language files: the pages show their own texts\n");
    }
    return wantShot ? Shot(*p, shot, scale != 0 ? scale : 1) : Show(*p, backend);
}
