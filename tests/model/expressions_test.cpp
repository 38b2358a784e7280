// Report expressions: term resolution, math functions, memo texts, summary accumulation and the
// memo box's display text.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/encodings.h"
#include "core/exceptions.h"
#include "core/lang.h"
#include "engine/data/field.h"
#include "engine/data/recordset.h"
#include "engine/model/controls/controltypes.h"
#include "engine/model/expr/expressions.h"
#include "engine/model/report/parameter.h"
#include "engine/model/report/report.h"
#include "engine/model/expr/summaries.h"
#include "include/vexil/enums.h"
#include "modeltest.h"

using namespace vexil;

namespace {

using modeltest::U8;

// Holds one report with a three-record recordset and two parameters. Rate exists both as a field
// (0.5) and as a parameter (7), so a result tells which of the two a name was resolved to. The
// summary tests derive from this class and depend on the same records; a change to the data shifts
// their expected numbers.
class Expressions : public modeltest::ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        // The quotes around %s matter: the argument count test searches the message for the
        // function name in single quotes.
        marvane::SetLangText(26514, u"表达式中函数 '%s' 的参数未正确提供。");
        rs = report.EnsureDetailGrid()->GetRecordset();
        amount = rs->AddField(u"Amount", kFieldFloat);
        // This is the format a bare [#Amount#] takes over, which is why the memo tests expect
        // "1.00" and not "1".
        amount->SetFormat(u"0.00");
        name = rs->AddField(u"Name", kFieldString);
        date = rs->AddField(u"OrderDate", kFieldDateTime);
        rate = rs->AddField(u"Rate", kFieldFloat);
        rs->OpenStore(true);
        // Amount 1, null, 2; names b, a;x, b.
        const char16_t* amounts[] = {u"1", nullptr, u"2"};
        const char16_t* names[] = {u"b", u"a;x", u"b"};
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(rs->Append());
            // A nullptr text makes the field null, which the second record needs: it separates
            // summary functions that count nulls from those that skip them.
            amount->SetAsString(amounts[i]);
            name->SetAsString(names[i]);
            date->SetAsString(u"2024-03-05");
            rate->SetAsFloat(0.5);
            ASSERT_TRUE(rs->Post());
        }
        // Appending leaves the recordset on the last record. Tests that don't move it themselves
        // expect the first one, with Amount 1 and Name b.
        rs->First();
        CVXParameter* p = report.AddParameter(u"Rate", vxptFloat);
        p->SetAsFloat(7);
        CVXParameter* q = report.AddParameter(u"Region", vxptString);
        q->SetAsString(u"North");
    }
    double Calc(const char16_t* text) {
        CvxRunTimeExpression e(&report, text);
        // An ASSERT can't be used in a function that returns a value, so evaluation goes on after
        // a failure; an invalid expression then gives 0.
        EXPECT_TRUE(e.IsValid()) << U8(text);
        return e.Calculate();
    }
    std::u16string Memo(const char16_t* text) {
        CvxMemoText memo;
        memo.Parse(text, &report);
        return memo.BuildText();
    }

    // gtest builds a new fixture object for each test, so a test may move the cursor, edit records
    // or add controls without affecting the next.
    CVXReport report;
    // These pointers are handed out by the report's objects and are not deleted here; they are of
    // use only while the report above lives.
    CVXRecordset* rs = nullptr;
    CVXField* amount = nullptr;
    CVXField* name = nullptr;
    CVXField* date = nullptr;
    CVXField* rate = nullptr;
};

TEST_F(Expressions, MathFunctions) {
    // The two rounding functions differ at halves. round45 goes upwards, so 2.5 gives 3 and -2.5
    // gives -2; round465 goes to the even neighbour, so 2.5 gives 2 and 3.5 gives 4. Amount*10
    // reads the current record, whose Amount is 1. Sum() is 0 because no records have been
    // accumulated.
    const struct {
        const char16_t* text;
        double value;
    } cases[] = {
        {u"round45(2.5,0)", 3},   {u"round465(2.5,0)", 2},   {u"round465(3.5,0)", 4},
        {u"round45(-2.5,0)", -2}, {u"ROUND45(1.235,2)", 1.24}, {u"maxArray(3,7,5)", 7},
        {u"minArray(3,7,-5)", -5}, {u"pow(2,10)", 1024},     {u"abs(-3)+floor(2.7)", 5},
        {u"ceil(2.1)*2", 6},      {u"round(2.5)", 3},        {u"atan2(0,-1)", M_PI},
        {u"round45(Amount*10,0)", 10}, {u"Sum()", 0},
    };
    for (const auto& c : cases) EXPECT_NEAR(Calc(c.text), c.value, 1e-12) << U8(c.text);
    CvxRunTimeExpression root(&report, u"sqrt(-1)");
    // A NaN comes through as it is and isn't turned into the 0 of an invalid expression. It needs
    // isnan, since NaN compares unequal even to itself.
    EXPECT_TRUE(std::isnan(root.Calculate()));
}

