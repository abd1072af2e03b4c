// The web console's server over real sockets: a fake node on a Unix socket
// in a temporary directory, the server on a loopback port, and browsers
// played by Beast's own HTTP and WebSocket client.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "platform/console/console_protocol.h"
#include "platform/screen/pc_keys.h"
#include "tools/console/web/node_directory.h"
#include "tools/console/web/web_server.h"

namespace lx::tools::console::web {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace pcc = pc::console;
using tcp = asio::ip::tcp;
using nlohmann::json;

// An upper limit for the waits in this test, not a delay: each wait ends as soon as its condition
// holds.
constexpr auto kDeadline = std::chrono::seconds(20);
const std::string kToken = "0123456789abcdef0123456789abcdef";

// A node's console socket that shows "HI" in bright white on blue and keeps
// the keys it is sent.
class FakeNode {
 public:
  // The socket is listening before the constructor returns, so a console may connect at once, even
  // if the thread has not reached accept yet. The path has to fit in sun_path, since snprintf cuts
  // a longer one.
  explicit FakeNode(const std::string& path) : path_(path) {
    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    EXPECT_EQ(::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    EXPECT_EQ(::listen(listener_, 4), 0);
    thread_ = std::thread([this] { serve(); });
  }
  // Shutting the sockets down wakes the thread from accept4 or read, which would otherwise block
  // for good and hang the join. The listener is closed only after the join, so its number can't be
  // reused while the thread still works with it.
  ~FakeNode() {
    ::shutdown(listener_, SHUT_RDWR);
    {
      // serve() closes the client and sets client_ to -1 under the same lock, so this never shuts
      // down a number that is already closed.
      std::lock_guard lock(mutex_);
      if (client_ >= 0) ::shutdown(client_, SHUT_RDWR);
    }
    thread_.join();
    ::close(listener_);
    std::filesystem::remove(path_);
  }

  // Waits for the keys to have come; the keys come so far.
  std::vector<uint16_t> waitForKeys(size_t count) {
    std::unique_lock lock(mutex_);
    // After the deadline the keys that did come are returned, so a missing key shows up as a
    // failed comparison in the test instead of a hang. A count of 0 returns at once.
    changed_.wait_for(lock, kDeadline, [&] { return keys_.size() >= count; });
    return keys_;
  }
  pcc::AttachMode mode() {
    std::lock_guard lock(mutex_);
    return mode_;
  }

  // Nonstop output: `frames` whole rows of changing text, then row 0 all
  // 'Z'. false when the console stopped taking them for the deadline.
  bool flood(int frames) {
    int client;
    {
      std::unique_lock lock(mutex_);
      // mode_ starts as Summary, so another value means that a Hello has come and client_ is set.
      changed_.wait_for(lock, kDeadline, [&] { return mode_ != pcc::AttachMode::Summary; });
      client = client_;
    }
    // Runs frames + 1 times. The first ones cycle through rows 0..24 and the letters a..z; the
    // extra one always goes to row 0 with 'Z', a letter the others never use, so the reader can
    // recognise the end.
    for (int i = 0; i <= frames; ++i) {
      uint8_t ch = i == frames ? 'Z' : static_cast<uint8_t>('a' + i % 26);
      pcc::CellRun run{static_cast<uint8_t>(i % 25), 0, {}};
      for (int c = 0; c < 80; ++c) run.cells.insert(run.cells.end(), {ch, 0x07});
      if (i == frames) run.row = 0;
      std::string frame = pcc::encode(pcc::Cells{{run}});
      size_t sent = 0;
      // send may take only part of a frame, so the rest is offered again from where it stopped; a
      // dropped remainder would leave the decoder at the other end out of step.
      while (sent < frame.size()) {
        pollfd fd{client, POLLOUT, 0};
        // Waits up to 20 * 1000 ms for room in the socket. No room in that time means that the
        // console has stopped reading, the very thing the flood test looks for.
        if (::poll(&fd, 1, static_cast<int>(kDeadline.count() * 1000)) != 1) return false;
        // MSG_NOSIGNAL turns a closed connection into an error return; without it SIGPIPE would
        // end the whole test program.
        ssize_t n = ::send(client, frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += static_cast<size_t>(n);
      }
    }
    return true;
  }

 private:
  // The body of thread_: it serves a single connection and returns when that ends, so a console
  // that connects a second time gets no answer.
  void serve() {
    int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) return;
    {
      std::lock_guard lock(mutex_);
      client_ = client;
    }
    pcc::Decoder decoder;
    std::string out;
    bool greeted = false;
    char buffer[4096];
    for (;;) {
      ssize_t n = ::read(client, buffer, sizeof buffer);
      if (n <= 0) break;
      decoder.feed(buffer, static_cast<size_t>(n));
      pcc::Message message;
      // One read may bring half a message or several. The decoder keeps the incomplete part, and
      // this loop takes out the messages that are whole before reading on.
      while (decoder.next(message) == pcc::Decoder::Result::Message) {
        // Only the first Hello is answered; a later one is passed over.
        if (auto* hello = std::get_if<pcc::Hello>(&message); hello && !greeted) {
          greeted = true;
          {
            std::lock_guard lock(mutex_);
            mode_ = hello->mode;
            changed_.notify_all();
          }
          out.clear();
          pcc::encode(pcc::Welcome{}, out);
          pcc::encode(pcc::Cells{{{0, 0, {'H', 0x1F, 'I', 0x1F}}}}, out);
          pcc::encode(pcc::Cursor{0, 2, true}, out);
          pcc::encode(pcc::Summary{1, "lx_velora", "Ada", 60, "prompt", 0}, out);
          EXPECT_EQ(::write(client, out.data(), out.size()), static_cast<ssize_t>(out.size()));
        } else if (auto* keys = std::get_if<pcc::Keys>(&message)) {
          std::lock_guard lock(mutex_);
          keys_.insert(keys_.end(), keys->keys.begin(), keys->keys.end());
          changed_.notify_all();
        }
      }
    }
    std::lock_guard lock(mutex_);
    ::close(client);
    client_ = -1;
  }

  std::string path_;
  int listener_ = -1;
  int client_ = -1;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<uint16_t> keys_;
  // Doubles as the sign that no Hello has come yet, which flood() relies on.
  pcc::AttachMode mode_ = pcc::AttachMode::Summary;
};

class WebServerTest : public ::testing::Test {
 protected:
  // Called by each test instead of SetUp, since the mode differs. The order matters: the node's
  // socket must exist before the directory starts, the directory before the server that refers to
  // it, and both must be started before the thread runs io_.
  void start(bool watch = false) {
    dir_ = std::filesystem::temp_directory_path() /
           ("lx_web_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    node_ = std::make_unique<FakeNode>((dir_ / "node1.sock").string());
    auto mode = watch ? pcc::AttachMode::Watch : pcc::AttachMode::Drive;
    // The directory is built first, so its callback has to allow for a server that doesn't exist
    // yet.
    nodes_ = std::make_unique<NodeDirectory>(io_, dir_.string(), mode, [this] {
      if (server_) server_->nodesChanged();
    });
    server_ =
        std::make_unique<WebServer>(io_, WebServerSettings{"127.0.0.1", 0, kToken, watch}, *nodes_);
    std::string error;
    ASSERT_TRUE(server_->listen(error)) << error;
    ASSERT_TRUE(nodes_->start(error)) << error;
    port_ = server_->port();
    thread_ = std::thread([this] { io_.run(); });
  }

  void TearDown() override {
    // A test whose start() failed has no thread, and then there is nothing to stop before the
    // objects are destroyed.
    if (thread_.joinable()) {
      // The loop runs in another thread, so the stopping is posted to it rather than called from
      // here, where it could meet a handler at work.
      asio::post(io_, [this] {
        server_->stop();
        nodes_->stop();
      });
      // Let the closing handlers run, then end the loop.
      asio::post(io_, [this] { io_.stop(); });
      thread_.join();
    }
    // Destroyed from user to used: the server refers to the directory, and the directory is
    // connected to the node. The thread has been joined by now, so no handler can touch them.
    server_.reset();
    nodes_.reset();
    node_.reset();
    std::filesystem::remove_all(dir_);
  }

  std::string host() const { return "127.0.0.1:" + std::to_string(port_); }
  std::string cookie() const { return "lx_console_" + std::to_string(port_) + "=" + kToken; }

  http::response<http::string_body> get(const std::string& target, const std::string& cookie = "",
                                        const std::string& origin = "", bool upgrade = false) {
    // One blocking request on a connection and an io_context of its own, apart from io_, which the
    // server's thread is running. An empty cookie or origin leaves that header out altogether.
    asio::io_context io;
    beast::tcp_stream stream(io);
    stream.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port_));
    http::request<http::empty_body> req{http::verb::get, target, 11};
    req.set(http::field::host, host());
    if (!cookie.empty()) req.set(http::field::cookie, cookie);
    if (!origin.empty()) req.set(http::field::origin, origin);
    // Asks for the upgrade by hand, so a test can read the exact status, be it 101, 401 or 403.
    if (upgrade) {
      req.set(http::field::connection, "Upgrade");
      req.set(http::field::upgrade, "websocket");
      req.set(http::field::sec_websocket_version, "13");
      req.set(http::field::sec_websocket_key, "dGhlIHNhbXBsZSBub25jZQ==");
    }
    http::write(stream, req);
    beast::flat_buffer buffer;
    http::response<http::string_body> res;
    http::read(stream, buffer, res);
    return res;
  }

