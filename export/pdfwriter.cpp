/*
 * Turns drawing calls into the pages, outline, links, fonts and images of a PDF document, which
 * Close saves to memory and hands to the target package. Integer coordinates are 1/256 pixel, y
 * runs down from the top of the page, and BeginPage installs the matrix that turns pixels into
 * points. The calls go in the order Open, BeginPage, drawing, EndPage, Close. With scanOnly set
 * the same calls draw nothing; after StartScan, text is only checked against its font's encoder,
 * and a later writing pass chooses fonts by what was found. Setters compare with the page's state
 * first, so repeated values write nothing.
 */
#include "export/pdfwriter.h"

#include <cmath>
#include <cstring>
#include <numbers>

#include "core/encodings.h"
#include "core/exceptions.h"
#include "core/fonts.h"
#include "core/package.h"
#include "core/report.h"
#include "core/strings.h"
#include "export/pdf/pdfdocument.h"
#include "export/pdf/pdfencoders.h"
#include "export/pdf/pdffontcache.h"
#include "export/pdf/pdffonts.h"
#include "export/pdf/pdfimage.h"
#include "export/pdf/pdfpage.h"

using namespace marvane;

namespace vexil {

namespace {

// Control distance of a quarter ellipse per unit radius.
constexpr double kQuarterKappa = 0.5522847498;
// The slant of simulated italic text.
constexpr double kItalicSkew = 0.342;

// Sums and differences of coordinates are taken in 64 bits before they are scaled: a rectangle
// may span the whole 32-bit range.
double Px(int64_t units) {
    // 256 units make one pixel, so 384 gives 1.5. Dividing by a power of two loses nothing, even
    // for a sum of two 32-bit values.
    return static_cast<double>(units) / 256.0;
}

// The four components of a 0x00BBGGRR colour.
void SplitColour(uint32_t c, double rgb[3]) {
    // Red is the low byte: 0x000080FF gives 1, 128/255 and 0. The top byte is ignored.
    rgb[0] = (c & 0xFF) / 255.0;
    rgb[1] = ((c >> 8) & 0xFF) / 255.0;
    rgb[2] = ((c >> 16) & 0xFF) / 255.0;
}

// The comparison has no tolerance: a near miss only costs one more colour setting on the page.
bool SameColour(const double* a, const double* b) {
    return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
}

// 2x3 affine matrices in PDF order [a b c d e f]; Multiply(m, n) applies m first.
struct Matrix {
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
};

// The order matters. Scaling by 2 and then moving by 5 takes x = 1 to 7, while moving first and
// scaling second takes it to 12.
Matrix Multiply(const Matrix& m, const Matrix& n) {
    return Matrix{m.a * n.a + m.b * n.c, m.a * n.b + m.b * n.d,       m.c * n.a + m.d * n.c,
                  m.c * n.b + m.d * n.d, m.e * n.a + m.f * n.c + n.e, m.e * n.b + m.f * n.d + n.f};
}

// Rotates or mirrors RGBA pixels for the picture effects 1-4.
void ApplyEffect(int effect, std::vector<uint8_t>& pixels, int& width, int& height) {
    // Any other effect number leaves the pixels and the size as they are.
    if (effect < 1 || effect > 4) return;
    const int w = width, h = height;
    std::vector<uint8_t> out(pixels.size());
    // Address of pixel (x, y) in rows of `stride` pixels, 4 bytes each. The cast makes the product
    // 64 bits wide on 64-bit targets, so a large picture does not overflow an int.
    auto at = [](std::vector<uint8_t>& v, int x, int y, int stride) {
        return &v[(static_cast<size_t>(y) * stride + x) * 4];
    };
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const uint8_t* src = at(pixels, x, y, w);
            uint8_t* dst;
            switch (effect) {
                case 1:  // a quarter turn counter-clockwise: (x, y) -> (y, w-1-x)
                    // The output rows are h pixels long, hence the stride. In a 3x2 picture the
                    // top right pixel (2, 0) lands at (0, 0) and the top left one at (0, 2).
                    dst = at(out, y, w - 1 - x, h);
                    break;
                case 2:  // clockwise: (x, y) -> (h-1-y, x)
                    dst = at(out, h - 1 - y, x, h);
                    break;
                case 3:
                    // Upside down: row y becomes row h-1-y, and the size stays the same.
                    dst = at(out, x, h - 1 - y, w);
                    break;
                default:
                    // Mirrored left to right: with w = 4, column 0 lands in column 3.
                    dst = at(out, w - 1 - x, y, w);
                    break;
            }
            std::memcpy(dst, src, 4);
        }
    }
    pixels.swap(out);
    // A quarter turn keeps the number of pixels but exchanges the sides. The caller's size changes
    // only here, because the loops above work from the old one.
    if (effect == 1 || effect == 2) std::swap(width, height);
}

}  // namespace

CvxPDFPictureSource::~CvxPDFPictureSource() = default;

// Two short cuts for font changes: `engineFont` answers the common case of the same font again,
// and `resolved` spares a return to a recent font the lookup in the document. The PDF font
// pointers are borrowed from the document, so ForgetResolved must run whenever that document goes.
struct CvxPDFWriter::RecentFonts {
    // A font resolved to its PDF font: texts that switch between a few fonts resolve each once.
    struct Resolved {
        CmvFontData font;
        CpdfTTFont* pdfFont = nullptr;  // null: the slot is free
        double lineHeightPt = 0;
        bool boldSimulated = false, italicSimulated = false;
    };
    static constexpr int kResolved = 8;

