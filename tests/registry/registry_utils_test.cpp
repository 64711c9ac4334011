// RegistryUtils against Wine's real registry: every test works in its own scratch key.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <ostream>
#include <string>
#include <vector>

#include "registry/registry_test_support.h"
#include "support/child_process.h"

namespace regtest {
namespace {

// Value rights only, granted to Everyone, Administrators and SYSTEM alike so the result does not
// depend on the account running the tests. The P flag blocks inherited entries, which could
// otherwise add rights from the scratch key above.
constexpr wchar_t kQueryOnly[] = L"D:P(A;;0x1;;;WD)(A;;0x1;;;BA)(A;;0x1;;;SY)";
// 0x20009 is KEY_READ (0x20019) without the KEY_NOTIFY bit 0x10. A request for KEY_READ is
// therefore refused as a whole, while one for exactly 0x20009 is granted, which makes the middle
// step of the read-only fallback observable.
constexpr wchar_t kEnumQueryOnly[] = L"D:P(A;;0x20009;;;WD)(A;;0x20009;;;BA)(A;;0x20009;;;SY)";
// A DACL that is present but has no entries grants nobody access, unlike an absent DACL, which
// lets everyone in. Rights are checked when a key is opened, so the handle that Lock keeps from
// before the change still works for TearDown.
constexpr wchar_t kDenyAll[] = L"D:P";

// ---- key paths and the current key ----

using KeyPaths = ScratchKeyTest;

// With no current key, the first relative path starts at the root key. Later relative paths are
// appended to the current one, and a leading backslash discards the current path and starts at the
// root again.
TEST_F(KeyPaths, RelativeOpensGrowThePathAbsoluteOnesStartAtTheRoot) {
    MakeKey(L"A\\Sub");
    MakeKey(L"Other");
    RegistryUtils registry;
    ASSERT_TRUE(registry.OpenKey(path_, false));
    EXPECT_EQ(registry.GetCurrentPath(), path_);
    ASSERT_TRUE(registry.OpenKey(L"A", false));
    ASSERT_TRUE(registry.OpenKey(L"Sub", false));
    EXPECT_EQ(registry.GetCurrentPath(), path_ + L"\\A\\Sub");
    // Without the leading backslash this text would be looked up below A\\Sub, where no such key
    // exists.
    ASSERT_TRUE(registry.OpenKey(L"\\" + path_ + L"\\Other", false));
    EXPECT_EQ(registry.GetCurrentPath(), path_ + L"\\Other");
    EXPECT_NE(registry.GetCurrentKey(), nullptr);
    registry.CloseKey();
    EXPECT_EQ(registry.GetCurrentKey(), nullptr);
    EXPECT_EQ(registry.GetCurrentPath(), L"");
}

TEST_F(KeyPaths, FailedOpenKeepsTheCurrentKeyAndRecordsTheError) {
    RegistryUtils registry;
    ASSERT_TRUE(registry.OpenKey(path_, false));
    HKEY before = registry.GetCurrentKey();
    // A failed open must not close or replace the key already open, so both the handle value and
    // the path are compared with what they were before. The raw check afterwards shows that
    // passing false for the second argument created nothing on the way.
    EXPECT_FALSE(registry.OpenKey(L"Missing", false));
    EXPECT_EQ(LastResult(registry), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(registry.GetCurrentKey(), before);
    EXPECT_EQ(registry.GetCurrentPath(), path_);
    EXPECT_FALSE(RawKeyExists(HKEY_CURRENT_USER, Sub(L"Missing")));
    // CheckResult stores the code it is given and returns whether that code is zero. The 5 is kept
    // as the last result although no registry call produced it.
    EXPECT_TRUE(registry.CheckResult(0));
    EXPECT_EQ(LastResult(registry), 0);
    EXPECT_FALSE(registry.CheckResult(5));
    EXPECT_EQ(LastResult(registry), 5);
}

TEST_F(KeyPaths, CreatingOpensNewKeysAndAnEmptyTextOpensTheBaseAgain) {
    RegistryUtils registry;
    ASSERT_TRUE(registry.OpenKey(path_, false));
    HKEY first = registry.GetCurrentKey();
    // An empty text opens the current key once more under a new handle and leaves the path alone.
    // The inequality below can be relied on only if the new handle is opened before the old one
    // closes, because Windows may reuse the value of a closed handle.
    ASSERT_TRUE(registry.OpenKey(L"", true));
    EXPECT_NE(registry.GetCurrentKey(), first);
    EXPECT_EQ(registry.GetCurrentPath(), path_);
    RegistryUtils::RegKeyInfo info{};
    ASSERT_TRUE(registry.GetKeyInfo(info));
    EXPECT_EQ(info.SubKeyCount, 0u);  // nothing was created

    // Neither New nor New\\Deeper exists yet, so one call has to create both levels and then make
    // the deeper one current.
    ASSERT_TRUE(registry.OpenKey(L"New\\Deeper", true));
    EXPECT_EQ(LastResult(registry), 0);
    EXPECT_EQ(registry.GetCurrentPath(), path_ + L"\\New\\Deeper");
    EXPECT_TRUE(RawKeyExists(HKEY_CURRENT_USER, Sub(L"New\\Deeper")));
}

TEST_F(KeyPaths, CreateKeyAndKeyExistsLeaveTheObjectAsItWas) {
    RegistryUtils registry;
    ASSERT_TRUE(registry.OpenKey(path_, false));
    HKEY current = registry.GetCurrentKey();
    // CreateKey creates below the current key without moving to the new one, unlike OpenKey with
    // true.
    EXPECT_TRUE(registry.CreateKey(L"Made\\Child"));
    EXPECT_EQ(registry.GetCurrentKey(), current);
    EXPECT_EQ(registry.GetCurrentPath(), path_);
    EXPECT_TRUE(RawKeyExists(HKEY_CURRENT_USER, Sub(L"Made\\Child")));
    EXPECT_TRUE(registry.KeyExists(L"Made"));
    EXPECT_TRUE(registry.KeyExists(L"\\" + path_ + L"\\Made\\Child"));
    EXPECT_FALSE(registry.KeyExists(L"Absent"));
    // Asking whether a key exists must leave the access mask as it was. A narrowed mask left
    // behind here would make later writes through this object fail, as it deliberately does after
    // OpenKeyReadOnly.
    EXPECT_EQ(registry.GetAccess(), static_cast<unsigned long>(KEY_ALL_ACCESS));
}

TEST_F(KeyPaths, SetRootKeyClosesTheCurrentKeyOnlyWhenTheRootChanges) {
    RegistryUtils registry;
    ASSERT_TRUE(registry.OpenKey(HKEY_CURRENT_USER, path_, false));
    // Setting the root that is already set does nothing, so the open key survives. A different
    // root closes it, because the stored path would no longer describe a place under the new root.
    registry.SetRootKey(HKEY_CURRENT_USER);
    EXPECT_NE(registry.GetCurrentKey(), nullptr);
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    EXPECT_EQ(registry.GetRootKey(), HKEY_LOCAL_MACHINE);
    EXPECT_EQ(registry.GetCurrentKey(), nullptr);
    EXPECT_EQ(registry.GetCurrentPath(), L"");
    EXPECT_FALSE(registry.OpenKey(path_, false));  // not under HKLM
}

TEST_F(KeyPaths, LazyWriteOffStillWritesAndCloses) {
    RegistryUtils registry;
    registry.SetLazyWrite(false);
    EXPECT_FALSE(registry.GetLazyWrite());
    ASSERT_TRUE(registry.OpenKey(path_, false));
    ASSERT_TRUE(registry.WriteInteger(L"n", 7));
    registry.CloseKey();  // flushed, then closed
    // The value is read back through a separate raw handle, after the object has let go of its
    // own. Four bytes is the size of the REG_DWORD that WriteInteger stores.
    EXPECT_EQ(Raw(L"", L"n").bytes.size(), 4u);
}

// ---- the read-only fallback and the access mask it leaves ----

struct FallbackCase {
    const wchar_t* dacl;  // null: the key keeps its normal rights
    // A registry view bit or 0. It is combined with KEY_ALL_ACCESS when the object is built, and
    // must survive each step of the fallback.
    unsigned long view;
    // The full mask GetAccess must report after the open, view bit included. With kQueryOnly and
    // KEY_WOW64_64KEY that is 0x1 | 0x100 = 0x101.
    unsigned long expected;
};

// GoogleTest finds this function by argument-dependent lookup, so it has to stay in the namespace
// of FallbackCase. Without it a failing case would be shown as raw bytes, among them a pointer
// that says nothing about which rights were tested.
void PrintTo(const FallbackCase& c, std::ostream* os) {
    *os << (c.dacl ? "locked" : "open") << " key, view 0x" << std::hex << c.view << ", expected mask 0x" << c.expected;
}

// The fixture serves both TEST_P and TEST_F cases. The TEST_F bodies run without a parameter, so
// GetParam must not be called from them or from a SetUp added here.
class ReadOnlyFallback : public ScratchKeyTest, public ::testing::WithParamInterface<FallbackCase> {};

// OpenKeyReadOnly tries KEY_READ, then 0x20009, then KEY_QUERY_VALUE, each with the object's view
// bits, and stores the mask that worked. For kEnumQueryOnly the first try is refused for its
// notify bit and the second succeeds, so GetAccess reports 0x20009.
TEST_P(ReadOnlyFallback, OpensWithTheWidestGrantedMaskAndKeepsIt) {
    const FallbackCase& c = GetParam();
    const std::wstring text = L"read me";
    SetRawString(L"K", L"v", text);
    MakeKey(L"K\\Child");
    // Locking comes last, because SetRawString and MakeKey open the key with KEY_ALL_ACCESS and
    // would be refused once the restricted DACL is in place.
    if (c.dacl) Lock(L"K", c.dacl);

    RegistryUtils registry(KEY_ALL_ACCESS | c.view);
    ASSERT_TRUE(registry.OpenKeyReadOnly(Sub(L"K")));
    EXPECT_EQ(registry.GetAccess(), c.expected);
    // Earlier refused attempts must not show through: after the step that succeeds, the last
    // result is 0 and not the access error of the step before.
    EXPECT_EQ(LastResult(registry), 0);
    EXPECT_EQ(registry.GetCurrentPath(), Sub(L"K"));
    std::wstring value;
    // Each mask in the fallback contains KEY_QUERY_VALUE, so reading a value has to work in each
    // case, whatever happens to enumeration below.
    EXPECT_TRUE(registry.ReadString(L"v", value));
    EXPECT_EQ(value, text);
    std::vector<std::wstring> names;
    // Enumerating needs KEY_ENUMERATE_SUB_KEYS, which the query-only mask lacks.
    EXPECT_EQ(registry.GetKeyNames(names) && names == std::vector<std::wstring>{L"Child"},
              (c.expected & KEY_ENUMERATE_SUB_KEYS) != 0);
}

// The two unlocked cases stop at the first step, kEnumQueryOnly at the second and kQueryOnly at
// the third. Repeating the first and the last step with a view bit shows that the bit is neither
// lost nor mistaken for an access right.
INSTANTIATE_TEST_SUITE_P(
    Masks, ReadOnlyFallback,
    ::testing::Values(FallbackCase{nullptr, 0, KEY_READ}, FallbackCase{nullptr, KEY_WOW64_64KEY, KEY_READ | KEY_WOW64_64KEY},
                      FallbackCase{kEnumQueryOnly, 0, 0x20009}, FallbackCase{kQueryOnly, 0, KEY_QUERY_VALUE},
                      FallbackCase{kQueryOnly, KEY_WOW64_64KEY, KEY_QUERY_VALUE | KEY_WOW64_64KEY}));

TEST_F(ReadOnlyFallback, LoweredMaskStaysForLaterOpensOfTheSameObject) {
    MakeKey(L"Writable");
    Lock(L"Q", kQueryOnly);
    RegistryUtils registry;
    ASSERT_TRUE(registry.OpenKeyReadOnly(Sub(L"Q")));
    ASSERT_EQ(registry.GetAccess(), static_cast<unsigned long>(KEY_QUERY_VALUE));
    // The leading backslash matters because Q is the current key. Writable itself allows writing,
    // so the failed write below can come only from the lowered mask the object carries over from
    // Q.
    ASSERT_TRUE(registry.OpenKey(L"\\" + Sub(L"Writable"), true));
    EXPECT_FALSE(registry.WriteString(L"x", L"y"));  // opened for query only
    EXPECT_EQ(Raw(L"Writable", L"x").status, ERROR_FILE_NOT_FOUND);
}

// When the last of the three masks is refused too, the object goes back to the mask it had before
// the attempts, keeps its current key and path, and reports the access error.
TEST_F(ReadOnlyFallback, NoGrantedRightFailsAllThreeAndChangesNothing) {
    Lock(L"Closed", kDenyAll);
    RegistryUtils registry;
    ASSERT_TRUE(registry.OpenKey(path_, false));
    HKEY before = registry.GetCurrentKey();
    EXPECT_FALSE(registry.OpenKeyReadOnly(L"Closed"));
    EXPECT_EQ(LastResult(registry), ERROR_ACCESS_DENIED);
    EXPECT_EQ(registry.GetAccess(), static_cast<unsigned long>(KEY_ALL_ACCESS));
    EXPECT_EQ(registry.GetCurrentKey(), before);
    EXPECT_EQ(registry.GetCurrentPath(), path_);
}

// ---- registry views (HKLM\Software is split between the 64- and 32-bit views) ----

class RegistryViews : public ::testing::Test {
protected:
    // Only a name is chosen here; the keys are created by the tests themselves. They live under
    // HKEY_LOCAL_MACHINE, so the tests need an account that may write there.
    void SetUp() override { path_ = L"Software\\" + UniqueName(L"TolvarRegView"); }
    void TearDown() override {
        // Both views are cleaned because a test that stops early may leave its key in either one.
        // Return codes are ignored, since after a successful test there is nothing left to delete.
        for (REGSAM view : {KEY_WOW64_64KEY, KEY_WOW64_32KEY}) {
            VxTolvar::win::UniqueHKey software;
            if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software", 0, KEY_ALL_ACCESS | view, software.put()) == 0) {
                // RegDeleteTreeW takes no view argument, so the view comes from the handle it is
                // given. substr(9) drops the eight letters of Software and the backslash, which
                // leaves the unique name relative to that handle.
                RegDeleteTreeW(software.get(), path_.substr(9).c_str());
                RegDeleteKeyExW(HKEY_LOCAL_MACHINE, path_.c_str(), view, 0);
            }
        }
    }
    std::wstring path_;
};

TEST_F(RegistryViews, TheObjectsViewReachesEveryChildOpenCreateAndDelete) {
    RegistryUtils view32(KEY_ALL_ACCESS | KEY_WOW64_32KEY);
    view32.SetRootKey(HKEY_LOCAL_MACHINE);
    RegistryUtils view64(KEY_ALL_ACCESS | KEY_WOW64_64KEY);
    view64.SetRootKey(HKEY_LOCAL_MACHINE);

    // The key is created in the 32-bit view alone. The raw checks that follow name their view
    // explicitly, so they do not depend on the view this process would get by default.
    ASSERT_TRUE(view32.OpenKey(path_, true));
    ASSERT_TRUE(view32.WriteString(L"side", L"32"));
    ASSERT_TRUE(view32.CreateKey(L"Child\\Grandchild"));
    EXPECT_TRUE(RawKeyExists(HKEY_LOCAL_MACHINE, path_ + L"\\Child\\Grandchild", KEY_WOW64_32KEY));
    EXPECT_FALSE(RawKeyExists(HKEY_LOCAL_MACHINE, path_, KEY_WOW64_64KEY));
    EXPECT_FALSE(view64.KeyExists(path_));
    EXPECT_TRUE(view32.KeyExists(L"\\" + path_));

    // This key is the trap for the delete below: if the walk dropped the view bit when opening or
    // deleting Child, it would hit this one instead, and the value written here would be gone.
    ASSERT_TRUE(view64.OpenKey(path_ + L"\\Child", true));  // a key of the same name in the other view
    ASSERT_TRUE(view64.WriteString(L"side", L"64"));
    view64.CloseKey();

    // Closing first makes path_ resolve from the root key. With the key still open, DeleteKey
    // would look for path_ below path_ itself.
    view32.CloseKey();
    EXPECT_TRUE(view32.DeleteKey(path_));
    EXPECT_FALSE(RawKeyExists(HKEY_LOCAL_MACHINE, path_, KEY_WOW64_32KEY));
    RawValue left = ReadRaw(HKEY_LOCAL_MACHINE, path_ + L"\\Child", L"side", KEY_WOW64_64KEY);
    ASSERT_EQ(left.status, ERROR_SUCCESS) << "the delete reached the other view";
    EXPECT_EQ(std::wstring(reinterpret_cast<const wchar_t*>(left.bytes.data())), L"64");
    EXPECT_TRUE(view64.DeleteKey(path_));
    EXPECT_FALSE(RawKeyExists(HKEY_LOCAL_MACHINE, path_, KEY_WOW64_64KEY));
}

// ---- values: the type table and the reads that must refuse ----

using Values = ScratchKeyTest;

TEST_F(Values, WritesStoreTheMappedTypesAndBytes) {
    RegistryUtils registry;
    ASSERT_TRUE(registry.OpenKey(path_, false));
    const double pi = 3.25;
    const BYTE blob[] = {1, 2, 3, 0, 5};
    ASSERT_TRUE(registry.WriteString(L"s", L"text"));
    ASSERT_TRUE(registry.WriteExpandString(L"e", L"%TEMP%\\x"));
    ASSERT_TRUE(registry.WriteInteger(L"i", -2));
    ASSERT_TRUE(registry.WriteBool(L"b", true));
    ASSERT_TRUE(registry.WriteLongLong(L"q", 0x1122334455667788LL));
    // The double is stored as its eight raw bytes in REG_BINARY, which is why the table expects
    // RegBinary for it and why the value read back compares exactly equal.
    ASSERT_TRUE(registry.WriteFloat(L"f", pi));
    ASSERT_TRUE(registry.WriteBinaryData(L"bin", const_cast<BYTE*>(blob), sizeof blob));
    // A null buffer is accepted together with size 0 and stores an empty value. With a non-zero
    // size it is refused, as BadBinaryArgumentsAreRefused shows.
    ASSERT_TRUE(registry.WriteBinaryData(L"empty", nullptr, 0));

    const int minusTwo = -2, one = 1;
    const long long q = 0x1122334455667788LL;
    // One row per write: the stored type and bytes as the raw API sees them, and the type
    // GetDataType maps them to. Text sizes count the terminator in two-byte characters: \"text\"
    // takes (4 + 1) * 2 = 10 bytes and %TEMP%\\x takes (8 + 1) * 2 = 18.
    struct Expect {
        const wchar_t* name;
        DWORD type;
        std::vector<BYTE> bytes;
        RegistryUtils::RegDataType mapped;
    } expected[] = {
        {L"s", REG_SZ, Bytes(L"text", 10), RegistryUtils::RegString},
        {L"e", REG_EXPAND_SZ, Bytes(L"%TEMP%\\x", 18), RegistryUtils::RegExpandString},
        {L"i", REG_DWORD, Bytes(&minusTwo, 4), RegistryUtils::RegInteger},
        {L"b", REG_DWORD, Bytes(&one, 4), RegistryUtils::RegInteger},
        {L"q", REG_QWORD, Bytes(&q, 8), RegistryUtils::RegLongLong},
        {L"f", REG_BINARY, Bytes(&pi, 8), RegistryUtils::RegBinary},
        {L"bin", REG_BINARY, Bytes(blob, sizeof blob), RegistryUtils::RegBinary},
        {L"empty", REG_BINARY, {}, RegistryUtils::RegBinary},
    };
    for (const Expect& e : expected) {
        SCOPED_TRACE(e.name);
        RawValue raw = Raw(L"", e.name);
        ASSERT_EQ(raw.status, ERROR_SUCCESS);
        EXPECT_EQ(raw.type, e.type);
        EXPECT_EQ(raw.bytes, e.bytes);
        EXPECT_EQ(registry.GetDataType(e.name), e.mapped);
        // For the empty value this must be 0, which is different from the -1 that GetDataSize
        // gives for a value that does not exist.
        EXPECT_EQ(registry.GetDataSize(e.name), static_cast<int>(e.bytes.size()));
        EXPECT_TRUE(registry.ValueExists(e.name));
    }

    std::wstring text;
    EXPECT_TRUE(registry.ReadString(L"e", text));
    EXPECT_EQ(text, L"%TEMP%\\x");  // not expanded
    int i = 0;
    EXPECT_TRUE(registry.ReadInteger(L"i", i));
    EXPECT_EQ(i, -2);
    long long ll = 0;
    EXPECT_TRUE(registry.ReadLongLong(L"q", ll));
    EXPECT_EQ(ll, q);
    double d = 0;
    EXPECT_TRUE(registry.ReadFloat(L"f", d));
    EXPECT_EQ(d, pi);
}

TEST_F(Values, MissingValuesAndUnmappedTypes) {
    // The literal's own terminator serves as the empty string that ends a REG_MULTI_SZ list: a,
    // NUL, b, NUL, NUL is five characters, or 10 bytes.
    const wchar_t multi[] = L"a\0b\0";
    SetRaw(L"", L"multi", REG_MULTI_SZ, multi, sizeof multi);
    RegistryUtils registry;
    ASSERT_TRUE(registry.OpenKey(path_, false));
    EXPECT_EQ(registry.GetDataSize(L"nothing"), -1);
    EXPECT_EQ(LastResult(registry), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(registry.GetDataType(L"nothing"), RegistryUtils::RegUnknown);
    EXPECT_FALSE(registry.ValueExists(L"nothing"));
    // Filled with values that cannot be the answer, so the checks below prove that a failed
    // GetDataInfo resets the structure and does not leave it alone.
    RegistryUtils::RegDataInfo info{RegistryUtils::RegBinary, 99};
    EXPECT_FALSE(registry.GetDataInfo(L"nothing", info));
    EXPECT_EQ(info.DataType, RegistryUtils::RegUnknown);
    EXPECT_EQ(info.DataSize, 0);
    EXPECT_EQ(registry.GetDataType(L"multi"), RegistryUtils::RegUnknown);
    EXPECT_EQ(registry.GetDataSize(L"multi"), static_cast<int>(sizeof multi));
    // A type outside the table is no error: GetDataType answers RegUnknown, but the query itself
    // succeeded, so the size is right and the last result is 0.
    EXPECT_EQ(LastResult(registry), 0);

    RegistryUtils closed;  // no current key: every value call fails
    // The text starts non-empty to show that ReadString clears its output even when it fails. The
    // static GetValue functions behave differently and leave the output as it was.
    std::wstring text = L"kept?";
    EXPECT_FALSE(closed.ReadString(L"multi", text));
    EXPECT_EQ(text, L"");
    EXPECT_FALSE(closed.WriteString(L"x", L"y"));
    EXPECT_FALSE(closed.ValueExists(L"multi"));
}

TEST_F(Values, WrongTypedReadsFailAndLeaveOutputsAsDocumented) {
    const DWORD zero = 0, seven = 7;
    const BYTE four[4] = {1, 2, 3, 4};
    const WORD shortDword = 0x0101;
    SetRaw(L"", L"zero", REG_DWORD, &zero, 4);
    SetRaw(L"", L"seven", REG_DWORD, &seven, 4);
    SetRaw(L"", L"four", REG_BINARY, four, 4);
    SetRaw(L"", L"short", REG_DWORD, &shortDword, 2);
    SetRawString(L"", L"str", L"12");
    RegistryUtils registry;
    ASSERT_TRUE(registry.OpenKey(path_, false));

    // The flag changes with each successful read and has to keep its value across the failed ones:
    // true, still true after the string, false after zero, true after seven, still true after the
    // missing value.
    bool flag = true;
    EXPECT_FALSE(registry.ReadBool(L"str", flag));
    EXPECT_TRUE(flag);  // untouched
    EXPECT_TRUE(registry.ReadBool(L"zero", flag));
    EXPECT_FALSE(flag);
    EXPECT_TRUE(registry.ReadBool(L"seven", flag));
    EXPECT_TRUE(flag);
    EXPECT_FALSE(registry.ReadBool(L"missing", flag));
    EXPECT_TRUE(flag);

    double d = 1.5;
    // Four bytes of REG_BINARY have the right type but not the size of a double, so the type alone
    // is not enough for ReadFloat.
    EXPECT_FALSE(registry.ReadFloat(L"four", d));
    int i = 0;
    EXPECT_FALSE(registry.ReadInteger(L"str", i));
    EXPECT_FALSE(registry.ReadInteger(L"four", i));   // 4 bytes, but REG_BINARY
    EXPECT_FALSE(registry.ReadInteger(L"short", i));  // a 2-byte REG_DWORD is no number
    long long ll = 0;
    // A REG_DWORD is not widened: ReadLongLong fails on it although 7 would fit.
    EXPECT_FALSE(registry.ReadLongLong(L"seven", ll));
    std::wstring text = L"old";
    EXPECT_FALSE(registry.ReadString(L"seven", text));
    EXPECT_EQ(text, L"");
}

TEST_F(Values, StringsStopAtTheFirstNulBothWays) {
    RegistryUtils registry;
    ASSERT_TRUE(registry.OpenKey(path_, false));
    // The explicit length 5 carries the inner NUL into the string; built from the literal alone,
    // it would already end after \"ab\" and the test would show nothing.
    ASSERT_TRUE(registry.WriteString(L"nul", std::wstring(L"ab\0cd", 5)));
    RawValue raw = Raw(L"", L"nul");
    EXPECT_EQ(raw.bytes, Bytes(L"ab", 6));  // "ab" and one terminator
    ASSERT_TRUE(registry.WriteString(L"blank", L""));
    // An empty text is still stored with its terminator, one two-byte character, and not as a
    // value of size 0.
    EXPECT_EQ(Raw(L"", L"blank").bytes, Bytes(L"", 2));

    // Stored texts without a terminator, with an inner NUL, or of an odd size.
    SetRaw(L"", L"unterminated", REG_SZ, L"abc", 6);
    // Ten bytes cover x, y, NUL, z and the literal's terminator. The read must end at the inner
    // NUL and return \"xy\".
    SetRaw(L"", L"inner", REG_SZ, L"xy\0z", 10);
    // Three bytes hold p and half of q. The incomplete character is dropped, so the read returns
    // \"p\" and does not fail.
    SetRaw(L"", L"odd", REG_EXPAND_SZ, L"pq", 3);
    struct {
        const wchar_t* name;
        const wchar_t* text;
    } cases[] = {{L"unterminated", L"abc"}, {L"inner", L"xy"}, {L"odd", L"p"}, {L"nul", L"ab"}};
    for (const auto& c : cases) {
        std::wstring text;
        EXPECT_TRUE(registry.ReadString(c.name, text)) << c.name;
        EXPECT_EQ(text, c.text);
    }
    std::wstring blank = L"x";
    EXPECT_TRUE(registry.ReadString(L"blank", blank));
    EXPECT_EQ(blank, L"");
}

TEST_F(Values, BinaryReadsReportTheNeededSize) {
    const BYTE data[6] = {9, 8, 7, 6, 5, 4};
    SetRaw(L"", L"bin", REG_BINARY, data, sizeof data);
    SetRaw(L"", L"none", REG_NONE, data, 3);
    SetRawString(L"", L"str", L"no");
    RegistryUtils registry;
    ASSERT_TRUE(registry.OpenKey(path_, false));

    BYTE buffer[8] = {};
    int size = 0;
    // With room for 5 of 6 bytes the call fails, but still reports the 6 a caller needs for a
    // second attempt, and copies no partial data.
    EXPECT_FALSE(registry.ReadBinaryData(L"bin", buffer, 5, size));
    EXPECT_EQ(size, 6);
    EXPECT_EQ(buffer[0], 0);  // nothing written
    EXPECT_TRUE(registry.ReadBinaryData(L"bin", buffer, sizeof buffer, size));
    EXPECT_EQ(size, 6);
    EXPECT_EQ(std::memcmp(buffer, data, 6), 0);
    EXPECT_TRUE(registry.ReadBinaryData(L"none", buffer, 3, size));  // REG_NONE reads as unknown
    EXPECT_EQ(size, 3);
    EXPECT_FALSE(registry.ReadBinaryData(L"str", buffer, sizeof buffer, size));
    EXPECT_EQ(size, 6);  // the text's size
    // 77 marks the output so that an untouched size can be told from a reported one. A missing
    // value has no size to report, whereas a wrong type or a short buffer does report it.
    size = 77;
    EXPECT_FALSE(registry.ReadBinaryData(L"missing", buffer, sizeof buffer, size));
    EXPECT_EQ(size, 77);
    // A negative capacity has to be caught before any conversion to an unsigned size, where -1
    // would turn into a huge number and look like ample room.
    EXPECT_FALSE(registry.ReadBinaryData(L"bin", buffer, -1, size));
}

TEST_F(Values, BadBinaryArgumentsAreRefused) {
    RegistryUtils registry;
    ASSERT_TRUE(registry.OpenKey(path_, false));
    BYTE byte = 1;
    // Converted to DWORD, -1 would be 4294967295, so the sign must be checked before the size
    // reaches the registry call. The raw reads afterwards confirm that neither refused write left
    // a value behind.
    EXPECT_FALSE(registry.WriteBinaryData(L"neg", &byte, -1));
    EXPECT_FALSE(registry.WriteBinaryData(L"null", nullptr, 4));
    EXPECT_EQ(Raw(L"", L"neg").status, ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(Raw(L"", L"null").status, ERROR_FILE_NOT_FOUND);
}

TEST_F(Values, DeleteValueRecordsTheResult) {
    SetRawString(L"", L"v", L"x");
    RegistryUtils registry;
    ASSERT_TRUE(registry.OpenKey(path_, false));
    EXPECT_TRUE(registry.DeleteValue(L"v"));
    EXPECT_EQ(Raw(L"", L"v").status, ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(registry.DeleteValue(L"v"));
    EXPECT_EQ(LastResult(registry), ERROR_FILE_NOT_FOUND);
}

// ---- RenameValue ----

using Rename = ScratchKeyTest;

TEST_F(Rename, MovesTheBytesAndKeepsTheStoredType) {
    const wchar_t multi[] = L"one\0two\0";
    SetRaw(L"", L"list", REG_MULTI_SZ, multi, sizeof multi);
    const DWORD n = 42;
    SetRaw(L"", L"num", REG_DWORD, &n, 4);
    RegistryUtils registry;
    ASSERT_TRUE(registry.OpenKey(path_, false));
    std::wstring newList = L"renamed list";
    std::wstring newNum = L"renamed num";
    // REG_MULTI_SZ is a type GetDataType reports as RegUnknown. The rename therefore has to carry
    // over the stored type number and the bytes, not the mapped type, or the list would come out
    // as something else.
    ASSERT_TRUE(registry.RenameValue(L"list", newList));
    ASSERT_TRUE(registry.RenameValue(L"num", newNum));
    EXPECT_EQ(Raw(L"", L"list").status, ERROR_FILE_NOT_FOUND);
    RawValue moved = Raw(L"", newList);
    EXPECT_EQ(moved.type, static_cast<DWORD>(REG_MULTI_SZ));
    EXPECT_EQ(moved.bytes, Bytes(multi, sizeof multi));
    int value = 0;
    EXPECT_TRUE(registry.ReadInteger(newNum, value));
    EXPECT_EQ(value, 42);
}

TEST_F(Rename, RefusesAnExistingNameOrAnEmptyValueAndChangesNothing) {
    SetRawString(L"", L"a", L"first");
    SetRawString(L"", L"b", L"second");
    SetRaw(L"", L"hollow", REG_BINARY, nullptr, 0);
    RegistryUtils registry;
    ASSERT_TRUE(registry.OpenKey(path_, false));
    std::wstring target = L"B";  // names ignore case
    // Writing to B would overwrite b and then delete a, losing one of the two texts. Because the
    // registry ignores case in names, the check for an existing target has to ignore it as well.
    EXPECT_FALSE(registry.RenameValue(L"a", target));
    std::wstring fresh = L"c";
    // A value with no bytes is refused just like a missing one, and c must not appear as a result
    // of either attempt.
    EXPECT_FALSE(registry.RenameValue(L"hollow", fresh));
    EXPECT_FALSE(registry.RenameValue(L"missing", fresh));
    std::wstring a, b;
    EXPECT_TRUE(registry.ReadString(L"a", a));
    EXPECT_TRUE(registry.ReadString(L"b", b));
    EXPECT_EQ(a, L"first");
    EXPECT_EQ(b, L"second");
    EXPECT_FALSE(registry.ValueExists(L"c"));
}

TEST_F(Rename, AFailedWriteKeepsTheOldValue) {
    SetRawString(L"Q", L"keep", L"precious");
    // The text is stored before the lock, which leaves the right to read it but not to write the
    // new name.
    Lock(L"Q", kQueryOnly);
    RegistryUtils registry;
    ASSERT_TRUE(registry.OpenKeyReadOnly(Sub(L"Q")));
    std::wstring target = L"moved";
    EXPECT_FALSE(registry.RenameValue(L"keep", target));
    std::wstring text;
    EXPECT_TRUE(registry.ReadString(L"keep", text));
    EXPECT_EQ(text, L"precious");

    // A writable key where only the new name is refused (longer than a value name may be).
    SetRawString(L"", L"keep", L"also precious");
    RegistryUtils writable;
    ASSERT_TRUE(writable.OpenKey(path_, false));
    // 20000 characters exceed the registry's limit of 16383 for a value name, so the write fails
    // although the key allows writing. The old value may be deleted only after the new one is
    // stored; in the reverse order it would be lost here.
    std::wstring tooLong(20000, L'n');
    EXPECT_FALSE(writable.RenameValue(L"keep", tooLong));
    EXPECT_TRUE(writable.ReadString(L"keep", text));
    EXPECT_EQ(text, L"also precious");
}

// ---- tree deletes ----

using TreeDelete = ScratchKeyTest;

// Names of quite different lengths sit side by side, so a buffer or length carried over from one
// enumerated child to the next would show up as a subkey left behind. The sibling and the
// unchanged current key show that the delete stays below T.
TEST_F(TreeDelete, DeleteKeyRemovesSeveralLevelsAndKeepsTheCurrentKey) {
    MakeKey(L"T\\a\\deeper-and-longer-name\\x");
    MakeKey(L"T\\a\\b");
    MakeKey(L"T\\some-much-longer-child-name-here\\y\\z");
    MakeKey(L"T\\c");
    SetRawString(L"T\\a\\b", L"v", L"w");
    MakeKey(L"Sibling");
    RegistryUtils registry;
    ASSERT_TRUE(registry.OpenKey(path_, false));
    HKEY current = registry.GetCurrentKey();
    EXPECT_TRUE(registry.DeleteKey(L"T"));
    EXPECT_EQ(LastResult(registry), 0);
    EXPECT_FALSE(RawKeyExists(HKEY_CURRENT_USER, Sub(L"T")));
    EXPECT_TRUE(RawKeyExists(HKEY_CURRENT_USER, Sub(L"Sibling")));
    EXPECT_EQ(registry.GetCurrentKey(), current);
    EXPECT_EQ(registry.GetCurrentPath(), path_);

    MakeKey(L"Abs\\1\\2");
    // The static DelKey accepts a leading backslash as well and resolves the text from the root
    // key it is given.
    EXPECT_TRUE(RegistryUtils::DelKey(HKEY_CURRENT_USER, L"\\" + Sub(L"Abs"), KEY_ALL_ACCESS));
    EXPECT_FALSE(RawKeyExists(HKEY_CURRENT_USER, Sub(L"Abs")));
}

TEST_F(TreeDelete, DeleteKeyFailures) {
    RegistryUtils registry;
    EXPECT_FALSE(registry.DeleteKey(Sub(L"missing")));
    EXPECT_EQ(LastResult(registry), ERROR_FILE_NOT_FOUND);

    // A child that cannot be opened stays, and so does its parent.
    MakeKey(L"P\\open");
    // The inner key keeps locked from being an empty leaf. Everything below P is built before the
    // lock, since MakeKey could not open locked afterwards.
    MakeKey(L"P\\locked\\inner");
    Lock(L"P\\locked", kDenyAll);
    EXPECT_FALSE(registry.DeleteKey(Sub(L"P")));
    EXPECT_NE(LastResult(registry), 0);
    EXPECT_TRUE(RawKeyExists(HKEY_CURRENT_USER, Sub(L"P")));
    // A failed tree delete is not undone: the child that could be removed is gone, while the
    // locked one and its parent stay. A caller that gets false must expect a partly deleted tree.
    EXPECT_FALSE(RawKeyExists(HKEY_CURRENT_USER, Sub(L"P\\open")));

    // An empty text under the root key itself would empty a whole hive.
    MakeKey(L"R\\kept");
    VxTolvar::win::UniqueHKey root;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, Sub(L"R").c_str(), 0, KEY_ALL_ACCESS, root.put()), 0);
    RegistryUtils rooted;
    // The scratch key R plays the role of a hive, so a wrong delete would cost test data and not
    // the user's settings. The object is declared after root and is destroyed before root closes
    // the handle it was lent.
    rooted.SetRootKey(root.get());
    EXPECT_FALSE(rooted.DeleteKey(L""));
    // Once the leading backslash is removed nothing is left, so this text must be refused just
    // like the empty one.
    EXPECT_FALSE(rooted.DeleteKey(L"\\"));
    EXPECT_EQ(LastResult(rooted), ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(RegistryUtils::DelKey(root.get(), L"", KEY_ALL_ACCESS));
    EXPECT_TRUE(RawKeyExists(HKEY_CURRENT_USER, Sub(L"R\\kept")));
}

TEST_F(TreeDelete, RegDeleteAllTreatsMissingKeysAsDeleted) {
    MakeKey(L"D\\one\\two\\three");
    MakeKey(L"D\\four");
    SetRawString(L"D\\one", L"v", L"x");
    EXPECT_TRUE(RegistryUtils::RegDeleteAll(HKEY_CURRENT_USER, Sub(L"D")));
    EXPECT_FALSE(RawKeyExists(HKEY_CURRENT_USER, Sub(L"D")));
    // The same call a second time succeeds because the key is already gone. DeleteKey differs
    // here: it returns false and records ERROR_FILE_NOT_FOUND.
    EXPECT_TRUE(RegistryUtils::RegDeleteAll(HKEY_CURRENT_USER, Sub(L"D")));
    EXPECT_TRUE(RegistryUtils::RegDeleteAll(key_, L"never\\there"));
    // An empty text names key_ itself. It is refused and not counted as already deleted, and the
    // next line checks that the scratch key is still there.
    EXPECT_FALSE(RegistryUtils::RegDeleteAll(key_, L""));
    EXPECT_TRUE(RawKeyExists(HKEY_CURRENT_USER, path_));

    MakeKey(L"L\\locked\\inner");
    Lock(L"L\\locked", kDenyAll);
    EXPECT_FALSE(RegistryUtils::RegDeleteAll(key_, L"L"));
    EXPECT_TRUE(RawKeyExists(HKEY_CURRENT_USER, Sub(L"L")));
}

// A deep tree (a local user can build one under their own hive): as deep as the system lets
// the test build it (Windows stops at 512 levels), up to 2000; the walk does not recurse.
TEST_F(TreeDelete, ATreeAsDeepAsTheSystemAllowsIsDeleted) {
    constexpr int kWanted = 2000;
    int depth = 0;
    {
        VxTolvar::win::UniqueHKey level;
        ASSERT_EQ(RegCreateKeyExW(key_, L"Deep", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, level.put(), nullptr), 0);
        // Each level is created with a one-letter name relative to the handle of the level above,
        // so no single call has to take a path thousands of characters long. The first refusal
        // marks the system's depth limit.
        for (; depth < kWanted; ++depth) {
            VxTolvar::win::UniqueHKey next;
            if (RegCreateKeyExW(level.get(), L"d", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, next.put(), nullptr) != 0) {
                break;
            }
            level = std::move(next);
        }
    }
    // Guards against a hollow success: if building stopped early for another reason, deleting a
    // shallow tree would prove nothing. The bound is a little below 512 because the keys above
    // Deep count toward that limit too.
    ASSERT_GE(depth, 500);
    RegistryUtils registry;
    registry.SetRootKey(key_);
    EXPECT_TRUE(registry.DeleteKey(L"Deep")) << depth << " levels";
    EXPECT_FALSE(RawKeyExists(key_, L"Deep"));
    RegDeleteTreeW(key_, L"Deep");  // whatever a failure left
}

// A registry link inside a tree (or the key named) is removed as a link: the walk never goes
// through it, so the key it points to and everything below that survive.
TEST_F(TreeDelete, ALinkIsRemovedAsALinkAndItsTargetSurvives) {
    SetRawString(L"Target\\keep", L"v", L"precious");
    VxTolvar::win::UniqueHKey target;
    ASSERT_EQ(RegOpenKeyExW(key_, L"Target", 0, KEY_READ, target.put()), ERROR_SUCCESS);
    // Taken once, while the target certainly exists. It serves both as the content of each link
    // and as the value the target's path is compared with after each case.
    const std::wstring targetPath = nt::KeyPath(target.get());
    ASSERT_FALSE(targetPath.empty());
    VxTolvar::win::UniqueHKey tree;

    // Builds a fresh tree with an ordinary branch and a link for each case. An ASSERT inside a
    // lambda leaves only the lambda, so the loop has to look at HasFatalFailure after calling it.
    auto makeTree = [&] {
        MakeKey(L"Tree\\plain\\below");
        ASSERT_EQ(RegOpenKeyExW(key_, L"Tree", 0, KEY_ALL_ACCESS, tree.put()), ERROR_SUCCESS);
        VxTolvar::win::UniqueHKey link;
        ASSERT_EQ(RegCreateKeyExW(tree.get(), L"Link", 0, nullptr, REG_OPTION_CREATE_LINK | REG_OPTION_VOLATILE,
                                  KEY_ALL_ACCESS | KEY_CREATE_LINK, nullptr, link.put(), nullptr),
                  ERROR_SUCCESS);
        // The target is an NT path, stored without a terminator.
        ASSERT_EQ(RegSetValueExW(link.get(), L"SymbolicLinkValue", 0, REG_LINK,
                                 reinterpret_cast<const BYTE*>(targetPath.data()),
                                 static_cast<DWORD>(targetPath.size() * sizeof(wchar_t))),
                  ERROR_SUCCESS);
        // Opening keep through the link shows that the link works. With a dead link the target
        // would survive each case and the test could not fail.
        ASSERT_TRUE(RawKeyExists(key_, L"Tree\\Link\\keep")) << "the link does not lead to its target";
    };
    // Whatever a failed case left: the link goes by its own handle before the scratch key's
    // clean-up, whose RegDeleteTreeW would follow it.
    struct LinkCleanup {
        // A reference to the variable in the test body, because the loop reopens the tree for each
        // case. The cleanup object is declared after tree, so it is destroyed first and still
        // finds the handle open.
        VxTolvar::win::UniqueHKey& tree;
        ~LinkCleanup() {
            if (tree) nt::DeleteKey(tree.get(), L"Link");
        }
    } cleanup{tree};

    struct {
        const char* what;
        std::function<bool()> remove;
        // The path below key_ that must no longer exist after the case: the whole tree, or the
        // link alone when the link itself was named.
        const wchar_t* gone;
    } cases[] = {
        {"DeleteKey of the tree", [&] {
             RegistryUtils registry;
             registry.SetRootKey(key_);
             return registry.DeleteKey(L"Tree");
         }, L"Tree"},
        {"DeleteKey of the link itself", [&] {
             RegistryUtils registry;
             registry.SetRootKey(key_);
             // Tree is made current first, so the link is named as a direct child of the open key.
             // The other cases meet it during the walk or at the end of a longer path.
             return registry.OpenKey(L"Tree", false) && registry.DeleteKey(L"Link");
         }, L"Tree\\Link"},
        {"DelKey", [&] { return RegistryUtils::DelKey(key_, L"Tree", KEY_ALL_ACCESS); }, L"Tree"},
        {"RegDeleteAll of the tree", [&] { return RegistryUtils::RegDeleteAll(key_, L"Tree"); }, L"Tree"},
        {"RegDeleteAll of the link itself", [&] { return RegistryUtils::RegDeleteAll(key_, L"Tree\\Link"); },
         L"Tree\\Link"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        makeTree();
        if (HasFatalFailure()) return;
        EXPECT_TRUE(c.remove());
        VxTolvar::win::UniqueHKey left;  // the key itself, a link included
        // REG_OPTION_OPEN_LINK makes the open stop at the link. Without it the call would go on to
        // the target and report on that key instead.
        EXPECT_NE(RegOpenKeyExW(key_, c.gone, REG_OPTION_OPEN_LINK, KEY_QUERY_VALUE, left.put()), ERROR_SUCCESS)
            << "still there";
        EXPECT_EQ(Raw(L"Target\\keep", L"v").bytes, Bytes(L"precious", 18)) << "the link was followed";
        // The target key has to survive as well as its value. The path is asked for through a
        // handle opened before the first case, and KeyPath returns an empty text when the query on
        // that handle fails.
        EXPECT_EQ(nt::KeyPath(target.get()), targetPath);
        // Put the target back if a case took it.
        SetRawString(L"Target\\keep", L"v", L"precious");
        // In the cases that delete just the link, or when a case failed, Tree is still there. The
        // link has to go before RegDeleteTreeW, which would otherwise follow it into the target.
        // If the link is already gone, this call merely returns an error.
        if (tree) nt::DeleteKey(tree.get(), L"Link");
        // The handle is released before the leftovers are deleted, and is empty again when
        // makeTree opens the next tree into it.
        tree.reset();
        RegDeleteTreeW(key_, L"Tree");
        RegDeleteKeyW(key_, L"Tree");
    }
}

// ---- key information and enumeration ----

using Enumeration = ScratchKeyTest;

TEST_F(Enumeration, NamesReplaceTheListAndInfoCountsThem) {
    MakeKey(L"E\\alpha");
    MakeKey(L"E\\beta-longer");
    SetRawString(L"E", L"", L"default");
    SetRawString(L"E", L"value-one", L"1");
    RegistryUtils registry;
    std::vector<std::wstring> list = {L"stale"};
    EXPECT_FALSE(registry.GetKeyNames(list));  // no current key
    // Without a current key the call fails before touching the list, so old entries remain. A
    // successful call replaces them, as shown further down.
    EXPECT_EQ(list, std::vector<std::wstring>{L"stale"});
    RegistryUtils::RegKeyInfo info{};
    info.SubKeyCount = 99;
    EXPECT_FALSE(registry.GetKeyInfo(info));
    EXPECT_EQ(info.SubKeyCount, 99u);
    EXPECT_FALSE(registry.HasSubKeys());

    ASSERT_TRUE(registry.OpenKey(Sub(L"E"), false));
    ASSERT_TRUE(registry.GetKeyInfo(info));
    EXPECT_EQ(info.SubKeyCount, 2u);
    EXPECT_EQ(info.ValueCount, 2u);
    // The lengths count characters without a terminator: beta-longer has 11 and value-one has 9.
    // The data size is in bytes: \"default\" and its terminator take 16. Lower bounds are used
    // because the system may report a larger maximum.
    EXPECT_GE(info.MaxSubKeyNameLength, 11u);
    EXPECT_GE(info.MaxValueNameLength, 9u);
    EXPECT_GE(info.MaxValueDataSize, 16u);
    EXPECT_NE(info.LastWriteTime.dwHighDateTime, 0u);
    EXPECT_TRUE(registry.HasSubKeys());

    ASSERT_TRUE(registry.GetKeyNames(list));
    // Subkeys are expected in alphabetical order, the order in which the registry keeps them.
    // Value names have no such order, so that list is sorted before it is compared.
    EXPECT_EQ(list, (std::vector<std::wstring>{L"alpha", L"beta-longer"}));
    ASSERT_TRUE(registry.GetValueNames(list));
    std::sort(list.begin(), list.end());
    EXPECT_EQ(list, (std::vector<std::wstring>{L"", L"value-one"}));

    ASSERT_TRUE(registry.OpenKey(L"alpha", false));
    EXPECT_FALSE(registry.HasSubKeys());
    // A key without subkeys is a success with an empty list, not a failure, and the names left
    // from the call before are cleared.
    EXPECT_TRUE(registry.GetKeyNames(list));
    EXPECT_TRUE(list.empty());
}

TEST_F(Enumeration, NameChecksIgnoreCaseAndSkipNothingThatExists) {
    MakeKey(L"N\\Printer");
    SetRawString(L"N", L"InstallBy", L"x");
    const std::wstring key = Sub(L"N");
    // Despite its name, IsSubKeyExist looks for a value of this key, while IsRegKeyExist looks for
    // a direct subkey. Each is therefore also asked for the other kind and has to say no.
    EXPECT_TRUE(RegistryUtils::IsSubKeyExist(HKEY_CURRENT_USER, key, "installby"));
    EXPECT_FALSE(RegistryUtils::IsSubKeyExist(HKEY_CURRENT_USER, key, "printer"));
    EXPECT_TRUE(RegistryUtils::IsRegKeyExist(HKEY_CURRENT_USER, key, "PRINTER"));
    EXPECT_FALSE(RegistryUtils::IsRegKeyExist(HKEY_CURRENT_USER, key, "InstallBy"));
    EXPECT_FALSE(RegistryUtils::IsRegKeyExist(HKEY_CURRENT_USER, Sub(L"none"), "Printer"));
    EXPECT_FALSE(RegistryUtils::IsSubKeyExist(HKEY_CURRENT_USER, key, ""));
}

TEST_F(Enumeration, NameChecksAskForTheOneNameAsTheRegistrySpellsIt) {
    // Omega has no form in the usual ANSI code pages; a-umlaut has one in most.
    auto exactAnsi = [](const std::wstring& text, std::string& out) {
        char buffer[16] = {};
        BOOL lossy = FALSE;
        // WC_NO_BEST_FIT_CHARS stops the system from substituting a similar-looking letter, and
        // the last argument reports when a character had to be replaced. Together they tell an
        // exact conversion from a lossy one.
        int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.c_str(), -1, buffer, sizeof buffer, nullptr,
                                    &lossy);
        // The text is handed out even when the conversion was lossy, because the test then uses
        // that replacement text as a name that must not match the stored omega.
        out.assign(buffer);
        return n > 0 && !lossy;
    };
    MakeKey(L"N\\Deeper\\Leaf");
    MakeKey(L"N\\Shut");
    Lock(L"N\\Shut", kDenyAll);
    SetRawString(L"N", L"", L"default");
    SetRawString(L"N", L"\u03A9", L"omega");
    SetRawString(L"N", L"\u00E4", L"a-umlaut");
    // A value name may contain a backslash, while in a key path it separates levels. The lookup
    // must take this text as one name and not split it.
    SetRawString(L"N", L"with\\backslash", L"x");
    const std::wstring key = Sub(L"N");
    std::string omega, umlaut, upperUmlaut;
    ASSERT_FALSE(exactAnsi(L"\u03A9", omega)) << "the test needs a code page without omega";
    // The lossy conversion of the stored name is not the name.
    EXPECT_FALSE(RegistryUtils::IsSubKeyExist(HKEY_CURRENT_USER, key, omega));
    EXPECT_FALSE(RegistryUtils::IsSubKeyExist(HKEY_CURRENT_USER, key, "?"));
    // These checks run only where the code page has both letters. On other systems the conversion
    // would be lossy and the name could not be asked for at all.
    if (exactAnsi(L"\u00E4", umlaut) && exactAnsi(L"\u00C4", upperUmlaut)) {
        EXPECT_TRUE(RegistryUtils::IsSubKeyExist(HKEY_CURRENT_USER, key, umlaut));
        EXPECT_TRUE(RegistryUtils::IsSubKeyExist(HKEY_CURRENT_USER, key, upperUmlaut));  // the registry's case rule
    }
    EXPECT_TRUE(RegistryUtils::IsSubKeyExist(HKEY_CURRENT_USER, key, "WITH\\backslash"));
    EXPECT_TRUE(RegistryUtils::IsSubKeyExist(HKEY_CURRENT_USER, L"\\" + key, "with\\backslash"));
    EXPECT_FALSE(RegistryUtils::IsSubKeyExist(HKEY_CURRENT_USER, key, ""));  // the default value is no name
    EXPECT_FALSE(RegistryUtils::IsSubKeyExist(HKEY_CURRENT_USER, key, std::string("with\0x", 6)));

    EXPECT_TRUE(RegistryUtils::IsRegKeyExist(HKEY_CURRENT_USER, key, "deeper"));
    EXPECT_TRUE(RegistryUtils::IsRegKeyExist(HKEY_CURRENT_USER, L"\\" + key, "Deeper"));
    EXPECT_TRUE(RegistryUtils::IsRegKeyExist(HKEY_CURRENT_USER, key + L"\\", "Deeper"));  // the two-step form
    EXPECT_TRUE(RegistryUtils::IsRegKeyExist(HKEY_CURRENT_USER, key, "Shut"));  // listed, whatever its rights
    EXPECT_FALSE(RegistryUtils::IsRegKeyExist(HKEY_CURRENT_USER, key, "Deeper\\Leaf"));  // not a subkey's name
    EXPECT_FALSE(RegistryUtils::IsRegKeyExist(HKEY_CURRENT_USER, key, ""));
    EXPECT_FALSE(RegistryUtils::IsRegKeyExist(HKEY_CURRENT_USER, key, "Leaf"));
    EXPECT_FALSE(RegistryUtils::IsRegKeyExist(HKEY_CURRENT_USER, Sub(L"N\\Deeper\\Leaf"), "x"));
}

// ---- the object's layout ----

TEST(Layout, ACallerBuiltAgainstTheDocumentedFieldsFindsThemInPlace) {
    // What a caller compiled against the documented header reserves and reads: 80 bytes,
    // vtable, root key, current key, lazy write, path, close-root flag, access, last result,
    // delete-with-view. Guard bytes after the 80 must stay untouched.
    alignas(8) unsigned char storage[96];
    // The pattern makes a stray write visible: the bytes behind the object have to read 0xA5 at
    // the end, and a field the constructor forgot would hold the pattern too.
    std::memset(storage, 0xA5, sizeof storage);
    // Placement new puts the object at the start of the buffer, so its fields can be read at fixed
    // offsets. It also means that the destructor has to be called by hand at the end.
    auto* registry = new (storage) RegistryUtils(KEY_READ | KEY_WOW64_32KEY);
    registry->SetLazyWrite(false);
    registry->CheckResult(1234);
    // The second argument serves as a type tag and as the space for the result: its size decides
    // how many bytes are copied. memcpy reads the field without treating the raw bytes as an
    // object of that type.
    auto at = [&](std::size_t offset, auto value) {
        std::memcpy(&value, storage + offset, sizeof value);
        return value;
    };
    // The offsets assume a 64-bit build: the vtable pointer fills bytes 0 to 7 and two handles
    // follow at 8 and 16. The flag at 24 is padded up to 32, and the path then runs to 64.
    EXPECT_EQ(at(8, HKEY()), HKEY_CURRENT_USER);
    EXPECT_EQ(at(16, HKEY()), nullptr);
    EXPECT_EQ(at(24, bool()), false);
    EXPECT_EQ(at(64, bool()), false);
    EXPECT_EQ(at(68, std::uint32_t()), static_cast<std::uint32_t>(KEY_READ | KEY_WOW64_32KEY));
    EXPECT_EQ(at(72, std::int32_t()), 1234);
    // The view bit in the constructor's mask comes with this flag being set.
    EXPECT_EQ(at(76, bool()), true);
    for (std::size_t i = 80; i < sizeof storage; ++i) EXPECT_EQ(storage[i], 0xA5) << "byte " << i;
    registry->~RegistryUtils();
}

// ---- one-shot functions ----

using OneShot = ScratchKeyTest;

TEST_F(OneShot, SetAndGetEachKindCreatingTheKey) {
    // Neither S nor S\\new exists yet, so the first SetValue has to create both levels, and the
    // calls after it find the key in place.
    const std::wstring key = Sub(L"S\\new");
    const int i = -5;
    // Above the range of a signed 32-bit number, so a detour through int would show in the result.
    // The long long below lies outside 32 bits for the same reason.
    const unsigned long u = 0xFFFFFFF0ul;
    const long long q = -1234567890123LL;
    BYTE blob[3] = {1, 2, 3};
    ASSERT_TRUE(RegistryUtils::SetValue(HKEY_CURRENT_USER, key, L"i", i, KEY_ALL_ACCESS));
    ASSERT_TRUE(RegistryUtils::SetValue(HKEY_CURRENT_USER, key, L"u", u, KEY_ALL_ACCESS));
    ASSERT_TRUE(RegistryUtils::SetValue(HKEY_CURRENT_USER, key, L"q", q, KEY_ALL_ACCESS));
    ASSERT_TRUE(RegistryUtils::SetValue(HKEY_CURRENT_USER, key, L"s", std::wstring(L"text"), KEY_ALL_ACCESS));
    ASSERT_TRUE(RegistryUtils::SetValue(HKEY_CURRENT_USER, key, L"b", blob, 3, KEY_ALL_ACCESS));
    EXPECT_EQ(Raw(L"S\\new", L"u").type, static_cast<DWORD>(REG_DWORD));

    int gi = 0;
    unsigned long gu = 0;
    long long gq = 0;
    std::wstring gs;
    BYTE gb[3] = {};
    int size = 0;
    // Reads only use the view bits of the mask, so even a mask without read rights works.
    EXPECT_TRUE(RegistryUtils::GetValue(HKEY_CURRENT_USER, key, L"i", gi, 0));
    EXPECT_TRUE(RegistryUtils::GetValue(HKEY_CURRENT_USER, key, L"u", gu, KEY_READ));
    EXPECT_TRUE(RegistryUtils::GetValue(HKEY_CURRENT_USER, key, L"q", gq, KEY_READ));
    EXPECT_TRUE(RegistryUtils::GetValue(HKEY_CURRENT_USER, key, L"s", gs, KEY_READ));
    EXPECT_TRUE(RegistryUtils::GetValue(HKEY_CURRENT_USER, key, L"b", gb, 3, size, KEY_READ));
    EXPECT_EQ(gi, i);
    EXPECT_EQ(gu, u);
    EXPECT_EQ(gq, q);
    EXPECT_EQ(gs, L"text");
    EXPECT_EQ(size, 3);
    EXPECT_EQ(std::memcmp(gb, blob, 3), 0);

    std::vector<std::wstring> names;
    EXPECT_TRUE(RegistryUtils::GetNames(HKEY_CURRENT_USER, key, names, KEY_READ));
    EXPECT_EQ(names.size(), 5u);
    EXPECT_TRUE(RegistryUtils::DelName(HKEY_CURRENT_USER, key, L"s", KEY_ALL_ACCESS));
    EXPECT_EQ(Raw(L"S\\new", L"s").status, ERROR_FILE_NOT_FOUND);
    EXPECT_TRUE(RegistryUtils::GetKeys(HKEY_CURRENT_USER, Sub(L"S"), names, KEY_READ));
    EXPECT_EQ(names, std::vector<std::wstring>{L"new"});
    EXPECT_TRUE(RegistryUtils::DelKey(HKEY_CURRENT_USER, Sub(L"S"), KEY_ALL_ACCESS));
    EXPECT_FALSE(RawKeyExists(HKEY_CURRENT_USER, Sub(L"S")));
}

TEST_F(OneShot, FailedReadsLeaveTheOutputUntouched) {
    SetRawString(L"", L"s", L"text");
    unsigned long u = 11;
    int i = 12;
    std::wstring s = L"kept";
    std::vector<std::wstring> list = {L"kept"};
    EXPECT_FALSE(RegistryUtils::GetValue(HKEY_CURRENT_USER, Sub(L"missing"), L"s", s, KEY_READ));
    EXPECT_FALSE(RegistryUtils::GetValue(HKEY_CURRENT_USER, Sub(L"missing"), L"s", i, KEY_READ));
    // The value exists but holds text, so the numeric read must fail and leave u at 11 and not at
    // 0 or a partial result.
    EXPECT_FALSE(RegistryUtils::GetValue(HKEY_CURRENT_USER, path_, L"s", u, KEY_READ));  // wrong type
    EXPECT_FALSE(RegistryUtils::GetKeys(HKEY_CURRENT_USER, Sub(L"missing"), list, KEY_READ));
    EXPECT_EQ(u, 11u);
    EXPECT_EQ(i, 12);
    EXPECT_EQ(s, L"kept");
    EXPECT_EQ(list, std::vector<std::wstring>{L"kept"});
    // A write needs a mask that allows it.
    EXPECT_FALSE(RegistryUtils::SetValue(HKEY_CURRENT_USER, path_, L"w", 1, KEY_READ));
    EXPECT_EQ(Raw(L"", L"w").status, ERROR_FILE_NOT_FOUND);
}

// ---- copies and connected root keys ----

using Copies = ScratchKeyTest;

TEST_F(Copies, ACopyHasItsOwnHandleAndOutlivesTheOriginal) {
    SetRawString(L"C", L"v", L"shared");
    auto original = std::make_unique<RegistryUtils>(KEY_ALL_ACCESS);
    original->SetLazyWrite(false);
    ASSERT_TRUE(original->OpenKey(Sub(L"C"), false));
    RegistryUtils copy(*original);
    EXPECT_NE(copy.GetCurrentKey(), nullptr);
    // Two open handles to one key have different values, so equality here would mean that the copy
    // shares the original's handle, which would be closed along with the original.
    EXPECT_NE(copy.GetCurrentKey(), original->GetCurrentKey());
    EXPECT_EQ(copy.GetCurrentPath(), Sub(L"C"));
    EXPECT_FALSE(copy.GetLazyWrite());
    EXPECT_EQ(copy.GetAccess(), original->GetAccess());
    original.reset();
    std::wstring text;
    EXPECT_TRUE(copy.ReadString(L"v", text));
    EXPECT_EQ(text, L"shared");
    EXPECT_TRUE(copy.WriteString(L"w", L"after"));

    RegistryUtils assigned;
    ASSERT_TRUE(assigned.OpenKey(path_, false));
    // The target already has another key open, which the assignment has to replace with its own
    // handle to the source's key.
    assigned = copy;
    EXPECT_EQ(assigned.GetCurrentPath(), Sub(L"C"));
    EXPECT_NE(assigned.GetCurrentKey(), copy.GetCurrentKey());
    copy.CloseKey();
    EXPECT_TRUE(assigned.ReadString(L"w", text));
    EXPECT_EQ(text, L"after");
    // Closing the old key before copying from the source would destroy the very key to be copied,
    // so assigning an object to itself has to leave it usable.
    assigned = assigned;  // self-assignment keeps the key
    EXPECT_TRUE(assigned.ValueExists(L"w"));

    RegistryUtils empty;
    RegistryUtils emptyCopy(empty);
    EXPECT_EQ(emptyCopy.GetCurrentKey(), nullptr);
    EXPECT_EQ(emptyCopy.GetRootKey(), HKEY_CURRENT_USER);
}

TEST_F(Copies, ConnectLocallyThenCopyTheConnectedRoot) {
    // Wine connects to the local machine only (any other name gives ERROR_BAD_NETPATH).
    RegistryUtils registry;
    ASSERT_TRUE(registry.OpenKey(path_, false));
    ASSERT_TRUE(registry.RegistryUtilsConnect(L""));
    EXPECT_EQ(LastResult(registry), 0);
    EXPECT_NE(registry.GetCurrentKey(), nullptr);  // connecting keeps the current key open
    // The absolute path starts at the root key just received, so this open and the write after it
    // go through the connection and not through the key opened earlier.
    ASSERT_TRUE(registry.OpenKey(L"\\" + path_, false));
    ASSERT_TRUE(registry.WriteString(L"via", L"connected"));
    ASSERT_TRUE(registry.RegistryUtilsConnect(L""));  // a second connect closes nothing in use
    {
        RegistryUtils copy(registry);
        ASSERT_NE(copy.GetRootKey(), nullptr);
        std::wstring text;
        ASSERT_TRUE(copy.OpenKey(L"\\" + path_, false));
        EXPECT_TRUE(copy.ReadString(L"via", text));
        EXPECT_EQ(text, L"connected");
    }
    // The copy has been destroyed by now. If it had closed a root key it shared with the original,
    // this open from the root would fail.
    EXPECT_TRUE(registry.OpenKey(L"\\" + path_, false));

    RegistryUtils remote;
    EXPECT_FALSE(remote.RegistryUtilsConnect(L"\\\\tolvar-no-such-host"));
    EXPECT_NE(LastResult(remote), 0);
    // A failed connect leaves the previous root key in place, so the object can still be used
    // locally.
    EXPECT_EQ(remote.GetRootKey(), HKEY_CURRENT_USER);
}

// A machine named as a remote caller names it ("\\\\NAME"): here this machine's own name, which
// the system serves without the network (and without the Remote Registry service).
TEST(RemoteRegistry, AMachineByItsNetworkName) {
    wchar_t name[MAX_COMPUTERNAME_LENGTH + 1];
    DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
    ASSERT_TRUE(GetComputerNameW(name, &size));
    // GetComputerNameW changes size from the buffer's capacity to the name's length without the
    // terminator, which is the length the string needs.
    const std::wstring machine = L"\\\\" + std::wstring(name, size);
    {
        RegistryUtils registry(KEY_READ);
        // The root key set here decides which key of the machine the connect opens, so it has to
        // be set first.
        registry.SetRootKey(HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(registry.RegistryUtilsConnect(machine));
        EXPECT_EQ(LastResult(registry), 0);
        ASSERT_NE(registry.GetRootKey(), nullptr);
        ASSERT_TRUE(registry.OpenKeyReadOnly(L"SOFTWARE\\Microsoft"));
        EXPECT_TRUE(registry.HasSubKeys());
        RegistryUtils copy(registry);
        ASSERT_TRUE(copy.OpenKeyReadOnly(L"\\SOFTWARE"));
        // Connecting again replaces the first connection and hands it to the caller, who may
        // still be using it; the object closes only the connection it holds last.
        const HKEY first = registry.GetRootKey();
        ASSERT_TRUE(registry.RegistryUtilsConnect(machine));
        EXPECT_TRUE(registry.OpenKeyReadOnly(L"\\SOFTWARE"));
        EXPECT_TRUE(copy.KeyExists(L"\\SOFTWARE\\Microsoft"));
        // Only a separate handle is the caller's to close. If the second connect returned the same
        // handle the object still uses it, and the predefined key belongs to nobody.
        if (first != registry.GetRootKey() && first != HKEY_LOCAL_MACHINE) {
            VxTolvar::win::UniqueHKey handedOver(first);
            VxTolvar::win::UniqueHKey stillOpen;
            EXPECT_EQ(RegOpenKeyExW(first, L"SOFTWARE", 0, KEY_READ, stillOpen.put()), ERROR_SUCCESS);
        }
    }
    // Whatever handle the connection gave, the predefined key outlives the objects.
    VxTolvar::win::UniqueHKey software;
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE", 0, KEY_READ, software.put()), ERROR_SUCCESS);
}

// Under Wine every connection comes back as the predefined key itself, so the hand-over of a
// connected root key is shown on keys the test opens, through the member the connect uses.
TEST_F(Copies, AReplacedConnectedRootKeyStaysOpenForTheCaller) {
    VxTolvar::win::UniqueHKey first, second;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, path_.c_str(), 0, KEY_ALL_ACCESS, first.put()), ERROR_SUCCESS);
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, path_.c_str(), 0, KEY_ALL_ACCESS, second.put()), ERROR_SUCCESS);
    SetRawString(L"", L"v", L"x");
    // Saved before release empties the owner, because the test needs the handle again once the
    // object has given it back.
    const HKEY firstKey = first.get();
    {
        RegistryUtils registry;
        RegistryUtilsProbe::ConnectRoot(registry, first.release());
        // With no current key, an empty text opens the root key itself. This gives the object a
        // current key that came from the first connection before that connection is replaced.
        EXPECT_TRUE(registry.OpenKey(L"", false));
        const HKEY secondKey = second.release();  // the object owns this one
        RegistryUtilsProbe::ConnectRoot(registry, secondKey);
        EXPECT_EQ(registry.GetRootKey(), secondKey);
        EXPECT_NE(registry.GetCurrentKey(), nullptr);  // the current key stays open too
    }
    // The first connection is the caller's now, and still works.
    VxTolvar::win::UniqueHKey handedOver(firstKey);
    DWORD size = 0;
    // The object is gone by now and has closed the second key. A closed handle would make this
    // query fail, so success shows that the first one was left to the caller.
    EXPECT_EQ(RegQueryValueExW(firstKey, L"v", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
}

// A connection handed back for a root key the caller lent (Wine returns that very handle)
// never becomes the object's to close.
TEST_F(Copies, ConnectingNeverTakesOverALentRootKey) {
    VxTolvar::win::UniqueHKey lent;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, path_.c_str(), 0, KEY_ALL_ACCESS, lent.put()), ERROR_SUCCESS);
    {
        RegistryUtils registry;
        registry.SetRootKey(lent.get());
        // The result is ignored because both outcomes are acceptable here; what counts is that the
        // lent handle is still open after the object and its copy are destroyed.
        registry.RegistryUtilsConnect(L"");  // Windows refuses a key that is not predefined
        RegistryUtils copy(registry);
    }
    DWORD subKeys = 99;
    EXPECT_EQ(RegQueryInfoKeyW(lent.get(), nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr, nullptr),
              ERROR_SUCCESS)
        << "the lent key was closed";
}

// ---- root key names ----

TEST(RootKeyNames, SplitOffAPredefinedKeyOrKeepTheObjectsRoot) {
    RegistryUtils registry;
    // HKEY_USERS differs from the default root, so a path without a root name shows whether the
    // object's own root is used and not a fixed HKEY_CURRENT_USER.
    registry.SetRootKey(HKEY_USERS);
    struct {
        const wchar_t* path;
        // Keys written as numbers follow the form of the predefined handles, a 32-bit value
        // extended with its sign: on 64-bit Windows 0x80000050 becomes 0xFFFFFFFF80000050. Without
        // the inner cast to LONG the upper half would be zero and the comparison would fail.
        HKEY key;
        // What remains after the root name and one leading backslash are removed. Root names match
        // in any case but must be written in full: HKLM is treated as an ordinary key name and
        // stays in the text.
        const wchar_t* rest;
    } cases[] = {
        {L"hkey_local_machine\\Software\\X", HKEY_LOCAL_MACHINE, L"Software\\X"},
        {L"\\HKEY_USERS", HKEY_USERS, L""},
        {L"Software\\X", HKEY_USERS, L"Software\\X"},
        {L"\\Software\\X", HKEY_USERS, L"Software\\X"},
        {L"HKEY_CLASSES_ROOT\\.txt", HKEY_CLASSES_ROOT, L".txt"},
        {L"HKEY_CURRENT_USER\\a", HKEY_CURRENT_USER, L"a"},
        {L"HKEY_PERFORMANCE_DATA\\a", HKEY_PERFORMANCE_DATA, L"a"},
        {L"HKEY_PERFORMANCE_TEXT\\a", reinterpret_cast<HKEY>(static_cast<LONG_PTR>(static_cast<LONG>(0x80000050))), L"a"},
        {L"HKEY_PERFORMANCE_NLSTEXT\\a", reinterpret_cast<HKEY>(static_cast<LONG_PTR>(static_cast<LONG>(0x80000060))), L"a"},
        {L"HKEY_CURRENT_CONFIG\\a", HKEY_CURRENT_CONFIG, L"a"},
        {L"HKEY_DYN_DATA\\a", HKEY_DYN_DATA, L"a"},
        {L"HKEY_CURRENT_USER_LOCAL_SETTINGS\\a", reinterpret_cast<HKEY>(static_cast<LONG_PTR>(static_cast<LONG>(0x80000007))), L"a"},
        {L"HKLM\\a", HKEY_USERS, L"HKLM\\a"},
    };
    for (const auto& c : cases) {
        // Starts with other text, so a rest that was appended to or left alone, as could happen
        // for \\HKEY_USERS with its empty remainder, is noticed.
        std::wstring rest = L"junk";
        EXPECT_EQ(RegistryUtilsProbe::FeathRootKey(registry, c.path, rest), c.key) << c.path;
        EXPECT_EQ(rest, c.rest) << c.path;
    }
    // Finding a root name in a path only answers the question; it must not change the object's own
    // root key.
    EXPECT_EQ(registry.GetRootKey(), HKEY_USERS);
}

// ---- an outside client reads what was written ----

using OutsideClient = ScratchKeyTest;

TEST_F(OutsideClient, WinesRegExeReadsBackTheValues) {
    RegistryUtils registry;
    ASSERT_TRUE(registry.OpenKey(path_, false));
    // Length 18 covers the 11 characters of \"hello world\", the NUL and the 6 of \"hidden\". The
    // write stops at the NUL, so the last word must not appear in the output further down.
    ASSERT_TRUE(registry.WriteString(L"Greeting", std::wstring(L"hello world\0hidden", 18)));
    ASSERT_TRUE(registry.WriteInteger(L"Answer", 42));
    registry.CloseKey();

    const std::wstring reg = L"C:\\windows\\system32\\reg.exe";
    // Builds a command such as query \"HKCU\\Software\\...\" /v Greeting. A separate program reads
    // the value, so an error made the same way in writing and reading cannot cancel itself out.
    auto query = [&](const wchar_t* name) {
        return tolvar_test::RunChild(reg, L"query \"HKCU\\" + path_ + L"\" /v " + name, L"", 30000);
    };
    tolvar_test::ChildResult text = query(L"Greeting");
    ASSERT_TRUE(text.started);
    EXPECT_EQ(text.exitCode, 0u) << text.output;
    EXPECT_NE(text.output.find("Greeting"), std::string::npos) << text.output;
    EXPECT_NE(text.output.find("REG_SZ"), std::string::npos) << text.output;
    EXPECT_NE(text.output.find("hello world"), std::string::npos) << text.output;
    EXPECT_EQ(text.output.find("hidden"), std::string::npos) << text.output;
    tolvar_test::ChildResult number = query(L"Answer");
    EXPECT_NE(number.output.find("REG_DWORD"), std::string::npos) << number.output;
    // reg.exe prints a REG_DWORD in hexadecimal, and 42 is 0x2a.
    EXPECT_NE(number.output.find("0x2a"), std::string::npos) << number.output;
}

}  // namespace
}  // namespace regtest
