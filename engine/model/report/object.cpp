/*
 * Gives the objects of the report model their links to parent and owner report, the copying and
 * encoding of the base properties, and the ordered collections that own them. Constructors take
 * the owner report from the parent, and an object later finds the decoder or encoder by walking
 * from that report up through its parent reports. Once tracking is started, construction enters
 * the address with a fresh serial into a sharded table and destruction takes it out, so a bare
 * address can be checked without reading through it. Remove and RemoveAll tell the report, run the
 * removal hook and then delete; RemoveItem and RemoveAllItems first ask whether a running report
 * forbids it.
 */
#include "engine/model/report/object.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <new>
#include <string_view>
#include <unordered_map>

#include "core/exceptions.h"
#include "core/report.h"
#include "core/strings.h"
#include "engine/data/recordset.h"
#include "engine/model/values/enumnames.h"
#include "engine/model/values/enumtables.h"
#include "engine/model/report/report.h"
#include "engine/model/template/encoder.h"
#include "engine/model/template/proptable.h"

namespace vexil {

namespace {

// The tracked objects by address, in shards so that threads making objects of different reports
// seldom wait for each other. The shards are never destroyed: objects may go at process exit.
struct TrackingShard {
    std::mutex lock;
    // Object address to the serial it was given; the address is a key only and is not read
    // through.
    std::unordered_map<const void*, uint64_t> live;
};
constexpr size_t kTrackingShards = 32;
// Set with release order after g_shards is filled in, so a thread that reads true here also sees
// the table.
std::atomic<bool> g_tracking{false};
// Starts at 1 because serial 0 means untracked.
std::atomic<uint64_t> g_nextSerial{1};
std::atomic<uint64_t> g_deletions{0};
TrackingShard* g_shards = nullptr;
std::once_flag g_shardsMade;

// Needs g_shards to exist, so callers get here only after seeing tracking on or with a nonzero
// serial. Address 0x1230 shifts to 0x123, which is 291, and 291 % 32 picks shard 3.
TrackingShard& ShardOf(const void* address) {
    // Objects are at least 16 bytes apart: the bits above the alignment pick the shard.
    return g_shards[(reinterpret_cast<uintptr_t>(address) >> 4) % kTrackingShards];
}

uint64_t Track(const void* address) noexcept {
    if (!g_tracking.load(std::memory_order_acquire)) return 0;
    const uint64_t serial = g_nextSerial.fetch_add(1, std::memory_order_relaxed);
    TrackingShard& shard = ShardOf(address);
    try {
        std::lock_guard<std::mutex> guard(shard.lock);
        shard.live[address] = serial;
    } catch (...) {
        // The function is noexcept, so an escaping exception would end the program. With serial 0
        // the destructor skips Untrack, and the object is not counted as a deletion either.
        return 0;
    }
    return serial;
}

void Untrack(const void* address, uint64_t serial) noexcept {
    TrackingShard& shard = ShardOf(address);
    std::lock_guard<std::mutex> guard(shard.lock);
    auto at = shard.live.find(address);
    // The serial is compared so that an entry belonging to another object at the same address
    // stays.
    if (at != shard.live.end() && at->second == serial) shard.live.erase(at);
    // Counted once the object is out of the table: a reader that saw the old count and then
    // found the object alive sees the new count on its next look.
    g_deletions.fetch_add(1, std::memory_order_release);
}

}  // namespace

// The table is allocated once: if that fails, call_once does not try again and tracking stays off.
// Objects that already exist keep serial 0 and are not found by address.
void StartObjectTracking() noexcept {
    std::call_once(g_shardsMade, [] { g_shards = new (std::nothrow) TrackingShard[kTrackingShards]; });
    if (g_shards) g_tracking.store(true, std::memory_order_release);
}

// A caller that compares the result with a serial it kept can tell a new object at a reused
// address from the one it knew.
uint64_t TrackedObjectSerial(const void* address) noexcept {
    if (!address || !g_tracking.load(std::memory_order_acquire)) return 0;
    TrackingShard& shard = ShardOf(address);
    std::lock_guard<std::mutex> guard(shard.lock);
    auto at = shard.live.find(address);
    return at == shard.live.end() ? 0 : at->second;
}

uint64_t TrackedObjectDeletions() noexcept { return g_deletions.load(std::memory_order_acquire); }

// A null parent leaves no owner report, and GetPropertyDecoder and GetPropertyEncoder then throw.
CVXObject::CVXObject(CVXObject* parent, uint32_t typeCode)
    : typeCode_(typeCode),
      parent_(parent),
      ownerReport_(parent ? parent->GetOwnerReport() : nullptr),
      serial_(Track(this)) {}

// The report is still under construction here, so `self` may be stored but not used.
CVXObject::CVXObject(CVXReport* self)
    : typeCode_(kObjectReport), parent_(self), ownerReport_(self), serial_(Track(this)) {}

CVXObject::~CVXObject() {
    if (serial_) Untrack(this, serial_);
}

void CVXObject::Assign(const CVXObject& other) {
    if (&other == this) return;
    Tag = other.Tag;
    Lock = other.Lock;
}

namespace {

// Whether copying into an object of the kind replaces or adds parts of the report's tree (its
// controls, cells, fields, columns, series or a sub-report's report).
bool CopyChangesTreeParts(uint32_t typeCode) {
    switch (typeCode) {
        case kObjectReport:
        case kObjectDetailGrid:
        case kObjectColumn:
        case kObjectGroup:
        case kObjectCrossTab:
        case kObjectRecordset:
        case kObjectControlBase + 9:   // sub-report
        case kObjectControlBase + 11:  // chart
        case kObjectControlBase + 13:  // free grid
            return true;
        default:
            // The section base is exclusive and the cell base inclusive: codes 31 to 39 and 41 to
            // 45 give true, while 30, a chart axis (47) and a chart series (48) give false.
            return (typeCode > kObjectSectionBase && typeCode <= kObjectSectionBase + 9) ||
                   (typeCode >= kObjectCellBase && typeCode <= kObjectFreeGridCell);
    }
}

}  // namespace

void CVXObject::AssignFrom(const CVXObject* other) {
    // Copying an object onto itself is accepted silently, even while the report runs.
    if (other == this) return;
    if (!other || other->GetTypeCode() != GetTypeCode()) {
        marvane::ShowTaskPreconditionError("Object::Assign",
                                           "The object to copy is of another kind.");
        return;
    }
    // Asked after the kind check, so a wrong kind gives one message only. RefuseTreeDeletion has
    // already reported the refusal when it returns true.
    if (CopyChangesTreeParts(GetTypeCode()) && RefuseTreeDeletion(this, "Object::Assign")) return;
    Assign(*other);
}

std::u16string CVXObject::GetName() const {
    return GetTypeName();
}

CvxPropertyDecoderDocBase* CVXObject::GetPropertyDecoder() const {
    for (const CVXReport* r = ownerReport_; r; r = r->GetParentReport())
        if (CvxPropertyDecoderDocBase* d = r->GetOwnDecoder()) return d;
    throw marvane::CvxException("No template decoder is in use.");
}

CvxPropertyEncoderBase* CVXObject::GetPropertyEncoder() const {
    for (const CVXReport* r = ownerReport_; r; r = r->GetParentReport())
        if (CvxPropertyEncoderBase* e = r->GetOwnEncoder()) return e;
    throw marvane::CvxException("No template encoder is in use.");
}

void CVXObject::EncodeProperties() {
    CvxPropertyEncoderBase* encoder = GetPropertyEncoder();
    // A missing Lock key stands for kLockInherited, the member's initial value; this test and that
    // initial value must stay the same.
    if (Lock != kLockInherited) encoder->EncodeEnum(u"Lock", kVXLockTypeNames, Lock);
    encoder->EncodeStringIfNotEmpty(u"Tag", Tag);
}

const VXPropertyTable& CVXObject::GetPropertyTable() {
    return PropertyTableOf<CVXObject>();
}

void CVXObject::InitPropertyTable() {
    VXPropertyTableBuilder<CVXObject> b(PropertyTableOf<CVXObject>());
    b.Enum<&CVXObject::Lock>(u"Lock", kVXLockTypeNames).Script<&CVXObject::Tag>(u"Tag");
}

// Refuses only when RunCounter is above 0 and neither Initializing nor InProcessBegin is set:
// RunCounter 1 with InProcessBegin 1 still allows the deletion. Only the owner report's own state
// is looked at, not that of the reports above it.
bool RefuseTreeDeletion(const CVXObject* inTree, const char* task) {
    if (!inTree) return false;
    // Tested before the report is looked up, since the owner report of such a recordset may be
    // running.
    if (auto* rs = dynamic_cast<const CVXRecordset*>(inTree);
        rs && rs->GetOwnerKind() == CVXRecordset::kOwnerCreated)
        return false;
    const CVXReport* report = dynamic_cast<const CVXReport*>(inTree);
    if (!report) report = inTree->GetOwnerReport();
    if (!report || report->RunCounter <= 0 || report->Initializing ||
        report->InProcessBegin > 0)
        return false;
    marvane::ShowTaskPreconditionError(
        task,
        "The report is running: parts of it can be deleted by its Initialize and ProcessBegin "
        "events only.");
    return true;
}

bool InitEngineTables() {
    InitTemplatePropertyTables();
    return true;
}

// ---- CVXObjects -------------------------------------------------------------------------------

CVXObjects::~CVXObjects() {
    // Derived collections have emptied the list already; what is left goes without the hook.
    items_.clear();
}

void CVXObjects::OnRemoveItem(CVXObject&) {}

void CVXObjects::OnItemOrderChanged() {}

void CVXObjects::NotifyDestroyed(CVXObject& item) {
    if (CVXReport* report = item.GetOwnerReport()) report->NotifyObjectDestroyed(&item);
}

CVXObject* CVXObjects::ItemAt(int32_t index) const {
    if (index < 1 || index > GetCount()) return nullptr;
    return items_[static_cast<size_t>(index - 1)].get();
}

// A miss gives index -1, which ItemAt turns into null.
CVXObject* CVXObjects::FindByName(const char16_t* name) const {
    return ItemAt(IndexByName(name));
}

// Items without a name are passed over, and among duplicates the lowest index wins.
int32_t CVXObjects::IndexByName(const char16_t* name) const {
    if (!name || !*name) return -1;
    std::u16string_view wanted(name);
    for (size_t i = 0; i < items_.size(); ++i) {
        const std::u16string* itemName = ItemNameOf(*items_[i]);
        if (itemName && marvane::EqualAsciiNoCase(*itemName, wanted))
            return static_cast<int32_t>(i + 1);
    }
    return -1;
}

int32_t CVXObjects::IndexOf(const CVXObject* item) const {
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i].get() == item) return static_cast<int32_t>(i + 1);
    return 0;
}

