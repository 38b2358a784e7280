// Script classes of the detail grid: DetailGrid and Column (the Columns collection sits with the
// other collections).
//
// Failure rules:
// - Engine operations report their own failures and give neutral values (null, nothing done).
// - Columns that go away (`ClearColumns`) are cut off their script objects with their cells
//   first; `IsCrossTab` turned off cuts off the cross table's script object.
#include "engine/data/recordset.h"
#include "engine/model/columns.h"
#include "engine/model/detailgrid.h"
#include "engine/script/jsengine.h"

namespace vexil::script {

void CutOffColumn(CVXColumn* column);

namespace {

template <size_t N>
ScriptMemberList ListOf(const ScriptMember (&items)[N]) {
    return ScriptMemberList{items, N};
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
                         for (int32_t i = 1; i <= g->Columns.GetCount(); ++i)
                             CutOffColumn(static_cast<CVXColumn*>(g->Columns.ItemAt(i)));
                         g->ClearColumns();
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

}  // namespace

// The script objects of a column and its two cells (with their fonts, borders and controls).
void CutOffColumn(CVXColumn* column) {
    if (!column) return;
    for (CVXCellBase* cell : {static_cast<CVXCellBase*>(column->GetContentCell()),
                              static_cast<CVXCellBase*>(column->GetTitleCell())}) {
        if (!cell) continue;
        for (int32_t i = 1; i <= cell->Controls.GetCount(); ++i)
            InvalidateWrappersWithin(cell->Controls.Item(i), sizeof(CVXControl));
        InvalidateWrappersWithin(cell, sizeof(CVXCellBase));
    }
    InvalidateWrappersWithin(column, sizeof(CVXColumn));
}

ScriptMemberList GridClassMembers(ScriptClassId cls) {
    switch (cls) {
        case kClsDetailGrid:
            return ListOf(kDetailGridMembers);
        case kClsColumn:
            return ListOf(kColumnMembers);
        default:
            return {};
    }
}

}  // namespace vexil::script
