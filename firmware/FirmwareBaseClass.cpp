#include "FirmwareBaseClass.h"

FirmwareBaseClass::FirmwareBaseClass (juce::String productName, juce::String versionText, int revisionNumber)
    : product (std::move (productName)),
      version (std::move (versionText)),
      revision (revisionNumber)
{
}

juce::String FirmwareBaseClass::getTitle() const
{
    auto title = getProduct() + " version " + getVersion();

    if (getRevision() != 0)
        title << " - R" << getRevision();

    return title;
}
