/*
 * Keeps a link to each socket found in one directory and follows the sockets as they come, go or
 * are replaced. After start, each inotify event leads to a full scan, which attaches to new
 * sockets and drops refused ones whose file is gone. Links report their state to linkChanged,
 * which retries refusals and lets ended links linger before removal; changed_ then tells the
 * owner. All these handlers share entries_ and run from the io_context, so nothing moves on unless
 * it is run. Because entries can be replaced meanwhile, handlers look them up again by name.
 */
#include "tools/console/web/node_directory.h"

#include <dirent.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>

namespace lx::tools::console::web {

namespace asio = boost::asio;

namespace {

// A door binds its socket a moment before it listens; a socket that still
// refuses after these tries is a stale one left by a door that was killed.
constexpr int kConnectAttempts = 6;
// Doubled after each refusal: 50, 100, 200, 400 and 800 ms, so the sixth and last try comes about
// 1.5 seconds after the first.
constexpr std::chrono::milliseconds kFirstRetryDelay{50};
constexpr uint32_t kWatchedEvents =
    IN_CREATE | IN_DELETE | IN_MOVED_TO | IN_MOVED_FROM | IN_ATTRIB | IN_DELETE_SELF;

}  // namespace

NodeDirectory::NodeDirectory(asio::io_context& io, std::string directory,
                             pc::console::AttachMode mode, std::function<void()> changed)
    : io_(io),
      directory_(std::move(directory)),
      mode_(mode),
      changed_(std::move(changed)),
      inotify_(io) {}

NodeDirectory::~NodeDirectory() {
  // Closing cannot fail in a way that matters here, and a destructor must
  // not throw.
  try {
    stop();
  } catch (...) {
  }
}

bool NodeDirectory::start(std::string& error) {
  struct stat st {};
  if (stat(directory_.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    error = "the node directory " + directory_ + " does not exist or is not a directory";
    return false;
  }
  int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0 || inotify_add_watch(fd, directory_.c_str(), kWatchedEvents) < 0) {
    error = "cannot watch the node directory " + directory_ + ": " + std::strerror(errno);
    // The descriptor belongs to this function until inotify_ takes it over below, so a failed
    // watch must close it here.
    if (fd >= 0) ::close(fd);
    return false;
  }
  inotify_.assign(fd);
  watch();
  // The kernel watch is already in place, so a socket created during this first look raises an
  // event and is found by the next scan.
  scan();
  return true;
}

void NodeDirectory::stop() {
  boost::system::error_code ignored;
  // Closing also ends the pending read, whose handler sees an error and does not start another.
  inotify_.close(ignored);
  for (auto& [name, entry] : entries_) {
    if (entry.timer) entry.timer->cancel();
    if (entry.link) entry.link->close();
  }
  entries_.clear();
}

// The pointer is borrowed: the directory owns the link and may drop it in a later handler, so
// callers should ask again by name rather than keep it.
NodeLink* NodeDirectory::attached(const std::string& name) {
  auto it = entries_.find(name);
  if (it == entries_.end() || !it->second.link ||
      it->second.link->state() != NodeLink::State::Attached) {
    return nullptr;
  }
  return it->second.link.get();
}

void NodeDirectory::watch() {
  // Which file changed does not matter: a look at the whole directory is
  // cheap and never misses an event that was merged or dropped.
  inotify_.async_read_some(asio::buffer(events_),
                           [this](const boost::system::error_code& error, size_t) {
                             if (error) return;
                             scan();
                             // One read completes only once, so it has to be started anew for the
                             // next event.
                             watch();
                           });
}

void NodeDirectory::scan() {
  std::set<std::string> present;
  if (DIR* dir = opendir(directory_.c_str())) {
    while (dirent* item = readdir(dir)) {
      std::string name = item->d_name;
      struct stat st {};
      // lstat does not follow symbolic links, so a link pointing to a socket is not taken for one.
      if (lstat((directory_ + "/" + name).c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) continue;
      present.insert(name);
      auto it = entries_.find(name);
      // A socket with a new inode is a new door on the same path.
      if (it == entries_.end() || it->second.inode != st.st_ino) attach(name, st.st_ino);
    }
    closedir(dir);
  }
  bool removed = false;
  for (auto it = entries_.begin(); it != entries_.end();) {
    const auto& link = it->second.link;
    // An attached link outlives its file's removal, and an ended one is left to its timer in
    // linkChanged.
    bool stale = !link || link->state() == NodeLink::State::Refused;
    if (!present.count(it->first) && stale) {
      if (it->second.timer) it->second.timer->cancel();
      it = entries_.erase(it);
      removed = true;
    } else {
      ++it;
    }
  }
  if (removed && changed_) changed_();
}

// Also used to replace an entry: the old timer and link are shut down before the entry is reset,
// and the new link gets a fresh serial. The attempt count starts at 1 again, which a retry has to
// correct afterwards.
void NodeDirectory::attach(const std::string& name, ino_t inode) {
  Entry& entry = entries_[name];
  if (entry.timer) entry.timer->cancel();
  if (entry.link) entry.link->close();
  entry = Entry{};
  entry.inode = inode;
  entry.attempts = 1;
  // The link is owned here; its callback finds its entry again by name.
  entry.link = std::make_shared<NodeLink>(io_, directory_ + "/" + name, ++serials_, mode_,
                                          [this, name] { linkChanged(name); });
  entry.link->start();
}

void NodeDirectory::linkChanged(const std::string& name) {
  auto it = entries_.find(name);
  if (it == entries_.end() || !it->second.link) return;
  Entry& entry = it->second;
  switch (entry.link->state()) {
    case NodeLink::State::Refused:
      // Refusals are not announced through changed_. After the last try the entry stays with its
      // inode, so scan does not attach to the same socket again until it is replaced.
      if (entry.attempts < kConnectAttempts) {
        retryLater(name, entry, kFirstRetryDelay * (1 << (entry.attempts - 1)));
      }
      return;
    case NodeLink::State::Ended:
      entry.timer = std::make_shared<asio::steady_timer>(io_, kEndedShownFor);
      // Capturing the link keeps its address from being reused, so the comparison below reliably
      // shows whether the entry still holds the same link or a newer one.
      entry.timer->async_wait([this, name, link = entry.link](const boost::system::error_code& e) {
        auto found = entries_.find(name);
        if (e || found == entries_.end() || found->second.link != link) return;
        entries_.erase(found);
        if (changed_) changed_();
      });
      break;
    default:
      break;
  }
  if (changed_) changed_();
}

void NodeDirectory::retryLater(const std::string& name, Entry& entry,
                               std::chrono::milliseconds delay) {
  entry.timer = std::make_shared<asio::steady_timer>(io_, delay);
  entry.timer->async_wait([this, name, link = entry.link](const boost::system::error_code& e) {
    auto found = entries_.find(name);
    if (e || found == entries_.end() || found->second.link != link) return;
    Entry& entry = found->second;
    // Both values are copied first because attach resets the entry. Without putting the count back
    // afterwards it would be 1 each time, and the retries would never end.
    int attempts = entry.attempts + 1;
    ino_t inode = entry.inode;
    attach(name, inode);
    entries_[name].attempts = attempts;
  });
}

}  // namespace lx::tools::console::web
