// The record store of an open recordset: one growable block of bytes into which the records are
// packed one after another, the offsets at which the records begin, and the cursor whose record
// lives in the recordset's fields. Moving copies a stored record into the fields (long binary
// values and every text are left in the store, the fields pointing at them, until the store's
// bytes move or go); posting copies the fields back, except a long text that a field holds itself
// while records are appended: the store takes that string over (no copy) and keeps it beside
// the block. The store also sorts (offsets only, never record bytes), iterates a selection of
// records instead of all of them, and compares stored records field by field.
//
// Record layout: the null bitmap (one bit per field, most significant bit first, rounded up to
// whole bytes), then each non-null field: fixed-width values raw (little-endian), String and
// Binary behind a length prefix that counts bytes (one byte for 0-254; 0xFF and a uint16 up to
// 65,534; 0xFF, 0xFFFF and an int32 beyond). A text kept beside the block is the prefix form
// 0xFF, 0xFFFF, int32 -1, then the address of its units and its byte count (int32); read every
// value through ReadStoredValue. In an Editable recordset a null fixed-width value
// keeps its width so that an edit can fill it in place.
//
// Failures: growing the block past memory or the int32 offset range throws std::bad_alloc from
// the posting operation and leaves the stored records intact. State checks are the recordset's.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/memory.h"

namespace vexil {

class CVXField;
class CVXRecordset;
class CvxBaseFieldHelper;

// String and Binary values of this many bytes on are not copied into the fields when a record is
// written: the fields point at the stored bytes. A record read leaves every String value and
// Binary values of this size on in the store in the same way.
constexpr int32_t kLongStoredValue = 4096;

// Length prefixes of String and Binary values.
int32_t LengthPrefixSize(int32_t length);
// Writes the prefix; returns its size.
int32_t WriteLengthPrefix(uint8_t* at, int32_t length);
// Reads the prefix at `at` into `length`; returns the prefix size.
int32_t ReadLengthPrefix(const uint8_t* at, int32_t& length);
// The String or Binary value stored at `at`: its bytes (in the record or beside the block) and
// their count; returns the bytes the value takes in the record.
int32_t ReadStoredValue(const uint8_t* at, const uint8_t*& bytes, int32_t& length);

// One key of a sort: the field, its direction and its case rule.
struct VXSortEntry {
    CVXField* field = nullptr;
    bool ascending = true;
    bool caseSensitive = false;
};

class CvxRecordStore {
public:
    static constexpr int32_t kNoPosition = INT32_MIN;

    explicit CvxRecordStore(CVXRecordset* owner);
    ~CvxRecordStore();
    CvxRecordStore(const CvxRecordStore&) = delete;
    CvxRecordStore& operator=(const CvxRecordStore&) = delete;

    // Drops every record and the selection; every field becomes null.
    void Clear();
    // Room for `need` more bytes after the current offset.
    void EnsureCapacity(int32_t need);
    // Moves the bytes from `at` to the end of the used data by `delta` and corrects every stored
    // offset at or above `at`, in the records and in the owner's selection.
    void MakeRoom(int32_t at, int32_t delta);
    void LoadRecordAt(int32_t offset);
    // Loads the record at the position clamped to the list (nothing on an empty list).
    void LoadCurrent();
    // A new record at the end while the owner is appending, else the current one in place.
    void WriteCurrentRecord();
    int32_t GetRecordNo();
    // Appends `count` records written elsewhere as WriteCurrentRecord writes appended records
    // (no text kept beside the block): packed one after another in `size` bytes, `starts` giving
    // where each begins. The cursor is on the last one, whose values the fields get only from
    // LoadLastAppended (called once no more records are appended this way).
    void AppendRecords(const uint8_t* bytes, int64_t size, const int32_t* starts, size_t count);
    // The fields take the last record's values as own copies, as after its post.
    void LoadLastAppended();

    void First();
    void Last();
    void Next();
    void Prior();
    void MoveBy(int32_t delta);
    void MoveTo(int32_t index);

    // Sorts the iteration list; position none afterwards.
    void SortRecords(const std::vector<VXSortEntry>& entries);
    // Copies the iteration list into `offsets` (unless it is that list) and sorts the copy, every
    // field with the given direction and case rule; position none afterwards.
    void SortIndexesByFields(std::vector<int32_t>& offsets, const std::vector<CVXField*>& fields,
                             bool ascending, bool caseSensitive);
    // The comparisons load records into the fields (callers reposition afterwards).
    bool RecordLessOnFields(int32_t a, int32_t b, const std::vector<CVXField*>& fields);
    bool RecordsEqualOnFieldList(int32_t a, int32_t b, const std::vector<CVXField*>& fields);
    bool RecordMatchesFields(int32_t a, const std::vector<CVXField*>& fields,
                             const std::vector<CVXField*>& others);

