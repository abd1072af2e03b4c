// Links over real descriptors: a socket pair, TCP on the loopback (listen and
// connect), a descriptor handed over, a pipe pair (as stdin and stdout are)
// and a pty.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/dos/signals.h"
#include "platform/link/fd_link.h"
#include "platform/link/open_link.h"
#include "platform/link/telnet_codec.h"
#include "platform/link/tty_link.h"
#include "platform/link_peer.h"
#include "platform/machine.h"

namespace lx::pc {
namespace {

using test::Exchange;
using test::Fd;
using test::RawPeer;

// A link and the peer's end of it.
struct Connected {
  std::unique_ptr<FdLink> link;
  Fd peerRead;
  Fd peerWrite;             // empty: the peer writes on peerRead
  std::vector<int> handed;  // descriptors handed to an inheriting link
  std::vector<std::string> notices;

  int peerWriteFd() const { return peerWrite.get() >= 0 ? peerWrite.get() : peerRead.get(); }
  void closePeer() {
    peerRead.reset();
    peerWrite.reset();
  }
  ~Connected() {
    // A handed-over descriptor stays the giver's while the link keeps it.
    bool stillOpen = link && link->isOpen();
    link.reset();
    if (stillOpen) {
      for (int fd : handed) ::close(fd);
    }
  }
};

LinkOpenHooks recordingHooks(Connected& c) {
  LinkOpenHooks hooks;
  hooks.notice = [&c](const std::string& text) { c.notices.push_back(text); };
  return hooks;
}

void openListening(Connected& c) {
  std::string error;
  c.link = test::listenAndCall(LinkProtocol::Raw, c.peerRead, c.notices, error);
  ASSERT_TRUE(c.link) << error;
}

void openConnecting(Connected& c) {
  std::string error;
  c.link = test::connectOut(LinkProtocol::Raw, c.peerRead, error);
  ASSERT_TRUE(c.link) << error;
}

void openSocketPair(Connected& c) {
  auto [mine, theirs] = test::socketPair();
  int fd = mine.release();
  c.link = std::make_unique<FdLink>(fd, fd, FdOwnership::Owned, nullptr, "pair");
  c.peerRead = std::move(theirs);
}

void openHandedDescriptor(Connected& c) {
  auto [mine, theirs] = test::socketPair();
  LinkSpec spec;
  spec.kind = LinkKind::Descriptor;
  spec.fd = mine.release();
  c.handed = {spec.fd};
  std::string error;
  c.link = openLink(spec, "COM1", recordingHooks(c), error);
  ASSERT_TRUE(c.link) << error;
  c.peerRead = std::move(theirs);
}

// Two pipes, as a BBS hands a door its caller on stdin and stdout.
void openPipePair(Connected& c) {
  int in[2], out[2];
  ASSERT_EQ(::pipe(in), 0);
  ASSERT_EQ(::pipe(out), 0);
  c.link = std::make_unique<FdLink>(in[0], out[1], FdOwnership::Inherited, nullptr, "pipes");
  c.handed = {in[0], out[1]};
  c.peerRead = Fd(out[0]);
  c.peerWrite = Fd(in[1]);
}

void openPtyPair(Connected& c) {
  LinkSpec spec;
  spec.kind = LinkKind::Pty;
  std::string error;
  c.link = openLink(spec, "COM1", recordingHooks(c), error);
  ASSERT_TRUE(c.link) << error;
  ASSERT_EQ(c.notices.size(), 1u);
  std::string name = c.notices[0].substr(c.notices[0].rfind(' ') + 1);
  c.peerRead = Fd(::open(name.c_str(), O_RDWR | O_NOCTTY));
  ASSERT_GE(c.peerRead.get(), 0) << name;
  termios mode{};
  ::tcgetattr(c.peerRead.get(), &mode);
  ::cfmakeraw(&mode);
  ::tcsetattr(c.peerRead.get(), TCSANOW, &mode);
}

struct LinkKindCase {
  const char* name;
  void (*open)(Connected&);
  // A pty's hang-up throws away what the slave has not read yet.
  bool deliversBeforeHangUp;
  // A pty's kernel side moves what it holds on in its own time, so a link
  // it turned away may find room a moment later with no one reading.
  bool roomOnlyFromReader;
};

const LinkKindCase kLinkKinds[] = {
    {"SocketPair", openSocketPair, true, true},
    {"Listen", openListening, true, true},
    {"Connect", openConnecting, true, true},
    {"HandedDescriptor", openHandedDescriptor, true, true},
    {"PipePair", openPipePair, true, true},
    {"Pty", openPtyPair, false, false},
};

class EveryLinkKind : public ::testing::TestWithParam<LinkKindCase> {
 protected:
  void SetUp() override {
    GetParam().open(c);
    ASSERT_TRUE(c.link);
    ASSERT_GE(c.peerRead.get(), 0);
  }
  // The state bits that may differ between two reads with no reader in
  // between: the room a pty's kernel side may give back by itself, once the
  // link has been turned away.
  uint8_t unsettledBits(LineState first) const {
    return !GetParam().roomOnlyFromReader && !first.has(LineState::kTxReady) ? LineState::kTxReady
                                                                             : 0;
  }
  Exchange exchange(RawPeer& peer) {
    return Exchange(*c.link, c.peerRead.get(), c.peerWriteFd(), peer);
  }
  // What the peer reads until the link's end is closed (end of stream, or
  // EIO on a pty); false when it is not closed within a few seconds.
  bool readUntilClosed(std::string& got) {
    test::setNonBlocking(c.peerRead.get());
    for (int waits = 0; waits < 300; ++waits) {
      char buffer[4096];
      ssize_t n = ::read(c.peerRead.get(), buffer, sizeof buffer);
      if (n > 0) {
        got.append(buffer, static_cast<size_t>(n));
        continue;
      }
      if (n == 0 || errno != EAGAIN) return true;
      pollfd wait{c.peerRead.get(), POLLIN, 0};
      ::poll(&wait, 1, 10);
    }
    return false;
  }
  Connected c;
};

TEST_P(EveryLinkKind, CarriesBytesBothWaysWithCarrierUp) {
  ModemLines lines = c.link->modemLines();
  EXPECT_TRUE(lines.dcd && lines.dsr && lines.cts);
  EXPECT_FALSE(lines.ri);
  RawPeer peer;
  Exchange x = exchange(peer);
  x.linkSends("to the caller\r\n");
  x.peerSends("from the caller");
  ASSERT_TRUE(x.runUntilReceived(15, 15));
  EXPECT_EQ(x.linkGot, "from the caller");
  EXPECT_EQ(x.peerGot, "to the caller\r\n");
}

TEST_P(EveryLinkKind, PassesAMegabyteOfEveryByteValueUnchanged) {
  constexpr size_t kMiB = 1 << 20;
  std::string out = test::randomBytes(kMiB, 7);
  std::string in = test::randomBytes(kMiB, 11);
  ASSERT_TRUE(test::holdsEveryByteValue(out) && test::holdsEveryByteValue(in));
  RawPeer peer;
  Exchange x = exchange(peer);
  x.linkSends(out);
  x.peerSends(in);
  ASSERT_TRUE(x.runUntilReceived(kMiB, kMiB));
  EXPECT_TRUE(x.linkGot == in);
  EXPECT_TRUE(x.peerGot == out);
}

TEST_P(EveryLinkKind, CarrierDropsWhenThePeerGoesAndQueuedOutputGoesWithIt) {
  c.link->txPut('x');  // held: not flushed yet
  c.closePeer();
  for (int i = 0; i < 100 && c.link->isOpen(); ++i) {
    c.link->service();
    c.link->flush();
  }
  ModemLines lines = c.link->modemLines();
  EXPECT_FALSE(lines.dcd || lines.dsr || lines.cts);
  EXPECT_TRUE(c.link->txIdle());
  EXPECT_TRUE(c.link->descriptors().empty());
  // A line without carrier swallows what is sent.
  EXPECT_TRUE(c.link->txReady());
  c.link->txPut('y');
  EXPECT_TRUE(c.link->txIdle());
}

TEST_P(EveryLinkKind, DroppingDtrSendsWhatIsHeldAndHangsUp) {
  c.link->setModemControl(true, true);
  for (char ch : std::string("goodbye")) c.link->txPut(static_cast<uint8_t>(ch));
  c.link->setModemControl(false, true);
  EXPECT_FALSE(c.link->modemLines().dcd);
  std::string got;
  ASSERT_TRUE(readUntilClosed(got));
  if (GetParam().deliversBeforeHangUp) {
    EXPECT_EQ(got, "goodbye");
  }
}

TEST_P(EveryLinkKind, DtrThatWasNeverRaisedHangsUpNoOne) {
  // The chip's power-on state (DTR low) must not end the BBS's call.
  c.link->setModemControl(false, false);
  EXPECT_TRUE(c.link->modemLines().dcd);
  EXPECT_FALSE(c.link->descriptors().empty());
}

TEST_P(EveryLinkKind, APeerThatStopsReadingHoldsTheTransmitterAndLosesNothing) {
  constexpr size_t kLimit = 64u << 20;
  std::string sent;
  auto patternByte = [](size_t i) { return static_cast<char>((i * 131 + (i >> 9)) & 0xFF); };
  while (sent.size() < kLimit && c.link->txReady()) {
    sent.push_back(patternByte(sent.size()));
    c.link->txPut(static_cast<uint8_t>(sent.back()));
  }
  ASSERT_LT(sent.size(), kLimit) << "the link never held back";
  EXPECT_TRUE(c.link->modemLines().dcd);

  // The idle wait then waits for room as well as for input.
  std::vector<pollfd> fds;
  c.link->addPollFds(fds);
  bool waitsForRoom = false;
  for (const pollfd& p : fds) waitsForRoom = waitsForRoom || (p.events & POLLOUT);
  EXPECT_TRUE(waitsForRoom);
  if (GetParam().roomOnlyFromReader) {
    EXPECT_FALSE(c.link->txReady());
  }

  RawPeer peer;
  Exchange x = exchange(peer);
  ASSERT_TRUE(x.runUntilReceived(0, sent.size()));
  EXPECT_TRUE(x.peerGot == sent);
  EXPECT_TRUE(c.link->txReady());
  EXPECT_TRUE(c.link->txIdle());
}

TEST_P(EveryLinkKind, ARunGoesOutAsItsBytesWouldAndStopsWhereTheLinkIsFull) {
  constexpr size_t kRunBytes = 64u << 20;
  std::string run(kRunBytes, '\0');
  for (size_t i = 0; i < run.size(); ++i) run[i] = static_cast<char>((i * 131 + (i >> 9)) & 0xFF);
  const auto* bytes = reinterpret_cast<const uint8_t*>(run.data());
  size_t taken = c.link->txPutRun(bytes, run.size());
  ASSERT_GT(taken, 0u);
  ASSERT_LT(taken, run.size()) << "the link never held back";
  if (GetParam().roomOnlyFromReader) {
    EXPECT_FALSE(c.link->txReady());
    EXPECT_EQ(c.link->txPutRun(bytes + taken, run.size() - taken), 0u);
  } else {
    taken += c.link->txPutRun(bytes + taken, run.size() - taken);
  }

  RawPeer peer;
  Exchange x = exchange(peer);
  ASSERT_TRUE(x.runUntilReceived(0, taken));
  EXPECT_TRUE(x.peerGot == run.substr(0, taken));
  EXPECT_TRUE(c.link->modemLines().dcd);
}

// Serves the link as idle waits would until `done`; false after 10 s.
bool serviceUntil(FdLink& link, const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::vector<pollfd> fds;
    link.addPollFds(fds);
    ::poll(fds.data(), fds.size(), 10);
    link.service();
  }
  return true;
}

// What the four calls a status read would make answer, read one by one.
LineState stateCallByCall(Link& link) {
  const bool rx = link.rxAvailable();
  const bool ready = link.txReady();
  const bool idle = link.txIdle();
  return LineState::of(rx, ready, idle, link.modemLines());
}

TEST_P(EveryLinkKind, ALineStateAndAnOfferAnswerAsTheSeparateCallsWould) {
  const uint8_t up = LineState::kDcd | LineState::kDsr | LineState::kCts;
  EXPECT_EQ(c.link->lineState().bits, LineState::kTxReady | LineState::kTxIdle | up);
  EXPECT_EQ(c.link->lineState().bits, stateCallByCall(*c.link).bits);

  // Offered until the peer, which does not read, holds the link back.
  constexpr size_t kLimit = 64u << 20;
  std::string taken;
  Link::Offer offer;
  do {
    const auto byte = static_cast<uint8_t>(taken.size() * 7);
    offer = c.link->txOffer(byte);
    if (!offer.taken) break;
    taken.push_back(static_cast<char>(byte));
    const uint8_t settled = static_cast<uint8_t>(~unsettledBits(offer.after));
    ASSERT_EQ(offer.after.bits & settled, stateCallByCall(*c.link).bits & settled)
        << "after byte " << taken.size();
  } while (taken.size() < kLimit);
  ASSERT_FALSE(offer.taken) << "the link never held back";
  EXPECT_EQ(offer.after.bits, 0);  // a refused byte reads no state
  const uint8_t settled = static_cast<uint8_t>(~unsettledBits(LineState{up}));
  EXPECT_EQ(c.link->lineState().bits & settled, up);
  EXPECT_EQ(stateCallByCall(*c.link).bits & settled, up);

  RawPeer peer;
  Exchange x = exchange(peer);
  ASSERT_TRUE(x.runUntilReceived(0, taken.size()));
  EXPECT_TRUE(x.peerGot == taken);  // nothing lost, nothing of the refused byte
  EXPECT_EQ(c.link->lineState().bits, LineState::kTxReady | LineState::kTxIdle | up);

  ASSERT_EQ(::write(c.peerWriteFd(), "k", 1), 1);
  ASSERT_TRUE(serviceUntil(*c.link, [&] { return c.link->rxAvailable(); }));
  EXPECT_EQ(c.link->lineState().bits,
            LineState::kRxAvailable | LineState::kTxReady | LineState::kTxIdle | up);
  EXPECT_EQ(c.link->lineState().bits, stateCallByCall(*c.link).bits);

  c.link->rxTake();
  c.closePeer();
  ASSERT_TRUE(serviceUntil(*c.link, [&] { return !c.link->isOpen(); }));
  EXPECT_EQ(c.link->lineState().bits, LineState::kTxReady | LineState::kTxIdle);
  EXPECT_EQ(c.link->lineState().bits, stateCallByCall(*c.link).bits);
}

INSTANTIATE_TEST_SUITE_P(Links, EveryLinkKind, ::testing::ValuesIn(kLinkKinds),
                         [](const auto& info) { return std::string(info.param.name); });

// Small fixtures for what one kind shows best.

std::string readAvailable(int fd) {
  test::setNonBlocking(fd);
  std::string got;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0) got.append(buffer, static_cast<size_t>(n));
  return got;
}

