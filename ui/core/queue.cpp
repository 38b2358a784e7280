/*
 * Gives each thread a message queue and runs the traffic between threads: posting, sending across
 * threads with an answer, retrieving, dispatching, and the message loop on top. A queue is made at
 * a thread's first use and goes back to a pool when the thread ends. Posted messages and input
 * wait in rings, while quit, paint and timer messages are made up at retrieval from the queue's
 * state. A send links a record from the sender's stack into the target's list, and the target
 * answers it while it retrieves or waits. Whoever adds something for a thread raises that queue's
 * signal under its mutex, which is what a sleeping thread watches. The system lock is taken before
 * a queue's mutex.
 */
#include "ui/core/queue.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "ui/core/clock.h"
#include "ui/core/input.h"
#include "ui/core/windowimpl.h"

namespace vexil::ui {

namespace impl {

namespace {

// A waiting thread first spins this long for the next message before it sleeps: a message that
// follows within it (a send's answer, the next of a burst) costs no sleep and wake-up.
constexpr auto kSpinTime = std::chrono::microseconds(50);

// Its destructor runs at thread exit and is what tears the queue down, so a thread needs no
// explicit call to end its use of windows and messages.
struct QueueHolder {
    ThreadQueue* queue = nullptr;
    ~QueueHolder();
};
thread_local QueueHolder tlsQueue;

// Reuses a queue from the pool when there is one. The destructor below leaves a pooled queue
// emptied, so only the fields that mark a new life are set here.
ThreadQueue* AttachQueue() {
    System& s = Sys();
    std::lock_guard lock(s.lock);
    ThreadQueue* q;
    if (s.pool.empty()) {
        q = new ThreadQueue;
    } else {
        q = s.pool.back();
        s.pool.pop_back();
    }
    {
        // Another thread may still hold a pointer to this queue from its former life, so these
        // fields change under the mutex that posters and senders hold when they test `alive`.
        std::lock_guard ql(q->mutex);
        q->alive = true;
        // A reused queue gets a new number, so an id kept from the ended thread does not find the
        // new one.
        q->threadId = s.nextThreadId++;
        q->quit = false;
        q->quitCode = 0;
    }
    s.queues.push_back(q);
    tlsQueue.queue = q;
    return q;
}

// Frees the payloads of messages that nobody will dispatch; a message in a ring owns its payload.
void DropRing(MessageRing& ring) {
    while (ring.Count() > 0) {
        delete ring.At(0).msg.payload;
        ring.RemoveAt(0);
    }
}

// The order matters. Windows go first, while `queue` is still set and CurrentQueue() still finds
// this queue. Then `alive` is cleared so that nothing new gets in, and only then are the waiting
// sends answered and the rings emptied. The queue joins the pool last, when another thread may
// take it.
QueueHolder::~QueueHolder() {
    ThreadQueue* q = queue;
    if (!q) return;
    ReleaseThreadWindows(q);
    {
        std::lock_guard lock(q->mutex);
        // Senders and posters test this under the same mutex. Each send is therefore either linked
        // before this point, and answered by CancelSends below, or refused.
        q->alive = false;
    }
    // A null window matches every send, so all senders still waiting here get the result 0 instead
    // of waiting for a thread that is gone.
    CancelSends(q, HWnd{});
    {
        std::lock_guard lock(q->mutex);
        DropRing(q->posted);
        DropRing(q->input);
        q->displayEvents.clear();
        q->displayWaiting.store(false, std::memory_order_release);
        q->quit = false;
    }
    delete q->retrieved;
    q->retrieved = nullptr;
    q->timers.clear();
    q->hooks.clear();
    q->hookDepth = 0;
    q->idleCallbacks.clear();
    std::fill(std::begin(q->keys), std::end(q->keys), uint8_t{0});
    q->inSend = 0;
    q->lastError = 0;
    q->loop = nullptr;
    q->focusPending = nullptr;
    System& s = Sys();
    std::lock_guard lock(s.lock);
    q->focus = q->active = nullptr;
    q->paintCount.store(0, std::memory_order_relaxed);
    s.queues.erase(std::remove(s.queues.begin(), s.queues.end(), q), s.queues.end());
    // The queue is kept, not deleted: a sender or poster may still hold its pointer, lock its
    // mutex and find `alive` false.
    s.pool.push_back(q);
    queue = nullptr;
}

// The range 0 to 0 lets every message through. Otherwise both ends are included, so first == last
// picks a single message.
bool InRange(uint32_t message, uint32_t first, uint32_t last) {
    return (first == 0 && last == 0) || (message >= first && message <= last);
}

// Sleeps until the queue's signal moves away from `seen`, the clock reaches `deadline` (~0:
// never) or, with `capMicros` above 0, that much real time passed.
void WaitForSignal(ThreadQueue& q, uint32_t seen, uint64_t deadline, int64_t capMicros = 0) {
    // The wait has two stages: a short spin without the lock, then a sleep on the condition
    // variable. Callers read `seen` before they check for work, so a change between that check and
    // this call ends the wait at once.
    auto spinEnd = std::chrono::steady_clock::now() + kSpinTime;
    int spins = 0;
    while (q.signal.load(std::memory_order_acquire) == seen) {
        // The clock is read on every 64th round only (when the low six bits of `spins` are 0),
        // which keeps the spin itself cheap.
        if ((++spins & 63) == 0 && std::chrono::steady_clock::now() >= spinEnd) break;
#if defined(__x86_64__)
        __builtin_ia32_pause();
#endif
    }
    // The signal is raised with this mutex held, so it cannot move between the test in the loop
    // below and the start of the sleep; no wake-up gets lost. `sleepers` tells WakeLocked that a
    // notify is needed.
    std::unique_lock lock(q.mutex);
    ++q.sleepers;
    auto capEnd = std::chrono::steady_clock::now() + std::chrono::microseconds(capMicros);
    while (q.signal.load(std::memory_order_acquire) == seen) {
        uint64_t now = GetTickCount64();
        if (deadline != ~uint64_t{0} && now >= deadline) break;
        if (capMicros > 0 && std::chrono::steady_clock::now() >= capEnd) break;
        // A deadline on the virtual clock has no matching real time to sleep until. The thread
        // then sleeps until it is notified or the cap passes, and the loop compares the deadline
        // with the clock again.
        if (IsVirtualClock() || deadline == ~uint64_t{0}) {
            if (capMicros > 0)
                q.cv.wait_until(lock, capEnd);
            else
                q.cv.wait(lock);
        } else {
            // `now` is below `deadline` here, since the test above left the loop otherwise, so the
            // unsigned difference cannot wrap.
            auto until =
                std::chrono::steady_clock::now() + std::chrono::milliseconds(deadline - now);
            if (capMicros > 0) until = std::min(until, capEnd);
            q.cv.wait_until(lock, until);
        }
    }
    --q.sleepers;
}

// Runs the newest hook first. A hook may remove itself or others meanwhile: RemoveGetMessageHook
// only nulls the entry while `hookDepth` is above 0, and the outermost run erases the nulls. A
// hook added during the run lands behind the index and is first called for the next message.
void RunHooks(ThreadQueue& q, Msg& msg) {
    if (q.hooks.empty()) return;
    ++q.hookDepth;
    for (size_t i = q.hooks.size(); i-- > 0;) {
        if (i < q.hooks.size() && q.hooks[i]) q.hooks[i]->OnGetMessage(msg);
    }
    if (--q.hookDepth == 0)
        q.hooks.erase(std::remove(q.hooks.begin(), q.hooks.end(), nullptr), q.hooks.end());
}

// Completes a send for its sender, unless the sender gave up on it.
void CompleteSend(SendRecord* rec, uint64_t serial, ThreadQueue* sender, LResult result) {
    // `rec` lies on the sender's stack and may be gone after a timeout, so it is compared as an
    // address and touched only when found in the sender's own list. The serial tells it from a
    // later send whose record happens to lie at the same address.
    std::lock_guard lock(sender->mutex);
    for (SendRecord* r = sender->outstanding; r; r = r->outstanding) {
        if (r == rec && r->serial == serial) {
            r->result = result;
            r->done = true;
            WakeLocked(sender);
            return;
        }
    }
}

// Has to run before the sender's stack frame ends, on every way out of SendAcross, or the list
// would keep a pointer to a dead record.
void RemoveOutstanding(ThreadQueue& q, SendRecord* rec) {
    std::lock_guard lock(q.mutex);
    for (SendRecord** p = &q.outstanding; *p; p = &(*p)->outstanding) {
        if (*p == rec) {
            *p = rec->outstanding;
            return;
        }
    }
}

// Unlinks a send from the target's list (its mutex held); false when it is not there.
bool UnlinkSend(ThreadQueue& q, SendRecord* rec) {
    SendRecord* prev = nullptr;
    for (SendRecord* r = q.sendHead; r; prev = r, r = r->next) {
        if (r != rec) continue;
        if (prev)
            prev->next = r->next;
        else
            q.sendHead = r->next;
        // When the last record goes, the tail moves back to the one before it, or to null when the
        // list is now empty.
        if (q.sendTail == r) q.sendTail = prev;
        r->next = nullptr;
        q.sendsWaiting.store(q.sendHead != nullptr, std::memory_order_release);
        return true;
    }
    return false;
}

// Sends to another thread and waits for its answer. `rec` is in two lists: the sender's
// `outstanding`, where the answer is looked up, and the target's send list until the target takes
// it. False means that no answer came, with the last error set and `*result` left at 0.
bool SendAcross(ThreadQueue& me, ThreadQueue* target, HWnd hwnd, uint32_t message, WParam wParam,
                LParam lParam, uint32_t flags, uint32_t timeoutMs, LResult* result) {
    *result = 0;
    SendRecord rec;
    rec.hwnd = hwnd;
    rec.message = message;
    rec.wParam = wParam;
    rec.lParam = lParam;
    rec.sender = &me;
    rec.serial = Sys().sendSerial.fetch_add(1, std::memory_order_relaxed) + 1;
    {
        // This comes before the record is linked at the target, which may answer at once:
        // CompleteSend would drop an answer whose record it does not find here.
        std::lock_guard lock(me.mutex);
        rec.outstanding = me.outstanding;
        me.outstanding = &rec;
    }
    {
        std::lock_guard lock(target->mutex);
        WindowRecord* w = Lookup(hwnd);
        // Checked again under the target's mutex, because the window or its thread may have gone
        // since the caller looked. A record linked to a queue that is no longer alive would find
        // nobody to answer it.
        if (!target->alive || !w || w->queue.load(std::memory_order_acquire) != target) {
            target = nullptr;
        } else {
            if (target->sendTail)
                target->sendTail->next = &rec;
            else
                target->sendHead = &rec;
            target->sendTail = &rec;
            target->sendsWaiting.store(true, std::memory_order_release);
            WakeLocked(target);
        }
    }
    if (!target) {
        RemoveOutstanding(me, &rec);
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    // The value ~0 stands for no deadline. With the tick count at 1000 and a timeout of 200, the
    // deadline is 1200.
    const uint64_t deadline = timeoutMs == kInfinite ? ~uint64_t{0} : GetTickCount64() + timeoutMs;
    for (;;) {
        uint32_t seen;
        bool incoming;
        {
            // Answers and incoming sends both arrive under this mutex and raise the signal, so
            // what comes after these checks moves the signal past `seen` and ends the wait below.
            std::lock_guard lock(me.mutex);
            if (rec.done) {
                *result = rec.result;
                break;
            }
            incoming = me.sendHead != nullptr;
            seen = me.signal.load(std::memory_order_acquire);
        }
        // Answering sends while waiting keeps two threads that send to each other from waiting
        // forever. With SMTO_BLOCK they stay in the list until this call is over.
        if (incoming && !(flags & SMTO_BLOCK)) {
            ServiceSends(me);
            continue;
        }
        if (deadline != ~uint64_t{0} && GetTickCount64() >= deadline) {
            bool unlinked;
            {
                std::lock_guard lock(target->mutex);
                // Success means that the target had not taken the message and will not see it.
                // Failure means that it has: its answer is either there already and still counts,
                // or the handler is running and its later answer finds no record. In that last
                // case the handler goes on after this call returned false.
                unlinked = UnlinkSend(*target, &rec);
            }
            bool done = false;
            {
                std::lock_guard lock(me.mutex);
                done = !unlinked && rec.done;
                if (done) *result = rec.result;
            }
            if (done) break;
            RemoveOutstanding(me, &rec);
            SetLastError(ERROR_TIMEOUT);
            return false;
        }
        WaitForSignal(me, seen, deadline);
    }
    RemoveOutstanding(me, &rec);
    return true;
}

// On false the payload still belongs to the caller; on true the ring owns it.
bool PostTo(ThreadQueue* q, HWnd hwnd, uint32_t message, WParam wParam, LParam lParam,
            MessagePayload* payload) {
    QueuedMessage m;
    m.msg = Msg{hwnd,           message, wParam, lParam, static_cast<uint32_t>(GetTickCount64()),
                GetCursorPos(), payload};
    std::lock_guard lock(q->mutex);
    // The queue and the window are checked under the mutex that also guards the push, so no
    // message enters a queue after its thread has shut it down.
    if (!q->alive) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    if (hwnd) {
        WindowRecord* w = Lookup(hwnd);
        if (!w || w->queue.load(std::memory_order_relaxed) != q) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return false;
        }
    }
    if (!q->posted.Push(m, kPostedMessageLimit)) {
        SetLastError(ERROR_NOT_ENOUGH_QUOTA);
        return false;
    }
    WakeLocked(q);
    return true;
}

// A null window posts to the calling thread's own queue. The desktop takes no posted messages and
// fails like a stale handle.
bool PostInternal(HWnd hwnd, uint32_t message, WParam wParam, LParam lParam,
                  MessagePayload* payload) {
    ThreadQueue* q;
    if (!hwnd) {
        q = &CurrentQueue();
    } else {
        WindowRecord* w = Lookup(hwnd);
        q = w && !w->IsDesktop() ? w->queue.load(std::memory_order_acquire) : nullptr;
        if (!q) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return false;
        }
    }
    return PostTo(q, hwnd, message, wParam, lParam, payload);
}

// Takes (or, without `remove`, copies) the first message of a ring for the filter.
bool TakeFromRing(ThreadQueue& q, MessageRing ThreadQueue::*ring, HWnd filter, uint32_t first,
                  uint32_t last, bool remove, QueuedMessage* out) {
    // Without a window filter one pass under the mutex is enough, and messages without a window
    // match too.
    if (!filter) {
        std::lock_guard lock(q.mutex);
        MessageRing& r = q.*ring;
        for (size_t i = 0; i < r.Count(); ++i) {
            if (!InRange(r.At(i).msg.message, first, last)) continue;
            *out = r.At(i);
            if (remove) r.RemoveAt(i);
            return true;
        }
        return false;
    }
    // Which windows lie inside the filter's is asked under the system lock, which comes before
    // a queue's mutex: the candidates are noted, judged, and the one found taken by its number.
    for (;;) {
        std::vector<std::pair<uint64_t, HWnd>> candidates;
        {
            std::lock_guard lock(q.mutex);
            MessageRing& r = q.*ring;
            for (size_t i = 0; i < r.Count(); ++i) {
                const QueuedMessage& c = r.At(i);
                // A message posted to the thread and not to a window cannot lie inside the
                // filter's window, so it stays in the ring.
                if (InRange(c.msg.message, first, last) && c.msg.hwnd)
                    candidates.emplace_back(c.seq, c.msg.hwnd);
            }
        }
        uint64_t chosen = 0;
        for (const auto& [seq, hwnd] : candidates) {
            if (hwnd == filter || IsChild(filter, hwnd)) {
                chosen = seq;
                break;
            }
        }
        if (!chosen) return false;
        // The mutex was free while the candidates were judged, so the message is looked up again
        // by its number, as its index may have changed. If it is gone, the loop starts over with a
        // fresh list.
        std::lock_guard lock(q.mutex);
        MessageRing& r = q.*ring;
        for (size_t i = 0; i < r.Count(); ++i) {
            if (r.At(i).seq != chosen) continue;
            *out = r.At(i);
            if (remove) r.RemoveAt(i);
            return true;
        }
    }
}

// Removes the message numbered `seq` from a ring (dropping what it owns).
void DropFromRing(ThreadQueue& q, MessageRing ThreadQueue::*ring, uint64_t seq) {
    std::lock_guard lock(q.mutex);
    MessageRing& r = q.*ring;
    for (size_t i = 0; i < r.Count(); ++i) {
        if (r.At(i).seq != seq) continue;
        delete r.At(i).msg.payload;
        r.RemoveAt(i);
        return;
    }
}

// Called only for messages that are really removed, so a peek that leaves the message in place
// changes neither the message time and position nor runs the hooks.
void NoteRetrieved(ThreadQueue& q, Msg& msg) {
    q.lastTime = msg.time;
    q.lastPos = msg.pt;
    RunHooks(q, msg);
}

// The core of GetMessage and PeekMessage.
bool Retrieve(ThreadQueue& q, Msg* out, HWnd filter, uint32_t first, uint32_t last, bool remove,
              bool wait, bool wakeOnSends = false) {
    // At most one payload is held between retrieval and dispatch. A nested retrieval inside a
    // handler does not free the handler's payload, because DispatchMessage has taken it over by
    // then.
    if (remove && q.retrieved) {
        // Retrieved before and never dispatched: dropped.
        delete q.retrieved;
        q.retrieved = nullptr;
    }
    bool woken = false;
    // Each round asks the sources in a fixed order: sends, display events, posted messages, input,
    // quit, paint, timers. It starts from the top after anything that ran or was dropped, so a
    // posted message goes before input, and a paint comes only when both rings have nothing for
    // the filter.
    for (;;) {
        // What arrives from here on moves the signal past `seen`, so the wait below cannot
        // miss it.
        const uint32_t seen = q.signal.load(std::memory_order_acquire);
        if (ServiceSends(q) && wakeOnSends) woken = true;
        if (q.displayWaiting.load(std::memory_order_acquire)) ApplyDisplayEvents(q);
        QueuedMessage m;
        if (TakeFromRing(q, &ThreadQueue::posted, filter, first, last, remove, &m)) {
            if (m.msg.hwnd && !Lookup(m.msg.hwnd)) {
                // Its window went: the message is dropped with what it owns.
                if (remove)
                    delete m.msg.payload;
                else
                    DropFromRing(q, &ThreadQueue::posted, m.seq);
                continue;
            }
            *out = m.msg;
            if (remove) {
                q.retrieved = m.msg.payload;
                NoteRetrieved(q, *out);
            }
            return true;
        }
        if (TakeFromRing(q, &ThreadQueue::input, filter, first, last, remove, &m)) {
            if (!Lookup(m.msg.hwnd)) {
                if (remove)
                    ApplyKeyChange(q, m);
                else
                    DropFromRing(q, &ThreadQueue::input, m.seq);
                continue;
            }
            *out = m.msg;
            if (remove) {
                ApplyKeyChange(q, m);
                const uint32_t message = m.msg.message;
                const bool mouse = (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) ||
                                   (message >= WM_NCMOUSEMOVE && message <= WM_NCMBUTTONDBLCLK);
                if (mouse && !PrepareMouseMessage(q, m)) continue;  // the click was eaten
                NoteRetrieved(q, *out);
            }
            return true;
        }
        // Quit is a flag and not a ring entry, so messages already posted and input come first. A
        // call with a window filter does not see it.
        if (!filter && InRange(WM_QUIT, first, last)) {
            std::unique_lock lock(q.mutex);
            if (q.quit) {
                *out = Msg{HWnd{},
                           WM_QUIT,
                           static_cast<WParam>(q.quitCode),
                           0,
                           static_cast<uint32_t>(GetTickCount64()),
                           GetCursorPos(),
                           nullptr};
                if (remove) q.quit = false;
                lock.unlock();
                if (remove) NoteRetrieved(q, *out);
                return true;
            }
        }
        // The count is a cheap test that spares the system lock when nothing needs painting.
        // Removing takes nothing away here: the window is found again on the next call until its
        // update region is emptied, as BeginPaint does.
        if (q.paintCount.load(std::memory_order_acquire) > 0 && InRange(WM_PAINT, first, last)) {
            HWnd paint;
            {
                std::lock_guard sl(Sys().lock);
                WindowRecord* f = filter ? Lookup(filter) : nullptr;
                if (!filter || f) {
                    WindowRecord* w = FindWindowToPaint(&q, f);
                    if (w) paint = w->Handle();
                }
            }
            if (paint) {
                *out = Msg{paint,          WM_PAINT, 0, 0, static_cast<uint32_t>(GetTickCount64()),
                           GetCursorPos(), nullptr};
                if (remove) NoteRetrieved(q, *out);
                return true;
            }
        }
        if (TakeTimerMessage(q, filter, first, last, remove, out)) {
            if (remove) NoteRetrieved(q, *out);
            return true;
        }
        // A peek ends here, so idle callbacks run only in calls that are ready to wait.
        if (!wait) return false;
        if (woken) {
            // An idle callback (or, for a loop that waits for a condition, a sent message) ran
            // and left nothing to retrieve: the caller's loop looks at its own state again.
            *out = Msg{HWnd{},         WM_NULL, 0, 0, static_cast<uint32_t>(GetTickCount64()),
                       GetCursorPos(), nullptr};
            return true;
        }
        // One callback runs per round, and then all sources are asked again, so a message that
        // came in meanwhile goes before the caller is woken with WM_NULL.
        if (RunIdleCallback()) {
            woken = true;
            continue;
        }
        WaitForSignal(q, seen, NextDeadline(q));
    }
}

}  // namespace

// A ring over a vector that grows when it is full, from 64 entries by doubling up to `limit`. With
// a limit of 100 it goes from 64 to 100, and the 101st message is refused. False leaves the ring
// unchanged.
bool MessageRing::Push(const QueuedMessage& m, uint32_t limit) {
    if (count_ == items_.size()) {
        if (count_ >= limit) return false;
        size_t size = std::min<size_t>(std::max<size_t>(items_.size() * 2, 64), limit);
        std::vector<QueuedMessage> grown(size);
        // The entries are copied in their logical order, so the oldest lands at index 0 and the
        // head can start there again.
        for (size_t i = 0; i < count_; ++i) grown[i] = At(i);
        items_.swap(grown);
        head_ = 0;
    }
    // The free slot follows the last entry and wraps around: with the head at 62, 3 entries and 64
    // slots it is 65 % 64 = 1.
    QueuedMessage& slot = items_[(head_ + count_) % items_.size()];
    slot = m;
    // Overwrites whatever number came with the message. These numbers let a message be found again
    // after the lock was released, when its index may have changed.
    slot.seq = ++serial_;
    ++count_;
    return true;
}

// Removing the oldest only moves the head. Elsewhere the later entries move down by one, which
// keeps their order. The payload is not freed; the caller has taken it or deletes it first.
void MessageRing::RemoveAt(size_t i) {
    if (i >= count_) return;
    if (i == 0) {
        head_ = (head_ + 1) % items_.size();
    } else {
        for (size_t k = i; k + 1 < count_; ++k) At(k) = At(k + 1);
    }
    --count_;
    if (count_ == 0) head_ = 0;
}

ThreadQueue& CurrentQueue() {
    if (tlsQueue.queue) return *tlsQueue.queue;
    return *AttachQueue();
}

// The caller holds the queue's mutex. One notify is enough, since only the queue's own thread
// sleeps on it.
void WakeLocked(ThreadQueue* q) {
    q->signal.fetch_add(1, std::memory_order_release);
    if (q->sleepers > 0) q->cv.notify_one();
}

void Wake(ThreadQueue* q) {
    std::lock_guard lock(q->mutex);
    WakeLocked(q);
}

// Runs the waiting sends one by one and returns how many. The mutex is free during the window
// procedure, which may itself send, post or retrieve.
int ServiceSends(ThreadQueue& q) {
    int serviced = 0;
    for (;;) {
        // Most retrievals find no send: they look without the lock.
        if (!q.sendsWaiting.load(std::memory_order_acquire)) return serviced;
        SendRecord* rec;
        HWnd hwnd;
        uint32_t message;
        WParam wParam;
        LParam lParam;
        uint64_t serial;
        ThreadQueue* sender;
        {
            // The fields are copied while the record is still certain to exist: a sender that
            // times out needs this mutex to unlink it. Once the record is out of the list and the
            // mutex released, the sender may return at any moment.
            std::lock_guard lock(q.mutex);
            rec = q.sendHead;
            if (!rec) return serviced;
            q.sendHead = rec->next;
            if (!q.sendHead) q.sendTail = nullptr;
            q.sendsWaiting.store(q.sendHead != nullptr, std::memory_order_release);
            rec->next = nullptr;
            hwnd = rec->hwnd;
            message = rec->message;
            wParam = rec->wParam;
            lParam = rec->lParam;
            serial = rec->serial;
            sender = rec->sender;
        }
        LResult result = 0;
        WindowRecord* w = Lookup(hwnd);
        // The window may have gone since the send was linked. The sender is then answered with 0,
        // as it would otherwise go on waiting.
        if (w && w->queue.load(std::memory_order_acquire) == &q) {
            // A count and not a flag, because a handler that waits can service further sends
            // inside this one.
            ++q.inSend;
            result = CallWindowProc(w->proc, hwnd, message, wParam, lParam);
            --q.inSend;
        }
        CompleteSend(rec, serial, sender, result);
        ++serviced;
    }
}

// Answers the sends waiting for one window, or for all windows when `hwnd` is null, with 0. A send
// whose handler already runs is no longer in the list and is not affected.
void CancelSends(ThreadQueue* q, HWnd hwnd) {
    struct Cancelled {
        SendRecord* rec;
        uint64_t serial;
        ThreadQueue* sender;
    };
    std::vector<Cancelled> cancelled;
    {
        std::lock_guard lock(q->mutex);
        SendRecord* prev = nullptr;
        for (SendRecord* r = q->sendHead; r;) {
            SendRecord* next = r->next;
            if (!hwnd || r->hwnd == hwnd) {
                if (prev)
                    prev->next = next;
                else
                    q->sendHead = next;
                if (q->sendTail == r) q->sendTail = prev;
                r->next = nullptr;
                cancelled.push_back({r, r->serial, r->sender});
            } else {
                prev = r;
            }
            r = next;
        }
        q->sendsWaiting.store(q->sendHead != nullptr, std::memory_order_release);
    }
    // Done after the queue's mutex is released, because CompleteSend locks the sender's: two
    // threads cancelling each other's sends could otherwise block one another.
    for (const Cancelled& c : cancelled) CompleteSend(c.rec, c.serial, c.sender, 0);
}

bool QueueInput(const QueuedMessage& m) {
    WindowRecord* w = Lookup(m.msg.hwnd);
    ThreadQueue* q = w ? w->queue.load(std::memory_order_acquire) : nullptr;
    if (!q) return false;
    std::lock_guard lock(q->mutex);
    if (!q->alive) return false;
    // Only the newest entry is replaced, so the order against clicks and keys holds: move, move,
    // click, move for one window leaves the second move, the click and the last move.
    if (m.msg.message == WM_MOUSEMOVE && q->input.Count() > 0 &&
        q->input.Back().msg.message == WM_MOUSEMOVE && q->input.Back().msg.hwnd == m.msg.hwnd) {
        // The number is kept so that a filtered retrieval that has just chosen this entry still
        // finds it. Its window is the same, so the choice stays right.
        uint64_t seq = q->input.Back().seq;
        q->input.Back() = m;  // mouse moves coalesce
        q->input.Back().seq = seq;
    } else if (!q->input.Push(m, kPostedMessageLimit)) {
        return false;
    }
    WakeLocked(q);
    return true;
}

bool RunIdleCallback() {
    ThreadQueue& q = CurrentQueue();
    if (q.idleCallbacks.empty()) return false;
    // The callback leaves the list before it runs, so it can add others or enter a nested loop
    // without being started a second time.
    std::function<void()> callback = std::move(q.idleCallbacks.front());
    q.idleCallbacks.erase(q.idleCallbacks.begin());
    callback();
    return true;
}

void AddIdleCallback(std::function<void()> callback) {
    CurrentQueue().idleCallbacks.push_back(std::move(callback));
}

}  // namespace impl

