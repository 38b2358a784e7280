// Text and memo box generation: span flag, layouts per key, span items over pages, drawing
// pieces of a continued text, FlowTo and shrink-to-fit over a flow chain.
#include "engine/pages/textgen.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

#include "core/exceptions.h"
#include "core/fonts.h"
#include "core/strings.h"
#include "engine/model/controls/controltypes.h"
#include "engine/model/values/enums.h"
#include "engine/model/report/report.h"
#include "engine/pages/metagraphics.h"
#include "engine/pages/pageengine.h"
#include "engine/pages/pagemath.h"
#include "engine/pages/pagetexts.h"
#include "render/bridge/modelgraphics.h"
#include "render/html/htmllayout.h"
#include "render/text/measure.h"
#include "render/text/measurecache.h"

namespace vexil {

namespace {
constexpr int32_t kSpanOnTop = 1, kSpanDisable = 3;
// The most room (UTF-16 units) a text box keeps in its display-text buffer between texts.
constexpr size_t kKeptDisplayTextRoom = 1024;
constexpr int32_t kAlignTop = 0x10, kAlignMiddle = 0x20, kVerticalMask = 0x70;
// Top and bottom frame of a box (paddings, drawn border sides, shadow) in length units.
int32_t VerticalInsets(const CVXControl& c) {
    const CVXBorder& b = c.Border;
    double v = c.PaddingTop + c.PaddingBottom;
    for (const int32_t side : {CVXBorder::kSideTop, CVXBorder::kSideBottom}) {
        if (b.Styles & side) v += b.Pen.Width;
        if (b.InnerStyles & side) v += b.InnerIndent + b.InnerPen.Width;
    }
    if (b.Shadow) v += b.ShadowWidth;
    return static_cast<int32_t>(v * 256 + 0.5);
}
}  // namespace

// ---- Span atom ----------------------------------------------------------------------------------

CvxTextDrawAtomSpanPage::~CvxTextDrawAtomSpanPage() = default;

CvxTextLayoutBase* CvxTextDrawAtomSpanPage::GetLayout(int key) {
    Item* item = GetItem(key);
    return item && item->item ? item->item->layout() : nullptr;
}

CvxTextDrawAtomSpanPage::Item* CvxTextDrawAtomSpanPage::GetItem(int64_t key) {
    const auto it = items_.find(key);
    return it == items_.end() ? nullptr : &it->second;
}

void CvxTextDrawAtomSpanPage::ForgetKey(int64_t key) {
    items_.erase(key);
}

void CvxTextDrawAtomSpanPage::ClearItems() {
    items_.clear();
}

CvxTextDrawAtomSpanPage::Item& CvxTextDrawAtomSpanPage::CreateItem(int64_t key,
                                                                  const std::u16string& text) {
    CpgTextBox& box = owner_;
    CVXTextBox& templ = box.textBox();
    Item fresh;
    fresh.item = CreateTextSpanPageItem(templ, static_cast<int>(std::clamp<int64_t>(
                                                   key, INT32_MIN, INT32_MAX)),
                                        text.c_str(), static_cast<int>(text.size()));
    CpgSection* section = box.section();
    CvxPageEngineImpl& engine = box.engine();
    const int64_t full = int64_t{engine.GetPrintableHeight()} -
                         (section ? int64_t{section->GetTopReserve()} + section->GetBottomReserve()
                                  : 0);
    const int32_t insets = VerticalInsets(templ);
    // A page body that holds no line would never place the text.
    if (full <= 0 || full - insets <= 0) throw marvane::CvxException(kTextPageTooSmall);
    int64_t first = section ? section->GetRoom() : engine.GetRemainingPageHeight();
    int64_t y = box.rect.top;
    if (y >= first) {
        // The text starts on a later page; whole pages are skipped.
        fresh.skippedPages = 1;
        y -= first;
        first = full;
        const int64_t step = full + int64_t{templ.PaddingTop} * 256;
        fresh.skippedPages += static_cast<int32_t>(y / step);
        y %= step;
        if (y >= full) {
            y -= step;
            ++fresh.skippedPages;
        }
    }
    int32_t space[3] = {static_cast<int32_t>(std::clamp<int64_t>(first - insets, 0, INT32_MAX)),
                        static_cast<int32_t>(std::max<int64_t>(y, 0)),
                        static_cast<int32_t>(std::min<int64_t>(full - insets, INT32_MAX))};
    const int32_t w = templ.SubtractFrameWidth(box.rect.right - box.rect.left);
    fresh.item->Prepare(std::max(w, 1), space);
    const int64_t total = fresh.item->usedHeight +
                          int64_t{insets} * std::max(1, fresh.item->GetPageCount());
    fresh.totalHeight = static_cast<int32_t>(std::min<int64_t>(total, INT32_MAX));
    Item& stored = items_[key];
    stored = std::move(fresh);
    return stored;
}

// ---- Text box -----------------------------------------------------------------------------------

CpgTextBox::CpgTextBox(CpgCellRoot& cell, CVXControl& control)
    : CpgControl(cell, control), textBox_(control.AsTextBox()) {}

CpgTextBox::~CpgTextBox() {
    ReleaseRecentLayouts();
}

CpgTextBox::RecentSet& CpgTextBox::RecentSetOf(uint64_t hash) const {
    return recentLayouts_[(hash ^ (hash >> 32)) & (kRecentSets - 1)];
}

inline CvxTextLayoutBase* CpgTextBox::FindRecentLayout(uint64_t hash, const std::u16string& text,
                                                       const CVXTextFormat& format,
                                                       marvane::CmvFont* font) {
    if (!recentLayouts_) return nullptr;
    const int32_t w = rect.right - rect.left, h = rect.bottom - rect.top;
    RecentSet& set = RecentSetOf(hash);
    const int length = static_cast<int>(text.size());
    for (size_t way = 0; way < kRecentWays; ++way) {
        if (set.hashes[way] != hash) continue;
        RecentLayout& r = set.ways[way];
        if (!r.layout || r.font != font || r.width != w || r.height != h) continue;
        // Format, font and text options unchanged since the signature was made: its numbers are
        // those of now, and the text decides.
        if (r.stamp.Holds(format, *font)) {
            if (IsTextOfLayoutSignature(r.signature, text.c_str(), length, *font)) return r.layout;
            continue;
        }
        if (IsTextLayoutSignature(r.signature, text.c_str(), length, &format, font)) {
            // The signature is that of now: the next comparison may take the short way.
            r.stamp = TextLayoutStamp::Take(format, *font);
            return r.layout;
        }
    }
    return nullptr;
}

void CpgTextBox::KeepRecentLayout(uint64_t hash, marvane::CmvFont* font,
                                  CvxTextLayoutBase& layout) {
    if (!recentLayouts_) recentLayouts_ = std::make_unique<RecentSet[]>(kRecentSets);
    RecentSet& set = RecentSetOf(hash);
    const size_t way = set.next;
    RecentLayout& r = set.ways[way];
    set.next = (way + 1) % kRecentWays;
    layout.AddHolder();
    if (r.layout) r.layout->Release();
    // The replaced signature's buffer is the next text's.
    r.signature.swap(recentSignature_);
    r.stamp = recentStamp_;
    set.hashes[way] = hash;
    r.font = font;
    r.width = rect.right - rect.left;
    r.height = rect.bottom - rect.top;
    r.layout = &layout;
}

bool CpgTextBox::RecentLookupDue() {
    if (recentPause_ == 0) return true;
    --recentPause_;
    return false;
}

void CpgTextBox::NoteRecentLookup(bool hit) {
    if (hit) ++recentHits_;
    if (++recentLookups_ < kRecentRound) return;
    if (recentHits_ < kRecentRoundHits) recentPause_ = kRecentPause;
    recentLookups_ = recentHits_ = 0;
}

void CpgTextBox::ReleaseRecentLayouts() {
    if (!recentLayouts_) return;
    for (size_t i = 0; i < kRecentSets; ++i) {
        RecentSet& set = recentLayouts_[i];
        for (size_t way = 0; way < kRecentWays; ++way) {
            RecentLayout& r = set.ways[way];
            if (r.layout) r.layout->Release();
            r = RecentLayout{};
            set.hashes[way] = 0;
        }
    }
}

namespace {

// The hash of a text that picks its set of recent layouts: four units at a time (the last four
// read whole, overlapping the word before them), then mixed so that every unit reaches the low
// bits the set is chosen by. Only the choice of set hangs on it (a layout is taken only for an
// equal signature).
uint64_t RecentTextHash(const std::u16string& text) {
    constexpr uint64_t kMul = 0x9E3779B97F4A7C15ull;
    const char* p = reinterpret_cast<const char*>(text.data());
    const size_t size = text.size() * sizeof(char16_t);
    uint64_t h = size * kMul;
    if (size >= 8) {
        // Whole words, then the last eight bytes (which may take in some of the last word
        // again): no byte-by-byte tail. The mixing below reaches every bit.
        size_t at = 0;
        for (; at + 8 < size; at += 8) {
            uint64_t word;
            std::memcpy(&word, p + at, 8);
            h = (h ^ word) * kMul;
        }
        uint64_t word;
        std::memcpy(&word, p + size - 8, 8);
        h = (h ^ word) * kMul;
    } else if (size) {
        uint64_t word = 0;
        std::memcpy(&word, p, size);
        h = (h ^ word) * kMul;
    }
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    return h ^ (h >> 33);
}

bool IsParagraphEnd(char16_t c) {
    return c == u'\n' || c == u'\r' || c == 0x2028;
}

bool IsHighSurrogate(char16_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}

// `n` units of the text from `at`, moved back or forward so that no pair of surrogates is cut.
void AppendWhole(std::u16string& out, const std::u16string& text, size_t at, size_t n) {
    if (at > 0 && at < text.size() && IsHighSurrogate(text[at - 1])) {
        --at;
        ++n;
    }
    size_t end = std::min(text.size(), at + n);
    if (end < text.size() && end > at && IsHighSurrogate(text[end - 1])) ++end;
    out.append(text, at, end - at);
}

}  // namespace

std::u16string TextShownInFixedBox(std::u16string text, int32_t width, int32_t height,
                                   double fontPixels, double widthRatio, bool wrap) {
    const double extent = std::max(width, height) / 256.0;
    const double advance = fontPixels * std::min(widthRatio, 1.0) / 20;
    const double lineHeight = fontPixels / 4;
    if (!(extent > 0) || !(advance > 0) || !(lineHeight > 0)) return text;
    // At least 64 characters a line and 2 lines (kTextShownWholeInAnyBox).
    const double perLine = std::ceil(extent / advance) + 64;
    const double lines = std::ceil(extent / lineHeight) + 2;
    if (!(perLine * lines < static_cast<double>(text.size()))) return text;
    const size_t lineChars = static_cast<size_t>(perLine);
    const size_t maxLines = static_cast<size_t>(lines);
    std::u16string shown;
    if (wrap) {
        AppendWhole(shown, text, 0, lineChars * maxLines);
        return shown;
    }
    size_t start = 0;
    for (size_t line = 0; line < maxLines && start <= text.size(); ++line) {
        size_t end = start;
        while (end < text.size() && !IsParagraphEnd(text[end])) ++end;
        const size_t length = end - start;
        if (length <= 4 * lineChars) {
            shown.append(text, start, length);
        } else {
            AppendWhole(shown, text, start, lineChars);
            AppendWhole(shown, text, start + length / 2 - lineChars, 2 * lineChars);
            AppendWhole(shown, text, end - lineChars, lineChars);
        }
        if (end == text.size()) break;
        // The paragraph's end as it stands ("\r\n" is one).
        size_t next = end + 1;
        if (text[end] == u'\r' && next < text.size() && text[next] == u'\n') ++next;
        shown.append(text, end, next - end);
        start = next;
    }
    return shown;
}

CvxTextDrawAtomSpanPage* CpgTextBox::SpanAtom() const {
    return spanFlag ? static_cast<CvxTextDrawAtomSpanPage*>(drawAtom_.get()) : nullptr;
}

void CpgTextBox::Prepare() {
    CVXTextBox& box = textBox();
    const CVXTextFormat& format = box.TextFormat;
    const bool wrap = format.GetWordWrap(), html = format.GetHtmlTags();
    if (!wrap && !html) return;
    const int32_t mode = box.SpanpageOptimize;
    if (mode == kSpanDisable) return;
    if (mode == kSpanOnTop) {
        CpgSection* s = section();
        const bool eligible = ((format.GetTextOrientation() == 0 && wrap) || html) &&
                              !box.ShrinkFontToFit &&
                              (format.GetTextAlign() & kVerticalMask) == kAlignTop &&
                              box.GetContainerKind() != kContainerColumnTitle &&
                              !(s && s->IsRepeatedPart());
        if (eligible && canGrow && cell().canGrow) spanFlag = true;
    } else {
        spanFlag = true;
    }
    if (spanFlag) {
        canGrow = true;
        cell().canGrow = true;
    }
}

CvxTextDrawAtomBase& CpgTextBox::MakeAtom() {
    atomKeyed_ = !spanFlag && GetCacheKey() != 0;
    atomTopKey_ = INT32_MIN;
    if (spanFlag)
        drawAtom_ = std::make_unique<CvxTextDrawAtomSpanPage>(*this);
    else if (GetCacheKey() != 0)
        drawAtom_ = std::make_unique<CvxTextDrawAtomMulti>();
    else
        drawAtom_ = std::make_unique<CvxTextDrawAtomOnce>();
    return *drawAtom_;
}

CvxTextLayoutBase* CpgTextBox::GetTextLayout() {
    CvxTextDrawAtomBase& atom = EnsureAtom();
    const int64_t key = GetCacheKey();
    const int k = static_cast<int>(std::clamp<int64_t>(key, INT32_MIN, INT32_MAX));
    if (!atomKeyed_ || k <= atomTopKey_)
        if (CvxTextLayoutBase* layout = atom.GetLayout(k)) return layout;
    CVXTextBox& box = textBox();
    // The text is read into the box's buffer: a text whose layout is found among the recent
    // ones is only compared, and a layout made copies it.
    std::u16string& text = displayText_;
    // A long text's room is not kept past the call.
    struct KeepRoom {
        std::u16string& text;
        ~KeepRoom() {
            if (text.capacity() > kKeptDisplayTextRoom) std::u16string().swap(text);
        }
    } keepRoom{text};
    box.GetDisplayTextInto(text);
    if (spanFlag) return SpanAtom()->CreateItem(key, text).item->layout();
    // Only the current page's layouts are kept: the pages recorded hold their own, and a layout
    // made again for a key is the same.
    const int64_t page = (engine().IsOutputPass() ? int64_t{1} << 32 : 0) +
                         engine().GetPassPageCount();
    if (page != atomPage_) {
        // The atom keeps the layouts of this page and no others: all go at once.
        atom.ReleaseAll();
        atomLayouts_ = 0;
        atomTopKey_ = INT32_MIN;
        atomPage_ = page;
    }
    // A fixed box whose layout nothing changes after it is made may draw the layout of an
    // earlier equal text.
    marvane::CmvFont* font = nullptr;
    uint64_t hash = 0;
    if (!canGrow && !canShrink && !box.ShrinkFontToFit && !box.IsUpdatePending() &&
        !box.TextFormat.GetHtmlTags() && text.size() <= kMaxRememberedTextLength &&
        RecentLookupDue()) {
        font = ResolveTextBoxFont(box);
        if (font) {
            // Equal signatures have equal texts and fonts: the hash picks the set.
            hash = RecentTextHash(text) ^
                   (reinterpret_cast<uintptr_t>(font) * 0x9E3779B97F4A7C15ull);
            CvxTextLayoutBase* recent = FindRecentLayout(hash, text, box.TextFormat, font);
            NoteRecentLookup(recent != nullptr);
            if (recent) {
                atomTopKey_ = std::max(atomTopKey_, k);
                // A keyed atom is a multi-key atom (MakeAtom).
                if (atomKeyed_)
                    static_cast<CvxTextDrawAtomMulti&>(atom).SetLayoutInOrder(recent, k);
                else
                    atom.SetLayout(recent, k);
                ++atomLayouts_;
                return recent;
            }
            // Only a layout made anew is kept with its signature (of the text as it was read)
            // and the stamp of what the signature was made from (before the layout is made,
            // which may write the format).
            recentStamp_ = TextLayoutStamp::Take(box.TextFormat, *font);
            TextLayoutSignature(text.c_str(), static_cast<int>(text.size()), &box.TextFormat,
                                font, recentSignature_);
        }
    }
    // A box that cannot grow lays out no more of a long text than it can show (a short text
    // is shown whole in any box).
    if (!canGrow && !box.ShrinkFontToFit && !box.TextFormat.GetHtmlTags() &&
        text.size() > kTextShownWholeInAnyBox) {
        if (marvane::CmvFont* f = font ? font : ResolveTextBoxFont(box)) {
            const VXRect content = box.CalcContentRect(ToVXRect(rect));
            text = TextShownInFixedBox(std::move(text), content.Width(), content.Height(),
                                       f->size * 96.0 / 72.0, box.TextFormat.FontWidthRatio,
                                       box.TextFormat.GetWordWrap());
        }
    }
    atomTopKey_ = std::max(atomTopKey_, k);
    CvxTextLayoutBase* layout =
        atom.CreateLayout(box, k, text.c_str(), static_cast<int>(text.size()));
    if (layout) ++atomLayouts_;
    // An HTML text laid out as plain text shows no more of itself than a plain text would.
    if (layout && !canGrow && !box.ShrinkFontToFit && text.size() > kTextShownWholeInAnyBox &&
        layout->IsPlainFallback()) {
        if (marvane::CmvFont* f = ResolveTextBoxFont(box)) {
            const VXRect content = box.CalcContentRect(ToVXRect(rect));
            layout->CutPlainFallback(TextShownInFixedBox(
                text, content.Width(), content.Height(), f->size * 96.0 / 72.0,
                box.TextFormat.FontWidthRatio, box.TextFormat.GetWordWrap()));
        }
    }
    if (layout && font) KeepRecentLayout(hash, font, *layout);
    if (layout && !canGrow && !canShrink && box.ShrinkFontToFit)
        box.LayoutTextInRect(*layout, ToVXRect(rect));
    return layout;
}

void CpgTextBox::DropPageSpan() {
    if (!spanFlag) return;
    spanFlag = false;
    drawAtom_.reset();
    atomLayouts_ = 0;
    atomPage_ = -1;
}

void CpgTextBox::ForgetCachedSize() {
    CpgControl::ForgetCachedSize();
    if (drawAtom_) {
        const int64_t key = GetCacheKey();
        if (CvxTextDrawAtomSpanPage* span = SpanAtom()) {
            span->ForgetKey(key);
        } else {
            const int k = static_cast<int>(std::clamp<int64_t>(key, INT32_MIN, INT32_MAX));
            if (drawAtom_->GetLayout(k) && atomLayouts_ > 0) --atomLayouts_;
            drawAtom_->ReleaseLayout(k);
        }
    }
}

CvxTextDrawAtomSpanPage::Item& CpgTextBox::CreateSpanItem(int64_t key) {
    // A record's key names its detail row (from 1): the text is that record's.
    if (key > 0)
        if (CVXReport* report = textBox().GetOwnerReport())
            report->MoveToDetailRow(static_cast<int32_t>(std::min<int64_t>(key, INT32_MAX)));
    return SpanAtom()->CreateItem(key, textBox().GetDisplayText());
}

CpgSize CpgTextBox::MeasureContent() {
    const int32_t w = rect.right - rect.left;
    if (spanFlag) {
        EnsureAtom();
        const int64_t key = GetCacheKey();
        CvxTextDrawAtomSpanPage::Item* item = SpanAtom()->GetItem(key);
        if (!item) item = &CreateSpanItem(key);
        return {w, item->totalHeight};
    }
    CvxTextLayoutBase* layout = GetTextLayout();
    if (!layout) return {w, 0};
    CVXTextBox& box = textBox();
    const VXSize size = box.CalcSizeForWidth(*layout, w);
    if (box.ShrinkFontToFit)
        box.LayoutTextInRect(*layout, VXRect{rect.left, rect.top, rect.right, rect.top + size.cy});
    return {w, size.cy};
}

int32_t CpgTextBox::FrameInsetsHeight() const {
    return VerticalInsets(control());
}

void CpgTextBox::DrawContent() {
    CvxMetaPageGraphics* g = GetRecorder();
    if (!g) return;
    CVXTextBox& box = textBox();
    marvane::CmvFont* previous = g->state().font;
    struct FontScope {
        CvxGraphicsBase& g;
        marvane::CmvFont* saved;
        ~FontScope() { g.state().font = saved; }
    } scope{*g, previous};
    if (marvane::CmvFont* f = ResolveTextBoxFont(box)) g->state().font = f;
    // The commonest text: a box of its own drawing, whole on a page. Its layout goes to the
    // recorder as the model's surface would hand it over (no display text pending, a layout
    // drawing as it is), without the surface between.
    if (!box.CustomDraw && !spanFlag && g->GetDeviceType() == kDevicePageRecorder) {
        CvxTextLayoutBase* layout = GetTextLayout();
        if (!layout) return;
        const VXRect content = box.CalcContentRect(ToVXRect(rect));
        if (!box.IsUpdatePending() && CvxModelGraphics::HandsOverAsItIs(*layout)) {
            g->RecordTextLayout(ToRect(content), *layout);
            return;
        }
        CvxModelGraphics model(*g);
        box.DrawContent(model, *layout, content);
        return;
    }
    CvxModelGraphics model(*g);
    // The text as the box shows it (also the default drawing of a custom-drawn box).
    auto drawText = [&] {
        if (!spanFlag && g->GetDeviceType() == kDeviceCellRecorder) {
            // A cell takes the text as it is: no layout is made only to record it.
            const std::u16string text = box.GetDisplayText();
            g->DrawFormatText(text.c_str(), static_cast<int>(text.size()),
                              ToRect(box.CalcContentRect(ToVXRect(rect))), box.TextFormat);
            return;
        }
        if (!spanFlag) {
            if (CvxTextLayoutBase* layout = GetTextLayout())
                box.DrawContent(model, *layout, box.CalcContentRect(ToVXRect(rect)));
            return;
        }
        EnsureAtom();
        const int64_t key = GetCacheKey();
        CvxTextDrawAtomSpanPage* atom = SpanAtom();
        CvxTextDrawAtomSpanPage::Item* item = atom->GetItem(key);
        if (!item) item = atom->GetItem(lastOutputKey_);
        if (!item) item = &CreateSpanItem(key);
        lastOutputKey_ = key;
        const int32_t piece = outputCount - item->skippedPages;
        const int32_t count = item->item->GetPageCount();
        if (piece < 0 || piece >= std::max(count, 1)) return;
        CvxTextLayoutBase* layout = item->item->layout();
        if (!layout) return;
        if (count <= 1) {
            box.DrawContent(model, *layout, box.CalcContentRect(ToVXRect(rect)));
            return;
        }
        const int32_t firstLine = piece == 0 ? 0 : item->item->GetPageEnd(piece - 1);
        const int32_t endLine = item->item->GetPageEnd(piece);
        if (endLine <= firstLine) return;
        // The piece is drawn in the part of the box on this page.
        RECT r = rect;
        const RECT& clip = engine().GetBandClip();
        r.top = std::max(r.top, clip.top);
        r.bottom = std::min(r.bottom, clip.bottom);
        box.DrawWithDisplayText(model, *layout, box.CalcContentRect(ToVXRect(r)), firstLine,
                                endLine - firstLine);
    };
    if (box.CustomDraw) {
        // The template's custom draw event draws in place of the text; its script may ask for
        // the default drawing.
        if (CVXReport* report = box.GetOwnerReport()) {
            CVXGraphics::DefaultDrawingScope drawing(*report->GetGraphicsObject(), &box, drawText);
            report->FireControlCustomDraw(&box, &model, ToVXRect(rect));
        }
        return;
    }
    drawText();
}

int32_t CpgTextBox::CheckFitOnPage(int32_t& offset) {
    offset = 0;
    CVXTextBox& box = textBox();
    if (HasBorder() || box.BackStyle != vxbkTransparent) return 0;
    CvxTextLayoutBase* layout = GetTextLayout();
    if (!layout) return 0;
    const VXSize size = box.CalcSizeForWidth(*layout, rect.right - rect.left);
    const int32_t textHeight = size.cy - box.GetFrameHeight();
    VXRect content = box.CalcContentRect(ToVXRect(rect));
    const int32_t align = box.TextFormat.GetTextAlign() & kVerticalMask;
    VXRect used = content;
    if (align == kAlignTop) {
        used.bottom = content.top + textHeight;
    } else if (align == kAlignMiddle) {
        used.top = content.top + (content.Height() - textHeight) / 2;
        used.bottom = used.top + textHeight;
    } else {
        used.top = content.bottom - textHeight;
    }
    const RECT outer = ToRect(box.CalcOuterRect(used));
    return cell().CheckSplitAtBand(outer.top, outer.bottom, offset);
}

// ---- Memo box -----------------------------------------------------------------------------------

void CpgMemoBox::Prepare() {
    CpgTextBox::Prepare();
    CVXMemoBox* memo = control().AsMemoBox();
    if (!memo || memo->FlowTo.empty()) return;
    for (auto& c : cell().controls) {
        if (c.get() == this || !c->control().AsMemoBox()) continue;
        if (!marvane::StringCompareNoCase(c->control().Name, memo->FlowTo) == 0) continue;
        auto* target = static_cast<CpgMemoBox*>(c.get());
        // A binding that would close a cycle ends the chain here.
        for (CpgMemoBox* m = target; m; m = m->flowTarget)
            if (m == this) return;
        flowTarget = target;
        target->flowSource = this;
        return;
    }
}

bool CpgMemoBox::IsShownInPass() const {
    if (flowSource) {
        CpgReport* generator = GetGenerator();
        if (!generator || !generator->flow.active) return false;
    }
    return CpgTextBox::IsShownInPass();
}

namespace {

// The part of a flowed text that fits the content rectangle: its length, and the text the next
// box continues with. HTML text is cut after its last whole line, the rest opened by the tags
// still open at the cut; other text after the characters that fit.
size_t FitFlowText(const std::u16string& text, const VXRect& content, marvane::CmvFont* font,
                   CVXTextFormat& format, CVXReport* report, std::u16string& rest) {
    if (format.GetHtmlTags() && font)
        return SplitHtmlText(text, &format, font, report, content.Width(), content.Height(),
                             rest);
    const int n = CalcFitTextLength(text.c_str(), static_cast<int>(text.size()), content.Width(),
                                    content.Height(), font, &format);
    const size_t cut = static_cast<size_t>(std::clamp<int>(n, 0, static_cast<int>(text.size())));
    rest = text.substr(cut);
    return cut;
}

}  // namespace

bool CpgMemoBox::FitsChain(const std::u16string& text) {
    CvxMetaPageGraphics* g = GetRecorder();
    marvane::CmvFont* font = g ? g->state().font : ResolveTextBoxFont(textBox());
    CVXReport* report = textBox().GetOwnerReport();
    const VXRect cs = control().CalcContentRect(ToVXRect(rect));
    std::u16string rest;
    const size_t n = FitFlowText(text, cs, font, textBox().TextFormat, report, rest);
    if (n >= text.size()) return true;
    if (!flowTarget) return false;
    const VXRect ct = flowTarget->control().CalcContentRect(ToVXRect(flowTarget->rect));
    std::u16string beyond;
    FitFlowText(rest, ct, font, flowTarget->textBox().TextFormat, report, beyond);
    return beyond.empty();
}

bool CpgMemoBox::ComputeFlowFit(const std::u16string& text) {
    CpgReport* generator = GetGenerator();
    CvxMetaPageGraphics* g = GetRecorder();
    if (!generator || !g || !flowTarget) return false;
    CpgReport::FlowState& flow = generator->flow;
    CVXTextFormat& format = textBox().TextFormat;
    CVXTextFormat& targetFormat = flowTarget->textBox().TextFormat;
    if (FitsChain(text)) return false;
    const double savedRatio = format.FontWidthRatio, savedTargetRatio = targetFormat.FontWidthRatio;
    auto setRatio = [&](double r) {
        format.SetFontWidthRatio(r);
        targetFormat.SetFontWidthRatio(r);
    };
    setRatio(0.5);
    if (FitsChain(text)) {
        double lo = 0.5, hi = 1.0;
        while (lo < hi) {
            const double m = (lo + hi) / 2;
            setRatio(m);
            if (FitsChain(text))
                lo = m + 0.02;
            else
                hi = m - 0.02;
        }
        flow.widthRatio = lo - 0.02;
        flow.pointSize = 0;
    } else {
        flow.widthRatio = 0.68;
        setRatio(0.68);
        double lo = 4, hi = g->state().font ? g->state().font->size : 9;
        while (hi > lo) {
            const double t = (lo + hi) / 2;
            g->FontPointChangeTo(t);
            const bool fits = FitsChain(text);
            g->FontPointRestore();
            if (fits)
                lo = t + 0.5;
            else
                hi = t - 0.5;
        }
        flow.pointSize = lo - 0.5;
    }
    format.SetFontWidthRatio(savedRatio);
    targetFormat.SetFontWidthRatio(savedTargetRatio);
    return true;
}

void CpgMemoBox::DrawContent() {
    if (!flowTarget && !flowSource) {
        CpgTextBox::DrawContent();
        return;
    }
    CvxMetaPageGraphics* g = GetRecorder();
    CpgReport* generator = GetGenerator();
    if (!g || !generator) return;
    CpgReport::FlowState& flow = generator->flow;
    // A box already in the chain being drawn is not flowed into again.
    if (std::find(flow.chain.begin(), flow.chain.end(), this) != flow.chain.end()) return;
    const std::u16string text = flowSource && flow.active ? flow.text : textBox().CalcDisplayText();
    if (text.empty()) return;
    CVXTextBox& box = textBox();
    CVXTextFormat& format = box.TextFormat;
    marvane::CmvFont* previous = g->state().font;
    const double savedRatio = format.FontWidthRatio;
    bool pointChanged = false;
    flow.chain.push_back(this);
    auto restore = [&] {
        if (pointChanged) g->FontPointRestore();
        format.SetFontWidthRatio(savedRatio);
        g->state().font = previous;
        flow.chain.pop_back();
    };
    try {
        if (marvane::CmvFont* f = ResolveTextBoxFont(box)) g->state().font = f;
        const VXRect content = box.CalcContentRect(ToVXRect(rect));
        if (flowTarget) {
            flow.fitted = false;
            if (box.ShrinkFontToFit) flow.fitted = ComputeFlowFit(text);
        }
        if (flow.fitted) {
            format.SetFontWidthRatio(flow.widthRatio);
            if (flow.pointSize > 0) {
                g->FontPointChangeTo(flow.pointSize);
                pointChanged = true;
            }
        }
        size_t n = text.size();
        if (flowTarget) {
            std::u16string rest;
            n = FitFlowText(text, content, g->state().font, format, box.GetOwnerReport(), rest);
            const bool wasActive = flow.active;
            flow.text = std::move(rest);
            flow.active = true;
            try {
                if (!flow.text.empty()) flowTarget->OutputInCell();
            } catch (...) {
                flow.active = wasActive;
                throw;
            }
            flow.active = wasActive;
        }
        if (format.GetHtmlTags() && g->state().font) {
            // The recorded page keeps the layout (a holder count) until it is played.
            std::unique_ptr<CvxTextLayoutBase> layout = CreateTextLayout(
                text.c_str(), static_cast<int>(n), &format, g->state().font, box.GetOwnerReport());
            layout->AddHolder();
            CvxTextLayoutBase* kept = layout.release();
            try {
                kept->Draw(*g, ToRect(content));
            } catch (...) {
                kept->Release();
                throw;
            }
            kept->Release();
        } else {
            g->DrawFormatText(text.c_str(), static_cast<int>(n), ToRect(content), format);
        }
    } catch (...) {
        restore();
        throw;
    }
    restore();
}

}  // namespace vexil
