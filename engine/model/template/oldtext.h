// The older line-oriented template form. Templates of earlier versions were stored as lines of
// "Object <name>", "Items <name>", "Item", "Item[i]", "Item[r,c]", "End" and "name = value"; the
// system still reads them (it never writes them). CvxPropertyDecoderMarvane delivers the same
// stream of items as the JSON decoders, so every class reads both forms with the same loop.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/model/template/decoder.h"

namespace vexil {

class CvxPropertyDecoderMarvane : public CvxPropertyDecoderDocBase {
public:
    CvxPropertyDecoderMarvane();

    void SetText(const char16_t* text, size_t length) override;
    // The current line.
    std::u16string GetCurrentText() const override;
    bool IsAtomProp() const override { return lineKind_ == kLineNameValue; }
    bool IsObjectProp() const override;
    bool IsArrayProp() const override;
    bool IsItemBegin() const override;
    // "Item[" followed by the index; the decoder stays on the line.
    bool ReadIndexItem(int32_t& index) override;
    // "Item[" followed by the row, "," and the column.
    bool ReadCellItem(int32_t& row, int32_t& column) override;
    bool IsEnd() const override;
    // Takes the next non-empty line. Always true: at the end of the text the line is empty and
    // is no item, so the caller's end test fails.
    bool Next() override;
    // True exactly for the value "T".
    bool ValueAsBool() const override;
    // From format version 4 on, a backslash followed by a backslash gives a backslash, by "r" a
    // carriage return and by any other character a line feed; earlier versions take the value
    // unchanged. An empty value leaves `out` unchanged.
    void ValueAsString(std::u16string& out) const override;
    // The value is a signed byte count n; the bytes follow on the next lines: n > 0 hexadecimal,
    // 48 bytes a line; n < 0 Base64 text of -n bytes, 128 characters a line; n = 0 no line. The
    // count is checked against the text that is left before anything is allocated.
    bool ValueAsBinary(marvane::CmvMemory& out) override;

protected:
    void TransferReadingState(ReadingState& state, bool save) override;

private:
    enum : int32_t { kLineOther = 0, kLineNameValue = 1 };

    // Moves to the next line that is not empty after trimming; false at the end of the text.
    bool TakeLine();
    bool ReadBinary(marvane::CmvMemory& out);

    const char16_t* lineStart_ = nullptr;
    const char16_t* lineEnd_ = nullptr;
    std::u16string line_;
    int32_t lineKind_ = kLineOther;
};

}  // namespace vexil
