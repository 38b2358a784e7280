/*
 * Describes the editable properties of the design objects and moves their values between the
 * objects, their texts and the host's dialogs. BuildDesignPropertyTables runs the slot builders in
 * slot order, and they append descriptors to one global list that stays empty until then and is
 * emptied by FreeDesignPropertyTables. For an edit, LoadFromObjects fills a hold from the selected
 * objects, ParseText or a dialog supplies the new value, and ApplyToObjects writes it back inside
 * one undo macro. The accessors near the end do the reading and writing of single members, with
 * value checks and follow-ups. A refusal travels as a CvxException carrying a language text
 * number.
 */
#include "designer/model/properties.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <mutex>
#include <optional>

#include "core/exceptions.h"
#include "core/fonts.h"
#include "core/lang.h"
#include "core/log.h"
#include "core/numerals.h"
#include "core/strings.h"
#include "designer/model/barcode.h"
#include "designer/model/cellbase.h"
#include "designer/model/chart.h"
#include "designer/model/crosstab.h"
#include "designer/model/detailgrid.h"
#include "designer/model/freegrid.h"
#include "designer/model/graphicboxes.h"
#include "designer/model/object.h"
#include "designer/model/parameters.h"
#include "designer/model/recordset.h"
#include "designer/model/report.h"
#include "designer/model/sections.h"
#include "designer/model/textboxes.h"
#include "designer/model/undo.h"
#include "engine/model/controls/picture.h"
#include "engine/model/values/colornames.h"
#include "engine/model/values/enumnames.h"
#include "engine/model/values/enums.h"
#include "engine/model/values/enumtables.h"

namespace vexil {

namespace propd {

constexpr int kTextInvalidValue = 24214;
constexpr int kTextNameUsed = 26560;
constexpr int kTextNotNumber = 26567;
constexpr int kTextNotBitSet = 26568;
constexpr int kTextNotNumberPair = 26569;
constexpr int kTextBitmap = 27017;
constexpr int kTextIcon = 27019;
constexpr int kTextUnknownPicture = 27021;
// The first of four consecutive language texts: CFontProperty::GetValueText adds 0 to 3 to it for
// bold, italic, strike-out and underline, so 25203 is the strike-out word.
constexpr int kTextBold = 25201;
constexpr int kTextNameEmpty = 26570;
// The multi-select entry of a relation list's drop-down.
constexpr int kTextMultiSelect = 25207;
// How much of a refused text a message quotes.
constexpr int kQuotedTextLength = 256;

// Indexed by the numeric value of DSPropertyKind in GetPropertyKindName. No size check guards this
// table, so a new kind needs its name inserted at the matching position.
constexpr const char* kKindNames[] = {
    "String",     "CommandString", "ListString",  "ListStringEx", "MultiObjRel", "Enum",
    "Boolean",    "Color",         "Integer",     "Float",        "Font",        "Picture",
    "Collection", "Custom",        "NormalGroup", "Bitset",       "FloatPair",   "BitsetChild",
};

// Indexed by DSBuilderSlot, in the same order as kBuilders below. A slot added to the enumeration
// needs an entry at the same position in both tables.
constexpr const char* kSlotNames[] = {
    "Object",
    "Section",
    "Cell",
    "Report",
    "Parameter",
    "ReportSection",
    "PageHeader",
    "PageFooter",
    "ReportHeader",
    "ReportFooter",
    "DetailGrid",
    "Column",
    "ColumnSection",
    "ColumnContent",
    "ColumnTitle",
    "GroupSection",
    "ColumnContentCell",
    "ColumnTitleCell",
    "Group",
    "GroupHeader",
    "GroupFooter",
    "Control",
    "TextBox",
    "StaticBox",
    "MemoBox",
    "FieldBox",
    "SummaryBox",
    "SystemVarBox",
    "Barcode",
    "PictureBox",
    "Chart",
    "FreeGrid",
    "SubReport",
    "ShapeBox",
    "Line",
    "CharGridBox",
    "Recordset",
    "Field",
    "CrossTab",
    "ChartAxis",
    "ChartSeries",
    "FreeGridColumn",
    "FreeGridRow",
    "FreeGridCell",
};
// Catches a forgotten or surplus name at compile time. Two swapped names keep the count right and
// would pass, so the order has to be checked by eye.
static_assert(sizeof(kSlotNames) / sizeof(kSlotNames[0]) ==
              static_cast<size_t>(DSBuilderSlot::Count));

using BuilderFn = void (*)(DSPropertyBuilder& builder);

// One builder per slot, in slot order; the classes' own Parts fill their slots.
constexpr BuilderFn kBuilders[] = {
    AddObjectProperties,                // Object
    CDSSection::BuildProperties,        // Section
    CDSCellBase::BuildProperties,       // Cell
    CDSReport::BuildProperties,         // Report
    CDSParameter::BuildProperties,      // Parameter
    CDSReportSection::BuildProperties,  // ReportSection
    nullptr,                            // PageHeader
    nullptr,                            // PageFooter
    nullptr,                            // ReportHeader
    CDSReportFooter::BuildProperties,   // ReportFooter
    CDSDetailGrid::BuildProperties,  // DetailGrid
    CDSColumn::BuildProperties,  // Column
    nullptr,                            // ColumnSection
    CDSColumnContent::BuildProperties,  // ColumnContent
    CDSColumnTitle::BuildProperties,  // ColumnTitle
    CDSGroupSection::BuildProperties,  // GroupSection
    CDSColumnContentCell::BuildProperties,  // ColumnContentCell
    CDSColumnTitleCell::BuildProperties,  // ColumnTitleCell
    CDSGroup::BuildProperties,  // Group
    CDSGroupHeader::BuildProperties,  // GroupHeader
    CDSGroupFooter::BuildProperties,  // GroupFooter
    CDSControl::BuildProperties,        // Control
    CDSTextBox::BuildProperties,        // TextBox
    CDSStaticBox::BuildProperties,      // StaticBox
    CDSMemoBox::BuildProperties,        // MemoBox
    CDSFieldBox::BuildProperties,       // FieldBox
    CDSSummaryBox::BuildProperties,     // SummaryBox
    CDSSystemVarBox::BuildProperties,   // SystemVarBox
    CDSBarcode::BuildProperties,        // Barcode
    CDSPictureBox::BuildProperties,     // PictureBox
    CDSChart::BuildProperties,          // Chart
    CDSFreeGrid::BuildProperties,       // FreeGrid
    CDSSubReport::BuildProperties,      // SubReport
    CDSShapeBox::BuildProperties,       // ShapeBox
    CDSLine::BuildProperties,           // Line
    CDSCharGridBox::BuildProperties,    // CharGridBox
    CDSRecordset::BuildProperties,      // Recordset
    CDSField::BuildProperties,          // Field
    CDSCrossTab::BuildProperties,       // CrossTab
    CDSChartAxis::BuildProperties,      // ChartAxis
    CDSChartSeries::BuildProperties,    // ChartSeries
    CDSFreeGridColumn::BuildProperties, // FreeGridColumn
    nullptr,                            // FreeGridRow
    CDSFreeGridCell::BuildProperties,   // FreeGridCell
};
// As with the names, the count is proved here and the order is not. A slot without properties of
// its own still needs its nullptr entry, because BuildDesignPropertyList indexes this table by
// slot number.
static_assert(sizeof(kBuilders) / sizeof(kBuilders[0]) ==
              static_cast<size_t>(DSBuilderSlot::Count));

// Serialises building and freeing of the global list. It is recursive, so a thread that already
// holds it can enter one of those functions again without blocking itself.
std::recursive_mutex& BuildLock() {
    static std::recursive_mutex lock;
    return lock;
}

// A function-local static is constructed at the first call, which makes the list usable whatever
// the order in which other static objects are initialised.
CDesignPropertyList& GlobalList() {
    static CDesignPropertyList list;
    return list;
}

[[noreturn]] void ThrowNotNumber(const std::u16string& text) {
    throw marvane::CvxException(kTextNotNumber, text.c_str(), kQuotedTextLength);
}

[[noreturn]] void ThrowInvalidText(int textId, const std::u16string& text) {
    throw marvane::CvxException(textId, text.c_str(), kQuotedTextLength);
}

// Besides the ASCII comma, semicolon and blank, the full-width comma U+FF0C divides bit names, so
// a list typed with an East Asian input method is read too.
bool IsBitSeparator(char16_t c) {
    return c == u',' || c == u';' || c == u'\uFF0C' || c == u' ';
}

bool IsBlank(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

// The text without blanks around it, narrowed when it is plain ASCII; false otherwise.
bool TrimmedAscii(const std::u16string& text, std::string& out) {
    // The range [b, e) shrinks from both ends. For a text of blanks alone b meets e, and the
    // result is true with an empty `out`, so callers have to deal with an empty text themselves.
    size_t b = 0, e = text.size();
    while (b < e && IsBlank(text[b])) ++b;
    while (e > b && IsBlank(text[e - 1])) --e;
    out.clear();
    for (size_t i = b; i < e; ++i) {
        // Everything up to 0x7E fits a char unchanged, so the cast below loses nothing. Full-width
        // digits or a no-break space end here with false, leaving `out` partly filled.
        if (text[i] > 0x7E) return false;
        out.push_back(static_cast<char>(text[i]));
    }
    return true;
}

// Returns the index of the first non-digit at or after i. When no digit stands at i the result
// equals i, which is how IsDecimalNumber recognises a missing digit group.
size_t SkipDigits(const std::string& s, size_t i) {
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    return i;
}

// Whether the whole text is a decimal number: [sign] digits [. digits] [e [sign] digits], with
// digits on at least one side of the point.
bool IsDecimalNumber(const std::string& s) {
    // Traced with "-1.5e3": the sign moves i to 1, the whole digits end at 2, the fraction runs
    // from 3 to 4, the exponent digits from 5 to 6, and 6 is the length, so the text is accepted.
    size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    size_t intEnd = SkipDigits(s, i);
    bool digits = intEnd > i;
    i = intEnd;
    if (i < s.size() && s[i] == '.') {
        size_t fracEnd = SkipDigits(s, i + 1);
        // One side of the point is enough: "5." and ".5" both pass, while "." alone has no digits
        // on either side and is refused.
        digits = digits || fracEnd > i + 1;
        i = fracEnd;
    }
    if (!digits) return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        size_t expEnd = SkipDigits(s, i);
        // An exponent letter needs digits behind it, so "1e" and "1e+" are no numbers.
        if (expEnd == i) return false;
        i = expEnd;
    }
    // Anything left over refuses the text, for instance the second point of "1.2.3" or a blank
    // between digits.
    return i == s.size();
}

bool ParseDouble(const std::string& s, double& value) {
    // The form is checked first because from_chars also understands words such as "inf" and "nan",
    // which must not become property values.
    if (!IsDecimalNumber(s)) return false;
    const char* begin = s.data();
    if (*begin == '+') ++begin;  // from_chars takes no plus sign
    auto [end, error] = std::from_chars(begin, s.data() + s.size(), value);
    // A number too large for a double, such as "1e999", has the right form but makes from_chars
    // report an error, so it is refused too.
    return error == std::errc() && end == s.data() + s.size() && std::isfinite(value);
}

std::u16string JoinTexts(const std::vector<std::u16string>& parts, char16_t separator) {
    std::u16string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) out += separator;
        out += parts[i];
    }
    return out;
}

