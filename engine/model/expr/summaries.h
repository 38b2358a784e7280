// Summary functions: the accumulator that folds an argument expression over the records of a
// scope (a group instance, the whole grid), its statistics, and the joining of texts for Join
// and JoinUnique. None throws for data; evaluation errors of the argument pass through.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/model/expr/expressions.h"

namespace vexil {

class CVXField;
class CVXRecordset;

class SummaryAccumulator {
public:
    explicit SummaryAccumulator(const VXSummaryDescriptor& descriptor);
    // Copies the descriptor members of another; the result field stays null, the lists empty.
    SummaryAccumulator(const SummaryAccumulator& other);
    SummaryAccumulator(SummaryAccumulator&& other) noexcept = default;
    SummaryAccumulator& operator=(SummaryAccumulator&& other) noexcept = default;

    double Average() const;
    double DevSq() const;
    double Var() const;
    double VarP() const;
    double StdDev() const;
    double StdDevP() const;
    double AveDev() const;
    double MinN();
    double MaxN();
    int32_t SortUniqueTexts();
    std::u16string JoinTexts() const;
    std::u16string JoinUniqueTexts();
    // Empties the lists and sets the result to 0 (a new scope).
    void Restart();

    int32_t N = 0;
    int32_t function = 0;
    double* resultValue = nullptr;
    std::u16string* resultText = nullptr;
    CvxRunTimeExpression* argument = nullptr;
    CVXField* displayField = nullptr;
    // The owner's field that stores the result (null when none).
    CVXField* resultField = nullptr;
    std::vector<double> values;
    std::vector<std::u16string> texts;
    // Min, Max: the record number of the extreme held (-1: none yet).
    int32_t extremeRecord = -1;
};

// Feeds the current record of `recordset` to every accumulator; `count` is the number of records
// already fed in this scope (0 on its first record).
void AccumulateSummaryItems(std::vector<SummaryAccumulator>& items, int32_t count,
                            CVXRecordset* recordset);
// Forms the results after `count` records.
void FinishSummaryItems(std::vector<SummaryAccumulator>& items, int32_t count);

// The displayable text of a joined text: unescaped ";" become the separator (in which "\n" is a
// line feed and "\\" a backslash), escaped characters stand alone, a final "\" is dropped.
std::u16string FormatJoinText(const std::u16string& joined, const std::u16string& separator);

}  // namespace vexil
