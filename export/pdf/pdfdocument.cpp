#include "export/pdf/pdfdocument.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <thread>

#include <pthread.h>
#include <sched.h>
#include <utility>

#include "core/exceptions.h"
#include "core/fontfiles.h"
#include "core/fonts.h"
#include "core/helperthreads.h"
#include "core/strings.h"
#include "export/pdf/pdfencoders.h"
#include "export/pdf/pdfencrypt.h"
#include "export/pdf/pdffontcache.h"
#include "export/pdf/pdffonts.h"
#include "export/pdf/pdfimage.h"
#include "export/pdf/pdfttfont.h"

namespace marvane {

namespace {

// The most room a page's content stream starts with (see lastContentSize_): a page of pictures
// does not make every page after it take that much.
constexpr int32_t kMaxContentRoomAhead = 4 << 20;

bool IsLeapYear(int year) {
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

int DaysInMonth(int year, int month) {
    switch (month) {
        case 2:
            return IsLeapYear(year) ? 29 : 28;
        case 4:
        case 6:
        case 9:
        case 11:
            return 30;
        default:
            return 31;
    }
}

CpdfOutline* AsOutline(CpdfObject* o) {
    return o && o->kind() == kPdfKindOutline ? static_cast<CpdfOutline*>(o) : nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Page tree

CpdfPages::CpdfPages() : CpdfDict(kPdfKindPages) {
    AddName("Type", "Pages");
    Add("Kids", std::make_unique<CpdfArray>());
    AddNumber("Count", 0);
}

void CpdfPages::AddKid(CpdfDict* child) {
    if (!child) throw CpdfException(kPdfErrArgument, 0);
    if (child->GetItem("Parent")) throw CpdfException(kPdfErrHasParent, 0);
    auto* kids = Get<CpdfArray>("Kids", kPdfKindArray);
    if (!kids) throw CpdfException(kPdfErrNoKids, 0);
    child->Add("Parent", this);
    kids->Add(child);
    if (child->kind() == kPdfKindPage) static_cast<CpdfPage*>(child)->parent_ = this;
}

int32_t CpdfPages::CountPages() const {
    auto* kids = Get<CpdfArray>("Kids", kPdfKindArray);
    if (!kids) return 0;
    int32_t n = 0;
    for (size_t i = 0; i < kids->size(); ++i) {
        CpdfObject* kid = kids->GetItem(i);
        if (kid->kind() == kPdfKindPage) {
            ++n;
        } else if (kid->kind() == kPdfKindPages && kid != this) {
            n += static_cast<CpdfPages*>(kid)->CountPages();
        }
    }
    return n;
}

void CpdfPages::BeforeWrite(CpdfStream&, CpdfEncryptor*) {
    if (!GetItem("Kids", kPdfKindArray)) throw CpdfException(kPdfErrNoKids, 0);
    Set("Count", std::make_unique<CpdfNumber>(CountPages()));
}

CpdfCatalog* CpdfCatalog::Create(CpdfXrefTable& xref) {
    CpdfCatalog* catalog = xref.Register(std::make_unique<CpdfCatalog>());
    CpdfPages* pages = xref.Register(std::make_unique<CpdfPages>());
    catalog->Add("Pages", pages);
    return catalog;
}

CpdfCatalog::CpdfCatalog() : CpdfDict(kPdfKindCatalog) {
    AddName("Type", "Catalog");
}

CpdfPages* CpdfCatalog::GetPages() const {
    CpdfObject* pages = GetItem("Pages");
    if (!pages || pages->kind() != kPdfKindPages) throw CpdfException(kPdfErrNoPageRoot, 0);
    return static_cast<CpdfPages*>(pages);
}

// ---------------------------------------------------------------------------------------------
// Outline

CpdfOutline::CpdfOutline() : CpdfDict(kPdfKindOutline) {
    AddNumber("_OPENED", 1)->SetHidden(true);
    AddName("Type", "Outlines");
}

void CpdfOutline::SetDest(std::unique_ptr<CpdfArray> destination) {
    Set("Dest", std::move(destination));
}

bool CpdfOutline::IsOpen() const {
    auto* opened = Get<CpdfNumber>("_OPENED", kPdfKindNumber);
    return opened && opened->value() != 0;
}

int32_t CpdfOutline::CountVisible(const CpdfOutline* item) {
    // Iterative, so a deeply nested outline cannot exhaust the stack.
    int32_t n = 0;
    std::vector<CpdfOutline*> pending;
    if (CpdfOutline* first = AsOutline(item->GetItem("First"))) pending.push_back(first);
    while (!pending.empty()) {
        CpdfOutline* child = pending.back();
        pending.pop_back();
        ++n;
        if (CpdfOutline* next = AsOutline(child->GetItem("Next"))) pending.push_back(next);
        if (child->IsOpen()) {
            if (CpdfOutline* first = AsOutline(child->GetItem("First"))) pending.push_back(first);
        }
    }
    return n;
}

void CpdfOutline::BeforeWrite(CpdfStream&, CpdfEncryptor*) {
    int32_t n = CountVisible(this);
    if (n == 0) {
        Remove("Count");
        return;
    }
    if (!IsOpen()) n = -n;
    Set("Count", std::make_unique<CpdfNumber>(n));
}

// ---------------------------------------------------------------------------------------------
// Information dictionary

const char* CpdfInfo::KeyOf(int index) {
    static const char* const kKeys[kPdfInfoCount] = {
        "CreationDate", "ModDate", "Author",   "Creator", "Producer",
        "Title",        "Subject", "Keywords", "Trapped", "GTS_PDFXVersion"};
    return index >= 0 && index < kPdfInfoCount ? kKeys[index] : nullptr;
}

void CpdfInfo::SetText(int index, std::u16string_view text) {
    const char* key = KeyOf(index);
    if (!key || index == kPdfInfoCreationDate || index == kPdfInfoModDate)
        throw CpdfException(kPdfErrArgument, 0);
    if (index == kPdfInfoTrapped) {
        std::string name;
        for (char16_t c : text.substr(0, 127)) name.push_back(static_cast<char>(c & 0xFF));
        Set(key, std::make_unique<CpdfName>(name));
    } else {
        Set(key, std::make_unique<CpdfUtf16String>(text));
    }
}

void CpdfInfo::SetDate(int index, int year, int month, int day, int hour, int minute, int second,
                       char zoneSign, int zoneHours, int zoneMinutes) {
    if (index != kPdfInfoCreationDate && index != kPdfInfoModDate)
        throw CpdfException(kPdfErrArgument, 0);
    bool valid = year >= 0 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
                 day <= DaysInMonth(year, month) && hour >= 0 && hour <= 23 && minute >= 0 &&
                 minute <= 59 && second >= 0 && second <= 59 &&
                 (zoneSign == ' ' || zoneSign == '+' || zoneSign == '-' || zoneSign == 'Z') &&
                 zoneHours >= 0 && zoneHours <= 23 && zoneMinutes >= 0 && zoneMinutes <= 59;
    if (!valid) throw CpdfException(kPdfErrDate, 0);

    char text[32] = "D:";
    int values[6] = {year, month, day, hour, minute, second};
    char* p = text + 2;
    for (int k = 0; k < 6; ++k) {
        int width = k == 0 ? 5 : 3;
        FormatZeroPadded(p, values[k], width);
        p += width - 1;
    }
    if (zoneSign != ' ') {
        *p++ = zoneSign;
        FormatZeroPadded(p, zoneHours, 3);
        p += 2;
        *p++ = '\'';
        FormatZeroPadded(p, zoneMinutes, 3);
        p += 2;
        *p++ = '\'';
    }
    Set(KeyOf(index), std::make_unique<CpdfString>(std::string_view(text, p - text)));
}

const std::u16string* CpdfInfo::GetText(int index) const {
    const char* key = KeyOf(index);
    if (!key) return nullptr;
    size_t i = FindEntry(key);
    if (i == npos) return nullptr;
    CpdfObject* value = entries()[i].value->Resolve();
    if (value->kind() != kPdfKindUtf16String) return nullptr;
    return &static_cast<CpdfUtf16String*>(value)->text();
}

// ---------------------------------------------------------------------------------------------
// CpdfDocument

// Compresses content streams on a few threads of its own: the document hands over pages' bytes
// in file order and takes the compressed bytes back in the same order, the oldest first, before
// more than `capacity` pages are in its hands. Owns its buffers; it knows nothing of the
// document.
//
// Each thread sleeps on a condition of its own and is woken by name: a condition shared by all
// of them makes a wake-up wait until the thread woken before actually runs (glibc switches the
// condition's groups of waiters), which on a busy machine stalls the thread that plays the pages.
// Waking a sleeping thread is dear for the caller (on a virtual machine the better part of a
// small page's playing), so a thread is woken for a few pages' bytes, not for each page: a thread
// at work takes the pages handed over meanwhile without being woken, and another one is woken
// only while the bytes not started outgrow what those at work have.
class CpdfPageDeflater {
public:
    struct Job {
        CpdfStream source;
        CpdfStream deflated;
        std::exception_ptr failure;
        bool started = false;  // both flags under the lock
        bool done = false;
    };

    // Up to `threads` helper threads of the process (core/helperthreads.h) compress; with none
    // to be had the caller compresses each page as it hands it over.
    explicit CpdfPageDeflater(int threads)
        : capacity_(static_cast<size_t>(std::max(threads, 1)) * kPagesPerThread),
          workers_(static_cast<size_t>(threads)) {
        idle_.reserve(workers_.size());
        // Each thread's compressor is made here, before any page: the memory a document holds
        // then does not depend on when a thread first gets work.
        for (Worker& w : workers_) w.deflater = std::make_unique<CpdfDeflater>();
        for (Worker& w : workers_) {
            if (!StartHelper([this, &w] { Run(w); })) break;
            std::lock_guard<std::mutex> lock(mutex_);
            ++started_;
        }
        for (size_t i = started_; i < workers_.size(); ++i) workers_[i].deflater.reset();
        if (started_ == 0) inline_ = std::make_unique<CpdfDeflater>();
    }
    ~CpdfPageDeflater() { Stop(); }

    // Tells the threads to end (after the bytes they compress now) without waiting for them;
    // the destructor joins them. Nothing may be handed over afterwards.
    void RequestStop() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        for (Worker& w : workers_) w.wake.notify_all();
    }

    // Pages handed over and not taken back yet.
    size_t pending() const { return jobs_.size(); }
    bool full() const { return jobs_.size() >= capacity_; }

    // Takes the bytes of `source` (left empty) and queues them for compression.
    void Start(CpdfStream& source) {
        auto job = std::make_shared<Job>();
        MoveStreamBytes(source, job->source);
        if (inline_) {
            DeflateInline(*job);
            jobs_.push_back(std::move(job));
            return;
        }
        const size_t bytes = static_cast<size_t>(job->source.size());
        Worker* woken = nullptr;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            jobs_.push_back(std::move(job));
            waitingBytes_ += bytes;
            if (waitingBytes_ >= kBytesPerWake * (Awake() + 1)) woken = TakeIdle();
        }
        if (woken) woken->wake.notify_one();
    }

    // Takes the bytes of `source` (left empty) into the new `job` and has an idle thread
    // compress them at once; the caller takes them back by Take, in any order. Pages handed
    // over by Start are not waited for (TakeOldest) while such bytes are in hand. On failure
    // the bytes stay in `source`.
    void StartAhead(CpdfStream& source, const std::shared_ptr<Job>& job) {
        MoveStreamBytes(source, job->source);
        if (inline_) {
            DeflateInline(*job);
            try {
                ahead_.push_back(job);
            } catch (...) {
                job->deflated.Free();
                throw;
            }
            return;
        }
        Worker* woken = nullptr;
        try {
            std::lock_guard<std::mutex> lock(mutex_);
            ahead_.push_back(job);
            waitingBytes_ += static_cast<size_t>(job->source.size());
            woken = TakeIdle();
        } catch (...) {
            MoveStreamBytes(job->source, source);
            throw;
        }
        if (woken) woken->wake.notify_one();
    }

    // Waits for the bytes handed over by StartAhead and moves them, compressed, into
    // `deflated`; rethrows the failure of their compression.
    void Take(Job& job, CpdfStream& deflated) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            if (!job.started && Awake() == 0)
                if (Worker* w = TakeIdle()) w->wake.notify_one();
            ownerWaits_ = true;
            done_.wait(lock, [&] { return job.done; });
            ownerWaits_ = false;
            for (auto it = ahead_.begin(); it != ahead_.end(); ++it)
                if (it->get() == &job) {
                    ahead_.erase(it);
                    break;
                }
        }
        if (job.failure) std::rethrow_exception(job.failure);
        MoveStreamBytes(job.deflated, deflated);
    }

