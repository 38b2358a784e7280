// The cells of a cross table's generated grid: each top-level title cell of the template grid is
// copied once per use (list titles once, data titles once per horizontal item, total titles once),
// with the columns under it; the copies of title controls show what the template's controls
// display for the record that stands for the item (their texts are frozen), and the controls of
// the copied content cells are bound to the generated fields.
#include <algorithm>

#include "core/strings.h"
#include "engine/data/field.h"
#include "engine/data/recordset.h"
#include "engine/model/grid/columns.h"
#include "engine/model/controls/controltypes.h"
#include "engine/model/grid/crosstab.h"
#include "engine/model/grid/crosstabwork.h"
#include "engine/model/grid/detailgrid.h"
#include "engine/model/grid/freegrid.h"
#include "engine/model/grid/groups.h"
#include "engine/model/report/parameter.h"
#include "engine/model/report/report.h"
#include "engine/model/values/valuetexts.h"
#include "include/vexil/enums.h"

namespace vexil {

namespace {

using Token = marvane::CmvExpressionToken;

// The class of a title copy from its suffix: none for list titles, empty for totals, "_S" + k
// for subtotals, any other for items.
int32_t CopyClass(const std::u16string* suffix) {
    // The null test comes first because the later tests dereference the suffix. The order also
    // lets an empty suffix mean a total, and the size test keeps the two index reads in range, so
    // "_" alone is an item and "_S1" a subtotal.
    if (!suffix) return kCrossList;
    if (suffix->empty()) return kCrossTotal;
    if (suffix->size() >= 2 && (*suffix)[0] == u'_' && (*suffix)[1] == u'S') return kCrossSubtotal;
    return kCrossData;
}

// Every unit after the first is a decimal digit (the first is not tested).
bool DigitsAfterFirst(const std::u16string& text) {
    // The text must not be empty, because `begin() + 1` would run past the end. The picture branch
    // of CopyTitleCellContent leaves on an empty text before it calls this. A single unit of any
    // kind gives true, as no units remain to test.
    return std::all_of(text.begin() + 1, text.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; });
}

// How an expression is rebound. Content cells: plain references to value items' fields become
// their generated reference names (inside a summary function term with the term's function).
// Group copies: every field reference becomes its reference name without function, top-level
// references only when `names` is set.
struct RewriteMode {
    // Looked up by field pointer, not by name. It stays null for group copies, which rename every
    // field and need no lookup.
    const std::unordered_map<const CVXField*, CrossValueItem*>* items = nullptr;
    bool group = false;
    bool names = true;
};

// Builds the new expression text token by token. Callers start with function 0; for a summary term
// the routine calls itself on the argument and passes the term's function down, so that a value
// field inside it gets the name generated for that function.
std::u16string RewriteTokens(const std::vector<Token>& tokens, int32_t summaryFun,
                             const std::u16string* suffix, int32_t percentFlags,
                             const RewriteMode& mode) {
    std::u16string out;
    for (const Token& token : tokens) {
        auto* term = static_cast<CvxExpressionField*>(token.term);
        // With `names` off, plain names skip this block and reach the ToText line at the end of
        // the loop unchanged, while summary terms are still handled below.
        if (token.kind == Token::kName && term && mode.names) {
            std::u16string name;
            if (term->GetKind() == kExpTermField) {
                CVXField* field = static_cast<CvxExpRecordsetField*>(term)->GetField();
                // `mode.group` is tested first, so the map is only needed for content cells. A
                // field that is not a value item there keeps its own name, because it has no
                // generated counterpart.
                if (mode.group || (mode.items && mode.items->count(field))) {
                    name = BuildGeneratedName(summaryFun, suffix, percentFlags, field->Name).reference;
                } else {
                    name = field->Name;
                    marvane::BracketIfNotName(name);
                }
            } else if (term->GetKind() == kExpTermParameter) {
                name = WrapInBraces(term->GetSourceText());
            } else {
                name = term->GetSourceText();
                marvane::BracketIfNotName(name);
            }
            // The minus sign is held by the token and not by the name just built, so it has to be
            // written again or the term would change sign.
            if (token.negate) out += u'-';
            out += name;
            continue;
        }
        // A summary term without an argument has nothing to rename and falls through to its plain
        // token text.
        if (token.kind == Token::kFunction && term && term->GetKind() == kExpTermSummary) {
            auto* summary = static_cast<CvxExpSummaryFunField*>(term);
            if (summary->Argument) {
                RewriteMode inner = mode;
                // Names are switched on again for the argument. In a group memo that holds
                // Sum(Qty) + Price, Qty is therefore renamed although `names` is off outside, and
                // Price stays as it is.
                inner.names = true;
                // A group copy passes 0, so the argument gets the reference without a function and
                // the summary function stays around it. A content cell passes the term's own
                // function.
                const std::u16string argument =
                    RewriteTokens(summary->Argument->tokens(), mode.group ? 0 : summary->SummaryFun,
                                  suffix, percentFlags, inner);
                // Only the MinN and MaxN functions carry a count; every other function is written
                // with 0.
                const bool counted =
                    summary->SummaryFun == vxsfMinN || summary->SummaryFun == vxsfMaxN;
                if (token.negate) out += u'-';
                // The display field keeps its own name: only the argument goes through the
                // renaming.
                out += BuildSummaryFunctionText(
                    summary->SummaryFun, argument, counted ? summary->N : 0,
                    summary->DisplayField ? summary->DisplayField->Name : std::u16string());
                continue;
            }
        }
        out += token.ToText();
    }
    return out;
}

// Whether a section shows: visible and at least 0.1 report units high.
bool SectionShows(const CVXGroupSection& section) {
    // The height test treats a section that is switched on but nearly flat, 0.05 units for
    // instance, as hidden. Group copying and the automatic sums both rely on this one rule.
    return section.Visible && section.Height >= 0.1;
}

// Renames `oldName` to `newName` in the memo texts and parameter bindings of the controls.
void RenameInControls(CVXReport& report, const std::u16string& oldName,
                      const std::u16string& newName) {
    // An empty result is taken as "nothing to replace", so the control keeps its text and is not
    // blanked.
    auto replace = [&](std::u16string& text) {
        std::u16string replaced = ReplaceNameInMemoText(text, oldName, newName);
        if (!replaced.empty()) text = std::move(replaced);
    };
    for (CVXControl* c = report.EnumFirstControl(); c; c = report.FindNextControl()) {
        if (CVXMemoBox* memo = c->AsMemoBox()) {
            replace(memo->Text);
            // Set back to -1 whether or not the name was found, since the text may have changed.
            // The memo and barcode rewrites further down pair a new text with the same reset.
            memo->PreparedNumber = -1;
        } else if (CVXBarcode* barcode = c->AsBarcode()) {
            replace(barcode->Text);
            barcode->PreparedNumber = -1;
        } else if (CVXCharGridBox* chars = c->AsCharGridBox()) {
            replace(chars->Text);
            chars->PreparedNumber = -1;
        } else if (CVXStaticBox* box = c->AsStaticBox()) {
            // A static box is bound by its parameter name and not by text, so the whole name must
            // be equal, and boxes bound to other parameters keep their prepared number.
            if (box->Parameter == oldName) {
                box->Parameter = newName;
                box->PreparedNumber = -1;
            }
        }
    }
}

}  // namespace

