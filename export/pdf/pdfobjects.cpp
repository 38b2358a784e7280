/*
 * Builds the value tree of a PDF document in memory and writes it out as file syntax, ending with
 * the cross-reference table and trailer. Direct values belong to the one array or dictionary
 * holding them, while registered objects belong to the table and appear inside containers as
 * proxies written like "12 0 R". Placing, replacing and deleting values all rest on the owned and
 * indirect flags of the objects. On output the table writes the objects in number order, noting
 * each offset and setting the encryption key per object, and the containers pass the encryptor
 * down to their strings and stream data.
 */
#include "export/pdf/pdfobjects.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <vector>

#include "core/strings.h"
#include "export/pdf/pdfencrypt.h"

namespace marvane {

namespace {

// Counts the raw bytes of a name: 127 pass, 128 throw. The check happens when the name is written,
// so an overlong key can sit in a dictionary until then.
constexpr size_t kMaxNameBytes = 127;
constexpr size_t kMaxBinaryBytes = 65535;

void WriteNameChecked(CpdfStream& out, std::string_view text) {
    if (text.size() > kMaxNameBytes) throw CpdfException(kPdfErrNameTooLong, 0);
    out.WriteName(text.data(), text.size());
}

// Whether `target` is `root` or is reachable from it through direct values (placing `root`
// into `target` would then make a container own itself).
bool ContainsDirect(CpdfObject* root, const CpdfObject* target) {
    // A value that holds no others (most of those placed) is only itself.
    if (root == target) return true;
    // Scalars and proxies leave here, before the work list is set up, so the common case costs two
    // comparisons.
    if (root->baseKind() != kPdfKindArray && root->baseKind() != kPdfKindDict) return false;
    // The values still to look into: a few on the stack, more on the heap.
    CpdfObject* near[32];
    size_t nearCount = 0;
    std::vector<CpdfObject*> far;
    auto push = [&](CpdfObject* o) {
        if (nearCount < std::size(near))
            near[nearCount++] = o;
        else
            far.push_back(o);
    };
    // The root goes in unconditionally. Children are pushed only when they are direct and not
    // proxies, because ownership ends at a reference; two registered objects may therefore refer
    // to each other without counting as a cycle.
    push(root);
    while (nearCount > 0 || !far.empty()) {
        CpdfObject* o;
        // The heap part is drained before the stack part. The order of visits doesn't matter,
        // since only reachability is asked.
        if (!far.empty()) {
            o = far.back();
            far.pop_back();
        } else {
            o = near[--nearCount];
        }
        if (o == target) return true;
        if (o->IsIndirect() && o != root) continue;
        if (o->baseKind() == kPdfKindArray) {
            for (CpdfObject* e : static_cast<CpdfArray*>(o)->items())
                if (!e->IsIndirect() && e->kind() != kPdfKindProxy) push(e);
        } else if (o->baseKind() == kPdfKindDict) {
            for (const auto& e : static_cast<CpdfDict*>(o)->entries())
                if (!e.value->IsIndirect() && e.value->kind() != kPdfKindProxy) push(e.value);
        }
    }
    return false;
}

// Run before a container changes, so a refused object leaves it as it was. A registered object may
// be placed any number of times, as each placement gets its own proxy; a direct one must have no
// owner yet and must not contain the container.
void CheckPlaceable(CpdfObject* container, CpdfObject* object) {
    if (!object) throw CpdfException(kPdfErrArgument, 0);
    if (object->IsIndirect()) return;
    if (object->IsOwned() || ContainsDirect(object, container))
        throw CpdfException(kPdfErrOwned, 0);
}

// Frees a value a container holds, including a proxy, which is itself a direct value. A registered
// object is left alone because the table deletes it.
void DeleteValue(CpdfObject* value) {
    if (value && !value->IsIndirect()) delete value;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// CpdfObject and the simple kinds

CpdfObject::~CpdfObject() = default;

// Follows one reference at most; a value that is not a proxy is its own result.
CpdfObject* CpdfObject::Resolve() {
    return kind_ == kPdfKindProxy ? static_cast<CpdfProxy*>(this)->target() : this;
}

// A null pointer becomes the PDF keyword null, whereas a hidden value produces no output at all.
// WriteEntries therefore tests for hidden values itself, or a key would be left without its value.
void CpdfObject::WriteValue(CpdfStream& out, CpdfObject* value, CpdfEncryptor* encryptor) {
    if (!value) {
        out.WriteText("null");
        return;
    }
    if (value->IsHidden()) return;
    value->Write(out, encryptor);
}

void CpdfNumber::Write(CpdfStream& out, CpdfEncryptor*) {
    out.WriteInt(value_);
}

void CpdfReal::Write(CpdfStream& out, CpdfEncryptor*) {
    out.WriteObjectReal(value_);
}

void CpdfName::Write(CpdfStream& out, CpdfEncryptor*) {
    WriteNameChecked(out, text_);
}

void CpdfString::Write(CpdfStream& out, CpdfEncryptor* encryptor) {
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(bytes_.data());
    // The cipher is restarted for each string, so that every string can be decrypted by itself
    // under the key WriteEntry set for the enclosing object. Encrypted text has the same length as
    // the plain text here, and an empty string skips the cipher.
    if (encryptor && !bytes_.empty()) {
        std::vector<uint8_t> crypted(bytes_.size());
        encryptor->Restart();
        encryptor->Crypt(bytes, crypted.data(), crypted.size());
        out.WriteLiteral(crypted.data(), crypted.size());
    } else {
        out.WriteLiteral(bytes, bytes_.size());
    }
}

void CpdfUtf16String::Write(CpdfStream& out, CpdfEncryptor* encryptor) {
    std::vector<uint8_t> bytes;
    bytes.reserve(2 + 2 * text_.size());
    // The byte order mark FE FF tells a reader that the text is UTF-16BE rather than a single-byte
    // encoding. Each unit follows high byte first: the euro sign, 0x20AC, gives <FEFF20AC> when
    // not encrypted. Surrogate pairs pass through as two units.
    bytes.push_back(0xFE);
    bytes.push_back(0xFF);
    for (char16_t c : text_) {
        bytes.push_back(static_cast<uint8_t>(c >> 8));
        bytes.push_back(static_cast<uint8_t>(c));
    }
    if (encryptor) encryptor->Restart();
    out.WriteByte('<');
    out.WriteHex(bytes.data(), bytes.size(), encryptor);
    out.WriteByte('>');
}

CpdfBinary::CpdfBinary(const void* bytes, size_t length) : CpdfObject(kPdfKindBinary) {
    // Exactly 65535 bytes are accepted. The exception's detail is an int, so a larger length is
    // capped at INT32_MAX there instead of wrapping to a negative number.
    if (length > kMaxBinaryBytes)
        throw CpdfException(kPdfErrBytesTooLong,
                            length > INT32_MAX ? INT32_MAX : static_cast<int>(length));
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    // A null pointer leaves the value empty, whatever length was given.
    if (p) bytes_.assign(p, p + length);
}

void CpdfBinary::Write(CpdfStream& out, CpdfEncryptor* encryptor) {
    if (encryptor) encryptor->Restart();
    out.WriteByte('<');
    out.WriteHex(bytes_.data(), bytes_.size(), encryptor);
    out.WriteByte('>');
}

// Takes no part in encryption: the reference holds only the target's number and generation, which
// readers need in the clear.
void CpdfProxy::Write(CpdfStream& out, CpdfEncryptor*) {
    out.WriteInt(target_->number());
    out.WriteByte(' ');
    out.WriteInt(static_cast<int>(target_->generation()));
    out.WriteText(" R");
}

// Turns an object into what a container stores: a new owned proxy for a registered object, or the
// object itself, now marked owned. Callers make room in their vector first, so that nothing can
// fail between this call and the insertion and leave a proxy without an owner.
CpdfObject* MakeValueRef(CpdfObject* object) {
    if (object->IsIndirect()) {
        auto* proxy = new CpdfProxy(object);
        proxy->flags_ |= CpdfObject::kOwnedBit;
        return proxy;
    }
    if (object->IsOwned()) throw CpdfException(kPdfErrOwned, 0);
    object->flags_ |= CpdfObject::kOwnedBit;
    return object;
}

// The corners are kept in the order given; they are not sorted into lower left and upper right.
std::unique_ptr<CpdfArray> MakeRectArray(double x1, double y1, double x2, double y2) {
    auto a = std::make_unique<CpdfArray>();
    a->AddReal(x1);
    a->AddReal(y1);
    a->AddReal(x2);
    a->AddReal(y2);
    return a;
}

// ---------------------------------------------------------------------------------------------
// CpdfArray

CpdfArray::~CpdfArray() {
    Clear();
}

void CpdfArray::Write(CpdfStream& out, CpdfEncryptor* encryptor) {
    out.WriteArray(items_.data(), items_.size(), encryptor);
}

// All checks and the growth of the vector come before MakeValueRef marks the object, so after an
// exception the caller still owns an unmarked object.
void CpdfArray::Add(CpdfObject* object) {
    CheckPlaceable(this, object);
    if (items_.size() >= kMaxElements) throw CpdfException(kPdfErrArrayFull, 0);
    ReserveRoom(items_);
    items_.push_back(MakeValueRef(object));
}

void CpdfArray::Add(std::unique_ptr<CpdfObject> object) {
    Add(object.get());
    // Ownership is given up only once the raw Add has succeeded; if it throws, the unique_ptr
    // still frees the object.
    object.release();
}

// The returned pointer stays owned by the array and is valid until the value is deleted, for
// instance by Clear.
CpdfReal* CpdfArray::AddReal(double value) {
    auto r = std::make_unique<CpdfReal>(value);
    CpdfReal* p = r.get();
    Add(std::move(r));
    return p;
}

void CpdfArray::Clear() {
    for (CpdfObject* o : items_) DeleteValue(o);
    items_.clear();
}

// Keeps the order within both groups: with a count of 2, [a b c d e] becomes [d e a b c]. A count
// above the size is cut to it, which leaves the array unchanged.
void CpdfArray::MoveLastToFront(size_t count) {
    count = std::min(count, items_.size());
    std::rotate(items_.begin(), items_.end() - static_cast<ptrdiff_t>(count), items_.end());
}

// Looks through a proxy to its target. Only the low byte of the kind is compared, so asking for a
// derived kind accepts any value with the same base kind. A mismatch gives null here, whereas the
// dictionary lookup throws.
CpdfObject* CpdfArray::GetItem(size_t index, uint32_t kind) const {
    if (index >= items_.size()) return nullptr;
    CpdfObject* o = items_[index]->Resolve();
    if (kind != kPdfKindAny && o->baseKind() != (kind & 0xFF)) return nullptr;
    return o;
}

// ---------------------------------------------------------------------------------------------
// CpdfDict

CpdfDict::~CpdfDict() {
    for (Entry& e : entries_) DeleteValue(e.value);
}

// Appends without looking for an existing key; Set is the call that replaces. The key is copied
// before MakeValueRef, so a failed allocation can't leave the object marked as owned.
void CpdfDict::Add(std::string_view key, CpdfObject* object) {
    CheckPlaceable(this, object);
    ReserveRoom(entries_);
    std::string k(key);
    entries_.push_back(Entry{std::move(k), MakeValueRef(object)});
}

void CpdfDict::Add(std::string_view key, std::unique_ptr<CpdfObject> object) {
    Add(key, object.get());
    object.release();
}

CpdfName* CpdfDict::AddName(std::string_view key, std::string_view text) {
    auto o = std::make_unique<CpdfName>(text);
    CpdfName* p = o.get();
    Add(key, std::move(o));
    return p;
}

CpdfNumber* CpdfDict::AddNumber(std::string_view key, int32_t value) {
    auto o = std::make_unique<CpdfNumber>(value);
    CpdfNumber* p = o.get();
    Add(key, std::move(o));
    return p;
}

CpdfReal* CpdfDict::AddReal(std::string_view key, double value) {
    auto o = std::make_unique<CpdfReal>(value);
    CpdfReal* p = o.get();
    Add(key, std::move(o));
    return p;
}

CpdfString* CpdfDict::AddString(std::string_view key, std::string_view bytes) {
    auto o = std::make_unique<CpdfString>(bytes);
    CpdfString* p = o.get();
    Add(key, std::move(o));
    return p;
}

void CpdfDict::Set(std::string_view key, CpdfObject* object) {
    size_t i = FindEntry(key);
    if (i == npos) {
        Add(key, object);
    } else {
        ReplaceValue(i, object);
    }
}

void CpdfDict::Set(std::string_view key, std::unique_ptr<CpdfObject> object) {
    Set(key, object.get());
    object.release();
}

// A linear search that stops at the first entry with the key. A missing key returns npos, but a
// key whose resolved value has another base kind throws, so callers can cast the result.
size_t CpdfDict::FindEntry(std::string_view key, uint32_t kind) const {
    for (size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i].key != key) continue;
        CpdfObject* v = entries_[i].value->Resolve();
        if (kind != kPdfKindAny && v->baseKind() != (kind & 0xFF))
            throw CpdfException(kPdfErrWrongKind, 0);
        return i;
    }
    return npos;
}

CpdfObject* CpdfDict::GetItem(std::string_view key, uint32_t kind) const {
    size_t i = FindEntry(key, kind);
    return i == npos ? nullptr : entries_[i].value->Resolve();
}

void CpdfDict::ReplaceValue(size_t entry, CpdfObject* object) {
    if (entry >= entries_.size()) throw CpdfException(kPdfErrArgument, 0);
    CpdfObject* old = entries_[entry].value;
    // Setting the value already present, directly or through its proxy, must do nothing: a direct
    // value is already owned, so CheckPlaceable would reject it.
    if (object == old || (old->kind() == kPdfKindProxy && object == old->Resolve())) return;
    CheckPlaceable(this, object);
    // The new value is in place before the old one is deleted, so a failure up to here leaves the
    // entry as it was.
    entries_[entry].value = MakeValueRef(object);
    DeleteValue(old);
}

void CpdfDict::Remove(std::string_view key) {
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->key == key) {
            CpdfObject* v = it->value;
            // The entry leaves the vector before its value is deleted, so the dictionary never
            // holds a dangling pointer. Only the first entry with the key goes.
            entries_.erase(it);
            DeleteValue(v);
            return;
        }
    }
}