TEST(FdLink, CollectsOutputAndWritesItInBlocks) {
  Connected c;
  openSocketPair(c);
  for (int i = 0; i < 100; ++i) c.link->txPut('a');
  EXPECT_EQ(readAvailable(c.peerRead.get()), "");
  EXPECT_FALSE(c.link->txIdle());
  c.link->flush();
  EXPECT_EQ(readAvailable(c.peerRead.get()), std::string(100, 'a'));
  EXPECT_TRUE(c.link->txIdle());

  // An idle wait hands over what is held before it sleeps.
  c.link->txPut('b');
  std::vector<pollfd> fds;
  c.link->addPollFds(fds);
  EXPECT_EQ(readAvailable(c.peerRead.get()), "b");
  ASSERT_EQ(fds.size(), 1u);
  EXPECT_EQ(fds[0].events, POLLIN);
}

TEST(FdLink, AWaitingMachineWakesForTheCallersByte) {
  Machine m(std::make_unique<ManualClock>(0));
  Connected c;
  openSocketPair(c);
  m.addIdleSource(c.link.get());
  ASSERT_EQ(::write(c.peerRead.get(), "k", 1), 1);
  m.idle();
  ASSERT_TRUE(c.link->rxAvailable());
  EXPECT_EQ(c.link->rxTake().byte, 'k');
  m.removeIdleSource(c.link.get());
}

