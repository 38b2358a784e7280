// Error information: the object that describes a failure (IErrorInfo, filled through
// ICreateErrorInfo) and the calling thread's slot that holds the last one.
#include <atomic>
#include <mutex>
#include <new>
#include <string>

#include "com/base/combase.h"

namespace vexil::com {

namespace {

// Keeps the last failure of each thread as a reference-counted object that callers can fill, set
// and take. SetComError builds one and puts it in the thread's slot; TakeComError and GetErrorInfo
// empty the slot as they read it, so an error is delivered once. Every CvxErrorInfo also links
// itself into one list shared by all threads under a mutex, and FreeErrorInfoObjects deletes
// whatever that list still holds.
class CvxErrorInfo;

// Every error information object alive, so that the library's unloading frees those that no
// one took from a thread's slot.
struct ErrorInfoList {
    std::mutex lock;
    CvxErrorInfo* head = nullptr;
};
ErrorInfoList& LiveErrorInfos() {
    static ErrorInfoList list;
    return list;
}

class CvxErrorInfo final : public IErrorInfo, public ICreateErrorInfo {
public:
    CvxErrorInfo() {
        std::lock_guard<std::mutex> guard(LiveErrorInfos().lock);
        next_ = LiveErrorInfos().head;
        if (next_) next_->prev_ = this;
        LiveErrorInfos().head = this;
    }
    // Locks the list itself, so nobody may delete an object or drop its last reference while
    // holding that lock; the mutex is not recursive.
    ~CvxErrorInfo() {
        std::lock_guard<std::mutex> guard(LiveErrorInfos().lock);
        if (prev_) prev_->next_ = next_;
        else LiveErrorInfos().head = next_;
        if (next_) next_->prev_ = prev_;
    }

    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        // IUnknown is answered through the IErrorInfo base whichever interface was asked, because
        // COM compares IUnknown pointers to tell whether two interfaces belong to one object.
        if (riid == IID_IUnknown || riid == IID_IErrorInfo) {
            *ppv = static_cast<IErrorInfo*>(this);
        } else if (riid == IID_ICreateErrorInfo) {
            *ppv = static_cast<ICreateErrorInfo*>(this);
        } else {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }
    ULONG Release() override {
        // The count is kept in a local, since the member is gone after the delete.
        const ULONG left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0) delete this;
        return left;
    }

    HRESULT GetGUID(GUID* guid) override {
        if (!guid) return E_INVALIDARG;
        *guid = guid_;
        return S_OK;
    }
    HRESULT GetSource(BSTR* out) override { return Give(source_, out); }
    HRESULT GetDescription(BSTR* out) override { return Give(description_, out); }
    HRESULT GetHelpFile(BSTR* out) override { return Give(helpFile_, out); }
    HRESULT GetHelpContext(DWORD* out) override {
        if (!out) return E_INVALIDARG;
        *out = helpContext_;
        return S_OK;
    }

    HRESULT SetGUID(REFGUID guid) override {
        guid_ = guid;
        return S_OK;
    }
    HRESULT SetSource(LPOLESTR text) override { return Keep(source_, text); }
    HRESULT SetDescription(LPOLESTR text) override { return Keep(description_, text); }
    HRESULT SetHelpFile(LPOLESTR text) override { return Keep(helpFile_, text); }
    HRESULT SetHelpContext(DWORD context) override {
        helpContext_ = context;
        return S_OK;
    }

    void Set(const GUID& guid, std::u16string source, std::u16string description) {
        guid_ = guid;
        source_ = std::move(source);
        description_ = std::move(description);
    }

private:
    // The caller owns the copy and frees it with SysFreeString. A text that was never set comes
    // out as an empty BSTR, so a null result means only that memory ran out.
    static HRESULT Give(const std::u16string& text, BSTR* out) {
        if (!out) return E_INVALIDARG;
        *out = NewBstr(text);
        return *out ? S_OK : E_OUTOFMEMORY;
    }
    // A null text clears the slot. The exception stops here because COM callers expect a code.
    static HRESULT Keep(std::u16string& slot, LPOLESTR text) {
        try {
            slot.assign(text ? text : u"");
        } catch (...) {
            return E_OUTOFMEMORY;
        }
        return S_OK;
    }

