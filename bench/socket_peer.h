// The caller's end of a socketpair in a benchmark: a thread that reads
// everything the program sends (checking a pattern where one was sent), or
// one that sends a pattern for the program to read.
//
// The pattern is every byte value in turn, so a lost, doubled or reordered
// byte shows as a mismatch.
#pragma once
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <thread>

namespace lx::bench {

inline constexpr size_t kPeerChunkBytes = 64 * 1024;

// The n-th byte of the pattern.
constexpr uint8_t patternByte(size_t n) {
  return static_cast<uint8_t>(n);
}

// A connected pair: [0] for the program's link, [1] for the peer.
struct SocketPair {
  int fds[2] = {-1, -1};
  bool open() { return ::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) == 0; }
  int programEnd() const { return fds[0]; }
  int peerEnd() const { return fds[1]; }
};

enum class Check : uint8_t { Pattern, CountOnly };

// Reads until it has seen `total` bytes or the connection ends.
class PeerReader {
 public:
  PeerReader(int fd, size_t total, Check check)
      : thread_([this, fd, total, check] { run(fd, total, check); }) {}
  ~PeerReader() { thread_.join(); }
  PeerReader(const PeerReader&) = delete;
  PeerReader& operator=(const PeerReader&) = delete;

  size_t received() const { return received_.load(std::memory_order_acquire); }
  bool intact() const { return intact_.load(std::memory_order_acquire); }

 private:
  void run(int fd, size_t total, Check check) {
    std::array<uint8_t, kPeerChunkBytes> buffer;
    size_t seen = 0;
    while (seen < total) {
      ssize_t got = ::read(fd, buffer.data(), buffer.size());
      if (got <= 0) break;
      if (check == Check::Pattern) {
        for (ssize_t i = 0; i < got; ++i) {
          if (buffer[static_cast<size_t>(i)] != patternByte(seen + static_cast<size_t>(i))) {
            intact_.store(false, std::memory_order_release);
          }
        }
      }
      seen += static_cast<size_t>(got);
      received_.store(seen, std::memory_order_release);
    }
  }

  std::atomic<size_t> received_{0};
  std::atomic<bool> intact_{true};
  std::thread thread_;
};

// How long a reader may get nothing before a benchmark counts bytes lost.
inline constexpr auto kPeerStallLimit = std::chrono::seconds(10);

// Runs `wait` (the machine's idle wait, which hands held output to the
// socket) until the reader has `total` bytes. False when the reader gets
// nothing for kPeerStallLimit; the peer's end `peerFd` is then shut, so
// that the reader thread ends.
template <class Wait>
bool waitUntilReceived(Wait wait, const PeerReader& reader, size_t total, int peerFd) {
  size_t last = reader.received();
  auto lastProgress = std::chrono::steady_clock::now();
  while (reader.received() < total) {
    wait();
    if (reader.received() != last) {
      last = reader.received();
      lastProgress = std::chrono::steady_clock::now();
    } else if (std::chrono::steady_clock::now() - lastProgress > kPeerStallLimit) {
      ::shutdown(peerFd, SHUT_RDWR);
      return false;
    }
  }
  return true;
}

// Sends `total` bytes of the pattern, as fast as the program takes them.
class PeerWriter {
 public:
  PeerWriter(int fd, size_t total) : thread_([fd, total] { run(fd, total); }) {}
  ~PeerWriter() { thread_.join(); }
  PeerWriter(const PeerWriter&) = delete;
  PeerWriter& operator=(const PeerWriter&) = delete;

 private:
  static void run(int fd, size_t total) {
    // One pattern period more than a chunk, so a write can start at any
    // point of the period after a short write.
    constexpr size_t kPeriod = 256;
    std::array<uint8_t, kPeerChunkBytes + kPeriod> buffer;
    for (size_t i = 0; i < buffer.size(); ++i) buffer[i] = patternByte(i);
    size_t sent = 0;
    while (sent < total) {
      size_t want = total - sent < kPeerChunkBytes ? total - sent : kPeerChunkBytes;
      ssize_t put = ::send(fd, buffer.data() + sent % kPeriod, want, MSG_NOSIGNAL);
      if (put <= 0) break;
      sent += static_cast<size_t>(put);
    }
  }

  std::thread thread_;
};

}  // namespace lx::bench
