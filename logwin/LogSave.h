// How "Save..." in the log window writes its file: in pieces of at most
// kLogSavePiece bytes, each one write call, so that a disk that writes each
// call through (a USB stick set for quick removal, a sync mount, some
// network shares) takes a few large writes, never one per line.
#ifndef QUILLON_LOGWIN_LOGSAVE_H
#define QUILLON_LOGWIN_LOGSAVE_H

#include <cstddef>
#include <functional>
#include <string>

class wxFile;

constexpr size_t kLogSavePiece = size_t{1024} * 1024;

// One write call: how many of the `size` bytes at `data` reached the file;
// fewer is a partial write, to be followed by the rest; 0 is a failure.
using LogWriteCall = std::function<size_t(wxFile& file, const char* data, size_t size)>;

// The toolkit's own write, the one the log window uses.
size_t WriteToFile(wxFile& file, const char* data, size_t size);

// Every byte of `bytes`, a piece at a time through `write`; false as soon
// as a call writes nothing.
bool WriteInPieces(wxFile& file, const std::string& bytes, const LogWriteCall& write);

#endif
