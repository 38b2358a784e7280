/*
 * Carries out model changes that may delete objects which a client or script still refers to. The
 * functions that can delete take an optional hook and call it while the object still exists,
 * passing either its address and size or the tree object itself. Checks that refuse a change, or
 * find nothing to do, come before the hook, so it hears of no deletion that was turned down. The
 * remaining functions work out border widths, switch border sides, set a column cell's text and
 * show a script's message.
 */
#include "engine/model/report/modelops.h"

#include <string>

#include "core/engineui.h"
#include "core/report.h"
#include "engine/model/controls/cell.h"
#include "engine/model/grid/columns.h"
#include "engine/model/controls/controltypes.h"
#include "engine/model/values/font.h"
#include "engine/model/controls/picture.h"
#include "engine/model/report/report.h"
#include "engine/model/report/utility.h"
#include "engine/model/values/values.h"

namespace vexil {

namespace {

// The object's entry of its report's created-object list is the only proof that a client or a
// script owns it; everything else belongs to a part of the report.
template <class T>
bool FreeListed(T* object, const char* task, StorageDeletionHook beforeDelete) {
    // A null object leaves the report null too, so it ends in the same error message and false as
    // an object missing from the list.
    CVXReport* report = object ? object->GetOwner() : nullptr;
    if (!report || !report->GetCreatedObjects().Contains(object)) {
        marvane::ShowTaskPreconditionError(
            task, "Only an object made by the utility object or by Clone can be freed.");
        return false;
    }
    // Decided at compile time: only types with a GetUseCount member get this check, the others go
    // straight on to deletion.
    if constexpr (requires(const T& t) { t.GetUseCount(); }) {
        if (object->GetUseCount() > 0) {
            marvane::ShowTaskPreconditionError(task, "The picture is still shown by the report.");
            return false;
        }
    }
    // The hook and the report's own notice must both run before Remove, while the address still
    // belongs to this object.
    if (beforeDelete) beforeDelete(object, sizeof(T));
    report->NotifyStorageDestroyed(object, sizeof(T));
    return report->GetCreatedObjects().Remove(object);
}

}  // namespace

bool FreeCreated(CVXBigNum* object, StorageDeletionHook beforeDelete) {
    return FreeListed(object, "BigNum::Free", beforeDelete);
}
bool FreeCreated(CVXBinaryObject* object, StorageDeletionHook beforeDelete) {
    return FreeListed(object, "BinaryObject::Free", beforeDelete);
}
bool FreeCreated(CVXDateTime* object, StorageDeletionHook beforeDelete) {
    return FreeListed(object, "DateTime::Free", beforeDelete);
}
bool FreeCreated(CVXFont* object, StorageDeletionHook beforeDelete) {
    return FreeListed(object, "Font::Free", beforeDelete);
}
bool FreeCreated(CVXPicture* object, StorageDeletionHook beforeDelete) {
    return FreeListed(object, "Picture::Free", beforeDelete);
}
bool FreeCreated(CVXTextFormat* object, StorageDeletionHook beforeDelete) {
    return FreeListed(object, "TextFormat::Free", beforeDelete);
}

// ---- Border -----------------------------------------------------------------------------------

double GetBorderSideWidth(const CVXBorder& border, int32_t side) {
    // With outer pen 1, inner indent 2, inner pen 1 and shadow 3, a right side drawn in both
    // styles gives 1 + 2 + 1 + 3 = 7, and the left side 4. The shadow counts on the right and
    // bottom even when no line is drawn there.
    double width = (border.Styles & side) ? border.Pen.Width : 0;
    if (border.InnerStyles & side) width += border.InnerIndent + border.InnerPen.Width;
    if (border.Shadow && (side & (CVXBorder::kSideRight | CVXBorder::kSideBottom)))
        width += border.ShadowWidth;
    return width;
}

void SetBorderSides(CVXBorder& border, bool inner, int32_t sides, bool show) {
    int32_t& bits = inner ? border.InnerStyles : border.Styles;
    // Other sides keep their bits: from 5, showing side 2 gives 7, and hiding side 4 gives 1.
    bits = show ? bits | sides : bits & ~sides;
}

// ---- Cells ------------------------------------------------------------------------------------

void ChangeBorderCustom(CVXCellBase& cell, bool custom, StorageDeletionHook beforeDelete) {
    if (custom == cell.BorderCustom) return;
    cell.BorderCustom = custom;
    if (custom) {
        cell.EnsureBorder();
    } else if (CVXBorder* border = cell.GetBorder()) {
        // Reached only when a border object exists, so the hook never receives null.
        if (beforeDelete) beforeDelete(border, sizeof(CVXBorder));
        cell.DropBorder();
    }
}

void ChangeFreeCell(CVXCellBase& cell, bool freeCell, ObjectDeletionHook beforeDelete) {
    if (freeCell == cell.GetFreeCell()) return;
    if (RefuseTreeDeletion(&cell, "Cell::FreeCell Write")) return;
    // Controls are numbered from 1. They are announced when the cell changes in either direction,
    // and only after the refusal check above has passed.
    if (beforeDelete)
        for (int32_t i = 1; i <= cell.Controls.GetCount(); ++i)
            if (CVXObject* control = cell.Controls.ItemAt(i)) beforeDelete(*control);
    cell.SetFreeCell(freeCell);
}

void SetColumnCellText(CVXColumnCell& cell, const char16_t* text) {
    // A free cell is left alone. Otherwise the text becomes a memo box's text or a field box's
    // data field name; with another inner control, or none, nothing changes.
    if (cell.GetFreeCell()) return;
    CVXControl* inner = cell.GetInnerControl();
    const char16_t* value = text ? text : u"";
    if (CVXMemoBox* memo = inner ? inner->AsMemoBox() : nullptr)
        memo->Text = value;
    else if (CVXFieldBox* field = inner ? inner->AsFieldBox() : nullptr)
        field->DataField = value;
}

void RemoveTitleGroup(CVXColumnTitleCells& cells, int32_t index, ObjectDeletionHook beforeDelete) {
    CVXColumnTitleCell* group = cells.Item(index);
    // An index without a cell, or a title cell that is no group, is ignored silently.
    if (!group || !group->GetGroupTitle()) return;
    if (RefuseTreeDeletion(cells.GetColumnTitle(), "ColumnTitleCells::RemoveGroup")) return;
    if (beforeDelete) beforeDelete(*group);
    cells.RemoveGroupAt(index);
}

// ---- Image list -------------------------------------------------------------------------------

void RemoveImage(CVXImageList& list, int32_t index, StorageDeletionHook beforeDelete) {
    CVXPicture* picture = list.Item(index);
    if (!picture) return;
    // A picture still in use leaves the list without being announced to the hook.
    if (beforeDelete && picture->GetUseCount() <= 0) beforeDelete(picture, sizeof(CVXPicture));
    list.Remove(index);
}

void RemoveAllImages(CVXImageList& list, StorageDeletionHook beforeDelete) {
    // Every unused picture is announced before the list is emptied, so the positions do not shift
    // during the loop.
    if (beforeDelete)
        for (int32_t i = 1; i <= list.Count(); ++i)
            if (CVXPicture* picture = list.Item(i); picture->GetUseCount() <= 0)
                beforeDelete(picture, sizeof(CVXPicture));
    list.RemoveAll();
}

// ---- Utility ----------------------------------------------------------------------------------

void UtilityLog(CVXUtility&, const char16_t* text) {
    // A null text shows the prefix alone.
    marvane::ShowMessageBox(u"Alert Message: " + std::u16string(text ? text : u""),
                            marvane::kMbOk | marvane::kMbIconInformation);
}

}  // namespace vexil