    // Waits for the oldest page handed over and moves its compressed bytes into `deflated`;
    // rethrows the failure of its compression.
    void TakeOldest(CpdfStream& deflated) {
        std::shared_ptr<Job> job;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            if (!jobs_.front()->done) {
                // About to wait: the bytes not started get threads, one for each wake-up's
                // worth of them, and at least one.
                const size_t wanted = std::max<size_t>(1, waitingBytes_ / kBytesPerWake);
                while (NextJob() && Awake() < wanted)
                    if (Worker* w = TakeIdle()) {
                        w->wake.notify_one();
                    } else {
                        break;
                    }
            }
            ownerWaits_ = true;
            done_.wait(lock, [this] { return jobs_.front()->done; });
            ownerWaits_ = false;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        if (job->failure) std::rethrow_exception(job->failure);
        MoveStreamBytes(job->deflated, deflated);
    }

private:
    struct Worker {
        std::condition_variable wake;
        std::unique_ptr<CpdfDeflater> deflater;
        bool idle = false;  // in idle_, waiting to be woken (under the lock)
    };

    // Stops the threads and waits until each has counted itself out, its last touch of this.
    void Stop() {
        RequestStop();
        std::unique_lock<std::mutex> lock(mutex_);
        exited_.wait(lock, [this] { return stopped_ == started_; });
    }

