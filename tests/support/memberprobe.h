// What the tests that walk the member table share: the check of one property of a simple type
// on a live object against the engine object's own value, the engine's value read by the
// member's name, the live objects kept by their engine root, and the firing of each report event
// with objects of a loaded report.
//
// The engine's value of a member NAME is, independently of the member's binding, the field NAME,
// else the getter GetNAME(), else the method NAME(); a member whose binding legitimately reaches
// something else is listed in the rules below with the reason.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "core/encodings.h"
#include "core/exceptions.h"
#include "core/fonts.h"
#include "core/lang.h"
#include "engine/data/field.h"
#include "engine/data/recordset.h"
#include "engine/model/controls/controltypes.h"
#include "engine/model/grid/detailgrid.h"
#include "engine/model/report/exportoption.h"
#include "engine/model/grid/groups.h"
#include "engine/model/report/object.h"
#include "engine/model/report/parameter.h"
#include "engine/model/printer/printdefaults.h"
#include "engine/model/printer/printer.h"
#include "engine/model/report/report.h"
#include "engine/model/controls/section.h"
#include "platform/printing.h"
#include "vexil/enums.h"

namespace memberprobe {

enum class Kind { kText, kBool, kInt, kInt64, kCurrency, kDouble, kColour, kEnum };

// A value of a simple member: a text, a boolean, a whole number (int, int64, currency, colour,
// enumeration) or a double; monostate for a value that is none of these (a null text, an engine
// field of another type).
using Value = std::variant<std::monostate, std::u16string, bool, int64_t, double>;

inline std::string Show(const Value& v) {
    if (std::holds_alternative<std::u16string>(v))
        return "\"" + marvane::Utf16ToUtf8(std::get<std::u16string>(v)) + "\"";
    if (std::holds_alternative<bool>(v)) return std::get<bool>(v) ? "true" : "false";
    if (std::holds_alternative<int64_t>(v)) return std::to_string(std::get<int64_t>(v));
    if (std::holds_alternative<double>(v)) {
        char buffer[40];
        std::snprintf(buffer, sizeof buffer, "%.17g", std::get<double>(v));
        return buffer;
    }
    return "(no value)";
}

inline bool Same(const Value& a, const Value& b) {
    if (a.index() != b.index()) return false;
    if (std::holds_alternative<double>(a)) {
        const double x = std::get<double>(a), y = std::get<double>(b);
        return x == y || std::fabs(x - y) <= 1e-9 * std::max(std::fabs(x), std::fabs(y));
    }
    return a == b;
}

// An engine value as a member of the kind: monostate when the engine's type does not fit it.
template <class V>
Value FromEngine(const V& v, Kind k) {
    using T = std::remove_cvref_t<V>;
    if (k == Kind::kText) {
        if constexpr (std::is_pointer_v<T>) {
            if constexpr (std::is_convertible_v<T, const char16_t*>)
                return v ? Value(std::u16string(v)) : Value();
            else
                return {};
        } else if constexpr (std::is_convertible_v<const T&, std::u16string_view>) {
            return std::u16string(std::u16string_view(v));
        } else {
            return {};
        }
    }
    if (k == Kind::kBool) {
        if constexpr (std::is_same_v<T, bool>)
            return v;
        else
            return {};
    }
    if (k == Kind::kDouble) {
        if constexpr (std::is_floating_point_v<T>)
            return static_cast<double>(v);
        else
            return {};
    }
    if constexpr (std::is_enum_v<T> || (std::is_integral_v<T> && !std::is_same_v<T, bool>))
        return static_cast<int64_t>(v);
    else
        return {};
}

// A text format's value as the value it reads as.
template <class T>
Value FromEngine(const vexil::TextFormatValue<T>& v, Kind k) {
    return FromEngine(static_cast<T>(v), k);
}

// Stores the value into an engine field; false when the field's type does not take it.
template <class F>
bool ToEngine(F& field, const Value& v) {
    if constexpr (std::is_same_v<F, std::u16string>) {
        if (!std::holds_alternative<std::u16string>(v)) return false;
        field = std::get<std::u16string>(v);
        return true;
    } else if constexpr (std::is_same_v<F, bool>) {
        if (!std::holds_alternative<bool>(v)) return false;
        field = std::get<bool>(v);
        return true;
    } else if constexpr (std::is_floating_point_v<F>) {
        if (!std::holds_alternative<double>(v)) return false;
        field = static_cast<F>(std::get<double>(v));
        return true;
    } else if constexpr (std::is_enum_v<F> || std::is_integral_v<F>) {
        if (!std::holds_alternative<int64_t>(v)) return false;
        field = static_cast<F>(std::get<int64_t>(v));
        return true;
    } else {
        return false;
    }
}

// How the engine's value of a member was reached.
enum class Reach { kNone, kField, kGetter, kMethod };

using EngineRead = Reach (*)(void* object, Kind kind, Value& out);
using EngineWrite = bool (*)(void* object, const Value& value);

}  // namespace memberprobe

