/*
 * Checks how recordset fields take, convert and give back values. A fixture holds one recordset
 * with a field of each of seven types and a record being appended, so a test can call the setters
 * at once and read the result through the typed getters, the helper or the display text. Tests of
 * other states first cancel that record, then post, edit or close the recordset, or build a second
 * one. The display tests also link a host to the report and change the process locale; both
 * outlive a single call, so they are put back before the test ends.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>

#include "core/datetime.h"
#include "core/encodings.h"
#include "core/exceptions.h"
#include "core/tempfolder.h"
#include "core/numerals.h"
#include "datatest.h"
#include "engine/data/field.h"
#include "engine/data/recordset.h"
#include "engine/model/template/encoder.h"
#include "engine/model/values/variant.h"
#include "platform/locale.h"

using namespace vexil;
using datatest::AppendTexts;

namespace {

// Setters work only while a record is being appended or edited, which is why SetUp ends with an
// open Append. Cancel, post or close the recordset in a test and the setters refuse until the next
// Append or Edit.
class Fields : public datatest::DataTest {
protected:
    void SetUp() override {
        DataTest::SetUp();
        rs = MakeRecordset({{u"s", kFieldString},
                            {u"i", kFieldInteger},
                            {u"f", kFieldFloat},
                            {u"c", kFieldCurrency},
                            {u"b", kFieldBoolean},
                            {u"d", kFieldDateTime},
                            {u"x", kFieldBinary}});
        // The fields must go in before the store is opened: on an open recordset AddField gives
        // null, as NewFieldsAndTypeChanges shows.
        rs->OpenStore(false);
        ASSERT_TRUE(rs->Append());
    }
    // The result is used unchecked, so the name has to be one of the seven from SetUp.
    CVXField* F(const char16_t* name) { return rs->FieldByName(name); }
    // As a member of the derived class it is destroyed before the report and grid of the base
    // class, on which it was built.
    std::unique_ptr<CVXRecordset> rs;
};

// Marks a table row whose date is not compared; only the text row uses it.
constexpr int64_t kSkip = INT64_MIN;

TEST_F(Fields, GettersConvertEveryTypeByTheTable) {
    const int64_t may1 = marvane::ValueFromFields(2024, 5, 1, 8, 30, 0);
    const double may1Days = marvane::DateTimeValueToOleDate(may1);
    marvane::CmvDateTime dt;
    dt.SetValue(may1);
    const std::u16string may1Text = dt.ToText();  // "2024/5/1 8:30:0" with "/" as the locale's
    F(u"s")->SetAsString(u"12.5");
    F(u"i")->SetAsInteger(7);
    F(u"f")->SetAsFloat(2.75);
    F(u"c")->SetAsCurrency(123456);
    F(u"b")->SetAsBoolean(true);
    F(u"d")->SetAsDateTime(may1);
    ASSERT_TRUE(F(u"x")->LoadFromMemory("AB", 2));

    // One row per field, with the value each getter must give. Currency is an integer in
    // ten-thousandths, so 7 reads as 70000, 2.75 as 27500, and the stored 123456 as the number
    // 12.3456 and the integer 12. The date's time, 8:30, is about 0.354 of a day, so its integer
    // is the day number below it.
    const struct {
        const char16_t* field;
        bool boolean;
        int64_t currency;
        int64_t dateTime;  // kSkip: not checked
        int32_t integer;
        double number;
        const char16_t* text;
        int32_t kind;
    } rows[] = {
        // A text reads its leading number; as currency it is 0 and as boolean false.
        {u"s", false, 0, kSkip, 12, 12.5, u"12.5", CvxVariant::kText},
        {u"i", true, 70000, marvane::OleDateToDateTimeValue(7), 7, 7, u"7", CvxVariant::kInteger},
        // A float truncates to integer and rounds to currency.
        {u"f", true, 27500, marvane::OleDateToDateTimeValue(2.75), 2, 2.75, u"2.750000",
         CvxVariant::kFloat},
        {u"c", true, 123456, marvane::OleDateToDateTimeValue(12.3456), 12, 12.3456, u"12.345600",
         CvxVariant::kCurrency},
        // Boolean is kind 6 (not the field type 5); as currency it is 0.
        {u"b", true, 0, 1, 1, 1, u"1", CvxVariant::kBoolean},
        // DateTime is kind 5 (not the field type 6); numbers are its OLE date.
        {u"d", true, static_cast<int64_t>(std::llround(may1Days * 10000)), may1,
         static_cast<int32_t>(std::lround(may1Days)), may1Days, may1Text.c_str(),
         CvxVariant::kDateTime},
        {u"x", true, 0, 0, 0, 0, u"QUI=", CvxVariant::kBinary},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(marvane::Utf16ToAscii(r.field)));
        const CVXField* f = F(r.field);
        ASSERT_FALSE(f->IsNull());
        EXPECT_EQ(f->GetAsBoolean(), r.boolean);
        EXPECT_EQ(f->GetAsCurrency(), r.currency);
        // The macro below may only run for rows with a real expected date, since the marker is
        // itself a valid int64_t.
        if (r.dateTime != kSkip) {
            EXPECT_EQ(f->GetAsDateTime(), r.dateTime);
        }
        EXPECT_EQ(f->GetAsInteger(), r.integer);
        EXPECT_DOUBLE_EQ(f->GetHelper()->GetAsNumber(), r.number);
        EXPECT_EQ(f->GetAsString(), r.text);
        EXPECT_EQ(f->GetValue().GetKind(), r.kind);
    }
    // Truncation goes towards zero: -2.75 gives -2, where rounding down would give -3.
    F(u"f")->SetAsFloat(-2.75);
    EXPECT_EQ(F(u"f")->GetAsInteger(), -2);
}

TEST_F(Fields, SettersConvertRoundAwayFromZeroAndSaturate) {
    CVXField* c = F(u"c");
    // The stored amount is the value times 10000, with a half going away from zero: 1.00005 is
    // 10000.5 and becomes 10001, and -1.00005 becomes -10001. A value too large for 64 bits stops
    // at INT64_MAX, and NaN becomes 0.
    const struct {
        double value;
        int64_t stored;
    } money[] = {{1.00005, 10001}, {-1.5, -15000}, {-1.00005, -10001}, {2.5, 25000},
                 {1e300, INT64_MAX}, {std::nan(""), 0}};
    for (const auto& m : money) {
        c->SetAsFloat(m.value);
        EXPECT_EQ(c->GetAsCurrency(), m.stored) << m.value;
    }
    // A text takes the same rounding as a float.
    c->SetAsString(u"1.00005");
    EXPECT_EQ(c->GetAsCurrency(), 10001);

    CVXField* i = F(u"i");
    i->SetAsCurrency(25000);  // 2.5: the amount truncated
    EXPECT_EQ(i->GetAsInteger(), 2);
    i->SetAsFloat(-2.75);
    EXPECT_EQ(i->GetAsInteger(), -2);
    // Out of range for 32 bits, so the value stops at the limit instead of wrapping.
    i->SetAsFloat(1e12);
    EXPECT_EQ(i->GetAsInteger(), INT32_MAX);
    i->SetAsFloat(std::nan(""));
    EXPECT_EQ(i->GetAsInteger(), 0);

    CVXField* s = F(u"s");
    // A boolean put into a text field is stored as the default true text, unlike the "1" a boolean
    // field gives when read as text.
    s->SetAsBoolean(true);
    EXPECT_EQ(s->GetAsString(), marvane::GetDefaultTrueText());
    // 15000 is 1.5, written with six decimals as a float would be.
    s->SetAsCurrency(15000);
    EXPECT_EQ(s->GetAsString(), u"1.500000");

    CVXField* f = F(u"f");
    f->SetAsCurrency(-15000);
    EXPECT_DOUBLE_EQ(f->GetAsFloat(), -1.5);
}

TEST_F(Fields, BooleanTextsFollowTheFieldsOwnTexts) {
    CVXField* b = F(u"b");
    // The format gives the true text, then the false text. In the cases below only the field's
    // false text, "0", "false" and "f" read as false, without regard to letter case; a text that
    // matches nothing, such as "maybe" or "00", is true.
    b->SetFormat(u"Yes:No");
    const struct {
        const char16_t* text;
        bool value;
    } cases[] = {{u"yes", true},  {u"YES", true},  {u"No", false},   {u"no", false},
                 {u"0", false},   {u"T", true},    {u"false", false}, {u"f", false},
                 {u"maybe", true}, {u"00", true}};
    for (const auto& c : cases) {
        b->SetAsString(c.text);
        EXPECT_EQ(b->GetAsBoolean(), c.value) << marvane::Utf16ToAscii(c.text);
        EXPECT_FALSE(b->IsNull());
    }
    // The last case, "00", left the field true, so the format's own "Yes" is shown and not the
    // text that was set.
    EXPECT_EQ(b->BuildDisplayText(), u"Yes");
    b->SetAsString(u"NO");
    EXPECT_EQ(b->BuildDisplayText(), u"No");
    b->SetFormat(u"");
    b->SetAsString(u"是");
    EXPECT_TRUE(b->GetAsBoolean());
    // This is the telling half of the pair: an unmatched text would count as true, so false means
    // that the default false text was recognised without a format.
    b->SetAsString(u"否");
    EXPECT_FALSE(b->GetAsBoolean());
    EXPECT_EQ(b->BuildDisplayText(), u"否");
}

TEST_F(Fields, ValuesThatGiveNothingMakeTheFieldNull) {
    CVXField* d = F(u"d");
    d->SetAsString(u"2024-05-01");
    EXPECT_FALSE(d->IsNull());
    // The field holds a valid date at this point, so the null shows that a failed conversion
    // clears the old value and does not keep it.
    d->SetAsString(u"not a date");
    EXPECT_TRUE(d->IsNull());

    CVXField* x = F(u"x");
    ASSERT_TRUE(x->LoadFromMemory("AB", 2));
    x->SetAsInteger(5);
    EXPECT_TRUE(x->IsNull());
    x->SetAsString(u"QUI=");
    EXPECT_EQ(x->GetDataSize(), 2);
    x->SetAsString(u"@@@");  // no Base64 characters at all
    EXPECT_TRUE(x->IsNull());

    rs->Cancel();
    CVXRecordset trimmed(grid, CVXRecordset::kOwnerCreated);
    CVXField* t = trimmed.AddField(u"t", kFieldString);
    // Only trailing blanks are cut: "  a b  " keeps its two leading ones. A text of blanks alone
    // is cut to nothing and so counts as empty, which is null.
    t->RTrimBlankChars = true;
    trimmed.OpenStore(false);
    ASSERT_TRUE(trimmed.Append());
    t->SetAsString(u"  a b  ");
    EXPECT_EQ(t->GetAsString(), u"  a b");
    t->SetAsString(u"   ");
    EXPECT_TRUE(t->IsNull());
    t->SetAsString(u"");
    EXPECT_TRUE(t->IsNull());
}

// A text handed as a string object (set or taken) sets every type as its characters do: up to
// the first NUL, wherever it is, empty (or NUL first) making the field null.
TEST_F(Fields, StringObjectsSetAsTheirCharacters) {
    using namespace std::string_literals;
    // The s suffix applies to the whole joined literal and keeps the characters after a NUL. The
    // literals are split after \0 because octal digits that follow would join the escape: "\067"
    // is the single character "7".
    const std::u16string texts[] = {u""s, u"12.5"s, u"2024-05-01"s, u"7\0" u"9"s, u"\0" u"5"s,
                                    u"  是 "s, u"QUI="s, u"12345\0" u"67"s,
                                    u"2024-05-01\0" u"x"s, u"\u8001\u0001abc\0" u"\u0001"s};
    for (const char16_t* name : {u"s", u"i", u"f", u"c", u"b", u"d", u"x"})
        for (const std::u16string& text : texts) {
            CVXField* field = F(name);
            // The pointer form ends at the first NUL, so its result is the reference for the two
            // string-object forms.
            field->SetAsString(text.c_str());
            const bool nullByCharacters = field->IsNull();
            const std::u16string byCharacters = field->GetAsString();
            // Overwrites the reference result, so that a string setter that did nothing could not
            // pass on the value left behind.
            field->SetAsInteger(1);
            field->SetAsString(text);
            const std::string why = marvane::Utf16ToUtf8(name) + " " + std::to_string(text.size());
            EXPECT_EQ(field->IsNull(), nullByCharacters) << why;
            EXPECT_TRUE(field->GetAsString() == byCharacters) << why;
            field->SetAsInteger(1);
            // TakeString gets a modifiable string, so it is handed a copy; the original is needed
            // again for the next field.
            std::u16string taken = text;
            field->TakeString(taken);
            EXPECT_EQ(field->IsNull(), nullByCharacters) << why << " taken";
            EXPECT_TRUE(field->GetAsString() == byCharacters) << why << " taken";
        }
    // The extra parentheses keep the comma inside one macro argument; the setter runs first, then
    // the check.
    EXPECT_TRUE((F(u"s")->SetAsString(u"\0" u"5"s), F(u"s")->IsNull()));
    EXPECT_EQ((F(u"i")->SetAsString(u"7\0" u"9"s), F(u"i")->GetAsInteger()), 7);
}

TEST_F(Fields, BinaryFieldsLoadFiles) {
    testutil::TempFolder folder;
    // The length is given because the first byte is zero, and a plain literal would end there. The
    // bytes 00 01 02 split into the six-bit values 0, 0, 4 and 2, which are A, A, E and C in
    // Base64.
    folder.Write("b.bin", std::string("\x00\x01\x02", 3));
    const std::u16string path = marvane::Utf8ToUtf16(folder.path() + "b.bin");
    ASSERT_TRUE(F(u"x")->LoadFromFile(path.c_str()));
    EXPECT_EQ(F(u"x")->GetAsString(), u"AAEC");
    EXPECT_TRUE(F(u"i")->LoadFromFile(path.c_str()));  // other types: nothing happens
    EXPECT_TRUE(F(u"i")->IsNull());
    // A failed load returns false and shows a message, and it also drops the three bytes loaded
    // before.
    EXPECT_FALSE(F(u"x")->LoadFromFile((path + u".missing").c_str()));
    EXPECT_TRUE(Shown(u"Field::LoadFromFile"));
    EXPECT_TRUE(F(u"x")->IsNull());
}

TEST_F(Fields, TaggedValuesGoInThroughTheHelpersConversion) {
    CvxVariant v;
    v.SetText(u"42.6");
    F(u"i")->SetValue(v);
    EXPECT_EQ(F(u"i")->GetAsInteger(), 42);
    // The same text gives true here, though a text field holding "12.5" reads as false: a boolean
    // field applies its own text rules when it is set.
    F(u"b")->SetValue(v);
    EXPECT_TRUE(F(u"b")->GetAsBoolean());
    v.SetFloat(2.5);
    F(u"s")->SetValue(v);
    EXPECT_EQ(F(u"s")->GetAsString(), u"2.500000");
    F(u"x")->SetValue(v);  // other kinds are ignored by a binary field
    EXPECT_TRUE(F(u"x")->IsNull());
    v.SetBinary("xyz", 3);
    F(u"x")->SetValue(v);
    EXPECT_EQ(F(u"x")->GetDataSize(), 3);
    // An empty variant clears the field, which held three bytes.
    F(u"x")->SetValue(CvxVariant());
    EXPECT_TRUE(F(u"x")->IsNull());
}

TEST_F(Fields, SettersOutsideAppendAndEditAreRefused) {
    rs->Cancel();
    EXPECT_THROW(F(u"i")->SetAsInteger(1), marvane::CvxException);
    std::u16string taken = u"12";
    EXPECT_THROW(F(u"i")->TakeString(taken), marvane::CvxException);
    // One text per field in the order of SetUp; the nulls leave their fields unset. The record is
    // posted, so the Edit below has one to work on.
    AppendTexts(*rs, {u"a", u"1", nullptr, nullptr, nullptr, nullptr, nullptr});
    ASSERT_TRUE(rs->Edit());
    EXPECT_NO_THROW(F(u"i")->SetAsInteger(2));
    // A binary field can be set during Append but not during Edit. The exception is caught by hand
    // because its message is compared with the text registered in the base SetUp.
    try {
        F(u"x")->SetAsString(u"QUI=");
        ADD_FAILURE() << "binary edit accepted";
    } catch (const marvane::CvxException& e) {
        EXPECT_EQ(e.message(), u"二进制字段不能进行数据编辑。");
    }
    // Loading reports the same refusal differently: it returns false and shows a message, with no
    // exception.
    EXPECT_FALSE(F(u"x")->LoadFromMemory("A", 1));
    EXPECT_TRUE(Shown(u"Field::LoadFromMemory"));
}

TEST_F(Fields, NewFieldsAndTypeChanges) {
    CVXRecordset fresh(grid, CVXRecordset::kOwnerCreated);
    CVXField* plain = fresh.GetFields().Add();
    EXPECT_EQ(plain->GetFieldType(), kFieldString);
    EXPECT_TRUE(plain->IsNull());
    CVXField* money = fresh.AddField(u"m", 4);
    EXPECT_EQ(money->GetHelper()->GetFixedWidth(), 8);
    // A null field has no value kind, yet its typed getter gives 0.
    EXPECT_EQ(money->GetValue().GetKind(), CvxVariant::kEmpty);
    EXPECT_EQ(money->GetHelper()->GetAsCurrency(), 0);
    CVXField* other = fresh.AddField(nullptr, 99);  // unknown types hold bytes
    EXPECT_EQ(other->Name, u"");
    EXPECT_EQ(other->GetHelper()->GetDisplayDataType(), kFieldBinary);

    // A type change while the recordset holds records is refused: the layout depends on it.
    rs->Cancel();
    // The setter returns nothing, so a refusal is seen in the unchanged type and the message. The
    // pending record is already cancelled here, but the store is still open.
    F(u"i")->SetFieldType(kFieldString);
    EXPECT_EQ(F(u"i")->GetFieldType(), kFieldInteger);
    EXPECT_TRUE(Shown(u"IVXField::FieldType"));
    EXPECT_EQ(rs->AddField(u"late", kFieldString), nullptr);
    EXPECT_EQ(rs->GetFields().Count(), 7);
    EXPECT_FALSE(rs->SetEditable(false));
    EXPECT_TRUE(rs->GetEditable());
    EXPECT_FALSE(rs->RemoveAllFields());
    // Once closed, the recordset accepts the type change and the removal refused above.
    rs->Close(true);
    F(u"i")->SetFieldType(kFieldString);
    EXPECT_EQ(F(u"i")->GetFieldType(), kFieldString);
    EXPECT_TRUE(rs->RemoveAllFields());
}

TEST_F(Fields, DisplayTextsUseTheFormatAndTheEvent) {
    F(u"f")->SetFormat(u"#,##0.00");
    F(u"f")->SetAsFloat(1234.5);
    EXPECT_EQ(F(u"f")->GetDisplayText(), u"1,234.50");
    // A float with a format is displayed as a string, while the integer field, which has no
    // format, keeps its own type.
    EXPECT_EQ(F(u"f")->GetHelper()->GetDisplayDataType(), kFieldString);
    EXPECT_EQ(F(u"i")->GetHelper()->GetDisplayDataType(), kFieldInteger);
    EXPECT_EQ(F(u"i")->GetDisplayText(), u"");  // null
    F(u"d")->SetFormat(u"yyyy-MM-dd");
    F(u"d")->SetAsDateTime(marvane::ValueFromFields(2024, 5, 1, 0, 0, 0));
    EXPECT_EQ(F(u"d")->GetDisplayText(), u"2024-05-01");

    // A host that gives the text; asking again from inside the event gives the plain text.
    struct Host : IvxReportHost {
        std::u16string inner;
        int calls = 0;
        void OnFieldGetDisplayText(CVXReport*, CVXField* field) override {
            ++calls;
            // Asking for the text inside the event must not raise the event again, or this would
            // recurse without end; the call count of 1 checks it.
            inner = field->GetDisplayText();
            field->SetDisplayText(u"<" + inner + u">");
        }
    } host;
    report.SetHostLink(&host);
    EXPECT_EQ(F(u"f")->GetDisplayText(), u"<1,234.50>");
    EXPECT_EQ(host.inner, u"1,234.50");
    EXPECT_EQ(host.calls, 1);
    // Fields of other recordsets raise no event.
    CVXRecordset loose(&report, CVXRecordset::kOwnerCreated);
    CVXField* lf = loose.AddField(u"v", kFieldString);
    EXPECT_EQ(lf->GetDisplayText(), u"");
    EXPECT_EQ(host.calls, 1);
    // The host is a local object, so the link is cleared before it goes out of scope.
    report.SetHostLink(nullptr);
}

// Whether the display-text event runs (a host that hears it, or not, or none) and an abort asked
// for is met at the display text in every case: the text is not made, the request is consumed
// once, and the next text is made as usual.
TEST_F(Fields, DisplayTextEventRunsForItsHearersAndAbortIsMetWithOrWithoutIt) {
    struct Host : IvxReportHost {
        explicit Host(bool hears) {
            // Takes one event out of the frequent set and leaves the rest, so the host stays
            // linked but is not called for display texts.
            if (!hears) SetHeardEvents(kHearsFrequentEvents & ~kHearsFieldDisplayText);
        }
        int calls = 0;
        void OnFieldGetDisplayText(CVXReport*, CVXField* field) override {
            ++calls;
            field->SetDisplayText(u"event");
        }
    };
    const struct {
        const char* name;
        int host;  // 0: none, 1: hears the event, 2: hears the others only
        const char16_t* text;
        int calls;
    } cases[] = {
        {"no host", 0, u"1,234.50", 0},
        {"a host that hears it", 1, u"event", 1},
        {"a host that hears other events only", 2, u"1,234.50", 0},
    };
    F(u"f")->SetFormat(u"#,##0.00");
    F(u"f")->SetAsFloat(1234.5);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Host host(c.host == 1);
        report.SetHostLink(c.host ? &host : nullptr);
        // Filled beforehand to show that the call replaces the text and does not append to it.
        std::u16string out = u"before";
        F(u"f")->BuildDisplayTextInto(out);
        EXPECT_EQ(out, c.text);
        EXPECT_EQ(host.calls, c.calls);

        // The request is raised before the text is asked for, and the next build throws. The flag
        // must then be down again, or the build after it would throw too.
        report.AbortExport();
        out = u"before";
        try {
            F(u"f")->BuildDisplayTextInto(out);
            ADD_FAILURE() << "no abort";
        } catch (const marvane::CvxException& e) {
            EXPECT_NE(marvane::Utf16ToUtf8(e.message()).find("at GetDisplayTextScript."),
                      std::string::npos)
                << marvane::Utf16ToUtf8(e.message());
        }
        EXPECT_FALSE(report.AbortRequested.load());
        F(u"f")->BuildDisplayTextInto(out);
        EXPECT_EQ(out, c.text);
        // A null field after the event: the empty text, the value not read.
        F(u"i")->BuildDisplayTextInto(out);
        EXPECT_EQ(out, c.host == 1 ? u"event" : u"");
        // Each round has its own host, so it is unlinked before the round ends.
        report.SetHostLink(nullptr);
    }
}

// The process locale is read for every display text: a change between two reads, or one made
// by the display-text event itself, shows in the next text.
TEST_F(Fields, DisplayTextsFollowLocaleChanges) {
    F(u"f")->SetFormat(u"#,##0.00");
    F(u"f")->SetAsFloat(1234.5);
    F(u"c")->SetFormat(u"#,##0.00");
    F(u"c")->SetAsFloat(-7.25);
    EXPECT_EQ(F(u"f")->GetDisplayText(), u"1,234.50");
    // German settings swap the separators of the same format: 1,234.50 becomes 1.234,50.
    marvane::SetLocaleSettings(platform::LocaleInfo::Create("de_DE"));
    EXPECT_EQ(F(u"f")->GetDisplayText(), u"1.234,50");
    EXPECT_EQ(F(u"c")->GetDisplayText(), u"-7,25");
    marvane::SetLocaleSettings(nullptr);
    EXPECT_EQ(F(u"f")->GetDisplayText(), u"1,234.50");

    struct Host : IvxReportHost {
        void OnFieldGetDisplayText(CVXReport*, CVXField*) override {
            // The event changes the locale but sets no text. The German result below therefore
            // shows that the value is formatted after the event has run.
            marvane::SetLocaleSettings(platform::LocaleInfo::Create("de_DE"));
        }
    } host;
    report.SetHostLink(&host);
    EXPECT_EQ(F(u"f")->GetDisplayText(), u"1.234,50");
    report.SetHostLink(nullptr);
    // The setting belongs to the whole process and would carry over into later tests.
    marvane::SetLocaleSettings(nullptr);
    EXPECT_EQ(F(u"f")->GetDisplayText(), u"1,234.50");
}

TEST_F(Fields, TemplateWritesOnlyWhatDiffers) {
    // The encoder has to be prepared before EncodeProperties runs, since the output is read from
    // it afterwards.
    report.PrepareJsonEncoder();
    CvxPropertyEncoderBase* encoder = report.GetOwnEncoder();
    CVXRecordset out(&report, CVXRecordset::kOwnerCreated);
    out.AddField(u"id", kFieldString);  // DBFieldName empty: written as the name
    CVXField* same = out.AddField(u"n", kFieldInteger);
    same->DBFieldName = u"n";
    CVXField* other = out.AddField(u"a", kFieldString);
    other->DBFieldName = u"A_COL";
    other->RTrimBlankChars = true;
    other->Format = u"x";
    // Differs from the default and so is written; Editable is left alone and must not appear.
    out.SortAsc = false;
    out.EncodeProperties();
    const std::u16string text = encoder->GetOutput();
    EXPECT_NE(text.find(u"\"DBFieldName\":\"id\""), std::u16string::npos) << marvane::Utf16ToUtf8(text);
    EXPECT_EQ(text.find(u"\"DBFieldName\":\"n\""), std::u16string::npos);
    EXPECT_NE(text.find(u"\"Type\":\"Integer\""), std::u16string::npos);
    EXPECT_NE(text.find(u"\"SortAsc\":false"), std::u16string::npos);
    EXPECT_EQ(text.find(u"\"Editable\""), std::u16string::npos);
    // Order of a field's keys: Name, Type, Format, GetDisplayTextScript, RTrimBlankChars,
    // DBFieldName.
    const size_t a = text.find(u"\"Name\":\"a\"");
    // The searches below start at this position, so that they find the keys of this field and not
    // those of the fields written before it.
    ASSERT_NE(a, std::u16string::npos);
    EXPECT_LT(a, text.find(u"\"Format\":\"x\"", a));
    EXPECT_LT(text.find(u"\"Format\":\"x\"", a), text.find(u"\"RTrimBlankChars\":true", a));
    EXPECT_LT(text.find(u"\"RTrimBlankChars\":true", a), text.find(u"\"DBFieldName\":\"A_COL\"", a));
}

}  // namespace
