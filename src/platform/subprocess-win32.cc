// Children on Windows: the command search with PATHEXT, CreateProcess, overlapped pipe reads.
#include "platform/subprocess.h"

#include <windows.h>
// After windows.h, which it needs.
#include <psapi.h>

#include <algorithm>
#include <atomic>
#include <cwchar>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/command-line-win32.h"
#include "platform/error-win32.h"
#include "platform/wide-win32.h"

namespace jumpbot::platform {

namespace {

// A handle closed when the object goes away.
class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE h) : h_(h) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { reset(); }

  HANDLE get() const { return h_; }
  bool isOpen() const { return h_ != nullptr && h_ != INVALID_HANDLE_VALUE; }
  void reset(HANDLE h = nullptr) {
    if (isOpen()) ::CloseHandle(h_);
    h_ = h;
  }

 private:
  HANDLE h_ = nullptr;
};

// The value of the environment variable `name`; empty, with *set false,
// when it is unset.
std::wstring environmentVariable(const wchar_t* name, bool* set) {
  *set = false;
  DWORD size = ::GetEnvironmentVariableW(name, nullptr, 0);
  if (size == 0) return std::wstring();
  std::wstring value(size, L'\0');
  for (;;) {
    DWORD n = ::GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
    if (n == 0) return std::wstring();
    if (n < value.size()) {
      value.resize(n);
      *set = true;
      return value;
    }
    value.resize(n);  // it grew meanwhile
  }
}

// Whether something that is not a directory exists at `path`.
bool isFile(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// The directories of a PATH value: split at ";" except inside double
// quotes, which are removed; empty entries are dropped, since they name no
// directory.
std::vector<std::wstring> searchDirectories(const std::wstring& list) {
  std::vector<std::wstring> directories;
  std::wstring current;
  bool quoted = false;
  for (wchar_t c : list) {
    if (c == L'"') {
      quoted = !quoted;
    } else if (c == L';' && !quoted) {
      if (!current.empty()) directories.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.empty()) directories.push_back(current);
  return directories;
}

// `text` in lower case, by the invariant locale's rules.
void toLower(std::wstring* text) {
  if (text->empty()) return;
  std::wstring lower(text->size(), L'\0');
  const int n = ::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, text->data(),
                                static_cast<int>(text->size()), lower.data(),
                                static_cast<int>(lower.size()), nullptr, nullptr, 0);
  if (n > 0) {
    lower.resize(static_cast<std::size_t>(n));
    *text = std::move(lower);
  }
}

// `text` in upper case, by the invariant locale's rules.
std::wstring toUpper(const std::wstring& text) {
  if (text.empty()) return text;
  std::wstring upper(text.size(), L'\0');
  const int n = ::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, text.data(),
                                static_cast<int>(text.size()), upper.data(),
                                static_cast<int>(upper.size()), nullptr, nullptr, 0);
  if (n <= 0) return text;
  upper.resize(static_cast<std::size_t>(n));
  return upper;
}

// The environment block for a child: this process's environment with
// `changes` applied, sorted by name regardless of case, as the system
// expects.
std::wstring environmentBlock(const std::map<std::string, std::optional<std::string>>& changes) {
  std::map<std::wstring, std::wstring> entries;  // upper-case name -> "Name=value"
  wchar_t* block = ::GetEnvironmentStringsW();
  for (const wchar_t* p = block; p != nullptr && *p != L'\0'; p += std::wcslen(p) + 1) {
    const std::wstring entry = p;
    // Entries such as "=C:=C:\dir" keep the drives' working directories.
    const std::size_t equals = entry.find(L'=', 1);
    if (equals == std::wstring::npos) continue;
    entries[toUpper(entry.substr(0, equals))] = entry;
  }
  if (block != nullptr) ::FreeEnvironmentStringsW(block);
  for (const auto& [name, value] : changes) {
    const std::wstring wideName = widen(name);
    if (value) {
      entries[toUpper(wideName)] = wideName + L"=" + widen(*value);
    } else {
      entries.erase(toUpper(wideName));
    }
  }
  std::wstring result;
  for (const auto& [key, entry] : entries) {
    result += entry;
    result += L'\0';
  }
  result += L'\0';
  return result;
}

