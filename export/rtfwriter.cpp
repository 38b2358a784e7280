// The RTF writer of the cell export.
#include "export/rtfwriter.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <climits>
#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <new>
#include <utility>

#include <sys/mman.h>

#include "core/exceptions.h"
#include "core/files.h"
#include "core/helperthreads.h"
#include "core/memory.h"
#include "core/package.h"
#include "engine/model/controls/control.h"
#include "engine/model/grid/detailgrid.h"
#include "engine/model/report/exportoption.h"
#include "engine/model/grid/freegrid.h"
#include "engine/model/grid/groups.h"
#include "engine/model/report/report.h"
#include "engine/model/controls/section.h"
#include "engine/pages/controlgen.h"
#include "engine/pages/metarecord.h"
#include "engine/pages/pageengine.h"
#include "engine/pages/pagetree.h"
#include "platform/codepage.h"
#include "render/graphics/image.h"
#include "render/graphics/imageencode.h"
#include "vexil/enums.h"

namespace vexil {

using namespace std::string_view_literals;

namespace {

// Stands in for the alignment of a picture cell, whose record's own alignment is not read;
// WriteCell then tests it as it tests a text cell's.
constexpr uint8_t kAlignMiddleLeft = 0x21;
// A cell's text is wider than the cell.
constexpr uint8_t kFlagOverflow = 4;
// A control docked to fill its cell.
constexpr int32_t kDockFill = 5;
// The side bits used throughout: 1 left, 2 top, 4 right, 8 bottom.
constexpr int32_t kAllSides = 15;
constexpr char kHex[] = "0123456789ABCDEF";
// The body's pieces: what it gathers before a piece goes to the spool file, or, in memory,
// the size of each piece.
constexpr size_t kPiece = size_t(4) << 20;

// The longest 64-bit number takes 20 characters with its sign, so to_chars cannot run out of room
// here.
void AppendInt(std::string& out, long long value) {
    char buf[24];
    const auto end = std::to_chars(buf, buf + sizeof buf, value).ptr;
    out.append(buf, size_t(end - buf));
}

void AppendWord(std::string& out, std::string_view word, long long value) {
    out += word;
    AppendInt(out, value);
}

// Writes a byte as RTF's hex escape: 0xE9 becomes \'E9.
void AppendHexByte(std::string& out, uint8_t byte) {
    const char hex[4] = {'\\', '\'', kHex[byte >> 4], kHex[byte & 0xF]};
    out.append(hex, sizeof hex);
}

}  // namespace

// The words of one cell gathered on the stack and appended to their stream in one step (a
// cell's definition or the head of its contents: a dozen words and numbers).
class CvxE2RTFWriter::Words {
public:
    // The stream must outlive this object and must not be appended to directly while words are
    // still gathered, or the order is lost. There is no destructor that flushes: words not flushed
    // by the caller are dropped.
    explicit Words(std::string& out) : out_(out) {}
    // at_ and end_ point into the object's own buffer, so a copy would write into the buffer of
    // the first.
    Words(const Words&) = delete;
    Words& operator=(const Words&) = delete;

