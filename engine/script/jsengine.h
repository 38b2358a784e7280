// Inside the script host (JavaScriptCore stays behind this header): the per-thread script
// runtimes, the evaluation of script texts and handlers, the script classes with their wrappers
// around engine objects, and the frame every script member runs in.
//
// Failure rules:
// - Evaluations throw CvxException with the script's error text (an Error's text, a line feed
//   and its stack; a thrown value's string), or rethrow the engine exception that a member met.
// - A member never lets a C++ exception cross a JavaScriptCore frame. A script type mismatch
//   (`this` or an object argument of another class, a freed object) raises a script TypeError
//   naming class, member and argument. An engine exception is kept in the runtime and a marker
//   thrown into the script; the evaluation then ends with that exception even if the script
//   caught the marker, and every further member call fails at once.
#pragma once

#include <JavaScriptCore/JavaScript.h>

#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>

#include "engine/model/report/interimservices.h"
#include "engine/model/report/modelops.h"
#include "engine/model/report/object.h"
#include "platform/ondemand.h"

namespace vexil {
class CVXColumn;
class CVXColumnTitleCells;
class CVXControl;
class CVXControls;
class CVXDetailGrid;
class CVXRecordset;
class CVXFreeGrid;
class CVXSection;
template <class T>
class TextFormatValue;
}