    CmvFontData engineFont;
    // False until a font is set, and again after EndPage and Close, so that the first text of a
    // page goes through ChangeEngineFont even if its font is unchanged.
    bool hasEngineFont = false;
    // Whether the encoder is set for `font` already (asked for every text shown).
    bool IsEngineFont(const CmvFont& font) const { return hasEngineFont && engineFont == font; }
    Resolved resolved[kResolved];
    int next = 0;  // the slot the next resolved font takes

    // Free slots are skipped by their null pointer, since ForgetResolved leaves the old font value
    // in them.
    const Resolved* Find(const CmvFont& font) const {
        for (const Resolved& r : resolved)
            if (r.pdfFont && r.font == font) return &r;
        return nullptr;
    }
    // Slots are filled in turn, whatever their use: a ninth font replaces the first one.
    // ChangeEngineFont calls this only after Find has failed, so a font does not take two slots.
    void Add(const CmvFont& font, CpdfTTFont* pdfFont, double lineHeightPt, bool bold,
             bool italic) {
        Resolved& r = resolved[next];
        next = (next + 1) % kResolved;
        r.font = font;
        r.pdfFont = pdfFont;
        r.lineHeightPt = lineHeightPt;
        r.boldSimulated = bold;
        r.italicSimulated = italic;
    }
    // The document's fonts are gone (or not made yet).
    void ForgetResolved() {
        for (Resolved& r : resolved) r.pdfFont = nullptr;
    }
};

// Only the low byte of the charset counts, and the size is not part of the key, so one scan result
// serves a face in all its sizes.
CvxPDFFontScan::FontKey CvxPDFFontScan::KeyOf(const CmvFont& font) {
    return FontKey{font.GetFontFace(), font.charset & 0xFF};
}

CvxPDFWriter::CvxPDFWriter(CmvBinDataPackage* target)
    : target_(target), fonts_(std::make_unique<RecentFonts>()) {}

// Defined here, where RecentFonts is a complete type, because `fonts_` deletes it through a
// unique_ptr.
CvxPDFWriter::~CvxPDFWriter() = default;

// ---------------------------------------------------------------------------------------------
// Document lifecycle

bool CvxPDFWriter::Open() {
    // A scan needs no document: ChangeEngineFont then asks the font cache itself for encoders.
    if (scanOnly) return true;
    try {
        // Everything that points into the old document is dropped together with it, before a new
        // one exists.
        document_.reset();
        fonts_->ForgetResolved();
        multiply_ = nullptr;
        // One font cache is shared: it is created the first time and found again by later calls.
        CpdfFontCache* cache = GetPdfFontCache();
        if (!cache) cache = CreatePdfFontCache();
        document_ = std::make_unique<CpdfDocument>(cache);
        document_->SetCompression(compress ? 15 : 0);
        document_->SetVersion(version);
        document_->SetLogName(documentName.empty() ? title : documentName);
        return true;
    } catch (const std::exception& e) {
        ShowTaskException(e, "PDFWriter::Open");
    } catch (...) {
        ShowUnknownTaskException("PDFWriter::Open");
    }
    // Reached after a failure only. Without a document the outline and link methods return at
    // once, and BeginPage throws.
    document_.reset();
    return false;
}

// Writes the document if there is one, then resets the writer whether or not that worked, so that
// Open can start afresh. An exception is shown to the user and turned into false. In a scan
// nothing is written and the result is true.
bool CvxPDFWriter::Close() {
    bool ok = true;
    if (!scanOnly && document_) {
        try {
            const std::pair<int, const std::u16string*> texts[] = {
                {kPdfInfoTitle, &title},       {kPdfInfoSubject, &subject},
                {kPdfInfoKeywords, &keywords}, {kPdfInfoAuthor, &author},
                {kPdfInfoCreator, &creator},   {kPdfInfoProducer, &producer}};
            for (const auto& [index, text] : texts)
                if (!text->empty()) document_->SetInfoText(index, *text);
            document_->SetInfoDateNow(kPdfInfoCreationDate);
            // AddBookmark always leaves at least its own item on the stack, so a filled stack
            // means that the document has bookmarks. A root set by SetBookmarkRoot alone does not
            // count.
            if (!outlineStack_.empty()) document_->SetPageMode(1);
            CmvMemory memory;
            document_->SaveToMemory(memory);
            // A missing target is reported by the handler below, like a failure to save.
            if (!target_) throw CmvException(kErrArgument, u"PDFWriter::Close");
            target_->AttachMemory(memory);
        } catch (const std::exception& e) {
            ShowTaskException(e, "PDFWriter::Close");
            ok = false;
        } catch (...) {
            ShowUnknownTaskException("PDFWriter::Close");
            ok = false;
        }
    }
    // Images, outline items, pages, fonts and the graphics state dictionary all belong to the
    // document, so each pointer to them is cleared before it is destroyed.
    pictures_.clear();
    loggedPictures_.clear();
    multiply_ = nullptr;
    outlineStack_.clear();
    outlineRoot_ = nullptr;
    page_ = nullptr;
    pdfFont_ = nullptr;
    fonts_->hasEngineFont = false;
    fonts_->ForgetResolved();
    document_.reset();
    return ok;
}

// Starts a page whose size is given in pixels. One pixel is 0.75 points, and the matrix puts the
// origin at the top left corner with y still running up, which is why the drawing methods pass -y.
// On a page 1000 pixels high, y = 100 goes in as -100 and ends up at 750 - 75 = 675 points.
void CvxPDFWriter::BeginPage(double widthPx, double heightPx) {
    fontDirty_ = true;
    if (scanOnly) return;
    if (!document_) throw CpdfException(kPdfErrArgument, 0);
    page_ = document_->AddPage();
    page_->SetWidth(widthPx * 0.75);
    page_->SetHeight(heightPx * 0.75);
    page_->Concat(0.75, 0, 0, 0.75, 0, heightPx * 0.75);
}

