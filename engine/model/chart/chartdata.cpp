// The chart's data before drawing: preparation once per pass, the fetch from its sources (a
// preloaded recordset, the host's ChartRequestData event, the recordset's query and FetchRecord
// script, the detail grid's records), the values built from the recordset, and the per-record
// snapshots of charts in the repeated parts of the detail grid.
#include <algorithm>
#include <cstring>
#include <new>

#include "core/report.h"
#include "engine/data/field.h"
#include "engine/data/recordset.h"
#include "engine/data/recordstore.h"
#include "engine/model/chart/chart.h"
#include "engine/model/controls/controltypes.h"
#include "engine/model/grid/detailgrid.h"
#include "engine/model/grid/groups.h"
#include "engine/model/report/report.h"

namespace vexil {

namespace {

// The largest value grid a snapshot takes (SeriesCount x GroupCount cells).
constexpr uint64_t kMaxSnapShotCells = uint64_t{1} << 26;

// An empty name gives null without asking the recordset. IsBound and LoadValuesFromRecordset read
// that null as "no field set".
CVXField* FieldRef(CVXRecordset& recordset, const std::u16string& name) {
    return name.empty() ? nullptr : recordset.FieldByName(name.c_str());
}

// A recordset that has no store yet counts as having no records, so callers need no test of their
// own.
bool HasRecords(const CVXRecordset& recordset) {
    return recordset.GetStore() && recordset.GetStore()->GetCount() > 0;
}

// Appends the bytes of a value to a block being built.
template <class T>
void Put(std::vector<unsigned char>& out, const T& value) {
    // The bytes go in as they lie in memory, with no padding between values. Get must therefore
    // read the same type at the same offset.
    const auto* p = reinterpret_cast<const unsigned char*>(&value);
    out.insert(out.end(), p, p + sizeof(T));
}

// Neither a length nor a terminator is written. The reader can only find the end of a text from
// the length stored in the entry table before it.
void PutText(std::vector<unsigned char>& out, const std::u16string& text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    out.insert(out.end(), p, p + text.size() * sizeof(char16_t));
}

// Values in the block are not aligned: in an XY snapshot of one series the first double starts at
// byte 4. Copying the bytes out avoids a misaligned read, which a cast pointer would make.
template <class T>
T Get(const unsigned char* block, size_t offset) {
    T value;
    std::memcpy(&value, block + offset, sizeof(T));
    return value;
}

// Labels: the count, (index, length) per label, then the texts.
void PutLabels(std::vector<unsigned char>& out, const std::map<int32_t, std::u16string>& labels) {
    // The labels {0: "Q1", 2: "Q10"} take 30 bytes: 4 for the count, 2 x 8 for the entries, then 4
    // and 6 for the texts.
    Put(out, static_cast<int32_t>(labels.size()));
    for (const auto& [index, text] : labels) {
        Put(out, index);
        Put(out, static_cast<int32_t>(text.size()));
    }
    // The second pass must visit the labels in the same order as the first, because the texts
    // carry no index and are matched to the entries by position.
    for (const auto& [index, text] : labels) PutText(out, text);
}

// Reads what PutLabels wrote and returns the offset just past the last text, which is where the
// next list begins. Labels already in the map are dropped.
size_t ReadLabels(const unsigned char* block, size_t at, std::map<int32_t, std::u16string>& labels) {
    labels.clear();
    const int32_t count = Get<int32_t>(block, at);
    at += sizeof(int32_t);
    // Two offsets advance side by side: `at` steps through the 8-byte entries, while `text` starts
    // behind the last entry and moves on by each label's length.
    size_t text = at + static_cast<size_t>(count) * 2 * sizeof(int32_t);
    for (int32_t i = 0; i < count; ++i) {
        const int32_t index = Get<int32_t>(block, at);
        const auto length = static_cast<size_t>(Get<int32_t>(block, at + sizeof(int32_t)));
        at += 2 * sizeof(int32_t);
        std::u16string& label = labels[index];
        label.resize(length);
        std::memcpy(label.data(), block + text, length * sizeof(char16_t));
        text += length * sizeof(char16_t);
    }
    return text;
}

// Custom scales: the count, (value, length) per scale, then the texts.
void PutScales(std::vector<unsigned char>& out, const std::vector<CvxChartScaleItem>& scales) {
    // The scales keep the order of the vector, which ReadScales rebuilds by position. As with the
    // labels, the texts follow only after all entries.
    Put(out, static_cast<int32_t>(scales.size()));
    for (const CvxChartScaleItem& s : scales) {
        Put(out, s.Value);
        Put(out, static_cast<int32_t>(s.Text.size()));
    }
    for (const CvxChartScaleItem& s : scales) PutText(out, s.Text);
}

// Mirror of PutScales. It replaces the vector's content and returns the offset behind the last
// text, so the lists of the three axes can be read one after another.
size_t ReadScales(const unsigned char* block, size_t at, std::vector<CvxChartScaleItem>& scales) {
    scales.clear();
    const int32_t count = Get<int32_t>(block, at);
    at += sizeof(int32_t);
    // The entry size is the sum of the two written fields, 12 bytes. The size of a struct holding
    // both could include padding that the block does not have.
    constexpr size_t kEntry = sizeof(double) + sizeof(int32_t);
    size_t text = at + static_cast<size_t>(count) * kEntry;
    scales.resize(static_cast<size_t>(count));
    for (CvxChartScaleItem& s : scales) {
        s.Value = Get<double>(block, at);
        const auto length = static_cast<size_t>(Get<int32_t>(block, at + sizeof(double)));
        at += kEntry;
        s.Text.resize(length);
        std::memcpy(s.Text.data(), block + text, length * sizeof(char16_t));
        text += length * sizeof(char16_t);
    }
    return text;
}

}  // namespace

// ---- Snapshots ----------------------------------------------------------------------------------

CvxChartSnapShot::CvxChartSnapShot(CVXChart& chart, int32_t recordNo)
    : RecordNo(recordNo),
      SeriesCount(std::max(chart.SeriesCount, 0)),
      GroupCount(0),
      xy_(chart.IsXYChart()) {
    // An XY chart keeps a GroupCount of 0 here, so the cell limit below does not affect it, and
    // RestoreInto later sets the chart's GroupCount to 0 as well.
    if (!xy_) GroupCount = std::max(chart.GroupCount, 0);
    // The product is formed in 64 bits: 65536 x 65536 would wrap to 0 in 32 bits and pass the
    // test. The check comes before the value grid is allocated.
    if (uint64_t{static_cast<uint32_t>(SeriesCount)} * static_cast<uint32_t>(GroupCount) >
        kMaxSnapShotCells)
        throw std::bad_alloc();
    CVXChartAxis* axes[3] = {chart.GetXAxis(), chart.GetYAxis(), chart.GetY2Axis()};
    for (int i = 0; i < 3; ++i) {
        AxisMax[i] = axes[i]->Max;
        AxisMin[i] = axes[i]->Min;
        AxisSpace[i] = axes[i]->Space;
    }
    std::vector<unsigned char> out;
    if (xy_) {
        // Running point totals, then the points of series 0, 1 ... in their order.
        int64_t total = 0;
        // Series with 2, 0 and 3 points store the totals 2, 2, 5. GetPointCount takes the
        // difference of neighbours, and GetPoint uses the previous total as the number of points
        // to skip.
        for (int32_t s = 0; s < SeriesCount; ++s) {
            total += chart.GetXYZValueCount(s);
            // The totals are stored as 32-bit numbers, so a larger sum is refused before it is
            // narrowed.
            if (total > INT32_MAX) throw std::bad_alloc();
            Put(out, static_cast<int32_t>(total));
        }
        out.reserve(out.size() + static_cast<size_t>(total) * 3 * sizeof(double));
        for (const auto& [series, points] : chart.XYZValues) {
            // The totals above cover only series 0 to SeriesCount - 1. Points of another series
            // written here would shift the position of those that follow.
            if (series < 0 || series >= SeriesCount) continue;
            for (const CvxChartXYZValue& p : points) {
                Put(out, p.x);
                Put(out, p.y);
                Put(out, p.z);
            }
        }
    } else {
        const size_t cells = static_cast<size_t>(SeriesCount) * static_cast<size_t>(GroupCount);
        // All-zero bytes read back as the double 0, so a cell without an entry in Values counts as
        // 0.
        out.resize(cells * sizeof(double));
        std::fill(out.begin(), out.end(), 0);
        for (const auto& [pair, value] : chart.Values) {
            const auto [s, g] = pair;
            // Values may hold keys outside the present counts. Writing them would land in another
            // cell or beyond the grid.
            if (s < 0 || s >= SeriesCount || g < 0 || g >= GroupCount) continue;
            // The grid is stored series by series: with 4 groups, series 2 and group 1 is cell 2 x
            // 4 + 1 = 9, at byte 72. GetValue uses the same formula.
            std::memcpy(out.data() + (static_cast<size_t>(s) * GroupCount + g) * sizeof(double),
                        &value, sizeof(double));
        }
    }
    // Everything up to here is values or points. The mark lets RestoreInto go straight to the
    // labels without working out the size of either layout again.
    dataSize_ = out.size();
    // The order of the lists is part of the format: group labels, series labels, then the scales
    // of the X, Y and Y2 axes. Each list's start is known only from the end of the one before, so
    // RestoreInto must read them in this order.
    PutLabels(out, chart.GroupLabels);
    PutLabels(out, chart.SeriesLabels);
    for (CVXChartAxis* axis : axes) PutScales(out, axis->CustomScales);
    size_ = out.size();
    // The finished block is copied into an allocation of exactly size_ bytes, so the spare
    // capacity of the growing vector is not kept for each record.
    block_ = std::make_unique<unsigned char[]>(size_);
    std::memcpy(block_.get(), out.data(), size_);
}

CvxChartSnapShot::~CvxChartSnapShot() = default;

// Returns 0 for an index outside the grid and for an XY snapshot, whose block holds totals and
// points where the grid would be.
double CvxChartSnapShot::GetValue(int32_t series, int32_t group) const {
    if (xy_ || series < 0 || series >= SeriesCount || group < 0 || group >= GroupCount) return 0;
    return Get<double>(block_.get(),
                       (static_cast<size_t>(series) * GroupCount + group) * sizeof(double));
}

// The count is the series' running total less that of the series before it. With totals 2, 2, 5
// series 1 has 0 points and series 2 has 5 - 2 = 3.
int32_t CvxChartSnapShot::GetPointCount(int32_t series) const {
    if (!xy_ || series < 0 || series >= SeriesCount) return 0;
    const int32_t upTo = Get<int32_t>(block_.get(), static_cast<size_t>(series) * sizeof(int32_t));
    const int32_t before =
        series == 0 ? 0
                    : Get<int32_t>(block_.get(), static_cast<size_t>(series - 1) * sizeof(int32_t));
    return upTo - before;
}

void CvxChartSnapShot::GetPoint(int32_t series, int32_t index, double& x, double& y,
                                double& z) const {
    // The outputs are zeroed first, so an index out of range leaves a defined point (0, 0, 0).
    // GetPointCount also turns away grid snapshots and bad series numbers by returning 0.
    x = y = z = 0;
    if (index < 0 || index >= GetPointCount(series)) return;
    const int32_t before =
        series == 0 ? 0
                    : Get<int32_t>(block_.get(), static_cast<size_t>(series - 1) * sizeof(int32_t));
    // Points start behind the totals and take 24 bytes each. For 3 series, 2 points before this
    // series and index 1, the offset is 3 x 4 + (2 + 1) x 24 = 84.
    const size_t at = static_cast<size_t>(SeriesCount) * sizeof(int32_t) +
                      (static_cast<size_t>(before) + index) * 3 * sizeof(double);
    x = Get<double>(block_.get(), at);
    y = Get<double>(block_.get(), at + sizeof(double));
    z = Get<double>(block_.get(), at + 2 * sizeof(double));
}

size_t CvxChartSnapShot::LabelsOffset() const {
    return dataSize_;
}

// Puts back the counts, labels and axis settings but not the values or points. Those stay in the
// block and are read through GetDataValue and GetDataXYZValue, so the chart's live values may
// still belong to another record.
void CvxChartSnapShot::RestoreInto(CVXChart& chart) const {
    chart.SeriesCount = SeriesCount;
    chart.GroupCount = GroupCount;
    size_t at = ReadLabels(block_.get(), LabelsOffset(), chart.GroupLabels);
    at = ReadLabels(block_.get(), at, chart.SeriesLabels);
    CVXChartAxis* axes[3] = {chart.GetXAxis(), chart.GetYAxis(), chart.GetY2Axis()};
    for (int i = 0; i < 3; ++i) {
        axes[i]->Max = AxisMax[i];
        axes[i]->Min = AxisMin[i];
        axes[i]->Space = AxisSpace[i];
        // Each call hands on the offset where the next axis starts, so none of the three may be
        // skipped.
        at = ReadScales(block_.get(), at, axes[i]->CustomScales);
    }
}

// ---- Record numbers and references ----------------------------------------------------------------

int32_t CVXChart::GetRecordNo() const {
    return GetCurrentRecordNo();
}

// True when each series has the fields its type needs: Y for all, X for the XY types, Z for type
// 9. A chart without series also counts as bound. The references tested are those Prepare
// resolved, not the field names.
bool CVXChart::IsBound() const {
    for (int32_t i = 0; i < Series.GetCount(); ++i) {
        const CVXChartSeries* s = Series.GetAt(i);
        if (!s->YValueFieldRef) return false;
        if (IsXYChartType(s->ChartType) && !s->XValueFieldRef) return false;
        if (s->ChartType == 9 && !s->ZValueFieldRef) return false;
    }
    return true;
}

// A missing field and a null value both count as 0. LoadValuesFromRecordset relies on this when it
// passes the Z reference of a series that has none.
double CVXChart::FieldNumber(const CVXField* field) {
    return field && !field->IsNull() ? field->GetAsFloat() : 0;
}

// ---- Preparation and drawing ---------------------------------------------------------------------

void CVXChart::Prepare() {
    // Snapshots hold data of the pass in which they were taken. Kept longer, PrepareData would
    // find them by record number and draw old values.
    SnapShots.clear();
    SnapShotsSorted = false;
    // This must be decided before anything is fetched, since afterwards the chart's own records
    // would look preloaded. The flag makes FetchData filter instead of query and keeps
    // CloseRecordset from closing the recordset.
    RecordsetPreloaded = HasRecords(*recordset_);
    // The field map holds pointers into both recordsets, so it is dropped here and built again
    // when CopyDetailRecords first needs it.
    DetailFieldMapState = 0;
    DetailFieldMap.clear();
    SeriesFieldRef = FieldRef(*recordset_, SeriesField);
    GroupFieldRef = FieldRef(*recordset_, GroupField);
    for (int32_t i = 0; i < Series.GetCount(); ++i) {
        CVXChartSeries* s = Series.GetAt(i);
        s->YValueFieldRef = FieldRef(*recordset_, s->YValueField);
        const bool xy = IsXYChartType(s->ChartType);
        // References a type does not use are set to null rather than left, so a pointer from an
        // earlier preparation cannot be read after the type has changed.
        s->XValueFieldRef = xy ? FieldRef(*recordset_, s->XValueField) : nullptr;
        s->ZValueFieldRef = s->ChartType == 9 ? FieldRef(*recordset_, s->ZValueField) : nullptr;
    }
    // A chart without a record number is fetched once, here, after the references are set. With a
    // record number the fetch waits for PrepareData. FetchData calls back into preparation only
    // for a positive number, so the two do not recurse.
    if (GetRecordNo() <= 0) FetchData();
}

// Takes no snapshot itself: it only makes sure the chart is prepared, which has to happen before
// snapshots are looked up or added, because Prepare clears them.
void CVXChart::PrepareSnapShot() {
    marvane::RunGuardedVoid("Chart::PrepareSnapShot", [&] { EnsurePrepared(); });
}

void CVXChart::PrepareData() {
    PositionGroupData();
    PrepareSnapShot();
    const int32_t recordNo = GetRecordNo();
    // Without a record number there are no snapshots, and the live data from Prepare is what gets
    // drawn.
    if (recordNo <= 0) return;
    CvxChartSnapShot* snap = FindSnapShot(recordNo);
    // A record that already has a snapshot is not fetched again, so drawing it a second time costs
    // no query and fires no event.
    if (!snap) {
        FetchData();
        // A snapshot that could not be taken leaves the live data to draw.
        snap = FindSnapShot(recordNo);
        if (!snap) return;
    }
    // Needed even when the snapshot was found at once: fetching other records in between has
    // overwritten the live counts, labels and axis settings.
    snap->RestoreInto(*this);
}

void CVXChart::DrawContent(IvxGraphics& graphics, const VXRect& content) {
    // Pending font data is applied before the effective fonts are asked for, so that the fonts
    // handed to Draw reflect it.
    TitleFont.ApplyPendingData();
    ValueFont.ApplyPendingData();
    Draw(content, graphics, Font.GetEffectiveFont(), TitleFont.GetEffectiveFont(),
         ValueFont.GetEffectiveFont());
}

void CVXChart::CloseRecordset() {
    // Records that were present before preparation did not come from the chart's own fetch, so the
    // chart leaves them open.
    if (!RecordsetPreloaded) recordset_->Close(false);
}

// ---- Snapshots of the chart ----------------------------------------------------------------------

void CVXChart::SnapShot() {
    marvane::RunGuardedVoid("Chart::SnapShot", [&] {
        const int32_t recordNo = GetRecordNo();
        if (recordNo <= 0) return;
        // A record visited out of order spoils the order the search relies on.
        if (!SnapShots.empty() && SnapShots.back()->GetRecordNo() > recordNo)
            SnapShotsSorted = false;
        // The snapshot is built completely before it is added, so a constructor that throws leaves
        // the list as it was.
        SnapShots.push_back(std::make_unique<CvxChartSnapShot>(*this, recordNo));
    });
}

// Sorts only when needed and then searches by halves. The returned pointer belongs to SnapShots
// and is valid until Prepare clears the list.
CvxChartSnapShot* CVXChart::FindSnapShot(int32_t recordNo) {
    if (recordNo <= 0) return nullptr;
    if (!SnapShotsSorted) {
        // The sort is stable, so of two snapshots with the same number the one taken first stays
        // in front, and that is the one the search returns.
        std::stable_sort(SnapShots.begin(), SnapShots.end(), [](const auto& a, const auto& b) {
            return a->GetRecordNo() < b->GetRecordNo();
        });
        SnapShotsSorted = true;
    }
    auto it = std::lower_bound(
        SnapShots.begin(), SnapShots.end(), recordNo,
        [](const std::unique_ptr<CvxChartSnapShot>& s, int32_t n) { return s->GetRecordNo() < n; });
    // The search stops at the first number not below the wanted one. Among records 2, 5 and 9 a
    // search for 6 stops at 9, so equality still has to be checked.
    return it != SnapShots.end() && (*it)->GetRecordNo() == recordNo ? it->get() : nullptr;
}

CvxChartSnapShot* CVXChart::DrawingSnapShot() {
    const int32_t recordNo = GetRecordNo();
    return recordNo > 0 ? FindSnapShot(recordNo) : nullptr;
}

// Reads the current record's snapshot if there is one, else the live values. The live path serves
// both charts without a record number and records whose snapshot could not be taken.
double CVXChart::GetDataValue(int32_t series, int32_t group) {
    if (CvxChartSnapShot* snap = DrawingSnapShot()) return snap->GetValue(series, group);
    return GetValueAt(series, group);
}

int32_t CVXChart::GetDataXYZValueCount(int32_t series) {
    if (CvxChartSnapShot* snap = DrawingSnapShot()) return snap->GetPointCount(series);
    return GetXYZValueCount(series);
}

void CVXChart::GetDataXYZValue(int32_t series, int32_t index, double& x, double& y, double& z) {
    if (CvxChartSnapShot* snap = DrawingSnapShot())
        snap->GetPoint(series, index, x, y, z);
    else
        GetXYZValue(series, index, x, y, z);
}

// ---- Fetching ------------------------------------------------------------------------------------

void CVXChart::FetchData() {
    // Cleared first so that, after the request event, a set flag shows that data was supplied
    // during this fetch.
    DataChanged = false;
    const int32_t recordNo = GetRecordNo();
    const bool bound = IsBound();
    CVXReport* report = GetOwnerReport();
    CVXRecordset& rs = *recordset_;
    if (recordNo > 0) {
        PrepareSnapShot();
        // The records of an earlier record go; this record's are fetched anew.
        if (bound && !RecordsetPreloaded) rs.Close(false);
    }
    if (RecordsetPreloaded) {
        if (bound) {
            // The order matters: the filter narrows the preloaded records to the chart's group,
            // the values are summed from what is left, and the reset brings all records back for
            // the next group.
            FilterRecordsetByGroup();
            LoadValuesFromRecordset();
            rs.FilterReset();
        }
    } else if (bound) {
        // The store is opened before the event so that a handler has somewhere to append records.
        rs.OpenStore(false);
        if (report) report->FireChartRequestData(this);
        // Either records in the store or a set DataChanged counts as supplied. In that case
        // neither the query nor the detail grid is used as a source.
        const bool supplied = HasRecords(rs) || DataChanged;
        if (!supplied) rs.OpenQueryData();
        if (report) report->FireFetchRecord(&rs, false);
        bool copied = false;
        // The detail grid's records are the last resort, used only when the event, the query and
        // the fetch script have all left the recordset empty.
        if (!supplied && !HasRecords(rs)) {
            DataChanged = false;
            CopyDetailRecords();
            if (!DataChanged && !HasRecords(rs)) {
                // No source gave a record. Loading from the empty recordset clears the values of
                // an earlier fetch, and the snapshot records the empty result so that PrepareData
                // finds it.
                LoadValuesFromRecordset();
                rs.Empty();
                if (recordNo > 0) SnapShot();
                return;
            }
            copied = true;
        }
        DataChanged = true;
        LoadValuesFromRecordset();
        // Copied detail records serve only to build the values. They can be emptied now because
        // the sums are already held by the chart.
        if (copied) rs.Empty();
    } else if (report) {
        // With an unbound series the recordset is left out altogether, and the request event is
        // the one source of values.
        report->FireChartRequestData(this);
    }
    // Also reached by preloaded and unbound charts, so these get a snapshot per record too.
    if (recordNo > 0) SnapShot();
}

void CVXChart::LoadValuesFromRecordset() {
    const bool xy = IsXYChart();
    // Automatic series come either from the distinct texts of the series field, found while
    // reading, or one for each entry of Series. Labels are cleared only in the first case, as only
    // there are they built again.
    if (SeriesAuto) {
        if (SeriesFieldRef) {
            SeriesCount = 0;
            SeriesLabels.clear();
        } else {
            SeriesCount = Series.GetCount();
        }
    }
    // XY charts place points by their X value, so the group field is not used to build groups for
    // them.
    const bool groupsFromField = !xy && GroupAuto && GroupFieldRef;
    if (groupsFromField) {
        GroupCount = 0;
        GroupLabels.clear();
    }
    // Cell values are built by adding to what is there, so old values have to go first or each
    // load would add to the last.
    EmptyValues();
    if (Series.GetCount() == 0) return;
    CVXRecordset& rs = *recordset_;
    CvxRecordStore* store = rs.GetStore();
    if (store) {
        // Sorting comes before the reading because new labels get their index in order of first
        // appearance. The store is asked for again afterwards instead of trusting the earlier
        // pointer.
        rs.ApplySortFields();
        store = rs.GetStore();
    }
    const CVXChartSeries* first = Series.GetAt(0);
    std::u16string text;
    // A label that matches none while automatic: a new index, unless the count is full.
    auto indexOf = [&](CVXField* field, bool automatic, std::map<int32_t, std::u16string>& labels,
                       int32_t& count, bool isSeries) {
        // Records are matched by displayed text, not by raw value, so two values formatted alike
        // share one index. The texts North, South, North give 0, 1, 0 when automatic.
        text = field->BuildDisplayText();
        int32_t index = isSeries ? SeriesIndexByLabel(text, false) : GroupIndexByLabel(text, false);
        // The result stays negative when the text is unknown and the labels are fixed, or when
        // kChartMaxCount is reached.
        if (index < 0 && automatic && count < kChartMaxCount) {
            index = count++;
            labels[index] = text;
        }
        return index;
    };
    if (store && store->GetCount() > 0) {
        for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext()) {
            int32_t s = 0;
            if (SeriesFieldRef) s = indexOf(SeriesFieldRef, SeriesAuto, SeriesLabels, SeriesCount, true);
            if (xy) {
                // A record whose series text found no index adds no point to the first
                // definition's series. The further definitions below still add theirs.
                if (s >= 0 && s < SeriesCount)
                    CvxChartBaseImpl::AddXYZValue(
                        s, CvxChartXYZValue{FieldNumber(first->XValueFieldRef),
                                            FieldNumber(first->YValueFieldRef),
                                            FieldNumber(first->ZValueFieldRef)});
                // The first definition follows the series field, while each further one adds its
                // point to the series of its own position, as long as that lies below SeriesCount.
                for (int32_t i = 1; i < Series.GetCount() && i < SeriesCount; ++i) {
                    const CVXChartSeries* other = Series.GetAt(i);
                    CvxChartBaseImpl::AddXYZValue(
                        i, CvxChartXYZValue{FieldNumber(other->XValueFieldRef),
                                            FieldNumber(other->YValueFieldRef),
                                            FieldNumber(other->ZValueFieldRef)});
                }
                continue;
            }
            int32_t g = 0;
            if (GroupFieldRef) g = indexOf(GroupFieldRef, GroupAuto, GroupLabels, GroupCount, false);
            // Records that fall into the same cell are summed: Y values of 10, 5 and 7 give 22. A
            // null Y adds 0.
            SetValueAt(s, g, Value(s, g) + FieldNumber(first->YValueFieldRef));
            for (int32_t i = 1; i < Series.GetCount(); ++i)
                SetValueAt(i, g, Value(i, g) + FieldNumber(Series.GetAt(i)->YValueFieldRef));
        }
    }
    DataChanged = true;
}

