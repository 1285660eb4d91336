#include "platform/subprocess.h"

#include <windows.h>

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

// An anonymous pipe whose read end stays with this process (not
// inheritable) and whose write end is inheritable, for the child.
Status openOutputPipe(Handle* readEnd, Handle* writeEnd) {
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE r = nullptr;
  HANDLE w = nullptr;
  if (!::CreatePipe(&r, &w, &inheritable, 0)) return lastErrorStatus("pipe", "");
  readEnd->reset(r);
  writeEnd->reset(w);
  if (!::SetHandleInformation(r, HANDLE_FLAG_INHERIT, 0)) return lastErrorStatus("pipe", "");
  return {};
}

// Reads `pipe` to its end into *sink, then closes it; the system's error
// code on failure, ERROR_SUCCESS at the end of the stream. Closing the pipe
// after a failed read makes the child's writes to it fail rather than
// block, so that the child can still end.
DWORD readToEnd(Handle* pipe, std::string* sink) {
  char buffer[65536];
  DWORD result = ERROR_SUCCESS;
  for (;;) {
    DWORD got = 0;
    if (!::ReadFile(pipe->get(), buffer, sizeof buffer, &got, nullptr)) {
      const DWORD code = ::GetLastError();
      if (code != ERROR_BROKEN_PIPE) result = code;
      break;
    }
    if (got == 0) break;
    sink->append(buffer, got);
  }
  pipe->reset();
  return result;
}

// What the thread that reads a child's standard error works on.
struct ErrorReader {
  Handle* pipe;
  std::string* sink;
  DWORD result;
};

DWORD WINAPI readErrorStream(void* data) {
  auto* reader = static_cast<ErrorReader*>(data);
  reader->result = readToEnd(reader->pipe, reader->sink);
  return 0;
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

Status runProcess(const std::string& path, const std::vector<std::string>& args,
                  ProcessOutput* output) {
  ProcessOutput discarded;
  ProcessOutput* sinks = output != nullptr ? output : &discarded;
  sinks->standardOutput.clear();
  sinks->standardError.clear();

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

  Handle outputRead, outputWrite, errorRead, errorWrite;
  if (Status status = openOutputPipe(&outputRead, &outputWrite); !status.ok()) return status;
  if (Status status = openOutputPipe(&errorRead, &errorWrite); !status.ok()) return status;
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  Handle input(::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!input.isOpen()) return lastErrorStatus("open", "NUL");

  // Only the child's three standard handles are inherited, whatever else
  // of this process is inheritable.
  InheritedHandles inherited({input.get(), outputWrite.get(), errorWrite.get()});
  if (DWORD code = inherited.setUp(); code != ERROR_SUCCESS) {
    return systemStatus("CreateProcess", path, code);
  }
  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = input.get();
  startup.StartupInfo.hStdOutput = outputWrite.get();
  startup.StartupInfo.hStdError = errorWrite.get();
  startup.lpAttributeList = inherited.list();

  // The child shares this process's console, so Ctrl+C reaches it too; with
  // no console here it gets none rather than a window of its own.
  DWORD flags = EXTENDED_STARTUPINFO_PRESENT | CREATE_UNICODE_ENVIRONMENT;
  if (::GetConsoleWindow() == nullptr) flags |= CREATE_NO_WINDOW;

  PROCESS_INFORMATION child{};
  const BOOL started = ::CreateProcessW(application.c_str(), line.data(), nullptr, nullptr, TRUE,
                                        flags, nullptr, nullptr, &startup.StartupInfo, &child);
  const DWORD startError = started ? ERROR_SUCCESS : ::GetLastError();
  // The child has its own copies; closing ours lets each stream end when
  // the child (and anything it started) is done with it.
  outputWrite.reset();
  errorWrite.reset();
  input.reset();
  if (!started) return systemStatus("CreateProcess", path, startError);
  Handle process(child.hProcess);
  Handle thread(child.hThread);
  thread.reset();

  // Both streams at once: standard error on a thread of its own, so that a
  // child that fills one pipe while this process waits on the other never
  // stalls. The thread is waited for before anything it uses goes away.
  ErrorReader errorReader{&errorRead, &sinks->standardError, ERROR_SUCCESS};
  Handle readerThread(::CreateThread(nullptr, 0, readErrorStream, &errorReader, 0, nullptr));
  if (!readerThread.isOpen()) {
    const DWORD code = ::GetLastError();
    // Without a second reader the child could stall on a full pipe; closing
    // both makes its writes fail so that it can end and be waited for.
    outputRead.reset();
    errorRead.reset();
    ::WaitForSingleObject(process.get(), INFINITE);
    return systemStatus("CreateThread", path, code);
  }
  const DWORD outputReadResult = readToEnd(&outputRead, &sinks->standardOutput);
  ::WaitForSingleObject(readerThread.get(), INFINITE);
  const DWORD errorReadResult = errorReader.result;

  if (::WaitForSingleObject(process.get(), INFINITE) != WAIT_OBJECT_0) {
    return lastErrorStatus("wait", path);
  }
  if (outputReadResult != ERROR_SUCCESS) return systemStatus("read", path, outputReadResult);
  if (errorReadResult != ERROR_SUCCESS) return systemStatus("read", path, errorReadResult);
  DWORD exitCode = 0;
  if (!::GetExitCodeProcess(process.get(), &exitCode)) return lastErrorStatus("wait", path);
  if (exitCode != 0) {
    return Status::failure("exit status " + std::to_string(exitCode));
  }
  return {};
}

}  // namespace jumpbot::platform
