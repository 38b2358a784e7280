// The request's option keys onto the export option object, the printer, the client's window and
// the viewer, and the report events that go back to the page.
#include "apps/webhost/requesttext.h"
#include "apps/webhost/webhost.h"
#include "core/exceptions.h"
#include "core/json.h"
#include "core/lang.h"
#include "core/version.h"

namespace vexil::webhost {

using marvane::CmvJsonObjectNode;

namespace {

// Ends with a colon because the rejected value is appended to it when the exception is thrown.
constexpr char16_t kTextBadImageType[] = u"参数 'ImageType' 不正确，不能为：";
constexpr int kTextClientTitle = 28287;

// The events a page can subscribe to and their bits.
struct EventBit {
    const char16_t* name;
    uint32_t bit;
};
// Each name owns a single bit, so a page's whole subscription fits in one 32-bit mask; the 26
// names take bits 0 to 25.
constexpr EventBit kEventBits[] = {
    {u"BeforePostRecord", 0x1},         {u"BeforeSort", 0x2},
    {u"ChartRequestData", 0x4},         {u"ControlCustomDraw", 0x8},
    {u"ExportBegin", 0x10},             {u"ExportEnd", 0x20},
    {u"FetchRecord", 0x40},             {u"FieldGetDisplayText", 0x80},
    {u"GeneratePagesBegin", 0x100},     {u"GeneratePagesEnd", 0x200},
    {u"GroupBegin", 0x400},             {u"GroupEnd", 0x800},
    {u"Initialize", 0x1000},            {u"PageEnd", 0x2000},
    {u"PageProcessRecord", 0x4000},     {u"PageStart", 0x8000},
    {u"PrintAborted", 0x10000},         {u"PrintBegin", 0x20000},
    {u"PrintEnd", 0x40000},             {u"PrintPage", 0x80000},
    {u"ProcessBegin", 0x100000},        {u"ProcessEnd", 0x200000},
    {u"ProcessRecord", 0x400000},       {u"SectionFormat", 0x800000},
    {u"ShowPreviewWnd", 0x1000000},     {u"TextBoxGetDisplayText", 0x2000000},
};
// These two repeat the table's values for ExportEnd and PrintEnd, whose handlers test the mask
// themselves. A bit changed in the table must be changed here and in the handlers that pass a
// literal.
constexpr uint32_t kBitExportEnd = 0x20;
constexpr uint32_t kBitPrintEnd = 0x40000;

const char16_t* ExportTypeWord(int32_t type) {
    static const char16_t* const kWords[] = {u"xls", u"txt", u"htm", u"rtf",
                                             u"pdf", u"csv", u"img"};
    // Types count from 1, so type 5 reads index 4, "pdf". A type outside 1 to 7 is reported as
    // "img" instead of reading past the array.
    return type >= 1 && type <= 7 ? kWords[type - 1] : u"img";
}

// The response object the report's scripts filled, as the start of an event message.
void ReadResponse(IWebReport& report, CmvJsonObjectNode& out) {
    marvane::CmvObjectJson doc;
    try {
        if (doc.Parse(report.TransferResponse())) {
            for (const auto& [key, node] : doc.object().members()) {
                if (const marvane::CmvJsonAtomNode* atom = node->AsAtom()) {
                    if (atom->IsString())
                        out.SetString(key, atom->value());
                    else
                        out.SetLiteral(key, atom->value());
                }
            }
        }
    } catch (...) {
        // a response that does not parse adds nothing
    }
}

// ---- Option tables ----
struct BoolKey {
    const char16_t* key;
    bool fallback;
};
struct IntKey {
    const char16_t* key;
    int32_t fallback;
};

// Set on each option that has the cell-grid properties; the second value applies when the request
// does not give the key.
constexpr BoolKey kCellKeys[] = {{u"ColumnAsDetailGrid", false},
                                 {u"ExportPageBreak", true},
                                 {u"ExportPageHeaderFooter", true},
                                 {u"SameAsPrint", true},
                                 {u"SupressEmptyLines", false}};
// None of the values is 0, which lets ApplyExportOptions use 0 for "no such type". The words are
// compared exactly, so "PNG" or "jpeg" is refused.
constexpr OptionWord kImageTypes[] = {{u"bmp", 1}, {u"png", 2}, {u"jpg", 3}, {u"tif", 5}};
constexpr OptionWord kTextEncodes[] = {
    {u"Ansi", 1}, {u"UTF8", 2}, {u"Unicode", 3}, {u"UTF8Pure", 4}, {u"UTF8WithHead", 2}};
constexpr OptionWord kOrientations[] = {{u"portrait", 1}, {u"landscape", 2}};
// Holds only the words that differ from the normal case; callers pass 1 as the fallback for
// everything else. The range, edit mode and view mode tables work the same way, and the generate
// styles fall back to 3.
constexpr OptionWord kPageTypes[] = {{u"Odd", 2}, {u"Even", 3}};
constexpr OptionWord kRangeTypes[] = {{u"Current", 2}, {u"Selection", 3}};
constexpr OptionWord kDuplexKinds[] = {{u"Simplex", 1}, {u"Vertical", 2}, {u"Horizontal", 3}};
constexpr OptionWord kEditModes[] = {{u"ClickToEdit", 2}, {u"DblClickToEdit", 3}};
constexpr OptionWord kGenerateStyles[] = {
    {u"OnlyForm", 1}, {u"OnlyContent", 2}, {u"PreviewAll", 4}};
constexpr OptionWord kViewModes[] = {{u"SinglePage", 2}, {u"MultiPage", 3}};
// The words must be written in lower case here, because the page's names are lowered before they
// are compared. ApplyUiOptions also tests the values 2 to 5 directly to grey the matching menu
// items.
constexpr OptionWord kToolControls[] = {
    {u"sep", 1},           {u"print", 2},          {u"pagesetup", 3},    {u"printersetup", 4},
    {u"export", 5},        {u"mail", 6},           {u"continuouspage", 8}, {u"singlepage", 9},
    {u"multipage", 10},    {u"zoomin", 11},        {u"zoomout", 12},     {u"zoompercent", 13},
    {u"priorpage", 14},    {u"nextpage", 15},      {u"firstpage", 16},   {u"lastpage", 17},
    {u"curpageno", 18},    {u"close", 19},         {u"clip", 20},        {u"refresh", 21},
    {u"bookmark", 22},     {u"findtextbox", 30},   {u"find", 31},        {u"findagain", 32},
    {u"finddlg", 33},      {u"exportxls", 50},     {u"exporttxt", 51},   {u"exporthtm", 52},
    {u"exportrtf", 53},    {u"exportpdf", 54},     {u"exportcsv", 55},   {u"exportimg", 56},
    {u"exportxlsbtn", 60}, {u"exportpdfbtn", 61}};

// Takes the table's length from the array type, so a table can grow without a count to keep in
// step.
template <size_t N>
int32_t Word(std::u16string_view text, const OptionWord (&table)[N], int32_t fallback) {
    return LookupOptionWord(text, table, N, fallback);
}

std::u16string ToolbarLowerName(std::u16string text) {
    for (char16_t& c : text)
        if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
    return text;
}

// A folder name for the pictures of an HTML export: one plain name inside the export folder.
bool IsPlainFolderName(const std::u16string& name) {
    if (name.empty() || name.size() > 255 || name == u"." || name == u"..") return false;
    for (char16_t c : name)
        if (c < 0x20 || c == 0x7F || c == u'/' || c == u'\\' || c == u':') return false;
    return name.front() != u'.';
}

}  // namespace

// ---- Export options ----------------------------------------------------------------------------

void WebHost::ApplyExportOptions(IWebExportOption& option) {
    const CmvJsonObjectNode& r = CurrentRequest();
    const int32_t type = option.GetExportType();
    int32_t imageType = 0;
    // The image type is checked before a property is set. An absent or empty text means "png"; an
    // unknown word throws instead of falling back, so the page learns of its mistake.
    if (type == 7) {
        std::u16string text = ReadTextOption(r, u"ImageType");
        if (text.empty()) text = u"png";
        for (const OptionWord& w : kImageTypes)
            if (text == w.word) imageType = w.value;
        if (!imageType) throw marvane::CvxException(std::u16string(kTextBadImageType) + text);
    }
    if (option.IsCellOption())
        for (const BoolKey& k : kCellKeys) option.SetBool(k.key, ReadBoolOption(r, k.key, k.fallback));
    auto setBool = [&](const char16_t* key, bool fallback) {
        option.SetBool(key, ReadBoolOption(r, key, fallback));
    };
    auto setInt = [&](const char16_t* key, int32_t fallback) {
        option.SetInt(key, ReadIntOption(r, key, fallback));
    };
    auto setText = [&](const char16_t* key, const std::u16string& fallback) {
        option.SetText(key, ReadTextOption(r, key, fallback));
    };
    switch (type) {
        case 1:
            setBool(u"ToXlsxFormat", false);
            setBool(u"ColumnTitleForbidRepeat", false);
            setBool(u"ExpandRowHeight", false);
            setInt(u"MinColumnWidth", 2);
            setInt(u"MinRowHeight", 1);
            setInt(u"NewSheetRows", 0);
            setBool(u"OnlyExportDetailGrid", false);
            setBool(u"OnlyExportPureText", false);
            // Margins go through SetNumber because they may have fractions; the integer helper
            // would not carry them.
            for (const char16_t* key :
                 {u"PageBottomMargin", u"PageLeftMargin", u"PageRightMargin", u"PageTopMargin"})
                option.SetNumber(key, ReadNumberOption(r, key, 0));
            break;
        case 2: {
            // Unlike ImageType, an unknown encoding word is no error: it leaves 1, the value of
            // "Ansi".
            int32_t encode = 1;
            const std::u16string text = ReadTextOption(r, u"TextEncode", u"Ansi");
            for (const OptionWord& w : kTextEncodes)
                if (text == w.word) {
                    encode = w.value;
                    break;
                }
            option.SetInt(u"TextEncode", encode);
            setBool(u"UsingTabChar", true);
            break;
        }
        case 3: {
            const std::u16string folder = ReadTextOption(r, u"PicturePath", u"img");
            // The page chooses this folder, so it is checked before it reaches the option; a text
            // such as "../x" throws here.
            if (!IsPlainFolderName(folder))
                throw marvane::CvxException(
                    u"The picture folder 'PicturePath' must be one plain folder name; the "
                    u"pictures of an HTML export stay inside the export folder.");
            option.SetText(u"PicturePath", folder);
            break;
        }
        case 4:
            setText(u"Author", {});
            setText(u"Creator", {});
            break;
        case 5:
            setText(u"Author", {});
            setBool(u"Compressed", true);
            setText(u"Creator", {});
            setBool(u"FontEmbedding", false);
            for (const char16_t* key :
                 {u"Keywords", u"OwnerPassword", u"Producer", u"Subject", u"UserPassword"})
                setText(key, {});
            break;
        case 6:
            setText(u"DelimiterChar", u",");
            setText(u"QuoteText", u"\"");
            break;
        default:
            setBool(u"AllInOne", false);
            setInt(u"DPI", 96);
            setBool(u"DrawPageBox", true);
            option.SetInt(u"ImageType", imageType);
            setInt(u"VertGap", 0);
            break;
    }
    // Comes last because the extension of an export depends on options set above, such as the
    // image type or the xlsx choice. The page's own file name is not copied straight into the
    // option.
    option.SetText(u"FileName", MakeExportFileName(option));
}

// ---- Printer options -------------------------------------------------------------------------

void WebHost::ApplyPrinterOptions() {
    const CmvJsonObjectNode& r = CurrentRequest();
    IWebProperties& p = report_.Printer();
    auto has = [&](const char16_t* key) { return HasOption(r, key); };
    auto text = [&](const char16_t* key) { return ReadTextOption(r, key); };
    if (has(u"PrinterName")) p.SetText(u"PrinterName", text(u"PrinterName"));
    if (has(u"Collate")) p.SetBool(u"Collate", ReadBoolOption(r, u"Collate", true));
    if (has(u"Copies")) p.SetInt(u"Copies", ReadIntOption(r, u"Copies", 1));
    if (has(u"PaperName")) p.SetText(u"PaperName", text(u"PaperName"));
    if (has(u"PaperSize")) p.SetInt(u"PaperSize", ReadIntOption(r, u"PaperSize", 0));
    if (has(u"PaperWidth")) p.SetNumber(u"PaperWidth", ReadNumberOption(r, u"PaperWidth", 0));
    if (has(u"PaperLength")) p.SetNumber(u"PaperLength", ReadNumberOption(r, u"PaperLength", 0));
    // A word that is in neither row of the table gives 0 here, whereas the page and range types
    // below give 1.
    if (has(u"PaperOrientation"))
        p.SetInt(u"PaperOrientation", Word(text(u"PaperOrientation"), kOrientations, 0));
    if (has(u"PrintPageType"))
        p.SetInt(u"PrintPageType", Word(text(u"PrintPageType"), kPageTypes, 1));
    if (has(u"PrintRangeType"))
        p.SetInt(u"PrintRangeType", Word(text(u"PrintRangeType"), kRangeTypes, 1));
    if (has(u"PrintRotation")) {
        const int32_t degrees = ReadIntOption(r, u"PrintRotation", 0);
        // Degrees become a count of quarter turns: 90 gives 1, 180 gives 2, 270 gives 3. Another
        // angle, such as 45, gives 0.
        p.SetInt(u"PrintRotation", degrees == 90 ? 1 : degrees == 180 ? 2 : degrees == 270 ? 3 : 0);
    }
    if (has(u"SelectionPrintPages")) p.SetText(u"SelectionPrintPages", text(u"SelectionPrintPages"));
    if (has(u"PaperSource")) p.SetInt(u"PaperSource", ReadIntOption(r, u"PaperSource", 0));
    if (has(u"Duplex")) p.SetInt(u"Duplex", Word(text(u"Duplex"), kDuplexKinds, 0));
    if (has(u"SheetPages")) {
        const int32_t n = ReadIntOption(r, u"SheetPages", 1);
        // The property takes a position in the list 1, 2, 4, 6, 8, 16 and not the page count
        // itself: 4 pages per sheet are stored as 3, 16 as 6. A count outside the list, such as 9,
        // is stored as 1.
        p.SetInt(u"SheetPages", n == 2 ? 2 : n == 4 ? 3 : n == 6 ? 4 : n == 8 ? 5 : n == 16 ? 6 : 1);
    }
    if (has(u"SheetPaperSize")) p.SetInt(u"SheetPaperSize", ReadIntOption(r, u"SheetPaperSize", 0));
}

// ---- Window and viewer options ---------------------------------------------------------------

void WebHost::ApplyUiOptions() {
    const CmvJsonObjectNode& r = CurrentRequest();
    const int32_t language = ReadIntOption(r, u"lang", 0);
    // Zero, the value for an absent key, and negative numbers leave the language as it is.
    if (language > 0) {
        report_.SetLanguage(language);
        if (viewer_) viewer_->UpdateLanguage();
    }
    const std::u16string title = ReadTextOption(r, u"title");
    if (!title.empty()) {
        frame_.SetTitle(title);
    } else {
        std::u16string name;
        // The title must be set even when the language text cannot be loaded, so a failure here
        // falls back to a fixed name and does not end the request.
        try {
            name = marvane::GetLangText(kTextClientTitle);
        } catch (...) {
            name = u"WEB报表客户端";
        }
        frame_.SetTitle(name + u"(V" + marvane::GetVersionInfoText() + u" " +
                        marvane::GetBuildDateText() + u")");
    }
    const bool menu = ReadBoolOption(r, u"menu", true);
    frame_.SetMenu(menu);
    const std::u16string buttons = ReadTextOption(r, u"buttons");
    if (!buttons.empty() && viewer_) {
        // Starts from the standard toolbar, so the changes of an earlier request do not pile up.
        viewer_->ResetToolbar();
        size_t from = 0;
        // The parts are separated by "|"; a leading "+" adds a control and a bare name removes it.
        // "+find|Print" adds 31, then removes 2 and greys its two menu items. For the last part
        // the missing bar is taken to be at the end of the text, so the next start lies beyond it
        // and the loop ends.
        while (from <= buttons.size()) {
            size_t bar = buttons.find(u'|', from);
            if (bar == std::u16string::npos) bar = buttons.size();
            std::u16string part = buttons.substr(from, bar - from);
            from = bar + 1;
            const bool add = !part.empty() && part.front() == u'+';
            if (add) part.erase(0, 1);
            const std::u16string name = ToolbarLowerName(part);
            int32_t control = 0;
            for (const OptionWord& w : kToolControls)
                if (name == w.word) control = w.value;
            // Empty parts and unknown names end up with 0 and are skipped without an error.
            if (control <= 0) continue;
            if (add) {
                viewer_->AddToolbarControl(control);
                continue;
            }
            viewer_->RemoveToolbarControl(control);
            // Greying keeps the window menu from offering a command whose button was taken away;
            // with the menu hidden there is nothing to grey.
            if (!menu) continue;
            static const int32_t kPrintItems[] = {33007, 33008};
            static const int32_t kPageSetupItems[] = {33009};
            static const int32_t kPrinterSetupItems[] = {33010};
            static const int32_t kExportItems[] = {32998, 32999, 33000, 33001, 33002, 33003, 33004};
            // 2, 3, 4 and 5 are "print", "pagesetup", "printersetup" and "export" in
            // kToolControls. The count passed along must equal the length of the array.
            if (control == 2) frame_.GreyMenuItems(kPrintItems, 2);
            if (control == 3) frame_.GreyMenuItems(kPageSetupItems, 1);
            if (control == 4) frame_.GreyMenuItems(kPrinterSetupItems, 1);
            if (control == 5) frame_.GreyMenuItems(kExportItems, 7);
        }
        viewer_->UpdateToolbar();
    }
    // Without the key the icon stays as it is. A wish to hide it while the service runs changes
    // neither the icon nor trayIconShown_.
    if (HasOption(r, u"showTrayicon")) {
        if (ReadBoolOption(r, u"showTrayicon", true)) {
            frame_.InstallTrayIcon();
            trayIconShown_ = true;
        } else if (!IsSocketServiceRunning()) {
            // While the service runs, the tray icon is the user's way to end the client.
            frame_.RemoveTrayIcon();
            trayIconShown_ = false;
        }
    }
    ApplyViewerOptions();
}

// Does nothing without a viewer. As with the printer, only keys the request holds are set, so the
// viewer keeps its other settings.
void WebHost::ApplyViewerOptions() {
    if (!viewer_) return;
    const CmvJsonObjectNode& r = CurrentRequest();
    auto has = [&](const char16_t* key) { return HasOption(r, key); };
    auto text = [&](const char16_t* key) { return ReadTextOption(r, key); };
    if (has(u"EditMode")) viewer_->SetInt(u"EditMode", Word(text(u"EditMode"), kEditModes, 1));
    if (has(u"GenerateStyle"))
        viewer_->SetInt(u"GenerateStyle", Word(text(u"GenerateStyle"), kGenerateStyles, 3));
    for (const char16_t* key : {u"ShowBookmark", u"ShowMarginCorner", u"ShowPrintDlg",
                                u"ShowRuler", u"ShowToolbar"})
        if (has(key)) viewer_->SetBool(key, ReadBoolOption(r, key, true));
    if (has(u"ColPages")) viewer_->SetInt(u"ColPages", ReadIntOption(r, u"ColPages", 0));
    if (has(u"RowPages")) viewer_->SetInt(u"RowPages", ReadIntOption(r, u"RowPages", 0));
    if (has(u"ViewMode")) viewer_->SetInt(u"ViewMode", Word(text(u"ViewMode"), kViewModes, 1));
    if (has(u"ZoomPercent")) viewer_->SetInt(u"ZoomPercent", ReadIntOption(r, u"ZoomPercent", 0));
}

// ---- Report events ---------------------------------------------------------------------------

void WebHost::UpdateEventSubscription() {
    const CmvJsonObjectNode& r = CurrentRequest();
    // On unless the page turns it off: the end messages of prints and exports are then sent even
    // without a subscription.
    endMessageFlag_ = ReadBoolOption(r, u"message", true);
    eventMask_ = 0;
    const std::u16string names = ReadTextOption(r, u"responseEvents");
    size_t from = 0;
    while (from < names.size()) {
        size_t semicolon = names.find(u';', from);
        if (semicolon == std::u16string::npos) semicolon = names.size();
        const std::u16string_view part = std::u16string_view(names).substr(from, semicolon - from);
        // Names must match exactly, letter case and blanks included; an unknown name adds no bit.
        for (const EventBit& e : kEventBits)
            if (part == e.name) eventMask_ |= e.bit;
        from = semicolon + 1;
    }
}

void WebHost::SendEventMessage(const char16_t* name, uint32_t bit) {
    // Tested before the response is read, because reading empties it: what a script wrote during
    // an event without a subscriber stays for the next message that is sent.
    if (!(eventMask_ & bit)) return;
    CmvJsonObjectNode message;
    ReadResponse(report_, message);
    SendReply(message, u"event", name);
}

void WebHost::OnInitialize() { SendEventMessage(u"Initialize", 0x1000); }
void WebHost::OnGeneratePagesBegin() { SendEventMessage(u"GeneratePagesBegin", 0x100); }
void WebHost::OnGeneratePagesEnd() { SendEventMessage(u"GeneratePagesEnd", 0x200); }
void WebHost::OnPrintBegin() { SendEventMessage(u"PrintBegin", 0x20000); }

// Reports the values read back from the printer object rather than those the page asked for, so
// settings that came from the report itself are included.
void WebHost::OnPrintEnd() {
    if (!endMessageFlag_ && !(eventMask_ & kBitPrintEnd)) return;
    CmvJsonObjectNode message;
    ReadResponse(report_, message);
    message.SetString(u"type", u"print");
    IWebProperties& printer = report_.Printer();
    std::u16string text;
    int32_t copies = 1;
    bool collate = false;
    // A getter that fails leaves its output untouched, so its answer has to be tested each time;
    // otherwise a missing PaperName would repeat the printer's name, as both use the same
    // variable.
    message.SetString(u"PrinterName", printer.GetText(u"PrinterName", text) ? text : u"");
    message.SetString(u"PaperName", printer.GetText(u"PaperName", text) ? text : u"");
    message.SetInteger(u"Copies", printer.GetInt(u"Copies", copies) ? copies : 1);
    message.SetBool(u"Collate", printer.GetBool(u"Collate", collate) && collate);
    SendReply(message, u"event", u"PrintEnd");
}

void WebHost::OnExportBegin(IWebExportOption& option) {
    try {
        ApplyExportOptions(option);
    } catch (const marvane::CmvException& e) {
        // ExportDirect only answers true or false, so the text is kept here, as UTF-8, before the
        // exception goes on.
        exportError_ = marvane::Utf16ToUtf8(e.message());
        throw;  // the export stops here
    }
    // Sent only once the options were accepted; a refused export raises no ExportBegin message.
    SendEventMessage(u"ExportBegin", 0x10);
}

void WebHost::OnExportEnd(IWebExportOption& option) {
    std::u16string fileName;
    option.GetText(u"FileName", fileName);
    // Recorded whether or not a message goes out. The path is empty when the option has no
    // FileName.
    lastExportPath_ = fileName;
    if (endMessageFlag_ || (eventMask_ & kBitExportEnd)) {
        CmvJsonObjectNode message;
        ReadResponse(report_, message);
        message.SetString(u"type", ExportTypeWord(option.GetExportType()));
        message.SetString(u"FileName", fileName);
        SendReply(message, u"event", u"ExportEnd");
    }
    // Opens the file only if it is the very path of the export now running, so an export that
    // ended under another name is left alone. The empty test keeps two empty paths from counting
    // as a match.
    if (openWhenExported_ && !runningExportPath_.empty() && fileName == runningExportPath_)
        OpenExportedFile(fileName);
}

}  // namespace vexil::webhost
