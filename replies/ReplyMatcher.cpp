#include "ReplyMatcher.h"

#include <algorithm>
#include <limits>
#include <map>
#include <utility>

namespace {

constexpr uint32_t kNone = std::numeric_limits<uint32_t>::max();
constexpr size_t kBuckets = 4096; // a slot's bitmap of used buckets is 64 words
constexpr size_t kFewFarBytes = 16;

size_t Bucket(char nearByte, char farByte)
{
    return (static_cast<size_t>(static_cast<unsigned char>(nearByte)) << 4) ^
           static_cast<unsigned char>(farByte);
}

using Pair = std::pair<uint32_t, uint32_t>;               // (near, far) distances from the end
using PairCounts = std::map<Pair, std::vector<uint32_t>>; // rules per bucket of each pair in use

// The two fixed bytes a rule is filed under: a pair of distances already in
// use where the rule has fixed bytes at both (the one whose bucket holds
// the fewest rules), else its last and its first fixed byte, farthest
// apart. `fixed` holds the rule's fixed distances, nearest first.
Pair ChoosePair(const std::vector<std::pair<uint32_t, char>>& fixed, const std::map<uint32_t, char>& byteAt,
                const PairCounts& inUse)
{
    Pair chosen{fixed.front().first, fixed.back().first};
    uint32_t fewest = kNone;
    for (const auto& [pair, buckets] : inUse) {
        const auto nearByte = byteAt.find(pair.first);
        const auto farByte = byteAt.find(pair.second);
        if (nearByte == byteAt.end() || farByte == byteAt.end())
            continue;
        const uint32_t filed = buckets[Bucket(nearByte->second, farByte->second)];
        if (fewest == kNone || filed < fewest) {
            fewest = filed;
            chosen = pair;
        }
    }
    return chosen;
}

} // namespace

ReplyMatcher::ReplyMatcher(std::vector<ReplyRule> rules)
    : m_rules(std::move(rules)),
      m_fixed(m_rules.size())
{
    PairCounts counts;
    std::vector<Pair> pairs(m_rules.size());
    std::vector<Filed> entries(m_rules.size());
    std::vector<bool> filed(m_rules.size(), false);
    for (size_t i = 0; i < m_rules.size(); ++i) {
        const ReplyRule& rule = m_rules[i];
        const size_t length = rule.pattern.size();
        if (length == 0)
            continue; // no request is empty: such a rule never matches
        m_longest = std::max(m_longest, length);
        std::map<uint32_t, char> byteAt;
        for (size_t at = length; at-- > 0;) {
            if (rule.any[at])
                continue;
            const auto distance = static_cast<uint32_t>(length - 1 - at);
            m_fixed[i].emplace_back(distance, rule.pattern[at]);
            byteAt[distance] = rule.pattern[at];
        }
        if (m_fixed[i].empty()) {
            m_anyOnly.push_back(static_cast<uint32_t>(i));
            continue;
        }
        const Pair pair = ChoosePair(m_fixed[i], byteAt, counts);
        entries[i] = {static_cast<uint32_t>(i), static_cast<uint32_t>(length), byteAt[pair.first],
                      byteAt[pair.second]};
        auto& buckets = counts.try_emplace(pair, std::vector<uint32_t>(kBuckets, 0)).first->second;
        ++buckets[Bucket(entries[i].nearByte, entries[i].farByte)];
        pairs[i] = pair;
        filed[i] = true;
    }

    // Each pair's rules, bucket by bucket, in file order within a bucket.
    std::map<Pair, size_t> slotOf;
    uint32_t next = 0;
    for (const auto& [pair, buckets] : counts) {
        slotOf[pair] = m_slots.size();
        Slot slot{pair.first, pair.second, m_starts.size(), {}};
        for (size_t b = 0; b < kBuckets; ++b) {
            m_starts.push_back(next);
            next += buckets[b];
            if (buckets[b] > 0)
                slot.used[b / 64] |= uint64_t{1} << (b % 64);
        }
        m_slots.push_back(slot);
        m_starts.push_back(next);
    }
    m_filed.resize(next);
    std::vector<uint32_t> placed(m_starts.size(), 0);
    for (size_t i = 0; i < m_rules.size(); ++i) {
        if (!filed[i])
            continue;
        const size_t at = m_slots[slotOf[pairs[i]]].first + Bucket(entries[i].nearByte, entries[i].farByte);
        m_filed[m_starts[at] + placed[at]++] = entries[i];
    }
    std::sort(m_slots.begin(), m_slots.end(),
              [](const Slot& a, const Slot& b) { return a.farDistance < b.farDistance; });
    for (size_t i = 0; i < m_slots.size(); ++i) {
        if (m_groups.empty() || m_groups.back().farDistance != m_slots[i].farDistance)
            m_groups.push_back({m_slots[i].farDistance, {}, i, 0, false});
        ++m_groups.back().slots;
    }
    for (size_t i = 0; i < m_rules.size(); ++i) {
        if (!filed[i])
            continue;
        const auto group = std::find_if(m_groups.begin(), m_groups.end(),
                                        [&](const FarGroup& g) { return g.farDistance == pairs[i].second; });
        const auto byte = static_cast<unsigned char>(entries[i].farByte);
        group->farBytes[byte / 64] |= uint64_t{1} << (byte % 64);
    }
    // A byte that passes the far bytes' look-up costs each slot's look-up
    // too, out of line: worth it only where few bytes pass.
    for (FarGroup& group : m_groups) {
        size_t farBytes = 0;
        for (uint64_t word : group.farBytes) {
            for (; word != 0; word &= word - 1)
                ++farBytes;
        }
        group.together = group.slots > 1 && farBytes <= kFewFarBytes;
    }
}

