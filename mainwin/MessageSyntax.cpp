// The message-line grammar under the names the window has always offered;
// the grammar itself is formats/MessageLine, free of the window.
#include "CtrlWin.h"

#include "../formats/MessageLine.h"

void CtrlWin::TakeOutComments(std::string& line)
{
    ::TakeOutComments(line);
}

void CtrlWin::TakeOutSpaces(std::string& line)
{
    ::TakeOutSpaces(line);
}

bool CtrlWin::CheckValidMessage(const std::string& line)
{
    return ::CheckValidMessage(line);
}

bool CtrlWin::IsDecimalOrHexa(const std::string& token)
{
    return ::IsDecimalOrHexa(token);
}

bool CtrlWin::IsHexadecimal(const std::string& token)
{
    return ::IsHexadecimal(token);
}

std::string CtrlWin::ConvertMessage(const std::string& line)
{
    return ::ConvertMessage(line);
}