// ---- Title cells ------------------------------------------------------------------------------

void CVXCrossTab::CopyTitleCell(CVXColumnTitleCell* source, CVXColumnTitleCell* parent,
                                CVXColumnTitleCells& target, const std::u16string* suffix,
                                int32_t level, bool forceNew, int32_t topIndex, bool onChain) {
    // The working state must exist before a title is copied: the merge chains, column positions
    // and title bounds used below are all read from it.
    CrossTabWork& w = *work_;
    const int32_t copyClass = CopyClass(suffix);
    // List copies have no suffix and keep the template's name; the other copies append theirs, an
    // empty one for totals, which leaves the name as it is too.
    std::u16string name = source->GetNameText();
    if (suffix) name += *suffix;

    if (source->GetGroupTitle()) {
        // The chain that decides whether consecutive items share this cell.
        auto chainOf = [&](int32_t title) -> std::vector<TitleMergeEntry>* {
            // A title without a chain yields null, which below means that no group is shared and a
            // new one is made.
            auto found = w.mergeChains.find(title);
            return found == w.mergeChains.end() ? nullptr : &found->second;
        };
        std::vector<TitleMergeEntry>* chain = nullptr;
        // A total may join the group of the last items only when the subtotals end in the very
        // top-level title in which the totals begin.
        const bool sharedWithTotals = w.lastSubtotalTitle == w.firstTotalTitle;
        // Data copies use the chain of their own top-level title, totals the chain of the last
        // data title. List copies get no chain, so their groups are always new.
        if (onChain && copyClass == kCrossData)
            chain = chainOf(topIndex);
        else if (onChain && copyClass == kCrossTotal && sharedWithTotals)
            chain = chainOf(w.lastDataTitle);
        // `level` indexes the chain, so it is checked against the chain's length first. A level
        // marked as not present counts as having no entry.
        TitleMergeEntry* entry = chain && level < static_cast<int32_t>(chain->size()) &&
                                         (*chain)[static_cast<size_t>(level)].present
                                     ? &(*chain)[static_cast<size_t>(level)]
                                     : nullptr;
        CVXColumnTitleCell* cell = nullptr;
        // A total joins the open group whatever its text. An item joins only if its parent was not
        // newly made and the displayed text is unchanged: for 2023, 2023, 2024 the first makes a
        // group, the second joins it and the third starts another.
        if (entry && entry->generated) {
            if (copyClass == kCrossTotal ||
                (!forceNew && entry->control->GetDisplayText() == entry->saved))
                cell = entry->generated;
        }
        if (copyClass == kCrossSubtotal && onChain) {
            // A subtotal joins the title group of the items it closes: the group it shares
            // with the last data title, or at the top a group showing the same text.
            std::vector<TitleMergeEntry>* last = chainOf(w.lastDataTitle);
            // When both classes share one title, the group at the same level is taken. It can be
            // null there, in which case a new group is made below.
            if (last && w.lastDataTitle == w.firstSubtotalTitle) {
                if (level < static_cast<int32_t>(last->size()))
                    cell = (*last)[static_cast<size_t>(level)].generated;
            } else if (last && level == 0 && !last->empty() && (*last)[0].generated &&
                       source->Controls.GetCount() == 1) {
                // The text comparison needs exactly one text control in the title; a control of
                // another kind gives null here and the subtotal gets its own group.
                CVXTextBox* box = source->Controls.GetAt(0)->AsTextBox();
                if (box && box->GetDisplayText() == (*last)[0].saved) cell = (*last)[0].generated;
            }
        }
        // This decision is also handed to the sub-titles as `forceNew`: under a new group, no
        // child may join a cell that belongs to the previous group.
        const bool made = cell == nullptr;
        if (made) {
            cell = target.NewGroup(u"", u"");
            CopyTitleCellContent(source, cell);
            cell->SetOwnName(name);
            if (entry) {
                // The entry remembers the newest group and the text it was made for, and the next
                // item is compared with these. Without the update, a later item would be joined to
                // an outdated group.
                entry->generated = cell;
                entry->saved = entry->control->GetDisplayText();
            }
        }
        // Only the first sub-title of each group continues the chain, as the chain holds one entry
        // per level. Its siblings are copied with `onChain` false and never share a group through
        // it.
        if (CVXColumnTitleCells* subs = source->GetSubTitles())
            for (int32_t i = 0; i < subs->GetCount(); ++i)
                CopyTitleCell(subs->GetAt(i), cell, *cell->GetSubTitles(), suffix, level + 1, made,
                              topIndex, onChain && i == 0);
        // Group titles own no column, so everything below concerns titles at the bottom of the
        // tree only.
        return;
    }

    CVXColumn* templateColumn = source->GetColumn();
    if (!templateColumn) return;
    // A title shared by two classes of columns is copied for each class with its own columns.
    auto position = w.positions.find(templateColumn);
    // A template column without a recorded position counts as a list column, and the next line
    // then lets it through for copies of any class.
    const int32_t columnClass = position == w.positions.end() ? kCrossList : ColumnClass(position->second);
    // If a title covers both a data and a total column, the pass with an empty suffix skips the
    // data column and the item passes skip the total column, so neither is generated under the
    // wrong suffix.
    if (copyClass != kCrossList && columnClass != kCrossList && columnClass != copyClass) return;
    CVXColumn* column = generated_->Columns.NewColumn();
    column->Assign(*templateColumn);
    // The name is set after Assign so that the suffixed name holds, whatever Assign brings over
    // from the template column.
    column->Name = name;
    CopyTitleCellContent(source, column->GetTitleCell());
    // The content is copied first and rebound afterwards, so the rebinding below works on the
    // generated column's cell and leaves the template's bindings for the next item.
    column->GetContentCell()->Assign(*templateColumn->GetContentCell());
    CrossColumnFlags flags = PrepareColumnFlags(templateColumn, copyClass);
    const bool subtotal = copyClass == kCrossSubtotal;
    CrossCellTarget cellTarget;
    cellTarget.templateColumn = templateColumn;
    cellTarget.generatedColumn = column;
    // List columns have no suffix and so never get automatic group sums, even with GroupAutoSum
    // on.
    cellTarget.groupSum = suffix && GroupAutoSum;
    cellTarget.totals = copyClass == kCrossTotal;
    // Subtotals report their percentages in separate flag bits, so the bit to test depends on the
    // class. The result makes group boxes below take part in the percent calculation.
    cellTarget.horizontal =
        (flags.percentFlags & (subtotal ? kCrossPctSubtotalHorizontal : kCrossPctHorizontal)) != 0;
    // An excluded column still gets its total column and its group cells, but the content cell
    // keeps the bindings copied from the template.
    if (!(copyClass == kCrossTotal && IsInColumnList(kListTotalExclude, templateColumn)))
        RetargetContentCell(column->GetContentCell(), flags, suffix, copyClass, cellTarget);
    if (suffix)
        CopyGroupCells(*suffix, cellTarget,
                       (flags.percentFlags & (subtotal ? kCrossPctSubtotalVertical : kCrossPctVertical)) != 0);
    // The new title is moved below its generated group after its content is ready. Without a
    // parent it stays where NewColumn put it.
    if (parent) generated_->ColumnTitle.MoveToEnd(column->GetTitleCell(), *parent->GetSubTitles());
    if (!subtotal) return;
    // A group header that occupies the template column occupies its subtotal copies too.
    for (int32_t g = 0; g < generated_->Groups.GetCount(); ++g) {
        CVXGroupHeader& header = generated_->Groups.GetAt(g)->Header;
        if (!header.OccupyColumn || header.OccupiedColumns.empty()) continue;
        std::vector<std::u16string> names;
        // The list is split and compared by whole names, so a column named A is not mistaken for
        // one named AB. With "A;B" and a copy of B named B_S1, the header ends up with "A;B;B_S1".
        marvane::SplitText(header.OccupiedColumns.c_str(), u';', names);
        if (std::find(names.begin(), names.end(), templateColumn->Name) != names.end())
            header.OccupiedColumns += u";" + column->Name;
    }
}

