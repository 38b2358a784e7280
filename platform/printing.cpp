/*
 * Describes printers and their papers, and prints by drawing pages into a PDF file through cairo.
 * A backend opens a document for a printer; the document then takes StartDoc, StartPage and
 * EndPage for each page, and EndDoc, which closes the file and delivers it. Derived documents
 * decide where the file is made, how it is delivered and whether it is removed afterwards: one
 * kind sends it to CUPS, the other leaves it in a folder. The process shares one backend behind a
 * lock, CUPS unless another is set. Paper lengths are tenths of a millimetre until converted for
 * output.
 */
#include "platform/printing.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string_view>

#include <fcntl.h>
#include <unistd.h>

#include <cups/cups.h>
#include <unicode/ustring.h>

#include "platform/cairolibrary.h"
#include "platform/cupslibrary.h"
#include "platform/ondemand.h"

namespace vexil::platform {

namespace {

// One UTF-16 unit needs at most 3 bytes (a surrogate pair takes 4 for its two units), so the
// buffer fits any text in one pass, with a byte over for the terminator. "A4" gets 7 bytes and is
// cut back to 2. An unpaired surrogate becomes U+FFFD instead of failing the conversion.
std::string ToUtf8(std::u16string_view text) {
    std::string out(text.size() * 3 + 1, '\0');
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strToUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &length,
                       reinterpret_cast<const UChar*>(text.data()),
                       static_cast<int32_t>(text.size()), 0xFFFD, nullptr, &status);
    if (U_FAILURE(status)) return {};
    out.resize(static_cast<size_t>(length));
    return out;
}

// UTF-8 never has fewer bytes than the UTF-16 text has units, so the byte count plus a terminator
// is room enough. Malformed bytes become U+FFFD; an ICU error gives an empty string.
std::u16string FromUtf8(std::string_view text) {
    std::u16string out(text.size() + 1, u'\0');
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()),
                         &length, text.data(), static_cast<int32_t>(text.size()), 0xFFFD, nullptr,
                         &status);
    if (U_FAILURE(status)) return {};
    out.resize(static_cast<size_t>(length));
    return out;
}

// clang-format off
const PaperSizeEntry kPaperTable[] = {
    {1, 2159, 2794, u"Letter"}, {3, 2794, 4318, u"Tabloid"}, {4, 4318, 2794, u"Ledger"},
    {5, 2159, 3556, u"Legal"}, {6, 1397, 2159, u"Statement"}, {7, 1841, 2667, u"Executive"},
    {8, 2970, 4200, u"A3"}, {9, 2100, 2970, u"A4"}, {11, 1480, 2100, u"A5"},
    {12, 2570, 3640, u"B4 (JIS)"}, {13, 1820, 2570, u"B5 (JIS)"}, {14, 2159, 3302, u"Folio"},
    {15, 2150, 2750, u"Quarto"}, {16, 2540, 3556, u"10x14"}, {17, 2794, 4318, u"11x17"},
    {18, 2159, 2794, u"Note"}, {19, 984, 2254, u"Envelope #9"}, {20, 1047, 2413, u"Envelope #10"},
    {21, 1143, 2635, u"Envelope #11"}, {22, 1206, 2794, u"Envelope #12"},
    {23, 1270, 2921, u"Envelope #14"}, {24, 4318, 5588, u"C size sheet"},
    {25, 5588, 8636, u"D size sheet"}, {26, 8636, 11176, u"E size sheet"},
    {27, 1100, 2200, u"Envelope DL"}, {28, 1620, 2290, u"Envelope C5"},
    {29, 3240, 4580, u"Envelope C3"}, {30, 2290, 3240, u"Envelope C4"},
    {31, 1140, 1620, u"Envelope C6"}, {32, 1140, 2290, u"Envelope C65"},
    {33, 2500, 3530, u"Envelope B4"}, {34, 1760, 2500, u"Envelope B5"},
    {35, 1760, 1250, u"Envelope B6"}, {36, 1100, 2300, u"Envelope"},
    {37, 984, 1905, u"Envelope Monarch"}, {38, 920, 1651, u"6 3/4 Envelope"},
    {39, 3778, 2794, u"US Std Fanfold"}, {40, 2159, 3048, u"German Std Fanfold"},
    {41, 2159, 3302, u"German Legal Fanfold"}, {42, 2500, 3530, u"B4 (ISO)"},
    {43, 1000, 1480, u"Japanese Postcard"}, {44, 2286, 2794, u"9x11"}, {45, 2540, 2794, u"10x11"},
    {46, 3810, 2794, u"15x11"}, {47, 2200, 2200, u"Envelope Invite"},
    {50, 2413, 3048, u"Letter Extra"}, {51, 2413, 3810, u"Legal Extra"},
    {53, 2354, 3223, u"A4 Extra"}, {57, 2270, 3560, u"Super A"}, {58, 3050, 4870, u"Super B"},
    {59, 2159, 3223, u"Letter Plus"}, {60, 2100, 3300, u"A4 Plus"},
    {61, 1480, 2100, u"A5 Transverse"}, {63, 3220, 4450, u"A3 Extra"},
    {64, 1740, 2350, u"A5 Extra"}, {65, 2010, 2760, u"B5 (ISO) Extra"}, {66, 4200, 5940, u"A2"},
    {69, 2000, 1480, u"Japanese Double Postcard"}, {70, 1050, 1480, u"A6"},
    {71, 2400, 3320, u"Japanese Envelope Kaku #2"}, {72, 2160, 2770, u"Japanese Envelope Kaku #3"},
    {73, 1200, 2350, u"Japanese Envelope Chou #3"}, {74, 900, 2050, u"Japanese Envelope Chou #4"},
    {88, 1280, 1820, u"B6 (JIS)"}, {89, 1820, 1280, u"B6 (JIS) Rotated"},
    {90, 3049, 2795, u"12x11"}, {91, 1050, 2350, u"Japan Envelope You #4"},
    {93, 1460, 2150, u"PRC 16K"}, {94, 970, 1510, u"PRC 32K"},
    {96, 1020, 1650, u"PRC Envelope #1"}, {97, 1020, 1760, u"PRC Envelope #2"},
    {98, 1250, 1760, u"PRC Envelope #3"}, {99, 1100, 2080, u"PRC Envelope #4"},
    {100, 1100, 2200, u"PRC Envelope #5"}, {101, 1200, 2300, u"PRC Envelope #6"},
    {102, 1600, 2300, u"PRC Envelope #7"}, {103, 1200, 3090, u"PRC Envelope #8"},
    {104, 2290, 3240, u"PRC Envelope #9"}, {105, 3240, 4580, u"PRC Envelope #10"},
};
// clang-format on
constexpr int32_t kPaperTableCount = sizeof(kPaperTable) / sizeof(kPaperTable[0]);

