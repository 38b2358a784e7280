/*
 * Tracks which row entries of a grid are shown and counts the shown ones before each entry. Reset
 * sizes the records and has to run before the per-index operations, which do not check the upper
 * bound; Rebuild then fills the counts. Stepping and visibility queries prefer a stored status and
 * otherwise evaluate the entry through the source, which moves the grid's position.
 */
#include "engine/model/grid/rowstatus.h"

#include "engine/data/recordset.h"

namespace vexil {

IvxRowEntrySource::~IvxRowEntrySource() = default;

namespace {
CvxRecordStore* StoreOf(IvxRowEntrySource& source) {
    CVXRecordset* recordset = source.GetRowRecordset();
    return recordset ? recordset->GetStore() : nullptr;
}
}  // namespace

CvxRowPositionKeeper::CvxRowPositionKeeper(IvxRowEntrySource& source)
    : source_(source), rowEntry_(source.GetCurrentRowEntry()), recordNo_(-1) {
    if (CvxRecordStore* store = StoreOf(source)) recordNo_ = store->GetRecordNo();
}

CvxRowPositionKeeper::~CvxRowPositionKeeper() {
    try {
        // The store is looked up again because evaluating entries ran in between; -1 means there
        // was no store to remember a record of.
        if (recordNo_ >= 0 && StoreOf(source_)) source_.GetRowRecordset()->MoveToRecord(recordNo_);
        source_.SetCurrentRowEntry(rowEntry_);
    } catch (...) {
        // Putting the cursor back reads a stored record; a failure there leaves the cursor
        // where the evaluation put it, and the evaluation's own failure (if any) travels on.
    }
}

CvxDetailRowStatusList::CvxDetailRowStatusList(IvxRowEntrySource* source) : source_(source) {}

CvxDetailRowStatusList::~CvxDetailRowStatusList() = default;

void CvxDetailRowStatusList::Reset() {
    const int32_t count = source_ ? source_->GetRowEntryCount() : 0;
    if (count <= 0) {
        records_.reset();
        count_ = 0;
        return;
    }
    // The array is reused while the count stays the same; otherwise references from GetRecord
    // dangle.
    if (count != count_ || !records_) records_ = std::make_unique<CvxDetailRowStatus[]>(count);
    count_ = count;
    for (int32_t i = 0; i < count_; ++i) records_[i] = CvxDetailRowStatus{};
}

void CvxDetailRowStatusList::Rebuild() {
    if (!source_ || !source_->GetRowNumbersNeeded()) return;
    CvxRowPositionKeeper keep(*source_);
    int32_t shown = 0, shownDetail = 0;
    for (int32_t i = 0; i < count_; ++i) {
        // Counts are stored before the entry itself is evaluated: shown header, hidden detail,
        // shown detail get ordinals 0, 1, 1.
        records_[i].ordinal = shown;
        records_[i].shownDetailBefore = shownDetail;
        if (source_->IsRowEntryVisible(i)) {
            ++shown;
            if (source_->GetRowEntryKind(i) == kRowEntryDetail) ++shownDetail;
        }
    }
}

int32_t CvxDetailRowStatusList::NextVisibleRow(int32_t index) {
    for (int32_t i = index < 0 ? 0 : index + 1; i < count_; ++i)
        if (IsRowVisible(i)) return i;
    return count_;
}

int32_t CvxDetailRowStatusList::PrevVisibleRow(int32_t index) {
    if (index < 0) return index;
    for (int32_t i = (index > count_ ? count_ : index) - 1; i >= 0; --i)
        if (IsRowVisible(i)) return i;
    return -1;
}

bool CvxDetailRowStatusList::IsRowVisible(int32_t index) {
    const int32_t status = records_[index].status;
    if (status >= 0) return status > 0;
    // No position keeper here, so a caller that steps over undetermined entries finds the grid on
    // the last one evaluated.
    return source_ && source_->IsRowEntryVisible(index);
}

int32_t CvxDetailRowStatusList::GetOrdinal(int32_t index) const {
    return index < 0 ? 0 : records_[index].ordinal;
}

int32_t CvxDetailRowStatusList::GetShownDetailRowsBefore(int32_t index) const {
    return index < 0 ? 0 : records_[index].shownDetailBefore;
}

void CvxDetailRowStatusList::Invalidate(int32_t index) {
    records_[index].status = -1;
    // With 7 valid, invalidating 4 leaves 3; later entries keep their stored statuses.
    if (validUpTo_ >= index) validUpTo_ = index - 1;
}

}  // namespace vexil
