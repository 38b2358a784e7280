// Message queues: every thread that uses windows has one, made on its first call. Posting and
// sending within and across threads, retrieval, dispatch, the message loop with its filters and
// idle handlers, and the hooks that see every message a thread takes from its queue.
//
// Retrieval order: sent messages first (serviced, never returned), what the display did to the
// thread's windows (applied, never returned: see InjectWindowPlacement), then posted messages, then
// input, then WM_QUIT once posted, then WM_PAINT for a window of the thread that needs painting,
// then WM_TIMER for a due timer (and WM_MOUSEHOVER when the hover time has passed).
//
// A send to a window of another thread waits until that thread handles it and meanwhile
// services the sends addressed to the waiting thread (so two threads may send to each other). A
// thread handles the sends addressed to it only when it retrieves (GetMessage, PeekMessage,
// WaitMessage and every loop built on them), waits for a send of its own or waits in
// WaitServicingSends. A send whose window is destroyed, or whose thread ends, before it is
// handled returns 0 at once.
//
// Posting allocates nothing: a queue keeps its posted messages in a ring that grows only past
// its largest fill so far, to at most kPostedMessageLimit messages (then posting fails with
// ERROR_NOT_ENOUGH_QUOTA); a send's record lives on the sender's stack.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "ui/core/messages.h"

namespace vexil::ui {

constexpr uint32_t kPostedMessageLimit = 10000;

// The calling thread's id in the window system (never 0).
uint32_t GetCurrentThreadId();

// ---- Posting
bool PostMessage(HWnd hwnd, uint32_t message, WParam wParam, LParam lParam);
// Posts with a payload that the message owns (lParam points to it); on failure it is freed.
bool PostMessage(HWnd hwnd, uint32_t message, WParam wParam,
                 std::unique_ptr<MessagePayload> payload);
// A message to a thread (hwnd null in the message); false when the thread has no queue.
bool PostThreadMessage(uint32_t threadId, uint32_t message, WParam wParam, LParam lParam);
// GetMessage returns false with this code once the posted messages and the input before it are
// taken.
void PostQuitMessage(int exitCode);
// The payload of a posted message, as its type.
template <class T>
T* PayloadFromParam(LParam lParam) {
    return static_cast<T*>(reinterpret_cast<MessagePayload*>(lParam));
}
// A payload holding a value.
template <class T>
struct ValuePayload : MessagePayload {
    explicit ValuePayload(T v) : value(std::move(v)) {}
    T value;
};

// ---- Sending
LResult SendMessage(HWnd hwnd, uint32_t message, WParam wParam, LParam lParam);
constexpr uint32_t SMTO_NORMAL = 0x0000;
constexpr uint32_t SMTO_BLOCK = 0x0001;  // the waiting thread services no sends meanwhile
// False when the window is gone (ERROR_INVALID_WINDOW_HANDLE) or the time ran out
// (ERROR_TIMEOUT); the answer goes to `result` (0 on failure).
bool SendMessageTimeout(HWnd hwnd, uint32_t message, WParam wParam, LParam lParam, uint32_t flags,
                        uint32_t timeoutMs, LResult* result);
// True while the thread handles a message sent from another thread.
bool InSendMessage();
// Services the sends addressed to this thread (and nothing else) until `done` answers true or
// `timeoutMs` passes on the clock (kInfinite: no limit); `done` is asked at least every
// millisecond. Returns the last answer of `done`. A thread that waits for another one to finish
// talking to it waits here, not in a sleep loop: the other may be sending to it.
constexpr uint32_t kInfinite = 0xFFFFFFFF;
bool WaitServicingSends(bool (*done)(void*), void* context, uint32_t timeoutMs);
template <class F>
bool WaitServicingSends(F&& done, uint32_t timeoutMs) {
    return WaitServicingSends([](void* f) { return (*static_cast<F*>(f))(); },
                              static_cast<void*>(&done), timeoutMs);
}

// ---- Retrieval
constexpr uint32_t PM_NOREMOVE = 0x0000;
constexpr uint32_t PM_REMOVE = 0x0001;
// Waits for a message of `hwnd` (or its descendants; null: any of the thread's) in
// [first, last] (0, 0: all); false for WM_QUIT.
bool GetMessage(Msg* msg, HWnd hwnd = HWnd{}, uint32_t first = 0, uint32_t last = 0);
bool PeekMessage(Msg* msg, HWnd hwnd, uint32_t first, uint32_t last, uint32_t flags);
// Waits until the queue holds something new (servicing sends).
void WaitMessage();
// Turns a WM_KEYDOWN (WM_SYSKEYDOWN) into a posted WM_CHAR (WM_SYSCHAR) by the key state of
// the thread (a key marked KF_TEXTINPUT gives only control characters: the display's text input
// sends its printable one); true when it posted one.
bool TranslateMessage(const Msg& msg);
// Calls the procedure of the message's window (WM_TIMER with a TimerProc: the procedure) and
// frees the message's payload afterwards. Returns the procedure's answer.
LResult DispatchMessage(const Msg& msg);
// The time and the cursor position of the message last retrieved.
uint32_t GetMessageTime();
Point GetMessagePos();

// Registered messages: one number from kFirstRegisteredMessage on per name (ignoring ASCII
// case), the same for every caller; 0 for an empty name or when the numbers are used up.
uint32_t RegisterWindowMessage(std::u16string_view name);

// ---- Hooks on retrieval
// Sees every message the thread takes from its queue (GetMessage, and PeekMessage with
// PM_REMOVE), before its caller does, and may change it (into WM_NULL to swallow it). The hook
// object carries its own context: each of several hooks on a thread sees every message.
class GetMessageHook {
public:
    virtual ~GetMessageHook() = default;
    virtual void OnGetMessage(Msg& msg) = 0;
};
// The newest hook is asked first. Only the owning thread adds or removes its hooks; a hook
// removed while it runs is not called again.
void AddGetMessageHook(GetMessageHook* hook);
void RemoveGetMessageHook(GetMessageHook* hook);

// ---- The message loop
// Offered each message before it is translated and dispatched; true takes it.
class MessageFilter {
public:
    virtual ~MessageFilter() = default;
    virtual bool PreTranslateMessage(Msg& msg) = 0;
};
// Called once when the queue runs empty, and again only after a message that counts (below).
class IdleHandler {
public:
    virtual ~IdleHandler() = default;
    virtual void OnIdle() = 0;
};

class MessageLoop {
public:
    MessageLoop();
    ~MessageLoop();
    MessageLoop(const MessageLoop&) = delete;
    MessageLoop& operator=(const MessageLoop&) = delete;