    // Compresses a job's bytes on the calling thread (no helper thread to be had).
    void DeflateInline(Job& job) {
        try {
            inline_->Deflate(job.source.data(), static_cast<size_t>(job.source.size()),
                             job.deflated);
        } catch (...) {
            job.failure = std::current_exception();
        }
        job.source.Free();
        job.started = job.done = true;
    }

    // Under the lock: the threads not waiting to be woken (at work, or woken and not yet at it).
    size_t Awake() const { return started_ - idle_.size(); }

    // Under the lock: an idle thread taken off the list to be woken, or null.
    Worker* TakeIdle() {
        if (idle_.empty()) return nullptr;
        Worker* w = idle_.back();
        idle_.pop_back();
        w->idle = false;
        return w;
    }

    // Under the lock: the oldest page no thread has started, else the oldest bytes handed over
    // by StartAhead, or null.
    Job* NextJob() {
        for (const auto& j : jobs_)
            if (!j->started) return j.get();
        for (const auto& j : ahead_)
            if (!j->started) return j.get();
        return nullptr;
    }

    void Run(Worker& self) {
        MarkHelperThread();
        CpdfDeflater& deflater = *self.deflater;
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            Job* job = nullptr;
            while (!stop_ && !(job = NextJob())) {
                // Idle until a page is handed over (which takes this thread off the list).
                self.idle = true;
                idle_.push_back(&self);
                self.wake.wait(lock, [&] { return stop_ || !self.idle; });
            }
            if (stop_) {
                ++stopped_;
                exited_.notify_all();
                return;
            }
            // The job is the worker's until it is done (the owner takes only done jobs): work
            // without the lock.
            job->started = true;
            waitingBytes_ -= static_cast<size_t>(job->source.size());
            lock.unlock();
            std::exception_ptr failure;
            try {
                deflater.Deflate(job->source.data(), static_cast<size_t>(job->source.size()),
                                  job->deflated);
            } catch (...) {
                failure = std::current_exception();
            }
            job->source.Free();
            lock.lock();
            job->failure = failure;
            job->done = true;
            // The owner is told only when it waits for a page.
            if (ownerWaits_) done_.notify_one();
        }
    }

    // Pages in hand per thread: a thread that finishes one takes the next without being woken,
    // and the caller waits for the oldest only when compression is well behind, not whenever
    // a thread is slow to get a processor.
    static constexpr size_t kPagesPerThread = 4;
    // Bytes of pages not started for which an idle thread is woken, beyond those of the threads
    // awake: about four pages of a list report.
    static constexpr size_t kBytesPerWake = 96 * 1024;
    size_t waitingBytes_ = 0;  // of the jobs not started (under the lock)
    const size_t capacity_;
    std::mutex mutex_;
    std::condition_variable done_;
    bool ownerWaits_ = false;
    bool stop_ = false;
    std::deque<std::shared_ptr<Job>> jobs_;  // in file order
    // Handed over by StartAhead and not taken yet; shared with the streams that wait for them.
    std::deque<std::shared_ptr<Job>> ahead_;
    std::vector<Worker> workers_;  // the first started_ run
    std::vector<Worker*> idle_;  // threads waiting for a page, the last idle first
    size_t started_ = 0;          // threads that run (under the lock)
    size_t stopped_ = 0;          // threads that have counted themselves out (under the lock)
    std::condition_variable exited_;
    std::unique_ptr<CpdfDeflater> inline_;  // without threads
};

