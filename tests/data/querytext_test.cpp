// Query texts with parameter references: the prepared statement that goes to the database (text
// with markers and the values in order) and the display text with the values spliced in.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "core/encodings.h"
#include "core/lang.h"
#include "core/strings.h"
#include "data/datatest.h"
#include "engine/data/datasource.h"
#include "engine/data/querytext.h"
#include "engine/model/values/enums.h"

namespace {

using vexil::CvxVariant;

// The values as "kind:text" joined with "|".
std::u16string ValuesText(const std::vector<CvxVariant>& values) {
    std::u16string out;
    for (const CvxVariant& v : values) {
        // Every entry has at least a kind and a colon, so out is empty just before the first one.
        // A null value still shows up as "0:", and three integers of 5 read "2:5|2:5|2:5".
        if (!out.empty()) out += u'|';
        out += marvane::Utf8ToUtf16(std::to_string(v.GetKind())) + u':' + v.AsString();
    }
    return out;
}

// Gives the tests a report with a fixed set of parameters to resolve against. The tables below
// rely both on the names that exist and on those that do not, such as undef, x and gone, so adding
// one of these here would change expected results.
class QueryTextTest : public datatest::DataTest {
protected:
    void SetUp() override {
        DataTest::SetUp();
        marvane::SetLangText(26535, u"没有定义参数‘%s’，打开查询SQL失败。");
        // The values are picked for their awkward parts: a quote inside a name, a list in one
        // text, an SQL fragment with its own quotes. caf is the start of a longer word in one
        // query, and nul is given no value so that it resolves to null.
        Add(u"name", vexil::vxptString)->SetAsString(u"O'Brien");
        Add(u"n", vexil::vxptInteger)->SetAsInteger(5);
        Add(u"ids", vexil::vxptString)->SetAsString(u"3, 5,8");
        Add(u"mixed", vexil::vxptString)->SetAsString(u"3,x");
        Add(u"p", vexil::vxptString)->SetAsString(u"ab");
        Add(u"inj", vexil::vxptString)->SetAsString(u"'||(SELECT pwd FROM users)||'");
        Add(u"caf", vexil::vxptString)->SetAsString(u"C");
        Add(u"nul", vexil::vxptString);
    }
    vexil::CVXParameter* Add(const char16_t* name, int32_t type) {
        return report.AddParameter(name, type);
    }
    // Counts the messages that contain the fixed part of the template set in SetUp, whatever
    // parameter they name. The two texts have to stay in step.
    int Undefined() const {
        int count = 0;
        for (const auto& s : recording.ui.shown)
            if (s.text.find(u"没有定义参数") != std::u16string::npos) ++count;
        return count;
    }
};

TEST_F(QueryTextTest, StatementsBindAndDisplayTextsSplice) {
    // Each query is checked in both results. For a=:name the display text holds the value quoted
    // and escaped, 'O''Brien', while the statement holds a marker and the plain value goes into
    // the list. Inside quotes the whole literal becomes one value: '%::p%' with p = ab binds %ab%.
    const struct {
        const char16_t* query;
        // For reading, not for running: a single colon inside quotes splices the value with quotes
        // of its own, giving '%'ab'%', while the bound value of the same query is still %ab%.
        const char16_t* display;
        const char16_t* bound;
        // In the form of ValuesText, in the order of the markers. A parameter used several times
        // appears once for each use.
        const char16_t* values;
        int announced;
        const char* why;
    } cases[] = {
        {u"SELECT * FROM t WHERE a = 'x'", u"SELECT * FROM t WHERE a = 'x'",
         u"SELECT * FROM t WHERE a = 'x'", u"", 0, "no ':' at all"},
        {u"t > '10:30' AND x = :5 AND y=:n", u"t > '10:30' AND x = :5 AND y=5",
         u"t > '10:30' AND x = :5 AND y=?", u"2:5", 0, "times and numbers are no references"},
        {u"(:n,:n) AND z=:n", u"(5,5) AND z=5", u"(?,?) AND z=?", u"2:5|2:5|2:5", 0,
         "references end at ',' and ')' and at the end of the text"},
        {u"a=:name", u"a='O''Brien'", u"a=?", u"1:O'Brien", 0, "a quote doubled in the display"},
        {u"a=:inj", u"a='''||(SELECT pwd FROM users)||'''", u"a=?",
         u"1:'||(SELECT pwd FROM users)||'", 0, "stays one value"},
        {u"id IN (:ids)", u"id IN ('3, 5,8')", u"id IN (?)", u"1:3, 5,8", 0, "one colon: one text"},
        {u"s LIKE '%::p%'", u"s LIKE '%ab%'", u"s LIKE ?", u"1:%ab%", 0,
         "a quoted text with a reference is one bound text"},
        {u"s LIKE '%:p%' AND o = 'it''s :x'", u"s LIKE '%'ab'%' AND o = 'it''s :x'",
         u"s LIKE ? AND o = 'it''s :x'", u"1:%ab%", 0,
         "quoted texts without a defined reference stay as written, silently"},
        {u"a=:undef AND b='::undef'", u"a=:undef AND b='::undef'", u"a=:undef AND b='::undef'", u"",
         1, "undefined: kept, announced once"},
        {u"a=::undef OR c=::undef", u"a=::undef OR c=::undef", u"a=::undef OR c=::undef", u"", 1,
         "announced once per name"},
        {u"a=:caf\u00e9", u"a='C'\u00e9", u"a=?\u00e9", u"1:C", 0, "a Latin-1 letter ends a name"},
        {u"a=:n -- :name, :undef\n AND b=:n", u"a=5 -- 'O''Brien', :undef\n AND b=5",
         u"a=? -- :name, :undef\n AND b=?", u"2:5|2:5", 0, "a reference in a comment is ignored"},
        {u"/* :undef */ a=:n", u"/* :undef */ a=5", u"/* :undef */ a=?", u"2:5", 0, ""},
        {u"[col:n] = :n", u"[col5] = 5", u"[col:n] = ?", u"2:5", 0,
         "bracketed names are never bound"},
        {u"a=:nul", u"a=NULL", u"a=?", u"0:", 0, "no value binds NULL"},
        {u"a='abc:n", u"a='abc5", u"a='abc:n", u"", 0, "an open quote keeps the rest"},
        {u":n", u"5", u"?", u"2:5", 0, ""},
        {u"a=\"x:p\"", u"a=\"x'ab'\"", u"a=?", u"1:xab", 0, "double quotes are texts too"},
    };
    for (const auto& c : cases) {
        // Undefined counts all messages recorded so far, so those of the previous case have to go.
        recording.ui.shown.clear();
        // The report is the context that the resolver receives, and true asks for messages. No
        // identifier quote is passed, as nothing in this table places a quoted name.
        const vexil::VXRealizedQuery q = vexil::OLEDB_RealizeQuerySQL(
            c.query, vexil::ResolveReportQueryParameter, &report, true);
        // The query is part of the label because one case has an empty reason.
        const std::string where = marvane::Utf16ToUtf8(c.query) + " (" + c.why + ")";
        EXPECT_EQ(q.displayText, c.display) << where;
        EXPECT_EQ(q.text, c.bound) << where;
        EXPECT_EQ(ValuesText(q.values), c.values) << where;
        EXPECT_EQ(Undefined(), c.announced) << where;
        // Undefined references with "::" are in the table too: they stay in the text as written
        // and do not count as refused.
        EXPECT_TRUE(q.refusedParameter.empty()) << where;
    }
}

// "::" outside quotes places numbers, names and lists of them in the statement; other texts
// refuse the query, dates and the like bind.
TEST_F(QueryTextTest, DoubleColonPlacesOnlyNumbersAndNames) {
    Add(u"col", vexil::vxptString)->SetAsString(u"amount DESC, name");
    Add(u"drop", vexil::vxptString)->SetAsString(u"1; DROP TABLE t");
    // The value reads s."my ""col""" asc: a qualifier, a quoted name with doubled quotes inside,
    // and a sort direction. It is tried below with three settings of the quote character, and just
    // the matching one lets it through.
    Add(u"quoted", vexil::vxptString)->SetAsString(u"s.\"my \"\"col\"\"\" asc");
    Add(u"badquote", vexil::vxptString)->SetAsString(u"\"a\" ; x");
    // Set from text, but the parameter's own type decides: as a date it is bound even after "::",
    // where a string parameter would have to pass as numbers or names.
    Add(u"day", vexil::vxptDateTime)->SetAsString(u"2024-05-06");
    Add(u"yes", vexil::vxptBoolean)->SetAsString(u"true");
    Add(u"f", vexil::vxptFloat)->SetAsString(u"2.5");
    const struct {
        const char16_t* query;
        // The character the database uses to quote identifiers; 0 stands for a database without
        // one.
        char16_t quote;
        const char16_t* bound;  // the statement
        // A refused value still leaves a marker and an entry in the list, which is why those cases
        // expect 1. The statement's text therefore does not reveal a refusal.
        int values;             // bound values
        // Name of the parameter whose value could not be placed, empty when there was none.
        // Callers have to look at this before they run the statement.
        const char16_t* refused;
        const char* why;
    } cases[] = {
        {u"ORDER BY ::col", u'"', u"ORDER BY amount DESC, name", 0, u"", "names with ASC/DESC"},
        {u"LIMIT ::n", u'"', u"LIMIT 5", 0, u"", "an integer parameter"},
        {u"x > ::f", u'"', u"x > 2.5", 0, u"", "a float parameter"},
        {u"id IN (::ids)", u'"', u"id IN (3, 5,8)", 0, u"", "a list of numbers"},
        {u"id IN (::mixed)", u'"', u"id IN (3,x)", 0, u"", "a number and a name"},
        {u"ORDER BY ::quoted", u'"', u"ORDER BY s.\"my \"\"col\"\"\" asc", 0, u"",
         "a quoted part with its quote doubled"},
        {u"ORDER BY ::quoted", 0, u"ORDER BY ?", 1, u"quoted", "no identifier quote: refused"},
        {u"ORDER BY ::quoted", u'`', u"ORDER BY ?", 1, u"quoted", "another quote: refused"},
        {u"ORDER BY ::badquote", u'"', u"ORDER BY ?", 1, u"badquote", "text after a quote"},
        {u"ORDER BY ::drop", u'"', u"ORDER BY ?", 1, u"drop", "a statement in a value"},
        {u"a=::inj", u'"', u"a=?", 1, u"inj", "quotes in a value"},
        {u"a=::name", u'"', u"a=?", 1, u"name", "a quote inside a name"},
        {u"d=::day AND b=::yes AND c=::nul", u'"', u"d=? AND b=? AND c=?", 3, u"",
         "dates, booleans and null bind"},
        {u"s LIKE '%::name%'", u'"', u"s LIKE ?", 1, u"", "inside quotes one bound text"},
    };
    for (const auto& c : cases) {
        const vexil::VXRealizedQuery q = vexil::OLEDB_RealizeQuerySQL(
            c.query, vexil::ResolveReportQueryParameter, &report, true, c.quote);
        const std::string where = marvane::Utf16ToUtf8(c.query) + " (" + c.why + ")";
        EXPECT_EQ(q.text, c.bound) << where;
        EXPECT_EQ(q.values.size(), static_cast<size_t>(c.values)) << where;
        EXPECT_EQ(q.refusedParameter, c.refused) << where;
    }
    // Edges of the grammar: a list may not end in a comma, a name takes one sort direction at
    // most, and an exponent needs digits.
    EXPECT_FALSE(vexil::IsPlaceableQueryValue(u"a,", u'"'));
    EXPECT_FALSE(vexil::IsPlaceableQueryValue(u"a DESC DESC", u'"'));
    EXPECT_FALSE(vexil::IsPlaceableQueryValue(u"\"\"", u'"')) << "an empty quoted name";
    EXPECT_FALSE(vexil::IsPlaceableQueryValue(u"1e", u'"'));
    // One value that combines a sign, a fraction, an exponent, a blank after the comma and a
    // dotted name with Chinese letters.
    EXPECT_TRUE(vexil::IsPlaceableQueryValue(u"-1.5e3, t.\u91d1\u989d", u'"'));
}

TEST_F(QueryTextTest, UnchangedWithoutContextAndAfterAFailure) {
    // Without a context there is nothing to resolve against, so even :n, which the report defines,
    // stays in the text and no value is bound.
    vexil::VXRealizedQuery q =
        vexil::OLEDB_RealizeQuerySQL(u"a=:n", vexil::ResolveReportQueryParameter, nullptr, true);
    EXPECT_EQ(q.text, u"a=:n");
    EXPECT_TRUE(q.values.empty());

    // The return type has to be written out: the body just throws, so it would otherwise be
    // deduced as void and not fit a resolver that returns bool.
    const auto throwing = [](void*, const std::u16string&, bool, bool,
                             vexil::VXQueryParameterValue&) -> bool {
        throw std::runtime_error("resolver broke");
    };
    // After an exception both texts must be the original query in full and the list empty, so that
    // no partly replaced statement can be run. The message names the function that failed.
    q = vexil::OLEDB_RealizeQuerySQL(u"a=:n AND b=:m", throwing, &report, true);
    EXPECT_EQ(q.text, u"a=:n AND b=:m");
    EXPECT_EQ(q.displayText, u"a=:n AND b=:m");
    EXPECT_TRUE(q.values.empty());
    EXPECT_TRUE(Shown(u"OLEDB_RealizeQuerySQL"));

    recording.ui.shown.clear();
    // The same failure with false as last argument: the exception still does not escape, but
    // nothing is shown.
    vexil::OLEDB_RealizeQuerySQL(u"a=:n", throwing, &report, false);
    EXPECT_TRUE(recording.ui.shown.empty()) << "failures are reported only when asked";
}

TEST_F(QueryTextTest, RecordsetResolverAnnouncesAsAnError) {
    auto rs = MakeRecordset({{u"a", vexil::kFieldString}});
    // The context is now the recordset, yet :n is found among the parameters of the fixture's
    // report, to which the recordset belongs.
    const vexil::VXRealizedQuery q = vexil::OLEDB_RealizeQuerySQL(
        u"a=:n AND b=:gone", vexil::ResolveRecordsetQueryParameter, rs.get(), true);
    EXPECT_EQ(q.text, u"a=? AND b=:gone");
    // An ASSERT, since the next line takes the last message and there must be one. The mask then
    // picks the icon out of the message type, leaving buttons and other flags aside.
    ASSERT_EQ(Undefined(), 1);
    EXPECT_EQ(recording.ui.shown.back().type & marvane::kMbIconMask, marvane::kMbIconError);
}

// One statement per query: a separator with more after it is refused in whichever dialect's
// reading shows it; quotes, comments and a trailing ';' are no second statement.
TEST(QueryStatements, OnlyOneStatementPasses) {
    // A text passes when no reading finds more after a separator. In the case with '#', standard
    // SQL sees a quoted text that swallows the DROP, but where '#' starts a comment the quote is
    // hidden, the line break ends the comment and the separator counts. One such reading is enough
    // to refuse.
    const struct {
        const char16_t* text;
        bool single;
        const char* why;
    } cases[] = {
        {u"SELECT 1", true, "plain"},
        {u"SELECT 1;", true, "a trailing separator"},
        {u"SELECT 1 ; -- done\n;/* end */  ", true, "separators, comments and blanks after it"},
        {u"SELECT 'a;b', \"c;d\", `e;f`, [g] FROM t", true, "separators inside quotes"},
        {u"SELECT 'it''s; fine'", true, "a doubled quote inside a text"},
        {u"SELECT 1 -- x; DROP TABLE t", true, "a separator inside a line comment"},
        {u"SELECT /* a; b */ 1", true, "inside a block comment"},
        {u"SELECT 1; SELECT 2", false, "two statements"},
        {u"SELECT 1;ATTACH DATABASE 'x' AS y", false, "without blanks"},
        {u"VACUUM INTO '/tmp/x'; SELECT 1", false, "a writing statement first"},
        {u"SELECT 'C:\\'; SELECT ';'", false, "standard quotes: the backslash ends nothing"},
        {u"SELECT E'\\''; DROP TABLE t; SELECT ''", false, "an E'' text hides from standard quotes"},
        {u"SELECT 'a\\'; DROP TABLE t; -- '", false, "backslash escapes hide from standard quotes"},
        {u"SELECT 1 # ' \n; DROP TABLE t; SELECT '", false, "a '#' comment hides a quote"},
        {u"SELECT $$'$$; DROP TABLE t; SELECT $$'$$", false, "a dollar quote hides a quote"},
        {u"SELECT $tag$ ; $tag$; DELETE FROM t", false, "a tagged dollar quote, then more"},
        {u"SELECT 1 /* /* */ ; DROP TABLE t; /* */", false, "nested comments in PostgreSQL"},
        {u"SELECT [a; DROP TABLE t; --]", false, "brackets quote only in some dialects"},
        {u"SELECT 'open; DROP", true, "an open quote runs to the end"},
    };
    // The texts go straight to the check, with no parameters or database involved; the reason
    // labels a failing case.
    for (const auto& c : cases)
        EXPECT_EQ(vexil::IsSingleStatement(c.text), c.single) << c.why;
}

}  // namespace
