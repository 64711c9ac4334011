// The binary encoding's byte sink and source over a Stream: writes go through WriteBuffer,
// reads through Read, a read that gets nothing logged as ReadBuffer logs it.
#pragma once

#include "streams/pure/binary_codec.h"
#include "tolvar/streams/stream.h"

namespace VxTolvar {
namespace stream_codec {

class StreamSink final : public portable::ByteSink {
public:
    explicit StreamSink(Stream& stream) : stream_(stream) {}
    void Put(const void* data, size_t size) override;

private:
    Stream& stream_;
};

class StreamSource final : public portable::ByteSource {
public:
    explicit StreamSource(Stream& stream) : stream_(stream) {}
    size_t Get(void* data, size_t size) override;

private:
    Stream& stream_;
};

}  // namespace stream_codec
}  // namespace VxTolvar
