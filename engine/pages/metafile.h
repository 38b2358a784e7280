// The page metafile: every generated page as one exact-size buffer of drawing records
// (MetafilePage, record format in metarecord.h), and all pages of one run with what their records
// refer to (PageMetafile): page settings, bookmarks, links and the resource tables.
//
// The resource tables (encoded pictures, fonts in order of first use, kept text layouts, and the
// decoding cache of the pictures) are one object shared by a top metafile and the metafiles of
// its sub-reports, so pages keep their meaning when they are adopted, moved or inserted. A page
// holds one use of each kept layout its records draw and gives it back when it is destroyed, so
// a page dropped early frees what only it used. Fonts are borrowed from the report's font pool,
// which must outlive the metafile.
//
// Failure rules: allocation failures end an operation by exception with nothing appended.
// Adopting pages of a metafile with other resource tables throws CvxException (their indexes
// would lose their meaning). Playback, hit tests and text collection live in metaplayer.cpp.
// A metafile is used by one thread at a time, with one exception: a page taken out of it may be
// played on another thread while the run goes on. That playback only reads the resource tables
// through their thread-safe readers and decodes pictures into a cache of its own, and the page
// goes back to the generating thread to be destroyed.
#pragma once

#include <atomic>
#include <bit>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/memory.h"
#include "engine/pages/metarecord.h"

namespace marvane {
class CmvFont;
}

namespace vexil {

class CVXReport;
class CvxPageEngine;
class CvxPicture;
class CvxTextLayoutBase;
class CvxGraphicsBase;
class PageMetafile;

// One page setting. Lengths in 1/256 pixel; paper height 0x3FFFFFFF marks an unbounded page.
struct MetafilePageInfo {
    int32_t paperWidth = 0;
    int32_t paperHeight = 0;
    int32_t leftMargin = 0;
    int32_t rightMargin = 0;
    int32_t topMargin = 0;
    int32_t bottomMargin = 0;
    int32_t paperSize = 0;  // DMPAPER value, 256 user-defined
    double paperWidthInUnit = 0;
    double paperLengthInUnit = 0;
    int32_t orientation = 0;  // 1 portrait, 2 landscape
    int32_t paperSource = 0;  // DMBIN value
    bool operator==(const MetafilePageInfo&) const = default;
};

// A bookmark entry as read back from the bookmark buffer.
struct MetafileBookmarkEntry {
    int32_t page = 0;      // from 1
    int32_t position = 0;  // vertical position on the page
    int32_t object = 0;    // the generating object's reference value
    int16_t level = 0;     // 0 is the root
    std::u16string text;
};

// A link entry (28 bytes in the link buffer).
struct MetafileLink {
    int32_t page = 0;  // from 1
    RECT rect;
    int32_t targetPage = 0;  // from 1
    int32_t targetPosition = 0;
};

// The decoding cache of the pictures: one entry per picture resource, decoded pictures evicted
// oldest first beyond 50 pictures and 20 MB, or beyond 200 pictures.
class MetafilePictureCache {
public:
    static constexpr int32_t kSoftCount = 50;
    static constexpr int64_t kByteLimit = 20971520;
    static constexpr int32_t kHardCount = 200;

    explicit MetafilePictureCache(MetafileResources& resources);
    ~MetafilePictureCache();
    MetafilePictureCache(const MetafilePictureCache&) = delete;
    MetafilePictureCache& operator=(const MetafilePictureCache&) = delete;
    // The picture of the resource index, made from a copy of its bytes on first use (decoding
    // happens when the picture is asked for its image); null for an index outside the table.
    CvxPicture* GetPicture(int32_t index);
    // Evicts decoded pictures down to the limits.
    void Trim();
    int32_t DecodedCount() const { return decodedCount_; }
    int64_t DecodedBytes() const { return decodedBytes_; }
    // Whether the entry holds a picture now (tests).
    bool IsDecoded(int32_t index) const;
    void Clear();

private:
    struct Entry {
        std::unique_ptr<CvxPicture> picture;
        int32_t size = 0;
    };
    void EvictOldest();