    // The newest filter is asked first.
    void AddMessageFilter(MessageFilter* filter);
    void RemoveMessageFilter(MessageFilter* filter);
    void AddIdleHandler(IdleHandler* handler);
    void RemoveIdleHandler(IdleHandler* handler);

    // Runs until WM_QUIT and returns its exit code; a loop inside a message handler that ends
    // with WM_QUIT posts it again for the loops around it.
    int Run();
    // Runs until `done()` is true (asked at the start, after every message and after every
    // message sent from another thread) or WM_QUIT comes; returns false for WM_QUIT (posted
    // again for the loops around it).
    template <class F>
    bool RunUntil(F&& done) {
        return RunUntil([](void* f) { return (*static_cast<F*>(f))(); }, static_cast<void*>(&done));
    }
    bool RunUntil(bool (*done)(void*), void* context);

    // Whether a message makes the idle handlers run again: every one but WM_MOUSEMOVE,
    // WM_NCMOUSEMOVE, WM_PAINT and WM_SYSTIMER.
    static bool IsIdleMessage(const Msg& msg);
    // The innermost loop running on this thread (null when none).
    static MessageLoop* Current();

private:
    struct Lists;
    bool Loop(bool (*done)(void*), void* context, int* exitCode);
    std::unique_ptr<Lists> lists_;
    MessageLoop* outer_ = nullptr;
};

}  // namespace vexil::ui
