// The design property lists: one process-wide list of property descriptors through which the
// property grid shows and edits any design object without knowing its class.
//
// A descriptor says which design classes it applies to (a class id, see classid.h), how it is
// named and described (language text ids), its category, what an undo or redo of it refreshes,
// and how it reads and writes its value on a design object (typed getter and setter functions).
// Descriptors are built once, at module initialisation, and never change afterwards: the value a
// grid row holds, its marks, its state and its editor are the property grid's, which works on
// descriptors through the per-object operations and text conversions here.
//
// Failures: a setter that refuses a value throws CvxException with a language text before it
// records an undo step or changes anything (24214 for a value out of range, 26560 and 26570 for
// names); a text that is not wholly a finite number in range is refused with 26567 naming it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/fonts.h"
#include "core/memory.h"
#include "designer/model/classid.h"
#include "designer/model/host.h"

namespace vexil {

class CDSObject;
class CPropertyBase;
class CvxPicture;
struct EnumTable;

// Property categories (VXPropertyCategory bits).
enum DSPropertyCategory : int32_t {
    kCategoryDesign = 1,
    kCategoryLayout = 2,
    kCategoryAppearance = 4,
    kCategoryData = 8,
    kCategoryAction = 16,
    kCategoryScript = 32,
    kCategoryMisc = 2048,
};

// What an undo or redo of a property refreshes (CDSObject::ApplyPropertyRefresh).
enum DSRefreshFlag : int32_t {
    kRefreshRedraw = 0x01,
    kRefreshRestored = 0x02,
    kRefreshNotify = 0x04,
    kRefreshName = 0x08,
    kRefreshRebuild = 0x10,
};

// Option bits of a descriptor.
enum DSPropertyOption : int32_t {
    kOptionSingleObject = 1,  // not applicable (state 2) unless exactly one object is inspected
    kOptionRelayout = 2,      // Relayout after each write and after an undo or redo of one
};

// Property states.
enum DSPropertyState : int32_t { kStateEditable = 0, kStateReadOnly = 1, kStateNotApplicable = 2 };

enum class DSPropertyKind : uint8_t {
    String,
    CommandString,
    ListString,
    ListStringEx,
    MultiObjRel,
    Enum,
    Boolean,
    Color,
    Integer,
    Float,
    Font,
    Picture,
    Collection,
    Custom,
    NormalGroup,
    Bitset,
    FloatPair,
    BitsetChild,
};
// "String", "CommandString", ...
const char* GetPropertyKindName(DSPropertyKind kind);

using DSObjectList = std::vector<CDSObject*>;
// True when the object holds the property's default.
using DSDefaultPredicate = bool (*)(CDSObject& object);
// The state of the property for the inspected objects.
using DSStatePredicate = int32_t (*)(const DSObjectList& objects);
// Run once before and once after a value is written to the inspected objects.
using DSWriteHook = void (*)(const DSObjectList& objects);

struct DSDoublePair {
    double first = 0.0;
    double second = 0.0;
    bool operator==(const DSDoublePair&) const = default;
};

// A value of any kind, as a grid row holds it: the member of the descriptor's kind is the one
// in use.
struct DSPropertyValue {
    bool boolean = false;
    int32_t integer = 0;  // integers, enumerations, bit sets, colours (as their bits)
    double number = 0.0;
    DSDoublePair pair;
    std::u16string text;
    marvane::CmvFontData font;
    std::shared_ptr<CvxPicture> picture;
};

// A group's child: the descriptor and its position in the global list.
struct DSPropertyChild {
    const CPropertyBase* property;
    int32_t globalIndex;
};

// What one inspection holds for a descriptor (the descriptor itself never changes): the value,
// whether the user edited it and it is not yet written, whether every inspected object holds it,
// and for a number pair or a bit set which of its parts were edited (bit i: part i).
struct DSPropertyHold {
    DSPropertyValue value;
    bool modified = false;
    bool uniform = true;
    uint64_t changedParts = 0;
};

// The descriptor base. Its fields are set by the builders before the descriptor enters the
// global list; afterwards it is only read.
class CPropertyBase : public marvane::CmvNonCopyable {
public:
    CPropertyBase() = default;
    virtual ~CPropertyBase();
    virtual DSPropertyKind GetKind() const = 0;

    // ---- Per-object operations ----
    // Reads the object's value through the getter; false without a getter.
    virtual bool ReadValue(CDSObject& object, DSPropertyValue& out) const = 0;
    // Writes the value through the setter (nothing without one); a setter's refusal is thrown.
    virtual void WriteValue(CDSObject& object, const DSPropertyValue& value) const = 0;
    // Whether two values of this kind are equal (texts unit by unit, floats exactly; pictures
    // never unless both are absent).
    virtual bool ValuesEqual(const DSPropertyValue& a, const DSPropertyValue& b) const = 0;
    // The object's value read into a temporary and compared; false without a getter.
    bool EqualsObjectValue(CDSObject& object, const DSPropertyValue& value) const;
    // The default predicate's answer (false without one).
    virtual bool IsDefaultValue(CDSObject& object) const;
    // Option 1 with other than one object: 2; else the state predicate's answer (0 without).
    int32_t GetState(const DSObjectList& objects) const;

