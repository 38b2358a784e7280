#include "export/pdfexport.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <new>
#include <vector>

#include "core/exceptions.h"
#include "core/helperthreads.h"
#include "core/package.h"
#include "core/report.h"
#include "engine/model/report/exportoption.h"
#include "engine/model/controls/picture.h"
#include "engine/model/report/report.h"
#include "engine/model/controls/textlayout.h"
#include "engine/pages/metafile.h"
#include "engine/pages/pageengine.h"
#include "export/pdf/pdfdocument.h"
#include "export/pdf/pdfencrypt.h"
#include "export/pdfgraphics.h"
#include "export/pdfwriter.h"

namespace vexil {

namespace {

// The Latin-1 bytes of a password; a character beyond U+00FF stops the export rather than
// being cut to another character the user never chose.
std::string PasswordBytes(const std::u16string& password) {
    std::string bytes;
    bytes.reserve(password.size());
    for (char16_t c : password) {
        if (c > 0xFF)
            throw marvane::CvxException(
                u"A PDF password holds a character outside Latin-1 (U+0000-U+00FF); PDF "
                u"passwords cannot hold it, so the document is not written.");
        bytes.push_back(static_cast<char>(c));
    }
    return bytes;
}

// Wipes a password copy before its memory is released.
struct WipedBytes {
    std::string bytes;
    ~WipedBytes() {
        volatile char* p = bytes.data();
        for (size_t i = 0; i < bytes.size(); ++i) p[i] = 0;
    }
};

}  // namespace

void ConfigurePdfWriter(CvxPDFWriter& writer, const CVXE2PDFOption& option,
                        const std::u16string& reportTitle, bool secondAttempt) {
    if (!reportTitle.empty()) writer.title = reportTitle;
    writer.documentName = option.FileName;
    const std::pair<std::u16string*, const std::u16string*> texts[] = {
        {&writer.author, &option.Author},
        {&writer.creator, &option.Creator},
        {&writer.producer, &option.Producer},
        {&writer.subject, &option.Subject},
        {&writer.keywords, &option.Keywords}};
    for (const auto& [target, value] : texts)
        if (!value->empty()) *target = *value;
    writer.compress = option.Compressed;
    writer.embedFonts = option.FontEmbedding;
    writer.allUnicode = secondAttempt || option.AllUnicodeEncode;
    writer.version = option.DocVersion;
}

void ApplyPdfSecurity(marvane::CpdfDocument& document, const CVXE2PDFOption& option) {
    WipedBytes owner{PasswordBytes(option.OwnerPassword)};
    WipedBytes user{PasswordBytes(option.UserPassword)};
    if (!owner.bytes.empty()) {
        if (user.bytes == owner.bytes) user.bytes.clear();
        document.SetEncryption(owner.bytes, user.bytes);
    } else if (!user.bytes.empty()) {
        document.SetEncryptionWithRandomOwner(user.bytes);
    }
    // Mask bits of the options and the document permissions they keep.
    static const struct {
        uint32_t maskBit;
        int32_t permission;
    } kPermissions[] = {{1, marvane::kPdfPermPrint},
                        {2, marvane::kPdfPermModify},
                        {4, marvane::kPdfPermCopy},
                        {8, marvane::kPdfPermAnnotate}};
    int32_t denied = 0;
    for (const auto& p : kPermissions)
        if (!(option.GetPermissionMask() & p.maskBit)) denied |= p.permission;
    if (denied) document.ClearPermissions(denied);
}

namespace {

std::atomic<bool> g_playbackThread{true};
std::atomic<int> g_preparingThreads{-1};
std::atomic<int> g_waitingSheets{-1};

// Threads that shape the texts of waiting sheets ahead of the playing thread: as set, else one
// on a three-core machine and two on a larger one.
constexpr int kMaxPreparingThreads = 2;
int PreparingThreadCount() {
    const int set = g_preparingThreads.load(std::memory_order_relaxed);
    if (set >= 0) return std::min(set, kMaxPreparingThreads);
    return std::clamp(marvane::ProcessorCores() - 2, 0, kMaxPreparingThreads);
}

// A page's paper length in pixels: the recorded length is rounded to 1/256 pixel, which would give
// A4 a page box 0.002 pt narrow; where it is the paper's width or length in the report's unit,
// the unrounded length of that is taken.
double ExactPaperLength(int32_t recorded, const MetafilePageInfo& info, double pixelsPerUnit) {
    const double px = recorded / 256.0;
    for (double inUnit : {info.paperWidthInUnit, info.paperLengthInUnit}) {
        const double exact = inUnit * pixelsPerUnit;
        if (inUnit > 0 && std::fabs(exact - px) <= 1.0 / 128) return exact;
    }
    return px;
}

// Plays the sheets it is handed into the PDF graphics: each one a PDF page of its paper, with
// the report's background picture behind its logical pages, written and freed once played.
//
// Streamed sheets are played on a helper thread of the process (core/helperthreads.h; while the
// export's share of them is used up, on the generating thread until one is to be had) while the
// next page is generated (at most
// 24 waiting, fewer when their records are large; a sleeping playing thread is woken once two
// wait), in their order, into the one PDF document; sheets come back to the generating
// thread to be destroyed. Before any event code runs on the generating thread the sheets in
// flight finish (the writer is that thread's event barrier), so handlers never change what a
// playback reads. A sheet with a background picture, and every sheet on a one-core machine, is
// played at once on the generating thread. A failure of playing ends the run at the next
// hand-over or at the end, with the failure's own exception.
//
// The texts of a sheet handed over are made and shaped ahead of its playing by the preparing
// threads (PreparingThreadCount), which claim runs of the sheet's layouts from the front while
// it waits; once the playing thread begins the sheet (making what is not made yet as it draws,
// from the front), they take what is left from the back, and the sheet is given back to be
// destroyed only when no preparing thread is inside it. Without preparing threads, the
// generating thread does that work for the sheets it hands over while the playing thread is
// behind.
class PdfSheetWriter : public IvxSheetConsumer, public IvxEventBarrier, public IvxLayoutReaper {
public:
    PdfSheetWriter(CVXReport& report, CvxPDFGraphics& graphics)
        : report_(report),
          graphics_(graphics),
          font_(report.Font.GetEffectiveFont()),
          pixelsPerUnitX_(report.PixelsPerUnitX),
          pixelsPerUnitY_(report.PixelsPerUnitY),
          previousBarrier_(SetThreadEventBarrier(this)),
          maxWaiting_(WaitingSheetsLimit()) {}

