// What the design-model tests share (and the design-model benchmark): a recording designer host
// and a small design tree whose objects carry their state through real engine counterparts in
// the host's scratch report.
//
// The tree: a root (TestDesign) holding boxes (TestBox: a shape box or a field box with pens, a
// border, a font and bindings of every kind), parameters, and a detail grid with columns and a
// recordset of fields. Path steps: box {22, control type, index}, parameter {2, 0, index}, grid
// {9, 0, 0}, recordset {10, 0, 0} under the grid, field {11, 0, index}, column {12, 0, index}.
// No GoogleTest in here: the benchmark links it too.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/exceptions.h"
#include "designer/model/bindings.h"
#include "designer/model/host.h"
#include "designer/model/object.h"
#include "designer/model/undo.h"
#include "engine/data/querytext.h"
#include "engine/model/report/report.h"
#include "engine/model/values/enums.h"

namespace vexil {
class CDSReport;
}  // namespace vexil

namespace designtest {

using namespace vexil;

// A UTF-16 text as UTF-8, for messages.
std::string U8(const std::u16string& text);

// The message of the CvxException that `body` throws; empty when it throws none.
std::u16string RefusalOf(const std::function<void()>& body);

// The tables, the text engine and the Simplified Chinese language texts, once per process.
void InitDesignTestEnvironment();

// The text of a file (UTF-8, a byte-order mark dropped) as UTF-16; empty when it cannot be read.
std::u16string ReadTextFile(const std::string& path);
// The report's template as the engine saves it in plain JSON (its SaveKind is kept).
std::u16string PlainTemplateText(CVXReport& report);

// The data sources of a host for the data tools: each scheme gives the fields set here; it
// records the query realised for its owner and the probes of date literals.
class FakeSchemes : public IDataDriverSchemes {
public:
    std::unique_ptr<CvxDataDriverScheme> CreateScheme(CDSObject& owner, bool reportOwner,
                                                      const std::u16string& connection,
                                                      const std::u16string& query) override;
    bool UsesHashDateLiterals(const std::u16string& connection) override;

    std::vector<CvxDataDriverScheme::Field> fields;
    bool opens = true;
    bool reads = true;
    bool hashDates = false;
    int probes = 0;
    int schemesMade = 0;
    std::vector<std::u16string> connections;
    VXRealizedQuery lastQuery;
};

// A designer host that records what the model asks of it.
class RecordingHost : public IDesignerHost {
public:
    struct Note {
        uint32_t change;
        CDSObject* sender;
        bool operator==(const Note&) const = default;
    };

    RecordingHost();
    ~RecordingHost() override;

    void Notify(uint32_t change, CDSObject* sender) override;
    void LockNotifications() override { ++lockDepth; }
    void UnlockNotifications() override;
    void SelectObject(CDSObject& object, bool extend) override;
    void RemoveFromSelection(CDSObject& object) override;
    std::vector<CDSObject*> GetSelectedObjects() const override { return selection; }
    void RepaintDesigner() override { ++repaints; }
    DSTreeItem AddObjectToExplorerTree(DSTreeItem parent, CDSObject& object) override;
    void AddObjectToInspectorList(CDSObject& object) override { inspector.push_back(&object); }
    bool ShowsLocalizedNames() const override { return localized; }
    uint32_t GetOptions() const override { return options; }
    void SetModified() override { ++modified; }
    void MarkPreviewStale() override { ++previewStale; }
    void RaiseDataChange() override { ++dataChanges; }
    void RefreshToolbarState() override { ++toolbarRefreshes; }
    void RebuildDesignTree() override;
    // Counts the call and runs onReplace (a host over a real design report installs a tree
    // built from the content there).
    void ReplaceDesignReport(CVXReport& content) override;
    CVXReport& GetScratchReport() override { return scratch; }
    IDSRoot* GetDesignRoot() override { return root; }
    CUndoManager& GetUndoManager() override { return history; }
    IDesignDialogs* GetDialogs() override { return dialogs; }
    IDataDriverSchemes* GetDataSchemes() override { return schemes; }

    // The design surface.
    double GetZoom() const override { return zoom; }
    int32_t GetViewMode() const override { return viewMode; }
    uint32_t GetGridDotColor() const override { return gridDotColor; }
    uint32_t GetEdgeColor() const override { return edgeColor; }
    bool IsShiftDown() const override { return shiftDown; }
    int32_t GetPanelWidth() const override { return panelWidth; }
    void InvalidatePanelRect(const VXRect& rect, bool erase) override;
    void MarkOnHorzRuler(int32_t first, int32_t second) override;
    void MarkOnVertRuler(int32_t first, int32_t second) override;
    void DestroySectionWindows() override { calls.push_back("destroy windows"); }
    void RebuildSectionWindows() override { calls.push_back("rebuild windows"); }
    void UpdateLayout() override { calls.push_back("update layout"); }
    size_t GetSelectionCount() const override { return selection.size(); }
    bool BlocksInsertion() const override { return blocksInsertion; }
    bool IsFreeLayout() const override { return freeLayout; }
    bool WidensForDetailGrid() const override { return widens; }
    bool ShowsFloatSection() const override { return showsFloatSection; }
    bool IsOnlyLayout() const override { return onlyLayout; }

