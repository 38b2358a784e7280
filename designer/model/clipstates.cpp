/*
 * Turns selected design objects into template text and back, with a state class for each family of
 * selection kinds. Copying either saves one object's state text or fills engine objects of the
 * scratch report and encodes them in a row. Pasting decodes the text into engine objects of a
 * separate report, held in decoded_, from which InsertPasted later fills design objects. Between
 * these two steps a state may ask the user, take a snapshot or delete what is being replaced. The
 * selection is fetched from the host on each use, so a paste target follows the selection of that
 * moment.
 */
#include "designer/model/clipstates.h"

#include <algorithm>
#include <limits>

#include "core/exceptions.h"
#include "core/report.h"
#include "core/strings.h"
#include "designer/model/cells.h"
#include "designer/model/chart.h"
#include "designer/model/clipboard.h"
#include "designer/model/controls.h"
#include "designer/model/crosstab.h"
#include "designer/model/detailgrid.h"
#include "designer/model/freegrid.h"
#include "designer/model/mementos.h"
#include "designer/model/parameters.h"
#include "designer/model/recordset.h"
#include "designer/model/report.h"
#include "designer/model/scratch.h"
#include "designer/model/sections.h"
#include "engine/data/recordset.h"
#include "engine/model/chart/chart.h"
#include "engine/model/controls/control.h"
#include "engine/model/controls/section.h"
#include "engine/model/grid/columns.h"
#include "engine/model/grid/detailgrid.h"
#include "engine/model/grid/groups.h"
#include "engine/model/grid/freegrid.h"
#include "engine/model/report/parameter.h"
#include "engine/model/report/report.h"
#include "engine/model/template/decoder.h"
#include "engine/model/values/enumnames.h"
#include "engine/model/values/enums.h"

