// The type information against what it describes: the C tables of functions (offsets as a C
// compiler lays vexil/vxdesktop.h out, tests/com/vtable_slots.c), the counts of function entries
// the interfaces are given in tools/api/com.txt, the dispatch rows the objects answer with, the
// engine's public enumerations and the report object's class and events.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "com/base/combase.h"
#include "com/gen/interfaces.h"
#include "comtest.h"
#include "vexil/enums.h"
#include "vtable_slots.h"

namespace typeinfo_test {

using namespace comtest;

// A reference to a type information that goes with the scope.
struct Info {
    // Takes over the reference the caller already holds, without an AddRef, so a pointer filled in
    // by a COM call can be handed straight in. A null pointer makes an empty holder.
    explicit Info(ITypeInfo* p = nullptr) : t(p) {}
    // A copy would be a second owner of one reference, and the destructors would release it twice;
    // only moves are allowed.
    Info(const Info&) = delete;
    Info& operator=(const Info&) = delete;
    Info(Info&& o) noexcept : t(o.t) { o.t = nullptr; }
    Info& operator=(Info&& o) noexcept {
        // Without this check a self-assignment would release the reference and then keep the dead
        // pointer.
        if (this != &o) {
            if (t) t->Release();
            t = o.t;
            o.t = nullptr;
        }
        return *this;
    }
    ~Info() {
        if (t) t->Release();
    }
    ITypeInfo* operator->() const { return t; }
    ITypeInfo* t;
};

// The description of a type, freed with the scope.
struct Attr {
    // Only borrows the type information. An Attr must therefore be declared after the Info that
    // owns the pointer, so that it is destroyed first and ReleaseTypeAttr still has a live object.
    explicit Attr(ITypeInfo* t) : info(t) { EXPECT_EQ(t->GetTypeAttr(&a), S_OK); }
    ~Attr() { info->ReleaseTypeAttr(a); }
    const TYPEATTR* operator->() const { return a; }
    ITypeInfo* info;
    TYPEATTR* a = nullptr;
};

// The description of function i, under the same rule of lifetime as Attr: the type information
// must outlive it. When GetFuncDesc fails and f stays null, the destructor has nothing to free, so
// callers test f before they use it.
struct Func {
    Func(ITypeInfo* t, UINT i) : info(t) { EXPECT_EQ(t->GetFuncDesc(i, &f), S_OK) << i; }
    ~Func() {
        if (f) info->ReleaseFuncDesc(f);
    }
    const FUNCDESC* operator->() const { return f; }
    ITypeInfo* info;
    FUNCDESC* f = nullptr;
};

// With MEMBERID_NIL the name is that of the type itself, otherwise that of the member. The doc
// string is copied out only when a caller passes a place for it, but both BSTRs are freed here
// either way.
std::string NameOf(ITypeInfo* t, MEMBERID memid = MEMBERID_NIL, std::string* doc = nullptr) {
    BSTR name = nullptr, text = nullptr;
    EXPECT_EQ(t->GetDocumentation(memid, &name, &text, nullptr, nullptr), S_OK);
    std::string out = U8(std::u16string(vexil::com::BstrView(name)));
    if (doc) *doc = U8(std::u16string(vexil::com::BstrView(text)));
    SysFreeString(name);
    SysFreeString(text);
    return out;
}

// The member's name comes first and its parameters' names follow. The array holds 16 names, so a
// function with up to 15 named parameters fits. A memid that is not found gives an empty vector,
// which callers must rule out before they index it.
std::vector<std::string> NamesOf(ITypeInfo* t, MEMBERID memid) {
    BSTR names[16] = {};
    UINT count = 0;
    std::vector<std::string> out;
    if (t->GetNames(memid, names, 16, &count) != S_OK) return out;
    for (UINT i = 0; i < count; ++i) {
        out.push_back(U8(std::u16string(vexil::com::BstrView(names[i]))));
        SysFreeString(names[i]);
    }
    return out;
}

// A reference handle has meaning only in the type information that gave it out, so t must be the
// one the handle was read from.
Info Ref(ITypeInfo* t, HREFTYPE ref) {
    ITypeInfo* out = nullptr;
    EXPECT_EQ(t->GetRefTypeInfo(ref, &out), S_OK);
    return Info(out);
}

// Index 0 of an interface is its base, and the indexes of a coclass are its interfaces in order.
// Index -1, cast to UINT, leads from the dispatch view of a dual interface to its table view.
Info Impl(ITypeInfo* t, UINT index) {
    HREFTYPE ref = 0;
    EXPECT_EQ(t->GetRefTypeOfImplType(index, &ref), S_OK) << index;
    return Ref(t, ref);
}

// The library, reached as a client reaches it: from a report's type information.
class ComTypeInfo : public testing::Test {
protected:
    void SetUp() override {
        report = NewReport();
        ASSERT_NE(report, nullptr);
        ITypeInfo* t = nullptr;
        ASSERT_EQ(report->GetTypeInfo(0, LOCALE_USER_DEFAULT, &t), S_OK);
        // The holder was empty until now, so nothing is released here, and it becomes the owner of
        // the reference GetTypeInfo returned.
        reportInfo.t = t;
        UINT index = 99;
        ASSERT_EQ(t->GetContainingTypeLib(&lib, &index), S_OK);
        EXPECT_EQ(index, 0u);  // the first interface of the library
    }
    void TearDown() override {
        if (lib) lib->Release();
        // Moving an empty holder in releases the reference now, before the report goes, and not
        // when the fixture is destroyed.
        reportInfo = Info();
        if (report) report->Release();
    }
    Info OfGuid(const GUID& guid) {
        ITypeInfo* t = nullptr;
        EXPECT_EQ(lib->GetTypeInfoOfGuid(guid, &t), S_OK);
        return Info(t);
    }
    // The type of a function's parameter (or result, -1) after the pointers: its name.
    std::string TypeName(ITypeInfo* owner, const TYPEDESC& d) {
        // Each pointer level adds a "*" behind the name: a pointer to a VT_R8 (5) becomes "vt5*",
        // and a pointer to the user-defined IVXColumn becomes "IVXColumn*". Plain types are
        // written as "vt" and their number, so the expectations can stay simple strings.
        const TYPEDESC* at = &d;
        std::string out;
        while (at->vt == VT_PTR) {
            out += "*";
            at = at->lptdesc;
        }
        if (at->vt != VT_USERDEFINED) return "vt" + std::to_string(at->vt) + out;
        // The handle belongs to the owner's type information and is resolved there, not through
        // the library.
        Info target = Ref(owner, at->hreftype);
        return NameOf(target.t) + out;
    }