TEST_F(Expressions, WrongArgumentCountThrowsAtEvaluation) {
    // The number of arguments is not checked while parsing: these expressions are valid and fail
    // only when calculated. Callers must therefore expect an exception from Calculate even after
    // IsValid returned true.
    for (const char16_t* text : {u"maxArray(3)", u"round45(2)", u"abs(1,2)", u"pow(1)"}) {
        CvxRunTimeExpression e(&report, text);
        ASSERT_TRUE(e.IsValid()) << U8(text);
        try {
            e.Calculate();
            ADD_FAILURE() << "no exception for " << U8(text);
        } catch (const marvane::CvxException& ex) {
            // The constructor takes the characters before the parenthesis: in "maxArray(3)" it
            // stands at position 8, which gives "maxArray".
            std::u16string fn(text, std::u16string_view(text).find(u'('));
            EXPECT_NE(ex.message().find(u"'" + fn + u"'"), std::u16string::npos) << U8(ex.message());
        }
    }
}

TEST_F(Expressions, NamesResolveToFieldsThenParametersThenTextBoxes) {
    // The name exists as a field and as a parameter; 0.5 instead of 7 shows that the field wins.
    CvxRunTimeExpression field(&report, u"Rate");
    ASSERT_TRUE(field.IsValid());
    EXPECT_EQ(field.GetSingleTerm()->GetKind(), kExpTermField);
    EXPECT_DOUBLE_EQ(field.Calculate(), 0.5);
    // Braces ask for the parameter alone, so the result is 7*2. They don't fall back to fields
    // either: {Amount} is among the invalid texts below.
    CvxRunTimeExpression param(&report, u"{Rate}*2");
    ASSERT_TRUE(param.IsValid());
    EXPECT_DOUBLE_EQ(param.Calculate(), 14);
    CvxRunTimeExpression byName(&report, u"Region");
    ASSERT_TRUE(byName.IsValid());
    EXPECT_EQ(byName.GetSingleTerm()->GetKind(), kExpTermParameter);

    auto* box = report.EnsurePageHeader()->Controls.Add(vxctStaticBox)->AsStaticBox();
    box->Name = u"Label";
    // The box's text is read as a number when its name is used in an expression, so Label*2 gives
    // 25.
    box->Text = u"12.5";
    // The picture box is there to be refused: a control's name alone isn't enough, as "Logo" among
    // the invalid texts below shows.
    report.EnsurePageHeader()->Controls.Add(vxctPictureBox)->Name = u"Logo";
    EXPECT_DOUBLE_EQ(Calc(u"Label*2"), 25);

    // Each text fails when the expression is built, be it an unknown name, a broken syntax or one
    // bad term in a longer expression. Calculating it still doesn't throw but gives 0, so only
    // IsValid separates it from a true result of 0.
    for (const char16_t* bad : {u"NoSuchName", u"Logo", u"{Amount}", u"SystemVar(Bogus)",
                                u"Bogus(1)", u"1+", u"Amount*{Missing}"}) {
        CvxRunTimeExpression e(&report, bad);
        EXPECT_FALSE(e.IsValid()) << U8(bad);
        EXPECT_EQ(e.Calculate(), 0) << U8(bad);
    }
}

