// The export cell grid: building it from the cell pages and sweeping it.
#include "export/cellwriter.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <unordered_map>

#include "core/exceptions.h"
#include "core/log.h"
#include "core/memory.h"
#include "core/package.h"
#include "engine/data/recordset.h"
#include "engine/model/grid/detailgrid.h"
#include "engine/model/report/exportoption.h"
#include "engine/model/grid/freegrid.h"
#include "engine/model/report/object.h"
#include "engine/model/report/report.h"
#include "engine/pages/controlgen.h"
#include "engine/pages/freegridgen.h"
#include "engine/pages/pageengine.h"
#include "render/graphics/image.h"
#include "render/graphics/imageencode.h"

namespace vexil {

namespace {

// A picture cell without width gets this much more than the column tolerance.
constexpr int32_t kPictureWidthExtra = 2048;
// Fixed rows closer than this merge.
constexpr int64_t kFixedRowTolerance = 1024;
// Fixed columns this far apart never merge.
constexpr int64_t kFixedColumnDistance = 2048;
// Box objects whose empty runs are cut at every fixed column: column title and content sections.
constexpr uint32_t kColumnTitleSectionCode = kObjectSectionBase + 5;
constexpr uint32_t kColumnContentSectionCode = kObjectSectionBase + 6;

int32_t ClampToPage(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, -kMaxPageCoordinate, kMaxPageCoordinate));
}

// The distinct positions of cell edges with the count of each and its kind: fixed when any edge
// is (`anyFixed`, columns), else the kind of the first edge (rows). Edges are counted as they
// come, in a table of the distinct positions (few columns; rows that mostly arrive in order),
// and handed out sorted by position.
class BoundaryCounter {
public:
    explicit BoundaryCounter(bool anyFixed) : anyFixed_(anyFixed) {}
    void Add(int32_t position, bool fixed) {
        // Cells arrive top to bottom and left to right: most edges repeat one of the last two
        // (a row's top and bottom, a column's left and right).
        for (Slot* recent : {last_, previous_})
            if (recent && recent->first == position) {
                Count(recent->second, fixed);
                return;
            }
        const auto [it, added] = counts_.try_emplace(position, Entry{0, fixed});
        Count(it->second, fixed);
        previous_ = last_;
        last_ = &*it;
    }
    std::vector<CExportRowInfo> Sorted() const {
        std::vector<CExportRowInfo> out;
        out.reserve(counts_.size());
        for (const auto& [position, e] : counts_)
            out.push_back(
                {position, e.count, e.fixed ? CExportRowInfo::kFixed : CExportRowInfo::kFree});
        std::sort(out.begin(), out.end(), [](const CExportRowInfo& a, const CExportRowInfo& b) {
            return a.position < b.position;
        });
        return out;
    }
    void Clear() {
        counts_.clear();
        last_ = previous_ = nullptr;
    }

private:
    struct Entry {
        int32_t count;
        bool fixed;
    };
    void Count(Entry& e, bool fixed) {
        ++e.count;
        if (anyFixed_ && fixed) e.fixed = true;
    }
    using Slot = std::pair<const int32_t, Entry>;
    bool anyFixed_;
    std::unordered_map<int32_t, Entry> counts_;
    Slot* last_ = nullptr;
    Slot* previous_ = nullptr;
};

// One left-to-right merge pass: `close` tells whether the survivor so far and the next
// boundary merge. `map` gets, for each boundary of `raw`, the index of its survivor.
template <typename Close>
std::vector<CExportRowInfo> MergeBoundaries(const std::vector<CExportRowInfo>& raw, Close close,
                                            std::vector<int32_t>& map) {
    std::vector<CExportRowInfo> out;
    out.reserve(raw.size());
    map.resize(raw.size());
    for (size_t i = 0; i < raw.size(); ++i) {
        const CExportRowInfo& later = raw[i];
        if (!out.empty() && close(out.back(), later)) {
            CExportRowInfo& earlier = out.back();
            const bool earlierSurvives =
                earlier.kind == CExportRowInfo::kFixed ||
                (later.kind == CExportRowInfo::kFree && earlier.count >= later.count);
            const int32_t count = earlier.count + later.count;
            if (!earlierSurvives) earlier = later;
            earlier.count = count;
        } else {
            out.push_back(later);
        }
        map[i] = static_cast<int32_t>(out.size() - 1);
    }
    return out;
}

