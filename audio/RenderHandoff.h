#pragma once

#include <atomic>
#include <memory>
#include <utility>

/** Hands whole values (one object's document values, say) from the message thread to the audio
    thread without a lock. The message thread builds a new value and publishes it; the audio
    thread, at the start of a block, switches to the newest one and hands back the one it used;
    the message thread deletes what comes back. The audio thread never allocates or frees, never
    waits, and never sees half of a value; a value published while another was still waiting
    replaces it, and once a publish has returned the render switches to it at its next block.

    Values handed back wait in a list that only the audio thread adds to and only the message
    thread empties (whole), so the audio thread can always hand back. */
template <typename T>
class RenderHandoff
{
    struct Node
    {
        std::unique_ptr<T> value;
        Node* next = nullptr;
    };

    static void deleteList (Node* node)
    {
        while (node != nullptr)
            delete std::exchange (node, node->next);
    }

public:
    explicit RenderHandoff (std::unique_ptr<T> initial) : current (new Node { std::move (initial) }), newest (current) {}

    ~RenderHandoff()
    {
        delete current;
        delete pending.load();
        deleteList (handedBack.load());
    }

    /** Message thread: the value published last, which the render uses from its next block on. */
    const T& latest() const noexcept { return *newest->value; }

    /** Message thread, while the render may run. A value published before and not yet taken is
        dropped here: the render never saw it. */
    void publish (std::unique_ptr<T> next)
    {
        newest = new Node { std::move (next) };
        delete pending.exchange (newest, std::memory_order_acq_rel);
        collect();
    }

    /** Message thread: true once the render has switched to the value published last. */
    bool isTaken() const noexcept { return pending.load (std::memory_order_acquire) == nullptr; }

    /** Message thread: deletes the values the render handed back. */
    void collect() { deleteList (handedBack.exchange (nullptr, std::memory_order_acquire)); }

    /** Audio thread (or a thread that keeps the render out): the value to work with. */
    T& live() noexcept { return *current->value; }
    const T& live() const noexcept { return *current->value; }

    /** Audio thread: switches to the newest published value, if there is a newer one; first
        calls carryOver (old, new) so that the render can move its own state across. */
    template <typename CarryOver>
    bool switchToNewer (CarryOver&& carryOver)
    {
        auto* next = pending.exchange (nullptr, std::memory_order_acq_rel);
        if (next == nullptr)
            return false;

        carryOver (*current->value, *next->value);

        // Pushed onto the list the message thread empties; the old value is not touched again.
        auto* old = std::exchange (current, next);
        old->next = handedBack.load (std::memory_order_relaxed);
        while (! handedBack.compare_exchange_weak (old->next, old, std::memory_order_release, std::memory_order_relaxed))
        {
        }
        return true;
    }

    /** What `replace` took out of use, freed when this goes (after the render may run again). */
    class Replaced
    {
    public:
        Replaced() = default;
        Replaced (Replaced&& other) noexcept : nodes (std::exchange (other.nodes, nullptr)) {}
        Replaced& operator= (Replaced&& other) noexcept
        {
            std::swap (nodes, other.nodes);
            return *this;
        }
        ~Replaced() { deleteList (nodes); }

    private:
        friend class RenderHandoff;
        void add (Node* node)
        {
            while (node != nullptr)
            {
                auto* following = std::exchange (node->next, nodes);
                nodes = std::exchange (node, following);
            }
        }

        Node* nodes = nullptr;
    };

    /** A value made ready for replace before the render is kept out. */
    class Prepared
    {
    public:
        explicit Prepared (std::unique_ptr<T> value) : node (new Node { std::move (value) }) {}
        Prepared (Prepared&& other) noexcept : node (std::exchange (other.node, nullptr)) {}
        ~Prepared() { delete node; }

        T& value() noexcept { return *node->value; }

    private:
        friend class RenderHandoff;
        Node* node;
    };

    /** Message thread, with the render kept out (under its lock, or while none can run): next
        becomes the live value at once. What it replaces comes back, to be freed once the render
        may run again: nothing is allocated or freed here. */
    [[nodiscard]] Replaced replace (Prepared&& next) noexcept
    {
        Replaced r;
        r.add (pending.exchange (nullptr, std::memory_order_acq_rel));
        r.add (handedBack.exchange (nullptr, std::memory_order_acquire));
        r.add (current);
        current = newest = std::exchange (next.node, nullptr);
        return r;
    }

private:
    Node* current;
    Node* newest; // message thread
    std::atomic<Node*> pending { nullptr };
    std::atomic<Node*> handedBack { nullptr };

    RenderHandoff (const RenderHandoff&) = delete;
    RenderHandoff& operator= (const RenderHandoff&) = delete;
};
