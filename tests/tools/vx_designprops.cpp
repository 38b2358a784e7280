// vx-designprops: prints the designer's property list, every field of every descriptor in list
// order, for a person to read (and for the designer tests to compare with the tables the list
// is built from). After the global list come the pen properties as AddPenProperties and
// AddSecondPenProperties add them for a class, under a group made here for them.
//
// Whether a new object holds a descriptor's default is asked of a new object of the
// descriptor's class: a design report made for nothing, its sections, a parameter, a recordset
// with a field, a text cell, a control of each type and a detail grid with its parts and its
// cross table; other classes a plain object with a pen and a border.
//
// The texts are the Simplified Chinese ones unless the language code given ("en") says
// otherwise. Exit status 1 when the list cannot be built.
#include <cstdio>
#include <string>
#include <vector>

#include "core/encodings.h"
#include "core/exceptions.h"
#include "core/lang.h"
#include "designer/model/cellbase.h"
#include "designer/model/chart.h"
#include "designer/model/controls.h"
#include "designer/model/crosstab.h"
#include "designer/model/detailgrid.h"
#include "designer/model/freegrid.h"
#include "designer/model/object.h"
#include "designer/model/properties.h"
#include "designer/model/recordset.h"
#include "designer/model/report.h"
#include "engine/model/report/object.h"
#include "engine/model/values/enumtables.h"

using namespace vexil;

