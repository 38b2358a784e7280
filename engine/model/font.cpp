/*
 * Resolves font settings that may be inherited. Setters go through BeginModify and change only the
 * pending data; getters go through GetEffectiveFont, which turns pending data into a pooled font
 * at each level it visits on the way up the parent chain. The font keeps a plain pointer into the
 * owner report's pool, so that pool must outlive it. The last part binds template keys to
 * VXFontRecord.
 */
#include "engine/model/font.h"

#include "core/exceptions.h"
#include "core/fonts.h"
#include "core/report.h"
#include "engine/model/report.h"
#include "engine/model/template/proptable.h"

namespace vexil {

std::unique_ptr<marvane::CmvFontData> VXFontRecord::ToFontData() const {
    auto data = std::make_unique<marvane::CmvFontData>();
    // One "@" is dropped at most: "@Arial" becomes "Arial", "@@A" becomes "@A".
    data->faceName = !name.empty() && name[0] == u'@' ? name.substr(1) : name;
    data->size = point;
    data->bold = bold;
    data->italic = italic;
    data->underline = underline;
    data->strikeout = strikeout;
    data->charset = charset;
    return data;
}

CVXFont::CVXFont(CVXReport* owner, CVXFont* parent) : owner_(owner), parent_(parent) {}

CVXFont::~CVXFont() = default;

void CVXFont::SetPendingData(std::unique_ptr<marvane::CmvFontData> data) {
    pending_ = std::move(data);
}

void CVXFont::ApplyPendingData() {
    if (!pending_) return;
    // Taken out first, so pending_ is empty even if the pool throws.
    std::unique_ptr<marvane::CmvFontData> data = std::move(pending_);
    // Without an owner there is no pool: the data is dropped and the font inherits.
    own_ = owner_ ? owner_->GetFontPool().GetFont(*data) : nullptr;
    // Compares addresses, which relies on the pool giving one object for equal data. A font set to
    // its parent's values inherits again and follows later changes of the parent.
    if (own_ && parent_ && parent_->GetEffectiveFont() == own_) own_ = nullptr;
}

marvane::CmvFont* CVXFont::GetEffectiveFont() {
    for (CVXFont* f = this; f; f = f->parent_) {
        f->ApplyPendingData();
        if (f->own_) return f->own_;
    }
    return nullptr;
}

void CVXFont::ToDefault() {
    pending_.reset();
    own_ = nullptr;
}

void CVXFont::Assign(CVXFont& other) {
    // Without this test a self-assignment would clear own_ before it is copied and lose the
    // settings.
    if (&other == this) return;
    other.ApplyPendingData();
    own_ = nullptr;
    // Copies data, not the pointer, so the font is resolved in this owner's pool.
    pending_ = other.own_ ? std::make_unique<marvane::CmvFontData>(*other.own_) : nullptr;
}

void CVXFont::BeginModify() {
    // Several setters in a row add to the same pending data.
    if (pending_) return;
    const marvane::CmvFont* effective = GetEffectiveFont();
    // Starts from the effective font, so SetBold(true) on a font inheriting 12 points yields 12
    // points and bold.
    pending_ = effective ? std::make_unique<marvane::CmvFontData>(*effective)
                         : std::make_unique<marvane::CmvFontData>();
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
    // The face may be bold by itself, so this can stay true after SetBold(false).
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

// Pending data is applied first, since it may turn out equal to the parent's font.
bool CVXFont::GetParentFont() {
    ApplyPendingData();
    return own_ == nullptr;
}

std::unique_ptr<CVXFont> CVXFont::MakeResolvedCopy() {
    ApplyPendingData();
    auto copy = std::make_unique<CVXFont>(owner_, parent_);
    // An inheriting font gives a copy that inherits from the same parent.
    if (own_) copy->pending_ = std::make_unique<marvane::CmvFontData>(*own_);
    return copy;
}

CVXFont* CVXFont::Clone() {
    return marvane::RunGuarded("Font::Clone", static_cast<CVXFont*>(nullptr), [&] {
        if (!owner_) throw marvane::CvxException("The font has no report.");
        // The created-object list owns the clone until Free removes it.
        return owner_->GetCreatedObjects().Add(MakeResolvedCopy(), kCreatedFont);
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

void CVXFont::InitPropertyTable() {
    // "Size" and "Weight" write the members of "Point" and "Bold", so the key read last wins: Size
    // 97500 gives 9.75 points, Weight 700 bold.
    VXPropertyTableBuilder<VXFontRecord> b(PropertyTableOf<VXFontRecord>());
    b.Text<&VXFontRecord::name>(u"Name")
        .Number<&VXFontRecord::point>(u"Point")
        .IntegerSetter<&VXFontRecord::SetSizeProp>(u"Size")
        .Boolean<&VXFontRecord::bold>(u"Bold")
        .Boolean<&VXFontRecord::italic>(u"Italic")
        .Boolean<&VXFontRecord::underline>(u"Underline")
        .Boolean<&VXFontRecord::strikeout>(u"Strikethrough")
        .IntegerSetter<&VXFontRecord::SetWeightProp>(u"Weight")
        .Integer<&VXFontRecord::charset>(u"Charset");
}

}  // namespace vexil
