// A page of a PDF document: its dictionary, its content stream with the content operators, the
// resources the content names, its link annotations and its stack of graphics states; also the
// graphics state parameter dictionaries and the link annotations themselves.
//
// Failures: every operator checks the content state and its operands and throws CpdfException
// before it writes anything (0x1051 wrong state with the allowed mask as detail, 0x1056 operand
// out of range, 0x1048 odd dash count, 0x1039 degenerate text matrix or missing dash values,
// 0x104C restore with nothing saved, 0x104E text without a font, 0x1050 font size, 0x1054 page
// size, 0x1080 alpha or blend mode). What was written before a failure stays in the content.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "export/pdf/pdfobjects.h"

namespace marvane {

class CpdfImage;
class CpdfPage;
class CpdfPages;
class CpdfTTFont;

// Content states of a page (one at a time).
enum CpdfContentState : uint16_t {
    kPdfStatePage = 1,  // page description
    kPdfStatePath = 2,  // a path object is open
    kPdfStateText = 4,  // a text object is open
    kPdfStateClip = 8,  // a clipping path waits for its path-ending operator
    kPdfStateAny = 0xF,
};

// One level of the graphics state stack.
struct CpdfGraphicsState {
    static constexpr int kMaxDash = 8;

    double lineWidth = 1;
    uint16_t dash[kMaxDash] = {};
    int dashCount = 0;
    int dashPhase = 0;
    double charSpacing = 0;
    double horizontalScaling = 100;
    int renderMode = 0;
    double fill[3] = {0, 0, 0};
    double stroke[3] = {0, 0, 0};
    CpdfTTFont* font = nullptr;
    double fontSize = 0;
    std::unique_ptr<CpdfGraphicsState> saved;  // the state "Q" returns to
};

// Transparency and blend mode, used by a page through its "gs" operator.
class CpdfExtGState : public CpdfDict {
public:
    // Registered by CpdfDocument::CreateExtGState.
    CpdfExtGState();
    // "ca" / "CA", 0 to 1 (else 0x1080). Each call adds an entry.
    void SetFillAlpha(double value);
    void SetStrokeAlpha(double value);
    // "BM" with the mode of index 0-11 (Normal .. Exclusion); else 0x1080.
    void SetBlendMode(int index);
};

// A link annotation without border to a destination in the document.
class CpdfAnnot : public CpdfDict {
public:
    CpdfAnnot();
};

// The content stream of a page: it closes the page's content before it is written.
class CpdfContentStream : public CpdfStreamDict {
public:
    CpdfContentStream() = default;

protected:
    void BeforeWrite(CpdfStream& out, CpdfEncryptor* encryptor) override;

private:
    friend class CpdfPage;
    CpdfPage* page_ = nullptr;
};

class CpdfPage : public CpdfDict {
public:
    // Creates the content stream (with its Length) and then the page, all registered in `xref`:
    // the content stream has the page's number minus 2.
    static CpdfPage* Create(CpdfXrefTable& xref);

    // Type /Page, MediaBox A4, Contents, Resources with the standard ProcSet.
    explicit CpdfPage(CpdfStreamDict* contents);
    ~CpdfPage() override;

    CpdfStreamDict* contents() const { return contents_; }
    // The content stream's data that page operators append to (a stroke StrokeSegment left
    // waiting is written first).
    CpdfStream& content() {
        FlushStroke();
        return contents_->data();
    }
    // kPdfFilterFlate compresses the content stream when written.
    void SetCompression(uint32_t filterFlags) { contents_->SetFilterFlags(filterFlags); }

    // "Resources", "MediaBox", "CropBox" or "Rotate" of the page, else of its nearest
    // ancestor; null for any other key or when none has it.
    CpdfObject* GetInheritable(std::string_view key, uint32_t kind) const;
    // Width and height of the (inherited) MediaBox in points, 3 to 14,400 (else 0x1054).
    void SetWidth(double points);
    void SetHeight(double points);
    double GetPageHeight() const;

