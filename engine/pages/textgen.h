// Text and memo box generation: CpgTextBox (static, field, summary and system variable boxes)
// lays its display text out, grows or shrinks with it, lets a long text continue over pages
// (span pages) and shrinks the font of a fixed box to fit; CpgMemoBox adds FlowTo, handing the
// text it cannot hold to another memo box of the same cell.
//
// Memory stays bounded: a draw atom keeps the layouts of the keys still in use (a span atom
// drops a key's item when the control forgets its size; layouts are shared by holder count);
// a fixed-height box builds no layout in the measuring pass.
//
// Failure rules: a page body too small to hold the text's start (no room per page) throws
// CvxException with language text 26534; a FlowTo chain that comes back to a memo box already
// in it ends there. Shaping failures pass through.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/pages/controlgen.h"
#include "render/graphics/boxlayout.h"
#include "render/text/measurecache.h"

namespace vexil {

class CVXTextBox;
class CpgTextBox;

// The part of a text that a box that cannot grow may show, for its content box of `width` by
// `height` (1/256 pixel, either orientation) in a font of `fontPixels` drawn at `widthRatio`:
// a text the box could show whole comes back whole. Of a longer one, the paragraphs past the
// most lines the box can hold are dropped, and what is left is cut to what those lines can
// show: wrapped text keeps its start, a paragraph on one line keeps its start, its middle and
// its end (what left, centred and right alignment show of it). The bound is generous: a
// character counts as at least a twentieth of the font size wide and a line as at least a
// quarter of it high, so the box shows what it shows of the whole text. A pair of surrogates
// is never cut in two.
std::u16string TextShownInFixedBox(std::u16string text, int32_t width, int32_t height,
                                   double fontPixels, double widthRatio, bool wrap);
// A text of at most this many units comes back from TextShownInFixedBox whole, whatever the
// box and font: a line holds 64 characters more than the box's extent gives, and a box two
// lines more.
inline constexpr size_t kTextShownWholeInAnyBox = 64 * 2;

// The draw atom of a text that may span pages: one span item per record key.
class CvxTextDrawAtomSpanPage : public CvxTextDrawAtomBase {
public:
    explicit CvxTextDrawAtomSpanPage(CpgTextBox& owner) : owner_(owner) {}
    ~CvxTextDrawAtomSpanPage() override;

    CvxTextLayoutBase* GetLayout(int key) override;
    void ReleaseLayout(int key) override { ForgetKey(key); }
    void ReleaseAll() override { ClearItems(); }
    void SetLayout(CvxTextLayoutBase*, int) override {}

    // The item of a key (null when none); CreateItem lays the text out and distributes its
    // lines over the pages the box reaches (skipped pages, first-page room, full pages).
    struct Item {
        std::unique_ptr<CvxSpanPageItemBase> item;
        int32_t skippedPages = 0;
        int32_t totalHeight = 0;
    };
    Item* GetItem(int64_t key);
    Item& CreateItem(int64_t key, const std::u16string& text);
    void ForgetKey(int64_t key);
    void ClearItems();
    size_t ItemCount() const { return items_.size(); }

private:
    CpgTextBox& owner_;
    std::unordered_map<int64_t, Item> items_;
};

class CpgTextBox : public CpgControl {
public:
    CpgTextBox(CpgCellRoot& cell, CVXControl& control);
    ~CpgTextBox() override;

    void Prepare() override;
    void ForgetCachedSize() override;
    bool CanSpanPages() const override { return spanFlag; }
    int32_t CheckFitOnPage(int32_t& offset) override;
    void DrawContent() override;
    CpgSize MeasureContent() override;
    int32_t GetCellExportMode() const override { return 0; }

    // The layout of the current key, built from the display text when missing.
    CvxTextLayoutBase* GetTextLayout();
    CVXTextBox& textBox() const { return *textBox_; }
    // The span atom (null unless the text spans pages).
    CvxTextDrawAtomSpanPage* SpanAtom() const;
    // Creates the span item of `key` from the display text of the key's record.
    CvxTextDrawAtomSpanPage::Item& CreateSpanItem(int64_t key);
    bool HasDrawAtom() const { return drawAtom_ != nullptr; }
    // How many layouts the atom keeps (span items not counted).
    size_t KeptLayoutCount() const { return atomLayouts_; }

    // The text may continue over pages.
    bool spanFlag = false;
    // The box shows its whole text wherever it is drawn: the text kept per record key to
    // continue over pages is dropped, and none is made again.
    void DropPageSpan();

protected:
    // The height that the frame (paddings, borders, shadow) takes, in length units.
    int32_t FrameInsetsHeight() const;
    // Draws `text` (or the layout of the current key when null) in the content rectangle.
    void DrawTextInContent(const std::u16string* text);