// ColumnAsDetailGrid: every free boundary folds into the nearer fixed one (the one before on a
// tie; the first or last fixed one outside them); with fewer than two fixed nothing merges.
std::vector<CExportRowInfo> FoldIntoFixed(const std::vector<CExportRowInfo>& raw,
                                          std::vector<int32_t>& map) {
    std::vector<size_t> fixed;
    for (size_t i = 0; i < raw.size(); ++i)
        if (raw[i].kind == CExportRowInfo::kFixed) fixed.push_back(i);
    map.resize(raw.size());
    if (fixed.size() < 2) {
        for (size_t i = 0; i < raw.size(); ++i) map[i] = static_cast<int32_t>(i);
        return raw;
    }
    std::vector<CExportRowInfo> out;
    for (size_t f : fixed) out.push_back(raw[f]);
    size_t next = 0;  // index in `fixed` of the first fixed boundary at or after i
    for (size_t i = 0; i < raw.size(); ++i) {
        while (next < fixed.size() && fixed[next] < i) ++next;
        size_t target;
        if (next < fixed.size() && fixed[next] == i) {
            map[i] = static_cast<int32_t>(next);
            continue;
        }
        if (next == 0) {
            target = 0;
        } else if (next == fixed.size()) {
            target = fixed.size() - 1;
        } else {
            const int64_t before = int64_t{raw[i].position} - raw[fixed[next - 1]].position;
            const int64_t after = int64_t{raw[fixed[next]].position} - raw[i].position;
            target = after < before ? next : next - 1;
        }
        out[target].count += raw[i].count;
        map[i] = static_cast<int32_t>(target);
    }
    return out;
}

// The index in `raw` of the boundary at `position` (present by construction). Cells come in
// order, so the search starts at the index found last (`hint`) and its neighbour.
int32_t RawIndex(const std::vector<CExportRowInfo>& raw, int32_t position, size_t& hint) {
    if (hint < raw.size() && raw[hint].position == position) return static_cast<int32_t>(hint);
    if (hint + 1 < raw.size() && raw[hint + 1].position == position)
        return static_cast<int32_t>(++hint);
    const auto it =
        std::lower_bound(raw.begin(), raw.end(), position,
                         [](const CExportRowInfo& b, int32_t p) { return b.position < p; });
    hint = static_cast<size_t>(it - raw.begin());
    return static_cast<int32_t>(hint);
}

}  // namespace

// ---- The cell record ----------------------------------------------------------------------------

int32_t VXCELLRECORD::Int(int32_t at) const {
    int32_t v;
    std::memcpy(&v, data_ + at, 4);
    return v;
}

int32_t VXCELLRECORD::Type() const {
    if (!data_) return 0;
    const int32_t t = Int(0);
    return t > kRecCellFixedOffset ? t - kRecCellFixedOffset : t;
}

CVXObject* VXCELLRECORD::Object() const {
    if (!data_) return nullptr;
    CVXObject* object;
    std::memcpy(&object, data_ + kCellObjectOffset, sizeof object);
    return object;
}

std::u16string_view VXCELLRECORD::Text() const {
    const int32_t type = Type();
    const int32_t at = type == kRecCellText     ? kCellTextHeader
                       : type == kRecCellNumber ? kCellNumberHeader
                                                : 0;
    if (at == 0) return {};
    const int32_t length = Int(4);
    if (length <= at) return {};
    // Cell records start and end on a UTF-16 unit (the record reader checks it).
    return std::u16string_view(reinterpret_cast<const char16_t*>(data_ + at),
                               static_cast<size_t>((length - at) / 2));
}

double VXCELLRECORD::Value() const {
    if (Type() != kRecCellNumber) return 0;
    double v;
    std::memcpy(&v, data_ + kCellPayloadOffset, 8);
    return v;
}

intptr_t VXCELLRECORD::ImageRef() const {
    if (Type() != kRecCellPicture) return 0;
    intptr_t v;
    std::memcpy(&v, data_ + kCellPayloadOffset, sizeof v);
    return v;
}

// ---- The writer ---------------------------------------------------------------------------------

CvxE2CellWriter::CvxE2CellWriter(CVXE2CellOption& option, marvane::CmvBinDataPackage& output,
                                 bool typedNumbers, bool pictureCells, bool measureOverflow)
    : CvxCellSink(typedNumbers, pictureCells, measureOverflow), option_(option), output_(output) {}