    void Put(std::string_view word) {
        if (size_t(end_ - at_) < word.size()) Flush();
        // A word longer than the whole buffer also failed the test above, so the buffer is already
        // flushed and appending directly keeps the order.
        if (word.size() > sizeof buf_) {
            out_ += word;
            return;
        }
        std::memcpy(at_, word.data(), word.size());
        at_ += word.size();
    }
    // A word followed by a number.
    void Put(std::string_view word, long long value) {
        Put(word);
        // Makes sure of room for the longest number before to_chars writes it, as its error result
        // is not looked at.
        if (end_ - at_ < kNumber) Flush();
        at_ = std::to_chars(at_, end_, value).ptr;
    }
    // Appends what was gathered; before the stream is written otherwise, and at the end.
    void Flush() {
        out_.append(buf_, size_t(at_ - buf_));
        at_ = buf_;
    }

private:
    static constexpr ptrdiff_t kNumber = 24;
    std::string& out_;
    char buf_[256];
    char* at_ = buf_;
    char* const end_ = buf_ + sizeof buf_;
};

namespace {

// The lines of the grid whose cell holds an object: a detail grid's or a free grid's.
CellGridLines GridLinesAround(CVXObject* object) {
    // Starts at the parent, so a grid is not taken as its own surroundings. The nearest grid of
    // either kind wins.
    for (CVXObject* o = object ? object->GetParentObject() : nullptr; o; o = o->GetParentObject()) {
        if (o->GetTypeCode() == kObjectDetailGrid)
            return GridLinesOf(*static_cast<CVXDetailGrid*>(o));
        if (auto* free = dynamic_cast<CVXFreeGrid*>(o)) return GridLinesOf(*free);
    }
    return {};
}

// The detail grid an area of a section box draws lines of: the grid's own title and content
// sections always, its group headers and footers when they print the grid border.
CVXDetailGrid* AreaGrid(CVXObject* object) {
    auto* section = dynamic_cast<CVXSection*>(object);
    if (!section) return nullptr;
    const int32_t type = section->GetSectionType();
    if (type == vxstGroupHeader || type == vxstGroupFooter) {
        auto* group = dynamic_cast<CVXGroupSection*>(section);
        if (!group || !group->PrintGridBorder) return nullptr;
    } else if (type != vxstColumnTitle && type != vxstColumnContent) {
        return nullptr;
    }
    // Nearest detail grid upwards; null when the section stands outside one, and the area then has
    // no lines to draw.
    for (CVXObject* o = section->GetParentObject(); o; o = o->GetParentObject())
        if (o->GetTypeCode() == kObjectDetailGrid) return static_cast<CVXDetailGrid*>(o);
    return nullptr;
}

}  // namespace

int32_t CodePageOfCharset(int32_t charset) {
    switch (charset) {
        case 0: return 1252;     // ANSI
        case 128: return 932;    // Shift-JIS
        case 129: return 949;    // Hangul
        case 134: return 936;    // GB 2312 / GBK
        case 136: return 950;    // Big5
        case 161: return 1253;   // Greek
        case 162: return 1254;   // Turkish
        case 163: return 1258;   // Vietnamese
        case 177: return 1255;   // Hebrew
        case 178: return 1256;   // Arabic
        case 186: return 1257;   // Baltic
        case 204: return 1251;   // Cyrillic
        case 222: return 874;    // Thai
        case 238: return 1250;   // Central European
        default: return 0;
    }
}

// ---- The document

// A full piece is written to the spool file on a helper thread where one is free, while the
// export fills the next: the file system's work then overlaps the export's. One piece at a time
// is on its way; the piece it took is handed back for the next bytes once written.
struct CvxE2RTFDocument::SpoolPass {
    // Guards the fields below, which the export's thread and the helper both touch.
    std::mutex lock;
    std::condition_variable written;
    bool busy = false;
    // What the write threw on the helper; TakeSpooledPiece throws it again on the export's thread.
    std::exception_ptr error;
    Piece piece{nullptr, 0, 0};  // the piece being written, or written and not taken back yet
};

CvxE2RTFDocument::CvxE2RTFDocument() = default;

// The helper uses the spool file through a plain pointer and reads the mapped piece, so both must
// stay until it has finished. An error still waiting here is dropped, as a destructor must not
// throw.
CvxE2RTFDocument::~CvxE2RTFDocument() {
    if (pass_) {
        std::unique_lock<std::mutex> hold(pass_->lock);
        pass_->written.wait(hold, [this] { return !pass_->busy; });
        if (pass_->piece.data) ::munmap(pass_->piece.data, pass_->piece.capacity);
    }
    for (const Piece& piece : pieces_) ::munmap(piece.data, piece.capacity);
}

// Hands a full piece to the pass, which owns its mapping from then on. The piece before must have
// been taken back with TakeSpooledPiece first: this overwrites the pass's record of it, and two
// writes at once could reach the file out of order.
void CvxE2RTFDocument::SpoolPiece(const Piece& piece) {
    if (!pass_) pass_ = std::make_shared<SpoolPass>();
    {
        std::lock_guard<std::mutex> hold(pass_->lock);
        pass_->piece = piece;
        pass_->busy = true;
    }
    // The helper holds its own reference to the pass. It still notifies and releases the lock
    // after clearing busy, when the document may already be destroyed; the spool pointer is used
    // only before that point.
    std::shared_ptr<SpoolPass> pass = pass_;
    marvane::CmvSpoolFile* spool = spool_.get();
    const bool started = marvane::StartHelper([pass, spool] {
        Piece p{nullptr, 0, 0};
        {
            std::lock_guard<std::mutex> hold(pass->lock);
            p = pass->piece;
        }
        std::exception_ptr error;
        // An exception must not leave the helper's function: it would be lost to the export, and
        // busy would stay set with the destructor waiting forever.
        try {
            spool->Write(p.data, p.size);
        } catch (...) {
            error = std::current_exception();
        }
        std::lock_guard<std::mutex> hold(pass->lock);
        // The error is stored under the same lock as busy, so whoever sees the write finished also
        // sees how it ended.
        pass->error = error;
        pass->busy = false;
        pass->written.notify_all();
    });
    if (started) return;
    {
        // No helper took the work, so the piece is written on this thread. busy is cleared first:
        // if Write throws, the destructor would otherwise wait for a helper that does not exist.
        // The piece stays in the pass and is taken back or unmapped later like any other.
        std::lock_guard<std::mutex> hold(pass_->lock);
        pass_->busy = false;
    }
    spool_->Write(piece.data, piece.size);
}

// Waits for the write under way and gives its piece back to the caller, who then owns the mapping.
// The data is null when nothing was spooled or the piece was already taken. A failed write
// surfaces here, one piece later than it happened.
CvxE2RTFDocument::Piece CvxE2RTFDocument::TakeSpooledPiece() {
    Piece taken{nullptr, 0, 0};
    if (!pass_) return taken;
    std::exception_ptr error;
    {
        std::unique_lock<std::mutex> hold(pass_->lock);
        pass_->written.wait(hold, [this] { return !pass_->busy; });
        taken = pass_->piece;
        // Emptied so that the destructor does not unmap a piece the caller now owns.
        pass_->piece = Piece{nullptr, 0, 0};
        // Taken out of the pass, so that one failure is thrown once.
        error = std::exchange(pass_->error, nullptr);
    }
    if (error) {
        // The caller receives no piece when this throws, so the mapping is given back here.
        if (taken.data) ::munmap(taken.data, taken.capacity);
        std::rethrow_exception(error);
    }
    return taken;
}

// Switches the body from memory to the spool file. BeginDocument calls it before the first row is
// appended.
void CvxE2RTFDocument::SpoolTo(std::u16string_view destination) {
    spool_ = std::make_unique<marvane::CmvSpoolFile>(destination);
}

// Adds bytes to the last piece; one call's bytes are not split between pieces. With a spool file
// at most one piece is being filled while another is with the pass, and the two mappings take
// turns: the first full piece goes out, a second is mapped, and when that is full the first comes
// back for reuse. In memory the list simply grows until Finish.
void CvxE2RTFDocument::AppendBody(std::string_view bytes) {
    if (bytes.empty()) return;
    const auto room = [&] { return pieces_.back().capacity - pieces_.back().size; };
    // The piece before is waited for first, which keeps the file in the body's order. If its write
    // failed, this throws while the full piece is still in the list, where the destructor finds
    // it.
    if (spool_ && !pieces_.empty() && room() < bytes.size()) {
        // The spool takes the piece; the one it took before takes the next bytes when they fit.
        Piece free = TakeSpooledPiece();
        const Piece full = pieces_.back();
        pieces_.pop_back();
        if (free.data && free.capacity < bytes.size()) {
            ::munmap(free.data, free.capacity);
            free.data = nullptr;
        }
        // The pop above left a free slot, so this cannot reallocate and lose the mapping.
        if (free.data) pieces_.push_back(Piece{free.data, 0, free.capacity});
        SpoolPiece(full);
    }
    // True for the first bytes, after a spooled piece brought none back, and when a piece in
    // memory is full. The new capacity is rounded up to whole 4 MiB steps: bytes of 5 MiB get a
    // piece of 8 MiB.
    if (pieces_.empty() || room() < bytes.size()) {
        // Mapped from the system, not the heap: a piece copied into the document is given
        // back at once, so that the body and the document are never both held whole. Once a
        // document in memory has filled a piece, the next ones are made resident in one step
        // (a page fault per page costs more).
        const size_t capacity = (bytes.size() + kPiece - 1) / kPiece * kPiece;
        const int populate = !spool_ && !pieces_.empty() ? MAP_POPULATE : 0;
        // Room in the list is made before mapping: if push_back had to allocate and failed after
        // mmap, nothing would own the mapping.
        marvane::ReserveRoom(pieces_);
        void* data = ::mmap(nullptr, capacity, PROT_READ | PROT_WRITE,
                            MAP_PRIVATE | MAP_ANONYMOUS | populate, -1, 0);
        if (data == MAP_FAILED) throw std::bad_alloc();
        pieces_.push_back(Piece{static_cast<char*>(data), 0, capacity});
    }
    Piece& piece = pieces_.back();
    std::memcpy(piece.data + piece.size, bytes.data(), bytes.size());
    piece.size += bytes.size();
}

// The index is the position in fonts_, which Header writes as \f0, \f1 and so on; entries are only
// appended, so numbers already in the body stay right. One face name used with two charsets gets
// two entries, since the charset decides how its bytes are read.
int32_t CvxE2RTFDocument::FontIndex(std::u16string_view name, int32_t charset) {
    for (size_t i = 0; i < fonts_.size(); ++i)
        if (fonts_[i].charset == charset && fonts_[i].name == name) return int32_t(i);
    fonts_.push_back(Font{std::u16string(name), charset});
    return int32_t(fonts_.size() - 1);
}

// Entry 0 of the colour table is the empty one Header writes first, so a colour's index is its
// place in colors_ counted from one. The fixed answers 1 for black and 2 for white hold only while
// colors_ begins with those two. The top byte of the colour is ignored.
int32_t CvxE2RTFDocument::ColorIndex(uint32_t color) {
    color &= 0xFFFFFF;
    if (color == 0) return 1;
    if (color == 0xFFFFFF) return 2;
    const auto known = colorIndex_.find(color);
    if (known != colorIndex_.end()) return known->second;
    colors_.push_back(color);
    // Read after the push, so the size is the one-based place of the colour just added.
    const auto index = static_cast<int32_t>(colors_.size());
    colorIndex_.emplace(color, index);
    return index;
}

// Encoders are made once per code page. One that turns out not to be valid is kept as well, so it
// is not built again for every text; callers get null for it and for code page 0.
platform::CodePageEncoder* CvxE2RTFDocument::EncoderOf(int32_t codePage) {
    if (codePage == 0) return nullptr;
    auto& slot = encoders_[codePage];
    if (!slot) slot = std::make_unique<platform::CodePageEncoder>(codePage);
    return slot->valid() ? slot.get() : nullptr;
}

void CvxE2RTFDocument::AppendText(std::string& out, std::u16string_view text, int32_t codePage,
                                  bool lineBreaks) {
    platform::CodePageEncoder* encoder = nullptr;
    bool encoderLooked = false;
    std::string bytes;
    // Names (no line breaks) end at a semicolon in the font table.
    const auto plain = [lineBreaks](char16_t c) {
        return c >= 0x20 && c < 0x80 && c != u'\\' && c != u'{' && c != u'}' &&
               (lineBreaks || c != u';');
    };
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (plain(c)) {
            // The run of characters written as they are, at once.
            size_t end = i + 1;
            while (end < text.size() && plain(text[end])) ++end;
            // Each unit here is below 0x80, so narrowing it to one byte loses nothing. The string
            // grows once for the run instead of once per character.
            const size_t at = out.size();
            out.resize(at + (end - i));
            for (size_t k = i; k < end; ++k) out[at + (k - i)] = static_cast<char>(text[k]);
            // The loop's own step moves on to the character that ended the run.
            i = end - 1;
            continue;
        }
        if (c < 0x80) {
            if (lineBreaks && (c == u'\r' || c == u'\n')) {
                // CR LF counts as one break; a CR or an LF alone is a break too.
                if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
                out += "\\par\r\n"sv;
            } else {
                // Backslash and braces would be read as RTF syntax, so they go out as hex like the
                // control characters: an opening brace becomes \'7B.
                AppendHexByte(out, uint8_t(c));
            }
            continue;
        }
        // One character: a unit, or a surrogate pair.
        size_t count = 1;
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF)
            count = 2;
        // A surrogate without its partner is passed on as a single unit.
        const std::u16string_view character = text.substr(i, count);
        // Looked up at the first character beyond ASCII, once per text, so that plain text builds
        // no encoder; a null result is remembered too.
        if (!encoderLooked) {
            encoder = EncoderOf(codePage);
            encoderLooked = true;
        }
        bytes.clear();
        if (encoder && encoder->Append(character, bytes)) {
            for (char b : bytes) AppendHexByte(out, uint8_t(b));
        } else {
            // RTF reads \uN as a signed 16-bit number; one replacement byte follows (\uc1).
            for (char16_t unit : character) {
                AppendWord(out, "\\u", static_cast<int16_t>(unit));
                out += '?';
            }
        }
        // Steps over the second half of a surrogate pair.
        i += count - 1;
    }
}

