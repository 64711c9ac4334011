// Digests against the published known answers, the digest objects' failure paths, streams that
// end early, and the file forms' sharing and log lines. (The same digests against md5sum,
// sha1sum and sha256sum on the Linux side, a file above 4 GiB included, are in hash_tools.sh.)
#include <windows.h>
#include <wincrypt.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/win_handles.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "tolvar/digest/digest.h"
#include "tolvar/streams/memory_stream.h"

using namespace VxTolvar;
using tolvar_test::LogCapture;
using tolvar_test::TempDir;

namespace {

// The known answers are in lower case while the hex forms give upper case. The cast to unsigned
// char is needed because tolower is undefined for negative values.
std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return s;
}

// Byte i is i * 131 + i / 512, cut to 8 bits: byte 0 is 0, byte 1 is 131, byte 512 is 1.
// Neighbouring 512-byte stretches therefore differ; the whole sequence repeats after 131072 bytes.
std::string Pattern(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i * 131 + (i >> 9));
    return s;
}

// One row per algorithm, so each test runs the same checks over the whole family through function
// pointers. Where a name is overloaded, such as GetFileMd5Hex for wide and narrow paths, the type
// of the member picks the overload.
struct Algorithm {
    const char* name;
    std::string (*buffer)(const void*, unsigned long);
    std::string (*bufferHex)(const void*, unsigned long);
    std::string (*stringHex)(const std::string&);
    std::string (*stream)(Stream&, long long);
    std::string (*streamHex)(Stream&, long long);
    std::string (*fileHex)(const std::wstring&);
    std::string (*fileHexNarrow)(const std::string&);
    // Size of the raw digest in bytes; the hex form has twice as many characters.
    size_t length;
    // The expected values are lower-case hex: of no bytes, of "abc", and of a million letters "a".
    const char* empty;
    const char* abc;
    const char* millionA;
};

