// Graphic box controls: the boxes that draw something other than a plain text. CDSLine (a line
// kept as its bounding rectangle and which corners its ends lie on), CDSShapeBox (a rectangle,
// ellipse or other shape), CDSPictureBox (a picture of its own, of a file, of the image list or
// of a field), CDSSubReport (a box that holds another report) and CDSCharGridBox (a text laid
// out one character per cell of a grid).
//
// Failures: the setters refuse with CvxException before anything changes (24214 for a value out
// of range, 26563 for a field name that names nothing). A picture file that cannot be read
// leaves the box without its file's picture.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "designer/model/controls.h"

namespace vexil {

class CVXPicture;
class CVXReport;
class CvxPicture;

class CDSLine : public CDSControl {
public:
    explicit CDSLine(CDSCellRoot& cell);

    DSClassId GetClassId() const override { return dsclass::kLine; }
    DSPen* GetPen() override { return &Pen; }
    void CopyFromEngine(CVXObject& engine, int32_t copyScope) override;
    void CopyToEngine(CVXObject& engine, int32_t copyScope) override;
    // Re-attaches, then the direction flags follow the size: a zero width puts the first end on
    // the left, a negative one turns the flag round (the same for the height).
    void AfterLoad() override;

    // The end being dragged moves by the offset; the bounding rectangle of the two ends.
    VXRect GetResizedRect(int32_t handle, const VXPoint& offset) const override;
    // The line itself with its own pen, its ends moved as the drag moves them.
    void DrawDragFeedback(IDSDragFeedback& sink, int32_t handle, const VXRect& windowRect,
                          const VXPoint& offset) const override;
    int32_t GetHandleCount() const override { return 2; }
    // A 7-pixel square on each end, moved off a solid axis-parallel line by half its pen.
    VXRect GetHandleRect(int32_t handle) const override;
    bool IsLineOrShapeBox() const override { return true; }
    // The widened rectangle, then the distance from the line within its pen and 4 pixels.
    bool HitTest(const VXPoint& point) const override;
    DSCursor GetHandleCursor(int32_t) const override { return DSCursor::Cross; }
    // The line from end to end; no background, outline or border.
    void Draw() override;

    // The ends, cell coordinates (design units).
    int32_t GetX1() const;
    int32_t GetY1() const;
    int32_t GetX2() const;
    int32_t GetY2() const;
    // Ends a drag of an end (0 first, 1 second) by the offset: one undo step of the bounds, the
    // end snapped to the design grid, the rectangle and flags following.
    void DragEndPoint(int32_t handle, const VXPoint& offset);
    // Puts one end at a point in report units, the other end kept (the X1Y1 and X2Y2 setters).
    void SetEndPoint(int32_t handle, double x, double y);

    // The first end lies on the left, and on the top, edge of the bounding rectangle.
    bool StartAtLeft = true;
    bool StartAtTop = true;
    DSPen Pen;

    static void BuildProperties(DSPropertyBuilder& builder);
};

class CDSShapeBox : public CDSControl {
public:
    explicit CDSShapeBox(CDSCellRoot& cell);

    DSClassId GetClassId() const override { return dsclass::kShapeBox; }
    DSPen* GetPen() override { return &Pen; }
    void CopyFromEngine(CVXObject& engine, int32_t copyScope) override;
    void CopyToEngine(CVXObject& engine, int32_t copyScope) override;
    bool IsLineOrShapeBox() const override { return true; }
    void DrawContent(const VXRect& padded) override;

    int32_t ShapeType = 4;  // round rectangle
    uint32_t FillColor = 0;
    int32_t FillStyle = 2;  // transparent
    int32_t CornerDx = 4;
    int32_t CornerDy = 4;
    DSPen Pen;

    static void BuildProperties(DSPropertyBuilder& builder);
};

class CDSPictureBox : public CDSControl {
public:
    enum : int32_t { kKeyDataField = 3 };
    // The ImageIndex of a snapshot that leaves the box's picture out.
    static constexpr int32_t kSnapshotIndex = -1000;

    explicit CDSPictureBox(CDSCellRoot& cell);
    ~CDSPictureBox() override;

    DSClassId GetClassId() const override { return dsclass::kPictureBox; }
    void CopyFromEngine(CVXObject& engine, int32_t copyScope) override;
    void CopyToEngine(CVXObject& engine, int32_t copyScope) override;
    // Re-attaches, then reloads the picture of ImageFile.
    void AfterLoad() override;
    DSOwnBindings GetOwnBindings() override { return {{&DataField, nullptr}, nullptr}; }
    DSTargetBinding* GetDataFieldBinding() override { return &DataField; }
    // A system image, the file's picture or the box's own, or an image of the report's list.
    void DrawContent(const VXRect& padded) override;

