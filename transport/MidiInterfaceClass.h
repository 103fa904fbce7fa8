#pragma once

#include "MidiPorts.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The panel's MIDI transport: the ports of MidiPorts with an output selector, an input
    selector or both, each listing the ports found at construction under "(Disconnected)"
    (the device id N + 1). A choice in a selector opens its port; setOutputDevice and
    setInputDevice move the selector as well.

    Threads: as MidiPorts; the selectors, getHeight and resized run on the message thread,
    and assert it.
*/
class MidiInterfaceClass : public MidiPorts, public juce::ComboBox::Listener
{
public:
    MidiInterfaceClass (bool withOutputSelector, bool withInputSelector);
    ~MidiInterfaceClass() override;

    void setOutputDevice (int id) override;
    void setInputDevice (int id) override;

    /** As MidiPorts's, and the output selector shows "(Disconnected)" then, as no port is
        open; the change is said as for a choice. */
    bool closeOutputIfGone();

    /** The height the selectors need: 100 for both, else 50. */
    int getHeight() override;

    void comboBoxChanged (juce::ComboBox* box) override;
    void resized() override;

private:
    juce::ComboBox* makeSelector (const juce::String& name, const juce::String& labelText,
                                  const juce::StringArray& names, juce::Label*& label);

    juce::ComboBox* outputSelector = nullptr;
    juce::Label* outputLabel = nullptr;
    juce::ComboBox* inputSelector = nullptr;
    juce::Label* inputLabel = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiInterfaceClass)
};
