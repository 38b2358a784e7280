#include "engine/model/interimservices.h"

namespace vexil {

CvxPageEngine::~CvxPageEngine() = default;
CVXGraphics::~CVXGraphics() = default;
CVXExportOption::~CVXExportOption() = default;
ReportScriptHost::~ReportScriptHost() = default;
IvxReportHost::~IvxReportHost() = default;

}  // namespace vexil
