/*
 * Keeps the process-wide text options in atomics and the two punctuation texts behind one
 * recursive lock. A setter that affects text layout stores its value first and then raises a
 * shared change counter with release order, so a reader that loads the counter with acquire order
 * and sees the new count also sees the new value. Hover time and the test-dump switch stay outside
 * that counter. The punctuation texts are copied in and out under the lock, so no caller holds a
 * reference into them.
 */
#include "engine/model/report/textoptions.h"

#include <atomic>
#include <cmath>

namespace vexil {

namespace textoptions_detail {
std::atomic<bool> missingCharBox{true};
std::atomic<bool> wrapToJustify{true};
std::atomic<bool> wrapByWord{true};
std::atomic<double> shrinkMinRatio{0.5};
// Starts at 1 and only rises, so a remembered count of 0 matches no state.
std::atomic<uint64_t> layoutSwitchChanges{1};
}  // namespace textoptions_detail

namespace {
using textoptions_detail::layoutSwitchChanges;
using textoptions_detail::missingCharBox;
using textoptions_detail::shrinkMinRatio;
using textoptions_detail::wrapByWord;
using textoptions_detail::wrapToJustify;
std::atomic<int32_t> tooltipHoverTime{500};
std::atomic<bool> testDump{true};

// Made on first use, under the options lock.
std::u16string& LeftPunctuations() {
    static std::u16string text(u"\u2018\u201C\uFF08\u300A\u3010([{<");
    return text;
}
std::u16string& RightPunctuations() {
    static std::u16string text(
        u"\uFF0C\u3002\uFF1F\uFF01\u3001\uFF1B\uFF1A\u2019\u201D\uFF09\u300B\u3011\u00B7"
        u".?!,;:'\")]}>");
    return text;
}
}  // namespace

// A function-local static, so the lock exists even when a static initializer elsewhere asks for it
// first. Being recursive, it lets code that already holds it call the punctuation getters and
// setters.
std::recursive_mutex& OptionsLock() {
    static std::recursive_mutex lock;
    return lock;
}

void SetMissingCharBox(bool on) {
    missingCharBox.store(on, std::memory_order_relaxed);
    layoutSwitchChanges.fetch_add(1, std::memory_order_release);
}
void SetTextWrapToJustify(bool on) {
    wrapToJustify.store(on, std::memory_order_relaxed);
    layoutSwitchChanges.fetch_add(1, std::memory_order_release);
}
void SetTextWrapByWord(bool on) {
    wrapByWord.store(on, std::memory_order_relaxed);
    layoutSwitchChanges.fetch_add(1, std::memory_order_release);
}
void SetShrinkFontMinWidthRatio(double ratio) {
    // NaN has to leave here: both comparisons below are false for it, so it would be stored as it
    // is. Otherwise 0.3 becomes 0.5, 1.7 becomes 1.0 and 0.8 stays.
    if (std::isnan(ratio)) return;
    shrinkMinRatio.store(ratio < 0.5 ? 0.5 : ratio > 1.0 ? 1.0 : ratio, std::memory_order_relaxed);
    layoutSwitchChanges.fetch_add(1, std::memory_order_release);
}
int32_t GetTooltipHoverTime() { return tooltipHoverTime.load(std::memory_order_relaxed); }
void SetTooltipHoverTime(int32_t milliseconds) {
    tooltipHoverTime.store(milliseconds, std::memory_order_relaxed);
}
bool GetTestDumpEnabled() { return testDump.load(std::memory_order_relaxed); }
void SetTestDumpEnabled(bool on) { testDump.store(on, std::memory_order_relaxed); }

std::u16string GetTextLeftPunctuations() {
    std::lock_guard<std::recursive_mutex> guard(OptionsLock());
    return LeftPunctuations();
}
void SetTextLeftPunctuations(const char16_t* text) {
    // Copied before the lock is taken, so the lock covers only the move.
    std::u16string copy(text ? text : u"");
    std::lock_guard<std::recursive_mutex> guard(OptionsLock());
    LeftPunctuations() = std::move(copy);
}
std::u16string GetTextRightPunctuations() {
    std::lock_guard<std::recursive_mutex> guard(OptionsLock());
    return RightPunctuations();
}
void SetTextRightPunctuations(const char16_t* text) {
    std::u16string copy(text ? text : u"");
    std::lock_guard<std::recursive_mutex> guard(OptionsLock());
    RightPunctuations() = std::move(copy);
}

}  // namespace vexil