TEST_F(Expressions, FunctionNamesIgnoreCaseAndSystemVarsTakeAnIndex) {
    CvxRunTimeExpression sum(&report, u"SUM(Amount)");
    ASSERT_TRUE(sum.IsValid());
    // The cast is unchecked, so it holds only because the text consists of a single summary
    // function.
    auto* s = static_cast<CvxExpSummaryFunField*>(sum.GetSingleTerm());
    EXPECT_EQ(s->SummaryFun, vxsfSum);
    EXPECT_EQ(s->GetSourceText(), u"Sum(Amount)");
    // The summary carries no format of its own here; it takes over the one set on the Amount
    // field.
    EXPECT_EQ(s->GetDefaultFormat(), u"0.00");

    // The index is 1 when left out, and blanks inside the parentheses are ignored. GetSourceText
    // gives no index: "SystemVar(GroupNo,2)" comes back as "SystemVar(GroupNo)", so the index has
    // to be read through GetIndex.
    const struct {
        const char16_t* text;
        int32_t var;
        int32_t index;
        const char16_t* source;
    } cases[] = {{u"SystemVar(GroupNo,2)", vxsvGroupNo, 2, u"SystemVar(GroupNo)"},
                 {u"systemvar( groupno )", vxsvGroupNo, 1, u"SystemVar(GroupNo)"},
                 {u"SystemVar(PageNumber)", vxsvPageNumber, 1, u"SystemVar(PageNumber)"}};
    for (const auto& c : cases) {
        CvxRunTimeExpression e(&report, c.text);
        ASSERT_TRUE(e.IsValid()) << U8(c.text);
        auto* v = static_cast<CvxExpSystemVarField*>(e.GetSingleTerm());
        EXPECT_EQ(v->GetSystemVar(), c.var);
        EXPECT_EQ(v->GetIndex(), c.index);
        EXPECT_EQ(v->GetSourceText(), c.source);
    }

    CvxRunTimeExpression minWith(&report, u"Min(Amount,Name)");
    ASSERT_TRUE(minWith.IsValid());
    EXPECT_EQ(static_cast<CvxExpSummaryFunField*>(minWith.GetSingleTerm())->DisplayField, name);
    // An unknown display field doesn't make the expression invalid. DisplayField is then nullptr,
    // and code that uses it must check.
    CvxRunTimeExpression minWithout(&report, u"Min(Amount,Nope)");
    ASSERT_TRUE(minWithout.IsValid());
    EXPECT_EQ(static_cast<CvxExpSummaryFunField*>(minWithout.GetSingleTerm())->DisplayField, nullptr);
    CvxRunTimeExpression maxN(&report, u"MaxN(Amount, 3)");
    EXPECT_EQ(static_cast<CvxExpSummaryFunField*>(maxN.GetSingleTerm())->GetSourceText(),
              u"MaxN(Amount,3)");
}

TEST_F(Expressions, DeepNestingMakesTheExpressionInvalid) {
    // Builds the calls inside out: depth 2 gives "abs(abs(1))".
    auto nested = [](int depth) {
        std::u16string text;
        for (int i = 0; i < depth; ++i) text += u"abs(";
        text += u"1";
        for (int i = 0; i < depth; ++i) text += u")";
        return text;
    };
    // 64 nested calls are the most that is accepted. The limit makes the expression invalid rather
    // than throwing, and a surrounding Sum counts as a level too, so Sum over 64 calls is already
    // too deep.
    CvxRunTimeExpression ok(&report, nested(64));
    EXPECT_TRUE(ok.IsValid());
    EXPECT_EQ(ok.Calculate(), 1);
    CvxRunTimeExpression deep(&report, nested(65));
    EXPECT_FALSE(deep.IsValid());
    CvxRunTimeExpression deepSum(&report, u"Sum(" + nested(64) + u")");
    EXPECT_FALSE(deepSum.IsValid());
}

