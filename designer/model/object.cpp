/*
 * Carries the state and behaviour that design objects share, with defaults for what an object kind
 * may leave out. An object reaches the designer through its root: the root gives the host, the
 * host gives the undo history and the scratch report, and without a root or host most operations
 * quietly do nothing. State goes out and in through an engine object: it is filled from the design
 * object and encoded into a text, or decoded from a text and copied back. Deletion records its
 * undo step before the object leaves the selection and its parent. Free functions beside the class
 * walk object paths, copy pens and borders, find new numbered names and delete several objects at
 * once.
 */
#include "designer/model/object.h"

#include <algorithm>
#include <limits>

#include "core/exceptions.h"
#include "core/fonts.h"
#include "core/report.h"
#include "core/strings.h"
#include "designer/model/properties.h"
#include "designer/model/undo.h"
#include "engine/model/report/object.h"
#include "engine/model/report/report.h"
#include "engine/model/template/decoder.h"
#include "engine/model/template/encoder.h"
#include "engine/model/values/enums.h"
#include "engine/model/values/values.h"
#include "engine/model/values/valuetexts.h"

namespace vexil {

namespace object_detail {

// The delete command's message for an object without a delete target.
constexpr int kTextCannotDeleteDirectly = 26053;

// Whether the engine object's reader steps over its own opening (the report, the controls and
// the cross table); the others expect the decoder to stand on it.
bool DecodesItsOwnOpening(const CVXObject& engine) {
    // Both ends of the control range are excluded, so a code equal to either base does not count
    // as a control.
    uint32_t code = engine.GetTypeCode();
    return code == kObjectReport || code == kObjectCrossTab ||
           (code > kObjectControlBase && code < kObjectSectionBase);
}

// Whether the engine object's writer leaves its opening to the caller (the cross table, which
// its grid opens) while it closes the object itself.
bool EncodesWithoutItsOpening(const CVXObject& engine) {
    return engine.GetTypeCode() == kObjectCrossTab;
}

// The elements a grid keys by position open with their key ("index", or "row" and "col"), which
// the grid's reader takes before the element's own: a state text of one is read the same way.
bool ReadElementKey(const CVXObject& engine, CvxPropertyDecoderDocBase& decoder) {
    // The key is read only to move the decoder past it: row and column are dropped, and the object
    // keeps the place it has. A free-grid row is a section to the engine, so its code is the
    // section base plus the section kind. Objects without a key return true with the decoder
    // untouched.
    const uint32_t code = engine.GetTypeCode();
    int32_t row = 0, column = 0;
    if (code == kObjectFreeGridCell) return decoder.ReadCellItem(row, column);
    if (code == kObjectFreeGridColumn ||
        code == uint32_t{kObjectSectionBase} + uint32_t{vxstFreeGridRow})
        return decoder.ReadIndexItem(row);
    return true;
}

// For work that cannot go on without a host, as the scratch report comes from there; elsewhere a
// null host just skips the step.
IDesignerHost& RequireHost(const CDSObject& object) {
    IDesignerHost* host = object.GetHost();
    if (!host)
        throw marvane::CvxException(
            u"The design object is not in a designer: its state cannot be written or read.");
    return *host;
}

// The default CreateEngineObject returns null, so saving or loading an object kind that supplies
// none ends in this exception.
CVXObject& RequireEngineObject(CDSObject& object) {
    CVXObject* engine = object.CreateEngineObject();
    if (!engine)
        throw marvane::CvxException(u"The design object '" + object.GetNameOrTypeName() +
                                    u"' has no engine counterpart to carry its state.");
    return *engine;
}

}  // namespace object_detail

void CopyPenFromEngine(const CVXPen& from, DSPen& to) {
    to.width = from.Width;
    to.color = from.Color;
    to.style = from.Style;
}

void CopyPenToEngine(const DSPen& from, CVXPen& to) {
    to.Width = from.width;
    to.Color = from.color;
    to.Style = from.style;
}

// An empty path gives the root itself. The first step that finds no child ends the walk with null,
// so a partly matching path never yields an ancestor.
CDSObject* FindObjectByPathSteps(CDSObject& root, const ObjectPath& path) {
    CDSObject* object = &root;
    for (const PathStep& step : path) {
        object = object->FindChildByPathStep(step);
        if (!object) return nullptr;
    }
    return object;
}

CDSObject::CDSObject(CDSObject* parent, IDSRoot* root, int32_t imageIndex)
    : imageIndex_(imageIndex), parent_(parent), root_(root) {}

// The derived parts are already destroyed here, so a virtual call the host makes on this object
// during the removal reaches only the CDSObject defaults.
CDSObject::~CDSObject() {
    // The root's own parts are gone by now; a root leaves the selection in its own destructor.
    if (parent_)
        if (IDesignerHost* host = GetHost()) host->RemoveFromSelection(*this);
}

int32_t CDSObject::GetObjectType() const {
    return -1;
}

std::u16string CDSObject::GetTypeName() const {
    return {};
}

std::u16string CDSObject::GetTypeDisplayName() const {
    return {};
}

DSClassId CDSObject::GetClassId() const {
    return dsclass::kObject;
}

void CDSObject::Relayout() {}
void CDSObject::Invalidate() {}
void CDSObject::RealignControls() {}
void CDSObject::CollectBindingRecords(std::vector<BindingRecord>&) {}
void CDSObject::MoveToPosition(int32_t) {}

// Null stands for "no engine counterpart"; SaveStateText and LoadStateText turn it into an
// exception.
CVXObject* CDSObject::CreateEngineObject() {
    return nullptr;
}

int32_t CDSObject::GetDragKind() const {
    return 0;
}

void CDSObject::AddChildrenToExplorerTree(DSTreeItem) {}
void CDSObject::AddChildrenToInspectorList() {}
void CDSObject::AppendObjectPath(ObjectPath&) const {}

const std::u16string& CDSObject::GetName() const {
    return name_;
}

// The notice goes out even when the name is unchanged, which RefreshName relies on. Unlike
// SetName, this does not call OnRenamed.
void CDSObject::Rename(const std::u16string& newName) {
    if (newName != name_) name_ = newName;
    NotifyHost(kChangeName, this);
}

int32_t CDSObject::GetImageIndex() const {
    return imageIndex_;
}

// The brackets go on before the wrapping, since they belong to the name inside the expression and
// not to the whole text.
std::u16string CDSObject::GetNameReference() const {
    std::u16string text = GetName();
    marvane::BracketIfNotName(text);
    return WrapAsEmbeddedExpression(text);
}

std::u16string CDSObject::GetDisplayName() const {
    const std::u16string& name = GetName();
    return name.empty() ? GetTypeText() : name;
}

std::u16string CDSObject::GetNameOrTypeName() const {
    const std::u16string& name = GetName();
    return name.empty() ? GetTypeName() : name;
}

// Adds one level only: "Text1" in a parent shown as "Header" gives "Header.Text1", whatever the
// parent itself lies in. Directly under the root object the prefix is left out.
std::u16string CDSObject::GetFullDisplayName() const {
    CDSObject* parent = GetParentObject();
    if (parent && root_ && parent != &root_->GetRootObject())
        return parent->GetDisplayName() + u"." + GetDisplayName();
    return GetDisplayName();
}

// An override may name another object to delete in this one's place, or return null, which makes
// Delete show a message and change nothing.
CDSObject* CDSObject::GetDeleteTarget() {
    return this;
}

CDSObject* CDSObject::GetExplorerObject() {
    return this;
}

CDSObject* CDSObject::GetParentObject() const {
    return parent_;
}

// Without a root there is nothing to clash with, so any name passes.
bool CDSObject::IsNameUnique(const std::u16string& name) const {
    return !root_ || !root_->IsNameInUse(name);
}

// Answers one lock question for an object and its ancestors. An object with its own lock is judged
// by that alone. An inheriting one first puts the same question to its parent, and a yes is final:
// under a parent whose own level is 4, IsDataLocked is true for the child as 4 > 3. On a no, the
// test runs on kDSLockInherited itself, not on the parent's level. At the top there is nobody to
// ask, so inherited counts as no lock.
bool CDSObject::AskLock(bool (CDSObject::*question)() const, bool (*own)(int32_t)) const {
    if (!parent_) return own(Lock == kDSLockInherited ? kDSLockNone : Lock);
    if (Lock == kDSLockInherited && (parent_->*question)()) return true;
    return own(Lock);
}

bool CDSObject::IsUnlocked() const {
    return AskLock(&CDSObject::IsUnlocked, [](int32_t lock) { return lock == kDSLockNone; });
}

// This and the next two questions rest on the numeric order of the levels, each including the ones
// before: level 4 locks the object and its data but not the data actions, level 5 locks all three.
// Renumbering the lock constants would change these answers.
bool CDSObject::IsObjectLocked() const {
    return AskLock(&CDSObject::IsObjectLocked, [](int32_t lock) { return lock > 2; });
}

bool CDSObject::IsDataLocked() const {
    return AskLock(&CDSObject::IsDataLocked, [](int32_t lock) { return lock > 3; });
}

bool CDSObject::IsDataActionLocked() const {
    return AskLock(&CDSObject::IsDataActionLocked, [](int32_t lock) { return lock > 4; });
}

// The layout lock stands outside the rising order: it is matched by its exact value, and beside it
// only levels above 9 lock the layout.
bool CDSObject::IsLayoutLocked() const {
    return AskLock(&CDSObject::IsLayoutLocked,
                   [](int32_t lock) { return lock == kDSLockLayout || lock > 9; });
}

bool CDSObject::IsAllLocked() const {
    return AskLock(&CDSObject::IsAllLocked, [](int32_t lock) { return lock > 9; });
}

void CDSObject::Select(bool) {}

void SelectAlone(CDSObject& object) {
    if (IDesignerHost* host = object.GetHost()) host->SelectObject(object, false);
}

CDSObject* CDSObject::FindChildByPathStep(const PathStep&) {
    return nullptr;
}

void CDSObject::OnLayoutChanged() {}

bool CDSObject::HasFont() const {
    return false;
}

const marvane::CmvFont* CDSObject::GetFont() const {
    return nullptr;
}

// Ownership has already passed to the parameter, so a font given to an object that keeps none is
// destroyed on return.
void CDSObject::SetFont(std::unique_ptr<marvane::CmvFont>) {}

std::unique_ptr<marvane::CmvFont> CDSObject::DetachFont() {
    return nullptr;
}

DSBorder* CDSObject::GetBorder() {
    return nullptr;
}

void CDSObject::OnBorderChanged() {}

DSPen* CDSObject::GetPen() {
    return nullptr;
}

DSPen* CDSObject::GetSecondPen() {
    return nullptr;
}

// Copies just what every object shares; the name is not part of it, and the copy scope has no
// effect at this level.
void CDSObject::CopyFromEngine(CVXObject& engine, int32_t) {
    Lock = engine.Lock;
    Tag = engine.Tag;
}

void CDSObject::CopyToEngine(CVXObject& engine, int32_t) {
    engine.Lock = Lock;
    engine.Tag = Tag;
}

void CDSObject::NotifyChanged() {
    NotifyHost(kChangeObject, this);
}

// Must run while the object is still in place, because the delete step takes its state, its
// position and the objects bound to it.
void CDSObject::RecordDeleteUndo() {
    RecordStep(DSStepKind::Delete, *this);
}

void CDSObject::OnRenamed() {}
void CDSObject::AfterLoad() {}
void CDSObject::BeforeLoad() {}
void CDSObject::RemoveFromParent() {}
void CDSObject::Redraw() {}
void CDSObject::OnPropertyRestored(const CPropertyBase*) {}

// Sends the name notice again without a new name. The copy keeps the argument independent of name_
// while Rename runs.
void CDSObject::RefreshName() {
    Rename(std::u16string(GetName()));
}

void CDSObject::RepaintDesigner() {
    if (IDesignerHost* host = GetHost()) host->RepaintDesigner();
}

void CDSObject::RepaintSelection() {}

// Null while the object has no root or the root has no host; callers test for it.
IDesignerHost* CDSObject::GetHost() const {
    return root_ ? root_->GetHost() : nullptr;
}

CUndoManager* CDSObject::GetUndoManager() const {
    IDesignerHost* host = GetHost();
    return host ? &host->GetUndoManager() : nullptr;
}

// Sets the name without telling the host; only the object's own OnRenamed hook runs.
void CDSObject::SetName(const std::u16string& name) {
    name_ = name;
    OnRenamed();
}

void CDSObject::SetSelectionMark(int32_t mark) {
    if (mark == selectionMark_) return;
    selectionMark_ = mark;
    RepaintSelection();
}

void CDSObject::NotifyHost(uint32_t change, CDSObject* sender) const {
    if (IDesignerHost* host = GetHost()) host->Notify(change, sender);
}

// BeforeLoad still sees the old state and AfterLoad the new one, so work that depends on either
// belongs in the matching hook.
void CDSObject::ReloadFromEngine(CVXObject& engine, int32_t copyScope) {
    BeforeLoad();
    CopyFromEngine(engine, copyScope);
    AfterLoad();
}

// The object's state travels through a matching engine object and the host's scratch report, whose
// JSON encoder produces the text. The host is fetched outside the try because without it there is
// no scratch report to clean up.
void CDSObject::SaveStateText(std::u16string& out, int32_t copyScope) {
    CVXReport& scratch = object_detail::RequireHost(*this).GetScratchReport();
    try {
        CVXObject& engine = object_detail::RequireEngineObject(*this);
        CopyToEngine(engine, copyScope);
        scratch.PrepareJsonEncoder();
        // The cross table's writer closes an object it never opened, so without this the text
        // would have an end and no beginning.
        if (object_detail::EncodesWithoutItsOpening(engine)) scratch.GetOwnEncoder()->BeginObject();
        engine.EncodeProperties();
        scratch.TakeEncodedText(out);
    } catch (...) {
        // A text written half-way must not begin the next one: a fresh encoder next time.
        scratch.PrepareEncoder(CVXReport::kSaveKindScrambled);
        scratch.ResetToEmpty();
        throw;
    }
}

void CDSObject::LoadStateText(const std::u16string& text, int32_t copyScope) {
    CVXReport& scratch = object_detail::RequireHost(*this).GetScratchReport();
    // Declared before anything that can throw, so the scratch report is emptied on every way out,
    // and on success only after ReloadFromEngine has read the engine object.
    struct ResetScratch {
        CVXReport& report;
        ~ResetScratch() { report.ResetToEmpty(); }
    } reset{scratch};
    CVXObject& engine = object_detail::RequireEngineObject(*this);
    scratch.PrepareJsonDecoder(text.data(), text.size());
    // Decoding is finished before the design object is reloaded, so an unreadable text throws
    // before BeforeLoad or CopyFromEngine runs.
    if (!DecodeNextEngineObject(scratch, engine))
        throw marvane::CvxException(u"The saved state of '" + GetNameOrTypeName() +
                                    u"' cannot be read back.");
    ReloadFromEngine(engine, copyScope);
}

// The caller prepares the scratch report's decoder first; without one the result is false. For
// objects that do not read their own opening, the chain follows the order of the text: step to the
// opening, take the position key if there is one, then read the properties. The first failure ends
// it with false.
bool DecodeNextEngineObject(CVXReport& scratch, CVXObject& engine) {
    CvxPropertyDecoderDocBase* decoder = scratch.GetOwnDecoder();
    if (!decoder) return false;
    decoder->SetFormatVersion(7);
    // The others open as an array element or, like the page header and footer, as a named
    // object.
    return object_detail::DecodesItsOwnOpening(engine)
               ? engine.DecodeProperties()
               : decoder->Next() && (decoder->IsItemBegin() || decoder->IsObjectProp()) &&
                     object_detail::ReadElementKey(engine, *decoder) && engine.DecodeProperties();
}

// Records a step for no particular property (null), with refresh flags and copy scope chosen by
// the caller; RecordPropertyUndo names the property and takes the flags from it. The history owns
// the step. Without a history nothing is recorded.
void CDSObject::AddPropertyMemento(int32_t refreshFlags, int32_t copyScope) {
    CUndoManager* history = GetUndoManager();
    if (!history) return;
    history->AddMemento(
        std::make_unique<CObjectPropertyMemento>(*this, nullptr, refreshFlags, copyScope));
}

void CDSObject::RecordPropertyUndo(const CPropertyBase& property) {
    CUndoManager* history = GetUndoManager();
    if (!history) return;
    history->AddMemento(
        std::make_unique<CObjectPropertyMemento>(*this, &property, property.GetRefreshFlags(), 0));
}

// Runs the refresh work whose bits are set, in a fixed order: flags 0x0C send the change notice,
// then the name notice, and return false. True means the design tree was rebuilt and the caller
// must not use this object again. Bit 0x10 without a host rebuilds nothing and returns false.
bool CDSObject::ApplyPropertyRefresh(const CObjectPropertyMemento& step) {
    int32_t flags = step.GetRefreshFlags();
    IDesignerHost* host = GetHost();
    if (flags & 0x01) Redraw();
    if (flags & 0x02) OnPropertyRestored(step.GetProperty());
    if (flags & 0x04) NotifyChanged();
    if (flags & 0x08) RefreshName();
    // The rebuild comes after all work on this object's members, and the flags and host were put
    // in locals beforehand, because the closing notice still needs the host when this object may
    // be gone. That notice names no sender.
    bool rebuilt = (flags & 0x10) && host;
    if (rebuilt) host->RebuildDesignTree();  // replaces this object
    if (host) host->Notify(kChangeUndo, nullptr);
    return rebuilt;
}

// Works on the delete target, which need not be the object passed in. The order matters: the undo
// step needs the object in its place, and the host must drop it from the selection before it
// leaves its parent. The target is not touched after that.
void CDSObject::Delete(CDSObject& object) {
    CDSObject* target = object.GetDeleteTarget();
    if (!target) {
        marvane::ShowLangMessageBox(object_detail::kTextCannotDeleteDirectly,
                                    marvane::kMbIconInformation);
        return;
    }
    target->RecordDeleteUndo();
    if (IDesignerHost* host = target->GetHost()) host->RemoveFromSelection(*target);
    target->RemoveFromParent();
}

// Removes exactly this object, with no undo step, no delete target and no message.
void CDSObject::DeselectAndDelete() {
    if (IDesignerHost* host = GetHost()) host->RemoveFromSelection(*this);
    RemoveFromParent();
}

DSTreeItem CDSObject::AddToExplorerTree(DSTreeItem parentItem) {
    DSTreeItem item = AddSelfToExplorerTree(parentItem);
    AddChildrenToExplorerTree(item);
    return item;
}

// Without a host the item is null, and AddToExplorerTree hands that null on to the children.
DSTreeItem CDSObject::AddSelfToExplorerTree(DSTreeItem parentItem) {
    IDesignerHost* host = GetHost();
    return host ? host->AddObjectToExplorerTree(parentItem, *this) : nullptr;
}

void CDSObject::AddToInspectorList() {
    AddSelfToInspectorList();
    AddChildrenToInspectorList();
}

void CDSObject::AddSelfToInspectorList() {
    if (IDesignerHost* host = GetHost()) host->AddObjectToInspectorList(*this);
}

// Joins the names from the outermost parent down, leaving out levels that have neither a name nor
// a type name: "Text1" in a nameless object in "Section1" in "Report1" gives
// "Report1.Section1.Text1". Unlike GetFullDisplayName it includes the root object.
std::u16string CDSObject::GetDottedName() const {
    std::u16string own = GetNameOrTypeName();
    CDSObject* parent = GetParentObject();
    if (own.empty()) return parent ? parent->GetDottedName() : std::u16string();
    if (!parent) return own;
    std::u16string text = parent->GetDottedName();
    if (!text.empty()) text += u'.';
    return text + own;
}

void CopyBorderRecordFromEngine(const CVXBorder& engine, DSBorder& border) {
    border.styles = engine.Styles;
    border.innerStyles = engine.InnerStyles;
    border.innerIndent = engine.InnerIndent;
    border.shadow = engine.Shadow;
    border.shadowWidth = engine.ShadowWidth;
    border.shadowColor = engine.ShadowColor;
    CopyPenFromEngine(engine.Pen, border.pen);
    CopyPenFromEngine(engine.InnerPen, border.innerPen);
}

// Never returns normally; the argument is the word for the design object's kind in the message.
void RefuseEngineObjectKind(const char16_t* what) {
    throw marvane::CvxException(u"A design " + std::u16string(what) +
                                u" was given an engine object of another kind.");
}

// Has to cover the same fields as CopyBorderRecordFromEngine: one missing on either side would not
// survive the way to the engine and back.
void CopyBorderRecordToEngine(const DSBorder& border, CVXBorder& engine) {
    engine.Styles = border.styles;
    engine.InnerStyles = border.innerStyles;
    engine.InnerIndent = border.innerIndent;
    engine.Shadow = border.shadow;
    engine.ShadowWidth = border.shadowWidth;
    engine.ShadowColor = border.shadowColor;
    CopyPenToEngine(border.pen, engine.Pen);
    CopyPenToEngine(border.innerPen, engine.InnerPen);
}

void CDSObject::CopyBorderFromEngine(const CVXBorder& engine) {
    if (DSBorder* border = GetBorder()) CopyBorderRecordFromEngine(engine, *border);
}

// For an object without a border the engine's border keeps the values it had.
void CDSObject::CopyBorderToEngine(CVXBorder& engine) {
    if (DSBorder* border = GetBorder()) CopyBorderRecordToEngine(*border, engine);
}

// Takes note of a name made of the prefix, in any ASCII case, followed by digits only. With the
// prefix "Text", "Text3" and "text12" count as 3 and 12, while "Text" alone and "Text7a" are
// passed over, so Result gives "Text13" if nothing larger was seen.
void DSNewName::Consider(const std::u16string& name) {
    if (name.size() <= prefix_.size() ||
        !marvane::EqualAsciiNoCase(std::u16string_view(name).substr(0, prefix_.size()), prefix_))
        return;
    int64_t number = 0;
    for (size_t i = prefix_.size(); i < name.size(); ++i) {
        if (!marvane::IsAsciiDigit(name[i])) return;
        number = number * 10 + (name[i] - u'0');
        // Checked after every digit, so a digit run of any length ends here long before the 64-bit
        // number could overflow. The largest number kept is 2147483646.
        if (number >= std::numeric_limits<int32_t>::max()) return;  // one more would not fit
    }
    largest_ = std::max(largest_, static_cast<int32_t>(number));
}

// Goes one above the largest number seen and does not fill gaps: after "Text1" and "Text5" comes
// "Text6".
std::u16string DSNewName::Result() const {
    return prefix_ + marvane::IntToString(largest_ + 1);
}

void CDSObject::MarkOnRulers(const VXRect& panelRect) const {
    IDesignerHost* host = GetHost();
    if (!host) return;
    host->MarkOnHorzRuler(panelRect.left, panelRect.right);
    host->MarkOnVertRuler(panelRect.top, panelRect.bottom);
}

// Without a host to ask, the plain type name is used.
std::u16string LocalizedTypeText(const CDSObject& object) {
    IDesignerHost* host = object.GetHost();
    return host && host->ShowsLocalizedNames() ? object.GetTypeDisplayName() : object.GetTypeName();
}

// Deletes the objects inside one macro of the history, then sends each parent a single layout
// notice, however many children it lost. History and host are fetched first, because the front
// object may no longer be usable once the loop has run.
void DeleteDesignObjects(const std::vector<CDSObject*>& objects) {
    if (objects.empty()) return;
    CUndoManager* history = objects.front()->GetUndoManager();
    IDesignerHost* host = objects.front()->GetHost();
    std::vector<CDSObject*> parents;
    if (history) history->BeginMacro(true);
    try {
        for (CDSObject* object : objects) {
            // The parent is read before Delete takes the object out of it. It is noted even when
            // Delete refuses the object, and the loop then goes on with the next one.
            CDSObject* parent = object->GetParentObject();
            if (parent && std::find(parents.begin(), parents.end(), parent) == parents.end())
                parents.push_back(parent);
            CDSObject::Delete(*object);
        }
    } catch (...) {
        // The macro must be closed on failure too, or later steps would be added to it.
        if (history) history->EndMacro();
        throw;
    }
    if (history) history->EndMacro();
    if (host)
        for (CDSObject* parent : parents) host->Notify(kChangeLayout, parent);
}

}  // namespace vexil
