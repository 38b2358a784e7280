#include "export/imageexport.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "core/exceptions.h"
#include "core/memory.h"
#include "core/package.h"
#include "core/report.h"
#include "core/strings.h"
#include "engine/model/report/exportoption.h"
#include "engine/model/report/report.h"
#include "engine/pages/metafile.h"
#include "engine/pages/pageengine.h"
#include "platform/cairolibrary.h"
#include "render/graphics/cairographics.h"
#include "render/graphics/imageencode.h"

namespace vexil {

using marvane::CvxException;

namespace {

constexpr int32_t kTextInvalidImageType = 26523;
// What one page image may hold: cairo's largest surface side, and a bound on its memory.
constexpr int64_t kMaxPageSide = 32767;
constexpr int64_t kMaxPagePixels = int64_t{1} << 28;
// An all-in-one image holds at most this many pixels (gaps included), whatever its format.
constexpr int64_t kMaxAllInOnePixels = int64_t{1} << 31;  // as the message says
// Pixels in cairo's layout: opaque white, and the grey of the gaps between stacked pages.
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kGapGrey = 0xFF808080u;

struct ImageSettings {
    ImageFileKind kind = ImageFileKind::Tiff;
    int32_t dpi = 96;
    bool drawPageBox = true;
    bool allInOne = false;
    int32_t gap = 0;
};

ImageSettings ReadSettings(const CVXE2IMGOption& option) {
    ImageSettings s;
    switch (option.ImageType) {
        case 1: s.kind = ImageFileKind::Bmp; break;
        case 2: s.kind = ImageFileKind::Png; break;
        case 3: s.kind = ImageFileKind::Jpeg; break;
        case 5: s.kind = ImageFileKind::Tiff; break;
        default: throw CvxException(kTextInvalidImageType);
    }
    if (option.DPI < 1)
        throw CvxException(marvane::StringFormat(
            u"The image resolution must be at least 1 DPI; it is %d DPI.", option.DPI));
    s.dpi = option.DPI;
    s.drawPageBox = option.DrawPageBox;
    // A TIFF file holds every page as an image of its own.
    s.allInOne = option.AllInOne && s.kind != ImageFileKind::Tiff;
    s.gap = std::max(option.VertGap, 0);  // a negative gap counts as none
    return s;
}

// The size of page `number` (from 1), refused when no surface can hold it.
ImagePageSize CheckedPageSize(const MetafilePageInfo& info, int32_t dpi, int32_t number) {
    const ImagePageSize size = PageImageSize(info, dpi);
    if (size.width < 1 || size.height < 1 || size.width > kMaxPageSide ||
        size.height > kMaxPageSide || size.width * size.height > kMaxPagePixels)
        throw CvxException(marvane::StringFormat(
            u"Page %d at %d DPI would be an image of %S x %S pixels; a page image holds 1 to "
            u"%d pixels a side and at most %d pixels in all.",
            number, dpi, std::to_string(size.width), std::to_string(size.height), kMaxPageSide,
            kMaxPagePixels));
    return size;
}

// One page played onto a white image of its size: with the page box, the outline one pixel
// inside the last column and row; then the page scaled into the image less its last column and
// row, over its report's background picture.
class PageImage {
public:
    PageImage(CVXReport& report, const MetafilePage& page, ImagePageSize size, bool pageBox)
        : graphics_(&report.GetFontPool(), static_cast<int>(size.width),
                    static_cast<int>(size.height)) {
        const int32_t w = graphics_.width(), h = graphics_.height();
        if (pageBox) {
            graphics_.AddPixelAlignedRectangle(RECT{0, 0, (w - 2) * 256, (h - 2) * 256});
            graphics_.StrokePath();
        }
        CVXReport* owner = page.GetReport();
        page.PlayInRect(graphics_, RECT{0, 0, (w - 1) * 256, (h - 1) * 256},
                        owner ? owner->GetBackgroundImage() : nullptr, 0);
        graphics_.FlushSurface();
        if (cairo_status(graphics_.context()) != CAIRO_STATUS_SUCCESS)
            throw CvxException("Encode image failed.");
    }
    int32_t width() const { return graphics_.width(); }
    int32_t height() const { return graphics_.height(); }
    const uint8_t* Row(int32_t y) const {
        return cairo_image_surface_get_data(graphics_.surface()) +
               static_cast<ptrdiff_t>(y) * stride();
    }
    int32_t stride() const { return cairo_image_surface_get_stride(graphics_.surface()); }

private:
    CvxCairoImageGraphics graphics_;
};

// Plays the sheets it is handed, each into an image of its own appended to the stream: one file
// per page (its length noted), or one TIFF page each.
class ImageSheetWriter : public IvxSheetConsumer {
public:
    ImageSheetWriter(CVXReport& report, const ImageSettings& settings,
                     marvane::CmvMemoryStream& out, std::vector<uint32_t>& lengths)
        : report_(report),
          settings_(settings),
          out_(out),
          lengths_(lengths),
          encoder_(CreateImageEncoder(settings.kind, out)) {}

