// What the HTML text layout asks its report: how to treat blank characters, which picture an
// HTML text means by an image index, and the bytes of a picture or style sheet it names by
// address. The report implements it, from its per-report options, its image list and the
// location rules of its source.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace vexil {

class CVXPicture;

class CvxHtmlOptions {
public:
    // Blank-character treatments.
    enum : int32_t { kBlankCharsAuto = 0, kBlankCharsStandard = 1, kBlankCharsPlainText = 2 };

    virtual ~CvxHtmlOptions();
    virtual int32_t GetBlankCharsAction() = 0;
    // The picture at a 1-based index; null outside the pictures.
    virtual CVXPicture* GetImage(int32_t index) = 0;
    // The bytes at a location an HTML text names (an "img" source, a linked or imported style
    // sheet): false, and nothing read, unless the process allows external HTML resources and the
    // location passes the rules for the text's report. A failure is logged, never thrown.
    virtual bool LoadHtmlResource(const std::u16string& location, std::string& bytes);
};

// Whether HTML texts may read pictures and style sheets by address (http, https, local files);
// off by default, set by the host from its configuration at start-up.
void SetHtmlExternalResources(bool allowed);
bool GetHtmlExternalResources();

// A report's own settings of the per-report options. Only names of the option table are kept,
// each with one of its allowed values; an option without a setting has the table's default. The
// table has one entry: "HtmlBlankCharsAction", default "Auto", allowed "Standard" and
// "PlainText".
class VXReportOptions {
public:
    // Names are matched exactly; an unknown name does nothing. An allowed value is stored; any
    // other value (the default "Auto" and the empty text among them) removes the setting.
    void Set(const char16_t* name, const char16_t* value);
    // The stored value, else the default; empty for an unknown name.
    std::u16string Get(const char16_t* name) const;
    // As Get; null for an unknown name.
    const char16_t* Find(const char16_t* name) const;
    void Clear() { values_.reset(); }

private:
    // Created on the first setting, dropped when its last entry goes.
    std::unique_ptr<std::map<std::u16string, std::u16string>> values_;
};

// The blank-character treatment that an option value names: 1 "Standard", 2 "PlainText", 0
// anything else (a value is read up to the first ";").
int32_t BlankCharsActionOf(const char16_t* optionValue);

}  // namespace vexil
