/*
 * Judges image files by running Pillow and ImageMagick's identify as separate programs and parsing
 * what they print. The Pillow functions share one embedded Python script, whose first argument
 * selects the job, and read its output as words separated by white space. Failures reach the
 * caller as empty results or -1, not as exceptions.
 */
#include "support/imagejudge.h"

#include <sstream>

#include "support/barcode_png.h"

namespace vxtest {

namespace {

// The printed words are a protocol with the parsers below. A missing compression is printed as "-"
// so that each frame line keeps its six values. Only the facts job catches errors; in the others
// an exception ends the script with its output cut short. Pillow's pixel limit is lifted so that
// large pages open.
const char* const kPillow = R"(
import sys
from PIL import Image, ImageChops, ImageFilter, ImageStat
Image.MAX_IMAGE_PIXELS = None
what = sys.argv[1]
if what == 'facts':
    try:
        im = Image.open(sys.argv[2])
        frames = getattr(im, 'n_frames', 1)
        print('file', im.format)
        for i in range(frames):
            im.seek(i)
            dpi = im.info.get('dpi', (0, 0))
            if not isinstance(dpi, tuple):
                dpi = (dpi, dpi)  # metafiles give one number
            print('frame', im.width, im.height, im.mode, float(dpi[0]), float(dpi[1]),
                  im.info.get('compression', '-'))
    except Exception as e:
        print('error', type(e).__name__)
elif what == 'pixels':
    im = Image.open(sys.argv[2])
    im.seek(int(sys.argv[3]))
    im = im.convert('RGB')
    for point in sys.argv[4:]:
        x, y = map(int, point.split(','))
        print('%d %d %d' % im.getpixel((x, y)))
elif what == 'diff':
    radius = float(sys.argv[4])
    a, b = (Image.open(p).convert('RGB') for p in sys.argv[2:4])
    if radius > 0:
        a, b = (im.filter(ImageFilter.GaussianBlur(radius)) for im in (a, b))
    print(-1 if a.size != b.size else sum(ImageStat.Stat(ImageChops.difference(a, b)).mean) / 3)
)";

// The exit status is dropped, so callers must recognise failure from missing or incomplete output.
std::string Pillow(std::vector<std::string> args) {
    args.insert(args.begin(), {"/usr/bin/python3", "-c", kPillow});
    std::string out;
    RunProgram(args, out);
    return out;
}

}  // namespace

ImageFacts ReadImageFacts(const std::string& path) {
    ImageFacts facts;
    std::istringstream lines(Pillow({"facts", path}));
    std::string word;
    while (lines >> word) {
        if (word == "file") {
            lines >> facts.format;
        } else if (word == "frame") {
            ImageFrame f;
            lines >> f.width >> f.height >> f.mode >> f.dpiX >> f.dpiY >> f.compression;
            facts.frames.push_back(f);
        } else {
            // An error line can follow frames already read, when a later frame fails. Clearing the
            // format marks the file as unreadable even then, though the earlier frames stay in the
            // list.
            std::string rest;
            std::getline(lines, rest);
            facts.format.clear();
        }
    }
    return facts;
}

std::vector<RgbPixel> ReadImagePixels(const std::string& path, int frame,
                                      const std::vector<std::pair<int, int>>& points) {
    std::vector<std::string> args = {"pixels", path, std::to_string(frame)};
    for (const auto& [x, y] : points) args.push_back(std::to_string(x) + "," + std::to_string(y));
    std::istringstream lines(Pillow(args));
    std::vector<RgbPixel> pixels;
    RgbPixel p;
    while (lines >> p[0] >> p[1] >> p[2]) pixels.push_back(p);
    // A point outside the image stops the script after the lines already printed. Dropping a
    // partial list keeps each colour at the index of its point.
    if (pixels.size() != points.size()) pixels.clear();
    return pixels;
}

double MeanImageDifference(const std::string& a, const std::string& b, double blurRadius) {
    std::istringstream out(Pillow({"diff", a, b, std::to_string(blurRadius)}));
    double d = -1;
    // Text that is not a number would leave 0 in d, which would pass for identical images.
    if (!(out >> d)) return -1;
    return d;
}

std::vector<std::string> IdentifyFrames(const std::string& path) {
    std::string out;
    // No shell is involved, so the percent signs and brackets reach identify as written. The
    // newline in the format separates the frames.
    if (RunProgram({"identify", "-units", "PixelsPerInch", "-format",
                    "%m %wx%h %[fx:round(resolution.x)] %[fx:round(resolution.y)]\n", path},
                   out) != 0)
        return {};
    std::vector<std::string> frames;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) frames.push_back(line);
    return frames;
}

}  // namespace vxtest