    ~PdfSheetWriter() override {
        AbandonSheets();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        toPlayer_.notify_all();
        for (size_t i = 0; i < preparerCount_; ++i) preparers_[i].wake.notify_all();
        {
            // Each helper counts itself out under the lock as its last touch of this object.
            const size_t threads = preparerCount_ + (playing_ ? 1 : 0);
            std::unique_lock<std::mutex> lock(mutex_);
            toGenerator_.wait(lock, [&] { return threadsLeft_ == threads; });
        }
        if (reaping_) SetThreadLayoutReaper(previousReaper_);
        for (std::vector<CvxTextLayoutBase*>& batch : graves_) DeleteLayouts(batch);
        DeleteLayouts(dead_);
        SetThreadEventBarrier(previousBarrier_);
    }

    // Layouts the generating thread drops while pages are played elsewhere are deleted by the
    // preparing threads (or the playing thread), in batches handed over with the sheets.
    void BuryAll(CvxTextLayoutBase* const* layouts, size_t count) noexcept override {
        try {
            dead_.insert(dead_.end(), layouts, layouts + count);
        } catch (...) {
            for (size_t i = 0; i < count; ++i) delete layouts[i];
        }
    }

    void BeginSheets(int32_t) override {}

    void AddSheet(const MetafilePage& sheet, const MetafilePageInfo& info) override {
        WaitIdle(true);
        PlaySheet(sheet, info, nullptr, true);
    }

