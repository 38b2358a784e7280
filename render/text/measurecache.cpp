#include "render/text/measurecache.h"

#include <cstring>
#include <memory>
#include <string>

#include "core/fonts.h"
#include "engine/model/values/font.h"
#include "engine/model/report/textoptions.h"
#include "engine/model/values/values.h"

namespace vexil {

namespace {

// Sets of four entries each: a text whose set is full replaces the set's entries in turn.
constexpr size_t kSets = 1024;  // a power of two
constexpr size_t kWays = 4;

// Every number the measurement depends on, compared byte for byte (doubles by their bits, so
// a NaN meets itself and -0 misses 0, which only costs a layout).
struct KeyNumbers {
    const marvane::FontFace* face;
    uint64_t poolSerial;
    double fontSize;
    double formatNumbers[6];
    double width;
    double shrinkMinRatio;
    int32_t charset;
    uint32_t alignment;
    uint8_t fontFlags;
    uint8_t optionBits;
    uint8_t textOptions;
    uint8_t unused[5];  // named, so that no padding escapes the comparison
};
static_assert(sizeof(KeyNumbers) == 8 * 11 + 4 * 2 + 8, "KeyNumbers has no padding");

struct Entry {
    bool used = false;
    uint64_t hash = 0;
    KeyNumbers numbers{};
    std::u16string faceName;
    std::u16string text;
    TextExtent extent;
};

struct Key {
    KeyNumbers numbers;
    const char16_t* text;
    size_t length;
    const std::u16string* faceName;
    uint64_t hash;
};

// The ways' hashes sit together ahead of the entries: a text that misses (most texts of a long
// list) reads one cache line of its set, not a line of each entry.
struct Set {
    uint64_t hashes[kWays] = {};
    uint8_t usedWays = 0;  // bit i: ways[i].used
    Entry ways[kWays];
    uint8_t next = 0;  // the way the next new entry replaces when all are used
};

struct Table {
    std::unique_ptr<Set[]> sets;
    bool enabled = true;
    TextMeasureCacheStats stats;
};

Table& ThreadTable() {
    thread_local Table table;
    return table;
}

// Mixes the bytes into the hash eight at a time (a key is some hundred bytes, asked for at every
// measurement), the last few one by one.
uint64_t HashBytes(uint64_t h, const void* data, size_t size) {
    const unsigned char* p = static_cast<const unsigned char*>(data);
    for (; size >= 8; p += 8, size -= 8) {
        uint64_t word;
        std::memcpy(&word, p, 8);
        h = (h ^ word) * 1099511628211ull;
        h ^= h >> 32;
    }
    for (size_t i = 0; i < size; ++i) {
        h ^= p[i];
        h *= 1099511628211ull;
    }
    return h;
}

void FillNumbers(KeyNumbers& n, const CVXTextFormat* format, marvane::CmvFont* font,
                 double width) {
    // Every byte is a member (no padding): each is written, so none is left over.
    n.face = font->GetFontFace();
    n.poolSerial = font->cache() ? font->cache()->serial() : 0;
    n.fontSize = font->size;
    n.charset = font->charset;
    n.fontFlags = static_cast<uint8_t>((font->bold ? 1 : 0) | (font->italic ? 2 : 0) |
                                       (font->underline ? 4 : 0) | (font->strikeout ? 8 : 0));
    if (format) {
        n.optionBits = format->OptionBits;
        n.alignment = format->AlignmentWord;
        n.formatNumbers[0] = format->TextAngle;
        n.formatNumbers[1] = format->FontWidthRatio;
        n.formatNumbers[2] = format->FirstCharIndent;
        n.formatNumbers[3] = format->CharacterSpacing;
        n.formatNumbers[4] = format->LineSpacing;
        n.formatNumbers[5] = format->ParagraphSpacing;
    } else {
        const CVXTextFormat reset;
        n.optionBits = reset.OptionBits;
        n.alignment = reset.AlignmentWord;
        for (double& number : n.formatNumbers) number = 0;
        n.formatNumbers[1] = reset.FontWidthRatio;
    }
    n.textOptions = static_cast<uint8_t>((GetTextWrapToJustify() ? 1 : 0) |
                                         (GetTextWrapByWord() ? 2 : 0) |
                                         (GetMissingCharBox() ? 4 : 0));
    n.width = width;
    n.shrinkMinRatio = GetShrinkFontMinWidthRatio();
    for (uint8_t& byte : n.unused) byte = 0;
}

Key MakeKey(const char16_t* text, int length, const CVXTextFormat* format,
            marvane::CmvFont* font, double width) {
    Key key;
    KeyNumbers& n = key.numbers;
    FillNumbers(n, format, font, width);
    key.text = length > 0 ? text : nullptr;
    key.length = length > 0 && text ? static_cast<size_t>(length) : 0;
    key.faceName = &font->faceName;
    uint64_t h = 14695981039346656037ull;
    h = HashBytes(h, &n, sizeof n);
    h = HashBytes(h, key.faceName->data(), key.faceName->size() * sizeof(char16_t));
    if (key.length) h = HashBytes(h, key.text, key.length * sizeof(char16_t));
    // The set is chosen by low bits: every bit of the words reaches them.
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    key.hash = h;
    return key;
}

bool Matches(const Entry& e, const Key& k) {
    return e.used && e.hash == k.hash && e.text.size() == k.length &&
           std::memcmp(&e.numbers, &k.numbers, sizeof k.numbers) == 0 &&
           e.faceName == *k.faceName &&
           (k.length == 0 || std::memcmp(e.text.data(), k.text, k.length * sizeof(char16_t)) == 0);
}

Set& SetOf(Table& table, uint64_t hash) {
    if (!table.sets) table.sets = std::make_unique<Set[]>(kSets);
    return table.sets[(hash ^ (hash >> 29)) & (kSets - 1)];
}

bool Rememberable(int length, double width) {
    return length <= kMaxRememberedTextLength && width >= 0;
}

bool FindByKey(Table& table, const Key& key, TextExtent& out) {
    Set& set = SetOf(table, key.hash);
    for (size_t i = 0; i < kWays; ++i) {
        const Entry& e = set.ways[i];
        if (set.hashes[i] == key.hash && Matches(e, key)) {
            ++table.stats.hits;
            out = e.extent;
            return true;
        }
    }
    ++table.stats.misses;
    return false;
}

void StoreByKey(Table& table, const Key& key, const TextExtent& extent) {
    Set& set = SetOf(table, key.hash);
    size_t way = kWays;
    for (size_t i = 0; i < kWays; ++i) {
        if (!(set.usedWays & (1u << i)) ||
            (set.hashes[i] == key.hash && Matches(set.ways[i], key))) {
            way = i;
            break;
        }
    }
    if (way == kWays) {
        way = set.next;
        set.next = static_cast<uint8_t>((set.next + 1) % kWays);
    }
    Entry* e = &set.ways[way];
    if (!e->used) ++table.stats.entries;
    // The entry is unused while it is rewritten, so a failed copy leaves no half key behind.
    e->used = false;
    set.usedWays = static_cast<uint8_t>(set.usedWays & ~(1u << way));
    e->text.assign(key.text ? key.text : u"", key.length);
    e->faceName = *key.faceName;
    e->numbers = key.numbers;
    e->hash = key.hash;
    e->extent = extent;
    set.hashes[way] = key.hash;
    e->used = true;
    set.usedWays = static_cast<uint8_t>(set.usedWays | (1u << way));
}

}  // namespace

bool FindRememberedExtent(const char16_t* text, int length, const CVXTextFormat* format,
                          marvane::CmvFont* font, double width, TextExtent& out) {
    Table& table = ThreadTable();
    if (!table.enabled || !font || !Rememberable(length, width)) return false;
    return FindByKey(table, MakeKey(text, length, format, font, width), out);
}

void RememberExtent(const char16_t* text, int length, const CVXTextFormat* format,
                    marvane::CmvFont* font, double width, const TextExtent& extent) {
    Table& table = ThreadTable();
    if (!table.enabled || !font || !Rememberable(length, width)) return;
    StoreByKey(table, MakeKey(text, length, format, font, width), extent);
}

TextExtent MeasureTextRemembered(const char16_t* text, int length, const CVXTextFormat* format,
                                 marvane::CmvFont* font, double width) {
    Table& table = ThreadTable();
    const bool remember = table.enabled && font && Rememberable(length, width);
    Key key;
    TextExtent extent;
    if (remember) {
        key = MakeKey(text, length, format, font, width);
        if (FindByKey(table, key, extent)) return extent;
    }
    // The layout may change the width ratio of its format while it works: it gets a copy.
    CVXTextFormat copy;
    if (format) copy.Assign(*format);
    TextBlockLayout layout(text, length, &copy, font);
    extent = layout.Measure(width);
    if (remember) StoreByKey(table, key, extent);
    return extent;
}

void TextLayoutSignature(const char16_t* text, int length, const CVXTextFormat* format,
                         marvane::CmvFont* font, std::string& out) {
    KeyNumbers numbers;
    FillNumbers(numbers, format, font, 0);
    const std::u16string& face = font->faceName;
    const size_t faceLength = face.size();
    const size_t textBytes =
        length > 0 && text ? static_cast<size_t>(length) * sizeof(char16_t) : 0;
    // Sized once, then filled in place (a reused buffer keeps its room).
    out.resize(sizeof numbers + sizeof faceLength + faceLength * sizeof(char16_t) + textBytes);
    char* p = out.data();
    std::memcpy(p, &numbers, sizeof numbers);
    p += sizeof numbers;
    // The face name's length keeps the face name and the text apart.
    std::memcpy(p, &faceLength, sizeof faceLength);
    p += sizeof faceLength;
    if (faceLength) std::memcpy(p, face.data(), faceLength * sizeof(char16_t));
    p += faceLength * sizeof(char16_t);
    if (textBytes) std::memcpy(p, text, textBytes);
}

bool IsTextLayoutSignature(const std::string& signature, const char16_t* text, int length,
                           const CVXTextFormat* format, marvane::CmvFont* font) {
    const std::u16string& face = font->faceName;
    const size_t faceLength = face.size();
    const size_t textBytes =
        length > 0 && text ? static_cast<size_t>(length) * sizeof(char16_t) : 0;
    KeyNumbers numbers;
    if (signature.size() !=
        sizeof numbers + sizeof faceLength + faceLength * sizeof(char16_t) + textBytes)
        return false;
    // The parts in the order TextLayoutSignature writes them.
    const char* p = signature.data();
    if (textBytes && std::memcmp(p + signature.size() - textBytes, text, textBytes) != 0)
        return false;
    FillNumbers(numbers, format, font, 0);
    if (std::memcmp(p, &numbers, sizeof numbers) != 0) return false;
    p += sizeof numbers;
    if (std::memcmp(p, &faceLength, sizeof faceLength) != 0) return false;
    p += sizeof faceLength;
    return !faceLength || std::memcmp(p, face.data(), faceLength * sizeof(char16_t)) == 0;
}

TextLayoutStamp TextLayoutStamp::Take(const CVXTextFormat& format, const marvane::CmvFont& font) {
    TextLayoutStamp stamp;
    stamp.format = &format;
    stamp.font = &font;
    stamp.formatChanges = format.GetChanges();
    stamp.fontChanges = CVXFont::GetFontChanges();
    stamp.switchChanges = GetTextLayoutSwitchChanges();
    stamp.poolSerial = font.cache() ? font.cache()->serial() : 0;
    return stamp;
}

bool IsTextOfLayoutSignature(const std::string& signature, const char16_t* text, int length,
                             const marvane::CmvFont& font) {
    const size_t textBytes =
        length > 0 && text ? static_cast<size_t>(length) * sizeof(char16_t) : 0;
    if (signature.size() !=
        sizeof(KeyNumbers) + sizeof(size_t) + font.faceName.size() * sizeof(char16_t) + textBytes)
        return false;
    return !textBytes ||
           std::memcmp(signature.data() + signature.size() - textBytes, text, textBytes) == 0;
}

std::string TextLayoutSignature(const char16_t* text, int length, const CVXTextFormat* format,
                                marvane::CmvFont* font) {
    std::string out;
    TextLayoutSignature(text, length, format, font, out);
    return out;
}

void ClearTextMeasureCache() {
    Table& table = ThreadTable();
    table.sets.reset();
    table.stats = TextMeasureCacheStats();
}

void SetTextMeasureCacheEnabled(bool on) {
    ThreadTable().enabled = on;
}

TextMeasureCacheStats GetTextMeasureCacheStats() {
    return ThreadTable().stats;
}

}  // namespace vexil
