// Property-name maps: every class of the object model that is written into a template owns one
// process-wide table that maps the template key of each simple property to an entry telling how
// the value text is converted and where it goes (a field of the object or a setter of the class).
// Tables chain to the table of the base class. The tables are filled once by
// InitTemplatePropertyTables and only read afterwards, by any thread, without a lock.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

namespace marvane {
class CmvMemory;
}

namespace vexil {

struct EnumTable;
class CvxPropertyDecoderDocBase;

// How the value text of a key is converted and applied.
enum VXPropertyKind : int32_t {
    kPropText = 0,     // the value text as delivered -> text field
    kPropScript = 1,   // the decoder's multi-line text reading -> text field
    kPropInteger = 2,  // StrToInt -> int32_t field
    kPropNumber = 3,   // StrToDouble -> double field
    kPropBoolean = 4,  // the decoder's boolean reading -> bool field
    kPropColor = 5,    // colour text -> uint32_t field
    kPropEnum = 6,     // name in the entry's enumeration table -> int32_t field (listed names only)
    kPropBitSet = 7,   // bracketed set of names -> int32_t field (when every name is listed)
    kPropTextSetter = 8,
    kPropScriptSetter = 9,
    kPropIntegerSetter = 10,
    kPropNumberSetter = 11,
    kPropBooleanSetter = 12,
    kPropColorSetter = 13,
    kPropEnumSetter = 14,
    kPropBitSetSetter = 15,
    kPropBinarySetter = 16,  // Base64 value -> setter(object, memory block)
    kPropIgnored = 17,       // accepted silently (retired keys)
};
constexpr int kPropertyKindCount = 18;

// The values a number property can mean. A value read from a template outside [low, high] is
// clamped to the nearer bound, or, for a property whose values form a fixed list, refused: the
// property keeps its value and the load reports the item as unparsable. A number that is not
// finite is always refused.
struct VXValueRange {
    double low = -std::numeric_limits<double>::max();
    double high = std::numeric_limits<double>::max();
    bool listed = false;
};
constexpr VXValueRange ClampedTo(double low, double high) {
    return VXValueRange{low, high, false};
}
constexpr VXValueRange ListedIn(double low, double high) {
    return VXValueRange{low, high, true};
}
// Lengths in report units and sizes in drawing units: far beyond any page, yet small enough that
// a length turned into drawing coordinates (1/256 of a drawing unit) never leaves 32 bits.
inline constexpr double kMaxTemplateLength = 10000;
// Counts of parts of a page (grid lines per unit, page divisions, columns, levels).
inline constexpr double kMaxTemplateCount = 100;
// Indexes of list items (groups, ranks, images).
inline constexpr double kMaxTemplateIndex = 1000000;
// The ranges most properties share.
inline constexpr VXValueRange kTemplateSize = ClampedTo(0, kMaxTemplateLength);
inline constexpr VXValueRange kTemplatePosition =
    ClampedTo(-kMaxTemplateLength, kMaxTemplateLength);
inline constexpr VXValueRange kTemplateCount = ClampedTo(1, kMaxTemplateCount);
inline constexpr VXValueRange kTemplateIndex = ClampedTo(0, kMaxTemplateIndex);

struct VXPropertyEntry {
    int32_t kind = kPropIgnored;
    // Kinds 0..7: the address of the target field inside the object. The field's type follows
    // the kind: std::u16string (0, 1), int32_t (2, 6, 7), double (3), bool (4), uint32_t (5).
    void* (*field)(void* object) = nullptr;
    // Kinds 8..16: the setter, called with the object and a pointer to the converted value:
    // const std::u16string* (8, 9), const int32_t* (10, 14, 15), const double* (11),
    // const bool* (12), const uint32_t* (13), marvane::CmvMemory* (16).
    void (*setter)(void* object, const void* value) = nullptr;
    // Kinds 6, 7, 14, 15: the enumeration name table.
    const EnumTable* enumTable = nullptr;
    // Kinds 2, 3, 10, 11: the values the property can mean.
    VXValueRange range;
};

struct VXPropertyTable {
    // Keys are literals of the program, matched exactly and case-sensitively; each key once, in
    // ordinal order of the UTF-16 units.
    std::vector<std::pair<std::u16string_view, VXPropertyEntry>> entries;
    // The table of the base class; null for a root table.
    const VXPropertyTable* parent = nullptr;
    // Turns a pointer to an object of this table's class into a pointer for the parent table.
    void* (*toParent)(void* object) = nullptr;
    // The class whose objects this table describes.
    const std::type_info* objectType = nullptr;

