#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "core/app/launch_environment.hpp"
#include "platform/posix.hpp"
#include "process/internal.hpp"

namespace webshell::process {
namespace {

std::string systemError(int error) { return std::generic_category().message(error); }

// A pipe whose two ends are close-on-exec and above the standard streams, so
// that the dup2 actions in the child can never overwrite one another even if
// the application was started with 0, 1 or 2 closed.
struct Pipe {
  UniqueFd read;
  UniqueFd write;
};

int raiseAboveStdio(int fd) {
  if (fd > STDERR_FILENO) return fd;
  int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  int error = errno;
  ::close(fd);
  errno = error;
  return moved;
}

Result<Pipe> makePipe() {
  int fds[2];
  if (int error = platform::makeCloseOnExecPipe(fds)) return Error{"failed to create a pipe: " + systemError(error)};
  Pipe pipe{UniqueFd(raiseAboveStdio(fds[0])), UniqueFd(raiseAboveStdio(fds[1]))};
  if (!pipe.read.valid() || !pipe.write.valid()) return Error{"failed to create a pipe: " + systemError(errno)};
  return pipe;
}

// The last thread of a child to finish: it reaps the child, waits for both
// readers, and then sends Terminated. It starts before the child does and is
// told the outcome of the start through this latch.
struct Pump {
  std::mutex mutex;
  std::condition_variable changed;
  enum class Start { Pending, Started, Failed } start = Start::Pending;
  int openReaders = 0;

  void setStart(Start outcome) {
    {
      std::lock_guard lock(mutex);
      start = outcome;
    }
    changed.notify_all();
  }
  void readerDone() {
    {
      std::lock_guard lock(mutex);
      --openReaders;
    }
    changed.notify_all();
  }
};

// Waits until fd has something to read or has reached its end; false when
// stop has fired, whatever fd holds: a grandchild writing without pause must
// not keep us here. Without a stop descriptor, the read itself waits.
bool awaitReadable(int fd, int stop) {
  if (stop < 0) return true;
  pollfd fds[2] = {{.fd = stop, .events = POLLIN, .revents = 0}, {.fd = fd, .events = POLLIN, .revents = 0}};
  for (;;) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return true;  // the read says what is wrong
    }
    if (fds[0].revents != 0) return false;
    if (fds[1].revents != 0) return true;
  }
}

// The bytes that can be read from fd without waiting.
std::size_t bytesWaiting(int fd) {
  int n = 0;
  if (::ioctl(fd, FIONREAD, &n) != 0 || n < 0) return 0;
  return static_cast<std::size_t>(n);
}

// A pipe holds 64 KiB unless its writer asks for more, so a read takes what
// a full pipe holds; the buffer lives on the heap because it is bigger than
// we want on a stack.
constexpr std::size_t kReadChunk = std::size_t{64} * 1024;
// A run holds at most an unfinished line and one read.
static_assert(kMaxLineBytes + kReadChunk <= UINT32_MAX);

