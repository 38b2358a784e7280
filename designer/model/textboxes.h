// Text box controls: the boxes that show a text. CDSTextBox holds what every text box has (the
// growth flags, the display-text script and the text format) with a text layout for the design
// surface, built the way the engine's box lays its text out and kept until the text, the font or
// the format changes. Its five classes: CDSStaticBox (a text, or a parameter's value),
// CDSFieldBox (a recordset field), CDSMemoBox (a text with embedded expressions that may flow
// on into another memo box of its cell), CDSSummaryBox (a summary over a field or an
// expression) and CDSSystemVarBox (a system variable such as the page number).
//
// On the design surface a box shows its design text (BuildDesignText), not a value: "#" + field
// name + "#", "#" + parameter name + "#", a summary function with its arguments, "#%s#" or
// "#%s(%d)#" for a system variable.
//
// Failures: the setters refuse with CvxException before anything changes: 24214 for a value out
// of range and for a FlowTo that would flow into itself, 24227 for a FlowTo naming no memo box
// of the cell, 26562 and 26563 for a parameter or field name that names nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "designer/model/controls.h"
#include "engine/model/values/values.h"

namespace vexil {

class CvxTextLayoutBase;

class CDSTextBox : public CDSControl {
public:
    CDSTextBox(CDSCellRoot& cell, int32_t controlType, int32_t imageIndex);
    ~CDSTextBox() override;

    DSClassId GetClassId() const override { return dsclass::kTextBox; }
    // The own font replaced; the layout is dropped and the box repainted.
    void SetFont(std::unique_ptr<marvane::CmvFont> font) override;
    std::unique_ptr<marvane::CmvFont> DetachFont() override;
    // The control part, the font, the growth flags, the text format and the script.
    void CopyFromEngine(CVXObject& engine, int32_t copyScope) override;
    void CopyToEngine(CVXObject& engine, int32_t copyScope) override;
    // Re-attaches, drops the layout and repaints.
    void AfterLoad() override;
    void DiscardTextLayoutAndInvalidate() override;
    bool IsTextBox() const override { return true; }
    // Not above 200 pixels high, and narrower or lower than its text needs.
    bool IsTextOverflowing() override;
    std::u16string GetDesignText() override { return BuildDesignText(); }
    // The layout drawn into the padded rectangle, with the own font made current.
    void DrawContent(const VXRect& padded) override;

    // The text the box shows on the design surface.
    virtual std::u16string BuildDesignText() = 0;

    // ---- Values ----
    bool CanGrow = false;
    bool CanShrink = false;
    bool ShrinkFontToFit = false;
    int32_t SpanpageOptimize = 1;
    std::u16string GetDisplayTextScript;
    CVXTextFormat TextFormat;

    // TextAlign as the box shows it: 17 (top left) while the text is angled.
    int32_t GetShownTextAlign() const;
    // The low 12 bits of the alignment word (no undo step); the layout is dropped.
    void SetTextAlign(int32_t align);
    // Every text value at its default (no parameter bound, format, paddings, flags, ForeColor,
    // Cursor, PrintType, no script).
    bool IsDefaultFormat() const;

    // ---- The text layout ----
    // The cached layout, built first when there is none, when its section asks for fresh
    // layouts (its fonts changed), or when the design text or the font changed; null without a
    // font to lay the text out in.
    CvxTextLayoutBase* BuildTextLayout();
    // Drops the layout (the next paint builds it again).
    void DiscardTextLayout();
    // The size the text needs at the box's width (or height, for vertical text), borders and
    // paddings included; design units.
    VXSize MeasureContent();
    // Unless the box is layout-locked: the width, then the height its text needs, each with the
    // position handler after it.
    void AutoSize();

    // The text-box property list.
    static void BuildProperties(DSPropertyBuilder& builder);

private:
    std::unique_ptr<CvxTextLayoutBase> layout_;
    std::u16string layoutText_;
    const marvane::CmvFont* layoutFont_ = nullptr;
};

class CDSStaticBox : public CDSTextBox {
public:
    enum : int32_t { kKeyParameter = 3 };
    explicit CDSStaticBox(CDSCellRoot& cell);
    ~CDSStaticBox() override;

    DSClassId GetClassId() const override { return dsclass::kStaticBox; }
    void CopyFromEngine(CVXObject& engine, int32_t copyScope) override;
    void CopyToEngine(CVXObject& engine, int32_t copyScope) override;
    // A box without a text takes its new name as its text.
    void OnRenamed() override;
    DSOwnBindings GetOwnBindings() override { return {{nullptr, nullptr}, &Parameter}; }
    // "#" + the parameter's name + "#" while bound to one, else the text.
    std::u16string BuildDesignText() override;

    std::u16string Text;
    DSTargetBinding Parameter{kKeyParameter, nullptr, {}};

    // The text (no undo step); the layout is dropped.
    void SetText(const std::u16string& text);
    // Binds the parameter by name (26562 for a name not found; empty unbinds).
    void SetParameterName(const std::u16string& name);

    static void BuildProperties(DSPropertyBuilder& builder);
};

class CDSFieldBox : public CDSTextBox {
public:
    enum : int32_t { kKeyDataField = 3 };
    explicit CDSFieldBox(CDSCellRoot& cell);
    ~CDSFieldBox() override;

