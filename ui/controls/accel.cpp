// Accelerator tables: keys that become commands before the key message is dispatched.
#include <mutex>
#include <unordered_map>
#include <vector>

#include "core/exceptions.h"
#include "ui/controls/menus.h"
#include "ui/core/input.h"
#include "ui/core/queue.h"
#include "ui/core/window.h"

namespace vexil::ui {

namespace {

// Keeps accelerator tables in one map for the process, from handle number to key list, and turns a
// matching key message into WM_COMMAND. Numbers count up from 1 and are not used again, so a
// destroyed table's handle finds nothing instead of a newer table. The lock guards both the map
// and the counter. Loading from a module copies the resource's keys into a new table, which is
// destroyed like one made by hand.
struct Tables {
    std::mutex lock;
    std::unordered_map<uint64_t, std::vector<Accelerator>> tables;
    uint64_t next = 1;
};

Tables& TheTables() {
    // Never deleted, so the tables outlive the destructors of other statics at exit.
    static Tables* tables = new Tables();
    return *tables;
}

bool Down(uint32_t vk) {
    return GetKeyState(vk) < 0;
}

}  // namespace

HAccel CreateAcceleratorTable(const Accelerator* keys, int count) {
    if (!keys || count <= 0) return HAccel{};
    Tables& t = TheTables();
    std::lock_guard lock(t.lock);
    const uint64_t h = t.next++;
    t.tables[h].assign(keys, keys + count);
    return HAccel{h};
}

HAccel LoadAccelerators(std::string_view module, int32_t id) {
    const ResourceModule* m = FindResourceModule(module);
    const AcceleratorTable* table = m ? m->FindAccelerators(id) : nullptr;
    if (!table || table->keys.empty()) {
        const std::string n = std::to_string(id);
        marvane::WriteCoreLog(u"Accelerator table " + std::u16string(n.begin(), n.end()) +
                                  u" of module \"" + std::u16string(module.begin(), module.end()) +
                                  u"\" does not exist",
                              false);
        return HAccel{};
    }
    return CreateAcceleratorTable(table->keys.data(), static_cast<int>(table->keys.size()));
}

bool DestroyAcceleratorTable(HAccel table) {
    Tables& t = TheTables();
    std::lock_guard lock(t.lock);
    return t.tables.erase(table.value) > 0;
}

bool TranslateAccelerator(HWnd hwnd, HAccel table, const Msg& msg) {
    const bool keyDown = msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN;
    const bool character = msg.message == WM_CHAR || msg.message == WM_SYSCHAR;
    if (!IsWindow(hwnd) || (!keyDown && !character)) return false;
    const bool shift = Down(VK_SHIFT), ctrl = Down(VK_CONTROL), alt = Down(VK_MENU);
    uint16_t command = 0;
    bool found = false;
    {
        Tables& t = TheTables();
        std::lock_guard lock(t.lock);
        auto it = t.tables.find(table.value);
        if (it == t.tables.end()) return false;
        for (const Accelerator& a : it->second) {
            if (a.flags & FVIRTKEY) {
                if (!keyDown || a.key != msg.wParam) continue;
                // Modifiers must match exactly: an entry for Ctrl+S does not fire on Ctrl+Shift+S.
                if (((a.flags & FSHIFT) != 0) != shift || ((a.flags & FCONTROL) != 0) != ctrl ||
                    ((a.flags & FALT) != 0) != alt)
                    continue;
            } else {
                if (!character || a.key != msg.wParam) continue;
                // Shift and Ctrl already shaped the character, so Alt alone is compared.
                if (((a.flags & FALT) != 0) != alt) continue;
            }
            // The command is copied out so that the lock is free before the message goes out; a
            // handler that creates or destroys a table takes the same lock.
            command = a.command;
            found = true;
            break;
        }
    }
    if (!found) return false;
    // A command whose item in the window's menu is greyed is taken and not sent.
    const HWnd top = GetAncestor(hwnd, GA_ROOT);
    if (const HMenu menu = GetMenu(top ? top : hwnd)) {
        const uint32_t state = GetMenuState(menu, command, MF_BYCOMMAND);
        // 0xFFFFFFFF means the menu has no such item; it is ruled out first because its MF_GRAYED
        // bit is set too.
        if (state != 0xFFFFFFFF && (state & MF_GRAYED)) return true;
    }
    // The 1 in the high word tells the receiver that the command came from an accelerator.
    SendMessage(hwnd, WM_COMMAND, MakeWParam(command, 1), 0);
    return true;
}

}  // namespace vexil::ui
