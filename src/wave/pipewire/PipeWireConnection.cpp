/*
 * Holds a connection to a PipeWire server and mirrors its audio nodes, default device names and
 * graph rate. A thread loop runs the callbacks that fill the mirror, and start() waits for the
 * first answers before connect() hands the object out. Two locks divide the work: the loop's lock
 * covers calls into PipeWire and the sync state, while graphMutex_ covers the mirrored data. The
 * queries at the end take only graphMutex_ and return copies, so their results stay valid when the
 * graph changes.
 */
#include "wave/pipewire/PipeWireConnection.h"

#include <pipewire/extensions/metadata.h>
#include <spa/utils/json.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// Long enough for a server that is there but busy; a machine without one answers at once.
constexpr int AnswerSeconds = 2;

// The library is initialised once per process, however many connections are made and from
// whichever threads.
void initialiseLibrary()
{
    static std::once_flag once;
    std::call_once(once, [] { pw_init(nullptr, nullptr); });
}

// A missing dictionary or key gives an empty view, so callers can compare without null checks. The
// view points into the dictionary's own memory and must be copied to outlast the callback.
std::string_view property(const spa_dict *props, const char *key)
{
    const char *value = props != nullptr ? spa_dict_lookup(props, key) : nullptr;
    return value != nullptr ? value : "";
}

// The "name" of a default-node value such as {"name":"alsa_output.pci-0000_00_1f.3"}.
std::string nameInJson(const char *value)
{
    // A removed property arrives as a null value and so yields an empty name.
    if (value == nullptr)
        return {};
    spa_json top;
    spa_json object;
    spa_json_init(&top, value, std::strlen(value));
    if (spa_json_enter_object(&top, &object) <= 0)
        return {};
    char key[64];
    // Reads a key, then either takes its value or skips it: for {"a":1,"name":"x"} it reads a,
    // skips 1, reads name and returns x. Without the skip, the 1 would be taken for the next key.
    while (spa_json_get_string(&object, key, sizeof key) > 0) {
        char name[1024];
        if (std::strcmp(key, "name") == 0)
            return spa_json_get_string(&object, name, sizeof name) > 0 ? name : "";
        const char *skipped = nullptr;
        if (spa_json_next(&object, &skipped) <= 0)
            break;
    }
    return {};
}

// "48000" gives 48000. A null value or text without a leading number gives 0, which graphRate()
// treats as not set.
uint32_t rateIn(const char *value)
{
    return value != nullptr ? static_cast<uint32_t>(std::strtoul(value, nullptr, 10)) : 0;
}

} // namespace

// While this is held the loop's thread runs no callbacks, so other threads can use PipeWire
// objects and the sync state.
PipeWireConnection::Lock::Lock(const PipeWireConnection &connection)
    : loop_(connection.loop_)
{
    pw_thread_loop_lock(loop_);
}

PipeWireConnection::Lock::~Lock()
{
    pw_thread_loop_unlock(loop_);
}

// Returns null when any step fails; the destructor then releases whatever start() had built.
std::unique_ptr<PipeWireConnection> PipeWireConnection::connect()
{
    initialiseLibrary();
    std::unique_ptr<PipeWireConnection> connection(new PipeWireConnection);
    if (!connection->start())
        return nullptr;
    return connection;
}

// Builds the loop, context, core and registry in that order, each needing the one before. An early
// return cleans up nothing itself, since the destructor checks each pointer.
bool PipeWireConnection::start()
{
    loop_ = pw_thread_loop_new("tamrix-pipewire", nullptr);
    if (loop_ == nullptr)
        return false;
    context_ = pw_context_new(pw_thread_loop_get_loop(loop_), nullptr, 0);
    if (context_ == nullptr || pw_thread_loop_start(loop_) != 0)
        return false;
    // The loop's thread is running from here on, so the rest needs its lock. It is held to the end
    // of the function, except while roundTrip() waits.
    Lock lock(*this);
    core_ = pw_context_connect(context_, nullptr, 0);
    if (core_ == nullptr)
        return false;
    // The table is static because PipeWire keeps a pointer to it rather than a copy. Events left
    // null are not delivered.
    static const pw_core_events events = [] {
        pw_core_events e {};
        e.version = PW_VERSION_CORE_EVENTS;
        e.done = onCoreDone;
        e.error = onCoreError;
        return e;
    }();
    pw_core_add_listener(core_, &coreListener_, &events, this);
    registry_ = pw_core_get_registry(core_, PW_VERSION_REGISTRY, 0);
    static const pw_registry_events registryEvents = [] {
        pw_registry_events e {};
        e.version = PW_VERSION_REGISTRY_EVENTS;
        e.global = onGlobal;
        e.global_remove = onGlobalRemove;
        return e;
    }();
    pw_registry_add_listener(registry_, &registryListener_, &registryEvents, this);
    // Once to hear of every global, once more for the metadata bound on hearing of them.
    return roundTrip() && roundTrip();
}

