// The report's list of created objects: value objects, pictures and recordsets that the utility
// object, clone operations and scripts make for a client. The report owns them through this list
// and frees them together; a client may free one earlier through the object's Free. What a client
// makes outside a data run is held by the client: it outlives runs and template loads and ends
// only with its Free or the report's release.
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
        e.size = sizeof(T);
        if constexpr (requires(const T& t) { t.GetUseCount(); })
            e.inUse = [](const void* o) { return static_cast<const T*>(o)->GetUseCount() > 0; };
        AddEntry(e, runScope_);
        return object.release();
    }
    // Takes over a picture no client holds that a part of the report let go while another part
    // still shows it; it is freed on the next FreeReleasable once nothing shows it any more.
    template <class T>
    void AddLeftOver(std::unique_ptr<T> object, int32_t kind) {
        if (Add(std::move(object), kind)) entries_.back().clientHeld = false;
    }
    // Takes the first entry of the object out of the list and frees the object; false (nothing
    // freed) when it is not listed.
    bool Remove(const void* object);
    bool Contains(const void* object) const;
    // Frees every entry in order; throws "All GC failed!" when one cannot be freed yet, keeping
    // those entries. The list is empty after success.
    void FreeAll();
    // Frees every entry that can be freed now and keeps the others; with keepClientObjects, keeps
    // also what a client made outside a data run (only what a run's scripts and handlers made
    // and the left-over pictures go).
    void FreeReleasable(bool keepClientObjects = false);
    // The listed objects of one kind, in the order they were added.
    std::vector<void*> GetObjects(int32_t kind) const;
    // Whether a data run is going: what is added meanwhile belongs to the run and ends with it,
    // what a client made outside a run stays until its Free or the report's release.
    void SetRunScope(bool running) { runScope_ = running; }
    // Told of each object FreeReleasable frees, just before (its kind and the size of its
    // class), so that what was handed out for it can be cut off; the other frees are told by
    // their callers.
    using FreeNotice = void (*)(void* context, void* object, int32_t kind, size_t size);
    void SetFreeNotice(FreeNotice notice, void* context) {
        notice_ = notice;
        noticeContext_ = context;
    }
    size_t GetCount() const { return entries_.size(); }

private:
    struct Entry {
        void* object = nullptr;
        int32_t kind = 0;
        void (*destroy)(void*) = nullptr;
        bool (*inUse)(const void*) = nullptr;
        size_t size = 0;
        bool clientHeld = false;
    };
    static constexpr size_t kMaxEntries = 268435455;
    void AddEntry(const Entry& e, bool ofRun);
    std::vector<Entry> entries_;
    bool runScope_ = false;
    FreeNotice notice_ = nullptr;
    void* noticeContext_ = nullptr;
};

}  // namespace vexil