namespace vexil {

namespace clipstates_detail {

// The questions and the message of the states.
constexpr int kTextPageHeaderDefined = 26044;
constexpr int kTextPageFooterDefined = 26045;
constexpr int kTextDetailGridDefined = 26046;
constexpr int kTextFieldsDefined = 26047;
constexpr int kTextReportHasData = 26048;
constexpr int kTextSomeControlsRefused = 26086;
// The name a pasted object bears while the report is asked whether its own name is free.
constexpr const char16_t* kNamePlaceholder = u"@~#$%";
// The offset of a pasted control that would cover an equal one exactly (8 pixels).
constexpr int32_t kPasteOffset = 2048;
// The counts a free grid takes (its property list's limits).
constexpr int32_t kFreeGridMaxColumns = 1000;
constexpr int32_t kFreeGridMaxRows = 32768;
// The most cells a block of free-grid cells may cover.
constexpr int64_t kFreeGridMaxBlockCells = 65536;


bool Confirm(int textId) {
    return marvane::AskLangOkCancel(textId) == marvane::kIdOk;
}

// The text of several engine objects of the scratch report, each encoding itself, in order.
std::u16string EncodeObjects(CVXReport& scratch, const std::vector<CVXObject*>& objects) {
    scratch.PrepareJsonEncoder();
    for (CVXObject* o : objects) o->EncodeProperties();
    std::u16string text;
    scratch.TakeEncodedText(text);
    return text;
}

// Returns false in every case, so a decoder can set its reason and leave in a single statement.
bool Refuse(std::u16string& error, const std::u16string& reason) {
    error = reason;
    return false;
}

// The state text of the first selected object of the class; CvxException naming it when none
// is selected.
template <class T>
std::u16string FirstSelectedStateText(const std::vector<CDSObject*>& selection,
                                      const char16_t* what) {
    for (CDSObject* o : selection)
        if (auto* typed = dynamic_cast<T*>(o)) {
            std::u16string text;
            typed->SaveStateText(text, 1);
            return text;
        }
    throw marvane::CvxException(u"No " + std::u16string(what) + u" is selected.");
}

// Reads one object of the text into the engine object and keeps it; false, with the reason,
// when there is none to read into or the text does not hold one.
bool DecodeOne(CVXReport& paste, CVXObject* engine, std::vector<CVXObject*>& decoded,
               std::u16string& error, const char16_t* reason) {
    if (!engine || !DecodeNextEngineObject(paste, *engine)) return Refuse(error, reason);
    // Added only after a complete read, so `decoded` never holds a half-filled object.
    decoded.push_back(engine);
    return true;
}

// Reads engine objects made by `make` until the text ends; false when one cannot be read or
// none is there.
template <class Make>
bool DecodeAll(CVXReport& paste, std::vector<CVXObject*>& decoded, Make&& make) {
    decoded.clear();
    while (!paste.IsDecoderAtEnd()) {
        CVXObject* engine = make();
        if (!engine || !DecodeNextEngineObject(paste, *engine)) {
            // The end may show only after another read was tried. With two objects decoded, a
            // third try that fails at the end of the text yields those two; the same failure with
            // none decoded, or with text still left, is an error. The spare engine object stays in
            // its owner but not in `decoded`.
            if (!decoded.empty() && paste.IsDecoderAtEnd()) break;
            return false;
        }
        decoded.push_back(engine);
    }
    // A text without a single object counts as failure, so InsertPasted can rely on at least one
    // entry.
    return !decoded.empty();
}

// Whether the decoded object's name may stay: not empty, and no object of the report bears it.
bool NameIsFree(CDSReport& report, const CVXObject& engine) {
    // To be asked before the design object is reloaded from `engine`: from then on the new object
    // bears the name itself and the answer would be about that object.
    const std::u16string name = engine.GetName();
    return !name.empty() && report.IsNameUnused(name);
}

// The visitor of EnsureUniqueNamesUnder: the controls below `top`.
struct ControlsUnder {
    CDSObject* top;
    std::vector<CDSControl*> found;
};

// The walk starts at the parent, so an object is not below itself. EnsureUniqueName relies on
// this: a free grid that handles the controls under it does not meet itself again, and the
// recursion ends at the deepest nested grid.
bool IsBelow(const CDSObject& object, const CDSObject& top) {
    for (const CDSObject* p = object.GetParentObject(); p; p = p->GetParentObject())
        if (p == &top) return true;
    return false;
}

void CollectControls(CDSObject& object, void* context) {
    // `context` must be the ControlsUnder that EnsureUniqueNamesUnder hands to ForEachObject; the
    // cast cannot check it.
    auto& under = *static_cast<ControlsUnder*>(context);
    if (auto* c = dynamic_cast<CDSControl*>(&object); c && IsBelow(*c, *under.top))
        under.found.push_back(c);
}

}  // namespace clipstates_detail


// ---- The base ---------------------------------------------------------------------------------

CCopyCutPasteStateBase::~CCopyCutPasteStateBase() = default;

// The target is looked up afresh, because InsertPasted usually changed the selection. After a
// paste of controls, for example, the first new control is selected and its cell is found through
// it. States that send their own notification override this with an empty body.
void CCopyCutPasteStateBase::AfterPaste() {
    if (CDSObject* target = GetPasteTarget()) Host().Notify(kChangeLayout, target);
}

// Empty for the states that add a step per made object inside InsertPasted. States that overwrite
// or replace something existing override it, since the old content has to be recorded before it is
// lost.
void CCopyCutPasteStateBase::RecordUndoBeforePaste() {}

std::vector<int32_t> CCopyCutPasteStateBase::GetStateBlob() {
    return {};
}

bool CCopyCutPasteStateBase::ConfirmPaste() {
    return true;
}

bool CCopyCutPasteStateBase::AcceptsPaste(int32_t) {
    return true;
}

IDesignerHost& CCopyCutPasteStateBase::Host() const {
    return context_.GetHost();
}

// The design report is asked for on each call instead of being kept, because pasting a report
// replaces it. Throwing when there is none lets callers use the reference without a null test.
CDSReport& CCopyCutPasteStateBase::Report() const {
    IDSRoot* root = Host().GetDesignRoot();
    auto* report = root ? dynamic_cast<CDSReport*>(&root->GetRootObject()) : nullptr;
    if (!report) throw marvane::CvxException(u"The designer holds no design report.");
    return *report;
}

CVXReport& CCopyCutPasteStateBase::Scratch() const {
    return Host().GetScratchReport();
}

std::vector<CDSObject*> CCopyCutPasteStateBase::Selection() const {
    return Host().GetSelectedObjects();
}

CUndoManager& CCopyCutPasteStateBase::History() const {
    return Host().GetUndoManager();
}

void CCopyCutPasteStateBase::SelectObject(CDSObject& object, bool add) {
    object.Select(add);
}

// In this code the step is added once the object has its content and name, and from within
// InsertPasted, so it lands in the macro that Paste holds open.
void CCopyCutPasteStateBase::AddStep(CDSObject& object) {
    History().AddMemento(std::make_unique<CAddObjectMemento>(object));
}

// Common end of a section, detail grid or group paste. Only the controls below `made` are given
// free names here; a name clash of `made` itself is for the caller to settle beforehand.
void CCopyCutPasteStateBase::FinishSectionPaste(CDSObject& made, bool add) {
    EnsureUniqueNamesUnder(made);
    CDSReport& report = Report();
    // Nothing stands between the two calls because the section is already in place; the pair only
    // lets the report run its work for a changed section before the object is selected and
    // recorded.
    report.BeginSectionChange();
    report.EndSectionChange();
    SelectObject(made, add);
    AddStep(made);
}

std::u16string CCopyCutPasteStateBase::StateTextOf(CDSObject& object) {
    std::u16string text;
    object.SaveStateText(text, 1);
    return text;
}

// Keeps the object's name if no other object bears it, and otherwise gives a control a new name
// for its type. A control pasted beside its original finds the name taken and is renamed; pasted
// into a report without that name it keeps it.
void CCopyCutPasteStateBase::EnsureUniqueName(CDSObject& object) {
    const std::u16string kept = object.GetName();
    // The object gives up its own name during the test. Otherwise the report would find this very
    // object and call each name taken.
    object.SetName(clipstates_detail::kNamePlaceholder);
    CDSReport& report = Report();
    if (!kept.empty() && report.IsNameUnused(kept)) {
        object.SetName(kept);
    } else if (auto* control = dynamic_cast<CDSControl*>(&object)) {
        object.Rename(report.NewControlName(control->GetControlType()));
    } else {
        // No new name is made here for objects other than controls, so the old one is put back
        // even if it is taken or empty.
        object.SetName(kept);
    }
    // The controls inside a free grid came in with its reload and have had no name check of their
    // own yet.
    if (dynamic_cast<CDSFreeGrid*>(&object)) EnsureUniqueNamesUnder(object);
}

void CCopyCutPasteStateBase::EnsureUniqueNamesUnder(CDSObject& object) {
    // The controls are gathered first and renamed afterwards, so no name changes while
    // ForEachObject is still walking the report.
    clipstates_detail::ControlsUnder under{&object, {}};
    Report().ForEachObject(clipstates_detail::CollectControls, &under);
    for (CDSControl* c : under.found) EnsureUniqueName(*c);
}

namespace clipstates_detail {

// ---- Report -----------------------------------------------------------------------------------

class CStateCCPReport : public CCopyCutPasteStateBase {
public:
    using CCopyCutPasteStateBase::CCopyCutPasteStateBase;
    std::u16string EncodeSelection() override { return StateTextOf(Report()); }
    CDSObject* GetPasteTarget() override { return &Report(); }
    // A report paste replaces everything, so a single locked object anywhere in the report is
    // enough to refuse it.
    bool AcceptsPaste(int32_t) override { return !Report().HasLockedObject(); }
    bool ConfirmPaste() override { return Report().IsBlank() || Confirm(kTextReportHasData); }
    void RecordUndoBeforePaste() override {
        History().AddMemento(std::make_unique<CReportMemento>(Report()));
    }
    bool DecodeScratch(CVXReport& paste, const std::vector<int32_t>&,
                       std::u16string& error) override {
        decoded_.clear();
        // The paste's report is both the source of the text and the object filled from it, so
        // decoded_ ends up holding the address of the report that Paste owns.
        if (!DecodeNextEngineObject(paste, paste))
            return Refuse(error, u"its text holds no report.");
        decoded_.push_back(&paste);
        return true;
    }
    void InsertPasted() override {
        // The report passed here is a local of Paste and is destroyed when Paste returns, so the
        // host may not go on using it after that. The design root is fetched again on the next
        // line because the root object may be a new one.
        Host().ReplaceDesignReport(static_cast<CVXReport&>(*decoded_.front()));
        if (IDSRoot* root = Host().GetDesignRoot()) root->GetRootObject().Select(false);
    }
    void AfterPaste() override {}
};

// ---- Page header and footer --------------------------------------------------------------------

class CStateCCPPageSection : public CCopyCutPasteStateBase {
public:
    // One class serves both sections, with `footer` choosing which. A report has at most one of
    // each, so a paste replaces the present section instead of adding another.
    CStateCCPPageSection(CCopyCutPasteContext& context, bool footer)
        : CCopyCutPasteStateBase(context), footer_(footer) {}
    std::u16string EncodeSelection() override {
        // The copy takes the report's own header or footer rather than the selected object.
        CDSObject* section = Existing();
        if (!section) throw marvane::CvxException(u"The report has no such section to copy.");
        return StateTextOf(*section);
    }
    CDSObject* GetPasteTarget() override { return &Report(); }
    bool AcceptsPaste(int32_t) override {
        CDSObject* section = Existing();
        // Replacing means deleting the old section, so a locked one refuses the paste. Where there
        // is none yet, nothing stands in the way.
        return !section || section->IsUnlocked();
    }
    bool ConfirmPaste() override {
        return !Existing() || Confirm(footer_ ? kTextPageFooterDefined : kTextPageHeaderDefined);
    }
    void RecordUndoBeforePaste() override {
        // Deletes the old section instead of taking a snapshot. This makes room for the Create
        // call in InsertPasted and must come after ConfirmPaste, because from here on the report
        // has changed.
        if (CDSObject* section = Existing()) CDSObject::Delete(*section);
    }
    bool DecodeScratch(CVXReport& paste, const std::vector<int32_t>&,
                       std::u16string& error) override {
        decoded_.clear();
        CVXObject* section = footer_ ? static_cast<CVXObject*>(paste.EnsurePageFooter())
                                     : static_cast<CVXObject*>(paste.EnsurePageHeader());
        return DecodeOne(paste, section, decoded_, error, u"its text holds no page section.");
    }
    void InsertPasted() override {
        CDSReport& report = Report();
        CDSObject& made = footer_ ? static_cast<CDSObject&>(report.CreatePageFooter())
                                  : static_cast<CDSObject&>(report.CreatePageHeader());
        made.ReloadFromEngine(*decoded_.front(), 1);
        FinishSectionPaste(made, true);
    }

private:
    CDSObject* Existing() const {
        return footer_ ? static_cast<CDSObject*>(Report().GetPageFooter())
                       : static_cast<CDSObject*>(Report().GetPageHeader());
    }
    bool footer_;
};

// ---- Report header and footer -------------------------------------------------------------------

class CStateCCPReportSection : public CCopyCutPasteStateBase {
public:
    // Unlike the page sections, these are added: each paste makes one more section, so there is no
    // question to the user and nothing to delete beforehand.
    CStateCCPReportSection(CCopyCutPasteContext& context, bool footer)
        : CCopyCutPasteStateBase(context), footer_(footer) {}
    std::u16string EncodeSelection() override {
        std::vector<CDSObject*> selection = Selection();
        if (selection.empty()) throw marvane::CvxException(u"Nothing is selected.");
        return StateTextOf(*selection.front());
    }
    CDSObject* GetPasteTarget() override { return &Report(); }
    bool DecodeScratch(CVXReport& paste, const std::vector<int32_t>&,
                       std::u16string& error) override {
        decoded_.clear();
        CVXObject* section = footer_ ? static_cast<CVXObject*>(paste.GetReportFooters().Add())
                                     : static_cast<CVXObject*>(paste.GetReportHeaders().Add());
        return DecodeOne(paste, section, decoded_, error, u"its text holds no report section.");
    }
    void InsertPasted() override {
        CDSReport& report = Report();
        // Tested before the section is added and loaded, as afterwards the new section would be
        // the one found under this name.
        const bool free = NameIsFree(report, *decoded_.front());
        CDSObject& made = footer_ ? static_cast<CDSObject&>(report.AddReportFooter())
                                  : static_cast<CDSObject&>(report.AddReportHeader());
        made.ReloadFromEngine(*decoded_.front(), 1);
        // A free name is kept as it came in the text; only an empty or taken one is replaced. The
        // argument is 3 for a footer and 2 for a header.
        if (!free) made.Rename(report.NewSectionNameOfType(footer_ ? 3 : 2));
        FinishSectionPaste(made, true);
    }

private:
    bool footer_;
};

// ---- Controls ---------------------------------------------------------------------------------

class CStateCCPControl : public CCopyCutPasteStateBase {
public:
    using CCopyCutPasteStateBase::CCopyCutPasteStateBase;

    // `objects` and types_ grow in step, one entry for each control, because DecodeScratch later
    // pairs the types with the objects of the text by position. Selected objects that are not
    // controls are passed over and appear in neither.
    std::u16string EncodeSelection() override {
        types_.clear();
        std::vector<CVXObject*> objects;
        CVXReport& scratch = Scratch();
        for (CDSObject* o : Selection()) {
            auto* control = dynamic_cast<CDSControl*>(o);
            if (!control) continue;
            CVXControl* engine = AddScratchControl(scratch, control->GetControlType());
            if (!engine) throw marvane::CvxException(u"The scratch report made no control.");
            control->CopyToEngine(*engine, 1);
            objects.push_back(engine);
            types_.push_back(control->GetControlType());
        }
        return EncodeObjects(scratch, objects);
    }
    std::vector<int32_t> GetStateBlob() override { return types_; }

