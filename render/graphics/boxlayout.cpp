/*
 * Turns the text of a report box into a layout that can be measured, shrunk, drawn or split over
 * pages, and keeps such layouts alive by holder counts. CreateTextLayout picks an HTML or a
 * format-text layout; the latter stores the bare text until a member needs the block, which then
 * takes the text over. Draw atoms keep layouts, and span-page items note the line at which each
 * page ends. Code that reaches block() or IsEmptyLocked() has to hold the layout's lock already,
 * since neither takes it.
 */
#include "render/graphics/boxlayout.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "core/exceptions.h"
#include "core/fonts.h"
#include "core/log.h"
#include "engine/model/controls/controltypes.h"
#include "engine/model/controls/graphics.h"
#include "engine/model/report/report.h"
#include "engine/model/values/values.h"
#include "render/graphics/graphics.h"
#include "render/text/layout.h"
#include "render/text/measure.h"
#include "render/text/measurecache.h"

namespace vexil {

ItlTextLayoutRecorder::~ItlTextLayoutRecorder() = default;
CvxTextDrawAtomBase::~CvxTextDrawAtomBase() = default;

// ---- Format text layout -----------------------------------------------------------------------

void TextLayoutLock::LockHeld(uint32_t seen) noexcept {
    // Marked as slept on before sleeping, so that the holder's unlock wakes a sleeper.
    if (seen != 2) seen = state_.exchange(2, std::memory_order_acquire);
    // An exchange that returns 0 has taken the lock but leaves it marked 2, even if nobody else
    // sleeps. That costs at most one needless notify; storing 1 instead could leave another
    // sleeper without its wake-up.
    while (seen != 0) {
        // Sleeps only while the state is still 2, so an unlock just before this call is not
        // missed. Relaxed is enough, because the exchange that follows does the acquire.
        state_.wait(2, std::memory_order_relaxed);
        seen = state_.exchange(2, std::memory_order_acquire);
    }
}

CvxFormatTextLayout::CvxFormatTextLayout(const char16_t* text, int length, CVXTextFormat* format,
                                         marvane::CmvFont* font)
    : format_(format), font_(font) {
    if (!font_) throw marvane::CmvException("TextBlockLayout: no font.");
    // From here on a null text counts as empty, so text[0] below is read only when there is a
    // character.
    if (!text || length <= 0) length = 0;
    // 24 units still go to shortText_; 25 go to text_ and leave shortLength_ at -1, which is how
    // TextData() and TextLength() know where to look.
    if (length <= kShortText) {
        if (length > 0) std::copy_n(text, length, shortText_);
        shortLength_ = static_cast<int16_t>(length);
    } else {
        text_.assign(text, static_cast<size_t>(length));
    }
    plainText_.store(length > 0 && text[0] != u'[', std::memory_order_relaxed);
}

// Defined here because unique_ptr needs the complete TextBlockLayout to delete it, and the header
// only declares that class.
CvxFormatTextLayout::~CvxFormatTextLayout() = default;

// The caller holds the lock, as the first call creates block_ and drops the stored text. If
// building or measuring throws, block_ stays null and the text is still stored, so a later call
// tries again.
TextBlockLayout& CvxFormatTextLayout::block() {
    if (!block_) {
        // Unless a measurement is to be repeated (which may throw once the text is laid out),
        // the block takes the text, and gives it back if it throws.
        std::unique_ptr<TextBlockLayout> made;
        if (measuredWidth_ >= 0 || shortLength_ >= 0) {
            made = std::make_unique<TextBlockLayout>(TextData(), TextLength(), format_, font_);
            if (measuredWidth_ >= 0) made->Measure(measuredWidth_);
        } else {
            made = std::make_unique<TextBlockLayout>(text_, format_, font_);
        }
        block_ = std::move(made);
        // After this TextLength() gives 0, so code that reads the stored text must test block_
        // first, as MeasureForWidth and IsEmptyLocked do.
        DropText();
    }
    return *block_;
}

// Hands the whole layout object to a recorder if the surface has one, else draws the block under
// the lock. The line range counts only when `lines` is true.
void CvxFormatTextLayout::Paint(CvxGraphicsBase& g, const RECT& r, int firstLine, int endLine,
                                bool lines) {
    const int device = g.GetDeviceType();
    ItlTextLayoutRecorder* recorder = device == kDevicePageRecorder || device == kDeviceCellRecorder
                                          ? g.GetTextLayoutRecorder()
                                          : nullptr;
    // A font of its own (after shrink-to-fit) is the surface's font for the call only.
    struct FontScope {
        CvxGraphicsBase& g;
        marvane::CmvFont* saved;
        bool active;
        ~FontScope() {
            if (active) g.state().font = saved;
        }
    };
    if (recorder) {
        // A recorder reads nothing of the layout but its own font (see the class comment), and
        // asks the layout itself what else it needs: the lock is not held while it records.
        marvane::CmvFont* own = nullptr;
        if (ownFont_) {
            // The lock ends with this inner scope: a recorder may call members that take it, and a
            // second lock by the same thread would wait forever.
            std::lock_guard<TextLayoutLock> guard(mutex_);
            own = block().font();
        }
        FontScope scope{g, g.state().font, own != nullptr};
        if (own) g.state().font = own;
        if (lines)
            recorder->RecordTextLayoutLines(r, *this, firstLine, endLine);
        else
            recorder->RecordTextLayout(r, *this);
        return;
    }
    std::lock_guard<TextLayoutLock> guard(mutex_);
    // Declared after the guard, so the surface gets its font back before the lock is released,
    // also when drawing throws.
    FontScope scope{g, g.state().font, ownFont_ && block().font()};
    if (scope.active) g.state().font = block().font();
    if (lines)
        g.DrawTextLayoutLines(r, block(), firstLine, endLine);
    else
        g.DrawTextLayout(r, block());
}

void CvxFormatTextLayout::Draw(CvxGraphicsBase& g, const RECT& r) {
    Paint(g, r, 0, 0, false);
}

void CvxFormatTextLayout::DrawLines(CvxGraphicsBase& g, const RECT& r, int firstLine,
                                    int endLine) {
    Paint(g, r, firstLine, endLine, true);
}

// The callback runs with the lock held, so it must not call members of this layout that take it.
void CvxFormatTextLayout::ForEachRun(RunCallback callback, void* user) {
    std::lock_guard<TextLayoutLock> guard(mutex_);
    block().ForEachRun(callback, user);
}

// Asks the block which changes make the text fit: bit 1 is a new font size, bit 2 a new width
// ratio. A width of 25600 reaches the block as 100.0 pixels. The changes go into another font and
// a cloned format, because the borrowed ones may serve other boxes. Returns 0 when nothing was
// installed.
int CvxFormatTextLayout::ShrinkToFit(CVXReport* report, int32_t width, int32_t height) {
    std::lock_guard<TextLayoutLock> guard(mutex_);
    double size = 0, ratio = 0;
    const int flags = block().ShrinkToFit(width / 256.0, height / 256.0, size, ratio);
    if (flags == 0) return 0;
    marvane::CmvFont* font = nullptr;
    CVXTextFormat* format = nullptr;
    if (flags & 1) {
        marvane::CmvFontData data = *block().font();
        data.size = size;
        // Without a report the font comes from the cache of the current font; if that is null too,
        // the size change is dropped.
        marvane::FontCache* pool = report ? &report->GetFontPool() : block().font()->cache();
        font = pool ? pool->GetFont(data) : nullptr;
        // This flag makes Paint put the block's font on the surface for the call.
        if (font) ownFont_ = true;
    }
    if ((flags & 2) && ratio > 0 && ratio <= 10) {
        format = block().format()->Clone(report);
        if (format) format->SetFontWidthRatio(ratio);
    }
    if (!font && !format) return 0;
    block().SetFontAndFormat(font, format);
    return flags;
}

// Takes the size from the block if there is one, else from the thread's remembered sizes, else
// builds the block now. Only the remembered size leaves the text without a block.
void CvxFormatTextLayout::MeasureForWidth(int32_t width, int32_t& outWidth, int32_t& outHeight) {
    std::lock_guard<TextLayoutLock> guard(mutex_);
    // 2560 becomes 10.0 pixels; zero or less means a width so large that it hardly limits a line.
    const double w = width > 0 ? width / 256.0 : 1073741823.0;
    TextExtent e;
    if (block_) {
        e = block_->Measure(w);
    } else {
        const char16_t* text = TextData();
        const int length = TextLength();
        if (FindRememberedExtent(text, length, format_, font_, w, e)) {
            // Only the latest width is kept: after remembered answers for 100 and then 50 pixels,
            // block() repeats the one for 50.
            measuredWidth_ = w;
        } else {
            auto made = std::make_unique<TextBlockLayout>(text, length, format_, font_);
            e = made->Measure(w);
            // Has to come before DropText, because `text` may point into text_, whose storage is
            // freed there.
            RememberExtent(text, length, format_, font_, w, e);
            block_ = std::move(made);
            DropText();
        }
    }
    outWidth = PixelsTo256(e.width);
    outHeight = PixelsTo256(e.height);
}

// Reads the block's text, not the stored one, so a first call lays the text out and may throw. The
// copy stays valid after the lock is released.
std::u16string CvxFormatTextLayout::GetText() {
    std::lock_guard<TextLayoutLock> guard(mutex_);
    return std::u16string(block().text().data(), block().text().size());
}

std::u16string CvxFormatTextLayout::GetSubText(int firstLine, int endLine) {
    std::lock_guard<TextLayoutLock> guard(mutex_);
    return block().GetLinesText(firstLine, endLine);
}

bool CvxFormatTextLayout::IsEmpty() {
    if (plainText_.load(std::memory_order_relaxed)) return false;
    std::lock_guard<TextLayoutLock> guard(mutex_);
    return IsEmptyLocked();
}

bool CvxFormatTextLayout::IsEmptyLocked() {
    // Tested here as well, because the span-page item calls this method directly and not through
    // IsEmpty.
    if (plainText_.load(std::memory_order_relaxed)) return false;
    if (!block_) {
        // Only a colour markup at the start can leave nothing to lay out.
        if (TextLength() == 0) return true;
        if (TextData()[0] != u'[') return false;
    }
    return block().text().empty();
}

void CvxFormatTextLayout::ResetText(const char16_t* text, int length) {
    std::lock_guard<TextLayoutLock> guard(mutex_);
    // Cleared before the text changes, since IsEmpty reads it without the lock and the new text
    // may be empty. It stays false afterwards, which only means that IsEmpty takes the longer way.
    plainText_.store(false, std::memory_order_relaxed);
    if (block_) {
        block_->ResetText(text, length);
        return;
    }
    // A block made for the new text is what the reset gives; a text that cannot be laid out
    // throws and leaves the old one.
    block_ = std::make_unique<TextBlockLayout>(text, length, format_, font_);
    // Cleared only once the new block exists: if making it throws, the old text keeps the
    // measurement that belongs to it.
    measuredWidth_ = -1;
    DropText();
}

// Builds the block ahead of drawing if there is none yet. Taking the lock cannot throw, and the
// work that can sits inside the try.
void CvxFormatTextLayout::PrepareToDraw() noexcept {
    std::lock_guard<TextLayoutLock> guard(mutex_);
    try {
        TextBlockLayout& b = block();
        if (b.IsUsable() && b.layout()) {
            b.layout()->Prepare();
            NoteDrawAddresses({&b, b.text().data(), b.layout(), b.dispatcher(),
                               b.layout()->DrawData(), b.layout()->DrawDataEnd()});
        }
    } catch (...) {
        // Left to the drawing, which reports it.
    }
}

CVXTextFormat* CvxFormatTextLayout::GetTextFormat() {
    std::lock_guard<TextLayoutLock> guard(mutex_);
    // Before the block exists the given format is the current one, so nothing is laid out to
    // return it. Afterwards the block is asked, as ShrinkToFit may have given it a clone.
    return block_ || !format_ ? block().format() : format_;
}

namespace {
std::atomic<IvxHtmlLayoutMaker*> htmlLayoutMaker{nullptr};
}  // namespace

IvxHtmlLayoutMaker::~IvxHtmlLayoutMaker() = default;

void SetHtmlLayoutMaker(IvxHtmlLayoutMaker* maker) {
    // Pairs with the acquire in GetHtmlLayoutMaker, so a thread that sees the pointer also sees
    // the maker fully set up.
    htmlLayoutMaker.store(maker, std::memory_order_release);
}

IvxHtmlLayoutMaker* GetHtmlLayoutMaker() {
    return htmlLayoutMaker.load(std::memory_order_acquire);
}

std::unique_ptr<CvxTextLayoutBase> CreateTextLayout(const char16_t* text, int length,
                                                    CVXTextFormat* format,
                                                    marvane::CmvFont* font,
                                                    CvxHtmlOptions* options) {
    if (format && format->GetHtmlTags()) {
        if (IvxHtmlLayoutMaker* maker = GetHtmlLayoutMaker()) {
            // The maker's path does not pass through the CvxFormatTextLayout constructor, which
            // has its own check for a null font.
            if (!font) throw marvane::CmvException("TextBlockLayout: no font.");
            return maker->CreateHtmlLayout(text, length, format, font, options);
        }
        static std::atomic<bool> htmlNoted{false};
        // The exchange returns false to one thread only, so boxes laid out at the same time still
        // give a single message.
        if (!htmlNoted.exchange(true))
            marvane::GetLogWriter().WriteMessage(
                u"HTML text is not available; the text is laid out as plain text.");
    }
    return std::make_unique<CvxFormatTextLayout>(text, length, format, font);
}

marvane::CmvFont* ResolveTextBoxFont(CVXTextBox& box) {
    // GetEffectiveFont applies pending changes, then takes the own font or the parent's.
    return box.Font.GetEffectiveFont();
}

namespace {

std::unique_ptr<CvxTextLayoutBase> CreateBoxLayout(CVXTextBox& box, const char16_t* text,
                                                   int length) {
    CVXReport* report = box.GetOwnerReport();
    // The report itself is passed as the HTML options; a box without a report passes null, meaning
    // none.
    return CreateTextLayout(text, length, &box.TextFormat, ResolveTextBoxFont(box), report);
}

}  // namespace

CvxTextLayoutBase* CvxTextDrawAtomBase::CreateLayout(CVXTextBox& box, int key,
                                                     const char16_t* text, int length) {
    std::unique_ptr<CvxTextLayoutBase> layout = CreateBoxLayout(box, text, length);
    // SetLayout takes the holder count that keeps the layout alive from here on.
    SetLayout(layout.get(), key);
    // Let go only after SetLayout has returned: if that throws, the unique_ptr still deletes the
    // layout. The caller gets a borrowed pointer, good while the atom keeps the layout.
    return layout.release();
}

// ---- Draw atoms -------------------------------------------------------------------------------

void CvxTextDrawAtomOnce::ReleaseAll() {
    if (layout_) layout_->Release();
    layout_ = nullptr;
}

void CvxTextDrawAtomOnce::SetLayout(CvxTextLayoutBase* layout, int) {
    // Counted before the old layout is released, so that setting the layout already held cannot
    // drop its last count in between.
    if (layout) layout->AddHolder();
    ReleaseAll();
    layout_ = layout;
}

// With keys 1, 3 and 5 kept, 7 gives the end without a search and 4 gives the entry of 5, so
// callers must compare the key they get.
std::vector<CvxTextDrawAtomMulti::Kept>::iterator CvxTextDrawAtomMulti::Find(int key) {
    if (layouts_.empty() || layouts_.back().key < key) return layouts_.end();
    return std::lower_bound(layouts_.begin(), layouts_.end(), key,
                            [](const Kept& k, int value) { return k.key < value; });
}

CvxTextLayoutBase* CvxTextDrawAtomMulti::GetLayout(int key) {
    auto it = Find(key);
    return it == layouts_.end() || it->key != key ? nullptr : it->layout;
}

void CvxTextDrawAtomMulti::ReleaseLayout(int key) {
    auto it = Find(key);
    if (it == layouts_.end() || it->key != key) return;
    CvxTextLayoutBase* layout = it->layout;
    // Erased before the release, so the list does not hold a pointer to a layout that may be gone.
    layouts_.erase(it);
    if (layout) layout->Release();
}

void CvxTextDrawAtomMulti::ReleaseAll() {
    // The list is empty before the first release; it keeps its room for the next page's keys.
    std::vector<Kept> kept;
    kept.swap(layouts_);
    for (auto k = kept.rbegin(); k != kept.rend(); ++k)
        if (k->layout) k->layout->Release();
    kept.clear();
    // Swapped back only if the releases added no new entry, which the swap would lose.
    if (layouts_.empty()) layouts_.swap(kept);
}

void CvxTextDrawAtomMulti::SetLayout(CvxTextLayoutBase* layout, int key) {
    SetLayoutInOrder(layout, key);
}

// With keys 1, 3 and 5 kept, key 3 replaces its entry and key 4 goes in before 5, which keeps the
// order that Find's search relies on.
void CvxTextDrawAtomMulti::SetLayoutAmongKept(CvxTextLayoutBase* layout, int key) {
    auto it = Find(key);
    if (it != layouts_.end() && it->key == key) {
        if (layout) layout->AddHolder();
        CvxTextLayoutBase* old = it->layout;
        it->layout = layout;
        if (old) old->Release();
        return;
    }
    // Room first: a failed insertion leaves the layout without the holder count.
    it = layouts_.insert(it, Kept{key, nullptr});
    if (layout) layout->AddHolder();
    it->layout = layout;
}

// ---- Span-page items --------------------------------------------------------------------------

CvxSpanPageItemBase::CvxSpanPageItemBase(int key_, CvxTextLayoutBase* layout)
    : key(key_), layout_(layout) {
    if (layout_) layout_->AddHolder();
}

CvxSpanPageItemBase::~CvxSpanPageItemBase() {
    if (layout_) layout_->Release();
}

// Fills page after page with the lines that fit and notes the index after each page's last line:
// for 10 lines, ends of 3, 8 and 10 mean three pages. Expects a fresh item, because the ends are
// appended. Where it returns early, before the first fit, the page count stays as it was.
void CvxFormatTextSpanPageItem::Prepare(int32_t width, const int32_t space[3]) {
    auto* format = dynamic_cast<CvxFormatTextLayout*>(layout_);
    if (!format) return;
    std::lock_guard<TextLayoutLock> guard(format->mutex());
    // IsEmpty would take the lock that is already held here and never return.
    if (format->IsEmptyLocked()) return;
    TextBlockLayout& block = format->block();
    // The cast below is valid only for this kind of layout.
    if (block.layout()->GetKind() != kLayoutComplex || !block.IsUsable()) return;
    auto* complex = static_cast<CtlLayoutComplex*>(block.layout());
    complex->Layout(width / 256.0, 0);
    // A space of 12800, 2560 and 25600 gives 40.0 pixels on the first page and 100.0 on later
    // ones. Converting before subtracting avoids integer overflow.
    const double firstRoom = (static_cast<double>(space[0]) - space[1]) / 256.0;
    const double room = space[2] / 256.0;
    double used = 0;
    int end = complex->FitLines(0, firstRoom, used);
    // Kept even when it is 0, that is, when no line fits on the first page; the text then starts
    // on the next one.
    pageEnds_.push_back(end);
    usedHeight = PixelsTo256(used);
    // With a negative key only the first page's end is worked out.
    if (key < 0) return;
    const int count = complex->GetLineCount();
    while (pageEnds_.back() < count) {
        const int next = complex->FitLines(pageEnds_.back(), room, used);
        // Each further page must take at least one line, or the loop would not end.
        if (next <= pageEnds_.back())
            throw marvane::CvxException("The page space is too small to output cross page text.");
        usedHeight += PixelsTo256(used);
        pageEnds_.push_back(next);
    }
}

std::unique_ptr<CvxSpanPageItemBase> CreateTextSpanPageItem(CVXTextBox& box, int key,
                                                            const char16_t* text, int length) {
    std::unique_ptr<CvxTextLayoutBase> layout = CreateBoxLayout(box, text, length);
    // The item takes a holder count; until then the layout belongs to `layout`.
    std::unique_ptr<CvxSpanPageItemBase> item;
    if (layout->IsHtml()) {
        IvxHtmlLayoutMaker* maker = GetHtmlLayoutMaker();
        // An HTML layout comes from a maker, so null here means that the maker was removed in the
        // meantime.
        if (!maker) throw marvane::CmvException("HTML text is not available.");
        item = maker->CreateHtmlSpanPageItem(key, layout.get());
    } else {
        item = std::make_unique<CvxFormatTextSpanPageItem>(key, layout.get());
    }
    // Checked before the unique_ptr lets go, since an item without this layout would leave it with
    // no owner.
    if (!item || item->layout() != layout.get())
        throw marvane::CmvException("The span-page item does not hold its layout.");
    layout.release();  // the item's holder count keeps it now
    return item;
}

namespace {

// The object model measures text boxes through this: format-text layouts of the text engine.
// The layout borrows the format and the font and only reads them (shrinking works on copies).
class FormatTextMeasurer final : public IvxTextMeasurer {
public:
    std::unique_ptr<CvxTextLayoutBase> CreateFormatTextLayout(
        const char16_t* text, int32_t length, const CVXTextFormat& format,
        const marvane::CmvFont& font) override {
        // A format with HTML tags goes to the registered maker from here too, with null options.
        return CreateTextLayout(text, length, const_cast<CVXTextFormat*>(&format),
                                const_cast<marvane::CmvFont*>(&font));
    }
};

}  // namespace

void InstallTextMeasurer() {
    // Repeated calls install the same object, which lives until the program exits.
    static FormatTextMeasurer measurer;
    SetTextMeasurer(&measurer);
}

}  // namespace vexil
