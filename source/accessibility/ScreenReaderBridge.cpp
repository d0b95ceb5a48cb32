#include "accessibility/ScreenReaderBridge.h"

#if JUCE_LINUX || JUCE_BSD
 #include "accessibility/AtspiTerms.h"
 #include "accessibility/EventSource.h"

namespace accessibility
{
namespace
{
constexpr const char* statusName = "org.a11y.Bus";
constexpr const char* statusPath = "/org/a11y/bus";
constexpr const char* statusInterface = "org.a11y.Status";

// One per process: the session bus watched for the accessibility switch, and while it is on, the
// accessibility bus with our application on it.
class Service
{
public:
    Service (const LibDBus& library, juce::String name) : lib (library), applicationName (std::move (name))
    {
        const auto address = sessionBusAddress();
        if (address.isEmpty())
            return;

        session = BusConnection::open (lib, address);
        if (session == nullptr)
            return;

        // Closing from inside the connection's own dispatching is safe (BusConnection stops there),
        // and leaves no message behind that could outlive a plug-in's code.
        session->onClosed = [this] {
            stopServing();
            session = nullptr;
        };
        session->onIncoming = [this] (DBusMessage* m) { return statusSignal (m); };
        session->onNamed = [this] {
            // Hear of the switch being turned while we run, and of the accessibility bus's service
            // coming and going (a new launcher has a new bus and may say nothing of the switch),
            // then ask who keeps the switch and where it stands now.
            addMatch ("type='signal',sender='org.a11y.Bus',path='/org/a11y/bus',"
                      "interface='org.freedesktop.DBus.Properties',member='PropertiesChanged'");
            addMatch ("type='signal',sender='org.freedesktop.DBus',interface='org.freedesktop.DBus',"
                      "member='NameOwnerChanged',arg0='org.a11y.Bus'");
            askOwner();
        };
    }

    ~Service() { stopServing(); }

    const LibDBus& lib;
    const juce::String applicationName;
    std::unique_ptr<BusConnection> session, atspiBus;
    std::unique_ptr<ObjectTable> table;
    std::unique_ptr<AtspiServer> server;
    std::unique_ptr<EventSource> events;
    bool enabled = false, screenReader = false, registered = false;

    // The unique name of the connection that owns org.a11y.Bus: only its signals turn the switch.
    juce::String statusOwner;

private:
    // Where the session bus listens: what the session says, or else the socket a per-user bus
    // keeps in the runtime folder (as libdbus itself looks).
    static juce::String sessionBusAddress()
    {
        if (const auto* given = std::getenv ("DBUS_SESSION_BUS_ADDRESS"))
            return given;

        // With XDG_RUNTIME_DIR set to /run/user/1000 and a socket named bus in it, the result is
        // unix:path=/run/user/1000/bus.
        if (const auto* runtime = std::getenv ("XDG_RUNTIME_DIR"))
            if (const auto socket = juce::File (runtime).getChildFile ("bus");
                socket.exists() && ! socket.isDirectory())
                return "unix:path=" + socket.getFullPathName();

        return {};
    }

    // Sends one method call, on the session bus unless another is given. Both functions may be
    // empty: the message then has no arguments, or nobody waits for the reply.
    void callBus (const char* destination, const char* path, const char* interface, const char* method,
                  const MessageWriter::Fill& arguments, BusConnection::ReplyHandler onReply,
                  BusConnection* bus = nullptr)
    {
        auto* on = bus != nullptr ? bus : session.get();
        auto* message = lib.dbus_message_new_method_call (destination, path, interface, method);
        if (on == nullptr || message == nullptr)
            return;
        if (arguments)
        {
            MessageWriter w (lib, message);
            arguments (w);
        }
        on->call (message, std::move (onReply));
    }

    void addMatch (const char* rule)
    {
        callBus ("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "AddMatch",
                 [rule] (MessageWriter& w) { w.string (rule); }, {});
    }

    void askOwner()
    {
        callBus (
            "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetNameOwner",
            [] (MessageWriter& w) { w.string (statusName); },
            [this] (DBusMessage* reply) {
                if (reply == nullptr)
                    return; // no accessibility bus yet: its owner's arrival is told
                MessageReader r (lib, reply);
                const auto owner = r.string();
                if (r.ok)
                    ownerChanged (owner);
            });
    }

    // A new keeper of the switch is a new accessibility bus, at a new address: what was served on
    // the old one has gone with it, and the switch is asked again.
    void ownerChanged (const juce::String& owner)
    {
        if (owner == statusOwner)
            return;
        statusOwner = owner;
        stopServing();
        enabled = screenReader = false;
        if (owner.isNotEmpty())
            askStatus();
    }

    void askStatus()
    {
        callBus (
            statusName, statusPath, "org.freedesktop.DBus.Properties", "GetAll",
            [] (MessageWriter& w) { w.string (statusInterface); },
            [this] (DBusMessage* reply) {
                if (reply == nullptr)
                    return; // no accessibility bus on this desktop
                MessageReader r (lib, reply);
                readStatus (r.enter());
            });
    }

    // An a{sv} of the status properties, whole or only what changed.
    void readStatus (MessageReader entries)
    {
        while (! entries.atEnd())
        {
            auto entry = entries.enter();
            const auto name = entry.string();
            auto value = entry.enter();
            const auto on = value.boolean();
            // entries has already moved past this one, so skipping a value that is not a boolean
            // still makes progress. If the array itself is malformed, atEnd() ends the loop.
            if (! entry.ok || ! value.ok)
                continue;
            if (name == "IsEnabled")
                enabled = on;
            else if (name == "ScreenReaderEnabled")
                screenReader = on;
        }
        // A flag that was not mentioned keeps its value: with IsEnabled false, a change carrying
        // only ScreenReaderEnabled true is enough to start serving.
        followSwitch();
    }

