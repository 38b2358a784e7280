// The design report: the root of the designer's own object tree. The designer builds one over the
// engine report it edits (CopyFromEngine with children copies every value and child in: pictures
// and fonts as independent copies), lets the property grid, the layout windows and the undo
// history work on the design objects only, and writes the whole tree back when the design is
// posted (CopyToEngine clears the engine report and re-creates every engine object).
//
// The root holds the report-wide values (page and paper settings, design grid, fonts, pictures,
// scripts, the report's own data query), owns the sections, the parameters, the image list and
// the detail grid, and offers the structure edits, the layout helpers of the layout windows and
// rulers (margins by paper rotation, snapping to the design grid), the names of new objects and
// object paths for the undo history.
//
// Lengths: DSLength values, design units (1/256 screen pixel at 100 % zoom) and report units
// (Unit: 1 cm, 2 inch) kept in step through the unit factors, which come from the screen metrics
// (render/graphics/screenmetrics.h).
//
// Parts built elsewhere in the design model (the controls of sections, the detail grid) register
// their operations (RegisterDesignParts). While a part is missing, copying in an engine report
// that holds it refuses with a CvxException naming the part before anything changes.
//
// Failures: the property setters refuse values out of range with 26565, 26566 or 24214 before
// anything changes; everything else reports through the host. Designer window thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "designer/model/cells.h"
#include "designer/model/object.h"
#include "designer/model/parameters.h"
#include "designer/model/sections.h"
#include "engine/model/report/htmloptions.h"

namespace marvane {
class CmvFontData;
class FontCache;
}  // namespace marvane

namespace vexil {

class CDSControl;
class CDSRecordset;
class CVXControls;
class CVXDetailGrid;
class CVXFont;
class CVXPrinter;
class CvxGraphicsBase;
class CvxPicture;
class DSPropertyBuilder;

// A visit of an object of the design tree.
using DSObjectVisitor = void (*)(CDSObject& object, void* context);

// The operations of the parts of a design report that other parts of the model build. Each part
// registers them once at module start, before any design report is made.
struct DSControlsPart {
    // Replaces the cell's controls by new design controls read from the engine collection.
    void (*copyIn)(CDSCellRoot& cell, CVXControls& engine,
                   std::vector<std::unique_ptr<CDSControl>>& controls);
    // Writes each control into a new engine control of its type.
    void (*copyOut)(const std::vector<std::unique_ptr<CDSControl>>& controls, CVXControls& engine);
    // Refuses (CvxException naming the part) a collection holding controls the part cannot
    // design, before anything is copied.
    void (*checkCopyIn)(CVXControls& engine);
};
struct DSDetailGridPart {
    // A new, empty design detail grid of the report.
    std::unique_ptr<CDSObject> (*create)(CDSReport& report);
    void (*copyIn)(CDSObject& grid, CVXDetailGrid& engine);
    void (*copyOut)(CDSObject& grid, CVXDetailGrid& engine);
    // The visitor on the grid, its bands with their objects, each group with its sections.
    void (*forEachObject)(CDSObject& grid, DSObjectVisitor visitor, void* context);
    void (*convertUnits)(CDSObject& grid, int32_t fromUnit, int32_t toUnit);
    void (*invalidateFontCaches)(CDSObject& grid);
    // The width the design surface widens to for the grid (its total column width, design units),
    // or -1 when the grid does not ask for it (more than one page column).
    int32_t (*widenedWidth)(CDSObject& grid);
};
// Null leaves a part unregistered.
void RegisterDesignParts(const DSControlsPart* controls, const DSDetailGridPart* grid);
const DSControlsPart* GetControlsPart();
const DSDetailGridPart* GetDetailGridPart();

// A node of the report explorer over a list of the report's: no values, only its identity.
class CDSRootNodeWrap : public CDSObject {
public:
    CDSRootNodeWrap(CDSReport& report, int32_t imageIndex, int32_t objectType,
                    const char16_t* typeName, int32_t typeTextId);
    std::u16string GetTypeText() const override;
    // Object types above 1000 take no part in the explorer's multiple selection.
    int32_t GetObjectType() const override { return objectType_; }
    std::u16string GetTypeName() const override { return typeName_; }
    std::u16string GetTypeDisplayName() const override;

protected:
    CDSReport& report_;

private:
    int32_t objectType_;
    const char16_t* typeName_;
    int32_t typeTextId_;
};

// The node over the report's parameters ("Parameters", 1001).
class CDSParameterRootNodeWrap : public CDSRootNodeWrap {
public:
    explicit CDSParameterRootNodeWrap(CDSReport& report);
    // Each parameter by itself.
    void AddChildrenToExplorerTree(DSTreeItem parentItem) override;
    void AddChildrenToInspectorList() override;
};

// The node over the floating section's controls ("FloatControls", 1004).
class CDSFloatControlsRootNodeWrap : public CDSRootNodeWrap {
public:
    explicit CDSFloatControlsRootNodeWrap(CDSReport& report);
    // Those of the floating section's cell.
    void AddChildrenToExplorerTree(DSTreeItem parentItem) override;
    void AddChildrenToInspectorList() override;
};

class CDSReport : public CDSObject, public IDSRoot, public CvxHtmlOptions {
public:
    // The tree stands over `engineReport` (not owned; null for a report made for nothing, which
    // posts nowhere). A host of null makes a tree that records no undo step and notifies nobody.
    // The caller then copies the engine report in: ReloadFromEngine(*engineReport, 1).
    CDSReport(IDesignerHost* host, CVXReport* engineReport);
    ~CDSReport() override;

