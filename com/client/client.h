/* A client's way to the automation classes registered in the settings store: a ProgID to its
 * class id, and an object of a class made by the library its InprocServer32 key names (loaded
 * with dlopen, its class factory from DllGetClassObject). Static: a client links it beside
 * nothing else of the project.
 *
 * The user's store comes first, then the read-only stores of $XDG_CONFIG_DIRS. A store file is
 * read only when it is the user's (or root's) and nobody else may write it; a library is loaded
 * only from an absolute path to a regular file of the user (or root) that nobody else may write
 * (E_ACCESSDENIED otherwise). A class no store names is REGDB_E_CLASSNOTREG, a ProgID no store
 * names CO_E_CLASSSTRING. A loaded library stays loaded for the life of the process. */
#ifndef VEXIL_COM_CLIENT_H
#define VEXIL_COM_CLIENT_H

#include "vexil/vxcom.h"

#ifdef __cplusplus
extern "C" {
#endif

HRESULT VXCLSIDFromProgID(LPCOLESTR progId, CLSID* clsid);
/* `context` is accepted as any value: every class is in-process. */
HRESULT VXCoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid,
                           void** ppv);

#ifdef __cplusplus
}
#endif

#endif
