/*
 * Turns keys, action codes and mouse input into edits of the report design and tells observers
 * what changed. An action code is looked up in one static table, whose row holds the test that
 * enables it and the effect that carries it out, mostly as an undo step on the selected objects.
 * Mouse input goes to the state object of the current mouse state. Changes travel as bit words
 * that are delivered at once, or queued while a notification lock is held. The controller keeps
 * plain pointers to design objects, so an object that goes away has to pass through
 * RemoveFromSelection first.
 */
#include "designer/controller.h"

#include <algorithm>
#include <cmath>

#include "core/exceptions.h"
#include "designer/editops.h"
#include "designer/events.h"
#include "designer/model/cellbase.h"
#include "designer/model/cells.h"
#include "designer/model/chart.h"
#include "designer/model/clipboard.h"
#include "designer/model/controls.h"
#include "designer/model/detailgrid.h"
#include "designer/model/freegrid.h"
#include "designer/model/host.h"
#include "designer/model/object.h"
#include "designer/model/recordset.h"
#include "designer/model/report.h"
#include "designer/model/sections.h"
#include "designer/model/undo.h"
#include "designer/selection.h"
#include "designer/view.h"
#include "engine/model/report/report.h"

namespace vexil {

// One word may carry several changes, and each bit leads to its own handler. Two pairs are
// exceptions: a sections change takes the place of a layout change, and a selection change that of
// an undo change. A word with both the sections and the layout bit therefore calls
// OnSectionsChanged alone.
void CdsObserverBase::OnNotify(uint32_t word) {
    if (word & kChangeSections)
        OnSectionsChanged();
    else if (word & kChangeLayout)
        OnChildrenChanged();
    if (word & kChangeObject) OnDataBindingChanged();
    if (word & kChangeName) OnObjectRenamed();
    if (word & kChangeSelection)
        OnSelectionChanged();
    else if (word & kChangeUndo)
        OnPropertyChanged();
    if (word & kChangeUnits) OnMetricsChanged();
}

// Every state slot gets a plain InterfaceLayoutState, because GetStateObject dereferences its slot
// without a null test. The helpers receive a reference to a controller that is still being built;
// the selection comes last, when the others exist.
CLayoutController::CLayoutController(IDesignerView& view, IDesignerEvents& events,
                                     IDesignClipboard& clipboard)
    : view_(view), events_(events) {
    scratch_ = std::make_unique<CVXReport>();
    clipboard_ = std::make_unique<CCopyCutPasteContext>(*this, clipboard);
    history_ = std::make_unique<CUndoManager>(*this);
    for (auto& state : states_) state = std::make_unique<InterfaceLayoutState>();
    selection_ = std::make_unique<CDSSelection>(*this);
}

// Tears the helpers down in the reverse of the order in which they were made, whatever the order
// of the member declarations. They refer back to the controller, so they go while its remaining
// members still exist.
CLayoutController::~CLayoutController() {
    selection_.reset();
    for (auto& state : states_) state.reset();
    history_.reset();
    clipboard_.reset();
    scratch_.reset();
}

// ---- Design host --------------------------------------------------------------------------------

void CLayoutController::SelectObject(CDSObject& object, bool extend) {
    selection_->Select(object, extend);
}

// Clears the pointers to the object that the controller holds: the running delete's list, the
// pressed object, the design report and the free grid. In the list the entry becomes null instead
// of being erased, because EditDelete addresses it by index. If the free-grid state loses its
// grid, it falls back to the usual state, so that mouse input no longer goes to a state without a
// grid.
void CLayoutController::RemoveFromSelection(CDSObject& object) {
    if (tracked_) std::replace(tracked_->begin(), tracked_->end(), &object, (CDSObject*)nullptr);
    if (pressed_ == &object) CancelDrag();
    if (&object == designReport_) designReport_ = nullptr;
    if (freeGrid_ == &object) {
        freeGrid_ = nullptr;
        if (mouseState_ == DSMouseState::FreeGrid) mouseState_ = DSMouseState::Usual;
    }
    selection_->Remove(object);
}

void CLayoutController::BeginSelectionUpdate() {
    selection_->BeginUpdate();
}

void CLayoutController::EndSelectionUpdate() {
    selection_->EndUpdate();
}

std::vector<CDSObject*> CLayoutController::GetSelectedObjects() const {
    return selection_->GetObjects();
}

size_t CLayoutController::GetSelectionCount() const {
    return selection_->GetCount();
}

void CLayoutController::RepaintDesigner() {
    view_.RepaintDesigner();
}

DSTreeItem CLayoutController::AddObjectToExplorerTree(DSTreeItem parent, CDSObject& object) {
    return view_.AddObjectToExplorerTree(parent, object);
}

void CLayoutController::AddObjectToInspectorList(CDSObject& object) {
    view_.AddObjectToInspectorList(object);
}

bool CLayoutController::IsShiftDown() const {
    return view_.IsShiftDown();
}

int32_t CLayoutController::GetPanelWidth() const {
    return view_.GetPanelWidth();
}

void CLayoutController::InvalidatePanelRect(const VXRect& rect, bool erase) {
    view_.InvalidatePanelRect(rect, erase);
}

void CLayoutController::MarkOnHorzRuler(int32_t first, int32_t second) {
    view_.MarkOnHorzRuler(first, second);
}

void CLayoutController::MarkOnVertRuler(int32_t first, int32_t second) {
    view_.MarkOnVertRuler(first, second);
}

void CLayoutController::DestroySectionWindows() {
    view_.DestroySectionWindows();
}

void CLayoutController::RebuildSectionWindows() {
    view_.RebuildSectionWindows();
}

void CLayoutController::UpdateLayout() {
    view_.UpdateLayout();
}

void CLayoutController::RaiseDataChange() {
    events_.FireDataChange();
}

void CLayoutController::RefreshToolbarState() {
    events_.FireInspectorChange();
    view_.RefreshToolbarState();
}

// Without a tree owner the lookups answer an empty text or null, whereas RebuildDesignTree and
// ReplaceDesignReport throw, since they cannot do their work without one.
std::u16string CLayoutController::FindOuterConnectionString() {
    return owner_ ? owner_->FindOuterConnectionString() : std::u16string();
}

CVXReport* CLayoutController::GetMainEngineReport() {
    return owner_ ? owner_->GetMainEngineReport() : nullptr;
}

// The view is handed the control's path and not its address, so the posted request does not depend
// on the control object staying alive.
void CLayoutController::RequestSubReportDesign(CDSObject& control) {
    ObjectPath path;
    control.AppendObjectPath(path);
    view_.PostSubReportRequest(path);
}

void CLayoutController::RebuildDesignTree() {
    if (!owner_) throw marvane::CvxException("The designer holds no design tree to rebuild.");
    owner_->RebuildDesignTree();
}

void CLayoutController::ReplaceDesignReport(CVXReport& content) {
    if (!owner_) throw marvane::CvxException("The designer holds no design tree to replace.");
    owner_->ReplaceDesignReport(content);
}

IDesignDialogs* CLayoutController::GetDialogs() {
    return view_.GetDialogs();
}

// Null when there is no design report or when it does not implement IDSRoot.
IDSRoot* CLayoutController::GetDesignRoot() {
    return dynamic_cast<IDSRoot*>(designReport_);
}

// The namespace qualifier is needed here and in the next three methods: inside the class the plain
// name finds the member itself and hides the free function of the same name.
CDSColumn* CLayoutController::InsertColumnWithUndo(CDSDetailGrid& grid) {
    return &vexil::InsertColumnWithUndo(grid);
}

void CLayoutController::DeleteColumnsWithUndo(const std::vector<CDSColumn*>& columns) {
    vexil::DeleteColumnsWithUndo(columns);
}

CDSGroup* CLayoutController::AddGroupWithUndo(CDSDetailGrid& grid) {
    return &vexil::AddGroupWithUndo(grid);
}

void CLayoutController::MoveGroupWithUndo(CDSGroup& group, int32_t position) {
    vexil::MoveGroupWithUndo(group, position);
}

// ---- Actions
// --------------------------------------------------------------------------------------

namespace controller_detail {

// One row of the action table: the code, whether the pending inspector edit is committed first
// (the clipboard actions and select-all leave it), when the action is enabled and what it does.
constexpr uint32_t kOptionCanDeleteObject = 0x1000;

// The enabled test must leave the design unchanged, as it also runs for a mere question through
// IsActionEnabled. It gets no code, so rows that share a test but differ by code need a separate
// function for each, as ReportPartRowEnabled provides. The effect does get the code and can serve
// a whole range of rows.
struct ActionRow {
    int32_t code;
    bool commitsEdits;
    bool (*enabled)(CLayoutController&);
    void (*effect)(CLayoutController&, int32_t code);
};

// Two or more controls, none locked against everything.
bool SeveralControlsUnlocked(CLayoutController& c) {
    const CDSSelection& s = c.GetSelection();
    return s.GetObjectType() == 6 && s.GetCount() >= 2 && !s.AnyFullyLocked();
}

void AlignSelection(CLayoutController& c, int32_t code) {
    AlignControlsWithUndo(c.GetSelection().GetObjects(), code);
}

// Controls, none locked against everything, the first one's cell holding two or more.
bool ControlsInAFullCell(CLayoutController& c) {
    const CDSSelection& s = c.GetSelection();
    if (s.GetObjectType() != 6 || s.AnyFullyLocked()) return false;
    auto* first = dynamic_cast<CDSControl*>(s.GetFirst());
    return first && first->GetCell().GetControlCount() >= 2;
}

constexpr ActionRow AlignRow(int32_t code) {
    return {code, true, SeveralControlsUnlocked, AlignSelection};
}

// Snaps (507) or sizes (511) every selected control to the design grid, in one undo step.
void SnapSelectionToGrid(CLayoutController& c, int32_t code) {
    RunInUndoMacro(&c.GetUndoManager(), true, [&] {
        // The loop runs over a copy of the selected objects, so an edit that changes the selection
        // cannot invalidate the iteration.
        for (CDSObject* o : std::vector<CDSObject*>(c.GetSelection().GetObjects()))
            if (auto* control = dynamic_cast<CDSControl*>(o))
                code == 507 ? SnapControlToGridWithUndo(*control)
                            : SizeControlToGridWithUndo(*control);
    });
}

// The text alignment rows: the value of each code, whole alignments (604-612), orientations
// (613-620) and halves (621-627); none locked against everything.
constexpr int32_t kTextAligns[] = {17, 18, 20, 33, 34, 36, 65, 66, 68};
// Each table is indexed by the code less the first code of its range, so its order must follow the
// codes. A whole alignment joins two of the part values: code 608 takes entry 4, which is 34, the
// sum of the parts 2 and 32 that codes 622 and 626 set singly.
constexpr int32_t kTextOrientations[] = {0, 5, 22, 9, 25, 58, 38, 54};
constexpr int32_t kTextAlignParts[] = {1, 2, 4, 128, 16, 32, 64};

// Tests the locks first and leaves the kinds of object to CanSetTextAlign. The orientation rows
// use the narrower OnlyMemoBoxesUnlocked instead.
bool TextAlignSettable(CLayoutController& c) {
    const CDSSelection& s = c.GetSelection();
    return !s.AnyFullyLocked() && CanSetTextAlign(s.GetObjects());
}

bool OnlyMemoBoxesUnlocked(CLayoutController& c) {
    const CDSSelection& s = c.GetSelection();
    return !s.AnyFullyLocked() && AllSelectedAreMemoBoxes(s.GetObjects());
}

// The ranges are tested from the lowest up, so each branch relies on the one before it. Code 615
// fails the first test, passes the second and takes orientation entry 2, which is 22. A code
// outside 604 to 627 would index past a table; the action rows pass none.
void ApplyTextAlignRow(CLayoutController& c, int32_t code) {
    const std::vector<CDSObject*>& objects = c.GetSelection().GetObjects();
    if (code <= 612)
        ApplyTextAlignWithUndo(objects, kTextAligns[code - 604]);
    else if (code <= 620)
        ApplyTextOrientationWithUndo(objects, kTextOrientations[code - 613]);
    else
        ApplyTextAlignPartWithUndo(objects, kTextAlignParts[code - 621]);
}

constexpr ActionRow TextAlignRow(int32_t code) {
    return {code, true, code >= 613 && code <= 620 ? OnlyMemoBoxesUnlocked : TextAlignSettable,
            ApplyTextAlignRow};
}

// Controls: every one has a font; other kinds: the first object has one; none locked against
// everything.
bool SelectionHasFonts(CLayoutController& c) {
    const CDSSelection& s = c.GetSelection();
    if (!s.GetFirst() || s.AnyFullyLocked()) return false;
    if (s.GetObjectType() != 6) return s.GetFirst()->HasFont();
    return std::all_of(s.GetObjects().begin(), s.GetObjects().end(),
                       [](const CDSObject* o) { return o->HasFont(); });
}

// Toggles the font attribute of the action over the selection, in one undo step: every object
// takes the opposite of the first one's value.
void ToggleFontFlag(CLayoutController& c, int32_t code) {
    const auto flag = static_cast<DSFontFlag>(code - 600);
    const std::vector<CDSObject*>& objects = c.GetSelection().GetObjects();
    // The new value is read once, before the first object changes. With a mixed selection whose
    // first object has the flag off, all objects end with it on; reading it inside the loop would
    // let each object flip on its own.
    const bool on = !GetFontFlag(*objects.front(), flag);
    RunInUndoMacro(&c.GetUndoManager(), true, [&] {
        for (CDSObject* o : std::vector<CDSObject*>(objects)) SetFontFlagWithUndo(*o, flag, on);
    });
}

// Not OnlyLayout and the design report not locked; 403 to 405 only while the report lacks the
// part.
bool ReportPartInsertable(CLayoutController& c, int32_t code) {
    auto* report = dynamic_cast<CDSReport*>(c.GetDesignReport());
    if (!report || c.IsOnlyLayout() || !report->IsUnlocked()) return false;
    switch (code) {
        case 403:
            return !report->GetPageHeader();
        case 404:
            return !report->GetPageFooter();
        case 405:
            return !report->GetDetailGrid();
        default:
            return true;
    }
}

// Binds a code into a plain function, since the enabled pointer of an action row has no parameter
// for it.
template <int32_t Code>
bool ReportPartRowEnabled(CLayoutController& c) {
    return ReportPartInsertable(c, Code);
}

void InsertReportPart(CLayoutController& c, int32_t code) {
    if (auto* report = dynamic_cast<CDSReport*>(c.GetDesignReport()))
        InsertReportPartWithUndo(*report, code);
}

// Three or more controls, none locked against everything: equal gaps need them.
bool ThreeControlsUnlocked(CLayoutController& c) {
    // The count is tested here, while the kind and the locks are left to SeveralControlsUnlocked,
    // whose own minimum of two is then already met.
    return c.GetSelection().GetCount() >= 3 && SeveralControlsUnlocked(c);
}

void SpaceSelection(CLayoutController& c, int32_t code) {
    SpaceControlsWithUndo(c.GetSelection().GetObjects(), code);
}

// Codes 512 and 515 need three controls and the other spacing codes two. The choice is made while
// the table is built, so the test itself has no need of the code.
constexpr ActionRow SpaceRow(int32_t code) {
    return {code, true,
            code == 512 || code == 515 ? ThreeControlsUnlocked : SeveralControlsUnlocked,
            SpaceSelection};
}

// The designer option bits the rows read.
constexpr uint32_t kOptionCanAutoGenFields = 0x200000;
constexpr uint32_t kOptionCanAutoGenColumns = 0x400000;
constexpr uint32_t kOptionCanAutoGenParameters = 0x800000;
constexpr uint32_t kOptionCanModifyDBSettings = 0x4000000;

CDSReport* ReportOf(CLayoutController& c) {
    return dynamic_cast<CDSReport*>(c.GetDesignReport());
}

// The design report's detail grid, and its recordset; null without them.
CDSObject* DetailGridOf(CLayoutController& c) {
    CDSReport* report = ReportOf(c);
    return report ? report->GetDetailGrid() : nullptr;
}

CDSRecordset* DetailRecordsetOf(CLayoutController& c) {
    CDSReport* report = ReportOf(c);
    return report ? report->GetDetailRecordset() : nullptr;
}

// The selected recordset (kind 17) or the selected field's (kind 18); null for other kinds.
CDSRecordset* SelectedRecordset(CLayoutController& c) {
    CDSObject* first = c.GetSelection().GetFirst();
    if (!first) return nullptr;
    if (auto* field = dynamic_cast<CDSField*>(first)) return &field->GetRecordset();
    return dynamic_cast<CDSRecordset*>(first);
}

bool Option(CLayoutController& c, uint32_t bit) {
    return (c.GetOptions() & bit) != 0;
}

// Not OnlyLayout and the detail grid there; with `unlocked` the grid not locked at all.
bool GridEditable(CLayoutController& c, bool unlocked) {
    CDSObject* grid = DetailGridOf(c);
    return !c.IsOnlyLayout() && grid && (!unlocked || grid->IsUnlocked());
}

bool GridExists(CLayoutController& c) {
    return GridEditable(c, false);
}

bool GridUnlocked(CLayoutController& c) {
    return GridEditable(c, true);
}

bool NotOnlyLayout(CLayoutController& c) {
    return !c.IsOnlyLayout();
}

bool Always(CLayoutController&) {
    return true;
}

// The recordset is there and clear of the lock that matters to its row: a data lock only (the
// query rows), or any (the generation rows).
bool RecordsetOpen(const CDSRecordset* recordset, bool dataLockOnly) {
    return recordset && (dataLockOnly ? !recordset->IsDataLocked() : recordset->IsUnlocked());
}

// The recordset rows: their option, not OnlyLayout, and the detail grid's recordset (203, 302)
// or the selected one (207, 311) open.
bool DetailRecordsetOpen(CLayoutController& c, uint32_t option, bool dataLockOnly) {
    return Option(c, option) && GridExists(c) && RecordsetOpen(DetailRecordsetOf(c), dataLockOnly);
}

bool SelectedRecordsetOpen(CLayoutController& c, bool dataLockOnly) {
    return Option(c, kOptionCanModifyDBSettings) && !c.IsOnlyLayout() &&
           RecordsetOpen(SelectedRecordset(c), dataLockOnly);
}

// Null without a detail grid and also for one that is not a CDSDetailGrid. The enabled tests
// accept any grid object, so callers have to test this result as well.
CDSDetailGrid* RealDetailGridOf(CLayoutController& c) {
    return dynamic_cast<CDSDetailGrid*>(DetailGridOf(c));
}

void ShowCollection(CLayoutController& c, CDSObject* owner, const char16_t* property) {
    if (owner) c.GetView().ShowCollectionDialog(*owner, property);
}

// The selection's kind is one of the two.
template <int32_t A, int32_t B>
bool KindIs(CLayoutController& c) {
    const int32_t kind = c.GetSelection().GetObjectType();
    return kind == A || kind == B;
}

// Two or more objects of the kind.
template <int32_t Kind>
bool SeveralOfKind(CLayoutController& c) {
    return c.GetSelection().GetObjectType() == Kind && c.GetSelection().GetCount() >= 2;
}

// The first selected free-grid column (row) may move one place by the step.
template <int32_t Kind, int32_t Step>
bool FirstPartMoves(CLayoutController& c) {
    const CDSSelection& s = c.GetSelection();
    return s.GetObjectType() == Kind && CanMoveFreeGridPart(*s.GetFirst(), Step);
}

// The first selected free-grid column's (row's) grid has more than one column (row).
template <int32_t Kind>
bool GridHasSeveral(CLayoutController& c) {
    const CDSSelection& s = c.GetSelection();
    return s.GetObjectType() == Kind && GetFreeGridPartCount(*s.GetFirst()) > 1;
}

// 353 / 354 a column left / right, 358 / 359 a row above / below the first selected part.
void InsertFreeGridPart(CLayoutController& c, int32_t code) {
    CDSObject& first = *c.GetSelection().GetFirst();
    if (code == 353 || code == 354)
        InsertFreeGridColumnWithUndo(first, code == 353);
    else
        InsertFreeGridRowWithUndo(first, code == 358);
}

// The selected free grid, the one holding the selected part, else the free-grid state's.
void FitSectionToEditedFreeGrid(CLayoutController& c, int32_t) {
    CDSObject* first = c.GetSelection().GetFirst();
    CDSFreeGrid* grid = first ? FreeGridOfObject(*first) : nullptr;
    if (!grid && c.GetFreeGridStateGrid()) grid = FreeGridOfObject(*c.GetFreeGridStateGrid());
    if (grid) FitSectionToFreeGridWithUndo(*grid);
}

// The order of the rows is free, because FindAction places them by code. If two rows had the same
// code, the later one would win. A new row is all that HasActionRow, IsActionEnabled and DoAction
// need to know a new code.
const ActionRow kActions[] = {
    {101, true, [](CLayoutController& c) { return c.GetUndoManager().CanUndo(); },
     [](CLayoutController& c, int32_t) { c.GetUndoManager().Undo(); }},
    {102, true, [](CLayoutController& c) { return c.GetUndoManager().CanRedo(); },
     [](CLayoutController& c, int32_t) { c.GetUndoManager().Redo(); }},
    {103, false, [](CLayoutController& c) { return c.GetClipboardContext().CanCut(); },
     [](CLayoutController& c, int32_t) { c.GetClipboardContext().Cut(); }},
    {104, false, [](CLayoutController& c) { return c.GetClipboardContext().CanPaste(); },
     [](CLayoutController& c, int32_t) { c.GetClipboardContext().Paste(); }},
    {105, false, [](CLayoutController& c) { return c.GetClipboardContext().CanCopy(); },
     [](CLayoutController& c, int32_t) { c.GetClipboardContext().Copy(); }},
    {106, true,
     [](CLayoutController& c) {
         // EditDelete checks onlyLayout again but not the option or whether the objects are
         // deletable. Those two rules are kept here, so a user's delete has to come through
         // DoAction(106), as the Delete key does.
         return !c.IsOnlyLayout() && (c.GetOptions() & kOptionCanDeleteObject) &&
                c.GetSelection().AllSelectedDeletable();
     },
     [](CLayoutController& c, int32_t) { c.EditDelete(); }},
    {107, false, [](CLayoutController&) { return true; },
     [](CLayoutController& c, int32_t) { c.EditSelectAll(); }},
    {201, true,
     [](CLayoutController& c) { return CanAutoSizeControls(c.GetSelection().GetObjects()); },
     [](CLayoutController& c, int32_t) {
         // A copy is passed, so the sizing works on a fixed list even if the selection changes
         // meanwhile.
         AutoSizeControlsWithUndo(std::vector<CDSObject*>(c.GetSelection().GetObjects()));
     }},
    {202, true,
     [](CLayoutController& c) { return Option(c, kOptionCanAutoGenColumns) && GridUnlocked(c); },
     [](CLayoutController& c, int32_t) {
         if (CDSDetailGrid* grid = RealDetailGridOf(c)) AutoGenerateColumnsWithUndo(*grid);
     }},
    {203, true,
     [](CLayoutController& c) { return DetailRecordsetOpen(c, kOptionCanAutoGenFields, false); },
     [](CLayoutController& c, int32_t) {
         if (CDSRecordset* recordset = DetailRecordsetOf(c)) recordset->AutoGenerateFields();
     }},
    {204, true,
     [](CLayoutController& c) {
         CDSObject* first = c.GetSelection().GetFirst();
         return first && CanMoveSection(*first, -1);
     },
     [](CLayoutController& c, int32_t) {
         if (CDSObject* first = c.GetSelection().GetFirst()) MoveSectionWithUndo(*first, -1);
     }},
    {205, true,
     [](CLayoutController& c) {
         CDSObject* first = c.GetSelection().GetFirst();
         return first && CanMoveSection(*first, 1);
     },
     [](CLayoutController& c, int32_t) {
         if (CDSObject* first = c.GetSelection().GetFirst()) MoveSectionWithUndo(*first, 1);
     }},
    {206, true,
     [](CLayoutController& c) {
         CDSReport* report = ReportOf(c);
         return Option(c, kOptionCanAutoGenParameters) && !c.IsOnlyLayout() && report &&
                report->IsUnlocked();
     },
     [](CLayoutController& c, int32_t) {
         // The lock is tested a second time: between the enabled test and this effect, DoAction
         // commits a pending edit and lets the host handle BeforeDoAction, and either may change
         // the report.
         if (CDSReport* report = ReportOf(c); report && report->IsUnlocked())
             report->AutoGenerate();
     }},
    {207, true, [](CLayoutController& c) { return SelectedRecordsetOpen(c, false); },
     [](CLayoutController& c, int32_t) {
         if (CDSRecordset* recordset = SelectedRecordset(c)) recordset->AutoGenerateFields();
     }},
    {301, true, NotOnlyLayout,
     [](CLayoutController& c, int32_t) {
         if (CDSReport* report = ReportOf(c)) c.GetView().ShowPaperSettingsDialog(*report);
     }},
    {302, true,
     [](CLayoutController& c) { return DetailRecordsetOpen(c, kOptionCanModifyDBSettings, true); },
     [](CLayoutController& c, int32_t) {
         if (CDSRecordset* recordset = DetailRecordsetOf(c)) recordset->EditDataQuery();
     }},
    {303, true, NotOnlyLayout,
     [](CLayoutController& c, int32_t) { ShowCollection(c, ReportOf(c), u"Parameters"); }},
    {304, true, GridExists,
     [](CLayoutController& c, int32_t) { ShowCollection(c, DetailGridOf(c), u"Groups"); }},
    {305, true, GridExists,
     [](CLayoutController& c, int32_t) { ShowCollection(c, DetailGridOf(c), u"Columns"); }},
    {306, true, GridExists,
     [](CLayoutController& c, int32_t) { ShowCollection(c, DetailRecordsetOf(c), u"Fields"); }},
    {307, true, GridExists,
     [](CLayoutController& c, int32_t) {
         // The title layout editor is an optional interface of the view's dialogs. Where the
         // dialogs are null or do not implement it, the action does nothing.
         auto* editor = dynamic_cast<IDSTitleLayoutEditor*>(c.GetDialogs());
         if (CDSDetailGrid* grid = RealDetailGridOf(c); grid && editor)
             editor->EditTitleLayout(*grid);
     }},
    {308, true, NotOnlyLayout,
     [](CLayoutController& c, int32_t) { c.GetView().BrowseScriptCode(); }},
    {309, true,
     [](CLayoutController& c) {
         return c.GetTreeOwner() && c.GetTreeOwner()->IsDesigningSubReport();
     },
     [](CLayoutController& c, int32_t) {
         if (IDesignTreeOwner* owner = c.GetTreeOwner()) owner->ExitSubReport();
     }},
    {310, true,
     [](CLayoutController& c) {
         CDSReport* report = ReportOf(c);
         return Option(c, kOptionCanModifyDBSettings) && !c.IsOnlyLayout() && report &&
                !report->IsDataLocked();
     },
     [](CLayoutController& c, int32_t) {
         if (CDSReport* report = ReportOf(c)) report->EditDataQuery();
     }},
    {311, true, [](CLayoutController& c) { return SelectedRecordsetOpen(c, true); },
     [](CLayoutController& c, int32_t) {
         if (CDSRecordset* recordset = SelectedRecordset(c)) recordset->EditDataQuery();
     }},
    {313, true, Always, [](CLayoutController& c, int32_t) { c.GetView().ShowZoomDialog(); }},
    {314, true, Always,
     [](CLayoutController& c, int32_t) {
         // The row is enabled at all times, even without a design report, so the effect has to do
         // the null test itself.
         if (CDSReport* report = ReportOf(c)) report->EditImageList();
     }},
    {401, true, ReportPartRowEnabled<401>, InsertReportPart},
    {402, true, ReportPartRowEnabled<402>, InsertReportPart},
    {403, true, ReportPartRowEnabled<403>, InsertReportPart},
    {404, true, ReportPartRowEnabled<404>, InsertReportPart},
    {405, true, ReportPartRowEnabled<405>, InsertReportPart},
    {406, true, GridUnlocked,
     [](CLayoutController& c, int32_t) {
         if (CDSDetailGrid* grid = RealDetailGridOf(c)) AddGroupWithUndo(*grid);
     }},
    {407, true, GridUnlocked,
     [](CLayoutController& c, int32_t) {
         if (CDSRecordset* recordset = DetailRecordsetOf(c))
             AddFieldWithUndo(*recordset).Select(false);
     }},
    {408, true, GridUnlocked,
     [](CLayoutController& c, int32_t) {
         if (CDSDetailGrid* grid = RealDetailGridOf(c)) InsertColumnWithUndo(*grid);
     }},
    {409, true, ReportPartRowEnabled<409>,
     [](CLayoutController& c, int32_t) {
         CDSReport* report = ReportOf(c);
         if (report && report->IsUnlocked()) AddParameterWithUndo(*report).Select(false);
     }},
    AlignRow(501),
    AlignRow(502),
    AlignRow(503),
    AlignRow(504),
    AlignRow(505),
    AlignRow(506),
    {507, true, ControlsInAFullCell, SnapSelectionToGrid},
    AlignRow(508),
    AlignRow(509),
    AlignRow(510),
    {511, true, ControlsInAFullCell, SnapSelectionToGrid},
    SpaceRow(512),
    SpaceRow(513),
    SpaceRow(514),
    SpaceRow(515),
    SpaceRow(516),
    SpaceRow(517),
    SpaceRow(518),
    SpaceRow(519),
    {520, true, ControlsInAFullCell, [](CLayoutController& c, int32_t) { c.ChangeZOrder(false); }},
    {521, true, ControlsInAFullCell, [](CLayoutController& c, int32_t) { c.ChangeZOrder(true); }},
    {600, true, SelectionHasFonts, ToggleFontFlag},
    {601, true, SelectionHasFonts, ToggleFontFlag},
    {602, true, SelectionHasFonts, ToggleFontFlag},
    {603, true, SelectionHasFonts, ToggleFontFlag},
    TextAlignRow(604),
    TextAlignRow(605),
    TextAlignRow(606),
    TextAlignRow(607),
    TextAlignRow(608),
    TextAlignRow(609),
    TextAlignRow(610),
    TextAlignRow(611),
    TextAlignRow(612),
    TextAlignRow(613),
    TextAlignRow(614),
    TextAlignRow(615),
    TextAlignRow(616),
    TextAlignRow(617),
    TextAlignRow(618),
    TextAlignRow(619),
    TextAlignRow(620),
    TextAlignRow(621),
    TextAlignRow(622),
    TextAlignRow(623),
    TextAlignRow(624),
    TextAlignRow(625),
    TextAlignRow(626),
    TextAlignRow(627),
    // Free grids (K 50 columns, 51 rows, 52 cells). 357 and 362 have no effect of their own: the
    // host acts on BeforeDoAction.
    {351, true,
     [](CLayoutController& c) {
         // The count is tested first, as a single cell has nothing to merge with. The rectangle
         // test then rejects selections with gaps or ragged edges.
         return c.GetSelection().GetCount() >= 2 &&
                IsFreeGridSelectionRectangular(c.GetSelection().GetObjects());
     },
     [](CLayoutController& c, int32_t) {
         MergeFreeGridCellsWithUndo(c.GetSelection().GetObjects());
     }},
    {352, true,
     [](CLayoutController& c) { return AllFreeGridCellsMerged(c.GetSelection().GetObjects()); },
     [](CLayoutController& c, int32_t) {
         SplitFreeGridCellsWithUndo(c.GetSelection().GetObjects());
     }},
    {353, true, KindIs<52, 50>, InsertFreeGridPart},
    {354, true, KindIs<52, 50>, InsertFreeGridPart},
    {355, true, FirstPartMoves<50, -1>,
     [](CLayoutController& c, int32_t) { MoveFreeGridColumnLeft(c.GetSelection().GetObjects()); }},
    {356, true, FirstPartMoves<50, 1>,
     [](CLayoutController& c, int32_t) { MoveFreeGridColumnRight(c.GetSelection().GetObjects()); }},
    {357, true, GridHasSeveral<50>, [](CLayoutController&, int32_t) {}},
    {358, true, KindIs<52, 51>, InsertFreeGridPart},
    {359, true, KindIs<52, 51>, InsertFreeGridPart},
    {360, true, FirstPartMoves<51, -1>,
     [](CLayoutController& c, int32_t) { MoveFreeGridRowUp(c.GetSelection().GetObjects()); }},
    {361, true, FirstPartMoves<51, 1>,
     [](CLayoutController& c, int32_t) { MoveFreeGridRowDown(c.GetSelection().GetObjects()); }},
    {362, true, GridHasSeveral<51>, [](CLayoutController&, int32_t) {}},
    {363, true, KindIs<52, 50>,
     [](CLayoutController& c, int32_t) { DeleteFreeGridColumn(c.GetSelection().GetObjects()); }},
    {364, true, KindIs<52, 51>,
     [](CLayoutController& c, int32_t) { DeleteFreeGridRow(c.GetSelection().GetObjects()); }},
    {365, true, SeveralOfKind<51>,
     [](CLayoutController& c, int32_t) {
         AverageFreeGridRowHeightsWithUndo(c.GetSelection().GetObjects());
     }},
    {366, true, SeveralOfKind<50>,
     [](CLayoutController& c, int32_t) {
         AverageFreeGridColumnWidthsWithUndo(c.GetSelection().GetObjects());
     }},
    {370, true, [](CLayoutController& c) { return c.GetMouseState() == DSMouseState::FreeGrid; },
     FitSectionToEditedFreeGrid},
};

// The rows by code, made once: the toolbar and the menus ask for every code after each
// selection change.
const ActionRow* FindAction(int32_t code) {
    static const std::vector<const ActionRow*> byCode = [] {
        int32_t last = 0;
        for (const ActionRow& row : kActions) last = std::max(last, row.code);
        std::vector<const ActionRow*> index(static_cast<size_t>(last) + 1, nullptr);
        for (const ActionRow& row : kActions) index[static_cast<size_t>(row.code)] = &row;
        return index;
    }();
    if (code < 0 || static_cast<size_t>(code) >= byCode.size()) return nullptr;
    return byCode[static_cast<size_t>(code)];
}

}  // namespace controller_detail

// Deletes the selected objects as one undo step, lays out their parents again and selects what now
// stands in the last one's place. The tracked list is reached by RemoveFromSelection through
// tracked_, so objects that vanish as a side effect turn into null entries instead of dangling
// pointers. With A and B selected under P the list becomes A, B, P, P: the third entry serves the
// later selection and the fourth the layout.
void CLayoutController::EditDelete() {
    if (settings_.onlyLayout || selection_->GetCount() == 0) return;
    // [0, n): the selected objects; n: the last one's parent; then the parents met.
    std::vector<CDSObject*> tracked = selection_->GetObjects();
    const size_t count = tracked.size();
    // The path is taken before anything is deleted, while the last object can still tell where it
    // stands.
    ObjectPath path;
    CDSObject* last = tracked.back()->GetDeleteTarget();
    if (last) last->AppendObjectPath(path);
    tracked.push_back(last ? last->GetParentObject() : nullptr);
    tracked_ = &tracked;
    // The selection moves to the report first, so it does not hold the objects while they are
    // deleted. The list above is a copy and is not affected.
    selection_->SelectReport();
    // The macro makes the deletions one undo step, and the lock holds back the observers, which
    // would otherwise be called in the middle of the work with only some of the objects gone.
    history_->BeginMacro(true);
    LockNotifications();
    for (size_t i = 0; i < count; ++i) {
        CDSObject* object = tracked[i];
        if (!object) continue;  // went with an object deleted before it
        // The target and its parent must be read before the delete, as the object may no longer
        // exist afterwards. The search for the parent starts behind entry n, so a parent that
        // stands only in that entry is still added to the ones to lay out.
        CDSObject* target = object->GetDeleteTarget();
        CDSObject* parent = target ? target->GetParentObject() : nullptr;
        if (parent && std::find(tracked.begin() + static_cast<std::ptrdiff_t>(count) + 1,
                                tracked.end(), parent) == tracked.end())
            tracked.push_back(parent);
        // A failed delete ends the loop but not the method: the parents met so far are still laid
        // out, and the lock and the macro are still closed.
        if (!RunReportedTask("EditDelete", [object] { CDSObject::Delete(*object); })) break;
    }
    // A parent that was itself deleted on the way has become null in the list and is passed over.
    for (size_t i = count + 1; i < tracked.size(); ++i)
        if (CDSObject* parent = tracked[i]) {
            parent->RealignControls();
            parent->Relayout();
            NotifyObject(kChangeLayout, parent);
        }
    // A null entry means the last object had no parent or that the parent went too; the report
    // then stays selected. Otherwise the child now at the old place is taken. If the deleted path
    // ended in step 2 and the lookup answers a child whose path ends in step 1, the parent is
    // selected instead.
    if (CDSObject* parent = tracked[count]) {
        // A lookup may answer the nearest child; only one standing at the place itself counts.
        CDSObject* next = path.empty() ? nullptr : parent->FindChildByPathStep(path.back());
        if (next) {
            ObjectPath nextPath;
            next->AppendObjectPath(nextPath);
            if (nextPath.empty() || nextPath.back() != path.back()) next = nullptr;
        }
        selection_->SelectOnly(next ? *next : *parent);
    }
    // The list is a local variable, so the pointer to it must be cleared before the method
    // returns.
    tracked_ = nullptr;
    // The queued words are delivered while the macro is still open, so undoable edits made by an
    // observer in response fall before its end.
    UnlockNotifications();
    history_->EndMacro();
}

namespace controller_detail {

// Collects a control of the design surface that does not lie in a free-grid cell; the text box
// of a text cell is the cell's content, not a control of its own.
void CollectControlOutsideFreeGrids(CDSObject& object, void* context) {
    auto* control = dynamic_cast<CDSControl*>(&object);
    if (!control) return;
    const CDSCellRoot& cell = control->GetCell();
    if (cell.GetCellKind() == CDSCellRoot::kFreeGridCell || !cell.ShowsControls()) return;
    static_cast<std::vector<CDSObject*>*>(context)->push_back(control);
}

bool IsSectionKind(int32_t kind) {
    return (kind >= 2 && kind <= 5) || kind == 15 || kind == 16;
}

// Objects that are not a CDSWinSection add nothing, so callers may pass any selected object.
void CollectSectionControls(CDSReport& report, CDSObject& object, std::vector<CDSObject*>& out) {
    if (auto* section = dynamic_cast<CDSWinSection*>(&object))
        report.ForEachObjectInSection(*section, CollectControlOutsideFreeGrids, &out);
}

void CollectBandCells(const CDSWinSection* band, std::vector<CDSObject*>& out) {
    if (!band) return;
    for (int32_t i = 0; i < band->GetCellCount(); ++i)
        if (CDSCellRoot* cell = band->GetCell(i)) out.push_back(cell);
}

void CollectFields(const CDSRecordset& recordset, std::vector<CDSObject*>& out) {
    for (size_t i = 0; i < recordset.GetFieldCount(); ++i) out.push_back(&recordset.GetField(i));
}

// What select-all adds for the selection of that kind whose first object is `first`.
void CollectSelectAll(CDSReport& report, int32_t kind, CDSObject& first,
                      const std::vector<CDSObject*>& selected, std::vector<CDSObject*>& out) {
    if (kind == 1) {
        report.ForEachObject(CollectControlOutsideFreeGrids, &out);
    } else if (IsSectionKind(kind)) {
        for (CDSObject* o : selected) CollectSectionControls(report, *o, out);
    } else if (kind == 6) {
        auto* control = dynamic_cast<CDSControl*>(&first);
        if (!control) return;
        // For a control, the place it lies in sets the scope: inside a free grid it is the
        // controls of that whole grid, elsewhere those of the section.
        auto* freeCell = dynamic_cast<CDSFreeGridCell*>(&control->GetCell());
        if (!freeCell) {
            CollectSectionControls(report, control->GetCell().GetSection(), out);
            return;
        }
        const CDSFreeGrid& grid = freeCell->GetGrid();
        // Rows and columns count from 1, so the loops run up to and including the counts. With 2
        // rows and 3 columns the cells from (1, 1) to (2, 3) are asked for. Positions without a
        // cell and cells whose FreeCell is not set are passed over.
        for (int32_t r = 1; r <= grid.RowCount; ++r)
            for (int32_t c = 1; c <= grid.ColumnCount; ++c) {
                CDSFreeGridCell* cell = grid.FindCell(r, c);
                if (!cell || !cell->FreeCell) continue;
                for (size_t i = 0; i < cell->GetControlCount(); ++i)
                    out.push_back(&cell->GetControl(i));
            }
    } else if (kind == 9) {
        if (auto* column = dynamic_cast<CDSColumn*>(&first))
            for (int32_t i = 0; i < column->GetGrid().GetColumnCount(); ++i)
                out.push_back(&column->GetGrid().GetColumn(i));
    } else if (kind == 10 || kind == 11) {
        // A selected cell widens to its whole band, while the branch after this one starts from
        // the band itself. Both add the cells and not the band.
        if (auto* cell = dynamic_cast<CDSColumnCell*>(&first))
            CollectBandCells(&cell->GetBand(), out);
    } else if (kind == 12 || kind == 13) {
        CollectBandCells(dynamic_cast<CDSWinSection*>(&first), out);
    } else if (kind == 14) {
        if (auto* group = dynamic_cast<CDSGroup*>(&first))
            for (int32_t i = 0; i < group->GetGrid().GetGroupCount(); ++i)
                out.push_back(&group->GetGrid().GetGroup(i));
    } else if (kind == 17) {
        if (auto* recordset = dynamic_cast<CDSRecordset*>(&first)) CollectFields(*recordset, out);
    } else if (kind == 18) {
        if (auto* field = dynamic_cast<CDSField*>(&first))
            CollectFields(field->GetRecordset(), out);
    } else if (kind == 19) {
        for (size_t i = 0; i < report.GetParameterCount(); ++i)
            out.push_back(&report.GetParameter(i));
    } else if (kind == 30 || kind == 31) {
        // An axis or a series knows its chart only as its parent object, so the parent is cast and
        // the branch gives up when it is no chart.
        auto* chart = dynamic_cast<CDSChart*>(first.GetParentObject());
        if (!chart) return;
        if (kind == 30)
            for (int32_t i = 0; i < 3; ++i) out.push_back(&chart->GetAxis(i));
        else
            for (size_t i = 0; i < chart->GetSeriesCount(); ++i)
                out.push_back(&chart->GetSeries(i));
    } else if (kind >= 50 && kind <= 52) {
        CDSFreeGrid* grid = FreeGridOfObject(first);
        if (!grid) return;
        if (kind == 50)
            for (int32_t c = 1; c <= grid->ColumnCount; ++c) out.push_back(&grid->ColumnAt(c));
        else if (kind == 51)
            for (int32_t r = 1; r <= grid->RowCount; ++r) out.push_back(&grid->RowAt(r));
        else
            for (int32_t r = 1; r <= grid->RowCount; ++r)
                for (int32_t c = 1; c <= grid->ColumnCount; ++c) out.push_back(&grid->CellAt(r, c));
    }
}

}  // namespace controller_detail

// An active text editor goes first: if it takes the request, the objects' selection is left alone.
void CLayoutController::EditSelectAll() {
    if (view_.SelectAllInTextEditor()) return;
    auto* report = dynamic_cast<CDSReport*>(designReport_);
    CDSObject* first = selection_->GetFirst();
    if (!report || !first) return;
    std::vector<CDSObject*> add;
    controller_detail::CollectSelectAll(*report, selection_->GetObjectType(), *first,
                                        selection_->GetObjects(), add);
    if (add.empty()) return;
    // The selection stays as it is, in its order: only what is not selected yet is added.
    selection_->BeginUpdate();
    for (CDSObject* o : add)
        if (!selection_->Contains(*o)) selection_->Select(*o, true);
    selection_->EndUpdate();
}

// Goes through the controls one by one in the order of the selection, in one undo step. The cell
// is noted before the moves, and the layout change is announced once, after the macro, with that
// cell as sender.
void CLayoutController::ChangeZOrder(bool toBack) {
    std::vector<CDSControl*> controls;
    for (CDSObject* o : selection_->GetObjects())
        if (auto* control = dynamic_cast<CDSControl*>(o)) controls.push_back(control);
    if (controls.empty()) return;
    CDSCellRoot& cell = controls.front()->GetCell();
    RunInUndoMacro(history_.get(), true, [&] {
        for (CDSControl* control : controls)
            toBack ? MoveToBackWithUndo(*control) : MoveToFrontWithUndo(*control);
    });
    NotifyObject(kChangeLayout, &cell);
}

// Uses the enabled state of action 601 as its test, so it follows the same rule as the font
// toggles: the objects must have fonts and not be fully locked. Otherwise the call has no effect.
void CLayoutController::SetObjectFontPoint(double size) {
    if (!IsActionEnabled(601)) return;
    RunInUndoMacro(history_.get(), true, [&] {
        for (CDSObject* o : std::vector<CDSObject*>(selection_->GetObjects()))
            SetFontPointWithUndo(*o, size);
    });
}

namespace controller_detail {

// Runs `edit` on every selected object in one undo step.
template <class Edit>
void EditSelectionWithUndo(CLayoutController& c, Edit edit) {
    // Iterates over a copy, because an edit may change the selection. The macro joins the edits of
    // all objects, so one undo takes them back together.
    RunInUndoMacro(&c.GetUndoManager(), true, [&] {
        for (CDSObject* o : std::vector<CDSObject*>(c.GetSelection().GetObjects())) edit(*o);
    });
}

}  // namespace controller_detail

void CLayoutController::SetObjectFontName(const std::u16string& name) {
    if (!IsActionEnabled(601)) return;
    controller_detail::EditSelectionWithUndo(
        *this, [&name](CDSObject& o) { SetFontNameWithUndo(o, name); });
}

// Only a full lock stops the colour, as an object without a font can still have one. A single
// locked object blocks the change for the whole selection.
void CLayoutController::SetObjectBackColor(uint32_t color) {
    if (selection_->AnyFullyLocked()) return;
    controller_detail::EditSelectionWithUndo(
        *this, [color](CDSObject& o) { SetBackColorWithUndo(o, color); });
}

void CLayoutController::SetObjectForeColor(uint32_t color) {
    if (selection_->AnyFullyLocked()) return;
    controller_detail::EditSelectionWithUndo(
        *this, [color](CDSObject& o) { SetForeColorWithUndo(o, color); });
}

int32_t CLayoutController::GetObjectTextAlign() const {
    return GetSelectionTextAlign(selection_->GetObjects());
}

int32_t CLayoutController::GetObjectTextOrientation() const {
    return GetSelectionTextOrientation(selection_->GetObjects());
}

// The flag is set only when the change runs to its end, so a task that fails part way answers
// false.
bool CLayoutController::ChangeSelectedControlType(int32_t controlType) {
    bool changed = false;
    RunReportedTask("ChangeControlType",
                    [&] { changed = ChangeControlTypeWithUndo(*this, controlType); });
    return changed;
}

// Handles Escape and Delete itself and gives other keys to the current state object. What is left
// unhandled is then tried as a Ctrl shortcut. The caller's value of `handled` matters: Escape and
// Delete leave it as it came in.
void CLayoutController::OnKeyDown(uint32_t modifiers, uint32_t key, bool& handled) {
    constexpr uint32_t kEscape = 0x1B, kDelete = 0x2E, kCtrl = 4;
    if (key == kEscape) {
        CDSObject* first = selection_->GetFirst();
        // Escape climbs one level towards the report and stops there, so the design report itself
        // is not left.
        if (first && first != designReport_)
            if (CDSObject* parent = first->GetParentObject()) parent->Select(false);
    } else if (key == kDelete) {
        DoAction(106);
    } else if (InterfaceLayoutState* state = GetCurrentState()) {
        state->OnKeyDown(modifiers, key, handled);
    } else {
        // In the None state there is no state object to answer, so the key counts as unhandled,
        // and the Ctrl shortcuts below still get their turn.
        handled = false;
    }
    if (handled || !(modifiers & kCtrl)) return;
    // Set before the switch, so a shortcut counts as handled even if its action is disabled at the
    // moment. Only letters without a shortcut set it back.
    handled = true;
    switch (key) {
        case 'A':
            DoAction(107);
            break;
        case 'C':
            DoAction(105);
            break;
        case 'V':
            DoAction(104);
            break;
        case 'X':
            DoAction(103);
            break;
        case 'Y':
            DoAction(102);
            break;
        case 'Z':
            DoAction(101);
            break;
        default:
            handled = false;
    }
}

bool CLayoutController::HasActionRow(int32_t action) {
    return controller_detail::FindAction(action) != nullptr;
}

bool CLayoutController::IsActionEnabled(int32_t action) {
    const controller_detail::ActionRow* row = controller_detail::FindAction(action);
    return row && row->enabled(*this);
}

// The order of steps matters: a disabled action must not commit the inspector's edit or raise an
// event, and the host has to be asked before the effect. The enabled test is not repeated after
// the commit and the event, so effects must cope with a design that changed in between.
void CLayoutController::DoAction(int32_t action) {
    const controller_detail::ActionRow* row = controller_detail::FindAction(action);
    if (!row || !row->enabled(*this)) return;
    if (row->commitsEdits) view_.CommitPendingEdits();
    // Set anew for each action, so that a refusal of an earlier one does not carry over. If it is
    // cleared during the event, the effect is left out.
    defaultAction_ = true;
    events_.FireBeforeDoAction(action);
    if (!defaultAction_) return;
    RunReportedTask("DoAction", [&] { row->effect(*this, action); });
}

// Slots are numbered from 0 and states from 1, so state value 1 goes to slot 0. A null state puts
// a plain InterfaceLayoutState in place, which keeps the slots filled. The object that was there
// is destroyed, so references to it from GetStateObject end here.
void CLayoutController::SetStateObject(DSMouseState which,
                                       std::unique_ptr<InterfaceLayoutState> state) {
    if (which == DSMouseState::None) return;
    auto& slot = states_[static_cast<int32_t>(which) - 1];
    slot = state ? std::move(state) : std::make_unique<InterfaceLayoutState>();
}

InterfaceLayoutState& CLayoutController::GetStateObject(DSMouseState which) const {
    // None has no object of its own: the usual one stands for it.
    const int32_t slot = which == DSMouseState::None ? 0 : static_cast<int32_t>(which) - 1;
    return *states_[slot];
}

// Null in the None state only, which is how the input methods come to ignore the mouse then.
// GetStateObject differs, as it answers the usual object for None.
InterfaceLayoutState* CLayoutController::GetCurrentState() const {
    return mouseState_ == DSMouseState::None ? nullptr : &GetStateObject(mouseState_);
}

// Leaving the free-grid state forgets its grid. Entering that state this way sets no grid;
// ActivateFreeGrid does both.
void CLayoutController::SetMouseState(DSMouseState state) {
    if (state == mouseState_) return;
    if (mouseState_ == DSMouseState::FreeGrid) freeGrid_ = nullptr;
    mouseState_ = state;
}

// Sets the fields directly, because SetMouseState returns early when the state is the same, and a
// move from one free grid to another must still replace the grid.
void CLayoutController::ActivateFreeGrid(CDSObject& grid) {
    freeGrid_ = &grid;
    mouseState_ = DSMouseState::FreeGrid;
}

// With the state at None, mouse input reaches no state object until another state is set. The
// selection is emptied here, not moved to the report as in ResetToUsualState.
void CLayoutController::ClearMouseState() {
    if (mouseState_ == DSMouseState::FreeGrid) freeGrid_ = nullptr;
    mouseState_ = DSMouseState::None;
    selection_->Clear();
}

void CLayoutController::ResetToUsualState() {
    SetMouseState(DSMouseState::Usual);
    dragging_ = false;
    pressed_ = nullptr;
    selection_->SelectReport();
}

// Acts only while a control is being created; the selection then picks the state that suits it. In
// other states the call has no effect.
void CLayoutController::CancelInsertControl() {
    if (mouseState_ == DSMouseState::Creating) selection_->PickMouseState();
}

// ---- Change broadcast -------------------------------------------------------------------------

void CLayoutController::AddObserver(CdsObserverBase& observer, uint32_t mask) {
    observers_.push_back({&observer, mask});
}

// An observer already in the list keeps its old mask; the new one is not merged in.
void CLayoutController::AddObserverOnce(CdsObserverBase& observer, uint32_t mask) {
    for (const Observer& o : observers_)
        if (o.observer == &observer) return;
    AddObserver(observer, mask);
}

// Removes one entry per call, the first that matches, and does nothing for an unknown observer.
void CLayoutController::RemoveObserver(CdsObserverBase& observer) {
    auto it = std::find_if(observers_.begin(), observers_.end(),
                           [&](const Observer& o) { return o.observer == &observer; });
    if (it == observers_.end()) return;
    // While a word is delivered the pair only goes blank, so that the delivery's place in the
    // list stays; the blanks go once no delivery runs.
    if (delivering_ > 0)
        it->observer = nullptr;
    else
        observers_.erase(it);
}

// Each observer gets only the bits its mask asks for. With a mask of 5 and a word of 6 it is
// called with 4. Calls may nest, so the counter tells the outermost delivery, which alone clears
// out the blanked entries.
void CLayoutController::Deliver(uint32_t word) {
    // By index: an observer may add observers while it is called.
    ++delivering_;
    for (size_t i = 0; i < observers_.size(); ++i) {
        // The entry is copied because an observer that adds another may move the list's storage
        // during the call. Observers added in this way are reached by the same loop, as the size
        // is read again in each round.
        const Observer o = observers_[i];
        if (o.observer && (o.mask & word)) o.observer->OnNotify(word & o.mask);
    }
    if (--delivering_ == 0)
        std::erase_if(observers_, [](const Observer& o) { return o.observer == nullptr; });
}

// The stamp counts the change even when the word is only queued. The sender is stored with a
// queued word, because CurrentSender will have been reset by the time it is delivered.
void CLayoutController::Notify(uint32_t word) {
    ++changeStamp_;
    if (lockCount_ > 0) {
        queue_.push_back({CurrentSender, word});
        return;
    }
    Deliver(word);
}

// CurrentSender holds the sender for the length of the call only, so observers must read it while
// they are being notified.
void CLayoutController::NotifyObject(uint32_t word, CDSObject* sender) {
    CurrentSender = sender;
    Notify(word);
    CurrentSender = nullptr;
}

// Locks nest, and only the outermost one empties the queue. Each lock needs its own
// UnlockNotifications.
void CLayoutController::LockNotifications() {
    if (lockCount_++ == 0) queue_.clear();
}

// Only the unlock that brings the count to 0 delivers; one without a lock is ignored. Words with a
// sender go out singly in their order, and those without one are joined into a single word at the
// end. Queued 1 without a sender, 2 from X and 4 without a sender give 2 from X, then 5.
void CLayoutController::UnlockNotifications() {
    if (lockCount_ == 0 || --lockCount_ > 0) return;
    // The queue is taken over before the first delivery, so words that observers queue in turn do
    // not disturb the loops below.
    std::vector<Queued> pending;
    pending.swap(queue_);
    uint32_t merged = 0;
    for (const Queued& q : pending)
        if (!q.sender) merged |= q.word;
    for (const Queued& q : pending) {
        if (!q.sender) continue;
        if (lockCount_ > 0) {
            // An observer locked meanwhile: the word waits for its unlock.
            queue_.push_back(q);
            continue;
        }
        CurrentSender = q.sender;
        Deliver(q.word);
        CurrentSender = nullptr;
    }
    // Sent through NotifyObject and not Deliver, so that it is queued if an observer has taken a
    // new lock.
    if (merged) NotifyObject(merged, nullptr);
    // Give the storage back for the next lock, unless a delivery queued words meanwhile.
    if (queue_.empty()) {
        pending.clear();
        queue_.swap(pending);
    }
}

// ---- Press and drag ---------------------------------------------------------------------------

void CLayoutController::RecordButtonDown(CDSObject& pressed, DSPixelPoint point) {
    pressed_ = &pressed;
    dragging_ = false;
    press_ = current_ = point;
}

// The press point lies in the middle of a box of the view's drag size, and the box includes its
// left and top edge but not the right and bottom. Pressed at x 100 with a width of 4, the box
// covers 98 to 101, so 97 and 102 are beyond it. The 64-bit sums keep points near the integer
// limits from overflowing.
bool CLayoutController::IsBeyondDragThreshold(const CDSObject& object, DSPixelPoint point) const {
    // A move over an object other than the pressed one does not start a drag.
    if (&object != pressed_) return false;
    int32_t cx = 0, cy = 0;
    view_.GetDragMetrics(cx, cy);
    const int64_t left = int64_t{press_.x} - cx / 2, right = left + cx;
    const int64_t top = int64_t{press_.y} - cy / 2, bottom = int64_t{press_.y} + cy - cy / 2;
    return point.x < left || point.x >= right || point.y < top || point.y >= bottom;
}

void CLayoutController::OnButtonDown(CDSObject& object, uint32_t flags, DSPixelPoint point) {
    if (InterfaceLayoutState* state = GetCurrentState()) state->OnButtonDown(object, flags, point);
}

void CLayoutController::OnDoubleClick(uint32_t flags, DSPixelPoint point) {
    if (InterfaceLayoutState* state = GetCurrentState()) state->OnDoubleClick(flags, point);
}

void CLayoutController::OnSetCursor(CDSObject& section, DSPixelPoint point) {
    if (InterfaceLayoutState* state = GetCurrentState()) state->OnSetCursor(section, point);
}

// Does nothing without a press, during a running drag, or when the state refuses. The mouse is
// captured before the first feedback is drawn, so the later moves and the release still arrive
// when the pointer leaves the window.
void CLayoutController::BeginDrag() {
    InterfaceLayoutState* state = GetCurrentState();
    if (!pressed_ || dragging_ || !state || !state->CanBeginDrag()) return;
    view_.CaptureMouse(*pressed_);
    dragging_ = true;
    state->DrawDragFeedback();
}

// The feedback is drawn twice: first at the old point, where repeating it takes it away, and then
// at the new one. The state reads the point from the controller, so current_ must change between
// the two calls. Without a running drag only the point is updated.
void CLayoutController::DragMove(DSPixelPoint point) {
    InterfaceLayoutState* state = dragging_ ? GetCurrentState() : nullptr;
    if (state) state->DrawDragFeedback();
    current_ = point;
    if (state) state->DrawDragFeedback();
}

// The feedback is taken away at the last point before current_ moves on. The state's EndDrag then
// works with the final point and must run before CancelDrag, which forgets the pressed object.
void CLayoutController::EndDrag(DSPixelPoint point) {
    InterfaceLayoutState* state = GetCurrentState();
    if (dragging_ && state) state->DrawDragFeedback();
    current_ = point;
    if (dragging_ && state) state->EndDrag();
    CancelDrag();
}

// The state may have ended the drag itself; CancelDrag then finds no pressed object and returns.
// Otherwise it clears up a press that did not become a drag.
void CLayoutController::OnButtonUp(uint32_t flags, DSPixelPoint point) {
    if (InterfaceLayoutState* state = GetCurrentState()) state->OnButtonUp(flags, point);
    CancelDrag();
}

// The fields are cleared before the mouse is released, so a call that comes back here from the
// release returns at the first line.
void CLayoutController::CancelDrag() {
    if (!pressed_) return;
    dragging_ = false;
    pressed_ = nullptr;
    view_.ReleaseMouse();
}

// Converts the way from the press point to the current one into design units. A zoom of 256 is the
// neutral scale; at 512, a way of 10 pixels gives 5 units.
void CLayoutController::GetDragOffset(int32_t& dx, int32_t& dy) const {
    auto units = [this](int32_t pixels) {
        return static_cast<int32_t>(std::trunc(pixels * 256.0 / GetZoom() + 0.5));
    };
    dx = units(current_.x - press_.x);
    dy = units(current_.y - press_.y);
}

}  // namespace vexil