    // ---- Text conversions ----
    // The value as the grid shows it; `localized` picks language texts over template names
    // where the kind has both.
    virtual std::u16string GetValueText(const DSPropertyValue& value, bool localized) const = 0;
    // The value an editor text stands for. Kinds edited only through a list or a dialog take
    // the text as it is. Numbers refuse a text that is not wholly a finite number in range
    // (26567 with the text).
    virtual DSPropertyValue ParseText(const std::u16string& text) const;

    // ---- Parts: the halves of a number pair, the bits of a bit set ----
    // How many parts the value has (0 for the kinds without parts).
    virtual int32_t GetPartCount() const { return 0; }
    // The part's value (a number for a half, a boolean for a bit).
    virtual DSPropertyValue GetPart(const DSPropertyValue& whole, int32_t part) const;
    // The whole value with the part replaced.
    virtual void SetPart(DSPropertyValue& whole, int32_t part, const DSPropertyValue& value) const;
    // The part's row name (`Left`, `DrawTop` ...; display texts when `localized`).
    virtual std::u16string GetPartName(int32_t part, bool localized) const;
    // A part's value as text, and the value of a text typed for it (a half refuses a text that
    // is not wholly a number with 26567).
    virtual std::u16string GetPartText(const DSPropertyValue& partValue, bool localized) const;
    virtual DSPropertyValue ParsePartText(const std::u16string& text) const;

    // ---- Loading from and writing to the inspected objects ----
    // Reads the first object's value into the hold and compares every further object's; the
    // first that differs clears `uniform` and `modified` and ends the reading. All equal: the
    // hold is uniform, unmodified, and no part counts as edited.
    void LoadFromObjects(const DSObjectList& objects, DSPropertyHold& hold) const;
    // Writes the held value into one object: a kind with parts whose hold has edited parts
    // writes the object's own value with only those parts replaced (so editing Left of two
    // objects keeps each one's Top); every other hold writes the whole value.
    virtual void ApplyToObject(CDSObject& object, const DSPropertyHold& hold) const;
    // Commits an edited hold to every object as one undo step: nothing (false) unless
    // `modified`. Otherwise, in one macro of the first object's history: the before-write hook,
    // then for each object ApplyToObject, a repaint (Invalidate) for the Layout, Appearance and
    // Data categories, Relayout with option 2, NotifyChanged with refresh flag 4; then the
    // after-write hook. True, with the hold unmodified and no part edited, when all went well.
    // When an object refuses, the objects after it are not written, the steps of those before
    // it are undone and dropped (the history is as it was: no step, no DataChange), the hold
    // stays modified and the refusal is thrown as a CvxException with its message (another
    // failure as one without). Objects outside a designer have no history: there the objects
    // before the refusing one keep the new value.
    bool ApplyToObjects(const DSObjectList& objects, DSPropertyHold& hold) const;

    // The child list of a group, bit set or number pair; empty for the others.
    const std::vector<DSPropertyChild>& GetChildren() const { return children_; }

    // ---- Fields ----
    int32_t GetDisplayNameId() const { return displayNameId_; }
    int32_t GetDescriptionId() const { return descriptionId_; }
    DSClassId GetClassId() const { return classId_; }
    int32_t GetCategory() const { return category_; }
    int32_t GetRefreshFlags() const { return refreshFlags_; }
    int32_t GetOptions() const { return options_; }
    const std::u16string& GetEnglishName() const { return englishName_; }
    const CPropertyBase* GetParentGroup() const { return parentGroup_; }
    DSDefaultPredicate GetDefaultPredicate() const { return isDefault_; }
    DSStatePredicate GetStatePredicate() const { return state_; }
    DSWriteHook GetBeforeWriteHook() const { return beforeWrite_; }
    DSWriteHook GetAfterWriteHook() const { return afterWrite_; }
    // The display name: the language text of its id when `localized`, else the English name.
    std::u16string GetDisplayName(bool localized) const;
    // Whether the property applies to an object of the class.
    bool AppliesTo(DSClassId objectClass) const;

