// Box text layouts: the laid-out text of a text box (CvxFormatTextLayout over one
// TextBlockLayout), the draw atoms that keep them for the page generator, and the span-page
// items that split a text continued across pages into parts. Lengths handed in and out are
// integers in 1/256 pixel.
//
// HTML text is laid out by the registered HTML layout maker; until one is registered it is laid
// out as format text, and the first such box writes one log message "HTML text is not available;
// the text is laid out as plain text.".
//
// Failure rules: Prepare raises CvxException "The page space is too small to output cross page
// text." when a full page cannot hold one line (the page ends found so far stay); shaping
// failures pass through; CreateTextLayout throws CmvException for a null font (also when a text
// box resolves to none).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/blockpool.h"
#include "engine/model/controls/textlayout.h"
#include "render/graphics/geometry.h"

namespace marvane {
class CmvFont;
}

namespace vexil {

class CvxGraphicsBase;
class CvxHtmlOptions;

// The lock of one format-text layout: almost always free when taken (the generating thread and
// the threads that prepare and play pages meet in a layout only now and then), so taking and
// leaving it free are one atomic operation each, inline; a thread that finds it held sleeps on
// it. Not recursive.
class TextLayoutLock {
public:
    void lock() noexcept {
        uint32_t free = 0;
        if (!state_.compare_exchange_strong(free, 1, std::memory_order_acquire,
                                            std::memory_order_relaxed))
            LockHeld(free);
    }
    void unlock() noexcept {
        if (state_.exchange(0, std::memory_order_release) == 2) state_.notify_one();
    }

private:
    void LockHeld(uint32_t seen) noexcept;
    // 0 free, 1 held, 2 held with a thread (maybe) asleep on it.
    std::atomic<uint32_t> state_{0};
};

class CVXTextBox;
class TextBlockLayout;

// What page and cell recorders (device types 0 and 1) implement to record whole text layouts.
class ItlTextLayoutRecorder {
public:
    virtual ~ItlTextLayoutRecorder();
    virtual void RecordTextLayout(const RECT& r, CvxTextLayoutBase& layout) = 0;
    virtual void RecordTextLayoutLines(const RECT& r, CvxTextLayoutBase& layout, int firstLine,
                                       int endLine) = 0;
};

// The TextBlockLayout is made on first use: a layout that is only measured, with a size the
// thread remembers for its text, font, format and width (render/text/measurecache.h), never lays
// its text out. A text that cannot be laid out throws on that first use.
// A page that holds the layout may be played on another thread while the generating thread
// measures or records the same layout: every member takes the layout's lock (which is not
// recursive: no member calls another while it holds it), and so must a caller that works on
// block() directly. Recording a layout (on the generating thread, which
// alone changes its text and font) and asking whether a text without markup is empty take none.
// The layout and its text block are blocks of the export's pool (core/blockpool.h).
class CvxFormatTextLayout : public CvxTextLayoutBase, public marvane::PoolAllocated {
public:
    // `format` and `font` are borrowed; a null font throws CmvException.
    CvxFormatTextLayout(const char16_t* text, int length, CVXTextFormat* format,
                        marvane::CmvFont* font);
    ~CvxFormatTextLayout() override;

    void Draw(CvxGraphicsBase& g, const RECT& r) override;
    void DrawLines(CvxGraphicsBase& g, const RECT& r, int firstLine, int endLine) override;
    void ForEachRun(RunCallback callback, void* user) override;
    int ShrinkToFit(CVXReport* report, int32_t width, int32_t height) override;
    void MeasureForWidth(int32_t width, int32_t& outWidth, int32_t& outHeight) override;
    std::u16string GetText() override;
    std::u16string GetSubText(int firstLine, int endLine) override;
    bool IsEmpty() override;
    bool IsHtml() override { return false; }
    void ResetText(const char16_t* text, int length) override;
    CVXTextFormat* GetTextFormat() override;
    void PrepareToDraw() noexcept override;
    // The layout owns its text block and borrows its format and font.
    bool DeletableOnAnyThread() const override { return true; }

