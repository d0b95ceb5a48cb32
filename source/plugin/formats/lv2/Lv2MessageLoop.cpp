#include "Lv2MessageLoop.h"

#include "compat/JuceCompat.h"

class Lv2MessageLoop::Runner : public juce::Thread
{
public:
    Runner() : juce::Thread ("Morvane messages")
    {
        startThread();
        // The processor's timers and updates must have a message thread from the first call on.
        started.wait (10000);
    }

    ~Runner() override
    {
        signalThreadShouldExit();
        // A message being delivered finishes first; nothing waits for one that never comes.
        stopThread (10000);
    }

    void run() override
    {
        juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
        started.signal();

        while (! threadShouldExit())
            if (! compat::dispatchNextMessage())
                juce::Thread::sleep (2);
    }

private:
    juce::WaitableEvent started;
};

Lv2MessageLoop::Lv2MessageLoop() : runner (std::make_unique<Runner>()) {}

Lv2MessageLoop::~Lv2MessageLoop()
{
    const juce::ScopedLock guard (lock);
    runner.reset();
}

void Lv2MessageLoop::windowOpened()
{
    const juce::ScopedLock guard (lock);

    if (windows++ == 0)
        runner.reset();

    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
}

void Lv2MessageLoop::windowClosed()
{
    const juce::ScopedLock guard (lock);

    if (windows > 0 && --windows == 0)
    {
        // What the closing window left behind is delivered here, on the thread it belongs to.
        compat::dispatchPendingMessages();
        runner = std::make_unique<Runner>();
    }
}

void Lv2MessageLoop::deliverPending()
{
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    compat::dispatchPendingMessages();
}