    // ---- Set by builders only ----
    void SetNames(const char16_t* englishName, int32_t displayNameId, int32_t descriptionId);
    void SetClassAndCategory(DSClassId classId, int32_t category, int32_t refreshFlags);
    void SetDefaultPredicate(DSDefaultPredicate predicate) { isDefault_ = predicate; }
    void SetStatePredicate(DSStatePredicate predicate) { state_ = predicate; }
    void SetWriteHooks(DSWriteHook before, DSWriteHook after);
    void AddOptions(int32_t options) { options_ |= options; }
    // Adds a child with its coming global index: the child's parent group becomes this one and
    // this one's refresh flags are ORed into the child's.
    void AddChild(CPropertyBase& child, int32_t globalIndex);

private:
    int32_t displayNameId_ = 0;
    int32_t descriptionId_ = 0;
    DSClassId classId_ = 0;
    int32_t category_ = kCategoryMisc;
    int32_t refreshFlags_ = 0;
    int32_t options_ = 0;
    std::u16string englishName_;
    const CPropertyBase* parentGroup_ = nullptr;
    DSDefaultPredicate isDefault_ = nullptr;
    DSStatePredicate state_ = nullptr;
    DSWriteHook beforeWrite_ = nullptr;
    DSWriteHook afterWrite_ = nullptr;
    std::vector<DSPropertyChild> children_;
};

// The value member of DSPropertyValue for each value type.
inline void StoreValue(DSPropertyValue& v, bool x) {
    v.boolean = x;
}
inline void StoreValue(DSPropertyValue& v, int32_t x) {
    v.integer = x;
}
inline void StoreValue(DSPropertyValue& v, uint32_t x) {
    v.integer = static_cast<int32_t>(x);
}
inline void StoreValue(DSPropertyValue& v, double x) {
    v.number = x;
}
inline void StoreValue(DSPropertyValue& v, const DSDoublePair& x) {
    v.pair = x;
}
inline void StoreValue(DSPropertyValue& v, const std::u16string& x) {
    v.text = x;
}
inline void StoreValue(DSPropertyValue& v, const marvane::CmvFontData& x) {
    v.font = x;
}
inline void StoreValue(DSPropertyValue& v, const std::shared_ptr<CvxPicture>& x) {
    v.picture = x;
}
inline void LoadValue(const DSPropertyValue& v, bool& x) {
    x = v.boolean;
}
inline void LoadValue(const DSPropertyValue& v, int32_t& x) {
    x = v.integer;
}
inline void LoadValue(const DSPropertyValue& v, uint32_t& x) {
    x = static_cast<uint32_t>(v.integer);
}
inline void LoadValue(const DSPropertyValue& v, double& x) {
    x = v.number;
}
inline void LoadValue(const DSPropertyValue& v, DSDoublePair& x) {
    x = v.pair;
}
inline void LoadValue(const DSPropertyValue& v, std::u16string& x) {
    x = v.text;
}
inline void LoadValue(const DSPropertyValue& v, marvane::CmvFontData& x) {
    x = v.font;
}
inline void LoadValue(const DSPropertyValue& v, std::shared_ptr<CvxPicture>& x) {
    x = v.picture;
}

// A descriptor with a getter and a setter of one value type.
template <class T>
class CTypedProperty : public CPropertyBase {
public:
    // Copies the object's value (or one derived from it) into the variable; never changes the
    // object.
    using Getter = void (*)(CDSObject& object, T& value);
    // The setter contract: an unchanged value changes nothing; a refused one throws before an
    // undo step is recorded; else the step, the new value and the follow-up.
    using Setter = void (*)(const CPropertyBase& property, CDSObject& object, const T& value);

    void SetAccessors(Getter getter, Setter setter) {
        getter_ = getter;
        setter_ = setter;
    }
    Getter GetGetter() const { return getter_; }
    Setter GetSetter() const { return setter_; }