// Accepts either the stored value or the object its proxy refers to. The result points into the
// entry and is valid only until the entries change.
const std::string* CpdfDict::KeyOf(const CpdfObject* object) const {
    for (const Entry& e : entries_)
        if (e.value == object || e.value->Resolve() == object) return &e.key;
    return nullptr;
}

void CpdfDict::WriteEntries(CpdfStream& out, CpdfEncryptor* encryptor) {
    // The encryption dictionary's own entries are what a reader needs to decrypt: always clear.
    CpdfEncryptor* valueEncryptor = kind() == kPdfKindEncryptDict ? nullptr : encryptor;
    for (const Entry& e : entries_) {
        if (e.value->IsHidden()) continue;
        WriteNameChecked(out, e.key);
        out.WriteByte(' ');
        WriteValue(out, e.value, valueEncryptor);
        out.WriteByte('\n');
    }
}

void CpdfDict::Write(CpdfStream& out, CpdfEncryptor* encryptor) {
    out.WriteText("<<\n");
    // The hooks have fixed places: BeforeWrite runs before the entries are read, so its changes to
    // them are still written; BeforeClose can add output inside the dictionary; AfterWrite comes
    // after the closing brackets.
    BeforeWrite(out, encryptor);
    WriteEntries(out, encryptor);
    BeforeClose(out, encryptor);
    out.WriteText(">>");
    AfterWrite(out, encryptor);
}

