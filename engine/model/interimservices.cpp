#include "engine/model/interimservices.h"

#include <atomic>

#include "engine/data/recordset.h"
#include "engine/model/report.h"
#include "engine/model/template/encoder.h"

namespace vexil {

CvxPageEngine::~CvxPageEngine() = default;
CVXGraphics::~CVXGraphics() = default;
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
