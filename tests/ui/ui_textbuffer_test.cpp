// The edit's text buffer: line breaks of every kind, text given back as set, and a long run of
// random edits checked against the plain string they stand for.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "ui/controls/textbuffer.h"

namespace ui_textbuffer_test {

using vexil::ui::TextBuffer;

// The lines of a text by the plain rule (CR LF, CR, LF each end one), breaks left out.
std::vector<std::u16string> PlainLines(const std::u16string& t) {
    std::vector<std::u16string> lines(1);
    for (size_t i = 0; i < t.size(); ++i) {
        if (t[i] == u'\r' || t[i] == u'\n') {
            if (t[i] == u'\r' && i + 1 < t.size() && t[i + 1] == u'\n') ++i;
            lines.emplace_back();
        } else {
            lines.back() += t[i];
        }
    }
    return lines;
}

// Every line's text and start, and the line of every position, as the plain rule has them.
void ExpectLinesOf(const TextBuffer& b, const std::u16string& model) {
    ASSERT_EQ(b.Text(), model);
    ASSERT_EQ(b.Length(), model.size());
    const std::vector<std::u16string> lines = PlainLines(model);
    ASSERT_EQ(b.LineCount(), lines.size()) << "text of " << model.size() << " units";
    size_t start = 0;
    for (size_t l = 0; l < lines.size(); ++l) {
        ASSERT_EQ(b.LineStart(l), start) << "line " << l;
        ASSERT_EQ(b.Line(l), lines[l]) << "line " << l;
        ASSERT_EQ(b.LineLength(l), lines[l].size()) << "line " << l;
        size_t end = start + lines[l].size();
        if (end < model.size())
            end +=
                (model[end] == u'\r' && end + 1 < model.size() && model[end + 1] == u'\n') ? 2 : 1;
        for (size_t p = start; p < end || (l + 1 == lines.size() && p == end); ++p)
            ASSERT_EQ(b.LineFromPos(p), l) << "position " << p;
        start = end;
    }
}

TEST(TextBuffer, LineBreaksOfEveryKindAndTheTextAsSet) {
    struct Case {
        const char16_t* text;
        size_t lines;
    } cases[] = {
        {u"", 1},
        {u"abc", 1},
        {u"a\r\nb", 2},
        {u"a\rb", 2},
        {u"a\nb", 2},
        {u"a\n\rb", 3},  // LF then CR: two breaks
        {u"a\r\r\nb", 3},
        {u"\r\n", 2},  // a break at the end opens an empty last line
        {u"x\r\ny\rz\nw\r\n\r\n", 6},
    };
    for (const Case& c : cases) {
        TextBuffer b;
        b.SetText(c.text);
        EXPECT_EQ(b.LineCount(), c.lines) << "lines of case " << (&c - cases);
        ExpectLinesOf(b, c.text);
    }
}

TEST(TextBuffer, EditsThatJoinAndSplitBreaks) {
    struct Case {
        const char16_t* before;
        bool insert;
        size_t pos;
        const char16_t* text;  // inserted, or (erase) as many units as it holds
        const char16_t* after;
    } cases[] = {
        {u"a\rb", true, 2, u"\n", u"a\r\nb"},     // an LF after a lone CR joins it
        {u"a\nb", true, 1, u"\r", u"a\r\nb"},     // a CR before a lone LF joins it
        {u"a\r\nb", true, 2, u"x", u"a\rx\nb"},   // between CR and LF: two breaks
        {u"a\rX\nb", false, 2, u"X", u"a\r\nb"},  // erasing what stood between joins them
        {u"a\r\nb", false, 2, u"\n", u"a\rb"},    // the CR alone still ends a line
        {u"a\r\nb", false, 1, u"\r", u"a\nb"},
        {u"ab", true, 2, u"\r", u"ab\r"},  // a break at the end
        {u"ab\r", true, 3, u"\n", u"ab\r\n"},
        {u"\n\n\n", false, 0, u"\n\n", u"\n"},
        {u"a\nb\nc", true, 3, u"1\r\n2\r3", u"a\nb1\r\n2\r3\nc"},
    };
    for (const Case& c : cases) {
        TextBuffer b;
        b.SetText(c.before);
        const std::u16string t = c.text;
        if (c.insert)
            b.Insert(c.pos, t);
        else
            b.Erase(c.pos, t.size());
        ExpectLinesOf(b, c.after);
    }
}

TEST(TextBuffer, RandomEditsAgreeWithThePlainString) {
    std::mt19937 random(97);
    const char16_t alphabet[] = u"ab\r\n\r\n x";
    TextBuffer b;
    std::u16string model = u"start\r\nof\rthe\ntext";
    b.SetText(model);
    for (int round = 0; round < 3000; ++round) {
        const size_t pos = random() % (model.size() + 1);
        if (random() % 3 != 0 || model.empty()) {
            std::u16string piece;
            const size_t n = 1 + random() % 4;
            for (size_t i = 0; i < n; ++i) piece += alphabet[random() % 8];
            b.Insert(pos, piece);
            model.insert(pos, piece);
        } else {
            const size_t n = std::min<size_t>(1 + random() % 5, model.size() - pos);
            b.Erase(pos, n);
            model.erase(pos, n);
        }
        // Typing on in one place, as a user does, between the jumps.
        if (round % 50 == 0)
            for (int i = 0; i < 20; ++i) {
                const size_t at = std::min(pos + static_cast<size_t>(i), model.size());
                b.Insert(at, u"t");
                model.insert(at, u"t");
            }
        if (round % 100 == 0 || round > 2950) {
            ExpectLinesOf(b, model);
            if (HasFatalFailure()) return;
        }
    }
    EXPECT_EQ(b.Substr(3, 10), model.substr(3, 10));
    EXPECT_EQ(b.At(model.size()), u'\0');
}

}  // namespace ui_textbuffer_test
