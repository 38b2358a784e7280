/*
 * Converts clipboard text between UTF-16 with CR LF and the desktop's UTF-8 with LF, and keeps
 * format blocks in files tied to that text by a stamp. Publish checks its input, removes the older
 * block files, sets the text on the display thread, then writes the blocks stamped with that text
 * and the selection's owner. ReadBlock fetches the current text and owner, computes the stamp
 * again and accepts a file only when both agree. Writer and reader must therefore hash the same
 * UTF-8 bytes, before LF is turned back into CR LF.
 */
#include "ui/backend/sdl2/sdlclipboard.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/encodings.h"
#include "core/privatefolder.h"
#include "ui/backend/sdl2/sdlinternal.h"

namespace vexil::ui {

namespace sdl {

// Each turn of the loop consumes at least one byte, so it ends on any input. E2 82 AC starts with
// cp 2, which grows to 0x82 and then 0x20AC.
std::u16string DecodeUtf8(std::string_view bytes) {
    std::u16string out;
    out.reserve(bytes.size());
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t n = bytes.size();
    size_t i = 0;
    while (i < n) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            out.push_back(c);
            ++i;
            continue;
        }
        // The sequence's length and the smallest code point it may carry.
        int length;
        // `least` catches overlong forms: E0 80 AF would decode to 0x2F, which is below 0x800 and
        // so refused.
        uint32_t cp, least;
        // C0 and C1 could only begin overlong forms, F5 and above lie past U+10FFFF, and 80 to BF
        // are continuations without a start; they all fall to the last branch.
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2, cp = c & 0x1F, least = 0x80;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3, cp = c & 0x0F, least = 0x800;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4, cp = c & 0x07, least = 0x10000;
        } else {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        int k = 1;
        // k ends as the number of bytes that belong together; the bound on n stops a sequence cut
        // off at the end of the input.
        for (; k < length && i + k < n && (p[i + k] & 0xC0) == 0x80; ++k)
            cp = (cp << 6) | (p[i + k] & 0x3F);
        if (k < length || cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            // What was read of a broken sequence is one replacement; the byte that broke it
            // starts anew.
            out.push_back(0xFFFD);
            // k is at least 1 here. For E2 82 41 it is 2, so 41 is read next as a plain "A".
            i += static_cast<size_t>(k);
            continue;
        }
        char16_t units[2];
        out.append(units, static_cast<size_t>(marvane::IteratorUtf32ToUtf16(cp, units)));
        i += static_cast<size_t>(length);
    }
    return out;
}

std::string EncodeUtf8(std::u16string_view text) {
    // Well-formed UTF-16 first: an unpaired surrogate becomes U+FFFD.
    std::u16string checked(text);
    // The extra step over a valid pair keeps its low half from being taken for an unpaired one on
    // the next turn.
    for (size_t i = 0; i < checked.size(); ++i) {
        const char16_t c = checked[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < checked.size() && checked[i + 1] >= 0xDC00 &&
            checked[i + 1] <= 0xDFFF)
            ++i;
        else if (c >= 0xD800 && c <= 0xDFFF)
            checked[i] = 0xFFFD;
    }
    return marvane::Utf16ToUtf8(checked);
}

// Stops at the end of the text, and a negative count gives 0. For U+1F600 followed by "a", 1 code
// point gives 2 units, 2 give 3, and 5 still give 3. An unpaired surrogate counts as one unit.
int32_t UnitsOfCodePoints(std::u16string_view text, int32_t codePoints) {
    size_t i = 0;
    for (int32_t k = 0; k < codePoints && i < text.size(); ++k) {
        const bool pair = text[i] >= 0xD800 && text[i] <= 0xDBFF && i + 1 < text.size() &&
                          text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF;
        i += pair ? 2 : 1;
    }
    return static_cast<int32_t>(i);
}

}  // namespace sdl

