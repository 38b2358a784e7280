/*
 * Gives the design tests a small design tree, a host that records what the tree asks of it, and
 * data-source schemes answered from test settings. TestDesign is the root and owns boxes,
 * parameters and at most one grid, whose recordset owns the fields. Targets keep lists of their
 * referrers and make them let go before being removed, while a box detaches itself when destroyed.
 * Objects are also addressed by paths of steps, which the tree can write, follow and use to
 * recreate an object. InitDesignTestEnvironment comes before work that needs the enum tables, text
 * engine or language texts.
 */
#include "designtest.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <mutex>

#include "core/encodings.h"
#include "core/fonts.h"
#include "core/lang.h"
#include "core/strings.h"
#include "core/textengine.h"
#include "designer/model/report.h"
#include "designer/model/parameters.h"
#include "engine/model/controls/controltypes.h"
#include "engine/model/controls/section.h"
#include "engine/model/report/object.h"
#include "engine/model/values/enums.h"
#include "engine/model/values/enumtables.h"

namespace designtest {

std::string U8(const std::u16string& text) {
    return marvane::Utf16ToUtf8(text);
}

// Only a CvxException counts as a refusal; other exceptions pass through to the test. An empty
// result means the body ran to its end, or that the exception carried an empty message.
std::u16string RefusalOf(const std::function<void()>& body) {
    try {
        body();
    } catch (const marvane::CvxException& e) {
        return e.message();
    }
    return {};
}

// Suites may call this repeatedly: the once flag lets the steps run a single time per process.
// Should a step throw, call_once leaves the flag unset and the next call starts again from the
// first step.
void InitDesignTestEnvironment() {
    static std::once_flag once;
    std::call_once(once, [] {
        InitEnumTables();
        InitEngineTables();
        marvane::InitTextEngine(nullptr, nullptr, nullptr);
        // The server flavour starts in Simplified Chinese and refuses an id it lacks.
        marvane::InitLanguageTexts(marvane::LanguageFlavour::Server);
    });
}

// Binary mode keeps line ends as they are in the file, so comparisons see the same bytes on each
// platform. A file that cannot be opened gives empty text, not an error.
std::u16string ReadTextFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A UTF-8 byte order mark takes three bytes and would otherwise become a leading U+FEFF in the
    // text.
    if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) bytes.erase(0, 3);
    return marvane::Utf8ToUtf16(bytes);
}

// The save kind belongs to the report, so it is switched for this one save and then put back; a
// later save by the test then uses the format the report had before.
std::u16string PlainTemplateText(CVXReport& report) {
    const int32_t kind = report.SaveKind;
    report.SaveKind = CVXReport::kSaveKindPlainJson;
    std::u16string text = report.SaveToStr();
    report.SaveKind = kind;
    return text;
}

// ---- Data sources -----------------------------------------------------------------------------

namespace designtest_detail {

// Holds no settings of its own: it reads the owner's switches when called, so a test can change
// them after the scheme was made. The FakeSchemes must outlive the schemes it hands out.
class FakeScheme : public CvxDataDriverScheme {
public:
    explicit FakeScheme(FakeSchemes& owner) : owner_(owner) {}
    bool Open() override { return owner_.opens; }
    bool ReadFields() override {
        // A refused read leaves the scheme's fields untouched.
        if (!owner_.reads) return false;
        fields = owner_.fields;
        return true;
    }

private:
    FakeSchemes& owner_;
};

}  // namespace designtest_detail

// The count and the connection are recorded before the query is realized, so they stand even if
// that step throws. lastQuery holds the realized text, not the one passed in.
std::unique_ptr<CvxDataDriverScheme> FakeSchemes::CreateScheme(CDSObject& owner, bool reportOwner,
                                                               const std::u16string& connection,
                                                               const std::u16string& query) {
    ++schemesMade;
    connections.push_back(connection);
    lastQuery = RealizeDesignQuery(owner, reportOwner, query);
    return std::make_unique<designtest_detail::FakeScheme>(*this);
}

// The answer is the same for any connection; the count lets a test see how often the question was
// asked.
bool FakeSchemes::UsesHashDateLiterals(const std::u16string&) {
    ++probes;
    return hashDates;
}

// ---- The host ---------------------------------------------------------------------------------

RecordingHost::RecordingHost() = default;

RecordingHost::~RecordingHost() = default;