// Totals have percent lists of their own, while subtotals read the same lists as items but set
// different bits. The name builder can thus tell a subtotal's percentage from an item's.
CrossColumnFlags CVXCrossTab::PrepareColumnFlags(const CVXColumn* column, int32_t copyClass) const {
    CrossColumnFlags flags;
    const bool total = copyClass == kCrossTotal;
    const bool horizontal = IsInColumnList(total ? kListTotalHPercent : kListHPercent, column);
    const bool vertical = IsInColumnList(total ? kListTotalVPercent : kListVPercent, column);
    if (copyClass == kCrossSubtotal) {
        if (horizontal) flags.percentFlags |= kCrossPctSubtotalHorizontal;
        if (vertical) flags.percentFlags |= kCrossPctSubtotalVertical;
    } else {
        if (horizontal) flags.percentFlags |= kCrossPctHorizontal;
        if (vertical) flags.percentFlags |= kCrossPctVertical;
    }
    // Only a total copy of a column named exactly AVG starts with the average; RetargetControls
    // later adds the aggregates of the summary boxes it meets with OR, so this one is kept.
    if (copyClass == kCrossTotal && column->Name == u"AVG") flags.totalAggregates = kCrossAggAverage;
    return flags;
}

// Must run while the template's recordset stands on the record of the item being copied, because
// the display texts and pictures are read from it at this moment and then stay fixed.
void CVXCrossTab::CopyTitleCellContent(CVXColumnTitleCell* source, CVXColumnTitleCell* target) {
    // The qualified call assigns the base part of the cell only. Height and, for groups,
    // visibility are therefore carried over by hand, and sub-titles are left to CopyTitleCell.
    target->CVXCellBase::Assign(*source);
    target->Height = source->Height;
    if (target->GetGroupTitle()) target->SetVisible(source->GetVisible());
    if (!source->GetFreeCell()) {
        // A cell that is not free-form has only a text, so no controls need copying.
        target->SetText(source->GetDisplayText().c_str());
        return;
    }
    // The loop below adds a copy of each control, so any controls that the assignment brought
    // along must go first or they would appear twice.
    target->Controls.RemoveAll();
    CVXRecordset* records = grid_->GetRecordset();
    for (int32_t i = 0; i < source->Controls.GetCount(); ++i) {
        CVXControl* from = source->Controls.GetAt(i);
        const int32_t type = from->GetControlType();
        switch (type) {
            case vxctStaticBox:
            case vxctSystemVarBox:
            case vxctFieldBox:
            case vxctSummaryBox:
            case vxctMemoBox: {
                // A memo stays a memo; the other text controls become static boxes, which keeps
                // them from being evaluated again against the generated records.
                CVXControl* copy = target->Controls.Add(type == vxctMemoBox ? vxctMemoBox : vxctStaticBox);
                copy->Assign(*from);
                // The text is read from the template's control and not from the copy, since that
                // is the one bound to the template's data.
                std::u16string text = from->AsTextBox()->GetDisplayText();
                // A period table's date shows as the period's label.
                if (type == vxctFieldBox && HasPeriodLabels() &&
                    from->AsFieldBox()->DataField == HCrossFields)
                    text = PeriodLabel();
                if (CVXMemoBox* memo = copy->AsMemoBox())
                    memo->Text = text;
                else
                    copy->AsStaticBox()->Text = text;
                break;
            }
            case vxctPictureBox: {
                CVXPictureBox* box = target->Controls.Add(type)->AsPictureBox();
                box->Assign(*from);
                // A picture with no data field is a fixed image and is complete after Assign.
                if (box->DataField.empty()) break;
                // The field is looked up before its name is cleared. The clearing comes before the
                // null test, so the copy loses its binding even if no such field exists.
                CVXField* field = records->FieldByName(box->DataField.c_str());
                box->DataField.clear();
                if (!field) break;
                // Binary fields hold the image itself, so its bytes are loaded into the copy now.
                // For a null value the box stays as Assign left it.
                if (field->GetFieldType() == kFieldBinary) {
                    if (!field->IsNull())
                        box->ReplacePictureFromMemory(field->GetDataBuffer(), field->GetDataSize());
                    break;
                }
                const std::u16string text = field->GetDisplayText();
                if (text.empty()) break;
                // A non-binary value names the picture in one of two ways: "12" becomes image
                // index 12, while "img/3.png" has other characters after the first and is stored
                // as a location.
                if (DigitsAfterFirst(text)) {
                    box->ImageIndex = field->IsNull() ? 0 : field->GetAsInteger();
                } else {
                    // A location named by the data: read under the data-location rules.
                    box->ImageFile = text;
                    box->ImageFileFromData = true;
                }
                break;
            }
            case vxctBarcode: {
                CVXBarcode* barcode = target->Controls.Add(type)->AsBarcode();
                barcode->Assign(*from);
                // As with the text boxes, the displayed value replaces the expression, so the
                // title's barcode no longer depends on the current record.
                barcode->Text = from->AsBarcode()->GetDisplayText();
                break;
            }
            default:
                target->Controls.Add(type)->Assign(*from);
                break;
        }
    }
}