    // Finds the cell that takes the controls. A displayed float section wins over any selection;
    // otherwise the first selected object decides, and null makes ReadBlock turn the paste down.
    CDSObject* GetPasteTarget() override {
        IDesignerHost& host = Host();
        CDSReport& report = Report();
        if (host.ShowsFloatSection()) return FloatCell(report);
        std::vector<CDSObject*> selection = Selection();
        if (selection.empty()) return nullptr;
        CDSObject* first = selection.front();
        switch (first->GetObjectType()) {
            case kSelReport:
                return FloatCell(report);
            case kSelPageHeader:
            case kSelPageFooter:
            case kSelReportHeader:
            case kSelReportFooter:
            case kSelGroupHeader:
            case kSelGroupFooter:
                // A section is a clear target only when it consists of one cell. With two or more,
                // the user has to select something inside the wanted cell.
                if (auto* section = dynamic_cast<CDSWinSection*>(first))
                    return section->GetCellCount() == 1 ? section->GetCell(0) : nullptr;
                return nullptr;
            case kSelControl:
                // With a control selected, the paste goes beside it, into the cell that holds it.
                if (auto* control = dynamic_cast<CDSControl*>(first)) return &control->GetCell();
                return nullptr;
            case kSelColumnContentCell:
            case kSelColumnTitleCell:
            case kSelFreeGridCell:
                return dynamic_cast<CDSCellRoot*>(first);
            default:
                return nullptr;
        }
    }
    bool AcceptsPaste(int32_t) override {
        auto* cell = dynamic_cast<CDSCellRoot*>(GetPasteTarget());
        // A CDSCellBase is accepted even if it does not show controls at present, because
        // InsertPasted calls EnsureFreeCellForInsert before it adds anything.
        return cell && (cell->ShowsControls() || dynamic_cast<CDSCellBase*>(cell));
    }

    // The state leads and the text must follow it: each type in the state is matched with the next
    // object of the text. Text beyond the last named control is not read. On a refusal decoded_
    // may hold the controls read so far, but Paste stops before using them.
    bool DecodeScratch(CVXReport& paste, const std::vector<int32_t>& state,
                       std::u16string& error) override {
        decoded_.clear();
        types_ = state;
        if (state.empty()) return Refuse(error, u"it names no control.");
        CvxPropertyDecoderDocBase* decoder = paste.GetOwnDecoder();
        if (!decoder) return Refuse(error, u"its text cannot be read.");
        // The controls are read straight from the decoder here, not through
        // DecodeNextEngineObject, so the format version is set before the first read.
        decoder->SetFormatVersion(7);
        for (int32_t type : state) {
            if (!IsDesignControlType(type))
                return Refuse(error, u"it names an unknown control type " +
                                         marvane::IntToString(type) + u".");
            // A state of three types with a text of two controls fails here on the third round.
            if (!decoder->Next() || !decoder->IsItemBegin())
                return Refuse(error, u"its text holds fewer controls than its state names.");
            std::u16string typeName;
            bool listed = false;
            // The type is looked up ahead of the read, because the engine object has to be created
            // for its type before its properties can be read. A missing Type item gives -1, and
            // `listed` stays false.
            const int32_t textType =
                decoder->FindOwnItemAhead(u"Type", typeName)
                    ? LookupEnumValueText(kVXControlTypeNames, typeName, listed)
                    : -1;
            // State and text must agree. A state naming vxctFieldBox beside a text that says
            // vxctMemoBox is refused, since the object made for one type would otherwise read the
            // properties of another.
            if (!listed || textType != type)
                return Refuse(error, u"a control of its text is not of the type its state names.");
            CVXControl* engine = AddScratchControl(paste, type);
            if (!engine || !engine->ReadProperties(*decoder))
                return Refuse(error, u"a control of its text cannot be read.");
            decoded_.push_back(engine);
        }
        return true;
    }

    void InsertPasted() override {
        auto* cell = dynamic_cast<CDSCellRoot*>(GetPasteTarget());
        if (!cell) throw marvane::CvxException(u"There is no cell to paste the controls into.");
        const VXRect& cr = cell->GetRect();
        // The cell's rectangle moved to its own origin, since control positions are relative to
        // the cell: a cell from 500 to 2500 across gives 0 to 2000.
        const VXRect c{0, 0, cr.right - cr.left, cr.bottom - cr.top};
        int32_t dx = 0, dy = 0;
        bool refused = false;
        std::vector<CDSControl*> placed;
        for (CVXObject* object : decoded_) {
            auto& engine = static_cast<CVXControl&>(*object);
            const int32_t type = engine.GetControlType();
            // A type this cell does not take is skipped while the other controls are still pasted.
            // The user gets one message at the end, however many were skipped.
            if (!cell->CanAcceptControl(type)) {
                refused = true;
                continue;
            }
            // ShowsControls is asked after EnsureFreeCellForInsert, which may have changed the
            // cell. If the cell still takes no controls, the remaining ones would fare no better,
            // so the loop ends.
            if (!cell->EnsureFreeCellForInsert() || !cell->ShowsControls()) break;
            CDSControl& control = cell->AddControl(type, false);
            control.ReloadFromEngine(engine, 1);
            EnsureUniqueName(control);
            // The align column names travel with the copied control and are dropped when the
            // target is itself a cell of a column.
            if (cell->GetCellKind() == CDSCellRoot::kColumnContentCell ||
                cell->GetCellKind() == CDSCellRoot::kColumnTitleCell) {
                control.SetAlignColumnName(u"");
                control.SetAlignColumnExName(u"");
                control.AlignColumnSide = 3;
            }
            VXRect r = control.GetRect();
            // Only the first placed control looks for a clear position. The others are moved by
            // the same dx and dy, so the copied controls keep their arrangement.
            if (placed.empty()) {
                while (true) {
                    // Steps away as long as a control with an identical rectangle lies there. With
                    // such controls at (0, 0) and (2048, 2048), a control copied from (0, 0) moves
                    // twice and dx and dy become 4096. The control itself is passed along because
                    // it is already in the cell.
                    CDSControl* other = cell->FindControlAt({r.left, r.top}, &control);
                    if (!other || !SameRect(other->GetRect(), r)) break;
                    Move(r, kPasteOffset, kPasteOffset);
                    dx += kPasteOffset;
                    dy += kPasteOffset;
                    // Ends the walk once neither the top-left nor the bottom-right corner is
                    // inside the cell, and puts the control at the cell's origin. Right and bottom
                    // are exclusive, hence the -1.
                    if (!RectContains(c, r.left, r.top) &&
                        !RectContains(c, r.right - 1, r.bottom - 1)) {
                        Move(r, -r.left, -r.top);
                        break;
                    }
                }
            } else {
                Move(r, dx, dy);
            }
            control.SetBounds(r.left, r.top, r.right - r.left, r.bottom - r.top);
            AddStep(control);
            placed.push_back(&control);
        }
        if (!placed.empty()) {
            // The placed controls are enclosed in one rectangle and shifted as a whole. Bringing
            // each one into the cell separately would change the distances between them.
            VXRect u = placed.front()->GetRect();
            for (CDSControl* p : placed) {
                const VXRect r = p->GetRect();
                u = {std::min(u.left, r.left), std::min(u.top, r.top), std::max(u.right, r.right),
                     std::max(u.bottom, r.bottom)};
            }
            const int32_t sx = Shift(c.left, c.right, u.left, u.right);
            const int32_t sy = Shift(c.top, c.bottom, u.top, u.bottom);
            if (sx != 0 || sy != 0)
                for (CDSControl* p : placed) {
                    VXRect r = p->GetRect();
                    p->SetBounds(r.left + sx, r.top + sy, r.right - r.left, r.bottom - r.top);
                }
            // The first call replaces the old selection and the others add to it. This comes last
            // because it changes what GetPasteTarget answers.
            for (size_t i = 0; i < placed.size(); ++i) SelectObject(*placed[i], i > 0);
        }
        if (refused)
            marvane::ShowLangMessageBox(kTextSomeControlsRefused, marvane::kMbIconInformation);
    }

private:
    // The same single-cell rule as for the other sections: null unless the float section has
    // exactly one cell.
    static CDSObject* FloatCell(CDSReport& report) {
        CDSFloatSection& section = report.GetFloatSection();
        return section.GetCellCount() == 1 ? section.GetCell(0) : nullptr;
    }
    static bool SameRect(const VXRect& a, const VXRect& b) {
        return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
    }
    static void Move(VXRect& r, int32_t x, int32_t y) {
        r.left += x;
        r.right += x;
        r.top += y;
        r.bottom += y;
    }
    // The shift along one axis that brings [lo, hi) into the cell's [cellLo, cellHi): to the
    // start when it begins before; else back from the end, never past the start.
    static int32_t Shift(int32_t cellLo, int32_t cellHi, int32_t lo, int32_t hi) {
        // With a cell of [0, 1000), controls at [-200, 300) shift by 200 and those at [800, 1200)
        // by -200. Controls at [100, 1500) are too wide; max(-500, -100) gives -100, so they begin
        // at 0 and run over the end.
        if (lo < cellLo) return cellLo - lo;
        if (hi > cellHi) return std::max(cellHi - hi, cellLo - lo);
        return 0;
    }

