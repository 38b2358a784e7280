// The table of contents: header band, one line band per bookmark level, columns, links and
// leader lines.
#include "engine/pages/tocgen.h"

#include <algorithm>

#include "core/exceptions.h"
#include "engine/model/controls/cell.h"
#include "engine/model/controls/control.h"
#include "engine/model/controls/controltypes.h"
#include "engine/model/grid/freegrid.h"
#include "engine/model/report/report.h"
#include "engine/model/controls/section.h"
#include "engine/pages/controlgen.h"
#include "engine/pages/metagraphics.h"
#include "engine/pages/pageengine.h"
#include "engine/pages/pagemath.h"
#include "engine/pages/pagetexts.h"

namespace vexil {

namespace {

constexpr int32_t kFreeGridType = 13;
// Bit values, so an alignment can be picked out of a larger flag word with the mask 7.
constexpr int32_t kAlignLeft = 1, kAlignCenter = 2, kAlignRight = 4;
// The gap the leader line keeps to each text (2 pixels).
constexpr int32_t kLeaderGap = 512;

// Only controls of these kinds can become the end of a leader line; a line with fewer than two of
// them gets no leader.
bool IsTextLike(const CpgControl& c) {
    switch (c.GetObjectKind()) {
        case 10: case 12: case 13: case 14: case 17: return true;
        default: return false;
    }
}

// The cell's growth in `r`; a changed height lays the section out again.
void MeasureSection(CpgSection& s, CpgCellRoot& cell, const RECT& r, int32_t allowance) {
    const int32_t growth = cell.ComputeGrowth(r, allowance, false);
    // The second test brings a line back after a taller entry. With a design height of 1000 and a
    // height of 1400 left by the entry before, a growth of 0 still sets 1000 and prepares again.
    // When neither test holds, the arranged rectangles are still right and the work is saved.
    if (growth != 0 || s.GetHeight() != s.designHeight()) {
        s.SetHeight(Clamp32(int64_t{s.designHeight()} + growth));
        s.Prepare();
    }
}

}  // namespace

// ---- Cells ----------------------------------------------------------------------------------

CpgTOCHeaderCell::CpgTOCHeaderCell(CpgSection* section, CVXSection* templ,
                                   CvxPageEngineImpl& engine)
    : CpgCellRoot(section, templ, engine, kTOCHeaderCell), sectionTemplate_(templ) {
    ownerSection = section;
    // Only a normal section carries the grow and shrink settings; for another kind, or a null
    // template, both flags keep their defaults.
    if (auto* normal = dynamic_cast<CVXNormalSection*>(templ)) {
        canGrow = normal->CanGrow;
        canShrink = normal->CanShrink;
    }
    // The cell points at the template's own font object, so the template must outlive the cell.
    if (templ) font = &templ->Font;
}

// White stands in when there is no template.
uint32_t CpgTOCHeaderCell::GetBackColor() const {
    return sectionTemplate_ ? sectionTemplate_->BackColor : 0xFFFFFF;
}

CpgTOCLevelCell::CpgTOCLevelCell(CpgSection* section, CVXCellBase* templ,
                                 CvxPageEngineImpl& engine)
    : CpgCellRoot(section, templ, engine, kTOCLevelCell), cell_(templ) {
    ownerSection = section;
    if (templ) {
        // Growth alone is taken from the template cell; canShrink keeps its default.
        canGrow = templ->GetCanGrow();
        font = &templ->Font;
    }
}

uint32_t CpgTOCLevelCell::GetBackColor() const {
    return cell_ ? cell_->BackColor : 0xFFFFFF;
}

// Picks the two neighbouring text controls with the widest gap between them, for DrawLeader to
// join. It reads the arranged rectangles, so it must run after ArrangeControls. Both pointers are
// cleared first, so a line without a custom border, or with a pen width of zero or less, ends with
// no pair.
void CpgTOCLevelCell::FindLeaderControls() {
    leaderLeft = leaderRight = nullptr;
    const CVXBorder* border = cell_ ? cell_->GetBorder() : nullptr;
    if (!cell_ || !cell_->BorderCustom || !border || border->Pen.Width <= 0) return;
    std::vector<CpgControl*> texts;
    for (const auto& c : controls)
        if (IsTextLike(*c)) texts.push_back(c.get());
    std::stable_sort(texts.begin(), texts.end(),
                     [](const CpgControl* a, const CpgControl* b) { return a->rect.left < b->rect.left; });
    if (texts.size() < 2) return;
    // Starting at the lowest value lets a pair be found even when the boxes overlap and the gap is
    // negative. Boxes at 0-100, 300-400 and 600-700 give two gaps of 200, and the second and third
    // box are kept.
    int64_t widest = INT64_MIN;
    for (size_t i = 0; i + 1 < texts.size(); ++i) {
        const int64_t gap = int64_t{texts[i + 1]->rect.left} - texts[i]->rect.right;
        // Among equal gaps the later pair.
        if (gap >= widest) {
            widest = gap;
            leaderLeft = texts[i];
            leaderRight = texts[i + 1];
        }
    }
}

void CpgTOCLevelCell::Draw() {
    CpgCellRoot::Draw();
    // The leader goes on top of the cell's own drawing, and is left out for generate style 2 or
    // when nothing records.
    if (leaderLeft && leaderRight && GetRecorder() && engine().GetGenerateStyle() != 2)
        DrawLeader();
}

void CpgTOCLevelCell::DrawLeader() {
    CvxMetaPageGraphics* g = GetRecorder();
    // The kind test that chose these controls does not prove their class. If either is not a text
    // box, its text width cannot be asked for and no line is drawn.
    auto* left = dynamic_cast<CVXTextBox*>(&leaderLeft->control());
    auto* right = dynamic_cast<CVXTextBox*>(&leaderRight->control());
    if (!left || !right) return;
    const RECT& l = leaderLeft->rect;
    const RECT& r = leaderRight->rect;
    // The line runs at half the height of the left box, whatever the position of the right one.
    // The sum is taken in 64 bits so that large coordinates cannot overflow.
    const int32_t y = Clamp32((int64_t{l.top} + l.bottom) / 2);
    int64_t x1 = l.right;
    const int32_t leftAlign = left->TextFormat.GetTextAlign() & 7;
    // Right-aligned text ends at the right edge of its box, so x1 is already correct and no text
    // width is needed.
    if (leftAlign != kAlignRight) {
        const int64_t w = left->CalcFullViewWidth();
        x1 = int64_t{l.left} + w + (leftAlign == kAlignCenter ? w / 2 : 0);
    }
    int64_t x2 = r.left;
    const int32_t rightAlign = right->TextFormat.GetTextAlign() & 7;
    if (rightAlign != kAlignLeft) {
        const int64_t w = right->CalcFullViewWidth();
        x2 = int64_t{r.right} - w - (rightAlign == kAlignCenter ? w / 2 : 0);
    }
    x1 += kLeaderGap;
    x2 -= kLeaderGap;
    // Texts that nearly touch get no line: ends at 10000 and 10900 become 10512 and 10388 after
    // the gaps, which leaves nothing to draw.
    if (x2 <= x1) return;
    const CVXPen& pen = cell_->GetBorder()->Pen;
    // The pen is part of the recorder's shared state, so a copy is kept and set again after the
    // line.
    CVXPen previous = g->state().pen;
    g->SetPen(pen);
    g->DrawInnerHorzLine(y, Clamp32(x1), Clamp32(x2));
    g->SetPen(previous);
}

// ---- Header -----------------------------------------------------------------------------------

CpgTOCHeader::CpgTOCHeader(CpgTOC& toc, CVXReportHeader* templ)
    : CpgSection(&toc, templ, toc.engine()), toc_(toc), cell_(this, templ, toc.engine()) {}

// Takes the band settings from the template, creates its controls and returns the free grid whose
// rows describe the levels, or null. The first free grid is held back from the cell; a further one
// is created as an ordinary control.
CVXFreeGrid* CpgTOCHeader::Build() {
    auto* templ = static_cast<CVXReportHeader*>(section_);
    newPageStyle = templ->NewPage;
    bookmarkText = templ->BookmarkText;
    visible = templ->Visible;
    keepTogether = templ->KeepTogether;
    CVXFreeGrid* grid = nullptr;
    CVXControls* controls = templ->GetControls();
    for (int32_t i = 0; controls && i < controls->GetCount(); ++i) {
        CVXControl* c = controls->GetAt(i);
        if (!c) continue;
        if (!grid && c->GetControlType() == kFreeGridType) {
            grid = dynamic_cast<CVXFreeGrid*>(c);
            if (grid) continue;
        }
        cell_.CreateControl(*c);
    }
    cell_.FinishControls();
    NoteControlFlags();
    if (grid) {
        // The header shows what lies above the free grid.
        const CVXReport* report = templ->GetOwnerReport();
        // A grid placed above the top edge would give a negative height, so the band is then 0
        // high.
        fixedHeight = std::max(
            0, ToLengthUnits(grid->Top, report ? report->PixelsPerUnitY : 96.0 / 2.54));
        SetDesignHeight(fixedHeight);
    } else {
        fixedHeight = designHeight();
    }
    return grid;
}

void CpgTOCHeader::Prepare() {
    CvxPageEngineImpl& e = engine();
    cell_.ArrangeControls(RECT{0, 0, e.GetPrintableWidth(), height_}, e.GetWidthDelta(),
                          height_ - designHeight_);
}

void CpgTOCHeader::TakeTemplateHeight() {
    // The template's height includes the free grid: the band keeps what lies above it.
    if (height_ != fixedHeight) {
        height_ = fixedHeight;
        Prepare();
    }
    designHeight_ = fixedHeight;
    // Visibility is read again here because it may have changed since Build copied it.
    if (section_) visible = section_->Visible;
}

void CpgTOCHeader::Measure() {
    MeasureSection(*this, cell_,
                   RECT{0, 0, engine().GetPrintableWidth(), designHeight_},
                   engine().GetWidthDelta());
}

void CpgTOCHeader::DrawContent() {
    cell_.DrawWithFont();
}

// ---- Levels -----------------------------------------------------------------------------------

CpgTOCLevel::CpgTOCLevel(CpgTOC& toc, CVXFreeGridRow* row, CVXCellBase* cell, int32_t lvl)
    : CpgSection(&toc, row, toc.engine()),
      level(lvl),
      toc_(toc),
      cell_(this, cell, toc.engine()) {
    // A line records no bookmark of its own and never breaks on its own.
    bookmarkText.clear();
    newPageStyle = kNewPageNone;
    keepTogether = true;
    if (cell) cell_.CreateControls(&cell->Controls);
    NoteControlFlags();
    CVXFreeGrid* grid = row ? row->GetFreeGrid() : nullptr;
    if (grid) {
        const CVXReport* report = grid->GetOwnerReport();
        const double factor = report ? report->PixelsPerUnitX : 96.0 / 2.54;
        const CVXFreeGridColumn* column = grid->FindColumn(1);
        designWidth_ = ToLengthUnits(column ? column->Width : 3.0 * factor / (96.0 / 2.54),
                                     factor);
    }
}

void CpgTOCLevel::Prepare() {
    const int32_t w = toc_.GetColumnWidth();
    // The width difference counts only when a design width is known; otherwise the controls are
    // arranged as if the column had its designed width.
    cell_.ArrangeControls(RECT{0, 0, w, height_}, designWidth_ > 0 ? w - designWidth_ : 0,
                          height_ - designHeight_);
    // Arranging has just moved the boxes, so the widest gap may now lie elsewhere.
    cell_.FindLeaderControls();
}

void CpgTOCLevel::Measure() {
    const int32_t w = toc_.GetColumnWidth();
    MeasureSection(*this, cell_, RECT{0, 0, w, designHeight_},
                   designWidth_ > 0 ? w - designWidth_ : 0);
}

// For a level line a break means the next column, and a new page only after the last one. Moving
// to another column on the same page raises no error, even if the line is too tall for it.
void CpgTOCLevel::NewPage() {
    CvxPageEngineImpl& e = engine();
    const int32_t pagesBefore = e.GetPassPageCount();
    toc_.NextColumn();
    // On a fresh page a line that still lacks room would start pages without end.
    if (e.GetPassPageCount() != pagesBefore &&
        int64_t{e.GetRemainingPageHeight()} < int64_t{GetHeight()} - kFitTolerance)
        throw marvane::CvxException(kTextPageTooSmall);
}

void CpgTOCLevel::DrawContent() {
    CvxPageEngineImpl& e = engine();
    if (current) {
        // The link is recorded before the checks below, so it does not depend on the cell being
        // drawn. The page number it gets counts from the start of the table of contents.
        if (PageMetafile* metafile = e.GetRecordingMetafile())
            metafile->AddLink(current->page, current->position,
                              Clamp32(int64_t{e.GetPageNumberCounter()} - toc_.GetStartPage()),
                              e.BandToPageRect(cell_.rect));
    }
    CvxMetaPageGraphics* g = GetRecorder();
    if (!g || cell_.rect.left >= cell_.rect.right || cell_.rect.top >= cell_.rect.bottom) return;
    marvane::CmvFont* previous = g->state().font;
    // Without a cell font, or without an effective one, the recorder's current font stays in use.
    if (cell_.font)
        if (marvane::CmvFont* f = cell_.font->GetEffectiveFont()) g->state().font = f;
    try {
        cell_.Draw();
    } catch (...) {
        // The recorder outlives this line, so its font is put back on failure too before the
        // exception goes on.
        g->state().font = previous;
        throw;
    }
    g->state().font = previous;
}

// ---- The table of contents ---------------------------------------------------------------------

CpgTOC::CpgTOC(CpgReport& generator)
    : CpgObject(nullptr, &generator.report(), generator.engine()), generator_(generator) {}

CpgTOC::~CpgTOC() = default;

void CpgTOC::BuildHeader(CVXReportHeader& templ) {
    header_ = std::make_unique<CpgTOCHeader>(*this, &templ);
    if (CVXFreeGrid* grid = header_->Build()) BuildLevels(*grid);
}

void CpgTOC::BuildLevels(CVXFreeGrid& grid) {
    const int32_t n = grid.RowCount;
    // Each grid row defines one level, so a grid without rows cannot make a table of contents. The
    // check comes before the old levels are cleared.
    if (n <= 0) throw marvane::CvxException(u"Not define TOC level in FreeGrid.");
    levels_.clear();
    for (int32_t i = 1; i <= n; ++i) {
        CVXFreeGridRow* row = grid.GetOrCreateRow(i);
        // A grid without columns gives a null cell; the level still exists, but has no controls.
        CVXCellBase* cell = grid.ColumnCount >= 1 ? grid.CellAt(i, 1) : nullptr;
        levels_.push_back(std::make_unique<CpgTOCLevel>(*this, row, cell, i));
    }
    // Linked only once the list is complete. The sections are held by pointer, so growth of the
    // vector does not move them. The last level keeps its default link.
    for (size_t i = 0; i + 1 < levels_.size(); ++i) levels_[i]->next = levels_[i + 1].get();
}

void CpgTOC::AddPreHeader(std::unique_ptr<CpgSection> header) {
    // Only the first of these bands starts a new page; later ones keep their own page style.
    if (preHeaders_.empty()) header->newPageStyle = CpgSection::kNewPageBefore;
    preHeaders_.push_back(std::move(header));
}

void CpgTOC::SetPageBands(std::unique_ptr<CpgSection> header, std::unique_ptr<CpgSection> footer) {
    pageHeader_ = std::move(header);
    pageFooter_ = std::move(footer);
}

void CpgTOC::PrepareSections() {
    if (pageHeader_) pageHeader_->Prepare();
    if (pageFooter_) pageFooter_->Prepare();
    for (auto& h : preHeaders_) h->Prepare();
    if (header_) header_->Prepare();
    for (auto& l : levels_) l->Prepare();
}

int32_t CpgTOC::GetColumnCount() const {
    // The count divides the width: below 1 it counts as 1.
    return std::max(generator_.report().TOCColumnCount, 1);
}

int32_t CpgTOC::GetColumnWidth() const {
    // The division rounds down: a printable width of 1000 in 3 columns gives 333 each, and the
    // last unit on the right stays unused.
    return engine().GetPrintableWidth() / GetColumnCount();
}

// Narrows the engine's horizontal range to one column. With a width of 333, column 2 runs from
// left + 666 to left + 999. Generate resets the range at its end.
void CpgTOC::SetColumn(int32_t column) {
    CvxPageEngineImpl& e = engine();
    column_ = column;
    int32_t left = 0, right = 0;
    e.GetHorizontalContentEdges(left, right);
    const int64_t w = GetColumnWidth();
    const int64_t start = int64_t{left} + w * column;
    e.SetHorizontalRange(Clamp32(start), Clamp32(start + w));
}

// After the last column a new page starts, and the position there becomes the top of its columns.
// Otherwise the position goes back up to columnTop_, beside the column just filled.
void CpgTOC::NextColumn() {
    CvxPageEngineImpl& e = engine();
    if (column_ + 1 >= GetColumnCount()) {
        e.StartNewPage();
        column_ = 0;
        columnTop_ = e.GetCurrentPosition();
    } else {
        ++column_;
        e.SetCurrentPosition(columnTop_);
    }
    SetColumn(column_);
}

// Runs once per pass. The measuring pass notes the start page, the bookmark length and the page
// count, and the output pass reuses them. The length is taken before any band here is generated.
void CpgTOC::Generate() {
    CvxPageEngineImpl& e = engine();
    const bool measuring = !e.IsOutputPass();
    e.FinishPage();
    PageMetafile* metafile = e.GetRecordingMetafile();
    if (measuring) {
        startPage_ = e.GetPageNumberCounter();
        bookmarkLength_ = metafile ? metafile->GetBookmarkLength() : 0;
    }
    for (auto& h : preHeaders_) h->Generate();
    if (header_) header_->Generate();
    // The bands above may have left no page open, and the column top must be read on an open one.
    if (!e.IsPageOpen()) e.StartNewPage();
    columnTop_ = e.GetCurrentPosition();
    SetColumn(0);
    for (auto& l : levels_) {
        l->entryCount = l->entryNumber = 0;
        // These pointers refer to elements of entries_, which is replaced just below, so they are
        // cleared first.
        l->current = nullptr;
    }
    entries_ = bookmarkLength_ > 0 && metafile ? metafile->GetBookmarks(bookmarkLength_)
                                               : std::vector<MetafileBookmarkEntry>{};
    const int32_t levelCount = static_cast<int32_t>(levels_.size());
    for (const MetafileBookmarkEntry& entry : entries_) {
        const int32_t l = entry.level;
        // Bookmarks deeper than the grid has rows are left out and change no numbering.
        if (l <= 0 || l > levelCount) continue;
        CpgTOCLevel& line = *levels_[static_cast<size_t>(l - 1)];
        ++line.entryCount;
        ++line.entryNumber;
        line.current = &entry;
        // A new entry restarts the numbers of all deeper levels, while entryCount runs on. For
        // levels 1, 2, 2, 1, 2 the level 2 entries are numbered 1, 2 and 1, and their count ends
        // at 3.
        for (int32_t d = l; d < levelCount; ++d) levels_[static_cast<size_t>(d)]->entryNumber = 0;
        line.Generate();
    }
    e.FinishPage();
    int32_t c = Clamp32(int64_t{e.GetPageNumberCounter()} - startPage_);
    const int32_t style = header_ ? header_->newPageStyle : CpgSection::kNewPageNone;
    if (c % 2 == 1 &&
        (style == CpgSection::kNewPageAfter || style == CpgSection::kNewPageBeforeAfter)) {
        // An even number of pages: one more, empty.
        e.StartNewPage();
        e.FinishPage();
        ++c;
    }
    if (measuring) pageCount_ = c;
    // Bands generated later must not stay confined to the last column used.
    e.ResetHorizontalRange();
}

const CpgTOCLevel* CpgTOC::Level(int32_t n) const {
    if (n < 1 || n > static_cast<int32_t>(levels_.size())) return nullptr;
    return levels_[static_cast<size_t>(n - 1)].get();
}

// Gives 0 for a level that does not exist, as well as for one with no entry since its last
// restart.
int32_t CpgTOC::GetBookmarkNo(int32_t n) const {
    const CpgTOCLevel* l = Level(n);
    return l ? l->entryNumber : 0;
}

// The level keeps its latest entry after a higher one restarts its number, so this can still name
// a page while GetBookmarkNo gives 0.
int32_t CpgTOC::GetBookmarkPageNo(int32_t n) const {
    const CpgTOCLevel* l = Level(n);
    return l && l->current ? l->current->page : 0;
}

std::u16string CpgTOC::GetBookmarkText(int32_t n) const {
    const CpgTOCLevel* l = Level(n);
    return l && l->current ? l->current->text : std::u16string();
}

}  // namespace vexil
