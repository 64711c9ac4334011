// Zip archives: ZipHelper collects files and folders and writes them into a new archive;
// ZipCompress extracts, lists and zips. Paths and entry names are narrow text in the ANSI code
// page. Failures are logged; nothing here throws.
#pragma once

#include <windows.h>

#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "tolvar/export.h"
#include "tolvar/files/file_primitives.h"

class TOLVAR_API ZipHelper {
public:
    ZipHelper();
    ~ZipHelper();

    // Records `path` under the entry name `nameInZip` ("" = the file's own name). A path
    // already recorded takes the new name. Nothing happens for an empty path or a null name.
    ZipHelper& AddFile(const std::string& path, const char* nameInZip);

    // Records every file below `folder`, recursively, named by its path with the first
    // strlen(prefix) characters removed (prefix null = the folder with its trailing "\", so
    // names are relative to it, e.g. "sub\file.txt"). The walk goes by handle: links, to
    // folders or to files, are left out, so no file outside the folder is recorded.
    ZipHelper& AddDir(const std::string& folder, const char* prefix);

    // Writes a new archive at `zipPath` with the recorded files, in byte order of their full
    // paths, deflated at zlib's default level, names as recorded (ANSI), time stamps as MS-DOS
    // local time. A file that cannot be read is left out without changing the result; false
    // when nothing is recorded or the archive cannot be opened or closed.
    bool ToZip(const std::string& zipPath);

    // Appends every entry name of the archive, folders included, to `names` (not cleared).
    // True when the whole list was read.
    bool GetZipFileNameList(const std::string& zipPath, std::vector<std::string>& names);

private:
    friend struct ZipHelperLayout;  // compile-time check of the field layout
    std::map<std::string, std::string> files_;  // full path -> entry name ("" = derive it)
};

class TOLVAR_API ZipCompress {
public:
    // Extracts the whole archive below `targetFolder` ("\" is added when it has none; a
    // missing target folder and the folders of entries are created). `password` (null =
    // none) is used for the encrypted entries only. With `attributes`, every extracted file
    // gets their security descriptor. Names flagged UTF-8 are written under their exact
    // Unicode names (an ANSI form is not needed); a flagged name that is not UTF-8 is read as
    // ANSI, as an unflagged one. The empty archive (its end record alone) gives true and
    // writes nothing; when the end record counts fewer entries than the central directory
    // holds, the directory is followed and a level-3 line says so.
    //
    // The target and every folder below it are held open, without delete sharing, until the
    // extraction ends, and each folder and file is created relative to its held folder as
    // the entry itself: a link already in the target (to a folder or a file, dangling or not)
    // is refused, never written through, and a folder swapped for a link is not followed.
    //
    // No entry is written outside the target: a name that is absolute, holds ":" or a drive,
    // leaves the target through "..", has an element Windows would change (a trailing dot or
    // space) or that names a device, holds a NUL (logged as "\x00") or is longer than 259
    // characters with the target, contradicts an earlier entry (a file and a folder of one
    // name), or would be written through a link is refused with a log line and ends the
    // extraction with false. An entry whose data outgrow its declared size,
    // fall short of it or fail the CRC check ends it too, and its partly written file is
    // removed; so does an entry of a method other than stored and deflated. Files extracted
    // before a failure stay. An archive whose entries share their data (a bomb of
    // honest-looking entries) is refused before anything is written.
    static bool UnCompress(const char* zipPath, const char* targetFolder, const char* password,
                           SECURITY_ATTRIBUTES* attributes);

    // Replaces `names` with the archive's file entries: folder entries and names starting
    // with "." are left out. False when the archive or its first entries cannot be read.
    static bool GetFileList(const char* zipPath, std::vector<std::string>& names);

    // Zips every listed path that is an existing file (folders and missing paths are left
    // out), each under its own file name, as ZipHelper::ToZip does.
    static bool ZipingFiles(std::list<std::string>& paths, std::string& zipPath);

    // The size of the file in bytes, in the 32-bit form of the run-time's stat: 0 (and a log
    // line) when the stat fails or the file has 2 GiB or more, which that form cannot tell.
    static VxTolvar::int64 GetZipFileSize(const std::string& path);
};
