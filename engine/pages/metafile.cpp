/*
 * Holds the recorded pages of a report as raw record bytes, together with the page settings,
 * bookmarks and links that go with them. Pages don't own their text layouts, fonts or pictures:
 * they name them by index in resource tables, which a metafile shares with the parent it was made
 * from. A layout stays in the table while pages hold counted uses of it: recording acquires the
 * uses, a page takes them over, and its destruction gives them back. Playback goes the other way,
 * from index to layout, font or picture bytes, with pictures decoded on demand. Adopting, merging
 * and moving pages must therefore keep the use counts, the page setting indexes and the owner
 * pointers in step.
 */
#include "engine/pages/metafile.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string_view>

#include "core/exceptions.h"
#include "engine/model/report/interimservices.h"
#include "engine/model/controls/picture.h"
#include "engine/model/report/report.h"
#include "engine/model/controls/textlayout.h"

namespace vexil {

using marvane::CvxException;

// ---- Picture cache ----------------------------------------------------------------------------

MetafilePictureCache::MetafilePictureCache(MetafileResources& resources)
    : resources_(resources) {}

MetafilePictureCache::~MetafilePictureCache() = default;

// The picture returned belongs to the cache and lives only until it is evicted, which a later call
// for another picture may do. An unknown index, negative ones included, gives null before the
// entry list is touched. A picture with no bytes gets an entry but is never decoded, so it gives
// null too.
CvxPicture* MetafilePictureCache::GetPicture(int32_t index) {
    const auto [bytes, size] = resources_.PictureBytes(index);
    if (!bytes) return nullptr;
    // Pictures added after the first playback (pages played while the run goes on) get their
    // entries here.
    if (static_cast<int32_t>(entries_.size()) <= index)
        entries_.resize(static_cast<size_t>(index) + 1);
    Entry& entry = entries_[static_cast<size_t>(index)];
    if (!entry.picture && size > 0) {
        // The size is kept in the entry so that eviction later subtracts exactly what was added
        // here. At most one picture is evicted for each one decoded, so the byte total can stay
        // over the limit until Trim is called.
        entry.size = size;
        if ((decodedCount_ > kSoftCount && decodedBytes_ + entry.size > kByteLimit) ||
            decodedCount_ > kHardCount)
            EvictOldest();
        auto picture = std::make_unique<CvxPicture>();
        picture->ConstructFromBytes(bytes, entry.size);
        // The index is queued only once decoding has succeeded, and the counters change last. If
        // decoding throws, the queue and the counters still agree and the next call tries again.
        queue_.push_back(index);
        entry.picture = std::move(picture);
        ++decodedCount_;
        decodedBytes_ += entry.size;
    }
    return entry.picture.get();
}

// Eviction goes by the order of decoding, not of last use: a hit in GetPicture doesn't move the
// picture back in the queue. The entry itself stays, so the picture can be decoded again under the
// same index.
void MetafilePictureCache::EvictOldest() {
    if (queue_.empty()) return;
    Entry& oldest = entries_[static_cast<size_t>(queue_.front())];
    queue_.pop_front();
    oldest.picture.reset();
    --decodedCount_;
    decodedBytes_ -= oldest.size;
}

void MetafilePictureCache::Trim() {
    while (!queue_.empty() &&
           ((decodedCount_ > kSoftCount && decodedBytes_ > kByteLimit) ||
            decodedCount_ > kHardCount))
        EvictOldest();
}

bool MetafilePictureCache::IsDecoded(int32_t index) const {
    return index >= 0 && index < static_cast<int32_t>(entries_.size()) &&
           entries_[static_cast<size_t>(index)].picture != nullptr;
}

void MetafilePictureCache::Clear() {
    entries_.clear();
    queue_.clear();
    decodedCount_ = 0;
    decodedBytes_ = 0;
}

// ---- Resources --------------------------------------------------------------------------------

MetafileResources::MetafileResources() : pictureCache(*this) {}

MetafileResources::~MetafileResources() {
    // Layouts still kept (their pages outlive nothing here, but a layout may outlive the tables)
    // forget their entries.
    layouts.ForEachLayout([this](CvxTextLayoutBase* layout) {
        if (layout && layout->keptSlot().table == this) layout->keptSlot() = {};
    });
}

MetafileResources::KeptLayoutTable::~KeptLayoutTable() {
    for (std::atomic<KeptLayout*>& block : blocks_) delete[] block.load(std::memory_order_relaxed);
    for (auto& block : pointerBlocks_) delete[] block.load(std::memory_order_relaxed);
}

// References to entries stay valid while the table grows, because growth adds blocks and never
// moves the existing ones.
MetafileResources::KeptLayout& MetafileResources::KeptLayoutTable::at(size_t index) {
    if (index >= size()) throw std::out_of_range("kept layout index");
    return *Slot(index);
}

void MetafileResources::KeptLayoutTable::push_back(CvxTextLayoutBase* layout) {
    const size_t index = size_.load(std::memory_order_relaxed);
    if (index >= size_t{INT32_MAX}) throw std::bad_alloc();
    size_t offset;
    const int block = BlockOf(index, offset);
    // Offset 0 means the index is the first of a block that has not been allocated yet. Each block
    // has twice the room of the one before: 64 entries in block 0, 128 in block 1, 256 in block 2.
    // Counts and layout pointers live in separate arrays, and the counts are held by a unique_ptr
    // until the second allocation has succeeded.
    if (offset == 0) {
        const size_t count = size_t{64} << block;
        std::unique_ptr<KeptLayout[]> counts(new KeptLayout[count]);
        auto* pointers = new std::atomic<CvxTextLayoutBase*>[count];
        for (size_t i = 0; i < count; ++i) pointers[i].store(nullptr, std::memory_order_relaxed);
        blocks_[block].store(counts.release(), std::memory_order_relaxed);
        pointerBlocks_[block].store(pointers, std::memory_order_release);
    }
    Set(index, layout);
    // The size is raised last, with release order, so that a thread loading it with acquire order
    // finds the block and the layout pointer of each index below it already in place.
    size_.store(index + 1, std::memory_order_release);
}

void MetafileResources::KeptLayoutTable::PrefetchLayout(const CvxTextLayoutBase& layout) {
    const auto* bytes = reinterpret_cast<const char*>(&layout);
    // The object's class and the members drawing reads; the line after the first holds the
    // recording thread's counts, which drawing never reads.
    __builtin_prefetch(bytes);
    // These are bytes 128 to 319 of the object.
    for (int line = 2; line < 5; ++line) __builtin_prefetch(bytes + 64 * line);
}

// Gives null both for an index outside the table and for an entry whose last use was released.
CvxTextLayoutBase* MetafileResources::KeptLayoutTable::LayoutAt(int32_t index) const {
    if (index < 0 || static_cast<size_t>(index) >= size()) return nullptr;
    return Layout(static_cast<size_t>(index));
}

// Identical bytes share one index. The hash only narrows the search; size and content are compared
// as well, since different pictures can have the same hash. The lock covers search and append
// together, so two threads adding the same picture can't both append it.
int32_t MetafileResources::AddPictureBytes(const uint8_t* bytes, int32_t size) {
    std::lock_guard<std::mutex> guard(lock);
    const size_t hash = std::hash<std::string_view>()(
        std::string_view(reinterpret_cast<const char*>(bytes), static_cast<size_t>(size)));
    auto range = pictureHashes.equal_range(hash);
    for (auto it = range.first; it != range.second; ++it) {
        const std::vector<uint8_t>& stored = pictures[static_cast<size_t>(it->second)];
        if (stored.size() == static_cast<size_t>(size) &&
            std::memcmp(stored.data(), bytes, static_cast<size_t>(size)) == 0)
            return it->second;
    }
    const auto index = static_cast<int32_t>(pictures.size());
    pictures.emplace_back(bytes, bytes + size);
    try {
        pictureHashes.emplace(hash, index);
    } catch (...) {
        // Without its hash entry the picture could never be found again as a duplicate, so the
        // append is undone and the two containers stay in step.
        pictures.pop_back();
        throw;
    }
    return index;
}

// A null font becomes -1, which FontAt turns back into null. The map is searched before the lock
// is taken, so calls must not overlap each other; the lock guards the font list against readers
// such as FontAt and FontCount.
int32_t MetafileResources::FontIndex(marvane::CmvFont* font) {
    if (!font) return -1;
    auto it = fontIndexes.find(font);
    if (it != fontIndexes.end()) return it->second;
    std::lock_guard<std::mutex> guard(lock);
    const auto index = static_cast<int32_t>(fonts.size());
    fonts.push_back(font);
    try {
        fontIndexes.emplace(font, index);
    } catch (...) {
        fonts.pop_back();
        throw;
    }
    return index;
}

marvane::CmvFont* MetafileResources::FontAt(int32_t index) const {
    std::lock_guard<std::mutex> guard(lock);
    if (index < 0 || index >= static_cast<int32_t>(fonts.size())) return nullptr;
    return fonts[static_cast<size_t>(index)];
}

// A layout carries one slot, which names a single table and the index there. If it is also kept by
// a second table, that table finds it through its own layoutIndexes map instead. The map stays
// empty while no layout is shared that way, and the lookup is then skipped.
int32_t MetafileResources::FindLayout(const CvxTextLayoutBase& layout) const {
    const CvxTextLayoutBase::KeptSlot& slot = layout.keptSlot();
    if (slot.table == this) return slot.index;
    if (layoutIndexes.empty()) return -1;
    auto it = layoutIndexes.find(&layout);
    return it == layoutIndexes.end() ? -1 : it->second;
}

// Each call adds one use, which must be matched by one release, whether the layout was already in
// the table or not.
int32_t MetafileResources::AcquireLayout(CvxTextLayoutBase& layout) {
    const int32_t found = FindLayout(layout);
    if (found >= 0) {
        AddLayoutUse(found);
        return found;
    }
    return AcquireNewLayout(layout);
}

int32_t MetafileResources::AcquireNewLayout(CvxTextLayoutBase& layout) {
    int32_t index;
    KeptLayout* kept;
    if (!freeLayouts.empty()) {
        index = freeLayouts.back();
        freeLayouts.pop_back();
        kept = &layouts.Set(static_cast<size_t>(index), &layout);
    } else {
        // The free list gets room for every entry of the table before the table grows, so that
        // releasing a layout, which page destructors do, never has to allocate. The first layout
        // reserves 64 places; the 65th finds 64 < 65 and reserves 2 * 65 = 130.
        if (freeLayouts.capacity() < layouts.size() + 1)
            freeLayouts.reserve(std::max<size_t>(64, 2 * (layouts.size() + 1)));
        index = static_cast<int32_t>(layouts.size());
        layouts.push_back(&layout);
        kept = &layouts[static_cast<size_t>(index)];
    }
    CvxTextLayoutBase::KeptSlot& slot = layout.keptSlot();
    if (!slot.table) {
        slot = CvxTextLayoutBase::KeptSlot{this, index};
    } else {
        try {
            layoutIndexes.emplace(&layout, index);
        } catch (...) {
            // The layout has no use or holder counted yet, so emptying the entry and putting its
            // index on the free list undoes the whole step.
            layouts.Set(static_cast<size_t>(index), nullptr);
            freeLayouts.push_back(index);
            throw;
        }
    }
    // The first use of the fresh entry (AddLayoutUse without looking the entry up again).
    layout.AddHolder();
    kept->uses = 1;
    return index;
}

// One use of an entry is also one holder of the layout, so both counts go up together here and
// down together in DropEntryUse. The checks come first: a bad index or an emptied entry throws
// with neither count changed.
void MetafileResources::AddLayoutUse(int32_t index) {
    KeptLayout& kept = layouts.at(static_cast<size_t>(index));
    CvxTextLayoutBase* layout = layouts.Layout(static_cast<size_t>(index));
    if (!layout) throw CvxException("The text layout of a recorded page is gone.");
    layout->AddHolder();
    ++kept.uses;
}

void MetafileResources::ReleaseLayout(int32_t index) {
    if (index < 0 || index >= static_cast<int32_t>(layouts.size())) return;
    ReleaseEntry(index, layouts.RefAt(static_cast<size_t>(index)));
}

// True means the last holder is gone and the caller must dispose of the layout. The layout may
// have holders besides this table, so an entry can empty while the layout lives on. Nothing may
// touch the layout after DropHolder, as another holder could then dispose of it.
inline bool MetafileResources::DropEntryUse(int32_t index, KeptLayoutTable::EntryRef entry,
                                            CvxTextLayoutBase& layout) {
    if (--entry.kept->uses <= 0) {
        // The entry empties before the layout is disposed of (and a new layout may then be made
        // at the same address).
        CvxTextLayoutBase::KeptSlot& slot = layout.keptSlot();
        if (slot.table == this)
            slot = CvxTextLayoutBase::KeptSlot{};
        else
            layoutIndexes.erase(&layout);
        entry.layout->store(nullptr, std::memory_order_relaxed);
        *entry.kept = KeptLayout{};
        // This can't allocate, because AcquireNewLayout reserved the room beforehand. The index
        // goes to the next new layout, so an index means nothing once its last use is released.
        freeLayouts.push_back(index);
    }
    return layout.DropHolder();
}

inline void MetafileResources::ReleaseEntry(int32_t index, KeptLayoutTable::EntryRef entry) {
    CvxTextLayoutBase* layout = entry.layout->load(std::memory_order_relaxed);
    if (layout && DropEntryUse(index, entry, *layout)) CvxTextLayoutBase::DisposeAll(&layout, 1);
}

// Has the same effect as calling ReleaseLayout for each index in turn, with the disposals gathered
// into batches. An index listed twice gives back two uses.
void MetafileResources::ReleaseLayouts(const std::vector<int32_t>& indices) {
    // A page given back holds uses of layouts last touched a few pages ago, whose counts have
    // left this processor's caches since: they are fetched ahead, the entries further ahead
    // than the layouts they name. Each entry's slots are found once, when it is fetched, and
    // kept in a small ring until it is released.
    constexpr size_t kEntriesAhead = 16;
    constexpr size_t kLayoutsAhead = 8;
    const size_t n = indices.size();
    // Read through a pointer of its own: the stores below could be to the vector for all the
    // compiler knows.
    const int32_t* const uses = indices.data();
    // Releasing never shrinks the table (only this thread appends to it).
    const size_t size = layouts.size();
    const auto inside = [size](int32_t index) {
        return index >= 0 && static_cast<size_t>(index) < size;
    };
    // At the start of step i the ring holds the entries of uses i to i + 15, each at its position
    // modulo 16.
    KeptLayoutTable::EntryRef ahead[kEntriesAhead];
    const auto fetch = [&](size_t i) {
        const int32_t index = uses[i];
        KeptLayoutTable::EntryRef& entry = ahead[i % kEntriesAhead];
        if (inside(index)) {
            entry = layouts.RefAt(static_cast<size_t>(index));
            __builtin_prefetch(entry.layout);
        } else {
            // An index outside the table leaves a null pair, which the release loop skips as
            // ReleaseLayout does.
            entry = {nullptr, nullptr};
        }
    };
    // The layouts whose last holder went are disposed of a batch at a time.
    constexpr size_t kDisposeBatch = 64;
    CvxTextLayoutBase* gone[kDisposeBatch];
    size_t goneCount = 0;
    for (size_t i = 0; i < std::min(n, kEntriesAhead); ++i) fetch(i);
    for (size_t i = 0; i < n; ++i) {
        if (i + kLayoutsAhead < n)
            if (const KeptLayoutTable::EntryRef& next = ahead[(i + kLayoutsAhead) % kEntriesAhead];
                next.layout)
                if (const CvxTextLayoutBase* layout = next.layout->load(std::memory_order_relaxed))
                    layout->PrefetchHolderCount();
        // The entry is copied out before the next fetch, which writes to the same place in the
        // ring. At i = 3, for example, place 3 is read and then refilled with use 19, while the
        // layout of use 11 has just been prefetched.
        const KeptLayoutTable::EntryRef entry = ahead[i % kEntriesAhead];
        if (i + kEntriesAhead < n) fetch(i + kEntriesAhead);
        CvxTextLayoutBase* layout =
            entry.layout ? entry.layout->load(std::memory_order_relaxed) : nullptr;
        if (layout && DropEntryUse(uses[i], entry, *layout)) {
            // The layout's table entry is already empty, so nothing later in the loop can reach
            // the layout through the table while it waits in the batch.
            gone[goneCount++] = layout;
            if (goneCount == kDisposeBatch) {
                CvxTextLayoutBase::DisposeAll(gone, goneCount);
                goneCount = 0;
            }
        }
    }
    CvxTextLayoutBase::DisposeAll(gone, goneCount);
}

CvxTextLayoutBase* MetafileResources::LayoutAt(int32_t index) const {
    return layouts.LayoutAt(index);
}

// The result has the same length and order as the indices, with null where an index has no layout.
void MetafileResources::LayoutsAt(const std::vector<int32_t>& indices,
                                  std::vector<CvxTextLayoutBase*>& out) const {
    out.resize(indices.size());
    for (size_t i = 0; i < indices.size(); ++i) out[i] = layouts.LayoutAt(indices[i]);
}

int32_t MetafileResources::FontCount() const {
    std::lock_guard<std::mutex> guard(lock);
    return static_cast<int32_t>(fonts.size());
}

int32_t MetafileResources::PictureCount() const {
    std::lock_guard<std::mutex> guard(lock);
    return static_cast<int32_t>(pictures.size());
}

// The pointer outlasts the lock: when the picture list grows, its inner vectors are moved and keep
// their buffers. Null means there is no such picture, while a picture of zero bytes gives a
// non-null pointer with size 0, a difference GetPicture relies on.
std::pair<const uint8_t*, int32_t> MetafileResources::PictureBytes(int32_t index) const {
    std::lock_guard<std::mutex> guard(lock);
    if (index < 0 || index >= static_cast<int32_t>(pictures.size())) return {nullptr, 0};
    const std::vector<uint8_t>& bytes = pictures[static_cast<size_t>(index)];
    static const uint8_t kNone = 0;
    return {bytes.empty() ? &kNone : bytes.data(), static_cast<int32_t>(bytes.size())};
}

// ---- Pages ------------------------------------------------------------------------------------

MetafilePage::MetafilePage(int32_t pageInfoIndex, std::vector<uint8_t> records,
                           std::vector<int32_t> layoutUses, CVXReport* report,
                           PageMetafile* owner)
    : pageInfoIndex_(pageInfoIndex),
      records_(std::move(records)),
      layoutUses_(std::move(layoutUses)),
      resources_(owner->GetResources()),
      report_(report),
      owner_(owner) {
    // The page takes over uses its creator has already counted. The destructor doesn't run when a
    // constructor throws, so the uses are given back by hand first.
    if (records_.size() > static_cast<size_t>(INT32_MAX)) {
        for (int32_t index : layoutUses_) resources_->ReleaseLayout(index);
        throw CvxException("The recorded page is too large.");
    }
}

MetafilePage::~MetafilePage() { resources_->ReleaseLayouts(layoutUses_); }

const MetafilePageInfo& MetafilePage::GetPageInfo() const {
    return owner_->PageInfoAt(pageInfoIndex_);
}

// ---- Metafile ---------------------------------------------------------------------------------

PageMetafile::PageMetafile(PageMetafile* parent, CvxPageEngine* engine, bool abortOnError,
                           bool mirrorMargins)
    : abortOnError_(abortOnError),
      mirrorMargins_(mirrorMargins),
      resources_(parent ? parent->resources_ : std::make_shared<MetafileResources>()),
      pageInfos_(1),
      parent_(parent),
      engine_(engine) {}

PageMetafile::~PageMetafile() {
    // Pages first: they give their layout uses back to the tables.
    pages_.clear();
}

MetafilePage* PageMetafile::PageAt(int32_t index) const {
    if (index < 0 || index >= GetPageCount()) return nullptr;
    return pages_[static_cast<size_t>(index)].get();
}

void PageMetafile::AppendPage(std::unique_ptr<MetafilePage> page) {
    if (page) pages_.push_back(std::move(page));
}

// The page keeps this metafile as its owner and its page setting index still refers to this
// metafile's list. GetPageInfo on the page therefore needs this metafile to be alive.
std::unique_ptr<MetafilePage> PageMetafile::TakePage(int32_t index) {
    if (index < 0 || index >= GetPageCount()) return nullptr;
    std::unique_ptr<MetafilePage> page = std::move(pages_[static_cast<size_t>(index)]);
    pages_.erase(pages_.begin() + index);
    return page;
}

// A single page without records counts as empty too.
bool PageMetafile::IsEmpty() const {
    return pages_.empty() || (pages_.size() == 1 && pages_[0]->GetRecordsSize() == 0);
}

void PageMetafile::AdoptPages(PageMetafile& sub, CVXReport* report) {
    if (&sub == this) return;
    if (sub.resources_ != resources_)
        throw CvxException("The pages of a metafile with other resource tables cannot be adopted.");
    // The settings of the other metafile are appended behind the ones here, so each adopted page's
    // index rises by the present count. With 3 settings here, a page that used setting 1 there
    // uses setting 4 afterwards.
    const auto raise = static_cast<int32_t>(pageInfos_.size());
    // Room in both lists is reserved before the first page moves, so that the loop isn't broken
    // off with the pages split between two metafiles.
    marvane::ReserveRoom(pages_, sub.pages_.size());
    marvane::ReserveRoom(pageInfos_, sub.pageInfos_.size());
    for (std::unique_ptr<MetafilePage>& page : sub.pages_) {
        page->pageInfoIndex_ += raise;
        page->owner_ = this;
        page->report_ = report;
        pages_.push_back(std::move(page));
    }
    // Only moved-from null pointers are left in the list by now. Bookmarks and links are not
    // carried over here; MergeBookmarks does that for bookmarks.
    sub.pages_.clear();
    pageInfos_.insert(pageInfos_.end(), sub.pageInfos_.begin(), sub.pageInfos_.end());
    AdoptKeptObjects(sub);
}

void PageMetafile::AdoptKeptObjects(PageMetafile& sub) {
    if (sub.resources_ != resources_)
        throw CvxException("The kept objects of a metafile with other resource tables cannot be "
                           "adopted.");
}

// Joins the pages from `first` to the end into one, with their records in page order. The result
// takes the current page setting, not those of its parts, and the report of the last part that has
// one. A negative `first` means all pages; one past the end changes nothing.
void PageMetafile::MergeAllPages(int32_t first) {
    first = std::max(first, 0);
    if (static_cast<size_t>(first) >= pages_.size()) return;
    const auto from = pages_.begin() + first;
    int64_t total = 0;
    for (auto it = from; it != pages_.end(); ++it) total += (*it)->GetRecordsSize();
    // The check also keeps the page constructor from raising its own size error, after which the
    // uses would be given back twice, there and in the catch block below.
    if (total > INT32_MAX) throw CvxException("The merged page is too large.");
    std::vector<uint8_t> bytes;
    bytes.reserve(static_cast<size_t>(total));
    std::vector<int32_t> uses;
    CVXReport* report = nullptr;
    for (auto it = from; it != pages_.end(); ++it) {
        const auto& page = *it;
        bytes.insert(bytes.end(), page->GetRecords(), page->GetRecords() + page->GetRecordsSize());
        // The merged page needs one use of each layout however many parts drew it, so repeated
        // indexes are dropped.
        for (int32_t index : page->layoutUses_)
            if (std::find(uses.begin(), uses.end(), index) == uses.end()) uses.push_back(index);
        if (page->report_) report = page->report_;
    }
    // The merged page takes its own use of each layout before the old pages give theirs back.
    size_t taken = 0;
    try {
        for (; taken < uses.size(); ++taken) resources_->AddLayoutUse(uses[taken]);
        auto merged =
            std::make_unique<MetafilePage>(currentPageInfo_, std::move(bytes), uses, report, this);
        // At least one page is erased, so the list has room for the merged page and adding it
        // can't fail after the old pages are gone.
        pages_.erase(from, pages_.end());
        pages_.push_back(std::move(merged));
    } catch (...) {
        for (size_t i = 0; i < taken; ++i) resources_->ReleaseLayout(uses[i]);
        throw;
    }
}

// The pages replace those of `other`, while page settings, bookmarks and links stay where they
// are. A moved page then looks up its setting index in the list of `other`.
void PageMetafile::MoveContentTo(PageMetafile& other) {
    if (&other == this) return;
    other.pages_.clear();
    if (other.resources_ != resources_) {
        // The layout indexes in the pages are valid only in the tables they were recorded with, so
        // those tables go along and this metafile starts again with empty ones.
        other.resources_ = resources_;
        resources_ = std::make_shared<MetafileResources>();
    }
    for (auto& page : pages_) {
        page->owner_ = &other;
        other.pages_.push_back(std::move(page));
    }
    pages_.clear();
}

MetafilePageInfo& PageMetafile::PageInfoAt(int32_t index) {
    if (index < 0 || index >= GetPageInfoCount())
        throw CvxException("The page refers to a page setting that does not exist.");
    return pageInfos_[static_cast<size_t>(index)];
}

const MetafilePageInfo& PageMetafile::PageInfoAt(int32_t index) const {
    return const_cast<PageMetafile*>(this)->PageInfoAt(index);
}

// Equal settings share an index. The search starts at 1, so the entry the constructor made at 0 is
// never given out, even if it is equal. With settings A and B at 1 and 2, storing B gives 2 and
// storing C gives 3.
int32_t PageMetafile::StorePageInfo(const MetafilePageInfo& info) {
    for (size_t i = 1; i < pageInfos_.size(); ++i)
        if (pageInfos_[i] == info) return static_cast<int32_t>(i);
    return AppendPageInfo(info);
}

int32_t PageMetafile::AppendPageInfo(const MetafilePageInfo& info) {
    pageInfos_.push_back(info);
    return static_cast<int32_t>(pageInfos_.size() - 1);
}

void PageMetafile::RemoveFirstPageInfo() {
    if (pageInfos_.empty()) return;
    pageInfos_.erase(pageInfos_.begin());
    // Each index drops by one to follow its setting, so 3 becomes 2. Index 0 stays 0 and now means
    // the setting that was second.
    for (auto& page : pages_)
        page->SetPageInfoIndex(std::max(page->GetPageInfoIndex() - 1, 0));
    currentPageInfo_ = std::max(currentPageInfo_ - 1, 0);
}

int32_t PageMetafile::AddPicture(const CvxPicture& picture) {
    int32_t size = 0;
    const uint8_t* bytes = picture.GetBytes(size);
    if (!bytes || size <= 0) return -1;
    return resources_->AddPictureBytes(bytes, size);
}

// ---- Bookmarks and links ----------------------------------------------------------------------

void GrowMetafileBuffer(marvane::CmvMemory& buffer, int32_t used, int32_t needed) {
    const int64_t want = static_cast<int64_t>(used) + needed;
    if (want <= buffer.size) return;
    // Doubling keeps repeated appends cheap. An empty buffer that needs 28 bytes gets 1024, and
    // one that needs 2000 gets 4000. If the larger capacity passes the int32 range, the exact need
    // is tried before giving up.
    int64_t capacity = buffer.size > 0 ? int64_t{buffer.size} * 2 : 1024;
    if (capacity < want) capacity = want * 2;
    if (capacity > INT32_MAX) capacity = want;
    if (capacity > INT32_MAX) throw std::bad_alloc();
    buffer.SetSize(static_cast<int32_t>(capacity));
}

void PageMetafile::AppendBookmarkEntry(int16_t level, int32_t page, int32_t position,
                                       int32_t object, const char16_t* text, int32_t length) {
    if (length <= 0 || !text) return;
    if (length > (INT32_MAX - 20) / 2) throw CvxException("The bookmark text is too long.");
    // An entry is a 20-byte header followed by the UTF-16 text, so 5 characters take 30 bytes. The
    // size comes first and leads to the next entry. Entries need not start at a multiple of 4,
    // which is why fields are copied with memcpy rather than accessed in place.
    const int32_t size = 20 + 2 * length;
    GrowMetafileBuffer(bookmarks_, bookmarkLength_, size);
    uint8_t* p = bookmarks_.data() + bookmarkLength_;
    std::memcpy(p, &size, 4);
    std::memcpy(p + 4, &page, 4);
    std::memcpy(p + 8, &position, 4);
    std::memcpy(p + 12, &object, 4);
    std::memcpy(p + 16, &level, 2);
    std::memset(p + 18, 0, 2);
    std::memcpy(p + 20, text, static_cast<size_t>(length) * 2);
    bookmarkLength_ += size;
}

void PageMetafile::AddBookmark(int16_t level, int32_t page, int32_t position, int32_t object,
                               const char16_t* text, int32_t length) {
    // The first bookmark of a metafile without a parent is preceded by a root entry at level 0 on
    // page 1, bearing the report's title. An empty title adds no entry.
    if (bookmarkLength_ == 0 && !parent_ && engine_ && engine_->GetOwner()) {
        const std::u16string& title = engine_->GetOwner()->Title;
        AppendBookmarkEntry(0, 1, 0, 0, title.data(), static_cast<int32_t>(title.size()));
    }
    AppendBookmarkEntry(level, page, position, object, text, length);
}

void PageMetafile::MergeBookmarks(const PageMetafile& sub, int16_t levelOffset) {
    // Going through AddBookmark puts the root entry in front when this metafile has no bookmarks
    // yet. Page numbers are taken over unchanged; only the level moves, so level 1 with an offset
    // of 2 becomes 3.
    for (const MetafileBookmarkEntry& e : sub.GetBookmarks())
        AddBookmark(static_cast<int16_t>(e.level + levelOffset), e.page, e.position, e.object,
                    e.text.data(), static_cast<int32_t>(e.text.size()));
}

std::vector<MetafileBookmarkEntry> PageMetafile::GetBookmarks(int32_t length) const {
    std::vector<MetafileBookmarkEntry> out;
    // The limit is a length in bytes, not a number of entries. An entry that crosses it is left
    // out, and reading also stops at a size that can't be right, so the loop always advances and
    // stays within the buffer.
    const int32_t end = length < 0 ? bookmarkLength_ : std::min(length, bookmarkLength_);
    int32_t at = 0;
    while (end - at >= 20) {
        const uint8_t* p = bookmarks_.data() + at;
        int32_t size;
        std::memcpy(&size, p, 4);
        if (size < 20 || size > end - at) break;
        MetafileBookmarkEntry e;
        std::memcpy(&e.page, p + 4, 4);
        std::memcpy(&e.position, p + 8, 4);
        std::memcpy(&e.object, p + 12, 4);
        std::memcpy(&e.level, p + 16, 2);
        e.text.resize(static_cast<size_t>((size - 20) / 2));
        std::memcpy(e.text.data(), p + 20, e.text.size() * 2);
        out.push_back(std::move(e));
        at += size;
    }
    return out;
}

void PageMetafile::AddLink(int32_t targetPage, int32_t targetPosition, int32_t page,
                           const RECT& r) {
    GrowMetafileBuffer(links_, linkLength_, 28);
    // A link is seven int32 values in 28 bytes: the source page at byte 0, its rectangle at 4 to
    // 19, the target page at 20 and the target position at 24. RenumberForPagesMovedToFront
    // changes the page fields at these offsets.
    const int32_t fields[7] = {page, r.left, r.top, r.right, r.bottom, targetPage, targetPosition};
    std::memcpy(links_.data() + linkLength_, fields, 28);
    linkLength_ += 28;
}

MetafileLink PageMetafile::GetLink(int32_t index) const {
    MetafileLink link;
    if (index < 0 || index >= GetLinkCount()) return link;
    int32_t f[7];
    std::memcpy(f, links_.data() + static_cast<ptrdiff_t>(index) * 28, 28);
    link.page = f[0];
    link.rect = RECT{f[1], f[2], f[3], f[4]};
    link.targetPage = f[5];
    link.targetPosition = f[6];
    return link;
}

void PageMetafile::MovePagesToFront(int32_t sheets, int32_t count, int32_t first,
                                    int32_t pageBase, int32_t bookmarkStart, int32_t linkStart) {
    const int32_t total = GetPageCount();
    first = std::clamp(first, 0, total);
    sheets = std::clamp(sheets, 0, total - first);
    if (sheets == 0 || count <= 0) return;
    // The last `sheets` pages move to position `first` and both groups keep their inner order.
    // With pages A B C D E, first 1 and sheets 2, the result is A D E B C.
    std::rotate(pages_.begin() + first, pages_.end() - sheets, pages_.end());
    RenumberForPagesMovedToFront(count, pageBase, bookmarkStart, linkStart);
}

void PageMetafile::RenumberForPagesMovedToFront(int32_t count, int32_t pageBase,
                                                int32_t bookmarkStart, int32_t linkStart) {
    // `count` is how far page numbers shift and is passed separately from the number of page
    // objects moved. `bookmarkStart` is a byte length in the bookmark buffer, whereas `linkStart`
    // is a link index.
    if (count <= 0) return;
    const auto shifted = [&](int64_t page) {
        return static_cast<int32_t>(std::clamp<int64_t>(page, INT32_MIN, INT32_MAX));
    };
    // Bookmarks: the root entry stays first, the moved pages' entries follow it.
    std::vector<MetafileBookmarkEntry> body = GetBookmarks(bookmarkStart);
    std::vector<MetafileBookmarkEntry> all = GetBookmarks();
    std::vector<MetafileBookmarkEntry> moved(all.begin() + static_cast<ptrdiff_t>(body.size()),
                                             all.end());
    std::vector<MetafileBookmarkEntry> order;
    size_t from = 0;
    size_t movedFrom = 0;
    // The root entry keeps its page number. It is the first of the earlier entries, or the first
    // of the moved ones if there were none before them.
    if (!body.empty() && body[0].level == 0 && !parent_)
        order.push_back(body[from++]);
    else if (body.empty() && !moved.empty() && moved[0].level == 0 && !parent_)
        order.push_back(moved[movedFrom++]);
    for (size_t i = movedFrom; i < moved.size(); ++i) {
        MetafileBookmarkEntry& e = moved[i];
        // Moved entries are brought back to the front and the earlier ones make room. With
        // pageBase 10 and count 2, a moved entry on page 11 goes to page 1 and an earlier one on
        // page 3 goes to page 5.
        e.page = shifted(int64_t{e.page} - pageBase);
        order.push_back(std::move(e));
    }
    for (; from < body.size(); ++from) {
        body[from].page = shifted(int64_t{body[from].page} + count);
        order.push_back(std::move(body[from]));
    }
    // The entries have all been copied out, so the buffer can be rewritten from its start. Their
    // total size is unchanged.
    bookmarkLength_ = 0;
    for (const MetafileBookmarkEntry& e : order)
        AppendBookmarkEntry(e.level, e.page, e.position, e.object, e.text.data(),
                            static_cast<int32_t>(e.text.size()));
    for (int32_t i = 0; i < GetLinkCount(); ++i) {
        uint8_t* f = links_.data() + static_cast<ptrdiff_t>(i) * 28;
        int32_t page, target;
        std::memcpy(&page, f, 4);
        std::memcpy(&target, f + 20, 4);
        // Only links recorded before `linkStart` have their source page shifted, but the target
        // shifts for all of them. With count 2, an earlier link from page 3 to page 7 becomes 5 to
        // 9, and a later one from page 1 to page 7 becomes 1 to 9.
        if (i < linkStart) page = shifted(int64_t{page} + count);
        target = shifted(int64_t{target} + count);
        std::memcpy(f, &page, 4);
        std::memcpy(f + 20, &target, 4);
    }
}

void PageMetafile::TrimBuffers() {
    // Only a metafile without a parent gives back its spare room. Adding a bookmark or link
    // afterwards still works, as the buffer grows again.
    if (parent_) return;
    bookmarks_.SetSize(bookmarkLength_);
    links_.SetSize(linkLength_);
}

}  // namespace vexil
