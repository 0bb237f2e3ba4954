#pragma once

/// @file
/// Child processes with their three standard streams on pipes. Output is read
/// on threads of our own and offered as events; the child is reaped by a
/// waiter that waits for its pid alone. Nothing here ever stops a child unless
/// asked to, or unless it leads a process group of its own (ProcessGroup).

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "webshell/result.hpp"

/// Child processes: Command starts one, Receiver or an EventSink takes its
/// output, Child writes to it and stops it.
namespace webshell::process {

/// One line of the child's standard output or standard error, without its
/// terminating newline. The last line may have had no newline. A line longer
/// than kMaxLineBytes arrives in pieces of that size, so that a child writing
/// without newlines cannot make us buffer without bound.
struct StdoutLine {
  std::string text;  ///< the line's bytes, as the child wrote them
};
/// One line of the child's standard error, as StdoutLine.
struct StderrLine {
  std::string text;  ///< the line's bytes, as the child wrote them
};
/// Reading one of the streams failed; that stream is not read any further.
struct ReadError {
  std::string message;  ///< what failed, in the system's words
};
/// The child has ended and has been reaped. Always the last event: it comes
/// after both output streams have reached end-of-file.
struct Terminated {
  std::optional<int> code;    ///< exit status, if it exited
  std::optional<int> signal;  ///< the signal that ended it, if one did
};
/// What a child's events are.
using Event = std::variant<StdoutLine, StderrLine, ReadError, Terminated>;

/// The longest line, in bytes, before it is cut into pieces: 1 MiB.
inline constexpr std::size_t kMaxLineBytes = 1 << 20;

/// The first words of the error when a thread that a child needs cannot be
/// created.
inline constexpr std::string_view kThreadSpawnFailure = "failed to spawn thread";
/// True for the error of a start that could not create a thread (it begins
/// with kThreadSpawnFailure).
[[nodiscard]] bool isThreadSpawnFailure(const Error& error);

class Channel;

/// The most event text that waits for a Receiver: 4 MiB.
inline constexpr std::size_t kMaxQueuedEventBytes = std::size_t{4} << 20;

/// Receives one child's events, in order. At most kMaxQueuedEventBytes wait
/// to be received: a reader that finds them waiting stops reading until some
/// are, and the child waits on its full pipe as it would for any slow reader.
/// Dropping the receiver drops every later event; the child's output is still
/// read and thrown away. Like any object, it is used by one thread at a time.
class Receiver {
 public:
  /// The receiving end of a child's channel; start() makes it.
  explicit Receiver(std::shared_ptr<Channel> channel);
  /// Moves the receiving end; the one moved from receives nothing.
  Receiver(Receiver&&) noexcept;
  /// Moves the receiving end; the one moved from receives nothing.
  Receiver& operator=(Receiver&&) noexcept;
  /// Drops every later event.
  ~Receiver();

  /// Blocks until the next event; nullopt once Terminated has been received.
  std::optional<Event> recv();
  /// As recv(), but gives up after the timeout (nullopt then, too).
  std::optional<Event> recvFor(std::chrono::milliseconds timeout);

 private:
  std::shared_ptr<Channel> channel_;
};

struct ChildState;

/// The application's side of a running child: its pid and the writing end of
/// its standard input. Dropping it closes standard input; the child keeps
/// running.
class Child {
 public:
  /// The application's side of a started child; start() makes it.
  explicit Child(std::shared_ptr<ChildState> state);
  /// Moves the child's handle; the one moved from holds none.
  Child(Child&&) noexcept;
  /// Moves the child's handle; the one moved from holds none.
  Child& operator=(Child&&) noexcept;
  /// Closes standard input; the child keeps running.
  ~Child();

  /// The child's process id.
  [[nodiscard]] pid_t pid() const;
  /// True once the child has ended and been reaped.
  [[nodiscard]] bool ended() const;
  /// Writes all of bytes to the child's standard input. With an end grace
  /// (Command::endGrace) it gives up once the child has ended and its output
  /// is done with: a grandchild that holds the pipe and never reads cannot
  /// keep us writing.
  Result<void> write(std::string_view bytes);
  /// Closes standard input now, so a child that reads it sees end-of-file.
  void closeStdin();
  /// SIGKILL, to its whole process group when it leads one of its own. Safe
  /// against pid reuse: a child that has been reaped is not signalled.
  Result<void> kill();