// The item texts of a table in table order: display texts or template names.
std::u16string ItemText(const EnumItem& item, bool localized) {
    // The display text depends on the language in use; the template name does not. Both can be
    // parsed again by CEnumProperty and CBitsetProperty.
    return localized ? item.GetDisplayText() : std::u16string(item.name);
}

bool InTable(const EnumTable& table, int32_t value) {
    for (const EnumItem& item : table)
        if (item.value == value) return true;
    return false;
}

void CheckPenWidth(double width) {
    // Written as a negated range test so that a NaN, for which each comparison is false, is
    // refused along with widths below 0 or above 20.
    if (!(width >= 0 && width <= 20)) throw marvane::CvxException(kTextInvalidValue);
}

void CheckPenStyle(int32_t style) {
    if (!InTable(kVXPenStyleNames, style)) throw marvane::CvxException(kTextInvalidValue);
}

void CheckSides(int32_t sides) {
    // The sides are a set of four bits, so 0 (no side) to 15 (all four) are the possible
    // combinations.
    if (sides < 0 || sides > 15) throw marvane::CvxException(kTextInvalidValue);
}

// Common path of the member setters below: `check` may throw to refuse the new value, and `after`
// receives the object for the work that follows a change. `field` is null when the object lacks
// the pen or border concerned, and is passed on as it is.
template <class T, class Check, class After>
void ChangeField(const CPropertyBase& property, CDSObject& object, T* field, const T& value,
                 Check check, After after) {
    ChangePropertyMember(property, object, field, value, check, after);
}

constexpr auto NoCheck = kNoCheck;
constexpr auto NoFollowUp = kNoFollowUp;
void BorderFollowUp(CDSObject& object) {
    object.OnBorderChanged();
}

// Null for an object without a border. The getters then leave the caller's value alone, and the
// setters hand a null member on to ChangeField.
DSPen* BorderPen(CDSObject& object) {
    DSBorder* border = object.GetBorder();
    return border ? &border->pen : nullptr;
}

DSPen* BorderInnerPen(CDSObject& object) {
    DSBorder* border = object.GetBorder();
    return border ? &border->innerPen : nullptr;
}

// Turns a possibly null border and a pointer to member into a pointer to the field, so the setters
// need no null test of their own before calling ChangeField.
template <class M>
M* Member(DSBorder* border, M DSBorder::*member) {
    return border ? &(border->*member) : nullptr;
}

template <class M>
auto* PenMember(DSPen* pen, M DSPen::*member) {
    return pen ? &(pen->*member) : nullptr;
}

std::u16string BooleanText(bool value, bool localized) {
    if (localized) return value ? marvane::GetDefaultTrueText() : marvane::GetDefaultFalseText();
    return value ? u"true" : u"false";
}

// The words "true" and "false" are accepted in any ASCII case whatever the language, whereas the
// language's own words must match exactly. Any other text, the empty one included, is refused with
// 24214.
bool ParseBooleanText(const std::u16string& text) {
    if (marvane::EqualAsciiNoCase(text, u"true") || text == marvane::GetDefaultTrueText())
        return true;
    if (marvane::EqualAsciiNoCase(text, u"false") || text == marvane::GetDefaultFalseText())
        return false;
    throw marvane::CvxException(kTextInvalidValue);
}

// Makes the width, colour and style descriptors of one pen under `group`. Ordinary pens, second
// pens and both border pens share this shape and differ in their accessors and default predicates.
DSPenProperties AddPenTriple(DSPropertyBuilder& builder, DSClassId classId, CPropertyBase& group,
                             CFloatProperty::Getter widthGet, CFloatProperty::Setter widthSet,
                             CColorProperty::Getter colorGet, CColorProperty::Setter colorSet,
                             CEnumProperty::Getter styleGet, CEnumProperty::Setter styleSet,
                             DSDefaultPredicate widthDefault, DSDefaultPredicate colorDefault,
                             DSDefaultPredicate styleDefault) {
    DSPenProperties made;
    auto width = builder.Make<CFloatProperty>(u"PenWidth", 22112, 24063, classId,
                                              kCategoryAppearance, kRefreshRedraw);
    width->SetAccessors(widthGet, widthSet);
    width->SetDefaultPredicate(widthDefault);
    // The pointers returned stay usable while the list grows, because the list holds each
    // descriptor through its own unique_ptr and moving those does not move the descriptors.
    made.width = &builder.Add(std::move(width), &group);
    // Of the three, the width is given the relayout option here, which makes ApplyToObjects call
    // Relayout on each object written. A caller that needs it for the style adds it through the
    // returned struct.
    made.width->AddOptions(kOptionRelayout);

    auto color = builder.Make<CColorProperty>(u"PenColor", 22113, 24064, classId,
                                              kCategoryAppearance, kRefreshRedraw);
    color->SetAccessors(colorGet, colorSet);
    color->SetDefaultPredicate(colorDefault);
    made.color = &builder.Add(std::move(color), &group);

    auto style = builder.Make<CEnumProperty>(u"PenStyle", 22114, 24065, classId,
                                             kCategoryAppearance, kRefreshRedraw);
    style->SetAccessors(styleGet, styleSet);
    style->SetItems(&kVXPenStyleNames);
    style->SetDefaultPredicate(styleDefault);
    made.style = &builder.Add(std::move(style), &group);
    return made;
}

// A default predicate made from a border member and its standard value, both template arguments.
// An object without a border counts as having the default.
template <auto Member, auto Standard>
bool IsBorderValue(CDSObject& object) {
    DSBorder* b = object.GetBorder();
    return !b || b->*Member == Standard;
}

// The pen is chosen by a template argument, so the three predicates capture nothing and can be
// passed as plain functions. The defaults tested are width 1, colour 0 and style 0, or no border
// at all.
template <DSPen DSBorder::*Pen>
DSPenProperties AddBorderPen(DSPropertyBuilder& builder, DSClassId classId, CPropertyBase& group,
                             CFloatProperty::Getter widthGet, CFloatProperty::Setter widthSet,
                             CColorProperty::Getter colorGet, CColorProperty::Setter colorSet,
                             CEnumProperty::Getter styleGet, CEnumProperty::Setter styleSet) {
    return AddPenTriple(
        builder, classId, group, widthGet, widthSet, colorGet, colorSet, styleGet, styleSet,
        [](CDSObject& o) { return !o.GetBorder() || (o.GetBorder()->*Pen).width == 1.0; },
        [](CDSObject& o) { return !o.GetBorder() || (o.GetBorder()->*Pen).color == 0; },
        [](CDSObject& o) { return !o.GetBorder() || (o.GetBorder()->*Pen).style == 0; });
}

}  // namespace propd

const char* GetPropertyKindName(DSPropertyKind kind) {
    // The kind is used as an index without a range test, so it has to be a real enumerator that
    // has a name in the table.
    return propd::kKindNames[static_cast<int>(kind)];
}

