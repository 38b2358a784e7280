/*
 * Keeps the editable design copy of a report template: CopyFromEngine fills it from an engine
 * report, the designer edits it, and CopyToEngine writes it back into a cleared engine report. A
 * length holds a value in report units plus design units worked out through factors_, so the
 * factors must match Unit before lengths are set. The detail grid and the controls are reached
 * through function tables given to RegisterDesignParts, and copying with children refuses a
 * template that needs a missing table. Adding, deleting and reordering sections runs between
 * BeginSectionChange and EndSectionChange, which take down and rebuild the host's windows. Objects
 * are found by paths of numbered steps or by visitor walks, and BuildProperties ties the fields to
 * checked setters that record undo steps.
 */
#include "designer/model/report.h"

#include <algorithm>
#include <cmath>

#include "core/exceptions.h"
#include "core/fontfiles.h"
#include "core/fonts.h"
#include "core/lang.h"
#include "core/log.h"
#include "core/report.h"
#include "core/strings.h"
#include "designer/model/controls.h"
#include "designer/model/properties.h"
#include "designer/model/recordset.h"
#include "designer/model/undo.h"
#include "engine/model/controls/picture.h"
#include "engine/model/grid/detailgrid.h"
#include "engine/model/printer/printer.h"
#include "engine/model/report/report.h"
#include "engine/model/values/enumnames.h"
#include "engine/model/values/enums.h"
#include "engine/model/values/units.h"
#include "render/graphics/screenmetrics.h"

namespace vexil {

namespace report_detail {

// These numbers are text ids: CvxException takes one in place of a message, and the language table
// supplies the wording.
constexpr int kTextInvalidValue = 24214;
constexpr int kTextGridColumns = 26565;
constexpr int kTextGridRows = 26566;
constexpr int kTextParameterWord = 23018;
// The largest design-grid count per unit a template holds; the property allows 1 to 50.
constexpr int32_t kMaxGridCount = 100;
// The report sections ask for text 26075's free-cell question nowhere; sections accept any count.

const DSControlsPart* gControlsPart = nullptr;
// Both tables are borrowed, shared by all design reports of the process, and null until
// RegisterDesignParts runs, so their users test them or rely on an earlier test.
const DSDetailGridPart* gDetailGridPart = nullptr;

// Whether the detail grid's part is registered with what copying needs.
bool HasGridPart() {
    // Just the three functions that copying calls are demanded. The others in the table (widening,
    // unit conversion, font caches, the object walk) are optional and tested where they are used.
    return gDetailGridPart && gDetailGridPart->create && gDetailGridPart->copyIn &&
           gDetailGridPart->copyOut;
}

// Must be called before anything has been changed, since the message promises that the template
// stays as it is. CopyToEngine, for one, calls it ahead of Clear. Being noreturn, it lets callers
// use the part afterwards without an else branch.
[[noreturn]] void RefuseMissingPart(const char16_t* part) {
    throw marvane::CvxException(std::u16string(u"The designer cannot design ") + part +
                                u" yet: the template is left as it is.");
}

// A fresh length of a value in report units (the design units always computed anew, also when
// the value is the one held already).
DSLength LengthX(double units, const DSUnitFactors& factors) {
    // Starting from a new DSLength and assigning it whole replaces both the value and the design
    // units, so nothing worked out with older factors survives.
    DSLength length;
    length.SetUnitsX(units, factors);
    return length;
}

// The vertical twin of LengthX. The axes have separate factors because the screen's resolution is
// read for each axis, so heights, top and bottom margins must come through here.
DSLength LengthY(double units, const DSUnitFactors& factors) {
    DSLength length;
    length.SetUnitsY(units, factors);
    return length;
}

// Compares addresses, not contents. A missing item gives the list size rather than -1, so callers
// test for "at or past the size" before they use the result as an index.
template <class T>
int32_t IndexIn(const std::vector<std::unique_ptr<T>>& list, const T* item) {
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].get() == item) return static_cast<int32_t>(i);
    return static_cast<int32_t>(list.size());
}

// Takes the item out and puts it before the position counted without it (the count: the end);
// false for a position outside 0..count or an item not in the list.
template <class T>
bool MoveInList(std::vector<std::unique_ptr<T>>& list, const T& item, int32_t position) {
    // In A B C D, moving A to position 2 first leaves B C D and then inserts before index 2,
    // giving B C A D. Position 3 puts A at the end.
    const int32_t from = IndexIn(list, &item);
    const int32_t count = static_cast<int32_t>(list.size());
    // Without the item the list has count - 1 entries, so count - 1 is the last valid place. The
    // test comes before the list is touched, so a refused move changes nothing.
    if (from >= count || position < 0 || position > count - 1) return false;
    // Ownership leaves the slot before the erase. Otherwise the erase would destroy the object
    // that the caller still refers to.
    std::unique_ptr<T> taken = std::move(list[static_cast<size_t>(from)]);
    list.erase(list.begin() + from);
    list.insert(list.begin() + position, std::move(taken));
    return true;
}

// Bends a position into the list instead of failing: in a list of three, -4 gives the first item
// and 9 the last. An empty list alone gives null.
template <class T>
CDSObject* ClampedAt(const std::vector<std::unique_ptr<T>>& list, int32_t position) {
    if (list.empty()) return nullptr;
    const size_t at = position < 0 ? 0 : static_cast<size_t>(position);
    return list[std::min(at, list.size() - 1)].get();
}

// The count of a design grid converted the other way round a unit change, rounded, kept within
// 1 and the template's largest count: 1 per inch is 0.39 per centimetre, which would leave no
// grid to snap to (and a division by 0).
int32_t ConvertGridCount(int32_t count, int32_t fromUnit, int32_t toUnit) {
    // The units are passed in reverse because a count per unit grows as the unit grows. 5 lines
    // per centimetre become 5 * 2.54 = 12.7 per inch, and with 0.5 added and the fraction cut off
    // that is 13; back again, 13 / 2.54 = 5.1 gives 5.
    const double converted = ConvertLengthUnit(count, toUnit, fromUnit) + 0.5;
    // Written as a negated comparison so that a NaN also ends up as 1.
    if (!(converted >= 1)) return 1;
    // The limit is tested on the double, before the cast, so a huge value cannot overflow the
    // integer. 50 per centimetre would be 127 per inch and is held at 100.
    if (converted > kMaxGridCount) return kMaxGridCount;
    return static_cast<int32_t>(converted);
}

// Carries the name collector through ForEachObject, whose visitor is a plain function with an
// untyped context and so cannot capture anything.
struct NameSearch {
    DSNewName name;
};

// Only feeds names in. The free name is read with Result once the walk has ended, when all the
// visited names are known.
void ConsiderName(CDSObject& object, void* context) {
    static_cast<NameSearch*>(context)->name.Consider(object.GetName());
}

// Borrows the name by pointer, so the string must live until the walk is over.
struct NameTest {
    const std::u16string* name;
    bool found = false;
};

// A visitor has no means of ending the walk, so after the first match the remaining objects skip
// the comparison. Letter case is ignored: "Text1" and "TEXT1" count as the same name.
void TestName(CDSObject& object, void* context) {
    auto& test = *static_cast<NameTest*>(context);
    if (!test.found && marvane::StringEqualNoCase(object.GetName(), *test.name)) test.found = true;
}

// Sets the flag but never clears it, so the caller has to start it at false, and one locked object
// is enough.
void TestLocked(CDSObject& object, void* context) {
    if (!object.IsUnlocked()) *static_cast<bool*>(context) = true;
}

// Fits a member call to the function pointer that ForEachSection takes. CopyFromEngine uses it
// once LayoutWidth is known.
void RelayoutSection(CDSWinSection& section, void*) {
    section.RefreshLayout();
}

// The counterpart used for font changes: it marks each section through MarkForRelayout where
// RelayoutSection calls RefreshLayout.
void MarkSection(CDSWinSection& section, void*) {
    section.MarkForRelayout();
}

}  // namespace report_detail

// Stores the pointers without copying the tables, so the tables must outlive every use of them.
// Register them before a template with a grid or with controls is copied, and note that a later
// call replaces both at once, null included.
void RegisterDesignParts(const DSControlsPart* controls, const DSDetailGridPart* grid) {
    report_detail::gControlsPart = controls;
    report_detail::gDetailGridPart = grid;
}

// May return null: nothing guarantees that the controls part has been registered.
const DSControlsPart* GetControlsPart() {
    return report_detail::gControlsPart;
}

const DSDetailGridPart* GetDetailGridPart() {
    return report_detail::gDetailGridPart;
}

// ---- The root wraps -----------------------------------------------------------------------------

CDSRootNodeWrap::CDSRootNodeWrap(CDSReport& report, int32_t imageIndex, int32_t objectType,
                                 const char16_t* typeName, int32_t typeTextId)
    : CDSObject(&report, &report, imageIndex),
      report_(report),
      objectType_(objectType),
      typeName_(typeName),
      typeTextId_(typeTextId) {}

std::u16string CDSRootNodeWrap::GetTypeText() const {
    return LocalizedTypeText(*this);
}

// The text is looked up on each call by its id and not kept in the wrap.
std::u16string CDSRootNodeWrap::GetTypeDisplayName() const {
    return marvane::GetLangText(typeTextId_);
}

// The numbers are the image index, the object type and the text id of the display name, in the
// order of the base constructor's arguments.
CDSParameterRootNodeWrap::CDSParameterRootNodeWrap(CDSReport& report)
    : CDSRootNodeWrap(report, 42, 1001, u"Parameters", 23031) {}

// The parameters belong to the report, and this wrap merely gives them a node of their own, so
// they are read afresh from report_ in list order each time.
void CDSParameterRootNodeWrap::AddChildrenToExplorerTree(DSTreeItem parentItem) {
    for (size_t i = 0; i < report_.GetParameterCount(); ++i)
        report_.GetParameter(i).AddSelfToExplorerTree(parentItem);
}

void CDSParameterRootNodeWrap::AddChildrenToInspectorList() {
    for (size_t i = 0; i < report_.GetParameterCount(); ++i)
        report_.GetParameter(i).AddSelfToInspectorList();
}

CDSFloatControlsRootNodeWrap::CDSFloatControlsRootNodeWrap(CDSReport& report)
    : CDSRootNodeWrap(report, 5, 1004, u"FloatControls", 23039) {}

// The floating controls sit in the one cell of the float section. The section is skipped as an
// object of its own, here as well as in ForEachObjectInSection, so the controls appear directly
// under this node.
void CDSFloatControlsRootNodeWrap::AddChildrenToExplorerTree(DSTreeItem parentItem) {
    report_.GetFloatSection().GetTrickCell().AddChildrenToExplorerTree(parentItem);
}

void CDSFloatControlsRootNodeWrap::AddChildrenToInspectorList() {
    report_.GetFloatSection().GetTrickCell().AddChildrenToInspectorList();
}

// ---- Construction -------------------------------------------------------------------------------

CDSReport::CDSReport(IDesignerHost* host, CVXReport* engineReport)
    : CDSObject(nullptr, this, 0),
      host_(host),
      engineReport_(engineReport),
      fontPool_(std::make_unique<marvane::FontCache>()),
      parameterRoot_(*this),
      floatControlsRoot_(*this) {
    Lock = kDSLockNone;
    // The factors must exist before anything sets a length, and they depend on the initial value
    // of Unit.
    UpdateUnitFactors();
    // Starting equal to Unit, so that OnPropertyRestored has a valid unit to convert from even if
    // no unit change came before it.
    SavedUnit = Unit;
    // MakeFont needs fontPool_, which the initializer list has already created. Without a default
    // font font_ stays null, and its users have to allow for that.
    if (const marvane::CmvFont* standard = marvane::GetDefaultFont()) font_ = MakeFont(*standard);
    // The image list and the float section exist for the report's whole life, and the methods
    // below use both without a null test. They are created last because their constructors are
    // handed this report.
    imageList_ = std::make_unique<CDSImageList>(*this);
    floatSection_ = std::make_unique<CDSFloatSection>(*this);
}

// Spells out the order of destruction instead of leaving it to the order in which the members are
// declared.
CDSReport::~CDSReport() {
    // The referrers of parameters (controls of the sections) are still there when they go.
    parameters_.clear();
    reportFooters_.clear();
    reportHeaders_.clear();
    floatSection_.reset();
    pageFooter_.reset();
    pageHeader_.reset();
    detailGrid_.reset();
    imageList_.reset();
    backImageFilePicture_.reset();
    Watermark.reset();
    BackImage.reset();
    // Fonts made by MakeFont hold a bare pointer to fontPool_, so the font goes here while the
    // pool, destroyed as a member after this body, still exists.
    font_.reset();
    // The selection holds the report by reference, so the host must drop it before the object is
    // gone.
    if (host_) host_->RemoveFromSelection(*this);
}

// ---- CDSObject ----------------------------------------------------------------------------------

std::u16string CDSReport::GetTypeText() const {
    return LocalizedTypeText(*this);
}

std::u16string CDSReport::GetTypeDisplayName() const {
    return marvane::GetLangText(23026);
}

