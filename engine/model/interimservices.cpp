#include "engine/model/interimservices.h"

namespace vexil {

CvxPageEngine::~CvxPageEngine() = default;
CVXGraphics::~CVXGraphics() = default;
ReportScriptHost::~ReportScriptHost() = default;
IvxReportHost::~IvxReportHost() = default;

}  // namespace vexil
