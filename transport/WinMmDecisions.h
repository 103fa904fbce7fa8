#pragma once

#include "core/UsbIdentity.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <optional>
#include <vector>

/** What the winmm output (WinMmOutput, Windows only) decides, kept free of winmm so that
    every platform builds and tests it: whether the device it opened by number is the one
    the user chose, and when a message's buffer or the output itself has been given back by
    the driver. */
namespace WinMmDecisions
{
/** A winmm output device as its capabilities and its driver describe it. */
struct Device
{
    juce::String name; // szPname
    int manufacturer = 0; // wMid
    int product = 0; // wPid
    juce::String interfacePath; // the driver's device interface; empty where it tells none

    bool operator== (const Device& other) const;
    bool operator!= (const Device& other) const { return !(*this == other); }
};

/** winmm's output devices as read at one moment: JUCE's list and, by winmm number, each
    device, empty where its capabilities could not be read (JUCE leaves those out). */
struct Snapshot
{
    juce::Array<juce::MidiDeviceInfo> listed;
    std::vector<std::optional<Device>> numbered;
};

/** The winmm number of the device JUCE lists as `chosen`, or -1 when it is not listed or
    the list and the numbers disagree (a device came or went between the two readings).
    JUCE lists the devices whose capabilities it could read in winmm's order, named after
    them, a repeated name with "-2", "-3" … */
int numberOf (const Snapshot& snapshot, const juce::MidiDeviceInfo& chosen);

/** Whether the output opened at winmm's `number`, whose handle describes itself as `opened`,
    is the chosen device. winmm numbers its devices afresh when one is plugged in or out, so
    the number can name another device by the time it is opened: the chosen device must stand
    at that number in the readings before and after the open, the same device both times, and
    the handle must describe that device. */
bool openedTheChosenDevice (const Snapshot& before, const Snapshot& after, const juce::MidiDeviceInfo& chosen,
                            int number, const Device& opened);

/** The USB unit a device interface path names, as a USB device's driver gives it
    ("\\?\USB#VID_1209&PID_0001&MI_01#7&2a1b3c4d&0&0001#{6994ad04-…}\global"): the vendor and
    product ids of its hardware id, and its instance. Windows makes a device's instance its
    serial number where it has one; without one, and for every interface of a composite
    device (MI_xx), an id of its own derived from where the device hangs (and, for an
    interface, from its parent's instance), which stays the same while the unit stays in
    its socket: that is taken as the socket. Not known for any path that is not a USB
    device's (a software synth's, a Bluetooth or network port's, none at all). */
UsbIdentity identityOfInterfacePath (const juce::String& path);

/** What a winmm call that gives back a message's buffer, or the output, answered. */
enum class Answer
{
    done,
    stillPlaying, // MIDIERR_STILLPLAYING: the driver still holds a buffer
    failed
};

/** The calls on one open output that taking back a buffer and closing need. The output
    calls winmm through it; tests script its answers. */
class OutputCalls
{
public:
    virtual ~OutputCalls() = default;

    /** midiOutReset: the driver stops and hands back every buffer it holds, marked done. It
        also sends note-offs on all 16 channels, so it is only for a message already failed. */
    virtual void reset() = 0;
    virtual Answer unprepare() = 0; // midiOutUnprepareHeader of the message's header
    virtual Answer close() = 0; // midiOutClose
    virtual void pause() = 0; // a short wait before asking again
};

/** How often the driver is asked before it is taken to keep a buffer or the output for
    good, with a pause between: about a second in all. */
constexpr int attemptsToTakeBack = 500;

/** Whether the driver has given the message's header and bytes back, so that they may be
    freed. After a message that was not taken in time the output is reset first. A driver
    that still holds them after `attempts` may write into them later: they must then be kept
    alive for the rest of the process, never freed. */
bool takeBackBuffer (OutputCalls& calls, bool resetFirst, int attempts = attemptsToTakeBack);

/** Whether the output has been closed; while the driver still holds a buffer the output is
    reset and closing tried again, at most `attempts` times. An output not closed keeps its
    handle, and whatever the driver may still signal or write, alive. */
bool closeOutput (OutputCalls& calls, int attempts = attemptsToTakeBack);
} // namespace WinMmDecisions