    std::vector<int32_t> types_;
};

// ---- Parameters -------------------------------------------------------------------------------

class CStateCCPParameter : public CCopyCutPasteStateBase {
public:
    using CCopyCutPasteStateBase::CCopyCutPasteStateBase;

    std::u16string EncodeSelection() override {
        std::vector<CVXObject*> objects;
        CVXReport& scratch = Scratch();
        for (CDSObject* o : Selection()) {
            auto* parameter = dynamic_cast<CDSParameter*>(o);
            if (!parameter) continue;
            // Created with an empty name; CopyToEngine then fills in the parameter's properties.
            CVXParameter* engine = scratch.AddParameter(u"", 1);
            if (!engine) throw marvane::CvxException(u"The scratch report made no parameter.");
            parameter->CopyToEngine(*engine, 1);
            objects.push_back(engine);
        }
        return EncodeObjects(scratch, objects);
    }
    CDSObject* GetPasteTarget() override { return &Report().GetParameterRoot(); }
    bool DecodeScratch(CVXReport& paste, const std::vector<int32_t>&,
                       std::u16string& error) override {
        if (!DecodeAll(paste, decoded_, [&] { return paste.AddParameter(u"", 1); }))
            return Refuse(error, u"a parameter of its text cannot be read.");
        return true;
    }
    void InsertPasted() override {
        CDSReport& report = Report();
        bool first = true;
        for (CVXObject* object : decoded_) {
            const auto& engine = static_cast<const CVXParameter&>(*object);
            // Parameter names are checked by a test of their own, not by IsNameUnused. It runs
            // before AddNewParameter, so the new parameter cannot be taken for the bearer of the
            // name.
            const bool free = !engine.Name.empty() && report.IsParameterNameUnused(engine.Name);
            CDSParameter& made = report.AddNewParameter();
            made.ReloadFromEngine(*object, 1);
            if (!free) {
                // The reload has just given the parameter a name that is empty or already in use.
                // The placeholder puts that duplicate away before a new name is looked for.
                made.SetName(kNamePlaceholder);
                made.Rename(report.NewParameterName());
            }
            // The first parameter replaces the selection and later ones join it, so all the pasted
            // parameters end up selected.
            SelectObject(made, !first);
            first = false;
            AddStep(made);
        }
    }
};

// ---- The detail grid --------------------------------------------------------------------------

class CStateCCPDetailGrid : public CCopyCutPasteStateBase {
public:
    using CCopyCutPasteStateBase::CCopyCutPasteStateBase;
    std::u16string EncodeSelection() override {
        CDSObject* grid = Report().GetDetailGrid();
        if (!grid) throw marvane::CvxException(u"The report has no detail grid to copy.");
        return StateTextOf(*grid);
    }
    CDSObject* GetPasteTarget() override { return &Report(); }
    bool ConfirmPaste() override {
        return !Report().GetDetailGrid() || Confirm(kTextDetailGridDefined);
    }
    void RecordUndoBeforePaste() override {
        // As with the page sections, the present grid is deleted rather than recorded, which
        // leaves the report without a grid for CreateDetailGrid. Hence it runs only after the user
        // has agreed.
        if (CDSObject* grid = Report().GetDetailGrid()) CDSObject::Delete(*grid);
    }
    bool DecodeScratch(CVXReport& paste, const std::vector<int32_t>&,
                       std::u16string& error) override {
        decoded_.clear();
        // The grid has to exist in the paste's report before it can be read into. It stays owned
        // by that report, and decoded_ merely points to it.
        CVXDetailGrid& grid = EnsureScratchDetailGrid(paste);
        if (!DecodeNextEngineObject(paste, grid))
            return Refuse(error, u"its text holds no detail grid.");
        decoded_.push_back(&grid);
        return true;
    }
    void InsertPasted() override {
        CDSReport& report = Report();
        CDSObject& grid = report.CreateDetailGrid();
        grid.ReloadFromEngine(*decoded_.front(), 1);
        FinishSectionPaste(grid, true);
    }
};

// ---- Free-grid cells --------------------------------------------------------------------------

class CStateCCPFreeGridCell : public CCopyCutPasteStateBase {
public:
    using CCopyCutPasteStateBase::CCopyCutPasteStateBase;

    std::u16string EncodeSelection() override {
        std::vector<CDSFreeGridCell*> cells;
        for (CDSObject* o : Selection())
            if (auto* cell = dynamic_cast<CDSFreeGridCell*>(o)) cells.push_back(cell);
        if (cells.empty()) throw marvane::CvxException(u"No free-grid cell is selected.");
        const DSCellRange range = GetFreeGridCellRange(cells);
        const int32_t top = range.top, left = range.left, bottom = range.bottom,
                      right = range.right;
        CVXReport& scratch = Scratch();
        CVXFreeGrid& grid = AddScratchFreeGrid(scratch);
        // The scratch grid is just as large as the selected rectangle and counts from 1. Cells in
        // rows 3 to 4 and columns 2 to 4 make a grid of 2 by 3, and the cell at (4, 2) becomes (4
        // - 3 + 1, 2 - 2 + 1) = (2, 1).
        grid.RowCount = bottom - top + 1;
        grid.ColumnCount = right - left + 1;
        for (CDSFreeGridCell* c : cells) {
            CVXFreeGridCell* engine =
                grid.GetOrCreateCell(c->GetRowIndex() - top + 1, c->GetColumnIndex() - left + 1);
            if (!engine) throw marvane::CvxException(u"The scratch free grid made no cell.");
            c->CopyToEngine(*engine, 1);
        }
        return EncodeObjects(scratch, {&grid});
    }
    CDSObject* GetPasteTarget() override {
        std::vector<CDSObject*> selection = Selection();
        if (selection.empty() || selection.front()->GetObjectType() != kSelFreeGridCell)
            return nullptr;
        // The first cell in selection order becomes the top-left corner of the paste, even if
        // another selected cell lies further up or left.
        return selection.front();
    }
    bool DecodeScratch(CVXReport& paste, const std::vector<int32_t>&,
                       std::u16string& error) override {
        decoded_.clear();
        CVXFreeGrid& grid = AddScratchFreeGrid(paste);
        if (!DecodeNextEngineObject(paste, grid))
            return Refuse(error, u"its text holds no free grid.");
        // The counts come from the clipboard's text and later drive the loops over the cells, so
        // both ends are checked here.
        if (grid.RowCount < 1 || grid.ColumnCount < 1)
            return Refuse(error, u"its free grid holds no cell.");
        // The product is formed in 64 bits, because 70000 by 70000 would not fit an int32.
        if (static_cast<int64_t>(grid.RowCount) * grid.ColumnCount > kFreeGridMaxBlockCells)
            return Refuse(error, u"its free grid covers more cells than a paste takes.");
        decoded_.push_back(&grid);
        return true;
    }
    // The area the block covers from the target cell, cut at the grid's last row and column.
    void Area(CDSFreeGridCell& first, int32_t& rows, int32_t& columns) const {
        const auto& block = static_cast<const CVXFreeGrid&>(*decoded_.front());
        const CDSFreeGrid& grid = first.GetGrid();
        // In a grid of 10 rows with the target in row 9, a block of 4 rows is cut to min(4, 10 - 9
        // + 1) = 2. The grid itself is not enlarged.
        rows = std::min(block.RowCount, grid.RowCount - first.GetRowIndex() + 1);
        columns = std::min(block.ColumnCount, grid.ColumnCount - first.GetColumnIndex() + 1);
    }
    // Walks exactly the area InsertPasted will fill, so each cell that can change has its memento
    // first. Target and selection must therefore stay the same between the two calls.
    void RecordUndoBeforePaste() override {
        auto* first = dynamic_cast<CDSFreeGridCell*>(GetPasteTarget());
        if (!first) return;
        int32_t rows = 0, columns = 0;
        Area(*first, rows, columns);
        CDSFreeGrid& grid = first->GetGrid();
        const int32_t top = first->GetRowIndex(), left = first->GetColumnIndex();
        for (int32_t r = 0; r < rows; ++r)
            for (int32_t c = 0; c < columns; ++c) grid.CellAt(top + r, left + c).AddPropertyMemento(6, 1);
    }
    void InsertPasted() override {
        auto* first = dynamic_cast<CDSFreeGridCell*>(GetPasteTarget());
        if (!first) throw marvane::CvxException(u"There is no free-grid cell to paste into.");
        auto& block = static_cast<CVXFreeGrid&>(*decoded_.front());
        int32_t rows = 0, columns = 0;
        Area(*first, rows, columns);
        CDSFreeGrid& grid = first->GetGrid();
        const int32_t top = first->GetRowIndex(), left = first->GetColumnIndex();
        bool firstSelected = true;
        for (int32_t r = 0; r < rows; ++r)
            for (int32_t c = 0; c < columns; ++c) {
                CDSFreeGridCell& cell = grid.CellAt(top + r, left + c);
                // Locked cells keep their content without a message, and the rest of the area is
                // still pasted.
                if (!cell.IsUnlocked()) continue;
                // A cell the text left out is created here, so its place in the target is reset
                // from a fresh cell instead of keeping its old content.
                CVXFreeGridCell* source = block.GetOrCreateCell(r + 1, c + 1);
                if (!source) continue;
                // The old controls go first, so that the reload replaces the cell's content
                // instead of adding to it. Taking the last one each time needs no index
                // adjustment.
                while (cell.GetControlCount() > 0)
                    cell.DeleteControl(cell.GetControl(cell.GetControlCount() - 1));
                cell.ReloadFromEngine(*source, 1);
                cell.ArrangeControls(0, 0);
                EnsureUniqueNamesUnder(cell);
                SelectObject(cell, !firstSelected);
                firstSelected = false;
            }
        // Layout and notification are done once for the whole grid after all cells are filled,
        // which is why AfterPaste is empty in this class.
        grid.UpdateLayout();
        Host().Notify(kChangeLayout, &grid);
    }
    void AfterPaste() override {}
};

// ---- Detail-grid parts ------------------------------------------------------------------------

// The design detail grid; CvxException when the report has none.
CDSDetailGrid& DesignGrid(CDSReport& report) {
    // Never returns null: the undo and insert steps of columns and groups use the result directly,
    // and a missing grid becomes an exception.
    auto* grid = dynamic_cast<CDSDetailGrid*>(report.GetDetailGrid());
    if (!grid) throw marvane::CvxException(u"The report has no detail grid.");
    return *grid;
}

class CStateCCPColumn : public CCopyCutPasteStateBase {
public:
    using CCopyCutPasteStateBase::CCopyCutPasteStateBase;