// Must run after the last row: fonts and colours enter their tables while cells are written, and
// the header lists them all. The outermost brace stays open and is closed by Finish.
std::string CvxE2RTFDocument::Header() {
    std::string head;
    head.reserve(1024);
    head += "{\\rtf1\\ansi\\uc1\n"sv;
    head += "{\\fonttbl"sv;
    for (size_t i = 0; i < fonts_.size(); ++i) {
        AppendWord(head, "{\\f", int32_t(i));
        AppendWord(head, "\\fcharset", fonts_[i].charset);
        head += ' ';
        // The name is encoded in the code page of the font's own charset, and a semicolon inside
        // it is escaped because a bare one ends the entry.
        AppendText(head, fonts_[i].name, CodePageOfCharset(fonts_[i].charset), false);
        head += ";}"sv;
    }
    // The semicolon right after \colortbl is the empty entry 0, the one ColorIndex counts past.
    head += "}\n{\\colortbl;"sv;
    for (uint32_t color : colors_) {
        // Red is the lowest byte of a colour: 0x0000FF gives \red255\green0\blue0.
        AppendWord(head, "\\red", color & 0xFF);
        AppendWord(head, "\\green", (color >> 8) & 0xFF);
        AppendWord(head, "\\blue", (color >> 16) & 0xFF);
        head += ';';
    }
    head += "}\n{\\info{\\title "sv;
    AppendText(head, title, 1252, false);
    head += "}{\\author "sv;
    AppendText(head, author, 1252, false);
    head += "}{\\operator "sv;
    AppendText(head, creator, 1252, false);
    char time[96];
    // tm_year counts from 1900 and tm_mon from 0, so 124 and 0 are written as \yr2024\mo01. The
    // two braces at the end close \creatim and \info.
    std::snprintf(time, sizeof time, "}{\\creatim\\yr%.4d\\mo%.2d\\dy%.2d\\hr%.2d\\min%.2d}}\n",
                  created.tm_year + 1900, created.tm_mon + 1, created.tm_mday, created.tm_hour,
                  created.tm_min);
    head += time;
    // The page of the document and of its sections.
    AppendWord(head, "\\paperw", pageWidth);
    AppendWord(head, "\\paperh", pageHeight);
    AppendWord(head, "\\margl", leftMargin);
    AppendWord(head, "\\margr", rightMargin);
    AppendWord(head, "\\margt", topMargin);
    AppendWord(head, "\\margb", bottomMargin);
    if (landscape) head += "\\landscape"sv;
    head += "\n"sv;
    if (landscape) head += "\\lndscpsxn"sv;
    AppendWord(head, "\\pgwsxn", pageWidth);
    AppendWord(head, "\\pghsxn", pageHeight);
    AppendWord(head, "\\marglsxn", leftMargin);
    AppendWord(head, "\\margrsxn", rightMargin);
    AppendWord(head, "\\margtsxn", topMargin);
    AppendWord(head, "\\margbsxn", bottomMargin);
    head += "\n"sv;
    return head;
}

