// Positioned glyphs as the text engine hands them to the glyph-level drawing interface: one
// CtlGlyph per glyph (and per UTF-16 unit that does not start a cluster), and glyph runs that
// end with a sentinel entry (glyph index -2) holding the total advance; the sentinel is never
// drawn. Positions and advances are pixels.
#pragma once

#include <cstdint>
#include <vector>

#include "core/blockpool.h"

namespace vexil {

struct CtlGlyph {
    double x = 0;        // along the run, from the start of the shaped range
    double y = 0;        // across the run
    double advance = 0;  // along the run, after the font width ratio
    // Glyph index in the font; kPlaceholderGlyph for a unit that does not start a cluster,
    // kSentinelGlyph for the end sentinel.
    int32_t glyph = 0;
    int32_t character = 0;     // index of the UTF-16 unit in the caller's text
    uint8_t continuation = 0;  // 1 when the entry adds no advance of its own
};

// Glyph runs are blocks of the export's pool (core/blockpool.h): a layout made on one thread
// and deleted on another costs no allocator lock.
using CtlGlyphs = std::vector<CtlGlyph, marvane::PoolAllocator<CtlGlyph>>;

inline constexpr int32_t kPlaceholderGlyph = 0xFFFF;
inline constexpr int32_t kSentinelGlyph = -2;

// A glyph run: n glyphs followed by the end sentinel.
class CtlGlyphRun {
public:
    CtlGlyphRun() = default;

    // Glyphs without the sentinel.
    int GetGlyphCount() const { return glyphs.empty() ? 0 : static_cast<int>(glyphs.size()) - 1; }
    // The entries before the sentinel whose continuation flag is 0; counted once and kept.
    int GetGapCount() const;
    // The sentinel's x minus the first entry's x; 0 for an empty run.
    double GetWidth() const;
    // Appends the sentinel {x = total advance, glyph -2} after the glyphs.
    void AppendSentinel(double totalAdvance, int32_t character);

    uint8_t flags = 1;
    CtlGlyphs glyphs;  // n + 1 entries; the last is the sentinel

private:
    mutable int gapCount_ = -1;
};

}  // namespace vexil