    // The designer's actions.
    bool IsActionEnabled(int32_t action) override;
    void DoAction(int32_t action) override { actions.push_back(action); }
    std::u16string FindOuterConnectionString() override { return outerConnection; }
    CVXReport* GetMainEngineReport() override { return mainReport; }

    // The notifications delivered so far, and forgets them.
    std::vector<Note> TakeDelivered();

    std::vector<Note> delivered;
    std::vector<Note> queued;
    int lockDepth = 0;
    std::vector<CDSObject*> selection;
    // The explorer's entries {parent item, object}; the item of the n-th entry is n (1-based).
    std::vector<std::pair<DSTreeItem, CDSObject*>> explorer;
    std::vector<CDSObject*> inspector;
    int repaints = 0, modified = 0, previewStale = 0, dataChanges = 0, toolbarRefreshes = 0,
        rebuilds = 0;
    bool localized = true;
    uint32_t options = 0;
    IDesignDialogs* dialogs = nullptr;
    IDataDriverSchemes* schemes = nullptr;
    double zoom = 1.0;
    int32_t viewMode = vxvmInNormalDesign;
    uint32_t gridDotColor = 0x808080;
    uint32_t edgeColor = 0xC0C0C0;
    bool shiftDown = false;
    int32_t panelWidth = 800;
    bool blocksInsertion = false, freeLayout = false, widens = false, showsFloatSection = false,
         onlyLayout = false;
    // The actions enabled (all while it holds -1), and those run.
    std::vector<int32_t> enabledActions{-1};
    std::vector<int32_t> actions;
    std::u16string outerConnection;
    CVXReport* mainReport = nullptr;
    // What the surface was asked: "destroy windows", "panel 1,2,3,4 erase", "ruler h 5 6" ...
    std::vector<std::string> calls;
    std::function<void()> onRebuild;
    std::function<void(CVXReport&)> onReplace;
    int replacements = 0;
    CVXReport scratch;
    IDSRoot* root = nullptr;
    CUndoManager history{*this};
};

class TestDesign;
class TestRecordset;
class TestGrid;

// An object others bind to, with its counters.
class TestTarget : public CDSObject, public IBindTarget {
public:
    TestTarget(CDSObject* parent, TestDesign& design, int32_t kind, const char16_t* typeName);
    ~TestTarget() override;
    std::u16string GetTypeText() const override { return typeName_; }
    std::u16string GetTypeName() const override { return typeName_; }
    CDSObject& GetTargetObject() override { return *this; }
    CObjectAttacher& GetReferrers() override { return referrers; }
    void CollectBindingRecords(std::vector<BindingRecord>& records) override;
    void AppendObjectPath(ObjectPath& path) const override;
    void RemoveFromParent() override;
    // A scratch parameter carries its Lock and Tag.
    CVXObject* CreateEngineObject() override;
    // Tells every referrer that this object is going away (the release steps).
    void ReleaseReferrers();

    CObjectAttacher referrers;
    int32_t kind;

private:
    std::u16string typeName_;
};

class TestRecordset : public CDSObject, public IFieldContainer {
public:
    TestRecordset(TestGrid& grid, TestDesign& design);
    std::u16string GetTypeText() const override { return u"Recordset"; }
    // A recordset goes with its grid: it cannot be deleted directly.
    CDSObject* GetDeleteTarget() override { return nullptr; }
    IBindTarget* FindFieldByName(const std::u16string& name) override;
    CDSObject* FindChildByPathStep(const PathStep& step) override;
    void AppendObjectPath(ObjectPath& path) const override;
    TestTarget& AddField(const std::u16string& name, int32_t position = -1);

    std::vector<std::unique_ptr<TestTarget>> fields;
    TestDesign& design;
};

class TestGrid : public CDSObject, public IDetailGridBinding {
public:
    explicit TestGrid(TestDesign& design);
    ~TestGrid() override;
    std::u16string GetTypeText() const override { return u"DetailGrid"; }
    std::u16string GetTypeName() const override { return u"DetailGrid"; }
    CDSObject& GetGridObject() override { return *this; }
    IBindTarget* FindColumnByName(const std::u16string& name) override;
    CObjectAttacher& GetEdgeReferrers() override { return edges; }
    IFieldContainer* GetRecordset() override { return &recordset; }
    CDSObject* FindChildByPathStep(const PathStep& step) override;
    void AppendObjectPath(ObjectPath& path) const override;
    void CollectBindingRecords(std::vector<BindingRecord>& records) override;
    void RemoveFromParent() override;
    TestTarget& AddColumn(const std::u16string& name, int32_t position = -1);

