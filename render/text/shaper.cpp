#include "render/text/shaper.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include <hb-aat.h>
#include <hb-ot.h>
#include <hb.h>

#include "core/blockpool.h"
#include "core/encodings.h"
#include "core/exceptions.h"
#include "core/fontfiles.h"
#include "core/fonts.h"
#include "core/strings.h"
#include "engine/model/values/enums.h"
#include "engine/model/values/values.h"
#include "render/text/glyphgraphics.h"
#include "render/text/scripttags.h"

namespace vexil {

using marvane::CmvException;
using marvane::CmvFont;
using marvane::FontFace;

namespace {

// Shaper positions are asked for at this many units per em, the scale ShaperUnitsToPixels
// expects. The y scale is negative so that cross-run offsets come out growing downwards, as the
// surfaces' y axis does (the shaper's own y axis points up).
constexpr int kShaperScale = marvane::kShaperUnitsPerSize;


[[noreturn]] void ThrowShaperFontFailure(const FontFace& face) {
    throw CmvException(
        marvane::StringFormat(u"Failed to create the shaper font for '%s'.", face.GetName()));
}

// The glyphs of code points the shaper font has looked up, remembered per face without a lock:
// a slot holds (code point + 1) << 32 | glyph, with bit 31 set for a code point without a glyph.
// Large CJK faces keep their character map as thousands of ranges, and every shaped character
// and every glyph test of the layout searches it; a remembered answer is the same answer.
struct CmapMemo {
    static constexpr uint32_t kSlots = 4096;  // a power of two
    static constexpr uint64_t kMissing = 0x80000000u;
    hb_font_t* parent = nullptr;  // the font whose character map answers
    std::atomic<uint64_t> slots[kSlots] = {};
};

void DestroyCmapMemo(void* memo) {
    auto* m = static_cast<CmapMemo*>(memo);
    hb_font_destroy(m->parent);
    delete m;
}

bool MemoGlyph(CmapMemo& m, hb_codepoint_t unicode, hb_codepoint_t* glyph) {
    std::atomic<uint64_t>& slot = m.slots[unicode & (CmapMemo::kSlots - 1)];
    const uint64_t v = slot.load(std::memory_order_relaxed);
    if ((v >> 32) == static_cast<uint64_t>(unicode) + 1) {
        *glyph = static_cast<hb_codepoint_t>(v & 0x7FFFFFFFu);
        return (v & CmapMemo::kMissing) == 0;
    }
    hb_codepoint_t g = 0;
    const bool found = hb_font_get_nominal_glyph(m.parent, unicode, &g);
    if (!found) g = 0;
    slot.store(((static_cast<uint64_t>(unicode) + 1) << 32) | (g & 0x7FFFFFFFu) |
                   (found ? 0 : CmapMemo::kMissing),
               std::memory_order_relaxed);
    *glyph = g;
    return found;
}

hb_bool_t MemoNominalGlyph(hb_font_t*, void* data, hb_codepoint_t unicode, hb_codepoint_t* glyph,
                           void*) {
    return MemoGlyph(*static_cast<CmapMemo*>(data), unicode, glyph);
}

unsigned int MemoNominalGlyphs(hb_font_t*, void* data, unsigned int count,
                               const hb_codepoint_t* firstUnicode, unsigned int unicodeStride,
                               hb_codepoint_t* firstGlyph, unsigned int glyphStride, void*) {
    auto& m = *static_cast<CmapMemo*>(data);
    const auto* u = reinterpret_cast<const char*>(firstUnicode);
    auto* g = reinterpret_cast<char*>(firstGlyph);
    for (unsigned int i = 0; i < count; ++i) {
        if (!MemoGlyph(m, *reinterpret_cast<const hb_codepoint_t*>(u),
                       reinterpret_cast<hb_codepoint_t*>(g)))
            return i;
        u += unicodeStride;
        g += glyphStride;
    }
    return count;
}

hb_font_funcs_t* MemoFontFuncs() {
    static hb_font_funcs_t* funcs = [] {
        hb_font_funcs_t* f = hb_font_funcs_create();
        hb_font_funcs_set_nominal_glyph_func(f, MemoNominalGlyph, nullptr, nullptr);
        hb_font_funcs_set_nominal_glyphs_func(f, MemoNominalGlyphs, nullptr, nullptr);
        hb_font_funcs_make_immutable(f);
        return f;
    }();
    return funcs;
}

// What a face keeps as its shaper font: the font, and the memo its character map answers from
// (owned by the font), which the layouts' glyph tests ask without the shaper's call.
struct ShaperFontRecord {
    hb_font_t* font = nullptr;
    CmapMemo* memo = nullptr;
};

void DestroyShaperFont(void* record) {
    auto* r = static_cast<ShaperFontRecord*>(record);
    hb_font_destroy(r->font);
    delete r;
}

// A shaper font over the face's font data: the bytes FreeType already holds (the file mapped
// into memory) when it has them, else the file itself. The shared FreeType face is not used
// for shaping, since reading glyphs through it is not safe from several threads.
ShaperFontRecord MakeShaperFont(const FontFace& face) {
    FT_Face ft = face.ftFace();
    if (!ft) ThrowShaperFontFailure(face);
    hb_blob_t* blob = nullptr;
    if (ft->stream && ft->stream->base && ft->stream->size > 0) {
        // The face record outlives its shaper font (the font is destroyed first), and FreeType
        // keeps the bytes as long as the face is open.
        blob = hb_blob_create(reinterpret_cast<const char*>(ft->stream->base),
                              static_cast<unsigned int>(ft->stream->size), HB_MEMORY_MODE_READONLY,
                              nullptr, nullptr);
    } else if (face.entry()) {
        blob = hb_blob_create_from_file_or_fail(face.entry()->FullPath().c_str());
    }
    if (!blob || hb_blob_get_length(blob) == 0) {
        hb_blob_destroy(blob);
        ThrowShaperFontFailure(face);
    }
    // FreeType's face index: the face number in the low 16 bits, the named instance (from 1)
    // above them.
    const unsigned int faceNumber = static_cast<unsigned int>(ft->face_index & 0xFFFF);
    const unsigned int instance = static_cast<unsigned int>((ft->face_index >> 16) & 0x7FFF);
    hb_face_t* hbFace = hb_face_create(blob, faceNumber);
    hb_blob_destroy(blob);
    if (hb_face_get_glyph_count(hbFace) == 0) {
        hb_face_destroy(hbFace);
        ThrowShaperFontFailure(face);
    }
    hb_face_make_immutable(hbFace);
    hb_font_t* base = hb_font_create(hbFace);
    hb_face_destroy(hbFace);
    if (base == hb_font_get_empty()) throw std::bad_alloc();
    if (instance > 0) hb_font_set_var_named_instance(base, instance - 1);
    hb_font_set_scale(base, kShaperScale, -kShaperScale);
    hb_font_make_immutable(base);
    // The shaper font answers character-map questions from its memo and everything else from
    // the base font, at the same scale (so positions pass unchanged).
    hb_font_t* font = hb_font_create_sub_font(base);
    if (font == hb_font_get_empty()) {
        hb_font_destroy(base);
        throw std::bad_alloc();
    }
    auto* memo = new CmapMemo;
    memo->parent = base;  // the memo's reference
    hb_font_set_funcs(font, MemoFontFuncs(), memo, DestroyCmapMemo);
    hb_font_set_scale(font, kShaperScale, -kShaperScale);
    hb_font_make_immutable(font);
    return ShaperFontRecord{font, memo};
}

// The face's shaper font record, made on first use (thread-safely).
const ShaperFontRecord& ShaperRecordOf(FontFace& face) {
    if (void* record = face.GetShaperFont()) return *static_cast<ShaperFontRecord*>(record);
    marvane::FaceLock lock(face);
    if (void* record = face.GetShaperFont()) return *static_cast<ShaperFontRecord*>(record);
    auto record = std::make_unique<ShaperFontRecord>();
    *record = MakeShaperFont(face);
    face.SetShaperFont(record.get(), DestroyShaperFont);
    return *record.release();
}

hb_font_t* ShaperFontOf(const CmvFont* font) {
    if (!font) throw CmvException("The text has no font.");
    FontFace* face = font->GetFontFace();
    if (!face) throw CmvException("The text has no font.");
    return GetShaperFont(*face);
}

void ShapeOrThrow(hb_font_t* font, hb_buffer_t* buffer) {
    if (!hb_buffer_allocation_successful(buffer)) throw std::bad_alloc();
    hb_shape(font, buffer, nullptr, 0);
    if (!hb_buffer_allocation_successful(buffer)) throw std::bad_alloc();
}

// The script of the first character of the buffer (still code points) that has a script of its
// own; HB_SCRIPT_INVALID when none has. (HarfBuzz's own guess would also fill the language from
// the C library's locale, which is not safe while other threads may change it.)
hb_script_t GuessScript(hb_buffer_t* buffer) {
    unsigned int count = 0;
    const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
    hb_unicode_funcs_t* unicode = hb_buffer_get_unicode_funcs(buffer);
    for (unsigned int i = 0; i < count; ++i) {
        const hb_codepoint_t c = infos[i].codepoint;
        // Below U+0080 the script is the Unicode data's own and never changes: the letters are
        // Latin, everything else is common.
        if (c < 0x80) {
            if ((c | 0x20) - 'a' < 26) return HB_SCRIPT_LATIN;
            continue;
        }
        const hb_script_t script = hb_unicode_script(unicode, c);
        if (script != HB_SCRIPT_COMMON && script != HB_SCRIPT_INHERITED &&
            script != HB_SCRIPT_UNKNOWN)
            return script;
    }
    return HB_SCRIPT_INVALID;
}

// ---- Shaped ranges remembered per thread -----------------------------------------------------
//
// Report pages show the same short texts over and over (names, dates, amounts); the shaper's
// answer for a range depends only on the shaper font, the buffer's direction, script, language
// and flags and the units of the whole text with the range's place in it, so an answer found once
// is handed out again for the same question. Each thread has its own table (no lock, nothing
// shared): sets of four entries, a new entry replacing the oldest of its set. An entry holds a
// reference to its shaper font, so the font's address cannot be taken by another font while the
// entry lives. Texts longer than kMaxMemoText units are not remembered.

struct ShapedGlyph {
    uint32_t codepoint;
    uint32_t cluster;
    int32_t xAdvance;
    int32_t xOffset;
    int32_t yOffset;
};

// The shaped glyphs of a range. The memo below keeps thousands of them for each thread: as blocks
// of the pool, filling it costs no allocator call each.
using ShapedGlyphs = std::vector<ShapedGlyph, marvane::PoolAllocator<ShapedGlyph>>;

// The shaper's answer in the buffer, copied.
void CopyShaped(hb_buffer_t* b, ShapedGlyphs& out) {
    unsigned int n = 0;
    const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(b, &n);
    const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(b, nullptr);
    out.resize(n);
    for (unsigned int i = 0; i < n; ++i)
        out[i] = ShapedGlyph{infos[i].codepoint, infos[i].cluster, positions[i].x_advance,
                             positions[i].x_offset, positions[i].y_offset};
}

struct ShapeQuestion {
    hb_font_t* font;
    uint32_t script;  // as set on the buffer; 0 when it is guessed from the text
    hb_language_t language;
    bool rightToLeft;
    int start;
    int count;
    const char16_t* text;
    int length;
};

// Shapes the question's range into the buffer: the units before the range are pre-context, those
// after it post-context.
void ShapeRange(hb_font_t* font, hb_buffer_t* b, const ShapeQuestion& q) {
    // clear_contents also resets the properties, so they are set after it.
    hb_buffer_clear_contents(b);
    hb_buffer_set_direction(b, q.rightToLeft ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    if (q.script != 0) hb_buffer_set_script(b, static_cast<hb_script_t>(q.script));
    hb_buffer_set_language(b, q.language);
    unsigned int flags = 0;
    if (q.start == 0) flags |= HB_BUFFER_FLAG_BOT;
    if (q.start + q.count == q.length) flags |= HB_BUFFER_FLAG_EOT;
    hb_buffer_set_flags(b, static_cast<hb_buffer_flags_t>(flags));
    hb_buffer_set_cluster_level(b, HB_BUFFER_CLUSTER_LEVEL_MONOTONE_CHARACTERS);
    hb_buffer_add_utf16(b, reinterpret_cast<const uint16_t*>(q.text), q.length,
                        static_cast<unsigned int>(q.start), q.count);
    // Without a script code the script is taken from the range's first character of a real
    // script: fonts keep kerning and mark positioning under their scripts, so a shaper without
    // a script would lose them.
    if (q.script == 0) hb_buffer_set_script(b, GuessScript(b));
    ShapeOrThrow(font, b);
}

// ---- Plain texts --------------------------------------------------------------------------
//
// Amounts, dates, codes and page numbers are printable ASCII without letters, shaped without a
// script; in most fonts no substitution or positioning of such a shaping touches their glyphs,
// and the shaper's answer is then one nominal glyph per unit at its nominal advance. A font is
// taken at its word, per thread and per shaper font and language, only where nothing it holds
// could change that: no AAT or Graphite tables (their own shaping), no glyph of the character
// among those any lookup of the shaping plan reads or writes, no mark glyph, and the character
// alone and each pair of characters met (legacy kerning tables work on pairs) shaped by the
// shaper itself to exactly the nominal answer. Anything else is shaped as before.

// Printable ASCII other than letters: the units a plain text is made of.
inline bool IsPlainUnit(char16_t c) {
    return c >= 0x20 && c <= 0x7E && static_cast<char16_t>((c | 0x20) - 'a') >= 26;
}

class PlainTable {
public:
    static constexpr int kUnits = 0x7F - 0x20;  // 0x20 .. 0x7E
    static constexpr size_t kEntries = 8;

    ~PlainTable() {
        for (Entry& e : entries_)
            if (e.font) hb_font_destroy(e.font);
    }

    // The nominal answer for units [start, start + count) of `text`, or false when the range is
    // not plain in this font (then `out` is left as it is).
    bool Shape(hb_font_t* font, hb_language_t language, hb_buffer_t* buffer, const char16_t* text,
               int start, int count, ShapedGlyphs& out) {
        if (count <= 0) return false;
        const char16_t* units = text + start;
        for (int i = 0; i < count; ++i)
            if (!IsPlainUnit(units[i])) return false;
        Entry& e = EntryFor(font, language);
        if (e.unusable) return false;
        for (int i = 0; i < count; ++i) {
            const int u = units[i] - 0x20;
            if (e.unit[u] == kUnknown) e.unit[u] = Verify(e, buffer, units + i, 1) ? kPlain : kNot;
            if (e.unit[u] != kPlain) return false;
            if (i > 0) {
                uint8_t& pair = e.pair[(units[i - 1] - 0x20) * kUnits + u];
                if (pair == kUnknown) pair = Verify(e, buffer, units + i - 1, 2) ? kPlain : kNot;
                if (pair != kPlain) return false;
            }
        }
        out.resize(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            const int u = units[i] - 0x20;
            out[static_cast<size_t>(i)] =
                ShapedGlyph{e.glyph[u], static_cast<uint32_t>(start + i), e.advance[u], 0, 0};
        }
        return true;
    }

private:
    static constexpr uint8_t kUnknown = 0, kPlain = 1, kNot = 2;
    struct Entry {
        hb_font_t* font = nullptr;  // referenced; null for an unused entry
        hb_language_t language = nullptr;
        uint64_t age = 0;
        bool unusable = false;
        uint8_t unit[kUnits] = {};
        uint32_t glyph[kUnits] = {};
        int32_t advance[kUnits] = {};
        uint8_t pair[kUnits * kUnits] = {};
    };

    Entry& EntryFor(hb_font_t* font, hb_language_t language) {
        Entry* oldest = &entries_[0];
        for (Entry& e : entries_) {
            if (e.font == font && e.language == language) {
                e.age = ++clock_;
                return e;
            }
            if (!e.font || (oldest->font && e.age < oldest->age)) oldest = &e;
        }
        Entry& e = *oldest;
        if (e.font) hb_font_destroy(e.font);
        e = Entry();
        Read(e, font, language);
        e.font = hb_font_reference(font);
        e.language = language;
        e.age = ++clock_;
        return e;
    }

    // What the font says of each plain unit before any shaping: its glyph and advance, or that
    // the unit is never plain.
    static void Read(Entry& e, hb_font_t* font, hb_language_t language) {
        hb_face_t* face = hb_font_get_face(font);
        hb_blob_t* graphite = hb_face_reference_table(face, HB_TAG('S', 'i', 'l', 'f'));
        const bool hasGraphite = hb_blob_get_length(graphite) > 0;
        hb_blob_destroy(graphite);
        if (hasGraphite || hb_aat_layout_has_substitution(face) ||
            hb_aat_layout_has_positioning(face) || hb_aat_layout_has_tracking(face)) {
            e.unusable = true;
            return;
        }
        hb_segment_properties_t props = HB_SEGMENT_PROPERTIES_DEFAULT;
        props.direction = HB_DIRECTION_LTR;
        props.script = HB_SCRIPT_INVALID;
        props.language = language;
        unsigned int coordCount = 0;
        const int* coords = hb_font_get_var_coords_normalized(font, &coordCount);
        hb_shape_plan_t* plan =
            hb_shape_plan_create_cached2(face, &props, nullptr, 0, coords, coordCount, nullptr);
        hb_set_t* lookups = hb_set_create();
        hb_set_t* touched = hb_set_create();
        for (hb_tag_t table : {HB_OT_TAG_GSUB, HB_OT_TAG_GPOS}) {
            hb_set_clear(lookups);
            hb_ot_shape_plan_collect_lookups(plan, table, lookups);
            for (hb_codepoint_t i = HB_SET_VALUE_INVALID; hb_set_next(lookups, &i);)
                hb_ot_layout_lookup_collect_glyphs(face, table, i, touched, touched, touched,
                                                   touched);
        }
        const bool complete = hb_set_allocation_successful(lookups) &&
                              hb_set_allocation_successful(touched) &&
                              plan != hb_shape_plan_get_empty();
        for (int u = 0; u < kUnits; ++u) {
            hb_codepoint_t glyph = 0;
            const hb_codepoint_t c = static_cast<hb_codepoint_t>(u + 0x20);
            if (!complete || !IsPlainUnit(static_cast<char16_t>(c)) ||
                !hb_font_get_nominal_glyph(font, c, &glyph) || glyph == 0 ||
                hb_set_has(touched, glyph) ||
                hb_ot_layout_get_glyph_class(face, glyph) == HB_OT_LAYOUT_GLYPH_CLASS_MARK) {
                e.unit[u] = kNot;
                continue;
            }
            e.glyph[u] = glyph;
            e.advance[u] = hb_font_get_glyph_h_advance(font, glyph);
        }
        hb_set_destroy(touched);
        hb_set_destroy(lookups);
        hb_shape_plan_destroy(plan);
    }

    // Whether the shaper gives exactly the nominal answer for the units (one or two, each with
    // a glyph read).
    static bool Verify(const Entry& e, hb_buffer_t* b, const char16_t* units, int count) {
        // The units as a whole text of their own, its script guessed as for any range (plain
        // units have none).
        ShapeRange(e.font, b, ShapeQuestion{e.font, 0, e.language, false, 0, count, units, count});
        unsigned int n = 0;
        const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(b, &n);
        const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(b, nullptr);
        bool same = n == static_cast<unsigned int>(count);
        for (unsigned int i = 0; same && i < n; ++i) {
            const int u = units[i] - 0x20;
            same = infos[i].codepoint == e.glyph[u] && infos[i].cluster == i &&
                   positions[i].x_advance == e.advance[u] && positions[i].y_advance == 0 &&
                   positions[i].x_offset == 0 && positions[i].y_offset == 0;
        }
        hb_buffer_clear_contents(b);
        return same;
    }

    Entry entries_[kEntries];
    uint64_t clock_ = 0;
};

class ShapeMemo {
public:
    static constexpr int kMaxMemoText = 128;
    static constexpr size_t kSets = 1024;  // a power of two
    static constexpr size_t kWays = 4;

    ShapeMemo() : entries_(kSets * kWays) {}
    ~ShapeMemo() {
        for (Entry& e : entries_)
            if (e.font) hb_font_destroy(e.font);
    }
    ShapeMemo(const ShapeMemo&) = delete;
    ShapeMemo& operator=(const ShapeMemo&) = delete;

    static ShapeMemo& ForThread() {
        thread_local ShapeMemo memo;
        return memo;
    }
    bool enabled = true;

    bool plainEnabled = true;

    // The nominal answer for a plain range (see PlainTable) in `glyphs`, or null.
    const ShapedGlyphs* ShapePlain(const ShapeQuestion& q) {
        if (!plainEnabled || q.rightToLeft || q.script != 0) return nullptr;
        if (!plain_) plain_ = std::make_unique<PlainTable>();
        if (!plain_->Shape(q.font, q.language, Buffer(), q.text, q.start, q.count, plainGlyphs_))
            return nullptr;
        ++plainRanges;
        return &plainGlyphs_;
    }
    int64_t plainRanges = 0;

    // The thread's shaper buffer (the memo belongs to the same thread), found once.
    hb_buffer_t* Buffer() {
        if (!buffer_) buffer_ = &ShapeBuffer::ForThread();
        return buffer_->get();
    }

    void Clear() {
        for (Entry& e : entries_) {
            if (e.font) hb_font_destroy(e.font);
            e = Entry();
        }
    }

    // The remembered answer, or null.
    const ShapedGlyphs* Find(const ShapeQuestion& q, uint64_t hash) {
        Entry* set = &entries_[(hash & (kSets - 1)) * kWays];
        for (size_t i = 0; i < kWays; ++i) {
            Entry& e = set[i];
            if (e.font && e.hash == hash && Same(e, q)) {
                e.age = ++clock_;
                return &e.glyphs;
            }
        }
        return nullptr;
    }

    // Remembers the shaper's answer in the buffer and returns the remembered copy.
    const ShapedGlyphs& Remember(const ShapeQuestion& q, uint64_t hash,
                                             hb_buffer_t* b) {
        Entry* set = &entries_[(hash & (kSets - 1)) * kWays];
        Entry* e = set;
        for (size_t i = 1; i < kWays && e->font; ++i)
            if (!set[i].font || set[i].age < e->age) e = &set[i];
        // Filled before the entry is marked used, so a failure leaves it unused.
        if (e->font) {
            hb_font_destroy(e->font);
            e->font = nullptr;
        }
        e->text.assign(q.text, static_cast<size_t>(q.length));
        CopyShaped(b, e->glyphs);
        e->hash = hash;
        e->script = q.script;
        e->language = q.language;
        e->rightToLeft = q.rightToLeft;
        e->start = q.start;
        e->count = q.count;
        e->age = ++clock_;
        e->font = hb_font_reference(q.font);
        return e->glyphs;
    }

    static uint64_t Hash(const ShapeQuestion& q) {
        uint64_t h = 1469598103934665603ull;
        auto mix = [&h](uint64_t v) {
            h ^= v;
            h *= 1099511628211ull;
        };
        mix(reinterpret_cast<uintptr_t>(q.font));
        mix(q.script);
        mix(reinterpret_cast<uintptr_t>(q.language));
        mix((static_cast<uint64_t>(q.start) << 33) ^ (static_cast<uint64_t>(q.count) << 1) ^
            (q.rightToLeft ? 1 : 0));
        for (int i = 0; i < q.length; ++i) mix(q.text[i]);
        return h ^ (h >> 29);
    }

private:
    struct Entry {
        hb_font_t* font = nullptr;  // referenced; null for an unused entry
        uint64_t hash = 0;
        uint64_t age = 0;
        uint32_t script = 0;
        hb_language_t language = nullptr;
        bool rightToLeft = false;
        int start = 0;
        int count = 0;
        marvane::PoolU16String text;
        ShapedGlyphs glyphs;
    };

    static bool Same(const Entry& e, const ShapeQuestion& q) {
        return e.font == q.font && e.script == q.script && e.language == q.language &&
               e.rightToLeft == q.rightToLeft && e.start == q.start && e.count == q.count &&
               e.text.size() == static_cast<size_t>(q.length) &&
               std::memcmp(e.text.data(), q.text, e.text.size() * sizeof(char16_t)) == 0;
    }

    std::vector<Entry> entries_;
    uint64_t clock_ = 0;
    ShapeBuffer* buffer_ = nullptr;
    std::unique_ptr<PlainTable> plain_;
    ShapedGlyphs plainGlyphs_;
};

// The orientations whose ideographs step one line height each along the run.
bool IsCellOrientation(int32_t orientation, bool startsWithIdeograph) {
    switch (orientation) {
        case vxtoU2DL2R0:
        case vxtoU2DR2L0:
        case vxtoL2RD2U1:
            return true;
        case vxtoL2RD2U0:
            return startsWithIdeograph;
        default:
            return false;
    }
}

}  // namespace

bool IsCjkIdeograph(char16_t unit) {
    static constexpr char16_t kRanges[3][2] = {
        {0x4E00, 0x9FA5}, {0x9FA6, 0x9FFF}, {0x3400, 0x4DBF}};
    for (const auto& range : kRanges)
        if (unit >= range[0] && unit <= range[1]) return true;
    return false;
}

std::u16string CodePointToString(uint32_t codePoint) {
    char16_t units[2];
    int n = marvane::IteratorUtf32ToUtf16(codePoint, units);
    return std::u16string(units, static_cast<size_t>(n));
}

hb_font_t* GetShaperFont(FontFace& face) {
    return ShaperRecordOf(face).font;
}

bool ShaperFontHasGlyphs(FontFace& face, const char16_t* text, int length) {
    // The shaper font's own answers (its character map memo, see MemoNominalGlyph), without
    // the call through the shaper for each character.
    CmapMemo& memo = *ShaperRecordOf(face).memo;
    for (int i = 0; i < length;) {
        uint32_t cp = 0;
        i += marvane::IteratorUtf16ToUtf32(text + i, static_cast<size_t>(length - i), cp);
        hb_codepoint_t glyph = 0;
        if (!MemoGlyph(memo, cp, &glyph) || glyph == 0) return false;
    }
    return true;
}

FontVerticalMetrics GetFontVerticalMetrics(const CmvFont& font) {
    FontVerticalMetrics m;
    FontFace* face = font.GetFontFace();
    if (!face || !face->ftFace() || face->unitsPerEm() <= 0) return m;
    const double perEm = font.size / face->unitsPerEm();
    const int height = face->height();
    const int descender = face->descender();
    m.height = height * perEm;
    m.ascent = marvane::LineHeightScale((height - std::abs(descender)) * perEm);
    return m;
}

void SetShapeMemoEnabled(bool on) {
    ShapeMemo& memo = ShapeMemo::ForThread();
    memo.enabled = on;
    if (!on) memo.Clear();
}

void SetPlainShapingEnabled(bool on) {
    ShapeMemo::ForThread().plainEnabled = on;
}

int64_t PlainShapedRanges() {
    return ShapeMemo::ForThread().plainRanges;
}

// ---- ShapeBuffer ------------------------------------------------------------------------------

ShapeBuffer::ShapeBuffer() : buffer_(hb_buffer_create()) {
    if (buffer_ == hb_buffer_get_empty()) throw std::bad_alloc();
}

ShapeBuffer::~ShapeBuffer() {
    hb_buffer_destroy(buffer_);
}

ShapeBuffer& ShapeBuffer::ForThread() {
    // Made on first use (a failure throws and the next call tries again).
    thread_local std::unique_ptr<ShapeBuffer> buffer;
    if (!buffer) buffer = std::make_unique<ShapeBuffer>();
    return *buffer;
}

void ShapeBuffer::SetText(const char16_t* units, int count) {
    hb_buffer_clear_contents(buffer_);
    hb_buffer_add_utf16(buffer_, reinterpret_cast<const uint16_t*>(units), count, 0, count);
}

void ShapeBuffer::SetDefaultProperties() {
    hb_buffer_set_direction(buffer_, HB_DIRECTION_LTR);
    hb_buffer_set_flags(buffer_,
                        static_cast<hb_buffer_flags_t>(HB_BUFFER_FLAG_BOT | HB_BUFFER_FLAG_EOT));
    hb_buffer_set_cluster_level(buffer_, HB_BUFFER_CLUSTER_LEVEL_MONOTONE_CHARACTERS);
}

// ---- CtlRunShaper -----------------------------------------------------------------------------

CtlRunShaper::CtlRunShaper(const CVXTextFormat* format, CmvFont* font, int scriptCode)
    : format_(format), font_(font) {
    if (scriptCode >= 0) script_ = ScriptCodeToHbScript(scriptCode);
    language_ = GetShapingLanguage();
}

int CtlRunShaper::Shape(const char16_t* text, int count, int start, int length, int base,
                        bool rightToLeft) {
    if (count < 0 || start < 0 || length < 0 || start > length || count > length - start ||
        (!text && length > 0))
        throw CmvException("CtlRunShaper::Shape: the range lies outside the text.");
    hb_font_t* hbFont = ShaperFontOf(font_);
    const ShapeQuestion question{hbFont, script_, language_, rightToLeft, start, count, text, length};
    ShapeMemo& memo = ShapeMemo::ForThread();
    const ShapedGlyphs* shaped = memo.ShapePlain(question);
    const bool memoOn =
        !shaped && length > 0 && length <= ShapeMemo::kMaxMemoText && memo.enabled;
    const uint64_t hash = memoOn ? ShapeMemo::Hash(question) : 0;
    if (memoOn) shaped = memo.Find(question, hash);
    ShapedGlyphs unremembered;
    if (!shaped) {
        hb_buffer_t* b = memo.Buffer();
        ShapeRange(hbFont, b, question);
        if (memoOn) {
            shaped = &memo.Remember(question, hash, b);
        } else {
            CopyShaped(b, unremembered);
            shaped = &unremembered;
        }
        hb_buffer_clear_contents(b);
    }
    const ShapedGlyph* glyphs = shaped->data();
    const unsigned int glyphCount = static_cast<unsigned int>(shaped->size());

    const int32_t orientation = format_ ? format_->GetTextOrientation() : 0;
    const bool cells = IsCellOrientation(orientation, count > 0 && IsCjkIdeograph(text[start]));
    const double ratio = format_ ? format_->FontWidthRatio : 1.0;
    const int32_t charBase = base + start;
    // ShaperUnitsToPixels with the font's part taken once (the same operations in the same
    // order, so the same values).
    const double perUnit = font_->size * 4.0 / 3.0;
    auto pixels = [perUnit](int32_t v) { return perUnit * v / marvane::kShaperUnitsPerSize; };

    result_.clear();
    // The common range: left to right, advancing, one glyph for each unit, in unit order. Its
    // array is the general one below without placeholders, made in one pass.
    bool oneToOne = !rightToLeft && !cells && glyphCount == static_cast<unsigned int>(count);
    for (unsigned int i = 0; oneToOne && i < glyphCount; ++i)
        oneToOne = glyphs[i].cluster == static_cast<uint32_t>(start) + i;
    if (oneToOne) {
        result_.resize(glyphCount + 1);
        CtlGlyph* out = result_.data();
        double pen = 0;
        for (unsigned int i = 0; i < glyphCount; ++i) {
            const ShapedGlyph& pos = glyphs[i];
            CtlGlyph& g = out[i];
            g.glyph = static_cast<int32_t>(pos.codepoint);
            g.character = charBase + static_cast<int32_t>(i);
            g.continuation = pos.xAdvance == 0 ? 1 : 0;
            g.advance = pixels(pos.xAdvance) * ratio;
            g.x = pen + pixels(pos.xOffset);
            g.y = pixels(pos.yOffset);
            pen += g.advance;
        }
        CtlGlyph& sentinel = out[glyphCount];
        sentinel.x = pen;
        sentinel.glyph = kSentinelGlyph;
        sentinel.character = charBase + count;
        return static_cast<int>(glyphCount);
    }

    const int step = rightToLeft ? -1 : 1;
    const int end = rightToLeft ? -1 : count;
    const int first = rightToLeft ? count - 1 : 0;
    const double cellStep = cells ? font_->GetLineHeight() : 0.0;
    result_.reserve(glyphCount + static_cast<size_t>(count) + 1);
    double pen = 0;
    int expected = first;
    auto placeholdersUpTo = [&](int stop) {
        while ((stop - expected) * step > 0) {
            CtlGlyph g;
            g.x = pen;
            g.glyph = kPlaceholderGlyph;
            g.character = charBase + expected;
            g.continuation = 1;
            result_.push_back(g);
            expected += step;
        }
    };
    for (unsigned int i = 0; i < glyphCount;) {
        // Clusters count from the start of the whole text; the range starts at `start`.
        const int cluster = static_cast<int>(glyphs[i].cluster) - start;
        placeholdersUpTo(cluster);
        for (; i < glyphCount && static_cast<int>(glyphs[i].cluster) - start == cluster; ++i) {
            const ShapedGlyph& pos = glyphs[i];
            CtlGlyph g;
            g.glyph = static_cast<int32_t>(pos.codepoint);
            g.character = charBase + cluster;
            g.continuation = pos.xAdvance == 0 ? 1 : 0;
            g.advance = pixels(pos.xAdvance) * ratio;
            if (cells) {
                g.x = pen;
                g.y = pixels(pos.xOffset);
                if (!g.continuation) pen += cellStep;
            } else {
                g.x = pen + pixels(pos.xOffset);
                g.y = pixels(pos.yOffset);
                pen += g.advance;
            }
            result_.push_back(g);
        }
        expected = cluster + step;
    }
    placeholdersUpTo(end);
    CtlGlyph sentinel;
    sentinel.x = pen;
    sentinel.glyph = kSentinelGlyph;
    sentinel.character = charBase + end;
    result_.push_back(sentinel);
    return static_cast<int>(result_.size()) - 1;
}

// ---- CtlChar ----------------------------------------------------------------------------------

CtlChar::CtlChar(uint32_t character, CmvFont* font) : character_(character), font_(font) {
    hb_font_t* hbFont = ShaperFontOf(font);
    char16_t units[2];
    const int n = marvane::IteratorUtf32ToUtf16(character, units);
    ShapeBuffer& buffer = ShapeBuffer::ForThread();
    buffer.SetText(units, n);
    buffer.SetDefaultProperties();
    ShapeOrThrow(hbFont, buffer.get());
    unsigned int glyphCount = 0;
    const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer.get(), &glyphCount);
    const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer.get(), nullptr);
    if (glyphCount != 1) throw CmvException("CtlChar");
    glyph_ = static_cast<int32_t>(infos[0].codepoint);
    xOffset_ = font->ShaperUnitsToPixels(positions[0].x_offset);
    yOffset_ = font->ShaperUnitsToPixels(positions[0].y_offset);
    advance_ = font->ShaperUnitsToPixels(positions[0].x_advance);
}

