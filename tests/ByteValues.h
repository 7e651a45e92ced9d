// Test data that holds every byte value.
#ifndef QUILLON_TESTS_BYTEVALUES_H
#define QUILLON_TESTS_BYTEVALUES_H

#include <string>

// The bytes `from` to `to`, in order; all 256 by default.
inline std::string ByteValues(int from = 0, int to = 255)
{
    std::string bytes;
    for (int value = from; value <= to; ++value)
        bytes += static_cast<char>(value);
    return bytes;
}

#endif
