/*
 * Computes MD5, SHA-1 and SHA-256 digests through the Windows CryptoAPI, as raw bytes or
 * upper-case hex. The public functions pick an algorithm class and hand over to a template for
 * buffers, streams or files, which runs Init, Update and Final in that order on a fresh object.
 * These steps return nothing: a failed one leaves the object without a context, the later ones
 * then fail too, and the caller gets an empty string. The last part pins the class layout.
 */
#include "tolvar/digest/digest.h"

#include "core/layout_check.h"

#include <windows.h>
#include <wincrypt.h>

#include <memory>
#include <new>

#include "core/log.h"
#include "core/win_handles.h"

namespace VxTolvar {
namespace {

constexpr char kUpdateOp[] = "VxTolvar::CryptBase::Update";
constexpr char kFinalOp[] = "VxTolvar::CryptBase::Final";
// Streams and files are read and hashed in blocks of this size, straight from the read
// buffer: large enough that the read calls cost little next to the hashing.
constexpr unsigned int kHashBlockBytes = 1u << 20;
// CryptHashData takes a 32-bit length: longer buffers are hashed in pieces.
constexpr long long kMaxHashPiece = 1LL << 30;
// FileOpen modes of the file digests: read sharing read and write, and read without sharing.
constexpr unsigned long kReadShareAll = 0x40;
constexpr unsigned long kReadNoShare = 0;

// Init picks the provider type by this test: a SHA-2 algorithm left out here would be asked of
// PROV_RSA_FULL, and Init would end without a context.
bool IsSha2(unsigned long algorithm) {
    return algorithm == CALG_SHA_256 || algorithm == CALG_SHA_384 || algorithm == CALG_SHA_512;
}

std::string ToHex(const std::string& raw) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string hex;
    hex.reserve(raw.size() * 2);
    // Taken as unsigned char so that bytes from 0x80 up stay positive; a signed one would shift to
    // a negative index. Byte 0xAF gives indexes 10 and 15, so "AF".
    for (unsigned char c : raw) {
        hex += kDigits[c >> 4];
        hex += kDigits[c & 0x0F];
    }
    return hex;
}

// Final into a string of the digest length, or "" when any step before failed.
std::string Finish(CryptBase& digest) {
    std::string raw(digest.DigestLen(), '\0');
    digest.Final(reinterpret_cast<unsigned char*>(&raw[0]));
    // Final returns nothing, so its outcome is asked for afterwards; without this check a failure
    // would hand out the zero-filled string as if it were a digest.
    return digest.IsReady() ? raw : std::string();
}

template <typename Algorithm>
std::string OfBuffer(const char* operation, const void* data, long long length) {
    // Null or empty input gives an empty string without hashing. A stream count of 0 or an empty
    // file is not stopped this way and gives the digest of zero bytes.
    if (!data || length == 0) return std::string();
    return Guarded(operation, std::string(), [&] {
        Algorithm digest;
        digest.Init();
        digest.Update(data, length);
        return Finish(digest);
    });
}

template <typename Algorithm>
std::string OfStream(const char* operation, Stream& stream, long long count) {
    if (count < 0) return std::string();
    return Guarded(operation, std::string(), [&] {
        Algorithm digest;
        digest.Init();
        digest.Update(stream, count);
        return Finish(digest);
    });
}

// `openFailed` null: a failed open is not logged.
template <typename Algorithm, typename Path>
std::string OfFile(const char* operation, const Path& path, unsigned long mode, const char* openFailed) {
    return Guarded(operation, std::string(), [&] {
        FileStream file(path, mode);
        if (!file.IsOpened()) {
            // Saved before logging, because calls made while logging may overwrite the thread's
            // last error.
            const DWORD error = GetLastError();
            if (openFailed) LogError(operation, openFailed, path, "error code is: ", error);
            SetLastError(error);  // for the caller: the reason the file could not be opened
            return std::string();
        }
        // The size is taken once. Bytes appended to the file afterwards are not hashed, and a file
        // that shrinks meanwhile runs out early, which Update treats as a failure.
        const long long size = file.Size();
        if (size < 0) return std::string();
        Algorithm digest;
        digest.Init();
        digest.Update(file, size);
        return Finish(digest);
    });
}

// An empty string stays empty, so a failed digest is still recognisable after the hex conversion.
std::string HexOf(const std::string& raw) {
    return Guarded("VxTolvar::ToHex", std::string(), [&] { return ToHex(raw); });
}

}  // namespace

