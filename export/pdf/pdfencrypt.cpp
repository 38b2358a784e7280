/*
 * Derives the keys of an encrypted PDF document and encrypts its strings and streams.
 * CpdfEncryptDict takes the passwords; its Prepare hashes a file identifier, has CpdfEncryptor
 * derive O, the file key and U, and then sets the dictionary entries. Passwords and permissions
 * must be final before Prepare, because both go into the keys. Afterwards SetObjectKey selects an
 * object, Restart rewinds the cipher for each further string or stream, and Crypt advances it.
 * Digests and random bytes come from libcrypto, which RequireCrypto opens before it is used; RC4
 * is computed here.
 */
#include "export/pdf/pdfencrypt.h"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <string.h>  // explicit_bzero

#include <cstring>
#include <ctime>
#include <new>

#include "core/encodings.h"
#include "export/pdf/cryptosoname.h"
#include "export/pdf/pdfdocument.h"
#include "platform/ondemand.h"

namespace marvane {
namespace {

// libcrypto's entry points, named as its functions: the calls below find these first.
#define VX_CRYPTO_ENTRIES(X)                                                                     \
    X(EVP_Digest) X(EVP_DigestFinal_ex) X(EVP_DigestInit_ex) X(EVP_DigestUpdate)                \
    X(EVP_MD_CTX_free) X(EVP_MD_CTX_new) X(EVP_md5) X(EVP_sha256) X(RAND_bytes)
VX_CRYPTO_ENTRIES(VX_DECLARE_LIBRARY_ENTRY)
const vexil::platform::LibraryEntry kCryptoEntries[] = {VX_CRYPTO_ENTRIES(VX_LIBRARY_ENTRY)};
#undef VX_CRYPTO_ENTRIES

// Opens libcrypto on the first call; throws CmvException with the reason when it cannot.
void RequireCrypto() {
    // Never destroyed: a document may still be written while the process exits.
    static auto* library = new vexil::platform::OnDemandLibrary(
        VEXIL_CRYPTO_LIBRARY, "libcrypto", kCryptoEntries, std::size(kCryptoEntries));
    if (!library->Load()) throw CmvException(Utf8ToUtf16(library->Failure()) + u".");
}

// Wipes secrets in a way the compiler keeps.
void Cleanse(void* p, size_t count) {
    explicit_bzero(p, count);
}

}  // namespace

const uint8_t kPdfPasswordPadding[32] = {
    0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E, 0x56, 0xFF, 0xFA, 0x01, 0x08,
    0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68, 0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};

void PadPassword(std::string_view password, uint8_t slot[32]) {
    // A 5-byte password is followed by the first 27 padding bytes, an empty one by all 32, and one
    // of 32 bytes or more by none.
    size_t n = password.size() < 32 ? password.size() : 32;
    if (n) std::memcpy(slot, password.data(), n);
    std::memcpy(slot + n, kPdfPasswordPadding, 32 - n);
}

// ---------------------------------------------------------------------------------------------
// MD5 and RC4

void PdfSha256(const uint8_t* bytes, size_t count, uint8_t digest[32]) {
    RequireCrypto();
    unsigned int length = 0;
    // A null pointer, as an empty buffer may have, is replaced by a valid address so that zero
    // bytes can be hashed.
    if (EVP_Digest(bytes ? bytes : reinterpret_cast<const uint8_t*>(""), count, digest, &length,
                   EVP_sha256(), nullptr) != 1 ||
        length != 32)
        throw CmvException(kErrFunction, u"SHA-256");
}

CpdfMd5::CpdfMd5() {
    RequireCrypto();
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    if (!ctx) throw std::bad_alloc();
    if (EVP_DigestInit_ex(ctx, EVP_md5(), nullptr) != 1) {
        // The destructor does not run when a constructor throws, so the context must be freed
        // here.
        EVP_MD_CTX_free(ctx);
        throw CmvException(kErrFunction, u"MD5");
    }
    context_ = ctx;
}

CpdfMd5::~CpdfMd5() {
    EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(context_));
}

void CpdfMd5::Update(const void* data, size_t count) {
    if (count && EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(context_), data, count) != 1)
        throw CmvException(kErrFunction, u"MD5");
}

// Ends the computation. Nothing in the class starts the context again, so each digest needs a new
// CpdfMd5.
void CpdfMd5::Final(uint8_t digest[16]) {
    unsigned int n = 0;
    if (EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(context_), digest, &n) != 1 || n != 16)
        throw CmvException(kErrFunction, u"MD5");
}

