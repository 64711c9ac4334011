// Records that save themselves to a stream and load themselves back (BaseItem), the record of
// one file or directory (SimpleFileItem) with its list file and directory scan, and
// HandleSimpleFile, which opens the file one item names below a root directory.
//
// File-item record, integers big-endian: IsFile (32-bit), BasePath and RelativeName (wide
// strings), FileSize (64-bit), Attributes, ScanResult, Reserved (32-bit), CreationTime,
// LastAccessTime, LastWriteTime (low, then high 32 bits), Recurse (32-bit): 60 bytes plus
// twice the characters of the two strings. List file: a 32-bit count, then the records.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "tolvar/export.h"
#include "tolvar/streams/stream.h"

namespace VxTolvar {

class TOLVAR_API BaseItem {
public:
    BaseItem() = default;
    BaseItem(const BaseItem&) = default;
    BaseItem& operator=(const BaseItem&) = default;
    virtual ~BaseItem();
    // other.SaveToStream into a memory stream, then LoadFromStream from it: any two item
    // classes whose records agree can be assigned this way.
    virtual void Assign(BaseItem& other);
    virtual void SaveToStream(Stream& stream) = 0;
    virtual void LoadFromStream(Stream& stream) = 0;

    // Deletes every non-null item, then empties the list.
    static void ClearItemList(std::vector<BaseItem*>& list);
    template <typename Item>
    static void ClearItemList(std::vector<Item*>& list) {
        for (Item* item : list) delete item;
        list.clear();
    }
};

class TOLVAR_API SimpleFileItem : public BaseItem {
public:
    SimpleFileItem();
    SimpleFileItem(const SimpleFileItem& other) = default;
    SimpleFileItem& operator=(const SimpleFileItem& other) = default;
    ~SimpleFileItem() override;

    void SaveToStream(Stream& stream) override;
    // Loading turns IsFile and Recurse into 1 when stored non-zero. A record the stream cannot
    // supply in full leaves the item as it was.
    void LoadFromStream(Stream& stream) override;

    // BasePath + RelativeName, joined as they are.
    std::wstring FullPathName();

    // Reads a list file's count and records and appends one new item per record; the caller
    // owns them (ClearItemList). A damaged or truncated list appends nothing, and so does one
    // with a record that has no RelativeName (it names no entry): reading stops after that
    // record. What the reader holds grows with the records actually read, not with the count.
    static void ReadItemListFromStream(std::vector<SimpleFileItem*>& list, Stream& stream);

    int IsFile;                 // 1 file, 0 directory
    std::wstring BasePath;      // the scan's root, with a trailing backslash
    std::wstring RelativeName;  // directory part below BasePath and the name
    long long FileSize;
    unsigned int Attributes;
    int ScanResult;             // directory scanned: 0 to its end, -1 stopped by a callback
    unsigned int Reserved;
    FILETIME CreationTime;
    FILETIME LastAccessTime;
    FILETIME LastWriteTime;
    int Recurse;                // 1 when the scan may descend into this directory
};

// Scan callback: return 1 to go on (anything else stops this directory and every later
// descent); set `accept` to another value than 1 to drop the item, `recurse` to keep the scan
// out of a directory. Both start at 1.
using ScanCallback = int (*)(const void* context, SimpleFileItem& item, int& accept, int& recurse);

// Walks `root` into `list` (appended; the caller owns the items). flags: 0x1 descend into
// subdirectories, 0x2 take files, 0x4 put directories into the list; 0 does nothing. Items come
// out depth-first, each directory's entries in the reverse of the system's order. A directory
// that is a link (a reparse point) is listed but never descended into.
TOLVAR_API void ScanSimpleFileList(const std::wstring& root, unsigned long flags, ScanCallback callback,
                                   const void* context, std::vector<SimpleFileItem*>& list);
TOLVAR_API void ScanSimpleFileList(const std::wstring& root, unsigned long flags,
                                   std::vector<SimpleFileItem*>& list);

class TOLVAR_API HandleSimpleFile {
public:
    // The root path gets a trailing backslash (an empty one becomes "\"); the item is copied.
    HandleSimpleFile(const std::wstring& rootPath, SimpleFileItem& item);
    HandleSimpleFile(const HandleSimpleFile&) = delete;  // the stream has one owner
    HandleSimpleFile& operator=(const HandleSimpleFile&) = delete;
    ~HandleSimpleFile();

    // Opens root path + the item's RelativeName with FileOpen's `mode`; true when open (also
    // when it already was). A RelativeName that could leave the root (a ".." component, a
    // drive or stream colon, an embedded NUL, a leading separator) or that names a device (CON,
    // NUL, COM1, ... in any folder) is refused with ERROR_INVALID_NAME. The name is opened below
    // the root level by level, never through a link: a folder or file of it that is a link is
    // refused (ERROR_CANT_ACCESS_FILE, or ERROR_CANT_RESOLVE_FILENAME where the link was
    // followed before it could be seen). A refused mode gives ERROR_INVALID_PARAMETER. On
    // failure the last error code and its system message are kept.
    bool Open(unsigned int mode);
    void Close();

    std::wstring& GetRootPath() { return rootPath_; }
    SimpleFileItem& GetSimpleFileItem() { return item_; }
    HandleStream* GetHandleStream() { return stream_; }
    unsigned int GetLastErrorCode() { return lastErrorCode_; }
    std::wstring& GetLastErrorMessage() { return lastErrorMessage_; }

private:
    friend struct FileItemLayout;  // compile-time check of the field layout
    unsigned int lastErrorCode_;
    std::wstring lastErrorMessage_;
    std::wstring rootPath_;
    SimpleFileItem item_;
    HandleStream* stream_;
};

}  // namespace VxTolvar
