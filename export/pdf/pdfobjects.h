// The PDF object model: numbers, names, strings, arrays, dictionaries, stream objects and
// references, the cross-reference table that owns every indirect object, and the serializer that
// writes a whole file from them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/blockpool.h"
#include "core/exceptions.h"
#include "core/memory.h"
#include "export/pdf/pdfstream.h"

namespace marvane {

class CpdfEncryptor;
class CpdfXrefTable;

// Error codes of CpdfException (thrown by every part of the PDF writer); the detail number is
// given where it says more than 0.
enum CpdfErrorCode : int {
    kPdfErrArrayFull = 0x1001,          // an array already holds 0x1FFFFF elements
    kPdfErrBytesTooLong = 0x1004,       // a byte block over 65,535 bytes (detail: its length)
    kPdfErrWrongKind = 0x1009,          // a dictionary value of another kind than asked for
    kPdfErrNoEncryptDict = 0x100B,      // no encryption dictionary to put into the trailer
    kPdfErrPassword = 0x1011,           // owner password empty or equal to the user password
    kPdfErrPngCreate = 0x1015,          // the PNG reader cannot be created
    kPdfErrCompression = 0x1021,        // compression flags outside 0-255 (detail: the value)
    kPdfErrDate = 0x1022,               // an invalid date for an information entry
    kPdfErrConverter = 0x1029,          // a code-page converter fails (detail: its status)
    kPdfErrJpegStart = 0x1031,          // JPEG data without the start-of-image marker
    kPdfErrOwned = 0x1033,              // an object registered twice or placed in two containers
    kPdfErrArgument = 0x1039,           // an invalid argument
    kPdfErrPngData = 0x103B,            // not PNG data, or an unsupported alpha colour type
    kPdfErrCollectionHeader = 0x103F,   // a font collection header cannot be read
    kPdfErrCollectionHeader2 = 0x1040,  // a font collection header cannot be read
    kPdfErrPng = 0x1043,                // the PNG library reports an error
    kPdfErrNameTooLong = 0x1045,        // a name longer than 127 bytes
    kPdfErrDashCount = 0x1048,          // a dash array of an odd count other than one
    kPdfErrNoKids = 0x1049,             // a page tree node without Kids
    kPdfErrNoPageRoot = 0x104B,         // a catalog without its page tree root
    kPdfErrRestore = 0x104C,            // restore without a saved graphics state
    kPdfErrHasParent = 0x104D,          // a page tree child that already has a Parent
    kPdfErrNoFont = 0x104E,             // text shown with no font set
    kPdfErrFontResource = 0x104F,       // a font that cannot be entered in the resources
    kPdfErrFontSize = 0x1050,           // a font size not above 0 or above 600
    kPdfErrContentState = 0x1051,       // an operator in the wrong content state
    kPdfErrPageSize = 0x1054,           // a page size outside 3-14,400 points
    kPdfErrImageResource = 0x1055,      // an image that cannot be entered in the resources
    kPdfErrOperand = 0x1056,            // a content operand out of range
    kPdfErrNoEmbedding = 0x105D,        // a font whose licence forbids embedding
    kPdfErrFontFile = 0x105F,           // a font file that cannot be parsed
    kPdfErrFontTable = 0x1060,          // a required font table is missing
    kPdfErrFontDefinition = 0x1061,     // a font definition carries an error
    kPdfErrJpegMarker = 0x1063,         // an unsupported JPEG marker sequence
    kPdfErrXrefFull = 0x1065,           // the cross-reference table already holds 0x7FFFFF entries
    kPdfErrDeflate = 0x1066,            // Flate compression fails (detail 0)
    kPdfErrPageIndex = 0x1067,          // a page index out of range
    kPdfErrPageMode = 0x1070,           // a page mode index above 3 (detail: the index)
    kPdfErrGraphicsState = 0x1080,      // an alpha outside 0-1 or a blend mode above 11
    kPdfErrExtGStateResource = 0x1081,  // a graphics state that cannot be entered in resources
    kPdfErrCannotEncode = 0x1103,       // a character the font cannot encode (detail: it)
    kPdfErrNoFontCache = 0x1110,        // a document created without the shared font cache
};

// Kind codes: the low byte is the base kind every typed look-up compares; the second byte tells
// dictionary subclasses apart.
enum CpdfKind : uint32_t {
    kPdfKindAny = 0,  // look-ups only: any kind
    kPdfKindNumber = 0x04,
    kPdfKindReal = 0x05,
    kPdfKindName = 0x06,
    kPdfKindString = 0x07,
    kPdfKindUtf16String = 0x08,
    kPdfKindBinary = 0x09,
    kPdfKindArray = 0x10,
    kPdfKindDict = 0x11,
    kPdfKindProxy = 0x12,
    kPdfKindCatalog = 0x211,
    kPdfKindPages = 0x311,
    kPdfKindPage = 0x411,
    kPdfKindImage = 0x511,
    kPdfKindOutline = 0x611,
    kPdfKindAnnot = 0x811,
    kPdfKindEncryptDict = 0x911,
    kPdfKindExtGState = 0xA11,
};

// The objects of a document (a page makes some dozens) are blocks of the export's pool.
class CpdfObject : public CmvNonCopyable, public PoolAllocated {
public:
    static constexpr uint32_t kNumberMask = 0xFFFFFF;
    static constexpr uint32_t kHiddenBit = 1u << 28;    // a dictionary value never written
    static constexpr uint32_t kIndirectBit = 1u << 30;  // owned by the cross-reference table
    static constexpr uint32_t kOwnedBit = 1u << 31;     // already placed in a container