// Hands out the host's scratch report, which the host keeps owning, or null without a host. As a
// side effect it notes the current unit in SavedUnit, the unit from which OnPropertyRestored later
// converts.
CVXObject* CDSReport::CreateEngineObject() {
    SavedUnit = Unit;
    return host_ ? &host_->GetScratchReport() : nullptr;
}

// The order is that of the printed page from top to bottom, followed by the two wrap nodes.
// ForEachObject and ForEachSection visit in other orders, so do not rely on one to number the
// other.
void CDSReport::AddChildrenToExplorerTree(DSTreeItem parentItem) {
    if (pageHeader_) pageHeader_->AddToExplorerTree(parentItem);
    for (auto& h : reportHeaders_) h->AddToExplorerTree(parentItem);
    if (detailGrid_) detailGrid_->AddToExplorerTree(parentItem);
    for (auto& f : reportFooters_) f->AddToExplorerTree(parentItem);
    if (pageFooter_) pageFooter_->AddToExplorerTree(parentItem);
    floatControlsRoot_.AddToExplorerTree(parentItem);
    parameterRoot_.AddToExplorerTree(parentItem);
}

void CDSReport::AddChildrenToInspectorList() {
    if (pageHeader_) pageHeader_->AddToInspectorList();
    for (auto& h : reportHeaders_) h->AddToInspectorList();
    if (detailGrid_) detailGrid_->AddToInspectorList();
    for (auto& f : reportFooters_) f->AddToInspectorList();
    if (pageFooter_) pageFooter_->AddToInspectorList();
    // Unlike in the tree, the wraps add no entry for themselves here, just their children.
    floatControlsRoot_.AddChildrenToInspectorList();
    parameterRoot_.AddChildrenToInspectorList();
}

// The step of kind 1 stands for the report and begins the path; FindObjectByPath answers it by
// going back to the report.
void CDSReport::AppendObjectPath(ObjectPath& path) const {
    path.push_back({1, 0, 0});
}

// The argument is ignored: the host is passed false whatever the caller asks for.
void CDSReport::Select(bool) {
    if (host_) host_->SelectObject(*this, false);
}

// Answers just the kinds that live in lists. Null for the others matters to FindObjectByPath,
// which then tries the detail grid; the single parts such as the page header are resolved there
// directly.
CDSObject* CDSReport::FindChildByPathStep(const PathStep& step) {
    switch (step.kind) {
        case 2:
            return report_detail::ClampedAt(parameters_, step.position);
        case 6:
            return report_detail::ClampedAt(reportHeaders_, step.position);
        case 7:
            return report_detail::ClampedAt(reportFooters_, step.position);
        default:
            return nullptr;
    }
}

// Takes ownership, and null is accepted as "no font". The cached font data is dropped before the
// repaint, or the repaint would still draw with the old font.
void CDSReport::SetFont(std::unique_ptr<marvane::CmvFont> font) {
    font_ = std::move(font);
    InvalidateFontCaches();
    RepaintAll();
}

// Passes the font to the caller and leaves font_ null until SetFont is called, so the report has
// no font of its own in between.
std::unique_ptr<marvane::CmvFont> CDSReport::DetachFont() {
    std::unique_ptr<marvane::CmvFont> font = std::move(font_);
    InvalidateFontCaches();
    RepaintAll();
    return font;
}

// Runs after an undo or redo has put values back, and treats all properties alike: the argument is
// unused.
void CDSReport::OnPropertyRestored(const CPropertyBase*) {
    RepaintAll();
    // With false, the page lengths and grid counts are left alone because the restore has already
    // brought their values. Only the sections and the detail grid are converted, from the unit
    // noted in SavedUnit to the restored one.
    ConvertLengthUnits(SavedUnit, Unit, false);
    NotifyHost(kChangeUnits, nullptr);
    if (IsPageDesignView()) ReloadBackImageFilePicture();
}

// ---- Copy in ------------------------------------------------------------------------------------

void CDSReport::CheckCopyableParts(CVXReport& engine) const {
    // A trial run ahead of the copy: it changes nothing in the design report, so a template that
    // cannot be held in full is refused while the old design is still intact.
    if (engine.GetDetailGrid() && !report_detail::HasGridPart())
        report_detail::RefuseMissingPart(u"the detail grid");
    std::vector<CVXControls*> collections;
    std::vector<CVXSection*> sections;
    engine.CollectSections(sections);
    // A section with no controls makes no demand, so a template of empty sections can be copied in
    // without the controls part.
    for (CVXSection* s : sections)
        if (CVXControls* c = s->GetControls(); c && c->GetCount() > 0) collections.push_back(c);
    // The float controls are fetched just when the engine report says it has some, so that the
    // check does not ask for a collection nobody needs.
    if (engine.GetHasFloatControl()) collections.push_back(engine.EnsureFloatControls());
    const DSControlsPart* part = report_detail::gControlsPart;
    // Both directions are required even for a copy in: controls that could be read but not written
    // back would be lost at the next save.
    if (!collections.empty() && !(part && part->copyIn && part->copyOut))
        report_detail::RefuseMissingPart(u"the controls of sections");
    // An optional check of the part itself, which can refuse single collections by throwing.
    if (part && part->checkCopyIn)
        for (CVXControls* c : collections) part->checkCopyIn(*c);
}

// Scope 1 copies the children too; with other scopes just the report's own properties are replaced
// and the sections, parameters and grid stay. A source that is not a report is refused before
// anything changes.
void CDSReport::CopyFromEngine(CVXObject& engine, int32_t copyScope) {
    auto* r = dynamic_cast<CVXReport*>(&engine);
    if (!r) throw marvane::CvxException(u"A design report can only be copied from a report.");
    // Must stay ahead of the first assignment, since it may throw and the old design has to
    // survive that.
    if (copyScope == 1) CheckCopyableParts(*r);
    CDSObject::CopyFromEngine(engine, copyScope);
    Unit = r->Unit;
    // Has to follow Unit and come before the lengths further down: 21 read in centimetres but
    // scaled with inch factors would give a page 2.54 times too wide.
    UpdateUnitFactors();
    // The result is ignored on purpose of the call: if the engine report has no font of its own,
    // font_ simply keeps what it had.
    CopyFontFromEngine(r->Font, font_);
    BackColor = r->BackColor;
    AlignToGrid = r->AlignToGrid;
    GridColsPerUnit = r->GridColsPerUnit;
    GridRowsPerUnit = r->GridRowsPerUnit;
    ShowGrid = r->ShowGrid;
    Title = r->Title;
    Author = r->Author;
    Description = r->Description;
    PageDivideCount = r->PageDivideCount;
    PageDivideSpacing = r->PageDivideSpacing;
    PageDivideLine = r->PageDivideLine;
    PrintAsDesignPaper = r->PrintAsDesignPaper;
    MonoPrint = r->MonoPrint;
    MirrorMargins = r->MirrorMargins;
    AbortOnError = r->AbortOnError;
    ContinuePrint = r->ContinuePrint;
    CodePage = r->CodePage;
    // Goes through the setter because the names live in the font pool. An unchanged list costs
    // nothing, a changed one also drops the cached font data.
    SetAlternateFonts(r->GetFontPool().GetFaceNames());
    // The bytes are copied, so the design report and the engine report can each be changed or
    // destroyed without touching the other's picture.
    BackImage = CopyPictureBytes(r->GetBackImage());
    Watermark = CopyPictureBytes(r->GetWatermark());
    BackImageFile = r->BackImageFile;
    BackImagePreview = r->BackImagePreview;
    BackImagePrint = r->BackImagePrint;
    WatermarkAlignment = r->WatermarkAlignment;
    WatermarkSizeMode = r->WatermarkSizeMode;
    GlobalScript = r->GlobalScript;
    InitializeScript = r->InitializeScript;
    ProcessBeginScript = r->ProcessBeginScript;
    ProcessEndScript = r->ProcessEndScript;
    PageStartScript = r->PageStartScript;
    PageEndScript = r->PageEndScript;
    BeforeSortScript = r->BeforeSortScript;
    ExportBeginScript = r->ExportBeginScript;
    ExportEndScript = r->ExportEndScript;
    PrintBeginScript = r->PrintBeginScript;
    PrintEndScript = r->PrintEndScript;
    PrintPageScript = r->PrintPageScript;
    GeneratePagesBeginScript = r->GeneratePagesBeginScript;
    GeneratePagesEndScript = r->GeneratePagesEndScript;
    ShowPreviewWndScript = r->ShowPreviewWndScript;
    ConnectionString = r->ConnectionString;
    QuerySQL = r->QuerySQL;
    SkipQuery = r->SkipQuery;
    XmlTableName = r->XmlTableName;
    TOCReportHeader = r->TOCReportHeader;
    TOCColumnCount = r->TOCColumnCount;

    const CVXPrinter& p = r->GetPrinter();
    PrinterName = p.DesignPrinterName;
    PaperName = p.DesignPaperName;
    PaperSize = p.DesignPaperSize;
    PaperOrientation = p.DesignPaperOrientation;
    PrintRotation = p.PrintRotation;
    // Horizontal measures go through LengthX and vertical ones, from PaperHeight on, through
    // LengthY. Mixing them up would show only on screens whose two resolutions differ.
    PaperWidth = report_detail::LengthX(p.DesignPaperWidth, factors_);
    LeftMargin = report_detail::LengthX(p.DesignLeftMargin, factors_);
    RightMargin = report_detail::LengthX(p.DesignRightMargin, factors_);
    PrintOffsetX = report_detail::LengthX(p.PrintOffsetX, factors_);
    PaperHeight = report_detail::LengthY(p.DesignPaperLength, factors_);
    TopMargin = report_detail::LengthY(p.DesignTopMargin, factors_);
    BottomMargin = report_detail::LengthY(p.DesignBottomMargin, factors_);
    PrintOffsetY = report_detail::LengthY(p.PrintOffsetY, factors_);
    PrintOffsetSaveToLocal = p.PrintOffsetSaveToLocal;

    // The children are created after the unit, factors and fonts are in place, since they are
    // built on this report.
    if (copyScope == 1) CopyChildrenFromEngine(*r);
    // Needs both BackImage and BackImageFile, as the file is read just when no embedded picture is
    // there.
    ReloadBackImageFilePicture();
    // Comes after the paper, margins, rotation and children, because the width is worked out from
    // all of them and may be widened by the new detail grid. The sections are laid out after it,
    // since they depend on LayoutWidth.
    UpdateLayoutWidth();
    ForEachSection(report_detail::RelayoutSection, nullptr);
}

template <class S>
void CDSReport::AppendSectionOfEngine(std::vector<std::unique_ptr<S>>& list, CVXObject& engine) {
    // The section is filled before it enters the list. If reading it throws, the partly filled
    // section is destroyed and the list holds complete sections only.
    auto section = std::make_unique<S>(*this);
    section->ReloadFromEngine(engine, 1);
    list.push_back(std::move(section));
}

void CDSReport::CopyChildrenFromEngine(CVXReport& engine) {
    // A copy in with children replaces them all (the designer makes a new tree for a template).
    parameters_.clear();
    reportHeaders_.clear();
    reportFooters_.clear();
    pageHeader_.reset();
    pageFooter_.reset();
    detailGrid_.reset();
    // The image list is reloaded in place, not replaced, and ahead of the sections whose controls
    // can ask for pictures by index through GetImage.
    imageList_->ReloadFromEngine(engine, 1);
    CVXParameters& parameters = engine.GetParameters();
    // The engine's parameters count from 1 up to and including Count, while the report headers and
    // footers below count from 0.
    for (int32_t i = 1; i <= parameters.Count(); ++i) {
        auto parameter = std::make_unique<CDSParameter>(*this);
        parameter->ReloadFromEngine(*parameters.ItemAt(i), 1);
        parameters_.push_back(std::move(parameter));
    }
    // The table is used without a test here: CheckCopyableParts has refused a template with a grid
    // if any of the needed functions was missing.
    if (CVXDetailGrid* grid = engine.GetDetailGrid()) {
        detailGrid_ = report_detail::gDetailGridPart->create(*this);
        // BeforeLoad and AfterLoad enclose the fill and must stay paired around it; the grid is
        // already held by detailGrid_, so it can be reached through the report meanwhile.
        detailGrid_->BeforeLoad();
        report_detail::gDetailGridPart->copyIn(*detailGrid_, *grid);
        detailGrid_->AfterLoad();
    }
    for (int32_t i = 0; i < engine.GetReportHeaders().GetCount(); ++i)
        AppendSectionOfEngine(reportHeaders_, *engine.GetReportHeaders().GetAt(i));
    for (int32_t i = 0; i < engine.GetReportFooters().GetCount(); ++i)
        AppendSectionOfEngine(reportFooters_, *engine.GetReportFooters().GetAt(i));
    if (CVXPageHeader* header = engine.GetPageHeader()) {
        pageHeader_ = std::make_unique<CDSPageHeader>(*this);
        pageHeader_->ReloadFromEngine(*header, 1);
    }
    if (CVXPageFooter* footer = engine.GetPageFooter()) {
        pageFooter_ = std::make_unique<CDSPageFooter>(*this);
        pageFooter_->ReloadFromEngine(*footer, 1);
    }
    // The float section is part of every report and is therefore refilled rather than created. It
    // takes the engine report itself as its source.
    floatSection_->ReloadFromEngine(engine, 1);
}