std::vector<ReplyMatcher::Match> ReplyMatcher::Feed(std::string_view bytes)
{
    std::vector<Match> matches;
    Scan(m_stream, bytes, matches);
    return matches;
}

void ReplyMatcher::Reset()
{
    m_stream = Stream();
}

std::vector<std::string> ReplyMatcher::Replies(const Match& match) const
{
    std::vector<std::string> replies;
    for (const ReplyTemplate& send : m_rules[match.rule].sends) {
        std::string reply = send.bytes;
        for (const auto& [offset, position] : send.echoes)
            reply[offset] = match.request[position];
        replies.push_back(std::move(reply));
    }
    return replies;
}

void ReplyMatcher::Scan(Stream& stream, std::string_view bytes, std::vector<Match>& matches) const
{
    if (m_longest == 0)
        return; // no rule can match
    const size_t first = stream.history.size();
    stream.history.append(bytes);
    if (m_anyOnly.empty())
        ScanBySlots(stream, first, matches);
    else
        ScanByteByByte(stream, first, matches);
    // Only the last bytes a pattern may still end with are kept, none that a
    // match took. They are moved to the front only once as many bytes are
    // dropped as kept, so a long pattern costs no copying at every call.
    std::string& history = stream.history;
    const size_t tail = history.size() - std::min(history.size(), m_longest - 1);
    const size_t drop = std::max(stream.from, tail);
    if (drop > 0 && drop >= history.size() - drop) {
        history.erase(0, drop);
        stream.from -= std::min(stream.from, drop);
    }
}

// The hot loop of a flood, one pair of distances at a time over a stretch
// of bytes, so that each pass keeps its pair and its bitmap at hand: the
// rules whose two bytes are in place are noted, and only those are then
// compared in full, in the order of the bytes they end at.
void ReplyMatcher::ScanBySlots(Stream& stream, size_t first, std::vector<Match>& matches) const
{
    constexpr size_t kStretch = 4096; // bounds the notes however large a read
    const std::string& history = stream.history;
    const char* const data = history.data();
    std::vector<std::pair<size_t, uint32_t>> candidates; // (end, rule)
    for (size_t from = first; from < history.size(); from += kStretch) {
        const size_t to = std::min(history.size(), from + kStretch);
        candidates.clear();
        for (const FarGroup& group : m_groups) {
            // Kept in registers for the whole pass: the distances and the
            // bitmap; a byte that may end a match is rare, and handled out
            // of line.
            const size_t start = std::max<size_t>(from, group.farDistance);
            if (group.together) {
                const char* farByte = data + start - group.farDistance;
                const uint64_t* const farBytes = group.farBytes.data();
                for (size_t end = start; end < to; ++end, ++farByte) {
                    const auto byte = static_cast<unsigned char>(*farByte);
                    if (farBytes[byte / 64] >> (byte % 64) & 1)
                        NoteGroupCandidates(group, end, data, candidates);
                }
                continue;
            }
            for (size_t i = group.firstSlot; i < group.firstSlot + group.slots; ++i) {
                const Slot& slot = m_slots[i];
                const char* nearByte = data + start - slot.nearDistance;
                const char* farByte = data + start - slot.farDistance;
                const uint64_t* const used = slot.used.data();
                for (size_t end = start; end < to; ++end, ++nearByte, ++farByte) {
                    const size_t key = Bucket(*nearByte, *farByte);
                    if (used[key / 64] >> (key % 64) & 1)
                        NoteCandidates(slot, key, end, data, candidates);
                }
            }
        }
        std::sort(candidates.begin(), candidates.end());
        for (const auto& [end, rule] : candidates) {
            const size_t length = m_rules[rule].pattern.size();
            // The first rule in file order to hold at a byte takes it; a
            // later one there finds the byte taken.
            if (end < stream.from || length > end + 1 - stream.from || !Holds(rule, data + end))
                continue;
            matches.push_back({rule, history.substr(end + 1 - length, length)});
            stream.from = end + 1;
        }
    }
}

