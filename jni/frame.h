// The frame every native of the Java binding uses: wrapper and enumeration objects, texts, byte
// arrays and the binding's exceptions (the handles of the wrappers are in jni/handles.h).
//
// A native converts its Java arguments first; a conversion that fails has raised the binding's
// RuntimeException ("Vexil JNI Exception at STEP by SUBJECT, MESSAGE") and returns false, and the
// native then returns its neutral value without calling C. Engine failures never become Java
// exceptions: the C functions return their neutral values, which the natives hand on.
//
// Every native opens a NativeScope: the outermost scope of a thread rethrows the first exception
// a listener threw while the native ran (jni/listeners.h).
#pragma once

#include <jni.h>

#include <cstdint>
#include <string>

#include "jni/gen/classes.h"
#include "vexil/vxsrvlib.h"

namespace vexil::jni {

// The JavaVM the library was loaded into (set by JNI_OnLoad).
JavaVM* GetJavaVM() noexcept;

// The nesting of natives on this thread; the outermost one rethrows a listener's exception.
class NativeScope {
public:
    explicit NativeScope(JNIEnv* env) noexcept;
    ~NativeScope();
    NativeScope(const NativeScope&) = delete;
    NativeScope& operator=(const NativeScope&) = delete;

private:
    JNIEnv* env_;
};
// Whether a native of the binding runs on this thread.
bool InsideNative() noexcept;

// Raises the binding's RuntimeException "Vexil JNI Exception at STEP by SUBJECT, MESSAGE" (the
// text is built without a length limit).
void JavaThrowException(JNIEnv* env, const char* step, const std::string& subject,
                        const char* message);
// The same with the object's toString() text as the subject.
void JavaObjectToString(JNIEnv* env, const char* step, jobject object, const char* message);

// The handle field of a wrapper (getNativeHandle() for an object of a class outside the
// wrapper root): a key of the handle table (jni/handles.h). A failure has raised and gives 0.
jlong JavaWrapperField(JNIEnv* env, jobject object);

// A new wrapper of the class holding the key; null after a raise.
jobject NewWrapper(JNIEnv* env, ClassId cls, jlong key);

// The constant of the enumeration with the value (the first in values() wins); null after a raise.
jobject JavaEnumFromNative(JNIEnv* env, EnumId id, int32_t value);
inline jobject EnumFromNative(JNIEnv* env, EnumId id, int32_t value) {
    return JavaEnumFromNative(env, id, value);
}
// The value of an enumeration constant passed to a native of `task`; a null constant or one
// without getVal() raises and gives false.
bool EnumToNative(JNIEnv* env, EnumId id, jobject constant, int32_t& value, const char* task);

// A Java string as a NUL-terminated UTF-16 text for the time of the native (null gives "").
class JText {
public:
    JText(JNIEnv* env, jstring text, const char* task);
    bool ok() const { return ok_; }
    const char16_t* get() const { return text_.c_str(); }

private:
    std::u16string text_;
    bool ok_ = true;
};

// A Java string made from a UTF-16 text (null gives "").
jstring JavaStringFromNative(JNIEnv* env, const char16_t* text);
inline jstring StringFromNative(JNIEnv* env, const char16_t* text) {
    return JavaStringFromNative(env, text);
}

// A byte array and the count of its bytes the C function is to read, for the time of the
// native: a null array, a negative count or one beyond the array's length raises.
class JBytes {
public:
    JBytes(JNIEnv* env, jbyteArray array, jint count, const char* task);
    ~JBytes();
    JBytes(const JBytes&) = delete;
    JBytes& operator=(const JBytes&) = delete;
    bool ok() const { return ok_; }
    const unsigned char* data() const { return reinterpret_cast<const unsigned char*>(bytes_); }

private:
    JNIEnv* env_;
    jbyteArray array_;
    jbyte* bytes_ = nullptr;
    bool ok_ = false;
};

// A new byte array holding a copy of `size` bytes of the buffer: null for a size below 0, an
// empty array for 0 or a null buffer.
jbyteArray BytesFromNative(JNIEnv* env, const unsigned char* buffer, int32_t size);

}  // namespace vexil::jni