namespace {

// A design object with every value at its default, to ask the default predicates.
class ProbeObject : public CDSObject {
public:
    // Passes null for both pointers, so this object is tied to no report or section and a
    // predicate sees just what construction left in it.
    ProbeObject() : CDSObject(nullptr, nullptr, 0) {}
    std::u16string GetTypeText() const override { return u"Probe"; }
    // The accessors hand out the members below, so a predicate that reads a pen or border through
    // the object meets a freshly constructed one.
    DSPen* GetPen() override { return &pen; }
    DSPen* GetSecondPen() override { return &secondPen; }
    DSBorder* GetBorder() override { return &border; }
    DSPen pen, secondPen;
    DSBorder border;
};

// The result is a temporary: the calls in Dump take c_str() from it inside the printf statement,
// where it still lives. A pointer kept longer would dangle.
std::string U8(const std::u16string& text) {
    return marvane::Utf16ToUtf8(text);
}

// An unlisted category gives "?"; Dump prints the number in front of the name, so the value can
// still be read.
const char* CategoryName(int32_t category) {
    switch (category) {
        case kCategoryDesign:
            return "Design";
        case kCategoryLayout:
            return "Layout";
        case kCategoryAppearance:
            return "Appearance";
        case kCategoryData:
            return "Data";
        case kCategoryAction:
            return "Action";
        case kCategoryScript:
            return "Script";
        case kCategoryMisc:
            return "Misc";
        default:
            return "?";
    }
}

// The names of the shared accessors, as the tables name them.
struct NamedFunction {
    // The address is held without its type, so getters, setters and dialogs of different
    // signatures fit in one table. It serves for comparison and is not called through.
    const void* function;
    const char* name;
};
// Takes address and name from the same token, so the two cannot drift apart. The name must stand
// for a single function: the address of an overloaded one would be ambiguous here.
#define VX_NAMED(f) \
    { reinterpret_cast<const void*>(&f), #f }
// A shared accessor that is not listed here is printed as "(own)", as if it belonged to one
// descriptor, so a new shared one needs a line in this table.
const NamedFunction kAccessors[] = {
    VX_NAMED(GetLockValue),
    VX_NAMED(SetLockValue),
    VX_NAMED(GetTagValue),
    VX_NAMED(SetTagValue),
    VX_NAMED(GetNameValue),
    VX_NAMED(SetNameValue),
    VX_NAMED(GetPenWidthValue),
    VX_NAMED(SetPenWidthValue),
    VX_NAMED(GetPenColorValue),
    VX_NAMED(SetPenColorValue),
    VX_NAMED(GetPenStyleValue),
    VX_NAMED(SetPenStyleValue),
    VX_NAMED(GetSecondPenWidthValue),
    VX_NAMED(SetSecondPenWidthValue),
    VX_NAMED(GetSecondPenColorValue),
    VX_NAMED(SetSecondPenColorValue),
    VX_NAMED(GetSecondPenStyleValue),
    VX_NAMED(SetSecondPenStyleValue),
    VX_NAMED(ShowTextLoadDialog),
    VX_NAMED(ShowMemoTextDialog),
    VX_NAMED(ShowEventScriptDialog),
};
#undef VX_NAMED

// Tells three cases apart: a null pointer is "none", an address in kAccessors gives its name, and
// any other address is "(own)".
std::string FunctionName(const void* function) {
    if (!function) return "none";
    for (const NamedFunction& f : kAccessors)
        if (f.function == function) return f.name;
    return "(own)";
}

// P must be the typed class the descriptor was really built as, because the static_cast checks
// nothing at run time. AccessorsOf chooses P from the descriptor's kind.
template <class P>
std::string Accessors(const CPropertyBase& p) {
    const auto& typed = static_cast<const P&>(p);
    return "getter " + FunctionName(reinterpret_cast<const void*>(typed.GetGetter())) +
           ", setter " + FunctionName(reinterpret_cast<const void*>(typed.GetSetter()));
}

// Maps the kind to the value type its accessors work with. Kinds without a case, such as Enum and
// Bitset, are read as int32_t, so a new kind with another value type needs its own case; otherwise
// the cast in Accessors would go to the wrong class.
std::string AccessorsOf(const CPropertyBase& p) {
    switch (p.GetKind()) {
        case DSPropertyKind::String:
        case DSPropertyKind::CommandString:
        case DSPropertyKind::ListString:
        case DSPropertyKind::ListStringEx:
        case DSPropertyKind::MultiObjRel:
            return Accessors<CTypedProperty<std::u16string>>(p);
        case DSPropertyKind::Boolean:
            return Accessors<CTypedProperty<bool>>(p);
        case DSPropertyKind::Color:
            return Accessors<CTypedProperty<uint32_t>>(p);
        case DSPropertyKind::Float:
            return Accessors<CTypedProperty<double>>(p);
        case DSPropertyKind::Font:
            return Accessors<CTypedProperty<marvane::CmvFontData>>(p);
        case DSPropertyKind::Picture:
            return Accessors<CTypedProperty<std::shared_ptr<CvxPicture>>>(p);
        case DSPropertyKind::FloatPair:
            return Accessors<CTypedProperty<DSDoublePair>>(p);
        // Answered with fixed words and no cast, so a child's own accessors are not looked at.
        case DSPropertyKind::BitsetChild:
            return "the bit set's";
        default:
            return Accessors<CTypedProperty<int32_t>>(p);
    }
}

// Gives the table's name, then value, name and display text id of each item. Items 0 "A" with text
// 10 and 1 "B" with text 11 in a table T come out as "T: 0 A 10, 1 B 11".
std::string ItemsText(const EnumTable* table) {
    if (!table) return "none";
    std::string text = table->enumName;
    text += ":";
    for (const EnumItem& item : *table)
        text += " " + std::to_string(item.value) + " " + U8(item.name) + " " +
                std::to_string(item.displayTextId) + ",";
    // Drops the comma after the last item. A table without items ends in ":" and stays as it is.
    if (text.back() == ',') text.pop_back();
    return text;
}

// Gives what a descriptor holds beyond the common fields. As in AccessorsOf, the unchecked casts
// rely on the kind naming the real class.
std::string KindData(const CPropertyBase& p) {
    switch (p.GetKind()) {
        case DSPropertyKind::Enum:
            return "items " + ItemsText(static_cast<const CEnumProperty&>(p).GetItems());
        case DSPropertyKind::Bitset: {
            const auto& b = static_cast<const CBitsetProperty&>(p);
            return "bits " + ItemsText(b.GetBits()) + "; default bits " +
                   std::to_string(b.GetDefaultBits());
        }
        case DSPropertyKind::BitsetChild:
            return "bit " +
                   std::to_string(static_cast<const CBitsetProperty::CChildProperty&>(p).GetBit());
        case DSPropertyKind::FloatPair: {
            const auto& f = static_cast<const CFloatPairProperty&>(p);
            return "children " + U8(f.GetChildName(0)) + " " + std::to_string(f.GetChildNameId(0)) +
                   ", " + U8(f.GetChildName(1)) + " " + std::to_string(f.GetChildNameId(1));
        }
        // Both list kinds are read through CListStringProperty, so the descriptors of either kind
        // must be of that class or derived from it.
        case DSPropertyKind::ListString:
        case DSPropertyKind::ListStringEx:
            return static_cast<const CListStringProperty&>(p).IsSorted() ? "sorted list"
                                                                         : "unsorted list";
        default:
            return "-";
    }
}

// Id 0 is printed bare, without a lookup. Other ids are looked up when printed, so the language
// must be chosen before Dump runs.
std::string Text(int32_t id) {
    if (!id) return "0";
    return std::to_string(id) + " " + U8(marvane::GetLangText(id));
}

// A cell with values of its own, as a grid holds it: a text cell at the start.
class ProbeCell : public CDSCellBase {
public:
    explicit ProbeCell(CDSSection& section) : CDSCellBase(section, kColumnContentCell, 0) {
        FreeCell = false;
        EnsureContentBox();
    }
    std::u16string GetTypeText() const override { return u"Cell"; }
    int32_t GetControlPathKind() const override { return 28; }
    bool CanAcceptControl(int32_t) const override { return true; }
    // Paints with the cell's own font; the overrides after it give fixed answers: no data node is
    // taken, moves and resets do nothing, and the cell is at no edge and has no lines.
    const marvane::CmvFont* GetPaintFont() const override { return GetOwnFont(); }
    void ApplyDataNode(CDSObject&) override {}
    bool CanTakeDataNode(int32_t) const override { return false; }
    int32_t GetCellPosition() const override { return 0; }
    void SelectNextCell() override {}
    void SelectPreviousCell() override {}
    void ResetCellValues() override {}
    bool IsAtRightEdge() const override { return false; }
    bool IsAtBottomEdge() const override { return false; }
    bool HasColumnLine() const override { return false; }
    bool HasRowLine() const override { return false; }
    DSPen GetColumnLinePen() const override { return {}; }
    DSPen GetRowLinePen() const override { return {}; }
};

// New objects of the design classes, to ask the default predicates.
class Probes {
public:
    // The objects refer to one another, and members are built in the order they are declared, not
    // in the order of this list. The report must stay declared before the sections, the recordset
    // before its field and the report header before the cell.
    Probes()
        : report_(nullptr, nullptr),
          pageHeader_(report_),
          reportHeader_(report_),
          reportFooter_(report_),
          parameter_(report_),
          recordset_(report_, report_),
          field_(recordset_),
          cell_(reportHeader_),
          grid_(report_) {
        // The controls go into the report header's trick cell and are owned by controls_. The
        // vector holds pointers, so its growth does not move the controls.
        for (int32_t type : {1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12, 13, 14})
            controls_.push_back(CreateDesignControl(reportHeader_.GetTrickCell(), type));
        CDSColumn& column = grid_.InsertColumn(false);
        CDSGroup& group = grid_.AddGroup();
        // Plain pointers into grid_, which owns the parts. For() calls through each entry without
        // a null test, so each part must exist once the column and group above are made.
        gridObjects_ = {&grid_,
                        &grid_.GetTitleBand(),
                        &grid_.GetContentBand(),
                        &column,
                        column.GetTitleCell(),
                        column.GetContentCell(),
                        &group,
                        &group.GetHeader(),
                        &group.GetFooter(),
                        &grid_.GetCrossTab()};
        // Adds the parts that are reached through a control already made. They are borrowed from
        // the control, so controls_ must not lose an element while parts_ is in use.
        for (auto& c : controls_)
            if (auto* grid = dynamic_cast<CDSFreeGrid*>(c.get())) {
                parts_.push_back(&grid->ColumnAt(1));
                parts_.push_back(&grid->CellAt(1, 1));
            } else if (auto* chart = dynamic_cast<CDSChart*>(c.get())) {
                parts_.push_back(&chart->GetAxis(0));
                parts_.push_back(&chart->GetSeries(0));
            }
    }

    // The first probe of the descriptor's class or of a class derived from it.
    CDSObject& For(const CPropertyBase& p) {
        // The order matters: when several objects derive from the wanted class, the earliest one
        // answers, and its values decide the printed default.
        std::vector<CDSObject*> objects = {&report_,       &pageHeader_, &reportHeader_,
                                           &reportFooter_, &parameter_,  &recordset_,
                                           &field_,        &cell_};
        for (auto& c : controls_) objects.push_back(c.get());
        objects.insert(objects.end(), gridObjects_.begin(), gridObjects_.end());
        objects.insert(objects.end(), parts_.begin(), parts_.end());
        // An exact match is sought through the whole list first. With a single pass, an object of
        // a derived class standing earlier could answer in place of one of the class itself.
        for (CDSObject* o : objects)
            if (o->GetClassId() == p.GetClassId()) return *o;
        // Class id 0 skips the search for derived classes and, without an exact match, ends at the
        // plain object.
        if (p.GetClassId() != 0)
            for (CDSObject* o : objects)
                if (IsClassIdKindOf(o->GetClassId(), p.GetClassId())) return *o;
        // The plain object is not in the list above, so it answers just when both searches find
        // nothing.
        return plain_;
    }

private:
    ProbeObject plain_;
    CDSReport report_;
    CDSPageHeader pageHeader_;
    CDSReportHeader reportHeader_;
    CDSReportFooter reportFooter_;
    CDSParameter parameter_;
    CDSRecordset recordset_;
    CDSField field_;
    ProbeCell cell_;
    std::vector<std::unique_ptr<CDSControl>> controls_;
    CDSDetailGrid grid_;
    std::vector<CDSObject*> gridObjects_;
    // A free grid's column and cell, a chart's X axis and series.
    std::vector<CDSObject*> parts_;
};

// The number after "#" is the descriptor's index in this list; the group and children lines refer
// to it. Each call makes its own probes, which all descriptors of the list share. Slots are asked
// for only if withSlots is set.
void Dump(const CDesignPropertyList& list, bool withSlots) {
    Probes probes;
    for (size_t i = 0; i < list.size(); ++i) {
        const CPropertyBase& p = list.at(i);
        CDSObject& probe = probes.For(p);
        std::printf("#%zu %s", i, U8(p.GetEnglishName()).c_str());
        if (withSlots) std::printf("  (builder %s)", GetBuilderSlotName(list.SlotOf(i)));
        std::printf("\n");
        std::printf("  kind         %s; %s\n", GetPropertyKindName(p.GetKind()),
                    KindData(p).c_str());
        std::printf("  display      %s\n", Text(p.GetDisplayNameId()).c_str());
        std::printf("  description  %s\n", Text(p.GetDescriptionId()).c_str());
        std::printf("  class        %u\n", p.GetClassId());
        std::printf("  category     %d %s\n", p.GetCategory(), CategoryName(p.GetCategory()));
        std::printf("  refresh      %d\n", p.GetRefreshFlags());
        std::printf("  options      %d\n", p.GetOptions());
        // The parent is known by address, not by index, so the list is searched for the same
        // object. With no parent, or one outside this list, "-" stays.
        std::string group = "-";
        for (size_t g = 0; g < list.size(); ++g)
            if (&list.at(g) == p.GetParentGroup())
                group = "#" + std::to_string(g) + " " + U8(list.at(g).GetEnglishName());
        std::printf("  group        %s\n", group.c_str());
        std::string children;
        for (const DSPropertyChild& c : p.GetChildren())
            children += (children.empty() ? "#" : ", #") + std::to_string(c.globalIndex);
        std::printf("  children     %s\n", children.empty() ? "-" : children.c_str());
        std::printf("  accessors    %s\n", AccessorsOf(p).c_str());
        // Just this kind is cast to the class that has a dialog. The dialog's name comes from the
        // same table as the accessors' names.
        if (p.GetKind() == DSPropertyKind::CommandString)
            std::printf("  dialog       %s\n",
                        FunctionName(reinterpret_cast<const void*>(
                                         static_cast<const CCommandStringProperty&>(p).GetDialog()))
                            .c_str());
        // IsDefaultValue is asked even when there is no predicate, so the line ends in yes or no
        // either way.
        std::printf("  default      %s predicate; a new object holds the default: %s\n",
                    p.GetDefaultPredicate() ? "a" : "no", p.IsDefaultValue(probe) ? "yes" : "no");
        std::printf("  state        %s\n", p.GetStatePredicate() ? "a predicate" : "always 0");
        std::printf("  write hooks  %s\n",
                    p.GetBeforeWriteHook() || p.GetAfterWriteHook() ? "set" : "none");
    }
}

}  // namespace

int main(int argc, char** argv) {
    try {
        InitEnumTables();
        InitEngineTables();
        marvane::InitLanguageTexts(marvane::LanguageFlavour::Server);
        // Exactly "en" switches to US English (0x409); any other argument is ignored and leaves
        // the language as initialised.
        if (argc > 1 && std::string(argv[1]) == "en") marvane::SetUiLanguage(0x409);
        BuildDesignPropertyTables();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vx-designprops: %s\n", e.what());
        return 1;
    }
    // A reference to the global list, not a copy, so FreeDesignPropertyTables has to wait until
    // the printing is done.
    const CDesignPropertyList& list = GetDesignPropertyList();
    std::printf("Design property list: %zu descriptors\n", list.size());
    Dump(list, true);

    // A list of its own leaves the global one unchanged and lets the numbers start again at #0.
    CDesignPropertyList pens;
    DSPropertyBuilder builder(pens);
    // The group is added before its properties because AddPenProperties takes it as an argument.
    // It therefore stands at #0, with the pen's properties after it.
    CNormalGroupProperty& pen = builder.Add(builder.Make<CNormalGroupProperty>(
        u"Pen", 22356, 24385, dsclass::kLine, kCategoryAppearance, 0));
    AddPenProperties(builder, dsclass::kLine, pen);
    // Added after the first pen's properties, so the list keeps each group directly ahead of its
    // own members.
    CNormalGroupProperty& second = builder.Add(builder.Make<CNormalGroupProperty>(
        u"InnerPen", 22357, 24386, dsclass::kLine, kCategoryAppearance, 0));
    AddSecondPenProperties(builder, dsclass::kLine, second);
    std::printf(
        "\nPen properties of class %u under a group each (AddPenProperties, then "
        "AddSecondPenProperties): %zu descriptors\n",
        dsclass::kLine, pens.size());
    // No builder slots are printed for this list.
    Dump(pens, false);
    FreeDesignPropertyTables();
    return 0;
}