    void TakeSheet(std::unique_ptr<MetafilePage> sheet, const MetafilePageInfo& info) override {
        CVXReport* owner = sheet->GetReport();
        if (!g_playbackThread.load(std::memory_order_relaxed) || marvane::ProcessorCores() < 2 ||
            (owner && owner->GetBackgroundImage())) {
            AddSheet(*sheet, info);
            return;
        }
        if (!playing_ && !StartThreads(*sheet)) {
            AddSheet(*sheet, info);
            return;
        }
        // Without preparing threads, while the playing thread is behind, this thread makes and
        // shapes the sheet's texts (the same work, done before the hand-over) rather than wait
        // for room.
        bool behind = false;
        if (preparerCount_ == 0) {
            std::lock_guard<std::mutex> lock(mutex_);
            behind = waitingCount_ > 0;
        }
        if (behind) {
            resources_->LayoutsAt(sheet->GetLayoutUses(), staged_);
            for (CvxTextLayoutBase* layout : staged_)
                if (layout) layout->PrepareToDraw();
        }
        PlayedSheets played;
        std::exception_ptr failure;
        Preparer* woken = nullptr;
        bool wakePlayer = false;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            if (!HasRoom() && !failure_) {
                // A sheet left waiting for its pair (a large one may fill the room alone) is
                // played now.
                toPlayer_.notify_one();
                generatorWaitsForRoom_ = true;
                toGenerator_.wait(lock, [&] { return HasRoomAgain() || failure_; });
                generatorWaitsForRoom_ = false;
            }
            TakePlayed(played);
            failure = failure_;
            if (!failure) {
                if (preparerCount_ > 0) BeginPreparation(*sheet);
                Job& job = waiting_[(waitingFirst_ + waitingCount_) % kMaxWaiting];
                job.sheet = std::move(sheet);
                job.info = info;
                waitingBytes_ += static_cast<size_t>(job.sheet->GetRecordsSize());
                ++waitingCount_;
                if (!dead_.empty()) {
                    try {
                        graves_.push_back(std::move(dead_));
                        dead_.clear();
                    } catch (...) {
                        // Left for the next hand-over.
                    }
                }
                // A preparing thread is woken only when all of them sleep: one at work takes
                // this sheet's texts next and wakes another for them (see Prepare), which spares
                // this thread the wake-up.
                if (idlePreparers_ == preparerCount_) woken = TakeIdlePreparer();
                // A sleeping playing thread is woken for two sheets, not for each (waking a
                // thread is dear for this thread, which makes the pages): it plays a sheet
                // faster than this thread makes one, so it sleeps between sheets; one at work
                // goes on with the sheets waiting without being woken.
                wakePlayer = waitingCount_ >= kSheetsPerWake;
            }
        }
        if (wakePlayer) toPlayer_.notify_one();
        if (woken) woken->wake.notify_one();
        played.Destroy();
        if (failure) std::rethrow_exception(failure);
    }

    // The PDF page tree orders the pages, not the file: pages written last go to the front.
    bool CanMoveSheetsToFront() const override { return true; }

    void MoveLastSheetsToFront(int32_t count) override {
        WaitIdle(true);
        graphics_.writer().MoveLastPagesToFront(count);
    }

    void EndSheets(const PageMetafile& metafile) override {
        // The layouts dropped at the end of the generation (the recent layouts of the page
        // generator's text boxes, thousands of them) are deleted while the last sheets are
        // played, not after.
        DeleteDroppedLayouts();
        WaitIdle(true);
        // And those of the sheets played meanwhile, destroyed by WaitIdle: the preparing threads
        // delete them while this thread writes the rest of the document (a thread that stops
        // takes its share of what is left with it, see Prepare).
        DeleteDroppedLayouts();
        const std::vector<MetafileBookmarkEntry> bookmarks = metafile.GetBookmarks();
        for (size_t i = 0; i < bookmarks.size(); ++i) {
            const MetafileBookmarkEntry& b = bookmarks[i];
            if (i == 0 && b.level == 0)
                graphics_.SetBookmarkRoot(b.text);
            else
                graphics_.AddBookmark(b.level, b.page, b.position, b.text);
        }
        CvxPDFWriter& writer = graphics_.writer();
        if (writer.scanOnly) return;
        for (int32_t i = 0; i < metafile.GetLinkCount(); ++i) {
            const MetafileLink link = metafile.GetLink(i);
            writer.AddLink(link.page, link.rect.left, link.rect.top,
                           link.rect.right - link.rect.left, link.rect.bottom - link.rect.top,
                           link.targetPage, link.targetPosition);
        }
    }

    void AbandonSheets() noexcept override {
        Sheets dropped;
        PlayedSheets played;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            for (size_t i = 0; waitingCount_ > 0;
                 ++i, --waitingCount_, waitingFirst_ = (waitingFirst_ + 1) % kMaxWaiting) {
                dropped[i] = std::move(waiting_[waitingFirst_].sheet);
                EndPreparation(dropped[i].get(), lock);
            }
            waitingBytes_ = 0;
            generatorWaitsForIdle_ = true;
            toGenerator_.wait(lock, [&] { return !busy_; });
            generatorWaitsForIdle_ = false;
            TakePlayed(played);
        }
    }

