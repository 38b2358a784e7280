// Remembered text sizes and fallback faces: a remembered size equals what a fresh layout
// measures, for a table of texts, fonts, formats and widths, and nothing else meets it; a box
// layout answered from memory is in the state a measured one is; the lock-free fallback faces
// agree with the pool's own look-up; remembered fallback fonts follow a font whose size changed;
// several threads measure what one thread measures; the stamps that let a text box compare a
// recent layout by its text end with every change its signature reads. Also the layouts of
// text boxes: the draw atoms' CreateLayout, the span-page items and the registered HTML layout
// maker.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/encodings.h"
#include "core/exceptions.h"
#include "core/fontfiles.h"
#include "core/fonts.h"
#include "engine/model/controls/controltypes.h"
#include "engine/model/values/enums.h"
#include "engine/model/report/report.h"
#include "engine/model/controls/section.h"
#include "engine/model/report/textoptions.h"
#include "engine/model/values/values.h"
#include "render/graphics/boxlayout.h"
#include "render/text/layout.h"
#include "render/text/measure.h"
#include "render/text/measurecache.h"
#include "support/referencepage.h"

using namespace vexil;
using marvane::CmvFont;

namespace {

CmvFont* PooledFont(const char16_t* face, double size) {
    vxtest::EnsureDrawingEnvironment();
    marvane::CmvFontData data;
    data.faceName = face;
    data.size = size;
    CmvFont* font = marvane::GetDefaultFontCache()->GetFont(data);
    EXPECT_NE(font, nullptr);
    return font;
}

struct FormatCase {
    bool wrap;
    int orientation;
    double ratio;
    double charSpacing;
    double lineSpacing;
};

struct MeasureCase {
    std::u16string text;
    const char16_t* face;
    double size;
    FormatCase format;
    double width;
};

void Apply(const FormatCase& f, CVXTextFormat& format) {
    format.SetWordWrap(f.wrap);
    format.SetTextOrientation(f.orientation);
    format.SetFontWidthRatio(f.ratio);
    format.SetCharacterSpacing(f.charSpacing);
    format.SetLineSpacing(f.lineSpacing);
}

std::vector<MeasureCase> Cases() {
    const std::u16string texts[] = {
        u"Total",
        u"Amount due 1,234.50",
        u"合计金额 Total",                       // fallback faces for DejaVu Sans
        u"[_color#=rgb(1,2,3)]Coloured",         // markup is not measured
        u"abc \u05D0\u05D1\u05D2 def",           // right to left inside
        u"first line\nsecond line",              // two paragraphs
        u"",
        u"a\U0010FFFD b",                         // a character no face has
        std::u16string(300, u'x'),               // too long to remember
    };
    const FormatCase formats[] = {
        {false, 0, 1, 0, 0}, {true, 0, 1, 0, 0}, {true, 0, 0.7, 1.5, 2},
        {true, 5, 1, 0, 0},  {false, 38, 1, 0, 0}, {true, 22, 1, 0, 0},
    };
    std::vector<MeasureCase> cases;
    for (const auto& t : texts)
        for (const auto& f : formats)
            for (double width : {0.0, 40.0, 120.0})
                for (const char16_t* face : {u"DejaVu Sans", u"WenQuanYi Zen Hei"})
                    cases.push_back(MeasureCase{t, face, 9, f, width});
    // Near twins: the same text, font and format at sizes and widths that differ only a little,
    // and at character spacings that differ, nothing else.
    const FormatCase spaced{true, 0, 1, 1.5, 0};
    cases.push_back(MeasureCase{u"Amount due", u"DejaVu Sans", 9.5, formats[1], 40});
    cases.push_back(MeasureCase{u"Amount due", u"DejaVu Sans", 9, formats[1], 40.5});
    cases.push_back(MeasureCase{u"Amount due", u"DejaVu Sans", 9, formats[1], 0});
    cases.push_back(MeasureCase{u"Amount due", u"DejaVu Sans", 9, spaced, 0});
    return cases;
}

TextExtent Fresh(const MeasureCase& c) {
    CVXTextFormat format;
    Apply(c.format, format);
    TextBlockLayout layout(c.text.data(), static_cast<int>(c.text.size()), &format,
                           PooledFont(c.face, c.size));
    return layout.Measure(c.width);
}

TextExtent Remembered(const MeasureCase& c) {
    CVXTextFormat format;
    Apply(c.format, format);
    return MeasureTextRemembered(c.text.data(), static_cast<int>(c.text.size()), &format,
                                 PooledFont(c.face, c.size), c.width);
}

}  // namespace

