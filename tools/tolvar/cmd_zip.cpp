// tolvar zip ARCHIVE PATH... [--json]: a new archive of files and folders (folders with their
// name as the first level, so several can go into one archive), readable by other zip tools:
// names use "/" and every folder has its own entry, so empty folders survive.
#include <windows.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include <zip.h>

#include "archive_cli.h"
#include "args.h"
#include "commands.h"
#include "console.h"
#include "core/win_handles.h"
#include "tolvar/archive/zip_helper.h"

namespace tolvar_cli {

namespace {
const char kZipUsage[] =
    "usage: tolvar zip ARCHIVE PATH... [--json]\n"
    "  Writes a new zip archive (replacing ARCHIVE) with each PATH: a file under its own name,\n"
    "  a folder with everything below it under the folder's name, and an entry for every\n"
    "  folder (so empty folders are kept). Names are stored in the ANSI code page with \"/\"\n"
    "  between folders, time stamps as MS-DOS local time; links are not followed. Every name is\n"
    "  checked first: when one has no ANSI form, or two paths give one name, nothing is written\n"
    "  and the names are listed (exit code 1). ARCHIVE and each PATH must have an ANSI form.\n";

struct Item {
    std::wstring path;  // full path on disk
    std::wstring name;  // entry name, "/" between folders, a folder's ending with "/"
    bool folder = false;
};

std::wstring Lower(std::wstring text) {
    CharLowerBuffW(&text[0], static_cast<DWORD>(text.size()));
    return text;
}

std::wstring OwnName(std::wstring path) {
    while (path.size() > 3 && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
    const size_t cut = path.find_last_of(L"\\/");
    std::wstring name = cut == std::wstring::npos ? path : path.substr(cut + 1);
    if (name.size() == 2 && name[1] == L':') name.clear();  // a drive's root has no name of its own
    return name;
}

// Every file and folder below `folder` (names below `prefix`); links are listed as skipped, and
// folders that cannot be listed as unreadable.
void Walk(const std::wstring& folder, const std::wstring& prefix, const std::set<std::wstring>& leaveOut,
          std::vector<Item>& items, std::vector<std::wstring>& links, std::vector<std::string>& unreadable) {
    WIN32_FIND_DATAW found;
    std::vector<WIN32_FIND_DATAW> children;
    {
        VxTolvar::win::UniqueFind find(FindFirstFileW((folder + L"\\*").c_str(), &found));
        if (!find) {
            if (GetLastError() != ERROR_FILE_NOT_FOUND) unreadable.push_back(Utf8(folder));
            return;
        }
        do {
            const std::wstring name = found.cFileName;
            if (name != L"." && name != L"..") children.push_back(found);
        } while (FindNextFileW(find.get(), &found));
    }
    std::sort(children.begin(), children.end(),
              [](const WIN32_FIND_DATAW& a, const WIN32_FIND_DATAW& b) { return wcscmp(a.cFileName, b.cFileName) < 0; });
    for (const WIN32_FIND_DATAW& child : children) {
        const std::wstring path = folder + L"\\" + child.cFileName;
        const std::wstring name = prefix + child.cFileName;
        if (leaveOut.count(Lower(path))) continue;
        if (child.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
            links.push_back(path);
        } else if (child.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            items.push_back({path, name + L"/", true});
            Walk(path, name + L"/", leaveOut, items, links, unreadable);
        } else {
            items.push_back({path, name, false});
        }
    }
}

unsigned long DosStamp(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    FILETIME local;
    WORD date = 0, time = 0;
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data) ||
        !FileTimeToLocalFileTime(&data.ftLastWriteTime, &local) || !FileTimeToDosDateTime(&local, &date, &time))
        return 0;
    return (static_cast<unsigned long>(date) << 16) | time;
}

// Adds the folder entries (stored, empty, with the folder attribute) to the archive the library
// wrote, or to a new one when it wrote none.
bool AddFolderEntries(const std::string& archive, bool append, const std::vector<Item>& folders) {
    zipFile zip = zipOpen64(archive.c_str(), append ? APPEND_STATUS_ADDINZIP : APPEND_STATUS_CREATE);
    if (!zip) return false;
    bool ok = true;
    for (const Item& item : folders) {
        std::string name;
        WideToAnsiExact(item.name, name);
        zip_fileinfo info = {};
        info.dosDate = DosStamp(item.path);
        info.external_fa = FILE_ATTRIBUTE_DIRECTORY;
        if (zipOpenNewFileInZip(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, 0, 0) != ZIP_OK ||
            zipCloseFileInZip(zip) != ZIP_OK) {
            ok = false;
            break;
        }
    }
    return zipClose(zip, nullptr) == ZIP_OK && ok;
}

std::string NameList(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) text += "\n  " + Shown(name);
    return text;
}

}  // namespace