    IDispatch* report = nullptr;
    Info reportInfo;
    ITypeLib* lib = nullptr;
};

TEST_F(ComTypeInfo, TheLibraryNamesItselfAndFindsEachTypeByIndexAndGuid) {
    TLIBATTR* attr = nullptr;
    ASSERT_EQ(lib->GetLibAttr(&attr), S_OK);
    GUID libid;
    ASSERT_TRUE(vexil::com::ParseGuid(u"{0110DA83-3151-48DD-AA35-B3382434D9B5}", libid));
    EXPECT_EQ(attr->guid, libid);
    EXPECT_EQ(attr->wMajorVerNum, 7);
    EXPECT_EQ(attr->wMinorVerNum, 0);
    EXPECT_EQ(attr->lcid, LOCALE_NEUTRAL);
    EXPECT_EQ(attr->syskind, SYS_WIN64);
    lib->ReleaseTLibAttr(attr);
    BSTR name = nullptr, doc = nullptr, file = nullptr;
    ASSERT_EQ(lib->GetDocumentation(-1, &name, &doc, nullptr, &file), S_OK);
    EXPECT_EQ(U8(std::u16string(vexil::com::BstrView(name))), "vxdesktopLib");
    EXPECT_EQ(U8(std::u16string(vexil::com::BstrView(doc))), "Vexil7 Desktop Type Library");
    EXPECT_EQ(file, nullptr);  // no help file
    SysFreeString(name);
    SysFreeString(doc);

    // The interfaces, the event interface, four coclasses, and a tag and an alias per
    // enumeration.
    const UINT count = lib->GetTypeInfoCount();
    // Besides the interfaces this makes 1 + 4 + 150 = 155 types. A new enumeration adds two types,
    // so 75 has to change here and in the kinds counted below.
    EXPECT_EQ(count, static_cast<UINT>(vexil::com::kBuiltInterfaceCount + 1 + 4 + 2 * 75));
    std::map<int, int> kinds;
    std::set<std::string> names;
    for (UINT i = 0; i < count; ++i) {
        ITypeInfo* t = nullptr;
        ASSERT_EQ(lib->GetTypeInfo(i, &t), S_OK) << i;
        // Owns t from here on, so that a failing ASSERT later in the loop still releases it. It
        // stands before the Attr, which needs t until its own end.
        Info held(t);
        Attr a(t);
        TYPEKIND kind;
        ASSERT_EQ(lib->GetTypeInfoType(i, &kind), S_OK);
        // The library can tell a type's kind without handing out the type information; both routes
        // must agree.
        EXPECT_EQ(kind, a->typekind) << i;
        ++kinds[a->typekind];
        const std::string n = NameOf(t);
        // insert reports false in second when the name was already there, which is how a duplicate
        // shows.
        EXPECT_TRUE(names.insert(n).second) << "two types are named " << n;
        EXPECT_EQ(NameOf(t), n);
        ITypeLib* back = nullptr;
        UINT at = 0;
        ASSERT_EQ(t->GetContainingTypeLib(&back, &at), S_OK);
        // The very same library object must come back, not an equal one. The call added a
        // reference, which is given back below.
        EXPECT_EQ(back, lib);
        EXPECT_EQ(at, i) << n;
        back->Release();
        // Each type with a GUID is found by it again; the tag enumerations have none.
        if (a->typekind == TKIND_ENUM) {
            EXPECT_EQ(a->guid, IID_NULL) << n;
            continue;
        }
        // The lookup adds a reference of its own, which found releases; the comparison is of the
        // pointers, so index and GUID must lead to one object.
        Info found = OfGuid(a->guid);
        EXPECT_EQ(found.t, t) << n;
    }
    // The one extra dispatch type is the event interface, which has no table of functions to
    // compare.
    EXPECT_EQ(kinds[TKIND_DISPATCH], vexil::com::kBuiltInterfaceCount + 1);
    EXPECT_EQ(kinds[TKIND_COCLASS], 4);
    EXPECT_EQ(kinds[TKIND_ENUM], 75);
    EXPECT_EQ(kinds[TKIND_ALIAS], 75);

    // What is not there.
    ITypeInfo* none = reinterpret_cast<ITypeInfo*>(1);
    EXPECT_EQ(lib->GetTypeInfo(count, &none), TYPE_E_ELEMENTNOTFOUND);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(lib->GetTypeInfoOfGuid(IID_IClassFactory, &none), TYPE_E_ELEMENTNOTFOUND);
    EXPECT_EQ(lib->GetTypeInfoOfGuid(IID_NULL, &none), TYPE_E_ELEMENTNOTFOUND);
    EXPECT_EQ(lib->GetTypeInfo(0, nullptr), E_POINTER);
    // The last valid index is count - 1, so count is the first one that must fail, even when no
    // output is asked for.
    EXPECT_EQ(lib->GetDocumentation(static_cast<INT>(count), nullptr, nullptr, nullptr, nullptr),
              TYPE_E_ELEMENTNOTFOUND);
    EXPECT_EQ(lib->GetTypeComp(nullptr), E_NOTIMPL);
}

// Every built interface: the view of its table of functions lists as many function entries as
// com.txt gives it, in table order, each at the byte offset of its slot in the C table, with
// the DISPID and kind of call of the C rows, a result as [out, retval]; its base is the base
// interface's view; its dispatch view is dual and lists the members of the base interfaces too.
TEST_F(ComTypeInfo, EveryInterfaceMatchesItsCTableAndItsCount) {
    // Gathered from the flat C rows, keyed by interface: its slots in table order, the number of
    // entries it adds itself, and its IID.
    std::map<std::string, std::vector<const VXCSlot*>> slots;
    std::map<std::string, int> own;
    std::map<std::string, const GUID*> iids;
    for (size_t i = 0; i < kCSlotCount; ++i) {
        // A row with DISPID -1 and no slot name is the header of an interface. Its kind field then
        // holds the count of entries, not a kind of call, and its iid field the interface's IID.
        if (kCSlots[i].dispid == -1 && !*kCSlots[i].slot) {
            own[kCSlots[i].iface] = kCSlots[i].kind;
            iids[kCSlots[i].iface] = kCSlots[i].iid;
        } else
            slots[kCSlots[i].iface].push_back(&kCSlots[i]);
    }
    ASSERT_EQ(own.size(), static_cast<size_t>(vexil::com::kBuiltInterfaceCount));
    for (const auto& [iface, count] : own) {
        SCOPED_TRACE(iface);
        const GUID& iid = *iids[iface];
        Info dispatch = OfGuid(iid);
        ASSERT_NE(dispatch.t, nullptr);
        EXPECT_EQ(NameOf(dispatch.t), iface);
        // Dispatch view and table view share one IID, so the table view cannot be asked for by
        // GUID; it is reached through the dispatch view at index -1.
        Info table = Impl(dispatch.t, static_cast<UINT>(-1));
        Attr d(dispatch.t), v(table.t);
        EXPECT_EQ(d->typekind, TKIND_DISPATCH);
        EXPECT_EQ(v->typekind, TKIND_INTERFACE);
        EXPECT_EQ(v->guid, iid);
        // Used as a mask: all three flags must be set in both views, while further flags are
        // allowed.
        const WORD dual = TYPEFLAG_FDUAL | TYPEFLAG_FNONEXTENSIBLE | TYPEFLAG_FOLEAUTOMATION;
        EXPECT_EQ(d->wTypeFlags & dual, dual);
        EXPECT_EQ(v->wTypeFlags & dual, dual);
        ASSERT_EQ(v->cFuncs, count);
        // An ASSERT, because the loop below indexes the slots up to count.
        ASSERT_EQ(slots[iface].size(), static_cast<size_t>(count));
        if (count > 0) {
            // The table's size in bytes reaches to the end of its last slot: with 8-byte pointers,
            // a last slot at offset 64 gives 72. An interface that adds no entries has no last
            // slot, and back() on an empty vector is undefined.
            EXPECT_EQ(v->cbSizeVft, slots[iface].back()->offset + sizeof(void*));
        }
        for (int i = 0; i < count; ++i) {
            const VXCSlot& s = *slots[iface][i];
            Func f(table.t, i);
            ASSERT_NE(f.f, nullptr);
            EXPECT_EQ(f->memid, s.dispid) << s.slot;
            EXPECT_EQ(f->invkind, s.kind) << s.slot;
            // The offset counts from the start of the whole table, the inherited entries included,
            // so an entry added to a base interface moves each slot behind it.
            EXPECT_EQ(static_cast<size_t>(f->oVft), s.offset) << s.slot;
            EXPECT_EQ(f->funckind, FUNC_PUREVIRTUAL);
            EXPECT_EQ(f->elemdescFunc.tdesc.vt, VT_HRESULT) << s.slot;
            // The slot's name without get_/put_/putref_ is the member's.
            std::string member = s.slot;
            // rfind with position 0 tests only the start of the string, so "get_BackColor" becomes
            // "BackColor" and a method's name stays whole. "putref_" does not begin with "put_",
            // so the order of the prefixes does not matter.
            for (const char* prefix : {"get_", "putref_", "put_"})
                if (member.rfind(prefix, 0) == 0) member = member.substr(std::strlen(prefix));
            // The get and put entries of a property share a DISPID, so both slots must lead to the
            // same member name.
            const std::vector<std::string> names = NamesOf(table.t, f->memid);
            ASSERT_FALSE(names.empty()) << s.slot;
            EXPECT_EQ(names[0], member);
            // A get has its result as its one [out, retval] parameter; a put none.
            if (s.kind == INVOKE_PROPERTYGET) {
                // Guards the index cParams - 1 on the next line, which would be -1 for a function
                // without parameters.
                ASSERT_GE(f->cParams, 1) << s.slot;
                const ELEMDESC& last = f->lprgelemdescParam[f->cParams - 1];
                EXPECT_EQ(last.paramdesc.wParamFlags, PARAMFLAG_FOUT | PARAMFLAG_FRETVAL) << s.slot;
                EXPECT_EQ(last.tdesc.vt, VT_PTR) << s.slot;
            }
            if (s.kind == INVOKE_PROPERTYPUT || s.kind == INVOKE_PROPERTYPUTREF) {
                ASSERT_GE(f->cParams, 1) << s.slot;
                for (int p = 0; p < f->cParams; ++p)
                    EXPECT_EQ(f->lprgelemdescParam[p].paramdesc.wParamFlags & PARAMFLAG_FRETVAL, 0);
            }
        }
        FUNCDESC* past = nullptr;
        // count is one past the last entry. The table view lists only what the interface adds, so
        // the entries of its base must not show up behind them.
        EXPECT_EQ(table->GetFuncDesc(count, &past), TYPE_E_ELEMENTNOTFOUND);
        // The base: another interface's table view, or IDispatch.
        Info base = Impl(table.t, 0);
        const std::string baseName = NameOf(base.t);
        // Adds up the functions the dispatch view should list, from the interface's own up to
        // IDispatch. With 10 of its own, a base that adds 4 and a base of that base that adds 3,
        // it ends at 17.
        int chain = count;
        if (baseName != "IDispatch") {
            ASSERT_TRUE(own.count(baseName)) << baseName;
            Attr b(base.t);
            EXPECT_EQ(b->typekind, TKIND_INTERFACE);
            // Starts at the base's own base, since the base is added after the loop. In the step,
            // Impl reads the old type information before the move assignment releases it.
            for (Info at = Impl(base.t, 0); NameOf(at.t) != "IDispatch"; at = Impl(at.t, 0))
                chain += own[NameOf(at.t)];
            chain += own[baseName];
        }
        EXPECT_EQ(d->cFuncs, chain);
        // The dispatch view is flat: its base is IDispatch even where the table view derives from
        // another interface, and so the inherited members are counted in its own functions.
        Info dispatchBase = Impl(dispatch.t, 0);
        EXPECT_EQ(NameOf(dispatchBase.t), "IDispatch");
    }
}

// The types members are declared with: enumerations by their alias, colours as OLE_COLOR,
// objects as pointers to their interface, the doubles XYZValue writes by reference.
TEST_F(ComTypeInfo, MembersAreDeclaredWithTheirTypes) {
    // The numbers after "vt" are the VARENUM values: 3 a long, 5 a double, 8 a BSTR, 11 a boolean,
    // 12 a VARIANT, 21 an unsigned 64-bit integer, 24 void. In the dispatch view the [out, retval]
    // parameter becomes the result, so BackColor has no parameters and the result "OLE_COLOR",
    // where the table view has an HRESULT and one pointer parameter.
    struct Case {
        const char* iface;
        const char* member;
        INVOKEKIND kind;
        std::vector<std::string> params;  // in the dispatch view; "" ends at the result
        std::string result;
    } cases[] = {
        {"IVXReport", "PrintPreviewEx", INVOKE_FUNC,
         {"VXPrintGenerateStyle", "vt11", "vt11"}, "vt24"},
        {"IVXReport", "BackColor", INVOKE_PROPERTYGET, {}, "OLE_COLOR"},
        {"IVXReport", "DetailGrid", INVOKE_PROPERTYGET, {}, "IVXDetailGrid*"},
        {"IVXReport", "Title", INVOKE_PROPERTYPUT, {"vt8"}, "vt24"},
        {"IVXChart", "XYZValue", INVOKE_FUNC, {"vt3", "vt3", "vt5*", "vt5*", "vt5*"}, "vt24"},
        {"IVXColumns", "Item", INVOKE_PROPERTYGET, {"vt12"}, "IVXColumn*"},
        {"IVXObject", "_ObjPtr", INVOKE_PROPERTYGET, {}, "vt21"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.iface) + "." + c.member);
        ITypeInfo* found = nullptr;
        // Searches by name, as the cases carry no GUIDs. The reference to the match is kept and
        // ends the loop; the others are released at once.
        for (UINT i = 0; i < lib->GetTypeInfoCount() && !found; ++i) {
            ITypeInfo* t = nullptr;
            lib->GetTypeInfo(i, &t);
            if (NameOf(t) == c.iface)
                found = t;
            else
                t->Release();
        }
        ASSERT_NE(found, nullptr);
        Info t(found);
        Attr a(t.t);
        bool seen = false;
        for (UINT i = 0; i < a->cFuncs; ++i) {
            Func f(t.t, i);
            // The kind has to match as well, because a property's get and put share the name.
            // at(0) throws if a function should have no name, where [0] would be undefined.
            if (f->invkind != c.kind || NamesOf(t.t, f->memid).at(0) != c.member) continue;
            seen = true;
            // The parameters are indexed below by the expected list, so a different number has to
            // stop the test first.
            ASSERT_EQ(f->cParams, static_cast<SHORT>(c.params.size()));
            for (size_t p = 0; p < c.params.size(); ++p)
                EXPECT_EQ(TypeName(t.t, f->lprgelemdescParam[p].tdesc), c.params[p]) << p;
            EXPECT_EQ(TypeName(t.t, f->elemdescFunc.tdesc), c.result);
            if (std::string(c.member) == "XYZValue") {
                // Parameters 0 and 1 are the plain longs; 2 is the first of the three doubles
                // passed by pointer, which must be marked as going both in and out.
                EXPECT_EQ(f->lprgelemdescParam[2].paramdesc.wParamFlags, PARAMFLAG_FIN | PARAMFLAG_FOUT);
            }
        }
        // Without this a member missing from the type information would skip every check in the
        // loop and still pass.
        EXPECT_TRUE(seen);
    }
}