// The provider is released after the hash: members go in reverse order.
struct CryptBase::Context {
    win::UniqueCryptProv provider;
    win::UniqueCryptHash hash;
};

// Only stores the parameters; no provider is opened before Init. The length must be the
// algorithm's real digest size in bytes, or Final refuses to deliver.
CryptBase::CryptBase(unsigned long algorithm, unsigned long digestLength)
    : context_(nullptr), algorithm_(algorithm), digestLength_(digestLength) {}

CryptBase::~CryptBase() { Reset(); }

void CryptBase::Init() {
    // A second Init keeps the running hash and its data. To start over, call Reset first:
    // CryptoAPI accepts no more data once the hash value has been read.
    if (context_) return;
    std::unique_ptr<Context> context(new (std::nothrow) Context);
    if (!context) return;
    // SHA-2 hashes exist only in the AES provider type; the base RSA provider refuses them.
    const DWORD type = IsSha2(algorithm_) ? PROV_RSA_AES : PROV_RSA_FULL;
    // CRYPT_VERIFYCONTEXT with a null container name asks for a temporary context: hashing needs
    // no stored keys.
    if (!CryptAcquireContextW(context->provider.put(), nullptr, nullptr, type, CRYPT_VERIFYCONTEXT)) return;
    if (!CryptCreateHash(context->provider.get(), algorithm_, 0, 0, context->hash.put())) return;
    // Published only when both handles exist, so a non-null context_ means a usable hash. On the
    // early returns above, the unique_ptr frees whatever was already acquired.
    context_ = context.release();
}

// May be called repeatedly, as deleting null does nothing. Clearing the pointer is what makes
// later steps fail and lets Init build a new hash.
void CryptBase::Reset() {
    delete context_;
    context_ = nullptr;
}

void CryptBase::Update(const void* data, long long length) {
    // Zero length with a non-null pointer succeeds and hashes nothing; a null pointer fails even
    // at zero length.
    bool ok = context_ && data && length >= 0;
    const auto* bytes = static_cast<const BYTE*>(data);
    while (ok && length > 0) {
        // For example, 2.5 GiB goes in as pieces of 1 GiB, 1 GiB and 0.5 GiB, each of which fits
        // the DWORD cast.
        const long long n = length < kMaxHashPiece ? length : kMaxHashPiece;
        ok = CryptHashData(context_->hash.get(), bytes, static_cast<DWORD>(n), 0) != FALSE;
        bytes += n;
        length -= n;
    }
    // Part of the data may already be in the hash, so the context is dropped; otherwise Final
    // would deliver a digest of incomplete input.
    if (!ok) {
        LogError(kUpdateOp, "WincryptUpdate fail");
        Reset();
    }
}

void CryptBase::Update(const std::string& text) { Update(text.data(), static_cast<long long>(text.size())); }

