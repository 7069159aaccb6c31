#pragma once

#include "platform/network/ClientCommand.h"

#include <memory>
#include <string>
#include <vector>

// A request to the game server: one or more commands, and after its answer the result. Requests
// are shared (std::shared_ptr): the sender may keep one and send it again; the network holds it
// until its answer is delivered, and the event names it.
class ClientRequest {
public:
    // Results of GetError.
    enum Result {
        RESULT_OK = 0,             // answered, every command done
        RESULT_RETRY = 1,          // the server is busy (503): sending again may work
        RESULT_COMMAND_FAILED = 2, // a command failed: GetErrorCommandCode, GetErrorCommandMessage
        RESULT_NETWORK_FAILED = 3, // no usable answer: transport, timeout, status, format, limits
        RESULT_CANCELLED = 4,
    };

    ClientRequest() = default;

    // Appends a command and returns it (owned by the request).
    ClientCommand& AddCommand(const String& name);
    void AddCommand(const ClientCommand& command);
    // Adds a parameter to the last command; false when the request has no command.
    bool AddParameter(const String& name, int value);
    bool AddParameter(const String& name, const String& value);
    bool AddParameter(const String& name, const std::wstring& value);

    int GetCommandQuantity() const { return static_cast<int>(mCommands.size()); }
    // The command at i, or null outside 0..quantity-1.
    ClientCommand* GetCommand(int i);
    const ClientCommand* GetCommand(int i) const;

    // The result of the last send (RESULT_OK before any).
    int GetError() const { return mError; }
    // For RESULT_COMMAND_FAILED: the code and message of the first command that failed; 0 and
    // empty otherwise.
    int GetErrorCommandCode() const { return mErrorCommandCode; }
    const std::wstring& GetErrorCommandMessage() const { return mErrorCommandMessage; }

    // Set by the network layer.
    void SetError(int result) { mError = result; }
    void SetErrorCommand(int code, const std::wstring& message);
    // Forgets the results of an earlier send.
    void ClearResponse();

private:
    std::vector<ClientCommand> mCommands;
    int mError = RESULT_OK;
    int mErrorCommandCode = 0;
    std::wstring mErrorCommandMessage;
};

using ClientRequestPtr = std::shared_ptr<ClientRequest>;