// Under a lock the note goes to the queue and reaches `delivered` only when the outermost lock is
// released.
void RecordingHost::Notify(uint32_t change, CDSObject* sender) {
    (lockDepth > 0 ? queued : delivered).push_back({change, sender});
}

// Locks nest. At depth 2 the first unlock only lowers the depth to 1; the second brings it to 0
// and appends the queued notes, in their order, behind those already delivered. An unlock without
// a lock does nothing.
void RecordingHost::UnlockNotifications() {
    if (lockDepth > 0 && --lockDepth == 0) {
        delivered.insert(delivered.end(), queued.begin(), queued.end());
        queued.clear();
    }
}

// Without `extend` the object becomes the whole selection; with it, the object joins at the end.
// Marks are then set afresh from the positions in the list.
void RecordingHost::SelectObject(CDSObject& object, bool extend) {
    if (!extend) {
        // The object being selected is skipped, so its mark goes straight to its new value instead
        // of dropping to 0 first.
        for (CDSObject* o : selection)
            if (o != &object) o->SetSelectionMark(0);
        selection.clear();
    }
    // Extending by an object already selected adds no duplicate and keeps its place.
    if (std::find(selection.begin(), selection.end(), &object) == selection.end())
        selection.push_back(&object);
    // The first object selected gets mark 1 and later ones get 2: selecting A, then adding B and
    // C, gives 1, 2, 2.
    for (size_t i = 0; i < selection.size(); ++i)
        selection[i]->SetSelectionMark(selection.size() == 1 ? 1 : (i == 0 ? 1 : 2));
}

// An object that is not selected is left alone, its mark included, so callers need not check
// first.
void RecordingHost::RemoveFromSelection(CDSObject& object) {
    auto it = std::find(selection.begin(), selection.end(), &object);
    if (it == selection.end()) return;
    selection.erase(it);
    object.SetSelectionMark(0);
}

DSTreeItem RecordingHost::AddObjectToExplorerTree(DSTreeItem parent, CDSObject& object) {
    // Added before the size is read, so the first item is 1 and none equals the null handle.
    explorer.push_back({parent, &object});
    // The item of the n-th entry is n (1-based): distinct, and stable while the list grows.
    return reinterpret_cast<DSTreeItem>(explorer.size());
}

void RecordingHost::InvalidatePanelRect(const VXRect& r, bool erase) {
    // Recorded as left, top, right, bottom, for example "panel 0,0,100,50 erase"; tests compare
    // this text, so its format is part of what they rely on.
    calls.push_back("panel " + std::to_string(r.left) + "," + std::to_string(r.top) + "," +
                    std::to_string(r.right) + "," + std::to_string(r.bottom) +
                    (erase ? " erase" : ""));
}

void RecordingHost::MarkOnHorzRuler(int32_t first, int32_t second) {
    calls.push_back("ruler h " + std::to_string(first) + " " + std::to_string(second));
}

void RecordingHost::MarkOnVertRuler(int32_t first, int32_t second) {
    calls.push_back("ruler v " + std::to_string(first) + " " + std::to_string(second));
}

// An entry of -1 enables any action; with an empty list nothing is enabled.
bool RecordingHost::IsActionEnabled(int32_t action) {
    for (int32_t a : enabledActions)
        if (a == -1 || a == action) return true;
    return false;
}

// Counted even when no callback is set, so a test can check the request without rebuilding
// anything.
void RecordingHost::RebuildDesignTree() {
    ++rebuilds;
    if (onRebuild) onRebuild();
}

// The host itself changes nothing in the tree. A test that needs the content applied sets
// onReplace, as ClipDesigner does to reload its report.
void RecordingHost::ReplaceDesignReport(CVXReport& content) {
    ++replacements;
    if (onReplace) onReplace(content);
}

// Hands over the notes and leaves the list empty, so the next call returns only what came after.
// Notes still queued under a lock are not included.
std::vector<RecordingHost::Note> RecordingHost::TakeDelivered() {
    std::vector<Note> out;
    out.swap(delivered);
    return out;
}

// ---- Targets ----------------------------------------------------------------------------------

namespace designtest_detail {

// Finds by address, not by name; -1 when the object is not in the list.
template <class T>
int32_t IndexIn(const std::vector<std::unique_ptr<T>>& items, const CDSObject* object) {
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].get() == object) return static_cast<int32_t>(i);
    return -1;
}

