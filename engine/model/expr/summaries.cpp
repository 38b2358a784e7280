// Summary accumulation and text joining.
#include "engine/model/expr/summaries.h"

#include <algorithm>
#include <cmath>

#include "core/strings.h"
#include "engine/data/field.h"
#include "engine/data/recordset.h"
#include "include/vexil/enums.h"

namespace vexil {
namespace {

// Computes summaries in three steps: Restart clears an item, AccumulateSummaryItems takes in the
// current record, and FinishSummaryItems turns what was gathered into the result. Sums, extremes
// and null counts run directly in the caller's result slot, while other functions gather numbers
// or texts in the item's lists. Until the finish step a slot may hold a partial figure, such as
// the sum behind an average, so finishing twice without a restart would divide it again. Joined
// texts are stored in an escaped form that FormatJoinText later decodes with the wanted separator.
bool UsesValueList(int32_t f) {
    return (f >= 6 && f <= 13) || (f >= 15 && f <= 17) || (f >= 20 && f <= 25);
}
// Functions that skip records without an argument or with a null operand.
bool SkipsNulls(int32_t f) {
    return f == vxsfAvgA || f == vxsfMinN || f == vxsfMaxN || (f >= vxsfVarA && f <= vxsfDevSqA);
}

// The list must not be empty, since the size is the divisor; callers check this first.
double Mean(const std::vector<double>& v) {
    double sum = 0;
    for (double x : v) sum += x;
    return sum / static_cast<double>(v.size());
}

// Escapes semicolons and backslashes inside a text, so that a bare semicolon is always a boundary:
// "a;b" and "c" become "a\;b;c".
std::u16string Join(const std::vector<std::u16string>& texts) {
    std::u16string out;
    for (size_t i = 0; i < texts.size(); ++i) {
        if (i) out += u';';
        for (char16_t c : texts[i]) {
            if (c == u';' || c == u'\\') out += u'\\';
            out += c;
        }
    }
    return out;
}

}  // namespace

SummaryAccumulator::SummaryAccumulator(const VXSummaryDescriptor& d)
    : N(d.N),
      function(d.function),
      resultValue(d.resultValue),
      resultText(d.resultText),
      argument(d.argument),
      displayField(d.displayField) {}

// The copy shares the result slots but not the gathered values, texts or extreme record, so
// copying an item between records loses its progress.
SummaryAccumulator::SummaryAccumulator(const SummaryAccumulator& o)
    : N(o.N),
      function(o.function),
      resultValue(o.resultValue),
      resultText(o.resultText),
      argument(o.argument),
      displayField(o.displayField) {}

void SummaryAccumulator::Restart() {
    values.clear();
    texts.clear();
    // A negative record means that no extreme has been taken yet.
    extremeRecord = -1;
    if (resultValue) *resultValue = 0;
    if (resultText) resultText->clear();
}

double SummaryAccumulator::Average() const {
    return values.empty() ? 0 : Mean(values);
}
// Sums squared distances from the mean: 1, 2 and 3 have mean 2 and give 2, from which Var makes 1
// and VarP 2/3.
double SummaryAccumulator::DevSq() const {
    if (values.empty()) return 0;
    double mean = Mean(values), sum = 0;
    for (double x : values) sum += (x - mean) * (x - mean);
    return sum;
}
double SummaryAccumulator::Var() const {
    // Fewer than two values give 0, which also keeps the divisor n - 1 from being zero.
    return values.size() < 2 ? 0 : DevSq() / static_cast<double>(values.size() - 1);
}
double SummaryAccumulator::VarP() const {
    return values.size() < 2 ? 0 : DevSq() / static_cast<double>(values.size());
}
double SummaryAccumulator::StdDev() const {
    return std::sqrt(Var());
}
double SummaryAccumulator::StdDevP() const {
    return std::sqrt(VarP());
}
double SummaryAccumulator::AveDev() const {
    if (values.size() < 2) return 0;
    double mean = Mean(values), sum = 0;
    for (double x : values) sum += std::fabs(x - mean);
    return sum / static_cast<double>(values.size());
}
// Takes the N-th smallest value, counting duplicates separately and clamping N to the list: for 5,
// 3, 3, N = 2 gives 3 and N = 9 gives 5.
double SummaryAccumulator::MinN() {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    int64_t n = static_cast<int64_t>(values.size());
    int64_t k = std::clamp<int64_t>(N, 1, n);
    return values[static_cast<size_t>(k - 1)];
}
double SummaryAccumulator::MaxN() {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    int64_t n = static_cast<int64_t>(values.size());
    // Counts back from the end of the ascending list: for 3, 5, 9, N = 2 gives index 1, hence 5.
    // Zero or negative N gives the largest value, and N beyond the size the smallest.
    int64_t index = N <= 0 ? n - 1 : std::clamp<int64_t>(n - N, 0, n - 1);
    return values[static_cast<size_t>(index)];
}
int32_t SummaryAccumulator::SortUniqueTexts() {
    // Sorting must come first because std::unique drops only adjacent equals. The order is by code
    // unit, not by locale.
    std::sort(texts.begin(), texts.end());
    texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
    return static_cast<int32_t>(texts.size());
}
std::u16string SummaryAccumulator::JoinTexts() const {
    return Join(texts);
}
std::u16string SummaryAccumulator::JoinUniqueTexts() {
    SortUniqueTexts();
    return Join(texts);
}

// Call once per record while the recordset stands on it; a count of 0 marks the first record.
void AccumulateSummaryItems(std::vector<SummaryAccumulator>& items, int32_t count,
                            CVXRecordset* recordset) {
    for (SummaryAccumulator& a : items) {
        int32_t f = a.function;
        CvxRunTimeExpression* arg = a.argument;
        auto calc = [&] { return arg ? arg->Calculate() : 0.0; };
        auto isNull = [&] { return arg && arg->HasNullOperand(); };
        double dummy = 0;
        double& value = a.resultValue ? *a.resultValue : dummy;
        switch (f) {
            case vxsfSum: case vxsfAvg: case vxsfSumAcc: case vxsfGroupSumAcc:
                value += calc();
                break;
            case vxsfSumAbs:
                value += std::fabs(calc());
                break;
            // Nothing to gather: the finish step takes the record count itself.
            case vxsfCount:
                break;
            case vxsfMin:
            case vxsfMax: {
                // Starts a new extreme at the first record, even without a restart.
                if (count == 0) a.extremeRecord = -1;
                if (!arg || isNull()) break;
                double v = calc();
                // The first usable value is taken without comparison; otherwise a minimum of 5 and
                // 7 would stay at the initial 0. Strict comparison keeps the earliest record on
                // ties.
                if (a.extremeRecord < 0 || (f == vxsfMin ? v < value : v > value)) {
                    value = v;
                    // The text must be built now, while the recordset is still on the extreme
                    // record.
                    if (a.displayField && a.resultText) *a.resultText = a.displayField->BuildDisplayText();
                    int32_t record = recordset ? recordset->RecordNo() : 0;
                    // A negative record number is stored as 0, so it cannot be mistaken for "none
                    // yet".
                    a.extremeRecord = record < 0 ? 0 : record;
                }
                break;
            }
            case vxsfCountBlank:
            case vxsfCountA:
                // Both functions count nulls here; CountA is inverted at the finish.
                if (isNull()) value += 1;
                break;
            case vxsfDistinct:
            case vxsfJoin:
            case vxsfJoinUnique:
                if (arg) a.texts.push_back(arg->EvaluateToText());
                break;
            case vxsfStrMin:
            case vxsfStrMax: {
                if (!arg) break;
                std::u16string text = arg->EvaluateToText();
                // The first list entry holds the best text so far.
                if (a.texts.empty()) {
                    a.texts.push_back(text);
                } else {
                    int c = marvane::StrCompareLocale(text.c_str(), a.texts[0].c_str());
                    if (f == vxsfStrMin ? c < 0 : c > 0) a.texts[0] = text;
                }
                break;
            }
            default:
                if (UsesValueList(f)) {
                    // Functions outside SkipsNulls still add a value for such records, 0 when
                    // there is no argument.
                    if (SkipsNulls(f) && (!arg || isNull())) break;
                    a.values.push_back(calc());
                }
                break;
        }
    }
}

void FinishSummaryItems(std::vector<SummaryAccumulator>& items, int32_t count) {
    for (SummaryAccumulator& a : items) {
        double dummy = 0;
        double& value = a.resultValue ? *a.resultValue : dummy;
        std::u16string noText;
        std::u16string& text = a.resultText ? *a.resultText : noText;
        switch (a.function) {
            // Divides by all records, whereas AvgA divides by the number of values kept. With no
            // records the sum is left as it is.
            case vxsfAvg: if (count > 0) value /= count; break;
            case vxsfCount: value = count; break;
            case vxsfVar: case vxsfVarA: value = a.Var(); break;
            case vxsfVarP: case vxsfVarPA: value = a.VarP(); break;
            case vxsfStdDev: case vxsfStdDevA: value = a.StdDev(); break;
            case vxsfStdDevP: case vxsfStdDevPA: value = a.StdDevP(); break;
            case vxsfAveDev: case vxsfAveDevA: value = a.AveDev(); break;
            case vxsfDevSq: case vxsfDevSqA: value = a.DevSq(); break;
            // Five records with two nulls give 3.
            case vxsfCountA: value = count - value; break;
            case vxsfDistinct: value = a.SortUniqueTexts(); break;
            case vxsfAvgA: value = a.Average(); break;
            case vxsfMinN: value = a.MinN(); break;
            case vxsfMaxN: value = a.MaxN(); break;
            case vxsfStrMin: case vxsfStrMax: text = a.texts.empty() ? std::u16string() : a.texts[0]; break;
            case vxsfJoin: text = a.JoinTexts(); break;
            case vxsfJoinUnique: text = a.JoinUniqueTexts(); break;
            // Sums, Min, Max and CountBlank are already final in their slots.
            default: break;
        }
    }
}

// Decodes the separator, then replaces each unescaped semicolon with it: "a\;b;c" with separator
// ", " gives "a;b, c".
std::u16string FormatJoinText(const std::u16string& joined, const std::u16string& separator) {
    std::u16string sep;
    for (size_t i = 0; i < separator.size(); ++i) {
        if (separator[i] == u'\\' && i + 1 < separator.size()) {
            if (separator[i + 1] == u'n') {
                sep += u'\n';
                ++i;
                continue;
            }
            if (separator[i + 1] == u'\\') {
                sep += u'\\';
                ++i;
                continue;
            }
        }
        // A backslash before any other character, or at the end, is kept literally.
        sep += separator[i];
    }
    std::u16string out;
    for (size_t i = 0; i < joined.size(); ++i) {
        char16_t c = joined[i];
        if (c == u'\\') {
            // The escaped character is copied unexamined, so an escaped semicolon does not become
            // a separator.
            if (i + 1 < joined.size()) out += joined[++i];
            continue;
        }
        if (c == u';') {
            out += sep;
            continue;
        }
        out += c;
    }
    return out;
}

}  // namespace vexil
