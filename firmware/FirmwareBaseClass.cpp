/*
 * Holds the descriptive fields every image shares and builds display texts from them, the title
 * extending the version text.
 */
#include "FirmwareBaseClass.h"

FirmwareBaseClass::FirmwareBaseClass (juce::String productName, juce::String versionText, int revisionNumber)
    : product (std::move (productName)),
      version (std::move (versionText)),
      revision (revisionNumber)
{
}

juce::String FirmwareBaseClass::getVersionText() const
{
    auto text = getVersion();

    // Version "1.1.01" with revision 353 gives "1.1.01 - R353".
    if (getRevision() != 0)
        text << " - R" << getRevision();

    return text;
}

juce::String FirmwareBaseClass::getTitle() const
{
    return getProduct() + " version " + getVersionText();
}