    std::u16string EncodeSelection() override {
        std::vector<CVXObject*> objects;
        for (CDSObject* o : Selection()) {
            CDSColumn* column = dynamic_cast<CDSColumn*>(o);
            // A selected content or title cell stands for its whole column.
            if (!column)
                if (auto* cell = dynamic_cast<CDSColumnCell*>(o)) column = cell->GetColumn();
            if (!column) continue;
            auto* engine = static_cast<CVXColumn*>(column->CreateEngineObject());
            if (!engine) throw marvane::CvxException(u"The scratch report made no column.");
            column->CopyToEngine(*engine, 1);
            column->GetContentCell()->CopyToEngine(*engine->GetContentCell(), 1);
            column->GetTitleCell()->CopyToEngine(*engine->GetTitleCell(), 1);
            // Three objects per column, in the order column, content cell, title cell.
            // DecodeScratch reads them in the same order, so two columns give six objects; a
            // change here has to be made there too.
            objects.push_back(engine);
            objects.push_back(engine->GetContentCell());
            objects.push_back(engine->GetTitleCell());
        }
        return EncodeObjects(Scratch(), objects);
    }
    CDSObject* GetPasteTarget() override { return Report().GetDetailGrid(); }
    void RecordUndoBeforePaste() override {
        // One snapshot of the whole grid covers all inserted columns and the layout change, so
        // InsertPasted adds no step for the single columns.
        History().AddMemento(std::make_unique<CDetailGridMemento>(DesignGrid(Report())));
    }
    bool DecodeScratch(CVXReport& paste, const std::vector<int32_t>&,
                       std::u16string& error) override {
        decoded_.clear();
        CVXDetailGrid& grid = EnsureScratchDetailGrid(paste);
        while (!paste.IsDecoderAtEnd()) {
            CVXColumn* column = grid.AddColumn(u"", u"", u"", 1.0);
            if (column) column->Width = column->GetDefaultWidth();  // a text leaves it out
            if (!column || !DecodeNextEngineObject(paste, *column)) {
                // The same end rule as in DecodeAll, written out here because each round reads
                // three objects. A failed column read at the end of the text is fine once a column
                // has been decoded.
                if (!decoded_.empty() && paste.IsDecoderAtEnd()) break;
                return Refuse(error, u"a column of its text cannot be read.");
            }
            // A column without both of its cells is refused, even at the end of the text.
            if (!DecodeNextEngineObject(paste, *column->GetContentCell()) ||
                !DecodeNextEngineObject(paste, *column->GetTitleCell()))
                return Refuse(error, u"a column's cells of its text cannot be read.");
            // Only the column is kept; InsertPasted reaches the two cells through it.
            decoded_.push_back(column);
        }
        if (decoded_.empty()) return Refuse(error, u"its text holds no column.");
        return true;
    }
    void InsertPasted() override {
        CDSReport& report = Report();
        CDSDetailGrid& grid = DesignGrid(report);
        std::vector<CDSColumn*> pasted;
        for (CVXObject* object : decoded_) {
            auto& engine = static_cast<CVXColumn&>(*object);
            const std::u16string name = engine.GetName();
            // Tested before InsertColumn and the reload, for the same reason as in NameIsFree.
            const bool free = !name.empty() && report.IsNameUnused(name);
            CDSColumn& column = grid.InsertColumn(false);
            column.ReloadFromEngine(engine, 1);
            column.GetContentCell()->ReloadFromEngine(*engine.GetContentCell(), 1);
            column.GetTitleCell()->ReloadFromEngine(*engine.GetTitleCell(), 1);
            if (!free) {
                // The placeholder removes the empty or duplicate name that the reload brought, so
                // the search for a new column name does not run into it.
                column.SetName(kNamePlaceholder);
                column.Rename(grid.NewColumnName());
            }
            // The cells' controls were loaded with the cells and still bear the names of the
            // originals. They are checked after the column has its final name.
            EnsureUniqueNamesUnder(*column.GetTitleCell());
            EnsureUniqueNamesUnder(*column.GetContentCell());
            pasted.push_back(&column);
        }
        // One layout pass after all columns are in, before their content cells are selected.
        grid.UpdateColumnLayout();
        for (size_t i = pasted.size(); i > 0; --i) SelectObject(*pasted[i - 1]->GetContentCell(), true);
    }
};

class CStateCCPGroup : public CCopyCutPasteStateBase {
public:
    using CCopyCutPasteStateBase::CCopyCutPasteStateBase;

