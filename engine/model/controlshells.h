// The shell of the chart control, whose own class belongs to the chart layer. A shell is a full member of its control collection: it has the control base (name,
// position, font, border ...), read from and written under the base's keys, and it keeps every
// other item of its template object as it was read (sub-objects and arrays included), so that a
// template with charts loads and saves without losing anything.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/model/control.h"

namespace vexil {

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

// A control whose class keeps the unknown part of its template object.
class CVXKeptItemsControl : public CVXControl {
public:
    using CVXControl::CVXControl;

    void Assign(const CVXObject& other) override;
    // Items the control base knows go into the base; all others are kept.
    bool ReadProperties(CvxPropertyDecoderDocBase& decoder) override;
    void EncodeProperties() override { EncodeProperties(false); }
    // The base keys, then the kept items as they were read; `embedded`: the caller has opened
    // the object, no "Type" is written.
    void EncodeProperties(bool embedded);

    const CvxKeptTemplateItems& GetKeptItems() const { return kept_; }

protected:
    CvxKeptTemplateItems kept_;
};

// The chart control (shell).
class CVXChart : public CVXKeptItemsControl {
public:
    explicit CVXChart(CVXControls* container);
    const char16_t* GetTypeName() const override { return u"Chart"; }
};

}  // namespace vexil
