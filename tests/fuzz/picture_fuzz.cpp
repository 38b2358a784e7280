// Feeds arbitrary bytes to the image kit's decoder (format found from the first bytes), then
// turns every image it accepts left, right, upside down and mirrored and reads all its pixels.
// Bad bytes must give an invalid image: never a crash, a read outside the bytes or an
// allocation beyond the image limits.
#include <cstddef>
#include <cstdint>

#include "render/graphics/image.h"

using vexil::CvxImage;

volatile unsigned g_sink;  // keeps the pixel reads from being optimised away

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CvxImage image;
    if (!image.Decode(data, size)) return 0;
    unsigned sum = 0;
    bool (CvxImage::*const turns[])() = {&CvxImage::RotateLeft, &CvxImage::RotateRight,
                                         &CvxImage::Flip, &CvxImage::Mirror};
    for (auto turn : turns) {
        CvxImage copy = image;
        if (!(copy.*turn)()) __builtin_trap();
        // Only small images are read pixel by pixel, to keep runs fast.
        if (int64_t{copy.GetWidth()} * copy.GetHeight() > 1 << 16) continue;
        for (int y = 0; y < copy.GetHeight(); ++y)
            for (int x = 0; x < copy.GetWidth(); ++x) {
                const vexil::VXRgbQuad c = copy.GetPixelColor(x, y);
                sum += c.red + c.green + c.blue + c.reserved;
            }
    }
    g_sink = sum;
    return 0;
}