    std::u16string EncodeSelection() override {
        for (CDSObject* o : Selection()) {
            CDSGroup* group = dynamic_cast<CDSGroup*>(o);
            // A selected group header or footer stands for its group. The first group found is the
            // only one copied.
            if (!group)
                if (auto* section = dynamic_cast<CDSGroupSection*>(o)) group = &section->GetGroup();
            if (group) return StateTextOf(*group);
        }
        throw marvane::CvxException(u"No group is selected.");
    }
    // Null without a detail grid, which makes the paste unavailable instead of failing in
    // DesignGrid.
    CDSObject* GetPasteTarget() override { return Report().GetDetailGrid(); }
    bool DecodeScratch(CVXReport& paste, const std::vector<int32_t>&,
                       std::u16string& error) override {
        decoded_.clear();
        CVXGroup* group = EnsureScratchDetailGrid(paste).Groups.Add();
        return DecodeOne(paste, group, decoded_, error, u"its text holds no group.");
    }
    void InsertPasted() override {
        CDSReport& report = Report();
        const bool free = NameIsFree(report, *decoded_.front());
        CDSGroup& group = DesignGrid(report).AddGroup();
        group.ReloadFromEngine(*decoded_.front(), 1);
        // The group's own name is settled here, because FinishSectionPaste looks only at the
        // controls below it.
        if (!free) {
            group.SetName(kNamePlaceholder);
            group.Rename(report.NewGroupName());
        }
        FinishSectionPaste(group, false);
    }
};

// The cross table of the report's detail grid: pasted over the grid's own settings, the grid
// becoming a cross table when it is not one; the grid's snapshot before the paste undoes both.
class CStateCCPCrossTab : public CCopyCutPasteStateBase {
public:
    using CCopyCutPasteStateBase::CCopyCutPasteStateBase;
    std::u16string EncodeSelection() override {
        return FirstSelectedStateText<CDSCrossTab>(Selection(), u"cross table");
    }
    CDSObject* GetPasteTarget() override {
        auto* grid = dynamic_cast<CDSDetailGrid*>(Report().GetDetailGrid());
        if (!grid) return nullptr;
        // A plain grid is its own target, since it has no cross table in use yet; InsertPasted
        // turns it into one. The target's object thus differs before and after the first such
        // paste.
        return grid->IsCrossTab ? static_cast<CDSObject*>(&grid->GetCrossTab()) : grid;
    }
    void AfterPaste() override {
        // Notifies for the grid rather than the cross table that GetPasteTarget would name by now.
        if (CDSObject* grid = Report().GetDetailGrid()) Host().Notify(kChangeLayout, grid);
    }
    void RecordUndoBeforePaste() override {
        if (auto* grid = dynamic_cast<CDSDetailGrid*>(Report().GetDetailGrid()))
            History().AddMemento(std::make_unique<CDetailGridMemento>(*grid));
    }
    bool DecodeScratch(CVXReport& paste, const std::vector<int32_t>&,
                       std::u16string& error) override {
        decoded_.clear();
        CVXDetailGrid& grid = EnsureScratchDetailGrid(paste);
        // Switched on before GetCrossTab is asked for the object to read into; DecodeOne refuses
        // the block if that is still null.
        grid.SetIsCrossTab(true);
        return DecodeOne(paste, grid.GetCrossTab(), decoded_, error,
                         u"its text holds no cross table.");
    }
    void InsertPasted() override {
        auto* grid = dynamic_cast<CDSDetailGrid*>(Report().GetDetailGrid());
        if (!grid) throw marvane::CvxException(u"The report has no detail grid to paste into.");
        if (!grid->IsCrossTab) {
            // The grid becomes a cross table and its change is announced before the pasted
            // settings are loaded, so they go into a table already in use.
            grid->IsCrossTab = true;
            Host().Notify(kChangeLayout, grid);
        }
        grid->GetCrossTab().ReloadFromEngine(*decoded_.front(), 1);
    }
};

// The recordset a field or recordset paste goes into: of the detail grid, of a chart control
// (with `charts`), a recordset itself or a field's.
CDSRecordset* RecordsetTarget(const std::vector<CDSObject*>& selection, bool charts) {
    // More than one selected object gives no target, as the paste could mean any of them. Field
    // pastes pass false for `charts`, so a selected chart takes a whole recordset but not single
    // fields.
    if (selection.size() != 1) return nullptr;
    CDSObject* o = selection.front();
    if (auto* rs = dynamic_cast<CDSRecordset*>(o)) return rs;
    if (auto* field = dynamic_cast<CDSField*>(o)) return &field->GetRecordset();
    if (auto* grid = dynamic_cast<CDSDetailGrid*>(o)) return &grid->GetDesignRecordset();
    if (charts)
        if (auto* chart = dynamic_cast<CDSChart*>(o)) return &chart->GetRecordset();
    return nullptr;
}

class CStateCCPRecordset : public CCopyCutPasteStateBase {
public:
    using CCopyCutPasteStateBase::CCopyCutPasteStateBase;
    std::u16string EncodeSelection() override {
        return FirstSelectedStateText<CDSRecordset>(Selection(), u"recordset");
    }
    CDSObject* GetPasteTarget() override { return RecordsetTarget(Selection(), true); }
    bool ConfirmPaste() override {
        CDSRecordset* target = RecordsetTarget(Selection(), true);
        // An empty recordset has nothing to lose and is filled without a question. A missing
        // target counts as a refusal.
        return target && (target->GetFieldCount() == 0 || Confirm(kTextFieldsDefined));
    }
    void RecordUndoBeforePaste() override {
        CDSRecordset* target = RecordsetTarget(Selection(), true);
        auto* grid = dynamic_cast<CDSDetailGrid*>(Report().GetDetailGrid());
        // The grid's snapshot helps only if the target is the grid's own recordset, so the two are
        // compared by address.
        if (target && grid && target == &grid->GetDesignRecordset())
            History().AddMemento(std::make_unique<CDetailGridMemento>(*grid));
    }
    bool DecodeScratch(CVXReport& paste, const std::vector<int32_t>&,
                       std::u16string& error) override {
        decoded_.clear();
        CVXObject* rs = EnsureScratchDetailGrid(paste).GetRecordset();
        return DecodeOne(paste, rs, decoded_, error, u"its text holds no recordset.");
    }
    void InsertPasted() override {
        CDSRecordset* target = RecordsetTarget(Selection(), true);
        if (!target) throw marvane::CvxException(u"There is no recordset to paste into.");
        // The old fields are removed before the reload, so the result holds just the pasted ones.
        // Going from the end avoids adjusting the index.
        while (target->GetFieldCount() > 0)
            target->RemoveField(target->GetField(target->GetFieldCount() - 1));
        target->ReloadFromEngine(*decoded_.front(), 1);
    }
};

class CStateCCPField : public CCopyCutPasteStateBase {
public:
    using CCopyCutPasteStateBase::CCopyCutPasteStateBase;
    std::u16string EncodeSelection() override {
        std::vector<CVXObject*> objects;
        for (CDSObject* o : Selection()) {
            auto* field = dynamic_cast<CDSField*>(o);
            if (!field) continue;
            CVXObject* engine = field->CreateEngineObject();
            if (!engine) throw marvane::CvxException(u"The scratch report made no field.");
            field->CopyToEngine(*engine, 1);
            objects.push_back(engine);
        }
        return EncodeObjects(Scratch(), objects);
    }
    CDSObject* GetPasteTarget() override { return RecordsetTarget(Selection(), false); }
    bool DecodeScratch(CVXReport& paste, const std::vector<int32_t>&,
                       std::u16string& error) override {
        CVXRecordset* rs = EnsureScratchDetailGrid(paste).GetRecordset();
        // DecodeAll clears decoded_ itself, so this method does not. If `rs` is null the old
        // entries remain, but the false result keeps Paste from using them.
        if (!rs || !DecodeAll(paste, decoded_, [&] { return rs->AddField(u"", 1); }))
            return Refuse(error, u"a field of its text cannot be read.");
        return true;
    }
    void InsertPasted() override {
        // Looked up once before the loop, since selecting the new fields changes the selection
        // this lookup starts from.
        CDSRecordset* target = RecordsetTarget(Selection(), false);
        if (!target) throw marvane::CvxException(u"There is no recordset to paste into.");
        for (CVXObject* engine : decoded_) {
            const std::u16string name = engine->GetName();
            // A field name only has to be free within the target recordset, so the same name
            // elsewhere in the report does not matter.
            const bool free = !name.empty() && target->IsFieldNameUnused(name);
            CDSField& field = target->AddNewField();
            field.ReloadFromEngine(*engine, 1);
            if (!free) {
                field.SetName(kNamePlaceholder);
                field.Rename(target->NewFieldName());
            }
            // Each field replaces the one before in the selection, so after several only the last
            // is selected. It still leads AfterPaste to the same recordset.
            SelectObject(field, false);
            AddStep(field);
        }
    }
};

// ---- Free-grid columns and rows ---------------------------------------------------------------


// Columns (`rows_` false) or rows of a free grid: copied with their uncovered cells into one
// scratch grid, pasted after the selected one (or at the end) with the target grid's snapshot as
// the step before.
class CStateCCPFreeGridLine : public CCopyCutPasteStateBase {
public:
    // Columns and rows share all steps. `rows` chooses which count, index and move call is meant,
    // and "line" stands for either.
    CStateCCPFreeGridLine(CCopyCutPasteContext& context, bool rows)
        : CCopyCutPasteStateBase(context), rows_(rows) {}