    int32_t Alignment = 3;  // centre
    int32_t SizeMode = 3;   // zoom
    double HeightScale = 0;
    int32_t TransparentMode = 0;
    int32_t RotateMode = 0;
    int32_t ImageIndex = 0;
    std::u16string ImageFile;
    DSTargetBinding DataField{kKeyDataField, nullptr, {}};

    const CvxPicture* GetPicture() const { return picture_.get(); }
    // A copy of the picture (none: none) in place of the box's own.
    void SetPicture(const CvxPicture* picture);
    const CVXPicture* GetFilePicture() const { return filePicture_.get(); }
    // Drops the picture of ImageFile and, with a file name, loads it again.
    void ReloadImageFile();

    static void BuildProperties(DSPropertyBuilder& builder);

private:
    std::unique_ptr<CvxPicture> picture_;
    std::unique_ptr<CVXPicture> filePicture_;
};

// For the life of the scope a picture box with ImageIndex 0 carries the snapshot index, so that
// a state text written meanwhile (an undo step of a move) leaves its picture out and its undo
// does not bring the picture back; the index is 0 again afterwards whatever happened.
class DSPictureSnapshotScope {
public:
    explicit DSPictureSnapshotScope(CDSControl& control);
    ~DSPictureSnapshotScope();
    DSPictureSnapshotScope(const DSPictureSnapshotScope&) = delete;
    DSPictureSnapshotScope& operator=(const DSPictureSnapshotScope&) = delete;

private:
    CDSPictureBox* box_ = nullptr;
};

class CDSSubReport : public CDSControl {
public:
    enum : int32_t { kKeyRelationFields = 6 };
    explicit CDSSubReport(CDSCellRoot& cell);
    ~CDSSubReport() override;

    DSClassId GetClassId() const override { return dsclass::kSubReport; }
    void CopyFromEngine(CVXObject& engine, int32_t copyScope) override;
    void CopyToEngine(CVXObject& engine, int32_t copyScope) override;
    void ReleaseIfAttachedTo(CObjectAttacher& dying) override;
    void OnObjectAdded(CDSObject& object, int32_t kind, int32_t key) override;
    void Reattach() override;
    void Detach() override;
    // "{Sub-report}" and "{Double-click to design}" on two lines, centred.
    void DrawContent(const VXRect& padded) override;
    // Asks the designer to design the child report (an empty one is made for it then).
    bool EditContent() override;

    bool CanShrink = false;
    std::u16string ReportFile;
    bool ParentPageSettings = true;
    bool ResetPageNumber = true;
    bool ToNewExcelSheet = false;
    bool HideOnRecordsetEmpty = false;
    // Kept for the engine; no property.
    bool CanGrow = true;
    bool SpanToNewPage = false;
    ObjectRelOptionList RelationFields{*this, kKeyRelationFields, false};

    // The child report (null until needed).
    CVXReport* GetChildReport() const { return child_.get(); }
    // An empty child report when there is none.
    CVXReport& EnsureChildReport();
    // The design tree the designer built over the child report when it was designed (null
    // until then); kept for the next time, it goes with the box.
    CDSObject* GetChildDesign() const { return childDesign_.get(); }
    void SetChildDesign(std::unique_ptr<CDSObject> design) { childDesign_ = std::move(design); }

    static void BuildProperties(DSPropertyBuilder& builder);

private:
    std::unique_ptr<CVXReport> child_;
    // Declared after the child report it stands over, so that it goes first.
    std::unique_ptr<CDSObject> childDesign_;
};

class CDSCharGridBox : public CDSControl {
public:
    explicit CDSCharGridBox(CDSCellRoot& cell);
    ~CDSCharGridBox() override;

    DSClassId GetClassId() const override { return dsclass::kCharGridBox; }
    DSPen* GetPen() override { return &ClassLine; }
    DSPen* GetSecondPen() override { return &GridLine; }
    void CopyFromEngine(CVXObject& engine, int32_t copyScope) override;
    void CopyToEngine(CVXObject& engine, int32_t copyScope) override;
    // The characters in their cells with the caption and the class line.
    void DrawContent(const VXRect& padded) override;

    int32_t ClassPos = 0;
    int32_t GridCount = 0;
    double GridSpacing = 0;  // report units
    double GridWidth = 0;    // report units
    std::u16string Text;
    std::u16string LabelText;
    DSPen ClassLine;
    DSPen GridLine;

    // The label font: its own, else the box's font.
    const marvane::CmvFont* GetLabelFont() const;
    const marvane::CmvFont* GetOwnLabelFont() const { return labelFont_.get(); }
    void SetLabelFont(std::unique_ptr<marvane::CmvFont> font);
    std::unique_ptr<marvane::CmvFont> DetachLabelFont();

    static void BuildProperties(DSPropertyBuilder& builder);

private:
    std::unique_ptr<marvane::CmvFont> labelFont_;
};

}  // namespace vexil
