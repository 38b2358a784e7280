// Value objects of the report object model: the pen and the border that controls, cells and
// grids embed (written in templates as the sub-objects "Border", "Pen" and "InnerPen"), the text
// format that text boxes and cells embed, and the value objects that scripts and clients create
// and hand back and forth: the big number, the date-time and the binary object.
//
// Big numbers, date-times, binary objects and text formats made for scripts and clients belong
// to the report that made them: the makers (Create, Clone) put them on the report's
// created-object list, Free takes one off and deletes it, and the report frees the rest when it
// is reset. Public operations report their failures under their context text ("Class::Member")
// and give false, null or the empty text; nothing they do throws.
#pragma once

#include <cstdint>
#include <string>

#include "core/bignum.h"
#include "core/datetime.h"
#include "core/memory.h"
#include "core/package.h"

namespace vexil {

class CVXReport;
class CvxPropertyDecoderDocBase;
class CvxPropertyEncoderBase;
struct VXPropertyTable;


// ---- Pen --------------------------------------------------------------------------------------

class CVXPen {
public:
    // Copies width, colour and style.
    void CopyFrom(const CVXPen& other);
    // Width exactly 1, colour 0 and style 0.
    bool IsDefault() const { return Width == 1 && Color == 0 && Style == 0; }

    // Reads the name-value items of the pen object whose opening the decoder has just met,
    // through the pen table, up to the end of the object; anything else fails.
    bool DecodeProperties(CvxPropertyDecoderDocBase& decoder);
    // Writes the pen as the named object: "Width" when it differs from 1 by more than 0.00001,
    // "Color" when not 0 (always for a pen whose owner reads it over a colour of its own: a
    // black one would read back as that colour), "Style" by name when not 0.
    void EncodeProperties(CvxPropertyEncoderBase& encoder, const char16_t* objectName,
                          bool alwaysColor = false) const;

    static const VXPropertyTable& GetPropertyTable();
    static void InitPropertyTable();

    double Width = 1;
    uint32_t Color = 0;  // 0x00BBGGRR
    int32_t Style = 0;   // a pen style value: 0 solid, 1 dash, 2 dot, 3 dash-dot, 4 dash-dot-dot
};

// ---- Border -----------------------------------------------------------------------------------

class CVXBorder {
public:
    // Kinds: whose border it is; the default sides follow from it.
    enum : int32_t { kControlBorder = 0, kCellBorder = 1, kGridBorder = 2 };
    // Side flags of Styles and InnerStyles.
    enum : int32_t { kSideLeft = 1, kSideTop = 2, kSideRight = 4, kSideBottom = 8 };

    explicit CVXBorder(int32_t kind);
    CVXBorder(const CVXBorder&) = delete;
    CVXBorder& operator=(const CVXBorder&) = delete;

    // The default Styles of a kind: 0 for a control's border, 12 (right and bottom) for a cell's,
    // 15 (all sides) for any other kind.
    static int32_t DefaultStyles(int32_t kind);

    int32_t GetKind() const { return kind_; }
    // Copies every field but the kind (the pens' values into this border's pens).
    void Assign(const CVXBorder& other);
    // Copies every field, the kind included.
    void AssignWithKind(const CVXBorder& other);

    // Every field but Styles has its default: both pens of width exactly 1, colour 0 and style
    // 0, InnerIndent 2, InnerStyles 0, no shadow, ShadowWidth 4, ShadowColor 0.
    bool IsDefaultBorder() const;
    // Styles 0 and IsDefaultBorder.
    bool IsDefaultWithNoSides() const;
    // The top inset in drawing units: the pen width when the top side is drawn, plus InnerIndent
    // and the inner pen width when the inner top line is drawn; rounded half away from zero.
    int32_t GetTopWidth() const;
    // The space the border takes below its box in drawing coordinates: the bottom pen width,
    // the inner indent and inner pen width when the inner line draws the bottom, and the shadow.
    int32_t GetBottomExtent() const;

