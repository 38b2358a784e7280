// The export layer's side of the report's export entry points: the service the model calls to
// run the export of one option object into a package, installed once at module start-up.
//
// Failure rules: every failure is reported (a cell kind whose writer is not available under
// "ExportToCell", the PDF pass under "ExportToPDF", the image pass under "ExportToImage") and
// answered with false; the server library adds a step record to the log after each export,
// success or failure.
#pragma once

#include <string>

namespace vexil {

// The name of an export kind in the log's step records: "Excel" (1), "文本" (2), "HTML" (3),
// "RTF" (4), "PDF" (5), "CSV" (6), "图像" (7 and anything else); the two words are language texts
// (29092, 29093), in the language of the texts loaded.
std::u16string ExportKindName(int exportType);
// The step record after an export of the kind: language text 29090 ("导出任务 '%s' 已成功完成")
// or, when it failed, 29091 ("导出任务 '%s' 失败"), with the kind's name. Where the loaded texts
// lack one of the four, its Chinese text stands in.
std::u16string ExportStepText(int exportType, bool done);

// Installs the export service as the model's (see engine/model/report/reportexport.h) and the makers of
// the text, CSV and HTML writers in the cell pass's factory; idempotent.
void InstallExportEntryPoints();

}  // namespace vexil
