// Finds the requests that reply rules answer in the bytes a peer sends, and
// makes their replies. Bytes in, replies out: no window, no socket.
//
// At each byte, the first rule in file order whose pattern ends there
// matches; matching goes on after the matched bytes, so matches never
// overlap. Bytes that match nothing are passed by, but stay available to a
// longer pattern that ends later.
//
// Each rule is filed under two fixed bytes of its pattern, at a pair of
// distances from the pattern's end that other rules share where they can (a
// frame's first and last byte, say). The bytes received are passed over once
// for each pair in use, which the rules of one protocol share, looking up
// the two bytes found there; only the rules filed under both are compared
// in full, against the last bytes received. A flood so costs a few look-ups
// a byte, not one comparison per rule.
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
    // A new connection, or a block to be matched on its own, as a datagram
    // is: nothing received so far counts any more.
    void Reset();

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
    // A rule as filed, with its bytes at its slot's two distances.
    struct Filed
    {
        uint32_t rule;
        uint32_t length;
        char nearByte;
        char farByte;
    };
    // The rules filed under one pair of distances from the end, by a hash of
    // the two bytes found there: those of bucket b are m_filed[m_starts[first
    // + b]] to m_filed[m_starts[first + b + 1]].
    struct Slot
    {
        uint32_t nearDistance;
        uint32_t farDistance; // at least nearDistance
        size_t first;
        // The buckets that hold a rule, one bit each: most bytes of a flood
        // are passed by on this alone, which stays in the processor's
        // nearest cache however many pairs are in use.
        std::array<uint64_t, 64> used;
    };

    // Slots that share their far distance. Where there are several and
    // their rules have few far bytes between them (a frame's start byte,
    // say), they are passed over together: a byte whose far byte is none of
    // those is passed by with one look-up for them all.
    struct FarGroup
    {
        uint32_t farDistance;
        std::array<uint64_t, 4> farBytes; // one bit per byte value
        size_t firstSlot;
        size_t slots;
        bool together;
    };

    void Scan(Stream& stream, std::string_view bytes, std::vector<Match>& matches) const;
    // The matches that end at or after `first` in the stream's history.
    void ScanBySlots(Stream& stream, size_t first, std::vector<Match>& matches) const;
    void ScanByteByByte(Stream& stream, size_t first, std::vector<Match>& matches) const;
    // Notes the rules of a used bucket whose two bytes are in place for a
    // match ending at `end`.
    void NoteCandidates(const Slot& slot, size_t key, size_t end, const char* data,
                        std::vector<std::pair<size_t, uint32_t>>& candidates) const;
    // The same for every slot of a group, where a far byte of theirs is in place.
    void NoteGroupCandidates(const FarGroup& group, size_t end, const char* data,
                             std::vector<std::pair<size_t, uint32_t>>& candidates) const;
    // Whether every fixed byte of the rule's pattern is in place for the
    // pattern to end at `end`.
    bool Holds(uint32_t rule, const char* end) const;

    std::vector<ReplyRule> m_rules;
    std::vector<std::vector<std::pair<uint32_t, char>>> m_fixed; // per rule: (distance from the end, byte)
    std::vector<Slot> m_slots;                                   // by farDistance, smallest first
    std::vector<FarGroup> m_groups;                              // of m_slots, in order
    std::vector<uint32_t> m_starts;                              // each slot's buckets
    std::vector<Filed> m_filed;                                  // ascending rule index within each bucket
    std::vector<uint32_t> m_anyOnly;                             // rules made only of ??, ascending
    size_t m_longest = 0;                                        // the longest pattern
    Stream m_stream;
};

#endif
