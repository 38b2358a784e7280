/*
 * Gives the designer its barcode control: it loads from and saves to an engine barcode, edits its
 * text in a dialog, paints itself, and describes its settings to the property grid. The settings
 * sit in the CvxBarcodeBaseImpl part that the engine's barcode has too, so one copy routine serves
 * both directions and the drawing call takes the control itself. Edits from the grid run through
 * small template accessors that BuildProperties binds to descriptors; a setter checks the value,
 * has it stored and invalidates the control. The barcode type decides which of the symbol-specific
 * groups apply.
 */
#include "designer/model/barcode.h"

#include <cmath>

#include "core/exceptions.h"
#include "core/fonts.h"
#include "core/log.h"
#include "designer/model/cells.h"
#include "designer/model/properties.h"
#include "designer/model/report.h"
#include "engine/model/values/enumnames.h"
#include "engine/model/values/enums.h"
#include "render/graphics/graphics.h"

namespace vexil {

namespace barcode_detail {


// Narrows the engine object in two steps, a checked cast to a control and then the control's own
// AsBarcode. Either one giving null ends in the exception, so the copy methods can use the
// reference without a test of their own.
CVXBarcode& EngineBarcode(CVXObject& engine) {
    auto* control = dynamic_cast<CVXControl*>(&engine);
    CVXBarcode* barcode = control ? control->AsBarcode() : nullptr;
    if (!barcode)
        throw marvane::CvxException(u"A design barcode was given an engine control that is no "
                                    u"barcode.");
    return *barcode;
}

// Runs in both directions, since the design and the engine barcode share this base. Type, font and
// text are not included; the callers copy them. A setting left out here would be lost on loading
// as well as on saving. DtmxModuleSize has no descriptor in BuildProperties, so this copy is what
// carries it through.
void CopySettings(const CvxBarcodeBaseImpl& from, CvxBarcodeBaseImpl& to) {
    to.Direction = from.Direction;
    to.Alignment = from.Alignment;
    to.CaptionPosition = from.CaptionPosition;
    to.CaptionAlignment = from.CaptionAlignment;
    to.BarWidth = from.BarWidth;
    to.BarRatio = from.BarRatio;
    to.BarDPI = from.BarDPI;
    to.CheckSum = from.CheckSum;
    to.PDF417Rows = from.PDF417Rows;
    to.PDF417Columns = from.PDF417Columns;
    to.PDF417ErrorLevel = from.PDF417ErrorLevel;
    to.PDF417Simple = from.PDF417Simple;
    to.QRCodeVersion = from.QRCodeVersion;
    to.QRCodeErrorLevel = from.QRCodeErrorLevel;
    to.QRCodeMask = from.QRCodeMask;
    to.DtmxEncoding = from.DtmxEncoding;
    to.DtmxMatrixSize = from.DtmxMatrixSize;
    to.DtmxModuleSize = from.DtmxModuleSize;
}

}  // namespace barcode_detail

CDSBarcode::CDSBarcode(CDSCellRoot& cell) : CDSControl(cell, vxctBarcode, 22) {}

CDSBarcode::~CDSBarcode() = default;

// The base class takes over the general control part first, then the barcode's own data follows.
// Values are assigned directly and do not pass the range checks of the property setters, so the
// control can hold a value that the grid would refuse as input.
void CDSBarcode::CopyFromEngine(CVXObject& engine, int32_t copyScope) {
    CDSControl::CopyFromEngine(engine, copyScope);
    CVXBarcode& b = barcode_detail::EngineBarcode(engine);
    BarcodeType = b.BarcodeType;
    CopyOwnFontFromEngine(b.Font);
    barcode_detail::CopySettings(b, *this);
    Text = b.Text;
}

// The mirror of CopyFromEngine: whatever is read there must be written here, or a load followed by
// a save would drop it.
void CDSBarcode::CopyToEngine(CVXObject& engine, int32_t copyScope) {
    CDSControl::CopyToEngine(engine, copyScope);
    CVXBarcode& b = barcode_detail::EngineBarcode(engine);
    b.BarcodeType = BarcodeType;
    CopyOwnFontToEngine(b.Font);
    barcode_detail::CopySettings(*this, b);
    b.Text = Text;
}

// Lets the user edit the text in the memo dialog. False means that nothing was changed, because
// there is no host, no dialog service, or the dialog was cancelled; true means it was accepted,
// even with the same text.
bool CDSBarcode::EditContent() {
    IDesignerHost* host = GetHost();
    IDesignDialogs* dialogs = host ? host->GetDialogs() : nullptr;
    if (!dialogs) return false;
    DSDialogResult result = dialogs->ShowMemoTextDialog(Text);
    if (!result.accepted) return false;
    // Has to come before the assignment below, while Text still holds the old content that an undo
    // needs.
    AddPropertyMemento(kRefreshRedraw, 0);
    // Compared before the move, which leaves result.text unspecified. An accepted but equal text
    // causes no repaint.
    if (result.text != Text) {
        Text = std::move(result.text);
        Invalidate();
    }
    NotifyHost(kChangeUndo, nullptr);
    return true;
}

// Draws into the padded rectangle with the report's current paint surface, and does nothing while
// there is none.
void CDSBarcode::DrawContent(const VXRect& padded) {
    CDSReport& report = GetReport();
    CvxGraphicsBase* g = report.GetPaintSurface();
    if (!g) return;
    // The surface belongs to the report and not to this control, so its font is remembered here
    // and put back at the end.
    marvane::CmvFont* previous = g->state().font;
    // The caption's font: the own font, else the cell's.
    if (const marvane::CmvFont* font = GetFont())
        g->state().font = const_cast<marvane::CmvFont*>(font);
    // Scales the width by the horizontal unit factor and rounds to the nearest whole number by
    // adding 0.5 before the cast cuts off the fraction: 1.25 at a factor of 3 gives 3.75, then
    // 4.25, then 4. A width of 0 stays 0.
    const auto barWidth =
        static_cast<int32_t>(BarWidth * report.GetUnitFactors().horizontal + 0.5);
    try {
        g->DrawBarcode(*this, {padded.left, padded.top, padded.right, padded.bottom},
                       Text.c_str(), report.CodePage, barWidth, BackColor, ForeColor,
                       GetEffectiveBackColor());
    } catch (const std::exception& e) {
        // A text the symbol cannot hold shows no symbol on the design surface.
        marvane::GetLogWriter().WriteMessage(u"The barcode '" + GetName() +
                                             u"' is not drawn: " +
                                             marvane::BuildExceptionMessage(e));
    }
    // Also reached after a drawing failure caught above, so that what is painted next does not
    // inherit this barcode's font.
    g->state().font = previous;
}

// ---- The property list --------------------------------------------------------------------------

namespace barcode_detail {

// An unchecked cast: the object must be a barcode. The accessors meet this because their
// descriptors are registered for dsclass::kBarcode.
CDSBarcode& AsBarcode(CDSObject& object) {
    return static_cast<CDSBarcode&>(object);
}

// A setting of the data part: unchanged does nothing; refused (24214) outside its range, before
// the undo step; else stored and repainted.
template <auto Member, class Check>
void ChangeSetting(const CPropertyBase& property, CDSObject& object,
                   const typename DSMemberTraits<Member>::Value& value, Check check) {
    // Passes the address of the chosen member inside this object, so one function serves settings
    // of every value type. The last argument is what repaints the control after a change.
    ChangePropertyMember(property, object,
                         &(static_cast<CvxBarcodeBaseImpl&>(AsBarcode(object)).*Member), value,
                         check, [](CDSObject& o) { o.Invalidate(); });
}

// The member is a template argument, so each setting gets a plain function of its own with the
// signature that the descriptors expect.
template <auto Member>
void GetSetting(CDSObject& object, typename DSMemberTraits<Member>::Value& value) {
    value = static_cast<CvxBarcodeBaseImpl&>(AsBarcode(object)).*Member;
}

template <auto Member>
void SetSetting(const CPropertyBase& property, CDSObject& object,
                const typename DSMemberTraits<Member>::Value& value) {
    ChangeSetting<Member>(property, object, value, kNoCheck);
}

// The name table is a template argument too, which lets the check reach it without a capture. A
// number that the table does not accept is refused by CheckEnumValue.
template <auto Member, const EnumTable* Table>
void SetEnumSetting(const CPropertyBase& property, CDSObject& object, const int32_t& value) {
    ChangeSetting<Member>(property, object, value, [](int32_t v) { CheckEnumValue(Table, v); });
}

// Accepts 0 up to `High` (the value taken as unsigned, so no negative value passes).
template <auto Member, uint32_t Low, uint32_t High>
void SetRangeSetting(const CPropertyBase& property, CDSObject& object, const int32_t& value) {
    ChangeSetting<Member>(property, object, value, [](int32_t v) {
        // As unsigned, -1 becomes 4294967295 and lies above any High used here, so one comparison
        // covers negative input. With Low 0 and High 90, both 0 and 90 pass and 91 is refused;
        // with Low 1, 0 is refused as well.
        const auto u = static_cast<uint32_t>(v);
        if (u < Low || u > High) RefuseInvalidValue();
    });
}

void SetFiniteWidth(const CPropertyBase& property, CDSObject& object, const double& value) {
    ChangeSetting<&CvxBarcodeBaseImpl::BarWidth>(property, object, value, [](double v) {
        // Written as a negated range so that NaN, for which both comparisons are false, is refused
        // along with negative and too large widths. Both 0 and 10000 are accepted.
        if (!(v >= 0 && v <= 10000)) RefuseInvalidValue();
    });
}

void SetRatio(const CPropertyBase& property, CDSObject& object, const double& value) {
    ChangeSetting<&CvxBarcodeBaseImpl::BarRatio>(property, object, value, [](double v) {
        // The negated comparison refuses 0, negative numbers and NaN; infinity would pass it and
        // is caught by isfinite.
        if (!(v > 0) || !std::isfinite(v)) RefuseInvalidValue();
    });
}

// Compares with the standard value given as a template argument. It serves as the default
// predicate, so the value must agree with the one a new barcode starts with.
template <auto Member, auto Standard>
bool IsSetting(CDSObject& object) {
    return static_cast<CvxBarcodeBaseImpl&>(AsBarcode(object)).*Member == Standard;
}

// Editable while every inspected barcode has the same type and it is one of the two.
template <int32_t A, int32_t B>
int32_t TypeState(const DSObjectList& objects) {
    // An empty selection or a null first object has no type to compare with, so the property does
    // not apply.
    if (objects.empty() || !objects.front()) return kStateNotApplicable;
    const int32_t type = AsBarcode(*objects.front()).BarcodeType;
    // Every object must match the first one exactly. A QRCode and a GS1QRCode barcode inspected
    // together therefore give not applicable, although each of them alone would be editable.
    for (CDSObject* o : objects)
        if (!o || AsBarcode(*o).BarcodeType != type) return kStateNotApplicable;
    return type == A || type == B ? kStateEditable : kStateNotApplicable;
}

void GetText(CDSObject& object, std::u16string& value) {
    value = AsBarcode(object).Text;
}

// Takes any text without a check. Whether the symbol can hold it shows only when DrawContent tries
// to draw it.
void SetText(const CPropertyBase& property, CDSObject& object, const std::u16string& value) {
    ChangePropertyMember(property, object, &AsBarcode(object).Text, value, kNoCheck,
                         [](CDSObject& o) { o.Invalidate(); });
}

// Reads the effective font, which may come from the cell. Without any font, the caller's value is
// left as it was.
void GetFontOf(CDSObject& object, marvane::CmvFontData& value) {
    if (const marvane::CmvFont* font = object.GetFont()) value = *font;
}

// Goes through the report instead of ChangePropertyMember, because the value shown may be the
// cell's font and there may be no own font to write into.
void SetFontOf(const CPropertyBase&, CDSObject& object, const marvane::CmvFontData& value) {
    AsBarcode(object).GetReport().ApplyFontValue(object, value);
}

// The font counts as default when the barcode has none of its own, or when its own equals the
// cell's in content; the comparison is on the font data, not on the pointers. An own font with no
// cell font to compare with is not default.
bool IsInheritedFont(CDSObject& object) {
    const CDSBarcode& b = AsBarcode(object);
    const marvane::CmvFont* own = b.GetOwnFont();
    const marvane::CmvFont* cell = b.GetCell().GetCellFont();
    return !own || (cell && static_cast<const marvane::CmvFontData&>(*own) == *cell);
}

CEnumProperty& AddSettingEnum(DSPropertyBuilder& builder, const char16_t* name, int32_t display,
                              int32_t description, int32_t category, int32_t refresh,
                              const EnumTable* table, CTypedProperty<int32_t>::Getter get,
                              CTypedProperty<int32_t>::Setter set, DSDefaultPredicate standard,
                              CPropertyBase* group = nullptr) {
    return AddEnumProperty(builder, name, display, description, dsclass::kBarcode, category,
                           refresh, table, get, set, standard, group);
}

// Every integer setting goes into the appearance category and redraws. A null state leaves the
// property without a condition, and a null group places it at the top level.
CIntegerProperty& AddSettingInteger(DSPropertyBuilder& builder, const char16_t* name,
                                    int32_t display, int32_t description,
                                    CTypedProperty<int32_t>::Getter get,
                                    CTypedProperty<int32_t>::Setter set,
                                    DSDefaultPredicate standard, DSStatePredicate state,
                                    CPropertyBase* group) {
    auto p = builder.Make<CIntegerProperty>(name, display, description, dsclass::kBarcode,
                                            kCategoryAppearance, kRefreshRedraw);
    p->SetAccessors(get, set);
    p->SetDefaultPredicate(standard);
    p->SetStatePredicate(state);
    // The descriptor is handed over here, so accessors and predicates are set before this call;
    // later changes go through the returned reference.
    return builder.Add(std::move(p), group);
}

}  // namespace barcode_detail

// Registers the descriptors for the barcode class. A group has to be added before its members,
// since they are given its address as their parent.
void CDSBarcode::BuildProperties(DSPropertyBuilder& builder) {
    using namespace barcode_detail;
    using B = CvxBarcodeBaseImpl;
    const DSClassId id = dsclass::kBarcode;
    const int32_t ap = kCategoryAppearance;
    // This value drives the state predicates of the three symbol groups below, so changing it
    // changes which of their rows apply.
    AddSettingEnum(builder, u"BarcodeType", 22163, 24217, kCategoryData, kRefreshNotify,
                   &kVXBarcodeTypeNames, GetSetting<&B::BarcodeType>,
                   SetEnumSetting<&B::BarcodeType, &kVXBarcodeTypeNames>,
                   IsSetting<&B::BarcodeType, vxbtCode39>);
    AddBooleanProperty(builder, u"CheckSum", 22162, 24221, id, kCategoryData, kRefreshRedraw,
                       GetSetting<&B::CheckSum>, SetSetting<&B::CheckSum>,
                       IsSetting<&B::CheckSum, false>);
    auto text = builder.Make<CCommandStringProperty>(u"Text", 22084, 24048, id, kCategoryData,
                                                     kRefreshRedraw);
    text->SetAccessors(GetText, SetText);
    text->SetDialog(ShowMemoTextDialog);
    // Text has no standard value, so it never counts as default, not even when empty.
    text->SetDefaultPredicate([](CDSObject&) { return false; });
    builder.Add(std::move(text));
    auto font = builder.Make<CFontProperty>(u"Font", 22002, 24112, id, ap, kRefreshRedraw);
    font->SetAccessors(GetFontOf, SetFontOf);
    font->SetDefaultPredicate(IsInheritedFont);
    builder.Add(std::move(font));
    AddSettingEnum(builder, u"Direction", 22164, 24218, ap, kRefreshRedraw,
                   &kVXBarcodeDirectionNames, GetSetting<&B::Direction>,
                   SetEnumSetting<&B::Direction, &kVXBarcodeDirectionNames>,
                   IsSetting<&B::Direction, 1>);
    AddSettingEnum(builder, u"Alignment", 22169, 24073, ap, kRefreshRedraw,
                   &kVXStringAlignmentNames, GetSetting<&B::Alignment>,
                   SetEnumSetting<&B::Alignment, &kVXStringAlignmentNames>,
                   IsSetting<&B::Alignment, 2>);
    AddSettingEnum(builder, u"CaptionPosition", 22165, 24219, ap, kRefreshRedraw,
                   &kVXBarcodeCaptionPositionNames, GetSetting<&B::CaptionPosition>,
                   SetEnumSetting<&B::CaptionPosition, &kVXBarcodeCaptionPositionNames>,
                   IsSetting<&B::CaptionPosition, 3>);
    AddSettingEnum(builder, u"CaptionAlignment", 22402, 24431, ap, kRefreshRedraw,
                   &kVXStringAlignmentNames, GetSetting<&B::CaptionAlignment>,
                   SetEnumSetting<&B::CaptionAlignment, &kVXStringAlignmentNames>,
                   IsSetting<&B::CaptionAlignment, 2>);
    auto width = builder.Make<CFloatProperty>(u"BarWidth", 22160, 24220, id, ap, kRefreshRedraw);
    width->SetAccessors(GetSetting<&B::BarWidth>, SetFiniteWidth);
    width->SetDefaultPredicate([](CDSObject& o) { return AsBarcode(o).BarWidth == 0; });
    builder.Add(std::move(width));
    auto ratio = builder.Make<CFloatProperty>(u"BarRatio", 22161, 24224, id, ap, kRefreshRedraw);
    ratio->SetAccessors(GetSetting<&B::BarRatio>, SetRatio);
    ratio->SetDefaultPredicate([](CDSObject& o) { return AsBarcode(o).BarRatio == 2.0; });
    builder.Add(std::move(ratio));
    AddSettingInteger(builder, u"BarDPI", 22417, 24445, GetSetting<&B::BarDPI>,
                      SetRangeSetting<&B::BarDPI, 0, 4800>, IsSetting<&B::BarDPI, 0>, nullptr,
                      nullptr);

    // TypeState takes two types; PDF417 has just one, so it is passed twice. The other two pair
    // the plain symbol with its GS1 form.
    constexpr auto pdf417 = TypeState<vxbtPDF417, vxbtPDF417>;
    constexpr auto qr = TypeState<vxbtQRCode, vxbtGS1QRCode>;
    constexpr auto dataMatrix = TypeState<vxbtDataMatrix, vxbtGS1DataMatrix>;
    CNormalGroupProperty& pdf = builder.Add(
        builder.Make<CNormalGroupProperty>(u"PDF417", 22291, 24319, id, ap, kRefreshRedraw));
    // The members get the same predicate as their group, so each answers correctly when its state
    // is asked for on its own.
    pdf.SetStatePredicate(pdf417);
    AddSettingInteger(builder, u"PDF417Rows", 22250, 24278, GetSetting<&B::PDF417Rows>,
                      SetRangeSetting<&B::PDF417Rows, 0, 90>, IsSetting<&B::PDF417Rows, 0>, pdf417,
                      &pdf);
    // The engine reads at most 30 columns from a template: more would not come back.
    AddSettingInteger(builder, u"PDF417Columns", 22251, 24279, GetSetting<&B::PDF417Columns>,
                      SetRangeSetting<&B::PDF417Columns, 0, 30>, IsSetting<&B::PDF417Columns, 0>,
                      pdf417, &pdf);
    AddSettingInteger(builder, u"PDF417ErrorLevel", 22252, 24280, GetSetting<&B::PDF417ErrorLevel>,
                      SetRangeSetting<&B::PDF417ErrorLevel, 0, 8>,
                      IsSetting<&B::PDF417ErrorLevel, 0>, pdf417, &pdf);
    // The refresh argument is 0 here; the repaint still comes from the Invalidate call in
    // ChangeSetting.
    AddBooleanProperty(builder, u"PDF417Simple", 22253, 24281, id, ap, 0,
                       GetSetting<&B::PDF417Simple>, SetSetting<&B::PDF417Simple>,
                       IsSetting<&B::PDF417Simple, false>, &pdf)
        .SetStatePredicate(pdf417);

    CNormalGroupProperty& qrGroup = builder.Add(
        builder.Make<CNormalGroupProperty>(u"QRCode", 22292, 24320, id, ap, kRefreshRedraw));
    qrGroup.SetStatePredicate(qr);
    AddSettingInteger(builder, u"QRCodeVersion", 22254, 24282, GetSetting<&B::QRCodeVersion>,
                      SetRangeSetting<&B::QRCodeVersion, 0, 40>, IsSetting<&B::QRCodeVersion, 0>,
                      qr, &qrGroup);
    // The one range here that starts at 1, which is also the default, so 0 is refused instead of
    // standing for the default as it does for the version and the mask.
    AddSettingInteger(builder, u"QRCodeErrorLevel", 22255, 24283,
                      GetSetting<&B::QRCodeErrorLevel>, SetRangeSetting<&B::QRCodeErrorLevel, 1, 4>,
                      IsSetting<&B::QRCodeErrorLevel, 1>, qr, &qrGroup);
    AddSettingInteger(builder, u"QRCodeMask", 22256, 24284, GetSetting<&B::QRCodeMask>,
                      SetRangeSetting<&B::QRCodeMask, 0, 8>, IsSetting<&B::QRCodeMask, 0>, qr,
                      &qrGroup);

    CNormalGroupProperty& dtmx = builder.Add(
        builder.Make<CNormalGroupProperty>(u"DataMatrix", 22339, 24366, id, ap, kRefreshRedraw));
    // Both Data Matrix settings are enumerations, so their limits come from the name tables and
    // not from a numeric range.
    AddSettingEnum(builder, u"DtmxEncoding", 22336, 24363, ap, 0, &kVXDtmxEncodingNames,
                   GetSetting<&B::DtmxEncoding>,
                   SetEnumSetting<&B::DtmxEncoding, &kVXDtmxEncodingNames>,
                   IsSetting<&B::DtmxEncoding, 2>, &dtmx)
        .SetStatePredicate(dataMatrix);
    AddSettingEnum(builder, u"DtmxMatrixSize", 22337, 24364, ap, 0, &kVXDtmxMatrixSizeNames,
                   GetSetting<&B::DtmxMatrixSize>,
                   SetEnumSetting<&B::DtmxMatrixSize, &kVXDtmxMatrixSizeNames>,
                   IsSetting<&B::DtmxMatrixSize, 2>, &dtmx)
        .SetStatePredicate(dataMatrix);
}

}  // namespace vexil
