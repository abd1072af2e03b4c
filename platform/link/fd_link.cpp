#include "platform/link/fd_link.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "platform/coarse_clock.h"
#include "platform/dos/signals.h"

namespace lx::pc {

namespace {

constexpr ModemLines kCarrierUp{true, true, true, false};
constexpr ModemLines kCarrierDown{false, false, false, false};
constexpr int kHighestStandardFd = STDERR_FILENO;

int64_t nowNs() {
  return coarseNowNs();
}

// At a service point its sources share one reading of the clock.
int64_t serviceNowNs() {
  return hasMachine() ? machine().servicePointNs() : coarseNowNs();
}

bool isSocketFd(int fd) {
  int type = 0;
  socklen_t len = sizeof type;
  return ::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &len) == 0;
}

// A write to a pipe or pty whose reader has gone must be an error the link
// sees, not a signal that ends the program.
void ignoreBrokenPipe() {
  struct sigaction current {};
  if (::sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGPIPE, &ignore, nullptr);
  }
}

bool wouldBlock(int error) {
  return error == EAGAIN || error == EWOULDBLOCK;
}

void addPoll(std::vector<pollfd>& fds, int fd, short events) {
  if (events != 0) fds.push_back({fd, events, 0});
}

}  // namespace

FdLink::FdLink(int rxFd, int txFd, FdOwnership ownership, std::unique_ptr<StreamCodec> codec,
               std::string description)
    : rxFd_(rxFd),
      txFd_(txFd),
      ownership_(ownership),
      codec_(codec ? std::move(codec) : std::make_unique<RawCodec>()),
      rawCodec_(codec_->passesBytesAsTheyAre()),
      description_(std::move(description)) {
  isSocket_ = isSocketFd(txFd_);
  if (!isSocket_) ignoreBrokenPipe();
  adopt(rxFd_);
  if (txFd_ != rxFd_) adopt(txFd_);
  size_t before = out_.size();
  codec_->start(out_);
  queued(before);
  wokenOnSignal_ = dos::wakeOnSignal(*this);
}

FdLink::~FdLink() {
  dos::stopWakingOnSignal(*this);
  if (ownership_ == FdOwnership::Owned) {
    closeDescriptors();
  } else {
    release();
  }
}

void FdLink::adopt(int fd) {
  SavedDescriptor saved;
  saved.fd = fd;
  saved.flags = ::fcntl(fd, F_GETFL);
  if (saved.flags >= 0) ::fcntl(fd, F_SETFL, saved.flags | O_NONBLOCK);
  // A terminal carries the caller's bytes untouched: no echo, no line
  // editing, no translation.
  termios mode{};
  if (::isatty(fd) && ::tcgetattr(fd, &mode) == 0) {
    saved.mode = mode;
    termios raw = mode;
    ::cfmakeraw(&raw);
    ::tcsetattr(fd, TCSANOW, &raw);
  }
  if (ownership_ == FdOwnership::Inherited) saved_.push_back(saved);
}

void FdLink::release() {
  for (const SavedDescriptor& s : saved_) {
    if (s.mode) ::tcsetattr(s.fd, TCSANOW, &*s.mode);
    if (s.flags >= 0) ::fcntl(s.fd, F_SETFL, s.flags);
  }
  saved_.clear();
}

RxItem FdLink::rxTake() {
  if (rx_.empty()) return {};
  RxItem item = rx_.front();
  rx_.pop_front();
  return item;
}

bool FdLink::txReady() {
  if (!open_) return true;  // a line without carrier swallows what is sent
  if (pendingBytes() < kTxBufferBytes) return true;
  writeOut();
  const bool ready = !open_ || pendingBytes() < kTxBufferBytes;
  if (!ready) txRefused_ = true;
  return ready;
}

bool FdLink::roomAfterRefusal() {
  if (!txRefused_ || (open_ && pendingBytes() >= kTxBufferBytes)) return false;
  txRefused_ = false;
  return true;
}

void FdLink::txPut(uint8_t byte) {
  if (!open_) return;
  const size_t before = pendingBytes();
  encode(byte);
  encoded(before);
}

void FdLink::encoded(size_t before) {
  // Only the first byte held and the one that makes a block are news.
  if (before == 0 || (before < kFlushThresholdBytes && pendingBytes() >= kFlushThresholdBytes)) {
    queued(before);
  }
  if (pendingBytes() >= kTxBufferBytes) writeOut();
}

