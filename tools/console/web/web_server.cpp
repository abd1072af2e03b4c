/*
 * Serves the page over HTTP and streams node changes to it over a WebSocket. Each accepted
 * connection becomes an HttpSession, which checks the token on every request, answers it, and
 * hands its socket to a Viewer when the page asks for the live connection. A Viewer sends one
 * message at a time: a node change triggers a flush when nothing is being written, and otherwise
 * the finished write triggers it. Sessions and viewers are kept alive by their pending handlers,
 * and open viewers also by the server's set, which nodesChanged() walks.
 */
#include "tools/console/web/web_server.h"

#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>

#include "platform/screen/key_decoder.h"
#include "tools/console/web/access.h"
#include "tools/console/web/node_view.h"
#include "tools/console/web/page_files.h"

namespace lx::tools::console::web {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

namespace {

constexpr std::string_view kSocketPath = "/ws";
// The time for one request, counted from when the session starts to wait for it; an idle
// kept-alive connection ends by it too.
constexpr auto kRequestTimeout = std::chrono::seconds(30);
constexpr std::string_view kServerName = "lx_console";
// The page may only talk back to this server; nothing runs from elsewhere
// and no other site may frame it (its key capture must not be overlaid).
constexpr std::string_view kContentSecurityPolicy =
    "default-src 'none'; script-src 'self'; style-src 'self'; font-src 'self'; img-src 'self'; "
    "connect-src 'self'; frame-ancestors 'none'; base-uri 'none'; form-action 'none'";
constexpr std::string_view kUnauthorisedText =
    "This web console needs its token. Open the address lx_console printed when it started "
    "(it ends in ?token=...), or the same address with the token from the --token-file.\n";
constexpr std::string_view kForeignOriginText =
    "The console's live connection is only open to its own page.\n";

using Response = http::response<http::string_body>;

// Beast of this Boost speaks boost::string_view.
beast::string_view bsv(std::string_view text) {
  // Neither this nor ssv() copies: the result is valid only as long as the text it points into.
  return {text.data(), text.size()};
}
std::string_view ssv(beast::string_view text) {
  return {text.data(), text.size()};
}

Response textResponse(http::status status, int version, std::string_view text) {
  Response res{status, version};
  res.set(http::field::server, bsv(kServerName));
  res.set(http::field::content_type, "text/plain; charset=utf-8");
  res.set(http::field::cache_control, "no-store");
  res.body() = std::string(text);
  // Sets Content-Length from the body, so it must come after the body is filled in.
  res.prepare_payload();
  return res;
}

// The key words of the xterm sequences the page sends, decoded as the
// node's own keyboard decodes a terminal's.
std::vector<uint16_t> decodeKeys(const std::string& sequence) {
  // A new decoder for each message and a flush at its end: no half-read sequence carries over from
  // one message to the next.
  pc::KeyDecoder decoder;
  std::vector<uint16_t> keys;
  for (char byte : sequence) decoder.feed(static_cast<uint8_t>(byte), 0, keys);
  decoder.flush(keys);
  return keys;
}

}  // namespace

// One browser's live connection: the page's view of every node.
class Viewer : public std::enable_shared_from_this<Viewer> {
 public:
  Viewer(tcp::socket socket, WebServer& server) : ws_(std::move(socket)), server_(server) {}

  // Takes over after HttpSession has checked token and origin. Nothing is sent to the page before
  // the handshake is done, as open_ is still false and notify() does nothing.
  void start(http::request<http::empty_body>&& request) {
    // Kept until the handshake is done with it.
    request_ = std::move(request);
    // Beast's usual server limits for the handshake and for silence, with pings to an idle
    // browser; they replace the HTTP request timeout.
    ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
    ws_.set_option(websocket::stream_base::decorator(
        [](websocket::response_type& res) { res.set(http::field::server, bsv(kServerName)); }));
    ws_.read_message_max(WebServer::kMaxBrowserMessageBytes);
    ws_.async_accept(request_, [self = shared_from_this()](beast::error_code error) {
      if (error) return self->end();
      self->open_ = true;
      // The hello starts the first write, and its completion calls notify(), which sends the first
      // full update. A node that never changes therefore still shows up.
      self->queueHello();
      self->read();
    });
  }

