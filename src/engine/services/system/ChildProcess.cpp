/*
 * Starts a program with posix_spawnp, collects its output through a pipe and reports how it ended.
 * start prepares descriptors and signals, then hands the pid and the read end to a new object,
 * whose owner calls poll until it returns true. Once the child has ended, poll fixes state_ and
 * code_ and closes the pipe, and later calls change nothing. Leaving Running also keeps signal and
 * the destructor from sending to a pid that the system may have given to another process.
 */
#include "engine/services/system/ChildProcess.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace engine::services {

namespace {

// Owns the spawn attribute objects so every early return releases them.
struct SpawnSetup {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    bool actionsReady = false;
    bool attrReady = false;
    // Destroying an object that was not initialised is undefined, so each flag is set only after
    // its init succeeded.
    ~SpawnSetup() {
        if (actionsReady) posix_spawn_file_actions_destroy(&actions);
        if (attrReady) posix_spawnattr_destroy(&attr);
    }
};

// Resets fd to -1, so a second call does nothing and cannot close a number reused since.
void closeFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

}  // namespace

std::unique_ptr<ChildProcess> ChildProcess::start(const std::vector<std::string>& argv, bool captureOutput,
                                                  std::string* error) {
    auto fail = [&](const std::string& message) {
        if (error) *error = message;
        return std::unique_ptr<ChildProcess>();
    };
    if (argv.empty() || argv[0].empty()) return fail("no program given");
    // The program receives C strings, so an argument would end at its first NUL and arrive
    // shortened.
    for (const auto& a : argv)
        if (a.find('\0') != std::string::npos) return fail("an argument holds a NUL byte");

    int pipeFds[2] = {-1, -1};
    if (captureOutput) {
        // Close-on-exec on both ends; only the read end is non-blocking, so the child writes normally.
        if (::pipe2(pipeFds, O_CLOEXEC) != 0) return fail(std::string("cannot make a pipe: ") + std::strerror(errno));
        ::fcntl(pipeFds[0], F_SETFL, ::fcntl(pipeFds[0], F_GETFL) | O_NONBLOCK);
    }

    SpawnSetup setup;
    // The posix_spawn functions return an error number instead of setting errno. rc carries the
    // first failure past the remaining steps to the strerror below.
    int rc = posix_spawn_file_actions_init(&setup.actions);
    setup.actionsReady = rc == 0;
    if (rc == 0) rc = posix_spawnattr_init(&setup.attr);
    setup.attrReady = setup.actionsReady && rc == 0;
    if (rc == 0) rc = posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
    if (rc == 0) {
        // The duplicate made on descriptor 1 is not close-on-exec, so it survives in the child
        // while the original pipe ends close.
        if (captureOutput)
            rc = posix_spawn_file_actions_adddup2(&setup.actions, pipeFds[1], 1);
        else
            rc = posix_spawn_file_actions_addopen(&setup.actions, 1, "/dev/null", O_WRONLY, 0);
    }
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    // The disposition of SIGKILL and SIGSTOP cannot be changed, so they stay out of the set to
    // reset.
    sigdelset(&all, SIGKILL);
    sigdelset(&all, SIGSTOP);
    if (rc == 0) rc = posix_spawnattr_setsigmask(&setup.attr, &none);
    if (rc == 0) rc = posix_spawnattr_setsigdefault(&setup.attr, &all);
    if (rc == 0) rc = posix_spawnattr_setflags(&setup.attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<char*> args;
    // The pointers lead into argv's own strings, which outlive the spawn call. The list must end
    // with a null pointer.
    args.reserve(argv.size() + 1);
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    pid_t pid = -1;
    if (rc == 0) rc = posix_spawnp(&pid, args[0], &setup.actions, &setup.attr, args.data(), environ);
    // The parent must drop its write end: while that is open, the read end never reports end of
    // file.
    closeFd(pipeFds[1]);
    if (rc != 0) {
        closeFd(pipeFds[0]);
        return fail("cannot start " + argv[0] + ": " + std::strerror(rc));
    }

    // The constructor is private, so std::make_unique could not call it.
    std::unique_ptr<ChildProcess> child(new ChildProcess());
    child->pid_ = pid;
    child->outFd_ = pipeFds[0];
    return child;
}

ChildProcess::~ChildProcess() {
    if (state_ == State::Running && pid_ > 0) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        // A signal may interrupt the wait; without the retry the child could be left unreaped.
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
    }
    closeFd(outFd_);
}

void ChildProcess::drain() {
    if (outFd_ < 0) return;
    char buffer[4096];
    for (;;) {
        ssize_t n = ::read(outFd_, buffer, sizeof buffer);
        if (n > 0) {
            // Bytes beyond the limit are still read and then dropped, so the child does not block
            // on a full pipe. With 65000 bytes kept and 4096 read, room is 65536 - 65000 = 536,
            // and 536 bytes are appended.
            std::size_t room = kMaxOutput - std::min(kMaxOutput, output_.size());
            output_.append(buffer, std::min<std::size_t>(room, static_cast<std::size_t>(n)));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) closeFd(outFd_);  // every writer has closed its end
        return;                       // EAGAIN: nothing more for now
    }
}

bool ChildProcess::poll() {
    if (state_ != State::Running) return true;
    // Emptying the pipe first lets a child that is blocked on writing go on and finish.
    drain();
    int status = 0;
    pid_t r;
    do {
        r = ::waitpid(pid_, &status, WNOHANG);
    } while (r < 0 && errno == EINTR);
    // With WNOHANG, 0 means the child exists but has not ended.
    if (r == 0) return false;
    if (r < 0) {
        // ECHILD: someone else reaped it (SIGCHLD ignored, or a stray wait): its status is gone.
        state_ = State::Lost;
    } else if (WIFEXITED(status)) {
        state_ = State::Exited;
        code_ = WEXITSTATUS(status);
    } else {
        state_ = State::Signalled;
        code_ = WIFSIGNALED(status) ? WTERMSIG(status) : -1;
    }
    // The child is gone; take what it wrote last. A grandchild holding the pipe must not hold us.
    drain();
    closeFd(outFd_);
    return true;
}

void ChildProcess::signal(int sig) {
    if (state_ == State::Running && pid_ > 0) ::kill(pid_, sig);
}

}  // namespace engine::services