const char* GetBuilderSlotName(DSBuilderSlot slot) {
    int i = static_cast<int>(slot);
    // Unlike the kind name above, an out-of-range slot is accepted: Count itself, which SlotOf
    // returns for an unknown index, gives the empty text.
    return i >= 0 && i < static_cast<int>(DSBuilderSlot::Count) ? propd::kSlotNames[i] : "";
}

// ---- The descriptor base ----------------------------------------------------------------------

CPropertyBase::~CPropertyBase() = default;

// An object whose value cannot be read counts as different. LoadFromObjects relies on this: one
// such object among the later ones of a selection makes the hold non-uniform.
bool CPropertyBase::EqualsObjectValue(CDSObject& object, const DSPropertyValue& value) const {
    DSPropertyValue current;
    return ReadValue(object, current) && ValuesEqual(current, value);
}

// Without a predicate nothing is reported as default; kinds with a natural default, such as an
// empty picture or the default bits, override this.
bool CPropertyBase::IsDefaultValue(CDSObject& object) const {
    return isDefault_ && isDefault_(object);
}

int32_t CPropertyBase::GetState(const DSObjectList& objects) const {
    // The option asks for exactly one object, so an empty selection is not applicable either. This
    // comes before the state predicate, which therefore never sees such a selection for a
    // single-object property.
    if ((options_ & kOptionSingleObject) && objects.size() != 1) return kStateNotApplicable;
    return state_ ? state_(objects) : kStateEditable;
}

// The base stores the text as it is and never refuses; kinds holding numbers, colours, flags or
// sets override it and put the converted value in their own member.
DSPropertyValue CPropertyBase::ParseText(const std::u16string& text) const {
    DSPropertyValue v;
    v.text = text;
    return v;
}

std::u16string CPropertyBase::GetDisplayName(bool localized) const {
    if (localized && displayNameId_) {
        // A language without this text falls back to the English name, so a missing translation
        // shows a name and not an empty label.
        std::u16string text = marvane::GetLangText(displayNameId_);
        if (!text.empty()) return text;
    }
    return englishName_;
}

bool CPropertyBase::AppliesTo(DSClassId objectClass) const {
    // True for the descriptor's own class and for classes derived from it, so a property
    // registered for the base object class applies to its descendants as well.
    return IsClassIdKindOf(objectClass, classId_);
}

void CPropertyBase::SetNames(const char16_t* englishName, int32_t displayNameId,
                             int32_t descriptionId) {
    // A null name becomes the empty text, which lets the name be joined into messages and display
    // texts without a test.
    englishName_ = englishName ? englishName : u"";
    displayNameId_ = displayNameId;
    descriptionId_ = descriptionId;
}

void CPropertyBase::SetClassAndCategory(DSClassId classId, int32_t category, int32_t refreshFlags) {
    classId_ = classId;
    category_ = category;
    // The refresh flags are replaced, not added to. Calling this on a child after AddChild would
    // lose the flags it inherited from its group.
    refreshFlags_ = refreshFlags;
}

void CPropertyBase::SetWriteHooks(DSWriteHook before, DSWriteHook after) {
    // Both hooks receive the whole selection and run once per ApplyToObjects, not once per object.
    beforeWrite_ = before;
    afterWrite_ = after;
}

// The group keeps a plain pointer and the child points back, so neither owns the other; ownership
// lies with the property list. `globalIndex` is stored beside the pointer.
void CPropertyBase::AddChild(CPropertyBase& child, int32_t globalIndex) {
    children_.push_back({&child, globalIndex});
    child.parentGroup_ = this;
    // The child takes over the group's refresh flags as they are at this moment; flags given to
    // the group afterwards do not reach children already added. Many border properties are made
    // with flags 0 and get theirs this way.
    child.refreshFlags_ |= refreshFlags_;
}

DSPropertyValue CPropertyBase::GetPart(const DSPropertyValue&, int32_t) const {
    return {};
}

void CPropertyBase::SetPart(DSPropertyValue&, int32_t, const DSPropertyValue&) const {}

std::u16string CPropertyBase::GetPartName(int32_t, bool) const {
    return {};
}

std::u16string CPropertyBase::GetPartText(const DSPropertyValue&, bool) const {
    return {};
}

DSPropertyValue CPropertyBase::ParsePartText(const std::u16string& text) const {
    // The qualified call bypasses a derived ParseText. The text of one part has to be kept as
    // typed, not read as if it were the whole value.
    return CPropertyBase::ParseText(text);
}

// ---- Loading and writing ----------------------------------------------------------------------

void CPropertyBase::LoadFromObjects(const DSObjectList& objects, DSPropertyHold& hold) const {
    // An empty selection leaves the hold exactly as it was, so the caller must not take its fields
    // for fresh ones.
    if (objects.empty()) return;
    hold.uniform = true;
    // The first object supplies the value the others are compared with. It also remains in the
    // hold when they differ, where `uniform` being false tells that it does not speak for the
    // whole selection.
    ReadValue(*objects.front(), hold.value);
    for (size_t i = 1; i < objects.size(); ++i)
        if (!EqualsObjectValue(*objects[i], hold.value)) {
            hold.uniform = false;
            hold.modified = false;
            return;
        }
    hold.modified = false;
    hold.changedParts = 0;
}

// Writes the held value whole. Bitsets and number pairs override this to merge the changed parts
// into each object's own value.
void CPropertyBase::ApplyToObject(CDSObject& object, const DSPropertyHold& hold) const {
    WriteValue(object, hold.value);
}

bool CPropertyBase::ApplyToObjects(const DSObjectList& objects, DSPropertyHold& hold) const {
    // Without a modification no macro is opened, so leaving an unedited property adds no empty
    // step to the undo history.
    if (!hold.modified || objects.empty()) return false;
    // The history of the first object serves the whole selection, which supposes objects of one
    // report. It may be null, and then the writing goes on without a macro.
    CUndoManager* history = objects.front()->GetUndoManager();
    if (history) history->BeginMacro(false);
    // The first failure is kept here instead of leaving at once, because the after-write hook and
    // the end of the macro still have to be dealt with before it is thrown.
    std::optional<marvane::CvxException> failure;
    // Runs a step unless an earlier one failed, and turns whatever it throws into a CvxException.
    // Callers therefore have a single exception type to handle, even for a foreign exception,
    // which becomes one with an empty text.
    auto attempt = [&failure](auto&& body) {
        if (failure) return;
        try {
            body();
        } catch (const marvane::CvxException& e) {
            failure.emplace(e);
        } catch (const std::exception& e) {
            failure.emplace(e);
        } catch (...) {
            failure.emplace(u"");
        }
    };
    // Script, design and miscellaneous properties are not among these, so an object is not
    // invalidated for them here; the Lock setter, for example, asks for its own repaint.
    constexpr int32_t kRepaintedCategories = kCategoryLayout | kCategoryAppearance | kCategoryData;
    // The hook and the loop form one step: if the hook throws, no object is written, and if an
    // object refuses the value, the ones after it are not tried.
    attempt([&] {
        if (beforeWrite_) beforeWrite_(objects);
        for (CDSObject* object : objects) {
            ApplyToObject(*object, hold);
            if (category_ & kRepaintedCategories) object->Invalidate();
            if (options_ & kOptionRelayout) object->Relayout();
            if (refreshFlags_ & kRefreshNotify) object->NotifyChanged();
        }
    });
    // The after-write hook ends what the before-write hook began, also after a refusal.
    bool refused = failure.has_value();
    if (afterWrite_) {
        try {
            afterWrite_(objects);
        } catch (...) {
            // The bare throw rethrows the exception now being handled, so `attempt` can convert
            // and keep it. This works because the handler is still active. After an earlier
            // refusal the hook's own exception is dropped, and the user hears the first cause.
            if (!refused) attempt([] { throw; });
        }
    }
    if (failure) {
        // The macro is cancelled before the exception leaves, so no open macro is left behind in
        // the history. The hold stays modified, which lets the caller correct the value and apply
        // it again.
        if (history) history->CancelMacro();
        throw *failure;
    }
    if (history) history->EndMacro();
    // From here on the hold agrees with the objects; a second call without a new edit returns
    // false at the top.
    hold.modified = false;
    hold.changedParts = 0;
    return true;
}

// ---- The kinds --------------------------------------------------------------------------------

DSPropertyValue CStringProperty::ParseText(const std::u16string& text) const {
    // Carriage returns are dropped so that line ends are stored in one form: "a\r\nb" from an edit
    // control becomes "a\nb".
    DSPropertyValue v;
    v.text.reserve(text.size());
    for (char16_t c : text)
        if (c != u'\r') v.text.push_back(c);
    return v;
}

bool CCommandStringProperty::IsDefaultValue(CDSObject& object) const {
    // Two ways to be the default: the predicate says so, or the text is empty. Even a predicate
    // that always answers false therefore lets an empty text count as default.
    if (CPropertyBase::IsDefaultValue(object)) return true;
    std::u16string text;
    return Read(object, text) && text.empty();
}

DSDialogResult CCommandStringProperty::RunDialog(const DSObjectList& objects) const {
    // Without a dialog the empty result is returned, the same answer the dialog functions below
    // give when no dialog service is present.
    if (!dialog_) return {};
    return dialog_(*this, objects);
}