size_t FdLink::txPutRun(const uint8_t* bytes, size_t count) {
  size_t taken = 0;
  while (taken < count && open_ && txReady()) {
    size_t before = pendingBytes();
    taken += codec_->encodeRun(bytes + taken, count - taken, out_, outHead_ + kTxBufferBytes);
    queued(before);
    if (pendingBytes() >= kTxBufferBytes) writeOut();
  }
  return taken;
}

void FdLink::queued(size_t before) {
  if (before == 0 && pendingBytes() > 0) pendingSinceNs_ = nowNs();
  // A block to write is due at the next service point. Once a point has
  // served the link with a block held, its deadline says when to write
  // again (nextDueNs), so the bytes added to the block need not wake it.
  if (before < kFlushThresholdBytes && pendingBytes() >= kFlushThresholdBytes) wake();
}

void FdLink::flush() {
  if (open_) writeOut();
}

ModemLines FdLink::modemLines() {
  return open_ ? kCarrierUp : kCarrierDown;
}

LineState FdLink::lineState() {
  return lineStateOf(*this);
}

Link::Offer FdLink::txOffer(uint8_t byte) {
  const size_t before = pendingBytes();
  if (!open_ || before == 0 || before >= kTxBufferBytes) [[unlikely]] {
    return txOfferTo(*this, byte);
  }
  // Streaming: output is held already and the buffer has room, so the
  // room check asks nothing of the OS; while the put leaves the buffer
  // with room, the line's state is known without asking: room, output
  // held, the lines as they are.
  encode(byte);
  encoded(before);
  if (!open_ || pendingBytes() == 0 || pendingBytes() >= kTxBufferBytes) [[unlikely]] {
    return {true, lineState()};
  }
  return {true, LineState::of(rxAvailable(), true, false, modemLines())};
}

void FdLink::setModemControl(bool dtr, bool rts) {
  (void)rts;  // a stream has no flow-control line to drive
  bool falling = dtr_ && !dtr;
  dtr_ = dtr;
  if (falling && open_) hangUp();
}

void FdLink::addPollFds(std::vector<pollfd>& fds) {
  // The wait's hand-over is served after it.
  wake();
  if (!open_) return;
  writeOut();
  roomGiven_ = roomAfterRefusal();
  if (!open_) return;
  receiveDue_ = true;
  short rxEvents = canReceive() ? POLLIN : 0;
  short txEvents = pendingBytes() > 0 ? POLLOUT : 0;
  if (rxFd_ == txFd_) {
    addPoll(fds, rxFd_, static_cast<short>(rxEvents | txEvents));
  } else {
    addPoll(fds, rxFd_, rxEvents);
    addPoll(fds, txFd_, txEvents);
  }
}

void FdLink::service() {
  roomGiven_ = false;
  if (!open_ || dos::hangupSignalled()) {
    if (open_) peerGone();
    goQuiet();
    return;
  }
  const int64_t now = serviceNowNs();
  if (receiveDue_ || now - lastReceiveNs_ >= kReceiveIntervalNs) {
    receiveDue_ = false;
    lastReceiveNs_ = now;
    receive();
  }
  if (open_ && flushDue(now)) writeOut();
  // A writer waiting for room has it now: the wait must not sleep first.
  if (roomAfterRefusal() && hasMachine()) machine().noteInput();
  goQuiet();
}

// Only the link's own state moves its deadlines earlier, and each change
// that does wakes it (a full block queued, room for a writer turned away,
// an idle wait's hand-over); a hang-up signal wakes it from the handler. A
// device whose lines change on their own is looked at at every point.
void FdLink::goQuiet() {
  if (!wokenOnSignal_ || !tellsChanges()) return;
  quietUntil(open_ ? nextDueNs() : kQuietForever);
  // A hang-up that came while the link looked must not wait for the deadline.
  if (open_ && dos::hangupSignalled()) wake();
}

