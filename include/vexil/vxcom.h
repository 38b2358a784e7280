/* The automation base of the desktop component libvxdesktop.so: the binary interfaces and types
 * with which a C or C++ program drives it (the object model's own interfaces are in the
 * generated <vexil/vxdesktop.h>, which includes this header).
 *
 * Layout. Every interface pointer points to an object whose first word points to its table of
 * functions; each function takes the interface pointer first. C sees the tables as structs of
 * function pointers (p->lpVtbl->Release(p)); C++ sees classes of pure virtual functions without
 * virtual destructors (p->Release()), which the compiler lays out the same way. Every object
 * answers QueryInterface for IUnknown and for each interface it implements; AddRef and Release
 * return the new reference count; the last Release destroys the object.
 *
 * Types. A COM `long` is int32_t, a VARIANT_BOOL -1 (true) or 0 (false); BSTR texts are UTF-16
 * (char16_t) with their byte count in the 4 bytes before the first character and a NUL after
 * the last: make them with SysAllocString and free them with SysFreeString; a null BSTR counts as
 * the empty text. VARIANT is 24 bytes: the type (VT_...) then the value; VariantClear frees what
 * it holds. A SAFEARRAY here is a one-dimensional array of bytes (VT_UI1).
 *
 * Results. A function answers S_OK (0) or S_FALSE (1) on success and a negative HRESULT on
 * failure; after a failure the calling thread's error information (GetErrorInfo) describes it.
 *
 * The exported functions come in two forms: declarations for a program that links the library,
 * and function pointer types (VXFN_ + name) for one that opens it with dlopen and dlsym. Start
 * with DllGetClassObject for the class of a report (CLSIDFromString turns the class text
 * "{5562E6A0-24DC-4F99-8675-F9B1C746C9BB}" into its CLSID), ask the class factory for a report's
 * IDispatch and call its members by name (GetIDsOfNames, then Invoke), or through the tables of
 * <vexil/vxdesktop.h>. Objects belong to the thread that made their report; other threads get
 * RPC_E_WRONG_THREAD. The library can be unloaded once DllCanUnloadNow answers S_OK.
 */
#ifndef VEXIL_VXCOM_H
#define VEXIL_VXCOM_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>
#include <uchar.h>

#if defined(__GNUC__)
#define VXCOM_API __attribute__((visibility("default")))
#else
#define VXCOM_API
#endif

/* ---- Base types */
typedef int32_t HRESULT;
typedef int32_t SCODE;
typedef int32_t BOOL;
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef int32_t INT;
typedef uint32_t UINT;
typedef int16_t SHORT;
typedef uint16_t USHORT;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef uint8_t BYTE;
typedef char16_t OLECHAR;
typedef OLECHAR* LPOLESTR;
typedef const OLECHAR* LPCOLESTR;
typedef OLECHAR* BSTR;
typedef uint16_t VARTYPE;
typedef int16_t VARIANT_BOOL;
typedef double DATE;
typedef int32_t DISPID;
typedef uint32_t LCID;
typedef uint32_t OLE_COLOR;
/* Currency: the amount times 10,000. */
typedef struct CY {
    int64_t int64;
} CY;

typedef struct GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
} GUID;
typedef GUID IID;
typedef GUID CLSID;
#ifdef __cplusplus
typedef const GUID& REFGUID;
typedef const IID& REFIID;
typedef const CLSID& REFCLSID;
inline bool IsEqualGUID(REFGUID a, REFGUID b) { return memcmp(&a, &b, sizeof(GUID)) == 0; }
inline bool operator==(REFGUID a, REFGUID b) { return IsEqualGUID(a, b); }
inline bool operator!=(REFGUID a, REFGUID b) { return !IsEqualGUID(a, b); }
#define VXCOM_GUID(name, l, w1, w2, b1, b2, b3, b4, b5, b6, b7, b8) \
    inline constexpr GUID name = {l, w1, w2, {b1, b2, b3, b4, b5, b6, b7, b8}};
#else
typedef const GUID* REFGUID;
typedef const IID* REFIID;
typedef const CLSID* REFCLSID;
static inline int IsEqualGUID(REFGUID a, REFGUID b) { return memcmp(a, b, sizeof(GUID)) == 0; }
#define VXCOM_GUID(name, l, w1, w2, b1, b2, b3, b4, b5, b6, b7, b8) \
    static const GUID name = {l, w1, w2, {b1, b2, b3, b4, b5, b6, b7, b8}};
#endif

/* ---- Result codes */
#define SUCCEEDED(hr) ((HRESULT)(hr) >= 0)
#define FAILED(hr) ((HRESULT)(hr) < 0)
#define S_OK ((HRESULT)0)
#define S_FALSE ((HRESULT)1)
#define E_NOTIMPL ((HRESULT)0x80004001)
#define E_NOINTERFACE ((HRESULT)0x80004002)
#define E_POINTER ((HRESULT)0x80004003)
#define E_ABORT ((HRESULT)0x80004004)
#define E_FAIL ((HRESULT)0x80004005)
#define E_UNEXPECTED ((HRESULT)0x8000FFFF)
#define E_ACCESSDENIED ((HRESULT)0x80070005)
#define E_OUTOFMEMORY ((HRESULT)0x8007000E)
#define E_INVALIDARG ((HRESULT)0x80070057)
#define CLASS_E_NOAGGREGATION ((HRESULT)0x80040110)
#define CLASS_E_CLASSNOTAVAILABLE ((HRESULT)0x80040111)
#define CONNECT_E_NOCONNECTION ((HRESULT)0x80040200)
#define CONNECT_E_ADVISELIMIT ((HRESULT)0x80040201)
#define CONNECT_E_CANNOTCONNECT ((HRESULT)0x80040202)
#define CO_E_CLASSSTRING ((HRESULT)0x800401F3)
#define REGDB_E_CLASSNOTREG ((HRESULT)0x80040154)
#define SELFREG_E_CLASS ((HRESULT)0x80040201)
#define RPC_E_DISCONNECTED ((HRESULT)0x80010108)
#define RPC_E_WRONG_THREAD ((HRESULT)0x8001010E)
#define DISP_E_UNKNOWNINTERFACE ((HRESULT)0x80020001)
#define DISP_E_MEMBERNOTFOUND ((HRESULT)0x80020003)
#define DISP_E_PARAMNOTFOUND ((HRESULT)0x80020004)
#define DISP_E_TYPEMISMATCH ((HRESULT)0x80020005)
#define DISP_E_UNKNOWNNAME ((HRESULT)0x80020006)
#define DISP_E_NONAMEDARGS ((HRESULT)0x80020007)
#define DISP_E_BADVARTYPE ((HRESULT)0x80020008)
#define DISP_E_EXCEPTION ((HRESULT)0x80020009)
#define DISP_E_OVERFLOW ((HRESULT)0x8002000A)
#define DISP_E_BADINDEX ((HRESULT)0x8002000B)
#define DISP_E_UNKNOWNLCID ((HRESULT)0x8002000C)
#define DISP_E_ARRAYISLOCKED ((HRESULT)0x8002000D)
#define DISP_E_BADPARAMCOUNT ((HRESULT)0x8002000E)
#define DISP_E_PARAMNOTOPTIONAL ((HRESULT)0x8002000F)
#define TYPE_E_ELEMENTNOTFOUND ((HRESULT)0x8002802B)

