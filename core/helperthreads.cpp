// The helper threads of the process (see helperthreads.h).
#include "core/helperthreads.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace marvane {

// The helpers one export has at work (under the pool's lock), and what its end waits on.
struct ExportShare {
    int helpers = 0;
    std::condition_variable done;
};

namespace {

// How long a thread whose job has ended waits for another before it ends.
constexpr std::chrono::seconds kIdleWait{5};

struct Worker {
    std::thread thread;  // set under the pool's lock; detached by the thread when it times out
    std::condition_variable wake;
    std::function<void()> job;
    std::shared_ptr<ExportShare> share;
    bool given = false;  // a job is waiting for it (under the pool's lock)
    bool stop = false;   // EndHelperThreads joins it (under the pool's lock)
    bool ready = false;  // `thread` is set (under the pool's lock)
};

struct Pool {
    std::mutex mutex;
    int busy = 0;     // helpers at work
    int runs = 0;     // exports running
    int threads = 0;  // helper threads alive
    int finishing = 0;  // helpers whose job has ended, not yet on the idle list
    std::condition_variable settled;  // `finishing` went to 0
    int limit = 0;
    std::vector<Worker*> idle;  // the last idle first

    // Under the lock.
    int MaxBusy() const {
        return limit > 0 ? limit : std::max(0, UsableCores() - std::max(runs, 1));
    }
    int ShareLimit() const {
        const int k = std::max(runs, 1);
        return (MaxBusy() + k - 1) / k;
    }
    int Available(const ExportShare* share) const {
        const int free = MaxBusy() - busy;
        return std::max(0, share ? std::min(free, ShareLimit() - share->helpers) : free);
    }
};

// Never destroyed: helper threads may wait on it while the process ends.
Pool& ThePool() {
    static Pool* pool = new Pool;
    return *pool;
}

// The export the thread runs or helps, or null.
thread_local std::shared_ptr<ExportShare> t_share;

void EndAtExit() {
    EndHelperThreads();
}

// A thread that has run an export ends the waiting helpers when it ends: the thread that ends
// the process destroys its thread-local objects before the handlers of the process's end run,
// and libraries set up later than the helpers (OpenSSL frees a thread's state when it ends, only
// until its own handler has run) are still there for the helpers' ends.
struct EndWithThread {
    ~EndWithThread() { EndHelperThreads(); }
};
thread_local EndWithThread t_endWithThread;

void Loop(Worker* w) {
#ifdef SCHED_BATCH
    // Helpers yield to the threads that make the pages when processors are short.
    sched_param param{};
    pthread_setschedparam(pthread_self(), SCHED_BATCH, &param);
#endif
    Pool& p = ThePool();
    std::unique_lock<std::mutex> lock(p.mutex);
    // Its own thread object is set before the thread can be joined or detach itself.
    w->wake.wait(lock, [w] { return w->ready; });
    for (;;) {
        std::function<void()> job = std::move(w->job);
        w->job = nullptr;
        t_share = std::move(w->share);
        w->given = false;
        lock.unlock();
        job();
        job = nullptr;  // what it holds goes before it counts out
        lock.lock();
        --p.busy;
        // The export may end the process as soon as it hears of its last helper: until this
        // thread waits on the idle list, the end of the helpers waits for it.
        ++p.finishing;
        if (--t_share->helpers == 0) t_share->done.notify_all();
        lock.unlock();
        t_share.reset();
        lock.lock();
        const auto settle = [&p] {
            if (--p.finishing == 0) p.settled.notify_all();
        };
        try {
            p.idle.push_back(w);
            settle();
        } catch (...) {
            // No room to wait in: the thread ends.
            settle();
            --p.threads;
            w->thread.detach();
            lock.unlock();
            delete w;
            return;
        }
        w->wake.wait_for(lock, kIdleWait, [w] { return w->given || w->stop; });
        if (w->stop) return;  // joined and deleted by EndHelperThreads
        if (!w->given) {
            p.idle.erase(std::find(p.idle.begin(), p.idle.end(), w));
            --p.threads;
            w->thread.detach();
            lock.unlock();
            delete w;
            return;
        }
    }
}

}  // namespace