// Positions come from paths that may no longer fit the list, so one out of range gives null.
template <class T>
CDSObject* At(const std::vector<std::unique_ptr<T>>& items, int32_t position) {
    return position >= 0 && position < static_cast<int32_t>(items.size())
               ? items[static_cast<size_t>(position)].get()
               : nullptr;
}

// With three items, position 1 moves the last two up, 3 puts the item at the end, and -1 or 7
// append it as well.
template <class T>
T& InsertAt(std::vector<std::unique_ptr<T>>& items, std::unique_ptr<T> item, int32_t position) {
    // Taken before the move empties the pointer. The object stays where it is on the heap, so the
    // reference remains valid when the vector grows.
    T& ref = *item;
    if (position < 0 || position > static_cast<int32_t>(items.size()))
        items.push_back(std::move(item));
    else
        items.insert(items.begin() + position, std::move(item));
    return ref;
}

// Erasing destroys the object, since the list owns it. An object that calls this on itself must
// not touch its members afterwards.
template <class T>
void EraseFrom(std::vector<std::unique_ptr<T>>& items, const CDSObject* object) {
    int32_t i = IndexIn(items, object);
    if (i >= 0) items.erase(items.begin() + i);
}

// Ignores case and returns the first match, so the order of the list decides between equal names.
TestTarget* FindNamed(const std::vector<std::unique_ptr<TestTarget>>& items,
                      const std::u16string& name) {
    for (const auto& item : items)
        if (marvane::StringEqualNoCase(item->GetName(), name)) return item.get();
    return nullptr;
}

}  // namespace designtest_detail

TestTarget::TestTarget(CDSObject* parent, TestDesign& design, int32_t kind,
                       const char16_t* typeName)
    : CDSObject(parent, &design, 30), kind(kind), typeName_(typeName) {}

TestTarget::~TestTarget() = default;

void TestTarget::CollectBindingRecords(std::vector<BindingRecord>& records) {
    AppendBindingRecord(*this, referrers, records);
}

// The parent's steps come first, then the target's own. The third field of the grid gets the steps
// kBindDetailGrid, 10 and kBindField with position 2. The position is looked up at each call, so a
// path written earlier can point elsewhere once items are inserted or removed.
void TestTarget::AppendObjectPath(ObjectPath& path) const {
    CDSObject* parent = GetParentObject();
    if (parent) parent->AppendObjectPath(path);
    int32_t position = -1;
    if (auto* rs = dynamic_cast<TestRecordset*>(parent))
        position = designtest_detail::IndexIn(rs->fields, this);
    else if (auto* grid = dynamic_cast<TestGrid*>(parent))
        position = designtest_detail::IndexIn(grid->columns, this);
    else if (auto* design = dynamic_cast<TestDesign*>(parent))
        position = designtest_detail::IndexIn(design->parameters, this);
    path.push_back({kind, 0, position});
}

// Fields and columns get an engine parameter too, whatever their kind. Without a host there is no
// scratch report, and the result is null.
CVXObject* TestTarget::CreateEngineObject() {
    IDesignerHost* host = GetHost();
    return host ? host->GetScratchReport().AddParameter(u"", 1) : nullptr;
}

// Works on a copy of the entries, because owners that let go may leave the list while the loop
// runs.
void TestTarget::ReleaseReferrers() {
    std::vector<CObjectAttacher::Entry> entries = referrers.Entries();
    for (const auto& e : entries) e.owner->ReleaseIfAttachedTo(referrers);
}

// Referrers let go first, while the target still exists. The erase then destroys this object, so
// nothing may follow it; the list to erase from depends on the parent's type.
void TestTarget::RemoveFromParent() {
    ReleaseReferrers();
    CDSObject* parent = GetParentObject();
    if (auto* rs = dynamic_cast<TestRecordset*>(parent))
        designtest_detail::EraseFrom(rs->fields, this);
    else if (auto* grid = dynamic_cast<TestGrid*>(parent))
        designtest_detail::EraseFrom(grid->columns, this);
    else if (auto* design = dynamic_cast<TestDesign*>(parent))
        designtest_detail::EraseFrom(design->parameters, this);
}

TestRecordset::TestRecordset(TestGrid& grid, TestDesign& design)
    : CDSObject(&grid, &design, 0), design(design) {}

IBindTarget* TestRecordset::FindFieldByName(const std::u16string& name) {
    return designtest_detail::FindNamed(fields, name);
}