/* ---- VARIANT types, flags and the dispatch constants */
enum {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R4 = 4,
    VT_R8 = 5,
    VT_CY = 6,
    VT_DATE = 7,
    VT_BSTR = 8,
    VT_DISPATCH = 9,
    VT_ERROR = 10,
    VT_BOOL = 11,
    VT_VARIANT = 12,
    VT_UNKNOWN = 13,
    VT_DECIMAL = 14,
    VT_I1 = 16,
    VT_UI1 = 17,
    VT_UI2 = 18,
    VT_UI4 = 19,
    VT_I8 = 20,
    VT_UI8 = 21,
    VT_INT = 22,
    VT_UINT = 23,
    VT_VOID = 24,
    VT_HRESULT = 25,
    VT_PTR = 26,
    VT_USERDEFINED = 29,
    VT_ARRAY = 0x2000,
    VT_BYREF = 0x4000,
    VT_TYPEMASK = 0x0FFF
};
#define VARIANT_TRUE ((VARIANT_BOOL)-1)
#define VARIANT_FALSE ((VARIANT_BOOL)0)
/* VariantChangeType(Ex) flags. */
#define VARIANT_NOVALUEPROP 0x01
#define VARIANT_ALPHABOOL 0x02
#define VARIANT_LOCALBOOL 0x10
#define DISPATCH_METHOD 0x1
#define DISPATCH_PROPERTYGET 0x2
#define DISPATCH_PROPERTYPUT 0x4
#define DISPATCH_PROPERTYPUTREF 0x8
#define DISPID_UNKNOWN ((DISPID)-1)
#define DISPID_VALUE ((DISPID)0)
#define DISPID_PROPERTYPUT ((DISPID)-3)
#define DISPID_NEWENUM ((DISPID)-4)
#define LOCALE_NEUTRAL ((LCID)0x0000)
#define LOCALE_INVARIANT ((LCID)0x007F)
#define LOCALE_USER_DEFAULT ((LCID)0x0400)
#define LOCALE_SYSTEM_DEFAULT ((LCID)0x0800)
/* A SAFEARRAY's fFeatures bit for an array that knows its VARTYPE. */
#define FADF_HAVEVARTYPE 0x0080

/* ---- Interfaces and structures */
typedef struct IUnknown IUnknown;
typedef struct IDispatch IDispatch;
typedef struct ITypeInfo ITypeInfo;
typedef struct ITypeLib ITypeLib;
typedef struct ITypeComp ITypeComp;
typedef struct IProvideClassInfo IProvideClassInfo;
typedef struct IProvideClassInfo2 IProvideClassInfo2;
typedef struct IClassFactory IClassFactory;
typedef struct IErrorInfo IErrorInfo;
typedef struct ICreateErrorInfo ICreateErrorInfo;
typedef struct ISupportErrorInfo ISupportErrorInfo;
typedef struct IConnectionPointContainer IConnectionPointContainer;
typedef struct IConnectionPoint IConnectionPoint;
typedef struct IEnumConnections IEnumConnections;
typedef struct IEnumConnectionPoints IEnumConnectionPoints;

typedef struct SAFEARRAYBOUND {
    ULONG cElements;
    LONG lLbound;
} SAFEARRAYBOUND;

typedef struct SAFEARRAY {
    USHORT cDims;
    USHORT fFeatures;
    ULONG cbElements;
    ULONG cLocks;
    void* pvData;
    SAFEARRAYBOUND rgsabound[1];
} SAFEARRAY;

typedef struct VXRecordPair {
    void* pvRecord;
    void* pRecInfo;
} VXRecordPair;

typedef struct VARIANT VARIANT;
typedef VARIANT VARIANTARG;
struct VARIANT {
    VARTYPE vt;
    WORD wReserved1;
    WORD wReserved2;
    WORD wReserved3;
    union {
        int64_t llVal;
        int32_t lVal;
        uint8_t bVal;
        int16_t iVal;
        float fltVal;
        double dblVal;
        VARIANT_BOOL boolVal;
        SCODE scode;
        CY cyVal;
        DATE date;
        BSTR bstrVal;
        IUnknown* punkVal;
        IDispatch* pdispVal;
        SAFEARRAY* parray;
        int8_t cVal;
        uint16_t uiVal;
        uint32_t ulVal;
        uint64_t ullVal;
        int32_t intVal;
        uint32_t uintVal;
        uint8_t* pbVal;
        int16_t* piVal;
        int32_t* plVal;
        int64_t* pllVal;
        float* pfltVal;
        double* pdblVal;
        VARIANT_BOOL* pboolVal;
        SCODE* pscode;
        CY* pcyVal;
        DATE* pdate;
        BSTR* pbstrVal;
        IUnknown** ppunkVal;
        IDispatch** ppdispVal;
        SAFEARRAY** pparray;
        VARIANT* pvarVal;
        void* byref;
        VXRecordPair brecVal;
    };
};

typedef struct DISPPARAMS {
    VARIANTARG* rgvarg; /* the arguments, last first */
    DISPID* rgdispidNamedArgs;
    UINT cArgs;
    UINT cNamedArgs;
} DISPPARAMS;

typedef struct EXCEPINFO EXCEPINFO;
struct EXCEPINFO {
    WORD wCode;
    WORD wReserved;
    BSTR bstrSource;
    BSTR bstrDescription;
    BSTR bstrHelpFile;
    DWORD dwHelpContext;
    void* pvReserved;
    HRESULT (*pfnDeferredFillIn)(EXCEPINFO*);
    SCODE scode;
};

