// The type information of the desktop component, made from the interfaces' dispatch rows and
// what tools/api/gencom.py adds to them (com/gen/typeinfo.cpp): the library vxdesktopLib with
// every built interface (the dispatch view of each dual interface and, behind it, the view of
// its table of functions), the report's event interface, the coclasses and the public
// enumerations (a tag enumeration and its alias); and the few types of the standard OLE library
// that it refers to (IUnknown, IDispatch, OLE_COLOR).
//
// The objects are static: they hold a module lock while a client holds a reference, are shared by
// all threads and never change. Descriptions (TYPEATTR, FUNCDESC, VARDESC, TLIBATTR) are made
// anew for each request and freed by the matching Release function.
//
// Failure rules: nothing here throws; E_POINTER for a null out pointer, TYPE_E_ELEMENTNOTFOUND
// for an index, MEMBERID or HREFTYPE the type does not have, E_OUTOFMEMORY when a description
// cannot be allocated, E_NOTIMPL for the functions the type information does not offer.
#pragma once

#include <cstdint>

#include "com/wrapper.h"

namespace vexil::com {

// The type of an input or result of a dispatch row: a VARTYPE below kTypeColour, else one of
// these; kTypeNone (VT_EMPTY) for no result.
constexpr uint16_t kTypeNone = 0;
constexpr uint16_t kTypeColour = 0x0F00;     // OLE_COLOR
constexpr uint16_t kTypeBytes = 0x0F01;      // BYTE*
constexpr uint16_t kTypeDoubleRef = 0x0F02;  // double*, written by the member
constexpr uint16_t kTypeEnum = 0x1000;       // + the enumeration's place in GetPublicEnums()
constexpr uint16_t kTypeInterface = 0x2000;  // + the interface's place in kBuiltInterfaces

// Per built interface (parallel to kBuiltInterfaces), per dispatch row in row order: the types
// of the row's inputs, then of its result.
extern const uint16_t* const kRowTypes[];

struct VXEventInfo {
    int32_t dispid;
    const char* name;
    const char* params;  // the parameter names, each ended by '\0'
    uint8_t count;
    const uint16_t* types;
};
struct VXEventsInfo {
    const char* name;  // "_IVXReportEvents"
    const IID* diid;
    int count;
    VXEventInfo events[32];
};
extern const VXEventsInfo kEvents;

struct VXCoclassInfo {
    const char* name;
    const CLSID* clsid;
    const char* description;
    int16_t iface;  // its default interface's place in kBuiltInterfaces; -1: IUnknown
    bool events;    // the report's event interface is its default source
    bool hidden;
};
extern const VXCoclassInfo kCoclasses[];

// The dispatch view of a built interface (null when it is none of this library's).
ITypeInfo* TypeInfoOfInterface(const VXInterfaceInfo& iface) noexcept;
// The description of the coclass of the report object.
ITypeInfo* ReportClassInfo() noexcept;

}  // namespace vexil::com
