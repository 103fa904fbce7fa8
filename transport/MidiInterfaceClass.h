#pragma once

#include "MidiPorts.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The panel's MIDI transport: the ports of MidiPorts with an output selector, an input
    selector or both, each listing the ports under "(Disconnected)" (the device id N + 1):
    those found at construction, and for the outputs those there are after each
    followOutputs; two ports of one name show their units. A choice in a selector opens its
    port (while an upload holds the output, the selector goes back to that port);
    setOutputDevice and setInputDevice move the selector as well.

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

    /** As MidiPorts's, and the output selector shows the port, or "(Disconnected)"; the
        change is said as for a choice. */
    bool openListedPort (const ListedPort& port);

    /** What followOutputs found. */
    enum class PortsFollowed
    {
        unchanged, // the same ports, or the selector's list is open
        changed, // ports came or went; the one open, if any, stays chosen
        pedalBack // and the port that went away is back under its name, open and chosen again
    };

    /** Reads the output ports again and lists them in the output selector, the open port
        still chosen (by its device, wherever it now stands); the port that went away and is
        back, the very unit, is opened again (reopenIfBack), which is said as a choice is. Not
        while the selector's list is open: an entry picked there is the id it was shown with. */
    PortsFollowed followOutputs();

    /** The height the selectors need: 100 for both, else 50. */
    int getHeight() override;

    void comboBoxChanged (juce::ComboBox* box) override;
    void resized() override;

private:
    juce::ComboBox* makeSelector (const juce::String& name, const juce::String& labelText,
                                  const juce::StringArray& names, juce::Label*& label);
    static juce::StringArray selectorEntries (const PortList& ports);
    void showOpenOutput();
    static void listPorts (juce::ComboBox& selector, const juce::StringArray& names, int selectedId);

    juce::ComboBox* outputSelector = nullptr;
    juce::Label* outputLabel = nullptr;
    juce::ComboBox* inputSelector = nullptr;
    juce::Label* inputLabel = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiInterfaceClass)
};
