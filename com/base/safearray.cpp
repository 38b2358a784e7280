// SAFEARRAYs of one dimension of bytes (VT_UI1), the only arrays the object model exchanges:
// byte blocks handed in and copies of byte blocks handed out.
#include <cstdlib>
#include <cstring>
#include <new>

#include "com/base/combase.h"

namespace vexil::com {

namespace {

// Each array is one block: the VARTYPE (8 bytes, so the descriptor stays aligned), the
// descriptor, then the data.
constexpr size_t kPrefix = 8;
constexpr ULONG kMaxBytes = 0x7FFFFFF0u - 64;

SAFEARRAY* Make(LONG lowerBound, ULONG count, const void* bytes) noexcept {
    if (count > kMaxBytes) return nullptr;
    auto* block =
        static_cast<unsigned char*>(std::malloc(kPrefix + sizeof(SAFEARRAY) + size_t{count}));
    if (!block) return nullptr;
    const VARTYPE vt = VT_UI1;
    std::memset(block, 0, kPrefix);
    std::memcpy(block, &vt, sizeof vt);
    auto* array = reinterpret_cast<SAFEARRAY*>(block + kPrefix);
    array->cDims = 1;
    array->fFeatures = FADF_HAVEVARTYPE;
    array->cbElements = 1;
    array->cLocks = 0;
    array->pvData = block + kPrefix + sizeof(SAFEARRAY);
    array->rgsabound[0].cElements = count;
    array->rgsabound[0].lLbound = lowerBound;
    if (count) {
        if (bytes)
            std::memcpy(array->pvData, bytes, count);
        else
            std::memset(array->pvData, 0, count);
    }
    return array;
}

}  // namespace

// A copy of a one-dimensional byte array (also one the caller made itself); null when the array
// is none or no memory is left.
SAFEARRAY* CopyByteArray(const SAFEARRAY* array) noexcept {
    if (!array || array->cDims != 1 || array->cbElements != 1) return nullptr;
    const ULONG count = array->rgsabound[0].cElements;
    if (count && !array->pvData) return nullptr;
    return Make(array->rgsabound[0].lLbound, count, array->pvData);
}

// A new byte array holding a copy of `count` bytes.
SAFEARRAY* NewByteArray(const void* bytes, ULONG count) noexcept { return Make(0, count, bytes); }

}  // namespace vexil::com

using namespace vexil::com;

extern "C" SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT cDims, SAFEARRAYBOUND* bounds) {
    if (vt != VT_UI1 || cDims != 1 || !bounds) return nullptr;
    return Make(bounds[0].lLbound, bounds[0].cElements, nullptr);
}

extern "C" SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lowerBound, ULONG count) {
    if (vt != VT_UI1) return nullptr;
    return Make(lowerBound, count, nullptr);
}

extern "C" HRESULT SafeArrayDestroy(SAFEARRAY* array) {
    if (!array) return S_OK;
    if (array->cLocks) return DISP_E_ARRAYISLOCKED;
    std::free(reinterpret_cast<unsigned char*>(array) - kPrefix);
    return S_OK;
}

extern "C" HRESULT SafeArrayAccessData(SAFEARRAY* array, void** data) {
    if (!array || !data) return E_INVALIDARG;
    ++array->cLocks;
    *data = array->pvData;
    return S_OK;
}

extern "C" HRESULT SafeArrayUnaccessData(SAFEARRAY* array) {
    if (!array) return E_INVALIDARG;
    if (!array->cLocks) return E_UNEXPECTED;
    --array->cLocks;
    return S_OK;
}

extern "C" UINT SafeArrayGetDim(SAFEARRAY* array) { return array ? array->cDims : 0; }

extern "C" UINT SafeArrayGetElemsize(SAFEARRAY* array) { return array ? array->cbElements : 0; }

extern "C" HRESULT SafeArrayGetLBound(SAFEARRAY* array, UINT dim, LONG* bound) {
    if (!array || !bound) return E_INVALIDARG;
    if (dim != 1 || array->cDims != 1) return DISP_E_BADINDEX;
    *bound = array->rgsabound[0].lLbound;
    return S_OK;
}

extern "C" HRESULT SafeArrayGetUBound(SAFEARRAY* array, UINT dim, LONG* bound) {
    if (!array || !bound) return E_INVALIDARG;
    if (dim != 1 || array->cDims != 1) return DISP_E_BADINDEX;
    *bound = array->rgsabound[0].lLbound + static_cast<LONG>(array->rgsabound[0].cElements) - 1;
    return S_OK;
}

extern "C" HRESULT SafeArrayGetVartype(SAFEARRAY* array, VARTYPE* vt) {
    if (!array || !vt) return E_INVALIDARG;
    if (!(array->fFeatures & FADF_HAVEVARTYPE)) return E_INVALIDARG;
    std::memcpy(vt, reinterpret_cast<unsigned char*>(array) - kPrefix, sizeof *vt);
    return S_OK;
}