// A writer the link turned away looks again as soon as room comes back in
// an idle wait's hand-over, before that wait could sleep; with nothing new
// after that, the next wait sleeps.
TEST(FdLink, AWriterTurnedAwayLooksAgainBeforeTheWaitSleeps) {
  constexpr double kSlowClockRate = 0.137;  // a tick of about 400 ms
  constexpr double kSleptMs = 300;
  constexpr double kAwakeMs = 150;
  Machine m(std::make_unique<RealClock>(0, kSlowClockRate));
  setCurrentMachine(&m);
  Connected c;
  openSocketPair(c);
  m.addIdleSource(c.link.get());
  auto idleMs = [&m] {
    const auto start = std::chrono::steady_clock::now();
    m.idle();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
  };

  size_t sent = 0;
  for (; sent < FdLink::kMaxHeldBytes * 16 && c.link->txReady(); ++sent) c.link->txPut('x');
  ASSERT_FALSE(c.link->txReady()) << "the link never held back";
  const size_t peerGot = readAvailable(c.peerRead.get()).size();
  ASSERT_GT(peerGot, 0u);

  EXPECT_LT(idleMs(), kAwakeMs);
  EXPECT_TRUE(c.link->txReady());
  EXPECT_EQ(peerGot + readAvailable(c.peerRead.get()).size(), sent);
  EXPECT_GE(idleMs(), kSleptMs);
  m.removeIdleSource(c.link.get());
  setCurrentMachine(nullptr);
}