    CpdfPages* parent() const { return parent_; }

    // Content state and the check every operator makes: 0x1051 (detail: the mask) unless the
    // current state is one of `allowed`.
    uint16_t contentState() const { return state_; }
    void CheckState(uint16_t allowed) const;

    // Content operators. Coordinates are in the page's current user space.
    void BeginText();                                                                // BT
    void EndText();                                                                  // ET
    void MoveTo(double x, double y);                                                 // m
    void LineTo(double x, double y);                                                 // l
    void CurveTo(double x1, double y1, double x2, double y2, double x3, double y3);  // c
    void Rectangle(double x, double y, double width, double height);                 // re
    void ClosePath();                                                                // h
    void Clip();                                                                     // W
    void EndPath();                                                                  // n
    void Fill();                                                                     // f
    void FillStroke();                                                               // B
    void Stroke();                                                                   // S
    // m, l and S of one line segment. The S waits: a segment that follows with nothing in
    // between joins the same path, so consecutive segments of one pen make one path and one S.
    // Any other operator (or reading the content) writes the waiting S first; the content
    // state is as after S.
    void StrokeSegment(double x1, double y1, double x2, double y2);
    void Concat(double a, double b, double c, double d, double e, double f);         // cm
    void GSave();                                                                    // q
    void GRestore();                                                                 // Q
    void SetLineWidth(double width);  // w, at least 0
    // d: `count` values of 1-100 (an even count, or 1; at most eight) and the phase.
    void SetDash(const uint16_t* values, int count, int phase);
    void SetFillColor(double r, double g, double b);     // rg, each 0-1
    void SetStrokeColor(double r, double g, double b);   // RG, each 0-1
    void SetExtGState(CpdfExtGState* state);             // gs
    void SetCharSpacing(double spacing);                 // Tc, -30 to 300
    void SetHorizontalScaling(double percent);           // Tz, 10 to 300
    void SetTextRenderingMode(int mode);                 // Tr, 0 to 7
    void SetFontAndSize(CpdfTTFont* font, double size);  // Tf, size above 0, <= 600
    void MoveTextPos(double tx, double ty);              // Td
    // Tm; 0x1039 when (a or d is 0) and (b or c is 0).
    void SetTextMatrix(double a, double b, double c, double d, double e, double f);
    // Tj with the text encoded by the current font (0x104E without one).
    void ShowText(const char16_t* text, size_t length);
    // A text object of one text at (tx, ty): BT, Td, Tj, ET, written as those four calls write
    // them (and failing as they fail).
    void ShowTextAt(double tx, double ty, const char16_t* text, size_t length);
    // Draws the image into the rectangle: q, cm, Do, Q.
    void DrawImage(CpdfImage* image, double x, double y, double width, double height);

    // The resource key of the object, entered on first use as F1, F2 ... / X1 ... / E1 ...
    std::string AddFontResource(CpdfDict* font);
    std::string AddXObjectResource(CpdfDict* image);
    std::string AddExtGStateResource(CpdfDict* state);

    // A link from [left bottom right top] (points) to the target page at the given height.
    CpdfAnnot* AddLink(double left, double top, double right, double bottom, CpdfPage* target,
                       double targetTop);

    // The current graphics state, for callers that skip operators changing nothing.
    const CpdfGraphicsState& graphicsState() const { return *gs_; }
    double charSpacing() const { return gs_->charSpacing; }
    double horizontalScaling() const { return gs_->horizontalScaling; }
    double lineWidth() const { return gs_->lineWidth; }
    int textRenderingMode() const { return gs_->renderMode; }
    const double* fillColor() const { return gs_->fill; }
    const double* strokeColor() const { return gs_->stroke; }
    CpdfTTFont* font() const { return gs_->font; }
    double fontSize() const { return gs_->fontSize; }
    // Saved graphics states below the current one.
    int saveDepth() const { return saveDepth_; }