    DSClassId GetClassId() const override { return dsclass::kFieldBox; }
    void CopyFromEngine(CVXObject& engine, int32_t copyScope) override;
    void CopyToEngine(CVXObject& engine, int32_t copyScope) override;
    DSOwnBindings GetOwnBindings() override { return {{&DataField, nullptr}, nullptr}; }
    DSTargetBinding* GetDataFieldBinding() override { return &DataField; }
    // "#" + the field's name + "#" while bound; empty otherwise.
    std::u16string BuildDesignText() override;

    DSTargetBinding DataField{kKeyDataField, nullptr, {}};

    static void BuildProperties(DSPropertyBuilder& builder);
};

class CDSMemoBox : public CDSTextBox {
public:
    enum : int32_t { kKeyFlowTo = 5 };
    explicit CDSMemoBox(CDSCellRoot& cell);
    // Leaves its target's list and tells the boxes that flow into it that it goes.
    ~CDSMemoBox() override;

    DSClassId GetClassId() const override { return dsclass::kMemoBox; }
    void CopyFromEngine(CVXObject& engine, int32_t copyScope) override;
    void CopyToEngine(CVXObject& engine, int32_t copyScope) override;
    // Resolves the FlowTo name among the cell's controls, re-attaches, drops the layout.
    void AfterLoad() override;
    void OnRenamed() override;
    // Its path with the paths of the boxes that flow into it.
    void CollectBindingRecords(std::vector<BindingRecord>& records) override;
    void ReleaseIfAttachedTo(CObjectAttacher& dying) override;
    void OnObjectAdded(CDSObject& object, int32_t kind, int32_t key) override;
    void Reattach() override;
    void Detach() override;
    // The text, expressions included.
    std::u16string BuildDesignText() override { return Text; }

    std::u16string Text;
    // The name of the memo box the text flows on into; resolved into GetFlowTarget.
    std::u16string FlowTo;

    CDSMemoBox* GetFlowTarget() const { return flowTarget_; }
    // The boxes that flow into this one.
    CObjectAttacher& GetFlowSources() { return flowSources_; }
    // Links the target (none: no target), FlowTo following its name (no undo step).
    void SetFlowTarget(CDSMemoBox* target);
    // The text (no undo step); the layout is dropped.
    void SetText(const std::u16string& text);
    // With a FlowTo name and no target: the control of that name in the cell; a memo box
    // becomes the target (and this box joins its list) unless the text would then flow back
    // into this box. The control found, or null.
    CDSControl* ResolveFlowTo();
    // Leaves the target's list and forgets the target; the FlowTo name stays (no undo step).
    void UnlinkFlowTarget() { LinkFlowTarget(nullptr); }
    // Whether the text flowing on from `target` would come back to this box.
    bool WouldFlowBack(const CDSMemoBox& target) const;

    static void BuildProperties(DSPropertyBuilder& builder);

private:
    void LinkFlowTarget(CDSMemoBox* target);

    CDSMemoBox* flowTarget_ = nullptr;
    CObjectAttacher flowSources_;
};

class CDSSummaryBox : public CDSTextBox {
public:
    enum : int32_t { kKeyDataField = 3, kKeyDisplayField = 4 };
    explicit CDSSummaryBox(CDSCellRoot& cell);
    // Tells the objects attached to it that it goes.
    ~CDSSummaryBox() override;

    DSClassId GetClassId() const override { return dsclass::kSummaryBox; }
    void CopyFromEngine(CVXObject& engine, int32_t copyScope) override;
    void CopyToEngine(CVXObject& engine, int32_t copyScope) override;
    void CollectBindingRecords(std::vector<BindingRecord>& records) override;
    DSOwnBindings GetOwnBindings() override { return {{&DataField, &DisplayField}, nullptr}; }
    // The function's display text, then "(", the field or expression, the extras and ")".
    std::u16string BuildDesignText() override;

    std::u16string Format;
    int32_t SummaryFun = 1;  // sum
    int32_t RankNo = 1;
    // Copied to and from the engine box unchanged; no property.
    std::u16string ConditionScript;
    // The field summed; while it names no field its unresolved name is the expression summed.
    DSTargetBinding DataField{kKeyDataField, nullptr, {}};
    DSTargetBinding DisplayField{kKeyDisplayField, nullptr, {}};

    // The bound field's name, else the expression.
    std::u16string GetDataText() const;
    CObjectAttacher& GetAttached() { return attached_; }

    static void BuildProperties(DSPropertyBuilder& builder);

private:
    CObjectAttacher attached_;
};

class CDSSystemVarBox : public CDSTextBox {
public:
    explicit CDSSystemVarBox(CDSCellRoot& cell);
    DSClassId GetClassId() const override { return dsclass::kSystemVarBox; }
    void CopyFromEngine(CVXObject& engine, int32_t copyScope) override;
    void CopyToEngine(CVXObject& engine, int32_t copyScope) override;
    // "#%s(%d)#" with GroupIndex for the group and bookmark variables (20 to 28), else "#%s#".
    std::u16string BuildDesignText() override;

    std::u16string Format;
    int32_t SystemVar = 3;  // page number
    int32_t GroupIndex = 1;

    static void BuildProperties(DSPropertyBuilder& builder);
};

}  // namespace vexil