  // Something changed on a node: send it when the last message is out.
  void notify() {
    // While a message is being written the change is not lost: the write handler calls notify()
    // again, and the flush then takes the newest state, with all changes in between merged.
    if (open_ && !writing_) flush();
  }

  // Closes the TCP socket without a WebSocket goodbye. Pending reads and writes then complete with
  // an error and lead to end(). A second call does nothing.
  void close() {
    if (!open_) return;
    open_ = false;
    beast::error_code ignored;
    beast::get_lowest_layer(ws_).socket().close(ignored);
  }

 private:
  void queueHello() {
    nlohmann::json hello = {{"t", "hello"}, {"watch", server_.settings().watch}};
    send(hello.dump());
  }

  // Builds one update from the difference between the nodes now and those in seen_. Views are
  // moved from seen_ into now, so a node left out of now is one the page must remove: with a and b
  // seen and only a present, gone is ["b"].
  void flush() {
    nlohmann::json nodes = nlohmann::json::object();
    std::map<std::string, Seen> now;
    server_.nodes().forEachNode([&](const std::string& name, const NodeLink& link) {
      auto it = seen_.find(name);
      // A different serial means the node was attached anew under the same name; it gets an empty
      // view, so its whole screen is sent.
      Seen seen = it != seen_.end() && it->second.serial == link.serial() ? std::move(it->second)
                                                                          : Seen{link.serial(), {}};
      nlohmann::json change;
      if (seen.view.update(link.screen(), change)) nodes[name] = std::move(change);
      // Kept even when nothing changed, or the node would be reported as gone.
      now.emplace(name, std::move(seen));
    });
    nlohmann::json gone = nlohmann::json::array();
    for (const auto& [name, seen] : seen_) {
      if (!now.count(name)) gone.push_back(name);
    }
    seen_ = std::move(now);
    // Nothing is written here, so the chain of write and notify rests until the next node change.
    if (nodes.empty() && gone.empty()) return;
    nlohmann::json update = {{"t", "update"}, {"nodes", std::move(nodes)}};
    if (!gone.empty()) update["gone"] = std::move(gone);
    // A node name is a file name and may hold bytes that are not UTF-8; by default dump() would
    // throw on those, so they are replaced.
    send(update.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  }

  // The text stays in outgoing_ until the write completes. A second call before that would
  // overwrite the buffer in use, and a WebSocket stream takes only one write at a time; writing_
  // guards both.
  void send(std::string text) {
    writing_ = true;
    outgoing_ = std::move(text);
    ws_.text(true);
    ws_.async_write(asio::buffer(outgoing_),
                    [self = shared_from_this()](beast::error_code error, size_t) {
                      self->writing_ = false;
                      if (error) return self->end();
                      self->notify();
                    });
  }

  void read() {
    ws_.async_read(incoming_, [self = shared_from_this()](beast::error_code error, size_t) {
      if (error) return self->end();
      if (!self->handle()) {
        // A page of ours never sends this: whoever did is cut off.
        self->ws_.async_close(websocket::close_code::policy_error,
                              [self](beast::error_code) { self->end(); });
        return;
      }
      self->read();
    });
  }

  // false for a message that is not one the page sends.
  bool handle() {
    bool text = ws_.got_text();
    std::string body = beast::buffers_to_string(incoming_.data());
    // Emptied before any check, as the next read would append to what is left.
    incoming_.consume(incoming_.size());
    if (!text) return false;
    // Parsing without exceptions: bad JSON gives a discarded value instead of throwing.
    auto message = nlohmann::json::parse(body, nullptr, false);
    if (message.is_discarded() || !message.is_object()) return false;
    auto type = message.find("t");
    if (type == message.end() || !type->is_string()) return false;
    if (*type != "keys") return false;
    auto node = message.find("node");
    auto data = message.find("data");
    if (node == message.end() || !node->is_string() || data == message.end() ||
        !data->is_string()) {
      return false;
    }
    if (server_.settings().watch) return true;  // a watching console types nothing
    // An unknown or ended node is no offence, as it may have ended while the keys were on their
    // way; they are dropped and the connection stays.
    if (NodeLink* link = server_.nodes().attached(node->get<std::string>())) {
      link->sendKeys(decodeKeys(data->get<std::string>()));
    }
    return true;
  }

  // A failed read and a failed write can both lead here, so only the first call removes the
  // viewer. A failed handshake never set open_, which is why ended_ is checked as well. The
  // calling handler still holds a reference, so the object outlives its removal from the set.
  void end() {
    bool wasOpen = open_;
    close();
    if (wasOpen || !ended_) {
      ended_ = true;
      server_.removeViewer(this);
    }
  }

  // The view is only valid for the attachment with this serial.
  struct Seen {
    uint64_t serial = 0;
    NodeView view;
  };

  websocket::stream<beast::tcp_stream> ws_;
  WebServer& server_;
  http::request<http::empty_body> request_;
  beast::flat_buffer incoming_;
  std::string outgoing_;
  bool open_ = false;
  bool writing_ = false;
  bool ended_ = false;
  std::map<std::string, Seen> seen_;
};

namespace {

// One browser connection before (or instead of) an upgrade: plain requests
// for the page and its files.
class HttpSession : public std::enable_shared_from_this<HttpSession> {
 public:
  HttpSession(tcp::socket socket, WebServer& server)
      : stream_(std::move(socket)), server_(server) {}