// Puts the document together and ends its use. With a spool file the body is already mostly on
// disk, and the header, known only now, is handed over with the closing brace when the file is
// saved. Without one, everything is copied into a single block for the package.
void CvxE2RTFDocument::Finish(marvane::CmvBinDataPackage& out) {
    const std::string head = Header();
    if (spool_) {
        // Waits for the piece on its way, so the last piece lands behind it, and throws if that
        // write failed.
        const Piece free = TakeSpooledPiece();
        if (free.data) ::munmap(free.data, free.capacity);
        for (const Piece& piece : pieces_) spool_->Write(piece.data, piece.size);
        spool_->SaveToDestination(head, "}");
        spool_.reset();
        out.Clear();
        // The package is left empty; this flag tells its user that the result is in the file.
        out.fileWritten = true;
        return;
    }
    // The header, the body's pieces (each given back once copied) and the closing brace.
    size_t total = head.size() + 1;
    for (const Piece& piece : pieces_) total += piece.size;
    // The size is handed to the package as a signed 32-bit number, so the check has to come before
    // the cast, and before the block is allocated.
    if (total > size_t(INT32_MAX))
        throw marvane::CvxException("The RTF document would reach 2 GB, more than an export holds.");
    char* document = static_cast<char*>(std::malloc(total));
    if (!document) throw std::bad_alloc();
    char* at = document;
    std::memcpy(at, head.data(), head.size());
    at += head.size();
    for (const Piece& piece : pieces_) {
        std::memcpy(at, piece.data, piece.size);
        at += piece.size;
        ::munmap(piece.data, piece.capacity);
    }
    // The mappings are gone already; left in the list, the destructor would unmap their addresses
    // a second time.
    pieces_.clear();
    *at = '}';
    out.Attach(document, static_cast<int32_t>(total));
}

// ---- The writer

CvxE2RTFWriter::CvxE2RTFWriter(CVXE2CellOption& option, marvane::CmvBinDataPackage& output)
    : CvxE2CellWriter(option, output, false, true, true) {}

CvxE2RTFWriter::~CvxE2RTFWriter() = default;

