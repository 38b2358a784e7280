// The design barcode: a box that shows a one-dimensional barcode or a two-dimensional code
// (PDF417, QR Code, Data Matrix and their GS1 forms) for its text. It keeps the engine barcode's
// settings (the same data part), draws the symbol with the engine's own barcode drawing, edits
// its text in the memo text dialog, and copies its settings to and from the engine barcode.
//
// Failures: the setters refuse values out of range with CvxException 24214 before anything
// changes: PDF417Rows above 90, PDF417Columns above 30 (what the engine reads from a template),
// PDF417ErrorLevel and QRCodeMask above 8, QRCodeVersion above 40, QRCodeErrorLevel outside 1 to
// 4. A text the code page cannot hold draws no symbol.
#pragma once

#include <cstdint>
#include <string>

#include "designer/model/controls.h"
#include "engine/model/controls/controltypes.h"

namespace vexil {

class CDSBarcode : public CDSControl, public CvxBarcodeBaseImpl {
public:
    explicit CDSBarcode(CDSCellRoot& cell);
    ~CDSBarcode() override;

    DSClassId GetClassId() const override { return dsclass::kBarcode; }
    // The control part, then the settings, the font and the text.
    void CopyFromEngine(CVXObject& engine, int32_t copyScope) override;
    void CopyToEngine(CVXObject& engine, int32_t copyScope) override;
    // The memo text dialog on the text: an accepted text is one undo step and change 0x20.
    bool EditContent() override;
    // The symbol, with the own font made current.
    void DrawContent(const VXRect& padded) override;

    std::u16string Text;

    static void BuildProperties(DSPropertyBuilder& builder);
};

}  // namespace vexil