// Tenths of a millimetre to device pixels of the document resolution, and to PDF points.
int TenthsToDevice(int32_t tenths) {
    // An inch is 254 tenths of a millimetre. The result is rounded to the nearest pixel, not cut
    // off.
    return static_cast<int>(std::lround(tenths * IvxPrintDocument::kResolution / 254.0));
}
double TenthsToPoints(int32_t tenths) {
    // Left unrounded because PDF sizes may be fractions: an A4 width of 2100 gives about 595.28
    // points and its length of 2970 about 841.89.
    return tenths * 72.0 / 254.0;
}

}  // namespace

const PaperSizeEntry* GetPaperSizeTable(int32_t* count) {
    if (count) *count = kPaperTableCount;
    return kPaperTable;
}

const PaperSizeEntry* FindPaperSizeEntry(int32_t kind) {
    for (const auto& e : kPaperTable)
        if (e.kind == kind) return &e;
    return nullptr;
}

// Both sides must lie within the tolerance, bounds included, and the first row in table order
// wins. Several rows share a size, so the order decides the code: 2159 x 2794 gives 1 (Letter) and
// not 18 (Note). The sides are not swapped: 4318 x 2794 is Ledger, while 2794 x 4318 is Tabloid.
const PaperSizeEntry* FindPaperSizeEntryBySize(int32_t width, int32_t length, int32_t tolerance) {
    for (const auto& e : kPaperTable)
        if (std::abs(e.width - width) <= tolerance && std::abs(e.length - length) <= tolerance)
            return &e;
    return nullptr;
}

// The pointer leads into the papers vector, so it is good only until that vector changes.
const PrinterPaper* PrinterInfo::FindPaper(int32_t kind) const {
    for (const auto& p : papers)
        if (p.kind == kind) return &p;
    return nullptr;
}

// ---- Documents ----------------------------------------------------------------------------------

IvxPrintDocument::IvxPrintDocument(const VXDEVMODE& devMode, const PrinterInfo& printer)
    : devMode_(devMode), printer_(printer) {}

// Reached with a document still open, this discards the file. Finish calls none of the virtual
// hooks, which matters because the derived part is already gone at this point.
IvxPrintDocument::~IvxPrintDocument() {
    if (surface_) Finish(false);
}

