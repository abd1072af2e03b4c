/*
 * Runs a console server inside a test machine and talks to it over real Unix sockets from the same
 * thread. The fixture installs the server in a temporary directory; runUntil then alternates the
 * machine's idle wait, where the server does its work, with reading the test consoles, until a
 * condition holds or a real-time deadline passes. A console must greet before anything else, and
 * the messages it collects are compared with the machine's video, keyboard and summary. Further
 * tests cover the setting's parser, the socket file's life from stale to removed, and the screen
 * that the receiving side rebuilds from messages.
 */
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/console/console_server.h"
#include "platform/console/console_setup.h"
#include "platform/console/console_socket.h"
#include "platform/console/remote_screen.h"
#include "support/temp_drive.h"
#include "support/test_machine.h"

namespace lx::pc::console {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr auto kDeadline = 10s;  // generous: other builds share the machine

// A console as a test plays it: a connected socket, what came on it.
class TestConsole {
 public:
  // Uses EXPECT because googletest's ASSERT macros cannot be used in a constructor; a failed
  // connection is reported and the test runs on.
  explicit TestConsole(const std::string& path) {
    std::string error;
    fd_ = connectSocket(path, error);
    EXPECT_GE(fd_, 0) << error;
  }
  ~TestConsole() { close(); }
  // Resets fd_ so that the destructor, or a second call, does not close a descriptor number that
  // may by then belong to someone else.
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  int fd() const { return fd_; }

  void send(const Message& message) { sendBytes(encode(message)); }
  // MSG_NOSIGNAL turns a write to a closed peer into a failed assertion instead of a SIGPIPE that
  // would end the whole test program. A partial send counts as a failure too.
  void sendBytes(const std::string& bytes) {
    ASSERT_EQ(::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(bytes.size()));
  }

  // Reads what has come; true while the socket is open.
  bool read() {
    if (closed_) return false;
    char buffer[8192];
    for (;;) {
      // Never blocks: server and consoles share one thread, so waiting here would keep the server
      // from ever sending.
      ssize_t got = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
      if (got > 0) {
        decoder_.feed(buffer, static_cast<size_t>(got));
        Message m;
        while (decoder_.next(m) == Decoder::Result::Message) messages.push_back(m);
        EXPECT_TRUE(decoder_.error().empty()) << decoder_.error();
        continue;
      }
      // errno means something only when recv returned -1, so the zero of an orderly close is
      // tested first. Errors other than "nothing there yet", such as a reset, also count as
      // closed.
      if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) closed_ = true;
      return !closed_;
    }
  }
  bool closed() const { return closed_; }

  // Copies the messages of one type in order of arrival, so back() is the latest state sent.
  template <class T>
  std::vector<T> all() const {
    std::vector<T> found;
    for (const Message& m : messages) {
      if (const T* t = std::get_if<T>(&m)) found.push_back(*t);
    }
    return found;
  }
  template <class T>
  bool has() const {
    return !all<T>().empty();
  }

  // Grows for as long as the console lives. A test clears it to wait for something new, since
  // has() would otherwise be satisfied by old messages.
  std::vector<Message> messages;

 private:
  int fd_ = -1;
  bool closed_ = false;
  Decoder decoder_;
};

class ConsoleServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = test_support::tempPattern("lx_console");
    // mkdtemp writes the chosen name into pattern itself, so dir_ may be taken from it only
    // afterwards.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    path_ = dir_ + "/node1.sock";
    machine_ = test_support::currentMachineAt(0);
    test_support::installLocalConsole(*machine_);
    std::string error;
    ASSERT_TRUE(installConsole(*machine_, path_, error)) << error;
    server_ = machine_->findComponent<ConsoleServer>();
    // The lambda reads summary_ at each call, so it holds a pointer to the fixture and the machine
    // must not outlive it.
    setConsoleSummarySource(*machine_, [this] { return summary_; });
  }
  void TearDown() override {
    // The machine goes first, while the fixture its summary source points to and the socket's
    // directory still exist.
    machine_.reset();
    setCurrentMachine(nullptr);
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  // Both accessors dereference without a check, so they hold only after SetUp has installed the
  // screen and keyboard.
  Video& video() { return *machine_->findComponent<Video>(); }
  Keyboard& keyboard() { return *machine_->findComponent<Keyboard>(); }

  // Runs the machine's idle wait (the test clock does not sleep) until
  // `done`, reading the consoles between; false at the deadline.
  bool runUntil(std::initializer_list<TestConsole*> consoles, const std::function<bool()>& done) {
    // Measured on the real steady clock, because the machine's test clock does not sleep and says
    // nothing about time spent.
    const auto end = std::chrono::steady_clock::now() + kDeadline;
    while (std::chrono::steady_clock::now() < end) {
      // Idling comes first in each round, so what the server sends in it can be read in the same
      // round. The poll then waits a millisecond at most, and its results are not looked at
      // because read() does not block.
      machine_->idle();
      std::vector<pollfd> fds;
      for (TestConsole* c : consoles) fds.push_back({c->fd(), POLLIN, 0});
      ::poll(fds.data(), fds.size(), 1);
      for (TestConsole* c : consoles) c->read();
      if (done()) return true;
    }
    return false;
  }

  // Greets as `mode` and waits for the whole first picture.
  void attach(TestConsole& console, AttachMode mode) {
    // The summary comes after the screen in the first picture, so its arrival means the cells and
    // cursor are in too. This works only for a console that has not received a summary yet.
    console.send(Hello{kProtocolVersion, mode});
    ASSERT_TRUE(runUntil({&console}, [&] { return console.has<Summary>(); }));
  }

  std::string dir_;
  std::string path_;
  std::unique_ptr<Machine> machine_;
  ConsoleServer* server_ = nullptr;
  Summary summary_{4, "lx_velora", "Ann Example", 600, "listing", 3};
};