// The lines stay up while the peer is there, so a run ends early only
// where the peer goes: the carrier is down then, and the rest is not taken.
TEST(FdLink, ARunEndsWhereThePeerGoes) {
  Connected c;
  openSocketPair(c);
  c.closePeer();
  const std::string run(FdLink::kMaxHeldBytes * 4, 'r');
  const size_t taken = c.link->txPutRun(reinterpret_cast<const uint8_t*>(run.data()), run.size());
  EXPECT_LT(taken, run.size());
  EXPECT_FALSE(c.link->modemLines().dcd);
}

TEST(FdLink, HandedDescriptorGetsItsFlagsBack) {
  auto [mine, theirs] = test::socketPair();
  int before = ::fcntl(mine.get(), F_GETFL);
  ASSERT_FALSE(before & O_NONBLOCK);
  {
    FdLink link(mine.get(), mine.get(), FdOwnership::Inherited, nullptr, "fd");
    EXPECT_TRUE(::fcntl(mine.get(), F_GETFL) & O_NONBLOCK);
  }
  EXPECT_EQ(::fcntl(mine.get(), F_GETFL), before);
  // Not closed: the descriptor is still the giver's.
  EXPECT_EQ(::write(mine.get(), "z", 1), 1);
}

TEST(FdLink, SighupToTheProcessDropsTheCarrier) {
  Machine m(std::make_unique<ManualClock>(0));
  dos::installSignalHandlers(m);
  Connected c;
  openSocketPair(c);
  c.link->service();
  ASSERT_TRUE(c.link->modemLines().dcd);
  ::raise(SIGHUP);
  c.link->service();
  EXPECT_FALSE(c.link->modemLines().dcd);
}

