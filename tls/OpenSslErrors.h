// OpenSSL's error queue in words: one short reason for what went wrong,
// never the queue's raw dump.
#ifndef QUILLON_TLS_OPENSSLERRORS_H
#define QUILLON_TLS_OPENSSLERRORS_H

#include <string>

// The reason OpenSSL gives for the earliest error in this thread's queue
// ("wrong version number"), or "unknown error" for an empty queue.
std::string FirstErrorReason();

// The earliest error of the TLS library in this thread's queue, or else the
// earliest of any library; 0 if the queue is empty.
unsigned long CauseInQueue();

// What a failure with the error `cause` means for the connection, in one
// short line: during the handshake, or on an open connection.
std::string FailureText(unsigned long cause, bool handshaking);

#endif