TEST(TextMeasureCache, RememberedSizesEqualFreshLayouts) {
    const std::vector<MeasureCase> cases = Cases();
    std::vector<TextExtent> fresh;
    for (const auto& c : cases) fresh.push_back(Fresh(c));
    ClearTextMeasureCache();
    size_t rememberable = 0;
    // The first pass fills the table, the second must be served from it; both equal the fresh
    // sizes exactly, so no case meets another's entry.
    for (int pass = 0; pass < 2; ++pass) {
        const TextMeasureCacheStats before = GetTextMeasureCacheStats();
        for (size_t i = 0; i < cases.size(); ++i) {
            const TextExtent e = Remembered(cases[i]);
            const std::string what = marvane::Utf16ToUtf8(cases[i].text.substr(0, 20)) + " #" +
                                     std::to_string(i);
            EXPECT_EQ(e.width, fresh[i].width) << what << " pass " << pass;
            EXPECT_EQ(e.height, fresh[i].height) << what << " pass " << pass;
            if (pass == 0 && cases[i].text.size() <= kMaxRememberedTextLength) ++rememberable;
        }
        const TextMeasureCacheStats after = GetTextMeasureCacheStats();
        // A few entries may share a set too full to keep them all: most are served.
        const uint64_t served = after.hits - before.hits;
        if (pass == 0) {
            EXPECT_EQ(served, 0u);
        } else {
            EXPECT_GE(served * 10, rememberable * 9);
        }
    }
    // The sizes differ between the near twins of each pair, so equality above shows the key
    // tells them apart.
    const size_t n = cases.size();
    EXPECT_NE(fresh[n - 4].width, fresh[n - 3].width);
    EXPECT_NE(fresh[n - 2].width, fresh[n - 1].width) << "character spacing";
}

// Page generation lets rows with equal layout signatures draw one layout: over the table of
// cases, two signatures are equal exactly when text, font and format are (the width is not part
// of a layout), and a text option changes every signature. The comparison in place agrees with
// the bytes built for every pair.
TEST(TextMeasureCache, LayoutSignaturesTellTextsFontsAndFormatsApart) {
    const std::vector<MeasureCase> cases = Cases();
    std::vector<std::string> signatures;
    for (const auto& c : cases) {
        CVXTextFormat format;
        Apply(c.format, format);
        signatures.push_back(TextLayoutSignature(c.text.data(), static_cast<int>(c.text.size()),
                                                 &format, PooledFont(c.face, c.size)));
    }
    auto sameLayout = [](const MeasureCase& a, const MeasureCase& b) {
        const FormatCase &f = a.format, &g = b.format;
        return a.text == b.text && std::u16string_view(a.face) == b.face && a.size == b.size &&
               f.wrap == g.wrap && f.orientation == g.orientation && f.ratio == g.ratio &&
               f.charSpacing == g.charSpacing && f.lineSpacing == g.lineSpacing;
    };
    size_t equalPairs = 0;
    for (size_t i = 0; i < cases.size(); ++i)
        for (size_t j = i + 1; j < cases.size(); ++j) {
            const bool same = sameLayout(cases[i], cases[j]);
            equalPairs += same ? 1 : 0;
            EXPECT_EQ(signatures[i] == signatures[j], same) << i << " " << j;
        }
    EXPECT_GT(equalPairs, 0u);  // the table has cases that differ by width only
    for (size_t i = 0; i < cases.size(); ++i)
        for (size_t j = 0; j < cases.size(); ++j) {
            const MeasureCase& c = cases[j];
            CVXTextFormat format;
            Apply(c.format, format);
            EXPECT_EQ(IsTextLayoutSignature(signatures[i], c.text.data(),
                                            static_cast<int>(c.text.size()), &format,
                                            PooledFont(c.face, c.size)),
                      signatures[i] == signatures[j])
                << i << " " << j;
        }
    const bool byWord = GetTextWrapByWord();
    SetTextWrapByWord(!byWord);
    CVXTextFormat format;
    Apply(cases[0].format, format);
    const std::string other =
        TextLayoutSignature(cases[0].text.data(), static_cast<int>(cases[0].text.size()),
                            &format, PooledFont(cases[0].face, cases[0].size));
    const bool sameAfterToggle =
        IsTextLayoutSignature(signatures[0], cases[0].text.data(),
                              static_cast<int>(cases[0].text.size()), &format,
                              PooledFont(cases[0].face, cases[0].size));
    SetTextWrapByWord(byWord);
    EXPECT_NE(other, signatures[0]);
    EXPECT_FALSE(sameAfterToggle);
}