    // ---- CDSObject ----
    std::u16string GetTypeText() const override;
    int32_t GetObjectType() const override { return 1; }
    std::u16string GetTypeName() const override { return u"Report"; }
    std::u16string GetTypeDisplayName() const override;
    DSClassId GetClassId() const override { return dsclass::kReport; }
    // Keeps Unit as SavedUnit and answers the scratch report.
    CVXObject* CreateEngineObject() override;
    // The page header, each report header, the detail grid, each report footer, the page footer,
    // the floating controls' node and the parameters' node, each with its children.
    void AddChildrenToExplorerTree(DSTreeItem parentItem) override;
    void AddChildrenToInspectorList() override;
    // {1, 0, 0}.
    void AppendObjectPath(ObjectPath& path) const override;
    std::u16string GetFullDisplayName() const override { return GetDisplayName(); }
    // Makes the report the only selected object.
    void Select(bool extend) override;
    // Kinds 2, 6 and 7: the parameter, report header or footer at the position, clamped to the
    // last one; null for an empty list and for every other kind.
    CDSObject* FindChildByPathStep(const PathStep& step) override;
    // The report is never deleted: it has no parent to be deleted from.
    CDSObject* GetDeleteTarget() override { return nullptr; }
    bool HasFont() const override { return true; }
    const marvane::CmvFont* GetFont() const override { return font_.get(); }
    // Either marks every section's fonts stale and repaints.
    void SetFont(std::unique_ptr<marvane::CmvFont> font) override;
    std::unique_ptr<marvane::CmvFont> DetachFont() override;
    void CopyFromEngine(CVXObject& engine, int32_t copyScope) override;
    void CopyToEngine(CVXObject& engine, int32_t copyScope) override;
    // After an undo or redo restored a report property: repaints, converts the lengths from
    // SavedUnit to Unit (no value conversion), notifies 0x40, and in the page-design view
    // reloads the background picture of BackImageFile.
    void OnPropertyRestored(const CPropertyBase* property) override;

    // ---- IDSRoot ----
    CDSObject& GetRootObject() override { return *this; }
    IDesignerHost* GetHost() const override { return host_; }
    const DSUnitFactors& GetUnitFactors() const override { return factors_; }
    // Over every object ForEachObject visits.
    bool IsNameInUse(const std::u16string& name) const override;
    CDSObject* FindObjectByPath(const ObjectPath& path) override;
    // Parameters (kind 2), page header (4), page footer (5), report headers (6) and footers (7);
    // null for other kinds.
    CDSObject* RecreateObjectAtPath(const ObjectPath& path) override;
    IDetailGridBinding* GetDetailGridBinding() override;
    IBindTarget* FindParameter(const std::u16string& name) override;