void CListStringProperty::FillItems(const DSObjectList& objects,
                                    std::vector<std::u16string>& items) const {
    if (filler_) filler_(objects, items);
    // The order is by code unit, not by language: capital ASCII letters come before small ones.
    // Items already in the vector when the call is made are sorted along with the new ones.
    if (sorted_) std::sort(items.begin(), items.end());
}

DSPropertyValue CMultiObjRelProperty::ParseText(const std::u16string& text) const {
    DSPropertyValue v;
    v.text = text;
    // Blanks around the text are dropped so that a typed object name can match the stored one.
    marvane::TrimSpaces(v.text);
    return v;
}

void CMultiObjRelProperty::FillItems(const DSObjectList& objects,
                                     std::vector<std::u16string>& names) const {
    // This entry goes in first and stays above the names, and it is offered even when there is no
    // source of candidates.
    names.push_back(marvane::GetLangText(propd::kTextMultiSelect));
    if (!candidates_) return;
    std::vector<CDSObject*> found;
    candidates_(objects, found);
    // Sorting starts behind the multi-select entry, and behind whatever the caller had put in
    // before it, so just the object names are ordered.
    size_t first = names.size();
    for (CDSObject* object : found) names.push_back(object->GetName());
    std::sort(names.begin() + static_cast<ptrdiff_t>(first), names.end());
}

std::u16string CEnumProperty::GetValueText(const DSPropertyValue& v, bool localized) const {
    // A value outside the table, or a missing table, gives -1 and with it an empty text; the table
    // is not touched in that case.
    int32_t index = FindValueIndex(v.integer);
    return index < 0 ? std::u16string() : propd::ItemText(items_->items[index], localized);
}

DSPropertyValue CEnumProperty::ParseText(const std::u16string& text) const {
    DSPropertyValue v;
    if (items_) {
        // The template name is tried before the display text, so a word that is both, for
        // different items, is read as the template name. A text that matches neither, or a missing
        // table, is refused with 24214.
        if (LookupEnumValue(text, v.integer, *items_)) return v;
        if (FindEnumValueByDisplayText(text, v.integer, *items_)) return v;
    }
    throw marvane::CvxException(propd::kTextInvalidValue);
}

void CEnumProperty::FillItems(bool localized, std::vector<std::u16string>& texts) const {
    if (!items_) return;
    for (const EnumItem& item : *items_) texts.push_back(propd::ItemText(item, localized));
}

int32_t CEnumProperty::FindValueIndex(int32_t value) const {
    if (!items_) return -1;
    for (int32_t i = 0; i < items_->count; ++i)
        if (items_->items[i].value == value) return i;
    return -1;
}

int32_t CEnumProperty::NextValue(int32_t value) const {
    if (!items_ || items_->count == 0) return value;
    int32_t index = FindValueIndex(value);
    // Steps through the table and wraps at its end: with 3 items, index 2 leads to (2 + 1) % 3 =
    // 0. A value not in the table has index -1 and so leads to the first item.
    return items_->items[(index + 1) % items_->count].value;
}

std::u16string CBooleanProperty::GetValueText(const DSPropertyValue& v, bool localized) const {
    return propd::BooleanText(v.boolean, localized);
}

DSPropertyValue CBooleanProperty::ParseText(const std::u16string& text) const {
    DSPropertyValue v;
    v.boolean = propd::ParseBooleanText(text);
    return v;
}

std::u16string CColorProperty::GetValueText(const DSPropertyValue& v, bool) const {
    return ColorToDisplayText(static_cast<uint32_t>(v.integer));
}

DSPropertyValue CColorProperty::ParseText(const std::u16string& text) const {
    DSPropertyValue v;
    // The colour is unsigned but travels in the signed `integer` member. The casts here and in
    // GetValueText keep all 32 bits, so a colour with the top bit set looks negative in between
    // and comes back unchanged.
    v.integer = static_cast<int32_t>(ParseColorDisplayText(text.c_str()));
    return v;
}

std::u16string CIntegerProperty::GetValueText(const DSPropertyValue& v, bool) const {
    return marvane::IntToString(v.integer);
}

DSPropertyValue CIntegerProperty::ParseText(const std::u16string& text) const {
    DSPropertyValue v;
    v.integer = ParseIntegerText(text);
    return v;
}

std::u16string CFloatProperty::GetValueText(const DSPropertyValue& v, bool) const {
    return marvane::DoubleToString(v.number, 4);
}

DSPropertyValue CFloatProperty::ParseText(const std::u16string& text) const {
    DSPropertyValue v;
    v.number = ParseNumberText(text);
    return v;
}

std::u16string CFontProperty::GetValueText(const DSPropertyValue& v, bool localized) const {
    // The family's display name is used when there is one, else the stored face name. The result
    // is built as name, size in brackets, then one word for each style that is on, as in
    // "Name(9.0),Bold,Underline".
    std::u16string text =
        marvane::GetFontFamilyDisplayName(v.font.faceName).value_or(v.font.faceName);
    text += u"(" + marvane::DoubleToFixedStringN(v.font.size, 1) + u")";
    static constexpr const char16_t* kWords[] = {u"Bold", u"Italic", u"StrikeOut", u"Underline"};
    // The order must match both kWords and the consecutive language texts from kTextBold on, since
    // one index selects from all three.
    const bool styles[] = {v.font.bold, v.font.italic, v.font.strikeout, v.font.underline};
    for (int i = 0; i < 4; ++i)
        if (styles[i])
            text += u"," + (localized ? marvane::GetLangText(propd::kTextBold + i)
                                      : std::u16string(kWords[i]));
    return text;
}

bool CPictureProperty::ValuesEqual(const DSPropertyValue& a, const DSPropertyValue& b) const {
    // Pictures are not compared by content: two values are equal just when both are empty. A
    // selection of several objects with pictures therefore loads as non-uniform, even if the
    // pictures look alike.
    return !a.picture && !b.picture;
}

std::u16string CPictureProperty::GetValueText(const DSPropertyValue& v, bool) const {
    if (!v.picture) return {};
    switch (v.picture->GetImageType()) {
        case vxptBMP:
        case vxptGIF:
        case vxptJPEG:
        case vxptPNG:
        case vxptTIFF:
            return marvane::GetLangText(propd::kTextBitmap);
        case vxptICON:
            return marvane::GetLangText(propd::kTextIcon);
        default:
            return marvane::GetLangText(propd::kTextUnknownPicture);
    }
}

bool CPictureProperty::IsDefaultValue(CDSObject& object) const {
    // An explicit predicate replaces the rule below, under which having no picture, or none that
    // can be read, is the default.
    if (GetDefaultPredicate()) return CPropertyBase::IsDefaultValue(object);
    std::shared_ptr<CvxPicture> picture;
    return !Read(object, picture) || !picture;
}

std::u16string CCollectionProperty::GetValueText(const DSPropertyValue&, bool localized) const {
    return u"(" + GetDisplayName(localized) + u")";
}

std::u16string CCustomProperty::GetValueText(const DSPropertyValue&, bool localized) const {
    return u"(" + GetDisplayName(localized) + u")";
}

// A child has no storage of its own: it reads the owner's whole set and reports its own bit, so it
// fails exactly when the owner cannot be read.
bool CBitsetProperty::CChildProperty::ReadValue(CDSObject& object, DSPropertyValue& out) const {
    int32_t bits = 0;
    if (!owner_.Read(object, bits)) return false;
    out.boolean = (bits & bit_) != 0;
    return true;
}

void CBitsetProperty::CChildProperty::WriteValue(CDSObject& object,
                                                 const DSPropertyValue& value) const {
    int32_t bits = 0;
    // The current set is read first because just one bit changes; the others must go back as they
    // were. If it cannot be read, nothing is written, since the other bits would be unknown.
    if (!owner_.Read(object, bits)) return;
    // Writing through the owner means the owner's setter does the checks and the follow-up for a
    // single bit too. With bits 5 and a child of bit 2, true gives 7; with a child of bit 4, false
    // gives 1.
    owner_.Write(object, value.boolean ? bits | bit_ : bits & ~bit_);
}

std::u16string CBitsetProperty::CChildProperty::GetValueText(const DSPropertyValue& v,
                                                             bool localized) const {
    return propd::BooleanText(v.boolean, localized);
}

DSPropertyValue CBitsetProperty::CChildProperty::ParseText(const std::u16string& text) const {
    DSPropertyValue v;
    v.boolean = propd::ParseBooleanText(text);
    return v;
}

bool CBitsetProperty::CChildProperty::IsDefaultValue(CDSObject& object) const {
    int32_t bits = 0;
    if (!owner_.Read(object, bits)) return false;
    // Compares this bit alone with the same bit of the owner's default set, so one child can be at
    // its default while its neighbour is not.
    return (bits & bit_) == (owner_.GetDefaultBits() & bit_);
}

std::u16string CBitsetProperty::GetValueText(const DSPropertyValue& v, bool localized) const {
    std::vector<std::u16string> names;
    // An item with value 0 is left out, since it would match every set. An item covering several
    // bits is named when all of them are present. With nothing to name the text is "[]".
    if (bits_)
        for (const EnumItem& item : *bits_)
            if (item.value != 0 && (v.integer & item.value) == item.value)
                names.push_back(propd::ItemText(item, localized));
    return u"[" + propd::JoinTexts(names, u',') + u"]";
}

