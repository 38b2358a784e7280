#include "jni/listeners.h"

#include <algorithm>
#include <vector>

namespace vexil::jni {

namespace {

// Per thread: the nesting of natives, the first exception a listener threw while they ran and
// how many later ones were added to it as suppressed (plain values: every native reads them).
thread_local int t_depth = 0;
thread_local jthrowable t_pending = nullptr;
thread_local int t_suppressed = 0;
// Later exceptions beyond this many are dropped (a listener failing on every record).
constexpr int kMaxSuppressed = 16;

// The reports whose listeners run on this thread, innermost last.
thread_local std::vector<VXReportHandle> t_firing;

// A thread the binding attached to the virtual machine is detached when it ends.
struct AttachedThread {
    bool attached = false;
    ~AttachedThread() {
        if (attached)
            if (JavaVM* vm = GetJavaVM()) vm->DetachCurrentThread();
    }
};
thread_local AttachedThread t_attached;

jmethodID g_addSuppressed = nullptr;

// The JNI environment of this thread; a thread the virtual machine does not know is attached as
// a daemon. Null when there is no virtual machine (it is going down).
JNIEnv* ThreadEnv() noexcept {
    JavaVM* vm = GetJavaVM();
    if (!vm) return nullptr;
    JNIEnv* env = nullptr;
    const jint got = vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_8);
    if (got == JNI_OK) return env;
    if (got != JNI_EDETACHED) return nullptr;
    if (vm->AttachCurrentThreadAsDaemon(reinterpret_cast<void**>(&env), nullptr) != JNI_OK)
        return nullptr;
    t_attached.attached = true;
    return env;
}

// Takes the pending exception over: kept for the outermost native of the thread (the first one;
// later ones become its suppressed exceptions), or, with no native running on this thread (an
// engine thread), printed and dropped.
void TakeException(JNIEnv* env) noexcept {
    jthrowable thrown = env->ExceptionOccurred();
    if (!thrown) return;
    env->ExceptionClear();
    if (t_depth == 0) {
        env->Throw(thrown);
        env->ExceptionDescribe();
        env->ExceptionClear();
    } else if (!t_pending) {
        t_pending = static_cast<jthrowable>(env->NewGlobalRef(thrown));
        env->ExceptionClear();
    } else if (t_suppressed < kMaxSuppressed && !env->IsSameObject(t_pending, thrown)) {
        env->CallVoidMethod(t_pending, g_addSuppressed, thrown);
        env->ExceptionClear();
        ++t_suppressed;
    }
    env->DeleteLocalRef(thrown);
}

}  // namespace

bool InitListeners(JNIEnv* env) {
    jclass throwable = env->FindClass("java/lang/Throwable");
    if (!throwable) return false;
    g_addSuppressed = env->GetMethodID(throwable, "addSuppressed", "(Ljava/lang/Throwable;)V");
    env->DeleteLocalRef(throwable);
    return g_addSuppressed != nullptr;
}

bool ListenerOfReportRuns(const void* report) noexcept {
    return std::find(t_firing.begin(), t_firing.end(), report) != t_firing.end();
}

NativeScope::NativeScope(JNIEnv* env) noexcept : env_(env) { ++t_depth; }

NativeScope::~NativeScope() {
    if (--t_depth != 0 || !t_pending) return;
    jthrowable pending = t_pending;
    t_pending = nullptr;
    t_suppressed = 0;
    // An exception of the native's own conversions, raised earlier, stays the one Java sees.
    if (!env_->ExceptionCheck()) env_->Throw(pending);
    env_->DeleteGlobalRef(pending);
}

bool InsideNative() noexcept { return t_depth > 0; }

bool CvxjEventInfo::Prepare(JNIEnv* env, jobject report, jobject listener,
                            const char* descriptor, VXReportHandle reportHandle,
                            HandleRef reportRef) {
    descriptor_ = descriptor;
    reportHandle_ = reportHandle;
    reportRef_ = reportRef;
    report_ = env->NewGlobalRef(report);
    if (!report_) {
        env->ExceptionClear();
        JavaObjectToString(env, "Prepare", report, "NewGlobalRef failed");
        return false;
    }
    listener_ = env->NewGlobalRef(listener);
    if (!listener_) {
        env->ExceptionClear();
        JavaObjectToString(env, "Prepare", listener, "NewGlobalRef failed");
        return false;
    }
    const std::string signature = "(Lvexil/jni/Report;" + descriptor_ + ")V";
    jclass cls = env->GetObjectClass(listener);
    triggered_ = env->GetMethodID(cls, "triggered", signature.c_str());
    env->DeleteLocalRef(cls);
    if (!triggered_) {
        env->ExceptionClear();
        JavaObjectToString(env, "Prepare", listener, "Method not found for triggered.");
        return false;
    }
    return true;
}

CvxjEventInfo::~CvxjEventInfo() {
    if (!report_ && !listener_) return;
    JNIEnv* env = ThreadEnv();
    if (!env) return;
    if (report_) env->DeleteGlobalRef(report_);
    if (listener_) env->DeleteGlobalRef(listener_);
}

ListenerCall::ListenerCall(const CvxjEventInfo& info) noexcept
    : listener_(info.listener_), triggered_(info.triggered_), report_(info.report_),
      reportHandle_(info.reportHandle_), reportRef_(info.reportRef_) {
    if (!listener_ || !triggered_) return;
    env_ = ThreadEnv();
    if (!env_) return;
    if (env_->PushLocalFrame(16) != JNI_OK) {
        TakeException(env_);
        return;
    }
    t_firing.push_back(reportHandle_);
    scope_.emplace(reportRef_);
    ready_ = true;
}

ListenerCall::~ListenerCall() {
    if (!ready_) return;
    scope_.reset();
    t_firing.pop_back();
    env_->PopLocalFrame(nullptr);
}

void ListenerCall::Fire(const jvalue* args) noexcept {
    // A conversion of the event's arguments that raised: the listener is not called.
    if (!env_->ExceptionCheck()) env_->CallVoidMethodA(listener_, triggered_, args);
    TakeException(env_);
}

}  // namespace vexil::jni

using namespace vexil::jni;

extern "C" JNIEXPORT jlong JNICALL Java_vexil_jni_Report_ReportCreate(JNIEnv* env, jclass) {
    NativeScope scope(env);
    return CreateOwnedReport(env);
}

extern "C" JNIEXPORT void JNICALL Java_vexil_jni_Report_ReportRelease(JNIEnv* env, jclass,
                                                                      jlong handle) {
    NativeScope scope(env);
    ReleaseOwnedReport(env, handle);
}
