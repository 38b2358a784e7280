// Template coding of controls: the conversions that turn constructs of older templates into
// today's controls right after they were read.
#include <memory>
#include <string>

#include "core/fonts.h"
#include "engine/model/control.h"
#include "engine/model/controltypes.h"
#include "engine/model/enumnames.h"
#include "engine/model/enums.h"
#include "engine/model/enumtables.h"
#include "engine/model/report.h"
#include "engine/model/template/decoder.h"
#include "engine/model/units.h"

namespace vexil {

namespace {

// The highest format version whose documents carry the retired money-line keys.
constexpr int32_t kLastMoneyLineVersion = 6;
// The font size of a money grid's digits relative to its unit labels.
constexpr double kMoneyDigitFontRatio = 0.8333333333333334;

// The summary function and its argument as an expression writes them.
std::u16string SummaryExpressionText(const CVXSummaryBox& box) {
    const char16_t* function = LookupEnumName(box.SummaryFun, kVXSummaryFunNames);
    return std::u16string(function ? function : u"Sum") + u"(" + box.DataField + u")";
}

// The expression a converted money box shows: the value scaled to its smallest unit (cents), or
// under the label flag the value itself.
std::u16string MoneyExpression(CVXTextBox& box, bool labelFlag) {
    const std::u16string scale = labelFlag ? u"" : u"*100:0";
    if (CVXStaticBox* s = box.AsStaticBox())
        return s->Parameter.empty() ? s->Text : u"[#{" + s->Parameter + scale + u"}#]";
    if (CVXFieldBox* f = box.AsFieldBox())
        return f->DataField.empty() ? std::u16string() : u"[#" + f->DataField + scale + u"#]";
    if (CVXSummaryBox* s = box.AsSummaryBox())
        return s->DataField.empty() ? std::u16string()
                                    : u"[#" + SummaryExpressionText(*s) + scale + u"#]";
    if (CVXMemoBox* m = box.AsMemoBox()) {
        if (labelFlag) return m->Text;
        const std::u16string& text = m->Text;
        if (text.compare(0, 2, u"[#") != 0) return {};
        size_t colon = text.find(u':', 2);
        std::u16string inner;
        if (colon != std::u16string::npos)
            inner = text.substr(2, colon - 2);
        else if (text.size() >= 4)
            inner = text.substr(2, text.size() - 4);
        return u"[#(" + inner + u")*100:0#]";
    }
    return {};
}

// The unit labels of a money grid, from the highest digit position down to the cents: the
// labels in reverse order, preceded by one further label for each digit position from the 10th
// on (as far as the label text offers units).
std::u16string MoneyUnitText(int32_t digitCount) {
    const std::u16string labels = GetMoneyLabelText();
    std::u16string units(labels.rbegin(), labels.rend());
    for (int32_t position = 10; position <= digitCount; ++position) {
        size_t index = 3 + static_cast<size_t>(position - 10);
        if (index >= labels.size()) break;
        units.insert(units.begin(), labels[index]);
    }
    return units;
}

// The label font takes the grid's font, and the grid's font shrinks to 5/6 of its size.
void SplitMoneyFonts(CVXCharGridBox& grid) {
    const marvane::CmvFont* font = grid.Font.GetEffectiveFont();
    if (!font) return;
    grid.LabelFont.ToDefault();
    grid.LabelFont.SetPendingData(std::make_unique<marvane::CmvFontData>(*font));
    auto digits = std::make_unique<marvane::CmvFontData>(*font);
    digits->size *= kMoneyDigitFontRatio;
    grid.Font.ToDefault();
    grid.Font.SetPendingData(std::move(digits));
}

CVXCharGridBox* AsGrid(std::unique_ptr<CVXControl>& control) {
    return control ? control->AsCharGridBox() : nullptr;
}

}  // namespace

void CVXControls::ConvertLineShape(CVXShapeBox* box) {
    CVXControl* added = Add(vxctLine);
    if (!added) return;
    CVXLine* line = added->AsLine();
    line->Assign(*box);
    const double l = box->Left, t = box->Top, w = box->Width, h = box->Height;
    const std::u16string& type = box->Tag;
    double x1 = l, y1 = t, x2 = l + w, y2 = t;
    if (type == u"TopLeftToBottomRight") {
        y2 = t + h;
    } else if (type == u"BottomLeftToTopRight") {
        y1 = t + h;
    } else if (type == u"MiddleLeftToMiddleRight") {
        y1 = y2 = t + h / 2;
    } else if (type == u"BottomLeftToBottomRight") {
        y1 = y2 = t + h;
    } else if (type == u"TopLeftToBottomLeft") {
        x2 = l;
        y2 = t + h;
    } else if (type == u"TopCenterToBottomCenter") {
        x1 = x2 = l + w / 2;
        y2 = t + h;
    } else if (type == u"TopRightToBottomRight") {
        x1 = x2 = l + w;
        y2 = t + h;
    }
    line->SetX1(x1);
    line->SetY1(y1);
    line->SetX2(x2);
    line->SetY2(y2);
    RemoveControl(box);
}

void CVXControls::ConvertMoneyTextBox(CVXTextBox* box) {
    CvxPropertyDecoderDocBase* decoder = GetOwner()->GetPropertyDecoder();
    VXMoneyLineSettings* money = decoder->GetMoneyLineSettings();
    if (!money || !(money->lineFlag || money->labelFlag)) return;
    const bool lineFlag = money->lineFlag, labelFlag = money->labelFlag;
    // The flags belong to the box just read; they never carry over to the next one.
    money->lineFlag = money->labelFlag = false;
    if (decoder->GetFormatVersion() > kLastMoneyLineVersion) return;

    const std::u16string expression = MoneyExpression(*box, labelFlag);
    std::unique_ptr<CVXControl> first = CreateControl(vxctCharGridBox);
    CVXCharGridBox* a = AsGrid(first);
    if (!a) return;
    a->Assign(*box);
    a->ClassPos = 2;
    a->PaddingLeft = a->PaddingRight = a->PaddingTop = a->PaddingBottom = 0;
    if (!(lineFlag && labelFlag)) (lineFlag ? a->Text : a->LabelText) = expression;
    a->GridCount = money->digitCount + 2;
    if (money->digitCount > 0) a->GridWidth = money->moneyWidth / money->digitCount;
    if (labelFlag) {
        a->Text = MoneyUnitText(money->digitCount);
        SplitMoneyFonts(*a);
    }
    RemoveControl(box);
    AppendItem(std::move(first));

    if (!(lineFlag && labelFlag)) return;
    std::unique_ptr<CVXControl> second = CreateControl(vxctCharGridBox);
    CVXCharGridBox* b = AsGrid(second);
    if (!b) return;
    b->Assign(*a);
    if (a->Dock != vxdsNone) {
        a->Dock = vxdsTop;
        a->Height = ConvertCmToUnit(0.5, GetOwner()->GetOwnerReport()->Unit);
        b->Dock = vxdsFill;
    } else {
        a->Height /= 2;
        b->Top = a->Top + a->Height;
        b->Height = a->Height;
    }
    b->Text = expression;
    b->LabelText.clear();
    AppendItem(std::move(second));
}

}  // namespace vexil