DSPropertyValue CBitsetProperty::ParseText(const std::u16string& text) const {
    DSPropertyValue v;
    size_t begin = 0, end = text.size();
    // Each bracket is optional and is removed on its own, so "[a,b]", "a,b" and "[a,b" are read
    // alike. The test against `begin` keeps an empty text from being indexed.
    if (end > begin && text[end - 1] == u']') --end;
    if (end > begin && text[begin] == u'[') ++begin;
    while (begin < end) {
        // Separators are skipped one at a time, so "a, b" and "a,,b" both give two names and no
        // empty piece is looked up. As a blank separates too, a name containing one is read as two
        // pieces.
        if (propd::IsBitSeparator(text[begin])) {
            ++begin;
            continue;
        }
        size_t stop = begin;
        while (stop < end && !propd::IsBitSeparator(text[stop])) ++stop;
        const std::u16string piece = text.substr(begin, stop - begin);
        int32_t bit = 0;
        // Display texts come first here and template names second. One unknown piece refuses the
        // whole text with 26568, and the message quotes the complete text, not the piece.
        if (!bits_ || (!FindEnumValueByDisplayText(piece, bit, *bits_) &&
                       !LookupEnumValue(piece, bit, *bits_)))
            propd::ThrowInvalidText(propd::kTextNotBitSet, text);
        // The names are collected by OR, so their order and repetition do not matter. This counts
        // on a new value starting with no bits, which is also what "[]" gives.
        v.integer |= bit;
        begin = stop;
    }
    return v;
}

int32_t CBitsetProperty::GetPartCount() const {
    return bits_ ? bits_->count : 0;
}

// Parts are numbered by position in the bit table, not by bit value. An index outside the table
// gives a new, untouched value instead of an error.
DSPropertyValue CBitsetProperty::GetPart(const DSPropertyValue& whole, int32_t part) const {
    DSPropertyValue v;
    if (part >= 0 && part < GetPartCount()) {
        const int32_t bit = bits_->items[part].value;
        v.boolean = (whole.integer & bit) != 0;
    }
    return v;
}

void CBitsetProperty::SetPart(DSPropertyValue& whole, int32_t part,
                              const DSPropertyValue& value) const {
    if (part < 0 || part >= GetPartCount()) return;
    const int32_t bit = bits_->items[part].value;
    whole.integer = value.boolean ? whole.integer | bit : whole.integer & ~bit;
}

std::u16string CBitsetProperty::GetPartName(int32_t part, bool localized) const {
    if (part < 0 || part >= GetPartCount()) return {};
    return propd::ItemText(bits_->items[part], localized);
}

std::u16string CBitsetProperty::GetPartText(const DSPropertyValue& partValue,
                                            bool localized) const {
    return propd::BooleanText(partValue.boolean, localized);
}

DSPropertyValue CBitsetProperty::ParsePartText(const std::u16string& text) const {
    DSPropertyValue v;
    v.boolean = propd::ParseBooleanText(text);
    return v;
}

void CBitsetProperty::ApplyToObject(CDSObject& object, const DSPropertyHold& hold) const {
    int32_t bits = hold.value.integer;
    // Objects of a selection may hold different sets, and just the parts the user changed may be
    // carried over. Example: with table values 1, 2, 4 and part 1 switched on, changedParts is 2;
    // an object with bits 5 becomes 7 and one with bits 0 becomes 2. With no changed parts the
    // held set is written whole.
    if (hold.changedParts && Read(object, bits)) {
        DSPropertyValue merged;
        merged.integer = bits;
        // changedParts has one bit per table position, and 64 positions fit. The bound also keeps
        // the shift below from reaching the width of the type, which would be undefined.
        for (int32_t i = 0; i < GetPartCount() && i < 64; ++i)
            if (hold.changedParts & (uint64_t{1} << i)) SetPart(merged, i, GetPart(hold.value, i));
        bits = merged.integer;
    }
    Write(object, bits);
}

bool CBitsetProperty::IsDefaultValue(CDSObject& object) const {
    // The predicate, if there is one, decides alone; otherwise the whole set must equal the
    // default bits given to SetBits.
    if (GetDefaultPredicate()) return CPropertyBase::IsDefaultValue(object);
    int32_t bits = 0;
    return Read(object, bits) && bits == defaultBits_;
}

int32_t CBitsetProperty::ApplyChildBits(int32_t bits, const CBitsetProperty& property,
                                        const std::vector<std::pair<int32_t, bool>>& changes) {
    const EnumTable* table = property.GetBits();
    if (!table) return bits;
    // Changes are pairs of table position and new state, applied in turn, so the later one wins
    // for the same bit. With table values 1, 2, 4, bits 5 and the changes (1, on), (0, off): 5
    // becomes 7, then 6. Positions outside the table are skipped.
    for (const auto& [index, on] : changes) {
        if (index < 0 || index >= table->count) continue;
        int32_t bit = table->items[index].value;
        bits = on ? bits | bit : bits & ~bit;
    }
    return bits;
}

std::u16string CFloatPairProperty::GetValueText(const DSPropertyValue& v, bool) const {
    // The whole pair is shown with two decimals, while GetPartText asks for four. Reading this
    // text back can therefore give a slightly different number than the one stored.
    return marvane::DoubleToFixedStringN(v.pair.first, 2) + u"," +
           marvane::DoubleToFixedStringN(v.pair.second, 2);
}

DSPropertyValue CFloatPairProperty::ParseText(const std::u16string& text) const {
    size_t comma = text.find(u',');
    if (comma == std::u16string::npos) propd::ThrowInvalidText(propd::kTextNotNumberPair, text);
    DSPropertyValue v;
    // The first comma divides, which is unambiguous because the decimal sign is always a point. In
    // "1,2,3" the second half is "2,3", which is refused as a number (26567); 26569 is for a text
    // with no comma at all.
    v.pair.first = ParseNumberText(text.substr(0, comma));
    v.pair.second = ParseNumberText(text.substr(comma + 1));
    return v;
}

DSPropertyValue CFloatPairProperty::GetPart(const DSPropertyValue& whole, int32_t part) const {
    DSPropertyValue v;
    // Part 0 is the first number and any other index the second; there is no range test, and
    // SetPart follows the same rule.
    v.number = part == 0 ? whole.pair.first : whole.pair.second;
    return v;
}

void CFloatPairProperty::SetPart(DSPropertyValue& whole, int32_t part,
                                 const DSPropertyValue& value) const {
    (part == 0 ? whole.pair.first : whole.pair.second) = value.number;
}

std::u16string CFloatPairProperty::GetPartName(int32_t part, bool localized) const {
    // Masking with 1 keeps the index inside the two-element arrays whatever part is asked for. An
    // untranslated name falls back to the fixed one.
    if (localized && childIds_[part & 1]) {
        std::u16string text = marvane::GetLangText(childIds_[part & 1]);
        if (!text.empty()) return text;
    }
    return childNames_[part & 1];
}

std::u16string CFloatPairProperty::GetPartText(const DSPropertyValue& partValue, bool) const {
    return marvane::DoubleToString(partValue.number, 4);
}

DSPropertyValue CFloatPairProperty::ParsePartText(const std::u16string& text) const {
    DSPropertyValue v;
    v.number = ParseNumberText(text);
    return v;
}

void CFloatPairProperty::ApplyToObject(CDSObject& object, const DSPropertyHold& hold) const {
    DSDoublePair pair = hold.value.pair;
    // When one number was edited for several objects, the other must stay each object's own.
    // Example: held pair (3, 9) with changedParts 1 and an object at (1, 2) gives (3, 2). With no
    // changed parts the held pair is written whole.
    if (hold.changedParts && Read(object, pair)) {
        if (hold.changedParts & 1) pair.first = hold.value.pair.first;
        if (hold.changedParts & 2) pair.second = hold.value.pair.second;
    }
    Write(object, pair);
}

void CFloatPairProperty::SetChildNames(const char16_t* first, int32_t firstId,
                                       const char16_t* second, int32_t secondId) {
    childNames_[0] = first ? first : u"";
    childNames_[1] = second ? second : u"";
    childIds_[0] = firstId;
    childIds_[1] = secondId;
}

// ---- Number texts -----------------------------------------------------------------------------

double ParseNumberText(const std::u16string& text) {
    std::string ascii;
    double value = 0;
    // Blanks around the number are accepted; an empty text, a decimal comma or an overflowing
    // number is refused. The message quotes the text as typed, not the trimmed one.
    if (!propd::TrimmedAscii(text, ascii) || !propd::ParseDouble(ascii, value))
        propd::ThrowNotNumber(text);
    return value;
}

