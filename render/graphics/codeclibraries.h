// libjpeg (JPEG pictures, read and written) and giflib (GIF pictures, read) are opened when a
// picture of theirs is first read or written. Their entry points are pointers named as their
// functions, in namespace vexil, where the picture code finds them before the libraries' own
// declarations (jpeglib.h's jpeg_create_* macros call jpeg_Create*, listed here).
#pragma once

#include <cstdio>  // jpeglib.h needs FILE

#include <gif_lib.h>
#include <jpeglib.h>

#include <string>

#include "platform/ondemand.h"

namespace vexil {

#define VX_JPEG_ENTRIES(X)                                                                     \
    X(jpeg_std_error) X(jpeg_CreateDecompress) X(jpeg_destroy_decompress) X(jpeg_mem_src)     \
    X(jpeg_read_header) X(jpeg_start_decompress) X(jpeg_read_scanlines)                       \
    X(jpeg_finish_decompress) X(jpeg_CreateCompress) X(jpeg_destroy_compress)                 \
    X(jpeg_set_defaults) X(jpeg_set_quality) X(jpeg_start_compress) X(jpeg_write_scanlines)   \
    X(jpeg_finish_compress)
#define VX_GIF_ENTRIES(X)                                                                      \
    X(DGifOpen) X(DGifCloseFile) X(DGifGetRecordType) X(DGifGetExtension)                     \
    X(DGifGetExtensionNext) X(DGifGetImageDesc) X(DGifGetLine)
VX_JPEG_ENTRIES(VX_DECLARE_SHARED_LIBRARY_ENTRY)
VX_GIF_ENTRIES(VX_DECLARE_SHARED_LIBRARY_ENTRY)

// Open the library and resolve its entries on the first call (said once, naming the library,
// when that fails); true when they can be called. A picture whose library is missing reads as
// a picture no decoder reads.
bool LoadJpegLibrary();
bool LoadGifLibrary();
// Why the load failed ("libjpeg could not be loaded (<file>): <reason>"); empty otherwise.
const std::string& JpegLibraryFailure();

}  // namespace vexil