// The first coarse time at which a service would read or write: the next
// read, or when held output may be written (flushDue).
int64_t FdLink::nextDueNs() const {
  int64_t due = lastReceiveNs_ + kReceiveIntervalNs;
  if (pendingBytes() > 0) {
    int64_t flushAt = pendingBytes() >= kFlushThresholdBytes ? 0 : pendingSinceNs_ + kFlushAgeNs;
    if (osRefused_) flushAt = std::max(flushAt, osRefusedNs_ + kRefusedRetryNs);
    due = std::min(due, flushAt);
  }
  return due;
}

bool FdLink::flushDue(int64_t now) const {
  if (osRefused_ && now - osRefusedNs_ < kRefusedRetryNs) return false;
  size_t pending = pendingBytes();
  return pending >= kFlushThresholdBytes || (pending > 0 && now - pendingSinceNs_ >= kFlushAgeNs);
}

bool FdLink::canReceive() const {
  return open_ && rx_.size() < kRxQueueItems && pendingBytes() < kMaxHeldBytes;
}

void FdLink::receive() {
  uint8_t buffer[kReadChunkBytes];
  while (canReceive()) {
    ssize_t got = ::read(rxFd_, buffer, sizeof buffer);
    if (got > 0) {
      if (hasMachine()) machine().noteInput();
      size_t before = pendingBytes();
      codec_->decode(buffer, static_cast<size_t>(got), rx_, out_);
      queued(before);
      if (!rx_.empty()) changedForWatcher();
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && wouldBlock(errno)) return;
    peerGone();  // end of stream, or an error such as a pty's hang-up (EIO)
  }
}

void FdLink::writeOut() {
  osRefused_ = false;
  while (open_ && pendingBytes() > 0) {
    const char* data = out_.data() + outHead_;
    size_t size = pendingBytes();
    ssize_t sent = isSocket_ ? ::send(txFd_, data, size, MSG_NOSIGNAL) : ::write(txFd_, data, size);
    if (sent > 0) {
      outHead_ += static_cast<size_t>(sent);
      continue;
    }
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 0 && wouldBlock(errno)) {
      osRefused_ = true;
      osRefusedNs_ = nowNs();
      break;
    }
    peerGone();
    return;
  }
  if (pendingBytes() == 0) {
    out_.clear();
    outHead_ = 0;
  } else if (outHead_ >= kTxBufferBytes) {
    out_.erase(0, outHead_);
    outHead_ = 0;
  }
  // A writer turned away is told at the next service point.
  if (txRefused_ && pendingBytes() < kTxBufferBytes) wake();
}

bool FdLink::drain(int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (open_ && pendingBytes() > 0) {
    writeOut();
    if (!open_ || pendingBytes() == 0) break;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now())
                    .count();
    if (left <= 0) break;
    pollfd waitOut{txFd_, POLLOUT, 0};
    ::poll(&waitOut, 1, static_cast<int>(left));
  }
  return txIdle();
}

void FdLink::dropOutput() {
  out_.clear();
  outHead_ = 0;
}

void FdLink::hangUp() {
  drain(kHangUpDrainMs);
  if (isSocket_) {
    // shutdown ends the connection even where the BBS still holds a copy of
    // the socket; reading what is left lets the close go without a reset.
    ::shutdown(txFd_, SHUT_RDWR);
    discardInput();
  }
  open_ = false;
  dropOutput();
  closeDescriptors();
}

void FdLink::discardInput() {
  uint8_t buffer[kReadChunkBytes];
  while (::read(rxFd_, buffer, sizeof buffer) > 0) {
  }
}

void FdLink::peerGone() {
  open_ = false;
  dropOutput();
  closeDescriptors();
}

void FdLink::closeDescriptors() {
  release();
  auto closeOne = [](int fd) {
    if (fd < 0) return;
    if (fd <= kHighestStandardFd) {
      // Keep 0..2 taken, so no file opened later lands on them.
      int null = ::open("/dev/null", O_RDWR);
      if (null >= 0) {
        ::dup2(null, fd);
        if (null != fd) ::close(null);
      }
    } else {
      ::close(fd);
    }
  };
  closeOne(rxFd_);
  if (txFd_ != rxFd_) closeOne(txFd_);
  rxFd_ = -1;
  txFd_ = -1;
  open_ = false;
  changedForWatcher();  // the carrier is gone
}

std::vector<int> FdLink::descriptors() const {
  if (!open_) return {};
  if (rxFd_ == txFd_) return {rxFd_};
  return {rxFd_, txFd_};
}

}  // namespace lx::pc
