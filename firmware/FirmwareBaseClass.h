#pragma once

#include <juce_core/juce_core.h>

/** The description of one firmware image: where its bytes are, how many, what it is
    called and whether it goes out at full speed. Every image is held and deleted
    through this type; the concrete image provides the bytes and sets pointer and size
    in its own constructor. The record never owns what it points at.

    Written on the message thread before any upload starts; the upload thread only reads.
*/
class FirmwareBaseClass
{
public:
    virtual ~FirmwareBaseClass() = default;

    const unsigned char* getCodePtr() const noexcept { return codePtr; }

    /** The low 32 bits of the size, an unsigned byte count. */
    juce::uint32 getSize() const noexcept { return (juce::uint32) size; }

    juce::String getProduct() const { return product; }
    void setProduct (juce::String newProduct) { product = std::move (newProduct); }
    juce::String getVersion() const { return version; }

    /** 0 means the image has no revision. */
    int getRevision() const noexcept { return revision; }

    int getFullSpeed() const noexcept { return fullSpeed; }
    void setFullSpeed (int flag) noexcept { fullSpeed = flag; }

    /** The version, then " - R<revision>" unless the revision is 0. */
    juce::String getVersionText() const;

    /** "<product> version <version>[ - R<revision>]", the text that titles the image. */
    juce::String getTitle() const;

protected:
    FirmwareBaseClass (juce::String productName, juce::String versionText, int revisionNumber);

    const unsigned char* codePtr = nullptr;
    juce::int64 size = 0;

private:
    juce::String product;
    juce::String version;
    int revision;
    int fullSpeed = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FirmwareBaseClass)
};
