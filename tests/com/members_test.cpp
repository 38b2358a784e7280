// The generated members against the engine objects behind them, walked from the member rows
// (tests/com/commembers.inc, generated with the members): every property of a simple type of
// every built interface is set and read through Invoke by its DISPID on a live object (the first
// of its interface that a walk from a report holding every kind of object reaches) and compared
// with the engine object's own value (found through the object's _ObjPtr); every member's name
// leads to its DISPID and every property of an object type answers one; every live object
// answers QueryInterface for its interface, describes it through GetTypeInfo with the DISPIDs
// IDispatch answers, and every method given one argument too many answers DISP_E_BADPARAMCOUNT.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "com/forward.h"
#include "com/gen/interfaces.h"
#include "comtest.h"
#include "engine/model/chart/chart.h"
#include "engine/model/controls/graphicsobject.h"
#include "engine/model/grid/columns.h"
#include "engine/model/grid/crosstab.h"
#include "engine/model/grid/freegrid.h"
#include "engine/model/report/utility.h"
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
#undef VXCOM_PROPERTY
#undef VXCOM_LINK
#undef VXCOM_METHOD
#undef VXCOM_INTERFACE
struct MethodRow {
    const char* cls;
    const char* name;
    DISPID dispid;
    unsigned args;
};
#define VXCOM_INTERFACE(C)
#define VXCOM_PROPERTY(C, N, D, K, E, R, W)
#define VXCOM_LINK(C, N, D, T, B)
#define VXCOM_METHOD(C, N, D, A) {#C, #N, D, A},
const MethodRow kMethods[] = {
#include "com/commembers.inc"
};
#undef VXCOM_INTERFACE
#undef VXCOM_METHOD
struct InterfaceRow {
    const char* cls;
    const IID* iid;
};
#define VXCOM_INTERFACE(C) {#C, &IID_IVX##C},
#define VXCOM_METHOD(C, N, D, A)
const InterfaceRow kInterfaces[] = {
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

// The object behind an IDispatch of this library.
const vexil::com::VXWrapper& WrapperOf(IDispatch* d) {
    return *static_cast<const vexil::com::VXWrapper*>(static_cast<const void*>(d));
}

// The walk over the objects of a report that holds every kind of object: from the report through
// every readable property of a built interface and every collection's items, plus the objects no
// property of a built interface leads to yet (an option of each export type, a big number, a
// date-time, made by the engine and wrapped as the report's), the first object of each
// interface kept by the interface's name.
bool NameIs(const vexil::com::VXWrapper& w, const char* name) {
    return std::string(w.iface->name) == name;
}

class ComMembers : public testing::Test {
protected:
    void SetUp() override {
        report = NewReport();
        ASSERT_NE(report, nullptr);
        const std::u16string every = U16(std::string(VX_FIXTURES_DIR) + "/model/every_object.json");
        ASSERT_EQ(Call(report, u"LoadFromFile", {Var::Text(every.c_str())}).result.boolVal,
                  VARIANT_TRUE);
        engine = static_cast<vexil::CVXReport*>(
            EngineOf<vexil::CVXReport>(Get(report, u"_ObjPtr").result.ullVal));
        std::vector<IDispatch*> queue = {report};
        report->AddRef();
        const vexil::PublicEnumInfo* types = memberprobe::PublicEnum("VXExportType");
        for (int i = 0; types && i < types->count; ++i) {
            options.emplace_back(vexil::CVXExportOption::Create(types->constants[i].value, engine));
            queue.push_back(Made(vexil::com::RetOption(report, &made, vexil::com::kIfExportOption,
                                                      options.back().get())));
        }
        vexil::CVXUtility& utility = *engine->GetUtility();
        queue.push_back(Made(vexil::com::RetValue(report, &made, vexil::com::kIfBigNum,
                                                  utility.CreateBigNum())));
        queue.push_back(Made(vexil::com::RetValue(report, &made, vexil::com::kIfDateTime,
                                                  utility.CreateDateTime())));
        // The graphics object of custom drawing and its canvas context.
        queue.push_back(Made(vexil::com::RetValue(report, &made, vexil::com::kIfGraphics,
                                                  engine->GetGraphicsObject())));
        queue.push_back(GetObject(queue.back(), u"getContext", {Var::Text(u"2d")}));
        queue.push_back(GetObject(report, u"ExportDirectToBinaryObject", {Var::Long(vexil::vxetTXT)}));
        queue.push_back(GetObject(report, u"FieldByName", {Var::Text(u"Customer")}));
        std::set<std::pair<uint64_t, std::string>> seen;
        for (size_t at = 0; at < queue.size(); ++at) {
            IDispatch* d = queue[at];
            if (!d) continue;
            const vexil::com::VXWrapper& w = WrapperOf(d);
            const uint64_t address = Get(d, u"_ObjPtr").result.ullVal;
            if (!seen.insert({address, w.iface->name}).second) {
                d->Release();
                continue;
            }
            std::vector<std::string> chain;
            for (const vexil::com::VXInterfaceInfo* i = w.iface; i; i = i->base)
                chain.push_back(i->name + 3);  // without "IVX"
            for (const std::string& name : chain) {
                if (live.emplace(name, d).second) d->AddRef();
                for (const NamedRow& row : kNamed)
                    if (*row.type && row.built && name == row.cls)
                        if (Answer a = ByDispid(d, row.dispid, DISPATCH_PROPERTYGET);
                            a.result.vt == VT_DISPATCH && a.result.pdispVal) {
                            queue.push_back(a.result.pdispVal);
                            a.result.pdispVal->AddRef();
                        }
            }
            // A free grid's cells, columns and rows come by method.
            if (NameIs(w, "IVXFreeGrid")) {
                queue.push_back(GetObject(d, u"CellAt", {Var::Long(1), Var::Long(1)}));
                queue.push_back(GetObject(d, u"ColumnAt", {Var::Long(1)}));
                queue.push_back(GetObject(d, u"RowAt", {Var::Long(1)}));
            }
            // A collection's items, and the pictures of the image list.
            if (IdOf(d, u"Count") != DISPID_UNKNOWN && IdOf(d, u"Item") != DISPID_UNKNOWN)
                for (int32_t i = 1; i <= Get(d, u"Count").result.lVal; ++i)
                    queue.push_back(GetObject(d, u"Item", {Var::Long(i)}));
            d->Release();
        }
    }
    void TearDown() override {
        for (auto& [name, object] : live) object->Release();
        live.clear();
        EXPECT_EQ(report->Release(), 0u);
        options.clear();
    }
    // The object an engine object was wrapped as (null when wrapping failed).
    IDispatch* Made(HRESULT hr) {
        EXPECT_EQ(hr, S_OK);
        return static_cast<IDispatch*>(std::exchange(made, nullptr));
    }

    IDispatch* report = nullptr;
    vexil::CVXReport* engine = nullptr;
    void* made = nullptr;
    std::vector<std::unique_ptr<vexil::CVXExportOption>> options;
    std::map<std::string, IDispatch*> live;
};

TEST_F(ComMembers, EveryPropertyReachesItsOwnEngineValue) {
    const memberprobe::WalkState state(*engine);
    const memberprobe::Tally tally =
        memberprobe::CheckRows(kProperties, [&](const PropertyRow& row, memberprobe::Probe& p) {
            const auto found = live.find(row.cls);
            if (found == live.end()) return false;
            IDispatch* d = found->second;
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
    EXPECT_GT(tally.checked, 300);
}

TEST_F(ComMembers, NamesLeadToTheirDispidsAndObjectPropertiesAnswerObjects) {
    for (const NamedRow& row : kNamed) {
        ASSERT_TRUE(live.count(row.cls)) << "no live " << row.cls << " was reached";
        IDispatch* d = live[row.cls];
        const std::u16string name = U16(row.name);
        EXPECT_EQ(IdOf(d, name.c_str()), row.dispid) << row.cls << "." << row.name;
        if (!*row.type) continue;
        // Every interface is built: no member answers E_NOTIMPL.
        EXPECT_TRUE(row.built) << row.cls << "." << row.name;
        Answer a = ByDispid(d, row.dispid, DISPATCH_PROPERTYGET);
        EXPECT_EQ(a.hr, S_OK) << row.cls << "." << row.name;
        EXPECT_EQ(a.result.vt, VT_DISPATCH) << row.cls << "." << row.name;
    }
}

TEST_F(ComMembers, EveryInterfaceIsReachedAndAnswersForItsIid) {
    for (const InterfaceRow& row : kInterfaces) {
        const auto found = live.find(row.cls);
        ASSERT_NE(found, live.end()) << "no live " << row.cls << " was reached";
        void* as = nullptr;
        EXPECT_EQ(found->second->QueryInterface(*row.iid, &as), S_OK) << row.cls;
        if (as) static_cast<IUnknown*>(as)->Release();
    }
}

// Every live object describes its interface, and each member's DISPID is the one its type
// information gives the member's name, with a function of that DISPID (a method's with as
// many parameters as the method takes).
TEST_F(ComMembers, EveryDispidMatchesTheTypeInformation) {
    std::map<IDispatch*, std::multimap<MEMBERID, std::pair<INVOKEKIND, SHORT>>> functions;
    for (const auto& [name, d] : live) {
        UINT count = 0;
        EXPECT_EQ(d->GetTypeInfoCount(&count), S_OK);
        EXPECT_EQ(count, 1u) << name;
        ITypeInfo* t = nullptr;
        ASSERT_EQ(d->GetTypeInfo(0, LOCALE_USER_DEFAULT, &t), S_OK) << name;
        TYPEATTR* a = nullptr;
        ASSERT_EQ(t->GetTypeAttr(&a), S_OK);
        EXPECT_EQ(a->guid, *WrapperOf(d).iface->iid) << name;
        EXPECT_EQ(a->typekind, TKIND_DISPATCH) << name;
        auto& list = functions[d];
        for (UINT i = 0; i < a->cFuncs; ++i) {
            FUNCDESC* f = nullptr;
            ASSERT_EQ(t->GetFuncDesc(i, &f), S_OK);
            list.emplace(f->memid, std::make_pair(f->invkind, f->cParams));
            t->ReleaseFuncDesc(f);
        }
        t->ReleaseTypeAttr(a);
        t->Release();
    }
    // The MEMBERID the object's type information gives a name.
    const auto idOf = [](IDispatch* d, const char* member) {
        ITypeInfo* t = nullptr;
        MEMBERID id = MEMBERID_NIL;
        if (d->GetTypeInfo(0, LOCALE_USER_DEFAULT, &t) != S_OK) return id;
        std::u16string name = U16(member);
        LPOLESTR names[] = {name.data()};
        t->GetIDsOfNames(names, 1, &id);
        t->Release();
        return id;
    };
    for (const MethodRow& m : kMethods) {
        IDispatch* d = live.at(m.cls);
        EXPECT_EQ(idOf(d, m.name), m.dispid) << m.cls << "." << m.name;
        const auto range = functions[d].equal_range(m.dispid);
        bool method = false;
        for (auto it = range.first; it != range.second; ++it)
            if (it->second.first == INVOKE_FUNC && it->second.second == static_cast<SHORT>(m.args))
                method = true;
        EXPECT_TRUE(method) << m.cls << "." << m.name;
    }
    for (const NamedRow& row : kNamed) {
        IDispatch* d = live.at(row.cls);
        EXPECT_EQ(idOf(d, row.name), row.dispid) << row.cls << "." << row.name;
        EXPECT_TRUE(functions[d].count(row.dispid)) << row.cls << "." << row.name;
    }
}

TEST_F(ComMembers, EveryMethodRefusesOneArgumentTooMany) {
    for (const MethodRow& row : kMethods) {
        IDispatch* d = live.at(row.cls);
        std::vector<Var> args(row.args + 1, Var::Long(1));
        DISPPARAMS params{args.data(), nullptr, row.args + 1, 0};
        Var result;
        EXCEPINFO excep{};
        UINT argErr = 0;
        EXPECT_EQ(d->Invoke(row.dispid, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params,
                            &result, &excep, &argErr),
                  DISP_E_BADPARAMCOUNT)
            << row.cls << "." << row.name;
        SysFreeString(excep.bstrSource);
        SysFreeString(excep.bstrDescription);
    }
}

}  // namespace members_test