// FIPS 180 / RFC 1321 test vectors.
const Algorithm kAlgorithms[] = {
    {"MD5", GetBufferMd5, GetBufferMd5Hex, GetStringMd5Hex, GetStreamMd5, GetStreamMd5Hex, GetFileMd5Hex,
     GetFileMd5Hex, 16, "d41d8cd98f00b204e9800998ecf8427e", "900150983cd24fb0d6963f7d28e17f72",
     "7707d6ae4e027c70eea2a935c2296f21"},
    {"SHA-1", GetBufferSha1, GetBufferSha1Hex, GetStringSha1Hex, GetStreamSha1, GetStreamSha1Hex, GetFileSha1Hex,
     GetFileSha1Hex, 20, "da39a3ee5e6b4b0d3255bfef95601890afd80709", "a9993e364706816aba3e25717850c26c9cd0d89d",
     "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
    {"SHA-256", GetBufferSha256, GetBufferSha256Hex, GetStringSha256Hex, GetStreamSha256, GetStreamSha256Hex,
     GetFileSha256Hex, GetFileSha256Hex, 32, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855",
     "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad",
     "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
};

TEST(Digests, KnownAnswersThroughEveryForm) {
    TempDir dir;
    const std::string million(1000000, 'a');
    ASSERT_TRUE(tolvar_test::WriteFileBytes(dir.File(L"empty.bin"), ""));
    ASSERT_TRUE(tolvar_test::WriteFileBytes(dir.File(L"abc.bin"), "abc"));
    ASSERT_TRUE(tolvar_test::WriteFileBytes(dir.File(L"million.bin"), million));
    for (const Algorithm& a : kAlgorithms) {
        SCOPED_TRACE(a.name);
        const std::string abcHex = a.stringHex("abc");
        // Builds an upper-case copy on the spot and so pins the letter case of the hex output. The
        // later hex comparisons in this test go through Lower and would not notice a change.
        EXPECT_EQ(abcHex, [&] { std::string u = a.abc; for (char& c : u) c = static_cast<char>(toupper(c)); return u; }());
        EXPECT_EQ(Lower(a.bufferHex(million.data(), static_cast<unsigned long>(million.size()))), a.millionA);
        // The raw form returns bytes rather than text, so only its length is checked here.
        EXPECT_EQ(a.buffer("abc", 3).size(), a.length);

        MemoryrStream abc("abc");
        // The digest is taken from the stream's current position, so the position is set to the
        // start explicitly.
        abc.Seek(0, SeekBegin);
        EXPECT_EQ(Lower(a.streamHex(abc, 3)), a.abc);
        MemoryrStream none;
        EXPECT_EQ(Lower(a.streamHex(none, 0)), a.empty);  // no bytes: the digest of nothing

        EXPECT_EQ(Lower(a.fileHex(dir.File(L"empty.bin"))), a.empty);
        EXPECT_EQ(Lower(a.fileHex(dir.File(L"abc.bin"))), a.abc);
        EXPECT_EQ(Lower(a.fileHex(dir.File(L"million.bin"))), a.millionA);
        // The same file through the narrow-path overload.
        EXPECT_EQ(Lower(a.fileHexNarrow(tolvar_test::Narrow(dir.File(L"abc.bin")))), a.abc);
    }
}

// An empty string can be told apart from any digest, which a block of zero bytes could not.
TEST(Digests, EmptyAndNullInputsGiveEmptyResultsNeverZeros) {
    MemoryrStream stream("abc");
    stream.Seek(0, SeekBegin);
    for (const Algorithm& a : kAlgorithms) {
        SCOPED_TRACE(a.name);
        EXPECT_EQ(a.buffer(nullptr, 5), "");
        // A zero-length buffer and an empty string give no digest, whereas a zero-length stream
        // read and an empty file give the digest of nothing, as the test above shows.
        EXPECT_EQ(a.buffer("abc", 0), "");
        EXPECT_EQ(a.stringHex(""), "");
        // A negative length is refused by both the hex and the raw stream form.
        EXPECT_EQ(a.streamHex(stream, -1), "");
        EXPECT_EQ(a.stream(stream, -1), "");
    }
}

TEST(Digests, FilesAcrossReadBlocksMatchTheirBufferDigests) {
    // 8192 x 3 + 5 bytes, and two and a bit of the 1 MiB read blocks.
    TempDir dir;
    // The sizes are 24581 and 2097157 bytes. The 5 extra bytes leave a short last block, which
    // must be hashed at its real length and not as a full one.
    for (size_t size : {size_t(8192 * 3 + 5), size_t((2 << 20) + 5)}) {
        const std::string content = Pattern(size);
        // The size keeps the two files apart, and the e-acute takes a non-ASCII name through the
        // wide-path form.
        const std::wstring path = dir.File(L"f" + std::to_wstring(size) + L"\u00e9.bin");
        ASSERT_TRUE(tolvar_test::WriteFileBytes(path, content));
        for (const Algorithm& a : kAlgorithms) {
            SCOPED_TRACE(std::string(a.name) + " " + std::to_string(size));
            const std::string expected = a.bufferHex(content.data(), static_cast<unsigned long>(content.size()));
            // Without this check, a failure that returned an empty string on both sides would
            // compare as equal.
            ASSERT_EQ(expected.size(), a.length * 2);
            EXPECT_EQ(a.fileHex(path), expected);
            // The stream gets the same bytes as the file, so the buffer, file and stream forms are
            // all held to one value.
            MemoryrStream stream(content.data(), static_cast<int>(content.size()));
            stream.Seek(0, SeekBegin);
            EXPECT_EQ(a.streamHex(stream, static_cast<long long>(size)), expected);
        }
    }
}

TEST(Digests, AStreamThatEndsEarlyGivesNoDigest) {
    // 10 bytes there, 20 asked for: no digest over whatever the buffer held.
    MemoryrStream stream("0123456789");
    for (const Algorithm& a : kAlgorithms) {
        SCOPED_TRACE(a.name);
        // Each failed read may have moved the position, so every algorithm starts again from byte
        // 0.
        stream.Seek(0, SeekBegin);
        // A new capture per algorithm, so that a line logged for an earlier one cannot satisfy the
        // check.
        LogCapture log;
        EXPECT_EQ(a.stream(stream, 20), "");
        EXPECT_TRUE(log.Contains(LOG_LEVEL_ERROR, L"read buffer error!(VxTolvar::Stream::ReadBuffer)"));
    }
    // From the position: the next 4 bytes.
    stream.Seek(6, SeekBegin);
    // Offsets 6 to 9 hold "6789". The failed reads above leave the stream usable after a Seek.
    EXPECT_EQ(GetStreamMd5Hex(stream, 4), GetStringMd5Hex("6789"));
}

// Walks the object through its order of calls: Init makes it ready, Update may be repeated, Final
// writes the digest, and after Reset another Init is needed before new data.
TEST(DigestObject, PiecesEqualTheWholeAndResetStartsOver) {
    CryptSHA256 digest;
    EXPECT_EQ(digest.DigestLen(), 32u);
    EXPECT_FALSE(digest.IsReady());
    digest.Init();
    ASSERT_TRUE(digest.IsReady());
    digest.Update(std::string("a"));
    digest.Update("bc", 2);
    // Zero bytes from a valid pointer are accepted and leave the running hash as it was; the Final
    // below still gives the digest of "abc".
    digest.Update("", 0);
    unsigned char out[32];
    digest.Final(out);
    // The length 32 is passed explicitly because a raw digest may contain zero bytes.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 32), GetStringSha256("abc"));
    digest.Reset();
    EXPECT_FALSE(digest.IsReady());
    digest.Init();
    MemoryrStream stream("xyz");
    stream.Seek(0, SeekBegin);
    // The stream overload reads 3 bytes from the current position into the same running hash.
    digest.Update(stream, 3);
    digest.Final(out);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 32), GetStringSha256("xyz"));
    // The length is known from construction, with no Init needed.
    EXPECT_EQ(CryptMD5().DigestLen(), 16u);
    EXPECT_EQ(CryptSHA1().DigestLen(), 20u);
}

