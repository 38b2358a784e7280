/*
 * Wraps one block of formatted text in a layout object that can be measured, shrunk to fit,
 * painted whole or by line range, and split across pages. Sizes cross this interface as integers
 * in 1/256 units and are divided by 256 for the text engine, so a width of 25600 is laid out as
 * 100. Layouts are shared by holder counting: the draw atoms and span-page items add a holder when
 * they take one and release it when they let go. Shrinking has to come before painting to have an
 * effect, since it swaps the block's font or format, which Paint then uses.
 */
#include "render/text/boxlayout.h"

#include <atomic>
#include <cmath>

#include "core/exceptions.h"
#include "core/fonts.h"
#include "core/log.h"
#include "engine/model/graphics.h"
#include "engine/model/report.h"
#include "engine/model/values.h"
#include "render/graphics/graphics.h"
#include "render/text/layout.h"
#include "render/text/measure.h"

namespace vexil {

ItlTextLayoutRecorder::~ItlTextLayoutRecorder() = default;
CvxTextDrawAtomBase::~CvxTextDrawAtomBase() = default;

// ---- Format text layout -----------------------------------------------------------------------

CvxFormatTextLayout::CvxFormatTextLayout(const char16_t* text, int length, CVXTextFormat* format,
                                         marvane::CmvFont* font)
    : block_(std::make_unique<TextBlockLayout>(text, length, format, font)) {}

CvxFormatTextLayout::~CvxFormatTextLayout() = default;

// Both Draw and DrawLines end here. A recorder surface is handed this layout object itself, while
// other surfaces get the inner block to draw at once.
void CvxFormatTextLayout::Paint(CvxGraphicsBase& g, const RECT& r, int firstLine, int endLine,
                                bool lines) {
    // A font of its own (after shrink-to-fit) is the surface's font for the call only.
    struct FontScope {
        CvxGraphicsBase& g;
        marvane::CmvFont* saved;
        bool active;
        // Runs on every way out, including the early return after recording, so the surface never
        // keeps this layout's font.
        ~FontScope() {
            if (active) g.state().font = saved;
        }
    } scope{g, g.state().font, ownFont_ && block_->font()};
    if (scope.active) g.state().font = block_->font();
    const int device = g.GetDeviceType();
    // The device type is tested first, so the dynamic_cast is tried for recorder devices only; if
    // it fails, the text is drawn directly below.
    if (device == kDevicePageRecorder || device == kDeviceCellRecorder) {
        if (auto* recorder = dynamic_cast<ItlTextLayoutRecorder*>(&g)) {
            if (lines)
                recorder->RecordTextLayoutLines(r, *this, firstLine, endLine);
            else
                recorder->RecordTextLayout(r, *this);
            return;
        }
    }
    if (lines)
        g.DrawTextLayoutLines(r, *block_, firstLine, endLine);
    else
        g.DrawTextLayout(r, *block_);
}

void CvxFormatTextLayout::Draw(CvxGraphicsBase& g, const RECT& r) {
    Paint(g, r, 0, 0, false);
}

void CvxFormatTextLayout::DrawLines(CvxGraphicsBase& g, const RECT& r, int firstLine,
                                    int endLine) {
    Paint(g, r, firstLine, endLine, true);
}

void CvxFormatTextLayout::ForEachRun(RunCallback callback, void* user) {
    block_->ForEachRun(callback, user);
}

// Bit 1 of the flags asks for a new font size and bit 2 for a new width ratio. The result is 0
// when the block needs no change or when neither a font nor a format could be obtained.
int CvxFormatTextLayout::ShrinkToFit(CVXReport* report, int32_t width, int32_t height) {
    double size = 0, ratio = 0;
    const int flags = block_->ShrinkToFit(width / 256.0, height / 256.0, size, ratio);
    if (flags == 0) return 0;
    marvane::CmvFont* font = nullptr;
    CVXTextFormat* format = nullptr;
    if (flags & 1) {
        // The size is changed in a copy of the font data and a matching font is fetched from the
        // pool, so the borrowed font stays as it was for its other users.
        marvane::CmvFontData data = *block_->font();
        data.size = size;
        marvane::FontCache* pool = report ? &report->GetFontPool() : block_->font()->cache();
        font = pool ? pool->GetFont(data) : nullptr;
        if (font) ownFont_ = true;
    }
    // A ratio outside the range above 0 up to 10 is ignored, and the format is then not cloned.
    if ((flags & 2) && ratio > 0 && ratio <= 10) {
        format = block_->format()->Clone(report);
        if (format) format->FontWidthRatio = ratio;
    }
    if (!font && !format) return 0;
    block_->SetFontAndFormat(font, format);
    return flags;
}

void CvxFormatTextLayout::MeasureForWidth(int32_t width, int32_t& outWidth, int32_t& outHeight) {
    // A width of zero or less measures against a huge width, so in practice lines are not wrapped
    // for lack of room.
    const TextExtent e = block_->Measure(width > 0 ? width / 256.0 : 1073741823.0);
    outWidth = PixelsTo256(e.width);
    outHeight = PixelsTo256(e.height);
}

std::u16string CvxFormatTextLayout::GetText() {
    return block_->text();
}

std::u16string CvxFormatTextLayout::GetSubText(int firstLine, int endLine) {
    return block_->GetLinesText(firstLine, endLine);
}

bool CvxFormatTextLayout::IsEmpty() {
    return block_->text().empty();
}

void CvxFormatTextLayout::ResetText(const char16_t* text, int length) {
    block_->ResetText(text, length);
}

CVXTextFormat* CvxFormatTextLayout::GetTextFormat() {
    return block_->format();
}

std::unique_ptr<CvxTextLayoutBase> CreateTextLayout(const char16_t* text, int length,
                                                    CVXTextFormat* format,
                                                    marvane::CmvFont* font) {
    static std::atomic<bool> htmlNoted{false};
    // The exchange is reached only for formats with HTML tags, so the first such text logs the
    // message and later ones, on any thread, stay silent.
    if (format && format->GetHtmlTags() && !htmlNoted.exchange(true))
        marvane::GetLogWriter().WriteMessage(
            u"HTML text is not available; the text is laid out as plain text.");
    return std::make_unique<CvxFormatTextLayout>(text, length, format, font);
}

// ---- Draw atoms -------------------------------------------------------------------------------

void CvxTextDrawAtomOnce::ReleaseAll() {
    if (layout_) layout_->Release();
    layout_ = nullptr;
}

void CvxTextDrawAtomOnce::SetLayout(CvxTextLayoutBase* layout, int) {
    // The new holder is added before the old one is released, so setting the layout already held
    // cannot drop its last holder in between.
    if (layout) layout->AddHolder();
    ReleaseAll();
    layout_ = layout;
}

// Adds no holder: the pointer is good only while the atom or another holder keeps the layout.
CvxTextLayoutBase* CvxTextDrawAtomMulti::GetLayout(int key) {
    auto it = layouts_.find(key);
    return it == layouts_.end() ? nullptr : it->second;
}

void CvxTextDrawAtomMulti::ReleaseLayout(int key) {
    auto it = layouts_.find(key);
    if (it == layouts_.end()) return;
    if (it->second) it->second->Release();
    layouts_.erase(it);
}

void CvxTextDrawAtomMulti::ReleaseAll() {
    for (auto& [key, layout] : layouts_)
        if (layout) layout->Release();
    layouts_.clear();
}

void CvxTextDrawAtomMulti::SetLayout(CvxTextLayoutBase* layout, int key) {
    // Same order as in the single-layout atom, for the case where the key already maps to this
    // layout. A null layout still leaves an entry under the key, which is why the release paths
    // test for null.
    if (layout) layout->AddHolder();
    ReleaseLayout(key);
    layouts_[key] = layout;
}

// ---- Span-page items --------------------------------------------------------------------------

CvxSpanPageItemBase::CvxSpanPageItemBase(int key_, CvxTextLayoutBase* layout)
    : key(key_), layout_(layout) {
    if (layout_) layout_->AddHolder();
}

CvxSpanPageItemBase::~CvxSpanPageItemBase() {
    if (layout_) layout_->Release();
}

// Fills pageEnds_ with the line index at which each page stops. With 10 lines, room for 4 on the
// first page and 5 on each later one, it holds 4, 9, 10.
void CvxFormatTextSpanPageItem::Prepare(int32_t width, const int32_t space[3]) {
    auto* format = dynamic_cast<CvxFormatTextLayout*>(layout_);
    if (!format || format->IsEmpty()) return;
    TextBlockLayout& block = format->block();
    // This test must precede the static_cast below, which is valid for the complex layout kind
    // only.
    if (block.layout()->GetKind() != kLayoutComplex || !block.IsUsable()) return;
    auto* complex = static_cast<CtlLayoutComplex*>(block.layout());
    complex->Layout(width / 256.0, 0);
    // The first page offers space[0] less space[1]; each following page offers space[2].
    const double firstRoom = (static_cast<double>(space[0]) - space[1]) / 256.0;
    const double room = space[2] / 256.0;
    double used = 0;
    int end = complex->FitLines(0, firstRoom, used);
    pageEnds_.push_back(end);
    usedHeight = PixelsTo256(used);
    // With a negative key only the first page is fitted, and lines beyond it get no page end.
    if (key < 0) return;
    const int count = complex->GetLineCount();
    while (pageEnds_.back() < count) {
        const int next = complex->FitLines(pageEnds_.back(), room, used);
        // No progress means that not even one line fits the page room; without the throw the loop
        // would never end.
        if (next <= pageEnds_.back())
            throw marvane::CvxException("The page space is too small to output cross page text.");
        usedHeight += PixelsTo256(used);
        pageEnds_.push_back(next);
    }
}

namespace {

// The object model measures text boxes through this: format-text layouts of the text engine.
// The layout borrows the format and the font and only reads them (shrinking works on copies).
class FormatTextMeasurer final : public IvxTextMeasurer {
public:
    std::unique_ptr<CvxTextLayoutBase> CreateFormatTextLayout(
        const char16_t* text, int32_t length, const CVXTextFormat& format,
        const marvane::CmvFont& font) override {
        return CreateTextLayout(text, length, const_cast<CVXTextFormat*>(&format),
                                const_cast<marvane::CmvFont*>(&font));
    }
};

}  // namespace

void InstallTextMeasurer() {
    // A static object, because its address stays registered after this function returns; calling
    // again registers the same one.
    static FormatTextMeasurer measurer;
    SetTextMeasurer(&measurer);
}

}  // namespace vexil
