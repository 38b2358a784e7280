// Records of a grid whose content row grows to the next row: each posted record becomes one
// record per line of its longest shown text. The line breaking here is a stand-in that breaks
// at line feeds only, so that line counts are certain; the real one is exercised through
// vx-rowlist (rowlist_test.cpp).
#include <gtest/gtest.h>

#include <string>

#include "data/datatest.h"
#include "engine/data/field.h"
#include "engine/data/recordset.h"
#include "engine/model/grid/columns.h"
#include "engine/model/controls/graphics.h"
#include "engine/model/grid/groups.h"
#include "engine/model/report/report.h"

using namespace vexil;

namespace {

// One line per piece between line feeds (the line feed stays with its line, as in layouts;
// the split records hold the lines without it).
void BreakAtLineFeeds(const char16_t* text, int32_t length, marvane::CmvFont*,
                      const CVXTextFormat*, int32_t, int32_t, std::vector<VXTextLine>& out) {
    int32_t start = 0;
    for (int32_t i = 0; i < length; ++i)
        if (text[i] == u'\n') {
            out.push_back({start, i - start + 1});
            start = i + 1;
        }
    if (start < length) out.push_back({start, length - start});
}

class RowSplit : public datatest::DataTest {
protected:
    void SetUp() override {
        DataTest::SetUp();
        SetWrapTextIntoLines(BreakAtLineFeeds);
        rs = grid->GetRecordset();
        rs->AddField(u"Region", kFieldString);
        rs->AddField(u"Note", kFieldString);
        rs->AddField(u"Memo", kFieldString);
        rs->AddField(u"Code", kFieldString);  // shown nowhere
        rs->AddField(u"Qty", kFieldInteger);
        for (const char16_t* name : {u"Region", u"Note", u"Memo", u"Qty"})
            grid->AddColumn(name, name, name, 3);
        grid->ColumnContent.GrowToNextRow = true;
        CVXGroup* group = grid->Groups.Add();
        group->ByFields = u"Region";
    }
    void TearDown() override { SetWrapTextIntoLines(nullptr); }

    // Appends one record (Region, Note, Memo, Code, Qty) after opening the store with
    // preparation, as the data loaders do.
    void Post(const char16_t* region, const char16_t* note, const char16_t* memo,
              const char16_t* code, int32_t qty) {
        if (!rs->GetStore()) rs->OpenStore(true);
        ASSERT_TRUE(rs->Append());
        if (region) rs->FieldByName(u"Region")->SetAsString(region);
        if (note) rs->FieldByName(u"Note")->SetAsString(note);
        if (memo) rs->FieldByName(u"Memo")->SetAsString(memo);
        if (code) rs->FieldByName(u"Code")->SetAsString(code);
        rs->FieldByName(u"Qty")->SetAsInteger(qty);
        ASSERT_TRUE(rs->Post());
    }
    // "Region|Note|Memo|Code|Qty" per record, records joined by " / ", null as "-".
    std::u16string Records() {
        std::u16string out;
        for (rs->First(); !rs->Eof(); rs->Next()) {
            if (!out.empty()) out += u" / ";
            for (int32_t i = 0; i < rs->GetFields().Count(); ++i) {
                CVXField* f = rs->GetFields().GetAt(i);
                if (i > 0) out += u'|';
                out += f->IsNull() ? u"-" : f->GetAsString();
            }
        }
        return out;
    }

    CVXRecordset* rs = nullptr;
};

TEST_F(RowSplit, EachLineBecomesARecord) {
    const struct {
        const char16_t* note;
        const char16_t* memo;
        const char16_t* expected;
        const char* why;
    } cases[] = {
        {u"a\nb\nc", u"m", u"E|a|m|K|5 / E|b|-|K|- / E|c|-|K|-",
         "three lines: the later records hold the lines, the copied texts (Code, not shown, and "
         "the group key Region) and nulls (Qty is shown and no text)"},
        {u"a\nb", u"1\n2\n3\n4", u"E|a|1|K|5 / E|b|2|K|- / E|-|3|K|- / E|-|4|K|-",
         "two and four lines make four records; the shorter text is null in the last two"},
        {u"one line", nullptr, u"E|one line|-|K|5", "one line stays one record"},
        {nullptr, nullptr, u"E|-|-|K|5", "no texts at all still post the record"},
    };
    for (const auto& c : cases) {
        rs->Close(true);
        Post(u"E", c.note, c.memo, u"K", 5);
        EXPECT_EQ(Records(), c.expected) << c.why;
    }
}

TEST_F(RowSplit, HiddenGrowingAndShrinkingColumnsAreNotSplit) {
    grid->ColumnByName(u"Note")->Visible = false;
    grid->ColumnByName(u"Memo")->GetContentCell()->SetCanGrow(true);
    Post(u"E", u"a\nb", u"c\nd", u"K", 5);
    EXPECT_EQ(Records(), u"E|a\nb|c\nd|K|5");

    // Without GrowToNextRow nothing splits.
    grid->ColumnByName(u"Note")->Visible = true;
    grid->ColumnContent.GrowToNextRow = false;
    rs->Close(true);
    Post(u"E", u"a\nb", nullptr, u"K", 5);
    EXPECT_EQ(Records(), u"E|a\nb|-|K|5");
}

TEST_F(RowSplit, SplitRecordsAreNotSorted) {
    rs->SortFields = u"Note";
    Post(u"E", u"z", nullptr, nullptr, 1);
    Post(u"E", u"b\na", nullptr, nullptr, 2);
    rs->ApplySortFields();
    EXPECT_EQ(Records(), u"E|z|-|-|1 / E|b|-|-|2 / E|a|-|-|-");
    EXPECT_TRUE(Shown(u"排序字段"));

    // Once the split state is gone with the store, sorting works again.
    grid->ColumnContent.GrowToNextRow = false;
    rs->Close(true);
    Post(u"E", u"z", nullptr, nullptr, 1);
    Post(u"E", u"b", nullptr, nullptr, 2);
    rs->ApplySortFields();
    EXPECT_EQ(Records(), u"E|b|-|-|2 / E|z|-|-|1");
}

TEST_F(RowSplit, DataTextsAreSplitToo) {
    ASSERT_TRUE(rs->LoadDataFromXML(
        u"<xml><r><Region>W</Region><Note>x&#10;y</Note><Qty>3</Qty></r></xml>"));
    EXPECT_EQ(Records(), u"W|x|-|-|3 / W|y|-|-|-");
}

}  // namespace
