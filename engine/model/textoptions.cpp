/*
 * Keeps each text option in its own atomic, so threads can read and change options without a lock.
 */
#include "engine/model/textoptions.h"

#include <atomic>
#include <cmath>

namespace vexil {

namespace {
std::atomic<bool> missingCharBox{true};
std::atomic<bool> wrapToJustify{true};
std::atomic<bool> wrapByWord{true};
std::atomic<double> shrinkMinRatio{0.5};
}  // namespace

// Relaxed order suffices for independent values, but changing two options is not one atomic step.
bool GetMissingCharBox() { return missingCharBox.load(std::memory_order_relaxed); }
void SetMissingCharBox(bool on) { missingCharBox.store(on, std::memory_order_relaxed); }
bool GetTextWrapToJustify() { return wrapToJustify.load(std::memory_order_relaxed); }
void SetTextWrapToJustify(bool on) { wrapToJustify.store(on, std::memory_order_relaxed); }
bool GetTextWrapByWord() { return wrapByWord.load(std::memory_order_relaxed); }
void SetTextWrapByWord(bool on) { wrapByWord.store(on, std::memory_order_relaxed); }
double GetShrinkFontMinWidthRatio() { return shrinkMinRatio.load(std::memory_order_relaxed); }
void SetShrinkFontMinWidthRatio(double ratio) {
    // NaN fails both comparisons below and would be stored unclamped.
    if (std::isnan(ratio)) return;
    // 0.3 becomes 0.5, 1.7 becomes 1.0 and 0.8 stays.
    shrinkMinRatio.store(ratio < 0.5 ? 0.5 : ratio > 1.0 ? 1.0 : ratio, std::memory_order_relaxed);
}

}  // namespace vexil
