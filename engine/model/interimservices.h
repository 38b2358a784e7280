// Interim forms of the parts of a report that belong to other subsystems (the detail grid, the
// page engine, the graphics and utility objects, export options, the script host, the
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

// Base of the export option objects of a prepared export; deleted through the virtual
// destructor.
class CVXExportOption {
public:
    virtual ~CVXExportOption();
    // The export type of the option (1 XLS, 2 TXT, 3 HTM, 4 RTF, 5 PDF, 6 CSV, 7 image); 0 for
    // an option of no particular type.
    virtual int32_t GetExportType() const { return 0; }
};

// Who an event script handler receives as its Sender: a report object or an export option,
// wrapped in the script class of the given name ("Recordset", "Field", "ExportOption" ...).
// Without an object the handler receives the report.
struct VXScriptSender {
    CVXObject* object = nullptr;
    CVXExportOption* exportOption = nullptr;
    const char* scriptClass = nullptr;
};

// The report's script host: compiles the report's event scripts once per run and runs the
// handler of one event. The script library makes it through the factory it installs at
// start-up (SetScriptHostFactory); without a factory no event script runs. A host belongs to
// the thread that made it.
class ReportScriptHost {
public:
    virtual ~ReportScriptHost();
    // Runs the handler registered for (owner, script name) (a null owner is the report) with
    // the sender. Nothing runs when no handler matches. A failing script, or an engine failure
    // inside one, is thrown (CmvException family); the host stays usable.
    virtual void RunHandler(const char16_t* scriptName, const CVXObject* owner,
                            const VXScriptSender& sender) = 0;
    // The report's preparation number at which a script error was last shown (-1: none yet).
    int32_t LastReportedRun = -1;
};

// Makes the host of a report; throws when the host cannot be made.
using VXScriptHostFactory = std::unique_ptr<ReportScriptHost> (*)(CVXReport* report);
// Installs the process-wide factory (null removes it); set at module start-up.
void SetScriptHostFactory(VXScriptHostFactory factory);
VXScriptHostFactory GetScriptHostFactory();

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
