/*
 * Decides from two settings whether socket activation passed this process a descriptor, and gives
 * the first one's number. The checks run in order, count, owner, then match with `pid`, and the
 * first that fails writes the message. `fd` is written only on success, and the descriptor itself
 * is not touched here.
 */
#include "platform/link/socket_activation.h"

#include <charconv>
#include <climits>
#include <cstdint>

namespace lx::pc {

namespace {

constexpr const char* kFdsVariable = "LISTEN_FDS";
constexpr const char* kPidVariable = "LISTEN_PID";
constexpr const char* kGiveTheNumber =
    "; give the descriptor's number instead, as fd:N or telnet-fd:N";

// The whole text must be a number from 1 to max: "3" passes, while "", "0", "-1", " 3" and "3x"
// fail, as does a number too big for a long. `value` is left alone on failure.
bool parsePositive(const std::string& text, long max, long& value) {
  long number = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || number < 1 ||
      number > max)
    return false;
  value = number;
  return true;
}

}  // namespace

bool activatedDescriptor(const std::function<std::string(const std::string&)>& setting, long pid,
                         int& fd, std::string& error) {
  const std::string fds = setting(kFdsVariable);
  const std::string owner = setting(kPidVariable);
  if (fds.empty()) {
    error = std::string("no descriptor was passed by socket activation (") + kFdsVariable +
            " is not set)" + kGiveTheNumber;
    return false;
  }
  long count = 0;
  // The bound keeps the highest passed number, 3 + count - 1, within an int. A count of 2 means
  // descriptors 3 and 4, and the result is still 3.
  if (!parsePositive(fds, INT_MAX - kFirstActivatedFd, count)) {
    error = std::string(kFdsVariable) + "=" + fds + " is not a number of descriptors";
    return false;
  }
  long ownerPid = 0;
  if (!parsePositive(owner, LONG_MAX, ownerPid)) {
    error = std::string(kPidVariable) +
            (owner.empty() ? " is not set" : "=" + owner + " is not a process number") + ", so " +
            kFdsVariable + " cannot be trusted" + kGiveTheNumber;
    return false;
  }
  if (ownerPid != pid) {
    error = std::string(kFdsVariable) + " is for process " + owner + ", not this one (" +
            std::to_string(pid) + ")" + kGiveTheNumber;
    return false;
  }
  fd = kFirstActivatedFd;
  return true;
}

}  // namespace lx::pc