    // The first reference belongs to the creator: SetComError hands it to the thread's slot,
    // CreateErrorInfo to its caller.
    std::atomic<ULONG> refs_{1};
    GUID guid_{};
    std::u16string source_;
    std::u16string description_;
    std::u16string helpFile_;
    DWORD helpContext_ = 0;
    CvxErrorInfo* prev_ = nullptr;
    CvxErrorInfo* next_ = nullptr;
};

// The thread's error information; trivially destructible, so the library's unloading is not
// held up by threads that set one (FreeErrorInfoObjects frees what is left).
thread_local IErrorInfo* t_errorInfo = nullptr;

// Takes over the caller's reference to info. The slot changes before the old object is released,
// so it does not point to a dying object while Release runs.
void ReplaceThreadError(IErrorInfo* info) noexcept {
    IErrorInfo* old = t_errorInfo;
    t_errorInfo = info;
    if (old) old->Release();
}

}  // namespace

HRESULT SetComError(HRESULT hr, REFIID iid, std::string_view source,
                    std::u16string_view description) noexcept {
    try {
        auto* info = new CvxErrorInfo();
        info->Set(iid, Widen(source), std::u16string(description));
        ReplaceThreadError(info);
    } catch (...) {
        // An empty slot is better than an older error that would be read as the description of
        // this one.
        ReplaceThreadError(nullptr);
    }
    return hr;
}

HRESULT SetComError(HRESULT hr, REFIID iid, std::string_view source,
                    std::string_view description) noexcept {
    try {
        // The overload called here handles its own failures, so the catch below serves only the
        // widening of the description.
        return SetComError(hr, iid, source, Widen(description));
    } catch (...) {
        ReplaceThreadError(nullptr);
        return hr;
    }
}

bool TakeComError(std::u16string& source, std::u16string& description) noexcept {
    IErrorInfo* info = t_errorInfo;
    if (!info) return false;
    // The slot's reference moves to info and is dropped at the end. The error is therefore used up
    // even when copying the texts fails and the answer is false.
    t_errorInfo = nullptr;
    BSTR s = nullptr;
    BSTR d = nullptr;
    info->GetSource(&s);
    info->GetDescription(&d);
    bool ok = true;
    try {
        source.assign(BstrView(s));
        description.assign(BstrView(d));
    } catch (...) {
        ok = false;
    }
    SysFreeString(s);
    SysFreeString(d);
    info->Release();
    return ok;
}

void FreeErrorInfoObjects() noexcept {
    // Cleared without a Release, because the loop deletes the objects whatever their counts. No
    // pointer to one may be used after this call.
    t_errorInfo = nullptr;
    for (;;) {
        CvxErrorInfo* info;
        {
            // The lock ends with this block, before the delete, whose destructor takes it again
            // and moves head to the next object.
            std::lock_guard<std::mutex> guard(LiveErrorInfos().lock);
            info = LiveErrorInfos().head;
        }
        if (!info) return;
        delete info;
    }
}

}  // namespace vexil::com

using namespace vexil::com;

extern "C" HRESULT CreateErrorInfo(ICreateErrorInfo** out) {
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    auto* info = new (std::nothrow) CvxErrorInfo();
    if (!info) return E_OUTOFMEMORY;
    *out = info;
    return S_OK;
}

extern "C" HRESULT SetErrorInfo(DWORD, IErrorInfo* info) {
    // The caller keeps its own reference, so the slot needs another. It is added first: if info is
    // already in the slot, releasing the old entry could otherwise destroy it.
    if (info) info->AddRef();
    ReplaceThreadError(info);
    return S_OK;
}

extern "C" HRESULT GetErrorInfo(DWORD, IErrorInfo** out) {
    if (!out) return E_INVALIDARG;
    *out = t_errorInfo;
    // The slot's reference passes to the caller, hence no AddRef; a second call in a row answers
    // S_FALSE and null.
    t_errorInfo = nullptr;
    return *out ? S_OK : S_FALSE;
}
