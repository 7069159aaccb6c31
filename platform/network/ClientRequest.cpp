/*
 * Builds a request as a list of commands, sending each parameter to the last command added. It
 * also holds the result that the network layer records after a send. ClearResponse resets the
 * request's own result and every command's answer, so the same request can be sent again.
 */
#include "platform/network/ClientRequest.h"

ClientCommand& ClientRequest::AddCommand(const String& name)
{
    // The returned reference points into a vector, so adding another command may move it. Use it
    // before the next AddCommand.
    mCommands.emplace_back(name);
    return mCommands.back();
}

void ClientRequest::AddCommand(const ClientCommand& command)
{
    mCommands.push_back(command);
}

bool ClientRequest::AddParameter(const String& name, int value)
{
    // Parameters only ever go to the last command, so a caller adds a command before its
    // parameters.
    if (mCommands.empty())
        return false;
    mCommands.back().AddParameter(name, value);
    return true;
}

bool ClientRequest::AddParameter(const String& name, const String& value)
{
    if (mCommands.empty())
        return false;
    mCommands.back().AddParameter(name, value);
    return true;
}

bool ClientRequest::AddParameter(const String& name, const std::wstring& value)
{
    if (mCommands.empty())
        return false;
    mCommands.back().AddParameter(name, value);
    return true;
}

ClientCommand* ClientRequest::GetCommand(int i)
{
    if (i < 0 || i >= GetCommandQuantity())
        return nullptr;
    // Pointers handed out here are also invalidated when a later AddCommand grows the vector.
    return &mCommands[static_cast<size_t>(i)];
}

const ClientCommand* ClientRequest::GetCommand(int i) const
{
    if (i < 0 || i >= GetCommandQuantity())
        return nullptr;
    return &mCommands[static_cast<size_t>(i)];
}

void ClientRequest::SetErrorCommand(int code, const std::wstring& message)
{
    mErrorCommandCode = code;
    mErrorCommandMessage = message;
}

void ClientRequest::ClearResponse()
{
    mError = RESULT_OK;
    mErrorCommandCode = 0;
    mErrorCommandMessage.clear();
    for (ClientCommand& command : mCommands)
        command.ClearResponse();
}
