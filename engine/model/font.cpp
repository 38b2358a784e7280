#include "engine/model/font.h"

#include "core/fonts.h"
#include "engine/model/report.h"
#include "engine/model/template/proptable.h"

namespace vexil {

std::unique_ptr<marvane::CmvFontData> VXFontRecord::ToFontData() const {
    auto data = std::make_unique<marvane::CmvFontData>();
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
    std::unique_ptr<marvane::CmvFontData> data = std::move(pending_);
    own_ = owner_ ? owner_->GetFontPool().GetFont(*data) : nullptr;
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
    if (&other == this) return;
    other.ApplyPendingData();
    own_ = nullptr;
    pending_ = other.own_ ? std::make_unique<marvane::CmvFontData>(*other.own_) : nullptr;
}

const VXPropertyTable& CVXFont::GetPropertyTable() {
    return PropertyTableOf<VXFontRecord>();
}

namespace {
// The largest point size a template may set.
constexpr double kMaxFontPoint = 1638;
}  // namespace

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
