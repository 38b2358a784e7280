// The property grid's model: which rows an inspection lists, their states and values, typed
// texts, and commits to several objects as one undo step (or none at all when one refuses).
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "core/strings.h"
#include "designcontrols.h"
#include "designer/inspection.h"
#include "engine/model/controls/picture.h"
#include "render/graphics/image.h"

namespace designtest {
namespace {

// Drives one property inspection over controls placed in the fixture's design: inspect a
// selection, find a row by its dotted path, give it a value by text, choice or double click,
// commit, then compare the objects, the row and the undo history. Inspect comes first, because Row
// and Text look in the selection inspected last. After objects change by another way, such as an
// undo or a direct write, the tests call Refresh or Inspect again before reading rows. The
// visibility settings are shared with the inspection, so a change to them counts from the next
// Inspect.
class PropertyInspection : public DesignControlTest {
protected:
    void Inspect(const DSObjectList& objects) { inspection.Inspect(objects); }
    // Throws instead of handing back null, so a path with no row fails the test with that path in
    // the message rather than crashing it.
    DSPropertyRow& Row(const char16_t* path) {
        DSPropertyRow* row = inspection.FindRow(path);
        if (!row) throw std::runtime_error("no row " + U8(path));
        return *row;
    }
    std::u16string Text(const char16_t* path) { return inspection.GetValueText(Row(path)); }
    // Takes the object's whole saved state as text. Comparing two such texts shows a change in any
    // saved property, not just in the one being edited.
    std::u16string State(CDSObject& object) {
        std::u16string text;
        object.SaveStateText(text);
        return text;
    }
    static DSPropertyValue Boolean(bool b) {
        DSPropertyValue v;
        v.boolean = b;
        return v;
    }