CvxE2CellWriter::~CvxE2CellWriter() = default;

bool CvxE2CellWriter::IsSpreadsheetExport() const {
    return option_.GetExportType() == 1;
}

void CvxE2CellWriter::Prepare() {
    ApplyOptions();
    SetupScale();
}

void CvxE2CellWriter::SetupScale() {
    const int32_t unit = currentEngine_ ? currentEngine_->GetCellUnit() : 2048;
    columnTolerance_ = 2 * unit;
    rowTolerance_ = 3 * unit / 2;
}

void CvxE2CellWriter::ApplyOptions() {
    Options& o = options();
    o.sameAsPrint = option_.SameAsPrint;
    o.exportPageBreak = option_.ExportPageBreak;
    o.exportPageHeaderFooter = option_.ExportPageHeaderFooter;
    o.onlyExportDetailGrid = option_.OnlyExportDetailGrid;
    o.supressEmptyLines = option_.SupressEmptyLines;
    o.columnAsDetailGrid = option_.ColumnAsDetailGrid;
    o.onlyExportPureText = option_.OnlyExportPureText;
    o.columnTitleForbidRepeat = option_.ColumnTitleForbidRepeat;
}

void CvxE2CellWriter::AddReportPart(CpgReport& part) {
    CvxPageEngineImpl& engine = part.engine();
    CVXReport& report = part.report();
    const CVXDetailGrid* grid = report.GetDetailGridInEffect();
    const CVXRecordset* rs = grid ? grid->GetRecordset() : nullptr;
    const bool ownData = rs && rs->GetRecordCount() > 0;
    const bool seen =
        std::find(reportParts_.begin(), reportParts_.end(), &report) != reportParts_.end();
    if (!ownData && seen) return;
    engine.SetExportPart(&part);
    try {
        if (!seen) reportParts_.push_back(&report);
        BeginReportPart(part);
    } catch (...) {
        engine.SetExportPart(nullptr);
        throw;
    }
    engine.SetExportPart(nullptr);
}

void CvxE2CellWriter::ForEachControl(CpgReport& part) {
    // A free grid's cells hold the controls; their grids are walked in turn.
    std::function<void(CpgCellRoot&)> visitCell = [&](CpgCellRoot& cell) {
        for (auto& control : cell.controls) {
            if (auto* grid = dynamic_cast<CpgFreeGrid*>(control.get())) {
                for (auto& row : grid->rows)
                    for (auto& c : row->cells) visitCell(*c);
                continue;
            }
            PrepareCell(*control);
        }
    };
    part.ForEachSection(
        [&](CpgSection& section) {
            for (int32_t i = 0; i < section.GetCellCount(); ++i)
                if (CpgCellRoot* cell = section.GetCell(i)) visitCell(*cell);
        },
        kSectionAll);
}

const std::vector<CExportRowInfo>& CvxE2CellWriter::rows() const {
    static const std::vector<CExportRowInfo> kNone;
    return builtPage_ >= 0 && builtPage_ == pageIndex_ ? page_.rows : kNone;
}

void CvxE2CellWriter::ClearGrid() {
    columns_ = {};
    coverage_ = {};
    rawColumns_ = {};
    columnMap_ = {};
    page_ = {};
    metafile_ = nullptr;
    pageCount_ = 0;
    builtPage_ = -1;
    currentCell_ = currentBox_ = VXCELLRECORD();
}

// ---- Building the grid --------------------------------------------------------------------------

// The cell records of a page as grid cells with their positions (not yet boundary indexes), in
// record order; `fixed`: the record is one of the fixed cells.
template <typename Visit>
void CvxE2CellWriter::ForEachPageCell(int32_t index, Visit&& visit) const {
    const MetafilePage& page = *metafile_->PageAt(index);
    MetafileRecordReader reader(page.GetRecords(), page.GetRecordsSize(), nullptr);
    MetafileRecordView r;
    while (reader.Next(r)) {
        if (!IsCellRecordType(r.type)) continue;
        const bool fixed = r.type > kRecCellFixedOffset;
        GridCell cell;
        cell.record = r.data;
        cell.type = fixed ? r.type - kRecCellFixedOffset : r.type;
        const RECT rc = r.Rect(8);
        int32_t right = rc.right;
        if (cell.type == kRecCellPicture && rc.right == rc.left)
            right = ClampToPage(int64_t{rc.left} + columnTolerance_ + kPictureWidthExtra);
        cell.left = rc.left;
        cell.right = right;
        cell.top = rc.top;
        cell.bottom = rc.bottom;
        visit(cell, fixed);
    }
}

