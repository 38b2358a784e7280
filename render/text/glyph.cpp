/*
 * Measures a glyph run by its unflagged entries and its end sentinel.
 */
#include "render/text/glyph.h"

namespace vexil {

int CtlGlyphRun::GetGapCount() const {
    if (gapCount_ < 0) {
        int count = 0;
        for (int i = 0; i < GetGlyphCount(); ++i)
            if (glyphs[i].continuation == 0) ++count;
        gapCount_ = count;
    }
    return gapCount_;
}

double CtlGlyphRun::GetWidth() const {
    if (glyphs.empty()) return 0;
    return glyphs.back().x - glyphs.front().x;
}

void CtlGlyphRun::AppendSentinel(double totalAdvance, int32_t character) {
    CtlGlyph sentinel;
    sentinel.x = totalAdvance;
    sentinel.glyph = kSentinelGlyph;
    sentinel.character = character;
    glyphs.push_back(sentinel);
    // A count taken before the sentinel was there leaves out the last glyph, so it is dropped and
    // made again on demand.
    gapCount_ = -1;
}

}  // namespace vexil
