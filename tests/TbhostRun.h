// Runs the built tbhost (or a shell command around it) with its standard output and error on
// pipes of the test's own and an empty pipe as its input, so that nothing of the machine's (its
// /dev/null, its /dev/stdout, files in its temporary folder) is handed to the program under
// test; and a directory of the test's own for its files.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

extern char **environ;

namespace tbhostrun {

struct ToolRun {
    int status;  // the exit code; -1 when a signal ended the child
    std::string out, err;
    int signal = 0;  // the signal that ended the child, or 0 when it exited
};

// How a run differs from the test's own process.
struct RunOptions {
    std::string tmpdir;          // the child's TMPDIR, when not empty
    bool unprivileged = false;   // as the user nobody with its group alone (the test runs as root)
    bool ownGroup = false;       // in a process group of its own, led by the child, to signal as one
    // Called with the child's process id while it runs, before its output is read: the child
    // must not fill a pipe (64 KiB) meanwhile.
    std::function<void(pid_t)> whileRunning;
};

// The user nobody and its group, looked up before a child is made.
inline bool Nobody(uid_t &uid, gid_t &gid) {
    const passwd *pw = ::getpwnam("nobody");
    if (!pw) return false;
    uid = pw->pw_uid;
    gid = pw->pw_gid;
    return true;
}

// Runs `command` with /bin/sh -c.
inline ToolRun Shell(const std::string &command, const RunOptions &options = {}) {
    // All the child needs is made before the fork: after it, only async-signal-safe calls.
    std::vector<std::string> env;
    for (char **e = environ; *e; ++e)
        if (options.tmpdir.empty() || std::strncmp(*e, "TMPDIR=", 7) != 0) env.emplace_back(*e);
    if (!options.tmpdir.empty()) env.push_back("TMPDIR=" + options.tmpdir);
    std::vector<char *> envp;
    for (std::string &e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string sh = "/bin/sh", dashC = "-c", text = command;
    char *argv[] = {sh.data(), dashC.data(), text.data(), nullptr};
    uid_t uid = 0;
    gid_t gid = 0;
    if (options.unprivileged && !Nobody(uid, gid)) return {-1, "", "there is no user nobody", 0};

    int in[2], out[2], err[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
        return {-1, "", std::string("pipe: ") + std::strerror(errno), 0};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(in[0], STDIN_FILENO);
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(err[1], STDERR_FILENO);
        // The child starts with the signals as a shell would give them, whatever the runner did.
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        for (int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM}) ::signal(s, SIG_DFL);
        if (options.ownGroup) ::setpgid(0, 0);
        if (options.unprivileged && (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0))
            ::_exit(126);
        ::execve(argv[0], argv, envp.data());
        ::_exit(127);
    }
    for (int fd : {in[0], in[1], out[1], err[1]}) ::close(fd);
    if (pid > 0 && options.ownGroup) ::setpgid(pid, pid);  // before any signal is sent to the group
    if (pid < 0) {
        ::close(out[0]);
        ::close(err[0]);
        return {-1, "", std::string("fork: ") + std::strerror(errno), 0};
    }
    if (options.whileRunning) options.whileRunning(pid);

    ToolRun r{-1, "", "", 0};
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string *into[2] = {&r.out, &r.err};
    for (int open = 2; open > 0;) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !fds[i].revents) continue;
            char buf[4096];
            const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                into[i]->append(buf, size_t(n));
            } else if (n == 0 || errno != EINTR) {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    for (const pollfd &p : fds)
        if (p.fd >= 0) ::close(p.fd);
    int raw = 0;
    while (::waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
    }
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.signal = WIFSIGNALED(raw) ? WTERMSIG(raw) : 0;
    return r;
}

inline ToolRun Tbhost(const std::string &args, const RunOptions &options = {}) {
    return Shell(std::string(TBHOST_PATH) + " " + args, options);
}

// A fresh directory for a test's files, removed with everything in it.
struct TbhostDir : ::testing::Test {
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("tbhost-test-" + std::to_string(getpid()));
    void SetUp() override { std::filesystem::create_directories(dir); }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string P(const std::string &name) const { return (dir / name).string(); }
    // A character device of the test's own (null is 1:3, full 1:7); empty, or why there is none.
    std::string MakeDevice(const std::string &name, unsigned minor) const {
        if (::mknod(P(name).c_str(), S_IFCHR | 0666, makedev(1, minor)) != 0)
            return "mknod is refused here (" + std::string(std::strerror(errno)) + "): it takes root with CAP_MKNOD";
        const int fd = ::open(P(name).c_str(), O_WRONLY);
        if (fd < 0) {
            const int e = errno;
            std::filesystem::remove(dir / name);
            return "the device made in " + dir.string() + " cannot be opened (" + std::strerror(e) +
                   "): the folder is on a nodev mount";
        }
        ::close(fd);
        return "";
    }
};

}  // namespace tbhostrun