    std::u16string EncodeSelection() override {
        std::vector<int32_t> lines;
        CDSFreeGrid* grid = nullptr;
        for (CDSObject* o : Selection()) {
            CDSFreeGrid* of = nullptr;
            int32_t index = 0;
            if (!rows_)
                if (auto* c = dynamic_cast<CDSFreeGridColumn*>(o)) of = &c->GetGrid(), index = c->GetIndex();
            if (rows_)
                if (auto* r = dynamic_cast<CDSFreeGridRow*>(o)) of = &r->GetGrid(), index = r->GetIndex();
            // The first matching line fixes the grid; lines of another grid and objects of another
            // kind are left out.
            if (!of || (grid && of != grid)) continue;
            grid = of;
            lines.push_back(index);
        }
        if (!grid) throw marvane::CvxException(u"No free-grid column or row is selected.");
        CVXFreeGrid& scratch = AddScratchFreeGrid(Scratch());
        const int32_t n = static_cast<int32_t>(lines.size());
        // The scratch grid keeps the full length of the lines but only as many lines as were
        // selected. Columns 2 and 5 of a grid with 10 rows give 2 columns by 10 rows.
        scratch.ColumnCount = rows_ ? grid->ColumnCount : n;
        scratch.RowCount = rows_ ? n : grid->RowCount;
        for (int32_t i = 0; i < n; ++i) {
            if (rows_) {
                // A line for which FindRow finds nothing is left out of the scratch grid, and
                // InsertPasted likewise leaves such a line with the settings it was created with.
                if (CDSFreeGridRow* row = grid->FindRow(lines[static_cast<size_t>(i)]))
                    row->CopyToEngine(*scratch.GetOrCreateRow(i + 1), 1);
            } else if (CDSFreeGridColumn* column = grid->FindColumn(lines[static_cast<size_t>(i)])) {
                column->CopyToEngine(*scratch.GetOrCreateColumn(i + 1), 1);
            }
        }
        // The stored cells of those lines that no merged area covers.
        for (const auto& [key, cell] : grid->GetCells()) {
            const int32_t line = rows_ ? cell->GetRowIndex() : cell->GetColumnIndex();
            auto at = std::find(lines.begin(), lines.end(), line);
            if (at == lines.end()) continue;
            if (grid->CoveringCellAt(cell->GetRowIndex(), cell->GetColumnIndex())) continue;
            // The new number is the line's place in the selection, counted from 1, not its place
            // in the grid. If column 5 was selected before column 2, its cells go to column 1.
            const int32_t i = static_cast<int32_t>(at - lines.begin()) + 1;
            CVXFreeGridCell* engine = rows_ ? scratch.GetOrCreateCell(i, cell->GetColumnIndex())
                                            : scratch.GetOrCreateCell(cell->GetRowIndex(), i);
            if (engine) cell->CopyToEngine(*engine, 1);
        }
        return EncodeObjects(Scratch(), {&scratch});
    }
    // The grid and the index the pasted lines follow.
    CDSFreeGrid* Target(int32_t& after) const {
        std::vector<CDSObject*> selection = Selection();
        // One selected object has to say where the lines go; with several there is no target.
        if (selection.size() != 1) return nullptr;
        CDSObject* o = selection.front();
        if (auto* grid = dynamic_cast<CDSFreeGrid*>(o)) {
            // With the whole grid selected the lines follow the last one, so they are appended.
            after = rows_ ? grid->RowCount : grid->ColumnCount;
            return grid;
        }
        // Copied columns are placed only after a column and copied rows only after a row. A
        // selected cell serves both, through its own column or row number.
        if (auto* c = dynamic_cast<CDSFreeGridColumn*>(o); c && !rows_) {
            after = c->GetIndex();
            return &c->GetGrid();
        }
        if (auto* r = dynamic_cast<CDSFreeGridRow*>(o); r && rows_) {
            after = r->GetIndex();
            return &r->GetGrid();
        }
        if (auto* cell = dynamic_cast<CDSFreeGridCell*>(o)) {
            after = rows_ ? cell->GetRowIndex() : cell->GetColumnIndex();
            return &cell->GetGrid();
        }
        return nullptr;
    }
    CDSObject* GetPasteTarget() override {
        int32_t after = 0;
        return Target(after);
    }
    void RecordUndoBeforePaste() override {
        int32_t after = 0;
        if (CDSFreeGrid* grid = Target(after))
            History().AddMemento(std::make_unique<CFreeGridMemento>(*grid));
    }
    bool DecodeScratch(CVXReport& paste, const std::vector<int32_t>&,
                       std::u16string& error) override {
        decoded_.clear();
        CVXFreeGrid& grid = AddScratchFreeGrid(paste);
        if (!DecodeNextEngineObject(paste, grid))
            return Refuse(error, u"its text holds no free grid.");
        const int32_t n = rows_ ? grid.RowCount : grid.ColumnCount;
        // Only the number of lines is limited here. The grid's other count may differ from the
        // target's, and InsertPasted drops the cells that lie beyond it.
        if (n < 1 || n > (rows_ ? kFreeGridMaxRows : kFreeGridMaxColumns))
            return Refuse(error, u"its free grid has a count the grid cannot take.");
        decoded_.push_back(&grid);
        return true;
    }
    void InsertPasted() override {
        int32_t after = 0;
        CDSFreeGrid* grid = Target(after);
        if (!grid) throw marvane::CvxException(u"There is no free grid to paste into.");
        auto& block = static_cast<CVXFreeGrid&>(*decoded_.front());
        const int32_t n = rows_ ? block.RowCount : block.ColumnCount;
        // A reference, so raising `count` below enlarges the grid itself.
        int32_t& count = rows_ ? grid->RowCount : grid->ColumnCount;
        const int32_t limit = rows_ ? kFreeGridMaxRows : kFreeGridMaxColumns;
        // Written as a subtraction so that large counts cannot overflow, and tested before the
        // grid changes. With 990 columns and 20 to paste, 990 > 1000 - 20 ends the paste.
        if (count > limit - n)
            throw marvane::CvxException(u"The free grid cannot take that many more lines.");
        // The lines are appended at the end, filled there and only then moved to their place.
        // Until the moves, the existing lines keep their numbers.
        const int32_t first = count + 1;
        count += n;
        const int32_t otherCount = rows_ ? grid->ColumnCount : grid->RowCount;
        for (int32_t i = 1; i <= n; ++i) {
            const int32_t index = first + i - 1;
            if (rows_) {
                if (CVXFreeGridRow* row = block.FindRow(i)) grid->RowAt(index).ReloadFromEngine(*row, 1);
            } else if (CVXFreeGridColumn* column = block.FindColumn(i)) {
                grid->ColumnAt(index).ReloadFromEngine(*column, 1);
            }
        }
        for (const auto& [place, cell] : block.GetCells()) {
            const int32_t line = rows_ ? place.first : place.second;
            const int32_t other = rows_ ? place.second : place.first;
            // A block copied from a longer grid may hold cells past this grid's other dimension.
            // They are skipped, as are cells with a line number outside 1 to n.
            if (line < 1 || line > n || other < 1 || other > otherCount) continue;
            CDSFreeGridCell& target = rows_ ? grid->CellAt(first + line - 1, other)
                                            : grid->CellAt(other, first + line - 1);
            target.ReloadFromEngine(*cell, 1);
        }
        // Each move pushes the lines in between one place on but leaves the pasted lines still
        // waiting where they are. With 5 rows, after = 2 and n = 2, row 6 goes to 3, old rows 3 to
        // 5 become 4 to 6, and row 7 then goes to 4. When appending, source and destination are
        // the same.
        for (int32_t i = 0; i < n; ++i) {
            const int32_t to = after + 1 + i;
            if (rows_)
                grid->MoveRow(first + i, to);
            else
                grid->MoveColumn(first + i, to);
        }
        grid->UpdateLayout();
        for (const auto& [key, cell] : grid->GetCells()) {
            const int32_t line = rows_ ? cell->GetRowIndex() : cell->GetColumnIndex();
            // Checked after the moves, when the pasted lines hold the numbers after + 1 to after +
            // n. Cells outside this range were there before and keep their names.
            if (line > after && line <= after + n) EnsureUniqueNamesUnder(*cell);
        }
        for (int32_t i = 0; i < n; ++i) {
            CDSObject& line = rows_ ? static_cast<CDSObject&>(grid->RowAt(after + 1 + i))
                                    : static_cast<CDSObject&>(grid->ColumnAt(after + 1 + i));
            SelectObject(line, i > 0);
        }
        grid->Invalidate();
    }

private:
    bool rows_;
};

// ---- Chart parts ------------------------------------------------------------------------------

class CStateCCPChartAxis : public CCopyCutPasteStateBase {
public:
    using CCopyCutPasteStateBase::CCopyCutPasteStateBase;
    std::u16string EncodeSelection() override {
        return FirstSelectedStateText<CDSChartAxis>(Selection(), u"chart axis");
    }
    CDSObject* GetPasteTarget() override {
        std::vector<CDSObject*> selection = Selection();
        return selection.size() == 1 ? dynamic_cast<CDSChartAxis*>(selection.front()) : nullptr;
    }
    void RecordUndoBeforePaste() override {
        // The paste overwrites an existing axis instead of making one, so its properties are
        // recorded before the reload.
        if (CDSObject* axis = GetPasteTarget()) axis->AddPropertyMemento(6, 0);
    }
    bool DecodeScratch(CVXReport& paste, const std::vector<int32_t>&,
                       std::u16string& error) override {
        decoded_.clear();
        // An axis exists only as part of a chart, so a chart control is made in the paste's report
        // to own it. Its X axis serves as the object to read into, whichever axis was copied.
        CVXControl* control = AddScratchControl(paste, vxctChart);
        CVXChart* chart = control ? control->AsChart() : nullptr;
        CVXObject* axis = chart ? chart->GetXAxis() : nullptr;
        return DecodeOne(paste, axis, decoded_, error, u"its text holds no chart axis.");
    }
    void InsertPasted() override {
        CDSObject* axis = GetPasteTarget();
        if (!axis) throw marvane::CvxException(u"There is no chart axis to paste into.");
        axis->ReloadFromEngine(*decoded_.front(), 1);
        // The axis is drawn as part of its chart, so the chart is the object to invalidate.
        if (CDSObject* chart = axis->GetParentObject()) chart->Invalidate();
    }
};

class CStateCCPChartSeries : public CCopyCutPasteStateBase {
public:
    using CCopyCutPasteStateBase::CCopyCutPasteStateBase;
    // Every selected series travels, in one scratch chart.
    std::u16string EncodeSelection() override {
        // A single scratch chart owns all the copied series. It is only their holder: the text
        // contains the series and nothing of the chart.
        CVXControl* control = AddScratchControl(Scratch(), vxctChart);
        CVXChart* chart = control ? control->AsChart() : nullptr;
        if (!chart) throw marvane::CvxException(u"The scratch report made no chart.");
        std::vector<CVXObject*> objects;
        for (CDSObject* o : Selection()) {
            auto* series = dynamic_cast<CDSChartSeries*>(o);
            if (!series) continue;
            CVXObject* engine = chart->Series.Add();
            if (!engine) throw marvane::CvxException(u"The scratch chart made no series.");
            series->CopyToEngine(*engine, 1);
            objects.push_back(engine);
        }
        return EncodeObjects(Scratch(), objects);
    }
    CDSObject* GetPasteTarget() override {
        std::vector<CDSObject*> selection = Selection();
        if (selection.size() != 1) return nullptr;
        if (auto* chart = dynamic_cast<CDSChart*>(selection.front())) return chart;
        // A selected series leads to its chart, where the pasted ones are added. This also lets
        // AfterPaste find the chart again, since the last new series is then the only selected
        // object.
        if (auto* series = dynamic_cast<CDSChartSeries*>(selection.front()))
            return &series->GetChart();
        return nullptr;
    }
    bool DecodeScratch(CVXReport& paste, const std::vector<int32_t>&,
                       std::u16string& error) override {
        CVXControl* control = AddScratchControl(paste, vxctChart);
        CVXChart* chart = control ? control->AsChart() : nullptr;
        if (!chart || !DecodeAll(paste, decoded_, [&] { return chart->Series.Add(); }))
            return Refuse(error, u"a series of its text cannot be read.");
        return true;
    }
    void InsertPasted() override {
        auto* chart = dynamic_cast<CDSChart*>(GetPasteTarget());
        if (!chart) throw marvane::CvxException(u"There is no chart to paste into.");
        for (CVXObject* engine : decoded_) {
            CDSChartSeries& series = chart->AddSeries();
            // Series are added without a name check; each gets a step of its own within the
            // paste's macro.
            series.ReloadFromEngine(*engine, 1);
            SelectObject(series, false);
            AddStep(series);
        }
    }
};

}  // namespace clipstates_detail

// ---- The table of states ----------------------------------------------------------------------

namespace clipstates_detail {

// Each value is a position in the vector that MakeCopyPasteStates builds, so both lists must keep
// the same order. kStateFreeGridRow, for example, is 16 and belongs to the seventeenth state
// added. An entry put in the middle of only one list would send later kinds to the wrong state.
enum StateIndex : int32_t {
    kStateReport,
    kStatePageHeader,
    kStatePageFooter,
    kStateReportHeader,
    kStateReportFooter,
    kStateControl,
    kStateDetailGrid,
    kStateParameter,
    kStateFreeGridCell,
    kStateColumn,
    kStateGroup,
    kStateRecordset,
    kStateField,
    kStateChartAxis,
    kStateChartSeries,
    kStateFreeGridColumn,
    kStateFreeGridRow,
    kStateCrossTab,
};

}  // namespace clipstates_detail

// Builds the states in StateIndex order. The context calls this while it is still being
// constructed and its own list of states is not filled yet, so a state's constructor may not ask
// the context for another state. The context must outlive the states, which reach the host through
// it.
std::vector<std::unique_ptr<CCopyCutPasteStateBase>> MakeCopyPasteStates(
    CCopyCutPasteContext& context) {
    std::vector<std::unique_ptr<CCopyCutPasteStateBase>> states;
    states.push_back(std::make_unique<clipstates_detail::CStateCCPReport>(context));
    states.push_back(std::make_unique<clipstates_detail::CStateCCPPageSection>(context, false));
    states.push_back(std::make_unique<clipstates_detail::CStateCCPPageSection>(context, true));
    states.push_back(std::make_unique<clipstates_detail::CStateCCPReportSection>(context, false));
    states.push_back(std::make_unique<clipstates_detail::CStateCCPReportSection>(context, true));
    states.push_back(std::make_unique<clipstates_detail::CStateCCPControl>(context));
    states.push_back(std::make_unique<clipstates_detail::CStateCCPDetailGrid>(context));
    states.push_back(std::make_unique<clipstates_detail::CStateCCPParameter>(context));
    states.push_back(std::make_unique<clipstates_detail::CStateCCPFreeGridCell>(context));
    states.push_back(std::make_unique<clipstates_detail::CStateCCPColumn>(context));
    states.push_back(std::make_unique<clipstates_detail::CStateCCPGroup>(context));
    states.push_back(std::make_unique<clipstates_detail::CStateCCPRecordset>(context));
    states.push_back(std::make_unique<clipstates_detail::CStateCCPField>(context));
    states.push_back(std::make_unique<clipstates_detail::CStateCCPChartAxis>(context));
    states.push_back(std::make_unique<clipstates_detail::CStateCCPChartSeries>(context));
    // One class fills two places: false handles columns and true rows, in the order of the two
    // enum values.
    states.push_back(std::make_unique<clipstates_detail::CStateCCPFreeGridLine>(context, false));
    states.push_back(std::make_unique<clipstates_detail::CStateCCPFreeGridLine>(context, true));
    states.push_back(std::make_unique<clipstates_detail::CStateCCPCrossTab>(context));
    return states;
}

// Several kinds can share a state: a column and its content and title cells all go to
// kStateColumn, and kind 12 gives index 6, the detail grid. A kind missing here, including the 0
// of an empty selection, gives -1 and can be neither copied nor pasted. A new kind needs an entry
// here besides its state.
int32_t CopyPasteStateIndex(int32_t kind) {
    using namespace clipstates_detail;
    static constexpr struct {
        int32_t kind;
        int32_t state;
    } kStates[] = {
        {kSelReport, kStateReport},
        {kSelPageHeader, kStatePageHeader},
        {kSelPageFooter, kStatePageFooter},
        {kSelReportHeader, kStateReportHeader},
        {kSelReportFooter, kStateReportFooter},
        {kSelControl, kStateControl},
        {kSelDetailGrid, kStateDetailGrid},
        {kSelColumnContent, kStateDetailGrid},
        {kSelColumnTitle, kStateDetailGrid},
        {kSelColumn, kStateColumn},
        {kSelColumnContentCell, kStateColumn},
        {kSelColumnTitleCell, kStateColumn},
        {kSelGroup, kStateGroup},
        {kSelGroupHeader, kStateGroup},
        {kSelGroupFooter, kStateGroup},
        {kSelRecordset, kStateRecordset},
        {kSelField, kStateField},
        {kSelParameter, kStateParameter},
        {kSelCrossTab, kStateCrossTab},
        {kSelChartAxis, kStateChartAxis},
        {kSelChartSeries, kStateChartSeries},
        {kSelFreeGridColumn, kStateFreeGridColumn},
        {kSelFreeGridRow, kStateFreeGridRow},
        {kSelFreeGridCell, kStateFreeGridCell},
    };
    for (const auto& entry : kStates)
        if (entry.kind == kind) return entry.state;
    return -1;
}

// Smallest and largest row and column of the cells: (3, 4) and (5, 2) give top 3, left 2, bottom
// 5, right 4. Without cells the start values remain, with top at the int32 maximum and bottom at
// 0, so callers test for an empty list first.
DSCellRange GetFreeGridCellRange(const std::vector<CDSFreeGridCell*>& cells) {
    DSCellRange range{std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::max(), 0,
                      0};
    for (const CDSFreeGridCell* c : cells) {
        range.top = std::min(range.top, c->GetRowIndex());
        range.left = std::min(range.left, c->GetColumnIndex());
        range.bottom = std::max(range.bottom, c->GetRowIndex());
        range.right = std::max(range.right, c->GetColumnIndex());
    }
    return range;
}

// The list of control types a paste accepts. DecodeScratch asks it for each type in the
// clipboard's state before it makes an engine control, so a new control type cannot be pasted
// until it is listed here.
bool IsDesignControlType(int32_t controlType) {
    switch (controlType) {
        case vxctStaticBox:
        case vxctShapeBox:
        case vxctSystemVarBox:
        case vxctFieldBox:
        case vxctSummaryBox:
        case vxctPictureBox:
        case vxctMemoBox:
        case vxctSubReport:
        case vxctLine:
        case vxctChart:
        case vxctBarcode:
        case vxctFreeGrid:
        case vxctCharGridBox:
            return true;
        default:
            return false;
    }
}

}  // namespace vexil