TEST(TextMeasureCache, TextOptionsPoolsAndSwitchingOffMissTheTable) {
    CmvFont* font = PooledFont(u"DejaVu Sans", 9);
    CVXTextFormat format;
    format.SetWordWrap(true);
    format.SetTextAlign(0x80 | 0x01);  // justified: the line box width follows TextWrapToJustify
    const std::u16string text = u"one two three four five six";
    ClearTextMeasureCache();
    const int n = static_cast<int>(text.size());
    MeasureTextRemembered(text.data(), n, &format, font, 50);
    const bool justify = GetTextWrapToJustify();
    SetTextWrapToJustify(!justify);
    const TextExtent turned = MeasureTextRemembered(text.data(), n, &format, font, 50);
    SetTextWrapToJustify(justify);
    EXPECT_EQ(GetTextMeasureCacheStats().hits, 0u) << "a changed text option is another key";

    // A pool whose fallback names change lays missing characters out anew.
    marvane::FontCache pool;
    pool.SetFaceNames(u"DejaVu Sans");
    marvane::CmvFontData data;
    data.faceName = u"DejaVu Sans";
    data.size = 9;
    CmvFont* own = pool.GetFont(data);
    ASSERT_NE(own, nullptr);
    const std::u16string cjk = u"合计 Total";
    const int m = static_cast<int>(cjk.size());
    MeasureTextRemembered(cjk.data(), m, &format, own, 0);
    const uint64_t serial = pool.serial();
    pool.SetFaceNames(u"DejaVu Sans");
    EXPECT_EQ(pool.serial(), serial) << "the same names keep what was found for them";
    pool.SetFaceNames(u"WenQuanYi Zen Hei");
    EXPECT_NE(pool.serial(), serial);
    const TextExtent after = MeasureTextRemembered(cjk.data(), m, &format, own, 0);
    EXPECT_EQ(GetTextMeasureCacheStats().hits, 0u);
    CVXTextFormat copy;
    copy.Assign(format);
    TextBlockLayout fresh(cjk.data(), m, &copy, own);
    EXPECT_EQ(fresh.Measure(0).width, after.width);

    SetTextMeasureCacheEnabled(false);
    MeasureTextRemembered(text.data(), n, &format, font, 50);
    SetTextMeasureCacheEnabled(true);
    EXPECT_EQ(GetTextMeasureCacheStats().hits, 0u) << "switched off, nothing is served";
    (void)turned;
}

namespace {

struct RunCounter {
    int runs = 0;
    int glyphs = 0;
};

void CountRun(void* user, TextBlockLayout& layout, const CtlLineRun* run) {
    auto* c = static_cast<RunCounter*>(user);
    if (run) {
        ++c->runs;
        c->glyphs += run->GetGlyphCount();
    } else {
        c->runs += layout.layout()->GetLineCount();
    }
}

}  // namespace

