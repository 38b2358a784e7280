// Display controls: the display form of one template control inside a display container. A
// display control knows where the control lies for the container's rectangle, how large its
// content wants to be, how to draw it, whether a point hits it, its cursor, whether its text
// matches a search and whether its text needs a tooltip. The drawing itself is the engine
// control's (its content drawing, or its custom drawing); the display classes decide the
// rectangle, the colours and the caching of laid-out texts.
#pragma once

#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "viewer/display/dispobject.h"

namespace vexil {

class CDispColumn;
class CvxTextDrawAtomBase;
class CvxTextLayoutBase;
class CVXChart;
class CVXTextBox;

// The text of the matcher: `text` (folded unless matchCase) found in `haystack` (folded here
// unless matchCase); with wholeWord an occurrence neither preceded nor followed by a word
// character (ASCII letter, digit, "_"), each occurrence tried in turn.
bool DispTextMatches(const std::u16string& haystack, const std::u16string& text, bool matchCase,
                     bool wholeWord);
// Full case folding (the search folds both texts alike).
std::u16string DispFoldCase(const std::u16string& text);

// Draws a template control in a rectangle: its font selected, its custom drawing when it has
// one, else its content drawing (a text box with the prepared layout when given).
void DrawEngineControl(CVXControl& control, CvxGraphicsBase& graphics, IvxGraphics& model,
                       const RECT& rect, CvxTextLayoutBase* layout);

class CDispControl : public CDispObject {
public:
    CDispControl(CDispCellRoot* container, CVXControl* control);
    ~CDispControl() override;

    virtual bool SetCursor(int32_t x, int32_t y, int32_t row);
    // A point in display units; right and bottom edges excluded.
    virtual bool HitTest(int32_t x, int32_t y);
    virtual bool IsTextBox() const { return false; }
    virtual bool FindText(const std::u16string& text, bool matchCase, bool wholeWord);
    virtual void Offset(int32_t dx, int32_t dy);
    virtual bool NeedsTooltip(int32_t row);
    virtual std::u16string GetTooltipText(int32_t row);
    virtual void ForgetRowText() {}
    virtual void ClearTextCache() {}
    virtual void CalcContentSize(int32_t& width, int32_t& height);
    virtual void Draw();

    // Places the control in its container's rectangle; docked controls take their place from the
    // remaining area.
    void Layout(RECT& remaining, int32_t dx, int32_t dy);
    // Applies CanGrow and CanShrink.
    void CalcAutoSize();
    void ApplyShift(int32_t shift);
    // Background, content and border inside the container.
    void Paint();

    CVXControl& GetControl() const;
    CDispCellRoot& GetContainer() const { return *static_cast<CDispCellRoot*>(parent_); }

    int32_t left = 0;
    int32_t top = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t laidOutHeight = INT_MAX;
    int32_t laidOutWidth = INT_MAX;
    int32_t shift = 0;
    RECT rect;
    bool canGrow = false;
    bool canShrink = false;
    CDispColumn* alignColumn = nullptr;
    CDispColumn* alignColumnEx = nullptr;

protected:
    // Whether the align columns leave the control in view.
    bool AlignColumnsInView() const;
};

class CDispTextBox : public CDispControl {
public:
    CDispTextBox(CDispCellRoot* container, CVXControl* control);
    ~CDispTextBox() override;

    bool IsTextBox() const override { return true; }
    bool FindText(const std::u16string& text, bool matchCase, bool wholeWord) override;
    bool NeedsTooltip(int32_t row) override;
    std::u16string GetTooltipText(int32_t row) override;
    void ForgetRowText() override;
    void ClearTextCache() override;
    void CalcContentSize(int32_t& width, int32_t& height) override;
    void Draw() override;

    // The cached layout for the container's current row (laid out on first request).
    CvxTextLayoutBase* GetTextLayout();
    std::u16string GetDisplayText();
    // The widest text over every record of the display grid's recordset, plus the frame.
    int32_t CalcNaturalWidth();
    CVXTextBox& GetTextBox() const;
    // How many rows hold a cached layout.
    size_t GetCachedRowCount() const { return keys_.size(); }

    // Rows kept around the row drawn last: a row further away than this loses its layout when
    // the cache holds more than twice as many.
    static constexpr int32_t kKeptRowDistance = 160;

    int32_t designWidth;

private:
    void DrawTitleWithSortMark();
    void TrimAround(int32_t key);

    std::unique_ptr<CvxTextDrawAtomBase> atom_;
    bool multi_ = false;
    // The row keys the multi-row atom holds, in increasing order.
    std::vector<int32_t> keys_;
};

class CDispChart : public CDispControl {
public:
    CDispChart(CDispCellRoot* container, CVXControl* control);
    ~CDispChart() override;
    bool SetCursor(int32_t x, int32_t y, int32_t row) override;
    void Draw() override;
    // Around a click: the record whose drawn areas the chart's hit test uses.
    void BeginRowHitTest();
    void EndRowHitTest() { hitRecord_ = 0; }
    CVXChart& GetChart() const;

    bool tooltips = false;

private:
    int32_t hitRecord_ = 0;
};

class CDispLine : public CDispControl {
public:
    using CDispControl::CDispControl;
    bool HitTest(int32_t x, int32_t y) override;
};

class CDispPictureBox : public CDispControl {
public:
    using CDispControl::CDispControl;
    void CalcContentSize(int32_t& width, int32_t& height) override;
};

class CDispShapeBox : public CDispControl {
public:
    using CDispControl::CDispControl;
};

class CDispBarcode : public CDispControl {
public:
    using CDispControl::CDispControl;
};

class CDispCharGridBox : public CDispControl {
public:
    using CDispControl::CDispControl;
};

// A sub-report shown in a report section, title cell or free-grid cell: a report box of its own
// nested in the same window.
class CDispSubReport : public CDispControl {
public:
    CDispSubReport(CDispCellRoot* container, CVXControl* control);
    ~CDispSubReport() override;
    void Draw() override;
    // The nested box takes the control's rectangle less its border and lays out again.
    void LayoutNested();
    // Builds the nested display root (with the sub-report's data) / releases it and its data.
    void Build();
    void Release();
    CGDReportBox* GetNestedBox() const { return box_.get(); }

private:
    std::unique_ptr<CGDReportBox> box_;
};

// A sub-report in a group section or content cell: a placeholder text.
class CDispDisabledSubReport : public CDispControl {
public:
    using CDispControl::CDispControl;
    void Draw() override;
};

}  // namespace vexil
