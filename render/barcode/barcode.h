// Barcode encoder cores: a core holds the text to encode as bytes plus the settings of its
// symbology and turns them into a bar pattern (linear symbologies) or a module matrix
// (two-dimensional symbologies). The drawing of barcodes and the server's barcode-graph function
// both build on these cores; the two output formats are described at `Encode`.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/model/values/enums.h"

namespace vexil {

// The barcode types are the object model's tagVXBarcodeType (engine/model/values/enums.h).

// The code page value that stands for UTF-8.
constexpr int32_t kBarcodeCodePageUtf8 = 65001;

class CvxBarcodeCoreBase {
public:
    CvxBarcodeCoreBase() = default;
    CvxBarcodeCoreBase(const CvxBarcodeCoreBase&) = delete;
    CvxBarcodeCoreBase& operator=(const CvxBarcodeCoreBase&) = delete;
    virtual ~CvxBarcodeCoreBase();

    // Encodes the data and returns the pattern; an empty result means that nothing can be drawn
    // (empty data, or data the symbology cannot encode) and leaves cols and rows meaningless.
    // Linear symbologies: one character per bar or space from the start of the symbol; the
    // character's value v ('0'-'9' = 0-9, 'A'-'N' = 10-23) selects the width by v & 3 (1, r,
    // 1.5r, 2r narrow modules, r the bar ratio) and the kind by v >> 2 (0 space, 1 bar, 2 short
    // bar, 3 guard bar, 4 half bar at the top, 5 half bar at the bottom); cols is the pattern
    // length and rows 1. Two-dimensional symbologies: the module matrix as upper-case
    // hexadecimal text, rows x ceil(cols / 8) bytes, row after row from the top, most
    // significant bit leftmost, 1 dark; cols and rows are the symbol's size in modules.
    virtual std::string Encode(int32_t& cols, int32_t& rows) = 0;

    // Stores the code page and turns the text into the data bytes: code page 0 keeps the low
    // byte of each UTF-16 unit, 65001 gives UTF-8, any other value the process's legacy code
    // page. A conversion failure raises the core library's exception.
    void SetText(std::u16string_view text, int32_t codePage);
    void SetData(std::string bytes) { data_ = std::move(bytes); }
    void SetCodePage(int32_t codePage) { codePage_ = codePage; }

    int32_t codePage() const { return codePage_; }
    // The data, after Encode with whatever the encoder rewrote (leading zeros, check digits).
    const std::string& data() const { return data_; }
    // The data as text: UTF-8 for code page 65001, else the legacy code page.
    std::u16string GetDataAsText() const;

protected:
    int32_t codePage_ = 0;
    std::string data_;
};

// Every linear symbology (types 1-28); other type values encode nothing.
class Cvx1DBarcodeCore : public CvxBarcodeCoreBase {
public:
    Cvx1DBarcodeCore(int32_t barcodeType, bool checkSum)
        : checkSum_(checkSum), barcodeType_(barcodeType) {}
    std::string Encode(int32_t& cols, int32_t& rows) override;