namespace vexil::script {

// JavaScriptCore is not linked: the script module (a library of our own beside the engine's,
// which links it) is opened when a report first runs a script, and the library's functions the
// script host calls are the pointers below, named as the functions (see platform/ondemand.h).
#define VX_JSC_ENTRIES(X)                                                                          \
    X(JSClassCreate) X(JSContextGetGlobalContext) X(JSContextGetGlobalObject)                      \
    X(JSContextGroupCreate) X(JSContextGroupRelease) X(JSEvaluateScript) X(JSGarbageCollect)       \
    X(JSGlobalContextCreateInGroup) X(JSGlobalContextRelease) X(JSObjectCallAsConstructor)         \
    X(JSObjectCallAsFunction) X(JSObjectDeleteProperty) X(JSObjectGetPrivate)                      \
    X(JSObjectGetProperty) X(JSObjectIsFunction) X(JSObjectMake) X(JSObjectMakeError)              \
    X(JSObjectMakeFunctionWithCallback) X(JSObjectSetProperty) X(JSObjectSetPrototype)             \
    X(JSStringCreateWithCharacters) X(JSStringCreateWithUTF8CString) X(JSStringGetCharactersPtr)   \
    X(JSStringGetLength) X(JSStringRelease) X(JSValueIsInstanceOfConstructor) X(JSValueIsNull)     \
    X(JSValueIsNumber) X(JSValueIsObject) X(JSValueIsObjectOfClass) X(JSValueIsUndefined)          \
    X(JSValueMakeBoolean) X(JSValueMakeNull) X(JSValueMakeNumber) X(JSValueMakeString)             \
    X(JSValueMakeUndefined) X(JSValueProtect) X(JSValueToBoolean) X(JSValueToNumber)               \
    X(JSValueToStringCopy) X(JSValueUnprotect)
VX_JSC_ENTRIES(VX_DECLARE_SHARED_LIBRARY_ENTRY)

// Opens the script module and resolves the entries above on the first call; false (the failure
// said once, naming the module and the reason) when it cannot be loaded. Never throws.
bool LoadScriptEngine();
// Why the script module could not be loaded (empty while it could).
const std::string& ScriptEngineFailure();
// The handle of the loaded script module (null before), for entries outside the public headers.
void* ScriptEngineHandle();

// The script classes, in registration order (parents before children).
enum ScriptClassId : int32_t {
    kClsNone = -1,
    kClsFont,
    kClsPen,
    kClsBorder,
    kClsTextFormat,
    kClsPicture,
    kClsBigNum,
    kClsBinaryObject,
    kClsDateTime,
    kClsUtility,
    kClsGraphics,
    kClsH5Context2D,
    kClsH5TextMetrics,
    kClsObject,
    kClsParameter,
    kClsSection,
    kClsCellBase,
    kClsControl,
    kClsTextBox,
    kClsStaticBox,
    kClsFieldBox,
    kClsSummaryBox,
    kClsSystemVarBox,
    kClsMemoBox,
    kClsCharGridBox,
    kClsShapeBox,
    kClsPictureBox,
    kClsSubReport,
    kClsLine,
    kClsBarcode,
    kClsChartAxis,
    kClsChartSeries,
    kClsChart,
    kClsFreeGridCell,
    kClsFreeGridColumn,
    kClsFreeGridRow,
    kClsFreeGrid,
    kClsField,
    kClsRecordset,
    kClsColumn,
    kClsColumnCell,
    kClsColumnContentCell,
    kClsColumnTitleCell,
    kClsColumnSection,
    kClsColumnContent,
    kClsColumnTitle,
    kClsGroupSection,
    kClsGroupHeader,
    kClsGroupFooter,
    kClsGroup,
    kClsCrossTab,
    kClsDetailGrid,
    kClsReportSection,
    kClsPageHeader,
    kClsPageFooter,
    kClsReportHeader,
    kClsReportFooter,
    kClsControls,
    kClsFields,
    kClsColumnContentCells,
    kClsColumnTitleCells,
    kClsColumns,
    kClsGroups,
    kClsParameters,
    kClsChartSeriess,
    kClsReportFooters,
    kClsReportHeaders,
    kClsExportOption,
    kClsE2CellOption,
    kClsE2XLSOption,
    kClsE2HTMOption,
    kClsE2TXTOption,
    kClsE2CSVOption,
    kClsE2RTFOption,
    kClsE2PDFOption,
    kClsE2IMGOption,
    kClsPrinter,
    kClsImageList,
    kClsReport,
    kScriptClassCount
};

// What a script object's private pointer points at.
enum class EngineKind {
    kReportObject,  // a CVXObject
    kCollection,    // a CVXObjects
    kExportOption,  // a CVXExportOption
    kValue,         // the value class's own engine type
};

const char* ScriptClassName(ScriptClassId cls);
ScriptClassId ScriptClassParent(ScriptClassId cls);
EngineKind ScriptClassKind(ScriptClassId cls);
// kClsNone for an unknown name.
ScriptClassId ScriptClassByName(const char* name);
// The class a handed-out engine object gets (object type code, resp. export type, and the class
// the member asks for).
ScriptClassId ScriptClassFor(uint32_t typeCode, ScriptClassId requested);
ScriptClassId ScriptClassForExport(int32_t exportType, ScriptClassId requested);

// ---- Runtimes ---------------------------------------------------------------------------------

struct WrapRecord;
struct WrapRegistry;
class ScriptRuntimeUse;
struct ThreadRuntimeOwner;

// Why the watch stopped an evaluation.
enum class ScriptStop { kNone, kTimeLimit, kRunBudget, kMemory };
ScriptRuntimeUse GetThreadScriptRuntime();

// One per thread that runs scripts: a context group with the trusted global context and, on
// first need, the global context of the untrusted-source profile. Used only by its thread, and
// freed on that thread when it ends (or with its last use, when a report made there outlives
// it); the main thread's runtime is left to the process.
class ScriptRuntime {
public:
    ScriptRuntime(const ScriptRuntime&) = delete;
    ScriptRuntime& operator=(const ScriptRuntime&) = delete;
    ~ScriptRuntime();

    uint64_t GetThreadToken() const { return threadToken_; }
    // The global context of the profile, made with its classes on first need.
    JSGlobalContextRef GetContext(bool untrusted);
    bool IsUntrustedContext(JSContextRef ctx) const;
    // The prototype of a class in the context of `ctx`.
    JSObjectRef PrototypeOf(JSContextRef ctx, ScriptClassId cls) const;
    // The TypeError constructor of the context of `ctx`.
    JSObjectRef TypeErrorOf(JSContextRef ctx) const;

    // Wrappers: records of the script objects handed out, so that freed engine objects and the
    // objects of a released report host can be cut off their scripts.
    WrapRecord* AddRecord(void* engine);
    void RemoveRecord(WrapRecord* record);
    void InvalidateEngine(const void* engine);
    // Every script object over the engine object's storage or a member inside it.
    void InvalidateEngineRange(const void* begin, size_t size);
    void InvalidateHost(const void* host);
    // The report host whose handler runs now (its wrappers are released with it), and the name
    // of the event script that handler belongs to.
    const void* currentHost = nullptr;
    const char16_t* currentScript = nullptr;

