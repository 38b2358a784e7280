// Template decoders: a decoder turns a template document into a stream of items (name-value
// item, named object, named array, array element, end) and keeps a stack of the objects being
// filled; simple items go through the property tables of the object on top of the stack.
// Classes: CvxPropCoderBase -> CvxPropertyDecoderDocBase -> CvxPropertyDecoderJsonBase ->
// CvxPropertyDecoderJsonPure (plain JSON) and CvxPropertyDecoderJsonWR (the scrambled form).
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>

#include "core/exceptions.h"

namespace marvane {
class CmvMemory;
class CmvFontData;
}  // namespace marvane

namespace vexil {

struct EnumTable;
struct VXPropertyEntry;
struct VXPropertyTable;

// The highest format version whose documents carry the retired money-line keys.
inline constexpr int32_t kLastMoneyLineVersion = 6;

// Settings of the retired money-line keys of older documents; created by the first such key.
struct VXMoneyLineSettings {
    int32_t digitCount = 12;
    double moneyWidth = 0;
    uint32_t lineColor = 0x808000;
    uint32_t sepLineColor = 0x800080;
    bool lineFlag = false;
    bool labelFlag = false;

    void Reset() { *this = VXMoneyLineSettings{}; }
};

// The root of all template coders.
class CvxPropCoderBase {
public:
    virtual ~CvxPropCoderBase();
};

class CvxPropertyDecoderDocBase : public CvxPropCoderBase {
public:
    // Decoder kinds.
    enum : int32_t { kTextForm = 1, kPlainJson = 2, kScrambledJson = 3 };
    // The deepest nesting of objects being filled; deeper documents are refused (26502).
    static constexpr size_t kMaxObjectDepth = 256;

    ~CvxPropertyDecoderDocBase() override;

    // Starts a new document: the decoder reads [text, text + length). The text is not owned
    // unless a derived decoder copies it; the object stack is emptied.
    virtual void SetText(const char16_t* text, size_t length);
    // The text of the current item as it stands in the document (for messages).
    virtual std::u16string GetCurrentText() const = 0;
    // The current item's name.
    virtual const std::u16string& GetName();
    virtual bool IsAtomProp() const = 0;
    virtual bool IsObjectProp() const = 0;
    virtual bool IsArrayProp() const = 0;
    virtual bool IsItemBegin() const = 0;
    // With the current item an array element: reads its "index" item.
    virtual bool ReadIndexItem(int32_t& index) = 0;
    // With the current item an array element: reads its "row" and "col" items.
    virtual bool ReadCellItem(int32_t& row, int32_t& column) = 0;
    virtual bool IsEnd() const = 0;
    // Reads the next item; false on a syntax error or at the end of the text.
    virtual bool Next() = 0;
    virtual bool ValueAsBool() const = 0;
    // The multi-line (script) reading of the value.
    virtual void ValueAsString(std::u16string& out) const = 0;
    // The value read as Base64 into `out`; false when it is not Base64.
    virtual bool ValueAsBinary(marvane::CmvMemory& out) = 0;

    // The current value as delivered by Next.
    const std::u16string& GetValue() const { return value_; }
    int32_t GetDecoderKind() const { return kind_; }
    // 7 when created (6 for the older scrambled form); the loader replaces it with the major
    // number of the document's version.
    int32_t GetFormatVersion() const { return formatVersion_; }
    void SetFormatVersion(int32_t version) { formatVersion_ = version; }
    // Whether the whole text has been consumed (white space at the end does not count).
    bool IsAtTextEnd() const;

    // The object stack. `object` must be an object of the class that `table` describes.
    template <class C>
    void PushObject(C* object, const VXPropertyTable& table) {
        PushObjectOfType(static_cast<void*>(object), typeid(C), table);
    }
    void PopObject();
    size_t GetObjectDepth() const { return stack_.size(); }

    // Looks ahead over the object the decoder has just opened (an array element) for the
    // object's own name-value item `name`, wherever it stands among the object's items, and
    // leaves the decoder where it was. False when the object ends first, or the text, or an item
    // comes that the look-ahead cannot step over.
    bool FindOwnItemAhead(std::u16string_view name, std::u16string& value);