    // ---- CvxHtmlOptions ----
    int32_t GetBlankCharsAction() override;
    // The image list's picture at the 1-based index.
    CVXPicture* GetImage(int32_t index) override;

    // ---- Values ----
    bool AlignToGrid = true;
    int32_t GridColsPerUnit = 5;
    int32_t GridRowsPerUnit = 5;
    bool ShowGrid = true;
    int32_t Unit = 1;
    std::u16string Title, Author, Description;
    int32_t CodePage = 65001;
    uint32_t BackColor = 0xFFFFFF;
    std::u16string BackImageFile;
    bool BackImagePreview = false;
    bool BackImagePrint = false;
    int32_t WatermarkAlignment = 3;
    int32_t WatermarkSizeMode = 1;
    int32_t PageDivideCount = 1;
    double PageDivideSpacing = 0;  // report units
    bool PageDivideLine = false;
    bool PrintAsDesignPaper = true;
    bool MonoPrint = false;
    bool MirrorMargins = false;
    bool AbortOnError = false;
    bool ContinuePrint = false;
    std::u16string PrinterName, PaperName;
    int32_t PaperSize = 0;
    DSLength PaperWidth, PaperHeight;  // horizontal, vertical
    DSLength TopMargin, BottomMargin;  // vertical
    DSLength LeftMargin, RightMargin;  // horizontal
    int32_t PaperOrientation = 0;      // the engine's Oriention: 1 portrait, 2 landscape
    int32_t PrintRotation = 0;         // quarter turns
    DSLength PrintOffsetX, PrintOffsetY;
    bool PrintOffsetSaveToLocal = false;
    std::u16string GlobalScript, InitializeScript, ProcessBeginScript, ProcessEndScript,
        PageStartScript, PageEndScript, BeforeSortScript, ExportBeginScript, ExportEndScript,
        PrintBeginScript, PrintEndScript, PrintPageScript, GeneratePagesBeginScript,
        GeneratePagesEndScript, ShowPreviewWndScript;
    std::u16string ConnectionString, QuerySQL, XmlTableName;
    bool SkipQuery = false;
    std::u16string TOCReportHeader;
    int32_t TOCColumnCount = 1;
    // The width of the design surface (design units; -1 until known), and whether it was
    // widened for the detail grid.
    int32_t LayoutWidth = -1;
    bool AutoWidth = false;
    int32_t RulerDivisions = 5;
    // The unit in force when the engine counterpart was last asked for or Unit last changed.
    int32_t SavedUnit = 1;

    // Pictures (held by the design side; null: none) and the picture BackImageFile names, loaded
    // for the page-design view.
    std::unique_ptr<CvxPicture> BackImage;
    std::unique_ptr<CvxPicture> Watermark;
    CVXPicture* GetBackImageFilePicture() const { return backImageFilePicture_.get(); }

    CVXReport* GetEngineReport() const { return engineReport_; }
    marvane::FontCache& GetFontPool() const { return *fontPool_; }
    // The font pool's alternate-font text.
    std::u16string GetAlternateFonts() const;
    // A new text (when it differs): stored, every section's fonts marked stale, the layout
    // repainted.
    void SetAlternateFonts(const std::u16string& text);
    // A font of the report's pool with the data (what copy-in and the Font property make).
    std::unique_ptr<marvane::CmvFont> MakeFont(const marvane::CmvFontData& data) const;
    // Copy-in of a design object's own font: once the engine font resolved its pending data, an
    // engine font of its own is copied into `own` (made in the pool when there is none) and
    // true comes back; an engine font that inherits leaves `own` as it is.
    bool CopyFontFromEngine(CVXFont& engine, std::unique_ptr<marvane::CmvFont>& own) const;
    // Copy-out: an own font that differs from the font the object inherits becomes the engine
    // font's pending data; otherwise the engine font is left as it is.
    static void CopyFontToEngine(const marvane::CmvFont* own, const marvane::CmvFont* inherited,
                                 CVXFont& engine);
    // Validates a font the property grid chose (24214 for a font without face or size) and
    // gives it to the object as one undoable step, made in the report's pool.
    void ApplyFontValue(CDSObject& object, const marvane::CmvFontData& value) const;

