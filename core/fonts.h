// Fonts: the font description used everywhere in the engine (CmvFontData), descriptions bound
// to a resolved face (CmvFont), the shared face records (FontFace), the per-report font pools
// (FontCache), the LOGFONTW conversions, the line-height rule of the text layout and the list of
// installed font families. Where a face comes from is core/fontfiles.h.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/memory.h"

// FreeType's face handle, declared here so that this header stays free of FreeType's headers.
struct FT_FaceRec_;
typedef struct FT_FaceRec_* FT_Face;

namespace marvane {

struct FontEntry;
struct CairoFaceRecord;
class FontCache;
class FontFace;

// Constants of the text layout.
inline constexpr double kLineHeightFactor = 1.168;
inline constexpr double kLineGapFactor = 0.168;
inline constexpr double kItalicSlant = 0.342;
inline constexpr double kUnderlineWidthDivisor = 14.25;
inline constexpr double kPixelsPerInch = 96.0;
inline constexpr double kPointsPerInch = 72.0;
inline constexpr int kShaperUnitsPerSize = 8192;
inline constexpr double kDefaultFontSize = 10.5;

// The Windows LOGFONTW record (the same fields and sizes); font pickers and templates written on
// Windows speak it.
struct LOGFONTW {
    int32_t lfHeight = 0;
    int32_t lfWidth = 0;
    int32_t lfEscapement = 0;
    int32_t lfOrientation = 0;
    int32_t lfWeight = 0;
    uint8_t lfItalic = 0;
    uint8_t lfUnderline = 0;
    uint8_t lfStrikeOut = 0;
    uint8_t lfCharSet = 0;
    uint8_t lfOutPrecision = 0;
    uint8_t lfClipPrecision = 0;
    uint8_t lfQuality = 0;
    uint8_t lfPitchAndFamily = 0;
    char16_t lfFaceName[32] = {};
};

// Whether the n units at a and at b are the same. A face name's few units are compared in
// two overlapping windows of four (or two pairs of windows, up to sixteen units) without a
// library call; longer runs go to memcmp.
inline bool SameUnits(const char16_t* a, const char16_t* b, size_t n) {
    const auto word = [](const char16_t* p) {
        uint64_t v;
        std::memcpy(&v, p, sizeof v);
        return v;
    };
    const auto differ = [&](size_t at) { return word(a + at) ^ word(b + at); };
    if (n >= 4 && n <= 8) return (differ(0) | differ(n - 4)) == 0;
    if (n > 8 && n <= 16) return (differ(0) | differ(4) | differ(n - 8) | differ(n - 4)) == 0;
    if (n < 4) {
        for (size_t i = 0; i < n; ++i)
            if (a[i] != b[i]) return false;
        return true;
    }
    return std::memcmp(a, b, n * sizeof(char16_t)) == 0;
}

// A font description: face name, size in points and style flags.
class CmvFontData {
public:
    CmvFontData() = default;
    CmvFontData(const CmvFontData& other) = default;
    CmvFontData& operator=(const CmvFontData& other);
    virtual ~CmvFontData();

    // Same object, or equal face names (unit by unit), charset, size (exact), italic, underline,
    // strikeout and bold.
    bool operator==(const CmvFontData& other) const {
        if (this == &other) return true;
        // The numbers first: fonts that differ mostly differ there, and cost no text comparison.
        return size == other.size && charset == other.charset && bold == other.bold &&
               italic == other.italic && underline == other.underline &&
               strikeout == other.strikeout && faceName.size() == other.faceName.size() &&
               SameUnits(faceName.data(), other.faceName.data(), faceName.size());
    }
    bool operator!=(const CmvFontData& other) const { return !(*this == other); }

    void SetFromLogFont(const LOGFONTW& logFont);
    // The pen width of underline and strike-out lines, in points.
    double GetUnderlineWidth() const { return size / kUnderlineWidthDivisor; }

