// A link over OS descriptors: a TCP socket, a descriptor handed over by the
// BBS, the process's stdin/stdout, a pty master or a serial device.
//
// The descriptors are non-blocking. Received bytes are read at service
// points and idle waits, as long as the link's receive queue has room (a
// program that does not read slows the peer down instead of losing bytes).
// Transmitted bytes are collected and written in blocks: when the program
// is about to sleep, when the buffer holds a block, when the oldest byte has
// waited a few milliseconds, and on flush and exit. While the OS takes no
// more, txReady() is false, so the chip's transmitter stays busy.
//
// While the peer is there DCD, DSR and CTS are high. When it goes (end of
// stream, a read or write error, a pty's hang-up, SIGHUP to the process)
// they drop for good and whatever was queued for it is dropped. DTR falling
// hangs up: the link sends what it holds (briefly) and closes.
#pragma once
#include <termios.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/link.h"
#include "platform/link/stream_codec.h"

namespace lx::pc {

// Descriptors the link made are simply closed; descriptors it was handed
// (fd:N, stdio) get their file flags and terminal mode back.
enum class FdOwnership : uint8_t { Owned, Inherited };

class FdLink : public Link {
 public:
  static constexpr size_t kTxBufferBytes = 64 * 1024;
  static constexpr size_t kRxQueueItems = 64 * 1024;
  static constexpr size_t kReadChunkBytes = 4096;
  // A service point writes once this much is held or the oldest byte is
  // this old; an idle wait writes everything.
  static constexpr size_t kFlushThresholdBytes = 16 * 1024;
  static constexpr int64_t kFlushAgeNs = 20'000'000;
  // A busy program reaches a service point at every port access; asking the
  // OS for input at most this often keeps it from spending its time in
  // reads that find nothing. An idle wait always reads after its poll.
  static constexpr int64_t kReceiveIntervalNs = 1'000'000;
  // Once the OS has refused output, a service point asks it again only
  // after this long: a full socket would otherwise cost a failed write at
  // every service point. A full buffer and an idle wait always ask.
  static constexpr int64_t kRefusedRetryNs = 1'000'000;
  // Output that starts to be held is due to be written only after the next
  // read is: a quiet link need not be woken for it.
  static_assert(kReceiveIntervalNs <= kFlushAgeNs);
  // Protocol answers to a peer that does not read may not pile up without
  // end: past this much held output, the link stops reading from the peer.
  static constexpr size_t kMaxHeldBytes = 2 * kTxBufferBytes;
  // How long a hang-up waits for what is held to leave.
  static constexpr int kHangUpDrainMs = 1000;

  FdLink(int rxFd, int txFd, FdOwnership ownership, std::unique_ptr<StreamCodec> codec,
         std::string description);
  ~FdLink() override;
  FdLink(const FdLink&) = delete;
  FdLink& operator=(const FdLink&) = delete;

  bool rxAvailable() final { return !rx_.empty(); }
  RxItem rxTake() override;
  bool txReady() final;
  void txPut(uint8_t byte) final;
  // While the peer is there the lines stay up, so a run ends only where
  // the buffer stays full or the peer goes.
  size_t txPutRun(const uint8_t* bytes, size_t count) override;
  void flush() override;
  bool txIdle() final { return !open_ || pendingBytes() == 0; }
  ModemLines modemLines() override;
  // The link's own answers without a call each (a device's lines are still
  // asked as it overrides them).
  LineState lineState() final;
  Offer txOffer(uint8_t byte) final;
  void setModemControl(bool dtr, bool rts) override;
  std::string describe() const override { return description_; }
  void addPollFds(std::vector<pollfd>& fds) override;
  void service() override;
  // Room came back, in this wait's hand-over, for a writer the link had
  // turned away: that writer must look again before anything sleeps.
  bool busy() const override { return roomGiven_; }
  // Bytes arrive only when the link reads, and the lines drop only when the
  // link closes.
  bool tellsChanges() const override { return true; }

  // Writes what is held, waiting at most timeoutMs of real time for the OS
  // to take it; true when nothing is left.
  bool drain(int timeoutMs);
  // Gives handed-over descriptors their flags and terminal mode back (exit).
  void release();
  // The descriptors in use (none once the peer is gone).
  std::vector<int> descriptors() const;
  bool isOpen() const { return open_; }
  size_t pendingBytes() const { return out_.size() - outHead_; }

 protected:
  int rxFd() const { return rxFd_; }
  // Drops what is queued for the peer (carrier lost).
  void dropOutput();
  // DTR fell: end the connection.
  virtual void hangUp();

 private:
  // What a handed-over descriptor was like before the link changed it.
  struct SavedDescriptor {
    int fd = -1;
    int flags = 0;
    std::optional<termios> mode;
  };

  void adopt(int fd);
  bool canReceive() const;
  void receive();
  void writeOut();
  bool flushDue(int64_t now) const;
  // Between service points with nothing due the link is left alone: until
  // its next read, or the time its held output is to be written.
  void goQuiet();
  int64_t nextDueNs() const;
  void queued(size_t before);
  // What follows bytes encoded onto `before` bytes of held output.
  void encoded(size_t before);
  // The byte onto the wire, through the codec unless it is a raw one.
  void encode(uint8_t byte) {
    if (rawCodec_) {
      out_.push_back(static_cast<char>(byte));
    } else {
      codec_->encode(byte, out_);
    }
  }
  // True once, when a writer was turned away and the buffer has room again
  // (or the carrier went, so nothing is held back any more).
  bool roomAfterRefusal();
  void peerGone();
  void closeDescriptors();
  void discardInput();

  int rxFd_;
  int txFd_;
  FdOwnership ownership_;
  bool isSocket_ = false;
  bool open_ = true;
  bool dtr_ = false;
  std::unique_ptr<StreamCodec> codec_;
  bool rawCodec_ = false;  // codec_ passes bytes as they are
  std::deque<RxItem> rx_;
  std::string out_;
  size_t outHead_ = 0;
  int64_t pendingSinceNs_ = 0;
  int64_t lastReceiveNs_ = 0;
  bool receiveDue_ = true;  // set by an idle wait's poll
  bool txRefused_ = false;  // txReady() said no since the buffer last had room
  bool roomGiven_ = false;  // room came back in an idle wait's hand-over
  bool osRefused_ = false;  // the last write found the descriptor full
  int64_t osRefusedNs_ = 0;
  bool wokenOnSignal_ = false;  // a hang-up signal wakes the link
  std::vector<SavedDescriptor> saved_;
  std::string description_;
};

}  // namespace lx::pc
