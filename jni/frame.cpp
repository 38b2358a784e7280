/*
 * Bridges Java and native code: it raises Java exceptions, reads wrapper handles, builds wrapper
 * objects, and converts enumerations, strings and byte arrays in both directions. JNI_OnLoad must
 * run first, since it stores the virtual machine and looks up the wrapper root that handle reads
 * prefer. Classes and enumerations are resolved on first use into entries held in atomic slots,
 * which later calls read without the lock. Failures end in a pending Java exception raised through
 * JavaThrowException, which leaves one already pending in place, so callers test the result and
 * return to Java.
 */
#include "jni/frame.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "jni/handles.h"
#include "jni/listeners.h"

namespace vexil::jni {

namespace {

constexpr const char* kPackage = "vexil/jni/";

// The virtual machine is kept rather than a JNIEnv, because a JNIEnv is valid only on its own
// thread.
JavaVM* g_vm = nullptr;
// The wrapper root and its handle field, looked up when the library is loaded; without them
// every handle is read through getNativeHandle().
jclass g_root = nullptr;
jfieldID g_handleField = nullptr;

// Caches: filled outside the lock (a lookup may load and initialise Java classes), published once
// under it; a second thread that resolved the same name drops its own references.
std::mutex g_cacheLock;
std::atomic<jclass> g_exceptionClass{nullptr};

// The global reference in cls keeps the class loaded, and ctor stays valid only as long as that
// holds, so the two are stored and dropped together.
struct ClassEntry {
    jclass cls;
    jmethodID ctor;
};
// Indexed by ClassId; a null slot means not resolved yet. A failure stores nothing, so the next
// request tries again.
std::atomic<const ClassEntry*> g_classes[kClassCount];

struct EnumEntry {
    jclass cls;
    jmethodID getVal;
    jobjectArray values;
    // Value -> constant, sorted by value; of constants with equal values the first in values()
    // is kept.
    std::vector<std::pair<int32_t, jobject>> byValue;
};
std::atomic<const EnumEntry*> g_enums[kEnumCount];

// A global reference to the class (null after a failure, with nothing pending).
jclass GlobalClass(JNIEnv* env, const std::string& path) {
    jclass local = env->FindClass(path.c_str());
    if (!local) {
        env->ExceptionClear();
        return nullptr;
    }
    // FindClass gives a local reference that ends with the current native call; a cached class
    // needs a global one.
    auto global = static_cast<jclass>(env->NewGlobalRef(local));
    env->DeleteLocalRef(local);
    return global;
}

// Looks up the class and its constructor taking one long, then publishes them as an entry. Each
// failure clears the JVM's own exception first, because JavaThrowException does nothing while one
// is pending and the message naming the step would be lost.
const ClassEntry* ResolveClass(JNIEnv* env, ClassId id) {
    const char* name = kClassNames[id];
    const std::string path = std::string(kPackage) + name;
    jclass local = env->FindClass(path.c_str());
    if (!local) {
        env->ExceptionClear();
        JavaThrowException(env, "JavaCreateReportObject", name, "FindClass failed");
        return nullptr;
    }
    auto cls = static_cast<jclass>(env->NewGlobalRef(local));
    env->DeleteLocalRef(local);
    if (!cls) {
        env->ExceptionClear();
        JavaThrowException(env, "JavaCreateReportObject", name, "NewGlobalRef failed");
        return nullptr;
    }
    jmethodID ctor = env->GetMethodID(cls, "<init>", "(J)V");
    if (!ctor) {
        env->ExceptionClear();
        env->DeleteGlobalRef(cls);
        JavaThrowException(env, "JavaCreateReportObject", name, "Class constructor error");
        return nullptr;
    }
    auto* entry = new (std::nothrow) ClassEntry{cls, ctor};
    std::lock_guard<std::mutex> lock(g_cacheLock);
    // Another thread may have published between the caller's unlocked look and this lock. Its
    // entry wins, even if the allocation above failed, and this thread's global reference is
    // released.
    if (const ClassEntry* first = g_classes[id].load(std::memory_order_acquire)) {
        env->DeleteGlobalRef(cls);
        delete entry;
        return first;
    }
    if (!entry) {
        env->DeleteGlobalRef(cls);
        JavaThrowException(env, "JavaCreateReportObject", name, "out of memory");
        return nullptr;
    }
    // The release store pairs with the acquire loads, so a thread that sees the pointer also sees
    // the filled entry. Entries must not change after this point.
    g_classes[id].store(entry, std::memory_order_release);
    return entry;
}

// Accepts a partly filled entry, so a resolution that stops at any step can be undone here. It
// must not be used on a published entry, which other threads read without the lock.
void DeleteEnumEntry(JNIEnv* env, EnumEntry* e) {
    for (auto& [value, constant] : e->byValue) env->DeleteGlobalRef(constant);
    if (e->values) env->DeleteGlobalRef(e->values);
    if (e->cls) env->DeleteGlobalRef(e->cls);
    delete e;
}

// The enumeration's entry; `raise` says whether a failure raises (with the step's messages) or
// only gives null.
const EnumEntry* ResolveEnum(JNIEnv* env, EnumId id, bool raise) {
    if (const EnumEntry* e = g_enums[id].load(std::memory_order_acquire)) return e;
    const char* name = kEnumNames[id];
    // Common exit for the failing steps: it clears what the JVM raised, frees what was gathered so
    // far, and either raises the step's message or leaves nothing pending, so that a caller
    // passing false can go on with another way.
    auto failed = [&](EnumEntry* e, const char* message) -> const EnumEntry* {
        env->ExceptionClear();
        if (e) DeleteEnumEntry(env, e);
        if (raise) JavaThrowException(env, "JavaEnumFromNative", name, message);
        return nullptr;
    };
    const std::string path = std::string(kPackage) + name;
    jclass local = env->FindClass(path.c_str());
    if (!local) return failed(nullptr, "FindClass failed");
    auto* e = new (std::nothrow) EnumEntry{};
    if (!e) {
        env->DeleteLocalRef(local);
        return failed(nullptr, "out of memory");
    }
    e->cls = static_cast<jclass>(env->NewGlobalRef(local));
    env->DeleteLocalRef(local);
    if (!e->cls) return failed(e, "NewGlobalRef failed");
    // The JNI signature of a method without arguments that returns an array of the enumeration:
    // for a class X it reads "()[Lvexil/jni/X;".
    const std::string signature = "()[L" + path + ";";
    jmethodID values = env->GetStaticMethodID(e->cls, "values", signature.c_str());
    if (!values) return failed(e, "GetStaticMethodID by values failed");
    e->getVal = env->GetMethodID(e->cls, "getVal", "()I");
    if (!e->getVal) return failed(e, "GetMethodID by getVal not found");
    auto array = static_cast<jobjectArray>(env->CallStaticObjectMethod(e->cls, values));
    if (env->ExceptionCheck() || !array) return failed(e, "Call values method failed");
    e->values = static_cast<jobjectArray>(env->NewGlobalRef(array));
    if (!e->values) {
        env->DeleteLocalRef(array);
        return failed(e, "NewGlobalRef failed");
    }
    const jsize n = env->GetArrayLength(array);
    for (jsize i = 0; i < n; ++i) {
        jobject constant = env->GetObjectArrayElement(array, i);
        if (!constant) continue;
        const int32_t value = env->CallIntMethod(constant, e->getVal);
        if (env->ExceptionCheck()) {
            env->DeleteLocalRef(constant);
            env->DeleteLocalRef(array);
            return failed(e, "Call getVal failed");
        }
        // Keeps the vector sorted while filling it, as the binary search in JavaEnumFromNative
        // requires. If getVal gives 2, 0, 2 in turn, the vector grows to [2], then [0, 2], and the
        // third constant finds 2 present and is dropped.
        auto at = std::lower_bound(e->byValue.begin(), e->byValue.end(), value,
                                   [](const auto& p, int32_t v) { return p.first < v; });
        if (at == e->byValue.end() || at->first != value)
            e->byValue.insert(at, {value, env->NewGlobalRef(constant)});
        // Released on each pass so that a large enumeration does not fill the local reference
        // table.
        env->DeleteLocalRef(constant);
    }
    env->DeleteLocalRef(array);
    std::lock_guard<std::mutex> lock(g_cacheLock);
    if (const EnumEntry* first = g_enums[id].load(std::memory_order_acquire)) {
        DeleteEnumEntry(env, e);
        return first;
    }
    g_enums[id].store(e, std::memory_order_release);
    return e;
}

}  // namespace

JavaVM* GetJavaVM() noexcept { return g_vm; }

// Builds one text from step, subject and message, as in "Vexil JNI Exception at JavaEnumToNative
// by X, getVal not found", and raises it as a RuntimeException. The exception is only pending
// afterwards: native code keeps running, so the caller has to return by itself.
void JavaThrowException(JNIEnv* env, const char* step, const std::string& subject,
                        const char* message) {
    // An exception already pending is the one Java sees; a second one would replace it.
    if (env->ExceptionCheck()) return;
    const std::string text = std::string("Vexil JNI Exception at ") + step + " by " + subject +
                             ", " + message;
    jclass cls = g_exceptionClass.load(std::memory_order_acquire);
    if (!cls) {
        cls = GlobalClass(env, "java/lang/RuntimeException");
        if (!cls) {
            std::fputs("JNI in C: Unable to find the exception class, give up.", stdout);
            std::fflush(stdout);
            return;
        }
        std::lock_guard<std::mutex> lock(g_cacheLock);
        if (jclass first = g_exceptionClass.load(std::memory_order_acquire)) {
            env->DeleteGlobalRef(cls);
            cls = first;
        } else {
            g_exceptionClass.store(cls, std::memory_order_release);
        }
    }
    env->ThrowNew(cls, text.c_str());
}

// Raises with the object's own toString() as the subject. It returns early on a pending exception
// because Java methods may not be called in that state. A toString() that throws or gives null
// leaves the subject as "null", and its exception is cleared so that the intended one can be
// raised.
void JavaObjectToString(JNIEnv* env, const char* step, jobject object, const char* message) {
    if (env->ExceptionCheck()) return;
    std::string subject = "null";
    if (object) {
        jclass cls = env->GetObjectClass(object);
        jmethodID toString = env->GetMethodID(cls, "toString", "()Ljava/lang/String;");
        env->DeleteLocalRef(cls);
        auto text = toString ? static_cast<jstring>(env->CallObjectMethod(object, toString))
                             : nullptr;
        env->ExceptionClear();
        if (text) {
            if (const char* chars = env->GetStringUTFChars(text, nullptr)) {
                subject = chars;
                env->ReleaseStringUTFChars(text, chars);
            }
            env->ExceptionClear();
            env->DeleteLocalRef(text);
        }
    }
    JavaThrowException(env, step, subject, message);
}

// Reads the field directly for instances of the wrapper root, which saves a call into Java; other
// objects are asked through their getter. A failure gives 0 with an exception pending.
jlong JavaWrapperField(JNIEnv* env, jobject object) {
    if (g_root && env->IsInstanceOf(object, g_root)) return env->GetLongField(object, g_handleField);
    jclass cls = env->GetObjectClass(object);
    jmethodID getter = env->GetMethodID(cls, "getNativeHandle", "()J");
    env->DeleteLocalRef(cls);
    if (!getter) {
        env->ExceptionClear();
        JavaObjectToString(env, "JavaReportObjectNativeHandle", object, "getNativeHandle not found");
        return 0;
    }
    const jlong key = env->CallLongMethod(object, getter);
    return env->ExceptionCheck() ? 0 : key;
}

// Gives a local reference, or null with an exception pending. An exception thrown by the Java
// constructor is passed on unchanged; the message here covers only a null without one.
jobject NewWrapper(JNIEnv* env, ClassId id, jlong key) {
    const ClassEntry* entry = g_classes[id].load(std::memory_order_acquire);
    if (!entry && !(entry = ResolveClass(env, id))) return nullptr;
    jobject wrapper = env->NewObject(entry->cls, entry->ctor, key);
    if (!wrapper && !env->ExceptionCheck())
        JavaThrowException(env, "JavaCreateReportObject", kClassNames[id], "NewObject failed");
    return wrapper;
}

jobject JavaEnumFromNative(JNIEnv* env, EnumId id, int32_t value) {
    const EnumEntry* e = ResolveEnum(env, id, true);
    if (!e) return nullptr;
    auto at = std::lower_bound(e->byValue.begin(), e->byValue.end(), value,
                               [](const auto& p, int32_t v) { return p.first < v; });
    // The search stops at the first value not below the wanted one, so equality must still be
    // tested: with values 1 and 4, looking for 3 stops at 4, and looking for 5 stops at the end.
    if (at == e->byValue.end() || at->first != value) {
        JavaThrowException(env, "JavaEnumFromNative", kEnumNames[id], "result is  null");
        return nullptr;
    }
    // A fresh local reference is handed out, so a caller that deletes it does not touch the cached
    // global one.
    return env->NewLocalRef(at->second);
}

// The value may be used only when the result is true; otherwise an exception is pending.
bool EnumToNative(JNIEnv* env, EnumId id, jobject constant, int32_t& value, const char* task) {
    value = 0;
    if (!constant) {
        JavaThrowException(env, "JavaEnumToNative", kEnumNames[id],
                           (std::string("a null constant passed to ") + task).c_str());
        return false;
    }
    // The constant of the enumeration class itself: its cached getVal. Any other object (a class
    // of the same name from another loader) is asked for its own.
    const EnumEntry* e = ResolveEnum(env, id, false);
    // A method ID may be used only on instances of the class it came from, hence this test before
    // the cached getVal is called.
    if (e && env->IsInstanceOf(constant, e->cls)) {
        value = env->CallIntMethod(constant, e->getVal);
        return !env->ExceptionCheck();
    }
    jclass cls = env->GetObjectClass(constant);
    jmethodID getVal = env->GetMethodID(cls, "getVal", "()I");
    env->DeleteLocalRef(cls);
    if (!getVal) {
        env->ExceptionClear();
        JavaObjectToString(env, "JavaEnumToNative", constant, "getVal not found");
        return false;
    }
    value = env->CallIntMethod(constant, getVal);
    return !env->ExceptionCheck();
}

// Copies the UTF-16 units unchanged. A null or empty Java string leaves the text empty and raises
// nothing.
JText::JText(JNIEnv* env, jstring text, const char* task) {
    if (!text) return;
    const jsize length = env->GetStringLength(text);
    if (length <= 0) return;
    text_.resize(static_cast<size_t>(length));
    const jchar* chars = env->GetStringCritical(text, nullptr);
    if (!chars) {
        text_.clear();
        ok_ = false;
        JavaThrowException(env, "JavaStringToNative", task, "GetStringCritical failed");
        return;
    }
    // Between GetStringCritical and its release no other JNI call or blocking work is allowed, so
    // the buffer is sized beforehand and only the copy happens here.
    std::memcpy(text_.data(), chars, static_cast<size_t>(length) * sizeof(char16_t));
    env->ReleaseStringCritical(text, chars);
}

// A null text becomes an empty Java string, not a null reference. The length runs to the first
// NUL, so anything after it is not carried over.
jstring JavaStringFromNative(JNIEnv* env, const char16_t* text) {
    if (!text) text = u"";
    const size_t length = std::char_traits<char16_t>::length(text);
    return env->NewString(reinterpret_cast<const jchar*>(text), static_cast<jsize>(length));
}

JBytes::JBytes(JNIEnv* env, jbyteArray array, jint count, const char* task)
    : env_(env), array_(array) {
    if (!array) {
        JavaThrowException(env, "JavaBytesToNative", task, "a null byte array");
        return;
    }
    const jsize length = env->GetArrayLength(array);
    // For an array of 4 bytes, counts 0 to 4 pass, while -1 and 5 raise. The check comes before
    // the elements are fetched, so a refused call has nothing to release.
    if (count < 0 || count > length) {
        const std::string message = "the byte count " + std::to_string(count) +
                                    " lies outside the array of " + std::to_string(length) +
                                    " bytes";
        JavaThrowException(env, "JavaBytesToNative", task, message.c_str());
        return;
    }
    bytes_ = env->GetByteArrayElements(array, nullptr);
    ok_ = bytes_ != nullptr;
}

JBytes::~JBytes() {
    // JNI_ABORT frees the elements without copying them back, so changes made to a copied buffer
    // do not reach the Java array.
    if (bytes_) env_->ReleaseByteArrayElements(array_, bytes_, JNI_ABORT);
}

// A negative size gives null with no exception raised, whereas a null buffer gives an empty array
// whatever the size.
jbyteArray BytesFromNative(JNIEnv* env, const unsigned char* buffer, int32_t size) {
    if (size < 0) return nullptr;
    if (!buffer) size = 0;
    jbyteArray array = env->NewByteArray(size);
    if (array && size > 0)
        env->SetByteArrayRegion(array, 0, size, reinterpret_cast<const jbyte*>(buffer));
    return array;
}

}  // namespace vexil::jni