    bool bold = false;
    bool italic = false;
    // A family name, or a family name followed by style words ("Segoe UI Semibold").
    std::u16string faceName;
    int32_t charset = 0;  // only the low byte is used
    double size = 0.0;    // points
    bool underline = false;
    bool strikeout = false;
};

// A description bound to a font cache and resolved, on first use, to a shared face.
class CmvFont : public CmvFontData, public CmvNonCopyable {
public:
    // A null cache means the process-wide default cache.
    CmvFont(FontCache* cache, const CmvFontData& data);
    explicit CmvFont(const CmvFontData& data);
    CmvFont(const CmvFont& other);
    // Copies the description and the resolved pointers; the cache stays.
    CmvFont& operator=(const CmvFont& other);
    ~CmvFont() override;

    FontCache* cache() const { return cache_; }

    // The face for (face name, bold, italic), looked up once and kept. Never null once the
    // registry has its default font. Throws what the look-up throws (an empty face name, or a
    // missing font when the registry's failure action is to throw).
    FontFace* GetFontFace() const {
        if (FontFace* face = face_.load(std::memory_order_acquire)) return face;
        return LookUpFontFace();
    }
    // The shared cairo face record of the face, made once and kept.
    CairoFaceRecord* EnsureCairoFace() const;

    void ToLogFont(LOGFONTW& out) const;
    // size x face height / units per em x 1.168, in points.
    double GetLineHeight() const;
    // size x face height / units per em x 0.342 x 0.5 when the font or its face is italic.
    double GetItalicOverhang() const;
    double ShaperUnitsToPixels(int32_t v) const {
        return size * 4.0 / 3.0 * v / kShaperUnitsPerSize;
    }

    // Fallback fonts the text layout found for this font: the pooled font of this description
    // on another face. Remembered without a lock for a few faces; a remembered font is handed
    // out only while its size and style flags still equal this font's (a private copy whose
    // size changed asks its pool again). Copies of the font start with none.
    CmvFont* FindFallbackFont(const FontFace* face) const;
    void RememberFallbackFont(const FontFace* face, CmvFont* font) const;

private:
    // GetFontFace's first call: the look-up, kept in face_.
    FontFace* LookUpFontFace() const;

    static constexpr int kFallbackSlots = 4;
    FontCache* cache_;
    mutable std::atomic<const FontFace*> fallbackFaces_[kFallbackSlots] = {};
    mutable std::atomic<CmvFont*> fallbackFonts_[kFallbackSlots] = {};
    // Filled lazily; atomics because the default font is shared between threads.
    mutable std::atomic<FontFace*> face_{nullptr};
    mutable std::atomic<CairoFaceRecord*> cairoFace_{nullptr};
};

// One face of one font file, opened with FreeType. Owned by the font registry (or by the list
// CollectInstalledFontFaces fills). Faces are shared between threads: everything that loads
// glyphs or otherwise changes the FreeType face runs under the face's own lock (FaceLock).
class FontFace : public CmvNonCopyable {
public:
    // Takes over `face` (closed by the destructor).
    FontFace(const FontEntry* entry, int styleIndex, FT_Face face);
    ~FontFace();

    const FontEntry* entry() const { return entry_; }
    // bold + 2 x italic of the request that created the face.
    int styleIndex() const { return styleIndex_; }
    // The FreeType face (96 points at 96 dpi). Hold a FaceLock while loading glyphs, setting
    // sizes or reading glyph slots; the face's fixed metrics may be read without it.
    FT_Face ftFace() const { return face_; }
    std::recursive_mutex& faceMutex() const { return mutex_; }

