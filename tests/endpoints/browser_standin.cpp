// Test program built as VeltrixBrowser.exe: stands in for the maker's browser. Writes how it
// was started to started.json beside itself (UTF-8: the command line and the arguments after
// the program name) and exits. The file appears whole: it is written under another name first.
#include <windows.h>

#include <nlohmann/json.hpp>

#include <string>

#include "core/win_handles.h"
#include "support/probe_output.h"

using tolvar_probe::Utf8;

int wmain(int argc, wchar_t** argv) {
    wchar_t image[MAX_PATH] = {};
    DWORD length = GetModuleFileNameW(nullptr, image, MAX_PATH);
    std::wstring folder(image, length);
    folder.resize(folder.find_last_of(L'\\'));

    nlohmann::json report;
    report["commandLine"] = Utf8(GetCommandLineW());
    report["args"] = nlohmann::json::array();
    for (int i = 1; i < argc; ++i) report["args"].push_back(Utf8(argv[i]));
    const std::string text = report.dump();

    const std::wstring partial = folder + L"\\started.partial";
    {
        VxTolvar::win::UniqueFile file(
            CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file) return 3;
        DWORD written = 0;
        if (!WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr)) return 4;
    }
    return MoveFileExW(partial.c_str(), (folder + L"\\started.json").c_str(), MOVEFILE_REPLACE_EXISTING) ? 0 : 5;
}