// Between its reads, with nothing to write, a link is left alone at the
// service points (it says so); a full block to write, a hang-up signal and
// an idle wait's hand-over wake it for the next point, which then does what
// is due. A closed link has nothing left to do.
TEST(FdLink, AQuietLinkIsServedAtTheNextPointOnceItHasWork) {
  Machine m(std::make_unique<ManualClock>(0));
  setCurrentMachine(&m);
  dos::installSignalHandlers(m);
  Connected c;
  openSocketPair(c);
  m.addIdleSource(c.link.get());
  auto settle = [&] {
    m.servicePoint();
    return c.link->quietUntilNs() > m.servicePointNs();
  };
  ASSERT_TRUE(settle()) << "nothing due before the next read";

  const std::string block(FdLink::kFlushThresholdBytes, 'b');
  ASSERT_EQ(c.link->txPutRun(reinterpret_cast<const uint8_t*>(block.data()), block.size()),
            block.size());
  EXPECT_EQ(c.link->quietUntilNs(), 0) << "a full block";
  m.servicePoint();
  EXPECT_EQ(readAvailable(c.peerRead.get()), block);

  ASSERT_TRUE(settle());
  std::vector<pollfd> fds;
  c.link->addPollFds(fds);
  EXPECT_EQ(c.link->quietUntilNs(), 0) << "an idle wait";

  ASSERT_TRUE(settle());
  ::raise(SIGHUP);
  EXPECT_EQ(c.link->quietUntilNs(), 0) << "a hang-up";
  m.servicePoint();
  EXPECT_FALSE(c.link->modemLines().dcd);
  EXPECT_EQ(c.link->quietUntilNs(), IdleSource::kQuietForever) << "closed";
  m.removeIdleSource(c.link.get());
  setCurrentMachine(nullptr);
}

