// The nodes whose console sockets are in the sysop's directory. Watches the
// directory (inotify), attaches to every socket that appears, retries a
// socket that refuses for a moment (a door that has bound but not yet
// listens), and keeps an ended node on show for a while so the sysop sees
// that it ended.
#pragma once
#include <sys/types.h>

#include <array>
#include <boost/asio/io_context.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "tools/console/web/node_link.h"

namespace lx::tools::console::web {

class NodeDirectory {
 public:
  // How long an ended node stays on the page.
  static constexpr std::chrono::seconds kEndedShownFor{60};

  NodeDirectory(boost::asio::io_context& io, std::string directory, pc::console::AttachMode mode,
                std::function<void()> changed);
  ~NodeDirectory();
  NodeDirectory(const NodeDirectory&) = delete;
  NodeDirectory& operator=(const NodeDirectory&) = delete;

  // false with a sysop-facing error when the directory cannot be watched.
  bool start(std::string& error);
  void stop();

  // Attached and ended nodes by socket file name, in name order.
  template <class F>
  void forEachNode(F&& f) const {
    for (const auto& [name, entry] : entries_) {
      if (entry.link && (entry.link->state() == NodeLink::State::Attached ||
                         entry.link->state() == NodeLink::State::Ended)) {
        f(name, *entry.link);
      }
    }
  }
  // The attached node of that name, or null.
  NodeLink* attached(const std::string& name);

 private:
  struct Entry {
    std::shared_ptr<NodeLink> link;
    ino_t inode = 0;
    int attempts = 0;
    std::shared_ptr<boost::asio::steady_timer> timer;
  };

  void watch();
  void scan();
  void attach(const std::string& name, ino_t inode);
  void linkChanged(const std::string& name);
  void retryLater(const std::string& name, Entry& entry, std::chrono::milliseconds delay);

  boost::asio::io_context& io_;
  std::string directory_;
  pc::console::AttachMode mode_;
  std::function<void()> changed_;
  boost::asio::posix::stream_descriptor inotify_;
  std::array<char, 4096> events_{};
  std::map<std::string, Entry> entries_;
  uint64_t serials_ = 0;
};

}  // namespace lx::tools::console::web