    void BeforeEventCode() override { WaitIdle(false); }

private:
    // Sheets waiting to be played, at most; the storage never grows, so that handing sheets
    // over and back allocates nothing. On a busy machine the playing thread loses its processor
    // now and then for a few sheets' time; this many waiting keep the generating thread going
    // meanwhile.
    static constexpr size_t kMaxWaiting = 24;
    // The records of the sheets waiting, at most (one sheet waits whatever its size), so that
    // large sheets do not hold much more memory than a few would.
    static constexpr size_t kMaxWaitingBytes = size_t{8} << 20;
    // The sheets that may wait in this run: kMaxWaiting or fewer as set (SetPdfWaitingSheets).
    static size_t WaitingSheetsLimit() {
        const int set = g_waitingSheets.load(std::memory_order_relaxed);
        return set <= 0 ? kMaxWaiting : std::min(static_cast<size_t>(set), kMaxWaiting);
    }
    // Under the lock: whether one more sheet may wait, and whether a generating thread that
    // found no room goes on: it waits until half of the room is free again, woken once for a
    // few sheets, not once a sheet, so it takes the playing thread's processor less often.
    bool HasRoom() const {
        return waitingCount_ == 0 ||
               (waitingCount_ < maxWaiting_ && waitingBytes_ < kMaxWaitingBytes);
    }
    bool HasRoomAgain() const {
        return waitingCount_ == 0 ||
               (waitingCount_ <= maxWaiting_ / 2 && waitingBytes_ <= kMaxWaitingBytes / 2);
    }
    // Sheets waiting for which a sleeping playing thread is woken.
    static constexpr size_t kSheetsPerWake = 2;
    struct Job {
        std::unique_ptr<MetafilePage> sheet;
        MetafilePageInfo info;
    };
    using Sheets = std::array<std::unique_ptr<MetafilePage>, kMaxWaiting + 1>;
    // The played sheets the generating thread took to destroy: the first `count` (a sheet or
    // two most of the time, so that taking them costs what they are, not the room).
    struct PlayedSheets {
        MetafilePage* sheets[kMaxWaiting + 1];
        size_t count = 0;
        PlayedSheets() = default;
        PlayedSheets(const PlayedSheets&) = delete;
        PlayedSheets& operator=(const PlayedSheets&) = delete;
        ~PlayedSheets() { Destroy(); }
        void Destroy() noexcept {
            for (size_t i = 0; i < count; ++i) delete sheets[i];
            count = 0;
        }
    };

    // The preparing threads. Each sleeps on a condition of its own and is woken by name: with
    // one condition for all, a wake-up waits until the thread woken before actually runs (glibc
    // switches the condition's groups of waiters), which stalls the generating thread on a busy
    // machine.
    struct Preparer {
        std::condition_variable wake;
        bool idle = false;  // on the idle list, waiting to be woken (under the lock)
    };

    // A sheet whose texts the preparing threads make: they claim runs of its layouts (the
    // sheet holds them) from the front through `next` while it waits, and from the back
    // through `end` once it is being played (the playing goes from the front, making what is
    // not made yet); what lies in [next, end) is left to claim. `active` counts the threads
    // inside it (under the lock). One for each sheet waiting and the one playing; a free one
    // has no sheet.
    static constexpr size_t kPrepareRun = 16;
    // Batches of dropped layouts left waiting while a preparing thread prepares rather than
    // deletes; beyond this many it deletes first.
    static constexpr size_t kGravesBehind = 2;
    // Dropped layouts a thread deletes at most between two looks at the shared state.
    static constexpr size_t kDeleteRun = 64;
    struct Preparation {
        const MetafilePage* sheet = nullptr;
        const std::vector<int32_t>* uses = nullptr;  // the sheet's layout uses
        size_t count = 0;
        uint64_t order = 0;
        std::atomic<size_t> next{0};
        std::atomic<size_t> end{0};
        std::atomic<bool> playing{false};
        int active = 0;
    };

    // Claims the next run [from, to) of the sheet's layouts; false when none is left. Runs
    // claimed from both ends at once may overlap by a few layouts, which are then made once
    // and found made the second time.
    static bool ClaimRun(Preparation& p, size_t& from, size_t& to) {
        if (!p.playing.load(std::memory_order_relaxed)) {
            from = p.next.fetch_add(kPrepareRun, std::memory_order_relaxed);
            const size_t end = p.end.load(std::memory_order_relaxed);
            if (from >= end) return false;
            to = std::min(from + kPrepareRun, end);
            return true;
        }
        size_t end = p.end.load(std::memory_order_relaxed);
        for (;;) {
            const size_t next = p.next.load(std::memory_order_relaxed);
            if (end <= next) return false;
            const size_t start = end - next > kPrepareRun ? end - kPrepareRun : next;
            if (p.end.compare_exchange_weak(end, start, std::memory_order_relaxed)) {
                from = start;
                to = end;
                return true;
            }
        }
    }

    Preparation* FindPreparation(const MetafilePage* sheet) {
        for (Preparation& p : preparing_)
            if (sheet && p.sheet == sheet) return &p;
        return nullptr;
    }

