#include "PrivateBus.h"
#include "accessibility/EventSource.h"

#include <gtest/gtest.h>

// The bridge's connections are deleted from inside their own callbacks (the desktop switching
// accessibility off, the bus going away): whatever is still on the stack, or still due in the same
// turn of the event loop, must find out rather than use what has gone.
class BusConnectionTest : public GuiTest
{
protected:
    void SetUp() override
    {
        if (! bus.running())
            GTEST_SKIP() << "no libdbus or dbus-daemon";
    }

    DBusMessage* poke (const juce::String& destination) const
    {
        return bus.lib->dbus_message_new_method_call (destination.toRawUTF8(), "/test", "org.morvane.Test", "Poke");
    }

    PrivateBus bus;
};

TEST_F (BusConnectionTest, AConnectionDeletedByAnotherInTheSameTurnIsNotServed)
{
    auto first = bus.connect();
    auto second = bus.connect();
    auto caller = bus.connect();
    ASSERT_TRUE (first != nullptr && second != nullptr && caller != nullptr);

    // Whichever hears first deletes the other, as the session bus's switch deletes the
    // accessibility bus's connection.
    int heard = 0;
    first->onIncoming = [&] (DBusMessage*) {
        ++heard;
        second = nullptr;
        return true;
    };
    second->onIncoming = [&] (DBusMessage*) {
        ++heard;
        first = nullptr;
        return true;
    };

    caller->send (poke (first->uniqueName()));
    caller->send (poke (second->uniqueName()));
    // Both due in one turn of the loop: it copies both callbacks before it runs either.
    ASSERT_TRUE (PrivateBus::allReadable ({ first->socket(), second->socket() }));
    gui::pump();

    EXPECT_EQ (heard, 1);
    EXPECT_TRUE ((first == nullptr) != (second == nullptr));
}

TEST_F (BusConnectionTest, ABusThatDiesWhileWeSendIsToldLaterFromTheLoop)
{
    auto connection = bus.connect();
    ASSERT_NE (connection, nullptr);
    bool closed = false;
    connection->onClosed = [&] {
        closed = true;
        connection = nullptr;
    };

    bus.kill();
    ASSERT_TRUE (PrivateBus::allReadable ({ connection->socket() }));

    // Sending finds the hang-up, but never reports it from inside: the sender may be walking
    // objects that the report deletes.
    for (int i = 0; i < 20; ++i)
    {
        connection->send (bus.lib->dbus_message_new_signal ("/test", "org.morvane.Test", "Announce"));
        ASSERT_FALSE (closed) << "told from inside send, after " << i;
        ASSERT_NE (connection, nullptr);
    }

    EXPECT_TRUE (PrivateBus::runUntil ([&] { return closed; }));
    EXPECT_EQ (connection, nullptr);
}

TEST_F (BusConnectionTest, EventsAnnouncedWhileTheBusDiesLeaveTheBridgeWhole)
{
    if (! gui::hasScreen())
        GTEST_SKIP() << "no display";

    juce::Slider knob;
    knob.setTitle ("Feedback");
    knob.setRange (0.0, 120.0, 0.1);
    knob.setSize (80, 80);
    knob.addToDesktop (0);
    knob.setVisible (true);
    gui::pump();

    // What stopServing() holds and deletes when the bus closes.
    auto connection = bus.connect();
    ASSERT_NE (connection, nullptr);
    auto table = std::make_unique<accessibility::ObjectTable> ("Morvane");
    table->busName = connection->uniqueName();
    auto server = std::make_unique<accessibility::AtspiServer> (*connection, *table);
    auto events = std::make_unique<accessibility::EventSource> (*connection, *table, *server);
    connection->onClosed = [&] {
        events = nullptr;
        server = nullptr;
        connection = nullptr;
        table = nullptr;
    };

    bus.kill();
    ASSERT_TRUE (PrivateBus::allReadable ({ connection->socket() }));

    // Each change is an announcement on the dead bus, from inside the comparison.
    for (int i = 1; i <= 5; ++i)
    {
        knob.setValue (10.0 * i, juce::dontSendNotification);
        knob.setEnabled (i % 2 == 0);
        events->check();
        ASSERT_NE (events, nullptr);
    }

    EXPECT_TRUE (PrivateBus::runUntil ([&] { return connection == nullptr; }));
    EXPECT_EQ (events, nullptr);
    knob.removeFromDesktop();
}
