#include "tolvar/streams/stream.h"

#include <windows.h>

#include "core/layout_check.h"
#include "core/log.h"
#include "core/win_handles.h"
#include "tolvar/files/file_primitives.h"

namespace VxTolvar {

// A null handle counts as open here; Read and Seek test for it themselves.
bool HandleStream::IsOpened() const { return handle_ != INVALID_HANDLE_VALUE; }

HandleStream::operator void*() const { return IsOpened() ? const_cast<HandleStream*>(this) : nullptr; }

// Returns 0 both at the end of the file and on an error.
unsigned int HandleStream::Read(void* buffer, unsigned int count) {
    if (!buffer || !handle_) return 0;
    DWORD got = 0;
    if (!ReadFile(handle_, buffer, count, &got, nullptr)) return 0;
    return got;
}

unsigned int HandleStream::Write(const void* buffer, unsigned int count) {
    if (!buffer) return 0;
    const int written = FileWrite(handle_, buffer, count);
    return written < 0 ? 0 : static_cast<unsigned int>(written);
}

long long HandleStream::Seek(long long offset, SeekOrigin origin) {
    if (!handle_) return -1;
    LARGE_INTEGER distance, position;
    distance.QuadPart = offset;
    if (!SetFilePointerEx(handle_, distance, &position, static_cast<DWORD>(origin))) return -1;
    return position.QuadPart;
}

// SetEndOfFile cuts or extends the file at the current position, so the seek must come first. The
// position stays at the new end.
void HandleStream::SetSize(long long size) {
    if (Seek(size, SeekBegin) != size || !SetEndOfFile(handle_)) {
        LogError("VxTolvar::HandleStream::SetSize", "set stream size failed!");
    }
}

// ---- FileStream -----------------------------------------------------------------------------
FileStream::FileStream(const std::string& path, unsigned long mode)
    : HandleStream(FileOpen(path, static_cast<unsigned int>(mode))) {}
FileStream::FileStream(const std::wstring& path, unsigned long mode)
    : HandleStream(FileOpen(path, static_cast<unsigned int>(mode))) {}

FileStream::~FileStream() { win::UniqueFile owner(handle_); }

// ---- the binary layout callers were built against (x64) ----

struct StreamLayout {
    TOLVAR_LAYOUT_BEGIN
    TOLVAR_SIZE(Stream, 8);  // the virtual table pointer only
    TOLVAR_FIELD(HandleStream, handle_, void*, 8);
    TOLVAR_SIZE(HandleStream, 16);
    TOLVAR_SIZE(FileStream, 16);  // ownership only
    TOLVAR_LAYOUT_END
};

}  // namespace VxTolvar