    // The entry's second name when it has one, else its name.
    std::u16string GetName() const;
    // The entry's localised name for the UI language, else its second name, else its name.
    std::u16string GetDisplayName() const;
    // The glyph index of a code point, 0 when the face has none.
    uint32_t GetCharIndex(uint32_t codePoint) const;
    bool HasGlyph(uint32_t codePoint) const { return GetCharIndex(codePoint) != 0; }
    // The horizontal advance of a glyph x 482 / 1920, rounded as MulDiv does; 0 when the glyph
    // cannot be loaded.
    int32_t GetPdfGlyphAdvance(uint32_t glyphIndex) const;
    // FreeType's family name without spaces, then its style name unless that is "Regular".
    std::u16string GetPdfFontName() const;
    // Whether the face is a named instance of a variable font.
    bool IsVariationInstance() const;

    // Fixed metrics of the FreeType face (0 / false without one).
    int unitsPerEm() const { return unitsPerEm_; }
    int height() const { return height_; }
    bool isItalicStyle() const { return italicStyle_; }
    bool isBoldStyle() const { return boldStyle_; }
    int descender() const { return descender_; }

    // The text shaper's font object that the text layout makes for this face; destroyed with the
    // face record by `destroy`. Set under the face lock; read from any thread without it (a font
    // once set is never replaced while the face is in use).
    void SetShaperFont(void* font, void (*destroy)(void*));
    void* GetShaperFont() const { return shaperFont_.load(std::memory_order_acquire); }

    // Slots for the users of the face (PDF embedding and the text layout), under the face lock.
    bool userFlags[2] = {false, false};
    int32_t userValues[2] = {-2, -1};

private:
    const FontEntry* entry_;
    int styleIndex_;
    FT_Face face_;
    mutable std::recursive_mutex mutex_;
    mutable std::optional<std::u16string> name_;
    mutable std::optional<std::u16string> displayName_;
    std::atomic<void*> shaperFont_{nullptr};
    void (*shaperFontDestroy_)(void*) = nullptr;
    // Copied from the face when the record is made (a face's fixed metrics never change): the
    // text layout reads them for every text it measures or draws.
    int unitsPerEm_ = 0;
    int height_ = 0;
    int descender_ = 0;
    bool italicStyle_ = false;
    bool boldStyle_ = false;
};

// Holds a face's lock for a scope.
class FaceLock {
public:
    explicit FaceLock(const FontFace& face) : lock_(face.faceMutex()) {}

private:
    std::lock_guard<std::recursive_mutex> lock_;
};

// A pool of fonts with equal descriptions and a list of fallback face names. Every report owns
// one; one process-wide default cache serves fonts made without a report. Thread-safe: an
// internal lock guards what is added to the pool and the fallback list; finding a pooled font
// or a published fallback list takes no lock.
class FontCache : public CmvNonCopyable {
public:
    FontCache();
    // A cache that looks faces up by `names` from the start (no lock taken: nobody else sees it
    // yet, so a cache can be made while the font registry's lock is held).
    explicit FontCache(const std::u16string& names);
    ~FontCache();

    // The fallback face names, separated by ";". Setting them empties the parsed list.
    void SetFaceNames(const std::u16string& names);
    std::u16string GetFaceNames() const;

    // The pooled font equal to `data` (`data` itself when it is one of the pool), else a new
    // pooled font whose face is looked up at once; null when no face at all can be found.
    CmvFont* GetFont(const CmvFontData& data);
    // The first fallback face (in list order, of the wanted style) that has a glyph for the code
    // point, else the default font's face when it has one, else the first of the faces that
    // stand in for every pool (GetCharFallbackFaces) that has it, else null.
    FontFace* FindFaceForChar(uint32_t codePoint, bool bold, bool italic);
    // For every fallback entry in order: its regular, italic, bold and bold-italic faces.
    void CollectFontFaces(std::vector<FontFace*>& out);

