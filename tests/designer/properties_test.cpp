// The design property lists: building once, the descriptor kinds' conversions, the shared
// setters and their refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "core/lang.h"
#include "core/recordingui.h"
#include "designer/model/properties.h"
#include "designtest.h"
#include "engine/model/controls/picture.h"
#include "engine/model/values/enumnames.h"

using namespace designtest;

namespace properties_test {

// The property list is process-wide and built once for the suite, while host, design and messages
// are new for each test. The host stands before the design because the design holds its address,
// and members are destroyed in reverse order.
class DesignProperties : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        InitDesignTestEnvironment();
        BuildDesignPropertyTables();
    }
    // A linear search by the English name. An unknown name throws, so a renamed property stops the
    // test with a message. Callers downcast the result with static_cast, which checks nothing, so
    // the name must belong to the kind they cast to.
    const CPropertyBase& Named(const char16_t* name) {
        const CDesignPropertyList& list = GetDesignPropertyList();
        for (size_t i = 0; i < list.size(); ++i)
            if (list.at(i).GetEnglishName() == name) return list.at(i);
        throw std::runtime_error("no such property");
    }
    // Writes through the descriptor; the language text of the refusal, or empty.
    template <class T>
    std::u16string Refusal(const CTypedProperty<T>& p, CDSObject& object, const T& value) {
        return RefusalOf([&] { p.Write(object, value); });
    }

    RecordingHost host;
    TestDesign design{&host};
    testutil::ScopedRecordingUI messages;
};

// The size of the list every builder makes.
size_t BuiltListSize() {
    // A private list filled by the same builders gives the expected size, so adding a property
    // does not mean correcting a number in the tests.
    CDesignPropertyList fresh;
    BuildDesignPropertyList(fresh);
    return fresh.size();
}

TEST_F(DesignProperties, ASecondBuildAddsNothing) {
    const CDesignPropertyList& list = GetDesignPropertyList();
    const size_t size = BuiltListSize();
    ASSERT_EQ(list.size(), size);
    ASSERT_GT(size, 2u);
    // The size alone would not reveal a list that was cleared and filled again with the same
    // entries; a changed address of the first entry can.
    const CPropertyBase* first = &list.at(0);
    BuildDesignPropertyTables();
    EXPECT_EQ(list.size(), size);
    EXPECT_EQ(&list.at(0), first);
    // Index 1 still belongs to the Object slot and index 2 already to Section, so this pins the
    // border between the two builders as well as their order.
    EXPECT_EQ(list.SlotOf(1), DSBuilderSlot::Object);
    EXPECT_EQ(list.SlotOf(2), DSBuilderSlot::Section);
}

// Two threads ask for the list at once: one builds it, the other waits and finds it built.
TEST(DesignPropertiesThreads, TwoFirstCallsBuildOnce) {
    // An earlier suite may have left the list built, and then neither thread would have anything
    // to build. The plain TEST also avoids the fixture, whose suite setup builds the list.
    FreeDesignPropertyTables();
    ASSERT_TRUE(GetDesignPropertyList().empty());
    std::thread a(BuildDesignPropertyTables), b(BuildDesignPropertyTables);
    // Both joins must come before the list is read: they make the builder's writes visible here,
    // and a std::thread destroyed while still joinable ends the program.
    a.join();
    b.join();
    const CDesignPropertyList& list = GetDesignPropertyList();
    const size_t size = BuiltListSize();
    ASSERT_EQ(list.size(), size);
    EXPECT_EQ(list.at(0).GetEnglishName(), u"Lock");
    EXPECT_EQ(list.at(1).GetEnglishName(), u"Tag");
    // A thread that took no part in the first build must also find the list built, so the built
    // state has to be shared between threads and not kept per thread.
    std::thread c(BuildDesignPropertyTables);
    c.join();
    EXPECT_EQ(list.size(), size);
}