void CvxPDFWriter::EndPage() {
    // The page's content goes to the file now; only its dictionary stays until Close.
    CpdfPage* finished = scanOnly ? nullptr : page_;
    // This flag and `pdfFont_` must be cleared together. If the flag stayed set, the same font on
    // the next page would skip ChangeEngineFont, `pdfFont_` would stay null and ShowText would
    // throw.
    fonts_->hasEngineFont = false;
    page_ = nullptr;
    pdfFont_ = nullptr;
    textAngle = 0;
    charSpacing = 0;
    fontDirty_ = false;
    widthRatio_ = 1;
    if (finished && document_) document_->FinishPage(finished);
}

void CvxPDFWriter::MoveLastPagesToFront(int count) {
    if (scanOnly || !document_) return;
    document_->MoveLastPagesToFront(count);
}

void CvxPDFWriter::StartScan() {
    fonts_->ForgetResolved();  // what the scan finds decides how fonts resolve
    scan_ = std::make_unique<CvxPDFFontScan>();
}

void CvxPDFWriter::ThrowNoPage() {
    throw CpdfException(kPdfErrContentState, kPdfStatePage);
}

// ---------------------------------------------------------------------------------------------
// Outline and links

double CvxPDFWriter::PageHeightPt(int pageNumber) const {
    // Page numbers count from 1 and the document's pages from 0. The document must be open, as
    // there is no check here.
    return document_->GetPage(pageNumber - 1)->GetPageHeight();
}

// Needs at least one page, since the root leads to the top of the first. It should be set before
// the bookmarks: AddBookmark takes it as the parent of level 1 items, which otherwise stand at the
// top of the outline.
void CvxPDFWriter::SetBookmarkRoot(const std::u16string& text) {
    if (scanOnly || !document_) return;
    CpdfPage* first = document_->GetPage(0);
    outlineRoot_ = document_->AddOutline(nullptr, text);
    outlineRoot_->SetDest(MakeXYZDest(first, first->GetPageHeight()));
}

// `outlineStack_` holds the path to the last item, with the item of level n at index n-1. The
// stack is cut to level-1 entries, the last of which is the parent, and the new item is pushed, so
// its size equals the level afterwards. A level below 1 counts as 1.
void CvxPDFWriter::AddBookmark(int level, int pageNumber, int32_t y, const std::u16string& text) {
    if (scanOnly || !document_) return;
    CpdfPage* target = document_->GetPage(pageNumber - 1);
    // Destinations are in points from the bottom of the page and do not pass through the page
    // matrix, so scale and flip are done by hand.
    const double top = target->GetPageHeight() - Px(y) * 0.75;
    if (level < 1) level = 1;
    while (outlineStack_.size() > static_cast<size_t>(level - 1)) outlineStack_.pop_back();
    // A skipped level gets a placeholder with the same destination. If level 3 follows level 1,
    // the stack holds one entry, one "()" item is added for level 2, and the new item goes below
    // it.
    while (outlineStack_.size() < static_cast<size_t>(level - 1)) {
        CpdfOutline* parent = outlineStack_.empty() ? outlineRoot_ : outlineStack_.back();
        CpdfOutline* filler = document_->AddOutline(parent, u"()");
        filler->SetDest(MakeXYZDest(target, top));
        outlineStack_.push_back(filler);
    }
    CpdfOutline* parent = outlineStack_.empty() ? outlineRoot_ : outlineStack_.back();
    CpdfOutline* item = document_->AddOutline(parent, text);
    item->SetDest(MakeXYZDest(target, top));
    outlineStack_.push_back(item);
}

// Makes a rectangle on one page lead to a height on another. Like outline destinations, link areas
// are given in points from the bottom edge, so y1 is the upper edge and y2 the lower one.
void CvxPDFWriter::AddLink(int pageNumber, int32_t x, int32_t y, int32_t width, int32_t height,
                           int targetPage, int32_t targetY) {
    if (scanOnly || !document_) return;
    CpdfPage* page = document_->GetPage(pageNumber - 1);
    CpdfPage* target = document_->GetPage(targetPage - 1);
    const double h = page->GetPageHeight();
    const double x1 = Px(x) * 0.75, y1 = h - Px(y) * 0.75;
    const double x2 = Px(int64_t{x} + width) * 0.75, y2 = h - Px(int64_t{y} + height) * 0.75;
    page->AddLink(x1, y1, x2, y2, target, target->GetPageHeight() - Px(targetY) * 0.75);
}

// ---------------------------------------------------------------------------------------------
// Paths

void CvxPDFWriter::MoveTo(int32_t x, int32_t y) {
    MoveToF(Px(x), Px(y));
}

void CvxPDFWriter::LineTo(int32_t x, int32_t y) {
    LineToF(Px(x), Px(y));
}

void CvxPDFWriter::MoveToF(double x, double y) {
    if (scanOnly) return;
    EnsurePage();
    page_->MoveTo(x, -y);
}

void CvxPDFWriter::LineToF(double x, double y) {
    if (scanOnly) return;
    EnsurePage();
    page_->LineTo(x, -y);
}

void CvxPDFWriter::StrokeSegment(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    if (scanOnly) return;
    EnsurePage();
    page_->StrokeSegment(Px(x1), -Px(y1), Px(x2), -Px(y2));
}

void CvxPDFWriter::CurveTo(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3) {
    if (scanOnly) return;
    EnsurePage();
    page_->CurveTo(Px(x1), -Px(y1), Px(x2), -Px(y2), Px(x3), -Px(y3));
}