// A generic lambda (object pointer of the member's engine class, kind, out) -> Reach that reads
// the engine's value of member Name: the field, else GetName(), else Name().
#define MEMBERPROBE_READ(Name)                                                                   \
    [](auto* o, ::memberprobe::Kind k, ::memberprobe::Value& out) -> ::memberprobe::Reach {      \
        if constexpr (requires { o->Name; }) {                                                   \
            out = ::memberprobe::FromEngine(o->Name, k);                                         \
            return ::memberprobe::Reach::kField;                                                 \
        } else if constexpr (requires { o->Get##Name(); }) {                                     \
            out = ::memberprobe::FromEngine(o->Get##Name(), k);                                  \
            return ::memberprobe::Reach::kGetter;                                                \
        } else if constexpr (requires { o->Name(); }) {                                          \
            out = ::memberprobe::FromEngine(o->Name(), k);                                       \
            return ::memberprobe::Reach::kMethod;                                                \
        } else {                                                                                 \
            return ::memberprobe::Reach::kNone;                                                  \
        }                                                                                        \
    }
// A generic lambda (object pointer, value) -> bool that stores the value into the field Name;
// false when there is no such field to store into.
#define MEMBERPROBE_WRITE(Name)                                                                  \
    [](auto* o, const ::memberprobe::Value& v) -> bool {                                         \
        if constexpr (requires { o->Name = o->Name; })                                           \
            return ::memberprobe::ToEngine(o->Name, v);                                          \
        else                                                                                     \
            return false;                                                                        \
    }

namespace memberprobe {

// ---- Members whose engine value is not the one named after them ------------------------------

struct Rule {
    const char* member;  // "Class.Member", or "event NAME"
    const char* reason;
    // The engine's value where the binding legitimately reaches another one (the object is of
    // the member's engine class); null: the one named after the member.
    Value (*engine)(void* object, Kind kind) = nullptr;
    // The value read back after `written` was set over `before`, where the object changes or
    // refuses it; null: `written`.
    Value (*readBack)(const Value& written, const Value& before) = nullptr;
    // The value to set where the chosen one is outside what the member takes; null: chosen.
    Value (*value)() = nullptr;
    // True: the member is left out of the walk (the reason says why).
    bool skip = false;
};

template <class T>
T* As(void* object) {
    return static_cast<T*>(object);
}

inline Value KeepsBefore(const Value&, const Value& before) {
    return before;
}

template <bool vexil::CVXNormalSection::*Flag>
Value GrowthFlag(void* o, Kind k) {
    const auto* normal = dynamic_cast<const vexil::CVXNormalSection*>(As<vexil::CVXSection>(o));
    return FromEngine(normal && normal->*Flag, k);
}

inline const std::vector<Rule>& Rules() {
    static const std::vector<Rule> rules = {
        {"Report.AlternateFonts", "the report's font pool keeps the list",
         [](void* o, Kind k) {
             return FromEngine(As<vexil::CVXReport>(o)->GetFontPool().GetFaceNames(), k);
         }},
        {"Report.DataLoaded", "the report's name for whether its data was fetched",
         [](void* o, Kind k) { return FromEngine(As<vexil::CVXReport>(o)->DataFetched, k); }},
        {"Report.Language",
         "the process-wide language of the texts: Simplified Chinese (2052) and English (1033)"
         " have language files; any other language falls back to English",
         [](void*, Kind k) { return FromEngine(marvane::GetUiLangId(), k); },
         [](const Value& written, const Value&) {
             return Value(int64_t{written == Value(int64_t{2052}) ? 2052 : 1033});
         }},
        {"Report.Running", "a run is in progress while the run counter is above 0",
         [](void* o, Kind k) { return FromEngine(As<vexil::CVXReport>(o)->RunCounter > 0, k); }},
        // The walk's field is a text field of a recordset that appends a record.
        {"Field.AsCurrency", "a text field reads no currency: it holds the amount's text",
         nullptr, [](const Value&, const Value&) { return Value(int64_t{0}); }},
        {"Field.DBFieldName", "an empty database name follows the field's name",
         [](void* o, Kind k) { return FromEngine(As<vexil::CVXField>(o)->GetDataName(), k); }},
        {"Field.DisplayText",
         "the text set is the answer of a display-text handler; a read outside one builds the "
         "text from the value",
         [](void* o, Kind k) { return FromEngine(As<vexil::CVXField>(o)->GetDisplayText(), k); },
         KeepsBefore},
        {"Field.FieldType", "a field keeps its type while its recordset holds records", nullptr,
         KeepsBefore},
        {"Field.Value", "the same as the field's AsString",
         [](void* o, Kind k) { return FromEngine(As<vexil::CVXField>(o)->GetAsString(), k); }},
        {"Recordset.Editable", "a recordset keeps it while it holds records", nullptr, KeepsBefore},
        {"CellBase.DisplayText", "the same as a field's display text", nullptr, KeepsBefore},
        {"TextBox.DisplayText", "the same as a field's display text", nullptr, KeepsBefore},
        {"Printer.PaperKind", "one value with the paper size",
         [](void* o, Kind k) { return FromEngine(As<vexil::CVXPrinter>(o)->GetPaperSize(), k); }},
        {"Printer.PaperName",
         "the printer takes only the names its print backend knows; the walk runs without printers",
         nullptr, KeepsBefore},
        {"Printer.PrinterName", "the same as the paper name", nullptr, KeepsBefore},
        {"Utility.ShrinkFontMinWidthRatio", "a ratio between 0.5 and 1; others are clamped",
         nullptr, nullptr, [] { return Value(0.75); }},
        {"Object.ViewName", "the object's name; an unnamed object gives its type word",
         [](void* o, Kind k) { return FromEngine(As<vexil::CVXObject>(o)->GetName(), k); }},
        {"Parameter.Value", "the same as the parameter's AsString",
         [](void* o, Kind k) { return FromEngine(As<vexil::CVXParameter>(o)->GetAsString(), k); }},
        {"Section.CanGrow", "only sections that hold controls keep the flag; a column band gives false",
         GrowthFlag<&vexil::CVXNormalSection::CanGrow>},
        {"Section.CanShrink", "the same as CanGrow", GrowthFlag<&vexil::CVXNormalSection::CanShrink>},
        {"Border.LeftWidth", "computed from the side's pen, inner line and shadow", nullptr, nullptr,
         nullptr, true},
        {"Border.TopWidth", "the same as LeftWidth", nullptr, nullptr, nullptr, true},
        {"Border.RightWidth", "the same as LeftWidth", nullptr, nullptr, nullptr, true},
        {"Border.BottomWidth", "the same as LeftWidth", nullptr, nullptr, nullptr, true},
        {"BigNum.AsString", "the text of a number", nullptr, nullptr,
         [] { return Value(std::u16string(u"12.5")); }},
        {"H5Context2D.*",
         "the canvas context keeps nothing: texts read empty, numbers 0, imageSmoothingEnabled "
         "true, and writes change nothing",
         [](void*, Kind k) {
             return k == Kind::kText   ? Value(std::u16string())
                    : k == Kind::kBool ? Value(true)
                                       : Value(0.0);
         },
         KeepsBefore},
        {"H5TextMetrics.*", "no member hands a text metrics object out", nullptr, nullptr, nullptr,
         true},
        {"event RuntimeError", "no part of the engine raises it", nullptr, nullptr, nullptr, true},
    };
    return rules;
}

inline const Rule* FindRule(const std::string& member) {
    for (const Rule& r : Rules())
        if (member == r.member) return &r;
    // A rule for every member of a class: "Class.*".
    const std::string cls = member.substr(0, member.find('.') + 1);
    for (const Rule& r : Rules())
        if (cls + "*" == r.member) return &r;
    return nullptr;
}

// ---- Values -----------------------------------------------------------------------------------

// The public enumeration of that name, or null.
inline const vexil::PublicEnumInfo* PublicEnum(std::string_view name) {
    for (int i = 0; i < vexil::kPublicEnumCount; ++i)
        if (name == vexil::GetPublicEnums()[i].name) return &vexil::GetPublicEnums()[i];
    return nullptr;
}

// A value of the kind that differs from `before`: a text naming the member, the next constant
// of an enumeration, the other boolean, a number moved by an amount of the member's own (`salt`,
// its place in the table) so that members of one object get different values.
inline Value Distinct(Kind kind, const char* enumName, const Value& before,
                      const std::string& member, int salt) {
    const int64_t whole = std::holds_alternative<int64_t>(before) ? std::get<int64_t>(before) : 0;
    switch (kind) {
        case Kind::kText:
            return marvane::Utf8ToUtf16(member + " \xE2\x9C\x93");
        case Kind::kBool:
            return !(std::holds_alternative<bool>(before) && std::get<bool>(before));
        case Kind::kDouble:
            // Quarters: exact in binary and on the hundredths some sizes keep.
            return (std::holds_alternative<double>(before) ? std::get<double>(before) : 0) +
                   0.25 * (1 + salt % 8);
        case Kind::kColour:
            return (whole & 0xFFFFFF) ^ ((0x0A0B0C + int64_t{salt} * 0x010101) & 0xFFFFFF);
        case Kind::kInt64:
        case Kind::kCurrency:
            return whole + 100003 + salt;
        case Kind::kInt:
            return whole + 1 + salt % 5;
        case Kind::kEnum:
            break;
    }
    const vexil::PublicEnumInfo* info = PublicEnum(enumName);
    if (!info || info->count == 0) return {};
    for (int i = 0; i < info->count; ++i)
        if (info->constants[i].value == whole)
            return int64_t{info->constants[(i + 1) % info->count].value};
    return int64_t{info->constants[0].value};
}

// ---- The check of one member ------------------------------------------------------------------

// One property of a simple type on a live object: its surface accessors (empty when the member
// has none) and the engine object as the member's engine class.
struct Probe {
    std::string member;  // "Class.Member"
    Kind kind = Kind::kText;
    const char* enumName = "";
    std::function<Value()> get;
    std::function<void(const Value&)> set;
    void* engine = nullptr;
    EngineRead engineRead = nullptr;
    EngineWrite engineWrite = nullptr;
};

struct Outcome {
    std::vector<std::string> failures;
    bool asFound = false;  // a read-only member whose engine value could not be set: compared as found
    bool skipped = false;
};

// Sets a value that differs from the current one, reads it back through the surface and from
// the engine object, then sets the value it had and reads both again (a wrong field read or
// written shows in one of the two rounds whatever that field holds). A read-only member gets
// its values stored into the engine object directly; a write-only one is judged by the engine.
inline Outcome CheckMember(const Probe& p, int salt) {
    Outcome out;
    const Rule* rule = FindRule(p.member);
    if (rule && rule->skip) {
        out.skipped = true;
        return out;
    }
    const auto fail = [&](const std::string& what) { out.failures.push_back(p.member + ": " + what); };
    const auto engine = [&]() -> Value {
        if (rule && rule->engine) return rule->engine(p.engine, p.kind);
        Value v;
        if (p.engineRead(p.engine, p.kind, v) == Reach::kNone)
            fail("the engine class has no field, getter or method named after it (list it in the "
                 "rules with the reason)");
        return v;
    };
    const auto chosen = [&](const Value& before) {
        return rule && rule->value ? rule->value()
                                   : Distinct(p.kind, p.enumName, before, p.member, salt);
    };
    const auto expected = [&](const Value& written, const Value& before) {
        return rule && rule->readBack ? rule->readBack(written, before) : written;
    };
    if (p.get && p.set) {
        const Value before = p.get();
        const Value engineBefore = engine();
        if (!out.failures.empty()) return out;
        if (!Same(before, engineBefore))
            fail("reads " + Show(before) + ", the engine has " + Show(engineBefore));
        const Value value = chosen(before);
        Value state = before;
        for (const Value& v : {value, before}) {
            p.set(v);
            const Value want = expected(v, state);
            const Value read = p.get(), held = engine();
            if (!Same(read, want))
                fail("set " + Show(v) + ", reads back " + Show(read) + " (expected " + Show(want) + ")");
            if (!Same(held, want))
                fail("set " + Show(v) + ", the engine has " + Show(held) + " (expected " + Show(want) + ")");
            state = held;
        }
        return out;
    }
    if (p.get) {
        const Value saved = engine();
        if (!out.failures.empty()) return out;
        const Value value = chosen(saved);
        if ((rule && rule->engine) || !p.engineWrite(p.engine, value)) {
            out.asFound = true;
            const Value read = p.get();
            if (!Same(read, saved)) fail("reads " + Show(read) + ", the engine has " + Show(saved));
            return out;
        }
        Value read = p.get();
        if (!Same(read, value)) fail("the engine holds " + Show(value) + ", reads " + Show(read));
        p.engineWrite(p.engine, saved);
        read = p.get();
        if (!Same(read, saved)) fail("the engine holds " + Show(saved) + ", reads " + Show(read));
        return out;
    }
    if (p.set) {
        const Value before = engine();
        if (!out.failures.empty()) return out;
        const Value value = chosen(before);
        Value state = before;
        for (const Value& v : {value, before}) {
            p.set(v);
            const Value want = expected(v, state), held = engine();
            if (!Same(held, want))
                fail("set " + Show(v) + ", the engine has " + Show(held) + " (expected " + Show(want) + ")");
            state = held;
        }
    }
    return out;
}

// The members checked by a walk.
struct Tally {
    int checked = 0;
    int asFound = 0;
    int skipped = 0;
};

// Checks one member and reports its failures (an engine failure that escapes the surface too)
// into the running test.
inline void CheckAndReport(const Probe& p, int salt, Tally& tally) {
    try {
        const Outcome out = CheckMember(p, salt);
        for (const std::string& failure : out.failures) ADD_FAILURE() << failure;
        tally.asFound += out.asFound;
        tally.skipped += out.skipped;
    } catch (const marvane::CmvException& e) {
        ADD_FAILURE() << p.member << ": " << marvane::Utf16ToUtf8(e.message());
    }
    ++tally.checked;
}

// Checks every property row (with `cls`, `name`, `kind`, `enumName`) on the live object that
// `prepare(row, probe)` sets up the probe for; `prepare` gives false when no object of the row's
// class was reached. A row's place in the table is its salt.
template <class Row, size_t N, class Prepare>
Tally CheckRows(const Row (&rows)[N], Prepare prepare) {
    Tally tally;
    for (size_t i = 0; i < N; ++i) {
        Probe probe;
        probe.member = std::string(rows[i].cls) + "." + rows[i].name;
        probe.kind = rows[i].kind;
        probe.enumName = rows[i].enumName;
        if (!prepare(rows[i], probe)) {
            if (const Rule* rule = FindRule(probe.member); rule && rule->skip) {
                ++tally.skipped;  // a class the walk cannot reach, by rule
                continue;
            }
            ADD_FAILURE() << probe.member << ": no live " << rows[i].cls
                          << " was reached from the report";
            continue;
        }
        CheckAndReport(probe, static_cast<int>(i), tally);
    }
    std::printf("%d properties checked, %d read-only ones compared as found, %d left out by rule\n",
                tally.checked, tally.asFound, tally.skipped);
    return tally;
}

// The row of a table whose `name` is `name`, or null.
template <class Row, size_t N>
const Row* RowNamed(const Row (&rows)[N], const std::string& name) {
    for (const Row& r : rows)
        if (name == r.name) return &r;
    return nullptr;
}

// ---- The state the walk runs in ---------------------------------------------------------------

// While it lives: the report's detail grid's recordset appends a record (its fields take values)
// and the process has no printer (printer and paper names do not depend on the machine); the
// print backend is then the default one again.
class WalkState {
public:
    explicit WalkState(vexil::CVXReport& report) {
        vexil::platform::SetPrintBackend(vexil::platform::CreateNoPrinterBackend());
        vexil::CvxDefaultPrinterInfo::Forget();
        vexil::CVXDetailGrid* grid = report.GetDetailGrid();
        if (grid && grid->GetRecordset()) {
            recordset_ = grid->GetRecordset();
            recordset_->OpenStore(true);
            recordset_->Append();
        }
    }
    ~WalkState() {
        if (recordset_) recordset_->Cancel();
        vexil::platform::SetPrintBackend(vexil::platform::CreateCupsPrintBackend());
        vexil::CvxDefaultPrinterInfo::Forget();
    }
    WalkState(const WalkState&) = delete;
    WalkState& operator=(const WalkState&) = delete;

private:
    vexil::CVXRecordset* recordset_ = nullptr;
};

// ---- Live objects by their engine root --------------------------------------------------------

// An engine object found by a walk: its address as the root class of its kind (report objects,
// collections, export options), or for a value object the address and the class it was found as.
struct Found {
    vexil::CVXObject* object = nullptr;
    vexil::CVXObjects* collection = nullptr;
    vexil::CVXExportOption* option = nullptr;
    void* value = nullptr;
    std::string valueClass;

    const void* Key() const {
        return object ? static_cast<const void*>(object)
                      : collection ? static_cast<const void*>(collection)
                                   : option ? static_cast<const void*>(option) : value;
    }
};

// The found object behind a pointer of its engine class T (null gives an empty Found).
template <class T>
Found FoundOf(T* p, const char* cls) {
    Found f;
    if (!p) return f;
    if constexpr (std::is_base_of_v<vexil::CVXObject, T>) {
        f.object = p;
    } else if constexpr (std::is_base_of_v<vexil::CVXObjects, T>) {
        f.collection = p;
    } else if constexpr (std::is_base_of_v<vexil::CVXExportOption, T>) {
        f.option = p;
    } else {
        f.value = p;
        f.valueClass = cls;
    }
    return f;
}

// The found object as engine class T (of class `cls`), or null when it is none.
template <class T>
T* CastFound(const Found& f, const char* cls) {
    if constexpr (std::is_base_of_v<vexil::CVXObject, T>) {
        return f.object ? dynamic_cast<T*>(f.object) : nullptr;
    } else if constexpr (std::is_base_of_v<vexil::CVXObjects, T>) {
        return f.collection ? dynamic_cast<T*>(f.collection) : nullptr;
    } else if constexpr (std::is_base_of_v<vexil::CVXExportOption, T>) {
        return f.option ? dynamic_cast<T*>(f.option) : nullptr;
    } else {
        return f.value && f.valueClass == cls ? static_cast<T*>(f.value) : nullptr;
    }
}

// ---- Events -----------------------------------------------------------------------------------

// The objects the report's events are fired with: the detail grid's recordset and its first
// field, the first text box of the first report header, the page header, the grid's first group,
// an export option.
struct EventObjects {
    vexil::CVXRecordset* recordset = nullptr;
    vexil::CVXField* field = nullptr;
    vexil::CVXTextBox* box = nullptr;
    vexil::CVXSection* section = nullptr;
    vexil::CVXGroup* group = nullptr;
    vexil::CVXExportOption* option = nullptr;
};

inline EventObjects EventObjectsOf(vexil::CVXReport& report, vexil::CVXExportOption* option) {
    EventObjects e;
    vexil::CVXDetailGrid* grid = report.GetDetailGrid();
    if (grid) {
        e.recordset = grid->GetRecordset();
        if (e.recordset && e.recordset->GetFields().GetCount() > 0)
            e.field = e.recordset->GetFields().Item(1);
        if (grid->Groups.GetCount() > 0) e.group = grid->Groups.Item(1);
    }
    if (report.GetReportHeaders().GetCount() > 0) {
        vexil::CVXControls& controls = report.GetReportHeaders().GetAt(0)->Controls;
        for (int32_t i = 1; i <= controls.GetCount() && !e.box; ++i)
            e.box = controls.Item(i)->AsTextBox();
    }
    e.section = report.GetPageHeader();
    e.option = option;
    return e;
}

template <class P>
std::remove_cvref_t<P> EventArgument(const EventObjects& e) {
    if constexpr (std::is_same_v<std::remove_cvref_t<P>, vexil::VXRect>)
        return vexil::VXRect{0, 0, 2560, 2560};  // the drawing area of a custom drawing
    else if constexpr (std::is_same_v<P, vexil::CVXRecordset*>) return e.recordset;
    else if constexpr (std::is_same_v<P, vexil::CVXField*>) return e.field;
    else if constexpr (std::is_same_v<P, vexil::CVXTextBox*>) return e.box;
    else if constexpr (std::is_same_v<P, vexil::CVXControl*>) return e.box;
    else if constexpr (std::is_same_v<P, vexil::CVXSection*>) return e.section;
    else if constexpr (std::is_same_v<P, vexil::CVXGroup*>) return e.group;
    else if constexpr (std::is_same_v<P, vexil::CVXExportOption*>) return e.option;
    else if constexpr (std::is_pointer_v<P> && std::is_class_v<std::remove_pointer_t<P>>)
        return nullptr;  // the drawing surface, a chart
    else if constexpr (std::is_same_v<P, const char16_t*>) return u"Customer";
    else if constexpr (std::is_same_v<P, bool>) return true;  // the receiver is told
    else return P{1};                                          // a page number
}

template <class... P>
void FireWith(vexil::CVXReport* report, void (vexil::CVXReport::*fire)(P...),
              const EventObjects& e) {
    (report->*fire)(EventArgument<P>(e)...);
}

}  // namespace memberprobe

// A generic lambda (report, event objects) -> bool that fires the report's event Name through
// its fire function with the event objects; false when the report has no fire function for it.
#define MEMBERPROBE_FIRE(Name)                                                                   \
    [](auto* report, const ::memberprobe::EventObjects& e) -> bool {                             \
        using R = std::remove_pointer_t<decltype(report)>;                                       \
        if constexpr (requires { &R::Fire##Name; }) {                                            \
            ::memberprobe::FireWith(report, &R::Fire##Name, e);                                  \
            return true;                                                                         \
        } else {                                                                                 \
            return false;                                                                        \
        }                                                                                        \
    }