    std::unique_ptr<CvxTextDrawAtomBase> drawAtom_;
    int64_t lastOutputKey_ = 0;
    // How many layouts the atom keeps, all made or taken on the page `atomPage_` of the pass
    // (counted as they are set, not listed: the atom itself knows their keys).
    size_t atomLayouts_ = 0;
    int64_t atomPage_ = -1;
    // A keyed atom (one layout per record key, not a span atom) holds none for a key above the
    // highest it was given since it was last emptied: rows come in key order, so the next row's
    // key is not looked for.
    bool atomKeyed_ = false;
    int atomTopKey_ = INT32_MIN;

private:
    CvxTextDrawAtomBase& EnsureAtom() { return drawAtom_ ? *drawAtom_ : MakeAtom(); }
    CvxTextDrawAtomBase& MakeAtom();
    // The template box (a text box, whatever the control's kind says of it, for the life of
    // the control: read once, not asked at every text).
    CVXTextBox* const textBox_;
    // A layout made earlier for an equal text in an equal box (see recentLayouts_), or null:
    // one whose signature is the text's layout signature; `hash` is the hash of text and font.
    // Asked for most rows of a fixed cell: inline in GetTextLayout (its only caller).
    [[gnu::always_inline]] inline CvxTextLayoutBase* FindRecentLayout(
        uint64_t hash, const std::u16string& text, const CVXTextFormat& format,
        marvane::CmvFont* font);
    // Keeps `layout` with the signature held in recentSignature_ (which takes another buffer).
    void KeepRecentLayout(uint64_t hash, marvane::CmvFont* font, CvxTextLayoutBase& layout);
    void ReleaseRecentLayouts();

    // The last layouts made for a fixed box (no grow, shrink, fit or pending display text):
    // rows that show an equal text with an equal font, format and box size draw the same
    // layout (held by holder count), so it is laid out once. A table of sets of a few layouts
    // each, chosen by the hash of text and font, the oldest of a set replaced: a column of a
    // few hundred distinct values (dates, amounts) is served, and memory does not grow with
    // the report. The table is made at the first layout kept.
    struct RecentLayout {
        std::string signature;
        // While it holds, only the text of the signature is compared.
        TextLayoutStamp stamp;
        marvane::CmvFont* font = nullptr;
        int32_t width = 0, height = 0;
        CvxTextLayoutBase* layout = nullptr;
    };
    static constexpr size_t kRecentSets = 64;  // a power of two
    static constexpr size_t kRecentWays = 4;
    // The hashes of a set's ways share the set's first cache line: a lookup reads the way
    // whose hash is the text's, and no other.
    struct alignas(64) RecentSet {
        uint64_t hashes[kRecentWays] = {};
        size_t next = 0;  // the way the next layout kept replaces
        RecentLayout ways[kRecentWays];
    };
    RecentSet& RecentSetOf(uint64_t hash) const;
    // Whether the text about to be laid out is looked for among the recent layouts (and its
    // layout kept): a box whose texts are seldom equal (amounts, numbers) pays for signatures
    // it never meets again, so after a round of kRecentRound lookups with fewer than
    // kRecentRoundHits hits it looks for none for the next kRecentPause texts, then tries a
    // round again. NoteRecentLookup counts a lookup and its outcome.
    bool RecentLookupDue();
    void NoteRecentLookup(bool hit);
    static constexpr uint32_t kRecentRound = 256, kRecentRoundHits = 8, kRecentPause = 2048;
    uint32_t recentLookups_ = 0, recentHits_ = 0, recentPause_ = 0;
    std::unique_ptr<RecentSet[]> recentLayouts_;
    // The signature of the text being laid out (its buffer reused from text to text).
    std::string recentSignature_;
    // The stamp of recentSignature_, taken as it was made.
    TextLayoutStamp recentStamp_;
    // The display text GetTextLayout reads (its buffer reused from text to text).
    std::u16string displayText_;
};

class CpgMemoBox : public CpgTextBox {
public:
    using CpgTextBox::CpgTextBox;

    // The text box preparation, then the FlowTo binding.
    void Prepare() override;
    void DrawContent() override;
    // A flow target shows only while its source draws it.
    bool IsShownInPass() const override;

    CpgMemoBox* flowTarget = nullptr;
    CpgMemoBox* flowSource = nullptr;

private:
    // Whether the text fits this box and then the target: the characters fitting each.
    bool FitsChain(const std::u16string& text);
    // Shrink-to-fit over the chain; true when the flow state holds a fitted size.
    bool ComputeFlowFit(const std::u16string& text);
};

}  // namespace vexil