// StartPage reads these settings afresh, so a change between pages gives the next page its new
// size or orientation. A page already started keeps the size it has in the PDF.
void IvxPrintDocument::Reset(const VXDEVMODE& devMode) {
    devMode_ = devMode;
}

// A custom size has no entry among the printer's papers, and a code the printer does not list
// finds none either. Callers treat null as having no margins.
const PrinterPaper* IvxPrintDocument::CurrentPaper() const {
    if (devMode_.paperSize == kPaperKindCustom) return nullptr;
    return printer_.FindPaper(devMode_.paperSize);
}

// The stored width and length describe the upright sheet; orientation 2 (landscape) swaps them. A4
// is 2100 wide upright and 2970 wide in landscape.
int IvxPrintDocument::GetPhysicalWidth() const {
    return TenthsToDevice(devMode_.orientation == 2 ? devMode_.paperLength : devMode_.paperWidth);
}

int IvxPrintDocument::GetPhysicalHeight() const {
    return TenthsToDevice(devMode_.orientation == 2 ? devMode_.paperWidth : devMode_.paperLength);
}

// In landscape the sheet is turned so that its top edge lies at the left and its right edge at the
// top. With margins left 30, top 40 and right 50, the offsets come from 30 and 40 upright, and
// from 40 and 50 in landscape. GetPhysicalOffsetY has to follow the same turn.
int IvxPrintDocument::GetPhysicalOffsetX() const {
    const PrinterPaper* p = CurrentPaper();
    if (!p) return 0;
    return TenthsToDevice(devMode_.orientation == 2 ? p->marginTop : p->marginLeft);
}

int IvxPrintDocument::GetPhysicalOffsetY() const {
    const PrinterPaper* p = CurrentPaper();
    if (!p) return 0;
    return TenthsToDevice(devMode_.orientation == 2 ? p->marginRight : p->marginTop);
}

// An open surface_ is what marks a document as started, so it is set only after every step that
// can fail. A refused start leaves no surface and no file behind.
bool IvxPrintDocument::StartDoc(const std::u16string& documentName) {
    if (surface_ || !LoadCairoLibrary()) return false;
    // The hook returns the path of a file it has already created, which reserves the name. From
    // here on each failure has to remove that file.
    path_ = MakeOutputPath();
    if (path_.empty()) return false;
    // Each page sets its own size; the first one stands for the document.
    const int32_t w = devMode_.orientation == 2 ? devMode_.paperLength : devMode_.paperWidth;
    const int32_t h = devMode_.orientation == 2 ? devMode_.paperWidth : devMode_.paperLength;
    // A size of zero or less is replaced by 1 point so that the surface can be made; StartPage
    // refuses to open a page of such a size.
    cairo_surface_t* s = cairo_pdf_surface_create(path_.c_str(), w > 0 ? TenthsToPoints(w) : 1,
                                                  h > 0 ? TenthsToPoints(h) : 1);
    // Cairo returns a surface object even on failure, so the status tells the outcome and the
    // object still has to be destroyed.
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        ::unlink(path_.c_str());
        path_.clear();
        return false;
    }
    // User units of 1/96 inch on a surface of points.
    cairo_surface_set_device_scale(s, 72.0 / 96.0, 72.0 / 96.0);
    const std::string title = ToUtf8(documentName);
    if (!title.empty()) cairo_pdf_surface_set_metadata(s, CAIRO_PDF_METADATA_TITLE, title.c_str());
    surface_ = s;
    docName_ = documentName;
    pages_ = 0;
    inPage_ = false;
    return true;
}

// Refuses a second page while one is open. The size comes from the current settings, so pages of
// one document may differ.
bool IvxPrintDocument::StartPage() {
    if (!surface_ || inPage_) return false;
    const int32_t w = devMode_.orientation == 2 ? devMode_.paperLength : devMode_.paperWidth;
    const int32_t h = devMode_.orientation == 2 ? devMode_.paperWidth : devMode_.paperLength;
    if (w <= 0 || h <= 0) return false;
    // Cairo takes a new page size only before anything is drawn on the page, so this comes before
    // the surface is handed out. The size is in points and is not affected by the device scale.
    cairo_pdf_surface_set_size(surface_, TenthsToPoints(w), TenthsToPoints(h));
    inPage_ = true;
    return cairo_surface_status(surface_) == CAIRO_STATUS_SUCCESS;
}

// Null between pages, so that nothing is drawn outside a StartPage and EndPage pair. The document
// keeps ownership of the surface.
cairo_surface_t* IvxPrintDocument::GetPageSurface() const {
    return inPage_ ? surface_ : nullptr;
}

