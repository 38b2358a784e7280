// Measured sizes of texts remembered per thread. Page generation measures the same short cell
// texts over and over; a size found once for (text, font, format, width) is handed out again
// without laying the text out. The key holds everything a measurement depends on: the text
// units, the font's description, its resolved face and its pool (whose fallback faces serve
// missing characters), every value of the text format, the width, and the process-wide text
// options; so a remembered size is exactly the size a fresh TextBlockLayout measures.
//
// Each thread has its own table (no lock, nothing shared): a fixed number of sets of four
// entries (4096 in all), a new entry replacing the oldest of its set when the set is full, texts
// longer than kMaxRememberedTextLength not remembered. A
// thread's table is freed when the thread ends.
//
// Failure rules: measuring failures pass through and nothing is remembered for them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/fonts.h"
#include "engine/model/values/font.h"
#include "engine/model/report/textoptions.h"
#include "engine/model/values/values.h"
#include "render/text/layout.h"

namespace vexil {

inline constexpr int kMaxRememberedTextLength = 256;

// The size TextBlockLayout(text, length, format, font).Measure(width) gives (width >= 0),
// remembered for the calling thread. A null format is the reset format.
TextExtent MeasureTextRemembered(const char16_t* text, int length, const CVXTextFormat* format,
                                 marvane::CmvFont* font, double width);

// The remembered size of the measurement, if there is one. Reads the font's face (which may
// throw as TextBlockLayout's constructor does).
bool FindRememberedExtent(const char16_t* text, int length, const CVXTextFormat* format,
                          marvane::CmvFont* font, double width, TextExtent& out);
// Remembers the size of the measurement (texts too long to remember are skipped).
void RememberExtent(const char16_t* text, int length, const CVXTextFormat* format,
                    marvane::CmvFont* font, double width, const TextExtent& extent);

// Bytes that are equal for two texts exactly when a TextBlockLayout made of either lays out the
// same: the text units, the font's description, face and pool, every value of the text format
// and the process-wide text options (the same values a remembered size is keyed by).
std::string TextLayoutSignature(const char16_t* text, int length, const CVXTextFormat* format,
                                marvane::CmvFont* font);
// The same bytes written over `out` (whose room is kept: no allocation once it is large enough).
void TextLayoutSignature(const char16_t* text, int length, const CVXTextFormat* format,
                         marvane::CmvFont* font, std::string& out);
// Whether `signature` holds exactly the bytes TextLayoutSignature writes for these arguments
// (compared in place: nothing is built).
bool IsTextLayoutSignature(const std::string& signature, const char16_t* text, int length,
                           const CVXTextFormat* format, marvane::CmvFont* font);

// What the numbers of a layout signature (all but its text) were worked out from, by change
// counts: the text format (and its writes), the font (and the process's font changes), the
// font's pool serial and the text layout switches. While the stamp holds for a format and font,
// a signature made with them at the stamp equals one made now exactly when its text does.
struct TextLayoutStamp {
    const CVXTextFormat* format = nullptr;
    const marvane::CmvFont* font = nullptr;
    uint64_t formatChanges = 0;
    uint64_t fontChanges = 0;
    uint64_t switchChanges = 0;
    uint64_t poolSerial = 0;

    static TextLayoutStamp Take(const CVXTextFormat& format, const marvane::CmvFont& font);
    // Asked at every lookup of a recent layout: inline.
    bool Holds(const CVXTextFormat& f, const marvane::CmvFont& ft) const {
        return format == &f && font == &ft && formatChanges == f.GetChanges() &&
               fontChanges == CVXFont::GetFontChanges() &&
               switchChanges == GetTextLayoutSwitchChanges() &&
               poolSerial == (ft.cache() ? ft.cache()->serial() : 0);
    }
};
// Whether `signature`, made for `font`, holds the text: the part of IsTextLayoutSignature that
// is left to compare while the signature's stamp holds.
bool IsTextOfLayoutSignature(const std::string& signature, const char16_t* text, int length,
                             const marvane::CmvFont& font);

// The calling thread's table: emptied; switched off and on (on by default; off, every
// measurement lays the text out and nothing is remembered); counters since the last Clear.
void ClearTextMeasureCache();
void SetTextMeasureCacheEnabled(bool on);
struct TextMeasureCacheStats {
    uint64_t hits = 0;
    uint64_t misses = 0;
    size_t entries = 0;
};
TextMeasureCacheStats GetTextMeasureCacheStats();

}  // namespace vexil