// The PDF rectangle starts at its lower left corner, which is (left, -bottom) here. Left 256, top
// 512, right 768 and bottom 1024 give x = 1, y = -4, width 2 and height 2.
void CvxPDFWriter::Rectangle(const CvxPDFRect& r) {
    if (scanOnly) return;
    EnsurePage();
    page_->Rectangle(Px(r.left), -Px(r.bottom), Px(int64_t{r.right} - r.left), Px(int64_t{r.bottom} - r.top));
}

void CvxPDFWriter::RectangleF(const CvxPDFRectF& r) {
    if (scanOnly) return;
    EnsurePage();
    page_->Rectangle(r.left, -r.bottom, r.right - r.left, r.bottom - r.top);
}

void CvxPDFWriter::RectangleXYWH(double x, double y, double w, double h) {
    if (scanOnly) return;
    EnsurePage();
    page_->Rectangle(x, -(y + h), w, h);
}

void CvxPDFWriter::RoundRect(const CvxPDFRect& r, int32_t rx, int32_t ry) {
    RoundRectF(CvxPDFRectF{Px(r.left), Px(r.top), Px(r.right), Px(r.bottom)}, Px(rx), Px(ry));
}

void CvxPDFWriter::RoundRectF(const CvxPDFRectF& r, double rx, double ry) {
    if (scanOnly) return;
    EnsurePage();
    const double L = r.left, T = r.top, R = r.right, B = r.bottom;
    // Radii lose their sign and are held to half of each side, so opposite corners can meet but
    // not overlap. A radius of 30 on a box 40 wide becomes 20.
    rx = std::min(std::fabs(rx), std::fabs(R - L) / 2);
    ry = std::min(std::fabs(ry), std::fabs(B - T) / 2);
    // Each corner is a quarter ellipse with its own horizontal and vertical control distance.
    const double kx = kQuarterKappa * rx, ky = kQuarterKappa * ry;
    auto m = [&](double x, double y) { page_->MoveTo(x, -y); };
    auto l = [&](double x, double y) { page_->LineTo(x, -y); };
    auto c = [&](double x1, double y1, double x2, double y2, double x3, double y3) {
        page_->CurveTo(x1, -y1, x2, -y2, x3, -y3);
    };
    // Starts below the top left corner and runs clockwise as seen: each corner curve is followed
    // by the straight edge to the next corner.
    m(L, T + ry);
    c(L, T + ry - ky, L + rx - kx, T, L + rx, T);
    l(R - rx, T);
    c(R - rx + kx, T, R, T + ry - ky, R, T + ry);
    l(R, B - ry);
    c(R, B - ry + ky, R - rx + kx, B, R - rx, B);
    l(L + rx, B);
    c(L + rx - kx, B, L, B - ry + ky, L, B - ry);
    l(L, T + ry);
    page_->ClosePath();
}

// Adds four quarter curves around the centre of the rectangle. The absolute values let a rectangle
// with exchanged sides give the same ellipse. The path is only built here; painting it is a
// separate call.
void CvxPDFWriter::Ellipse(const CvxPDFRect& r) {
    if (scanOnly) return;
    EnsurePage();
    const double cx = (Px(r.left) + Px(r.right)) / 2, cy = (Px(r.top) + Px(r.bottom)) / 2;
    const double rx = std::fabs(Px(r.right) - Px(r.left)) / 2;
    const double ry = std::fabs(Px(r.bottom) - Px(r.top)) / 2;
    const double kx = kQuarterKappa * rx, ky = kQuarterKappa * ry;
    // Counter-clockwise as seen: right, top, left, bottom, right (page y runs down).
    page_->MoveTo(cx + rx, -cy);
    page_->CurveTo(cx + rx, -(cy - ky), cx + kx, -(cy - ry), cx, -(cy - ry));
    page_->CurveTo(cx - kx, -(cy - ry), cx - rx, -(cy - ky), cx - rx, -cy);
    page_->CurveTo(cx - rx, -(cy + ky), cx - kx, -(cy + ry), cx, -(cy + ry));
    page_->CurveTo(cx + kx, -(cy + ry), cx + rx, -(cy + ky), cx + rx, -cy);
}

// An elliptic arc of `segments` equal cubic pieces; angles in degrees, counter-clockwise as
// seen, point at t = (cx + rx cos t, cy - ry sin t).
static void EllipticArc(CpdfPage* page, double cx, double cy, double rx, double ry, double start,
                        double end, int segments, int cont) {
    if (segments < 1) return;
    // Radians per piece, with the sign of the direction: a negative sweep runs clockwise.
    const double sweep = (end - start) * std::numbers::pi / 180 / segments;
    double a = start * std::numbers::pi / 180;
    auto point = [&](double t, double& x, double& y) {
        x = cx + rx * std::cos(t);
        y = cy - ry * std::sin(t);
    };
    double x0, y0;
    point(a, x0, y0);
    // With `cont` set a line joins the current point to the start of the arc, so that it continues
    // an open path. Otherwise the arc begins a new subpath.
    if (cont)
        page->LineTo(x0, -y0);
    else
        page->MoveTo(x0, -y0);
    // An empty sweep ends here, after the start point has been placed.
    if (std::fabs(sweep / 2) < 1e-13) return;
    // Tangent length of a cubic matching a circular arc of this sweep.
    const double k = 4.0 / 3.0 * std::tan(sweep / 4);
    for (int i = 0; i < segments; ++i) {
        const double b = a + sweep;
        double x3, y3;
        point(b, x3, y3);
        // The control points lie on the tangents at both ends. As y runs down, the direction of
        // travel at angle t is (-rx sin t, -ry cos t): it is added to the start point and
        // subtracted from the end point.
        const double x1 = x0 - k * rx * std::sin(a), y1 = y0 - k * ry * std::cos(a);
        const double x2 = x3 + k * rx * std::sin(b), y2 = y3 + k * ry * std::cos(b);
        page->CurveTo(x1, -y1, x2, -y2, x3, -y3);
        a = b;
        x0 = x3;
        y0 = y3;
    }
}