  using Ws = websocket::stream<beast::tcp_stream>;

  // What the server answers a browser's upgrade request.
  http::status upgradeAnswer(const std::string& origin, const std::string& cookie) {
    return get("/ws", cookie, origin, true).result();
  }

  // A browser's upgrade; the error of the handshake.
  beast::error_code upgrade(Ws& ws, const std::string& origin, const std::string& cookie,
                            websocket::response_type& answer) {
    beast::get_lowest_layer(ws).connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port_));
    beast::get_lowest_layer(ws).expires_after(kDeadline);
    // The decorator runs while the handshake request is built, the one place to add headers to it.
    // It captures copies, since Beast keeps it in the stream.
    ws.set_option(websocket::stream_base::decorator([origin, cookie](websocket::request_type& r) {
      if (!origin.empty()) r.set(http::field::origin, origin);
      if (!cookie.empty()) r.set(http::field::cookie, cookie);
    }));
    beast::error_code error;
    ws.handshake(answer, host(), "/ws", error);
    return error;
  }

  void attach(Ws& ws) {
    websocket::response_type answer;
    ASSERT_FALSE(upgrade(ws, "http://" + host(), cookie(), answer));
  }

  json receive(Ws& ws) {
    beast::flat_buffer buffer;
    // Gives one whole message. If the connection has ended it throws, which fails the test and
    // also ends the endless loops that call it.
    ws.read(buffer);
    return json::parse(beast::buffers_to_string(buffer.data()));
  }

  // Reads updates until the node has shown its screen.
  json waitForNode(Ws& ws) {
    // Skips the hello and any update that doesn't yet name the node.
    for (;;) {
      json message = receive(ws);
      if (message["t"] == "update" && message["nodes"].contains("node1.sock")) {
        return message["nodes"]["node1.sock"];
      }
    }
  }

  // The close code the server ends the connection with.
  websocket::close_code closedWith(Ws& ws) {
    beast::flat_buffer buffer;
    beast::error_code error;
    // Messages already on their way are read and thrown away until the read fails; the close code
    // is known only then. The check below tells a proper WebSocket close from a connection that
    // just broke off.
    for (;;) {
      ws.read(buffer, error);
      if (error) break;
      buffer.consume(buffer.size());
    }
    EXPECT_EQ(error, websocket::error::closed) << error.message();
    return static_cast<websocket::close_code>(ws.reason().code);
  }

  asio::io_context io_;
  std::filesystem::path dir_;
  std::unique_ptr<FakeNode> node_;
  std::unique_ptr<NodeDirectory> nodes_;
  std::unique_ptr<WebServer> server_;
  std::thread thread_;
  unsigned short port_ = 0;
  // For the browsers' streams. They use blocking calls only, so nobody has to run it.
  asio::io_context clientIo_;
};

