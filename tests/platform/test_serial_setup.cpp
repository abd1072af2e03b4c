// The serial set-up from LX_COM<n>, LX_FOSSIL and LX_PS2: what the settings
// read as, what they are rejected for, and the machine they build.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/bios_data.h"
#include "platform/clock.h"
#include "platform/com/fossil.h"
#include "platform/com/serial_setup.h"
#include "platform/dos/dos.h"
#include "platform/link_peer.h"
#include "platform/machine.h"
#include "platform/serial/uart_regs.h"

namespace lx::pc {
namespace {

using test::Fd;

using Settings = std::map<std::string, std::string>;

// The map is copied into the returned function, because callers pass temporaries that are gone
// before a stored lookup would be used. A name that is not in the map reads as an empty string,
// which stands for an unset variable.
SettingLookup lookupIn(const Settings& settings) {
  return [settings](const std::string& name) {
    auto it = settings.find(name);
    return it == settings.end() ? std::string() : it->second;
  };
}

// The COM number and the text go in; the other fields are what parsing must give. An fd of -1
// means the link names no descriptor.
struct ComCase {
  int com;
  const char* value;
  LinkKind kind;
  LinkProtocol protocol;
  const char* host;
  uint16_t port;
  int fd;
  const char* device;
  UartType uart;
  uint16_t base;
  int irq;
};

TEST(SerialSettings, ComValuesReadAsTheyAreMeant) {
  const auto raw = LinkProtocol::Raw;
  const auto telnet = LinkProtocol::Telnet;
  const ComCase cases[] = {
      {1, "stdio", LinkKind::Stdio, raw, "", 0, -1, "", UartType::Uart16550A, 0x3F8, 4},
      {2, "listen:2323", LinkKind::Listen, raw, "127.0.0.1", 2323, -1, "", UartType::Uart16550A,
       0x2F8, 3},
      {3, "telnet-listen:0.0.0.0:23,uart=16450", LinkKind::Listen, telnet, "0.0.0.0", 23, -1, "",
       UartType::Uart16450, 0x3E8, 4},
      {4, "connect:bbs.example:4000,base=0x2F0,irq=5", LinkKind::Connect, raw, "bbs.example", 4000,
       -1, "", UartType::Uart16550A, 0x2F0, 5},
      {1, "telnet-connect:[::1]:23", LinkKind::Connect, telnet, "::1", 23, -1, "",
       UartType::Uart16550A, 0x3F8, 4},
      {5, "fd:5,uart=8250b", LinkKind::Descriptor, raw, "", 0, 5, "", UartType::Uart8250B, 0x4220,
       3},
      {6, "tty:/dev/ttyS0,base=3F8h,irq=4,uart=16550", LinkKind::Tty, raw, "", 0, -1, "/dev/ttyS0",
       UartType::Uart16550, 0x3F8, 4},
      {7, "pty", LinkKind::Pty, raw, "", 0, -1, "", UartType::Uart16550A, 0x5220, 3},
      {8, "listen:0", LinkKind::Listen, raw, "127.0.0.1", 0, -1, "", UartType::Uart16550A, 0x5228,
       3},
      {1, "telnet-fd:7,charset=utf8", LinkKind::Descriptor, telnet, "", 0, 7, "",
       UartType::Uart16550A, 0x3F8, 4},
      {2, "telnet-stdio,charset=CP437", LinkKind::Stdio, telnet, "", 0, -1, "",
       UartType::Uart16550A, 0x2F8, 3},
  };
  for (const ComCase& c : cases) {
    ComSetting s;
    std::string error;
    // A failed parse ends the test here, as comparing the fields would only add noise to the error
    // already printed.
    ASSERT_TRUE(parseComSetting(c.com, c.value, s, error)) << c.value << ": " << error;
    EXPECT_EQ(s.link.kind, c.kind) << c.value;
    EXPECT_EQ(s.link.protocol, c.protocol) << c.value;
    EXPECT_EQ(s.link.address.host, c.host) << c.value;
    EXPECT_EQ(s.link.address.port, c.port) << c.value;
    EXPECT_EQ(s.link.fd, c.fd) << c.value;
    EXPECT_EQ(s.link.device, c.device) << c.value;
    EXPECT_EQ(s.uart, c.uart) << c.value;
    EXPECT_EQ(s.base, c.base) << c.value;
    EXPECT_EQ(s.irq, c.irq) << c.value;
  }
}

// The message is the whole text expected, so a change of wording in the parser must be made here
// too.
struct BadCase {
  Settings settings;
  std::string message;
};

TEST(SerialSettings, MalformedValuesAreRejectedNamingTheVariable) {
  // Some rows turn on small differences. Port 0 is refused for connect but accepted for listen,
  // where the system picks a free one. Base FFFC leaves no room for eight registers, since the
  // last would be at 0x10003. Base 2F4 covers 2F4 to 2FB and so runs into COM2 at 2F8 although the
  // two starts differ. The LISTEN_ rows carry this process's number where the fault lies in the
  // count, so that the check on the process passes first.
  const BadCase cases[] = {
      {{{"LX_COM1", "modem:1"}}, "LX_COM1: unknown link kind \"modem\""},
      {{{"LX_COM2", "listen:99999"}}, "LX_COM2: bad port \"99999\""},
      {{{"LX_COM1", "listen:"}}, "LX_COM1: bad port \"\""},
      {{{"LX_COM1", "listen:localhost:23x"}}, "LX_COM1: bad port \"23x\""},
      {{{"LX_COM1", "connect:2323"}}, "LX_COM1: missing host in \"2323\""},
      {{{"LX_COM1", "connect:host:0"}}, "LX_COM1: bad port \"0\""},
      {{{"LX_COM3", "fd:x"}}, "LX_COM3: bad descriptor \"x\""},
      {{{"LX_COM1", "fd:-1"}}, "LX_COM1: bad descriptor \"-1\""},
      {{{"LX_COM1", "stdio:1"}}, "LX_COM1: link \"stdio\" takes no argument"},
      {{{"LX_COM1", "tty"}}, "LX_COM1: link \"tty\" needs an argument"},
      {{{"LX_COM1", "tty:"}}, "LX_COM1: missing device"},
      {{{"LX_COM8", "stdio,uart=16550B"}}, "LX_COM8: unknown UART type \"16550B\""},
      {{{"LX_COM1", "stdio,uart="}}, "LX_COM1: unknown UART type \"\""},
      {{{"LX_COM1", "stdio,base=xyz"}}, "LX_COM1: bad base address \"xyz\""},
      {{{"LX_COM1", "stdio,base=20"}}, "LX_COM1: bad base address \"20\""},
      {{{"LX_COM1", "stdio,base=3D8"}}, "LX_COM1: bad base address \"3D8\""},
      {{{"LX_COM1", "stdio,base=FFFC"}}, "LX_COM1: bad base address \"FFFC\""},
      {{{"LX_COM1", "stdio,irq=2"}}, "LX_COM1: bad IRQ \"2\""},
      {{{"LX_COM1", "stdio,irq=16"}}, "LX_COM1: bad IRQ \"16\""},
      {{{"LX_COM1", "stdio,irq=four"}}, "LX_COM1: bad IRQ \"four\""},
      {{{"LX_COM1", "stdio,speed=9600"}}, "LX_COM1: unknown option \"speed=9600\""},
      {{{"LX_COM1", "stdio,"}}, "LX_COM1: unknown option \"\""},
      {{{"LX_COM1", "stdio,base=2F8"}, {"LX_COM2", "pty"}},
       "LX_COM2: base address overlaps COM1's"},
      {{{"LX_COM1", "stdio,base=2F4"}, {"LX_COM2", "pty"}},
       "LX_COM2: base address overlaps COM1's"},
      {{{"LX_COM1", "telnet-fd:5,charset=latin1"}},
       "LX_COM1: unknown charset \"latin1\" (cp437 or utf8)"},
      {{{"LX_COM1", "telnet-stdio:0"}}, "LX_COM1: link \"telnet-stdio\" takes no argument"},
      {{{"LX_COM1", "telnet-fd"}},
       "LX_COM1: no descriptor was passed by socket activation (LISTEN_FDS is not set); give the "
       "descriptor's number instead, as fd:N or telnet-fd:N"},
      {{{"LX_COM1", "fd"}, {"LISTEN_FDS", "1"}, {"LISTEN_PID", "1"}},
       "LX_COM1: LISTEN_FDS is for process 1, not this one (" + std::to_string(::getpid()) +
           "); give the descriptor's number instead, as fd:N or telnet-fd:N"},
      {{{"LX_COM1", "fd"}, {"LISTEN_FDS", "1"}},
       "LX_COM1: LISTEN_PID is not set, so LISTEN_FDS cannot be trusted; give the descriptor's "
       "number instead, as fd:N or telnet-fd:N"},
      {{{"LX_COM1", "fd"}, {"LISTEN_FDS", "none"}, {"LISTEN_PID", std::to_string(::getpid())}},
       "LX_COM1: LISTEN_FDS=none is not a number of descriptors"},
      {{{"LX_COM1", "fd"}, {"LISTEN_FDS", "0"}, {"LISTEN_PID", std::to_string(::getpid())}},
       "LX_COM1: LISTEN_FDS=0 is not a number of descriptors"},
      {{{"LX_FOSSIL", "no"}},
       "LX_FOSSIL=no: expected on (a FOSSIL driver is resident) or off (none is)"},
      {{{"LX_FOSSIL", "0"}},
       "LX_FOSSIL=0: expected on (a FOSSIL driver is resident) or off (none is)"},
      {{{"LX_FOSSIL", "yes"}},
       "LX_FOSSIL=yes: expected on (a FOSSIL driver is resident) or off (none is)"},
  };
  for (const BadCase& c : cases) {
    std::string error;
    // The settings are checked as a set, which is what lets an overlap between two ports be found.
    EXPECT_FALSE(checkSerialSettings(lookupIn(c.settings), error)) << c.message;
    EXPECT_EQ(error, c.message);
  }
}

TEST(SerialSettings, CharsetIsCp437UnlessUtf8IsAsked) {
  // The charset's name is accepted in either case, and it can be given on a pty link as well as on
  // a telnet one.
  const std::pair<const char*, Charset> cases[] = {{"fd:5", Charset::Cp437},
                                                   {"fd:5,charset=cp437", Charset::Cp437},
                                                   {"pty,charset=utf8", Charset::Utf8},
                                                   {"telnet-listen:0,charset=UTF8", Charset::Utf8}};
  for (const auto& [value, charset] : cases) {
    ComSetting s;
    std::string error;
    ASSERT_TRUE(parseComSetting(1, value, s, error)) << value << ": " << error;
    EXPECT_EQ(s.link.charset, charset) << value;
  }
}

TEST(SerialSettings, SocketActivationNamesTheFirstDescriptorPassedToThisProcess) {
  // COM1 gives no number and takes what was passed in, while COM2 names one. The two must not
  // affect each other.
  const Settings settings = {{"LX_COM1", "telnet-fd"},
                             {"LX_COM2", "fd:9"},
                             {"LISTEN_FDS", "2"},
                             {"LISTEN_PID", std::to_string(::getpid())}};
  SerialSettings s;
  std::string error;
  // Without a process number the call compares LISTEN_PID with the running process, which the
  // settings above match.
  ASSERT_TRUE(readSerialSettings(lookupIn(settings), s, error)) << error;
  // Under the socket activation protocol the passed descriptors start at 3, right after the
  // standard three.
  EXPECT_EQ(s.com[0]->link.fd, 3);
  EXPECT_EQ(s.com[0]->link.protocol, LinkProtocol::Telnet);
  EXPECT_EQ(s.com[1]->link.fd, 9);  // a number given is used as it is
  // The same variables seen by another process do not count.
  EXPECT_FALSE(readSerialSettings(lookupIn(settings), ::getpid() + 1, s, error));
}

TEST(SerialSettings, FossilIsResidentUnlessOffAndPs2OnlyWhenOne) {
  struct Case {
    Settings settings;
    bool fossil;
    bool ps2;
  };
  // With nothing set there is a FOSSIL driver and no PS/2 class machine; the on and off words are
  // read in either case.
  const Case cases[] = {
      {{}, true, false},
      {{{"LX_FOSSIL", "off"}}, false, false},
      {{{"LX_FOSSIL", "OFF"}}, false, false},
      {{{"LX_FOSSIL", "on"}}, true, false},
      {{{"LX_FOSSIL", "ON"}}, true, false},
      {{{"LX_PS2", "1"}}, true, true},
      {{{"LX_PS2", "0"}}, true, false},
  };
  for (const Case& c : cases) {
    SerialSettings s;
    std::string error;
    ASSERT_TRUE(readSerialSettings(lookupIn(c.settings), s, error)) << error;
    EXPECT_EQ(s.fossil, c.fossil);
    EXPECT_EQ(s.ps2, c.ps2);
  }
}

TEST(SerialSettings, StdioLinksAreReportedForTheScreensChoice) {
  EXPECT_TRUE(stdioLinkConfigured(lookupIn({{"LX_COM2", "stdio"}})));
  // Descriptor 1 is standard output, so it takes up the terminal just as "stdio" does although it
  // is given as a number.
  EXPECT_TRUE(stdioLinkConfigured(lookupIn({{"LX_COM1", "fd:1"}})));
  EXPECT_FALSE(stdioLinkConfigured(lookupIn({{"LX_COM1", "fd:5"}})));
  EXPECT_FALSE(stdioLinkConfigured(lookupIn({})));
}

// A machine with its serial hardware on a socket pair as COM1.
class SerialMachine : public ::testing::Test {
 protected:
  // The machine gets one end of a socket pair as its line and the test keeps the other, playing
  // the remote side.
  SerialMachine() : machine(std::make_unique<ManualClock>(0)) {
    setCurrentMachine(&machine);
    auto [mine, theirs] = test::socketPair();
    handed = std::move(mine);
    peer = std::move(theirs);
    // peerReads() reads until nothing is left; on a blocking socket its last read would hang.
    test::setNonBlocking(peer.get());
  }
  // Adds the socket as COM1 to the settings a test gives, then builds the ports. A failure leaves
  // its text in error, and what the set-up announces is gathered in notices.
  bool install(Settings settings) {
    // emplace does not replace an existing entry, so a test that gives its own LX_COM1 keeps it.
    settings.emplace("LX_COM1", "fd:" + std::to_string(handed.get()));
    return installSerialPorts(machine, lookupIn(settings), error,
                              [this](const std::string& text) { notices.push_back(text); });
  }
  // Calls the driver as a program would, through the serial interrupt with the function in AH and
  // a byte in AL. DX is left as Regs starts out, which selects COM1; another port has to be set by
  // hand.
  Regs fossilCall(uint8_t function, uint8_t argument = 0) {
    Regs regs;
    regs.setAh(function);
    regs.setAl(argument);
    machine.int86(kIntSerial, regs);
    return regs;
  }
  void peerSends(const std::string& bytes) {
    // A short write counts as a failure, so a test never goes on with part of its bytes sent.
    ASSERT_EQ(::write(peer.get(), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // Takes all that has arrived so far and returns it, empty if there was nothing. It does not wait
  // for more to come.
  std::string peerReads() {
    std::string got;
    char buffer[256];
    ssize_t n;
    while ((n = ::read(peer.get(), buffer, sizeof buffer)) > 0) got.append(buffer, size_t(n));
    return got;
  }
  // Not a neutral look at the chip: while the FOSSIL driver holds the line, this read hands it
  // over to the chip. Tests that want the driver to keep the line must not call it.
  uint8_t lsr() { return machine.in8(0x3F8 + uart::kLsr); }

  // The descriptors outlive the machine, whose link gives them back going.
  Fd handed;
  Fd peer;
  Machine machine;
  std::string error;
  std::vector<std::string> notices;
};

TEST_F(SerialMachine, BuildsTheChipAndTheFossilOnTheLine) {
  ASSERT_TRUE(install({})) << error;
  // The driver is tried first, because the status read below would take the line away from it.
  EXPECT_EQ(fossilCall(fossil::kInitialise).ax, fossil::kSignature);
  // Both transmitter bits are set and nothing else: the chip has nothing to send and nothing
  // received.
  EXPECT_EQ(lsr(), uart::kLsrThre | uart::kLsrTemt);
  EXPECT_EQ(machine.in8(0x2F8 + uart::kLsr), Machine::kUnclaimedPortValue);  // no COM2
  EXPECT_EQ(machine.peek8(kBiosRomSegment, kBiosModelByteOffset), kModelAt);
  EXPECT_EQ(serialLinkDescriptors(machine), std::vector<int>{handed.get()});
}

TEST_F(SerialMachine, Ps2ClassWhenAskedFor) {
  ASSERT_TRUE(install({{"LX_PS2", "1"}})) << error;
  EXPECT_EQ(machine.peek8(kBiosRomSegment, kBiosModelByteOffset), kModelPs2Model30);
}

TEST_F(SerialMachine, TheFossilGetsEveryByteWhileTheChipIsUntouched) {
  ASSERT_TRUE(install({})) << error;
  peerSends("hello");
  // Idling is when bytes move from the socket to the driver; no port of the chip is touched, so
  // the driver keeps the line.
  for (int i = 0; i < 5; ++i) machine.idle();
  std::string got;
  for (int i = 0; i < 5; ++i) got.push_back(static_cast<char>(fossilCall(fossil::kReceive).al()));
  EXPECT_EQ(got, "hello");
}

TEST_F(SerialMachine, AProgramThatProgramsTheChipGetsTheLine) {
  ASSERT_TRUE(install({})) << error;
  peerSends("x");
  machine.idle();
  EXPECT_FALSE(lsr() & uart::kLsrDataReady);  // this read takes the line over
  // The byte came while the driver had the line. After the takeover another idle is needed before
  // the chip shows it, and it must not be lost on the way.
  machine.idle();
  EXPECT_TRUE(lsr() & uart::kLsrDataReady);
  EXPECT_EQ(machine.in8(0x3F8 + uart::kRbr), 'x');
}

TEST_F(SerialMachine, WithoutTheFossilTheChipOwnsTheLine) {
  ASSERT_TRUE(install({{"LX_FOSSIL", "off"}})) << error;
  // The interrupt can still be called, but no driver answers with its signature.
  EXPECT_NE(fossilCall(fossil::kInitialise).ax, fossil::kSignature);
  peerSends("y");
  machine.idle();
  // The chip has the line from the start here, so the very first status read already shows the
  // byte.
  EXPECT_TRUE(lsr() & uart::kLsrDataReady);
}

TEST_F(SerialMachine, ProgramEndSendsWhatIsHeldAndGivesTheDescriptorBack) {
  // Noted before install(), which switches the descriptor to non-blocking.
  int flags = ::fcntl(handed.get(), F_GETFL);
  ASSERT_TRUE(install({})) << error;
  ASSERT_TRUE(::fcntl(handed.get(), F_GETFL) & O_NONBLOCK);
  for (char c : std::string("bye")) fossilCall(fossil::kTransmit, static_cast<uint8_t>(c));
  // Lets the test go on after terminate(), so it can look at the socket once the program has
  // ended.
  dos::setExitHandler([](int code) { throw dos::ProgramEnded{code}; });
  EXPECT_THROW(dos::terminate(0), dos::ProgramEnded);
  // Nothing idles between the transmit calls and the end, so ending the program has to send what
  // is still held.
  EXPECT_EQ(peerReads(), "bye");
  // The non-blocking flag belongs to the open file, which other holders of the descriptor share,
  // so leaving it set would outlast the program.
  EXPECT_EQ(::fcntl(handed.get(), F_GETFL), flags);
}

TEST_F(SerialMachine, ABadSettingBuildsNothing) {
  // COM1 is valid here, yet the fault in COM2 must keep both from being built.
  EXPECT_FALSE(install({{"LX_COM2", "fd:1,irq=1"}}));
  EXPECT_EQ(error, "LX_COM2: bad IRQ \"1\"");
  EXPECT_FALSE(machine.hasService(kIntSerial));
}

TEST_F(SerialMachine, AFailedConnectNamesTheVariable) {
  // listenLoopback() fills in a port, and its socket is closed at once, so nothing listens there
  // when the connect is tried.
  uint16_t port = 0;
  { Fd gone = test::listenLoopback(port); }
  EXPECT_FALSE(install({{"LX_COM3", "connect:127.0.0.1:" + std::to_string(port)}}));
  // Only the start of the message is compared; what follows it may vary.
  EXPECT_EQ(error.rfind("LX_COM3: cannot connect to 127.0.0.1:" + std::to_string(port), 0), 0u)
      << error;
}

TEST_F(SerialMachine, AListeningLinkWaitsForItsCallerAtStartUp) {
  Fd caller;
  // Port 0 lets the system pick a free one, so the test learns the number only from the notice.
  Settings settings{{"LX_COM2", "telnet-listen:0"}};
  settings.emplace("LX_COM1", "fd:" + std::to_string(handed.get()));
  ASSERT_TRUE(installSerialPorts(machine, lookupIn(settings), error, [&](const std::string& text) {
    // The call has to come from inside the notice, since the set-up waits for a caller before it
    // returns. The test on the descriptor keeps a later notice from calling again.
    if (caller.get() < 0) caller = test::connectLoopback(test::portIn(text));
    notices.push_back(text);
  })) << error;
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_EQ(notices[0].rfind("COM2: waiting for a caller on 127.0.0.1:", 0), 0u);
  Regs regs;
  regs.setAh(fossil::kStatus);
  // The driver counts ports from 0, so 1 is COM2.
  regs.dx = 1;
  machine.int86(kIntSerial, regs);
  // Carrier is up because the caller was already connected when the set-up returned.
  EXPECT_TRUE(regs.al() & fossil::kModemDcd);
}

}  // namespace
}  // namespace lx::pc
