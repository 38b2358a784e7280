// Calls a client gets wrong, in one table: each answers its code with error information that
// says what was wrong, and nothing crashes.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "comtest.h"

namespace badcalls_test {

using namespace comtest;

// What a call answered: its code (for Invoke, DISP_E_EXCEPTION's scode beside it) and the
// error text.
struct Outcome {
    HRESULT hr = S_OK;
    SCODE scode = 0;
    std::u16string text;
};

// An Invoke failure carries its text in the answer's description, so that wins. The thread's error
// text fills in only when the description is empty, yet it is taken in either case.
Outcome FromAnswer(const Answer& a) {
    Outcome o{a.hr, a.scode, a.description};
    const std::u16string thread = TakeErrorText();
    if (o.text.empty()) o.text = thread;
    return o;
}

TEST(ComBadCalls, EachAnswersItsCodeWithErrorInformation) {
    // One report serves nearly every row, so a row has to undo what it adds and release what it
    // gets; the counts at the end depend on it.
    IDispatch* report = NewReport();
    ASSERT_NE(report, nullptr);
    IVXReport* vtable = nullptr;
    // This second reference is for the rows that call a method directly rather than by name, where
    // the HRESULT itself is the answer and there is no scode.
    ASSERT_EQ(report->QueryInterface(IID_IVXReport, reinterpret_cast<void**>(&vtable)), S_OK);
    // A dispatch object of the client's own, which must never be taken for one of the library's.
    RecordingSink foreign;
    // The call is stored, not made, while the table is built. It runs in the loop below, so its
    // error text can be read right after it.
    struct Case {
        const char* what;
        std::function<Outcome()> call;
        HRESULT hr;
        // Compared only when hr is DISP_E_EXCEPTION; the other rows put 0 here.
        SCODE scode;         // for DISP_E_EXCEPTION
        const char16_t* says;  // a part of the error text
    };
    // The lambdas capture the locals above by reference, which holds because they run before this
    // function returns. Rows run from top to bottom against the same report.
    const Case kCases[] = {
        {"an unknown name", [&] { return FromAnswer(Get(report, u"Colour")); },
         DISP_E_UNKNOWNNAME, 0, u"no member named Colour"},
        {"a missing argument", [&] { return FromAnswer(Call(report, u"LoadFromStr")); },
         DISP_E_BADPARAMCOUNT, 0, u"takes 1 argument, not 0"},
        {"an extra argument",
         [&] { return FromAnswer(Call(report, u"Clear", {Var::Long(1)})); },
         DISP_E_BADPARAMCOUNT, 0, u"takes 0 arguments, not 1"},
        {"\"abc\" for a double",
         [&] { return FromAnswer(Call(report, u"UnitToPixels", {Var::Text(u"abc")})); },
         DISP_E_TYPEMISMATCH, 0, u"argument 1 is not a double"},
        {"a number too big for a long",
         [&] { return FromAnswer(Put(report, u"CodePage", Var::Double(1e12))); },
         DISP_E_OVERFLOW, 0, u"out of range"},
        {"a byte count beyond its array",
         [&] {
             // The array has 3 bytes and the count passed with it is 10, so the count is a valid
             // long that fails only against the argument before it.
             Var bytes;
             bytes.vt = VT_ARRAY | VT_UI1;
             bytes.parray = SafeArrayCreateVector(VT_UI1, 0, 3);
             Answer a = Call(report, u"LoadFromMemory", {bytes, Var::Long(10)});
             // Invoke stores arguments last first, so argErr 0 is the second of these two.
             EXPECT_EQ(a.argErr, 0u);  // the count, the last argument
             return FromAnswer(a);
         },
         DISP_E_OVERFLOW, 0, u"out of range of the byte array before it"},
        {"a read-only put",
         [&] { return FromAnswer(Put(report, u"Version", Var::Text(u"8"))); },
         DISP_E_MEMBERNOTFOUND, 0, u"IVXReport.Version is read-only"},
        {"a get of a write-only property",
         [&] { return FromAnswer(Get(report, u"ErrorProcessed")); },
         DISP_E_MEMBERNOTFOUND, 0, u"write-only"},
        {"a null out pointer",
         [&] { return Outcome{vtable->get_Author(nullptr), 0, TakeErrorText()}; }, E_POINTER, 0,
         u"IVXReport.Author: the out pointer is null"},
        {"a foreign object through the table",
         [&] {
             // The cast only gets the pointer past the compiler. Called this way there is no
             // Invoke to report a bad argument, so the expected code is E_INVALIDARG, not
             // DISP_E_TYPEMISMATCH as in the next row.
             return Outcome{vtable->Assign(reinterpret_cast<IVXObject*>(&foreign)), 0,
                            TakeErrorText()};
         },
         E_INVALIDARG, 0, u"no IVXObject of this library"},
        {"a foreign object by name",
         [&] {
             Answer a = Call(report, u"EqualTo", {Var::Object(&foreign)});
             EXPECT_EQ(a.argErr, 0u);
             return FromAnswer(a);
         },
         DISP_E_TYPEMISMATCH, 0, u"argument 1 is not an object of this library"},
        {"an object of another interface",
         [&] {
             // Unlike the foreign object, this one does come from the library, but it is not the
             // kind of object the member takes.
             IDispatch* params = GetObject(report, u"Parameters");
             Answer a = Call(report, u"LoadFromBinary", {Var::Object(params)});
             params->Release();
             return FromAnswer(a);
         },
         DISP_E_TYPEMISMATCH, 0, u"argument 1 is not an object of this library"},
        {"a double by value where the member writes the caller's variable",
         [&] {
             IDispatch* controls = GetObject(report, u"FloatControls");
             IDispatch* chart = GetObject(controls, u"Add", {Var::Long(vexil::vxctChart)});
             Answer a = Call(chart, u"XYZValue", {Var::Long(1), Var::Long(0), Var::Double(1),
                                                   Var::Double(2), Var::Double(3)});
             // With five arguments stored in reverse, the third has index 5 - 3 = 2, while the
             // error text counts from 1 at the left and says argument 3.
             EXPECT_EQ(a.argErr, 2u);  // XVal, the third argument
             chart->Release();
             controls->Release();
             return FromAnswer(a);
         },
         DISP_E_TYPEMISMATCH, 0, u"IVXChart.XYZValue: argument 3 is not a double by reference"},
        {"a replaced export result",
         [&] {
             IDispatch* first = GetObject(report, u"ExportDirectToBinaryObject",
                                          {Var::Long(vexil::vxetTXT)});
             IDispatch* second = GetObject(report, u"ExportDirectToBinaryObject",
                                           {Var::Long(vexil::vxetTXT)});
             // The newer result must still answer, which shows that only the first was cut off by
             // the second export.
             EXPECT_EQ(Get(second, u"DataSize").hr, S_OK);
             Answer a = Get(first, u"DataSize");
             first->Release();
             second->Release();
             return FromAnswer(a);
         },
         DISP_E_EXCEPTION, RPC_E_DISCONNECTED, u"deleted from its report"},
        {"a removed parameter",
         [&] {
             IDispatch* p = GetObject(report, u"AddParameter",
                                      {Var::Text(u"Gone"), Var::Long(vexil::vxptString)});
             IDispatch* params = GetObject(report, u"Parameters");
             // Added as "Gone" and removed as "gone", so the row also needs the name to match
             // without regard to case. If nothing were removed, the Put below would not report a
             // disconnected object.
             Call(params, u"Remove", {Var::Text(u"gone")});
             Answer a = Put(p, u"Name", Var::Text(u"Back"));
             params->Release();
             p->Release();
             return FromAnswer(a);
         },
         DISP_E_EXCEPTION, RPC_E_DISCONNECTED, u"IVXParameter.Name"},
        {"a removed parameter as an argument",
         [&] {
             IDispatch* p = GetObject(report, u"AddParameter",
                                      {Var::Text(u"Gone"), Var::Long(vexil::vxptString)});
             IDispatch* params = GetObject(report, u"Parameters");
             Call(params, u"RemoveAll");
             // Here the deleted object is the argument and the report called is alive, yet the
             // answer is still RPC_E_DISCONNECTED rather than a type mismatch.
             Answer a = Call(report, u"EqualTo", {Var::Object(p)});
             params->Release();
             p->Release();
             return FromAnswer(a);
         },
         DISP_E_EXCEPTION, RPC_E_DISCONNECTED, u"the argument's object was deleted"},
        {"a released option object",
         [&] {
             IDispatch* o = GetObject(report, u"PrepareExport", {Var::Long(vexil::vxetPDF)});
             Call(report, u"UnprepareExport");
             Answer a = Get(o, u"Author");
             o->Release();
             return FromAnswer(a);
         },
         DISP_E_EXCEPTION, RPC_E_DISCONNECTED, u"IVXE2PDFOption.Author"},
        {"an object whose report was released",
         [&] {
             // A report of its own, since this row releases it completely and the shared one is
             // needed by later rows.
             IDispatch* other = NewReport();
             IDispatch* params = GetObject(other, u"Parameters");
             // The count reaches 0 while params is still held, so a child object does not keep its
             // report alive.
             EXPECT_EQ(other->Release(), 0u);
             Answer a = Get(params, u"Count");
             params->Release();
             return FromAnswer(a);
         },
         DISP_E_EXCEPTION, RPC_E_DISCONNECTED, u"or its report was released"},
        {"aggregation",
         [&] {
             IClassFactory* f = Factory();
             // Starts non-null so that the check below proves the failed call itself set it to
             // null.
             void* made = reinterpret_cast<void*>(1);
             // COM lets an aggregated object be asked only for IID_IUnknown, so with that id the
             // refusal can only be about the outer object.
             HRESULT hr = f->CreateInstance(&foreign, IID_IUnknown, &made);
             EXPECT_EQ(made, nullptr);
             f->Release();
             return Outcome{hr, 0, TakeErrorText()};
         },
         CLASS_E_NOAGGREGATION, 0, u"cannot be aggregated"},
        {"an unknown class id",
         [&] {
             void* made = reinterpret_cast<void*>(1);
             // An interface id stands in for a class id here; the requested IID_IClassFactory is a
             // proper one, so only the class can be at fault.
             HRESULT hr = DllGetClassObject(IID_IVXReport, IID_IClassFactory, &made);
             EXPECT_EQ(made, nullptr);
             return Outcome{hr, 0, TakeErrorText()};
         },
         CLASS_E_CLASSNOTAVAILABLE, 0, u"no class of this class id"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        // Drops text left by an earlier call, which could otherwise pass for this row's own.
        TakeErrorText();
        const Outcome o = c.call();
        EXPECT_EQ(o.hr, c.hr);
        if (c.hr == DISP_E_EXCEPTION) {
            EXPECT_EQ(o.scode, c.scode);
        }
        EXPECT_NE(o.text.find(c.says), std::u16string::npos) << U8(o.text);
    }
    // Several rows hand this object to the library; a count of 1 shows that none of them left a
    // reference behind.
    EXPECT_EQ(foreign.refs, 1u);
    // The report is still whole after all of it.
    EXPECT_EQ(Get(report, u"TypeName").result.AsText(), u"Report");
    // Release returns what remains: 1 for the reference held by report, then 0. A row that leaked
    // a reference to the report would raise both numbers.
    EXPECT_EQ(vtable->Release(), 1u);
    EXPECT_EQ(report->Release(), 0u);
}

}  // namespace badcalls_test