    // The entry of a key, made empty: a new one in its place, or the key's entry cleared
    // (builders only).
    VXPropertyEntry& Add(const char16_t* key);
    // The entry of a key in this table alone, or null.
    const VXPropertyEntry* Find(std::u16string_view key) const;
};

// The one property table of class C (filled by the class's builder).
template <class C>
VXPropertyTable& PropertyTableOf() {
    static VXPropertyTable table;
    return table;
}

// The first entry of `key` along the chain that starts at `table`; `object` (of the class of
// `table`) is converted for the table that holds the entry. Null when no table holds the key.
const VXPropertyEntry* FindPropertyEntry(const VXPropertyTable& table, std::u16string_view key,
                                         void*& object);

// Value handlers: one per kind, operations of the decoder that read the current value and
// apply it to the object through the entry.
using VXValueHandler = void (*)(CvxPropertyDecoderDocBase& decoder, const VXPropertyEntry& entry,
                                void* object);
// The handler of a kind; null before registration or for a kind out of range.
VXValueHandler GetValueHandler(int32_t kind);

// The one-time registration of every table and of the value handlers; a second call does
// nothing. Called from InitEngineTables.
void InitTemplatePropertyTables();
// Whether the registration has run.
bool TemplatePropertyTablesReady();

// Fills the table of class C. Keys are literals; a later addition of an existing key overwrites
// it.
template <class C>
class VXPropertyTableBuilder {
public:
    explicit VXPropertyTableBuilder(VXPropertyTable& table) : table_(table) {
        table_.objectType = &typeid(C);
        table_.parent = nullptr;
        table_.toParent = nullptr;
    }

    template <class B>
    VXPropertyTableBuilder& Parent(const VXPropertyTable& baseTable) {
        static_assert(std::is_base_of_v<B, C>, "the parent table must belong to a base class");
        table_.parent = &baseTable;
        table_.toParent = [](void* p) -> void* { return static_cast<B*>(static_cast<C*>(p)); };
        return *this;
    }

    // Fields (kinds 0..7).
    template <auto M>
    VXPropertyTableBuilder& Text(const char16_t* key) {
        return AddField<M, std::u16string>(key, kPropText, nullptr);
    }
    template <auto M>
    VXPropertyTableBuilder& Script(const char16_t* key) {
        return AddField<M, std::u16string>(key, kPropScript, nullptr);
    }
    template <auto M>
    VXPropertyTableBuilder& Integer(const char16_t* key, VXValueRange range = {}) {
        return AddField<M, int32_t>(key, kPropInteger, nullptr).Range(range);
    }
    template <auto M>
    VXPropertyTableBuilder& Number(const char16_t* key, VXValueRange range = {}) {
        return AddField<M, double>(key, kPropNumber, nullptr).Range(range);
    }
    template <auto M>
    VXPropertyTableBuilder& Boolean(const char16_t* key) {
        return AddField<M, bool>(key, kPropBoolean, nullptr);
    }
    template <auto M>
    VXPropertyTableBuilder& Color(const char16_t* key) {
        return AddField<M, uint32_t>(key, kPropColor, nullptr);
    }
    template <auto M>
    VXPropertyTableBuilder& Enum(const char16_t* key, const EnumTable& names) {
        return AddField<M, int32_t>(key, kPropEnum, &names);
    }
    template <auto M>
    VXPropertyTableBuilder& BitSet(const char16_t* key, const EnumTable& names) {
        return AddField<M, int32_t>(key, kPropBitSet, &names);
    }

