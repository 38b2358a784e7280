/*
 * Checks how a report parameter keeps a typed value and turns it into SQL, display and template
 * text. A setter converts to the DataType in force at the time of the call, so the tests choose
 * DataType and Format before they set the value. Loading a template takes another road: the value
 * arrives as text, possibly ahead of its type, and must still come out in the right kind. The
 * tests hold plain pointers to parameters that live in the report's collection, so a pointer is
 * good only until its parameter is removed.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/datetime.h"
#include "core/encodings.h"
#include "engine/model/values/enums.h"
#include "engine/model/report/parameter.h"
#include "engine/model/report/report.h"
#include "modeltest.h"

using namespace vexil;

namespace {

class Parameters : public modeltest::ModelTest {
protected:
    // The plain template text of the report (the font left out: it depends on the machine).
    static std::u16string PlainText(CVXReport& r) {
        // Both settings stay on the report that was passed in; they are not restored after the
        // text is written.
        r.Font.ToDefault();
        r.SaveKind = CVXReport::kSaveKindPlainJson;
        std::u16string text;
        r.WriteTemplateText(text);
        return text;
    }

    // googletest builds a new fixture for each test, so every test starts with a report that has
    // no parameters yet.
    CVXReport report;
};

// Builds the number with the same date class the tests use elsewhere, so no test depends on how a
// date is encoded. Leaving out the last three arguments gives midnight.
int64_t DateValue(int y, int m, int d, int hh = 0, int mm = 0, int ss = 0) {
    marvane::CmvDateTime dt;
    dt.SetDateTime(y, m, d, hh, mm, ss);
    return dt.GetValue();
}

// Takes the expected text from the date class itself. A comparison with it cannot notice a change
// of the date form, which is why QueryTexts also checks the lengths.
std::u16string DefaultText(int64_t value) {
    marvane::CmvDateTime dt;
    dt.SetValue(value);
    return dt.GetDefaultText();
}

}  // namespace

TEST_F(Parameters, NewParameterIsANullString) {
    CVXParameter* p = report.GetParameters().Add();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->DataType, vxptString);
    EXPECT_TRUE(p->IsNull());
    // Null and empty text read the same through GetAsString; IsNull and the SQL text are what tell
    // them apart. The SQL word NULL comes without quotes even though the type is a string, and
    // neither flag changes that.
    EXPECT_EQ(p->GetAsString(), u"");
    EXPECT_EQ(p->BuildSqlValueText(false, false), u"NULL");
    EXPECT_EQ(p->BuildSqlValueText(true, true), u"NULL");
    EXPECT_EQ(p->BuildDisplayText(), u"");
    EXPECT_EQ(p->GetTypeName(), std::u16string(u"Parameter"));
    EXPECT_EQ(p->GetTypeCode(), 6u);
    EXPECT_EQ(p->GetOwnerReport(), &report);
}

TEST_F(Parameters, QueryTexts) {
    const int64_t day = DateValue(2024, 3, 5);
    const int64_t moment = DateValue(2024, 3, 5, 8, 7, 6);
    const struct {
        int32_t dataType;
        const char16_t* format;  // applied with ApplyFormat; null for none
        void (*set)(CVXParameter&);
        // The two arguments of BuildSqlValueText. In the cases below, hash puts # instead of
        // quotes around a date and leaves strings alone; raw gives a string without outer quotes
        // and without doubling. Two quote characters as the value therefore become six: each is
        // doubled, which makes four, and the outer pair adds two.
        bool hash, raw;
        std::u16string expected;
    } cases[] = {
        {vxptString, nullptr, [](CVXParameter& p) { p.SetAsString(u"O'Brien"); }, false, false,
         u"'O''Brien'"},
        {vxptString, nullptr, [](CVXParameter& p) { p.SetAsString(u"O'Brien"); }, false, true,
         u"O'Brien"},
        {vxptString, nullptr, [](CVXParameter& p) { p.SetAsString(u"''"); }, true, false,
         u"''''''"},
        {vxptString, nullptr, [](CVXParameter& p) { p.SetAsString(u""); }, false, false, u"''"},
        {vxptString, nullptr, [](CVXParameter& p) { p.SetAsString(u""); }, false, true, u""},
        {vxptString, nullptr, [](CVXParameter& p) { p.SetAsInteger(12); }, false, false, u"'12'"},
        {vxptInteger, nullptr, [](CVXParameter& p) { p.SetAsInteger(-42); }, false, false, u"-42"},
        {vxptFloat, nullptr, [](CVXParameter& p) { p.SetAsFloat(2.5); }, false, false, u"2.5"},
        {vxptFloat, u"0.00", [](CVXParameter& p) { p.SetAsFloat(2.5); }, false, false, u"2.50"},
        {vxptBoolean, u"Yes:No", [](CVXParameter& p) { p.SetAsBoolean(true); }, false, false,
         u"true"},
        {vxptBoolean, nullptr, [](CVXParameter& p) { p.SetAsString(u"F"); }, true, true, u"false"},
        {vxptBinary, nullptr, [](CVXParameter& p) { p.SetAsString(u"AQID"); }, false, false, u""},
        {vxptDateTime, nullptr, [](CVXParameter& p) { p.SetAsString(u"2024-03-05"); }, true, false,
         u"#" + DefaultText(day) + u"#"},
        {vxptDateTime, u"yyyy", [](CVXParameter& p) { p.SetAsString(u"2024-03-05 08:07:06"); },
         false, false, u"'" + DefaultText(moment) + u"'"},
        {vxptInteger, nullptr, [](CVXParameter& p) { p.Clear(); }, false, false, u"NULL"},
    };
    // A format reaches the SQL text for numbers only: 2.5 with 0.00 gives 2.50, while Yes:No still
    // gives true and yyyy still gives the full date. A binary value gives empty text, and a
    // cleared integer gives NULL.
    for (const auto& c : cases) {
        CVXParameter* p = report.GetParameters().Add();
        // The type has to be set before the setter runs, because the setter converts to it: the
        // integer 12 set on a string parameter is stored as text and so comes out quoted.
        p->DataType = c.dataType;
        if (c.format) {
            p->Format = c.format;
            p->ApplyFormat();
        }
        c.set(*p);
        EXPECT_EQ(p->BuildSqlValueText(c.hash, c.raw), c.expected)
            << c.dataType << " " << marvane::Utf16ToUtf8(c.expected);
    }
    // The date texts are year-month-day, with the time only when it is not midnight.
    EXPECT_EQ(DefaultText(day).substr(0, 4), u"2024");
    // A date alone, such as 2024-03-05, has 10 characters; one separator and 8 characters of time
    // bring it to 19. This pins the form that DefaultText by itself would let change unnoticed.
    EXPECT_EQ(DefaultText(day).size(), 10u);
    EXPECT_EQ(DefaultText(moment).size(), 19u);
}

// Follows one parameter through several types. The kind of the stored value and DataType are
// separate and may disagree after DataType is assigned; a setter or ConvertToDataType brings them
// together again.
TEST_F(Parameters, SettersConvertToTheDataTypeAndDataTypeChangesOnlyLaterValues) {
    CVXParameter* p = report.GetParameters().Add();
    p->DataType = vxptInteger;
    p->SetAsString(u"42");
    EXPECT_EQ(p->GetValue().GetKind(), CvxVariant::kInteger);
    EXPECT_EQ(p->GetAsInteger(), 42);
    EXPECT_EQ(p->GetAsString(), u"42");

    // The value keeps its kind until it is set again; the getters convert.
    p->DataType = vxptFloat;
    EXPECT_EQ(p->GetValue().GetKind(), CvxVariant::kInteger);
    EXPECT_EQ(p->GetAsFloat(), 42);
    p->SetAsString(u"1.25");
    EXPECT_EQ(p->GetValue().GetKind(), CvxVariant::kFloat);
    EXPECT_EQ(p->GetAsFloat(), 1.25);
    // The value is a float already, so converting leaves it as it is. After the change to
    // vxptString below, the same call turns it into text.
    p->ConvertToDataType();
    EXPECT_EQ(p->GetValue().GetKind(), CvxVariant::kFloat);
    p->DataType = vxptString;
    p->ConvertToDataType();
    EXPECT_EQ(p->GetValue().GetKind(), CvxVariant::kText);

    p->DataType = vxptDateTime;
    p->SetAsString(u"no date");
    // Text that cannot be read as a date makes the value null; the text value held before does not
    // survive the failed conversion.
    EXPECT_TRUE(p->IsNull());
    p->SetAsDateTime(DateValue(2020, 1, 2));
    EXPECT_EQ(p->GetAsDateTime(), DateValue(2020, 1, 2));

    // A binary value given as text is its Base64 form.
    p->DataType = vxptBinary;
    p->SetAsString(u"AQID");
    ASSERT_EQ(p->GetValue().GetKind(), CvxVariant::kBinary);
    // The four characters AQID stand for the three bytes 1, 2 and 3. The comparison looks at just
    // these three bytes, and the round trip back to AQID below covers the length.
    EXPECT_EQ(std::memcmp(p->GetValue().GetBinary()->data(), "\1\2\3", 3), 0);
    EXPECT_EQ(p->GetAsString(), u"AQID");
}

TEST_F(Parameters, DisplayTextFollowsTheFormatOfTheDataType) {
    const struct {
        int32_t dataType;
        const char16_t* format;
        const char16_t* value;
        const char16_t* expected;
    } cases[] = {
        {vxptInteger, u"#,##0", u"1234", u"1,234"},
        {vxptFloat, u"0.0", u"2.26", u"2.3"},
        {vxptBoolean, u"Yes:No", u"0", u"No"},
        {vxptDateTime, u"yyyyMMdd", u"2024-03-05", u"20240305"},
        {vxptString, u"0.00", u"abc", u"abc"},
        {vxptBinary, nullptr, u"AQID", u"AQID"},
    };
    for (const auto& c : cases) {
        CVXParameter* p = report.GetParameters().Add();
        p->DataType = c.dataType;
        if (c.format) p->Format = c.format;
        // The format is parsed here, after DataType is known, since the same text means different
        // things by type: Yes:No holds the true text before the colon and the false text after it,
        // so the value 0 shows as No. A string shows unchanged whatever its format, and a binary
        // value shows as Base64.
        p->ApplyFormat();
        p->SetAsString(c.value);
        EXPECT_EQ(p->DisplayText(), c.expected) << marvane::Utf16ToUtf8(c.expected);
    }
    // None of these formats and values may raise a message, not even the number format on a string
    // parameter.
    EXPECT_TRUE(recording.ui.shown.empty());

    CVXParameter* n = report.GetParameters().Add();
    n->DataType = vxptInteger;
    // A number counts as plain until a number format has been parsed. Assigning Format is not
    // enough for the change, so ApplyFormat has to follow it.
    EXPECT_TRUE(n->IsPlainNumber());
    n->ApplyFormat();  // an empty format parses nothing
    EXPECT_TRUE(n->IsPlainNumber());
    n->Format = u"0.00";
    n->ApplyFormat();
    EXPECT_FALSE(n->IsPlainNumber());
    EXPECT_EQ(n->GetExcelFormatText(), u"0.00");
}

// The decoder hands over items in document order, so a value may be read while its type is still
// unknown. The elements mix the order on purpose, and the last one has no type and must stay text.
TEST_F(Parameters, TemplateValueIsReadBeforeItsDataType) {
    const std::u16string text =
        uR"({"Version":"7.0.0.0","Parameter":[
        {"Name":"count","Value":"42","DataType":"Integer"},
        {"Value":"2.5","DataType":"float","Name":"ratio"},
        {"Value":"2024-03-05","DataType":"DateTime"},
        {"Value":"true","DataType":"Boolean","TrueText":"Yes","FalseText":"No"},
        {"Value":"x","Name":"s"}
    ]})";
    ASSERT_TRUE(modeltest::LoadPlainJson(report, text));
    CVXParameters& params = report.GetParameters();
    ASSERT_EQ(params.Count(), 5);
    EXPECT_EQ(params.ItemAt(1)->GetValue().GetKind(), CvxVariant::kInteger);
    EXPECT_EQ(params.ItemAt(1)->GetAsInteger(), 42);
    EXPECT_EQ(params.ItemAt(2)->GetValue().GetKind(), CvxVariant::kFloat);
    EXPECT_EQ(params.ItemAt(2)->GetAsFloat(), 2.5);
    EXPECT_EQ(params.ItemAt(3)->GetAsDateTime(), DateValue(2024, 3, 5));
    EXPECT_EQ(params.ItemAt(4)->GetValue().GetKind(), CvxVariant::kBoolean);
    EXPECT_TRUE(params.ItemAt(4)->GetAsBoolean());
    // The two separate texts are joined with a colon, true text first, into the form that a
    // boolean Format uses.
    EXPECT_EQ(params.ItemAt(4)->Format, u"Yes:No");
    EXPECT_EQ(params.ItemAt(5)->GetValue().GetKind(), CvxVariant::kText);
    // The lookup by name ignores case: ratio in the template is found as RATIO.
    EXPECT_EQ(report.ParameterByName(u"RATIO"), params.ItemAt(2));

    // Written back: "Format" rather than the two texts; values as read.
    const std::u16string written = PlainText(report);
    // Items are written in a fixed order, whatever order they were read in, with DataType ahead of
    // Value.
    EXPECT_NE(written.find(u"\t\t{\n\t\t\t\"DataType\":\"Boolean\",\n\t\t\t\"Format\":\"Yes:No\","
                           u"\n\t\t\t\"Value\":\"true\"\n\t\t}"),
              std::u16string::npos)
        << marvane::Utf16ToUtf8(written);
    EXPECT_EQ(written.find(u"TrueText"), std::u16string::npos);
    EXPECT_NE(written.find(u"\"Name\":\"count\",\n\t\t\t\"DataType\":\"Integer\",\n\t\t\t"
                           u"\"Value\":\"42\""),
              std::u16string::npos);
}

TEST_F(Parameters, ReadingFailsOnAnythingButItemsAndObjects) {
    // One unfit part fails the whole load: an object inside a parameter, a bare string among the
    // elements, and an array inside a parameter.
    const char16_t* bad[] = {
        uR"({"Version":"7.0.0.0","Parameter":[{"Name":"a","Sub":{}}]})",
        uR"({"Version":"7.0.0.0","Parameter":[{"Name":"a"},"x"]})",
        uR"({"Version":"7.0.0.0","Parameter":[{"Name":"a","List":[]}]})",
    };
    for (const char16_t* text : bad) {
        // A new report for each text keeps the remains of one failed load out of the next.
        CVXReport r;
        EXPECT_FALSE(modeltest::LoadPlainJson(r, text)) << marvane::Utf16ToUtf8(text);
    }
}

TEST_F(Parameters, WritingRegeneratesChangedValues) {
    // No parameters: no "Parameter" array.
    EXPECT_EQ(PlainText(report).find(u"Parameter"), std::u16string::npos);

    CVXParameter* a = report.AddParameter(u"amount", vxptInteger);
    a->SetAsString(u"7");
    // With no name and the default type there is nothing to say about either, so the expected text
    // below has just Tag and Format for this parameter.
    CVXParameter* b = report.AddParameter(nullptr, vxptString);
    b->Tag = u"t";
    b->Format = u"f";
    CVXParameter* c = report.AddParameter(u"c", 42);  // no name for the data type: not written
    c->SetAsFloat(1.5);
    EXPECT_EQ(PlainText(report),
              u"{\n\t\"Version\":\"7.0.0.0\",\n\t\"Printer\":{\n\t},\n\t\"Parameter\":[\n"
              u"\t\t{\n\t\t\t\"Name\":\"amount\",\n\t\t\t\"DataType\":\"Integer\",\n"
              u"\t\t\t\"Value\":\"7\"\n\t\t},\n"
              u"\t\t{\n\t\t\t\"Tag\":\"t\",\n\t\t\t\"Format\":\"f\"\n\t\t},\n"
              u"\t\t{\n\t\t\t\"Name\":\"c\",\n\t\t\t\"Value\":\"" +
                  c->GetValue().AsString() + u"\"\n\t\t}\n\t]\n}");
    // A cleared value writes no "Value".
    a->Clear();
    // The quotes are part of the search text; a bare 7 would also be found in the version number.
    EXPECT_EQ(PlainText(report).find(u"\"7\""), std::u16string::npos);
}

TEST_F(Parameters, AssignResolvesPendingAndStaleValues) {
    const std::u16string text =
        uR"({"Version":"7.0.0.0","Parameter":[
        {"Name":"p","Value":"12","DataType":"Integer","TrueText":"y","Tag":"k"}]})";
    CVXReport source;
    ASSERT_TRUE(modeltest::LoadPlainJson(source, text));
    // No getter has touched this parameter since the load, so Assign is the first to need its
    // value in the final type.
    CVXParameter* pending = source.GetParameters().ItemAt(1);

    CVXParameter copy(&report);
    copy.Assign(*pending);
    EXPECT_EQ(copy.Name, u"p");
    EXPECT_EQ(copy.Tag, u"k");
    EXPECT_EQ(copy.DataType, vxptInteger);
    EXPECT_EQ(copy.GetValue().GetKind(), CvxVariant::kInteger);
    EXPECT_EQ(copy.GetAsInteger(), 12);
    EXPECT_EQ(copy.GetValueText(), u"12");
    // The source was read with a TrueText, but the copy ends up without one.
    EXPECT_TRUE(copy.TrueText.empty());

    pending->SetAsInteger(99);  // stale text: regenerated for the copy
    copy.Assign(*pending);
    EXPECT_EQ(copy.GetValueText(), u"99");
    // Assigning a parameter to itself must not clear the value before it is copied.
    copy.Assign(copy);
    EXPECT_EQ(copy.GetAsInteger(), 99);

    // A whole report copies its parameters.
    report.Assign(source);
    ASSERT_EQ(report.GetParameters().Count(), 1);
    EXPECT_EQ(report.GetParameters().ItemAt(1)->GetAsInteger(), 99);
    // The copied parameter belongs to the report it was copied into, not to the source.
    EXPECT_EQ(report.GetParameters().ItemAt(1)->GetOwnerReport(), &report);
}

TEST_F(Parameters, CollectionAddressesFromOne) {
    CVXParameters& params = report.GetParameters();
    for (const char16_t* name : {u"a", u"b", u"c"}) params.Add()->Name = name;
    // Positions run from 1 to Count, and a position on either side of that range gives null. The
    // name lookups below ignore case and answer -1, not 0, when nothing is found.
    EXPECT_EQ(params.ItemAt(0), nullptr);
    EXPECT_EQ(params.ItemAt(4), nullptr);
    EXPECT_EQ(params.ItemAt(1)->Name, u"a");
    EXPECT_EQ(params.IndexByName(u"B"), 2);
    EXPECT_EQ(params.IndexByName(u"x"), -1);
    EXPECT_EQ(params.IndexByName(u""), -1);
    EXPECT_EQ(params.IndexByName(nullptr), -1);
    EXPECT_EQ(params.FindByName(u"C"), params.ItemAt(3));

    params.ChangeItemOrder(1, 0x7FFFFFFF);  // clamped to the last position
    // Moving the first of a, b, c to the end gives b, c, a. The move to -5 is then clamped to the
    // first position and restores a, b, c.
    EXPECT_EQ(params.ItemAt(3)->Name, u"a");
    params.ChangeItemOrder(3, -5);
    EXPECT_EQ(params.ItemAt(1)->Name, u"a");
    params.ChangeItemOrder(9, 1);
    params.Remove(0);
    params.Remove(4);
    // Moving from position 9 and removing positions 0 and 4 are ignored: unlike a target position,
    // a source position outside the range is not clamped.
    EXPECT_EQ(params.Count(), 3);
    params.Remove(2);
    EXPECT_EQ(params.ItemAt(2)->Name, u"c");
    params.RemoveAll();
    EXPECT_EQ(params.Count(), 0);
    EXPECT_TRUE(report.GetIsBlank());
}
