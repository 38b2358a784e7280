// The generated C functions against the engine objects behind their handles, walked from the
// member table (tests/server/apimembers.inc, generated with the functions): every property of a
// simple type of every built object is set and read through its functions on a live object and
// compared with the engine object's own value, and every event slot gets a handler of its own
// that must run exactly when its own event is fired.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#define VXAPI_HEADERS
#include "server/apimembers.inc"
#undef VXAPI_HEADERS
#include "engine/model/values/values.h"
#include "support/memberprobe.h"
#include "vexil/vxsrvlib.h"

namespace apimembers_test {

using memberprobe::Found;
using memberprobe::Kind;
using memberprobe::Value;

// ---- The C functions' values ------------------------------------------------------------------

Value FromApi(const VXChar* v, Kind) {
    // A null pointer must not reach the string constructor, so it becomes a default-constructed
    // Value instead.
    return v ? Value(std::u16string(v)) : Value();
}
// A boolean comes back as exactly 0 or 1; anything else shows as a number.
Value FromApi(int32_t v, Kind k) {
    // With Kind::kBool, 1 becomes true, but 2 stays the number 2 and so does not pass for true.
    if (k == Kind::kBool && (v == 0 || v == 1)) return v == 1;
    return int64_t{v};
}
// Widening to int64_t keeps the unsigned value: 0xFFFFFFFF comes out as 4294967295, not as -1.
Value FromApi(uint32_t v, Kind) {
    return int64_t{v};
}
Value FromApi(int64_t v, Kind) {
    return v;
}
Value FromApi(double v, Kind) {
    return v;
}

// The reverse of FromApi: P is the setter's own parameter type, and a Value that holds an
// alternative P cannot take turns into null or 0 rather than throwing.
template <class P>
P ToApi(const Value& v) {
    if constexpr (std::is_same_v<P, const VXChar*>) {
        const auto* text = std::get_if<std::u16string>(&v);
        // The pointer borrows the text inside v, so it is good only while v lives; CallSet uses it
        // within one call.
        return text ? text->c_str() : nullptr;
    } else if constexpr (std::is_floating_point_v<P>) {
        const auto* d = std::get_if<double>(&v);
        return d ? *d : 0;
    } else {
        // The variant keeps bool apart from int64_t, so the integer branch has to look for both.
        if (const auto* b = std::get_if<bool>(&v)) return *b ? 1 : 0;
        const auto* n = std::get_if<int64_t>(&v);
        // A number wider than P is cut to P's width here, so a value meant to survive a round trip
        // must fit the parameter type.
        return n ? static_cast<P>(*n) : 0;
    }
}

// R and H are deduced from the function pointer: R picks the FromApi overload, and H is the handle
// type that the untyped pointer is cast back to.
template <class R, class H>
Value CallGet(R (*get)(H), void* handle, Kind kind) {
    return FromApi(get(static_cast<H>(handle)), kind);
}
template <class H, class P>
void CallSet(void (*set)(H, P), void* handle, const Value& v) {
    set(static_cast<H>(handle), ToApi<P>(v));
}
// A method NAME...At called with 1 for each of its int parameters.
template <class R, class H, class... I>
R CallAt(R (*at)(H, I...), void* handle) {
    // The pack expands to one argument for each parameter after the handle: two int parameters
    // give at(handle, 1, 1), none gives at(handle).
    return at(static_cast<H>(handle), I{1}...);
}

// ---- The rows ---------------------------------------------------------------------------------

struct ClassRow {
    const char* name;
    void* (*cast)(const Found&);  // the object as this class's engine class (its handle), or null
};
// One property of one class. Either get or set is null when the property goes one way; read and
// write are filled in for every row and reach the engine object without the C function.
struct PropertyRow {
    const char* cls;
    const char* name;
    Kind kind;
    const char* enumName;
    Value (*get)(void* handle, Kind kind);
    void (*set)(void* handle, const Value& value);
    memberprobe::EngineRead read;
    memberprobe::EngineWrite write;
};
// A member that leads to one further object (a property of an object type, a method ...At, a
// method Create...).
struct LinkRow {
    const char* cls;
    const char* name;
    // Takes the handle that ClassRow::cast gave for the class named in cls; a handle of another
    // class would be cast wrongly.
    Found (*follow)(void* handle);
};
struct ItemsRow {
    const char* cls;
    std::vector<Found> (*items)(void* handle);
};

// Expands to two initializers, the read and write fields that end a PropertyRow. The unary plus
// turns each captureless lambda into a plain function pointer. Both cast o straight to the engine
// class, so o must come from the cast of the same class's row.
#define VXAPI_ENGINE(C, N)                                                                       \
    +[](void* o, Kind k, Value& out) {                                                          \
        return MEMBERPROBE_READ(N)(static_cast<vexil::CVX##C*>(o), k, out);                     \
    },                                                                                           \
        +[](void* o, const Value& v) {                                                           \
            return MEMBERPROBE_WRITE(N)(static_cast<vexil::CVX##C*>(o), v);                     \
        }
#define VXAPI_GETTER(C, N) +[](void* h, Kind k) { return CallGet(&VX##C##Get##N, h, k); }
// The function name is pasted together: C as Report and N as Title give VXReportSetTitle.
#define VXAPI_SETTER(C, N) +[](void* h, const Value& v) { CallSet(&VX##C##Set##N, h, v); }

#define VXAPI_CLASS(C) {#C, +[](const Found& f) -> void* {                                      \
    return memberprobe::CastFound<vexil::CVX##C>(f, #C); }},
// The member table is included once for each array below. Before each include, the macros that
// make that array's rows have a body and the others expand to nothing, so a new kind of entry
// needs an empty definition for every other include.
#define VXAPI_GETSET(C, N, K, E)
#define VXAPI_GET(C, N, K, E)
#define VXAPI_SET(C, N, K, E)
#define VXAPI_LINK(C, P, T)
#define VXAPI_ITEMS(C, T)
#define VXAPI_AT(C, M, T, N)
#define VXAPI_MAKE(C, M, T)
#define VXAPI_EVENT(E, K)
const ClassRow kClasses[] = {
#include "server/apimembers.inc"
};
#undef VXAPI_CLASS
// Emptied after its own array, since the later includes meet the same class entries again.
#define VXAPI_CLASS(C)

#undef VXAPI_GETSET
#undef VXAPI_GET
#undef VXAPI_SET
// The initializers follow the field order of PropertyRow; a change to the struct has to be made in
// all three of these macros.
#define VXAPI_GETSET(C, N, K, E) \
    {#C, #N, Kind::K, E, VXAPI_GETTER(C, N), VXAPI_SETTER(C, N), VXAPI_ENGINE(C, N)},
#define VXAPI_GET(C, N, K, E) {#C, #N, Kind::K, E, VXAPI_GETTER(C, N), nullptr, VXAPI_ENGINE(C, N)},
#define VXAPI_SET(C, N, K, E) {#C, #N, Kind::K, E, nullptr, VXAPI_SETTER(C, N), VXAPI_ENGINE(C, N)},
const PropertyRow kProperties[] = {
#include "server/apimembers.inc"
};
#undef VXAPI_GETSET
#undef VXAPI_GET
#undef VXAPI_SET
#define VXAPI_GETSET(C, N, K, E)
#define VXAPI_GET(C, N, K, E)
#define VXAPI_SET(C, N, K, E)

#undef VXAPI_LINK
#undef VXAPI_AT
#undef VXAPI_MAKE
// The C function's handle is reinterpreted as the engine object's address, which works because a
// handle is that same pointer under another type.
#define VXAPI_LINK(C, P, T) {#C, #P, +[](void* h) {                                             \
    return memberprobe::FoundOf(                                                                 \
        reinterpret_cast<vexil::CVX##T*>(VX##C##Get##P(static_cast<VX##C##Handle>(h))), #T); }},
#define VXAPI_AT(C, M, T, N) {#C, #M, +[](void* h) {                                               \
    return memberprobe::FoundOf(reinterpret_cast<vexil::CVX##T*>(CallAt(&VX##C##M, h)), #T); }},
// Following such a link runs the Create method on the live object, so the walk itself acts on the
// report.
#define VXAPI_MAKE(C, M, T) {#C, #M, +[](void* h) {                                             \
    return memberprobe::FoundOf(                                                                 \
        reinterpret_cast<vexil::CVX##T*>(VX##C##M(static_cast<VX##C##Handle>(h))), #T); }},
// C++ allows no array without elements, hence the first row; its null follow makes Walk pass over
// it.
const LinkRow kLinks[] = {
    {"", "", nullptr},  // the table may have no link
#include "server/apimembers.inc"
};
#undef VXAPI_LINK
#undef VXAPI_AT
#undef VXAPI_MAKE
#define VXAPI_LINK(C, P, T)
#define VXAPI_AT(C, M, T, N)
#define VXAPI_MAKE(C, M, T)

#undef VXAPI_ITEMS
// Items count from 1, so a collection of 3 is read with ItemAt 1, 2 and 3, and an empty one gives
// an empty vector.
#define VXAPI_ITEMS(C, T) {#C, +[](void* h) {                                                   \
    std::vector<Found> out;                                                                      \
    auto* c = static_cast<VX##C##Handle>(h);                                                     \
    for (int32_t i = 1; i <= VX##C##GetCount(c); ++i)                                            \
        out.push_back(memberprobe::FoundOf(reinterpret_cast<vexil::CVX##T*>(VX##C##ItemAt(c, i)), \
                                           #T));                                                 \
    return out; }},
const ItemsRow kItems[] = {
    {"", nullptr},  // the table may have no collection
#include "server/apimembers.inc"
};
#undef VXAPI_ITEMS
#define VXAPI_ITEMS(C, T)

// ---- Events -----------------------------------------------------------------------------------

std::vector<std::string>& Journal() {
    // One journal is shared by handler objects and handler functions alike, so a test has to clear
    // it before each event it fires.
    static std::vector<std::string> journal;
    return journal;
}

// A handler object of an event kind's class that writes its event's name into the journal.
template <class Base, class Invoke>
class RecorderOf;
// The specialization takes the signature of Invoke apart, so the override gets exactly the
// parameters of its base whatever the event kind. It matches a non-const Invoke that returns void.
template <class Base, class... A>
class RecorderOf<Base, void (Base::*)(A...)> : public Base {
public:
    explicit RecorderOf(const char* event) : event_(event) {}
    void Invoke(A...) override { Journal().push_back(event_); }

private:
    // The pointer is kept without copying the text, so it must outlive the handler; the event
    // macro passes a string literal.
    const char* event_;
};
template <class Base>
using Recorder = RecorderOf<Base, decltype(&Base::Invoke)>;

struct EventRow {
    const char* name;
    void (*attachObject)(VXReportHandle report);
    void (*attachFunction)(VXReportHandle report);
    // Returns false when the event could not be fired, which the test accepts only with a rule
    // that skips it.
    bool (*fire)(vexil::CVXReport* report, const memberprobe::EventObjects& objects);
};
#undef VXAPI_EVENT
// The handler function must convert to a plain function pointer, so it captures nothing and takes
// the event name from the literal #E. Its auto... parameters fit the signature of any event after
// the report handle.
#define VXAPI_EVENT(E, K) {#E,                                                                   \
    +[](VXReportHandle r) { VXAttachEvent##E(r, new Recorder<Cvx##K##EventInfo>(#E)); },          \
    +[](VXReportHandle r) {                                                                      \
        VXAttachEvent##E##2(r, [](VXReportHandle, auto...) { Journal().push_back(#E); }); },     \
    +[](vexil::CVXReport* r, const memberprobe::EventObjects& e) {                               \
        return MEMBERPROBE_FIRE(E)(r, e); }},
const EventRow kEvents[] = {
#include "server/apimembers.inc"
};

// ---- The walk ---------------------------------------------------------------------------------

class ApiMembers : public testing::Test {
protected:
    void SetUp() override {
        report_ = VXReportCreate();
        ASSERT_NE(report_, nullptr);
        const std::u16string path =
            marvane::Utf8ToUtf16(std::string(VX_FIXTURES_DIR) + "/model/every_object.json");
        ASSERT_EQ(VXReportLoadFromFile(report_, path.c_str()), 1);
    }
    void TearDown() override { VXReportRelease(report_); }
    vexil::CVXReport* Engine() { return reinterpret_cast<vexil::CVXReport*>(report_); }

    // The objects reached from the report, an export option of each kind and a binary object
    // with bytes, through the members that lead to further objects; the first of each class.
    std::map<std::string, Found> Walk() {
        // The queue drives a breadth-first walk: each object taken from it can append the objects
        // its links and collections lead to.
        std::vector<Found> queue = {memberprobe::FoundOf(Engine(), "Report")};
        const vexil::PublicEnumInfo* types = memberprobe::PublicEnum("VXExportType");
        for (int i = 0; types && i < types->count; ++i) {
            // options_ owns these objects because the map that Walk returns still refers to them
            // after the walk is over.
            options_.emplace_back(
                vexil::CVXExportOption::Create(types->constants[i].value, Engine()));
            queue.push_back(memberprobe::FoundOf(options_.back().get(), "ExportOption"));
        }
        vexil::CVXBinaryObject* bytes = vexil::CVXBinaryObject::Create(Engine());
        bytes->LoadFromMemory("every", 5);
        queue.push_back(memberprobe::FoundOf(bytes, "BinaryObject"));
        // The canvas context comes from a method with an argument, which the links leave out.
        queue.push_back(
            memberprobe::FoundOf(Engine()->GetGraphicsObject()->GetContext(nullptr), "H5Context2D"));

        std::map<std::string, Found> first;
        // The class name is part of the key because one address can be reached under several
        // classes. Skipping pairs already seen also ends the walk where objects lead back to each
        // other.
        std::set<std::pair<const void*, std::string>> seen;
        for (size_t at = 0; at < queue.size(); ++at) {
            // A copy, not a reference: the push_back calls below can move the queue's storage
            // while f is still in use. The loop counts by index for the same reason.
            const Found f = queue[at];
            if (!f.Key() || !seen.insert({f.Key(), f.valueClass}).second) continue;
            // The search goes on after a match, since one object can pass the cast of more than
            // one class; each match is recorded and has its own links followed.
            for (const ClassRow& c : kClasses) {
                void* handle = c.cast(f);
                if (!handle) continue;
                // emplace leaves an existing entry alone, which is what keeps the first object
                // found for a class.
                first.emplace(c.name, f);
                for (const LinkRow& l : kLinks)
                    if (l.follow && std::string_view(l.cls) == c.name)
                        queue.push_back(l.follow(handle));
                for (const ItemsRow& i : kItems)
                    if (i.items && std::string_view(i.cls) == c.name)
                        for (const Found& item : i.items(handle)) queue.push_back(item);
            }
        }
        return first;
    }

    VXReportHandle report_ = nullptr;
    std::vector<std::unique_ptr<vexil::CVXExportOption>> options_;
};

TEST_F(ApiMembers, EveryPropertyReachesItsOwnEngineValue) {
    const memberprobe::WalkState state(*Engine());
    const std::map<std::string, Found> live = Walk();
    const memberprobe::Tally tally =
        memberprobe::CheckRows(kProperties, [&](const PropertyRow& row, memberprobe::Probe& p) {
            const auto found = live.find(row.cls);
            // No object of this class was reached, so there is nothing to probe for the row.
            if (found == live.end()) return false;
            // Neither the row nor the handle can be null here: Walk stores names from kClasses,
            // and only after this same cast succeeded on the object.
            void* handle = memberprobe::RowNamed(kClasses, row.cls)->cast(found->second);
            p.engine = handle;
            p.engineRead = row.read;
            p.engineWrite = row.write;
            // A one-way property leaves the other accessor of the probe unset. Holding row by
            // reference is fine because the rows are static arrays.
            if (row.get) p.get = [&row, handle] { return row.get(handle, row.kind); };
            if (row.set) p.set = [&row, handle](const Value& v) { row.set(handle, v); };
            return true;
        });
    // A floor under the number of checks, so that a walk which reached few objects cannot pass by
    // checking almost nothing.
    EXPECT_GT(tally.checked, 100);
}

TEST_F(ApiMembers, EachEventSlotRunsItsOwnHandlerOnlyForItsOwnEvent) {
    auto option = std::unique_ptr<vexil::CVXExportOption>(vexil::CVXExportOption::Create(5, Engine()));
    const memberprobe::EventObjects objects = memberprobe::EventObjectsOf(*Engine(), option.get());
    ASSERT_TRUE(objects.recordset && objects.field && objects.box && objects.section && objects.group);
    // The second pass attaches functions on the report that already has the handler objects. A
    // handler object that still ran would put its name in the journal a second time and fail the
    // comparison.
    for (const bool functions : {false, true}) {
        SCOPED_TRACE(functions ? "C functions" : "handler objects");
        // Every slot is filled before the first event fires; otherwise a handler sitting in the
        // wrong slot could go unnoticed.
        for (const EventRow& e : kEvents) (functions ? e.attachFunction : e.attachObject)(report_);
        for (const EventRow& e : kEvents) {
            // Drops what earlier events wrote, so the journal holds just the calls caused by the
            // next fire.
            Journal().clear();
            const memberprobe::Rule* rule =
                memberprobe::FindRule(std::string("event ") + e.name);
            if (!e.fire(Engine(), objects)) {
                EXPECT_TRUE(rule && rule->skip)
                    << e.name << ": the report has no fire function for it (list it in the rules "
                                 "with the reason)";
                continue;
            }
            // Comparing the whole journal catches a handler that did not run, one that ran twice,
            // and one that belongs to another event.
            EXPECT_EQ(Journal(), std::vector<std::string>{e.name}) << "fired " << e.name;
        }
    }
}

}  // namespace apimembers_test

#undef VXAPI_ENGINE
#undef VXAPI_GETTER
#undef VXAPI_SETTER
#undef VXAPI_CLASS
#undef VXAPI_GETSET
#undef VXAPI_GET
#undef VXAPI_SET
#undef VXAPI_LINK
#undef VXAPI_ITEMS
#undef VXAPI_AT
#undef VXAPI_MAKE
#undef VXAPI_EVENT