// An offered byte answers as room, put and state asked one by one would,
// while the output it joins is held already and short of a block as well;
// the byte that makes the block wakes the link for the next point, as a
// put does. Through a raw line and through telnet, which doubles the byte
// offered here.
TEST(FdLink, AnOfferAnswersAsTheSeparateCallsAndTheByteThatMakesABlockWakes) {
  struct Case {
    const char* what;
    std::function<std::unique_ptr<StreamCodec>()> codec;
  };
  const Case cases[] = {
      {"raw", [] { return nullptr; }},
      {"telnet", [] { return std::make_unique<TelnetCodec>(); }},
  };
  constexpr uint8_t kIac = 0xFF;
  for (const Case& k : cases) {
    Machine m(std::make_unique<ManualClock>(0));
    setCurrentMachine(&m);
    auto [mine, theirs] = test::socketPair();
    const int fd = mine.release();
    FdLink link(fd, fd, FdOwnership::Owned, k.codec(), "pair");
    m.addIdleSource(&link);
    ASSERT_EQ(::write(theirs.get(), "k", 1), 1);  // waits, unread, in every state
    m.servicePoint();
    ASSERT_TRUE(link.rxAvailable()) << k.what;
    std::string got = readAvailable(theirs.get());
    ASSERT_NE(link.quietUntilNs(), 0) << k.what << ": nothing due before the next read";
    size_t offered = 0;
    while (link.pendingBytes() < FdLink::kFlushThresholdBytes) {
      const Link::Offer offer = link.txOffer(kIac);
      ++offered;
      ASSERT_TRUE(offer.taken) << k.what;
      ASSERT_EQ(offer.after.bits, stateCallByCall(link).bits) << k.what << ", byte " << offered;
      const bool block = link.pendingBytes() >= FdLink::kFlushThresholdBytes;
      ASSERT_EQ(link.quietUntilNs() == 0, block) << k.what << ", byte " << offered;
    }
    m.servicePoint();
    got += readAvailable(theirs.get());
    // What the codec says first, then each byte as it goes on the wire.
    std::string expected;
    if (auto codec = k.codec()) {
      codec->start(expected);
      for (size_t i = 0; i < offered; ++i) codec->encode(kIac, expected);
    } else {
      expected.assign(offered, static_cast<char>(kIac));
    }
    EXPECT_TRUE(got == expected) << k.what;
    m.removeIdleSource(&link);
    setCurrentMachine(nullptr);
  }
}

