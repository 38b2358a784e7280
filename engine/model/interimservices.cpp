#include "engine/model/interimservices.h"

namespace vexil {

CvxPageEngine::~CvxPageEngine() = default;

namespace {
// Written once during module start-up, read when reports are created.
PageEngineFactory g_pageEngineFactory = nullptr;
}  // namespace

void SetPageEngineFactory(PageEngineFactory factory) {
    g_pageEngineFactory = factory;
}

std::unique_ptr<CvxPageEngine> CreatePageEngine(CVXReport* owner) {
    if (g_pageEngineFactory) return g_pageEngineFactory(owner);
    return std::make_unique<CvxPageEngine>(owner);
}
CVXGraphics::~CVXGraphics() = default;
CVXExportOption::~CVXExportOption() = default;
ReportScriptHost::~ReportScriptHost() = default;
IvxReportHost::~IvxReportHost() = default;

}  // namespace vexil
