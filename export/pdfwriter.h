// The engine-side front of the PDF writer: one PDF document per export, driven page by page in
// page coordinates (1/256 pixel, y downwards, colours 0x00BBGGRR) and turned into PDF content
// operators; fonts chosen per engine font, images cached per picture and effect, the outline and
// link annotations, and the finished file handed to the export's result package.
//
// Failures: content operators throw CpdfException on out-of-range values and text a font cannot
// encode throws 0x1103; both reach the caller (the export pass). Open and Close report every
// failure with their context text and return false. A picture that cannot be converted is left
// out (logged once per picture). In scan mode nothing is drawn or written: text only records
// which fonts cannot encode their characters in a single-byte encoding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace marvane {
class CmvBinDataPackage;
class CmvFont;
class CmvFontData;
class CpdfDocument;
class CpdfEncoder;
class CpdfExtGState;
class CpdfImage;
class CpdfOutline;
class CpdfPage;
class CpdfTTFont;
class FontFace;
}  // namespace marvane

namespace vexil {

// A rectangle in 1/256 pixel.
struct CvxPDFRect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// A rectangle in pixels.
struct CvxPDFRectF {
    double left = 0, top = 0, right = 0, bottom = 0;
};

// A picture as the PDF writer sees it; the layer that owns pictures adapts them.
class CvxPDFPictureSource {
public:
    enum ImageType : int { kJpeg = 3, kPng = 4 };
    virtual ~CvxPDFPictureSource();
    // Stable for the whole export and different for different pictures (the page metafile's
    // picture resource), never a memory address that may be reused.
    virtual uint64_t PictureKey() const = 0;
    // kJpeg or kPng when Bytes() is such a file; anything else means the picture is decoded.
    virtual int GetImageType() const = 0;
    virtual const uint8_t* Bytes(size_t& size) const = 0;
    // Non-premultiplied RGBA rows of width x 4 bytes; false when it cannot be decoded.
    virtual bool DecodeRgba(std::vector<uint8_t>& pixels, int& width, int& height) const = 0;
};

// What the font scan learns: per font the single-byte encoder its text would use, and whether
// every character drawn in it could be encoded (fonts sharing an encoder are judged apart).
class CvxPDFFontScan {
public:
    struct FontKey {
        marvane::FontFace* face;
        int charset;
        bool operator<(const FontKey& o) const {
            return face != o.face ? std::less<marvane::FontFace*>()(face, o.face)
                                  : charset < o.charset;
        }
    };

    bool hasCurrentFont = false;
    FontKey currentFont{nullptr, 0};
    bool allEncodable = true;
    marvane::CpdfEncoder* currentEncoder = nullptr;
    std::map<FontKey, marvane::CpdfEncoder*> fontEncoders;
    std::map<FontKey, bool> encodable;

    static FontKey KeyOf(const marvane::CmvFont& font);
};

class CvxPDFWriter {
public:
    explicit CvxPDFWriter(marvane::CmvBinDataPackage* target);
    ~CvxPDFWriter();
    CvxPDFWriter(const CvxPDFWriter&) = delete;
    CvxPDFWriter& operator=(const CvxPDFWriter&) = delete;

    // Settings, filled before Open.
    bool compress = true;
    bool embedFonts = false;
    bool allUnicode = false;
    bool scanOnly = false;
    std::u16string title, subject, keywords, author, creator, producer;
    // How log lines name the document (its file); the title when empty.
    std::u16string documentName;
    std::u16string version = u"1.4";
    // Rotation (degrees, counter-clockwise as seen) and extra space after each character
    // (pixels) of the next text; set by the graphics before ShowText.
    double textAngle = 0;
    double charSpacing = 0;

    // Document lifecycle.
    bool Open();
    bool Close();
    void BeginPage(double widthPx, double heightPx);
    void EndPage();
    // The last `count` pages written go before the others (page numbers follow the new order).
    void MoveLastPagesToFront(int count);
    void ResetCurrentPage() { page_ = nullptr; }

    // The font scan: the record is created by the export pass and owned here.
    void StartScan();
    CvxPDFFontScan* scan() const { return scan_.get(); }

    // Outline and links (lengths in 1/256 pixel, page numbers from 1).
    void SetBookmarkRoot(const std::u16string& title);
    void AddBookmark(int level, int pageNumber, int32_t y, const std::u16string& title);
    void AddLink(int pageNumber, int32_t x, int32_t y, int32_t width, int32_t height,
                 int targetPage, int32_t targetY);