PipeWireConnection::~PipeWireConnection()
{
    // Stopping joins the loop's thread, so the loop's lock must not be held here. After a failed
    // start() this holds, as its Lock is gone before connect() drops the object.
    if (loop_ != nullptr)
        pw_thread_loop_stop(loop_);
    // The loop's thread has ended: nothing runs a callback any more.
    for (Metadata *metadata : {&defaults_, &settings_}) {
        // A proxy that is set has its listener attached, so removing the hook is valid; a server
        // without that metadata leaves it null. Teardown runs in reverse order of creation.
        if (metadata->proxy != nullptr) {
            spa_hook_remove(&metadata->listener);
            pw_proxy_destroy(metadata->proxy);
        }
    }
    if (registry_ != nullptr) {
        spa_hook_remove(&registryListener_);
        pw_proxy_destroy(reinterpret_cast<pw_proxy *>(registry_));
    }
    if (core_ != nullptr) {
        spa_hook_remove(&coreListener_);
        pw_core_disconnect(core_);
    }
    if (context_ != nullptr)
        pw_context_destroy(context_);
    if (loop_ != nullptr)
        pw_thread_loop_destroy(loop_);
}

// Asks the server to answer once it has handled everything sent before, and waits for that answer.
// The caller must hold the loop's lock and must not be on the loop's thread, which has to deliver
// the answer.
bool PipeWireConnection::roundTrip()
{
    synced_ = false;
    // Because the lock is held, onCoreDone() cannot run before the new number is stored, and an
    // answer to an earlier sync does not match it.
    pendingSync_ = pw_core_sync(core_, PW_ID_CORE, pendingSync_);
    while (!synced_ && !lost_.load()) {
        // Waiting gives up the loop's lock so that callbacks can run. The enclosing loop rechecks
        // after each wake-up, and the time limit applies to each wait, not to the total.
        if (pw_thread_loop_timed_wait(loop_, AnswerSeconds) != 0)
            return false;
    }
    return synced_;
}

void PipeWireConnection::onCoreDone(void *self, uint32_t id, int seq)
{
    auto *connection = static_cast<PipeWireConnection *>(self);
    if (id == PW_ID_CORE && seq == connection->pendingSync_) {
        connection->synced_ = true;
        pw_thread_loop_signal(connection->loop_, false);
    }
}

void PipeWireConnection::onCoreError(void *self, uint32_t id, int, int res, const char *)
{
    auto *connection = static_cast<PipeWireConnection *>(self);
    // Errors about single objects (a stream's failed link) are the streams' own business.
    if (id == PW_ID_CORE && res == -EPIPE) {
        connection->lost_.store(true);
        // Wakes roundTrip(), which then gives up at once instead of waiting out its time limit.
        pw_thread_loop_signal(connection->loop_, false);
    }
}

// Runs on the loop's thread, for the objects present at connection and for those that appear
// later.
void PipeWireConnection::onGlobal(void *self, uint32_t id, uint32_t, const char *type, uint32_t,
                                  const spa_dict *props)
{
    auto *connection = static_cast<PipeWireConnection *>(self);
    if (std::strcmp(type, PW_TYPE_INTERFACE_Metadata) == 0) {
        connection->bindMetadata(id, spa_dict_lookup(props, PW_KEY_METADATA_NAME));
        return;
    }
    if (std::strcmp(type, PW_TYPE_INTERFACE_Node) != 0)
        return;
    const std::string_view kind = property(props, PW_KEY_MEDIA_CLASS);
    // Other classes, such as the streams of applications, are not devices and are left out. Both
    // source classes end up with sink false.
    if (kind != "Audio/Sink" && kind != "Audio/Source" && kind != "Audio/Source/Virtual")
        return;
    PipeWireNode node;
    node.id = id;
    node.name = property(props, PW_KEY_NODE_NAME);
    node.description = property(props, PW_KEY_NODE_DESCRIPTION);
    if (node.description.empty())
        node.description = node.name;
    node.sink = kind == "Audio/Sink";
    std::lock_guard lock(connection->graphMutex_);
    connection->nodes_.push_back(std::move(node));
}

