#include "engine/data/recordstore.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "core/strings.h"
#include "engine/data/field.h"
#include "engine/data/recordset.h"

namespace vexil {

namespace {

using marvane::kMaxMemoryBlock;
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
    const uint8_t* bytes = nullptr;
    return ReadStoredValue(at, bytes, length);
}

// A text kept beside the block: the mark, the address of its units and its byte count.
constexpr int32_t kKeptTextMark = -1;
constexpr int32_t kKeptTextSize = 7 + static_cast<int32_t>(sizeof(const uint8_t*)) + 4;

void WriteKeptText(uint8_t* at, const std::u16string& text) {
    at += WriteLengthPrefix(at, INT32_MAX);  // the int32 form, whose count the mark replaces
    std::memcpy(at - 4, &kKeptTextMark, 4);
    const char16_t* units = text.data();
    std::memcpy(at, &units, sizeof units);
    const auto length = static_cast<int32_t>(text.size() * 2);
    std::memcpy(at + sizeof units, &length, 4);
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

int32_t ReadStoredValue(const uint8_t* at, const uint8_t*& bytes, int32_t& length) {
    const int32_t prefix = ReadLengthPrefix(at, length);
    if (length != kKeptTextMark) {
        bytes = at + prefix;
        return prefix + length;
    }
    std::memcpy(&bytes, at + prefix, sizeof bytes);
    std::memcpy(&length, at + prefix + sizeof bytes, 4);
    return kKeptTextSize;
}

// ---- Construction and capacity ----------------------------------------------------------------

CvxRecordStore::CvxRecordStore(CVXRecordset* owner) : owner_(owner), iteration_(&offsets_) {
    Clear();
}

CvxRecordStore::~CvxRecordStore() {
    // The fields keep the current record's values after the store: a kept text goes back to its
    // field whole (a huge value is not copied on its way out), the rest are copied.
    for (CVXField* f : fields_) {
        if (f->IsNull()) continue;
        CvxBaseFieldHelper* h = f->GetHelper();
        int32_t length = 0;
        auto kept = keptTexts_.find(h->GetRawData(length));
        if (kept != keptTexts_.end() && h->TakeBackKeptText(*kept->second)) keptTexts_.erase(kept);
    }
    DetachStoredValues();
    iteration_ = &offsets_;
}

void CvxRecordStore::RefreshFields() {
    CVXFields& list = owner_->GetFields();
    fields_.clear();
    for (int32_t i = 0; i < list.Count(); ++i) fields_.push_back(list.GetAt(i));
    layout_.assign(fields_.size(), FieldLayout{});
    for (size_t i = 0; i < fields_.size(); ++i) FollowHelper(i);
    bitmapBytes_ = static_cast<int32_t>((fields_.size() + 7) / 8);
    bitmap_.SetSize(bitmapBytes_);
    if (bitmapBytes_ > 0) std::memset(bitmap_.data(), 0, static_cast<size_t>(bitmapBytes_));
}

void CvxRecordStore::FollowHelper(size_t i) {
    FieldLayout& l = layout_[i];
    l.helper = fields_[i]->GetHelper();
    l.width = l.helper->GetFixedWidth();
    int32_t length = 0;
    l.fixedBytes = l.width > 0 ? l.helper->GetRawData(length) : nullptr;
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
    keptTexts_.clear();
}

void CvxRecordStore::ReserveBlock(int64_t required) {
    const int64_t capacity = data_.size;
    if (required <= capacity) return;
    if (required > kMaxMemoryBlock) throw std::bad_alloc();
    int64_t grown;
    if (capacity == 0) {
        grown = std::max<int64_t>(kFirstBlock, required);
    } else {
        // Doubling while small, then by at least 1 MB and half the capacity: a large block is
        // copied a bounded number of times as it grows, never once per megabyte.
        const int64_t need = required - currentOffset_;
        grown = capacity + std::max({2 * need, std::min<int64_t>(capacity, kGrowthStep),
                                     capacity / 2});
        grown = std::max(grown, required);
        const auto written = static_cast<int64_t>(offsets_.size());
        if (expectedRecords_ > written && written >= std::max<int64_t>(16, expectedRecords_ / 64)) {
            // Room for the records announced, at the size of those written so far (at least a
            // 64th of them). It is only an estimate: when that much memory is not there, the
            // store grows as it would.
            const int64_t perRecord = dataEnd_ / written + 1;
            const int64_t all = std::min(
                kMaxMemoryBlock, dataEnd_ + perRecord * (expectedRecords_ - written) * 9 / 8);
            expectedRecords_ = 0;
            if (all > grown) {
                try {
                    data_.SetSize(static_cast<int32_t>(all));
                    return;
                } catch (const std::bad_alloc&) {
                }
            }
        }
    }
    grown = std::min(grown, kMaxMemoryBlock);
    data_.SetSize(static_cast<int32_t>(grown));
}

void CvxRecordStore::EnsureCapacity(int32_t need) {
    ReserveBlock(static_cast<int64_t>(currentOffset_) + need);
}

void CvxRecordStore::MakeRoom(int32_t at, int32_t delta) {
    if (delta == 0) return;
    const int64_t end = static_cast<int64_t>(dataEnd_) + delta;
    if (delta > 0 && end > data_.size) {
        if (end > kMaxMemoryBlock) throw std::bad_alloc();
        data_.SetSize(static_cast<int32_t>(
            std::min<int64_t>(kMaxMemoryBlock, dataEnd_ + 17 * static_cast<int64_t>(delta))));
    }
    for (int32_t& o : offsets_)
        if (o >= at) o += delta;
    // The selection is corrected whether it is iterated or not.
    for (int32_t& o : owner_->GetSelection())
        if (o >= at) o += delta;
    std::memmove(data_.data() + at + delta, data_.data() + at, static_cast<size_t>(dataEnd_ - at));
    dataEnd_ += delta;
}

void CvxRecordStore::DetachStoredValues(bool blockOnly) {
    const uint8_t* begin = data_.data();
    const uint8_t* end = begin + data_.size;
    for (CVXField* f : fields_) {
        if (f->IsNull()) continue;
        CvxBaseFieldHelper* h = f->GetHelper();
        if (blockOnly) {
            int32_t length = 0;
            const auto* raw = static_cast<const uint8_t*>(h->GetRawData(length));
            if (!(raw >= begin && raw < end)) continue;
        }
        h->DetachFromStore();
    }
    fieldsInBlock_ = false;
}

bool CvxRecordStore::HoldsBytes(const void* bytes) const {
    const auto* p = static_cast<const uint8_t*>(bytes);
    return (p >= data_.data() && p < data_.data() + dataEnd_) || keptTexts_.count(bytes) != 0;
}

void CvxRecordStore::ReleaseKeptText(const uint8_t* at) {
    int32_t length = 0;
    ReadLengthPrefix(at, length);
    if (length != kKeptTextMark) return;
    const uint8_t* bytes = nullptr;
    ReadStoredValue(at, bytes, length);
    keptTexts_.erase(bytes);
}

// ---- Loading and writing ----------------------------------------------------------------------

void CvxRecordStore::LoadRecordAt(int32_t offset) {
    const uint8_t* rec = data_.data() + offset;
    // Most lists have at most eight fields: their bitmap byte is copied without a call.
    if (bitmapBytes_ == 1)
        bitmap_.data()[0] = rec[0];
    else if (bitmapBytes_ > 0)
        std::memcpy(bitmap_.data(), rec, static_cast<size_t>(bitmapBytes_));
    const uint8_t* cursor = rec + bitmapBytes_;
    const bool editable = IsEditable();
    // The list is read once: the helpers' calls cannot change it, and the compiler cannot
    // know that.
    CVXField* const* const fields = fields_.data();
    const size_t n = fields_.size();
    for (size_t i = 0; i < n; ++i) {
        CVXField* f = fields[i];
        CvxBaseFieldHelper* h = f->GetHelper();
        if (BitSet(rec, i)) {
            h->SetNull();
            if (editable) cursor += h->GetFixedWidth();
        } else {
            cursor += h->SetRawData(cursor);
            f->SetNullFlag(false);
        }
    }
    fieldsInBlock_ = true;
    currentOffset_ = offset;
}

void CvxRecordStore::LoadCurrent() {
    const int32_t count = GetCount();
    if (count == 0) return;
    LoadRecordAt((*iteration_)[std::clamp(position_, 0, count - 1)]);
}

void CvxRecordStore::WriteCurrentRecord() {
    const bool editable = IsEditable();
    const size_t n = fields_.size();

    if (owner_->IsAppending()) {
        // Values read from the block become own copies before its bytes can move.
        if (fieldsInBlock_) DetachStoredValues(true);
        // Each value is looked at once: its null state, the room it takes and, for String and
        // Binary, its bytes (widths and where fixed-width values live come from the layout). A
        // long text a field holds itself moves beside the block: the field then reads it from
        // there, and the load never holds it twice.
        postValues_.resize(n);
        PostValue* const values = postValues_.data();
        CVXField* const* const fields = fields_.data();
        const FieldLayout* const layout = layout_.data();
        int64_t total = bitmapBytes_;
        bool longValues = false;
        for (size_t i = 0; i < n; ++i) {
            const CVXField* f = fields[i];
            CvxBaseFieldHelper* h = f->GetHelper();
            if (h != layout[i].helper) FollowHelper(i);
            const int32_t width = layout[i].width;
            PostValue& v = values[i];
            const bool isNull = f->IsNull();
            v.isNull = isNull;
            v.kept = nullptr;
            int64_t size = 0;
            if (width > 0) {
                size = isNull && !editable ? 0 : width;
            } else if (!isNull) {
                int32_t length = 0;
                v.bytes = h->GetRawData(length);
                v.length = length;
                size = LengthPrefixSize(length) + static_cast<int64_t>(length);
                if (length >= kLongStoredValue) {
                    auto text = std::make_unique<std::u16string>();
                    if (h->HandLongTextTo(*text)) {
                        v.kept = text.get();
                        size = kKeptTextSize;
                        try {
                            keptTexts_[text->data()] = std::move(text);
                        } catch (...) {
                            h->DetachFromStore();  // the field takes its text back as an own copy
                            throw;
                        }
                    }
                }
                longValues = longValues || size > kLongStoredValue;
            }
            v.size = size;
            total += size;
        }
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
        // Most lists have at most eight fields: their bitmap byte is set without a call.
        if (bitmapBytes_ == 1)
            rec[0] = 0;
        else if (bitmapBytes_ > 0)
            std::memset(rec, 0, static_cast<size_t>(bitmapBytes_));
        uint8_t* cursor = rec + bitmapBytes_;
        for (size_t i = 0; i < n; ++i) {
            const PostValue& v = values[i];
            const FieldLayout& l = layout[i];
            if (v.kept) {
                WriteKeptText(cursor, *v.kept);
            } else if (v.isNull) {
                if (v.size > 0) std::memset(cursor, 0, static_cast<size_t>(v.size));
                PutBit(rec, i, true);
            } else if (l.width == 8) {
                std::memcpy(cursor, l.fixedBytes, 8);
            } else if (l.width == 4) {
                std::memcpy(cursor, l.fixedBytes, 4);
            } else if (l.width > 0) {
                std::memcpy(cursor, l.fixedBytes, static_cast<size_t>(l.width));
            } else {
                const int32_t prefix = WriteLengthPrefix(cursor, v.length);
                if (v.length > 0)
                    std::memcpy(cursor + prefix, v.bytes, static_cast<size_t>(v.length));
            }
            cursor += v.size;
        }
        if (bitmapBytes_ == 1)
            bitmap_.data()[0] = rec[0];
        else if (bitmapBytes_ > 0)
            std::memcpy(bitmap_.data(), rec, static_cast<size_t>(bitmapBytes_));
        currentOffset_ = offset;
        dataEnd_ = static_cast<int32_t>(offset + total);
        position_ = GetCount() - 1;
        if (longValues) LeaveLongValuesInStore(offset);
        return;
    }

    // Values read from this store become own copies before any byte moves or a kept text goes.
    DetachStoredValues();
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
        if (!oldNull && width == 0) ReleaseKeptText(data_.data() + cursor);
        if (newSize != oldSize) MakeRoom(cursor + oldSize, newSize - oldSize);
        WriteValue(data_.data() + cursor, f, editable);
        cursor += newSize;
        PutBit(data_.data() + rec, i, f.IsNull());
    }
    if (bitmapBytes_ > 0)
        std::memcpy(bitmap_.data(), data_.data() + rec, static_cast<size_t>(bitmapBytes_));
    LeaveLongValuesInStore(rec);
}

void CvxRecordStore::AppendRecords(const uint8_t* bytes, int64_t size, const int32_t* starts,
                                   size_t count) {
    if (count == 0) return;
    // Values read from the block become own copies before its bytes can move.
    if (fieldsInBlock_) DetachStoredValues(true);
    ReserveBlock(static_cast<int64_t>(dataEnd_) + size);
    const size_t before = offsets_.size();
    offsets_.reserve(before + count);
    if (IsIteratingSelection()) iteration_->reserve(iteration_->size() + count);
    std::memcpy(data_.data() + dataEnd_, bytes, static_cast<size_t>(size));
    const int32_t base = dataEnd_;
    for (size_t i = 0; i < count; ++i) offsets_.push_back(base + starts[i]);
    if (IsIteratingSelection())
        iteration_->insert(iteration_->end(), offsets_.begin() + static_cast<ptrdiff_t>(before),
                           offsets_.end());
    currentOffset_ = offsets_.back();
    dataEnd_ = static_cast<int32_t>(base + size);
    position_ = GetCount() - 1;
}

void CvxRecordStore::LoadLastAppended() {
    if (offsets_.empty()) return;
    LoadRecordAt(offsets_.back());
    DetachStoredValues();
}

void CvxRecordStore::LeaveLongValuesInStore(int32_t offset) {
    const uint8_t* rec = data_.data() + offset;
    const uint8_t* cursor = rec + bitmapBytes_;
    const bool editable = IsEditable();
    for (size_t i = 0; i < fields_.size(); ++i) {
        CvxBaseFieldHelper* h = fields_[i]->GetHelper();
        const int32_t width = h->GetFixedWidth();
        const bool isNull = BitSet(rec, i);
        const int32_t size = StoredSizeAt(cursor, width, isNull, editable);
        if (!isNull && width == 0) {
            int32_t length = 0;
            const uint8_t* bytes = nullptr;
            ReadStoredValue(cursor, bytes, length);
            if (length >= kLongStoredValue) {
                h->SetRawData(cursor);
                fieldsInBlock_ = true;
            }
        }
        cursor += size;
    }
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

constexpr uint32_t kNullValue = UINT32_MAX;

// One sort entry over the records to sort: where each record's value lies in the data block
// (the length prefix of a text), kNullValue for a null value. Values are read once for the
// prefix words and again only when two records' words are equal.
struct SortKeyColumn {
    enum Kind { kInt, kDouble, kText } kind = kInt;
    bool ascending = true;
    bool caseSensitive = false;
    size_t fieldIndex = 0;
    int32_t width = 0;
    std::vector<uint32_t> at;
    // Words of the record's prefix key that this column fills (see SortItem).
    int firstWord = -1;
    int wordCount = 0;
    // A text column whose word is its text's rank (see TextRanks).
    bool ranked = false;
    // An int64 value whose word is null's was met.
    bool metNullWord = false;
};

// A record to sort with a prefix of its key: two words compared first, filled from the leading
// sort entries in an order-preserving form (direction applied), so that most comparisons touch
// only this item. Equal words fall back to the full comparison, or, when the words hold the
// whole key, to the record's offset (its storage order) kept here too: the sort then never
// leaves the items.
struct SortItem {
    uint64_t word[2];
    uint32_t index;
    int32_t offset;
};

constexpr uint64_t kSignBit = uint64_t(1) << 63;

uint64_t DoubleWord(double d) {
    if (std::isnan(d)) return 1;  // below every number, above null
    if (d == 0) d = 0;            // -0 sorts with +0
    uint64_t bits;
    std::memcpy(&bits, &d, 8);
    return (bits & kSignBit) ? ~bits : bits | kSignBit;
}

uint64_t LoadBigEndian(const uint8_t* p) {
    uint64_t w = 0;
    for (int i = 0; i < 8; ++i) w = (w << 8) | p[i];
    return w;
}

int64_t ReadInt(const uint8_t* p, int32_t width) {
    if (width == 4) {
        int32_t v;
        std::memcpy(&v, p, 4);
        return v;
    }
    if (width == 1) return p[0] != 0;
    int64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

double ReadDouble(const uint8_t* p) {
    double v;
    std::memcpy(&v, p, 8);
    return v;
}

// The text stored at `p`, copied (stored units need not be aligned).
void ReadText(const uint8_t* p, std::u16string& out) {
    int32_t length = 0;
    const uint8_t* bytes = nullptr;
    ReadStoredValue(p, bytes, length);
    out.resize(static_cast<size_t>(length / 2));
    if (!out.empty()) std::memcpy(out.data(), bytes, out.size() * 2);
}

int CompareUnits(const std::u16string& a, const std::u16string& b, bool caseSensitive) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        char16_t x = a[i], y = b[i];
        if (!caseSensitive) {
            x = marvane::ToLowerUnit(x);
            y = marvane::ToLowerUnit(y);
        }
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// Two stored texts (at their length prefixes) in the sort's text order.
int CompareStoredTexts(const uint8_t* x, const uint8_t* y, bool caseSensitive) {
    // The same units are equal in every order (grouping sorts meet them most often).
    int32_t lengthX = 0, lengthY = 0;
    const uint8_t* bytesX = nullptr;
    const uint8_t* bytesY = nullptr;
    ReadStoredValue(x, bytesX, lengthX);
    ReadStoredValue(y, bytesY, lengthY);
    if (lengthX == lengthY && std::memcmp(bytesX, bytesY, static_cast<size_t>(lengthX)) == 0)
        return 0;
    thread_local std::u16string a, b;
    ReadText(x, a);
    ReadText(y, b);
    const int r = caseSensitive ? marvane::StrCompareLocale(a.c_str(), b.c_str())
                                : marvane::StrCompareLocaleNoCase(a.c_str(), b.c_str());
    if (r != 0) return r < 0 ? -1 : 1;
    // Texts the collation calls equal are still ordered by their code units.
    return CompareUnits(a, b, caseSensitive);
}

int CompareValues(const SortKeyColumn& c, const uint8_t* x, const uint8_t* y) {
    switch (c.kind) {
        case SortKeyColumn::kInt: {
            const int64_t a = ReadInt(x, c.width), b = ReadInt(y, c.width);
            return a < b ? -1 : (a > b ? 1 : 0);
        }
        case SortKeyColumn::kDouble: {
            const double a = ReadDouble(x), b = ReadDouble(y);
            const bool na = std::isnan(a), nb = std::isnan(b);
            if (na || nb) return na == nb ? 0 : (na ? -1 : 1);
            return a < b ? -1 : (a > b ? 1 : 0);
        }
        case SortKeyColumn::kText:
            return CompareStoredTexts(x, y, c.caseSensitive);
    }
    return 0;
}

// The distinct texts of a text column while there are at most kMaxRankedTexts of them (grouping
// sorts meet few texts many times): each record's word first holds its text's id + 1 (0 for
// null), then the text's rank in the full text order (equal texts one rank), so that the word is
// the exact key and the sort reads no text again.
constexpr size_t kMaxRankedTexts = 4096;

class TextRanks {
public:
    // The id + 1 of the text whose length prefix is at `p`; 0 once there are too many texts.
    uint64_t Id(const uint8_t* p) {
        if (overflowed_) return 0;
        int32_t length = 0;
        const uint8_t* bytes = nullptr;
        ReadStoredValue(p, bytes, length);
        // A text by its stored units, pointing into the data block or at a long text the store
        // keeps beside it.
        const std::string_view units(reinterpret_cast<const char*>(bytes),
                                     static_cast<size_t>(length));
        const auto [it, added] = ids_.try_emplace(units, static_cast<uint32_t>(texts_.size()));
        if (added) {
            if (texts_.size() == kMaxRankedTexts) {
                overflowed_ = true;
                return 0;
            }
            texts_.push_back(p);
        }
        return it->second + 1;
    }
    bool overflowed() const { return overflowed_; }
    // The rank by id + 1 (0, null, below every text).
    std::vector<uint64_t> Ranks(bool caseSensitive) const {
        std::vector<uint32_t> order(texts_.size());
        for (uint32_t k = 0; k < order.size(); ++k) order[k] = k;
        std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
            return CompareStoredTexts(texts_[a], texts_[b], caseSensitive) < 0;
        });
        std::vector<uint64_t> rank(texts_.size() + 1, 0);
        uint64_t next = 0;
        for (size_t k = 0; k < order.size(); ++k) {
            if (k == 0 ||
                CompareStoredTexts(texts_[order[k - 1]], texts_[order[k]], caseSensitive) != 0)
                ++next;
            rank[order[k] + 1] = next;
        }
        return rank;
    }

private:
    std::unordered_map<std::string_view, uint32_t> ids_;
    std::vector<const uint8_t*> texts_;  // by id: the text's length prefix
    bool overflowed_ = false;
};

// The words of a text column of many distinct texts: the prefix of its collation key, which is
// not exact.
void FillPrefixWords(const SortKeyColumn& c, const uint8_t* data, std::vector<SortItem>& items) {
    std::u16string text;
    // The prefix keys of texts met before, bounded, so that texts that are all distinct cost
    // little more than without it.
    struct PrefixKey {
        uint64_t w[2];
    };
    std::unordered_map<std::u16string, PrefixKey> prefixKeys;
    constexpr size_t kMaxPrefixKeys = 4096;
    for (size_t r = 0; r < items.size(); ++r) {
        uint64_t w[2] = {0, 0};  // null: the lowest words
        if (c.at[r] != kNullValue) {
            ReadText(data + c.at[r], text);
            if (auto known = prefixKeys.find(text); known != prefixKeys.end()) {
                w[0] = known->second.w[0];
                w[1] = known->second.w[1];
            } else {
                uint8_t key[16];
                // Without a collation the words stay 0: the full comparison decides.
                if (marvane::LocalePrimaryKeyPrefix(text.c_str(), static_cast<int32_t>(text.size()),
                                                    key, 16) >= 0) {
                    w[0] = LoadBigEndian(key);
                    w[1] = LoadBigEndian(key + 8);
                }
                if (prefixKeys.size() < kMaxPrefixKeys)
                    prefixKeys.emplace(text, PrefixKey{{w[0], w[1]}});
            }
        }
        for (int k = 0; k < c.wordCount; ++k)
            items[r].word[c.firstWord + k] = c.ascending ? w[k] : ~w[k];
    }
}

// Sorts below this size are left to the comparison sort: the radix sort's bucket counts cost
// more than they save.
constexpr size_t kMinRadixSort = 256;
// The key bits a radix sort handles: the key and the offset share one 64-bit word.
constexpr int kMaxRadixKeyBits = 32;

// One stable pass of a least-significant-digit radix sort: each of the `count` entries of
// `from` goes, by its digit at `shift` (`digitBits` wide), to `put(position, entry)`.
template <typename Put>
void RadixPass(const uint64_t* from, size_t count, int shift, int digitBits, Put put) {
    const uint64_t mask = (uint64_t{1} << digitBits) - 1;
    std::vector<size_t> start(size_t{1} << digitBits, 0);
    for (size_t k = 0; k < count; ++k) ++start[(from[k] >> shift) & mask];
    size_t sum = 0;
    for (size_t& s : start) sum += std::exchange(s, sum);
    for (size_t k = 0; k < count; ++k) put(start[(from[k] >> shift) & mask]++, from[k]);
}

// Digits of at most 11 bits (2,048 buckets) that cover `bits` bits in as few passes as they
// can, evenly.
int RadixDigitBits(int bits) {
    const int passes = (bits + 10) / 11;
    return (bits + passes - 1) / passes;
}

// Writes into `offsets` the offsets of items whose two words hold the whole key, ordered by the
// words, equal words by the offset (descending when `offsetsAscending` is false). Grouping sorts
// have few distinct keys, whose words span few bits once the smallest is taken off: both words'
// bits are packed above the offset into one 64-bit entry, a third of an item, and a radix sort
// orders the entries in a pass or two where a comparison sort takes about twenty, each missing
// the caches once the items outgrow them; the last pass writes the offsets themselves. Returns
// false, having written nothing, when the words span more than kMaxRadixKeyBits bits.
bool RadixSortExactItems(const std::vector<SortItem>& items, bool offsetsAscending,
                         std::vector<int32_t>& offsets) {
    uint64_t low[2] = {UINT64_MAX, UINT64_MAX}, high[2] = {0, 0};
    uint32_t offsetBits = 0;
    bool inOffsetOrder = true;
    for (size_t k = 0; k < items.size(); ++k) {
        const SortItem& item = items[k];
        for (int w = 0; w < 2; ++w) {
            low[w] = std::min(low[w], item.word[w]);
            high[w] = std::max(high[w], item.word[w]);
        }
        offsetBits |= static_cast<uint32_t>(item.offset);
        if (k > 0 && (items[k - 1].offset < item.offset) != offsetsAscending) inOffsetOrder = false;
    }
    const int bits1 = std::bit_width(high[1] - low[1]);
    const int keyBits = std::bit_width(high[0] - low[0]) + bits1;
    if (keyBits > kMaxRadixKeyBits) return false;
    const size_t count = items.size();
    // Plain words: the room needs no clearing.
    std::unique_ptr<uint64_t[]> room(new uint64_t[2 * count]);
    uint64_t* from = room.get();
    uint64_t* to = room.get() + count;
    for (size_t k = 0; k < count; ++k) {
        const uint64_t key = ((items[k].word[0] - low[0]) << bits1) | (items[k].word[1] - low[1]);
        from[k] = (key << 32) | static_cast<uint32_t>(items[k].offset);
    }
    auto moveTo = [&to](size_t at, uint64_t entry) { to[at] = entry; };
    // Stable passes keep the order they find among equal keys: the offset order first. Offsets
    // are not negative; a list in storage order (the common case) needs no pass.
    if (!inOffsetOrder && offsetBits != 0) {
        const int bits = std::bit_width(offsetBits);
        const int digitBits = RadixDigitBits(bits);
        for (int shift = 0; shift < bits; shift += digitBits) {
            RadixPass(from, count, shift, digitBits, moveTo);
            std::swap(from, to);
        }
        if (!offsetsAscending) std::reverse(from, from + count);
    }
    const int digitBits = keyBits == 0 ? 1 : RadixDigitBits(keyBits);
    for (int shift = 0;; shift += digitBits) {
        if (shift + digitBits >= keyBits) {
            RadixPass(from, count, 32 + shift, digitBits, [&offsets](size_t at, uint64_t entry) {
                offsets[at] = static_cast<int32_t>(static_cast<uint32_t>(entry));
            });
            return true;
        }
        RadixPass(from, count, 32 + shift, digitBits, moveTo);
        std::swap(from, to);
    }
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
        c.width = e.field->GetHelper()->GetFixedWidth();
        c.at.reserve(count);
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

    // The prefix words, from the leading columns while those before are represented exactly: a
    // number takes one word, a text of few distinct values one (its rank), a text of many the
    // words left (its collation key's prefix, not exact); the columns after it none. Texts are
    // first taken as few.
    int words = 0;
    for (SortKeyColumn& c : columns) {
        if (words >= 2) break;
        c.firstWord = words++;
        c.wordCount = 1;
        c.ranked = c.kind == SortKeyColumn::kText;
    }
    std::vector<TextRanks> ranks(columns.size());

    // One pass over the records: where each sort value lies, the words of numbers and the ids of
    // ranked texts. The items and positions are appended, not cleared first: a large sort
    // walks its items as few times as it can.
    std::vector<SortItem> items;
    items.reserve(count);
    for (size_t r = 0; r < count; ++r) {
        SortItem item{{0, 0}, static_cast<uint32_t>(r), offsets[r]};
        const uint8_t* rec = data + offsets[r];
        const uint8_t* cursor = rec + bitmapBytes_;
        for (size_t f = 0; f <= lastField; ++f) {
            const bool isNull = BitSet(rec, f);
            const int32_t width = widths[f];
            const uint8_t* value = cursor;
            if (isNull) {
                if (editable) cursor += width;
            } else if (width > 0) {
                cursor += width;
            } else {
                int32_t length = 0;
                const uint8_t* bytes = nullptr;
                cursor += ReadStoredValue(cursor, bytes, length);
            }
            for (size_t ci : byField[f]) {
                SortKeyColumn& c = columns[ci];
                c.at.push_back(isNull ? kNullValue : static_cast<uint32_t>(value - data));
                if (c.firstWord < 0) continue;
                if (c.kind == SortKeyColumn::kText) {
                    // The text's id, ranked after the pass (0 for null).
                    item.word[c.firstWord] = isNull ? 0 : ranks[ci].Id(value);
                    continue;
                }
                uint64_t w = 0;  // null: the lowest word
                if (!isNull && c.kind == SortKeyColumn::kInt) {
                    w = static_cast<uint64_t>(ReadInt(value, width)) ^ kSignBit;
                    c.metNullWord |= w == 0;
                } else if (!isNull) {
                    w = DoubleWord(ReadDouble(value));
                }
                item.word[c.firstWord] = c.ascending ? w : ~w;
            }
        }
        items.push_back(item);
    }
    // A text with too many distinct values takes its collation words instead.
    bool exactSoFar = true;
    for (size_t ci = 0; ci < columns.size() && exactSoFar; ++ci) {
        SortKeyColumn& c = columns[ci];
        if (c.firstWord < 0) break;
        if (!c.ranked || !ranks[ci].overflowed()) continue;
        c.ranked = false;
        c.wordCount = 2 - c.firstWord;
        for (size_t later = ci + 1; later < columns.size(); ++later) {
            columns[later].firstWord = -1;
            columns[later].ranked = false;
        }
        FillPrefixWords(c, data, items);
        exactSoFar = false;
    }
    words = 0;
    // Words from this one on are dropped: an int64 value met null's word, so the words after it
    // would not follow the full order.
    int usableWords = 2;
    // An int64 value whose word is null's: equal words then do not mean equal keys.
    bool wordMeetsNull = false;
    std::vector<std::vector<uint64_t>> rankOf(columns.size());
    bool anyRanked = false;
    for (size_t ci = 0; ci < columns.size(); ++ci) {
        const SortKeyColumn& c = columns[ci];
        if (c.firstWord < 0) continue;
        words += c.wordCount;
        if (c.metNullWord) {
            usableWords = std::min(usableWords, c.firstWord + 1);
            wordMeetsNull = true;
        }
        if (c.ranked) {
            rankOf[ci] = ranks[ci].Ranks(c.caseSensitive);
            anyRanked = true;
        }
    }
    usableWords = std::min(usableWords, words);
    if (anyRanked || usableWords < 2) {
        for (SortItem& item : items) {
            for (size_t ci = 0; ci < columns.size(); ++ci) {
                const SortKeyColumn& c = columns[ci];
                if (!c.ranked) continue;
                const uint64_t w = rankOf[ci][item.word[c.firstWord]];
                item.word[c.firstWord] = c.ascending ? w : ~w;
            }
            for (int k = usableWords; k < 2; ++k) item.word[k] = 0;
        }
    }

    const bool lastAscending = entries.back().ascending;
    // When the words hold every key exactly, equal words are equal keys: the storage order
    // decides without reading the records again.
    const bool wordsExact =
        exactSoFar && usableWords == words && !wordMeetsNull &&
        std::all_of(columns.begin(), columns.end(),
                    [](const SortKeyColumn& c) { return c.firstWord >= 0; });
    auto fullLess = [&](uint32_t i, uint32_t j) {
        if (i == j) return false;
        for (const SortKeyColumn& c : columns) {
            const bool ni = c.at[i] == kNullValue, nj = c.at[j] == kNullValue;
            if (ni != nj) return ni ? c.ascending : !c.ascending;
            if (ni) continue;
            const int r = CompareValues(c, data + c.at[i], data + c.at[j]);
            if (r != 0) return c.ascending ? r < 0 : r > 0;
        }
        // Equal keys keep their storage order (reversed under a descending last key).
        return lastAscending ? offsets[i] < offsets[j] : offsets[i] > offsets[j];
    };
    if (wordsExact && count >= kMinRadixSort && RadixSortExactItems(items, lastAscending, offsets))
        return;
    if (wordsExact) {
        std::sort(items.begin(), items.end(), [lastAscending](const SortItem& a, const SortItem& b) {
            if (a.word[0] != b.word[0]) return a.word[0] < b.word[0];
            if (a.word[1] != b.word[1]) return a.word[1] < b.word[1];
            return lastAscending ? a.offset < b.offset : a.offset > b.offset;
        });
    } else {
        std::sort(items.begin(), items.end(), [&](const SortItem& a, const SortItem& b) {
            if (a.word[0] != b.word[0]) return a.word[0] < b.word[0];
            if (a.word[1] != b.word[1]) return a.word[1] < b.word[1];
            return fullLess(a.index, b.index);
        });
    }
    for (size_t k = 0; k < count; ++k) offsets[k] = items[k].offset;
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
