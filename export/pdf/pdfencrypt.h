// Encryption of a PDF file with the standard security handler, revision 2: a 40-bit RC4 file
// key derived with MD5 from the padded user password, the O value, the permissions and the file
// identifier, and a key per object.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "export/pdf/pdfobjects.h"

namespace marvane {

class CpdfInfo;

// The 32-byte padding string of the standard security handler.
extern const uint8_t kPdfPasswordPadding[32];

// At most 32 bytes of the password followed by the leading bytes of the padding string.
void PadPassword(std::string_view password, uint8_t slot[32]);

// libcrypto (OpenSSL) is opened when a document first needs a digest or random bytes (an
// encrypted document, a picture's key); a failure to open it is said once, and each use then
// throws CmvException with the reason.

// SHA-256 of `count` bytes (through libcrypto).
void PdfSha256(const uint8_t* bytes, size_t count, uint8_t digest[32]);

// MD5 (through libcrypto).
class CpdfMd5 : public CmvNonCopyable {
public:
    CpdfMd5();
    ~CpdfMd5();
    void Update(const void* data, size_t count);
    void Final(uint8_t digest[16]);

private:
    void* context_;
};

// RC4 with its running state.
struct CpdfRc4 {
    uint8_t i = 0;
    uint8_t j = 0;
    uint8_t s[256];

    void Init(const uint8_t* key, size_t keyLength);
    // `in` and `out` may be the same block.
    void Crypt(const uint8_t* in, uint8_t* out, size_t count);
};

// Permission bits of the permissions word that revision 2 knows.
enum : int32_t {
    kPdfPermPrint = 4,
    kPdfPermModify = 8,
    kPdfPermCopy = 16,
    kPdfPermAnnotate = 32,
    kPdfPermAll = kPdfPermPrint | kPdfPermModify | kPdfPermCopy | kPdfPermAnnotate,
};

// The keys of one document and the cipher state of the object being written. Secrets are wiped
// when the encryptor is destroyed and never appear in error texts.
class CpdfEncryptor : public CmvNonCopyable {
public:
    static constexpr int kRevision = 2;
    static constexpr int kKeyLength = 5;

    CpdfEncryptor();
    ~CpdfEncryptor();

    void SetPasswords(std::string_view owner, std::string_view user);
    void ClearPermissions(int32_t bits) { permissions_ &= ~(bits & kPdfPermAll); }
    int32_t permissions() const { return permissions_; }

    // Computes O, the file key and U for the given file identifier.
    void ComputeKeys(const uint8_t fileId[16]);
    // Derives the key of an object; every string and stream of it restarts RC4 with that key.
    void SetObjectKey(int32_t number, int32_t generation);
    void Restart();
    void Crypt(const uint8_t* in, uint8_t* out, size_t count);

    const uint8_t* fileId() const { return fileId_; }
    const uint8_t* ownerValue() const { return ownerValue_; }
    const uint8_t* userValue() const { return userValue_; }
    const uint8_t* fileKey() const { return fileKey_; }

private:
    uint8_t ownerPadded_[32];
    uint8_t userPadded_[32];
    uint8_t ownerValue_[32];
    uint8_t userValue_[32];
    int32_t permissions_ = -4;
    uint8_t fileId_[16];
    uint8_t fileKey_[kKeyLength + 5];
    uint8_t objectKey_[16];
    CpdfRc4 rc4_;
};

// The encryption dictionary; its entries are always written in clear.
class CpdfEncryptDict : public CpdfDict {
public:
    CpdfEncryptDict() : CpdfDict(kPdfKindEncryptDict) {}

    // Narrow byte passwords. Throws 0x1011 when the owner password is empty, or when both are
    // given and equal.
    void SetPasswords(std::string_view owner, std::string_view user);
    // Sets a random owner password (so denied permissions cannot be lifted without it) and the
    // user password (empty by default).
    void SetRandomOwnerPassword(std::string_view user = std::string_view());

    // Computes the file identifier from the current time, the information texts, the object
    // count and random bytes, then the keys, and (re)writes O, U, Filter, V, R and P.
    void Prepare(CpdfInfo* info, const CpdfXrefTable& xref);

    CpdfEncryptor& encryptor() { return encryptor_; }

private:
    CpdfEncryptor encryptor_;
};

}  // namespace marvane
