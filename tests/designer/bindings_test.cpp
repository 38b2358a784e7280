// Bindings by name between design objects: renames, deletions, re-creation by the saved
// records, relation lists with options, and names that find no target.
#include <gtest/gtest.h>

#include "core/lang.h"
#include "core/recordingui.h"
#include "designer/model/bindings.h"
#include "designtest.h"

using namespace designtest;

namespace bindings_test {

class DesignBindings : public ::testing::Test {
protected:
    static void SetUpTestSuite() { InitDesignTestEnvironment(); }
    void SetUp() override {
        TestGrid& grid = design.EnsureGrid();
        amount = &grid.recordset.AddField(u"Amount");
        qty = &grid.recordset.AddField(u"Qty");
        price = &grid.recordset.AddField(u"Price");
        column = &grid.AddColumn(u"C1");
        a = &design.AddBox(u"A", TestBox::Engine::Field);
        b = &design.AddBox(u"B", TestBox::Engine::Field);
    }
    IFieldContainer* Recordset() { return &design.grid->recordset; }

    RecordingHost host;
    TestDesign design{&host};
    testutil::ScopedRecordingUI messages;
    TestTarget* amount = nullptr;
    TestTarget* qty = nullptr;
    TestTarget* price = nullptr;
    TestTarget* column = nullptr;
    TestBox* a = nullptr;
    TestBox* b = nullptr;
};

TEST_F(DesignBindings, ARenamedFieldShowsInEveryReferrer) {
    a->SetDataField(a->field, u"amount");
    b->TrySetDataField(b->field, u"AMOUNT");
    a->sortFields.SetText(Recordset(), u"Amount desc;Qty");
    EXPECT_EQ(amount->referrers.Count(), 3u);
    EXPECT_EQ(a->layoutDiscards, 1);
    EXPECT_EQ(b->invalidates, 1);

    amount->Rename(u"Total");
    EXPECT_EQ(a->GetFieldName(a->field), u"Total");
    EXPECT_EQ(b->GetFieldName(b->field), u"Total");
    EXPECT_EQ(a->GetFieldMarkerText(a->field), u"#Total#");
    EXPECT_EQ(a->sortFields.GetText(), u"Total desc;Qty");

    // The current field in other letter case changes nothing and repaints nothing; a name not
    // found is refused and changes nothing either.
    a->SetDataField(a->field, u"TOTAL");
    EXPECT_EQ(a->layoutDiscards, 1);
    EXPECT_EQ(RefusalOf([&] { a->SetDataField(a->field, u"Missing"); }), u"不存在 'Missing' 字段");
    EXPECT_EQ(a->field.target, amount);
    EXPECT_EQ(amount->referrers.Count(), 3u);
    // An empty name unbinds and leaves the list.
    a->SetDataField(a->field, u"");
    EXPECT_EQ(a->field.target, nullptr);
    EXPECT_EQ(amount->referrers.Count(), 2u);

    TestTarget& p = design.AddParameter(u"Year");
    a->SetParameterByName(a->parameter, u"year");
    EXPECT_EQ(a->GetParameterName(a->parameter), u"Year");
    EXPECT_EQ(RefusalOf([&] { a->SetParameterByName(a->parameter, u"Month"); }),
              u"不存在 'Month' 参数");
    p.Rename(u"FiscalYear");
    EXPECT_EQ(a->GetParameterName(a->parameter), u"FiscalYear");
}

TEST_F(DesignBindings, AlignmentNamesColumnsAndTheGridEdges) {
    IDetailGridBinding* grid = design.GetDetailGridBinding();
    host.TakeDelivered();
    EXPECT_TRUE(a->SetAlignTarget(a->align, grid, u"c1"));
    EXPECT_EQ(a->GetAlignTargetName(a->align), u"C1");
    EXPECT_EQ(column->referrers.Count(), 1u);
    EXPECT_EQ(a->alignments, 1);
    EXPECT_EQ(host.TakeDelivered(), (std::vector<RecordingHost::Note>{{kChangeObject, nullptr}}));
    // The setter knows the edges by their language texts, the copy-in by their template names.
    EXPECT_TRUE(a->SetAlignTarget(a->align, grid, marvane::GetLangText(28334)));
    EXPECT_EQ(a->align.target, DSAlignBinding::kGridLeft);
    EXPECT_EQ(column->referrers.Count(), 0u);
    EXPECT_EQ(design.grid->edges.Count(), 1u);
    EXPECT_EQ(a->GetAlignTargetName(a->align), u"(GridLeft)");
    EXPECT_FALSE(a->SetAlignTarget(a->align, grid, u"<表格左端>"));
    EXPECT_EQ(RefusalOf([&] { a->SetAlignTarget(a->align, grid, u"(GridLeft)"); }),
              u"不存在 '(GridLeft)' 列");
    b->LookupAlignTarget(b->align, grid, u"(GridRight)");
    b->CObjectAttachee::Reattach(b->align);
    EXPECT_EQ(b->align.target, DSAlignBinding::kGridRight);
    EXPECT_EQ(design.grid->edges.Count(), 2u);
    EXPECT_TRUE(a->SetAlignTarget(a->align, nullptr, u""));
    EXPECT_EQ(a->align.target, DSAlignBinding::kNone);
    EXPECT_EQ(design.grid->edges.Count(), 1u);
}

// Deleting a target unbinds its referrers; the records it saved first bind them again to the
// object made anew at its place.
TEST_F(DesignBindings, DeletingReleasesAndTheSavedRecordsRebind) {
    IDetailGridBinding* grid = design.GetDetailGridBinding();
    a->SetDataField(a->field, u"Amount");
    b->SetDataField(b->field, u"Amount");
    a->sortFields.SetText(Recordset(), u"Qty desc;Amount asc");
    a->SetAlignTarget(a->align, grid, u"C1");
    b->SetAlignTarget(b->align, grid, marvane::GetLangText(28334));
    a->columns.SetText(design, u"C1");

    std::vector<BindingRecord> records;
    amount->CollectBindingRecords(records);
    column->CollectBindingRecords(records);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].referrers.size(), 3u);
    EXPECT_EQ(records[0].path, (ObjectPath{{9, 0, 0}, {10, 0, 0}, {11, 0, 0}}));
    amount->RemoveFromParent();
    column->RemoveFromParent();
    EXPECT_EQ(a->field.target, nullptr);
    EXPECT_EQ(a->GetFieldName(a->field), u"");  // deleting unbinds: the name goes too
    EXPECT_EQ(a->sortFields.GetText(), u"Qty desc");
    EXPECT_EQ(a->GetAlignTargetName(a->align), u"");
    EXPECT_EQ(a->columns.GetText(), u"");

    for (const BindingRecord& r : records) {
        CDSObject* made = design.RecreateObjectAtPath(r.path);
        ASSERT_NE(made, nullptr);
        made->SetName(r.path.back().kind == kBindField ? u"Amount" : u"C1");
    }
    RestoreBindingRecords(design, records);
    TestTarget* again = design.grid->recordset.fields[0].get();
    EXPECT_EQ(a->field.target, again);
    EXPECT_EQ(b->field.target, again);
    EXPECT_EQ(a->sortFields.GetText(), u"Qty desc;Amount");
    EXPECT_EQ(again->referrers.Count(), 3u);
    EXPECT_EQ(a->GetAlignTargetName(a->align), u"C1");
    EXPECT_EQ(a->columns.GetText(), u"C1");
    EXPECT_EQ(design.grid->columns[0]->referrers.Count(), 2u);
    // Restoring twice binds nothing twice.
    RestoreBindingRecords(design, records);
    EXPECT_EQ(again->referrers.Count(), 3u);

    // A deleted grid takes its edges along; re-made, its edge referrers align to its left.
    std::vector<BindingRecord> gridRecords;
    design.grid->CollectBindingRecords(gridRecords);
    design.grid->RemoveFromParent();
    EXPECT_EQ(b->align.target, DSAlignBinding::kNone);
    EXPECT_EQ(b->field.target, nullptr);
    design.RecreateObjectAtPath(gridRecords[0].path);
    RestoreBindingRecords(design, gridRecords);
    EXPECT_EQ(b->align.target, DSAlignBinding::kGridLeft);
    EXPECT_EQ(b->align.grid, design.GetDetailGridBinding());
}

