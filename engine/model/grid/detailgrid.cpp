/*
 * Holds the detail grid of a report: its columns, groups, title and content sections, recordset
 * and optional cross table, with their copying, editing, unit conversion and template reading and
 * writing. A column is spread over three collections, since its content cell and title cell live
 * outside the column list, so removing, copying and encoding columns have to treat them together.
 * The cross-table flag and the cross-table object change together through SetIsCrossTab, which
 * must run before the object's own data is copied or read. DecodeProperties takes simple values
 * through the property table and hands nested objects and arrays to two helpers. EncodeProperties
 * writes the same names and leaves out values equal to their defaults.
 */
#include "engine/model/grid/detailgrid.h"

#include <algorithm>
#include <cmath>

#include "core/fonts.h"
#include "core/report.h"
#include "engine/data/recordset.h"
#include "engine/model/values/enumnames.h"
#include "engine/model/values/enums.h"
#include "engine/model/controls/graphics.h"
#include "engine/model/report/report.h"
#include "engine/model/grid/rowlayout.h"
#include "engine/model/template/decoder.h"
#include "engine/model/template/encoder.h"
#include "engine/model/template/proptable.h"
#include "engine/model/values/units.h"

namespace vexil {

namespace {

// Reads the elements of an array whose opening the decoder has just met into new items made by
// `make`; each element must be an unnamed object that the item reads itself.
template <class Make>
bool ReadNewItems(CvxPropertyDecoderDocBase& decoder, Make make) {
    // Each pass expects either the array's end, which is the one successful exit, or the start of
    // an item. The item is made before it is read, so when its reading fails it stays in the
    // collection along with those before it, and the caller gets false.
    while (decoder.Next()) {
        if (decoder.IsEnd()) return true;
        if (!decoder.IsItemBegin() || !make()->DecodeProperties()) return false;
    }
    // The input ran out before the array was closed, which counts as a failed read.
    return false;
}

}  // namespace

// ---- CVXDetailGrid: construction and copying --------------------------------------------------

CVXDetailGrid::CVXDetailGrid(CVXReport* report)
    : CVXObject(report, kObjectDetailGrid),
      Font(report, &report->Font),
      BackColor(report->BackColor),
      ColumnContent(this),
      ColumnTitle(this),
      recordset_(std::make_unique<CVXRecordset>(this, CVXRecordset::kOwnerDetailGrid)),
      layout_(std::make_unique<CvxDetailRowLayout>(this)),
      rowStatus_(std::make_unique<CvxDetailRowStatusList>(layout_.get())),
      Groups(this),
      Columns(this) {}

// Columns and groups are taken out here, while every member still exists, because ClearColumns
// reaches into the content cells, the title cells and the column list in turn.
CVXDetailGrid::~CVXDetailGrid() {
    ClearColumns();
    Groups.RemoveAll();
}

// Makes this grid a copy of another one, replacing its columns, groups and titles. The order
// matters: first the cross-table state, then the columns, then the sections that hold the columns'
// cells, and last the cross table's own settings.
void CVXDetailGrid::Assign(const CVXObject& otherObject) {
    auto* otherPtr = dynamic_cast<const CVXDetailGrid*>(&otherObject);
    // An object of another type, or the grid itself, leaves everything as it was. Without the self
    // check, ClearColumns below would empty the source before it is copied.
    if (!otherPtr || otherPtr == this) return;
    // Copying resolves the source font's pending data, a cache of the source.
    CVXDetailGrid& other = const_cast<CVXDetailGrid&>(*otherPtr);
    CVXObject::Assign(other);
    // Group titles are dissolved before the columns are replaced; the title structure of the
    // source comes later with ColumnTitle.Assign.
    ColumnTitle.Flatten();
    // Goes through the setter and not a plain copy of the flag, so that crossTab_ is created or
    // destroyed to match before its contents are assigned at the end.
    SetIsCrossTab(other.isCrossTab_);
    BackColor = other.BackColor;
    FixCols = other.FixCols;
    CenterView = other.CenterView;
    ShowColLine = other.ShowColLine;
    ShowRowLine = other.ShowRowLine;
    BorderPrintType = other.BorderPrintType;
    GridLinePrintType = other.GridLinePrintType;
    PageColumnCount = other.PageColumnCount;
    PageColumnSpacing = other.PageColumnSpacing;
    PageColumnDirection = other.PageColumnDirection;
    PageColumnGroupNA = other.PageColumnGroupNA;
    PrintAdaptMethod = other.PrintAdaptMethod;
    PrintAdaptRepeat = other.PrintAdaptRepeat;
    PrintAdaptFitText = other.PrintAdaptFitText;
    PrintAdaptRFCStep = other.PrintAdaptRFCStep;
    PrintAdaptTryToOnePage = other.PrintAdaptTryToOnePage;
    NewPage = other.NewPage;
    AppendBlankRow = other.AppendBlankRow;
    AppendBlankRowAtLast = other.AppendBlankRowAtLast;
    AppendBlankCol = other.AppendBlankCol;
    AppendBlankColWidth = other.AppendBlankColWidth;
    GrowToBottom = other.GrowToBottom;
    DetailToLastPage = other.DetailToLastPage;
    Border.Assign(other.Border);
    ColLinePen.CopyFrom(other.ColLinePen);
    RowLinePen.CopyFrom(other.RowLinePen);
    // Columns are made in the source's order: the i-th column is paired with the source's i-th.
    ClearColumns();
    for (int32_t i = 0; i < other.Columns.GetCount(); ++i)
        Columns.NewColumn()->Assign(*other.Columns.GetAt(i));
    // Groups are rebuilt like the columns: emptied first, then made one by one in the source's
    // order, so the nesting of the groups is kept.
    Groups.RemoveAll();
    for (int32_t i = 0; i < other.Groups.GetCount(); ++i)
        Groups.NewGroup()->Assign(*other.Groups.GetAt(i));
    Font.Assign(other.Font);
    recordset_->Assign(*other.recordset_);
    // The sections are assigned after the columns, because a new column already brings its content
    // and title cell, and these must be present when the section data is copied.
    ColumnContent.Assign(other.ColumnContent);
    ColumnTitle.Assign(other.ColumnTitle);
    // Both sides are tested, though after SetIsCrossTab the two normally agree on having a cross
    // table.
    if (crossTab_ && other.crossTab_) crossTab_->Assign(*other.crossTab_);
}

// ---- CVXDetailGrid: engine operations ---------------------------------------------------------

void CVXDetailGrid::SetIsCrossTab(bool isCrossTab) {
    // Setting the current value again must do nothing; otherwise setting true twice would replace
    // the existing cross table with an empty one and lose its settings.
    if (isCrossTab == isCrossTab_) return;
    isCrossTab_ = isCrossTab;
    ApplyIsCrossTab();
}

// Brings crossTab_ in line with the flag, which the caller has already changed. Turning the flag
// on makes a new cross table with default settings; turning it off destroys the old one, so
// switching off and on again does not bring the settings back.
void CVXDetailGrid::ApplyIsCrossTab() {
    if (isCrossTab_)
        crossTab_ = std::make_unique<CVXCrossTab>(this);
    else if (crossTab_) {
        // The report is told while the object is still alive, so that the pointer it receives is
        // valid during the call. A grid without an owner report skips this step.
        if (CVXReport* report = GetOwnerReport()) report->NotifyObjectDestroyed(crossTab_.get());
        crossTab_.reset();
    }
}

void CVXDetailGrid::OpenRecordStore() {
    // The argument is true for an ordinary grid and false for a cross table, so IsCrossTab has to
    // be settled before the store is opened.
    recordset_->OpenStore(!isCrossTab_);
}

void CVXDetailGrid::CloseRecordset() {
    // The row list points into the closed data.
    ReleaseRunOverRecords();
    recordset_->Close(true);
}

// Drops the row layout and the row status list but leaves the recordset open. CloseRecordset calls
// it first; the status list is built on the layout object, which is cleared and not replaced, so
// that link stays valid.
void CVXDetailGrid::ReleaseRunOverRecords() {
    layout_->Clear();
    rowStatus_->Reset();
}

// Converts the grid's own lengths and passes the change on to columns, sections and groups. Counts
// such as PageColumnCount have no unit and are left alone. Equal units return early, which also
// spares the values needless rounding.
void CVXDetailGrid::ConvertUnit(int32_t fromUnit, int32_t toUnit) {
    if (fromUnit == toUnit) return;
    PageColumnSpacing = ConvertLengthUnit(PageColumnSpacing, fromUnit, toUnit);
    AppendBlankColWidth = ConvertLengthUnit(AppendBlankColWidth, fromUnit, toUnit);
    for (int32_t i = 0; i < Columns.GetCount(); ++i) Columns.GetAt(i)->ConvertUnit(fromUnit, toUnit);
    ColumnContent.ConvertUnit(fromUnit, toUnit);
    ColumnTitle.ConvertUnit(fromUnit, toUnit);
    for (int32_t i = 0; i < Groups.GetCount(); ++i) Groups.GetAt(i)->ConvertUnit(fromUnit, toUnit);
}

// Gives the space a row line takes in drawing units, or 0 when row lines are hidden, whatever
// width the pen has.
int32_t CVXDetailGrid::GetRowLineWidth() const {
    return ShowRowLine ? ToDrawing(RowLinePen.Width) : 0;
}

// Puts the group fields in front of the requested sort, since rows of one group must stand
// together. The requested direction of a group field is still honoured. With groups on Region and
// City, ascending true, and entries City descending, Amount ascending, the result is Region
// ascending, City descending, Amount ascending.
void CVXDetailGrid::ApplyGroupSortKeys(const CVXRecordset& recordset, bool ascending,
                                       bool caseSensitive, std::vector<VXSortEntry>& entries) const {
    std::vector<VXSortEntry> keys;
    for (int32_t i = 0; i < Groups.GetCount(); ++i) {
        std::vector<VXSortEntry> groupKeys;
        recordset.ResolveSortEntries(Groups.GetAt(i)->ByFields.c_str(), ascending, caseSensitive,
                                     groupKeys);
        // A field named by several groups keeps its first place, that of the outermost group; a
        // second key on the same field could not change the order.
        for (const VXSortEntry& key : groupKeys)
            if (std::none_of(keys.begin(), keys.end(),
                             [&](const VXSortEntry& k) { return k.field == key.field; }))
                keys.push_back(key);
    }
    // Without group fields the requested order stays untouched.
    if (keys.empty()) return;
    std::vector<VXSortEntry> others;
    // Splits the requested entries in two: one on a group field only passes its direction and case
    // setting to that key, the rest are kept aside in their order. If a group field is requested
    // twice, the later entry wins.
    for (const VXSortEntry& entry : entries) {
        auto key = std::find_if(keys.begin(), keys.end(),
                                [&](const VXSortEntry& k) { return k.field == entry.field; });
        if (key == keys.end()) {
            others.push_back(entry);
            continue;
        }
        key->ascending = entry.ascending;
        key->caseSensitive = entry.caseSensitive;
    }
    // Group keys come first and the other entries after them, so those sort only within equal
    // group values.
    keys.insert(keys.end(), others.begin(), others.end());
    entries = std::move(keys);
}

// ---- CVXDetailGrid: public members ------------------------------------------------------------

CVXColumn* CVXDetailGrid::AddColumn(const char16_t* name, const char16_t* title,
                                    const char16_t* dataField, double width) {
    // A null name is stored as an empty one. The new column already has its content and title
    // cell, so the data field and the title text can be set right away.
    return marvane::RunGuarded("DetailGrid::AddColumn", static_cast<CVXColumn*>(nullptr), [&] {
        CVXColumn* column = Columns.NewColumn();
        column->Name = name ? name : u"";
        column->Width = width;
        column->GetContentCell()->SetDataField(dataField);
        column->GetTitleCell()->SetText(title);
        return column;
    });
}

CVXColumnTitleCell* CVXDetailGrid::AddGroupTitle(const char16_t* name, const char16_t* title) {
    return ColumnTitle.TitleCells.AddGroup(name, title);
}

// Shared by the destructor, Assign and RemoveColumns. It neither asks whether deletion is allowed
// nor calls a hook; RemoveColumns adds both for outside callers.
void CVXDetailGrid::ClearColumns() {
    // The cells go first, all at once; a column without cells has nothing left to take out.
    ColumnContent.ContentCells.RemoveAll();
    ColumnTitle.TitleCells.DeleteColumnCells();
    Columns.RemoveAll();
}

void CVXDetailGrid::ClearGroupTitles() {
    ColumnTitle.Flatten();
}

void CVXDetailGrid::RemoveColumns(ObjectDeletionHook beforeDelete) {
    // An empty grid returns before the refusal check, so clearing nothing is never refused.
    if (Columns.GetCount() == 0 || RefuseTreeDeletion(this, "DetailGrid::ClearColumns")) return;
    // The hook sees every column before the first one is deleted, so it can still look at the
    // whole grid. ItemAt counts from 1, unlike GetAt, which counts from 0.
    if (beforeDelete)
        for (int32_t i = 1; i <= Columns.GetCount(); ++i) beforeDelete(*Columns.ItemAt(i));
    ClearColumns();
}

void CVXDetailGrid::RemoveGroupTitles(ObjectDeletionHook beforeDelete) {
    // The check comes before the hook, so a refused call announces no deletions.
    if (RefuseTreeDeletion(this, "DetailGrid::ClearGroupTitles")) return;
    CVXColumnTitleCells& cells = ColumnTitle.TitleCells;
    if (beforeDelete)
        for (int32_t i = 1; i <= cells.GetCount(); ++i) beforeDelete(*cells.ItemAt(i));
    ClearGroupTitles();
}

// Changes the mode on behalf of an outside caller. Only turning it off destroys an object, so the
// refusal check and the hook apply to that direction alone; turning it on goes straight to
// SetIsCrossTab.
void CVXDetailGrid::ChangeIsCrossTab(bool isCrossTab, ObjectDeletionHook beforeDelete) {
    if (isCrossTab == isCrossTab_) return;
    if (!isCrossTab) {
        if (RefuseTreeDeletion(this, "DetailGrid::IsCrossTab Write")) return;
        if (beforeDelete && crossTab_) beforeDelete(*crossTab_);
    }
    SetIsCrossTab(isCrossTab);
}

// Takes a position counted from 0 and returns null outside the range. GetColumnShowOrder counts
// from 1 instead: the first shown column is found here with 0 but reported there as 1.
CVXColumn* CVXDetailGrid::ColumnByShowOrder(int32_t orderNo) const {
    const std::vector<CVXColumnTitleCell*> shown = ColumnTitle.GetShowOrder();
    if (orderNo < 0 || orderNo >= static_cast<int32_t>(shown.size())) return nullptr;
    return shown[static_cast<size_t>(orderNo)]->GetColumn();
}

int32_t CVXDetailGrid::GetColumnShowOrder(const CVXColumn* column) const {
    const std::vector<CVXColumnTitleCell*> shown = ColumnTitle.GetShowOrder();
    for (size_t i = 0; i < shown.size(); ++i)
        if (shown[i]->GetColumn() == column) return static_cast<int32_t>(i + 1);
    // Zero means that the column is not among the shown ones, which is why found positions start
    // at 1.
    return 0;
}

// Moves a column's title cell to a place at the top level, or inside a group title when a group
// name is given. A null or empty group name means the top level.
void CVXDetailGrid::ColumnMoveTo(const char16_t* columnName, const char16_t* groupName,
                                 int32_t showOrderNo) {
    CVXColumn* column = Columns.ItemByName(columnName);
    if (!column || !column->GetTitleCell()) return;
    CVXColumnTitleCells* target = &ColumnTitle.TitleCells;
    if (groupName && *groupName) {
        CVXColumnTitleCell* group = FindGroupTitleCell(groupName);
        // A group name that is not found cancels the move; the column does not fall back to the
        // top level.
        if (!group) return;
        target = group->GetSubTitles();
    }
    // The cell may sit at any level, so its present holder is searched for from the top. This and
    // the other lookups come before Detach, so a failed one leaves the title tree unchanged.
    CVXColumnTitleCells* holder = ColumnTitle.TitleCells.FindHolder(column->GetTitleCell());
    if (!holder) return;
    // Detach has finished before Insert starts. When the cell moves within one holder, showOrderNo
    // therefore applies to the list without that cell.
    target->Insert(showOrderNo, holder->Detach(column->GetTitleCell()));
}

void CVXDetailGrid::ColumnMoveToEnd(int32_t index) {
    if (CVXColumn* column = Columns.Item(index))
        if (column->GetTitleCell()) ColumnTitle.MoveToEnd(column->GetTitleCell(), ColumnTitle.TitleCells);
}

void CVXDetailGrid::ColumnMoveToEnd(const char16_t* name) {
    // The name is turned into an index so that both overloads share the same checks.
    ColumnMoveToEnd(Columns.IndexByName(name));
}

CVXColumnTitleCell* CVXDetailGrid::FindGroupTitleCell(const char16_t* name) const {
    return ColumnTitle.TitleCells.FindGroupTitleCell(name);
}

// ---- CVXDetailGrid: template ------------------------------------------------------------------

bool CVXDetailGrid::DecodeProperties() {
    CvxPropertyDecoderDocBase& decoder = *GetPropertyDecoder();
    // Older templates centred the grid.
    if (decoder.GetFormatVersion() < 6) CenterView = true;
    // The push lasts for the scope, so the decoder gets its previous object and table back on
    // every return, failures included.
    VXScopedObjectPush push(decoder, this, GetPropertyTable());
    while (decoder.Next()) {
        if (decoder.IsAtomProp()) {
            decoder.DecodeAtomProp();
            continue;
        }
        if (decoder.IsObjectProp() || decoder.IsArrayProp()) {
            // Copy the name: reading the child replaces it.
            const std::u16string name = decoder.GetName();
            bool ok = decoder.IsObjectProp() ? ReadChildObject(decoder, name)
                                             : ReadChildArray(decoder, name);
            if (!ok) return false;
            continue;
        }
        // Only the end of this object is a success; any other element that is neither a simple
        // value, an object nor an array stops the load.
        return decoder.IsEnd();
    }
    return false;
}

// Picks the reader for a nested object by its name. A name not listed here returns false, which
// makes DecodeProperties fail as a whole.
bool CVXDetailGrid::ReadChildObject(CvxPropertyDecoderDocBase& decoder,
                                    const std::u16string& name) {
    if (name == u"Border") return Border.DecodeProperties(decoder);
    if (name == u"ColLine") return ColLinePen.DecodeProperties(decoder);
    if (name == u"RowLine") return RowLinePen.DecodeProperties(decoder);
    if (name == u"Recordset") return recordset_->DecodeProperties();
    if (name == u"ColumnContent") return ColumnContent.DecodeProperties();
    if (name == u"ColumnTitle") return ColumnTitle.DecodeProperties();
    if (name == u"Font") {
        std::unique_ptr<marvane::CmvFontData> data = decoder.DecodeFont();
        if (!data) return false;
        // The font is reset first and then given the decoded data as pending, so nothing of an
        // earlier own font remains. EncodeProperties applies such pending data before it writes
        // the font.
        Font.ToDefault();
        Font.SetPendingData(std::move(data));
        return true;
    }
    if (name == u"CrossTab") {
        // The object exists here only if IsCrossTab was read earlier, which is why
        // EncodeProperties writes the flag well before the CrossTab object.
        if (crossTab_) return crossTab_->DecodeAsChild();
        // Without "IsCrossTab" before it the object is passed over.
        CvxKeptTemplateItems skipped;
        return skipped.ReadNested(decoder);
    }
    return false;
}

// Items are added to whatever the collection already holds, in template order. An unknown array
// name fails the load just as an unknown object does.
bool CVXDetailGrid::ReadChildArray(CvxPropertyDecoderDocBase& decoder, const std::u16string& name) {
    if (name == u"Column") return ReadNewItems(decoder, [this] { return Columns.NewColumn(); });
    if (name == u"Group") return ReadNewItems(decoder, [this] { return Groups.NewGroup(); });
    return false;
}

// Writes the grid as one named object. A value is written only when it differs from its default,
// so a default changed here must also be changed where the member gets its initial value, or
// templates would load differently.
void CVXDetailGrid::EncodeProperties() {
    CvxPropertyEncoderBase& e = *GetPropertyEncoder();
    const CVXReport* report = GetOwnerReport();
    e.BeginObjectProp(u"DetailGrid");
    CVXObject::EncodeProperties();
    // The default colour is the report's own, which the constructor copies. Without a report there
    // is nothing to compare with, so the colour is written.
    if (!report || BackColor != report->BackColor) e.EncodeColor(u"BackColor", BackColor);
    // Pending font data is resolved first; otherwise a font that was read but not yet used might
    // not show up as an own font and would be missing from the output.
    Font.ApplyPendingData();
    if (Font.GetOwnFont()) e.EncodeFont(Font, u"Font");
    if (CenterView) e.EncodeBool(u"CenterView", true);
    if (!ShowColLine) e.EncodeBool(u"ShowColLine", false);
    if (!ShowRowLine) e.EncodeBool(u"ShowRowLine", false);
    if (BorderPrintType != vxptForm)
        e.EncodeEnum(u"BorderPrintType", kVXPrintTypeNames, BorderPrintType);
    if (GridLinePrintType != vxptForm)
        e.EncodeEnum(u"GridLinePrintType", kVXPrintTypeNames, GridLinePrintType);
    if (isCrossTab_) e.EncodeBool(u"IsCrossTab", true);
    if (FixCols != 0) e.EncodeInteger(u"FixCols", FixCols);
    if (NewPage != vxnpsNone) e.EncodeEnum(u"NewPage", kVXNewPageStyleNames, NewPage);
    if (PageColumnDirection != vxpcdDownAcross)
        e.EncodeEnum(u"PageColumnDirection", kVXPageColumnDirectionNames, PageColumnDirection);
    if (PageColumnCount != 1) e.EncodeInteger(u"PageColumnCount", PageColumnCount);
    // Lengths are compared with a tolerance, so a tiny remainder left by unit conversion is not
    // written as a real spacing.
    if (std::fabs(PageColumnSpacing) > kEncodeTolerance)
        e.EncodeFloat(u"PageColumnSpacing", PageColumnSpacing);
    if (PageColumnGroupNA) e.EncodeBool(u"PageColumnGroupNA", true);
    if (PrintAdaptMethod != vxcpamShrinkToFit)
        e.EncodeEnum(u"PrintAdaptMethod", kVXColumnPrintAdaptMethodNames, PrintAdaptMethod);
    if (!PrintAdaptRepeat) e.EncodeBool(u"PrintAdaptRepeat", false);
    if (PrintAdaptFitText) e.EncodeBool(u"PrintAdaptFitText", true);
    if (PrintAdaptRFCStep != 1) e.EncodeInteger(u"PrintAdaptRFCStep", PrintAdaptRFCStep);
    if (!PrintAdaptTryToOnePage) e.EncodeBool(u"PrintAdaptTryToOnePage", false);
    if (AppendBlankRow) e.EncodeBool(u"AppendBlankRow", true);
    if (AppendBlankRowAtLast) e.EncodeBool(u"AppendBlankRowAtLast", true);
    if (AppendBlankCol) e.EncodeBool(u"AppendBlankCol", true);
    if (std::fabs(AppendBlankColWidth) > kEncodeTolerance)
        e.EncodeFloat(u"AppendBlankColWidth", AppendBlankColWidth);
    if (GrowToBottom) e.EncodeBool(u"GrowToBottom", true);
    if (DetailToLastPage) e.EncodeBool(u"DetailToLastPage", true);
    // Styles are compared with the grid's own default set, apart from the border's general test; a
    // difference in either is enough to write the border.
    if (Border.Styles != CVXBorder::DefaultStyles(CVXBorder::kGridBorder) ||
        !Border.IsDefaultBorder())
        Border.EncodeProperties(e);
    if (!ColLinePen.IsDefault()) ColLinePen.EncodeProperties(e, u"ColLine");
    if (!RowLinePen.IsDefault()) RowLinePen.EncodeProperties(e, u"RowLine");
    recordset_->EncodeNamed(u"Recordset");
    // The columns are written before the content and title sections, so on reading they and their
    // cells exist by the time those sections are decoded. Assign follows the same order.
    if (Columns.GetCount() > 0) {
        e.BeginArrayProp(u"Column");
        for (int32_t i = 0; i < Columns.GetCount(); ++i) Columns.GetAt(i)->EncodeProperties();
        e.EndArray();
    }
    ColumnContent.EncodeSection(true);
    ColumnTitle.EncodeSection(true);
    if (Groups.GetCount() > 0) {
        e.BeginArrayProp(u"Group");
        for (int32_t i = 0; i < Groups.GetCount(); ++i) Groups.GetAt(i)->EncodeProperties();
        e.EndArray();
    }
    // Written last, long after the IsCrossTab flag that creates the object on reading.
    if (crossTab_) crossTab_->Encode(true);
    e.EndObject();
}

const VXPropertyTable& CVXDetailGrid::GetPropertyTable() {
    return PropertyTableOf<CVXDetailGrid>();
}

// Fills the table that GetPropertyTable returns and DecodeProperties pushes. The names must match
// those in EncodeProperties. IsCrossTab is bound to a setter and not to the field, because the
// cross table must exist before its own data is read.
void CVXDetailGrid::InitPropertyTable() {
    VXPropertyTableBuilder<CVXDetailGrid> b(PropertyTableOf<CVXDetailGrid>());
    b.Parent<CVXObject>(CVXObject::GetPropertyTable())
        .Color<&CVXDetailGrid::BackColor>(u"BackColor")
        .Boolean<&CVXDetailGrid::CenterView>(u"CenterView")
        .Boolean<&CVXDetailGrid::ShowColLine>(u"ShowColLine")
        .Boolean<&CVXDetailGrid::ShowRowLine>(u"ShowRowLine")
        .Enum<&CVXDetailGrid::BorderPrintType>(u"BorderPrintType", kVXPrintTypeNames)
        .Enum<&CVXDetailGrid::GridLinePrintType>(u"GridLinePrintType", kVXPrintTypeNames)
        .BooleanSetter<&CVXDetailGrid::SetIsCrossTabProp>(u"IsCrossTab")
        .Integer<&CVXDetailGrid::FixCols>(u"FixCols", kTemplateIndex)
        .Enum<&CVXDetailGrid::NewPage>(u"NewPage", kVXNewPageStyleNames)
        .Enum<&CVXDetailGrid::PageColumnDirection>(u"PageColumnDirection",
                                                   kVXPageColumnDirectionNames)
        .Integer<&CVXDetailGrid::PageColumnCount>(u"PageColumnCount", kTemplateCount)
        .Number<&CVXDetailGrid::PageColumnSpacing>(u"PageColumnSpacing", kTemplateSize)
        .Boolean<&CVXDetailGrid::PageColumnGroupNA>(u"PageColumnGroupNA")
        .Enum<&CVXDetailGrid::PrintAdaptMethod>(u"PrintAdaptMethod",
                                                kVXColumnPrintAdaptMethodNames)
        .Boolean<&CVXDetailGrid::PrintAdaptRepeat>(u"PrintAdaptRepeat")
        .Boolean<&CVXDetailGrid::PrintAdaptFitText>(u"PrintAdaptFitText")
        .Integer<&CVXDetailGrid::PrintAdaptRFCStep>(u"PrintAdaptRFCStep", kTemplateCount)
        .Boolean<&CVXDetailGrid::PrintAdaptTryToOnePage>(u"PrintAdaptTryToOnePage")
        .Boolean<&CVXDetailGrid::AppendBlankRow>(u"AppendBlankRow")
        .Boolean<&CVXDetailGrid::AppendBlankRowAtLast>(u"AppendBlankRowAtLast")
        .Boolean<&CVXDetailGrid::AppendBlankCol>(u"AppendBlankCol")
        .Number<&CVXDetailGrid::AppendBlankColWidth>(u"AppendBlankColWidth", kTemplateSize)
        .Boolean<&CVXDetailGrid::GrowToBottom>(u"GrowToBottom")
        .Boolean<&CVXDetailGrid::DetailToLastPage>(u"DetailToLastPage")
        // Keys of older templates, read but never written.
        .BitSetSetter<&CVXDetailGrid::SetBorderStylesProp>(u"BorderStyles", kVXBorderStylesNames)
        .ColorSetter<&CVXDetailGrid::SetBorderColorProp>(u"BorderColor")
        .NumberSetter<&CVXDetailGrid::SetBorderWidthProp>(u"BorderWidth", kTemplateSize)
        .ColorSetter<&CVXDetailGrid::SetColLineColorProp>(u"ColLineColor")
        .NumberSetter<&CVXDetailGrid::SetColLineWidthProp>(u"ColLineWidth", kTemplateSize)
        .ColorSetter<&CVXDetailGrid::SetRowLineColorProp>(u"RowLineColor")
        .NumberSetter<&CVXDetailGrid::SetRowLineWidthProp>(u"RowLineWidth", kTemplateSize)
        .ColorSetter<&CVXDetailGrid::SetLineColorProp>(u"LineColor")
        .Ignored(u"Name")
        .Ignored(u"SelectionBackColor")
        .Ignored(u"SelectionForeColor")
        .Ignored(u"AlwaysShowHScrollBar")
        .Ignored(u"AlwaysShowVScrollBar")
        .Ignored(u"ColumnMove")
        .Ignored(u"ColumnResize")
        .Ignored(u"RowSelection")
        .Ignored(u"BackgroundColor");
}

}  // namespace vexil