void CryptBase::Update(Stream& stream, long long count) {
    if (!context_ || count < 0) {
        LogError(kUpdateOp, "WincryptUpdate fail");
        Reset();
        return;
    }
    if (count == 0) return;
    // The buffer is never larger than the request: 300 bytes need a 300-byte buffer, 3 MiB use one
    // of 1 MiB.
    const unsigned int size = count < kHashBlockBytes ? static_cast<unsigned int>(count) : kHashBlockBytes;
    std::unique_ptr<BYTE[]> buffer(new (std::nothrow) BYTE[size]);
    if (!buffer) {
        LogError(kUpdateOp, "WincryptUpdate fail");
        Reset();
        return;
    }
    while (count > 0) {
        // Capped by what is still missing, so the stream is not asked for bytes beyond count. With
        // full reads, 2500000 bytes arrive as 1048576, 1048576 and 402848.
        const unsigned int n = count < size ? static_cast<unsigned int>(count) : size;
        // Only the bytes that arrived are hashed; a stream may hand over less than asked
        // before its end (a pipe), so read again until it gives nothing.
        const unsigned int got = stream.Read(buffer.get(), n);
        // Running dry before count bytes is an error, not a shorter digest. The bytes read so far
        // stay consumed from the stream.
        if (got == 0) {
            LogError("VxTolvar::Stream::ReadBuffer", "read buffer error!");
            Reset();
            return;
        }
        if (!CryptHashData(context_->hash.get(), buffer.get(), got, 0)) {
            LogError(kUpdateOp, "WincryptUpdate fail");
            Reset();
            return;
        }
        count -= got;
    }
}

// The caller provides room for digestLength_ bytes; no terminator is added. A null pointer is
// ignored and leaves the hash untouched, while a failure drops the context.
void CryptBase::Final(unsigned char* digest) {
    if (!digest) return;
    DWORD hashSize = 0, sizeLength = sizeof(hashSize);
    DWORD length = digestLength_;
    // The hash's own size must be the digest length, so that exactly that many bytes are written.
    if (!context_ ||
        !CryptGetHashParam(context_->hash.get(), HP_HASHSIZE, reinterpret_cast<BYTE*>(&hashSize), &sizeLength, 0) ||
        hashSize != digestLength_ ||
        !CryptGetHashParam(context_->hash.get(), HP_HASHVAL, digest, &length, 0)) {
        LogError(kFinalOp, "WincryptFinal fail");
        Reset();
    }
}

// Lengths are in bytes: 128, 160 and 256 bits make 16, 20 and 32, hence 32, 40 and 64 hex digits.
CryptMD5::CryptMD5() : CryptBase(CALG_MD5, 16) {}
CryptSHA1::CryptSHA1() : CryptBase(CALG_SHA1, 20) {}
CryptSHA256::CryptSHA256() : CryptBase(CALG_SHA_256, 32) {}

// ---- MD5 -------------------------------------------------------------------------------------
std::string GetBufferMd5(const void* data, unsigned long length) {
    return OfBuffer<CryptMD5>("VxTolvar::GetBufferMd5", data, length);
}
std::string GetBufferMd5Hex(const void* data, unsigned long length) { return HexOf(GetBufferMd5(data, length)); }
std::string GetStringMd5(const std::string& text) {
    // The length comes from size(), so NUL characters inside the text are hashed like others.
    return OfBuffer<CryptMD5>("VxTolvar::GetStringMd5", text.data(), static_cast<long long>(text.size()));
}
std::string GetStringMd5Hex(const std::string& text) { return HexOf(GetStringMd5(text)); }
std::string GetStreamMd5(Stream& stream, long long count) {
    return OfStream<CryptMD5>("VxTolvar::GetStreamMd5", stream, count);
}
std::string GetStreamMd5Hex(Stream& stream, long long count) { return HexOf(GetStreamMd5(stream, count)); }
std::string GetFileMd5(const std::string& path) {
    return OfFile<CryptMD5>("VxTolvar::GetFileMd5", path, kReadShareAll, "getmd5 open faild :");
}
std::string GetFileMd5(const std::wstring& path) {
    return OfFile<CryptMD5>("VxTolvar::GetFileMd5", path, kReadShareAll, "getmd5 open faild :");
}
std::string GetFileMd5Hex(const std::string& path) { return HexOf(GetFileMd5(path)); }
std::string GetFileMd5Hex(const std::wstring& path) { return HexOf(GetFileMd5(path)); }

