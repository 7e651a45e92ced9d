#ifndef QUILLON_RESOURCES_RESOURCELOADER_H
#define QUILLON_RESOURCES_RESOURCELOADER_H

#include <wx/bitmap.h>

// Decodes an image held in the program's data (a whole PNG stream, say)
// into a bitmap. The bytes are read in place. On failure the toolkit logs
// why and the bitmap returned is invalid; callers use it as it is.
wxBitmap DecodeImageResource(const unsigned char* data, int length, long type);

#endif