// Whether this process interrupts its children by attaching to their
// console: so when it has no console of its own (its output redirected, as
// under a test runner), its children then getting consoles of their own.
// Decided once; in that case this process lets go of whatever console it
// was given and spares itself the Ctrl+C it sends while attached.
bool interruptsByAttaching() {
  static const bool attaching = [] {
    DWORD mode;
    if (::GetConsoleWindow() != nullptr ||
        ::GetConsoleMode(::GetStdHandle(STD_INPUT_HANDLE), &mode)) {
      return false;
    }
    // Wine attaches a console program without a terminal to a console of
    // no use here.
    ::FreeConsole();
    ::SetConsoleCtrlHandler([](DWORD event) -> BOOL { return event == CTRL_C_EVENT; }, TRUE);
    return true;
  }();
  return attaching;
}

// The extensions to try after a bare name: PATHEXT's entries lower-cased,
// each with a leading dot, or the classic four when PATHEXT is unset or
// empty.
std::vector<std::wstring> executableExtensions() {
  bool set = false;
  std::wstring list = environmentVariable(L"PATHEXT", &set);
  std::vector<std::wstring> extensions;
  if (!list.empty()) {
    toLower(&list);
    std::size_t start = 0;
    for (;;) {
      const std::size_t end = list.find(L';', start);
      std::wstring entry = list.substr(start, end == std::wstring::npos ? end : end - start);
      if (!entry.empty()) {
        if (entry[0] != L'.') entry.insert(entry.begin(), L'.');
        extensions.push_back(entry);
      }
      if (end == std::wstring::npos) break;
      start = end + 1;
    }
  }
  if (extensions.empty()) extensions = {L".com", L".exe", L".bat", L".cmd"};
  return extensions;
}

// Whether `path` names a batch file, which the system runs through the
// command interpreter.
bool isBatchFile(const std::wstring& path) {
  if (path.size() < 4) return false;
  std::wstring extension = path.substr(path.size() - 4);
  toLower(&extension);
  return extension == L".bat" || extension == L".cmd";
}

// Whether the command interpreter passes `arg` to a batch file as it
// stands: it treats quotes, "%", "!", "^", "&", "|", "<", ">", "(", ")" and
// line breaks as its own syntax.
bool isPlainForBatch(const std::wstring& arg) {
  return arg.find_first_of(L"\"%!^&|<>()\r\n") == std::wstring::npos;
}

// A pipe whose read end stays with this process (not inheritable) and is
// read asynchronously, so that a wait can take the child's end and the
// reads together, and whose write end is inheritable, for the child. An
// anonymous pipe cannot be read so; this is a named pipe of one instance
// under a name of this process's own, refusing clients from elsewhere.
Status openOutputPipe(Handle* readEnd, Handle* writeEnd) {
  static std::atomic<unsigned long> serial{0};
  const std::wstring name = L"\\\\.\\pipe\\jumpbot-" + std::to_wstring(::GetCurrentProcessId()) +
                            L"-" + std::to_wstring(serial.fetch_add(1));
  HANDLE r = ::CreateNamedPipeW(
      name.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
      PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 0, 65536,
      0, nullptr);
  if (r == INVALID_HANDLE_VALUE) return lastErrorStatus("pipe", "");
  readEnd->reset(r);
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE w = ::CreateFileW(name.c_str(), GENERIC_WRITE, 0, &inheritable, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (w == INVALID_HANDLE_VALUE) return lastErrorStatus("pipe", "");
  writeEnd->reset(w);
  return {};
}

// The attribute list that limits what a child inherits to the given
// handles.
class InheritedHandles {
 public:
  explicit InheritedHandles(std::vector<HANDLE> handles) : handles_(std::move(handles)) {}
  ~InheritedHandles() {
    if (ready_) ::DeleteProcThreadAttributeList(list());
  }
  InheritedHandles(const InheritedHandles&) = delete;
  InheritedHandles& operator=(const InheritedHandles&) = delete;

  // Builds the list; ERROR_SUCCESS or the system's error code.
  DWORD setUp() {
    SIZE_T size = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    storage_.resize(size);
    if (!::InitializeProcThreadAttributeList(list(), 1, 0, &size)) return ::GetLastError();
    ready_ = true;
    if (!::UpdateProcThreadAttribute(list(), 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(),
                                     handles_.size() * sizeof(HANDLE), nullptr, nullptr)) {
      return ::GetLastError();
    }
    return ERROR_SUCCESS;
  }
  LPPROC_THREAD_ATTRIBUTE_LIST list() {
    return reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
  }

 private:
  std::vector<HANDLE> handles_;
  std::vector<unsigned char> storage_;
  bool ready_ = false;
};

}  // namespace

