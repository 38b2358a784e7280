// The base of the page-object tree: CpgObject (every page object: its parent, template and
// engine), CpgCellRoot (a rectangle of controls, here its split decision) and CpgSection (a band
// of the report with the layout protocol every section follows: section format, new page
// before and after, keep together with 64 units of tolerance, splitting a section taller than
// the room over several pages, and the per-record height cache that makes the output pass break
// where the measuring pass did).
//
// Record keys are 64-bit, so keys built from record numbers and page-derived values never
// collide. Failure rules: exceptions of events and measuring end the run (the engine reports
// them); nothing here is shared between runs or threads.
#pragma once

#include <cstdint>
#include <unordered_map>

#include "core/memory.h"
#include "render/graphics/geometry.h"

namespace vexil {

class CVXObject;
class CVXSection;
class CpgReport;
class CvxMetaCanvasGraphics;
class CvxPageEngineImpl;

class CpgObject : public marvane::CmvNonCopyable {
public:
    CpgObject(CpgObject* parent, CVXObject* templ, CvxPageEngineImpl& engine)
        : parent_(parent), template_(templ), engine_(engine) {}
    virtual ~CpgObject();

    CpgObject* parent() const { return parent_; }
    CVXObject* templateObject() const { return template_; }
    CvxPageEngineImpl& engine() const { return engine_; }
    // The recorder of the output pass (null while measuring), the run's generator, and the band
    // clip test of the engine.
    CvxMetaCanvasGraphics* GetRecorder() const;
    CpgReport* GetGenerator() const;
    bool IntersectsBandClip(const RECT& r) const;

private:
    CpgObject* parent_;
    CVXObject* template_;
    CvxPageEngineImpl& engine_;
};

class CpgCellRoot : public CpgObject {
public:
    using CpgObject::CpgObject;
    // The cell rectangle, in band coordinates of the section being placed.
    RECT rect;
    // Whether the rectangle {top t, bottom b} of a control in this cell is drawn where it is
    // (0), skipped on this page (1) or drawn moved by `shift` (2), while the cell's section is
    // split across pages.
    int32_t CheckSplitAtBand(int32_t t, int32_t b, int32_t& shift) const;
};

class CpgSection : public CpgObject {
public:
    enum NewPageStyle : int32_t { kNewPageNone = 1, kNewPageBefore = 2, kNewPageAfter = 3,
                                  kNewPageBeforeAfter = 4 };

    CpgSection(CpgObject* parent, CVXSection* templ, CvxPageEngineImpl& engine);
    ~CpgSection() override;

    // ---- What a section is (the template's values unless a subclass says otherwise)
    bool visible = true;
    bool keepTogether = true;
    int32_t newPageStyle = kNewPageNone;
    // The height depends on the content and is measured per record; valid only at the position
    // it was measured at.
    bool measuredHeight = false;
    bool positionDependentHeight = false;
    // Report headers and footers: placed on every page, and (footers) pushed to the page bottom.
    bool repeatOnPage = false;
    bool printAtBottom = false;

    // ---- Layout protocol
    virtual int32_t GetExtraBottomReserve() { return 0; }
    virtual void FinishPage();
    virtual void BreakBefore();
    virtual int32_t GetRoom();
    // A nonzero key of the record the section is placed for; 0 when none.
    virtual int64_t GetRecordKey() { return 0; }
    virtual int32_t GetHeight() { return height_; }
    virtual int32_t GetPlacedHeight() { return GetHeight(); }
    virtual void Generate();
    virtual bool BreaksAfter() { return false; }
    virtual bool ShouldGenerate() { return true; }
    virtual bool IsRepeatedPart() { return false; }
    virtual bool NeedsClip() { return false; }
    virtual void Prepare() {}
    virtual void AfterPlace();
    virtual void BeforePlace();
    virtual void NewPage();
    virtual void BeforeBand() {}
    virtual void BeforeMeasure() {}
    virtual void DrawContent() {}
    virtual void Measure() {}

    // ---- Operations of the subclasses
    void PlaceSplit();
    void PlaceWhole();
    // Whether the section of height h must start on a new page.
    bool CheckRoom(int32_t h, int32_t& room);
    void UpdateHeight();
    void DropCachedHeight();
    void Draw() { DrawContent(); }
    int32_t GetVisibleHeight() { return visible ? GetHeight() : 0; }
    int32_t LookupHeight(bool& fromCache);

    int32_t splitIndex() const { return splitIndex_; }
    int32_t phase() const { return phase_; }
    void SetHeight(int32_t h) { height_ = h; }
    void SetDesignHeight(int32_t h) {
        designHeight_ = h;
        height_ = h;
    }
    int32_t designHeight() const { return designHeight_; }
    CVXSection* sectionTemplate() const { return section_; }

protected:
    struct CachedHeight {
        int32_t position = 0;
        int32_t height = 0;
    };

    CVXSection* section_;
    int32_t splitIndex_ = -1;
    int32_t height_ = 0;
    int32_t designHeight_ = 0;
    int32_t phase_ = 0;
    bool remeasureInOutput_ = false;
    std::unordered_map<int64_t, CachedHeight> heightCache_;
};

}  // namespace vexil