// ---- Content cells ----------------------------------------------------------------------------

void CVXCrossTab::RetargetContentCell(CVXCellBase* cell, CrossColumnFlags& flags,
                                      const std::u16string* suffix, int32_t copyClass,
                                      const CrossCellTarget& target) {
    // A control that is alone in its cell is marked as single, which later lets its group sum fill
    // the whole height of the section.
    RetargetControls(cell->Controls, flags, suffix, copyClass, target,
                     cell->Controls.GetCount() == 1);
}

// Rebinds the controls in place and calls itself for nested free grids. `flags` is shared by all
// these calls, so the aggregates found at any depth add up in one place.
void CVXCrossTab::RetargetControls(CVXControls& controls, CrossColumnFlags& flags,
                                   const std::u16string* suffix, int32_t copyClass,
                                   const CrossCellTarget& target, bool single) {
    CrossTabWork& w = *work_;
    const int32_t pct = flags.percentFlags;
    auto fieldName = [&](const std::u16string& base) {
        // Function 0 stands for no summary function. The `field` form goes into data bindings;
        // where an expression is needed, the `reference` form of the same generated name is used
        // instead.
        return BuildGeneratedName(0, suffix, pct, base).field;
    };
    for (int32_t i = 0; i < controls.GetCount(); ++i) {
        CVXControl* control = controls.GetAt(i);
        switch (control->GetControlType()) {
            case vxctFieldBox: {
                CVXFieldBox* box = control->AsFieldBox();
                // Taken as a copy, because the binding is overwritten two lines later and the
                // original name is still needed as the key for group percentages.
                const std::u16string base = box->DataField;
                const VXGeneratedName name = BuildGeneratedName(0, suffix, pct, base);
                box->DataField = name.field;
                if (target.groupSum)
                    AddGroupSumBoxes(box, name.reference, u"", base, target, single, true);
                break;
            }
            case vxctSummaryBox: {
                // Becomes a field box at the same place that shows the generated value.
                CVXSummaryBox* box = control->AsSummaryBox();
                // A summary box without a field falls back to the first value item's base name, or
                // to an empty name if the table has no value items.
                const std::u16string base = !box->DataField.empty() ? box->DataField
                                            : w.valueItems.empty()  ? std::u16string()
                                                                    : w.valueItems.front()->baseName;
                const VXGeneratedName generatedName =
                    BuildGeneratedName(box->SummaryFun, suffix, pct, base);
                const std::u16string& name = generatedName.field;
                // Subtotals and the other classes collect their aggregates separately, as each may
                // need different functions.
                if (copyClass == kCrossSubtotal)
                    flags.subtotalAggregates |= CrossSummaryAggregates(box->SummaryFun);
                else
                    flags.totalAggregates |= CrossSummaryAggregates(box->SummaryFun);
                // Copied while the old box is still in the collection; after the removal below
                // only the replacement and these local copies are used.
                const std::u16string format = box->Format;
                CVXControl* replacement = controls.Add(vxctFieldBox);
                replacement->Assign(*box);
                replacement->AsFieldBox()->DataField = name;
                // Both calls count positions from 1. With i = 1 and three controls, the new box is
                // added as number 4 and moved to 2, which pushes the old one to 3, where it is
                // removed. The count is three again and the loop goes on with the next control.
                controls.ChangeItemOrder(controls.GetCount(), i + 1);
                controls.Remove(i + 2);
                if (!format.empty()) {
                    // The format is also given to the generated field itself, found by its folded
                    // name. An unknown name is ignored.
                    auto found = w.generatedByName.find(FoldCrossName(name));
                    if (found != w.generatedByName.end()) found->second->SetFormat(format);
                }
                if (target.groupSum)
                    AddGroupSumBoxes(replacement, generatedName.reference, u"", base, target,
                                     single, true);
                break;
            }
            case vxctPictureBox: {
                CVXPictureBox* box = control->AsPictureBox();
                box->DataField = fieldName(box->DataField);
                break;
            }
            case vxctMemoBox:
                // List copies keep their memo text, since list columns are not tied to any item.
                if (copyClass != kCrossList) {
                    CVXMemoBox* memo = control->AsMemoBox();
                    // In calendar tables the special handling is tried first, and when it reports
                    // success the general rewriting is skipped so that the text is not changed
                    // twice.
                    if (HCrossPeriodType == vxptCalendar && suffix &&
                        RetargetCalendarMemo(memo, *suffix))
                        break;
                    std::pair<std::u16string, std::u16string> expression;
                    memo->Text = RewriteMemoText(memo->Text, suffix, pct, &expression);
                    memo->PreparedNumber = -1;
                    // The pair is filled only if the memo holds exactly one expression. A memo
                    // with none or several has no single value to sum, so no group box is added
                    // for it.
                    if (target.groupSum && !expression.first.empty())
                        AddGroupSumBoxes(memo, expression.first, expression.second, u"", target,
                                         single, true);
                }
                break;
            case vxctSubReport:
                // Lists and totals stand for no single item, so their sub-reports keep the
                // parameter names they were copied with.
                if (suffix && !suffix->empty()) RetargetSubReport(control, *suffix);
                break;
            case vxctBarcode:
                if (copyClass != kCrossList) {
                    CVXBarcode* barcode = control->AsBarcode();
                    barcode->Text = WrapAsEmbeddedExpression(fieldName(barcode->Name));
                    barcode->PreparedNumber = -1;
                }
                break;
            case vxctFreeGrid:
                // Controls inside a free grid are never treated as single: they fill only a part
                // of the column, so their group sums keep their own top and height.
                for (const auto& [key, cell] : control->AsFreeGrid()->GetCells())
                    RetargetControls(cell->Controls, flags, suffix, copyClass, target, false);
                break;
            default:
                break;
        }
    }
}

