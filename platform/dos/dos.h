// The DOS runtime of the emulated PC: environment, command line, files,
// error numbers and program end through an exit-procedure chain.
//
// Paths are DOS paths ("C:\BBS\CONFIG.1", "DIR1.TXT", "\BBS\X"), mapped to
// host directories by LX_DRIVE_<L>; names are looked up without regard to
// case when the exact name does not exist. Host paths starting with "/" are
// used as they are.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"

namespace lx::pc::dos {

// DOS error numbers.
constexpr int kOk = 0;
constexpr int kErrFileNotFound = 2;
constexpr int kErrPathNotFound = 3;
constexpr int kErrTooManyOpenFiles = 4;
constexpr int kErrAccessDenied = 5;
constexpr int kErrInvalidHandle = 6;
constexpr int kErrInvalidAccess = 12;
constexpr int kErrNotSameDevice = 17;
constexpr int kErrSharingViolation = 32;
// The runtime's I/O error numbers where DOS has none.
constexpr int kIoReadPastEnd = 100;
constexpr int kIoReadFailed = 100;  // the runtime has one number for both
constexpr int kIoWriteFailed = 101;
constexpr int kIoFileNotOpen = 103;
constexpr int kIoNotOpenForInput = 104;
constexpr int kIoNotOpenForOutput = 105;

// The DOS error number for a failed host call that opens, creates, deletes
// or renames (ENOENT 2, ENOTDIR 3, EMFILE 4, EACCES 5, ENOSPC 101, ...).
int dosErrorFromErrno(int hostErrno);

enum class Access : uint8_t { Read, Write, ReadWrite };
// Sharing is enforced between open handles (of this process and of others
// on the same host) with open-file-description locks: an open that the
// handles already open deny, or that would deny what they already do, fails
// with error 32. Compatibility mode denies nothing.
enum class Share : uint8_t { Compatibility, DenyAll, DenyWrite, DenyRead, DenyNone };

// Drive letters to host directories, and the current directory.
//
// "C:\X" starts at drive C's directory, "\X" at the current drive's (the
// mapped drive whose directory holds the current directory; the host root
// when none does), "X" at the current directory, "C:X" at the current
// directory when it lies on drive C, else at C's directory. A path starting
// with "/" is a host path: it starts at the host root and is otherwise read
// the same way. "." and ".." work as in DOS; ".." stops at the drive's root.
class DriveMap {
 public:
  void mapDrive(char letter, std::string hostDirectory);
  bool isMapped(char letter) const;
  // The host directory of a mapped drive; empty when it is not mapped.
  std::string hostDirectory(char letter) const;
  // The drive holding the current directory; nullopt when none does.
  std::optional<char> currentDrive() const;
  // The current directory (a host path); the process's working directory
  // unless one was set here.
  std::string currentDirectory() const;
  void setCurrentDirectory(const std::string& hostDirectory);
  // Host path of a DOS path, looked up case-blind component by component;
  // the last component may not exist yet (it keeps the case it was given).
  // DOS error 3 for an unmapped drive or a missing directory on the way
  // (4 when no descriptor is left to search a directory with).
  int resolve(const std::string& dosPath, std::string& hostPath) const;

 private:
  std::map<char, std::string> drives_;
  std::string currentDirectory_;
};

// What tells one content of a file from another without reading it: the
// host file it resolves to now, its size and its change times. Two equal
// stamps of one path mean the file was not replaced or written in between
// (as far as the host's timestamps can tell). A missing file has the empty
// stamp.
struct FileStamp {
  uint64_t device = 0;
  uint64_t inode = 0;
  uint64_t size = 0;
  int64_t modifiedNs = 0;
  int64_t changedNs = 0;
  bool operator==(const FileStamp&) const = default;
};

class ReadBackWindow;

// A binary DOS file handle. Every operation returns a DOS error number.
//
// A handle that is asked its size before each read, and whose reads each
// end where the one before began, reads the file backwards: its reads are
// then served from a window of the file's bytes read once (read_back.h),
// for as long as the size's look at the file shows it unchanged.
class File {
 public:
  File();
  ~File();
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  int open(const std::string& dosPath, Access access, Share share);
  // Creates or truncates; opened read-write.
  int create(const std::string& dosPath, Share share = Share::Compatibility);
  int read(void* buffer, size_t count, size_t& got);
  int write(const void* buffer, size_t count);
  int seek(uint32_t position);
  int size(uint32_t& bytes) const;
  uint32_t position() const { return position_; }
  int truncateHere();
  int close();
  bool isOpen() const { return fd_ >= 0; }
  const std::string& hostPath() const { return hostPath_; }
  const std::string& dosPath() const { return dosPath_; }

 private:
  friend class TextFile;
  int openResolved(const std::string& hostPath, Access access, Share share, bool create);
  // read() and write() without the service call (write for flushes while
  // the program ends).
  int readBytes(void* buffer, size_t count, size_t& got);
  int writeBytes(const void* buffer, size_t count);
  void release();
  // A read served from the read-back window, filling it when the read goes
  // back from the one before; false: the read goes to the host as it is.
  bool readBack(void* buffer, size_t count);
  void forgetReads();
  int fd_ = -1;
  uint32_t position_ = 0;
  // What size() saw of the file, for the read after it only.
  mutable std::optional<FileStamp> sizeStamp_;
  mutable bool sizeStampSettled_ = false;
  // The last stamp size() found settled.
  mutable std::optional<FileStamp> settledStamp_;
  std::optional<uint32_t> lastReadStart_;
  std::unique_ptr<ReadBackWindow> window_;
  std::string hostPath_;
  std::string dosPath_;
  Access access_ = Access::Read;
};

// A file of fixed-size records, numbered from 0.
class RecordFile {
 public:
  explicit RecordFile(size_t recordSize) : recordSize_(recordSize) {}
  int open(const std::string& dosPath, Access access, Share share);
  int create(const std::string& dosPath, Share share = Share::Compatibility);
  int seek(uint32_t record);
  // A short or missing record is error 100 (read past end of file).
  int read(void* record);
  int write(const void* record);
  int recordCount(uint32_t& count) const;
  uint32_t position() const;  // record number of the next read or write
  int close() { return file_.close(); }
  bool isOpen() const { return file_.isOpen(); }
  size_t recordSize() const { return recordSize_; }

