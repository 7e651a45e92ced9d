/*
 * Pairs a recency list with a map of iterators into it, dropping the oldest sender beyond the
 * bound.
 */
#include "RecentSenders.h"

bool RecentSenders::Seen(const Endpoint& sender)
{
    const auto known = m_where.find(sender);
    if (known != m_where.end()) {
        // Splicing moves the node without invalidating the iterator the map holds.
        m_order.splice(m_order.begin(), m_order, known->second);
        return false;
    }
    m_order.push_front(sender);
    m_where.emplace(sender, m_order.begin());
    if (m_order.size() > m_bound) {
        // Erased first, while the list still holds the key.
        m_where.erase(m_order.back());
        m_order.pop_back();
    }
    return true;
}