// The 75 enumerations: a tag enumeration "tagVX..." with every constant of the engine's list and
// an alias with the alias GUID; a few values checked on their own.
TEST_F(ComTypeInfo, TheEnumerationsCarryTheirConstantsAndAliasGuids) {
    const vexil::PublicEnumInfo* list = vexil::GetPublicEnums();
    int aliases = 0;
    std::map<std::string, std::map<std::string, int32_t>> read;
    for (int e = 0; e < vexil::kPublicEnumCount; ++e) {
        const vexil::PublicEnumInfo& info = list[e];
        SCOPED_TRACE(info.name);
        GUID guid;
        ASSERT_TRUE(vexil::com::ParseGuid(U16(info.guid), guid));
        // The GUID of an enumeration belongs to its alias. The tag has none and is reached only
        // through the alias, by the handle in tdescAlias.
        Info alias = OfGuid(guid);
        ASSERT_NE(alias.t, nullptr);
        Attr a(alias.t);
        EXPECT_EQ(a->typekind, TKIND_ALIAS);
        EXPECT_EQ(NameOf(alias.t), info.name);
        ASSERT_EQ(a->tdescAlias.vt, VT_USERDEFINED);
        Info tag = Ref(alias.t, a->tdescAlias.hreftype);
        Attr t(tag.t);
        EXPECT_EQ(t->typekind, TKIND_ENUM);
        EXPECT_EQ(NameOf(tag.t), std::string("tag") + info.name);
        // Stops here on a difference, since the loop below indexes both the constants and the
        // variables up to this count.
        ASSERT_EQ(t->cVars, info.count);
        ++aliases;
        for (int k = 0; k < info.count; ++k) {
            VARDESC* v = nullptr;
            ASSERT_EQ(tag->GetVarDesc(k, &v), S_OK);
            EXPECT_EQ(v->varkind, VAR_CONST);
            ASSERT_EQ(v->lpvarValue->vt, VT_I4);
            // The value lies in a VARIANT owned by the VARDESC, so it is read before
            // ReleaseVarDesc.
            EXPECT_EQ(v->lpvarValue->lVal, info.constants[k].value);
            const std::vector<std::string> names = NamesOf(tag.t, v->memid);
            ASSERT_EQ(names.size(), 1u);
            EXPECT_EQ(names[0], info.constants[k].name);
            // The name leads back to the constant.
            std::u16string n = U16(names[0]);
            LPOLESTR p = n.data();
            MEMBERID id = 0;
            EXPECT_EQ(tag->GetIDsOfNames(&p, 1, &id), S_OK);
            EXPECT_EQ(id, v->memid);
            // Kept by enumeration and constant name for the checks after the loop.
            read[info.name][names[0]] = v->lpvarValue->lVal;
            tag->ReleaseVarDesc(v);
        }
        VARDESC* past = nullptr;
        EXPECT_EQ(tag->GetVarDesc(info.count, &past), TYPE_E_ELEMENTNOTFOUND);
    }
    EXPECT_EQ(aliases, 75);
    // Two names of one value; two enumerations sharing a number stay distinct types.
    EXPECT_EQ(read["VXTextEncodeMode"]["vxtemUTF8"], 2);
    EXPECT_EQ(read["VXTextEncodeMode"]["vxtemUTF8WithHead"], 2);
    // Counts names, not values, so the two names of the value 2 count twice.
    EXPECT_EQ(read["VXTextEncodeMode"].size(), 5u);
    EXPECT_EQ(read["VXPointMarkerStyle"]["vxpmsNone"], -1);
    EXPECT_EQ(read["VXSystemImage"]["vxsiChecked"], -1);
    EXPECT_EQ(read["VXLockType"]["vxltAll"], 10);
    EXPECT_EQ(read["VXExportImageType"].count("vxeitTIFF"), 1u);
    EXPECT_EQ(read["VXExportImageType"]["vxeitTIFF"], 5);
    GUID lockType;
    ASSERT_TRUE(vexil::com::ParseGuid(u"{83DF3AE2-5BC8-4955-AA9B-8297FCC7F9EC}", lockType));
    Info lock = OfGuid(lockType);
    EXPECT_EQ(NameOf(lock.t), "VXLockType");
}