    explicit CpdfObject(uint32_t kind) : kind_(kind) {}
    virtual ~CpdfObject();

    // The object's serialized form.
    virtual void Write(CpdfStream& out, CpdfEncryptor* encryptor) = 0;
    // A value inside a container: a reference for an indirect object (through its proxy),
    // nothing for a hidden value, else the value itself.
    static void WriteValue(CpdfStream& out, CpdfObject* value, CpdfEncryptor* encryptor);

    uint32_t kind() const { return kind_; }
    uint32_t baseKind() const { return kind_ & 0xFF; }
    uint32_t flags() const { return flags_; }
    bool IsIndirect() const { return (flags_ & kIndirectBit) != 0; }
    bool IsOwned() const { return (flags_ & kOwnedBit) != 0; }
    bool IsHidden() const { return (flags_ & kHiddenBit) != 0; }
    void SetHidden(bool hidden) { flags_ = hidden ? flags_ | kHiddenBit : flags_ & ~kHiddenBit; }
    // The object number once indirect, else 0.
    int32_t number() const { return IsIndirect() ? static_cast<int32_t>(flags_ & kNumberMask) : 0; }
    uint32_t generation() const { return generation_; }

    // The object itself, or the target when this is a proxy.
    CpdfObject* Resolve();

private:
    friend class CpdfXrefTable;
    friend CpdfObject* MakeValueRef(CpdfObject* object);
    friend class CpdfProxy;

    uint32_t kind_;
    uint32_t flags_ = 0;
    uint32_t generation_ = 0;
};

class CpdfNumber : public CpdfObject {
public:
    explicit CpdfNumber(int32_t value) : CpdfObject(kPdfKindNumber), value_(value) {}
    void Write(CpdfStream& out, CpdfEncryptor* encryptor) override;
    int32_t value() const { return value_; }
    void SetValue(int32_t value) { value_ = value; }

private:
    int32_t value_;
};

// Written with five decimals, trailing zeros removed (595.2760009765625 -> 595.276). A value that
// is not finite is written as 0.
class CpdfReal : public CpdfObject {
public:
    explicit CpdfReal(double value) : CpdfObject(kPdfKindReal), value_(value) {}
    void Write(CpdfStream& out, CpdfEncryptor* encryptor) override;
    double value() const { return value_; }
    void SetValue(double value) { value_ = value; }

private:
    double value_;
};

// A name without its slash; written escaped, at most 127 bytes (0x1045).
class CpdfName : public CpdfObject {
public:
    explicit CpdfName(std::string_view text) : CpdfObject(kPdfKindName), text_(text) {}
    void Write(CpdfStream& out, CpdfEncryptor* encryptor) override;
    const std::string& text() const { return text_; }

private:
    std::string text_;
};

// A literal byte string.
class CpdfString : public CpdfObject {
public:
    explicit CpdfString(std::string_view bytes) : CpdfObject(kPdfKindString), bytes_(bytes) {}
    void Write(CpdfStream& out, CpdfEncryptor* encryptor) override;
    const std::string& bytes() const { return bytes_; }

private:
    std::string bytes_;
};

// A text string: hexadecimal UTF-16BE with its byte-order mark.
class CpdfUtf16String : public CpdfObject {
public:
    explicit CpdfUtf16String(std::u16string_view text)
        : CpdfObject(kPdfKindUtf16String), text_(text) {}
    void Write(CpdfStream& out, CpdfEncryptor* encryptor) override;
    const std::u16string& text() const { return text_; }

private:
    std::u16string text_;
};

// A hexadecimal byte string of at most 65,535 bytes (0x1004 with the length as detail).
class CpdfBinary : public CpdfObject {
public:
    CpdfBinary(const void* bytes, size_t length);
    void Write(CpdfStream& out, CpdfEncryptor* encryptor) override;
    const std::vector<uint8_t>& bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
};

// What a container holds for an indirect object; written as "n g R".
class CpdfProxy : public CpdfObject {
public:
    explicit CpdfProxy(CpdfObject* target) : CpdfObject(kPdfKindProxy), target_(target) {}
    void Write(CpdfStream& out, CpdfEncryptor* encryptor) override;
    CpdfObject* target() const { return target_; }

private:
    CpdfObject* target_;
};

// The value to store in a container: a new proxy for an indirect object, else the object itself
// marked as owned. Throws 0x1033 for a direct object that already has a container.
CpdfObject* MakeValueRef(CpdfObject* object);

// The elements of an array and the entries of a dictionary: every page makes a few dozen of
// them, so their room is blocks of the pool.
template <class T>
using CpdfPooledVector = std::vector<T, PoolAllocator<T>>;
using CpdfItems = CpdfPooledVector<CpdfObject*>;

class CpdfArray : public CpdfObject {
public:
    static constexpr size_t kMaxElements = 0x1FFFFF;

