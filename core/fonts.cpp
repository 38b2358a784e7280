/*
 * Turns font descriptions into shared faces and pooled font objects. A CmvFont asks the registry
 * for its face and cairo record and keeps both in atomics, while a FontCache gives equal
 * descriptions one pooled CmvFont and resolves its list of face names into faces to try for a
 * character. Pooled fonts and published lists are read without a lock, through acquire loads, and
 * are added under the cache's mutex; they are freed only with the cache, since readers may still
 * hold them. FreeType calls on a shared face run under that face's own lock.
 */
#include "core/fonts.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <limits>
#include <string_view>

#include "core/exceptions.h"
#include "core/fontfiles.h"
#include "core/strings.h"

namespace marvane {

// ---------------------------------------------------------------------------------------------
// CmvFontData

CmvFontData::~CmvFontData() = default;

CmvFontData& CmvFontData::operator=(const CmvFontData& other) {
    if (this != &other) {
        faceName = other.faceName;
        charset = other.charset;
        size = other.size;
        bold = other.bold;
        italic = other.italic;
        underline = other.underline;
        strikeout = other.strikeout;
    }
    return *this;
}

// The sign of the height is dropped, so 16 and -16 give the same size: 12 points where an inch has
// 72 points and 96 pixels. Casting to double before taking the magnitude keeps the most negative
// height from overflowing.
void CmvFontData::SetFromLogFont(const LOGFONTW& logFont) {
    size = std::abs(static_cast<double>(logFont.lfHeight)) * kPointsPerInch / kPixelsPerInch;
    bold = logFont.lfWeight >= 600;
    italic = logFont.lfItalic != 0;
    underline = logFont.lfUnderline != 0;
    strikeout = logFont.lfStrikeOut != 0;
    charset = logFont.lfCharSet;
    // A name that fills all 32 units has no terminator, so the count stops at the array's end.
    size_t n = 0;
    while (n < 32 && logFont.lfFaceName[n]) ++n;
    faceName.assign(logFont.lfFaceName, n);
}

// ---------------------------------------------------------------------------------------------
// CmvFont

namespace {

// Whether `face` is the face the registry knows under `name` (or under its text before "_"),
// rather than a substitute.
bool IsOwnFace(const std::u16string& name, const FontFace* face) {
    // Compares file and face index instead of entry pointers, so two entries for the same face
    // count as equal. The face must not be null and needs an entry.
    const FontEntry* own = face->entry();
    auto same = [own](const FontEntry* e) {
        return e && e->faceIndex == own->faceIndex && e->FullPath() == own->FullPath();
    };
    int style = face->styleIndex();
    if (same(FindFontEntry(name, style))) return true;
    // For "Abc_Def" the name "Abc" is tried as well; a leading underscore leaves nothing to try.
    size_t underscore = name.find(u'_');
    return underscore != std::u16string::npos && underscore > 0 &&
           same(FindFontEntry(name.substr(0, underscore), style));
}

}  // namespace

CmvFont::CmvFont(FontCache* cache, const CmvFontData& data)
    : CmvFontData(data), cache_(cache ? cache : GetDefaultFontCache()) {}

CmvFont::CmvFont(const CmvFontData& data) : CmvFont(nullptr, data) {}

// The copy shares the cache and the faces already found, but the fallback slots are not copied.
CmvFont::CmvFont(const CmvFont& other)
    : CmvFontData(other),
      CmvNonCopyable(),
      cache_(other.cache_),
      face_(other.face_.load()),
      cairoFace_(other.cairoFace_.load()) {}

// The font keeps its own cache and its old fallback slots. Those may now hold fonts of the earlier
// size or style, which is why FindFallbackFont compares the fields before it answers.
CmvFont& CmvFont::operator=(const CmvFont& other) {
    if (this != &other) {
        CmvFontData::operator=(other);
        face_.store(other.face_.load());
        cairoFace_.store(other.cairoFace_.load());
    }
    return *this;
}

CmvFont::~CmvFont() = default;

// RememberFallbackFont fills the slots from the first on and gives a face at most one, so an empty
// slot ends the search and a mismatch in the face's slot is final. A slot that is claimed but has
// no font yet counts as a miss.
CmvFont* CmvFont::FindFallbackFont(const FontFace* face) const {
    for (int i = 0; i < kFallbackSlots; ++i) {
        const FontFace* slot = fallbackFaces_[i].load(std::memory_order_acquire);
        if (!slot) return nullptr;
        if (slot != face) continue;
        CmvFont* font = fallbackFonts_[i].load(std::memory_order_acquire);
        // The fallback font is this description on the face: anything else that differs
        // means this font changed since (a private copy given another size).
        if (font && font->size == size && font->bold == bold && font->italic == italic &&
            font->underline == underline && font->strikeout == strikeout &&
            font->cache() == cache_)
            return font;
        return nullptr;
    }
    return nullptr;
}

// Claims the first free slot for the face, or replaces the font in the slot the face already has,
// which also renews an entry gone stale. When other faces hold all the slots, nothing is
// remembered. The slots do not own the fonts.
void CmvFont::RememberFallbackFont(const FontFace* face, CmvFont* font) const {
    if (!face || !font) return;
    for (int i = 0; i < kFallbackSlots; ++i) {
        const FontFace* expected = nullptr;
        // This must be the strong exchange: a spurious failure would skip a free slot, and
        // FindFallbackFont stops at the first gap. On failure `expected` receives the face that
        // holds the slot.
        if (fallbackFaces_[i].compare_exchange_strong(expected, face, std::memory_order_acq_rel)) {
            fallbackFonts_[i].store(font, std::memory_order_release);
            return;
        }
        if (expected == face) {
            // Another thread claimed the slot for the face; both found the same pooled font
            // unless this font changed in between, and the reader checks that.
            fallbackFonts_[i].store(font, std::memory_order_release);
            return;
        }
    }
}

// An empty face name makes FindFontFace throw, and face_ then stays as it was.
FontFace* CmvFont::LookUpFontFace() const {
    FontFace* face = FindFontFace(faceName, bold, italic);
    face_.store(face, std::memory_order_release);
    return face;
}

// Takes no lock: threads that arrive together may each ask GetCairoFace, which makes a face's
// record on the first request. If that throws, cairoFace_ stays null and the next call tries
// again.
CairoFaceRecord* CmvFont::EnsureCairoFace() const {
    CairoFaceRecord* record = cairoFace_.load(std::memory_order_acquire);
    if (!record) {
        FontFace* face = GetFontFace();
        if (!face) return nullptr;
        record = GetCairoFace(face);
        cairoFace_.store(record, std::memory_order_release);
    }
    return record;
}

void CmvFont::ToLogFont(LOGFONTW& out) const {
    out = LOGFONTW();
    // Adding 0.5 before the cast rounds to the nearest pixel. With 72 points and 96 pixels to the
    // inch, 10.5 points give -14, which SetFromLogFont turns back into 10.5.
    out.lfHeight = -static_cast<int32_t>(size * kPixelsPerInch / kPointsPerInch + 0.5);

    // The weight from the style words after the first space; a substring search, so the
    // longer words come first.
    int32_t weight = bold ? 700 : 400;
    // Skipping the first word keeps a family name such as "Black" from setting the weight. A
    // weight word found later overrides the bold flag: "Abc Light" gives 300 even when bold is
    // set.
    size_t space = faceName.find(u' ');
    if (space != std::u16string::npos && space + 1 < faceName.size()) {
        std::string words = Utf16ToAscii(faceName.substr(space + 1).c_str());
        ToUpperAscii(words);
        static const struct {
            const char* word;
            int32_t weight;
        } kWeights[] = {{"SEMIBOLD", 600}, {"DEMIBOLD", 600}, {"BOLD", 700},  {"SEMILIGHT", 350},
                        {"LIGHT", 300},    {"MEDIUM", 500},   {"BLACK", 900}, {"HEAVY", 900}};
        for (const auto& w : kWeights) {
            if (words.find(w.word) != std::string::npos) {
                weight = w.weight;
                break;
            }
        }
    }
    out.lfWeight = weight;
    out.lfItalic = italic ? 1 : 0;
    out.lfUnderline = underline ? 1 : 0;
    out.lfStrikeOut = strikeout ? 1 : 0;
    out.lfCharSet = static_cast<uint8_t>(charset & 0xFF);

    // The face's localised name for the UI language, but only when the face carries this
    // font's name itself: a face that stands in for a missing font (a Windows font name on
    // this system) keeps the font's own name, so that a font dialog does not rename it.
    const std::u16string* name = &faceName;
    if (FontFace* face = GetFontFace()) {
        const std::u16string* localized = face->entry()->FindLocalizedName(GetCurrentLanguageId());
        if (localized && IsOwnFace(faceName, face)) name = localized;
    }
    // The array holds 32 units, so a longer name is cut to 31 to leave room for the terminator.
    size_t n = std::min<size_t>(name->size(), 31);
    for (size_t i = 0; i < n; ++i) out.lfFaceName[i] = (*name)[i];
    out.lfFaceName[n] = 0;
}

// ---------------------------------------------------------------------------------------------
// FontFace

FontFace::FontFace(const FontEntry* entry, int styleIndex, FT_Face face)
    : entry_(entry), styleIndex_(styleIndex), face_(face) {
    // Takes over the FreeType face, which the destructor closes. Without one the metrics keep
    // their initial values, and the glyph and PDF name queries answer 0 or an empty name.
    if (!face_) return;
    unitsPerEm_ = face_->units_per_EM;
    height_ = face_->height;
    descender_ = face_->descender;
    italicStyle_ = (face_->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
    boldStyle_ = (face_->style_flags & FT_STYLE_FLAG_BOLD) != 0;
}

// The shaper font goes first, as it may still refer to the FreeType face closed after it.
FontFace::~FontFace() {
    if (void* shaper = shaperFont_.load(); shaper && shaperFontDestroy_) shaperFontDestroy_(shaper);
    CloseFreeTypeFace(face_);
}

// Prefers the English name. It is made once under the face lock and returned as a copy, so the
// caller needs no lock to use it.
std::u16string FontFace::GetName() const {
    FaceLock lock(*this);
    if (!name_) name_ = entry_->secondName.empty() ? entry_->name : entry_->secondName;
    return *name_;
}

// The language in force at the first call decides the name, which is then kept.
std::u16string FontFace::GetDisplayName() const {
    FaceLock lock(*this);
    if (!displayName_) {
        if (const std::u16string* localized = entry_->FindLocalizedName(GetCurrentLanguageId()))
            displayName_ = *localized;
        else
            displayName_ = entry_->secondName.empty() ? entry_->name : entry_->secondName;
    }
    return *displayName_;
}

uint32_t FontFace::GetCharIndex(uint32_t codePoint) const {
    if (!face_) return 0;
    FaceLock lock(*this);
    return FT_Get_Char_Index(face_, codePoint);
}

// Each load overwrites the face's one glyph slot, so the lock is held until the advance has been
// read. An advance of 4096 gives 4096 * 482 / 1920 = 1028.27, rounded to 1028. A glyph that cannot
// be loaded gives 0.
int32_t FontFace::GetPdfGlyphAdvance(uint32_t glyphIndex) const {
    if (!face_) return 0;
    FaceLock lock(*this);
    if (FT_Load_Glyph(face_, glyphIndex, FT_LOAD_DEFAULT) != 0) return 0;
    FT_Pos advance = face_->glyph->advance.x;
    // FT_Pos can be wider than 32 bits, so the range is checked before the narrowing cast.
    if (advance > std::numeric_limits<int32_t>::max() ||
        advance < std::numeric_limits<int32_t>::min())
        return 0;
    return MulDivRound(static_cast<int32_t>(advance), 482, 1920);
}

// Family "Times New Roman" with style "Bold" gives "TimesNewRomanBold"; the style "Regular" adds
// nothing. Going through unsigned char keeps a signed char from being sign-extended into a wrong
// UTF-16 unit.
std::u16string FontFace::GetPdfFontName() const {
    std::u16string out;
    if (!face_) return out;
    // FreeType gives these names in ASCII.
    for (const char* p = face_->family_name; p && *p; ++p)
        if (*p != ' ') out += static_cast<char16_t>(static_cast<unsigned char>(*p));
    const char* style = face_->style_name;
    if (style && std::string_view(style) != "Regular")
        for (const char* p = style; *p; ++p)
            out += static_cast<char16_t>(static_cast<unsigned char>(*p));
    return out;
}

bool FontFace::IsVariationInstance() const {
    return entry_->faceIndex < 0;
}

// The old font is destroyed with the function it came with, so this must happen before
// shaperFontDestroy_ is replaced. Setting the same pointer again does not destroy it. The pointer
// is stored last, with release order, so a thread that acquires it sees a finished font.
void FontFace::SetShaperFont(void* font, void (*destroy)(void*)) {
    FaceLock lock(*this);
    void* old = shaperFont_.load(std::memory_order_relaxed);
    if (old && shaperFontDestroy_ && old != font) shaperFontDestroy_(old);
    shaperFontDestroy_ = destroy;
    shaperFont_.store(font, std::memory_order_release);
}

// ---------------------------------------------------------------------------------------------
// FontCache

namespace {
// One counter for all caches, so a cache made at the address of a deleted one still has a
// different serial, as does a cache whose names changed.
std::atomic<uint64_t> poolSerials{0};
}  // namespace

FontCache::FontCache() : serial_(++poolSerials) {}
FontCache::FontCache(const std::u16string& names) : faceNames_(names), serial_(++poolSerials) {}
// Deletes the pooled fonts, so pointers from GetFont end here, and no other thread may be using
// the cache.
FontCache::~FontCache() {
    for (const PooledFont* p = fonts_.load(std::memory_order_relaxed); p;) {
        const PooledFont* next = p->next;
        delete p;
        p = next;
    }
}

// Clearing the entries makes ParseFaceNames split the new names on the next request. Pooled fonts
// and the default face do not depend on the names and stay.
void FontCache::SetFaceNames(const std::u16string& names) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The same names keep the faces found and the lists published for them.
    if (names == faceNames_) return;
    faceNames_ = names;
    entries_.clear();
    // Readers may still walk the old lists; they stay in fallbackLists_.
    for (auto& list : fallback_) list.store(nullptr, std::memory_order_release);
    // Stored after the lists are reset, so a reader that acquires the new serial cannot still find
    // an old list published.
    serial_.store(++poolSerials, std::memory_order_release);
}

// Builds the list for a style once and publishes it; later calls return it without locking. The
// reference stays valid until the cache is destroyed, even after SetFaceNames, but then shows the
// old names.
const FontCache::FallbackFaces& FontCache::GetFallbackFaces(int style) {
    style &= 3;
    if (const FallbackFaces* list = fallback_[style].load(std::memory_order_acquire)) return *list;
    std::lock_guard<std::mutex> lock(mutex_);
    if (const FallbackFaces* list = fallback_[style].load(std::memory_order_acquire)) return *list;
    ParseFaceNames();
    auto list = std::make_unique<FallbackFaces>();
    for (auto& entry : entries_)
        if (FontFace* face = ResolveSlot(entry, style)) list->faces.push_back(face);
    // The default face is looked up with the default font's own flags, not with `style`, so one
    // face serves all four styles.
    if (!defaultResolved_) {
        const CmvFont* font = GetDefaultFont();
        defaultFace_ = font ? FindFontFace(font->faceName, font->bold, font->italic) : nullptr;
        defaultResolved_ = true;
    }
    list->defaultFace = defaultFace_;
    // The vector owns the list before its address is published. Each list is a separate
    // allocation, so growth of the vector does not move it.
    fallbackLists_.push_back(std::move(list));
    fallback_[style].store(fallbackLists_.back().get(), std::memory_order_release);
    return *fallbackLists_.back();
}

std::u16string FontCache::GetFaceNames() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return faceNames_;
}

