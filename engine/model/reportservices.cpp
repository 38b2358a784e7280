// The report's services to its controls: the control events, the run-state answers that
// display texts read, and the pictures that picture boxes keep per record during a run.
#include <algorithm>
#include <memory>

#include "engine/model/controltypes.h"
#include "engine/model/report.h"

namespace vexil {

// ---- Events -----------------------------------------------------------------------------------

void CVXReport::FireTextBoxGetDisplayText(CVXTextBox* box) {
    if (!box) return;
    if (IvxReportHost* sink = FindEventSink()) sink->OnTextBoxGetDisplayText(this, box);
    // The handler may itself call Abort, so the request is checked after it returns; CheckAbort
    // then throws with the script name. A request already pending stops the run here even without
    // a sink.
    CheckAbort(u"GetDisplayTextScript");
}

void CVXReport::FireGroupBegin(CVXGroup* group) {
    if (IvxReportHost* sink = FindEventSink()) sink->OnGroupBegin(this, group);
    CheckAbort(u"GroupBeginScript");
}

void CVXReport::FireGroupEnd(CVXGroup* group) {
    if (IvxReportHost* sink = FindEventSink()) sink->OnGroupEnd(this, group);
    CheckAbort(u"GroupEndScript");
}

void CVXReport::FireProcessRecord(CVXRecordset* recordset) {
    if (IvxReportHost* sink = FindEventSink()) sink->OnProcessRecord(this);
    CheckAbort(u"ProcessRecordScript");
}

void CVXReport::FireProcessEnd() {
    if (IvxReportHost* sink = FindEventSink()) sink->OnProcessEnd(this);
    CheckAbort(u"ProcessEndScript");
}

void CVXReport::FireSectionFormat(CVXSection* section) {
    if (!section) return;
    if (IvxReportHost* sink = FindEventSink()) sink->OnSectionFormat(this, section);
    CheckAbort(u"FormatScript");
}

void CVXReport::FireControlCustomDraw(CVXControl* control, IvxGraphics* surface) {
    if (!control) return;
    CVXGraphics* graphics = GetGraphicsObject();
    IvxGraphics* previous = graphics->GetSurface();
    graphics->BindSurface(surface);
    // Puts the former surface back on every way out, also when the handler or CheckAbort throws;
    // otherwise the graphics object would stay bound to the surface of a finished draw.
    struct Unbind {
        CVXGraphics* graphics;
        IvxGraphics* previous;
        ~Unbind() { graphics->BindSurface(previous); }
    } unbind{graphics, previous};
    if (IvxReportHost* sink = FindEventSink()) sink->OnControlCustomDraw(this, control, graphics);
    CheckAbort(u"CustomDrawScript");
}

// ---- Run pictures -----------------------------------------------------------------------------

namespace {
// Sorts by box, then by record number, so record 2 of a box stands before its record 5. std::less
// gives a total order even for unrelated pointers, which a plain < does not promise.
template <class E>
bool EntryBefore(const E& e, const CVXControl* box, int32_t recordNo) {
    return std::less<const CVXControl*>()(e.box, box) || (e.box == box && e.recordNo < recordNo);
}
}  // namespace

// Binary search, which relies on the order SetRunPicture keeps. The 0 is a dummy search value; the
// real key comes in through the capture. Null means no entry, or an entry holding null.
CVXPicture* CVXReport::FindRunPicture(const CVXControl* box, int32_t recordNo) const {
    auto it = std::lower_bound(
        runPictures_.begin(), runPictures_.end(), 0,
        [&](const RunPictureEntry& e, int) { return EntryBefore(e, box, recordNo); });
    if (it != runPictures_.end() && it->box == box && it->recordNo == recordNo) return it->picture;
    return nullptr;
}

// Inserting at the found position keeps the list sorted. A replaced picture is not freed here,
// because entries hold plain pointers.
void CVXReport::SetRunPicture(const CVXControl* box, int32_t recordNo, CVXPicture* picture) {
    auto it = std::lower_bound(
        runPictures_.begin(), runPictures_.end(), 0,
        [&](const RunPictureEntry& e, int) { return EntryBefore(e, box, recordNo); });
    if (it != runPictures_.end() && it->box == box && it->recordNo == recordNo)
        it->picture = picture;
    else
        runPictures_.insert(it, RunPictureEntry{box, recordNo, picture});
}

// Takes ownership; the returned pointer lasts until ReleaseRunPictures. The picture can be looked
// up only once SetRunPicture has entered it.
CVXPicture* CVXReport::KeepRunPicture(std::unique_ptr<CVXPicture> picture) {
    if (!picture) return nullptr;
    runPictureStore_.push_back(std::move(picture));
    return runPictureStore_.back().get();
}

// Drops the entries of the box but leaves the pictures in the store, so pointers handed out
// earlier stay valid.
void CVXReport::ForgetRunPictures(const CVXControl* box) {
    std::erase_if(runPictures_, [box](const RunPictureEntry& e) { return e.box == box; });
}

void CVXReport::ReleaseRunPictures() {
    runPictures_.clear();
    runPictureStore_.clear();
    picturePathCache_.clear();
}

}  // namespace vexil