// The columns are merged over all pages first, reading every record (a broken one ends the
// export before anything is written); each page's rows and cells are built when the sweep comes
// to it (BuildPageGrid), so the grid of one page is held at a time.
void CvxE2CellWriter::BuildCellGrid(const PageMetafile& metafile) {
    ClearGrid();
    metafile_ = &metafile;
    pageCount_ = std::max(metafile.GetPageCount(), 0);
    BoundaryCounter columnEdges(true);
    for (int32_t p = 0; p < pageCount_; ++p) {
        ForEachPageCell(p, [&](const GridCell& cell, bool fixed) {
            columnEdges.Add(cell.left, fixed);
            columnEdges.Add(cell.right, fixed);
        });
    }
    // The columns of all pages, merged.
    rawColumns_ = columnEdges.Sorted();
    columnEdges.Clear();
    const std::vector<CExportRowInfo>& raw = rawColumns_;
    std::vector<int32_t>& map = columnMap_;
    if (raw.empty()) {
        // No cell at all: one column between the margins of the first page setting.
        const MetafilePageInfo info =
            metafile.GetPageInfoCount() > 0 ? metafile.PageInfoAt(0) : MetafilePageInfo{};
        columns_ = {
            {info.leftMargin, 0, CExportRowInfo::kFree},
            {ClampToPage(int64_t{info.paperWidth} - info.rightMargin), 0, CExportRowInfo::kFree}};
        if (columns_[1].position < columns_[0].position)
            columns_[1].position = columns_[0].position;
    } else if (options().columnAsDetailGrid) {
        columns_ = FoldIntoFixed(raw, map);
    } else {
        const int64_t tolerance = columnTolerance_;
        columns_ = MergeBoundaries(
            raw,
            [tolerance](const CExportRowInfo& a, const CExportRowInfo& b) {
                const int64_t d = int64_t{b.position} - a.position;
                if (a.kind == CExportRowInfo::kFixed && b.kind == CExportRowInfo::kFixed &&
                    d >= kFixedColumnDistance)
                    return false;
                return d <= tolerance;
            },
            map);
    }
    coverage_.assign(columns_.size(), 0);
    if (!columns_.empty()) {
        const int32_t first = columns_.front().position;
        for (CExportRowInfo& column : columns_) column.position -= first;
    }
}

void CvxE2CellWriter::BuildPageGrid(int32_t index) {
    if (builtPage_ == index) return;
    PageGrid& grid = page_;
    builtPage_ = -1;
    grid.rows.clear();
    grid.cells.clear();  // the room stays for the next page
    BoundaryCounter rowEdges(false);
    // No cell record is shorter than a box: room for as many as the page could hold (pages
    // of memory are taken only as the cells fill them).
    grid.cells.reserve(
        static_cast<size_t>(metafile_->PageAt(index)->GetRecordsSize() / kCellBoxLength));
    ForEachPageCell(index, [&](const GridCell& cell, bool) {
        // A row boundary is fixed when a box makes it first.
        const bool box = cell.type == kRecCellBox;
        rowEdges.Add(cell.top, box);
        rowEdges.Add(cell.bottom, box);
        grid.cells.push_back(cell);
    });
    // The page's rows, merged; the cells take their survivors' indexes.
    const std::vector<CExportRowInfo> raw = rowEdges.Sorted();
    rowEdges.Clear();
    std::vector<int32_t> map;
    const int64_t tolerance = rowTolerance_;
    grid.rows = MergeBoundaries(
        raw,
        [tolerance](const CExportRowInfo& a, const CExportRowInfo& b) {
            const int64_t d = int64_t{b.position} - a.position;
            if (a.kind == CExportRowInfo::kFixed && b.kind == CExportRowInfo::kFixed)
                return d <= kFixedRowTolerance;
            return d <= tolerance;
        },
        map);
    size_t topHint = 0, bottomHint = 0, leftHint = 0, rightHint = 0;
    for (GridCell& c : grid.cells) {
        c.top = map[size_t(RawIndex(raw, c.top, topHint))];
        c.bottom = map[size_t(RawIndex(raw, c.bottom, bottomHint))];
        c.left = columnMap_[size_t(RawIndex(rawColumns_, c.left, leftHint))];
        c.right = columnMap_[size_t(RawIndex(rawColumns_, c.right, rightHint))];
    }
    // Top row, then left column, then type (a box before the text of its place); the
    // records' order keeps the rest stable. Rows recorded one after another come sorted.
    const auto before = [](const GridCell& a, const GridCell& b) {
        if (a.top != b.top) return a.top < b.top;
        if (a.left != b.left) return a.left < b.left;
        if (a.type != b.type) return a.type < b.type;
        return a.record < b.record;  // the order of the page's records
    };
    if (!std::is_sorted(grid.cells.begin(), grid.cells.end(), before))
        std::sort(grid.cells.begin(), grid.cells.end(), before);
    if (!grid.rows.empty()) {
        // Rows reach deeper than columns: the distance is taken in 64 bits.
        const int64_t first = grid.rows.front().position;
        for (CExportRowInfo& row : grid.rows)
            row.position = static_cast<int32_t>(
                std::min<int64_t>(int64_t{row.position} - first, INT32_MAX));
    }
    builtPage_ = index;
}

