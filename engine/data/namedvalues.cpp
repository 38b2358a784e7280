// Named values of the report (its parameters and named controls take values by name from data
// texts and queries) and the column value setters that deliver typed column values to fields or
// to those named values.
#include "engine/data/namedvalues.h"

#include "core/datetime.h"
#include "core/encodings.h"
#include "core/exceptions.h"
#include "core/memory.h"
#include "core/strings.h"
#include "engine/data/field.h"
#include "engine/model/controls/controltypes.h"
#include "engine/model/report/report.h"
#include "engine/model/values/variant.h"

namespace vexil {

namespace {

// Strict Base64 text (line breaks and blanks between symbols allowed) into bytes; false for
// anything else or for no bytes at all.
bool DecodeStrictBase64(const std::u16string& text, marvane::CmvMemory& out) {
    // Padding signs are collected together with the symbols, while blanks are dropped, so the
    // length tests below see the same text that the decoder gets.
    std::u16string symbols;
    symbols.reserve(text.size());
    size_t padding = 0;
    for (char16_t c : text) {
        if (c == u' ' || c == u'\t' || c == u'\r' || c == u'\n') continue;
        if (c == u'=') {
            // After the first padding sign a further symbol falls through to the refusal: "QQ=="
            // passes this loop, "QQ=Q" fails at its last letter.
            ++padding;
        } else if (marvane::IsBase64Symbol(c) && padding == 0) {
            symbols.push_back(c);
            continue;
        } else {
            return false;
        }
        symbols.push_back(c);
    }
    // Unpadded text may have 4n, 4n+2 or 4n+3 symbols; a remainder of 1 holds too few bits for a
    // byte. Padded text must fill its last group of four, so "QQ" and "QQ==" pass and "QQ=" with
    // its length of 3 fails.
    if (symbols.empty() || padding > 2 || symbols.size() % 4 == 1 ||
        (padding > 0 && symbols.size() % 4 != 0))
        return false;
    if (!marvane::Base64DecodeText(symbols.data(), static_cast<int>(symbols.size()), out))
        return false;
    return out.size > 0;
}

}  // namespace

// ---- Named values of the report ---------------------------------------------------------------

void CVXReport::SetNamedValue(const char16_t* name, const CvxVariant& value) {
    if (!name || !*name) return;
    // A parameter hides a control of the same name, because the lookup ends here once a parameter
    // is found.
    if (CVXParameter* parameter = FindParameterByName(name)) {
        parameter->SetValue(value);  // stored, marked set and converted to the data type
        return;
    }
    CVXControl* control = FindControlByName(name);
    if (!control) return;
    // The three text controls differ only in where their text lives, so one pointer stands for it.
    // It stays null for a picture box or another control, which is handled after the text branch.
    std::u16string* text = nullptr;
    if (auto* box = dynamic_cast<CVXStaticBox*>(control))
        text = &box->Text;
    else if (auto* memo = dynamic_cast<CVXMemoBox*>(control))
        text = &memo->Text;
    else if (auto* barcode = dynamic_cast<CVXBarcode*>(control))
        text = &barcode->Text;
    if (text) {
        if (value.IsEmpty()) {
            text->clear();
        } else {
            // ChangeType converts in place and the caller's value is const, so the conversion runs
            // on a copy.
            CvxVariant copy(value);
            copy.ChangeType(CvxVariant::kText);
            *text = copy.GetText();
        }
        return;
    }
    auto* picture = dynamic_cast<CVXPictureBox*>(control);
    if (!picture) return;
    // The kind of the value decides what it means for a picture: bytes are the image, a text is
    // picture data to load, an integer is an image index.
    switch (value.GetKind()) {
        case CvxVariant::kEmpty:
            // Both the index and the shared picture are reset, as leaving one would keep part of
            // the old picture's state.
            picture->ImageIndex = 0;
            picture->SetSharedPicture(nullptr);
            break;
        case CvxVariant::kBinary:
            // A binary value without bytes to point to leaves the present picture as it was.
            if (const marvane::CmvMemory* bytes = value.GetBinary())
                picture->ReplacePictureFromMemory(bytes->data(), bytes->size);
            break;
        case CvxVariant::kText:
            picture->LoadFromDataText(value.GetText().c_str());
            break;
        case CvxVariant::kInteger:
            picture->ImageIndex = value.AsInteger();
            break;
        // Float, currency, boolean and date-time values have no meaning for a picture and change
        // nothing.
        default:
            break;
    }
}

void CVXReport::SetNamedValueText(const char16_t* name, const char16_t* text) {
    if (!name) return;
    // While the image list loads, names do not reach parameters or controls: a value named "image"
    // adds one image to the list and other names are skipped.
    if (imageListLoading_) {
        if (!marvane::StrEqualAscii(name, "image")) return;
        marvane::CmvMemory bytes;
        // Missing text, text that is not strict Base64 and a result of 0 from the image list all
        // end in the same exception, so a bad item stops the load instead of being left out.
        if (!text || !DecodeStrictBase64(text, bytes) ||
            imageList_.AddFromMemory(bytes.data(), bytes.size) == 0)
            throw marvane::CmvException(u"Failed to load ImageList item");
        return;
    }
    if (!*name) return;
    if (CVXParameter* parameter = FindParameterByName(name)) {
        parameter->SetAsString(text);
        return;
    }
    CVXControl* control = FindControlByName(name);
    if (!control) return;
    // A null text empties the text controls, but the picture box receives the null pointer
    // unchanged.
    if (auto* box = dynamic_cast<CVXStaticBox*>(control))
        box->Text = text ? text : u"";
    else if (auto* memo = dynamic_cast<CVXMemoBox*>(control))
        memo->Text = text ? text : u"";
    else if (auto* barcode = dynamic_cast<CVXBarcode*>(control))
        barcode->Text = text ? text : u"";
    else if (auto* picture = dynamic_cast<CVXPictureBox*>(control))
        picture->LoadFromDataText(text);  // the data-location policy decides what it may read
}

// ---- Column value setters ---------------------------------------------------------------------

CvxOledbColumnValueSetter::~CvxOledbColumnValueSetter() = default;

void CvxOledbColumnValueSetter::SetOleDate(double oleDate) {
    // The conversion happens once here and the result goes through the virtual SetDateTime, so
    // both kinds of setter accept OLE dates without code of their own.
    SetDateTime(marvane::OleDateToDateTimeValue(oleDate));
}

void CvxOledbColumnValueSetterForRecordset::SetString(const char16_t* text) {
    field_->SetAsString(text);  // checks editability; null or empty makes the field null
}
void CvxOledbColumnValueSetterForRecordset::SetInteger(int32_t value) {
    field_->SetAsInteger(value);
}
void CvxOledbColumnValueSetterForRecordset::SetFloat(double value) {
    field_->SetAsFloat(value);
}
void CvxOledbColumnValueSetterForRecordset::SetCurrency(int64_t amountTimes10000) {
    field_->SetAsCurrency(amountTimes10000);
}
void CvxOledbColumnValueSetterForRecordset::SetBoolean(uint8_t value) {
    field_->SetAsBoolean(value != 0);
}
void CvxOledbColumnValueSetterForRecordset::SetVariant(const CvxVariant* value) {
    // A null pointer is passed on as an empty variant.
    field_->SetValue(value ? *value : CvxVariant());
}
void CvxOledbColumnValueSetterForRecordset::SetBinary(const uint8_t* bytes, int32_t count) {
    field_->LoadFromMemory(bytes, count);
}
void CvxOledbColumnValueSetterForRecordset::SetDateTime(int64_t value) {
    field_->SetAsDateTime(value);
}

void CvxOledbColumnValueSetterForMain::Send(const CvxVariant& value) {
    // The name is looked up anew for each value, since the setter keeps just the column name and
    // no pointer to a parameter or control.
    report_->SetNamedValue(columnName_.c_str(), value);
}
void CvxOledbColumnValueSetterForMain::SetString(const char16_t* text) {
    CvxVariant v;
    // A null text is sent as an empty text, not as an empty variant, so a parameter still receives
    // a value of the text kind.
    v.SetText(text ? text : u"");
    Send(v);
}
void CvxOledbColumnValueSetterForMain::SetInteger(int32_t value) {
    CvxVariant v;
    v.SetInteger(value);
    Send(v);
}
void CvxOledbColumnValueSetterForMain::SetFloat(double value) {
    CvxVariant v;
    v.SetFloat(value);
    Send(v);
}
void CvxOledbColumnValueSetterForMain::SetCurrency(int64_t amountTimes10000) {
    CvxVariant v;
    v.SetCurrency(amountTimes10000);
    Send(v);
}
void CvxOledbColumnValueSetterForMain::SetBoolean(uint8_t value) {
    CvxVariant v;
    v.SetBoolean(value != 0);
    Send(v);
}
void CvxOledbColumnValueSetterForMain::SetVariant(const CvxVariant* value) {
    Send(value ? *value : CvxVariant());
}
void CvxOledbColumnValueSetterForMain::SetBinary(const uint8_t* bytes, int32_t count) {
    CvxVariant v;
    v.SetBinary(bytes, count);  // a count of 0 or less leaves the value empty
    Send(v);
}
void CvxOledbColumnValueSetterForMain::SetDateTime(int64_t value) {
    CvxVariant v;
    v.SetDateTime(value);
    Send(v);
}

}  // namespace vexil
