#include "export/exportservice.h"

#include "core/helperthreads.h"

#include "core/exceptions.h"
#include "core/log.h"
#include "core/package.h"
#include "core/report.h"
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
        done = done && package.HasResult();
        if (marvane::GetComponentKind() == marvane::ComponentKind::Server) {
            const std::u16string name = ExportKindName(kind);
            marvane::GetLogWriter().WriteStep(done ? u"导出任务 '" + name + u"' 已成功完成"
                                                   : u"导出任务 '" + name + u"' 失败");
        }
        return done;
    }
};

}  // namespace

std::u16string ExportKindName(int exportType) {
    switch (exportType) {
        case 1:
            return u"Excel";
        case 2:
            return u"文本";
        case 3:
            return u"HTML";
        case 4:
            return u"RTF";
        case 5:
            return u"PDF";
        case 6:
            return u"CSV";
        default:
            return u"图像";
    }
}

void InstallExportEntryPoints() {
    SetCellWriterMaker(1, &MakeXLSWriter);
    SetCellWriterMaker(4, &MakeRTFWriter);
    static CvxExportService service;
    SetExportService(&service);
    SetCellWriterMaker(2, &MakeTXTWriter);
    SetCellWriterMaker(3, &MakeHTMWriter);
    SetCellWriterMaker(6, &MakeCSVWriter);
}

}  // namespace vexil