// ---- SHA-1 -----------------------------------------------------------------------------------
std::string GetBufferSha1(const void* data, unsigned long length) {
    return OfBuffer<CryptSHA1>("VxTolvar::GetBufferSha1", data, length);
}
std::string GetBufferSha1Hex(const void* data, unsigned long length) { return HexOf(GetBufferSha1(data, length)); }
std::string GetStringSha1(const std::string& text) {
    return OfBuffer<CryptSHA1>("VxTolvar::GetStringSha1", text.data(), static_cast<long long>(text.size()));
}
std::string GetStringSha1Hex(const std::string& text) { return HexOf(GetStringSha1(text)); }
std::string GetStreamSha1(Stream& stream, long long count) {
    return OfStream<CryptSHA1>("VxTolvar::GetStreamSha1", stream, count);
}
std::string GetStreamSha1Hex(Stream& stream, long long count) { return HexOf(GetStreamSha1(stream, count)); }
std::string GetFileSha1(const std::string& path) {
    // Unlike the MD5 and SHA-256 file digests, this one opens without sharing and passes no
    // message, so OfFile logs nothing when the open fails.
    return OfFile<CryptSHA1>("VxTolvar::GetFileSha1", path, kReadNoShare, nullptr);
}
std::string GetFileSha1(const std::wstring& path) {
    return OfFile<CryptSHA1>("VxTolvar::GetFileSha1", path, kReadNoShare, nullptr);
}
std::string GetFileSha1Hex(const std::string& path) { return HexOf(GetFileSha1(path)); }
std::string GetFileSha1Hex(const std::wstring& path) { return HexOf(GetFileSha1(path)); }

// ---- SHA-256 ---------------------------------------------------------------------------------
std::string GetBufferSha256(const void* data, unsigned long length) {
    return OfBuffer<CryptSHA256>("VxTolvar::GetBufferSha256", data, length);
}
std::string GetBufferSha256Hex(const void* data, unsigned long length) { return HexOf(GetBufferSha256(data, length)); }
std::string GetStringSha256(const std::string& text) {
    return OfBuffer<CryptSHA256>("VxTolvar::GetStringSha256", text.data(), static_cast<long long>(text.size()));
}
std::string GetStringSha256Hex(const std::string& text) { return HexOf(GetStringSha256(text)); }
std::string GetStreamSha256(Stream& stream, long long count) {
    return OfStream<CryptSHA256>("VxTolvar::GetStreamSha256", stream, count);
}
std::string GetStreamSha256Hex(Stream& stream, long long count) { return HexOf(GetStreamSha256(stream, count)); }
std::string GetFileSha256(const std::string& path) {
    return OfFile<CryptSHA256>("VxTolvar::GetFileSha256", path, kReadShareAll, "sha256 open faild :");
}
std::string GetFileSha256(const std::wstring& path) {
    return OfFile<CryptSHA256>("VxTolvar::GetFileSha256", path, kReadShareAll, "sha256 open faild :");
}
std::string GetFileSha256Hex(const std::string& path) { return HexOf(GetFileSha256(path)); }
std::string GetFileSha256Hex(const std::wstring& path) { return HexOf(GetFileSha256(path)); }

}  // namespace VxTolvar

// ---- the binary layout callers were built against (x64) ----

namespace VxTolvar {

// On x64 Windows the virtual table pointer and context_ take 8 bytes each and the two unsigned
// long fields 4 each: offsets 8, 16 and 20, 24 bytes in all.
struct CryptBaseLayout {
    TOLVAR_LAYOUT_BEGIN
    // The virtual table pointer comes first (the destructor is virtual).
    TOLVAR_FIELD(CryptBase, context_, CryptBase::Context*, 8);
    TOLVAR_FIELD(CryptBase, algorithm_, unsigned long, 16);
    TOLVAR_FIELD(CryptBase, digestLength_, unsigned long, 20);
    TOLVAR_SIZE(CryptBase, 24);
    // The algorithm classes must add no data members of their own, or they would outgrow the
    // base's 24 bytes.
    TOLVAR_SIZE(CryptMD5, 24);
    TOLVAR_SIZE(CryptSHA1, 24);
    TOLVAR_SIZE(CryptSHA256, 24);
    TOLVAR_LAYOUT_END
};

}  // namespace VxTolvar