size_t FontCache::fontCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return fontCount_;
}

// Nodes are only added at the head, so the one loaded head gives both passes the same unchanging
// chain. The first pass compares addresses, which finds an already pooled font without comparing
// descriptions.
CmvFont* FontCache::FindPooled(const CmvFontData& data) const {
    const PooledFont* newest = fonts_.load(std::memory_order_acquire);
    for (const PooledFont* p = newest; p; p = p->next)
        if (p->font.get() == &data) return p->font.get();
    for (const PooledFont* p = newest; p; p = p->next)
        if (*p->font == data) return p->font.get();
    return nullptr;
}

// A font without a face is not pooled, so a later call tries again. The face look-up runs with
// this mutex held and may take the registry's lock, so code holding the registry's lock must not
// wait for this mutex.
CmvFont* FontCache::GetFont(const CmvFontData& data) {
    if (CmvFont* font = FindPooled(data)) return font;
    std::lock_guard<std::mutex> lock(mutex_);
    // Another thread may have pooled it since.
    if (CmvFont* font = FindPooled(data)) return font;
    auto font = std::make_unique<CmvFont>(this, data);
    if (!font->GetFontFace()) return nullptr;
    auto* pooled = new PooledFont{std::move(font), fonts_.load(std::memory_order_relaxed)};
    // The release store comes after the node is complete and linked to the old head, because
    // FindPooled may walk it at once without the lock.
    fonts_.store(pooled, std::memory_order_release);
    ++fontCount_;
    return pooled->font.get();
}

