/*
 * Resolves a ProgID to a class id and makes objects of a class, both from default values in the
 * settings stores. Both entry points build a key path and hand it to one lookup that walks the
 * stores in order. A ProgID lookup then parses the text found, while object creation takes it as a
 * library path, checks the file, loads it or reuses its handle from a process-wide map under a
 * mutex, and asks its class factory for the object. Exceptions stop at the entry points and become
 * E_OUTOFMEMORY.
 */
#include "com/client/client.h"

#include <dlfcn.h>

#include <cstdio>
#include <map>
#include <mutex>
#include <string>

#include "platform/settings.h"

namespace {

using vexil::platform::SettingsStore;

// The first store (the user's, then the system's) whose `path` key has a default value.
bool FindDefault(const std::string& path, std::string& value) {
    std::vector<std::string> files;
    // The order of this list is the precedence: a key in the user's store hides the same key in
    // the system stores.
    files.push_back(vexil::platform::UserSettingsPath());
    for (std::string& f : vexil::platform::SystemSettingsPaths()) files.push_back(std::move(f));
    for (const std::string& file : files) {
        if (file.empty()) continue;
        SettingsStore store;
        std::string error;
        // A refused or damaged store names nothing.
        if (!vexil::platform::LoadSettingsFile(file, store, error)) continue;
        // An empty default value still counts as found and ends the search, so callers have to
        // check the text themselves.
        if (const std::string* v = store.Value(path, "")) {
            value = *v;
            return true;
        }
    }
    return false;
}

std::string GuidText(const GUID& g) {
    // The text takes 38 characters and the terminating null, so 40 bytes hold it.
    char buf[40];
    std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned>(g.Data1), g.Data2, g.Data3, g.Data4[0], g.Data4[1],
                  g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return buf;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", either case.
bool ParseGuidText(const std::string& t, GUID& g) {
    // The exact length makes the indexing below stay in range: the last digit pair is at 35 and
    // 36, just before the brace at 37.
    if (t.size() != 38 || t[0] != '{' || t[37] != '}') return false;
    unsigned char bytes[16];
    size_t at = 1;
    for (int i = 0; i < 16; ++i) {
        if (at == 9 || at == 14 || at == 19 || at == 24) {
            if (t[at] != '-') return false;
            ++at;
        }
        const int hi = HexDigit(t[at]), lo = HexDigit(t[at + 1]);
        if (hi < 0 || lo < 0) return false;
        // For example "A5" gives 10 * 16 + 5 = 165.
        bytes[i] = static_cast<unsigned char>(hi * 16 + lo);
        at += 2;
    }
    // The bytes are in text order, so the fields are put together high byte first whatever the
    // machine's byte order. `g` is written only once the whole text has parsed.
    g.Data1 = (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) |
              bytes[3];
    g.Data2 = static_cast<uint16_t>((bytes[4] << 8) | bytes[5]);
    g.Data3 = static_cast<uint16_t>((bytes[6] << 8) | bytes[7]);
    for (int i = 0; i < 8; ++i) g.Data4[i] = bytes[8 + i];
    return true;
}

std::mutex g_librariesLock;
std::map<std::string, void*>* g_libraries = nullptr;  // never freed: the libraries stay loaded

}  // namespace

extern "C" HRESULT VXCLSIDFromProgID(LPCOLESTR progId, CLSID* clsid) {
    if (!clsid) return E_POINTER;
    *clsid = CLSID{};
    if (!progId) return E_INVALIDARG;
    try {
        std::string name;
        for (const OLECHAR* p = progId; *p; ++p) {
            // ProgIDs are ASCII; a key path separator would name another key.
            if (*p >= 0x80 || *p < 0x20 || *p == u'\\') return CO_E_CLASSSTRING;
            name += static_cast<char>(*p);
        }
        std::string text;
        // The tests run left to right: `text` is filled before it is parsed, and a failed parse
        // leaves the class id all zero.
        if (name.empty() || !FindDefault(name + "\\CLSID", text) || !ParseGuidText(text, *clsid))
            return CO_E_CLASSSTRING;
        return S_OK;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

extern "C" HRESULT VXCoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid,
                                      void** ppv) {
    (void)context;
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    try {
        std::string path;
        if (!FindDefault("CLSID\\" + GuidText(clsid) + "\\InprocServer32", path))
            return REGDB_E_CLASSNOTREG;
        std::string error;
        // This runs before the map is looked at, so a library that is already loaded is refused
        // too once its file no longer passes.
        if (path.empty() || path[0] != '/' || !vexil::platform::IsTrustedFile(path, error))
            return E_ACCESSDENIED;
        void* library = nullptr;
        {
            // The lock covers the lookup, the load and the insertion, so two threads asking for
            // one path share a single entry.
            std::lock_guard<std::mutex> guard(g_librariesLock);
            if (!g_libraries) g_libraries = new std::map<std::string, void*>;
            auto it = g_libraries->find(path);
            if (it != g_libraries->end()) {
                library = it->second;
            } else {
                library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
                if (!library) return REGDB_E_CLASSNOTREG;
                g_libraries->emplace(path, library);
            }
        }
        auto getClassObject =
            reinterpret_cast<VXFN_DllGetClassObject>(::dlsym(library, "DllGetClassObject"));
        if (!getClassObject) return REGDB_E_CLASSNOTREG;
        IClassFactory* factory = nullptr;
        HRESULT hr = getClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory));
        if (FAILED(hr)) return hr;
        if (!factory) return E_UNEXPECTED;
        hr = factory->CreateInstance(outer, riid, ppv);
        // The factory is released whether or not it made the object; `hr` keeps the outcome of
        // CreateInstance.
        factory->Release();
        return hr;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}
