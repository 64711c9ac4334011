// Key texts, value names and file names holding a NUL. The registry takes C strings, so such
// a text would reach it cut short and name another key or value ("" is the base key itself:
// "\0" would delete the root's whole tree, then the root). Every function refuses them before
// any call. The cases run under a scratch root with a canary key beside it, and every case
// compares the whole scratch tree before and after.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "registry/registry_test_support.h"
#include "support/temp_dir.h"

namespace regtest {
namespace {

using VxTolvar::win::UniqueHKey;

// A text with the NULs of the literal: T(L"\0inner") is 6 characters, not 0.
template <size_t N>
std::wstring T(const wchar_t (&text)[N]) {
    // N counts the literal's closing NUL, hence N - 1: for L"\0" N is 2 and the text has one
    // character. Building the string from the pointer alone would stop at the first NUL and lose
    // what the tests are about.
    return std::wstring(text, N - 1);
}

// The protected members that take a key text or value name.
class Exposed : public RegistryUtils {
public:
    using RegistryUtils::GetData;
    using RegistryUtils::GetKey;
    using RegistryUtils::PutData;
};

// path_\Root is the root every case is given; path_\Canary stands beside it.
class EmbeddedNul : public ScratchKeyTest {
protected:
    void SetUp() override {
        ScratchKeyTest::SetUp();
        // An ASSERT in the base SetUp returns only from that function, so the failure has to be
        // asked for here before key_ is used.
        if (!HasFatalFailure()) Build();
    }

    // Serves both as the first set-up and as the repair in ExpectUnchanged. The snapshot is taken
    // last, so that before_ holds everything written above it.
    void Build() {
        const DWORD five = 5;
        SetRawString(L"Root", L"v", L"value");
        // The default value has the empty name, which is what a value name beginning with a NUL
        // would be cut to. With it present, such a cut would find or overwrite something real and
        // so be noticed.
        SetRawString(L"Root", L"", L"default");
        const long long q = 0x0102030405060708LL;
        const double f = 2.5;
        // The values have the types and sizes that the typed readers in the table below ask for,
        // so a reader whose name was cut at the NUL would succeed instead of failing for another
        // reason.
        SetRaw(L"Root", L"n", REG_DWORD, &five, sizeof five);
        SetRaw(L"Root", L"q", REG_QWORD, &q, sizeof q);
        SetRaw(L"Root", L"f", REG_BINARY, &f, sizeof f);
        SetRawString(L"Root\\inner", L"w", L"x");
        MakeKey(L"Root\\inner\\deep");
        MakeKey(L"Root\\other");
        SetRawString(L"Canary", L"alive", L"yes");
        ASSERT_EQ(RegOpenKeyExW(key_, L"Root", 0, KEY_ALL_ACCESS, root_.put()), ERROR_SUCCESS);
        before_ = Snapshot(key_);
    }

    // After a case that changed the tree: compare, then put it back for the next case.
    void ExpectUnchanged() {
        // The comparison covers everything under key_, so damage to the canary shows up as well as
        // damage to Root. It also catches a function that returns its failure result but has
        // already changed something.
        std::vector<std::wstring> after = Snapshot(key_);
        EXPECT_EQ(after, before_) << "the scratch tree changed";
        if (after != before_) {
            // root_ still refers to the key about to be deleted, so it is closed first; Build then
            // opens the new Root and takes a new snapshot. Without the repair one bad case would
            // make the following ones fail too.
            root_.reset();
            RegDeleteTreeW(key_, L"Root");
            RegDeleteKeyW(key_, L"Root");
            Build();
        }
    }