// Copies the literal text between the embedded expressions unchanged and rebuilds each expression
// from its tokens. `single` may be null when the caller does not need the lone expression.
std::u16string CVXCrossTab::RewriteMemoText(const std::u16string& text,
                                            const std::u16string* suffix, int32_t percentFlags,
                                            std::pair<std::u16string, std::u16string>* single) {
    CvxMemoText memo;
    memo.Parse(text, GetOwnerReport());
    std::u16string out;
    size_t last = 0;
    for (const auto& part : memo.GetParts()) {
        out.append(text, last, part->GetStart() - last);
        // Cuts off the two-unit delimiters at both ends. A part from 5 to 15 is ten units long, so
        // its inner text is the six units from position 7.
        const std::u16string inner =
            text.substr(part->GetStart() + 2, part->GetEnd() - part->GetStart() - 4);
        std::u16string expression = inner;
        std::u16string format;
        // Only the format is taken from this split. The expression itself is written from the
        // parsed tokens, and the format is attached again afterwards because the tokens are
        // rewritten without it.
        SplitExpressionFormat(inner, expression, format);
        RewriteMode mode;
        mode.items = &work_->itemsByField;
        const std::u16string rewritten = RewriteTokens(part->tokens(), 0, suffix, percentFlags, mode);
        out += MakeMemoFieldText(rewritten, format.empty() ? nullptr : format.c_str());
        last = part->GetEnd();
        // The test counts expressions, not text: a memo such as a label followed by one expression
        // still reports it.
        if (single && memo.GetParts().size() == 1) *single = {rewritten, format};
    }
    // Adds what follows the last expression. A memo without expressions passes through here whole
    // and unchanged.
    out.append(text, last, std::u16string::npos);
    return out;
}