// Showing the page writes it out and leaves the surface blank for the next one. The count decides
// in EndDoc whether there is anything to deliver.
bool IvxPrintDocument::EndPage() {
    if (!surface_ || !inPage_) return false;
    inPage_ = false;
    cairo_surface_show_page(surface_);
    ++pages_;
    return cairo_surface_status(surface_) == CAIRO_STATUS_SUCCESS;
}

// Needs an open surface. Finishing writes the rest of the PDF, so the status is read after it, to
// catch late write errors, and before the surface is destroyed. The file stays only if it was
// asked for and written without error.
void IvxPrintDocument::Finish(bool keep) {
    cairo_surface_finish(surface_);
    const bool ok = cairo_surface_status(surface_) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface_);
    surface_ = nullptr;
    inPage_ = false;
    if (!keep || !ok) ::unlink(path_.c_str());
    path_.clear();
}

// Refused while a page is open, and the document then stays open. With no pages the answer is
// still true, but nothing is delivered and the file is removed.
bool IvxPrintDocument::EndDoc() {
    if (!surface_ || inPage_) return false;
    // The PDF is complete only once the surface is finished, so this has to come before Deliver
    // reads the file.
    cairo_surface_finish(surface_);
    bool ok = cairo_surface_status(surface_) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface_);
    surface_ = nullptr;
    // A document without pages is not a job.
    if (ok && pages_ > 0) ok = Deliver(path_, docName_);
    // A failed delivery removes the file for every kind of document; after a good one
    // RemoveAfterDelivery decides.
    if (!ok || pages_ == 0 || RemoveAfterDelivery()) ::unlink(path_.c_str());
    path_.clear();
    return ok;
}

// Unlike EndDoc this also works in the middle of a page, and does nothing when no document is
// open.
void IvxPrintDocument::AbortDoc() {
    if (surface_) Finish(false);
}

IvxPrintBackend::~IvxPrintBackend() = default;

// ---- No printer ---------------------------------------------------------------------------------