// Encodes a drawing as JPEG and returns its number, counted from 1; 0 means there is no picture.
// WriteCell subtracts the 1 again to find it in pictures_.
intptr_t CvxE2RTFWriter::RegisterImage(const CvxImage& image) {
    if (!image.IsValid()) return 0;
    const int32_t width = image.GetWidth(), height = image.GetHeight();
    const bool alpha = image.HasAlpha();
    std::vector<uint32_t> pixels = ImagePixelsArgb(image, true);
    // A drawing repeated on every page (a logo, a line in the page header) is encoded once and
    // its picture written again wherever it recurs: the same pixels give the same bytes.
    for (const DrawnPicture& seen : drawn_)
        if (seen.width == width && seen.height == height && seen.alpha == alpha &&
            seen.pixels == pixels)
            return seen.ref;
    std::vector<uint8_t> jpeg;
    // A picture the encoder refuses is left out.
    if (!EncodeCellPixels(pixels, width, height, alpha, false, jpeg)) return 0;
    pictures_.push_back(Picture{std::move(jpeg), false, width, height});
    const auto ref = static_cast<intptr_t>(pictures_.size());
    // Large drawings (charts, mostly different each time) are not kept for the comparison.
    if (pixels.size() > kDrawnPixels) return ref;
    // The drawing remembered longest makes way, which bounds both the memory held and the
    // comparisons made per image.
    if (drawn_.size() == kDrawnRemembered) drawn_.erase(drawn_.begin());
    drawn_.push_back(DrawnPicture{width, height, alpha, std::move(pixels), ref});
    return ref;
}

intptr_t CvxE2RTFWriter::RegisterImageData(const uint8_t* bytes, int32_t length, int32_t) {
    if (!bytes || length <= 0) return 0;
    // What the bytes are decides the blip, not the kind handed over.
    const int32_t type = DetectPictureType(bytes, size_t(length));
    CvxImage image;
    // Decoded even when the bytes are kept as they are: this supplies the width and height for the
    // picture's scale and turns away data that cannot be read.
    if (!image.Decode(bytes, size_t(length))) return 0;
    // Only JPEG and PNG bytes are embedded unchanged; other formats take the drawing's path and
    // become JPEG.
    if (type != kTypeJpeg && type != kTypePng) return RegisterImage(image);
    pictures_.push_back(Picture{std::vector<uint8_t>(bytes, bytes + length), type == kTypePng,
                                image.GetWidth(), image.GetHeight()});
    return static_cast<intptr_t>(pictures_.size());
}

// Converts 1/256 pixel to twips at 15 twips a pixel (1440 to the inch at 96 pixels): 2560 is 10
// pixels, so 150. Adding 0.5 before the cut rounds to nearest for values from zero up.
int32_t CvxE2RTFWriter::Twips(int32_t x) const {
    return static_cast<int32_t>(double(x) / 256 * 15 + 0.5);
}

// Gives a column's left edge. Since \cellx wants a cell's right edge, callers pass the column
// after the cell's last one.
int32_t CvxE2RTFWriter::ColumnTwips(int32_t c) const {
    return Twips(columns()[size_t(c)].position);
}

// Only the first part sets the document's page; later parts leave it alone. The controls are
// walked for each part.
void CvxE2RTFWriter::BeginReportPart(CpgReport& part) {
    if (!mainPartSeen_) {
        // The page of the document: the paper of the first page, the page header and footer
        // (rows of the table when exported) taken out of the margins.
        mainPartSeen_ = true;
        const MetafilePageInfo& page = pageSetting();
        int32_t top = page.topMargin, bottom = page.bottomMargin;
        if (options().exportPageHeaderFooter) {
            top -= part.GetPageHeaderHeight();
            bottom -= part.GetPageFooterHeight();
        }
        // A header or footer taller than its margin would leave a negative one.
        top = std::max(top, 0);
        bottom = std::max(bottom, 0);
        // With page breaks exported, a larger bottom margin shrinks to 10/256 of a pixel, which
        // Twips rounds to 1.
        if (options().exportPageBreak && bottom > 10) bottom = 10;
        // Without a paper size the document keeps the page and margins it was created with.
        if (page.paperWidth > 0 && page.paperHeight > 0) {
            doc_.pageWidth = Twips(page.paperWidth);
            doc_.pageHeight = Twips(page.paperHeight);
            doc_.leftMargin = Twips(std::max(page.leftMargin, 0));
            doc_.rightMargin = Twips(std::max(page.rightMargin, 0));
            doc_.topMargin = Twips(top);
            doc_.bottomMargin = Twips(bottom);
        }
        doc_.landscape = page.orientation == 2;
    }
    ForEachControl(part);
}

// Settles which sides of a control's cell are drawn and with which pen, before the rows are
// written. A cell has one pen for all its sides, so grid lines replace the control's own width and
// colour where they apply.
void CvxE2RTFWriter::PrepareCell(CpgControl& ctl) {
    CVXControl& control = ctl.control();
    Borders b;
    b.sides = control.Border.Styles & kAllSides;
    b.width = control.Border.Pen.Width;
    b.color = control.Border.Pen.Color;
    // Only cells of a grid look for grid lines; others keep the control's own border.
    const CellGridLines lines =
        ctl.cell().IsGridCell() ? GridLinesAround(&control) : CellGridLines{};
    if (lines.found && (lines.columns || lines.rows)) {
        // A control filling its cell takes the grid's lines in place of its own border: left and
        // right from column lines, top and bottom from row lines, with the wider pen and the
        // column's colour first.
        if (control.Dock == kDockFill) {
            b.sides = (lines.columns ? 1 | 4 : 0) | (lines.rows ? 2 | 8 : 0);
            b.width = std::max(lines.columns ? lines.columnPen->Width : 0.0,
                               lines.rows ? lines.rowPen->Width : 0.0);
            b.color = lines.columns ? lines.columnPen->Color : lines.rowPen->Color;
        } else if (!(b.sides == kAllSides && b.width > 0)) {
            // A control with a complete border of its own does not get here. Otherwise a side
            // takes the grid line only where the control reaches the cell's edge within the
            // tolerance; a control standing clear of the edges keeps what it has.
            const RECT& cell = ctl.cell().rect;
            const RECT& r = ctl.rect;
            int32_t taken = 0;
            if (lines.columns) {
                if (std::abs(r.left - cell.left) <= columnTolerance()) taken |= 1;
                if (std::abs(cell.right - r.right) <= columnTolerance()) taken |= 4;
                if (taken) {
                    b.width = lines.columnPen->Width;
                    b.color = lines.columnPen->Color;
                }
            }
            int32_t rowSides = 0;
            if (lines.rows) {
                if (std::abs(r.top - cell.top) <= rowTolerance()) rowSides |= 2;
                if (std::abs(cell.bottom - r.bottom) <= rowTolerance()) rowSides |= 8;
                if (rowSides) {
                    // Rows are looked at after columns, so the row pen wins when both apply.
                    b.width = lines.rowPen->Width;
                    b.color = lines.rowPen->Color;
                }
            }
            // The grid's sides are added to the control's own. With no border of its own, a
            // control touching the left and bottom edges of a cell with both kinds of line gets 1
            // | 8 = 9.
            if (taken | rowSides) b.sides = (b.sides & (b.width > 0 ? kAllSides : 0)) | taken | rowSides;
        }
    }
    // No width means no sides, so AppendBorders needs to test the sides alone.
    if (b.width <= 0) b.sides = 0;
    objects_[&control] = b;
}

