// The script classes: registration and prototypes, the class a handed-out object gets, the
// collection contract, argument checks, and the members of the value, drawing, object, section
// and parameter classes.
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "engine/model/report/exportoption.h"
#include "engine/model/controls/controltypes.h"
#include "engine/model/grid/detailgrid.h"
#include "engine/model/grid/groups.h"
#include "engine/model/values/enums.h"
#include "engine/model/report/parameter.h"
#include "engine/model/values/values.h"
#include "script/scripttest.h"

using namespace vexil;
using namespace vexil::script;
using scripttest::Harness;
using scripttest::ScriptTest;

namespace {

// Fixture with a report header named RH that holds one static box named Box1. It publishes nothing
// to scripts itself; a test puts the objects it needs into the harness under names of its own
// choice.
class ScriptClasses : public ScriptTest {
protected:
    void SetUp() override {
        ScriptTest::SetUp();
        header = report.GetReportHeaders().Add();
        header->Name = u"RH";
        box = header->Controls.Add(vxctStaticBox);
        box->Name = u"Box1";
    }
    // Wraps a value under exactly the class given, so the caller must name the right one for the
    // pointer.
    template <class T>
    void Put(const char* name, T* value, ScriptClassId cls) {
        h.Set(name, WrapValue(h.ctx(), value, cls));
    }
    // Unlike `Put`, `requested` is only a starting point here: the wrapper gets the more derived
    // class that fits the object, so a static box asked for as a Control becomes a StaticBox.
    void PutObject(const char* name, CVXObject* object, ScriptClassId requested) {
        h.Set(name, WrapEngineObject(h.ctx(), object, requested));
    }

    // Declared before `h` so that the harness and its wrappers are destroyed while the report
    // still exists.
    CVXReport report;
    CVXReportHeader* header = nullptr;
    CVXControl* box = nullptr;
    Harness h;
};

// A PDF option built with a null constructor argument, so its wrapping can be tested without
// running an export.
struct ScriptPdfOption : vexil::CVXE2PDFOption {
    ScriptPdfOption() : CVXE2PDFOption(nullptr) {}
};

}  // namespace

TEST_F(ScriptClasses, SeventyEightClassesWithTheirParentsOnEveryPrototypeChain) {
    // Checked at compile time: adding or dropping a script class stops the build until this number
    // is brought into line.
    static_assert(kScriptClassCount == 78);
    // Walks the class ids from 0. As a parent must have the smaller id, class 0 can have no
    // parent, and kClsNone must lie below 0 for the comparison to hold for the root classes.
    for (int32_t i = 0; i < kScriptClassCount; ++i) {
        const auto cls = static_cast<ScriptClassId>(i);
        const ScriptClassId parent = ScriptClassParent(cls);
        // Parents are registered before their children.
        EXPECT_LT(parent, cls) << ScriptClassName(cls);
        JSObjectRef proto = h.runtime().PrototypeOf(h.ctx(), cls);
        ASSERT_NE(proto, nullptr);
        JSValueRef up = JSObjectGetPrototype(h.ctx(), proto);
        // A class with a parent must link to that parent's very prototype object, since identity
        // is compared. A root class must not hang below the prototype of the script class Object,
        // or it would inherit members it does not support.
        if (parent != kClsNone)
            EXPECT_EQ(up, h.runtime().PrototypeOf(h.ctx(), parent)) << ScriptClassName(cls);
        else
            EXPECT_NE(up, h.runtime().PrototypeOf(h.ctx(), kClsObject)) << ScriptClassName(cls);
    }
    EXPECT_EQ(ScriptClassByName("ChartSeriess"), kClsChartSeriess);
    EXPECT_EQ(ScriptClassByName("Nothing"), kClsNone);
}

TEST_F(ScriptClasses, ScriptObjectsHaveNoOwnOrEnumerableProperties) {
    // One object of each wrapping path is used, an engine object and a value, so the checks below
    // cover both.
    PutObject("b", box, kClsControl);
    Put("n", CVXBigNum::Create(&report), kClsBigNum);
    EXPECT_EQ(h.Eval("Object.getOwnPropertyNames(b).length + Object.getOwnPropertyNames(n).length"),
              "0");
    // `for...in` also walks the prototype chain, so 0 here means that the inherited members are
    // not enumerable either, which the count of own names above cannot show.
    EXPECT_EQ(h.Eval("(() => { let k = []; for (const x in b) k.push(x); for (const x in n) "
                     "k.push(x); return k.length; })()"),
              "0");
    // The members are found on the prototype chain: ViewName of Object, AsFloat of BigNum.
    EXPECT_EQ(h.Eval("b.ViewName + ' ' + n.AsFloat + ' ' + ('Tag' in b)"), "Box1 0 true");
    // Read-only members stay what they are.
    EXPECT_EQ(h.Eval("(() => { 'use strict'; try { b.ViewName = 'x'; return 'written'; } catch (e) "
                     "{ return e.name; } })()"),
              "TypeError");
}

