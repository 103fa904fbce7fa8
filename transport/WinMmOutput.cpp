#include "WinMmOutput.h"
#include "WinMmDecisions.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <windows.h>
#include <mmsystem.h>

// Asked of a device's driver as JUCE asks them (not every SDK's headers have them).
#ifndef DRV_QUERYDEVICEINTERFACE
#define DRV_QUERYDEVICEINTERFACE (DRV_RESERVED + 12)
#define DRV_QUERYDEVICEINTERFACESIZE (DRV_RESERVED + 13)
#endif

namespace
{
using WinMmDecisions::Answer;
using WinMmDecisions::Device;

juce::String describe (MMRESULT result)
{
    char text[MAXERRORLENGTH] = {};

    if (midiOutGetErrorTextA (result, text, (UINT) sizeof (text)) == MMSYSERR_NOERROR && text[0] != 0)
        return juce::String (text);

    return "error " + juce::String ((int) result);
}

Answer answerOf (MMRESULT result)
{
    return result == MMSYSERR_NOERROR       ? Answer::done
           : result == MIDIERR_STILLPLAYING ? Answer::stillPlaying
                                            : Answer::failed;
}

/** The calls on one output, and on the header of the message it is sending. */
class OutputCalls : public WinMmDecisions::OutputCalls
{
public:
    explicit OutputCalls (HMIDIOUT output, MIDIHDR* messageHeader = nullptr)
        : handle (output),
          header (messageHeader)
    {
    }

    void reset() override { midiOutReset (handle); }
    Answer unprepare() override { return answerOf (midiOutUnprepareHeader (handle, header, sizeof (MIDIHDR))); }
    Answer close() override { return answerOf (midiOutClose (handle)); }
    void pause() override { Sleep (2); }

private:
    HMIDIOUT handle;
    MIDIHDR* header;
};

/** Closes the output and its event; an output the driver does not let go of keeps both, as
    the driver may still signal the event, and says so. */
void closeOutput (HMIDIOUT handle, HANDLE done)
{
    OutputCalls calls (handle);

    if (WinMmDecisions::closeOutput (calls))
    {
        CloseHandle (done);
        return;
    }

    std::fprintf (stderr, "Brellomat: a MIDI output could not be closed: it stays open until Brellomat ends\n");
}

/** A message's bytes and the header that hands them to the driver. The driver holds both from
    midiOutPrepareHeader until it gives them back, which may be after the send gave up on it,
    so they live on the heap, apart from the send's stack. */
struct PendingMessage
{
    /** A copy of the message's bytes, or none (bytes null) when there is no memory for it. */
    PendingMessage (const juce::uint8* message, int size)
        : bytes (new (std::nothrow) char[(size_t) size])
    {
        if (bytes == nullptr)
            return;

        std::memcpy (bytes.get(), message, (size_t) size);
        header.lpData = bytes.get();
        header.dwBufferLength = header.dwBytesRecorded = (DWORD) size;
    }

    std::unique_ptr<char[]> bytes;
    MIDIHDR header {};
};

class WinMmOutputPort : public MidiOutputPort
{
public:
    WinMmOutputPort (HMIDIOUT output, HANDLE doneEvent)
        : handle (output),
          done (doneEvent)
    {
    }

    // No midiOutReset before the close: it sends note-offs or controller resets on all 16
    // channels, bytes the pedal must not get. Only a driver that still holds a failed
    // message's buffer is reset.
    ~WinMmOutputPort() override { closeOutput (handle, done); }

    // A device that has gone no longer answers for its open output.
    bool hasGone() override
    {
        MIDIOUTCAPSW caps {};
        return midiOutGetDevCapsW ((UINT_PTR) handle, &caps, sizeof (caps)) != MMSYSERR_NOERROR;
    }

    juce::Result sendMessageNow (const juce::uint8* bytes, int size) override
    {
        if (bufferKeptByDriver)
            return juce::Result::fail ("the device's driver still holds an earlier message");

        if (size <= 3 && (size == 0 || bytes[0] != 0xf0))
        {
            DWORD packed = 0;
            memcpy (&packed, bytes, (size_t) size);
            const auto result = midiOutShortMsg (handle, packed);
            return result == MMSYSERR_NOERROR ? juce::Result::ok() : juce::Result::fail (describe (result));
        }

        auto message = std::make_unique<PendingMessage> (bytes, size);

        if (message->bytes == nullptr)
            return juce::Result::fail ("there is not enough memory for a message of " + juce::String (size) + " bytes");

        return sendLongMessage (std::move (message));
    }

private:
    juce::Result sendLongMessage (std::unique_ptr<PendingMessage> message)
    {
        auto& header = message->header;
        ResetEvent (done);

        if (const auto result = midiOutPrepareHeader (handle, &header, sizeof (header)); result != MMSYSERR_NOERROR)
            return juce::Result::fail (describe (result));

        if (const auto result = midiOutLongMsg (handle, &header, sizeof (header)); result != MMSYSERR_NOERROR)
            return takeBack (std::move (message), false, juce::Result::fail (describe (result)));

        // The driver marks the header done once it has sent the message. A device that
        // stops taking bytes is given up on after a limit that even a slow 31,250 baud
        // cable (about 3 bytes a millisecond) stays far within; the output is then reset,
        // which hands the header back.
        const auto limit = (DWORD) (10000 + header.dwBufferLength);

        if (!waitUntilDone (header, limit))
            return takeBack (std::move (message), true,
                             juce::Result::fail ("the device did not take the message within " +
                                                 juce::String ((int) (limit / 1000)) + " s"));

        return takeBack (std::move (message), false, juce::Result::ok());
    }

