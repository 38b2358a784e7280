// The default printer of the process and the paper helpers of the printer settings: the shared
// default-printer information (loaded once, under its own lock, and copied into each printer
// settings object when that first needs its device mode), the first listed printer, the filling
// of a device mode's paper size and the built-in paper table.
//
// Failure rules: nothing here throws. Without any printer (or without a reachable print server)
// the shared information holds the A4 fallback device mode, no device names and "not installed".
#pragma once

#include <optional>
#include <string>

#include "platform/printing.h"

namespace vexil {

using platform::FindPaperSizeEntry;
using platform::PaperSizeEntry;
using platform::VXDEVMODE;

class CvxDefaultPrinterInfo {
public:
    // Fills the shared information once: the backend's default printer, else its first printer;
    // its default settings with their paper size filled; else the fallback.
    static void Load();
    // Forgets the shared information (the print backend changed); the next Load asks again.
    static void Forget();
    // A copy of the shared information, after Load.
    static bool IsPrinterInstalled();
    static std::optional<VXDEVMODE> GetDevMode();
    // The printer name of the shared device names; none without a printer.
    static std::optional<std::u16string> GetDevNames();
    // A4 portrait, one copy, collated, simplex, form name "A4", no fields.
    static VXDEVMODE BuildFallbackDevMode();
};

// The name of the first printer the backend lists; empty when there is none.
std::u16string GetFirstPrinterName();

// Fills the paper width and length of `devMode` when they are 0 or less: from the printer named by
// `devNames` (when installed) for the device mode's paper code, else from the built-in table; a
// width still 0 or less becomes 2100 and a length 2970.
void FillPaperDimensions(const std::optional<std::u16string>& devNames, VXDEVMODE& devMode,
                         bool printerInstalled);

}  // namespace vexil