    void BeginSheets(int32_t totalPageCount) override { expected_ = totalPageCount; }

    void AddSheet(const MetafilePage& sheet, const MetafilePageInfo& info) override {
        const ImagePageSize size = CheckedPageSize(info, settings_.dpi, ++pages_);
        const PageImage image(report_, sheet, size, settings_.drawPageBox);
        const int32_t start = out_.size();
        encoder_->BeginImage(image.width(), image.height(), settings_.dpi);
        encoder_->WriteRows(image.Row(0), image.stride(), image.height(), false);
        encoder_->EndImage();
        if (settings_.kind != ImageFileKind::Tiff)
            lengths_.push_back(static_cast<uint32_t>(out_.size() - start));
        ReserveAhead();
    }

    void EndSheets(const PageMetafile&) override { encoder_->Finish(); }

    int32_t pages() const { return pages_; }

private:
    // Room for the pages to come, estimated from those written at pages 1, 2, 4, 8 ...: the
    // result grows a few times in all instead of doubling as it goes, which under an allocator
    // that copies a block to grow it would hold the result about twice at each step. Only a
    // help: the stream grows as it is written when the room cannot be had.
    void ReserveAhead() {
        if (expected_ <= pages_ || (pages_ & (pages_ - 1)) != 0) return;
        const int64_t written = out_.size();
        const int64_t wanted = written + written / pages_ * (expected_ - pages_) * 9 / 8;
        if (wanted <= out_.capacity() || wanted > INT32_MAX) return;
        try {
            out_.Grow(static_cast<int32_t>(wanted - out_.capacity()));
        } catch (const std::bad_alloc&) {
        }
    }