// The borders PrepareCell settled, or else the object's own, worked out once and remembered. An
// object that is not a control gets none.
const CvxE2RTFWriter::Borders& CvxE2RTFWriter::BordersOf(CVXObject* object) {
    const auto known = objects_.find(object);
    if (known != objects_.end()) return known->second;
    // An object no part prepared: its own border.
    Borders b;
    if (auto* control = dynamic_cast<CVXControl*>(object)) {
        b.sides = control->Border.Styles & kAllSides;
        b.width = control->Border.Pen.Width;
        b.color = control->Border.Pen.Color;
        if (b.width <= 0) b.sides = 0;
    }
    return objects_.emplace(object, b).first->second;
}

// Maps the index of a font in the cell records to its entry in the RTF font table and its code
// page, on first use, so only fonts that text cells use are listed. The reference holds until a
// later call grows the list.
const CvxE2RTFWriter::FontRef& CvxE2RTFWriter::FontOf(int32_t sinkIndex) {
    const auto at = size_t(sinkIndex);
    if (at >= fontRefs_.size()) {
        fontRefs_.resize(at + 1);
        fontKnown_.resize(at + 1, false);
    }
    if (!fontKnown_[at]) {
        const CellFontEntry& font = fonts()[at];
        fontRefs_[at].table = doc_.FontIndex(font.faceName, font.charset);
        fontRefs_[at].codePage = CodePageOfCharset(font.charset);
        fontKnown_[at] = true;
    }
    return fontRefs_[at];
}

// Title, author and creator replace the document's defaults only when they are set.
void CvxE2RTFWriter::BeginDocument() {
    CVXReport* report = currentEngine() ? currentEngine()->GetOwner() : nullptr;
    if (report && !report->Title.empty()) doc_.title = report->Title;
    if (CVXE2RTFOption* rtf = option().GetAsE2RTFOption()) {
        if (!rtf->Author.empty()) doc_.author = rtf->Author;
        if (!rtf->Creator.empty()) doc_.creator = rtf->Creator;
    }
    const std::time_t now = std::time(nullptr);
    localtime_r(&now, &doc_.created);
    // Has to come before the first row: this decides whether the body is spooled or held in
    // memory.
    if (!output().targetFile.empty()) doc_.SpoolTo(output().targetFile);
}

void CvxE2RTFWriter::EndDocument() {
    doc_.Finish(output());
}

// Merges and areas are kept by row number; any left over must not reach into the next page's rows.
void CvxE2RTFWriter::BeginPage() {
    merges_.clear();
    areas_.clear();
}

// Remembers the box's area for WriteEmptyCell. It covers at least one row, even when the box ends
// on the row where it begins.
void CvxE2RTFWriter::BeginBox() {
    const VXCELLRECORD box = currentBox();
    const int32_t first = boxFirstRow();
    areas_.push_back(Area{boxFirstColumn(), boxEndColumn(), first,
                          std::max(boxEndRow(), first + 1), AreaGrid(box.Object()),
                          box.FillColor() & 0xFFFFFF});
}

// RTF wants all cell definitions of a row before the first cell's contents, so the two are
// gathered apart and joined by EndRow. mark_ is the column up to which the row is covered so far.
void CvxE2RTFWriter::BeginRow() {
    doc_.definitions.clear();
    doc_.contents.clear();
    mark_ = 0;
}

// Covers the gap from mark_ to the column with one empty cell; callers check that there is a gap.
// As everywhere in a row, one \cellx in the definitions must be matched by one \cell in the
// contents, or later cells shift.
void CvxE2RTFWriter::FillerCell(int32_t column) {
    doc_.definitions += "\\cltxlrtb"sv;
    AppendWord(doc_.definitions, "\\cellx", ColumnTwips(column));
    doc_.contents += "\\ql{\\cell}\n"sv;
    mark_ = column;
}

// Writes to the gathered words only, so it may be called while they are unflushed. A pen width of
// 1 becomes \brdrw20; the pen's words are rebuilt when that width or the colour differs from the
// last cell's.
void CvxE2RTFWriter::AppendBorders(Words& d, const Borders& b) {
    if (b.sides == 0) return;
    // Neighbouring cells mostly share their pen: its words are made once.
    const auto width = static_cast<int32_t>(b.width * 20);
    if (side_.empty() || width != sideWidth_ || b.color != sideColor_) {
        side_.assign("\\brdrs");
        AppendWord(side_, "\\brdrw", width);
        AppendWord(side_, "\\brdrcf", doc_.ColorIndex(b.color));
        sideWidth_ = width;
        sideColor_ = b.color;
    }
    static constexpr struct {
        int32_t side;
        std::string_view word;
    } kSides[] = {{2, "\\clbrdrt"}, {1, "\\clbrdrl"}, {8, "\\clbrdrb"}, {4, "\\clbrdrr"}};
    for (const auto& s : kSides)
        if (b.sides & s.side) {
            d.Put(s.word);
            d.Put(side_);
        }
}

