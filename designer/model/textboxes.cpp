/*
 * Implements the design-surface side of the text controls: a common text box and its static,
 * field, memo, summary and system-variable kinds. Values come in through CopyFromEngine and go
 * back through CopyToEngine, while BuildDesignText gives the text shown during design.
 * BuildTextLayout turns that text into a cached layout for measuring, so code that changes the
 * format, font or text has to discard it. Links to parameters, fields and other memo boxes are
 * registered at both ends and have to be released at both ends. The later part holds the property
 * accessors, which check a value, record an undo step and then store it, and the BuildProperties
 * methods that wire them up.
 */
#include "designer/model/textboxes.h"

#include <algorithm>
#include <cmath>

#include "core/exceptions.h"
#include "core/fonts.h"
#include "core/lang.h"
#include "core/strings.h"
#include "designer/model/cells.h"
#include "designer/model/properties.h"
#include "designer/model/recordset.h"
#include "designer/model/report.h"
#include "designer/model/sections.h"
#include "designer/model/undo.h"
#include "engine/model/controls/controltypes.h"
#include "engine/model/controls/picture.h"
#include "engine/model/values/enumnames.h"
#include "engine/model/values/enums.h"
#include "render/graphics/boxlayout.h"

namespace vexil {

namespace textboxes_detail {

constexpr int kTextNoMemoBox = 24227;
constexpr int kTextNoParameter = 26562;
constexpr int kTextExpressionItem = 25206;
constexpr int kQuotedNameLength = 256;
// A box this high (200 pixels) is never measured for the overflow test.
constexpr int32_t kOverflowHeightLimit = 51200;
// The largest rank or group index a template holds.
constexpr int32_t kMaxIndex = 1000000;

// The value checks have no return path for a bad value, so they count on this call not coming
// back. RefuseInvalidValue has to leave by an exception.
[[noreturn]] void Invalid() {
    RefuseInvalidValue();
}

// The display text of a value of a table; empty for a value not in it.
std::u16string DisplayTextOf(const EnumTable& table, int32_t value) {
    for (const EnumItem& item : table)
        if (item.value == value) return item.GetDisplayText();
    // Callers put the result straight into the design text, so an unknown value leaves a gap and
    // not an error: a summary box with an unknown function shows just the bracketed part.
    return {};
}

// Paddings are held in pixels and sizes in design units, so paddings pass through here before the
// two are mixed. By the ratio of the overflow limit above (51200 units for 200 pixels) a padding
// of 2 becomes 512.
int32_t Units(double pixels) {
    return PixelsToDesignUnits(pixels);
}

// Narrows in two steps, because the text box is reached through the control's AsTextBox and not by
// a direct cast. A null from either step ends in the same exception, so callers can use the
// reference without a test.
CVXTextBox& EngineTextBox(CVXObject& engine) {
    auto* control = dynamic_cast<CVXControl*>(&engine);
    CVXTextBox* box = control ? control->AsTextBox() : nullptr;
    if (!box)
        throw marvane::CvxException(u"A design text box was given an engine control that is no "
                                    u"text box.");
    return *box;
}

// Used by the concrete boxes for the values that their own engine class adds. The cast is checked
// at run time, so pairing a design box with the wrong engine class throws before a member of that
// class is touched.
template <class T>
T& Engine(CVXObject& engine) {
    auto* object = dynamic_cast<T*>(&engine);
    if (!object)
        throw marvane::CvxException(u"A design box was given an engine control of another type.");
    return *object;
}

}  // namespace textboxes_detail

// ---- CDSTextBox ---------------------------------------------------------------------------------

CDSTextBox::CDSTextBox(CDSCellRoot& cell, int32_t controlType, int32_t imageIndex)
    : CDSControl(cell, controlType, imageIndex) {}

CDSTextBox::~CDSTextBox() = default;

// The layout has to go even though BuildTextLayout compares font pointers: a new font may be
// allocated at the address of the one just freed, and the comparison would then take the old
// layout as current.
void CDSTextBox::SetFont(std::unique_ptr<marvane::CmvFont> font) {
    ReplaceOwnFont(std::move(font));
    DiscardTextLayoutAndInvalidate();
}

// The caller becomes the owner of the font and may destroy it at once. The cached layout was built
// with it, so it is dropped before the font is handed out.
std::unique_ptr<marvane::CmvFont> CDSTextBox::DetachFont() {
    std::unique_ptr<marvane::CmvFont> font = TakeOwnFont();
    DiscardTextLayoutAndInvalidate();
    return font;
}

// The control part is copied first, then the text values, then the layout is dropped without a
// repaint. Derived boxes call this before reading their own members; AfterLoad is where the
// repaint follows.
void CDSTextBox::CopyFromEngine(CVXObject& engine, int32_t copyScope) {
    CDSControl::CopyFromEngine(engine, copyScope);
    CVXTextBox& t = textboxes_detail::EngineTextBox(engine);
    CopyOwnFontFromEngine(t.Font);
    CanGrow = t.CanGrow;
    CanShrink = t.CanShrink;
    ShrinkFontToFit = t.ShrinkFontToFit;
    SpanpageOptimize = t.SpanpageOptimize;
    // A width ratio outside (0, 10] means nothing: the box keeps its own.
    const double ratio = TextFormat.FontWidthRatio;
    TextFormat.Assign(t.TextFormat);
    // Assign has just overwritten the ratio, which is why the old one was saved above. The test is
    // a negated range so that NaN fails it as well: 0, 12 or NaN puts the saved ratio back, while
    // 10 is accepted.
    if (!(TextFormat.FontWidthRatio > 0 && TextFormat.FontWidthRatio <= 10))
        TextFormat.SetFontWidthRatio(ratio);
    GetDisplayTextScript = t.GetDisplayTextScript;
    DiscardTextLayout();
}

void CDSTextBox::CopyToEngine(CVXObject& engine, int32_t copyScope) {
    CDSControl::CopyToEngine(engine, copyScope);
    CVXTextBox& t = textboxes_detail::EngineTextBox(engine);
    CopyOwnFontToEngine(t.Font);
    t.CanGrow = CanGrow;
    t.CanShrink = CanShrink;
    t.ShrinkFontToFit = ShrinkFontToFit;
    t.SpanpageOptimize = SpanpageOptimize;
    t.TextFormat.Assign(TextFormat);
    // Has to follow Assign, which would overwrite it. The engine receives the alignment as shown:
    // a box with a TextAngle of 45 and a stored middle-left alignment writes top-left, while the
    // design box keeps middle-left for when the angle returns to 0.
    t.TextFormat.SetTextAlign(GetShownTextAlign());
    t.GetDisplayTextScript = GetDisplayTextScript;
}

void CDSTextBox::AfterLoad() {
    CDSControl::AfterLoad();
    DiscardTextLayoutAndInvalidate();
}

// Clearing layout_ is enough to force a rebuild, because BuildTextLayout tests it first;
// layoutFont_ may therefore keep its old value, which is not looked at until a new layout has
// replaced it.
void CDSTextBox::DiscardTextLayout() {
    layout_.reset();
    layoutText_.clear();
}

void CDSTextBox::DiscardTextLayoutAndInvalidate() {
    DiscardTextLayout();
    Invalidate();
}

// Rotated text is shown from the top-left whatever alignment is stored. The property list and
// CopyToEngine go through this method, whereas IsDefaultFormat looks at the stored alignment.
int32_t CDSTextBox::GetShownTextAlign() const {
    return TextFormat.TextAngle != 0 ? vxtaTopLeft : TextFormat.GetTextAlign();
}

// Stores the alignment even while a text angle hides it; GetShownTextAlign goes on giving top-left
// until the angle is 0 again.
void CDSTextBox::SetTextAlign(int32_t align) {
    TextFormat.SetTextAlign(align);
    DiscardTextLayoutAndInvalidate();
}

// A static box bound to a parameter is ruled out first, since its format may be all default while
// its content is not plain text. The default paddings depend on the control type, and the left one
// has its own default, so the type is needed for the comparison.
bool CDSTextBox::IsDefaultFormat() const {
    if (auto* box = dynamic_cast<const CDSStaticBox*>(this); box && box->Parameter.target)
        return false;
    const CVXTextFormat& f = TextFormat;
    const int32_t type = GetControlType();
    return f.OptionBits == 0 && f.TextAngle == 0 && f.GetTextAlign() == vxtaMiddleLeft &&
           f.GetTextOrientation() == 0 && f.CharacterSpacing == 0 && f.LineSpacing == 0 &&
           f.FirstCharIndent == 0 && f.ParagraphSpacing == 0 && f.FontWidthRatio == 1 &&
           PaddingLeft == DefaultPaddingLeft(type) && PaddingRight == DefaultPadding(type) &&
           PaddingTop == DefaultPadding(type) && PaddingBottom == DefaultPadding(type) &&
           PrintType == vxptContent && !CanGrow && !CanShrink && !ShrinkFontToFit &&
           ForeColor == 0 && Cursor == 0 && GetDisplayTextScript.empty();
}

// Returns the cached layout, which stays owned by the box and is valid until the next discard or
// rebuild; null when neither the box nor its surroundings supply a font. The design text is built
// on each call, so a renamed field or parameter is noticed by comparing texts, without anybody
// discarding the layout.
CvxTextLayoutBase* CDSTextBox::BuildTextLayout() {
    auto* font = const_cast<marvane::CmvFont*>(GetFont());
    if (!font) return nullptr;
    std::u16string text = BuildDesignText();
    auto* section = dynamic_cast<CDSSection*>(GetCell().GetParentObject());
    // A section marked for relayout has had fonts changed, possibly inside the same font object,
    // which the pointer comparison below cannot see. When the cell's parent is not a section there
    // is no such mark, and text and font alone decide.
    const bool fresh = section && section->NeedsRelayout();
    if (!layout_ || fresh || text != layoutText_ || font != layoutFont_) {
        layout_ = CreateTextLayout(text.data(), static_cast<int>(text.size()), &TextFormat, font,
                                   &GetReport());
        layoutText_ = std::move(text);
        layoutFont_ = font;
    }
    return layout_.get();
}

// Gives the outer size the text needs, frame included. Text is measured along its running
// direction: the inner width for horizontal orientations, the inner height for the others. A box
// 25600 units wide with paddings of 512 on both sides and no borders measures its text for 24576.
VXSize CDSTextBox::MeasureContent() {
    using textboxes_detail::Units;
    const int32_t orientation = TextFormat.GetTextOrientation();
    const bool horizontal = orientation == 0 || (orientation & 0x20) != 0;
    // The first operand is widened to 64 bits, so the whole subtraction runs in 64 bits and large
    // paddings or borders cannot overflow it. The extent may come out negative for a box smaller
    // than its frame; SaturatedLength brings it back to the 32-bit range.
    const int64_t extent =
        horizontal ? int64_t{Width.device} - Units(PaddingRight) - Units(PaddingLeft) -
                         GetLeftBorderWidth() - GetRightBorderWidth()
                   : int64_t{Height.device} - Units(PaddingBottom) - Units(PaddingTop) -
                         GetTopBorderWidth() - GetBottomBorderWidth();
    CvxTextLayoutBase* layout = BuildTextLayout();
    int32_t width = 0, height = 0;
    // Without a font there is no layout, and both sizes stay 0: the result is then the frame
    // alone.
    if (layout) layout->MeasureForWidth(SaturatedLength(extent), width, height);
    return {AddHorizontalFrame(width), AddVerticalFrame(height)};
}

bool CDSTextBox::IsTextOverflowing() {
    // Tested before measuring because building the layout is the costly part. A box of exactly
    // 51200 units is still measured; from 51201 on it counts as not overflowing. Below, one
    // exceeded direction is enough, and a text that fits exactly does not overflow.
    if (Height.device > textboxes_detail::kOverflowHeightLimit) return false;
    const VXSize needed = MeasureContent();
    return Width.device < needed.cx || Height.device < needed.cy;
}

// Both sizes come from one measurement taken before either changes. Width and height are compared
// separately, so a box that already fits raises no OnBoundsChanged, and one that differs in both
// directions raises it twice. The unit factors let the stored length follow in report units.
void CDSTextBox::AutoSize() {
    if (IsLayoutLocked()) return;
    const VXSize needed = MeasureContent();
    const DSUnitFactors& f = GetReport().GetUnitFactors();
    if (Width.device != needed.cx) {
        Width.SetDeviceX(needed.cx, f);
        OnBoundsChanged();
    }
    if (Height.device != needed.cy) {
        Height.SetDeviceY(needed.cy, f);
        OnBoundsChanged();
    }
}

// ---- CDSStaticBox -------------------------------------------------------------------------------

CDSStaticBox::CDSStaticBox(CDSCellRoot& cell) : CDSTextBox(cell, vxctStaticBox, 19) {}

// Takes the box off the parameter's list of users, which would otherwise keep a pointer to a
// destroyed box.
CDSStaticBox::~CDSStaticBox() {
    DetachParameter(Parameter);
}

void CDSStaticBox::CopyFromEngine(CVXObject& engine, int32_t copyScope) {
    CDSTextBox::CopyFromEngine(engine, copyScope);
    auto& s = textboxes_detail::Engine<CVXStaticBox>(engine);
    Text = s.Text;
    LookupParameter(GetRoot(), Parameter, s.Parameter);
}

void CDSStaticBox::CopyToEngine(CVXObject& engine, int32_t copyScope) {
    CDSTextBox::CopyToEngine(engine, copyScope);
    auto& s = textboxes_detail::Engine<CVXStaticBox>(engine);
    s.Text = Text;
    s.Parameter = GetParameterName(Parameter);
}

// Gives a new, still empty box its name as text. Once the text is filled, later renames leave it
// alone, so the text does not follow the name.
void CDSStaticBox::OnRenamed() {
    if (Text.empty()) SetText(GetName());
}

// A bound parameter hides the text without erasing it: with a parameter named Title the box shows
// #Title#, and Text reappears when the binding is removed.
std::u16string CDSStaticBox::BuildDesignText() {
    return Parameter.target ? u"#" + Parameter.target->GetTargetName() + u"#" : Text;
}

void CDSStaticBox::SetText(const std::u16string& text) {
    if (text == Text) return;
    Text = text;
    DiscardTextLayoutAndInvalidate();
}

// The discard is needed although Text is unchanged, since the shown text switches between Text and
// the parameter marker.
void CDSStaticBox::SetParameterName(const std::u16string& name) {
    SetParameterByName(Parameter, name);
    DiscardTextLayoutAndInvalidate();
}

// ---- CDSFieldBox --------------------------------------------------------------------------------

CDSFieldBox::CDSFieldBox(CDSCellRoot& cell) : CDSTextBox(cell, vxctFieldBox, 18) {}

CDSFieldBox::~CDSFieldBox() {
    DetachField(DataField);
}

void CDSFieldBox::CopyFromEngine(CVXObject& engine, int32_t copyScope) {
    CDSTextBox::CopyFromEngine(engine, copyScope);
    LookupField(DataField, textboxes_detail::Engine<CVXFieldBox>(engine).DataField);
}

void CDSFieldBox::CopyToEngine(CVXObject& engine, int32_t copyScope) {
    CDSTextBox::CopyToEngine(engine, copyScope);
    textboxes_detail::Engine<CVXFieldBox>(engine).DataField = GetFieldName(DataField);
}

std::u16string CDSFieldBox::BuildDesignText() {
    return GetFieldMarkerText(DataField);
}

// ---- CDSMemoBox ---------------------------------------------------------------------------------

CDSMemoBox::CDSMemoBox(CDSCellRoot& cell) : CDSTextBox(cell, vxctMemoBox, 17) {}

// A memo box can stand at both ends of a flow link. First it leaves the list of its own target,
// then the boxes flowing into it are told to drop their pointers. The entries are copied
// beforehand, so that an owner's reaction may change the list without disturbing the loop.
CDSMemoBox::~CDSMemoBox() {
    LinkFlowTarget(nullptr);
    std::vector<CObjectAttacher::Entry> sources = flowSources_.Entries();
    for (const auto& e : sources) e.owner->ReleaseIfAttachedTo(flowSources_);
}

void CDSMemoBox::CopyFromEngine(CVXObject& engine, int32_t copyScope) {
    CDSTextBox::CopyFromEngine(engine, copyScope);
    auto& m = textboxes_detail::Engine<CVXMemoBox>(engine);
    Text = m.Text;
    FlowTo = m.FlowTo;
}

void CDSMemoBox::CopyToEngine(CVXObject& engine, int32_t copyScope) {
    CDSTextBox::CopyToEngine(engine, copyScope);
    auto& m = textboxes_detail::Engine<CVXMemoBox>(engine);
    // The target may have been renamed since the link was made, so the name is refreshed from the
    // live box. Without a link the stored name is written unchanged, and a name that could not be
    // resolved survives a round trip.
    if (flowTarget_) FlowTo = flowTarget_->GetName();
    m.Text = Text;
    m.FlowTo = FlowTo;
}

// CopyFromEngine takes over just the target's name, because the box it names may be loaded later
// than this one. Here the boxes exist, so the name can be turned into a link.
void CDSMemoBox::AfterLoad() {
    ResolveFlowTo();
    CDSTextBox::AfterLoad();
}

void CDSMemoBox::OnRenamed() {
    if (Text.empty()) SetText(GetName());
}

void CDSMemoBox::CollectBindingRecords(std::vector<BindingRecord>& records) {
    AppendBindingRecord(*this, flowSources_, records);
}

// Keeps the two ends in step: while flowTarget_ is set, the target's flowSources_ holds this box
// under kKeyFlowTo, and the old target is left before the new one is joined. FlowTo is not touched
// and no cycle test is made; both are up to the callers.
void CDSMemoBox::LinkFlowTarget(CDSMemoBox* target) {
    if (target == flowTarget_) return;
    if (flowTarget_) flowTarget_->flowSources_.RemoveAttachee(this, kKeyFlowTo);
    flowTarget_ = target;
    if (flowTarget_ && !flowTarget_->flowSources_.Contains(this, kKeyFlowTo))
        flowTarget_->flowSources_.AddAttachee(this, kKeyFlowTo);
}

// Answers whether linking this box to the target would close a loop. If A flows to B and B asks
// about A, the walk visits A, then B, and returns true. Asking about the box itself is true at the
// first step. The step count ends the walk even on a loop that does not include this box.
bool CDSMemoBox::WouldFlowBack(const CDSMemoBox& target) const {
    // Along the chain from the target: every box is met at most once, so a chain that was made
    // without a cycle ends; a cycle through this box is found.
    size_t steps = GetCell().GetControlCount() + 1;
    for (const CDSMemoBox* box = &target; box && steps > 0; box = box->flowTarget_, --steps)
        if (box == this) return true;
    return false;
}

// The result is the control found under the name, linked or not: a control of another type or a
// memo box that would close a loop is returned too. Null means no name, an existing link or no
// such control. The search covers this box's own cell.
CDSControl* CDSMemoBox::ResolveFlowTo() {
    if (FlowTo.empty() || flowTarget_) return nullptr;
    CDSControl* found = GetCell().FindControlByName(FlowTo);
    // A chain that would close on itself keeps its name but links nothing, as the pages do.
    if (auto* memo = dynamic_cast<CDSMemoBox*>(found); memo && !WouldFlowBack(*memo))
        LinkFlowTarget(memo);
    return found;
}

// The dying list is recognised by its address. The box does not remove itself from it, because
// that list is going away, and it clears the name as well, so that CopyToEngine does not write the
// name of a box that is gone.
void CDSMemoBox::ReleaseIfAttachedTo(CObjectAttacher& dying) {
    CDSTextBox::ReleaseIfAttachedTo(dying);
    if (flowTarget_ && &flowTarget_->flowSources_ == &dying) {
        flowTarget_ = nullptr;
        FlowTo.clear();
    }
}

void CDSMemoBox::OnObjectAdded(CDSObject& object, int32_t kind, int32_t key) {
    CDSTextBox::OnObjectAdded(object, kind, key);
    // An existing target is kept. The range 22 to 31 spans the kinds the sections return from
    // GetSectionKind, from 22 for the page header to 31 for the floating section, so additions of
    // other kinds are ignored.
    if (flowTarget_ || kind < 22 || kind > 31) return;
    if (auto* memo = dynamic_cast<CDSMemoBox*>(&object); memo && memo != this && !WouldFlowBack(*memo))
        LinkFlowTarget(memo);
}

// Acts while flowTarget_ is still set but the target's list may have lost this box. The Contains
// test makes a repeated call harmless, since the box is not entered twice.
void CDSMemoBox::Reattach() {
    CDSTextBox::Reattach();
    if (flowTarget_ && !flowTarget_->flowSources_.Contains(this, kKeyFlowTo))
        flowTarget_->flowSources_.AddAttachee(this, kKeyFlowTo);
}

// Drops the link at both ends but leaves FlowTo, unlike ReleaseIfAttachedTo, which clears it.
// ResolveFlowTo can thus look the target up again by its last stored name.
void CDSMemoBox::Detach() {
    CDSTextBox::Detach();
    LinkFlowTarget(nullptr);
}

// Sets link and name together; null clears both. Loops are not tested here, so a caller has to ask
// WouldFlowBack first, as the FlowTo property does.
void CDSMemoBox::SetFlowTarget(CDSMemoBox* target) {
    LinkFlowTarget(target);
    FlowTo = target ? target->GetName() : std::u16string();
}

void CDSMemoBox::SetText(const std::u16string& text) {
    if (text == Text) return;
    Text = text;
    DiscardTextLayoutAndInvalidate();
}

// ---- CDSSummaryBox ------------------------------------------------------------------------------

CDSSummaryBox::CDSSummaryBox(CDSCellRoot& cell) : CDSTextBox(cell, vxctSummaryBox, 21) {}

CDSSummaryBox::~CDSSummaryBox() {
    DetachField(DataField);
    DetachField(DisplayField);
    // After its own two field bindings are released, the objects registered with this box are told
    // that it is going. The list is copied so that their reaction cannot upset the loop.
    std::vector<CObjectAttacher::Entry> entries = attached_.Entries();
    for (const auto& e : entries) e.owner->ReleaseIfAttachedTo(attached_);
}

void CDSSummaryBox::CopyFromEngine(CVXObject& engine, int32_t copyScope) {
    CDSTextBox::CopyFromEngine(engine, copyScope);
    auto& s = textboxes_detail::Engine<CVXSummaryBox>(engine);
    Format = s.Format;
    SummaryFun = s.SummaryFun;
    RankNo = s.RankNo;
    ConditionScript = s.ConditionScript;
    // A data field that names no field is an expression: it stays the binding's name.
    LookupField(DataField, s.DataField);
    LookupField(DisplayField, s.DisplayField);
}

void CDSSummaryBox::CopyToEngine(CVXObject& engine, int32_t copyScope) {
    CDSTextBox::CopyToEngine(engine, copyScope);
    auto& s = textboxes_detail::Engine<CVXSummaryBox>(engine);
    s.Format = Format;
    s.SummaryFun = SummaryFun;
    s.RankNo = RankNo;
    s.ConditionScript = ConditionScript;
    // A binding that found no field gives back the name it kept, so an expression returns to the
    // engine as it was read.
    s.DataField = GetFieldName(DataField);
    s.DisplayField = GetFieldName(DisplayField);
}

void CDSSummaryBox::CollectBindingRecords(std::vector<BindingRecord>& records) {
    AppendBindingRecord(*this, attached_, records);
}

std::u16string CDSSummaryBox::GetDataText() const {
    return GetFieldName(DataField);
}

// Shows the function as a call. For one of the N functions on a field Amount with RankNo 3 the
// brackets hold (Amount,3); for the minimum or maximum with a linked display field Customer they
// hold (Amount,Customer). For other functions neither extra is shown, even if it is stored.
std::u16string CDSSummaryBox::BuildDesignText() {
    std::u16string text = textboxes_detail::DisplayTextOf(kVXSummaryFunNames, SummaryFun);
    text += u"(" + GetDataText();
    if ((SummaryFun == vxsfMin || SummaryFun == vxsfMax) && DisplayField.target)
        text += u"," + DisplayField.target->GetTargetName();
    if (SummaryFun == vxsfMinN || SummaryFun == vxsfMaxN)
        text += u"," + marvane::IntToString(RankNo);
    return text + u")";
}

// ---- CDSSystemVarBox ----------------------------------------------------------------------------

CDSSystemVarBox::CDSSystemVarBox(CDSCellRoot& cell) : CDSTextBox(cell, vxctSystemVarBox, 20) {}

void CDSSystemVarBox::CopyFromEngine(CVXObject& engine, int32_t copyScope) {
    CDSTextBox::CopyFromEngine(engine, copyScope);
    auto& s = textboxes_detail::Engine<CVXSystemVarBox>(engine);
    Format = s.Format;
    SystemVar = s.SystemVar;
    GroupIndex = s.GroupIndex;
}

void CDSSystemVarBox::CopyToEngine(CVXObject& engine, int32_t copyScope) {
    CDSTextBox::CopyToEngine(engine, copyScope);
    auto& s = textboxes_detail::Engine<CVXSystemVarBox>(engine);
    s.Format = Format;
    s.SystemVar = SystemVar;
    s.GroupIndex = GroupIndex;
}

std::u16string CDSSystemVarBox::BuildDesignText() {
    const std::u16string name = textboxes_detail::DisplayTextOf(kVXSystemVarTypeNames, SystemVar);
    // Depends on the order of the enumeration: the variables that take a group index have to lie
    // between these two values, as GroupIndexState also assumes. With a GroupIndex of 2 the name
    // is followed by (2) inside the # marks.
    if (SystemVar >= vxsvGroupNo && SystemVar <= vxsvBookmarkText)
        return marvane::StringFormat(u"#%s(%d)#", name, GroupIndex);
    return marvane::StringFormat(u"#%s#", name);
}

// ---- The property lists -------------------------------------------------------------------------

namespace textboxes_detail {

// The cast is unchecked, so the accessors built on it may be registered for text boxes alone.
// BuildProperties sees to that through the class id it gives each property.
CDSTextBox& AsBox(CDSObject& object) {
    return static_cast<CDSTextBox&>(object);
}

// Serves as the default predicate of properties whose value is to count as set even when it is
// empty.
bool Never(CDSObject&) {
    return false;
}

// An empty list passes and a null entry fails. State functions built on it therefore report an
// empty selection as editable.
template <class Pred>
bool All(const DSObjectList& objects, Pred pred) {
    for (CDSObject* o : objects)
        if (!o || !pred(*o)) return false;
    return true;
}

void Relayout(CDSObject& object) {
    AsBox(object).DiscardTextLayoutAndInvalidate();
}

// A text-format value: unchanged does nothing; else checked, the undo step, stored through the
// format's setter, the layout dropped.
template <class T, class Get, class Set, class Check>
void ChangeFormat(const CPropertyBase& property, CDSObject& object, const T& value, Get get,
                  Set set, Check check) {
    CDSTextBox& box = AsBox(object);
    if (get(box.TextFormat) == value) return;
    // The order matters: a refused value throws before the undo step exists, so no empty step is
    // left behind, and the step is recorded before the change, so it can hold the old value.
    check(value);
    RecordPropertyStep(property, box);
    set(box.TextFormat, value);
    box.DiscardTextLayoutAndInvalidate();
}

template <uint8_t Bit>
void GetOption(CDSObject& object, bool& value) {
    value = (AsBox(object).TextFormat.OptionBits & Bit) != 0;
}

template <uint8_t Bit>
void SetOption(const CPropertyBase& property, CDSObject& object, const bool& value) {
    ChangeFormat(
        property, object, value, [](const CVXTextFormat& f) { return (f.OptionBits & Bit) != 0; },
        [](CVXTextFormat& f, bool on) {
            // The operands are promoted to int, hence the cast back. With option bits 5, switching
            // off bit 4 leaves 1 and switching it on leaves 5; the other options keep their state.
            f.SetOptionBits(static_cast<uint8_t>(on ? f.OptionBits | Bit : f.OptionBits & ~Bit));
        },
        kNoCheck);
}

template <uint8_t Bit>
bool IsOptionOff(CDSObject& object) {
    return (AsBox(object).TextFormat.OptionBits & Bit) == 0;
}

// The numbers of the text format, each with its range.
template <TextFormatValue<double> CVXTextFormat::*Member>
void GetNumber(CDSObject& object, double& value) {
    value = AsBox(object).TextFormat.*Member;
}

template <TextFormatValue<double> CVXTextFormat::*Member, void (CVXTextFormat::*Setter)(double),
          class Check>
void SetNumber(const CPropertyBase& property, CDSObject& object, const double& value,
               Check check) {
    // The member is converted to a plain double so that ChangeFormat compares and checks numbers.
    // Writing goes through the format's own setter and not to the member.
    ChangeFormat(
        property, object, value, [](const CVXTextFormat& f) { return double(f.*Member); },
        [](CVXTextFormat& f, double v) { (f.*Setter)(v); }, check);
}

// Accepts 0 and anything below 360, but not 360 itself. Like the two checks that follow, it
// negates the accepted range, because NaN fails every comparison and is refused that way.
void CheckAngle(double v) {
    if (!(v >= 0 && v < 360)) Invalid();
}

void CheckSpacing(double v) {
    if (!(v >= -100 && v <= 500)) Invalid();
}

// The same range as CopyFromEngine accepts, with 0 excluded and 10 included. The two have to
// agree, or a ratio entered here would be dropped when the box is read back from the engine.
void CheckRatio(double v) {
    if (!(v > 0 && v <= 10)) Invalid();
}

// Negative indents and spacings are allowed; infinities and NaN are refused.
void CheckFinite(double v) {
    if (!std::isfinite(v)) Invalid();
}

// SetNumber takes the check as an extra argument and so does not fit the setter signature of a
// property. The macro makes one plain function per number with its check bound in. The first name
// is the property's and may differ from the member's, as CharSpacing does from CharacterSpacing.
#define VX_FORMAT_NUMBER(name, member, setter, check)                                            \
    void Set##name(const CPropertyBase& p, CDSObject& o, const double& v) {                     \
        SetNumber<&CVXTextFormat::member, &CVXTextFormat::setter>(p, o, v, check);                \
    }
VX_FORMAT_NUMBER(TextAngle, TextAngle, SetTextAngle, CheckAngle)
VX_FORMAT_NUMBER(CharSpacing, CharacterSpacing, SetCharacterSpacing, CheckSpacing)
VX_FORMAT_NUMBER(LnSpacing, LineSpacing, SetLineSpacing, CheckSpacing)
VX_FORMAT_NUMBER(FirstCharIndent, FirstCharIndent, SetFirstCharIndent, CheckFinite)
VX_FORMAT_NUMBER(ParagraphSpacing, ParagraphSpacing, SetParagraphSpacing, CheckFinite)
VX_FORMAT_NUMBER(FontWidthRatio, FontWidthRatio, SetFontWidthRatio, CheckRatio)
#undef VX_FORMAT_NUMBER

template <TextFormatValue<double> CVXTextFormat::*Member, int Standard>
bool IsNumber(CDSObject& object) {
    return AsBox(object).TextFormat.*Member == Standard;
}

void GetTextAlign(CDSObject& object, int32_t& value) {
    value = AsBox(object).GetShownTextAlign();
}

// Not built on ChangeFormat, because it compares with the shown alignment and not the stored one.
// At an angle of 30, choosing top-left changes nothing, while choosing another alignment stores it
// and records a step although the box still shows top-left.
void SetTextAlignValue(const CPropertyBase& property, CDSObject& object, const int32_t& value) {
    CDSTextBox& box = AsBox(object);
    if (box.GetShownTextAlign() == value) return;
    CheckEnumValue(&kVXTextAlignNames, value);
    RecordPropertyStep(property, box);
    box.SetTextAlign(value);
}

void GetOrientation(CDSObject& object, int32_t& value) {
    value = AsBox(object).TextFormat.GetTextOrientation();
}

void SetOrientation(const CPropertyBase& property, CDSObject& object, const int32_t& value) {
    ChangeFormat(
        property, object, value, [](const CVXTextFormat& f) { return f.GetTextOrientation(); },
        [](CVXTextFormat& f, int32_t v) { f.SetTextOrientation(v); },
        [](int32_t v) { CheckEnumValue(&kVXTextOrientationNames, v); });
}

void GetBoxFont(CDSObject& object, marvane::CmvFontData& value) {
    // Without a font the value is left as the caller passed it in.
    if (const marvane::CmvFont* font = object.GetFont()) value = *font;
}

void SetBoxFont(const CPropertyBase&, CDSObject& object, const marvane::CmvFontData& value) {
    AsBox(object).GetReport().ApplyFontValue(object, value);
}

// No own font, or one equal to the font the control inherits from its cell.
bool IsInheritedFont(CDSObject& object) {
    auto& c = static_cast<CDSControl&>(object);
    const marvane::CmvFont* own = c.GetOwnFont();
    const marvane::CmvFont* cell = c.GetCell().GetCellFont();
    // Just the font data is compared, not the identity of the font objects. If the cell has no
    // font, an own font counts as a deviation.
    return !own || (cell && static_cast<const marvane::CmvFontData&>(*own) == *cell);
}

// The page-span option is offered when the whole selection has word wrap on; one box without it
// makes the property not applicable.
int32_t SpanState(const DSObjectList& objects) {
    return All(objects, [](CDSObject& o) { return AsBox(o).TextFormat.GetWordWrap(); })
               ? kStateEditable
               : kStateNotApplicable;
}

template <class Box>
Box& As(CDSObject& object) {
    return static_cast<Box&>(object);
}

// A text member of a box: the undo step, stored, the layout dropped.
template <class Box, std::u16string Box::*Member>
void SetBoxText(const CPropertyBase& property, CDSObject& object, const std::u16string& value) {
    ChangePropertyMember(property, object, &(As<Box>(object).*Member), value, kNoCheck,
                         Relayout);
}

template <class Box, int32_t Box::*Member, const EnumTable* Table>
void SetBoxEnum(const CPropertyBase& property, CDSObject& object, const int32_t& value) {
    ChangePropertyMember(
        property, object, &(As<Box>(object).*Member), value,
        [](int32_t v) { CheckEnumValue(Table, v); }, Relayout);
}

// Shared by RankNo and GroupIndex. Both count from 1, so 0 is refused, and so is 1000001, before
// the member changes.
template <class Box, int32_t Box::*Member>
void SetBoxIndex(const CPropertyBase& property, CDSObject& object, const int32_t& value) {
    ChangePropertyMember(
        property, object, &(As<Box>(object).*Member), value,
        [](int32_t v) {
            if (v < 1 || v > kMaxIndex) Invalid();
        },
        Relayout);
}

// ---- Static box
void GetParameterOf(CDSObject& object, std::u16string& value) {
    auto& box = As<CDSStaticBox>(object);
    value = box.GetParameterName(box.Parameter);
}

void SetParameterOf(const CPropertyBase& property, CDSObject& object, const std::u16string& value) {
    auto& box = As<CDSStaticBox>(object);
    if (value == box.GetParameterName(box.Parameter)) return;
    // An empty name passes, because it removes the binding. A missing root is treated like an
    // unknown parameter, and the refusal comes before the undo step.
    if (!value.empty() && (!box.GetRoot() || !box.GetRoot()->FindParameter(value)))
        throw marvane::CvxException(kTextNoParameter, value.c_str(), kQuotedNameLength);
    RecordPropertyStep(property, box);
    box.SetParameterName(value);
}

void FillParameters(const DSObjectList& objects, std::vector<std::u16string>& items) {
    if (!objects.empty() && objects.front()) AddParameterNames(*objects.front(), items);
}

void FillFields(const DSObjectList& objects, std::vector<std::u16string>& items) {
    if (!objects.empty() && objects.front()) AddDetailGridFieldNames(*objects.front(), items, false);
}

// ---- Field box
void GetDataField(CDSObject& object, std::u16string& value) {
    // Reads through the control's general binding, which is dereferenced without a test: the
    // property belongs on controls that have a data field.
    auto& c = static_cast<CDSControl&>(object);
    value = c.GetFieldName(*c.GetDataFieldBinding());
}

void SetDataFieldValue(const CPropertyBase& property, CDSObject& object,
                       const std::u16string& value) {
    auto& c = static_cast<CDSControl&>(object);
    if (value == c.GetFieldName(*c.GetDataFieldBinding())) return;
    CheckFieldName(c, value);
    RecordPropertyStep(property, c);
    c.SetDataField(value);
}

// Null when the box is unbound and also when its binding leads to something other than a field;
// the format functions below treat both alike.
CDSField* BoundField(CDSObject& object) {
    IBindTarget* target = As<CDSFieldBox>(object).DataField.target;
    return target ? dynamic_cast<CDSField*>(&target->GetTargetObject()) : nullptr;
}

void GetFieldFormat(CDSObject& object, std::u16string& value) {
    CDSField* field = BoundField(object);
    value = field ? field->Format : std::u16string();
}

// The format belongs to the field, not to the box. The undo record is therefore made on the field,
// and other boxes bound to the same field report the new format too. Without a field the value is
// ignored.
void SetFieldFormat(const CPropertyBase&, CDSObject& object, const std::u16string& value) {
    CDSField* field = BoundField(object);
    if (!field || field->Format == value) return;
    field->AddPropertyMemento(kRefreshRedraw, 0);
    field->Format = value;
    As<CDSFieldBox>(object).DiscardTextLayoutAndInvalidate();
}

// Editable when the whole selection is bound to fields of one and the same type between integer
// and date-time. An integer field beside a date-time field makes it not applicable, since one
// format could not serve both. An empty selection leaves type at -1 and is not applicable either.
int32_t FieldFormatState(const DSObjectList& objects) {
    int32_t type = -1;
    for (CDSObject* o : objects) {
        CDSField* field = o ? BoundField(*o) : nullptr;
        if (!field || field->Type < vxftInteger || field->Type > vxftDateTime)
            return kStateNotApplicable;
        if (type >= 0 && field->Type != type) return kStateNotApplicable;
        type = field->Type;
    }
    return type < 0 ? kStateNotApplicable : kStateEditable;
}

// The first object's field stands for the selection, which works because FieldFormatState demands
// one common field type.
DSDialogResult ShowFieldFormatDialog(const CPropertyBase& property, const DSObjectList& objects) {
    IDesignDialogs* dialogs = GetPropertyDialogs(property, objects);
    CDSField* field = dialogs ? BoundField(*objects.front()) : nullptr;
    return field ? dialogs->ShowFormatDialog(field->Type, field->Format) : DSDialogResult{};
}

// ---- Memo box
void GetFlowTo(CDSObject& object, std::u16string& value) {
    auto& memo = As<CDSMemoBox>(object);
    value = memo.GetFlowTarget() ? memo.GetFlowTarget()->GetName() : std::u16string();
}

void SetFlowTo(const CPropertyBase& property, CDSObject& object, const std::u16string& value) {
    auto& memo = As<CDSMemoBox>(object);
    std::u16string current;
    GetFlowTo(memo, current);
    if (value == current) return;
    CDSMemoBox* target = nullptr;
    if (!value.empty()) {
        CDSControl* found = memo.GetCell().FindControlByName(value);
        // Null both for an unknown name and for a control that is no memo box, so the two cases
        // share one refusal.
        target = dynamic_cast<CDSMemoBox*>(found);
        if (!target)
            throw marvane::CvxException(kTextNoMemoBox, value.c_str(), kQuotedNameLength);
        // A text that would flow into itself, at once or along other boxes, is refused.
        if (memo.WouldFlowBack(*target)) Invalid();
    }
    // A second test on the box itself: if the name leads back to the box already linked, no undo
    // step is recorded.
    if (target == memo.GetFlowTarget()) return;
    RecordPropertyStep(property, memo);
    memo.SetFlowTarget(target);
    memo.Invalidate();
}

// Offers the memo boxes of the same cell, leaving out the box itself. Boxes that would close a
// loop are listed all the same, and SetFlowTo refuses them when chosen.
void FillMemoBoxes(const DSObjectList& objects, std::vector<std::u16string>& items) {
    if (objects.empty() || !objects.front()) return;
    auto& first = As<CDSMemoBox>(*objects.front());
    CDSCellRoot& cell = first.GetCell();
    for (size_t i = 0; i < cell.GetControlCount(); ++i) {
        CDSControl& c = cell.GetControl(i);
        if (&c != &first && c.GetControlType() == vxctMemoBox) items.push_back(c.GetName());
    }
}

// ---- Summary box
void GetSummaryData(CDSObject& object, std::u16string& value) {
    value = As<CDSSummaryBox>(object).GetDataText();
}

void SetSummaryData(const CPropertyBase& property, CDSObject& object,
                    const std::u16string& value) {
    auto& box = As<CDSSummaryBox>(object);
    if (value == box.GetDataText()) return;
    RecordPropertyStep(property, box);
    // A name that finds no field stays as an expression.
    box.TrySetDataField(box.DataField, value);
    box.DiscardTextLayoutAndInvalidate();
}

void FillSummaryData(const DSObjectList& objects, std::vector<std::u16string>& items) {
    // Has to stay the first entry, because ChooseSummaryData recognises the expression item by
    // index 0 and not by its text.
    items.push_back(marvane::GetLangText(kTextExpressionItem));
    if (!objects.empty() && objects.front()) AddDetailGridFieldNames(*objects.front(), items, true);
}

// Item 0 runs the expression builder on the text; other items are taken as they are.
bool ChooseSummaryData(const DSObjectList& objects, int32_t index, const std::u16string& current,
                       std::u16string& out, bool& accepted) {
    // The return value tells whether the choice was dealt with here; false leaves the item to be
    // taken as text. The separate accepted flag tells whether out holds a new text, so a cancelled
    // builder or a host without dialogs returns true with accepted false.
    if (index != 0) return false;
    accepted = false;
    IDesignerHost* host = objects.empty() || !objects.front() ? nullptr : objects.front()->GetHost();
    IDesignDialogs* dialogs = host ? host->GetDialogs() : nullptr;
    if (!dialogs) return true;
    DSDialogResult result = dialogs->ShowExpressionBuilder(current);
    if (result.accepted) {
        out = std::move(result.text);
        accepted = true;
    }
    return true;
}

void GetDisplayField(CDSObject& object, std::u16string& value) {
    auto& box = As<CDSSummaryBox>(object);
    value = box.GetFieldName(box.DisplayField);
}

void SetDisplayField(const CPropertyBase& property, CDSObject& object,
                     const std::u16string& value) {
    auto& box = As<CDSSummaryBox>(object);
    if (value == box.GetFieldName(box.DisplayField)) return;
    RecordPropertyStep(property, box);
    box.TrySetDataField(box.DisplayField, value);
    box.DiscardTextLayoutAndInvalidate();
}

// Ties a property to a pair of functions. The pairs match BuildDesignText: minimum and maximum use
// the display field, the two N functions the rank. A selection mixing both members of a pair stays
// editable; one box with another function ends that.
template <int32_t A, int32_t B>
int32_t SummaryFunState(const DSObjectList& objects) {
    return All(objects,
               [](CDSObject& o) {
                   const int32_t f = As<CDSSummaryBox>(o).SummaryFun;
                   return f == A || f == B;
               })
               ? kStateEditable
               : kStateNotApplicable;
}

DSDialogResult ShowNumericFormatDialog(const CPropertyBase& property,
                                       const DSObjectList& objects) {
    IDesignDialogs* dialogs = GetPropertyDialogs(property, objects);
    if (!dialogs) return {};
    DSPropertyValue current;
    // Reads the current format through the property and not from a named member, so the dialog
    // does not depend on the class of the box. The numeric type is fixed, whatever the summary
    // function.
    property.ReadValue(*objects.front(), current);
    return dialogs->ShowFormatDialog(vxftFloat, current.text);
}

// ---- System variable box
DSDialogResult ShowSystemVarFormatDialog(const CPropertyBase& property,
                                         const DSObjectList& objects) {
    IDesignDialogs* dialogs = GetPropertyDialogs(property, objects);
    if (!dialogs) return {};
    auto& box = As<CDSSystemVarBox>(*objects.front());
    // Of the system variables, just the current date and time gets date formats; the others are
    // offered numeric ones.
    return dialogs->ShowFormatDialog(
        box.SystemVar == vxsvCurrentDateTime ? vxftDateTime : vxftFloat, box.Format);
}

// One box showing the bookmark text is enough to switch the format off for the selection. Null
// entries are skipped here, unlike in the states built on All.
int32_t SystemVarFormatState(const DSObjectList& objects) {
    for (CDSObject* o : objects)
        if (o && As<CDSSystemVarBox>(*o).SystemVar == vxsvBookmarkText) return kStateNotApplicable;
    return kStateEditable;
}

// The range is the one BuildDesignText uses to show the index. It includes the bookmark text,
// which thus has an editable group index but no format.
int32_t GroupIndexState(const DSObjectList& objects) {
    return All(objects,
               [](CDSObject& o) {
                   const int32_t v = As<CDSSystemVarBox>(o).SystemVar;
                   return v >= vxsvGroupNo && v <= vxsvBookmarkText;
               })
               ? kStateEditable
               : kStateNotApplicable;
}

// Hands back the added property so that callers can chain a state predicate. The builder owns it
// by then, and the local pointer has been moved from.
CCommandStringProperty& AddCommandText(DSPropertyBuilder& builder, const char16_t* name,
                                       int32_t display, int32_t description, DSClassId id,
                                       int32_t category, CTypedProperty<std::u16string>::Getter get,
                                       CTypedProperty<std::u16string>::Setter set,
                                       CCommandStringProperty::Dialog dialog) {
    auto p = builder.Make<CCommandStringProperty>(name, display, description, id, category,
                                                  kRefreshRedraw);
    p->SetAccessors(get, set);
    p->SetDialog(dialog);
    p->SetDefaultPredicate(Never);
    return builder.Add(std::move(p));
}

CListStringProperty& AddList(DSPropertyBuilder& builder, const char16_t* name, int32_t display,
                             int32_t description, DSClassId id, int32_t category,
                             CTypedProperty<std::u16string>::Getter get,
                             CTypedProperty<std::u16string>::Setter set,
                             CListStringProperty::ListFiller fill) {
    auto p = builder.Make<CListStringProperty>(name, display, description, id, category,
                                               kRefreshRedraw);
    p->SetAccessors(get, set);
    p->SetListFiller(fill, true);
    p->SetDefaultPredicate(Never);
    return builder.Add(std::move(p));
}

}  // namespace textboxes_detail