void readLines(int fd, int stop, EventTarget& target, bool standardError) {
  const std::string_view streamName = standardError ? "standard error" : "standard output";
  std::unique_ptr<char[]> buffer(new char[kReadChunk]);
  LineRun run{.standardError = standardError, .bytes = {}, .lines = {}};
  // Where in run.bytes the line that has not ended yet starts.
  std::size_t lineStart = 0;
  auto endLine = [&](std::size_t end) {
    run.lines.push_back(
        {.offset = static_cast<std::uint32_t>(lineStart), .length = static_cast<std::uint32_t>(end - lineStart)});
  };
  // A line longer than the limit goes out in pieces of the limit, wherever
  // the reads happened to cut it; its last piece ends at the newline.
  auto cutPieces = [&](std::size_t end) {
    for (; end - lineStart > kMaxLineBytes; lineStart += kMaxLineBytes) endLine(lineStart + kMaxLineBytes);
  };
  // Once told to stop, what the pipe holds at that moment is still read: it
  // holds all that the child wrote before it ended, however slowly we were
  // passing it on. Whatever comes after is a grandchild's.
  std::optional<std::size_t> lastBytes;
  for (;;) {
    std::size_t want = kReadChunk;
    if (!lastBytes && !awaitReadable(fd, stop)) lastBytes = bytesWaiting(fd);
    if (lastBytes) {
      if (*lastBytes == 0) break;
      want = std::min(want, *lastBytes);
    }
    ssize_t n = ::read(fd, buffer.get(), want);
    if (n < 0) {
      if (errno == EINTR) continue;
      target.push(ReadError{"failed to read " + std::string(streamName) + ": " + systemError(errno)});
      break;
    }
    if (n == 0) break;
    if (lastBytes) *lastBytes -= std::min(*lastBytes, static_cast<std::size_t>(n));
    if (!target.wanted()) {
      run.clear();
      lineStart = 0;
      continue;
    }
    std::size_t from = run.bytes.size();
    run.bytes.append(buffer.get(), static_cast<std::size_t>(n));
    // find is memchr underneath.
    for (auto end = run.bytes.find('\n', from); end != std::string::npos; end = run.bytes.find('\n', from)) {
      cutPieces(end);
      endLine(end);
      lineStart = from = end + 1;
    }
    cutPieces(run.bytes.size());
    if (!run.lines.empty()) {
      // The unfinished line starts the next run, which most likely looks
      // like this one: made at its size at once, it need not grow on the
      // way (a run counts what it holds, used or not).
      LineRun next{.standardError = standardError, .bytes = {}, .lines = {}};
      next.bytes.reserve(run.bytes.size() + (run.bytes.size() - lineStart));
      next.bytes.assign(run.bytes, lineStart);
      next.lines.reserve(run.lines.size());
      run.bytes.resize(lineStart);
      target.push(run);
      run = std::move(next);
      lineStart = 0;
    }
  }
  if (lineStart < run.bytes.size()) {
    endLine(run.bytes.size());
    target.push(run);
  }
}

Terminated reap(ChildState& child) {
  // Wait without reaping first, so that the pid stays ours until reaped is
  // set in the same step as the reap itself.
  siginfo_t info{};
  int rc;
  do {
    rc = ::waitid(P_PID, static_cast<id_t>(child.pid), &info, WEXITED | WNOWAIT);
  } while (rc != 0 && errno == EINTR);

  std::lock_guard lock(child.reapMutex);
  if (child.group == ProcessGroup::Own) {
    // While the child is a zombie its pid names its group and nothing else:
    // what it left running there goes with it.
    ::kill(-child.pid, SIGKILL);
    giveBackGroupSlot(child.slot);
  }
  int status = 0;
  pid_t done;
  do {
    done = ::waitpid(child.pid, &status, 0);
  } while (done < 0 && errno == EINTR);
  child.reaped = true;
  if (done != child.pid) return {};  // someone else reaped it: the outcome is unknown
  if (WIFEXITED(status)) return {.code = WEXITSTATUS(status), .signal = std::nullopt};
  if (WIFSIGNALED(status)) return {.code = std::nullopt, .signal = WTERMSIG(status)};
  return {};
}

