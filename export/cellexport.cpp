// The cell pass: the writer factory, the run and the writing of a cell export.
#include "export/cellexport.h"

#include <array>
#include <atomic>
#include <exception>

#include "core/exceptions.h"
#include "core/package.h"
#include "core/report.h"
#include "core/strings.h"
#include "engine/model/report/exportoption.h"
#include "engine/model/report/report.h"
#include "engine/pages/pageengine.h"
#include "export/cellwriter.h"
#include "export/exportservice.h"

namespace vexil {

namespace {

constexpr int32_t kCellUnit = 2048;
constexpr int32_t kTextExportingData = 26073;
// The generate style of an export run: everything.
constexpr int32_t kGenerateAll = 3;

// Makers by export type; index 0 is unused, 5 (PDF) never asked for.
std::array<std::atomic<CellWriterMaker>, 7> g_makers{};

int32_t MakerSlot(int32_t exportType) {
    return exportType >= 1 && exportType <= 4 ? exportType : 6;
}

// Reports a failure of the pass: engine and standard exceptions with their text.
void ReportFailure(CVXReport& report, const char* context) {
    try {
        throw;
    } catch (const std::exception& e) {
        marvane::ShowTaskException(e, context);
    } catch (...) {
        report.ReportUnknownError(marvane::AsciiToUtf16(context).c_str());
    }
}

// The page engine of a report, as the pass drives it.
CvxPageEngineImpl& EngineOf(CVXReport& report) {
    auto* engine = dynamic_cast<CvxPageEngineImpl*>(&report.GetPageEngine());
    if (!engine) throw marvane::CvxException("The report has no page engine for a cell export.");
    return *engine;
}

// One separately exported subreport: its data prepared, its pages generated through the
// writer and written; a failure is reported and the export goes on.
void WriteSeparateSubReport(CVXReport& top, CVXReport& sub, CvxPageEngineImpl& topEngine,
                            CvxE2CellWriter& writer) {
    CvxPageEngineImpl& engine = EngineOf(sub);
    engine.SetExportWriter(&writer);
    writer.SetCurrentEngine(&engine);
    top.BeginProgressUI(kTextExportingData);
    bool prepared = false;
    try {
        if (sub.GenerateData()) {
            prepared = true;
            if (engine.GeneratePagesForExport(kGenerateAll)) {
                for (CpgReport* part : engine.GetKeptGenerators()) writer.AddReportPart(*part);
                if (const PageMetafile* pages = engine.GetCellMetafile())
                    writer.WriteAllPages(*pages);
            }
        }
    } catch (...) {
        ReportFailure(top, "CvxPageEngine::ExportToCell for Solo SubReport");
    }
    top.EndProgressUI();
    if (prepared) sub.DestroyData();
    engine.FreeGeneratorObjects();
    engine.SetExportWriter(nullptr);
    writer.SetCurrentEngine(&topEngine);
}

}  // namespace

CellWriterMaker SetCellWriterMaker(int32_t exportType, CellWriterMaker maker) {
    return g_makers[size_t(MakerSlot(exportType))].exchange(maker);
}

CellWriterMaker GetCellWriterMaker(int32_t exportType) {
    return g_makers[size_t(MakerSlot(exportType))].load();
}

std::unique_ptr<CvxE2CellWriter> CreateCellWriter(CvxPageEngineImpl& engine,
                                                  CVXE2CellOption& option,
                                                  marvane::CmvBinDataPackage& output) {
    engine.SetCellUnit(kCellUnit);
    const int32_t type = option.GetExportType();
    const CellWriterMaker maker = GetCellWriterMaker(type);
    std::unique_ptr<CvxE2CellWriter> writer = maker ? maker(option, output) : nullptr;
    if (!writer)
        throw marvane::CvxException(u"The '" + ExportKindName(MakerSlot(type)) +
                                    u"' export is not available: its writer is not part of this "
                                    u"engine yet.");
    writer->SetCurrentEngine(&engine);
    writer->Prepare();
    return writer;
}

bool WriteCellPages(CvxPageEngineImpl& engine, CvxE2CellWriter& writer,
                    marvane::CmvBinDataPackage& package) {
    CVXReport& report = *engine.GetOwner();
    try {
        const PageMetafile* pages = engine.GetCellMetafile();
        if (pages && pages->GetPageInfoCount() > 0) writer.SetPageSetting(pages->PageInfoAt(0));
        for (CpgReport* part : engine.GetKeptGenerators()) writer.AddReportPart(*part);
        writer.BeginDocument();
        const std::vector<CVXReport*> subreports = writer.separateSubReports();
        if (!writer.IsSpreadsheetExport() || subreports.empty()) {
            if (pages) writer.WriteAllPages(*pages);
        } else {
            // The report first (unless it left nothing), then each subreport on its own sheets.
            if (pages && !pages->IsEmpty()) writer.WriteAllPages(*pages);
            for (CVXReport* sub : subreports)
                if (sub) WriteSeparateSubReport(report, *sub, engine, writer);
        }
        writer.EndDocument();
    } catch (...) {
        // A failed export is no export: nothing of it stays.
        ReportFailure(report, "CvxPageEngine::ExportToCell");
        package.Clear();
        return false;
    }
    return package.HasResult();
}

bool ExportToCell(CVXReport& report, CVXE2CellOption& option, marvane::CmvBinDataPackage& package) {
    CvxPageEngineImpl* engine = nullptr;
    std::unique_ptr<CvxE2CellWriter> writer;
    try {
        engine = &EngineOf(report);
        writer = CreateCellWriter(*engine, option, package);
    } catch (...) {
        ReportFailure(report, "ExportToCell");
        return false;
    }
    // Cells recorded for another writer refer to its fonts and pictures: the pass generates its
    // own (a preview's pages stay as they are).
    engine->FreeGeneratorObjects();
    engine->SetExportWriter(writer.get());
    bool done = engine->GeneratePagesForExport(kGenerateAll);
    if (done) done = WriteCellPages(*engine, *writer, package);
    engine->SetExportWriter(nullptr);
    writer.reset();
    engine->FreeGeneratorObjects();
    if (!done) package.Clear();
    return done;
}

}  // namespace vexil
