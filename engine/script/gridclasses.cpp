// Script classes of the grids: DetailGrid, Column, the column cells (ColumnCell,
// ColumnContentCell, ColumnTitleCell), the column bands (ColumnSection, ColumnContent,
// ColumnTitle), CrossTab, and the free grid with its cells, columns and rows (FreeGrid,
// FreeGridCell, FreeGridColumn, FreeGridRow). The collections sit with the other collections.
//
// Failure rules:
// - Engine operations report their own failures and give neutral values (null, nothing done).
// - Columns that go away (`ClearColumns`) are cut off their script objects with their cells
//   first, and so are group title cells that go away (`ClearGroupTitles`, `RemoveGroup`);
//   `IsCrossTab` turned off cuts off the cross table's script object, and a deleted detail grid
//   or free grid takes the script objects of all its parts along.
// - A free grid's `ColumnAt` and `RowAt` below 1 give null and store nothing.
// - Cross tables do not run yet: every CrossTab member gives its neutral value (an empty text,
//   false, 0, null, nothing done) and the first use in a report run reports that once.
#include "core/exceptions.h"
#include "core/report.h"
#include "engine/data/recordset.h"
#include "engine/model/columns.h"
#include "engine/model/detailgrid.h"
#include "engine/model/freegrid.h"
#include "engine/model/interimservices.h"
#include "engine/model/report.h"
#include "engine/script/jsengine.h"