// The setters of the common and pen properties: an unchanged value records nothing; a refused
// one throws its text before anything is recorded or changed; an accepted one records one step.
TEST_F(DesignProperties, SettersCompareValidateRecordAndAssign) {
    TestBox& box = design.AddBox(u"Box1");
    // A list of its own gives the pen properties known positions: the group is at 0, the width at
    // 1 and the style at 3. The casts below rely on that order, so a change to what
    // AddPenProperties adds must be followed here.
    CDesignPropertyList pens;
    DSPropertyBuilder builder(pens);
    CNormalGroupProperty& group =
        builder.Add(builder.Make<CNormalGroupProperty>(u"Pen", 22356, 24385, dsclass::kLine, 4, 0));
    AddPenProperties(builder, dsclass::kLine, group);
    const auto& width = static_cast<const CFloatProperty&>(pens.at(1));
    const auto& style = static_cast<const CEnumProperty&>(pens.at(3));
    const auto& lock = static_cast<const CEnumProperty&>(Named(u"Lock"));
    const auto& tag = static_cast<const CCommandStringProperty&>(Named(u"Tag"));
    const std::u16string invalid = marvane::GetLangText(24214);

    // The rows run in order on one box, and steps is the running total, so moving or inserting a
    // row changes the counts after it. A new box starts with width 1, Lock 1 and an empty Tag,
    // which is why the three "equal" rows record nothing. Widths from 0 to 20 are accepted, both
    // ends included. NaN needs its own row because it compares false with both limits, so a test
    // for "below 0 or above 20" would let it through.
    const struct {
        const char* what;
        std::function<std::u16string()> write;
        std::u16string refusal;  // empty: accepted
        size_t steps;            // the history's steps afterwards
    } rows[] = {
        {"equal width", [&] { return Refusal(width, box, 1.0); }, u"", 0},
        {"width 20", [&] { return Refusal(width, box, 20.0); }, u"", 1},
        {"width 20.5", [&] { return Refusal(width, box, 20.5); }, invalid, 1},
        {"width -0.1", [&] { return Refusal(width, box, -0.1); }, invalid, 1},
        {"width not a number", [&] { return Refusal(width, box, std::nan("")); }, invalid, 1},
        {"width 0", [&] { return Refusal(width, box, 0.0); }, u"", 2},
        {"style 4", [&] { return Refusal(style, box, 4); }, u"", 3},
        {"style 5", [&] { return Refusal(style, box, 5); }, invalid, 3},
        {"equal lock", [&] { return Refusal(lock, box, 1); }, u"", 3},
        {"lock 7", [&] { return Refusal(lock, box, 7); }, invalid, 3},
        {"lock all", [&] { return Refusal(lock, box, 10); }, u"", 4},
        {"equal tag", [&] { return Refusal(tag, box, std::u16string()); }, u"", 4},
        {"tag", [&] { return Refusal(tag, box, std::u16string(u"x")); }, u"", 5},
    };
    for (const auto& r : rows) {
        // The write happens inside this call, so it must run exactly once per row and before the
        // counters are read.
        EXPECT_EQ(r.write(), r.refusal) << r.what;
        EXPECT_EQ(host.history.GetStepCount(), r.steps) << r.what;
        EXPECT_EQ(host.modified, static_cast<int>(r.steps)) << r.what;  // a step marks it
    }
    // These are the last accepted values: style stays 4 after the refused 5, and Lock went from 1
    // to 10 without stopping at the refused 7.
    EXPECT_EQ(box.pen.width, 0.0);
    EXPECT_EQ(box.pen.style, 4);
    EXPECT_EQ(box.Lock, 10);
    EXPECT_EQ(box.Tag, u"x");
    EXPECT_EQ(host.repaints, 1);  // the one Lock change repainted the layout

    // The second pen and the border's pens have their own fields and the same rule.
    CDesignPropertyList second;
    // A second list makes the positions start again at 0, so the second pen's width is again at
    // index 1.
    DSPropertyBuilder secondBuilder(second);
    CNormalGroupProperty& inner = secondBuilder.Add(
        secondBuilder.Make<CNormalGroupProperty>(u"InnerPen", 22357, 24386, 3, 4, 0));
    AddSecondPenProperties(secondBuilder, 3, inner);
    const auto& secondWidth = static_cast<const CFloatProperty&>(second.at(1));
    EXPECT_EQ(Refusal(secondWidth, box, 21.0), invalid);
    EXPECT_EQ(Refusal(secondWidth, box, 3.0), u"");
    EXPECT_EQ(box.secondPen.width, 3.0);
    EXPECT_EQ(box.pen.width, 0.0);
    // A descriptor needs no list and no names to write a value; the pair of accessors is enough.
    CFloatProperty borderWidth;
    borderWidth.SetAccessors(GetBorderPenWidthValue, SetBorderPenWidthValue);
    EXPECT_EQ(Refusal(borderWidth, box, 20.01), invalid);
    // The refused 20.01 must not reach the object's border change handling either; only the
    // accepted 2.0 raises the count to 1.
    EXPECT_EQ(box.borderChanges, 0);
    EXPECT_EQ(Refusal(borderWidth, box, 2.0), u"");
    EXPECT_EQ(box.border.pen.width, 2.0);
    EXPECT_EQ(box.borderChanges, 1);
}