TEST(TextMeasureCache, BoxLayoutServedFromMemoryIsInTheMeasuredState) {
    CmvFont* font = PooledFont(u"DejaVu Sans", 9);
    CVXTextFormat format;
    format.SetWordWrap(true);
    const std::u16string text = u"A text long enough to wrap into several lines of a cell";
    const int n = static_cast<int>(text.size());
    for (int32_t width : {60 * 256, 200 * 256}) {
        // Measured without memory: the reference.
        SetTextMeasureCacheEnabled(false);
        auto plain = CreateTextLayout(text.data(), n, &format, font);
        int32_t w0 = 0, h0 = 0;
        plain->MeasureForWidth(width, w0, h0);
        RunCounter r0;
        plain->ForEachRun(CountRun, &r0);
        SetTextMeasureCacheEnabled(true);

        ClearTextMeasureCache();
        auto first = CreateTextLayout(text.data(), n, &format, font);
        int32_t w1 = 0, h1 = 0;
        first->MeasureForWidth(width, w1, h1);
        auto second = CreateTextLayout(text.data(), n, &format, font);
        int32_t w2 = 0, h2 = 0;
        second->MeasureForWidth(width, w2, h2);
        EXPECT_EQ(GetTextMeasureCacheStats().hits, 1u);
        EXPECT_EQ(w2, w0);
        EXPECT_EQ(h2, h0);
        EXPECT_EQ(w1, w0);
        // The remembered layout lays itself out at the measured width when it is asked more.
        RunCounter r2;
        second->ForEachRun(CountRun, &r2);
        EXPECT_EQ(r2.runs, r0.runs) << width;
        EXPECT_EQ(r2.glyphs, r0.glyphs);
        EXPECT_EQ(second->GetSubText(1, 2), plain->GetSubText(1, 2));
        EXPECT_FALSE(second->IsEmpty());
        EXPECT_EQ(second->GetText(), text);
    }
    // Emptiness before the block is made: a colour markup alone leaves nothing.
    for (const auto& [t, empty] : std::vector<std::pair<std::u16string, bool>>{
             {u"", true}, {u"[_color#=rgb(1,2,3)]", true}, {u"[x]", false}, {u"x", false}}) {
        EXPECT_EQ(CreateTextLayout(t.data(), static_cast<int>(t.size()), &format, font)->IsEmpty(),
                  empty)
            << marvane::Utf16ToUtf8(t);
    }
    // Half a surrogate pair measures and lays out as U+FFFD, remembered or not.
    const char16_t bad[] = {u'a', 0xD800, u'b'};
    auto broken = CreateTextLayout(bad, 3, &format, font);
    auto replaced = CreateTextLayout(u"a\uFFFDb", 3, &format, font);
    int32_t w = 0, h = 0, rw = 0, rh = 0;
    broken->MeasureForWidth(100 * 256, w, h);
    replaced->MeasureForWidth(100 * 256, rw, rh);
    EXPECT_EQ(w, rw);
    broken->MeasureForWidth(100 * 256, w, h);
    EXPECT_EQ(w, rw);
    EXPECT_EQ(broken->GetText(), u"a\uFFFDb");
    auto good = CreateTextLayout(u"kept", 4, &format, font);
    good->ResetText(bad, 3);
    EXPECT_EQ(good->GetText(), u"a\uFFFDb");
}

TEST(FallbackFaces, LockFreeLookUpAgreesWithThePool) {
    vxtest::EnsureDrawingEnvironment();
    marvane::FontCache named;
    named.SetFaceNames(u"DejaVu Sans;WenQuanYi Zen Hei");
    marvane::FontCache empty;
    const uint32_t codePoints[] = {u'A', 0x4F60, 0x3002, 0x05D0, 0x1F600, 0x10FFFD, 0xFF0C};
    for (marvane::FontCache* pool : {&named, &empty, marvane::GetDefaultFontCache()}) {
        for (uint32_t cp : codePoints) {
            for (int style = 0; style < 4; ++style) {
                const bool bold = style & 1, italic = style & 2;
                EXPECT_EQ(FindFallbackFace(*pool, cp, bold, italic),
                          pool->FindFaceForChar(cp, bold, italic))
                    << std::hex << cp << " style " << style;
            }
        }
    }
}

TEST(FallbackFaces, RememberedFallbackFontFollowsTheFontSize) {
    vxtest::EnsureDrawingEnvironment();
    marvane::FontCache pool;
    pool.SetFaceNames(u"WenQuanYi Zen Hei");
    marvane::CmvFontData data;
    data.faceName = u"DejaVu Sans";
    data.size = 10;
    CmvFont own(&pool, data);  // a private font of the pool, as shrink-to-fit makes
    const std::u16string text = u"ab 合计";
    auto fontsOfRuns = [&](CmvFont* font) {
        CVXTextFormat format;
        format.SetWordWrap(true);
        TextBlockLayout layout(text.data(), static_cast<int>(text.size()), &format, font);
        layout.Relayout(500, 0);
        std::vector<double> sizes;
        layout.ForEachRun(
            [](void* user, TextBlockLayout&, const CtlLineRun* run) {
                static_cast<std::vector<double>*>(user)->push_back(run->font->size);
            },
            &sizes);
        return sizes;
    };
    EXPECT_EQ(fontsOfRuns(&own), (std::vector<double>{10, 10}));
    marvane::FontFace* cjk = pool.FindFaceForChar(0x5408, false, false);
    ASSERT_NE(cjk, nullptr);
    ASSERT_NE(own.FindFallbackFont(cjk), nullptr);
    own.size = 7;
    EXPECT_EQ(own.FindFallbackFont(cjk), nullptr) << "remembered for another size";
    EXPECT_EQ(fontsOfRuns(&own), (std::vector<double>{7, 7}));
    CmvFont copy(own);
    EXPECT_EQ(copy.FindFallbackFont(cjk), nullptr) << "a copy starts without";
}