  void read() {
    // A Beast parser reads one message only, so each request gets a new one. buffer_ is kept,
    // since it may already hold the start of the next request.
    parser_.emplace();
    parser_->header_limit(WebServer::kMaxRequestHeaderBytes);
    // The page sends no request bodies.
    parser_->body_limit(0);
    stream_.expires_after(kRequestTimeout);
    http::async_read(stream_, buffer_, *parser_,
                     [self = shared_from_this()](beast::error_code error, size_t) {
                       if (error) return self->closeNow();
                       self->answer(self->parser_->release());
                     });
  }

 private:
  // The order of checks matters: the token comes first, so without it a caller learns nothing, not
  // even which paths exist. The string views point into request and must not be used once it has
  // been moved on.
  void answer(http::request<http::empty_body> request) {
    const auto& settings = server_.settings();
    std::string_view target = ssv(request.target());
    std::string_view cookieHeader = ssv(request[http::field::cookie]);
    // Browsers send a host's cookies to all its ports, so the cookie name depends on the port.
    std::string cookie = cookieName(server_.port());
    if (!requestHasToken(target, cookieHeader, cookie, settings.token)) {
      return reply(textResponse(http::status::unauthorized, request.version(), kUnauthorisedText),
                   request.keep_alive());
    }
    if (websocket::is_upgrade(request) && targetPath(target) == kSocketPath) {
      std::string_view origin = ssv(request[http::field::origin]);
      std::string_view host = ssv(request[http::field::host]);
      // A WebSocket is not bound by the browser's same-origin rule, so a foreign page could open
      // one with the user's browser; the origin is therefore compared with the host.
      if (!originAllowed(origin, host)) {
        return reply(textResponse(http::status::forbidden, request.version(), kForeignOriginText),
                     false);
      }
      // The HTTP timer must be off before the socket is handed over; the viewer sets its own
      // limits.
      stream_.expires_never();
      auto viewer = std::make_shared<Viewer>(stream_.release_socket(), server_);
      // Added before start(), so that end() finds it in the set even if the handshake fails.
      server_.addViewer(viewer);
      viewer->start(std::move(request));
      return;
    }
    if (request.method() != http::verb::get && request.method() != http::verb::head) {
      return reply(textResponse(http::status::method_not_allowed, request.version(),
                                "Only GET is served here.\n"),
                   request.keep_alive());
    }
    const PageFile* file = findPageFile(targetPath(target));
    if (!file) {
      return reply(textResponse(http::status::not_found, request.version(), "Not found.\n"),
                   request.keep_alive());
    }
    Response res{http::status::ok, request.version()};
    res.set(http::field::server, bsv(kServerName));
    res.set(http::field::content_type, bsv(file->contentType));
    res.set(http::field::cache_control, "no-store");
    res.set("Content-Security-Policy", bsv(kContentSecurityPolicy));
    res.set("X-Content-Type-Options", "nosniff");
    res.set("X-Frame-Options", "DENY");
    // The token is in the address: no other site may learn it as a referrer.
    res.set("Referrer-Policy", "no-referrer");
    // Only a request with the token in its address sets the cookie; the page's later requests for
    // script, style and socket then carry it by themselves.
    if (queryParameter(target, kTokenParameter)) {
      res.set(http::field::set_cookie,
              cookie + "=" + settings.token + "; Path=/; HttpOnly; SameSite=Strict");
    }
    if (request.method() == http::verb::get) {
      res.body().assign(reinterpret_cast<const char*>(file->bytes), file->size);
    }
    res.prepare_payload();
    // HEAD has no body, so prepare_payload() counted 0 bytes; the header must give the size that
    // GET would send.
    if (request.method() == http::verb::head) res.content_length(file->size);
    reply(std::move(res), request.keep_alive());
  }

