// Drawing of the drawn controls (picture box, shape box, line, barcode, character grid box),
// the picture box's picture resolution and loading, the line's hit test and the sub-report's
// child-report attachment.
#include <cmath>
#include <memory>
#include <string>

#include "core/encodings.h"
#include "core/memory.h"
#include "core/report.h"
#include "core/strings.h"
#include "engine/data/recordset.h"
#include "engine/data/recordstore.h"
#include "engine/model/report/binaryio.h"
#include "engine/model/controls/controltypes.h"
#include "engine/model/values/enums.h"
#include "engine/model/expr/expressions.h"
#include "engine/model/controls/picture.h"
#include "engine/model/report/report.h"
#include "engine/model/report/runbudget.h"
#include "engine/model/report/templatefile.h"
#include "engine/model/values/values.h"

namespace vexil {

namespace {

// Texts of at most this many characters made of an optional "-" and digits are image numbers.
constexpr size_t kMaxIndexText = 12;
// Longer texts than this are never locations.
constexpr size_t kMaxLocationText = 768;

bool IsIndexText(std::u16string_view text) {
    if (text.empty() || text.size() > kMaxIndexText) return false;
    size_t i = text[0] == u'-' ? 1 : 0;
    if (i == text.size()) return false;
    for (; i < text.size(); ++i)
        if (text[i] < u'0' || text[i] > u'9') return false;
    return true;
}

// The image bytes of Base64 image data (the whole text, or behind a data-URI prefix); false
// when the text holds none or nothing decodes.
bool DecodeBase64Image(const char16_t* text, int32_t length, marvane::CmvMemory& out) {
    int found = length;
    const char16_t* data = marvane::FindBase64ImageData(text, found);
    if (!data || found <= 0) return false;
    return marvane::Base64DecodeText(data, found, out) && out.size > 0;
}

}  // namespace

// ---- Picture box ------------------------------------------------------------------------------

bool CVXPictureBox::IsUntrustedSource() const {
    const CVXReport* report = GetOwnerReport();
    return report && report->IsUntrustedSource();
}

int32_t CVXPictureBox::CacheRecordNo() const {
    if (!IsInDetailGrid()) return 0;
    CVXRecordset* recordset = GetOwnerReport()->GetDetailRecordset();
    CvxRecordStore* store = recordset ? recordset->GetStore() : nullptr;
    const int32_t recordNo = store ? store->GetRecordNo() : -1;
    // From 1 (a record being appended is the next one): 0 is a box outside the records, or no
    // record, which the first record is not.
    return recordNo < 0 ? 0 : recordNo + 1;
}

bool CVXPictureBox::LoadFromMemory(const void* bytes, int32_t count) {
    if (!bytes || count <= 0) return false;
    CVXReport* report = GetOwnerReport();
    if (report->RunCounter <= 0) return ReplacePictureFromMemory(bytes, count);
    CVXPicture* picture =
        report->KeepRunPicture(CreatePictureFromMemory(report, bytes, count, true));
    if (!picture) return false;
    report->SetRunPicture(this, CacheRecordNo(), picture);
    return true;
}

bool CVXPictureBox::LoadFromBinary(const CVXBinaryObject* binary) {
    if (!binary) return false;
    return LoadFromMemory(binary->DataBuf(), binary->DataSize());
}

bool CVXPictureBox::LoadFromFile(const char16_t* path) {
    return marvane::RunGuarded("PictureBox::LoadFromFile", false,
                               [&] { return CachedPicture(path ? path : u"", true) != nullptr; });
}

CVXPicture* CVXPictureBox::CachedPicture(const std::u16string& path, bool fromData) {
    CVXReport* report = GetOwnerReport();
    auto load = [&]() -> std::unique_ptr<CVXPicture> {
        if (!fromData) return CreatePictureFromTemplateLocation(report, path.c_str(), false);
        marvane::CmvMemory bytes;
        VXWebGuard guard;
        report->FillWebGuard(guard);
        LoadDataLocationBytes(path.c_str(), bytes, guard);
        auto picture = std::make_unique<CVXPicture>(report);
        picture->AdoptBytes(bytes);
        return picture;
    };
    const bool running = report->RunCounter > 0;
    // Without a path the box shows what was loaded for the record during a run; a path is
    // looked up (or loaded) and becomes the record's picture, so a later load for the same
    // record replaces an earlier one.
    if (path.empty()) return running ? report->FindRunPicture(this, CacheRecordNo()) : nullptr;
    if (!running) {
        std::unique_ptr<CVXPicture> picture = load();
        if (!picture) return nullptr;
        ReleasePicture();
        picture_ = picture.release();
        ownsPicture_ = true;
        return picture_;
    }
    const int32_t recordNo = CacheRecordNo();
    auto& cache = report->GetPicturePathCache();
    auto it = cache.find(path);
    if (it == cache.end()) {
        std::unique_ptr<CVXPicture> picture;
        try {
            picture = load();
        } catch (const std::exception& e) {
            if (report->GetRunBudget().IsStopped()) throw;
            // A location that cannot be read shows no picture for the whole run; the template's
            // own location is reported once (report data names many that may be missing).
            if (!fromData) marvane::ShowTaskException(e, "Picture::CreateFromFile");
        } catch (...) {
        }
        it = cache.emplace(path, std::move(picture)).first;
    }
    report->SetRunPicture(this, recordNo, it->second.get());
    return it->second.get();
}

void CVXPictureBox::LoadFromDataText(const char16_t* text) {
    if (!text || !*text) return;
    const std::u16string_view view(text);
    if (IsIndexText(view)) {
        ImageIndex = marvane::StrToInt(text);
        return;
    }
    marvane::CmvMemory bytes;
    if (view.size() <= kMaxLocationText) {
        try {
            VXWebGuard guard;
            if (CVXReport* report = GetOwnerReport()) report->FillWebGuard(guard);
            LoadDataLocationBytes(text, bytes, guard);
        } catch (...) {
            bytes.Free();  // a location that cannot be read leaves the picture as it is
        }
        if (bytes.size > 0) {
            ReplacePictureFromMemory(bytes.data(), bytes.size);
            return;
        }
    }
    // Only when the text read as a location gave nothing is it image data.
    if (DecodeBase64Image(text, static_cast<int32_t>(view.size()), bytes))
        ReplacePictureFromMemory(bytes.data(), bytes.size);
}

CVXPicture* CVXPictureBox::GetPicture() {
    CVXReport* report = GetOwnerReport();
    if (report->RunCounter <= 0) return picture_;
    int32_t systemImage = 0;
    CVXPicture* picture = GetRecordPicture(systemImage);
    return systemImage < 0 ? nullptr : picture;
}

CVXPicture* CVXPictureBox::GetRecordPicture(int32_t& systemImage) {
    EnsurePrepared();
    recordPicture_.reset();
    systemImage = 0;
    CVXReport* report = GetOwnerReport();
    CVXPicture* found = nullptr;
    if (field_) {
        found = FieldPicture(systemImage);
    } else if (ImageIndex < 0) {
        systemImage = ImageIndex;
    } else if (ImageIndex > 0) {
        found = report->GetImageList().Item(ImageIndex);
    } else if (!ImageFile.empty()) {
        found = CachedPicture(ImageFile, ImageFileFromData);
    } else if (picture_ && (picture_->EnsureDecoded(), picture_->IsValidImage())) {
        found = picture_;
    } else {
        found = CachedPicture(std::u16string(), true);
    }
    return found ? found : recordPicture_.get();
}

VXSize CVXPictureBox::CalcGrowSize(const VXRect& rect) {
    CVXPicture* picture = GetPicture();
    if (!picture) return {};
    const int32_t height = static_cast<int32_t>(picture->GetHeight() * 256.0 + 0.5);
    return {rect.Width(), static_cast<int32_t>(height * HeightScale + 0.5)};
}

void CVXPictureBox::DrawContent(IvxGraphics& graphics, const VXRect& content) {
    const uint32_t background = GetEffectiveBackColor();
    int32_t systemImage = 0;
    CVXPicture* picture = GetRecordPicture(systemImage);
    if (systemImage < 0)
        graphics.DrawSystemIcon(systemImage, Alignment, SizeMode, content, background, BackStyle,
                                TransparentMode);
    else if (picture)
        graphics.DrawPicture(*picture, Alignment, SizeMode, content, background, BackStyle,
                             TransparentMode, RotateMode);
    else if (BackStyle == vxbkNormal)
        graphics.FillBackRect(content, background);
}

// ---- Shape box --------------------------------------------------------------------------------

void CVXShapeBox::DrawContent(IvxGraphics& graphics, const VXRect& content) {
    graphics.DrawShape(ShapeType, content, Pen, FillColor, FillStyle, ToDrawing(CornerDx),
                       ToDrawing(CornerDy));
}

// ---- Line -------------------------------------------------------------------------------------

void CVXLine::DrawContent(IvxGraphics& graphics, const VXRect& content) {
    // A negative width or height turns the run around once more.
    const bool leftToRight = L2R == (Left <= Left + Width);
    const bool topToBottom = U2D == (Top <= Top + Height);
    const int32_t x1 = leftToRight ? content.left : content.right;
    const int32_t x2 = leftToRight ? content.right : content.left;
    const int32_t y1 = topToBottom ? content.top : content.bottom;
    const int32_t y2 = topToBottom ? content.bottom : content.top;
    if (graphics.GetPen() != &Pen) graphics.SetPen(Pen);
    if (x1 == x2)
        graphics.DrawVertLine(x1, y1, y2);
    else if (y1 == y2)
        graphics.DrawHorzLine(y1, x1, x2);
    else
        graphics.DrawLine(x1, y1, x2, y2);
}

bool CVXLine::HitTest(const VXRect& rect, double x, double y, double unitsPerPixel) const {
    double l = rect.left, t = rect.top, r = rect.right, b = rect.bottom;
    const double w = Pen.Width * unitsPerPixel;
    const double slack = w + 4 * unitsPerPixel;
    // An axis-parallel line has an empty rectangle along one axis: that axis is widened by the
    // tolerance so that points beside the line can lie inside.
    const bool vertical = l == r, horizontal = t == b;
    const bool insideX = vertical ? std::fabs(x - l) <= slack : (l <= x && x < r);
    const bool insideY = horizontal ? std::fabs(y - t) <= slack : (t <= y && y < b);
    if (!insideX || !insideY) return false;
    if (GetX1() > GetX2()) std::swap(l, r);
    if (GetY1() > GetY2()) std::swap(t, b);
    const double d = w / 2;
    if (vertical) return std::fabs(x - (l + d)) <= slack;
    if (horizontal) return std::fabs(y - (t + d)) <= slack;
    const double s = (l - r) / (t - b);
    const double u = std::fabs(y - ((x - l) / s + t));
    const double v = std::fabs(x - ((y - t) * s + l));
    if (u == 0 || v == 0) return true;  // on the diagonal
    return u * v / std::sqrt(u * u + v * v) <= slack;
}

// ---- Barcode ----------------------------------------------------------------------------------

CVXBarcode::CVXBarcode(CVXControls* container) : CVXControl(container, 12) {}
CVXBarcode::~CVXBarcode() = default;

void CVXBarcode::Prepare() {
    if (!memo_) memo_ = std::make_unique<CvxMemoText>();
    memo_->Parse(Text, GetOwnerReport());
}

CvxMemoText* CVXBarcode::GetMemoText() {
    EnsurePrepared();
    return memo_.get();
}

std::u16string CVXBarcode::GetDisplayText() {
    return marvane::RunGuarded("Barcode::DisplayText Read", std::u16string(), [this] {
        EnsurePrepared();
        return memo_ ? memo_->BuildText() : Text;
    });
}

void CVXBarcode::DrawContent(IvxGraphics& graphics, const VXRect& content) {
    EnsurePrepared();
    CVXReport* report = GetOwnerReport();
    const int32_t narrowBar = ToDrawing(report->PixelsPerUnitX * BarWidth);
    graphics.DrawBarcode(*this, content, GetDisplayText(), report->CodePage, narrowBar, BackColor,
                         ForeColor, GetEffectiveBackColor());
}

// ---- Character grid box -----------------------------------------------------------------------

CVXCharGridBox::~CVXCharGridBox() = default;

void CVXCharGridBox::Prepare() {
    if (!memo_) memo_ = std::make_unique<CvxMemoText>();
    memo_->Parse(Text, GetOwnerReport());
    if (!labelMemo_) labelMemo_ = std::make_unique<CvxMemoText>();
    labelMemo_->Parse(LabelText, GetOwnerReport());
}

CvxMemoText* CVXCharGridBox::GetMemoText() {
    EnsurePrepared();
    return memo_.get();
}

CvxMemoText* CVXCharGridBox::GetLabelMemoText() {
    EnsurePrepared();
    return labelMemo_.get();
}

std::u16string CVXCharGridBox::GetDisplayText() {
    return marvane::RunGuarded("CVXCharGridBox::BuildDisplayText", std::u16string(), [this] {
        EnsurePrepared();
        return memo_ ? memo_->BuildText() : Text;
    });
}

std::u16string CVXCharGridBox::GetDisplayLabelText() {
    return marvane::RunGuarded("CVXCharGridBox::BuildLabelDisplayText", std::u16string(), [this] {
        EnsurePrepared();
        return labelMemo_ ? labelMemo_->BuildText() : LabelText;
    });
}

void CVXCharGridBox::DrawContent(IvxGraphics& graphics, const VXRect& content) {
    EnsurePrepared();
    LabelFont.ApplyPendingData();
    CVXReport* report = GetOwnerReport();
    VXCharGrid grid;
    grid.text = GetDisplayText();
    grid.label = GetDisplayLabelText();
    grid.gridLine = &GridLine;
    grid.classLine = &ClassLine;
    grid.classPos = ClassPos;
    grid.gridCount = GridCount;
    grid.gridSpacing = GridSpacing;
    grid.gridWidth = GridWidth;
    grid.unit = report ? report->Unit : 1;
    grid.font = Font.GetEffectiveFont();
    grid.labelFont = LabelFont.GetEffectiveFont();
    grid.images = report ? &report->GetImageList() : nullptr;
    graphics.DrawCharGrid(grid, content);
}

// ---- Sub-report -------------------------------------------------------------------------------

bool CVXSubReport::MayHoldReport(const CVXReport* report) const {
    if (!report || report == child_) return true;
    for (const CVXReport* r = GetOwnerReport(); r; r = r->GetParentReport())
        if (r == report) return false;
    return report->GetParentReport() == nullptr && report->GetHoldingBox() == nullptr;
}

void CVXSubReport::SetReport(CVXReport* report, StorageDeletionHook beforeDelete) {
    if (report == child_) return;
    // The run may be generating the report the box holds now.
    if (RefuseTreeDeletion(this, "SubReport::Report Write")) return;
    if (!MayHoldReport(report)) {
        marvane::ShowTaskPreconditionError(
            "SubReport::Report Write",
            "The report encloses this sub-report or is held by another sub-report.");
        return;
    }
    if (beforeDelete && child_ && ownsReport_) beforeDelete(child_, sizeof(CVXReport));
    if (!report) {
        DropReport();
        return;
    }
    if (report->GetIsBlank() && child_ && !child_->GetIsBlank()) {
        report->Assign(*child_);
        // The copied design page settings become the current ones.
        report->GetPrinter().ApplyDesignMargins();
    }
    DropReport();
    child_ = report;
    child_->SetParentReport(GetOwnerReport());
    child_->SetHoldingBox(this);
    ownsReport_ = false;
}

}  // namespace vexil