// ---- The sweep ----------------------------------------------------------------------------------

void CvxE2CellWriter::WriteAllPages(const PageMetafile& pages) {
    try {
        BuildCellGrid(pages);
        Sweep();
    } catch (...) {
        ClearGrid();
        throw;
    }
    ClearGrid();
}

void CvxE2CellWriter::Sweep() {
    if (!BeginPages()) return;
    for (int32_t p = 0; p < gridPageCount(); ++p) {
        SweepPage(p);
        if (options().exportPageBreak && p + 1 < gridPageCount()) PageBreak();
    }
    EndPages();
}

void CvxE2CellWriter::StartRow() {
    if (rowBegun_) return;
    rowBegun_ = true;
    BeginRow();
}

bool CvxE2CellWriter::RowCoveredFromAbove() const {
    return std::any_of(coverage_.begin(), coverage_.end(),
                       [&](int32_t until) { return until > rowCounter_; });
}

bool CvxE2CellWriter::CutsAtFixedColumns() const {
    const CVXObject* object = currentBox_.Object();
    if (!object) return false;
    const uint32_t code = object->GetTypeCode();
    return code == kColumnTitleSectionCode || code == kColumnContentSectionCode;
}

void CvxE2CellWriter::EmptyRunsTo(int32_t end) {
    const int32_t last = static_cast<int32_t>(coverage_.size()) - 1;
    end = std::min(end, last);
    const bool cut = CutsAtFixedColumns();
    int32_t c = currentColumn_;
    while (c < end) {
        if (coverage_[size_t(c)] > rowCounter_) {
            ++c;  // covered by a cell from a row above: no output
            continue;
        }
        const int32_t start = c++;
        while (c < end && coverage_[size_t(c)] <= rowCounter_ &&
               !(cut && columns_[size_t(c)].kind == CExportRowInfo::kFixed))
            ++c;
        currentColumn_ = start;
        endColumn_ = c;
        currentRow_ = rowCounter_;
        rowAfterCell_ = rowCounter_ + 1;
        StartRow();
        WriteEmptyCell();
    }
    currentColumn_ = std::max(currentColumn_, c);
}

void CvxE2CellWriter::CloseRow(bool beforeBox) {
    const bool leftOut =
        options().supressEmptyLines && !rowBegun_ && !beforeBox && !RowCoveredFromAbove();
    if (!leftOut) {
        EmptyRunsTo(static_cast<int32_t>(columns_.size()) - 1);
        StartRow();
        EndRow();
    }
    ++rowCounter_;
    currentRow_ = rowCounter_;
    if (currentBox_ && boxBottom_ <= rowCounter_) currentBox_ = VXCELLRECORD();
    currentColumn_ = 0;
    rowBegun_ = false;
}

void CvxE2CellWriter::NoteOverlap() {
    if (overlaps_++ == 0)
        marvane::GetLogWriter().WriteMessage(
            u"Cells of overlapping controls were cut or left out of the export.");
}