TEST_F(ScriptClasses, HandedOutObjectsGetTheMostDerivedClass) {
    // The first argument is the object's kind, the second the class asked for. The answer is
    // narrowed only when the kind's class descends from the one asked for: 36 gives ColumnContent
    // for Object as well as for Section, while 33 asked for as a Parameter stays Parameter.
    EXPECT_EQ(ScriptClassFor(36, kClsObject), kClsColumnContent);
    EXPECT_EQ(ScriptClassFor(36, kClsSection), kClsColumnContent);
    EXPECT_EQ(ScriptClassFor(37, kClsGroupSection), kClsGroupHeader);
    EXPECT_EQ(ScriptClassFor(15, kClsControl), kClsControl);
    EXPECT_EQ(ScriptClassFor(13, kClsTextBox), kClsFieldBox);
    EXPECT_EQ(ScriptClassFor(13, kClsSection), kClsSection);  // a control asked as a section
    EXPECT_EQ(ScriptClassFor(33, kClsObject), kClsReportFooter);
    EXPECT_EQ(ScriptClassFor(33, kClsParameter), kClsParameter);
    // Export options follow the same idea with their own numbers: 5 narrows to the PDF option, 2
    // narrows to the text option even from the intermediate cell option, and 9 keeps the class
    // asked for.
    EXPECT_EQ(ScriptClassForExport(5, kClsExportOption), kClsE2PDFOption);
    EXPECT_EQ(ScriptClassForExport(2, kClsE2CellOption), kClsE2TXTOption);
    EXPECT_EQ(ScriptClassForExport(9, kClsExportOption), kClsExportOption);
    ScriptPdfOption pdf;
    // All three objects are wrapped under a base class, so the derived names read back below can
    // only come from the narrowing.
    h.Set("o", WrapExportOption(h.ctx(), &pdf, kClsExportOption));
    PutObject("b", box, kClsControl);
    PutObject("s", header, kClsObject);
    EXPECT_EQ(h.Eval("[o, b, s].map(x => Object.prototype.toString.call(x)).join()"),
              "[object E2PDFOption],[object StaticBox],[object ReportHeader]");
    // `b.Parent` leads back to the header, which shows that objects reached through a member are
    // wrapped like those put in by hand.
    EXPECT_EQ(h.Eval("s.SectionType + ' ' + s.Name + ' ' + b.Parent.ViewName"), "2 RH RH");
    // A null engine pointer becomes the script value null. The two checks differ: the returned
    // reference itself is not a null pointer, and the value it refers to is JavaScript's null.
    EXPECT_EQ(WrapEngineObject(h.ctx(), nullptr, kClsObject) != nullptr, true);
    EXPECT_TRUE(jsc::JSValueIsNull(h.ctx(), WrapEngineObject(h.ctx(), nullptr, kClsObject)));
}

TEST_F(ScriptClasses, WrongThisOrArgumentsAreTypeErrorsNamingClassMemberAndArgument) {
    Put("n", CVXBigNum::Create(&report), kClsBigNum);
    PutObject("r", &report, kClsReport);
    // The message names the class that declares the member, not the class of the object it was
    // called on: `r.EqualTo` reports Object.EqualTo although `r` is a Report. A prototype is no
    // wrapped object, so it is refused both as `this` and as an argument.
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"n.Add.call(r, n)", "TypeError: BigNum.Add: 'this' is not a BigNum object."},
        {"n.Add(r)", "TypeError: BigNum.Add: argument 1 (val) is not a BigNum object."},
        {"n.Add(42)", "TypeError: BigNum.Add: argument 1 (val) is not a BigNum object."},
        {"Object.getPrototypeOf(n).Add(n)",
         "TypeError: BigNum.Add: 'this' is not a BigNum object."},
        {"Object.getOwnPropertyDescriptor(Object.getPrototypeOf(n), 'AsFloat').get.call({})",
         "TypeError: BigNum.AsFloat: 'this' is not a BigNum object."},
        {"r.EqualTo(n)", "TypeError: Object.EqualTo: argument 1 (BaseObject) is not a Object object."},
        {"r.Assign(Object.getPrototypeOf(r))",
         "TypeError: Object.Assign: argument 1 (Obj) is not a Object object."},
    };
    for (const auto& c : cases) {
        // The text runs inside a function to keep its declarations out of the global scope. Only
        // the first line of the failure is compared; what may follow it is not part of the
        // contract.
        const std::string failure = h.Failure(std::string("(() => {") + c.text + "})()");
        EXPECT_EQ(failure.substr(0, failure.find('\n')), c.message) << c.text;
        // Caught inside the script, it is an ordinary TypeError.
        EXPECT_EQ(h.Eval(std::string("(() => { try { ") + c.text +
                         "; return 'ran'; } catch (e) { return e instanceof TypeError; } })()"),
                  "true")
            << c.text;
    }
    // A conversion that fails raises the script's own error.
    EXPECT_EQ(h.Eval("(() => { try { n.AsString = Symbol('s'); } catch (e) { return e.name; } })()"),
              "TypeError");
    // Assign between objects of different kinds is refused.
    PutObject("b", box, kClsControl);
    // Both objects pass as Object, so the argument check lets them through and the refusal comes
    // from Assign itself.
    EXPECT_NE(h.Failure("b.Assign(r);").find("not one of the same kind"), std::string::npos);
}