    // ---- Children ----
    CDSImageList& GetImageList() const { return *imageList_; }
    CDSObject* GetDetailGrid() const { return detailGrid_.get(); }
    // The detail grid's recordset; null without one.
    CDSRecordset* GetDetailRecordset() const;
    CDSPageHeader* GetPageHeader() const { return pageHeader_.get(); }
    CDSPageFooter* GetPageFooter() const { return pageFooter_.get(); }
    CDSFloatSection& GetFloatSection() const { return *floatSection_; }
    size_t GetReportHeaderCount() const { return reportHeaders_.size(); }
    CDSReportHeader& GetReportHeader(size_t index) const { return *reportHeaders_[index]; }
    size_t GetReportFooterCount() const { return reportFooters_.size(); }
    CDSReportFooter& GetReportFooter(size_t index) const { return *reportFooters_[index]; }
    size_t GetParameterCount() const { return parameters_.size(); }
    CDSParameter& GetParameter(size_t index) const { return *parameters_[index]; }
    CDSParameterRootNodeWrap& GetParameterRoot() { return parameterRoot_; }
    CDSFloatControlsRootNodeWrap& GetFloatControlsRoot() { return floatControlsRoot_; }

    // ---- Structure edits (each inside the section-change bracket) ----
    // The report becomes the only selection and the section windows go.
    void BeginSectionChange();
    // The section windows are built again, the designer's layout updated, change 1 notified.
    void EndSectionChange();
    // A new report header or footer named ReportHeader<n> / ReportFooter<n>, appended.
    CDSReportHeader& AddReportHeader();
    CDSReportFooter& AddReportFooter();
    // A new empty page header or footer in place of any old one.
    CDSPageHeader& CreatePageHeader();
    CDSPageFooter& CreatePageFooter();
    // A new empty detail grid (through its part; refused without it).
    CDSObject& CreateDetailGrid();
    void DeletePageHeader();
    void DeletePageFooter();
    void DeleteDetailGrid();
    void RemoveReportHeader(CDSReportHeader& section);
    void RemoveReportFooter(CDSReportFooter& section);
    // Out of the list and in before the 0-based position counted without it (the count: the
    // end); a position outside 0..count does nothing. Sections notify 1, parameters 2 with the
    // Parameters node.
    void SetReportHeaderOrder(CDSReportHeader& section, int32_t position);
    void SetReportFooterOrder(CDSReportFooter& section, int32_t position);
    void SetParameterOrder(CDSParameter& parameter, int32_t position);
    // 0-based; the count when absent.
    int32_t IndexOfReportHeader(const CDSReportHeader& section) const;
    int32_t IndexOfReportFooter(const CDSReportFooter& section) const;
    int32_t IndexOfParameter(const CDSParameter& parameter) const;

    // ---- Parameters ----
    // A new parameter named Parameter<n>, appended; change 2 with the Parameters node.
    CDSParameter& AddNewParameter();
    // Removes and deletes the parameter; change 2 with the Parameters node.
    void RemoveParameter(CDSParameter& parameter);
    // The first parameter of the name ignoring case; null for an empty name or none.
    CDSParameter* FindParameterByName(const std::u16string& name) const;
    void ForEachParameter(void (*function)(CDSParameter& parameter, void* userValue),
                          void* userValue);
    // "Parameter" and one more than the largest number after "Parameter" among the parameters.
    std::u16string NewParameterName() const;
    bool IsParameterNameUnused(const std::u16string& name) const;
    // The connection of the report's own query: its ConnectionString, else the detail grid
    // recordset's, else the designer's outer connection.
    std::u16string GetReportQueryConnectionString() const;
    // The fallback of the report query's dialog: the detail grid recordset's connection, else
    // the designer's outer one.
    std::u16string GetDetailConnectionString() const;
    // Generates parameters from the fields of the report's own query (see report.cpp); false
    // when nothing was generated.
    bool AutoGenerate();
    // The database query dialog on ConnectionString and QuerySQL (designer action 310); an OK
    // with changed texts records one undo step, stores both and notifies 0x20 with the report.
    bool EditDataQuery();
    // The image list dialog (designer action 314).
    bool EditImageList();