    TestDesign& design;
    CObjectAttacher edges;
    TestRecordset recordset;
    std::vector<std::unique_ptr<TestTarget>> columns;
};

// A box: a shape box (pens, border) or a field box (its field), both with an alignment, a
// parameter, sort fields with options and related columns.
class TestBox : public CDSObject, public CObjectAttachee {
public:
    enum class Engine { Shape, Field };
    TestBox(TestDesign& design, Engine engine);
    ~TestBox() override;

    std::u16string GetTypeText() const override;
    int32_t GetObjectType() const override { return 6; }
    std::u16string GetTypeName() const override;
    std::u16string GetTypeDisplayName() const override;
    DSClassId GetClassId() const override;
    void Relayout() override { ++relayouts; }
    void Invalidate() override { ++invalidates; }
    CVXObject* CreateEngineObject() override;
    void AppendObjectPath(ObjectPath& path) const override;
    std::u16string GetDisplayName() const override;
    void Select(bool extend) override;
    bool HasFont() const override { return true; }
    const marvane::CmvFont* GetFont() const override { return font.get(); }
    void SetFont(std::unique_ptr<marvane::CmvFont> f) override { font = std::move(f); }
    std::unique_ptr<marvane::CmvFont> DetachFont() override { return std::move(font); }
    DSBorder* GetBorder() override { return &border; }
    void OnBorderChanged() override { ++borderChanges; }
    DSPen* GetPen() override { return &pen; }
    DSPen* GetSecondPen() override { return &secondPen; }
    void CopyFromEngine(CVXObject& engine, int32_t copyScope) override;
    void CopyToEngine(CVXObject& engine, int32_t copyScope) override;
    void RemoveFromParent() override;
    void Redraw() override { ++redraws; }
    void OnPropertyRestored(const CPropertyBase*) override { ++restored; }
    void RepaintSelection() override { ++selectionRepaints; }

    void ReleaseIfAttachedTo(CObjectAttacher& dying) override;
    void OnObjectAdded(CDSObject& object, int32_t kind, int32_t key) override;
    void Reattach() override;
    void Detach() override;
    void DiscardTextLayoutAndInvalidate() override { ++layoutDiscards; }
    void ApplyColumnAlignment() override { ++alignments; }

    TestDesign& design;
    Engine engine;
    DSPen pen;
    DSPen secondPen;
    DSBorder border;
    std::unique_ptr<marvane::CmvFont> font;
    DSTargetBinding field{1, nullptr, {}};
    DSTargetBinding parameter{2, nullptr, {}};
    DSAlignBinding align{3, DSAlignBinding::kNone, nullptr, nullptr, {}};
    ObjectRelOptionList sortFields{*this, 4, true};
    ObjectRelList columns{*this, 5};
    int relayouts = 0, invalidates = 0, redraws = 0, restored = 0, borderChanges = 0,
        layoutDiscards = 0, alignments = 0, selectionRepaints = 0;
};

// The root.
class TestDesign : public CDSObject, public IDSRoot {
public:
    explicit TestDesign(RecordingHost* host);
    ~TestDesign() override;

    std::u16string GetTypeText() const override { return u"Report"; }
    std::u16string GetTypeName() const override { return u"Report"; }
    DSClassId GetClassId() const override { return dsclass::kReport; }
    CDSObject* FindChildByPathStep(const PathStep& step) override;
    void Select(bool extend) override;

    CDSObject& GetRootObject() override { return *this; }
    IDesignerHost* GetHost() const override { return host_; }
    const DSUnitFactors& GetUnitFactors() const override { return factors; }
    bool IsNameInUse(const std::u16string& name) const override;
    CDSObject* FindObjectByPath(const ObjectPath& path) override;
    CDSObject* RecreateObjectAtPath(const ObjectPath& path) override;
    IDetailGridBinding* GetDetailGridBinding() override { return grid.get(); }
    IBindTarget* FindParameter(const std::u16string& name) override;

    TestBox& AddBox(const std::u16string& name, TestBox::Engine engine = TestBox::Engine::Shape,
                    int32_t position = -1);
    TestTarget& AddParameter(const std::u16string& name, int32_t position = -1);
    TestGrid& EnsureGrid();
    int32_t IndexOfBox(const TestBox& box) const;

    DSUnitFactors factors = MakeUnitFactors(1, 96, 96);
    std::vector<std::unique_ptr<TestBox>> boxes;
    std::vector<std::unique_ptr<TestTarget>> parameters;
    std::unique_ptr<TestGrid> grid;

private:
    RecordingHost* host_;
};

// A4 paper (or the size given, cm) portrait with 2.5 cm margins, and the layout width from it:
// a design surface 16 cm wide.
void SetA4Paper(CDSReport& report, double width = 21.0, double height = 29.7);

}  // namespace designtest