// Angles that are no numbers give no arc; a sweep beyond a full turn is one full turn (the
// segment count must stay small whatever a template asks for).
static bool LimitSweep(double start, double& end) {
    if (!std::isfinite(start) || !std::isfinite(end)) return false;
    // A start of 30 and an end of 800 become 30 and 390. The start is kept, so the arc still
    // begins where it was asked to.
    if (end - start > 360)
        end = start + 360;
    else if (end - start < -360)
        end = start - 360;
    return true;
}

void CvxPDFWriter::ArcWorker(double cx, double cy, double r, double start, double end, int cont) {
    if (scanOnly) return;
    EnsurePage();
    if (!LimitSweep(start, end)) return;
    // Keeps each piece below 90 degrees: a sweep of 89 takes one piece, 90 takes two of 45, and a
    // full turn five of 72. A sweep of 0 still gives one, so that the start point is placed.
    const int segments = static_cast<int>(std::floor((std::fabs(end - start) + 90) / 90));
    EllipticArc(page_, cx, cy, r, r, start, end, segments, cont);
}

void CvxPDFWriter::Arc(int32_t cx, int32_t cy, int32_t radius, double startDeg, double endDeg,
                       int cont) {
    ArcWorker(Px(cx), Px(cy), Px(radius), startDeg, endDeg, cont);
}

void CvxPDFWriter::EllipseArc(const CvxPDFRect& r, double startDeg, double endDeg, int cont) {
    if (scanOnly) return;
    EnsurePage();
    if (!LimitSweep(startDeg, endDeg)) return;
    const double cx = (Px(r.left) + Px(r.right)) / 2, cy = (Px(r.top) + Px(r.bottom)) / 2;
    const double rx = std::fabs(Px(r.right) - Px(r.left)) / 2;
    const double ry = std::fabs(Px(r.bottom) - Px(r.top)) / 2;
    // Finer than ArcWorker, with pieces below 45 degrees: a full turn takes nine of 40.
    const int segments = static_cast<int>(std::floor((std::fabs(endDeg - startDeg) + 45) / 45));
    EllipticArc(page_, cx, cy, rx, ry, startDeg, endDeg, segments, cont);
}

void CvxPDFWriter::ClosePath() {
    if (scanOnly) return;
    EnsurePage();
    page_->ClosePath();
}

// ---------------------------------------------------------------------------------------------
// Painting and state

// Painting with no path open paints nothing (a figure whose path came out empty).
void CvxPDFWriter::StrokePath() {
    if (scanOnly) return;
    EnsurePage();
    if (page_->contentState() == marvane::kPdfStatePage) return;
    page_->Stroke();
}

// The result is 1 in every case, also when there is nothing to fill.
int CvxPDFWriter::FillPath() {
    if (scanOnly) return 1;
    EnsurePage();
    if (page_->contentState() == marvane::kPdfStatePage) return 1;
    page_->Fill();
    return 1;
}

int CvxPDFWriter::StrokeAndFillPath() {
    if (scanOnly) return 1;
    EnsurePage();
    if (page_->contentState() == marvane::kPdfStatePage) return 1;
    page_->FillStroke();
    return 1;
}

// In PDF a clip takes effect with the operator that ends the path, so EndPath must follow; it ends
// the path without painting it. The clip stays until the saved graphics state is restored.
void CvxPDFWriter::ClipPath() {
    if (scanOnly) return;
    EnsurePage();
    page_->Clip();
    page_->EndPath();
}

void CvxPDFWriter::SetLineWidth(double width) {
    if (scanOnly) return;
    EnsurePage();
    if (width != page_->lineWidth()) page_->SetLineWidth(width);
}

void CvxPDFWriter::SetDashStyle(int style) {
    if (scanOnly) return;
    EnsurePage();
    static const uint16_t kPatterns[4][6] = {{3, 1}, {1, 1}, {3, 1, 1, 1}, {3, 1, 1, 1, 1, 1}};
    static const int kCounts[4] = {2, 2, 4, 6};
    const uint16_t* values = nullptr;
    int count = 0;
    // Any other style is a solid line: no values and a count of 0.
    if (style >= 1 && style <= 4) {
        values = kPatterns[style - 1];
        count = kCounts[style - 1];
    }
    const CpdfGraphicsState& gs = page_->graphicsState();
    // The count is compared first, so memcmp never sees the null `values` of a solid line and
    // reads only the entries in use.
    if (gs.dashCount == count && gs.dashPhase == 0 &&
        (count == 0 || std::memcmp(gs.dash, values, sizeof(uint16_t) * count) == 0))
        return;
    page_->SetDash(values, count, 0);
}

void CvxPDFWriter::SetStrokeColor(uint32_t colour) {
    if (scanOnly) return;
    EnsurePage();
    double rgb[3];
    SplitColour(colour, rgb);
    if (!SameColour(rgb, page_->strokeColor())) page_->SetStrokeColor(rgb[0], rgb[1], rgb[2]);
}

void CvxPDFWriter::SetFillColor(uint32_t colour) {
    double rgb[3];
    SplitColour(colour, rgb);
    SetFillColorRGB(rgb[0], rgb[1], rgb[2]);
}

// The page's own fill colour is what the new one is compared with, so the test still holds after
// RestoreGraphicsState.
void CvxPDFWriter::SetFillColorRGB(double r, double g, double b) {
    if (scanOnly) return;
    EnsurePage();
    const double rgb[3] = {r, g, b};
    if (!SameColour(rgb, page_->fillColor())) page_->SetFillColor(r, g, b);
}

