// The application option file "vx7_option.ini" of the desktop component: the print offset
// measured for each printer and the folder of the last export, kept for all reports of the user.
// The file lives in the product data folder ($XDG_CONFIG_HOME/marvane/vexil/); the server
// library has none (the component kind is a runtime choice, see core/version.h). Sections the
// component does not know are kept and written back unchanged.
//
// Failure rules: a missing file or folder is not an error (the settings are empty). Read and
// write failures are reported under "CVXAppData::Load" / "CVXAppData::Save" and leave the
// in-memory settings as they are. The file is written to a temporary file that then replaces it,
// so a failed write never leaves half a file. A printer name or folder holding a line break, or
// an offset that is not finite or does not fit the file's integers, is refused with a reported
// error and changes nothing. One lock guards the object, as exports run in parallel.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace vexil {

// The product data folder: the application data folder followed by "marvane/vexil/", created
// when missing. False (and `folder` untouched) when it cannot be created.
bool GetProductDataFolder(std::u16string& folder);

class CVXAppData {
public:
    struct PrintOffset {
        std::u16string printerName;
        int32_t x = 0;  // thousandths of a centimetre
        int32_t y = 0;
    };

    // The process's object: the file in the product data folder in the desktop component, no
    // file in the server library.
    static CVXAppData& Instance();

    // An object on the file at `filePath` (empty: no file).
    explicit CVXAppData(std::u16string filePath);

    // Reads the file once; every other operation calls it first.
    void Load();
    // The offsets stored for exactly that printer name, in `unit` (1 cm, 2 inch); false and the
    // outputs untouched when there are none.
    bool GetPrintOffset(const std::u16string& printerName, int32_t unit, double& x, double& y);
    // Stores the offsets of the printer (at most 11 printers, the oldest dropped) and saves. False
    // when refused (see the failure rules).
    bool SetPrintOffset(const std::u16string& printerName, int32_t unit, double x, double y);
    // Stores the folder and saves when it differs from the stored one; clears the folder-chosen
    // flag in any case. False when refused.
    bool SetExportPath(const std::u16string& folder);
    std::u16string GetExportPath();
    // Writes the file.
    void Save();
    std::u16string GetFilePath() const { return filePath_; }
    // A copy of the records, in file order.
    std::vector<PrintOffset> GetPrintOffsets();

    // Set when the user picked the output file through the file dialog; not stored.
    void SetFolderChosen(bool chosen);
    bool IsFolderChosen();

private:
    const PrintOffset* FindPrintOffset(const std::u16string& printerName) const;
    void SaveLocked();

    std::recursive_mutex lock_;
    std::u16string filePath_;
    bool loaded_ = false;
    std::vector<std::u16string> otherLines_;
    std::vector<PrintOffset> offsets_;
    bool folderChosen_ = false;
    std::u16string exportPath_;
};

}  // namespace vexil
