// The PDF export of a report: the settings a PDF export takes from its option object and the
// report (document texts, compression, fonts, version, passwords and permissions) and the
// entry of the PDF pass that plays the report's generated pages into the PDF graphics.
//
// Failure rules: ApplyPdfSecurity throws CvxException for a password holding a character
// outside Latin-1 (the message never holds the password) and passes on the document's
// encryption failures. ExportToPDF reports its failures under "ExportToPDF" and answers false.
#pragma once

#include <string>

namespace marvane {
class CmvBinDataPackage;
class CpdfDocument;
}  // namespace marvane

namespace vexil {

class CVXReport;
class CVXE2PDFOption;
class CvxPDFWriter;

// The writer's settings before it opens: the title from the report's title and the author,
// creator, producer, subject and keywords from the options, each only when not empty (the
// graphics' defaults stay otherwise); compression, font embedding and the version from the
// options; every font in Identity-H on a second attempt, else as AllUnicodeEncode says.
void ConfigurePdfWriter(CvxPDFWriter& writer, const CVXE2PDFOption& option,
                        const std::u16string& reportTitle, bool secondAttempt);

// Passwords and permissions on the opened document. An owner password encrypts the document
// with the user password (none when it equals the owner's); a user password alone encrypts it
// with a random owner password; each permission the options deny is removed (which encrypts
// the document with a random owner password when nothing else did). Passwords are written as
// Latin-1 bytes.
void ApplyPdfSecurity(marvane::CpdfDocument& document, const CVXE2PDFOption& option);

// The PDF pass: the report's pages into the package as one PDF file; false after a reported
// failure. The report's pages cannot be generated yet, so every call reports that and fails.
bool ExportToPDF(CVXReport& report, CVXE2PDFOption& option, marvane::CmvBinDataPackage& package);

}  // namespace vexil