// Rotates only the stretch between the two places, so the other items keep their order. With A B C
// D, moving 4 to 2 gives A D B C, and moving 1 to 3 gives B C A D.
void CVXObjects::ChangeItemOrder(int32_t index, int32_t position) {
    int32_t count = GetCount();
    if (index < 1 || index > count) return;
    position = std::clamp(position, 1, count);
    if (position == index) return;
    auto from = items_.begin() + (index - 1);
    auto to = items_.begin() + (position - 1);
    if (position < index)
        std::rotate(to, from, from + 1);
    else
        std::rotate(from, from + 1, to + 1);
    OnItemOrderChanged();
}

// The report and the hook see the item still in the list. It is then taken out before it is
// destroyed at the end of the function, so its destructor finds a collection without it.
void CVXObjects::Remove(int32_t index) {
    if (index < 1 || index > GetCount()) return;
    auto it = items_.begin() + (index - 1);
    NotifyDestroyed(**it);
    OnRemoveItem(**it);
    std::unique_ptr<CVXObject> item = std::move(*it);
    items_.erase(it);
}

void CVXObjects::RemoveAll() {
    // The list is taken first, so the hook and the destructors see an empty collection.
    std::vector<std::unique_ptr<CVXObject>> items = std::move(items_);
    items_.clear();
    // Items go from first to last, so later ones are still alive while an earlier one's hook runs.
    for (auto& item : items) {
        NotifyDestroyed(*item);
        OnRemoveItem(*item);
        item.reset();
    }
}

