#include "com/report.h"

#include <new>
#include <unordered_map>
#include <vector>

#include "com/base/combase.h"
#include "com/forward.h"
#include "com/gen/interfaces.h"
#include "com/typeinfo.h"
#include "core/fontfiles.h"
#include "engine/data/field.h"
#include "engine/model/chart/chart.h"
#include "engine/model/controls/controltypes.h"
#include "engine/model/report/exportoption.h"
#include "engine/model/report/interimservices.h"
#include "engine/model/report/report.h"
#include "vexil/enums.h"

namespace vexil::com {

namespace {

struct CVXComReport;

// The engine report's receiver: its events go to the connected sinks, its deletions cut off the
// wrappers listed here. It hears the frequent events only while a sink is connected.
class ReportSink final : public IvxReportHost {
public:
    explicit ReportSink(CVXComReport& owner) : owner_(owner) { SetHeardEvents(0); }
    void Hear(bool connected) { SetHeardEvents(connected ? uint32_t{kHearsFrequentEvents} : 0u); }
    // The thread's event barrier (the playback of finished pages in flight) is passed only
    // when a sink calls back into the report's objects (Fire): an event without a sink, or one
    // whose sinks only hear it, costs the page generation nothing.
    bool PassesEventBarrier() const override { return true; }

    void OnInitialize(CVXReport*) override { Plain(kEvInitialize); }
    void OnFetchRecord(CVXReport*, CVXRecordset*) override { Plain(kEvFetchRecord); }
    void OnBeforePostRecord(CVXReport*, CVXRecordset*) override { Plain(kEvBeforePostRecord); }
    void OnBeforeSort(CVXReport*, CVXRecordset*, const char16_t* sortFields) override;
    void OnRuntimeError(CVXReport*, int32_t errorId, const char16_t* message) override;
    void OnProcessBegin(CVXReport*) override { Plain(kEvProcessBegin); }
    void OnProcessEnd(CVXReport*) override { Plain(kEvProcessEnd); }
    void OnGroupBegin(CVXReport*, CVXGroup* group) override { Tree(kEvGroupBegin, group); }
    void OnGroupEnd(CVXReport*, CVXGroup* group) override { Tree(kEvGroupEnd, group); }
    void OnProcessRecord(CVXReport*) override { Plain(kEvProcessRecord); }
    void OnGeneratePagesBegin(CVXReport*) override { Plain(kEvGeneratePagesBegin); }
    void OnGeneratePagesEnd(CVXReport*) override { Plain(kEvGeneratePagesEnd); }
    void OnPageProcessRecord(CVXReport*) override { Plain(kEvPageProcessRecord); }
    void OnPageStart(CVXReport*) override { Plain(kEvPageStart); }
    void OnPageEnd(CVXReport*) override { Plain(kEvPageEnd); }
    void OnSectionFormat(CVXReport*, CVXSection* section) override;
    void OnFieldGetDisplayText(CVXReport*, CVXField* field) override;
    void OnTextBoxGetDisplayText(CVXReport*, CVXTextBox* textBox) override;
    void OnControlCustomDraw(CVXReport*, CVXControl* control, CVXGraphics*) override;
    void OnChartRequestData(CVXReport*, CVXChart* chart) override;
    void OnPrintBegin(CVXReport*) override { Plain(kEvPrintBegin); }
    void OnPrintEnd(CVXReport*) override { Plain(kEvPrintEnd); }
    void OnPrintAborted(CVXReport*) override { Plain(kEvPrintAborted); }
    void OnPrintPage(CVXReport*, int32_t pageNo) override;
    void OnExportBegin(CVXReport*, CVXExportOption* option) override { Option(kEvExportBegin, option, true); }
    void OnExportEnd(CVXReport*, CVXExportOption* option) override { Option(kEvExportEnd, option, false); }
    void OnShowPreviewWnd(CVXReport*) override;

    void ObjectDestroyed(CVXObject& object) override {
        DisconnectWithin(list, object);
        // A sub-report box takes the report it owns along.
        if (object.GetTypeCode() == kObjectControlBase + static_cast<uint32_t>(vexil::vxctSubReport)) {
            auto& box = static_cast<CVXSubReport&>(object);
            if (box.OwnsReport() && box.GetChildReport())
                DisconnectWithin(list, *box.GetChildReport());
        }
    }
    void StorageDestroyed(const void* begin, size_t size) override {
        DisconnectStorage(list, begin, size);
    }