// A block the OS would not take all of waits for the link's retry: the
// bytes added to it meanwhile do not wake the link, and nothing is lost.
TEST(FdLink, BytesAddedToABlockTheOsRefusedDoNotWakeTheLink) {
  Machine m(std::make_unique<ManualClock>(0));
  setCurrentMachine(&m);
  auto [mine, theirs] = test::socketPair();
  constexpr int kSmallBuffer = 4096;
  ::setsockopt(mine.get(), SOL_SOCKET, SO_SNDBUF, &kSmallBuffer, sizeof kSmallBuffer);
  ::setsockopt(theirs.get(), SOL_SOCKET, SO_RCVBUF, &kSmallBuffer, sizeof kSmallBuffer);
  const int fd = mine.release();
  FdLink link(fd, fd, FdOwnership::Owned, nullptr, "pair");
  m.addIdleSource(&link);
  m.servicePoint();
  std::string offered;
  auto offer = [&] {
    const auto byte = static_cast<uint8_t>('a' + offered.size() % 26);
    const Link::Offer o = link.txOffer(byte);
    ASSERT_TRUE(o.taken);
    ASSERT_EQ(o.after.bits, stateCallByCall(link).bits) << "byte " << offered.size();
    offered.push_back(static_cast<char>(byte));
  };
  while (link.pendingBytes() < 2 * FdLink::kFlushThresholdBytes) offer();
  EXPECT_EQ(link.quietUntilNs(), 0) << "a block";
  m.servicePoint();
  ASSERT_GE(link.pendingBytes(), FdLink::kFlushThresholdBytes) << "the OS took it all";
  const int64_t retryAt = link.quietUntilNs();
  EXPECT_GT(retryAt, 0) << "served, and waiting to try again";
  offer();
  offer();
  EXPECT_EQ(link.quietUntilNs(), retryAt);

  std::string got;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (got.size() < offered.size() && std::chrono::steady_clock::now() < deadline) {
    got += readAvailable(theirs.get());
    m.idle();
  }
  EXPECT_TRUE(got == offered);
  m.removeIdleSource(&link);
  setCurrentMachine(nullptr);
}

TEST(FdLink, WritingToAClosedPipeIsAHangUpNotASignal) {
  Connected c;
  openPipePair(c);
  c.peerRead.reset();  // nobody reads the link's output any more
  c.link->txPut('x');
  c.link->flush();
  EXPECT_FALSE(c.link->modemLines().dcd);
}

TEST(OpenLink, ListenTellsTheSysopWhileItWaitsAndWhoCame) {
  Connected c;
  openListening(c);
  ASSERT_EQ(c.notices.size(), 2u);
  EXPECT_EQ(c.notices[0].rfind("COM1: waiting for a caller on 127.0.0.1:", 0), 0u) << c.notices[0];
  EXPECT_EQ(c.notices[1].rfind("COM1: caller connected from 127.0.0.1:", 0), 0u) << c.notices[1];
}

TEST(OpenLink, TcpConnectionsKeepAliveAndSendAtOnce) {
  for (auto open : {openListening, openConnecting}) {
    Connected c;
    open(c);
    ASSERT_TRUE(c.link);
    int fd = c.link->descriptors().at(0);
    int keepAlive = 0, noDelay = 0;
    socklen_t len = sizeof keepAlive;
    ASSERT_EQ(::getsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &keepAlive, &len), 0);
    len = sizeof noDelay;
    ASSERT_EQ(::getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &noDelay, &len), 0);
    EXPECT_TRUE(keepAlive);
    EXPECT_TRUE(noDelay);
  }
}

TEST(OpenLink, ListenGivesUpWhenToldTo) {
  LinkSpec spec;
  spec.kind = LinkKind::Listen;
  spec.address = {"127.0.0.1", 0};
  LinkOpenHooks hooks;
  int asked = 0;
  hooks.keepWaiting = [&asked] {
    ++asked;
    return false;
  };
  std::string error;
  EXPECT_FALSE(openLink(spec, "COM1", hooks, error));
  EXPECT_EQ(asked, 1);
  EXPECT_NE(error.find("no caller"), std::string::npos);
}

TEST(OpenLink, FailedConnectNamesTheAddress) {
  uint16_t port = 0;
  { Fd gone = test::listenLoopback(port); }  // a port nobody listens on now
  LinkSpec spec;
  spec.kind = LinkKind::Connect;
  spec.address = {"127.0.0.1", port};
  std::string error;
  EXPECT_FALSE(openLink(spec, "COM1", {}, error));
  EXPECT_NE(error.find("127.0.0.1:" + std::to_string(port)), std::string::npos) << error;
}