TEST_F(DesignBindings, OptionListsKeepOptionsAndReferrersApart) {
    a->sortFields.SetText(Recordset(), u"Amount desc;Qty");
    const std::vector<CObjectAttacher::Entry> before = amount->referrers.Entries();
    a->sortFields.SetText(Recordset(), u"amount asc;Qty desc");  // new options alone
    EXPECT_EQ(amount->referrers.Entries(), before);
    EXPECT_EQ(qty->referrers.Count(), 1u);
    EXPECT_EQ(a->sortFields.GetText(), u"Amount asc;Qty desc");
    EXPECT_EQ(RefusalOf([&] { a->sortFields.SetText(Recordset(), u"Amount;Nope"); }),
              u"不存在 'Nope' 字段");
    EXPECT_EQ(a->sortFields.GetText(), u"Amount asc;Qty desc");

    // Releasing the second of three leaves the first and third with their own options.
    a->sortFields.SetText(Recordset(), u"Amount 1;Qty 2;Price 3");
    qty->RemoveFromParent();
    EXPECT_EQ(a->sortFields.GetText(), u"Amount 1;Price 3");
    ASSERT_EQ(a->sortFields.Items().size(), 2u);
    EXPECT_EQ(a->sortFields.Items()[1].option, u"3");

    std::vector<IBindTarget*> columns;
    ParseColumnNameList(design, u";C1;;Gone;", columns, true);
    EXPECT_EQ(columns, std::vector<IBindTarget*>{column});
    EXPECT_THROW(ParseColumnNameList(design, u"C1;Gone", columns, false), marvane::CvxException);
}

