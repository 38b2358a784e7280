#include "apps/webhost/executor.h"

namespace vexil::webhost {

struct WaitState {
    std::mutex lock;
    std::condition_variable done;
    bool finished = false;
    bool ran = false;
};

namespace {

void Release(const std::shared_ptr<WaitState>& wait, bool ran) {
    if (!wait) return;
    std::lock_guard<std::mutex> guard(wait->lock);
    wait->finished = true;
    wait->ran = ran;
    wait->done.notify_all();
}

}  // namespace

void WebExecutor::Start() {
    std::lock_guard<std::mutex> guard(lock_);
    if (running_) return;
    running_ = true;
    stopping_ = false;
    thread_ = std::thread([this] { Loop(); });
    threadId_ = thread_.get_id();
}

bool WebExecutor::Send(std::function<void()> task) {
    if (IsRequestThread()) {
        task();
        return true;
    }
    auto wait = std::make_shared<WaitState>();
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (!running_ || stopping_) return false;
        queue_.push_back({std::move(task), wait});
        wake_.notify_one();
    }
    std::unique_lock<std::mutex> guard(wait->lock);
    wait->done.wait(guard, [&] { return wait->finished; });
    return wait->ran;
}

bool WebExecutor::Post(std::function<void()> task) {
    std::lock_guard<std::mutex> guard(lock_);
    if (!running_ || stopping_) return false;
    queue_.push_back({std::move(task), nullptr});
    wake_.notify_one();
    return true;
}

void WebExecutor::Loop() {
    for (;;) {
        Item item;
        {
            std::unique_lock<std::mutex> guard(lock_);
            wake_.wait(guard, [&] { return stopping_ || !queue_.empty(); });
            if (stopping_) break;
            item = std::move(queue_.front());
            queue_.pop_front();
        }
        try {
            item.task();
        } catch (...) {
            // a task reports its own failures; nothing may end the request thread
        }
        Release(item.wait, true);
    }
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