int32_t ParseIntegerText(const std::u16string& text) {
    std::string ascii;
    // The emptiness test has to come before the first character is looked at below. A text of
    // blanks alone also ends here.
    if (!propd::TrimmedAscii(text, ascii) || ascii.empty()) propd::ThrowNotNumber(text);
    const char* begin = ascii.data();
    const char* end = begin + ascii.size();
    // from_chars takes a minus sign but no plus sign, so the plus is stepped over by hand. Without
    // the following test "+-5" would then be read as -5.
    if (*begin == '+') ++begin;
    // A sign alone, or a second sign, is no number.
    if (begin == end || (begin != ascii.data() && *begin == '-')) propd::ThrowNotNumber(text);
    int32_t value = 0;
    auto [stop, error] = std::from_chars(begin, end, value);
    // A number beyond 32 bits, such as "2147483648", gives an error, and "12.0" stops at the point
    // before the end; both are refused instead of being cut.
    if (error != std::errc() || stop != end) propd::ThrowNotNumber(text);
    return value;
}

// ---- The global list --------------------------------------------------------------------------

CDesignPropertyList::CDesignPropertyList() = default;
CDesignPropertyList::~CDesignPropertyList() = default;

// The list takes ownership and returns the position. Positions stay the same until Clear, as
// descriptors are added at the end.
int32_t CDesignPropertyList::Append(std::unique_ptr<CPropertyBase> property) {
    items_.push_back(std::move(property));
    return static_cast<int32_t>(items_.size() - 1);
}

void CDesignPropertyList::BeginSlot(DSBuilderSlot slot) {
    // Notes where the slot's descriptors will begin. It has to be called before the slot's builder
    // runs, and in ascending order of position, which SlotOf depends on.
    slots_.push_back({slot, items_.size()});
}

DSBuilderSlot CDesignPropertyList::SlotOf(size_t index) const {
    DSBuilderSlot found = DSBuilderSlot::Count;
    for (const auto& [slot, first] : slots_)
        if (first <= index) found = slot;
    // An index past the end would otherwise be credited to the last slot, so it is answered with
    // Count.
    return index < items_.size() ? found : DSBuilderSlot::Count;
}

void CDesignPropertyList::Clear() {
    items_.clear();
    slots_.clear();
}

CBitsetProperty& DSPropertyBuilder::AddBitset(std::unique_ptr<CBitsetProperty> property,
                                              CPropertyBase* group) {
    // The bitset enters the list before its children, so its position is lower than theirs, and
    // each child can refer to the descriptor the list now owns.
    CBitsetProperty& bitset = Add(std::move(property), group);
    if (const EnumTable* bits = bitset.GetBits())
        for (const EnumItem& item : *bits) {
            auto child = std::make_unique<CBitsetProperty::CChildProperty>(bitset, item.value);
            child->SetNames(item.name, item.displayTextId, bitset.GetDescriptionId());
            // Class and category are set before the child is added to its group, because this call
            // overwrites the refresh flags. The description is the bitset's own, shared by all its
            // bits.
            child->SetClassAndCategory(bitset.GetClassId(), bitset.GetCategory(), 0);
            Add(std::move(child), &bitset);
        }
    return bitset;
}

const CDesignPropertyList& GetDesignPropertyList() {
    // Neither builds nor locks: before BuildDesignPropertyTables has run the list is empty, and
    // descriptors taken from it are gone after FreeDesignPropertyTables.
    return propd::GlobalList();
}

void BuildDesignPropertyList(CDesignPropertyList& list) {
    DSPropertyBuilder builder(list);
    for (int i = 0; i < static_cast<int>(DSBuilderSlot::Count); ++i) {
        // Each slot is begun even when its builder is null, so the list has an entry for every
        // slot number. As the target list is an argument, a list apart from the global one can be
        // filled as well.
        list.BeginSlot(static_cast<DSBuilderSlot>(i));
        if (propd::kBuilders[i]) propd::kBuilders[i](builder);
    }
}

void BuildDesignPropertyTables() {
    std::lock_guard<std::recursive_mutex> hold(propd::BuildLock());
    CDesignPropertyList& list = propd::GlobalList();
    // Makes repeated calls harmless: a list already built is kept, and descriptors handed out
    // earlier stay valid.
    if (!list.empty()) return;
    try {
        BuildDesignPropertyList(list);
    } catch (...) {
        list.Clear();  // a half-built list is no list: the next call builds it again
        throw;
    }
}

void FreeDesignPropertyTables() {
    // Destroys the descriptors, so no pointer to one may be in use any more. A later
    // BuildDesignPropertyTables builds new ones.
    std::lock_guard<std::recursive_mutex> hold(propd::BuildLock());
    propd::GlobalList().Clear();
}

// ---- Builders ---------------------------------------------------------------------------------

void AddObjectProperties(DSPropertyBuilder& builder) {
    // The object class is the one given here, so Lock and Tag apply to objects of every class
    // derived from it. Accessors, items and predicate are set before Add, which takes the
    // descriptor away from the local pointer.
    auto lock = builder.Make<CEnumProperty>(u"Lock", 22272, 24010, dsclass::kObject,
                                            kCategoryDesign, kRefreshRedraw);
    lock->SetAccessors(GetLockValue, SetLockValue);
    lock->SetItems(&kVXLockTypeNames);
    lock->SetDefaultPredicate([](CDSObject& o) { return o.Lock == kDSLockInherited; });
    builder.Add(std::move(lock));

    auto tag = builder.Make<CCommandStringProperty>(u"Tag", 22006, 24021, dsclass::kObject,
                                                    kCategoryMisc, kRefreshRedraw);
    tag->SetAccessors(GetTagValue, SetTagValue);
    tag->SetDialog(ShowTextLoadDialog);
    // The predicate never says so; the text rule makes an empty Tag the default.
    tag->SetDefaultPredicate([](CDSObject&) { return false; });
    builder.Add(std::move(tag));
}

void AddPenProperties(DSPropertyBuilder& builder, DSClassId classId, CPropertyBase& group) {
    // The predicates treat an object without a pen as having the default, in step with the
    // getters, which leave the value alone in that case.
    propd::AddPenTriple(
        builder, classId, group, GetPenWidthValue, SetPenWidthValue, GetPenColorValue,
        SetPenColorValue, GetPenStyleValue, SetPenStyleValue,
        [](CDSObject& o) { return !o.GetPen() || o.GetPen()->width == 1.0; },
        [](CDSObject& o) { return !o.GetPen() || o.GetPen()->color == 0; },
        [](CDSObject& o) { return !o.GetPen() || o.GetPen()->style == 0; });
}

void AddSecondPenProperties(DSPropertyBuilder& builder, DSClassId classId, CPropertyBase& group) {
    propd::AddPenTriple(
        builder, classId, group, GetSecondPenWidthValue, SetSecondPenWidthValue,
        GetSecondPenColorValue, SetSecondPenColorValue, GetSecondPenStyleValue,
        SetSecondPenStyleValue,
        [](CDSObject& o) { return !o.GetSecondPen() || o.GetSecondPen()->width == 1.0; },
        [](CDSObject& o) { return !o.GetSecondPen() || o.GetSecondPen()->color == 0; },
        [](CDSObject& o) { return !o.GetSecondPen() || o.GetSecondPen()->style == 0; });
}

void AddBorderProperties(DSPropertyBuilder& builder, DSClassId classId, CPropertyBase& border,
                         int32_t defaultStyles, bool relayoutEach) {
    using namespace propd;
    const int32_t ap = kCategoryAppearance;
    // Collects the relayout option once, to be added to the properties that change the space a
    // border needs. When it is 0 the AddOptions calls below add nothing.
    const int32_t each = relayoutEach ? kOptionRelayout : 0;
    auto styles = builder.Make<CBitsetProperty>(u"Styles", 22353, 24382, classId, ap, 0);
    // Build order within the border group: styles, pen, inner indent, inner styles, inner pen,
    // then the three shadow properties. The order of these calls is the order in the list.
    styles->SetAccessors(GetBorderStylesValue, SetBorderStylesValue);
    styles->SetBits(&kVXBorderStylesNames, defaultStyles);
    builder.AddBitset(std::move(styles), &border).AddOptions(each);

    CNormalGroupProperty& pen =
        builder.Add(builder.Make<CNormalGroupProperty>(u"Pen", 22356, 24385, classId, ap, 0),
                    &border);
    AddBorderPen<&DSBorder::pen>(builder, classId, pen, GetBorderPenWidthValue,
                                 SetBorderPenWidthValue, GetBorderPenColorValue,
                                 SetBorderPenColorValue, GetBorderPenStyleValue,
                                 SetBorderPenStyleValue)
        .style->AddOptions(each);

    auto indent = builder.Make<CIntegerProperty>(u"InnerIndent", 22354, 24383, classId, ap, 0);
    indent->SetAccessors(GetBorderInnerIndentValue, SetBorderInnerIndentValue);
    // The default inner indent is 2 here and the default shadow width 4 further down. These values
    // have to agree with those of a new border, else an untouched border would be shown as
    // changed.
    indent->SetDefaultPredicate(IsBorderValue<&DSBorder::innerIndent, 2>);
    builder.Add(std::move(indent), &border).AddOptions(each);

    auto inner = builder.Make<CBitsetProperty>(u"InnerStyles", 22355, 24384, classId, ap, 0);
    inner->SetAccessors(GetBorderInnerStylesValue, SetBorderInnerStylesValue);
    // The outer and inner styles use the same bit table, but the inner default is no side at all,
    // while the outer default is chosen by the caller.
    inner->SetBits(&kVXBorderStylesNames, 0);
    builder.AddBitset(std::move(inner), &border).AddOptions(each);

    CNormalGroupProperty& innerPen =
        builder.Add(builder.Make<CNormalGroupProperty>(u"InnerPen", 22357, 24386, classId, ap, 0),
                    &border);
    AddBorderPen<&DSBorder::innerPen>(builder, classId, innerPen, GetBorderInnerPenWidthValue,
                                      SetBorderInnerPenWidthValue, GetBorderInnerPenColorValue,
                                      SetBorderInnerPenColorValue, GetBorderInnerPenStyleValue,
                                      SetBorderInnerPenStyleValue)
        .style->AddOptions(each);

    AddBooleanProperty(builder, u"Shadow", 22358, 24387, classId, ap, 0, GetBorderShadowValue,
                       SetBorderShadowValue, IsBorderValue<&DSBorder::shadow, false>, &border)
        .AddOptions(each);
    auto shadowWidth = builder.Make<CIntegerProperty>(u"ShadowWidth", 22359, 24388, classId, ap, 0);
    shadowWidth->SetAccessors(GetBorderShadowWidthValue, SetBorderShadowWidthValue);
    shadowWidth->SetDefaultPredicate(IsBorderValue<&DSBorder::shadowWidth, 4>);
    builder.Add(std::move(shadowWidth), &border).AddOptions(each);
    auto shadowColor = builder.Make<CColorProperty>(u"ShadowColor", 22360, 24389, classId, ap, 0);
    shadowColor->SetAccessors(GetBorderShadowColorValue, SetBorderShadowColorValue);
    shadowColor->SetDefaultPredicate(IsBorderValue<&DSBorder::shadowColor, 0u>);
    // The colours are left out of relayoutEach: a shadow of another colour takes the same space.
    builder.Add(std::move(shadowColor), &border);
}

