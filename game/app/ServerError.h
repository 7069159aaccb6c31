#pragma once

// The game server's error codes: the session code of a SessionEvent and the code of a failed
// command speak the same numbers.
namespace ServerError {
enum : int {
    ERROR_OK = 0,
    ERROR_NOTAUTHORIZED = 1,
    ERROR_NEWSESSIONID = 2,
    ERROR_INVALIDVERSION = 3,
    ERROR_WRONGNICKNAME = 4,
    ERROR_WRONGPASSWORD = 5,
    ERROR_ILLEGALTIMESTAMP = 6,
    ERROR_WRONGARGUMENTS = 7,
    ERROR_INTERNALERROR = 8,
    ERROR_EXTERNALERROR = 9,
    ERROR_MULTIPLEACCESS = 10,
    ERROR_SEASONOVER = 11,
    ERROR_INVALIDEDITION = 12,
    ERROR_INVALIDCREDIT = 13,
    ERROR_NOTOURNAMENT = 14,
    ERROR_WRONGCOMMAND = 15,
    ERROR_WRONGPACKETHASH = 16,
};
constexpr int Count = 17;

// The name of a code as the player sees it ("ERROR_INVALIDCREDIT" for 13); null for a code
// outside 0 to 16.
constexpr const wchar_t* GetName(int code)
{
    constexpr const wchar_t* names[Count] = {
        L"ERROR_OK",           L"ERROR_NOTAUTHORIZED",    L"ERROR_NEWSESSIONID",   L"ERROR_INVALIDVERSION",
        L"ERROR_WRONGNICKNAME", L"ERROR_WRONGPASSWORD",   L"ERROR_ILLEGALTIMESTAMP", L"ERROR_WRONGARGUMENTS",
        L"ERROR_INTERNALERROR", L"ERROR_EXTERNALERROR",   L"ERROR_MULTIPLEACCESS", L"ERROR_SEASONOVER",
        L"ERROR_INVALIDEDITION", L"ERROR_INVALIDCREDIT",  L"ERROR_NOTOURNAMENT",   L"ERROR_WRONGCOMMAND",
        L"ERROR_WRONGPACKETHASH",
    };
    return code >= 0 && code < Count ? names[code] : nullptr;
}
} // namespace ServerError