namespace vexil::script {

namespace {

// The script objects of a cell (its font, border and controls, the inner text box among them).
void CutOffCell(CVXCellBase* cell) {
    if (!cell) return;
    CutOffControls(cell->Controls);
    InvalidateWrappersWithin(cell, sizeof(CVXCellBase));
}

// The script objects of a group title cell and of the group title cells nested in it (the
// column title cells below them stay: they move, they are not deleted).
void CutOffGroupTitle(CVXColumnTitleCell* group) {
    if (!group || !group->GetGroupTitle()) return;
    if (CVXColumnTitleCells* subs = group->GetSubTitles()) {
        for (int32_t i = 1; i <= subs->GetCount(); ++i) CutOffGroupTitle(subs->Item(i));
        InvalidateWrappers(subs);
    }
    CutOffCell(group);
    InvalidateWrappersWithin(group, sizeof(CVXColumnTitleCell));
}

void CutOffGroupTitles(CVXColumnTitleCells& cells) {
    for (int32_t i = 1; i <= cells.GetCount(); ++i) CutOffGroupTitle(cells.Item(i));
}

CVXDetailGrid* DgThis(MemberCall& c) {
    return c.This<CVXDetailGrid>(kClsDetailGrid);
}

#define VX_GRID_FIELD(NAME) VX_SCRIPT_FIELD(kClsDetailGrid, CVXDetailGrid, NAME)
#define VX_GRID_VALUE(NAME, MEMBER, CLS)                                          \
    VX_SCRIPT_GETTER(NAME, [](MemberCall& c) {                                    \
        return WrapValue(c.ctx, &DgThis(c)->MEMBER, CLS);                         \
    })
#define VX_GRID_OBJECT(NAME, EXPR, CLS)                                           \
    VX_SCRIPT_GETTER(NAME, [](MemberCall& c) {                                    \
        CVXDetailGrid* g = DgThis(c);                                             \
        return WrapEngineObject(c.ctx, (EXPR), CLS);                              \
    })

const ScriptMember kDetailGridMembers[] = {
    VX_GRID_FIELD(AppendBlankCol),
    VX_GRID_FIELD(AppendBlankColWidth),
    VX_GRID_FIELD(AppendBlankRow),
    VX_GRID_FIELD(AppendBlankRowAtLast),
    VX_GRID_FIELD(BackColor),
    VX_GRID_VALUE("Border", Border, kClsBorder),
    VX_GRID_FIELD(BorderPrintType),
    VX_GRID_FIELD(CenterView),
    VX_GRID_VALUE("ColLinePen", ColLinePen, kClsPen),
    VX_GRID_OBJECT("ColumnContent", &g->ColumnContent, kClsColumnContent),
    VX_SCRIPT_GETTER("Columns",
                     [](MemberCall& c) {
                         return WrapCollection(c.ctx, &DgThis(c)->Columns, kClsColumns);
                     }),
    VX_GRID_OBJECT("ColumnTitle", &g->ColumnTitle, kClsColumnTitle),
    VX_GRID_OBJECT("CrossTab", g->GetCrossTab(), kClsCrossTab),
    VX_GRID_FIELD(DetailToLastPage),
    VX_GRID_FIELD(FixCols),
    VX_GRID_VALUE("Font", Font, kClsFont),
    VX_GRID_FIELD(GridLinePrintType),
    VX_SCRIPT_GETTER("Groups",
                     [](MemberCall& c) {
                         return WrapCollection(c.ctx, &DgThis(c)->Groups, kClsGroups);
                     }),
    VX_GRID_FIELD(GrowToBottom),
    VX_SCRIPT_PROPERTY(
        "IsCrossTab", [](MemberCall& c) { return c.Result(DgThis(c)->GetIsCrossTab()); },
        [](MemberCall& c) {
            const bool v = c.Bool(0);
            CVXDetailGrid* g = DgThis(c);
            if (v == g->GetIsCrossTab()) return c.Undefined();
            if (!v && RefuseTreeDeletion(g, "DetailGrid::IsCrossTab Write")) return c.Undefined();
            if (!v && g->GetCrossTab()) InvalidateWrappers(g->GetCrossTab());
            g->SetIsCrossTab(v);
            return c.Undefined();
        }),
    VX_GRID_FIELD(NewPage),
    VX_GRID_FIELD(PageColumnCount),
    VX_GRID_FIELD(PageColumnDirection),
    VX_GRID_FIELD(PageColumnGroupNA),
    VX_GRID_FIELD(PageColumnSpacing),
    VX_GRID_FIELD(PrintAdaptFitText),
    VX_GRID_FIELD(PrintAdaptMethod),
    VX_GRID_FIELD(PrintAdaptRepeat),
    VX_GRID_FIELD(PrintAdaptRFCStep),
    VX_GRID_FIELD(PrintAdaptTryToOnePage),
    VX_GRID_OBJECT("Recordset", g->GetRecordset(), kClsRecordset),
    VX_GRID_VALUE("RowLinePen", RowLinePen, kClsPen),
    VX_GRID_FIELD(ShowColLine),
    VX_GRID_FIELD(ShowRowLine),
    VX_SCRIPT_METHOD("AddColumn",
                     [](MemberCall& c) {
                         const std::u16string name = c.Text(0), title = c.Text(1),
                                              field = c.Text(2);
                         const double width = c.Num(3);
                         return WrapEngineObject(
                             c.ctx,
                             DgThis(c)->AddColumn(name.c_str(), title.c_str(), field.c_str(), width),
                             kClsColumn);
                     }),
    VX_SCRIPT_METHOD("AddGroupTitle",
                     [](MemberCall& c) {
                         const std::u16string name = c.Text(0), title = c.Text(1);
                         return WrapEngineObject(c.ctx,
                                                 DgThis(c)->AddGroupTitle(name.c_str(), title.c_str()),
                                                 kClsColumnTitleCell);
                     }),
    VX_SCRIPT_METHOD("ClearColumns",
                     [](MemberCall& c) {
                         CVXDetailGrid* g = DgThis(c);
                         if (RefuseTreeDeletion(g, "DetailGrid::ClearColumns")) return c.Undefined();
                         for (int32_t i = 1; i <= g->Columns.GetCount(); ++i)
                             CutOffColumn(static_cast<CVXColumn*>(g->Columns.ItemAt(i)));
                         g->ClearColumns();
                         return c.Undefined();
                     }),
    VX_SCRIPT_METHOD("ClearGroupTitles",
                     [](MemberCall& c) {
                         CVXDetailGrid* g = DgThis(c);
                         if (RefuseTreeDeletion(g, "DetailGrid::ClearGroupTitles"))
                             return c.Undefined();
                         CutOffGroupTitles(g->ColumnTitle.TitleCells);
                         g->ClearGroupTitles();
                         return c.Undefined();
                     }),
    VX_SCRIPT_METHOD("ColumnByShowOrder",
                     [](MemberCall& c) {
                         const int32_t order = c.Int(0);
                         return WrapEngineObject(c.ctx, DgThis(c)->ColumnByShowOrder(order),
                                                 kClsColumn);
                     }),
    VX_SCRIPT_METHOD("ColumnMoveTo",
                     [](MemberCall& c) {
                         const std::u16string column = c.Text(0), group = c.Text(1);
                         const int32_t order = c.Int(2);
                         DgThis(c)->ColumnMoveTo(column.c_str(), group.c_str(), order);
                         return c.Undefined();
                     }),
    VX_SCRIPT_METHOD("ColumnMoveToEnd",
                     [](MemberCall& c) {
                         const std::u16string name = c.Text(0);
                         DgThis(c)->ColumnMoveToEnd(name.c_str());
                         return c.Undefined();
                     }),
    VX_SCRIPT_METHOD("FindGroupTitleCell",
                     [](MemberCall& c) {
                         const std::u16string name = c.Text(0);
                         return WrapEngineObject(c.ctx, DgThis(c)->FindGroupTitleCell(name.c_str()),
                                                 kClsColumnTitleCell);
                     }),
    VX_SCRIPT_METHOD("StartNewGroup",
                     [](MemberCall& c) {
                         const int32_t index = c.Int(0);
                         DgThis(c)->StartNewGroup(index);
                         return c.Undefined();
                     }),
};

CVXColumn* ColThis(MemberCall& c) {
    return c.This<CVXColumn>(kClsColumn);
}

const ScriptMember kColumnMembers[] = {
    VX_SCRIPT_GETTER("ContentCell",
                     [](MemberCall& c) {
                         return WrapEngineObject(c.ctx, ColThis(c)->GetContentCell(),
                                                 kClsColumnContentCell);
                     }),
    VX_SCRIPT_GETTER("DetailGrid",
                     [](MemberCall& c) {
                         return WrapEngineObject(c.ctx, ColThis(c)->GetDetailGrid(),
                                                 kClsDetailGrid);
                     }),
    VX_SCRIPT_FIELD(kClsColumn, CVXColumn, FixedWidth),
    VX_SCRIPT_FIELD(kClsColumn, CVXColumn, Name),
    VX_SCRIPT_GETTER("TitleCell",
                     [](MemberCall& c) {
                         return WrapEngineObject(c.ctx, ColThis(c)->GetTitleCell(),
                                                 kClsColumnTitleCell);
                     }),
    VX_SCRIPT_FIELD(kClsColumn, CVXColumn, Visible),
    VX_SCRIPT_FIELD(kClsColumn, CVXColumn, Width),
};

// ---- Column cells -----------------------------------------------------------------------------

CVXColumnCell* CcThis(MemberCall& c) {
    return c.This<CVXColumnCell>(kClsColumnCell);
}
CVXColumnContentCell* CccThis(MemberCall& c) {
    return c.This<CVXColumnContentCell>(kClsColumnContentCell);
}
CVXColumnTitleCell* TcThis(MemberCall& c) {
    return c.This<CVXColumnTitleCell>(kClsColumnTitleCell);
}

const ScriptMember kColumnCellMembers[] = {
    VX_SCRIPT_GETTER("Column",
                     [](MemberCall& c) {
                         return WrapEngineObject(c.ctx, CcThis(c)->GetColumn(), kClsColumn);
                     }),
    // A content cell is named by its column; a title cell too unless it is a group title cell.
    VX_SCRIPT_PROPERTY(
        "Name", [](MemberCall& c) { return c.Result(CcThis(c)->GetNameText()); },
        [](MemberCall& c) {
            const std::u16string v = c.Text(0);
            CcThis(c)->SetNameText(v.c_str());
            return c.Undefined();
        }),
};

const ScriptMember kColumnContentCellMembers[] = {
    VX_SCRIPT_GETTER("ColumnContent",
                     [](MemberCall& c) {
                         return WrapEngineObject(c.ctx, CccThis(c)->GetColumnContent(),
                                                 kClsColumnContent);
                     }),
    VX_SCRIPT_PROPERTY(
        "DataField", [](MemberCall& c) { return c.Result(CccThis(c)->GetDataField()); },
        [](MemberCall& c) {
            const std::u16string v = c.Text(0);
            CccThis(c)->SetDataField(v.c_str());
            return c.Undefined();
        }),
};

const ScriptMember kColumnTitleCellMembers[] = {
    VX_SCRIPT_GETTER("ColumnTitle",
                     [](MemberCall& c) {
                         return WrapEngineObject(c.ctx, TcThis(c)->GetColumnTitle(),
                                                 kClsColumnTitle);
                     }),
    VX_SCRIPT_GETTER("GroupTitle",
                     [](MemberCall& c) { return c.Result(TcThis(c)->GetGroupTitle()); }),
    VX_SCRIPT_FIELD(kClsColumnTitleCell, CVXColumnTitleCell, Height),
    VX_SCRIPT_GETTER("SubTitles",
                     [](MemberCall& c) {
                         return WrapCollection(c.ctx, TcThis(c)->GetSubTitles(),
                                               kClsColumnTitleCells);
                     }),
    VX_SCRIPT_GETTER("SupCell",
                     [](MemberCall& c) {
                         return WrapEngineObject(c.ctx, TcThis(c)->GetSupCell(),
                                                 kClsColumnTitleCell);
                     }),
    VX_SCRIPT_PROPERTY(
        "Text", [](MemberCall& c) { return c.Result(TcThis(c)->GetText()); },
        [](MemberCall& c) {
            const std::u16string v = c.Text(0);
            TcThis(c)->SetText(v.c_str());
            return c.Undefined();
        }),
    // A group title cell has its own flag; a column's title cell shows or hides its column.
    VX_SCRIPT_PROPERTY(
        "Visible", [](MemberCall& c) { return c.Result(TcThis(c)->GetVisible()); },
        [](MemberCall& c) {
            const bool v = c.Bool(0);
            TcThis(c)->SetVisible(v);
            return c.Undefined();
        }),
    VX_SCRIPT_METHOD("AddSubGroupTitle",
                     [](MemberCall& c) {
                         const std::u16string name = c.Text(0), title = c.Text(1);
                         return WrapEngineObject(
                             c.ctx, TcThis(c)->AddSubGroupTitle(name.c_str(), title.c_str()),
                             kClsColumnTitleCell);
                     }),
    VX_SCRIPT_METHOD("EncloseColumn",
                     [](MemberCall& c) {
                         const std::u16string name = c.Text(0);
                         TcThis(c)->EncloseColumn(name.c_str());
                         return c.Undefined();
                     }),
};

// ---- Column bands -----------------------------------------------------------------------------

template <bool Fore>
JSValueRef SetCellsColour(MemberCall& c) {
    const uint32_t colour = c.Colour(0);
    CVXColumnSection* section = c.This<CVXColumnSection>(kClsColumnSection);
    if (Fore)
        section->SetCellsForeColor(colour);
    else
        section->SetCellsBackColor(colour);
    return c.Undefined();
}

const ScriptMember kColumnSectionMembers[] = {
    VX_SCRIPT_GETTER("DetailGrid",
                     [](MemberCall& c) {
                         return WrapEngineObject(
                             c.ctx, c.This<CVXColumnSection>(kClsColumnSection)->GetDetailGrid(),
                             kClsDetailGrid);
                     }),
    VX_SCRIPT_METHOD("SetCellsBackColor", SetCellsColour<false>),
    VX_SCRIPT_METHOD("SetCellsForeColor", SetCellsColour<true>),
};

#define VX_CONTENT_FIELD(NAME) VX_SCRIPT_FIELD(kClsColumnContent, CVXColumnContent, NAME)

const ScriptMember kColumnContentMembers[] = {
    VX_CONTENT_FIELD(AdjustRowHeight),
    VX_CONTENT_FIELD(AlternatingBackColor),
    VX_SCRIPT_GETTER("ContentCells",
                     [](MemberCall& c) {
                         return WrapCollection(
                             c.ctx, &c.This<CVXColumnContent>(kClsColumnContent)->ContentCells,
                             kClsColumnContentCells);
                     }),
    VX_CONTENT_FIELD(GrowToNextRow),
    VX_CONTENT_FIELD(RowsIncludeGroup),
    VX_CONTENT_FIELD(RowsPerPage),
    VX_CONTENT_FIELD(SmartRowHeight),
};

const ScriptMember kColumnTitleMembers[] = {
    VX_SCRIPT_FIELD(kClsColumnTitle, CVXColumnTitle, BeforeHeaders),
    VX_SCRIPT_FIELD(kClsColumnTitle, CVXColumnTitle, RepeatStyle),
    VX_SCRIPT_GETTER("TitleCells",
                     [](MemberCall& c) {
                         return WrapCollection(
                             c.ctx, &c.This<CVXColumnTitle>(kClsColumnTitle)->TitleCells,
                             kClsColumnTitleCells);
                     }),
};

// ---- CrossTab ---------------------------------------------------------------------------------

// Reports once per report run (data preparation) that cross tables do not run yet.
void NoticeCrossTab(MemberCall& c, CVXCrossTab* crossTab) {
    CVXReport* report = crossTab->GetOwnerReport();
    ReportScriptHost* host = report ? report->GetScriptHost() : nullptr;
    if (host && report) {
        if (host->CrossTabNoticeRun == report->PreparationNumber) return;
        host->CrossTabNoticeRun = report->PreparationNumber;
    }
    const std::string task = "CrossTab::" + c.MemberName();
    marvane::RunGuardedVoid(task.c_str(), [] {
        throw marvane::CvxException("cross tables are not available yet");
    });
}

// A CrossTab member: the notice, then the neutral value of its kind (void: nothing).
template <class V>
JSValueRef CrossTabNeutral(MemberCall& c) {
    NoticeCrossTab(c, c.This<CVXCrossTab>(kClsCrossTab));
    if constexpr (std::is_void_v<V>)
        return c.Undefined();
    else if constexpr (std::is_same_v<V, CVXObject>)
        return c.Null();
    else
        return c.Result(V{});
}

#define VX_CROSSTAB_PROPERTY(NAME, V) \
    VX_SCRIPT_PROPERTY(NAME, CrossTabNeutral<V>, CrossTabNeutral<void>)
#define VX_CROSSTAB_METHOD(NAME, V) VX_SCRIPT_METHOD(NAME, CrossTabNeutral<V>)

const ScriptMember kCrossTabMembers[] = {
    VX_CROSSTAB_PROPERTY("BeginDateParameter", std::u16string),
    VX_CROSSTAB_PROPERTY("DisabledSumFields", std::u16string),
    VX_CROSSTAB_PROPERTY("EndDateParameter", std::u16string),
    VX_CROSSTAB_PROPERTY("GroupAutoSum", bool),
    VX_CROSSTAB_PROPERTY("HCrossFields", std::u16string),
    VX_CROSSTAB_PROPERTY("HCrossPeriodType", int32_t),
    VX_CROSSTAB_PROPERTY("HPercentColumns", std::u16string),
    VX_CROSSTAB_PROPERTY("HResort", bool),
    VX_CROSSTAB_PROPERTY("HSortAsc", bool),
    VX_CROSSTAB_PROPERTY("HTotalAtFirst", bool),
    VX_CROSSTAB_PROPERTY("ListCols", int32_t),
    VX_CROSSTAB_PROPERTY("PercentFormat", std::u16string),
    VX_SCRIPT_GETTER("Recordset", CrossTabNeutral<CVXObject>),
    VX_CROSSTAB_PROPERTY("SubtotalCols", int32_t),
    VX_CROSSTAB_PROPERTY("TotalCols", int32_t),
    VX_CROSSTAB_PROPERTY("TotalExcludeColumns", std::u16string),
    VX_CROSSTAB_PROPERTY("TotalHPercentColumns", std::u16string),
    VX_CROSSTAB_PROPERTY("TotalVPercentColumns", std::u16string),
    VX_CROSSTAB_PROPERTY("VCrossFields", std::u16string),
    VX_CROSSTAB_PROPERTY("VPercentColumns", std::u16string),
    VX_CROSSTAB_PROPERTY("VResort", bool),
    VX_CROSSTAB_PROPERTY("VSortAsc", bool),
    VX_CROSSTAB_METHOD("GetCurPeriodBeginDate", int64_t),
    VX_CROSSTAB_METHOD("GetCurPeriodEndDate", int64_t),
    VX_CROSSTAB_METHOD("HBeginAddItem", void),
    VX_CROSSTAB_METHOD("HEndAddItem", void),
    VX_CROSSTAB_METHOD("VBeginAddItem", void),
    VX_CROSSTAB_METHOD("VEndAddItem", void),
};

// ---- Free grid --------------------------------------------------------------------------------

CVXFreeGrid* FgThis(MemberCall& c) {
    return c.This<CVXFreeGrid>(kClsFreeGrid);
}

#define VX_FREEGRID_FIELD(NAME) VX_SCRIPT_FIELD(kClsFreeGrid, CVXFreeGrid, NAME)

// ColumnAt and RowAt: the column or row stored under a number from 1 on, made when missing (also
// beyond the counts); a number below 1 gives null and stores nothing.
template <class T, T* (CVXFreeGrid::*At)(int32_t)>
JSValueRef FreeGridPartAt(MemberCall& c) {
    const int32_t index = c.Int(0);
    CVXFreeGrid* grid = FgThis(c);
    if (index < 1) return c.Null();
    return WrapEngineObject(c.ctx, (grid->*At)(index), kClsObject);
}

const ScriptMember kFreeGridMembers[] = {
    VX_SCRIPT_GETTER("ColLinePen",
                     [](MemberCall& c) { return WrapValue(c.ctx, &FgThis(c)->ColLinePen, kClsPen); }),
    VX_FREEGRID_FIELD(ColumnCount),
    VX_SCRIPT_GETTER("DesignHeight",
                     [](MemberCall& c) { return c.Result(FgThis(c)->GetDesignHeight()); }),
    VX_SCRIPT_GETTER("DesignWidth",
                     [](MemberCall& c) { return c.Result(FgThis(c)->GetDesignWidth()); }),
    VX_FREEGRID_FIELD(GrowToBottom),
    VX_FREEGRID_FIELD(RowCount),
    VX_SCRIPT_GETTER("RowLinePen",
                     [](MemberCall& c) { return WrapValue(c.ctx, &FgThis(c)->RowLinePen, kClsPen); }),
    VX_FREEGRID_FIELD(ShowColLine),
    VX_FREEGRID_FIELD(ShowRowLine),
    VX_FREEGRID_FIELD(TitleRepeat),
    VX_FREEGRID_FIELD(TitleRows),
    VX_SCRIPT_METHOD("CellAt",
                     [](MemberCall& c) {
                         const int32_t row = c.Int(0), column = c.Int(1);
                         return WrapEngineObject(c.ctx, FgThis(c)->CellAt(row, column),
                                                 kClsFreeGridCell);
                     }),
    VX_SCRIPT_METHOD("CellByDataName",
                     [](MemberCall& c) {
                         const std::u16string name = c.Text(0);
                         return WrapEngineObject(c.ctx, FgThis(c)->CellByDataName(name.c_str()),
                                                 kClsFreeGridCell);
                     }),
    VX_SCRIPT_METHOD("ColumnAt", (FreeGridPartAt<CVXFreeGridColumn, &CVXFreeGrid::ColumnAt>)),
    VX_SCRIPT_METHOD("RowAt", (FreeGridPartAt<CVXFreeGridRow, &CVXFreeGrid::RowAt>)),
};

CVXFreeGridCell* FgCellThis(MemberCall& c) {
    return c.This<CVXFreeGridCell>(kClsFreeGridCell);
}

// The owning free grid of a cell, column or row.
template <ScriptClassId C, class T>
JSValueRef OwningFreeGrid(MemberCall& c) {
    return WrapEngineObject(c.ctx, c.This<T>(C)->GetFreeGrid(), kClsFreeGrid);
}

const ScriptMember kFreeGridCellMembers[] = {
    VX_SCRIPT_FIELD(kClsFreeGridCell, CVXFreeGridCell, ColSpan),
    VX_SCRIPT_GETTER("ColumnIndex",
                     [](MemberCall& c) { return c.Result(FgCellThis(c)->ColumnIndex); }),
    VX_SCRIPT_FIELD(kClsFreeGridCell, CVXFreeGridCell, DataName),
    VX_SCRIPT_GETTER("FreeGrid", (OwningFreeGrid<kClsFreeGridCell, CVXFreeGridCell>)),
    VX_SCRIPT_GETTER("RowIndex", [](MemberCall& c) { return c.Result(FgCellThis(c)->RowIndex); }),
    VX_SCRIPT_FIELD(kClsFreeGridCell, CVXFreeGridCell, RowSpan),
    VX_SCRIPT_PROPERTY(
        "Text", [](MemberCall& c) { return c.Result(FgCellThis(c)->GetText()); },
        [](MemberCall& c) {
            const std::u16string v = c.Text(0);
            FgCellThis(c)->SetText(v.c_str());
            return c.Undefined();
        }),
};

const ScriptMember kFreeGridColumnMembers[] = {
    VX_SCRIPT_GETTER("ColumnIndex",
                     [](MemberCall& c) {
                         return c.Result(
                             c.This<CVXFreeGridColumn>(kClsFreeGridColumn)->ColumnIndex);
                     }),
    VX_SCRIPT_GETTER("FreeGrid", (OwningFreeGrid<kClsFreeGridColumn, CVXFreeGridColumn>)),
    VX_SCRIPT_FIELD(kClsFreeGridColumn, CVXFreeGridColumn, Visible),
    VX_SCRIPT_FIELD(kClsFreeGridColumn, CVXFreeGridColumn, Width),
};

const ScriptMember kFreeGridRowMembers[] = {
    VX_SCRIPT_GETTER("FreeGrid", (OwningFreeGrid<kClsFreeGridRow, CVXFreeGridRow>)),
    VX_SCRIPT_GETTER("RowIndex",
                     [](MemberCall& c) {
                         return c.Result(c.This<CVXFreeGridRow>(kClsFreeGridRow)->RowIndex);
                     }),
};

}  // namespace

// The script objects of a free grid's rows, columns and cells (with what they hold) and of its
// own members.
void CutOffFreeGrid(CVXFreeGrid* grid) {
    if (!grid) return;
    for (const auto& [key, cell] : grid->GetCells()) CutOffCell(cell.get());
    for (const auto& [key, row] : grid->GetRows()) {
        if (CVXControls* controls = row->GetControls()) CutOffControls(*controls);
        InvalidateWrappersWithin(row.get(), sizeof(CVXFreeGridRow));
    }
    for (const auto& [key, column] : grid->GetColumns())
        InvalidateWrappersWithin(column.get(), sizeof(CVXFreeGridColumn));
    InvalidateWrappersWithin(grid, sizeof(CVXFreeGrid));
}

// The script objects of a column and its two cells (with their fonts, borders and controls).
void CutOffColumn(CVXColumn* column) {
    if (!column) return;
    CutOffCell(column->GetContentCell());
    if (CVXColumnTitleCell* title = column->GetTitleCell()) {
        CutOffCell(title);
        InvalidateWrappersWithin(title, sizeof(CVXColumnTitleCell));
    }
    InvalidateWrappersWithin(column, sizeof(CVXColumn));
}

void CutOffDetailGrid(CVXDetailGrid* grid) {
    if (!grid) return;
    CutOffGroupTitles(grid->ColumnTitle.TitleCells);
    for (int32_t i = 1; i <= grid->Columns.GetCount(); ++i) CutOffItem(grid->Columns.ItemAt(i));
    for (int32_t i = 1; i <= grid->Groups.GetCount(); ++i) CutOffItem(grid->Groups.ItemAt(i));
    if (CVXCrossTab* crossTab = grid->GetCrossTab()) InvalidateWrappers(crossTab);
    CutOffRecordset(grid->GetRecordset());
    InvalidateWrappersWithin(grid, sizeof(CVXDetailGrid));
}

bool CutOffGridPart(CVXObject* part) {
    if (auto* grid = dynamic_cast<CVXDetailGrid*>(part)) {
        CutOffDetailGrid(grid);
    } else if (auto* column = dynamic_cast<CVXColumn*>(part)) {
        CutOffColumn(column);
    } else if (auto* title = dynamic_cast<CVXColumnTitleCell*>(part)) {
        if (title->GetGroupTitle()) {
            CutOffGroupTitle(title);
        } else {
            CutOffCell(title);
            InvalidateWrappersWithin(title, sizeof(CVXColumnTitleCell));
        }
    } else if (auto* content = dynamic_cast<CVXColumnContentCell*>(part)) {
        CutOffCell(content);
    } else if (auto* crossTab = dynamic_cast<CVXCrossTab*>(part)) {
        InvalidateWrappersWithin(crossTab, sizeof(CVXCrossTab));
    } else {
        return false;
    }
    return true;
}

void CutOffTitleGroupAt(CVXColumnTitleCells& cells, int32_t index) {
    CutOffGroupTitle(cells.Item(index));
}

ScriptMemberList GridClassMembers(ScriptClassId cls) {
    switch (cls) {
        case kClsDetailGrid:
            return ListOf(kDetailGridMembers);
        case kClsColumn:
            return ListOf(kColumnMembers);
        case kClsColumnCell:
            return ListOf(kColumnCellMembers);
        case kClsColumnContentCell:
            return ListOf(kColumnContentCellMembers);
        case kClsColumnTitleCell:
            return ListOf(kColumnTitleCellMembers);
        case kClsColumnSection:
            return ListOf(kColumnSectionMembers);
        case kClsColumnContent:
            return ListOf(kColumnContentMembers);
        case kClsColumnTitle:
            return ListOf(kColumnTitleMembers);
        case kClsCrossTab:
            return ListOf(kCrossTabMembers);
        case kClsFreeGrid:
            return ListOf(kFreeGridMembers);
        case kClsFreeGridCell:
            return ListOf(kFreeGridCellMembers);
        case kClsFreeGridColumn:
            return ListOf(kFreeGridColumnMembers);
        case kClsFreeGridRow:
            return ListOf(kFreeGridRowMembers);
        default:
            return {};
    }
}

}  // namespace vexil::script