// The screen a console has put together from what it was sent.
std::vector<uint8_t> picture(const TestConsole& console, int rows) {
  // Starts from zeros and lays the runs over one another in order, so it equals the screen only if
  // the messages still include the first full picture.
  std::vector<uint8_t> cells(static_cast<size_t>(rows) * Video::kColumns * 2, 0);
  for (const Cells& frame : console.all<Cells>()) {
    for (const CellRun& run : frame.runs) {
      // A cell is two bytes, character then attribute. Row 24, column 79 lands at (24 * 80 + 79) *
      // 2 = 3998, the last cell of a 25-row screen's 4000 bytes.
      std::copy(run.cells.begin(), run.cells.end(),
                cells.begin() + (run.row * Video::kColumns + run.column) * 2);
    }
  }
  return cells;
}

std::vector<uint8_t> screenBytes(const Video& video) {
  return std::vector<uint8_t>(video.pageBytes(),
                              video.pageBytes() + video.rows() * Video::kColumns * 2);
}

TEST_F(ConsoleServerTest, SocketIsOwnerOnly) {
  struct stat st {};
  // lstat looks at the entry itself, so a symbolic link in its place would not pass for the
  // socket.
  ASSERT_EQ(::lstat(path_.c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(ConsoleServerTest, AttachingConsoleGetsTheWholeScreenThenOnlyChanges) {
  video().setCell(3, 7, {'X', 0x1E});
  video().setCursor({5, 9});
  TestConsole console(path_);
  attach(console, AttachMode::Watch);

  ASSERT_TRUE(std::holds_alternative<Welcome>(console.messages.front()));
  EXPECT_TRUE(std::get<Welcome>(console.messages.front()) == (Welcome{kProtocolVersion, 25, 80}));
  EXPECT_EQ(picture(console, 25), screenBytes(video()));
  EXPECT_TRUE(console.all<Cursor>().back() == (Cursor{5, 9, true}));
  EXPECT_TRUE(console.all<Summary>().back() == summary_);

  // Without this the wait below would end at once on the cells of the first picture.
  console.messages.clear();
  // All three cells change before the machine idles again, so the server meets them as one update.
  video().setCell(10, 20, {'a', 0x07});
  video().setCell(10, 22, {'b', 0x07});
  video().setCell(24, 79, {'z', 0x4F});
  ASSERT_TRUE(runUntil({&console}, [&] { return console.has<Cells>(); }));
  std::vector<CellRun> runs;
  // Joined across frames, since what is tested is the runs and not how they were packed.
  for (const Cells& frame : console.all<Cells>()) {
    runs.insert(runs.end(), frame.runs.begin(), frame.runs.end());
  }
  // The unchanged cell between a and b travels with them: cheaper than a run.
  const std::vector<CellRun> expected = {CellRun{10, 20, {'a', 0x07, ' ', 0x07, 'b', 0x07}},
                                         CellRun{24, 79, {'z', 0x4F}}};
  EXPECT_EQ(runs, expected);

  video().setCursor({0, 0});
  ASSERT_TRUE(runUntil({&console}, [&] { return console.has<Cursor>(); }));
  EXPECT_TRUE(console.all<Cursor>().back() == (Cursor{0, 0, true}));
}

TEST_F(ConsoleServerTest, KeysOfDrivingConsolesAreMergedAndWatchersIgnored) {
  TestConsole driver(path_), watcher(path_), second(path_);
  attach(driver, AttachMode::Drive);
  attach(watcher, AttachMode::Watch);
  attach(second, AttachMode::Drive);
  driver.send(Keys{{0x3B00, 0x1E61}});  // F1, a
  watcher.send(Keys{{0x1071}});         // q: ignored
  // Waits for the first driver's keys before the second sends, which fixes the order the keys are
  // taken in below. A watcher's key let through would upset the counts or that order.
  ASSERT_TRUE(runUntil({&driver}, [&] { return keyboard().buffered() == 2; }));
  second.send(Keys{{0x2D00}});  // Alt-X
  ASSERT_TRUE(runUntil({&second}, [&] { return keyboard().buffered() == 3; }));
  EXPECT_EQ(keyboard().takeKey(Keyboard::KeySet::Standard), 0x3B00);
  EXPECT_EQ(keyboard().takeKey(Keyboard::KeySet::Standard), 0x1E61);
  EXPECT_EQ(keyboard().takeKey(Keyboard::KeySet::Standard), 0x2D00);
  EXPECT_FALSE(keyboard().takeKey(Keyboard::KeySet::Standard).has_value());
  EXPECT_FALSE(watcher.closed());
}

TEST_F(ConsoleServerTest, SummaryRequestGetsOneSummaryAndBye) {
  TestConsole console(path_);
  // Greets directly instead of through attach(), because here the end to wait for is the server
  // closing the connection.
  console.send(Hello{kProtocolVersion, AttachMode::Summary});
  ASSERT_TRUE(runUntil({&console}, [&] { return console.closed(); }));
  // Exactly three messages: a summary request gets no cells, cursor or display state.
  ASSERT_EQ(console.messages.size(), 3u);
  EXPECT_TRUE(std::holds_alternative<Welcome>(console.messages[0]));
  EXPECT_TRUE(std::get<Summary>(console.messages[1]) == summary_);
  EXPECT_EQ(std::get<Bye>(console.messages[2]).reason, "summary sent");
  EXPECT_EQ(server_->consoles(), 0u);
}

// bytes is a std::string because encoded messages contain zero bytes, which would cut a C string
// short.
struct BadConsole {
  const char* name;
  std::string bytes;
  const char* reason;
};

TEST_F(ConsoleServerTest, BadConsoleIsToldWhyAndDroppedWhileOthersGoOn) {
  // A valid greeting to put before the last case, so that the Cursor is refused for its type and
  // not for coming first.
  std::string greeting = encode(Hello{kProtocolVersion, AttachMode::Drive});
  // The garbage is read as a frame whose type is its first letter: 'G' is 0x47, hence type 71. The
  // endless message announces 0xffff bytes and is refused although only 100 follow.
  const BadConsole cases[] = {
      {"garbage", "GET / HTTP/1.0\r\n\r\n", "unknown message type 71"},
      {"unknown version", encode(Hello{9, AttachMode::Drive}), "version 1, the console version 9"},
      {"endless message", std::string("\x07\xff\xff", 3) + std::string(100, 'k'),
       "longer than the limit"},
      {"keys before the greeting", encode(Keys{{0x1C0D}}), "starts with its greeting"},
      {"door message from a console", greeting + encode(Cursor{}), "message type 4"},
  };
  TestConsole good(path_);
  attach(good, AttachMode::Drive);
  for (const BadConsole& bad : cases) {
    SCOPED_TRACE(bad.name);
    TestConsole console(path_);
    console.sendBytes(bad.bytes);
    // The good console is read along with the bad one, so it keeps up while the others are
    // dropped.
    ASSERT_TRUE(runUntil({&console, &good}, [&] { return console.closed(); }));
    std::vector<Bye> byes = console.all<Bye>();
    ASSERT_EQ(byes.size(), 1u);
    EXPECT_NE(byes[0].reason.find(bad.reason), std::string::npos) << byes[0].reason;
  }
  EXPECT_FALSE(good.closed());
  // An open socket alone proves little; a key that reaches the keyboard shows the server still
  // listens to this console.
  good.send(Keys{{0x1C0D}});
  ASSERT_TRUE(runUntil({&good}, [&] { return keyboard().buffered() == 1; }));
}

TEST_F(ConsoleServerTest, ConsoleThatStopsReadingIsDropped) {
  TestConsole stuck(path_), live(path_);
  attach(stuck, AttachMode::Watch);
  attach(live, AttachMode::Watch);
  int small = 4096;
  ASSERT_EQ(::setsockopt(stuck.fd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small), 0);
  // Every cell changes at every frame: far more than the console is allowed
  // to leave unread.
  uint8_t round = 0;
  // Only live is in the list, so nobody reads stuck and its unsent output piles up. The condition
  // itself redraws the screen on each round, before it looks at how many consoles are left.
  ASSERT_TRUE(runUntil({&live}, [&] {
    // Wraps from 255 to 0, which does no harm: the character still differs from the round before
    // in each cell.
    ++round;
    for (int row = 0; row < 25; ++row) {
      for (int column = 0; column < Video::kColumns; ++column) {
        video().setCell(row, column, {round, static_cast<uint8_t>(round ^ row)});
      }
    }
    return server_->consoles() == 1;
  }));
  // The other console has kept up with the same screen all along.
  ASSERT_TRUE(runUntil({&live}, [&] { return picture(live, 25) == screenBytes(video()); }));
  EXPECT_FALSE(live.closed());
}

TEST_F(ConsoleServerTest, ShutdownSaysByeAndRemovesTheSocket) {
  TestConsole console(path_);
  attach(console, AttachMode::Watch);
  video().setCell(0, 0, {'E', 0x07});
  // No idle wait comes between the cell change and this call, so shutdown itself has to send the
  // pending change. The socket file must be gone as soon as it returns.
  server_->shutdown("the program has ended");
  EXPECT_FALSE(fs::exists(path_));
  // What was sent before the close can still be read afterwards, so the console collects the last
  // cells and the Bye before it sees the end.
  ASSERT_TRUE(runUntil({&console}, [&] { return console.closed(); }));
  EXPECT_EQ(console.all<Bye>().back().reason, "the program has ended");
  // The last picture went out before the Bye.
  EXPECT_EQ(picture(console, 25)[0], 'E');
}

TEST_F(ConsoleServerTest, GreetingIsAwaitedOnlySoLong) {
  // Reached through the server's own clock: the time-out is real seconds.
  TestConsole silent(path_);
  // The console sends nothing at all. kDeadline has to stay longer than the server's own time-out,
  // or this wait would give up first.
  ASSERT_TRUE(runUntil({&silent}, [&] { return silent.closed(); }));
  ASSERT_EQ(silent.all<Bye>().size(), 1u);
  EXPECT_NE(silent.all<Bye>()[0].reason.find("no greeting"), std::string::npos);
}

TEST_F(ConsoleServerTest, BellIsPassedOn) {
  TestConsole console(path_);
  attach(console, AttachMode::Watch);
  video().bell();
  ASSERT_TRUE(runUntil({&console}, [&] { return console.has<Bell>(); }));
}

// The setting: a table of values and what they lead to.
TEST(ConsoleSetting, ReadsUnixPathsAndRefusesTheRest) {
  std::string pattern = test_support::tempPattern("lx_console_setting");
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const std::string dir = pattern;
  const std::string live = dir + "/live.sock";
  std::string error;
  // Stays open through the whole table, so that the case with this path finds a node answering.
  const int liveFd = listenSocket(live, error);
  ASSERT_GE(liveFd, 0) << error;
  std::ofstream(dir + "/plain") << "x";
  fs::create_directory(dir + "/locked");
  // The owner may read and enter the directory but not write, so no socket can be created in it.
  fs::permissions(dir + "/locked", fs::perms::owner_read | fs::perms::owner_exec);

  // A null error means the value is accepted. An accepted value may still give no path: the empty
  // setting does, and is not a mistake.
  struct Case {
    std::string value;
    std::optional<std::string> path;
    const char* error;
  };
  // Permission bits do not stop root, so for root the locked directory becomes an accepted case.
  const bool root = ::geteuid() == 0;  // root may write anywhere
  const Case cases[] = {
      {"", std::nullopt, nullptr},
      {"unix:" + dir + "/node.sock", dir + "/node.sock", nullptr},
      {"tcp:5000", std::nullopt, "LX_CONSOLE=tcp:5000: expected unix:"},
      {"unix:", std::nullopt, "expected unix:"},
      {"unix:" + dir + "/missing/node.sock", std::nullopt, "missing does not exist"},
      {"unix:" + live, std::nullopt, "another node is serving its console"},
      {"unix:" + dir + "/plain", std::nullopt, "not a socket is in the way"},
      {"unix:" + dir + "/" + std::string(120, 'n'), std::nullopt, "a socket path has 1 to 107"},
      {"unix:" + dir + "/locked/node.sock",
       root ? std::optional(dir + "/locked/node.sock") : std::nullopt,
       root ? nullptr : "locked is not writable"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    std::optional<std::string> path;
    // The string is shared by all the cases, so a message left from the one before could hide a
    // missing one.
    error.clear();
    const bool ok = readConsoleSetting(c.value.c_str(), path, error);
    EXPECT_EQ(ok, c.error == nullptr) << error;
    EXPECT_EQ(path, c.path);
    if (c.error) {
      EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
  }
  ::close(liveFd);
  std::error_code ignored;
  fs::remove_all(dir, ignored);
}

TEST(ConsoleSocket, StaleSocketIsReplaced) {
  std::string pattern = test_support::tempPattern("lx_console_stale");
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const std::string path = std::string(pattern) + "/node.sock";
  std::string error;
  int first = listenSocket(path, error);
  ASSERT_GE(first, 0) << error;
  ::close(first);  // as a killed node leaves it: the file stays, nobody answers
  // The file exists but a connection to it finds no listener, which is what tells a stale socket
  // from a live one.
  ASSERT_EQ(probeSocket(path), SocketState::Stale);
  // Binding to a path that exists fails, so success here means the leftover file was removed
  // first.
  int second = listenSocket(path, error);
  ASSERT_GE(second, 0) << error;
  EXPECT_EQ(probeSocket(path), SocketState::Live);
  ::close(second);
  std::error_code ignored;
  fs::remove_all(pattern, ignored);
}

TEST(ConsoleSocket, FaultStillRemovesTheSocket) {
  std::string pattern = test_support::tempPattern("lx_console_fault");
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const std::string path = std::string(pattern) + "/node.sock";
  // The body runs in a child process, so the abort ends only that. If listening fails the child
  // exits with 0, which EXPECT_DEATH does not accept as a death, so a missing socket cannot pass
  // for a removed one. The empty pattern puts no demand on the error output.
  EXPECT_DEATH(
      {
        std::string error;
        if (listenSocket(path, error) < 0) std::_Exit(0);
        armSocketRemoval(path);
        std::abort();
      },
      "");
  // Checked from the parent: abort runs no destructors or exit handlers, so the removal has to
  // happen on the signal itself.
  EXPECT_FALSE(fs::exists(path));
  std::error_code ignored;
  fs::remove_all(pattern, ignored);
}

}  // namespace
}  // namespace lx::pc::console

namespace lx::pc::console {
namespace {

TEST(RemoteScreen, KeepsTheNodesScreenFromItsMessages) {
  RemoteScreen screen;
  std::string error;
  EXPECT_FALSE(screen.apply(Cursor{1, 1, true}, error));  // nothing before the greeting
  ASSERT_TRUE(screen.apply(Welcome{kProtocolVersion, 28, 80}, error)) << error;
  ASSERT_TRUE(screen.apply(Cells{{CellRun{27, 78, {'O', 0x4E, 'K', 0x4E}}}}, error)) << error;
  ASSERT_TRUE(screen.apply(Cursor{27, 79, false}, error));
  ASSERT_TRUE(screen.apply(Display{false, true}, error));
  const ScreenView view = screen.view();
  EXPECT_EQ(view.rows, 28);
  // Row 27, column 78 gives (27 * 80 + 78) * 2 = 4476, so the two cells are the last four bytes of
  // a 28-row screen.
  const size_t at = (27 * 80 + 78) * 2;
  EXPECT_EQ(std::string(view.cells + at, view.cells + at + 4), "O\x4eK\x4e");
  EXPECT_EQ(view.cursor.row, 27);
  EXPECT_FALSE(view.cursorShown);
  EXPECT_FALSE(view.blinkEnabled);
}

TEST(RemoteScreen, RefusesWhatDoesNotFitTheScreen) {
  struct Case {
    const char* name;
    Message message;
  };
  // Each case is just outside a 25 by 80 screen or has a size that is refused. Row 25 is the first
  // below the last row, 24, and two cells from column 79 would need a column 80.
  const Case cases[] = {
      {"row below the screen", Cells{{CellRun{25, 0, {'x', 7}}}}},
      {"run past the last column", Cells{{CellRun{0, 79, {'x', 7, 'y', 7}}}}},
      {"screen of 30 rows", Welcome{kProtocolVersion, 30, 80}},
      {"screen of 40 columns", Welcome{kProtocolVersion, 25, 40}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RemoteScreen screen;
    std::string error;
    // A new screen that has been greeted properly for each case, so the refusal is due to the
    // message and not to a missing greeting.
    ASSERT_TRUE(screen.apply(Welcome{kProtocolVersion, 25, 80}, error));
    EXPECT_FALSE(screen.apply(c.message, error));
    EXPECT_FALSE(error.empty());
  }
}

}  // namespace
}  // namespace lx::pc::console