    MetafileResources& resources_;
    std::vector<Entry> entries_;
    std::deque<int32_t> queue_;  // decoded entries, oldest first
    int32_t decodedCount_ = 0;
    int64_t decodedBytes_ = 0;
};

// The resource tables shared by a top metafile and its sub-reports' metafiles. The generating
// thread is the only writer. The readers a playback on another thread uses (FontAt, FontCount,
// PictureCount, PictureBytes) and the writers of those tables take `lock`; the kept layouts
// (LayoutAt, LayoutsAt) are read without it.
struct MetafileResources {
    MetafileResources();
    ~MetafileResources();
    MetafileResources(const MetafileResources&) = delete;
    MetafileResources& operator=(const MetafileResources&) = delete;

    // Encoded pictures; identical bytes are stored once.
    std::vector<std::vector<uint8_t>> pictures;
    std::unordered_multimap<size_t, int32_t> pictureHashes;
    // Fonts in order of first use (borrowed from the report's font pool).
    std::vector<marvane::CmvFont*> fonts;
    std::unordered_map<const marvane::CmvFont*, int32_t> fontIndexes;
    // Kept text layouts: each entry holds one holder count of its layout per use; an entry whose
    // uses dropped to 0 is empty (null) until a later layout takes it (no record refers to it
    // any more: the pages hold uses of the layouts their records draw), so the table is as
    // large as the most layouts kept at once, not one entry per layout of the run.
    // The counts of an entry; its layout is in a table of its own (KeptLayoutTable::Layout).
    struct KeptLayout {
        int32_t uses = 0;
        // The mark of the page being recorded that noted its use here (0: none), so that a
        // recorder knows without a search that its page holds the layout. A page takes its
        // marks off when it ends, so marks need only differ between pages open at once (32
        // bits keep the entry at 8 bytes). The generating thread alone reads and writes it.
        uint32_t pageMark = 0;
    };
    static_assert(sizeof(KeptLayout) <= 8, "one entry per kept layout of the run");
    // The entries, in blocks that never move once made (block b holds 64 << b entries), so
    // that a playback reads them while the generating thread appends more; only that thread
    // appends. The layouts, which a playback reads, lie apart from the counts, which only the
    // generating thread reads and writes at every use: a line of counts then stays with that
    // thread instead of moving between the cores.
    class KeptLayoutTable : public marvane::CmvNonCopyable {
    public:
        KeptLayoutTable() = default;
        ~KeptLayoutTable();
        size_t size() const { return size_.load(std::memory_order_acquire); }
        KeptLayout& operator[](size_t index) { return *Slot(index); }
        const KeptLayout& operator[](size_t index) const { return *Slot(index); }
        // Throws std::out_of_range outside the table.
        KeptLayout& at(size_t index);
        // An entry holding `layout` at the end (throws std::bad_alloc with nothing appended).
        void push_back(CvxTextLayoutBase* layout);
        // The entry's layout (index inside the table); setting it clears the counts, which it
        // returns.
        CvxTextLayoutBase* Layout(size_t index) const {
            return PointerSlot(index)->load(std::memory_order_relaxed);
        }
        KeptLayout& Set(size_t index, CvxTextLayoutBase* layout) {
            const EntryRef entry = RefAt(index);
            entry.layout->store(layout, std::memory_order_relaxed);
            *entry.kept = KeptLayout{};
            return *entry.kept;
        }
        // The counts and the layout slot of an entry (index inside the table), found at once.
        struct EntryRef {
            KeptLayout* kept;
            std::atomic<CvxTextLayoutBase*>* layout;
        };
        EntryRef RefAt(size_t index) const {
            size_t offset;
            const int block = BlockOf(index, offset);
            return {blocks_[block].load(std::memory_order_relaxed) + offset,
                    pointerBlocks_[block].load(std::memory_order_acquire) + offset};
        }
        // Any thread: the layout of an entry, null outside the table.
        CvxTextLayoutBase* LayoutAt(int32_t index) const;
        // Any thread, for the entries of pages it holds: asks the processor to fetch an entry
        // ahead of its use, and then the parts of its layout that drawing reads. Neither
        // changes anything.
        void PrefetchEntry(int32_t index) const {
            if (index >= 0 && static_cast<size_t>(index) < size())
                __builtin_prefetch(PointerSlot(static_cast<size_t>(index)));
        }
        static void PrefetchLayout(const CvxTextLayoutBase& layout);