    CpdfArray() : CpdfObject(kPdfKindArray) {}
    ~CpdfArray() override;
    void Write(CpdfStream& out, CpdfEncryptor* encryptor) override;

    // 0x1033 when a direct object already has a container (or would contain this array),
    // 0x1001 when the array is full. On failure the array does not take the object.
    void Add(CpdfObject* object);
    void Add(std::unique_ptr<CpdfObject> object);
    CpdfReal* AddReal(double value);
    void Clear();
    // The last `count` elements (at most all) go before the others, in their order.
    void MoveLastToFront(size_t count);
    // The element (seen through a proxy); null when out of range or of another base kind.
    CpdfObject* GetItem(size_t index, uint32_t kind = kPdfKindAny) const;
    size_t size() const { return items_.size(); }
    const CpdfItems& items() const { return items_; }

private:
    CpdfItems items_;
};

// A dictionary; entries keep their insertion order, which is also the written order.
class CpdfDict : public CpdfObject {
public:
    struct Entry {
        std::string key;
        CpdfObject* value;
    };
    static constexpr size_t npos = static_cast<size_t>(-1);

    explicit CpdfDict(uint32_t kind = kPdfKindDict) : CpdfObject(kind) {}
    ~CpdfDict() override;
    void Write(CpdfStream& out, CpdfEncryptor* encryptor) override;

    // Appends an entry (a second entry when the key exists). Throws 0x1033 like CpdfArray::Add;
    // on failure the dictionary does not take the object.
    void Add(std::string_view key, CpdfObject* object);
    void Add(std::string_view key, std::unique_ptr<CpdfObject> object);
    CpdfName* AddName(std::string_view key, std::string_view text);
    CpdfNumber* AddNumber(std::string_view key, int32_t value);
    CpdfReal* AddReal(std::string_view key, double value);
    CpdfString* AddString(std::string_view key, std::string_view bytes);
    // Replaces the value of the first entry of the key, or appends one.
    void Set(std::string_view key, CpdfObject* object);
    void Set(std::string_view key, std::unique_ptr<CpdfObject> object);

    // The value of the first entry of the key (through a proxy); null when absent; 0x1009 when
    // present with another base kind.
    CpdfObject* GetItem(std::string_view key, uint32_t kind = kPdfKindAny) const;
    template <class T>
    T* Get(std::string_view key, uint32_t kind) const {
        return static_cast<T*>(GetItem(key, kind));
    }
    // The position of that entry, or npos.
    size_t FindEntry(std::string_view key, uint32_t kind = kPdfKindAny) const;
    // Stores a new value in the entry; the old value is deleted unless indirect.
    void ReplaceValue(size_t entry, CpdfObject* object);
    void Remove(std::string_view key);
    // The key of the first entry holding the object or a proxy of it; null when none.
    const std::string* KeyOf(const CpdfObject* object) const;

