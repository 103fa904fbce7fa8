#include "TempFolder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace
{
/** Gives the owner back every folder below, which a test may have closed to see a file
    refused; links are not followed out of the folder. */
void openFoldersBelow (const juce::File& folder)
{
    chmod (folder.getFullPathName().toRawUTF8(), 0700);

    for (const auto& child : folder.findChildFiles (juce::File::findDirectories, false))
        if (!child.isSymbolicLink())
            openFoldersBelow (child);
}
} // namespace

TempFolder::TempFolder (const juce::String& prefix)
    : folder (juce::File::createTempFile (prefix))
{
    if (const auto result = folder.createDirectory(); result.failed())
        ADD_FAILURE() << "no temporary folder " << folder.getFullPathName() << ": " << result.getErrorMessage();
}

TempFolder::~TempFolder()
{
    openFoldersBelow (folder);
    folder.deleteRecursively();
}