void CvxE2CellWriter::SweepPage(int32_t index) {
    pageIndex_ = index;
    BuildPageGrid(index);
    const PageGrid& page = page_;
    currentColumn_ = endColumn_ = currentRow_ = rowCounter_ = 0;
    rowAfterCell_ = 1;
    currentCell_ = currentBox_ = VXCELLRECORD();
    rowBegun_ = false;
    std::fill(coverage_.begin(), coverage_.end(), 0);
    BeginPage();
    // L: the grid rows of the page. A page without one writes no row.
    const int32_t rowCount = static_cast<int32_t>(page.rows.size()) - 1;
    if (rowCount <= 0) return;
    const int32_t lastColumn = static_cast<int32_t>(columns_.size()) - 1;
    for (const GridCell& cell : page.cells) {
        const bool box = cell.type == kRecCellBox;
        while (rowCounter_ < cell.top && rowCounter_ < rowCount) CloseRow(box);
        if (rowCounter_ >= rowCount) return;  // the cell starts at the page's last boundary
        EmptyRunsTo(cell.left);
        if (box) {
            currentBox_ = VXCELLRECORD(cell.record);
            boxLeft_ = cell.left;
            boxRight_ = cell.right;
            boxTop_ = cell.top;
            boxBottom_ = cell.bottom;
            BeginBox();
            continue;
        }
        // The span, cut to the free columns after what this row has written.
        int32_t left = std::max(cell.left, currentColumn_);
        while (left < cell.right && coverage_[size_t(left)] > rowCounter_) ++left;
        int32_t right = left;
        while (right < cell.right && coverage_[size_t(right)] <= rowCounter_) ++right;
        if (cell.left < cell.right && (left != cell.left || right != cell.right)) NoteOverlap();
        if (left >= right) continue;
        const int32_t after = std::min(std::max(cell.bottom, rowCounter_ + 1), rowCount);
        for (int32_t c = left; c < right; ++c)
            coverage_[size_t(c)] = std::max(coverage_[size_t(c)], after);
        currentColumn_ = left;
        endColumn_ = right;
        currentRow_ = rowCounter_;
        rowAfterCell_ = after;
        currentCell_ = VXCELLRECORD(cell.record);
        StartRow();
        WriteCell();
        currentColumn_ = right;
    }
    CloseRow(false);
    // The rows below the last cell, each one empty run wide (less what cells above cover).
    while (rowCounter_ < rowCount) {
        if (options().supressEmptyLines && !RowCoveredFromAbove()) {
            ++rowCounter_;
            continue;
        }
        currentRow_ = rowCounter_;
        currentColumn_ = 0;
        rowBegun_ = false;
        EmptyRunsTo(lastColumn);
        StartRow();
        EndRow();
        ++rowCounter_;
        if (currentBox_ && boxBottom_ <= rowCounter_) currentBox_ = VXCELLRECORD();
    }
    currentRow_ = rowCounter_;
    rowBegun_ = false;
}

// ---- What the writers share

namespace {
template <class Grid>
CellGridLines LinesOfGrid(const Grid& grid) {
    CellGridLines lines;
    lines.found = true;
    lines.columns = grid.ShowColLine && grid.ColLinePen.Width > 0;
    lines.rows = grid.ShowRowLine && grid.RowLinePen.Width > 0;
    lines.columnPen = &grid.ColLinePen;
    lines.rowPen = &grid.RowLinePen;
    return lines;
}
}  // namespace

CellGridLines GridLinesOf(const CVXDetailGrid& grid) {
    return LinesOfGrid(grid);
}

CellGridLines GridLinesOf(const CVXFreeGrid& grid) {
    return LinesOfGrid(grid);
}

bool EncodeCellPicture(const CvxImage& image, bool png, std::vector<uint8_t>& out) {
    if (!image.IsValid()) return false;
    return EncodeCellPixels(ImagePixelsArgb(image, true), image.GetWidth(), image.GetHeight(),
                            image.HasAlpha(), png, out);
}

bool EncodeCellPixels(const std::vector<uint32_t>& argb, int32_t width, int32_t height,
                      bool alpha, bool png, std::vector<uint8_t>& out) {
    if (width <= 0 || height <= 0 || argb.size() != size_t(width) * size_t(height)) return false;
    marvane::CmvMemoryStream stream;
    try {
        EncodeImage(png ? ImageFileKind::Png : ImageFileKind::Jpeg,
                    reinterpret_cast<const uint8_t*>(argb.data()), width, height, width * 4,
                    alpha, kPictureDpi, stream);
    } catch (const marvane::CvxException&) {
        return false;
    }
    out.assign(stream.data(), stream.data() + stream.size());
    return true;
}

}  // namespace vexil
