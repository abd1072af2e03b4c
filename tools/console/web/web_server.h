// The web console's HTTP and WebSocket side (Boost.Beast): serves the page
// to a browser that brings the token, upgrades /ws for a page of this
// server's own origin, and streams the nodes' screens to each browser
// attached while passing its keys to the node it names.
#pragma once
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <memory>
#include <set>
#include <string>

#include "tools/console/web/node_directory.h"

namespace lx::tools::console::web {

class Viewer;

struct WebServerSettings {
  std::string address = "127.0.0.1";
  unsigned short port = 0;
  std::string token;
  // Watch only: no keys reach any node.
  bool watch = false;
};

class WebServer {
 public:
  // What a browser may send in one WebSocket message; more closes it.
  static constexpr size_t kMaxBrowserMessageBytes = 4096;
  static constexpr size_t kMaxRequestHeaderBytes = 8192;

  WebServer(boost::asio::io_context& io, WebServerSettings settings, NodeDirectory& nodes);
  ~WebServer();
  WebServer(const WebServer&) = delete;
  WebServer& operator=(const WebServer&) = delete;

  // false with a sysop-facing error when the address cannot be served.
  bool listen(std::string& error);
  // The port listened on (the one the system chose for port 0).
  unsigned short port() const { return port_; }
  // Tells every browser that the nodes changed.
  void nodesChanged();
  void stop();

  const WebServerSettings& settings() const { return settings_; }
  NodeDirectory& nodes() { return nodes_; }
  void addViewer(const std::shared_ptr<Viewer>& viewer);
  void removeViewer(Viewer* viewer);

 private:
  void accept();

  boost::asio::io_context& io_;
  WebServerSettings settings_;
  NodeDirectory& nodes_;
  boost::asio::ip::tcp::acceptor acceptor_;
  unsigned short port_ = 0;
  std::set<std::shared_ptr<Viewer>> viewers_;
};

}  // namespace lx::tools::console::web
