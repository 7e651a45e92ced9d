// How long one read step of a role may spend reading: enough for megabytes
// a second, short enough that the window stays live meanwhile.
#ifndef QUILLON_ENGINE_READBUDGET_H
#define QUILLON_ENGINE_READBUDGET_H

#include <chrono>

inline constexpr std::chrono::milliseconds kReadBudget{20};

#endif