// Links the copied child report to the generated fields by name: a parameter Qty with suffix "_2"
// becomes Qty_2, and the child's own controls are then changed to match.
void CVXCrossTab::RetargetSubReport(CVXControl* control, const std::u16string& suffix) {
    // The copy holds a sub-report of its own (the box's copy copies the child report): renaming
    // there leaves the template and the other items as they are.
    CVXReport* child = control->AsSubReport()->GetChildReport();
    if (!child) return;
    CVXRecordset* records = grid_->GetRecordset();
    CVXParameters& parameters = child->GetParameters();
    for (int32_t i = 0; i < parameters.GetCount(); ++i) {
        CVXParameter* parameter = parameters.GetAt(i);
        // Only parameters named like a field of the template's recordset are fed by the data; the
        // others keep their names.
        if (!records->FieldByName(parameter->Name.c_str())) continue;
        // Must be a copy, as the parameter's name is changed before the controls are searched for
        // the old one.
        const std::u16string oldName = parameter->Name;
        parameter->Name = oldName + suffix;
        RenameInControls(*child, oldName, parameter->Name);
    }
}

// ---- Group sections ---------------------------------------------------------------------------

void CVXCrossTab::CopyGroupCells(const std::u16string& suffix, const CrossCellTarget& target,
                                 bool vertical) {
    // The single horizontal and vertical answers are turned back into the bits of this suffix's
    // class, so group expressions get the same generated names as the content cells.
    const bool subtotal = CopyClass(&suffix) == kCrossSubtotal;
    int32_t percentFlags = 0;
    if (target.horizontal) percentFlags |= subtotal ? kCrossPctSubtotalHorizontal : kCrossPctHorizontal;
    if (vertical) percentFlags |= subtotal ? kCrossPctSubtotalVertical : kCrossPctVertical;
    // The groups are paired by index, and the smaller count keeps the access valid if the two
    // grids differ.
    const int32_t count = std::min(grid_->Groups.GetCount(), generated_->Groups.GetCount());
    for (int32_t g = 0; g < count; ++g) {
        CVXGroup* from = grid_->Groups.GetAt(g);
        CVXGroup* to = generated_->Groups.GetAt(g);
        CopyAlignedGroupControls(from->Header, to->Header, suffix, target, percentFlags);
        CopyAlignedGroupControls(from->Footer, to->Footer, suffix, target, percentFlags);
    }
}