    bool Read(CDSObject& object, T& out) const {
        if (!getter_) return false;
        getter_(object, out);
        return true;
    }
    void Write(CDSObject& object, const T& value) const {
        if (setter_) setter_(*this, object, value);
    }
    bool ReadValue(CDSObject& object, DSPropertyValue& out) const override {
        T value{};
        if (!Read(object, value)) return false;
        StoreValue(out, value);
        return true;
    }
    void WriteValue(CDSObject& object, const DSPropertyValue& value) const override {
        T x{};
        LoadValue(value, x);
        Write(object, x);
    }
    bool ValuesEqual(const DSPropertyValue& a, const DSPropertyValue& b) const override {
        T x{}, y{};
        LoadValue(a, x);
        LoadValue(b, y);
        return x == y;
    }

private:
    Getter getter_ = nullptr;
    Setter setter_ = nullptr;
};

// ---- The kinds ----

class CStringProperty : public CTypedProperty<std::u16string> {
public:
    DSPropertyKind GetKind() const override { return DSPropertyKind::String; }
    std::u16string GetValueText(const DSPropertyValue& v, bool) const override { return v.text; }
    // The editor's text without its carriage returns.
    DSPropertyValue ParseText(const std::u16string& text) const override;
};

// A text edited in place or through a dialog (the "..." button).
class CCommandStringProperty : public CTypedProperty<std::u16string> {
public:
    // The edited text; `accepted` tells whether the user confirmed a new text.
    using Dialog = DSDialogResult (*)(const CPropertyBase& property, const DSObjectList& objects);
    DSPropertyKind GetKind() const override { return DSPropertyKind::CommandString; }
    std::u16string GetValueText(const DSPropertyValue& v, bool) const override { return v.text; }
    // The predicate says so, or the text is empty.
    bool IsDefaultValue(CDSObject& object) const override;
    void SetDialog(Dialog dialog) { dialog_ = dialog; }
    Dialog GetDialog() const { return dialog_; }
    // The dialog on the inspected objects; not accepted without a dialog.
    DSDialogResult RunDialog(const DSObjectList& objects) const;

private:
    Dialog dialog_ = nullptr;
};

// A text with a drop-down list of choices.
class CListStringProperty : public CTypedProperty<std::u16string> {
public:
    // Appends the choices for the inspected objects.
    using ListFiller = void (*)(const DSObjectList& objects, std::vector<std::u16string>& items);
    DSPropertyKind GetKind() const override { return DSPropertyKind::ListString; }
    std::u16string GetValueText(const DSPropertyValue& v, bool) const override { return v.text; }
    void SetListFiller(ListFiller filler, bool sorted) {
        filler_ = filler;
        sorted_ = sorted;
    }
    // The choices (sorted when the list is).
    void FillItems(const DSObjectList& objects, std::vector<std::u16string>& items) const;
    bool IsSorted() const { return sorted_; }

protected:
    ListFiller filler_ = nullptr;
    bool sorted_ = false;
};

// A list text whose choices may run an action (an expression builder on item 0, say).
class CListStringExProperty : public CListStringProperty {
public:
    // True when the routine handled the choice of `index`; then `accepted` says whether `out`
    // is the new value.
    using ItemChoice = bool (*)(const DSObjectList& objects, int32_t index,
                                const std::u16string& current, std::u16string& out, bool& accepted);
    DSPropertyKind GetKind() const override { return DSPropertyKind::ListStringEx; }
    void SetItemChoice(ItemChoice choice) { choice_ = choice; }
    ItemChoice GetItemChoice() const { return choice_; }

private:
    ItemChoice choice_ = nullptr;
};

// Names of several objects separated by ';' (a multi-select dialog names them).
class CMultiObjRelProperty : public CTypedProperty<std::u16string> {
public:
    using Candidates = void (*)(const DSObjectList& objects, std::vector<CDSObject*>& out);
    DSPropertyKind GetKind() const override { return DSPropertyKind::MultiObjRel; }
    std::u16string GetValueText(const DSPropertyValue& v, bool) const override { return v.text; }
    // The text without leading and trailing blanks.
    DSPropertyValue ParseText(const std::u16string& text) const override;
    void SetCandidates(Candidates candidates) { candidates_ = candidates; }
    // Language text 25207 (the multi-select entry), then the candidates' names, sorted.
    void FillItems(const DSObjectList& objects, std::vector<std::u16string>& names) const;

private:
    Candidates candidates_ = nullptr;
};

class CEnumProperty : public CTypedProperty<int32_t> {
public:
    DSPropertyKind GetKind() const override { return DSPropertyKind::Enum; }
    // The item's display text when localized, else its template name; empty for a value not
    // in the table.
    std::u16string GetValueText(const DSPropertyValue& v, bool localized) const override;
    // A template name (ASCII case ignored) or a display text; 24214 for another text.
    DSPropertyValue ParseText(const std::u16string& text) const override;
    void SetItems(const EnumTable* items) { items_ = items; }
    const EnumTable* GetItems() const { return items_; }
    // The item texts the drop-down shows, in table order.
    void FillItems(bool localized, std::vector<std::u16string>& texts) const;
    // The position of the first item with the value; -1 when none.
    int32_t FindValueIndex(int32_t value) const;
    // The next item's value after `value`, wrapping (a double click); the first item's for a
    // value not in the table; `value` itself without items.
    int32_t NextValue(int32_t value) const;

private:
    const EnumTable* items_ = nullptr;
};

class CBooleanProperty : public CTypedProperty<bool> {
public:
    DSPropertyKind GetKind() const override { return DSPropertyKind::Boolean; }
    // The default true and false texts ("是", "否") when localized, else "true" and "false".
    std::u16string GetValueText(const DSPropertyValue& v, bool localized) const override;
    // Either pair of texts (ASCII case ignored for "true" and "false"); 24214 for another text.
    DSPropertyValue ParseText(const std::u16string& text) const override;
    // Item 0 is true, item 1 false.
    static int32_t FindValueIndex(bool value) { return value ? 0 : 1; }
};

class CColorProperty : public CTypedProperty<uint32_t> {
public:
    DSPropertyKind GetKind() const override { return DSPropertyKind::Color; }
    // The colour's name, else "RGB(rrr,ggg,bbb)".
    std::u16string GetValueText(const DSPropertyValue& v, bool) const override;
    // A colour name (any case) or an "RGB(r,g,b)" text.
    DSPropertyValue ParseText(const std::u16string& text) const override;
};

class CIntegerProperty : public CTypedProperty<int32_t> {
public:
    DSPropertyKind GetKind() const override { return DSPropertyKind::Integer; }
    std::u16string GetValueText(const DSPropertyValue& v, bool) const override;
    // An optional sign and decimal digits within the 32-bit range, blanks around allowed.
    DSPropertyValue ParseText(const std::u16string& text) const override;
};

class CFloatProperty : public CTypedProperty<double> {
public:
    DSPropertyKind GetKind() const override { return DSPropertyKind::Float; }
    // Four decimals, trailing zeros and the point dropped.
    std::u16string GetValueText(const DSPropertyValue& v, bool) const override;
    // A finite decimal number ("1e3" is 1000), blanks around allowed.
    DSPropertyValue ParseText(const std::u16string& text) const override;
};

class CFontProperty : public CTypedProperty<marvane::CmvFontData> {
public:
    DSPropertyKind GetKind() const override { return DSPropertyKind::Font; }
    // The face's display name, the size in points with one decimal in brackets, then a comma
    // and a word for each style in the order bold, italic, strikeout, underline: "Arial(10.5),
    // Bold,Italic" (the words are language texts 25201-25204 when localized).
    std::u16string GetValueText(const DSPropertyValue& v, bool localized) const override;
};

class CPictureProperty : public CTypedProperty<std::shared_ptr<CvxPicture>> {
public:
    DSPropertyKind GetKind() const override { return DSPropertyKind::Picture; }
    // Equal only when both are absent.
    bool ValuesEqual(const DSPropertyValue& a, const DSPropertyValue& b) const override;
    // Empty without a picture; else its kind: 27017 for a bitmap, GIF, JPEG, PNG or TIFF,
    // 27019 for an icon, 27021 for any other picture (a metafile, bytes no decoder reads).
    std::u16string GetValueText(const DSPropertyValue& v, bool) const override;
    // Default exactly when the object has no picture (unless a predicate says otherwise).
    bool IsDefaultValue(CDSObject& object) const override;
};

// A collection edited in its dialog (the columns of a grid, say).
class CCollectionProperty : public CTypedProperty<int32_t> {
public:
    struct Routines {
        void (*list)(CDSObject& owner, std::vector<CDSObject*>& items) = nullptr;
        CDSObject* (*add)(CDSObject& owner) = nullptr;
        void (*remove)(CDSObject& owner, CDSObject& item) = nullptr;
        void (*move)(CDSObject& owner, CDSObject& item, int32_t position) = nullptr;
    };
    DSPropertyKind GetKind() const override { return DSPropertyKind::Collection; }
    // "(" + name + ")".
    std::u16string GetValueText(const DSPropertyValue& v, bool localized) const override;
    void SetRoutines(const Routines& routines) { routines_ = routines; }
    const Routines& GetRoutines() const { return routines_; }

private:
    Routines routines_;
};

// A value edited only through a dialog of its own.
class CCustomProperty : public CTypedProperty<int32_t> {
public:
    // Runs the dialog on the first inspected object; true when it changed something.
    using Dialog = bool (*)(const CPropertyBase& property, CDSObject& first);
    DSPropertyKind GetKind() const override { return DSPropertyKind::Custom; }
    // "(" + display name + ")".
    std::u16string GetValueText(const DSPropertyValue& v, bool localized) const override;
    void SetDialog(Dialog dialog) { dialog_ = dialog; }
    bool RunDialog(CDSObject& first) const { return dialog_ && dialog_(*this, first); }

private:
    Dialog dialog_ = nullptr;
};

// A group of properties of the object (Border, Padding); it has no value of its own.
class CNormalGroupProperty : public CTypedProperty<int32_t> {
public:
    DSPropertyKind GetKind() const override { return DSPropertyKind::NormalGroup; }
    std::u16string GetValueText(const DSPropertyValue&, bool) const override { return {}; }
};

// A bit set with one boolean child per bit.
class CBitsetProperty : public CTypedProperty<int32_t> {
public:
    // A child: one bit of the bit set's value (the bit set stands in for the object).
    class CChildProperty : public CPropertyBase {
    public:
        CChildProperty(const CBitsetProperty& owner, int32_t bit) : owner_(owner), bit_(bit) {}
        DSPropertyKind GetKind() const override { return DSPropertyKind::BitsetChild; }
        // The bit of the object's bits.
        bool ReadValue(CDSObject& object, DSPropertyValue& out) const override;
        // The object's bits with this bit set or cleared, through the bit set's setter.
        void WriteValue(CDSObject& object, const DSPropertyValue& value) const override;
        bool ValuesEqual(const DSPropertyValue& a, const DSPropertyValue& b) const override {
            return a.boolean == b.boolean;
        }
        std::u16string GetValueText(const DSPropertyValue& v, bool localized) const override;
        DSPropertyValue ParseText(const std::u16string& text) const override;
        // Default when the bit equals that bit of the bit set's default bits.
        bool IsDefaultValue(CDSObject& object) const override;
        int32_t GetBit() const { return bit_; }

