#include "app/InstanceLock.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

namespace
{
using State = InstanceLock::State;

// A lock that no other test or program uses: a file in a fresh folder, or on Windows a
// mutex of a name made for this test.
struct FreshLockName
{
#if JUCE_WINDOWS
    juce::String name = "Local\\Brellomat-test-" + juce::Uuid().toString();
#else
    TempFolder folder;
    juce::String name = folder.file ("brellomat.lock").getFullPathName();
#endif
};
} // namespace

TEST (InstanceLock, IsTakenByOneHolderAtATimeAndIsFreeAgainOnceItGoes)
{
    const FreshLockName lock;

    auto first = std::make_unique<InstanceLock> (lock.name);
    EXPECT_EQ (first->getState(), State::taken) << first->getProblem();
    EXPECT_EQ (first->getProblem(), "");

    {
        const InstanceLock second (lock.name);
        EXPECT_EQ (second.getState(), State::held) << second.getProblem();
        EXPECT_EQ (second.getProblem(), "");
    }

    EXPECT_EQ (InstanceLock (lock.name).getState(), State::held) << "a refused holder let go of the lock";

    first = nullptr;
    const InstanceLock afterwards (lock.name);
    EXPECT_EQ (afterwards.getState(), State::taken) << afterwards.getProblem();
}

#if JUCE_WINDOWS
// On Linux the place of this user's lock is tested with folders of the test's own
// (unit/linux/): there the user's real lock may be held by a Brellomat the user runs.
TEST (InstanceLock, ThisUsersLockIsOneMutexForEachTry)
{
    const auto first = InstanceLock::takeThisUsers();
    ASSERT_EQ (first->getState(), State::taken) << first->getProblem();
    EXPECT_EQ (InstanceLock::takeThisUsers()->getState(), State::held);
}
#endif
