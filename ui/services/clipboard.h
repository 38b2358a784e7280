// The clipboard of the window system, one per process, as the desktop code expects it: one
// opener at a time (a thread, with an owner window or none), EmptyClipboard dropping every
// format and making the opener the owner, data by format id, format ids registered by name
// (the same id for the same name in any case), and a sequence number that moves on with every
// change. Data are copied in and out: what SetClipboardData takes is the clipboard's.
//
// A bridge (ui/backend/desktopclipboard.h) carries the clipboard to the desktop's: when a
// clipboard with changes is closed its text and its registered formats' blocks are published;
// when the desktop's clipboard changed since (another program copied), reads go to the desktop.
// The display backend plugs its bridge in (SetClipboardBridge); without one the clipboard stays
// inside the process.
//
// Failure rules: calls that need the clipboard open fail (false, nothing changed) unless the
// calling thread opened it; a block that could not be allocated puts nothing; nothing throws.
// Any thread may call everything here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "ui/core/messages.h"

namespace vexil::ui {

class DesktopClipboard;

// ---- Standard formats
constexpr uint32_t CF_TEXT = 1;
constexpr uint32_t CF_UNICODETEXT = 13;
// Registered formats are numbered from here.
constexpr uint32_t kFirstClipboardFormat = 0xC000;

// The id of a format by name (1 to 255 units; names compare ignoring ASCII case); 0 for an empty
// or too long name, or when every id is taken.
uint32_t RegisterClipboardFormat(std::u16string_view name);
// The name of a registered format; false for the standard ones and unknown ids.
bool GetClipboardFormatName(uint32_t format, std::u16string* name);

// ---- Opening
// Opens the clipboard for the calling thread, `owner` (may be null) becoming the owner at the
// next EmptyClipboard; false while another thread holds it open. Opening it again on the same
// thread succeeds.
bool OpenClipboard(HWnd owner);
bool CloseClipboard();
// The window the clipboard was opened with (null when closed or opened without one).
HWnd GetOpenClipboardWindow();
// The owner: the window of the last EmptyClipboard (null when none or emptied without one).
HWnd GetClipboardOwner();
// Drops every format (the desktop's too, once closed) and makes the opener the owner.
bool EmptyClipboard();
uint32_t GetClipboardSequenceNumber();

// ---- Data
// A block of data for SetClipboardData: allocated without throwing, empty (false) when the
// memory could not be had or the size exceeds what the clipboard carries.
class ClipboardMemory {
public:
    static ClipboardMemory Allocate(size_t bytes);
    ClipboardMemory() = default;
    explicit operator bool() const { return data_ != nullptr; }
    uint8_t* data() { return data_.get(); }
    const uint8_t* data() const { return data_.get(); }
    size_t size() const { return size_; }

private:
    std::unique_ptr<uint8_t[]> data_;
    size_t size_ = 0;
};

// Puts the block under the format in place of what the format held. The clipboard must be open
// by the calling thread; an empty block (a failed allocation) or format 0 puts nothing. For
// CF_UNICODETEXT the block holds UTF-16 units (a terminating NUL and what follows it are left
// out).
bool SetClipboardData(uint32_t format, ClipboardMemory block);
// Text as CF_UNICODETEXT.
bool SetClipboardText(std::u16string_view text);
// A copy of the format's block; false when the clipboard is not open by the calling thread or
// the format is not there.
bool GetClipboardData(uint32_t format, ClipboardMemory* out);
bool GetClipboardText(std::u16string* text);
// Needs no opening.
bool IsClipboardFormatAvailable(uint32_t format);

// ---- The desktop
// The bridge to the desktop's clipboard (null: none). The bridge must stay until it is replaced;
// once this returns the clipboard no longer calls the one it replaced.
void SetClipboardBridge(DesktopClipboard* bridge);

}  // namespace vexil::ui
