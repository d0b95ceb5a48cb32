#pragma once

#include <juce_events/juce_events.h>

// The framework's message loop inside an LV2 host, which has no loop the framework can join.
//
// While no window is open, a thread of ours runs it: the parameter tree's timers, asynchronous
// updates and anything else the processor posts. While a window is open, the host's UI thread is
// the message thread instead, and the window's idle calls deliver the messages (its X events
// among them): the window and its controls then live on the thread the host calls them on. One
// loop per process, shared by every instance; acquire through juce::SharedResourcePointer.
class Lv2MessageLoop
{
public:
    Lv2MessageLoop();
    ~Lv2MessageLoop();

    // A window opens on the calling thread (the host's UI thread), which becomes the message
    // thread until the last window closes.
    void windowOpened();
    void windowClosed();

    // Delivers every waiting message. The UI's idle call, on the host's UI thread.
    void deliverPending();

private:
    class Runner;
    std::unique_ptr<Runner> runner;
    int windows = 0;
    juce::CriticalSection lock;

    JUCE_DECLARE_NON_COPYABLE (Lv2MessageLoop)
};
