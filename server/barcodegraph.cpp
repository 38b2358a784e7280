// VXGenerateBarcodeGraph: one barcode encoded without a report. The request is a JSON object
// (every key optional):
//   "type" (4, Code 39), "text" (""), "codepage" (65001), "requireShowText" (false),
//   type 50 (PDF417): "Simple" (false), "ErrorLevel" (0), "Columns" and "Rows" (0, automatic);
//   types 51 and 54 (QR code): "ErrorLevel" (1), "Mask" and "Version" (0, automatic);
//   types 52 and 53 (DataMatrix): "ModuleSize" (0), "MatrixSize" (2), "Encoding" (2);
//   other types: "CheckSum" (false).
// The result is a JSON object: "cols", "rows" (types 50 to 54 only), "graph" (the encoder's
// pattern) and, when "requireShowText" is true and the symbol shows another text than the one
// given, "text" with the shown text. A request that is not a JSON object, or a text that cannot
// be encoded, is reported under "Utility::GenerateBarcodeGraph" and gives the empty text.
// The result text is one per thread: a call never overwrites another thread's result.
#include <string>

#include "core/exceptions.h"
#include "core/json.h"
#include "core/report.h"
#include "core/strings.h"
#include "render/barcode/barcode.h"
#include "vexil/vxsrvlib.h"

namespace {

bool IsTrue(const marvane::CmvJsonObjectNode& request, const char16_t* key) {
    const marvane::CmvJsonAtomNode* a = request.FindAtom(key);
    return a && !a->IsString() && a->value() == u"true";
}

int32_t IntOf(const marvane::CmvJsonObjectNode& request, const char16_t* key, int32_t fallback) {
    const marvane::CmvJsonAtomNode* a = request.FindAtom(key);
    if (!a) return fallback;
    return marvane::StrToInt(a->value().c_str());
}

std::u16string GenerateGraph(const char16_t* requestText) {
    marvane::CmvObjectJson json;
    if (!requestText || !json.Parse(std::u16string_view(requestText)))
        throw marvane::CmvException(marvane::kErrJson, u"the request is not a JSON object");
    const marvane::CmvJsonObjectNode& req = json.object();

    vexil::BarcodeSymbolSettings s;
    s.barcodeType = IntOf(req, u"type", vexil::vxbtCode39);
    const int32_t type = s.barcodeType;
    const bool twoD = type >= 50 && type <= 54;
    if (type == 50) {
        s.pdf417Simple = IsTrue(req, u"Simple");
        s.pdf417ErrorLevel = IntOf(req, u"ErrorLevel", 0);
        s.pdf417Columns = IntOf(req, u"Columns", 0);
        s.pdf417Rows = IntOf(req, u"Rows", 0);
    } else if (type == 51 || type == 54) {
        s.qrCodeErrorLevel = IntOf(req, u"ErrorLevel", 1);
        s.qrCodeMask = IntOf(req, u"Mask", 0);
        s.qrCodeVersion = IntOf(req, u"Version", 0);
    } else if (type == 52 || type == 53) {
        s.dtmxModuleSize = IntOf(req, u"ModuleSize", 0);
        s.dtmxMatrixSize = IntOf(req, u"MatrixSize", 2);
        s.dtmxEncoding = IntOf(req, u"Encoding", 2);
    } else {
        s.checkSum = IsTrue(req, u"CheckSum");
    }
    const std::u16string text = req.GetText(u"text");
    const bool requireShowText = IsTrue(req, u"requireShowText");

    std::unique_ptr<vexil::CvxBarcodeCoreBase> core = vexil::CreateBarcodeCore(s);
    core->SetText(text, IntOf(req, u"codepage", vexil::kBarcodeCodePageUtf8));
    int32_t cols = 0, rows = 0;
    const std::string graph = core->Encode(cols, rows);
    if (graph.empty() && !text.empty())
        throw marvane::CmvException(u"the text cannot be encoded in this barcode type");

    marvane::CmvObjectJson result;
    marvane::CmvJsonObjectNode& out = result.object();
    out.SetInteger(u"cols", graph.empty() ? 0 : cols);
    if (twoD) out.SetInteger(u"rows", graph.empty() ? 0 : rows);
    out.SetString(u"graph", marvane::AsciiToUtf16(graph.c_str(), static_cast<int>(graph.size())));
    if (requireShowText) {
        std::u16string shown = core->GetDataAsText();
        if (shown != text) out.SetString(u"text", std::move(shown));
    }
    return result.ToText();
}

}  // namespace

extern "C" const VXChar* VXGenerateBarcodeGraph(const VXChar* request) {
    static thread_local std::u16string result;
    try {
        result = GenerateGraph(request);
    } catch (...) {
        marvane::report_detail::ReportCaught("Utility::GenerateBarcodeGraph");
        try {
            result.clear();
        } catch (...) {
        }
    }
    return result.c_str();
}