CBooleanProperty& AddBooleanProperty(DSPropertyBuilder& builder, const char16_t* englishName,
                                     int32_t displayNameId, int32_t descriptionId,
                                     DSClassId classId, int32_t category, int32_t refreshFlags,
                                     CTypedProperty<bool>::Getter getter,
                                     CTypedProperty<bool>::Setter setter,
                                     DSDefaultPredicate isDefault, CPropertyBase* group) {
    // The descriptor is complete before it is added, and the returned reference lets the caller
    // chain further options, as the border's Shadow does.
    auto p = builder.Make<CBooleanProperty>(englishName, displayNameId, descriptionId, classId,
                                            category, refreshFlags);
    p->SetAccessors(getter, setter);
    p->SetDefaultPredicate(isDefault);
    return builder.Add(std::move(p), group);
}

CEnumProperty& AddEnumProperty(DSPropertyBuilder& builder, const char16_t* englishName,
                               int32_t displayNameId, int32_t descriptionId, DSClassId classId,
                               int32_t category, int32_t refreshFlags, const EnumTable* items,
                               CTypedProperty<int32_t>::Getter getter,
                               CTypedProperty<int32_t>::Setter setter, DSDefaultPredicate isDefault,
                               CPropertyBase* group) {
    auto p = builder.Make<CEnumProperty>(englishName, displayNameId, descriptionId, classId,
                                         category, refreshFlags);
    // The table is passed by address and read whenever a text is shown or parsed, so it must live
    // as long as the descriptor; the constant tables used here do.
    p->SetItems(items);
    p->SetAccessors(getter, setter);
    p->SetDefaultPredicate(isDefault);
    return builder.Add(std::move(p), group);
}

CCommandStringProperty& AddScriptProperty(DSPropertyBuilder& builder, const char16_t* englishName,
                                          int32_t displayNameId, int32_t descriptionId,
                                          DSClassId classId,
                                          CTypedProperty<std::u16string>::Getter getter,
                                          CTypedProperty<std::u16string>::Setter setter,
                                          DSStatePredicate state) {
    auto p = builder.Make<CCommandStringProperty>(englishName, displayNameId, descriptionId,
                                                  classId, kCategoryScript, kRefreshRedraw);
    p->SetAccessors(getter, setter);
    // All script properties share one dialog, which tells them apart by the display name number of
    // the property. No default predicate is set, so a script counts as default while it is empty.
    p->SetDialog(ShowEventScriptDialog);
    p->SetStatePredicate(state);
    return builder.Add(std::move(p));
}

void RecordPropertyStep(const CPropertyBase& property, CDSObject& object) {
    object.RecordPropertyUndo(property);
}

void CheckEnumValue(const EnumTable* table, int32_t value) {
    // A missing table refuses every value with 24214, since there is nothing the value could
    // belong to.
    if (!table || !propd::InTable(*table, value))
        throw marvane::CvxException(propd::kTextInvalidValue);
}

// ---- Shared accessors -------------------------------------------------------------------------

void GetLockValue(CDSObject& object, int32_t& value) {
    value = object.Lock;
}

void SetLockValue(const CPropertyBase& property, CDSObject& object, const int32_t& value) {
    // A value outside the lock table is refused with 24214. The repaint follows here because the
    // Lock property's category is not among those ApplyToObjects invalidates for.
    propd::ChangeField(
        property, object, &object.Lock, value,
        [](int32_t v) {
            if (!propd::InTable(kVXLockTypeNames, v))
                throw marvane::CvxException(propd::kTextInvalidValue);
        },
        [](CDSObject& o) { o.RepaintDesigner(); });
}

void GetTagValue(CDSObject& object, std::u16string& value) {
    value = object.Tag;
}

void SetTagValue(const CPropertyBase& property, CDSObject& object, const std::u16string& value) {
    propd::ChangeField(property, object, &object.Tag, value, propd::NoCheck, propd::NoFollowUp);
}

void GetNameValue(CDSObject& object, std::u16string& value) {
    // Names go through the object's functions and not through a member pointer, since a new name
    // has to be checked against others and set by Rename.
    value = object.GetName();
}

void SetNameValue(const CPropertyBase& property, CDSObject& object, const std::u16string& value) {
    std::u16string name = value;
    marvane::TrimSpaces(name);
    // Compared after trimming, so adding blanks around a name changes nothing and records no undo
    // step. As this precedes the empty test, an object that has no name accepts the empty text
    // silently.
    if (name == object.GetName()) return;
    if (name.empty()) throw marvane::CvxException(propd::kTextNameEmpty);
    // A change of case alone, such as "total" to "Total", skips the uniqueness test, as the new
    // name equals the object's own when case is ignored. Any other name already in use is refused
    // with 26560.
    if (!marvane::StringEqualNoCase(name, object.GetName()) && !object.IsNameUnique(name))
        throw marvane::CvxException(propd::kTextNameUsed, name.c_str(), propd::kQuotedTextLength);
    // Recorded after the last check that can refuse and before the rename, while the object still
    // bears its old name.
    object.RecordPropertyUndo(property);
    object.Rename(name);
}

void GetPenWidthValue(CDSObject& object, double& value) {
    // Without a pen `value` keeps what the caller put in; the other pen and border getters follow
    // the same rule, so callers should start from a defined value.
    if (DSPen* pen = object.GetPen()) value = pen->width;
}

void SetPenWidthValue(const CPropertyBase& property, CDSObject& object, const double& value) {
    // Widths from 0 to 20 pass. A plain pen has no follow-up here; the border setters differ from
    // this one in calling OnBorderChanged afterwards.
    propd::ChangeField(property, object, propd::PenMember(object.GetPen(), &DSPen::width), value,
                       propd::CheckPenWidth, propd::NoFollowUp);
}

void GetPenColorValue(CDSObject& object, uint32_t& value) {
    if (DSPen* pen = object.GetPen()) value = pen->color;
}

void SetPenColorValue(const CPropertyBase& property, CDSObject& object, const uint32_t& value) {
    propd::ChangeField(property, object, propd::PenMember(object.GetPen(), &DSPen::color), value,
                       propd::NoCheck, propd::NoFollowUp);
}

void GetPenStyleValue(CDSObject& object, int32_t& value) {
    if (DSPen* pen = object.GetPen()) value = pen->style;
}

void SetPenStyleValue(const CPropertyBase& property, CDSObject& object, const int32_t& value) {
    propd::ChangeField(property, object, propd::PenMember(object.GetPen(), &DSPen::style), value,
                       propd::CheckPenStyle, propd::NoFollowUp);
}

void GetSecondPenWidthValue(CDSObject& object, double& value) {
    if (DSPen* pen = object.GetSecondPen()) value = pen->width;
}

void SetSecondPenWidthValue(const CPropertyBase& property, CDSObject& object, const double& value) {
    propd::ChangeField(property, object, propd::PenMember(object.GetSecondPen(), &DSPen::width),
                       value, propd::CheckPenWidth, propd::NoFollowUp);
}

void GetSecondPenColorValue(CDSObject& object, uint32_t& value) {
    if (DSPen* pen = object.GetSecondPen()) value = pen->color;
}

void SetSecondPenColorValue(const CPropertyBase& property, CDSObject& object,
                            const uint32_t& value) {
    propd::ChangeField(property, object, propd::PenMember(object.GetSecondPen(), &DSPen::color),
                       value, propd::NoCheck, propd::NoFollowUp);
}