// Only field steps lead further down; other kinds give null.
CDSObject* TestRecordset::FindChildByPathStep(const PathStep& step) {
    return step.kind == kBindField ? designtest_detail::At(fields, step.position) : nullptr;
}

void TestRecordset::AppendObjectPath(ObjectPath& path) const {
    GetParentObject()->AppendObjectPath(path);
    path.push_back({10, 0, 0});
}

TestTarget& TestRecordset::AddField(const std::u16string& name, int32_t position) {
    auto field = std::make_unique<TestTarget>(this, design, kBindField, u"Field");
    field->SetName(name);
    return designtest_detail::InsertAt(fields, std::move(field), position);
}

TestGrid::TestGrid(TestDesign& design)
    : CDSObject(&design, &design, 0), design(design), recordset(*this, design) {}

TestGrid::~TestGrid() = default;

IBindTarget* TestGrid::FindColumnByName(const std::u16string& name) {
    return designtest_detail::FindNamed(columns, name);
}

CDSObject* TestGrid::FindChildByPathStep(const PathStep& step) {
    // The recordset is a member, not a list item, so the step's position is not looked at.
    if (step.kind == 10) return &recordset;
    return step.kind == kBindColumn ? designtest_detail::At(columns, step.position) : nullptr;
}

void TestGrid::AppendObjectPath(ObjectPath& path) const {
    path.push_back({kBindDetailGrid, 0, 0});
}

void TestGrid::CollectBindingRecords(std::vector<BindingRecord>& records) {
    AppendBindingRecord(*this, edges, records);
    for (auto& column : columns) column->CollectBindingRecords(records);
    for (auto& field : recordset.fields) field->CollectBindingRecords(records);
}

// The grid's own referrers, then those of its columns and fields, let go while their targets are
// alive. The reset destroys this grid with its children and has to stay last.
void TestGrid::RemoveFromParent() {
    std::vector<CObjectAttacher::Entry> entries = edges.Entries();
    for (const auto& e : entries) e.owner->ReleaseIfAttachedTo(edges);
    for (auto& column : columns) column->ReleaseReferrers();
    for (auto& field : recordset.fields) field->ReleaseReferrers();
    design.grid.reset();
}

TestTarget& TestGrid::AddColumn(const std::u16string& name, int32_t position) {
    auto column = std::make_unique<TestTarget>(this, design, kBindColumn, u"Column");
    column->SetName(name);
    return designtest_detail::InsertAt(columns, std::move(column), position);
}

// ---- Boxes ------------------------------------------------------------------------------------

TestBox::TestBox(TestDesign& design, Engine engine)
    : CDSObject(&design, &design, 0),
      CObjectAttachee(static_cast<CDSObject&>(*this)),
      design(design),
      engine(engine) {
    border.styles = 0;
}

// Takes the box out of its targets' lists, which would otherwise keep entries for a box that is
// gone. The targets must still be alive here.
TestBox::~TestBox() {
    Detach();
}

std::u16string TestBox::GetTypeText() const {
    IDesignerHost* host = GetHost();
    return host && host->ShowsLocalizedNames() ? GetTypeDisplayName() : GetTypeName();
}

std::u16string TestBox::GetTypeName() const {
    return engine == Engine::Shape ? u"ShapeBox" : u"FieldBox";
}

std::u16string TestBox::GetTypeDisplayName() const {
    return marvane::GetLangText(engine == Engine::Shape ? 23005 : 23003);
}

DSClassId TestBox::GetClassId() const {
    return engine == Engine::Shape ? dsclass::kShapeBox : dsclass::kFieldBox;
}

// A control is made inside a section, so each call adds a report header to the scratch report and
// puts the control in it.
CVXObject* TestBox::CreateEngineObject() {
    IDesignerHost* host = GetHost();
    if (!host) return nullptr;
    CVXReportHeader* section = host->GetScratchReport().GetReportHeaders().Add();
    return section->Controls.Add(engine == Engine::Shape ? vxctShapeBox : vxctFieldBox);
}

// The step carries the control type besides the position, because RecreateObjectAtPath needs it to
// choose between a shape and a field box.
void TestBox::AppendObjectPath(ObjectPath& path) const {
    path.push_back(
        {22, engine == Engine::Shape ? vxctShapeBox : vxctFieldBox, design.IndexOfBox(*this)});
}

std::u16string TestBox::GetDisplayName() const {
    return GetName() + u"(" + GetTypeText() + u")";
}