CpdfDocument::CpdfDocument(CpdfFontCache* fontCache) : fontCache_(fontCache) {
    if (!fontCache_) throw CpdfException(kPdfErrNoFontCache, 0);
    xref_ = std::make_unique<CpdfXrefTable>();
    catalog_ = CpdfCatalog::Create(*xref_);
    info_ = xref_->Register(std::make_unique<CpdfInfo>());
    rootPages_ = catalog_->GetPages();
    currentPages_ = rootPages_;
}

CpdfDocument::~CpdfDocument() {
    // The compression threads end while the objects are deleted: they hold only bytes of their
    // own (the jobs are the compressor's), and deflater_ joins them last.
    if (deflater_) deflater_->RequestStop();
    xref_.reset();
}

void CpdfDocument::SetCompression(int flags) {
    if (flags < 0 || flags > 255) throw CpdfException(kPdfErrCompression, flags);
    compression_ = flags;
}

void CpdfDocument::SetVersionIndex(int index) {
    versionIndex_ = index >= 0 && index <= 5 ? index : kDefaultVersionIndex;
}

void CpdfDocument::SetVersion(std::u16string_view text) {
    if (text.size() == 3 && text[0] == u'1' && text[1] == u'.' && text[2] >= u'2' &&
        text[2] <= u'7') {
        versionIndex_ = text[2] - u'2';
    } else {
        versionIndex_ = kDefaultVersionIndex;
    }
}