// Returns the group whose section holds the chart, or null. A chart in a plain section has no
// group directly, but its report may itself sit in a sub-report box inside a group section, and
// then that group counts.
CVXGroup* CVXChart::FindOwnGroup() const {
    if (GetContainerKind() == kContainerGroupSection) {
        auto* section = dynamic_cast<CVXGroupSection*>(GetContainer()->GetOwner());
        return section ? section->GetGroup() : nullptr;
    }
    if (GetContainerKind() != kContainerSection) return nullptr;
    // A plain section of a sub-report's report: the group of the box's section.
    CVXReport* report = GetOwnerReport();
    CVXSubReport* box = report ? report->GetHoldingBox() : nullptr;
    if (!box || box->GetContainerKind() != kContainerGroupSection) return nullptr;
    auto* section = dynamic_cast<CVXGroupSection*>(box->GetContainer()->GetOwner());
    return section ? section->GetGroup() : nullptr;
}

// Keeps those chart records whose by-fields equal the fields of the detail grid's current record.
// When it returns early, no filter is set and the chart uses all preloaded records.
void CVXChart::FilterRecordsetByGroup() {
    CVXGroup* group = FindOwnGroup();
    CVXDetailGrid* grid = group ? group->GetDetailGrid() : nullptr;
    CVXRecordset* detail = grid ? grid->GetRecordset() : nullptr;
    CVXRecordset& rs = *recordset_;
    if (!detail || !rs.GetStore()) return;
    std::vector<CVXField*> chartFields, detailFields;
    // Runs from the chart's own group down to index 1, so a group at index 3 compares the
    // by-fields of 3, 2 and 1. Without the lower ones, equal values under different parents would
    // mix. Page groups are passed over.
    for (int32_t n = grid->Groups.IndexOf(group); n >= 1; --n) {
        CVXGroup* g = grid->Groups.Item(n);
        if (g->PageGroup) continue;
        std::vector<CVXField*> inDetail, inChart;
        detail->ResolveFieldList(g->ByFields.c_str(), inDetail);
        rs.ResolveFieldList(g->ByFields.c_str(), inChart);
        // A by-field missing on either side: no filter at all.
        if (inDetail.size() != inChart.size()) return;
        // Both lists grow in the same order, since FieldListsEqual is given them as matching
        // lists.
        detailFields.insert(detailFields.end(), inDetail.begin(), inDetail.end());
        chartFields.insert(chartFields.end(), inChart.begin(), inChart.end());
    }
    if (chartFields.empty()) return;
    rs.FilterBegin();
    // Only the chart's recordset moves here. The detail fields keep the values of the record the
    // detail recordset stands on.
    for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext())
        if (FieldListsEqual(chartFields, detailFields)) rs.FilterSelect();
    rs.FilterEnd();
}

