// The Modbus TCP frames of the stand-in benchmarks: a Read Holding
// Registers request with its own transaction number, and the answer
// bench/modbus_rules.txt gives it. Plain strings, no toolkit, so that both
// the window's benchmark and the console program's peer use them.
#ifndef QUILLON_BENCH_MODBUSFRAMES_H
#define QUILLON_BENCH_MODBUSFRAMES_H

#include <string>

inline std::string ModbusRequest(unsigned transaction)
{
    return std::string{static_cast<char>(transaction >> 8 & 0xFF), static_cast<char>(transaction & 0xFF)} +
           std::string("\x00\x00\x00\x06\x01\x03\x00\x00\x00\x02", 10);
}

inline std::string ModbusAnswer(unsigned transaction)
{
    return std::string{static_cast<char>(transaction >> 8 & 0xFF), static_cast<char>(transaction & 0xFF)} +
           std::string("\x00\x00\x00\x07\x01\x03\x04\x01\x00\x01\x00", 11);
}

#endif
