#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/** One user's hold on being that user's one running Brellomat, from its taking until it is
    destroyed or the process ends (the system lets go of it then: none is ever left behind).
    Each user's lock is in a place only that user can write, so no account can take or block
    another's. Linux: a file locked with flock, in $XDG_RUNTIME_DIR or else in the home
    folder. Windows: a mutex in the session's namespace named after the user's SID. */
class InstanceLock
{
public:
    enum class State
    {
        taken, // this process holds it
        held, // another process of the same user holds it
        failed // it could not be tried: getProblem() says why
    };

    /** Tries once, without waiting, to take the lock named: on Linux the path of its file,
        on Windows the name of its mutex. */
    explicit InstanceLock (const juce::String& name);
    ~InstanceLock();

    /** Tries once to take this user's lock, in its platform's place. */
    static std::unique_ptr<InstanceLock> takeThisUsers();

    State getState() const { return state; }

    /** Why the lock could not be tried, as a clause for an error line; empty unless failed. */
    const juce::String& getProblem() const { return problem; }

private:
    InstanceLock (State, juce::String problem);

    struct Hold; // what the system gives while the lock is taken, per platform
    std::unique_ptr<Hold> hold;
    State state = State::failed;
    juce::String problem;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InstanceLock)
};

#if !JUCE_WINDOWS
/** Where a user's lock file is, or why there is none (one of the two is empty). */
struct LockFilePlace
{
    juce::String path;
    juce::String problem;
};

/** The lock file of the user this process runs as: in runtimeDir ($XDG_RUNTIME_DIR) when that
    is a folder of this user's that no other can enter, else in the folder .cache/brellomat of
    home ($HOME, or the user's entry in the password database when null), made when missing and
    checked to be this user's alone. */
LockFilePlace lockFilePlace (const char* runtimeDir, const char* home);
#endif