// A member converts its plain arguments before it reads `this` and its object arguments: a
// conversion that frees one of them makes the member a TypeError, never a use of freed memory.
TEST_F(ScriptClasses, ConversionsThatFreeThisOrAnObjectArgumentAreTypeErrors) {
    Put("n", CVXBigNum::Create(&report), kClsBigNum);
    Put("hf", &header->Font, kClsFont);
    Put("u", report.GetUtility(), kClsUtility);
    // The scripts free clones and newly made formats, never `n` or `hf`, so the shared objects
    // stay usable for later rows. In the setter row, assigning to AsFloat calls `valueOf`, which
    // frees `c` before the number arrives. In the width rows the text is converted first and frees
    // the format that follows it in the argument list.
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"const c = n.Clone(); c.AsFloat = { valueOf() { c.Free(); return 1; } };",
         "TypeError: BigNum.AsFloat: this BigNum object that is no longer valid"},
        {"const c = n.Clone(); c.Add2({ valueOf() { c.Free(); return 1; } });",
         "TypeError: BigNum.Add2: this BigNum object that is no longer valid"},
        {"const t = u.CreateTextFormat();"
         " hf.CalcFormatTextWidth({ toString() { t.Free(); return 'x'; } }, t);",
         "TypeError: TextFormat.CalcFormatTextWidth: argument 2 (TextFormat) is a TextFormat "
         "object that is no longer valid"},
        // An argument that may be null, freed by the text before it.
        {"const t = u.CreateTextFormat();"
         " u.FormatTextWidth({ toString() { t.Free(); return 'x'; } }, t);",
         "TypeError: TextFormat.FormatTextWidth: argument 2 (TextFormat) is a TextFormat object "
         "that is no longer valid"},
    };
    for (const auto& c : cases) {
        const std::string failure = h.Failure(std::string("(() => {") + c.text + "})()");
        // Compares just as many characters as the expected text has, because the failure may go on
        // after them.
        EXPECT_EQ(failure.substr(0, std::strlen(c.message)), c.message) << c.text;
    }
    // The same conversions on live objects take effect.
    EXPECT_EQ(h.Eval("(() => { const c = n.Clone(); c.AsFloat = { valueOf() { return 2.5; } };"
                     " c.Add2({ valueOf() { return 1; } }); const r = c.AsFloat; c.Free();"
                     " return r; })()"),
              "3.5");
}

TEST_F(ScriptClasses, EngineFailureEndsTheEvaluationEvenInsideTry) {
    Put("n", CVXBigNum::Create(&report), kClsBigNum);
    // Were the engine's failure an ordinary exception, the catch block would run and set `caught`.
    // It must end the whole evaluation instead, so that a script cannot swallow it and carry on.
    const std::string failure = h.Failure(
        "globalThis.after = 'no'; try { n.Divide2(0); } catch (e) { globalThis.caught = n.AsFloat; "
        "} globalThis.after = 'yes';");
    EXPECT_NE(failure.find("Divided by 0"), std::string::npos) << failure;
    // Members called after the failure did not run; the next evaluation works.
    EXPECT_EQ(h.Eval("typeof caught"), "undefined");
    // The refused division left the number at 0, so adding 2.5 gives 2.5, and the same context and
    // object go on working.
    EXPECT_EQ(h.Eval("(n.Add2(2.5), n.AsString)"), "2.5");
}

