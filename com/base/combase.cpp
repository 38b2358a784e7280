// The module lock, BSTR texts and GUID texts.
#include "com/base/combase.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "core/encodings.h"

namespace vexil::com {

namespace {

// Counts what keeps the library loaded, makes, measures and frees BSTRs, and turns GUIDs into text
// and back. The BSTRs come from AllocBytes, which stores a byte count ahead of the text; the
// length and free calls step back from the text pointer into that block, so they need null or a
// pointer of this layout. The GUID entry points at the end check their arguments and leave the
// work to ParseGuid and GuidChars.
std::atomic<long> g_moduleLocks{0};

// A BSTR block: 4 bytes of padding (so that the text is 8-aligned), the byte count, the text,
// two NUL bytes.
constexpr size_t kBstrHeader = 8;
constexpr size_t kMaxBstrBytes = 0x7FFFFFF0;

// Returns the address of the text, not of the block: 4 bytes of text take 14, with the count at
// offset 4, the text at 8 and the NULs at 12 and 13. Null bytes give a zeroed text of the asked
// length.
BSTR AllocBytes(const void* bytes, size_t count) noexcept {
    if (count > kMaxBstrBytes) return nullptr;
    auto* block = static_cast<unsigned char*>(std::malloc(kBstrHeader + count + 2));
    if (!block) return nullptr;
    const auto bytesCount = static_cast<uint32_t>(count);
    std::memcpy(block + 4, &bytesCount, 4);
    if (bytes)
        std::memcpy(block + kBstrHeader, bytes, count);
    else
        std::memset(block + kBstrHeader, 0, count);
    // Two single bytes, since the count may be odd (SysAllocStringByteLen) and a char16_t stored
    // there would be misaligned.
    block[kBstrHeader + count] = 0;
    block[kBstrHeader + count + 1] = 0;
    return reinterpret_cast<BSTR>(block + kBstrHeader);
}

int HexDigit(char16_t c) noexcept {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

}  // namespace

void LockModule() noexcept { g_moduleLocks.fetch_add(1, std::memory_order_relaxed); }
// Pairs with the acquire load in ModuleLockCount: a thread that reads zero also sees the work done
// before the last count was dropped.
void UnlockModule() noexcept { g_moduleLocks.fetch_sub(1, std::memory_order_acq_rel); }
long ModuleLockCount() noexcept { return g_moduleLocks.load(std::memory_order_acquire); }

BSTR NewBstr(std::u16string_view text) noexcept {
    return AllocBytes(text.data(), text.size() * sizeof(char16_t));
}

std::u16string Widen(std::string_view text) {
    return marvane::Utf8ToUtf16(text.data(), text.size());
}

bool ParseGuid(std::u16string_view text, GUID& guid) noexcept {
    if (text.size() != 38 || text.front() != u'{' || text.back() != u'}') return false;
    static constexpr int kDashes[] = {9, 14, 19, 24};
    for (int d : kDashes)
        if (text[static_cast<size_t>(d)] != u'-') return false;
    uint8_t bytes[16];
    int n = 0;
    // A dash standing in for a digit is skipped too, but then a pair breaks or fewer than 16 bytes
    // result, and the text is refused.
    for (size_t i = 1; i + 1 < text.size();) {
        if (text[i] == u'-') {
            ++i;
            continue;
        }
        const int hi = HexDigit(text[i]);
        const int lo = HexDigit(text[i + 1]);
        if (hi < 0 || lo < 0 || n >= 16) return false;
        bytes[n++] = static_cast<uint8_t>(hi * 16 + lo);
        i += 2;
    }
    if (n != 16) return false;
    // Shifts put the first digits highest on any byte order: 00020400 becomes 0x00020400. The guid
    // is written only from here on, so a refused text leaves it unchanged.
    guid.Data1 = (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) |
                 (uint32_t(bytes[2]) << 8) | bytes[3];
    guid.Data2 = static_cast<uint16_t>((bytes[4] << 8) | bytes[5]);
    guid.Data3 = static_cast<uint16_t>((bytes[6] << 8) | bytes[7]);
    std::memcpy(guid.Data4, bytes + 8, 8);
    return true;
}

void GuidChars(const GUID& guid, char16_t* out) noexcept {
    static constexpr char kHex[] = "0123456789ABCDEF";
    size_t at = 0;
    // Keeps leading zeros: put(0x2B, 4) shifts by 12, 8, 4 and 0 and writes 002B.
    auto put = [&](uint32_t value, int digits) {
        for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
            out[at++] = static_cast<char16_t>(kHex[(value >> shift) & 0xF]);
    };
    out[at++] = u'{';
    put(guid.Data1, 8);
    out[at++] = u'-';
    put(guid.Data2, 4);
    out[at++] = u'-';
    put(guid.Data3, 4);
    out[at++] = u'-';
    put(guid.Data4[0], 2);
    put(guid.Data4[1], 2);
    out[at++] = u'-';
    for (int i = 2; i < 8; ++i) put(guid.Data4[i], 2);
    out[at++] = u'}';
}

std::u16string GuidText(const GUID& guid) {
    char16_t chars[38];
    GuidChars(guid, chars);
    return std::u16string(chars, 38);
}

}  // namespace vexil::com

using namespace vexil::com;

extern "C" BSTR SysAllocString(const OLECHAR* text) {
    if (!text) return nullptr;
    return NewBstr(std::u16string_view(text));
}

extern "C" BSTR SysAllocStringLen(const OLECHAR* text, UINT len) {
    // Tested before the doubling, which could wrap where size_t has 32 bits.
    if (len > kMaxBstrBytes / 2) return nullptr;
    return AllocBytes(text, size_t{len} * 2);
}

extern "C" BSTR SysAllocStringByteLen(const char* bytes, UINT len) {
    return AllocBytes(bytes, len);
}

extern "C" INT SysReAllocStringLen(BSTR* bstr, const OLECHAR* text, UINT len) {
    if (!bstr) return 0;
    // The text may lie in the old BSTR: the new one is made first.
    BSTR fresh = SysAllocStringLen(text, len);
    if (!fresh) return 0;
    SysFreeString(*bstr);
    *bstr = fresh;
    return 1;
}

extern "C" INT SysReAllocString(BSTR* bstr, const OLECHAR* text) {
    if (!bstr) return 0;
    // A null text leaves a null BSTR and counts as success; an empty one goes on to get a BSTR of
    // length zero.
    if (!text) {
        SysFreeString(*bstr);
        *bstr = nullptr;
        return 1;
    }
    return SysReAllocStringLen(bstr, text,
                               static_cast<UINT>(std::u16string_view(text).size()));
}

extern "C" void SysFreeString(BSTR bstr) {
    if (!bstr) return;
    std::free(reinterpret_cast<unsigned char*>(bstr) - kBstrHeader);
}

extern "C" UINT SysStringByteLen(BSTR bstr) {
    if (!bstr) return 0;
    uint32_t bytes = 0;
    std::memcpy(&bytes, reinterpret_cast<unsigned char*>(bstr) - 4, 4);
    return bytes;
}

// Counts whole characters, so 5 bytes give 2.
extern "C" UINT SysStringLen(BSTR bstr) { return SysStringByteLen(bstr) / 2; }

extern "C" HRESULT IIDFromString(LPCOLESTR text, IID* iid) {
    if (!iid) return E_INVALIDARG;
    if (!text || !ParseGuid(text, *iid)) return E_INVALIDARG;
    return S_OK;
}

extern "C" INT StringFromGUID2(REFGUID guid, LPOLESTR text, INT size) {
    // Room for 38 characters and the NUL; a smaller buffer is left unwritten.
    if (!text || size < 39) return 0;
    GuidChars(guid, text);
    text[38] = 0;
    return 39;
}