void TestBox::Select(bool extend) {
    if (IDesignerHost* host = GetHost()) host->SelectObject(*this, extend);
}

// The engine object must be of the kind this box stands for, as the casts are unchecked. Names in
// the engine control are looked up as bindings and then attached, so columns and fields should
// exist before the boxes are copied. The parameter, sort fields and column list are not copied.
void TestBox::CopyFromEngine(CVXObject& object, int32_t copyScope) {
    CDSObject::CopyFromEngine(object, copyScope);
    auto& control = static_cast<CVXControl&>(object);
    name_ = control.Name;
    CopyBorderFromEngine(control.Border);
    if (engine == Engine::Shape) {
        const CVXPen& p = static_cast<CVXShapeBox&>(control).Pen;
        pen = {p.Width, p.Color, p.Style};
    } else {
        LookupField(field, static_cast<CVXFieldBox&>(control).DataField);
        ReattachField(field);
    }
    // Without a grid the lookup is given null.
    LookupAlignTarget(align, design.grid.get(), control.AlignColumn);
    CObjectAttachee::Reattach(align);
}

// The reverse of CopyFromEngine: bindings are written back as the names of their targets.
void TestBox::CopyToEngine(CVXObject& object, int32_t copyScope) {
    CDSObject::CopyToEngine(object, copyScope);
    auto& control = static_cast<CVXControl&>(object);
    control.Name = GetName();
    CopyBorderToEngine(control.Border);
    if (engine == Engine::Shape) {
        CVXPen& p = static_cast<CVXShapeBox&>(control).Pen;
        p.Width = pen.width;
        p.Color = pen.color;
        p.Style = pen.style;
    } else {
        static_cast<CVXFieldBox&>(control).DataField = GetFieldName(field);
    }
    control.AlignColumn = GetAlignTargetName(align);
}

// Nothing has to be released beforehand: the destructor detaches the box's own bindings. The box
// is gone after this call.
void TestBox::RemoveFromParent() {
    designtest_detail::EraseFrom(design.boxes, this);
}

// One dying target is offered to each of the five bindings, since a box may hold the same target
// in more than one of them. A binding added to TestBox belongs here and in OnObjectAdded, Reattach
// and Detach; left out here, it could keep pointing to a target that has been destroyed.
void TestBox::ReleaseIfAttachedTo(CObjectAttacher& dying) {
    ReleaseIfAttachedToField(field, dying);
    ReleaseIfAttachedToParameter(parameter, dying);
    CObjectAttachee::ReleaseIfAttachedTo(align, dying);
    sortFields.ReleaseObject(dying);
    columns.ReleaseObject(dying);
}

// Each binding gets the new object with its kind and key and decides for itself whether it
// concerns it.
void TestBox::OnObjectAdded(CDSObject& object, int32_t kind, int32_t key) {
    OnFieldAdded(field, object, kind, key);
    OnParameterAdded(parameter, object, kind, key);
    CObjectAttachee::OnObjectAdded(align, object, kind, key);
    sortFields.OnFieldAdded(object, kind, key);
    columns.OnColumnAdded(object, kind, key);
}

void TestBox::Reattach() {
    ReattachField(field);
    ReattachParameter(parameter);
    CObjectAttachee::Reattach(align);
    sortFields.ReattachAll();
    columns.ReattachAll();
}

void TestBox::Detach() {
    DetachField(field);
    DetachParameter(parameter);
    CObjectAttachee::Detach(align);
    sortFields.DetachAll();
    columns.DetachAll();
}

// ---- The root ---------------------------------------------------------------------------------

TestDesign::TestDesign(RecordingHost* host) : CDSObject(nullptr, this, 0), host_(host) {
    // The host's root becomes this design at once, so the host must exist first and live longer
    // than the design.
    if (host_) host_->root = this;
}

TestDesign::~TestDesign() {
    boxes.clear();  // their bindings leave the targets' lists while the targets live
    grid.reset();
    parameters.clear();
    if (host_) {
        host_->RemoveFromSelection(*this);
        // Cleared only if it is still this design, so a root set later by another design or by a
        // test is kept.
        if (host_->root == this) host_->root = nullptr;
    }
}

// Steps from the root lead to boxes, parameters or the grid; the grid and its recordset resolve
// the steps below.
CDSObject* TestDesign::FindChildByPathStep(const PathStep& step) {
    switch (step.kind) {
        case 22:
            return designtest_detail::At(boxes, step.position);
        case kBindParameter:
            return designtest_detail::At(parameters, step.position);
        case kBindDetailGrid:
            return grid.get();
        default:
            return nullptr;
    }
}