    // The text block layout, made on first use (see the class comment).
    TextBlockLayout& block();
    TextLayoutLock& mutex() { return mutex_; }
    bool ownFont() const { return ownFont_; }

private:
    void Paint(CvxGraphicsBase& g, const RECT& r, int firstLine, int endLine, bool lines);
    bool IsEmptyLocked();
    friend class CvxFormatTextSpanPageItem;
    // Until the block is made: the text as given (a text of up to kShortText units in
    // shortText_, a longer one in text_, so that a typical cell text costs no allocation of its
    // own), the format and the font.
    const char16_t* TextData() const { return shortLength_ >= 0 ? shortText_ : text_.data(); }
    int TextLength() const {
        return shortLength_ >= 0 ? shortLength_ : static_cast<int>(text_.size());
    }
    // Drops the text (the block holds it now).
    void DropText() {
        shortLength_ = -1;
        marvane::PoolU16String().swap(text_);
    }
    static constexpr int kShortText = 24;
    marvane::PoolU16String text_;
    CVXTextFormat* format_;
    marvane::CmvFont* font_;
    // A measurement answered from the thread's remembered sizes before the block was made; the
    // block repeats it when it is made, so that it is in the state the measurement leaves.
    double measuredWidth_ = -1;
    std::unique_ptr<TextBlockLayout> block_;
    bool ownFont_ = false;
    // The text is not empty and starts with no markup, so it lays out to something (cleared by
    // a reset of the text).
    std::atomic<bool> plainText_{false};
    // The length of the text in shortText_, or -1 when the text is in text_.
    int16_t shortLength_ = -1;
    TextLayoutLock mutex_;
    char16_t shortText_[kShortText];
};

class CvxSpanPageItemBase;

// What the HTML text module registers at start-up to lay out the text of boxes whose format has
// HtmlTags: a layout of the text, and a span-page item over such a layout (taking a holder
// count of it).
class IvxHtmlLayoutMaker {
public:
    virtual ~IvxHtmlLayoutMaker();
    virtual std::unique_ptr<CvxTextLayoutBase> CreateHtmlLayout(const char16_t* text, int length,
                                                                CVXTextFormat* format,
                                                                marvane::CmvFont* font,
                                                                CvxHtmlOptions* options) = 0;
    virtual std::unique_ptr<CvxSpanPageItemBase> CreateHtmlSpanPageItem(
        int key, CvxTextLayoutBase* layout) = 0;
};

// Registers the process-wide HTML layout maker (owned by the caller, alive until replaced);
// null removes it. Set at start-up, read afterwards by any thread.
void SetHtmlLayoutMaker(IvxHtmlLayoutMaker* maker);
IvxHtmlLayoutMaker* GetHtmlLayoutMaker();

// The layout of a box text: an HTML layout from the registered maker when the format has
// HtmlTags, else (and while no maker is registered, see the header comment) a format-text
// layout. `options` are the report's HTML options (null: none).
std::unique_ptr<CvxTextLayoutBase> CreateTextLayout(const char16_t* text, int length,
                                                    CVXTextFormat* format,
                                                    marvane::CmvFont* font,
                                                    CvxHtmlOptions* options = nullptr);

// The font a text box's text is laid out in: its own font after pending changes, else the
// effective font of its parent.
marvane::CmvFont* ResolveTextBoxFont(CVXTextBox& box);

// Installs the format-text layouts as the object model's text measurer (drawing environment
// start-up; the shutdown removes it).
void InstallTextMeasurer();

// Draw atoms hold one holder count of each layout they keep.
class CvxTextDrawAtomBase {
public:
    virtual ~CvxTextDrawAtomBase();
    virtual CvxTextLayoutBase* GetLayout(int key) = 0;
    // Lays out `text` for the box (its format, its resolved font, its report's HTML options)
    // and keeps the layout as SetLayout does; returns it.
    CvxTextLayoutBase* CreateLayout(CVXTextBox& box, int key, const char16_t* text, int length);
    virtual void ReleaseLayout(int key) = 0;
    virtual void ReleaseAll() = 0;
    // Keeps `layout` (taking a holder count) in place of the one held so far.
    virtual void SetLayout(CvxTextLayoutBase* layout, int key) = 0;
};

class CvxTextDrawAtomOnce : public CvxTextDrawAtomBase {
public:
    ~CvxTextDrawAtomOnce() override { ReleaseAll(); }
    CvxTextLayoutBase* GetLayout(int) override { return layout_; }
    void ReleaseLayout(int) override { ReleaseAll(); }
    void ReleaseAll() override;
    void SetLayout(CvxTextLayoutBase* layout, int key) override;

private:
    CvxTextLayoutBase* layout_ = nullptr;
};

class CvxTextDrawAtomMulti : public CvxTextDrawAtomBase {
public:
    ~CvxTextDrawAtomMulti() override { ReleaseAll(); }
    CvxTextLayoutBase* GetLayout(int key) override;
    void ReleaseLayout(int key) override;
    void ReleaseAll() override;
    void SetLayout(CvxTextLayoutBase* layout, int key) override;
    // SetLayout, inline for a key after every key kept (rows come in key order: the next
    // row's, the commonest).
    [[gnu::always_inline]] void SetLayoutInOrder(CvxTextLayoutBase* layout, int key) {
        if (!layouts_.empty() && layouts_.back().key >= key) {
            SetLayoutAmongKept(layout, key);
            return;
        }
        // Room first: a failed insertion leaves the layout without the holder count.
        layouts_.push_back(Kept{key, nullptr});
        if (layout) layout->AddHolder();
        layouts_.back().layout = layout;
    }

private:
    // SetLayout of a key at or before the last one kept.
    void SetLayoutAmongKept(CvxTextLayoutBase* layout, int key);
    struct Kept {
        int key;
        CvxTextLayoutBase* layout;
    };
    // The entry of `key`, or where it would go: kept in key order (rows come in order, so a new
    // key is mostly appended and a page's keys released from the last are taken off the end).
    std::vector<Kept>::iterator Find(int key);
    std::vector<Kept> layouts_;
};

class CvxSpanPageItemBase {
public:
    // Takes a holder count of `layout`.
    CvxSpanPageItemBase(int key, CvxTextLayoutBase* layout);
    virtual ~CvxSpanPageItemBase();
    CvxSpanPageItemBase(const CvxSpanPageItemBase&) = delete;
    CvxSpanPageItemBase& operator=(const CvxSpanPageItemBase&) = delete;

    int GetPageCount() const { return static_cast<int>(pageEnds_.size()); }
    int GetPageEnd(int index) const { return pageEnds_.at(static_cast<size_t>(index)); }
    // width: 1/256 pixel; space: the first page's room is space[0] - space[1], every further
    // page's room is space[2].
    virtual void Prepare(int32_t width, const int32_t space[3]) = 0;

    int key = 0;
    int pageCounter = 0;
    int64_t usedHeight = 0;
    CvxTextLayoutBase* layout() const { return layout_; }
    const std::vector<int>& pageEnds() const { return pageEnds_; }

protected:
    CvxTextLayoutBase* layout_;
    std::vector<int> pageEnds_;
};

class CvxFormatTextSpanPageItem : public CvxSpanPageItemBase {
public:
    using CvxSpanPageItemBase::CvxSpanPageItemBase;
    void Prepare(int32_t width, const int32_t space[3]) override;
};

// A span-page item for the box's text: over an HTML layout the registered maker's item, else a
// format-text item; its layout is made as CvxTextDrawAtomBase::CreateLayout makes one.
std::unique_ptr<CvxSpanPageItemBase> CreateTextSpanPageItem(CVXTextBox& box, int key,
                                                            const char16_t* text, int length);

}  // namespace vexil