Status findProgram(const std::string& name, std::string* path) {
  const Status notFound =
      Status::absentFailure("exec: \"" + name + "\": executable file not found in $PATH");

  if (name.find_first_of("\\/:") != std::string::npos) {
    // A name with a directory or a drive is taken as it stands.
    if (!isFile(systemPath(name))) {
      return Status::absentFailure("exec: \"" + name + "\": file does not exist");
    }
    *path = name;
    return {};
  }
  if (name.empty()) return notFound;

  bool set = false;
  const std::wstring list = environmentVariable(L"PATH", &set);
  if (list.empty()) return notFound;
  const std::wstring wideName = widen(name);
  const std::vector<std::wstring> extensions = executableExtensions();
  for (const std::wstring& directory : searchDirectories(list)) {
    const wchar_t last = directory.back();
    const std::wstring stem = last == L'\\' || last == L'/' || last == L':'
                                  ? directory + wideName
                                  : directory + L"\\" + wideName;
    for (const std::wstring& extension : extensions) {
      const std::wstring candidate = stem + extension;
      if (isFile(candidate)) {
        *path = narrow(candidate);
        return {};
      }
    }
  }
  return notFound;
}

struct Child::State {
  // One output stream, read asynchronously: at most one read in flight.
  struct Stream {
    Handle pipe;
    Handle event;  // signalled when the read in flight completes
    OVERLAPPED overlapped{};
    bool pending = false;  // a read is in flight into `buffer`
    char buffer[65536];

    // Starts a read when none is in flight. Returns ERROR_SUCCESS, or the
    // error that ended the stream (ERROR_BROKEN_PIPE at its end).
    DWORD startRead() {
      if (pending) return ERROR_SUCCESS;
      overlapped = OVERLAPPED{};
      overlapped.hEvent = event.get();
      ::ResetEvent(event.get());
      if (!::ReadFile(pipe.get(), buffer, sizeof buffer, nullptr, &overlapped)) {
        const DWORD code = ::GetLastError();
        if (code != ERROR_IO_PENDING) return code;
      }
      // Done at once or not: the event tells, either way.
      pending = true;
      return ERROR_SUCCESS;
    }

    // Collects the read in flight when it has completed (or, with `block`,
    // once it has) into *sink. Returns ERROR_SUCCESS, ERROR_IO_INCOMPLETE
    // while it is still in flight, or the error that ended the stream.
    DWORD finishRead(std::string* sink, bool block) {
      if (!pending) return ERROR_SUCCESS;
      DWORD got = 0;
      if (!::GetOverlappedResult(pipe.get(), &overlapped, &got, block ? TRUE : FALSE)) {
        const DWORD code = ::GetLastError();
        if (code == ERROR_IO_INCOMPLETE) return code;
        pending = false;
        return code;
      }
      pending = false;
      if (sink != nullptr) sink->append(buffer, got);
      return ERROR_SUCCESS;
    }