void CvxPDFWriter::SaveGraphicsState() {
    if (scanOnly) return;
    EnsurePage();
    page_->GSave();
}

void CvxPDFWriter::RestoreGraphicsState() {
    if (scanOnly) return;
    EnsurePage();
    page_->GRestore();
    // The font is part of the state that PDF restores, so the next text selects its font again.
    fontDirty_ = true;
}

// The matrix is added to the current one and passed on as it is: unlike the path methods, this one
// does not negate y. It stays in force until the enclosing state is restored.
void CvxPDFWriter::Transform(double a, double b, double c, double d, double e, double f) {
    if (scanOnly) return;
    EnsurePage();
    page_->Concat(a, b, c, d, e, f);
}

void CvxPDFWriter::Translate(int32_t dx, int32_t dy) {
    TranslateF(Px(dx), Px(dy));
}

void CvxPDFWriter::TranslateF(double dx, double dy) {
    if (scanOnly) return;
    EnsurePage();
    page_->Concat(1, 0, 0, 1, dx, dy);
}

// ---------------------------------------------------------------------------------------------
// Text

void CvxPDFWriter::GetEncoder(const CmvFont& font) {
    if (!fonts_->IsEngineFont(font)) ChangeEngineFont(font);
}

// GetEncoder for a font other than the last one; out of line, so that the test for the same
// font costs ShowTextInState no more than itself.
[[gnu::noinline]] void CvxPDFWriter::ChangeEngineFont(const CmvFont& font) {
    fonts_->engineFont = font;
    fonts_->hasEngineFont = true;
    fontSizePt_ = font.size;
    fontDirty_ = true;
    // In a scan only the face and charset matter. A change of size alone keeps the current encoder
    // and what is known about it.
    if (scanOnly) {
        if (!scan_) return;
        CvxPDFFontScan::FontKey key = CvxPDFFontScan::KeyOf(font);
        if (!scan_->hasCurrentFont || key.face != scan_->currentFont.face ||
            key.charset != scan_->currentFont.charset) {
            scan_->hasCurrentFont = true;
            scan_->currentFont = key;
            // Left null so that ScanOutcomeKnown loads the encoder and any earlier result when the
            // first text with this font arrives.
            scan_->currentEncoder = nullptr;
            scan_->allEncodable = true;
        }
        // The encoder is looked up now, so a font whose runs are all empty still has one.
        if (!scan_->fontEncoders.count(key))
            scan_->fontEncoders[key] = document_ ? document_->GetFontEncoder(font)
                                                 : marvane::GetFontEncoder(GetPdfFontCache(), font);
        return;
    }
    // A font resolved earlier in this document brings its simulated styles and line height along.
    if (const RecentFonts::Resolved* known = fonts_->Find(font)) {
        pdfFont_ = known->pdfFont;
        lineHeightPt_ = known->lineHeightPt;
        boldSimulated_ = known->boldSimulated;
        italicSimulated_ = known->italicSimulated;
        return;
    }
    lineHeightPt_ = font.GetLineHeight();
    // Simulated styles belong to the face asked for: an embedded font may serve several.
    boldSimulated_ = IsBoldSimulatedFace(font.GetFontFace());
    italicSimulated_ = IsItalicSimulatedFace(font.GetFontFace());
    if (!document_) throw CpdfException(kPdfErrArgument, 0);
    // With scan results and no embedding, each font can keep its simple encoding unless a text
    // needs more. Otherwise the writer's settings alone decide.
    if (scan_ && !embedFonts) {
        CvxPDFFontScan::FontKey key = CvxPDFFontScan::KeyOf(font);
        auto it = scan_->fontEncoders.find(key);
        CpdfEncoder* encoder =
            it != scan_->fontEncoders.end() ? it->second : document_->GetFontEncoder(font);
        // No entry means that the scan met no text in this font, and it is treated as encodable.
        auto flag = scan_->encodable.find(key);
        if (flag != scan_->encodable.end() && !flag->second) {
            // The scan met characters this encoding lacks: the font is written in Identity-H.
            pdfFont_ = document_->GetEmbeddedFont(font, false, true);
        } else {
            pdfFont_ = document_->GetFont(font, encoder);
        }
    } else {
        pdfFont_ = document_->GetEmbeddedFont(font, embedFonts, allUnicode);
    }
    fonts_->Add(font, pdfFont_, lineHeightPt_, boldSimulated_, italicSimulated_);
}

// True if more text in the current font can teach the scan nothing: no font is set, or one of its
// characters has already failed. On the first text after a font change it loads the encoder and
// any earlier result, and a font new to the scan is entered as encodable until ScanText finds
// otherwise.
bool CvxPDFWriter::ScanOutcomeKnown() {
    if (scan_->currentEncoder) return !scan_->allEncodable;
    if (!scan_->hasCurrentFont) return true;
    auto it = scan_->fontEncoders.find(scan_->currentFont);
    if (it == scan_->fontEncoders.end()) return true;
    scan_->currentEncoder = it->second;
    auto flag = scan_->encodable.find(scan_->currentFont);
    if (flag == scan_->encodable.end()) {
        scan_->encodable[scan_->currentFont] = true;
        return false;
    }
    scan_->allEncodable = flag->second;
    return !flag->second;
}