namespace {

// Stands in where there is no printing: lists are empty, lookups fail and no document opens, so
// callers take the same paths as for an unknown printer.
class NoPrinterBackend : public IvxPrintBackend {
public:
    std::vector<std::u16string> EnumPrinters() override { return {}; }
    std::u16string GetDefaultPrinterName() override { return {}; }
    bool GetPrinterInfo(const std::u16string&, PrinterInfo&) override { return false; }
    std::unique_ptr<IvxPrintDocument> OpenDocument(const std::u16string&,
                                                   const VXDEVMODE&) override {
        return nullptr;
    }
};

// ---- File sink ----------------------------------------------------------------------------------

// Papers of the built-in table, as a printer offering them all.
std::vector<PrinterPaper> TablePapers() {
    // Margins and media names are not set here and keep the defaults of PrinterPaper.
    std::vector<PrinterPaper> out;
    for (const auto& e : kPaperTable) {
        PrinterPaper p;
        p.kind = e.kind;
        p.width = e.width;
        p.length = e.length;
        p.name = e.name;
        out.push_back(std::move(p));
    }
    return out;
}

// Its output file is itself the result: the PDF is written straight into the folder under a
// number.
class FileSinkDocument : public IvxPrintDocument {
public:
    FileSinkDocument(const VXDEVMODE& dm, const PrinterInfo& info, std::string folder)
        : IvxPrintDocument(dm, info), folder_(std::move(folder)) {}

protected:
    std::string MakeOutputPath() override {
        // The next free "<n>.pdf"; O_EXCL keeps parallel documents apart.
        for (int n = 1; n < 1000000; ++n) {
            std::string path = folder_ + "/" + std::to_string(n) + ".pdf";
            // The empty file holds the name after the descriptor is closed; cairo then opens the
            // same path and writes into it.
            int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
            if (fd >= 0) {
                ::close(fd);
                return path;
            }
            // Only a taken name is worth another try. Other errors, such as a missing folder,
            // would come back for every number.
            if (errno != EEXIST) return {};
        }
        return {};
    }
    // The file is already where it belongs, so there is nothing to send, and RemoveAfterDelivery
    // keeps EndDoc from deleting it.
    bool Deliver(const std::string&, const std::u16string&) override { return true; }
    bool RemoveAfterDelivery() const override { return false; }

private:
    std::string folder_;
};

// Offers a single printer under a fixed name, with every paper of the built-in table and custom
// sizes. Any other name is refused.
class FileSinkBackend : public IvxPrintBackend {
public:
    explicit FileSinkBackend(const std::u16string& folder) : folder_(folder) {}
    std::vector<std::u16string> EnumPrinters() override { return {kFileSinkPrinterName}; }
    std::u16string GetDefaultPrinterName() override { return kFileSinkPrinterName; }
    bool GetPrinterInfo(const std::u16string& name, PrinterInfo& out) override {
        if (name != kFileSinkPrinterName) return false;
        // Starts from a fresh value so that nothing from an earlier use of the caller's object
        // remains.
        out = PrinterInfo();
        out.name = name;
        out.port = folder_;
        out.defaults.deviceName = name;
        out.defaults.formName = u"A4";
        out.canCustomSize = true;
        out.papers = TablePapers();
        return true;
    }
    std::unique_ptr<IvxPrintDocument> OpenDocument(const std::u16string& name,
                                                   const VXDEVMODE& dm) override {
        PrinterInfo info;
        // Serves both as the check of the name and as the source of the paper list the document
        // looks up.
        if (!GetPrinterInfo(name, info)) return nullptr;
        return std::make_unique<FileSinkDocument>(dm, info, ToUtf8(folder_));
    }

private:
    std::u16string folder_;
};

// ---- CUPS ---------------------------------------------------------------------------------------

// CUPS is loaded when a printer is first asked for; without it no server is reachable.
#define VX_CUPS_ENTRIES(X)                                                                        \
    X(cupsAddOption) X(cupsCopyDestInfo) X(cupsEncryption) X(cupsFindDestSupported)             \
    X(cupsFreeDestInfo) X(cupsFreeDests) X(cupsFreeOptions) X(cupsGetDestMediaByIndex)          \
    X(cupsGetDestMediaCount) X(cupsGetDestMediaDefault) X(cupsGetDests2) X(cupsGetNamedDest)    \
    X(cupsGetOption) X(cupsLocalizeDestMedia) X(cupsPrintFile2) X(cupsServer) X(cupsSetServer)  \
    X(httpClose) X(httpConnect2) X(ippGetCount) X(ippGetString) X(ippPort)
// These pointers stay null until LoadCups has answered true, so no CUPS function may be called
// before that. Another CUPS function used below has to be added to the list, or its call would go
// to the library's own declaration and need linking. None of the entries is marked optional, so a
// single missing one makes CUPS unavailable.
VX_CUPS_ENTRIES(VX_DECLARE_LIBRARY_ENTRY)
const LibraryEntry kCupsEntries[] = {VX_CUPS_ENTRIES(VX_LIBRARY_ENTRY)};
#undef VX_CUPS_ENTRIES

bool LoadCups() {
    // Never destroyed: a printer may still be asked for while the process exits.
    static auto* library =
        new OnDemandLibrary(VEXIL_CUPS_LIBRARY, "CUPS", kCupsEntries, std::size(kCupsEntries));
    return library->Load();
}

// A connection to the configured server, closed when it goes away; null when the server cannot be
// reached within the time (or CUPS cannot be loaded). `server` is called once per backend,
// before its first connection: the server is then taken from the environment and client.conf.
struct CupsConnection {
    CupsConnection(int timeoutMs, std::once_flag* server) {
        if (!LoadCups()) return;
        // Has to run before cupsServer() is read on the next line. Documents pass null, because
        // their backend has connected once already.
        if (server) std::call_once(*server, [] { cupsSetServer(nullptr); });
        // AF_UNSPEC allows IPv4 and IPv6 alike, and the 1 asks for a blocking connection. A
        // failure gives null, which callers test through http.
        http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                            timeoutMs, nullptr);
    }
    ~CupsConnection() {
        if (http) httpClose(http);
    }
    CupsConnection(const CupsConnection&) = delete;
    CupsConnection& operator=(const CupsConnection&) = delete;
    http_t* http = nullptr;
};

// Frees a destination list on every way out. It is declared after the connection in its users and
// is therefore released before the connection closes.
struct CupsDests {
    ~CupsDests() {
        if (dests) cupsFreeDests(count, dests);
    }
    cups_dest_t* dests = nullptr;
    int count = 0;
};

// Null when the destination lacks the option. The text belongs to the destination, so it has to be
// used before cupsFreeDests.
const char* DestOption(const cups_dest_t* d, const char* name) {
    return cupsGetOption(name, d->num_options, d->options);
}

// CUPS gives sizes in hundredths of a millimetre. Adding 5 rounds to the nearest tenth for sizes
// of zero and up: 21590 gives 2159, and 10477 gives 1048, one off the 1047 of Envelope #10 in the
// table. Sizes are therefore compared with a tolerance.
int32_t HundredthsToTenths(int v) {
    return (v + 5) / 10;
}

