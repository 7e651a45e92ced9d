#include "ResourceLoader.h"

#include <wx/image.h>
#include <wx/mstream.h>

wxBitmap DecodeImageResource(const unsigned char* data, int length, long type)
{
    wxMemoryInputStream stream(data, length > 0 ? static_cast<size_t>(length) : 0);
    wxImage image(stream, static_cast<wxBitmapType>(type), -1);
    // The decoder has already logged why an image failed; a bitmap made from
    // an invalid image would only add a toolkit assertion on top of that.
    if (!image.IsOk())
        return wxBitmap();
    return wxBitmap(image, -1);
}
