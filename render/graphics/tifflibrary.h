// libtiff, with the codecs it brings (WebP, Zstandard, LZMA, LERC, JBIG), is opened when a TIFF
// picture is first read or written. Its entry points are pointers named as its functions, in
// namespace vexil, where the picture code finds them before libtiff's own declarations.
#pragma once

#include <tiffio.h>

#include <string>

#include "platform/ondemand.h"

namespace vexil {

#define VX_TIFF_ENTRIES(X)                                                                     \
    X(TIFFClientOpenExt) X(TIFFClose) X(TIFFFlush) X(TIFFGetField) X(TIFFGetFieldDefaulted)   \
    X(TIFFOpenOptionsAlloc) X(TIFFOpenOptionsFree) X(TIFFOpenOptionsSetErrorHandlerExtR)      \
    X(TIFFOpenOptionsSetMaxSingleMemAlloc) X(TIFFOpenOptionsSetWarningHandlerExtR)            \
    X(TIFFRGBAImageOK) X(TIFFReadRGBAImageOriented) X(TIFFSetField) X(TIFFWriteDirectory)     \
    X(TIFFWriteScanline)
VX_TIFF_ENTRIES(VX_DECLARE_SHARED_LIBRARY_ENTRY)

// Opens libtiff and resolves its entries on the first call (said once, naming the library,
// when that fails); true when they can be called.
bool LoadTiffLibrary();
// Why the load failed ("libtiff could not be loaded (<file>): <reason>"); empty otherwise.
const std::string& TiffLibraryFailure();

}  // namespace vexil