using namespace vexil::jni;

extern "C" JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM* vm, void*) {
    g_vm = vm;
    // The JVM raises its own exceptions through SIGSEGV and friends. The script engine, started
    // later by the first scripted report, is told to check its interrupts by polling and to
    // install no fault handler for WebAssembly memory, so that it takes none of those signals
    // (its thread suspension signal remains; libjsig.so chains that). A setting of the
    // environment wins.
    setenv("JSC_usePollingTraps", "true", 0);
    setenv("JSC_useWasmFaultSignalHandler", "false", 0);
    JNIEnv* env = nullptr;
    // Returning JNI_ERR makes the JVM refuse the library, so loading it fails in Java.
    if (vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_8) != JNI_OK) return JNI_ERR;
    g_root = GlobalClass(env, std::string(kPackage) + "NativeObject");
    if (g_root) {
        g_handleField = env->GetFieldID(g_root, "handle", "J");
        if (!g_handleField) {
            env->ExceptionClear();
            env->DeleteGlobalRef(g_root);
            // Reset together with the failed field lookup, because JavaWrapperField tests only
            // g_root before it uses g_handleField. A missing root does not stop loading.
            g_root = nullptr;
        }
    }
    if (!InitListeners(env)) return JNI_ERR;
    InitHandles();
    return JNI_VERSION_1_8;
}

extern "C" JNIEXPORT void JNICALL JNI_OnUnload(JavaVM*, void*) {
    // The global references die with the virtual machine; only the caches' own storage goes.
    for (auto& slot : g_classes) delete slot.exchange(nullptr);
    for (auto& slot : g_enums) delete slot.exchange(nullptr);
}
