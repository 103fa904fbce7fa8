/*
 * Builds a random dot-prefixed name in the same folder, altered if already taken.
 */
#include "RecordFile.h"

juce::File temporaryRecordBeside (const juce::File& file)
{
    const auto name = "." + file.getFileName() + "-" + juce::String::toHexString (juce::Random().nextInt64()) + ".tmp";
    return file.getSiblingFile (name).getNonexistentSibling (false);
}
