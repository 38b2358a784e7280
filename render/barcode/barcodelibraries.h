// libdmtx (Data Matrix symbols) and libqrcodegen (QR Code symbols) are opened when a report first
// encodes such a symbol. Their entry points are pointers named as their functions, in namespace
// vexil, where the barcode code finds them before the libraries' own declarations.
#pragma once

#include <dmtx.h>
#include <qrcodegen.h>

#include "platform/ondemand.h"

namespace vexil {

#define VX_DMTX_ENTRIES(X)                                                                     \
    X(dmtxEncodeCreate) X(dmtxEncodeDestroy) X(dmtxEncodeSetProp) X(dmtxEncodeDataMatrix)     \
    X(dmtxSymbolModuleStatus)
#define VX_QRCODEGEN_ENTRIES(X) X(qrcodegen_encodeText) X(qrcodegen_getSize) X(qrcodegen_getModule)
VX_DMTX_ENTRIES(VX_DECLARE_SHARED_LIBRARY_ENTRY)
VX_QRCODEGEN_ENTRIES(VX_DECLARE_SHARED_LIBRARY_ENTRY)

// Open the library and resolve its entries on the first call (said once, naming the library,
// when that fails); true when they can be called. A symbol whose library is missing encodes
// nothing, as a symbol whose data cannot be encoded.
bool LoadDmtxLibrary();
bool LoadQrcodegenLibrary();

}  // namespace vexil