    // ---- Traversal ----
    // The visitor on the report; the detail grid's objects (its part); each of the page header,
    // the page footer, every report header and footer with its controls; the floating controls.
    void ForEachObject(DSObjectVisitor visitor, void* context);
    // The visitor on the section (not the floating section), then on each control of its cells.
    void ForEachObjectInSection(CDSWinSection& section, DSObjectVisitor visitor, void* context);
    // No detail grid, page header or footer, report header or footer, parameter, and no control
    // in the floating section.
    bool IsBlank() const;
    bool CanInsertControl() const;
    bool HasLockedObject();
    // ShowGrid and not the page-design view.
    bool IsGridVisible() const;

    // ---- Names ----
    // The prefix and one more than the largest number that follows the prefix (ignoring case)
    // in the name of an object ForEachObject visits; suffixes beyond the 32-bit range are
    // skipped.
    std::u16string NewSectionName(const std::u16string& prefix);
    // By section type: 1 "PageHeader", 2 "ReportHeader", 3 "ReportFooter", 4 "PageFooter".
    std::u16string NewSectionNameOfType(int32_t sectionType);
    // The control type's template name as prefix.
    std::u16string NewControlName(int32_t controlType);
    std::u16string NewGroupName();
    bool IsNameUnused(const std::u16string& name);

    // ---- Layout helpers (design units) ----
    // The margin at that edge of the design surface for PrintRotation: rotation 1 turns the top
    // margin to the left edge, 2 the right margin, 3 the bottom margin.
    int32_t GetLayoutLeftMargin() const;
    int32_t GetLayoutTopMargin() const;
    int32_t GetLayoutRightMargin() const;
    int32_t GetLayoutBottomMargin() const;
    // The same two in report units (the horizontal ruler's labels).
    double GetLayoutLeftMarginValue() const;
    double GetLayoutRightMarginValue() const;
    // A ruler drag: the margin at that edge gets the design units, through the factor of its
    // own paper axis; false when it already had them.
    bool SetLayoutLeftMargin(int32_t device);
    bool SetLayoutTopMargin(int32_t device);
    bool SetLayoutRightMargin(int32_t device);
    bool SetLayoutBottomMargin(int32_t device);
    // The paper's extents across and down the design surface (PaperOrientation and
    // PrintRotation applied, margins included).
    int32_t GetHorizontalPaperExtent() const;
    int32_t GetVerticalPaperExtent() const;
    // LayoutWidth: the horizontal extent less the layout margins, widened for a wider detail
    // grid where the designer allows it.
    void UpdateLayoutWidth();
    // AlignToGrid is on and Shift is not held.
    bool IsSnapping() const;
    // The nearest line of the design grid, whatever AlignToGrid says.
    int32_t SnapX(int32_t x) const;
    int32_t SnapY(int32_t y) const;
    // One step of the design grid, rounded to design units.
    int32_t GridLineStepX() const;
    int32_t GridLineStepY() const;
    // Unchanged while AlignToGrid is off or Shift is held, else the nearest grid line.
    int32_t SnapToGridX(int32_t x) const;
    int32_t SnapToGridY(int32_t y) const;
    void SnapRectToGrid(VXRect& rect) const;
    // Only with AlignToGrid on, Shift up and one object selected: moved edges snap, an unchanged
    // width or height is kept.
    void SnapMovedRectToGrid(VXRect& rect, const VXRect& before) const;
    // One grid step in design units; 256 (one pixel) while AlignToGrid is off.
    double GetGridStepX() const;
    double GetGridStepY() const;
    // The report as the explorer's root item, then its children (expanded); the inspector's list.
    void FillExplorerTree();
    void FillInspectorList();