    // An engine exception met by a member during the running evaluation.
    std::exception_ptr pendingFailure;
    // ---- The watch over the outermost evaluation. JavaScriptCore's time-limit callback runs
    // every short interval while a script runs; it stops the evaluation when it has run longer
    // than the time limit or than the run's script time left, or when the process has grown by
    // more than the memory limit of its profile since the evaluation began.
    // Set by the callback when it stopped the running evaluation (kept after the evaluation
    // ended, until the next one starts).
    ScriptStop stopped = ScriptStop::kNone;
    // The run's script time left for the next outermost evaluation, in seconds (0: no budget);
    // the report's script host sets it before it calls.
    double runSecondsLeft = 0;
    // Nesting of the evaluations running now, and the seconds the last outermost one ran.
    int32_t evaluationDepth = 0;
    double lastEvaluationSeconds = 0;
    // Of the outermost evaluation: its start (steady clock, seconds), the process's resident
    // bytes then, and its limits (0: none).
    double watchStart = 0;
    int64_t watchResident = 0;
    double watchCallLimit = 0;
    double watchRunLimit = 0;
    int64_t watchMemoryLimit = 0;
    // The watch is installed on the group.
    bool watchInstalled = false;

    JSContextGroupRef GroupRef() const { return group_; }
    int32_t UseCount() const { return useCount_; }
    // The engine pointer of a script object made by WrapPointer; null for any other object
    // and for one cut off its engine object.
    static void* EngineOf(JSObjectRef object);
    static JSClassRef ClassRef(ScriptClassId cls);

private:
    friend class ScriptRuntimeUse;
    friend struct ThreadRuntimeOwner;
    friend ScriptRuntimeUse GetThreadScriptRuntime();
    explicit ScriptRuntime(uint64_t threadToken);
    struct ContextData;
    void MakeContext(ContextData& data);
    const ContextData* DataOf(JSContextRef ctx) const;

