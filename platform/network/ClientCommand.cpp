/*
 * Stores a command's parameters as UTF-8 text and reads back the columns of its answer, converting
 * a column on demand to text, wide text, int or double. SetResponse and ClearResponse replace or
 * empty the whole answer at once. Each column reader checks the index first and gives an empty
 * value outside the range.
 */
#include "platform/network/ClientCommand.h"

#include "platform/network/WireFormat.h"
#include "platform/utility/Utf16Conversion.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

void ClientCommand::AddParameter(const String& name, int value)
{
    // An int is stored as its decimal text, e.g. -12 as "-12", so every parameter value is a
    // string.
    mParameters.push_back({name, String(std::to_string(value))});
}

void ClientCommand::AddParameter(const String& name, const String& value)
{
    mParameters.push_back({name, value});
}

void ClientCommand::AddParameter(const String& name, const std::wstring& value)
{
    String utf8;
    Utf16ToUtf8(utf8, value);
    mParameters.push_back({name, utf8});
}

String ClientCommand::GetResponseColumn(int i) const
{
    if (i < 0 || i >= GetResponseColumnQuantity())
        return String();
    return String(mColumns[static_cast<size_t>(i)]);
}

std::wstring ClientCommand::GetResponseColumnW(int i) const
{
    if (i < 0 || i >= GetResponseColumnQuantity())
        return std::wstring();
    return WireFormat::DecodeUtf8(mColumns[static_cast<size_t>(i)]);
}

int ClientCommand::GetResponseColumnInt(int i) const
{
    if (i < 0 || i >= GetResponseColumnQuantity())
        return 0;
    // Columns hold no zero byte (the answer parser refuses them), so strtol stops inside.
    errno = 0;
    // strtol gives LONG_MAX or LONG_MIN when the number overflows long. Where long is wider than
    // int, the checks below clamp, e.g. "3000000000" gives INT_MAX.
    long value = std::strtol(mColumns[static_cast<size_t>(i)].c_str(), nullptr, 10);
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

double ClientCommand::GetResponseColumnDouble(int i) const
{
    if (i < 0 || i >= GetResponseColumnQuantity())
        return 0.0;
    // Text with no leading number, such as "abc", gives 0.0, the same as an index out of range.
    return std::strtod(mColumns[static_cast<size_t>(i)].c_str(), nullptr);
}

void ClientCommand::SetResponse(int errorCode, const std::wstring& message, std::vector<std::string> columns)
{
    mErrorCode = errorCode;
    mErrorMessage = message;
    // The whole answer is replaced at once, so no columns from an earlier answer remain.
    mColumns = std::move(columns);
}

void ClientCommand::ClearResponse()
{
    mErrorCode = 0;
    mErrorMessage.clear();
    mColumns.clear();
}