    // Under the lock: the sheet's texts are open to the preparing threads, which look its
    // layouts up themselves (the sheet's uses keep the entries from changing while it lives).
    void BeginPreparation(const MetafilePage& sheet) {
        Preparation* p = nullptr;
        for (Preparation& free : preparing_)
            if (!free.sheet) p = &free;
        if (!p) return;  // not reached: a slot for each sheet waiting and the one playing
        p->sheet = &sheet;
        p->uses = &sheet.GetLayoutUses();
        p->count = p->uses->size();
        p->order = handedOver_++;
        p->next.store(0, std::memory_order_relaxed);
        p->end.store(p->count, std::memory_order_relaxed);
        p->playing.store(false, std::memory_order_relaxed);
    }

    // Under the lock: the sheet is being played; the preparing threads take what is left of its
    // texts from the back. True when texts are left.
    bool PlayingBegins(const MetafilePage* sheet) {
        Preparation* p = FindPreparation(sheet);
        if (!p) return false;
        p->playing.store(true, std::memory_order_relaxed);
        return p->next.load(std::memory_order_relaxed) < p->end.load(std::memory_order_relaxed);
    }

    // Under the lock: closes the sheet's texts to the preparing threads and waits until none is
    // inside it.
    void EndPreparation(const MetafilePage* sheet, std::unique_lock<std::mutex>& lock) {
        Preparation* p = FindPreparation(sheet);
        if (!p) return;
        p->next.store(p->count, std::memory_order_relaxed);
        p->end.store(0, std::memory_order_relaxed);
        prepared_.wait(lock, [&] { return p->active == 0; });
        p->sheet = nullptr;
    }

    // Under the lock: the earliest sheet handed over with texts left to claim.
    Preparation* NextPreparation() {
        Preparation* first = nullptr;
        for (Preparation& p : preparing_)
            if (p.sheet &&
                p.next.load(std::memory_order_relaxed) < p.end.load(std::memory_order_relaxed) &&
                (!first || p.order < first->order))
                first = &p;
        return first;
    }

    // Under the lock: a preparing thread that waits for work, taken off the idle list to be
    // woken, or null.
    Preparer* TakeIdlePreparer() {
        if (idlePreparers_ == 0) return nullptr;
        Preparer* p = idle_[--idlePreparers_];
        p->idle = false;
        return p;
    }

