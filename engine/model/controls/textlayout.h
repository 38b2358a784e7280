// The box text layout interface: the laid-out text of a text box (plain, formatted or HTML
// text) as the page generator, the viewers and the Graphics object keep and draw it. Layouts
// are shared by a holder count: draw atoms, span-page items and recorded pages each hold one
// (AddHolder); Release drops one and deletes the layout with the last. A layout nobody holds
// yet is deleted by its maker. Lengths are integers in 1/256 pixel.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

namespace vexil {

class CvxGraphicsBase;
class CVXReport;
class CVXTextFormat;
class TextBlockLayout;
class CtlLineRun;
struct RECT;
struct VXSize;

class CvxTextLayoutBase;

// Takes the layouts whose last holder is gone on a thread, to delete them on another one.
class IvxLayoutReaper {
public:
    // Takes the `count` layouts to delete later; never fails (deletes them at once if it must).
    virtual void BuryAll(CvxTextLayoutBase* const* layouts, size_t count) noexcept = 0;

protected:
    ~IvxLayoutReaper() = default;
};

// Sets the calling thread's reaper (null: layouts are deleted with their last holder, the
// default) and returns the one set before. Only layouts that may be deleted on any thread go
// to it.
IvxLayoutReaper* SetThreadLayoutReaper(IvxLayoutReaper* reaper);

class CvxTextLayoutBase {
public:
    using RunCallback = void (*)(void* user, TextBlockLayout& layout, const CtlLineRun* run);

    CvxTextLayoutBase() = default;
    virtual ~CvxTextLayoutBase();
    CvxTextLayoutBase(const CvxTextLayoutBase&) = delete;
    CvxTextLayoutBase& operator=(const CvxTextLayoutBase&) = delete;

    virtual void Draw(CvxGraphicsBase& g, const RECT& r) = 0;
    virtual void DrawLines(CvxGraphicsBase& g, const RECT& r, int firstLine, int endLine) = 0;
    virtual void ForEachRun(RunCallback callback, void* user) = 0;
    // Shrinks the font (and the width ratio) so that the text fits the box; nonzero when
    // something changed. The report supplies the font pool and owns the new format.
    virtual int ShrinkToFit(CVXReport* report, int32_t width, int32_t height) = 0;
    // Lays out at `width` (0 or less: unlimited) and gives the laid-out size.
    virtual void MeasureForWidth(int32_t width, int32_t& outWidth, int32_t& outHeight) = 0;
    virtual std::u16string GetText() = 0;
    virtual std::u16string GetSubText(int firstLine, int endLine) = 0;
    virtual bool IsEmpty() = 0;
    virtual bool IsHtml() = 0;
    virtual void ResetText(const char16_t* text, int length) = 0;
    virtual CVXTextFormat* GetTextFormat() = 0;
    // An HTML text laid out as plain text (it passed a bound or could not be laid out).
    virtual bool IsPlainFallback() { return false; }
    // Such a text in a box that cannot grow: the part of the text the box can show, which is
    // all its plain layout lays out from now on (called before it is drawn or measured).
    virtual void CutPlainFallback(const std::u16string& shown) {}

    // The object model's view of a layout, in drawing coordinates: the text replaced, the size
    // laid out in a width (0 or less: one unbroken line), and the text fitted to a box.
    void SetText(const char16_t* text, int32_t length) { ResetText(text, length); }
    void CalcSizeForWidth(VXSize& size, int32_t width);
    // Lays the text out in the width; the height is the box's, which a layout that wraps by
    // height may use.
    virtual void LayoutInRect(int32_t width, int32_t height);
    // Does now what its first drawing would do without knowing the box (making and shaping the
    // text where the box does not change that), so that drawing it elsewhere only draws. A text
    // that cannot be laid out fails when it is drawn, as without this. Nothing by default.
    virtual void PrepareToDraw() noexcept {}
    // Where the memory lies that drawing the prepared layout reads (null: not known), noted by
    // the thread that prepared it, so that a thread about to draw it has it fetched first; the
    // addresses are only ever prefetched, so one gone stale costs nothing. One not known is
    // noted as the layout's own address, which drawing reads anyway, so that the fetch needs no
    // test: only a layout never prepared has null ones, which a prefetch ignores.
    static constexpr int kDrawAddressCount = 6;
    void NoteDrawAddresses(const void* const (&addresses)[kDrawAddressCount]) {
        for (int i = 0; i < kDrawAddressCount; ++i)
            drawAddresses_[i].store(addresses[i] ? addresses[i] : this, std::memory_order_relaxed);
    }
    void PrefetchDrawData() const {
        for (const std::atomic<const void*>& a : drawAddresses_)
            __builtin_prefetch(a.load(std::memory_order_relaxed));
    }

    void AddHolder() { ++owned_.holders; }
    // Drops one holder; deletes the layout when none is left (or hands it to the thread's
    // reaper).
    void Release() {
        if (--owned_.holders <= 0) Dispose();
    }
    // Release in two steps, for a caller that gives many holders back at once: drops one holder
    // and tells whether it was the last, and then the layouts whose last holder went are
    // disposed of together (DisposeAll), as Release disposes of one.
    bool DropHolder() { return --owned_.holders <= 0; }
    static void DisposeAll(CvxTextLayoutBase* const* layouts, size_t count) noexcept;
    // Whether the layout may be deleted on another thread than the one that made it: it frees
    // only what it owns. No by default.
    virtual bool DeletableOnAnyThread() const { return false; }
    int HolderCount() const { return owned_.holders; }
    // Asks the processor to fetch the holder count and the kept slot for writing, ahead of a
    // Release; changes nothing.
    void PrefetchHolderCount() const { __builtin_prefetch(&owned_, 1); }

    // Where one table of kept layouts (the recorded pages' resource tables) has its entry for
    // the layout, so that the table finds it without a search; other tables search. Kept, like
    // the holder count, by the thread that records the pages.
    struct KeptSlot {
        const void* table = nullptr;
        int32_t index = -1;
    };
    KeptSlot& keptSlot() { return owned_.keptSlot; }
    const KeptSlot& keptSlot() const { return owned_.keptSlot; }

private:
    void Dispose();
    // On the line of the object's class, which drawing reads first.
    std::atomic<const void*> drawAddresses_[kDrawAddressCount] = {};
    // The holder count and the kept slot change at every use the recording thread takes or
    // gives back, while other threads read the layout to draw it: on a cache line of their own
    // they stay with that thread instead of moving between the cores at every count.
    struct alignas(64) Owned {
        int holders = 0;
        KeptSlot keptSlot;
    };
    Owned owned_;
};

}  // namespace vexil
