/*
 * Holds a report's design and run settings for printing and carries the design part to and from
 * the template. Reading goes through the property table, which stores values straight into the
 * members; writing compares each member with its default and leaves out what matches. Both sides
 * share the same key texts. Lengths are plain numbers in the margin unit, so the unit and the
 * lengths have to change together.
 */
#include "engine/model/printer.h"

#include "engine/model/enumnames.h"
#include "engine/model/report.h"
#include "engine/model/template/decoder.h"
#include "engine/model/template/encoder.h"
#include "engine/model/template/proptable.h"
#include "engine/model/units.h"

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
// Lengths closer than this to their default are not written.
constexpr double kLengthTolerance = 0.00001;

// The limit is absolute, so rounding noise from unit conversions does not put a key in the
// template: 21.000005 counts as 21, while 21.00002 is written. A NaN fails both comparisons and
// counts as equal.
bool DiffersFrom(double value, double reference) {
    double d = value - reference;
    return d > kLengthTolerance || d < -kLengthTolerance;
}
}  // namespace

CVXPrinter::CVXPrinter(CVXReport* owner) : owner_(owner) {}

const VXPropertyTable& CVXPrinter::GetPropertyTable() {
    return PropertyTableOf<CVXPrinter>();
}

void CVXPrinter::InitPropertyTable() {
    VXPropertyTableBuilder<CVXPrinter> b(PropertyTableOf<CVXPrinter>());
    // The key texts must stay identical to those in EncodeProperties, `Oriention` included; a key
    // changed on one side alone would be written but no longer read.
    b.Text<&CVXPrinter::DesignPrinterName>(u"PrinterName")
        .Text<&CVXPrinter::DesignPaperName>(u"Name")
        .Integer<&CVXPrinter::DesignPaperSize>(u"Size", ListedIn(1, 256))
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

void CVXPrinter::ResetToDefaults() {
    DesignLeftMargin = DesignRightMargin = DesignTopMargin = DesignBottomMargin = kDefaultMarginCm;
    DesignPaperWidth = kDefaultPaperWidth;
    DesignPaperLength = kDefaultPaperLength;
    DesignPaperSize = kDefaultPaperKind;
    DesignPaperOrientation = 1;
    PrintRotation = 0;
    PrintOffsetX = PrintOffsetY = 0;
    PrintOffsetSaveToLocal = false;
    ResetRunSettings();
}

void CVXPrinter::ResetRunSettings() {
    // Without an owning report the unit is 1, centimetres, which is also the unit of the margin
    // constant converted below.
    marginUnit_ = owner_ ? owner_->Unit : 1;
    double margin = ConvertLengthUnit(kDefaultMarginCm, 1, marginUnit_);
    LeftMargin = RightMargin = TopMargin = BottomMargin = margin;
    SheetPaperSize = 0;
    SheetPages = 1;
    PrintRotation = 0;
}

// Lengths are copied as bare numbers without conversion, so they mean the same only when both
// printers use the same unit. The current margins change only when ApplyDesignMargins runs
// afterwards.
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

// A length member left out of this list would keep its old number and be read in the new unit.
// `fromUnit` is taken on trust from the caller and not compared with marginUnit_.
void CVXPrinter::ChangeUnit(int32_t fromUnit, int32_t toUnit) {
    for (double* v : {&LeftMargin, &RightMargin, &TopMargin, &BottomMargin, &DesignLeftMargin,
                      &DesignRightMargin, &DesignTopMargin, &DesignBottomMargin, &DesignPaperWidth,
                      &DesignPaperLength, &PrintOffsetX, &PrintOffsetY})
        *v = ConvertLengthUnit(*v, fromUnit, toUnit);
    marginUnit_ = toUnit;
}

// The design margins are taken over as they stand, so they must already be in the report's unit
// when this runs.
void CVXPrinter::ApplyDesignMargins() {
    marginUnit_ = owner_ ? owner_->Unit : 1;
    LeftMargin = DesignLeftMargin;
    RightMargin = DesignRightMargin;
    TopMargin = DesignTopMargin;
    BottomMargin = DesignBottomMargin;
    designPending_ = true;
}

bool CVXPrinter::DecodeProperties(CvxPropertyDecoderDocBase& decoder) {
    // A named local on purpose: it has to live until DecodeAtomItemsToEnd has returned, so that
    // the keys are matched against this printer's table while they are read.
    VXScopedObjectPush push(decoder, this, GetPropertyTable());
    return DecodeAtomItemsToEnd(decoder);
}

void CVXPrinter::EncodeProperties(CvxPropertyEncoderBase& encoder) const {
    encoder.BeginObjectProp(u"Printer");
    encoder.EncodeStringIfNotEmpty(u"PrinterName", DesignPrinterName);
    // The paper name matters only for the driver's own papers: kinds 9, 255 and 256 write no name,
    // kind 300 writes it if it is not empty.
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
    // A margin left out keeps whatever the member holds when the template is read back, so the
    // defaults must be in place before decoding.
    for (const auto& m : margins)
        if (DiffersFrom(m.value, kDefaultMarginCm)) encoder.EncodeFloat(m.key, m.value);
    if (PrintRotation != 0)
        encoder.EncodeEnum(u"PrintRotation", kVXDrawRotationNames, PrintRotation);
    if (DiffersFrom(PrintOffsetX, 0)) encoder.EncodeFloat(u"PrintOffsetX", PrintOffsetX);
    if (DiffersFrom(PrintOffsetY, 0)) encoder.EncodeFloat(u"PrintOffsetY", PrintOffsetY);
    if (PrintOffsetSaveToLocal) encoder.EncodeBool(u"PrintOffsetSaveToLocal", true);
    encoder.EndObject();
}

}  // namespace vexil