    // Reads what the pipe holds at this moment into *sink (when given),
    // waits for nothing more, and closes it. Returns the error of a failed
    // read, else ERROR_SUCCESS. Without a sink it allocates nothing and
    // raises nothing.
    DWORD drainAndClose(std::string* sink) {
      DWORD result = ERROR_SUCCESS;
      if (!pipe.isOpen()) return result;
      if (pending) {
        // A read in flight either has its bytes by now or is cancelled
        // having taken none.
        ::CancelIoEx(pipe.get(), &overlapped);
        const DWORD code = finishRead(sink, true);
        if (code != ERROR_SUCCESS && code != ERROR_OPERATION_ABORTED &&
            code != ERROR_BROKEN_PIPE) {
          result = code;
        }
      }
      // What the pipe holds now, and no more: a process that still holds
      // it may go on writing. Nothing at all when it is dropped anyway.
      DWORD available = 0;
      if (sink == nullptr || result != ERROR_SUCCESS ||
          !::PeekNamedPipe(pipe.get(), nullptr, 0, nullptr, &available, nullptr)) {
        available = 0;
      }
      while (available > 0) {
        if (startRead() != ERROR_SUCCESS) break;
        // The bytes are there: the read completes without waiting.
        const std::size_t before = sink->size();
        const DWORD code = finishRead(sink, true);
        if (code != ERROR_SUCCESS) {
          if (code != ERROR_BROKEN_PIPE) result = code;
          break;
        }
        const std::size_t got = sink->size() - before;
        if (got == 0) break;
        available -= static_cast<DWORD>(std::min<std::size_t>(got, available));
      }
      pipe.reset();
      return result;
    }
  };

  std::string path;  // as started, for error messages
  Handle process;
  DWORD processId = 0;
  bool attach = false;  // interrupts by attaching to the child's console
  bool waited = false;
  bool ended = false;  // the process has been seen to end
  Handle input;
  Stream streams[2];

  // Kills the child when it is still running and waits for it, building no
  // error; then closes the streams. For the destructor and the move, which
  // must not allocate.
  void reap() noexcept {
    if (!waited && process.isOpen()) {
      ::TerminateProcess(process.get(), 1);
      ::WaitForSingleObject(process.get(), INFINITE);
      waited = true;
    }
    for (Stream& stream : streams) stream.drainAndClose(nullptr);
  }
};

Child::Child() = default;
Child::Child(Child&& other) noexcept = default;

Child& Child::operator=(Child&& other) noexcept {
  if (this != &other) {
    if (state_) state_->reap();
    state_ = std::move(other.state_);
  }
  return *this;
}

Child::~Child() {
  if (state_) state_->reap();
}

