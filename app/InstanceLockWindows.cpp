#include "InstanceLock.h"

#include <windows.h>
#include <sddl.h>

struct InstanceLock::Hold
{
    explicit Hold (HANDLE madeMutex)
        : mutex (madeMutex)
    {
    }
    ~Hold() { CloseHandle (mutex); } // the mutex goes with its last handle

    const HANDLE mutex;
};

namespace
{
juce::String systemError (DWORD error)
{
    return "Windows error " + juce::String ((juce::uint32) error);
}

// The SID of the user the process runs as, as text ("S-1-5-21-…"); empty with the reason in
// problem when it cannot be read.
juce::String userSid (juce::String& problem)
{
    HANDLE token = nullptr;

    if (!OpenProcessToken (GetCurrentProcess(), TOKEN_QUERY, &token))
    {
        const auto error = GetLastError();
        problem = "this user's SID cannot be read (" + systemError (error) + ")";
        return {};
    }

    DWORD size = 0;
    GetTokenInformation (token, TokenUser, nullptr, 0, &size);
    juce::HeapBlock<char> buffer (juce::jmax<DWORD> (size, sizeof (TOKEN_USER)));
    LPWSTR text = nullptr;
    juce::String sid;

    if (GetTokenInformation (token, TokenUser, buffer.get(), size, &size) &&
        ConvertSidToStringSidW (reinterpret_cast<TOKEN_USER*> (buffer.get())->User.Sid, &text))
    {
        sid = juce::String (text);
        LocalFree (text);
    }
    else
    {
        const auto error = GetLastError();
        problem = "this user's SID cannot be read (" + systemError (error) + ")";
    }

    CloseHandle (token);
    return sid;
}
} // namespace

InstanceLock::InstanceLock (const juce::String& name)
{
    // The mutex's existence is the lock: whoever made it holds it until its process ends.
    const auto mutex = CreateMutexW (nullptr, FALSE, name.toWideCharPointer());
    const auto error = GetLastError();

    if (mutex == nullptr)
    {
        problem = "the lock " + name + " cannot be made (" + systemError (error) + ")";
    }
    else if (error == ERROR_ALREADY_EXISTS)
    {
        CloseHandle (mutex);
        state = State::held;
    }
    else
    {
        hold = std::make_unique<Hold> (mutex);
        state = State::taken;
    }
}

// Local\ is the namespace of the user's log-on session; the SID in the name keeps another
// account's mutex (of a program run as another user in the same session) from being this one.
std::unique_ptr<InstanceLock> InstanceLock::takeThisUsers()
{
    juce::String problem;
    const auto sid = userSid (problem);

    if (sid.isEmpty())
        return std::unique_ptr<InstanceLock> (new InstanceLock (State::failed, problem));

    return std::make_unique<InstanceLock> ("Local\\Brellomat-" + sid);
}

InstanceLock::InstanceLock (State stateToReport, juce::String why)
    : state (stateToReport),
      problem (std::move (why))
{
}

InstanceLock::~InstanceLock() = default;