TEST_F(DesignProperties, NameSetterTrimsAndRefusesBlanksAndDuplicates) {
    TestBox& box = design.AddBox(u"Box1");
    design.AddBox(u"Other");
    CStringProperty name;
    name.SetAccessors(GetNameValue, SetNameValue);
    // Drops whatever adding the boxes delivered, so that the comparison at the end sees only the
    // renames.
    host.TakeDelivered();

    // The rows share one box and steps is cumulative. The second row must skip the uniqueness test
    // because that test counts the object itself and ignores letter case: "box1" would collide
    // with the box's own "Box1". "OTHER" is refused for the same disregard of case, against the
    // second box.
    const struct {
        const char16_t* text;
        std::u16string refusal;
        const char16_t* after;
        size_t steps;
    } rows[] = {
        {u"  Box1  ", u"", u"Box1", 0},  // trimmed: the same name, nothing happens
        {u" box1 ", u"", u"box1", 1},    // letter case alone: no uniqueness test
        {u"   ", marvane::GetLangText(26570), u"box1", 1},
        {u"OTHER", u"'OTHER' Name属性值重名。", u"box1", 1},
        {u"\tBox2", u"", u"\tBox2", 2},  // only U+0020 is trimmed
        {u"Box3", u"", u"Box3", 3},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(Refusal(name, box, std::u16string(r.text)), r.refusal) << U8(r.text);
        EXPECT_EQ(box.GetName(), r.after);
        EXPECT_EQ(host.history.GetStepCount(), r.steps);
    }
    // Each accepted rename notified change 8 once.
    EXPECT_EQ(host.TakeDelivered(),
              (std::vector<RecordingHost::Note>{
                  {kChangeName, &box}, {kChangeName, &box}, {kChangeName, &box}}));
}