// Fills the chart's recordset from same-named fields of the report's detail recordset.
// DetailFieldMapState is 0 before the map is built, 1 when it can be used and 2 when there is
// nothing to copy, so a failed match is not tried again until Prepare resets it.
void CVXChart::CopyDetailRecords() {
    if (DetailFieldMapState == 2) return;
    CVXReport* report = GetOwnerReport();
    CVXRecordset* detail = report ? report->GetDetailRecordset() : nullptr;
    if (DetailFieldMapState == 0) {
        if (!detail) {
            DetailFieldMapState = 2;
            return;
        }
        const CVXFields& fields = recordset_->GetFields();
        for (int32_t i = 0; i < fields.Count(); ++i) {
            CVXField* own = fields.GetAt(i);
            if (CVXField* other = detail->FieldByName(own->Name.c_str()))
                DetailFieldMap.emplace_back(own, other);
        }
        DetailFieldMapState = DetailFieldMap.empty() ? 2 : 1;
        if (DetailFieldMapState == 2) return;
    }
    CvxRecordStore* store = detail ? detail->GetStore() : nullptr;
    if (!store || !recordset_->GetStore()) return;
    const int32_t count = store->GetCount();
    // The default range is the whole store. With no records `last` is -1 and the copying loop does
    // not run.
    int32_t first = 0, last = count - 1;
    if (GetContainerKind() == kContainerGroupSection) {
        if (CVXGroup* group = FindOwnGroup()) {
            // In a group section only the group's records are copied, clamped to the store: header
            // record 4 and footer record 9 in a store of 8 records give 4 to 7.
            first = std::max(group->GetHeaderRecordNo(), 0);
            last = std::min(group->GetFooterRecordNo(), count - 1);
        }
    }
    // The loop moves the detail recordset, which others are reading too, so its place is noted
    // here and put back at the end.
    const int32_t keptPosition = store->GetPosition();
    const int32_t keptOffset = store->GetCurrentOffset();
    for (int32_t k = first; k <= last; ++k) {
        detail->MoveToRecord(k);
        // A failed append or post ends the copying but not the method, so the position is still
        // restored below.
        if (!recordset_->Append()) break;
        for (const auto& [own, other] : DetailFieldMap) own->CopyValueFrom(*other);
        if (!recordset_->Post()) break;
    }
    // A position outside the records, such as before the first or past the last, cannot be reached
    // by moving to a record, so it is put back in the store directly.
    if (keptPosition >= 0 && keptPosition < count)
        detail->MoveToRecord(keptPosition);
    else
        store->RestorePosition(keptPosition, keptOffset);
}

}  // namespace vexil