    // Reads the "Border" object whose opening the decoder has just met: name-value items through
    // the border table, the sub-objects "Pen" and "InnerPen"; any other sub-object fails.
    bool DecodeProperties(CvxPropertyDecoderDocBase& decoder);
    // Writes the object "Border" with the values that differ from their defaults (an empty
    // object when all are defaults; owners ask IsDefaultWithNoSides or IsDefaultBorder first).
    void EncodeProperties(CvxPropertyEncoderBase& encoder) const;

    static const VXPropertyTable& GetPropertyTable();
    static void InitPropertyTable();

    int32_t Styles;
    int32_t InnerStyles = 0;
    bool Shadow = false;
    uint32_t ShadowColor = 0;
    int32_t ShadowWidth = 4;
    int32_t InnerIndent = 2;
    CVXPen Pen;
    CVXPen InnerPen;

private:
    int32_t kind_;
};

// ---- Text format ------------------------------------------------------------------------------

class CVXTextFormat;

// A value of a text format: read as its type, written only through the format's setters (each
// counts the change, see CVXTextFormat::GetChanges).
template <class T>
class TextFormatValue {
public:
    constexpr explicit TextFormatValue(T value) : value_(value) {}
    TextFormatValue(const TextFormatValue&) = default;
    TextFormatValue& operator=(const TextFormatValue&) = delete;
    operator T() const { return value_; }

private:
    friend class CVXTextFormat;
    T value_;
};

// How a text is laid out in its box. Bits 3-7 of OptionBits and bits 24-31 of AlignmentWord
// belong to the embedding control; Reset and Assign leave them alone.
class CVXTextFormat {
public:
    enum : uint8_t { kWordWrap = 1, kEndEllipsis = 2, kHtmlTags = 4, kOwnOptionBits = 7 };
    static constexpr uint32_t kOwnAlignmentBits = 0x00FFFFFF;
    static constexpr int32_t kDefaultTextAlign = 33;  // middle left

    CVXTextFormat() { Reset(); }
    CVXTextFormat(const CVXTextFormat&) = delete;
    CVXTextFormat& operator=(const CVXTextFormat&) = delete;

    // The defaults: no option bit, TextAlign 33, TextOrientation 0, FontWidthRatio 1, every
    // other number 0.
    void Reset();
    // Copies the three option bits, TextAlign, TextOrientation and the six numbers.
    void Assign(const CVXTextFormat& other);

    bool GetWordWrap() const { return (OptionBits & kWordWrap) != 0; }
    void SetWordWrap(bool on) { SetOption(kWordWrap, on); }
    bool GetEndEllipsis() const { return (OptionBits & kEndEllipsis) != 0; }
    void SetEndEllipsis(bool on) { SetOption(kEndEllipsis, on); }
    bool GetHtmlTags() const { return (OptionBits & kHtmlTags) != 0; }
    void SetHtmlTags(bool on) { SetOption(kHtmlTags, on); }
    // Signed 12-bit fields of the alignment word (values outside -2048..2047 are cut to 12 bits).
    // The getters are read at every drawing of a text: inline.
    int32_t GetTextAlign() const { return SignedField12(AlignmentWord, 0); }
    void SetTextAlign(int32_t value);
    int32_t GetTextOrientation() const { return SignedField12(AlignmentWord, 12); }
    void SetTextOrientation(int32_t value);

    // A new text format of `report` (the owner report of this one when null) with this one's
    // values, on the report's created-object list. Reported under "TextFormat::Clone"; null on
    // failure (also when there is no report).
    CVXTextFormat* Clone(CVXReport* report = nullptr) const;
    // A new text format with the defaults on the report's created-object list; throws without a
    // report.
    static CVXTextFormat* CreateListed(CVXReport* report);
    // Takes a text format made by Clone off its report's list and deletes it; false (nothing
    // happens) for a text format that a text box, a cell or anything else owns.
    bool Free();
    // The report of the format: that of a format made by Clone or the utility object, or that of
    // the text box holding an embedded one (null for a format outside any report). Only made
    // formats are on the report's created-object list, which is what Free checks.
    CVXReport* GetOwner() const { return owner_; }
    // Tells an embedded format the report of its holder, so that Clone copies into that report.
    void SetHolderReport(CVXReport* report) { owner_ = report; }

