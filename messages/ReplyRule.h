// A reply rule: the bytes a request ends with, some of them any byte, and
// the messages that answer it. Made by the reply-rules file format, used
// by the matcher; neither needs the other.
#ifndef QUILLON_MESSAGES_REPLYRULE_H
#define QUILLON_MESSAGES_REPLYRULE_H

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

// One reply: fixed bytes, some of which are replaced by bytes of the request.
struct ReplyTemplate
{
    std::string bytes; // the reply, with a placeholder byte where an echo goes
    // (offset in `bytes`, position in the pattern from 0) for each echo
    std::vector<std::pair<size_t, size_t>> echoes;
    std::string text; // the line as written, after "send:"
};

struct ReplyRule
{
    size_t line = 0;                  // the rule's "when:" line in its file, from 1
    std::string whenText;             // the pattern as written, after "when:"
    std::string pattern;              // at least one byte; those marked in `any` are ignored
    std::vector<bool> any;            // per byte of `pattern`: stands for any byte
    std::vector<ReplyTemplate> sends; // at least one, sent in this order
    int waitMs = 0;                   // from the match to the replies
};

#endif
