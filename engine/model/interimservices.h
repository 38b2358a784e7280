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

// An object made for scripts and clients through the utility object; the report frees all of
// them together.
class CvxCreatedObject {
public:
    virtual ~CvxCreatedObject();
};

class CreatedObjectList {
public:
    void Add(std::unique_ptr<CvxCreatedObject> object);
    // Frees every object of the list.
    void FreeAll() { objects_.clear(); }
    size_t GetCount() const { return objects_.size(); }

private:
    std::vector<std::unique_ptr<CvxCreatedObject>> objects_;
};

// The link that a hosting designer registers on its report.
class IvxReportHost {
public:
    virtual ~IvxReportHost();
};

}  // namespace vexil