typedef struct CONNECTDATA {
    IUnknown* pUnk;
    DWORD dwCookie;
} CONNECTDATA;


/* ---- Type information
 * Every object's IDispatch::GetTypeInfo(0) describes its interface (the dispatch view of the
 * dual interface, whose GetRefTypeOfImplType(-1) leads to the view of its table of functions);
 * GetContainingTypeLib gives the library vxdesktopLib with the interfaces, the report's event
 * interface, the coclasses and the public enumerations (a tag enumeration "tagVXName" and its
 * alias "VXName" with the alias's GUID). Descriptions are made for the caller: free a TYPEATTR,
 * FUNCDESC, VARDESC and TLIBATTR with the matching Release function of the object that gave it.
 * Not offered (E_NOTIMPL): GetTypeComp, GetDllEntry, AddressOfMember, CreateInstance, GetMops,
 * ITypeInfo::Invoke, ITypeLib::IsName and FindName. */
typedef LONG MEMBERID;
typedef DWORD HREFTYPE;
#define MEMBERID_NIL ((MEMBERID)-1)

typedef enum TYPEKIND {
    TKIND_ENUM = 0,
    TKIND_RECORD = 1,
    TKIND_MODULE = 2,
    TKIND_INTERFACE = 3,
    TKIND_DISPATCH = 4,
    TKIND_COCLASS = 5,
    TKIND_ALIAS = 6,
    TKIND_UNION = 7
} TYPEKIND;
typedef enum FUNCKIND {
    FUNC_VIRTUAL = 0,
    FUNC_PUREVIRTUAL = 1,
    FUNC_NONVIRTUAL = 2,
    FUNC_STATIC = 3,
    FUNC_DISPATCH = 4
} FUNCKIND;
/* The same numbers as DISPATCH_METHOD, _PROPERTYGET, _PROPERTYPUT and _PROPERTYPUTREF. */
typedef enum INVOKEKIND {
    INVOKE_FUNC = 1,
    INVOKE_PROPERTYGET = 2,
    INVOKE_PROPERTYPUT = 4,
    INVOKE_PROPERTYPUTREF = 8
} INVOKEKIND;
typedef enum CALLCONV { CC_CDECL = 1, CC_STDCALL = 4 } CALLCONV;
typedef enum VARKIND { VAR_PERINSTANCE = 0, VAR_STATIC = 1, VAR_CONST = 2, VAR_DISPATCH = 3 } VARKIND;
typedef enum SYSKIND { SYS_WIN16 = 0, SYS_WIN32 = 1, SYS_MAC = 2, SYS_WIN64 = 3 } SYSKIND;

#define TYPEFLAG_FAPPOBJECT 0x0001
#define TYPEFLAG_FCANCREATE 0x0002
#define TYPEFLAG_FHIDDEN 0x0010
#define TYPEFLAG_FCONTROL 0x0020
#define TYPEFLAG_FDUAL 0x0040
#define TYPEFLAG_FNONEXTENSIBLE 0x0080
#define TYPEFLAG_FOLEAUTOMATION 0x0100
#define TYPEFLAG_FRESTRICTED 0x0200
#define TYPEFLAG_FDISPATCHABLE 0x1000
#define IMPLTYPEFLAG_FDEFAULT 0x1
#define IMPLTYPEFLAG_FSOURCE 0x2
#define IMPLTYPEFLAG_FRESTRICTED 0x4
#define PARAMFLAG_NONE 0x00
#define PARAMFLAG_FIN 0x01
#define PARAMFLAG_FOUT 0x02
#define PARAMFLAG_FRETVAL 0x08
#define FUNCFLAG_FRESTRICTED 0x0001
#define FUNCFLAG_FHIDDEN 0x0040
#define VARFLAG_FREADONLY 0x0001
/* IProvideClassInfo2::GetGUID: the IID of the object's default event interface. */
#define GUIDKIND_DEFAULT_SOURCE_DISP_IID 1

/* A type: a VARTYPE, or VT_PTR to the type `lptdesc` points to, or VT_USERDEFINED naming a
 * type of the library through `hreftype` (GetRefTypeInfo). */
typedef struct TYPEDESC TYPEDESC;
struct TYPEDESC {
    union {
        TYPEDESC* lptdesc;
        void* lpadesc;
        HREFTYPE hreftype;
    };
    VARTYPE vt;
};
typedef struct IDLDESC {
    uintptr_t dwReserved;
    USHORT wIDLFlags;
} IDLDESC;
typedef struct PARAMDESCEX {
    ULONG cBytes;
    VARIANTARG varDefaultValue;
} PARAMDESCEX;
typedef struct PARAMDESC {
    PARAMDESCEX* pparamdescex;
    USHORT wParamFlags; /* PARAMFLAG_... */
} PARAMDESC;
typedef struct ELEMDESC {
    TYPEDESC tdesc;
    union {
        IDLDESC idldesc;
        PARAMDESC paramdesc;
    };
} ELEMDESC;

typedef struct TYPEATTR {
    GUID guid;
    LCID lcid;
    DWORD dwReserved;
    MEMBERID memidConstructor;
    MEMBERID memidDestructor;
    LPOLESTR lpstrSchema;
    ULONG cbSizeInstance;
    TYPEKIND typekind;
    WORD cFuncs;
    WORD cVars;
    WORD cImplTypes;
    WORD cbSizeVft; /* bytes of the table of functions: eight a slot */
    WORD cbAlignment;
    WORD wTypeFlags; /* TYPEFLAG_... */
    WORD wMajorVerNum;
    WORD wMinorVerNum;
    TYPEDESC tdescAlias; /* of TKIND_ALIAS */
    IDLDESC idldescType;
} TYPEATTR;

/* One function: its DISPID (memid), the kind of call, the parameters (a result of the table of
 * functions is its last, PARAMFLAG_FOUT | PARAMFLAG_FRETVAL, pointer parameter) and the byte
 * offset of its slot in the table of functions (oVft). */
typedef struct FUNCDESC {
    MEMBERID memid;
    SCODE* lprgscode;
    ELEMDESC* lprgelemdescParam;
    FUNCKIND funckind;
    INVOKEKIND invkind;
    CALLCONV callconv;
    SHORT cParams;
    SHORT cParamsOpt;
    SHORT oVft;
    SHORT cScodes;
    ELEMDESC elemdescFunc;
    WORD wFuncFlags;
} FUNCDESC;

