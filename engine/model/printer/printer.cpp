/*
 * Keeps a report's print settings in two layers, the design values of the template and a device
 * mode copied from the default printer on first use. A design setter only marks the design as
 * pending; the device accessors start with PrepareDev, which loads the device mode if needed and
 * then applies a pending design to it. A print job runs on a document opened from that mode:
 * AcquireDC, StartDoc, the pages, EndDoc, ReleaseDC. The functions at the end are independent of
 * the class and work out sheet grids, page lists and copy plans from plain values.
 */
#include "engine/model/printer/printer.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/engineui.h"
#include "core/exceptions.h"
#include "core/report.h"
#include "core/strings.h"
#include "engine/model/report/appdata.h"
#include "engine/model/values/enumnames.h"
#include "engine/model/printer/printdefaults.h"
#include "engine/model/report/report.h"
#include "engine/model/template/decoder.h"
#include "engine/model/template/encoder.h"
#include "engine/model/template/proptable.h"
#include "engine/model/values/units.h"

namespace vexil {

namespace {
constexpr double kDefaultMarginCm = 2.5;
// Design defaults that decide what the template holds: plain numbers, whatever the unit.
constexpr double kDefaultPaperWidth = 21;
constexpr double kDefaultPaperLength = 29.7;
constexpr int32_t kDefaultPaperKind = 9;  // A4
// Paper kinds: the printer's own paper, a user-defined size; kinds above the last built-in one
// name a paper of the driver.
constexpr int32_t kPaperKindDefault = 255;
constexpr int32_t kPaperKindCustom = 256;
constexpr int32_t kLastBuiltInPaperKind = 118;
// Every paper code a device mode can hold (drivers number their own papers above 256).
constexpr int32_t kFirstPaperKind = 1;
// Serves both as the limit for the template's `Size` key and as the limit in SetDesignPaperSize,
// so the two ways of setting the kind accept the same values.
constexpr int32_t kLastPaperKind = 32767;
// Lengths closer than this to their default are not written.
constexpr double kLengthTolerance = 0.00001;

bool DiffersFrom(double value, double reference) {
    double d = value - reference;
    return d > kLengthTolerance || d < -kLengthTolerance;
}
}  // namespace

CVXPrinter::CVXPrinter(CVXReport* owner) : owner_(owner) {}

CVXPrinter::~CVXPrinter() = default;

const VXPropertyTable& CVXPrinter::GetPropertyTable() {
    return PropertyTableOf<CVXPrinter>();
}

// Decoding stores through these member pointers and bypasses the setters, so it does not mark the
// design as pending. ApplyDesignMargins has to run afterwards for decoded values to reach the
// current margins and the device mode.
void CVXPrinter::InitPropertyTable() {
    VXPropertyTableBuilder<CVXPrinter> b(PropertyTableOf<CVXPrinter>());
    b.Text<&CVXPrinter::DesignPrinterName>(u"PrinterName")
        .Text<&CVXPrinter::DesignPaperName>(u"Name")
        .Integer<&CVXPrinter::DesignPaperSize>(u"Size", ListedIn(kFirstPaperKind, kLastPaperKind))
        .Number<&CVXPrinter::DesignPaperWidth>(u"Width", kTemplateSize)
        .Number<&CVXPrinter::DesignPaperLength>(u"Height", kTemplateSize)
        .Enum<&CVXPrinter::DesignPaperOrientation>(u"Oriention", kVXPaperOrientationNames)
        .Number<&CVXPrinter::DesignLeftMargin>(u"LeftMargin", kTemplateSize)
        .Number<&CVXPrinter::DesignTopMargin>(u"TopMargin", kTemplateSize)
        .Number<&CVXPrinter::DesignRightMargin>(u"RightMargin", kTemplateSize)
        .Number<&CVXPrinter::DesignBottomMargin>(u"BottomMargin", kTemplateSize)
        .Enum<&CVXPrinter::PrintRotation>(u"PrintRotation", kVXDrawRotationNames)
        .Number<&CVXPrinter::PrintOffsetX>(u"PrintOffsetX", kTemplatePosition)
        .Number<&CVXPrinter::PrintOffsetY>(u"PrintOffsetY", kTemplatePosition)
        .Boolean<&CVXPrinter::PrintOffsetSaveToLocal>(u"PrintOffsetSaveToLocal");
}

// A device mode that is already loaded is left alone, and the pending mark is not raised here
// either.
void CVXPrinter::ResetToDefaults() {
    DesignLeftMargin = DesignRightMargin = DesignTopMargin = DesignBottomMargin = kDefaultMarginCm;
    DesignPaperWidth = kDefaultPaperWidth;
    DesignPaperLength = kDefaultPaperLength;
    DesignPaperSize = kDefaultPaperKind;
    DesignPaperOrientation = 1;
    PrintRotation = 0;
    PrintOffsetX = PrintOffsetY = 0;
    PrintOffsetSaveToLocal = false;
    DesignPaperName.clear();
    DesignPrinterName.clear();
    ResetRunSettings();
}

void CVXPrinter::ResetPrintRange() {
    SelectionPrintPages.clear();
    PrintRangeType = 1;
    PrintPageType = 1;
    PageCount = -1;
    // Loads the device mode if there is none yet, so that the copy count has a place to go. It may
    // also apply a pending design, and switching the printer there brings in that driver's own
    // copy count; hence the reset to 1 comes after it.
    PrepareDev();
    if (devMode_) devMode_->copies = 1;
}

void CVXPrinter::ResetRunSettings() {
    marginUnit_ = owner_ ? owner_->Unit : 1;
    // The constant is in centimetres (unit 1), so a report in another unit gets the same physical
    // margin with a different number.
    double margin = ConvertLengthUnit(kDefaultMarginCm, 1, marginUnit_);
    LeftMargin = RightMargin = TopMargin = BottomMargin = margin;
    SheetPaperSize = 0;
    SheetPages = 1;
    PrintRotation = 0;
}

// The pending mark and the device mode of the target stay as they were, so ApplyDesignMargins must
// follow if the copied design is to take effect.
void CVXPrinter::Assign(const CVXPrinter& other) {
    if (&other == this) return;
    DesignPrinterName = other.DesignPrinterName;
    DesignLeftMargin = other.DesignLeftMargin;
    DesignRightMargin = other.DesignRightMargin;
    DesignTopMargin = other.DesignTopMargin;
    DesignBottomMargin = other.DesignBottomMargin;
    DesignPaperWidth = other.DesignPaperWidth;
    DesignPaperLength = other.DesignPaperLength;
    DesignPaperSize = other.DesignPaperSize;
    DesignPaperOrientation = other.DesignPaperOrientation;
    DesignPaperName = other.DesignPaperName;
    PrintRotation = other.PrintRotation;
    PrintOffsetX = other.PrintOffsetX;
    PrintOffsetY = other.PrintOffsetY;
    PrintOffsetSaveToLocal = other.PrintOffsetSaveToLocal;
}

// The device mode needs no conversion because it holds tenths of a millimetre whatever the unit. A
// pending design is converted with marginUnit_ when PrepareDev applies it, which is why the
// lengths and the unit are changed in the same call.
void CVXPrinter::ChangeUnit(int32_t fromUnit, int32_t toUnit) {
    for (double* v : {&LeftMargin, &RightMargin, &TopMargin, &BottomMargin, &DesignLeftMargin,
                      &DesignRightMargin, &DesignTopMargin, &DesignBottomMargin, &DesignPaperWidth,
                      &DesignPaperLength, &PrintOffsetX, &PrintOffsetY})
        *v = ConvertLengthUnit(*v, fromUnit, toUnit);
    marginUnit_ = toUnit;
}

void CVXPrinter::ApplyDesignMargins() {
    marginUnit_ = owner_ ? owner_->Unit : 1;
    LeftMargin = DesignLeftMargin;
    RightMargin = DesignRightMargin;
    TopMargin = DesignTopMargin;
    BottomMargin = DesignBottomMargin;
    designPending_ = true;
}

bool CVXPrinter::DecodeProperties(CvxPropertyDecoderDocBase& decoder) {
    VXScopedObjectPush push(decoder, this, GetPropertyTable());
    return DecodeAtomItemsToEnd(decoder);
}

void CVXPrinter::EncodeProperties(CvxPropertyEncoderBase& encoder) const {
    encoder.BeginObjectProp(u"Printer");
    encoder.EncodeStringIfNotEmpty(u"PrinterName", DesignPrinterName);
    // Only a driver's own paper needs its name, because PrepareDev looks such a paper up by name
    // first. Built-in kinds and the special kinds 255 and 256 are fully given by `Size` and the
    // lengths.
    if (DesignPaperSize > kLastBuiltInPaperKind && DesignPaperSize != kPaperKindDefault &&
        DesignPaperSize != kPaperKindCustom)
        encoder.EncodeStringIfNotEmpty(u"Name", DesignPaperName);
    if (DesignPaperSize != kDefaultPaperKind) encoder.EncodeInteger(u"Size", DesignPaperSize);
    if (DiffersFrom(DesignPaperWidth, kDefaultPaperWidth))
        encoder.EncodeFloat(u"Width", DesignPaperWidth);
    if (DiffersFrom(DesignPaperLength, kDefaultPaperLength))
        encoder.EncodeFloat(u"Height", DesignPaperLength);
    if (DesignPaperOrientation != 1)
        encoder.EncodeEnum(u"Oriention", kVXPaperOrientationNames, DesignPaperOrientation);
    const struct {
        const char16_t* key;
        double value;
    } margins[] = {{u"LeftMargin", DesignLeftMargin},
                   {u"TopMargin", DesignTopMargin},
                   {u"RightMargin", DesignRightMargin},
                   {u"BottomMargin", DesignBottomMargin}};
    for (const auto& m : margins)
        if (DiffersFrom(m.value, kDefaultMarginCm)) encoder.EncodeFloat(m.key, m.value);
    if (PrintRotation != 0)
        encoder.EncodeEnum(u"PrintRotation", kVXDrawRotationNames, PrintRotation);
    if (DiffersFrom(PrintOffsetX, 0)) encoder.EncodeFloat(u"PrintOffsetX", PrintOffsetX);
    if (DiffersFrom(PrintOffsetY, 0)) encoder.EncodeFloat(u"PrintOffsetY", PrintOffsetY);
    if (PrintOffsetSaveToLocal) encoder.EncodeBool(u"PrintOffsetSaveToLocal", true);
    encoder.EndObject();
}

// ---- Design setters ---------------------------------------------------------------------------

template <class T>
void CVXPrinter::SetDesign(T& member, const T& value) {
    // An unchanged value must not raise the pending mark, since applying the design again would
    // overwrite device settings made since. A changed one copies the four design margins over the
    // current ones, whichever member it was: with LeftMargin at 1 and DesignLeftMargin at 2.5,
    // setting a new paper width puts LeftMargin back to 2.5.
    if (member == value) return;
    member = value;
    ApplyDesignMargins();
}

void CVXPrinter::SetDesignLeftMargin(double v) {
    SetDesign(DesignLeftMargin, v);
}
void CVXPrinter::SetDesignRightMargin(double v) {
    SetDesign(DesignRightMargin, v);
}
void CVXPrinter::SetDesignTopMargin(double v) {
    SetDesign(DesignTopMargin, v);
}
void CVXPrinter::SetDesignBottomMargin(double v) {
    SetDesign(DesignBottomMargin, v);
}
void CVXPrinter::SetDesignPaperWidth(double v) {
    SetDesign(DesignPaperWidth, v);
}
void CVXPrinter::SetDesignPaperLength(double v) {
    SetDesign(DesignPaperLength, v);
}
void CVXPrinter::SetDesignPaperSize(int32_t v) {
    marvane::RunGuardedVoid("Printer::DesignPaperSize Write", [&] {
        // Checked before the assignment, so a kind outside the range leaves the design and the
        // pending mark unchanged.
        if (v < kFirstPaperKind || v > kLastPaperKind)
            throw marvane::CvxException(u"The paper kind must lie in 1-32767.");
        SetDesign(DesignPaperSize, v);
    });
}
void CVXPrinter::SetDesignPaperOrientation(int32_t v) {
    SetDesign(DesignPaperOrientation, v);
}
void CVXPrinter::SetDesignPaperName(const std::u16string& v) {
    SetDesign(DesignPaperName, v);
}
void CVXPrinter::SetDesignPrinterName(const std::u16string& v) {
    SetDesign(DesignPrinterName, v);
}

// ---- Device mode --------------------------------------------------------------------------------

namespace {

// A length of the margin unit in tenths of a millimetre: centimetres times 100, plus 0.5,
// truncated. False for values that are not finite or do not fit.
bool ToTenths(double value, int32_t unit, int32_t& out) {
    // 21 cm gives 2100.5 and is cut to 2100.
    const double t = ConvertLengthUnit(value, unit, 1) * 100 + 0.5;
    // Has to come before the cast, because converting a double outside the range of int32_t is
    // undefined. The lower limit also turns away zero, negative lengths and anything that would
    // round to nothing: 0.004 cm gives 0.9 and fails.
    if (!std::isfinite(t) || t < 1 || t > std::numeric_limits<int32_t>::max()) return false;
    out = static_cast<int32_t>(t);
    return true;
}

// A design length in tenths of a millimetre, truncated to 16 bits as the device mode holds it; 0
// for a value that is not finite or does not fit 32 bits.
int32_t DesignTenths(double value, int32_t unit) {
    int32_t t = 0;
    if (!ToTenths(value, unit, t)) return 0;
    // Lengths above 32767 tenths wrap: 400 cm is 40000 tenths and comes out as -25536.
    return static_cast<int16_t>(t);
}

}  // namespace

// Brings the device mode up to date and is cheap when there is nothing to do. The first call
// copies the process-wide default printer into this object; after that, only a pending design
// causes work. The design goes in as printer, then paper, then orientation, since each of the
// earlier steps can overwrite what a later one sets.
void CVXPrinter::PrepareDev() {
    marvane::RunGuardedVoid("Printer::PrepareDev", [&] {
        if (!devMode_) {
            CvxDefaultPrinterInfo::Load();
            printerInstalled_ = CvxDefaultPrinterInfo::IsPrinterInstalled();
            std::optional<VXDEVMODE> dm = CvxDefaultPrinterInfo::GetDevMode();
            // Load and GetDevMode take the lock separately, so a Forget on another thread between
            // them can leave nothing to copy. The pending mark is still set at this point, and the
            // next call tries again.
            if (!dm) throw marvane::CvxException("CopyFromDEVMODE failed.");
            devMode_ = std::move(dm);
            devNames_ = CvxDefaultPrinterInfo::GetDevNames();
        }
        if (!designPending_) return;
        // Cleared before the design is applied, because the setters below call PrepareDev
        // themselves and would otherwise recurse without end.
        designPending_ = false;
        // Comes first, since a change of printer replaces the whole device mode with the new
        // printer's defaults, paper included.
        if (!DesignPrinterName.empty()) SetPrinterName(DesignPrinterName);
        // Kind 255 leaves the paper as the printer's defaults have it, so there is nothing to do.
        if (DesignPaperSize == kPaperKindDefault) {
        } else if (DesignPaperSize == kPaperKindCustom) {
            SetCustomPaperSize(DesignPaperWidth, DesignPaperLength);
        } else if (DesignPaperSize > kLastBuiltInPaperKind && !DesignPaperName.empty()) {
            SetPaperName(DesignPaperName);
            // SetPaperName falls back to the custom kind when the printer has no paper of that
            // name; the design lengths then give that custom paper its size.
            if (devMode_ && devMode_->paperSize == kPaperKindCustom)
                SetCustomPaperSize(DesignPaperWidth, DesignPaperLength);
        } else {
            SetPaperSize(DesignPaperSize);
        }
        // Anything other than 1 counts as landscape.
        if (devMode_) devMode_->orientation = DesignPaperOrientation == 1 ? 1 : 2;
    });
}

bool CVXPrinter::CheckPrinterInstalled(bool showMessage) {
    PrepareDev();
    if (printerInstalled_) return true;
    if (showMessage) marvane::ShowLangErrorMessageBox(26010);
    return false;
}

void CVXPrinter::LoadSavedPrintOffset() {
    if (!PrintOffsetSaveToLocal) return;
    // Read into locals, so that the offsets from the template survive when nothing is saved for
    // this printer.
    double x = 0, y = 0;
    if (CVXAppData::Instance().GetPrintOffset(GetPrinterName(), marginUnit_, x, y)) {
        PrintOffsetX = x;
        PrintOffsetY = y;
    }
}

// Asks the backend anew on each call, under the name in devNames_; without a name it fails at
// once.
bool CVXPrinter::LookUpPrinter(platform::PrinterInfo& info) const {
    return devNames_ && platform::GetPrintBackend().GetPrinterInfo(*devNames_, info);
}

std::u16string CVXPrinter::GetPrinterName() {
    PrepareDev();
    return devNames_ ? *devNames_ : std::u16string();
}

void CVXPrinter::SetPrinterName(const std::u16string& name) {
    PrepareDev();
    // The name is compared with devNames_, the printer in use, and not with the device name stored
    // in the device mode.
    if (!devMode_ || GetPrinterName() == name) return;
    devMode_->deviceName = name;
    if (!printerInstalled_) return;
    platform::IvxPrintBackend& backend = platform::GetPrintBackend();
    platform::PrinterInfo info;
    bool opened = !name.empty() && backend.GetPrinterInfo(name, info);
    // An empty name, or one that cannot be opened, leads to the backend's default printer.
    if (!opened) {
        const std::u16string def = backend.GetDefaultPrinterName();
        opened = !def.empty() && backend.GetPrinterInfo(def, info);
    }
    if (!opened) return;
    // The next line replaces the whole device mode; only the orientation is carried over. Copies,
    // duplex, paper and paper source become those of the new printer.
    const int32_t orientation = devMode_->orientation;
    devMode_ = info.defaults;
    devMode_->deviceName = info.name;
    devMode_->orientation = orientation;
    devNames_ = info.name;
    // The new defaults have brought the printer's own paper, so a report that prints on its design
    // paper has to put that back. A custom paper also needs its lengths, which the kind alone does
    // not give.
    if (owner_ && owner_->PrintAsDesignPaper) {
        if (DesignPaperSize == kPaperKindCustom)
            SetCustomPaperSize(DesignPaperWidth, DesignPaperLength);
        else
            SetPaperSize(DesignPaperSize);
    }
}

void CVXPrinter::ApplyDevModeAndNames(const VXDEVMODE* devMode, const std::u16string& devNames) {
    PrepareDev();
    // Read before devNames_ is overwritten, or the change of printer could not be noticed below.
    const std::u16string oldName = GetPrinterName();
    if (devMode) devMode_ = *devMode;
    if (!devMode_) return;
    devNames_ = devNames;
    // The two field bits say that length and width count, which holds for a custom paper only;
    // otherwise the kind decides.
    if (devMode_->paperSize == kPaperKindCustom)
        devMode_->fields |= platform::kDmPaperLength | platform::kDmPaperWidth;
    else
        devMode_->fields &= ~(platform::kDmPaperLength | platform::kDmPaperWidth);
    if (!oldName.empty() && oldName != devNames) {
        // From here to the copies, the values to keep are saved first, because SetPrinterName
        // replaces the device mode they are read from.
        const std::u16string paperName = GetPaperName();
        const int32_t orientation = devMode_->orientation == 1 ? 1 : 2;
        const int32_t kind = devMode_->paperSize;
        const int32_t source = devMode_->defaultSource;
        const int32_t copies = devMode_->copies;
        // devNames_ already holds the new name, so the call below would return at its same-name
        // test. Passing an empty name first moves to the default printer, and the second call then
        // loads the requested one if that is a different printer.
        SetPrinterName(u"");
        SetPrinterName(devNames);
        SetPaperName(paperName);
        // After the name on purpose: matching by name can end on another kind or on custom, and
        // the given kind has the last word.
        SetPaperSize(kind);
        devMode_->orientation = orientation;
        devMode_->defaultSource = source;
        devMode_->copies = copies;
    }
    // Zero makes the next read of the size fill it from the current printer or the built-in table,
    // so lengths from another driver do not linger.
    if (devMode_->paperSize != kPaperKindCustom) devMode_->paperWidth = devMode_->paperLength = 0;
}

bool CVXPrinter::GetOnline() {
    return marvane::RunGuarded("Printer::Online Read", false, [&] {
        PrepareDev();
        platform::PrinterInfo info;
        // The status of a printer that cannot be opened is unknown: reported, and not online.
        if (!printerInstalled_ || !LookUpPrinter(info))
            throw marvane::CvxException(u"No printer can be opened.");
        return info.IsReady();
    });
}

bool CVXPrinter::DoCapabilities(int32_t capability) {
    return marvane::RunGuarded("Printer::DoCapabilities", false, [&] {
        PrepareDev();
        // Unlike in GetOnline, a missing printer is no error here; it simply has no capabilities.
        // Capability codes other than collate and duplex also give false.
        if (!printerInstalled_) return false;
        platform::PrinterInfo info;
        if (!LookUpPrinter(info)) return false;
        if (capability == kCapCollate) return info.canCollate;
        if (capability == kCapDuplex) return info.canDuplex;
        return false;
    });
}

bool CVXPrinter::SupportCustomPaper() {
    return marvane::RunGuarded("Printer::SupportCustomPaper", false, [&] {
        PrepareDev();
        if (!printerInstalled_) return false;
        platform::PrinterInfo info;
        return LookUpPrinter(info) && info.canCustomSize;
    });
}

int32_t CVXPrinter::GetPaperSize() {
    PrepareDev();
    // Without a device mode the design value stands in; the orientation and paper size getters do
    // the same.
    return devMode_ ? devMode_->paperSize : DesignPaperSize;
}

void CVXPrinter::SetPaperSize(int32_t kind) {
    PrepareDev();
    // Selecting the same kind again is a no-op and keeps the form name and lengths.
    if (!devMode_ || kind == devMode_->paperSize) return;
    VXDEVMODE& dm = *devMode_;
    dm.paperSize = kind;
    if (kind == kPaperKindCustom) {
        // Only the kind and the field bits change: going from A4 to custom leaves 2100 by 2970 in
        // place until SetCustomPaperSize gives other lengths.
        dm.fields |= platform::kDmPaperLength | platform::kDmPaperWidth;
    } else {
        dm.fields &= ~(platform::kDmPaperLength | platform::kDmPaperWidth);
        // The built-in table is asked first and the driver only for kinds it lacks, the reverse of
        // FillPaperDimensions.
        if (const PaperSizeEntry* e = FindPaperSizeEntry(kind)) {
            dm.paperWidth = e->width;
            dm.paperLength = e->length;
        } else {
            platform::PrinterInfo info;
            if (LookUpPrinter(info))
                if (const platform::PrinterPaper* p = info.FindPaper(kind)) {
                    dm.paperWidth = p->width;
                    dm.paperLength = p->length;
                }
        }
    }
    // The form name belonged to the previous kind. Once it is empty, GetPaperName looks up the new
    // one.
    dm.formName.clear();
}

int32_t CVXPrinter::GetPaperOrientation() {
    PrepareDev();
    if (!devMode_) return DesignPaperOrientation;
    return devMode_->orientation == 1 ? 1 : 2;
}

void CVXPrinter::SetPaperOrientation(int32_t value) {
    PrepareDev();
    if (devMode_) devMode_->orientation = value == 1 ? 1 : 2;
}

int32_t CVXPrinter::GetPaperSource() {
    PrepareDev();
    return devMode_ ? devMode_->defaultSource : 0;
}

void CVXPrinter::SetPaperSource(int32_t value) {
    PrepareDev();
    if (devMode_) devMode_->defaultSource = value;
}

int32_t CVXPrinter::GetCopies() {
    PrepareDev();
    return devMode_ ? devMode_->copies : 1;
}

void CVXPrinter::SetCopies(int32_t value) {
    PrepareDev();
    if (devMode_) devMode_->copies = value;
}

bool CVXPrinter::GetCollate() {
    PrepareDev();
    return devMode_ && devMode_->collate == 1;
}

void CVXPrinter::SetCollate(bool value) {
    PrepareDev();
    if (devMode_) devMode_->collate = value ? 1 : 0;
}

int32_t CVXPrinter::GetDuplex() {
    PrepareDev();
    return devMode_ ? devMode_->duplex : 0;
}

void CVXPrinter::SetDuplex(int32_t value) {
    PrepareDev();
    if (devMode_) devMode_->duplex = value;
}

double CVXPrinter::GetPaperWidth() {
    PrepareDev();
    if (!devMode_) return DesignPaperWidth;
    // The length may be 0 after ApplyDevModeAndNames; it is filled in on first read and stays in
    // the device mode.
    if (devMode_->paperWidth <= 0) FillPaperDimensions(devNames_, *devMode_, printerInstalled_);
    // Tenths of a millimetre divided by 100 give centimetres: 2100 becomes 21, then goes to the
    // margin unit. The orientation plays no part, so width and length are not swapped for
    // landscape.
    return ConvertCmToUnit(devMode_->paperWidth / 100.0, marginUnit_);
}

double CVXPrinter::GetPaperLength() {
    PrepareDev();
    if (!devMode_) return DesignPaperLength;
    if (devMode_->paperLength <= 0) FillPaperDimensions(devNames_, *devMode_, printerInstalled_);
    return ConvertCmToUnit(devMode_->paperLength / 100.0, marginUnit_);
}

void CVXPrinter::SetPaperWidth(double value) {
    // The other side is read before the call turns the paper into a custom one, while it can still
    // be looked up from the paper kind.
    SetCustomPaperSize(value, GetPaperLength());
}

void CVXPrinter::SetPaperLength(double value) {
    SetCustomPaperSize(GetPaperWidth(), value);
}

void CVXPrinter::SetCustomPaperSize(double width, double length) {
    PrepareDev();
    int32_t w = 0, l = 0;
    // Both lengths are converted before anything is stored, so one unusable value leaves the
    // device mode as it was. For 10 by 15 cm, w is 1000 and l is 1500.
    if (!devMode_ || !ToTenths(width, marginUnit_, w) || !ToTenths(length, marginUnit_, l)) return;
    devMode_->paperSize = kPaperKindCustom;
    devMode_->fields |= platform::kDmPaperLength | platform::kDmPaperWidth;
    devMode_->formName.clear();
    devMode_->paperWidth = w;
    devMode_->paperLength = l;
}

int32_t CVXPrinter::GetDevModePaperWidth() {
    PrepareDev();
    if (!devMode_) return DesignTenths(DesignPaperWidth, marginUnit_);
    if (devMode_->paperWidth <= 0) FillPaperDimensions(devNames_, *devMode_, printerInstalled_);
    return devMode_->paperWidth;
}

int32_t CVXPrinter::GetDevModePaperLength() {
    PrepareDev();
    if (!devMode_) return DesignTenths(DesignPaperLength, marginUnit_);
    if (devMode_->paperLength <= 0) FillPaperDimensions(devNames_, *devMode_, printerInstalled_);
    return devMode_->paperLength;
}

void CVXPrinter::SetDevModePaperWidth(int32_t value) {
    PrepareDev();
    // Stores raw tenths of a millimetre and leaves the paper kind alone. A value of 0 or less
    // makes the next read fill the width again.
    if (devMode_) devMode_->paperWidth = value;
}

void CVXPrinter::SetDevModePaperLength(int32_t value) {
    PrepareDev();
    if (devMode_) devMode_->paperLength = value;
}

std::u16string CVXPrinter::GetPaperName() {
    PrepareDev();
    if (!devMode_) return {};
    VXDEVMODE& dm = *devMode_;
    // A custom paper has no entry to look up. For the others the name found is kept in the device
    // mode, so the printer is asked again only after SetPaperSize has cleared it.
    if (dm.paperSize != kPaperKindCustom && dm.formName.empty() && printerInstalled_) {
        platform::PrinterInfo info;
        if (LookUpPrinter(info))
            if (const platform::PrinterPaper* p = info.FindPaper(dm.paperSize))
                dm.formName = p->name;
    }
    return dm.formName;
}

void CVXPrinter::SetPaperName(const std::u16string& name) {
    PrepareDev();
    if (!devMode_ || !printerInstalled_ || name.empty() || GetPaperName() == name) return;
    platform::PrinterInfo info;
    if (!LookUpPrinter(info) || info.papers.empty()) return;
    const platform::PrinterPaper* match = nullptr;
    // Whole names are tried before beginnings. Otherwise a search for "A4" could stop at an "A4
    // Small" listed ahead of "A4".
    for (const auto& p : info.papers)
        if (marvane::StringCompareNoCase(p.name, name) == 0) {
            match = &p;
            break;
        }
    // Accepts a paper whose name starts with the requested text, so "A4" also finds "A4 210 x 297
    // mm"; the first one in the driver's order wins.
    if (!match)
        for (const auto& p : info.papers)
            if (p.name.size() >= name.size() &&
                marvane::StrCompareNoCaseN(p.name.c_str(), name.c_str(), name.size()) == 0) {
                match = &p;
                break;
            }
    if (!match) {
        // Changes the kind only; PrepareDev checks for this outcome and supplies the design
        // lengths.
        SetPaperSize(kPaperKindCustom);
        return;
    }
    SetPaperSize(match->kind);
    // Set after SetPaperSize, which clears the form name when the kind changes. It is the
    // requested text, not the driver's, so asking for the same name again returns early.
    if (match->kind != kPaperKindCustom) devMode_->formName = name;
}

// ---- Device -------------------------------------------------------------------------------------

void CVXPrinter::AcquireDC() {
    // Uses nest: only the first opens the document, and later ones share it.
    if (dcUses_ == 0) {
        PrepareDev();
        if (printerInstalled_ && devMode_ && devNames_) {
            document_.reset();
            document_ = platform::GetPrintBackend().OpenDocument(*devNames_, *devMode_);
        }
    }
    // Counted even when no document could be opened, so each call needs its ReleaseDC. A throw
    // while opening skips the count.
    ++dcUses_;
}

void CVXPrinter::ReleaseDC() {
    // A surplus release is ignored; a negative count would keep the next AcquireDC from opening
    // the document.
    if (dcUses_ <= 0) return;
    // The last use closes the device; a document still open is dropped, never printed.
    if (--dcUses_ == 0) {
        document_.reset();
        jobCopies_ = 0;
    }
}

int CVXPrinter::GetPhysicalWidth() const {
    return document_ ? document_->GetPhysicalWidth() : 0;
}
int CVXPrinter::GetPhysicalHeight() const {
    return document_ ? document_->GetPhysicalHeight() : 0;
}
int CVXPrinter::GetDpiX() const {
    // Zero means that no document is open, so callers that divide by the resolution must check for
    // it first.
    return document_ ? platform::IvxPrintDocument::kResolution : 0;
}
int CVXPrinter::GetDpiY() const {
    return document_ ? platform::IvxPrintDocument::kResolution : 0;
}
int CVXPrinter::GetPhysicalOffsetX() const {
    return document_ ? document_->GetPhysicalOffsetX() : 0;
}
int CVXPrinter::GetPhysicalOffsetY() const {
    return document_ ? document_->GetPhysicalOffsetY() : 0;
}

platform::VXDEVMODE CVXPrinter::DocumentDevMode() const {
    // Reads devMode_ unchecked; both callers test it beforehand. The job's copy count goes into a
    // copy of the mode, so the number returned by GetCopies does not change.
    platform::VXDEVMODE dm = *devMode_;
    if (jobCopies_ > 0) dm.copies = jobCopies_;
    return dm;
}

void CVXPrinter::ResetDeviceContext() {
    if (document_ && devMode_) document_->Reset(DocumentDevMode());
}

void CVXPrinter::SetJobCopies(int32_t copies) {
    // A count of 0 or less removes the override, and the copies of the device mode apply again.
    jobCopies_ = copies > 0 ? copies : 0;
    ResetDeviceContext();
}

bool CVXPrinter::StartDoc(const std::u16string& documentName) {
    if (!document_) return false;
    // Brings in the changes made to the device mode since AcquireDC opened the document, such as
    // another paper. It has to happen before the job starts.
    if (devMode_) document_->Reset(DocumentDevMode());
    return document_->StartDoc(documentName);
}

bool CVXPrinter::EndDoc() {
    const bool ok = document_ && document_->EndDoc();
    // The override lasts for one job, so it goes even when ending the document failed.
    jobCopies_ = 0;
    return ok;
}

void CVXPrinter::AbortDoc() {
    if (document_) document_->AbortDoc();
    jobCopies_ = 0;
}

bool CVXPrinter::StartPage() {
    return document_ && document_->StartPage();
}

bool CVXPrinter::EndPage() {
    return document_ && document_->EndPage();
}

// ---- Dialogs ------------------------------------------------------------------------------------

bool CVXPrinter::PageSetupDialog() {
    // The check reports a missing printer itself and runs PrepareDev, so the dialog opens on
    // settings that include the pending design.
    if (!CheckPrinterInstalled(true)) return false;
    return marvane::GetEngineUI().ShowPageSetupDialog(this);
}

bool CVXPrinter::PrinterSetupDialog() {
    if (!CheckPrinterInstalled(true)) return false;
    return marvane::GetEngineUI().ShowPrinterSetupDialog(this);
}

bool CVXPrinter::PrintDialog() {
    if (!CheckPrinterInstalled(true)) return false;
    return marvane::GetEngineUI().ShowPrintDialog(this);
}

// ---- Sheets and copies --------------------------------------------------------------------------

void GetPagesPerSheetGrid(int32_t sheetPages, int32_t& columns, int32_t& rows) {
    // The argument is the number of a layout, not a count of pages: 2 to 6 stand for 2, 4, 6, 8
    // and 16 pages per sheet, and other values for a single page.
    switch (sheetPages) {
        case 2:
            columns = 2;
            rows = 1;
            break;
        case 3:
            columns = 2;
            rows = 2;
            break;
        case 4:
            columns = 3;
            rows = 2;
            break;
        case 5:
            columns = 4;
            rows = 2;
            break;
        case 6:
            columns = 4;
            rows = 4;
            break;
        default:
            columns = 1;
            rows = 1;
            break;
    }
}

namespace {

// An optional '-' and the digits up to the first other character, saturated to 32 bits.
int32_t ReadPageNumber(std::u16string_view part) {
    size_t i = 0;
    const bool negative = !part.empty() && part[0] == u'-';
    if (negative) ++i;
    int64_t value = 0;
    // The cap applies after each digit, so the product stays far below the 64-bit limit however
    // long the text is. It is 2^31 rather than 2^31 - 1 so that the negative end can be reached;
    // the positive result is cut once more below.
    for (; i < part.size() && part[i] >= u'0' && part[i] <= u'9'; ++i)
        value = std::min<int64_t>(value * 10 + (part[i] - u'0'), int64_t{1} << 31);
    // Without any digits the value is 0, which is no page.
    if (negative) return static_cast<int32_t>(-value);  // -2^31 still fits
    return static_cast<int32_t>(std::min<int64_t>(value, std::numeric_limits<int32_t>::max()));
}

}  // namespace

void ParsePageRangeText(const std::u16string& text, std::vector<VXPageRange>& out) {
    size_t start = 0;
    // A start equal to the size gives one last empty item and ends the loop, so empty text and a
    // trailing comma add nothing.
    while (start <= text.size()) {
        size_t end = text.find_first_of(u", ", start);
        if (end == std::u16string::npos) end = text.size();
        const std::u16string_view item(text.data() + start, end - start);
        if (!item.empty()) {
            // Starts at the second character, so a leading '-' is read as a sign: "-3" is the
            // single number -3, which BuildPrintPageList later drops.
            const size_t dash = item.find(u'-', 1);
            const int32_t first = ReadPageNumber(item.substr(0, dash));
            // An open range such as "7-" counts as the one page 7.
            if (dash == std::u16string_view::npos || dash + 1 >= item.size()) {
                out.emplace_back(first, first);
            } else {
                const int32_t last = ReadPageNumber(item.substr(dash + 1));
                // A reversed range is put in order: "5-2" becomes 2 to 5. BuildPrintPageList
                // relies on that, since its loop only counts upwards.
                out.emplace_back(std::min(first, last), std::max(first, last));
            }
        }
        start = end + 1;
    }
}

std::vector<int32_t> BuildPrintPageList(int32_t rangeType, int32_t currentPage,
                                        const std::u16string& selection, int32_t pageType,
                                        int32_t pageCount) {
    // An unknown range type leaves this empty, and so the page list too. Ranges are neither sorted
    // nor merged: "3,1-3" prints 3, 1, 2, 3.
    std::vector<VXPageRange> ranges;
    if (rangeType == 1)
        ranges.emplace_back(1, pageCount);
    else if (rangeType == 2)
        ranges.emplace_back(currentPage, currentPage);
    else if (rangeType == 3)
        ParsePageRangeText(selection, ranges);
    std::vector<int32_t> pages;
    for (const auto& [first, last] : ranges) {
        // Only pages that exist: a range up to 2^31 must not list 2^31 numbers.
        const int32_t from = std::max(first, 1), to = std::min(last, pageCount);
        for (int32_t page = from; page <= to; ++page) {
            // The test looks at the page number and not at the position in the list: from 4-6,
            // type 2 keeps page 5 and type 3 keeps 4 and 6.
            const bool keep = pageType == 1 || (pageType == 2 && page % 2 == 1) ||
                              (pageType == 3 && page % 2 == 0);
            if (keep) pages.push_back(page);
        }
    }
    return pages;
}

VXCopyPlan PlanCopies(int32_t copies, bool collate, bool canCollate) {
    VXCopyPlan plan;
    if (copies < 1) copies = 1;
    // Only a collated job on a printer that cannot collate is repeated as a whole: 3 copies become
    // 3 passes. In the other cases the count goes to the printer as job copies, and the field not
    // set keeps its initial value.
    if (collate && !canCollate && copies > 1)
        plan.passes = copies;
    else
        plan.jobCopies = copies;
    return plan;
}

}  // namespace vexil