int RunZip(const Args& args) {
    ParsedArgs parsed;
    int early = ParseArgs("zip", kZipUsage, args, CommandOptions{{}, {}, 2}, parsed);
    if (early >= 0) return early;
    const bool json = parsed.json();

    const std::wstring archivePath = FullPath(parsed.positional[0]);
    ordered_json doc;
    doc["archive"] = Utf8(archivePath);
    doc["ok"] = false;
    std::string archive;
    if (!AnsiFullPath(archivePath, archive))
        return Fail("zip", json, "the archive path has no ANSI form (the zip functions take ANSI paths): " +
                                     Shown(archivePath), nullptr, doc);
    const std::string temporary = archive + ".part";
    std::wstring wideTemporary;
    AnsiToWideExact(temporary, wideTemporary);
    const std::set<std::wstring> leaveOut = {Lower(archivePath), Lower(wideTemporary)};

    std::vector<Item> items;
    std::vector<std::wstring> links;
    std::vector<std::string> unreadable;
    for (size_t i = 1; i < parsed.positional.size(); ++i) {
        const std::wstring path = FullPath(parsed.positional[i]);
        const DWORD attributes = GetFileAttributesW(path.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES)
            return Fail("zip", json, Shown(parsed.positional[i]) + ": " + ErrorWords(GetLastError()),
                        static_cast<unsigned long>(GetLastError()), doc);
        const std::wstring name = OwnName(path);
        if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
            std::wstring folder = path;
            while (!folder.empty() && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();
            if (!name.empty()) items.push_back({folder, name + L"/", true});
            Walk(folder, name.empty() ? name : name + L"/", leaveOut, items, links, unreadable);
        } else {
            items.push_back({path, name, false});
        }
    }

    // Every name is checked before anything is written.
    std::vector<std::string> unstorable, duplicate;
    std::set<std::wstring> seen;
    for (const Item& item : items) {
        std::string ansi;
        if (!WideToAnsiExact(item.name, ansi) || !WideToAnsiExact(item.path, ansi)) unstorable.push_back(Utf8(item.path));
        if (!seen.insert(Lower(item.name)).second) duplicate.push_back(Utf8(item.name));
    }
    if (!unstorable.empty()) {
        doc["unstorable"] = unstorable;
        return Fail("zip", json, std::to_string(unstorable.size()) +
                                     " name(s) have no form in the ANSI code page the archive stores; nothing was written:" +
                                     NameList(unstorable), nullptr, doc);
    }
    if (!duplicate.empty()) {
        doc["duplicates"] = duplicate;
        return Fail("zip", json, "two paths would give the same entry name; nothing was written:" + NameList(duplicate),
                    nullptr, doc);
    }
    if (!unreadable.empty()) {
        doc["unreadable"] = unreadable;
        return Fail("zip", json, std::to_string(unreadable.size()) + " folder(s) cannot be listed; nothing was written:" +
                                     NameList(unreadable), nullptr, doc);
    }
    if (items.empty()) return Fail("zip", json, "nothing to add (the folders are empty of everything but links)", nullptr, doc);

    const bool progress = !json && ErrIsConsole();
    if (progress) Err("tolvar zip: compressing...\r");
    ZipHelper zip;
    std::vector<Item> folders;
    size_t files = 0;
    for (const Item& item : items) {
        if (item.folder) {
            folders.push_back(item);
            continue;
        }
        std::string path, name;
        WideToAnsiExact(item.path, path);
        WideToAnsiExact(item.name, name);
        zip.AddFile(path, name.c_str());
        ++files;
    }
    DeleteFileW(wideTemporary.c_str());
    bool ok = files == 0 || zip.ToZip(temporary);
    if (ok && !folders.empty()) ok = AddFolderEntries(temporary, files != 0, folders);
    // The library leaves out a file it cannot read: the archive must hold every one.
    std::vector<std::string> missing;
    if (ok) {
        std::vector<ArchiveEntry> entries;
        std::string problem;
        ordered_json code;
        ok = ReadEntries(temporary, entries, problem, code);
        std::set<std::string> written;
        for (const ArchiveEntry& entry : entries) written.insert(entry.stored);
        for (const Item& item : items) {
            std::string name;
            WideToAnsiExact(item.name, name);
            if (!written.count(name)) missing.push_back(Utf8(item.path));
        }
    }
    if (progress) Err("                        \r");
    if (!ok || !missing.empty()) {
        DeleteFileW(wideTemporary.c_str());
        if (!missing.empty()) {
            doc["unreadable"] = missing;
            return Fail("zip", json, std::to_string(missing.size()) + " file(s) could not be read; nothing was written:" +
                                         NameList(missing), nullptr, doc);
        }
        return Fail("zip", json, Shown(archivePath) + " could not be written", nullptr, doc);
    }
    if (!MoveFileExW(wideTemporary.c_str(), archivePath.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        const DWORD error = GetLastError();
        DeleteFileW(wideTemporary.c_str());
        return Fail("zip", json, Shown(archivePath) + " could not be written: " + ErrorWords(error), error, doc);
    }

    std::vector<std::string> skipped;
    for (const std::wstring& link : links) skipped.push_back(Utf8(link));
    if (json) {
        doc["ok"] = true;
        doc["entries"] = items.size();
        doc["skippedLinks"] = skipped;
        Out(Dump(doc));
    } else {
        Out("tolvar zip: wrote " + Shown(archivePath) + " (" + std::to_string(items.size()) + " entries)\n");
        for (const std::string& link : skipped) Err("tolvar zip: left out the link " + Shown(link) + "\n");
    }
    return kExitDone;
}

}  // namespace tolvar_cli