    // The faces FindFaceForChar tries for a style (bold + 2 x italic), in its order: the
    // fallback faces found, then the default font's face (null when there is none). Resolved
    // under the lock on the first call per style, then read without a lock; the list stays
    // valid for the life of the pool (a new face-name list publishes new lists).
    struct FallbackFaces {
        std::vector<FontFace*> faces;
        FontFace* defaultFace = nullptr;
    };
    const FallbackFaces& GetFallbackFaces(int style);
    // The registry's faces that stand in for every pool (GetCharFallbackFaces), remembered here
    // so that asking again takes no lock.
    const std::vector<FontFace*>& GetStandInFaces(int style);
    // A number no other pool has had, renewed when the fallback face names change: text
    // layouts remembered for this pool and serial stay valid.
    uint64_t serial() const { return serial_.load(std::memory_order_acquire); }

    size_t fontCount() const;

private:
    struct FaceNameEntry {
        std::u16string name;
        FontFace* faces[4] = {nullptr, nullptr, nullptr, nullptr};
        bool resolved[4] = {false, false, false, false};
    };
    void ParseFaceNames();
    FontFace* ResolveSlot(FaceNameEntry& entry, int style);

    mutable std::mutex mutex_;
    std::u16string faceNames_;
    std::vector<FaceNameEntry> entries_;
    std::atomic<const FallbackFaces*> fallback_[4] = {};
    std::atomic<const std::vector<FontFace*>*> standIns_[4] = {};
    std::vector<std::unique_ptr<FallbackFaces>> fallbackLists_;  // every list published
    std::atomic<uint64_t> serial_;
    // The pooled fonts, newest first. A font once pooled stays for the life of the pool and its
    // description never changes, so GetFont finds it without the lock (the threads laying out
    // text ask for the same few fonts for every text); fonts are added under the lock.
    struct PooledFont {
        std::unique_ptr<CmvFont> font;
        const PooledFont* next;
    };
    CmvFont* FindPooled(const CmvFontData& data) const;
    std::atomic<const PooledFont*> fonts_{nullptr};
    size_t fontCount_ = 0;
    FontFace* defaultFace_ = nullptr;
    bool defaultResolved_ = false;
};

// The line-height rule of the text layout.
inline double LineHeightScale(double x) {
    return x * kLineHeightFactor;
}

// Inline: the text layout asks them for every text it places (always for the line height,
// which the compiler otherwise leaves out of line in the larger units).
[[gnu::always_inline]] inline double CmvFont::GetLineHeight() const {
    FontFace* face = GetFontFace();
    if (!face || face->unitsPerEm() <= 0) return LineHeightScale(size);
    return size * face->height() / face->unitsPerEm() * kLineHeightFactor;
}

[[gnu::always_inline]] inline double CmvFont::GetItalicOverhang() const {
    FontFace* face = GetFontFace();
    if (!face || face->unitsPerEm() <= 0) return 0.0;
    if (!italic && !face->isItalicStyle()) return 0.0;
    return size * face->height() / face->unitsPerEm() * kItalicSlant * 0.5;
}
inline double LineGapScale(double x) {
    return x * kLineGapFactor;
}
inline double LineHeightUnscale(double x) {
    return x / kLineHeightFactor;
}
inline double PointsToPixels96(double x) {
    return x * 4.0 / 3.0;
}

// Windows MulDiv: a x b / c rounded half away from zero; -1 when c is 0.
int32_t MulDivRound(int32_t a, int32_t b, int32_t c);

// Installed font families for font pickers: pairs {face name, display name}, sorted by display
// name. Built on first use and rebuilt after a font file is registered.
int GetFontFamilyCount();
std::optional<std::u16string> GetFontFamilyName(int index);
std::optional<std::u16string> GetFontFamilyFaceName(int index);
std::optional<std::u16string> GetFontFamilyDisplayName(const std::u16string& faceName);
// One face for every distinct face (file and face index) of the system table and of the
// registered font files, skipping files that cannot be opened.
void CollectInstalledFontFaces(std::vector<std::unique_ptr<FontFace>>& out);

}  // namespace marvane