    // Declared ahead of the inspection because members are built in this order and the
    // inspection's constructor takes it.
    CPropertyVisibility visibility;
    CPropertyInspection inspection{GetDesignPropertyList(), visibility};
};

TEST_F(PropertyInspection, RowsFollowTheCommonClassHiddenClassesAndTheGridOrder) {
    auto& text = Add(1);
    auto& field = Add(4);
    auto& memo = Add(8);
    auto& shape = Add(2);
    Inspect({&text});
    EXPECT_EQ(inspection.GetCommonClass(), dsclass::kStaticBox);
    EXPECT_NE(inspection.FindRow(u"Text"), nullptr);
    // A static and a field box: text-box and control rows, no static-box row.
    Inspect({&text, &field});
    // The common class is the nearest one both boxes share, and it decides the rows: Text belongs
    // to the static box alone and drops out.
    EXPECT_EQ(inspection.GetCommonClass(), dsclass::kTextBox);
    EXPECT_EQ(inspection.FindRow(u"Text"), nullptr);
    EXPECT_NE(inspection.FindRow(u"CanGrow"), nullptr);
    EXPECT_NE(inspection.FindRow(u"Location"), nullptr);
    // The grid's order: by category, then by name ignoring case.
    const auto& rows = inspection.GetRows();
    // Keeps the order checks from passing on a list with too few rows to compare.
    ASSERT_GT(rows.size(), 10u);
    for (size_t i = 1; i < rows.size(); ++i) {
        const CPropertyBase& a = *rows[i - 1]->property;
        const CPropertyBase& b = *rows[i]->property;
        ASSERT_LE(a.GetCategory(), b.GetCategory()) << i;
        // Names are compared just within one category, since the alphabet starts again with each
        // new one.
        if (a.GetCategory() == b.GetCategory()) {
            EXPECT_LE(marvane::StringCompareNoCase(a.GetDisplayName(true), b.GetDisplayName(true)),
                      0)
                << U8(a.GetEnglishName()) << " before " << U8(b.GetEnglishName());
        }
    }
    // Alphabetical: by name alone, English names.
    inspection.Inspect({&text, &field}, false, true);
    for (size_t i = 1; i < inspection.GetRows().size(); ++i)
        EXPECT_LE(
            marvane::StringCompareNoCase(inspection.GetRows()[i - 1]->property->GetEnglishName(),
                                         inspection.GetRows()[i]->property->GetEnglishName()),
            0);

    // Hidden for TextBox: hidden for field and memo boxes too, not for a shape box.
    const CDesignPropertyList& list = GetDesignPropertyList();
    visibility.ShowOneProperty(list, u"TextBox", u"CanGrow", false);
    for (CDSObject* o : {static_cast<CDSObject*>(&field), static_cast<CDSObject*>(&memo)}) {
        Inspect({o});
        EXPECT_EQ(inspection.FindRow(u"CanGrow"), nullptr);
        EXPECT_NE(inspection.FindRow(u"Name"), nullptr);
    }
    // Hiding a class takes away inherited rows too: Name and Location vanish for a field box. What
    // counts is the class of the inspected object, not the class that declares the property, so
    // the shape box, a control but no text box, keeps its Name.
    visibility.ShowClassProperty(list, u"TextBox", false);
    Inspect({&field});
    EXPECT_EQ(inspection.FindRow(u"Name"), nullptr);
    EXPECT_EQ(inspection.FindRow(u"Location"), nullptr);
    Inspect({&shape});
    EXPECT_NE(inspection.FindRow(u"Name"), nullptr);
    // Class names are matched with case, so this call leaves the hiding in force and the memo box
    // still has no Name row.
    visibility.ShowClassProperty(list, u"textbox", true);  // no such class: nothing
    Inspect({&memo});
    EXPECT_EQ(inspection.FindRow(u"Name"), nullptr);
    visibility.ShowClassProperty(list, u"TextBox", true);
    Inspect({&memo});
    EXPECT_NE(inspection.FindRow(u"Name"), nullptr);
    EXPECT_NE(inspection.FindRow(u"CanGrow"), nullptr);  // the class's showing shows it too
    // CanGrow is a text-box property, yet it can be hidden for one derived class: the field box
    // loses the row while its sibling, the memo box, keeps it.
    visibility.ShowOneProperty(list, u"FieldBox", u"CanGrow", false);
    Inspect({&memo});
    EXPECT_NE(inspection.FindRow(u"CanGrow"), nullptr);
    Inspect({&field});
    EXPECT_EQ(inspection.FindRow(u"CanGrow"), nullptr);
    // Categories left out of the grid.
    visibility.SetPublishedCategories(kCategoryLayout);
    Inspect({&memo});
    for (const auto& row : inspection.GetRows())
        EXPECT_EQ(row->property->GetCategory(), kCategoryLayout);
}

TEST_F(PropertyInspection, DifferentValuesShowNothingAndOneChoiceWritesAllAsOneStep) {
    auto& a = Add<CDSTextBox>(1);
    auto& b = Add<CDSTextBox>(1);
    // Only a is set and b stays false, so the row has no shared value. Both the value text and the
    // editor text are then empty rather than showing either object's value.
    a.CanGrow = true;
    const size_t steps = host.history.GetStepCount();
    const int changes = host.dataChanges;
    Inspect({&a, &b});
    DSPropertyRow& row = Row(u"CanGrow");
    EXPECT_FALSE(row.hold.uniform);
    EXPECT_EQ(inspection.GetValueText(row), u"");
    ASSERT_TRUE(inspection.OpenEditor(row));
    EXPECT_EQ(row.editor.text, u"");
    inspection.ChooseValue(row, Boolean(true));
    DSCommitResult done = inspection.Commit(row);
    EXPECT_TRUE(done.written);
    EXPECT_FALSE(done.failed);
    EXPECT_TRUE(a.CanGrow);
    EXPECT_TRUE(b.CanGrow);
    // Two objects are written, but the history grows by one step and the host hears of one data
    // change, so a single Undo takes back the whole commit.
    EXPECT_EQ(host.history.GetStepCount(), steps + 1);
    EXPECT_EQ(host.dataChanges, changes + 1);
    EXPECT_TRUE(row.hold.uniform);
    // The commit loads the row again from the objects and clears the edit mark, which is why the
    // second Commit below has nothing to write.
    EXPECT_FALSE(row.hold.modified);
    EXPECT_EQ(inspection.GetValueText(row), u"是");
    EXPECT_EQ(row.editor.text, u"是");
    // Nothing edited: nothing written.
    EXPECT_FALSE(inspection.Commit(row).written);
    host.history.Undo();
    // Undo gives each object its own former value: a was true before the commit and stays true,
    // while b goes back to false.
    EXPECT_TRUE(a.CanGrow);
    EXPECT_FALSE(b.CanGrow);
    // A double click picks the next item and commits it: with the values differing, the first.
    inspection.Refresh();
    EXPECT_TRUE(inspection.Activate(row).written);
    EXPECT_TRUE(a.CanGrow && b.CanGrow);
    // The first activation made both true, so the next item is false. The commit inside Activate
    // has already updated the row, and no Refresh is needed between the two.
    EXPECT_TRUE(inspection.Activate(row).written);
    EXPECT_FALSE(a.CanGrow || b.CanGrow);
}

TEST_F(PropertyInspection, APairTypedWholeSetsBothAndOneHalfKeepsEachOthersHalf) {
    auto& a = Add(1);
    auto& b = Add(1);
    WriteProperty(u"Location", dsclass::kControl, a, DSDoublePair{1, 1});
    WriteProperty(u"Location", dsclass::kControl, b, DSDoublePair{3, 2});
    Inspect({&a, &b});
    EXPECT_EQ(Text(u"Location"), u"");
    EXPECT_EQ(Text(u"Location.Left"), u"");
    // The first number goes to Left and the second to Top, and the blank after the comma does no
    // harm.
    ASSERT_TRUE(inspection.TypeText(Row(u"Location"), u"2, 4"));
    ASSERT_TRUE(inspection.Commit(Row(u"Location")).written);
    const auto place = [](CDSControl& c) { return DSDoublePair{c.Left.units, c.Top.units}; };
    EXPECT_EQ(place(a), (DSDoublePair{2, 4}));
    EXPECT_EQ(place(b), (DSDoublePair{2, 4}));
    // The two kinds of row format differently: the pair shows two decimals for each number, a half
    // only as many as it needs, so a Top of 4 reads 4.00 in the pair and 4 alone.
    EXPECT_EQ(Text(u"Location"), u"2.00,4.00");
    EXPECT_EQ(Text(u"Location.Top"), u"4");

    WriteProperty(u"Location", dsclass::kControl, b, DSDoublePair{2, 2});
    inspection.Refresh();
    // The halves load on their own: Top differs, Left does not.
    EXPECT_EQ(Text(u"Location.Left"), u"2");
    EXPECT_EQ(Text(u"Location.Top"), u"");
    const size_t steps = host.history.GetStepCount();
    ASSERT_TRUE(inspection.TypeText(Row(u"Location.Left"), u"5.5"));
    ASSERT_TRUE(inspection.Commit(Row(u"Location.Left")).written);
    // A half is merged into each object's own pair: a goes from (2, 4) to (5.5, 4) and b from (2,
    // 2) to (5.5, 2). The Tops still differ, so the pair's text stays empty.
    EXPECT_EQ(place(a), (DSDoublePair{5.5, 4}));
    EXPECT_EQ(place(b), (DSDoublePair{5.5, 2}));
    EXPECT_EQ(host.history.GetStepCount(), steps + 1);
    EXPECT_EQ(Text(u"Location.Left"), u"5.5");
    EXPECT_EQ(Text(u"Location"), u"");
    // The next whole text writes both halves again.
    ASSERT_TRUE(inspection.TypeText(Row(u"Location"), u"1,1"));
    ASSERT_TRUE(inspection.Commit(Row(u"Location")).written);
    EXPECT_EQ(b.Top.units, 1);

    // Texts that are not numbers are refused with the text named; nothing changes.
    const struct {
        const char16_t* row;
        const char16_t* text;
        // The message names the piece that failed. Without a comma the pair is refused with its
        // whole text, as for "24"; after a split only the bad half is named, "abc" of "abc,1" and
        // an empty text for "1,". Lengths take no unit suffix. PaddingLeft is a 32-bit integer, so
        // 2147483648, one above the largest value, and 1.5 are both refused.
        const char16_t* message;
    } refused[] = {
        {u"Location", u"2;4", u"'2;4' 不是一个有效的数字对属性值。"},
        {u"Location", u"24", u"'24' 不是一个有效的数字对属性值。"},
        {u"Location", u"abc,1", u"'abc' 不是一个有效的数字值。"},
        {u"Location", u"1,", u"'' 不是一个有效的数字值。"},
        {u"Size", u"3cm,1", u"'3cm' 不是一个有效的数字值。"},
        {u"Size.Width", u"abc", u"'abc' 不是一个有效的数字值。"},
        {u"Size.Height", u"3cm", u"'3cm' 不是一个有效的数字值。"},
        {u"Padding.PaddingLeft", u"2147483648", u"'2147483648' 不是一个有效的数字值。"},
        {u"Padding.PaddingLeft", u"1.5", u"'1.5' 不是一个有效的数字值。"},
    };
    const std::u16string before = State(a) + State(b);
    const size_t count = host.history.GetStepCount();
    for (const auto& r : refused) {
        // A refused commit leaves the edit in its row, so each round starts from the stored values
        // here and closes the editor at its end.
        inspection.Refresh();
        DSPropertyRow& row = Row(r.row);
        // TypeText accepts even a text that cannot be parsed; the refusal and its message come
        // from Commit.
        ASSERT_TRUE(inspection.TypeText(row, r.text)) << U8(r.text);
        DSCommitResult result = inspection.Commit(row);
        EXPECT_TRUE(result.failed) << U8(r.text);
        EXPECT_EQ(result.error, r.message);
        inspection.CloseEditor(row);
    }
    EXPECT_EQ(State(a) + State(b), before);
    EXPECT_EQ(host.history.GetStepCount(), count);
    // Blanks around a number are fine.
    inspection.Refresh();
    ASSERT_TRUE(inspection.TypeText(Row(u"Size.Width"), u" 2.5 "));
    EXPECT_TRUE(inspection.Commit(Row(u"Size.Width")).written);
    EXPECT_EQ(a.Width.units, 2.5);
}

TEST_F(PropertyInspection, BitSetTextsAndOneBitForSeveralObjects) {
    // PropertyOf is used here through a static_cast, which checks nothing at run time, so Styles
    // must remain a bit-set property for this to be valid.
    const auto& styles =
        static_cast<const CBitsetProperty&>(PropertyOf(u"Styles", dsclass::kControl));
    const struct {
        const char16_t* text;
        // DrawLeft is 1, DrawTop 2 and DrawBottom 8, so the first two together give 3. Case is
        // ignored, English and Chinese names both work, either bracket may be absent, and commas,
        // full-width commas, semicolons and blanks separate names even when several follow each
        // other. A text with no names gives 0 and is not refused.
        int32_t bits;
    } texts[] = {
        {u"[DrawLeft,DrawTop]", 3},
        {u"DrawLeft,DrawTop", 3},
        {u"drawleft;DRAWTOP", 3},
        {u"DrawLeft，DrawTop", 3},
        {u"DrawLeft DrawTop", 3},
        {u"[ drawLeft , drawtop ]", 3},
        {u"[画左;画上]", 3},
        {u"DrawLeft,,;DrawTop ", 3},
        {u"DrawTop]", 2},
        {u"[DrawBottom", 8},
        {u"", 0},
        {u"[]", 0},
        {u"  ", 0},
    };
    for (const auto& t : texts) EXPECT_EQ(styles.ParseText(t.text).integer, t.bits) << U8(t.text);
    // One unknown name refuses the whole text. A vertical bar does not separate, so the second
    // text is a single unknown name, and only one pair of brackets is taken off, which leaves
    // "[DrawLeft]" of the third. The message quotes the text as typed, brackets included.
    for (const char16_t* bad : {u"[DrawLeft,Middle]", u"DrawLeft|DrawTop", u"[[DrawLeft]]"}) {
        EXPECT_EQ(RefusalOf([&] { styles.ParseText(bad); }),
                  u"'" + std::u16string(bad) + u"' 不是一个有效的集合项属性值。");
    }

    auto& a = Add(1);
    auto& b = Add(1);
    // The values 1 and 8 differ, so the set has no shared text, but neither contains the DrawRight
    // bit, 4, so that bit's own row is uniform.
    a.GetBorder()->styles = 1;
    b.GetBorder()->styles = 8;
    Inspect({&a, &b});
    EXPECT_EQ(Text(u"Border.Styles"), u"");
    EXPECT_EQ(Text(u"Border.Styles.DrawRight"), u"否");  // neither has it
    // One bit for both: each keeps its other bits.
    inspection.ChooseValue(Row(u"Border.Styles.DrawRight"), Boolean(true));
    ASSERT_TRUE(inspection.Commit(Row(u"Border.Styles.DrawRight")).written);
    // Bit 4 is added to each object's own value: 1 becomes 5 and 8 becomes 12.
    EXPECT_EQ(a.GetBorder()->styles, 5);
    EXPECT_EQ(b.GetBorder()->styles, 12);
    // A typed text sets every bit.
    ASSERT_TRUE(inspection.TypeText(Row(u"Border.Styles"), u"drawtop drawbottom"));
    ASSERT_TRUE(inspection.Commit(Row(u"Border.Styles")).written);
    // DrawTop and DrawBottom make 2 + 8 = 10, which replaces the 5 and the 12 entirely.
    EXPECT_EQ(a.GetBorder()->styles, 10);
    EXPECT_EQ(b.GetBorder()->styles, 10);
    // The shown text is built from the bits, not kept from the typing: English names typed with a
    // blank come back as Chinese names in brackets with a comma.
    EXPECT_EQ(Text(u"Border.Styles"), u"[画上,画下]");
    // The normal group's text joins its members'.
    EXPECT_NE(Text(u"Border").find(u"[画上,画下];"), std::u16string::npos) << U8(Text(u"Border"));
    // An unknown name: refused, the value as it was.
    ASSERT_TRUE(inspection.TypeText(Row(u"Border.Styles"), u"DrawTop,Top"));
    EXPECT_EQ(inspection.Commit(Row(u"Border.Styles")).error,
              u"'DrawTop,Top' 不是一个有效的集合项属性值。");
    // A text that does not parse never reaches the held value, which stays 10. A value that parses
    // but is refused by a setter is kept in the row instead.
    EXPECT_EQ(Row(u"Border.Styles").hold.value.integer, 10);
    EXPECT_EQ(a.GetBorder()->styles, 10);
}

TEST_F(PropertyInspection, SingleObjectPropertiesAndReadOnlyRows) {
    auto& a = Add(1);
    auto& b = Add(1);
    a.SetName(u"First");
    Inspect({&a});
    EXPECT_EQ(Row(u"Name").state, kStateEditable);
    EXPECT_EQ(Text(u"Name"), u"First");
    Inspect({&a, &b});
    DSPropertyRow& name = Row(u"Name");
    // Name applies to one object at a time. With two selected its row is still listed, but it has
    // no shown value and opens no editor.
    EXPECT_EQ(name.state, kStateNotApplicable);
    EXPECT_FALSE(CPropertyInspection::HasShownValue(name));
    EXPECT_EQ(Text(u"Name"), u"");
    EXPECT_FALSE(inspection.OpenEditor(name));
    name.hold.modified = true;  // even so, a row in state 2 is never written
    EXPECT_FALSE(inspection.Commit(name).written);
    EXPECT_EQ(a.GetName(), u"First");

    // Layout-locked: Location read-only, and its halves with it.
    b.Lock = kDSLockLayout;
    Inspect({&a, &b});
    EXPECT_EQ(Row(u"Location").state, kStateReadOnly);
    EXPECT_EQ(CPropertyInspection::GetVisibilityState(Row(u"Location.Left")), kStateReadOnly);
    EXPECT_FALSE(inspection.TypeText(Row(u"Location.Left"), u"3"));
    EXPECT_FALSE(inspection.OpenEditor(Row(u"Location")));
}

// A property whose setter refuses one object (its Tag says so) and stores the others.
void RefusingPadding(const CPropertyBase& property, CDSObject& object, const int32_t& value) {
    // Throws before anything is stored, so the refusing object is not changed by its own setter.
    // The exception's number supplies the error text that the commit returns.
    if (object.Tag == u"refuse") throw marvane::CvxException(24214);
    SetMemberValue<&CDSControl::PaddingLeft>(property, object, value);
}

TEST_F(PropertyInspection, AWriteOneObjectRefusesChangesNoneAndLeavesNoHistory) {
    // A separate list with one property lets the test use a refusing setter without touching the
    // shared design list. It is declared before the inspection that uses it and so outlives it.
    CDesignPropertyList list;
    DSPropertyBuilder builder(list);
    auto p = builder.Make<CIntegerProperty>(u"PaddingLeft", 22348, 24376, dsclass::kTextBox,
                                            kCategoryLayout, kRefreshNotify);
    p->SetAccessors(GetMemberValue<&CDSControl::PaddingLeft>, RefusingPadding);
    // The accessors are set before this call because p is moved away here and must not be used
    // afterwards.
    builder.Add(std::move(p));
    CPropertyInspection own(list, visibility);

    auto& a = Add(1);
    auto& b = Add(1);
    auto& c = Add(1);
    // The refusing object stands in the middle, so the selection has a willing object on either
    // side of it, and neither may keep the new value.
    b.Tag = u"refuse";
    const std::u16string before = State(a) + State(b) + State(c);
    const size_t steps = host.history.GetStepCount();
    // Both the count and the index are kept: an undone write that stayed in the history for redo
    // would leave the index as it was but raise the count.
    const int64_t index = host.history.GetCurrentIndex();
    const int changes = host.dataChanges, modified = host.modified;
    host.TakeDelivered();
    own.Inspect({&a, &b, &c});
    DSPropertyRow& row = *own.FindRow(u"PaddingLeft");
    ASSERT_TRUE(own.TypeText(row, u"7"));
    DSCommitResult result = own.Commit(row);
    EXPECT_FALSE(result.written);
    EXPECT_TRUE(result.failed);
    EXPECT_EQ(result.error, u"设定了无效的属性值，属性不能保存");
    EXPECT_EQ(State(a) + State(b) + State(c), before);
    EXPECT_EQ(a.PaddingLeft, 2);
    EXPECT_EQ(host.history.GetStepCount(), steps);
    EXPECT_EQ(host.history.GetCurrentIndex(), index);
    // A macro left open would gather later edits into the failed step, and an unbalanced lock
    // would leave the host locked, so both are checked after the refusal.
    EXPECT_FALSE(host.history.IsMacroOpen());
    EXPECT_EQ(host.dataChanges, changes);
    EXPECT_EQ(host.modified, modified);
    EXPECT_EQ(host.lockDepth, 0);
    // The edit stays for the user to mend.
    EXPECT_TRUE(row.hold.modified);
    EXPECT_EQ(row.hold.value.integer, 7);
    // Without the refusing object the same value goes to both others, as one step.
    b.Tag.clear();
    // Now c would refuse, but it is not in the selection, so the commit succeeds: only inspected
    // objects are written.
    c.Tag = u"refuse";
    own.Inspect({&a, &b});
    DSPropertyRow& again = *own.FindRow(u"PaddingLeft");
    ASSERT_TRUE(own.TypeText(again, u"7"));
    // Empties the notes gathered so far, so the count below covers this commit alone.
    host.TakeDelivered();
    EXPECT_TRUE(own.Commit(again).written);
    EXPECT_EQ(a.PaddingLeft, 7);
    EXPECT_EQ(b.PaddingLeft, 7);
    EXPECT_EQ(host.history.GetStepCount(), steps + 1);
    EXPECT_EQ(host.dataChanges, changes + 1);
    // Refresh flag 4: each written object announced its change.
    int announced = 0;
    // Other notes may arrive as well, so only object changes sent by a or b are counted, and two
    // means one from each.
    for (const auto& note : host.TakeDelivered())
        if (note.change == kChangeObject && (note.sender == &a || note.sender == &b)) ++announced;
    EXPECT_EQ(announced, 2);
}

TEST_F(PropertyInspection, CancellingAnInnerMacroUndoesOnlyItsOwnSteps) {
    auto& a = Add<CDSTextBox>(1);
    auto& b = Add<CDSTextBox>(1);
    const size_t steps = host.history.GetStepCount();
    host.history.BeginMacro(true);
    WriteProperty(u"CanGrow", dsclass::kTextBox, a, true);
    host.history.BeginMacro(false);
    WriteProperty(u"CanGrow", dsclass::kTextBox, b, true);
    // Cancelling closes the innermost macro and undoes b's write. The outer macro stays open with
    // a's write, and EndMacro then turns it into one step.
    host.history.CancelMacro();
    EXPECT_TRUE(a.CanGrow);
    EXPECT_FALSE(b.CanGrow);
    EXPECT_TRUE(host.history.IsMacroOpen());
    host.history.EndMacro();
    EXPECT_EQ(host.history.GetStepCount(), steps + 1);
    EXPECT_EQ(host.lockDepth, 0);
    host.history.Undo();
    EXPECT_FALSE(a.CanGrow);
    host.history.CancelMacro();  // none open: nothing
    // Undo keeps the undone step for redo, so the count is still one above the start, and a cancel
    // with no open macro must not remove that step.
    EXPECT_EQ(host.history.GetStepCount(), steps + 1);
}

TEST(PropertyInspectionClasses, DesignClassNamesGiveTheModelsClassIds) {
    const struct {
        const char16_t* name;
        // CellBase and ColumnCell share one id, so an id does not always lead back to a single
        // name.
        DSClassId id;
    } names[] = {
        {u"Report", dsclass::kReport},
        {u"Parameter", dsclass::kParameter},
        {u"CellBase", dsclass::kCellBase},
        {u"ColumnCell", dsclass::kCellBase},
        {u"Section", dsclass::kSection},
        {u"ReportSection", dsclass::kReportSection},
        {u"ReportHeader", dsclass::kReportHeader},
        {u"ReportFooter", dsclass::kReportFooter},
        {u"PageHeader", dsclass::kPageHeader},
        {u"PageFooter", dsclass::kPageFooter},
        {u"ColumnSection", dsclass::kColumnSection},
        {u"ColumnContent", dsclass::kColumnContent},
        {u"ColumnTitle", dsclass::kColumnTitle},
        {u"ColumnContentCell", dsclass::kColumnContentCell},
        {u"ColumnTitleCell", dsclass::kColumnTitleCell},
        {u"GroupSection", dsclass::kGroupSection},
        {u"GroupHeader", dsclass::kGroupHeader},
        {u"GroupFooter", dsclass::kGroupFooter},
        {u"DetailGrid", dsclass::kDetailGrid},
        {u"Column", dsclass::kColumn},
        {u"Group", dsclass::kGroup},
        {u"Recordset", dsclass::kRecordset},
        {u"Field", dsclass::kField},
        {u"CrossTab", dsclass::kCrossTab},
        {u"Control", dsclass::kControl},
        {u"TextBox", dsclass::kTextBox},
        {u"StaticBox", dsclass::kStaticBox},
        {u"SystemVarBox", dsclass::kSystemVarBox},
        {u"FieldBox", dsclass::kFieldBox},
        {u"SummaryBox", dsclass::kSummaryBox},
        {u"MemoBox", dsclass::kMemoBox},
        {u"ShapeBox", dsclass::kShapeBox},
        {u"PictureBox", dsclass::kPictureBox},
        {u"Line", dsclass::kLine},
        {u"SubReport", dsclass::kSubReport},
        {u"Chart", dsclass::kChart},
        {u"Barcode", dsclass::kBarcode},
        {u"FreeGrid", dsclass::kFreeGrid},
        {u"CharGridBox", dsclass::kCharGridBox},
        {u"FreeGridRow", dsclass::kFreeGridRow},
        {u"FreeGridColumn", dsclass::kFreeGridColumn},
        {u"FreeGridCell", dsclass::kFreeGridCell},
        {u"ChartAxis", dsclass::kChartAxis},
        {u"ChartSeries", dsclass::kChartSeries},
    };
    for (const auto& n : names) EXPECT_EQ(FindDesignClassId(n.name), n.id) << U8(n.name);
    // Builds one id from its parts, so a change in how ids are composed shows here even if the
    // table above still agrees with the constants.
    EXPECT_EQ(FindDesignClassId(u"FieldBox"), MakeClassId(3, MakeClassId(1, 3)));
    // The match is exact: different case, a trailing blank, a prefix or an empty name finds
    // nothing, and 0 is the answer for no class.
    for (const char16_t* unknown : {u"fieldbox", u"FieldBox ", u"", u"CDSFieldBox", u"Object"})
        EXPECT_EQ(FindDesignClassId(unknown), 0u) << U8(unknown);
}

TEST_F(PropertyInspection, PictureAndFontTexts) {
    InstallPictureDecoder();
    CPictureProperty picture;
    DSPropertyValue v;
    // A value with no picture has an empty text, unlike a picture that cannot be decoded, which is
    // shown as unknown.
    EXPECT_EQ(picture.GetValueText(v, true), u"");
    std::ifstream png(std::string(VX_FIXTURES_DIR) + "/render/reference_page.png",
                      std::ios::binary);
    // The empty braces make the end-of-stream iterator, so the whole file is read. A file that
    // does not open gives an empty string, which the next check catches.
    const std::string bytes{std::istreambuf_iterator<char>(png), {}};
    ASSERT_FALSE(bytes.empty());
    v.picture = std::make_shared<CvxPicture>();
    v.picture->LoadFromMemory(bytes.data(), static_cast<int32_t>(bytes.size()));
    EXPECT_EQ(picture.GetValueText(v, true), u"位图");
    // A placeable metafile: no decoder of ours reads it.
    const unsigned char wmf[] = {0xD7, 0xCD, 0xC6, 0x9A, 0, 0, 0, 0,    0,    0, 0x40, 0x01, 0xF0,
                                 0x00, 0xA0, 0x05, 0,    0, 0, 0, 0x31, 0x4E, 1, 0,    9,    0,
                                 0,    3,    0x1E, 0,    0, 0, 0, 0,    0x0C, 0, 0,    0};
    v.picture = std::make_shared<CvxPicture>();
    // Loading data that no decoder reads does not throw here; it only shows in the value text.
    v.picture->LoadFromMemory(wmf, static_cast<int32_t>(sizeof wmf));
    EXPECT_EQ(picture.GetValueText(v, true), u"未知");

    CFontProperty font;
    v.font.faceName = u"NoSuchFace";
    v.font.size = 10.5;
    // The size always has one decimal in these texts: 10.5 stays as it is and 9 becomes 9.0.
    EXPECT_EQ(font.GetValueText(v, false), u"NoSuchFace(10.5)");
    v.font.size = 9;
    v.font.bold = v.font.italic = v.font.underline = v.font.strikeout = true;
    // The style words come in a fixed order, with StrikeOut ahead of Underline. The second
    // argument switches these words to Chinese and leaves the face name alone.
    EXPECT_EQ(font.GetValueText(v, false), u"NoSuchFace(9.0),Bold,Italic,StrikeOut,Underline");
    EXPECT_EQ(font.GetValueText(v, true), u"NoSuchFace(9.0),粗体,斜体,删除线,下划线");
}

}  // namespace
}  // namespace designtest