CpdfPage* CpdfDocument::AddPage() {
    ReserveRoom(pages_);
    CpdfPage* page = CpdfPage::Create(*xref_);
    currentPages_->AddKid(page);
    pages_.push_back(page);
    if (compression_ & kPdfCompressContent) page->SetCompression(kPdfFilterFlate);
    if (lastContentSize_ > 0) {
        try {
            page->contents()->data().Grow(lastContentSize_ + lastContentSize_ / 8);
        } catch (const std::bad_alloc&) {
            // Only a help: the stream grows as it is written, or fails there.
        }
    }
    currentPage_ = page;
    return page;
}

void CpdfDocument::MoveLastPagesToFront(int count) {
    if (count <= 0 || pages_.empty()) return;
    const size_t n = std::min(static_cast<size_t>(count), pages_.size());
    // Every page is a kid of the root node, in the order of the list.
    auto* kids = rootPages_->Get<CpdfArray>("Kids", kPdfKindArray);
    if (!kids || kids->size() != pages_.size()) throw CpdfException(kPdfErrNoKids, 0);
    kids->MoveLastToFront(n);
    std::rotate(pages_.begin(), pages_.end() - static_cast<ptrdiff_t>(n), pages_.end());
}

CpdfPage* CpdfDocument::GetPage(int index) const {
    if (index < 0 || index >= pageCount()) throw CpdfException(kPdfErrPageIndex, 0);
    return pages_[static_cast<size_t>(index)];
}

CpdfExtGState* CpdfDocument::CreateExtGState() {
    return xref_->Register(std::make_unique<CpdfExtGState>());
}

namespace {

// A memory stream laid over the caller's bytes for the time of one read; it never frees or
// grows them.
class BorrowedStream {
public:
    BorrowedStream(const void* bytes, size_t size) {
        if (!bytes || size == 0 || size > INT32_MAX) throw CpdfException(kPdfErrArgument, 0);
        stream.Attach(const_cast<void*>(bytes), static_cast<int32_t>(size));
    }
    ~BorrowedStream() { stream.Detach(); }
    CmvMemoryStream stream;
};

}  // namespace

CpdfImage* CpdfDocument::AddJpegImage(const void* bytes, size_t size) {
    BorrowedStream in(bytes, size);
    CpdfImage* image = CpdfImage::Create(*xref_);
    image->LoadJpeg(in.stream);
    return image;
}

CpdfImage* CpdfDocument::AddPngImage(const void* bytes, size_t size) {
    BorrowedStream in(bytes, size);
    CpdfImage* image = CpdfImage::Create(*xref_);
    if (compression_ & kPdfCompressPng) image->SetFilterFlags(kPdfFilterFlate);
    image->CheckPngSignature(in.stream);
    return image;
}

CpdfImage* CpdfDocument::AddPixelImage(const uint8_t* pixels, int width, int height, int stride,
                                       int format) {
    CpdfImage* image = CpdfImage::Create(*xref_);
    image->LoadPixels(pixels, width, height, stride, format);
    return image;
}

CpdfOutline* CpdfDocument::AddOutline(CpdfOutline* parent, std::u16string_view title) {
    if (!parent) {
        if (!outlineRoot_) {
            outlineRoot_ = xref_->Register(std::make_unique<CpdfOutline>());
            catalog_->Set("Outlines", outlineRoot_);
        }
        parent = outlineRoot_;
    }
    auto created = std::make_unique<CpdfOutline>();
    created->Add("Title", std::make_unique<CpdfUtf16String>(title));
    CpdfOutline* item = xref_->Register(std::move(created));

    if (!parent->GetItem("First")) parent->Add("First", item);
    size_t last = parent->FindEntry("Last");
    if (last == CpdfDict::npos) {
        parent->Add("Last", item);
    } else {
        CpdfObject* previous = parent->entries()[last].value->Resolve();
        static_cast<CpdfDict*>(previous)->Set("Next", item);
        item->Add("Prev", previous);
        parent->ReplaceValue(last, item);
    }
    item->Add("Parent", parent);
    return item;
}

