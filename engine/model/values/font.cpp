/*
 * Keeps a font as edits waiting in pending data, as a pooled font of its own, or as neither, in
 * which case it shows its parent's font. Setters only change the pending data; the next read turns
 * it into a pooled font and walks up the parents to the first font found. One process-wide change
 * count tells every font when its kept answer is stale, so code that alters pending data, the own
 * font or a font's lifetime must raise it. The measuring methods resolve the font the same way and
 * hand it to an installed table of functions.
 */
#include "engine/model/values/font.h"

#include <atomic>
#include <cmath>

#include "core/exceptions.h"
#include "core/fontfiles.h"
#include "core/fonts.h"
#include "core/report.h"
#include "engine/model/report/report.h"
#include "engine/model/values/values.h"
#include "engine/model/template/proptable.h"

namespace vexil {

std::unique_ptr<marvane::CmvFontData> VXFontRecord::ToFontData() const {
    auto data = std::make_unique<marvane::CmvFontData>();
    // Just one "@" is removed, so a name of "@" alone becomes empty.
    data->faceName = !name.empty() && name[0] == u'@' ? name.substr(1) : name;
    data->size = point;
    data->bold = bold;
    data->italic = italic;
    data->underline = underline;
    data->strikeout = strikeout;
    data->charset = charset;
    return data;
}

// Neither pointer is owned. The parent is followed whenever the effective font is resolved, so it
// must outlive this font's reads.
CVXFont::CVXFont(CVXReport* owner, CVXFont* parent) : owner_(owner), parent_(parent) {}

// A font that goes may be the parent another font kept its effective font of.
CVXFont::~CVXFont() {
    NoteFontChange();
}

// One count serves all fonts because a font does not know its children: a change in a parent has
// to reach each font that inherits from it. The function-local static is created on first use, so
// it does not depend on the order of static initialisation.
std::atomic<uint64_t>& CVXFont::FontChanges() {
    static std::atomic<uint64_t> changes{1};
    return changes;
}

// The pointer stays owned by this font and ends when the pending data is applied, replaced or
// dropped.
const marvane::CmvFontData* CVXFont::GetPendingData() {
    if (pendingDefault_) TakeUpPendingDefault();
    return pending_.get();
}

// The own font is left in place until the new data is applied, so passing null makes an earlier
// own font count again.
void CVXFont::SetPendingData(std::unique_ptr<marvane::CmvFontData> data) {
    NoteFontChange();
    // Left set, the flag would let the default font overwrite the new data on the next read.
    pendingDefault_ = false;
    pending_ = std::move(data);
}

void CVXFont::SetPendingDefault() {
    NoteFontChange();
    pending_.reset();
    // The own font goes at once, so if no default font exists at take-up the font inherits.
    own_ = nullptr;
    pendingDefault_ = true;
}

void CVXFont::TakeUpPendingDefault() {
    // The flag is cleared even when there is no default font, so the question is asked once.
    pendingDefault_ = false;
    if (const marvane::CmvFont* font = marvane::GetDefaultFont())
        pending_ = std::make_unique<marvane::CmvFontData>(*font);
}

void CVXFont::ApplyPendingData() {
    if (pendingDefault_) TakeUpPendingDefault();
    if (!pending_) return;
    NoteFontChange();
    // The data leaves pending_ before the pool is asked. If the pool throws, the pending data is
    // gone and own_ keeps its earlier value.
    std::unique_ptr<marvane::CmvFontData> data = std::move(pending_);
    own_ = owner_ ? owner_->GetFontPool().GetFont(*data) : nullptr;
    // The test compares pooled pointers. A font set to what its parent shows therefore counts as
    // inheriting and follows the parent's later changes.
    if (own_ && parent_ && parent_->GetEffectiveFont() == own_) own_ = nullptr;
}

// The nearest font with an own font wins. A null result is kept too, so a chain without any font
// is not walked again until something changes.
marvane::CmvFont* CVXFont::ResolveEffectiveFont() {
    marvane::CmvFont* found = nullptr;
    for (CVXFont* f = this; f && !found; f = f->parent_) {
        // mostly none: no call per level
        if (f->pending_ || f->pendingDefault_) f->ApplyPendingData();
        found = f->own_;
    }
    // The count after the pending data above was applied: what was found is current at it.
    effective_ = found;
    // Applying pending data raises the count, say from 7 to 8. Storing the 7 read beforehand would
    // make the next read walk the parents again.
    effectiveAt_ = FontChanges().load(std::memory_order_relaxed);
    return found;
}

// This returns the font to its parent, not to the process's default font; SetPendingDefault does
// the latter.
void CVXFont::ToDefault() {
    NoteFontChange();
    pendingDefault_ = false;
    pending_.reset();
    own_ = nullptr;
}

void CVXFont::DetachFromPool() {
    NoteFontChange();
    // Existing pending data is newer than the own font and wins. The copy reads the pooled font,
    // so this must run while the old pool still exists.
    if (!pending_ && own_) pending_ = std::make_unique<marvane::CmvFontData>(*own_);
    own_ = nullptr;
}

void CVXFont::Assign(CVXFont& other) {
    // Without this test a self-assignment would clear own_ and then find nothing left to copy.
    if (&other == this) return;
    // Applying first makes other.own_ reflect the latest edits, and this changes the source object
    // too.
    other.ApplyPendingData();
    NoteFontChange();
    own_ = nullptr;
    pendingDefault_ = false;
    // When the source inherits, only that state is taken over: this font then shows its own
    // parent's font, not that of the source's parent.
    pending_ = other.own_ ? std::make_unique<marvane::CmvFontData>(*other.own_) : nullptr;
}

void CVXFont::BeginModify() {
    if (pendingDefault_) TakeUpPendingDefault();
    // Data already pending is kept, so SetName followed by SetBold edits one description and the
    // pool is asked once, at the next read. Starting from the effective font keeps the other
    // settings of an inherited font when one field changes.
    if (!pending_) {
        const marvane::CmvFont* effective = GetEffectiveFont();
        pending_ = effective ? std::make_unique<marvane::CmvFontData>(*effective)
                             : std::make_unique<marvane::CmvFontData>();
    }
    // Every setter comes here before it writes its field of the pending data: an effective font
    // kept until now (also the one just read) is stale from that write on.
    NoteFontChange();
}

std::u16string CVXFont::GetName() {
    const marvane::CmvFont* f = GetEffectiveFont();
    return f ? f->faceName : std::u16string();
}

void CVXFont::SetName(const char16_t* name) {
    BeginModify();
    pending_->faceName = name ? name : u"";
}

double CVXFont::GetPoint() {
    const marvane::CmvFont* f = GetEffectiveFont();
    return f ? f->size : 0.0;
}

void CVXFont::SetPoint(double point) {
    BeginModify();
    pending_->size = point;
}

bool CVXFont::GetBold() {
    const marvane::CmvFont* f = GetEffectiveFont();
    if (!f) return false;
    // The face is asked only when the flag is off. After SetBold(false) a face that is bold by
    // itself still reads true.
    if (f->bold) return true;
    const marvane::FontFace* face = f->GetFontFace();
    return face && face->isBoldStyle();
}

void CVXFont::SetBold(bool on) {
    BeginModify();
    pending_->bold = on;
}

bool CVXFont::GetItalic() {
    const marvane::CmvFont* f = GetEffectiveFont();
    if (!f) return false;
    if (f->italic) return true;
    const marvane::FontFace* face = f->GetFontFace();
    return face && face->isItalicStyle();
}

void CVXFont::SetItalic(bool on) {
    BeginModify();
    pending_->italic = on;
}

bool CVXFont::GetUnderline() {
    const marvane::CmvFont* f = GetEffectiveFont();
    return f && f->underline;
}

void CVXFont::SetUnderline(bool on) {
    BeginModify();
    pending_->underline = on;
}

bool CVXFont::GetStrikethrough() {
    const marvane::CmvFont* f = GetEffectiveFont();
    return f && f->strikeout;
}

void CVXFont::SetStrikethrough(bool on) {
    BeginModify();
    pending_->strikeout = on;
}

int32_t CVXFont::GetCharset() {
    const marvane::CmvFont* f = GetEffectiveFont();
    return f ? f->charset : 0;
}

void CVXFont::SetCharset(int32_t charset) {
    BeginModify();
    pending_->charset = charset;
}

bool CVXFont::GetParentFont() {
    // Pending data has to be applied first, since it may turn out equal to the parent's font and
    // so leave no own font.
    ApplyPendingData();
    return own_ == nullptr;
}

std::unique_ptr<CVXFont> CVXFont::MakeResolvedCopy() {
    ApplyPendingData();
    auto copy = std::make_unique<CVXFont>(owner_, parent_);
    // The copy gets a description, not the pooled pointer, and resolves it at its own first read.
    // If this font inherits, the copy does too, and needs the same parent to stay alive.
    if (own_) copy->pending_ = std::make_unique<marvane::CmvFontData>(*own_);
    return copy;
}

CVXFont* CVXFont::Clone() {
    return marvane::RunGuarded("Font::Clone", static_cast<CVXFont*>(nullptr), [&] {
        if (!owner_) throw marvane::CvxException("The font has no report.");
        // The clone takes the settings it shows as its own and has no parent: the control or
        // section whose font this is may go while the caller still holds the clone.
        auto copy = std::make_unique<CVXFont>(owner_, nullptr);
        // With no effective font the clone has no pending data and, lacking a parent, reads as
        // empty.
        if (const marvane::CmvFont* effective = GetEffectiveFont())
            copy->pending_ = std::make_unique<marvane::CmvFontData>(*effective);
        // The created-object list takes ownership; the caller holds a plain pointer that is no
        // longer valid once Free has returned true.
        return owner_->GetCreatedObjects().Add(std::move(copy), kCreatedFont);
    });
}

bool CVXFont::Free() {
    // Only fonts on the report's created-object list belong to a caller; the fonts of report
    // objects are owned by them and must outlive every call that reaches them.
    return owner_ && owner_->GetCreatedObjects().Remove(this);
}

const VXPropertyTable& CVXFont::GetPropertyTable() {
    return PropertyTableOf<VXFontRecord>();
}

namespace {
// The largest point size a template may set.
constexpr double kMaxFontPoint = 1638;
}  // namespace

// Fills the table that GetPropertyTable returns, so it has to run before that table is used.
// "Point" and "Size" write the same field, as do "Bold" and "Weight", so the key applied later
// wins. The "Size" limit is the point limit in its own scale: 16380000 for 1638 points, while
// 97500 means 9.75.
void CVXFont::InitPropertyTable() {
    VXPropertyTableBuilder<VXFontRecord> b(PropertyTableOf<VXFontRecord>());
    b.Text<&VXFontRecord::name>(u"Name")
        .Number<&VXFontRecord::point>(u"Point", ClampedTo(0, kMaxFontPoint))
        .IntegerSetter<&VXFontRecord::SetSizeProp>(u"Size", ClampedTo(0, kMaxFontPoint * 10000.0))
        .Boolean<&VXFontRecord::bold>(u"Bold")
        .Boolean<&VXFontRecord::italic>(u"Italic")
        .Boolean<&VXFontRecord::underline>(u"Underline")
        .Boolean<&VXFontRecord::strikeout>(u"Strikethrough")
        .IntegerSetter<&VXFontRecord::SetWeightProp>(u"Weight", ClampedTo(0, 1000))
        .Integer<&VXFontRecord::charset>(u"Charset", ListedIn(0, 255));
}

}  // namespace vexil

