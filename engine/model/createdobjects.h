// The report's list of created objects: value objects, pictures and recordsets that the utility
// object, clone operations and scripts make for a client. The report owns them through this list
// and frees them together; a client may free one earlier through the object's Free.
//
// Failures: FreeAll throws CvxException "All GC failed!" when an entry cannot be freed yet (a
// picture still in use), after freeing every other entry; the destructor never throws and frees
// every entry that is left.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace vexil {

// Kinds of the listed objects.
enum VXCreatedObjectKind : int32_t {
    kCreatedBigNum = 0,
    kCreatedDateTime = 1,
    kCreatedTextFormat = 2,
    kCreatedHolder = 3,  // a holder of one object with a virtual destructor
    kCreatedPicture = 4,
    kCreatedRecordset = 5,
    kCreatedBinaryObject = 6,
    kCreatedFont = 7,
};

class CreatedObjectList {
public:
    CreatedObjectList() = default;
    CreatedObjectList(const CreatedObjectList&) = delete;
    CreatedObjectList& operator=(const CreatedObjectList&) = delete;
    ~CreatedObjectList();

    // Takes the object over and returns it. An object of a class with GetUseCount (a picture)
    // cannot be freed while its use count is above 0.
    template <class T>
    T* Add(std::unique_ptr<T> object, int32_t kind) {
        if (!object) return nullptr;
        Entry e;
        e.object = object.get();
        e.kind = kind;
        e.destroy = [](void* o) { delete static_cast<T*>(o); };
        if constexpr (requires(const T& t) { t.GetUseCount(); })
            e.inUse = [](const void* o) { return static_cast<const T*>(o)->GetUseCount() > 0; };
        AddEntry(e);
        return object.release();
    }
    // Takes the first entry of the object out of the list and frees the object; false (nothing
    // freed) when it is not listed.
    bool Remove(const void* object);
    bool Contains(const void* object) const;
    // Frees every entry in order; throws "All GC failed!" when one cannot be freed yet, keeping
    // those entries. The list is empty after success.
    void FreeAll();
    // Frees every entry that can be freed now and keeps the others; with runOnly, only the entries
    // added while a data run was going (what its scripts and handlers made).
    void FreeReleasable(bool runOnly = false);
    // Whether a data run is going: what is added meanwhile belongs to the run and ends with it,
    // what a client made outside a run stays until its Free or the report's release.
    void SetRunScope(bool running) { runScope_ = running; }
    size_t GetCount() const { return entries_.size(); }

private:
    struct Entry {
        void* object = nullptr;
        int32_t kind = 0;
        void (*destroy)(void*) = nullptr;
        bool (*inUse)(const void*) = nullptr;
        bool ofRun = false;
    };
    static constexpr size_t kMaxEntries = 268435455;
    void AddEntry(const Entry& e);
    std::vector<Entry> entries_;
    bool runScope_ = false;
};

}  // namespace vexil
