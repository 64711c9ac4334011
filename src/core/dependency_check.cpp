#include "tolvar/core/dependency_check.h"

#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <tinyxml2.h>
#include <unzip.h>
#include <zip.h>
#include <zlib.h>

#include "core/win_handles.h"

#ifndef TOLVAR_VERSION_STRING
// Used only when the build does not define the version itself.
#define TOLVAR_VERSION_STRING "0.0.0"
#endif

namespace VxTolvar {

namespace {

// The archive code's owners live in the archive subsystem; this self-check is the one place in
// core that opens an archive, so it has its own.
struct UnzipOwnerTraits {
    using Type = unzFile;
    static Type Empty() { return nullptr; }
    static void Close(Type h) { unzClose(h); }
};
struct ZipOwnerTraits {
    using Type = zipFile;
    static Type Empty() { return nullptr; }
    static void Close(Type h) { zipClose(h, nullptr); }
};
using UniqueUnzip = win::UniqueResource<UnzipOwnerTraits>;
using UniqueZip = win::UniqueResource<ZipOwnerTraits>;

bool CheckXml(std::string& detail) {
    tinyxml2::XMLDocument doc;
    if (doc.Parse("<root><item name=\"a\">text</item></root>") != tinyxml2::XML_SUCCESS) {
        detail = "parse failed";
        return false;
    }
    // An empty document has no root element, hence the test before the child is looked up.
    const tinyxml2::XMLElement* item = doc.RootElement() ? doc.RootElement()->FirstChildElement("item") : nullptr;
    // Attribute with two arguments returns null unless the value matches, so this tests the value
    // as well as the presence. GetText can return null and must be tested before strcmp.
    bool ok = item && item->Attribute("name", "a") && item->GetText() && std::strcmp(item->GetText(), "text") == 0;
    detail = ok ? "parsed" : "wrong content";
    return ok;
}

bool CheckJson(std::string& detail) {
    try {
        // Both parse and at throw on failure, at for a missing key; the handler turns that into a
        // failed check with the library's own message.
        auto value = nlohmann::json::parse(R"({"name":"tolvar","list":[1,2,3]})");
        bool ok = value.at("name") == "tolvar" && value.at("list").size() == 3;
        detail = ok ? "parsed" : "wrong content";
        return ok;
    } catch (const std::exception& e) {
        detail = e.what();
        return false;
    }
}

bool CheckZlib(std::string& detail) {
    std::string input(4096, 'x');
    // Every seventh byte is changed so that the input is not one single run: position 0 gets 'a',
    // 7 gets 'h', 14 gets 'o' and 28 gets 'c'.
    for (size_t i = 0; i < input.size(); i += 7) input[i] = static_cast<char>('a' + i % 26);
    // compressBound gives the worst-case size, so compress cannot run out of room. The variable is
    // the capacity going in and the real packed size coming out, which uncompress then needs.
    uLongf packedSize = compressBound(static_cast<uLong>(input.size()));
    std::vector<Bytef> packed(packedSize);
    if (compress(packed.data(), &packedSize, reinterpret_cast<const Bytef*>(input.data()),
                 static_cast<uLong>(input.size())) != Z_OK) {
        detail = "deflate failed";
        return false;
    }
    std::string output(input.size(), '\0');
    uLongf outSize = static_cast<uLongf>(output.size());
    if (uncompress(reinterpret_cast<Bytef*>(&output[0]), &outSize, packed.data(), packedSize) != Z_OK ||
        output != input) {
        detail = "inflate failed";
        return false;
    }
    detail = "deflated " + std::to_string(input.size()) + " bytes to " + std::to_string(packedSize);
    return true;
}

bool CheckZip(std::string& detail) {
    char folder[MAX_PATH + 1];
    char path[MAX_PATH + 1];
    if (!GetTempPathA(sizeof folder, folder) || !GetTempFileNameA(folder, "tvz", 0, path)) {
        detail = "no temporary file";
        return false;
    }
    const char content[] = "one entry";
    bool ok = false;
    if (UniqueZip archive{zipOpen(path, APPEND_STATUS_CREATE)}) {
        zipFile zf = archive.get();
        zip_fileinfo info = {};
        ok = zipOpenNewFileInZip3(zf, "entry.txt", &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                  Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, DEF_MEM_LEVEL,
                                  Z_DEFAULT_STRATEGY, nullptr, 0) == ZIP_OK &&
             zipWriteInFileInZip(zf, content, sizeof content - 1) == ZIP_OK &&
             zipCloseFileInZip(zf) == ZIP_OK;
        ok = (zipClose(archive.release(), nullptr) == ZIP_OK) && ok;  // closing writes the directory
    }
    if (ok) {
        ok = false;
        if (UniqueUnzip archive{unzOpen(path)}) {
            unzFile uf = archive.get();
            char buffer[64] = {};
            if (unzGoToFirstFile(uf) == UNZ_OK && unzOpenCurrentFilePassword(uf, nullptr) == UNZ_OK) {
                int n = unzReadCurrentFile(uf, buffer, sizeof buffer);
                ok = n == static_cast<int>(sizeof content - 1) && std::memcmp(buffer, content, n) == 0;
                ok = (unzCloseCurrentFile(uf) == UNZ_OK) && ok;
            }
        }
    }
    DeleteFileA(path);
    detail = ok ? "wrote and read back one entry" : "zip round trip failed";
    return ok;
}

}  // namespace

bool CheckDependencies(std::string& report) {
    struct Check {
        const char* name;
        bool (*run)(std::string&);
    };
    static const Check checks[] = {
        {"tinyxml2", CheckXml}, {"nlohmann/json", CheckJson}, {"zlib", CheckZlib}, {"minizip", CheckZip}};
    bool all = true;
    report.clear();
    for (const Check& check : checks) {
        std::string detail;
        bool ok = false;
        try {
            ok = check.run(detail);
        } catch (...) {
            detail = "exception";
        }
        // A failure is remembered but does not stop the loop, so the report covers the remaining
        // libraries too. A line reads like "zlib: FAILED (inflate failed)".
        all = all && ok;
        report += std::string(check.name) + ": " + (ok ? "ok" : "FAILED") + " (" + detail + ")\n";
    }
    return all;
}

const char* LibraryVersion() { return TOLVAR_VERSION_STRING; }

}  // namespace VxTolvar