// ---- Copy out -----------------------------------------------------------------------------------

void CDSReport::CopyToEngine(CVXObject& engine, int32_t copyScope) {
    auto* r = dynamic_cast<CVXReport*>(&engine);
    if (!r) throw marvane::CvxException(u"A design report can only be copied to a report.");
    // Tested ahead of Clear: thrown later, the refusal would leave the engine report already
    // emptied.
    if (copyScope == 1 && detailGrid_ && !report_detail::HasGridPart())
        report_detail::RefuseMissingPart(u"the detail grid");
    // Both values are saved before Clear because they are needed after it: the old picture name to
    // detect a change, and the file location to be put back at the end.
    const std::u16string previousBackImageFile = r->BackImageFile;
    std::u16string location = r->LatestLoadedFile;
    r->Clear();
    CDSObject::CopyToEngine(engine, copyScope);
    const int32_t engineUnit = r->Unit;
    r->Unit = Unit;
    if (engineUnit != Unit) r->SetUnit(engineUnit);
    // The font travels as pending data, which the reading side applies before it looks at the font
    // (see CopyFontFromEngine). Null stands for no font.
    r->Font.SetPendingData(font_ ? std::make_unique<marvane::CmvFontData>(*font_) : nullptr);
    r->BackColor = BackColor;
    r->AlignToGrid = AlignToGrid;
    r->GridColsPerUnit = GridColsPerUnit;
    r->GridRowsPerUnit = GridRowsPerUnit;
    r->ShowGrid = ShowGrid;
    r->Title = Title;
    r->Author = Author;
    r->Description = Description;
    r->PageDivideCount = PageDivideCount;
    r->PageDivideSpacing = PageDivideSpacing;
    r->PageDivideLine = PageDivideLine;
    r->PrintAsDesignPaper = PrintAsDesignPaper;
    r->MonoPrint = MonoPrint;
    r->MirrorMargins = MirrorMargins;
    r->AbortOnError = AbortOnError;
    r->ContinuePrint = ContinuePrint;
    r->CodePage = CodePage;
    r->SetAlternateFontsProp(GetAlternateFonts());
    // Nothing is loaded when there is no picture, so the engine report stays as Clear left it in
    // that respect.
    if (BackImage) r->LoadBackImageFromMemory(BackImage->GetBytes(), BackImage->GetByteCount());
    if (Watermark) r->LoadWatermarkFromMemory(Watermark->GetBytes(), Watermark->GetByteCount());
    r->BackImageFile = BackImageFile;
    // Compared with the name saved before Clear, since the field itself has just been overwritten.
    // The engine is thus told of a real change and not of each save.
    if (BackImageFile != previousBackImageFile) r->OnBackImageFileChanged();
    r->BackImagePreview = BackImagePreview;
    r->BackImagePrint = BackImagePrint;
    r->WatermarkAlignment = WatermarkAlignment;
    r->WatermarkSizeMode = WatermarkSizeMode;
    r->GlobalScript = GlobalScript;
    r->InitializeScript = InitializeScript;
    r->ProcessBeginScript = ProcessBeginScript;
    r->ProcessEndScript = ProcessEndScript;
    r->PageStartScript = PageStartScript;
    r->PageEndScript = PageEndScript;
    r->BeforeSortScript = BeforeSortScript;
    r->ExportBeginScript = ExportBeginScript;
    r->ExportEndScript = ExportEndScript;
    r->PrintBeginScript = PrintBeginScript;
    r->PrintEndScript = PrintEndScript;
    r->PrintPageScript = PrintPageScript;
    r->GeneratePagesBeginScript = GeneratePagesBeginScript;
    r->GeneratePagesEndScript = GeneratePagesEndScript;
    r->ShowPreviewWndScript = ShowPreviewWndScript;
    r->ConnectionString = ConnectionString;
    r->QuerySQL = QuerySQL;
    r->SkipQuery = SkipQuery;
    r->XmlTableName = XmlTableName;
    r->TOCReportHeader = TOCReportHeader;
    r->TOCColumnCount = TOCColumnCount;
    // The page values are written in report units, so they belong to the unit of the design report
    // set above.
    WritePageSettings(r->GetPrinter());
    if (copyScope == 1) {
        CopyChildrenToEngine(*r);
        // Applied after the children are in place, in addition to the call inside
        // WritePageSettings.
        r->ApplyDesignMargins();
        // Relative file names of the copy resolve as in the designer's main report.
        if (CVXReport* main = host_ ? host_->GetMainEngineReport() : nullptr)
            if (main != r) location = main->LatestLoadedFile;
    }
    // Written last so that nothing done to the report in between can leave another location. It is
    // either the report's own former one or, for a full copy into another report, that of the main
    // report.
    r->LatestLoadedFile = location;
}

// Expects a cleared engine report, as CopyToEngine provides: parameters, headers and footers are
// appended, so existing ones would be doubled.
void CDSReport::CopyChildrenToEngine(CVXReport& engine) {
    imageList_->SaveToEngine(engine, 1);
    // Append may give null, in which case that parameter is passed over and the others are still
    // written.
    for (auto& p : parameters_)
        if (CVXParameter* ep = engine.GetParameters().Append()) p->SaveToEngine(*ep, 1);
    if (pageHeader_) pageHeader_->SaveToEngine(*engine.EnsurePageHeader(), 1);
    if (pageFooter_) pageFooter_->SaveToEngine(*engine.EnsurePageFooter(), 1);
    for (auto& h : reportHeaders_)
        if (CVXReportHeader* eh = engine.GetReportHeaders().Add()) h->SaveToEngine(*eh, 1);
    for (auto& f : reportFooters_)
        if (CVXReportFooter* ef = engine.GetReportFooters().Add()) f->SaveToEngine(*ef, 1);
    // The grid table needs no test, because CopyToEngine has already refused to start without it.
    if (detailGrid_)
        report_detail::gDetailGridPart->copyOut(*detailGrid_, *engine.EnsureDetailGrid());
    // An empty float section is not written, so the engine report gains no float controls that the
    // design does not have.
    if (floatSection_->GetTrickCell().GetControlCount() > 0) floatSection_->SaveToEngine(engine, 1);
}

void CDSReport::WritePageSettings(CVXPrinter& printer) const {
    printer.DesignPrinterName = PrinterName;
    printer.DesignPaperName = PaperName;
    // A paper code the engine takes (1-32767; a fresh design report holds 0): the engine keeps
    // its own otherwise.
    if (PaperSize >= 1 && PaperSize <= 32767) printer.DesignPaperSize = PaperSize;
    printer.DesignPaperOrientation = PaperOrientation;
    // The values in report units are passed on, never the design units: those are rounded to the
    // screen and would lose precision with each save.
    printer.DesignPaperWidth = PaperWidth.units;
    printer.DesignPaperLength = PaperHeight.units;
    printer.DesignLeftMargin = LeftMargin.units;
    printer.DesignTopMargin = TopMargin.units;
    printer.DesignRightMargin = RightMargin.units;
    printer.DesignBottomMargin = BottomMargin.units;
    printer.PrintRotation = PrintRotation;
    printer.PrintOffsetX = PrintOffsetX.units;
    printer.PrintOffsetY = PrintOffsetY.units;
    printer.PrintOffsetSaveToLocal = PrintOffsetSaveToLocal;
    // Must follow the assignments, as it works from the design values just stored.
    printer.ApplyDesignMargins();
}

// ---- IDSRoot ------------------------------------------------------------------------------------

bool CDSReport::IsNameInUse(const std::u16string& name) const {
    // The cast is needed because the walk is not const; TestName only reads. The walk leaves
    // parameters out, so a parameter may bear the same name as a control.
    report_detail::NameTest test{&name};
    const_cast<CDSReport*>(this)->ForEachObject(report_detail::TestName, &test);
    return test.found;
}

// Follows the steps from the report downwards; an empty path gives the report itself. It gives
// null as soon as a step leads nowhere.
CDSObject* CDSReport::FindObjectByPath(const ObjectPath& path) {
    CDSObject* current = this;
    for (const PathStep& step : path) {
        switch (step.kind) {
            case 1:
                current = this;
                break;
            case 2:
            case 6:
            case 7:
                // These kinds are looked up in this report's own lists whatever the current object
                // is, with the position bent into the list.
                current = FindChildByPathStep(step);
                break;
            case 3:
                current = imageList_.get();
                break;
            case 4:
                current = pageHeader_.get();
                break;
            case 5:
                current = pageFooter_.get();
                break;
            case 8:
                // Leads to the cell and not to the section, because the cell is what holds the
                // floating controls.
                current = &floatSection_->GetTrickCell();
                break;
            case 9:
                current = detailGrid_.get();
                break;
            case 10: {
                // The current object is asked first. The report holds no recordset itself, so for
                // a path that starts at the report the detail grid is asked instead.
                CDSObject* found = current->FindChildByPathStep(step);
                if (!found && current == this && detailGrid_)
                    found = detailGrid_->FindChildByPathStep(step);
                current = found;
                break;
            }
            case 11: {
                // Accepts a path with or without its recordset step. For the steps 1, 11 the
                // report is no recordset, so kind 10 is asked of the report, then of the detail
                // grid, and step 11 is resolved below whatever that found.
                CDSObject* recordset = dynamic_cast<CDSRecordset*>(current);
                if (!recordset) {
                    recordset = current->FindChildByPathStep({10, 0, 0});
                    if (!recordset && current == this && detailGrid_)
                        recordset = detailGrid_->FindChildByPathStep({10, 0, 0});
                }
                current = recordset ? recordset->FindChildByPathStep(step) : nullptr;
                break;
            }
            default: {
                // The kinds of parts built elsewhere: the current object's, else the detail
                // grid's below the report.
                CDSObject* found = current->FindChildByPathStep(step);
                if (!found && current == this && detailGrid_)
                    found = detailGrid_->FindChildByPathStep(step);
                current = found;
                break;
            }
        }
        // Ends the search before the next step; this is what allows the cases above to use current
        // without a test.
        if (!current) return nullptr;
    }
    return current;
}

// Puts a new, unfilled object at the place the last step names; filling it and telling the host
// are left to the caller. The steps before the last are not looked at, since the kinds handled
// here sit directly under the report.
CDSObject* CDSReport::RecreateObjectAtPath(const ObjectPath& path) {
    if (path.empty()) return nullptr;
    const PathStep& last = path.back();
    switch (last.kind) {
        case 2: {
            auto parameter = std::make_unique<CDSParameter>(*this);
            // The reference is taken before the pointer moves into the list. The object itself
            // stays where it is, so the address returned is valid after the insert.
            CDSParameter& made = *parameter;
            // Positions are held within 0 and the list size: for three parameters, -1 inserts at
            // the front and 7 at the end. The size is allowed here, unlike in a lookup, since
            // inserting there appends.
            const size_t at =
                std::min(static_cast<size_t>(std::max(last.position, 0)), parameters_.size());
            parameters_.insert(parameters_.begin() + static_cast<ptrdiff_t>(at),
                               std::move(parameter));
            return &made;
        }
        case 4:
            // A page header that is already there is destroyed by the assignment, so pointers to
            // it become invalid.
            pageHeader_ = std::make_unique<CDSPageHeader>(*this);
            return pageHeader_.get();
        case 5:
            pageFooter_ = std::make_unique<CDSPageFooter>(*this);
            return pageFooter_.get();
        case 6: {
            auto section = std::make_unique<CDSReportHeader>(*this);
            CDSReportHeader& made = *section;
            const size_t at =
                std::min(static_cast<size_t>(std::max(last.position, 0)), reportHeaders_.size());
            reportHeaders_.insert(reportHeaders_.begin() + static_cast<ptrdiff_t>(at),
                                  std::move(section));
            return &made;
        }
        case 7: {
            auto section = std::make_unique<CDSReportFooter>(*this);
            CDSReportFooter& made = *section;
            const size_t at =
                std::min(static_cast<size_t>(std::max(last.position, 0)), reportFooters_.size());
            reportFooters_.insert(reportFooters_.begin() + static_cast<ptrdiff_t>(at),
                                  std::move(section));
            return &made;
        }
        // Null tells the caller that objects of this kind cannot be made again here.
        default:
            return nullptr;
    }
}

// A null grid gives a null result as well, since dynamic_cast passes null through.
IDetailGridBinding* CDSReport::GetDetailGridBinding() {
    return dynamic_cast<IDetailGridBinding*>(detailGrid_.get());
}

IBindTarget* CDSReport::FindParameter(const std::u16string& name) {
    return FindParameterByName(name);
}

// A design report without an engine report behind it falls back to the automatic treatment.
int32_t CDSReport::GetBlankCharsAction() {
    return engineReport_ ? engineReport_->GetBlankCharsAction() : kBlankCharsAuto;
}

CVXPicture* CDSReport::GetImage(int32_t index) {
    return imageList_->GetAt(index);
}

// ---- Fonts and pictures -------------------------------------------------------------------------

std::u16string CDSReport::GetAlternateFonts() const {
    // The font pool is the one place where the alternate names are kept, so there is no second
    // copy that could differ from it.
    return fontPool_->GetFaceNames();
}

