#include "ui/gdi/uifonts.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <map>
#include <mutex>
#include <tuple>
#include <vector>

#include "core/encodings.h"
#include "core/fontfiles.h"
#include "core/fonts.h"
#include "core/lang.h"
#include "core/textengine.h"
#include "render/bridge/environment.h"
#include "render/graphics/cairographics.h"
#include "ui/core/windowimpl.h"
#include "ui/gdi/gdiimpl.h"
#include "ui/gdi/text.h"

namespace vexil::ui {

namespace gdiimpl {

namespace {

// The registry's default font: DEFAULT_GUI_FONT with its face as the window system draws it.
// The registry asks while it holds its lock, so this goes to the registry alone: no device
// context, stock object or UI font cache, whose locks are taken before the registry's elsewhere.
bool ReadDefaultGuiFont(marvane::LOGFONTW& out) {
    marvane::LOGFONTW gui;
    GetDefaultGuiLogFont(&gui);
    size_t n = 0;
    while (n < 32 && gui.lfFaceName[n]) ++n;
    const std::u16string family = ResolveUiFaceName(std::u16string_view(gui.lfFaceName, n));
    if (family.empty()) return false;
    std::fill(std::begin(gui.lfFaceName), std::end(gui.lfFaceName), u'\0');
    std::copy_n(family.begin(), std::min<size_t>(family.size(), 31), gui.lfFaceName);
    gui.lfCharSet = RealizedCharSet(gui.lfCharSet);
    out = gui;
    return true;
}

std::atomic<bool> g_systemFontsRead{false};

}  // namespace

// The text engine's font registry, started here when the host has not started the drawing
// environment (a window system on its own: tests, ui_demo), and then shut down at exit.
void EnsureUiFontRegistry() {
    static std::once_flag once;
    std::call_once(once, [] {
        UseDefaultGuiFontAsDefaultFont();
        if (IsDrawingEnvironmentReady() || marvane::GetFreeTypeLibrary()) return;
        try {
            marvane::InitTextEngine(nullptr, nullptr, nullptr);
            std::atexit([] {
                ReleaseSyntheticBoldFaces();
                marvane::ShutdownTextEngine();
            });
        } catch (...) {
            // No fonts: every font question answers null.
        }
    });
    // Inside the reading (the default font being made through this file) the default font is
    // still missing: that question answers at once.
    if (!g_systemFontsRead.load(std::memory_order_acquire) && marvane::GetDefaultFont())
        g_systemFontsRead.store(true, std::memory_order_release);
}

namespace {

void EnsureFontRegistry() {
    EnsureUiFontRegistry();
}

// The family FreeType names for a face.
std::u16string FamilyOf(const marvane::FontFace* face) {
    if (!face || !face->ftFace() || !face->ftFace()->family_name) return std::u16string();
    return marvane::Utf8ToUtf16(face->ftFace()->family_name);
}

// The installed family of a name as the font registry resolves it.
std::u16string RegistryFamily(const std::u16string& name) {
    EnsureFontRegistry();
    try {
        return FamilyOf(marvane::FindFontFace(name, false, false));
    } catch (...) {
        return std::u16string();
    }
}

// Whether the family itself is installed (not something standing in for it).
bool Installed(const std::u16string& family) {
    return impl::SameNameIgnoringCase(RegistryFamily(family), family);
}

const std::u16string& CjkFamily() {
    static const std::u16string family = [] {
        for (const char16_t* f : {u"Noto Sans CJK SC", u"WenQuanYi Zen Hei", u"Noto Serif CJK SC"})
            if (Installed(f)) return std::u16string(f);
        return RegistryFamily(u"SimSun");
    }();
    return family;
}

enum class Mapped { Sans, Cjk, Mono };

struct FaceMapping {
    const char16_t* name;
    Mapped to;
};

constexpr FaceMapping kFaceTable[] = {
    {u"MS Shell Dlg", Mapped::Sans},
    {u"MS Shell Dlg 2", Mapped::Sans},
    {u"Microsoft Sans Serif", Mapped::Sans},
    {u"Tahoma", Mapped::Sans},
    {u"Arial", Mapped::Sans},
    {u"宋体", Mapped::Cjk},
    {u"SimSun", Mapped::Cjk},
    {u"新宋体", Mapped::Cjk},
    {u"Courier New", Mapped::Mono},
};

std::u16string MappedFamily(Mapped to) {
    switch (to) {
        case Mapped::Sans:
            return Installed(u"Liberation Sans") ? u"Liberation Sans" : RegistryFamily(u"Arial");
        case Mapped::Mono:
            return Installed(u"Liberation Mono") ? u"Liberation Mono"
                                                 : RegistryFamily(u"Courier New");
        case Mapped::Cjk:
            return CjkFamily();
    }
    return std::u16string();
}

int32_t Scaled(double units, double em, int upem) {
    return static_cast<int32_t>(std::lround(units * em / upem));
}

// The pitch and family bits of a face: the family from the PANOSE classification, else from
// the IBM family class of the OS/2 table; a monospaced face is FF_MODERN.
uint8_t PitchAndFamilyOf(FT_Face ft, const TT_OS2* os2) {
    if (!ft) return 0;
    const bool fixed = FT_IS_FIXED_WIDTH(ft);
    uint8_t bits = fixed ? 0 : TMPF_FIXED_PITCH;
    if (FT_IS_SCALABLE(ft)) bits |= TMPF_VECTOR;
    if (FT_IS_SFNT(ft) && FT_Get_Sfnt_Table(ft, FT_SFNT_MAXP) &&
        static_cast<const TT_MaxProfile*>(FT_Get_Sfnt_Table(ft, FT_SFNT_MAXP))->version >= 0x10000)
        bits |= TMPF_TRUETYPE;  // glyph outlines of the TrueType kind
    uint8_t family = FF_DONTCARE;
    if (os2 && os2->version != 0xFFFF) {
        const FT_Byte* panose = os2->panose;
        if (panose[0] == 2) {  // Latin text
            if (panose[3] == 9)
                family = FF_MODERN;
            else if (panose[1] >= 11 && panose[1] <= 13)
                family = FF_SWISS;
            else if (panose[1] >= 2 && panose[1] <= 10)
                family = FF_ROMAN;
        } else if (panose[0] == 3) {
            family = FF_SCRIPT;
        } else if (panose[0] == 4 || panose[0] == 5) {
            family = FF_DECORATIVE;
        }
        if (family == FF_DONTCARE) {
            const int familyClass = (os2->sFamilyClass >> 8) & 0xFF;
            if (familyClass >= 1 && familyClass <= 7)
                family = FF_ROMAN;
            else if (familyClass == 8)
                family = FF_SWISS;
            else if (familyClass == 9 || familyClass == 12)
                family = FF_DECORATIVE;
            else if (familyClass == 10)
                family = FF_SCRIPT;
        }
    }
    if (family == FF_DONTCARE && fixed) family = FF_MODERN;
    return static_cast<uint8_t>(bits | family);
}

// The cell metrics of a face at `em` pixels: the Windows ascent and descent of the OS/2 table
// (else the face's own), the average width, the external leading GDI gives.
void Measure(const marvane::FontFace& face, double em, UiFont& out) {
    marvane::FaceLock lock(face);
    FT_Face ft = face.ftFace();
    const int upem = ft && ft->units_per_EM ? ft->units_per_EM : 2048;
    const auto* os2 = ft ? static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(ft, FT_SFNT_OS2)) : nullptr;
    const auto* hhea =
        ft ? static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(ft, FT_SFNT_HHEA)) : nullptr;
    double winAscent = ft ? ft->ascender : upem * 0.9;
    double winDescent = ft ? -ft->descender : upem * 0.2;
    if (os2 && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0) {
        winAscent = os2->usWinAscent;
        winDescent = os2->usWinDescent;
    }
    out.ascent = Scaled(winAscent, em, upem);
    out.descent = Scaled(winDescent, em, upem);
    out.height = out.ascent + out.descent;
    out.internalLeading = out.height - static_cast<int32_t>(std::lround(em));
    if (hhea) {
        const double gap =
            hhea->Line_Gap - ((winAscent + winDescent) - (hhea->Ascender - hhea->Descender));
        out.externalLeading = std::max(0, Scaled(gap, em, upem));
    }
    out.aveCharWidth = os2 && os2->version != 0xFFFF && os2->xAvgCharWidth > 0
                           ? std::max(1, Scaled(os2->xAvgCharWidth, em, upem))
                           : std::max(1, static_cast<int32_t>(std::lround(em / 2)));
    out.maxCharWidth =
        ft ? std::max(out.aveCharWidth, Scaled(ft->bbox.xMax - ft->bbox.xMin, em, upem))
           : out.aveCharWidth;
    if (ft && ft->underline_thickness > 0) {
        out.lineThickness = std::max(1, Scaled(ft->underline_thickness, em, upem));
        out.underlineOffset = std::max(1, Scaled(-ft->underline_position, em, upem));
    }
    out.pitchAndFamily = PitchAndFamilyOf(ft, os2);
    if (os2 && os2->version != 0xFFFF && os2->yStrikeoutPosition > 0)
        out.strikeOffset = std::max(1, Scaled(os2->yStrikeoutPosition, em, upem));
    else
        out.strikeOffset = std::max(1, out.ascent / 3);
}

// The em size in pixels a LOGFONT height asks for (0: the default GUI font's).
double EmOf(int32_t height, const marvane::FontFace* face) {
    if (height < 0) return -static_cast<double>(height);
    if (height == 0) {
        marvane::LOGFONTW gui;
        GetDefaultGuiLogFont(&gui);
        return gui.lfHeight < 0 ? -static_cast<double>(gui.lfHeight) : 11.0;
    }
    // A cell height: the em is its share of ascent + descent.
    UiFont probe;
    if (face) Measure(*face, 1000, probe);
    const double cell = probe.height > 0 ? probe.height / 1000.0 : 1.15;
    return height / cell;
}

using FontKey = std::tuple<std::u16string, int32_t, int32_t, bool, bool, bool>;

struct FontTable {
    std::mutex mutex;
    std::map<FontKey, std::unique_ptr<UiFont>> fonts;
};

FontTable& Fonts() {
    static FontTable* table = new FontTable;
    return *table;
}

std::u16string FaceNameOf(const marvane::LOGFONTW& lf) {
    size_t n = 0;
    while (n < 32 && lf.lfFaceName[n]) ++n;
    return std::u16string(lf.lfFaceName, n);
}

}  // namespace