void CtlChar::Draw(ItlGraphicsBase& g, const RectF& r, int flags, double angle) const {
    const FontVerticalMetrics m = GetFontVerticalMetrics(*font_);
    const double A = m.ascent;
    const double boxHeight = m.height + marvane::LineGapScale(A);  // unturned
    double H = boxHeight;
    double W = advance_;
    if (angle == 90 || angle == 270) std::swap(H, W);
    double top = r.top;
    double left = r.left;
    if (flags & kAlignVCenter)
        top += (r.bottom - top - H) / 2;
    else if (flags & kAlignFar)
        top += r.bottom - top - H;
    if (flags & kAlignHCenter)
        left += (r.right - left - W) / 2;
    else if (flags & kAlignFar)
        left += r.right - left - W;

    double x = left, y = top;
    if (angle == 0) {
        x = left + xOffset_;
        y = top + A + yOffset_;
    } else if (angle == 90) {
        x = left + A + yOffset_;
        y = top + advance_ - xOffset_;
    } else if (angle == 180) {
        x = left + advance_ - xOffset_;
        y = top + (boxHeight - A) - yOffset_;
    } else if (angle == 270) {
        x = left + (boxHeight - A) - yOffset_;
        y = top + xOffset_;
    }
    CtlGlyph glyph;
    glyph.glyph = glyph_;
    glyph.advance = advance_;
    g.ShowGlyph(glyph, x, y);
}