int UsableCores() {
    static const int cores = [] {
        cpu_set_t set;
        CPU_ZERO(&set);
        if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
            return CPU_COUNT(&set);
        return std::max(static_cast<int>(std::thread::hardware_concurrency()), 1);
    }();
    return cores;
}

ExportRun::ExportRun() : share_(std::make_shared<ExportShare>()), previous_(t_share) {
    (void)&t_endWithThread;
    Pool& p = ThePool();
    {
        std::lock_guard<std::mutex> lock(p.mutex);
        ++p.runs;
    }
    t_share = share_;
}

ExportRun::~ExportRun() {
    t_share = std::move(previous_);
    Pool& p = ThePool();
    std::unique_lock<std::mutex> lock(p.mutex);
    // The export ends with the last of its helpers' jobs (a helper may still be freeing what a
    // page writer left it).
    share_->done.wait(lock, [this] { return share_->helpers == 0; });
    --p.runs;
}

bool StartHelper(std::function<void()> job) {
    Pool& p = ThePool();
    std::shared_ptr<ExportShare> share = t_share ? t_share : std::make_shared<ExportShare>();
    {
        std::lock_guard<std::mutex> lock(p.mutex);
        if (p.Available(share.get()) <= 0) return false;
        if (!p.idle.empty()) {
            Worker* w = p.idle.back();
            p.idle.pop_back();
            w->job = std::move(job);
            w->share = std::move(share);
            w->given = true;
            ++p.busy;
            ++w->share->helpers;
            // Woken under the lock: a helper that found its job without the call (a wait that
            // timed out just then) may otherwise run it, wait, time out and delete itself
            // before the call reaches its condition.
            w->wake.notify_one();
            return true;
        } else {
            // The threads end before the process's objects go.
            static const bool registered = std::atexit(EndAtExit) == 0;
            (void)registered;
            ++p.threads;
            ++p.busy;
            ++share->helpers;
        }
    }
    Worker* made = nullptr;
    try {
        made = new Worker;
        made->job = std::move(job);
        made->share = share;
        std::thread thread([made] { Loop(made); });
        {
            std::lock_guard<std::mutex> lock(p.mutex);
            made->thread = std::move(thread);
            made->ready = true;
            made->wake.notify_one();  // under the lock, as above
        }
        return true;
    } catch (...) {
        delete made;
        std::lock_guard<std::mutex> lock(p.mutex);
        --p.threads;
        --p.busy;
        if (--share->helpers == 0) share->done.notify_all();
        return false;
    }
}

void EndHelperThreads() {
    Pool& p = ThePool();
    std::vector<Worker*> ending;
    {
        std::unique_lock<std::mutex> lock(p.mutex);
        // A helper that has just finished its job is on its way to the idle list, where it is
        // joined with the others; one left running would outlive the objects of its thread.
        p.settled.wait_for(lock, std::chrono::seconds(2), [&p] { return p.finishing == 0; });
        ending.swap(p.idle);
        for (Worker* w : ending) {
            w->stop = true;
            w->wake.notify_one();
        }
    }
    for (Worker* w : ending) {
        w->thread.join();
        delete w;
    }
    std::lock_guard<std::mutex> lock(p.mutex);
    p.threads -= static_cast<int>(ending.size());
}

int HelpersAvailable() {
    Pool& p = ThePool();
    std::lock_guard<std::mutex> lock(p.mutex);
    return p.Available(t_share.get());
}

void SetHelperThreadLimit(int count) {
    Pool& p = ThePool();
    std::lock_guard<std::mutex> lock(p.mutex);
    p.limit = std::max(count, 0);
}

}  // namespace marvane
