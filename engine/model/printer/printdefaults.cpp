/*
 * Looks up the default printer's settings once per process and hands out copies of them. Load
 * fills one shared record under its lock, taking the backend's default printer, then the first
 * listed one, then a built-in A4 mode; the getters only read that record, so Load must come first.
 * FillPaperDimensions works without the record and also serves callers that hold their own device
 * mode.
 */
#include "engine/model/printer/printdefaults.h"

#include <mutex>

namespace vexil {

namespace {

struct SharedInfo {
    // Recursive, so that a backend call made during Load can come back into this class on the same
    // thread without a deadlock.
    std::recursive_mutex lock;
    bool printerInstalled = false;
    std::optional<VXDEVMODE> devMode;
    std::optional<std::u16string> devNames;
};

SharedInfo& Shared() {
    static SharedInfo info;
    return info;
}

}  // namespace

VXDEVMODE CvxDefaultPrinterInfo::BuildFallbackDevMode() {
    VXDEVMODE dm;
    dm.orientation = 1;
    dm.paperSize = 9;
    // Lengths are in tenths of a millimetre: 2970 is 29.7 cm.
    dm.paperLength = 2970;
    dm.paperWidth = 2100;
    dm.copies = 1;
    dm.duplex = 1;
    dm.collate = 1;
    dm.formName = u"A4";
    dm.fields = 0;
    return dm;
}

void CvxDefaultPrinterInfo::Load() {
    SharedInfo& s = Shared();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    // A filled devMode marks the load as done. The fallback fills it too, so a failed lookup is
    // not repeated until Forget clears the mark.
    if (s.devMode) return;
    try {
        platform::IvxPrintBackend& backend = platform::GetPrintBackend();
        platform::PrinterInfo info;
        std::u16string name = backend.GetDefaultPrinterName();
        s.printerInstalled = !name.empty() && backend.GetPrinterInfo(name, info);
        if (!s.printerInstalled) {
            name = GetFirstPrinterName();
            s.printerInstalled = !name.empty() && backend.GetPrinterInfo(name, info);
        }
        if (s.printerInstalled) {
            VXDEVMODE dm = info.defaults;
            dm.deviceName = info.name;
            // Set before the fill below, which looks the paper up under this name.
            s.devNames = info.name;
            FillPaperDimensions(s.devNames, dm, true);
            s.devMode = std::move(dm);
        } else {
            s.devNames.reset();
            s.devMode = BuildFallbackDevMode();
        }
    } catch (...) {
        s.devNames.reset();
        s.devMode = BuildFallbackDevMode();
    }
}

void CvxDefaultPrinterInfo::Forget() {
    SharedInfo& s = Shared();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    // Copies already handed out are not touched; a printer that holds one keeps it.
    s.devMode.reset();
    s.devNames.reset();
    s.printerInstalled = false;
}

bool CvxDefaultPrinterInfo::IsPrinterInstalled() {
    SharedInfo& s = Shared();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    return s.printerInstalled;
}

std::optional<VXDEVMODE> CvxDefaultPrinterInfo::GetDevMode() {
    SharedInfo& s = Shared();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    return s.devMode;
}

std::optional<std::u16string> CvxDefaultPrinterInfo::GetDevNames() {
    SharedInfo& s = Shared();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    return s.devNames;
}

std::u16string GetFirstPrinterName() {
    std::vector<std::u16string> names = platform::GetPrintBackend().EnumPrinters();
    return names.empty() ? std::u16string() : names.front();
}

void FillPaperDimensions(const std::optional<std::u16string>& devNames, VXDEVMODE& devMode,
                         bool printerInstalled) {
    // One missing side is enough to go on, and a paper found then replaces both sides. A custom
    // paper (256) skips both lookups, so only its missing side gets a default: 1000 by 0 becomes
    // 1000 by 2970.
    if (devMode.paperWidth > 0 && devMode.paperLength > 0) return;
    const platform::PrinterPaper* paper = nullptr;
    platform::PrinterInfo info;
    if (printerInstalled && devNames && devMode.paperSize != platform::kPaperKindCustom &&
        platform::GetPrintBackend().GetPrinterInfo(*devNames, info))
        paper = info.FindPaper(devMode.paperSize);
    if (paper && paper->width > 0 && paper->length > 0) {
        devMode.paperWidth = paper->width;
        devMode.paperLength = paper->length;
    } else if (devMode.paperSize < platform::kPaperKindCustom) {
        if (const PaperSizeEntry* e = FindPaperSizeEntry(devMode.paperSize)) {
            devMode.paperWidth = e->width;
            devMode.paperLength = e->length;
        }
    }
    if (devMode.paperWidth <= 0) devMode.paperWidth = 2100;
    if (devMode.paperLength <= 0) devMode.paperLength = 2970;
}

}  // namespace vexil