TEST_F(Expressions, MemoTexts) {
    struct MemoCase {
        const char16_t* memo;
        const char16_t* text;
    };
    // Current record: Amount 1, Name b, OrderDate 2024-03-05.
    const MemoCase cases[] = {
        {u"[#Amount#]", u"1.00"},
        {u"[#-Amount#]", u"-1"},
        {u"[#Amount:#,##0.000#] x", u"1.000 x"},
        {u"[#OrderDate:yyyy-MM-dd#]", u"2024-03-05"},
        {u"[#Name#]/[#{Region}#]", u"b/North"},
        {u"[#NoSuchName#] stays", u"[#NoSuchName#] stays"},
        {u"[#Amount and no close", u"[#Amount and no close"},
        {u"[#Amount#][#Name#]", u"1.00b"},
        {u"[#Sum(Amount)#]", u"0.00"},
        {u"a [#", u"a [#"},
        {u"", u""},
    };
    for (const auto& c : cases) EXPECT_EQ(Memo(c.memo), c.text) << U8(c.memo);
    // Second record: Amount is null. A formatted part shows nothing rather than a formatted 0.
    rs->Next();
    // Guards the cases below: on any other record they would test a number rather than a null.
    ASSERT_TRUE(amount->IsNull());
    const MemoCase nulls[] = {
        {u"[#Amount:0.00#]", u""},
        {u"[#Amount:#,##0.000#] x", u" x"},
    };
    for (const auto& c : nulls) EXPECT_EQ(Memo(c.memo), c.text) << U8(c.memo) << " over null";
    rs->First();
    // A format of letters only is a numeric format.
    marvane::NumericFormat letters;
    // The expectation comes from NumericFormat itself, so the test fixes that the memo text treats
    // the letters as a numeric format, not how the result looks.
    letters.SetFormat(u"ABC");
    EXPECT_EQ(Memo(u"[#Amount*1000:ABC#]"), letters.Format(1000));

    CvxMemoText memo;
    memo.Parse(u"[#[x:y]:0#]", &report);
    EXPECT_TRUE(memo.GetParts().empty());  // no field "x:y"
    // The unknown field in the first part yields no part object, so only Amount and Name are
    // counted and index 1 is Name. Parsing again replaces the earlier parts.
    memo.Parse(u"[#a#][#Amount#] [#Name:0#]", &report);
    ASSERT_EQ(memo.GetParts().size(), 2u);
    EXPECT_EQ(memo.GetParts()[1]->GetFormat(), u"0");
    EXPECT_FALSE(memo.IsSingleExpression());
    EXPECT_FALSE(memo.UsesPageNumbers());
    memo.Parse(u"[#SystemVar(PageNumber)#] of [#SystemVar(PageCount)#]", &report);
    EXPECT_TRUE(memo.UsesPageNumbers());
}

TEST_F(Expressions, BracketedNameKeepsItsColonOutOfTheFormat) {
    // A report of its own is used because the field "x:y" must exist here, while the test before
    // needs it to be absent.
    CVXReport r;
    CVXRecordset* rs2 = r.EnsureDetailGrid()->GetRecordset();
    CVXField* f = rs2->AddField(u"x:y", kFieldFloat);
    rs2->OpenStore(true);
    ASSERT_TRUE(rs2->Append());
    f->SetAsFloat(2.5);
    ASSERT_TRUE(rs2->Post());
    rs2->First();
    CvxMemoText memo;
    memo.Parse(u"[#[x:y]:0#]", &r);
    // The square brackets protect the colon inside the name; only the colon after the closing
    // bracket starts the format.
    ASSERT_EQ(memo.GetParts().size(), 1u);
    EXPECT_EQ(memo.GetParts()[0]->GetFormat(), u"0");
    EXPECT_TRUE(memo.IsSingleExpression());
    // 2.5 with the format "0" gives 3, so a half isn't rounded to the even neighbour, which would
    // be 2.
    EXPECT_EQ(memo.BuildText(), u"3");
}

TEST_F(Expressions, ColourMarkupShowsOnlyInALonePart) {
    // The value is -1, so the section after the semicolon applies, the one that holds the colour.
    const char16_t* fmt = u"[#-Amount:#,##0.00;rgb(255,0,0)-#,##0.00#]";
    std::u16string alone = Memo(fmt);
    ASSERT_EQ(alone.compare(0, 9, u"[_color#="), 0) << U8(alone);
    // Two characters before the part are enough to drop the colour marker, while the formatted
    // number stays.
    std::u16string framed = Memo((std::u16string(u"x ") + fmt).c_str());
    EXPECT_EQ(framed.find(u"[_color#="), std::u16string::npos) << U8(framed);
    EXPECT_NE(framed.find(u"1.00"), std::u16string::npos) << U8(framed);
}

TEST_F(Expressions, ReplaceNameRewritesOnlyBracedParts) {
    // A part is rewritten only if it is exactly the name in braces. Without braces P may be a
    // field, and inside a longer expression such as {P}+1 the name keeps its old form.
    EXPECT_EQ(ReplaceNameInMemoText(u"a [#{P}#] b [#P#] [#{P}+1#]", u"P", u"Q"),
              u"a [#{Q}#] b [#P#] [#{P}+1#]");
    // When nothing was rewritten the result is empty, not the input. A caller that stored it
    // unchecked would lose the text.
    EXPECT_EQ(ReplaceNameInMemoText(u"[#P#]", u"P", u"Q"), u"");
}