// A name that finds nothing while values are copied in is kept and written back on copy out,
// through the engine counterpart too; a strict setter keeps a name the binding holds already.
TEST_F(DesignBindings, AnUnresolvedNameSurvivesCopyInAndOut) {
    IDetailGridBinding* grid = design.GetDetailGridBinding();
    a->LookupField(a->field, u"Ghost");
    a->LookupAlignTarget(a->align, grid, u"Nowhere");
    EXPECT_EQ(a->field.target, nullptr);
    EXPECT_EQ(a->GetFieldName(a->field), u"Ghost");
    EXPECT_EQ(a->GetFieldMarkerText(a->field), u"");
    EXPECT_EQ(a->GetAlignTargetName(a->align), u"Nowhere");

    std::u16string text;
    a->SaveStateText(text);
    EXPECT_NE(text.find(u"\"DataField\":\"Ghost\""), std::u16string::npos) << U8(text);
    b->LoadStateText(text);
    EXPECT_EQ(b->GetFieldName(b->field), u"Ghost");
    EXPECT_EQ(b->GetAlignTargetName(b->align), u"Nowhere");
    EXPECT_EQ(b->GetName(), u"A");

    EXPECT_FALSE(a->AttachFieldChecked(a->field, Recordset(), u"ghost"));  // held already
    EXPECT_THROW(a->AttachFieldChecked(a->field, Recordset(), u"Other"), marvane::CvxException);
    EXPECT_EQ(a->GetFieldName(a->field), u"Ghost");
    EXPECT_FALSE(a->SetAlignTarget(a->align, grid, u"NOWHERE"));
    // A reload that now finds the field binds it and joins its list once.
    amount->SetName(u"Ghost");
    b->LoadStateText(text);
    b->LoadStateText(text);
    EXPECT_EQ(b->field.target, amount);
    EXPECT_EQ(amount->referrers.Count(), 1u);

    a->sortFields.Assign(Recordset(), u"Ghost2 desc;Qty");
    a->sortFields.ReattachAll();
    EXPECT_EQ(a->sortFields.GetText(), u"Ghost2 desc;Qty");
    EXPECT_EQ(qty->referrers.Count(), 1u);
    a->sortFields.SetText(Recordset(), u"ghost2 asc;Qty");  // the held name is kept
    EXPECT_EQ(a->sortFields.GetText(), u"ghost2 asc;Qty");
    EXPECT_THROW(a->sortFields.SetText(Recordset(), u"Ghost3"), marvane::CvxException);

    a->columns.Assign(design, u"C1;Gone");
    a->columns.ReattachAll();
    EXPECT_EQ(a->columns.GetText(), u"C1;Gone");
    a->columns.SetText(design, u"Gone;C1");
    EXPECT_EQ(a->columns.GetText(), u"Gone;C1");
    EXPECT_EQ(column->referrers.Count(), 1u);
}

}  // namespace bindings_test