        template <typename F>
        void ForEachLayout(F f) const {
            const size_t n = size();
            for (size_t i = 0; i < n; ++i) f(Layout(i));
        }

    private:
        static constexpr int kBlocks = 26;  // room for 2^31 entries
        static int BlockOf(size_t index, size_t& offset) {
            const size_t v = index + 64;
            const int block = static_cast<int>(std::bit_width(v)) - 7;
            offset = v - (size_t{64} << block);
            return block;
        }
        KeptLayout* Slot(size_t index) const {
            size_t offset;
            const int block = BlockOf(index, offset);
            return blocks_[block].load(std::memory_order_relaxed) + offset;
        }
        std::atomic<CvxTextLayoutBase*>* PointerSlot(size_t index) const {
            size_t offset;
            const int block = BlockOf(index, offset);
            return pointerBlocks_[block].load(std::memory_order_acquire) + offset;
        }
        std::atomic<KeptLayout*> blocks_[kBlocks] = {};
        std::atomic<std::atomic<CvxTextLayoutBase*>*> pointerBlocks_[kBlocks] = {};
        std::atomic<size_t> size_{0};
    };
    KeptLayoutTable layouts;
    // The live entries of the layouts whose kept slot names other tables (a layout's slot names
    // the first tables that kept it while it is kept there).
    std::unordered_map<const CvxTextLayoutBase*, int32_t> layoutIndexes;
    // The empty entries, the last emptied first; it has room for every entry, so that emptying
    // one never allocates.
    std::vector<int32_t> freeLayouts;
    // The last mark handed to a page being recorded over these tables (generating thread).
    uint32_t lastPageMark = 0;
    MetafilePictureCache pictureCache;
    mutable std::mutex lock;
    // Set by the first playback that met a barcode text its code page cannot hold (any thread):
    // the run logs that once.
    std::atomic<bool> barcodeTextLogged{false};

    // The index of the picture bytes, appended when new.
    int32_t AddPictureBytes(const uint8_t* bytes, int32_t size);
    // The index of the font (appended on first use); -1 for no font.
    int32_t FontIndex(marvane::CmvFont* font);
    marvane::CmvFont* FontAt(int32_t index) const;
    // The index of the layout's live entry; -1 when it has none.
    int32_t FindLayout(const CvxTextLayoutBase& layout) const;
    // Takes one use of the layout (and one holder count) and returns its index.
    int32_t AcquireLayout(CvxTextLayoutBase& layout);
    // AcquireLayout for a layout FindLayout does not find.
    int32_t AcquireNewLayout(CvxTextLayoutBase& layout);
    // Takes one more use of a live entry.
    void AddLayoutUse(int32_t index);
    // Gives one use back; the last use empties the entry and may delete the layout.
    void ReleaseLayout(int32_t index);
    // Gives one use of each back, in their order (as ReleaseLayout for each); the layouts whose
    // last holder went are disposed of in batches after their entries emptied.
    void ReleaseLayouts(const std::vector<int32_t>& indices);
private:
    // Gives one use of the entry (inside the table, its slots found, holding `layout`) back,
    // emptying the entry with the last, and drops the layout's holder count; true when that was
    // the layout's last holder: the caller then disposes of it.
    bool DropEntryUse(int32_t index, KeptLayoutTable::EntryRef entry, CvxTextLayoutBase& layout);
    // ReleaseLayout for an entry inside the table, its slots found.
    void ReleaseEntry(int32_t index, KeptLayoutTable::EntryRef entry);

public:
    CvxTextLayoutBase* LayoutAt(int32_t index) const;
    // The layouts at `indices` in their order (null outside the table), under one lock.
    void LayoutsAt(const std::vector<int32_t>& indices, std::vector<CvxTextLayoutBase*>& out) const;
    int32_t FontCount() const;
    int32_t PictureCount() const;
    // The stored bytes of a picture (they never move once stored); empty outside the table.
    std::pair<const uint8_t*, int32_t> PictureBytes(int32_t index) const;
};

// One recorded page.
class MetafilePage : public marvane::CmvNonCopyable {
public:
    // Takes the records (at most INT32_MAX bytes) and the layout uses the recorder took for them
    // (indexes into the resources, each once).
    MetafilePage(int32_t pageInfoIndex, std::vector<uint8_t> records,
                 std::vector<int32_t> layoutUses, CVXReport* report, PageMetafile* owner);
    ~MetafilePage();