// The report object's class: VXReport, created by clients, with IVXReport as its default
// interface and _IVXReportEvents as its default source, whose 29 events carry their DISPIDs
// and parameters; the property pages' classes are hidden.
TEST_F(ComTypeInfo, TheReportsClassAndItsEvents) {
    IProvideClassInfo2* provide = nullptr;
    ASSERT_EQ(report->QueryInterface(IID_IProvideClassInfo2, reinterpret_cast<void**>(&provide)), S_OK);
    IProvideClassInfo* plain = nullptr;
    ASSERT_EQ(report->QueryInterface(IID_IProvideClassInfo, reinterpret_cast<void**>(&plain)), S_OK);
    // Only the answer to the base interface's IID matters here; the reference is given back at
    // once.
    plain->Release();
    GUID source;
    EXPECT_EQ(provide->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &source), S_OK);
    EXPECT_EQ(source, DIID__IVXReportEvents);
    EXPECT_EQ(provide->GetGUID(7, &source), E_INVALIDARG);
    EXPECT_EQ(provide->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, nullptr), E_POINTER);
    ITypeInfo* cls = nullptr;
    ASSERT_EQ(provide->GetClassInfo(&cls), S_OK);
    provide->Release();
    // The class information holds its own reference, so it stays valid after provide has been
    // released.
    Info coclass(cls);
    Attr a(cls);
    EXPECT_EQ(a->typekind, TKIND_COCLASS);
    EXPECT_EQ(a->guid, CLSID_VXReport);
    // Compared as a whole, not masked: the class can be created and must carry no other flag,
    // above all not the hidden flag the property pages have.
    EXPECT_EQ(a->wTypeFlags, TYPEFLAG_FCANCREATE);
    ASSERT_EQ(a->cImplTypes, 2);
    std::string doc;
    EXPECT_EQ(NameOf(cls, MEMBERID_NIL, &doc), "VXReport");
    EXPECT_EQ(doc, "Vexil Report 7");
    INT flags = 0;
    EXPECT_EQ(cls->GetImplTypeFlags(0, &flags), S_OK);
    EXPECT_EQ(flags, IMPLTYPEFLAG_FDEFAULT);
    EXPECT_EQ(cls->GetImplTypeFlags(1, &flags), S_OK);
    EXPECT_EQ(flags, IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE);
    EXPECT_EQ(cls->GetImplTypeFlags(2, &flags), TYPE_E_ELEMENTNOTFOUND);
    Info iface = Impl(cls, 0);
    // The class must lead to the same object that the report's GetTypeInfo returned, not to a
    // second description of the interface.
    EXPECT_EQ(iface.t, reportInfo.t);
    Info events = Impl(cls, 1);
    Attr e(events.t);
    EXPECT_EQ(e->typekind, TKIND_DISPATCH);
    EXPECT_EQ(e->guid, DIID__IVXReportEvents);
    // Events are only ever called through Invoke, so this interface must not claim a table of
    // functions beside it.
    EXPECT_EQ(e->wTypeFlags & TYPEFLAG_FDUAL, 0);
    EXPECT_EQ(NameOf(events.t), "_IVXReportEvents");

    struct Event {
        DISPID dispid;
        const char* name;
        unsigned args;
    };
