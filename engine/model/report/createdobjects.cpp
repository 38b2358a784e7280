/*
 * Owns objects of mixed types through entries that carry their own destroy function. Each way of
 * freeing takes the entries out of the list before it destroys them. Freeing all is the releasable
 * pass followed by a check that nothing was kept.
 */
#include "engine/model/report/createdobjects.h"

#include <stdexcept>

#include "core/exceptions.h"

namespace vexil {

CreatedObjectList::~CreatedObjectList() {
    std::vector<Entry> entries;
    entries.swap(entries_);
    for (const Entry& e : entries) e.destroy(e.object);
}

void CreatedObjectList::AddEntry(const Entry& e, bool ofRun) {
    if (entries_.size() >= kMaxEntries) throw std::length_error("list too long");
    entries_.push_back(e);
    entries_.back().clientHeld = !ofRun;
}

bool CreatedObjectList::Remove(const void* object) {
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->object != object) continue;
        // Copied because the erase invalidates the iterator, and destroy still needs the entry.
        Entry e = *it;
        entries_.erase(it);
        e.destroy(e.object);
        return true;
    }
    return false;
}

bool CreatedObjectList::Contains(const void* object) const {
    for (const Entry& e : entries_)
        if (e.object == object) return true;
    return false;
}

std::vector<void*> CreatedObjectList::GetObjects(int32_t kind) const {
    std::vector<void*> objects;
    for (const Entry& e : entries_)
        if (e.kind == kind) objects.push_back(e.object);
    return objects;
}

void CreatedObjectList::FreeReleasable(bool keepClientObjects) {
    // Unlink first: a destructor must not see a list that still names freed objects.
    std::vector<Entry> freed;
    std::vector<Entry> kept;
    // An entry without an inUse function counts as free to go.
    for (const Entry& e : entries_)
        ((keepClientObjects && e.clientHeld) || (e.inUse && e.inUse(e.object)) ? kept : freed)
            .push_back(e);
    entries_.swap(kept);
    // All notices go out before the first destroy, so every object of the batch still exists while
    // they run.
    if (notice_)
        for (const Entry& e : freed) notice_(noticeContext_, e.object, e.kind, e.size);
    for (const Entry& e : freed) e.destroy(e.object);
}

void CreatedObjectList::FreeAll() {
    FreeReleasable();
    if (!entries_.empty()) throw marvane::CvxException("All GC failed!");
}

}  // namespace vexil
