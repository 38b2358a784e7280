// The generated members against the engine objects behind them, walked from the member rows
// (tests/com/commembers.inc, generated with the members): every property of a simple type of
// every built interface is set and read through Invoke by its DISPID on a live object and
// compared with the engine object's own value (found through the object's _ObjPtr); every
// member's name leads to its DISPID; a property of a planned interface answers E_NOTIMPL.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "comtest.h"
#include "engine/model/report/exportoption.h"
#include "engine/model/report/parameter.h"
#include "engine/model/values/values.h"
#include "support/memberprobe.h"

namespace members_test {

using namespace comtest;
using memberprobe::Kind;
using memberprobe::Value;

// The engine object of a wrapper of class T, from its _ObjPtr (the address of its root class).
template <class T>
void* EngineOf(uint64_t address) {
    if constexpr (std::is_base_of_v<vexil::CVXObject, T>)
        return static_cast<T*>(reinterpret_cast<vexil::CVXObject*>(address));
    else if constexpr (std::is_base_of_v<vexil::CVXExportOption, T>)
        return static_cast<T*>(reinterpret_cast<vexil::CVXExportOption*>(address));
    else
        return reinterpret_cast<T*>(address);
}

struct PropertyRow {
    const char* cls;
    const char* name;
    DISPID dispid;
    Kind kind;
    const char* enumName;
    bool read;
    bool write;
    void* (*engine)(uint64_t address);
    memberprobe::EngineRead engineRead;
    memberprobe::EngineWrite engineWrite;
};
struct NamedRow {
    const char* cls;
    const char* name;
    DISPID dispid;
    const char* type;  // a link's interface object, else ""
    bool built;
};

#define VXCOM_INTERFACE(C)
#define VXCOM_LINK(C, N, D, T, B)
#define VXCOM_METHOD(C, N, D, A)
#define VXCOM_EVENT(D, N, A)
#define VXCOM_PROPERTY(C, N, D, K, E, R, W)                                                     \
    {#C, #N, D, Kind::K, E, R, W, &EngineOf<vexil::CVX##C>,                                     \
     +[](void* o, Kind k, Value& out) {                                                          \
         return MEMBERPROBE_READ(N)(static_cast<vexil::CVX##C*>(o), k, out);                     \
     },                                                                                          \
     +[](void* o, const Value& v) { return MEMBERPROBE_WRITE(N)(static_cast<vexil::CVX##C*>(o), v); }},
const PropertyRow kProperties[] = {
#include "com/commembers.inc"
};
#undef VXCOM_PROPERTY
#undef VXCOM_LINK
#undef VXCOM_METHOD
#define VXCOM_PROPERTY(C, N, D, K, E, R, W) {#C, #N, D, "", true},
#define VXCOM_LINK(C, N, D, T, B) {#C, #N, D, #T, B},
#define VXCOM_METHOD(C, N, D, A) {#C, #N, D, "", true},
const NamedRow kNamed[] = {
#include "com/commembers.inc"
};
#undef VXCOM_INTERFACE
#undef VXCOM_PROPERTY
#undef VXCOM_LINK
#undef VXCOM_METHOD
#undef VXCOM_EVENT

Value FromVariant(const VARIANT& v, Kind k) {
    switch (v.vt) {
        case VT_BSTR: return std::u16string(vexil::com::BstrView(v.bstrVal));
        case VT_BOOL:
            if (k == Kind::kBool && (v.boolVal == VARIANT_TRUE || v.boolVal == VARIANT_FALSE))
                return v.boolVal == VARIANT_TRUE;
            return int64_t{v.boolVal};
        case VT_I4:
            return k == Kind::kColour ? int64_t{static_cast<uint32_t>(v.lVal)} : int64_t{v.lVal};
        case VT_I8: return int64_t{v.llVal};
        case VT_CY: return int64_t{v.cyVal.int64};
        case VT_R8: return v.dblVal;
        default: return {};
    }
}

Var ToVariant(const Value& value, Kind k) {
    if (const auto* t = std::get_if<std::u16string>(&value)) return Var::Text(t->c_str());
    if (const auto* b = std::get_if<bool>(&value)) return Var::Bool(*b);
    if (const auto* d = std::get_if<double>(&value)) return Var::Double(*d);
    Var v;
    if (const auto* n = std::get_if<int64_t>(&value)) {
        if (k == Kind::kInt64) {
            v.vt = VT_I8;
            v.llVal = *n;
        } else if (k == Kind::kCurrency) {
            v.vt = VT_CY;
            v.cyVal.int64 = *n;
        } else {
            v.vt = VT_I4;
            v.lVal = static_cast<int32_t>(*n);
        }
    }
    return v;
}

// Invoke by DISPID.
Answer ByDispid(IDispatch* d, DISPID id, WORD flags, Var* value = nullptr) {
    Answer a;
    DISPID put = DISPID_PROPERTYPUT;
    DISPPARAMS params{value, value ? &put : nullptr, value ? 1u : 0u, value ? 1u : 0u};
    EXCEPINFO excep{};
    a.hr = d->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, &a.result, &excep,
                     &a.argErr);
    a.scode = excep.scode;
    SysFreeString(excep.bstrSource);
    SysFreeString(excep.bstrDescription);
    return a;
}

class ComMembers : public testing::Test {
protected:
    void SetUp() override {
        report = NewReport();
        ASSERT_NE(report, nullptr);
        LoadFixture(report);
        for (const char* name : {"Report", "Object"}) {
            live[name] = report;
            report->AddRef();
        }
        live["Parameters"] = GetObject(report, u"Parameters");
        live["Parameter"] = GetObject(report, u"AddParameter",
                                      {Var::Text(u"Probe"), Var::Long(vexil::vxptString)});
        live["BinaryObject"] =
            GetObject(report, u"ExportDirectToBinaryObject", {Var::Long(vexil::vxetTXT)});
        live["E2PDFOption"] = GetObject(report, u"PrepareExport", {Var::Long(vexil::vxetPDF)});
        live["ExportOption"] = live["E2PDFOption"];
        live["E2PDFOption"]->AddRef();
        for (auto& [name, object] : live) ASSERT_NE(object, nullptr) << name;
    }
    void TearDown() override {
        for (auto& [name, object] : live)
            if (object) object->Release();
        EXPECT_EQ(report->Release(), 0u);
    }
    IDispatch* report = nullptr;
    std::map<std::string, IDispatch*> live;
};

TEST_F(ComMembers, EveryPropertyReachesItsOwnEngineValue) {
    vexil::CVXReport* engine = static_cast<vexil::CVXReport*>(
        EngineOf<vexil::CVXReport>(Get(report, u"_ObjPtr").result.ullVal));
    const memberprobe::WalkState state(*engine);
    const memberprobe::Tally tally =
        memberprobe::CheckRows(kProperties, [&](const PropertyRow& row, memberprobe::Probe& p) {
            IDispatch* d = live[row.cls];
            if (!d) return false;
            p.engine = row.engine(ByDispid(d, 2100, DISPATCH_PROPERTYGET).result.ullVal);
            p.engineRead = row.engineRead;
            p.engineWrite = row.engineWrite;
            if (row.read)
                p.get = [&row, d] {
                    Answer a = ByDispid(d, row.dispid, DISPATCH_PROPERTYGET);
                    EXPECT_EQ(a.hr, S_OK) << row.cls << "." << row.name;
                    return FromVariant(a.result, row.kind);
                };
            if (row.write)
                p.set = [&row, d](const Value& v) {
                    Var value = ToVariant(v, row.kind);
                    EXPECT_EQ(ByDispid(d, row.dispid, DISPATCH_PROPERTYPUT, &value).hr, S_OK)
                        << row.cls << "." << row.name;
                };
            return true;
        });
    EXPECT_GT(tally.checked, 90);
}

TEST_F(ComMembers, NamesLeadToTheirDispidsAndPlannedInterfacesAnswerNotImplemented) {
    int planned = 0;
    for (const NamedRow& row : kNamed) {
        IDispatch* d = live[row.cls];
        ASSERT_NE(d, nullptr) << row.cls;
        const std::u16string name = U16(row.name);
        EXPECT_EQ(IdOf(d, name.c_str()), row.dispid) << row.cls << "." << row.name;
        if (!*row.type) continue;
        Answer a = ByDispid(d, row.dispid, DISPATCH_PROPERTYGET);
        if (row.built) {
            EXPECT_EQ(a.hr, S_OK) << row.cls << "." << row.name;
            EXPECT_EQ(a.result.vt, VT_DISPATCH);
        } else {
            ++planned;
            EXPECT_EQ(a.hr, DISP_E_EXCEPTION) << row.cls << "." << row.name;
            EXPECT_EQ(a.scode, E_NOTIMPL) << row.cls << "." << row.name;
        }
    }
    EXPECT_GT(planned, 10);
}

}  // namespace members_test