void PipeWireConnection::onGlobalRemove(void *self, uint32_t id)
{
    auto *connection = static_cast<PipeWireConnection *>(self);
    std::lock_guard lock(connection->graphMutex_);
    // Ids of objects that are not listed arrive here too and simply match nothing.
    std::erase_if(connection->nodes_, [id](const PipeWireNode &n) { return n.id == id; });
}

// Only the metadata named "default" and "settings" are followed, and the first of each name keeps
// its slot.
void PipeWireConnection::bindMetadata(uint32_t id, const char *name)
{
    Metadata *metadata = nullptr;
    if (name != nullptr && std::strcmp(name, "default") == 0)
        metadata = &defaults_;
    else if (name != nullptr && std::strcmp(name, "settings") == 0)
        metadata = &settings_;
    if (metadata == nullptr || metadata->proxy != nullptr)
        return;
    // These fields are set before the listener is added because onMetadataProperty() relies on
    // them. It receives the slot, not the connection, and so can tell which of the two is
    // speaking.
    metadata->connection = this;
    metadata->settings = metadata == &settings_;
    metadata->proxy = static_cast<pw_proxy *>(
        pw_registry_bind(registry_, id, PW_TYPE_INTERFACE_Metadata, PW_VERSION_METADATA, 0));
    if (metadata->proxy == nullptr)
        return;
    static const pw_metadata_events events = [] {
        pw_metadata_events e {};
        e.version = PW_VERSION_METADATA_EVENTS;
        e.property = onMetadataProperty;
        return e;
    }();
    pw_metadata_add_listener(reinterpret_cast<pw_metadata *>(metadata->proxy), &metadata->listener,
                             &events, metadata);
}

int PipeWireConnection::onMetadataProperty(void *data, uint32_t subject, const char *key,
                                           const char *, const char *value)
{
    auto *metadata = static_cast<Metadata *>(data);
    PipeWireConnection *connection = metadata->connection;
    // Subject 0 is the server as a whole; properties of single objects are ignored.
    if (subject != PW_ID_CORE)
        return 0;
    std::lock_guard lock(connection->graphMutex_);
    if (key == nullptr) { // every key cleared
        if (metadata->settings) {
            connection->rate_ = connection->forcedRate_ = 0;
        } else {
            connection->defaultSink_.clear();
            connection->defaultSource_.clear();
        }
        return 0;
    }
    const std::string_view k = key;
    if (metadata->settings) {
        if (k == "clock.rate")
            connection->rate_ = rateIn(value);
        else if (k == "clock.force-rate")
            connection->forcedRate_ = rateIn(value);
    } else if (k == "default.audio.sink") {
        connection->defaultSink_ = nameInJson(value);
    } else if (k == "default.audio.source") {
        connection->defaultSource_ = nameInJson(value);
    }
    return 0;
}

std::vector<PipeWireNode> PipeWireConnection::nodes(bool sinks) const
{
    std::lock_guard lock(graphMutex_);
    std::vector<PipeWireNode> chosen;
    std::copy_if(nodes_.begin(), nodes_.end(), std::back_inserter(chosen),
                 [sinks](const PipeWireNode &n) { return n.sink == sinks; });
    return chosen;
}

// Searches sinks and sources alike and returns a copy of the first match, or nothing once the node
// has gone.
std::optional<PipeWireNode> PipeWireConnection::node(const std::string &name) const
{
    std::lock_guard lock(graphMutex_);
    const auto found = std::find_if(nodes_.begin(), nodes_.end(),
                                    [&name](const PipeWireNode &n) { return n.name == name; });
    if (found == nodes_.end())
        return std::nullopt;
    return *found;
}

// Empty while no default is known. The name arrives separately from the node list, so node() may
// not find it.
std::string PipeWireConnection::defaultNode(bool sink) const
{
    std::lock_guard lock(graphMutex_);
    return sink ? defaultSink_ : defaultSource_;
}

uint32_t PipeWireConnection::graphRate() const
{
    std::lock_guard lock(graphMutex_);
    // A forced rate wins: with 48000 set and 44100 forced the answer is 44100, and with 0 forced
    // it is 48000. 0 means neither is known.
    return forcedRate_ != 0 ? forcedRate_ : rate_;
}
