/*
 * Decodes short JSON texts into a plain struct and into engine objects through property tables,
 * then checks the converted values, the prompts raised for items that could not be applied, and
 * how tables are built and searched. DecodeItems is the common path: it pushes an object together
 * with its table on a decoder, and every item is then resolved against that pair. The fixture's
 * `recording` collects the prompts, and they add up over several decodes in one test until the
 * list is cleared. The later tests use the tables directly, without any JSON.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/encodings.h"
#include "core/exceptions.h"
#include "core/memory.h"
#include "core/recordingui.h"
#include "core/report.h"
#include "engine/model/values/enumnames.h"
#include "engine/model/values/font.h"
#include "engine/model/printer/printer.h"
#include "engine/model/report/report.h"
#include "engine/model/template/decoder.h"
#include "engine/model/template/proptable.h"
#include "engine/model/template/scrambler.h"
#include "modeltest.h"

using namespace vexil;

namespace {

// A class with one key of every property kind.
struct Sample {
    std::u16string text, script;
    // The starting values are ones the tests do not decode, so a field that was zeroed can be told
    // from one that was left alone: after bad input `integer` goes from -7 to 0, while `lock`
    // stays at 99.
    int32_t integer = -7;
    double number = -1;
    bool flag = false;
    uint32_t colour = 1;
    int32_t lock = 99, sides = 99;

    // Targets of the setter entries. `setLock` and `setSides` start at -5 because 0 is a real
    // result: an empty set calls SetSides with 0.
    std::u16string setText, setScript;
    int32_t setInteger = 0, setLock = -5, setSides = -5;
    double setNumber = 0;
    bool setFlag = false;
    uint32_t setColour = 0;
    std::string bytes;
    int binaryCalls = 0;

    void SetText(const std::u16string& v) { setText = v; }
    void SetScript(const std::u16string& v) { setScript = v; }
    void SetInteger(int32_t v) { setInteger = v; }
    void SetNumber(double v) { setNumber = v; }
    void SetFlag(bool v) { setFlag = v; }
    void SetColour(uint32_t v) { setColour = v; }
    void SetLock(int32_t v) { setLock = v; }
    void SetSides(int32_t v) { setSides = v; }
    // Copies by length, so zero bytes inside the data are kept. The counter separates a call with
    // no bytes from no call at all.
    void SetBinary(marvane::CmvMemory& m) {
        bytes.assign(reinterpret_cast<const char*>(m.data()), static_cast<size_t>(m.size));
        ++binaryCalls;
    }
    void Fail(int32_t) { throw marvane::CvxException("setter failed"); }
};

// Filled on the first call and shared by the tests after that; the check for an empty table keeps
// the keys from being registered again. The entries name members of Sample and not one instance,
// so each test can pass its own object.
const VXPropertyTable& SampleTable() {
    static VXPropertyTable table;
    if (table.entries.empty()) {
        VXPropertyTableBuilder<Sample> b(table);
        b.Text<&Sample::text>(u"Text")
            .Script<&Sample::script>(u"Script")
            .Integer<&Sample::integer>(u"Integer")
            .Number<&Sample::number>(u"Number")
            .Boolean<&Sample::flag>(u"Flag")
            .Color<&Sample::colour>(u"Colour")
            .Enum<&Sample::lock>(u"Lock", kVXLockTypeNames)
            .BitSet<&Sample::sides>(u"Sides", kVXBorderStylesNames)
            .TextSetter<&Sample::SetText>(u"SetText")
            .ScriptSetter<&Sample::SetScript>(u"SetScript")
            .IntegerSetter<&Sample::SetInteger>(u"SetInteger")
            .NumberSetter<&Sample::SetNumber>(u"SetNumber")
            .BooleanSetter<&Sample::SetFlag>(u"SetFlag")
            .ColorSetter<&Sample::SetColour>(u"SetColour")
            .EnumSetter<&Sample::SetLock>(u"SetLock", kVXLockTypeNames)
            .BitSetSetter<&Sample::SetSides>(u"SetSides", kVXBorderStylesNames)
            .BinarySetter<&Sample::SetBinary>(u"Binary")
            .IntegerSetter<&Sample::Fail>(u"Fail")
            .Ignored(u"Retired");
    }
    return table;
}

// Decodes every name-value item of a one-level document into the object.
template <class C>
void DecodeItems(const std::u16string& json, C& object, const VXPropertyTable& table) {
    // A failed ASSERT below returns from this helper only; the calling test goes on with an object
    // that was not decoded.
    CvxPropertyDecoderJsonPure d;
    d.SetText(json.data(), json.size());
    ASSERT_TRUE(d.Next() && d.IsItemBegin());
    // Declared after the decoder, so it is destroyed while the decoder still exists.
    VXScopedObjectPush push(d, &object, table);
    while (d.Next() && d.IsAtomProp()) EXPECT_TRUE(d.DecodeAtomProp());
    // The loop stops at whatever token is not a name-value item, so this makes sure that it was
    // the end of the text that stopped it.
    EXPECT_TRUE(d.IsEnd());
}

class PropertyTables : public modeltest::ModelTest {};

}  // namespace

TEST_F(PropertyTables, EveryKindConvertsAndApplies) {
    Sample s;
    // Two layers of escapes are at work: `\\n` in this source reaches the decoder as a backslash
    // and an n, and only there becomes a line break. In "Binary" that break falls between the
    // base64 groups SGVs ("Hel") and bG8= ("lo") and is skipped, which gives "Hello".
    DecodeItems(
        u"{\"Text\":\"a\\\"b\",\"Script\":\"x\\ny\",\"Integer\":-42abc,\"Number\":2.5,"
        u"\"Flag\":true,\"Colour\":\"00FF8000\",\"Lock\":\"dataACTION\","
        u"\"Sides\":\"[drawtop|DRAWLEFT]\",\"SetText\":\"t\",\"SetScript\":\"s\","
        u"\"SetInteger\":12,\"SetNumber\":-0.125,\"SetFlag\":true,\"SetColour\":\"FF\","
        u"\"SetLock\":\"All\",\"SetSides\":\"[]\",\"Binary\":\"SGVs\\nbG8=\","
        u"\"Retired\":\"whatever\"}",
        s, SampleTable());
    EXPECT_EQ(s.text, u"a\"b");
    EXPECT_EQ(s.script, u"x\ny");
    // Reading stops at the first character that cannot belong to the number, so -42abc gives -42.
    EXPECT_EQ(s.integer, -42);
    EXPECT_EQ(s.number, 2.5);
    EXPECT_TRUE(s.flag);
    // Colours are hexadecimal digits without a prefix, and fewer than eight will do: "FF" gives
    // 0xFF below.
    EXPECT_EQ(s.colour, 0x00FF8000u);
    // Value names match in any letter case, unlike the keys, which must match exactly.
    EXPECT_EQ(s.lock, 5);
    // The bits of the two names are combined into one value.
    EXPECT_EQ(s.sides, 3);
    EXPECT_EQ(s.setText, u"t");
    EXPECT_EQ(s.setScript, u"s");
    EXPECT_EQ(s.setInteger, 12);
    EXPECT_EQ(s.setNumber, -0.125);
    EXPECT_TRUE(s.setFlag);
    EXPECT_EQ(s.setColour, 0xFFu);
    EXPECT_EQ(s.setLock, 10);
    EXPECT_EQ(s.setSides, 0);
    EXPECT_EQ(s.bytes, "Hello");
    // Every key was known: nothing was reported.
    EXPECT_TRUE(recording.ui.shown.empty());
}

TEST_F(PropertyTables, ValuesOfTheWrongFormKeepOrZeroTheTarget) {
    // Numbers that cannot be read become 0. Enumerations and bit sets are all or nothing: in
    // "[DrawTop|Nope]" the known name is dropped along with the unknown one, "DrawTop" without
    // brackets is no set, and "Layout " fails on its trailing blank. In those cases the field
    // keeps its value or the setter is not called. No prompt appears, because the keys themselves
    // are known.
    Sample s;
    DecodeItems(
        u"{\"Integer\":x1,\"Number\":\"\",\"Flag\":True,\"Lock\":\"Layout \","
        u"\"Sides\":\"[DrawTop|Nope]\",\"SetLock\":\"Portriat\",\"SetSides\":\"DrawTop\","
        u"\"Binary\":\"%%%\"}",
        s, SampleTable());
    EXPECT_EQ(s.integer, 0);
    EXPECT_EQ(s.number, 0);
    EXPECT_FALSE(s.flag);
    EXPECT_EQ(s.lock, 99);
    EXPECT_EQ(s.sides, 99);
    EXPECT_EQ(s.setLock, -5);
    EXPECT_EQ(s.setSides, -5);
    EXPECT_EQ(s.binaryCalls, 0);
    EXPECT_TRUE(recording.ui.shown.empty());
}

TEST_F(PropertyTables, UnknownKeysAreReportedAndSkipped) {
    Sample s;
    DecodeItems(u"{\"text\":\"lower case\", \"Nope\":1 ,\"Text\":\"kept\"}", s, SampleTable());
    EXPECT_EQ(s.text, u"kept");
    ASSERT_EQ(recording.ui.shown.size(), 2u);
    EXPECT_EQ(recording.ui.shown[0].text,
              modeltest::UnparsableItemText(u"\"text\":\"lower case\","));
    EXPECT_EQ(recording.ui.shown[0].type, 64);
    // The prompt quotes the item as written, up to and including its comma: the blank before the
    // comma is kept, the one before the key is not.
    EXPECT_EQ(recording.ui.shown[1].text, modeltest::UnparsableItemText(u"\"Nope\":1 ,"));

    // Suppressed prompts show nothing, and the reading goes on.
    recording.ui.shown.clear();
    marvane::SetNormalMessagesDisabled(true);
    DecodeItems(u"{\"Nope\":1,\"Text\":\"again\"}", s, SampleTable());
    // The switch is set by a free function and not by the fixture, so it is turned back before the
    // checks; left on, it would silence later prompts too.
    marvane::SetNormalMessagesDisabled(false);
    EXPECT_EQ(s.text, u"again");
    EXPECT_TRUE(recording.ui.shown.empty());
}

// The first prompt carries the exception's text, the second is the one an unknown key gets.
// DecodeAtomProp still returns true, as DecodeItems expects, so the next item is read.
TEST_F(PropertyTables, AFailingSetterIsReportedTwice) {
    Sample s;
    DecodeItems(u"{\"Fail\":1,\"Text\":\"after\"}", s, SampleTable());
    EXPECT_EQ(s.text, u"after");
    ASSERT_EQ(recording.ui.shown.size(), 2u);
    EXPECT_EQ(recording.ui.shown[0].type, 16);
    EXPECT_NE(recording.ui.shown[0].text.find(u"DecodeAtomProp"), std::u16string::npos);
    EXPECT_NE(recording.ui.shown[0].text.find(u"setter failed"), std::u16string::npos);
    EXPECT_EQ(recording.ui.shown[1].text, modeltest::UnparsableItemText(u"\"Fail\":1,"));
}

TEST_F(PropertyTables, ChainsEndAtTheirRoots) {
    // "Lock" and "Tag" come from the object table, two links up from nothing but the report.
    CVXReport report;
    DecodeItems(u"{\"Lock\":\"Object\",\"Tag\":\"t\\tx\",\"Title\":\"T\"}", report,
                CVXReport::GetPropertyTable());
    EXPECT_EQ(report.Lock, 3);
    EXPECT_EQ(report.Tag, u"t\tx");
    EXPECT_EQ(report.Title, u"T");
    EXPECT_TRUE(recording.ui.shown.empty());

    // The printer settings and the font sub-object have root tables of their own.
    CVXPrinter& printer = report.GetPrinter();
    DecodeItems(u"{\"Lock\":\"Object\"}", printer, CVXPrinter::GetPropertyTable());
    VXFontRecord font;
    DecodeItems(u"{\"Tag\":\"x\"}", font, CVXFont::GetPropertyTable());
    // One prompt from the printer and one from the font: neither table leads to the object table,
    // where the report found the same keys.
    EXPECT_EQ(recording.ui.shown.size(), 2u);

    // A class whose table belongs to another class is refused.
    CvxPropertyDecoderJsonPure d;
    // The refusal comes at the push, before an item could be applied to memory of another type.
    EXPECT_THROW(d.PushObject(&font, CVXPrinter::GetPropertyTable()), marvane::CmvException);
}

TEST_F(PropertyTables, RegistrationRunsOnce) {
    // The tables must be ready already, so that the two calls below are repeats and the counts
    // taken here are the final ones.
    ASSERT_TRUE(TemplatePropertyTablesReady());
    size_t reportKeys = CVXReport::GetPropertyTable().entries.size();
    size_t objectKeys = CVXObject::GetPropertyTable().entries.size();
    InitTemplatePropertyTables();
    InitEngineTables();
    EXPECT_EQ(CVXReport::GetPropertyTable().entries.size(), reportKeys);
    EXPECT_EQ(CVXObject::GetPropertyTable().entries.size(), objectKeys);
    EXPECT_EQ(objectKeys, 2u);
    for (int kind = 0; kind < kPropertyKindCount; ++kind) EXPECT_NE(GetValueHandler(kind), nullptr);
    // One past the last kind gives null, so the handler lookup checks its range.
    EXPECT_EQ(GetValueHandler(kPropertyKindCount), nullptr);
}

TEST_F(PropertyTables, EveryRegisteredKeyHasAShortCode) {
    // The scrambled form codes the keys of every table; a key missing from the dictionary would
    // still be read, but a new key should be given a code.
    for (const VXPropertyTable* table :
         {&CVXObject::GetPropertyTable(), &CVXReport::GetPropertyTable(),
          &CVXPrinter::GetPropertyTable(), &CVXFont::GetPropertyTable()})
        for (const auto& [key, entry] : table->entries)
            EXPECT_NE(FindTemplateKeyCode(key), nullptr) << std::string(key.begin(), key.end());
}

// Keys added in any order are found, each once, in ordinal order; a key added again takes the
// later entry whole (its kind, target and range).
TEST(PropertyTableBuilding, KeysAreOrderedAndALaterAdditionWins) {
    VXPropertyTable table;
    {
        VXPropertyTableBuilder<Sample> b(table);
        // "Mid" and "Alpha" are each added twice with different kinds, so a mix of the old and new
        // entry would show.
        b.Text<&Sample::text>(u"Zeta")
            .Integer<&Sample::integer>(u"Mid", ClampedTo(1, 9))
            .Number<&Sample::number>(u"Alpha")
            .Text<&Sample::script>(u"Mid")
            .Ignored(u"Alpha")
            .Boolean<&Sample::flag>(u"Beta");
    }
    // One string checks order and uniqueness together: a key stored twice would read "Mid Mid".
    std::u16string keys;
    for (const auto& [key, entry] : table.entries) keys += std::u16string(key) + u" ";
    EXPECT_EQ(keys, u"Alpha Beta Mid Zeta ");
    void* object = nullptr;
    const VXPropertyEntry* mid = FindPropertyEntry(table, u"Mid", object);
    ASSERT_NE(mid, nullptr);
    EXPECT_EQ(mid->kind, kPropText);
    EXPECT_EQ(mid->range.low, VXValueRange{}.low);  // not the range of the earlier addition
    Sample s;
    // `field` gives the address of the member inside the object passed in; it is the later target,
    // not `integer`.
    EXPECT_EQ(mid->field(&s), &s.script);
    ASSERT_NE(table.Find(u"Alpha"), nullptr);
    EXPECT_EQ(table.Find(u"Alpha")->kind, kPropIgnored);
    EXPECT_EQ(table.Find(u"Beta")->kind, kPropBoolean);
    EXPECT_EQ(table.Find(u"Zeta")->kind, kPropText);
    EXPECT_EQ(table.Find(u"Gamma"), nullptr);
    EXPECT_EQ(table.Find(u"mid"), nullptr);  // case-sensitive
}

TEST_F(PropertyTables, ObjectStackDepthIsBounded) {
    CvxPropertyDecoderJsonPure d;
    Sample s;
    for (size_t i = 0; i < CvxPropertyDecoderDocBase::kMaxObjectDepth; ++i)
        d.PushObject(&s, SampleTable());
    // The limit counts pushes, not different objects. The push that goes over it throws and leaves
    // the depth as it was.
    EXPECT_THROW(d.PushObject(&s, SampleTable()), marvane::CmvException);
    EXPECT_EQ(d.GetObjectDepth(), CvxPropertyDecoderDocBase::kMaxObjectDepth);
}
