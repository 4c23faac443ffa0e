#pragma once
// A helper program started with an argument vector and watched without blocking: the file dialogs
// and the URL opener start their programs through it. There is no shell anywhere: argv[0] is looked
// up on PATH and every other element reaches the program as one argument, whatever it holds.
//
// The child gets /dev/null as standard input, the parent's standard error, and either a pipe
// (captured, at most kMaxOutput bytes kept) or /dev/null as standard output. Its signal mask is
// cleared and its signal dispositions reset, so an ignored SIGPIPE or SIGCHLD in the app does not
// leak into it. Descriptors opened by this class are close-on-exec.
//
// Not thread-safe: start, poll and kill from one thread (the frame loop).

#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace engine::services {

class ChildProcess {
public:
    static constexpr std::size_t kMaxOutput = 64 * 1024;

    enum class State { Running, Exited, Signalled, Lost };

    // Starts argv[0] (searched on PATH) with argv. Returns nullptr and sets *error when argv is
    // empty, an element holds a NUL byte, the pipe cannot be made or the program cannot be run
    // (not found, not executable). Cost: one posix_spawnp.
    static std::unique_ptr<ChildProcess> start(const std::vector<std::string>& argv, bool captureOutput,
                                               std::string* error);

    // Kills (SIGKILL) and reaps a child that still runs, so no zombie outlives the object.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Reads what the child has written so far and checks, without waiting, whether it has ended.
    // Returns true once it has (then state() says how). Cost: a few non-blocking system calls.
    bool poll();

    // Sends a signal to a running child; does nothing once it has ended.
    void signal(int sig);

    State state() const { return state_; }
    // The exit status when state() is Exited, the signal number when Signalled, else -1.
    int code() const { return code_; }
    pid_t pid() const { return pid_; }
    // Standard output read so far (empty when not captured).
    const std::string& output() const { return output_; }

private:
    ChildProcess() = default;
    void drain();

    pid_t pid_ = -1;
    int outFd_ = -1;
    State state_ = State::Running;
    int code_ = -1;
    std::string output_;
};

}  // namespace engine::services