/* One constant of an enumeration (VAR_CONST, its value in `lpvarValue`). */
typedef struct VARDESC {
    MEMBERID memid;
    LPOLESTR lpstrSchema;
    union {
        ULONG oInst;
        VARIANT* lpvarValue;
    };
    ELEMDESC elemdescVar;
    WORD wVarFlags;
    VARKIND varkind;
} VARDESC;

typedef struct TLIBATTR {
    GUID guid;
    LCID lcid;
    SYSKIND syskind;
    WORD wMajorVerNum;
    WORD wMinorVerNum;
    WORD wLibFlags;
} TLIBATTR;

#ifdef __cplusplus
static_assert(sizeof(VARIANT) == 24, "VARIANT is 24 bytes");
static_assert(sizeof(GUID) == 16, "GUID is 16 bytes");
static_assert(sizeof(SAFEARRAY) == 32, "SAFEARRAY is 32 bytes");
static_assert(sizeof(EXCEPINFO) == 64, "EXCEPINFO is 64 bytes");
#else
_Static_assert(sizeof(VARIANT) == 24, "VARIANT is 24 bytes");
_Static_assert(sizeof(GUID) == 16, "GUID is 16 bytes");
_Static_assert(sizeof(SAFEARRAY) == 32, "SAFEARRAY is 32 bytes");
_Static_assert(sizeof(EXCEPINFO) == 64, "EXCEPINFO is 64 bytes");
#endif

#ifdef __cplusplus

struct IUnknown {
    virtual HRESULT QueryInterface(REFIID riid, void** ppvObject) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    ~IUnknown() = default;
};

struct IDispatch : IUnknown {
    virtual HRESULT GetTypeInfoCount(UINT* pctinfo) = 0;
    virtual HRESULT GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) = 0;
    virtual HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid,
                                  DISPID* rgDispId) = 0;
    virtual HRESULT Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags,
                           DISPPARAMS* pDispParams, VARIANT* pVarResult, EXCEPINFO* pExcepInfo,
                           UINT* puArgErr) = 0;

protected:
    ~IDispatch() = default;
};

struct IClassFactory : IUnknown {
    virtual HRESULT CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) = 0;
    virtual HRESULT LockServer(BOOL fLock) = 0;

protected:
    ~IClassFactory() = default;
};

struct IErrorInfo : IUnknown {
    virtual HRESULT GetGUID(GUID* pGUID) = 0;
    virtual HRESULT GetSource(BSTR* pBstrSource) = 0;
    virtual HRESULT GetDescription(BSTR* pBstrDescription) = 0;
    virtual HRESULT GetHelpFile(BSTR* pBstrHelpFile) = 0;
    virtual HRESULT GetHelpContext(DWORD* pdwHelpContext) = 0;

protected:
    ~IErrorInfo() = default;
};

struct ICreateErrorInfo : IUnknown {
    virtual HRESULT SetGUID(REFGUID rguid) = 0;
    virtual HRESULT SetSource(LPOLESTR szSource) = 0;
    virtual HRESULT SetDescription(LPOLESTR szDescription) = 0;
    virtual HRESULT SetHelpFile(LPOLESTR szHelpFile) = 0;
    virtual HRESULT SetHelpContext(DWORD dwHelpContext) = 0;

protected:
    ~ICreateErrorInfo() = default;
};

struct ISupportErrorInfo : IUnknown {
    virtual HRESULT InterfaceSupportsErrorInfo(REFIID riid) = 0;

protected:
    ~ISupportErrorInfo() = default;
};

struct IConnectionPointContainer : IUnknown {
    virtual HRESULT EnumConnectionPoints(IEnumConnectionPoints** ppEnum) = 0;
    virtual HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) = 0;

protected:
    ~IConnectionPointContainer() = default;
};

struct IConnectionPoint : IUnknown {
    virtual HRESULT GetConnectionInterface(IID* pIID) = 0;
    virtual HRESULT GetConnectionPointContainer(IConnectionPointContainer** ppCPC) = 0;
    virtual HRESULT Advise(IUnknown* pUnkSink, DWORD* pdwCookie) = 0;
    virtual HRESULT Unadvise(DWORD dwCookie) = 0;
    virtual HRESULT EnumConnections(IEnumConnections** ppEnum) = 0;

protected:
    ~IConnectionPoint() = default;
};

struct ITypeInfo : IUnknown {
    virtual HRESULT GetTypeAttr(TYPEATTR** ppTypeAttr) = 0;
    virtual HRESULT GetTypeComp(ITypeComp** ppTComp) = 0;
    virtual HRESULT GetFuncDesc(UINT index, FUNCDESC** ppFuncDesc) = 0;
    virtual HRESULT GetVarDesc(UINT index, VARDESC** ppVarDesc) = 0;
    virtual HRESULT GetNames(MEMBERID memid, BSTR* rgBstrNames, UINT cMaxNames,
                             UINT* pcNames) = 0;
    virtual HRESULT GetRefTypeOfImplType(UINT index, HREFTYPE* pRefType) = 0;
    virtual HRESULT GetImplTypeFlags(UINT index, INT* pImplTypeFlags) = 0;
    virtual HRESULT GetIDsOfNames(LPOLESTR* rgszNames, UINT cNames, MEMBERID* pMemId) = 0;
    virtual HRESULT Invoke(void* pvInstance, MEMBERID memid, WORD wFlags,
                           DISPPARAMS* pDispParams, VARIANT* pVarResult, EXCEPINFO* pExcepInfo,
                           UINT* puArgErr) = 0;
    virtual HRESULT GetDocumentation(MEMBERID memid, BSTR* pBstrName, BSTR* pBstrDocString,
                                     DWORD* pdwHelpContext, BSTR* pBstrHelpFile) = 0;
    virtual HRESULT GetDllEntry(MEMBERID memid, INVOKEKIND invKind, BSTR* pBstrDllName,
                                BSTR* pBstrName, WORD* pwOrdinal) = 0;
    virtual HRESULT GetRefTypeInfo(HREFTYPE hRefType, ITypeInfo** ppTInfo) = 0;
    virtual HRESULT AddressOfMember(MEMBERID memid, INVOKEKIND invKind, void** ppv) = 0;
    virtual HRESULT CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObj) = 0;
    virtual HRESULT GetMops(MEMBERID memid, BSTR* pBstrMops) = 0;
    virtual HRESULT GetContainingTypeLib(ITypeLib** ppTLib, UINT* pIndex) = 0;
    virtual void ReleaseTypeAttr(TYPEATTR* pTypeAttr) = 0;
    virtual void ReleaseFuncDesc(FUNCDESC* pFuncDesc) = 0;
    virtual void ReleaseVarDesc(VARDESC* pVarDesc) = 0;