void CDSTextBox::BuildProperties(DSPropertyBuilder& builder) {
    using namespace textboxes_detail;
    const DSClassId id = dsclass::kTextBox;
    AddBooleanProperty(builder, u"CanGrow", 22062, 24042, id, kCategoryAction, kRefreshNotify,
                       GetMemberValue<&CDSTextBox::CanGrow>, SetMemberValue<&CDSTextBox::CanGrow>,
                       IsMemberValue<&CDSTextBox::CanGrow, false>);
    AddBooleanProperty(builder, u"CanShrink", 22063, 24043, id, kCategoryAction, kRefreshRedraw,
                       GetMemberValue<&CDSTextBox::CanShrink>,
                       SetMemberValue<&CDSTextBox::CanShrink>,
                       IsMemberValue<&CDSTextBox::CanShrink, false>);
    AddBooleanProperty(builder, u"ShrinkFontToFit", 22102, 24209, id, kCategoryAction,
                       kRefreshRedraw, GetMemberValue<&CDSTextBox::ShrinkFontToFit>,
                       SetMemberValue<&CDSTextBox::ShrinkFontToFit>,
                       IsMemberValue<&CDSTextBox::ShrinkFontToFit, false>);
    AddEnumProperty(builder, u"SpanpageOptimize", 22021, 24467, id, kCategoryAction,
                    kRefreshRedraw, &kVXTextSpanpageOptimizeNames,
                    GetMemberValue<&CDSTextBox::SpanpageOptimize>,
                    SetEnumMemberValue<&CDSTextBox::SpanpageOptimize,
                                       &kVXTextSpanpageOptimizeNames>,
                    IsMemberValue<&CDSTextBox::SpanpageOptimize, 1>)
        .SetStatePredicate(SpanState);

    auto font =
        builder.Make<CFontProperty>(u"Font", 22002, 24112, id, kCategoryAppearance, kRefreshRedraw);
    font->SetAccessors(GetBoxFont, SetBoxFont);
    font->SetDefaultPredicate(IsInheritedFont);
    builder.Add(std::move(font));

    // The group has to be added before its members, because they name it as their parent through
    // this reference. The members ask for no refresh of their own; their setters discard the
    // layout and repaint.
    CNormalGroupProperty& format = builder.Add(builder.Make<CNormalGroupProperty>(
        u"TextFormat", 22416, 24368, id, kCategoryAppearance, kRefreshRedraw));
    const int32_t ap = kCategoryAppearance;
    AddBooleanProperty(builder, u"EndEllipsis", 22100, 24059, id, ap, 0,
                       GetOption<CVXTextFormat::kEndEllipsis>,
                       SetOption<CVXTextFormat::kEndEllipsis>,
                       IsOptionOff<CVXTextFormat::kEndEllipsis>, &format);
    AddBooleanProperty(builder, u"WordWrap", 22101, 24060, id, ap, 0,
                       GetOption<CVXTextFormat::kWordWrap>, SetOption<CVXTextFormat::kWordWrap>,
                       IsOptionOff<CVXTextFormat::kWordWrap>, &format);
    // The default test reads the stored alignment together with the angle. A rotated box is thus
    // not at its default even if middle-left is stored, which fits the top-left it then shows.
    AddEnumProperty(builder, u"TextAlign", 22099, 24058, id, ap, 0, &kVXTextAlignNames,
                    GetTextAlign, SetTextAlignValue,
                    [](CDSObject& o) {
                        const CVXTextFormat& f = AsBox(o).TextFormat;
                        return f.TextAngle == 0 && f.GetTextAlign() == vxtaMiddleLeft;
                    },
                    &format);
    AddEnumProperty(builder, u"TextOrientation", 22105, 24186, id, ap, 0,
                    &kVXTextOrientationNames, GetOrientation, SetOrientation,
                    [](CDSObject& o) { return AsBox(o).TextFormat.GetTextOrientation() == 0; },
                    &format);
    // One row per number of the text format, so that the loop below can build them alike. The
    // ranges sit inside the setters, and the defaults in the last column: 0 for angle, spacings
    // and indent, 1 for the width ratio.
    struct Number {
        const char16_t* name;
        int32_t display, description;
        CFloatProperty::Getter get;
        CFloatProperty::Setter set;
        DSDefaultPredicate isDefault;
    };
    const Number numbers[] = {
        {u"TextAngle", 22106, 24187, GetNumber<&CVXTextFormat::TextAngle>, SetTextAngle,
         IsNumber<&CVXTextFormat::TextAngle, 0>},
        {u"CharSpacing", 22107, 24189, GetNumber<&CVXTextFormat::CharacterSpacing>,
         SetCharSpacing, IsNumber<&CVXTextFormat::CharacterSpacing, 0>},
        {u"LnSpacing", 22108, 24190, GetNumber<&CVXTextFormat::LineSpacing>, SetLnSpacing,
         IsNumber<&CVXTextFormat::LineSpacing, 0>},
        {u"FirstCharIndent", 22368, 24397, GetNumber<&CVXTextFormat::FirstCharIndent>,
         SetFirstCharIndent, IsNumber<&CVXTextFormat::FirstCharIndent, 0>},
        {u"ParagraphSpacing", 22369, 24398, GetNumber<&CVXTextFormat::ParagraphSpacing>,
         SetParagraphSpacing, IsNumber<&CVXTextFormat::ParagraphSpacing, 0>},
        {u"FontWidthRatio", 22033, 24216, GetNumber<&CVXTextFormat::FontWidthRatio>,
         SetFontWidthRatio, IsNumber<&CVXTextFormat::FontWidthRatio, 1>},
    };
    for (const Number& n : numbers) {
        auto p = builder.Make<CFloatProperty>(n.name, n.display, n.description, id, ap, 0);
        p->SetAccessors(n.get, n.set);
        p->SetDefaultPredicate(n.isDefault);
        builder.Add(std::move(p), &format);
    }
    AddBooleanProperty(builder, u"HtmlTags", 22248, 24276, id, ap, 0,
                       GetOption<CVXTextFormat::kHtmlTags>, SetOption<CVXTextFormat::kHtmlTags>,
                       IsOptionOff<CVXTextFormat::kHtmlTags>, &format);

    AddScriptProperty(builder, u"GetDisplayTextScript", 22081, 24203, id,
                      GetMemberValue<&CDSTextBox::GetDisplayTextScript>,
                      SetMemberValue<&CDSTextBox::GetDisplayTextScript>)
        .SetDefaultPredicate(Never);
}

