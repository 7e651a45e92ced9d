// The reply-rules file: rules that answer each request a peer sends.
//
//   when: 0x00 0x01 ?? ?? 0x00 0x06   // a request ends with these bytes
//   send: $3 $4 0x00 0x02             // one answer message; $N echoes byte N
//   send: "OK"                        // another, sent right after it
//   wait: 250                         // optional: answer 250 ms after the match
//
// Every line is cleaned as a message line is ("//" starts a comment, blanks
// and tabs at both ends go, LF or CR LF ends it, a zero byte ends its
// content) and then starts with one of the three keywords. What follows
// "when:" and "send:" is a message line of the grammar (formats/MessageLine.h),
// whose number form also takes "??" (any byte) after "when:" and "$N" (the
// byte that matched position N of the pattern) after "send:".
#ifndef QUILLON_FORMATS_REPLYRULES_H
#define QUILLON_FORMATS_REPLYRULES_H

#include "../messages/ReplyRule.h"

#include <string>
#include <vector>

// The longest wait a rule may ask for, in milliseconds.
constexpr int kMaxReplyWaitMs = 60000;

struct ReplyRulesError
{
    size_t line; // from 1
    std::string reason;
};

struct ReplyRules
{
    std::vector<ReplyRule> rules;        // the valid ones, in file order
    std::vector<ReplyRulesError> errors; // in line order; a rule with one is left out
};

// Reads a whole file's bytes.
ReplyRules ParseReplyRules(const std::string& content);

// The pattern of a when: line, its text after the keyword, cleaned: the
// bytes into `rule.pattern`, and which of them stand for any byte into
// `rule.any`. Empty when it is one, else the reason it is not.
std::string ReadReplyPattern(const std::string& text, ReplyRule& rule);

// "Error in reply rules, line 7: " and the reason.
std::string ReplyRulesErrorText(const ReplyRulesError& error);

// A rule's pattern and replies as the hex view shows them: two upper-case
// hex digits per byte, "??" for any byte, "$N" for an echo, one blank
// between ("00 01 ?? ??", "$3 $4 00 02").
std::string PatternHex(const ReplyRule& rule);
std::string ReplyHex(const ReplyTemplate& reply);

#endif
