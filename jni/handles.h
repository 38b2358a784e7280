// The handles of the Java binding. A Java wrapper holds a key of the binding's handle table,
// never an engine address: the key names a slot and its generation, and the slot remembers the
// engine object, its class and how long the object lives:
//
//   tree     an object of a report's tree (a report, section, control, cell, field ...): alive
//            while the engine's tracking knows it under the serial number it had when handed out
//   part     a part of another handed-out object (a control's font, a report's printer ...):
//            alive while that object is and still gives this part when asked again
//   created  a value object the program made (Create..., Clone): alive until its Free or until
//            its report goes
//   export   the report's export result, until its next export
//   option   the report's prepared export option, until the next export or preparation
//   event    an event's argument that is none of the above: until the listener returns
//
// Every native opens a NativeCall, which checks the key of the object it was called on and of
// each object argument and raises the binding's RuntimeException for a key that is 0 (a closed
// report), freed, deleted, of another class, never handed out (forged), or whose report is in use
// by a native on another thread. A report is in use by one thread at a time: from the start of a
// native on one of its objects to its end, listeners of that native included.
#pragma once

#include <jni.h>

#include <cstdint>

#include "jni/frame.h"

namespace vexil::jni {

// Whether `object`, the part a handed-out object gave, is still the part `container` gives.
using PartCheck = bool (*)(void* container, const void* object);

enum class Life : uint8_t { kTree, kPart, kCreated, kExport, kOption, kEvent };
enum : unsigned { kEndExport = 1, kEndOption = 2 };

// Which thread uses a report made by ReportCreate (jni/handles.cpp).
struct RootState;

// A slot of the table and its generation (0 for none).
struct HandleRef {
    uint32_t slot = 0;
    uint32_t generation = 0;
    explicit operator bool() const { return slot != 0; }
};

class NativeCall {
public:
    NativeCall(JNIEnv* env, jobject self, ClassId cls, const char* task) noexcept;
    ~NativeCall();
    NativeCall(const NativeCall&) = delete;
    NativeCall& operator=(const NativeCall&) = delete;

    // The engine object of `self`, checked; null after a raise (the native returns its neutral
    // value then).
    void* Self() const { return self_; }
    JNIEnv* Env() const { return env_; }
    const char* Task() const { return task_; }
    HandleRef SelfRef() const { return selfRef_; }

    // An object argument of class `cls`: null is refused unless `nullable`; with `sameReport`
    // it must belong to the report of the object the native was called on (an object the setter
    // keeps). False after a raise.
    bool Arg(jobject object, ClassId cls, bool nullable, void*& handle, bool sameReport = false);

    // Wrappers of what the C function gave; null for null or after a raise.
    jobject Tree(ClassId cls, const void* object);
    // A part of the object the native was called on; without a check it lives as long as that
    // object.
    jobject Part(ClassId cls, const void* object, PartCheck check) {
        return Held(cls, object, Life::kPart, check);
    }
    // A value object made for the program, owned by the report of the object the native was
    // called on.
    jobject Created(ClassId cls, const void* object);
    // The report's export result or prepared option (the native was called on the report).
    jobject Result(ClassId cls, const void* object, Life life) {
        return Held(cls, object, life, nullptr);
    }

    // The object the native was called on was freed (a Free that succeeded).
    void Freed();
    // The report's results of the kinds (kEndExport, kEndOption) end: the native was called on
    // the report.
    void End(unsigned kinds);

private:
    bool Claim(HandleRef root);
    // An object that lives with the one the native was called on (a part, a result).
    jobject Held(ClassId cls, const void* object, Life life, PartCheck check);

    NativeScope scope_;
    JNIEnv* env_;
    const char* task_;
    void* self_ = nullptr;
    HandleRef selfRef_;
    RootState* claims_[4] = {};
    int claimCount_ = 0;
};

// ---- The report's own natives and the listeners

// Starts the engine's object tracking (JNI_OnLoad).
void InitHandles();
// A new owned report's key (0 when none could be made); see Report.ReportCreate.
jlong CreateOwnedReport(JNIEnv* env);
// Releases the owned report with the key: refused (raised) for any other key, inside a listener
// of the report, or while it is in use.
void ReleaseOwnedReport(JNIEnv* env, jlong key);

// The entry of the report a listener is added to, for the objects its events hand out.
// While a listener runs, an EventScope is open on its thread: the event arguments that are no
// tree objects live until it closes.
class EventScope {
public:
    explicit EventScope(HandleRef report) noexcept;
    ~EventScope();
    EventScope(const EventScope&) = delete;
    EventScope& operator=(const EventScope&) = delete;
};
// A wrapper of an event argument, inside the innermost EventScope of the thread; null for null
// or after a raise.
jobject EventObject(JNIEnv* env, ClassId cls, const void* object);

// The key the wrapper holds (its handle field, or getNativeHandle() for a class outside the
// wrapper root); false after a raise.
bool WrapperKey(JNIEnv* env, jobject object, jlong& key);

}  // namespace vexil::jni