TEST_F(DesignProperties, NumberTextsMustBeWhollyFiniteNumbers) {
    // Outer spaces are allowed, but the rest must be used up entirely, so "12abc" is not read as
    // 12. "1e999" is well formed yet overflows a double to infinity, and is refused like the
    // written "inf".
    const struct {
        const char16_t* text;
        bool accepted;
        double value;
    } numbers[] = {
        {u"1e3", true, 1000},  {u" 12.5 ", true, 12.5}, {u"-0.25", true, -0.25},
        {u"+3", true, 3},      {u".5", true, 0.5},      {u"5.", true, 5},
        {u"1E-2", true, 0.01}, {u"12abc", false, 0},    {u"abc", false, 0},
        {u"nan", false, 0},    {u"inf", false, 0},      {u"-infinity", false, 0},
        {u"1e999", false, 0},  {u"", false, 0},         {u"  ", false, 0},
        {u"0x10", false, 0},   {u"1,5", false, 0},      {u"1e", false, 0},
        {u".", false, 0},      {u"--1", false, 0},      {u"１２", false, 0},
    };
    CFloatProperty number;
    for (const auto& n : numbers) {
        if (n.accepted) {
            // The exact comparison is intended: "1E-2" must give the same double as the literal
            // 0.01, not merely a close one.
            EXPECT_EQ(number.ParseText(n.text).number, n.value) << U8(n.text);
        } else {
            // A try block instead of EXPECT_THROW, because the message is checked too. It quotes
            // the text as typed, before trimming: for two spaces, both stand between the quotes.
            try {
                number.ParseText(n.text);
                ADD_FAILURE() << U8(n.text) << " was accepted";
            } catch (const marvane::CvxException& e) {
                EXPECT_EQ(e.message(), u"'" + std::u16string(n.text) + u"' 不是一个有效的数字值。");
            }
        }
    }
    // The int32 limits are accepted and one step beyond either is refused, not wrapped. Exponents
    // and decimal points are refused even when the value is whole, so "1e3" is a valid float text
    // but not a valid integer text.
    const struct {
        const char16_t* text;
        bool accepted;
        int32_t value;
    } integers[] = {
        {u"-7", true, -7},
        {u" 12 ", true, 12},
        {u"+5", true, 5},
        {u"2147483647", true, 2147483647},
        {u"-2147483648", true, -2147483647 - 1},
        {u"2147483648", false, 0},
        {u"-2147483649", false, 0},
        {u"99999999999", false, 0},
        {u"12ab", false, 0},
        {u"abc", false, 0},
        {u"1e3", false, 0},
        {u"1.0", false, 0},
        {u"+-1", false, 0},
        {u"-", false, 0},
        {u"", false, 0},
    };
    CIntegerProperty integer;
    for (const auto& n : integers) {
        if (n.accepted)
            EXPECT_EQ(integer.ParseText(n.text).integer, n.value) << U8(n.text);
        else
            EXPECT_THROW(integer.ParseText(n.text), marvane::CvxException) << U8(n.text);
    }
    // A number pair reads two such numbers.
    CFloatPairProperty pair;
    // The comma separates the two halves, and the space before the 2 is allowed as in a single
    // number. Without a comma, or with one bad half, the whole text is refused.
    EXPECT_EQ(pair.ParseText(u"1.5, 2").pair, (DSDoublePair{1.5, 2}));
    EXPECT_THROW(pair.ParseText(u"1.5;2"), marvane::CvxException);
    EXPECT_THROW(pair.ParseText(u"1.5,x"), marvane::CvxException);
}

