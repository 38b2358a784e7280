// Interim forms of the parts of a report that belong to other subsystems (the detail grid, the
// page engine, the graphics and utility objects, export options, the script host, the list of
// created value objects, the designer's host link). Each holds only what the report needs to own,
// walk and delete it; the full classes of those subsystems replace them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/model/object.h"

namespace vexil {

class CVXReport;

// The detail grid (interim: object base only; it cannot read its template object yet).
class CVXDetailGrid : public CVXObject {
public:
    explicit CVXDetailGrid(CVXReport* report);
    const char16_t* GetTypeName() const override { return u"DetailGrid"; }
    // Fails: the grid's template reading is not available in the interim form.
    bool DecodeProperties() override;
    // The "DetailGrid" object with the object-base keys.
    void EncodeProperties() override;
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

// The report's graphics object (interim: owner only).
class CVXGraphics {
public:
    explicit CVXGraphics(CVXReport* owner) : owner_(owner) {}
    virtual ~CVXGraphics();
    CVXReport* GetOwner() const { return owner_; }

private:
    CVXReport* owner_;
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
};

// The report's script host, created on the first script run.
class ReportScriptHost {
public:
    virtual ~ReportScriptHost();
};

// Kinds of the objects made for scripts and clients.
enum VXCreatedObjectKind : int32_t {
    kCreatedBigNum = 0,
    kCreatedDateTime = 1,
    kCreatedTextFormat = 2,
    kCreatedPicture = 4,
    kCreatedBinaryObject = 6,
    kCreatedFont = 7,
};

// The objects that the report made for scripts and clients (value objects, pictures); the
// report frees all of them together, or one at a time when its client frees it.
class CreatedObjectList {
public:
    CreatedObjectList() = default;
    CreatedObjectList(const CreatedObjectList&) = delete;
    CreatedObjectList& operator=(const CreatedObjectList&) = delete;
    ~CreatedObjectList();

    // Takes the object over and returns it. An object of a class with GetUseCount (a picture)
    // is kept by FreeAll while its use count is above 0.
    template <class T>
    T* Add(std::unique_ptr<T> object, int32_t kind) {
        if (!object) return nullptr;
        Entry e;
        e.object = object.get();
        e.kind = kind;
        e.destroy = [](void* o) { delete static_cast<T*>(o); };
        if constexpr (requires(const T& t) { t.GetUseCount(); })
            e.inUse = [](const void* o) { return static_cast<const T*>(o)->GetUseCount() > 0; };
        AddEntry(e);
        return object.release();
    }
    // Frees the object when it is listed; false (nothing freed) otherwise.
    bool Remove(const void* object);
    bool Contains(const void* object) const;
    // Frees every listed object that is not in use.
    void FreeAll();
    size_t GetCount() const { return entries_.size(); }

private:
    struct Entry {
        void* object = nullptr;
        int32_t kind = 0;
        void (*destroy)(void*) = nullptr;
        bool (*inUse)(const void*) = nullptr;
    };
    static constexpr size_t kMaxEntries = 268435455;
    void AddEntry(const Entry& e);
    std::vector<Entry> entries_;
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
