// Templates, data and report sets carried inside a WebSocket message.
#include <climits>
#include <vector>

#include "apps/webhost/requesttext.h"
#include "apps/webhost/webhost.h"
#include "core/encodings.h"
#include "core/exceptions.h"
#include "core/strings.h"
#include "core/json.h"

namespace vexil::webhost {

namespace {

constexpr char16_t kTextNoTemplateJson[] = u"报表数据包格式错误，查找报表模板JSON数据失败。";
constexpr char16_t kTextBadTemplate[] =
    u"报表数据包格式错误，解析报表模板数据失败，报表模板可能已损坏，或不是要求的JSON格式。";
constexpr char16_t kTextNoPrefix[] = u"报表数据包格式错误，解析报表模板前缀标志失败。";
constexpr char16_t kTextIncomplete[] = u"报表数据包格式错误，报表模板数据完整性有误。";
constexpr char16_t kTextTemplateLoadFailed[] = u"载入报表模板失败，报表模板长度：";
constexpr char16_t kTextDataLoadFailed[] = u"载入报表数据失败，报表数据长度：";
constexpr char16_t kTextBadSetLength[] = u"报表集中生成长度信息错误。";
constexpr char16_t kTextBadSetPackage[] = u"报表集中生成数据包格式错误。";
constexpr char16_t kTextSubReportFailed[] = u"The sub-report of the report set cannot be made.";

std::u16string LengthText(size_t n) { return marvane::AsciiToUtf16(std::to_string(n).c_str()); }

[[noreturn]] void Raise(const char16_t* text) { throw marvane::CvxException(text); }

}  // namespace

// Returns the index just behind the template, which is where LoadReportData begins. A template is
// either a bare JSON object, its end found by balancing brackets, or decimal digits followed by
// "_WR" and the rest. The length counts from the underscore, and the marker stays in the text
// given to LoadFromStr: in "10_WRabcdefg" the digits end at index 2, so the template is
// "_WRabcdefg" and the result is 12.
size_t WebHost::LoadTemplatePackage(IWebReport& report, std::u16string_view text, size_t start,
                                    size_t end) {
    // Cutting the text at `end` but not at the front keeps indices valid for the whole message,
    // while no scan can run into the next report of a set.
    size_t pos = SkipWhiteSpace(text.substr(0, end), start);
    size_t templateEnd = 0;
    if (pos < end && text[pos] == u'{') {
        templateEnd = FindJsonObjectEnd(text.substr(0, end), pos);
        if (templateEnd == std::u16string_view::npos) Raise(kTextNoTemplateJson);
    } else {
        size_t digits = pos;
        uint64_t length = 0;
        while (digits < end && text[digits] >= u'0' && text[digits] <= u'9') {
            length = length * 10 + uint64_t(text[digits] - u'0');
            // Held one above INT32_MAX so that a long run of digits cannot wrap around to a small,
            // plausible length.
            if (length > uint64_t(INT32_MAX)) length = uint64_t(INT32_MAX) + 1;
            ++digits;
        }
        if (digits == pos) Raise(kTextBadTemplate);
        // The size test comes first because substr knows only the end of the whole text and could
        // take the marker from beyond `end`.
        if (end - digits < 3 || text.substr(digits, 3) != u"_WR") Raise(kTextNoPrefix);
        if (length > end - digits) Raise(kTextIncomplete);
        pos = digits;
        templateEnd = digits + size_t(length);
    }
    const std::u16string templateText(text.substr(pos, templateEnd - pos));
    if (!report.LoadFromStr(templateText))
        throw marvane::CvxException(std::u16string(kTextTemplateLoadFailed) +
                                    LengthText(templateText.size()));
    return templateEnd;
}

// An empty range means that the template came without data; the report is then left as it is.
void WebHost::LoadReportData(IWebReport& report, std::u16string_view text, size_t start,
                             size_t end) {
    if (start >= end) return;
    const std::u16string data(text.substr(start, end - start));
    report.CancelLoadData();
    if (!report.LoadDataFromXML(data))
        throw marvane::CvxException(std::u16string(kTextDataLoadFailed) + LengthText(data.size()));
}

// The array holds one length per sub-report, and the packages follow it without separators.
// "[5,7]" at index 0 ends at 5, giving the slices 5 to 10 and 10 to 17. Text behind the last slice
// is not looked at.
void WebHost::LoadReportSet(std::u16string_view text, size_t arrayStart) {
    const size_t arrayEnd = FindJsonArrayEnd(text, arrayStart);
    if (arrayEnd == std::u16string_view::npos) Raise(kTextBadSetLength);
    marvane::CmvArrayJson lengths;
    // Callers get one exception type: the CvxException raised here passes through, and a
    // CmvException is turned into one with the same message.
    try {
        if (!lengths.Parse(text.substr(arrayStart, arrayEnd - arrayStart)))
            Raise(kTextBadSetLength);
    } catch (const marvane::CvxException&) {
        throw;
    } catch (const marvane::CmvException& e) {
        throw marvane::CvxException(e.message());
    }
    // Cleared only once the array has parsed, so a malformed array leaves the loaded report alone.
    // A failure further down leaves it cleared or partly filled.
    report_.Clear();
    struct Entry {
        IWebReport* report;
        size_t dataStart;
        size_t end;
    };
    // Data waits here until all templates are loaded and InjectEventScripts has run over the whole
    // set.
    std::vector<Entry> entries;
    size_t sliceStart = arrayEnd;
    int32_t number = 0;
    for (const auto& item : lengths.array().items()) {
        ++number;
        const marvane::CmvJsonAtomNode* atom = item->AsAtom();
        // A length in quotes is refused, even if its text is a number.
        if (!atom || atom->IsString()) Raise(kTextBadSetLength);
        const int32_t length = ParseLeadingInt(atom->value());
        // A negative length would end the slice before it starts.
        if (length < 0 || size_t(length) > text.size() - sliceStart) Raise(kTextBadSetPackage);
        const size_t sliceEnd = sliceStart + size_t(length);
        IWebReport* sub = report_.AddSubReportHeader(number);
        if (!sub) Raise(kTextSubReportFailed);
        const size_t dataStart = LoadTemplatePackage(*sub, text, sliceStart, sliceEnd);
        entries.push_back({sub, dataStart, sliceEnd});
        sliceStart = sliceEnd;
    }
    InjectEventScripts(report_);
    for (const Entry& e : entries) LoadReportData(*e.report, text, e.dataStart, e.end);
}

}  // namespace vexil::webhost
