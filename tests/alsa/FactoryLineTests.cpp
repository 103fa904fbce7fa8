// Several pedals at once through the kernel's ALSA sequencer: the update without a window
// sends the built-in image to every pedal of the sequencer's rig in one run. Needs what the
// other cases need (scripts/test-alsa.sh).

#include "CardPedal.h"
#include "CaseKit.h"
#include "SequencerPedal.h"
#include "support/AppProcess.h"
#include "support/Bytes.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <memory>

TEST (SequencerFactoryLine, TheBuiltInImageToEveryPedalOfTheRigAtOnce)
{
    const auto sent = splitMessages (builtInImage());
    ASSERT_EQ (sent.size(), 297u) << "the built-in image";

    // The virtual card's two ports, whose times are the kernel's, and two sequencer clients.
    std::vector<std::unique_ptr<Pedal>> pedals;
    pedals.push_back (std::make_unique<CardPedal> (0, 0));
    pedals.push_back (std::make_unique<CardPedal> (0, 1));
    pedals.push_back (std::make_unique<SequencerPedal> ("Plinx pedal 1"));
    pedals.push_back (std::make_unique<SequencerPedal> ("Plinx pedal 2"));

    for (const auto& pedal : pedals)
        ASSERT_TRUE (pedal->isReady()) << "no ALSA sequencer or virtual MIDI card here";

    const auto ports = listedPorts();

    for (const auto& pedal : pedals)
        ASSERT_EQ (ports.count (pedal->portName()), 1u) << pedal->portName() << " among " << testing::PrintToString (ports);

    const TempFolder files;
    const auto record = files.file ("record.json");
    AppProcess app ({ "--autoupdate", "--output-all", "VirMIDI", "--output-all", "Plinx pedal", "--report",
                      record.getFullPathName().toStdString() },
                    { { "DISPLAY", "" } });

    // Generous: the guest runs without hardware acceleration.
    ASSERT_EQ (app.waitForExit (patience), 0) << app.standardError();
    EXPECT_NE (app.standardError().find ("Brellomat: 4 pedals: 4 completed"), std::string::npos) << app.standardError();

    // Each pedal got the whole image, message by message; the card's pedals, whose times are
    // the kernel's stamps in the app's send, each gap at least its limit. The clients' times
    // are their reading thread's, not the app's (see the sequencer's cases).
    for (size_t k = 0; k < pedals.size(); ++k)
    {
        SCOPED_TRACE (pedals[k]->portName());
        expectReceived (pedals[k]->messages(), sent, sent.size(), k < 2 ? Pace::full : Pace::unchecked);
        EXPECT_EQ (pedals[k]->strayEvents(), 0);
    }

    // The record names the four ports as the app listed them, each completed.
    const auto json = juce::JSON::parse (record);
    ASSERT_TRUE (json.isObject()) << record.loadFileAsString();
    const auto* entries = json["pedals"].getArray();
    ASSERT_NE (entries, nullptr);
    ASSERT_EQ (entries->size(), 4);

    for (const auto& entry : *entries)
    {
        const auto port = entry["port"].toString().toStdString();
        ASSERT_EQ (ports.count (port), 1u) << port;
        EXPECT_EQ ((int) entry["id"], ports.at (port));
        EXPECT_TRUE (entry["identifier"].toString().isNotEmpty()) << port;
        EXPECT_EQ (entry["result"].toString(), "completed") << port;
        EXPECT_EQ ((juce::int64) entry["messagesSent"], 297) << port;
        EXPECT_EQ ((juce::int64) entry["bytesSent"], 47218) << port;
    }

    EXPECT_EQ ((int) json["exitStatus"], 0);
}
