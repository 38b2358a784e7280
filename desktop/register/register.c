/* vxdesktop-register [--unregister]: registers the desktop library beside this program (the one
 * it is linked with) in the user's settings store, or removes its registration. Exit status 0 on
 * success, 1 with the reason on standard error, 2 for an unknown argument. */
#include <stdio.h>
#include <string.h>

#include "vexil/vxcom.h"

static void PrintError(HRESULT hr) {
    IErrorInfo* info = NULL;
    fprintf(stderr, "vxdesktop-register: failed (0x%08X)", (unsigned)hr);
    if (GetErrorInfo(0, &info) == S_OK && info) {
        BSTR text = NULL;
        if (info->lpVtbl->GetDescription(info, &text) == S_OK && text) {
            fputs(": ", stderr);
            for (UINT i = 0; i < SysStringLen(text); ++i) {
                OLECHAR c = text[i];
                fputc(c < 0x80 ? (int)c : '?', stderr);
            }
            SysFreeString(text);
        }
        info->lpVtbl->Release(info);
    }
    fputc('\n', stderr);
}

int main(int argc, char** argv) {
    int unregister = 0;
    HRESULT hr;
    if (argc > 2 || (argc == 2 && strcmp(argv[1], "--unregister") != 0)) {
        fprintf(stderr, "usage: vxdesktop-register [--unregister]\n");
        return 2;
    }
    unregister = argc == 2;
    hr = unregister ? DllUnregisterServer() : DllRegisterServer();
    if (FAILED(hr)) {
        PrintError(hr);
        return 1;
    }
    return 0;
}