// Needs the mutex held. Empty entries_ means not split yet. Empty names, as in "A1;;B2", are
// skipped because FindFontFace throws on them.
void FontCache::ParseFaceNames() {
    if (!entries_.empty() || faceNames_.empty()) return;
    std::vector<std::u16string> names;
    SplitText(faceNames_.c_str(), u';', names);
    for (auto& name : names) {
        if (name.empty()) continue;
        FaceNameEntry entry;
        entry.name = std::move(name);
        entries_.push_back(std::move(entry));
    }
}

// The separate flag lets a null answer be remembered too. `style` indexes arrays and must be 0 to
// 3; the caller holds the mutex.
FontFace* FontCache::ResolveSlot(FaceNameEntry& entry, int style) {
    if (!entry.resolved[style]) {
        entry.faces[style] = FindFontFace(entry.name, (style & 1) != 0, (style & 2) != 0);
        entry.resolved[style] = true;
    }
    return entry.faces[style];
}

FontFace* FontCache::FindFaceForChar(uint32_t codePoint, bool bold, bool italic) {
    std::lock_guard<std::mutex> lock(mutex_);
    ParseFaceNames();
    int style = (bold ? 1 : 0) + (italic ? 2 : 0);
    for (auto& entry : entries_) {
        FontFace* face = ResolveSlot(entry, style);
        if (face && face->HasGlyph(codePoint)) return face;
    }
    if (!defaultResolved_) {
        const CmvFont* font = GetDefaultFont();
        defaultFace_ = font ? FindFontFace(font->faceName, font->bold, font->italic) : nullptr;
        defaultResolved_ = true;
    }
    if (defaultFace_ && defaultFace_->HasGlyph(codePoint)) return defaultFace_;
    for (FontFace* face : GetStandInFaces(style))
        if (face->HasGlyph(codePoint)) return face;
    return nullptr;
}