// A null attribute, as CUPS gives for an option the printer does not support, counts as having no
// values.
bool AttrHasValue(ipp_attribute_t* attr, std::string_view value) {
    if (!attr) return false;
    for (int i = 0; i < ippGetCount(attr); ++i) {
        const char* s = ippGetString(attr, i, nullptr);
        if (s && value == s) return true;
    }
    return false;
}

// substr stops at the end of a shorter value, so such a value simply does not match. For
// "two-sided", the value "two-sided-long-edge" matches and "one-sided" does not.
bool AttrHasPrefix(ipp_attribute_t* attr, std::string_view prefix) {
    if (!attr) return false;
    for (int i = 0; i < ippGetCount(attr); ++i) {
        const char* s = ippGetString(attr, i, nullptr);
        if (s && std::string_view(s).substr(0, prefix.size()) == prefix) return true;
    }
    return false;
}

// Writes to a temporary file, which EndDoc removes whether or not the job was accepted.
class CupsDocument : public IvxPrintDocument {
public:
    CupsDocument(const VXDEVMODE& dm, const PrinterInfo& info, int timeoutMs)
        : IvxPrintDocument(dm, info), timeoutMs_(timeoutMs) {}

protected:
    std::string MakeOutputPath() override {
        const char* tmp = std::getenv("TMPDIR");
        std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/vexil-print-XXXXXX";
        // mkstemp replaces the six X characters in the string itself and creates the file, so path
        // holds the real name afterwards. An empty TMPDIR is treated like an unset one.
        int fd = ::mkstemp(path.data());
        if (fd < 0) return {};
        ::close(fd);
        return path;
    }
    bool RemoveAfterDelivery() const override { return true; }
    // Opens its own connection, since the one used to describe the printer was closed long before
    // the pages were drawn. Orientation is not sent as an option: the PDF pages already have the
    // turned size.
    bool Deliver(const std::string& pdfPath, const std::u16string& documentName) override {
        CupsConnection c(timeoutMs_, nullptr);
        if (!c.http) return false;
        const VXDEVMODE& dm = devMode_;
        int n = 0;
        cups_option_t* options = nullptr;
        // cupsAddOption may move the array and returns the new count, so each call has to pass on
        // both n and options.
        n = cupsAddOption("document-format", "application/pdf", n, &options);
        // A count of zero or less is sent as 1.
        n = cupsAddOption(CUPS_COPIES, std::to_string(dm.copies > 0 ? dm.copies : 1).c_str(), n,
                          &options);
        if (dm.copies > 1)
            n = cupsAddOption("multiple-document-handling",
                              dm.collate == 1 ? "separate-documents-collated-copies"
                                              : "separate-documents-uncollated-copies",
                              n, &options);
        // Always sent, so that one-sided printing also overrides a two-sided default of the
        // printer. 2 turns on the long edge, 3 on the short edge, and other values mean one side.
        n = cupsAddOption(CUPS_SIDES,
                          dm.duplex == 2   ? CUPS_SIDES_TWO_SIDED_PORTRAIT
                          : dm.duplex == 3 ? CUPS_SIDES_TWO_SIDED_LANDSCAPE
                                           : CUPS_SIDES_ONE_SIDED,
                          n, &options);
        // The printer's own media name is sent, not the paper code. Custom sizes and papers
        // without a name add no option, which leaves the choice of media to the printing system.
        if (const PrinterPaper* p = printer_.FindPaper(dm.paperSize); p && !p->media.empty())
            n = cupsAddOption(CUPS_MEDIA, p->media.c_str(), n, &options);
        const std::string name = ToUtf8(printer_.name);
        std::string title = ToUtf8(documentName);
        if (title.empty()) title = "Vexil";
        // Answers the job number, or 0 on failure. The file has been sent by the time it returns,
        // so EndDoc may delete it.
        int job = cupsPrintFile2(c.http, name.c_str(), pdfPath.c_str(), title.c_str(), n, options);
        cupsFreeOptions(n, options);
        return job > 0;
    }

private:
    int timeoutMs_;
};

// Connects anew for each request and keeps no list of printers, so every answer reflects the
// server at that moment.
class CupsBackend : public IvxPrintBackend {
public:
    // The server is taken from the environment and client.conf again when the backend is made.
    explicit CupsBackend(int timeoutMs) : timeoutMs_(timeoutMs) {}

