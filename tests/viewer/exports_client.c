/* A program that binds the desktop component's plain exports by name, as the designer program
 * and the web print client do: it opens the library with dlopen, finds VXGetResString,
 * VXIsSimpleChinese and VXEngineUIPtr with dlsym and checks their answers in the language of the
 * user's locale, then switches the language (the Language property of a report made through the
 * class factory) and checks that a text handed out before the switch still reads.
 *
 *     exports_client LIBRARY en|zh
 *
 * "en" expects the locale's language to be English, "zh" Simplified Chinese. Exit status 0 when
 * every check held; each check prints a line. */
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>
#include <uchar.h>

#include "vexil/vxdesktop.h"

typedef const char16_t* (*GetResStringFn)(int textId);
typedef _Bool (*IsSimpleChineseFn)(void);
typedef void* (*EngineUIPtrFn)(void);

static int g_failures;

/* Binds an exported function by name into `slot` (a function pointer); false when it is missing.
 * (dlsym's object pointer is copied: C has no conversion to a function pointer.) */
static int Bind(void* library, const char* name, void* slot) {
    void* found = dlsym(library, name);
    memcpy(slot, &found, sizeof found);
    return found != NULL;
}

static void Check(int ok, const char* what) {
    printf("%s: %s\n", ok ? "ok" : "FAILED", what);
    if (!ok) ++g_failures;
}

static int Same(const char16_t* text, const char16_t* expected) {
    if (!text) return 0;
    while (*text && *text == *expected) {
        ++text;
        ++expected;
    }
    return *text == *expected;
}

/* Sets the Language property (a LANGID) of a report made through the class factory. */
static int SetLanguage(void* library, LONG langId) {
    VXFN_DllGetClassObject getClassObject;
    IClassFactory* factory = NULL;
    IDispatch* report = NULL;
    if (!Bind(library, "DllGetClassObject", &getClassObject) ||
        getClassObject(&CLSID_VXReport, &IID_IClassFactory, (void**)&factory) != S_OK)
        return 0;
    HRESULT hr = factory->lpVtbl->CreateInstance(factory, NULL, &IID_IDispatch, (void**)&report);
    factory->lpVtbl->Release(factory);
    if (hr != S_OK) return 0;
    OLECHAR name[] = u"Language";
    LPOLESTR names[] = {name};
    DISPID id = DISPID_UNKNOWN;
    hr = report->lpVtbl->GetIDsOfNames(report, &IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    if (hr == S_OK) {
        VARIANT value;
        memset(&value, 0, sizeof value);
        value.vt = VT_I4;
        value.lVal = langId;
        DISPID named = DISPID_PROPERTYPUT;
        DISPPARAMS params = {&value, &named, 1, 1};
        hr = report->lpVtbl->Invoke(report, id, &IID_NULL, LOCALE_USER_DEFAULT,
                                    DISPATCH_PROPERTYPUT, &params, NULL, NULL, NULL);
    }
    report->lpVtbl->Release(report);
    return hr == S_OK;
}

int main(int argc, char** argv) {
    if (argc != 3 || (strcmp(argv[2], "en") != 0 && strcmp(argv[2], "zh") != 0)) {
        fprintf(stderr, "usage: exports_client LIBRARY en|zh\n");
        return 2;
    }
    const int chinese = strcmp(argv[2], "zh") == 0;
    void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        fprintf(stderr, "%s\n", dlerror());
        return 1;
    }
    GetResStringFn getResString;
    IsSimpleChineseFn isSimpleChinese;
    EngineUIPtrFn engineUIPtr;
    Check(Bind(library, "VXGetResString", &getResString) &&
              Bind(library, "VXIsSimpleChinese", &isSimpleChinese) &&
              Bind(library, "VXEngineUIPtr", &engineUIPtr),
          "the three exports are bound by name");
    if (g_failures) return 1;

    const char16_t* ok = getResString(28004);
    Check(Same(ok, chinese ? u"确定" : u"OK"), "text 28004 in the locale's language");
    Check(isSimpleChinese() == chinese, "VXIsSimpleChinese follows the locale");
    const char16_t* none = getResString(1);
    Check(none && none[0] == 0, "an id without a text gives the empty text");
    Check(getResString(-5) && getResString(-5)[0] == 0, "a negative id gives the empty text");
    void* ui = engineUIPtr();
    Check(ui != NULL && engineUIPtr() == ui, "VXEngineUIPtr gives one object");

    /* The other language; the text handed out before stays readable. */
    Check(SetLanguage(library, chinese ? 0x409 : 0x804), "the language is switched");
    Check(isSimpleChinese() == !chinese, "VXIsSimpleChinese follows the switch");
    Check(Same(getResString(28004), chinese ? u"OK" : u"确定"), "text 28004 after the switch");
    Check(Same(ok, chinese ? u"确定" : u"OK"), "the text from before the switch still reads");
    Check(SetLanguage(library, chinese ? 0x804 : 0x409), "the language is switched back");
    Check(getResString(28004) == ok, "the language's text is the one handed out first");

    /* The component stays loaded to the end, as in the programs that use it. */
    return g_failures ? 1 : 0;
}