TEST(TextMeasureCacheThreads, FourThreadsMeasureWhatOneMeasures) {
    const std::vector<MeasureCase> cases = Cases();
    std::vector<TextExtent> fresh;
    for (const auto& c : cases) fresh.push_back(Fresh(c));
    std::vector<int> mismatches(4, 0);
    std::vector<uint64_t> hits(4, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            ClearTextMeasureCache();
            for (int round = 0; round < 3; ++round) {
                for (size_t i = 0; i < cases.size(); ++i) {
                    // Each thread walks the cases from another start.
                    const size_t k = (i + static_cast<size_t>(t) * 37) % cases.size();
                    const TextExtent e = Remembered(cases[k]);
                    if (e.width != fresh[k].width || e.height != fresh[k].height) ++mismatches[t];
                }
            }
            hits[t] = GetTextMeasureCacheStats().hits;
        });
    }
    for (auto& th : threads) th.join();
    for (int t = 0; t < 4; ++t) {
        EXPECT_EQ(mismatches[t], 0) << "thread " << t;
        EXPECT_GT(hits[t], 0u) << "thread " << t;
    }
}

// ---- Layouts of text boxes ---------------------------------------------------------------------

namespace {

// An HTML layout that records what it was made with.
class FakeHtmlLayout : public CvxTextLayoutBase {
public:
    void Draw(CvxGraphicsBase&, const RECT&) override {}
    void DrawLines(CvxGraphicsBase&, const RECT&, int, int) override {}
    void ForEachRun(RunCallback, void*) override {}
    int ShrinkToFit(CVXReport*, int32_t, int32_t) override { return 0; }
    void MeasureForWidth(int32_t, int32_t& w, int32_t& h) override { w = h = 0; }
    std::u16string GetText() override { return text; }
    std::u16string GetSubText(int, int) override { return text; }
    bool IsEmpty() override { return text.empty(); }
    bool IsHtml() override { return true; }
    void ResetText(const char16_t*, int) override {}
    CVXTextFormat* GetTextFormat() override { return format; }

    std::u16string text;
    CVXTextFormat* format = nullptr;
    CmvFont* font = nullptr;
    CvxHtmlOptions* options = nullptr;
};

class FakeHtmlItem : public CvxSpanPageItemBase {
public:
    using CvxSpanPageItemBase::CvxSpanPageItemBase;
    void Prepare(int32_t, const int32_t[3]) override {}
};

class FakeHtmlMaker : public IvxHtmlLayoutMaker {
public:
    std::unique_ptr<CvxTextLayoutBase> CreateHtmlLayout(const char16_t* text, int length,
                                                        CVXTextFormat* format, CmvFont* font,
                                                        CvxHtmlOptions* options) override {
        auto layout = std::make_unique<FakeHtmlLayout>();
        layout->text.assign(text, static_cast<size_t>(length));
        layout->format = format;
        layout->font = font;
        layout->options = options;
        return layout;
    }
    std::unique_ptr<CvxSpanPageItemBase> CreateHtmlSpanPageItem(
        int key, CvxTextLayoutBase* layout) override {
        return std::make_unique<FakeHtmlItem>(key, layout);
    }
};

// Puts the maker in place of the one registered at start-up for the scope.
struct MakerScope {
    explicit MakerScope(IvxHtmlLayoutMaker* maker) : previous(GetHtmlLayoutMaker()) {
        SetHtmlLayoutMaker(maker);
    }
    ~MakerScope() { SetHtmlLayoutMaker(previous); }
    IvxHtmlLayoutMaker* previous;
};

}  // namespace