// Runs once per generated column and copies the template's controls aligned to its template
// column. Summary boxes are collected on the way, so that their percentages are registered after
// all the rebinding is done.
void CVXCrossTab::CopyAlignedGroupControls(CVXGroupSection& from, CVXGroupSection& to,
                                           const std::u16string& suffix,
                                           const CrossCellTarget& target, int32_t percentFlags) {
    if (!SectionShows(from)) return;
    const std::u16string& columnName = target.templateColumn->Name;
    // The position of a column in the template's collection (-1 for none).
    auto indexOf = [&](const std::u16string& name) {
        for (int32_t i = 0; i < grid_->Columns.GetCount(); ++i)
            if (grid_->Columns.GetAt(i)->Name == name) return i;
        return -1;
    };
    std::vector<CVXSummaryBox*> listed;
    for (int32_t i = 0; i < from.Controls.GetCount(); ++i) {
        CVXControl* control = from.Controls.GetAt(i);
        // Controls aligned to other columns are left for the calls that handle those columns.
        if (control->AlignColumn != columnName && control->AlignColumnEx != columnName) continue;
        if (!control->AlignColumn.empty() && !control->AlignColumnEx.empty()) {
            // A control spanning two columns is copied with the one that comes first.
            const int32_t a = indexOf(control->AlignColumn);
            const int32_t b = indexOf(control->AlignColumnEx);
            // With AlignColumn at position 4 and AlignColumnEx at 2, the control is copied in the
            // pass for column 2 only. Without this choice it would be copied twice. A name that
            // matches no column gives way to the one that does.
            const std::u16string& first = (b >= 0 && (a < 0 || b < a)) ? control->AlignColumnEx
                                                                      : control->AlignColumn;
            if (first != columnName) continue;
        }
        CVXControl* copy = to.Controls.Add(control->GetControlType());
        copy->Assign(*control);
        // Both ends get the suffix, so a control spanning two columns spans the two copies that
        // belong to the same item.
        if (!copy->AlignColumn.empty()) copy->AlignColumn += suffix;
        if (!copy->AlignColumnEx.empty()) copy->AlignColumnEx += suffix;
        switch (copy->GetControlType()) {
            case vxctSummaryBox: {
                CVXSummaryBox* box = copy->AsSummaryBox();
                // A box without an expression is copied as it is and stays out of the percent
                // list.
                if (box->DataField.empty()) break;
                CvxRunTimeExpression parsed(GetOwnerReport(), box->DataField);
                RewriteMode mode;
                mode.group = true;
                // The unsuffixed expression is kept in Name before DataField is rewritten. It
                // serves below as the key under which the item copies and the total copy of one
                // template box meet.
                box->Name = box->DataField;
                box->DataField = RewriteTokens(parsed.tokens(), 0, &suffix, percentFlags, mode);
                box->PreparedNumber = -1;
                listed.push_back(box);
                break;
            }
            case vxctMemoBox: {
                CVXMemoBox* memo = copy->AsMemoBox();
                CvxMemoText parsed;
                parsed.Parse(memo->Text, GetOwnerReport());
                std::u16string out;
                size_t last = 0;
                // A reference to the memo's own text: the new text is built in `out` and moved in
                // only after the last piece has been read.
                const std::u16string& text = memo->Text;
                RewriteMode mode;
                mode.group = true;
                // A bare field in a group memo keeps its name; only the arguments of summary
                // functions are bound to the item's generated fields.
                mode.names = false;
                for (const auto& part : parsed.GetParts()) {
                    out.append(text, last, part->GetStart() - last);
                    std::u16string expression;
                    std::u16string format;
                    SplitExpressionFormat(
                        text.substr(part->GetStart() + 2, part->GetEnd() - part->GetStart() - 4),
                        expression, format);
                    out += MakeMemoFieldText(
                        RewriteTokens(part->tokens(), 0, &suffix, percentFlags, mode),
                        format.empty() ? nullptr : format.c_str());
                    last = part->GetEnd();
                }
                out.append(text, last, std::u16string::npos);
                memo->Text = std::move(out);
                memo->PreparedNumber = -1;
                break;
            }
            case vxctFieldBox: {
                CVXFieldBox* box = copy->AsFieldBox();
                // A binding that is no field of the template's recordset, such as an expression,
                // is left alone.
                if (!grid_->GetRecordset()->FieldByName(box->DataField.c_str())) break;
                std::u16string name = box->DataField + suffix;
                // Brackets are decided after the suffix is added, since it is the complete name
                // that has to be readable as one.
                marvane::BracketIfNotName(name);
                box->DataField = std::move(name);
                box->PreparedNumber = -1;
                break;
            }
            default:
                break;
        }
    }
    // Without horizontal percentages the copied boxes simply show their sums.
    if (!target.horizontal) return;
    for (CVXSummaryBox* box : listed) {
        box->Format = PercentFormat;
        AddGroupPercentBox(to.GetGroup(), box->Name, box, target.totals);
    }
}

// Gives every group that has no control of its own for this column a sum of the generated field.
// The footer is preferred, and the header is used only when the footer does not show and the
// header does not occupy columns.
void CVXCrossTab::AddGroupSumBoxes(const CVXControl* control, const std::u16string& name,
                                   const std::u16string& format, const std::u16string& base,
                                   const CrossCellTarget& target, bool single, bool noBracket) {
    const std::u16string& columnName = target.templateColumn->Name;
    auto holdsAligned = [&](const CVXGroupSection& section) {
        // A control in a hidden section does not count as placed by the report, so the other
        // section may still get an automatic sum.
        if (!SectionShows(section)) return false;
        for (int32_t i = 0; i < section.Controls.GetCount(); ++i)
            if (AlignedName(*section.Controls.GetAt(i)) == columnName) return true;
        return false;
    };
    const int32_t count = std::min(grid_->Groups.GetCount(), generated_->Groups.GetCount());
    for (int32_t g = 0; g < count; ++g) {
        CVXGroup* from = grid_->Groups.GetAt(g);
        // Controls placed by hand take precedence, as CopyGroupCells copies them for the item and
        // an added sum would show beside them.
        if (holdsAligned(from->Header) || holdsAligned(from->Footer)) continue;
        CVXGroup* to = generated_->Groups.GetAt(g);
        CVXSummaryBox* box =
            AddGroupSummaryBox(to->Footer, control, target.generatedColumn, name, single, noBracket);
        if (!box && !to->Header.OccupyColumn)
            box = AddGroupSummaryBox(to->Header, control, target.generatedColumn, name, single,
                                     noBracket);
        if (!box) continue;
        // The memo's own format is applied first; a horizontal percentage then replaces it, since
        // the box will show a share and not the sum.
        if (!format.empty()) box->Format = format;
        if (target.horizontal) {
            box->Format = PercentFormat;
            AddGroupPercentBox(to, base, box, target.totals);
        }
    }
}

