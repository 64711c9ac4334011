// Native stand-ins for the members of Stream, HandleStream and FileStream that live in Windows
// code (src/streams/stream.cpp), so that the memory stream builds natively. They do what the
// header promises, plainly: no file is ever opened here (a FileStream is never open).
#include "tolvar/streams/stream.h"

#include <istream>
#include <ostream>
#include <vector>

#include "core/log.h"

namespace VxTolvar {

long long Stream::Size() {
    const long long position = Seek(0, SeekCurrent);
    const long long size = Seek(0, SeekEnd);
    Seek(position, SeekBegin);
    return size;
}
void Stream::SetSize(long long) {}
long long Stream::Position() { return Seek(0, SeekCurrent); }
void Stream::SetPosition(long long position) { Seek(position, SeekBegin); }

void Stream::ReadBuffer(void* buffer, unsigned int count) {
    if (buffer && count && Read(buffer, count) < count) LogError("VxTolvar::Stream::ReadBuffer", "read buffer error!");
}
void Stream::WriteBuffer(const void* buffer, unsigned int count) {
    if (buffer && count && Write(buffer, count) < count) LogError("VxTolvar::Stream::WriteBuffer", "write buffer error!");
}

namespace {
long long Copy(Stream& from, Stream& to, long long count) {
    if (count == 0) {
        from.Seek(0, SeekBegin);
        count = from.Size();
    }
    std::vector<char> buffer(0xF000);
    long long copied = 0;
    while (copied < count) {
        const long long left = count - copied;
        const unsigned int n = left < 0xF000 ? static_cast<unsigned int>(left) : 0xF000u;
        const unsigned int got = from.Read(buffer.data(), n);
        if (got == 0) break;
        const unsigned int put = to.Write(buffer.data(), got);
        copied += put;
        if (put < got) break;
    }
    return copied;
}
}  // namespace

long long Stream::CopyFrom(Stream& source, long long count) { return Copy(source, *this, count); }
long long Stream::CopyTo(Stream& target, long long count) { return Copy(*this, target, count); }
long long Stream::CopyFrom(std::istream&) { return 0; }
long long Stream::CopyTo(std::ostream&) { return 0; }

bool HandleStream::IsOpened() const { return false; }
HandleStream::operator void*() const { return nullptr; }
unsigned int HandleStream::Read(void*, unsigned int) { return 0; }
unsigned int HandleStream::Write(const void*, unsigned int) { return 0; }
long long HandleStream::Seek(long long, SeekOrigin) { return -1; }
void HandleStream::SetSize(long long) {}

FileStream::FileStream(const std::string&, unsigned long) : HandleStream(nullptr) {}
FileStream::FileStream(const std::wstring&, unsigned long) : HandleStream(nullptr) {}
FileStream::~FileStream() = default;

}  // namespace VxTolvar
