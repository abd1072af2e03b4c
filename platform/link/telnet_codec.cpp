#include "platform/link/telnet_codec.h"

#include <libtelnet.h>

#include <algorithm>

namespace lx::pc {

namespace {

constexpr uint8_t kCr = 0x0D;
constexpr uint8_t kLf = 0x0A;
constexpr uint8_t kNul = 0x00;
constexpr uint8_t kIac = TELNET_IAC;
constexpr short kEndOfTable = -1;
constexpr uint8_t kSb = TELNET_SB;
constexpr uint8_t kSe = TELNET_SE;

bool takesOption(uint8_t command) {
  return command == TELNET_WILL || command == TELNET_WONT || command == TELNET_DO ||
         command == TELNET_DONT;
}

// What the link agrees to when the peer asks: echo and go-ahead suppression
// on our side, binary both ways; everything else is refused.
const telnet_telopt_t kOptions[] = {
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {kEndOfTable, 0, 0},
};

}  // namespace

TelnetCodec::TelnetCodec() {
  telnet_ = telnet_init(kOptions, &TelnetCodec::onEvent, 0, this);
}

TelnetCodec::~TelnetCodec() {
  if (telnet_) telnet_free(telnet_);
}

void TelnetCodec::start(std::string& wire) {
  if (!telnet_) return;
  wire_ = &wire;
  telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_ECHO);
  telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_SGA);
  telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_SGA);
  telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_BINARY);
  telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_BINARY);
  // Binary counts as agreed until the peer says otherwise. A client that
  // a BBS already put in binary before handing the connection over answers
  // these offers with silence (it is in that state already), and taking
  // silence for NVT would put a NUL after each CR it must get bare.
  rxBinary_ = true;
  txBinary_ = true;
  wire_ = nullptr;
}

void TelnetCodec::decode(const uint8_t* data, size_t size, std::deque<RxItem>& rx,
                         std::string& wire) {
  if (!telnet_) return;
  rx_ = &rx;
  wire_ = &wire;
  std::string forward;
  forward.reserve(size);
  stripSubnegotiations(data, size, forward);
  telnet_recv(telnet_, forward.data(), forward.size());
  rx_ = nullptr;
  wire_ = nullptr;
}

void TelnetCodec::stripSubnegotiations(const uint8_t* data, size_t size, std::string& forward) {
  for (size_t i = 0; i < size; ++i) {
    const uint8_t b = data[i];
    switch (scan_) {
      case Scan::Data:
        // An IAC is held back until the next byte shows whether it opens a
        // subnegotiation.
        if (b == kIac) {
          scan_ = Scan::Iac;
        } else {
          forward.push_back(static_cast<char>(b));
        }
        break;
      case Scan::Iac:
        afterIac(b, forward);
        break;
      case Scan::Option:
        forward.push_back(static_cast<char>(b));
        scan_ = Scan::Data;
        if (b == TELNET_TELOPT_BINARY) binaryRefusal(forward);
        break;
      case Scan::SbOption:
        scan_ = b == kIac ? Scan::SbIac : Scan::Sb;
        break;
      case Scan::Sb:
        if (b == kIac) scan_ = Scan::SbIac;
        break;
      case Scan::SbIac:
        // IAC SE ends the payload and IAC IAC is part of it. Any other
        // command ends it too (a peer that forgot the SE) and counts as the
        // command it is, so no byte after it is taken for payload.
        if (b == kSe) {
          scan_ = Scan::Data;
        } else if (b == kIac) {
          scan_ = Scan::Sb;
        } else {
          afterIac(b, forward);
        }
        break;
    }
  }
}

void TelnetCodec::afterIac(uint8_t command, std::string& forward) {
  if (command == kSb) {
    scan_ = Scan::SbOption;
    return;
  }
  forward.push_back(static_cast<char>(kIac));
  forward.push_back(static_cast<char>(command));
  scan_ = takesOption(command) ? Scan::Option : Scan::Data;
  optionCommand_ = command;
}