void CDSReport::SetAlternateFonts(const std::u16string& text) {
    // Leaves early so that setting the same list again costs neither the cached font data nor a
    // repaint.
    if (text == fontPool_->GetFaceNames()) return;
    // The pool is changed first: caches rebuilt before that would again be based on the old names.
    fontPool_->SetFaceNames(text);
    InvalidateFontCaches();
    RepaintAll();
}

bool CDSReport::CopyFontFromEngine(CVXFont& engine, std::unique_ptr<marvane::CmvFont>& own) const {
    // Font data given through SetPendingData is not yet in the font itself. Without this call a
    // font just assigned would be overlooked.
    engine.ApplyPendingData();
    const marvane::CmvFont* font = engine.GetOwnFont();
    // False means the engine object has no font of its own, and the target keeps its present font,
    // so the caller decides what that stands for.
    if (!font) return false;
    // An existing font object takes over just the data part. The object and its link to the font
    // pool remain, so pointers to it stay valid; only a missing one is created.
    if (own)
        static_cast<marvane::CmvFontData&>(*own) = *font;
    else
        own = MakeFont(*font);
    return true;
}

void CDSReport::CopyFontToEngine(const marvane::CmvFont* own, const marvane::CmvFont* inherited,
                                 CVXFont& engine) {
    // A font equal to the inherited one is not written, so the engine object goes on inheriting
    // and follows later changes of its parent. The cast limits the comparison to the data and
    // leaves the pool out.
    if (own && (!inherited || static_cast<const marvane::CmvFontData&>(*own) != *inherited))
        engine.SetPendingData(std::make_unique<marvane::CmvFontData>(*own));
}

void CDSReport::ApplyFontValue(CDSObject& object, const marvane::CmvFontData& value) const {
    // Refuses an empty face name and any size that is not above 0, NaN included, before an undo
    // step or a change is made.
    if (value.faceName.empty() || !(value.size > 0))
        throw marvane::CvxException(report_detail::kTextInvalidValue);
    ApplyObjectFontWithUndo(object, MakeFont(value));
}

// The font keeps a bare pointer to this report's pool, so it must not outlive the report. That
// holds for fonts given to objects as much as for font_.
std::unique_ptr<marvane::CmvFont> CDSReport::MakeFont(const marvane::CmvFontData& data) const {
    return std::make_unique<marvane::CmvFont>(fontPool_.get(), data);
}

std::unique_ptr<CVXPicture> CDSReport::LoadTemplatePicture(const std::u16string& location) const {
    // The main report comes first because a template can be nested: its location decides where
    // relative names lead. The report's own engine report is the substitute.
    CVXReport* main = host_ ? host_->GetMainEngineReport() : nullptr;
    if (!main) main = engineReport_;
    try {
        // The file is named by the template: it is read under the template's source rule.
        return CreatePictureFromTemplateLocation(main, location.c_str(), false);
    } catch (const std::exception& e) {
        // A picture that cannot be loaded must not stop the design from opening, so the failure is
        // logged and the caller gets null.
        marvane::GetLogWriter().WriteMessage(u"The picture '" + location +
                                             u"' of the design is not shown: " +
                                             marvane::BuildExceptionMessage(e));
    }
    return nullptr;
}

std::unique_ptr<CvxPicture> CopyPictureBytes(const CvxPicture* picture) {
    // A picture object without bytes is treated like none, so later code can take a non-null
    // pointer to mean that there is something to draw or save.
    if (!picture || !picture->HasBytes()) return nullptr;
    auto copy = std::make_unique<CvxPicture>();
    copy->CopyFrom(*picture);
    return copy;
}

void CDSReport::ReloadBackImageFilePicture() {
    // The old picture goes first, so if the new name is empty or cannot be loaded, no outdated
    // picture stays on view.
    backImageFilePicture_.reset();
    // An embedded picture has priority, and the file is then not even read. That is why a change
    // of BackImage has to call this method too.
    if (!BackImage && !BackImageFile.empty()) backImageFilePicture_ = LoadTemplatePicture(BackImageFile);
    RepaintAll();
}

// The detail grid answers the step of kind 10 with its recordset. Null covers a missing grid as
// well as a child of another type.
CDSRecordset* CDSReport::GetDetailRecordset() const {
    return detailGrid_ ? dynamic_cast<CDSRecordset*>(detailGrid_->FindChildByPathStep({10, 0, 0}))
                       : nullptr;
}

// ---- Structure edits ----------------------------------------------------------------------------

void CDSReport::BeginSectionChange() {
    // Selecting the report takes the selection off any section or control that the coming change
    // may destroy.
    Select(false);
    // The windows go before the sections they show; otherwise a window could still refer to a
    // deleted section.
    if (host_) host_->DestroySectionWindows();
}

// Completes BeginSectionChange and must follow it on each path, or the designer is left without
// section windows. The layout is updated after the rebuild because it places the new windows.
void CDSReport::EndSectionChange() {
    if (host_) {
        host_->RebuildSectionWindows();
        host_->UpdateLayout();
    }
    NotifyHost(kChangeSections, nullptr);
}

CDSReportHeader& CDSReport::AddReportHeader() {
    BeginSectionChange();
    auto section = std::make_unique<CDSReportHeader>(*this);
    // The name is chosen while the section is still outside the list, so the search meets just the
    // names of the others.
    section->SetName(NewSectionName(u"ReportHeader"));
    // Keeps hold of the section past the move into the list, for the return value.
    CDSReportHeader& added = *section;
    reportHeaders_.push_back(std::move(section));
    EndSectionChange();
    return added;
}

CDSReportFooter& CDSReport::AddReportFooter() {
    BeginSectionChange();
    auto section = std::make_unique<CDSReportFooter>(*this);
    section->SetName(NewSectionName(u"ReportFooter"));
    CDSReportFooter& added = *section;
    reportFooters_.push_back(std::move(section));
    EndSectionChange();
    return added;
}

// Replaces a header that already exists and gives the new one no name here, unlike
// AddReportHeader.
CDSPageHeader& CDSReport::CreatePageHeader() {
    BeginSectionChange();
    pageHeader_ = std::make_unique<CDSPageHeader>(*this);
    EndSectionChange();
    return *pageHeader_;
}

CDSPageFooter& CDSReport::CreatePageFooter() {
    BeginSectionChange();
    pageFooter_ = std::make_unique<CDSPageFooter>(*this);
    EndSectionChange();
    return *pageFooter_;
}

CDSObject& CDSReport::CreateDetailGrid() {
    // Tested before BeginSectionChange: thrown in between, the refusal would leave the windows
    // taken down. Creating needs just this one function, not those for copying.
    if (!report_detail::gDetailGridPart || !report_detail::gDetailGridPart->create)
        report_detail::RefuseMissingPart(u"the detail grid");
    BeginSectionChange();
    detailGrid_ = report_detail::gDetailGridPart->create(*this);
    EndSectionChange();
    return *detailGrid_;
}

void CDSReport::DeletePageHeader() {
    BeginSectionChange();
    pageHeader_.reset();
    EndSectionChange();
}

void CDSReport::DeletePageFooter() {
    BeginSectionChange();
    pageFooter_.reset();
    EndSectionChange();
}

// Resetting an empty pointer has no effect, so this and the two deletions above may be called when
// the part is missing; the windows are rebuilt all the same.
void CDSReport::DeleteDetailGrid() {
    BeginSectionChange();
    detailGrid_.reset();
    EndSectionChange();
}

void CDSReport::RemoveReportHeader(CDSReportHeader& section) {
    const int32_t at = IndexOfReportHeader(section);
    // A section of another report or one already removed is passed over before any window is
    // touched.
    if (at >= static_cast<int32_t>(reportHeaders_.size())) return;
    BeginSectionChange();
    // Destroys the section, so the caller's reference must not be used after this call.
    reportHeaders_.erase(reportHeaders_.begin() + at);
    EndSectionChange();
}

void CDSReport::RemoveReportFooter(CDSReportFooter& section) {
    const int32_t at = IndexOfReportFooter(section);
    if (at >= static_cast<int32_t>(reportFooters_.size())) return;
    BeginSectionChange();
    reportFooters_.erase(reportFooters_.begin() + at);
    EndSectionChange();
}

// The position counts without the section itself, as in MoveInList. One it refuses leaves the
// order as it was, though the windows are rebuilt.
void CDSReport::SetReportHeaderOrder(CDSReportHeader& section, int32_t position) {
    if (IndexOfReportHeader(section) >= static_cast<int32_t>(reportHeaders_.size())) return;
    BeginSectionChange();
    report_detail::MoveInList(reportHeaders_, section, position);
    EndSectionChange();
}

void CDSReport::SetReportFooterOrder(CDSReportFooter& section, int32_t position) {
    if (IndexOfReportFooter(section) >= static_cast<int32_t>(reportFooters_.size())) return;
    BeginSectionChange();
    report_detail::MoveInList(reportFooters_, section, position);
    EndSectionChange();
}

// Parameters have no windows, so the section change bracket is not needed, and the host hears of
// the move just when it took place.
void CDSReport::SetParameterOrder(CDSParameter& parameter, int32_t position) {
    if (report_detail::MoveInList(parameters_, parameter, position))
        NotifyHost(kChangeLayout, &parameterRoot_);
}

// Gives the number of headers, not -1, for a section that is not in the list; callers compare with
// the size.
int32_t CDSReport::IndexOfReportHeader(const CDSReportHeader& section) const {
    return report_detail::IndexIn(reportHeaders_, &section);
}

int32_t CDSReport::IndexOfReportFooter(const CDSReportFooter& section) const {
    return report_detail::IndexIn(reportFooters_, &section);
}

int32_t CDSReport::IndexOfParameter(const CDSParameter& parameter) const {
    return report_detail::IndexIn(parameters_, &parameter);
}

// ---- Parameters ---------------------------------------------------------------------------------

CDSParameter& CDSReport::AddNewParameter() {
    auto parameter = std::make_unique<CDSParameter>(*this);
    // Chosen before the parameter joins the list, so that its own name takes no part in the
    // search.
    parameter->SetName(NewParameterName());
    CDSParameter& added = *parameter;
    parameters_.push_back(std::move(parameter));
    NotifyHost(kChangeLayout, &parameterRoot_);
    return added;
}

void CDSReport::RemoveParameter(CDSParameter& parameter) {
    const int32_t at = IndexOfParameter(parameter);
    // An unknown parameter is passed over without a notification. A known one is destroyed by the
    // erase, and the caller's reference ends with it.
    if (at >= static_cast<int32_t>(parameters_.size())) return;
    parameters_.erase(parameters_.begin() + at);
    NotifyHost(kChangeLayout, &parameterRoot_);
}

// Ignores letter case and gives the first match in list order. An empty name finds nothing, even
// if a parameter has no name.
CDSParameter* CDSReport::FindParameterByName(const std::u16string& name) const {
    if (name.empty()) return nullptr;
    for (const auto& p : parameters_)
        if (marvane::StringEqualNoCase(p->GetName(), name)) return p.get();
    return nullptr;
}

// The function may change parameters but must not add, remove or reorder them, as that would upset
// the loop over the vector.
void CDSReport::ForEachParameter(void (*function)(CDSParameter& parameter, void* userValue),
                                 void* userValue) {
    for (auto& p : parameters_) function(*p, userValue);
}

// Looks at the parameters alone, in contrast to NewSectionName, because parameters and visible
// objects do not share their names.
std::u16string CDSReport::NewParameterName() const {
    DSNewName name(u"Parameter");
    for (const auto& p : parameters_) name.Consider(p->GetName());
    return name.Result();
}

// An empty name counts as unused, since the search never finds it; a caller that forbids empty
// names has to test for that itself.
bool CDSReport::IsParameterNameUnused(const std::u16string& name) const {
    return FindParameterByName(name) == nullptr;
}

// The search goes outwards: the report's own string, then that of the detail recordset, then
// whatever the host finds further out. Without a host the result can be empty.
std::u16string CDSReport::GetReportQueryConnectionString() const {
    if (!ConnectionString.empty()) return ConnectionString;
    return GetDetailConnectionString();
}

std::u16string CDSReport::GetDetailConnectionString() const {
    if (CDSRecordset* rs = GetDetailRecordset(); rs && !rs->ConnectionString.empty())
        return rs->ConnectionString;
    return host_ ? host_->FindOuterConnectionString() : std::u16string();
}