    // The values, read as members and written by the setters below.
    TextFormatValue<uint8_t> OptionBits{0};
    TextFormatValue<uint32_t> AlignmentWord{0};
    TextFormatValue<double> TextAngle{0};
    TextFormatValue<double> FontWidthRatio{1};
    TextFormatValue<double> FirstCharIndent{0};
    TextFormatValue<double> CharacterSpacing{0};
    TextFormatValue<double> LineSpacing{0};
    TextFormatValue<double> ParagraphSpacing{0};
    void SetOptionBits(uint8_t bits) { Write(OptionBits, bits); }
    void SetAlignmentWord(uint32_t word) { Write(AlignmentWord, word); }
    void SetTextAngle(double value) { Write(TextAngle, value); }
    void SetFontWidthRatio(double value) { Write(FontWidthRatio, value); }
    void SetFirstCharIndent(double value) { Write(FirstCharIndent, value); }
    void SetCharacterSpacing(double value) { Write(CharacterSpacing, value); }
    void SetLineSpacing(double value) { Write(LineSpacing, value); }
    void SetParagraphSpacing(double value) { Write(ParagraphSpacing, value); }

    // The count of writes to this format's values (every setter, Reset and Assign count, also
    // when a value stays the same): what was worked out from the values at one count holds
    // while the count is the same. Like the values, the count is written by one thread at a time.
    uint64_t GetChanges() const { return changes_; }

private:
    // The twelve bits of `word` from bit `shift` on, as a signed number.
    static int32_t SignedField12(uint32_t word, int shift) {
        const int32_t v = static_cast<int32_t>((word >> shift) & 0xFFF);
        return v & 0x800 ? v - 0x1000 : v;
    }
    template <class T>
    void Write(TextFormatValue<T>& field, T value) {
        field.value_ = value;
        ++changes_;
    }
    void SetOption(uint8_t bit, bool on) {
        SetOptionBits(static_cast<uint8_t>(on ? OptionBits | bit : OptionBits & ~bit));
    }
    CVXReport* owner_ = nullptr;
    uint64_t changes_ = 0;
};

// ---- Big number -------------------------------------------------------------------------------

class CVXBigNum : public marvane::CmvBigNum, public marvane::CmvNonCopyable {
public:
    explicit CVXBigNum(CVXReport* owner) : owner_(owner) {}

    // A new big number (zero) on the report's created-object list; null after a reported
    // failure ("CVXBigNum::Create").
    static CVXBigNum* Create(CVXReport* report);

    double GetAsFloat() const { return ToDouble(); }
    void SetAsFloat(double value);
    int32_t GetAsInteger() const { return ToInteger(); }
    void SetAsInteger(int32_t value);
    // The number's text ("-12.5").
    std::u16string GetAsString() const;
    // Reads a number text (each unit taken as one byte; null counts as empty). A text whose
    // exponent cannot be read is reported and leaves the value unchanged.
    void SetAsString(const char16_t* text);
    // The count of fraction digits that a division keeps, saturated to 32 bits.
    int32_t GetDDBits() const;
    void SetDDBitsValue(int32_t bits) { SetDDBits(bits); }
    bool GetPositive() const { return sign(); }
    void SetPositive(bool positive) { SetSign(positive); }

    // Arithmetic with another big number (a null one changes nothing) or a double. A failure
    // (a division by zero) is reported and leaves the value unchanged.
    void Add(const CVXBigNum* other);
    void Subtract(const CVXBigNum* other);
    void Multiply(const CVXBigNum* other);
    void Divide(const CVXBigNum* other);
    void Add2(double value);
    void Subtract2(double value);
    void Multiply2(double value);
    void Divide2(double value);
    // Copies value and DDBits; null changes nothing.
    void Assign(const CVXBigNum* other);