    private:
        const CBitsetProperty& owner_;
        int32_t bit_;
    };

    DSPropertyKind GetKind() const override { return DSPropertyKind::Bitset; }
    // "[" + the names of the set bits joined by "," + "]" (display texts when localized).
    std::u16string GetValueText(const DSPropertyValue& v, bool localized) const override;
    // The bits named in a text: brackets around it optional, names separated by ',', ';', the
    // full-width comma or spaces, each a display text or an English name in any letter case;
    // empty (or brackets alone) is 0. 26568 with the text for a name not in the bit table.
    DSPropertyValue ParseText(const std::u16string& text) const override;
    // One part per entry of the bit table: a boolean, whether its bit is set.
    int32_t GetPartCount() const override;
    DSPropertyValue GetPart(const DSPropertyValue& whole, int32_t part) const override;
    void SetPart(DSPropertyValue& whole, int32_t part, const DSPropertyValue& value) const override;
    std::u16string GetPartName(int32_t part, bool localized) const override;
    std::u16string GetPartText(const DSPropertyValue& partValue, bool localized) const override;
    DSPropertyValue ParsePartText(const std::u16string& text) const override;
    // Reads the object's bits and sets or clears only the edited parts' bits.
    void ApplyToObject(CDSObject& object, const DSPropertyHold& hold) const override;
    // Default when the whole value equals the default bits (unless a predicate is set).
    bool IsDefaultValue(CDSObject& object) const override;
    const EnumTable* GetBits() const { return bits_; }
    int32_t GetDefaultBits() const { return defaultBits_; }
    // `bits` with the changed children's bits set or cleared: each change is {child index in
    // the bit table, new state}.
    static int32_t ApplyChildBits(int32_t bits, const CBitsetProperty& property,
                                  const std::vector<std::pair<int32_t, bool>>& changes);

