// The desktop clipboard of the sdl2 backend (see ui/backend/desktopclipboard.h): the text is
// SDL's clipboard text (the X11 CLIPBOARD selection as UTF-8), set and read on the backend's
// thread; the blocks of registered formats are files of the private folder
// $XDG_RUNTIME_DIR/vexil/clipboard/ (0700), one per format ("<name in lower case>.block", 0600,
// written under another name and renamed into place, opened without following links, refused
// past 64 MiB or when damaged), each stamped with a hash of the desktop text set with it and the
// X11 window that then owned the selection: a block is read only while both still hold, so a copy
// of anything in any other program drops it.
#pragma once

#include <atomic>
#include <functional>
#include <string>

#include "ui/backend/desktopclipboard.h"

namespace vexil::ui {

class SdlClipboard : public DesktopClipboard {
public:
    // `onDisplayThread` runs a function on the thread of every SDL call and waits for it;
    // `owner`, called there, names the selection's owner now (0: unknown).
    SdlClipboard(std::function<void(const std::function<void()>&)> onDisplayThread,
                 std::function<uint64_t()> owner);

    bool Publish(std::u16string_view text, const std::vector<ClipboardBlock>& blocks,
                 std::string* error) override;
    bool ReadText(std::u16string* text) override;
    bool ReadBlock(std::u16string_view format, std::vector<uint8_t>* data) override;
    uint64_t ChangeCount() override { return changes_.load(std::memory_order_acquire); }

    // The display's clipboard changed (SDL_CLIPBOARDUPDATE).
    void NoteChange() { changes_.fetch_add(1, std::memory_order_acq_rel); }

    // The desktop forms of the text, both ways (for the tests of the conversions): CR LF to LF
    // and UTF-8 out; UTF-8 (bad bytes as U+FFFD) and LF to CR LF in.
    static std::string TextToDesktop(std::u16string_view text);
    static std::u16string TextFromDesktop(std::string_view bytes);
    // The stamp that ties a block to the desktop text it was put with and the selection's owner.
    static uint64_t Stamp(std::string_view desktopText, uint64_t owner);
    // A block file's bytes for a stamp, and the block read back from such bytes (false for
    // bytes that are not one, or whose stamp differs).
    static std::string BlockFile(uint64_t stamp, const std::vector<uint8_t>& data);
    static bool ParseBlockFile(std::string_view file, uint64_t stamp, std::vector<uint8_t>* data);
    // The file name of a format ("cf_vexil7.block"); empty for a name that is not allowed.
    static std::string BlockFileName(std::u16string_view format);

private:
    // The desktop text now, as set (UTF-8; false when there is none), and the selection's owner.
    bool DesktopText(std::string* bytes, uint64_t* owner);

    std::function<void(const std::function<void()>&)> onDisplayThread_;
    std::function<uint64_t()> owner_;
    std::atomic<uint64_t> changes_{0};
};

}  // namespace vexil::ui
