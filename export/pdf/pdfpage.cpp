/*
 * Builds a page of a PDF document: its dictionary, the resources and links it refers to, and the
 * content stream of drawing operators. Path and text methods check the content state (page level,
 * open path, pending clip or text), append their operators to the contents stream and record the
 * state that follows. Setters for line, colour and text also keep their values in gs_, whose chain
 * of saved states mirrors the q and Q operators. Fonts, images and graphics states get a short key
 * in the resources on first use, and operators name them by that key. A page comes from
 * CpdfPage::Create, which ties it to its stream, and CloseContent ends whatever is still open
 * before the stream is written.
 */
#include "export/pdf/pdfpage.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/geometry.h"
#include "export/pdf/pdfdocument.h"
#include "export/pdf/pdffonts.h"
#include "export/pdf/pdfimage.h"

namespace marvane {

namespace {

bool InRange(double v, double low, double high) {
    return v >= low && v <= high;  // false for NaN
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// CpdfExtGState, CpdfAnnot

CpdfExtGState::CpdfExtGState() : CpdfDict(kPdfKindExtGState) {
    AddName("Type", "ExtGState");
}

// Call it at most once per object: AddReal appends an entry and does not replace an earlier one.
// The same holds for the stroke alpha and the blend mode.
void CpdfExtGState::SetFillAlpha(double value) {
    if (!InRange(value, 0, 1)) throw CpdfException(kPdfErrGraphicsState, 0);
    AddReal("ca", value);
}

void CpdfExtGState::SetStrokeAlpha(double value) {
    if (!InRange(value, 0, 1)) throw CpdfException(kPdfErrGraphicsState, 0);
    AddReal("CA", value);
}

// The index is the position in the table below, so 0 is Normal and 7 is ColorBurn; the refused
// index becomes the exception's detail.
void CpdfExtGState::SetBlendMode(int index) {
    static const char* const kModes[] = {"Normal",    "Multiply",  "Screen",     "Overlay",
                                         "Darken",    "Lighten",   "ColorDodge", "ColorBurn",
                                         "HardLight", "SoftLight", "Difference", "Exclusion"};
    if (index < 0 || index > 11) throw CpdfException(kPdfErrGraphicsState, index);
    AddName("BM", kModes[index]);
}

CpdfAnnot::CpdfAnnot() : CpdfDict(kPdfKindAnnot) {
    AddName("Type", "Annot");
    AddName("Subtype", "Link");
}

// The hook runs after the "<<" of the stream object, hence before its data goes out, so the
// operators the page still owes (a waiting S, ET, unmatched Q) get into the data. A stream made
// outside CpdfPage::Create has no page and is written as it stands.
void CpdfContentStream::BeforeWrite(CpdfStream&, CpdfEncryptor*) {
    if (page_) page_->CloseContent();
}

// ---------------------------------------------------------------------------------------------
// CpdfPage: dictionary

CpdfPage* CpdfPage::Create(CpdfXrefTable& xref) {
    // The stream is registered before the page because the page's constructor refuses contents
    // that are not indirect. In a table whose next number is 5, the stream gets 5, its Length 6
    // and the page 7. The back pointer can only be set last, once the page exists.
    CpdfContentStream* contents = xref.RegisterStream(std::make_unique<CpdfContentStream>());
    CpdfPage* page = xref.Register(std::make_unique<CpdfPage>(contents));
    contents->page_ = page;
    return page;
}

CpdfPage::CpdfPage(CpdfStreamDict* contents)
    : CpdfDict(kPdfKindPage), contents_(contents), gs_(std::make_unique<CpdfGraphicsState>()) {
    if (!contents_ || !contents_->IsIndirect()) throw CpdfException(kPdfErrArgument, 0);
    AddName("Type", "Page");
    // A4 in points, as the single-precision sizes the page size is kept in elsewhere.
    Add("MediaBox",
        MakeRectArray(0, 0, static_cast<double>(595.276f), static_cast<double>(841.89f)));
    // The stream is indirect, so the dictionary stores a proxy of it and the cross-reference table
    // stays its owner.
    Add("Contents", contents_);
    auto resources = std::make_unique<CpdfDict>();
    auto procSet = std::make_unique<CpdfArray>();
    for (const char* name : {"PDF", "Text", "ImageB", "ImageC", "ImageI"})
        procSet->Add(std::make_unique<CpdfName>(name));
    resources->Add("ProcSet", std::move(procSet));
    Add("Resources", std::move(resources));
}

CpdfPage::~CpdfPage() {
    // Unwind the saved states iteratively: a deep stack must not recurse in destructors.
    while (gs_ && gs_->saved) gs_ = std::move(gs_->saved);
}

// Looks the key up in the page and then in each Parent upwards; the nearest value wins. Only the
// four attributes that PDF lets a page inherit are searched, and other keys give null. A value of
// another kind throws 0x1009 from GetItem. The result may belong to an ancestor, in which case a
// change to it shows on the other pages below that node too.
CpdfObject* CpdfPage::GetInheritable(std::string_view key, uint32_t kind) const {
    if (key != "Resources" && key != "MediaBox" && key != "CropBox" && key != "Rotate")
        return nullptr;
    const CpdfDict* node = this;
    // Page trees are shallow; the bound only guards against a Parent chain that loops.
    for (int depth = 0; node && depth < 256; ++depth) {
        if (CpdfObject* value = node->GetItem(key, kind)) return value;
        CpdfObject* parent = node->GetItem("Parent");
        // The base kind is compared, so page tree nodes pass: kPdfKindPages is 0x311 and its low
        // byte 0x11 is kPdfKindDict.
        node =
            parent && parent->baseKind() == kPdfKindDict ? static_cast<CpdfDict*>(parent) : nullptr;
    }
    return nullptr;
}

// Index 2 is the right edge and 3 the top edge. They equal width and height because the
// constructor's box starts at 0, 0.
void CpdfPage::SetMediaBoxValue(size_t index, double points) {
    // Written as a negated test so that NaN is refused as well.
    if (!(points >= 3 && points <= 14400)) throw CpdfException(kPdfErrPageSize, 0);
    auto* box = static_cast<CpdfArray*>(GetInheritable("MediaBox", kPdfKindArray));
    CpdfObject* value = box ? box->GetItem(index) : nullptr;
    if (!value) throw CpdfException(kPdfErrArgument, 0);
    // The existing number object is changed in place, so its kind stays: a real keeps 595.9, while
    // an integer drops the fraction and becomes 595.
    if (value->kind() == kPdfKindReal) {
        static_cast<CpdfReal*>(value)->SetValue(points);
    } else if (value->kind() == kPdfKindNumber) {
        static_cast<CpdfNumber*>(value)->SetValue(static_cast<int32_t>(points));
    } else {
        throw CpdfException(kPdfErrWrongKind, 0);
    }
}

void CpdfPage::SetWidth(double points) {
    SetMediaBoxValue(2, points);
}
void CpdfPage::SetHeight(double points) {
    SetMediaBoxValue(3, points);
}

// Gives the box's upper y coordinate, which is the height only for a box that starts at y = 0;
// without a usable MediaBox the result is 0.
double CpdfPage::GetPageHeight() const {
    auto* box = static_cast<CpdfArray*>(GetInheritable("MediaBox", kPdfKindArray));
    CpdfObject* value = box ? box->GetItem(3) : nullptr;
    if (value && value->kind() == kPdfKindReal) return static_cast<CpdfReal*>(value)->value();
    if (value && value->kind() == kPdfKindNumber) return static_cast<CpdfNumber*>(value)->value();
    return 0;
}

// ---------------------------------------------------------------------------------------------
// CpdfPage: resources and links

std::string CpdfPage::AddResource(const char* category, const char* prefix, CpdfDict* object,
                                  int errorCode) {
    // Enters an object under a category of the resources and returns its key. The object must be
    // indirect: the category then holds only a proxy, so several pages can share one font or
    // image. Each caller passes its own error code, so the exception tells which kind of resource
    // failed.
    if (!object || !object->IsIndirect()) throw CpdfException(errorCode, 0);
    auto* resources = static_cast<CpdfDict*>(GetInheritable("Resources", kPdfKindDict));
    if (!resources) throw CpdfException(errorCode, 0);
    auto* dict = resources->Get<CpdfDict>(category, kPdfKindDict);
    if (!dict) {
        auto made = std::make_unique<CpdfDict>();
        dict = made.get();
        resources->Add(category, std::move(made));
    }
    // An object entered before keeps its key, so repeated use adds no entries.
    if (const std::string* key = dict->KeyOf(object)) return *key;
    // The number is the entry count plus one: the first font is F1, the second F2. Keys stay
    // unique only as long as nothing is removed from the category's dictionary.
    std::string key = prefix + std::to_string(dict->entries().size() + 1);
    dict->Add(key, object);
    return key;
}

std::string CpdfPage::AddFontResource(CpdfDict* font) {
    return AddResource("Font", "F", font, kPdfErrFontResource);
}

// Remembers the key of each font used on this page, so that repeated font changes skip the search
// through the resources. The reference points into fontKeys_; use it before another font is
// entered.
const std::string& CpdfPage::FontKey(CpdfTTFont* font) {
    for (const auto& [known, key] : fontKeys_)
        if (known == font) return key;
    std::string key = AddFontResource(font);
    fontKeys_.emplace_back(font, std::move(key));
    return fontKeys_.back().second;
}

std::string CpdfPage::AddXObjectResource(CpdfDict* image) {
    return AddResource("XObject", "X", image, kPdfErrImageResource);
}

std::string CpdfPage::AddExtGStateResource(CpdfDict* state) {
    return AddResource("ExtGState", "E", state, kPdfErrExtGStateResource);
}

// Adds a link from a rectangle on this page to a height on the target page. The annotation is
// registered, so the cross-reference table owns it and Annots holds a proxy; the caller may change
// the returned object but must not delete it.
CpdfAnnot* CpdfPage::AddLink(double left, double top, double right, double bottom, CpdfPage* target,
                             double targetTop) {
    CpdfXrefTable* xref = contents_->xref();
    if (!target || !xref) throw CpdfException(kPdfErrArgument, 0);
    CpdfAnnot* annot = xref->Register(std::make_unique<CpdfAnnot>());
    // The corners go in as lower left, then upper right, which is why bottom comes before top
    // here.
    annot->Add("Rect", MakeRectArray(left, bottom, right, top));
    annot->Add("Border", std::make_unique<CpdfArray>());
    annot->Add("Dest", MakeXYZDest(target, targetTop));
    // The Annots array is made with the first link, so a page without links has no such entry.
    auto* annots = Get<CpdfArray>("Annots", kPdfKindArray);
    if (!annots) {
        auto made = std::make_unique<CpdfArray>();
        annots = made.get();
        Add("Annots", std::move(made));
    }
    annots->Add(annot);
    return annot;
}

// ---------------------------------------------------------------------------------------------
// CpdfPage: content operators

void CpdfPage::CheckState(uint16_t allowed) const {
    // States are single bits and `allowed` is a mask of them, so one call can accept several; the
    // mask becomes the exception's detail.
    if (!(state_ & allowed)) throw CpdfException(kPdfErrContentState, allowed);
}

// Ends the path that one or more StrokeSegment calls left open, so a run of segments shares a
// single S.
void CpdfPage::WritePendingStroke() {
    strokePending_ = false;
    contents_->data().Write("S\n", 2);
}

namespace {

// Operands, the operator and a line end at p; returns the end. At most 13 bytes a number: the
// buffer holds far more operands than any operator has, and the end still bounds every write.
char* PutOperator(char* p, char* end, const double* operands, int count, const char* op) {
    for (int i = 0; i < count && p + 1 < end; ++i) {
        p = FormatContentReal(p, operands[i], end);
        if (p + 1 < end) *p++ = ' ';
    }
    while (*op && p + 1 < end) *p++ = *op++;
    if (p + 1 < end) *p++ = '\n';
    return p;
}

// Content numbers are written within +-32767 (each is clamped to it). Shapes are kept within it
// whole instead: what lies beyond is far off any page, so cutting it there changes nothing that
// shows, where clamping one number of a shape would change the shape.
constexpr double kContentLimit = 32767;

bool InContentRange(double v) {
    return std::fabs(v) <= kContentLimit;  // false for NaN, which the clamp writes as 0
}

// The part of the line from (x1, y1) to (x2, y2) inside the range; false when none of it is.
bool CutSegment(double& x1, double& y1, double& x2, double& y2) {
    double t0 = 0, t1 = 1;
    // t0 and t1 are the fractions of the segment where it enters and leaves the box. From (0, 0)
    // to (65534, 0) they are 0 and 0.5, so the new end is (32767, 0).
    if (!marvane::CutSegmentToBox(x1, y1, x2, y2, -kContentLimit, -kContentLimit, kContentLimit,
                                  kContentLimit, t0, t1))
        return false;
    const double dx = x2 - x1, dy = y2 - y1;
    // Both new ends are measured from the original start, which is kept here because x1 and y1 are
    // overwritten first.
    const double ax = x1, ay = y1;
    x1 = ax + t0 * dx;
    y1 = ay + t0 * dy;
    x2 = ax + t1 * dx;
    y2 = ay + t1 * dy;
    return true;
}

}  // namespace

void CpdfPage::EmitOperator(const double* operands, int count, const char* op) {
    char buffer[512];
    char* p = PutOperator(buffer, buffer + sizeof buffer, operands, count, op);
    Emit(buffer, static_cast<size_t>(p - buffer));
}

// Remembers where the current path begins in the content, for EmitState. Call it before the path's
// first operator is written and before state_ changes; for a path already open it keeps the first
// position.
void CpdfPage::NotePathStart() {
    if (state_ & (kPdfStatePath | kPdfStateClip)) return;
    pathStart_ = content().position();
}

// Emits an operator that sets graphics state. PDF allows none between the start of a path and the
// operator that paints it, so while a path is open the text is inserted in front of it. With a
// path from byte 100 to 140, a 4-byte operator goes to 100, the path moves to 104-144 and
// pathStart_ becomes 104. The next setter therefore lands after this one, and the later value wins
// as it would at page level.
void CpdfPage::EmitState(const char* text, size_t length) {
    if (!(state_ & (kPdfStatePath | kPdfStateClip))) {
        Emit(text, length);
        return;
    }
    // The path's bytes move up by the operator's length, and the operator goes where they began.
    CpdfStream& c = content();
    const int32_t end = c.position();
    const int32_t n = static_cast<int32_t>(length);
    if (n <= 0) return;
    // Room comes before data() is read, since a buffer that grows can move; the pointer must be
    // taken afterwards.
    c.Room(n);
    uint8_t* start = c.data() + pathStart_;
    // Source and target overlap whenever the path is longer than the operator, hence memmove.
    std::memmove(start + n, start, static_cast<size_t>(end - pathStart_));
    std::memcpy(start, text, length);
    c.Commit(n);
    pathStart_ += n;
}

// Text objects cannot nest or start inside a path, so only page level is accepted.
void CpdfPage::BeginText() {
    CheckState(kPdfStatePage);
    Emit("BT\n", 3);
    state_ = kPdfStateText;
}

void CpdfPage::EndText() {
    CheckState(kPdfStateText);
    Emit("ET\n", 3);
    state_ = kPdfStatePage;
}

// Also starts a further subpath of an open path. The start is noted before the operator is
// written, so that it points at the "m" itself.
void CpdfPage::MoveTo(double x, double y) {
    CheckState(kPdfStatePage | kPdfStatePath);
    NotePathStart();
    const double v[] = {x, y};
    EmitOperator(v, 2, "m");
    state_ = kPdfStatePath;
}

void CpdfPage::LineTo(double x, double y) {
    CheckState(kPdfStatePath);
    const double v[] = {x, y};
    EmitOperator(v, 2, "l");
}

void CpdfPage::CurveTo(double x1, double y1, double x2, double y2, double x3, double y3) {
    CheckState(kPdfStatePath);
    const double v[] = {x1, y1, x2, y2, x3, y3};
    EmitOperator(v, 6, "c");
}

// Adds a rectangle to the path, with "re" where its numbers fit and as four corners where they do
// not. From x = -40000 with width 50000, the cut gives x = -32767 and width 42767; that width is
// still over the limit, so corners at -32767 and 10000 are written.
void CpdfPage::Rectangle(double x, double y, double width, double height) {
    CheckState(kPdfStatePage | kPdfStatePath);
    NotePathStart();
    if (!InContentRange(x) || !InContentRange(y) || !InContentRange(x + width) ||
        !InContentRange(y + height)) {
        // The part inside the range, running the same way round (a hole stays a hole).
        const auto cut = [](double& from, double& extent) {
            if (!std::isfinite(from) || !std::isfinite(extent)) return;
            // Both edges are clamped and the extent is taken from them again, so its sign
            // survives: from 0 with extent -40000 gives -32767, still running backwards.
            const double a = std::clamp(from, -kContentLimit, kContentLimit);
            const double b = std::clamp(from + extent, -kContentLimit, kContentLimit);
            from = a;
            extent = b - a;
        };
        cut(x, width);
        cut(y, height);
        if (!InContentRange(width) || !InContentRange(height)) {
            // Wider or higher than a number holds: its corners, as re would have drawn them.
            const double corners[][2] = {
                {x, y}, {x + width, y}, {x + width, y + height}, {x, y + height}};
            EmitOperator(corners[0], 2, "m");
            for (int i = 1; i < 4; ++i) EmitOperator(corners[i], 2, "l");
            Emit("h\n", 2);
            state_ = kPdfStatePath;
            return;
        }
    }
    const double v[] = {x, y, width, height};
    EmitOperator(v, 4, "re");
    state_ = kPdfStatePath;
}

void CpdfPage::ClosePath() {
    CheckState(kPdfStatePath);
    Emit("h\n", 2);
}

// W only marks the path as a clip; it takes effect with the operator that ends the path. The clip
// state therefore refuses further path building and accepts the ending operators.
void CpdfPage::Clip() {
    CheckState(kPdfStatePath);
    Emit("W\n", 2);
    state_ = kPdfStateClip;
}

// Ends the path without painting it. After Clip this is the way to set the clip and draw nothing.
void CpdfPage::EndPath() {
    CheckState(kPdfStatePath | kPdfStateClip);
    Emit("n\n", 2);
    state_ = kPdfStatePage;
}

// Uses the nonzero winding rule, so the direction in which a subpath runs decides whether it cuts
// a hole.
void CpdfPage::Fill() {
    CheckState(kPdfStatePath | kPdfStateClip);
    Emit("f\n", 2);
    state_ = kPdfStatePage;
}

void CpdfPage::FillStroke() {
    CheckState(kPdfStatePath | kPdfStateClip);
    Emit("B\n", 2);
    state_ = kPdfStatePage;
}

void CpdfPage::Stroke() {
    CheckState(kPdfStatePath | kPdfStateClip);
    Emit("S\n", 2);
    state_ = kPdfStatePage;
}

// Draws a line but leaves its S waiting, so two calls give m l m l and a single S. Meanwhile
// state_ says page level although the stream still holds an open path, so the S must go out before
// any other operator. Called with a path open, the segment joins it and the same S strokes the
// whole.
void CpdfPage::StrokeSegment(double x1, double y1, double x2, double y2) {
    CheckState(kPdfStatePage | kPdfStatePath);
    // A segment wholly outside the range is written clamped: it lies on the range's edge, far
    // off the page.
    if (!(InContentRange(x1) && InContentRange(y1) && InContentRange(x2) && InContentRange(y2)) &&
        std::isfinite(x1) && std::isfinite(y1) && std::isfinite(x2) && std::isfinite(y2))
        CutSegment(x1, y1, x2, y2);
    char buffer[128];
    char* end = buffer + sizeof buffer;
    const double from[] = {x1, y1}, to[] = {x2, y2};
    char* p = PutOperator(buffer, end, from, 2, "m");
    p = PutOperator(p, end, to, 2, "l");
    // Written past a waiting S: this segment joins its path.
    contents_->data().Write(buffer, static_cast<int32_t>(p - buffer));
    strokePending_ = true;
    state_ = kPdfStatePage;
}

// Multiplies the current matrix. Each cm applies inside the ones before it, so the parts are
// written outermost first: move, scale, then the rest. A move of 40000 becomes steps of 32767 and
// 7233. For a = 100000 the scale is ceil(3.05) = 4 and a is written as 25000.
void CpdfPage::Concat(double a, double b, double c, double d, double e, double f) {
    CheckState(kPdfStatePage);
    const bool finite = std::isfinite(a) && std::isfinite(b) && std::isfinite(c) &&
                        std::isfinite(d) && std::isfinite(e) && std::isfinite(f);
    if (finite && !(InContentRange(a) && InContentRange(b) && InContentRange(c) &&
                    InContentRange(d) && InContentRange(e) && InContentRange(f))) {
        // The same matrix as a product of matrices the range holds: the whole move in steps
        // of at most the limit, then a uniform scale, then the rest of the linear part (a huge
        // picture keeps its place and size).
        while (e != 0 || f != 0) {
            const double step[] = {1, 0, 0, 1, std::clamp(e, -kContentLimit, kContentLimit),
                                   std::clamp(f, -kContentLimit, kContentLimit)};
            EmitOperator(step, 6, "cm");
            e -= step[4];
            f -= step[5];
        }
        const double largest = std::max({std::fabs(a), std::fabs(b), std::fabs(c), std::fabs(d)});
        if (largest > kContentLimit) {
            const double k = std::min(std::ceil(largest / kContentLimit), kContentLimit);
            const double scale[] = {k, 0, 0, k, 0, 0};
            EmitOperator(scale, 6, "cm");
            a /= k;
            b /= k;
            c /= k;
            d /= k;
        }
    }
    const double v[] = {a, b, c, d, e, f};
    EmitOperator(v, 6, "cm");
}

// Pushes a copy of the current state. The fields are copied one by one because the state owns its
// predecessor through `saved`, so a field added to CpdfGraphicsState must be added here too, or it
// is lost after a save.
void CpdfPage::GSave() {
    auto copy = std::make_unique<CpdfGraphicsState>();
    const CpdfGraphicsState& cur = *gs_;
    copy->lineWidth = cur.lineWidth;
    std::memcpy(copy->dash, cur.dash, sizeof copy->dash);
    copy->dashCount = cur.dashCount;
    copy->dashPhase = cur.dashPhase;
    copy->charSpacing = cur.charSpacing;
    copy->horizontalScaling = cur.horizontalScaling;
    copy->renderMode = cur.renderMode;
    std::memcpy(copy->fill, cur.fill, sizeof copy->fill);
    std::memcpy(copy->stroke, cur.stroke, sizeof copy->stroke);
    copy->font = cur.font;
    copy->fontSize = cur.fontSize;
    // The operator is written before the stack changes, so if writing throws, the chain and
    // saveDepth_ are as they were.
    Emit("q\n", 2);
    copy->saved = std::move(gs_);
    gs_ = std::move(copy);
    ++saveDepth_;
}

void CpdfPage::GRestore() {
    if (!gs_->saved) throw CpdfException(kPdfErrRestore, 0);
    Emit("Q\n", 2);
    // The assignment releases the saved pointer before it deletes the old state, so the saved
    // state survives the deletion of its holder.
    gs_ = std::move(gs_->saved);
    --saveDepth_;
}

// There is no state check because EmitState places the operator before an open path. Zero is
// accepted and means the thinnest line the device can draw; the negated test also refuses NaN.
void CpdfPage::SetLineWidth(double width) {
    if (!(width >= 0) || !std::isfinite(width)) throw CpdfException(kPdfErrOperand, 0);
    char buffer[32];
    char* p = PutOperator(buffer, buffer + sizeof buffer, &width, 1, "w");
    EmitState(buffer, static_cast<size_t>(p - buffer));
    gs_->lineWidth = width;
}

// The values {3, 2} with phase 0 give "[3 2 ] 0 d". A count of 0 means a solid line and takes no
// phase; a single value serves as both dash and gap. All checks come before the first byte, so a
// refused pattern changes neither the content nor gs_.
void CpdfPage::SetDash(const uint16_t* values, int count, int phase) {
    if (count != 1 && count % 2 != 0) throw CpdfException(kPdfErrDashCount, count);
    if (count == 0 && phase != 0) throw CpdfException(kPdfErrOperand, phase);
    // The state holds eight values: a longer pattern is refused rather than cut short.
    if (count < 0 || count > CpdfGraphicsState::kMaxDash)
        throw CpdfException(kPdfErrOperand, count);
    if (!values && count > 0) throw CpdfException(kPdfErrArgument, phase);
    for (int i = 0; i < count; ++i)
        if (values[i] < 1 || values[i] > 100) throw CpdfException(kPdfErrOperand, i);
    char buffer[512];
    char* end = buffer + sizeof buffer;
    char* p = AppendText(buffer, "[", end);
    for (int i = 0; i < count; ++i) {
        p = FormatInt(p, values[i], end);
        p = AppendText(p, " ", end);
    }
    p = AppendText(p, "] ", end);
    p = FormatInt(p, phase, end);
    p = AppendText(p, " d\n", end);
    EmitState(buffer, static_cast<size_t>(p - buffer));
    std::memset(gs_->dash, 0, sizeof gs_->dash);
    gs_->dashCount = count;
    gs_->dashPhase = phase;
    for (int i = 0; i < count; ++i) gs_->dash[i] = values[i];
}

// Returns the operator text for a colour, formatted only when the colour is not in one of two
// slots. Slots are refilled in turn, so two alternating colours both stay, and a third replaces
// the one stored first. The operator is not part of the key, so fill and stroke each need a cache
// of their own. The reference holds until its slot is refilled.
const CpdfPage::RecentColours::Entry& CpdfPage::RecentColours::Get(const double rgb[3],
                                                                   const char* op) {
    uint64_t bits[3];
    std::memcpy(bits, rgb, sizeof bits);
    // Colours are compared by their exact bits, and a length of 0 marks a slot not filled yet.
    for (const Entry& e : entry)
        if (e.length != 0 && e.bits[0] == bits[0] && e.bits[1] == bits[1] && e.bits[2] == bits[2])
            return e;
    Entry& e = entry[next];
    next ^= 1;
    char* p = PutOperator(e.text, e.text + sizeof e.text, rgb, 3, op);
    std::memcpy(e.bits, bits, sizeof bits);
    e.length = static_cast<uint8_t>(p - e.text);
    return e;
}

// Allowed while a path is being built: EmitState puts the colour before the path, and it applies
// when the path is painted.
void CpdfPage::SetFillColor(double r, double g, double b) {
    if (!InRange(r, 0, 1) || !InRange(g, 0, 1) || !InRange(b, 0, 1))
        throw CpdfException(kPdfErrOperand, 0);
    const double v[] = {r, g, b};
    const RecentColours::Entry& text = colourTexts().fill.Get(v, "rg");
    EmitState(text.text, text.length);
    gs_->fill[0] = r;
    gs_->fill[1] = g;
    gs_->fill[2] = b;
}

void CpdfPage::SetStrokeColor(double r, double g, double b) {
    if (!InRange(r, 0, 1) || !InRange(g, 0, 1) || !InRange(b, 0, 1))
        throw CpdfException(kPdfErrOperand, 0);
    const double v[] = {r, g, b};
    const RecentColours::Entry& text = colourTexts().stroke.Get(v, "RG");
    EmitState(text.text, text.length);
    gs_->stroke[0] = r;
    gs_->stroke[1] = g;
    gs_->stroke[2] = b;
}

// The state check comes first, so a call in the wrong place does not leave an unused entry in the
// resources.
void CpdfPage::SetExtGState(CpdfExtGState* state) {
    CheckState(kPdfStatePage);
    std::string key = AddExtGStateResource(state);
    content().WriteName(key.data(), key.size());
    Emit(" gs\n", 4);
}

// Character spacing belongs to the graphics state, not to the text object: it outlasts ET and is
// undone by GRestore. Unlike colours it is refused inside a path, since EmitOperator does not move
// it in front.
void CpdfPage::SetCharSpacing(double spacing) {
    CheckState(kPdfStatePage | kPdfStateText);
    if (!InRange(spacing, -30, 300)) throw CpdfException(kPdfErrOperand, 0);
    EmitOperator(&spacing, 1, "Tc");
    gs_->charSpacing = spacing;
}

// A percentage of the normal glyph width, so 100 leaves text unchanged.
void CpdfPage::SetHorizontalScaling(double percent) {
    CheckState(kPdfStatePage | kPdfStateText);
    if (!InRange(percent, 10, 300)) throw CpdfException(kPdfErrOperand, 0);
    EmitOperator(&percent, 1, "Tz");
    gs_->horizontalScaling = percent;
}

void CpdfPage::SetTextRenderingMode(int mode) {
    CheckState(kPdfStatePage | kPdfStateText);
    if (mode < 0 || mode > 7) throw CpdfException(kPdfErrOperand, mode);
    char buffer[32];
    char* p = FormatInt(buffer, mode, buffer + sizeof buffer);
    p = AppendText(p, " Tr\n", buffer + sizeof buffer);
    Emit(buffer, static_cast<size_t>(p - buffer));
    gs_->renderMode = mode;
}

// The key is fetched before anything is written, so a font that cannot be entered leaves no half
// operator. ShowText relies on the font kept in gs_, and GRestore brings back the earlier one,
// which may be none.
void CpdfPage::SetFontAndSize(CpdfTTFont* font, double size) {
    CheckState(kPdfStatePage | kPdfStateText);
    if (!(size > 0 && size <= 600)) throw CpdfException(kPdfErrFontSize, 0);
    const std::string& key = FontKey(font);
    char buffer[512];
    char* end = buffer + sizeof buffer;
    char* p = buffer;
    content().WriteName(key.data(), key.size());
    p = AppendText(p, " ", end);
    p = FormatContentReal(p, size, end);
    p = AppendText(p, " Tf\n", end);
    Emit(buffer, static_cast<size_t>(p - buffer));
    gs_->font = font;
    gs_->fontSize = size;
}

// Td moves relative to the start of the current line, so successive calls within one text object
// add up.
void CpdfPage::MoveTextPos(double tx, double ty) {
    CheckState(kPdfStateText);
    const double v[] = {tx, ty};
    EmitOperator(v, 2, "Td");
}

void CpdfPage::SetTextMatrix(double a, double b, double c, double d, double e, double f) {
    CheckState(kPdfStateText);
    // Refuses a matrix in which a*d and b*c are both zero, such as 1 0 0 0. A quarter turn, 0 1 -1
    // 0, passes through b and c.
    if ((a == 0 || d == 0) && (b == 0 || c == 0)) throw CpdfException(kPdfErrArgument, 0);
    const double v[] = {a, b, c, d, e, f};
    EmitOperator(v, 6, "Tm");
}

void CpdfPage::ShowText(const char16_t* text, size_t length) {
    CheckState(kPdfStateText);
    if (!gs_->font) throw CpdfException(kPdfErrNoFont, 0);
    gs_->font->EncodeText(content(), text, length);
    Emit(" Tj\n", 4);
}

// Writes a number, reusing the last text when the value has the same bits, as for runs that share
// a baseline. On a match 16 bytes are copied whatever the length and `end` is not consulted, so p
// needs that much room; the bytes beyond the returned end are meant to be overwritten.
char* CpdfPage::Baseline::Put(char* p, double value, char* end) {
    uint64_t b;
    std::memcpy(&b, &value, sizeof b);
    // The length test keeps an entry that holds no text yet from matching.
    if (b == bits && length != 0) {
        std::memcpy(p, text, 16);
        return p + length;
    }
    char* q = FormatContentReal(p, value, end);
    const size_t n = static_cast<size_t>(q - p);
    if (n > 0 && n < sizeof text) {
        bits = b;
        std::memcpy(text, p, n);
        length = static_cast<uint8_t>(n);
    }
    return q;
}

void CpdfPage::ShowTextAt(double tx, double ty, const char16_t* text, size_t length) {
    CheckState(kPdfStatePage);
    // A short text whose characters all have their codes in the font's table is written with
    // the operators around it in one piece, made in place in the content stream (after a
    // stroke left waiting).
    constexpr size_t kOperatorsRoom = 64, kQuickUnits = 64;
    // 64 units of four hex digits make 256 bytes; with 64 for the operators and 8 for the ending,
    // the room is 328.
    constexpr int32_t kRoom = kOperatorsRoom + 4 * kQuickUnits + 8;
    CpdfStream& out = content();
    // The pointer holds only until the stream grows, so nothing else is written to it before
    // Commit.
    char* const buffer = reinterpret_cast<char*>(out.Room(kRoom));
    char* const end = buffer + kOperatorsRoom;
    // "BT", then the operands and "Td" as PutOperator writes them (the room holds both numbers
    // at their longest).
    std::memcpy(buffer, "BT\n", 3);
    if (!leftEdges_) leftEdges_ = std::make_unique<LeftEdges>();
    char* p = leftEdges_->Put(buffer + 3, tx, end);
    *p++ = ' ';
    p = baseline_.Put(p, ty, end);
    std::memcpy(p, " Td\n", 4);
    p += 4;
    const uint32_t* quick = gs_->font ? gs_->font->quickHexCodes() : nullptr;
    if (quick && length <= kQuickUnits) {
        char* q = p;
        *q++ = '<';
        size_t i = 0;
        for (; i < length; ++i) {
            const char16_t c = text[i];
            // A zero in the table means the character has no ready code, and the whole text then
            // goes through EncodeText.
            if (c >= CpdfTTFont::kQuickHexCodes || quick[c] == 0) break;
            std::memcpy(q, &quick[c], 4);
            q += 4;
        }
        if (i == length) {
            std::memcpy(q, "> Tj\nET\n", 8);
            // The text object is committed complete, so state_ stays at page level throughout. An
            // empty text also comes this way, as an empty string operand.
            out.Commit(static_cast<int32_t>(q + 8 - buffer));
            return;
        }
    }
    // Commits only up to "Td"; codes already placed after it are not counted and get overwritten.
    out.Commit(static_cast<int32_t>(p - buffer));
    // Set before the calls that can throw: BT is already in the content, and in this state
    // CloseContent supplies the missing ET.
    state_ = kPdfStateText;
    if (!gs_->font) throw CpdfException(kPdfErrNoFont, 0);
    gs_->font->EncodeText(content(), text, length);
    Emit(" Tj\nET\n", 7);
    state_ = kPdfStatePage;
}

void CpdfPage::DrawImage(CpdfImage* image, double x, double y, double width, double height) {
    // Checked before anything is written, so a failure leaves no unbalanced "q".
    CheckState(kPdfStatePage);
    std::string key = AddXObjectResource(image);
    GSave();
    // An image fills the unit square, so this matrix gives it size and place. For 200 by 100 at
    // (50, 600), the corner (1, 1) lands on (250, 700). GSave and GRestore keep the matrix from
    // later content.
    Concat(width, 0, 0, height, x, y);
    content().WriteName(key.data(), key.size());
    Emit(" Do\n", 4);
    GRestore();
}

// Brings the content to a balanced end. The waiting S goes first because state_ already says page
// level, and an open path or text ends before the Q operators, which are not allowed inside
// either. A path never painted is dropped by "n". A second call finds nothing left to write.
void CpdfPage::CloseContent() {
    FlushStroke();
    if (state_ == kPdfStatePath || state_ == kPdfStateClip) {
        // A pending clip also needs its path-ending operator to be valid content.
        EndPath();
    } else if (state_ == kPdfStateText) {
        EndText();
    }
    while (gs_->saved) GRestore();
    leftEdges_.reset();
    colourTexts_.reset();
}

// A destination at height `top` of the page, with left edge 0 and zoom 0, which keeps the viewer's
// zoom. The page must be registered, as those from CpdfPage::Create are, so that the array holds a
// reference and not the page itself.
std::unique_ptr<CpdfArray> MakeXYZDest(CpdfPage* page, double top) {
    auto dest = std::make_unique<CpdfArray>();
    dest->Add(page);
    dest->Add(std::make_unique<CpdfName>("XYZ"));
    dest->Add(std::make_unique<CpdfNumber>(0));
    dest->AddReal(top);
    dest->Add(std::make_unique<CpdfNumber>(0));
    return dest;
}

}  // namespace marvane
