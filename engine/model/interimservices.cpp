#include "engine/model/interimservices.h"

#include <stdexcept>

#include "engine/model/report.h"
#include "engine/model/template/encoder.h"

namespace vexil {

CVXDetailGrid::CVXDetailGrid(CVXReport* report) : CVXObject(report, kObjectDetailGrid) {}

bool CVXDetailGrid::DecodeProperties() {
    return false;
}

void CVXDetailGrid::EncodeProperties() {
    CvxPropertyEncoderBase* encoder = GetPropertyEncoder();
    encoder->BeginObjectProp(u"DetailGrid");
    CVXObject::EncodeProperties();
    encoder->EndObject();
}

CvxPageEngine::~CvxPageEngine() = default;
CVXGraphics::~CVXGraphics() = default;
CVXUtility::~CVXUtility() = default;
CVXExportOption::~CVXExportOption() = default;
ReportScriptHost::~ReportScriptHost() = default;
IvxReportHost::~IvxReportHost() = default;

CreatedObjectList::~CreatedObjectList() {
    for (const Entry& e : entries_) e.destroy(e.object);
}

void CreatedObjectList::AddEntry(const Entry& e) {
    if (entries_.size() >= kMaxEntries) throw std::length_error("list too long");
    entries_.push_back(e);
}

bool CreatedObjectList::Remove(const void* object) {
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->object != object) continue;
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

void CreatedObjectList::FreeAll() {
    // Unlink first: a destructor must not see a list that still names freed objects.
    std::vector<Entry> freed;
    std::vector<Entry> kept;
    for (const Entry& e : entries_) (e.inUse && e.inUse(e.object) ? kept : freed).push_back(e);
    entries_.swap(kept);
    for (const Entry& e : freed) e.destroy(e.object);
}

}  // namespace vexil