using namespace impl;

uint32_t GetCurrentThreadId() {
    return CurrentQueue().threadId;
}

bool PostMessage(HWnd hwnd, uint32_t message, WParam wParam, LParam lParam) {
    return PostInternal(hwnd, message, wParam, lParam, nullptr);
}

bool PostMessage(HWnd hwnd, uint32_t message, WParam wParam,
                 std::unique_ptr<MessagePayload> payload) {
    // The pointer travels both as lParam for the handler and as the payload that the queue owns. A
    // failed post leaves it with this function, which frees it.
    MessagePayload* p = payload.release();
    if (!PostInternal(hwnd, message, wParam, reinterpret_cast<LParam>(p), p)) {
        delete p;
        return false;
    }
    return true;
}

bool PostThreadMessage(uint32_t threadId, uint32_t message, WParam wParam, LParam lParam) {
    ThreadQueue* q = nullptr;
    {
        System& s = Sys();
        std::lock_guard lock(s.lock);
        for (ThreadQueue* c : s.queues)
            if (c->threadId == threadId) q = c;
    }
    if (!q) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    // The system lock is released by now and the thread may be ending. The queue object outlives
    // its thread, and PostTo refuses when it is no longer alive.
    return PostTo(q, HWnd{}, message, wParam, lParam, nullptr);
}

