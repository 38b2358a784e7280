// The desktop's clipboard as the window system's clipboard service reaches it. The service
// (ui/services/clipboard.*) keeps the clipboard as Win32 has it (one opener at a time,
// EmptyClipboard, formats by id, a sequence number) inside the process; this bridge carries
// what it holds to the desktop and back:
//   - when a clipboard with new data is closed, the service calls Publish with its text
//     (CF_UNICODETEXT, empty when it has none) and the blocks of its registered formats
//     (CF_VEXIL7 ...);
//   - when it is asked for a format that its own process did not put since the desktop's
//     clipboard last changed (ChangeCount moved), it reads ReadText or ReadBlock.
// Other programs see the text. The blocks pass only between this user's programs of the window
// system, through files beside the text, and only while the desktop still holds the text they
// were put with: a copy in any other program drops them, as EmptyClipboard would.
//
// The display backend that has a clipboard provides the bridge (Backend::Clipboard(); null on the
// headless backend). Any thread may call it; it never calls back into the window system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vexil::ui {

// What a text or one block may hold at most (bytes of its desktop form).
constexpr size_t kMaxClipboardBytes = size_t{64} << 20;

struct ClipboardBlock {
    std::u16string format;  // the registered format's name ("CF_VEXIL7")
    std::vector<uint8_t> data;
};

class DesktopClipboard {
public:
    virtual ~DesktopClipboard() = default;
    // Puts the text (CR LF become LF on the desktop) and the blocks in place of everything the
    // desktop's clipboard held. False, with the reason and nothing put, for a text or a block
    // over kMaxClipboardBytes, a format name that is not 1 to 64 letters, digits, '_' or '-', or
    // when the display or the folder of the blocks refuses.
    virtual bool Publish(std::u16string_view text, const std::vector<ClipboardBlock>& blocks,
                         std::string* error) = 0;
    // The desktop's text as CF_UNICODETEXT: LF (not after CR) becomes CR LF, what is not UTF-8
    // becomes U+FFFD. False when it holds no text, or more than kMaxClipboardBytes.
    virtual bool ReadText(std::u16string* text) = 0;
    // The block of a registered format that one of this user's programs put, while the desktop
    // still holds the text it was put with; false otherwise (nothing, another program's copy
    // since, a damaged or oversized file).
    virtual bool ReadBlock(std::u16string_view format, std::vector<uint8_t>* data) = 0;
    // Moves on whenever the desktop's clipboard changes (here or in another program).
    virtual uint64_t ChangeCount() = 0;
};

}  // namespace vexil::ui