// The included list names each member through one of these macros. All but VXCOM_EVENT expand to
// nothing, so the array below receives just the events, each as its DISPID, its name as text and
// its number of arguments.
#define VXCOM_INTERFACE(C)
#define VXCOM_PROPERTY(C, N, D, K, E, R, W)
#define VXCOM_LINK(C, N, D, T, B)
#define VXCOM_METHOD(C, N, D, A)
#define VXCOM_EVENT(D, N, A) {D, #N, A},
    const Event list[] = {
#include "com/commembers.inc"
    };
#undef VXCOM_INTERFACE
#undef VXCOM_PROPERTY
#undef VXCOM_LINK
#undef VXCOM_METHOD
#undef VXCOM_EVENT
    ASSERT_EQ(e->cFuncs, 29);
    // Must agree with cFuncs before the loop, which walks the list and the functions with one
    // index and so also checks that both have the same order.
    ASSERT_EQ(std::size(list), 29u);
    for (UINT i = 0; i < e->cFuncs; ++i) {
        Func f(events.t, i);
        EXPECT_EQ(f->memid, list[i].dispid);
        EXPECT_EQ(f->funckind, FUNC_DISPATCH);
        EXPECT_EQ(f->invkind, INVOKE_FUNC);
        EXPECT_EQ(f->elemdescFunc.tdesc.vt, VT_VOID);
        EXPECT_EQ(static_cast<unsigned>(f->cParams), list[i].args);
        const std::vector<std::string> names = NamesOf(events.t, f->memid);
        // One name for the event and one for each parameter: an event with two arguments gives
        // three names.
        ASSERT_EQ(names.size(), list[i].args + 1);
        EXPECT_EQ(names[0], list[i].name);
    }
    // ControlCustomDraw(pSender, pGraphics): the control's and the graphics object's interfaces.
    std::u16string n[] = {u"controlcustomdraw", u"pGraphics", u"pSender"};
    LPOLESTR p[] = {n[0].data(), n[1].data(), n[2].data()};
    MEMBERID ids[3];
    ASSERT_EQ(events->GetIDsOfNames(p, 3, ids), S_OK);
    EXPECT_EQ(ids[0], DISPID_IVXReportEvents_ControlCustomDraw);
    EXPECT_EQ(ids[1], 1);
    EXPECT_EQ(ids[2], 0);
    for (UINT i = 0; i < e->cFuncs; ++i) {
        Func f(events.t, i);
        // The functions are looked up by index, so the one with this DISPID has to be searched
        // for.
        if (f->memid != DISPID_IVXReportEvents_ControlCustomDraw) continue;
        ASSERT_EQ(f->cParams, 2);
        EXPECT_EQ(TypeName(events.t, f->lprgelemdescParam[0].tdesc), "IVXControl*");
        EXPECT_EQ(TypeName(events.t, f->lprgelemdescParam[1].tdesc), "IVXGraphics*");
    }

    // The property pages: hidden classes whose default interface is IUnknown.
    for (const char* page : {"{4F5850A4-E2AF-446B-BBFA-181F9075CB9B}",
                             "{1D74B2CF-175C-43AC-B040-92DD9BB4AAB2}",
                             "{11974965-8BBF-41E4-A7D2-5F5F53FFE299}"}) {
        GUID clsid;
        ASSERT_TRUE(vexil::com::ParseGuid(U16(page), clsid));
        Info t = OfGuid(clsid);
        Attr pa(t.t);
        EXPECT_EQ(pa->typekind, TKIND_COCLASS);
        EXPECT_EQ(pa->wTypeFlags, TYPEFLAG_FCANCREATE | TYPEFLAG_FHIDDEN);
        ASSERT_EQ(pa->cImplTypes, 1);
        Info unknown = Impl(t.t, 0);
        EXPECT_EQ(NameOf(unknown.t), "IUnknown");
        std::string text;
        // Called for the description alone; the name it returns is not used.
        NameOf(t.t, MEMBERID_NIL, &text);
        EXPECT_NE(text.find("Props 7 Class"), std::string::npos) << text;
    }
}