void CDSStaticBox::BuildProperties(DSPropertyBuilder& builder) {
    using namespace textboxes_detail;
    const DSClassId id = dsclass::kStaticBox;
    // Text has no state predicate and can be edited while a parameter is bound; the change is
    // stored but stays hidden behind the parameter marker.
    AddCommandText(builder, u"Text", 22084, 24048, id, kCategoryData,
                   GetMemberValue<&CDSStaticBox::Text>,
                   SetBoxText<CDSStaticBox, &CDSStaticBox::Text>, ShowTextLoadDialog);
    AddList(builder, u"Parameter", 22236, 24113, id, kCategoryData, GetParameterOf, SetParameterOf,
            FillParameters);
}

void CDSFieldBox::BuildProperties(DSPropertyBuilder& builder) {
    using namespace textboxes_detail;
    const DSClassId id = dsclass::kFieldBox;
    AddList(builder, u"DataField", 22096, 24070, id, kCategoryData, GetDataField,
            SetDataFieldValue, FillFields);
    AddCommandText(builder, u"Format", 22009, 24046, id, kCategoryData, GetFieldFormat,
                   SetFieldFormat, ShowFieldFormatDialog)
        .SetStatePredicate(FieldFormatState);
}

void CDSMemoBox::BuildProperties(DSPropertyBuilder& builder) {
    using namespace textboxes_detail;
    const DSClassId id = dsclass::kMemoBox;
    AddCommandText(builder, u"Text", 22084, 24048, id, kCategoryData,
                   GetMemberValue<&CDSMemoBox::Text>, SetBoxText<CDSMemoBox, &CDSMemoBox::Text>,
                   ShowMemoTextDialog);
    // Limited to a single object, since the list is filled from the first object's cell and leaves
    // out that one box.
    AddList(builder, u"FlowTo", 22109, 24225, id, kCategoryAppearance, GetFlowTo, SetFlowTo,
            FillMemoBoxes)
        .AddOptions(kOptionSingleObject);
}