// Turns the fields of the report query into parameters. With parameters A, B, C and fields B, D,
// an update deletes A and C, leaves B and its type as they are, and appends D; a complete run
// deletes all three and creates B and D.
bool CDSReport::AutoGenerate() {
    int32_t mode = kAutoGenCancelled;
    std::unique_ptr<CvxDataDriverScheme> scheme =
        PrepareGeneration(*this, true, GetReportQueryConnectionString(), QuerySQL,
                          !parameters_.empty(), report_detail::kTextParameterWord, mode);
    // No scheme means there is nothing to generate from, for instance after a cancel. Nothing has
    // been changed or recorded up to here.
    if (!scheme) return false;
    Select(false);
    {
        // The scope spans all the deletions and additions, so that they are grouped in the undo
        // history, and its block ends before the host is told of the result.
        DSUndoMacroScope macro(GetUndoManager(), true);
        // The candidates are gathered first because deleting changes parameters_, which must not
        // happen while it is being looped over.
        std::vector<CDSParameter*> doomed;
        if (mode == kAutoGenComplete) {
            // Collected from the last to the first, so each deletion takes the end of the list and
            // the positions of the remaining parameters hold.
            for (size_t i = parameters_.size(); i > 0; --i)
                doomed.push_back(parameters_[i - 1].get());
        } else if (mode == kAutoGenUpdate) {
            // Keeps each parameter whose name matches a field, ignoring letter case. In a mode
            // other than the two handled here nothing is deleted.
            for (auto& p : parameters_) {
                bool field = false;
                for (const auto& f : scheme->fields)
                    if (marvane::StringEqualNoCase(f.name, p->GetName())) field = true;
                if (!field) doomed.push_back(p.get());
            }
        }
        for (CDSParameter* p : doomed) CDSObject::Delete(*p);
        for (const CvxDataDriverScheme::Field& f : scheme->fields) {
            // A field whose parameter exists is skipped, which also covers a field name that
            // occurs twice. Fields without a name are not skipped: each gets a parameter with a
            // generated name.
            if (!f.name.empty() && FindParameterByName(f.name)) continue;
            CDSParameter& p = AddNewParameter();
            // Renames just when the field has a name that differs from the generated one.
            if (!f.name.empty() && f.name != p.GetName()) p.SetName(f.name);
            p.DataType = ParameterTypeOfFieldType(f.type);
            // Recorded after the name and type are set, so the step refers to the finished
            // parameter.
            RecordStep(DSStepKind::Add, p);
        }
    }
    NotifyHost(kChangeLayout, this);
    return true;
}

// The dialog gets the report's own string and, separately, the one that applies when that is
// empty. Hence GetDetailConnectionString is used here and not GetReportQueryConnectionString,
// which would return the own string again.
bool CDSReport::EditDataQuery() {
    return DSQueryDialog::Edit(*this, true, ConnectionString, QuerySQL,
                               GetDetailConnectionString());
}

bool CDSReport::EditImageList() {
    IDesignDialogs* dialogs = host_ ? host_->GetDialogs() : nullptr;
    // Without a host or its dialogs there is no way to edit, and the answer is the same as for a
    // cancel.
    if (!dialogs) return false;
    // The dialog edits copies; its OK replaces the list with one undo step.
    CDSImageList edited(*this);
    edited.CopyPicturesFrom(*imageList_);
    if (!dialogs->ShowImageListDialog(edited)) return false;
    // The memento has to be taken while the list still holds the old pictures; after the copy
    // there would be nothing left to go back to.
    imageList_->AddPropertyMemento(kRefreshRedraw, 0);
    imageList_->CopyPicturesFrom(edited);
    NotifyHost(kChangeUndo, nullptr);
    return true;
}

// ---- Traversal ----------------------------------------------------------------------------------

void CDSReport::ForEachSection(void (*function)(CDSWinSection& section, void* context),
                               void* context) {
    // Visits the window sections, from page header to page footer and then the float section. The
    // detail grid is not among them, so callers that mean the whole report have to deal with it
    // themselves.
    if (pageHeader_) function(*pageHeader_, context);
    for (auto& h : reportHeaders_) function(*h, context);
    for (auto& f : reportFooters_) function(*f, context);
    if (pageFooter_) function(*pageFooter_, context);
    // No test is needed, as the float section exists from the constructor on.
    function(*floatSection_, context);
}

void CDSReport::ForEachObject(DSObjectVisitor visitor, void* context) {
    // Starts with the report itself, so its name and its lock count in the searches built on this
    // walk. Parameters and the image list are not visited.
    visitor(*this, context);
    // The grid's objects are reached through its table. If the table lacks this function they are
    // left out without an error, and name searches then do not see them.
    if (detailGrid_ && report_detail::gDetailGridPart &&
        report_detail::gDetailGridPart->forEachObject)
        report_detail::gDetailGridPart->forEachObject(*detailGrid_, visitor, context);
    if (pageHeader_) ForEachObjectInSection(*pageHeader_, visitor, context);
    if (pageFooter_) ForEachObjectInSection(*pageFooter_, visitor, context);
    for (auto& h : reportHeaders_) ForEachObjectInSection(*h, visitor, context);
    for (auto& f : reportFooters_) ForEachObjectInSection(*f, visitor, context);
    ForEachObjectInSection(*floatSection_, visitor, context);
}

void CDSReport::ForEachObjectInSection(CDSWinSection& section, DSObjectVisitor visitor,
                                       void* context) {
    // The float section is a mere container and is passed over, while its controls are visited
    // below.
    if (&section != floatSection_.get()) visitor(section, context);
    for (int32_t i = 0; i < section.GetCellCount(); ++i) {
        CDSCellRoot* cell = section.GetCell(i);
        // Cells that do not show their controls are left out together with those controls, so the
        // walk covers what the designer displays. The visitor must not add or remove controls,
        // because the counts are read while looping.
        if (!cell || !cell->ShowsControls()) continue;
        for (size_t c = 0; c < cell->GetControlCount(); ++c) visitor(cell->GetControl(c), context);
    }
}

// Blank refers to structure: no sections, grid, parameters or floating controls. A title, a script
// or a changed paper does not count.
bool CDSReport::IsBlank() const {
    return !detailGrid_ && !pageHeader_ && !pageFooter_ && reportHeaders_.empty() &&
           reportFooters_.empty() && parameters_.empty() &&
           floatSection_->GetTrickCell().GetControlCount() == 0;
}

bool CDSReport::CanInsertControl() const {
    // A block by the host comes before everything else, whatever sections there are.
    if (host_ && host_->BlocksInsertion()) return false;
    if (!reportHeaders_.empty() || !reportFooters_.empty() || pageHeader_ || pageFooter_ ||
        detailGrid_)
        return true;
    // With no section and no grid there is no place for a control except in a free layout.
    return host_ && host_->IsFreeLayout();
}

bool CDSReport::HasLockedObject() {
    // Has to begin as false, since TestLocked only sets it. The walk always runs to the end, and
    // the report's own lock counts too.
    bool locked = false;
    ForEachObject(report_detail::TestLocked, &locked);
    return locked;
}

// The grid lines are hidden in the page design view even when ShowGrid is on; the setting itself
// stays unchanged.
bool CDSReport::IsGridVisible() const {
    return ShowGrid && !IsPageDesignView();
}

// ---- Names --------------------------------------------------------------------------------------

std::u16string CDSReport::NewSectionName(const std::u16string& prefix) {
    // Considers all the objects of the walk and not just sections, so the name is free among
    // controls and grid parts as well. For that reason controls and groups use it too.
    report_detail::NameSearch search{DSNewName(prefix)};
    ForEachObject(report_detail::ConsiderName, &search);
    return search.name.Result();
}

// Any number other than 1, 2 or 3 is treated as a page footer.
std::u16string CDSReport::NewSectionNameOfType(int32_t sectionType) {
    switch (sectionType) {
        case 1:
            return NewSectionName(u"PageHeader");
        case 2:
            return NewSectionName(u"ReportHeader");
        case 3:
            return NewSectionName(u"ReportFooter");
        default:
            return NewSectionName(u"PageFooter");
    }
}

std::u16string CDSReport::NewControlName(int32_t controlType) {
    // The type's name in the enum table serves as the prefix, so a type added there gets fitting
    // names without a change here. An unknown type falls back to "Control".
    for (const EnumItem& item : kVXControlTypeNames)
        if (item.value == controlType) return NewSectionName(item.name);
    return NewSectionName(u"Control");
}

std::u16string CDSReport::NewGroupName() {
    return NewSectionName(u"Group");
}

bool CDSReport::IsNameUnused(const std::u16string& name) {
    return !IsNameInUse(name);
}

// ---- Layout helpers -----------------------------------------------------------------------------

namespace report_detail {

// The paper margin at each edge of the design surface (left, top, right, bottom) for a rotation.
enum Margin { kLeft, kTop, kRight, kBottom };
// The entry for a rotation and an edge is the margin (edge + rotation) modulo 4 in the order left,
// top, right, bottom. With a quarter turn the left edge of the surface (0) shows the top margin
// (1), and the bottom edge (3) shows the left one (0).
constexpr Margin kMarginAtEdge[4][4] = {
    {kLeft, kTop, kRight, kBottom},  // no rotation
    {kTop, kRight, kBottom, kLeft},  // a quarter turn
    {kRight, kBottom, kLeft, kTop},  // a half turn
    {kBottom, kLeft, kTop, kRight},  // three quarter turns
};

// A rotation outside 1 to 3 counts as none. The edge is not checked and must be 0 to 3, which the
// callers below pass as constants.
Margin MarginAt(int32_t rotation, int32_t edge) {
    return kMarginAtEdge[rotation >= 1 && rotation <= 3 ? rotation : 0][edge];
}

}  // namespace report_detail

namespace {

// Gives the member itself and not a copy, so SetMarginAtEdge can write through it. Whatever is not
// left, top or right is the bottom margin.
DSLength& MarginOf(CDSReport& r, report_detail::Margin m) {
    switch (m) {
        case report_detail::kLeft:
            return r.LeftMargin;
        case report_detail::kTop:
            return r.TopMargin;
        case report_detail::kRight:
            return r.RightMargin;
        default:
            return r.BottomMargin;
    }
}

// The cast saves a second switch; the result is const again, so a const report is not changed
// through it.
const DSLength& MarginOf(const CDSReport& r, report_detail::Margin m) {
    return MarginOf(const_cast<CDSReport&>(r), m);
}

// Sets the margin at an edge through the factor of the margin's own paper axis.
bool SetMarginAtEdge(CDSReport& r, int32_t edge, int32_t device) {
    // The edge on screen is turned into the paper margin first: with rotation 1, dragging the left
    // edge (0) changes TopMargin.
    const report_detail::Margin m = report_detail::MarginAt(r.PrintRotation, edge);
    DSLength& length = MarginOf(r, m);
    // An equal position leaves the value in report units exactly as typed. Working it out again
    // from whole design units would shift it slightly. False tells the caller that there is
    // nothing to update.
    if (length.device == device) return false;
    // The axis follows the margin and not the edge: a top margin shown at the left edge is still
    // stored through the vertical factor.
    if (m == report_detail::kLeft || m == report_detail::kRight)
        length.SetDeviceX(device, r.GetUnitFactors());
    else
        length.SetDeviceY(device, r.GetUnitFactors());
    return true;
}

}  // namespace

// The layout getters pass the edge as 0 left, 1 top, 2 right, 3 bottom, and return design units
// for the rotated surface and not for the paper.
int32_t CDSReport::GetLayoutLeftMargin() const {
    return MarginOf(*this, report_detail::MarginAt(PrintRotation, 0)).device;
}

int32_t CDSReport::GetLayoutTopMargin() const {
    return MarginOf(*this, report_detail::MarginAt(PrintRotation, 1)).device;
}

// With rotation 1 this is the bottom margin, and with rotation 2 the left one.
int32_t CDSReport::GetLayoutRightMargin() const {
    return MarginOf(*this, report_detail::MarginAt(PrintRotation, 2)).device;
}

int32_t CDSReport::GetLayoutBottomMargin() const {
    return MarginOf(*this, report_detail::MarginAt(PrintRotation, 3)).device;
}

// The same choice of margin as in GetLayoutLeftMargin, but in report units, free of the rounding
// to design units.
double CDSReport::GetLayoutLeftMarginValue() const {
    return MarginOf(*this, report_detail::MarginAt(PrintRotation, 0)).units;
}

double CDSReport::GetLayoutRightMarginValue() const {
    return MarginOf(*this, report_detail::MarginAt(PrintRotation, 2)).units;
}

// This setter and the next three change just the margin. LayoutWidth is not worked out again here,
// so a caller who needs it has to call UpdateLayoutWidth.
bool CDSReport::SetLayoutLeftMargin(int32_t device) {
    return SetMarginAtEdge(*this, 0, device);
}

bool CDSReport::SetLayoutTopMargin(int32_t device) {
    return SetMarginAtEdge(*this, 1, device);
}

bool CDSReport::SetLayoutRightMargin(int32_t device) {
    return SetMarginAtEdge(*this, 2, device);
}

bool CDSReport::SetLayoutBottomMargin(int32_t device) {
    return SetMarginAtEdge(*this, 3, device);
}

// For paper 21 wide and 29.7 high, orientation 1 gives 21 and, with a quarter turn, 29.7.
// Orientation 2 is the reverse, so its quarter turn leads back to 21.
int32_t CDSReport::GetHorizontalPaperExtent() const {
    const bool quarter = PrintRotation == 1 || PrintRotation == 3;
    if (PaperOrientation == 1) return quarter ? PaperHeight.device : PaperWidth.device;
    if (PaperOrientation == 2) return quarter ? PaperWidth.device : PaperHeight.device;
    // Any other orientation uses the height and disregards the rotation.
    return PaperHeight.device;
}

