// The design cross table of a detail grid: its defaults and place in the tree, its property
// list with the refusals of unknown names, its relations following deleted and re-added objects,
// and its copy from and to the engine cross table (the engine's own plain-JSON encoding judges).
#include <gtest/gtest.h>

#include <functional>

#include "core/encodings.h"
#include "core/lang.h"
#include "core/recordingui.h"
#include "designcontrols.h"
#include "designer/model/crosstab.h"
#include "designer/model/detailgrid.h"
#include "designer/model/parameters.h"
#include "designer/model/properties.h"
#include "designer/model/recordset.h"
#include "designreport.h"
#include "designtest.h"
#include "engine/model/grid/crosstab.h"
#include "engine/model/grid/detailgrid.h"
#include "engine/model/report/report.h"

using namespace designtest;

namespace crosstab_test {

class CrossTabTest : public DesignGridTest {
protected:
    void SetUp() override {
        DesignGridTest::SetUp();
        cross = &grid->GetCrossTab();
        for (const char16_t* name : {u"year", u"region", u"amount"})
            grid->GetDesignRecordset().AppendField(name);
        for (int i = 0; i < 3; ++i) grid->InsertColumn(false);
        for (const char16_t* name : {u"From", u"Until"}) report.AddNewParameter().SetName(name);
        host.TakeDelivered();
    }
    std::u16string Write(const char16_t* name, const std::u16string& value) {
        return WriteProperty<std::u16string>(name, dsclass::kCrossTab, *cross, value);
    }
    std::u16string Read(const char16_t* name) {
        DSPropertyValue value;
        PropertyOf(name, dsclass::kCrossTab).ReadValue(*cross, value);
        return value.text;
    }
    static std::string Text(int id, const char16_t* name) {
        std::u16string text = marvane::GetLangText(id);
        const size_t at = text.find(u"%s");
        if (at != std::u16string::npos) text.replace(at, 2, name);
        return U8(text);
    }