namespace {

constexpr char kBlockMagic[8] = {'V', 'X', 'C', 'L', 'I', 'P', '0', '1'};
// The stamp lies at offset 8, the length at 16 and the data from 24; ParseBlockFile reads at these
// same offsets.
constexpr size_t kBlockHeader = 8 + 8 + 8;  // magic, stamp, data length

// Low byte first whatever the machine's byte order, matching GetU64.
void PutU64(std::string& out, uint64_t v) {
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// The caller must have checked that 8 bytes follow `at`. The cast through unsigned char keeps a
// byte of 0x80 or more from being sign-extended over the higher bytes.
uint64_t GetU64(std::string_view in, size_t at) {
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i)
        v |= static_cast<uint64_t>(static_cast<unsigned char>(in[at + i])) << (8 * i);
    return v;
}

// Reads or writes `size` bytes; how many went (fewer at an error or the file's end).
size_t Transfer(int fd, char* data, size_t size, bool write) {
    size_t done = 0;
    while (done < size) {
        const ssize_t n =
            write ? ::write(fd, data + done, size - done) : ::read(fd, data + done, size - done);
        // A signal that came before any byte moved is no error, so the call is made again.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    return done;
}

bool ClipboardFolder(std::string* folder, std::string* error) {
    std::string why;
    if (marvane::PreparePrivateRuntimeFolder("clipboard", *folder, why)) return true;
    if (error) *error = why;
    return false;
}

// Writes a file under another name and renames it into place (a reader sees the old file or the
// new one, never half of one).
bool WriteInPlace(const std::string& folder, const std::string& name, const std::string& bytes,
                  std::string* error) {
    // The process id and the serial together keep two writers, in one process or in several, from
    // sharing a temporary name.
    static std::atomic<uint64_t> serial{0};
    const std::string temp = folder + "/.writing-" + std::to_string(::getpid()) + "-" +
                             std::to_string(serial.fetch_add(1));
    // O_EXCL makes the open fail when the name already exists, even as a link, instead of writing
    // into what is there.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (error) *error = "cannot write " + temp + ": " + std::strerror(errno);
        return false;
    }
    const size_t done = Transfer(fd, const_cast<char*>(bytes.data()), bytes.size(), true);
    // A failed close counts as a failed write. After a short write close is not reached here, so
    // the error path below closes the descriptor.
    const bool ok = done == bytes.size() && ::close(fd) == 0;
    if (!ok || ::rename(temp.c_str(), (folder + "/" + name).c_str()) != 0) {
        if (error) *error = "cannot write " + folder + "/" + name + ": " + std::strerror(errno);
        if (done != bytes.size()) ::close(fd);
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

// The block files of the folder other than `keep` go (an older copy's formats).
void RemoveOtherBlocks(const std::string& folder, const std::vector<std::string>& keep) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    // Names are gathered first and unlinked after the loop, so the folder does not change while it
    // is being read.
    std::vector<std::string> doomed;
    while (dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        constexpr std::string_view kSuffix = ".block";
        if (name.size() <= kSuffix.size() ||
            name.compare(name.size() - kSuffix.size(), kSuffix.size(), kSuffix) != 0)
            continue;
        if (std::find(keep.begin(), keep.end(), name) == keep.end()) doomed.push_back(name);
    }
    ::closedir(dir);
    for (const std::string& name : doomed) ::unlink((folder + "/" + name).c_str());
}

}  // namespace

SdlClipboard::SdlClipboard(std::function<void(const std::function<void()>&)> onDisplayThread,
                           std::function<uint64_t()> owner)
    : onDisplayThread_(std::move(onDisplayThread)), owner_(std::move(owner)) {}

// Drops a CR only when an LF follows it: "a\r\nb\rc" becomes "a\nb\rc".
std::string SdlClipboard::TextToDesktop(std::u16string_view text) {
    std::u16string lf;
    lf.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') continue;
        lf.push_back(text[i]);
    }
    return sdl::EncodeUtf8(lf);
}

// Adds a CR only before an LF that has none, so "a\nb\r\n" becomes "a\r\nb\r\n" and existing pairs
// are not doubled.
std::u16string SdlClipboard::TextFromDesktop(std::string_view bytes) {
    const std::u16string decoded = sdl::DecodeUtf8(bytes);
    std::u16string out;
    out.reserve(decoded.size() + decoded.size() / 16);
    for (size_t i = 0; i < decoded.size(); ++i) {
        if (decoded[i] == u'\n' && (i == 0 || decoded[i - 1] != u'\r')) out.push_back(u'\r');
        out.push_back(decoded[i]);
    }
    return out;
}

// Depends on nothing but its arguments, so another process computes the same value. For equal
// text, two different owners always give different stamps, since the last step maps each owner to
// a value of its own.
uint64_t SdlClipboard::Stamp(std::string_view desktopText, uint64_t owner) {
    // FNV-1a over the text, its length and the owner: another copy almost never stamps alike.
    uint64_t h = 14695981039346656037ull;
    for (unsigned char c : desktopText) h = (h ^ c) * 1099511628211ull;
    h = (h ^ desktopText.size()) * 1099511628211ull;
    return (h ^ owner) * 1099511628211ull;
}

std::string SdlClipboard::BlockFile(uint64_t stamp, const std::vector<uint8_t>& data) {
    std::string out(kBlockMagic, sizeof kBlockMagic);
    PutU64(out, stamp);
    PutU64(out, data.size());
    out.append(reinterpret_cast<const char*>(data.data()), data.size());
    return out;
}

bool SdlClipboard::ParseBlockFile(std::string_view file, uint64_t stamp,
                                  std::vector<uint8_t>* data) {
    // The size test must come first: the GetU64 calls below read up to offset 24.
    if (file.size() < kBlockHeader || file.compare(0, 8, kBlockMagic, 8) != 0) return false;
    const uint64_t length = GetU64(file, 16);
    // The length must match exactly: with 10 data bytes the file has 34, and 33 or 35 are refused.
    if (GetU64(file, 8) != stamp || length > kMaxClipboardBytes ||
        length != file.size() - kBlockHeader)
        return false;
    // `data` is changed only on success.
    data->assign(file.begin() + kBlockHeader, file.end());
    return true;
}

