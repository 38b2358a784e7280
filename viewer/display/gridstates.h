// The mouse states of a display grid's column titles: a click on a title sorts by its column,
// dragging a title moves the column (or a group of columns) among its siblings, dragging a
// title's right edge sizes the column and a double click on that edge fits the width to the
// content. One normal state and two capture states; the grid forwards every mouse call to its
// current state. The drag marker and the resize line are drawn onto the window by the host
// with an inverting pen (VXFeedbackLine), so drawing one twice erases it.
//
// Every call takes the flags (4 Ctrl, else 1 Shift, else 0; 64 added for a double click) and
// the pointer in window pixels.
#pragma once

#include <cstdint>
#include <vector>

#include "viewer/display/displayhost.h"

namespace vexil {

class CDispColumn;
class CDispColumnTitleCell;
class CDispDetailGrid;

class CDispDetailGridStateBase {
public:
    explicit CDispDetailGridStateBase(CDispDetailGrid* grid) : grid_(grid) {}
    virtual ~CDispDetailGridStateBase();
    CDispDetailGridStateBase(const CDispDetailGridStateBase&) = delete;
    CDispDetailGridStateBase& operator=(const CDispDetailGridStateBase&) = delete;

    virtual void OnMouseDown(int32_t flags, int32_t x, int32_t y) = 0;
    virtual void OnMouseUp(int32_t flags, int32_t x, int32_t y) = 0;
    virtual void OnDoubleClick(int32_t flags, int32_t x, int32_t y) = 0;
    virtual void OnMouseMove(int32_t flags, int32_t x, int32_t y) = 0;
    // Leaves the state (its feedback on the window erased).
    virtual void Leave() {}

protected:
    CDispDetailGrid* grid_;
};

class CDispDetailGridNormalState : public CDispDetailGridStateBase {
public:
    using CDispDetailGridStateBase::CDispDetailGridStateBase;
    void OnMouseDown(int32_t flags, int32_t x, int32_t y) override;
    void OnMouseUp(int32_t flags, int32_t x, int32_t y) override;
    void OnDoubleClick(int32_t flags, int32_t x, int32_t y) override;
    void OnMouseMove(int32_t flags, int32_t x, int32_t y) override;
    void Leave() override;

    int32_t hitCode = 9;
    CDispColumnTitleCell* titleCell = nullptr;
    bool pressed = false;
    int32_t pressX = 0;
    int32_t pressY = 0;
};

class CDispDetailGridDragingColumnState : public CDispDetailGridStateBase {
public:
    using CDispDetailGridStateBase::CDispDetailGridStateBase;
    void OnMouseDown(int32_t flags, int32_t x, int32_t y) override;
    void OnMouseUp(int32_t flags, int32_t x, int32_t y) override;
    void OnDoubleClick(int32_t, int32_t, int32_t) override {}
    void OnMouseMove(int32_t flags, int32_t x, int32_t y) override;
    void Leave() override;

    // The marker's line (window pixels): at the target's left or right edge.
    VXFeedbackLine MarkerLine() const;

    CDispColumnTitleCell* dragged = nullptr;
    CDispColumnTitleCell* target = nullptr;
    bool insertBefore = true;
    bool fixedSide = false;
    bool markerShown = false;

private:
    void DrawMarker();
    void EraseMarker();
    // The siblings of the dragged cell (its parent's sub-titles or the top level).
    std::vector<CDispColumnTitleCell*> Siblings() const;
    bool IsFixedSide(CDispColumnTitleCell* cell, bool& straddles) const;
};

class CDispDetailGridResizingColumnState : public CDispDetailGridStateBase {
public:
    using CDispDetailGridStateBase::CDispDetailGridStateBase;
    void OnMouseDown(int32_t flags, int32_t x, int32_t y) override;
    void OnMouseUp(int32_t flags, int32_t x, int32_t y) override;
    void OnDoubleClick(int32_t, int32_t, int32_t) override {}
    void OnMouseMove(int32_t flags, int32_t x, int32_t y) override;
    void Leave() override;

    // -1 when no line is shown.
    int32_t lineX = -1;
    CDispColumn* column = nullptr;

private:
    void MoveLine(int32_t x);
    void DrawLine(int32_t x);
};

}  // namespace vexil
