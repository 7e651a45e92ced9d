// Whole small files as bytes, by UTF-8 path, so that names in any script
// work on Windows as on Linux: reading a certificate or key file the user
// chose, and writing the files of a pair this program makes so that a crash
// part-way never leaves a file half written under its final name.
#ifndef QUILLON_TLS_FILEBYTES_H
#define QUILLON_TLS_FILEBYTES_H

#include <cstddef>
#include <string>

// Far more than any certificate bundle; a file chosen by mistake (a video,
// a device) is refused instead of read into memory.
const size_t kMaxCredentialFileSize = size_t{16} * 1024 * 1024;

// Every byte of the regular file at `path`. False with `reason` in words
// (the system's, such as "No such file or directory"). Never waits on a
// FIFO or reads a device.
bool ReadFileBytes(const std::string& path, std::string& bytes, std::string& reason);

// Writes `bytes` to a file made new at `path` (one already there is removed
// first), synced to the disk before it is closed. A private file is created
// readable and writable by the user alone from its first moment (mode 0600
// on POSIX; on Windows it inherits its folder's access, the user's own
// profile). False with the system's `reason`.
bool WriteNewFile(const std::string& path, const std::string& bytes, bool privateFile, std::string& reason);

// Puts the file `from` in the place of `to`, replacing it, in one step.
bool MoveIntoPlace(const std::string& from, const std::string& to, std::string& reason);

bool FileExists(const std::string& path);
void RemoveFile(const std::string& path);

// Makes the folder and those above it where missing.
bool MakeFolder(const std::string& path, std::string& reason);

// The path of `name` in the folder `folder`.
std::string PathIn(const std::string& folder, const std::string& name);

#endif