  void reply(Response res, bool keepAlive) {
    res.keep_alive(keepAlive);
    // The response must live until the asynchronous write is done, so the session holds it. The
    // next request is read only after that, which keeps answers in order.
    response_ = std::make_unique<Response>(std::move(res));
    http::async_write(stream_, *response_,
                      [self = shared_from_this(), keepAlive](beast::error_code error, size_t) {
                        self->response_.reset();
                        if (error || !keepAlive) return self->closeNow();
                        self->read();
                      });
  }

  void closeNow() {
    beast::error_code ignored;
    // Ends the sending side first, so the browser sees an orderly end of the stream.
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    stream_.close();
  }

  beast::tcp_stream stream_;
  WebServer& server_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::empty_body>> parser_;
  std::unique_ptr<Response> response_;
};

}  // namespace

WebServer::WebServer(asio::io_context& io, WebServerSettings settings, NodeDirectory& nodes)
    : io_(io), settings_(std::move(settings)), nodes_(nodes), acceptor_(io) {}

WebServer::~WebServer() {
  stop();
}

// Each step runs only if the one before it succeeded, so ec holds the first failure for the
// message.
bool WebServer::listen(std::string& error) {
  beast::error_code ec;
  auto address = asio::ip::make_address(settings_.address, ec);
  if (ec) {
    error = "the address " + settings_.address + " given to --web is not an IP address";
    return false;
  }
  tcp::endpoint endpoint(address, settings_.port);
  acceptor_.open(endpoint.protocol(), ec);
  // Allows a restart on the same port while old connections still linger in the system.
  if (!ec) acceptor_.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) acceptor_.bind(endpoint, ec);
  if (!ec) acceptor_.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    error = "cannot listen on " + settings_.address + ":" + std::to_string(settings_.port) +
            " (--web): " + ec.message();
    return false;
  }
  // Asked from the socket, because with port 0 the system picks the number.
  port_ = acceptor_.local_endpoint().port();
  accept();
  return true;
}

void WebServer::accept() {
  acceptor_.async_accept(io_, [this](beast::error_code error, tcp::socket socket) {
    // An accept cancelled by stop() ends the loop here; other errors concern one connection, and
    // the loop goes on.
    if (error == asio::error::operation_aborted || !acceptor_.is_open()) return;
    if (!error) std::make_shared<HttpSession>(std::move(socket), *this)->read();
    accept();
  });
}

void WebServer::nodesChanged() {
  // A copy: a viewer may leave while it is told.
  auto viewers = viewers_;
  for (const auto& viewer : viewers) viewer->notify();
}

void WebServer::addViewer(const std::shared_ptr<Viewer>& viewer) {
  viewers_.insert(viewer);
}

// Searches by raw pointer because a viewer removes itself; one that is no longer in the set is
// ignored.
void WebServer::removeViewer(Viewer* viewer) {
  for (auto it = viewers_.begin(); it != viewers_.end(); ++it) {
    if (it->get() == viewer) {
      viewers_.erase(it);
      return;
    }
  }
}

// Runs on a signal and again from the destructor; the second time the acceptor is closed and the
// set is empty, so nothing happens.
void WebServer::stop() {
  beast::error_code ignored;
  acceptor_.close(ignored);
  auto viewers = viewers_;
  for (const auto& viewer : viewers) viewer->close();
  viewers_.clear();
}

}  // namespace lx::tools::console::web
