// A table of contents for the list reports of the benchmarks: a report header "TOC" with a
// title above a free grid of one row (the bookmark's text and page, a dotted leader between),
// and a bookmark on the header of the given group.
#pragma once

#include "engine/model/controls/cell.h"
#include "engine/model/controls/controltypes.h"
#include "engine/model/grid/freegrid.h"
#include "engine/model/grid/groups.h"
#include "engine/model/report/report.h"
#include "engine/model/controls/section.h"
#include "include/vexil/enums.h"

namespace benchutil {

inline void AddTableOfContents(vexil::CVXReport& report, vexil::CVXGroup& group,
                               const char16_t* bookmark) {
    using namespace vexil;
    group.Header.BookmarkText = bookmark;
    group.Header.BookmarkLevel = 1;
    if (group.Header.Height <= 0) group.Header.Height = 0.5;
    CVXReportHeader* header = report.GetReportHeaders().Add();
    header->Name = u"TOC";
    header->Height = 2;
    auto* title = header->Controls.Add(vxctStaticBox)->AsStaticBox();
    title->Text = u"Contents";
    title->Width = 8;
    title->Height = 0.8;
    CVXFreeGrid* grid = header->Controls.Add(vxctFreeGrid)->AsFreeGrid();
    grid->Top = 1;
    grid->RowCount = 1;
    grid->ColumnCount = 1;
    grid->TitleRows = 0;
    grid->GetOrCreateColumn(1)->Width = 18;
    grid->GetOrCreateRow(1)->Height = 0.5;
    CVXFreeGridCell* cell = grid->CellAt(1, 1);
    cell->SetFreeCell(true);
    cell->BorderCustom = true;
    cell->EnsureBorder().Pen.Style = vxpsDot;
    auto* text = cell->Controls.Add(vxctSystemVarBox)->AsSystemVarBox();
    text->SystemVar = vxsvBookmarkText;
    text->GroupIndex = 1;
    text->Width = 9;
    text->Height = 0.5;
    auto* page = cell->Controls.Add(vxctSystemVarBox)->AsSystemVarBox();
    page->SystemVar = vxsvBookmarkPageNo;
    page->GroupIndex = 1;
    page->Left = 15;
    page->Width = 3;
    page->Height = 0.5;
    page->TextFormat.SetTextAlign(36);  // middle right
    report.TOCReportHeader = u"TOC";
}

}  // namespace benchutil