TEST(DigestObject, FailuresAreLoggedReleaseTheHashAndWriteNothing) {
    const std::wstring updateFail = L"WincryptUpdate fail(VxTolvar::CryptBase::Update)";
    const std::wstring finalFail = L"WincryptFinal fail(VxTolvar::CryptBase::Final)";
    unsigned char out[32];
    {
        CryptMD5 digest;  // never initialised
        LogCapture log;
        digest.Update("abc", 3);
        // The marker value shows whether Final wrote: the first byte must still be 0x77
        // afterwards.
        memset(out, 0x77, sizeof out);
        digest.Final(out);
        EXPECT_TRUE(log.Contains(LOG_LEVEL_ERROR, updateFail));
        EXPECT_TRUE(log.Contains(LOG_LEVEL_ERROR, finalFail));
        EXPECT_EQ(out[0], 0x77);
        digest.Final(nullptr);  // nothing, not even a log line
        // Two lines in all, one from Update and one from the first Final; the null call added
        // none.
        EXPECT_EQ(log.Lines().size(), 2u);
    }
    {
        CryptSHA1 digest;
        digest.Init();
        LogCapture log;
        // A null pointer with a positive length fails, unlike the empty update with length 0
        // above.
        digest.Update(nullptr, 4);
        EXPECT_TRUE(log.Contains(LOG_LEVEL_ERROR, updateFail));
        EXPECT_FALSE(digest.IsReady());  // the hash is gone: no digest of what came before
        // Init after a failed Update sets up a new hash, so the object can be used again.
        digest.Init();
        // A negative length also fails and drops the hash.
        digest.Update("abc", -1);
        EXPECT_FALSE(digest.IsReady());
    }
    {
        // A stated length that is not the algorithm's: Final refuses rather than write short.
        CryptBase wrong(CALG_MD5, 20);
        wrong.Init();
        wrong.Update("abc", 3);
        memset(out, 0x77, sizeof out);
        // Capturing starts after Init and Update, so the line found can only come from Final.
        LogCapture log;
        wrong.Final(out);
        EXPECT_TRUE(log.Contains(LOG_LEVEL_ERROR, finalFail));
        // The length mismatch, 16 bytes produced against 20 stated, is found before the caller's
        // buffer is touched.
        EXPECT_EQ(out[0], 0x77);
    }
    {
        CryptBase unknown(0x1234, 16);
        unknown.Init();
        // Init has no result checked here; a failure to create the hash shows through IsReady.
        EXPECT_FALSE(unknown.IsReady());
    }
}