TEST(BoxTextLayouts, DrawAtomsAndSpanItemsLayOutTheBoxText) {
    vxtest::EnsureDrawingEnvironment();
    CVXReport report;
    CVXTextBox* box = report.EnsurePageHeader()->Controls.Add(vxctStaticBox)->AsTextBox();
    ASSERT_NE(box, nullptr);
    box->Font.SetName(u"DejaVu Sans");
    box->Font.SetPoint(20);  // pending until the layout resolves the font
    box->TextFormat.SetWordWrap(true);
    const std::u16string text = u"one two three four five six seven eight nine ten";
    const int n = static_cast<int>(text.size());

    CvxTextDrawAtomMulti multi;
    CvxTextLayoutBase* first = multi.CreateLayout(*box, 3, text.data(), n);
    ASSERT_EQ(multi.GetLayout(3), first);
    EXPECT_FALSE(first->IsHtml());
    auto* format = dynamic_cast<CvxFormatTextLayout*>(first);
    ASSERT_NE(format, nullptr);
    EXPECT_EQ(format->block().font()->size, 20);
    EXPECT_EQ(format->block().font()->faceName, u"DejaVu Sans");
    EXPECT_EQ(first->GetTextFormat(), &box->TextFormat);
    EXPECT_EQ(first->HolderCount(), 1);

    // A span item holding the first layout keeps it alive when the atom replaces it.
    CvxFormatTextSpanPageItem keeper(0, first);
    CvxTextLayoutBase* second = multi.CreateLayout(*box, 3, u"x", 1);
    EXPECT_EQ(multi.GetLayout(3), second);
    EXPECT_EQ(first->HolderCount(), 1);
    EXPECT_EQ(first->GetText(), text);

    CvxTextDrawAtomOnce once;
    CvxTextLayoutBase* kept = once.CreateLayout(*box, 0, text.data(), n);
    EXPECT_EQ(once.GetLayout(99), kept);

    std::unique_ptr<CvxSpanPageItemBase> item = CreateTextSpanPageItem(*box, -1, text.data(), n);
    ASSERT_NE(dynamic_cast<CvxFormatTextSpanPageItem*>(item.get()), nullptr);
    EXPECT_EQ(item->key, -1);
    const int32_t space[3] = {2 * 27 * 256, 0, 2 * 27 * 256};
    item->Prepare(120 * 256, space);
    EXPECT_EQ(item->GetPageCount(), 1) << "a negative key asks for the first page only";

    // With HtmlTags and a registered maker the box gets the maker's layout and item; the
    // maker sees the box's format, its resolved font and the report's options.
    FakeHtmlMaker maker;
    MakerScope scope(&maker);
    box->TextFormat.SetHtmlTags(true);
    CvxTextLayoutBase* html = multi.CreateLayout(*box, 4, u"<b>x</b>", 8);
    ASSERT_TRUE(html->IsHtml());
    auto* fake = static_cast<FakeHtmlLayout*>(html);
    EXPECT_EQ(fake->text, u"<b>x</b>");
    EXPECT_EQ(fake->format, &box->TextFormat);
    EXPECT_EQ(fake->font, box->Font.GetEffectiveFont());
    EXPECT_EQ(fake->options, static_cast<CvxHtmlOptions*>(&report));
    std::unique_ptr<CvxSpanPageItemBase> htmlItem = CreateTextSpanPageItem(*box, 2, u"<i>y</i>", 8);
    ASSERT_NE(dynamic_cast<FakeHtmlItem*>(htmlItem.get()), nullptr);
    EXPECT_TRUE(htmlItem->layout()->IsHtml());
    EXPECT_EQ(htmlItem->layout()->HolderCount(), 1);
}