// Writes the continuation cells of vertical merges that start left of the column, filling gaps on
// the way. A cell merged over rows 5 to 7 has nextRow 6 and endRow 8, so rows 6 and 7 each get one
// here.
void CvxE2RTFWriter::PendingMergesBefore(int32_t column) {
    const int32_t row = currentRow();
    for (const Merge& m : merges_) {
        // The list is ordered by first column, so the rest lie further right; WriteCell's
        // insertion keeps that order.
        if (m.firstColumn >= column) break;
        if (m.firstColumn < mark_ || row < m.nextRow || row >= m.endRow) continue;
        if (mark_ < m.firstColumn) FillerCell(m.firstColumn);
        // Created after FillerCell, which appends to the same stream directly.
        Words d(doc_.definitions);
        d.Put("\\clvmrg\\clvertalc"sv);
        AppendBorders(d, m.borders);
        d.Put("\\cltxlrtb\\cellx"sv, ColumnTwips(m.endColumn));
        d.Flush();
        doc_.contents += "\\ql{\\cell}\n"sv;
        mark_ = m.endColumn;
    }
}

// Writes the picture as hex text, scaled in percent to fill the cell's span: one 200 pixels wide
// in a span of 100 pixels gets \picscalex50. Width and height are scaled apart, so the proportions
// follow the cell.
void CvxE2RTFWriter::AppendPicture(const Picture& picture) {
    std::string& out = doc_.contents;
    const double spanWidth = double(columns()[size_t(endColumn())].position -
                                    columns()[size_t(currentColumn())].position) / 256;
    const std::vector<CExportRowInfo>& rowList = rows();
    const double spanHeight = double(rowList[size_t(rowAfterCell())].position -
                                     rowList[size_t(currentRow())].position) / 256;
    AppendWord(out, "{\\sb0\\li0\\sl0\\slmult0 {\\pict\\picw", picture.width);
    AppendWord(out, "\\pich", picture.height);
    AppendWord(out, "\\picscalex",
               static_cast<int32_t>(spanWidth * 100 / picture.width + 0.5));
    AppendWord(out, "\\picscaley",
               static_cast<int32_t>(spanHeight * 100 / picture.height + 0.5));
    out += picture.png ? "\\pngblip\n"sv : "\\jpegblip\n"sv;
    // 64 bytes to a line.
    char line[129];
    const std::vector<uint8_t>& bytes = picture.bytes;
    // The line buffer holds 64 bytes as 128 digits plus the line end; the last line may be
    // shorter.
    for (size_t at = 0; at < bytes.size(); at += 64) {
        const size_t count = std::min<size_t>(64, bytes.size() - at);
        for (size_t k = 0; k < count; ++k) {
            line[2 * k] = kHex[bytes[at + k] >> 4];
            line[2 * k + 1] = kHex[bytes[at + k] & 0xF];
        }
        line[2 * count] = '\n';
        out.append(line, 2 * count + 1);
    }
    // Closes the \pict group only. The group opened before it is closed by the \cell} that
    // WriteCell adds.
    out += '}';
}

// Cells must come from left to right within a row: merges from above and gaps to the left are
// written first, then this cell's definition and its contents, and mark_ moves to its end.
void CvxE2RTFWriter::WriteCell() {
    const VXCELLRECORD cell = currentCell();
    CVXObject* object = cell.Object();
    if (!object) return;
    const int32_t c0 = currentColumn(), c1 = endColumn();
    const int32_t r0 = currentRow(), r1 = rowAfterCell();
    PendingMergesBefore(c0);
    if (mark_ < c0) FillerCell(c0);
    const Borders& borders = BordersOf(object);
    const bool picture = cell.Type() == kRecCellPicture;
    const uint8_t code = picture ? kAlignMiddleLeft : cell.Alignment();

    Words d(doc_.definitions);
    // A cell over several rows opens a vertical merge here and is remembered, because the rows
    // below need a matching cell each.
    if (r1 - r0 > 1) {
        d.Put("\\clvmgf"sv);
        const Merge merge{c0, c1, r0 + 1, r1, borders};
        // Inserted in column order, which PendingMergesBefore relies on to stop early.
        merges_.insert(std::upper_bound(merges_.begin(), merges_.end(), merge,
                                        [](const Merge& a, const Merge& b) {
                                            return a.firstColumn < b.firstColumn;
                                        }),
                       merge);
    }
    // White is taken as no background and left out.
    const uint32_t back = cell.FillColor() & 0xFFFFFF;
    if (back != 0xFFFFFF) d.Put("\\clcbpat"sv, doc_.ColorIndex(back));
    d.Put((code & kAlignMiddle) ? "\\clvertalc"sv
          : (code & kAlignTop)  ? "\\clvertalt"sv
                                : "\\clvertalb"sv);
    AppendBorders(d, borders);
    d.Put("\\cltxlrtb"sv);
    if (!picture && (cell.Flags() & kFlagOverflow)) d.Put("\\clNoWrap\\clFitText"sv);
    d.Put("\\cellx"sv, ColumnTwips(c1));
    d.Flush();

    std::string& out = doc_.contents;
    if (picture) {
        const intptr_t ref = cell.ImageRef();
        // A reference of 0 is a picture that was left out; the cell stays empty but still opens
        // the group that is closed below.
        if (ref > 0 && size_t(ref) <= pictures_.size())
            AppendPicture(pictures_[size_t(ref - 1)]);
        else
            out += "\\ql{"sv;
    } else {
        Words head(out);
        head.Put((code & kAlignLeft) ? "\\ql{"sv : (code & kAlignRight) ? "\\qr{"sv : "\\qc{"sv);
        // Used when the cell's font index is outside the font list; no font words are written
        // then.
        int32_t codePage = 1252;
        const int32_t fontIndex = cell.FontIndex();
        if (fontIndex >= 0 && size_t(fontIndex) < fonts().size()) {
            const FontRef& ref = FontOf(fontIndex);
            const CellFontEntry& font = fonts()[size_t(fontIndex)];
            codePage = ref.codePage;
            head.Put("\\f"sv, ref.table);
            // \fs counts half points: size 9 gives \fs18.
            head.Put("\\fs"sv, 2 * static_cast<int32_t>(font.size));
            if (font.italic) head.Put("\\i"sv);
            if (font.bold) head.Put("\\b"sv);
            if (font.underline) head.Put("\\ul"sv);
            if (font.strikeout) head.Put("\\strike"sv);
        }
        head.Put("\\cf"sv, doc_.ColorIndex(cell.TextColor()));
        head.Put("\\sb0\\li0\\fi0\\expnd0\\expndtw0\\sl0\\slmult0 "sv);
        // AppendText writes to the same stream, so the head has to be there before it.
        head.Flush();
        doc_.AppendText(out, cell.Text(), codePage, true);
    }
    out += "\\cell}\n"sv;
    mark_ = c1;
}

