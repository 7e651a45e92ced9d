// The queues of messages: loaded ones to send, received blocks to save.
#ifndef QUILLON_MESSAGES_MESSAGEQUEUE_H
#define QUILLON_MESSAGES_MESSAGEQUEUE_H

#include <deque>
#include <string>

// 8-bit strings, consumed from the front.
using MessageQueue = std::deque<std::string>;

// The line end of the text files the program writes (the log file, saved
// received messages). Data bytes inside a line are never translated.
#ifdef _WIN32
inline constexpr char kTextLineEnd[] = "\r\n";
#else
inline constexpr char kTextLineEnd[] = "\n";
#endif

#endif
