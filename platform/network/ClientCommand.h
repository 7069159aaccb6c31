#pragma once

#include "runtime/String.h"

#include <string>
#include <vector>

// One named command of a server request: its parameters in the order added, and after the answer
// the command's error code, message and answer columns. Texts travel as UTF-8; wide texts are
// converted on the way in and out.
class ClientCommand {
public:
    struct Parameter {
        String name;
        String value; // UTF-8 (an int as its decimal text)
    };

    explicit ClientCommand(const String& name) : mName(name) {}

    const String& GetName() const { return mName; }

    void AddParameter(const String& name, int value);
    void AddParameter(const String& name, const String& value);
    void AddParameter(const String& name, const std::wstring& value);
    const std::vector<Parameter>& GetParameters() const { return mParameters; }

    // The answer's columns; every read outside 0..quantity-1 gives the empty value (0, "").
    int GetResponseColumnQuantity() const { return static_cast<int>(mColumns.size()); }
    String GetResponseColumn(int i) const;
    std::wstring GetResponseColumnW(int i) const;
    // The column's leading decimal number (an optional sign and digits, clamped to int); 0 when
    // it has none.
    int GetResponseColumnInt(int i) const;
    // The column's leading decimal number with fraction and exponent; 0 when it has none.
    double GetResponseColumnDouble(int i) const;

    // The server's code for this command (0 done) and its message.
    int GetErrorCode() const { return mErrorCode; }
    const std::wstring& GetErrorMessage() const { return mErrorMessage; }

    // Stores an answer (the network layer does this on the main thread).
    void SetResponse(int errorCode, const std::wstring& message, std::vector<std::string> columns);
    // Forgets an earlier answer before the command is sent again.
    void ClearResponse();

private:
    String mName;
    std::vector<Parameter> mParameters;
    int mErrorCode = 0;
    std::wstring mErrorMessage;
    std::vector<std::string> mColumns;
};