    uint64_t threadToken_;
    int32_t useCount_ = 0;
    // The thread has ended: the last use frees the runtime.
    bool threadEnded_ = false;
    JSContextGroupRef group_ = nullptr;
    struct ContextData {
        JSGlobalContextRef context = nullptr;
        JSObjectRef prototypes[kScriptClassCount] = {};
        JSObjectRef typeError = nullptr;
    };
    ContextData trusted_;
    ContextData untrusted_;
    std::shared_ptr<WrapRegistry> registry_;
};

// A use of the calling thread's runtime: the runtime cannot be freed while a use exists.
class ScriptRuntimeUse {
public:
    ScriptRuntimeUse() = default;
    explicit ScriptRuntimeUse(ScriptRuntime* runtime) : runtime_(runtime) {}
    ScriptRuntimeUse(ScriptRuntimeUse&& other) noexcept : runtime_(other.runtime_) {
        other.runtime_ = nullptr;
    }
    ScriptRuntimeUse& operator=(ScriptRuntimeUse&& other) noexcept;
    ~ScriptRuntimeUse();
    ScriptRuntime* get() const { return runtime_; }
    ScriptRuntime* operator->() const { return runtime_; }
    ScriptRuntime& operator*() const { return *runtime_; }

private:
    ScriptRuntime* runtime_ = nullptr;
};

// The calling thread's runtime, made when missing (throws CvxException when it cannot be made);
// its use count is raised under the table lock.
ScriptRuntimeUse GetThreadScriptRuntime();
// The runtime whose evaluation runs on this thread now (null outside evaluations).
ScriptRuntime* CurrentScriptRuntime();
// Makes a runtime the current one for a scope (the host wraps its objects in it).
class CurrentRuntimeScope {
public:
    explicit CurrentRuntimeScope(ScriptRuntime* runtime);
    ~CurrentRuntimeScope();
    CurrentRuntimeScope(const CurrentRuntimeScope&) = delete;
    CurrentRuntimeScope& operator=(const CurrentRuntimeScope&) = delete;

private:
    ScriptRuntime* saved_;
};

// Evaluates a global script text in the context. `label` names the script in a time-limit
// failure. Throws as the header says; ScriptRuntime::stopped tells why the watch stopped one.
void EvalScriptText(ScriptRuntime& runtime, JSGlobalContextRef context, std::u16string_view text,
                    std::u16string_view label);
// Calls a script function with one argument, the same way.
void CallScriptFunction(ScriptRuntime& runtime, JSGlobalContextRef context, JSObjectRef function,
                        JSValueRef argument, std::u16string_view label);
// The text of a script exception value: its string form, and for an Error a line feed and its
// stack.
std::u16string ScriptExceptionText(JSContextRef ctx, JSValueRef exception);

// ---- Texts ------------------------------------------------------------------------------------

JSStringRef MakeJSString(std::u16string_view text);
JSStringRef MakeJSString(const char* ascii);
std::u16string FromJSString(JSStringRef s);

// ---- Wrapping ---------------------------------------------------------------------------------

// A new script object over a report object in the class ScriptClassFor chooses; null for a null
// object or when none can be made.
JSValueRef WrapEngineObject(JSContextRef ctx, CVXObject* object, ScriptClassId requested);
JSValueRef WrapExportOption(JSContextRef ctx, CVXExportOption* option, ScriptClassId requested);
JSValueRef WrapCollection(JSContextRef ctx, CVXObjects* collection, ScriptClassId cls);
// A value object (font, pen, big number ...) in its own class.
JSValueRef WrapPointer(JSContextRef ctx, void* value, ScriptClassId cls);
template <class T>
JSValueRef WrapValue(JSContextRef ctx, T* value, ScriptClassId cls) {
    return WrapPointer(ctx, static_cast<void*>(value), cls);
}
// Cuts every script object of the running runtime off the engine object (before it is freed).
void InvalidateWrappers(const void* engine);
// The same for the engine object at `begin` and every value held inside its `size` bytes (a
// group's header and footer, their fonts and control collections).
void InvalidateWrappersWithin(const void* begin, size_t size);

// ---- Members ----------------------------------------------------------------------------------

// A script type mismatch: becomes a TypeError of the script.
struct ScriptTypeError {
    std::string message;
};
// A script exception raised while converting an argument: passed on to the script.
struct ScriptConversionError {
    JSValueRef value;
};

template <class T>
T* CastPrivate(void* p) {
    if constexpr (std::is_base_of_v<CVXObject, T>) {
        return dynamic_cast<T*>(static_cast<CVXObject*>(p));
    } else if constexpr (std::is_base_of_v<CVXObjects, T>) {
        return dynamic_cast<T*>(static_cast<CVXObjects*>(p));
    } else if constexpr (std::is_base_of_v<CVXExportOption, T>) {
        return dynamic_cast<T*>(static_cast<CVXExportOption*>(p));
    } else {
        return static_cast<T*>(p);
    }
}

// The frame of one member call: argument conversions (a missing argument is undefined), the
// checked reading of `this` and of object arguments, and the result conversions. Convert the
// plain arguments first, then read `this` and the object arguments (a conversion may run script
// code that frees an object).
class MemberCall {
public:
    MemberCall(JSContextRef ctx, JSObjectRef function, JSObjectRef self, size_t argc,
               const JSValueRef argv[])
        : ctx(ctx), function_(function), self_(self), argc_(argc), argv_(argv) {}

    JSContextRef ctx;

    JSValueRef Arg(size_t i) const;
    // ToInt32 (colours keep their 32 bits).
    int32_t Int(size_t i);
    uint32_t Colour(size_t i) { return static_cast<uint32_t>(Int(i)); }
    // NaN gives 0; values beyond the range saturate.
    int64_t Int64(size_t i);
    double Num(size_t i);
    bool Bool(size_t i);
    std::u16string Text(size_t i);
    // Whether the argument is a number with an integral value in the 32-bit range.
    bool IsScriptInteger(size_t i) const;

