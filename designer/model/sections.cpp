/*
 * Implements the designer's report sections: their values, the bands that frame them in the panel,
 * and the properties the user edits. A section loads from an engine section with CopyFromEngine
 * and writes back with CopyToEngine, each class calling its base first and then handling its own
 * members and cells. CDSBand turns heights and the zoom into window rectangles, and PlaceWindow
 * stores the result that captions, hit tests and repaints read later, so a band has to be placed
 * before those answers mean anything. A new height lays out the cells first and then asks the host
 * to arrange the panel again. The property lists at the end lead user edits back through the same
 * setters, with undo recorded before the change.
 */
#include "designer/model/sections.h"

#include <cmath>

#include "core/exceptions.h"
#include "core/fonts.h"
#include "core/lang.h"
#include "designer/model/properties.h"
#include "designer/model/report.h"
#include "designer/model/undo.h"
#include "engine/model/controls/section.h"
#include "engine/model/report/report.h"
#include "engine/model/values/enumnames.h"
#include "engine/model/values/enums.h"
#include "engine/model/values/units.h"

namespace vexil {

namespace sections_detail {

constexpr int kTextInvalidValue = 24214;
// Window pixels, not design lengths: the caption and its box keep their size at every zoom.
constexpr int32_t kCaptionHeight = 18;
// GetExpandBoxRect writes its left and right edges out as 4 and 15, which is this size apart;
// changing the constant alone would make that box uneven.
constexpr int32_t kExpandBoxSize = 11;

// A design length as window pixels: int(value / 256 x zoom + 0.5).
int32_t ToWindow(double units, double zoom) {
    // The cast cuts off the fraction, so adding 0.5 rounds to the nearest pixel for lengths from
    // zero up. For example 1000 units at zoom 1.0 give 3.906 + 0.5 = 4.406, hence 4 pixels, and
    // 512 units at zoom 1.5 give exactly 3.
    return static_cast<int32_t>(units / 256.0 * zoom + 0.5);
}

// Turns an engine object of the wrong kind into an exception, so the copy methods can use the
// reference without a null test.
CVXSection& EngineSection(CVXObject& engine) {
    auto* section = dynamic_cast<CVXSection*>(&engine);
    if (!section)
        throw marvane::CvxException(
            u"A design section was given an engine object that is no "
            u"section.");
    return *section;
}

template <class T>
T& EngineAs(CVXObject& engine) {
    return EngineObjectAs<T>(engine, u"section");
}

// The scratch report of the object's host; null outside a designer.
CVXReport* Scratch(const CDSObject& object) {
    IDesignerHost* host = object.GetHost();
    return host ? &host->GetScratchReport() : nullptr;
}

}  // namespace sections_detail

// ---- CDSSection ---------------------------------------------------------------------------------

CDSSection::CDSSection(CDSReport& report, int32_t imageIndex)
    : CDSObject(&report, &report, imageIndex), report_(report) {}

// For a section that hangs under another object: the parent differs, but report_ still names the
// report that supplies unit factors, zoom and fonts.
CDSSection::CDSSection(CDSReport& report, CDSObject& parent, int32_t imageIndex)
    : CDSObject(&parent, &report, imageIndex), report_(report) {}

CDSSection::~CDSSection() = default;

std::u16string CDSSection::GetTypeText() const {
    return LocalizedTypeText(*this);
}

void CDSSection::Select(bool extend) {
    if (IDesignerHost* host = GetHost()) host->SelectObject(*this, extend);
}

const marvane::CmvFont* CDSSection::GetFont() const {
    return GetEffectiveFont();
}

// The section's own font wins; without one the parent font applies, and the result is null when
// that is missing too. GetFont gives this same answer, so use GetOwnFont to learn whether the
// section has a font of its own.
const marvane::CmvFont* CDSSection::GetEffectiveFont() const {
    return font_ ? font_.get() : GetParentFont();
}

// Takes ownership. Passing null drops the own font, and the section falls back to its parent font.
// Either way the texts were laid out in the old font, hence the relayout mark before the repaint.
void CDSSection::SetFont(std::unique_ptr<marvane::CmvFont> font) {
    font_ = std::move(font);
    MarkForRelayout();
    Invalidate();
}

// Gives the own font away to the caller and leaves font_ empty, so from here on the section shows
// its parent font until SetFont is called.
std::unique_ptr<marvane::CmvFont> CDSSection::DetachFont() {
    std::unique_ptr<marvane::CmvFont> font = std::move(font_);
    MarkForRelayout();
    Invalidate();
    return font;
}

// Loads the values common to all sections. CanGrow and CanShrink are left to CDSGeneralSection,
// and the name to CDSReportSection.
void CDSSection::CopyFromEngine(CVXObject& engine, int32_t copyScope) {
    CDSObject::CopyFromEngine(engine, copyScope);
    CVXSection& s = sections_detail::EngineSection(engine);
    // The font is read into font_ itself; a relayout is due only when the report tells that this
    // changed something.
    if (report_.CopyFontFromEngine(s.Font, font_)) MarkForRelayout();
    BackColor = s.BackColor;
    BookmarkText = s.BookmarkText;
    BookmarkLevel = s.BookmarkLevel;
    Cursor = s.Cursor;
    FormatScript = s.FormatScript;
    // Starts from a fresh length so nothing of the former height survives, then derives it from
    // the engine's units with the factors of this report.
    Height = DSLength();
    Height.SetUnitsY(s.Height, report_.GetUnitFactors());
    KeepTogether = s.KeepTogether;
    ShiftModeOnHide = s.ShiftModeOnHide;
    Visible = s.Visible;
}

void CDSSection::CopyToEngine(CVXObject& engine, int32_t copyScope) {
    CDSObject::CopyToEngine(engine, copyScope);
    CVXSection& s = sections_detail::EngineSection(engine);
    CDSReport::CopyFontToEngine(font_.get(), GetParentFont(), s.Font);
    s.BackColor = BackColor;
    s.BookmarkText = BookmarkText;
    s.BookmarkLevel = BookmarkLevel;
    s.Cursor = Cursor;
    s.FormatScript = FormatScript;
    // Only the height in units travels to the engine; the device height belongs to the designer
    // and is derived again on loading.
    s.Height = Height.units;
    s.KeepTogether = KeepTogether;
    s.ShiftModeOnHide = ShiftModeOnHide;
    s.Visible = Visible;
}

// The factors are read from the report during this call, so the report must already answer with
// those of toUnit; otherwise the device height would not match the converted units.
void CDSSection::ConvertUnits(int32_t fromUnit, int32_t toUnit) {
    Height.SetUnitsY(ConvertLengthUnit(Height.units, fromUnit, toUnit), report_.GetUnitFactors());
}

// Called after the BackColor property has changed the member. At this level there is nothing
// further to update.
void CDSSection::PropagateBackColor() {}

// The cells are laid out before the host arranges the panel, so the bands are placed around
// contents that already have the new height. The layout is forced so that cells take part even if
// their rectangle stays the same.
void CDSSection::OnHeightChanged() {
    LayoutCells(true);
    if (IDesignerHost* host = GetHost()) host->UpdateLayout();
}

// Works in device units and takes the value as given; the limit check belongs to SetHeightValue.
// An equal height returns early and so costs no layout.
void CDSSection::SetHeight(int32_t device) {
    if (device == Height.device) return;
    Height.SetDeviceY(device, report_.GetUnitFactors());
    OnHeightChanged();
}

// Throws unless the height, rounded to device units, lies between 0 and GetHeightLimit. With a
// factor of 10 and a limit of 1000, 100 units give 1000.5, which is below 1001 and passes, while
// 100.1 give 1001.5 and throw. The comparison runs in double, so a huge value is refused before it
// could overflow an integer.
void CDSSection::CheckHeightValue(double units) const {
    const double device = units * report_.GetUnitFactors().vertical + 0.5;
    // Both tests are written as negated comparisons because a comparison with NaN is false: a
    // height that is not a number is refused as well.
    if (!(units >= 0) || !(device < static_cast<double>(GetHeightLimit()) + 1))
        throw marvane::CvxException(sections_detail::kTextInvalidValue);
}

// The check comes before the assignment, so a refused value leaves the height and the layout as
// they were. A value equal to the present one returns without being checked.
void CDSSection::SetHeightValue(double units) {
    if (units == Height.units) return;
    CheckHeightValue(units);
    Height.SetUnitsY(units, report_.GetUnitFactors());
    OnHeightChanged();
}

// The limit is twice the paper height that falls to one division of the page. An extent of 30000
// with three divisions allows 20000; a count of zero or less is taken as one and allows 60000. The
// doubling is done in 64 bits so it cannot overflow.
int32_t CDSSection::GetHeightLimit() const {
    const int64_t extent = report_.GetVerticalPaperExtent();
    const int64_t count = report_.PageDivideCount > 0 ? report_.PageDivideCount : 1;
    return static_cast<int32_t>(2 * extent / count);
}

// ---- CDSBand ------------------------------------------------------------------------------------

CDSBand::~CDSBand() = default;

// A band without a host counts as being in the normal view, with a caption.
bool CDSBand::InPageDesignView() const {
    IDesignerHost* host = BandHost();
    return host && host->GetViewMode() == vxvmInPageDesign;
}

// The stored rectangle starts below the title bar, so the bar is taken off again: a band placed at
// 100 has its window at 118 and its top at 100. The bar height is asked for now, not at placement,
// so after a change of the view mode the band must be placed again before this is right.
int32_t CDSBand::GetTop() const {
    return placement_.rect.top - GetTitleBarHeight();
}

int32_t CDSBand::GetTitleBarHeight() const {
    return InPageDesignView() ? 0 : sections_detail::kCaptionHeight;
}

// The space the band takes up in the panel. With a window of 200 pixels it is 218 when expanded
// and 18 when collapsed; in the page design view there is no bar and it is 200.
int32_t CDSBand::GetBandHeight() const {
    return GetTitleBarHeight() + (IsWindowShown() ? GetWindowHeight() : 0);
}

// The page design view has no caption and so no box to expand a band with; there the window shows
// even if the band was collapsed before.
bool CDSBand::IsWindowShown() const {
    return expanded_ || InPageDesignView();
}

// Here y is the top of the whole band. In the normal view the window starts at the left edge below
// the caption; in the page design view it starts at y and is moved right by the left margin. With
// a LayoutWidth of 25600, zoom 1.0 and a window height of 50, y = 100 gives left 0, top 118, right
// 100, bottom 168. An owner that is no section, or a layout width not above zero, gives a width of
// 0.
VXRect CDSBand::ComputeWindowRect(int32_t y) const {
    auto* section = dynamic_cast<const CDSSection*>(&owner_);
    const CDSReport* report = section ? &section->GetReport() : nullptr;
    const double zoom = report ? report->GetZoom() : 1.0;
    int32_t x = 0;
    if (InPageDesignView()) {
        if (report) x = sections_detail::ToWindow(report->GetLayoutLeftMargin(), zoom);
    } else {
        y += GetTitleBarHeight();
    }
    const int32_t width = report && report->LayoutWidth > 0
                              ? sections_detail::ToWindow(report->LayoutWidth, zoom)
                              : 0;
    return {x, y, x + width, y + GetWindowHeight()};
}

// Stores the placement before the view hears of it, so whatever the view asks the band during the
// call is already up to date. The rectangle has the full window height even for a collapsed band;
// only the shown flag tells the two apart.
DSWindowPlacement CDSBand::PlaceWindow(int32_t y) {
    placement_ = {ComputeWindowRect(y), IsWindowShown()};
    if (auto* section = dynamic_cast<CDSWinSection*>(&owner_))
        if (IDSSectionView* view = section->GetView())
            view->SetPlacement(placement_.rect, placement_.shown);
    return placement_;
}

// Spans the whole panel width, not just the window. Without a host the width is 0, and the
// rectangle is empty.
VXRect CDSBand::GetRectInPanel() const {
    IDesignerHost* host = BandHost();
    const int32_t top = GetTop();
    return {0, top, host ? host->GetPanelWidth() : 0, top + GetBandHeight()};
}

VXRect CDSBand::GetCaptionRect() const {
    IDesignerHost* host = BandHost();
    const int32_t top = GetTop();
    return {0, top, host ? host->GetPanelWidth() : 0, top + GetTitleBarHeight()};
}

VXRect CDSBand::GetExpandBoxRect() const {
    // Centres the box in the title bar: (18 - 11) / 2 is 3, so a band at 100 has its box from 103
    // to 114.
    const int32_t top = GetTop() + (GetTitleBarHeight() - sections_detail::kExpandBoxSize) / 2;
    return {4, top, 15, top + sections_detail::kExpandBoxSize};
}

// Puts the type before the name, as in "type:name", and leaves the colon out for a section without
// a name. GetDisplayName uses the reverse order.
std::u16string CDSBand::GetCaptionText() const {
    std::u16string text = owner_.GetTypeText();
    const std::u16string& name = owner_.GetName();
    if (!name.empty()) text += u":" + name;
    return text;
}

// Returns whether the point lies on the caption. It sets handled to true on a hit but does not
// clear it on a miss, so the caller has to start it as false.
bool CDSBand::HitTestCaption(int32_t x, int32_t y, bool& handled) {
    if (!RectContains(GetCaptionRect(), x, y)) return false;
    handled = true;
    // The box is tested before the selection, so expanding or collapsing a band leaves the
    // selection alone. The band height changes with it, which is why the host has to arrange the
    // panel again.
    if (RectContains(GetExpandBoxRect(), x, y)) {
        expanded_ = !expanded_;
        // A section that already carries a selection mark is not selected a second time, though
        // the click still counts as handled.
        if (IDesignerHost* host = BandHost()) host->UpdateLayout();
    } else if (owner_.GetSelectionMark() == 0) {
        owner_.Select(false);
    }
    return true;
}

void CDSBand::InvalidateCaption() const {
    if (IDesignerHost* host = BandHost()) host->InvalidatePanelRect(GetCaptionRect(), false);
}

// Centres the box in both directions, for boxes that do not sit in a band's caption. A rectangle
// from 0 to 20 gives (20 - 11) / 2 = 4, so the box runs from 4 to 15.
VXRect CenterExpandBoxRect(const VXRect& rect) {
    const int32_t left = (rect.left + rect.right - sections_detail::kExpandBoxSize) / 2;
    const int32_t top = (rect.top + rect.bottom - sections_detail::kExpandBoxSize) / 2;
    return {left, top, left + sections_detail::kExpandBoxSize,
            top + sections_detail::kExpandBoxSize};
}

// ---- CDSWinSection ------------------------------------------------------------------------------

CDSWinSection::CDSWinSection(CDSReport& report, int32_t imageIndex)
    : CDSSection(report, imageIndex), CDSBand(static_cast<CDSObject&>(*this)) {}

CDSWinSection::~CDSWinSection() = default;

// Device heights count 256 to the window pixel: 2560 make 10 pixels at zoom 1.0 and 20 at zoom
// 2.0.
int32_t CDSWinSection::GetWindowHeight() const {
    return sections_detail::ToWindow(Height.device, GetReport().GetZoom());
}

// The rectangle is in the view's own coordinates, so only the size of the last placement counts,
// not its position. Without a view there is nothing to repaint.
void CDSWinSection::Invalidate() {
    if (!view_) return;
    const VXRect& r = GetPlacement().rect;
    view_->InvalidateRect({0, 0, r.Width(), r.Height()}, true);
}

// Repaints the caption only and leaves the contents of the window alone.
void CDSWinSection::RepaintSelection() {
    InvalidateCaption();
}

// The caption shows the name, and the repaint goes to the whole designer instead of this one band.
void CDSWinSection::Rename(const std::u16string& newName) {
    CDSObject::Rename(newName);
    RepaintDesigner();
}

// A negative LayoutWidth means there is no layout width to work with; LayoutCells is then left for
// a later call. The layout is not forced, as nothing in the section itself has changed.
void CDSWinSection::RefreshLayout() {
    if (GetReport().LayoutWidth >= 0) LayoutCells(false);
}

// ---- CDSSingleCellSection -----------------------------------------------------------------------

CDSSingleCellSection::CDSSingleCellSection(CDSReport& report, int32_t imageIndex)
    : CDSWinSection(report, imageIndex) {}

// The cell was built with a reference to this section, so it is released first, while the other
// members and the base classes still exist.
CDSSingleCellSection::~CDSSingleCellSection() {
    cell_.reset();
}

std::u16string CDSSingleCellSection::GetDisplayName() const {
    const std::u16string& name = GetName();
    return name.empty() ? GetTypeText() : name + u":" + GetTypeText();
}

// Section and cell read from the same engine object. The cell is used without a null test here and
// in the other methods, so the constructor of each concrete class must create cell_.
void CDSSingleCellSection::CopyFromEngine(CVXObject& engine, int32_t copyScope) {
    CDSSection::CopyFromEngine(engine, copyScope);
    cell_->ReloadFromEngine(engine, copyScope);
}

void CDSSingleCellSection::CopyToEngine(CVXObject& engine, int32_t copyScope) {
    CDSSection::CopyToEngine(engine, copyScope);
    cell_->SaveToEngine(engine, copyScope);
}

// A step belongs to this section only if its kind matches; the same step then goes on to the cell,
// which looks up the child.
CDSObject* CDSSingleCellSection::FindChildByPathStep(const PathStep& step) {
    return step.kind == GetSectionKind() ? cell_->FindChildByPathStep(step) : nullptr;
}

void CDSSingleCellSection::AddChildrenToExplorerTree(DSTreeItem parentItem) {
    cell_->AddChildrenToExplorerTree(parentItem);
}

void CDSSingleCellSection::AddChildrenToInspectorList() {
    cell_->AddChildrenToInspectorList();
}

void CDSSingleCellSection::ConvertUnits(int32_t fromUnit, int32_t toUnit) {
    CDSSection::ConvertUnits(fromUnit, toUnit);
    cell_->ConvertLengthUnits(fromUnit, toUnit);
}

void CDSSingleCellSection::PaintContent() {
    cell_->Paint();
    // The controls have laid their texts out again in the fonts of now.
    ClearRelayoutMark();
}

// Answers with the report's colour, not with the BackColor member. The BackColor property compares
// the two to decide whether the section still has its default.
uint32_t CDSSingleCellSection::GetBackColor() const {
    return GetReport().BackColor;
}

const marvane::CmvFont* CDSSingleCellSection::GetParentFont() const {
    return GetReport().GetFont();
}

// A forced layout whose rectangle is unchanged goes to OnResize with zeros, so the cell works
// through its contents even though its bounds stay put. In the other cases SetRect does the job,
// once.
void CDSSingleCellSection::ApplyCellRect(const VXRect& rect, bool force) {
    if (force && rect == cell_->GetRect())
        cell_->OnResize(0, 0);
    else
        cell_->SetRect(rect, true);
}

// The cell fills the whole section. Its rectangle is in design lengths without the zoom, which is
// why FindCellAt has to convert window points first.
void CDSSingleCellSection::LayoutCells(bool force) {
    const int32_t width = GetReport().LayoutWidth;
    if (width < 0) return;
    ApplyCellRect({0, 0, width, Height.device}, force);
}

CDSCellRoot* CDSSingleCellSection::FindCellAt(const VXPoint& windowPoint) const {
    const double zoom = GetReport().GetZoom();
    const auto x = static_cast<int32_t>(windowPoint.x * 256.0 / zoom + 0.5);
    const auto y = static_cast<int32_t>(windowPoint.y * 256.0 / zoom + 0.5);
    return RectContains(cell_->GetRect(), x, y) ? cell_.get() : nullptr;
}

// The base accepts every type; sections that cannot hold some control override this.
bool CDSSingleCellSection::AcceptsControlType(int32_t) const {
    return true;
}

// ---- CDSMultiCellSection ------------------------------------------------------------------------

CDSMultiCellSection::CDSMultiCellSection(CDSReport& report, int32_t imageIndex)
    : CDSWinSection(report, imageIndex) {}

// Releases the cells while the rest of the section still exists, as the single cell section does
// with its one cell.
CDSMultiCellSection::~CDSMultiCellSection() {
    cells_.clear();
}

void CDSMultiCellSection::ConvertUnits(int32_t fromUnit, int32_t toUnit) {
    CDSSection::ConvertUnits(fromUnit, toUnit);
    for (auto& cell : cells_) cell->ConvertLengthUnits(fromUnit, toUnit);
}

void CDSMultiCellSection::PaintContent() {
    for (auto& cell : cells_) cell->Paint();
    ClearRelayoutMark();
}

// An index below zero or past the end gives null instead of an error, so callers have to test the
// result.
CDSCellRoot* CDSMultiCellSection::GetCell(int32_t index) const {
    return index >= 0 && index < GetCellCount() ? cells_[static_cast<size_t>(index)].get()
                                                : nullptr;
}

CDSCellRoot* CDSMultiCellSection::FindCellAt(const VXPoint& windowPoint) const {
    const double zoom = GetReport().GetZoom();
    const auto x = static_cast<int32_t>(windowPoint.x * 256.0 / zoom + 0.5);
    const auto y = static_cast<int32_t>(windowPoint.y * 256.0 / zoom + 0.5);
    // The cells are tried in their stored order and the first hit wins; a point that lies in none
    // of them gives null.
    for (const auto& cell : cells_)
        if (RectContains(cell->GetRect(), x, y)) return cell.get();
    return nullptr;
}

// ---- The report's sections ----------------------------------------------------------------------

CDSGeneralSection::CDSGeneralSection(CDSReport& report, int32_t imageIndex)
    : CDSSingleCellSection(report, imageIndex) {
    // Created here and not in the base, since the kind of cell depends on the concrete section.
    cell_ = std::make_unique<CDSGeneralSectionCell>(*this);
    // Starting with the report's colour makes a new section count as having the default BackColor,
    // because GetBackColor returns the same value.
    BackColor = report.BackColor;
}

// The two members are declared in CDSSection but are exchanged with the engine only from this
// class on down.
void CDSGeneralSection::CopyFromEngine(CVXObject& engine, int32_t copyScope) {
    CDSSingleCellSection::CopyFromEngine(engine, copyScope);
    CVXSection& s = sections_detail::EngineSection(engine);
    CanGrow = s.GetCanGrow();
    CanShrink = s.GetCanShrink();
}

void CDSGeneralSection::CopyToEngine(CVXObject& engine, int32_t copyScope) {
    CDSSingleCellSection::CopyToEngine(engine, copyScope);
    CVXSection& s = sections_detail::EngineSection(engine);
    s.SetCanGrow(CanGrow);
    s.SetCanShrink(CanShrink);
}

// A new page header is 1.5 cm high, expressed in the unit the report has at this moment. The
// Height property compares with GetDefaultHeightCm, so the two have to agree for a new section to
// show its default.
CDSPageHeader::CDSPageHeader(CDSReport& report) : CDSGeneralSection(report, 3) {
    Height.SetUnitsY(ConvertCmToUnit(1.5, report.Unit), report.GetUnitFactors());
}

std::u16string CDSPageHeader::GetTypeDisplayName() const {
    return marvane::GetLangText(23029);
}

// Reuses the page header of the scratch report or has it made, and returns null outside a
// designer, which callers must expect.
CVXObject* CDSPageHeader::CreateEngineObject() {
    CVXReport* scratch = sections_detail::Scratch(*this);
    return scratch ? scratch->EnsurePageHeader() : nullptr;
}

// A report has a single page header, so no index is needed here; report headers and footers put
// theirs in the last place.
void CDSPageHeader::AppendObjectPath(ObjectPath& path) const {
    path.push_back({4, 0, 0});
}

void CDSPageHeader::RemoveFromParent() {
    GetReport().DeletePageHeader();
}

bool CDSPageHeader::IsPageDesignViewBand() const {
    return GetReport().IsPageDesignView();
}

// Sub reports are refused in page headers, page footers and the float section; report headers and
// footers take them.
bool CDSPageHeader::AcceptsControlType(int32_t controlType) const {
    return controlType != vxctSubReport;
}

CDSPageFooter::CDSPageFooter(CDSReport& report) : CDSGeneralSection(report, 4) {
    Height.SetUnitsY(ConvertCmToUnit(1.5, report.Unit), report.GetUnitFactors());
}

std::u16string CDSPageFooter::GetTypeDisplayName() const {
    return marvane::GetLangText(23030);
}

CVXObject* CDSPageFooter::CreateEngineObject() {
    CVXReport* scratch = sections_detail::Scratch(*this);
    return scratch ? scratch->EnsurePageFooter() : nullptr;
}

void CDSPageFooter::AppendObjectPath(ObjectPath& path) const {
    path.push_back({5, 0, 0});
}

void CDSPageFooter::RemoveFromParent() {
    GetReport().DeletePageFooter();
}

bool CDSPageFooter::AcceptsControlType(int32_t controlType) const {
    return controlType != vxctSubReport;
}

// Report headers and footers start 3 cm high, twice the height of the page sections.
CDSReportSection::CDSReportSection(CDSReport& report, int32_t imageIndex)
    : CDSGeneralSection(report, imageIndex) {
    Height.SetUnitsY(ConvertCmToUnit(3.0, report.Unit), report.GetUnitFactors());
}

// Adds the name and the paging values. The name is set with SetName and not Rename, so loading
// does not repaint the designer for each section.
void CDSReportSection::CopyFromEngine(CVXObject& engine, int32_t copyScope) {
    CDSGeneralSection::CopyFromEngine(engine, copyScope);
    auto& s = sections_detail::EngineAs<CVXReportSection>(engine);
    SetName(s.Name);
    NewPage = s.NewPage;
    RepeatOnPage = s.RepeatOnPage;
    CenterWithDetailGrid = s.CenterWithDetailGrid;
}

void CDSReportSection::CopyToEngine(CVXObject& engine, int32_t copyScope) {
    CDSGeneralSection::CopyToEngine(engine, copyScope);
    auto& s = sections_detail::EngineAs<CVXReportSection>(engine);
    s.Name = GetName();
    s.NewPage = NewPage;
    s.RepeatOnPage = RepeatOnPage;
    s.CenterWithDetailGrid = CenterWithDetailGrid;
}

CDSReportHeader::CDSReportHeader(CDSReport& report) : CDSReportSection(report, 1) {}

std::u16string CDSReportHeader::GetTypeDisplayName() const {
    return marvane::GetLangText(23027);
}

void CDSReportHeader::MoveToPosition(int32_t position) {
    GetReport().SetReportHeaderOrder(*this, position);
}

// Each call appends another header to the scratch report, unlike the page header, which is made
// only once.
CVXObject* CDSReportHeader::CreateEngineObject() {
    CVXReport* scratch = sections_detail::Scratch(*this);
    return scratch ? scratch->GetReportHeaders().Add() : nullptr;
}

void CDSReportHeader::AppendObjectPath(ObjectPath& path) const {
    // A report can have several headers, so the path carries the position this one has now; a path
    // taken before the headers are reordered may lead to another one.
    path.push_back({6, 0, GetReport().IndexOfReportHeader(*this)});
}

void CDSReportHeader::RemoveFromParent() {
    GetReport().RemoveReportHeader(*this);
}

int32_t CDSReportHeader::GetSiblingIndex() const {
    return GetReport().IndexOfReportHeader(*this);
}

CDSReportFooter::CDSReportFooter(CDSReport& report) : CDSReportSection(report, 2) {}

std::u16string CDSReportFooter::GetTypeDisplayName() const {
    return marvane::GetLangText(23028);
}

void CDSReportFooter::MoveToPosition(int32_t position) {
    GetReport().SetReportFooterOrder(*this, position);
}

CVXObject* CDSReportFooter::CreateEngineObject() {
    CVXReport* scratch = sections_detail::Scratch(*this);
    return scratch ? scratch->GetReportFooters().Add() : nullptr;
}

void CDSReportFooter::AppendObjectPath(ObjectPath& path) const {
    path.push_back({7, 0, GetReport().IndexOfReportFooter(*this)});
}

void CDSReportFooter::RemoveFromParent() {
    GetReport().RemoveReportFooter(*this);
}

// The footer's own values need the exact engine type: an object that serves as a plain report
// section is not enough here.
void CDSReportFooter::CopyFromEngine(CVXObject& engine, int32_t copyScope) {
    CDSReportSection::CopyFromEngine(engine, copyScope);
    auto& s = sections_detail::EngineAs<CVXReportFooter>(engine);
    PrintAtBottom = s.PrintAtBottom;
    AppendBlankRowExclude = s.AppendBlankRowExclude;
}

void CDSReportFooter::CopyToEngine(CVXObject& engine, int32_t copyScope) {
    CDSReportSection::CopyToEngine(engine, copyScope);
    auto& s = sections_detail::EngineAs<CVXReportFooter>(engine);
    s.PrintAtBottom = PrintAtBottom;
    s.AppendBlankRowExclude = AppendBlankRowExclude;
}

bool CDSReportFooter::IsPageDesignViewBand() const {
    return GetReport().IsPageDesignView();
}

int32_t CDSReportFooter::GetSiblingIndex() const {
    return GetReport().IndexOfReportFooter(*this);
}

// Has its own kind of cell and starts out white instead of taking the report's colour.
CDSFloatSection::CDSFloatSection(CDSReport& report) : CDSSingleCellSection(report, 5) {
    cell_ = std::make_unique<CDSFloatCell>(*this);
    BackColor = 0xFFFFFF;
}

std::u16string CDSFloatSection::GetTypeDisplayName() const {
    return marvane::GetLangText(23038);
}

// Copies only the cell, and only for scope 1; with another scope the call does nothing. It leaves
// out CDSSection::CopyFromEngine, so height, font and colour are not loaded, and the engine object
// is not required to be a CVXSection. CopyToEngine mirrors this.
void CDSFloatSection::CopyFromEngine(CVXObject& engine, int32_t copyScope) {
    if (copyScope == 1) cell_->ReloadFromEngine(engine, copyScope);
}

void CDSFloatSection::CopyToEngine(CVXObject& engine, int32_t copyScope) {
    if (copyScope == 1) cell_->SaveToEngine(engine, copyScope);
}

// The float cell covers one division of the paper, whatever the section's Height says: an extent
// of 60000 with three divisions gives a cell 20000 high. It does not depend on LayoutWidth either.
void CDSFloatSection::LayoutCells(bool force) {
    const CDSReport& report = GetReport();
    const int32_t count = report.PageDivideCount > 0 ? report.PageDivideCount : 1;
    ApplyCellRect(
        {0, 0, report.GetHorizontalPaperExtent(), report.GetVerticalPaperExtent() / count}, force);
}

bool CDSFloatSection::AcceptsControlType(int32_t controlType) const {
    return controlType != vxctSubReport;
}

// Ignores the given position, because this window lies over the page from the panel's origin
// instead of being stacked with the bands. When the host does not show the float section, the last
// placement is returned and the view is left untouched.
DSWindowPlacement CDSFloatSection::PlaceWindow(int32_t) {
    IDesignerHost* host = GetHost();
    if (!host || !host->ShowsFloatSection()) return GetPlacement();
    const CDSReport& report = GetReport();
    const double zoom = report.GetZoom();
    const int32_t count = report.PageDivideCount > 0 ? report.PageDivideCount : 1;
    DSWindowPlacement placement{
        {0, 0, sections_detail::ToWindow(report.GetHorizontalPaperExtent(), zoom),
         sections_detail::ToWindow(report.GetVerticalPaperExtent() / count, zoom)},
        IsWindowShown()};
    // Kept in the band as well, since Invalidate takes its size from there. The division is the
    // same as in LayoutCells, so window and cell cover the same area.
    SetPlacement(placement);
    if (IDSSectionView* view = GetView()) view->SetPlacement(placement.rect, placement.shown);
    return placement;
}

// ---- Property lists -----------------------------------------------------------------------------

namespace sections_detail {

// An unchecked cast: it may be used only on objects that are sections, which holds as long as
// these accessors are attached to section properties alone.
CDSSection& AsSection(CDSObject& object) {
    return static_cast<CDSSection&>(object);
}

// Leaves the value as the caller set it when neither the section nor its parent has a font.
void GetSectionFont(CDSObject& object, marvane::CmvFontData& value) {
    if (const marvane::CmvFont* font = AsSection(object).GetEffectiveFont()) value = *font;
}

// Compares with the font in effect, not the own one. Picking the font that the section already
// inherits therefore changes nothing and gives it no font of its own.
void SetSectionFont(const CPropertyBase&, CDSObject& object, const marvane::CmvFontData& value) {
    CDSSection& section = AsSection(object);
    const marvane::CmvFont* current = section.GetEffectiveFont();
    if (current && static_cast<const marvane::CmvFontData&>(*current) == value) return;
    section.GetReport().ApplyFontValue(section, value);
}

void GetSectionHeight(CDSObject& object, double& value) {
    value = AsSection(object).Height.units;
}

// The order matters. An unchanged value records no step, and the check throws before RecordStep,
// so a refused height leaves no empty step in the history. The step must come before
// SetHeightValue, while the section still has its old height.
void SetSectionHeight(const CPropertyBase&, CDSObject& object, const double& value) {
    CDSSection& section = AsSection(object);
    if (value == section.Height.units) return;
    section.CheckHeightValue(value);
    RecordStep(DSStepKind::SectionHeight, section);
    section.SetHeightValue(value);
}

// The history gets the old colour first, because it is lost once ChangePropertyMember has written
// the new one. Without an undo manager the change itself still goes ahead.
void SetSectionBackColor(const CPropertyBase& property, CDSObject& object, const uint32_t& value) {
    if (CUndoManager* history = object.GetUndoManager())
        history->SetPreviousBackColor(AsSection(object).BackColor);
    ChangePropertyMember(property, object, &AsSection(object).BackColor, value, kNoCheck,
                         [](CDSObject& o) {
                             AsSection(o).PropagateBackColor();
                             o.Invalidate();
                         });
}

}  // namespace sections_detail

// Lists the properties that sections share. Each property joins a getter, a setter and, where one
// is given, a test for the default value; the setters for font, height and colour are the
// functions above, the others write the member directly.
void CDSSection::BuildProperties(DSPropertyBuilder& builder) {
    using namespace sections_detail;
    const DSClassId id = dsclass::kSection;
    auto back = builder.Make<CColorProperty>(u"BackColor", 22000, 24000, id, kCategoryAppearance,
                                             kRefreshRedraw);
    back->SetAccessors(GetMemberValue<&CDSSection::BackColor>, SetSectionBackColor);
    back->SetDefaultPredicate(
        [](CDSObject& o) { return AsSection(o).BackColor == AsSection(o).GetBackColor(); });
    builder.Add(std::move(back));

    auto font =
        builder.Make<CFontProperty>(u"Font", 22002, 24112, id, kCategoryAppearance, kRefreshRedraw);
    font->SetAccessors(GetSectionFont, SetSectionFont);
    // The font is at its default when the section has none of its own, or has one whose data equal
    // the parent's. An own font without a parent font to compare with is not the default.
    font->SetDefaultPredicate([](CDSObject& o) {
        const CDSSection& s = AsSection(o);
        const marvane::CmvFont* own = s.GetOwnFont();
        const marvane::CmvFont* parent = s.GetParentFont();
        return !own || (parent && static_cast<const marvane::CmvFontData&>(*own) == *parent);
    });
    builder.Add(std::move(font));

    auto height = builder.Make<CFloatProperty>(u"Height", 22019, 24027, id, kCategoryLayout,
                                               kRefreshRestored);
    height->SetAccessors(GetSectionHeight, SetSectionHeight);
    // The standard height comes from a conversion out of centimetres, which can leave tiny
    // rounding differences, so the two are compared with a tolerance and not for equality.
    height->SetDefaultPredicate([](CDSObject& o) {
        const CDSSection& s = AsSection(o);
        const double standard = ConvertCmToUnit(s.GetDefaultHeightCm(), s.GetReport().Unit);
        return std::fabs(s.Height.units - standard) < 1e-9;
    });
    // The first object's host decides for the whole selection. An empty selection or a missing
    // host leaves the options at 0, so the height is then read-only.
    height->SetStatePredicate([](const DSObjectList& objects) -> int32_t {
        IDesignerHost* host = objects.empty() ? nullptr : objects.front()->GetHost();
        const uint32_t options = host ? host->GetOptions() : 0;
        return options & vxdoCanResizeSection ? kStateEditable : kStateReadOnly;
    });
    builder.Add(std::move(height));

    AddBooleanProperty(builder, u"Visible", 22005, 24008, id, kCategoryAction, kRefreshRedraw,
                       GetMemberValue<&CDSSection::Visible>, SetMemberValue<&CDSSection::Visible>,
                       IsMemberValue<&CDSSection::Visible, true>);
    AddBooleanProperty(builder, u"KeepTogether", 22058, 24038, id, kCategoryAction, kRefreshRedraw,
                       GetMemberValue<&CDSSection::KeepTogether>,
                       SetMemberValue<&CDSSection::KeepTogether>,
                       IsMemberValue<&CDSSection::KeepTogether, true>);

    auto bookmark = builder.Make<CCommandStringProperty>(u"BookmarkText", 22065, 24256, id,
                                                         kCategoryData, kRefreshRedraw);
    bookmark->SetAccessors(GetMemberValue<&CDSSection::BookmarkText>,
                           SetMemberValue<&CDSSection::BookmarkText>);
    bookmark->SetDialog(ShowMemoTextDialog);
    builder.Add(std::move(bookmark));

    auto level = builder.Make<CIntegerProperty>(u"BookmarkLevel", 22427, 24455, id, kCategoryData,
                                                kRefreshRedraw);
    level->SetAccessors(GetMemberValue<&CDSSection::BookmarkLevel>,
                        SetMemberValue<&CDSSection::BookmarkLevel>);
    level->SetDefaultPredicate(IsMemberValue<&CDSSection::BookmarkLevel, 0>);
    builder.Add(std::move(level));

    AddScriptProperty(builder, u"FormatScript", 22064, 24204, id,
                      GetMemberValue<&CDSSection::FormatScript>,
                      SetMemberValue<&CDSSection::FormatScript>);
}

// Lists only what report sections offer beyond the shared properties. CanGrow and CanShrink are
// members of CDSSection but appear here, so page headers and footers do not get them from the
// shared list although they copy them.
void CDSReportSection::BuildProperties(DSPropertyBuilder& builder) {
    const DSClassId id = dsclass::kReportSection;
    auto name =
        builder.Make<CStringProperty>(u"Name", 22003, 24006, id, kCategoryDesign, kRefreshName);
    name->SetAccessors(GetNameValue, SetNameValue);
    name->AddOptions(kOptionSingleObject);
    builder.Add(std::move(name));

    AddBooleanProperty(builder, u"CanGrow", 22062, 24042, id, kCategoryAction, kRefreshRedraw,
                       GetMemberValue<&CDSSection::CanGrow>, SetMemberValue<&CDSSection::CanGrow>,
                       IsMemberValue<&CDSSection::CanGrow, false>);
    AddBooleanProperty(builder, u"CanShrink", 22063, 24043, id, kCategoryAction, kRefreshRedraw,
                       GetMemberValue<&CDSSection::CanShrink>,
                       SetMemberValue<&CDSSection::CanShrink>,
                       IsMemberValue<&CDSSection::CanShrink, false>);
    // The property and its setter are given the same table of names; the two must stay the same,
    // or a value could be shown by one table and checked against another. The default is 1.
    AddEnumProperty(builder, u"NewPage", 22059, 24039, id, kCategoryAction, kRefreshRedraw,
                    &kVXNewPageStyleNames, GetMemberValue<&CDSReportSection::NewPage>,
                    SetEnumMemberValue<&CDSReportSection::NewPage, &kVXNewPageStyleNames>,
                    IsMemberValue<&CDSReportSection::NewPage, 1>);
    AddBooleanProperty(builder, u"RepeatOnPage", 22061, 24041, id, kCategoryAction, kRefreshRedraw,
                       GetMemberValue<&CDSReportSection::RepeatOnPage>,
                       SetMemberValue<&CDSReportSection::RepeatOnPage>,
                       IsMemberValue<&CDSReportSection::RepeatOnPage, false>);
    // The default here is true, unlike the other switches of this list, so it is the switched-off
    // state that counts as changed.
    AddBooleanProperty(builder, u"CenterWithDetailGrid", 22332, 24359, id, kCategoryAction,
                       kRefreshRedraw, GetMemberValue<&CDSReportSection::CenterWithDetailGrid>,
                       SetMemberValue<&CDSReportSection::CenterWithDetailGrid>,
                       IsMemberValue<&CDSReportSection::CenterWithDetailGrid, true>);
}

// Only the two values that CDSReportFooter itself copies to and from the engine; both are off by
// default.
void CDSReportFooter::BuildProperties(DSPropertyBuilder& builder) {
    const DSClassId id = dsclass::kReportFooter;
    AddBooleanProperty(builder, u"PrintAtBottom", 22060, 24040, id, kCategoryAction, kRefreshRedraw,
                       GetMemberValue<&CDSReportFooter::PrintAtBottom>,
                       SetMemberValue<&CDSReportFooter::PrintAtBottom>,
                       IsMemberValue<&CDSReportFooter::PrintAtBottom, false>);
    AddBooleanProperty(builder, u"AppendBlankRowExclude", 22246, 24274, id, kCategoryAction,
                       kRefreshRedraw, GetMemberValue<&CDSReportFooter::AppendBlankRowExclude>,
                       SetMemberValue<&CDSReportFooter::AppendBlankRowExclude>,
                       IsMemberValue<&CDSReportFooter::AppendBlankRowExclude, false>);
}

}  // namespace vexil