TEST_F(DesignProperties, KindsShowTheirValuesAsTexts) {
    // One value serves several kinds in turn; what an earlier kind left in another member does not
    // disturb the next. The second argument of GetValueText chooses the localized text (true) or
    // the English one (false).
    DSPropertyValue v;
    CEnumProperty lock;
    lock.SetItems(&kVXLockTypeNames);
    v.integer = 1;
    EXPECT_EQ(lock.GetValueText(v, false), u"Inherited");
    EXPECT_EQ(lock.GetValueText(v, true), u"父级继承");
    v.integer = 7;
    EXPECT_EQ(lock.GetValueText(v, true), u"");
    EXPECT_EQ(lock.FindValueIndex(7), -1);
    EXPECT_EQ(lock.NextValue(7), 0);  // not in the table: the first item
    // NextValue moves by position in the table, not by adding one: the item after 5 is 10.
    EXPECT_EQ(lock.NextValue(5), 10);
    EXPECT_EQ(lock.NextValue(10), 0);  // wraps
    // Either language is accepted whatever the flag of an earlier GetValueText was, and letter
    // case is ignored in the English name.
    EXPECT_EQ(lock.ParseText(u"dataaction").integer, 5);
    EXPECT_EQ(lock.ParseText(u"完全锁定").integer, 10);
    EXPECT_THROW(lock.ParseText(u"Locked"), marvane::CvxException);

    CBooleanProperty boolean;
    v.boolean = true;
    EXPECT_EQ(boolean.GetValueText(v, true), u"是");
    EXPECT_EQ(boolean.GetValueText(v, false), u"true");
    v.boolean = false;
    EXPECT_EQ(boolean.GetValueText(v, true), u"否");
    EXPECT_EQ(boolean.GetValueText(v, false), u"false");
    EXPECT_TRUE(boolean.ParseText(u"TRUE").boolean);
    EXPECT_FALSE(boolean.ParseText(u"否").boolean);
    EXPECT_THROW(boolean.ParseText(u"yes"), marvane::CvxException);

    CFloatProperty number;
    v.number = 1.23456;
    // A float shows at most four decimals, rounded, and drops trailing zeros. A number pair below
    // uses two fixed decimals instead, so 1.5 becomes 1.50.
    EXPECT_EQ(number.GetValueText(v, false), u"1.2346");
    v.number = 2.5;
    EXPECT_EQ(number.GetValueText(v, false), u"2.5");
    CIntegerProperty integer;
    v.integer = -12;
    EXPECT_EQ(integer.GetValueText(v, false), u"-12");
    CColorProperty color;
    v.integer = 0x0000FF;
    EXPECT_EQ(color.GetValueText(v, false), u"Red");
    v.integer = 0x123456;
    // Red is the lowest byte: 0x123456 splits into 0x56 = 86, 0x34 = 52 and 0x12 = 18, each padded
    // to three digits.
    EXPECT_EQ(color.GetValueText(v, false), u"RGB(086,052,018)");
    CFloatPairProperty pair;
    v.pair = {1.5, 2};
    EXPECT_EQ(pair.GetValueText(v, false), u"1.50,2.00");
    CFontProperty font;
    v.font.faceName = u"Arial";
    v.font.size = 10.5;
    v.font.bold = true;
    v.font.italic = true;
    EXPECT_EQ(font.GetValueText(v, false), u"Arial(10.5),Bold,Italic");
    CStringProperty text;
    // The CR LF pair becomes a single LF, and the lone CR at the end disappears.
    EXPECT_EQ(text.ParseText(u"a\r\nb\r").text, u"a\nb");
    CMultiObjRelProperty names;
    EXPECT_EQ(names.ParseText(u"  A;B  ").text, u"A;B");

    CPictureProperty picture;
    DSPropertyValue a, b;
    // Two missing pictures do count as equal; the rule below applies once pictures are present,
    // even when both values share the same one.
    EXPECT_TRUE(picture.ValuesEqual(a, b));
    a.picture = std::make_shared<CvxPicture>();
    b.picture = a.picture;
    EXPECT_FALSE(picture.ValuesEqual(a, b));             // pictures are never equal
    EXPECT_EQ(picture.GetValueText(a, false), u"未知");  // no bytes: no known kind

    CCollectionProperty columns;
    columns.SetNames(u"Columns", 22010, 0);
    // A collection shows its own name in brackets; the value passed in plays no part.
    EXPECT_EQ(columns.GetValueText(v, false), u"(Columns)");
    EXPECT_EQ(columns.GetValueText(v, true), u"(列集合)");
}

