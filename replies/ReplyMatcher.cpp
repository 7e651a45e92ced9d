#include "ReplyMatcher.h"

#include <algorithm>
#include <limits>
#include <map>
#include <utility>

namespace {

constexpr uint32_t kNone = std::numeric_limits<uint32_t>::max();

using Counts = std::array<uint32_t, 256>;

// The anchor of a rule: a fixed byte's position, counted from the end, at a
// distance already in use where the rule has one (preferring the byte with
// the fewest rules filed under it), else its last fixed byte. False for a
// rule made only of ??.
bool ChooseAnchor(const ReplyRule& rule, const std::map<size_t, Counts>& inUse, size_t& distance)
{
    const size_t length = rule.pattern.size();
    bool found = false;
    uint32_t fewest = kNone;
    for (size_t d = 0; d < length; ++d) {
        const size_t at = length - 1 - d;
        if (rule.any[at])
            continue;
        if (!found) {
            found = true;
            distance = d;
        }
        const auto used = inUse.find(d);
        if (used == inUse.end())
            continue;
        const uint32_t filed = used->second[static_cast<unsigned char>(rule.pattern[at])];
        if (fewest == kNone || filed < fewest) {
            fewest = filed;
            distance = d;
        }
    }
    return found;
}

// Whether the rule's pattern holds for the bytes that end at `end`.
bool Matches(const ReplyRule& rule, const std::string& history, size_t end)
{
    const size_t begin = end + 1 - rule.pattern.size();
    for (size_t i = 0; i < rule.pattern.size(); ++i) {
        if (!rule.any[i] && rule.pattern[i] != history[begin + i])
            return false;
    }
    return true;
}

} // namespace

ReplyMatcher::ReplyMatcher(std::vector<ReplyRule> rules)
    : m_rules(std::move(rules))
{
    std::map<size_t, Counts> counts;
    std::vector<std::pair<size_t, unsigned char>> anchors(m_rules.size());
    for (size_t i = 0; i < m_rules.size(); ++i) {
        const ReplyRule& rule = m_rules[i];
        anchors[i].first = kNone;
        if (rule.pattern.empty())
            continue; // no request is empty: such a rule never matches
        m_longest = std::max(m_longest, rule.pattern.size());
        size_t distance = 0;
        if (!ChooseAnchor(rule, counts, distance)) {
            m_anyOnly.push_back(static_cast<uint32_t>(i));
            continue;
        }
        const auto byte = static_cast<unsigned char>(rule.pattern[rule.pattern.size() - 1 - distance]);
        auto entry = counts.try_emplace(distance).first;
        ++entry->second[byte];
        anchors[i] = {distance, byte};
    }

    // Each distance's rules, byte by byte, in file order within a byte.
    std::map<size_t, size_t> slot; // distance -> its index in m_distances
    uint32_t next = 0;
    for (const auto& [distance, perByte] : counts) {
        Distance d{distance, {}};
        for (size_t b = 0; b < 256; ++b) {
            d.start[b] = next;
            next += perByte[b];
        }
        d.start[256] = next;
        slot[distance] = m_distances.size();
        m_distances.push_back(d);
    }
    m_filed.resize(next);
    std::vector<Counts> placed(m_distances.size(), Counts{});
    for (size_t i = 0; i < m_rules.size(); ++i) {
        if (anchors[i].first == kNone)
            continue;
        const size_t k = slot[anchors[i].first];
        const unsigned char byte = anchors[i].second;
        m_filed[m_distances[k].start[byte] + placed[k][byte]++] = static_cast<uint32_t>(i);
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

std::vector<ReplyMatcher::Match> ReplyMatcher::MatchAlone(std::string_view block) const
{
    Stream alone;
    std::vector<Match> matches;
    Scan(alone, block, matches);
    return matches;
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
    std::string& history = stream.history;
    const size_t first = history.size();
    history.append(bytes);
    for (size_t end = first; end < history.size(); ++end) {
        const long long rule = FirstMatchEndingAt(history, end, end + 1 - stream.from);
        if (rule < 0)
            continue;
        const size_t length = m_rules[static_cast<size_t>(rule)].pattern.size();
        matches.push_back({static_cast<size_t>(rule), history.substr(end + 1 - length, length)});
        stream.from = end + 1;
    }
    // Only the last bytes a pattern may still end with are kept, none that a
    // match took. They are moved to the front only once as many bytes are
    // dropped as kept, so a long pattern costs no copying at every call.
    const size_t tail = history.size() - std::min(history.size(), m_longest - 1);
    const size_t drop = std::max(stream.from, tail);
    if (drop > 0 && drop >= history.size() - drop) {
        history.erase(0, drop);
        stream.from -= std::min(stream.from, drop);
    }
}

long long ReplyMatcher::FirstMatchEndingAt(const std::string& history, size_t end, size_t available) const
{
    uint32_t best = kNone;
    for (const Distance& d : m_distances) {
        if (d.distance >= available)
            break;
        const auto byte = static_cast<unsigned char>(history[end - d.distance]);
        for (uint32_t k = d.start[byte]; k < d.start[byte + 1]; ++k) {
            const uint32_t index = m_filed[k];
            if (index >= best)
                break;
            const ReplyRule& rule = m_rules[index];
            if (rule.pattern.size() <= available && Matches(rule, history, end)) {
                best = index;
                break;
            }
        }
    }
    for (const uint32_t index : m_anyOnly) {
        if (index >= best)
            break;
        if (m_rules[index].pattern.size() <= available) {
            best = index;
            break;
        }
    }
    return best == kNone ? -1 : static_cast<long long>(best);
}