    // Decodes the current name-value item for the object on top of the stack. Always true: an
    // unknown key or a failed conversion drops the item (with a message), never the document.
    bool DecodeAtomProp();

    // Reads the font sub-object whose opening the caller has just met. Null when the object is
    // malformed; throws CvxException "Font name is undefined" when it has no face name.
    std::unique_ptr<marvane::CmvFontData> DecodeFont();

    // The settings of the retired money-line keys; null until first created.
    VXMoneyLineSettings* GetMoneyLineSettings() const { return moneyLine_.get(); }
    VXMoneyLineSettings& EnsureMoneyLineSettings();

    // Value handlers of the property kinds (see proptable.h).
    static void StoreTextValue(CvxPropertyDecoderDocBase& d, const VXPropertyEntry& e, void* o);
    static void StoreLongTextValue(CvxPropertyDecoderDocBase& d, const VXPropertyEntry& e, void* o);
    static void StoreIntegerValue(CvxPropertyDecoderDocBase& d, const VXPropertyEntry& e, void* o);
    static void StoreDoubleValue(CvxPropertyDecoderDocBase& d, const VXPropertyEntry& e, void* o);
    static void StoreBooleanValue(CvxPropertyDecoderDocBase& d, const VXPropertyEntry& e, void* o);
    static void StoreColorValue(CvxPropertyDecoderDocBase& d, const VXPropertyEntry& e, void* o);
    static void StoreEnumValue(CvxPropertyDecoderDocBase& d, const VXPropertyEntry& e, void* o);
    static void StoreBitSetValue(CvxPropertyDecoderDocBase& d, const VXPropertyEntry& e, void* o);
    static void SetTextValue(CvxPropertyDecoderDocBase& d, const VXPropertyEntry& e, void* o);
    static void SetLongTextValue(CvxPropertyDecoderDocBase& d, const VXPropertyEntry& e, void* o);
    static void SetIntegerValue(CvxPropertyDecoderDocBase& d, const VXPropertyEntry& e, void* o);
    static void SetDoubleValue(CvxPropertyDecoderDocBase& d, const VXPropertyEntry& e, void* o);
    static void SetBooleanValue(CvxPropertyDecoderDocBase& d, const VXPropertyEntry& e, void* o);
    static void SetColorValue(CvxPropertyDecoderDocBase& d, const VXPropertyEntry& e, void* o);
    static void SetEnumValue(CvxPropertyDecoderDocBase& d, const VXPropertyEntry& e, void* o);
    static void SetBitSetValue(CvxPropertyDecoderDocBase& d, const VXPropertyEntry& e, void* o);
    static void SetPictureValue(CvxPropertyDecoderDocBase& d, const VXPropertyEntry& e, void* o);
    static void IgnoreValue(CvxPropertyDecoderDocBase& d, const VXPropertyEntry& e, void* o);

protected:
    CvxPropertyDecoderDocBase(int32_t kind, int32_t formatVersion);

    // Where the decoder reads and what its current item is, for a look-ahead to come back to:
    // the base's part and the marks each form adds (token or line bounds, item kind, flags).
    // Transfer copies it out of the decoder (`save`) or back in; each form adds its marks.
    struct ReadingState {
        const char16_t* cursor = nullptr;
        std::u16string name;
        std::u16string value;
        const char16_t* markStart = nullptr;
        const char16_t* markEnd = nullptr;
        std::u16string markText;
        int32_t markKind = 0;
        bool markFlag = false;
    };
    virtual void TransferReadingState(ReadingState& state, bool save);
    // One field of the state: copied out when saving, back in otherwise.
    template <class T>
    static void TransferField(T& field, T& kept, bool save) {
        if (save)
            kept = field;
        else
            field = kept;
    }

    void PushObjectOfType(void* object, const std::type_info& type, const VXPropertyTable& table);