    // Gives back the wrappers kept for the events' objects (the last sink left, or the report
    // goes).
    void DropEventWrappers() noexcept;

    VXWrapperList list;

private:
    // A wrapper of an event's tree object for the sinks (one reference for the caller; null for
    // none or when none can be made). The wrapper of an object is kept, with a reference of its
    // own, while sinks are connected: the frequent events of the objects seen before make no
    // new one. A kept wrapper that was cut off (its object deleted) is replaced.
    void* EventWrapper(CVXObject* object) noexcept;
    void Plain(int32_t dispid);
    void Tree(int32_t dispid, CVXObject* object);
    void Option(int32_t dispid, CVXExportOption* option, bool needsWrapper);
    void FireObject(int32_t dispid, void* made);

    CVXComReport& owner_;
    // At most this many kept; the objects of events beyond them get wrappers of their own.
    static constexpr size_t kMaxKeptWrappers = 4096;
    std::unordered_map<const CVXObject*, VXWrapper*> kept_;
};

class Container final : public IConnectionPointContainer {
public:
    explicit Container(CVXComReport& owner) : owner_(owner) {}
    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT EnumConnectionPoints(IEnumConnectionPoints** ppEnum) override;
    HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) override;

private:
    CVXComReport& owner_;
};

class Point final : public IConnectionPoint {
public:
    explicit Point(CVXComReport& owner) : owner_(owner) {}
    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetConnectionInterface(IID* pIID) override;
    HRESULT GetConnectionPointContainer(IConnectionPointContainer** ppCPC) override;
    HRESULT Advise(IUnknown* pUnkSink, DWORD* pdwCookie) override;
    HRESULT Unadvise(DWORD dwCookie) override;
    HRESULT EnumConnections(IEnumConnections** ppEnum) override;

private:
    CVXComReport& owner_;
};

// What a client learns of the object's class: the coclass VXReport and its event interface.
class ClassInfo final : public IProvideClassInfo2 {
public:
    explicit ClassInfo(CVXComReport& owner) : owner_(owner) {}
    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetClassInfo(ITypeInfo** ppTI) override;
    HRESULT GetGUID(DWORD dwGuidKind, GUID* pGUID) override;

private:
    CVXComReport& owner_;
};

struct Connection {
    IDispatch* sink;
    DWORD cookie;
};

struct CVXComReport : VXWrapper {
    CVXComReport() : container(*this), point(*this), classInfo(*this), sink(*this) {}

    Container container;
    Point point;
    ClassInfo classInfo;
    ReportSink sink;
    // The engine report this object made and deletes (null: it refers to one owned elsewhere).
    CVXReport* owned = nullptr;
    std::vector<Connection> connections;
    DWORD nextCookie = 1;

