/*
 * Writes and removes the settings entries through which the report class is found by class id or
 * ProgID and its library located. The two exported functions choose the user's settings file, and
 * RegisterServerIn and UnregisterServerIn run the matching entry function inside one ChangeStore
 * update. Both directions walk kClasses, so a class added to that table is registered and
 * unregistered alike.
 */
#include "com/registration.h"

#include <exception>

#include "com/base/combase.h"
#include "com/gen/interfaces.h"
#include "core/files.h"
#include "core/encodings.h"
#include "platform/settings.h"

namespace vexil::com {

namespace {

// The library's application and type library id.
constexpr const char* kAppId = "{0110DA83-3151-48DD-AA35-B3382434D9B5}";
// The same GUID text as kAppId, but written to a class's TypeLib key, while kAppId names the AppID
// entries.
constexpr const char* kLibId = "{0110DA83-3151-48DD-AA35-B3382434D9B5}";

// Borrows its texts and id, which must live as long as the table. The order of kProgIds_VXReport
// matters: element 0 becomes the versioned name, element 1 the independent one.
struct ClassEntry {
    const CLSID* clsid;
    const char* versioned;
    const char* independent;
    const char* description;
    bool programmable;
};

// The classes whose factories the library has.
const ClassEntry kClasses[] = {
    {&kCLSID_VXReport, kProgIds_VXReport[0], kProgIds_VXReport[1], kDescription_VXReport, true},
};

std::string Narrow(const GUID& guid) {
    const std::u16string text = GuidText(guid);
    return std::string(text.begin(), text.end());  // the text is ASCII
}

HRESULT Fail(std::string_view what) noexcept {
    return SetComError(SELFREG_E_CLASS, IID_IClassFactory, "vxdesktop", what);
}

// The application's key (appended, not concatenated: GCC 12's bounds warning misreads the
// inlined concatenation of a literal and a string).
std::string AppKey() {
    std::string key("AppID\\");
    key.append(kAppId);
    return key;
}

}  // namespace

// Each tree is removed before it is written, so values left by an earlier registration, such as an
// old module path, do not survive and registering twice gives the same entries.
void AddRegistrationEntries(platform::SettingsStore& store, const std::string& modulePath) {
    const std::string appKey = AppKey();
    store.RemoveTree(appKey);
    store.SetValue(appKey, "", "vxdesktop");
    store.RemoveTree("AppID\\vxdesktop.DLL");
    store.SetValue("AppID\\vxdesktop.DLL", "AppID", kAppId);
    // Created but not replaced: removing this shared parent would also drop other classes' entries
    // beneath it.
    store.CreateKey("CLSID");
    for (const ClassEntry& c : kClasses) {
        const std::string clsid = Narrow(*c.clsid);
        const std::string versioned = c.versioned, independent = c.independent;
        store.RemoveTree(versioned);
        store.SetValue(versioned, "", c.description);
        store.SetValue(versioned + "\\CLSID", "", clsid);
        store.RemoveTree(independent);
        store.SetValue(independent, "", c.description);
        store.SetValue(independent + "\\CLSID", "", clsid);
        // Leads from the name without a version to the versioned ProgID, so this value must change
        // with the version.
        store.SetValue(independent + "\\CurVer", "", versioned);
        const std::string key = "CLSID\\" + clsid;
        store.RemoveTree(key);  // replaced as a whole
        store.SetValue(key, "", c.description);
        store.SetValue(key, "AppID", kAppId);
        store.SetValue(key + "\\ProgID", "", versioned);
        store.SetValue(key + "\\VersionIndependentProgID", "", independent);
        store.SetValue(key + "\\InprocServer32", "", modulePath);
        // Tells COM to keep an object on the thread of its apartment, in line with the own-thread
        // check Enter makes on wrappers.
        store.SetValue(key + "\\InprocServer32", "ThreadingModel", "Apartment");
        store.SetValue(key + "\\TypeLib", "", kLibId);
        if (c.programmable) store.CreateKey(key + "\\Programmable");
    }
}

// Takes away the trees AddRegistrationEntries writes, but leaves the shared CLSID parent in place.
void RemoveRegistrationEntries(platform::SettingsStore& store) {
    for (const ClassEntry& c : kClasses) {
        store.RemoveTree("CLSID\\" + Narrow(*c.clsid));
        store.RemoveTree(c.versioned);
        store.RemoveTree(c.independent);
    }
    store.RemoveTree(AppKey());
    store.RemoveTree("AppID\\vxdesktop.DLL");
}

namespace {

// Replaces the store with what `change` makes of it; SELFREG_E_CLASS when that fails.
HRESULT ChangeStore(const std::string& storePath,
                    const std::function<void(platform::SettingsStore&)>& change) noexcept {
    // An exception leaving this noexcept function would end the process, so a standard one is
    // answered as E_OUTOFMEMORY, whatever its kind.
    try {
        std::string error;
        if (!platform::UpdateSettingsFile(
                storePath,
                [&](platform::SettingsStore& store, std::string&) {
                    change(store);
                    return true;
                },
                error))
            return Fail(error);
        return S_OK;
    } catch (const std::exception&) {
        return SetComError(E_OUTOFMEMORY, IID_IClassFactory, "vxdesktop", "Out of memory.");
    }
}

}  // namespace

HRESULT RegisterServerIn(const std::string& storePath, const std::string& modulePath) noexcept {
    // The path is stored as given, and a relative one would depend on the loading process's
    // current directory. An empty or relative path is refused before the store is touched.
    if (modulePath.empty() || modulePath[0] != '/')
        return Fail("The library's path is not absolute.");
    return ChangeStore(storePath, [&](platform::SettingsStore& store) {
        AddRegistrationEntries(store, modulePath);
    });
}

HRESULT UnregisterServerIn(const std::string& storePath) noexcept {
    return ChangeStore(storePath, RemoveRegistrationEntries);
}

}  // namespace vexil::com

extern "C" HRESULT DllRegisterServer(void) {
    // RegisterServerIn does not throw, but building its two path arguments allocates and can; the
    // catch keeps that from crossing the C interface.
    try {
        return vexil::com::RegisterServerIn(vexil::platform::UserSettingsPath(),
                                            marvane::Utf16ToUtf8(marvane::GetModuleFilePath()));
    } catch (const std::exception&) {
        return E_OUTOFMEMORY;
    }
}

extern "C" HRESULT DllUnregisterServer(void) {
    return vexil::com::UnregisterServerIn(vexil::platform::UserSettingsPath());
}