    int32_t GetPageInfoIndex() const { return pageInfoIndex_; }
    void SetPageInfoIndex(int32_t index) { pageInfoIndex_ = index; }
    // The owner's entry at the page's index; throws CvxException for an index outside the list.
    const MetafilePageInfo& GetPageInfo() const;
    const uint8_t* GetRecords() const { return records_.data(); }
    int32_t GetRecordsSize() const { return static_cast<int32_t>(records_.size()); }
    CVXReport* GetReport() const { return report_; }
    void SetReport(CVXReport* report) { report_ = report; }
    PageMetafile* GetOwner() const { return owner_; }
    const std::vector<int32_t>& GetLayoutUses() const { return layoutUses_; }
    const std::shared_ptr<MetafileResources>& GetResources() const { return resources_; }

    // Playback (metaplayer.cpp). The owner must be alive; the page's bytes are never changed.
    // Pictures are decoded into `pictures` (null: the resources' own cache).
    void Play(CvxGraphicsBase& target, MetafilePictureCache* pictures = nullptr) const;
    // Scaled into the rectangle, turned by rotation x 90 degrees counter-clockwise (0-3), over
    // the background picture (null: none) drawn once per logical page of the sheet.
    void PlayInRect(CvxGraphicsBase& target, const RECT& r, CvxPicture* background,
                    int rotation) const;
    // The printing pass's playback: colours drawn grey when `monochrome`, the page's report's
    // background picture behind it. The page's bytes are never changed.
    void PlayForPrint(CvxGraphicsBase& target, const RECT& r, bool monochrome, int rotation);

    // Text readers of the print viewer (metaplayer.cpp).
    // The first record of type 3, 4, 5 or a type-8 reference to one whose rectangle, moved by
    // the translations before it, holds the point; its moved top-left in `topLeft`.
    bool FindRecordAt(POINT point, MetafileRecordView& record, POINT& topLeft) const;
    // Rectangle (moved by `offset`) and text of a text record, following a type-8 reference;
    // false (nothing written) for a record without text.
    bool GetTextRecordRectAndText(const MetafileRecordView& record, POINT offset, RECT& rect,
                                  std::u16string& text) const;
    // The texts of the records in the selection, joined with a space or "\r\n" between rows,
    // and the rectangle around them and the selection.
    RECT CollectTextInRect(const RECT& selection, std::u16string* text) const;

private:
    friend class PageMetafile;
    void PlayRecords(CvxGraphicsBase& target, bool monochrome,
                     MetafilePictureCache* pictures = nullptr) const;
    void PlayScaled(CvxGraphicsBase& target, const RECT& r, CvxPicture* background, int rotation,
                    bool monochrome) const;