void CvxPDFWriter::ScanText(const char16_t* text, int length) {
    // The last test is not redundant: ScanOutcomeKnown may just have loaded a null encoder, and
    // there is nothing to check the text against.
    if (!scan_ || ScanOutcomeKnown() || !scan_->currentEncoder) return;
    const char16_t* p = text;
    const char16_t* end = text + length;
    while (p < end) {
        uint32_t cp = 0;
        int used = IteratorUtf16ToUtf32(p, static_cast<size_t>(end - p), cp);
        // A sequence that cannot be read ends the check of this run; what was recorded so far
        // stands.
        if (used <= 0) break;
        p += used;
        // A result of 0 means that the encoding lacks the character. One is enough to decide for
        // the font, so the rest of this run and its later runs are skipped.
        if (scan_->currentEncoder->EncodeChar(cp) == 0) {
            scan_->encodable[scan_->currentFont] = false;
            scan_->allEncodable = false;
            return;
        }
    }
}

// Splits a width ratio between the page's horizontal scaling, in percent, and `widthRatio_`, which
// ShowTextObject puts into the text matrix. A ratio of 1.5 sets the scaling to 150 and
// `widthRatio_` to 1; a ratio of 5 sets them to 100 and 5.
void CvxPDFWriter::SetTextWidthRatio(double ratio) {
    if (scanOnly) return;
    EnsurePage();
    const double current = page_->horizontalScaling();
    if (ratio == 0 && current == 0) return;
    const double percent = ratio * 100;
    if (percent >= 10 && percent <= 300) {
        widthRatio_ = 1;
        if (percent != current) page_->SetHorizontalScaling(percent);
    } else {
        // Beyond what Tz takes: normal scaling, and the ratio goes into the text matrix.
        widthRatio_ = ratio > 0 ? ratio : 1;
        if (current != 100) page_->SetHorizontalScaling(100);
    }
}

void CvxPDFWriter::ShowText(const char16_t* text, int length, double x, double y) {
    ShowTextNow(text, length, x, y);
}

// ShowText's body, also ShowTextInState's last step (one call for the text, not two).
[[gnu::always_inline]] inline void CvxPDFWriter::ShowTextNow(const char16_t* text, int length,
                                                              double x, double y) {
    if (length <= 0 || !text) return;
    if (scanOnly) {
        ScanText(text, length);
        return;
    }
    EnsurePage();
    if (!pdfFont_) throw CpdfException(kPdfErrNoFont, 0);
    // The page matrix shrinks everything by 0.75, so the size is enlarged first: 12 points are
    // written as 16.
    const double size = fontSizePt_ / 0.75;
    if (!(size > 0)) return;
    // Tf takes at most 600; a larger size is the rest of the way through the text matrix.
    const double tfSize = size > 600 ? 600 : size;
    // For 600 points the size is 800, so the font is set at 600 and the text matrix scales by 4/3.
    const double sizeScale = size / tfSize;
    if (fontDirty_ || page_->font() != pdfFont_ || page_->fontSize() != tfSize) {
        fontDirty_ = false;
        page_->SetFontAndSize(pdfFont_, tfSize);
    }
    const bool bold = boldSimulated_;
    const bool italic = italicSimulated_;
    // Bold is simulated by stroking the outlines in the fill colour as well as filling them. Line
    // width, render mode and stroke colour belong to the caller's drawing, so they are kept here
    // and put back after the text.
    if (bold) {
        savedLineWidth_ = page_->lineWidth();
        const double width = size / 50;
        if (width != savedLineWidth_) page_->SetLineWidth(width);
        savedRenderMode_ = page_->textRenderingMode();
        if (savedRenderMode_ != 2) page_->SetTextRenderingMode(2);
        // Copied by value, because setting the stroke colour below changes what the page reports.
        std::memcpy(savedStroke_, page_->strokeColor(), sizeof savedStroke_);
        const double* fill = page_->fillColor();
        if (!SameColour(fill, savedStroke_)) page_->SetStrokeColor(fill[0], fill[1], fill[2]);
    }
    const bool scaled = sizeScale != 1 || widthRatio_ != 1;
    const bool atPoint = textAngle == 0 && !italic && !scaled;
    // The page's own spacing must be 0 too: a value left by an earlier text would spread this one,
    // and only ShowTextObject resets it.
    if (atPoint && charSpacing == 0 && page_->charSpacing() == 0) {
        // The common text: one call writes the whole text object.
        page_->ShowTextAt(x, -y, text, static_cast<size_t>(length));
    } else {
        ShowTextObject(text, length, x, y, atPoint, italic, sizeScale);
    }
    if (bold) {
        if (page_->lineWidth() != savedLineWidth_) page_->SetLineWidth(savedLineWidth_);
        if (savedRenderMode_ != 2) page_->SetTextRenderingMode(savedRenderMode_);
        if (!SameColour(savedStroke_, page_->strokeColor()))
            page_->SetStrokeColor(savedStroke_[0], savedStroke_[1], savedStroke_[2]);
    }
}

// Sets everything a text depends on and shows it. The width ratio must come before the text, which
// reads `widthRatio_`, and the font before both, since ShowTextNow needs `pdfFont_`.
void CvxPDFWriter::ShowTextInState(const CmvFont& font, uint32_t colour, double spacing,
                                   double angle, double widthRatio, const char16_t* text,
                                   int length, double x, double y) {
    if (!fonts_->IsEngineFont(font)) ChangeEngineFont(font);
    if (!scanOnly) {
        EnsurePage();
        // The last colour split is kept, so a run of texts in one colour is not divided into
        // components each time.
        if (colour != splitColour_) {
            SplitColour(colour, splitRgb_);
            splitColour_ = colour;
        }
        if (!SameColour(splitRgb_, page_->fillColor()))
            page_->SetFillColor(splitRgb_[0], splitRgb_[1], splitRgb_[2]);
    }
    charSpacing = spacing;
    textAngle = angle;
    SetTextWidthRatio(widthRatio);
    ShowTextNow(text, length, x, y);
}

