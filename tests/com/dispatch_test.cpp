// The report and its objects by name and through their tables of functions: the conversions at
// the boundary, the collection members, the members only the automation interface has, named
// arguments, and the interfaces this version does not build yet.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "com/quickcall.h"
#include "comtest.h"

namespace dispatch_test {

using namespace comtest;
using namespace vexil;

class ComDispatch : public testing::Test {
protected:
    void SetUp() override {
        report = NewReport();
        ASSERT_NE(report, nullptr);
    }
    void TearDown() override {
        if (report) {
            EXPECT_EQ(report->Release(), 0u);
        }
    }
    // The controls of a new report header.
    IDispatch* HeaderControls() {
        Held headers(GetObject(report, u"ReportHeaders"));
        Held header(GetObject(headers, u"Add"));
        return GetObject(header, u"Controls");
    }
    IDispatch* report = nullptr;
};

TEST_F(ComDispatch, ConversionsAtTheBoundary) {
    // A boolean set with 1 reads -1; Lock keeps a value outside its enumeration; a null BSTR is
    // the empty text, which reads back as an empty BSTR, never null.
    EXPECT_EQ(Put(report, u"ShowProgressUI", Var::Long(1)).hr, S_OK);
    Answer a = Get(report, u"ShowProgressUI");
    EXPECT_EQ(a.result.vt, VT_BOOL);
    EXPECT_EQ(a.result.boolVal, VARIANT_TRUE);
    Put(report, u"Lock", Var::Long(7));
    EXPECT_EQ(Get(report, u"Lock").result.lVal, 7);
    Put(report, u"Tag", Var::Text(u"kept"));
    Var nullText;
    nullText.vt = VT_BSTR;
    EXPECT_EQ(Put(report, u"Tag", nullText).hr, S_OK);
    a = Get(report, u"Tag");
    ASSERT_EQ(a.result.vt, VT_BSTR);
    EXPECT_NE(a.result.bstrVal, nullptr);
    EXPECT_EQ(SysStringLen(a.result.bstrVal), 0u);
    // Numbers travel in any numeric or text form; a colour keeps its bits.
    Put(report, u"GridColsPerUnit", Var::Text(u"8"));
    EXPECT_EQ(Get(report, u"GridColsPerUnit").result.lVal, 8);
    Put(report, u"BackColor", Var::Long(0x00336699));
    EXPECT_EQ(Get(report, u"BackColor").result.lVal, 0x00336699);
    a = Call(report, u"UnitToPixels", {Var::Text(u"2.54")});
    EXPECT_EQ(a.result.vt, VT_R8);
    EXPECT_NEAR(a.result.dblVal, 96.0, 1e-9);
    // The COM-only texts and the engine's computed ones come back as new BSTRs.
    EXPECT_EQ(Get(report, u"Version").result.AsText(), u"7.0.0.0");
    EXPECT_EQ(Get(report, u"TypeName").result.AsText(), u"Report");
    // Names are found whatever their case; a PUTREF of a plain property is a put.
    EXPECT_EQ(IdOf(report, u"author"), IdOf(report, u"AUTHOR"));
    EXPECT_EQ(Invoke(report, u"Author", DISPATCH_PROPERTYPUTREF, {Var::Text(u"X")}).hr, S_OK);
    EXPECT_EQ(Get(report, u"Author").result.AsText(), u"X");
}

TEST_F(ComDispatch, ArgumentsOfTheMembersOwnTypesAndConvertedOnesActAlike) {
    // Arguments of the member's own VARIANT types are taken as they stand, others converted: the
    // same calls in both forms have the same effect, in the same order of arguments, and a put's
    // value and a method's result come back the same.
    Held controls(HeaderControls());
    Held box(GetObject(controls, u"Add", {Var::Long(vxctStaticBox)}));
    ASSERT_NE(box.p, nullptr);
    struct Form {
        const char* name;
        std::vector<Var> bounds;  // left, top, right, bottom
        Var cols, title, shown, length;
        const char16_t* titleRead;
    };
    const Form forms[] = {
        {"own types",
         {Var::Double(0.5), Var::Double(1.25), Var::Double(3.5), Var::Double(2)},
         Var::Long(6), Var::Text(u"Own"), Var::Bool(true), Var::Double(2.54), u"Own"},
        {"converted",
         {Var::Text(u"0.5"), Var::Text(u"1.25"), Var::Text(u"3.5"), Var::Long(2)},
         Var::Text(u"6"), Var::Long(61), Var::Long(1), Var::Text(u"2.54"), u"61"},
    };
    for (const Form& f : forms) {
        SCOPED_TRACE(f.name);
        ASSERT_EQ(Call(box, u"SetBounds", f.bounds).hr, S_OK);
        EXPECT_EQ(Get(box, u"Left").result.dblVal, 0.5);
        EXPECT_EQ(Get(box, u"Top").result.dblVal, 1.25);
        EXPECT_EQ(Get(box, u"Width").result.dblVal, 3.0);
        EXPECT_EQ(Get(box, u"Height").result.dblVal, 0.75);
        ASSERT_EQ(Put(report, u"GridColsPerUnit", f.cols).hr, S_OK);
        EXPECT_EQ(Get(report, u"GridColsPerUnit").result.lVal, 6);
        ASSERT_EQ(Put(report, u"Title", f.title).hr, S_OK);
        EXPECT_EQ(Get(report, u"Title").result.AsText(), f.titleRead);
        ASSERT_EQ(Put(report, u"ShowGrid", f.shown).hr, S_OK);
        EXPECT_EQ(Get(report, u"ShowGrid").result.boolVal, VARIANT_TRUE);
        const Answer a = Call(report, u"UnitToPixels", {f.length});
        EXPECT_EQ(a.result.vt, VT_R8);
        EXPECT_NEAR(a.result.dblVal, 96.0, 1e-9);
        // Put back what the next form sets.
        Call(box, u"SetBounds", {Var::Double(0), Var::Double(0), Var::Double(1), Var::Double(1)});
        Put(report, u"GridColsPerUnit", Var::Long(1));
        Put(report, u"ShowGrid", Var::Bool(false));
    }
}

TEST_F(ComDispatch, EveryKindOfCallDeliversLetsGoAndFailsAlike) {
    // Gets of a number, a text, an object and an address, methods with and without inputs and
    // results, a put, and arguments converted: each hands its result out in the caller's
    // VARIANT, lets it go when the caller gives none, and on an object deleted from its report
    // answers RPC_E_DISCONNECTED naming the member and leaves the VARIANT empty.
    Held controls(HeaderControls());
    Held box(GetObject(controls, u"Add", {Var::Long(vxctStaticBox)}));
    ASSERT_NE(box.p, nullptr);
    struct Case {
        const char16_t* member;
        WORD flags;
        std::vector<Var> args;  // in Invoke's order: the last first
        VARTYPE vt;             // of the result
    };
    const Case cases[] = {
        {u"Left", DISPATCH_PROPERTYGET, {}, VT_R8},
        {u"Name", DISPATCH_PROPERTYGET, {}, VT_BSTR},
        {u"Font", DISPATCH_PROPERTYGET, {}, VT_DISPATCH},
        {u"_ObjPtr", DISPATCH_PROPERTYGET, {}, VT_UI8},
        {u"BringToFront", DISPATCH_METHOD, {}, VT_EMPTY},
        {u"GetAnchorSide", DISPATCH_METHOD, {Var::Long(vxasLeft)}, VT_BOOL},
        {u"GetAnchorSide", DISPATCH_METHOD, {Var::Text(u"1")}, VT_BOOL},
        {u"SetAnchorSide", DISPATCH_METHOD, {Var::Bool(true), Var::Long(vxasTop)}, VT_EMPTY},
        {u"SetBounds", DISPATCH_METHOD,
         {Var::Text(u"2"), Var::Long(3), Var::Double(1), Var::Double(0.5)}, VT_EMPTY},
        {u"Name", DISPATCH_PROPERTYPUT, {Var::Text(u"Box")}, VT_EMPTY},
    };
    auto invoke = [](IDispatch* d, const Case& c, VARIANT* result, EXCEPINFO* excep) {
        std::vector<VARIANT> args(c.args.begin(), c.args.end());
        DISPID put = DISPID_PROPERTYPUT;
        DISPPARAMS params{args.empty() ? nullptr : args.data(), nullptr,
                          static_cast<UINT>(args.size()), 0};
        if (c.flags == DISPATCH_PROPERTYPUT) {
            params.rgdispidNamedArgs = &put;
            params.cNamedArgs = 1;
        }
        return d->Invoke(IdOf(d, c.member), IID_NULL, LOCALE_USER_DEFAULT, c.flags, &params,
                         result, excep, nullptr);
    };
    const long wrappers = vexil::com::LiveWrapperCount();
    for (const Case& c : cases) {
        SCOPED_TRACE(U8(c.member));
        Var result;
        EXPECT_EQ(invoke(box, c, &result, nullptr), S_OK);
        EXPECT_EQ(result.vt, c.vt);
        // Without a VARIANT the result is let go: the object's reference and the text are not
        // kept (the leak check sees a text kept).
        EXPECT_EQ(invoke(box, c, nullptr, nullptr), S_OK);
    }
    EXPECT_EQ(vexil::com::LiveWrapperCount(), wrappers);
    EXPECT_EQ(Get(box, u"Name").result.AsText(), u"Box");
    EXPECT_EQ(Get(box, u"Width").result.dblVal, 2.5);

    Call(controls, u"Remove", {Var::Long(1)});
    for (const Case& c : cases) {
        SCOPED_TRACE(U8(c.member));
        VARIANT result;
        result.vt = VT_I4;
        result.lVal = 12345;
        EXCEPINFO excep{};
        EXPECT_EQ(invoke(box, c, &result, &excep), DISP_E_EXCEPTION);
        EXPECT_EQ(excep.scode, RPC_E_DISCONNECTED);
        const std::u16string says(vexil::com::BstrView(excep.bstrDescription));
        EXPECT_NE(says.find(u"deleted"), std::u16string::npos) << U8(says);
        EXPECT_NE(U8(says).find(U8(c.member)), std::string::npos) << U8(says);
        EXPECT_EQ(result.vt, VT_EMPTY);
        SysFreeString(excep.bstrSource);
        SysFreeString(excep.bstrDescription);
        SysFreeString(excep.bstrHelpFile);
    }
}

// Members of the forms a get through Invoke calls: a number, a boolean, a text, and a failure
// with error information.
HRESULT WidthOf(void*, double* out) noexcept {
    *out = 2.5;
    return S_OK;
}
HRESULT ShownOf(void*, VARIANT_BOOL* out) noexcept {
    *out = VARIANT_TRUE;
    return S_OK;
}
HRESULT CaptionOf(void*, BSTR* out) noexcept {
    *out = SysAllocString(u"Box");
    return *out ? S_OK : E_OUTOFMEMORY;
}
HRESULT GoneOf(void*, double*) noexcept {
    return vexil::com::SetComError(RPC_E_DISCONNECTED, IID_IVXControl, "IVXControl",
                                   "IVXControl.Width: the object was deleted.");
}

TEST(ComQuickCalls, AGetWithItsMemberInlinedActsAsOneThroughTheTable) {
    // The Release build calls the gets of numbers, booleans and texts with their member's
    // function inlined, the other builds through the wrapper's table of functions: both hand
    // out the same VARIANT, let a text go when the caller gives no VARIANT (the leak check sees
    // one kept), and answer a failure as DISP_E_EXCEPTION with the VARIANT emptied.
    using namespace vexil::com;
    struct Case {
        const char* what;
        VXQuickCall inlined, byTable;
        VXSlot member;
        HRESULT hr;
        VARTYPE vt;
    };
    const Case cases[] = {
        {"double", &QuickGetInlined<kArgDouble, &WidthOf>, &QuickGet<kArgDouble>,
         reinterpret_cast<VXSlot>(&WidthOf), S_OK, VT_R8},
        {"boolean", &QuickGetInlined<kArgBool, &ShownOf>, &QuickGet<kArgBool>,
         reinterpret_cast<VXSlot>(&ShownOf), S_OK, VT_BOOL},
        {"text", &QuickGetInlined<kArgText, &CaptionOf>, &QuickGet<kArgText>,
         reinterpret_cast<VXSlot>(&CaptionOf), S_OK, VT_BSTR},
        {"failure", &QuickGetInlined<kArgDouble, &GoneOf>, &QuickGet<kArgDouble>,
         reinterpret_cast<VXSlot>(&GoneOf), DISP_E_EXCEPTION, VT_EMPTY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const VXSlot table[] = {c.member};
        VXWrapper w{};
        w.vtable = table;
        VARIANT got[2];
        EXCEPINFO excep[2] = {};
        const VXQuickCall roads[] = {c.inlined, c.byTable};
        for (int r = 0; r < 2; ++r) {
            EXPECT_EQ(roads[r](&w, 0, nullptr, nullptr), c.hr) << r;
            got[r].vt = VT_I4;
            got[r].lVal = 12345;
            EXPECT_EQ(roads[r](&w, 0, &got[r], &excep[r]), c.hr) << r;
            EXPECT_EQ(got[r].vt, c.vt) << r;
        }
        if (c.vt == VT_BSTR) {
            EXPECT_EQ(std::u16string(BstrView(got[0].bstrVal)), u"Box");
            EXPECT_EQ(std::u16string(BstrView(got[1].bstrVal)), u"Box");
        } else {
            EXPECT_EQ(std::memcmp(&got[0], &got[1], sizeof got[0]), 0);
        }
        if (c.hr == DISP_E_EXCEPTION) {
            for (const EXCEPINFO& e : excep) {
                EXPECT_EQ(e.scode, RPC_E_DISCONNECTED);
                EXPECT_EQ(std::u16string(BstrView(e.bstrDescription)),
                          u"IVXControl.Width: the object was deleted.");
            }
        }
        for (int r = 0; r < 2; ++r) {
            VariantClear(&got[r]);
            SysFreeString(excep[r].bstrSource);
            SysFreeString(excep[r].bstrDescription);
        }
    }
}

TEST_F(ComDispatch, CollectionMembers) {
    for (const char16_t* name : {u"Alpha", u"Beta", u"Gamma"}) {
        Answer a = Call(report, u"AddParameter", {Var::Text(name), Var::Long(vxptString)});
        ASSERT_EQ(a.result.vt, VT_DISPATCH);
        ASSERT_NE(a.result.pdispVal, nullptr);
    }
    IDispatch* params = GetObject(report, u"Parameters");
    ASSERT_NE(params, nullptr);
    EXPECT_EQ(Get(params, u"Count").result.lVal, 3);
    // Item by name (ASCII case ignored), by the double 2.0 (a position) and by the text "2" (a
    // name); one that names nothing is null, and so is a position outside 1..Count.
    IDispatch* beta = GetObject(params, u"Item", {Var::Text(u"BETA")});
    IDispatch* second = GetObject(params, u"Item", {Var::Double(2.0)});
    ASSERT_NE(beta, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(beta, second);
    EXPECT_EQ(Call(beta, u"EqualTo", {Var::Object(second)}).result.boolVal, VARIANT_TRUE);
    for (Var index : {Var::Text(u"2"), Var::Text(u"Delta"), Var::Long(0), Var::Long(4)}) {
        Answer a = Get(params, u"Item", {index});
        EXPECT_EQ(a.hr, S_OK);
        EXPECT_EQ(a.result.vt, VT_DISPATCH);
        EXPECT_EQ(a.result.pdispVal, nullptr);
    }
    EXPECT_EQ(Call(params, u"IndexByName", {Var::Text(u"gamma")}).result.lVal, 3);
    EXPECT_EQ(Call(params, u"IndexByName", {Var::Text(u"Delta")}).result.lVal, -1);
    // _NewEnum answers S_OK with no enumerator.
    Answer e = Invoke(params, u"_NewEnum", DISPATCH_PROPERTYGET);
    EXPECT_EQ(e.hr, S_OK);
    EXPECT_EQ(e.result.vt, VT_UNKNOWN);
    EXPECT_EQ(e.result.punkVal, nullptr);
    // ChangeItemOrder(1, 99) makes the first the last; the index may be a name.
    Call(params, u"ChangeItemOrder", {Var::Long(1), Var::Long(99)});
    EXPECT_EQ(Call(params, u"IndexByName", {Var::Text(u"Alpha")}).result.lVal, 3);
    Call(params, u"ChangeItemOrder", {Var::Text(u"alpha"), Var::Long(0)});
    EXPECT_EQ(Call(params, u"IndexByName", {Var::Text(u"Alpha")}).result.lVal, 1);
    // Releasing every wrapper leaves the report's objects in place.
    beta->Release();
    second->Release();
    params->Release();
    params = GetObject(report, u"Parameters");
    EXPECT_EQ(Get(params, u"Count").result.lVal, 3);
    params->Release();
}

TEST_F(ComDispatch, ParameterValuesAndDates) {
    Answer made = Call(report, u"AddParameter", {Var::Text(u"When"), Var::Long(vxptDateTime)});
    IDispatch* p = made.result.pdispVal;
    ASSERT_NE(p, nullptr);
    // AsDateTime is an OLE date: 2024-02-29 12:00 is day 45351.5.
    EXPECT_EQ(Put(p, u"AsDateTime", Var::Date(45351.5)).hr, S_OK);
    EXPECT_TRUE(ReadsOleDate(p, 45351.5));
    // Value takes a VARIANT through the parameter's own conversion; empty makes it null.
    Put(p, u"DataType", Var::Long(vxptInteger));
    Put(p, u"Value", Var::Text(u"42"));
    Answer a = Get(p, u"Value");
    EXPECT_EQ(a.result.vt, VT_I4);
    EXPECT_EQ(a.result.lVal, 42);
    EXPECT_EQ(Put(p, u"Value", Var()).hr, S_OK);
    EXPECT_EQ(Get(p, u"IsNull").result.boolVal, VARIANT_TRUE);
    EXPECT_EQ(Get(p, u"Value").result.vt, VT_NULL);
    // An object is no value a parameter holds.
    a = Put(p, u"Value", Var::Object(report));
    EXPECT_EQ(a.hr, DISP_E_EXCEPTION);
    EXPECT_EQ(a.scode, E_INVALIDARG);
    // Its report is a report object of the same engine report; it has no parent of its own.
    IDispatch* owner = GetObject(p, u"OwnerReport");
    ASSERT_NE(owner, nullptr);
    EXPECT_EQ(Call(owner, u"EqualTo", {Var::Object(report)}).result.boolVal, VARIANT_TRUE);
    IDispatch* parent = GetObject(p, u"Parent");
    ASSERT_NE(parent, nullptr);
    EXPECT_EQ(Call(parent, u"EqualTo", {Var::Object(owner)}).result.boolVal, VARIANT_TRUE);
    Answer none = Get(owner, u"Parent");
    EXPECT_EQ(none.result.vt, VT_DISPATCH);
    EXPECT_EQ(none.result.pdispVal, nullptr);
    parent->Release();
    owner->Release();
}

TEST_F(ComDispatch, NamedArgumentsAndParameterNames) {
    std::u16string names[] = {u"AddParameter", u"type", u"NAME", u"Nothing"};
    LPOLESTR pointers[] = {names[0].data(), names[1].data(), names[2].data(), names[3].data()};
    DISPID ids[4] = {};
    EXPECT_EQ(report->GetIDsOfNames(IID_NULL, pointers, 4, LOCALE_USER_DEFAULT, ids),
              DISP_E_UNKNOWNNAME);
    EXPECT_EQ(ids[1], 1);
    EXPECT_EQ(ids[2], 0);
    EXPECT_EQ(ids[3], DISPID_UNKNOWN);
    // The arguments by name, in any order.
    Answer a = Invoke(report, u"AddParameter", DISPATCH_METHOD,
                      {Var::Long(vxptFloat), Var::Text(u"Named")}, {u"Type", u"Name"});
    ASSERT_EQ(a.hr, S_OK);
    ASSERT_NE(a.result.pdispVal, nullptr);
    EXPECT_EQ(Get(a.result.pdispVal, u"Name").result.AsText(), u"Named");
    EXPECT_EQ(Get(a.result.pdispVal, u"DataType").result.lVal, vxptFloat);
}

TEST_F(ComDispatch, ExportOptionsThroughTheInterfacesOfTheirFormats) {
    // A PDF option is an IVXE2PDFOption, a spreadsheet one an IVXE2XLSOption and so an
    // IVXE2CellOption; the As... views are the same option or null.
    IDispatch* pdf = GetObject(report, u"PrepareExport", {Var::Long(vxetPDF)});
    ASSERT_NE(pdf, nullptr);
    void* as = nullptr;
    EXPECT_EQ(pdf->QueryInterface(IID_IVXE2PDFOption, &as), S_OK);
    static_cast<IUnknown*>(as)->Release();
    const VARIANT_BOOL print = Call(pdf, u"GetDocPermission", {Var::Long(vxpdpPrint)}).result.boolVal;
    Call(pdf, u"SetDocPermission", {Var::Long(vxpdpCopy), Var::Bool(false)});
    EXPECT_EQ(Call(pdf, u"GetDocPermission", {Var::Long(vxpdpCopy)}).result.boolVal, VARIANT_FALSE);
    Call(pdf, u"SetDocPermission", {Var::Long(vxpdpCopy), Var::Long(5)});
    EXPECT_EQ(Call(pdf, u"GetDocPermission", {Var::Long(vxpdpCopy)}).result.boolVal, VARIANT_TRUE);
    EXPECT_EQ(Call(pdf, u"GetDocPermission", {Var::Long(vxpdpPrint)}).result.boolVal, print);
    // Each permission is a bit of its own; a value outside them changes nothing and reads false.
    const int32_t kPermissions[] = {vxpdpPrint, vxpdpEditAll, vxpdpCopy, vxpdpEdit};
    for (int32_t on : kPermissions) {
        for (int32_t p : kPermissions) Call(pdf, u"SetDocPermission", {Var::Long(p), Var::Bool(false)});
        Call(pdf, u"SetDocPermission", {Var::Long(on), Var::Bool(true)});
        for (int32_t odd : {0, 5, -1})
            Call(pdf, u"SetDocPermission", {Var::Long(odd), Var::Bool(odd != 0)});
        for (int32_t p : kPermissions)
            EXPECT_EQ(Call(pdf, u"GetDocPermission", {Var::Long(p)}).result.boolVal,
                      p == on ? VARIANT_TRUE : VARIANT_FALSE)
                << on << " set, " << p << " read";
        for (int32_t odd : {0, 5, -1})
            EXPECT_EQ(Call(pdf, u"GetDocPermission", {Var::Long(odd)}).result.boolVal, VARIANT_FALSE);
    }
    IDispatch* same = GetObject(pdf, u"AsE2PDFOption");
    ASSERT_NE(same, nullptr);
    EXPECT_EQ(Get(same, u"_ObjPtr").result.ullVal, Get(pdf, u"_ObjPtr").result.ullVal);
    same->Release();
    // AbortShowOptionDlg skips one dialog (the headless engine UI cancels the next).
    Put(pdf, u"AbortShowOptionDlg", Var::Bool(true));
    EXPECT_EQ(Call(pdf, u"ShowOptionDlg").result.boolVal, VARIANT_TRUE);
    EXPECT_EQ(Get(pdf, u"AbortShowOptionDlg").result.boolVal, VARIANT_FALSE);
    EXPECT_EQ(Call(pdf, u"ShowOptionDlg").result.boolVal, VARIANT_FALSE);
    pdf->Release();

    IDispatch* xls = GetObject(report, u"PrepareExport", {Var::Long(vxetXLS)});
    ASSERT_NE(xls, nullptr);
    EXPECT_EQ(xls->QueryInterface(IID_IVXE2PDFOption, &as), E_NOINTERFACE);
    for (const IID* iid : {&IID_IVXExportOption, &IID_IVXE2CellOption, &IID_IVXE2XLSOption}) {
        EXPECT_EQ(xls->QueryInterface(*iid, &as), S_OK);
        static_cast<IUnknown*>(as)->Release();
    }
    EXPECT_EQ(Get(xls, u"ExportType").result.lVal, vxetXLS);
    Answer a = Get(xls, u"AsE2PDFOption");
    EXPECT_EQ(a.hr, S_OK);
    EXPECT_EQ(a.result.pdispVal, nullptr);
    xls->Release();
    IDispatch* csv = GetObject(report, u"PrepareExport", {Var::Long(vxetCSV)});
    ASSERT_NE(csv, nullptr);
    IDispatch* cell = GetObject(csv, u"AsE2CellOption");
    ASSERT_NE(cell, nullptr);
    EXPECT_NE(cell, csv);
    EXPECT_EQ(Get(cell, u"_ObjPtr").result.ullVal, Get(csv, u"_ObjPtr").result.ullVal);
    EXPECT_EQ(Get(cell, u"DelimiterChar").result.AsText(), u",");
    cell->Release();
    csv->Release();
    // The report's printer through its own interface.
    a = Get(report, u"Printer");
    EXPECT_EQ(a.hr, S_OK);
    ASSERT_EQ(a.result.vt, VT_DISPATCH);
    ASSERT_NE(a.result.pdispVal, nullptr);
    void* printer = nullptr;
    EXPECT_EQ(a.result.pdispVal->QueryInterface(IID_IVXPrinter, &printer), S_OK);
    if (printer) static_cast<IUnknown*>(printer)->Release();
}

TEST_F(ComDispatch, ByteBlocksAsArraysAndAsAReferenceOutAsCopies) {
    std::ifstream in(std::string(VX_FIXTURES_DIR) + "/com/orders_caption.vxf", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 1000u);
    const auto count = static_cast<int32_t>(bytes.size());
    Var array;
    array.vt = VT_ARRAY | VT_UI1;
    array.parray = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(count));
    std::memcpy(array.parray->pvData, bytes.data(), bytes.size());
    EXPECT_EQ(Call(report, u"LoadFromMemory", {array, Var::Long(count)}).result.boolVal,
              VARIANT_TRUE);
    EXPECT_EQ(Get(report, u"Title").result.AsText(), u"Orders by customer, with a caption");
    Put(report, u"Title", Var::Text(u"changed"));
    Var reference;
    reference.vt = VT_BYREF | VT_UI1;
    reference.pbVal = reinterpret_cast<uint8_t*>(const_cast<char*>(bytes.data()));
    EXPECT_EQ(Call(report, u"LoadFromMemory", {reference, Var::Long(count)}).result.boolVal,
              VARIANT_TRUE);
    EXPECT_EQ(Get(report, u"Title").result.AsText(), u"Orders by customer, with a caption");
    reference.vt = VT_EMPTY;  // not the Var's to free

    // Out: a copy as long as the size member says; an item outside the package is empty.
    IDispatch* binary = GetObject(report, u"ExportDirectToBinaryObject", {Var::Long(vexil::vxetTXT)});
    ASSERT_NE(binary, nullptr);
    const int32_t size = Get(binary, u"DataSize").result.lVal;
    Answer data = Get(binary, u"DataBuf");
    ASSERT_EQ(data.result.vt, VT_ARRAY | VT_UI1);
    EXPECT_EQ(static_cast<int32_t>(data.result.parray->rgsabound[0].cElements), size);
    IVXBinaryObject* table = nullptr;
    ASSERT_EQ(binary->QueryInterface(IID_IVXBinaryObject, reinterpret_cast<void**>(&table)), S_OK);
    BYTE* direct = nullptr;
    EXPECT_EQ(table->get_DataBuf(&direct), S_OK);
    EXPECT_EQ(std::memcmp(direct, data.result.parray->pvData, static_cast<size_t>(size)), 0);
    table->Release();
    Answer item = Call(binary, u"GetItemBuf", {Var::Long(99)});
    EXPECT_EQ(item.hr, S_OK);
    EXPECT_EQ(item.result.vt, VT_EMPTY);
    binary->Release();
}

TEST_F(ComDispatch, TheTablesOfFunctions) {
    // The same members through IVXReport's table, as a C++ client calls them.
    IVXReport* r = nullptr;
    ASSERT_EQ(report->QueryInterface(IID_IVXReport, reinterpret_cast<void**>(&r)), S_OK);
    EXPECT_EQ(static_cast<IUnknown*>(r), static_cast<IUnknown*>(report));
    BSTR text = SysAllocString(u"Quarterly");
    EXPECT_EQ(r->put_Title(text), S_OK);
    SysFreeString(text);
    BSTR title = nullptr;
    EXPECT_EQ(r->get_Title(&title), S_OK);
    EXPECT_EQ(vexil::com::BstrView(title), u"Quarterly");
    SysFreeString(title);
    EXPECT_EQ(r->get_Title(nullptr), E_POINTER);
    EXPECT_NE(TakeErrorText().find(u"null"), std::u16string::npos);
    IVXParameter* p = nullptr;
    BSTR name = SysAllocString(u"Direct");
    EXPECT_EQ(r->AddParameter(name, vexil::vxptInteger, &p), S_OK);
    SysFreeString(name);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->put_AsInteger(12), S_OK);
    LONG n = 0;
    EXPECT_EQ(p->get_AsInteger(&n), S_OK);
    EXPECT_EQ(n, 12);
    // No detail grid: Nothing with success; once inserted, the grid through its own table.
    IVXDetailGrid* grid = reinterpret_cast<IVXDetailGrid*>(1);
    EXPECT_EQ(r->get_DetailGrid(&grid), S_OK);
    EXPECT_EQ(grid, nullptr);
    ASSERT_EQ(r->InsertDetailGrid(&grid), S_OK);
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->put_FixCols(2), S_OK);
    n = 0;
    EXPECT_EQ(grid->get_FixCols(&n), S_OK);
    EXPECT_EQ(n, 2);
    grid->Release();
    // ISupportErrorInfo answers for the object's interfaces.
    ISupportErrorInfo* support = nullptr;
    ASSERT_EQ(p->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(&support)), S_OK);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IVXObject), S_OK);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IVXReport), S_FALSE);
    support->Release();
    EXPECT_EQ(p->Release(), 0u);
    EXPECT_EQ(r->Release(), 1u);
}

}  // namespace dispatch_test