    CVXReport& report_;
    const ImageSettings& settings_;
    marvane::CmvMemoryStream& out_;
    std::vector<uint32_t>& lengths_;
    std::unique_ptr<CvxImageEncoder> encoder_;
    int32_t pages_ = 0;
    int32_t expected_ = 0;  // pages in all, as far as known
};

// Every page of the metafile stacked into one image as wide as the widest page: each page at the
// left, white to the right of a narrower one, and between pages a gap of grey as wide as the
// page above it. The rows go to the encoder page by page.
void WriteAllInOne(CVXReport& report, const PageMetafile& metafile, const ImageSettings& settings,
                   marvane::CmvMemoryStream& out) {
    const int32_t count = metafile.GetPageCount();
    std::vector<ImagePageSize> sizes;
    int64_t width = 0, height = int64_t{settings.gap} * (count - 1);
    for (int32_t i = 0; i < count; ++i) {
        const MetafilePage& page = *metafile.PageAt(i);
        sizes.push_back(CheckedPageSize(page.GetPageInfo(), settings.dpi, i + 1));
        width = std::max(width, sizes.back().width);
        height += sizes.back().height;
    }
    std::unique_ptr<CvxImageEncoder> encoder = CreateImageEncoder(settings.kind, out);
    try {
        if (height > INT32_MAX || width * height > kMaxAllInOnePixels)
            throw CvxException(u"An all-in-one image holds at most 2147483648 pixels.");
        encoder->BeginImage(static_cast<int32_t>(width), static_cast<int32_t>(height),
                            settings.dpi);
    } catch (const marvane::CmvException& e) {
        throw CvxException(marvane::StringFormat(
            u"The all-in-one image of %d pages at %d DPI would be %S x %S pixels: %s", count,
            settings.dpi, std::to_string(width), std::to_string(height), e.message()));
    }
    // A row as wide as the image: what a narrower page or a gap leaves is white.
    std::vector<uint32_t> row(static_cast<size_t>(width), kWhite);
    const uint8_t* rowBytes = reinterpret_cast<const uint8_t*>(row.data());
    for (int32_t i = 0; i < count; ++i) {
        const PageImage image(report, *metafile.PageAt(i), sizes[static_cast<size_t>(i)],
                              settings.drawPageBox);
        const size_t pageWidth = static_cast<size_t>(image.width());
        if (image.width() == width) {
            encoder->WriteRows(image.Row(0), image.stride(), image.height(), false);
        } else {
            std::fill(row.begin() + static_cast<ptrdiff_t>(pageWidth), row.end(), kWhite);
            for (int32_t y = 0; y < image.height(); ++y) {
                std::memcpy(row.data(), image.Row(y), pageWidth * 4);
                encoder->WriteRows(rowBytes, 0, 1, false);
            }
        }
        if (i + 1 < count && settings.gap > 0) {
            std::fill(row.begin(), row.begin() + static_cast<ptrdiff_t>(pageWidth), kGapGrey);
            std::fill(row.begin() + static_cast<ptrdiff_t>(pageWidth), row.end(), kWhite);
            encoder->WriteRows(rowBytes, 0, settings.gap, false);
        }
    }
    encoder->EndImage();
}

// The pages into the stream; false when the run that generates them failed (reported there).
bool WriteImages(CVXReport& report, CvxPageEngineImpl& engine, const ImageSettings& settings,
                 bool generate, marvane::CmvMemoryStream& out, std::vector<uint32_t>& lengths) {
    if (settings.allInOne) {
        if (generate && !engine.GeneratePagesDefault(3, false)) return false;
        const PageMetafile* metafile = engine.GetPageMetafile();
        if (!metafile || metafile->GetPageCount() < 1) return false;
        WriteAllInOne(report, *metafile, settings, out);
        lengths.push_back(static_cast<uint32_t>(out.size()));
        return true;
    }
    ImageSheetWriter sheets(report, settings, out, lengths);
    if (generate) {
        if (!engine.GeneratePages(3, false, false, false, &sheets)) return false;
    } else {
        const PageMetafile* metafile = engine.GetPageMetafile();
        if (!metafile) return false;
        sheets.BeginSheets(metafile->GetPageCount());
        for (int32_t i = 0; i < metafile->GetPageCount(); ++i) {
            const MetafilePage& page = *metafile->PageAt(i);
            sheets.AddSheet(page, page.GetPageInfo());
        }
        sheets.EndSheets(*metafile);
    }
    if (settings.kind == ImageFileKind::Tiff) lengths.push_back(static_cast<uint32_t>(out.size()));
    return sheets.pages() > 0;
}

}  // namespace

ImagePageSize PageImageSize(const MetafilePageInfo& info, int32_t dpi) {
    auto scaled = [dpi](int32_t length) {
        return static_cast<int64_t>(std::floor(length / 256.0 * dpi / 96.0 + 0.5));
    };
    return ImagePageSize{scaled(info.paperWidth), scaled(info.paperHeight)};
}

bool ExportToImage(CVXReport& report, CVXE2IMGOption& option, marvane::CmvBinDataPackage& package) {
    CvxPageEngineImpl* engine = PageEngineOf(report);
    bool generate = false;
    bool done = false;
    try {
        const ImageSettings settings = ReadSettings(option);
        if (!engine)
            throw CvxException(u"Page generation is not available: the report's pages cannot "
                               u"be generated, so no image is written.");
        generate = engine->GetPageCount() == 0;
        marvane::CmvMemoryStream out;
        std::vector<uint32_t> lengths;
        if (WriteImages(report, *engine, settings, generate, out, lengths)) {
            int32_t size = 0;
            void* bytes = out.ReleaseBuffer(size);
            try {
                package.DirectAttach(bytes, size, lengths.data(), lengths.size());
            } catch (...) {
                std::free(bytes);
                throw;
            }
            done = true;
        }
    } catch (const std::exception& e) {
        report.EndProgressUI();
        marvane::ShowTaskException(e, "ExportToImage");
    } catch (...) {
        report.EndProgressUI();
        report.ReportUnknownError(u"ExportToImage");
    }
    // Pages made for the export go with it; a preview's pages stay.
    if (generate) engine->ReleasePageMetafile();
    if (!done) package.Clear();
    return done;
}

}  // namespace vexil