    std::vector<std::u16string> EnumPrinters() override {
        std::vector<std::u16string> out;
        CupsConnection c(timeoutMs_, &server_);
        if (!c.http) return out;
        CupsDests d;
        d.count = cupsGetDests2(c.http, &d.dests);
        for (int i = 0; i < d.count; ++i) {
            // An instance is a saved set of options for a printer that is listed anyway, so it
            // would only repeat the name.
            if (d.dests[i].instance) continue;
            std::u16string name = FromUtf8(d.dests[i].name);
            // The default printer goes to the front and the others keep their order: A, B
            // (default), C becomes B, A, C.
            if (d.dests[i].is_default)
                out.insert(out.begin(), std::move(name));
            else
                out.push_back(std::move(name));
        }
        return out;
    }

    std::u16string GetDefaultPrinterName() override {
        CupsConnection c(timeoutMs_, &server_);
        if (!c.http) return {};
        CupsDests d;
        d.count = cupsGetDests2(c.http, &d.dests);
        for (int i = 0; i < d.count; ++i)
            if (d.dests[i].is_default && !d.dests[i].instance) return FromUtf8(d.dests[i].name);
        return {};
    }

    // Until the printer has been found, out is left untouched. After that the answer is true even
    // if its capabilities cannot be read.
    bool GetPrinterInfo(const std::u16string& name, PrinterInfo& out) override {
        if (name.empty()) return false;
        CupsConnection c(timeoutMs_, &server_);
        if (!c.http) return false;
        const std::string name8 = ToUtf8(name);
        cups_dest_t* dest = cupsGetNamedDest(c.http, name8.c_str(), nullptr);
        if (!dest) return false;
        out = PrinterInfo();
        out.name = name;
        if (const char* uri = DestOption(dest, "device-uri")) out.port = FromUtf8(uri);
        // The IPP number of the state: 3 idle, 4 processing, 5 stopped. An option that is absent
        // leaves the default in place, here and below.
        if (const char* s = DestOption(dest, "printer-state")) out.state = std::atoi(s);
        if (const char* s = DestOption(dest, "printer-is-accepting-jobs"))
            out.acceptingJobs = std::string_view(s) == "true";
        if (const char* s = DestOption(dest, "printer-state-reasons"))
            out.offlineReason = std::string_view(s).find("offline") != std::string_view::npos;
        out.defaults.deviceName = name;
        // Without this information the printer is still reported, but with an empty paper list and
        // the default flags.
        if (cups_dinfo_t* info = cupsCopyDestInfo(c.http, dest)) {
            ReadCapabilities(c.http, dest, info, out);
            cupsFreeDestInfo(info);
        }
        // cupsGetNamedDest allocates a single destination, freed as a list of one. This comes last
        // because the options and ReadCapabilities read from it.
        cupsFreeDests(1, dest);
        return true;
    }