    UniqueHKey root_;
    std::vector<std::wstring> before_;
};

TEST_F(EmbeddedNul, TreeDeletesNeverReachTheRootOrAKeyOtherThanTheOneNamed) {
    struct {
        const char* what;
        // The lambdas capture by reference and ask for root_.get() when they run, not when the
        // table is built, because ExpectUnchanged may have reopened root_ between two cases.
        std::function<bool()> remove;
    } cases[] = {
        {"DeleteKey \\0", [&] {
             RegistryUtils registry;
             registry.SetRootKey(root_.get());
             // Cut at the NUL this text is "", the root itself, so the delete would take all of
             // Root.
             return registry.DeleteKey(T(L"\0"));
         }},
        {"DeleteKey \\0inner", [&] {
             RegistryUtils registry;
             registry.SetRootKey(root_.get());
             return registry.DeleteKey(T(L"\0inner"));
         }},
        {"DeleteKey \\\\\\0inner", [&] {
             RegistryUtils registry;
             registry.SetRootKey(root_.get());
             // The NUL comes to the front only once the leading backslash is stripped, so a check
             // that looks just at the first character would miss it.
             return registry.DeleteKey(T(L"\\\0inner"));
         }},
        {"DeleteKey inner\\0x", [&] {
             RegistryUtils registry;
             registry.SetRootKey(root_.get());
             // Here the part before the NUL names a real key: cut short, the delete would succeed
             // on inner, which the caller did not name.
             return registry.DeleteKey(T(L"inner\0x"));
         }},
        {"DeleteKey \\0 under the current key", [&] {
             RegistryUtils registry;
             registry.SetRootKey(root_.get());
             // With inner open, a relative text resolves below it, so the cut text would name
             // inner instead of the root.
             return registry.OpenKey(L"inner", false) && registry.DeleteKey(T(L"\0"));
         }},
        {"DelKey \\0x", [&] { return RegistryUtils::DelKey(root_.get(), T(L"\0x"), KEY_ALL_ACCESS); }},
        {"DelKey other\\0", [&] { return RegistryUtils::DelKey(root_.get(), T(L"other\0"), KEY_ALL_ACCESS); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(c.remove());
        ExpectUnchanged();
    }
}

// On its own: before the texts were checked, these recursed until the stack ran out.
TEST_F(EmbeddedNul, RegDeleteAllRefusesInsteadOfRecursing) {
    // Cut short, the first text is "", and opening "" gives the same key again, so a walk down
    // into it would never reach an end. The second is cut to Root, a real key with children.
    EXPECT_FALSE(RegistryUtils::RegDeleteAll(root_.get(), T(L"\0x")));
    ExpectUnchanged();
    EXPECT_FALSE(RegistryUtils::RegDeleteAll(key_, T(L"Root\0x")));
    ExpectUnchanged();
}

// A key that only the native API can name ("\0hid"): a tree delete cannot name it either, so
// it stays, and so does its parent; nothing else is reached.
TEST_F(EmbeddedNul, AChildWhoseNameHoldsANulIsLeftWithItsParent) {
    const std::wstring hidden = T(L"\0hid");
    MakeKey(L"Tree\\a");
    MakeKey(L"Tree\\b\\c");
    UniqueHKey tree;
    // The handle is opened before the hidden child exists and is kept to the end: the native calls
    // name the child relative to it, both to create it and to remove it.
    ASSERT_EQ(RegOpenKeyExW(key_, L"Tree", 0, KEY_ALL_ACCESS, tree.put()), ERROR_SUCCESS);
    ASSERT_EQ(nt::CreateKey(tree.get(), hidden), 0);
    // Taken again because Tree was added after SetUp; the snapshot from Build does not know it.
    before_ = Snapshot(key_);

    RegistryUtils registry;
    registry.SetRootKey(key_);
    // The failure is reported through the return value and the recorded result, but the delete is
    // not undone: the checks below find a and b gone. The second call then meets Tree with the
    // hidden child still in it and has to fail as well.
    EXPECT_FALSE(registry.DeleteKey(L"Tree"));
    EXPECT_NE(LastResult(registry), 0);
    EXPECT_FALSE(RegistryUtils::RegDeleteAll(key_, L"Tree"));

    std::vector<std::wstring> after = Snapshot(key_);
    EXPECT_TRUE(RawKeyExists(key_, L"Tree"));
    EXPECT_FALSE(RawKeyExists(key_, L"Tree\\a"));
    EXPECT_FALSE(RawKeyExists(key_, L"Tree\\b"));
    std::vector<std::wstring> untouched;  // everything outside Tree
    for (const std::wstring& line : before_) {
        // rfind with position 0 is a prefix test. Lines that begin with \Tree are left out, since
        // that branch is expected to change; the others must be found again in the later snapshot.
        if (line.rfind(L"\\Tree", 0) != 0) untouched.push_back(line);
    }
    for (const std::wstring& line : untouched) {
        EXPECT_NE(std::find(after.begin(), after.end(), line), after.end()) << "lost: " << testing::PrintToString(line);
    }
    // Our own clean-up cannot name it either (RegDeleteTreeW would recurse into Tree forever).
    EXPECT_EQ(nt::DeleteKey(tree.get(), hidden), 0);
}

// Every function that takes a key text, a value name, a file name or a machine name.
TEST_F(EmbeddedNul, EveryFunctionRefusesBeforeAnyCall) {
    tolvar_test::TempDir dir;
    const std::wstring file = dir.File(L"saved.hiv");
    // Cut at the NUL this is the name of file itself, so a save that went ahead would create it,
    // and the check after each call would see it.
    const std::wstring fileNul = file + T(L"\0x");
    // This text and the next would be cut to inner and v, which both exist. A function that let
    // them through would therefore succeed, and could not be mistaken for one that refuses.
    const std::wstring key = T(L"inner\0x");
    const std::wstring name = T(L"v\0x");
    const HKEY root = root_.get();
    std::wstring text;
    int i = 0;
    unsigned long u = 0;
    long long ll = 0;
    bool flag = false;
    double d = 0;
    BYTE buffer[16] = {1, 2, 3, 4};
    int size = 0;
    RegistryUtils::RegDataInfo info{};
    RegistryUtils::RegDataType type = RegistryUtils::RegUnknown;
    std::vector<std::wstring> list;

    constexpr bool kRecords = true;  // the function records its result: the refusal is 87
    struct {
        const char* what;
        bool records;
        // Gives true when the call was refused, whatever form the refusal takes: false, a null
        // key, -1 or RegUnknown. The one-shot functions ignore the object they are given.
        std::function<bool(Exposed&)> refused;
    } calls[] = {
        // key texts
        {"OpenKey", kRecords, [&](Exposed& r) { return !r.OpenKey(key, false); }},
        {"OpenKey creating", kRecords, [&](Exposed& r) { return !r.OpenKey(T(L"new\0x"), true); }},
        {"OpenKey(root)", kRecords, [&](Exposed& r) { return !r.OpenKey(root, key, false); }},
        {"OpenKeyReadOnly", kRecords, [&](Exposed& r) { return !r.OpenKeyReadOnly(key); }},
        {"OpenKeyReadOnly(root)", kRecords, [&](Exposed& r) { return !r.OpenKeyReadOnly(root, T(L"\\inner\0x")); }},
        {"CreateKey", kRecords, [&](Exposed& r) { return !r.CreateKey(T(L"new\0x")); }},
        {"KeyExists", false, [&](Exposed& r) { return !r.KeyExists(key); }},
        {"GetKey", false, [&](Exposed& r) { return UniqueHKey(r.GetKey(key)).get() == nullptr; }},
        {"DeleteKey", kRecords, [&](Exposed& r) { return !r.DeleteKey(key); }},
        {"LoadKey", false, [&](Exposed& r) { return !r.LoadKey(T(L"m\0x"), file); }},
        {"UnLoadKey", false, [&](Exposed& r) { return !r.UnLoadKey(key); }},
        {"SaveKey", kRecords, [&](Exposed& r) { return !r.SaveKey(key, file); }},
        {"RestoreKey", kRecords, [&](Exposed& r) { return !r.RestoreKey(key, file); }},
        {"ReplaceKey", kRecords, [&](Exposed& r) { return !r.ReplaceKey(key, file, file + L".bak"); }},
        // file and machine names
        {"LoadKey file", false, [&](Exposed& r) { return !r.LoadKey(L"m", fileNul); }},
        {"SaveKey file", kRecords, [&](Exposed& r) { return !r.SaveKey(L"inner", fileNul); }},
        {"RestoreKey file", kRecords, [&](Exposed& r) { return !r.RestoreKey(L"inner", fileNul); }},
        {"ReplaceKey file", kRecords, [&](Exposed& r) { return !r.ReplaceKey(L"inner", fileNul, file + L".bak"); }},
        {"ReplaceKey backup", kRecords, [&](Exposed& r) { return !r.ReplaceKey(L"inner", file, fileNul); }},
        // value names of the current key
        {"ValueExists", kRecords, [&](Exposed& r) { return !r.ValueExists(name); }},
        {"GetDataInfo", kRecords, [&](Exposed& r) { return !r.GetDataInfo(name, info); }},
        {"GetDataSize", kRecords, [&](Exposed& r) { return r.GetDataSize(name) == -1; }},
        {"GetDataType", kRecords, [&](Exposed& r) { return r.GetDataType(T(L"n\0x")) == RegistryUtils::RegUnknown; }},
        {"ReadString", kRecords, [&](Exposed& r) { return !r.ReadString(name, text) && text.empty(); }},
        {"ReadInteger", false, [&](Exposed& r) { return !r.ReadInteger(T(L"n\0x"), i); }},
        {"ReadLongLong", false, [&](Exposed& r) { return !r.ReadLongLong(T(L"q\0x"), ll); }},
        {"ReadBool", false, [&](Exposed& r) { return !r.ReadBool(T(L"n\0x"), flag); }},
        {"ReadFloat", false, [&](Exposed& r) { return !r.ReadFloat(T(L"f\0x"), d); }},
        {"ReadBinaryData", kRecords, [&](Exposed& r) { return !r.ReadBinaryData(T(L"\0"), buffer, 16, size); }},
        {"GetData", false, [&](Exposed& r) {
             // size is shared with the other entries, so it is set to the buffer's 16 bytes again
             // before it is passed in.
             size = 16;
             return !r.GetData(name, buffer, size, type);
         }},
        {"WriteString", false, [&](Exposed& r) { return !r.WriteString(name, L"new"); }},
        {"WriteExpandString", false, [&](Exposed& r) { return !r.WriteExpandString(T(L"\0"), L"new"); }},
        {"WriteInteger", false, [&](Exposed& r) { return !r.WriteInteger(T(L"n\0x"), 6); }},
        {"WriteBool", false, [&](Exposed& r) { return !r.WriteBool(T(L"n\0x"), false); }},
        {"WriteLongLong", false, [&](Exposed& r) { return !r.WriteLongLong(name, 1); }},
        {"WriteFloat", false, [&](Exposed& r) { return !r.WriteFloat(name, 1.0); }},
        {"WriteBinaryData", false, [&](Exposed& r) { return !r.WriteBinaryData(name, buffer, 4); }},
        {"PutData", false, [&](Exposed& r) { return !r.PutData(name, buffer, 4, RegistryUtils::RegBinary); }},
        {"DeleteValue", kRecords, [&](Exposed& r) { return !r.DeleteValue(name); }},
        {"RenameValue old", kRecords, [&](Exposed& r) {
             // The new name needs a variable of its own, as in the next entry. There the old name
             // v is good, so the refusal can only come from the new one.
             std::wstring fresh = L"fresh";
             return !r.RenameValue(name, fresh);
         }},
        {"RenameValue new", kRecords, [&](Exposed& r) {
             std::wstring fresh = T(L"fresh\0x");
             return !r.RenameValue(L"v", fresh);
         }},
        // one-shot functions under the same root
        {"GetValue unsigned key", false, [&](Exposed&) { return !RegistryUtils::GetValue(root, T(L"\0"), L"n", u, 0); }},
        {"GetValue unsigned name", false, [&](Exposed&) { return !RegistryUtils::GetValue(root, L"", T(L"n\0"), u, 0); }},
        {"GetValue int", false, [&](Exposed&) { return !RegistryUtils::GetValue(root, T(L"\0"), L"n", i, 0); }},
        {"GetValue long long", false, [&](Exposed&) { return !RegistryUtils::GetValue(root, L"", T(L"q\0"), ll, 0); }},
        {"GetValue string key", false, [&](Exposed&) { return !RegistryUtils::GetValue(root, key, L"w", text, 0); }},
        {"GetValue string name", false, [&](Exposed&) { return !RegistryUtils::GetValue(root, L"", name, text, 0); }},
        {"GetValue binary", false, [&](Exposed&) {
             return !RegistryUtils::GetValue(root, T(L"\0"), L"f", buffer, 16, size, 0);
         }},
        {"SetValue int", false, [&](Exposed&) {
             return !RegistryUtils::SetValue(root, key, L"w", 1, KEY_ALL_ACCESS);
         }},
        {"SetValue unsigned", false, [&](Exposed&) {
             // The suffixes ul and ll choose the overload; a plain 7 would test the int one again.
             return !RegistryUtils::SetValue(root, L"", T(L"n\0x"), 7ul, KEY_ALL_ACCESS);
         }},
        {"SetValue long long", false, [&](Exposed&) {
             return !RegistryUtils::SetValue(root, T(L"\0"), L"n", 7ll, KEY_ALL_ACCESS);
         }},
        {"SetValue string", false, [&](Exposed&) {
             return !RegistryUtils::SetValue(root, L"", name, std::wstring(L"new"), KEY_ALL_ACCESS);
         }},
        {"SetValue binary", false, [&](Exposed&) {
             return !RegistryUtils::SetValue(root, key, L"w", buffer, 4, KEY_ALL_ACCESS);
         }},
        {"GetKeys", false, [&](Exposed&) { return !RegistryUtils::GetKeys(root, T(L"\0"), list, 0); }},
        {"GetNames", false, [&](Exposed&) { return !RegistryUtils::GetNames(root, key, list, 0); }},
        {"DelName key", false, [&](Exposed&) { return !RegistryUtils::DelName(root, key, L"w", KEY_ALL_ACCESS); }},
        {"DelName name", false, [&](Exposed&) { return !RegistryUtils::DelName(root, L"", name, KEY_ALL_ACCESS); }},
        {"DelKey", false, [&](Exposed&) { return !RegistryUtils::DelKey(root, key, KEY_ALL_ACCESS); }},
        {"IsSubKeyExist", false, [&](Exposed&) { return !RegistryUtils::IsSubKeyExist(root, T(L"\0"), "v"); }},
        {"IsRegKeyExist", false, [&](Exposed&) { return !RegistryUtils::IsRegKeyExist(root, T(L"\0"), "inner"); }},
        {"IsSubKeyExist name", false, [&](Exposed&) {
             // A narrow name, which T does not take, so the length is given by hand: v, the NUL
             // and x make 3, and the inner text of the next entry makes 7.
             return !RegistryUtils::IsSubKeyExist(root, L"", std::string("v\0x", 3));
         }},
        {"IsRegKeyExist name", false, [&](Exposed&) {
             return !RegistryUtils::IsRegKeyExist(root, L"", std::string("inner\0x", 7));
         }},
        // last: connecting locally used to hand back (and then close) the borrowed root itself
        {"RegistryUtilsConnect", kRecords, [&](Exposed& r) { return !r.RegistryUtilsConnect(T(L"\0\\\\elsewhere")); }},
    };
    for (const auto& call : calls) {
        SCOPED_TRACE(call.what);
        // A new object for each call, so that a current key, root or result left by one entry
        // cannot affect the next.
        Exposed registry;
        registry.SetRootKey(root);
        ASSERT_TRUE(registry.OpenKey(L"", false));  // the current key is the root: values resolve there
        // The marker separates the two kinds of function: one that records its result must replace
        // 1234 with the refusal, one that does not must leave it. Opening the key may itself
        // record a result, so the marker is set after it.
        registry.CheckResult(1234);
        EXPECT_TRUE(call.refused(registry));
        EXPECT_EQ(LastResult(registry), call.records ? ERROR_INVALID_PARAMETER : 1234);
        // The current key was opened with an empty text, so the path is still empty if the refused
        // call did not move to another key.
        EXPECT_EQ(registry.GetCurrentPath(), L"");
        EXPECT_EQ(GetFileAttributesW(file.c_str()), INVALID_FILE_ATTRIBUTES) << "a hive file was written";
        // Removes a file that a faulty call wrote, so that only that entry is reported and not
        // those after it.
        DeleteFileW(file.c_str());
        ExpectUnchanged();
    }
}

}  // namespace
}  // namespace regtest