// Out of line, so that the pass above keeps all it needs in registers.
#if defined(__GNUC__)
__attribute__((noinline))
#endif
void ReplyMatcher::NoteCandidates(const Slot& slot, size_t key, size_t end, const char* data,
                                  std::vector<std::pair<size_t, uint32_t>>& candidates) const
{
    const char nearByte = data[end - slot.nearDistance];
    const char farByte = data[end - slot.farDistance];
    for (uint32_t k = m_starts[slot.first + key], last = m_starts[slot.first + key + 1]; k < last; ++k) {
        const Filed& f = m_filed[k];
        if (f.length <= end + 1 && f.nearByte == nearByte && f.farByte == farByte)
            candidates.emplace_back(end, f.rule);
    }
}

#if defined(__GNUC__)
__attribute__((noinline))
#endif
void ReplyMatcher::NoteGroupCandidates(const FarGroup& group, size_t end, const char* data,
                                       std::vector<std::pair<size_t, uint32_t>>& candidates) const
{
    for (size_t i = group.firstSlot; i < group.firstSlot + group.slots; ++i) {
        const Slot& slot = m_slots[i];
        const size_t key = Bucket(data[end - slot.nearDistance], data[end - slot.farDistance]);
        if (slot.used[key / 64] >> (key % 64) & 1)
            NoteCandidates(slot, key, end, data, candidates);
    }
}

// Where rules made only of ?? are loaded, every byte may end a match, so
// each byte asks every pair of distances in turn, and those rules.
void ReplyMatcher::ScanByteByByte(Stream& stream, size_t first, std::vector<Match>& matches) const
{
    const std::string& history = stream.history;
    const char* const data = history.data();
    for (size_t end = first; end < history.size(); ++end) {
        const size_t available = end + 1 - stream.from;
        uint32_t best = kNone;
        for (const Slot& slot : m_slots) {
            if (slot.farDistance >= available)
                break; // and so are the slots after it
            const char nearByte = data[end - slot.nearDistance];
            const char farByte = data[end - slot.farDistance];
            const size_t bucket = slot.first + Bucket(nearByte, farByte);
            for (uint32_t k = m_starts[bucket], last = m_starts[bucket + 1]; k < last; ++k) {
                const Filed& f = m_filed[k];
                if (f.rule >= best)
                    break;
                if (f.length <= available && f.nearByte == nearByte && f.farByte == farByte &&
                    Holds(f.rule, data + end)) {
                    best = f.rule;
                    break;
                }
            }
        }
        for (const uint32_t rule : m_anyOnly) {
            if (rule >= best)
                break;
            if (m_rules[rule].pattern.size() <= available) {
                best = rule;
                break;
            }
        }
        if (best == kNone)
            continue;
        const size_t length = m_rules[best].pattern.size();
        matches.push_back({best, history.substr(end + 1 - length, length)});
        stream.from = end + 1;
    }
}

bool ReplyMatcher::Holds(uint32_t rule, const char* end) const
{
    for (const auto& [distance, byte] : m_fixed[rule]) {
        if (*(end - distance) != byte)
            return false;
    }
    return true;
}
