// A movie byte source over bytes in memory, for the tests and the bench.
#pragma once
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "platform/movie_ffmpeg.h"

namespace moviefix {

// Shut, it holds every read until it opens again: a decoder slower than
// any clock.
class Gate {
public:
    void Shut() { Set(true); }
    void Open() { Set(false); }
    // Until a read is held.
    void WaitForAHeldRead() {
        std::unique_lock<std::mutex> lk(lock_);
        changed_.wait(lk, [this] { return held_ > 0; });
    }
    void Pass() {
        std::unique_lock<std::mutex> lk(lock_);
        ++held_;
        changed_.notify_all();
        changed_.wait(lk, [this] { return !shut_; });
        --held_;
    }

private:
    void Set(bool shut) {
        std::lock_guard<std::mutex> hold(lock_);
        shut_ = shut;
        changed_.notify_all();
    }
    std::mutex lock_;
    std::condition_variable changed_;
    bool shut_ = false;
    int held_ = 0;
};

// Raised once, waited for by another thread.
class Signal {
public:
    void Raise() {
        std::lock_guard<std::mutex> hold(lock_);
        raised_ = true;
        changed_.notify_all();
    }
    void Wait() {
        std::unique_lock<std::mutex> lk(lock_);
        changed_.wait(lk, [this] { return raised_; });
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    bool raised_ = false;
};

namespace detail {

// Bytes that are no movie, the same at each place.
inline uint8_t NoiseByte(uint64_t at) {
    uint64_t x = (at + 1) * 0x9E3779B97F4A7C15u;
    x = (x ^ (x >> 31)) * 0xBF58476D1CE4E5B9u;
    return uint8_t(x >> 56);
}

struct MemoryBytes {
    std::string data;
    size_t position = 0;
    int* closed = nullptr;  // counts closes where the caller wants to see them
    Gate* gate = nullptr;   // every read passes it where given
    std::atomic<int64_t>* bytesRead = nullptr;   // counts the bytes read where given (by the decode thread too)
    std::atomic<int64_t>* callerRead = nullptr;  // counts those read on the thread that made the source
    std::thread::id caller = std::this_thread::get_id();
    std::atomic<size_t>* written = nullptr;      // the bytes there are so far, where the file grows
    size_t noiseTo = 0;                          // noise follows the bytes up to here, where given
    Signal* inNoise = nullptr;                   // raised at the first read a MiB or more into the noise on
                                                 // another thread than the source's maker (the movie's)
    size_t Size() const { return written ? std::min(data.size(), written->load()) : std::max(data.size(), noiseTo); }
};

inline size_t ReadMemory(void* h, void* buffer, size_t size) {
    MemoryBytes* m = static_cast<MemoryBytes*>(h);
    if (m->gate) m->gate->Pass();
    const size_t n = std::min(size, m->Size() - std::min(m->position, m->Size()));
    const size_t fromData = std::min(n, m->data.size() - std::min(m->position, m->data.size()));
    std::memcpy(buffer, m->data.data() + m->position, fromData);
    for (size_t i = fromData; i < n; ++i) static_cast<uint8_t*>(buffer)[i] = NoiseByte(m->position + i);
    if (m->inNoise && std::this_thread::get_id() != m->caller && m->position >= m->data.size() + (size_t(1) << 20))
        m->inNoise->Raise();
    m->position += n;
    if (m->bytesRead) *m->bytesRead += int64_t(n);
    if (m->callerRead && std::this_thread::get_id() == m->caller) *m->callerRead += int64_t(n);
    return n;
}
inline int SeekMemory(void* h, int64_t offset, int origin) {
    MemoryBytes* m = static_cast<MemoryBytes*>(h);
    const int64_t base = origin == 0 ? 0 : origin == 1 ? int64_t(m->position) : int64_t(m->Size());
    if (base + offset < 0) return -1;
    m->position = size_t(std::min<int64_t>(base + offset, int64_t(m->Size())));
    return 0;
}
inline int64_t TellMemory(void* h) { return int64_t(static_cast<MemoryBytes*>(h)->position); }
inline void CloseMemory(void* h) {
    MemoryBytes* m = static_cast<MemoryBytes*>(h);
    if (m->closed) ++*m->closed;
    delete m;
}

}  // namespace detail

// The source owns a copy of the bytes until the stream closes it.
inline MovieByteSource MemorySource(const std::string& bytes, int* closed = nullptr, Gate* gate = nullptr,
                                    std::atomic<int64_t>* bytesRead = nullptr,
                                    std::atomic<int64_t>* callerRead = nullptr) {
    return MovieByteSource{new detail::MemoryBytes{bytes, 0, closed, gate, bytesRead, callerRead}, detail::ReadMemory,
                           detail::SeekMemory,
                           detail::TellMemory, detail::CloseMemory};
}

// `size` bytes that are no movie: a long damaged stretch.
inline std::string NoiseBytes(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = char(detail::NoiseByte(i));
    return bytes;
}

// A file whose bytes past the movie's are noise up to `size`: a long damaged
// stretch.
inline MovieByteSource NoiseTailSource(const std::string& bytes, size_t size, std::atomic<int64_t>* bytesRead,
                                       Signal* inNoise) {
    detail::MemoryBytes* m = new detail::MemoryBytes{bytes};
    m->bytesRead = bytesRead;
    m->noiseTo = size;
    m->inNoise = inNoise;
    return MovieByteSource{m, detail::ReadMemory, detail::SeekMemory, detail::TellMemory, detail::CloseMemory};
}

// A file still being written: of its bytes, the first `written` are there.
inline MovieByteSource GrowingSource(const std::string& bytes, std::atomic<size_t>* written) {
    detail::MemoryBytes* m = new detail::MemoryBytes{bytes};
    m->written = written;
    return MovieByteSource{m, detail::ReadMemory, detail::SeekMemory, detail::TellMemory, detail::CloseMemory};
}

}  // namespace moviefix
