#pragma once

#include "accessibility/BusConnection.h"
#include "support/Gui.h"

#include <poll.h>

// A D-Bus daemon of the test's own (Debian's dbus-daemon with its session configuration), so that
// the bridge's connections run against a real bus that the test can also kill.
struct PrivateBus
{
    PrivateBus()
    {
        if (lib == nullptr || ! juce::File ("/usr/bin/dbus-daemon").existsAsFile())
            return;
        if (! daemon.start (juce::StringArray { "/usr/bin/dbus-daemon", "--session", "--nofork", "--print-address=1" },
                            juce::ChildProcess::wantStdOut))
            return;

        // The daemon prints its address as soon as it listens.
        char c = 0;
        juce::String line;
        while (daemon.readProcessOutput (&c, 1) == 1 && c != '\n')
            line += c;
        address = line.trim();
    }

    ~PrivateBus() { kill(); }

    bool running() const { return address.isNotEmpty(); }

    void kill()
    {
        if (daemon.isRunning())
        {
            daemon.kill();
            daemon.waitForProcessToFinish (5000);
        }
    }

    // A connection, once the bus has named it.
    std::unique_ptr<accessibility::BusConnection> connect() const
    {
        auto bus = accessibility::BusConnection::open (*lib, address);
        if (bus != nullptr)
            runUntil ([&] { return bus->uniqueName().isNotEmpty(); });
        return bus;
    }

    // Runs the message loop until the condition holds (five seconds at most); whether it does.
    template <typename Condition>
    static bool runUntil (Condition condition)
    {
        for (int i = 0; i < 500; ++i)
        {
            gui::pump();
            if (condition())
                return true;
            juce::Thread::sleep (10);
        }
        return condition();
    }

    // Waits, without reading, until every socket has something to read (or has hung up).
    static bool allReadable (std::initializer_list<int> sockets)
    {
        std::vector<pollfd> fds;
        for (auto s : sockets)
            fds.push_back ({ s, POLLIN, 0 });
        for (int i = 0; i < 500; ++i)
        {
            for (auto& p : fds)
                p.revents = 0;
            ::poll (fds.data(), fds.size(), 0);
            if (std::all_of (fds.begin(), fds.end(), [] (const pollfd& p) { return p.revents != 0; }))
                return true;
            juce::Thread::sleep (10);
        }
        return false;
    }

    const accessibility::LibDBus* lib = accessibility::LibDBus::get();
    juce::ChildProcess daemon;
    juce::String address;
};