    // Set-up by a builder: the bit table and default bits (the children are made by
    // DSPropertyBuilder::AddBitset).
    void SetBits(const EnumTable* bits, int32_t defaultBits) {
        bits_ = bits;
        defaultBits_ = defaultBits;
    }

private:
    const EnumTable* bits_ = nullptr;
    int32_t defaultBits_ = 0;
};

// Two numbers shown as one row with two children (a size, a point).
class CFloatPairProperty : public CTypedProperty<DSDoublePair> {
public:
    DSPropertyKind GetKind() const override { return DSPropertyKind::FloatPair; }
    // Both numbers with two decimals, joined by ",".
    std::u16string GetValueText(const DSPropertyValue& v, bool) const override;
    // Two numbers separated by the first ","; a text without one is refused with 26569 naming
    // it, a half that is not wholly a number with 26567 naming the half.
    DSPropertyValue ParseText(const std::u16string& text) const override;
    // Two parts, the halves, named by the child names; shown as floats are.
    int32_t GetPartCount() const override { return 2; }
    DSPropertyValue GetPart(const DSPropertyValue& whole, int32_t part) const override;
    void SetPart(DSPropertyValue& whole, int32_t part, const DSPropertyValue& value) const override;
    std::u16string GetPartName(int32_t part, bool localized) const override;
    std::u16string GetPartText(const DSPropertyValue& partValue, bool localized) const override;
    DSPropertyValue ParsePartText(const std::u16string& text) const override;
    // Reads the object's pair and replaces only the edited halves.
    void ApplyToObject(CDSObject& object, const DSPropertyHold& hold) const override;
    void SetChildNames(const char16_t* first, int32_t firstId, const char16_t* second,
                       int32_t secondId);
    const std::u16string& GetChildName(int32_t which) const { return childNames_[which & 1]; }
    int32_t GetChildNameId(int32_t which) const { return childIds_[which & 1]; }

private:
    std::u16string childNames_[2];
    int32_t childIds_[2] = {0, 0};
};

// ---- Number texts ----

// Reads a text that is wholly one finite decimal number (blanks around allowed, C-locale point,
// an exponent allowed); throws CvxException 26567 with the text otherwise ("abc", "12abc", "nan",
// "inf", "1e999", an empty text).
double ParseNumberText(const std::u16string& text);
// Reads a text that is wholly one 32-bit integer (blanks around allowed); 26567 otherwise.
int32_t ParseIntegerText(const std::u16string& text);

// ---- The global list ----

// The order of the builders, which is the order of the global list: each design class has its
// slot, which the Part that builds the class fills.
enum class DSBuilderSlot : int32_t {
    Object,
    Section,
    Cell,
    Report,
    Parameter,
    ReportSection,
    PageHeader,
    PageFooter,
    ReportHeader,
    ReportFooter,
    DetailGrid,
    Column,
    ColumnSection,
    ColumnContent,
    ColumnTitle,
    GroupSection,
    ColumnContentCell,
    ColumnTitleCell,
    Group,
    GroupHeader,
    GroupFooter,
    Control,
    TextBox,
    StaticBox,
    MemoBox,
    FieldBox,
    SummaryBox,
    SystemVarBox,
    Barcode,
    PictureBox,
    Chart,
    FreeGrid,
    SubReport,
    ShapeBox,
    Line,
    CharGridBox,
    Recordset,
    Field,
    CrossTab,
    ChartAxis,
    ChartSeries,
    FreeGridColumn,
    FreeGridRow,
    FreeGridCell,
    Count
};
// "Object", "Section", ...
const char* GetBuilderSlotName(DSBuilderSlot slot);

// A list of descriptors, owning them; an entry's position is its global index.
class CDesignPropertyList : public marvane::CmvNonCopyable {
public:
    CDesignPropertyList();
    ~CDesignPropertyList();
    size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    const CPropertyBase& at(size_t index) const { return *items_[index]; }
    // The index the next descriptor gets.
    int32_t NextIndex() const { return static_cast<int32_t>(items_.size()); }
    // Appends and owns the descriptor; its index.
    int32_t Append(std::unique_ptr<CPropertyBase> property);
    // The slot whose builder appended the descriptor at `index` (Count when none did).
    DSBuilderSlot SlotOf(size_t index) const;
    void BeginSlot(DSBuilderSlot slot);
    // Deletes every descriptor.
    void Clear();

private:
    std::vector<std::unique_ptr<CPropertyBase>> items_;
    std::vector<std::pair<DSBuilderSlot, size_t>> slots_;  // {slot, first index}
};

// The builder steps for one property, appending to a list: the caller makes the descriptor
// and sets its names, accessors, predicates and class; Add puts it into its group (with its
// coming index and the group's refresh flags) and appends it.
class DSPropertyBuilder {
public:
    explicit DSPropertyBuilder(CDesignPropertyList& list) : list_(list) {}
    CDesignPropertyList& GetList() const { return list_; }