protected:
    ~ITypeInfo() = default;
};

struct ITypeLib : IUnknown {
    virtual UINT GetTypeInfoCount() = 0;
    virtual HRESULT GetTypeInfo(UINT index, ITypeInfo** ppTInfo) = 0;
    virtual HRESULT GetTypeInfoType(UINT index, TYPEKIND* pTKind) = 0;
    virtual HRESULT GetTypeInfoOfGuid(REFGUID guid, ITypeInfo** ppTinfo) = 0;
    virtual HRESULT GetLibAttr(TLIBATTR** ppTLibAttr) = 0;
    virtual HRESULT GetTypeComp(ITypeComp** ppTComp) = 0;
    virtual HRESULT GetDocumentation(INT index, BSTR* pBstrName, BSTR* pBstrDocString,
                                     DWORD* pdwHelpContext, BSTR* pBstrHelpFile) = 0;
    virtual HRESULT IsName(LPOLESTR szNameBuf, ULONG lHashVal, BOOL* pfName) = 0;
    virtual HRESULT FindName(LPOLESTR szNameBuf, ULONG lHashVal, ITypeInfo** ppTInfo,
                             MEMBERID* rgMemId, USHORT* pcFound) = 0;
    virtual void ReleaseTLibAttr(TLIBATTR* pTLibAttr) = 0;

protected:
    ~ITypeLib() = default;
};

struct IProvideClassInfo : IUnknown {
    virtual HRESULT GetClassInfo(ITypeInfo** ppTI) = 0;

protected:
    ~IProvideClassInfo() = default;
};

struct IProvideClassInfo2 : IProvideClassInfo {
    virtual HRESULT GetGUID(DWORD dwGuidKind, GUID* pGUID) = 0;

protected:
    ~IProvideClassInfo2() = default;
};

#else /* C: the tables of functions */

typedef struct IUnknownVtbl {
    HRESULT (*QueryInterface)(IUnknown* This, REFIID riid, void** ppvObject);
    ULONG (*AddRef)(IUnknown* This);
    ULONG (*Release)(IUnknown* This);
} IUnknownVtbl;
struct IUnknown {
    const IUnknownVtbl* lpVtbl;
};

typedef struct IDispatchVtbl {
    HRESULT (*QueryInterface)(IDispatch* This, REFIID riid, void** ppvObject);
    ULONG (*AddRef)(IDispatch* This);
    ULONG (*Release)(IDispatch* This);
    HRESULT (*GetTypeInfoCount)(IDispatch* This, UINT* pctinfo);
    HRESULT (*GetTypeInfo)(IDispatch* This, UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo);
    HRESULT (*GetIDsOfNames)(IDispatch* This, REFIID riid, LPOLESTR* rgszNames, UINT cNames,
                             LCID lcid, DISPID* rgDispId);
    HRESULT (*Invoke)(IDispatch* This, DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags,
                      DISPPARAMS* pDispParams, VARIANT* pVarResult, EXCEPINFO* pExcepInfo,
                      UINT* puArgErr);
} IDispatchVtbl;
struct IDispatch {
    const IDispatchVtbl* lpVtbl;
};

typedef struct IClassFactoryVtbl {
    HRESULT (*QueryInterface)(IClassFactory* This, REFIID riid, void** ppvObject);
    ULONG (*AddRef)(IClassFactory* This);
    ULONG (*Release)(IClassFactory* This);
    HRESULT (*CreateInstance)(IClassFactory* This, IUnknown* pUnkOuter, REFIID riid,
                              void** ppvObject);
    HRESULT (*LockServer)(IClassFactory* This, BOOL fLock);
} IClassFactoryVtbl;
struct IClassFactory {
    const IClassFactoryVtbl* lpVtbl;
};

typedef struct IErrorInfoVtbl {
    HRESULT (*QueryInterface)(IErrorInfo* This, REFIID riid, void** ppvObject);
    ULONG (*AddRef)(IErrorInfo* This);
    ULONG (*Release)(IErrorInfo* This);
    HRESULT (*GetGUID)(IErrorInfo* This, GUID* pGUID);
    HRESULT (*GetSource)(IErrorInfo* This, BSTR* pBstrSource);
    HRESULT (*GetDescription)(IErrorInfo* This, BSTR* pBstrDescription);
    HRESULT (*GetHelpFile)(IErrorInfo* This, BSTR* pBstrHelpFile);
    HRESULT (*GetHelpContext)(IErrorInfo* This, DWORD* pdwHelpContext);
} IErrorInfoVtbl;
struct IErrorInfo {
    const IErrorInfoVtbl* lpVtbl;
};

typedef struct ICreateErrorInfoVtbl {
    HRESULT (*QueryInterface)(ICreateErrorInfo* This, REFIID riid, void** ppvObject);
    ULONG (*AddRef)(ICreateErrorInfo* This);
    ULONG (*Release)(ICreateErrorInfo* This);
    HRESULT (*SetGUID)(ICreateErrorInfo* This, REFGUID rguid);
    HRESULT (*SetSource)(ICreateErrorInfo* This, LPOLESTR szSource);
    HRESULT (*SetDescription)(ICreateErrorInfo* This, LPOLESTR szDescription);
    HRESULT (*SetHelpFile)(ICreateErrorInfo* This, LPOLESTR szHelpFile);
    HRESULT (*SetHelpContext)(ICreateErrorInfo* This, DWORD dwHelpContext);
} ICreateErrorInfoVtbl;
struct ICreateErrorInfo {
    const ICreateErrorInfoVtbl* lpVtbl;
};

typedef struct ISupportErrorInfoVtbl {
    HRESULT (*QueryInterface)(ISupportErrorInfo* This, REFIID riid, void** ppvObject);
    ULONG (*AddRef)(ISupportErrorInfo* This);
    ULONG (*Release)(ISupportErrorInfo* This);
    HRESULT (*InterfaceSupportsErrorInfo)(ISupportErrorInfo* This, REFIID riid);
} ISupportErrorInfoVtbl;
struct ISupportErrorInfo {
    const ISupportErrorInfoVtbl* lpVtbl;
};

