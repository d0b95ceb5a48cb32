#pragma once

#include "accessibility/Message.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <map>
#include <memory>

namespace accessibility
{
// One private connection to a D-Bus bus, served from the framework's event loop on the message
// thread: its socket is watched with the loop's file-descriptor callbacks (which the standalone
// app and, through the plug-in wrappers, hosts run), so nothing here ever blocks or waits for an
// answer. Calls are sent with a callback for their reply; incoming calls and signals go to
// onIncoming.
class BusConnection : private juce::Timer
{
public:
    // Connects to a bus address ("unix:..." only: other kinds could start programs or block).
    // nullptr when there is nothing to connect to.
    static std::unique_ptr<BusConnection> open (const LibDBus&, const juce::String& address);

    // Stops watching the socket and closes it; replies still awaited are dropped.
    ~BusConnection() override;

    // The reply, or nullptr for an error reply.
    using ReplyHandler = std::function<void (DBusMessage*)>;

    // Sends a method call; `onReply` runs on the message thread when the answer arrives. Takes
    // the message.
    void call (DBusMessage* message, ReplyHandler onReply);

    // Sends a reply or a signal. Takes the message.
    void send (DBusMessage* message);

    // Neither call() nor send() ever hands out what arrived, nor reports the connection closed:
    // that happens only from the event loop, so a caller in the middle of a walk over its own
    // objects (the events' comparison) never has them deleted under it.

    // The socket, for watching it from outside (tests).
    int socket() const noexcept { return fd; }

    // Incoming method calls and signals; true when handled (an unhandled call gets the library's
    // "unknown method" error).
    std::function<bool (DBusMessage*)> onIncoming;

    // The bus closed the connection. The owner may delete this object from inside.
    std::function<void()> onClosed;

    // Our name on the bus, known once the bus has answered our greeting; until then calls queue.
    const juce::String& uniqueName() const noexcept { return name; }
    std::function<void()> onNamed;

    const LibDBus& lib;

private:
    BusConnection (const LibDBus&, DBusConnection*, int fd);

    static DBusHandlerResult filter (DBusConnection*, DBusMessage*, void*);
    DBusHandlerResult handle (DBusMessage*);

    // Reads and writes what the socket allows without waiting, and hands out what arrived.
    void serve();
    void timerCallback() override { serve(); }

    // Writes what the socket takes now, without handing anything out; whatever is left, to send or
    // to hand out, is served from the loop shortly.
    void write();

    DBusConnection* connection;
    int fd;
    juce::String name;
    std::map<dbus_uint32_t, ReplyHandler> awaited;
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);
    bool closedReported = false, serving = false, moreToServe = false;

    JUCE_DECLARE_NON_COPYABLE (BusConnection)
};
} // namespace accessibility
