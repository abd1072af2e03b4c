/*
 * Keeps one constant set of traits for each program and hands out a reference to it. Both sets
 * last for the whole run, so Lister can hold the reference instead of a copy.
 */
#include "core/host_kind.h"

namespace lx {

namespace {

constexpr HostTraits kVelora{
    .kind = HostKind::Velora,
    .configFileName = "VLRLX.CFG",
    .flagFilePrefix = "GLOBFLAG.",
    .flagTempPrefix = "GLOBFLG$.",
    .flagRecordForm = FlagRecordForm::PathAndConference,
    .bannerTitle = "Velora",
    .hasPrivateList = false,
    .cursorMoves = CursorMoveSource::Kit,
    .coreCallsDoorStart = true,
};

constexpr HostTraits kCorvane{
    .kind = HostKind::Corvane,
    .configFileName = "TGLLX.CFG",
    .flagFilePrefix = "FILEFLAG.",
    .flagTempPrefix = "FILEFLG$.",
    .flagRecordForm = FlagRecordForm::BareName,
    .bannerTitle = "Tangle",
    .hasPrivateList = true,
    .cursorMoves = CursorMoveSource::Core,
    .coreCallsDoorStart = false,
};

}  // namespace

const HostTraits& hostTraits(HostKind kind) {
  // Every kind but Velora gets kCorvane, so a new kind needs its own case here.
  return kind == HostKind::Velora ? kVelora : kCorvane;
}

}  // namespace lx