typedef struct IConnectionPointContainerVtbl {
    HRESULT (*QueryInterface)(IConnectionPointContainer* This, REFIID riid, void** ppvObject);
    ULONG (*AddRef)(IConnectionPointContainer* This);
    ULONG (*Release)(IConnectionPointContainer* This);
    HRESULT (*EnumConnectionPoints)(IConnectionPointContainer* This,
                                    IEnumConnectionPoints** ppEnum);
    HRESULT (*FindConnectionPoint)(IConnectionPointContainer* This, REFIID riid,
                                   IConnectionPoint** ppCP);
} IConnectionPointContainerVtbl;
struct IConnectionPointContainer {
    const IConnectionPointContainerVtbl* lpVtbl;
};

typedef struct IConnectionPointVtbl {
    HRESULT (*QueryInterface)(IConnectionPoint* This, REFIID riid, void** ppvObject);
    ULONG (*AddRef)(IConnectionPoint* This);
    ULONG (*Release)(IConnectionPoint* This);
    HRESULT (*GetConnectionInterface)(IConnectionPoint* This, IID* pIID);
    HRESULT (*GetConnectionPointContainer)(IConnectionPoint* This,
                                           IConnectionPointContainer** ppCPC);
    HRESULT (*Advise)(IConnectionPoint* This, IUnknown* pUnkSink, DWORD* pdwCookie);
    HRESULT (*Unadvise)(IConnectionPoint* This, DWORD dwCookie);
    HRESULT (*EnumConnections)(IConnectionPoint* This, IEnumConnections** ppEnum);
} IConnectionPointVtbl;
struct IConnectionPoint {
    const IConnectionPointVtbl* lpVtbl;
};

typedef struct ITypeInfoVtbl {
    HRESULT (*QueryInterface)(ITypeInfo* This, REFIID riid, void** ppvObject);
    ULONG (*AddRef)(ITypeInfo* This);
    ULONG (*Release)(ITypeInfo* This);
    HRESULT (*GetTypeAttr)(ITypeInfo* This, TYPEATTR** ppTypeAttr);
    HRESULT (*GetTypeComp)(ITypeInfo* This, ITypeComp** ppTComp);
    HRESULT (*GetFuncDesc)(ITypeInfo* This, UINT index, FUNCDESC** ppFuncDesc);
    HRESULT (*GetVarDesc)(ITypeInfo* This, UINT index, VARDESC** ppVarDesc);
    HRESULT (*GetNames)(ITypeInfo* This, MEMBERID memid, BSTR* rgBstrNames, UINT cMaxNames,
                        UINT* pcNames);
    HRESULT (*GetRefTypeOfImplType)(ITypeInfo* This, UINT index, HREFTYPE* pRefType);
    HRESULT (*GetImplTypeFlags)(ITypeInfo* This, UINT index, INT* pImplTypeFlags);
    HRESULT (*GetIDsOfNames)(ITypeInfo* This, LPOLESTR* rgszNames, UINT cNames, MEMBERID* pMemId);
    HRESULT (*Invoke)(ITypeInfo* This, void* pvInstance, MEMBERID memid, WORD wFlags,
                      DISPPARAMS* pDispParams, VARIANT* pVarResult, EXCEPINFO* pExcepInfo,
                      UINT* puArgErr);
    HRESULT (*GetDocumentation)(ITypeInfo* This, MEMBERID memid, BSTR* pBstrName,
                                BSTR* pBstrDocString, DWORD* pdwHelpContext, BSTR* pBstrHelpFile);
    HRESULT (*GetDllEntry)(ITypeInfo* This, MEMBERID memid, INVOKEKIND invKind, BSTR* pBstrDllName,
                           BSTR* pBstrName, WORD* pwOrdinal);
    HRESULT (*GetRefTypeInfo)(ITypeInfo* This, HREFTYPE hRefType, ITypeInfo** ppTInfo);
    HRESULT (*AddressOfMember)(ITypeInfo* This, MEMBERID memid, INVOKEKIND invKind, void** ppv);
    HRESULT (*CreateInstance)(ITypeInfo* This, IUnknown* pUnkOuter, REFIID riid, void** ppvObj);
    HRESULT (*GetMops)(ITypeInfo* This, MEMBERID memid, BSTR* pBstrMops);
    HRESULT (*GetContainingTypeLib)(ITypeInfo* This, ITypeLib** ppTLib, UINT* pIndex);
    void (*ReleaseTypeAttr)(ITypeInfo* This, TYPEATTR* pTypeAttr);
    void (*ReleaseFuncDesc)(ITypeInfo* This, FUNCDESC* pFuncDesc);
    void (*ReleaseVarDesc)(ITypeInfo* This, VARDESC* pVarDesc);
} ITypeInfoVtbl;
struct ITypeInfo {
    const ITypeInfoVtbl* lpVtbl;
};

typedef struct ITypeLibVtbl {
    HRESULT (*QueryInterface)(ITypeLib* This, REFIID riid, void** ppvObject);
    ULONG (*AddRef)(ITypeLib* This);
    ULONG (*Release)(ITypeLib* This);
    UINT (*GetTypeInfoCount)(ITypeLib* This);
    HRESULT (*GetTypeInfo)(ITypeLib* This, UINT index, ITypeInfo** ppTInfo);
    HRESULT (*GetTypeInfoType)(ITypeLib* This, UINT index, TYPEKIND* pTKind);
    HRESULT (*GetTypeInfoOfGuid)(ITypeLib* This, REFGUID guid, ITypeInfo** ppTinfo);
    HRESULT (*GetLibAttr)(ITypeLib* This, TLIBATTR** ppTLibAttr);
    HRESULT (*GetTypeComp)(ITypeLib* This, ITypeComp** ppTComp);
    HRESULT (*GetDocumentation)(ITypeLib* This, INT index, BSTR* pBstrName, BSTR* pBstrDocString,
                                DWORD* pdwHelpContext, BSTR* pBstrHelpFile);
    HRESULT (*IsName)(ITypeLib* This, LPOLESTR szNameBuf, ULONG lHashVal, BOOL* pfName);
    HRESULT (*FindName)(ITypeLib* This, LPOLESTR szNameBuf, ULONG lHashVal, ITypeInfo** ppTInfo,
                        MEMBERID* rgMemId, USHORT* pcFound);
    void (*ReleaseTLibAttr)(ITypeLib* This, TLIBATTR* pTLibAttr);
} ITypeLibVtbl;
struct ITypeLib {
    const ITypeLibVtbl* lpVtbl;
};

