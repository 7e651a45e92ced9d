// The received-data log file: every block received, in either role, is
// appended as one record with the local date and time.
#ifndef QUILLON_ENGINE_RECEIVEDLOGFILE_H
#define QUILLON_ENGINE_RECEIVEDLOGFILE_H

#include <wx/string.h>

#include <ctime>
#include <fstream>
#include <functional>
#include <string>

class ReceivedLogFile
{
public:
    // Told when the file stops recording (it could not be opened, or a
    // write failed); said once in the log too.
    using Failed = std::function<void()>;
    explicit ReceivedLogFile(Failed failed);

    // Opens `path` for appending, and says so. Received data is not
    // recorded until then, nor after a failure.
    void Open(const wxString& path);
    void Write(const std::string& block);
    void Close() { m_file.close(); }
    bool Recording() const { return m_file.is_open() && m_file.good(); }

private:
    void Fail(const wxString& line);

    Failed m_failed;
    wxString m_path;
    std::ofstream m_file;
    bool m_failureReported = false;
    // The head of the records of one second, made once that second, and
    // the record being written: a flood writes thousands a second.
    time_t m_headTime = -1;
    std::string m_head;
    std::string m_record;
};

#endif