    // Calls every connected sink with the event's arguments (last first), each with copies of
    // its own; the sinks are those connected when the event began.
    void Fire(int32_t dispid, const VARIANT* args, UINT count);
};

CVXComReport& Of(void* self) { return *static_cast<CVXComReport*>(static_cast<VXWrapper*>(self)); }
// The object as the wrapper functions take it.
void* Self(CVXComReport& r) { return static_cast<VXWrapper*>(&r); }

HRESULT WrongThread(CVXComReport&) {
    return SetComError(RPC_E_WRONG_THREAD, IID_IConnectionPoint, "IVXReport",
                       "The report belongs to another thread: call it on the thread that made it.");
}

void CVXComReport::Fire(int32_t dispid, const VARIANT* args, UINT count) {
    if (connections.empty()) return;
    // A sink may change what a page played on another thread still reads: its first call into
    // a wrapper waits for that playback (VXSinkCalls), an event it only hears does not.
    VXSinkCalls calling;
    IDispatch* few[8];
    std::vector<IDispatch*> many;
    IDispatch** sinks = few;
    const size_t n = connections.size();
    if (n > 8) {
        many.resize(n);
        sinks = many.data();
    }
    for (size_t i = 0; i < n; ++i) {
        sinks[i] = connections[i].sink;
        sinks[i]->AddRef();
    }
    VARIANT copies[4];
    for (size_t i = 0; i < n; ++i) {
        UINT made = 0;
        for (; made < count; ++made) {
            VariantInit(&copies[made]);
            if (FAILED(VariantCopy(&copies[made], &args[made]))) break;
        }
        if (made == count) {
            DISPPARAMS params{count ? copies : nullptr, nullptr, count, 0};
            // A failing sink stops nobody: its answer is not looked at.
            sinks[i]->Invoke(dispid, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params,
                             nullptr, nullptr, nullptr);
        }
        for (UINT k = 0; k < made; ++k) VariantClear(&copies[k]);
    }
    for (size_t i = 0; i < n; ++i) sinks[i]->Release();
}

// ---- Firing the events

BSTR EventText(const char16_t* text) {
    BSTR b = NewBstr(text ? std::u16string_view(text) : std::u16string_view());
    if (!b) throw std::bad_alloc();
    return b;
}

void ReportSink::Plain(int32_t dispid) { owner_.Fire(dispid, nullptr, 0); }

// Fires an event whose one argument is the object `made` (one reference, handed over; null for
// none).
void ReportSink::FireObject(int32_t dispid, void* made) {
    VARIANT arg;
    VariantInit(&arg);
    arg.vt = VT_DISPATCH;
    arg.pdispVal = static_cast<IDispatch*>(made);
    owner_.Fire(dispid, &arg, 1);
    VariantClear(&arg);
}

void* ReportSink::EventWrapper(CVXObject* object) noexcept {
    if (!object) return nullptr;
    const auto at = kept_.find(object);
    if (at != kept_.end()) {
        VXWrapper* w = at->second;
        if (w->engine == static_cast<void*>(object)) {
            WrapperAddRef(w);
            return w;
        }
        kept_.erase(at);
        WrapperRelease(w);
    }
    void* made = nullptr;
    if (FAILED(RetTree(Self(owner_), &made, kIfObject, object)) || !made) return nullptr;
    if (kept_.size() < kMaxKeptWrappers) {
        try {
            kept_.emplace(object, static_cast<VXWrapper*>(made));
            WrapperAddRef(made);
        } catch (...) {
            // Not kept: the next event of the object makes a wrapper again.
        }
    }
    return made;
}

void ReportSink::DropEventWrappers() noexcept {
    std::unordered_map<const CVXObject*, VXWrapper*> kept;
    kept.swap(kept_);
    for (const auto& [object, w] : kept) WrapperRelease(w);
}

void ReportSink::Tree(int32_t dispid, CVXObject* object) {
    if (owner_.connections.empty()) return;
    FireObject(dispid, EventWrapper(object));
}

void ReportSink::Option(int32_t dispid, CVXExportOption* option, bool needsWrapper) {
    if (owner_.connections.empty()) return;
    void* made = nullptr;
    if (option && FAILED(RetOption(Self(owner_), &made, kIfExportOption, option))) made = nullptr;
    // Without the option object the export's handlers have nothing to set.
    if (!made && needsWrapper) return;
    FireObject(dispid, made);
}

void ReportSink::OnBeforeSort(CVXReport*, CVXRecordset*, const char16_t* sortFields) {
    if (owner_.connections.empty()) return;
    VARIANT arg;
    VariantInit(&arg);
    arg.vt = VT_BSTR;
    arg.bstrVal = EventText(sortFields);
    owner_.Fire(kEvBeforeSort, &arg, 1);
    VariantClear(&arg);
}

void ReportSink::OnRuntimeError(CVXReport*, int32_t errorId, const char16_t* message) {
    if (owner_.connections.empty()) return;
    VARIANT args[2];
    VariantInit(&args[0]);
    VariantInit(&args[1]);
    args[1].vt = VT_I4;
    args[1].lVal = errorId;
    args[0].vt = VT_BSTR;
    args[0].bstrVal = EventText(message);
    owner_.Fire(kEvRuntimeError, args, 2);
    VariantClear(&args[0]);
}

void ReportSink::OnSectionFormat(CVXReport*, CVXSection* section) {
    Tree(kEvSectionFormat, section);
}
void ReportSink::OnFieldGetDisplayText(CVXReport*, CVXField* field) {
    Tree(kEvFieldGetDisplayText, field);
}
void ReportSink::OnTextBoxGetDisplayText(CVXReport*, CVXTextBox* textBox) {
    Tree(kEvTextBoxGetDisplayText, textBox);
}
void ReportSink::OnChartRequestData(CVXReport*, CVXChart* chart) {
    Tree(kEvChartRequestData, chart);
}

void ReportSink::OnControlCustomDraw(CVXReport*, CVXControl* control, CVXGraphics* graphics) {
    if (owner_.connections.empty()) return;
    VARIANT args[2];
    VariantInit(&args[0]);
    VariantInit(&args[1]);
    args[0].vt = VT_DISPATCH;
    args[1].vt = VT_DISPATCH;
    args[1].pdispVal = static_cast<IDispatch*>(EventWrapper(control));
    void* made = nullptr;
    if (graphics && FAILED(RetValue(Self(owner_), &made, kIfGraphics, graphics)))
        made = nullptr;
    args[0].pdispVal = static_cast<IDispatch*>(made);
    owner_.Fire(kEvControlCustomDraw, args, 2);
    VariantClear(&args[1]);
    VariantClear(&args[0]);
}

void ReportSink::OnPrintPage(CVXReport*, int32_t pageNo) {
    if (owner_.connections.empty()) return;
    VARIANT arg;
    VariantInit(&arg);
    arg.vt = VT_I4;
    arg.lVal = pageNo;
    owner_.Fire(kEvPrintPage, &arg, 1);
}

void ReportSink::OnShowPreviewWnd(CVXReport*) {
    // The print viewer control is not part of this version: the handler gets null.
    if (!owner_.connections.empty()) FireObject(kEvShowPreviewWnd, nullptr);
}

// ---- The connection point and its container

HRESULT Container::QueryInterface(REFIID riid, void** ppv) {
    return WrapperQueryInterface(Self(owner_), riid, ppv);
}
ULONG Container::AddRef() { return WrapperAddRef(Self(owner_)); }
ULONG Container::Release() { return WrapperRelease(Self(owner_)); }

HRESULT Container::EnumConnectionPoints(IEnumConnectionPoints** ppEnum) {
    if (ppEnum) *ppEnum = nullptr;
    return SetComError(E_NOTIMPL, IID_IConnectionPointContainer, "IVXReport",
                       "The report does not enumerate its connection point: ask "
                       "FindConnectionPoint for DIID__IVXReportEvents.");
}

HRESULT Container::FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) {
    if (!ppCP) return E_POINTER;
    *ppCP = nullptr;
    if (!OnOwnThread(owner_)) return WrongThread(owner_);
    if (riid != kDIID_ReportEvents) return CONNECT_E_NOCONNECTION;
    *ppCP = &owner_.point;
    WrapperAddRef(Self(owner_));
    return S_OK;
}

