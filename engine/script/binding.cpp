// The script binding frame: the 78 script classes with their parents, the choice of a handed-out
// object's class, wrapping engine objects in script objects, and the frame every member runs in
// (argument and result conversions, the checked reading of `this` and object arguments, and the
// fence that keeps C++ exceptions out of JavaScriptCore frames).
#include <cmath>
#include <cstring>
#include <limits>

#include "core/encodings.h"
#include "core/exceptions.h"
#include "core/report.h"
#include "core/strings.h"
#include "engine/model/report/exportoption.h"
#include "engine/script/jsengine.h"

namespace vexil::script {

namespace {

// Engine objects go out to scripts and come back under checks. On the way out, the wrap functions
// may narrow the requested class by type code or export type, and WrapPointer ties a runtime
// record to a new script object. On the way back, RunMember gives the member body a MemberCall,
// whose PointerOf checks the class and then whether the record still yields an engine pointer.
// Conversion and class errors travel as C++ exceptions to RunMember, which turns them into script
// exceptions. Other exceptions are kept in the runtime's pendingFailure, which makes later members
// refuse to run.
struct ClassInfo {
    const char* name;
    // kClsNone for a root class. Each parent stands above its children in the table, so a walk
    // from parent to parent ends.
    ScriptClassId parent;
    // Equal along a parent chain: a class has the same kind as its parent.
    EngineKind kind;
};

constexpr EngineKind kObj = EngineKind::kReportObject;
constexpr EngineKind kCol = EngineKind::kCollection;
constexpr EngineKind kExp = EngineKind::kExportOption;
constexpr EngineKind kVal = EngineKind::kValue;

// In registration order (the order of ScriptClassId).
const ClassInfo kClasses[kScriptClassCount] = {
    {"Font", kClsNone, kVal},
    {"Pen", kClsNone, kVal},
    {"Border", kClsNone, kVal},
    {"TextFormat", kClsNone, kVal},
    {"Picture", kClsNone, kVal},
    {"BigNum", kClsNone, kVal},
    {"BinaryObject", kClsNone, kVal},
    {"DateTime", kClsNone, kVal},
    {"Utility", kClsNone, kVal},
    {"Graphics", kClsNone, kVal},
    {"H5Context2D", kClsNone, kVal},
    {"H5TextMetrics", kClsNone, kVal},
    {"Object", kClsNone, kObj},
    {"Parameter", kClsObject, kObj},
    {"Section", kClsObject, kObj},
    {"CellBase", kClsObject, kObj},
    {"Control", kClsObject, kObj},
    {"TextBox", kClsControl, kObj},
    {"StaticBox", kClsTextBox, kObj},
    {"FieldBox", kClsTextBox, kObj},
    {"SummaryBox", kClsTextBox, kObj},
    {"SystemVarBox", kClsTextBox, kObj},
    {"MemoBox", kClsTextBox, kObj},
    {"CharGridBox", kClsControl, kObj},
    {"ShapeBox", kClsControl, kObj},
    {"PictureBox", kClsControl, kObj},
    {"SubReport", kClsControl, kObj},
    {"Line", kClsControl, kObj},
    {"Barcode", kClsControl, kObj},
    {"ChartAxis", kClsObject, kObj},
    {"ChartSeries", kClsObject, kObj},
    {"Chart", kClsControl, kObj},
    {"FreeGridCell", kClsCellBase, kObj},
    {"FreeGridColumn", kClsObject, kObj},
    {"FreeGridRow", kClsSection, kObj},
    {"FreeGrid", kClsControl, kObj},
    {"Field", kClsObject, kObj},
    {"Recordset", kClsObject, kObj},
    {"Column", kClsObject, kObj},
    {"ColumnCell", kClsCellBase, kObj},
    {"ColumnContentCell", kClsColumnCell, kObj},
    {"ColumnTitleCell", kClsColumnCell, kObj},
    {"ColumnSection", kClsSection, kObj},
    {"ColumnContent", kClsColumnSection, kObj},
    {"ColumnTitle", kClsColumnSection, kObj},
    {"GroupSection", kClsSection, kObj},
    {"GroupHeader", kClsGroupSection, kObj},
    {"GroupFooter", kClsGroupSection, kObj},
    {"Group", kClsObject, kObj},
    {"CrossTab", kClsObject, kObj},
    {"DetailGrid", kClsObject, kObj},
    {"ReportSection", kClsSection, kObj},
    {"PageHeader", kClsSection, kObj},
    {"PageFooter", kClsSection, kObj},
    {"ReportHeader", kClsReportSection, kObj},
    {"ReportFooter", kClsReportSection, kObj},
    {"Controls", kClsNone, kCol},
    {"Fields", kClsNone, kCol},
    {"ColumnContentCells", kClsNone, kCol},
    {"ColumnTitleCells", kClsNone, kCol},
    {"Columns", kClsNone, kCol},
    {"Groups", kClsNone, kCol},
    {"Parameters", kClsNone, kCol},
    {"ChartSeriess", kClsNone, kCol},
    {"ReportFooters", kClsNone, kCol},
    {"ReportHeaders", kClsNone, kCol},
    {"ExportOption", kClsNone, kExp},
    {"E2CellOption", kClsExportOption, kExp},
    {"E2XLSOption", kClsE2CellOption, kExp},
    {"E2HTMOption", kClsE2CellOption, kExp},
    {"E2TXTOption", kClsE2CellOption, kExp},
    {"E2CSVOption", kClsE2CellOption, kExp},
    {"E2RTFOption", kClsE2CellOption, kExp},
    {"E2PDFOption", kClsExportOption, kExp},
    {"E2IMGOption", kClsExportOption, kExp},
    {"Printer", kClsNone, kVal},
    {"ImageList", kClsNone, kVal},
    {"Report", kClsObject, kObj},
};

// Classes by object type code 1..49 (kClsNone where the code has no row).
ScriptClassId ClassOfTypeCode(uint32_t code) {
    // The position is the code: 13 gives kClsFieldBox and 45 gives kClsFreeGridCell. An entry
    // inserted or dropped in the middle shifts every code after it, so gaps must stay filled with
    // kClsNone.
    static const ScriptClassId kByCode[] = {
        kClsNone,         kClsReport,       kClsDetailGrid,   kClsColumn,        kClsGroup,
        kClsCrossTab,     kClsParameter,    kClsRecordset,    kClsField,         kClsNone,
        kClsStaticBox,    kClsShapeBox,     kClsSystemVarBox, kClsFieldBox,      kClsSummaryBox,
        kClsNone,         kClsPictureBox,   kClsMemoBox,      kClsSubReport,     kClsLine,
        kClsChart,        kClsBarcode,      kClsFreeGrid,     kClsCharGridBox,   kClsNone,
        kClsNone,         kClsNone,         kClsNone,         kClsNone,          kClsNone,
        kClsNone,         kClsPageHeader,   kClsReportHeader, kClsReportFooter,  kClsPageFooter,
        kClsColumnTitle,  kClsColumnContent, kClsGroupHeader, kClsGroupFooter,   kClsFreeGridRow,
        kClsNone,         kClsNone,         kClsColumnContentCell, kClsColumnTitleCell, kClsNone,
        kClsFreeGridCell, kClsNone,         kClsChartAxis,    kClsChartSeries,   kClsFreeGridColumn,
    };
    return code < std::size(kByCode) ? kByCode[code] : kClsNone;
}

// Appending a null char pointer to a std::string is undefined behaviour, so null becomes empty
// text.
const char* ArgNameOr(const char* name) {
    return name ? name : "";
}

}  // namespace

// An id outside the table gives an empty string, not null, so the message builders below can
// append the result unchecked.
const char* ScriptClassName(ScriptClassId cls) {
    return cls >= 0 && cls < kScriptClassCount ? kClasses[cls].name : "";
}

// An id outside the table reads like a root class, so a loop up the parents stops in both cases.
ScriptClassId ScriptClassParent(ScriptClassId cls) {
    return cls >= 0 && cls < kScriptClassCount ? kClasses[cls].parent : kClsNone;
}

// An id outside the table answers kValue, the same as a real value class; callers that must tell
// them apart have to check the id themselves.
EngineKind ScriptClassKind(ScriptClassId cls) {
    return cls >= 0 && cls < kScriptClassCount ? kClasses[cls].kind : EngineKind::kValue;
}

// Exact, case-sensitive match: "Font" is found, "font" gives kClsNone, as does a null name.
ScriptClassId ScriptClassByName(const char* name) {
    if (!name) return kClsNone;
    for (int32_t i = 0; i < kScriptClassCount; ++i)
        if (std::strcmp(kClasses[i].name, name) == 0) return static_cast<ScriptClassId>(i);
    return kClsNone;
}

// Narrows only the general classes; a specific request is kept as it is. Code 13 requested as
// kClsObject or kClsControl becomes kClsFieldBox, but requested as kClsSection it stays
// kClsSection, because 13 lies outside 31 to 39. A code without a class also leaves the request
// unchanged.
ScriptClassId ScriptClassFor(uint32_t typeCode, ScriptClassId requested) {
    const ScriptClassId byCode = ClassOfTypeCode(typeCode);
    if (byCode == kClsNone) return requested;
    switch (requested) {
        case kClsObject:
            return byCode;
        case kClsControl:
        case kClsTextBox:
            // 10 to 23 is the block of control codes in kByCode. Code 15 inside it has no class
            // and has already returned above.
            return typeCode >= 10 && typeCode <= 23 ? byCode : requested;
        case kClsSection:
        case kClsReportSection:
        case kClsGroupSection:
        case kClsColumnSection:
            // 31 to 39 runs from the page header to the free grid row, which counts as a section
            // here.
            return typeCode >= 31 && typeCode <= 39 ? byCode : requested;
        // kClsCellBase ends here too, so a cell requested by that class is not narrowed to its
        // column or free grid cell class.
        default:
            return requested;
    }
}

// Type 3 requested as kClsExportOption gives kClsE2HTMOption. A type outside 1 to 7, or a request
// for a concrete option class, returns the request unchanged.
ScriptClassId ScriptClassForExport(int32_t exportType, ScriptClassId requested) {
    static const ScriptClassId kByType[] = {kClsNone,        kClsE2XLSOption, kClsE2TXTOption,
                                            kClsE2HTMOption, kClsE2RTFOption, kClsE2PDFOption,
                                            kClsE2CSVOption, kClsE2IMGOption};
    if ((requested == kClsExportOption || requested == kClsE2CellOption) && exportType >= 1 &&
        exportType <= 7)
        return kByType[exportType];
    return requested;
}

// ---- Wrapping ---------------------------------------------------------------------------------

JSValueRef WrapPointer(JSContextRef ctx, void* value, ScriptClassId cls) {
    // A null engine pointer becomes script null, so members can return an optional object without
    // testing it first.
    if (!value || cls < 0 || cls >= kScriptClassCount) return JSValueMakeNull(ctx);
    ScriptRuntime* rt = CurrentScriptRuntime();
    JSObjectRef proto = rt ? rt->PrototypeOf(ctx, cls) : nullptr;
    if (!proto) return JSValueMakeNull(ctx);
    // The record must exist before the object, since JSObjectMake takes it as the object's private
    // data. If no object comes back, nothing would own the record, so it is removed by hand.
    WrapRecord* rec = rt->AddRecord(value);
    JSObjectRef object = JSObjectMake(ctx, ScriptRuntime::ClassRef(cls), rec);
    if (!object) {
        rt->RemoveRecord(rec);
        return JSValueMakeNull(ctx);
    }
    // Replaces the prototype the object got from its class with this context's prototype for
    // `cls`.
    JSObjectSetPrototype(ctx, object, proto);
    return object;
}

JSValueRef WrapEngineObject(JSContextRef ctx, CVXObject* object, ScriptClassId requested) {
    if (!object) return JSValueMakeNull(ctx);
    // The void pointer is made from a CVXObject*, so whoever reads it back must cast to CVXObject*
    // first and only then to a derived type; with another base the address could differ. The same
    // holds for CVXExportOption and CVXObjects below.
    return WrapPointer(ctx, static_cast<void*>(object),
                       ScriptClassFor(object->GetTypeCode(), requested));
}

JSValueRef WrapExportOption(JSContextRef ctx, CVXExportOption* option, ScriptClassId requested) {
    if (!option) return JSValueMakeNull(ctx);
    return WrapPointer(ctx, static_cast<void*>(option),
                       ScriptClassForExport(option->GetExportType(), requested));
}

// Collections carry no type code here, so the caller's class is used as given.
JSValueRef WrapCollection(JSContextRef ctx, CVXObjects* collection, ScriptClassId cls) {
    return WrapPointer(ctx, static_cast<void*>(collection), cls);
}

// Without a current runtime there are no records to reach and the call does nothing. A wrapper
// whose engine pointer reads null afterwards is reported by PointerOf as no longer valid.
void InvalidateWrappers(const void* engine) {
    if (ScriptRuntime* rt = CurrentScriptRuntime()) rt->InvalidateEngine(engine);
}

void InvalidateWrappersWithin(const void* begin, size_t size) {
    if (ScriptRuntime* rt = CurrentScriptRuntime()) rt->InvalidateEngineRange(begin, size);
}

// ---- MemberCall -------------------------------------------------------------------------------

JSValueRef MemberCall::Arg(size_t i) const {
    // A missing argument reads as undefined, as in script: Num then gives NaN, Int 0, Bool false
    // and Text "undefined".
    return i < argc_ ? argv_[i] : JSValueMakeUndefined(ctx);
}

double MemberCall::Num(size_t i) {
    JSValueRef exc = nullptr;
    // The conversion can run script code such as valueOf, which may throw. The thrown value is
    // carried out unchanged, so the script catches its own exception.
    const double d = JSValueToNumber(ctx, Arg(i), &exc);
    if (exc) throw ScriptConversionError{exc};
    return d;
}

int32_t MemberCall::Int(size_t i) {
    // ToInt32: modulo 2^32, NaN and infinities 0.
    const double d = Num(i);
    // NaN and infinities must leave here, because fmod of an infinity is NaN and casting that to
    // an integer is undefined.
    if (!std::isfinite(d)) return 0;
    const double m = std::fmod(std::trunc(d), 4294967296.0);
    // Negative remainders are lifted into 0 to 2^32 - 1 before the casts. -1 becomes 4294967295
    // and returns as -1; 4294967297 leaves remainder 1; 3000000000 returns as -1294967296.
    const uint32_t u = static_cast<uint32_t>(static_cast<int64_t>(m < 0 ? m + 4294967296.0 : m));
    return static_cast<int32_t>(u);
}

// Clamps where Int wraps: values beyond the range, infinities included, give the nearest limit,
// and NaN gives 0.
int64_t MemberCall::Int64(size_t i) {
    const double d = Num(i);
    if (std::isnan(d)) return 0;
    // As a double this literal rounds up to 2^63, the first value that no longer fits, so >= is
    // needed to keep the cast below defined.
    if (d >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
    if (d <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(d);
}

bool MemberCall::Bool(size_t i) {
    // Script truthiness, which cannot throw: the text "0" is true, the empty text false.
    return JSValueToBoolean(ctx, Arg(i));
}

std::u16string MemberCall::Text(size_t i) {
    JSValueRef exc = nullptr;
    JSStringRef s = JSValueToStringCopy(ctx, Arg(i), &exc);
    // A null string means the conversion threw. The exception value must not be null, so undefined
    // fills in if none was given.
    if (!s) throw ScriptConversionError{exc ? exc : JSValueMakeUndefined(ctx)};
    std::u16string text = FromJSString(s);
    JSStringRelease(s);
    return text;
}

// Tests without converting: 5.0 passes, while the text "5", 2.5, NaN and 2147483648 do not.
bool MemberCall::IsScriptInteger(size_t i) const {
    JSValueRef v = Arg(i);
    if (!JSValueIsNumber(ctx, v)) return false;
    const double d = JSValueToNumber(ctx, v, nullptr);
    return std::isfinite(d) && d == std::trunc(d) && d >= -2147483648.0 && d <= 2147483647.0;
}

// Serves the error texts, so it must not raise a script error of its own: exceptions from the
// property read and the conversion are dropped, and an unreadable name becomes "?".
std::string MemberCall::MemberName() const {
    JSStringRef nameKey = MakeJSString("name");
    JSValueRef v = JSObjectGetProperty(ctx, function_, nameKey, nullptr);
    JSStringRelease(nameKey);
    JSStringRef s = v ? JSValueToStringCopy(ctx, v, nullptr) : nullptr;
    std::string name = s ? marvane::Utf16ToUtf8(FromJSString(s)) : std::string("?");
    if (s) JSStringRelease(s);
    return name;
}

// Never returns. A null argName means the value was `this`; argNo counts from 1 and is used only
// for arguments.
void MemberCall::ThrowNotOfClass(ScriptClassId cls, const char* argName, size_t argNo) {
    const std::string where = std::string(ScriptClassName(cls)) + "." + MemberName() + ": ";
    if (!argName)
        throw ScriptTypeError{where + "'this' is not a " + ScriptClassName(cls) + " object."};
    throw ScriptTypeError{where + "argument " + std::to_string(argNo) + " (" + argName +
                          ") is not a " + ScriptClassName(cls) + " object."};
}

void* MemberCall::PointerOf(JSValueRef value, ScriptClassId cls, const char* argName,
                            size_t argNo) {
    // The class test comes first because EngineOf reads the object's private data as a record,
    // which only holds for objects of these classes.
    if (!value || !JSValueIsObjectOfClass(ctx, value, ScriptRuntime::ClassRef(cls)))
        ThrowNotOfClass(cls, argName, argNo);
    // In JavaScriptCore an object is also a value and differs only in constness, so the cast is
    // valid once the class test has passed.
    void* p = ScriptRuntime::EngineOf(const_cast<JSObjectRef>(value));
    if (!p) {
        const std::string where = std::string(ScriptClassName(cls)) + "." + MemberName() + ": ";
        throw ScriptTypeError{where + (argName ? "argument " + std::to_string(argNo) + " (" +
                                                     ArgNameOr(argName) + ") is a "
                                               : std::string("this ")) +
                              ScriptClassName(cls) +
                              " object that is no longer valid (it was freed, or the report "
                              "run it belongs to has ended)."};
    }
    return p;
}

void* MemberCall::ThisPointer(ScriptClassId cls) {
    return PointerOf(self_, cls, nullptr, 0);
}

void* MemberCall::ArgPointer(size_t i, ScriptClassId cls, const char* argName) {
    // A null name is replaced by empty text, since PointerOf would otherwise word the error as
    // being about `this`.
    return PointerOf(Arg(i), cls, argName ? argName : "", i + 1);
}

bool MemberCall::IsUntrusted() const {
    ScriptRuntime* rt = CurrentScriptRuntime();
    return rt && rt->IsUntrustedContext(ctx);
}

JSValueRef MemberCall::Result(const std::u16string& v) const {
    JSStringRef s = MakeJSString(v);
    JSValueRef r = JSValueMakeString(ctx, s);
    // The script value keeps its own hold on the string, so the reference created here is
    // released.
    JSStringRelease(s);
    return r;
}

// ---- The member fence -------------------------------------------------------------------------

namespace {

// A null ctor gives a plain Error. If building the error fails, the exception raised by that is
// returned, and failing that the message text, so the caller has a value to throw.
JSValueRef MakeErrorValue(JSContextRef ctx, JSObjectRef ctor, const std::string& message) {
    JSStringRef s = JSStringCreateWithUTF8CString(message.c_str());
    JSValueRef arg = JSValueMakeString(ctx, s);
    JSStringRelease(s);
    JSValueRef exc = nullptr;
    JSObjectRef err = ctor ? JSObjectCallAsConstructor(ctx, ctor, 1, &arg, &exc)
                           : JSObjectMakeError(ctx, 1, &arg, &exc);
    return err ? static_cast<JSValueRef>(err) : (exc ? exc : arg);
}

}  // namespace

JSValueRef RunMember(JSContextRef ctx, JSObjectRef function, JSObjectRef self, size_t argc,
                     const JSValueRef argv[], JSValueRef* exception, MemberBody body) noexcept {
    ScriptRuntime* rt = CurrentScriptRuntime();
    try {
        // A script can catch the error thrown for an engine failure and carry on, so each later
        // member is refused as well while pendingFailure is set.
        if (!rt || rt->pendingFailure) {
            // An engine failure ends the evaluation: nothing more runs until it is reported.
            *exception = MakeErrorValue(ctx, nullptr,
                                        "The report engine failed inside a script member; the "
                                        "script evaluation ends.");
            return JSValueMakeUndefined(ctx);
        }
        MemberCall call(ctx, function, self, argc, argv);
        return body(call);
    } catch (const ScriptConversionError& e) {
        *exception = e.value;
    } catch (const ScriptTypeError& e) {
        // RunMember is noexcept, so an exception escaping while the TypeError is built would
        // terminate the process; script null is thrown instead.
        try {
            *exception = MakeErrorValue(ctx, rt->TypeErrorOf(ctx), e.message);
        } catch (...) {
            *exception = JSValueMakeNull(ctx);
        }
    } catch (...) {
        // Keeps the original exception for the engine side; the script sees only a general error.
        rt->pendingFailure = std::current_exception();
        *exception = MakeErrorValue(ctx, nullptr,
                                    "The report engine failed inside a script member; the "
                                    "script evaluation ends.");
    }
    // Reached only after a handler has set *exception; JavaScriptCore then ignores the returned
    // value.
    return JSValueMakeUndefined(ctx);
}

// False means the access may go ahead. On true the caller must skip it: the refusal has been
// raised inside RunGuardedVoid under the name `task`, and the member body goes on from here.
bool RefuseUntrustedAccess(MemberCall& c, const char* task) {
    if (!c.IsUntrusted()) return false;
    marvane::RunGuardedVoid(task, [] {
        throw marvane::CvxException(
            "Access to files and web addresses is not allowed for scripts of a report from an "
            "untrusted source.");
    });
    return true;
}

}  // namespace vexil::script