void PostQuitMessage(int exitCode) {
    ThreadQueue& q = CurrentQueue();
    std::lock_guard lock(q.mutex);
    // A second call before the quit message is retrieved only replaces the exit code; there is
    // still one WM_QUIT.
    q.quit = true;
    q.quitCode = exitCode;
    WakeLocked(&q);
}

// Within one thread this is a plain call that passes by the queue; to another thread it waits
// without limit. A result of 0 can be the handler's answer or a failure.
LResult SendMessage(HWnd hwnd, uint32_t message, WParam wParam, LParam lParam) {
    WindowRecord* w = Lookup(hwnd);
    if (!w || w->IsDesktop()) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    ThreadQueue* target = w->queue.load(std::memory_order_acquire);
    ThreadQueue& me = CurrentQueue();
    if (target == &me) return CallWindowProc(w->proc, hwnd, message, wParam, lParam);
    if (!target) return 0;
    LResult result = 0;
    SendAcross(me, target, hwnd, message, wParam, lParam, SMTO_NORMAL, kInfinite, &result);
    return result;
}

bool SendMessageTimeout(HWnd hwnd, uint32_t message, WParam wParam, LParam lParam, uint32_t flags,
                        uint32_t timeoutMs, LResult* result) {
    LResult dummy;
    if (!result) result = &dummy;
    *result = 0;
    WindowRecord* w = Lookup(hwnd);
    ThreadQueue* target = w && !w->IsDesktop() ? w->queue.load(std::memory_order_acquire) : nullptr;
    if (!target) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    ThreadQueue& me = CurrentQueue();
    // The timeout and the flags have no effect within one thread, since the handler runs to its
    // end right here.
    if (target == &me) {
        *result = CallWindowProc(w->proc, hwnd, message, wParam, lParam);
        return true;
    }
    return SendAcross(me, target, hwnd, message, wParam, lParam, flags, timeoutMs, result);
}

