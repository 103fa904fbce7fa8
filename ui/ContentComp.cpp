#include "ContentComp.h"
#include "firmware/OrbelundFirmwareClass.h"

ContentComp::ContentComp (MainWindow* owner, juce::String)
    : ownerWindow (owner)
{
    firmware = new OrbelundFirmwareClass();
    firmware->setProduct ("Plinx");
}

ContentComp::~ContentComp()
{
    delete protocol;
    protocol = nullptr;
    delete firmware;
    firmware = nullptr;
}