std::u16string TextFaceOf(const UiFont& font) {
    marvane::CmvFont* pooled = font.Font();
    const marvane::FontFace* face = pooled ? pooled->GetFontFace() : nullptr;
    if (!face) return std::u16string();
    if (face->entry())
        if (const std::u16string* localized =
                face->entry()->FindLocalizedName(marvane::GetUiLangId()))
            return *localized;
    return FamilyOf(face);
}

uint8_t RealizedCharSet(uint8_t requested) {
    if (requested != 1) return requested;  // DEFAULT_CHARSET
    switch (marvane::ChooseLanguageEntry(marvane::GetUiLangId()).codePage) {
        case 936:
            return 134;  // GB2312_CHARSET
        case 950:
            return 136;  // CHINESEBIG5_CHARSET
        case 932:
            return 128;  // SHIFTJIS_CHARSET
        case 949:
            return 129;  // HANGUL_CHARSET
        case 1251:
            return 204;  // RUSSIAN_CHARSET
        default:
            return 0;  // ANSI_CHARSET
    }
}

const UiFont* GetUiFont(const marvane::LOGFONTW& logFont) {
    EnsureUiFontRegistry();
    const std::u16string face = FaceNameOf(logFont);
    const int32_t weight = logFont.lfWeight > 0 ? logFont.lfWeight : 400;
    const FontKey key{face,
                      logFont.lfHeight,
                      weight,
                      logFont.lfItalic != 0,
                      logFont.lfUnderline != 0,
                      logFont.lfStrikeOut != 0};
    FontTable& table = Fonts();
    {
        std::lock_guard lock(table.mutex);
        auto it = table.fonts.find(key);
        if (it != table.fonts.end()) return it->second.get();
    }
    std::u16string family =
        ResolveUiFaceName(face.empty() ? std::u16string(u"MS Shell Dlg") : face);
    if (family.empty()) return nullptr;
    marvane::FontCache* cache = GetUiFontCache();
    auto font = std::make_unique<UiFont>();
    try {
        marvane::CmvFontData data;
        data.faceName = family;
        data.bold = weight >= 600;
        data.italic = logFont.lfItalic != 0;
        data.charset = 1;
        data.size = 9;  // replaced below, once the face (and with it the em) is known
        marvane::CmvFont* probe = cache->GetFont(data);
        if (!probe || !probe->GetFontFace()) return nullptr;
        const double em = EmOf(logFont.lfHeight, probe->GetFontFace());
        data.size = std::clamp(em, 1.0, 2000.0) * 72.0 / 96.0;
        const uint64_t generation = marvane::FontRegistryGeneration();
        marvane::CmvFont* pooled = cache->GetFont(data);
        if (!pooled || !pooled->GetFontFace()) return nullptr;
        font->description = data;
        font->pooled.store(pooled, std::memory_order_relaxed);
        font->pooledGeneration.store(generation, std::memory_order_relaxed);
        font->em = data.size * 96.0 / 72.0;
        Measure(*pooled->GetFontFace(), font->em, *font);
    } catch (...) {
        return nullptr;
    }
    font->weight = weight;
    font->italic = logFont.lfItalic != 0;
    font->underline = logFont.lfUnderline != 0;
    font->strikeout = logFont.lfStrikeOut != 0;
    std::lock_guard lock(table.mutex);
    auto [it, added] = table.fonts.emplace(key, std::move(font));
    return it->second.get();
}

}  // namespace gdiimpl