    bool waitUntilDone (const MIDIHDR& header, DWORD limit)
    {
        const auto start = GetTickCount();

        while ((header.dwFlags & MHDR_DONE) == 0)
        {
            const auto elapsed = GetTickCount() - start;

            if (elapsed >= limit)
                return false;

            WaitForSingleObject (done, juce::jmin ((DWORD) 100, limit - elapsed));
        }

        return true;
    }

    /** Frees the message once the driver has given it back, and returns the send's outcome.
        A driver that keeps it may still write into its header or read its bytes: it is then
        kept alive for good, and the send and every later one on this output fail. */
    juce::Result takeBack (std::unique_ptr<PendingMessage> message, bool resetFirst, const juce::Result& outcome)
    {
        OutputCalls calls (handle, &message->header);

        if (WinMmDecisions::takeBackBuffer (calls, resetFirst))
            return outcome;

        message.release(); // deliberately leaked: the driver still holds it
        bufferKeptByDriver = true;
        const auto kept = juce::String ("the device's driver did not give the message's buffer back");
        return juce::Result::fail (outcome.failed() ? outcome.getErrorMessage() + ", and " + kept : kept);
    }

    HMIDIOUT handle;
    HANDLE done; // set by the driver when a header is done
    bool bufferKeptByDriver = false; // the sending thread's
};

juce::String interfacePathOf (HMIDIOUT deviceOrHandle)
{
    ULONG size = 0;
    WCHAR path[512] = {};

    if (midiOutMessage (deviceOrHandle, DRV_QUERYDEVICEINTERFACESIZE, (DWORD_PTR) &size, 0) != MMSYSERR_NOERROR ||
        size == 0 || size > sizeof (path) ||
        midiOutMessage (deviceOrHandle, DRV_QUERYDEVICEINTERFACE, (DWORD_PTR) path, sizeof (path)) != MMSYSERR_NOERROR)
        return {};

    return juce::String (path);
}

/** A device by its winmm number, or an open output by its handle (winmm takes either). */
std::optional<Device> describeDevice (UINT_PTR numberOrHandle)
{
    MIDIOUTCAPSW caps {};

    if (midiOutGetDevCapsW (numberOrHandle, &caps, sizeof (caps)) != MMSYSERR_NOERROR)
        return std::nullopt;

    return Device { juce::String (caps.szPname), (int) caps.wMid, (int) caps.wPid,
                    interfacePathOf ((HMIDIOUT) numberOrHandle) };
}

WinMmDecisions::Snapshot readDevices()
{
    WinMmDecisions::Snapshot snapshot { juce::MidiOutput::getAvailableDevices(), {} };

    for (UINT number = 0, count = midiOutGetNumDevs(); number < count; ++number)
        snapshot.numbered.push_back (describeDevice (number));

    return snapshot;
}

/** Whether the output just opened at `number` is the chosen device, read again now. */
bool isTheChosenDevice (HMIDIOUT handle, const WinMmDecisions::Snapshot& before, const juce::MidiDeviceInfo& chosen,
                        int number)
{
    const auto opened = describeDevice ((UINT_PTR) handle);
    return opened.has_value() && WinMmDecisions::openedTheChosenDevice (before, readDevices(), chosen, number, *opened);
}
} // namespace

namespace WinMmOutput
{
std::unique_ptr<MidiOutputPort> open (const juce::MidiDeviceInfo& device, juce::String& whyNot)
{
    // JUCE lists the devices and winmm opens them by number, which it gives afresh whenever a
    // device is plugged in or out. The number is looked up, opened and the opened output
    // checked against the readings before and after; a second try is enough for cables
    // plugged by hand.
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        const auto before = readDevices();
        const auto number = WinMmDecisions::numberOf (before, device);

        if (number < 0 && !before.listed.contains (device))
        {
            whyNot = MidiService::notConnected;
            return nullptr;
        }

        if (number < 0)
            continue; // the list and the numbers were read across a change

        auto* done = CreateEventW (nullptr, TRUE, FALSE, nullptr);
        HMIDIOUT handle = nullptr;
        const auto result = midiOutOpen (&handle, (UINT) number, (DWORD_PTR) done, 0, CALLBACK_EVENT);

        if (result != MMSYSERR_NOERROR)
        {
            CloseHandle (done);

            // What failed may have been another device that took the number meanwhile.
            if (WinMmDecisions::numberOf (readDevices(), device) != number)
                continue;

            whyNot = result == MMSYSERR_ALLOCATED
                         ? juce::String ("is in use by another program: close it, then pick the port again")
                         : "could not be opened (" + describe (result) + ")";
            return nullptr;
        }

        if (isTheChosenDevice (handle, before, device, number))
            return std::make_unique<WinMmOutputPort> (handle, done);

        closeOutput (handle, done);
    }

    whyNot = "could not be told apart from the MIDI devices plugged in or out as it was opened: try again";
    return nullptr;
}
UsbIdentity usbIdentityOf (const juce::MidiDeviceInfo& device)
{
    // By number, as the open finds it: JUCE's identifier is the same interface path, but with
    // "-2" added where two devices give the same one, and the device's name where none.
    const auto devices = readDevices();
    const auto number = WinMmDecisions::numberOf (devices, device);

    if (number < 0)
        return {};

    return WinMmDecisions::identityOfInterfacePath (devices.numbered[(size_t) number]->interfacePath);
}
} // namespace WinMmOutput