// Returns null when the section does not show, which callers use to try the other section.
// `control` supplies the look and may be null for a box that only has to compute a value.
CVXSummaryBox* CVXCrossTab::AddGroupSummaryBox(CVXGroupSection& section, const CVXControl* control,
                                               const CVXColumn* column,
                                               const std::u16string& name, bool single,
                                               bool noBracket) {
    if (!SectionShows(section)) return nullptr;
    CVXSummaryBox* box = section.Controls.Add(vxctSummaryBox)->AsSummaryBox();
    if (control) {
        box->Assign(*control);
        // The docking that came with Assign is cleared, because the box is placed by its own top
        // and height below.
        box->Dock = 0;
    }
    // Function, field and prepared number are set after Assign, so they hold over whatever the
    // source control had.
    box->SummaryFun = vxsfSum;
    std::u16string field = name;
    // Callers that pass a generated reference ask for no brackets, as it is already in the form an
    // expression needs; a plain field name is bracketed here if necessary.
    if (!noBracket) marvane::BracketIfNotName(field);
    box->DataField = std::move(field);
    box->PreparedNumber = -1;
    // Everything below reads from the source control, so a box without one ends here.
    if (!control) return box;
    if (const CVXTextBox* text = dynamic_cast<const CVXTextBox*>(control))
        box->TextFormat.SetTextAlign(text->TextFormat.GetTextAlign());
    if (column) box->AlignColumn = column->Name;
    if (generated_->ShowColLine) {
        // The right border stands in for the grid's column line. With a line width of 1 and a
        // control border of 2 it becomes 3 in the control's colour; without a right border on the
        // control it is 1 wide in the grid line's colour.
        box->Border.Styles = CVXBorder::kSideRight;
        double width = generated_->ColLinePen.Width;
        if ((control->Border.Styles & CVXBorder::kSideRight) && control->Border.Pen.Width > 0)
            width += control->Border.Pen.Width;
        else
            box->Border.Pen.Color = generated_->ColLinePen.Color;
        box->Border.Pen.Width = width;
    }
    if (single) {
        box->Top = 0;
        box->Height = section.Height;
        box->Anchor = 11;
        const uint32_t cellBack = column ? column->GetContentCell()->BackColor : 0xFFFFFFu;
        // White counts as no colour on both sides: the cell's colour is taken over only if it is
        // not white and the section is, so a coloured group section keeps its own look.
        if (cellBack != 0xFFFFFFu && section.BackColor == 0xFFFFFFu) {
            box->BackStyle = 1;
            box->BackColor = cellBack;
        }
    } else {
        // One of several controls keeps its own place, so that the sums in the section are stacked
        // like the values in the cell.
        box->Top = control->Top;
        box->Height = control->Height;
        if (control->BackStyle == 1) {
            box->BackStyle = 1;
            box->BackColor = control->BackColor;
        }
    }
    return box;
}

// Registers a box under its group and base name. The item boxes become parts and the total box
// becomes the divisor, in whichever order they arrive.
void CVXCrossTab::AddGroupPercentBox(CVXGroup* group, const std::u16string& baseName,
                                     CVXSummaryBox* box, bool total) {
    auto found = std::find_if(groupPercents_.begin(), groupPercents_.end(),
                              [&](const VXGroupPercentEntry& e) {
                                  return e.group == group && e.baseName == baseName;
                              });
    if (found == groupPercents_.end()) {
        groupPercents_.push_back({group, baseName, nullptr, {}});
        // The iterator is taken anew, because adding an element may have made the old one invalid.
        found = groupPercents_.end() - 1;
    }
    // There is one total per entry, so a later one replaces an earlier one, while parts add up.
    if (total)
        found->total = box;
    else
        found->parts.push_back(box);
}

// Has to run after all columns are copied and before the percentages are computed: only then is it
// known which entries got no total column to serve as their divisor.
void CVXCrossTab::AddMissingGroupTotals() {
    for (VXGroupPercentEntry& entry : groupPercents_) {
        if (entry.total) continue;
        // Sums the base name without a suffix, that is, the value over all items. No control or
        // column is given, since the box needs neither look nor alignment.
        CVXSummaryBox* box =
            AddGroupSummaryBox(entry.group->Footer, nullptr, nullptr, entry.baseName, false, false);
        if (!box && !entry.group->Header.OccupyColumn)
            box = AddGroupSummaryBox(entry.group->Header, nullptr, nullptr, entry.baseName, false,
                                     false);
        // If neither section can hold the box, the entry stays without a total and
        // ComputeGroupPercents passes over it.
        if (!box) continue;
        // The box is there only for its value and must not print.
        box->Visible = false;
        entry.total = box;
    }
}

// Turns the finished sums of one group into shares by overwriting the summary values, so the sums
// must be complete when it is called.
void CVXCrossTab::ComputeGroupPercents(CVXGroup* group) {
    for (const VXGroupPercentEntry& entry : groupPercents_) {
        if (entry.group != group || !entry.total || !entry.total->GetBoundSummary()) continue;
        const double total = entry.total->GetCurrentSummaryValue();
        for (CVXSummaryBox* box : entry.parts) {
            IvxSummaryValue* value = box->GetBoundSummary();
            if (!value) continue;
            // With a total of 100, parts of 30 and 70 become 0.3 and 0.7. A total of zero gives 0
            // for each part and avoids the division.
            value->SetValue(total == 0 ? 0 : box->GetCurrentSummaryValue() / total);
        }
        // The total is its own whole, so it shows as 1, also when the sum was zero.
        entry.total->GetBoundSummary()->SetValue(1);
    }
}

}  // namespace vexil
