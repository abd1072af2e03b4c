// Socket activation: a service manager that listens for the door passes
// the connection as descriptors from 3 on, says in LISTEN_FDS how many there
// are and in LISTEN_PID which process they are for (so a program that only
// inherited the variables does not take them as its own).
#pragma once
#include <functional>
#include <string>

namespace lx::pc {

constexpr int kFirstActivatedFd = 3;

// The first descriptor passed to process `pid`, looked up through
// `setting`; false with a short message naming the variable at fault.
bool activatedDescriptor(const std::function<std::string(const std::string&)>& setting, long pid,
                         int& fd, std::string& error);

}  // namespace lx::pc
