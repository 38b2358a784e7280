// Barcode cores: data conversion, the core factory, GS1 element strings, check-digit helpers,
// the module matrix text and the Data Matrix core (libdmtx).
#include "render/barcode/barcode.h"

#include <climits>

#include "core/encodings.h"
#include "core/exceptions.h"
#include "core/strings.h"
#include "render/barcode/barcodelibraries.h"
#include "render/dmtxsoname.h"

namespace vexil {

using marvane::ByteToHexChars;
using marvane::CmvException;
using marvane::HexCharValue;
using marvane::kErrArgument;
using marvane::MbsToUtf16;
using marvane::Utf16ToAsciiN;
using marvane::Utf16ToMbs;
using marvane::Utf16ToUtf8;
using marvane::Utf8ToUtf16;

CvxBarcodeCoreBase::~CvxBarcodeCoreBase() = default;

void CvxBarcodeCoreBase::SetText(std::u16string_view text, int32_t codePage) {
    codePage_ = codePage;
    data_.clear();
    if (text.empty()) return;
    if (text.size() > static_cast<size_t>(INT_MAX / 4))
        throw CmvException(kErrArgument, u"CvxBarcodeCoreBase::SetText");
    const int length = static_cast<int>(text.size());
    if (codePage == 0)
        data_ = Utf16ToAsciiN(text.data(), length);
    else if (codePage == kBarcodeCodePageUtf8)
        data_ = Utf16ToUtf8(text.data(), text.size());
    else
        data_ = Utf16ToMbs(text.data(), length);
}

std::u16string CvxBarcodeCoreBase::GetDataAsText() const {
    if (data_.empty()) return {};
    // Bytes that do not decode (an FNC1 byte an encoder put in, bytes of code page 0 that are
    // no text of the legacy code page) are shown one character each instead of failing.
    try {
        if (codePage_ == kBarcodeCodePageUtf8) return Utf8ToUtf16(data_);
        return MbsToUtf16(data_.data(), static_cast<int>(data_.size()));
    } catch (const CmvException&) {
    }
    std::u16string text;
    for (unsigned char c : data_) text.push_back(c);
    return text;
}

std::unique_ptr<CvxBarcodeCoreBase> CreateBarcodeCore(const BarcodeSymbolSettings& s) {
    switch (s.barcodeType) {
        case vxbtPDF417:
            return std::make_unique<CvxPDF417Core>(
                s.pdf417Rows, s.pdf417Columns, s.pdf417ErrorLevel, s.pdf417Simple, s.pdf417Aspect);
        case vxbtQRCode:
        case vxbtGS1QRCode:
            return std::make_unique<CvxQRCodeCore>(s.barcodeType == vxbtGS1QRCode, s.qrCodeVersion,
                                                   s.qrCodeErrorLevel, s.qrCodeMask);
        case vxbtDataMatrix:
        case vxbtGS1DataMatrix:
            return std::make_unique<CvxDmtxCore>(s.barcodeType == vxbtGS1DataMatrix, s.dtmxEncoding,
                                                 s.dtmxMatrixSize, s.dtmxModuleSize);
        default:
            return std::make_unique<Cvx1DBarcodeCore>(s.barcodeType, s.checkSum);
    }
}

// ---- GS1 element strings ------------------------------------------------------------------

namespace {

// The number of digits of an AI whose '(' stands at `at`, when between minDigits and four
// digits and a ')' follow; -1 otherwise.
int AiDigitsAt(std::string_view text, size_t at, int minDigits) {
    size_t i = at + 1;
    int n = 0;
    while (i < text.size() && n < 4 && marvane::IsAsciiDigit(text[i])) {
        ++i;
        ++n;
    }
    if (n < minDigits || i >= text.size() || text[i] != ')') return -1;
    return n;
}

// AIs whose element strings have a predefined length, so that no separator follows them.
bool HasPredefinedLength(std::string_view ai) {
    if (ai.size() != 2) return false;
    static constexpr const char* kAis[] = {"00", "01", "02", "03", "04", "11", "12", "13",
                                           "14", "15", "16", "17", "18", "19", "20", "31",
                                           "32", "33", "34", "35", "36", "41"};
    for (const char* p : kAis)
        if (ai == p) return true;
    return false;
}

}  // namespace

std::string BuildGs1ElementString(std::string_view text, uint8_t leadByte, uint8_t separator) {
    if (text.empty() || text[0] != '(') return {};
    int digits = AiDigitsAt(text, 0, 0);
    if (digits < 0) return {};

    std::string out;
    if (leadByte != 0) out.push_back(static_cast<char>(leadByte));
    size_t pos = 0;
    std::string_view previousAi;
    bool first = true;
    while (pos < text.size()) {
        // `pos` is at the '(' of an AI with `digits` digits.
        std::string_view ai = text.substr(pos + 1, static_cast<size_t>(digits));
        if (!first && !HasPredefinedLength(previousAi)) out.push_back(static_cast<char>(separator));
        out.append(ai);
        size_t value = pos + static_cast<size_t>(digits) + 2;
        size_t end = value;
        int nextDigits = -1;
        for (; end < text.size(); ++end) {
            if (text[end] == '(' && (nextDigits = AiDigitsAt(text, end, 2)) >= 0) break;
        }
        out.append(text.substr(value, end - value));
        previousAi = ai;
        first = false;
        pos = end;
        digits = nextDigits;
    }
    return out;
}

// ---- Check digits ---------------------------------------------------------------------------

namespace {

// The sum of the digits weighed alternately `first` (the rightmost digit) and `second`.
int AlternatingWeightSum(std::string_view digits, int first, int second) {
    int sum = 0;
    for (size_t i = 0; i < digits.size(); ++i)
        sum += (digits[digits.size() - 1 - i] - '0') * (i % 2 == 0 ? first : second);
    return sum;
}

}  // namespace

std::string AppendMod10CheckDigit(std::string_view digits) {
    std::string out(digits);
    out.push_back(static_cast<char>('0' + (10 - AlternatingWeightSum(digits, 3, 1) % 10) % 10));
    return out;
}

std::string AppendAddOnCheckDigit(std::string_view digits) {
    std::string out(digits);
    out.push_back(static_cast<char>('0' + AlternatingWeightSum(digits, 3, 9) % 10));
    return out;
}

// ---- Module matrix text ---------------------------------------------------------------------

BarcodeModuleMatrix::BarcodeModuleMatrix(int32_t cols, int32_t rows)
    : cols_(cols),
      rows_(rows),
      stride_((cols + 7) / 8),
      bytes_(static_cast<size_t>(stride_) * static_cast<size_t>(rows), 0) {}

void BarcodeModuleMatrix::Set(int32_t row, int32_t col, bool dark) {
    if (row < 0 || row >= rows_ || col < 0 || col >= cols_) return;
    uint8_t& b = bytes_[static_cast<size_t>(row) * stride_ + static_cast<size_t>(col / 8)];
    const uint8_t bit = static_cast<uint8_t>(0x80 >> (col % 8));
    b = dark ? static_cast<uint8_t>(b | bit) : static_cast<uint8_t>(b & ~bit);
}

std::string BarcodeModuleMatrix::ToHex() const {
    std::string text(bytes_.size() * 2, '0');
    for (size_t i = 0; i < bytes_.size(); ++i) ByteToHexChars(bytes_[i], &text[2 * i]);
    return text;
}

bool BarcodeMatrixModule(std::string_view hex, int32_t cols, int32_t rows, int32_t row,
                         int32_t col) {
    if (row < 0 || row >= rows || col < 0 || col >= cols) return false;
    const size_t stride = static_cast<size_t>((cols + 7) / 8);
    const size_t at = (static_cast<size_t>(row) * stride + static_cast<size_t>(col / 8)) * 2;
    if (at + 1 >= hex.size()) return false;
    const int byte = HexCharValue(hex[at]) * 16 + HexCharValue(hex[at + 1]);
    return (byte & (0x80 >> (col % 8))) != 0;
}

// ---- Data Matrix ----------------------------------------------------------------------------

namespace {

constexpr int kDmtxFnc1Byte = 232;
constexpr int kDmtxGroupSeparator = 29;

struct DmtxEncodeDeleter {
    void operator()(DmtxEncode* enc) const { dmtxEncodeDestroy(&enc); }
};

const platform::LibraryEntry kDmtxEntries[] = {VX_DMTX_ENTRIES(VX_LIBRARY_ENTRY)};

}  // namespace

bool LoadDmtxLibrary() {
    // Never destroyed: a symbol may still be encoded while the process exits.
    static auto* library = new platform::OnDemandLibrary(VEXIL_DMTX_LIBRARY, "libdmtx",
                                                         kDmtxEntries, std::size(kDmtxEntries));
    return library->Load();
}

std::string CvxDmtxCore::Encode(int32_t& cols, int32_t& rows) {
    if (gs1_) data_ = BuildGs1ElementString(data_, kDmtxFnc1Byte, kDmtxGroupSeparator);
    if (data_.empty()) return {};

    // The object model's values map onto libdmtx's schemes (-1 best automatic, 0-5) and size
    // requests (-2 automatic square, 0-23 square, 24-29 rectangular) by a fixed offset. Values
    // outside libdmtx's tables encode nothing.
    const int scheme = encoding_ - 3;
    const int sizeRequest = matrixSize_ - 4;
    if (scheme < DmtxSchemeAutoBest || scheme > DmtxSchemeBase256) return {};
    if (sizeRequest < DmtxSymbolSquareAuto || sizeRequest > DmtxSymbol16x48) return {};
    if (data_.size() > static_cast<size_t>(INT_MAX)) return {};
    if (!LoadDmtxLibrary()) return {};

    std::unique_ptr<DmtxEncode, DmtxEncodeDeleter> enc(dmtxEncodeCreate());
    if (!enc) return {};
    dmtxEncodeSetProp(enc.get(), DmtxPropScheme, scheme);
    dmtxEncodeSetProp(enc.get(), DmtxPropSizeRequest, sizeRequest);
    // Only the module statuses are read, not libdmtx's picture of the symbol: keep it small.
    dmtxEncodeSetProp(enc.get(), DmtxPropModuleSize, 1);
    dmtxEncodeSetProp(enc.get(), DmtxPropMarginSize, 0);
    if (gs1_ || static_cast<unsigned char>(data_[0]) == kDmtxFnc1Byte) {
        // libdmtx aborts the process on data that ends with the FNC1 byte; such data (a
        // trailing FNC1 carries nothing) is refused.
        if (static_cast<unsigned char>(data_.back()) == kDmtxFnc1Byte) return {};
        dmtxEncodeSetProp(enc.get(), DmtxPropFnc1, kDmtxFnc1Byte);
    }

    std::vector<unsigned char> bytes(data_.begin(), data_.end());
    if (dmtxEncodeDataMatrix(enc.get(), static_cast<int>(bytes.size()), bytes.data()) != DmtxPass)
        return {};

    const int sizeIdx = enc->region.sizeIdx;
    rows = enc->region.symbolRows;
    cols = enc->region.symbolCols;
    if (rows <= 0 || cols <= 0 || !enc->message) return {};
    BarcodeModuleMatrix matrix(cols, rows);
    for (int r = 0; r < rows; ++r) {
        // libdmtx counts symbol rows from the bottom.
        const int symbolRow = rows - 1 - r;
        for (int c = 0; c < cols; ++c) {
            const int status = dmtxSymbolModuleStatus(enc->message, sizeIdx, symbolRow, c);
            matrix.Set(r, c, (status & DmtxModuleOnRGB) != 0);
        }
    }
    return matrix.ToHex();
}

}  // namespace vexil
