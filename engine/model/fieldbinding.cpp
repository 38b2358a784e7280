// The parts of controls and of the report that read the running data's fields.
#include "engine/model/controltypes.h"
#include "engine/model/report.h"

namespace vexil {

CVXField* CVXReport::FindDetailField(const char16_t*) {
    return nullptr;
}
CVXField* CVXReport::FieldByName(const char16_t*) {
    return nullptr;
}
CVXField* CVXReport::FieldByDBName(const char16_t*) {
    return nullptr;
}

void CVXFieldBox::Prepare() {
    field_ = nullptr;
}
std::u16string CVXFieldBox::BuildDisplayText() {
    EnsurePrepared();
    return {};
}
double CVXFieldBox::GetNumericValue() {
    EnsurePrepared();
    return 0;
}
void CVXFieldBox::GetValueForFormat(double& number, std::u16string& format, int32_t& dataType) {
    EnsurePrepared();
    number = 0;
    format.clear();
    dataType = 0;
}
std::u16string CVXFieldBox::GetValueText() {
    return {};
}

bool CVXSummaryBox::TakeFieldFormat() {
    return false;
}

void CVXPictureBox::Prepare() {
    field_ = nullptr;
}
CVXPicture* CVXPictureBox::FieldPicture(int32_t& systemImage) {
    systemImage = 0;
    return nullptr;
}

}  // namespace vexil