void CvxPDFWriter::ShowTextObject(const char16_t* text, int length, double x, double y,
                                  bool atPoint, bool italic, double sizeScale) {
    page_->BeginText();
    if (atPoint) {
        page_->MoveTextPos(x, -y);
    } else {
        // The steps apply in this order: scale, slant, turn. The position is written last, so that
        // the turn does not move it. An angle of 90 gives [0 1 -1 0], text that runs up the page.
        Matrix m{widthRatio_ * sizeScale, 0, 0, sizeScale, 0, 0};
        if (italic) m = Multiply(m, Matrix{1, 0, kItalicSkew, 1, 0, 0});
        const double a = textAngle * std::numbers::pi / 180;
        m = Multiply(m, Matrix{std::cos(a), std::sin(a), -std::sin(a), std::cos(a), 0, 0});
        m.e = x;
        m.f = -y;
        // Slanted text that is also turned starts further left on the page: with a line height of
        // 20 the shift is 6.84.
        if (italic && textAngle != 0) m.e -= kItalicSkew * lineHeightPt_;
        page_->SetTextMatrix(m.a, m.b, m.c, m.d, m.e, m.f);
    }
    const double current = page_->charSpacing();
    // Also entered for a spacing of 0 when the page still has another value, which is then set
    // back to 0.
    if (charSpacing != 0 || current != 0) {
        const double scaling = page_->horizontalScaling() > 0 ? page_->horizontalScaling() : 100;
        // PDF stretches character spacing along with the glyphs, so both factors are divided out
        // first. A spacing of 2 at a scaling of 50 percent is written as 4 and shows as 2; with
        // `widthRatio_` at 4 it is written as 0.5.
        const double tc = charSpacing * 100 / scaling / (widthRatio_ * sizeScale);
        if (tc != current) page_->SetCharSpacing(tc);
    }
    page_->ShowText(text, static_cast<size_t>(length));
    page_->EndText();
}

// ---------------------------------------------------------------------------------------------
// Pictures

CpdfImage* CvxPDFWriter::ConvertPicture(const CvxPDFPictureSource& picture, int effect) {
    const int type = picture.GetImageType();
    size_t size = 0;
    const uint8_t* bytes = picture.Bytes(size);
    // Bytes without the format's signature go straight to decoding, so they leave no unused
    // image object behind.
    static const uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    const bool signed_ =
        bytes &&
        ((type == CvxPDFPictureSource::kJpeg && size > 2 && bytes[0] == 0xFF && bytes[1] == 0xD8) ||
         (type == CvxPDFPictureSource::kPng && size > 8 &&
          std::memcmp(bytes, kPngSignature, 8) == 0));
    // An effect moves pixels, so such a picture has to be decoded first.
    if (effect == 0 && signed_) {
        try {
            return type == CvxPDFPictureSource::kJpeg ? document_->AddJpegImage(bytes, size)
                                                      : document_->AddPngImage(bytes, size);
        } catch (const CmvException&) {
            // Bytes the PDF reader refuses may still decode: try the pixels below.
        }
    }
    std::vector<uint8_t> pixels;
    // The byte count must match the size exactly, because ApplyEffect and AddPixelImage index the
    // buffer by width and height alone.
    int width = 0, height = 0;
    if (!picture.DecodeRgba(pixels, width, height) || width < 2 || height < 1 ||
        pixels.size() != static_cast<size_t>(width) * height * 4)
        return nullptr;
    ApplyEffect(effect, pixels, width, height);
    return document_->AddPixelImage(pixels.data(), width, height, width * 4, kPdfPixelRgba32);
}

// Returns 1 if the picture was drawn or this is a scan, and 0 if it was left out. One bad picture
// does not stop the export.
int CvxPDFWriter::DrawPicture(const CvxPDFPictureSource& picture, const CvxPDFRect& rect,
                              bool transparent, int effect) {
    if (scanOnly) return 1;
    EnsurePage();
    const uint64_t key = picture.PictureKey();
    CpdfImage* image = nullptr;
    bool found = false;
    // Each picture and effect is converted once per document. The effect is part of the match
    // because a turned picture is a different image.
    for (const PictureRecord& record : pictures_) {
        if (record.key == key && record.effect == effect) {
            image = record.image;
            found = true;
            break;
        }
    }
    if (!found) {
        try {
            image = ConvertPicture(picture, effect);
        } catch (const CpdfException&) {
            image = nullptr;  // bad picture data: left out below
        } catch (const CmvException&) {
            image = nullptr;
        }
        // A failure is recorded too, with a null image, so a bad picture that repeats on every
        // page is not decoded again.
        pictures_.push_back(PictureRecord{key, effect, image});
    }
    if (!image) {
        // Logged once per picture, even if it fails with several effects.
        if (loggedPictures_.insert(key).second)
            WriteCoreLog(
                u"CvxPDFWriter::DrawPicture: a picture that cannot be converted is left "
                u"out of the PDF",
                false);
        return 0;
    }
    if (transparent) {
        // The blend setting would stay on for all that follows, so it is enclosed in a saved
        // state.
        page_->GSave();
        if (!multiply_) {
            // One dictionary serves every transparent picture of the document.
            multiply_ = document_->CreateExtGState();
            multiply_->SetFillAlpha(1);
            multiply_->SetStrokeAlpha(1);
            multiply_->SetBlendMode(1);
        }
        page_->SetExtGState(multiply_);
    }
    // Like Rectangle, the image is placed by its lower left corner.
    page_->DrawImage(image, Px(rect.left), -Px(rect.bottom), Px(int64_t{rect.right} - rect.left),
                     Px(int64_t{rect.bottom} - rect.top));
    if (transparent) page_->GRestore();
    return 1;
}

}  // namespace vexil