// Feeds every record of the grid to accumulators built from one expression each.
class Summaries : public Expressions {
protected:
    struct Result {
        double value;
        std::u16string text;
    };
    // The expression is wrapped as a memo part, its summary terms are collected as descriptors,
    // and one accumulator per descriptor is fed with the records. The results arrive through the
    // pointers in the descriptor, so the memo stays alive until the return statement has copied
    // them.
    Result Run(const char16_t* text) {
        CvxMemoText memo;
        memo.Parse(std::u16string(u"[#") + text + u"#]", &report);
        std::vector<VXSummaryDescriptor> items;
        std::vector<CVXField**> places;
        memo.CollectSummaryTerms(items, places);
        EXPECT_EQ(items.size(), 1u) << U8(text);
        // The EXPECT before it doesn't stop the function, so this keeps items[0] from being read
        // when no term was found.
        if (items.empty()) return {0, {}};
        std::vector<SummaryAccumulator> acc;
        for (const auto& d : items) acc.emplace_back(d);
        for (auto& a : acc) a.Restart();
        int32_t count = 0;
        // AccumulateSummaryItems gets the zero-based record number 0, 1, 2. Afterwards count is 3,
        // the number of records including the null one, which FinishSummaryItems takes.
        for (rs->First(); !rs->Eof(); rs->Next()) AccumulateSummaryItems(acc, count++, rs);
        FinishSummaryItems(acc, count);
        return {*items[0].resultValue, *items[0].resultText};
    }
};

TEST_F(Summaries, FunctionsOverOneNullAndTwo) {
    // Plain functions take the null as 0: Avg is 3/3 = 1, and Var over 1, 0, 2 has the squared
    // deviations 0+1+1, divided by 2. The forms ending in A skip it: AvgA is 3/2, VarA is 0.5.
    // Min, MinN and MaxN skip it too, or Min would be 0. For MinN and MaxN a position beyond the
    // values gives the last one, and 0 acts like 1.
    const struct {
        const char16_t* text;
        double value;
    } cases[] = {
        {u"Sum(Amount)", 3},        {u"Avg(Amount)", 1},      {u"AvgA(Amount)", 1.5},
        {u"Count(Amount)", 3},      {u"Count()", 3},          {u"CountBlank(Amount)", 1},
        {u"CountA(Amount)", 2},     {u"CountA()", 3},         {u"Var(Amount)", 1},
        {u"VarA(Amount)", 0.5},     {u"VarP(Amount)", 2.0 / 3}, {u"DevSq(Amount)", 2},
        {u"StdDevA(Amount)", std::sqrt(0.5)}, {u"AveDevA(Amount)", 0.5}, {u"Max(Amount)", 2},
        {u"Min(Amount)", 1},        {u"SumAbs(-Amount)", 3},  {u"MinN(Amount,2)", 2},
        {u"MaxN(Amount,2)", 1},     {u"MaxN(Amount,5)", 1},   {u"MinN(Amount,0)", 1},
        {u"Distinct(Name)", 2},     {u"Sum()", 0},
        {u"StdDev(Rate)", 0},
    };
    for (const auto& c : cases) EXPECT_NEAR(Run(c.text).value, c.value, 1e-12) << U8(c.text);
}

