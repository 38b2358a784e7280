// The report's services to its controls: the control events, the run-state answers that
// display texts read, and the pictures that picture boxes keep per record during a run.
#include <algorithm>
#include <memory>

#include "engine/model/controls/controltypes.h"
#include "engine/model/report/report.h"

namespace vexil {

// ---- Run pictures -----------------------------------------------------------------------------

namespace {
// Orders entries by box, then by record number, which is the order both searches below rely on.
// std::less is used because a plain < on pointers to unrelated objects has no specified result.
template <class E>
bool EntryBefore(const E& e, const CVXControl* box, int32_t recordNo) {
    return std::less<const CVXControl*>()(e.box, box) || (e.box == box && e.recordNo < recordNo);
}
}  // namespace

CVXPicture* CVXReport::FindRunPicture(const CVXControl* box, int32_t recordNo) const {
    auto it = std::lower_bound(
        runPictures_.begin(), runPictures_.end(), 0,
        [&](const RunPictureEntry& e, int) { return EntryBefore(e, box, recordNo); });
    if (it != runPictures_.end() && it->box == box && it->recordNo == recordNo) return it->picture;
    return nullptr;
}

// Inserts at the lower bound so that the list stays sorted. A second call for the same box and
// record replaces the pointer and adds no entry.
void CVXReport::SetRunPicture(const CVXControl* box, int32_t recordNo, CVXPicture* picture) {
    auto it = std::lower_bound(
        runPictures_.begin(), runPictures_.end(), 0,
        [&](const RunPictureEntry& e, int) { return EntryBefore(e, box, recordNo); });
    if (it != runPictures_.end() && it->box == box && it->recordNo == recordNo)
        it->picture = picture;
    else
        runPictures_.insert(it, RunPictureEntry{box, recordNo, picture});
}

// Takes ownership until ReleaseRunPictures; the returned pointer must not be used after that. A
// null picture is not stored.
CVXPicture* CVXReport::KeepRunPicture(std::unique_ptr<CVXPicture> picture) {
    if (!picture) return nullptr;
    runPictureStore_.push_back(std::move(picture));
    return runPictureStore_.back().get();
}

// Drops only the lookup entries; pictures held in runPictureStore_ stay there until
// ReleaseRunPictures.
void CVXReport::ForgetRunPictures(const CVXControl* box) {
    std::erase_if(runPictures_, [box](const RunPictureEntry& e) { return e.box == box; });
}

void CVXReport::ReleaseRunPictures() {
    // The lookup entries go first because they hold bare pointers to pictures that are disposed of
    // next.
    runPictures_.clear();
    for (auto& picture : runPictureStore_) DisposeOwnedPicture(std::move(picture));
    runPictureStore_.clear();
    for (auto& [path, picture] : picturePathCache_) DisposeOwnedPicture(std::move(picture));
    picturePathCache_.clear();
    std::lock_guard<std::mutex> guard(htmlResourcesLock_);
    htmlResources_.clear();
}

}  // namespace vexil