using namespace gdiimpl;

void EnsureUiFonts() {
    gdiimpl::EnsureFontRegistry();
}

std::u16string ResolveUiFaceName(std::u16string_view faceName) {
    EnsureUiFontRegistry();
    for (const FaceMapping& m : kFaceTable)
        if (impl::SameNameIgnoringCase(faceName, m.name)) {
            std::u16string family = MappedFamily(m.to);
            if (!family.empty()) return family;
            break;
        }
    return RegistryFamily(std::u16string(faceName));
}

bool IsChineseUi() {
    return marvane::IsSimpleChineseLanguage();
}

void MakeLogFont(std::u16string_view faceName, double points, bool bold, marvane::LOGFONTW* out) {
    *out = marvane::LOGFONTW{};
    out->lfHeight = -static_cast<int32_t>(std::lround(points * 96.0 / 72.0));
    out->lfWeight = bold ? 700 : 400;
    out->lfCharSet = 1;  // DEFAULT_CHARSET
    const size_t n = std::min<size_t>(faceName.size(), 31);
    for (size_t i = 0; i < n; ++i) out->lfFaceName[i] = faceName[i];
}

void GetDefaultGuiLogFont(marvane::LOGFONTW* out) {
    static const bool chinese = IsChineseUi();
    if (chinese) {
        MakeLogFont(u"宋体", 9, false, out);
        out->lfCharSet = 134;  // GB2312_CHARSET
    } else {
        MakeLogFont(u"MS Shell Dlg", 8, false, out);
    }
}