TEST_F(WebServerTest, WithoutTheTokenEverythingIs401) {
  start();
  // The list mixes real files with a path that doesn't exist: without the token both get 401, so
  // the answer doesn't tell which paths there are. With the cookie, an unknown path gives 404 in
  // the next test.
  for (const char* target : {"/", "/console.js", "/console.css", "/fonts/dejavu-sans-mono.woff2",
                             "/?token=wrong", "/nothing"}) {
    auto res = get(target);
    EXPECT_EQ(res.result(), http::status::unauthorized) << target;
    EXPECT_EQ(res.body().find('<'), std::string::npos) << "no page in a 401: " << res.body();
  }
  EXPECT_EQ(get("/", "lx_console_" + std::to_string(port_) + "=wrong").result(),
            http::status::unauthorized);
  // The refusal is checked twice: once for its status, once for a real WebSocket client failing
  // its handshake.
  EXPECT_EQ(upgradeAnswer("http://" + host(), ""), http::status::unauthorized);
  Ws ws(clientIo_);
  websocket::response_type answer;
  EXPECT_TRUE(upgrade(ws, "http://" + host(), "", answer));
}

TEST_F(WebServerTest, TheTokenOpensThePageAndSetsTheCookie) {
  start();
  auto page = get("/?token=" + kToken);
  ASSERT_EQ(page.result(), http::status::ok);
  EXPECT_NE(page.body().find("console.js"), std::string::npos);
  std::string setCookie(page[http::field::set_cookie]);
  // rfind with position 0 matches at the start only, so the cookie's name and value must come
  // first, before its attributes.
  EXPECT_EQ(setCookie.rfind(cookie() + ";", 0), 0u) << setCookie;
  // HttpOnly hides the cookie from scripts, and SameSite=Strict keeps browsers from sending it
  // with requests that other sites start.
  EXPECT_NE(setCookie.find("HttpOnly"), std::string::npos);
  EXPECT_NE(setCookie.find("SameSite=Strict"), std::string::npos);
  auto script = get("/console.js", cookie());
  EXPECT_EQ(script.result(), http::status::ok);
  EXPECT_EQ(std::string(script[http::field::content_type]), "text/javascript; charset=utf-8");
  // "wOF2" is the signature at the start of a WOFF2 font, so this shows that the binary file
  // arrives as a font and not as an error page.
  EXPECT_EQ(get("/fonts/dejavu-sans-mono.woff2", cookie()).body().substr(0, 4), "wOF2");
  EXPECT_EQ(get("/missing.js", cookie()).result(), http::status::not_found);
}