std::string startErrorMessage(const Command& command, int error) {
  // posix_spawn reports a failed chdir and a failed exec with the same
  // errno values; look at the directory to say which it was. This only
  // words the message: the outcome was decided in the child.
  if (const auto& dir = command.directory()) {
    struct stat st = {};
    if (::stat(dir->c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || ::access(dir->c_str(), X_OK) != 0) {
      return "cannot enter working directory \"" + *dir + "\": " + systemError(error);
    }
  }
  return "failed to start \"" + command.program() + "\": " + systemError(error);
}

class SpawnSetup {
 public:
  SpawnSetup() {
    attrOk_ = ::posix_spawnattr_init(&attr_) == 0;
    actionsOk_ = ::posix_spawn_file_actions_init(&actions_) == 0;
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
  ~SpawnSetup() {
    if (attrOk_) ::posix_spawnattr_destroy(&attr_);
    if (actionsOk_) ::posix_spawn_file_actions_destroy(&actions_);
  }

  // Returns 0 or an errno value.
  int prepare(const Command& command, int stdinRead, int stdoutWrite, int stderrWrite) {
    if (!attrOk_ || !actionsOk_) return ENOMEM;
    // The application ignores SIGPIPE, and ignored signals survive exec:
    // put it back to its default, and start with nothing blocked.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigset_t mask;
    sigemptyset(&mask);
    if (int rc = ::posix_spawnattr_setsigdefault(&attr_, &defaults)) return rc;
    if (int rc = ::posix_spawnattr_setsigmask(&attr_, &mask)) return rc;
    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
    if (command.group() == ProcessGroup::Own) {
      // Group 0: a new one, numbered with the child's pid. It is made before
      // the spawn returns, so a kill of the group never misses the child.
      if (int rc = ::posix_spawnattr_setpgroup(&attr_, 0)) return rc;
      flags |= POSIX_SPAWN_SETPGROUP;
    }
    if (int rc = ::posix_spawnattr_setflags(&attr_, flags)) return rc;

    if (const auto& dir = command.directory()) {
      if (int rc = ::posix_spawn_file_actions_addchdir_np(&actions_, dir->c_str())) return rc;
    }
    if (int rc = ::posix_spawn_file_actions_adddup2(&actions_, stdinRead, STDIN_FILENO)) return rc;
    if (int rc = ::posix_spawn_file_actions_adddup2(&actions_, stdoutWrite, STDOUT_FILENO)) return rc;
    if (int rc = ::posix_spawn_file_actions_adddup2(&actions_, stderrWrite, STDERR_FILENO)) return rc;
    // Our own descriptors are all close-on-exec, but the toolkit and the web
    // engine hold many that may not be.
    if (int rc = platform::closeDescriptorsAboveStdio(attr_, actions_)) return rc;
    return 0;
  }

  int spawn(pid_t* pid, const std::vector<char*>& argv) {
    return ::posix_spawnp(pid, argv[0], &actions_, &attr_, argv.data(), launchEnvironment());
  }

 private:
  posix_spawnattr_t attr_{};
  posix_spawn_file_actions_t actions_{};
  bool attrOk_ = false;
  bool actionsOk_ = false;
};

}  // namespace

Command::Command(std::string program) : program_(std::move(program)) {}

Command& Command::arg(std::string argument) & {
  args_.push_back(std::move(argument));
  return *this;
}
Command&& Command::arg(std::string argument) && { return std::move(arg(std::move(argument))); }

Command& Command::args(std::vector<std::string> arguments) & {
  for (auto& a : arguments) args_.push_back(std::move(a));
  return *this;
}
Command&& Command::args(std::vector<std::string> arguments) && { return std::move(args(std::move(arguments))); }

Command& Command::endGrace(std::chrono::milliseconds grace) & {
  grace_ = grace;
  return *this;
}
Command&& Command::endGrace(std::chrono::milliseconds grace) && { return std::move(endGrace(grace)); }

Command& Command::processGroup(ProcessGroup group) & {
  group_ = group;
  return *this;
}
Command&& Command::processGroup(ProcessGroup group) && { return std::move(processGroup(group)); }

Command& Command::currentDir(std::string directory) & {
  cwd_ = std::move(directory);
  return *this;
}
Command&& Command::currentDir(std::string directory) && { return std::move(currentDir(std::move(directory))); }

Result<Started> Command::start() const {
  auto channel = std::make_shared<Channel>();
  auto child = startInto(*this, channel);
  if (!child.ok()) return child.error();
  return Started{.events = Receiver(channel), .child = std::move(child.value())};
}

Result<Child> Command::start(EventSink sink) const {
  return startInto(*this, std::make_shared<SinkTarget>(std::move(sink)));
}

Result<Child> startInto(const Command& command, std::shared_ptr<EventTarget> channel) {
  auto in = makePipe();
  if (!in.ok()) return in.error();
  auto out = makePipe();
  if (!out.ok()) return out.error();
  auto err = makePipe();
  if (!err.ok()) return err.error();
  // With a grace, the waiter closes the write end of this pipe to tell the
  // readers to stop; both see its read end hang up.
  std::shared_ptr<UniqueFd> stopRead, stopWrite;
  if (command.grace()) {
    auto stop = makePipe();
    if (!stop.ok()) return stop.error();
    stopRead = std::make_shared<UniqueFd>(std::move(stop->read));
    stopWrite = std::make_shared<UniqueFd>(std::move(stop->write));
  }

  auto child = std::make_shared<ChildState>();
  auto pump = std::make_shared<Pump>();
  // Only our end: the child's is another open file of the same pipe.
  if (::fcntl(in->write.get(), F_SETFL, ::fcntl(in->write.get(), F_GETFL) | O_NONBLOCK) != 0) {
    return Error{"failed to create a pipe: " + systemError(errno)};
  }
  child->stdinWrite = std::move(in->write);
  child->stop = stopRead;
  child->group = command.group();
  if (child->group == ProcessGroup::Own) {
    child->slot = takeGroupSlot();
    if (!child->slot) return Error{"failed to start \"" + command.program() + "\": " + systemError(ENOMEM)};
  }
  // Whatever stops the start from here gives the place back.
  struct SlotGuard {
    GroupSlot* slot;
    ~SlotGuard() {
      if (slot) giveBackGroupSlot(slot);
    }
  } slotGuard{child->slot};

  // Every thread is created before the child exists, so that a refused
  // thread leaves nothing behind: no child, and no output nobody reads.
  // On any early return the child's ends of the pipes close with this
  // frame, which ends the readers that did start.
  auto startReader = [&](UniqueFd& readEnd, bool standardError) -> Result<void> {
    {
      std::lock_guard lock(pump->mutex);
      ++pump->openReaders;
    }
    auto fd = std::make_shared<UniqueFd>(std::move(readEnd));
    auto started = spawnThread([fd, stopRead, channel, pump, standardError] {
      readLines(fd->get(), stopRead ? stopRead->get() : -1, *channel, standardError);
      fd->reset();
      pump->readerDone();
    });
    if (!started.ok()) pump->readerDone();
    return started;
  };
  if (auto r = startReader(out->read, false); !r.ok()) return r.error();
  if (auto r = startReader(err->read, true); !r.ok()) return r.error();

  auto waiter = spawnThread([channel, child, pump, stopWrite, grace = command.grace()] {
    {
      std::unique_lock lock(pump->mutex);
      pump->changed.wait(lock, [&] { return pump->start != Pump::Start::Pending; });
      if (pump->start == Pump::Start::Failed) return;
    }
    Terminated ended = reap(*child);
    {
      std::unique_lock lock(pump->mutex);
      auto readersDone = [&] { return pump->openReaders == 0; };
      if (grace && !pump->changed.wait_for(lock, *grace, readersDone)) stopWrite->reset();
      pump->changed.wait(lock, readersDone);
    }
    channel->push(ended);
    channel->close();
    // Ends a write that waits for room the child will never make.
    if (stopWrite) stopWrite->reset();
  });
  if (!waiter.ok()) return waiter.error();

  std::vector<char*> argv;
  argv.reserve(command.arguments().size() + 2);
  argv.push_back(const_cast<char*>(command.program().c_str()));
  for (const auto& a : command.arguments()) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  SpawnSetup setup;
  int rc = setup.prepare(command, in->read.get(), out->write.get(), err->write.get());
  pid_t pid = -1;
  if (rc == 0) rc = setup.spawn(&pid, argv);
  // The waiter reads the pid only after the latch below says Started.
  child->pid = pid;
  // The child's ends: the child has its own copies now, or there is no child.
  in->read.reset();
  out->write.reset();
  err->write.reset();

  if (rc != 0) {
    // No child is left to reap: glibc reaps one whose chdir or exec failed,
    // and macOS makes none.
    pump->setStart(Pump::Start::Failed);
    return Error{startErrorMessage(command, rc)};
  }
  if (child->slot) setGroupSlot(std::exchange(slotGuard.slot, nullptr), pid);
  pump->setStart(Pump::Start::Started);
  return Child(child);
}

}  // namespace webshell::process
