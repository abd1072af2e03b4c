// The scan loop on a file list of any bytes, read backwards record by
// record, with a caller pressing keys at its prompts. Properties: nothing
// crashes or reads outside its buffers whatever the bytes (NULs, lone CRs,
// lines longer than a record, no line end at all), every line shown keeps
// to 255 characters, and the scan ends once the keys run out.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>

#include "core/fake_door_io.h"
#include "core/lister.h"
#include "core/scan_loop.h"
#include "fuzz/door_harness.h"
#include "fuzz/fuzz_support.h"

namespace {

using lx::fuzz::mustHold;
namespace dos = lx::pc::dos;

constexpr size_t kMaxKeys = 16;
constexpr size_t kEmptyPollLimit = 64;
constexpr uint8_t kLastScanMode = 3;

using lx::fuzz::harness;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  return lx::fuzz::startHarness();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  lx::test::FakeDoorIo io;
  io.setEmptyPollLimit(kEmptyPollLimit);
  io.queueKeys(in.ConsumeRandomLengthString(kMaxKeys));
  io.drop.setU16(lx::records::drop_record::kLinesPerPage, in.ConsumeIntegral<uint16_t>());
  auto kind = in.ConsumeBool() ? lx::HostKind::Velora : lx::HostKind::Corvane;
  auto mode = static_cast<lx::ScanMode>(in.ConsumeIntegralInRange<uint8_t>(1, kLastScanMode));
  bool nonstop = in.ConsumeBool();
  std::string path = harness->writeFile("BBS/CONF1/DIR1.TXT", in.ConsumeRemainingBytesAsString());

  {
    lx::Lister lister(io, kind);
    lister.state.scanMode = mode;
    lister.state.nonstop = nonstop;
    lister.state.bannerText = "Fuzz BBS";
    if (lister.state.listFile.open(path, dos::Access::Read, dos::Share::DenyNone) != dos::kOk) {
      std::abort();
    }
    try {
      lx::runScan(lister);
    } catch (const lx::test::FakeDoorIo::ScriptExhausted&) {
    } catch (const dos::ProgramEnded&) {
    }
  }
  for (const auto& call : io.calls()) mustHold(call.text.size() <= lx::ShortStr::kMaxLength);
  return 0;
}