    // Paths: integer arguments in 1/256 pixel, doubles in pixels.
    void MoveTo(int32_t x, int32_t y);
    void LineTo(int32_t x, int32_t y);
    void MoveToF(double x, double y);
    void LineToF(double x, double y);
    void CurveTo(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3);
    void Rectangle(const CvxPDFRect& r);
    void RectangleF(const CvxPDFRectF& r);
    void RectangleXYWH(double x, double y, double w, double h);
    void RoundRect(const CvxPDFRect& r, int32_t rx, int32_t ry);
    void RoundRectF(const CvxPDFRectF& r, double rx, double ry);
    void Ellipse(const CvxPDFRect& r);
    void Arc(int32_t cx, int32_t cy, int32_t radius, double startDeg, double endDeg, int cont);
    void EllipseArc(const CvxPDFRect& r, double startDeg, double endDeg, int cont);
    void ClosePath();

    // One line segment stroked with the current stroke state; consecutive segments of one pen
    // share a path and its S.
    void StrokeSegment(int32_t x1, int32_t y1, int32_t x2, int32_t y2);

    // Painting and state.
    void StrokePath();
    int FillPath();
    int StrokeAndFillPath();
    void ClipPath();
    void SetLineWidth(double width);
    // 1 dash, 2 dot, 3 dash-dot, 4 dash-dot-dot, anything else solid.
    void SetDashStyle(int style);
    void SetStrokeColor(uint32_t colour);
    void SetFillColor(uint32_t colour);
    void SetFillColorRGB(double r, double g, double b);
    void SaveGraphicsState();
    void RestoreGraphicsState();
    void Transform(double a, double b, double c, double d, double e, double f);
    void Translate(int32_t dx, int32_t dy);
    void TranslateF(double dx, double dy);

    // Text.
    void GetEncoder(const marvane::CmvFont& font);
    void SetTextWidthRatio(double ratio);
    void ShowText(const char16_t* text, int length, double x, double y);
    // One text as the graphics draw it: GetEncoder, SetFillColor, the spacing and angle,
    // SetTextWidthRatio and ShowText, in that order (failing as they fail).
    void ShowTextInState(const marvane::CmvFont& font, uint32_t colour, double spacing,
                         double angle, double widthRatio, const char16_t* text, int length,
                         double x, double y);

    // Pictures: effect 0 none, 1 a quarter turn counter-clockwise, 2 clockwise, 3 flipped top to
    // bottom, 4 mirrored. Returns 1 when drawn, 0 when the picture is left out.
    int DrawPicture(const CvxPDFPictureSource& picture, const CvxPDFRect& rect, bool transparent,
                    int effect);

    marvane::CpdfDocument* document() const { return document_.get(); }
    marvane::CpdfPage* page() const { return page_; }

private:
    void ChangeEngineFont(const marvane::CmvFont& font);
    void ShowTextNow(const char16_t* text, int length, double x, double y);
    // ShowText's text object when it needs a text matrix or character spacing: BT, Td or Tm,
    // Tc when it changes, Tj, ET.
    void ShowTextObject(const char16_t* text, int length, double x, double y, bool atPoint,
                        bool italic, double sizeScale);
    struct PictureRecord {
        uint64_t key;
        int effect;
        marvane::CpdfImage* image;  // null when the picture could not be converted
    };

    void EnsurePage() const {
        if (!page_) ThrowNoPage();
    }
    [[noreturn]] static void ThrowNoPage();
    double PageHeightPt(int pageNumber) const;
    marvane::CpdfImage* ConvertPicture(const CvxPDFPictureSource& picture, int effect);
    void ArcWorker(double cx, double cy, double r, double start, double end, int cont);
    void ScanText(const char16_t* text, int length);
    bool ScanOutcomeKnown();

    marvane::CmvBinDataPackage* target_;
    std::unique_ptr<marvane::CpdfDocument> document_;
    marvane::CpdfPage* page_ = nullptr;
    marvane::CpdfTTFont* pdfFont_ = nullptr;
    bool fontDirty_ = false;
    double widthRatio_ = 1;  // a ratio Tz cannot hold goes through the text matrix
    // The last colour ShowTextInState split into its components (0 is black).
    uint32_t splitColour_ = 0;
    double splitRgb_[3] = {0, 0, 0};
    double savedLineWidth_ = 0;
    double savedStroke_[3] = {0, 0, 0};
    int savedRenderMode_ = 0;
    // The engine font of the last GetEncoder, kept by value (the caller's object may go away),
    // and the last few fonts resolved to PDF fonts in this document.
    struct RecentFonts;
    std::unique_ptr<RecentFonts> fonts_;
    double fontSizePt_ = 0;
    double lineHeightPt_ = 0;
    bool boldSimulated_ = false, italicSimulated_ = false;
    marvane::CpdfOutline* outlineRoot_ = nullptr;
    std::vector<marvane::CpdfOutline*> outlineStack_;
    std::vector<PictureRecord> pictures_;
    marvane::CpdfExtGState* multiply_ = nullptr;  // the state of transparent pictures
    std::set<uint64_t> loggedPictures_;
    std::unique_ptr<CvxPDFFontScan> scan_;
};

}  // namespace vexil