void CDSSummaryBox::BuildProperties(DSPropertyBuilder& builder) {
    using namespace textboxes_detail;
    const DSClassId id = dsclass::kSummaryBox;
    // Built by hand and not with AddList, because the expression entry needs a hook that runs when
    // an item is chosen.
    auto data = builder.Make<CListStringExProperty>(u"DataField", 22096, 24070, id, kCategoryData,
                                                    kRefreshRedraw);
    data->SetAccessors(GetSummaryData, SetSummaryData);
    data->SetListFiller(FillSummaryData, false);
    data->SetItemChoice(ChooseSummaryData);
    data->SetDefaultPredicate(Never);
    builder.Add(std::move(data));
    AddList(builder, u"DisplayField", 22376, 24405, id, kCategoryData, GetDisplayField,
            SetDisplayField, FillFields)
        .SetStatePredicate(SummaryFunState<vxsfMin, vxsfMax>);
    // The states of DisplayField above and RankNo below depend on this value, so changing the
    // function can make either of them editable or not.
    AddEnumProperty(builder, u"SummaryFun", 22166, 24069, id, kCategoryData, kRefreshNotify,
                    &kVXSummaryFunNames, GetMemberValue<&CDSSummaryBox::SummaryFun>,
                    SetBoxEnum<CDSSummaryBox, &CDSSummaryBox::SummaryFun, &kVXSummaryFunNames>,
                    IsMemberValue<&CDSSummaryBox::SummaryFun, 1>);
    auto rank = builder.Make<CIntegerProperty>(u"RankNo", 22167, 24258, id, kCategoryData,
                                               kRefreshRedraw);
    rank->SetAccessors(GetMemberValue<&CDSSummaryBox::RankNo>,
                       SetBoxIndex<CDSSummaryBox, &CDSSummaryBox::RankNo>);
    rank->SetDefaultPredicate(IsMemberValue<&CDSSummaryBox::RankNo, 1>);
    rank->SetStatePredicate(SummaryFunState<vxsfMinN, vxsfMaxN>);
    builder.Add(std::move(rank));
    AddCommandText(builder, u"Format", 22009, 24046, id, kCategoryData,
                   GetMemberValue<&CDSSummaryBox::Format>,
                   SetBoxText<CDSSummaryBox, &CDSSummaryBox::Format>, ShowNumericFormatDialog);
}