// Letting through only these characters keeps slashes and dots out, so the name stays inside the
// folder. "CF_Vexil7" gives "cf_vexil7.block"; formats that differ only in case share one file.
std::string SdlClipboard::BlockFileName(std::u16string_view format) {
    if (format.empty() || format.size() > 64) return std::string();
    std::string name;
    for (char16_t c : format) {
        const bool ok = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
                        (c >= u'0' && c <= u'9') || c == u'_' || c == u'-';
        if (!ok) return std::string();
        name.push_back(static_cast<char>(c >= u'A' && c <= u'Z' ? c + 32 : c));
    }
    return name + ".block";
}

bool SdlClipboard::Publish(std::u16string_view text, const std::vector<ClipboardBlock>& blocks,
                           std::string* error) {
    const std::string desktop = TextToDesktop(text);
    if (desktop.size() > kMaxClipboardBytes) {
        if (error) *error = "the text is larger than the clipboard's 64 MiB";
        return false;
    }
    // All names and sizes are checked before anything changes, so a refused block leaves the
    // clipboard and the folder as they were.
    std::vector<std::string> names;
    for (const ClipboardBlock& b : blocks) {
        std::string name = BlockFileName(b.format);
        if (name.empty()) {
            if (error) *error = "a clipboard format name must be 1 to 64 letters, digits, _ or -";
            return false;
        }
        if (b.data.size() > kMaxClipboardBytes) {
            if (error) *error = "a clipboard block is larger than the clipboard's 64 MiB";
            return false;
        }
        names.push_back(std::move(name));
    }
    std::string folder;
    // Text alone can be published without the folder, so its failure is then not reported in
    // `error`.
    const bool haveFolder = ClipboardFolder(&folder, blocks.empty() ? nullptr : error);
    if (!haveFolder && !blocks.empty()) return false;
    // The older copy's blocks go before the text changes; the new ones follow once the text is
    // set and its owner known (a reader meanwhile finds none, or ones whose stamp fails).
    if (haveFolder) RemoveOtherBlocks(folder, {});
    bool set = false;
    uint64_t owner = 0;
    std::string why;
    // The lambda fills locals by reference, which relies on the call waiting for it. SDL keeps its
    // error text per thread, so it is fetched here too.
    onDisplayThread_([&] {
        set = SDL_SetClipboardText(desktop.c_str()) == 0;
        if (!set) why = SDL_GetError();
        owner = set && owner_ ? owner_() : 0;
    });
    if (!set) {
        if (error) *error = "the display did not take the clipboard text: " + why;
        return false;
    }
    // Counted as soon as the text is set, because the clipboard has changed even if writing a
    // block fails below.
    NoteChange();
    if (haveFolder) {
        const uint64_t stamp = Stamp(desktop, owner);
        for (size_t i = 0; i < blocks.size(); ++i) {
            if (!WriteInPlace(folder, names[i], BlockFile(stamp, blocks[i].data), error)) {
                // One failed block takes away those already written, so readers do not get a
                // partial set; the text stays set.
                RemoveOtherBlocks(folder, {});
                return false;
            }
        }
    }
    return true;
}

bool SdlClipboard::DesktopText(std::string* bytes, uint64_t* owner) {
    bool have = false;
    onDisplayThread_([&] {
        // The owner is filled in even when there is no text, as ReadBlock needs it for the stamp
        // either way.
        if (owner) *owner = owner_ ? owner_() : 0;
        if (!SDL_HasClipboardText()) return;
        char* text = SDL_GetClipboardText();
        if (!text) return;
        const size_t n = std::strlen(text);
        // Text over the limit is reported as no text; SDL's copy is freed in both cases.
        if (n <= kMaxClipboardBytes) {
            bytes->assign(text, n);
            have = true;
        }
        SDL_free(text);
    });
    return have;
}

bool SdlClipboard::ReadText(std::u16string* text) {
    std::string bytes;
    if (!DesktopText(&bytes, nullptr)) return false;
    *text = TextFromDesktop(bytes);
    return true;
}

bool SdlClipboard::ReadBlock(std::u16string_view format, std::vector<uint8_t>* data) {
    const std::string name = BlockFileName(format);
    std::string folder;
    if (name.empty() || !ClipboardFolder(&folder, nullptr)) return false;
    std::string text;
    uint64_t owner = 0;
    // Missing text counts as empty, so blocks published with an empty text can still match.
    if (!DesktopText(&text, &owner)) text.clear();
    const int fd = ::open((folder + "/" + name).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    std::string file;
    // Anything but a regular file of this user within the size limit leaves `file` empty, which
    // ParseBlockFile refuses.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::getuid() &&
        static_cast<uint64_t>(st.st_size) <= kMaxClipboardBytes + kBlockHeader) {
        file.resize(static_cast<size_t>(st.st_size));
        // Shrinks to what was really read, so a short read fails the length check.
        file.resize(Transfer(fd, file.data(), file.size(), false));
    }
    ::close(fd);
    return ParseBlockFile(file, Stamp(text, owner), data);
}

}  // namespace vexil::ui