    // Ends an open path or text object and restores every saved state, so the content is
    // complete; done before the content stream is written. Later calls add nothing.
    void CloseContent();

private:
    friend class CpdfPages;
    void SetMediaBoxValue(size_t index, double points);
    std::string AddResource(const char* category, const char* prefix, CpdfDict* object,
                            int errorCode);
    // AddFontResource remembered for the page (a font's key never changes on it): Tf is written
    // whenever texts switch fonts.
    const std::string& FontKey(CpdfTTFont* font);
    void FlushStroke() {
        if (strokePending_) WritePendingStroke();
    }
    void WritePendingStroke();
    // Inline, so the fixed texts of most operators are copied as what they are.
    void Emit(const char* text, size_t length) {
        content().Write(text, static_cast<int32_t>(length));
    }
    void EmitOperator(const double* operands, int count, const char* op);
    // A graphics-state operator (colour, line width, dash). Inside a path object, where PDF
    // allows only path construction, it goes in front of the path: it takes effect at the
    // painting operator all the same.
    void EmitState(const char* text, size_t length);
    // The page description from here on starts a path object (MoveTo, Rectangle).
    void NotePathStart();

    CpdfStreamDict* contents_;
    CpdfPages* parent_ = nullptr;
    std::unique_ptr<CpdfGraphicsState> gs_;
    int saveDepth_ = 0;
    uint16_t state_ = kPdfStatePage;
    bool strokePending_ = false;  // StrokeSegment's S is not written yet
    int32_t pathStart_ = 0;       // offset of the open path object's first operator
    CpdfPooledVector<std::pair<CpdfTTFont*, std::string>> fontKeys_;
    // ShowTextAt's last baseline with its operand text as FormatContentReal writes it (the texts
    // of a row share it), told apart by its bits (so -0 and 0 never share it).
    struct Baseline {
        uint64_t bits = 0;
        char text[16] = {};
        uint8_t length = 0;  // 0: none yet
        // The number's text at p, which has at least 16 bytes of room before `end`.
        char* Put(char* p, double value, char* end);
    };
    Baseline baseline_;
    // ShowTextAt's left edges in the same way: a page's texts start at a few places (the columns
    // of a list), each one's text kept in the slot its bits pick. Made at the first text and let
    // go when the content closes.
    struct LeftEdges {
        static constexpr int kSlotBits = 6, kSlots = 1 << kSlotBits;
        Baseline slot[kSlots];
        char* Put(char* p, double value, char* end) {
            uint64_t b;
            std::memcpy(&b, &value, sizeof b);
            return slot[(b * 0x9E3779B97F4A7C15ull) >> (64 - kSlotBits)].Put(p, value, end);
        }
    };
    std::unique_ptr<LeftEdges> leftEdges_;
    // The operator texts ("r g b rg") of the last two colours of one kind, told apart by the
    // components' bits: a page's fills go back and forth between the texts' colour and the
    // backgrounds'. Made at the first colour and let go when the content closes, as the left
    // edges are (a finished page keeps only what its dictionary needs).
    struct RecentColours {
        struct Entry {
            uint64_t bits[3] = {};
            uint8_t length = 0;  // 0: none yet
            char text[64];
        };
        Entry entry[2];
        uint8_t next = 0;
        // The text of operator `op` (the same at every call) with the colour's operands.
        const Entry& Get(const double rgb[3], const char* op);
    };
    struct ColourTexts {
        RecentColours fill, stroke;
    };
    ColourTexts& colourTexts() {
        if (!colourTexts_) colourTexts_ = std::make_unique<ColourTexts>();
        return *colourTexts_;
    }
    std::unique_ptr<ColourTexts> colourTexts_;
};

// [page /XYZ 0 top 0]: a destination at the given height of the page.
std::unique_ptr<CpdfArray> MakeXYZDest(CpdfPage* page, double top);

}  // namespace marvane
