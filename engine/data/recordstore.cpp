#include "engine/data/recordstore.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <string>

#include "core/strings.h"
#include "engine/data/field.h"
#include "engine/data/recordset.h"

namespace vexil {

namespace {

constexpr int64_t kMaxBlock = INT32_MAX;
constexpr int32_t kFirstBlock = 51200;
constexpr int32_t kGrowthStep = 1024000;

inline bool BitSet(const uint8_t* bitmap, size_t i) {
    return (bitmap[i / 8] & (0x80u >> (i % 8))) != 0;
}

inline void PutBit(uint8_t* bitmap, size_t i, bool on) {
    const uint8_t mask = static_cast<uint8_t>(0x80u >> (i % 8));
    if (on)
        bitmap[i / 8] |= mask;
    else
        bitmap[i / 8] &= static_cast<uint8_t>(~mask);
}

// The bytes a field's current value takes in a record.
int64_t StoredSize(const CVXField& field, bool editable) {
    const CvxBaseFieldHelper* h = field.GetHelper();
    const int32_t width = h->GetFixedWidth();
    if (field.IsNull()) return editable && width > 0 ? width : 0;
    if (width > 0) return width;
    int32_t length = 0;
    h->GetRawData(length);
    return LengthPrefixSize(length) + static_cast<int64_t>(length);
}

// The bytes the stored value at `at` takes (its null bit given).
int32_t StoredSizeAt(const uint8_t* at, int32_t width, bool isNull, bool editable) {
    if (isNull) return editable && width > 0 ? width : 0;
    if (width > 0) return width;
    int32_t length = 0;
    int32_t prefix = ReadLengthPrefix(at, length);
    return prefix + length;
}

// Writes the field's current value at `at` (its size computed by StoredSize).
void WriteValue(uint8_t* at, const CVXField& field, bool editable) {
    const CvxBaseFieldHelper* h = field.GetHelper();
    const int32_t width = h->GetFixedWidth();
    if (field.IsNull()) {
        if (editable && width > 0) std::memset(at, 0, static_cast<size_t>(width));
        return;
    }
    int32_t length = 0;
    const void* raw = h->GetRawData(length);
    if (width > 0) {
        std::memcpy(at, raw, static_cast<size_t>(width));
        return;
    }
    at += WriteLengthPrefix(at, length);
    if (length > 0) std::memcpy(at, raw, static_cast<size_t>(length));
}

}  // namespace

int32_t LengthPrefixSize(int32_t length) {
    if (length < 255) return 1;
    if (length < 65535) return 3;
    return 7;
}

int32_t WriteLengthPrefix(uint8_t* at, int32_t length) {
    if (length < 255) {
        at[0] = static_cast<uint8_t>(length);
        return 1;
    }
    at[0] = 0xFF;
    if (length < 65535) {
        const uint16_t n = static_cast<uint16_t>(length);
        std::memcpy(at + 1, &n, 2);
        return 3;
    }
    const uint16_t mark = 0xFFFF;
    std::memcpy(at + 1, &mark, 2);
    std::memcpy(at + 3, &length, 4);
    return 7;
}

int32_t ReadLengthPrefix(const uint8_t* at, int32_t& length) {
    if (at[0] != 0xFF) {
        length = at[0];
        return 1;
    }
    uint16_t n = 0;
    std::memcpy(&n, at + 1, 2);
    if (n != 0xFFFF) {
        length = n;
        return 3;
    }
    std::memcpy(&length, at + 3, 4);
    return 7;
}

// ---- Construction and capacity ----------------------------------------------------------------

CvxRecordStore::CvxRecordStore(CVXRecordset* owner) : owner_(owner), iteration_(&offsets_) {
    Clear();
}

CvxRecordStore::~CvxRecordStore() {
    iteration_ = &offsets_;
}

void CvxRecordStore::RefreshFields() {
    CVXFields& list = owner_->GetFields();
    fields_.clear();
    for (int32_t i = 0; i < list.Count(); ++i) fields_.push_back(list.GetAt(i));
    bitmapBytes_ = static_cast<int32_t>((fields_.size() + 7) / 8);
    bitmap_.SetSize(bitmapBytes_);
    if (bitmapBytes_ > 0) std::memset(bitmap_.data(), 0, static_cast<size_t>(bitmapBytes_));
}

bool CvxRecordStore::IsEditable() const {
    return owner_->GetEditable();
}

void CvxRecordStore::Clear() {
    currentOffset_ = 0;
    dataEnd_ = 0;
    position_ = kNoPosition;
    offsets_.clear();
    data_.Free();
    iteration_ = &offsets_;
    // No selection may keep offsets of the freed data.
    owner_->GetSelection().clear();
    RefreshFields();
    for (CVXField* f : fields_) f->Clear();
}

void CvxRecordStore::ReserveBlock(int64_t required) {
    const int64_t capacity = data_.size;
    if (required <= capacity) return;
    if (required > kMaxBlock) throw std::bad_alloc();
    int64_t grown;
    if (capacity == 0) {
        grown = std::max<int64_t>(kFirstBlock, required);
    } else {
        const int64_t need = required - currentOffset_;
        grown = capacity + std::max<int64_t>(2 * need, std::min<int64_t>(capacity, kGrowthStep));
        grown = std::max(grown, required);
    }
    grown = std::min(grown, kMaxBlock);
    data_.SetSize(static_cast<int32_t>(grown));
}

void CvxRecordStore::EnsureCapacity(int32_t need) {
    ReserveBlock(static_cast<int64_t>(currentOffset_) + need);
}

void CvxRecordStore::MakeRoom(int32_t at, int32_t delta) {
    if (delta == 0) return;
    const int64_t end = static_cast<int64_t>(dataEnd_) + delta;
    if (delta > 0 && end > data_.size) {
        if (end > kMaxBlock) throw std::bad_alloc();
        data_.SetSize(static_cast<int32_t>(
            std::min<int64_t>(kMaxBlock, dataEnd_ + 17 * static_cast<int64_t>(delta))));
    }
    for (int32_t& o : offsets_)
        if (o >= at) o += delta;
    // The selection is corrected whether it is iterated or not.
    for (int32_t& o : owner_->GetSelection())
        if (o >= at) o += delta;
    std::memmove(data_.data() + at + delta, data_.data() + at, static_cast<size_t>(dataEnd_ - at));
    dataEnd_ += delta;
}

void CvxRecordStore::DetachBinaryValues() {
    for (CVXField* f : fields_)
        if (!f->IsNull()) f->GetHelper()->DetachFromStore();
}

// ---- Loading and writing ----------------------------------------------------------------------

void CvxRecordStore::LoadRecordAt(int32_t offset) {
    const uint8_t* rec = data_.data() + offset;
    if (bitmapBytes_ > 0) std::memcpy(bitmap_.data(), rec, static_cast<size_t>(bitmapBytes_));
    const uint8_t* cursor = rec + bitmapBytes_;
    const bool editable = IsEditable();
    for (size_t i = 0; i < fields_.size(); ++i) {
        CVXField* f = fields_[i];
        CvxBaseFieldHelper* h = f->GetHelper();
        if (BitSet(rec, i)) {
            h->SetNull();
            if (editable) cursor += h->GetFixedWidth();
        } else {
            cursor += h->SetRawData(cursor);
            f->SetNullFlag(false);
        }
    }
    currentOffset_ = offset;
}

void CvxRecordStore::LoadCurrent() {
    const int32_t count = GetCount();
    if (count == 0) return;
    LoadRecordAt((*iteration_)[std::clamp(position_, 0, count - 1)]);
}

void CvxRecordStore::WriteCurrentRecord() {
    // Binary values read from this store become own copies before any byte moves.
    DetachBinaryValues();
    const bool editable = IsEditable();
    const size_t n = fields_.size();

    if (owner_->IsAppending()) {
        int64_t total = bitmapBytes_;
        for (CVXField* f : fields_) total += StoredSize(*f, editable);
        ReserveBlock(static_cast<int64_t>(dataEnd_) + total);
        const int32_t offset = dataEnd_;
        offsets_.push_back(offset);
        if (IsIteratingSelection()) {
            try {
                iteration_->push_back(offset);
            } catch (...) {
                offsets_.pop_back();
                throw;
            }
        }
        uint8_t* rec = data_.data() + offset;
        if (bitmapBytes_ > 0) std::memset(rec, 0, static_cast<size_t>(bitmapBytes_));
        uint8_t* cursor = rec + bitmapBytes_;
        for (size_t i = 0; i < n; ++i) {
            const CVXField& f = *fields_[i];
            const int64_t size = StoredSize(f, editable);
            WriteValue(cursor, f, editable);
            cursor += size;
            if (f.IsNull()) PutBit(rec, i, true);
        }
        if (bitmapBytes_ > 0) std::memcpy(bitmap_.data(), rec, static_cast<size_t>(bitmapBytes_));
        currentOffset_ = offset;
        dataEnd_ = static_cast<int32_t>(offset + total);
        position_ = GetCount() - 1;
        return;
    }

    const int32_t count = GetCount();
    if (count == 0) return;
    const int32_t index = std::clamp(position_, 0, count - 1);
    if (position_ != index) {
        position_ = index;
        LoadRecordAt((*iteration_)[index]);
    }
    currentOffset_ = (*iteration_)[index];

    // Room for every value that grows, before anything is changed.
    int64_t growth = 0;
    {
        const uint8_t* rec = data_.data() + currentOffset_;
        const uint8_t* cursor = rec + bitmapBytes_;
        for (size_t i = 0; i < n; ++i) {
            const int32_t width = fields_[i]->GetHelper()->GetFixedWidth();
            const int32_t oldSize = StoredSizeAt(cursor, width, BitSet(rec, i), editable);
            growth += std::max<int64_t>(0, StoredSize(*fields_[i], editable) - oldSize);
            cursor += oldSize;
        }
    }
    ReserveBlock(static_cast<int64_t>(dataEnd_) + growth);

    const int32_t rec = currentOffset_;
    int32_t cursor = rec + bitmapBytes_;
    for (size_t i = 0; i < n; ++i) {
        const CVXField& f = *fields_[i];
        const int32_t width = f.GetHelper()->GetFixedWidth();
        const bool oldNull = BitSet(data_.data() + rec, i);
        const int32_t oldSize = StoredSizeAt(data_.data() + cursor, width, oldNull, editable);
        const int32_t newSize = static_cast<int32_t>(StoredSize(f, editable));
        if (newSize != oldSize) MakeRoom(cursor + oldSize, newSize - oldSize);
        WriteValue(data_.data() + cursor, f, editable);
        cursor += newSize;
        PutBit(data_.data() + rec, i, f.IsNull());
    }
    if (bitmapBytes_ > 0)
        std::memcpy(bitmap_.data(), data_.data() + rec, static_cast<size_t>(bitmapBytes_));
}

// ---- Cursor -----------------------------------------------------------------------------------

int32_t CvxRecordStore::GetRecordNo() {
    const int32_t count = GetCount();
    if (count == 0) return owner_->IsAppending() ? 0 : -1;
    // A record being appended keeps its values: its number is the count, whatever the position.
    if (owner_->IsAppending()) return count;
    if (position_ == kNoPosition) {
        position_ = 0;
        LoadRecordAt((*iteration_)[0]);
        return 0;
    }
    if (position_ < 0) return 0;
    return std::min(position_, count - 1);
}

void CvxRecordStore::First() {
    const int32_t old = position_;
    position_ = 0;
    if (iteration_->empty()) return;
    if (old == 0)
        currentOffset_ = (*iteration_)[0];
    else
        LoadRecordAt((*iteration_)[0]);
}

void CvxRecordStore::Last() {
    const int32_t count = GetCount();
    if (count == 0) {
        position_ = -1;
        return;
    }
    const int32_t old = position_;
    position_ = count - 1;
    if (old < count - 1)
        LoadRecordAt((*iteration_)[position_]);
    else
        currentOffset_ = (*iteration_)[position_];
}

void CvxRecordStore::Next() {
    const int32_t count = GetCount();
    if (position_ == kNoPosition) {
        position_ = 0;
        if (count > 0) LoadRecordAt((*iteration_)[0]);
        return;
    }
    if (position_ < 0) position_ = 0;
    if (position_ < count) {
        ++position_;
        if (position_ < count) LoadRecordAt((*iteration_)[position_]);
    }
}

void CvxRecordStore::Prior() {
    const int32_t count = GetCount();
    if (position_ == kNoPosition) {
        position_ = 0;
        if (count > 0) LoadRecordAt((*iteration_)[0]);
        return;
    }
    if (position_ < 0) return;
    if (count == 0) {
        position_ = -1;
        return;
    }
    if (position_ >= count) position_ = count - 1;
    --position_;
    if (position_ >= 0) LoadRecordAt((*iteration_)[position_]);
}

void CvxRecordStore::MoveBy(int32_t delta) {
    const int64_t count = GetCount();
    const int64_t pos = position_;
    if (delta > 0) {
        if (pos < count - 1) {
            position_ = static_cast<int32_t>(std::min(count, pos + delta));
            LoadCurrent();
        } else {
            position_ = static_cast<int32_t>(count);
        }
    } else if (delta < 0) {
        if (pos > 0) {
            position_ = static_cast<int32_t>(std::max<int64_t>(-1, pos + delta));
            LoadCurrent();
        } else {
            position_ = -1;
        }
    }
}

void CvxRecordStore::MoveTo(int32_t index) {
    const int32_t count = GetCount();
    if (index < 0) {
        First();
        Prior();
    } else if (index < count) {
        if (position_ != index) {
            position_ = index;
            LoadRecordAt((*iteration_)[index]);
        }
    } else {
        Last();
        Next();
    }
}

void CvxRecordStore::IterateSelection() {
    iteration_ = &owner_->GetSelection();
    position_ = kNoPosition;
}

void CvxRecordStore::IterateAll() {
    iteration_ = &offsets_;
    position_ = kNoPosition;
}

// ---- Sorting ----------------------------------------------------------------------------------

namespace {

// The keys of one sort entry for every record to sort, read from the record bytes.
struct SortKeyColumn {
    enum Kind { kInt, kDouble, kText } kind = kInt;
    bool ascending = true;
    bool caseSensitive = false;
    size_t fieldIndex = 0;
    std::vector<uint8_t> nulls;
    std::vector<int64_t> ints;
    std::vector<double> doubles;
    // Texts (NUL-terminated in one arena) and their collation keys (in another).
    std::u16string texts;
    std::vector<uint32_t> textStart;
    std::vector<uint32_t> textLength;
    std::string keys;
    std::vector<uint64_t> keyStart;
    std::vector<uint32_t> keyLength;
    bool haveKeys = true;
};

int CompareUnits(const char16_t* a, uint32_t na, const char16_t* b, uint32_t nb, bool caseSensitive) {
    const uint32_t n = std::min(na, nb);
    for (uint32_t i = 0; i < n; ++i) {
        char16_t x = a[i], y = b[i];
        if (!caseSensitive) {
            x = marvane::ToLowerUnit(x);
            y = marvane::ToLowerUnit(y);
        }
        if (x != y) return x < y ? -1 : 1;
    }
    return na == nb ? 0 : (na < nb ? -1 : 1);
}

int CompareKey(const SortKeyColumn& c, size_t i, size_t j) {
    switch (c.kind) {
        case SortKeyColumn::kInt:
            return c.ints[i] < c.ints[j] ? -1 : (c.ints[i] > c.ints[j] ? 1 : 0);
        case SortKeyColumn::kDouble: {
            const double x = c.doubles[i], y = c.doubles[j];
            const bool nx = std::isnan(x), ny = std::isnan(y);
            if (nx || ny) return nx == ny ? 0 : (nx ? -1 : 1);
            return x < y ? -1 : (x > y ? 1 : 0);
        }
        case SortKeyColumn::kText: {
            const char16_t* a = c.texts.data() + c.textStart[i];
            const char16_t* b = c.texts.data() + c.textStart[j];
            int r;
            if (c.haveKeys) {
                const uint32_t na = c.keyLength[i], nb = c.keyLength[j];
                r = std::memcmp(c.keys.data() + c.keyStart[i], c.keys.data() + c.keyStart[j],
                                std::min(na, nb));
                if (r == 0 && na != nb) r = na < nb ? -1 : 1;
            } else {
                r = c.caseSensitive ? marvane::StrCompareLocale(a, b)
                                    : marvane::StrCompareLocaleNoCase(a, b);
            }
            if (r != 0) return r < 0 ? -1 : 1;
            // Texts the collation calls equal are still ordered by their code units.
            return CompareUnits(a, c.textLength[i], b, c.textLength[j], c.caseSensitive);
        }
    }
    return 0;
}

}  // namespace

void CvxRecordStore::SortOffsets(std::vector<int32_t>& offsets,
                                 const std::vector<VXSortEntry>& entries) {
    const size_t count = offsets.size();
    if (entries.empty() || count < 2) return;
    std::vector<SortKeyColumn> columns;
    // Field index -> the columns that read it.
    std::vector<std::vector<size_t>> byField(fields_.size());
    for (const VXSortEntry& e : entries) {
        auto it = std::find(fields_.begin(), fields_.end(), e.field);
        if (it == fields_.end()) continue;
        const int32_t type = e.field->GetFieldType();
        SortKeyColumn c;
        if (type == kFieldFloat)
            c.kind = SortKeyColumn::kDouble;
        else if (type == kFieldString)
            c.kind = SortKeyColumn::kText;
        else if (type >= kFieldInteger && type <= kFieldDateTime)
            c.kind = SortKeyColumn::kInt;
        else
            continue;  // binary values neither order nor separate records
        c.ascending = e.ascending;
        c.caseSensitive = e.caseSensitive;
        c.fieldIndex = static_cast<size_t>(it - fields_.begin());
        c.nulls.resize(count);
        if (c.kind == SortKeyColumn::kInt) c.ints.resize(count);
        if (c.kind == SortKeyColumn::kDouble) c.doubles.resize(count);
        if (c.kind == SortKeyColumn::kText) {
            c.textStart.resize(count);
            c.textLength.resize(count);
            c.keyStart.resize(count);
            c.keyLength.resize(count);
        }
        byField[c.fieldIndex].push_back(columns.size());
        columns.push_back(std::move(c));
    }
    if (columns.empty()) return;
    size_t lastField = 0;
    for (const SortKeyColumn& c : columns) lastField = std::max(lastField, c.fieldIndex);

    // Widths of the fields up to the last one read.
    std::vector<int32_t> widths(lastField + 1);
    for (size_t f = 0; f <= lastField; ++f) widths[f] = fields_[f]->GetHelper()->GetFixedWidth();
    const bool editable = IsEditable();
    const uint8_t* data = data_.data();

    for (size_t r = 0; r < count; ++r) {
        const uint8_t* rec = data + offsets[r];
        const uint8_t* cursor = rec + bitmapBytes_;
        for (size_t f = 0; f <= lastField; ++f) {
            const bool isNull = BitSet(rec, f);
            const int32_t width = widths[f];
            const uint8_t* value = cursor;
            int32_t length = width;
            if (isNull) {
                if (editable) cursor += width;
            } else if (width > 0) {
                cursor += width;
            } else {
                const int32_t prefix = ReadLengthPrefix(cursor, length);
                value = cursor + prefix;
                cursor += prefix + length;
            }
            for (size_t ci : byField[f]) {
                SortKeyColumn& c = columns[ci];
                c.nulls[r] = isNull ? 1 : 0;
                if (isNull) continue;
                switch (c.kind) {
                    case SortKeyColumn::kInt: {
                        int64_t v = 0;
                        if (width == 4) {
                            int32_t i32;
                            std::memcpy(&i32, value, 4);
                            v = i32;
                        } else if (width == 1) {
                            v = value[0] != 0;
                        } else {
                            std::memcpy(&v, value, 8);
                        }
                        c.ints[r] = v;
                        break;
                    }
                    case SortKeyColumn::kDouble:
                        std::memcpy(&c.doubles[r], value, 8);
                        break;
                    case SortKeyColumn::kText: {
                        const size_t units = static_cast<size_t>(length / 2);
                        c.textStart[r] = static_cast<uint32_t>(c.texts.size());
                        c.textLength[r] = static_cast<uint32_t>(units);
                        const size_t at = c.texts.size();
                        c.texts.resize(at + units + 1);
                        if (units > 0) std::memcpy(&c.texts[at], value, units * 2);
                        c.texts[at + units] = 0;
                        if (c.haveKeys) {
                            c.keyStart[r] = c.keys.size();
                            if (marvane::AppendLocaleSortKey(c.texts.data() + at,
                                                             static_cast<int32_t>(units),
                                                             !c.caseSensitive, c.keys))
                                c.keyLength[r] = static_cast<uint32_t>(c.keys.size() - c.keyStart[r]);
                            else
                                c.haveKeys = false;
                        }
                        break;
                    }
                }
            }
        }
    }

    const bool lastAscending = entries.back().ascending;
    std::vector<uint32_t> order(count);
    for (size_t i = 0; i < count; ++i) order[i] = static_cast<uint32_t>(i);
    std::sort(order.begin(), order.end(), [&](uint32_t i, uint32_t j) {
        if (i == j) return false;
        for (const SortKeyColumn& c : columns) {
            const bool ni = c.nulls[i] != 0, nj = c.nulls[j] != 0;
            if (ni != nj) return ni ? c.ascending : !c.ascending;
            if (ni) continue;
            const int r = CompareKey(c, i, j);
            if (r != 0) return c.ascending ? r < 0 : r > 0;
        }
        // Equal keys keep their storage order (reversed under a descending last key).
        return lastAscending ? offsets[i] < offsets[j] : offsets[i] > offsets[j];
    });
    std::vector<int32_t> sorted(count);
    for (size_t k = 0; k < count; ++k) sorted[k] = offsets[order[k]];
    offsets.swap(sorted);
}

void CvxRecordStore::SortRecords(const std::vector<VXSortEntry>& entries) {
    SortOffsets(*iteration_, entries);
    position_ = kNoPosition;
}

void CvxRecordStore::SortIndexesByFields(std::vector<int32_t>& offsets,
                                         const std::vector<CVXField*>& fields, bool ascending,
                                         bool caseSensitive) {
    if (&offsets != iteration_) offsets = *iteration_;
    std::vector<VXSortEntry> entries;
    for (CVXField* f : fields) entries.push_back({f, ascending, caseSensitive});
    SortOffsets(offsets, entries);
    position_ = kNoPosition;
}

// ---- Record comparisons -----------------------------------------------------------------------

bool CvxRecordStore::RecordLessOnFields(int32_t a, int32_t b, const std::vector<CVXField*>& fields) {
    LoadRecordAt(a);
    std::vector<uint8_t> nulls;
    for (CVXField* f : fields) {
        nulls.push_back(f->IsNull() ? 1 : 0);
        f->GetHelper()->SaveValue();
    }
    LoadRecordAt(b);
    for (size_t i = 0; i < fields.size(); ++i) {
        const CVXField* f = fields[i];
        if (f->GetFieldType() < kFieldString || f->GetFieldType() >= kFieldBinary) continue;
        const bool xNull = nulls[i] != 0, yNull = f->IsNull();
        if (xNull != yNull) return xNull;
        if (xNull) continue;
        const int r = f->GetHelper()->CompareWithSaved(true);
        if (r != 0) return r > 0;
    }
    return false;
}

bool CvxRecordStore::RecordsEqualOnFieldList(int32_t a, int32_t b,
                                             const std::vector<CVXField*>& fields) {
    LoadRecordAt(a);
    std::vector<uint8_t> nulls;
    for (CVXField* f : fields) {
        nulls.push_back(f->IsNull() ? 1 : 0);
        f->GetHelper()->SaveValue();
    }
    LoadRecordAt(b);
    for (size_t i = 0; i < fields.size(); ++i) {
        CVXField* f = fields[i];
        if (f->IsNull() != (nulls[i] != 0)) return false;
        if (!f->IsNull() && !f->GetHelper()->EqualsSavedValue(true)) return false;
    }
    return true;
}

bool CvxRecordStore::RecordMatchesFields(int32_t a, const std::vector<CVXField*>& fields,
                                         const std::vector<CVXField*>& others) {
    LoadRecordAt(a);
    return FieldListsEqual(fields, others);
}

bool FieldListsEqual(const std::vector<CVXField*>& fields, const std::vector<CVXField*>& others) {
    const size_t n = std::min(fields.size(), others.size());
    for (size_t i = 0; i < n; ++i) {
        const CVXField* f = fields[i];
        const CVXField* o = others[i];
        if (f->IsNull() != o->IsNull()) return false;
        if (!f->IsNull() && !f->GetHelper()->EqualValues(*o->GetHelper())) return false;
    }
    return true;
}

}  // namespace vexil