TEST_F(ScriptClasses, CollectionContract) {
    CVXParameters& params = report.GetParameters();
    // Adding in this order makes Alpha item 1, Beta item 2 and Gamma item 3, the positions the
    // rows rely on.
    for (const char16_t* name : {u"Alpha", u"Beta", u"Gamma"}) params.Add()->Name = name;
    h.Set("p", WrapCollection(h.ctx(), &params, kClsParameters));
    // The rows run in order and change the collection. Positions count from 1, names match without
    // regard to case, and a position out of range gives null or does nothing. ChangeItemOrder
    // clamps its target but not its source: moving 1 to 99 puts Alpha last, while moving 9 to 1
    // changes nothing. A missing name becomes the text "undefined", so IndexByName() gives -1
    // until a parameter of that name is added as the fourth, and then 4.
    const struct {
        const char* expression;
        const char* expected;
    } cases[] = {
        {"p.Count", "3"},
        {"p.Item(0)", "null"},
        {"p.ItemAt(0)", "null"},
        {"p.ItemAt(p.Count + 1)", "null"},
        {"p.Item('')", "null"},
        {"p.Item(2).Name", "Beta"},
        {"p.Item('gAmMa').Name", "Gamma"},
        {"p.Item(2.5)", "null"},  // a fractional number is a name
        {"p.IndexByName('BETA')", "2"},
        {"p.IndexByName('')", "-1"},
        {"p.IndexByName()", "-1"},  // the text "undefined"
        {"Object.prototype.toString.call(p.ItemAt(1))", "[object Parameter]"},
        {"(p.Remove(0), p.Remove(p.Count + 1), p.Count)", "3"},
        {"(p.ChangeItemOrder(1, 99), [1, 2, 3].map(i => p.Item(i).Name).join())",
         "Beta,Gamma,Alpha"},
        {"(p.ChangeItemOrder(9, 1), p.Item(1).Name)", "Beta"},
        {"(p.Add().Name = 'undefined', p.IndexByName())", "4"},
        {"(p.Remove(4), p.Count)", "3"},
    };
    for (const auto& c : cases) EXPECT_EQ(h.Eval(c.expression), c.expected) << c.expression;
    // A removed item's script object is cut off; RemoveAll empties.
    EXPECT_NE(h.Failure("const a = p.Item(1); p.Remove(1); a.Name;").find("no longer valid"),
              std::string::npos);
    EXPECT_EQ(h.Eval("(p.RemoveAll(), p.Count)"), "0");
    // Asks the engine's own collection, so the removal is not just something the wrapper reports.
    EXPECT_EQ(params.GetCount(), 0);

    // SetUp already added one header, hence a count of 2 after this Add.
    h.Set("rh", WrapCollection(h.ctx(), &report.GetReportHeaders(), kClsReportHeaders));
    EXPECT_EQ(h.Eval("Object.prototype.toString.call(rh.Add()) + rh.Count"),
              "[object ReportHeader]2");
}

TEST_F(ScriptClasses, ObjectParameterAndSectionMembers) {
    CVXParameter* number = report.AddParameter(u"Total", vxptFloat);
    // `Value` hands a float out as text with six decimals, so 12.5 reads "12.500000" in the rows
    // below.
    number->SetAsFloat(12.5);
    PutObject("par", number, kClsParameter);
    PutObject("b", box, kClsControl);
    CVXPageHeader* page = report.EnsurePageHeader();
    // The page header and the report header are both asked for as plain Sections; their members
    // still answer with their own section types, 1 and 2.
    PutObject("ph", page, kClsSection);
    PutObject("rh", header, kClsSection);
    // Reading `b.Parent` twice gives two script objects, so `!==` holds for the same section and
    // scripts must compare with EqualTo. Colours read back as unsigned 32-bit numbers: 0xFF00FF00
    // is 4278255360, not a negative value. The parameter accepts the text '7' and converts it, and
    // Clear makes it null.
    const struct {
        const char* expression;
        const char* expected;
    } cases[] = {
        {"par.Value", "12.500000"},
        {"typeof par.Value", "string"},
        {"(par.Value = '7', par.AsInteger)", "7"},
        {"par.IsNull", "false"},
        {"(par.Clear(), par.IsNull)", "true"},
        {"ph.SectionType + ',' + rh.SectionType", "1,2"},
        {"b.TypeName + ',' + b.ViewName + ',' + ph.ViewName", "StaticBox,Box1,PageHeader"},
        {"b.OwnerReport.ViewName", "Report"},
        {"b.OwnerReport.Parent", "null"},
        {"b.Parent !== b.Parent && b.Parent.EqualTo(b.Parent)", "true"},
        {"b.EqualTo(rh)", "false"},
        {"(b.Tag = 'marked', b.Tag)", "marked"},
        {"(rh.Height = 2.5, rh.Height)", "2.5"},
        {"(rh.BackColor = 0xFF00FF00, rh.BackColor)", "4278255360"},
        {"(rh.CanGrow = true, rh.CanGrow)", "true"},
        {"rh.Controls.constructor === Object", "true"},
        {"Object.prototype.toString.call(rh.Controls)", "[object Controls]"},
        {"(rh.NewPage = 3, rh.RepeatOnPage = true, rh.NewPage + ',' + rh.RepeatOnPage)",
         "3,true"},
    };
    for (const auto& c : cases) EXPECT_EQ(h.Eval(c.expression), c.expected) << c.expression;
    // The script's writes are checked on the engine's fields as well, so a setter and getter that
    // agreed only with each other would not pass.
    EXPECT_EQ(box->Tag, u"marked");
    EXPECT_EQ(header->BackColor, 0xFF00FF00u);
    EXPECT_EQ(header->NewPage, 3);
}