void CDSSystemVarBox::BuildProperties(DSPropertyBuilder& builder) {
    using namespace textboxes_detail;
    const DSClassId id = dsclass::kSystemVarBox;
    AddCommandText(builder, u"Format", 22009, 24046, id, kCategoryData,
                   GetMemberValue<&CDSSystemVarBox::Format>,
                   SetBoxText<CDSSystemVarBox, &CDSSystemVarBox::Format>,
                   ShowSystemVarFormatDialog)
        .SetStatePredicate(SystemVarFormatState);
    // Decides the states of Format and GroupIndex: the bookmark text switches the format off, and
    // a variable outside the group range switches the index off.
    AddEnumProperty(builder, u"SystemVar", 22168, 24072, id, kCategoryData, kRefreshNotify,
                    &kVXSystemVarTypeNames, GetMemberValue<&CDSSystemVarBox::SystemVar>,
                    SetBoxEnum<CDSSystemVarBox, &CDSSystemVarBox::SystemVar,
                               &kVXSystemVarTypeNames>,
                    IsMemberValue<&CDSSystemVarBox::SystemVar, 3>);
    // The stored index is kept when the variable does not use it, and counts again once a group
    // variable is chosen.
    auto group = builder.Make<CIntegerProperty>(u"GroupIndex", 22409, 24438, id, kCategoryData,
                                                kRefreshRedraw);
    group->SetAccessors(GetMemberValue<&CDSSystemVarBox::GroupIndex>,
                        SetBoxIndex<CDSSystemVarBox, &CDSSystemVarBox::GroupIndex>);
    group->SetDefaultPredicate(IsMemberValue<&CDSSystemVarBox::GroupIndex, 1>);
    group->SetStatePredicate(GroupIndexState);
    builder.Add(std::move(group));
}

}  // namespace vexil