typedef struct IProvideClassInfo2Vtbl {
    HRESULT (*QueryInterface)(IProvideClassInfo2* This, REFIID riid, void** ppvObject);
    ULONG (*AddRef)(IProvideClassInfo2* This);
    ULONG (*Release)(IProvideClassInfo2* This);
    HRESULT (*GetClassInfo)(IProvideClassInfo2* This, ITypeInfo** ppTI);
    HRESULT (*GetGUID)(IProvideClassInfo2* This, DWORD dwGuidKind, GUID* pGUID);
} IProvideClassInfo2Vtbl;
struct IProvideClassInfo2 {
    const IProvideClassInfo2Vtbl* lpVtbl;
};
typedef struct IProvideClassInfoVtbl {
    HRESULT (*QueryInterface)(IProvideClassInfo* This, REFIID riid, void** ppvObject);
    ULONG (*AddRef)(IProvideClassInfo* This);
    ULONG (*Release)(IProvideClassInfo* This);
    HRESULT (*GetClassInfo)(IProvideClassInfo* This, ITypeInfo** ppTI);
} IProvideClassInfoVtbl;
struct IProvideClassInfo {
    const IProvideClassInfoVtbl* lpVtbl;
};

#endif

/* ---- Interface identifiers of the base interfaces */
VXCOM_GUID(IID_NULL, 0x00000000, 0x0000, 0x0000, 0, 0, 0, 0, 0, 0, 0, 0)
VXCOM_GUID(IID_IUnknown, 0x00000000, 0x0000, 0x0000, 0xC0, 0, 0, 0, 0, 0, 0, 0x46)
VXCOM_GUID(IID_IClassFactory, 0x00000001, 0x0000, 0x0000, 0xC0, 0, 0, 0, 0, 0, 0, 0x46)
VXCOM_GUID(IID_IDispatch, 0x00020400, 0x0000, 0x0000, 0xC0, 0, 0, 0, 0, 0, 0, 0x46)
VXCOM_GUID(IID_ITypeInfo, 0x00020401, 0x0000, 0x0000, 0xC0, 0, 0, 0, 0, 0, 0, 0x46)
VXCOM_GUID(IID_ITypeLib, 0x00020402, 0x0000, 0x0000, 0xC0, 0, 0, 0, 0, 0, 0, 0x46)
VXCOM_GUID(IID_IProvideClassInfo, 0xB196B283, 0xBAB4, 0x101A, 0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34,
           0x1D, 0x07)
VXCOM_GUID(IID_IProvideClassInfo2, 0xA6BC3AC0, 0xDBAA, 0x11CE, 0x9D, 0xE3, 0x00, 0xAA, 0x00, 0x4B,
           0xB8, 0x51)
VXCOM_GUID(IID_IEnumVARIANT, 0x00020404, 0x0000, 0x0000, 0xC0, 0, 0, 0, 0, 0, 0, 0x46)
VXCOM_GUID(IID_IErrorInfo, 0x1CF2B120, 0x547D, 0x101B, 0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19)
VXCOM_GUID(IID_ICreateErrorInfo, 0x22F03340, 0x547D, 0x101B, 0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B,
           0xD1, 0x19)
VXCOM_GUID(IID_ISupportErrorInfo, 0xDF0B3D60, 0x548F, 0x101B, 0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B,
           0xD1, 0x19)
VXCOM_GUID(IID_IConnectionPointContainer, 0xB196B284, 0xBAB4, 0x101A, 0xB6, 0x9C, 0x00, 0xAA, 0x00,
           0x34, 0x1D, 0x07)
VXCOM_GUID(IID_IEnumConnectionPoints, 0xB196B285, 0xBAB4, 0x101A, 0xB6, 0x9C, 0x00, 0xAA, 0x00,
           0x34, 0x1D, 0x07)
VXCOM_GUID(IID_IConnectionPoint, 0xB196B286, 0xBAB4, 0x101A, 0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34,
           0x1D, 0x07)
VXCOM_GUID(IID_IEnumConnections, 0xB196B287, 0xBAB4, 0x101A, 0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34,
           0x1D, 0x07)

/* ---- Exported functions */
#ifdef __cplusplus
extern "C" {
#endif

/* The class factory of a class (CLSID_VXReport): IClassFactory, or IUnknown. The first call
 * starts the engine; when that fails it answers E_FAIL with error information "Vexil
 * initialization failed, <reason>", and the next call tries again. */
VXCOM_API HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv);
/* S_OK when no object of the library is alive and no client holds a server lock. */
VXCOM_API HRESULT DllCanUnloadNow(void);
/* Registration in the user's settings store (settings.json in $XDG_CONFIG_HOME/marvane/vexil/,
 * or the file VEXIL_SETTINGS_FILE names): the application's keys under AppID, the class keys
 * under CLSID (InprocServer32 names this library's absolute path) and the ProgIDs of each class.
 * The store is replaced whole: a failing registration (SELFREG_E_CLASS with error information)
 * leaves it as it was. DllUnregisterServer removes the same keys and keeps AppID and CLSID. */
VXCOM_API HRESULT DllRegisterServer(void);
VXCOM_API HRESULT DllUnregisterServer(void);

/* Texts. SysAllocString copies a NUL-terminated text; ...Len copies `len` characters (or makes
 * room for them when `text` is null); SysAllocStringByteLen `len` bytes. SysStringLen counts
 * characters, SysStringByteLen bytes; a null BSTR has length 0. */
VXCOM_API BSTR SysAllocString(const OLECHAR* text);
VXCOM_API BSTR SysAllocStringLen(const OLECHAR* text, UINT len);
VXCOM_API BSTR SysAllocStringByteLen(const char* bytes, UINT len);
VXCOM_API INT SysReAllocString(BSTR* bstr, const OLECHAR* text);
VXCOM_API INT SysReAllocStringLen(BSTR* bstr, const OLECHAR* text, UINT len);
VXCOM_API void SysFreeString(BSTR bstr);
VXCOM_API UINT SysStringLen(BSTR bstr);
VXCOM_API UINT SysStringByteLen(BSTR bstr);

/* VARIANTs. VariantChangeType converts as automation does, the same in every locale (numbers
 * with "." and no grouping, booleans as "True"/"False", dates as "YYYY-MM-DD HH:MM:SS"); a text
 * that is no number gives DISP_E_TYPEMISMATCH, a number out of range DISP_E_OVERFLOW.
 * VariantCopyInd copies what a VT_BYREF value points to. */