TEST_F(ScriptClasses, GroupsGroupAndGroupSections) {
    CVXDetailGrid* grid = report.EnsureDetailGrid();
    h.Set("gs", WrapCollection(h.ctx(), &grid->Groups, kClsGroups));
    // The first row keeps the new group as `g`, and the later rows build on it. GroupHeader and
    // GroupFooter share a parent class, which is where PrintGridBorder is found, two steps up from
    // the header; VAlign belongs to the header alone. The last row adds G2 and moves it to the
    // front, so G1 ends at position 2 and the joined text is "G2" followed by 2.
    const struct {
        const char* expression;
        const char* expected;
    } cases[] = {
        {"(globalThis.g = gs.Add(), g.Name = 'G1', gs.Count)", "1"},
        {"[g, g.Header, g.Footer, g.DetailGrid].map(o => Object.prototype.toString.call(o)"
         ".slice(8, -1)).join()",
         "Group,GroupHeader,GroupFooter,DetailGrid"},
        {"g.Header instanceof Object && Object.getPrototypeOf(Object.getPrototypeOf(g.Header))"
         ".hasOwnProperty('PrintGridBorder')",
         "true"},
        {"g.Header.SectionType + ',' + g.Footer.SectionType", "7,8"},
        {"g.TypeName + ',' + g.Header.ViewName", "Group,G1 GroupHeader"},
        {"g.Header !== g.Header && g.Header.EqualTo(g.Header)", "true"},
        {"g.Header.Group.EqualTo(g) && g.Footer.Group.EqualTo(gs.Item('g1'))", "true"},
        {"g.Header.EqualTo(g.Footer)", "false"},
        {"gs.Item(1).DetailGrid.EqualTo(g.Parent)", "true"},
        {"(g.ByFields = 'Region;City', g.SortAsc = true, g.LimitsPerPage = 3, g.ByFields + g.SortAsc"
         " + g.LimitsPerPage)",
         "Region;Citytrue3"},
        {"(g.GroupBeginScript = 'x = 1', g.GroupEndScript = 'y', g.GroupBeginScript + g.GroupEndScript)",
         "x = 1y"},
        {"(g.PageGroup = true, g.SortSummaryBox = 'Sum1', g.PageGroup + g.SortSummaryBox)",
         "trueSum1"},
        {"(g.Header.OccupiedColumns = 'A;B', g.Header.VAlign = 2, g.Header.IncludeFooter = true,"
         " g.Header.OccupiedColumns + g.Header.VAlign + g.Header.IncludeFooter)",
         "A;B2true"},
        {"(g.Header.NewPage = 3, g.Footer.NewPageColumn = 2, g.Header.PrintGridBorder = false,"
         " [g.Header.NewPage, g.Footer.NewPageColumn, g.Header.PrintGridBorder].join())",
         "3,2,false"},
        {"(g.Footer.PrintAtBottom = true, g.Footer.AppendBlankRowExclude = true,"
         " g.Footer.PrintAtBottom && g.Footer.AppendBlankRowExclude)",
         "true"},
        {"(g.Header.Height = 1.5, g.Footer.FormatScript = 'f', g.Header.Height + g.Footer.FormatScript)",
         "1.5f"},
        {"'VAlign' in g.Footer", "false"},
        {"(gs.Add().Name = 'G2', gs.ChangeItemOrder(2, 1), gs.Item(1).Name + gs.IndexByName('G1'))",
         "G22"},
    };
    for (const auto& c : cases) EXPECT_EQ(h.Eval(c.expression), c.expected) << c.expression;
    // G1 is the second group by now, because the last row above moved G2 in front of it.
    CVXGroup* g1 = grid->Groups.Item(2);
    ASSERT_NE(g1, nullptr);
    EXPECT_EQ(g1->ByFields, u"Region;City");
    EXPECT_TRUE(g1->SortAsc);
    EXPECT_EQ(g1->Header.OccupiedColumns, u"A;B");
    EXPECT_EQ(g1->Header.VAlign, 2);
    EXPECT_EQ(g1->Footer.NewPageColumn, 2);
    EXPECT_TRUE(g1->Footer.PrintAtBottom);
    EXPECT_EQ(g1->Footer.FormatScript, u"f");

    // Members of another class on a group object are TypeErrors naming class and member.
    const struct {
        const char* text;
        const char* message;
    } errors[] = {
        {"Object.getOwnPropertyDescriptor(Object.getPrototypeOf(g.Header), 'VAlign').get"
         ".call(g.Footer)",
         "TypeError: GroupHeader.VAlign: 'this' is not a GroupHeader object."},
        {"Object.getOwnPropertyDescriptor(Object.getPrototypeOf(g), 'Header').get.call(g.Header)",
         "TypeError: Group.Header: 'this' is not a Group object."},
        {"gs.Add.call(g)", "TypeError: Groups.Add: 'this' is not a Groups object."},
        {"g.EqualTo(gs)", "TypeError: Object.EqualTo: argument 1 (BaseObject) is not a Object object."},
    };
    // Here the objects are wrapped and alive but of the wrong class, so a getter taken from one
    // prototype must check the class of its `this`, and not merely that it is wrapped.
    for (const auto& c : errors) {
        const std::string failure = h.Failure(std::string("(() => {") + c.text + "})()");
        EXPECT_EQ(failure.substr(0, failure.find('\n')), c.message) << c.text;
    }

    // Removing a group cuts off the script objects of the group, its sections, their fonts and
    // controls; the others stay usable.
    CVXControl* inHeader = grid->Groups.Item(2)->Header.Controls.Add(vxctStaticBox);
    // A control inside the group's header is the deepest object tested: it must be cut off
    // although only the group is removed.
    inHeader->Name = u"InHeader";
    PutObject("hb", inHeader, kClsControl);
    // The six wrappers are collected while the group still exists, since a removed group can no
    // longer hand out its parts. `g2` is taken beforehand too and must survive the removal.
    h.Run(u"globalThis.kept = [g, g.Header, g.Footer, g.Header.Font, g.Header.Controls, hb];"
          u" globalThis.g2 = gs.Item(1); gs.Remove(2);");
    // The array is read through the C interface because the test needs the wrapper objects
    // themselves; an evaluation would give only text.
    JSStringRef key = jsc::JSStringCreateWithUTF8CString("kept");
    JSObjectRef kept = JSValueToObject(
        h.ctx(),
        jsc::JSObjectGetProperty(h.ctx(), jsc::JSContextGetGlobalObject(h.ctx()), key, nullptr),
        nullptr);
    // The string was created here, so it must be released here once the lookup is done.
    jsc::JSStringRelease(key);
    ASSERT_NE(kept, nullptr);
    // The bound is the number of entries in `kept`. The script objects still exist, held by that
    // array, but no longer lead to an engine object.
    for (unsigned i = 0; i < 6; ++i) {
        JSObjectRef item =
            JSValueToObject(h.ctx(), JSObjectGetPropertyAtIndex(h.ctx(), kept, i, nullptr), nullptr);
        ASSERT_NE(item, nullptr) << i;
        EXPECT_EQ(ScriptRuntime::EngineOf(item), nullptr) << i;
    }
    // Checks the same from the script's side for the group, its header, its footer and the
    // control: a member call gives an error that says why.
    for (const char* text : {"kept[0].Name", "kept[1].VAlign", "kept[2].Height", "kept[5].ViewName"})
        EXPECT_NE(h.Failure(text).find("no longer valid"), std::string::npos) << text;
    EXPECT_EQ(h.Eval("g2.Name + gs.Count"), "G21");
    // RemoveAll must cut off the parts of a group as Remove does, so a footer is kept from the
    // last group and tried afterwards.
    h.Run(u"globalThis.f2 = g2.Footer; gs.RemoveAll();");
    EXPECT_NE(h.Failure("f2.PrintAtBottom").find("no longer valid"), std::string::npos);
    EXPECT_EQ(grid->Groups.GetCount(), 0);
}