    // A preparing thread: makes and shapes the texts of the sheets handed over, in their
    // order. A text that fails is left to the playing, which reports it.
    void Prepare(Preparer& self) {
        marvane::MarkHelperThread();
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            Preparation* p = nullptr;
            while (!stop_ && (p = NextPreparation()) == nullptr && graves_.empty()) {
                // Idle until a sheet is handed over (which takes this thread off the list).
                self.idle = true;
                idle_[idlePreparers_++] = &self;
                self.wake.wait(lock, [&] { return stop_ || !self.idle; });
            }
            if (stop_) {
                // The batches still to delete go with the stopping threads, a share each, and
                // are deleted out of this object: the generating thread goes on meanwhile.
                std::vector<std::vector<CvxTextLayoutBase*>> share = TakeShareOfGraves();
                LeaveStopped();
                lock.unlock();
                for (std::vector<CvxTextLayoutBase*>& batch : share) DeleteLayouts(batch);
                return;
            }
            // Deleting must keep pace with the hand-overs, while making texts ahead is only
            // help: with sheets always waiting to be prepared, batches left for idle moments
            // would pile up for the whole run.
            if (!p || graves_.size() > kGravesBehind) {
                DeleteBatch(lock);
                continue;
            }
            ++p->active;
            // More than a run left: a sleeping one helps.
            Preparer* helper =
                p->end.load(std::memory_order_relaxed) >
                        p->next.load(std::memory_order_relaxed) + kPrepareRun
                    ? TakeIdlePreparer()
                    : nullptr;
            lock.unlock();
            if (helper) helper->wake.notify_one();
            size_t from = 0, to = 0;
            while (ClaimRun(*p, from, to)) {
                for (size_t i = from; i < to; ++i)
                    if (CvxTextLayoutBase* layout = resources_->LayoutAt((*p->uses)[i]))
                        layout->PrepareToDraw();
            }
            lock.lock();
            if (--p->active == 0) prepared_.notify_all();
        }
    }

    // Under the lock, for a preparing thread that stops: its share of the batches left to delete
    // (the last one to stop takes the rest); none when there is no room to take them.
    std::vector<std::vector<CvxTextLayoutBase*>> TakeShareOfGraves() noexcept {
        std::vector<std::vector<CvxTextLayoutBase*>> share;
        const size_t running = preparerCount_ - preparersStopped_++;
        const size_t count = (graves_.size() + running - 1) / running;
        try {
            share.reserve(count);
        } catch (...) {
            return share;  // left to the destructor
        }
        for (size_t i = 0; i < count; ++i) {
            share.push_back(std::move(graves_.back()));
            graves_.pop_back();
        }
        return share;
    }

    // Under the lock: a stopped thread leaves this object for good.
    void LeaveStopped() {
        ++threadsLeft_;
        toGenerator_.notify_all();
    }

    static void DeleteLayouts(std::vector<CvxTextLayoutBase*>& layouts) noexcept {
        for (CvxTextLayoutBase* layout : layouts) delete layout;
        layouts.clear();
    }

    // Hands the layouts dropped since the last hand-over to the preparing threads to delete and
    // wakes the idle ones, which take runs of them (generating thread). Without preparing
    // threads this thread deletes them, and the batches the playing thread has not taken yet.
    void DeleteDroppedLayouts() {
        std::unique_lock<std::mutex> lock(mutex_);
        if (preparerCount_ == 0) {
            lock.unlock();
            DeleteLayouts(dead_);
            lock.lock();
            while (!graves_.empty()) DeleteBatch(lock);
            return;
        }
        if (!dead_.empty()) {
            try {
                graves_.push_back(std::move(dead_));
                dead_.clear();
            } catch (const std::bad_alloc&) {
                // Deleted here.
            }
        }
        Preparer* woken[kMaxPreparingThreads] = {};
        size_t count = 0;
        if (!graves_.empty())
            while (idlePreparers_ > 0) woken[count++] = TakeIdlePreparer();
        lock.unlock();
        for (size_t i = 0; i < count; ++i) woken[i]->wake.notify_one();
        DeleteLayouts(dead_);
    }

    // Under the lock: deletes a run of the layouts of the last batch handed over (the whole
    // batch when it is short) without the lock, so that a thread asked to stop meanwhile stops
    // after at most one run.
    void DeleteBatch(std::unique_lock<std::mutex>& lock) {
        std::vector<CvxTextLayoutBase*>& last = graves_.back();
        if (last.size() > kDeleteRun) {
            CvxTextLayoutBase* run[kDeleteRun];
            std::copy(last.end() - static_cast<ptrdiff_t>(kDeleteRun), last.end(), run);
            last.resize(last.size() - kDeleteRun);
            lock.unlock();
            for (CvxTextLayoutBase* layout : run) delete layout;
            lock.lock();
            return;
        }
        std::vector<CvxTextLayoutBase*> batch = std::move(last);
        graves_.pop_back();
        lock.unlock();
        DeleteLayouts(batch);
        lock.lock();
    }

    // Starts the playing thread and the preparing threads on helper threads of the process
    // (core/helperthreads.h). False when no helper is to be had: the sheet is then played on
    // this thread, and the next sheet asks again (another export may have ended meanwhile);
    // fewer preparing threads only mean less help.
    bool StartThreads(const MetafilePage& sheet) {
        if (marvane::HelpersAvailable() <= 0) return false;
        if (!resources_) {
            resources_ = sheet.GetResources();
            pictures_ = std::make_unique<MetafilePictureCache>(*resources_);
        }
        if (!marvane::StartHelper([this] { Run(); })) return false;
        playing_ = true;
        // Each preparing thread is counted (under the lock, where the others read the count)
        // once it runs.
        const int preparing = PreparingThreadCount();
        while (preparerCount_ < static_cast<size_t>(preparing)) {
            Preparer& p = preparers_[preparerCount_];
            if (!marvane::StartHelper([this, &p] { Prepare(p); })) break;
            std::lock_guard<std::mutex> lock(mutex_);
            ++preparerCount_;
        }
        previousReaper_ = SetThreadLayoutReaper(this);
        reaping_ = true;
        return true;
    }

    // The played sheets, handed to the caller to destroy (under the lock).
    void TakePlayed(PlayedSheets& out) {
        for (size_t i = 0; i < playedCount_; ++i) out.sheets[out.count++] = played_[i].release();
        playedCount_ = 0;
    }

    void PlaySheet(const MetafilePage& sheet, const MetafilePageInfo& info,
                   MetafilePictureCache* pictures, bool withBackground) {
        graphics_.BeginPageInPixels(ExactPaperLength(info.paperWidth, info, pixelsPerUnitX_),
                                    ExactPaperLength(info.paperHeight, info, pixelsPerUnitY_));
        if (font_) graphics_.SetCurrentFontData(font_);
        CVXReport* owner = withBackground ? sheet.GetReport() : nullptr;
        if (CvxPicture* background = owner ? owner->GetBackgroundImage() : nullptr) {
            // The logical pages of a sheet are laid out on the run's first paper setting.
            const CvxPageEngine& engine = report_.GetPageEngine();
            DrawSheetBackground(graphics_, background, sheet.GetOwner()->PageInfoAt(0),
                                engine.GetPagesPerSheet(), engine.GetDivideSpacing());
        }
        sheet.Play(graphics_, pictures);
        graphics_.EndPage();
        graphics_.ResetCurrentPage();
    }

    // The playing thread: sheets in order; after a failure the rest are passed back unplayed.
    void Run() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            toPlayer_.wait(lock, [&] { return stop_ || waitingCount_ > 0; });
            if (stop_) {
                LeaveStopped();
                return;
            }
            std::unique_ptr<MetafilePage> sheet = std::move(waiting_[waitingFirst_].sheet);
            const MetafilePageInfo info = waiting_[waitingFirst_].info;
            waitingFirst_ = (waitingFirst_ + 1) % kMaxWaiting;
            --waitingCount_;
            waitingBytes_ -= static_cast<size_t>(sheet->GetRecordsSize());
            busy_ = true;
            // The texts not made yet are made as they are drawn, from the front, and by the
            // preparing threads from the back (an idle one is woken for them).
            const bool failed = failure_ != nullptr;
            Preparer* helper = PlayingBegins(sheet.get()) && !failed ? TakeIdlePreparer() : nullptr;
            const bool roomAwaited = generatorWaitsForRoom_ && HasRoomAgain();
            lock.unlock();
            if (helper) helper->wake.notify_one();
            // Taking the sheet made room for the next one.
            if (roomAwaited) toGenerator_.notify_all();
            std::exception_ptr failure;
            if (!failed) {
                try {
                    PlaySheet(*sheet, info, pictures_.get(), false);
                } catch (...) {
                    failure = std::current_exception();
                }
            }
            lock.lock();
            if (failure) failure_ = failure;
            EndPreparation(sheet.get(), lock);
            if (preparerCount_ == 0)
                while (!graves_.empty()) DeleteBatch(lock);
            // Room is certain: a sheet is played only after the caller took the played ones.
            played_[playedCount_++] = std::move(sheet);
            busy_ = false;
            // The generating thread is woken for the end of playing only when it waits for it
            // or must learn of a failure; a wake-up for nothing costs both threads.
            if (generatorWaitsForIdle_ || failure_) toGenerator_.notify_all();
        }
    }

    // Waits until every sheet handed over is played; destroys them here. With `rethrow` a
    // failure of playing is thrown on.
    void WaitIdle(bool rethrow) {
        PlayedSheets played;
        std::exception_ptr failure;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            generatorWaitsForIdle_ = true;
            // A sheet left waiting for its pair is played now.
            if (waitingCount_ > 0) toPlayer_.notify_one();
            toGenerator_.wait(lock, [&] { return waitingCount_ == 0 && !busy_; });
            generatorWaitsForIdle_ = false;
            TakePlayed(played);
            failure = failure_;
        }
        played.Destroy();
        if (rethrow && failure) std::rethrow_exception(failure);
    }

    CVXReport& report_;
    CvxPDFGraphics& graphics_;
    marvane::CmvFont* font_;
    const double pixelsPerUnitX_;
    const double pixelsPerUnitY_;
    IvxEventBarrier* previousBarrier_;
    const size_t maxWaiting_;  // sheets waiting at most

    std::shared_ptr<MetafileResources> resources_;
    std::unique_ptr<MetafilePictureCache> pictures_;
    std::mutex mutex_;
    // What each kind of thread waits for: sheets to play, room or the end of playing (the
    // generating thread), no preparing thread left inside a sheet (the preparing threads wait
    // on their own, see Preparer).
    std::condition_variable toPlayer_;
    std::condition_variable toGenerator_;
    std::condition_variable prepared_;
    std::array<Job, kMaxWaiting> waiting_;
    size_t waitingFirst_ = 0;
    size_t waitingCount_ = 0;
    size_t waitingBytes_ = 0;  // the records of the sheets waiting
    Sheets played_;
    size_t playedCount_ = 0;
    bool busy_ = false;
    bool stop_ = false;
    size_t threadsLeft_ = 0;  // stopped threads that have left this object (under the lock)
    // What the generating thread waits for, if anything (under the lock).
    bool generatorWaitsForRoom_ = false;
    bool generatorWaitsForIdle_ = false;
    std::exception_ptr failure_;
    bool playing_ = false;  // the playing thread runs (generating thread only)
    std::array<Preparation, kMaxWaiting + 1> preparing_;
    uint64_t handedOver_ = 0;
    // The layouts of the sheet being handed over, when this thread prepares them.
    std::vector<CvxTextLayoutBase*> staged_;
    // Layouts to delete: dropped since the last hand-over (generating thread only), and the
    // batches handed over (under the lock).
    std::vector<CvxTextLayoutBase*> dead_;
    std::vector<std::vector<CvxTextLayoutBase*>> graves_;
    IvxLayoutReaper* previousReaper_ = nullptr;
    bool reaping_ = false;
    std::array<Preparer, kMaxPreparingThreads> preparers_;
    size_t preparerCount_ = 0;
    size_t preparersStopped_ = 0;  // preparing threads that took their share to stop (under the lock)
    std::array<Preparer*, kMaxPreparingThreads> idle_{};
    size_t idlePreparers_ = 0;
};

}  // namespace