    template <class T>
    T* This(ScriptClassId cls) {
        T* p = CastPrivate<T>(ThisPointer(cls));
        if (!p) ThrowNotOfClass(cls, nullptr, 0);
        return p;
    }
    template <class T>
    T* ObjArg(size_t i, ScriptClassId cls, const char* argName) {
        T* p = CastPrivate<T>(ArgPointer(i, cls, argName));
        if (!p) ThrowNotOfClass(cls, argName, i + 1);
        return p;
    }
    // The same for an argument that may be null or undefined (then null).
    template <class T>
    T* ObjArgOrNull(size_t i, ScriptClassId cls, const char* argName) {
        JSValueRef v = Arg(i);
        if (JSValueIsNull(ctx, v) || JSValueIsUndefined(ctx, v)) return nullptr;
        return ObjArg<T>(i, cls, argName);
    }
    // The engine pointer of `this` / of an object argument; TypeError for another class or a
    // freed object.
    void* ThisPointer(ScriptClassId cls);
    void* ArgPointer(size_t i, ScriptClassId cls, const char* argName);
    [[noreturn]] void ThrowNotOfClass(ScriptClassId cls, const char* argName, size_t argNo);
    // Whether the member runs under the untrusted-source profile.
    bool IsUntrusted() const;
    // The member's name ("AsFloat").
    std::string MemberName() const;

    JSValueRef Undefined() const { return JSValueMakeUndefined(ctx); }
    JSValueRef Null() const { return JSValueMakeNull(ctx); }
    JSValueRef Result(bool v) const { return JSValueMakeBoolean(ctx, v); }
    JSValueRef Result(int32_t v) const { return JSValueMakeNumber(ctx, v); }
    // Colours: the unsigned value.
    JSValueRef Result(uint32_t v) const { return JSValueMakeNumber(ctx, v); }
    JSValueRef Result(int64_t v) const { return JSValueMakeNumber(ctx, static_cast<double>(v)); }
    JSValueRef Result(double v) const { return JSValueMakeNumber(ctx, v); }
    JSValueRef Result(const std::u16string& v) const;
    // A text the engine hands out as a pointer (null gives the empty text).
    JSValueRef Result(const char16_t* v) const { return Result(std::u16string(v ? v : u"")); }

private:
    void* PointerOf(JSValueRef value, ScriptClassId cls, const char* argName, size_t argNo);