void TestDesign::Select(bool extend) {
    if (host_) host_->SelectObject(*this, extend);
}

// Covers the design, boxes, parameters, columns and fields, ignoring case. The object that bears
// the name is not left out: with a box "One", asking for "one" gives true, whoever asks.
bool TestDesign::IsNameInUse(const std::u16string& name) const {
    auto same = [&](const CDSObject& o) { return marvane::StringEqualNoCase(o.GetName(), name); };
    if (same(*this)) return true;
    for (const auto& b : boxes)
        if (same(*b)) return true;
    for (const auto& p : parameters)
        if (same(*p)) return true;
    if (grid) {
        for (const auto& c : grid->columns)
            if (same(*c)) return true;
        for (const auto& f : grid->recordset.fields)
            if (same(*f)) return true;
    }
    return false;
}

CDSObject* TestDesign::FindObjectByPath(const ObjectPath& path) {
    return FindObjectByPathSteps(*this, path);
}

// All but the last step must lead to an existing container; the last says what to make and where.
// For a field at position 1, the path up to the recordset is followed and a nameless field
// inserted there, moving the old one to 2. With no grid the field cannot be made and the result is
// null, so containers have to be recreated before their contents.
CDSObject* TestDesign::RecreateObjectAtPath(const ObjectPath& path) {
    if (path.empty()) return nullptr;
    ObjectPath container(path.begin(), path.end() - 1);
    CDSObject* parent = FindObjectByPath(container);
    const PathStep& last = path.back();
    switch (last.kind) {
        case kBindParameter:
            return parent == this ? &AddParameter(u"", last.position) : nullptr;
        case kBindDetailGrid:
            // A grid that already exists is returned as it is.
            return parent == this ? &EnsureGrid() : nullptr;
        case kBindField:
            if (auto* rs = dynamic_cast<TestRecordset*>(parent))
                return &rs->AddField(u"", last.position);
            return nullptr;
        case kBindColumn:
            if (auto* g = dynamic_cast<TestGrid*>(parent)) return &g->AddColumn(u"", last.position);
            return nullptr;
        case 22:
            // Any type other than vxctFieldBox makes a shape box.
            return parent == this
                       ? &AddBox(u"",
                                 last.objectType == vxctFieldBox ? TestBox::Engine::Field
                                                                 : TestBox::Engine::Shape,
                                 last.position)
                       : nullptr;
        default:
            return nullptr;
    }
}

IBindTarget* TestDesign::FindParameter(const std::u16string& name) {
    return designtest_detail::FindNamed(parameters, name);
}

TestBox& TestDesign::AddBox(const std::u16string& name, TestBox::Engine engine, int32_t position) {
    auto box = std::make_unique<TestBox>(*this, engine);
    box->SetName(name);
    return designtest_detail::InsertAt(boxes, std::move(box), position);
}

TestTarget& TestDesign::AddParameter(const std::u16string& name, int32_t position) {
    auto p = std::make_unique<TestTarget>(this, *this, kBindParameter, u"Parameter");
    p->SetName(name);
    return designtest_detail::InsertAt(parameters, std::move(p), position);
}

// Safe to repeat: an existing grid keeps its columns and fields.
TestGrid& TestDesign::EnsureGrid() {
    if (!grid) grid = std::make_unique<TestGrid>(*this);
    return *grid;
}

int32_t TestDesign::IndexOfBox(const TestBox& box) const {
    return designtest_detail::IndexIn(boxes, &box);
}

// Sizes are in centimetres: a width of 21 less two margins of 2.5 leaves 16 for the design
// surface. The orientation stays 1 even for a width greater than the height. The layout width is
// updated last, once paper and margins are set.
void SetA4Paper(CDSReport& report, double width, double height) {
    const DSUnitFactors& f = report.GetUnitFactors();
    report.PaperOrientation = 1;
    report.PaperWidth.SetUnitsX(width, f);
    report.PaperHeight.SetUnitsY(height, f);
    report.LeftMargin.SetUnitsX(2.5, f);
    report.RightMargin.SetUnitsX(2.5, f);
    report.TopMargin.SetUnitsY(2.5, f);
    report.BottomMargin.SetUnitsY(2.5, f);
    report.UpdateLayoutWidth();
}

}  // namespace designtest