    bool statusSignal (DBusMessage* message)
    {
        if (lib.dbus_message_get_type (message) != DBUS_MESSAGE_TYPE_SIGNAL)
            return false;

        const juce::String member (lib.dbus_message_get_member (message));
        const juce::String sender (lib.dbus_message_get_sender (message));

        if (member == "NameOwnerChanged" && sender == "org.freedesktop.DBus")
        {
            MessageReader r (lib, message);
            const auto name = r.string();
            r.string(); // the old owner
            const auto owner = r.string();
            if (r.ok && name == statusName)
                ownerChanged (owner);
            return true;
        }

        if (member != "PropertiesChanged" || juce::String (lib.dbus_message_get_path (message)) != statusPath)
            return false;

        // A signal sent to us directly passes the match rule whoever sends it: any client of the
        // session bus could otherwise take the window away from the screen reader.
        if (statusOwner.isEmpty() || sender != statusOwner)
            return true;

        MessageReader r (lib, message);
        if (r.string() == statusInterface)
            readStatus (r.enter());
        return true;
    }

    void followSwitch()
    {
        const auto wanted = enabled || screenReader;
        if (wanted && atspiBus == nullptr)
            startServing();
        else if (! wanted)
            stopServing();
    }

    void startServing()
    {
        callBus (statusName, statusPath, "org.a11y.Bus", "GetAddress", {}, [this] (DBusMessage* reply) {
            // The reply comes later, so the state is checked again: the switch may have gone off
            // meanwhile, or two quick changes may have sent two requests, the first of which
            // already opened the bus.
            if (reply == nullptr || atspiBus != nullptr || ! (enabled || screenReader))
                return;
            MessageReader r (lib, reply);
            const auto address = r.string();
            if (! r.ok)
                return;
            atspiBus = BusConnection::open (lib, address);
            if (atspiBus == nullptr)
                return;

            table = std::make_unique<ObjectTable> (applicationName);
            server = std::make_unique<AtspiServer> (*atspiBus, *table);
            atspiBus->onIncoming = [this] (DBusMessage* m) { return server->answer (m); };
            atspiBus->onClosed = [this] { stopServing(); };
            atspiBus->onNamed = [this] { embed(); };
        });
    }

    // Hands our application's root to the registry, which answers with the desktop it hangs from.
    void embed()
    {
        // The unique name is known only once the bus has named the connection. The table's
        // references carry it, so it must be set before application() is sent.
        table->busName = atspiBus->uniqueName();
        // Holds until the reply names the desktop, and stays if that reply cannot be read.
        table->desktop = { atspi::registryName, atspi::rootPath };
        callBus (
            atspi::registryName, atspi::rootPath, "org.a11y.atspi.Socket", "Embed",
            [this] (MessageWriter& w) { w.object (table->application()); },
            [this] (DBusMessage* reply) {
                // Serving may have stopped while the call was under way, taking the table with it.
                if (reply == nullptr || table == nullptr)
                    return;
                MessageReader r (lib, reply);
                auto desktop = r.enter();
                const auto bus = desktop.string();
                const auto path = desktop.string();
                if (desktop.ok)
                    table->desktop = { bus, path };
                registered = true;
                // Built last, because it uses the bus, the table and the server, and only once the
                // registry has answered.
                events = std::make_unique<EventSource> (*atspiBus, *table, *server);
            },
            atspiBus.get());
    }

    // Can run at any stage and more than once. The switch flags stay as they are, so when the
    // accessibility bus closes by itself, serving resumes only with the next status change that
    // followSwitch() sees.
    void stopServing()
    {
        // Unembed needs the connection and the table's bus name, so it goes out before either is
        // dropped.
        if (atspiBus != nullptr && registered && table != nullptr)
        {
            // Polite leave-taking; the registry also notices the connection closing.
            callBus (
                atspi::registryName, atspi::rootPath, "org.a11y.atspi.Socket", "Unembed",
                [this] (MessageWriter& w) { w.object (table->application()); }, {}, atspiBus.get());
        }
        // Users go before what they use: events was built on the server, the table and the bus,
        // the server on the last two.
        events = nullptr;
        server = nullptr;
        atspiBus = nullptr;
        table = nullptr;
        registered = false;
    }
};

Service* service = nullptr;
int holders = 0;

} // namespace

ScreenReaderBridge::ScreenReaderBridge (const juce::String& applicationName)
{
    // The first bridge creates the service, and its name is the one used; names from later bridges
    // are ignored until the count has returned to zero. Without libdbus the service stays null
    // while holders are still counted.
    JUCE_ASSERT_MESSAGE_THREAD
    if (holders++ == 0)
        if (const auto* lib = LibDBus::get())
            service = new Service (*lib, applicationName);
}

ScreenReaderBridge::~ScreenReaderBridge()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (--holders == 0)
    {
        delete service;
        service = nullptr;
    }
}

bool ScreenReaderBridge::isServing()
{
    return service != nullptr && service->registered;
}
} // namespace accessibility

#else

namespace accessibility
{
// Elsewhere the framework serves screen readers itself.
ScreenReaderBridge::ScreenReaderBridge (const juce::String&) {}
ScreenReaderBridge::~ScreenReaderBridge() = default;
bool ScreenReaderBridge::isServing()
{
    return false;
}
} // namespace accessibility

#endif
