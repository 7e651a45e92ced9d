// Opening the files the user picks in the file dialogs without ever letting
// the window wait on them: a FIFO without a partner or a device that is slow
// to open would otherwise block the open call, and with it the window.
#ifndef QUILLON_FILES_FILEOPENING_H
#define QUILLON_FILES_FILEOPENING_H

#include <wx/file.h>
#include <wx/string.h>

#include <string>

// Opens a message file for reading. Regular files open; so do directories,
// whose reads then fail. FIFOs, sockets and devices are refused.
bool OpenMessageFile(const wxString& path, wxFile& file);

enum class ReadResult
{
    ok,
    cannotOpen,
    cannotRead
};

// The whole of a file the user picked to load (a message file, reply
// rules), as bytes, opened as OpenMessageFile does. A file that fails
// part-way is not half-read: the caller keeps what it had.
ReadResult ReadWholeFile(const wxString& path, std::string& content);

// Creates or truncates a file to save received messages in, in place (see
// SaveFile for when a save does that). Regular files and character devices
// (/dev/null, say) open; FIFOs and sockets are refused rather than waited on.
bool CreateSaveFile(const wxString& path, wxFile& file);

#endif
