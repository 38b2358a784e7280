// The cells of a cross table's generated grid: each top-level title cell of the template grid is
// copied once per use (list titles once, data titles once per horizontal item, total titles once),
// with the columns under it; the copies of title controls show what the template's controls
// display for the record that stands for the item (their texts are frozen), and the controls of
// the copied content cells are bound to the generated fields.
#include <algorithm>

#include "core/strings.h"
#include "engine/data/field.h"
#include "engine/data/recordset.h"
#include "engine/model/columns.h"
#include "engine/model/controltypes.h"
#include "engine/model/crosstab.h"
#include "engine/model/crosstabwork.h"
#include "engine/model/detailgrid.h"
#include "engine/model/freegrid.h"
#include "engine/model/parameter.h"
#include "engine/model/report.h"
#include "engine/model/valuetexts.h"
#include "include/vexil/enums.h"

namespace vexil {

namespace {

using Token = marvane::CmvExpressionToken;

// The class of a title copy from its suffix: none for list titles, empty for totals, "_S" + k
// for subtotals, any other for items.
int32_t CopyClass(const std::u16string* suffix) {
    // The null test comes first because the other tests read through the pointer, and the length
    // test keeps both character reads in range, so a suffix of one unit counts as an item's.
    if (!suffix) return kCrossList;
    if (suffix->empty()) return kCrossTotal;
    if (suffix->size() >= 2 && (*suffix)[0] == u'_' && (*suffix)[1] == u'S') return kCrossSubtotal;
    return kCrossData;
}

// Every unit after the first is a decimal digit (the first is not tested).
bool DigitsAfterFirst(const std::u16string& text) {
    // The text must not be empty, since begin() + 1 would then lie past the end; the caller tests
    // that first. "-12" and "7" pass, "1.5" does not.
    return std::all_of(text.begin() + 1, text.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; });
}

// The expression text of the tokens, with every plain reference to a value item's field turned
// into its generated reference name (inside a summary function term, with the term's function).
std::u16string RewriteTokens(const std::vector<Token>& tokens, int32_t summaryFun,
                             const std::u16string* suffix, int32_t percentFlags,
                             const std::unordered_map<const CVXField*, CrossValueItem*>& items) {
    std::u16string out;
    for (const Token& token : tokens) {
        auto* term = static_cast<CvxExpressionField*>(token.term);
        if (token.kind == Token::kName && term) {
            std::u16string name;
            if (term->GetKind() == kExpTermField) {
                CVXField* field = static_cast<CvxExpRecordsetField*>(term)->GetField();
                // Only the fields of value items have generated counterparts. Any other field
                // keeps its own name, bracketed where it would not read as a plain name.
                if (items.count(field)) {
                    name = BuildGeneratedName(summaryFun, suffix, percentFlags, field->Name).reference;
                } else {
                    name = field->Name;
                    marvane::BracketIfNotName(name);
                }
            } else if (term->GetKind() == kExpTermParameter) {
                // The braces keep the reference a parameter when the text is parsed again: a bare
                // name is looked up among the detail fields first.
                name = WrapInBraces(term->GetSourceText());
            } else {
                name = term->GetSourceText();
                marvane::BracketIfNotName(name);
            }
            // The sign is held by the token and not by the term, so it has to be written out
            // before the new name.
            if (token.negate) out += u'-';
            out += name;
            continue;
        }
        if (token.kind == Token::kFunction && term && term->GetKind() == kExpTermSummary) {
            auto* summary = static_cast<CvxExpSummaryFunField*>(term);
            if (summary->Argument) {
                // The argument is rewritten with this term's function in place of the caller's, so
                // a value field inside it gets the generated name that belongs to that function.
                const std::u16string argument = RewriteTokens(
                    summary->Argument->tokens(), summary->SummaryFun, suffix, percentFlags, items);
                // N has a meaning for these two functions alone; for the others 0 is passed on.
                const bool counted =
                    summary->SummaryFun == vxsfMinN || summary->SummaryFun == vxsfMaxN;
                if (token.negate) out += u'-';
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

// Renames `oldName` to `newName` in the memo texts and parameter bindings of the controls.
void RenameInControls(CVXReport& report, const std::u16string& oldName,
                      const std::u16string& newName) {
    auto replace = [&](std::u16string& text) {
        // An empty result means that nothing was replaced, so the text is then left as it is.
        std::u16string replaced = ReplaceNameInMemoText(text, oldName, newName);
        if (!replaced.empty()) text = std::move(replaced);
    };
    for (CVXControl* c = report.EnumFirstControl(); c; c = report.FindNextControl()) {
        if (CVXMemoBox* memo = c->AsMemoBox()) {
            replace(memo->Text);
            memo->PreparedNumber = -1;
        } else if (CVXBarcode* barcode = c->AsBarcode()) {
            replace(barcode->Text);
            barcode->PreparedNumber = -1;
        } else if (CVXCharGridBox* chars = c->AsCharGridBox()) {
            replace(chars->Text);
            chars->PreparedNumber = -1;
        } else if (CVXStaticBox* box = c->AsStaticBox()) {
            // A static box refers to its parameter by the bare name, not by an expression in its
            // text, so the whole property is compared and PreparedNumber is reset only on a match.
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
    // A group title either joins a generated cell made for an earlier item or gets a new one, and
    // its sub-titles are then copied under that cell by recursion. A leaf title ends the recursion
    // and makes one generated column. The suffix is handed down unchanged, so one call yields
    // copies of a single class.
    CrossTabWork& w = *work_;
    const int32_t copyClass = CopyClass(suffix);
    // A title "Amount" copied with the suffix "_2" becomes "Amount_2"; a list title has no suffix
    // and keeps its name.
    std::u16string name = source->GetNameText();
    if (suffix) name += *suffix;

    if (source->GetGroupTitle()) {
        // The chain that decides whether consecutive items share this cell.
        auto chainOf = [&](int32_t title) -> std::vector<TitleMergeEntry>* {
            // The lookup uses find because operator[] would add an empty chain for a title that
            // has none.
            auto found = w.mergeChains.find(title);
            return found == w.mergeChains.end() ? nullptr : &found->second;
        };
        // Items look in the chain of their own top title. Totals look in the chain of the last
        // data title, and only if the last subtotal title is also the first total title. Without a
        // chain a new cell is made, except for subtotals, which are looked up separately below.
        std::vector<TitleMergeEntry>* chain = nullptr;
        const bool sharedWithTotals = w.lastSubtotalTitle == w.firstTotalTitle;
        if (onChain && copyClass == kCrossData)
            chain = chainOf(topIndex);
        else if (onChain && copyClass == kCrossTotal && sharedWithTotals)
            chain = chainOf(w.lastDataTitle);
        TitleMergeEntry* entry = chain && level < static_cast<int32_t>(chain->size()) &&
                                         (*chain)[static_cast<size_t>(level)].present
                                     ? &(*chain)[static_cast<size_t>(level)]
                                     : nullptr;
        CVXColumnTitleCell* cell = nullptr;
        // An item shares the cell while the control still shows the text saved with it. After
        // "2023, Q1" the item "2024, Q1" differs at level 0 and gets a new group; forceNew then
        // makes a new "Q1" below it, although that text is unchanged. A total joins whatever cell
        // the chain holds last.
        if (entry && entry->generated) {
            if (copyClass == kCrossTotal ||
                (!forceNew && entry->control->GetDisplayText() == entry->saved))
                cell = entry->generated;
        }
        if (copyClass == kCrossSubtotal && onChain) {
            // A subtotal joins the title group of the items it closes: the group it shares
            // with the last data title, or at the top a group showing the same text.
            std::vector<TitleMergeEntry>* last = chainOf(w.lastDataTitle);
            // The chain's cell may still be null or the level may lie beyond the chain; the cell
            // then stays null and a new group is made below.
            if (last && w.lastDataTitle == w.firstSubtotalTitle) {
                if (level < static_cast<int32_t>(last->size()))
                    cell = (*last)[static_cast<size_t>(level)].generated;
            } else if (last && level == 0 && !last->empty() && (*last)[0].generated &&
                       source->Controls.GetCount() == 1) {
                CVXTextBox* box = source->Controls.GetAt(0)->AsTextBox();
                // The text shown now is compared with the text saved when the items' group was
                // made, so only a group with the same single caption takes in the subtotal.
                if (box && box->GetDisplayText() == (*last)[0].saved) cell = (*last)[0].generated;
            }
        }
        // Passed to the sub-titles as forceNew: below a new group nothing may join a cell that
        // stands under the previous group.
        const bool made = cell == nullptr;
        if (made) {
            cell = target.NewGroup(u"", u"");
            CopyTitleCellContent(source, cell);
            cell->SetOwnName(name);
            if (entry) {
                // The cell and its text are stored together, because the next item compares its
                // own text with this one before it joins the cell.
                entry->generated = cell;
                entry->saved = entry->control->GetDisplayText();
            }
        }
        // This also runs for a shared cell, which is how the columns of later items come to stand
        // beside the earlier ones. Only the first sub-title at each level stays on the chain; its
        // siblings get cells of their own for every copy.
        if (CVXColumnTitleCells* subs = source->GetSubTitles())
            for (int32_t i = 0; i < subs->GetCount(); ++i)
                CopyTitleCell(subs->GetAt(i), cell, *cell->GetSubTitles(), suffix, level + 1, made,
                              topIndex, onChain && i == 0);
        return;
    }

    CVXColumn* templateColumn = source->GetColumn();
    if (!templateColumn) return;
    // A title shared by two classes of columns is copied for each class with its own columns.
    auto position = w.positions.find(templateColumn);
    // A column without a position counts as a list column, and the test below lets list columns
    // through for every class. A total copy thus passes over the data columns under a shared
    // title, and an item copy passes over the total columns.
    const int32_t columnClass = position == w.positions.end() ? kCrossList : ColumnClass(position->second);
    if (copyClass != kCrossList && columnClass != kCrossList && columnClass != copyClass) return;
    CVXColumn* column = generated_->Columns.NewColumn();
    column->Assign(*templateColumn);
    // The name is set after Assign, so that the suffixed name is the one that remains.
    column->Name = name;
    CopyTitleCellContent(source, column->GetTitleCell());
    column->GetContentCell()->Assign(*templateColumn->GetContentCell());
    // The flags are worked out from the template column before the controls are bound, because the
    // percent bits are part of every generated field name.
    CrossColumnFlags flags = PrepareColumnFlags(templateColumn, copyClass);
    // The total copy of a column in kListTotalExclude keeps the bindings just copied from the
    // template.
    if (!(copyClass == kCrossTotal && IsInColumnList(kListTotalExclude, templateColumn)))
        RetargetContentCell(column->GetContentCell(), flags, suffix, copyClass);
    // With no parent the title cell stays where NewColumn put it; otherwise it goes behind the
    // sub-titles already there, which keeps the order of the copies.
    if (parent) generated_->ColumnTitle.MoveToEnd(column->GetTitleCell(), *parent->GetSubTitles());
}

// Totals read their own pair of column lists, while items and subtotals share the other pair. A
// column in kListHPercent gives kCrossPctHorizontal for an item copy and
// kCrossPctSubtotalHorizontal for a subtotal copy, so their generated names can be told apart.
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
    // This sets the average before any control is seen; the summary boxes of the cell add their
    // own bits to it later. The name must match exactly, in upper case.
    if (copyClass == kCrossTotal && column->Name == u"AVG") flags.totalAggregates = kCrossAggAverage;
    return flags;
}

void CVXCrossTab::CopyTitleCellContent(CVXColumnTitleCell* source, CVXColumnTitleCell* target) {
    // The qualified call runs the base class's Assign, so the height and, for groups, the
    // visibility are set separately.
    target->CVXCellBase::Assign(*source);
    target->Height = source->Height;
    if (target->GetGroupTitle()) target->SetVisible(source->GetVisible());
    // A cell that is not free has no controls to copy, so its displayed text is all that needs
    // freezing.
    if (!source->GetFreeCell()) {
        target->SetText(source->GetDisplayText().c_str());
        return;
    }
    // The target is emptied first, so that the controls added by the loop are the only ones it
    // holds.
    target->Controls.RemoveAll();
    // Texts and pictures are read from the record this recordset holds now, so it must stand on
    // the item's record before the call.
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
                // Field, summary and system variable boxes become static boxes, which keep the
                // text given to them here instead of following a binding. A memo box stays a memo
                // box.
                CVXControl* copy = target->Controls.Add(type == vxctMemoBox ? vxctMemoBox : vxctStaticBox);
                copy->Assign(*from);
                const std::u16string text = from->AsTextBox()->GetDisplayText();
                if (CVXMemoBox* memo = copy->AsMemoBox())
                    memo->Text = text;
                else
                    copy->AsStaticBox()->Text = text;
                break;
            }
            case vxctPictureBox: {
                CVXPictureBox* box = target->Controls.Add(type)->AsPictureBox();
                box->Assign(*from);
                // A picture without a data field is already complete after Assign.
                if (box->DataField.empty()) break;
                CVXField* field = records->FieldByName(box->DataField.c_str());
                // The binding is dropped once the field has been found, since the copy must keep
                // this item's picture whatever record comes later. If the field is unknown, the
                // copied picture stays.
                box->DataField.clear();
                if (!field) break;
                if (field->GetFieldType() == kFieldBinary) {
                    if (!field->IsNull())
                        box->ReplacePictureFromMemory(field->GetDataBuffer(), field->GetDataSize());
                    break;
                }
                const std::u16string text = field->GetDisplayText();
                if (text.empty()) break;
                // A text such as "12" selects an image by number; any other non-empty text is
                // taken as a file location. The empty text has to be ruled out before this test.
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
                // The barcode text is taken from the template's control, which evaluates it for
                // the current record, and replaces the expression that Assign copied.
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
                                      const std::u16string* suffix, int32_t copyClass) {
    RetargetControls(cell->Controls, flags, suffix, copyClass);
}

// The percent flags are read to build the field names, and the aggregate bits of the summary boxes
// found are gathered in the same flags object for the caller. Free grids are entered cell by cell
// with the same flags, so boxes nested in them count as well.
void CVXCrossTab::RetargetControls(CVXControls& controls, CrossColumnFlags& flags,
                                   const std::u16string* suffix, int32_t copyClass) {
    CrossTabWork& w = *work_;
    const int32_t pct = flags.percentFlags;
    auto fieldName = [&](const std::u16string& base) {
        return BuildGeneratedName(0, suffix, pct, base).field;
    };
    for (int32_t i = 0; i < controls.GetCount(); ++i) {
        CVXControl* control = controls.GetAt(i);
        switch (control->GetControlType()) {
            case vxctFieldBox: {
                CVXFieldBox* box = control->AsFieldBox();
                box->DataField = fieldName(box->DataField);
                break;
            }
            case vxctSummaryBox: {
                // Becomes a field box at the same place that shows the generated value.
                CVXSummaryBox* box = control->AsSummaryBox();
                // A summary box without a data field falls back to the first value item; with no
                // value items either, the base name stays empty.
                const std::u16string base = !box->DataField.empty() ? box->DataField
                                            : w.valueItems.empty()  ? std::u16string()
                                                                    : w.valueItems.front()->baseName;
                const std::u16string name =
                    BuildGeneratedName(box->SummaryFun, suffix, pct, base).field;
                // Bits are added and not assigned, because one cell may hold several summary
                // boxes. Everything but a subtotal copy, item copies included, counts towards the
                // total aggregates.
                if (copyClass == kCrossSubtotal)
                    flags.subtotalAggregates |= CrossSummaryAggregates(box->SummaryFun);
                else
                    flags.totalAggregates |= CrossSummaryAggregates(box->SummaryFun);
                // The format is copied out because the box is gone after Remove, while the format
                // is still needed for the generated field.
                const std::u16string format = box->Format;
                CVXControl* replacement = controls.Add(vxctFieldBox);
                replacement->Assign(*box);
                replacement->AsFieldBox()->DataField = name;
                // These positions count from 1. With three controls and i = 1, the new box is
                // added as number 4 and moved to 2, which pushes the old box to 3, the one removed
                // next. The count is unchanged and the loop goes on with the control after the
                // replacement.
                controls.ChangeItemOrder(controls.GetCount(), i + 1);
                controls.Remove(i + 2);
                if (!format.empty()) {
                    // The format of the summary box passes to the generated field, looked up by
                    // its folded name; a box without a format leaves the field's own format alone.
                    auto found = w.generatedByName.find(FoldCrossName(name));
                    if (found != w.generatedByName.end()) found->second->SetFormat(format);
                }
                break;
            }
            case vxctPictureBox: {
                CVXPictureBox* box = control->AsPictureBox();
                box->DataField = fieldName(box->DataField);
                break;
            }
            case vxctMemoBox:
                if (copyClass != kCrossList) {
                    CVXMemoBox* memo = control->AsMemoBox();
                    memo->Text = RewriteMemoText(memo->Text, suffix, pct);
                    memo->PreparedNumber = -1;
                }
                break;
            case vxctSubReport:
                // Only item and subtotal copies have a suffix to tell their parameters apart; list
                // and total copies keep the parameter names.
                if (suffix && !suffix->empty()) RetargetSubReport(control, *suffix);
                break;
            case vxctBarcode:
                if (copyClass != kCrossList) {
                    CVXBarcode* barcode = control->AsBarcode();
                    // The base name of the generated field is the name of the barcode control, not
                    // a field name, since a barcode's text may combine several fields.
                    barcode->Text = WrapAsEmbeddedExpression(fieldName(barcode->Name));
                    barcode->PreparedNumber = -1;
                }
                break;
            case vxctFreeGrid:
                for (const auto& [key, cell] : control->AsFreeGrid()->GetCells())
                    RetargetControls(cell->Controls, flags, suffix, copyClass);
                break;
            default:
                break;
        }
    }
}

std::u16string CVXCrossTab::RewriteMemoText(const std::u16string& text,
                                            const std::u16string* suffix, int32_t percentFlags) {
    // Text outside the expressions is copied unchanged. Parts that do not parse are absent from
    // the list, so they are carried over as plain text too.
    CvxMemoText memo;
    memo.Parse(text, GetOwnerReport());
    std::u16string out;
    size_t last = 0;
    for (const auto& part : memo.GetParts()) {
        // The part's bounds include its "[#" and "#]". In "Sum [#A#]" the part runs from 4 to 9,
        // so one character is taken from position 6: "A".
        out.append(text, last, part->GetStart() - last);
        const std::u16string inner =
            text.substr(part->GetStart() + 2, part->GetEnd() - part->GetStart() - 4);
        // The split is needed for the format alone; the expression itself is written anew from the
        // parsed tokens.
        std::u16string expression = inner;
        std::u16string format;
        SplitExpressionFormat(inner, expression, format);
        const std::u16string rewritten =
            RewriteTokens(part->tokens(), 0, suffix, percentFlags, work_->itemsByField);
        out += MakeMemoFieldText(rewritten, format.empty() ? nullptr : format.c_str());
        last = part->GetEnd();
    }
    out.append(text, last, std::u16string::npos);
    return out;
}

void CVXCrossTab::RetargetSubReport(CVXControl* control, const std::u16string& suffix) {
    // The copy holds a sub-report of its own (the box's copy copies the child report): renaming
    // there leaves the template and the other items as they are.
    CVXReport* child = control->AsSubReport()->GetChildReport();
    if (!child) return;
    CVXRecordset* records = grid_->GetRecordset();
    CVXParameters& parameters = child->GetParameters();
    for (int32_t i = 0; i < parameters.GetCount(); ++i) {
        CVXParameter* parameter = parameters.GetAt(i);
        // Only a parameter named like a field of the grid's recordset takes its value per item;
        // the others keep their names.
        if (!records->FieldByName(parameter->Name.c_str())) continue;
        // The old name is copied because the parameter is renamed before the child's controls are
        // searched for it. "Region" with the suffix "_2" becomes "Region_2" in both places.
        const std::u16string oldName = parameter->Name;
        parameter->Name = oldName + suffix;
        RenameInControls(*child, oldName, parameter->Name);
    }
}

}  // namespace vexil
