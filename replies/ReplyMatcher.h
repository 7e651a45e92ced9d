// Finds the requests that reply rules answer in the bytes a peer sends, and
// makes their replies. Bytes in, replies out: no window, no socket.
//
// At each byte, the first rule in file order whose pattern ends there
// matches; matching goes on after the matched bytes, so matches never
// overlap. Bytes that match nothing are passed by, but stay available to a
// longer pattern that ends later.
//
// Each rule is indexed by one fixed byte of its pattern (its anchor) and
// that byte's distance from the pattern's end. At each received byte only
// the few distances in use are looked up, and only the rules filed under
// the bytes found there are compared in full, against the last bytes
// received. Rules are given anchors that share distances, so that a flood
// costs a look-up or two per byte however many rules there are.
#ifndef QUILLON_REPLIES_REPLYMATCHER_H
#define QUILLON_REPLIES_REPLYMATCHER_H

#include "../messages/ReplyRule.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class ReplyMatcher
{
public:
    struct Match
    {
        size_t rule;         // index in Rules(), which is file order
        std::string request; // the bytes the pattern matched
    };

    // Matches nothing.
    ReplyMatcher() = default;
    explicit ReplyMatcher(std::vector<ReplyRule> rules);

    const std::vector<ReplyRule>& Rules() const { return m_rules; }

    // The next bytes of a connection's stream: the matches that end in
    // them, in order. A request split over several calls matches.
    std::vector<Match> Feed(std::string_view bytes);
    // A new connection: nothing received so far counts any more.
    void Reset();
    // One block on its own, as a datagram is: nothing carried in or out.
    std::vector<Match> MatchAlone(std::string_view block) const;

    // The replies to a match, in the order of the rule's send lines, with
    // the request's bytes in place of the echoes.
    std::vector<std::string> Replies(const Match& match) const;

private:
    // What a stream carries from one call to the next.
    struct Stream
    {
        std::string history; // recent bytes received, oldest first
        size_t from = 0;     // in `history`: the first byte no match has taken
    };
    // Rule indices filed by anchor byte, for one distance from the end.
    struct Distance
    {
        size_t distance;
        std::array<uint32_t, 257> start; // rules of byte b: m_filed[start[b]] to m_filed[start[b + 1]]
    };

    void Scan(Stream& stream, std::string_view bytes, std::vector<Match>& matches) const;
    // The first rule in file order matching the bytes that end at `end` of
    // `history`, of which `available` may belong to a request; -1 if none.
    long long FirstMatchEndingAt(const std::string& history, size_t end, size_t available) const;

    std::vector<ReplyRule> m_rules;
    std::vector<Distance> m_distances; // nearest the end first
    std::vector<uint32_t> m_filed;     // rule indices, ascending within each byte
    std::vector<uint32_t> m_anyOnly;   // rules made only of ??, ascending
    size_t m_longest = 0;              // the longest pattern
    Stream m_stream;
};

#endif