Size GetDialogBaseUnits(HFont font) {
    const UiFont* f = nullptr;
    {
        std::lock_guard lock(Objects().mutex);
        if (const ObjectRecord* r = LookupObject(font); r && r->type == OBJ_FONT) f = r->font;
    }
    if (!f) return Size{};
    const double w = MeasureText(*f, u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    const int32_t extent = static_cast<int32_t>(std::ceil(w - 1e-6));
    return Size{(extent / 26 + 1) / 2, f->height};
}

Rect MapDialogRect(const Rect& r, Size base) {
    return Rect{marvane::MulDivRound(r.left, base.cx, 4), marvane::MulDivRound(r.top, base.cy, 8),
                marvane::MulDivRound(r.right, base.cx, 4),
                marvane::MulDivRound(r.bottom, base.cy, 8)};
}

namespace gdiimpl {

namespace {

// The UI font cache of the font registry of one generation. A registry released takes the
// faces of the cache's fonts with it: the next question makes a new cache. The caches of
// earlier registries stay (a thread may still hold one of their fonts while it stops drawing)
// and are kept until the process ends: one per start of the engine.
struct UiCaches {
    std::mutex mutex;
    std::atomic<marvane::FontCache*> current{nullptr};
    std::atomic<uint64_t> generation{0};
    std::vector<std::unique_ptr<marvane::FontCache>> all;
};

UiCaches& Caches() {
    static UiCaches* caches = new UiCaches;
    return *caches;
}

// Guards the looking up of UI fonts again in a new registry's cache.
std::mutex& PooledLock() {
    static std::mutex* mutex = new std::mutex;
    return *mutex;
}

// Set while this thread looks a UI font up. A lookup can make a new registry ready (an engine
// started again), whose default font reads the default GUI font through the UI fonts: that
// inner question is answered with no font (the caches are locked by the outer one), so the
// new registry's default font is fontconfig's.
thread_local bool t_lookingUp = false;

}  // namespace

marvane::CmvFont* UiFont::Font() const {
    const uint64_t generation = marvane::FontRegistryGeneration();
    if (pooledGeneration.load(std::memory_order_acquire) == generation)
        return pooled.load(std::memory_order_acquire);
    if (t_lookingUp) return nullptr;
    // A new registry is made ready first, outside the caches' locks: making its default font
    // reads the default GUI font through the UI fonts, which come back here.
    try {
        marvane::GetDefaultFont();
    } catch (...) {
        // No fonts: the lookup below answers null.
    }
    struct LookingUp {
        LookingUp() { t_lookingUp = true; }
        ~LookingUp() { t_lookingUp = false; }
    } lookingUp;
    std::lock_guard lock(PooledLock());
    if (pooledGeneration.load(std::memory_order_acquire) != generation) {
        marvane::CmvFont* font = nullptr;
        try {
            font = GetUiFontCache()->GetFont(description);
            if (font && !font->GetFontFace()) font = nullptr;
        } catch (...) {
            font = nullptr;
        }
        pooled.store(font, std::memory_order_release);
        pooledGeneration.store(generation, std::memory_order_release);
    }
    return pooled.load(std::memory_order_acquire);
}

}  // namespace gdiimpl

marvane::FontCache* GetUiFontCache() {
    EnsureFontRegistry();
    UiCaches& caches = Caches();
    const uint64_t generation = marvane::FontRegistryGeneration();
    if (caches.generation.load(std::memory_order_acquire) == generation) {
        if (marvane::FontCache* c = caches.current.load(std::memory_order_acquire)) return c;
    }
    std::lock_guard lock(caches.mutex);
    marvane::FontCache* c = caches.current.load(std::memory_order_acquire);
    if (!c || caches.generation.load(std::memory_order_acquire) != generation) {
        // Made with its face names: the registry's lock may be held here (the default font being
        // made reads the default GUI font), and the cache's own lock is not taken under it.
        auto made = std::make_unique<marvane::FontCache>(CjkFamily());
        c = made.get();
        caches.all.push_back(std::move(made));
        caches.current.store(c, std::memory_order_release);
        caches.generation.store(generation, std::memory_order_release);
    }
    return c;
}

bool GetLogFontFromDC(HDc hdc, marvane::LOGFONTW* out) {
    TextMetric tm;
    if (!out || !GetTextMetrics(hdc, &tm)) return false;
    const std::u16string face = GetTextFace(hdc);
    marvane::LOGFONTW lf;
    lf.lfHeight = tm.height;
    lf.lfWeight = tm.weight;
    lf.lfItalic = tm.italic;
    lf.lfUnderline = tm.underlined;
    lf.lfStrikeOut = tm.struckOut;
    lf.lfCharSet = tm.charSet;
    lf.lfPitchAndFamily = tm.pitchAndFamily;
    const size_t n = std::min<size_t>(face.size(), 31);
    std::copy_n(face.begin(), n, lf.lfFaceName);
    *out = lf;
    return true;
}

void UseDefaultGuiFontAsDefaultFont() {
    marvane::SetDefaultGuiFontReader(&ReadDefaultGuiFont);
}

}  // namespace vexil::ui
