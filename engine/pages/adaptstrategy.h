// The page adapt strategies: what a detail grid wider than the page does. One strategy object per
// run, made from the grid's effective print adapt method: cut the columns off (Discard), wrap
// them into several bands (Wrap), scale them to the printable width (ResizeToFit), or print them
// on further pages one horizontal part at a time, with or without repeating the fixed columns
// (ToNewPage, ToNewPageRFC). The strategies work on a small view of the grid's columns and
// segments (AdaptGridView), which the detail grid generator fills.
//
// Failure rules: fixed columns as wide as the printable width or wider stop a repeat-fixed-
// columns run with a CvxException of language text 26534. Every column index a strategy writes
// lies inside the view's columns; a view without columns gets no segment and no part.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/pages/metafile.h"

namespace vexil {

class CvxPageEngineImpl;

// One band of columns: its width and first and last column index.
struct AdaptSegment {
    int32_t width = 0;
    int32_t first = 0;
    int32_t last = 0;
    bool operator==(const AdaptSegment&) const = default;
};

struct AdaptColumn {
    int32_t width = 0;
    int32_t x = 0;
    bool fixedWidth = false;  // kept by ResizeToFit
};

// What the strategies read and write of the detail grid generator.
struct AdaptGridView {
    std::vector<AdaptColumn> columns;  // in show order
    int32_t fixCols = 0;
    std::vector<AdaptSegment> segments;
    int32_t leftOffset = 0;
    int32_t printableWidth = 0;  // W
    int32_t fixedColumnsWidth = 0;
    int32_t leftBorderWidth = 0;
    bool centerView = false;
    bool groupPageColumns = false;
    bool pageRecorder = true;
    bool adaptRepeat = true;      // PrintAdaptRepeat
    int32_t rfcStep = 1;          // PrintAdaptRFCStep
    int32_t borderPrintType = 3;  // BorderPrintType
    int32_t templateMethod = 0;   // PrintAdaptMethod as set in the template
};

class CvxPageAdaptStrategy {
public:
    explicit CvxPageAdaptStrategy(CvxPageEngineImpl& engine) : engine_(engine) {}
    virtual ~CvxPageAdaptStrategy();
    CvxPageAdaptStrategy(const CvxPageAdaptStrategy&) = delete;
    CvxPageAdaptStrategy& operator=(const CvxPageAdaptStrategy&) = delete;

    virtual void Adapt(AdaptGridView& grid) = 0;
    virtual int32_t GetLastPartWidth(const AdaptGridView& grid) const;
    virtual void BeginPart(AdaptGridView&) {}
    virtual void ApplyPartOffset(const AdaptGridView&) {}
    virtual int32_t GetPartOffset(const AdaptGridView&) const { return 0; }
    virtual bool PrintsLeadingParts(const AdaptGridView&) const { return true; }
    virtual bool PrintsTrailingParts(const AdaptGridView&) const { return true; }
    virtual bool DrawsGridBorder(const AdaptGridView& grid) const;

    // x of each column from the left border width on.
    static void PlaceColumns(AdaptGridView& grid);
    // One segment over all columns.
    static void SetSingleSegment(AdaptGridView& grid);

protected:
    CvxPageEngineImpl& engine_;
};

class CvxPageNormalStrategy : public CvxPageAdaptStrategy {
public:
    using CvxPageAdaptStrategy::CvxPageAdaptStrategy;
    void Adapt(AdaptGridView& grid) override;
};

class CvxPageDiscardStrategy : public CvxPageAdaptStrategy {
public:
    using CvxPageAdaptStrategy::CvxPageAdaptStrategy;
    void Adapt(AdaptGridView& grid) override;
};

class CvxPageWrapStrategy : public CvxPageAdaptStrategy {
public:
    using CvxPageAdaptStrategy::CvxPageAdaptStrategy;
    void Adapt(AdaptGridView& grid) override;
};

class CvxPageResizeToFitStrategy : public CvxPageAdaptStrategy {
public:
    using CvxPageAdaptStrategy::CvxPageAdaptStrategy;
    void Adapt(AdaptGridView& grid) override;
};

class CvxPageToNewPageStrategy : public CvxPageAdaptStrategy {
public:
    using CvxPageAdaptStrategy::CvxPageAdaptStrategy;
    void Adapt(AdaptGridView& grid) override;
    int32_t GetLastPartWidth(const AdaptGridView& grid) const override;
    void BeginPart(AdaptGridView& grid) override;
    void ApplyPartOffset(const AdaptGridView& grid) override;
    int32_t GetPartOffset(const AdaptGridView& grid) const override;
    bool PrintsLeadingParts(const AdaptGridView& grid) const override;
    bool PrintsTrailingParts(const AdaptGridView& grid) const override;
    const std::vector<AdaptSegment>& parts() const { return parts_; }

protected:
    // The part of the current part index; null outside the list.
    const AdaptSegment* CurrentPart() const;
    std::vector<AdaptSegment> parts_;
};

class CvxPageToNewPageRFCStrategy : public CvxPageToNewPageStrategy {
public:
    using CvxPageToNewPageStrategy::CvxPageToNewPageStrategy;
    ~CvxPageToNewPageRFCStrategy() override;
    void Adapt(AdaptGridView& grid) override;
    int32_t GetLastPartWidth(const AdaptGridView& grid) const override;
    void BeginPart(AdaptGridView& grid) override;
    void ApplyPartOffset(const AdaptGridView& grid) override;
    int32_t GetPartOffset(const AdaptGridView& grid) const override;
    bool PrintsLeadingParts(const AdaptGridView& grid) const override;
    bool PrintsTrailingParts(const AdaptGridView& grid) const override;
    bool DrawsGridBorder(const AdaptGridView& grid) const override;

    void SetOddPageBlock(std::unique_ptr<PageMetafile> block) { odd_ = std::move(block); }
    void SetEvenPageBlock(std::unique_ptr<PageMetafile> block) { even_ = std::move(block); }
    // Frees both blocks (at the end of the run that recorded them).
    void ReleasePageBlocks() {
        odd_.reset();
        even_.reset();
    }
    // The fixed-column sheet the engine replays at the end of the current sheet; null without.
    MetafilePage* GetFixedColumnsSheet(const AdaptGridView& grid) const;

private:
    std::unique_ptr<PageMetafile> odd_;
    std::unique_ptr<PageMetafile> even_;
};

// The strategy of an effective adapt method.
std::unique_ptr<CvxPageAdaptStrategy> CreatePageAdaptStrategy(CvxPageEngineImpl& engine,
                                                              int32_t method);

}  // namespace vexil