void SetPdfPlaybackThread(bool on) {
    g_playbackThread.store(on, std::memory_order_relaxed);
}

void SetPdfPreparingThreads(int count) {
    g_preparingThreads.store(count, std::memory_order_relaxed);
}

void SetPdfWaitingSheets(int count) {
    g_waitingSheets.store(count, std::memory_order_relaxed);
}

namespace {

bool WritePages(CVXReport& report, CvxPDFGraphics& graphics, bool generate) {
    CvxPageEngineImpl* engine = PageEngineOf(report);
    if (!engine) throw marvane::CvxException(u"The report has no page engine.");
    PdfSheetWriter sheets(report, graphics);
    if (generate) return engine->GeneratePages(3, false, false, false, &sheets);
    PageMetafile* metafile = engine->GetPageMetafile();
    if (!metafile) return false;
    for (int32_t i = 0; i < metafile->GetPageCount(); ++i) {
        const MetafilePage& page = *metafile->PageAt(i);
        sheets.AddSheet(page, page.GetPageInfo());
    }
    sheets.EndSheets(*metafile);
    return true;
}

}  // namespace

bool WritePDFPages(CVXReport& report, CvxPDFGraphics& graphics, bool generate) {
    return WritePages(report, graphics, generate);
}

int32_t WritePDF(CVXReport& report, CVXE2PDFOption& option, marvane::CmvBinDataPackage& package,
                 bool firstAttempt, bool generate) {
    try {
        CvxPDFGraphics graphics(&report.GetFontPool(), &package);
        CvxPDFWriter& writer = graphics.writer();
        ConfigurePdfWriter(writer, option, report.Title, !firstAttempt);
        if (!graphics.OpenDocument()) throw marvane::CvxException(u"Failed to open PDF writer.");
        ApplyPdfSecurity(*writer.document(), option);
        if (option.SmartEncode && !writer.embedFonts && !writer.allUnicode) {
            // A first pass that writes nothing finds the fonts whose text a single-byte
            // encoding cannot hold; the writing pass gives those Identity-H.
            writer.scanOnly = true;
            writer.StartScan();
            const bool scanned = WritePages(report, graphics, generate);
            writer.scanOnly = false;
            graphics.EndPage();
            if (!scanned) return -1;
        }
        if (!WritePages(report, graphics, generate)) return -1;
        if (CvxPageEngineImpl* engine = PageEngineOf(report))
            if (PageMetafile* metafile = engine->GetPageMetafile()) metafile->TrimPictureCache();
        return graphics.CloseDocument() ? 0 : -1;
    } catch (const marvane::CpdfException& e) {
        if (!firstAttempt || e.pdfError() != marvane::kPdfErrCannotEncode) throw;
        report.EndProgressUI();
        return 1;
    }
}

bool ExportToPDF(CVXReport& report, CVXE2PDFOption& option, marvane::CmvBinDataPackage& package) {
    CvxPageEngineImpl* engine = PageEngineOf(report);
    bool generate = false;
    bool done = false;
    try {
        if (!engine)
            throw marvane::CvxException(u"Page generation is not available: the report's pages "
                                        u"cannot be generated, so no PDF document is written.");
        generate = engine->GetPageCount() == 0;
        int32_t result = WritePDF(report, option, package, true, generate);
        if (result == 1) {
            package.Clear();
            result = WritePDF(report, option, package, false, generate);
        }
        done = result == 0;
    } catch (const std::exception& e) {
        report.EndProgressUI();
        marvane::ShowTaskException(e, "ExportToPDF");
    } catch (...) {
        report.EndProgressUI();
        report.ReportUnknownError(u"ExportToPDF");
    }
    // Pages made for the export go with it; a preview's pages stay.
    if (generate) engine->ReleasePageMetafile();
    if (!done) package.Clear();
    return done;
}

}  // namespace vexil