    // A new big number of the same report with the same value and DDBits; null on failure
    // ("CVXBigNum::Clone").
    CVXBigNum* Clone() const;
    // The digits laid out by a numeric format; empty on failure ("CVXBigNum::Format").
    std::u16string Format(const char16_t* format) const;
    // Takes the number off its report's list and deletes it; false when it is not listed.
    bool Free();

    CVXReport* GetOwner() const { return owner_; }

private:
    CVXReport* owner_;
};

// ---- Date-time --------------------------------------------------------------------------------

class CVXDateTime : public marvane::CmvDateTime {
public:
    explicit CVXDateTime(CVXReport* owner) : owner_(owner) {}
    CVXDateTime(const CVXDateTime&) = delete;
    CVXDateTime& operator=(const CVXDateTime&) = delete;

    // A new date-time (value 0) on the report's created-object list; null after a reported
    // failure ("DateTime::Create").
    static CVXDateTime* Create(CVXReport* report);

    // The OLE automation date (days since 1899-12-30); put reads one (to the nearest second).
    void SetAsFloat(double oleDate);
    void ValueFromDate(int year, int month, int day) { SetDate(year, month, day); }
    void ValueFromDateTime(int year, int month, int day, int hour, int minute, int second) {
        SetDateTime(year, month, day, hour, minute, second);
    }
    // The value formatted by a date-time format picture; empty on failure ("DateTime::Format").
    std::u16string Format(const char16_t* format) const;
    // As Format, replacing the text of `out` (its buffer is reused).
    void FormatInto(const char16_t* format, std::u16string& out) const;
    // The value read from a date-time text (-1, an invalid value, when it is no date); a failure
    // is reported ("DateTime::ValueFromStr") and leaves the value unchanged.
    void ValueFromStr(const char16_t* text);
    bool Free();

    CVXReport* GetOwner() const { return owner_; }

private:
    CVXReport* owner_;
};

// ---- Binary object ----------------------------------------------------------------------------

// What LoadFromField reads of a field: its null state, its field type (1 text, 7 binary ...)
// and its current value (the bytes of a binary field, the text of a text field).
struct VXFieldValueView {
    bool isNull = true;
    int32_t fieldType = 0;
    const void* bytes = nullptr;
    int32_t byteCount = 0;
    std::u16string text;
};

// Items of bytes laid end to end; every load appends one item. Items are addressed from 0.
class CVXBinaryObject : public marvane::CmvBinDataPackage {
public:
    explicit CVXBinaryObject(CVXReport* owner) : owner_(owner) {}

    // A new empty binary object on the report's created-object list; null after a reported
    // failure ("BinaryObject::Create").
    static CVXBinaryObject* Create(CVXReport* report);

    // The Base64 text of all bytes (empty when there are none).
    std::u16string AsBase64Text() const;
    const uint8_t* DataBuf() const { return data(); }
    int32_t DataSize() const { return size; }
    int32_t ItemCount() const { return GetItemCount(); }
    // Frees the bytes; no items.
    void Empty() { Clear(); }
    // The address of the item's first byte; null for an index outside 0..ItemCount-1.
    const uint8_t* GetItemBuf(int32_t index) const;
    // The item's byte count; -1 for an index outside 0..ItemCount-1.
    int32_t GetItemSize(int32_t index) const;

    // False for a null or empty text; otherwise the decoded bytes are appended and the result
    // tells whether decoding succeeded.
    bool LoadFromBase64Text(const char16_t* text);
    // False for a null value; a binary field (type 7) appends its bytes, a text field (type 1)
    // decodes its text as Base64; any other field type gives false.
    bool LoadFromField(const VXFieldValueView& field);
    // Appends the bytes of a file (or web address); false after a reported failure.
    bool LoadFromFile(const char16_t* location);
    // Appends a copy of the bytes; false for a negative count or missing bytes with a count
    // above 0.
    bool LoadFromMemory(const void* bytes, int32_t count);
    // Writes all bytes to the file (or web address); false when there are none or after a
    // reported failure.
    bool SaveToFile(const char16_t* location) const;
    bool Free();

    CVXReport* GetOwner() const { return owner_; }

private:
    CVXReport* owner_;
};

}  // namespace vexil