TEST_F(ScriptClasses, BorderBigNumDateTimeAndBinaryObject) {
    CVXBorder border(CVXBorder::kGridBorder);
    // The shadow adds 4 to the right and bottom widths: with a pen of 1 the rows read 1,1,5,5, and
    // with a pen of 2 the bottom width becomes 2 + 4 = 6.
    border.Shadow = true;
    Put("bd", &border, kClsBorder);
    CVXDateTime* dt = CVXDateTime::Create(&report);
    Put("dt", dt, kClsDateTime);
    Put("n", CVXBigNum::Create(&report), kClsBigNum);
    Put("bin", CVXBinaryObject::Create(&report), kClsBinaryObject);
    // Counted after the Create calls above, so a clone that is made and freed must bring the count
    // back to exactly this number.
    const size_t created = report.GetCreatedObjects().GetCount();
    // Styles is a set of bits: clearing 3 leaves 12, and GetStyle(12) is true with only 8 set, so
    // one shared bit is enough. DayOfWeek counts from Sunday as 1, which makes Thursday, 29
    // February 2024, a 5; its day of the year is 31 + 29 = 60. AsFloat counts days from 30
    // December 1899, so 1.5 is noon of the next day. The number goes 123.45 + 0.55 = 124, then 124
    // * 124 = 15376. 'AAEC' decodes to three bytes, and item sizes are indexed from 0, with -1
    // beyond the end.
    const struct {
        const char* expression;
        const char* expected;
    } cases[] = {
        {"[bd.LeftWidth, bd.TopWidth, bd.RightWidth, bd.BottomWidth].join()", "1,1,5,5"},
        {"(bd.SetStyle(3, false), bd.Styles)", "12"},
        {"(bd.Styles = 8, bd.GetStyle(12))", "true"},
        {"(bd.SetStyle(4), bd.Styles)", "8"},  // a missing ToShow is false
        {"(bd.Pen.Width = 2, bd.Pen.Color = 0x80000000, bd.BottomWidth)", "6"},
        {"bd.Pen.Color", "2147483648"},
        {"(dt.ValueFromDate(2024, 2, 29), dt.DayOfWeek)", "5"},
        {"dt.Value % 86400", "0"},
        {"[dt.Year, dt.Month, dt.Day, dt.DayOfYear].join()", "2024,2,29,60"},
        {"(dt.ValueFromDateTime(1899, 12, 30, 0, 0, 0), dt.AsFloat)", "0"},
        {"(dt.AsFloat = 1.5, dt.Hour)", "12"},
        {"(n.AsString = '123.45', n.Add2(0.55), n.AsString)", "124"},
        {"(n.Multiply(n), n.AsInteger)", "15376"},
        {"(() => { const c = n.Clone(); c.Add2(1); const r = c.AsInteger + ',' + n.AsInteger; "
         "c.Free(); return r; })()",
         "15377,15376"},
        {"bin.LoadFromBase64Text('')", "false"},
        {"bin.LoadFromBase64Text('AAEC')", "true"},
        {"bin.DataSize + ',' + bin.ItemCount + ',' + bin.GetItemSize(0) + ',' + bin.GetItemSize(1)",
         "3,1,3,-1"},
        {"bin.AsBase64Text", "AAEC"},
    };
    for (const auto& c : cases) EXPECT_EQ(h.Eval(c.expression), c.expected) << c.expression;
    // Read from the border itself: the last writes of the rows were 8 for the styles and
    // 0x80000000 for the colour, whose top bit must not be lost.
    EXPECT_EQ(border.Styles, 8);
    EXPECT_EQ(border.Pen.Color, 0x80000000u);
    // The clone was listed and freed again; its script object is cut off.
    EXPECT_EQ(report.GetCreatedObjects().GetCount(), created);
    EXPECT_NE(h.Failure("const c = n.Clone(); c.Free(); c.AsFloat;").find("no longer valid"),
              std::string::npos);
    // Free of an object the script did not make is reported and frees nothing.
    Put("own", &border, kClsBorder);
    // Made with `new` and not with `Create`, so it is not among the report's created objects. Free
    // finds nothing to release and the number can still be written and read.
    CVXBigNum* unlisted = new CVXBigNum(&report);
    Put("u", unlisted, kClsBigNum);
    EXPECT_EQ(h.Eval("(u.Free(), u.AsInteger = 3, u.AsInteger)"), "3");
    // The test still owns the number because the script's Free did not take effect. It is deleted
    // only after the last script use.
    delete unlisted;
}

