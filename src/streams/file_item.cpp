#include "tolvar/streams/file_item.h"

#include <windows.h>

#include <memory>
#include <new>
#include <vector>

#include "core/layout_check.h"
#include "core/log.h"
#include "core/win_handles.h"
#include "files/dir_handle.h"
#include "files/pure/file_rules.h"
#include "tolvar/files/file_primitives.h"
#include "streams/pure/file_item_record.h"
#include "streams/pure/relative_path.h"
#include "streams/stream_codec.h"
#include "tolvar/streams/memory_stream.h"

namespace VxTolvar {
namespace {

// The bits combine: 0x1 with 0x2 returns the files of the whole tree but no directories, while 0x2
// with 0x4 returns the files and directories of the root alone.
constexpr unsigned long kScanDescend = 0x1;
constexpr unsigned long kScanFiles = 0x2;
constexpr unsigned long kScanListDirectories = 0x4;

using ItemPtr = std::unique_ptr<SimpleFileItem>;

// The stream HandleSimpleFile creates, and deletes through this exact type (HandleStream has
// no virtual destructor).
class OwnedHandleStream final : public HandleStream {
public:
    explicit OwnedHandleStream(void* handle) : HandleStream(handle) {}
};

// Keeps the scan from entering a directory itself or its parent. Names such as ".git" or "..." do
// not match. The tests stop at the first mismatch, so a short name is not read past its NUL.
bool IsDotEntry(const wchar_t* name) {
    return (name[0] == L'.' && name[1] == L'\0') || (name[0] == L'.' && name[1] == L'.' && name[2] == L'\0');
}

// Pushes the entries of `directory` (below the scan's `root`) onto `work`; the last callback
// result, 1 without a callback.
int ScanDirectory(const std::wstring& directory, const std::wstring& root, unsigned long flags,
                  ScanCallback callback, const void* context, std::vector<ItemPtr>& work) {
    const std::wstring folder = IncludeTrailingPathDelimiter(directory);
    WIN32_FIND_DATAW data;
    win::UniqueFind find(FindFirstFileW((folder + L"*.*").c_str(), &data));
    // A directory that cannot be listed returns 1, so the rest of the scan goes on.
    if (!find) return 1;
    // With root "C:\data\" and folder "C:\data\sub\" this is "sub\", so a file there gets the
    // relative name "sub\a.txt". For the root itself it is empty.
    const std::wstring below = folder.size() >= root.size() ? folder.substr(root.size()) : std::wstring();
    int result = 1;
    do {
        // In a do-while loop, continue still evaluates the condition, so the search moves to the
        // next entry.
        if (IsDotEntry(data.cFileName)) continue;
        const bool isFile = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
        // Unwanted files are dropped before the callback sees them. Directories go on whatever the
        // flags, because they may have to be entered.
        if (isFile && (flags & kScanFiles) == 0) continue;
        SimpleFileItem item;
        item.IsFile = isFile ? 1 : 0;
        item.BasePath = root;
        item.RelativeName = below + data.cFileName;
        item.FileSize = static_cast<long long>((static_cast<unsigned long long>(data.nFileSizeHigh) << 32) |
                                               data.nFileSizeLow);
        item.Attributes = data.dwFileAttributes;
        item.CreationTime = data.ftCreationTime;
        item.LastAccessTime = data.ftLastAccessTime;
        item.LastWriteTime = data.ftLastWriteTime;
        // Both default to yes. Setting `accept` to another value drops the entry, and for a
        // directory its whole subtree; clearing `recurse` keeps the directory but does not enter
        // it.
        int accept = 1, recurse = 1;
        result = callback ? callback(context, item, accept, recurse) : 1;
        item.Recurse = recurse;
        if (accept == 1) work.push_back(ItemPtr(new SimpleFileItem(item)));
        // Tested after the push, so the entry on which the callback stops is still kept if it was
        // accepted.
        if (result != 1) break;
    } while (FindNextFileW(find.get(), &data));
    // The one close whose result the scan reports: the owner hands the handle over for it.
    if (!FindClose(find.release())) LogInfo("VxTolvar::ScanFileAndDirList", "FindClose failed");
    return result;
}

}  // namespace

// ---- BaseItem --------------------------------------------------------------------------------
BaseItem::~BaseItem() = default;

// Copies by saving the other item and loading the record, so the fields copied are those the
// record carries. The seek is needed because saving leaves the position at the end.
void BaseItem::Assign(BaseItem& other) {
    GuardedVoid("VxTolvar::BaseItem::Assign", [&] {
        MemoryrStream record;
        other.SaveToStream(record);
        record.Seek(0, SeekBegin);
        LoadFromStream(record);
    });
}

// The list must own its items and hold each pointer once, since a duplicate would be deleted
// twice.
void BaseItem::ClearItemList(std::vector<BaseItem*>& list) {
    for (BaseItem* item : list) delete item;
    list.clear();
}

// ---- SimpleFileItem -------------------------------------------------------------------------
SimpleFileItem::SimpleFileItem()
    : IsFile(0), FileSize(0), Attributes(0), ScanResult(0), Reserved(0), CreationTime{0, 0},
      LastAccessTime{0, 0}, LastWriteTime{0, 0}, Recurse(0) {}

SimpleFileItem::~SimpleFileItem() = default;

void SimpleFileItem::SaveToStream(Stream& stream) {
    stream_codec::StreamSink sink(stream);
    portable::BinaryEncoder encoder(sink);
    portable::EncodeFileItem(encoder, *this);
}

void SimpleFileItem::LoadFromStream(Stream& stream) {
    GuardedVoid("VxTolvar::SimpleFileItem::LoadFromStream", [&] {
        stream_codec::StreamSource source(stream);
        portable::BinaryDecoder decoder(source);
        portable::DecodeFileItem(decoder, *this);
        if (decoder.OddLengths() > 0) LogError("VxTolvar::StreamReader::ReadWString", "stream error");
    });
}

// Simple joining works because the scan stores BasePath with its trailing delimiter; items filled
// in elsewhere must do the same.
std::wstring SimpleFileItem::FullPathName() {
    return Guarded("VxTolvar::SimpleFileItem::FullPathName", std::wstring(), [&] { return BasePath + RelativeName; });
}

void SimpleFileItem::ReadItemListFromStream(std::vector<SimpleFileItem*>& list, Stream& stream) {
    GuardedVoid("VxTolvar::SimpleFileItem::ReadItemListFromStream", [&] {
        stream_codec::StreamSource source(stream);
        portable::BinaryDecoder decoder(source);
        // Each record goes straight into its own item: a count that lies costs no more than the
        // records that are really there.
        std::vector<ItemPtr> owned;
        const bool complete = portable::DecodeFileItemRecords<SimpleFileItem>(
            decoder, [&](SimpleFileItem&& item) { owned.push_back(ItemPtr(new SimpleFileItem(std::move(item)))); });
        if (decoder.OddLengths() > 0) LogError("VxTolvar::StreamReader::ReadWString", "stream error");
        if (!complete) return;
        list.reserve(list.size() + owned.size());
        for (ItemPtr& item : owned) list.push_back(item.release());
    });
}

// ---- ScanSimpleFileList ---------------------------------------------------------------------
void ScanSimpleFileList(const std::wstring& rootPath, unsigned long flags, ScanCallback callback,
                        const void* context, std::vector<SimpleFileItem*>& list) {
    GuardedVoid("VxTolvar::ScanSimpleFileList", [&] {
        const std::wstring root = IncludeTrailingPathDelimiter(rootPath);
        if (flags == 0) return;
        std::vector<ItemPtr> work;  // a stack: last in, first out
        // Once the callback returns anything but 1, no further directory is entered, but the items
        // already on the stack still reach the list.
        int status = ScanDirectory(root, root, flags, callback, context, work);
        while (!work.empty()) {
            ItemPtr item = std::move(work.back());
            work.pop_back();
            if (item->IsFile == 0) {
                // A link to a directory is a leaf: following it could leave the tree or loop.
                const bool link = (item->Attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
                if (status == 1 && (flags & kScanDescend) != 0 && item->Recurse == 1 && !link) {
                    status = ScanDirectory(root + item->RelativeName, root, flags, callback, context, work);
                    // -1 marks a directory whose scan the callback stopped. One that was never
                    // entered keeps its initial 0.
                    item->ScanResult = status == 1 ? 0 : -1;
                }
                // Leaving the iteration here deletes the directory item, which was needed only for
                // the descent.
                if ((flags & kScanListDirectories) == 0) continue;
            }
            // Added before it is released: if push_back throws, `item` still owns the object and
            // frees it.
            list.push_back(item.get());
            item.release();
        }
    });
}

void ScanSimpleFileList(const std::wstring& root, unsigned long flags, std::vector<SimpleFileItem*>& list) {
    ScanSimpleFileList(root, flags, nullptr, nullptr, list);
}

// ---- HandleSimpleFile -----------------------------------------------------------------------
HandleSimpleFile::HandleSimpleFile(const std::wstring& rootPath, SimpleFileItem& item)
    : lastErrorCode_(0), stream_(nullptr) {
    GuardedVoid("VxTolvar::HandleSimpleFile::HandleSimpleFile", [&] {
        rootPath_ = IncludeTrailingPathDelimiter(rootPath);
        item_.Assign(item);
    });
}

HandleSimpleFile::~HandleSimpleFile() { Close(); }

bool HandleSimpleFile::Open(unsigned int mode) {
    if (stream_) return true;
    return Guarded("VxTolvar::HandleSimpleFile::Open", false, [&] {
        // The item's name is walked below the root one level at a time, each level opened
        // relative to the one above it: a folder or file of the item that is a link (or was
        // swapped for one) is refused instead of leading outside the root.
        win::UniqueHandle handle;
        DWORD error = ERROR_INVALID_NAME;
        const portable::OpenMode decoded = portable::DecodeOpenMode(mode);
        if (!decoded.valid) {
            error = ERROR_INVALID_PARAMETER;
        } else if (portable::StaysBelowRoot(item_.RelativeName)) {
            error = dir_handle::OpenFileBelow(rootPath_, item_.RelativeName, decoded.access, decoded.share,
                                              decoded.create ? FILE_OVERWRITE_IF : FILE_OPEN, handle);
        }
        if (error != ERROR_SUCCESS) {
            lastErrorCode_ = error;
            lastErrorMessage_ = SysErrorMessageW(lastErrorCode_);
            return false;
        }
        stream_ = new OwnedHandleStream(handle.get());
        handle.release();  // the stream holds it now; Close closes it
        return true;
    });
}

// Closes the handle before deleting the stream that holds it. Resetting `stream_` makes a second
// Close harmless, as when the destructor follows an explicit one, and lets Open run again.
void HandleSimpleFile::Close() {
    if (!stream_) return;
    if (stream_->IsOpened()) win::UniqueFile(stream_->Handle()).reset();
    delete static_cast<OwnedHandleStream*>(stream_);
    stream_ = nullptr;
}

// ---- the binary layout callers were built against (x64) ----

struct FileItemLayout {
    TOLVAR_LAYOUT_BEGIN
    TOLVAR_SIZE(BaseItem, 8);  // the virtual table pointer only
    TOLVAR_FIELD(SimpleFileItem, IsFile, int, 8);
    TOLVAR_FIELD(SimpleFileItem, BasePath, std::wstring, 16);
    TOLVAR_FIELD(SimpleFileItem, RelativeName, std::wstring, 48);
    TOLVAR_FIELD(SimpleFileItem, FileSize, long long, 80);
    TOLVAR_FIELD(SimpleFileItem, Attributes, unsigned int, 88);
    TOLVAR_FIELD(SimpleFileItem, ScanResult, int, 92);
    TOLVAR_FIELD(SimpleFileItem, Reserved, unsigned int, 96);
    TOLVAR_FIELD(SimpleFileItem, CreationTime, FILETIME, 100);
    TOLVAR_FIELD(SimpleFileItem, LastAccessTime, FILETIME, 108);
    TOLVAR_FIELD(SimpleFileItem, LastWriteTime, FILETIME, 116);
    TOLVAR_FIELD(SimpleFileItem, Recurse, int, 124);
    TOLVAR_SIZE(SimpleFileItem, 128);

    TOLVAR_FIELD(HandleSimpleFile, lastErrorCode_, unsigned int, 0);
    TOLVAR_FIELD(HandleSimpleFile, lastErrorMessage_, std::wstring, 8);
    TOLVAR_FIELD(HandleSimpleFile, rootPath_, std::wstring, 40);
    TOLVAR_FIELD(HandleSimpleFile, item_, SimpleFileItem, 72);
    TOLVAR_FIELD(HandleSimpleFile, stream_, HandleStream*, 200);
    TOLVAR_SIZE(HandleSimpleFile, 208);
    TOLVAR_LAYOUT_END
};

}  // namespace VxTolvar
