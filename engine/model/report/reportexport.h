// The seam between the report's export entry points (CVXReport::ExportDirect and its siblings,
// in reportexport.cpp) and the export layer above the model, which runs the export pass of each
// kind. The export layer installs its service at module start-up; without one every export
// fails with a reported error. Also the folders an export falls back on.
//
// Failure rules: the service reports its own failures and answers false; exceptions that leave
// it are reported by the entry point that called it.
#pragma once

#include <cstdint>
#include <string>

namespace marvane {
class CmvBinDataPackage;
}

namespace vexil {

class CVXReport;
class CVXExportOption;

class IvxExportService {
public:
    virtual ~IvxExportService();
    // Runs the export of the option's kind for the report into the package (one or more
    // blocks); true only when every step succeeded and the package holds bytes.
    virtual bool ExportToPackage(CVXReport& report, CVXExportOption& option,
                                 marvane::CmvBinDataPackage& package) = 0;
};

// Installs the service (owned by the caller, alive until replaced); null removes it.
void SetExportService(IvxExportService* service);
IvxExportService* GetExportService();

// The folder of exports meant for mailing: a private folder (mode 0700) made with mkdtemp under
// $TMPDIR (else /tmp) on first use and kept for the life of the process, ending in "/". Throws
// CvxException when it cannot be made.
std::u16string GetExportTempFolder();
// The user's documents folder: XDG_DOCUMENTS_DIR of $XDG_CONFIG_HOME/user-dirs.dirs (default
// ~/.config/user-dirs.dirs; "$HOME" expanded), created when missing; else $HOME; empty when
// there is no home folder. Never ends in "/" unless it is "/".
std::u16string GetDocumentsFolder();

}  // namespace vexil