HRESULT Point::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid != IID_IUnknown && riid != IID_IConnectionPoint) return E_NOINTERFACE;
    *ppv = static_cast<IConnectionPoint*>(this);
    WrapperAddRef(Self(owner_));
    return S_OK;
}
ULONG Point::AddRef() { return WrapperAddRef(Self(owner_)); }
ULONG Point::Release() { return WrapperRelease(Self(owner_)); }

HRESULT Point::GetConnectionInterface(IID* pIID) {
    if (!pIID) return E_POINTER;
    *pIID = kDIID_ReportEvents;
    return S_OK;
}

HRESULT Point::GetConnectionPointContainer(IConnectionPointContainer** ppCPC) {
    if (!ppCPC) return E_POINTER;
    *ppCPC = &owner_.container;
    WrapperAddRef(Self(owner_));
    return S_OK;
}

HRESULT Point::Advise(IUnknown* pUnkSink, DWORD* pdwCookie) {
    if (pdwCookie) *pdwCookie = 0;
    if (!pUnkSink || !pdwCookie) return E_POINTER;
    if (!OnOwnThread(owner_)) return WrongThread(owner_);
    if (!owner_.owned)
        return SetComError(CONNECT_E_CANNOTCONNECT, IID_IConnectionPoint, "IVXReport",
                           "This report object refers to a report that another report object "
                           "made; connect to that one's events.");
    IDispatch* sink = nullptr;
    if (FAILED(pUnkSink->QueryInterface(kDIID_ReportEvents, reinterpret_cast<void**>(&sink))) &&
        FAILED(pUnkSink->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&sink))))
        return SetComError(CONNECT_E_CANNOTCONNECT, IID_IConnectionPoint, "IVXReport",
                           "The sink answers neither _IVXReportEvents nor IDispatch.");
    if (!sink) return CONNECT_E_CANNOTCONNECT;
    try {
        owner_.connections.push_back({sink, owner_.nextCookie});
    } catch (...) {
        sink->Release();
        return E_OUTOFMEMORY;
    }
    *pdwCookie = owner_.nextCookie++;
    owner_.sink.Hear(true);
    return S_OK;
}