    // ---- Iteration list and cursor state
    int32_t GetCount() const { return static_cast<int32_t>(iteration_->size()); }
    int32_t GetPosition() const { return position_; }
    int32_t GetCurrentOffset() const { return currentOffset_; }
    // Puts the cursor back where a bookmark taken with the two readers above was (no loading).
    void RestorePosition(int32_t position, int32_t offset) {
        position_ = position;
        currentOffset_ = offset;
    }
    void SetNoPosition() { position_ = kNoPosition; }
    const std::vector<int32_t>& GetIterationList() const { return *iteration_; }
    const std::vector<int32_t>& GetRecordOffsets() const { return offsets_; }
    bool IsIteratingSelection() const { return iteration_ != &offsets_; }
    // Iterates the owner's selection / all records; position none.
    void IterateSelection();
    void IterateAll();
    int32_t GetDataEnd() const { return dataEnd_; }
    int32_t GetCapacity() const { return data_.size; }
    // A load that knows how many records it appends says so: once a 64th of them are written,
    // the store takes room for all of them at once instead of growing (and copying) step by step.
    void ExpectRecords(int32_t count) { expectedRecords_ = count; }
    const uint8_t* GetData() const { return data_.data(); }
    // Whether `bytes` lie in the block or begin a text kept beside it.
    bool HoldsBytes(const void* bytes) const;

private:
    void RefreshFields();
    void ReserveBlock(int64_t total);
    void SortOffsets(std::vector<int32_t>& offsets, const std::vector<VXSortEntry>& entries);
    // Fields that point at stored bytes take own copies: all of them, or only those in the
    // block (the texts beside it stay where they are while records are appended).
    void DetachStoredValues(bool blockOnly = false);
    // Frees the text kept beside the block for the value at `at`, if it is kept there.
    void ReleaseKeptText(const uint8_t* at);
    // The fields drop their copies of the long values of the record at `offset` (just written)
    // and point at its bytes.
    void LeaveLongValuesInStore(int32_t offset);
    bool IsEditable() const;
    // Takes the layout entry of field `i` from its current helper.
    void FollowHelper(size_t i);

    CVXRecordset* owner_;
    int32_t position_ = kNoPosition;
    int32_t currentOffset_ = 0;
    int32_t dataEnd_ = 0;
    marvane::CmvMemory bitmap_;
    marvane::CmvMemory data_;
    // Long texts taken over from the fields at a post, by the address of their units (which
    // never changes while they are kept).
    std::unordered_map<const void*, std::unique_ptr<std::u16string>> keptTexts_;
    std::vector<int32_t> offsets_;
    std::vector<int32_t>* iteration_;
    std::vector<CVXField*> fields_;
    // What an appended record's post learns of each value, in room kept from post to post.
    struct PostValue {
        const void* bytes = nullptr;           // String and Binary, not null: the raw value
        int32_t length = 0;                    // String and Binary, not null: its byte count
        int64_t size = 0;                      // the bytes the value takes in the record
        const std::u16string* kept = nullptr;  // the text kept beside the block, if any
        bool isNull = false;
    };
    std::vector<PostValue> postValues_;
    // What a post needs of each field that stays from record to record: its helper, the type's
    // fixed width (0: String and Binary) and, for a fixed width, where the helper keeps the value.
    // Taken when the field list is taken; a field whose helper is not this one is looked at again.
    struct FieldLayout {
        const CvxBaseFieldHelper* helper = nullptr;
        const void* fixedBytes = nullptr;
        int32_t width = 0;
    };
    std::vector<FieldLayout> layout_;
    int32_t bitmapBytes_ = 0;
    int32_t expectedRecords_ = 0;
    // Whether a field may read its value from the block: the store gave a field stored bytes
    // (only the store does) since the fields last took own copies.
    bool fieldsInBlock_ = false;
};

// The current values of two parallel field lists are equal (null states and values, converting
// across types).
bool FieldListsEqual(const std::vector<CVXField*>& fields, const std::vector<CVXField*>& others);

}  // namespace vexil
