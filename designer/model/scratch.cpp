/*
 * Hands out objects of the scratch report, creating what is missing on the way. Adding a free grid
 * goes through AddScratchControl to GetScratchControls, which falls back to AddScratchReportHeader
 * when the report has no header yet. The functions that return a reference throw a CvxException in
 * place of a null result, while those that return a pointer pass null on to the caller.
 */
#include "designer/model/scratch.h"

#include "core/exceptions.h"
#include "engine/model/controls/control.h"
#include "engine/model/controls/section.h"
#include "engine/model/report/report.h"
#include "engine/model/values/enums.h"

namespace vexil {

namespace scratch_detail {

[[noreturn]] void RefuseOutOfMemory(const char16_t* what) {
    throw marvane::CvxException(std::u16string(u"The scratch report could not make ") + what +
                                u".");
}

}  // namespace scratch_detail

CVXSection& AddScratchReportHeader(CVXReport& scratch) {
    CVXSection* header = scratch.GetReportHeaders().Add();
    if (!header) scratch_detail::RefuseOutOfMemory(u"a report header");
    return *header;
}

CVXControls& GetScratchControls(CVXReport& scratch) {
    // Reuses the first header, so controls added one after another gather in the same section
    // instead of each getting its own.
    CVXSection* header = scratch.GetReportHeaders().GetCount() > 0
                             ? scratch.GetReportHeaders().GetAt(0)
                             : &AddScratchReportHeader(scratch);
    CVXControls* controls = header ? header->GetControls() : nullptr;
    if (!controls) scratch_detail::RefuseOutOfMemory(u"a control collection");
    return *controls;
}

CVXControl* AddScratchControl(CVXReport& scratch, int32_t controlType) {
    return GetScratchControls(scratch).Add(controlType);
}

CVXFreeGrid& AddScratchFreeGrid(CVXReport& scratch) {
    CVXControl* control = AddScratchControl(scratch, vxctFreeGrid);
    // AsFreeGrid is asked only of a real control, so a failed Add and a control that is no free
    // grid end in the same exception.
    CVXFreeGrid* grid = control ? control->AsFreeGrid() : nullptr;
    if (!grid) scratch_detail::RefuseOutOfMemory(u"a free grid");
    return *grid;
}

// A pure read: unlike GetScratchControls it adds no header to an empty report.
CVXControl* GetScratchFirstControl(CVXReport& scratch) {
    if (scratch.GetReportHeaders().GetCount() == 0) return nullptr;
    CVXSection* header = scratch.GetReportHeaders().GetAt(0);
    CVXControls* controls = header ? header->GetControls() : nullptr;
    return controls ? controls->GetAt(0) : nullptr;
}

CVXDetailGrid& EnsureScratchDetailGrid(CVXReport& scratch) {
    CVXDetailGrid* grid = scratch.EnsureDetailGrid();
    if (!grid) scratch_detail::RefuseOutOfMemory(u"a detail grid");
    return *grid;
}

CVXDetailGrid* GetScratchDetailGrid(CVXReport& scratch) {
    return scratch.GetDetailGrid();
}

}  // namespace vexil