TEST_F(Summaries, TextFunctionsAndDisplayFields) {
    // Join uses ";" between values and writes a ";" inside a value as "\;", so the two can be told
    // apart later. It keeps record order and repeats; JoinUnique drops the second b and puts "a;x"
    // first although b came earlier.
    EXPECT_EQ(Run(u"Join(Name)").text, u"b;a\\;x;b");
    EXPECT_EQ(Run(u"JoinUnique(Name)").text, u"a\\;x;b");
    EXPECT_EQ(Run(u"StrMax(Name)").text, u"b");
    EXPECT_EQ(Run(u"StrMin(Name)").text, u"a;x");
    // With a display field, the text comes from the record that holds the extreme, here the third
    // one with Amount 2.
    EXPECT_EQ(Run(u"Max(Amount,Name)").text, u"b");
    // Numbers are joined with nine decimals, and the null record contributes a 0 instead of being
    // left out.
    EXPECT_EQ(Run(u"Join(Amount*2)").text, u"2.000000000;0.000000000;4.000000000");
    // Splits at the plain ";" only, turns "\;" back into ";" and puts the given separator between
    // the values.
    EXPECT_EQ(FormatJoinText(u"a\\;b;c", u", "), u"a;b, c");
    // The separator is the two characters "\n", which become a line break. A single backslash at
    // the end of the joined text is dropped.
    EXPECT_EQ(FormatJoinText(u"a;b\\", u"\\n"), u"a\nb");
    // In the separator "\\" becomes one backslash, while "\t" is no known escape and stays as two
    // characters.
    EXPECT_EQ(FormatJoinText(u"a;b", u"\\\\|\\t"), u"a\\|\\tb");
    // Embedded in a memo text the part's format is the separator.
    CvxMemoText memo;
    memo.Parse(u"[#Join(Name):, #]", &report);
    std::vector<VXSummaryDescriptor> items;
    std::vector<CVXField**> places;
    memo.CollectSummaryTerms(items, places);
    ASSERT_EQ(items.size(), 1u);
    // No Restart is called here, unlike in Run: an accumulator just built is ready for its first
    // record.
    std::vector<SummaryAccumulator> acc{SummaryAccumulator(items[0])};
    int32_t count = 0;
    for (rs->First(); !rs->Eof(); rs->Next()) AccumulateSummaryItems(acc, count++, rs);
    FinishSummaryItems(acc, count);
    // BuildText must be called on the memo whose terms were collected, because the joined text was
    // stored through that memo's descriptors.
    EXPECT_EQ(memo.BuildText(), u"b, a;x, b");
}

TEST_F(Summaries, MinOverOnlyNullsKeepsItsStart) {
    for (rs->First(); !rs->Eof(); rs->Next()) {
        ASSERT_TRUE(rs->Edit());
        amount->SetAsString(nullptr);
        ASSERT_TRUE(rs->Post());
    }
    CvxRunTimeExpression arg(&report, u"Amount");
    double value = 0;
    std::u16string text;
    // The descriptor holds the addresses of value, text and arg, so all three are declared before
    // the accumulator and outlive it.
    SummaryAccumulator a(VXSummaryDescriptor{0, vxsfMin, &value, &text, &arg, nullptr});
    std::vector<SummaryAccumulator> acc{std::move(a)};
    int32_t count = 0;
    for (rs->First(); !rs->Eof(); rs->Next()) AccumulateSummaryItems(acc, count++, rs);
    FinishSummaryItems(acc, count);
    EXPECT_EQ(value, 0);
    // A result of 0 could also be a real minimum. The record number -1 is what shows that no
    // record supplied one.
    EXPECT_EQ(acc[0].extremeRecord, -1);
}

TEST_F(Expressions, MemoBoxesShowTheirTextAndSurviveCycles) {
    CVXControls& controls = report.EnsurePageHeader()->Controls;
    auto* a = controls.Add(vxctMemoBox)->AsMemoBox();
    auto* b = controls.Add(vxctMemoBox)->AsMemoBox();
    a->Name = u"A";
    b->Name = u"B";
    a->Text = u"[#Amount*2#]";
    // B refers to the other box by name: A evaluates to 2, so the part gives 3.
    b->Text = u"B=[#A+1#]";
    EXPECT_EQ(a->GetDisplayText(), u"2");
    EXPECT_DOUBLE_EQ(a->GetNumericValue(), 2);
    EXPECT_TRUE(a->IsSingleExpression());
    EXPECT_EQ(b->GetDisplayText(), u"B=3");
    // A cycle: each box reads the other.
    a->Text = u"A=[#B#]";
    b->Text = u"[#A#]";
    // The test raises this number whenever it changes texts that have already been read, and
    // before it reads the boxes again.
    ++report.PreparationNumber;
    // Met again while it is being built, a box gives the empty text there.
    EXPECT_EQ(a->GetDisplayText(), u"A=");
    EXPECT_EQ(b->GetDisplayText(), u"A=");
    a->Text = u"[#B+1#]";
    b->Text = u"[#A+1#]";
    ++report.PreparationNumber;
    // The same rule for numbers: a needs b+1, b needs a+1, and a counts as 0 while it is being
    // calculated. So b is 1 and a is 2.
    EXPECT_DOUBLE_EQ(a->GetNumericValue(), 2);
}

}  // namespace