// ---------------------------------------------------------------------------------------------
// CpdfStreamDict

CpdfStreamDict::~CpdfStreamDict() {
    // Once written the decode parameters belong to the DecodeParms array.
    if (decodeParms_ && !decodeParms_->IsOwned()) delete decodeParms_;
}

// Takes only an unowned, unregistered object; null just clears the old one. Parameters not yet
// written are deleted directly. Once written they belong to the DecodeParms array, so removing
// that entry frees them and a second delete would be an error.
void CpdfStreamDict::SetDecodeParms(std::unique_ptr<CpdfObject> parms) {
    if (parms && (parms->IsOwned() || parms->IsIndirect())) throw CpdfException(kPdfErrOwned, 0);
    if (decodeParms_ && !decodeParms_->IsOwned()) {
        delete decodeParms_;
    } else if (decodeParms_) {
        Remove("DecodeParms");
    }
    decodeParms_ = parms.release();
}

// The bytes must already be deflated. The flag makes Write drop the Flate filter when it outputs
// the data, so they are not compressed twice, while the Filter entry still names FlateDecode.
void CpdfStreamDict::AdoptDeflatedData(CpdfStream& deflated) {
    data_.Free();
    MoveStreamBytes(deflated, data_);
    dataDeflated_ = true;
}