    template <class P>
    P& Add(std::unique_ptr<P> property, CPropertyBase* group = nullptr) {
        P& p = *property;
        if (group) group->AddChild(p, list_.NextIndex());
        list_.Append(std::move(property));
        return p;
    }
    // A descriptor of kind P with its names, class, category and refresh flags set.
    template <class P>
    std::unique_ptr<P> Make(const char16_t* englishName, int32_t displayNameId,
                            int32_t descriptionId, DSClassId classId, int32_t category,
                            int32_t refreshFlags) {
        auto p = std::make_unique<P>();
        p->SetNames(englishName, displayNameId, descriptionId);
        p->SetClassAndCategory(classId, category, refreshFlags);
        return p;
    }
    // A bit set with one child per entry of its bit table, the children after it in the list.
    CBitsetProperty& AddBitset(std::unique_ptr<CBitsetProperty> property,
                               CPropertyBase* group = nullptr);

private:
    CDesignPropertyList& list_;
};

// The process-wide list.
const CDesignPropertyList& GetDesignPropertyList();
// Runs every builder once, in slot order, into the process-wide list; does nothing when the
// list is not empty. Safe to call from several threads: one builds, the others wait for it.
void BuildDesignPropertyTables();
// Deletes every descriptor of the process-wide list (module shutdown).
void FreeDesignPropertyTables();
// Runs the builders into another list (what BuildDesignPropertyTables does to the global one).
void BuildDesignPropertyList(CDesignPropertyList& list);

// ---- Builders and shared accessors ----

// The common object properties, class id 0: "Lock" and "Tag".
void AddObjectProperties(DSPropertyBuilder& builder);
// PenWidth, PenColor and PenStyle of the object's main pen (GetPen) or second pen
// (GetSecondPen), children of `group`, Appearance, refresh 1; PenWidth relays out after undo.
void AddPenProperties(DSPropertyBuilder& builder, DSClassId classId, CPropertyBase& group);
void AddSecondPenProperties(DSPropertyBuilder& builder, DSClassId classId, CPropertyBase& group);
// The three descriptors of a pen as they were added.
struct DSPenProperties {
    CPropertyBase* width = nullptr;
    CPropertyBase* color = nullptr;
    CPropertyBase* style = nullptr;
};
// The children of a Border group (GetBorder): Styles (default bits `defaultStyles`), Pen with its
// three, InnerIndent, InnerStyles, InnerPen with its three, Shadow, ShadowWidth and ShadowColor,
// Appearance; the pens' widths relay out, and with `relayoutEach` every child but the colours.
void AddBorderProperties(DSPropertyBuilder& builder, DSClassId classId, CPropertyBase& border,
                         int32_t defaultStyles, bool relayoutEach);

void GetLockValue(CDSObject& object, int32_t& value);
// Follow-up: the whole layout repaints.
void SetLockValue(const CPropertyBase& property, CDSObject& object, const int32_t& value);
void GetTagValue(CDSObject& object, std::u16string& value);
void SetTagValue(const CPropertyBase& property, CDSObject& object, const std::u16string& value);
void GetNameValue(CDSObject& object, std::u16string& value);
// Trims blanks (U+0020); an unchanged name does nothing; empty: 26570; another object's name
// (other than in letter case alone): 26560 with the name; then the step and Rename.
void SetNameValue(const CPropertyBase& property, CDSObject& object, const std::u16string& value);

void GetPenWidthValue(CDSObject& object, double& value);
// 0 <= width <= 20, else 24214.
void SetPenWidthValue(const CPropertyBase& property, CDSObject& object, const double& value);
void GetPenColorValue(CDSObject& object, uint32_t& value);
void SetPenColorValue(const CPropertyBase& property, CDSObject& object, const uint32_t& value);
void GetPenStyleValue(CDSObject& object, int32_t& value);
void SetPenStyleValue(const CPropertyBase& property, CDSObject& object, const int32_t& value);
void GetSecondPenWidthValue(CDSObject& object, double& value);
void SetSecondPenWidthValue(const CPropertyBase& property, CDSObject& object, const double& value);
void GetSecondPenColorValue(CDSObject& object, uint32_t& value);
void SetSecondPenColorValue(const CPropertyBase& property, CDSObject& object,
                            const uint32_t& value);
void GetSecondPenStyleValue(CDSObject& object, int32_t& value);
void SetSecondPenStyleValue(const CPropertyBase& property, CDSObject& object, const int32_t& value);

// The border accessors (GetBorder); every setter's follow-up is OnBorderChanged, and the pen
// width setters refuse widths outside 0..20 with 24214.
void GetBorderStylesValue(CDSObject& object, int32_t& value);
void SetBorderStylesValue(const CPropertyBase& property, CDSObject& object, const int32_t& value);
void GetBorderInnerStylesValue(CDSObject& object, int32_t& value);
void SetBorderInnerStylesValue(const CPropertyBase& property, CDSObject& object,
                               const int32_t& value);
void GetBorderShadowValue(CDSObject& object, bool& value);
void SetBorderShadowValue(const CPropertyBase& property, CDSObject& object, const bool& value);
void GetBorderShadowColorValue(CDSObject& object, uint32_t& value);
void SetBorderShadowColorValue(const CPropertyBase& property, CDSObject& object,
                               const uint32_t& value);
void GetBorderShadowWidthValue(CDSObject& object, int32_t& value);
void SetBorderShadowWidthValue(const CPropertyBase& property, CDSObject& object,
                               const int32_t& value);
void GetBorderInnerIndentValue(CDSObject& object, int32_t& value);
void SetBorderInnerIndentValue(const CPropertyBase& property, CDSObject& object,
                               const int32_t& value);
void GetBorderPenWidthValue(CDSObject& object, double& value);
void SetBorderPenWidthValue(const CPropertyBase& property, CDSObject& object, const double& value);
void GetBorderPenColorValue(CDSObject& object, uint32_t& value);
void SetBorderPenColorValue(const CPropertyBase& property, CDSObject& object,
                            const uint32_t& value);
void GetBorderPenStyleValue(CDSObject& object, int32_t& value);
void SetBorderPenStyleValue(const CPropertyBase& property, CDSObject& object, const int32_t& value);
void GetBorderInnerPenWidthValue(CDSObject& object, double& value);
void SetBorderInnerPenWidthValue(const CPropertyBase& property, CDSObject& object,
                                 const double& value);
void GetBorderInnerPenColorValue(CDSObject& object, uint32_t& value);
void SetBorderInnerPenColorValue(const CPropertyBase& property, CDSObject& object,
                                 const uint32_t& value);
void GetBorderInnerPenStyleValue(CDSObject& object, int32_t& value);
void SetBorderInnerPenStyleValue(const CPropertyBase& property, CDSObject& object,
                                 const int32_t& value);

// ---- The setter contract for one member, and accessors of plain members ----

// No check of a value, no follow-up after storing it.
inline constexpr auto kNoCheck = [](const auto&) {};
inline constexpr auto kNoFollowUp = [](CDSObject&) {};

// The object's property undo step (CDSObject::RecordPropertyUndo).
void RecordPropertyStep(const CPropertyBase& property, CDSObject& object);

// Unchanged (or no member): nothing; else `check` (which throws to refuse), the property undo
// step, the new value, then `after`.
template <class T, class Check, class After>
void ChangePropertyMember(const CPropertyBase& property, CDSObject& object, T* member,
                          const T& value, Check check, After after) {
    if (!member || *member == value) return;
    check(value);
    RecordPropertyStep(property, object);
    *member = value;
    after(object);
}

template <auto Member>
struct DSMemberTraits;
template <class O, class T, T O::*M>
struct DSMemberTraits<M> {
    using Object = O;
    using Value = T;
};

// A getter and a setter of a plain member of a design class (the setter stores without a check
// or follow-up); the property's class id makes sure the objects are of the class.
template <auto Member>
void GetMemberValue(CDSObject& object, typename DSMemberTraits<Member>::Value& value) {
    value = static_cast<typename DSMemberTraits<Member>::Object&>(object).*Member;
}
template <auto Member>
void SetMemberValue(const CPropertyBase& property, CDSObject& object,
                    const typename DSMemberTraits<Member>::Value& value) {
    ChangePropertyMember(property, object,
                         &(static_cast<typename DSMemberTraits<Member>::Object&>(object).*Member),
                         value, kNoCheck, kNoFollowUp);
}

// Whether the object's member holds the value (a default predicate).
template <auto Member, auto Standard>
bool IsMemberValue(CDSObject& object) {
    return static_cast<typename DSMemberTraits<Member>::Object&>(object).*Member == Standard;
}

// Refuses (24214) a value that is not in the table.
void CheckEnumValue(const EnumTable* table, int32_t value);

// The setter of an enumeration member: a value outside the table is refused (24214).
template <auto Member, const EnumTable* Table>
void SetEnumMemberValue(const CPropertyBase& property, CDSObject& object, const int32_t& value) {
    ChangePropertyMember(
        property, object, &(static_cast<typename DSMemberTraits<Member>::Object&>(object).*Member),
        value, [](int32_t v) { CheckEnumValue(Table, v); }, kNoFollowUp);
}

// Builder steps the design classes share: a boolean with its default predicate, an enumeration
// over a table, and a script edited in the event script dialog (titled with its display name).
CBooleanProperty& AddBooleanProperty(DSPropertyBuilder& builder, const char16_t* englishName,
                                     int32_t displayNameId, int32_t descriptionId,
                                     DSClassId classId, int32_t category, int32_t refreshFlags,
                                     CTypedProperty<bool>::Getter getter,
                                     CTypedProperty<bool>::Setter setter,
                                     DSDefaultPredicate isDefault, CPropertyBase* group = nullptr);
CEnumProperty& AddEnumProperty(DSPropertyBuilder& builder, const char16_t* englishName,
                               int32_t displayNameId, int32_t descriptionId, DSClassId classId,
                               int32_t category, int32_t refreshFlags, const EnumTable* items,
                               CTypedProperty<int32_t>::Getter getter,
                               CTypedProperty<int32_t>::Setter setter, DSDefaultPredicate isDefault,
                               CPropertyBase* group = nullptr);
CCommandStringProperty& AddScriptProperty(DSPropertyBuilder& builder, const char16_t* englishName,
                                          int32_t displayNameId, int32_t descriptionId,
                                          DSClassId classId,
                                          CTypedProperty<std::u16string>::Getter getter,
                                          CTypedProperty<std::u16string>::Setter setter,
                                          DSStatePredicate state = nullptr);

// ---- Dialogs ----

// The host's dialog service for the first inspected object; without one the property's dialog
// is logged as unavailable and null comes back.
IDesignDialogs* GetPropertyDialogs(const CPropertyBase& property, const DSObjectList& objects);
// The Tag property's dialog: the host's text dialog on the first object's Tag. Without a
// dialog service it answers not accepted and logs that the dialog is unavailable.
DSDialogResult ShowTextLoadDialog(const CPropertyBase& property, const DSObjectList& objects);
// The same with the memo text dialog, and with the event script editor titled with the
// property's display name.
DSDialogResult ShowMemoTextDialog(const CPropertyBase& property, const DSObjectList& objects);
DSDialogResult ShowEventScriptDialog(const CPropertyBase& property, const DSObjectList& objects);
// The host's picture file dialog: the chosen path.
DSDialogResult ShowPictureFileDialog(const CPropertyBase& property, const DSObjectList& objects);

}  // namespace vexil
