#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <thread>
#include <type_traits>

/** A value one thread publishes (the audio thread, once per block) and any other thread copies
    out, without either side waiting on a lock: the writer never blocks, a reader that overlapped
    a write simply copies again. The value lives in relaxed atomic words, so a torn copy is never
    undefined behaviour; the sequence number tells the reader to discard it.

    One writer at a time; any number of readers. */
template <typename T>
class SeqLockSnapshot
{
    static_assert (std::is_trivially_copyable_v<T>);
    using Word = std::uint32_t;
    static constexpr size_t numWords = (sizeof (T) + sizeof (Word) - 1) / sizeof (Word);

public:
    SeqLockSnapshot() { publish (T {}); }

    /** Writer thread only. Never blocks, never allocates. */
    void publish (const T& value) noexcept
    {
        std::array<Word, numWords> words {};
        std::memcpy (words.data(), &value, sizeof (T));

        const auto s = sequence.load (std::memory_order_relaxed);
        sequence.store (s + 1, std::memory_order_relaxed); // odd: a write is under way
        std::atomic_thread_fence (std::memory_order_release);

        for (size_t i = 0; i < numWords; ++i)
            storage[i].store (words[i], std::memory_order_relaxed);

        sequence.store (s + 2, std::memory_order_release);
    }

    /** Any thread: a consistent copy of the last published value. */
    T read() const noexcept
    {
        T value;
        readUsed (value, sizeof (T), [] (const T&) { return sizeof (T); });
        return value;
    }

    /** Any thread: as read(), for a value that says near its start how much of it is in use (a
        count, then room for more): copies its first `headerBytes`, then up to the byte
        `usedBytes (value)` names, into `value`, all of one write; the rest of `value` keeps what
        it held. A reader of a mostly empty value then copies little more than the count. */
    template <typename UsedBytes>
    void readUsed (T& value, size_t headerBytes, UsedBytes&& usedBytes) const noexcept
    {
        std::array<Word, numWords> words;
        const auto headerWords = wordsFor (headerBytes);

        for (;;)
        {
            const auto before = sequence.load (std::memory_order_acquire);

            if ((before & 1u) == 0)
            {
                for (size_t i = 0; i < headerWords; ++i)
                    words[i] = storage[i].load (std::memory_order_relaxed);

                // The header may be torn: what it says is only trusted once the sequence shows it
                // is not. A header that is the whole value says nothing more.
                auto used = sizeof (T);
                if (headerBytes < sizeof (T))
                {
                    std::memcpy (static_cast<void*> (&value), words.data(), std::min (headerWords * sizeof (Word), sizeof (T)));
                    used = std::clamp (static_cast<size_t> (usedBytes (static_cast<const T&> (value))), headerBytes, sizeof (T));
                }

                for (size_t i = headerWords, n = wordsFor (used); i < n; ++i)
                    words[i] = storage[i].load (std::memory_order_relaxed);

                std::atomic_thread_fence (std::memory_order_acquire);

                if (sequence.load (std::memory_order_relaxed) == before)
                {
                    std::memcpy (static_cast<void*> (&value), words.data(), used);
                    return;
                }
            }

            std::this_thread::yield();
        }
    }

private:
    static constexpr size_t wordsFor (size_t bytes) noexcept
    {
        return (std::min (bytes, sizeof (T)) + sizeof (Word) - 1) / sizeof (Word);
    }

    std::atomic<std::uint32_t> sequence { 0 };
    std::array<std::atomic<Word>, numWords> storage {};
};