Status Child::start(const std::string& path, const std::vector<std::string>& args,
                    const ChildSetup& setup, Child* child) {
  *child = Child();
  const std::wstring application = widen(path);
  std::vector<std::wstring> wideArgs;
  wideArgs.reserve(args.size());
  for (const std::string& arg : args) wideArgs.push_back(widen(arg));
  if (isBatchFile(application)) {
    // The command interpreter that runs a batch file would read these
    // characters as its own syntax; such an argument is refused rather than
    // handed over changed or, worse, run as a command.
    for (const std::wstring& arg : wideArgs) {
      if (!isPlainForBatch(arg)) {
        return Status::failure("exec: \"" + path + "\": argument not safe for a batch file");
      }
    }
  }
  std::wstring line = commandLine(application, wideArgs);

  auto state = std::make_unique<State>();
  state->path = path;
  Handle outputWrite, errorWrite, input;
  if (Status status = openOutputPipe(&state->streams[0].pipe, &outputWrite); !status.ok()) {
    return status;
  }
  if (Status status = openOutputPipe(&state->streams[1].pipe, &errorWrite); !status.ok()) {
    return status;
  }
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  if (setup.pipeInput) {
    // The read end for the child, inheritable; the write end stays here.
    HANDLE r = nullptr;
    HANDLE w = nullptr;
    if (!::CreatePipe(&r, &w, &inheritable, 0)) return lastErrorStatus("pipe", "");
    input.reset(r);
    state->input.reset(w);
    if (!::SetHandleInformation(w, HANDLE_FLAG_INHERIT, 0)) return lastErrorStatus("pipe", "");
  } else {
    input.reset(::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              &inheritable, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!input.isOpen()) return lastErrorStatus("open", "NUL");
  }

  // Only the child's three standard handles are inherited, whatever else
  // of this process is inheritable.
  // Without standard output the child gets no handle for it at all.
  const HANDLE childOutput = setup.closedStandardOutput ? nullptr : outputWrite.get();
  std::vector<HANDLE> handles = {input.get(), errorWrite.get()};
  if (childOutput != nullptr) handles.push_back(childOutput);
  InheritedHandles inherited(std::move(handles));
  if (DWORD code = inherited.setUp(); code != ERROR_SUCCESS) {
    return systemStatus("CreateProcess", path, code);
  }
  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = input.get();
  startup.StartupInfo.hStdOutput = childOutput;
  startup.StartupInfo.hStdError = errorWrite.get();
  startup.lpAttributeList = inherited.list();

  // The child shares this process's console, so Ctrl+C reaches it too; with
  // no console here it gets none rather than a window of its own. One to be
  // interrupted on its own gets a process group of its own, or a console of
  // its own when this process interrupts by attaching.
  DWORD flags = EXTENDED_STARTUPINFO_PRESENT | CREATE_UNICODE_ENVIRONMENT;
  state->attach = setup.interruptible && interruptsByAttaching();
  if (setup.interruptible && !state->attach) flags |= CREATE_NEW_PROCESS_GROUP;
  if (::GetConsoleWindow() == nullptr) flags |= CREATE_NO_WINDOW;
  std::wstring environment;
  if (!setup.environment.empty()) environment = environmentBlock(setup.environment);
  const std::wstring directory = widen(setup.workingDirectory);

  PROCESS_INFORMATION info{};
  const BOOL started = ::CreateProcessW(
      application.c_str(), line.data(), nullptr, nullptr, TRUE, flags,
      environment.empty() ? nullptr : environment.data(),
      directory.empty() ? nullptr : directory.c_str(), &startup.StartupInfo, &info);
  const DWORD startError = started ? ERROR_SUCCESS : ::GetLastError();
  // The child has its own copies; closing ours lets each stream end when
  // the child (and anything it started) is done with it.
  outputWrite.reset();
  errorWrite.reset();
  input.reset();
  if (!started) return systemStatus("CreateProcess", path, startError);
  state->process.reset(info.hProcess);
  ::CloseHandle(info.hThread);
  state->processId = info.dwProcessId;

  for (State::Stream& stream : state->streams) {
    stream.event.reset(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!stream.event.isOpen()) {
      const Status status = lastErrorStatus("CreateEvent", "");
      state->reap();
      return status;
    }
  }
  child->state_ = std::move(state);
  return {};
}

Status Child::writeInput(std::string_view bytes) {
  if (!state_ || !state_->input.isOpen()) return Status::failure("write: no input pipe");
  while (!bytes.empty()) {
    DWORD written = 0;
    if (!::WriteFile(state_->input.get(), bytes.data(), static_cast<DWORD>(bytes.size()),
                     &written, nullptr)) {
      return lastErrorStatus("write", state_->path);
    }
    bytes.remove_prefix(written);
  }
  return {};
}

void Child::closeInput() {
  if (state_) state_->input.reset();
}