 private:
  std::shared_ptr<ChildState> state_;
};

/// A child that start() started, with its events.
struct Started {
  Receiver events;  ///< its events, in order
  Child child;      ///< its pid and standard input
};

/// Which process group a child starts in.
enum class ProcessGroup {
  /// The application's, as the program's own services: a terminal's Ctrl+C
  /// reaches the child as it reaches the application, and only the child
  /// itself is ever signalled.
  Shared,
  /// One of its own, which it leads. Child::kill() signals the whole group,
  /// and whatever the child leaves running in it is killed as soon as the
  /// child has ended, so nothing it started outlives it. A program that moves
  /// itself to another group or session on purpose (a daemon) leaves our
  /// reach. The terminal's signals reach the application's group only; see
  /// killOwnGroups.
  Own,
};

/// What a sink answers for an event: Enough, and the rest of the output is
/// read and thrown away.
enum class Delivery { More, Enough };
/// Takes a child's events as they come, on the facility's own threads: the
/// lines of standard output and of standard error from two threads at once,
/// each stream in order, and Terminated last, once both have ended. Each call
/// brings what one read of one stream gave, its lines in order (or that
/// stream's ReadError, or Terminated, alone); the sink may move from them.
/// Nothing is queued for it, so it must be safe to call from two threads and
/// not block.
using EventSink = std::function<Delivery(std::span<Event> events)>;

/// A program to run, found on PATH when its name has no slash, with its
/// arguments and an optional working directory. The child gets the
/// environment the application was launched with, whatever the process has
/// set or unset since.
class Command {
 public:
  /// The program, without arguments, in the application's working directory.
  explicit Command(std::string program);

  /// Adds one argument.
  Command& arg(std::string argument) &;
  /// Adds one argument.
  Command&& arg(std::string argument) &&;
  /// Adds these arguments, in order.
  Command& args(std::vector<std::string> arguments) &;
  /// Adds these arguments, in order.
  Command&& args(std::vector<std::string> arguments) &&;
  /// Entered by the child only; a relative path is taken from the
  /// application's working directory at the moment of the start.
  Command& currentDir(std::string directory) &;
  /// As the other currentDir().
  Command&& currentDir(std::string directory) &&;
  /// Once the child has been reaped, its output is read for at most this long
  /// more, and then its pipes are closed: a grandchild that holds them open
  /// can neither hold back Terminated nor keep us reading (its next write then
  /// fails). Unset, the output is read to end-of-file, however long that is.
  Command& endGrace(std::chrono::milliseconds grace) &;
  /// As the other endGrace().
  Command&& endGrace(std::chrono::milliseconds grace) &&;
  /// Shared unless set.
  Command& processGroup(ProcessGroup group) &;
  /// As the other processGroup().
  Command&& processGroup(ProcessGroup group) &&;

  /// The program as given.
  [[nodiscard]] const std::string& program() const { return program_; }
  /// The arguments, in order.
  [[nodiscard]] const std::vector<std::string>& arguments() const { return args_; }
  /// The working directory, if one was set.
  [[nodiscard]] const std::optional<std::string>& directory() const { return cwd_; }
  /// The end grace, if one was set.
  [[nodiscard]] const std::optional<std::chrono::milliseconds>& grace() const { return grace_; }
  /// The process group the child starts in.
  [[nodiscard]] ProcessGroup group() const { return group_; }

  /// Starts the child. A missing program, one that cannot be executed, a
  /// working directory that cannot be entered, or a pipe that cannot be made
  /// is an error value, and no child is left behind. So is a thread that
  /// cannot be created: that is checked before the child starts.
  Result<Started> start() const;
  /// As start(), with the events handed to sink instead of a Receiver.
  Result<Child> start(EventSink sink) const;

 private:
  std::string program_;
  std::vector<std::string> args_;
  std::optional<std::string> cwd_;
  std::optional<std::chrono::milliseconds> grace_;
  ProcessGroup group_ = ProcessGroup::Shared;
};

/// SIGKILL to the group of every child started with ProcessGroup::Own that
/// has not been reaped yet. Async-signal-safe, so that the handler of a signal
/// that ends the process, or a report that ends it, can take them along.
void killOwnGroups() noexcept;

/// Makes SIGHUP, SIGINT, SIGQUIT and SIGTERM, wherever their action is still
/// the default one of ending the process, first call killOwnGroups and then
/// end the process as the signal would have. Ctrl+C in a terminal signals the
/// application's process group only: without this, children in groups of
/// their own would outlive it. Process-wide; calling it again changes nothing.
void killOwnGroupsOnEndingSignals();

}  // namespace webshell::process
