#include "engine/model/interimservices.h"

#include "engine/data/recordset.h"
#include "engine/model/report.h"
#include "engine/model/template/encoder.h"

namespace vexil {

CVXDetailGrid::CVXDetailGrid(CVXReport* report)
    : CVXObject(report, kObjectDetailGrid),
      recordset_(std::make_unique<CVXRecordset>(this, CVXRecordset::kOwnerDetailGrid)) {}

CVXDetailGrid::~CVXDetailGrid() = default;

bool CVXDetailGrid::DecodeProperties() {
    return false;
}

void CVXDetailGrid::EncodeProperties() {
    CvxPropertyEncoderBase* encoder = GetPropertyEncoder();
    encoder->BeginObjectProp(u"DetailGrid");
    CVXObject::EncodeProperties();
    encoder->EndObject();
}

CvxPageEngine::~CvxPageEngine() = default;
CVXGraphics::~CVXGraphics() = default;
CVXUtility::~CVXUtility() = default;
ReportScriptHost::~ReportScriptHost() = default;
IvxReportHost::~IvxReportHost() = default;

}  // namespace vexil
