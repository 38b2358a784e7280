// Java listeners of report events. An add native makes a handler of the event's kind (generated
// in jni/gen/report.cpp), prepares its CvxjEventInfo (global references to the listener and to
// the Java report, the listener's triggered method) and attaches it to the report's slot, which
// owns it from then on.
//
// A listener runs on the thread that fires the event, with that thread's JNI environment (a
// thread the virtual machine does not know is attached as a daemon), inside a local frame of its
// own. An exception it throws is cleared at once and kept: the outermost native of the thread
// rethrows the first one when it returns (later ones are added to it as suppressed), and the
// engine goes on. While a listener runs, its report cannot be released on that thread.
#pragma once

#include <jni.h>

#include <memory>
#include <new>
#include <optional>
#include <string>

#include "jni/frame.h"
#include "jni/handles.h"

namespace vexil::jni {

// Sets up what the listener calls need (called by JNI_OnLoad); false on failure.
bool InitListeners(JNIEnv* env);
// Whether a listener of the report runs on this thread.
bool ListenerOfReportRuns(const void* report) noexcept;

class CvxjEventInfo {
public:
    CvxjEventInfo() = default;
    CvxjEventInfo(const CvxjEventInfo&) = delete;
    CvxjEventInfo& operator=(const CvxjEventInfo&) = delete;
    // Deletes the global references through the environment of the releasing thread.
    ~CvxjEventInfo();

    // Global references to the Java report and the listener and the listener's
    // triggered(Report + descriptor) method; false after a raise (nothing is kept then).
    // `reportRef` is the report's entry in the handle table.
    bool Prepare(JNIEnv* env, jobject report, jobject listener, const char* descriptor,
                 VXReportHandle reportHandle, HandleRef reportRef);

private:
    friend class ListenerCall;
    jobject listener_ = nullptr;
    jmethodID triggered_ = nullptr;
    jobject report_ = nullptr;
    VXReportHandle reportHandle_ = nullptr;
    HandleRef reportRef_;
    std::string descriptor_;
};

// One call of a listener. It copies what the call needs from the handler, so that a handler
// replaced (and deleted) during its own call is not touched afterwards.
class ListenerCall {
public:
    explicit ListenerCall(const CvxjEventInfo& info) noexcept;
    ~ListenerCall();
    ListenerCall(const ListenerCall&) = delete;
    ListenerCall& operator=(const ListenerCall&) = delete;

    bool Ready() const { return ready_; }
    JNIEnv* Env() const { return env_; }
    jobject Report() const { return report_; }
    // Calls triggered with args[0] the report and the converted event arguments after it; an
    // exception (of the listener or of a conversion) is taken over as described above.
    void Fire(const jvalue* args) noexcept;

private:
    JNIEnv* env_ = nullptr;
    jobject listener_ = nullptr;
    jmethodID triggered_ = nullptr;
    jobject report_ = nullptr;
    VXReportHandle reportHandle_ = nullptr;
    HandleRef reportRef_;
    bool ready_ = false;
    // The event's arguments that are no tree objects live while the listener runs.
    std::optional<EventScope> scope_;
};

// The add native's work: a null listener empties the slot; a failed Prepare attaches nothing.
template <class Handler, class HandlerBase>
void AttachListener(NativeCall& call, jobject self, jobject listener, const char* descriptor,
                    void (*attach)(VXReportHandle, HandlerBase*)) {
    auto report = static_cast<VXReportHandle>(call.Self());
    if (!report) return;
    JNIEnv* env = call.Env();
    if (!listener) {
        attach(report, nullptr);
        return;
    }
    std::unique_ptr<Handler> handler(new (std::nothrow) Handler());
    if (!handler) {
        JavaThrowException(env, "Prepare", "Report", "out of memory");
        return;
    }
    if (!handler->info.Prepare(env, self, listener, descriptor, report, call.SelfRef())) return;
    attach(report, handler.release());
}

}  // namespace vexil::jni