void CpdfStreamDict::Write(CpdfStream& out, CpdfEncryptor* encryptor) {
    if (!length_) throw CpdfException(kPdfErrArgument, 0);  // never registered as a stream
    out.WriteText("<<\n");
    BeforeWrite(out, encryptor);

    // Bring Filter (and DecodeParms) in line with the filter flags.
    if (filterFlags_ & (kPdfFilterFlate | kPdfFilterDct | kPdfFilterCcitt)) {
        CpdfArray* filters = Get<CpdfArray>("Filter", kPdfKindArray);
        if (filters) {
            // An array from an earlier write is emptied and refilled, so writing again does not
            // list a filter twice.
            filters->Clear();
        } else {
            auto a = std::make_unique<CpdfArray>();
            filters = a.get();
            Add("Filter", std::move(a));
        }
        // PDF lists filters in the order a reader applies them. FlateDecode comes first because
        // deflating is the outermost step: a deflated JPEG gives [/FlateDecode /DCTDecode].
        if (filterFlags_ & kPdfFilterFlate) filters->Add(std::make_unique<CpdfName>("FlateDecode"));
        if (filterFlags_ & kPdfFilterDct) filters->Add(std::make_unique<CpdfName>("DCTDecode"));
        if (filterFlags_ & kPdfFilterCcitt)
            filters->Add(std::make_unique<CpdfName>("CCITTFaxDecode"));
        if (decodeParms_ && !decodeParms_->IsOwned()) {
            CpdfArray* parms = Get<CpdfArray>("DecodeParms", kPdfKindArray);
            if (!parms) {
                auto a = std::make_unique<CpdfArray>();
                parms = a.get();
                Add("DecodeParms", std::move(a));
            }
            parms->Add(decodeParms_);
        }
    } else {
        Remove("Filter");
    }

    if (pendingDeflate_) {
        CpdfStream deflated;
        // Moved out and cleared before the call, so the deferred compression runs once at most,
        // even if it throws.
        std::function<void(CpdfStream&)> take = std::move(pendingDeflate_);
        pendingDeflate_ = nullptr;
        take(deflated);
        AdoptDeflatedData(deflated);
    }
    WriteEntries(out, encryptor);
    BeforeClose(out, encryptor);
    out.WriteText(">>\nstream\r\n");
    // Measured after the line break that follows the stream keyword, since Length counts only the
    // data bytes.
    int32_t start = out.size();
    if (encryptor) encryptor->Restart();
    data_.WriteStreamData(out, dataDeflated_ ? filterFlags_ & ~kPdfFilterFlate : filterFlags_,
                          encryptor);
    // The final size, after compression and encryption, is known only now, when the dictionary is
    // already out. That works because Length is a reference to a separate number object, which
    // must be written after this stream to carry the right value.
    length_->SetValue(out.size() - start);
    out.WriteText("endstream");
    AfterWrite(out, encryptor);
}