// ---- SimpleTextRun ----------------------------------------------------------------------------

SimpleTextRun::SimpleTextRun(std::u16string text, CmvFont* font)
    : text_(std::move(text)), font_(font) {
    CVXTextFormat format;  // the defaults: middle left, default orientation, width ratio 1
    CtlRunShaper shaper(&format, font, -1);
    const int length = static_cast<int>(text_.size());
    shaper.Shape(text_.data(), length, 0, length, 0, false);
    run_.glyphs = shaper.TakeResult();
}

void SimpleTextRun::Draw(ItlGraphicsBase& g, const RectF& r, int flags) {
    const FontVerticalMetrics m = GetFontVerticalMetrics(*font_);
    const double A = m.ascent;
    const double G = marvane::LineGapScale(A);
    const double T = m.height + G;
    const double w = run_.GetWidth();
    double top = r.top;
    double left = r.left;
    if (flags & kAlignVCenter)
        top += (r.bottom - top - T) / 2;
    else if (flags & kAlignFar)
        top += r.bottom - top - T;
    if (flags & kAlignHCenter)
        left += (r.right - left - w) / 2;
    else if (flags & kAlignFar)
        left += r.right - left - w;
    const double y = top + A;
    g.ShowGlyphRun(*this, left, y);
    if (font_->underline || font_->strikeout) {
        g.PrepareTextPen();
        if (font_->underline) {
            g.MoveTo(left, y + G);
            g.LineTo(left + w, y + G);
            g.StrokePath();
        }
        if (font_->strikeout) {
            g.MoveTo(left, y - m.height / 2);
            g.LineTo(left + w, y - m.height / 2);
            g.StrokePath();
        }
    }
}

void DrawSimpleTextRunInRect(ItlGraphicsBase& g, const RectF& r, SimpleTextRun& run) {
    run.Draw(g, r, kAlignVCenter | kAlignHCenter);
}

}  // namespace vexil
