/*
 * Checks how JSON text is read into trees of object, array and atom nodes, how such trees are
 * edited and written back, and how the free helpers escape, unescape and sniff text. Reader tests
 * compare either the text written back after a parse or the exact message of the exception thrown,
 * where the message is followed by an excerpt of the remaining input. Writer tests build a tree by
 * hand and compare its text or its members. The last test sends the writer's text through a file
 * and Python's parser, then reads the result into a second tree for comparison.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "core/encodings.h"
#include "core/exceptions.h"
#include "core/files.h"
#include "core/json.h"
#include "core_test_util.h"

using namespace marvane;

using vxtest::U8;

namespace {

// Reads `text` into an object or array document (by its first character) and writes it back
// without line breaks.
std::u16string RoundTrip(const std::u16string& text) {
    // The npos test comes first so that blank text never indexes past the end; such text goes to
    // the object document, whose null result then fails the expectation.
    const bool array = text.find_first_not_of(u" \t\r\n") != std::u16string::npos &&
                       text[text.find_first_not_of(u" \t\r\n")] == u'[';
    if (array) {
        CmvArrayJson doc;
        EXPECT_NE(doc.Parse(text.c_str(), static_cast<int>(text.size())), nullptr) << U8(text);
        return doc.ToText();
    }
    CmvObjectJson doc;
    EXPECT_NE(doc.Parse(text.c_str(), static_cast<int>(text.size())), nullptr) << U8(text);
    return doc.ToText();
}

// The message of the CmvException code 11 that reading `text` throws.
std::u16string ParseError(const std::u16string& text) {
    // Both documents exist so that one reference can pick either. The cast gives the conditional a
    // common base type. Only the first character is looked at, so an array text passed here must
    // not start with a blank.
    CmvObjectJson object;
    CmvArrayJson array;
    CmvBaseJson& doc = text[0] == u'[' ? static_cast<CmvBaseJson&>(array) : object;
    try {
        doc.Parse(text);
    } catch (const CmvException& e) {
        EXPECT_EQ(e.code(), kErrJson);
        return e.message();
    }
    // Reached only when nothing was thrown. ADD_FAILURE doesn't stop the test, so the caller still
    // needs a string to compare.
    ADD_FAILURE() << "no error for " << U8(text);
    return u"";
}

// Stands between message and excerpt, and is expected even when the excerpt is empty, as for input
// that ends too early.
const std::u16string kData = u". \r\ndata: ";

}  // namespace

TEST(JsonReader, LenientTextsAndKeyOrder) {
    struct Case {
        std::u16string in, out;
    } cases[] = {
        {u"{\"b\":1,\"a\":2}", u"{\"a\":2,\"b\":1}"},  // key order, not input order
        {u"{\"ab\":1,\"a\":2,\"\u00e9\":3,\"B\":4}", u"{\"B\":4,\"a\":2,\"ab\":1,\"\u00e9\":3}"},
        {u"{\"a\":1 \"b\":2}", u"{\"a\":1,\"b\":2}"},  // members separated by a blank
        {u"{\"a\":1,}", u"{\"a\":1}"},
        {u"{\"a\":1,\"a\":[2]}", u"{\"a\":[2]}"},  // a repeated key replaces the member
        {u"{\"\":x}", u"{\"\":x}"},
        {u"{\"a\":tru}", u"{\"a\":tru}"},  // literals are kept as they stand
        {u"{\"a\":}", u"{\"a\":}"},
        {u"{ \"n\" : -1.5e3 , \"t\":true,\"z\":null }", u"{\"n\":-1.5e3,\"t\":true,\"z\":null}"},
        {u"[1 2]", u"[1,2]"},
        {u"[,1]", u"[,1]"},  // an empty literal first
        {u"[1,]", u"[1]"},
        {u"[]", u"[]"},
        {u"  {}  \r\n\t ", u"{}"},
        {u"[{\"a\":[[]]},\"s\"]", u"[{\"a\":[[]]},\"s\"]"},
        {u"{\"s\":\"x\\\\y\"}", u"{\"s\":\"x\\\\y\"}"},
        // standard escapes; control characters come back as \u00XX
        {u"{\"s\":\"\\/\\b\\f\\u00e9\\u0001\"}", u"{\"s\":\"/\\u0008\\u000C\u00e9\\u0001\"}"},
        {u"{\"k\\\"\\u0041\":1}", u"{\"k\\\"A\":1}"},  // escapes in keys
    };
    for (const Case& c : cases) EXPECT_EQ(RoundTrip(c.in), c.out) << U8(c.in);
}

TEST(JsonReader, StringValues) {
    CmvObjectJson doc;
    ASSERT_TRUE(doc.Parse(
        u"{\"a\":\"x\\\\y\",\"e\":\"\\ud83d\\ude00\",\"q\":\"\\\"\\r\\n\\t\",\"k\\u00e9\":1,"
        u"\"lit\":tru}"));
    const CmvJsonObjectNode& root = doc.object();
    EXPECT_EQ(root.GetText(u"a"), u"x\\y");
    EXPECT_EQ(root.GetText(u"e"), u"\U0001F600");  // a surrogate pair
    EXPECT_EQ(root.GetText(u"q"), u"\"\r\n\t");
    // Lookup uses the decoded key: the input spells it with an escape, the search with the
    // character itself.
    ASSERT_NE(root.FindAtom(u"k\u00e9"), nullptr);
    const CmvJsonAtomNode* lit = root.FindAtom(u"lit");
    ASSERT_NE(lit, nullptr);
    EXPECT_EQ(lit->type(), kJsonLiteral);
    // A literal's spelling isn't checked on reading, so code that expects true, false, null or a
    // number has to examine the value itself.
    EXPECT_EQ(lit->value(), u"tru");
    EXPECT_TRUE(root.FindAtom(u"a")->IsString());
}

// The excerpt starts where reading stopped, after blanks are skipped: {"a" 1} gives 1}. An
// unclosed string is shown from its opening quote and a bad escape from its backslash. In the last
// case the comma after 1 is accepted, so the complaint is about the missing bracket and the
// excerpt starts at the brace.
TEST(JsonReader, ErrorsNameTheFailingText) {
    const std::u16string escape =
        u"After escape symbol '\\', it should be one of the char of JSON (\\ \" \\r \\n \\t).";
    // Guards the heavily escaped literal above, on which three of the cases below depend.
    EXPECT_EQ(escape.size(), 77u);
    struct Case {
        std::u16string in, message;
    } cases[] = {
        {u"{\"a\":1}}", u"There is unresolved data at the end of the data" + kData + u"}"},
        {u"{\"a\":1}  x ", u"There is unresolved data at the end of the data" + kData + u"x "},
        {u"[1}", u"The expected ']' char was not found" + kData + u"}"},
        {u"[1,2", u"The expected ']' char was not found" + kData},
        {u"{\"a\" 1}", u"The expected ':' char was not found" + kData + u"1}"},
        {u"{a:1}", u"The expected '\"' char was not found" + kData + u"a:1}"},
        {u"{\"a\":1", u"The expected '}' char was not found" + kData},
        {u"{\"a\":\"abc", u"The expected '\"' char was not found" + kData + u"\"abc"},
        {u"{\"ab", u"The expected '\"' char was not found" + kData + u"\"ab"},
        {u"{\"a\":\"x\\qy\"}", escape + kData + u"\\qy\"}"},
        {u"{\"a\":\"\\u12\"}", escape + kData + u"\\u12\"}"},
        {u"{\"a\":\"\\u12G4\"}", escape + kData + u"\\u12G4\"}"},
        {u"{\"a\":[1,}]}", u"The expected ']' char was not found" + kData + u"}]}"},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseError(c.in), c.message) << U8(c.in);
}

TEST(JsonReader, ErrorExcerptAndPartialTree) {
    EXPECT_EQ(BuildJsonErrorContext(nullptr, nullptr, u"m"), u"m" + kData);
    const std::u16string text300(300, u'x'), text100(100, u'x');
    // The excerpt holds at most 128 units: 300 are cut to 128, while 100 are kept whole.
    EXPECT_EQ(BuildJsonErrorContext(text300.data(), text300.data() + 300, u"m"),
              u"m" + kData + std::u16string(128, u'x'));
    EXPECT_EQ(BuildJsonErrorContext(text100.data(), text100.data() + 100, u"m"),
              u"m" + kData + text100);
    // The message is narrow UTF-8 here, so the two bytes C3 A9 must arrive as the single unit é.
    EXPECT_EQ(FormatJsonParseError(text100.data(), text100.data() + 3, "\xC3\xA9"),
              u"\u00e9" + kData + u"xxx");
    // through the reader: a long tail is cut to 128 units
    EXPECT_EQ(ParseError(u"{" + text300),
              u"The expected '\"' char was not found" + kData + std::u16string(128, u'x'));

    CmvObjectJson doc;
    // The input ends inside the array, after a comma. The tree then holds a and a one-element b,
    // so a caller that catches the exception must not take the document for a complete one.
    EXPECT_THROW(doc.Parse(u"{\"a\":1,\"b\":[2,"), CmvException);
    EXPECT_NE(doc.object().FindAtom(u"a"), nullptr);  // what was read stays
    ASSERT_NE(doc.object().FindArray(u"b"), nullptr);
    EXPECT_EQ(doc.object().FindArray(u"b")->Count(), 1u);
    EXPECT_TRUE(doc.Parse(u"{}"));  // the next read starts empty
    EXPECT_EQ(doc.object().Count(), 0u);
}

// A null result means that the text doesn't open with this document's bracket, or that there is no
// text at all. Once the bracket has matched, faults are thrown instead.
TEST(JsonReader, NotThisKindOfDocument) {
    CmvObjectJson object;
    CmvArrayJson array;
    const char16_t text[] = u"[1]";
    EXPECT_EQ(object.Parse(text), nullptr);
    EXPECT_EQ(object.Parse(nullptr), nullptr);
    EXPECT_EQ(object.Parse(text, 0), nullptr);
    EXPECT_EQ(object.Parse(u"  \r\n"), nullptr);
    EXPECT_EQ(array.Parse(u"{\"a\":1}"), nullptr);
    // On success the result points just past what was read, here the three units of [1].
    EXPECT_EQ(array.Parse(text), text + 3);
    // The closing bracket is there in memory, but the given length of 2 must keep the reader from
    // seeing it.
    EXPECT_THROW(array.Parse(text, 2), CmvException);  // "[1" without its bracket
}

TEST(JsonReader, NestingIsBounded) {
    auto nested = [](int levels) {
        return std::u16string(static_cast<size_t>(levels), u'[') +
               std::u16string(static_cast<size_t>(levels), u']');
    };
    CmvArrayJson doc;
    // The limit itself is still accepted; one level more is the first to be refused.
    EXPECT_TRUE(doc.Parse(nested(kJsonMaxDepth)));
    for (int levels : {kJsonMaxDepth + 1, 100000}) {
        try {
            doc.Parse(nested(levels));
            ADD_FAILURE() << levels;
        } catch (const CmvException& e) {
            EXPECT_EQ(e.code(), kErrJson);
            // rfind with position 0 tests only the start of the message, since an excerpt follows
            // it. The 512 is spelled out, so a change of kJsonMaxDepth needs a change here too.
            EXPECT_EQ(e.message().rfind(
                          u"The data nests objects and arrays more than 512 levels deep", 0),
                      0u)
                << U8(e.message());
        }
    }
    // Objects count towards the same limit as arrays: 600 levels exceed 512.
    CmvObjectJson object;
    std::u16string deep;
    for (int i = 0; i < 600; ++i) deep += u"{\"a\":";
    EXPECT_THROW(object.Parse(deep + u"1" + std::u16string(600, u'}')), CmvException);
}

TEST(JsonWriter, Layout) {
    CmvObjectJson doc;
    doc.object().SetLiteral(u"a", u"1");
    doc.object().AddArrayNode(u"b")->AddLiteral(u"2");
    // Indentation follows depth: members of the root get one tab, the 2 inside the array gets two,
    // and the array's closing bracket returns to one.
    EXPECT_EQ(doc.ToText(u"\r\n", u"\t"), u"{\r\n\t\"a\":1,\r\n\t\"b\":[\r\n\t\t2\r\n\t]\r\n}");
    EXPECT_EQ(doc.ToText(), u"{\"a\":1,\"b\":[2]}");
    // A null line break leaves the indentation in force, so the blanks appear in the middle of the
    // single line: two before a member, four before the 2.
    EXPECT_EQ(doc.ToText(nullptr, u"  "), u"{  \"a\":1,  \"b\":[    2  ]}");

    // a node written on its own keeps its depth
    std::u16string out;
    doc.object().FindArray(u"b")->Write(out, u"\n", u"\t");
    // The opening bracket gets no indentation, but the item and the closing bracket are placed as
    // they would be within the whole document.
    EXPECT_EQ(out, u"[\n\t\t2\n\t]");

    // An empty container still gets its line break between the brackets when one is asked for.
    CmvArrayJson empty;
    EXPECT_EQ(empty.ToText(u"\r\n", nullptr), u"[\r\n]");
    CmvObjectJson emptyObject;
    EXPECT_EQ(emptyObject.ToText(u"\r\n", u"\t"), u"{\r\n}");
}

TEST(JsonWriter, MemberOperations) {
    CmvObjectJson doc;
    CmvJsonObjectNode& root = doc.object();
    // Numbers are stored as text with six decimals. NaN and the infinities have no JSON spelling
    // and become null, so they can't be told from a real null afterwards.
    EXPECT_EQ(root.SetNumber(u"h", 0.5)->value(), u"0.500000");
    EXPECT_EQ(root.SetNumber(u"two", 2)->value(), u"2.000000");
    EXPECT_EQ(root.SetNumber(u"nan", std::nan(""))->value(), u"null");
    EXPECT_EQ(root.SetNumber(u"inf", -INFINITY)->value(), u"null");
    EXPECT_EQ(root.SetInteger(u"i", -42)->value(), u"-42");
    EXPECT_EQ(root.SetBool(u"t", true)->value(), u"true");
    EXPECT_EQ(root.AddNullNode(u"n")->value(), u"null");
    root.SetString(u"s", u"text");
    EXPECT_EQ(root.FindAtom(u"s")->type(), kJsonString);
    EXPECT_EQ(root.FindAtom(u"t")->type(), kJsonLiteral);

    CmvJsonObjectNode* child = root.AddObjectNode(u"o");
    EXPECT_EQ(child->parent(), &root);
    EXPECT_EQ(child->Depth(), 1);
    CmvJsonArrayNode* list = child->AddArrayNode(u"l");
    CmvJsonObjectNode* item = list->AddObjectNode();
    // Depth counts the steps up to the root: item lies in l, l in o, and o in the root, which
    // makes 3.
    EXPECT_EQ(item->Depth(), 3);
    EXPECT_EQ(list->Item(0), item);
    // An index past the end gives null, not an exception.
    EXPECT_EQ(list->Item(1), nullptr);

    // finds answer null for a missing key or the wrong kind
    EXPECT_EQ(root.FindAtom(u"o"), nullptr);
    EXPECT_EQ(root.FindArray(u"s"), nullptr);
    EXPECT_EQ(root.FindObject(u"missing"), nullptr);
    EXPECT_EQ(root.FindObject(u"o"), child);
    // The fallback also serves for a member that exists but is an object.
    EXPECT_EQ(root.GetText(u"o", u"fallback"), u"fallback");

    // replacing a member deletes the old child (ASan reports a leak otherwise)
    root.SetString(u"o", u"replaced");
    // The pointer child is dangling from here on, so the remaining checks go through root.
    EXPECT_EQ(root.GetText(u"o"), u"replaced");
    // The result tells whether there was a member to remove, hence false the second time.
    EXPECT_TRUE(root.Remove(u"o"));
    EXPECT_FALSE(root.Remove(u"o"));
    root.Clear();
    EXPECT_EQ(root.Count(), 0u);
}

TEST(JsonHelpers, EscapingAndSniffing) {
    struct Case {
        std::u16string raw, escaped;
    } cases[] = {
        {u"plain \u6c49", u"plain \u6c49"},
        {u"tab\tlf\ncr\r", u"tab\\tlf\\ncr\\r"},
        {u"q\"b\\", u"q\\\"b\\\\"},
        {std::u16string(u"\x01\x1f\0x", 4), u"\\u0001\\u001F\\u0000x"},
        {u"\x7f/", u"\x7f/"},
    };
    for (const Case& c : cases) {
        // Each case is checked in both directions. The view carries its length, which lets the
        // text with an embedded zero character through whole.
        EXPECT_EQ(EscapeJsonText(std::u16string_view(c.raw)), c.escaped) << U8(c.raw);
        EXPECT_EQ(UnescapeJsonText(c.escaped.data(), c.escaped.size()), c.raw) << U8(c.raw);
    }
    EXPECT_EQ(EscapeJsonText(u"a\"b"), u"a\\\"b");
    EXPECT_EQ(EscapeJsonText(static_cast<const char16_t*>(nullptr)), u"");
    EXPECT_FALSE(HasJsonEscapeChars(nullptr));
    EXPECT_FALSE(HasJsonEscapeChars(u"plain \u00e9"));
    for (const char16_t* s : {u"a\tb", u"a\"", u"\\", u"\x01", u"\r"})
        EXPECT_TRUE(HasJsonEscapeChars(s));

    // unknown pairs and broken \u escapes are dropped whole
    const std::u16string broken = u"a\\qb\\u12zc\\";
    EXPECT_EQ(UnescapeJsonText(broken.data(), broken.size()), u"ab12zc");
    const std::u16string pair = u"\\uD83D\\uDE00\\/";
    EXPECT_EQ(UnescapeJsonText(pair.data(), pair.size()), u"\U0001F600/");

    EXPECT_TRUE(IsWhiteSpaceChar(u' '));
    EXPECT_TRUE(IsWhiteSpaceChar(u'\r'));
    // Form feed and the ideographic space don't count as blanks, although other definitions of
    // white space include them.
    EXPECT_FALSE(IsWhiteSpaceChar(u'\f'));
    EXPECT_FALSE(IsWhiteSpaceChar(u'\u3000'));

    const std::u16string object = u" \t{\"a\":1}\t \r\n", array = u"[1]";
    // Blanks around the braces are ignored at both ends.
    EXPECT_TRUE(LooksLikeJsonObject(object.data(), object.size()));
    EXPECT_FALSE(LooksLikeJsonObject(object.data(), 5));  // the "}" lies beyond the length
    EXPECT_FALSE(LooksLikeJsonObject(array.data(), array.size()));
    EXPECT_FALSE(LooksLikeJsonObject(u" { ", 3));
    EXPECT_FALSE(LooksLikeJsonObject(nullptr, 4));
    EXPECT_TRUE(LooksLikeJsonObjectNarrow(" {} ", 4));
    EXPECT_FALSE(LooksLikeJsonObjectNarrow("[{}]", 4));

    EXPECT_TRUE(ContainsNoDoubleQuote(u"abc"));
    EXPECT_FALSE(ContainsNoDoubleQuote(u"a\"c"));
    // Null gives false as well, so false alone doesn't prove that a quote was found.
    EXPECT_FALSE(ContainsNoDoubleQuote(nullptr));
}

// The writer's output is judged by Python's JSON parser; what Python writes back (with its own
// \u escapes) must read into the same tree.
TEST(JsonWriter, StrictParserAcceptsOutput) {
    CmvObjectJson doc;
    CmvJsonObjectNode& root = doc.object();
    // The explicit length of 8 keeps the zero character and the three letters after it; without it
    // the text would end at the zero.
    root.SetString(u"controls", std::u16string(u"\x01\x08\x0c\x1f\0end", 8));
    root.SetString(u"quote \" and \\ key\t", u"\"\\/\r\n\t");
    root.SetString(u"\u6c49\u5b57", u"\u00e9 \U0001F600");
    root.SetNumber(u"number", 2.5);
    root.SetNumber(u"nan", std::nan(""));
    root.SetInteger(u"integer", -7);
    root.SetBool(u"bool", false);
    root.AddNullNode(u"null");
    CmvJsonArrayNode* list = root.AddArrayNode(u"list");
    list->AddString(u"x");
    list->AddNumber(1e20);
    list->AddArrayNode();
    list->AddObjectNode()->AddObjectNode(u"deep")->SetBool(u"b", true);
    root.AddObjectNode(u"empty");

    vxtest::ScratchFolder dir;
    const std::u16string text = doc.ToText(u"\r\n", u"\t");
    WriteTextFile(text.c_str(), -1, vxtemUTF8Pure, dir.Wide("out.json"));
    const std::string command =
        "python3 -m json.tool '" + dir.Path("out.json") + "' > '" + dir.Path("back.json") + "'";
    // A failed command leaves nothing worth reading back, so the test stops here. A missing
    // python3 fails it just as rejected output does.
    ASSERT_EQ(std::system(command.c_str()), 0) << U8(text);

    std::u16string back;
    ReadTextFile(dir.Wide("back.json"), back);
    CmvObjectJson reread;
    ASSERT_TRUE(reread.Parse(back)) << U8(back);
    // Python writes 2.5 and 1e+20 its own way: compare those members as numbers
    EXPECT_EQ(std::stod(U8(reread.object().GetText(u"number"))), 2.5);
    EXPECT_EQ(std::stod(U8(reread.object().FindArray(u"list")->Item(1)->AsAtom()->value())), 1e20);
    // Both members take the writer's own spelling again, 2.5 as 2.500000 for instance, so that the
    // comparison of the whole text below can only fail over a real difference.
    reread.object().SetNumber(u"number", 2.5);
    reread.object().FindArray(u"list")->Item(1)->AsAtom()->SetValue(
        list->Item(1)->AsAtom()->value(), false);
    EXPECT_EQ(reread.ToText(), doc.ToText());
}