// Gives whichever of the two paper measures GetHorizontalPaperExtent does not give, so the
// branches of both must be changed together.
int32_t CDSReport::GetVerticalPaperExtent() const {
    const bool quarter = PrintRotation == 1 || PrintRotation == 3;
    if (PaperOrientation == 1) return quarter ? PaperWidth.device : PaperHeight.device;
    if (PaperOrientation == 2) return quarter ? PaperHeight.device : PaperWidth.device;
    return PaperWidth.device;
}

void CDSReport::UpdateLayoutWidth() {
    // What remains of the paper between the side margins of the rotated surface, in design units:
    // 794 wide with margins of 96 on both sides leaves 602.
    LayoutWidth = GetHorizontalPaperExtent() - GetLayoutLeftMargin() - GetLayoutRightMargin();
    // Cleared first, because the grid may no longer need the extra width that an earlier call
    // granted.
    AutoWidth = false;
    const DSDetailGridPart* part = report_detail::gDetailGridPart;
    // The grid may widen the surface just where the host permits it, and never in the page design
    // view, which shows the real page width.
    if (detailGrid_ && part && part->widenedWidth && host_ && host_->WidensForDetailGrid() &&
        !IsPageDesignView()) {
        const int32_t width = part->widenedWidth(*detailGrid_);
        // A negative answer means no width to apply. An answer equal to the page width changes
        // nothing in the number but still sets AutoWidth.
        if (width >= 0 && width >= LayoutWidth) {
            LayoutWidth = width;
            AutoWidth = true;
        }
    }
}

namespace report_detail {

// The nearest line of a grid of `count` lines per report unit (`factor` design units per unit).
int32_t SnapToLines(int32_t v, int32_t count, double factor) {
    // Without lines or with no usable factor there is nothing to snap to, and the divisions below
    // would fail, so the position is returned as it came.
    if (count <= 0 || !(factor > 0)) return v;
    const double n = std::trunc(v / factor * count + 0.5);
    return static_cast<int32_t>(n / count * factor + 0.5);
}

}  // namespace report_detail

// Holding Shift suspends the snapping for the moment without changing AlignToGrid. Without a host
// the setting alone decides.
bool CDSReport::IsSnapping() const {
    return AlignToGrid && !(host_ && host_->IsShiftDown());
}

// Snaps whatever AlignToGrid and Shift say; SnapToGridX is the variant that respects them.
int32_t CDSReport::SnapX(int32_t x) const {
    return report_detail::SnapToLines(x, GridColsPerUnit, factors_.horizontal);
}

int32_t CDSReport::SnapY(int32_t y) const {
    return report_detail::SnapToLines(y, GridRowsPerUnit, factors_.vertical);
}

// The distance in whole design units, such as 96 / 5 = 19.2 giving 19, or 256 if there is no line
// count. It does not depend on AlignToGrid, in contrast to GetGridStepX.
int32_t CDSReport::GridLineStepX() const {
    return GridColsPerUnit > 0 ? static_cast<int32_t>(factors_.horizontal / GridColsPerUnit + 0.5)
                               : 256;
}

int32_t CDSReport::GridLineStepY() const {
    return GridRowsPerUnit > 0 ? static_cast<int32_t>(factors_.vertical / GridRowsPerUnit + 0.5)
                               : 256;
}

int32_t CDSReport::SnapToGridX(int32_t x) const {
    return IsSnapping() ? SnapX(x) : x;
}

int32_t CDSReport::SnapToGridY(int32_t y) const {
    return IsSnapping() ? SnapY(y) : y;
}

// Each edge is snapped by itself, so the size can change. For a rectangle that was merely moved,
// SnapMovedRectToGrid keeps the size.
void CDSReport::SnapRectToGrid(VXRect& rect) const {
    if (!IsSnapping()) return;
    rect = {SnapToGridX(rect.left), SnapToGridY(rect.top), SnapToGridX(rect.right),
            SnapToGridY(rect.bottom)};
}

void CDSReport::SnapMovedRectToGrid(VXRect& rect, const VXRect& before) const {
    // With several objects selected nothing is snapped, as each would go to a line of its own and
    // their distances would change.
    if (!AlignToGrid || !host_ || host_->IsShiftDown() || host_->GetSelectionCount() != 1) return;
    // The incoming rectangle is kept because rect is overwritten edge by edge while the later
    // tests still need the moved values.
    const VXRect moved = rect;
    // An edge that was not moved stays where it is, even off the grid, so resizing on one side
    // does not shift the other.
    if (moved.left != before.left) rect.left = SnapToGridX(moved.left);
    if (moved.top != before.top) rect.top = SnapToGridY(moved.top);
    rect.right =
        moved.Width() == before.Width() ? rect.left + before.Width() : SnapToGridX(moved.right);
    rect.bottom =
        moved.Height() == before.Height() ? rect.top + before.Height() : SnapToGridY(moved.bottom);
}

// The exact distance without rounding, for callers that multiply it. 256 stands in when
// AlignToGrid is off or there is no line count, so the result is never 0.
double CDSReport::GetGridStepX() const {
    return AlignToGrid && GridColsPerUnit > 0 ? factors_.horizontal / GridColsPerUnit : 256.0;
}

double CDSReport::GetGridStepY() const {
    return AlignToGrid && GridRowsPerUnit > 0 ? factors_.vertical / GridRowsPerUnit : 256.0;
}

// The report's own item is made first because the children are hung below it.
void CDSReport::FillExplorerTree() {
    DSTreeItem root = AddSelfToExplorerTree(nullptr);
    AddChildrenToExplorerTree(root);
}

void CDSReport::FillInspectorList() {
    AddSelfToInspectorList();
    AddChildrenToInspectorList();
}

double CDSReport::GetZoom() const {
    const double zoom = host_ ? host_->GetZoom() : 1.0;
    // Guards callers that divide by the zoom: 0, negative values and NaN all become 1.
    return zoom > 0 ? zoom : 1.0;
}

// False without a host, so a report outside the designer behaves as in the ordinary view.
bool CDSReport::IsPageDesignView() const {
    return host_ && host_->GetViewMode() == vxvmInPageDesign;
}

// ---- Units --------------------------------------------------------------------------------------

void CDSReport::UpdateUnitFactors() {
    // Must run after each change of Unit. It does not touch existing lengths, whose design units
    // stay as they were until they are set again with the new factors.
    const VXScreenMetrics metrics = GetScreenMetrics();
    factors_ = MakeUnitFactors(Unit, metrics.dpiX, metrics.dpiY);
    RulerDivisions = Unit == 2 ? 10 : 5;
}

void CDSReport::ConvertSectionUnits(int32_t fromUnit, int32_t toUnit) {
    // The grid is converted through its table when that offers the function, and is otherwise left
    // as it is.
    if (detailGrid_ && report_detail::gDetailGridPart &&
        report_detail::gDetailGridPart->convertUnits)
        report_detail::gDetailGridPart->convertUnits(*detailGrid_, fromUnit, toUnit);
    // The sections are called even if both units are equal. RefreshGrid relies on that to make
    // them take up changed grid settings.
    if (pageHeader_) pageHeader_->ConvertUnits(fromUnit, toUnit);
    if (pageFooter_) pageFooter_->ConvertUnits(fromUnit, toUnit);
    for (auto& h : reportHeaders_) h->ConvertUnits(fromUnit, toUnit);
    for (auto& f : reportFooters_) f->ConvertUnits(fromUnit, toUnit);
    floatSection_->ConvertUnits(fromUnit, toUnit);
}

void CDSReport::ConvertLengthUnits(int32_t fromUnit, int32_t toUnit, bool convertValues) {
    // Expects factors_ to belong to toUnit already, since each length is built with them. A paper
    // width of 21 centimetres becomes 21 / 2.54 = 8.27 inches and keeps its size on screen.
    if (convertValues && fromUnit != toUnit) {
        using report_detail::LengthX;
        using report_detail::LengthY;
        PaperWidth = LengthX(ConvertLengthUnit(PaperWidth.units, fromUnit, toUnit), factors_);
        PaperHeight = LengthY(ConvertLengthUnit(PaperHeight.units, fromUnit, toUnit), factors_);
        TopMargin = LengthY(ConvertLengthUnit(TopMargin.units, fromUnit, toUnit), factors_);
        BottomMargin = LengthY(ConvertLengthUnit(BottomMargin.units, fromUnit, toUnit), factors_);
        LeftMargin = LengthX(ConvertLengthUnit(LeftMargin.units, fromUnit, toUnit), factors_);
        RightMargin = LengthX(ConvertLengthUnit(RightMargin.units, fromUnit, toUnit), factors_);
        // The printer offsets keep their numbers.
        PrintOffsetX = LengthX(PrintOffsetX.units, factors_);
        PrintOffsetY = LengthY(PrintOffsetY.units, factors_);
        // Counts per unit convert the opposite way to lengths, hence the helper of their own.
        GridColsPerUnit = report_detail::ConvertGridCount(GridColsPerUnit, fromUnit, toUnit);
        GridRowsPerUnit = report_detail::ConvertGridCount(GridRowsPerUnit, fromUnit, toUnit);
    }
    // Runs in any case. After an undo it is the one conversion still to be done, as the report's
    // own values have been restored directly.
    ConvertSectionUnits(fromUnit, toUnit);
}

void CDSReport::InvalidateFontCaches() {
    // The detail grid is handled separately because ForEachSection does not reach it.
    if (detailGrid_ && report_detail::gDetailGridPart &&
        report_detail::gDetailGridPart->invalidateFontCaches)
        report_detail::gDetailGridPart->invalidateFontCaches(*detailGrid_);
    // The sections are just marked, nothing is drawn here; SetFont, DetachFont and
    // SetAlternateFonts follow up with a repaint.
    ForEachSection(report_detail::MarkSection, nullptr);
}

void CDSReport::RepaintAll() {
    if (host_) host_->RepaintDesigner();
}

// ---- The report property list -------------------------------------------------------------------

