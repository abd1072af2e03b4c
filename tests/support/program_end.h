// Runs a piece of a test that must end the program.
#pragma once
#include <gtest/gtest.h>

#include "platform/dos/dos.h"

namespace lx::test_support {

// The exit code the program ends with while `run` runs (the machine's exit
// handler throws ProgramEnded); a failure of the test, and -1, when it goes on.
template <class Run>
int exitCodeOf(Run&& run) {
  try {
    run();
  } catch (const pc::dos::ProgramEnded& end) {
    return end.exitCode;
  }
  ADD_FAILURE() << "the program did not end";
  return -1;
}

}  // namespace lx::test_support