void GetSecondPenStyleValue(CDSObject& object, int32_t& value) {
    if (DSPen* pen = object.GetSecondPen()) value = pen->style;
}

void SetSecondPenStyleValue(const CPropertyBase& property, CDSObject& object,
                            const int32_t& value) {
    propd::ChangeField(property, object, propd::PenMember(object.GetSecondPen(), &DSPen::style),
                       value, propd::CheckPenStyle, propd::NoFollowUp);
}

void GetBorderStylesValue(CDSObject& object, int32_t& value) {
    if (DSBorder* b = object.GetBorder()) value = b->styles;
}

void SetBorderStylesValue(const CPropertyBase& property, CDSObject& object, const int32_t& value) {
    // Outer sides must lie between 0 and 15, as must the inner ones below. The follow-up tells the
    // object that its border changed, which each border setter here does.
    propd::ChangeField(property, object, propd::Member(object.GetBorder(), &DSBorder::styles),
                       value, propd::CheckSides, propd::BorderFollowUp);
}

void GetBorderInnerStylesValue(CDSObject& object, int32_t& value) {
    if (DSBorder* b = object.GetBorder()) value = b->innerStyles;
}

void SetBorderInnerStylesValue(const CPropertyBase& property, CDSObject& object,
                               const int32_t& value) {
    propd::ChangeField(property, object, propd::Member(object.GetBorder(), &DSBorder::innerStyles),
                       value, propd::CheckSides, propd::BorderFollowUp);
}

void GetBorderShadowValue(CDSObject& object, bool& value) {
    if (DSBorder* b = object.GetBorder()) value = b->shadow;
}

void SetBorderShadowValue(const CPropertyBase& property, CDSObject& object, const bool& value) {
    propd::ChangeField(property, object, propd::Member(object.GetBorder(), &DSBorder::shadow),
                       value, propd::NoCheck, propd::BorderFollowUp);
}

void GetBorderShadowColorValue(CDSObject& object, uint32_t& value) {
    if (DSBorder* b = object.GetBorder()) value = b->shadowColor;
}

void SetBorderShadowColorValue(const CPropertyBase& property, CDSObject& object,
                               const uint32_t& value) {
    propd::ChangeField(property, object, propd::Member(object.GetBorder(), &DSBorder::shadowColor),
                       value, propd::NoCheck, propd::BorderFollowUp);
}

void GetBorderShadowWidthValue(CDSObject& object, int32_t& value) {
    if (DSBorder* b = object.GetBorder()) value = b->shadowWidth;
}

void SetBorderShadowWidthValue(const CPropertyBase& property, CDSObject& object,
                               const int32_t& value) {
    propd::ChangeField(property, object, propd::Member(object.GetBorder(), &DSBorder::shadowWidth),
                       value, propd::NoCheck, propd::BorderFollowUp);
}

void GetBorderInnerIndentValue(CDSObject& object, int32_t& value) {
    if (DSBorder* b = object.GetBorder()) value = b->innerIndent;
}

void SetBorderInnerIndentValue(const CPropertyBase& property, CDSObject& object,
                               const int32_t& value) {
    // Neither the indent nor the shadow width is limited here: any 32-bit number is stored as
    // given.
    propd::ChangeField(property, object, propd::Member(object.GetBorder(), &DSBorder::innerIndent),
                       value, propd::NoCheck, propd::BorderFollowUp);
}

void GetBorderPenWidthValue(CDSObject& object, double& value) {
    if (DSPen* pen = propd::BorderPen(object)) value = pen->width;
}

void SetBorderPenWidthValue(const CPropertyBase& property, CDSObject& object, const double& value) {
    // Same range check as for an object's own pen, but the pen sits inside the border, so the
    // border follow-up is needed as well.
    propd::ChangeField(property, object, propd::PenMember(propd::BorderPen(object), &DSPen::width),
                       value, propd::CheckPenWidth, propd::BorderFollowUp);
}

void GetBorderPenColorValue(CDSObject& object, uint32_t& value) {
    if (DSPen* pen = propd::BorderPen(object)) value = pen->color;
}

void SetBorderPenColorValue(const CPropertyBase& property, CDSObject& object,
                            const uint32_t& value) {
    propd::ChangeField(property, object, propd::PenMember(propd::BorderPen(object), &DSPen::color),
                       value, propd::NoCheck, propd::BorderFollowUp);
}

void GetBorderPenStyleValue(CDSObject& object, int32_t& value) {
    if (DSPen* pen = propd::BorderPen(object)) value = pen->style;
}

void SetBorderPenStyleValue(const CPropertyBase& property, CDSObject& object,
                            const int32_t& value) {
    propd::ChangeField(property, object, propd::PenMember(propd::BorderPen(object), &DSPen::style),
                       value, propd::CheckPenStyle, propd::BorderFollowUp);
}

void GetBorderInnerPenWidthValue(CDSObject& object, double& value) {
    if (DSPen* pen = propd::BorderInnerPen(object)) value = pen->width;
}

void SetBorderInnerPenWidthValue(const CPropertyBase& property, CDSObject& object,
                                 const double& value) {
    propd::ChangeField(property, object,
                       propd::PenMember(propd::BorderInnerPen(object), &DSPen::width), value,
                       propd::CheckPenWidth, propd::BorderFollowUp);
}

void GetBorderInnerPenColorValue(CDSObject& object, uint32_t& value) {
    if (DSPen* pen = propd::BorderInnerPen(object)) value = pen->color;
}

void SetBorderInnerPenColorValue(const CPropertyBase& property, CDSObject& object,
                                 const uint32_t& value) {
    propd::ChangeField(property, object,
                       propd::PenMember(propd::BorderInnerPen(object), &DSPen::color), value,
                       propd::NoCheck, propd::BorderFollowUp);
}

void GetBorderInnerPenStyleValue(CDSObject& object, int32_t& value) {
    if (DSPen* pen = propd::BorderInnerPen(object)) value = pen->style;
}

void SetBorderInnerPenStyleValue(const CPropertyBase& property, CDSObject& object,
                                 const int32_t& value) {
    propd::ChangeField(property, object,
                       propd::PenMember(propd::BorderInnerPen(object), &DSPen::style), value,
                       propd::CheckPenStyle, propd::BorderFollowUp);
}

// ---- Dialogs ----------------------------------------------------------------------------------

IDesignDialogs* GetPropertyDialogs(const CPropertyBase& property, const DSObjectList& objects) {
    // The host is found through the first object, and each step may be missing: no objects, a null
    // entry, no host, or a host without dialogs all end in null.
    IDesignerHost* host =
        objects.empty() || !objects.front() ? nullptr : objects.front()->GetHost();
    IDesignDialogs* dialogs = host ? host->GetDialogs() : nullptr;
    // A missing service is written to the log and treated as a dialog the user did not accept, so
    // the property keeps its value and no exception is thrown.
    if (!dialogs)
        marvane::GetLogWriter().WriteMessage(u"Dialog of " + property.GetEnglishName() +
                                             u": no dialog service, not accepted.");
    return dialogs;
}

namespace propd {

// The first object's text value for a dialog; false without an object or a dialog service.
bool DialogText(const CPropertyBase& property, const DSObjectList& objects,
                IDesignDialogs*& dialogs, std::u16string& text) {
    if (objects.empty() || !objects.front()) return false;
    // Fills the caller's `dialogs` as well as the text, so that on true both can be used at once.
    // The dialog starts from the first object's text even when the selection holds different ones.
    dialogs = GetPropertyDialogs(property, objects);
    if (!dialogs) return false;
    DSPropertyValue current;
    property.ReadValue(*objects.front(), current);
    text = std::move(current.text);
    return true;
}

}  // namespace propd

DSDialogResult ShowTextLoadDialog(const CPropertyBase& property, const DSObjectList& objects) {
    IDesignDialogs* dialogs = nullptr;
    std::u16string text;
    if (!propd::DialogText(property, objects, dialogs, text)) return {};
    return dialogs->ShowTextLoadDialog(text);
}

DSDialogResult ShowMemoTextDialog(const CPropertyBase& property, const DSObjectList& objects) {
    IDesignDialogs* dialogs = nullptr;
    std::u16string text;
    if (!propd::DialogText(property, objects, dialogs, text)) return {};
    return dialogs->ShowMemoTextDialog(text);
}

DSDialogResult ShowPictureFileDialog(const CPropertyBase& property, const DSObjectList& objects) {
    // A picture dialog starts from no current value, so the service is asked for directly instead
    // of through DialogText.
    IDesignDialogs* dialogs = GetPropertyDialogs(property, objects);
    return dialogs ? dialogs->ShowOpenPictureFileDialog() : DSDialogResult{};
}

DSDialogResult ShowEventScriptDialog(const CPropertyBase& property, const DSObjectList& objects) {
    IDesignDialogs* dialogs = nullptr;
    std::u16string text;
    if (!propd::DialogText(property, objects, dialogs, text)) return {};
    // The display name number goes along with the text so that the host can tell which script is
    // being edited.
    return dialogs->ShowEventScriptDialog(text, property.GetDisplayNameId());
}

}  // namespace vexil
