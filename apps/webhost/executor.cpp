/*
 * Hands work from other threads to one loop thread through a queue guarded by lock_. Send and Post
 * add items, Loop takes them from the front, and Release passes the outcome back to a waiting
 * sender through the WaitState they share. Start must come first, since an executor that is not
 * running refuses tasks from other threads.
 */
#include "apps/webhost/executor.h"

#include <chrono>

namespace vexil::webhost {

struct WaitState {
    std::mutex lock;
    std::condition_variable done;
    std::atomic<bool> finished{false};
    bool ran = false;
};

namespace {

// How long a side looks for its event before it sleeps.
constexpr auto kSenderSpin = std::chrono::microseconds(300);
constexpr auto kRequestThreadSpin = std::chrono::microseconds(100);

template <class Ready>
bool SpinFor(std::chrono::microseconds limit, Ready ready) {
    const auto end = std::chrono::steady_clock::now() + limit;
    do {
        for (int i = 0; i < 64; ++i)
            if (ready()) return true;
    } while (std::chrono::steady_clock::now() < end);
    return false;
}

// Sets ran before finished, so a sender that sees finished also reads the right answer. A posted
// task has no wait state.
void Release(const std::shared_ptr<WaitState>& wait, bool ran) {
    if (!wait) return;
    std::lock_guard<std::mutex> guard(wait->lock);
    wait->ran = ran;
    wait->finished.store(true, std::memory_order_release);
    wait->done.notify_all();
}

}  // namespace

void WebExecutor::Start() {
    std::lock_guard<std::mutex> guard(lock_);
    if (running_) return;
    running_ = true;
    stopping_ = false;
    // The new thread needs lock_ to take an item, so threadId_ is set before a task can ask
    // IsRequestThread.
    thread_ = std::thread([this] { Loop(); });
    threadId_ = thread_.get_id();
}

bool WebExecutor::Send(std::function<void()> task) {
    // Queuing here would deadlock: the request thread would wait for a task that only it can run.
    if (IsRequestThread()) {
        task();
        return true;
    }
    auto wait = std::make_shared<WaitState>();
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (!running_ || stopping_) return false;
        queue_.push_back({std::move(task), wait});
        queued_.store(queue_.size());
        wake_.notify_one();
    }
    SpinFor(kSenderSpin, [&] { return wait->finished.load(std::memory_order_acquire); });
    std::unique_lock<std::mutex> guard(wait->lock);
    wait->done.wait(guard, [&] { return wait->finished.load(); });
    return wait->ran;
}

bool WebExecutor::Post(std::function<void()> task) {
    std::lock_guard<std::mutex> guard(lock_);
    if (!running_ || stopping_) return false;
    queue_.push_back({std::move(task), nullptr});
    queued_.store(queue_.size());
    wake_.notify_one();
    return true;
}

void WebExecutor::Loop() {
    for (;;) {
        Item item;
        SpinFor(kRequestThreadSpin, [&] { return queued_.load(std::memory_order_relaxed) > 0; });
        {
            std::unique_lock<std::mutex> guard(lock_);
            // The spin gives only a hint, so the queue is checked again under the lock. A stop
            // wins over queued items.
            wake_.wait(guard, [&] { return stopping_ || !queue_.empty(); });
            if (stopping_) break;
            item = std::move(queue_.front());
            queue_.pop_front();
            queued_.store(queue_.size());
        }
        try {
            item.task();
        } catch (...) {
            // a task reports its own failures; nothing may end the request thread
        }
        Release(item.wait, true);
    }
    // Send and Post refuse under the same lock once stopping_ is set, so this swap catches the
    // last items and no sender stays blocked.
    std::deque<Item> dropped;
    {
        std::lock_guard<std::mutex> guard(lock_);
        dropped.swap(queue_);
    }
    for (Item& item : dropped) Release(item.wait, false);
}

void WebExecutor::Stop() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (!running_) return;
        stopping_ = true;
        wake_.notify_all();
    }
    if (thread_.joinable() && !IsRequestThread()) thread_.join();
    std::lock_guard<std::mutex> guard(lock_);
    running_ = false;
    threadId_ = std::thread::id();
}

}  // namespace vexil::webhost
