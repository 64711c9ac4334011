// Native stand-ins for the members of HandleStream and FileStream, which live in Windows code
// (src/streams/handle_stream.cpp), so that the memory stream builds natively with the real
// Stream members of src/streams/stream.cpp. No file is ever opened here (a FileStream is never
// open).
#include "tolvar/streams/stream.h"

namespace VxTolvar {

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
