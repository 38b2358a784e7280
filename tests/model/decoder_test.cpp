/*
 * Feeds small UTF-16 texts to the template decoders and checks the items that come out. Several
 * tests go through ReadAll, which drains a plain JSON decoder with Next and copies kind, name and
 * value into Item records, so that a whole document compares as one vector. Tests that depend on
 * the decoder's position drive it by hand: SetText first, then Next before the value or position
 * is queried. The last test makes the same look-ahead calls on plain JSON, scrambled JSON and the
 * older text form through their common base class.
 */
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "core/memory.h"
#include "engine/model/template/decoder.h"
#include "engine/model/template/oldtext.h"
#include "engine/model/template/scrambler.h"

using namespace vexil;

namespace {

using Json = CvxPropertyDecoderJsonBase;

// One decoder step by value. The defaulted equality compares all three members, so two vectors
// match when kinds, names and values agree in the same order.
struct Item {
    int kind;
    std::u16string name;
    std::u16string value;
    bool operator==(const Item&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in Item's namespace. Each
// char16_t is narrowed to char, which keeps ASCII readable; the result serves failure messages and
// takes no part in comparisons.
void PrintTo(const Item& item, std::ostream* os) {
    *os << item.kind << "|" << std::string(item.name.begin(), item.name.end()) << "|"
        << std::string(item.value.begin(), item.value.end());
}

// Reads a whole document; `ok` tells whether it ended at the end of the text without a failure.
std::vector<Item> ReadAll(const std::u16string& text, bool* ok = nullptr) {
    CvxPropertyDecoderJsonPure d;
    d.SetText(text.data(), text.size());
    std::vector<Item> items;
    while (d.Next()) items.push_back({d.GetItemKind(), d.GetName(), d.GetValue()});
    // Next also returns false on a syntax failure, so the end position is what tells the two
    // apart. It has to be asked after the loop.
    if (ok) *ok = d.IsAtTextEnd();
    return items;
}

// Has no blank between tokens but one inside the string "a b", which the white-space test must
// leave alone. It also covers an empty array element and an empty string value.
const char16_t kDocument[] =
    u"{\"Version\":\"7.0.0.0\",\"Unit\":\"inch\",\"CodePage\":936,\"ShowGrid\":false,"
    u"\"Font\":{\"Name\":\"Arial\",\"Point\":10.5},\"ReportHeader\":[{\"Name\":\"RH1\","
    u"\"Control\":[{\"Type\":\"StaticBox\",\"Text\":\"a b\"}]},{}],\"Tag\":\"\"}";

}  // namespace

TEST(JsonDecoder, ItemStream) {
    bool ok = false;
    std::vector<Item> items = ReadAll(kDocument, &ok);
    // An array element opens with a nameless kItemBegin, while an object property opens with its
    // own named kItemObject and gets no extra begin. All of them close with kItemEnd: the three in
    // a row after "Text" end the StaticBox element, the "Control" array and the RH1 element.
    const std::vector<Item> expected = {
        {Json::kItemBegin, u"", u""},
        {Json::kItemAtom, u"Version", u"7.0.0.0"},
        {Json::kItemAtom, u"Unit", u"inch"},
        {Json::kItemAtom, u"CodePage", u"936"},
        {Json::kItemAtom, u"ShowGrid", u"false"},
        {Json::kItemObject, u"Font", u""},
        {Json::kItemAtom, u"Name", u"Arial"},
        {Json::kItemAtom, u"Point", u"10.5"},
        {Json::kItemEnd, u"", u""},
        {Json::kItemArray, u"ReportHeader", u""},
        {Json::kItemBegin, u"", u""},
        {Json::kItemAtom, u"Name", u"RH1"},
        {Json::kItemArray, u"Control", u""},
        {Json::kItemBegin, u"", u""},
        {Json::kItemAtom, u"Type", u"StaticBox"},
        {Json::kItemAtom, u"Text", u"a b"},
        {Json::kItemEnd, u"", u""},
        {Json::kItemEnd, u"", u""},
        {Json::kItemEnd, u"", u""},
        {Json::kItemBegin, u"", u""},
        {Json::kItemEnd, u"", u""},
        {Json::kItemEnd, u"", u""},
        {Json::kItemAtom, u"Tag", u""},
        {Json::kItemEnd, u"", u""},
    };
    EXPECT_EQ(items, expected);
    EXPECT_TRUE(ok);
}

TEST(JsonDecoder, WhiteSpaceBetweenTokensChangesNothing) {
    const std::vector<Item> expected = ReadAll(kDocument);
    const std::u16string compact(kDocument);
    const char16_t blanks[] = {u' ', u'\t', u'\r', u'\n'};
    // The constant seed gives the same blanks on each run, so the round number in a failure
    // message is enough to reproduce it.
    std::mt19937 random(11);
    for (int round = 0; round < 20; ++round) {
        // Insert white space at every place between two tokens (next to punctuation, outside
        // strings).
        auto punctuation = [](char16_t c) {
            return std::u16string_view(u"{}[]:,\"").find(c) != std::u16string_view::npos;
        };
        std::u16string spaced;
        bool inString = false;
        for (size_t i = 0; i < compact.size(); ++i) {
            char16_t c = compact[i];
            // Bare values must not be split. In ":936," blanks may go before the 9 and before the
            // comma, but not between the digits.
            bool between = i == 0 || punctuation(c) || punctuation(compact[i - 1]);
            // At an opening quote inString is still false, so blanks may precede it; at a closing
            // quote it is still true, so the string's content stays as it was.
            if (!inString && between) {
                int n = static_cast<int>(random() % 3);
                for (int k = 0; k < n; ++k) spaced.push_back(blanks[random() % 4]);
            }
            spaced.push_back(c);
            // Toggling on each quote works because kDocument holds no escaped quotes.
            if (c == u'"') inString = !inString;
        }
        // White space after the last brace must still count as reaching the end of the text, or
        // `ok` would be false.
        spaced += u"\r\n";
        bool ok = false;
        EXPECT_EQ(ReadAll(spaced, &ok), expected) << "round " << round;
        EXPECT_TRUE(ok);
    }
}

TEST(JsonDecoder, TextValueEscapes) {
    const struct {
        const char16_t* json;
        const char16_t* value;
    } cases[] = {
        {u"\"a\\\"b\"", u"a\"b"},        // a quote stays
        {u"\"c:\\\\dir\"", u"c:\\dir"},  // a backslash
        {u"\"1\\n2\\r3\\t4\"", u"1\n2\r3\t4"},
        {u"\"x\\qy\"", u"xy"},                                  // any other pair disappears
        {u"\"\\u0041\\u001f\\u4E2D\"", u"A\x1F\u4E2D"},         // four hexadecimal digits
        {u"\"\\u00G1\"", u"00G1"},                              // else the pair disappears
        {u"\"\\uD83D\\uDE00 \\uD83D\"", u"\U0001F600 \uFFFD"},  // no half of a pair
        {u"\"\\\\\\\"\"", u"\\\""},
        {u"\"plain ,}] text\"", u"plain ,}] text"},
    };
    for (const auto& c : cases) {
        std::u16string doc = u"{\"Tag\":" + std::u16string(c.json) + u"}";
        std::vector<Item> items = ReadAll(doc);
        // Begin, atom and end make three items. The assertion stops the test before items[1] could
        // be read out of range.
        ASSERT_EQ(items.size(), 3u) << std::string(doc.begin(), doc.end());
        EXPECT_EQ(items[1].value, c.value);
    }
}

// The 12 borders directly on the brace, which must end the number and still yield its own
// kItemEnd.
TEST(JsonDecoder, BareValueEndsBeforeBrace) {
    std::vector<Item> items = ReadAll(u"{\"a\":12}");
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[1], (Item{Json::kItemAtom, u"a", u"12"}));
    EXPECT_EQ(items[2].kind, Json::kItemEnd);
}

// itemsBefore counts the items delivered before the failure, the opening brace being the first. In
// {"a":{"b":1, those are the root, object "a" and atom "b", so 3; in {"a":1 the unfinished number
// is not delivered, which leaves 1.
TEST(JsonDecoder, SyntaxErrorsStopReading) {
    const struct {
        const char* what;
        const char16_t* json;
        size_t itemsBefore;
    } cases[] = {
        {"missing colon", u"{\"a\" 1}", 1},
        {"unterminated name", u"{\"abc", 1},
        {"unterminated string", u"{\"a\":\"xyz}", 1},
        {"backslash at the end", u"{\"a\":\"x\\", 1},
        {"unexpected character", u"{\"a\":1,x}", 2},
        {"bare value at the end", u"{\"a\":1", 1},
        {"colon at the end", u"{\"a\":", 1},
        {"document ends early", u"{\"a\":{\"b\":1,", 3},
    };
    for (const auto& c : cases) EXPECT_EQ(ReadAll(c.json).size(), c.itemsBefore) << c.what;
}

TEST(JsonDecoder, CurrentTextOfAnItem) {
    std::u16string doc = u"{ \"Color\" : \"zz\" ,\n \"b\":1}";
    CvxPropertyDecoderJsonPure d;
    d.SetText(doc.data(), doc.size());
    ASSERT_TRUE(d.Next());
    ASSERT_TRUE(d.Next());
    // The item's raw text runs from the name's opening quote through the comma, inner blanks
    // included. The blank before the name and the line break after the comma are outside it.
    EXPECT_EQ(d.GetCurrentText(), u"\"Color\" : \"zz\" ,");
}

TEST(JsonDecoder, IndexAndCellItems) {
    std::u16string doc =
        u"[{\"index\":3,\"a\":1},{\"row\":2,\"col\":-4},{\"a\":1},{\"row\":1,\"x\":1}]";
    CvxPropertyDecoderJsonPure d;
    // Starts one character in, past the bracket, so that the first Next meets an element.
    d.SetText(doc.data() + 1, doc.size() - 1);
    int32_t index = 0, row = 0, col = 0;
    ASSERT_TRUE(d.Next());
    // Success also consumes the index item: the next Next stands at "a".
    EXPECT_TRUE(d.ReadIndexItem(index));
    EXPECT_EQ(index, 3);
    // Not at an element: false.
    ASSERT_TRUE(d.Next());
    EXPECT_FALSE(d.ReadIndexItem(index));
    ASSERT_TRUE(d.Next() && d.IsEnd());
    ASSERT_TRUE(d.Next());
    // Both items are consumed here, so the element's end follows at once.
    EXPECT_TRUE(d.ReadCellItem(row, col));
    EXPECT_EQ(row, 2);
    EXPECT_EQ(col, -4);
    ASSERT_TRUE(d.Next() && d.IsEnd());
    // An element whose first item is not "index".
    ASSERT_TRUE(d.Next());
    // The failed attempt has still consumed "a", since the next Next reaches the end of the
    // element.
    EXPECT_FALSE(d.ReadIndexItem(index));
    ASSERT_TRUE(d.Next() && d.IsEnd());
    ASSERT_TRUE(d.Next());
    EXPECT_FALSE(d.ReadCellItem(row, col));
}

TEST(JsonDecoder, ValueReadings) {
    // The caller owns the storage, so the text outlives this lambda and the later ValueAs calls.
    // Two Next calls pass the opening and stop at "v".
    auto valueOf = [](const std::u16string& json, CvxPropertyDecoderJsonPure& d,
                      std::u16string& storage) {
        storage = u"{\"v\":" + json + u"}";
        d.SetText(storage.data(), storage.size());
        d.Next();
        d.Next();
    };
    CvxPropertyDecoderJsonPure d;
    std::u16string storage;
    // Exact lower-case true counts, bare or quoted; the other spellings read as false.
    const struct {
        const char16_t* json;
        bool value;
    } booleans[] = {
        {u"true", true}, {u"false", false}, {u"True", false}, {u"1", false}, {u"\"true\"", true}};
    for (const auto& b : booleans) {
        valueOf(b.json, d, storage);
        EXPECT_EQ(d.ValueAsBool(), b.value);
    }

    marvane::CmvMemory block;
    // The escapes put a line break inside the Base64 text, and decoding must skip it.
    valueOf(u"\"SGVs\\r\\nbG8=\"", d, storage);
    ASSERT_TRUE(d.ValueAsBinary(block));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(block.data()), block.size), "Hello");
    // The failures are a blank with a character outside the alphabet, a letter after the padding
    // sign, and a non-ASCII letter.
    for (const char16_t* bad : {u"\"not base64!\"", u"\"ab=c\"", u"\"\u00e4bc\""}) {
        valueOf(bad, d, storage);
        EXPECT_FALSE(d.ValueAsBinary(block));
    }

    std::u16string text;
    // The NUL is appended separately because construction from a literal would stop at it. The
    // value then reads as "ab", up to the NUL.
    storage = std::u16string(u"{\"v\":\"ab") + u'\0' + u"cd\"}";
    d.SetText(storage.data(), storage.size());
    d.Next();
    d.Next();
    d.ValueAsString(text);
    EXPECT_EQ(text, u"ab");
}