void TelnetCodec::binaryRefusal(std::string& forward) {
  // The library tells of a refusal only from an agreed state, not of one
  // that answers our offer; binary counts as agreed from the offer on
  // (see start), so the refusal is taken here. What came before it is
  // decoded first, under the mode it was sent in.
  if (optionCommand_ != TELNET_WONT && optionCommand_ != TELNET_DONT) return;
  telnet_recv(telnet_, forward.data(), forward.size());
  forward.clear();
  if (optionCommand_ == TELNET_WONT) {
    rxBinary_ = false;
  } else {
    txBinary_ = false;
  }
}

void TelnetCodec::encode(uint8_t byte, std::string& wire) {
  // Outside binary mode a bare CR is CR NUL; the NUL goes out once we know
  // the CR is not the start of CR LF.
  if (!txBinary_ && txAfterCr_ && byte != kLf) wire.push_back(static_cast<char>(kNul));
  txAfterCr_ = byte == kCr;
  if (byte == kIac) wire.push_back(static_cast<char>(kIac));
  wire.push_back(static_cast<char>(byte));
}

size_t TelnetCodec::encodeRun(const uint8_t* bytes, size_t count, std::string& wire,
                              size_t wireLimit) {
  size_t taken = 0;
  while (taken < count && wire.size() < wireLimit) {
    // Up to the next IAC or CR every byte is one byte on the wire, once no
    // NUL is owed for a CR before it.
    size_t plain = taken;
    if (!txAfterCr_) {
      const size_t end = taken + std::min(count - taken, wireLimit - wire.size());
      while (plain < end && bytes[plain] != kIac && bytes[plain] != kCr) ++plain;
    }
    if (plain == taken) {
      encode(bytes[taken++], wire);
      continue;
    }
    wire.append(reinterpret_cast<const char*>(bytes + taken), plain - taken);
    taken = plain;
  }
  return taken;
}

void TelnetCodec::onEvent(telnet_t* telnet, telnet_event_t* event, void* self) {
  (void)telnet;
  static_cast<TelnetCodec*>(self)->handle(*event);
}

void TelnetCodec::handle(const telnet_event_t& event) {
  switch (event.type) {
    case TELNET_EV_DATA:
      receiveData(event.data.buffer, event.data.size);
      break;
    case TELNET_EV_SEND:
      if (wire_) wire_->append(event.data.buffer, event.data.size);
      break;
    case TELNET_EV_IAC:
      if (event.iac.cmd == TELNET_BREAK && rx_) rx_->push_back({RxItem::Kind::Break, 0});
      break;
    case TELNET_EV_WILL:
    case TELNET_EV_WONT:
    case TELNET_EV_DO:
    case TELNET_EV_DONT:
      negotiated(event.type, event.neg.telopt);
      break;
    default:
      // Other commands, warnings and errors: consumed. Subnegotiations
      // never reach the library (see stripSubnegotiations).
      break;
  }
}

void TelnetCodec::receiveData(const char* data, size_t size) {
  if (!rx_) return;
  for (size_t i = 0; i < size; ++i) {
    auto byte = static_cast<uint8_t>(data[i]);
    bool endOfLine = !rxBinary_ && rxAfterCr_ && (byte == kLf || byte == kNul);
    rxAfterCr_ = byte == kCr;
    if (!endOfLine) rx_->push_back({RxItem::Kind::Byte, byte});
  }
}

void TelnetCodec::negotiated(int eventType, uint8_t option) {
  if (option != TELNET_TELOPT_BINARY) return;
  switch (eventType) {
    case TELNET_EV_WILL:
      rxBinary_ = true;
      break;
    case TELNET_EV_WONT:
      rxBinary_ = false;
      break;
    case TELNET_EV_DO:
      txBinary_ = true;
      break;
    case TELNET_EV_DONT:
      txBinary_ = false;
      break;
    default:
      break;
  }
}

}  // namespace lx::pc