// Requests the type information cannot answer fail with their code and hand nothing out; a
// reference a client holds keeps the library loaded.
TEST_F(ComTypeInfo, WhatIsNotThereFailsAndAHeldTypeKeepsTheLibrary) {
    // Borrowed from the fixture, which releases it in TearDown.
    ITypeInfo* t = reportInfo.t;
    ITypeInfo* none = reinterpret_cast<ITypeInfo*>(1);
    EXPECT_EQ(report->GetTypeInfo(1, LOCALE_USER_DEFAULT, &none), DISP_E_BADINDEX);
    EXPECT_EQ(none, nullptr);
    UINT count = 0;
    EXPECT_EQ(report->GetTypeInfoCount(&count), S_OK);
    EXPECT_EQ(count, 1u);
    FUNCDESC* f = nullptr;
    EXPECT_EQ(t->GetFuncDesc(60000, &f), TYPE_E_ELEMENTNOTFOUND);
    EXPECT_EQ(t->GetFuncDesc(0, nullptr), E_POINTER);
    VARDESC* v = nullptr;
    // An interface described here has functions only, so even variable 0 does not exist.
    EXPECT_EQ(t->GetVarDesc(0, &v), TYPE_E_ELEMENTNOTFOUND);
    BSTR names[2];
    // A value other than 0, so that the check below proves the failing call reset the count.
    UINT got = 5;
    EXPECT_EQ(t->GetNames(123456, names, 2, &got), TYPE_E_ELEMENTNOTFOUND);
    EXPECT_EQ(got, 0u);
    HREFTYPE ref = 0;
    // An interface has one base, at index 0, so 1 is already past the end.
    EXPECT_EQ(t->GetRefTypeOfImplType(1, &ref), TYPE_E_ELEMENTNOTFOUND);
    EXPECT_EQ(t->GetRefTypeInfo(0x7F000000, &none), TYPE_E_ELEMENTNOTFOUND);
    EXPECT_EQ(none, nullptr);
    std::u16string unknown = u"NoSuchMember";
    LPOLESTR p = unknown.data();
    MEMBERID id = 0;
    EXPECT_EQ(t->GetIDsOfNames(&p, 1, &id), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(id, MEMBERID_NIL);
    EXPECT_EQ(t->GetDocumentation(123456, nullptr, nullptr, nullptr, nullptr), TYPE_E_ELEMENTNOTFOUND);
    // Offered no further.
    EXPECT_EQ(t->GetTypeComp(nullptr), E_NOTIMPL);
    EXPECT_EQ(t->Invoke(report, 1, DISPATCH_PROPERTYGET, nullptr, nullptr, nullptr, nullptr), E_NOTIMPL);
    EXPECT_EQ(t->CreateInstance(nullptr, IID_IDispatch, nullptr), E_NOTIMPL);
    void* as = nullptr;
    // The type information describes a dispatch interface but is not one itself.
    EXPECT_EQ(t->QueryInterface(IID_IDispatch, &as), E_NOINTERFACE);
    EXPECT_EQ(t->QueryInterface(IID_ITypeInfo, &as), S_OK);
    static_cast<ITypeInfo*>(as)->Release();

    // A held type information (and its library) count as live objects of the library.
    const long before = vexil::com::ModuleLockCount();
    ITypeInfo* held = nullptr;
    ASSERT_EQ(report->GetTypeInfo(0, LOCALE_USER_DEFAULT, &held), S_OK);
    EXPECT_EQ(vexil::com::ModuleLockCount(), before + 1);
    ITypeLib* heldLib = nullptr;
    ASSERT_EQ(held->GetContainingTypeLib(&heldLib, nullptr), S_OK);
    EXPECT_EQ(vexil::com::ModuleLockCount(), before + 2);
    heldLib->Release();
    held->Release();
    EXPECT_EQ(vexil::com::ModuleLockCount(), before);
}

}  // namespace typeinfo_test
