// The telnet protocol on a link: the codec on its own (every split of the
// input, end-of-line rules, output escaping, garbage), then real TCP links
// against a libtelnet client as the caller.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/link/open_link.h"
#include "platform/link/telnet_codec.h"
#include "platform/link_peer.h"  // libtelnet.h with what it needs

namespace lx::pc {
namespace {

using test::Exchange;
using test::Fd;
using test::TelnetPeer;

constexpr char kIac = static_cast<char>(TELNET_IAC);

std::string cmd(uint8_t command, uint8_t option) {
  return {kIac, static_cast<char>(command), static_cast<char>(option)};
}
std::string cmd(uint8_t command) {
  return {kIac, static_cast<char>(command)};
}

// Received items as text: data bytes as they are, a break as "<BRK>".
std::string itemsText(const std::deque<RxItem>& items) {
  std::string text;
  for (const RxItem& item : items) {
    if (item.kind == RxItem::Kind::Break) {
      text += "<BRK>";
    } else {
      text.push_back(static_cast<char>(item.byte));
    }
  }
  return text;
}

std::string decodeAll(TelnetCodec& codec, const std::string& input, std::string* reply = nullptr) {
  std::deque<RxItem> items;
  std::string wire;
  codec.decode(reinterpret_cast<const uint8_t*>(input.data()), input.size(), items, wire);
  if (reply) *reply += wire;
  return itemsText(items);
}

TEST(TelnetCodec, OffersEchoSuppressGoAheadAndBinaryBothWays) {
  TelnetCodec codec;
  std::string wire;
  codec.start(wire);
  EXPECT_EQ(wire, cmd(TELNET_WILL, TELNET_TELOPT_ECHO) + cmd(TELNET_WILL, TELNET_TELOPT_SGA) +
                      cmd(TELNET_DO, TELNET_TELOPT_SGA) + cmd(TELNET_WILL, TELNET_TELOPT_BINARY) +
                      cmd(TELNET_DO, TELNET_TELOPT_BINARY));
}

TEST(TelnetCodec, CommandsAreTakenOutWhereverTheInputIsSplit) {
  const std::string input = "a" + cmd(TELNET_IAC) + "b" + cmd(TELNET_WILL, TELNET_TELOPT_TTYPE) +
                            "c" + cmd(TELNET_SB) + std::string("\x1F\x00\x50\x00\x18", 5) +
                            cmd(TELNET_IAC) + "\x01" + cmd(TELNET_SE) + "d" + cmd(TELNET_NOP) +
                            "e" + cmd(TELNET_BREAK) + "f" + cmd(TELNET_DO, TELNET_TELOPT_ECHO) +
                            "g" + cmd(TELNET_AYT) + "h";
  const std::string expected =
      "a\xFF"
      "bcde<BRK>fgh";
  for (size_t split = 0; split <= input.size(); ++split) {
    TelnetCodec codec;
    std::string got = decodeAll(codec, input.substr(0, split));
    got += decodeAll(codec, input.substr(split));
    EXPECT_EQ(got, expected) << "split at " << split;
  }
  TelnetCodec byByte;
  std::string got;
  for (char c : input) got += decodeAll(byByte, std::string(1, c));
  EXPECT_EQ(got, expected);
}

// How `input` decodes when read in one piece, byte by byte, in fixed-size
// chunks and (when short) cut in two at every place; all must agree.
std::vector<std::pair<std::string, std::string>> decodedSplits(const std::string& input) {
  std::vector<std::pair<std::string, std::string>> ways;
  auto inChunks = [&](const std::string& name, size_t chunk) {
    TelnetCodec codec;
    std::string got;
    for (size_t at = 0; at < input.size(); at += chunk)
      got += decodeAll(codec, input.substr(at, chunk));
    ways.emplace_back(name, got);
  };
  for (size_t chunk : {input.size() + 1, size_t{1}, size_t{2}, size_t{7}, size_t{4096}})
    inChunks("chunks of " + std::to_string(chunk), chunk);
  constexpr size_t kEveryCutUpTo = 64;
  for (size_t cut = 1; input.size() <= kEveryCutUpTo && cut < input.size(); ++cut) {
    TelnetCodec codec;
    std::string got = decodeAll(codec, input.substr(0, cut));
    got += decodeAll(codec, input.substr(cut));
    ways.emplace_back("cut at " + std::to_string(cut), got);
  }
  return ways;
}

TEST(TelnetCodec, SubnegotiationsAreDroppedWholeAndNoDataByteIsLost) {
  const std::string sb = cmd(TELNET_SB);
  const std::string se = cmd(TELNET_SE);
  const std::string longPayload(20000, 'q');
  struct Case {
    const char* what;
    std::string input;
    std::string expected;
  };
  const Case cases[] = {
      // A command other than SE ends the payload and is taken as itself.
      {"an unknown command ends it", sb + "\x27\x01" + cmd(0x56) + "ABC", "ABC"},
      {"a new one follows a broken one", sb + "\x27\x01" + cmd(0x41) + sb + "\x56" + se + "z", "z"},
      {"a break ends it", sb + "\x18" + cmd(TELNET_BREAK) + "k", "<BRK>k"},
      {"an escaped IAC stays payload", sb + "\x18" + cmd(TELNET_IAC) + "x" + se + "y", "y"},
      {"a payload longer than any buffer", sb + "\x27" + longPayload + se + "ok", "ok"},
      {"an unterminated one", "a" + sb + "\x27" + longPayload, "a"},
      {"an empty one", "a" + sb + se + "b", "ab"},
      {"a compression request", sb + "\x56" + se + "hi", "hi"},
      {"an escaped IAC in data after one", sb + "\x1f" + se + cmd(TELNET_IAC), "\xFF"},
  };
  for (const Case& c : cases) {
    for (const auto& [way, got] : decodedSplits(c.input)) {
      EXPECT_EQ(got, c.expected) << c.what << ", " << way;
    }
  }
}

TEST(TelnetCodec, APeerThatAlreadyAgreedIsNotAskedAgainNorAnswered) {
  // A BBS negotiated with the client before it handed the connection over;
  // the client's answers to the link's offers change nothing, and repeating
  // them gets no answer, so no two ends can loop.
  TelnetCodec codec;
  std::string wire;
  codec.start(wire);
  const std::string agreements =
      cmd(TELNET_DO, TELNET_TELOPT_ECHO) + cmd(TELNET_DO, TELNET_TELOPT_SGA) +
      cmd(TELNET_WILL, TELNET_TELOPT_SGA) + cmd(TELNET_DO, TELNET_TELOPT_BINARY) +
      cmd(TELNET_WILL, TELNET_TELOPT_BINARY);
  std::string reply;
  for (int round = 0; round < 3; ++round) EXPECT_EQ(decodeAll(codec, agreements, &reply), "");
  EXPECT_EQ(reply, "");
  EXPECT_TRUE(codec.sendsBinary() && codec.receivesBinary());
  // A client that wants to echo itself is told no once per request.
  decodeAll(codec, cmd(TELNET_WILL, TELNET_TELOPT_ECHO), &reply);
  EXPECT_EQ(reply, cmd(TELNET_DONT, TELNET_TELOPT_ECHO));
}

std::string encodeAll(TelnetCodec& codec, const std::string& data) {
  std::string wire;
  for (unsigned char c : data) codec.encode(c, wire);
  return wire;
}

TEST(TelnetCodec, SilenceAfterTheOffersIsBinaryARefusalIsNvt) {
  struct Case {
    const char* what;
    std::string peer;
    bool rxBinary, txBinary;
    std::string sent;      // what "\rx" goes out as
    std::string received;  // what CR NUL and CR LF from the peer become
  };
  const Case cases[] = {
      {"silent (agreed before)", "", true, true, "\rx", std::string("\r\0\r\n", 4)},
      {"refuses both",
       cmd(TELNET_WONT, TELNET_TELOPT_BINARY) + cmd(TELNET_DONT, TELNET_TELOPT_BINARY), false,
       false, std::string("\r\0x", 3), "\r\r"},
      {"sends binary only", cmd(TELNET_DONT, TELNET_TELOPT_BINARY), true, false,
       std::string("\r\0x", 3), std::string("\r\0\r\n", 4)},
  };
  for (const Case& c : cases) {
    TelnetCodec codec;
    std::string wire;
    codec.start(wire);
    decodeAll(codec, c.peer);
    EXPECT_EQ(codec.receivesBinary(), c.rxBinary) << c.what;
    EXPECT_EQ(codec.sendsBinary(), c.txBinary) << c.what;
    EXPECT_EQ(encodeAll(codec, "\rx"), c.sent) << c.what;
    EXPECT_EQ(decodeAll(codec, std::string("\r\0\r\n", 4)), c.received) << c.what;
  }
}

TEST(TelnetCodec, UnaskedOptionsAreRefused) {
  TelnetCodec codec;
  std::string reply;
  decodeAll(codec, cmd(TELNET_WILL, TELNET_TELOPT_TTYPE) + cmd(TELNET_DO, TELNET_TELOPT_NAWS),
            &reply);
  EXPECT_EQ(reply, cmd(TELNET_DONT, TELNET_TELOPT_TTYPE) + cmd(TELNET_WONT, TELNET_TELOPT_NAWS));
}

TEST(TelnetCodec, CrNulAndCrLfFromAPlainClientAreOneCr) {
  TelnetCodec codec;
  EXPECT_EQ(decodeAll(codec, std::string("x\r\ny\r\0z\r", 8)), "x\ry\rz\r");
  EXPECT_EQ(decodeAll(codec, "\n"), "");  // the LF of a CR LF split across reads
  EXPECT_EQ(decodeAll(codec, "\rq\n"), "\rq\n");
}

TEST(TelnetCodec, ACompressionRequestNeverEatsTheCallersBytes) {
  {
    const uint8_t option = TELNET_TELOPT_COMPRESS2;
    TelnetCodec codec;
    const std::string sb = {static_cast<char>(TELNET_IAC), static_cast<char>(TELNET_SB),
                            static_cast<char>(option), static_cast<char>(TELNET_IAC),
                            static_cast<char>(TELNET_SE)};
    EXPECT_EQ(decodeAll(codec, sb + "hello"), "hello");
    EXPECT_EQ(decodeAll(codec, "more"), "more");
  }
}

TEST(TelnetCodec, ABinaryClientsCrPassesUntouched) {
  TelnetCodec codec;
  std::string wire;
  codec.start(wire);
  decodeAll(codec, cmd(TELNET_WILL, TELNET_TELOPT_BINARY));
  ASSERT_TRUE(codec.receivesBinary());
  EXPECT_EQ(decodeAll(codec, std::string("\r\n\r\0", 4)), std::string("\r\n\r\0", 4));
  decodeAll(codec, cmd(TELNET_WONT, TELNET_TELOPT_BINARY));
  EXPECT_FALSE(codec.receivesBinary());
}

TEST(TelnetCodec, OutputDoublesIacAndKeepsTheNvtLineEnd) {
  TelnetCodec codec;
  EXPECT_EQ(encodeAll(codec,
                      "\xFF"
                      "a\r\nb\rc"),
            std::string("\xFF\xFF"
                        "a\r\nb\r\0c",
                        9));
  std::string reply;
  decodeAll(codec, cmd(TELNET_DO, TELNET_TELOPT_BINARY), &reply);
  ASSERT_TRUE(codec.sendsBinary());
  EXPECT_EQ(encodeAll(codec,
                      "\r"
                      "c\xFF"),
            "\r"
            "c\xFF\xFF");
}

TEST(TelnetCodec, GarbageNeverCrashesAndInventsNothing) {
  TelnetCodec codec;
  std::string noise = test::randomBytes(1 << 20, 3);
  // Help the noise reach the corners: commands, options, long and
  // unfinished subnegotiations, a compression start.
  noise += cmd(TELNET_SB) + std::string(20000, 'x');
  noise += cmd(TELNET_SB, TELNET_TELOPT_COMPRESS2) + cmd(TELNET_SE) + "zz";
  for (int c = 0; c < 256; ++c) noise += std::string{kIac, static_cast<char>(c)};
  noise += cmd(TELNET_SB, TELNET_TELOPT_TTYPE);
  size_t items = 0;
  uint32_t x = 12345;
  for (size_t at = 0; at < noise.size();) {
    x = x * 1103515245 + 12345;
    size_t chunk = std::min<size_t>(1 + (x >> 16) % 700, noise.size() - at);
    items += decodeAll(codec, noise.substr(at, chunk)).size();
    at += chunk;
  }
  EXPECT_LE(items, noise.size() + 4);  // a "<BRK>" is five characters for one byte pair
}

// Over TCP: the caller is a libtelnet client that agrees to everything the
// link offers, as Debian's telnet does.
struct TelnetCall {
  std::unique_ptr<FdLink> link;
  Fd peerFd;
  TelnetPeer peer;