namespace report_detail {

// An unchecked cast: the functions below may be attached to properties of the report alone, as
// BuildProperties does.
CDSReport& AsReport(CDSObject& object) {
    return static_cast<CDSReport&>(object);
}

// Without a font the value is left untouched, so the caller's own starting value shows.
void GetReportFont(CDSObject& object, marvane::CmvFontData& value) {
    if (const marvane::CmvFont* font = AsReport(object).GetFont()) value = *font;
}

void SetReportFont(const CPropertyBase&, CDSObject& object, const marvane::CmvFontData& value) {
    CDSReport& report = AsReport(object);
    const marvane::CmvFont* current = report.GetFont();
    // Ends here when nothing changes, so that confirming the same font does not add an undo step.
    // The cast compares the data without the pool.
    if (current && static_cast<const marvane::CmvFontData&>(*current) == value) return;
    report.ApplyFontValue(report, value);
}

void GetAlternateFontsValue(CDSObject& object, std::u16string& value) {
    value = AsReport(object).GetAlternateFonts();
}

void SetAlternateFontsValue(const CPropertyBase& property, CDSObject& object,
                            const std::u16string& value) {
    CDSReport& report = AsReport(object);
    if (value == report.GetAlternateFonts()) return;
    // Recorded before the change, because the step has to capture the old names.
    report.RecordPropertyUndo(property);
    report.SetAlternateFonts(value);
}

DSDialogResult ShowAlternateFontsDialog(const CPropertyBase& property,
                                        const DSObjectList& objects) {
    IDesignDialogs* dialogs = GetPropertyDialogs(property, objects);
    return dialogs ? dialogs->ShowUsableFontsDialog(AsReport(*objects.front()).GetAlternateFonts())
                   : DSDialogResult{};
}

template <std::unique_ptr<CvxPicture> CDSReport::*Member>
void GetPictureValue(CDSObject& object, std::shared_ptr<CvxPicture>& value) {
    // The editor gets a copy, so nothing it does to the picture reaches the report before the
    // setter is called.
    const std::unique_ptr<CvxPicture>& picture = AsReport(object).*Member;
    value = picture ? std::shared_ptr<CvxPicture>(CopyPictureBytes(picture.get())) : nullptr;
}

// A picture setter always records its step; a copy of the new picture (none: cleared) replaces
// the old one.
template <std::unique_ptr<CvxPicture> CDSReport::*Member>
void SetPictureValue(const CPropertyBase& property, CDSObject& object,
                     const std::shared_ptr<CvxPicture>& value) {
    CDSReport& report = AsReport(object);
    // The undo step must be taken while the old picture is still in place.
    report.RecordPropertyUndo(property);
    report.*Member = CopyPictureBytes(value.get());
    // Setting or clearing the embedded picture decides whether the picture named by BackImageFile
    // is shown, so that one is loaded or dropped here.
    if (Member == &CDSReport::BackImage) report.ReloadBackImageFilePicture();
    report.Invalidate();
}

void SetBackImageFileValue(const CPropertyBase& property, CDSObject& object,
                           const std::u16string& value) {
    // The change itself, the comparison and the undo step are left to the shared helper; the last
    // function is the follow-up that loads the picture of the new name.
    ChangePropertyMember(property, object, &AsReport(object).BackImageFile, value, kNoCheck,
                         [](CDSObject& o) { AsReport(o).ReloadBackImageFilePicture(); });
}

void SetUnitValue(const CPropertyBase& property, CDSObject& object, const int32_t& value) {
    CDSReport& report = AsReport(object);
    if (value == report.Unit) return;
    // An unknown unit throws here, before an undo step exists and before any length is touched.
    CheckEnumValue(&kVXUnitNames, value);
    report.RecordPropertyUndo(property);
    // The former unit is kept because Unit is overwritten before the conversion, which needs both.
    const int32_t old = report.Unit;
    report.SavedUnit = old;
    report.Unit = value;
    // The factors come before the conversion, which builds its lengths with them; the other way
    // round, the new values would be scaled with the old unit.
    report.UpdateUnitFactors();
    report.ConvertLengthUnits(old, value, true);
    // The width depends on the converted paper and margins, so it is renewed after them and before
    // the host is told.
    report.UpdateLayoutWidth();
    report.NotifyHost(kChangeUnits, nullptr);
    report.NotifyHost(kChangeObject, nullptr);
}

// Converting a unit to itself changes no value, but it passes through all sections and the grid
// and so brings the new grid settings to them.
void RefreshGrid(CDSObject& object) {
    CDSReport& report = AsReport(object);
    report.ConvertLengthUnits(report.Unit, report.Unit, false);
}

// The text id is a template argument so that the check, a lambda without captures, can use it.
// That way the columns and rows each get their own message.
template <int32_t CDSReport::*Member, int TextId>
void SetGridCount(const CPropertyBase& property, CDSObject& object, const int32_t& value) {
    ChangePropertyMember(
        property, object, &(AsReport(object).*Member), value,
        [](int32_t v) {
            // Holds for values entered by hand: 0 and 51 are refused. A count from a template or a
            // unit conversion does not pass through here.
            if (v < 1 || v > 50) throw marvane::CvxException(TextId);
        },
        RefreshGrid);
}

void SetShowGridValue(const CPropertyBase& property, CDSObject& object, const bool& value) {
    ChangePropertyMember(property, object, &AsReport(object).ShowGrid, value, kNoCheck,
                         RefreshGrid);
}

template <int32_t CDSReport::*Member, int32_t Low, int32_t High>
void SetRangedValue(const CPropertyBase& property, CDSObject& object, const int32_t& value) {
    ChangePropertyMember(
        property, object, &(AsReport(object).*Member), value,
        [](int32_t v) {
            // Both limits are allowed values: with 1 and 20, the numbers 1 and 20 pass while 0 and
            // 21 throw.
            if (v < Low || v > High) throw marvane::CvxException(kTextInvalidValue);
        },
        kNoFollowUp);
}

void SetPageDivideSpacingValue(const CPropertyBase& property, CDSObject& object,
                               const double& value) {
    CDSReport& report = AsReport(object);
    // Captured for the check, which is handed nothing but the new value. In inches, 1.9 is 4.83 cm
    // and passes, while 2 is 5.08 cm and is refused; the tiny allowance keeps an exact 5 cm from
    // failing through rounding.
    const int32_t unit = report.Unit;
    ChangePropertyMember(
        property, object, &report.PageDivideSpacing, value,
        [unit](double v) {
            // At most 5 cm, compared in centimetres.
            if (!(v >= 0) || ConvertLengthUnit(v, unit, 1) > 5.0 + 1e-9)
                throw marvane::CvxException(kTextInvalidValue);
        },
        kNoFollowUp);
}

// True says that the action was started, not that it changed anything. A missing host or a
// disabled action gives false.
bool RunDesignerAction(CDSObject& object, int32_t action) {
    IDesignerHost* host = object.GetHost();
    if (!host || !host->IsActionEnabled(action)) return false;
    host->DoAction(action);
    return true;
}

DSDialogResult RunReportQueryDialog(const CPropertyBase&, const DSObjectList& objects) {
    // The dialog stores its own changes: the grid gets no text back.
    if (!objects.empty() && objects.front())
        RunDesignerAction(*objects.front(), vxdaSetupParamDBQuery);
    // An empty result tells the property grid that there is no text to take over.
    return {};
}

// Besides the action being enabled, the host must have the option to show connection strings,
// since such a string can hold login data. Only the first selected object is asked.
int32_t ConnectionState(const DSObjectList& objects) {
    IDesignerHost* host =
        objects.empty() || !objects.front() ? nullptr : objects.front()->GetHost();
    if (!host || !host->IsActionEnabled(vxdaSetupParamDBQuery) ||
        !(host->GetOptions() & vxdoShowDBConnectionString))
        return kStateNotApplicable;
    return kStateEditable;
}

// Depends on the action alone; the option for connection strings does not apply to the query text.
int32_t QueryState(const DSObjectList& objects) {
    IDesignerHost* host =
        objects.empty() || !objects.front() ? nullptr : objects.front()->GetHost();
    return host && host->IsActionEnabled(vxdaSetupParamDBQuery) ? kStateEditable
                                                                : kStateNotApplicable;
}

// Used as a default predicate for fonts and pictures, which have no fixed value to compare with,
// so they are always treated as changed.
bool Never(CDSObject&) {
    return false;
}

CNormalGroupProperty& AddGroup(DSPropertyBuilder& builder, const char16_t* name, int32_t display,
                               int32_t description, int32_t category, int32_t refresh) {
    return builder.Add(builder.Make<CNormalGroupProperty>(name, display, description,
                                                          dsclass::kReport, category, refresh));
}

// Gives back the added property, so that a caller can go on setting it up, as the ImageList entry
// does with its default predicate.
CCustomProperty& AddCustom(DSPropertyBuilder& builder, const char16_t* name, int32_t display,
                           int32_t description, CCustomProperty::Dialog dialog) {
    auto p = builder.Make<CCustomProperty>(name, display, description, dsclass::kReport,
                                           kCategoryMisc, kRefreshRedraw);
    p->SetDialog(dialog);
    return builder.Add(std::move(p));
}

}  // namespace report_detail

