// The script classes' members against the engine objects behind them, walked from the member
// table (tests/script/scriptmembers.inc, generated with the member lists): every property of a
// simple type of every class is set and read through the scripts on a live object and compared
// with the engine object's own value, and every event script of the report runs exactly when
// its own event is fired.
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/data/field.h"
#include "engine/data/recordset.h"
#include "engine/model/controls/cell.h"
#include "engine/model/chart/chart.h"
#include "engine/model/grid/columns.h"
#include "engine/model/controls/control.h"
#include "engine/model/controls/controltypes.h"
#include "engine/model/grid/detailgrid.h"
#include "engine/model/report/exportoption.h"
#include "engine/model/values/font.h"
#include "engine/model/grid/freegrid.h"
#include "engine/model/controls/graphics.h"
#include "engine/model/grid/groups.h"
#include "engine/model/report/parameter.h"
#include "engine/model/controls/picture.h"
#include "engine/model/printer/printer.h"
#include "engine/model/controls/section.h"
#include "engine/model/report/utility.h"
#include "engine/model/values/values.h"
#include "script/scripttest.h"
#include "support/memberprobe.h"

namespace scriptmembers_test {

using memberprobe::Kind;
using memberprobe::Value;
using scripttest::Harness;
using vexil::script::ScriptClassId;

// ---- The rows ---------------------------------------------------------------------------------

struct ClassRow {
    const char* name;
    // The engine object behind a script object's private pointer as this class's engine class.
    void* (*cast)(void* engine);
};
// The two engine functions take the object as `void*` and static_cast it straight to the row's
// engine class. The pointer must therefore come from that class's ClassRow::cast; another class's
// pointer is not adjusted on the way.
struct PropertyRow {
    const char* cls;
    const char* name;
    Kind kind;
    const char* enumName;
    bool read, write;
    memberprobe::EngineRead engineRead;
    memberprobe::EngineWrite engineWrite;
};
// A member that leads to further objects: the script expression that reaches them from `o` (an
// array for a collection's items).
struct LinkRow {
    const char* cls;
    std::string expression;
};

// The unary plus turns the captureless lambda into a plain function pointer, which a constant
// table can hold. `#C` makes the class name text, and the other tables and the scripts' class tags
// are matched with it by string comparison.
#define VXSCRIPT_CLASS(C) {#C, +[](void* p) -> void* {                                          \
    return vexil::script::CastPrivate<vexil::CVX##C>(p); }},
// The same table is included once for each array below, with one group of macros producing rows
// and the rest expanding to nothing. After its array is built, a macro goes back to the empty
// form, or its rows would land in the next array too.
#define VXSCRIPT_PROPERTY(C, N, K, E, R, W)
#define VXSCRIPT_LINK(C, P, T)
#define VXSCRIPT_ITEMS(C, T)
#define VXSCRIPT_AT(C, M, T, N)
#define VXSCRIPT_MAKE(C, M, T)
#define VXSCRIPT_EVENT(E, K)
const ClassRow kClasses[] = {
#include "script/scriptmembers.inc"
};
#undef VXSCRIPT_CLASS
#define VXSCRIPT_CLASS(C)

#undef VXSCRIPT_PROPERTY
#define VXSCRIPT_PROPERTY(C, N, K, E, R, W) {#C, #N, Kind::K, E, R, W,                           \
    +[](void* o, Kind k, Value& out) {                                                           \
        return MEMBERPROBE_READ(N)(static_cast<vexil::CVX##C*>(o), k, out); },                   \
    +[](void* o, const Value& v) {                                                               \
        return MEMBERPROBE_WRITE(N)(static_cast<vexil::CVX##C*>(o), v); }},
const PropertyRow kProperties[] = {
#include "script/scriptmembers.inc"
};
#undef VXSCRIPT_PROPERTY
#define VXSCRIPT_PROPERTY(C, N, K, E, R, W)

#undef VXSCRIPT_LINK
#undef VXSCRIPT_ITEMS
#undef VXSCRIPT_AT
#undef VXSCRIPT_MAKE
// Every link expression yields an array, even for a single object, so Walk can read `length` and
// the items in one way for all four kinds of link.
#define VXSCRIPT_LINK(C, P, T) {#C, "[o." #P "]"},
// ItemAt counts from 1 while Array.from counts from 0: with a Count of 3 this calls ItemAt(1),
// ItemAt(2) and ItemAt(3). A Count of 0 gives an empty array and adds nothing to the walk.
#define VXSCRIPT_ITEMS(C, T) {#C, "Array.from({length: o.Count}, (_, i) => o.ItemAt(i + 1))"},
// N is the number of arguments, and 1 is passed for each: with N = 2 the call becomes `o.M(1, 1)`.
#define VXSCRIPT_AT(C, M, T, N) {#C, "[o." #M "(...Array(" #N ").fill(1))]"},
#define VXSCRIPT_MAKE(C, M, T) {#C, "[o." #M "()]"},
const LinkRow kLinks[] = {
#include "script/scriptmembers.inc"
};
#undef VXSCRIPT_LINK
#undef VXSCRIPT_ITEMS
#undef VXSCRIPT_AT
#undef VXSCRIPT_MAKE
#define VXSCRIPT_LINK(C, P, T)
#define VXSCRIPT_ITEMS(C, T)
#define VXSCRIPT_AT(C, M, T, N)
#define VXSCRIPT_MAKE(C, M, T)

struct EventRow {
    const char* name;
    // Returns false when the report has no fire function for the event; the event test then
    // demands a rule that skips it.
    bool (*fire)(vexil::CVXReport* report, const memberprobe::EventObjects& objects);
};
#undef VXSCRIPT_EVENT
#define VXSCRIPT_EVENT(E, K) {#E, +[](vexil::CVXReport* r, const memberprobe::EventObjects& e) {   \
    return MEMBERPROBE_FIRE(E)(r, e); }},
const EventRow kEvents[] = {
#include "script/scriptmembers.inc"
};

// Looks at the rows of exactly this class, not at those of its bases. A caller that wants
// inherited properties goes through ClassChain and asks for each class in turn. Returns null when
// no row matches.
const PropertyRow* PropertyNamed(const std::string& cls, const std::string& name) {
    for (const PropertyRow& p : kProperties)
        if (cls == p.cls && name == p.name) return &p;
    return nullptr;
}

// The class and its bases, most derived first.
std::vector<std::string> ClassChain(const std::string& cls) {
    // The names come out in the order of the parent links, so the object's own class is first. A
    // name that resolves to kClsNone gives an empty list.
    std::vector<std::string> out;
    for (ScriptClassId id = vexil::script::ScriptClassByName(cls.c_str());
         id != vexil::script::kClsNone; id = vexil::script::ScriptClassParent(id))
        out.push_back(vexil::script::ScriptClassName(id));
    return out;
}

// ---- Values through the scripts ---------------------------------------------------------------

Value FromScript(JSContextRef ctx, JSValueRef v, Kind kind) {
    // The script type is checked before any conversion, because JavaScriptCore would turn the text
    // "5" into a number or a number into text. A property that answers with the wrong type gives
    // an empty Value and so cannot pass as the right one.
    if (kind == Kind::kText) {
        if (!JSValueIsString(ctx, v)) return {};
        JSStringRef s = jsc::JSValueToStringCopy(ctx, v, nullptr);
        std::u16string text = vexil::script::FromJSString(s);
        jsc::JSStringRelease(s);
        return text;
    }
    if (kind == Kind::kBool)
        return JSValueIsBoolean(ctx, v) ? Value(jsc::JSValueToBoolean(ctx, v)) : Value();
    if (!jsc::JSValueIsNumber(ctx, v)) return {};
    const double d = jsc::JSValueToNumber(ctx, v, nullptr);
    if (kind == Kind::kDouble) return d;
    // A whole number becomes an int64_t and a fraction stays a double: 3.0 gives the integer 3,
    // while 2.5 stays 2.5. A fraction returned for an integer kind is thus not cut off before the
    // comparison.
    return d == static_cast<double>(static_cast<int64_t>(d)) ? Value(static_cast<int64_t>(d)) : Value(d);
}

// The counterpart of FromScript for writes. The held alternative of the Value picks the script
// type, and an empty Value becomes undefined. Integers travel as doubles, which are exact up to
// 2^53.
JSValueRef ToScript(JSContextRef ctx, const Value& v) {
    if (const auto* text = std::get_if<std::u16string>(&v)) {
        JSStringRef s = vexil::script::MakeJSString(*text);
        JSValueRef out = jsc::JSValueMakeString(ctx, s);
        jsc::JSStringRelease(s);
        return out;
    }
    if (const auto* b = std::get_if<bool>(&v)) return jsc::JSValueMakeBoolean(ctx, *b);
    if (const auto* n = std::get_if<int64_t>(&v))
        return jsc::JSValueMakeNumber(ctx, static_cast<double>(*n));
    if (const auto* d = std::get_if<double>(&v)) return jsc::JSValueMakeNumber(ctx, *d);
    return jsc::JSValueMakeUndefined(ctx);
}

// ---- The walk ---------------------------------------------------------------------------------

class ScriptMembers : public scripttest::ScriptTest {
protected:
    void SetUp() override {
        ScriptTest::SetUp();
        const std::u16string path =
            marvane::Utf8ToUtf16(std::string(VX_FIXTURES_DIR) + "/model/every_object.json");
        ASSERT_TRUE(report.LoadFromFile(path.c_str()));
        // `__live` keeps the walked script objects reachable from the global object, so the
        // garbage collector leaves them alone while the tests use them by index. `__out` is the
        // slot through which the scripts hand results back.
        h.Run(u"globalThis.__live = []; globalThis.__out = undefined;");
    }

    // Fetches the value itself, where Harness::Eval would give its string form. The result is not
    // protected: it lasts while the global property, or the stack, still refers to it.
    JSValueRef Global(const char* name) {
        JSStringRef key = jsc::JSStringCreateWithUTF8CString(name);
        JSValueRef v =
            jsc::JSObjectGetProperty(h.ctx(), jsc::JSContextGetGlobalObject(h.ctx()), key, nullptr);
        jsc::JSStringRelease(key);
        return v;
    }
    // The script text of the live object at `index`.
    static std::string Ref(size_t index) { return "__live[" + std::to_string(index) + "]"; }

    // The objects reached from the report and an export option of each kind through the members
    // that lead to further objects (the value objects through the utility's Create methods): by
    // class, the index among the live ones of the first of that class or a class derived from it.
    std::map<std::string, size_t> Walk() {
        // A breadth-first walk: the queue starts with the report, the export options and the
        // canvas context, and each new object appends what its links reach. Wrappers seen before
        // are dropped, which ends the cycles between parents and children.
        std::vector<JSValueRef> queue = {vexil::script::WrapEngineObject(h.ctx(), &report,
                                                                         vexil::script::kClsReport)};
        const vexil::PublicEnumInfo* types = memberprobe::PublicEnum("VXExportType");
        for (int i = 0; types && i < types->count; ++i) {
            // options_ owns the options beyond this function, because live_ keeps their raw
            // pointers and the tests read and write through them later.
            options_.emplace_back(vexil::CVXExportOption::Create(types->constants[i].value, &report));
            queue.push_back(vexil::script::WrapExportOption(h.ctx(), options_.back().get(),
                                                             vexil::script::kClsExportOption));
        }
        // The canvas context comes from a method with an argument, which the links leave out.
        queue.push_back(vexil::script::WrapValue(
            h.ctx(), report.GetGraphicsObject()->GetContext(nullptr), vexil::script::kClsH5Context2D));
        // The queue's storage is on the heap, where the collector does not look for references.
        // Without the protection a wrapper waiting in the queue could be collected before its
        // turn.
        for (JSValueRef v : queue) jsc::JSValueProtect(h.ctx(), v);
        std::map<std::string, size_t> first;
        // The key holds the class beside the pointer, so one address met under two script classes
        // is walked once as each of them.
        std::set<std::pair<void*, std::string>> seen;
        // Counted by index because the body appends to the queue, and a growing vector would
        // invalidate iterators. For the same reason `v` is a copy and not a reference.
        for (size_t at = 0; at < queue.size(); ++at) {
            JSValueRef v = queue[at];
            if (!jsc::JSValueIsObject(h.ctx(), v)) continue;
            void* engine = vexil::script::ScriptRuntime::EngineOf(const_cast<JSObjectRef>(v));
            h.Set("__new", v);
            // The tag text looks like "[object E2PDFOption]"; dropping the first 8 characters and
            // the last one leaves "E2PDFOption", the spelling the member table uses.
            const std::string cls = h.Eval("Object.prototype.toString.call(__new).slice(8, -1)");
            if (!engine || !seen.insert({engine, cls}).second) continue;
            // `__live` in the script and live_ here grow together, so one index names the same
            // object on both sides. A push to one without the other would pair later rows with the
            // wrong engine object.
            const size_t index = live_.size();
            h.Run(u"__live.push(__new);");
            live_.push_back(engine);
            for (const std::string& base : ClassChain(cls)) {
                // emplace leaves an existing entry alone, so the first object found stands for a
                // class. An object at index 7 with two bases enters 7 for its own class and for
                // each base that has no entry yet.
                first.emplace(base, index);
                for (const LinkRow& l : kLinks) {
                    if (base != l.cls) continue;
                    const std::string failure = h.Failure(
                        "globalThis.__out = ((o) => " + l.expression + ")(" + Ref(index) + ");");
                    EXPECT_EQ(failure, "") << cls << ": " << l.expression;
                    JSObjectRef reached = const_cast<JSObjectRef>(Global("__out"));
                    // After a failed expression `__out` may still hold the previous link's array,
                    // so it must not be read.
                    if (!failure.empty() || !jsc::JSValueIsObject(h.ctx(), reached)) continue;
                    const auto length = static_cast<unsigned>(std::stoul(h.Eval("__out.length")));
                    for (unsigned k = 0; k < length; ++k) {
                        JSValueRef item = JSObjectGetPropertyAtIndex(h.ctx(), reached, k, nullptr);
                        // The next link overwrites `__out`, which may have been the last thing to
                        // hold these items, so they are protected before they join the queue.
                        jsc::JSValueProtect(h.ctx(), item);
                        queue.push_back(item);
                    }
                }
            }
        }
        // Balances the protection exactly: every value in the queue got it once, either in the
        // loop over the starting objects or when it was appended.
        for (JSValueRef v : queue) jsc::JSValueUnprotect(h.ctx(), v);
        return first;
    }

    // Members are destroyed in reverse order: the options go first, then the harness, and the
    // report they were created from goes last.
    vexil::CVXReport report;
    Harness h;
    std::vector<void*> live_;  // the engine pointers of the objects in the script array __live
    std::vector<std::unique_ptr<vexil::CVXExportOption>> options_;
};

TEST_F(ScriptMembers, EveryPropertyReachesItsOwnEngineValue) {
    const memberprobe::WalkState state(report);
    const std::map<std::string, size_t> first = Walk();
    const memberprobe::Tally tally =
        memberprobe::CheckRows(kProperties, [&](const PropertyRow& row, memberprobe::Probe& p) {
            const auto found = first.find(row.cls);
            // False tells CheckRows that the walk found no object for this row's class, neither of
            // the class itself nor of a derived one.
            if (found == first.end()) return false;
            const std::string object = Ref(found->second);
            // live_ holds the private pointer as the script object carries it. The cast for the
            // row's class, which may be a base of the object's own, has to come before engineRead
            // and engineWrite use it.
            p.engine = memberprobe::RowNamed(kClasses, row.cls)->cast(live_[found->second]);
            p.engineRead = row.engineRead;
            p.engineWrite = row.engineWrite;
            const std::u16string read =
                marvane::Utf8ToUtf16("globalThis.__out = " + object + "." + row.name + ";");
            const std::u16string write =
                marvane::Utf8ToUtf16(object + "." + row.name + " = __value;");
            // The accessors are called after this lambda has returned, so the script texts and the
            // kind are captured by value. A property without read or write access leaves its
            // accessor unset.
            if (row.read)
                p.get = [this, read, kind = row.kind] {
                    h.Run(read);
                    return FromScript(h.ctx(), Global("__out"), kind);
                };
            if (row.write)
                p.set = [this, write](const Value& v) {
                    h.Set("__value", ToScript(h.ctx(), v));
                    h.Run(write);
                };
            return true;
        });
    // Rows without a live object are passed over, so a walk that reached almost nothing could
    // still end without a mismatch. The lower bound makes that case fail.
    EXPECT_GT(tally.checked, 400);
}

// The script slot of an event is a writable text property of the report or of an object the
// event is fired for: EVENTScript, or for an event named after a class of the object (its own or
// a base) the rest of the name + "Script" (SectionFormat: Section.FormatScript).
TEST_F(ScriptMembers, EachEventScriptRunsOnlyForItsOwnEvent) {
    auto option = std::unique_ptr<vexil::CVXExportOption>(vexil::CVXExportOption::Create(5, &report));
    const memberprobe::EventObjects objects = memberprobe::EventObjectsOf(report, option.get());
    ASSERT_TRUE(objects.recordset && objects.field && objects.box && objects.section && objects.group);
    // The position here is also the index in the script array `__candidates` and in `chains`, so
    // the three must be filled in the same order.
    const std::vector<vexil::CVXObject*> candidates = {&report, objects.recordset, objects.field,
                                                       objects.box, objects.section, objects.group};
    h.Run(u"globalThis.__candidates = []; globalThis.__events = '';");
    std::vector<std::vector<std::string>> chains;
    for (vexil::CVXObject* c : candidates) {
        h.Set("__new", vexil::script::WrapEngineObject(h.ctx(), c, vexil::script::kClsObject));
        h.Run(u"__candidates.push(__new);");
        chains.push_back(ClassChain(h.Eval("Object.prototype.toString.call(__new).slice(8, -1)")));
    }
    std::map<std::string, std::string> slotOf;  // event -> "candidate.slot"
    for (const EventRow& e : kEvents) {
        const std::string event = e.name;
        // A set, because a property listed for both a class and its base gives the same text twice
        // and still counts as one slot. Two different texts mean that the event's slot is
        // ambiguous.
        std::set<std::string> slots;
        for (size_t c = 0; c < candidates.size(); ++c)
            for (const std::string& cls : chains[c])
                for (const std::string& slot :
                     {event + "Script",
                      event.rfind(cls, 0) == 0 ? event.substr(cls.size()) + "Script" : ""}) {
                    // When the event's name does not begin with the class name the second
                    // candidate is "", which matches no property. For SectionFormat and the class
                    // Section, dropping 7 characters leaves "Format" and the slot FormatScript.
                    const PropertyRow* p = PropertyNamed(cls, slot);
                    if (p && p->kind == Kind::kText && p->write)
                        slots.insert("__candidates[" + std::to_string(c) + "]." + slot);
                }
        ASSERT_LE(slots.size(), 1u) << event << " has several script slots";
        if (slots.empty()) continue;
        slotOf[event] = *slots.begin();
        // Each slot gets a script that appends its event's name and a semicolon to `__events`. All
        // slots are filled before the first event is fired, so a script that runs for a foreign
        // event leaves its own name there.
        h.Run(marvane::Utf8ToUtf16(*slots.begin() + " = \"__events += '" + event + ";';\";"));
    }
    EXPECT_GE(slotOf.size(), 20u);
    for (const EventRow& e : kEvents) {
        h.Run(u"__events = '';");
        if (!e.fire(&report, objects)) {
            const memberprobe::Rule* rule = memberprobe::FindRule(std::string("event ") + e.name);
            EXPECT_TRUE(rule && rule->skip)
                << e.name << ": the report has no fire function for it (list it in the rules with "
                             "the reason)";
            continue;
        }
        // The comparison is exact: a script that ran twice would give its name twice, and a
        // foreign script would add another name. An event without a slot must leave the text
        // empty.
        EXPECT_EQ(h.Eval("__events"), slotOf.count(e.name) ? std::string(e.name) + ";" : "")
            << "fired " << e.name << (slotOf.count(e.name) ? ", its script is " + slotOf[e.name] : "");
    }
}

}  // namespace scriptmembers_test

#undef VXSCRIPT_CLASS
#undef VXSCRIPT_PROPERTY
#undef VXSCRIPT_LINK
#undef VXSCRIPT_ITEMS
#undef VXSCRIPT_AT
#undef VXSCRIPT_MAKE
#undef VXSCRIPT_EVENT
