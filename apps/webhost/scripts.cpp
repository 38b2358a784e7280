// Event scripts a request adds to the report it loads (the request's "scripts" array).
#include "apps/webhost/requesttext.h"
#include "apps/webhost/webhost.h"
#include "core/exceptions.h"
#include "core/json.h"

namespace vexil::webhost {

namespace {

constexpr char16_t kTextInjectionFailed[] = u"解析注入脚本代码不成功，错误信息：";
constexpr char16_t kTextDefinitionLead[] = u"\r\nJSON定义文本：\r\n";

// The report's events and their script properties.
struct ReportScript {
    // An event is compared as a whole and with its case, so "pagestart" matches nothing here. The
    // property is the name handed to SetScript.
    const char16_t* event;
    const char16_t* property;
};
// These events belong to the report itself, so they need neither a sender nor a detail grid. A new
// report-level event needs only a row here.
constexpr ReportScript kReportScripts[] = {
    {u"Initialize", u"InitializeScript"},   {u"ProcessBegin", u"ProcessBeginScript"},
    {u"ProcessEnd", u"ProcessEndScript"},   {u"PageStart", u"PageStartScript"},
    {u"PageEnd", u"PageEndScript"},         {u"PrintBegin", u"PrintBeginScript"},
    {u"PrintEnd", u"PrintEndScript"},       {u"ExportBegin", u"ExportBeginScript"},
    {u"ExportEnd", u"ExportEndScript"},
};
// These go to the detail recordset, so the loop over this table checks for a detail grid before it
// sets anything.
constexpr ReportScript kRecordsetScripts[] = {
    {u"BeforePostRecord", u"BeforePostRecordScript"},
    {u"ProcessRecord", u"ProcessRecordScript"},
    {u"PageProcessRecord", u"PageProcessRecordScript"},
};

std::u16string NodeToText(const marvane::CmvJsonNode& node) {
    std::u16string text;
    node.Write(text, u"\r\n", u"");
    return text;
}

// A printf-style "%s" filled with one text.
std::u16string Fill(const char16_t* pattern, const std::u16string& value) {
    // The first "%s" is replaced and the result is not scanned again, so a value that itself holds
    // "%s" stays as it is. A pattern without the mark comes back unchanged.
    std::u16string text(pattern);
    const size_t at = text.find(u"%s");
    if (at != std::u16string::npos) text.replace(at, 2, value);
    return text;
}

// Throws in every case, so callers carry on without a return and may use pointers they have just
// tested. Pass null for the element when the message already quotes its JSON; otherwise the
// element's text is appended so that the page can find the bad entry.
[[noreturn]] void Fail(const std::u16string& message, const marvane::CmvJsonNode* element) {
    std::u16string text = std::u16string(kTextInjectionFailed) + message;
    if (element) text += kTextDefinitionLead + NodeToText(*element);
    throw marvane::CvxException(text);
}

}  // namespace

// Must run after the template is loaded, since the scripts are set on objects that have to exist
// by then. Elements are handled in array order and the first bad one throws, which leaves the
// scripts of the earlier elements set. Both callers catch the exception and turn it into the error
// of the request.
void WebHost::InjectEventScripts(IWebReport& loaded) {
    const marvane::CmvJsonArrayNode* scripts = CurrentRequest().FindArray(u"scripts");
    if (!scripts) return;
    for (const auto& item : scripts->items()) {
        const CmvJsonObjectNode* element = item->AsObject();
        if (!element) Fail(Fill(u"注入脚本定义不正确，JSON文本为'%s'。", NodeToText(*item)), nullptr);
        const std::u16string event = ReadTextOption(*element, u"event");
        if (event.empty()) Fail(u"没有定义 'event' 参数", element);
        // Without "subreport" the script goes to the loaded report. With it, the grid check and
        // each lookup below work on the subreport instead.
        IWebReport* target = &loaded;
        const std::u16string subreport = ReadTextOption(*element, u"subreport");
        if (!subreport.empty()) {
            target = loaded.FindSubReport(subreport);
            if (!target) Fail(Fill(u"不存在名为 '%s' 的子报表", subreport), element);
        }
        const std::u16string sender = ReadTextOption(*element, u"sender");
        const std::u16string code = ReadTextOption(*element, u"code");
        // Captures the target by reference and is called after the subreport is chosen, so a grid
        // in the main report does not satisfy a script meant for a subreport without one.
        auto requireGrid = [&](const std::u16string& what) {
            if (!target->HasDetailGrid())
                Fail(Fill(u"报表中不存在明细网格，不能注入'%s'事件脚本", what), element);
        };
        auto set = [&](WebScriptTarget kind, const std::u16string& name,
                       const std::u16string& property) {
            return target->SetScript(kind, name, property, code);
        };
        bool handled = false;
        // The whole table is walked instead of stopping at a match. The flag is needed because an
        // event found in a table has no branch in the chain below and would end there as an
        // invalid one.
        for (const ReportScript& s : kReportScripts) {
            if (event != s.event) continue;
            set(WebScriptTarget::kReport, {}, s.property);
            handled = true;
        }
        for (const ReportScript& s : kRecordsetScripts) {
            if (event != s.event) continue;
            requireGrid(event);
            set(WebScriptTarget::kDetailRecordset, {}, s.property);
            handled = true;
        }
        if (handled) continue;
        if (event == u"BeforeSort") {
            requireGrid(event);
            set(WebScriptTarget::kReport, {}, u"BeforeSortScript");
        } else if (event == u"FieldGetDisplayText") {
            requireGrid(event);
            // The sender is the field's name. A result other than kDone is reported as a missing
            // field, and so is an empty sender that SetScript does not accept.
            if (set(WebScriptTarget::kField, sender, u"GetDisplayTextScript") !=
                WebScriptResult::kDone)
                Fail(Fill(u"不存在名为'%s'的字段", sender), element);
        } else if (event == u"GroupBegin" || event == u"GroupEnd") {
            requireGrid(event);
            if (set(WebScriptTarget::kGroup, sender,
                    event == u"GroupBegin" ? u"GroupBeginScript" : u"GroupEndScript") !=
                WebScriptResult::kDone)
                Fail(Fill(u"不存在名为'%s'的分组", sender), element);
        } else if (event == u"ControlCustomDraw") {
            if (set(WebScriptTarget::kControl, sender, u"CustomDrawScript") != WebScriptResult::kDone)
                Fail(Fill(u"不存在名为'%s'的部件框", sender), element);
        } else if (event == u"TextBoxGetDisplayText") {
            // Two failures are told apart here: no control has the name, or one has it but is no
            // text box.
            const WebScriptResult r = set(WebScriptTarget::kTextBox, sender, u"GetDisplayTextScript");
            if (r == WebScriptResult::kNotFound) Fail(Fill(u"不存在名为'%s'的部件框", sender), element);
            if (r == WebScriptResult::kWrongKind)
                Fail(Fill(u"部件框 '%s' 不是文本框类型", sender), element);
        } else if (event == u"SectionFormat") {
            WebScriptResult r = WebScriptResult::kNotFound;
            if (sender == u"PageHeader") {
                r = set(WebScriptTarget::kPageHeader, {}, u"FormatScript");
            } else if (sender == u"PageFooter") {
                r = set(WebScriptTarget::kPageFooter, {}, u"FormatScript");
            } else if (sender == u"ColumnTitle" || sender == u"ColumnContent") {
                // The sender goes into the message instead of the event, because "SectionFormat"
                // alone would not show which section needs the grid.
                requireGrid(sender);
                r = set(sender == u"ColumnTitle" ? WebScriptTarget::kColumnTitle
                                                 : WebScriptTarget::kColumnContent,
                        {}, u"FormatScript");
            } else if (sender == u"GroupHeader" || sender == u"GroupFooter") {
                requireGrid(sender);
                const std::u16string group = ReadTextOption(*element, u"group");
                r = set(sender == u"GroupHeader" ? WebScriptTarget::kGroupHeader
                                                 : WebScriptTarget::kGroupFooter,
                        group, u"FormatScript");
                // Group sections can fail on the group's name, so that case is reported first and
                // names the group. Other failures fall through to the check below, which names the
                // sender.
                if (r == WebScriptResult::kNotFound) Fail(Fill(u"不存在名为'%s'的分组", group), element);
            } else {
                // A sender that is none of the fixed words is taken as the name of a section, so a
                // section called "PageHeader" cannot be reached by name this way.
                r = set(WebScriptTarget::kNamedSection, sender, u"FormatScript");
            }
            if (r != WebScriptResult::kDone) Fail(Fill(u"不存在 '%s' 对应的报表节", sender), element);
        } else {
            Fail(Fill(u"event参数值 '%s' 不是有效的", event), element);
        }
    }
}

}  // namespace vexil::webhost
