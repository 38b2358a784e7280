// The items of a template object kept as read: the parts of a template that the model does not
// interpret (a cross table's settings) are read into a flat list that mirrors their nesting and
// written back unchanged, so that such templates load and save without losing anything.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vexil {

class CvxPropertyDecoderDocBase;
class CvxPropertyEncoderBase;

// The items of a template object kept as read: a flat list that mirrors the nesting.
class CvxKeptTemplateItems {
public:
    enum ItemKind : int32_t {
        kQuotedValue = 0,  // name-value item whose value was a string
        kBareValue = 1,    // name-value item with a bare value (number, true, false)
        kObject = 2,       // named object, up to its kEnd
        kArray = 3,        // named array, up to its kEnd
        kElement = 4,      // array element, up to its kEnd
        kEnd = 5,
    };
    struct Item {
        int32_t kind;
        std::u16string name;
        std::u16string value;
    };
    // The deepest nesting kept; deeper input fails the read.
    static constexpr int32_t kMaxDepth = 64;

    // With the decoder at a named object or array (or an array element) whose opening it has
    // just met: appends it and everything inside it, up to its end. False on malformed or too
    // deeply nested input (what was read stays).
    bool ReadNested(CvxPropertyDecoderDocBase& decoder);
    // Writes the kept items in their order.
    void Encode(CvxPropertyEncoderBase& encoder) const;
    // Appends the decoder's current name-value item.
    void AddValue(CvxPropertyDecoderDocBase& decoder);

    const std::vector<Item>& GetItems() const { return items_; }
    void Clear() { items_.clear(); }
    bool IsEmpty() const { return items_.empty(); }
    void Assign(const CvxKeptTemplateItems& other) { items_ = other.items_; }

private:
    std::vector<Item> items_;
};

}  // namespace vexil
