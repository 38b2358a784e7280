/*
 * Turns the properties shared by a set of design objects into a tree of rows and carries edits
 * from the rows back to the objects. Inspect finds the objects' common class, picks the properties
 * that apply to it and are not hidden, and sorts the rows; Refresh sets their states and loads
 * their values. An edit first sits in a row's editor text or in its hold and reaches the objects
 * through Commit. Parts of a compound value are gathered into their parent row, which does the
 * writing. Hiding is kept per property index and class id, with class names resolved through a
 * table.
 */
#include "designer/inspection.h"

#include <algorithm>
#include <utility>

#include "core/exceptions.h"
#include "core/strings.h"
#include "designer/model/object.h"
#include "engine/model/values/enumtables.h"

namespace vexil {

namespace {

struct DesignClassName {
    const char16_t* name;
    DSClassId id;
};

// Base ids come first because derived ids are made from them, and the kind-of tests below rely on
// that nesting: a rule for TextBox also reaches StaticBox. CellBase and ColumnCell name the same
// id.
std::vector<DesignClassName> BuildDesignClassNames() {
    const DSClassId section = 2, control = 3, cellBase = 1;
    const DSClassId reportSection = MakeClassId(1, section);
    const DSClassId columnSection = MakeClassId(2, section);
    const DSClassId groupSection = MakeClassId(3, section);
    const DSClassId textBox = MakeClassId(1, control);
    return {
        {u"Report", 4},
        {u"Parameter", 10},
        {u"CellBase", cellBase},
        {u"ColumnCell", cellBase},
        {u"Section", section},
        {u"ReportSection", reportSection},
        {u"ColumnSection", columnSection},
        {u"GroupSection", groupSection},
        {u"PageHeader", MakeClassId(5, section)},
        {u"PageFooter", MakeClassId(6, section)},
        {u"ReportHeader", MakeClassId(1, reportSection)},
        {u"ReportFooter", MakeClassId(2, reportSection)},
        {u"DetailGrid", 9},
        {u"Column", 8},
        {u"ColumnContent", MakeClassId(1, columnSection)},
        {u"ColumnTitle", MakeClassId(2, columnSection)},
        {u"ColumnContentCell", MakeClassId(1, cellBase)},
        {u"ColumnTitleCell", MakeClassId(2, cellBase)},
        {u"Group", 5},
        {u"Recordset", 6},
        {u"Field", 7},
        {u"ChartAxis", 13},
        {u"GroupHeader", MakeClassId(1, groupSection)},
        {u"GroupFooter", MakeClassId(2, groupSection)},
        {u"CrossTab", 12},
        {u"Control", control},
        {u"TextBox", textBox},
        {u"StaticBox", MakeClassId(1, textBox)},
        {u"MemoBox", MakeClassId(5, textBox)},
        {u"FieldBox", MakeClassId(3, textBox)},
        {u"SummaryBox", MakeClassId(4, textBox)},
        {u"SystemVarBox", MakeClassId(2, textBox)},
        {u"CharGridBox", MakeClassId(10, control)},
        {u"ShapeBox", MakeClassId(2, control)},
        {u"Line", MakeClassId(5, control)},
        {u"Chart", MakeClassId(7, control)},
        {u"Barcode", MakeClassId(8, control)},
        {u"PictureBox", MakeClassId(3, control)},
        {u"SubReport", MakeClassId(6, control)},
        {u"FreeGrid", MakeClassId(9, control)},
        {u"FreeGridRow", MakeClassId(4, section)},
        {u"FreeGridColumn", 15},
        {u"FreeGridCell", MakeClassId(4, cellBase)},
        {u"ChartSeries", 14},
    };
}

bool IsPickedByDoubleClick(DSPropertyKind kind) {
    return kind == DSPropertyKind::Enum || kind == DSPropertyKind::Boolean ||
           kind == DSPropertyKind::BitsetChild;
}

}  // namespace

// Matches the name exactly, case included. The result 0 means unknown and makes ShowClassProperty
// and ShowOneProperty do nothing.
DSClassId FindDesignClassId(const std::u16string& className) {
    static const std::vector<DesignClassName> names = BuildDesignClassNames();
    for (const DesignClassName& entry : names)
        if (className == entry.name) return entry.id;
    return 0;
}

// ---- CPropertyVisibility ------------------------------------------------------------------------

void CPropertyVisibility::SetHidden(int32_t globalIndex, DSClassId classId, bool hidden) {
    if (globalIndex < 0) return;
    if (static_cast<size_t>(globalIndex) >= hidden_.size())
        hidden_.resize(static_cast<size_t>(globalIndex) + 1);
    // Holds the class ids this property is hidden for, without duplicates. Showing removes just
    // the entry with the same id: a property hidden for Control stays hidden for a text box even
    // after it is shown for TextBox, because IsHidden still matches the Control entry.
    std::vector<DSClassId>& classes = hidden_[static_cast<size_t>(globalIndex)];
    auto found = std::find(classes.begin(), classes.end(), classId);
    if (hidden && found == classes.end()) classes.push_back(classId);
    if (!hidden && found != classes.end()) classes.erase(found);
}

void CPropertyVisibility::ShowClassProperty(const CDesignPropertyList& list,
                                            const std::u16string& className, bool show) {
    const DSClassId id = FindDesignClassId(className);
    if (id == 0) return;
    // Takes in properties of the classes the named one derives from, but files the rule under the
    // named class, so its sibling classes are unaffected.
    for (size_t i = 0; i < list.size(); ++i)
        if (IsClassIdKindOf(id, list.at(i).GetClassId()))
            SetHidden(static_cast<int32_t>(i), id, !show);
}

void CPropertyVisibility::ShowOneProperty(const CDesignPropertyList& list,
                                          const std::u16string& className,
                                          const std::u16string& propertyName, bool show) {
    const DSClassId id = FindDesignClassId(className);
    if (id == 0) return;
    for (size_t i = 0; i < list.size(); ++i) {
        const CPropertyBase& p = list.at(i);
        if (IsClassIdKindOf(id, p.GetClassId()) && p.GetEnglishName() == propertyName) {
            SetHidden(static_cast<int32_t>(i), id, !show);
            return;
        }
    }
}

bool CPropertyVisibility::IsHidden(int32_t globalIndex, DSClassId objectClass) const {
    if (globalIndex < 0 || static_cast<size_t>(globalIndex) >= hidden_.size()) return false;
    for (DSClassId hiddenFor : hidden_[static_cast<size_t>(globalIndex)])
        if (IsClassIdKindOf(objectClass, hiddenFor)) return true;
    return false;
}

// ---- CPropertyInspection ------------------------------------------------------------------------

CPropertyInspection::CPropertyInspection(const CDesignPropertyList& list,
                                         const CPropertyVisibility& visibility)
    : list_(list), visibility_(visibility) {}

CPropertyInspection::~CPropertyInspection() = default;

std::unique_ptr<DSPropertyRow> CPropertyInspection::MakeRow(const CPropertyBase& property,
                                                            int32_t globalIndex,
                                                            DSPropertyRow* parent) {
    auto row = std::make_unique<DSPropertyRow>();
    row->property = &property;
    row->globalIndex = globalIndex;
    row->parent = parent;
    // Parts are asked for first because a property may have children as well: IsDefaultValue looks
    // up a bit set's bits among the children, yet here they become part rows. Part rows share the
    // parent's property and are given no global index. The raw parent pointers stay valid when
    // rows are sorted, since each row is held by a unique_ptr.
    if (property.GetPartCount() > 0) {
        for (int32_t i = 0; i < property.GetPartCount(); ++i) {
            auto part = std::make_unique<DSPropertyRow>();
            part->property = &property;
            part->part = i;
            part->parent = row.get();
            row->children.push_back(std::move(part));
        }
    } else {
        for (const DSPropertyChild& member : property.GetChildren())
            row->children.push_back(MakeRow(*member.property, member.globalIndex, row.get()));
    }
    return row;
}

void CPropertyInspection::Inspect(const DSObjectList& objects, bool localized, bool alphabetical) {
    // Frees the former rows, so row pointers obtained earlier, for example from FindRow, are dead
    // from here on.
    rows_.clear();
    objects_ = objects;
    localized_ = localized;
    commonClass_ = 0;
    if (objects_.empty()) return;
    commonClass_ = objects_.front()->GetClassId();
    for (size_t i = 1; i < objects_.size(); ++i)
        commonClass_ = CommonClassId(commonClass_, objects_[i]->GetClassId());

    const int32_t published = visibility_.GetPublishedCategories();
    for (size_t i = 0; i < list_.size(); ++i) {
        const CPropertyBase& p = list_.at(i);
        const int32_t index = static_cast<int32_t>(i);
        // Members of a group are left out because MakeRow puts them under the group's row. The
        // category is a bit mask here and the sort key below.
        if (p.GetParentGroup() || !p.AppliesTo(commonClass_) || !(p.GetCategory() & published) ||
            visibility_.IsHidden(index, commonClass_))
            continue;
        rows_.push_back(MakeRow(p, index, nullptr));
    }
    // With Width in category 1 and Align in category 2, Width comes first by category and Align
    // first alphabetically. Names compare without case, and the stable sort keeps list order for
    // equal ones.
    std::stable_sort(rows_.begin(), rows_.end(), [&](const auto& a, const auto& b) {
        if (!alphabetical && a->property->GetCategory() != b->property->GetCategory())
            return a->property->GetCategory() < b->property->GetCategory();
        return marvane::StringCompareNoCase(a->property->GetDisplayName(localized_),
                                            b->property->GetDisplayName(localized_)) < 0;
    });
    Refresh();
}

void CPropertyInspection::Refresh() {
    for (auto& row : rows_) UpdateVisibility(*row);
    for (auto& row : rows_) Load(*row);
}

DSPropertyRow* CPropertyInspection::FindRow(const std::u16string& path) const {
    const std::vector<std::unique_ptr<DSPropertyRow>>* rows = &rows_;
    DSPropertyRow* found = nullptr;
    size_t begin = 0;
    // Goes one level down per name, comparing English names whatever language is displayed. For
    // Font.Bold the first pass ends at the dot, 4, and sets begin to 5; the second ends at 9 and
    // sets begin to 10, which stops the loop. The <= makes a path ending in a dot look for an
    // empty name instead of returning the parent row.
    while (begin <= path.size()) {
        size_t dot = path.find(u'.', begin);
        if (dot == std::u16string::npos) dot = path.size();
        const std::u16string name = path.substr(begin, dot - begin);
        found = nullptr;
        for (const auto& row : *rows) {
            const std::u16string rowName = row->IsPart()
                                               ? row->property->GetPartName(row->part, false)
                                               : row->property->GetEnglishName();
            if (rowName == name) {
                found = row.get();
                break;
            }
        }
        if (!found) return nullptr;
        rows = &found->children;
        begin = dot + 1;
    }
    return found;
}

void CPropertyInspection::UpdateVisibility(DSPropertyRow& row) {
    int32_t state = kStateEditable;
    // A part takes over the state of its parent, which the recursion has set just before. Other
    // rows store only their own state; GetVisibilityState adds what their ancestors impose.
    if (row.IsPart()) state = GetVisibilityState(*row.parent);
    if (state == kStateEditable && !row.IsPart()) state = row.property->GetState(objects_);
    row.state = state;
    for (auto& child : row.children) UpdateVisibility(*child);
}

int32_t CPropertyInspection::GetVisibilityState(const DSPropertyRow& row) {
    // The nearest row that is not editable decides, beginning with the row itself, so a member
    // that is editable on its own still takes the state of its group.
    for (const DSPropertyRow* r = &row; r; r = r->parent)
        if (r->state != kStateEditable) return r->state;
    return kStateEditable;
}

bool CPropertyInspection::HasShownValue(const DSPropertyRow& row) {
    return row.hold.uniform && GetVisibilityState(row) != kStateNotApplicable;
}

void CPropertyInspection::Load(DSPropertyRow& row) {
    if (GetVisibilityState(row) == kStateNotApplicable || objects_.empty()) return;
    if (row.IsNormalGroup()) {
        for (auto& member : row.children) Load(*member);
        return;
    }
    if (row.IsPart()) {
        // The parent reads the objects and refreshes all its parts together.
        Load(*row.parent);
        return;
    }
    row.property->LoadFromObjects(objects_, row.hold);
    if (!row.children.empty()) LoadParts(row);
}

void CPropertyInspection::LoadParts(DSPropertyRow& row) {
    const CPropertyBase& p = *row.property;
    // Load has already returned for an empty selection, so values.front() exists. For two objects
    // with the parts 10, 5 and 10, 8 the first part is uniform; the second is not, and its hold
    // keeps 5 from the first object.
    std::vector<DSPropertyValue> values(objects_.size());
    for (size_t i = 0; i < objects_.size(); ++i) p.ReadValue(*objects_[i], values[i]);
    for (auto& child : row.children) {
        DSPropertyHold& hold = child->hold;
        hold.value = p.GetPart(values.front(), child->part);
        hold.uniform = true;
        hold.modified = false;
        for (size_t i = 1; i < values.size() && hold.uniform; ++i) {
            const DSPropertyValue other = p.GetPart(values[i], child->part);
            hold.uniform = other.boolean == hold.value.boolean && other.number == hold.value.number;
        }
    }
}

std::u16string CPropertyInspection::GetValueText(const DSPropertyRow& row) const {
    if (!HasShownValue(row)) return {};
    if (row.IsNormalGroup()) {
        std::u16string text;
        for (size_t i = 0; i < row.children.size(); ++i) {
            // A member without a common value adds empty text but keeps its separator: 10,
            // differing values, 3 gives 10;;3.
            if (i) text += u';';
            text += GetValueText(*row.children[i]);
        }
        return text;
    }
    if (row.IsPart()) return row.property->GetPartText(row.hold.value, localized_);
    return row.property->GetValueText(row.hold.value, localized_);
}

// Judged by the first object alone, even when several are inspected. A part with no matching child
// property counts as not default.
bool CPropertyInspection::IsDefaultValue(const DSPropertyRow& row) const {
    if (objects_.empty()) return false;
    if (row.IsNormalGroup()) {
        for (const auto& member : row.children)
            if (!IsDefaultValue(*member)) return false;
        return true;
    }
    if (row.IsPart()) {
        // A bit is default when it equals that bit of the bit set's default bits.
        const std::vector<DSPropertyChild>& bits = row.property->GetChildren();
        const size_t part = static_cast<size_t>(row.part);
        return part < bits.size() && bits[part].property->IsDefaultValue(*objects_.front());
    }
    return row.property->IsDefaultValue(*objects_.front());
}

bool CPropertyInspection::OpenEditor(DSPropertyRow& row) {
    // An editor already open is left alone, so typed text survives a second call.
    if (row.editor.open) return true;
    if (row.IsNormalGroup() || GetVisibilityState(row) != kStateEditable) return false;
    row.editor.open = true;
    row.editor.modified = false;
    row.editor.text = row.hold.uniform ? GetValueText(row) : std::u16string();
    return true;
}

void CPropertyInspection::CloseEditor(DSPropertyRow& row) {
    // Drops typed text that Commit has not read yet; a value set by ChooseValue sits in the hold
    // and stays pending.
    row.editor = DSPropertyEditor{};
}

bool CPropertyInspection::TypeText(DSPropertyRow& row, const std::u16string& text) {
    if (!OpenEditor(row)) return false;
    row.editor.text = text;
    row.editor.modified = true;
    return true;
}

void CPropertyInspection::ChooseValue(DSPropertyRow& row, const DSPropertyValue& value) {
    row.hold.value = value;
    row.hold.modified = true;
    // Must be set before GetValueText, which returns empty text for a row that is not uniform.
    // Clearing the editor's flag below keeps ReadEditorIfModified from parsing the text back over
    // the chosen value.
    row.hold.uniform = true;
    if (row.editor.open) {
        row.editor.text = GetValueText(row);
        row.editor.modified = false;
    }
}

DSPropertyValue CPropertyInspection::ParseRowText(const DSPropertyRow& row,
                                                  const std::u16string& text) const {
    return row.IsPart() ? row.property->ParsePartText(text) : row.property->ParseText(text);
}

void CPropertyInspection::ReadEditorIfModified(DSPropertyRow& row) {
    if (!row.editor.open || !row.editor.modified) return;
    // Parsing comes before any flag changes: if it throws, the hold is untouched and the text
    // still counts as unread.
    row.hold.value = ParseRowText(row, row.editor.text);
    row.hold.modified = true;
    row.editor.modified = false;
    row.hold.uniform = true;
    if (!row.IsPart() && !row.children.empty() && !row.IsNormalGroup()) {
        // The whole typed value is written: every part counts as edited.
        for (auto& child : row.children) {
            child->hold.value = row.property->GetPart(row.hold.value, child->part);
            child->hold.uniform = true;
            child->hold.modified = false;
        }
        // One bit per part: three parts give (1 << 3) - 1 = 7. At 64 parts the shift would be
        // undefined, so all bits are set directly.
        const int32_t parts = std::min<int32_t>(row.property->GetPartCount(), 64);
        row.hold.changedParts = parts >= 64 ? ~uint64_t{0} : (uint64_t{1} << parts) - 1;
    }
}

void CPropertyInspection::CollectPartChanges(DSPropertyRow& row) {
    // Part edits go on top of the whole value, so Commit reads the row's own editor first. Part 2
    // adds 4 to changedParts, which tells edited parts from those merely carried along in the
    // value.
    for (auto& child : row.children) {
        ReadEditorIfModified(*child);
        if (!child->hold.modified) continue;
        row.property->SetPart(row.hold.value, child->part, child->hold.value);
        child->hold.modified = false;
        if (child->part < 64) row.hold.changedParts |= uint64_t{1} << child->part;
        row.hold.modified = true;
    }
}

DSCommitResult CPropertyInspection::Commit(DSPropertyRow& row) {
    // A part is written through its parent, which also takes along pending edits of the sibling
    // parts.
    DSPropertyRow& target = row.IsPart() ? *row.parent : row;
    DSCommitResult result;
    if (target.IsNormalGroup() || GetVisibilityState(target) != kStateEditable) return result;
    try {
        ReadEditorIfModified(target);
        if (!target.children.empty()) CollectPartChanges(target);
        result.written = target.property->ApplyToObjects(objects_, target.hold);
    } catch (const marvane::CvxException& e) {
        // Only CvxException becomes a result; other exceptions go on to the caller. Returning
        // before the reload leaves the typed text in the editor to be corrected.
        result.failed = true;
        result.error = e.message();
        return result;
    }
    if (result.written) {
        // The editor shows what the objects hold now.
        Load(target);
        // For a part, its own editor needs refreshing besides the parent's; for other rows both
        // pointers are the same and the second pass changes nothing.
        for (DSPropertyRow* r : {&target, &row})
            if (r->editor.open) {
                r->editor.text = r->hold.uniform ? GetValueText(*r) : std::u16string();
                r->editor.modified = false;
            }
    }
    return result;
}

DSCommitResult CPropertyInspection::Activate(DSPropertyRow& row) {
    DSPropertyKind kind = row.property->GetKind();
    // A bit can be toggled; a part of another property counts as a float, which has no next value
    // and ends with the empty result below.
    if (row.IsPart())
        kind = kind == DSPropertyKind::Bitset ? DSPropertyKind::BitsetChild : DSPropertyKind::Float;
    if (!IsPickedByDoubleClick(kind) || GetVisibilityState(row) != kStateEditable) return {};
    // The list's next item; without a known value (objects that differ) the first one.
    DSPropertyValue next = row.hold.value;
    if (kind == DSPropertyKind::Enum) {
        const auto& items = static_cast<const CEnumProperty&>(*row.property);
        if (row.hold.uniform)
            next.integer = items.NextValue(next.integer);
        else if (items.GetItems() && items.GetItems()->count > 0)
            next.integer = items.GetItems()->items[0].value;
    } else {
        // The two items are true and false, in that order.
        next.boolean = row.hold.uniform ? !next.boolean : true;
    }
    // Marks the hold as modified, which is how Commit finds a part's new value when it collects
    // the parts. The next value was counted from the hold, not from text typed but uncommitted.
    ChooseValue(row, next);
    return Commit(row);
}

void CPropertyInspection::Expand(DSPropertyRow& row, bool expanded) {
    // Expanding updates the children's states but loads no values. The row's own state must be
    // current, since part rows copy it.
    row.expanded = expanded;
    if (expanded)
        for (auto& child : row.children) UpdateVisibility(*child);
}

}  // namespace vexil
