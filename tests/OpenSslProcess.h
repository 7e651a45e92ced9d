// The `openssl` command as a peer in a process of its own (s_server,
// s_client), its standard input a pipe the test writes to, its output in
// files. Always ended when the object goes. POSIX only: under Wine a test
// program cannot start it, and started() is false there.
#ifndef QUILLON_TESTS_OPENSSLPROCESS_H
#define QUILLON_TESTS_OPENSSLPROCESS_H

#include <string>
#include <thread>
#include <vector>

class OpenSslProcess
{
public:
    // Runs `openssl ARGUMENTS...`; its standard output and error go to
    // files in `folder`, named after `name`.
    OpenSslProcess(const std::vector<std::string>& arguments, const std::string& folder,
                   const std::string& name);
    ~OpenSslProcess();
    OpenSslProcess(const OpenSslProcess&) = delete;
    OpenSslProcess& operator=(const OpenSslProcess&) = delete;

    bool started() const { return m_pid > 0; }
    // Writes `bytes` to its standard input on a thread of its own, as fast
    // as it reads them.
    void Input(std::string bytes);
    // Whether it has ended, waiting at most `seconds`; its exit status in
    // `status` if so.
    bool Ended(double seconds, int& status);

    const std::string& outPath() const { return m_outPath; }
    std::string Out() const;
    std::string Err() const;

private:
    void Stop();

    int m_pid = -1;
    int m_input = -1; // the pipe's end the test writes to
    std::thread m_writer;
    std::string m_outPath;
    std::string m_errPath;
    bool m_ended = false;
};

// Whether something accepts TCP connections on 127.0.0.1:`port`, asked by
// connecting until `seconds` pass.
bool WaitForListener(int port, double seconds = 20);

#endif