void CpdfDocument::SetInfoText(int index, std::u16string_view text) {
    info_->SetText(index, text);
}

void CpdfDocument::SetInfoDate(int index, int year, int month, int day, int hour, int minute,
                               int second, char zoneSign, int zoneHours, int zoneMinutes) {
    info_->SetDate(index, year, month, day, hour, minute, second, zoneSign, zoneHours, zoneMinutes);
}

void CpdfDocument::SetInfoDateNow(int index) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    if (!localtime_r(&now, &local)) throw CpdfException(kPdfErrDate, 0);
    long offset = local.tm_gmtoff;  // seconds east of UTC
    char sign = offset == 0 ? 'Z' : (offset > 0 ? '+' : '-');
    long minutes = (offset < 0 ? -offset : offset) / 60;
    // A leap second is written as the last second of its minute.
    int second = local.tm_sec > 59 ? 59 : local.tm_sec;
    info_->SetDate(index, local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                   local.tm_min, second, sign, static_cast<int>(minutes / 60),
                   static_cast<int>(minutes % 60));
}

void CpdfDocument::SetPageMode(int index) {
    static const char* const kModes[] = {"UseNone", "UseOutlines", "UseThumbs", "FullScreen"};
    if (index < 0 || index > 3) throw CpdfException(kPdfErrPageMode, index);
    catalog_->Set("PageMode", std::make_unique<CpdfName>(kModes[index]));
}

CpdfEncryptDict* CpdfDocument::AttachEncryption() {
    if (encryptDict_) return encryptDict_;
    // Objects already in the file were written in clear.
    if (streamed_) throw CpdfException(kPdfErrArgument, 0);
    encryptDict_ = xref_->Register(std::make_unique<CpdfEncryptDict>());
    if (!encryptDict_) throw CpdfException(kPdfErrNoEncryptDict, 0);
    xref_->trailer().Set("Encrypt", encryptDict_);
    return encryptDict_;
}

void CpdfDocument::SetEncryption(std::string_view owner, std::string_view user) {
    // Checked first, so a refused password leaves no unused encryption dictionary behind.
    if (owner.empty() || (!user.empty() && user == owner)) throw CpdfException(kPdfErrPassword, 0);
    AttachEncryption()->SetPasswords(owner, user);
}

void CpdfDocument::SetEncryptionWithRandomOwner(std::string_view user) {
    AttachEncryption()->SetRandomOwnerPassword(user);
}

void CpdfDocument::ClearPermissions(int32_t bits) {
    bits &= kPdfPermAll;
    if (!bits) return;
    if (!encryptDict_) AttachEncryption()->SetRandomOwnerPassword();
    encryptDict_->encryptor().ClearPermissions(bits);
}

const char* CpdfDocument::NextSubsetTag() {
    if (!subsetTag_[0]) {
        std::snprintf(subsetTag_, sizeof subsetTag_, "MVPDFA");
        return subsetTag_;
    }
    for (int k = 5; k >= 0; --k) {
        if (subsetTag_[k] != 'Z') {
            ++subsetTag_[k];
            break;
        }
        subsetTag_[k] = 'A';
    }
    return subsetTag_;
}

// ---------------------------------------------------------------------------------------------
// Font table

FontFace* CpdfDocument::FileFace(FontFace* face) {
    auto known = fileFaces_.find(face);
    if (known != fileFaces_.end()) return known->second;
    auto sameFile = [](const FontEntry* a, const FontEntry* b) {
        if (a == b) return true;
        // Entries without a folder are faces made outside the registry: only themselves.
        return a && b && a->folder && b->folder && a->faceIndex == b->faceIndex &&
               a->FullPath() == b->FullPath();
    };
    FontFace* result = face;
    for (const auto& [other, first] : fileFaces_) {
        if (other == first && sameFile(face->entry(), other->entry())) {
            result = other;
            break;
        }
    }
    fileFaces_[face] = result;
    return result;
}

FontFace* CpdfDocument::UsableFace(FontFace* face) const {
    auto it = replacedFaces_.find(face);
    return it != replacedFaces_.end() ? it->second : face;
}

CpdfTTFont* CpdfDocument::FindOrCreateFont(FontFace* face, int charset, bool embed,
                                           CpdfEncoder* encoder) {
    auto it = fonts_.find(FontKey{UsableFace(face), charset, static_cast<uint8_t>(embed)});
    if (it != fonts_.end() && it->second) return it->second;
    return CreateFont(face, charset, embed, encoder);
}

