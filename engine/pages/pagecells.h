// The cells of the page-object tree beyond the base: CpgCellBase, the cell of detail grid
// columns and free grids (grid cells: a control there may be moved or skipped when a page cut
// passes through the cell), and the cells of report sections and of the float section.
//
// Failure rules: none of their own; see pagetree.h.
#pragma once

#include <cstdint>

#include "engine/pages/pagetree.h"

namespace vexil {

class CVXCellBase;

// A grid cell (detail grid column title and content cells, free grid cells).
class CpgCellBase : public CpgCellRoot {
public:
    CpgCellBase(CpgObject* parent, CVXCellBase* templ, CvxPageEngineImpl& engine);
    ~CpgCellBase() override;

    bool IsGridCell() const override { return true; }
    // The cell template's BackColor (white without a template).
    uint32_t GetBackColor() const override;
    // A free grid cell (its line widths come from the free grid, not the detail grid).
    virtual bool IsFreeGridCell() const { return false; }
    // Replaces every control by a null control over the same template (the cell keeps its
    // place and frame but draws no content) and clears the growth flags.
    void ReplaceByNullControls();
    CVXCellBase* cellTemplate() const { return cell_; }

private:
    CVXCellBase* cell_;
};

// The cell of a report section (page and report headers and footers): the section's BackColor.
class CpgReportSectionCell : public CpgCellRoot {
public:
    CpgReportSectionCell(CpgSection* section, CVXSection* templ, CvxPageEngineImpl& engine);
    uint32_t GetBackColor() const override;

private:
    CVXSection* sectionTemplate_;
};

// The cell of the float section: white, the report's font.
class CpgFloatCell : public CpgCellRoot {
public:
    CpgFloatCell(CpgSection* section, CvxPageEngineImpl& engine);
    uint32_t GetBackColor() const override { return 0xFFFFFF; }
};

}  // namespace vexil
