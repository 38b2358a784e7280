/*
 * Keeps one clipboard for the process and reconciles it with the desktop's through an optional
 * bridge. A thread opens it, empties or fills it, and closes it; the close publishes what changed.
 * Before most reads and changes FollowDesktop compares the bridge's change count with the last one
 * seen, and a foreign copy drops the local formats and turns reads towards the desktop. All of
 * this shares one state under one mutex.
 */
#include "ui/services/clipboard.h"

#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "core/strings.h"
#include "ui/backend/desktopclipboard.h"

namespace vexil::ui {

namespace {

struct ClipboardState {
    // Guards every field below and is held during calls into the bridge. It is not recursive, so a
    // bridge that called back into the clipboard from such a call would deadlock.
    std::mutex lock;
    std::vector<std::u16string> names;  // registered formats, from kFirstClipboardFormat
    std::thread::id opener;             // default: closed
    HWnd openWindow;
    HWnd owner;
    // Either these hold the contents or desktopHolds is set; the two are not mixed.
    std::map<uint32_t, std::vector<uint8_t>> formats;
    uint32_t sequence = 1;
    bool changed = false;  // since it was opened: published at the close
    DesktopClipboard* bridge = nullptr;
    uint64_t bridgeSeen = 0;    // the desktop's change count as of our last look
    bool desktopHolds = false;  // another program copied since: reads go to the desktop
};

// Allocated once and not destroyed, so the clipboard still works while static objects are torn
// down at exit.
ClipboardState& State() {
    static ClipboardState* state = new ClipboardState;
    return *state;
}

// The caller holds the lock. The first test matters because a default id stands for a closed
// clipboard.
bool OpenedHere(const ClipboardState& s) {
    return s.opener != std::thread::id() && s.opener == std::this_thread::get_id();
}

// Takes note of a copy made in another program since we last looked: what we held is gone.
void FollowDesktop(ClipboardState& s) {
    if (!s.bridge) return;
    const uint64_t now = s.bridge->ChangeCount();
    if (now == s.bridgeSeen) return;
    s.bridgeSeen = now;
    s.formats.clear();
    s.owner = HWnd{};
    s.desktopHolds = true;
    ++s.sequence;
}

// Ids index the name list: 0xC002 is names[2]. Names are not removed, so an id stays valid for the
// life of the process. An empty result means a standard or unknown id.
std::u16string FormatName(const ClipboardState& s, uint32_t format) {
    if (format < kFirstClipboardFormat || format - kFirstClipboardFormat >= s.names.size())
        return std::u16string();
    return s.names[format - kFirstClipboardFormat];
}

// An odd last byte is dropped, so 7 bytes give 3 units, and the text ends before the first NUL.
// Copying avoids reading the bytes through a pointer of the wrong type.
std::u16string UnitsOf(const std::vector<uint8_t>& bytes) {
    std::u16string text(bytes.size() / 2, u'\0');
    if (!text.empty()) std::memcpy(text.data(), bytes.data(), text.size() * 2);
    const size_t nul = text.find(u'\0');
    if (nul != std::u16string::npos) text.resize(nul);
    return text;
}

// The caller holds the lock and has called FollowDesktop. Besides CF_UNICODETEXT only registered
// formats can be asked for, because the bridge finds blocks by name; CF_TEXT therefore gives
// false.
bool ReadDesktop(ClipboardState& s, uint32_t format, std::vector<uint8_t>* out) {
    if (!s.bridge || !s.desktopHolds) return false;
    if (format == CF_UNICODETEXT) {
        std::u16string text;
        if (!s.bridge->ReadText(&text)) return false;
        out->resize(text.size() * 2);
        if (!text.empty()) std::memcpy(out->data(), text.data(), out->size());
        return true;
    }
    const std::u16string name = FormatName(s, format);
    return !name.empty() && s.bridge->ReadBlock(name, out);
}

// Standard formats other than CF_UNICODETEXT have no registered name and stay in the process. The
// change count is read again afterwards, so that FollowDesktop does not take our own publication
// for another program's copy and clear the formats.
void Publish(ClipboardState& s) {
    if (!s.bridge) return;
    std::u16string text;
    std::vector<ClipboardBlock> blocks;
    for (const auto& [id, data] : s.formats) {
        if (id == CF_UNICODETEXT) text = UnitsOf(data);
        const std::u16string name = FormatName(s, id);
        if (!name.empty()) blocks.push_back(ClipboardBlock{name, data});
    }
    std::string error;
    // What the desktop refuses stays in the process: the clipboard here still holds it.
    if (s.bridge->Publish(text, blocks, &error)) s.desktopHolds = false;
    s.bridgeSeen = s.bridge->ChangeCount();
}

}  // namespace

uint32_t RegisterClipboardFormat(std::u16string_view name) {
    if (name.empty() || name.size() > 255) return 0;
    ClipboardState& s = State();
    std::lock_guard lock(s.lock);
    for (size_t i = 0; i < s.names.size(); ++i)
        if (marvane::EqualAsciiNoCase(s.names[i], name))
            return kFirstClipboardFormat + static_cast<uint32_t>(i);
    // Ids end at 0xFFFF, which leaves room for 0x4000 names; the last one is stored while the size
    // is 0x3FFF.
    if (s.names.size() > 0xFFFF - kFirstClipboardFormat) return 0;
    s.names.emplace_back(name);
    return kFirstClipboardFormat + static_cast<uint32_t>(s.names.size() - 1);
}

bool GetClipboardFormatName(uint32_t format, std::u16string* name) {
    ClipboardState& s = State();
    std::lock_guard lock(s.lock);
    std::u16string found = FormatName(s, format);
    if (found.empty()) return false;
    *name = std::move(found);
    return true;
}

bool OpenClipboard(HWnd owner) {
    ClipboardState& s = State();
    std::lock_guard lock(s.lock);
    if (s.opener != std::thread::id() && s.opener != std::this_thread::get_id()) return false;
    // Only a fresh opening resets the flag. Opening again on the same thread keeps it, or changes
    // made so far would not be published. Openings are not counted: one close ends them all.
    if (s.opener == std::thread::id()) s.changed = false;
    s.opener = std::this_thread::get_id();
    s.openWindow = owner;
    return true;
}

bool CloseClipboard() {
    ClipboardState& s = State();
    std::lock_guard lock(s.lock);
    if (!OpenedHere(s)) return false;
    // Publishing waits for the close, so the desktop gets all formats as one set.
    if (s.changed) Publish(s);
    s.changed = false;
    s.opener = std::thread::id();
    s.openWindow = HWnd{};
    return true;
}

HWnd GetOpenClipboardWindow() {
    ClipboardState& s = State();
    std::lock_guard lock(s.lock);
    return s.openWindow;
}

HWnd GetClipboardOwner() {
    ClipboardState& s = State();
    std::lock_guard lock(s.lock);
    FollowDesktop(s);
    return s.owner;
}

bool EmptyClipboard() {
    ClipboardState& s = State();
    std::lock_guard lock(s.lock);
    if (!OpenedHere(s)) return false;
    // Takes in a pending foreign copy first; noticed later, it would wipe the data put in after
    // the emptying.
    FollowDesktop(s);
    s.formats.clear();
    s.owner = s.openWindow;
    s.desktopHolds = false;
    // An emptied clipboard is a change as well, and is published even if nothing is put in.
    s.changed = true;
    ++s.sequence;
    return true;
}

uint32_t GetClipboardSequenceNumber() {
    ClipboardState& s = State();
    std::lock_guard lock(s.lock);
    FollowDesktop(s);
    return s.sequence;
}

ClipboardMemory ClipboardMemory::Allocate(size_t bytes) {
    ClipboardMemory m;
    if (bytes > kMaxClipboardBytes) return m;
    // A block of size 0 still gets memory, so empty data differ from a failed allocation.
    m.data_.reset(new (std::nothrow) uint8_t[bytes ? bytes : 1]);
    if (m.data_) m.size_ = bytes;
    return m;
}

bool SetClipboardData(uint32_t format, ClipboardMemory block) {
    if (!block || format == 0) return false;
    std::vector<uint8_t> data(block.data(), block.data() + block.size());
    ClipboardState& s = State();
    std::lock_guard lock(s.lock);
    if (!OpenedHere(s)) return false;
    // Ids from 0xC000 up must have been registered; lower ones are taken without a check.
    if (format != CF_UNICODETEXT && FormatName(s, format).empty() &&
        format >= kFirstClipboardFormat)
        return false;
    FollowDesktop(s);
    if (s.desktopHolds) {
        // Data put on what another program copied joins nothing of it.
        s.formats.clear();
        s.desktopHolds = false;
    }
    if (format == CF_UNICODETEXT) {
        // Text is stored without its terminator: "ab" with a NUL arrives as 6 bytes and is kept as
        // 4.
        const std::u16string text = UnitsOf(data);
        data.resize(text.size() * 2);
    }
    s.formats[format] = std::move(data);
    s.changed = true;
    ++s.sequence;
    return true;
}

bool SetClipboardText(std::u16string_view text) {
    ClipboardMemory m = ClipboardMemory::Allocate(text.size() * 2);
    if (!m) return false;
    if (!text.empty()) std::memcpy(m.data(), text.data(), text.size() * 2);
    return SetClipboardData(CF_UNICODETEXT, std::move(m));
}

bool GetClipboardData(uint32_t format, ClipboardMemory* out) {
    std::vector<uint8_t> data;
    {
        ClipboardState& s = State();
        std::lock_guard lock(s.lock);
        if (!OpenedHere(s)) return false;
        FollowDesktop(s);
        if (s.desktopHolds) {
            if (!ReadDesktop(s, format, &data)) return false;
        } else {
            auto it = s.formats.find(format);
            if (it == s.formats.end()) return false;
            data = it->second;
        }
    }
    // The copy for the caller is made after the lock is released, and `out` is untouched on
    // failure.
    ClipboardMemory m = ClipboardMemory::Allocate(data.size());
    if (!m) return false;
    if (!data.empty()) std::memcpy(m.data(), data.data(), data.size());
    *out = std::move(m);
    return true;
}

bool GetClipboardText(std::u16string* text) {
    ClipboardMemory m;
    if (!GetClipboardData(CF_UNICODETEXT, &m)) return false;
    text->resize(m.size() / 2);
    if (!text->empty()) std::memcpy(text->data(), m.data(), text->size() * 2);
    return true;
}

bool IsClipboardFormatAvailable(uint32_t format) {
    ClipboardState& s = State();
    std::lock_guard lock(s.lock);
    FollowDesktop(s);
    if (!s.desktopHolds) return s.formats.count(format) != 0;
    std::vector<uint8_t> data;
    // The desktop is asked by reading the format in full, so this costs as much as fetching the
    // data.
    return ReadDesktop(s, format, &data);
}

void SetClipboardBridge(DesktopClipboard* bridge) {
    ClipboardState& s = State();
    std::lock_guard lock(s.lock);
    // Plugging in the same bridge again must not reset the change count, or a copy not yet noticed
    // would be missed.
    if (s.bridge == bridge) return;
    s.bridge = bridge;
    // What the process holds stays (published at its next change); a process that holds
    // nothing reads what the desktop holds.
    s.bridgeSeen = bridge ? bridge->ChangeCount() : 0;
    s.desktopHolds = bridge && s.formats.empty();
}

}  // namespace vexil::ui