    int32_t kind_;
    int32_t formatVersion_;
    std::u16string name_;
    std::u16string value_;
    const char16_t* cursor_ = nullptr;
    const char16_t* end_ = nullptr;

private:
    struct StackEntry {
        void* object;
        const VXPropertyTable* table;
    };
    std::deque<StackEntry> stack_;
    std::unique_ptr<VXMoneyLineSettings> moneyLine_;
};

// Pushes an object on construction and pops it on destruction, so a reader that fails or throws
// leaves the stack as it found it.
class VXScopedObjectPush {
public:
    template <class C>
    VXScopedObjectPush(CvxPropertyDecoderDocBase& decoder, C* object, const VXPropertyTable& table)
        : decoder_(decoder) {
        decoder_.PushObject(object, table);
    }
    ~VXScopedObjectPush() { decoder_.PopObject(); }
    VXScopedObjectPush(const VXScopedObjectPush&) = delete;
    VXScopedObjectPush& operator=(const VXScopedObjectPush&) = delete;

private:
    CvxPropertyDecoderDocBase& decoder_;
};

// The JSON form: reads the UTF-16 text in place, one item at a time.
class CvxPropertyDecoderJsonBase : public CvxPropertyDecoderDocBase {
public:
    // Item kinds.
    enum : int32_t {
        kItemObject = 0,  // named object
        kItemArray = 1,   // named array
        kItemBegin = 2,   // unnamed object (array element, document root)
        kItemEnd = 3,     // end of an object or array
        kItemAtom = 4,    // name-value item
        kItemNone = -1,
    };

    std::u16string GetCurrentText() const override;
    bool IsAtomProp() const override { return item_ == kItemAtom; }
    bool IsObjectProp() const override { return item_ == kItemObject; }
    bool IsArrayProp() const override { return item_ == kItemArray; }
    bool IsItemBegin() const override { return item_ == kItemBegin; }
    bool ReadIndexItem(int32_t& index) override;
    bool ReadCellItem(int32_t& row, int32_t& column) override;
    bool IsEnd() const override { return item_ == kItemEnd; }
    bool Next() override;
    bool ValueAsBool() const override;
    void ValueAsString(std::u16string& out) const override;
    bool ValueAsBinary(marvane::CmvMemory& out) override;
    void SetText(const char16_t* text, size_t length) override;

    int32_t GetItemKind() const { return item_; }

protected:
    CvxPropertyDecoderJsonBase(int32_t kind, int32_t formatVersion);
    void TransferReadingState(ReadingState& state, bool save) override;

    int32_t item_ = kItemNone;
    const char16_t* tokenStart_ = nullptr;

private:
    void SkipWhiteSpace();
    void SkipWhiteSpaceAndComma();
    bool ReadNamedAtom(const char16_t* expectedName, int32_t& value);
};

class CvxPropertyDecoderJsonPure : public CvxPropertyDecoderJsonBase {
public:
    CvxPropertyDecoderJsonPure();
};

// The scrambled form: SetText restores the plain text into the decoder's own buffer; names of
// name-value items are expanded from their short codes.
class CvxPropertyDecoderJsonWR : public CvxPropertyDecoderJsonBase {
public:
    // formatVersion 7 reads "_WR7_" texts, 6 the older "_WR_" texts.
    explicit CvxPropertyDecoderJsonWR(int32_t formatVersion = 7);

    // Throws CvxException 26502 when the text is not in the scrambled form.
    void SetText(const char16_t* text, size_t length) override;
    const std::u16string& GetName() override;
    bool Next() override;

protected:
    void TransferReadingState(ReadingState& state, bool save) override;

private:
    int32_t scrambleVersion_;
    std::u16string buffer_;
    bool nameExpanded_ = false;
};

// Base64 text as templates carry it: the alphabet, blanks and line breaks anywhere, and at most
// two "=" at the end.
bool IsTemplateBase64Text(std::u16string_view text);
bool IsTemplateBase64Text(std::string_view text);

// The value of a name in an enumeration table, -1 (and success false) when it is not listed.
int32_t LookupEnumValueText(const EnumTable& table, std::u16string_view text, bool& success);

// Reads the name-value items of the object on top of the decoder's stack, through its property
// table, up to the end of the object: true at the end, false when anything else comes first or
// the text ends. (The reading of printer settings, pens, image lists and parameters.)
bool DecodeAtomItemsToEnd(CvxPropertyDecoderDocBase& decoder);

}  // namespace vexil
