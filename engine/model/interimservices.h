// Interim forms of the parts of a report that belong to other subsystems (the detail grid, the
// page engine, the graphics and utility objects, the script host, the
// designer's host link). Each holds only what the report needs to own,
// walk and delete it; the full classes of those subsystems replace them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/model/object.h"

namespace vexil {

class CVXReport;

class CVXRecordset;

// The detail grid (interim: object base and its recordset; it cannot read its template object
// yet).
class CVXDetailGrid : public CVXObject {
public:
    explicit CVXDetailGrid(CVXReport* report);
    ~CVXDetailGrid() override;
    const char16_t* GetTypeName() const override { return u"DetailGrid"; }
    // The grid's data (owner kind detail grid); always present.
    CVXRecordset* GetRecordset() const { return recordset_.get(); }
    // Fails: the grid's template reading is not available in the interim form.
    bool DecodeProperties() override;
    // The "DetailGrid" object with the object-base keys.
    void EncodeProperties() override;

private:
    std::unique_ptr<CVXRecordset> recordset_;
};

// The page engine (interim: nothing generated, nothing to clear).
class CvxPageEngine {
public:
    explicit CvxPageEngine(CVXReport* owner) : owner_(owner) {}
    virtual ~CvxPageEngine();
    // Destroys the generated pages (none in the interim form).
    void Clear() {}
    // Prepares deletion (nothing to do in the interim form).
    void Reset() {}
    int32_t GetPageCount() const { return 0; }
    CVXReport* GetOwner() const { return owner_; }

private:
    CVXReport* owner_;
};

class IvxGraphics;

// The report's graphics object (interim: owner and the surface it is bound to while a control's
// custom drawing runs).
class CVXGraphics {
public:
    explicit CVXGraphics(CVXReport* owner) : owner_(owner) {}
    virtual ~CVXGraphics();
    CVXReport* GetOwner() const { return owner_; }
    void BindSurface(IvxGraphics* surface) { surface_ = surface; }
    IvxGraphics* GetSurface() const { return surface_; }

private:
    CVXReport* owner_;
    IvxGraphics* surface_ = nullptr;
};

// The report's utility object (interim: owner only).
class CVXUtility {
public:
    explicit CVXUtility(CVXReport* owner) : owner_(owner) {}
    virtual ~CVXUtility();
    CVXReport* GetOwner() const { return owner_; }

private:
    CVXReport* owner_;
};

// The export option objects (engine/model/exportoption.h).
class CVXExportOption;

// The report's script host, created on the first script run.
class ReportScriptHost {
public:
    virtual ~ReportScriptHost();
};

class CVXRecordset;
class CVXGroup;
class CVXSection;
class CVXField;
class CVXTextBox;
class CVXControl;
class CVXChart;

// The one receiver of a report's events: a hosting designer, the server library's attached
// handlers or a test. One operation per report event, in the order of the event list; each does
// nothing by default, so a receiver overrides only what it listens to. The report passed is the
// one that raised the event (a sub-report reaches its parent's receiver). Objects and texts are
// borrowed for the duration of the call; the receiver is held by the report, not owned.
class IvxReportHost {
public:
    virtual ~IvxReportHost();
    virtual void OnInitialize(CVXReport* report) {}
    virtual void OnFetchRecord(CVXReport* report, CVXRecordset* recordset) {}
    virtual void OnBeforePostRecord(CVXReport* report, CVXRecordset* recordset) {}
    virtual void OnBeforeSort(CVXReport* report, CVXRecordset* recordset, const char16_t* sortFields) {}
    virtual void OnRuntimeError(CVXReport* report, int32_t errorId, const char16_t* message) {}
    virtual void OnProcessBegin(CVXReport* report) {}
    virtual void OnProcessEnd(CVXReport* report) {}
    virtual void OnGroupBegin(CVXReport* report, CVXGroup* group) {}
    virtual void OnGroupEnd(CVXReport* report, CVXGroup* group) {}
    virtual void OnProcessRecord(CVXReport* report) {}
    virtual void OnGeneratePagesBegin(CVXReport* report) {}
    virtual void OnGeneratePagesEnd(CVXReport* report) {}
    virtual void OnPageProcessRecord(CVXReport* report) {}
    virtual void OnPageStart(CVXReport* report) {}
    virtual void OnPageEnd(CVXReport* report) {}
    virtual void OnSectionFormat(CVXReport* report, CVXSection* section) {}
    virtual void OnFieldGetDisplayText(CVXReport* report, CVXField* field) {}
    virtual void OnTextBoxGetDisplayText(CVXReport* report, CVXTextBox* textBox) {}
    virtual void OnControlCustomDraw(CVXReport* report, CVXControl* control, CVXGraphics* graphics) {}
    virtual void OnChartRequestData(CVXReport* report, CVXChart* chart) {}
    virtual void OnPrintBegin(CVXReport* report) {}
    virtual void OnPrintEnd(CVXReport* report) {}
    virtual void OnPrintAborted(CVXReport* report) {}
    virtual void OnPrintPage(CVXReport* report, int32_t pageNo) {}
    virtual void OnExportBegin(CVXReport* report, CVXExportOption* option) {}
    virtual void OnExportEnd(CVXReport* report, CVXExportOption* option) {}
    virtual void OnShowPreviewWnd(CVXReport* report) {}
};

}  // namespace vexil