namespace vexil {

namespace {

// The structure is not owned. It must outlive its installation and any measuring call that has
// already fetched it.
std::atomic<const VXFontMeasuring*> fontMeasuring{nullptr};

const VXFontMeasuring& Measuring() {
    // The acquire load pairs with the release store in SetFontMeasuring, so a thread that sees the
    // pointer also sees the filled structure.
    const VXFontMeasuring* m = fontMeasuring.load(std::memory_order_acquire);
    if (!m) throw marvane::CvxException("Text measuring is not available.");
    return *m;
}

// Pixels to 1/256 pixel, halves up; lengths that do not fit 32 bits are refused.
int32_t ToUnits(double pixels) {
    // 10.3 pixels are 2636.8 units, and floor(2637.3) gives 2637.
    const double v = std::floor(pixels * 256 + 0.5);
    // The condition is written as a negated range so that NaN, which fails every comparison, is
    // refused too. 8388608 pixels would be 2147483648 units, one too many.
    if (!(v >= -2147483648.0 && v <= 2147483647.0))
        throw marvane::CvxException("The length is out of range.");
    return static_cast<int32_t>(v);
}

int Length(const std::u16string& text) {
    // The measuring functions take the length as an int, so a longer text must be refused before
    // the cast.
    if (text.size() > 0x7FFFFFFF) throw marvane::CvxException("The text is too long.");
    return static_cast<int>(text.size());
}

}  // namespace

void SetFontMeasuring(const VXFontMeasuring* measuring) {
    fontMeasuring.store(measuring, std::memory_order_release);
}

const VXFontMeasuring& GetFontMeasuring() {
    return Measuring();
}

double CVXFont::CalcTextWidth(const std::u16string& text) {
    return marvane::RunGuarded("Font::CalcTextWidth", 0.0, [&] {
        int32_t w = 0, h = 0;
        // The font is resolved inside the guarded call, so an exception from the font pool is
        // reported under this method's task name as well.
        Measuring().measureTextExtent(text.data(), Length(text), GetEffectiveFont(), nullptr, w, h);
        return w / 256.0;
    });
}

double CVXFont::CalcTextHeight(const std::u16string& text) {
    return marvane::RunGuarded("Font::CalcTextHeight", 0.0, [&] {
        int32_t w = 0, h = 0;
        Measuring().measureTextExtent(text.data(), Length(text), GetEffectiveFont(), nullptr, w, h);
        return h / 256.0;
    });
}

double CVXFont::CalcFormatTextWidth(const std::u16string& text, const CVXTextFormat* format) {
    return marvane::RunGuarded("Font::CalcFormatTextWidth", 0.0, [&] {
        int32_t w = 0, h = 0;
        Measuring().measureTextExtent(text.data(), Length(text), GetEffectiveFont(), format, w, h);
        return w / 256.0;
    });
}

double CVXFont::CalcFormatTextHeight(const std::u16string& text, double width,
                                     const CVXTextFormat* format) {
    return marvane::RunGuarded("Font::CalcFormatTextHeight", 0.0, [&] {
        int32_t w = 0, h = 0;
        // The width goes in as 1/256 pixel units and the height comes back in them, hence the
        // division below.
        Measuring().measureWrappedTextExtent(text.data(), Length(text), ToUnits(width),
                                             GetEffectiveFont(), format, w, h);
        return h / 256.0;
    });
}

int CVXFont::CalcTextOutLen(const std::u16string& text, double width, double height,
                            bool wordWrap) {
    return marvane::RunGuarded("Font::CalcTextOutLen", 0, [&] {
        // A fresh format differs from the default only in its word wrap. It lives on the stack, so
        // the measuring function may use it only during the call.
        CVXTextFormat format;
        format.SetWordWrap(wordWrap);
        return Measuring().calcFitTextLength(text.data(), Length(text), ToUnits(width),
                                             ToUnits(height), GetEffectiveFont(), &format);
    });
}

int CVXFont::CalcFormatTextOutLen(const std::u16string& text, double width, double height,
                                  const CVXTextFormat* format) {
    // A width or height outside the range of ToUnits ends as a reported failure with 0, which is
    // also the answer when no unit fits the box.
    return marvane::RunGuarded("Font::CalcFormatTextOutLen", 0, [&] {
        return Measuring().calcFitTextLength(text.data(), Length(text), ToUnits(width),
                                             ToUnits(height), GetEffectiveFont(), format);
    });
}

}  // namespace vexil
