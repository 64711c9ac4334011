// The members every stream shares: sizes and positions through Seek, whole-buffer reads and
// writes, copies between streams. No Windows header: the handle streams are in handle_stream.cpp.
#include "tolvar/streams/stream.h"

#include <istream>
#include <memory>
#include <new>
#include <ostream>

#include "core/log.h"

namespace VxTolvar {
namespace {

constexpr unsigned int kCopyBufferBytes = 0xF000;  // 61440
constexpr char kReadBufferOp[] = "VxTolvar::Stream::ReadBuffer";
constexpr char kWriteBufferOp[] = "VxTolvar::Stream::WriteBuffer";

std::unique_ptr<char[]> CopyBuffer() { return std::unique_ptr<char[]>(new (std::nothrow) char[kCopyBufferBytes]); }

// Moves `count` bytes (0: all of `from` from its start) and returns how many arrived at `to`.
// Only bytes that were read are written; the copy ends at the first short write, or when the
// source gives nothing more (a source may give less than asked before its end, as a pipe does).
long long CopyBetween(Stream& from, Stream& to, long long count) {
    std::unique_ptr<char[]> buffer = CopyBuffer();
    if (!buffer) return 0;
    if (count == 0) {
        from.Seek(0, SeekBegin);
        count = from.Size();
    }
    if (count <= 0) return 0;
    long long copied = 0;
    while (copied < count) {
        const long long left = count - copied;
        const unsigned int n = left < kCopyBufferBytes ? static_cast<unsigned int>(left) : kCopyBufferBytes;
        const unsigned int got = from.Read(buffer.get(), n);
        if (got == 0) {
            LogError(kReadBufferOp, "read buffer error!");
            break;
        }
        const unsigned int put = to.Write(buffer.get(), got);
        copied += put;
        if (put < got) {
            LogError(kWriteBufferOp, "write buffer error!");
            break;
        }
    }
    return copied;
}

}  // namespace

long long Stream::Size() {
    const long long position = Seek(0, SeekCurrent);
    const long long size = Seek(0, SeekEnd);
    // Back to where it was, even before the start (a memory stream may stand there); for a
    // stream whose first seek failed (-1) this seek fails too and changes nothing.
    Seek(position, SeekBegin);
    return size;
}

void Stream::SetSize(long long) {}

long long Stream::Position() { return Seek(0, SeekCurrent); }
void Stream::SetPosition(long long position) { Seek(position, SeekBegin); }

void Stream::ReadBuffer(void* buffer, unsigned int count) {
    if (!buffer || count == 0) return;
    if (Read(buffer, count) < count) LogError(kReadBufferOp, "read buffer error!");
}

void Stream::WriteBuffer(const void* buffer, unsigned int count) {
    if (!buffer || count == 0) return;
    if (Write(buffer, count) < count) LogError(kWriteBufferOp, "write buffer error!");
}

long long Stream::CopyFrom(Stream& source, long long count) { return CopyBetween(source, *this, count); }
long long Stream::CopyTo(Stream& target, long long count) { return CopyBetween(*this, target, count); }

long long Stream::CopyFrom(std::istream& source) {
    std::unique_ptr<char[]> buffer = CopyBuffer();
    if (!buffer) return 0;
    long long total = 0;
    source.read(buffer.get(), kCopyBufferBytes);
    auto n = static_cast<unsigned int>(source.gcount());
    while (n > 0) {
        const unsigned int put = Write(buffer.get(), n);
        total += put;
        if (put < n) {
            LogError(kWriteBufferOp, "write buffer error!");
            break;
        }
        if (source.eof()) break;
        source.read(buffer.get(), kCopyBufferBytes);
        n = static_cast<unsigned int>(source.gcount());
    }
    return total;
}

long long Stream::CopyTo(std::ostream& target) {
    std::unique_ptr<char[]> buffer = CopyBuffer();
    if (!buffer) return 0;
    long long total = 0;
    unsigned int n = Read(buffer.get(), kCopyBufferBytes);
    while (n != 0) {
        if (target.eof()) break;
        target.write(buffer.get(), n);
        if (!target) break;  // the bytes of a failed write are not counted
        total += n;
        n = Read(buffer.get(), kCopyBufferBytes);
    }
    return total;
}

}  // namespace VxTolvar
