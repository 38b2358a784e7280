// vx-instance [ARGUMENT...]: a program that runs once per user under the name that
// VX_INSTANCE_NAME gives (default "vx-instance"). The first start
// prints "first" and serves: each later start's argument list (its whole command line) reaches
// its window as WM_COPYDATA and is printed as "got: " with the arguments in brackets; a list
// holding "--quit" ends it. A later start hands its command line over, prints the answer and
// ends with 0 once answered (1 when the hand-off failed).
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ui/core/copydata.h"
#include "ui/core/queue.h"
#include "ui/core/window.h"
#include "ui/services/singleinstance.h"

using namespace vexil::ui;

namespace {

class Receiver : public Window {
protected:
    LResult OnMessage(const MessageArgs& a, bool& handled) override {
        if (a.message != WM_COPYDATA) {
            handled = false;
            return 0;
        }
        std::vector<std::string> args;
        if (!InstanceArgumentsFromCopyData(a.lParam, args)) return 1;
        std::string line = "got:";
        bool quit = false;
        for (const std::string& s : args) {
            line += " [" + s + "]";
            quit = quit || s == "--quit";
        }
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
        if (quit) PostQuitMessage(0);
        return 0;
    }
};

}  // namespace

int main(int argc, char** argv) {
    const char* name = std::getenv("VX_INSTANCE_NAME");
    SingleInstance place(name && *name ? name : "vx-instance");
    std::string error;
    switch (place.Acquire(error)) {
        case SingleInstance::Role::kFailed:
            std::fprintf(stderr, "vx-instance: %s\n", error.c_str());
            return 1;
        case SingleInstance::Role::kLater: {
            std::vector<std::string> args(argv, argv + argc);
            int32_t answer = 0;
            if (!place.HandOver(args, 5000, 10000, answer, error)) {
                std::fprintf(stderr, "vx-instance: %s\n", error.c_str());
                return 1;
            }
            std::printf("answered %d\n", int(answer));
            return 0;
        }
        case SingleInstance::Role::kFirst: break;
    }
    WindowClass cls;
    cls.name = u"VxInstanceReceiver";
    RegisterClass(cls);
    Receiver window;
    CreateParams p;
    p.className = cls.name.c_str();
    p.text = u"vx-instance";
    p.style = WS_OVERLAPPEDWINDOW;
    p.Place({0, 0, 100, 100});
    const HWnd hwnd = window.Create(p);
    if (!hwnd || !place.Serve(DeliverInstanceArgumentsTo(hwnd))) {
        std::fprintf(stderr, "vx-instance: cannot serve\n");
        return 1;
    }
    std::printf("first\n");
    std::fflush(stdout);
    Msg m;
    while (GetMessage(&m)) DispatchMessage(m);
    place.Release();
    DestroyWindow(hwnd);
    return 0;
}
