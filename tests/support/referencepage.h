// A test page that exercises the cairo surfaces: paths, dashed pens, gradients, arcs and pies,
// and glyph runs in the six placements (with synthetic bold and italic), drawn from FreeType
// glyph indexes. The reference-image test, the threaded test and the surface benchmark draw it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

typedef struct _cairo_surface cairo_surface_t;

namespace marvane {
class CmvFont;
}

namespace vexil {
class CvxCairoGraphics;
}

namespace vxtest {

inline constexpr int kReferencePageWidth = 240;
inline constexpr int kReferencePageHeight = 160;

// Sets the drawing environment up once for the test process (fonts, language texts).
void EnsureDrawingEnvironment();

// The fonts of the page, from the process-wide font cache: regular, and a face that has no
// bold or italic file of its own asked for bold and for italic.
struct ReferenceFonts {
    marvane::CmvFont* regular = nullptr;
    marvane::CmvFont* syntheticBold = nullptr;
    marvane::CmvFont* syntheticItalic = nullptr;
};
ReferenceFonts GetReferenceFonts();

void DrawReferencePage(vexil::CvxCairoGraphics& g);

// The pixels of an image surface as 0x00RRGGBB (alpha dropped), row by row.
std::vector<uint32_t> ReadPixels(cairo_surface_t* surface, int& width, int& height);

// The largest difference of one colour channel between two images of the same size, and how
// many pixels differ by more than `tolerance`; -1 when the sizes differ.
int CountDifferentPixels(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b,
                         int tolerance, int* largest = nullptr);

// A drawn surface against the reviewed reference picture at `referencePath`, which is written
// anew first when VX_UPDATE_REFERENCES is set. `different` counts the pixels that differ by more
// than `tolerance` (-1 when the sizes differ); `error` is set when the reference cannot be read.
// When pixels differ and `actualPath` is given, the surface is written there for review.
struct ReferenceComparison {
    int different = -1;
    int largest = 0;
    std::string error;
};
ReferenceComparison CompareWithReferencePng(cairo_surface_t* surface,
                                            const std::string& referencePath, int tolerance,
                                            const std::string& actualPath = {});

}  // namespace vxtest
