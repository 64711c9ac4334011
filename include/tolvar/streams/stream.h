// The library's byte streams: the abstract Stream, HandleStream over a Windows file handle
// that somebody else owns, and FileStream, which opens a file by name and owns its handle.
// Reads, writes and seeks never throw: they give 0 bytes or -1.
//
// None of the classes has a virtual destructor: streams are created and destroyed through
// their own type (Stream's destructor is protected so that a Stream* cannot be deleted).
#pragma once

#include <iosfwd>
#include <string>

#include "tolvar/export.h"

namespace VxTolvar {

// Passed unchanged to SetFilePointerEx as its move method.
enum SeekOrigin : int { SeekBegin = 0, SeekCurrent = 1, SeekEnd = 2 };

class TOLVAR_API Stream {
public:
    Stream() = default;
    Stream(const Stream&) = default;
    Stream& operator=(const Stream&) = default;

    // Bytes actually read / written.
    virtual unsigned int Read(void* buffer, unsigned int count) = 0;
    virtual unsigned int Write(const void* buffer, unsigned int count) = 0;
    // The new position, -1 on failure.
    virtual long long Seek(long long offset, SeekOrigin origin) = 0;
    // Seeks to the end and back; the position is kept. -1 when the stream cannot seek.
    virtual long long Size();
    // Overridden by every concrete stream; here it does nothing.
    virtual void SetSize(long long size);

    long long Position();
    void SetPosition(long long position);

    // Read/Write of `count` bytes; a short transfer is only logged ("read buffer error!",
    // "write buffer error!"). Nothing for a null buffer or a count of 0.
    void ReadBuffer(void* buffer, unsigned int count);
    void WriteBuffer(const void* buffer, unsigned int count);

    // Copies `count` bytes from `source`'s position (count 0: the whole source from its start)
    // through one 61440-byte buffer. Returns the bytes actually copied: a short read or write
    // is logged as above and ends the copy, and only the bytes that arrived are written.
    // A count below 0 copies nothing.
    long long CopyFrom(Stream& source, long long count);
    long long CopyTo(Stream& target, long long count);
    // The rest of a narrow input stream into this stream, and the rest of this stream into a
    // narrow output stream; the bytes copied. Copying stops at the first failed write.
    long long CopyFrom(std::istream& source);
    long long CopyTo(std::ostream& target);

protected:
    ~Stream() = default;
};

// A stream over a Windows file handle (void*) it does not own.
class TOLVAR_API HandleStream : public Stream {
public:
    explicit HandleStream(void* handle) : handle_(handle) {}
    HandleStream(const HandleStream&) = default;
    HandleStream& operator=(const HandleStream&) = default;
    ~HandleStream() = default;  // leaves the handle alone

    void* Handle() { return handle_; }
    // The handle is not INVALID_HANDLE_VALUE.
    virtual bool IsOpened() const;
    // The object's own address when IsOpened(), else null.
    operator void*() const;
    bool operator!() const { return !IsOpened(); }

    // 0 for a null buffer or a null handle, and when ReadFile fails.
    unsigned int Read(void* buffer, unsigned int count) override;
    // 0 for a null buffer and when the write fails.
    unsigned int Write(const void* buffer, unsigned int count) override;
    // -1 for a null handle and when SetFilePointerEx fails.
    long long Seek(long long offset, SeekOrigin origin) override;
    // Seek to `size`, then SetEndOfFile; logs "set stream size failed!" when either fails.
    void SetSize(long long size) override;

protected:
    friend struct StreamLayout;  // compile-time check of the field layout
    void* handle_;
};

// Opens a file with FileOpen's mode word and closes it when destroyed: 0xFFFF creates or
// truncates for reading and writing without sharing; otherwise bits 0-1 choose the access
// (0 read, 1 write, 2 both) and bits 4-7 the sharing (0x00/0x10 none, 0x20 read, 0x30 write,
// 0x40 both) of an existing file. A failed open is not logged: test IsOpened().
// A FileStream owns its handle alone, so it cannot be copied.
class TOLVAR_API FileStream : public HandleStream {
public:
    FileStream(const std::string& path, unsigned long mode);   // ANSI path
    FileStream(const std::wstring& path, unsigned long mode);
    FileStream(const FileStream&) = delete;
    FileStream& operator=(const FileStream&) = delete;
    ~FileStream();
};

}  // namespace VxTolvar