// keyLength must not be zero: it is the divisor that repeats the key over the 256 steps. With a
// 10-byte key, step 13 uses byte 3.
void CpdfRc4::Init(const uint8_t* key, size_t keyLength) {
    for (int k = 0; k < 256; ++k) s[k] = static_cast<uint8_t>(k);
    uint8_t jj = 0;
    for (int k = 0; k < 256; ++k) {
        jj = static_cast<uint8_t>(jj + s[k] + key[static_cast<size_t>(k) % keyLength]);
        uint8_t t = s[k];
        s[k] = s[jj];
        s[jj] = t;
    }
    i = 0;
    j = 0;
}

void CpdfRc4::Crypt(const uint8_t* in, uint8_t* out, size_t count) {
    uint8_t x = i, y = j;
    for (size_t n = 0; n < count; ++n) {
        x = static_cast<uint8_t>(x + 1);
        y = static_cast<uint8_t>(y + s[x]);
        uint8_t t = s[x];
        s[x] = s[y];
        s[y] = t;
        out[n] = in[n] ^ s[static_cast<uint8_t>(s[x] + s[y])];
    }
    // Storing the indexes back lets the key stream run on, so 10 bytes and then 20 give the same
    // output as 30 in one call.
    i = x;
    j = y;
}

// ---------------------------------------------------------------------------------------------
// CpdfEncryptor

CpdfEncryptor::CpdfEncryptor() {
    std::memcpy(ownerPadded_, kPdfPasswordPadding, 32);
    std::memcpy(userPadded_, kPdfPasswordPadding, 32);
    std::memset(ownerValue_, 0, sizeof ownerValue_);
    std::memset(userValue_, 0, sizeof userValue_);
    std::memset(fileId_, 0, sizeof fileId_);
    std::memset(fileKey_, 0, sizeof fileKey_);
    std::memset(objectKey_, 0, sizeof objectKey_);
    rc4_.Init(objectKey_, kKeyLength + 5);
}

CpdfEncryptor::~CpdfEncryptor() {
    Cleanse(ownerPadded_, sizeof ownerPadded_);
    Cleanse(userPadded_, sizeof userPadded_);
    Cleanse(fileKey_, sizeof fileKey_);
    Cleanse(objectKey_, sizeof objectKey_);
    Cleanse(&rc4_, sizeof rc4_);
}

void CpdfEncryptor::SetPasswords(std::string_view owner, std::string_view user) {
    PadPassword(owner, ownerPadded_);
    PadPassword(user, userPadded_);
}

// The blocks must run in this order: the file key hashes O, and U is encrypted with the file key.
void CpdfEncryptor::ComputeKeys(const uint8_t fileId[16]) {
    std::memcpy(fileId_, fileId, 16);
    uint8_t digest[16];

    // O: the padded user password under RC4 keyed by MD5 of the padded owner password.
    {
        CpdfMd5 md5;
        md5.Update(ownerPadded_, 32);
        md5.Final(digest);
        CpdfRc4 rc4;
        rc4.Init(digest, kKeyLength);
        rc4.Crypt(userPadded_, ownerValue_, 32);
        Cleanse(&rc4, sizeof rc4);
    }
    // File key: MD5 of the padded user password, O, P (little-endian) and the file identifier.
    {
        CpdfMd5 md5;
        md5.Update(userPadded_, 32);
        md5.Update(ownerValue_, 32);
        // The initial permissions, -4, give the bytes FC FF FF FF; with printing cleared the word
        // is -8 and the first byte F8. Permissions changed after this point no longer match the
        // file key.
        uint32_t p = static_cast<uint32_t>(permissions_);
        uint8_t pb[4] = {static_cast<uint8_t>(p), static_cast<uint8_t>(p >> 8),
                         static_cast<uint8_t>(p >> 16), static_cast<uint8_t>(p >> 24)};
        md5.Update(pb, 4);
        md5.Update(fileId_, 16);
        md5.Final(digest);
        // Only the first five digest bytes form the key; the other five places in fileKey_ are
        // left for SetObjectKey.
        std::memcpy(fileKey_, digest, kKeyLength);
    }
    // U: the padding string under RC4 keyed by the file key.
    {
        CpdfRc4 rc4;
        rc4.Init(fileKey_, kKeyLength);
        rc4.Crypt(kPdfPasswordPadding, userValue_, 32);
        Cleanse(&rc4, sizeof rc4);
    }
    Cleanse(digest, sizeof digest);
}