    int32_t pageInfoIndex_;
    std::vector<uint8_t> records_;
    std::vector<int32_t> layoutUses_;
    std::shared_ptr<MetafileResources> resources_;
    CVXReport* report_;
    PageMetafile* owner_;
};

// All pages of one run.
class PageMetafile : public marvane::CmvNonCopyable {
public:
    // A sub-report's metafile shares the parent's resource tables. `engine` (may be null) gives
    // the report whose Title names the root bookmark.
    PageMetafile(PageMetafile* parent, CvxPageEngine* engine, bool abortOnError,
                 bool mirrorMargins);
    ~PageMetafile();

    bool GetAbortOnError() const { return abortOnError_; }
    bool GetMirrorMargins() const { return mirrorMargins_; }
    bool IsUnbounded() const { return unbounded_; }
    void SetUnbounded(bool on) { unbounded_ = on; }
    PageMetafile* GetParent() const { return parent_; }
    CvxPageEngine* GetPageEngine() const { return engine_; }
    const std::shared_ptr<MetafileResources>& GetResources() const { return resources_; }
    MetafileResources& resources() { return *resources_; }

    // ---- Pages
    int32_t GetPageCount() const { return static_cast<int32_t>(pages_.size()); }
    // 0-based; null outside the list.
    MetafilePage* PageAt(int32_t index) const;
    void AppendPage(std::unique_ptr<MetafilePage> page);
    // Removes the page from the list and hands it over (a page played and dropped before the run
    // ends); null outside the list. It must be played while this metafile lives.
    std::unique_ptr<MetafilePage> TakePage(int32_t index);
    // True without pages, or with one page without records.
    bool IsEmpty() const;
    // Moves the sub-report's pages to the end: their page information indexes are raised by the
    // entries this metafile had, their report becomes `report`; then the sub-report's page
    // information entries are appended. Throws CvxException when the sub-report's resource
    // tables are not these.
    void AdoptPages(PageMetafile& sub, CVXReport* report);
    // The kept objects live in the shared tables: nothing moves. Throws CvxException when the
    // other metafile's tables are not these.
    void AdoptKeptObjects(PageMetafile& sub);
    // One page holding the records of all pages from index `first` on, in order, with the
    // current page information index and the last report of the old pages; the pages before
    // `first` stay.
    void MergeAllPages(int32_t first = 0);
    // Hands the resources and pages to `other`: its pages are deleted; when its tables differ
    // they are replaced by these; then the pages move. This metafile ends with fresh tables and
    // no pages.
    void MoveContentTo(PageMetafile& other);

    // ---- Page settings
    int32_t GetPageInfoCount() const { return static_cast<int32_t>(pageInfos_.size()); }
    // Throws CvxException for an index outside the list.
    MetafilePageInfo& PageInfoAt(int32_t index);
    const MetafilePageInfo& PageInfoAt(int32_t index) const;
    // The index of an equal entry from the second on, else of the entry appended.
    int32_t StorePageInfo(const MetafilePageInfo& info);
    int32_t AppendPageInfo(const MetafilePageInfo& info);
    // Removes entry 0 (the working setting of a run): the later entries move down one, and so
    // do the pages' indexes and the current index (none below 0). Nothing without entries.
    void RemoveFirstPageInfo();
    int32_t GetCurrentPageInfoIndex() const { return currentPageInfo_; }
    void SetCurrentPageInfoIndex(int32_t index) { currentPageInfo_ = index; }

    // ---- Resources
    // The resource index of the picture's encoded bytes; -1 when it has none.
    int32_t AddPicture(const CvxPicture& picture);
    MetafilePictureCache& GetPictureCache() { return resources_->pictureCache; }
    void TrimPictureCache() { resources_->pictureCache.Trim(); }
    // Shared objects of the generating reports that the pages depend on; released with the
    // metafile.
    void AddSharedReference(std::shared_ptr<void> object) {
        sharedReferences_.push_back(std::move(object));
    }