    JSObjectRef function_;
    JSObjectRef self_;
    size_t argc_;
    const JSValueRef* argv_;
};

using MemberBody = JSValueRef (*)(MemberCall&);
JSValueRef RunMember(JSContextRef ctx, JSObjectRef function, JSObjectRef self, size_t argc,
                     const JSValueRef argv[], JSValueRef* exception, MemberBody body) noexcept;

// The native routine of one member.
template <MemberBody Body>
JSValueRef Member(JSContextRef ctx, JSObjectRef function, JSObjectRef self, size_t argc,
                  const JSValueRef argv[], JSValueRef* exception) {
    return RunMember(ctx, function, self, argc, argv, exception, Body);
}

// Whether an engine field or a value the engine gives is of the member table's type: the
// generated forwarders check the fields they read and write and the values they hand out with
// it, so that the table's conversions lose nothing the engine keeps.
enum class TableType { kText, kBool, kInt, kInt64, kDouble, kColour };
// A field read as a value of another type (a text format's values) is judged by that type.
template <class F>
struct FieldValueType {
    using type = F;
};
template <class T>
struct FieldValueType<TextFormatValue<T>> {
    using type = T;
};
template <TableType T, class F>
constexpr bool ValueFits() {
    using V = typename FieldValueType<std::remove_cvref_t<F>>::type;
    if constexpr (T == TableType::kText)
        return std::is_same_v<V, std::u16string>;
    else if constexpr (T == TableType::kBool)
        return std::is_same_v<V, bool>;
    else if constexpr (T == TableType::kDouble)
        return std::is_floating_point_v<V>;
    else if constexpr (T == TableType::kColour)
        return std::is_same_v<V, uint32_t>;
    else if constexpr (T == TableType::kInt64)
        return std::is_integral_v<V> && sizeof(V) == 8;
    else
        return std::is_integral_v<V> && !std::is_same_v<V, bool> && sizeof(V) <= 4;
}

// The engine object a getter hands out, whether the engine gives a pointer or a reference.
template <class T>
T* PointerOf(T* p) {
    return p;
}
template <class T>
T* PointerOf(T& r) {
    return &r;
}

// One entry of a class's member list: a method, or an accessor (setter null: read-only).
struct ScriptMember {
    const char* name;
    JSObjectCallAsFunctionCallback method;
    JSObjectCallAsFunctionCallback getter;
    JSObjectCallAsFunctionCallback setter;
};
struct ScriptMemberList {
    const ScriptMember* items = nullptr;
    size_t count = 0;
};
// The list of a class's member table.
template <size_t N>
ScriptMemberList ListOf(const ScriptMember (&items)[N]) {
    return ScriptMemberList{items, N};
}

// The member lists of the class families (an empty list for a class of another family).
ScriptMemberList ValueClassMembers(ScriptClassId cls);
ScriptMemberList DrawingClassMembers(ScriptClassId cls);
ScriptMemberList ObjectClassMembers(ScriptClassId cls);
ScriptMemberList ReportClassMembers(ScriptClassId cls);
ScriptMemberList DataClassMembers(ScriptClassId cls);
ScriptMemberList ControlClassMembers(ScriptClassId cls);
ScriptMemberList TextClassMembers(ScriptClassId cls);
ScriptMemberList GridClassMembers(ScriptClassId cls);
ScriptMemberList ChartClassMembers(ScriptClassId cls);
ScriptMemberList UtilityClassMembers(ScriptClassId cls);
ScriptMemberList GraphicsClassMembers(ScriptClassId cls);
// Cuts off the script objects of a column and its cells before the column is deleted.
void CutOffColumn(CVXColumn* column);
// The same for a free grid with its rows, columns and cells before the grid is deleted.
void CutOffFreeGrid(CVXFreeGrid* grid);
// The same for a control with what it holds (a free grid's parts too), for every control of a
// collection, and for a section of `size` bytes with its controls.
void CutOffControl(CVXControl* control);
void CutOffControls(CVXControls& controls);
void CutOffSection(CVXSection& section, size_t size);
// The same for any object of a report's tree by its kind (a group with its sections, a column
// with its cells, a control, a section, a recordset with its fields ...), a detail grid with
// everything it holds, and a recordset with its fields.
void CutOffItem(CVXObject* item);
// CutOffItem as the deletion hook that the engine's removing operations run before each item.
inline void CutOffItemHook(CVXObject& item) { CutOffItem(&item); }

// ---- Collections ------------------------------------------------------------------------------

// The collection contract beyond the table's look-ups: Item by position or by name, and the
// engine's removals, which cut the items that go away off their script objects first.
template <ScriptClassId Coll, ScriptClassId ItemCls>
JSValueRef CollectionItem(MemberCall& c) {
    int32_t index = -1;
    std::u16string name;
    const bool byPosition = c.IsScriptInteger(0);
    if (byPosition)
        index = c.Int(0);
    else
        name = c.Text(0);
    CVXObjects* self = c.This<CVXObjects>(Coll);
    if (!byPosition) index = self->IndexByName(name.c_str());
    return WrapEngineObject(c.ctx, self->ItemAt(index), ItemCls);
}

template <ScriptClassId Coll>
JSValueRef CollectionRemove(MemberCall& c) {
    const int32_t index = c.Int(0);
    c.This<CVXObjects>(Coll)->RemoveItem(index, CutOffItemHook);
    return c.Undefined();
}

template <ScriptClassId Coll>
JSValueRef CollectionRemoveAll(MemberCall& c) {
    c.This<CVXObjects>(Coll)->RemoveAllItems(CutOffItemHook);
    return c.Undefined();
}
void CutOffDetailGrid(CVXDetailGrid* grid);
void CutOffRecordset(CVXRecordset* rs);
// The detail grid's parts (the grid, a column, a title or content cell, the cross table): true
// when `part` is one and was cut off.
bool CutOffGridPart(CVXObject* part);

// Free of a value object, a picture or a font: the engine frees only one the report made for
// scripts and clients (its created-object list holds it) and reports any other; the script
// objects over a freed one are cut off just before.
template <class T, ScriptClassId Cls>
JSValueRef FreeCreated(MemberCall& c) {
    vexil::FreeCreated(c.This<T>(Cls), InvalidateWrappersWithin);
    return c.Undefined();
}

// Refuses a member that reaches files or the network under the untrusted-source profile: the
// refusal is reported under `task` and the result is true (the member then gives its neutral
// value).
bool RefuseUntrustedAccess(MemberCall& c, const char* task);

}  // namespace vexil::script