// Needs no mutex: the list belongs to the registry, and threads racing here only store its
// address. The stored pointer must not be used after the registry is released.
const std::vector<FontFace*>& FontCache::GetStandInFaces(int style) {
    style &= 3;
    if (const std::vector<FontFace*>* list = standIns_[style].load(std::memory_order_acquire))
        return *list;
    const std::vector<FontFace*>& list = GetCharFallbackFaces(style);
    // An empty list (the fonts not readable yet) is asked for again next time.
    if (!list.empty()) standIns_[style].store(&list, std::memory_order_release);
    return list;
}

// Appends to `out` without clearing it, name by name, each in the order regular, italic, bold,
// bold italic. A face may appear more than once.
void FontCache::CollectFontFaces(std::vector<FontFace*>& out) {
    std::lock_guard<std::mutex> lock(mutex_);
    ParseFaceNames();
    static const int kOrder[] = {0, 2, 1, 3};
    for (auto& entry : entries_)
        for (int style : kOrder)
            if (FontFace* face = ResolveSlot(entry, style)) out.push_back(face);
}

// ---------------------------------------------------------------------------------------------

int32_t MulDivRound(int32_t a, int32_t b, int32_t c) {
    // Rounds halves away from zero: -7 * 1 / 2 becomes (7 + 1) / 2 = 4, then -4. The answer -1
    // also stands for a zero divisor or a magnitude above the int32_t maximum, so a caller cannot
    // tell these from a true -1.
    if (c == 0) return -1;
    int64_t n = static_cast<int64_t>(a) * b;
    bool negative = (n < 0) != (c < 0);
    uint64_t un = n < 0 ? static_cast<uint64_t>(-n) : static_cast<uint64_t>(n);
    // Widening before the negation matters for the smallest int32_t, whose magnitude does not fit
    // in 32 bits.
    uint64_t uc =
        c < 0 ? static_cast<uint64_t>(-static_cast<int64_t>(c)) : static_cast<uint64_t>(c);
    uint64_t q = (un + uc / 2) / uc;
    if (q > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) return -1;
    return negative ? -static_cast<int32_t>(q) : static_cast<int32_t>(q);
}

}  // namespace marvane