  // Runs the option exchange until the caller has the link's offers and
  // the link has the caller's answers (a marker sent after them arrives).
  bool negotiate() {
    Exchange x(*link, peerFd.get(), peer);
    bool offersSeen = x.run([&] { return peer.negotiations.size() >= 4; });
    x.peerSends("!");
    return offersSeen && x.runUntilReceived(1, 0) && x.linkGot == "!";
  }
  bool saw(int event, int option) const {
    return std::find(peer.negotiations.begin(), peer.negotiations.end(),
                     std::make_pair(event, option)) != peer.negotiations.end();
  }
};

class TelnetOverTcp : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    std::string error;
    std::vector<std::string> notices;
    const std::string kind = GetParam();
    if (kind == "Listen") {
      call.link = test::listenAndCall(LinkProtocol::Telnet, call.peerFd, notices, error);
    } else if (kind == "Connect") {
      call.link = test::connectOut(LinkProtocol::Telnet, call.peerFd, error);
    } else {
      call.link = handOver(error);
    }
    ASSERT_TRUE(call.link) << error;
    ASSERT_TRUE(call.negotiate());
  }
  // As a BBS hands its caller over: a connection it accepted, open as a
  // descriptor the link is told the number of (telnet-fd:N).
  std::unique_ptr<FdLink> handOver(std::string& error) {
    uint16_t port = 0;
    test::Fd listener = test::listenLoopback(port);
    call.peerFd = test::connectLoopback(port);
    handedOver = Fd(::accept(listener.get(), nullptr, nullptr));
    LinkSpec spec;
    spec.kind = LinkKind::Descriptor;
    spec.protocol = LinkProtocol::Telnet;
    spec.fd = handedOver.get();
    return openLink(spec, "COM1", {}, error);
  }
  Fd handedOver;  // outlives the link, which only borrows it
  TelnetCall call;
};