// Number arguments convert as the C functions take them: an int is truncated toward zero
// (modulo 2^32 beyond its range, NaN 0), a colour keeps its 32 bits, an int64 is truncated.
TEST_F(ScriptClasses, NumberArgumentsConvertAsTheCFunctionsTakeThem) {
    CVXBorder border(CVXBorder::kGridBorder);
    Put("bd", &border, kClsBorder);
    Put("dt", CVXDateTime::Create(&report), kClsDateTime);
    // Each row assigns and reads back. 4294967298.5 loses its fraction and then 2^32, which leaves
    // 2. The negative rows show truncation toward zero: -2.7 gives -2 and -86400.7 gives -86400,
    // where rounding down would give -3 and -86401. A colour of -1 has all 32 bits set and reads
    // back unsigned as 4294967295.
    const scripttest::EvalCase cases[] = {
        {"bd.Styles = 2.7", "bd.Styles", "2"},
        {"bd.Styles = -2.7", "bd.Styles", "-2"},
        {"bd.Styles = 4294967298.5", "bd.Styles", "2"},
        {"bd.Styles = NaN", "bd.Styles", "0"},
        {"bd.Styles = '7'", "bd.Styles", "7"},
        {"bd.Pen.Color = -1", "bd.Pen.Color", "4294967295"},
        {"dt.Value = 86400.7", "dt.Value", "86400"},
        {"dt.Value = -86400.7", "dt.Value", "-86400"},
    };
    scripttest::CheckEvalCases(h, cases);
}

