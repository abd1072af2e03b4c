// DOS file handles on host files: open modes, sharing modes, error numbers.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <utility>

#include "platform/dos/dos.h"
#include "platform/dos/read_back.h"
#include "platform/dos/sysop_report.h"
#include "platform/machine.h"

namespace lx::pc::dos {

namespace {

constexpr mode_t kNewFileMode = 0666;  // the umask decides, as for any host program
constexpr mode_t kAnyWriteBit = S_IWUSR | S_IWGRP | S_IWOTH;
constexpr uint64_t kMaxDosFileSize = UINT32_MAX;

// Sharing is kept in locks on four bytes far beyond any DOS file's end, so
// they never meet a lock on the data. Every open handle holds a shared lock
// on the bytes for what it does and what it denies; an open tests the bytes
// that would conflict.
constexpr off_t kShareLockBase = INT64_MAX - 16;
constexpr off_t kLockReading = kShareLockBase + 0;
constexpr off_t kLockWriting = kShareLockBase + 1;
constexpr off_t kLockDenyRead = kShareLockBase + 2;
constexpr off_t kLockDenyWrite = kShareLockBase + 3;

bool reads(Access a) {
  return a != Access::Write;
}
bool writes(Access a) {
  return a != Access::Read;
}
bool deniesRead(Share s) {
  return s == Share::DenyAll || s == Share::DenyRead;
}
bool deniesWrite(Share s) {
  return s == Share::DenyAll || s == Share::DenyWrite;
}

// A DOS file operation is a service call: pending interrupts are delivered.
void serviceCall() {
  if (hasMachine()) machine().servicePoint();
}

flock lockRequest(short type, off_t byte) {
  flock request{};
  request.l_type = type;
  request.l_whence = SEEK_SET;
  request.l_start = byte;
  request.l_len = 1;
  return request;
}

// True when another open handle holds a lock on the byte. A file system
// without such locks shares everything.
bool heldByOther(int fd, off_t byte) {
  flock probe = lockRequest(F_WRLCK, byte);
  return ::fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
}

void hold(int fd, off_t byte) {
  flock request = lockRequest(F_RDLCK, byte);
  // A handle that cannot lock (write-only, no lock support) is simply not
  // protected; the open still succeeds.
  (void)::fcntl(fd, F_OFD_SETLK, &request);
}

int takeShare(int fd, Access access, Share share) {
  if ((reads(access) && heldByOther(fd, kLockDenyRead)) ||
      (writes(access) && heldByOther(fd, kLockDenyWrite)) ||
      (deniesRead(share) && heldByOther(fd, kLockReading)) ||
      (deniesWrite(share) && heldByOther(fd, kLockWriting))) {
    return kErrSharingViolation;
  }
  if (reads(access)) hold(fd, kLockReading);
  if (writes(access)) hold(fd, kLockWriting);
  if (deniesRead(share)) hold(fd, kLockDenyRead);
  if (deniesWrite(share)) hold(fd, kLockDenyWrite);
  return kOk;
}

// The read-only attribute: no write permission for anyone. Checked by hand
// because the host grants root write access regardless.
bool isReadOnly(const struct stat& st) {
  return (st.st_mode & kAnyWriteBit) == 0;
}

// Devices (a sysop's /dev/null capture) are opened, never truncated.
bool isRegularFile(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

int hostFlags(Access access) {
  // A write-only handle is opened for reading too when the host allows it,
  // so that it can hold its sharing lock.
  return access == Access::Read ? O_RDONLY : O_RDWR;
}

int openRetrying(const char* path, int flags, mode_t mode) {
  int fd;
  do {
    fd = ::open(path, flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Passes rc on, noting where it failed for the runtime error's report.
int noted(int rc, const std::string& dosPath, const std::string& hostPath) {
  if (rc != kOk) noteFileFailure(dosPath, hostPath, rc);
  return rc;
}

}  // namespace

int dosErrorFromErrno(int hostErrno) {
  switch (hostErrno) {
    case 0:
      return kOk;
    case ENOENT:
      return kErrFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return kErrPathNotFound;
    case EMFILE:
    case ENFILE:
      return kErrTooManyOpenFiles;
    case EBADF:
      return kErrInvalidHandle;
    case EXDEV:
      return kErrNotSameDevice;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
    case EIO:
      return kIoWriteFailed;
    default:  // EACCES, EPERM, EROFS, EISDIR, EBUSY, ETXTBSY, ...
      return kErrAccessDenied;
  }
}

File::File() = default;

File::~File() {
  release();
}

File::File(File&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      position_(other.position_),
      sizeStamp_(std::exchange(other.sizeStamp_, std::nullopt)),
      sizeStampSettled_(other.sizeStampSettled_),
      settledStamp_(std::exchange(other.settledStamp_, std::nullopt)),
      lastReadStart_(std::exchange(other.lastReadStart_, std::nullopt)),
      window_(std::move(other.window_)),
      hostPath_(std::move(other.hostPath_)),
      dosPath_(std::move(other.dosPath_)),
      access_(other.access_) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    release();
    fd_ = std::exchange(other.fd_, -1);
    position_ = other.position_;
    sizeStamp_ = std::exchange(other.sizeStamp_, std::nullopt);
    sizeStampSettled_ = other.sizeStampSettled_;
    settledStamp_ = std::exchange(other.settledStamp_, std::nullopt);
    lastReadStart_ = std::exchange(other.lastReadStart_, std::nullopt);
    window_ = std::move(other.window_);
    hostPath_ = std::move(other.hostPath_);
    dosPath_ = std::move(other.dosPath_);
    access_ = other.access_;
  }
  return *this;
}

void File::release() {
  if (fd_ >= 0) ::close(fd_);  // closing releases the sharing locks
  fd_ = -1;
  position_ = 0;
  settledStamp_.reset();
  forgetReads();
}

void File::forgetReads() {
  sizeStamp_.reset();
  lastReadStart_.reset();
  if (window_) window_->forget();
}

int File::open(const std::string& dosPath, Access access, Share share) {
  serviceCall();
  std::string host;
  int rc = dosState().drives.resolve(dosPath, host);
  if (rc == kOk) rc = openResolved(host, access, share, false);
  if (rc == kOk) dosPath_ = dosPath;
  return noted(rc, dosPath, host);
}

int File::create(const std::string& dosPath, Share share) {
  serviceCall();
  std::string host;
  int rc = dosState().drives.resolve(dosPath, host);
  if (rc == kOk) rc = openResolved(host, Access::ReadWrite, share, true);
  if (rc == kOk) dosPath_ = dosPath;
  return noted(rc, dosPath, host);
}

int File::openResolved(const std::string& hostPath, Access access, Share share, bool create) {
  release();
  struct stat st {};
  if (::stat(hostPath.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return kErrAccessDenied;
    if (writes(access) && isReadOnly(st)) return kErrAccessDenied;
  } else if (!create || errno != ENOENT) {
    return dosErrorFromErrno(errno);
  }
  // Created files are truncated only after the sharing check: a file that
  // another handle denies must not lose its contents.
  int flags = hostFlags(access) | (create ? O_CREAT : 0);
  int fd = openRetrying(hostPath.c_str(), flags, kNewFileMode);
  if (fd < 0 && errno == EACCES && access == Access::Write) {
    fd = openRetrying(hostPath.c_str(), O_WRONLY, kNewFileMode);
  }
  if (fd < 0) return dosErrorFromErrno(errno);
  if (int rc = takeShare(fd, access, share)) {
    ::close(fd);
    return rc;
  }
  if (create && isRegularFile(fd) && ::ftruncate(fd, 0) != 0) {
    int err = errno;
    ::close(fd);
    return dosErrorFromErrno(err);
  }
  fd_ = fd;
  position_ = 0;
  hostPath_ = hostPath;
  access_ = access;
  return kOk;
}

int File::read(void* buffer, size_t count, size_t& got) {
  serviceCall();
  return noted(readBytes(buffer, count, got), dosPath_, hostPath_);
}

int File::readBytes(void* buffer, size_t count, size_t& got) {
  got = 0;
  if (!isOpen()) return kIoFileNotOpen;
  if (!reads(access_)) return kErrAccessDenied;
  if (readBack(buffer, count)) {
    got = count;
    position_ += static_cast<uint32_t>(got);
    return kOk;
  }
  auto* out = static_cast<uint8_t*>(buffer);
  while (got < count) {
    ssize_t n = ::pread(fd_, out + got, count - got, static_cast<off_t>(position_) + got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return kIoReadFailed;
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  position_ += static_cast<uint32_t>(got);
  return kOk;
}

bool File::readBack(void* buffer, size_t count) {
  const std::optional<FileStamp> stamp = std::exchange(sizeStamp_, std::nullopt);
  const bool goesBack =
      lastReadStart_ && static_cast<uint64_t>(position_) + count == *lastReadStart_;
  lastReadStart_ = position_;
  if (!stamp || !goesBack || count == 0) return false;
  if (!window_) window_ = std::make_unique<ReadBackWindow>();
  if (window_->serve(position_, buffer, count, *stamp)) return true;
  // Only a stamp that must show any later change may vouch for a window.
  if (!sizeStampSettled_ || !window_->fill(fd_, position_ + static_cast<uint32_t>(count), *stamp)) {
    window_->forget();
    return false;
  }
  return window_->serve(position_, buffer, count, *stamp);
}

int File::write(const void* buffer, size_t count) {
  serviceCall();
  return noted(writeBytes(buffer, count), dosPath_, hostPath_);
}

int File::writeBytes(const void* buffer, size_t count) {
  if (!isOpen()) return kIoFileNotOpen;
  if (!writes(access_)) return kErrAccessDenied;
  forgetReads();
  if (position_ + static_cast<uint64_t>(count) > kMaxDosFileSize) return kIoWriteFailed;
  const auto* in = static_cast<const uint8_t*>(buffer);
  size_t done = 0;
  while (done < count) {
    ssize_t n = ::pwrite(fd_, in + done, count - done, static_cast<off_t>(position_) + done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      position_ += static_cast<uint32_t>(done);
      return kIoWriteFailed;
    }
    done += static_cast<size_t>(n);
  }
  position_ += static_cast<uint32_t>(done);
  return kOk;
}

int File::seek(uint32_t position) {
  serviceCall();
  if (!isOpen()) return kIoFileNotOpen;
  position_ = position;
  return kOk;
}

int File::size(uint32_t& bytes) const {
  bytes = 0;
  sizeStamp_.reset();
  if (!isOpen()) return kIoFileNotOpen;
  FileStamp stamp;
  if (!stampOfOpen(fd_, stamp)) return kIoReadFailed;
  // A stamp once settled stays so: the same stamp again needs no clock.
  // Another is looked at again after the real time, which its times are
  // held against when the stamp vouches for a read-back window.
  sizeStampSettled_ = settledStamp_ && stamp == *settledStamp_;
  if (!sizeStampSettled_) {
    const int64_t nowNs = hostRealNowNs();
    if (!stampOfOpen(fd_, stamp)) return kIoReadFailed;
    sizeStampSettled_ = stampIsSettled(stamp, nowNs);
    if (sizeStampSettled_) settledStamp_ = stamp;
  }
  sizeStamp_ = stamp;
  bytes = stamp.size > kMaxDosFileSize ? UINT32_MAX : static_cast<uint32_t>(stamp.size);
  return kOk;
}

int File::truncateHere() {
  serviceCall();
  if (!isOpen()) return kIoFileNotOpen;
  if (!writes(access_)) return kErrAccessDenied;
  forgetReads();
  return ::ftruncate(fd_, static_cast<off_t>(position_)) == 0 ? kOk : kIoWriteFailed;
}

int File::close() {
  serviceCall();
  if (!isOpen()) return kIoFileNotOpen;
  int rc = ::close(fd_) == 0 || errno == EINTR ? kOk : kIoWriteFailed;
  fd_ = -1;
  position_ = 0;
  forgetReads();
  return rc;
}

int RecordFile::open(const std::string& dosPath, Access access, Share share) {
  return file_.open(dosPath, access, share);
}

int RecordFile::create(const std::string& dosPath, Share share) {
  return file_.create(dosPath, share);
}

int RecordFile::seek(uint32_t record) {
  uint64_t byte = static_cast<uint64_t>(record) * recordSize_;
  if (byte > kMaxDosFileSize) return isOpen() ? kIoReadPastEnd : kIoFileNotOpen;
  return file_.seek(static_cast<uint32_t>(byte));
}

int RecordFile::read(void* record) {
  uint32_t start = file_.position();
  size_t got = 0;
  if (int rc = file_.read(record, recordSize_, got)) return rc;
  if (got < recordSize_) {
    // A record that is not there whole is not read at all.
    file_.seek(start);
    return noted(kIoReadPastEnd, file_.dosPath(), file_.hostPath());
  }
  return kOk;
}

int RecordFile::write(const void* record) {
  return file_.write(record, recordSize_);
}

int RecordFile::recordCount(uint32_t& count) const {
  uint32_t bytes = 0;
  int rc = file_.size(bytes);
  count = recordSize_ == 0 ? 0 : static_cast<uint32_t>(bytes / recordSize_);
  return rc;
}

uint32_t RecordFile::position() const {
  return recordSize_ == 0 ? 0 : static_cast<uint32_t>(file_.position() / recordSize_);
}

bool fileExists(const std::string& dosPath) {
  serviceCall();
  std::string host;
  struct stat st {};
  return dosState().drives.resolve(dosPath, host) == kOk && ::stat(host.c_str(), &st) == 0 &&
         S_ISREG(st.st_mode);
}

FileStamp fileStamp(const std::string& dosPath) {
  serviceCall();
  std::string host;
  struct stat st {};
  if (dosState().drives.resolve(dosPath, host) != kOk || ::stat(host.c_str(), &st) != 0) return {};
  return stampOf(st);
}

bool isDirectory(const std::string& dosPath) {
  std::string host;
  struct stat st {};
  return dosState().drives.resolve(dosPath, host) == kOk && ::stat(host.c_str(), &st) == 0 &&
         S_ISDIR(st.st_mode);
}

bool isWritableDirectory(const std::string& dosPath) {
  std::string host;
  return isDirectory(dosPath) && dosState().drives.resolve(dosPath, host) == kOk &&
         ::access(host.c_str(), W_OK | X_OK) == 0;
}

int deleteFile(const std::string& dosPath) {
  serviceCall();
  std::string host;
  if (int rc = dosState().drives.resolve(dosPath, host)) return rc;
  struct stat st {};
  if (::stat(host.c_str(), &st) != 0) return dosErrorFromErrno(errno);
  if (S_ISDIR(st.st_mode) || isReadOnly(st)) return kErrAccessDenied;
  return ::unlink(host.c_str()) == 0 ? kOk : dosErrorFromErrno(errno);
}

int renameFile(const std::string& from, const std::string& to) {
  serviceCall();
  std::string hostFrom, hostTo;
  if (int rc = dosState().drives.resolve(from, hostFrom)) return rc;
  if (int rc = dosState().drives.resolve(to, hostTo)) return rc;
  struct stat st {};
  if (::stat(hostFrom.c_str(), &st) != 0) return dosErrorFromErrno(errno);
  if (S_ISDIR(st.st_mode)) return kErrAccessDenied;
  if (::stat(hostTo.c_str(), &st) == 0 && (S_ISDIR(st.st_mode) || isReadOnly(st))) {
    return kErrAccessDenied;
  }
  return ::rename(hostFrom.c_str(), hostTo.c_str()) == 0 ? kOk : dosErrorFromErrno(errno);
}

}  // namespace lx::pc::dos