    // ---- Bookmarks and links
    // Appends an entry (none for an empty text); before the first entry of a metafile without
    // parent comes the root entry: level 0, page 1, the report's Title (none when it is empty).
    void AddBookmark(int16_t level, int32_t page, int32_t position, int32_t object,
                     const char16_t* text, int32_t length);
    // Appends every bookmark of the sub-report's metafile with its level raised by `levelOffset`.
    void MergeBookmarks(const PageMetafile& sub, int16_t levelOffset);
    void AddLink(int32_t targetPage, int32_t targetPosition, int32_t page, const RECT& r);
    const uint8_t* GetBookmarkData() const { return bookmarks_.data(); }
    int32_t GetBookmarkLength() const { return bookmarkLength_; }
    // The entries in the first `length` bytes of the buffer (all when negative).
    std::vector<MetafileBookmarkEntry> GetBookmarks(int32_t length = -1) const;
    int32_t GetLinkCount() const { return linkLength_ / 28; }
    MetafileLink GetLink(int32_t index) const;
    // Moves the last `sheets` pages of the metafile (its sheets, which hold one or more logical
    // pages each) to index `first` (pages laid out after the others that go before them, such
    // as a table of contents: `count` logical pages) and renumbers what refers to pages: the
    // bookmarks from byte `bookmarkStart` on belong to the moved pages (their pages, counted
    // from `pageBase` + 1, become 1..; they move to the front, after the root entry), the
    // others move back by `count`; the links from index `linkStart` on lie on the moved pages
    // (their targets move back by `count`), the others' pages and targets move back by `count`.
    void MovePagesToFront(int32_t sheets, int32_t count, int32_t first, int32_t pageBase,
                          int32_t bookmarkStart, int32_t linkStart);
    // The renumbering of MovePagesToFront alone, for pages that were handed over as they ended
    // and are moved by whoever holds them.
    void RenumberForPagesMovedToFront(int32_t count, int32_t pageBase, int32_t bookmarkStart,
                                      int32_t linkStart);
    // On a metafile without parent: the bookmark and link buffers shrink to their used length.
    void TrimBuffers();

    // The surface a running playback draws on; stays set after it.
    CvxGraphicsBase* GetPlaybackTarget() const { return playbackTarget_; }
    void SetPlaybackTarget(CvxGraphicsBase* target) { playbackTarget_ = target; }

private:
    void AppendBookmarkEntry(int16_t level, int32_t page, int32_t position, int32_t object,
                             const char16_t* text, int32_t length);

    bool abortOnError_;
    bool mirrorMargins_;
    bool unbounded_ = false;
    int32_t currentPageInfo_ = 0;
    std::shared_ptr<MetafileResources> resources_;
    std::vector<std::unique_ptr<MetafilePage>> pages_;
    std::vector<MetafilePageInfo> pageInfos_;
    CvxGraphicsBase* playbackTarget_ = nullptr;
    PageMetafile* parent_;
    CvxPageEngine* engine_;
    std::vector<std::shared_ptr<void>> sharedReferences_;
    marvane::CmvMemory bookmarks_;
    int32_t bookmarkLength_ = 0;
    marvane::CmvMemory links_;
    int32_t linkLength_ = 0;
};

// Draws a sheet's background picture once per logical page of the sheet: `sheets` logical pages
// (at least 1) of the paper of `info`, `spacing` apart, each stretched over its whole band.
void DrawSheetBackground(CvxGraphicsBase& target, CvxPicture* picture,
                         const MetafilePageInfo& info, int32_t sheets, int32_t spacing);

// Grows a bookmark or link buffer for `needed` more bytes: twice the capacity, 1024 for an empty
// buffer, twice the needed size when that is still too small.
void GrowMetafileBuffer(marvane::CmvMemory& buffer, int32_t used, int32_t needed);

}  // namespace vexil
