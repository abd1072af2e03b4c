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
#include <optional>
#include <string>
#include <vector>

namespace lx::pc::dos {

// DOS error numbers.
constexpr int kOk = 0;
constexpr int kErrFileNotFound = 2;
constexpr int kErrPathNotFound = 3;
constexpr int kErrTooManyOpenFiles = 4;
constexpr int kErrAccessDenied = 5;
constexpr int kErrInvalidHandle = 6;
constexpr int kErrInvalidAccess = 12;
constexpr int kErrSharingViolation = 32;
// The runtime's I/O error numbers where DOS has none.
constexpr int kIoReadPastEnd = 100;
constexpr int kIoWriteFailed = 101;
constexpr int kIoFileNotOpen = 103;

enum class Access : uint8_t { Read, Write, ReadWrite };
enum class Share : uint8_t { Compatibility, DenyAll, DenyWrite, DenyRead, DenyNone };

// Drive letters to host directories, and the current directory.
class DriveMap {
 public:
  void mapDrive(char letter, std::string hostDirectory);
  bool isMapped(char letter) const;
  // Host path of a DOS path, looked up case-blind component by component;
  // the last component may not exist yet (it keeps the case it was given).
  // DOS error 3 for an unmapped drive or a missing directory on the way.
  int resolve(const std::string& dosPath, std::string& hostPath) const;

 private:
  std::map<char, std::string> drives_;
};

// A binary DOS file handle. Every operation returns a DOS error number.
class File {
 public:
  File() = default;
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

 private:
  int fd_ = -1;
  uint32_t position_ = 0;
  std::string hostPath_;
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

// A DOS text file: lines end in CR LF on writing; LF, CR LF or CR on
// reading; a Ctrl-Z (1Ah) ends the text.
class TextFile {
 public:
  int openRead(const std::string& dosPath);
  int create(const std::string& dosPath);
  // Opens for appending at the end; error 2 when the file does not exist.
  int openAppend(const std::string& dosPath);
  // Reads one line without its end; error 100 at the end of the file.
  int readLine(std::string& line);
  bool eof();
  int write(const std::string& text);
  int writeLine(const std::string& text);
  int flush();
  int close();
  bool isOpen() const { return file_.isOpen(); }

 private:
  int fill();
  File file_;
  std::string in_;
  size_t inPos_ = 0;
  bool atEnd_ = false;
  std::string out_;
};

bool fileExists(const std::string& dosPath);  // a directory search finds a file
int deleteFile(const std::string& dosPath);
// Replaces `to` with `from` in one step (the host's rename).
int renameFile(const std::string& from, const std::string& to);

// Environment and command line (words 1..paramCount).
std::string getEnv(const std::string& name);
int paramCount();
std::string paramStr(int index);  // 0 = program name

// The DOS state of the current machine (drives, environment, command line,
// exit chain). Built by the machine set-up; tests build their own.
class DosState {
 public:
  DriveMap drives;
  std::vector<std::string> environment;  // "NAME=value"
  std::vector<std::string> args;         // args[0] program name
};
DosState& dosState();

// Program end. Exit procedures run last-added first; each runs once even
// when an exit procedure itself ends the program.
void addExitProc(std::function<void()> proc);
[[noreturn]] void terminate(int exitCode);
// "Runtime error N" on the local console, then terminate(N).
[[noreturn]] void runtimeError(int code);
// Writes the runtime's error line on the local screen (set by the screen
// module; stderr when none is set).
void setRuntimeErrorWriter(std::function<void(const std::string&)> writer);
// Replaces the process exit at the end of terminate(); tests make it throw.
void setExitHandler(std::function<void(int)> handler);

// Thrown by the exit handler that tests install.
struct ProgramEnded {
  int exitCode;
};

}  // namespace lx::pc::dos