    // ---- The design surface ----
    // The designer's zoom (1.0 without a host) and view mode.
    double GetZoom() const;
    bool IsPageDesignView() const;
    // The surface the sections paint on while a paint runs (not owned); null otherwise.
    void SetPaintSurface(CvxGraphicsBase* surface) { paintSurface_ = surface; }
    CvxGraphicsBase* GetPaintSurface() const { return paintSurface_; }

    // ---- Units ----
    // RulerDivisions and the two factors from Unit and the screen's pixels per inch.
    void UpdateUnitFactors();
    // With `convertValues` and different units: the six page lengths from one unit to the other,
    // GridColsPerUnit and GridRowsPerUnit the other way (rounded, kept within 1 and 100);
    // always: every section converts its own lengths and its cells their dots.
    void ConvertLengthUnits(int32_t fromUnit, int32_t toUnit, bool convertValues);
    // Every section's fonts marked stale (the needs-relayout flag).
    void InvalidateFontCaches();
    // Drops the picture of BackImageFile; without BackImage and with a file name, loads it again
    // relative to the designer's main report; repaints.
    void ReloadBackImageFilePicture();
    // The picture of a location a template names (a file relative to the designer's main
    // report, or a web address), read under the template's source rule; null, with a log
    // message, when it cannot be read.
    std::unique_ptr<CVXPicture> LoadTemplatePicture(const std::u16string& location) const;
    // The page settings into the engine's printer settings: the design paper values the engine
    // encodes, then the design margins become the current ones.
    void WritePageSettings(CVXPrinter& printer) const;

    // The report property list.
    static void BuildProperties(DSPropertyBuilder& builder);

private:
    template <class S>
    void AppendSectionOfEngine(std::vector<std::unique_ptr<S>>& list, CVXObject& engine);
    // Refuses the copy-in of an engine report that holds a part not built yet.
    void CheckCopyableParts(CVXReport& engine) const;
    void CopyChildrenFromEngine(CVXReport& engine);
    void CopyChildrenToEngine(CVXReport& engine);
    void ForEachSection(void (*function)(CDSWinSection& section, void* context), void* context);
    void ConvertSectionUnits(int32_t fromUnit, int32_t toUnit);
    void RepaintAll();

    IDesignerHost* host_;
    CVXReport* engineReport_;
    DSUnitFactors factors_;
    CvxGraphicsBase* paintSurface_ = nullptr;
    std::unique_ptr<marvane::FontCache> fontPool_;
    std::unique_ptr<marvane::CmvFont> font_;
    std::unique_ptr<CVXPicture> backImageFilePicture_;
    std::unique_ptr<CDSImageList> imageList_;
    std::unique_ptr<CDSObject> detailGrid_;
    std::unique_ptr<CDSPageHeader> pageHeader_;
    std::unique_ptr<CDSPageFooter> pageFooter_;
    std::unique_ptr<CDSFloatSection> floatSection_;
    std::vector<std::unique_ptr<CDSReportHeader>> reportHeaders_;
    std::vector<std::unique_ptr<CDSReportFooter>> reportFooters_;
    std::vector<std::unique_ptr<CDSParameter>> parameters_;
    CDSParameterRootNodeWrap parameterRoot_;
    CDSFloatControlsRootNodeWrap floatControlsRoot_;
};

// A copy of a picture's bytes (its decoded image is not copied); null for none or no bytes.
std::unique_ptr<CvxPicture> CopyPictureBytes(const CvxPicture* picture);

// The parameters collection: a new parameter recorded for undo, and a move recorded as an order
// step before SetParameterOrder.
CDSParameter& AddParameterWithUndo(CDSReport& report);
void MoveParameterWithUndo(CDSParameter& parameter, int32_t position);

}  // namespace vexil
