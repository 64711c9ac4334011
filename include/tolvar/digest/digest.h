// MD5, SHA-1 and SHA-256 through CryptoAPI: a digest object per algorithm (CryptBase with
// CryptMD5, CryptSHA1, CryptSHA256) and the free functions that give the digest of a buffer,
// a string, a stream or a file, as raw bytes or as upper-case hexadecimal text.
//
// A failure at any step releases the CryptoAPI handles and gives the empty result (""): never
// a zero-filled digest, and never a digest of fewer bytes than asked (a short read fails).
// Nothing is thrown.
#pragma once

#include <string>

#include "tolvar/export.h"
#include "tolvar/streams/stream.h"

namespace VxTolvar {

class TOLVAR_API CryptBase {
public:
    // Any CryptoAPI hash algorithm (ALG_ID) and its digest length in bytes.
    CryptBase(unsigned long algorithm, unsigned long digestLength);
    virtual ~CryptBase();  // Reset()
    CryptBase(const CryptBase&) = delete;
    CryptBase& operator=(const CryptBase&) = delete;

    // Acquires a verify-only provider (PROV_RSA_AES for the SHA-2 algorithms, PROV_RSA_FULL
    // otherwise) and creates the hash, unless that was done already. Not logged by itself.
    void Init();
    // Each logs "WincryptUpdate fail" and resets the object when there is no hash, the data is
    // null or hashing fails.
    void Update(const void* data, long long length);
    void Update(const std::string& text);
    // The next `count` bytes of `stream`, read in large blocks; when the stream ends first,
    // "read buffer error!" is logged and the object is reset.
    void Update(Stream& stream, long long count);
    // Writes DigestLen() bytes to `digest` (nothing for null); without a hash, or when the
    // call fails, logs "WincryptFinal fail", writes nothing and resets the object.
    void Final(unsigned char* digest);
    // Destroys the hash and releases the provider; Init starts over.
    void Reset();
    unsigned long DigestLen() { return digestLength_; }
    // A hash is there (Init succeeded and nothing failed since).
    bool IsReady() const { return context_ != nullptr; }

private:
    friend struct CryptBaseLayout;  // compile-time check of the field layout
    struct Context;
    Context* context_;
    unsigned long algorithm_;
    unsigned long digestLength_;
};

class TOLVAR_API CryptMD5 : public CryptBase {
public:
    CryptMD5();
};
class TOLVAR_API CryptSHA1 : public CryptBase {
public:
    CryptSHA1();
};
class TOLVAR_API CryptSHA256 : public CryptBase {
public:
    CryptSHA256();
};

// Raw digests are strings of exactly the digest length (zero bytes included); Hex forms are
// two upper-case digits per byte. Buffer and string forms give "" for null data or no bytes;
// stream forms hash the next `count` bytes ("" for a negative count); file forms the whole
// file ("" when it cannot be opened). The MD5 and SHA-256 file forms open the file sharing
// reading and writing with others and log a failed open ("getmd5 open faild :",
// "sha256 open faild :"); the SHA-1 file forms open it without sharing and log nothing. After
// a failed open, GetLastError() gives the reason.
TOLVAR_API std::string GetBufferMd5(const void* data, unsigned long length);
TOLVAR_API std::string GetBufferMd5Hex(const void* data, unsigned long length);
TOLVAR_API std::string GetStringMd5(const std::string& text);
TOLVAR_API std::string GetStringMd5Hex(const std::string& text);
TOLVAR_API std::string GetStreamMd5(Stream& stream, long long count);
TOLVAR_API std::string GetStreamMd5Hex(Stream& stream, long long count);
TOLVAR_API std::string GetFileMd5(const std::string& path);
TOLVAR_API std::string GetFileMd5(const std::wstring& path);
TOLVAR_API std::string GetFileMd5Hex(const std::string& path);
TOLVAR_API std::string GetFileMd5Hex(const std::wstring& path);

TOLVAR_API std::string GetBufferSha1(const void* data, unsigned long length);
TOLVAR_API std::string GetBufferSha1Hex(const void* data, unsigned long length);
TOLVAR_API std::string GetStringSha1(const std::string& text);
TOLVAR_API std::string GetStringSha1Hex(const std::string& text);
TOLVAR_API std::string GetStreamSha1(Stream& stream, long long count);
TOLVAR_API std::string GetStreamSha1Hex(Stream& stream, long long count);
TOLVAR_API std::string GetFileSha1(const std::string& path);
TOLVAR_API std::string GetFileSha1(const std::wstring& path);
TOLVAR_API std::string GetFileSha1Hex(const std::string& path);
TOLVAR_API std::string GetFileSha1Hex(const std::wstring& path);

TOLVAR_API std::string GetBufferSha256(const void* data, unsigned long length);
TOLVAR_API std::string GetBufferSha256Hex(const void* data, unsigned long length);
TOLVAR_API std::string GetStringSha256(const std::string& text);
TOLVAR_API std::string GetStringSha256Hex(const std::string& text);
TOLVAR_API std::string GetStreamSha256(Stream& stream, long long count);
TOLVAR_API std::string GetStreamSha256Hex(Stream& stream, long long count);
TOLVAR_API std::string GetFileSha256(const std::string& path);
TOLVAR_API std::string GetFileSha256(const std::wstring& path);
TOLVAR_API std::string GetFileSha256Hex(const std::string& path);
TOLVAR_API std::string GetFileSha256Hex(const std::wstring& path);

}  // namespace VxTolvar
