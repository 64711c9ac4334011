/*
 * Builds the folders a zip test works in and reports what extraction left there. The constructor
 * makes the folders first, PutArchive then puts an archive beside the target, and after the test
 * has extracted it, ListTree or WrittenOutside reads the result back from disk. Paths stay wide in
 * here and pass through Ansi only for the narrow API.
 */
#include "zip_fixture.h"

#include "core/win_handles.h"

namespace tolvar_test {

std::string Ansi(const std::wstring& wide) {
    if (wide.empty()) return {};
    // The explicit length keeps a terminating null out of `size`, so the string holds just the
    // converted characters. One the ANSI code page lacks is replaced without an error.
    int size = WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr,
                                   nullptr);
    std::string out(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), &out[0], size, nullptr, nullptr);
    return out;
}

std::wstring Wide(const std::string& ansi) {
    if (ansi.empty()) return {};
    int size = MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(size), L'\0');
    MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), &out[0], size);
    return out;
}

namespace {
// Lists a folder before its contents, in the order the system enumerates them; nothing sorts the
// result, and tests compare it in order. A folder that can't be opened adds nothing.
void Walk(const std::wstring& root, const std::wstring& relative, std::vector<std::wstring>& out) {
    WIN32_FIND_DATAW found;
    const std::wstring folder = relative.empty() ? root : root + L"\\" + relative;
    VxTolvar::win::UniqueFind find(FindFirstFileW((folder + L"\\*").c_str(), &found));
    if (!find) return;
    do {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L"..") continue;
        const std::wstring path = relative.empty() ? name : relative + L"\\" + name;
        out.push_back(path);
        // A link is listed but not entered, so the walk can't leave the tree or loop.
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && !(found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
            Walk(root, path, out);
    } while (FindNextFileW(find.get(), &found));
}
}  // namespace

std::vector<std::wstring> ListTree(const std::wstring& root) {
    std::vector<std::wstring> out;
    Walk(root, L"", out);
    return out;
}

ZipTest::ZipTest() {
    target_ = root_.File(L"a\\b\\target");
    MakeDirs(target_);
    MakeDirs(root_.File(L"archives"));
}

std::string ZipTest::PutArchive(const std::string& name, const std::string& bytes) {
    const std::wstring path = root_.File(L"archives\\" + Wide(name));
    EXPECT_TRUE(WriteFileBytes(path, bytes));
    return Ansi(path);
}

std::vector<std::wstring> ZipTest::WrittenOutside(const std::wstring& escapee) const {
    std::vector<std::wstring> outside;
    for (const std::wstring& path : ListTree(root_.path())) {
        if (path == L"a" || path == L"a\\b" || path == L"archives" || path == L"a\\b\\target") continue;
        // The closing backslash matters: "a\b\target2\x" is still reported.
        if (path.rfind(L"archives\\", 0) == 0 || path.rfind(L"a\\b\\target\\", 0) == 0) continue;
        outside.push_back(path);
    }
    // An absolute or drive-relative name would land in an ancestor or a drive's root.
    std::wstring folder = root_.path();
    // For C:\t\x this looks in C:\t\x, C:\t and C:\, then stops at "C:", which has no backslash.
    while (true) {
        if (PathExists(folder + L"\\" + escapee)) outside.push_back(folder + L"\\" + escapee);
        size_t cut = folder.find_last_of(L'\\');
        if (cut == std::wstring::npos) break;
        folder = folder.substr(0, cut);
    }
    return outside;
}

}  // namespace tolvar_test