// ---------------------------------------------------------------------------------------------
// CpdfXrefTable

CpdfXrefTable::CpdfXrefTable() : trailer_(std::make_unique<CpdfDict>()) {
    // Entry 0 is the head of the free list, with generation 65535 as the PDF format demands. It
    // has no object, so lookups and the writing loop start at index 1.
    entries_.push_back(Entry{'f', 0, 0xFFFF, nullptr, false});
}

CpdfXrefTable::~CpdfXrefTable() {
    for (Entry& e : entries_) delete e.object;
}

void CpdfXrefTable::Register(CpdfObject* object) {
    if (!object) throw CpdfException(kPdfErrArgument, 0);
    if (object->flags_ & (CpdfObject::kIndirectBit | CpdfObject::kOwnedBit))
        throw CpdfException(kPdfErrOwned, 0);
    if (entries_.size() >= static_cast<size_t>(kMaxEntries))
        throw CpdfException(kPdfErrXrefFull, 0);
    ReserveRoom(entries_);
    // An object's number is first_ plus its index: with first_ at 100, the first registered object
    // is 101. The lookups reverse this by subtracting first_.
    uint32_t number = static_cast<uint32_t>(first_) + static_cast<uint32_t>(entries_.size());
    entries_.push_back(Entry{'n', 0, 0, object, false});
    // Assigns the whole flag word, with the number stored beside the indirect bit. From here on
    // the table owns the object, and containers will refer to it by proxy.
    object->flags_ = CpdfObject::kIndirectBit | (number & CpdfObject::kNumberMask);
    object->generation_ = 0;
}