// Draws the background and outer grid lines of a box where no control stands. The first area that
// holds the whole cell counts.
void CvxE2RTFWriter::WriteEmptyCell() {
    const int32_t c0 = currentColumn(), c1 = endColumn(), row = currentRow();
    const Area* area = nullptr;
    for (const Area& a : areas_)
        if (a.firstColumn <= c0 && c1 <= a.endColumn && a.firstRow <= row && row < a.endRow) {
            area = &a;
            break;
        }
    // Nothing to show: mark_ stays where it is, and a later cell covers the gap with one filler.
    if (!area || (!area->grid && area->backColor == 0xFFFFFF)) return;
    Borders b;
    if (CVXDetailGrid* grid = area->grid) {
        // Lines are drawn only along the area's own edges, not between its empty cells. An area in
        // columns 2 to 6 gives the left line to a cell starting at 2 and the right line to one
        // ending at 6.
        const bool columnLines = grid->ShowColLine && grid->ColLinePen.Width > 0;
        const bool rowLines = grid->ShowRowLine && grid->RowLinePen.Width > 0;
        if (columnLines && c0 == area->firstColumn) b.sides |= 1;
        if (columnLines && c1 == area->endColumn) b.sides |= 4;
        if (rowLines && row == area->firstRow) b.sides |= 2;
        if (rowLines && row == area->endRow - 1) b.sides |= 8;
        const double width = std::max(columnLines ? grid->ColLinePen.Width : 0.0,
                                      rowLines ? grid->RowLinePen.Width : 0.0);
        // Rounded and at least 1: a pen of 0.4 becomes 1, one of 2.6 becomes 3.
        b.width = std::max(1.0, std::round(width));
        b.color = rowLines ? grid->RowLinePen.Color : grid->ColLinePen.Color;
    }
    PendingMergesBefore(c0);
    if (mark_ < c0) FillerCell(c0);
    Words d(doc_.definitions);
    if (area->backColor != 0xFFFFFF) d.Put("\\clcbpat"sv, doc_.ColorIndex(area->backColor));
    AppendBorders(d, b);
    d.Put("\\cellx"sv, ColumnTwips(c1));
    d.Flush();
    doc_.contents += "{\\cell}\n"sv;
    mark_ = c1;
}

// Completes the row with the merges still open to the right, then appends it to the body in RTF's
// order: row head, definitions, contents, row end.
void CvxE2RTFWriter::EndRow() {
    const int32_t row = currentRow();
    // The last entry of the columns is the table's right edge, not a column of its own.
    const auto last = static_cast<int32_t>(columns().size()) - 1;
    if (last > 0) {
        PendingMergesBefore(last);
        // A row needs one cell at least: an empty one over the whole width.
        if (mark_ == 0) FillerCell(last);
    }
    // The height is the distance to the next row's position less 37 twips: 20 pixels make 300,
    // written as 263. It is kept at 1 or more, since RTF reads 0 as an automatic height and a
    // negative number as an exact one.
    const std::vector<CExportRowInfo>& rowList = rows();
    int32_t height = 0;
    if (size_t(row) + 1 < rowList.size())
        height = Twips(rowList[size_t(row) + 1].position - rowList[size_t(row)].position) - 37;
    rowHead_.clear();
    AppendWord(rowHead_, "\\trowd\\trrh", std::max(height, 1));
    rowHead_ += "\\trgaph30"sv;
    doc_.AppendBody(rowHead_);
    doc_.AppendBody(doc_.definitions);
    doc_.AppendBody("\\pard\\intbl\n"sv);
    doc_.AppendBody(doc_.contents);
    doc_.AppendBody("\\pard\\intbl{\\row}\n"sv);
    // endRow is the row after the last, so a merge ending at row 8 is dropped once row 7 is
    // written; areas go the same way.
    std::erase_if(merges_, [&](const Merge& m) { return m.endRow <= row + 1; });
    std::erase_if(areas_, [&](const Area& a) { return a.endRow <= row + 1; });
}

// Ends the RTF section; the next one starts on a new page by default.
void CvxE2RTFWriter::PageBreak() {
    doc_.AppendBody("\\pard\\sect\n"sv);
}

std::unique_ptr<CvxE2CellWriter> MakeRTFWriter(CVXE2CellOption& option,
                                               marvane::CmvBinDataPackage& output) {
    return std::make_unique<CvxE2RTFWriter>(option, output);
}

}  // namespace vexil