// Sets up each property in the same manner: make it with its name and its two text ids, attach
// getter and setter, then the predicate that recognizes the default, and hand it to the builder.
// After the move the local pointer is empty, so all settings must come before Add.
void CDSReport::BuildProperties(DSPropertyBuilder& builder) {
    using namespace report_detail;
    const DSClassId id = dsclass::kReport;

    auto back = builder.Make<CColorProperty>(u"BackColor", 22000, 24000, id, kCategoryAppearance,
                                             kRefreshRedraw);
    back->SetAccessors(GetMemberValue<&CDSReport::BackColor>,
                       SetMemberValue<&CDSReport::BackColor>);
    // White is the default background: all three colour bytes are at their highest value.
    back->SetDefaultPredicate(IsMemberValue<&CDSReport::BackColor, 0xFFFFFFu>);
    builder.Add(std::move(back));

    auto font = builder.Make<CFontProperty>(u"Font", 22002, 24112, id, kCategoryAppearance,
                                            kRefreshRestored);
    font->SetAccessors(GetReportFont, SetReportFont);
    font->SetDefaultPredicate(Never);
    builder.Add(std::move(font));

    auto alternate = builder.Make<CCommandStringProperty>(u"AlternateFonts", 22425, 24453, id,
                                                          kCategoryAppearance, kRefreshRedraw);
    alternate->SetAccessors(GetAlternateFontsValue, SetAlternateFontsValue);
    alternate->SetDialog(ShowAlternateFontsDialog);
    builder.Add(std::move(alternate));

    // The group is added before its members because they are given a pointer to it. It shares its
    // name with the picture property it contains.
    CNormalGroupProperty& backGroup =
        AddGroup(builder, u"BackImage", 22037, 24122, kCategoryAppearance, kRefreshRedraw);
    auto backImage = builder.Make<CPictureProperty>(u"BackImage", 22037, 24122, id,
                                                    kCategoryAppearance, kRefreshRestored);
    backImage->SetAccessors(GetPictureValue<&CDSReport::BackImage>,
                            SetPictureValue<&CDSReport::BackImage>);
    backImage->SetDefaultPredicate(Never);
    builder.Add(std::move(backImage), &backGroup);
    auto backFile = builder.Make<CCommandStringProperty>(u"BackImageFile", 22038, 24133, id,
                                                         kCategoryAppearance, kRefreshRestored);
    backFile->SetAccessors(GetMemberValue<&CDSReport::BackImageFile>, SetBackImageFileValue);
    backFile->SetDialog(ShowPictureFileDialog);
    builder.Add(std::move(backFile), &backGroup);
    AddBooleanProperty(builder, u"BackImagePreview", 22039, 24208, id, kCategoryAppearance, 0,
                       GetMemberValue<&CDSReport::BackImagePreview>,
                       SetMemberValue<&CDSReport::BackImagePreview>,
                       IsMemberValue<&CDSReport::BackImagePreview, false>, &backGroup);
    AddBooleanProperty(builder, u"BackImagePrint", 22244, 24273, id, kCategoryAppearance, 0,
                       GetMemberValue<&CDSReport::BackImagePrint>,
                       SetMemberValue<&CDSReport::BackImagePrint>,
                       IsMemberValue<&CDSReport::BackImagePrint, false>, &backGroup);

    CNormalGroupProperty& watermarkGroup =
        AddGroup(builder, u"Watermark", 22040, 24134, kCategoryAppearance, kRefreshRedraw);
    auto watermark =
        builder.Make<CPictureProperty>(u"Watermark", 22040, 24134, id, kCategoryAppearance, 0);
    watermark->SetAccessors(GetPictureValue<&CDSReport::Watermark>,
                            SetPictureValue<&CDSReport::Watermark>);
    watermark->SetDefaultPredicate(Never);
    builder.Add(std::move(watermark), &watermarkGroup);
    AddEnumProperty(builder, u"WatermarkAlignment", 22041, 24135, id, kCategoryAppearance, 0,
                    &kVXPictureAlignmentNames, GetMemberValue<&CDSReport::WatermarkAlignment>,
                    SetEnumMemberValue<&CDSReport::WatermarkAlignment, &kVXPictureAlignmentNames>,
                    IsMemberValue<&CDSReport::WatermarkAlignment, 3>, &watermarkGroup);
    AddEnumProperty(builder, u"WatermarkSizeMode", 22042, 24136, id, kCategoryAppearance, 0,
                    &kVXPictureSizeModeNames, GetMemberValue<&CDSReport::WatermarkSizeMode>,
                    SetEnumMemberValue<&CDSReport::WatermarkSizeMode, &kVXPictureSizeModeNames>,
                    IsMemberValue<&CDSReport::WatermarkSizeMode, 1>, &watermarkGroup);

    // Uses its own setter because a new unit means converting all lengths; 1, the centimetre, is
    // the default.
    AddEnumProperty(builder, u"Unit", 22442, 24028, id, kCategoryDesign, kRefreshRestored,
                    &kVXUnitNames, GetMemberValue<&CDSReport::Unit>, SetUnitValue,
                    IsMemberValue<&CDSReport::Unit, 1>);

    CNormalGroupProperty& info =
        AddGroup(builder, u"ReportInfo", 22406, 24435, kCategoryDesign, kRefreshRedraw);
    auto title = builder.Make<CStringProperty>(u"Title", 22028, 24033, id, kCategoryDesign, 0);
    title->SetAccessors(GetMemberValue<&CDSReport::Title>, SetMemberValue<&CDSReport::Title>);
    builder.Add(std::move(title), &info);
    auto author = builder.Make<CStringProperty>(u"Author", 22403, 24432, id, kCategoryDesign, 0);
    author->SetAccessors(GetMemberValue<&CDSReport::Author>, SetMemberValue<&CDSReport::Author>);
    builder.Add(std::move(author), &info);
    auto description =
        builder.Make<CCommandStringProperty>(u"Description", 22404, 24433, id, kCategoryDesign, 0);
    description->SetAccessors(GetMemberValue<&CDSReport::Description>,
                              SetMemberValue<&CDSReport::Description>);
    description->SetDialog(ShowTextLoadDialog);
    builder.Add(std::move(description), &info);

    auto codePage = builder.Make<CIntegerProperty>(u"CodePage", 22405, 24434, id, kCategoryDesign,
                                                   kRefreshRedraw);
    codePage->SetAccessors(GetMemberValue<&CDSReport::CodePage>,
                           SetMemberValue<&CDSReport::CodePage>);
    // 65001 is the Windows code page number of UTF-8.
    codePage->SetDefaultPredicate(IsMemberValue<&CDSReport::CodePage, 65001>);
    builder.Add(std::move(codePage));

    CNormalGroupProperty& grid =
        AddGroup(builder, u"DesignGrid", 22290, 24318, kCategoryDesign, kRefreshRestored);
    // Needs the setter with a follow-up, since the sections have to take up the change;
    // AlignToGrid below only affects later moves and gets by with the plain one.
    AddBooleanProperty(builder, u"ShowGrid", 22027, 24032, id, kCategoryDesign, 0,
                       GetMemberValue<&CDSReport::ShowGrid>, SetShowGridValue,
                       IsMemberValue<&CDSReport::ShowGrid, true>, &grid);
    AddBooleanProperty(builder, u"AlignToGrid", 22024, 24029, id, kCategoryDesign, kRefreshRedraw,
                       GetMemberValue<&CDSReport::AlignToGrid>,
                       SetMemberValue<&CDSReport::AlignToGrid>,
                       IsMemberValue<&CDSReport::AlignToGrid, true>, &grid);
    auto columns =
        builder.Make<CIntegerProperty>(u"GridColsPerUnit", 22025, 24030, id, kCategoryDesign, 0);
    // The template arguments select the field and the message shown for a count outside 1 to 50.
    columns->SetAccessors(GetMemberValue<&CDSReport::GridColsPerUnit>,
                          SetGridCount<&CDSReport::GridColsPerUnit, kTextGridColumns>);
    columns->SetDefaultPredicate(IsMemberValue<&CDSReport::GridColsPerUnit, 5>);
    builder.Add(std::move(columns), &grid);
    auto rows =
        builder.Make<CIntegerProperty>(u"GridRowsPerUnit", 22026, 24031, id, kCategoryDesign, 0);
    rows->SetAccessors(GetMemberValue<&CDSReport::GridRowsPerUnit>,
                       SetGridCount<&CDSReport::GridRowsPerUnit, kTextGridRows>);
    rows->SetDefaultPredicate(IsMemberValue<&CDSReport::GridRowsPerUnit, 5>);
    builder.Add(std::move(rows), &grid);

    CNormalGroupProperty& divide =
        AddGroup(builder, u"PageDivide", 22288, 24316, kCategoryAction, kRefreshRedraw);
    auto count =
        builder.Make<CIntegerProperty>(u"PageDivideCount", 22029, 24034, id, kCategoryAction, 0);
    count->SetAccessors(GetMemberValue<&CDSReport::PageDivideCount>,
                        SetRangedValue<&CDSReport::PageDivideCount, 1, 20>);
    count->SetDefaultPredicate(IsMemberValue<&CDSReport::PageDivideCount, 1>);
    builder.Add(std::move(count), &divide);
    auto spacing =
        builder.Make<CFloatProperty>(u"PageDivideSpacing", 22030, 24035, id, kCategoryAction, 0);
    // Has a setter of its own because the upper limit depends on the report's unit.
    spacing->SetAccessors(GetMemberValue<&CDSReport::PageDivideSpacing>, SetPageDivideSpacingValue);
    spacing->SetDefaultPredicate(IsMemberValue<&CDSReport::PageDivideSpacing, 0>);
    builder.Add(std::move(spacing), &divide);
    AddBooleanProperty(builder, u"PageDivideLine", 22031, 24036, id, kCategoryAction, 0,
                       GetMemberValue<&CDSReport::PageDivideLine>,
                       SetMemberValue<&CDSReport::PageDivideLine>,
                       IsMemberValue<&CDSReport::PageDivideLine, false>, &divide);

    AddBooleanProperty(builder, u"PrintAsDesignPaper", 22032, 24117, id, kCategoryAction,
                       kRefreshRedraw, GetMemberValue<&CDSReport::PrintAsDesignPaper>,
                       SetMemberValue<&CDSReport::PrintAsDesignPaper>,
                       IsMemberValue<&CDSReport::PrintAsDesignPaper, true>);
    AddBooleanProperty(builder, u"MonoPrint", 22034, 24255, id, kCategoryAction, kRefreshRedraw,
                       GetMemberValue<&CDSReport::MonoPrint>, SetMemberValue<&CDSReport::MonoPrint>,
                       IsMemberValue<&CDSReport::MonoPrint, false>);
    AddBooleanProperty(builder, u"MirrorMargins", 22260, 24288, id, kCategoryAction, kRefreshRedraw,
                       GetMemberValue<&CDSReport::MirrorMargins>,
                       SetMemberValue<&CDSReport::MirrorMargins>,
                       IsMemberValue<&CDSReport::MirrorMargins, false>);
    AddBooleanProperty(builder, u"AbortOnError", 22415, 24444, id, kCategoryAction, kRefreshRedraw,
                       GetMemberValue<&CDSReport::AbortOnError>,
                       SetMemberValue<&CDSReport::AbortOnError>,
                       IsMemberValue<&CDSReport::AbortOnError, false>);
    AddBooleanProperty(builder, u"ContinuePrint", 22036, 24137, id, kCategoryAction, kRefreshRedraw,
                       GetMemberValue<&CDSReport::ContinuePrint>,
                       SetMemberValue<&CDSReport::ContinuePrint>,
                       IsMemberValue<&CDSReport::ContinuePrint, false>);

    // These three entries hold no value of their own. They appear in the grid as a way to start an
    // action or a dialog, and the returned flag tells whether that took place.
    AddCustom(builder, u"Page Settings", 22234, 24115, [](const CPropertyBase&, CDSObject& o) {
        return RunDesignerAction(o, vxdaReportPaperSetting);
    });
    AddCustom(builder, u"ImageList", 22235, 24179, [](const CPropertyBase&, CDSObject& o) {
        return AsReport(o).EditImageList();
    }).SetDefaultPredicate([](CDSObject& o) { return AsReport(o).GetImageList().GetCount() == 0; });
    AddCustom(builder, u"Browse Script", 22243, 24272, [](const CPropertyBase&, CDSObject& o) {
        return RunDesignerAction(o, vxdaBrowseScriptCode);
    });

    auto parameters = builder.Make<CCollectionProperty>(u"Parameters", 22013, 24110, id,
                                                        kCategoryMisc, kRefreshRedraw);
    // These routines are the collection editor's only way to the parameters, and the changing ones
    // go through functions that also deal with undo.
    CCollectionProperty::Routines routines;
    // The order handed out is the list order, so the positions that the editor passes to move fit
    // the report's own.
    routines.list = [](CDSObject& owner, std::vector<CDSObject*>& items) {
        CDSReport& report = AsReport(owner);
        for (size_t i = 0; i < report.GetParameterCount(); ++i)
            items.push_back(&report.GetParameter(i));
    };
    routines.add = [](CDSObject& owner) -> CDSObject* {
        return &AddParameterWithUndo(AsReport(owner));
    };
    routines.remove = [](CDSObject&, CDSObject& item) { DeleteDesignObjects({&item}); };
    // The cast holds because the items come from the list routine above, which hands out
    // parameters alone.
    routines.move = [](CDSObject&, CDSObject& item, int32_t position) {
        MoveParameterWithUndo(static_cast<CDSParameter&>(item), position);
    };
    parameters->SetRoutines(routines);
    parameters->SetDefaultPredicate(
        [](CDSObject& o) { return AsReport(o).GetParameterCount() == 0; });
    builder.Add(std::move(parameters));

    auto toc = builder.Make<CStringProperty>(u"TOCReportHeader", 22426, 24454, id, kCategoryMisc,
                                             kRefreshRedraw);
    toc->SetAccessors(GetMemberValue<&CDSReport::TOCReportHeader>,
                      SetMemberValue<&CDSReport::TOCReportHeader>);
    builder.Add(std::move(toc));
    auto tocColumns = builder.Make<CIntegerProperty>(u"TOCColumnCount", 22431, 24456, id,
                                                     kCategoryMisc, kRefreshRedraw);
    // Accepts 1 to 10 columns, both ends included.
    tocColumns->SetAccessors(GetMemberValue<&CDSReport::TOCColumnCount>,
                             SetRangedValue<&CDSReport::TOCColumnCount, 1, 10>);
    tocColumns->SetDefaultPredicate(IsMemberValue<&CDSReport::TOCColumnCount, 1>);
    builder.Add(std::move(tocColumns));

    // The scripts differ only in name, texts and field. The getters and setters are the plain
    // member ones, so the text is stored without being checked.
    AddScriptProperty(builder, u"GlobalScript", 22273, 24081, id,
                      GetMemberValue<&CDSReport::GlobalScript>,
                      SetMemberValue<&CDSReport::GlobalScript>);
    AddScriptProperty(builder, u"InitializeScript", 22047, 24191, id,
                      GetMemberValue<&CDSReport::InitializeScript>,
                      SetMemberValue<&CDSReport::InitializeScript>);
    AddScriptProperty(builder, u"ProcessBeginScript", 22048, 24192, id,
                      GetMemberValue<&CDSReport::ProcessBeginScript>,
                      SetMemberValue<&CDSReport::ProcessBeginScript>);
    AddScriptProperty(builder, u"ProcessEndScript", 22049, 24193, id,
                      GetMemberValue<&CDSReport::ProcessEndScript>,
                      SetMemberValue<&CDSReport::ProcessEndScript>);
    AddScriptProperty(builder, u"PageStartScript", 22050, 24194, id,
                      GetMemberValue<&CDSReport::PageStartScript>,
                      SetMemberValue<&CDSReport::PageStartScript>);
    AddScriptProperty(builder, u"PageEndScript", 22051, 24195, id,
                      GetMemberValue<&CDSReport::PageEndScript>,
                      SetMemberValue<&CDSReport::PageEndScript>);
    AddScriptProperty(builder, u"BeforeSortScript", 22052, 24196, id,
                      GetMemberValue<&CDSReport::BeforeSortScript>,
                      SetMemberValue<&CDSReport::BeforeSortScript>);
    AddScriptProperty(builder, u"ExportBeginScript", 22053, 24253, id,
                      GetMemberValue<&CDSReport::ExportBeginScript>,
                      SetMemberValue<&CDSReport::ExportBeginScript>);
    AddScriptProperty(builder, u"ExportEndScript", 22296, 24370, id,
                      GetMemberValue<&CDSReport::ExportEndScript>,
                      SetMemberValue<&CDSReport::ExportEndScript>);
    AddScriptProperty(builder, u"PrintBeginScript", 22343, 24372, id,
                      GetMemberValue<&CDSReport::PrintBeginScript>,
                      SetMemberValue<&CDSReport::PrintBeginScript>);
    AddScriptProperty(builder, u"PrintEndScript", 22344, 24371, id,
                      GetMemberValue<&CDSReport::PrintEndScript>,
                      SetMemberValue<&CDSReport::PrintEndScript>);
    AddScriptProperty(builder, u"PrintPageScript", 22345, 24373, id,
                      GetMemberValue<&CDSReport::PrintPageScript>,
                      SetMemberValue<&CDSReport::PrintPageScript>);
    AddScriptProperty(builder, u"GeneratePagesBeginScript", 22275, 24082, id,
                      GetMemberValue<&CDSReport::GeneratePagesBeginScript>,
                      SetMemberValue<&CDSReport::GeneratePagesBeginScript>);
    AddScriptProperty(builder, u"GeneratePagesEndScript", 22276, 24085, id,
                      GetMemberValue<&CDSReport::GeneratePagesEndScript>,
                      SetMemberValue<&CDSReport::GeneratePagesEndScript>);
    AddScriptProperty(builder, u"ShowPreviewWndScript", 22054, 24254, id,
                      GetMemberValue<&CDSReport::ShowPreviewWndScript>,
                      SetMemberValue<&CDSReport::ShowPreviewWndScript>);

    auto connection = builder.Make<CCommandStringProperty>(u"ConnectionString", 22066, 24123, id,
                                                           kCategoryData, kRefreshRedraw);
    connection->SetAccessors(GetMemberValue<&CDSReport::ConnectionString>,
                             SetMemberValue<&CDSReport::ConnectionString>);
    // The connection string and the query share one dialog, which edits both; the text can also be
    // typed in directly through the plain setter.
    connection->SetDialog(RunReportQueryDialog);
    connection->SetStatePredicate(ConnectionState);
    builder.Add(std::move(connection));
    auto query = builder.Make<CCommandStringProperty>(u"QuerySQL", 22067, 24120, id, kCategoryData,
                                                      kRefreshRedraw);
    query->SetAccessors(GetMemberValue<&CDSReport::QuerySQL>, SetMemberValue<&CDSReport::QuerySQL>);
    query->SetDialog(RunReportQueryDialog);
    query->SetStatePredicate(QueryState);
    builder.Add(std::move(query));
    AddBooleanProperty(builder, u"SkipQuery", 22068, 24004, id, kCategoryData, kRefreshRedraw,
                       GetMemberValue<&CDSReport::SkipQuery>, SetMemberValue<&CDSReport::SkipQuery>,
                       IsMemberValue<&CDSReport::SkipQuery, false>);
    auto table = builder.Make<CStringProperty>(u"XmlTableName", 22139, 24161, id, kCategoryData,
                                               kRefreshRedraw);
    table->SetAccessors(GetMemberValue<&CDSReport::XmlTableName>,
                        SetMemberValue<&CDSReport::XmlTableName>);
    builder.Add(std::move(table));
}

CDSParameter& AddParameterWithUndo(CDSReport& report) {
    CDSParameter& parameter = report.AddNewParameter();
    // Recorded once the parameter is in the list, since the step has to find it there.
    RecordStep(DSStepKind::Add, parameter);
    return parameter;
}

void MoveParameterWithUndo(CDSParameter& parameter, int32_t position) {
    CDSReport& report = static_cast<CDSReport&>(parameter.GetRoot()->GetRootObject());
    // Taken before the move, because afterwards the former place can no longer be found out.
    const int32_t from = report.IndexOfParameter(parameter);
    // Dropping a parameter on its own place leaves no empty step in the undo history. From place 1
    // to place 3, in contrast, the step recorded below keeps the 1.
    if (from == position) return;
    report.SetParameterOrder(parameter, position);
    // The step keeps the former place and finds the parameter at its new one.
    RecordStep(DSStepKind::Order, parameter, from);
}

}  // namespace vexil