TEST_F(WebServerTest, AnUpgradeFromAnotherOriginIsRefused) {
  start();
  // The cookie is right each time, so the origin alone decides, and the answer is 403 instead of
  // 401. The second origin differs in the port only; the empty one sends no Origin header.
  for (std::string origin : {"http://evil.example", "http://127.0.0.1:1", "null", ""}) {
    EXPECT_EQ(upgradeAnswer(origin, cookie()), http::status::forbidden) << origin;
    Ws ws(clientIo_);
    websocket::response_type answer;
    EXPECT_TRUE(upgrade(ws, origin, cookie(), answer)) << origin;
  }
  // The same cookie with the page's own origin succeeds, which shows that the refusals above were
  // not caused by something else in the request.
  EXPECT_EQ(upgradeAnswer("http://" + host(), cookie()), http::status::switching_protocols);
}

TEST_F(WebServerTest, ThePageGetsTheNodesScreenAndSendsItKeys) {
  start();
  Ws ws(clientIo_);
  attach(ws);
  json hello = receive(ws);
  EXPECT_EQ(hello, json({{"t", "hello"}, {"watch", false}}));
  json node = waitForNode(ws);
  EXPECT_EQ(node["runs"][0][2].get<std::string>().substr(0, 2), "HI");
  EXPECT_EQ(node["runs"][0][3][0], 0x1F);
  EXPECT_EQ(node["cursor"], json({0, 2, true}));
  EXPECT_EQ(node["summary"]["caller"], "Ada");
  // The fake node stores the mode before it sends its greeting, so once "HI" has been seen the
  // mode is settled.
  EXPECT_EQ(node_->mode(), pcc::AttachMode::Drive);

  // Alt-H and F1 as an xterm sends them; the node gets the PC key words.
  ws.write(asio::buffer(json({{"t", "keys"}, {"node", "node1.sock"}, {"data", "\x1bh"}}).dump()));
  ws.write(asio::buffer(json({{"t", "keys"}, {"node", "node1.sock"}, {"data", "\x1bOP"}}).dump()));
  auto keys = node_->waitForKeys(2);
  EXPECT_EQ(keys, (std::vector<uint16_t>{pc::keys::altKey('h'),
                                         pc::keys::functionKey(1, pc::keys::Modifiers{})}));
}

TEST_F(WebServerTest, AWatchingConsoleSendsNoKeys) {
  // The flag goes both into the server's settings and into the mode in which the directory
  // attaches; the two checks below look at each in turn.
  start(true);
  Ws ws(clientIo_);
  attach(ws);
  EXPECT_EQ(receive(ws)["watch"], true);
  waitForNode(ws);
  EXPECT_EQ(node_->mode(), pcc::AttachMode::Watch);
  ws.write(asio::buffer(json({{"t", "keys"}, {"node", "node1.sock"}, {"data", "x"}}).dump()));
  // The same connection still answers, and nothing reached the node.
  ws.ping({});
  EXPECT_TRUE(node_->waitForKeys(0).empty());
}