bool CVXObjects::RefuseItemRemoval(const char* task) const {
    return RefuseTreeDeletion(owner_, task);
}

void CVXObjects::RemoveItem(int32_t index, ObjectDeletionHook beforeDelete) {
    CVXObject* item = ItemAt(index);
    // The index is checked first, so a position out of range reports nothing even while the report
    // runs.
    if (!item || RefuseItemRemoval("Collection::Remove")) return;
    if (beforeDelete) beforeDelete(*item);
    Remove(index);
}

void CVXObjects::RemoveAllItems(ObjectDeletionHook beforeDelete) {
    if (items_.empty() || RefuseItemRemoval("Collection::RemoveAll")) return;
    // The hook runs for all items before the first is deleted, so each call still sees the full
    // collection.
    if (beforeDelete)
        for (auto& item : items_) beforeDelete(*item);
    RemoveAll();
}

// The returned pointer stays valid when the vector grows, because only the owning pointers move.
CVXObject* CVXObjects::AppendItem(std::unique_ptr<CVXObject> item) {
    items_.push_back(std::move(item));
    return items_.back().get();
}

// The caller becomes the owner; neither the report nor OnRemoveItem is told, as the item lives on.
std::unique_ptr<CVXObject> CVXObjects::DetachItem(const CVXObject* item) {
    int32_t index = IndexOf(item);
    if (!index) return nullptr;
    auto it = items_.begin() + (index - 1);
    std::unique_ptr<CVXObject> taken = std::move(*it);
    items_.erase(it);
    return taken;
}

}  // namespace vexil