// A bit set gets one child per bit; each child reads and writes its bit through the bit set's
// accessors, and shows as default when its bit equals the default mask's.
TEST_F(DesignProperties, BitSetsAndGroupsKeepTheirChildren) {
    TestBox& box = design.AddBox(u"Box1");
    CDesignPropertyList list;
    DSPropertyBuilder builder(list);
    CNormalGroupProperty& border =
        builder.Add(builder.Make<CNormalGroupProperty>(u"Border", 22314, 24341, 1, 4, 2));
    // Accessors and bits are set before AddBitset, since the children are made there from them.
    // The move hands the descriptor over, so later lines use the returned reference and not
    // styles.
    auto styles = builder.Make<CBitsetProperty>(u"Styles", 22353, 24382, 1, 4, 0);
    styles->SetAccessors(GetBorderStylesValue, SetBorderStylesValue);
    // The default mask 12 is 4 + 8, the right and bottom sides.
    styles->SetBits(&kVXBorderStylesNames, 12);
    CBitsetProperty& bits = builder.AddBitset(std::move(styles), &border);
    // The group at 0, the bit set at 1 and its four children at 2 to 5. The group lists only the
    // bit set as its child; the sides hang below the bit set.
    ASSERT_EQ(list.size(), 6u);
    EXPECT_EQ(bits.GetParentGroup(), &border);
    EXPECT_EQ(bits.GetRefreshFlags(), 2);  // the group's flags ORed in
    ASSERT_EQ(border.GetChildren().size(), 1u);
    EXPECT_EQ(border.GetChildren()[0].globalIndex, 1);
    ASSERT_EQ(bits.GetChildren().size(), 4u);
    EXPECT_EQ(bits.GetChildren()[3].globalIndex, 5);
    EXPECT_EQ(bits.GetChildren()[3].property->GetEnglishName(), u"DrawBottom");

    box.border.styles = 12;
    EXPECT_TRUE(bits.IsDefaultValue(box));
    DSPropertyValue v;
    // 3 is 1 + 2, the left and top bits.
    v.integer = 3;
    EXPECT_EQ(bits.GetValueText(v, false), u"[DrawLeft,DrawTop]");
    EXPECT_EQ(bits.GetValueText(v, true), u"[画左,画上]");
    // The brackets and the space after the comma are optional when reading, and one unknown name
    // refuses the whole text.
    EXPECT_EQ(bits.ParseText(u"[DrawRight, DrawBottom]").integer, 12);
    EXPECT_EQ(bits.ParseText(u"DrawRight").integer, 4);
    EXPECT_THROW(bits.ParseText(u"[DrawRight,Middle]"), marvane::CvxException);

    const CPropertyBase& left = *bits.GetChildren()[0].property;
    EXPECT_TRUE(left.IsDefaultValue(box));
    DSPropertyValue on;
    on.boolean = true;
    // The child changes only its own bit: 12 with bit 0 set is 13. It goes through the bit set's
    // setter, so it records one step like a write of the whole mask.
    left.WriteValue(box, on);
    EXPECT_EQ(box.border.styles, 13);
    EXPECT_EQ(host.history.GetStepCount(), 1u);
    EXPECT_FALSE(left.IsDefaultValue(box));
    EXPECT_FALSE(bits.IsDefaultValue(box));
    EXPECT_TRUE(left.EqualsObjectValue(box, on));
    // Each pair is a child's index and its new state: 13 without bit 0 is 12, and with bit 1 set
    // it is 14.
    EXPECT_EQ(CBitsetProperty::ApplyChildBits(13, bits, {{0, false}, {1, true}}), 14);
    // A side mask beyond the four sides is refused.
    EXPECT_THROW(bits.Write(box, 16), marvane::CvxException);
}

TEST_F(DesignProperties, StatesDefaultsAndTheTextDialog) {
    TestBox& box = design.AddBox(u"Box1");
    const CPropertyBase& lock = Named(u"Lock");
    const auto& tag = static_cast<const CCommandStringProperty&>(Named(u"Tag"));
    EXPECT_TRUE(lock.IsDefaultValue(box));
    EXPECT_TRUE(tag.IsDefaultValue(box));
    // 0 is unlocked, but the default is 1, the inherited value, so an explicitly unlocked object
    // does not show as default.
    box.Lock = 0;
    box.Tag = u"t";
    EXPECT_FALSE(lock.IsDefaultValue(box));
    EXPECT_FALSE(tag.IsDefaultValue(box));
    EXPECT_TRUE(lock.AppliesTo(dsclass::kFieldBox));

    CStringProperty single;
    single.AddOptions(kOptionSingleObject);
    EXPECT_EQ(single.GetState({&box}), kStateEditable);
    // The count of the selection decides, not whether the objects differ: the same box twice is
    // already too many, and an empty selection does not apply either.
    EXPECT_EQ(single.GetState({&box, &box}), kStateNotApplicable);
    EXPECT_EQ(single.GetState({}), kStateNotApplicable);

    // Without a dialog service the dialog is not accepted; with one it edits the Tag text.
    EXPECT_FALSE(tag.RunDialog({&box}).accepted);
    struct Dialogs : IDesignDialogs {
        std::u16string seen;
        DSDialogResult ShowTextLoadDialog(const std::u16string& text) override {
            seen = text;
            return {true, text + u"!"};
        }
    } dialogs;
    // The host holds only the address of this local, so the dialog service is usable only inside
    // this test.
    host.dialogs = &dialogs;
    DSDialogResult r = tag.RunDialog({&box});
    EXPECT_TRUE(r.accepted);
    EXPECT_EQ(r.text, u"t!");
    EXPECT_EQ(dialogs.seen, u"t");
    // With a service present, an empty selection still gives a result that is not accepted.
    EXPECT_FALSE(tag.RunDialog({}).accepted);
}

}  // namespace properties_test