Status Child::readOutput(int timeoutMilliseconds, ProcessOutput* output, bool* more) {
  *more = false;
  if (!state_) return {};
  State::Stream* streams[2] = {&state_->streams[0], &state_->streams[1]};
  std::string* targets[2] = {&output->standardOutput, &output->standardError};
  // The first failure of a read ends its stream and is reported once.
  DWORD failed = ERROR_SUCCESS;
  auto endStream = [&](State::Stream* stream, DWORD code) {
    stream->drainAndClose(nullptr);
    if (code != ERROR_BROKEN_PIPE && failed == ERROR_SUCCESS) failed = code;
  };
  HANDLE handles[3];
  DWORD count = 0;
  for (State::Stream* stream : streams) {
    if (!stream->pipe.isOpen()) continue;
    if (const DWORD code = stream->startRead(); code != ERROR_SUCCESS) {
      endStream(stream, code);
      continue;
    }
    handles[count++] = stream->event.get();
  }
  if (count == 0) {
    if (failed != ERROR_SUCCESS) return systemStatus("read", state_->path, failed);
    return {};
  }
  // The streams end when the child has ended, whether or not another
  // process (one it left running) still holds them: the wait also wakes at
  // the child's end, and what is then in the pipes is read without waiting
  // for more.
  const bool watchEnd = !state_->waited && !state_->ended;
  if (watchEnd) handles[count++] = state_->process.get();
  const DWORD woke = ::WaitForMultipleObjects(
      count, handles, FALSE, timeoutMilliseconds < 0 ? INFINITE : static_cast<DWORD>(timeoutMilliseconds));
  if (woke == WAIT_FAILED) return lastErrorStatus("wait", state_->path);
  for (int i = 0; i < 2; ++i) {
    if (!streams[i]->pipe.isOpen()) continue;
    const DWORD code = streams[i]->finishRead(targets[i], false);
    if (code != ERROR_SUCCESS && code != ERROR_IO_INCOMPLETE) endStream(streams[i], code);
  }
  if (watchEnd && ::WaitForSingleObject(state_->process.get(), 0) == WAIT_OBJECT_0) {
    state_->ended = true;
  }
  if (state_->waited || state_->ended) {
    for (int i = 0; i < 2; ++i) {
      if (const DWORD code = streams[i]->drainAndClose(targets[i]); code != ERROR_SUCCESS) {
        if (failed == ERROR_SUCCESS) failed = code;
      }
    }
  }
  *more = streams[0]->pipe.isOpen() || streams[1]->pipe.isOpen();
  if (failed != ERROR_SUCCESS) return systemStatus("read", state_->path, failed);
  return {};
}

void Child::closeOutput() {
  if (!state_) return;
  for (State::Stream& stream : state_->streams) stream.drainAndClose(nullptr);
}

void Child::interrupt() {
  if (!state_ || state_->waited) return;
  if (state_->attach) {
    if (::AttachConsole(state_->processId)) {
      ::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
      ::FreeConsole();
    }
  } else {
    ::GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, state_->processId);
  }
}

void Child::kill() {
  if (state_ && !state_->waited) ::TerminateProcess(state_->process.get(), 1);
}

Status Child::wait(int* exitStatus, std::int64_t* peakResidentBytes) {
  if (exitStatus != nullptr) *exitStatus = -1;
  if (peakResidentBytes != nullptr) *peakResidentBytes = 0;
  if (!state_ || state_->waited) return Status::failure("wait: no child to wait for");
  if (::WaitForSingleObject(state_->process.get(), INFINITE) != WAIT_OBJECT_0) {
    return lastErrorStatus("wait", state_->path);
  }
  state_->waited = true;
  DWORD code = 0;
  if (!::GetExitCodeProcess(state_->process.get(), &code)) {
    return lastErrorStatus("wait", state_->path);
  }
  if (exitStatus != nullptr) *exitStatus = static_cast<int>(code);
  PROCESS_MEMORY_COUNTERS memory{};
  if (peakResidentBytes != nullptr &&
      ::K32GetProcessMemoryInfo(state_->process.get(), &memory, sizeof memory)) {
    *peakResidentBytes = static_cast<std::int64_t>(memory.PeakWorkingSetSize);
  }
  if (code != 0) return Status::failure("exit status " + std::to_string(code));
  return {};
}

}  // namespace jumpbot::platform
