// The factories of controls named by a class id, and the hosting window.
#include "ui/dialogs/hosting.h"

#include <mutex>
#include <unordered_map>

#include "core/encodings.h"
#include "core/exceptions.h"
#include "ui/core/input.h"
#include "ui/core/resources.h"
#include "ui/core/window.h"

namespace vexil::ui {

namespace {

// A null fn stands for no registration. Find returns such an entry for an unknown class id, so
// callers test fn instead of handling a separate not-found result.
struct Factory {
    ControlFactory fn = nullptr;
    void* context = nullptr;
};

struct Factories {
    std::mutex mutex;
    std::unordered_map<std::u16string, Factory> byClass;  // upper case
};

// The registry is allocated once and not destroyed, so registrations and lookups still work while
// other static objects are being torn down at exit.
Factories& Registry() {
    static Factories* factories = new Factories;
    return *factories;
}

// Folds only the ASCII letters a to z, which covers the hexadecimal digits of a class id. Other
// letters must match exactly.
std::u16string Upper(std::u16string_view s) {
    std::u16string out(s);
    for (char16_t& c : out)
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    return out;
}

// Copies the entry out under the lock, so CreateHostedControl calls the factory with the mutex
// released. A factory may therefore register factories or create further hosted controls; with the
// lock held, that would deadlock.
Factory Find(std::u16string_view classId) {
    Factories& f = Registry();
    std::lock_guard lock(f.mutex);
    auto it = f.byClass.find(Upper(classId));
    return it == f.byClass.end() ? Factory{} : it->second;
}

// ---- The hosting window

struct HostState {
    HWnd control;
};

// Keyed by the host's handle value and separate for each thread, so it needs no lock. A host is
// found only on the thread that handled its WM_CREATE.
std::unordered_map<uint64_t, HostState>& Hosts() {
    thread_local std::unordered_map<uint64_t, HostState> hosts;
    return hosts;
}

LResult HostProc(void*, HWnd hwnd, uint32_t message, WParam wParam, LParam lParam) {
    switch (message) {
        case WM_CREATE: {
            const auto* cs = reinterpret_cast<const CreateStruct*>(lParam);
            DialogControl item;
            if (cs && cs->createParam) item = *static_cast<const DialogControl*>(cs->createParam);
            // The window text and the window's own id replace what the passed item says. The style
            // and persisted data of the item reach the factory unchanged.
            item.className = std::u16string(cs ? cs->text : std::u16string_view());
            item.id = static_cast<int32_t>(GetDlgCtrlID(hwnd));
            Rect client;
            GetClientRect(hwnd, &client);
            std::string error;
            const HWnd control = CreateHostedControl(hwnd, item, client, &error);
            if (!control) {
                marvane::WriteCoreLog(u"The hosting window could not be made: " +
                                          marvane::Utf8ToUtf16(error),
                                      false);
                // Answering -1 to WM_CREATE makes the creation of the host fail, so no host stays
                // without a control.
                return -1;
            }
            // Stored only once the control exists. Size and focus messages that arrive earlier
            // find no entry and do nothing.
            Hosts()[hwnd.value].control = control;
            return 0;
        }
        case WM_SIZE: {
            auto it = Hosts().find(hwnd.value);
            if (it != Hosts().end())
                MoveWindow(it->second.control, 0, 0, LoWord(static_cast<uintptr_t>(lParam)),
                           HiWord(static_cast<uintptr_t>(lParam)), true);
            return 0;
        }
        case WM_SETFOCUS: {
            auto it = Hosts().find(hwnd.value);
            // The control may have been destroyed on its own while its entry remains until the
            // host goes, hence the IsWindow test.
            if (it != Hosts().end() && IsWindow(it->second.control)) SetFocus(it->second.control);
            return 0;
        }
        case WM_NCDESTROY:
            // Dropped with the host's last message, so that a later window with the same handle
            // value does not find the old control.
            Hosts().erase(hwnd.value);
            break;
        default:
            break;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

}  // namespace

// Registering a class id again replaces its factory and context, and a null factory removes the
// registration. The context pointer is kept as given and must stay valid as long as the factory
// can be called.
void RegisterControlFactory(std::u16string_view classId, ControlFactory factory, void* context) {
    Factories& f = Registry();
    std::lock_guard lock(f.mutex);
    if (factory)
        f.byClass[Upper(classId)] = Factory{factory, context};
    else
        f.byClass.erase(Upper(classId));
}

bool HasControlFactory(std::u16string_view classId) {
    return Find(classId).fn != nullptr;
}

HWnd CreateHostedControl(HWnd parent, const DialogControl& item, const Rect& pixels,
                         std::string* error) {
    const Factory f = Find(item.className);
    if (!f.fn) {
        if (error)
            *error = "no factory makes the class " +
                     marvane::Utf16ToUtf8(item.className.data(), item.className.size());
        return HWnd{};
    }
    const HWnd made = f.fn(parent, item, pixels, f.context);
    if (!made && error)
        *error = "the factory of the class " +
                 marvane::Utf16ToUtf8(item.className.data(), item.className.size()) +
                 " made no control";
    return made;
}

bool RegisterHostWindowClass() {
    // Runs once and keeps its result, failure included. Success is judged by reading the class
    // back, so a class already registered with HostProc counts, while the same name held by
    // another procedure gives false.
    static const bool registered = [] {
        WindowClass cls;
        cls.name = WC_HOSTWINDOW;
        cls.proc = Procedure{&HostProc, nullptr};
        cls.background = kNoBackground;
        RegisterClass(cls);
        WindowClass known;
        return GetClassInfo(WC_HOSTWINDOW, &known) && known.proc.fn == &HostProc;
    }();
    return registered;
}

HWnd GetHostedControl(HWnd host) {
    auto it = Hosts().find(host.value);
    return it == Hosts().end() ? HWnd{} : it->second.control;
}

}  // namespace vexil::ui