VXCOM_API void VariantInit(VARIANT* v);
VXCOM_API HRESULT VariantClear(VARIANT* v);
VXCOM_API HRESULT VariantCopy(VARIANT* dest, const VARIANT* src);
VXCOM_API HRESULT VariantCopyInd(VARIANT* dest, const VARIANT* src);
VXCOM_API HRESULT VariantChangeType(VARIANT* dest, const VARIANT* src, USHORT flags, VARTYPE vt);
VXCOM_API HRESULT VariantChangeTypeEx(VARIANT* dest, const VARIANT* src, LCID lcid, USHORT flags,
                                      VARTYPE vt);

/* One-dimensional byte arrays (VT_UI1); any other element type or more dimensions are refused
 * (null, E_INVALIDARG). */
VXCOM_API SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT cDims, SAFEARRAYBOUND* bounds);
VXCOM_API SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lowerBound, ULONG count);
VXCOM_API HRESULT SafeArrayDestroy(SAFEARRAY* array);
VXCOM_API HRESULT SafeArrayAccessData(SAFEARRAY* array, void** data);
VXCOM_API HRESULT SafeArrayUnaccessData(SAFEARRAY* array);
VXCOM_API UINT SafeArrayGetDim(SAFEARRAY* array);
VXCOM_API UINT SafeArrayGetElemsize(SAFEARRAY* array);
VXCOM_API HRESULT SafeArrayGetLBound(SAFEARRAY* array, UINT dim, LONG* bound);
VXCOM_API HRESULT SafeArrayGetUBound(SAFEARRAY* array, UINT dim, LONG* bound);
VXCOM_API HRESULT SafeArrayGetVartype(SAFEARRAY* array, VARTYPE* vt);

/* Error information of the calling thread: SetErrorInfo replaces it (null clears it);
 * GetErrorInfo hands it to the caller and clears it (S_FALSE and null when there is none). */
VXCOM_API HRESULT CreateErrorInfo(ICreateErrorInfo** info);
VXCOM_API HRESULT SetErrorInfo(DWORD reserved, IErrorInfo* info);
VXCOM_API HRESULT GetErrorInfo(DWORD reserved, IErrorInfo** info);

/* GUIDs as "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" texts (either letter case in). */
VXCOM_API HRESULT CLSIDFromString(LPCOLESTR text, CLSID* clsid);
VXCOM_API HRESULT IIDFromString(LPCOLESTR text, IID* iid);
/* Writes the text with its NUL into `text` (at least 39 characters); the count written, 0 when
 * it does not fit. */
VXCOM_API INT StringFromGUID2(REFGUID guid, LPOLESTR text, INT size);

typedef HRESULT (*VXFN_DllGetClassObject)(REFCLSID rclsid, REFIID riid, void** ppv);
typedef HRESULT (*VXFN_DllCanUnloadNow)(void);
typedef HRESULT (*VXFN_DllRegisterServer)(void);
typedef HRESULT (*VXFN_DllUnregisterServer)(void);
typedef BSTR (*VXFN_SysAllocString)(const OLECHAR* text);
typedef BSTR (*VXFN_SysAllocStringLen)(const OLECHAR* text, UINT len);
typedef BSTR (*VXFN_SysAllocStringByteLen)(const char* bytes, UINT len);
typedef INT (*VXFN_SysReAllocString)(BSTR* bstr, const OLECHAR* text);
typedef INT (*VXFN_SysReAllocStringLen)(BSTR* bstr, const OLECHAR* text, UINT len);
typedef void (*VXFN_SysFreeString)(BSTR bstr);
typedef UINT (*VXFN_SysStringLen)(BSTR bstr);
typedef UINT (*VXFN_SysStringByteLen)(BSTR bstr);
typedef void (*VXFN_VariantInit)(VARIANT* v);
typedef HRESULT (*VXFN_VariantClear)(VARIANT* v);
typedef HRESULT (*VXFN_VariantCopy)(VARIANT* dest, const VARIANT* src);
typedef HRESULT (*VXFN_VariantCopyInd)(VARIANT* dest, const VARIANT* src);
typedef HRESULT (*VXFN_VariantChangeType)(VARIANT* dest, const VARIANT* src, USHORT flags,
                                          VARTYPE vt);
typedef HRESULT (*VXFN_VariantChangeTypeEx)(VARIANT* dest, const VARIANT* src, LCID lcid,
                                            USHORT flags, VARTYPE vt);
typedef SAFEARRAY* (*VXFN_SafeArrayCreate)(VARTYPE vt, UINT cDims, SAFEARRAYBOUND* bounds);
typedef SAFEARRAY* (*VXFN_SafeArrayCreateVector)(VARTYPE vt, LONG lowerBound, ULONG count);
typedef HRESULT (*VXFN_SafeArrayDestroy)(SAFEARRAY* array);
typedef HRESULT (*VXFN_SafeArrayAccessData)(SAFEARRAY* array, void** data);
typedef HRESULT (*VXFN_SafeArrayUnaccessData)(SAFEARRAY* array);
typedef UINT (*VXFN_SafeArrayGetDim)(SAFEARRAY* array);
typedef UINT (*VXFN_SafeArrayGetElemsize)(SAFEARRAY* array);
typedef HRESULT (*VXFN_SafeArrayGetLBound)(SAFEARRAY* array, UINT dim, LONG* bound);
typedef HRESULT (*VXFN_SafeArrayGetUBound)(SAFEARRAY* array, UINT dim, LONG* bound);
typedef HRESULT (*VXFN_SafeArrayGetVartype)(SAFEARRAY* array, VARTYPE* vt);
typedef HRESULT (*VXFN_CreateErrorInfo)(ICreateErrorInfo** info);
typedef HRESULT (*VXFN_SetErrorInfo)(DWORD reserved, IErrorInfo* info);
typedef HRESULT (*VXFN_GetErrorInfo)(DWORD reserved, IErrorInfo** info);
typedef HRESULT (*VXFN_CLSIDFromString)(LPCOLESTR text, CLSID* clsid);
typedef HRESULT (*VXFN_IIDFromString)(LPCOLESTR text, IID* iid);
typedef INT (*VXFN_StringFromGUID2)(REFGUID guid, LPOLESTR text, INT size);

#ifdef __cplusplus
}
#endif

#endif