    CDSCrossTab* cross = nullptr;
};

TEST_F(CrossTabTest, ANewGridHasItsCrossTableWithDefaults) {
    EXPECT_EQ(cross->GetParentObject(), grid);
    EXPECT_EQ(U8(cross->PercentFormat), "0.##%");
    EXPECT_EQ(cross->ListCols, 1);
    EXPECT_EQ(cross->TotalCols, 0);
    EXPECT_EQ(cross->SubtotalCols, 0);
    EXPECT_EQ(cross->HCrossPeriodType, 0);
    EXPECT_TRUE(cross->HResort && cross->HSortAsc && cross->VResort && cross->VSortAsc);
    EXPECT_TRUE(cross->GroupAutoSum);
    EXPECT_FALSE(cross->HTotalAtFirst);
    // Every value shows as default but the lists and the parameters, which never do.
    for (const char16_t* name :
         {u"ListCols", u"SubtotalCols", u"TotalCols", u"HResort", u"HSortAsc", u"VResort",
          u"VSortAsc", u"HCrossPeriodType", u"HTotalAtFirst", u"GroupAutoSum", u"PercentFormat"}) {
        SCOPED_TRACE(U8(name));
        EXPECT_TRUE(PropertyOf(name, dsclass::kCrossTab).IsDefaultValue(*cross));
    }
    for (const char16_t* name :
         {u"HCrossFields", u"VCrossFields", u"DisabledSumFields", u"BeginDateParameter",
          u"EndDateParameter", u"HPercentColumns", u"TotalHPercentColumns", u"TotalExcludeColumns",
          u"VPercentColumns", u"TotalVPercentColumns"}) {
        SCOPED_TRACE(U8(name));
        EXPECT_FALSE(PropertyOf(name, dsclass::kCrossTab).IsDefaultValue(*cross));
        EXPECT_EQ(U8(Read(name)), "");
    }

    // One path step of its own, found from the report; the explorer and the inspector list it
    // only while the grid is a cross table.
    ObjectPath path;
    cross->AppendObjectPath(path);
    EXPECT_EQ(path, (ObjectPath{{20, 0, 0}}));
    EXPECT_EQ(report.FindObjectByPath(path), cross);
    auto listed = [&](bool on) {
        grid->IsCrossTab = on;
        host.explorer.clear();
        host.inspector.clear();
        grid->AddChildrenToExplorerTree(nullptr);
        grid->AddChildrenToInspectorList();
        bool inExplorer = false;
        for (const auto& [parent, object] : host.explorer) inExplorer |= object == cross;
        const bool inInspector =
            std::find(host.inspector.begin(), host.inspector.end(), cross) != host.inspector.end();
        EXPECT_EQ(inExplorer, inInspector);
        return inExplorer;
    };
    EXPECT_FALSE(listed(false));
    EXPECT_TRUE(listed(true));
    // The inspector lists the grid's parts in the explorer's order.
    auto at = [&](CDSObject* o) {
        return std::find(host.inspector.begin(), host.inspector.end(), o) - host.inspector.begin();
    };
    EXPECT_EQ(at(&grid->GetColumn(0)), 0);
    EXPECT_LT(at(&grid->GetColumn(2)), at(&grid->GetContentBand()));
    EXPECT_LT(at(&grid->GetContentBand()), at(&grid->GetTitleBand()));
    EXPECT_LT(at(&grid->GetTitleBand()), at(&grid->GetDesignRecordset()));
    EXPECT_EQ(at(cross), static_cast<ptrdiff_t>(host.inspector.size()) - 1);

    // Selected with the extend flag, it is still the only selected object; so are the grid's
    // bands and group sections.
    CDSGroup& group = grid->AddGroup();
    for (CDSObject* alone :
         std::initializer_list<CDSObject*>{cross, &grid->GetTitleBand(), &grid->GetContentBand(),
                                           &group.GetHeader(), &group.GetFooter()}) {
        grid->GetColumn(0).Select(false);
        alone->Select(true);
        EXPECT_EQ(host.selection, (std::vector<CDSObject*>{alone}));
    }
}

TEST_F(CrossTabTest, ListsAndParametersTakeKnownNamesOnly) {
    struct Case {
        const char16_t* property;
        const char16_t* value;
        int refusal;              // 0: accepted
        const char16_t* missing;  // the name the refusal quotes
        const char* shown;        // the text afterwards
    };
    const Case cases[] = {
        {u"HCrossFields", u"year;region", 0, nullptr, "year;region"},
        {u"HCrossFields", u"year;missing", 26563, u"missing", "year;region"},
        {u"VCrossFields", u" REGION ", 0, nullptr, "region"},
        {u"DisabledSumFields", u"amount", 0, nullptr, "amount"},
        {u"HPercentColumns", u"Column2;Column1", 0, nullptr, "Column2;Column1"},
        {u"TotalExcludeColumns", u"Column3;Column9", 26561, u"Column9", ""},
        {u"TotalVPercentColumns", u"column3", 0, nullptr, "Column3"},
        {u"BeginDateParameter", u"From", 0, nullptr, "From"},
        {u"EndDateParameter", u"Later", 26562, u"Later", ""},
        {u"EndDateParameter", u"Until", 0, nullptr, "Until"},
        {u"BeginDateParameter", u"", 0, nullptr, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(U8(c.property) + " = " + U8(c.value));
        const size_t steps = host.history.CanUndo() ? 1 : 0;
        const std::u16string refusal = Write(c.property, c.value);
        EXPECT_EQ(U8(refusal), c.refusal ? Text(c.refusal, c.missing) : "");
        EXPECT_EQ(U8(Read(c.property)), c.shown);
        if (c.refusal) {
            EXPECT_EQ(host.history.CanUndo() ? 1u : 0u, steps);
        }
    }
    // The lists relate the objects themselves: each lists the cross table among its referrers.
    EXPECT_EQ(cross->HCrossFields.Items().size(), 2u);
    EXPECT_TRUE(grid->GetDesignRecordset().GetField(0).GetReferrers().Contains(cross, 1));
    EXPECT_TRUE(grid->GetColumn(1).GetReferrers().Contains(cross, 1));
    EXPECT_TRUE(report.GetParameter(1).GetReferrers().Contains(cross, 2));
    EXPECT_FALSE(report.GetParameter(0).GetReferrers().Contains(cross, 1));

    // A step undoes through the scratch report's cross table.
    ASSERT_EQ(U8(Write(u"PercentFormat", u"0.0%")), "");
    ASSERT_TRUE(host.history.CanUndo());
    host.history.Undo();
    for (const auto& m : messages.ui.shown) ADD_FAILURE() << U8(m.text);
    EXPECT_EQ(U8(cross->PercentFormat), "0.##%");
    host.history.Undo();  // BeginDateParameter back to From
    EXPECT_EQ(U8(Read(u"BeginDateParameter")), "From");
    EXPECT_TRUE(report.GetParameter(0).GetReferrers().Contains(cross, 1));
    EXPECT_TRUE(messages.ui.shown.empty());
}

TEST_F(CrossTabTest, DateParametersApplyToAPeriodCrossOnly) {
    const CPropertyBase& begin = PropertyOf(u"BeginDateParameter", dsclass::kCrossTab);
    const CPropertyBase& end = PropertyOf(u"EndDateParameter", dsclass::kCrossTab);
    EXPECT_EQ(begin.GetState({cross}), kStateNotApplicable);
    EXPECT_EQ(end.GetState({cross}), kStateNotApplicable);
    ASSERT_EQ(U8(WriteProperty<int32_t>(u"HCrossPeriodType", dsclass::kCrossTab, *cross, 5)), "");
    EXPECT_EQ(begin.GetState({cross}), kStateEditable);
    ASSERT_EQ(U8(Write(u"BeginDateParameter", u"From")), "");
    // Back to None: not available again, the value kept.
    ASSERT_EQ(U8(WriteProperty<int32_t>(u"HCrossPeriodType", dsclass::kCrossTab, *cross, 0)), "");
    EXPECT_EQ(begin.GetState({cross}), kStateNotApplicable);
    EXPECT_EQ(U8(Read(u"BeginDateParameter")), "From");
    // The choices are the report's parameters, sorted.
    std::vector<std::u16string> items;
    static_cast<const CListStringProperty&>(begin).FillItems({cross}, items);
    EXPECT_EQ(items, (std::vector<std::u16string>{u"From", u"Until"}));
    // A period type outside the table is refused.
    EXPECT_EQ(U8(WriteProperty<int32_t>(u"HCrossPeriodType", dsclass::kCrossTab, *cross, 10)),
              U8(marvane::GetLangText(24214)));
}

// A deleted column, field or parameter leaves the relations; told that it was added again under
// the key it had, it comes back.
TEST_F(CrossTabTest, RelationsFollowDeletedAndRestoredObjects) {
    ASSERT_EQ(U8(Write(u"TotalExcludeColumns", u"Column3;Column1")), "");
    ASSERT_EQ(U8(Write(u"DisabledSumFields", u"amount;year")), "");
    ASSERT_EQ(WriteProperty<int32_t>(u"HCrossPeriodType", dsclass::kCrossTab, *cross, 5), u"");
    ASSERT_EQ(U8(Write(u"EndDateParameter", u"Until")), "");

    // The last column, field and parameter go, with the records an undo step keeps of them.
    CDSRecordset& recordset = grid->GetDesignRecordset();
    std::vector<BindingRecord> records;
    grid->GetColumn(2).CollectBindingRecords(records);
    recordset.GetField(2).CollectBindingRecords(records);
    report.GetParameter(1).CollectBindingRecords(records);
    ASSERT_EQ(records.size(), 3u);
    for (const BindingRecord& r : records) {
        ASSERT_EQ(r.referrers.size(), 1u);
        EXPECT_EQ(r.referrers[0].ownerPath, (ObjectPath{{20, 0, 0}}));
    }
    grid->DeleteColumn(grid->GetColumn(2), true);
    recordset.RemoveField(recordset.GetField(2));
    report.RemoveParameter(report.GetParameter(1));
    EXPECT_EQ(U8(Read(u"TotalExcludeColumns")), "Column1");
    EXPECT_EQ(U8(Read(u"DisabledSumFields")), "year");
    EXPECT_EQ(U8(Read(u"EndDateParameter")), "");

    // Made again at their places (as undoing the deletions does), they are related again.
    EXPECT_EQ(U8(grid->InsertColumn(true).GetName()), "Column3");
    recordset.AppendField(u"amount");
    report.AddNewParameter().SetName(u"Until");
    RestoreBindingRecords(report, records);
    EXPECT_EQ(U8(Read(u"TotalExcludeColumns")), "Column1;Column3");
    EXPECT_EQ(U8(Read(u"DisabledSumFields")), "year;amount");
    EXPECT_EQ(U8(Read(u"EndDateParameter")), "Until");
    EXPECT_TRUE(grid->GetColumn(2).GetReferrers().Contains(cross, 5));
}

class CrossTabCopy : public CrossTabTest {
protected:
    static std::u16string Load(CVXReport& engine, const char* name) {
        return LoadFixture(engine, name);
    }
    std::unique_ptr<CDSReport> Design(CVXReport& engine) { return DesignOf(host, engine); }
    static CDSCrossTab& CrossOf(CDSReport& design) {
        return static_cast<CDSDetailGrid&>(*design.GetDetailGrid()).GetCrossTab();
    }
};

// Every setting and list comes back as the engine saves it: into a fresh report, into the one it
// came from and over a second cycle; names of objects the template lacks are kept as they stand.
TEST_F(CrossTabCopy, TheEngineCrossTableComesBack) {
    CVXReport original;
    const std::u16string text = Load(original, "model/grid_crosstab_roundtrip.json");
    ASSERT_TRUE(original.GetDetailGrid()->GetIsCrossTab());
    std::unique_ptr<CDSReport> design = Design(original);
    CDSCrossTab& c = CrossOf(*design);
    EXPECT_EQ(U8(c.Tag), "kept");
    EXPECT_EQ(c.ListCols, 2);
    EXPECT_EQ(c.HCrossPeriodType, 6);
    EXPECT_FALSE(c.HResort);
    EXPECT_EQ(U8(c.HCrossFields.GetText()), "year;month");
    EXPECT_EQ(U8(c.GetParameterName(c.EndDateParameter)), "to");
    CVXReport fresh;
    design->SaveToEngine(fresh, 1);
    EXPECT_EQ(U8(PlainTemplateText(fresh)), U8(text));
    design->SaveToEngine(original, 1);
    EXPECT_EQ(U8(PlainTemplateText(original)), U8(text));
    std::unique_ptr<CDSReport> again = Design(fresh);
    CVXReport second;
    again->SaveToEngine(second, 1);
    EXPECT_EQ(U8(PlainTemplateText(second)), U8(text));
    EXPECT_TRUE(messages.ui.shown.empty());
}

// In a template that has them, the lists relate the grid's fields and columns and the report's
// parameters themselves; saved, each list is its names joined by ';' in list order and an
// unrelated date parameter an empty text.
TEST_F(CrossTabCopy, RelationsResolveAndSaveInListOrder) {
    CVXReport original;
    Load(original, "designer/grid_titles.json");
    std::unique_ptr<CDSReport> design = Design(original);
    CDSDetailGrid& g = static_cast<CDSDetailGrid&>(*design->GetDetailGrid());
    CDSCrossTab& c = g.GetCrossTab();
    ASSERT_EQ(c.HCrossFields.Items().size(), 2u);
    EXPECT_EQ(&c.HCrossFields.Items()[1].target->GetTargetObject(),
              &g.GetDesignRecordset().GetField(1));
    ASSERT_EQ(c.TotalVPercentColumns.Items().size(), 2u);
    EXPECT_EQ(&c.TotalVPercentColumns.Items()[1].target->GetTargetObject(), &g.GetColumn(0));
    ASSERT_NE(c.BeginDateParameter.target, nullptr);
    EXPECT_EQ(&c.BeginDateParameter.target->GetTargetObject(), &design->GetParameter(0));
    EXPECT_TRUE(design->GetParameter(0).GetReferrers().Contains(&c, 1));
    EXPECT_TRUE(g.GetColumn(0).GetReferrers().Contains(&c, 4));

    c.EndDateParameter = {};
    c.EndDateParameter.key = 2;
    c.TotalVPercentColumns.SetText(*design, u"Dept;Note");
    CVXReport out;
    design->SaveToEngine(out, 1);
    CVXCrossTab* engine = out.GetDetailGrid()->GetCrossTab();
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(U8(engine->TotalVPercentColumns), "Dept;Note");
    EXPECT_EQ(U8(engine->EndDateParameter), "");
    EXPECT_EQ(U8(engine->BeginDateParameter), "From");
    EXPECT_EQ(U8(engine->HCrossFields), "dept;name");
}

// Undoing a property step of the grid (a copy without children) keeps what the grid's children
// relate: the groups' fields, the headers' columns, the recordset's sort fields and the cross
// table's lists.
TEST_F(CrossTabCopy, AGridPropertyStepKeepsTheChildrensRelations) {
    CVXReport original;
    const std::u16string text = Load(original, "designer/grid_titles.json");
    std::unique_ptr<CDSReport> design = Design(original);
    host.root = design.get();
    CDSDetailGrid& g = static_cast<CDSDetailGrid&>(*design->GetDetailGrid());
    ASSERT_EQ(U8(WriteProperty<int32_t>(u"FixCols", dsclass::kDetailGrid, g, 4)), "");
    host.history.Undo();
    EXPECT_EQ(g.FixCols, 1);
    EXPECT_EQ(U8(g.GetGroup(1).ByFields.GetText()), "name");
    EXPECT_EQ(U8(g.GetGroup(1).GetHeader().OccupiedColumns.GetText()), "Name;Twin");
    EXPECT_EQ(U8(g.GetCrossTab().VPercentColumns.GetText()), "Amount;Name");
    EXPECT_EQ(U8(g.GetCrossTab().GetParameterName(g.GetCrossTab().EndDateParameter)), "Until");
    host.root = &report;
    EXPECT_TRUE(messages.ui.shown.empty());
}

}  // namespace crosstab_test