void CpdfXrefTable::AttachLength(CpdfStreamDict* stream) {
    stream->xref_ = this;
    stream->length_ = Register(std::make_unique<CpdfNumber>(0));
    // As the number is registered, this stores a proxy; length_ keeps pointing at the number
    // itself so that Write can fill it in later.
    stream->Add("Length", stream->length_);
}

CpdfObject* CpdfXrefTable::object(int32_t number) const {
    int32_t i = number - first_;
    if (i <= 0 || i >= count()) return nullptr;
    return entries_[static_cast<size_t>(i)].object;
}

void CpdfXrefTable::WriteEntry(Entry& e, CpdfStream& out, CpdfEncryptor* encryptor) {
    e.offset = out.size();
    int32_t number = e.object->number();
    out.WriteInt(number);
    out.WriteByte(' ');
    out.WriteInt(e.generation);
    out.WriteText(" obj\n");
    // The key depends on the object's number and generation, so it must be set before any string
    // or stream of this object is written.
    if (encryptor) encryptor->SetObjectKey(number, e.generation);
    e.object->Write(out, encryptor);
    out.WriteText("\nendobj\n");
}

void CpdfXrefTable::WriteEarly(CpdfObject* object, CpdfStream& out, CpdfEncryptor* encryptor) {
    if (!object || !object->IsIndirect()) throw CpdfException(kPdfErrArgument, 0);
    int32_t i = object->number() - first_;
    // Comparing the pointer as well as the number rejects an object that belongs to another table.
    if (i <= 0 || i >= count() || entries_[static_cast<size_t>(i)].object != object)
        throw CpdfException(kPdfErrArgument, 0);
    Entry& e = entries_[static_cast<size_t>(i)];
    if (e.written) return;
    WriteEntry(e, out, encryptor);
    // Marks the object so that Write skips it but still lists the offset recorded here. A repeated
    // early write does nothing.
    e.written = true;
}

void CpdfXrefTable::Write(CpdfStream& out, CpdfEncryptor* encryptor) {
    // The size is read again on each pass, so objects registered while others are being written
    // are written too.
    for (size_t i = 1; i < entries_.size(); ++i) {
        Entry& e = entries_[i];
        if (!e.written) WriteEntry(e, out, encryptor);
    }

    xrefOffset_ = out.size();
    out.WriteText("xref\n");
    out.WriteInt(first_);
    out.WriteByte(' ');
    out.WriteInt(count());
    out.WriteByte('\n');
    // Each entry is exactly 20 bytes: ten digits of offset, five of generation, the type, CR LF.
    // The digits are written by hand; a table of thousands of entries would otherwise be
    // thousands of formatted prints.
    auto digits = [](char* end, uint32_t value, int count) {
        for (int i = 0; i < count; ++i) {
            *--end = static_cast<char>('0' + value % 10);
            value /= 10;
        }
    };
    // Collects 256 entries per output call. For 300 entries the loop writes one full block of 5120
    // bytes, and the remaining 44 entries, 880 bytes, follow after it.
    char lines[20 * 256];
    size_t used = 0;
    for (const Entry& e : entries_) {
        char* line = lines + used;
        digits(line + 10, static_cast<uint32_t>(std::max<int32_t>(e.offset, 0)), 10);
        line[10] = ' ';
        digits(line + 16, e.generation, 5);
        line[16] = ' ';
        line[17] = e.type;
        line[18] = '\r';
        line[19] = '\n';
        used += 20;
        if (used == sizeof lines) {
            out.Write(lines, static_cast<int32_t>(used));
            used = 0;
        }
    }
    if (used > 0) out.Write(lines, static_cast<int32_t>(used));

    // Size is one more than the highest object number: five objects with first_ at 0 give 6. Set
    // replaces the value if the trailer already has one.
    trailer_->Set("Size", std::make_unique<CpdfNumber>(first_ + count()));
    out.WriteText("trailer\n");
    // The trailer is not a numbered object and so has no object key; its strings are written
    // unencrypted.
    trailer_->Write(out, nullptr);
    out.WriteText("\nstartxref\n");
    out.WriteInt(xrefOffset_);
    out.WriteText("\n%%EOF\n");
}

}  // namespace marvane