// A text box's recent layout is compared by its text alone while the stamp taken with its
// signature holds. Every kind of change the signature reads ends the stamp: each setter of the
// text format (also one that writes the value it had), Reset, Assign, the embedding control's
// bits, the box's font or a font it inherits from, the pool's fallback names and each text
// layout switch; reading does not. Where the stamp holds, comparing the text alone answers what
// the whole signature answers.
TEST(TextMeasureCache, LayoutStampsEndWithEveryChangeTheSignatureReads) {
    vxtest::EnsureDrawingEnvironment();
    CVXReport report;
    auto* header = report.EnsurePageHeader();
    CVXTextBox* box = header->Controls.Add(vxctStaticBox)->AsTextBox();
    ASSERT_NE(box, nullptr);
    box->Font.SetName(u"DejaVu Sans");
    box->Font.SetPoint(9);
    CVXTextFormat other;
    other.SetLineSpacing(2);
    const std::u16string text = u"1,234.50";
    const int n = static_cast<int>(text.size());
    using Change = std::function<void()>;
    const struct {
        const char* what;
        Change change;
    } cases[] = {
        {"word wrap", [&] { box->TextFormat.SetWordWrap(true); }},
        {"end ellipsis", [&] { box->TextFormat.SetEndEllipsis(true); }},
        {"html tags off (unchanged)", [&] { box->TextFormat.SetHtmlTags(false); }},
        {"text align", [&] { box->TextFormat.SetTextAlign(34); }},
        {"orientation", [&] { box->TextFormat.SetTextOrientation(1); }},
        {"angle", [&] { box->TextFormat.SetTextAngle(15); }},
        {"width ratio", [&] { box->TextFormat.SetFontWidthRatio(0.75); }},
        {"first indent", [&] { box->TextFormat.SetFirstCharIndent(3); }},
        {"character spacing", [&] { box->TextFormat.SetCharacterSpacing(1); }},
        {"line spacing", [&] { box->TextFormat.SetLineSpacing(4); }},
        {"paragraph spacing", [&] { box->TextFormat.SetParagraphSpacing(5); }},
        {"option bits of the control",
         [&] { box->TextFormat.SetOptionBits(box->TextFormat.OptionBits | 0x40); }},
        {"alignment bits of the control",
         [&] { box->TextFormat.SetAlignmentWord(box->TextFormat.AlignmentWord ^ 0x01000000u); }},
        {"reset", [&] { box->TextFormat.Reset(); }},
        {"assign", [&] { box->TextFormat.Assign(other); }},
        {"box font size", [&] { box->Font.SetPoint(11); }},
        {"box font bold", [&] { box->Font.SetBold(true); }},
        {"box font back to its parent", [&] { box->Font.ToDefault(); }},
        {"parent font", [&] { header->Font.SetItalic(true); }},
        {"wrap by word", [&] { SetTextWrapByWord(GetTextWrapByWord()); }},
        {"wrap to justify", [&] { SetTextWrapToJustify(GetTextWrapToJustify()); }},
        {"missing char box", [&] { SetMissingCharBox(GetMissingCharBox()); }},
        {"shrink ratio", [&] { SetShrinkFontMinWidthRatio(GetShrinkFontMinWidthRatio()); }},
        {"pool names",
         [&] {
             marvane::FontCache* pool = box->Font.GetEffectiveFont()->cache();
             pool->SetFaceNames(u"DejaVu Sans, WenQuanYi Zen Hei");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CmvFont* font = ResolveTextBoxFont(*box);
        ASSERT_NE(font, nullptr);
        const std::string signature = TextLayoutSignature(text.data(), n, &box->TextFormat, font);
        const TextLayoutStamp stamp = TextLayoutStamp::Take(box->TextFormat, *font);
        // Reading the format and the font changes nothing.
        (void)box->TextFormat.GetWordWrap();
        (void)box->Font.GetPoint();
        ASSERT_EQ(ResolveTextBoxFont(*box), font);
        EXPECT_TRUE(stamp.Holds(box->TextFormat, *font));
        EXPECT_TRUE(IsTextOfLayoutSignature(signature, text.data(), n, *font));
        EXPECT_FALSE(IsTextOfLayoutSignature(signature, u"1,234.51", n, *font));
        EXPECT_FALSE(IsTextOfLayoutSignature(signature, text.data(), n - 1, *font));

        c.change();
        CmvFont* now = ResolveTextBoxFont(*box);
        ASSERT_NE(now, nullptr);
        EXPECT_FALSE(stamp.Holds(box->TextFormat, *now));
        const TextLayoutStamp renewed = TextLayoutStamp::Take(box->TextFormat, *now);
        EXPECT_TRUE(renewed.Holds(box->TextFormat, *now));
        EXPECT_FALSE(renewed.Holds(other, *now)) << "another format";
    }
    // A text format whose numbers change (by each case above but the unchanged writes) has
    // another signature: the stamp is what keeps the short comparison from a stale layout.
    box->TextFormat.Reset();
    CmvFont* font = ResolveTextBoxFont(*box);
    const std::string before = TextLayoutSignature(text.data(), n, &box->TextFormat, font);
    const TextLayoutStamp stamp = TextLayoutStamp::Take(box->TextFormat, *font);
    box->TextFormat.SetCharacterSpacing(2);
    EXPECT_TRUE(IsTextOfLayoutSignature(before, text.data(), n, *font));
    EXPECT_FALSE(IsTextLayoutSignature(before, text.data(), n, &box->TextFormat, font));
    EXPECT_FALSE(stamp.Holds(box->TextFormat, *font));
}
