#pragma once

#include "runtime/String.h"

#include <atomic>
#include <memory>

// One client connection as its caller sees it: the caller requests transitions and polls the
// state; a worker does the network work. States (getState):
//   0 offline, no connection requested yet      5 receiving
//   1 online and idle (also after an answer      6 answer received, ready to be taken
//     was taken, and after a failed connect)     7 disconnecting after a failure
//   2 connecting                                 8 answer taken while the connection was in
//   3 connected, ready to send                     neither idle state
//   4 sending
class Connection {
public:
    Connection() = default;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    virtual ~Connection() = default;

    // True once the worker has made a step since creation (cleared when destruction is asked).
    virtual bool hasStepped() = 0;
    // The connection state, 0 to 8 (above).
    virtual int getState() = 0;
    // The pending error text, as a copy, and clears it; empty when no error is pending.
    virtual String getErrorText() = 0;
    // Asks for a connect (from the idle states); the worker makes it at its next step.
    virtual void connect() = 0;
    // Asks for the socket to be closed when connected. While a connect is under way it waits on
    // the calling thread for it to finish, at most one worker step (200 ms by default); a frame
    // loop should not call it.
    virtual void disconnect() = 0;
    // Hands over a request (copied) to be sent when connected. The answer may be at most
    // maxAnswerBytes long, header included; a longer one fails the exchange.
    virtual void send(const char* data, int length, int maxAnswerBytes) = 0;
    // In state 6 hands the caller the answer (length + 1 bytes, zero-terminated; the caller owns
    // it) and its length; otherwise both stay empty and an error is set.
    virtual void receive(std::unique_ptr<char[]>& data, int& length) = 0;
    // Bytes of the answer received so far, in states 5 and 6; else 0.
    virtual int getReceivedCount() = 0;
    // Cuts a running or pending receive short; the exchange then ends without an answer.
    virtual void abortReceive() = 0;
    // The abort flag, in states 5 and 6; else false.
    virtual bool isAborted() = 0;

protected:
    std::atomic<int> mState{0};
};
