#include "WinMmOutput.h"

#include <windows.h>
#include <mmsystem.h>

namespace
{
juce::String describe (MMRESULT result)
{
    char text[MAXERRORLENGTH] = {};

    if (midiOutGetErrorTextA (result, text, (UINT) sizeof (text)) == MMSYSERR_NOERROR && text[0] != 0)
        return juce::String (text);

    return "error " + juce::String ((int) result);
}

class WinMmOutputPort : public MidiOutputPort
{
public:
    WinMmOutputPort (HMIDIOUT output, HANDLE doneEvent)
        : handle (output),
          done (doneEvent)
    {
    }

    ~WinMmOutputPort() override
    {
        // No midiOutReset here: every message has been handed back by then, and a reset
        // sends note-offs or controller resets on all 16 channels, bytes the pedal must not get.
        midiOutClose (handle);
        CloseHandle (done);
    }

    juce::Result sendMessageNow (const juce::uint8* bytes, int size) override
    {
        if (size <= 3 && (size == 0 || bytes[0] != 0xf0))
        {
            DWORD packed = 0;
            memcpy (&packed, bytes, (size_t) size);
            const auto result = midiOutShortMsg (handle, packed);
            return result == MMSYSERR_NOERROR ? juce::Result::ok() : juce::Result::fail (describe (result));
        }

        MIDIHDR header {};
        header.lpData = (LPSTR) bytes;
        header.dwBufferLength = header.dwBytesRecorded = (DWORD) size;
        ResetEvent (done);

        if (const auto result = midiOutPrepareHeader (handle, &header, sizeof (header)); result != MMSYSERR_NOERROR)
            return juce::Result::fail (describe (result));

        if (const auto result = midiOutLongMsg (handle, &header, sizeof (header)); result != MMSYSERR_NOERROR)
        {
            midiOutUnprepareHeader (handle, &header, sizeof (header));
            return juce::Result::fail (describe (result));
        }

        // The driver marks the header done once it has sent the message. A device that
        // stops taking bytes is given up on after a limit that even a slow 31,250 baud
        // cable (about 3 bytes a millisecond) stays far within.
        const auto limit = (DWORD) (10000 + size);
        const auto start = GetTickCount();

        while ((header.dwFlags & MHDR_DONE) == 0)
        {
            const auto elapsed = GetTickCount() - start;

            if (elapsed >= limit)
            {
                midiOutReset (handle); // hands the header back, marked done
                midiOutUnprepareHeader (handle, &header, sizeof (header));
                return juce::Result::fail ("the device did not take the message within " +
                                           juce::String ((int) (limit / 1000)) + " s");
            }

            WaitForSingleObject (done, juce::jmin ((DWORD) 100, limit - elapsed));
        }

        midiOutUnprepareHeader (handle, &header, sizeof (header));
        return juce::Result::ok();
    }

private:
    HMIDIOUT handle;
    HANDLE done; // set by the driver when a header is done
};

/** The winmm device number of the device that JUCE lists at this place: JUCE lists the
    devices whose capabilities it could read, in winmm's order. */
int winMmNumberOf (int listIndex)
{
    for (UINT number = 0, listed = 0; number < midiOutGetNumDevs(); ++number)
    {
        MIDIOUTCAPSW caps {};

        if (midiOutGetDevCapsW (number, &caps, sizeof (caps)) == MMSYSERR_NOERROR && (int) listed++ == listIndex)
            return (int) number;
    }

    return -1;
}
} // namespace

namespace WinMmOutput
{
std::unique_ptr<MidiOutputPort> open (const juce::MidiDeviceInfo& device, juce::String& whyNot)
{
    const auto number = winMmNumberOf (juce::MidiOutput::getAvailableDevices().indexOf (device));

    if (number < 0)
    {
        whyNot = MidiService::notConnected;
        return nullptr;
    }

    auto* done = CreateEventW (nullptr, TRUE, FALSE, nullptr);
    HMIDIOUT handle = nullptr;
    const auto result = midiOutOpen (&handle, (UINT) number, (DWORD_PTR) done, 0, CALLBACK_EVENT);

    if (result != MMSYSERR_NOERROR)
    {
        CloseHandle (done);
        whyNot = result == MMSYSERR_ALLOCATED ? juce::String ("is in use by another program: close it, then pick the port again")
                                              : "could not be opened (" + describe (result) + ")";
        return nullptr;
    }

    return std::make_unique<WinMmOutputPort> (handle, done);
}
} // namespace WinMmOutput