TEST_P(TelnetOverTcp, TheClientGoesToCharacterModeWithBinaryBothWays) {
  EXPECT_TRUE(call.saw(TELNET_EV_WILL, TELNET_TELOPT_ECHO));
  EXPECT_TRUE(call.saw(TELNET_EV_WILL, TELNET_TELOPT_SGA));
  EXPECT_TRUE(call.saw(TELNET_EV_WILL, TELNET_TELOPT_BINARY));
  EXPECT_TRUE(call.saw(TELNET_EV_DO, TELNET_TELOPT_BINARY));
}

TEST_P(TelnetOverTcp, PassesAMegabyteOfEveryByteValueUnchanged) {
  constexpr size_t kMiB = 1 << 20;
  std::string out = test::randomBytes(kMiB, 5);
  std::string in = test::randomBytes(kMiB, 9);
  ASSERT_TRUE(test::holdsEveryByteValue(out) && test::holdsEveryByteValue(in));
  Exchange x(*call.link, call.peerFd.get(), call.peer);
  x.linkSends(out);
  x.peerSends(in);
  ASSERT_TRUE(x.runUntilReceived(kMiB, kMiB));
  EXPECT_TRUE(x.linkGot == in);
  EXPECT_TRUE(x.peerGot == out);
}

TEST_P(TelnetOverTcp, ABreakFromTheClientIsABreak) {
  std::string wire = "a" + cmd(TELNET_BREAK) + "b";
  ASSERT_EQ(::write(call.peerFd.get(), wire.data(), wire.size()),
            static_cast<ssize_t>(wire.size()));
  std::deque<RxItem> got;
  // Wait as an idle machine does: poll the link's descriptors, then service.
  for (int i = 0; i < 100 && got.size() < 3; ++i) {
    std::vector<pollfd> fds;
    call.link->addPollFds(fds);
    ::poll(fds.data(), fds.size(), 10);
    call.link->service();
    while (call.link->rxAvailable()) got.push_back(call.link->rxTake());
  }
  EXPECT_EQ(itemsText(got), "a<BRK>b");
}