 private:
  File file_;
  size_t recordSize_;
};

class DosState;

// A DOS text file: lines end in CR LF on writing; LF, CR LF or CR on
// reading; a Ctrl-Z (1Ah) ends the text. Output is buffered; what is still
// buffered when the program ends is written by terminate(), so a file left
// open loses nothing.
class TextFile {
 public:
  TextFile() = default;
  ~TextFile();
  TextFile(TextFile&& other) noexcept;
  TextFile& operator=(TextFile&& other) noexcept;

  int openRead(const std::string& dosPath);
  int create(const std::string& dosPath);
  // Opens for appending at the end (at a Ctrl-Z that ends the text, which
  // goes); error 2 when the file does not exist.
  int openAppend(const std::string& dosPath);
  // Reads one line without its end, keeping at most `keep` characters (the
  // rest of the line is passed over, so a line never costs more memory
  // than is kept); error 100 at the end of the file.
  int readLine(std::string& line, size_t keep = SIZE_MAX);
  bool eof();
  int write(const std::string& text);
  int writeLine(const std::string& text);
  int flush();
  int close();
  bool isOpen() const { return file_.isOpen(); }

 private:
  friend class DosState;
  enum class Mode : uint8_t { Closed, Input, Output };
  static constexpr size_t kBufferSize = 4096;
  int fill();
  int peekChar(int& c);
  void startOutput();
  void stopOutput();
  void flushQuietly();
  void closeQuietly();
  void takeFrom(TextFile& other);
  File file_;
  std::string in_;
  size_t inPos_ = 0;
  bool atEnd_ = false;
  std::string out_;
  Mode mode_ = Mode::Closed;
  DosState* owner_ = nullptr;  // flushes this file at program end
};

bool fileExists(const std::string& dosPath);  // a directory search finds a file

FileStamp fileStamp(const std::string& dosPath);
bool isDirectory(const std::string& dosPath);
// A directory this process may create files in (tested, nothing written).
bool isWritableDirectory(const std::string& dosPath);
int deleteFile(const std::string& dosPath);
// Replaces `to` with `from` in one step (the host's rename).
int renameFile(const std::string& from, const std::string& to);

// Environment and command line (words 1..paramCount). Names are matched
// without regard to case (an exact match wins); "" when not set.
std::string getEnv(const std::string& name);
int paramCount();
std::string paramStr(int index);  // 0 = program name

// The DOS state of the current machine (drives, environment, command line,
// exit chain). Built by the machine set-up; tests build their own.
class DosState {
 public:
  DosState() = default;
  ~DosState();
  DosState(const DosState&) = delete;
  DosState& operator=(const DosState&) = delete;

  DriveMap drives;
  std::vector<std::string> environment;                        // "NAME=value"
  std::vector<std::string> args;                               // args[0] program name
  std::vector<std::function<void()>> exitProcs;                // run from the back
  std::function<void(int)> exitHandler;                        // empty: the process exits
  std::function<void(const std::string&)> runtimeErrorWriter;  // empty: nowhere
  // The exit code of the end under way: set by the first terminate().
  std::optional<int> endingCode;
  // Closes under way that a terminating signal must not cut short.
  int closesUnderWay = 0;

  // Text files with output, flushed when the program ends.
  void flushOpenTextFiles();

 private:
  friend class TextFile;
  void adopt(TextFile* file);
  void release(TextFile* file);
  void replace(TextFile* from, TextFile* to);
  std::vector<TextFile*> outputFiles_;
};
// The current machine's DOS state; an empty one is added when it has none.
DosState& dosState();

// Date and time of the current machine's clock.
DosDate getDate();
DosTime getTime();

// Program end. Exit procedures run last-added first; each runs once even
// when an exit procedure itself ends the program, or a signal comes while
// the chain runs: the chain then goes on with the next one, and the first
// code given stays the exit code. An end has one outcome.
void addExitProc(std::function<void()> proc);
[[noreturn]] void terminate(int exitCode);
// "Runtime error N" on the local console and, with the file it failed on,
// in the sysop's report on stderr; then terminate(N).
[[noreturn]] void runtimeError(int code);
// The runtime's I/O checking: nothing for kOk, else runtimeError(result);
// with undo, undo runs first (a half-written file is removed, say).
void checkIo(int result);
void checkIo(int result, const std::function<void()>& undo);
// Writes the runtime's error line (given without its line end) on the local
// screen (set by the screen module; nowhere when none is set).
void setRuntimeErrorWriter(std::function<void(const std::string&)> writer);
// Marks a close that has decided how the program ends (the kit writing its
// records back before it ends the program): while one lives, a terminating
// signal waits, and is served at the end's next service point without
// changing its exit code.
class CloseUnderWay {
 public:
  CloseUnderWay();
  ~CloseUnderWay();
  CloseUnderWay(const CloseUnderWay&) = delete;
  CloseUnderWay& operator=(const CloseUnderWay&) = delete;
};
bool closeUnderWay();

// Replaces the process exit at the end of terminate(); tests make it throw.
void setExitHandler(std::function<void(int)> handler);

// Thrown by the exit handler that tests install.
struct ProgramEnded {
  int exitCode;
};

}  // namespace lx::pc::dos
