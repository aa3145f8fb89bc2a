#pragma once

#include <pipewire/pipewire.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// One audio node of the server's graph that a stream can be linked to.
struct PipeWireNode
{
    uint32_t id = 0; // the registry's global id
    std::string name; // node.name: what a stream names as its target
    std::string description; // node.description: what a person reads
    bool sink = false; // Audio/Sink; otherwise a source
};

// The connection to a PipeWire server: its own thread loop, context and core, and what the
// registry says of the graph (the audio sinks and sources, the default ones, the graph's rate),
// kept up to date from the loop's thread as the server announces changes.
//
// Threading: the loop's thread runs every PipeWire callback. Other threads call into PipeWire
// only with the loop locked (Lock); the graph's description has a mutex of its own, so it can
// be read without the loop. No audio thread ever takes either.
class PipeWireConnection
{
public:
    // Nothing when no server answers within about a second.
    static std::unique_ptr<PipeWireConnection> connect();
    ~PipeWireConnection();
    PipeWireConnection(const PipeWireConnection &) = delete;
    PipeWireConnection &operator=(const PipeWireConnection &) = delete;

    // Holds the loop's lock for its lifetime: PipeWire objects are touched only with it held.
    class Lock
    {
    public:
        explicit Lock(const PipeWireConnection &connection);
        ~Lock();
        Lock(const Lock &) = delete;
        Lock &operator=(const Lock &) = delete;

    private:
        pw_thread_loop *loop_;
    };

    pw_thread_loop *loop() const { return loop_; }
    pw_core *core() const { return core_; }

    // Copies of the graph as the registry describes it now.
    std::vector<PipeWireNode> nodes(bool sinks) const;
    std::optional<PipeWireNode> node(const std::string &name) const;
    // The server's default sink or source (a sink's name when the default source is a sink's
    // monitor); empty when it has none.
    std::string defaultNode(bool sink) const;
    // The rate the graph runs at (a forced rate when one is set); 0 when unknown.
    uint32_t graphRate() const;
    // The server hung up or failed; set from the loop's thread.
    bool lost() const { return lost_.load(); }

private:
    PipeWireConnection() = default;
    bool start();
    // With the loop locked: waits until the server has answered everything asked so far.
    bool roundTrip();

    static void onCoreDone(void *self, uint32_t id, int seq);
    static void onCoreError(void *self, uint32_t id, int seq, int res, const char *message);
    static void onGlobal(void *self, uint32_t id, uint32_t permissions, const char *type,
                         uint32_t version, const spa_dict *props);
    static void onGlobalRemove(void *self, uint32_t id);
    static int onMetadataProperty(void *self, uint32_t subject, const char *key, const char *type,
                                  const char *value);
    void bindMetadata(uint32_t id, const char *name);

    pw_thread_loop *loop_ = nullptr;
    pw_context *context_ = nullptr;
    pw_core *core_ = nullptr;
    pw_registry *registry_ = nullptr;
    spa_hook coreListener_ {};
    spa_hook registryListener_ {};
    // The "default" and "settings" metadata objects, bound when the registry names them.
    struct Metadata
    {
        PipeWireConnection *connection = nullptr;
        pw_proxy *proxy = nullptr;
        spa_hook listener {};
        bool settings = false;
    };
    Metadata defaults_;
    Metadata settings_;
    int pendingSync_ = -1;
    bool synced_ = false;
    std::atomic<bool> lost_ {false};

    mutable std::mutex graphMutex_;
    std::vector<PipeWireNode> nodes_;
    std::string defaultSink_;
    std::string defaultSource_;
    uint32_t rate_ = 0;
    uint32_t forcedRate_ = 0;
};