TEST(DigestObject, OtherSha2AlgorithmsUseTheAesProvider) {
    // CryptBase is used directly with an algorithm id and its digest length, 512 bits being 64
    // bytes.
    CryptBase sha512(CALG_SHA_512, 64);
    sha512.Init();
    ASSERT_TRUE(sha512.IsReady());
    sha512.Update("abc", 3);
    unsigned char out[64];
    sha512.Final(out);
    // A successful Final leaves the object ready, so this stops the test before it compares a
    // buffer that was never filled.
    ASSERT_TRUE(sha512.IsReady());
    // Only the first 8 of the 64 bytes are compared.
    static const unsigned char kAbc512Head[] = {0xdd, 0xaf, 0x35, 0xa1, 0x93, 0x61, 0x7a, 0xba};
    EXPECT_EQ(memcmp(out, kAbc512Head, sizeof kAbc512Head), 0);
}

TEST(FileDigests, SharingModesAndTheOpenFailureLines) {
    TempDir dir;
    const std::wstring path = dir.File(L"held.bin");
    ASSERT_TRUE(tolvar_test::WriteFileBytes(path, "abc"));
    {
        // Held open for writing by someone who shares it: the MD5 and SHA-256 forms read it,
        // the SHA-1 form, which opens without sharing, cannot.
        VxTolvar::win::UniqueFile held(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                                   nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(held.valid());
        LogCapture log;
        EXPECT_EQ(Lower(GetFileMd5Hex(path)), kAlgorithms[0].abc);
        EXPECT_EQ(Lower(GetFileSha256Hex(path)), kAlgorithms[2].abc);
        // An open that shares nothing fails while any other read or write handle to the file
        // exists.
        EXPECT_EQ(GetFileSha1(path), "");
        EXPECT_EQ(GetFileSha1Hex(path), "");
        // The refused SHA-1 open is silent: the empty result is its only sign.
        EXPECT_TRUE(log.Lines().empty());
    }
    // The same call succeeds once `held` is closed, so the sharing mode was the cause and not the
    // path.
    EXPECT_EQ(Lower(GetFileSha1Hex(path)), kAlgorithms[1].abc);

    const std::wstring missing = dir.File(L"missing.bin");
    LogCapture log;
    // The order of these calls fixes the order of the lines below. The SHA-1 form logs nothing,
    // which is why three failures give two lines.
    EXPECT_EQ(GetFileSha256(missing), "");
    EXPECT_EQ(GetFileMd5Hex(missing), "");
    EXPECT_EQ(GetFileSha1Hex(missing), "");
    const std::vector<std::wstring> lines = log.Lines();
    ASSERT_EQ(lines.size(), 2u);
    // Compared letter for letter, so a change in wording or spacing fails here. Code 2 is
    // ERROR_FILE_NOT_FOUND.
    EXPECT_EQ(lines[0], L"sha256 open faild :" + missing + L"error code is: 2(VxTolvar::GetFileSha256)");
    EXPECT_EQ(lines[1], L"getmd5 open faild :" + missing + L"error code is: 2(VxTolvar::GetFileMd5)");
}

}  // namespace