// The look-ahead finds an element's own item wherever it stands, passes over the items of nested
// objects and arrays, and leaves each form of decoder where it was.
TEST(DecoderLookAhead, FindsTheOwnItemAndLeavesThePosition) {
    // Two nested "Type" items precede the element's own, so a search that ignored depth would
    // return "inner" instead of "Chart".
    const std::u16string json =
        u"{\"Control\":[{\"Name\":\"C\",\"Border\":{\"Type\":\"inner\"},"
        u"\"Series\":[{\"Type\":\"nested\"}],\"Type\":\"Chart\",\"Tag\":\"t\"}]}";
    std::u16string coded = json;  // the scrambled form codes "Type" as "5"
    for (size_t at = 0; (at = coded.find(u"\"Type\"", at)) != std::u16string::npos;)
        coded.replace(at, 6, u"\"5\"");
    const std::u16string oldText =
        u"Object Report\r\n Items Control\r\n  Item\r\n   Name = C\r\n   Object Border\r\n"
        u"    Type = inner\r\n   End\r\n   Items Series\r\n    Item\r\n     Type = nested\r\n"
        u"    End\r\n   End\r\n   Type = Chart\r\n   Tag = t\r\n  End\r\n End\r\nEnd\r\n";
    struct Case {
        const char* form;
        std::unique_ptr<CvxPropertyDecoderDocBase> decoder;
        std::u16string text;
    };
    Case cases[] = {
        {"plain", std::make_unique<CvxPropertyDecoderJsonPure>(), json},
        {"scrambled", std::make_unique<CvxPropertyDecoderJsonWR>(),
         ScrambleTemplateText(coded, {})},
        {"old text", std::make_unique<CvxPropertyDecoderMarvane>(), oldText},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.form);
        CvxPropertyDecoderDocBase& d = *c.decoder;
        d.SetText(c.text.data(), c.text.size());
        // The root, the array and its element's opening.
        ASSERT_TRUE(d.Next() && d.Next() && d.Next());
        ASSERT_TRUE(d.IsItemBegin());
        std::u16string value;
        EXPECT_TRUE(d.FindOwnItemAhead(u"Type", value));
        EXPECT_EQ(value, u"Chart");
        EXPECT_FALSE(d.FindOwnItemAhead(u"Missing", value));
        EXPECT_TRUE(d.IsItemBegin());
        // Reading goes on from the element's first item to its end.
        std::vector<std::u16string> names;
        // Stops at "Border", the first nested property. Had either look-ahead moved the decoder,
        // "Name" would be missing from the list.
        while (d.Next() && !d.IsEnd()) {
            names.push_back(d.GetName());
            if (d.IsObjectProp() || d.IsArrayProp()) break;
        }
        EXPECT_EQ(names, (std::vector<std::u16string>{u"Name", u"Border"}));
    }
}