// Writes the low three bytes of the number and the low two of the generation behind the five key
// bytes, which stay intact, so the next object just overwrites the tail. Object 300, generation 0
// adds 2C 01 00 00 00. The first ten bytes of the MD5 digest then serve as the RC4 key.
void CpdfEncryptor::SetObjectKey(int32_t number, int32_t generation) {
    fileKey_[kKeyLength] = static_cast<uint8_t>(number);
    fileKey_[kKeyLength + 1] = static_cast<uint8_t>(number >> 8);
    fileKey_[kKeyLength + 2] = static_cast<uint8_t>(number >> 16);
    fileKey_[kKeyLength + 3] = static_cast<uint8_t>(generation);
    fileKey_[kKeyLength + 4] = static_cast<uint8_t>(generation >> 8);
    CpdfMd5 md5;
    md5.Update(fileKey_, kKeyLength + 5);
    md5.Final(objectKey_);
    Restart();
}

// A reader decrypts each string from the start of the key stream, so a second string encrypted
// without this call would come out garbled.
void CpdfEncryptor::Restart() {
    rc4_.Init(objectKey_, kKeyLength + 5);
}

void CpdfEncryptor::Crypt(const uint8_t* in, uint8_t* out, size_t count) {
    rc4_.Crypt(in, out, count);
}

// ---------------------------------------------------------------------------------------------
// CpdfEncryptDict

void CpdfEncryptDict::SetPasswords(std::string_view owner, std::string_view user) {
    // The check comes first, so a refused pair leaves the earlier passwords in place. An empty
    // user password is accepted.
    if (owner.empty() || (!user.empty() && user == owner)) throw CpdfException(kPdfErrPassword, 0);
    encryptor_.SetPasswords(owner, user);
}

void CpdfEncryptDict::SetRandomOwnerPassword(std::string_view user) {
    uint8_t owner[32];
    // RAND_bytes lives in libcrypto, and no CpdfMd5 need have opened the library yet.
    RequireCrypto();
    if (RAND_bytes(owner, sizeof owner) != 1) throw CmvException(kErrFunction, u"RAND_bytes");
    encryptor_.SetPasswords(std::string_view(reinterpret_cast<const char*>(owner), sizeof owner),
                            user);
    Cleanse(owner, sizeof owner);
}

// Each call draws a new identifier and with it new keys, so data encrypted before the call does
// not match the entries written by it.
void CpdfEncryptDict::Prepare(CpdfInfo* info, const CpdfXrefTable& xref) {
    // File identifier: MD5 of the time, the describing information texts and the object count,
    // with random bytes so two files written in the same second never share a key stream.
    CpdfMd5 md5;
    int64_t now = static_cast<int64_t>(std::time(nullptr));
    uint8_t t[8];
    for (int k = 0; k < 8; ++k) t[k] = static_cast<uint8_t>(static_cast<uint64_t>(now) >> (8 * k));
    md5.Update(t, 8);
    if (info) {
        for (int index : {kPdfInfoAuthor, kPdfInfoCreator, kPdfInfoProducer, kPdfInfoTitle,
                          kPdfInfoSubject, kPdfInfoKeywords}) {
            const std::u16string* text = info->GetText(index);
            if (!text) continue;
            // Each unit is split by hand, low byte first, so the hashed bytes do not depend on the
            // processor's byte order.
            for (char16_t c : *text) {
                uint8_t b[2] = {static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8)};
                md5.Update(b, 2);
            }
        }
    }
    uint32_t count = static_cast<uint32_t>(xref.count());
    uint8_t c[4] = {static_cast<uint8_t>(count), static_cast<uint8_t>(count >> 8),
                    static_cast<uint8_t>(count >> 16), static_cast<uint8_t>(count >> 24)};
    md5.Update(c, 4);
    uint8_t random[16];
    if (RAND_bytes(random, sizeof random) != 1) throw CmvException(kErrFunction, u"RAND_bytes");
    md5.Update(random, sizeof random);
    uint8_t fileId[16];
    md5.Final(fileId);

    // Must come before the entries below, which take the O and U values it computes.
    encryptor_.ComputeKeys(fileId);
    Set("O", std::make_unique<CpdfBinary>(encryptor_.ownerValue(), 32));
    Set("U", std::make_unique<CpdfBinary>(encryptor_.userValue(), 32));
    Set("Filter", std::make_unique<CpdfName>("Standard"));
    // V 1 stands for RC4 with a 40-bit key, which agrees with the kKeyLength of 5 bytes.
    Set("V", std::make_unique<CpdfNumber>(1));
    Set("R", std::make_unique<CpdfNumber>(CpdfEncryptor::kRevision));
    Set("P", std::make_unique<CpdfNumber>(encryptor_.permissions()));
}

}  // namespace marvane
