// The request thread: one thread that runs tasks in the order they come, fed by a queue. A sent
// task makes its sender wait until it has run; a posted one returns at once. After Stop the
// queued tasks are dropped and their senders released (Send answers false); a task sent from the
// request thread itself runs at once. Both sides look for their event for some microseconds
// before they sleep: a small request's round trip then costs no sleep and wake-up of a thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace vexil::webhost {

class WebExecutor {
public:
    WebExecutor() = default;
    ~WebExecutor() { Stop(); }
    WebExecutor(const WebExecutor&) = delete;
    WebExecutor& operator=(const WebExecutor&) = delete;

    void Start();
    // Runs the task and waits for it; false when it was not run (stopped).
    bool Send(std::function<void()> task);
    // Queues the task; false when stopped.
    bool Post(std::function<void()> task);
    // Ends the thread after the task it runs; drops the others. Safe to call twice.
    void Stop();
    bool IsRequestThread() const { return std::this_thread::get_id() == threadId_.load(); }

private:
    struct Item {
        std::function<void()> task;
        std::shared_ptr<struct WaitState> wait;
    };
    void Loop();

    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<Item> queue_;
    std::atomic<size_t> queued_{0};  // the queue's length, read without the lock while spinning
    bool running_ = false;
    bool stopping_ = false;
    std::thread thread_;
    std::atomic<std::thread::id> threadId_{};
};

}  // namespace vexil::webhost