HRESULT Point::Unadvise(DWORD dwCookie) {
    if (!OnOwnThread(owner_)) return WrongThread(owner_);
    auto& list = owner_.connections;
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->cookie != dwCookie) continue;
        IDispatch* sink = it->sink;
        list.erase(it);
        owner_.sink.Hear(!list.empty());
        if (list.empty()) owner_.sink.DropEventWrappers();
        sink->Release();
        return S_OK;
    }
    return CONNECT_E_NOCONNECTION;
}

HRESULT Point::EnumConnections(IEnumConnections** ppEnum) {
    if (ppEnum) *ppEnum = nullptr;
    return SetComError(E_NOTIMPL, IID_IConnectionPoint, "IVXReport",
                       "The connection point does not enumerate its connections.");
}

// ---- The class information

HRESULT ClassInfo::QueryInterface(REFIID riid, void** ppv) {
    return WrapperQueryInterface(Self(owner_), riid, ppv);
}
ULONG ClassInfo::AddRef() { return WrapperAddRef(Self(owner_)); }
ULONG ClassInfo::Release() { return WrapperRelease(Self(owner_)); }

HRESULT ClassInfo::GetClassInfo(ITypeInfo** ppTI) {
    if (!ppTI) return E_POINTER;
    *ppTI = ReportClassInfo();
    return S_OK;
}

HRESULT ClassInfo::GetGUID(DWORD dwGuidKind, GUID* pGUID) {
    if (!pGUID) return E_POINTER;
    if (dwGuidKind != GUIDKIND_DEFAULT_SOURCE_DISP_IID) {
        *pGUID = IID_NULL;
        return E_INVALIDARG;
    }
    *pGUID = kDIID_ReportEvents;
    return S_OK;
}

// ---- The object's life

HRESULT QueryMore(VXWrapper* self, const IID& riid, void** ppv) noexcept {
    CVXComReport& r = Of(self);
    if (riid == IID_IConnectionPointContainer)
        *ppv = static_cast<IConnectionPointContainer*>(&r.container);
    else if (riid == IID_IProvideClassInfo || riid == IID_IProvideClassInfo2)
        *ppv = static_cast<IProvideClassInfo2*>(&r.classInfo);
    else
        return E_NOINTERFACE;
    WrapperAddRef(self);
    return S_OK;
}

void DestroyReport(VXWrapper* self) noexcept {
    CVXComReport* r = &Of(self);
    r->sink.DropEventWrappers();
    if (r->owned) {
        // What was handed out for the report's objects answers RPC_E_DISCONNECTED from now on.
        DisconnectAll(r->sink.list);
        r->owned->SetHostLink(nullptr);
        delete r->owned;
        r->owned = nullptr;
    }
    UnlistWrapper(*r);
    std::vector<Connection> left;
    left.swap(r->connections);
    delete r;
    for (const Connection& c : left) c.sink->Release();
}

}  // namespace

HRESULT CreateComReportObject(const IID& riid, void** ppv) noexcept {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    auto* r = new (std::nothrow) CVXComReport();
    if (!r) return E_OUTOFMEMORY;
    try {
        // Each report sees the fonts installed when it is made.
        marvane::CheckSystemFonts();
        r->owned = new CVXReport();
    } catch (...) {
        delete r;
        return SetComError(E_OUTOFMEMORY, riid, "vxdesk.VXReport", "The report could not be made.");
    }
    r->owned->SetHostLink(&r->sink);
    InitWrapper(*r, kIfReport, static_cast<CVXObject*>(r->owned), r->owned, &r->sink.list,
                &DestroyReport);
    r->queryMore = &QueryMore;
    const HRESULT hr = WrapperQueryInterface(r, riid, ppv);
    WrapperRelease(r);
    return hr;
}

VXWrapper* NewAttachedReport(CVXReport* report, VXWrapperList* list) noexcept {
    auto* r = new (std::nothrow) CVXComReport();
    if (!r) return nullptr;
    InitWrapper(*r, kIfReport, static_cast<CVXObject*>(report), report, list, &DestroyReport);
    r->queryMore = &QueryMore;
    return r;
}

}  // namespace vexil::com
