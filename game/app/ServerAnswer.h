#pragma once

#include "runtime/String.h"

class ClientRequest;
class Event;

// What a requesting state does with the answer to one of its server requests. The states share
// the first part of their answer handling: a session error or a failed request fills one of the
// network boxes; a request that succeeded is the state's to read; a cancelled one ends quietly.
// The state then adds its own ending (opening the dialog, the registered flag, saving).
struct ServerAnswer {
    enum Outcome {
        NotAnAnswer, // the event is neither a SessionEvent nor a NetworkEvent with a request
        Succeeded,   // every command was answered: the state reads them; dialog is "messagebox"
        Failed,      // dialog names the box to open, its text set
        Cancelled,   // nothing more happens
    };

    Outcome outcome = NotAnAnswer;
    // The dialog to open: "messagebox" at first, "networkbox" or "networkbox_retry" on a failure.
    String dialog = "messagebox";
    // The answered request (owned by whoever sent it), null for NotAnAnswer.
    ClientRequest* request = nullptr;
    // The session code of a SessionEvent (0: the session is fine).
    int sessionCode = 0;

    // Reads the event as the answer of a request and, for a failure, sets the box's text in the
    // running GUI system; opens nothing.
    static ServerAnswer Read(const Event& event);
    // Turns this answer into a network failure: the network box with "message_network_error"
    // (for an answer that succeeded but brought nothing usable).
    void FailAsNetworkError();
};
