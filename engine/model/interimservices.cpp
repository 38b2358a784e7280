#include "engine/model/interimservices.h"

#include <atomic>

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
CVXExportOption::~CVXExportOption() = default;
ReportScriptHost::~ReportScriptHost() = default;

namespace {
std::atomic<VXScriptHostFactory> g_scriptHostFactory{nullptr};
}

void SetScriptHostFactory(VXScriptHostFactory factory) {
    g_scriptHostFactory.store(factory);
}

VXScriptHostFactory GetScriptHostFactory() {
    return g_scriptHostFactory.load();
}
IvxReportHost::~IvxReportHost() = default;

}  // namespace vexil
