// The programs' main routine: the lister's start-up, the scan, and the
// normal end with the flag file.
#pragma once
#include "core/door_io.h"
#include "core/host_kind.h"

namespace lx {

// Runs the whole door for one caller and ends the program: exit code 0 on
// the normal end and on the start-up's early ends; a file error ends it
// with the DOS error number.
[[noreturn]] void listerMain(DoorIo& io, HostKind kind);

}  // namespace lx