CpdfTTFont* CpdfDocument::GetEmbeddedFont(const CmvFont& font, bool embed, bool allUnicode) {
    FontFace* face = font.GetFontFace();
    if (!face) throw CpdfException(kPdfErrNoFont, 0);
    // An embedded font is the same program whatever its charset: one per file face.
    int charset = embed ? 0 : font.charset & 0xFF;
    if (embed) face = FileFace(face);
    auto it = fonts_.find(FontKey{UsableFace(face), charset, static_cast<uint8_t>(embed)});
    if (it != fonts_.end() && it->second) return it->second;
    CpdfEncoder* encoder = fontCache_->GetEncoder(face, embed, allUnicode, charset);
    return FindOrCreateFont(face, charset, embed, encoder);
}

CpdfTTFont* CpdfDocument::GetFont(const CmvFont& font, CpdfEncoder* encoder) {
    FontFace* face = font.GetFontFace();
    if (!face) throw CpdfException(kPdfErrNoFont, 0);
    return FindOrCreateFont(face, 0, false, encoder);
}

CpdfTTFont* CpdfDocument::CreateFont(FontFace* face, int charset, bool embed,
                                     CpdfEncoder* encoder) {
    if (!face || !encoder) throw CpdfException(kPdfErrArgument, 0);
    face = UsableFace(face);
    try {
        return MakeFont(face, charset, embed, encoder);
    } catch (const CpdfException& e) {
        const CmvFont* defaultFont = GetDefaultFont();
        FontFace* replacement = defaultFont ? defaultFont->GetFontFace() : nullptr;
        if (replacement && embed) replacement = FileFace(replacement);
        if (!replacement || replacement == face) throw;
        WriteCoreLog(StringFormat(u"The font '%s' cannot be written into the PDF document '%s' "
                                  u"(error 0x%.4x): its text is written in '%s'",
                                  face->GetName(), logName(), static_cast<int>(e.pdfError()),
                                  replacement->GetName()),
                     false);
        replacedFaces_[face] = replacement;
        return FindOrCreateFont(replacement, charset, embed, encoder);
    }
}

CpdfTTFont* CpdfDocument::MakeFont(FontFace* face, int charset, bool embed,
                                   CpdfEncoder* encoder) {
    CpdfTTFontDef* def = fontCache_->GetFontDef(face);
    FontKey key{face, charset, static_cast<uint8_t>(embed)};
    std::unique_ptr<CpdfTTFont> font;
    if (encoder->kind() == CpdfEncoder::kSingleByte) {
        font = std::make_unique<CpdfBasicTTFont>(this, def, static_cast<CpdfBasicEncoder*>(encoder),
                                                 embed);
    } else if (embed && !def->embeddingAllowed()) {
        // The licence forbids embedding: show the text with a font that is not embedded.
        if (refusedEmbedding_.insert(face).second)
            WriteCoreLog(StringFormat(u"The font '%s' may not be embedded (fsType 0x%.4x): "
                                      u"it is used without embedding in the PDF document '%s'",
                                      face->GetName(), static_cast<int>(def->fsType()),
                                      logName()),
                         false);
        CpdfEncoder* identity = fontCache_->GetEncoder(face, false, true, charset);
        font = std::make_unique<CpdfUnicodeFont>(this, def, identity);
    } else if (embed) {
        font = std::make_unique<CpdfEmbFont>(this, def, encoder);
    } else {
        // Only Identity-H reaches here: the code-page CMaps are never chosen.
        font = std::make_unique<CpdfUnicodeFont>(this, def, encoder);
    }
    if (compression_ & kPdfCompressFonts) font->SetFileFilter(kPdfFilterFlate);
    CpdfTTFont* made = xref_->Register(std::move(font));
    if (made->embedded()) made->SetSubsetTag(NextSubsetTag());
    fonts_[key] = made;
    return made;
}

CpdfEncoder* CpdfDocument::GetFontEncoder(const CmvFont& font) {
    return marvane::GetFontEncoder(fontCache_, font);
}

void CpdfDocument::WriteHeader(CpdfStream& out) {
    char header[32];
    int n =
        std::snprintf(header, sizeof header, "%%PDF-1.%d\n%%\xB7\xBE\xAD\xAA\n", versionIndex_ + 2);
    out.Write(header, n);
}

void CpdfDocument::SetDeflateThreads(int count) {
    deflateThreads_ = std::max(count, 0);
}

int ProcessorCores() {
    return UsableCores();
}

void MarkHelperThread() {
#ifdef SCHED_BATCH
    sched_param param{};
    param.sched_priority = 0;
    pthread_setschedparam(pthread_self(), SCHED_BATCH, &param);
#endif
}

int CpdfDocument::DeflateThreadCount() const {
    if (deflateThreads_ > 0) return deflateThreads_;
    // One core stays with the caller, who makes the pages.
    return std::clamp(ProcessorCores() - 1, 1, kMaxDeflateThreads);
}