    std::unique_ptr<IvxPrintDocument> OpenDocument(const std::u16string& name,
                                                   const VXDEVMODE& dm) override {
        PrinterInfo info;
        if (!GetPrinterInfo(name, info)) return nullptr;
        return std::make_unique<CupsDocument>(dm, info, timeoutMs_);
    }

private:
    // Expects a freshly reset out: paper codes are assigned against the papers collected so far,
    // and the default paper is then looked up among them.
    static void ReadCapabilities(http_t* http, cups_dest_t* dest, cups_dinfo_t* info,
                                 PrinterInfo& out) {
        out.canCollate =
            AttrHasValue(cupsFindDestSupported(http, dest, info, "multiple-document-handling"),
                         "separate-documents-collated-copies");
        out.canDuplex =
            AttrHasPrefix(cupsFindDestSupported(http, dest, info, CUPS_SIDES), "two-sided");
        // A printer that takes custom sizes lists its smallest one as a media name with this
        // prefix.
        out.canCustomSize =
            AttrHasPrefix(cupsFindDestSupported(http, dest, info, CUPS_MEDIA), "custom_min_");
        const int count = cupsGetDestMediaCount(http, dest, info, 0);
        // Sizes outside the table are numbered upwards from here in the order the printer lists
        // them, so such a code has a meaning only for this printer and this list.
        int32_t nextKind = kFirstPrinterPaperKind;
        for (int i = 0; i < count && i < 4096; ++i) {
            cups_size_t size;
            if (!cupsGetDestMediaByIndex(http, dest, info, i, 0, &size)) continue;
            PrinterPaper p;
            p.width = HundredthsToTenths(size.width);
            p.length = HundredthsToTenths(size.length);
            p.marginLeft = HundredthsToTenths(size.left);
            p.marginTop = HundredthsToTenths(size.top);
            p.marginRight = HundredthsToTenths(size.right);
            p.marginBottom = HundredthsToTenths(size.bottom);
            p.media = size.media;
            // Known sizes take the table's code, so a document's paper code means the same on
            // different printers. A medium of 21590 x 27940 becomes 2159 x 2794 and gets code 1,
            // Letter.
            if (const PaperSizeEntry* e = FindPaperSizeEntryBySize(p.width, p.length)) {
                p.kind = e->kind;
                p.name = e->name;
            } else {
                p.kind = nextKind++;
                // CUPS may have no readable name for the medium; its media keyword is used then.
                const char* local = cupsLocalizeDestMedia(http, dest, info, 0, &size);
                p.name = FromUtf8(local ? local : size.media);
            }
            // One entry per code: the first medium of a size wins (borderless variants follow).
            if (out.FindPaper(p.kind)) continue;
            out.papers.push_back(std::move(p));
        }
        cups_size_t def;
        if (cupsGetDestMediaDefault(http, dest, info, 0, &def)) {
            const int32_t w = HundredthsToTenths(def.width), l = HundredthsToTenths(def.length);
            out.defaults.paperWidth = w;
            out.defaults.paperLength = l;
            // The size is compared as well as the name because the default medium may be a variant
            // dropped above as a repeat. Both sides may differ by up to 10 tenths, that is 1 mm:
            // 2097 x 2970 still finds A4 at 2100 x 2970. The first paper that fits by either test
            // wins.
            const PrinterPaper* match = nullptr;
            for (const auto& p : out.papers)
                if (p.media == def.media ||
                    (std::abs(p.width - w) <= 10 && std::abs(p.length - l) <= 10)) {
                    match = &p;
                    break;
                }
            if (match) {
                out.defaults.paperSize = match->kind;
                out.defaults.formName = match->name;
            } else {
                // No listed paper fits, so the default is a custom size given by its width and
                // length, and fields marks those two as set.
                out.defaults.paperSize = kPaperKindCustom;
                out.defaults.fields = kDmPaperLength | kDmPaperWidth;
                out.defaults.formName.clear();
            }
        }
        // 4 is landscape in IPP; every other value is taken as portrait.
        if (const char* s = DestOption(dest, "orientation-requested"))
            out.defaults.orientation = std::atoi(s) == 4 ? 2 : 1;
        // The reverse of the mapping in Deliver, so the printer's default comes back unchanged
        // when a document is printed with it.
        if (const char* s = DestOption(dest, CUPS_SIDES)) {
            std::string_view v(s);
            out.defaults.duplex = v == CUPS_SIDES_TWO_SIDED_PORTRAIT    ? 2
                                  : v == CUPS_SIDES_TWO_SIDED_LANDSCAPE ? 3
                                                                        : 1;
        }
        if (const char* s = DestOption(dest, CUPS_COPIES)) {
            int copies = std::atoi(s);
            // Text that is not a number reads as 0 and leaves the default count.
            if (copies > 0) out.defaults.copies = copies;
        }
    }

    int timeoutMs_;
    std::once_flag server_;
};

// Guards the pointer below, not the calls made on the backend, which may run on several threads at
// once.
std::mutex g_backendLock;
std::unique_ptr<IvxPrintBackend> g_backend;

}  // namespace

// No connection is made yet, so this is cheap even when the server is down. A timeout of zero or
// less becomes 3000 ms.
std::unique_ptr<IvxPrintBackend> CreateCupsPrintBackend(int connectTimeoutMs) {
    return std::make_unique<CupsBackend>(connectTimeoutMs > 0 ? connectTimeoutMs : 3000);
}

std::unique_ptr<IvxPrintBackend> CreateFileSinkPrintBackend(const std::u16string& folder) {
    return std::make_unique<FileSinkBackend>(folder);
}

std::unique_ptr<IvxPrintBackend> CreateNoPrinterBackend() {
    return std::make_unique<NoPrinterBackend>();
}

// Creates the CUPS backend on first use if none was set. The reference is used after the lock is
// released, so it holds only until SetPrintBackend replaces the backend.
IvxPrintBackend& GetPrintBackend() {
    std::lock_guard<std::mutex> guard(g_backendLock);
    if (!g_backend) g_backend = CreateCupsPrintBackend();
    return *g_backend;
}

// Destroys the previous backend, so no thread may still be using it. Passing null makes the next
// GetPrintBackend create a new CUPS backend, which reads the server settings again.
void SetPrintBackend(std::unique_ptr<IvxPrintBackend> backend) {
    std::lock_guard<std::mutex> guard(g_backendLock);
    g_backend = std::move(backend);
}

}  // namespace vexil::platform