TEST(OpenLink, DescriptorThatIsNotOpenIsAnError) {
  LinkSpec spec;
  spec.kind = LinkKind::Descriptor;
  spec.fd = 987;
  std::string error;
  EXPECT_FALSE(openLink(spec, "COM1", {}, error));
  EXPECT_EQ(error, "descriptor 987 is not open");
}

struct TtyCase {
  LineSettings settings;
  speed_t speed;
  tcflag_t size;
  tcflag_t parity;  // PARENB, PARODD, CMSPAR as set
  bool twoStop;
};

const TtyCase kTtyCases[] = {
    {{2400, 7, 'E', 2}, B2400, CS7, PARENB, true},
    {{9600, 8, 'N', 1}, B9600, CS8, 0, false},
    {{115200, 8, 'O', 1}, B115200, CS8, PARENB | PARODD, false},
    {{300, 5, 'M', 1}, B300, CS5, PARENB | PARODD | CMSPAR, false},
    {{1200, 6, 'S', 2}, B1200, CS6, PARENB | CMSPAR, true},
};

TEST(TtyLink, FramingMapsToTheTerminalMode) {
  for (const TtyCase& t : kTtyCases) {
    termios mode{};
    mode.c_cflag = CS8 | CSTOPB | PARENB | PARODD | CMSPAR;  // all of it must be replaced
    applyLineSettings(mode, t.settings);
    EXPECT_EQ(::cfgetospeed(&mode), t.speed) << t.settings.baud;
    EXPECT_EQ(mode.c_cflag & CSIZE, t.size) << t.settings.baud;
    EXPECT_EQ(mode.c_cflag & (PARENB | PARODD | CMSPAR), t.parity) << t.settings.baud;
    EXPECT_EQ((mode.c_cflag & CSTOPB) != 0, t.twoStop) << t.settings.baud;
  }
  // Speed 0 (no divisor yet) leaves the device's speed alone.
  termios mode{};
  ::cfsetspeed(&mode, B4800);
  applyLineSettings(mode, LineSettings{0, 8, 'N', 1});
  EXPECT_EQ(::cfgetospeed(&mode), static_cast<speed_t>(B4800));
}

// A pty's slave stands in for a serial device: it takes speed and stop bits
// (a pty keeps 8 data bits and no parity whatever it is told, and has no
// modem lines).
TEST(TtyLink, SettingsReachTheDevice) {
  int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  std::string error;
  auto tty = TtyLink::open(::ptsname(master), nullptr, error);
  ASSERT_TRUE(tty) << error;
  int fd = tty->descriptors().at(0);
  for (const TtyCase& t : kTtyCases) {
    tty->setLineSettings(t.settings);
    termios mode{};
    ASSERT_EQ(::tcgetattr(fd, &mode), 0);
    EXPECT_EQ(::cfgetospeed(&mode), t.speed) << t.settings.baud;
    EXPECT_EQ((mode.c_cflag & CSTOPB) != 0, t.twoStop) << t.settings.baud;
    // Closing must not lower DTR: a FOSSIL door leaves the caller on line.
    EXPECT_FALSE(mode.c_cflag & HUPCL);
    EXPECT_TRUE(mode.c_cflag & CLOCAL);
  }
  tty.reset();
  ::close(master);
}

TEST(TtyLink, NearestKnownSpeed) {
  EXPECT_EQ(ttySpeedFor(0), 0u);
  EXPECT_EQ(ttySpeedFor(2400), static_cast<speed_t>(B2400));
  EXPECT_EQ(ttySpeedFor(2500), static_cast<speed_t>(B2400));
  EXPECT_EQ(ttySpeedFor(14400), static_cast<speed_t>(B9600));
  EXPECT_EQ(ttySpeedFor(115200), static_cast<speed_t>(B115200));
}

TEST(TtyLink, MissingDeviceIsAnError) {
  std::string error;
  EXPECT_FALSE(TtyLink::open("/dev/no-such-serial-device", nullptr, error));
  EXPECT_NE(error.find("/dev/no-such-serial-device"), std::string::npos);
}

}  // namespace
}  // namespace lx::pc