void CpdfDocument::FinishPage(CpdfPage* page) {
    if (!page || encryptDict_) return;
    if (streamed_ && !output_) throw CpdfException(kPdfErrArgument, 0);  // already written
    if (!output_) {
        streamed_ = true;
        output_ = std::make_unique<CpdfStream>();
        WriteHeader(*output_);
    }
    CpdfStreamDict* contents = page->contents();
    page->CloseContent();
    lastContentSize_ = std::min(contents->data().size(), kMaxContentRoomAhead);
    if (!(contents->filterFlags() & kPdfFilterFlate)) {
        WritePendingContents(0);
        xref_->WriteEarly(contents, *output_, nullptr);
        xref_->WriteEarly(contents->lengthObject(), *output_, nullptr);
        contents->data().Free();
        return;
    }
    if (!deflater_) deflater_ = std::make_unique<CpdfPageDeflater>(DeflateThreadCount());
    if (deflater_->full()) WritePendingContents(deflater_->pending() - 1);
    deflater_->Start(contents->data());
    pendingContents_.push_back(contents);
    // Room ahead for what follows the pages (cross-reference table, fonts, page tree): the file
    // grows (and moves) here, while pages are still played, rather than once more at its end.
    const int32_t size = output_->size(), capacity = output_->capacity();
    if (capacity - size < size / 8 && capacity <= INT32_MAX / 2) {
        try {
            output_->Grow(capacity);
        } catch (const std::bad_alloc&) {
            // Only a help: the file grows when it is written, or fails there.
        }
    }
}

void CpdfDocument::WritePendingContents(size_t keep) {
    while (pendingContents_.size() > keep) {
        CpdfStreamDict* contents = pendingContents_.front();
        pendingContents_.pop_front();
        CpdfStream deflated;
        deflater_->TakeOldest(deflated);
        contents->AdoptDeflatedData(deflated);
        xref_->WriteEarly(contents, *output_, nullptr);
        xref_->WriteEarly(contents->lengthObject(), *output_, nullptr);
        contents->data().Free();
    }
}

void CpdfDocument::DeflateAhead(CpdfStreamDict* stream) {
    // The page threads compress only files without encryption (pages of an encrypted file are
    // kept until the end).
    if (!stream || !deflater_ || deflaterStopped_ || encryptDict_ ||
        !(stream->filterFlags() & kPdfFilterFlate))
        return;
    try {
        auto job = std::make_shared<CpdfPageDeflater::Job>();
        CpdfPageDeflater* deflater = deflater_.get();
        std::function<void(CpdfStream&)> take = [deflater, job](CpdfStream& deflated) {
            deflater->Take(*job, deflated);
        };
        deflater_->StartAhead(stream->data(), job);
        stream->SetPendingDeflate(std::move(take));
    } catch (const std::bad_alloc&) {
        // Only a help: the stream keeps its data and compresses it on writing.
    }
}

void CpdfDocument::WriteTo(CpdfStream& out) {
    if (output_) {
        WritePendingContents(0);
        // Streamed pages: continue the file already begun and hand it over.
        if (out.size() != 0) throw CpdfException(kPdfErrArgument, 0);
        // With its room: the rest of the file is written after it without moving it.
        out.Swap(*output_);
        output_.reset();
        out.Seek(0, 2);
    } else if (streamed_) {
        throw CpdfException(kPdfErrArgument, 0);  // the streamed file was handed over already
    } else {
        WriteHeader(out);
    }

    CpdfDict& trailer = xref_->trailer();
    trailer.Set("Root", catalog_);
    trailer.Set("Info", info_);
    CpdfEncryptor* encryptor = nullptr;
    if (encryptDict_) {
        encryptDict_->Prepare(info_, *xref_);
        // Readers derive the file key from the first identifier; a new file has both the same.
        auto ids = std::make_unique<CpdfArray>();
        ids->Add(std::make_unique<CpdfBinary>(encryptDict_->encryptor().fileId(), 16));
        ids->Add(std::make_unique<CpdfBinary>(encryptDict_->encryptor().fileId(), 16));
        trailer.Set("ID", std::move(ids));
        encryptor = &encryptDict_->encryptor();
    }
    xref_->Write(out, encryptor);
    // A streamed document is written once: its compression threads are done.
    if (streamed_ && deflater_) {
        deflater_->RequestStop();
        deflaterStopped_ = true;
    }
}

void CpdfDocument::SaveToMemory(CmvMemory& memory) {
    CpdfStream stream;
    WriteTo(stream);
    stream.DetachToMemory(memory);
}

}  // namespace marvane