    const CpdfPooledVector<Entry>& entries() const { return entries_; }

protected:
    // Write hooks: after "<<", before ">>", after ">>" (and after a stream's data).
    virtual void BeforeWrite(CpdfStream& out, CpdfEncryptor* encryptor) {}
    virtual void BeforeClose(CpdfStream& out, CpdfEncryptor* encryptor) {}
    virtual void AfterWrite(CpdfStream& out, CpdfEncryptor* encryptor) {}
    void WriteEntries(CpdfStream& out, CpdfEncryptor* encryptor);

private:
    CpdfPooledVector<Entry> entries_;
};

// A stream object: a dictionary with its data. Its Length is an indirect number registered right
// after it (CpdfXrefTable::RegisterStream), fixed while the data is written.
class CpdfStreamDict : public CpdfDict {
public:
    explicit CpdfStreamDict(uint32_t kind = kPdfKindDict) : CpdfDict(kind) {}
    ~CpdfStreamDict() override;
    void Write(CpdfStream& out, CpdfEncryptor* encryptor) override;

    // kPdfFilter* flags: the data is Flate-compressed on writing with kPdfFilterFlate; the other
    // flags only name the filters the data is already encoded with.
    uint32_t filterFlags() const { return filterFlags_; }
    void SetFilterFlags(uint32_t flags) { filterFlags_ = flags; }
    // Decode parameters written under "DecodeParms" (taken over; one object per stream).
    void SetDecodeParms(std::unique_ptr<CpdfObject> parms);

    CpdfStream& data() { return data_; }
    // Takes over bytes already Flate-compressed (the stream's Flate filter flag stays): they are
    // written as they are, not compressed again.
    void AdoptDeflatedData(CpdfStream& deflated);
    // The data is being compressed elsewhere: on writing, `take` gives the compressed bytes
    // (waiting for them), which are then adopted as by AdoptDeflatedData.
    void SetPendingDeflate(std::function<void(CpdfStream&)>&& take) noexcept {
        pendingDeflate_ = std::move(take);
    }
    CpdfNumber* lengthObject() const { return length_; }
    CpdfXrefTable* xref() const { return xref_; }

private:
    friend class CpdfXrefTable;

    CpdfXrefTable* xref_ = nullptr;
    CpdfNumber* length_ = nullptr;
    uint32_t filterFlags_ = kPdfFilterNone;
    bool dataDeflated_ = false;  // data_ holds the Flate-compressed bytes already
    std::function<void(CpdfStream&)> pendingDeflate_;
    CpdfObject* decodeParms_ = nullptr;
    CpdfStream data_;
};

// [x1 y1 x2 y2] as four reals.
std::unique_ptr<CpdfArray> MakeRectArray(double x1, double y1, double x2, double y2);

// The cross-reference table of one document. It owns every indirect object; object numbers are
// dense from 1 in registration order, entry 0 is the free head of the list.
class CpdfXrefTable : public CmvNonCopyable {
public:
    static constexpr int32_t kMaxEntries = 0x7FFFFF;

    struct Entry {
        char type;  // 'n' in use, 'f' free
        int32_t offset;
        uint16_t generation;
        CpdfObject* object;  // owned
        bool written;        // already in the output (WriteEarly)
    };

    CpdfXrefTable();
    ~CpdfXrefTable();

    // Makes the object indirect with the next number and takes it over. Throws 0x1033 when it is
    // already indirect or in a container, 0x1065 when the table is full; the caller keeps the
    // object on failure.
    void Register(CpdfObject* object);
    template <class T>
    T* Register(std::unique_ptr<T> object) {
        Register(static_cast<CpdfObject*>(object.get()));
        return object.release();
    }
    // Registers a stream object and then its Length object, and adds "Length" to it.
    template <class T>
    T* RegisterStream(std::unique_ptr<T> stream) {
        T* s = Register(std::move(stream));
        AttachLength(s);
        return s;
    }

    // Writes every object from number 1 on that is not written yet, the cross-reference section
    // and the trailer.
    void Write(CpdfStream& out, CpdfEncryptor* encryptor);
    // Writes one object now, at the end of `out` (the file being written), and records its
    // offset; the final Write leaves it out. Nothing happens when it is already written.
    void WriteEarly(CpdfObject* object, CpdfStream& out, CpdfEncryptor* encryptor);

    CpdfDict& trailer() { return *trailer_; }
    int32_t count() const { return static_cast<int32_t>(entries_.size()); }
    const Entry& entry(int32_t index) const { return entries_[static_cast<size_t>(index)]; }
    CpdfObject* object(int32_t number) const;
    int32_t xrefOffset() const { return xrefOffset_; }

private:
    void AttachLength(CpdfStreamDict* stream);
    void WriteEntry(Entry& e, CpdfStream& out, CpdfEncryptor* encryptor);

    int32_t first_ = 0;
    std::vector<Entry> entries_;
    std::unique_ptr<CpdfDict> trailer_;
    int32_t xrefOffset_ = 0;
};

}  // namespace marvane