TEST_F(ScriptClasses, FilesOnlyOutsideTheUntrustedSourceProfile) {
    // The process id keeps the directories of test processes running at the same time apart.
    const std::string dir = ::testing::TempDir() + "script_files_" + std::to_string(getpid());
    std::filesystem::create_directories(dir);
    CVXBinaryObject* bin = CVXBinaryObject::Create(&report);
    ASSERT_TRUE(bin->LoadFromBase64Text(u"AAEC"));
    const std::string trustedFile = dir + "/trusted.bin", untrustedFile = dir + "/untrusted.bin";
    Put("bin", bin, kClsBinaryObject);
    // The first harness may write files. This also leaves a real file behind, so the failed loads
    // below cannot be put down to a missing one.
    EXPECT_EQ(h.Eval("bin.SaveToFile('" + trustedFile + "')"), "true");
    EXPECT_TRUE(std::filesystem::exists(trustedFile));
    {
        // `true` selects the untrusted source profile. The inner block gives this second harness
        // its own short life, while it wraps the same binary object as the first one.
        Harness untrusted(true);
        untrusted.Set("bin", WrapValue(untrusted.ctx(), bin, kClsBinaryObject));
        untrusted.Set("pic", WrapValue(untrusted.ctx(), CreateListedPicture(&report), kClsPicture));
        untrusted.Set("il", WrapValue(untrusted.ctx(), &report.GetImageList(), kClsImageList));
        // One call for each way to the file system tried here: saving, loading a binary object,
        // loading a picture and adding an image. A refused call does not throw but returns its
        // ordinary failure value, false or, for AddFromFile, 0.
        EXPECT_EQ(untrusted.Eval("bin.SaveToFile('" + untrustedFile + "') + ',' + bin.LoadFromFile('" +
                                 trustedFile + "') + ',' + pic.LoadFromFile('" + trustedFile +
                                 "') + ',' + il.AddFromFile('" + trustedFile + "')"),
                  "false,false,false,0");
    }
    EXPECT_FALSE(std::filesystem::exists(untrustedFile));
    // Four refused calls give four messages, so a refusal is never silent here.
    EXPECT_EQ(CountShown(u"untrusted source"), 4);
    EXPECT_EQ(report.GetImageList().Count(), 0);
    std::filesystem::remove_all(dir);
}

TEST_F(ScriptClasses, FontPenTextFormatAndImageList) {
    // Only the header's font is set. The box's font takes its values from it, which is how the
    // first row reads 12 points from `bf`.
    header->Font.SetName(u"DejaVu Sans");
    header->Font.SetPoint(12);
    PutObject("b", box, kClsControl);
    Put("bf", &box->Font, kClsFont);
    Put("hf", &header->Font, kClsFont);
    CVXTextFormat format;
    // Set from C++ beforehand so that the TextAlign row can show that writing the alignment leaves
    // the orientation at 2.
    format.SetTextOrientation(2);
    Put("tf", &format, kClsTextFormat);
    Put("il", &report.GetImageList(), kClsImageList);
    // A font stays inherited while a write does not change it: 12 over an inherited 12 keeps
    // ParentFont true, 20 makes it false without touching the header's font, and ToDefault
    // restores the inheritance. TextAlign given 4097, which is 4096 + 1, reads back as 1. Changing
    // a clone leaves its source alone. An empty image list gives null for any position asked and
    // ignores removals.
    const struct {
        const char* expression;
        const char* expected;
    } cases[] = {
        {"bf.ParentFont + ',' + bf.Point", "true,12"},
        {"(bf.Point = 12, bf.ParentFont)", "true"},  // the inherited value
        {"(bf.Point = 20, bf.ParentFont + ',' + hf.Point)", "false,12"},
        {"(bf.ToDefault(), bf.ParentFont + ',' + bf.Point)", "true,12"},
        {"(() => { const c = hf.Clone(); c.Bold = true; const r = c.Bold + ',' + hf.Bold; "
         "c.Free(); return r; })()",
         "true,false"},
        {"(tf.TextAlign = 4097, tf.TextAlign + ',' + tf.TextOrientation)", "1,2"},
        {"(tf.WordWrap = true, tf.HtmlTags = true, tf.WordWrap + ',' + tf.EndEllipsis + ',' + "
         "tf.HtmlTags)",
         "true,false,true"},
        {"(tf.LineSpacing = 1.5, tf.LineSpacing)", "1.5"},
        {"il.Count + ',' + il.Item(0) + ',' + il.Item(1)", "0,null,null"},
        {"(il.Remove(0), il.Remove(1), il.RemoveAll(), il.Count)", "0"},
    };
    for (const auto& c : cases) EXPECT_EQ(h.Eval(c.expression), c.expected) << c.expression;
    // The format lives in C++, so these two reads confirm that the rows changed it and not a copy.
    EXPECT_EQ(format.GetTextAlign(), 1);
    EXPECT_TRUE(format.GetWordWrap());
    // The clone went to the created objects and was freed there.
    EXPECT_EQ(report.GetCreatedObjects().GetCount(), 0u);
    // A clone that the script keeps is freed with the report's created objects.
    h.Run(u"globalThis.kept = hf.Clone();");
    // Nothing has freed this clone yet, so it is still listed; the list, and not the script
    // variable, decides when it goes.
    EXPECT_EQ(report.GetCreatedObjects().GetCount(), 1u);
}
