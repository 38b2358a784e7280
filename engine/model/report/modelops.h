// Operations of the object model that its faces bind beside the members of the classes: the C
// functions of the server library and the script classes call the same ones. Those that delete
// what a caller may still hold take a hook that runs just before each deletion (the script layer
// cuts its script objects off there; the C functions pass none).
//
// Failures: refusals are reported as failed preconditions (26532) under the member's context
// text ("BigNum::Free", "Cell::FreeCell Write" ...) and change nothing; nothing here throws.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/model/report/object.h"

namespace vexil {

class CVXBigNum;
class CVXBinaryObject;
class CVXBorder;
class CVXCellBase;
class CVXColumnCell;
class CVXColumnTitleCells;
class CVXDateTime;
class CVXFont;
class CVXImageList;
class CVXPicture;
class CVXTextFormat;
class CVXUtility;

// ---- Free of the objects a report made for a client or a script

// Frees the object when its report's created-object list holds it (the utility object's makers
// and Clone put it there) and nothing uses it (a picture that a report part shows is in use);
// `beforeDelete` sees its storage first. Any other object (a text box's own text format, an
// export result, a control's font) is reported under "<Class>::Free", stays, and gives false.
bool FreeCreated(CVXBigNum* object, StorageDeletionHook beforeDelete = nullptr);
bool FreeCreated(CVXBinaryObject* object, StorageDeletionHook beforeDelete = nullptr);
bool FreeCreated(CVXDateTime* object, StorageDeletionHook beforeDelete = nullptr);
bool FreeCreated(CVXFont* object, StorageDeletionHook beforeDelete = nullptr);
bool FreeCreated(CVXPicture* object, StorageDeletionHook beforeDelete = nullptr);
bool FreeCreated(CVXTextFormat* object, StorageDeletionHook beforeDelete = nullptr);

// ---- Border

// The width of one side (a side flag of CVXBorder) in the pens' unit: the pen's width where
// Styles draws the side, the inner indent and the inner pen's width where InnerStyles does, and
// on the right and bottom sides the shadow width while Shadow is on.
double GetBorderSideWidth(const CVXBorder& border, int32_t side);
// Shows (sets) or hides (clears) the sides given by the flags of `sides` in Styles, or with
// `inner` in InnerStyles.
void SetBorderSides(CVXBorder& border, bool inner, int32_t sides, bool show);

// ---- Cells

// BorderCustom written: turning it on makes the cell's own border (when there is none), turning
// it off deletes it (`beforeDelete` sees it first) so that the cell draws with the grid's lines
// again; the same value changes nothing.
void ChangeBorderCustom(CVXCellBase& cell, bool custom, StorageDeletionHook beforeDelete = nullptr);
// FreeCell written: switching deletes the inner text box or the free controls (`beforeDelete`
// sees each first); refused while the report runs (RefuseTreeDeletion, "Cell::FreeCell Write").
void ChangeFreeCell(CVXCellBase& cell, bool freeCell, ObjectDeletionHook beforeDelete = nullptr);
// Text of a column title cell and DataField of a column content cell written: the text stored by
// the inner box of a cell in text mode (a title's memo box text, a content's field box data
// field expression); nothing for a free cell. Null stores the empty text.
void SetColumnCellText(CVXColumnCell& cell, const char16_t* text);
// RemoveGroup of a title-cell collection: the group title cell at the 1-based position goes with
// the groups nested in it, the column title cells below it move to the end of the collection
// (`beforeDelete` sees the group cell first); nothing for any other position. Refused while the
// report runs ("ColumnTitleCells::RemoveGroup").
void RemoveTitleGroup(CVXColumnTitleCells& cells, int32_t index,
                      ObjectDeletionHook beforeDelete = nullptr);

// ---- Image list

// Remove and RemoveAll of the report's image list (1-based; other positions change nothing). A
// removed picture that a report part still shows lives on, on the created-object list; any other
// is deleted (`beforeDelete` sees it first).
void RemoveImage(CVXImageList& list, int32_t index, StorageDeletionHook beforeDelete = nullptr);
void RemoveAllImages(CVXImageList& list, StorageDeletionHook beforeDelete = nullptr);

// ---- Utility

// Log and Alert of the utility object: "Alert Message: " and the text as an ordinary message of
// the information level (64), which the server library writes as a message record of its log.
void UtilityLog(CVXUtility& utility, const char16_t* text);

}  // namespace vexil
