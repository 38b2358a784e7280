/*
 * Holds the process-wide factories through which a report gets its page engine and script host,
 * and the do-nothing bodies of their base classes. The page engine pointer is a plain variable, so
 * it must be set before other threads create reports; the script host pointer is atomic.
 */
#include "engine/model/report/interimservices.h"

#include <atomic>

#include "engine/data/recordset.h"
#include "engine/model/report/report.h"
#include "engine/model/template/encoder.h"

namespace vexil {

CvxPageEngine::~CvxPageEngine() = default;
CvxDetachedPages::~CvxDetachedPages() = default;

namespace {
// Written once during module start-up, read when reports are created.
PageEngineFactory g_pageEngineFactory = nullptr;
}  // namespace

void SetPageEngineFactory(PageEngineFactory factory) {
    g_pageEngineFactory = factory;
}

std::unique_ptr<CvxPageEngine> CreatePageEngine(CVXReport* owner) {
    // The caller owns the engine either way; without a factory it is the base that generates
    // nothing.
    if (g_pageEngineFactory) return g_pageEngineFactory(owner);
    return std::make_unique<CvxPageEngine>(owner);
}
ReportScriptHost::~ReportScriptHost() = default;

void ReportScriptHost::ObjectDestroyed(CVXObject&) {}

void ReportScriptHost::StorageDestroyed(const void*, size_t) {}

namespace {
std::atomic<VXScriptHostFactory> g_scriptHostFactory{nullptr};
}

void SetScriptHostFactory(VXScriptHostFactory factory) {
    g_scriptHostFactory.store(factory);
}

// Null while no factory is installed, so the caller must test it before calling.
VXScriptHostFactory GetScriptHostFactory() {
    return g_scriptHostFactory.load();
}
IvxReportHost::~IvxReportHost() = default;

}  // namespace vexil