    // Setters (kinds 8..16): member functions of C taking the converted value.
    template <void (C::*S)(const std::u16string&)>
    VXPropertyTableBuilder& TextSetter(const char16_t* key) {
        return AddSetter<S, std::u16string>(key, kPropTextSetter, nullptr);
    }
    template <void (C::*S)(const std::u16string&)>
    VXPropertyTableBuilder& ScriptSetter(const char16_t* key) {
        return AddSetter<S, std::u16string>(key, kPropScriptSetter, nullptr);
    }
    template <void (C::*S)(int32_t)>
    VXPropertyTableBuilder& IntegerSetter(const char16_t* key, VXValueRange range = {}) {
        return AddSetter<S, int32_t>(key, kPropIntegerSetter, nullptr).Range(range);
    }
    template <void (C::*S)(double)>
    VXPropertyTableBuilder& NumberSetter(const char16_t* key, VXValueRange range = {}) {
        return AddSetter<S, double>(key, kPropNumberSetter, nullptr).Range(range);
    }
    template <void (C::*S)(bool)>
    VXPropertyTableBuilder& BooleanSetter(const char16_t* key) {
        return AddSetter<S, bool>(key, kPropBooleanSetter, nullptr);
    }
    template <void (C::*S)(uint32_t)>
    VXPropertyTableBuilder& ColorSetter(const char16_t* key) {
        return AddSetter<S, uint32_t>(key, kPropColorSetter, nullptr);
    }
    template <void (C::*S)(int32_t)>
    VXPropertyTableBuilder& EnumSetter(const char16_t* key, const EnumTable& names) {
        return AddSetter<S, int32_t>(key, kPropEnumSetter, &names);
    }
    template <void (C::*S)(int32_t)>
    VXPropertyTableBuilder& BitSetSetter(const char16_t* key, const EnumTable& names) {
        return AddSetter<S, int32_t>(key, kPropBitSetSetter, &names);
    }
    template <void (C::*S)(marvane::CmvMemory&)>
    VXPropertyTableBuilder& BinarySetter(const char16_t* key) {
        VXPropertyEntry& e = *(last_ = &table_.Add(key));
        e.kind = kPropBinarySetter;
        e.setter = [](void* o, const void* v) {
            (static_cast<C*>(o)->*S)(*static_cast<marvane::CmvMemory*>(const_cast<void*>(v)));
        };
        return *this;
    }

    VXPropertyTableBuilder& Ignored(const char16_t* key) {
        VXPropertyEntry& e = *(last_ = &table_.Add(key));
        e.kind = kPropIgnored;
        return *this;
    }

private:
    // The range of the entry added last.
    VXPropertyTableBuilder& Range(VXValueRange range) {
        last_->range = range;
        return *this;
    }

    template <auto M, class T>
    VXPropertyTableBuilder& AddField(const char16_t* key, int32_t kind, const EnumTable* names) {
        static_assert(std::is_member_object_pointer_v<decltype(M)>);
        static_assert(std::is_same_v<std::remove_cvref_t<decltype(std::declval<C&>().*M)>, T>,
                      "the field type does not fit the property kind");
        VXPropertyEntry& e = *(last_ = &table_.Add(key));
        e.kind = kind;
        e.enumTable = names;
        e.field = [](void* o) -> void* { return &(static_cast<C*>(o)->*M); };
        return *this;
    }

    template <auto S, class T>
    VXPropertyTableBuilder& AddSetter(const char16_t* key, int32_t kind, const EnumTable* names) {
        VXPropertyEntry& e = *(last_ = &table_.Add(key));
        e.kind = kind;
        e.enumTable = names;
        e.setter = [](void* o, const void* v) {
            (static_cast<C*>(o)->*S)(*static_cast<const T*>(v));
        };
        return *this;
    }

    VXPropertyTable& table_;
    VXPropertyEntry* last_ = nullptr;  // the entry added last
};

}  // namespace vexil