// True only while a send from another thread is being handled; a send within the thread is a
// direct call and does not count.
bool InSendMessage() {
    return CurrentQueue().inSend > 0;
}

// Waits for a condition that nobody has to signal. `done` is asked after the sends are serviced
// and before the deadline is tested, so a condition that becomes true at the last moment still
// gives true.
bool WaitServicingSends(bool (*done)(void*), void* context, uint32_t timeoutMs) {
    ThreadQueue& q = CurrentQueue();
    const uint64_t deadline = timeoutMs == kInfinite ? ~uint64_t{0} : GetTickCount64() + timeoutMs;
    for (;;) {
        ServiceSends(q);
        if (done(context)) return true;
        if (deadline != ~uint64_t{0} && GetTickCount64() >= deadline) return false;
        uint32_t seen;
        {
            std::lock_guard lock(q.mutex);
            if (q.sendHead) continue;
            seen = q.signal.load(std::memory_order_acquire);
        }
        // The cap of 1000 microseconds of real time makes the loop ask `done` again about every
        // millisecond, even when the signal does not move.
        WaitForSignal(q, seen, deadline, 1000);
    }
}

// Can also hand out a WM_NULL without a window after an idle callback ran, which the caller
// dispatches without effect.
bool GetMessage(Msg* msg, HWnd hwnd, uint32_t first, uint32_t last) {
    Retrieve(CurrentQueue(), msg, hwnd, first, last, true, true);
    return msg->message != WM_QUIT;
}