TEST_P(TelnetOverTcp, GarbageFromAClientThatNeverReadsHoldsNoMoreThanItShould) {
  // Every refused option asks for an answer; the client reads none of them.
  int small = 4096;
  ::setsockopt(call.link->descriptors().at(0), SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  ::setsockopt(call.peerFd.get(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  std::string wire;
  for (int i = 0; i < 2000000; ++i) wire += cmd(TELNET_WILL, static_cast<uint8_t>(100 + i % 50));
  wire += test::randomBytes(256 << 10, 17);
  test::setNonBlocking(call.peerFd.get());
  size_t written = 0;
  // The link asks the OS for input at most once a millisecond, so how much
  // it has taken in after a number of passes depends on how fast they go:
  // past the usual passes, a loaded machine gets time until the bound.
  constexpr int kPasses = 50000;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  auto goOn = [&](int pass) {
    if (written >= wire.size()) return false;
    return pass < kPasses || (call.link->pendingBytes() < FdLink::kMaxHeldBytes &&
                              std::chrono::steady_clock::now() < deadline);
  };
  for (int i = 0; goOn(i); ++i) {
    ssize_t n = ::write(call.peerFd.get(), wire.data() + written, wire.size() - written);
    if (n > 0) written += static_cast<size_t>(n);
    call.link->service();
    while (call.link->rxAvailable()) call.link->rxTake();
    // One read past the bound may still answer what it brought.
    ASSERT_LE(call.link->pendingBytes(), FdLink::kMaxHeldBytes + FdLink::kReadChunkBytes);
  }
  EXPECT_TRUE(call.link->modemLines().dcd);
  // The link stopped reading, so the client is held back in turn.
  EXPECT_GE(call.link->pendingBytes(), FdLink::kMaxHeldBytes);
  EXPECT_LT(written, wire.size());
}

INSTANTIATE_TEST_SUITE_P(Links, TelnetOverTcp, ::testing::Values("Listen", "Connect", "HandedOver"),
                         [](const auto& info) { return std::string(info.param); });

// Debian's telnet client on a terminal of its own, as a caller runs it.
class TelnetClientProcess {
 public:
  ~TelnetClientProcess() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  bool start(uint16_t port) {
    int master = -1;
    pid_ = ::forkpty(&master, nullptr, nullptr, nullptr);
    if (pid_ == 0) {
      std::string portText = std::to_string(port);
      ::execlp("telnet", "telnet", "127.0.0.1", portText.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    terminal_ = Fd(master);
    if (pid_ > 0) test::setNonBlocking(master);
    return pid_ > 0;
  }
  // The keys the caller types.
  void type(const std::string& keys) {
    ASSERT_EQ(::write(terminal_.get(), keys.data(), keys.size()), ssize_t(keys.size()));
  }
  // Everything the client has shown on its terminal so far.
  std::string screen;
  void readScreen() {
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(terminal_.get(), buffer, sizeof buffer)) > 0)
      screen.append(buffer, size_t(n));
  }
  int terminal() const { return terminal_.get(); }

 private:
  pid_t pid_ = -1;
  Fd terminal_;
};

// Moves bytes on the link and the client's terminal until `done`, for at
// most a few seconds.
bool pumpUntil(FdLink& link, TelnetClientProcess& client, std::string& linkGot,
               const std::function<bool()>& done) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    link.flush();
    link.service();
    while (link.rxAvailable()) linkGot.push_back(static_cast<char>(link.rxTake().byte));
    client.readScreen();
    std::vector<pollfd> fds;
    link.addPollFds(fds);
    fds.push_back({client.terminal(), POLLIN, 0});
    ::poll(fds.data(), fds.size(), 20);
  }
  return true;
}

TEST(TelnetClient, DebianTelnetWorksInCharacterMode) {
  if (::access("/usr/bin/telnet", X_OK) != 0) GTEST_SKIP() << "no telnet client installed";
  TelnetClientProcess client;
  LinkSpec spec;
  spec.kind = LinkKind::Listen;
  spec.protocol = LinkProtocol::Telnet;
  spec.address = {"127.0.0.1", 0};
  LinkOpenHooks hooks;
  bool started = false;
  hooks.notice = [&](const std::string& text) {
    if (!started) started = client.start(test::portIn(text));
  };
  std::string error;
  auto link = openLink(spec, "COM1", hooks, error);
  ASSERT_TRUE(link) << error;

  // The link greets the caller once the options are settled.
  std::string linkGot;
  for (char c : std::string("Welcome\r\n")) link->txPut(static_cast<uint8_t>(c));
  ASSERT_TRUE(pumpUntil(*link, client, linkGot, [&] {
    return client.screen.find("Welcome") != std::string::npos;
  })) << client.screen;

  // One key, no Enter: in character mode it is sent at once, and not
  // echoed by the client (the link echoes, if anyone does).
  client.type("a");
  ASSERT_TRUE(pumpUntil(*link, client, linkGot, [&] { return linkGot == "a"; })) << linkGot;
  for (char c : std::string("[ok]")) link->txPut(static_cast<uint8_t>(c));
  size_t before = client.screen.size();
  ASSERT_TRUE(pumpUntil(*link, client, linkGot,
                        [&] { return client.screen.find("[ok]") != std::string::npos; }));
  EXPECT_EQ(client.screen.substr(before).find('a'), std::string::npos) << client.screen;

  // Enter arrives as one CR.
  client.type("\r");
  ASSERT_TRUE(pumpUntil(*link, client, linkGot, [&] { return linkGot.size() >= 2; }));
  for (char c : std::string("|end|")) link->txPut(static_cast<uint8_t>(c));
  ASSERT_TRUE(pumpUntil(*link, client, linkGot,
                        [&] { return client.screen.find("|end|") != std::string::npos; }));
  EXPECT_EQ(linkGot, "a\r");
}

}  // namespace
}  // namespace lx::pc
