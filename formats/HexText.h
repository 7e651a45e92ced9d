// Bytes as hex text, the way people read binary protocols: two upper-case
// hex digits per byte, one blank between bytes ("00 01 FF").
#ifndef QUILLON_FORMATS_HEXTEXT_H
#define QUILLON_FORMATS_HEXTEXT_H

#include <string>

// Every byte, zero bytes included; empty for no bytes. Plain ASCII.
std::string HexText(const std::string& bytes);

#endif
