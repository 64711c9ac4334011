// MemoryrStream: the growable in-memory stream, over one heap block, or over a caller's fixed
// buffer ("attached"), with string-like operations that treat the content as narrow text.
//
// Owned mode: the block holds capacity + 2 bytes, so two zero bytes always fit after the
// content (c_str). The capacity grows at least geometrically, in multiples of 8192 bytes, so
// writing piece by piece stays linear; SetSize and SetCapacity with the present size trim the
// block to the content. Content ends below 2^32: a Write that would end past 0xFFFFFFFF is
// refused (0). When growth cannot be allocated ("Realloc Failed!") the stream stays as it was.
//
// Attached mode (the buffer constructor with attach true): the stream never grows, frees or
// reallocates the buffer, and never reads or writes outside it; every capacity change logs
// "Can not set capacity!" and does nothing, a Write that does not fit stores nothing (0), and a
// SetSize past the buffer's length leaves the size alone.
//
// Bytes a size increase adds (SetSize, a write that starts past the end) are zero.
// Assign and Append from the stream itself, or from a pointer into its own block, keep the
// content. No operation throws; failures are logged.
#pragma once

#include <string>

#include "tolvar/export.h"
#include "tolvar/streams/stream.h"

namespace VxTolvar {

class TOLVAR_API MemoryrStream : public Stream {
public:
    MemoryrStream();
    // A block for `size` bytes (zero), size = `size`, position 0.
    explicit MemoryrStream(unsigned long long size);
    // attach true: work on `buffer` itself (size = capacity = `length`, position 0); the caller
    // keeps the buffer alive and owns it. attach false: an owned, growable copy, position 0.
    // A null buffer or a length below 1 logs "invalid argument!" and leaves the stream empty.
    MemoryrStream(char* buffer, int length, bool attach);
    // Copies of the bytes, the text or the other stream's content; the position ends at the end.
    MemoryrStream(const char* data, int length);
    MemoryrStream(const char* text);
    MemoryrStream(MemoryrStream& other);
    // Assign(other) is the deep copy; plain assignment would share the block.
    MemoryrStream& operator=(const MemoryrStream&) = delete;
    ~MemoryrStream();

    unsigned int Read(void* buffer, unsigned int count) override;
    unsigned int Write(const void* buffer, unsigned int count) override;
    // No bound is checked: the position may lie past the end (reads there give 0). An origin
    // other than the three, or an offset that overflows, leaves the position (returned as it is;
    // -1 for an overflow).
    long long Seek(long long offset, SeekOrigin origin) override;
    // A negative size is ignored.
    void SetSize(long long newSize) override;

    void SetCapacity(long long capacity);
    char* Memory() { return memory_; }
    // Frees an owned block: capacity, size and position 0.
    void Clear();

    // The whole content, from its start.
    void SaveToStream(Stream& target);
    // Creates or truncates the file (FileStream mode 0xFFFF).
    void SaveToFile(const std::string& path);
    void SaveToFile(const std::wstring& path);
    // Clear(), then the whole source from its start.
    void LoadFromStream(Stream& source);
    // Opens the file for reading without sharing (mode 0); the stream stays empty when it
    // cannot be opened.
    void LoadFromFile(const std::string& path);
    void LoadFromFile(const std::wstring& path);

    // Each returns the stream; a Write that delivers fewer bytes than asked logs
    // "stream write error!".
    MemoryrStream& Assign(MemoryrStream& other);
    MemoryrStream& Assign(const char* data, int length);
    MemoryrStream& Assign(const char* text);
    MemoryrStream& Assign(char c, int count);
    MemoryrStream& Append(MemoryrStream& other);
    MemoryrStream& Append(const char* data, int length);
    MemoryrStream& Append(const char* text);
    MemoryrStream& Append(char c, int count);

    // memcmp of the content followed by one zero byte with the text and its terminator:
    // negative, zero or positive. A null text gives -1; an empty text 1 (content) or 0 (none);
    // an empty stream against a text -1. CompareNoCase folds ASCII letters.
    int Compare(const char* text);
    int Compare(MemoryrStream& other);
    int CompareNoCase(const char* text);

    // The content followed by zero bytes. Attached and full to the buffer's end, there is no
    // room for a terminator: a terminated copy is returned instead, valid until the stream
    // next changes or goes.
    const char* c_str();
    std::string ToString();
    // The bytes as UTF-16LE: (size + 1) / 2 characters, an odd last byte with a zero high byte.
    std::wstring ToWString();

private:
    long long GetCapacity() { return capacity_; }
    // The block to use for the requested capacity (rounded as the capacity rule says);
    // null, with the stream unchanged, when it cannot be allocated.
    char* Realloc(long long& capacity);
    void SetPointer(char* memory, long long size);
    void InitVars();
    int SafeStrlen(const char* text);

    // Grows an owned block so that `needed` bytes fit; false (logged) when it cannot.
    bool Reserve(long long needed);
    bool Owns(const void* p) const;
    MemoryrStream& AssignBytes(const char* data, long long length, const char* operation);
    MemoryrStream& AppendBytes(const char* data, long long length, const char* operation);
    MemoryrStream& Fill(char c, int count);

    friend struct MemoryStreamLayout;  // compile-time check of the field layout
    char* memory_;
    long long size_;
    long long position_;
    long long capacity_;
    long long attachedLength_;
};

}  // namespace VxTolvar
