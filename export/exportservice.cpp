/*
 * Runs one export option through the PDF, image or cell pass and reduces the outcome to a bool,
 * which a server component also writes to the log as a sentence. The option object's own type
 * picks the pass; the number it reports only names the kind in that sentence. Installing hands the
 * model the service and registers a writer maker under each cell kind's number, so the model and
 * the cell pass reach this layer through those registrations.
 */
#include "export/exportservice.h"

#include "core/helperthreads.h"

#include "core/exceptions.h"
#include "core/lang.h"
#include "core/log.h"
#include "core/package.h"
#include "core/report.h"
#include "core/strings.h"
#include "core/version.h"
#include "engine/model/report/exportoption.h"
#include "engine/model/report/reportexport.h"
#include "export/cellexport.h"
#include "export/htmlwriter.h"
#include "export/imageexport.h"
#include "export/pdfexport.h"
#include "export/rtfwriter.h"
#include "export/textwriters.h"
#include "export/xlswriter.h"

namespace vexil {

namespace {

class CvxExportService : public IvxExportService {
public:
    // An option that none of the three casts accepts runs no pass and counts as a failed export.
    // Nothing is caught here, so an exception out of a pass also skips the step record.
    bool ExportToPackage(CVXReport& report, CVXExportOption& option,
                         marvane::CmvBinDataPackage& package) override {
        const int kind = option.GetExportType();
        // The export's helper threads are its share of the process's (core/helperthreads.h).
        marvane::ExportRun run;
        bool done = false;
        if (CVXE2PDFOption* pdf = option.GetAsE2PDFOption()) {
            done = ExportToPDF(report, *pdf, package);
        } else if (CVXE2IMGOption* image = option.GetAsE2IMGOption()) {
            done = ExportToImage(report, *image, package);
        } else if (CVXE2CellOption* cells = option.GetAsE2CellOption()) {
            done = ExportToCell(report, *cells, package);
        }
        // A pass that reports success but leaves no result in the package is turned into a
        // failure, for the caller and the log alike.
        done = done && package.HasResult();
        if (marvane::GetComponentKind() == marvane::ComponentKind::Server)
            marvane::GetLogWriter().WriteStep(ExportStepText(kind, done));
        return done;
    }
};

// The language texts of the step record: the sentences and the two kind names that are words.
constexpr int kTextExportDone = 29090;    // "导出任务 '%s' 已成功完成"
constexpr int kTextExportFailed = 29091;  // "导出任务 '%s' 失败"
constexpr int kTextKindText = 29092;      // "文本"
constexpr int kTextKindImage = 29093;     // "图像"

// The language text of `id`; `fallback` (the Chinese text) when the loaded texts lack it.
std::u16string ExportLangTextOr(int id, const char16_t* fallback) {
    // A lookup that throws is treated like an empty text, so a missing language text does not cost
    // the log its step record.
    try {
        std::u16string text = marvane::GetLangText(id);
        if (!text.empty()) return text;
    } catch (...) {
    }
    return fallback;
}

}  // namespace

std::u16string ExportKindName(int exportType) {
    switch (exportType) {
        case 1:
            return u"Excel";
        case 2:
            return ExportLangTextOr(kTextKindText, u"文本");
        case 3:
            return u"HTML";
        case 4:
            return u"RTF";
        case 5:
            return u"PDF";
        case 6:
            return u"CSV";
        default:
            return ExportLangTextOr(kTextKindImage, u"图像");
    }
}

// With no texts loaded, kind 3 and done false give "导出任务 'HTML' 失败".
std::u16string ExportStepText(int exportType, bool done) {
    const std::u16string sentence =
        done ? ExportLangTextOr(kTextExportDone, u"导出任务 '%s' 已成功完成")
             : ExportLangTextOr(kTextExportFailed, u"导出任务 '%s' 失败");
    return marvane::StringFormat(sentence, ExportKindName(exportType));
}

void InstallExportEntryPoints() {
    SetCellWriterMaker(1, &MakeXLSWriter);
    SetCellWriterMaker(4, &MakeRTFWriter);
    // The model keeps a plain pointer, so the service is a static that outlives this call; a
    // second call installs the same object again.
    static CvxExportService service;
    SetExportService(&service);
    SetCellWriterMaker(2, &MakeTXTWriter);
    SetCellWriterMaker(3, &MakeHTMWriter);
    SetCellWriterMaker(6, &MakeCSVWriter);
}

}  // namespace vexil