bool PeekMessage(Msg* msg, HWnd hwnd, uint32_t first, uint32_t last, uint32_t flags) {
    return Retrieve(CurrentQueue(), msg, hwnd, first, last, (flags & PM_REMOVE) != 0, false);
}

// Retrieves without removing, so the message that ended the wait is still there for the next call.
void WaitMessage() {
    ThreadQueue& q = CurrentQueue();
    Msg m;
    Retrieve(q, &m, HWnd{}, 0, 0, false, true);
}

bool TranslateMessage(const Msg& msg) {
    if (msg.message != WM_KEYDOWN && msg.message != WM_SYSKEYDOWN) return false;
    char16_t ch = CharForKey(CurrentQueue().keys, static_cast<uint32_t>(msg.wParam));
    if (!ch) return false;
    // The display's text input types the printable character of such a key itself.
    if (msg.message == WM_KEYDOWN && (static_cast<uint32_t>(msg.lParam) & KF_TEXTINPUT) &&
        ch >= 0x20 && ch != 0x7F)
        return false;
    // The character is posted, so it comes after the key message being handled and behind whatever
    // was posted before it.
    return PostMessage(msg.hwnd, msg.message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR, ch, msg.lParam);
}

LResult DispatchMessage(const Msg& msg) {
    ThreadQueue& q = CurrentQueue();
    std::unique_ptr<MessagePayload> owned;
    // Takes the payload over before the handler runs and frees it on every way out. Clearing
    // `retrieved` first keeps a nested retrieval in the handler from deleting it under the
    // handler's hands. A message that was only peeked does not match and frees nothing.
    if (msg.payload && msg.payload == q.retrieved) {
        owned.reset(q.retrieved);
        q.retrieved = nullptr;
    }
    // A timer with a procedure of its own carries it in lParam and is called directly, even when
    // the message has no window.
    if (msg.message == WM_TIMER && msg.lParam) {
        auto proc = reinterpret_cast<TimerProc>(msg.lParam);
        proc(msg.hwnd, WM_TIMER, static_cast<uintptr_t>(msg.wParam), msg.time);
        return 0;
    }
    if (!msg.hwnd) return 0;
    WindowRecord* w = Lookup(msg.hwnd);
    if (!w || w->queue.load(std::memory_order_acquire) != &q) {
        SetLastError(w ? ERROR_ACCESS_DENIED : ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    return CallWindowProc(w->proc, msg.hwnd, msg.message, msg.wParam, msg.lParam);
}

uint32_t GetMessageTime() {
    return CurrentQueue().lastTime;
}
Point GetMessagePos() {
    return CurrentQueue().lastPos;
}

// The same name gives the same number to every caller in the process; an empty name or a full
// table gives 0. Upper and lower case are the same for A to Z only, so "Refresh" and "REFRESH"
// share a number.
uint32_t RegisterWindowMessage(std::u16string_view name) {
    if (name.empty()) return 0;
    System& s = Sys();
    std::lock_guard lock(s.lock);
    auto same = [&](const std::u16string& known) {
        if (known.size() != name.size()) return false;
        for (size_t i = 0; i < name.size(); ++i) {
            char16_t a = known[i], b = name[i];
            if (a >= u'A' && a <= u'Z') a = static_cast<char16_t>(a + 32);
            if (b >= u'A' && b <= u'Z') b = static_cast<char16_t>(b + 32);
            if (a != b) return false;
        }
        return true;
    };
    for (size_t i = 0; i < s.registeredMessages.size(); ++i)
        if (same(s.registeredMessages[i]))
            return kFirstRegisteredMessage + static_cast<uint32_t>(i);
    // The last number given out is 0xFFFF. Numbers follow from the position in the list (the third
    // name gets the first number plus 2), so entries must not be removed or reordered.
    if (s.registeredMessages.size() > 0xFFFF - kFirstRegisteredMessage) return 0;
    s.registeredMessages.emplace_back(name);
    return kFirstRegisteredMessage + static_cast<uint32_t>(s.registeredMessages.size() - 1);
}

void AddGetMessageHook(GetMessageHook* hook) {
    if (hook) CurrentQueue().hooks.push_back(hook);
}

void RemoveGetMessageHook(GetMessageHook* hook) {
    ThreadQueue& q = CurrentQueue();
    for (auto& h : q.hooks) {
        if (h != hook) continue;
        // RunHooks is walking the list by index, so the entry is nulled in place and erased when
        // the outermost run ends.
        if (q.hookDepth > 0) {
            h = nullptr;
        } else {
            q.hooks.erase(std::find(q.hooks.begin(), q.hooks.end(), hook));
        }
        return;
    }
}

// ---- The message loop

struct MessageLoop::Lists {
    std::vector<MessageFilter*> filters;
    std::vector<IdleHandler*> idle;
    // How many walks over the lists are under way, nested loops on the same lists included. Above
    // 0, entries may be nulled but not erased.
    int iterating = 0;

    void Compact() {
        if (iterating) return;
        filters.erase(std::remove(filters.begin(), filters.end(), nullptr), filters.end());
        idle.erase(std::remove(idle.begin(), idle.end(), nullptr), idle.end());
    }
};

MessageLoop::MessageLoop() : lists_(std::make_unique<Lists>()) {}
MessageLoop::~MessageLoop() = default;

void MessageLoop::AddMessageFilter(MessageFilter* filter) {
    if (filter) lists_->filters.push_back(filter);
}

void MessageLoop::RemoveMessageFilter(MessageFilter* filter) {
    // Every entry equal to `filter` goes, so one call undoes repeated additions. During a walk the
    // null stays until Loop calls Compact.
    for (auto& f : lists_->filters)
        if (f == filter) f = nullptr;
    lists_->Compact();
}

void MessageLoop::AddIdleHandler(IdleHandler* handler) {
    if (handler) lists_->idle.push_back(handler);
}

void MessageLoop::RemoveIdleHandler(IdleHandler* handler) {
    for (auto& h : lists_->idle)
        if (h == handler) h = nullptr;
    lists_->Compact();
}

// Tells whether the idle handlers run again after this message. Moves, paints and system timers
// come often and do not count, so they do not restart idle work each time.
bool MessageLoop::IsIdleMessage(const Msg& msg) {
    switch (msg.message) {
        case WM_MOUSEMOVE:
        case WM_NCMOUSEMOVE:
        case WM_PAINT:
        case WM_SYSTIMER:
            return false;
        default:
            return true;
    }
}

MessageLoop* MessageLoop::Current() {
    return CurrentQueue().loop;
}

int MessageLoop::Run() {
    int code = 0;
    Loop(nullptr, nullptr, &code);
    return code;
}

// False means that WM_QUIT ended the loop first. The exit code is not lost: Loop posts the quit
// again for the loops around it.
bool MessageLoop::RunUntil(bool (*done)(void*), void* context) {
    int code = 0;
    return Loop(done, context, &code);
}

bool MessageLoop::Loop(bool (*done)(void*), void* context, int* exitCode) {
    ThreadQueue& q = CurrentQueue();
    // The loop that was running is restored at the end. Only one is remembered per object, so an
    // object runs one Loop at a time.
    outer_ = q.loop;
    q.loop = this;
    bool doIdle = true;
    bool finished = false;
    for (;;) {
        if (done && done(context)) {
            finished = true;
            break;
        }
        Msg msg;
        // The idle handlers run once when the queue has nothing to give, and not again until a
        // message passes IsIdleMessage. The peek leaves a waiting message for the retrieval below.
        while (doIdle && !PeekMessage(&msg, HWnd{}, 0, 0, PM_NOREMOVE)) {
            ++lists_->iterating;
            for (size_t i = 0; i < lists_->idle.size(); ++i)
                if (lists_->idle[i]) lists_->idle[i]->OnIdle();
            --lists_->iterating;
            lists_->Compact();
            doIdle = false;
        }
        // Asked again because the peek services sends and the idle handlers run code: either may
        // have met the condition, and the retrieval below could then sleep with nothing left to
        // wake it.
        if (done && done(context)) {
            finished = true;
            break;
        }
        // A loop that waits for a condition hears of every sent message too: one may have made
        // the condition true.
        Retrieve(q, &msg, HWnd{}, 0, 0, true, true, done != nullptr);
        if (msg.message == WM_QUIT) {
            *exitCode = static_cast<int>(msg.wParam);
            // A loop inside another one leaves WM_QUIT for the loops around it.
            if (done || outer_) PostQuitMessage(*exitCode);
            break;
        }
        bool taken = false;
        ++lists_->iterating;
        // The newest filter is asked first, and the first one that takes the message ends the
        // walk.
        for (size_t i = lists_->filters.size(); i-- > 0 && !taken;)
            if (i < lists_->filters.size() && lists_->filters[i])
                taken = lists_->filters[i]->PreTranslateMessage(msg);
        --lists_->iterating;
        lists_->Compact();
        // The payload of a message that a filter took stays in `retrieved` and is freed by the
        // next retrieval that removes.
        if (!taken) {
            TranslateMessage(msg);
            DispatchMessage(msg);
        }
        if (IsIdleMessage(msg)) doIdle = true;
    }
    q.loop = outer_;
    outer_ = nullptr;
    return finished;
}

}  // namespace vexil::ui