    // A shorter data gets '0' characters in front up to n; a longer one is cut to n characters.
    void ZeroPadData(size_t n);

private:
    bool checkSum_;
    int32_t barcodeType_;
};

// PDF417, normal or compact. Rows and columns of 0 (or less) are chosen by the encoder; an
// error level of 0 (or less) is chosen by the amount of data; the aspect value is the box's
// length along the code x 3 / its height across, truncated.
class CvxPDF417Core : public CvxBarcodeCoreBase {
public:
    CvxPDF417Core(int32_t rows, int32_t columns, int32_t errorLevel, bool compact, double aspect)
        : rows_(rows),
          columns_(columns),
          errorLevel_(errorLevel),
          compact_(compact),
          aspect_(aspect) {}
    std::string Encode(int32_t& cols, int32_t& rows) override;

private:
    int32_t rows_;
    int32_t columns_;
    int32_t errorLevel_;
    bool compact_;
    double aspect_;
};

// QR Code (plain) and GS1 QR Code. Version 0 chooses the smallest that fits; error level 1-4
// selects L, M, Q, H; mask 1-8 selects mask pattern 0-7, anything else the best one.
class CvxQRCodeCore : public CvxBarcodeCoreBase {
public:
    CvxQRCodeCore(bool gs1, int32_t version, int32_t errorLevel, int32_t mask)
        : gs1_(gs1), version_(version), errorLevel_(errorLevel), mask_(mask) {}
    std::string Encode(int32_t& cols, int32_t& rows) override;

private:
    bool gs1_;
    int32_t version_;
    int32_t errorLevel_;
    int32_t mask_;
};

// Data Matrix and GS1 Data Matrix. Encodation 2 is automatic, 3-8 ASCII, C40, Text, X12,
// EDIFACT, Base 256; matrix size 2 is the automatic square size, 4-27 the square sizes from
// 10 x 10 to 144 x 144, 28-33 the rectangular sizes 8 x 18 to 16 x 48. The module size is
// carried but does not change the symbol.
class CvxDmtxCore : public CvxBarcodeCoreBase {
public:
    CvxDmtxCore(bool gs1, int32_t encoding, int32_t matrixSize, int32_t moduleSize)
        : gs1_(gs1), encoding_(encoding), matrixSize_(matrixSize), moduleSize_(moduleSize) {}
    std::string Encode(int32_t& cols, int32_t& rows) override;
    int32_t moduleSize() const { return moduleSize_; }

private:
    bool gs1_;
    int32_t encoding_;
    int32_t matrixSize_;
    int32_t moduleSize_;
};

// The symbology settings a core is made from (the object model's barcode settings and their
// defaults).
struct BarcodeSymbolSettings {
    int32_t barcodeType = vxbtCode39;
    bool checkSum = false;
    int32_t pdf417Rows = 0;
    int32_t pdf417Columns = 0;
    int32_t pdf417ErrorLevel = 0;
    bool pdf417Simple = false;
    double pdf417Aspect = 0.0;
    int32_t qrCodeVersion = 0;
    int32_t qrCodeErrorLevel = 1;
    int32_t qrCodeMask = 0;
    int32_t dtmxEncoding = 2;
    int32_t dtmxMatrixSize = 2;
    int32_t dtmxModuleSize = 0;
};

// The core that serves the settings' barcode type.
std::unique_ptr<CvxBarcodeCoreBase> CreateBarcodeCore(const BarcodeSymbolSettings& settings);

// The GS1 element string of a text in the bracketed form "(AI)value(AI)value...", each AI
// followed by its value and a separator byte after every value whose AI has no predefined
// length (except the last); the lead byte first unless it is 0. Empty when the text is not in
// the bracketed form.
std::string BuildGs1ElementString(std::string_view text, uint8_t leadByte, uint8_t separator);

// The digits followed by their GS1 modulo 10 check digit (weights 3, 1, ... from the right).
std::string AppendMod10CheckDigit(std::string_view digits);
// The digits followed by the add-on check digit: the sum of the digits weighed 3, 9, 3, ...
// from the rightmost, modulo 10.
std::string AppendAddOnCheckDigit(std::string_view digits);

// A module matrix being filled, written out as the hexadecimal text of Encode.
class BarcodeModuleMatrix {
public:
    BarcodeModuleMatrix(int32_t cols, int32_t rows);
    void Set(int32_t row, int32_t col, bool dark);
    std::string ToHex() const;

private:
    int32_t cols_;
    int32_t rows_;
    int32_t stride_;
    std::vector<uint8_t> bytes_;
};

// Whether a module of a hexadecimal module matrix text is dark; false outside the matrix.
bool BarcodeMatrixModule(std::string_view hex, int32_t cols, int32_t rows, int32_t row,
                         int32_t col);

}  // namespace vexil