TEST_F(WebServerTest, ABrowserThatStopsReadingNeverHoldsTheNodeUp) {
  start();
  Ws idle(clientIo_);
  attach(idle);
  // Megabytes of screen changes, far more than the sockets between hold,
  // while the browser reads nothing.
  constexpr int kFrames = 30000;
  // 30000 rows of 160 bytes are about 4.8 million bytes of cells alone. A server that waited for
  // the idle browser would stop reading from the node, and flood() would return false.
  ASSERT_TRUE(node_->flood(kFrames));
  // When it reads again it gets the screen as it is now, not the backlog.
  int updates = 0;
  for (;;) {
    json message = receive(idle);
    if (message["t"] != "update") continue;
    ++updates;
    const json& node = message["nodes"]["node1.sock"];
    bool last = false;
    // An update may carry no runs, hence the empty default. The 80 'Z' in row 0 mark the last
    // frame; earlier rows hold small letters only.
    for (const auto& run : node.value("runs", json::array())) {
      if (run[0] == 0 && run[2].get<std::string>() == std::string(80, 'Z')) last = true;
    }
    if (last) break;
  }
  // A queue with one update for each frame would reach kFrames; fewer shows that changes were
  // merged while the browser was idle.
  EXPECT_LT(updates, kFrames);
}

TEST_F(WebServerTest, AnOversizedMessageClosesThatConnectionOnly) {
  start();
  Ws bad(clientIo_), good(clientIo_);
  attach(bad);
  attach(good);
  // Makes sure that the node is attached before the good browser sends a key to it.
  waitForNode(good);
  // One byte over the limit, the smallest message that must be refused.
  std::string huge(WebServer::kMaxBrowserMessageBytes + 1, 'x');
  bad.write(asio::buffer(huge));
  EXPECT_EQ(closedWith(bad), websocket::close_code::too_big);
  // The key has to travel from the browser through the server to the node, so its arrival proves
  // that the other connection and the node's link both survived.
  good.write(asio::buffer(json({{"t", "keys"}, {"node", "node1.sock"}, {"data", "a"}}).dump()));
  EXPECT_EQ(node_->waitForKeys(1), std::vector<uint16_t>{pc::keys::characterKey('a')});
}

TEST_F(WebServerTest, MessagesThePageNeverSendsCloseThatConnectionOnly) {
  start();
  // In order: no JSON at all, JSON that is not an object, a keys message whose node is a number
  // instead of a name, and an unknown type. Each needs a new connection, since the server closes
  // the one before.
  for (std::string message :
       {"not json", "[1,2]", R"({"t":"keys","node":1,"data":"a"})", R"({"t":"reboot"})"}) {
    Ws bad(clientIo_);
    attach(bad);
    bad.write(asio::buffer(message));
    EXPECT_EQ(closedWith(bad), websocket::close_code::policy_error) << message;
  }
  Ws good(clientIo_);
  attach(good);
  EXPECT_EQ(waitForNode(good)["summary"]["node"], 1);
}

TEST_F(WebServerTest, ABrokenFrameClosesThatConnectionOnly) {
  start();
  Ws good(clientIo_);
  attach(good);
  waitForNode(good);
  // A browser's frames are masked; an unmasked one with reserved bits set
  // breaks the WebSocket rules.
  Ws bad(clientIo_);
  attach(bad);
  // 0xF1 is the final-frame bit, all three reserved bits and opcode 1 for text; 0x03 is a length
  // of 3 with the mask bit clear.
  const uint8_t frame[] = {0xF1, 0x03, 'a', 'b', 'c'};
  // Goes straight to the socket below the WebSocket stream, because Beast's own write would build
  // a correct, masked frame.
  asio::write(beast::get_lowest_layer(bad).socket(), asio::buffer(frame));
  char byte;
  beast::error_code error;
  // The server answers with a close frame, then ends the connection.
  for (;;) {
    beast::get_lowest_layer(bad).socket().read_some(asio::buffer(&byte, 1), error);
    if (error) break;
  }
  // End of file means that the server finished the connection in order; a reset would give another
  // error.
  EXPECT_EQ(error, asio::error::eof) << error.message();
  good.write(asio::buffer(json({{"t", "keys"}, {"node", "node1.sock"}, {"data", "b"}}).dump()));
  EXPECT_EQ(node_->waitForKeys(1), std::vector<uint16_t>{pc::keys::characterKey('b')});
}

}  // namespace
}  // namespace lx::tools::console::web
